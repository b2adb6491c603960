#pragma once

// Actions that put visual effects into the world and take them out again:
// an effect owned by an item (at one of its body parts, mirrored with its
// facing) or standing free in the world; removal by tag; and removal of the
// effects of one kind that an item owns.

#include <cstdint>
#include <string>

#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "fx/fx_params.h"
#include "sim_presentation/sim_fx_manager.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;
class cGameItem;

// "spawnFX": holds one reference on its effect file from parse to destruction.
class cSpawnEffectAction : public SimAction {
public:
    // Layer and depth come from "layer", else from "depth", else the default.
    static constexpr uint32_t kLayeringDepth = 3;
    // The seed of every spawned effect's generator.
    static constexpr uint32_t kEffectSeed = 0x057670FDu;

    cSpawnEffectAction() = default;
    ~cSpawnEffectAction() override;
    cSpawnEffectAction(const cSpawnEffectAction&) = delete;
    cSpawnEffectAction& operator=(const cSpawnEffectAction&) = delete;

    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    // Places, spawns and registers one effect owned by `owner`; overwrites
    // the parameters' transform. True when the effect was created alive.
    bool SpawnOwnedEffect(cGameItem& owner, uint32_t effectHash, FX::FXSpawnParams& params, bool follow,
                          const Vect2& offset, float angle, bool flip, bool canFlip, uint32_t bodyPart,
                          uint32_t layering, const TagSet& tags) const;
    // The file "FX/<name>.fx" for an effect name from data; empty, with a log
    // line, when the name could leave the folder.
    static std::string EffectPath(const std::string& name);

    std::string mBodyPartName;
    uint32_t mBodyPartHash = 0;
    std::string mFXName;
    uint32_t mFXHash = 0;
    Vect2 mPosition;
    bool mFollow = false;
    uint32_t mLayering = LAYERING_FG;
    int32_t mDepth = 0;
    float mRotation = 0.0f;
    bool mFlipX = false;
    float mDeltaOffset = 0.0f;
    TagSet mTags;
    bool mBehind = false;
    bool mCanFlip = true;
    float mScale = 1.0f;
    uint32_t mLoadedFX = 0;  // the file's handle, 0 when it did not load
};

// "despawnFX": removes every effect that carries the tag.
class cDespawnEffectAction : public SimAction {
public:
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mTag = 0;
};

// "killfollowFX": removes, or lets die out, an item's effects of one kind.
class cKillFollowingEffectAction : public SimAction {
public:
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    bool mParticles = false;
    uint32_t mFXHash = 0;
};

}  // namespace Sim
