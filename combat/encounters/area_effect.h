#pragma once

// Boxes in the level that act on the items inside them every step: health
// at a rate, outright death, a wind force, and events as items enter, leave
// or die. Their tags answer an item's "areas" tag query at its position.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"

class LuaObject;
class cStringBuilder;

namespace Sim {

class cAreaEffectManager;
class cGameItem;

struct sAreaEffectParams : public cSerializerAble {
    TagSet tags;
    Vect2 mUpper;  // largest x and y
    Vect2 mLower;  // smallest x and y
    bool mFatal = false;
    uint32_t mEnterEvent = 0;
    uint32_t mExitEvent = 0;
    uint32_t mKillEvent = 0;
    float mHealthRate = 0.0f;  // per second; negative hurts
    Vect2 mWindForce;
    bool mApplyToMob = false;
    bool mApplyToProp = false;
    bool mApplyToPlayers = false;

    // Keys that are missing or of the wrong type leave their fields as they
    // are; the wind is always recomputed.
    void LoadLua(LuaObject& lua);
    // Bounds included; a box whose lower corner lies above its upper holds nothing.
    bool Contains(const Vect2& point) const
    {
        return mLower.x <= point.x && point.x <= mUpper.x && mLower.y <= point.y && point.y <= mUpper.y;
    }
    void Serialize(Serializer& s) override;
};

class cAreaEffect : public cSerializerAble {
public:
    cAreaEffect(cAreaEffectManager* manager, const sAreaEffectParams& params) : mParams(params), mManager(manager) {}

    // On: every item then inside joins and gets the enter event, whatever the
    // filter. Off: the items inside get the exit event and are forgotten;
    // without an exit event they are kept.
    void Toggle(bool on);
    void Update(float dt);
    bool AppliesToGameItem(const cGameItem* item) const;
    void DebugRender() const {}
    void Serialize(Serializer& s) override;

    bool IsActive() const { return mActive; }
    const std::set<uint32_t>& GetCurrentlyIn() const { return mCurrentlyIn; }
    const sAreaEffectParams& GetParams() const { return mParams; }

private:
    friend class cAreaEffectManager;

    // The GUIDs of the active items, taken before handlers can change the list.
    std::vector<uint32_t> ActiveGUIDs() const;

    bool mActive = false;
    // Killed by a handler while the manager was walking its effects.
    bool mRemoved = false;
    std::set<uint32_t> mCurrentlyIn;
    sAreaEffectParams mParams;
    cAreaEffectManager* mManager;
};

class cAreaEffectManager : public cSimComponent, public cAreaEffectQuery {
public:
    static constexpr uint32_t mComponentID = ComponentID::kAreaEffectManager;
    // What one stored effect takes at least: its flag, its member count and
    // its parameters with an empty tag set.
    static constexpr size_t kMinEffectBytes = 1 + 4 + 8 + 8 + 1 + 4 + 4 + 4 + 8 + 3 + 4 + 4;

    explicit cAreaEffectManager(cSimulation* simulation) : cSimComponent(simulation) {}
    ~cAreaEffectManager() override;

    cAreaEffect* AddEffect(const sAreaEffectParams& params);
    void ToggleAreaEffectsByTag(unsigned tag, bool on);
    // No exit events: the effects just go.
    void KillAreaEffectsbyTag(unsigned tag);

    // Adds the tags of every active effect holding the point, in list order.
    void GetTags(const Vect2& position, TagSet& out) const override;
    bool HasTag(const Vect2& position, unsigned tag) const override;

    void GetDebugString(cStringBuilder& out) const override;
    void DebugRender() const override {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;

    const std::vector<std::unique_ptr<cAreaEffect>>& GetEffects() const { return mEffects; }

protected:
    void DoUpdate(float dt) override;
    void DoPreUpdate() override {}

private:
    // Handlers of the events that effects send may add or kill effects; the
    // manager walks a copy of its list and keeps the killed alive till it is done.
    class cWalk;
    std::vector<cAreaEffect*> Snapshot() const;
    void KillAll();

    std::vector<std::unique_ptr<cAreaEffect>> mEffects;
    std::vector<std::unique_ptr<cAreaEffect>> mKilled;
    int mWalking = 0;
};

}  // namespace Sim
