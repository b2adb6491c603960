#include "sim_presentation/effect_actions.h"

#include <algorithm>
#include <cmath>

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "fx/fx_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr uint32_t kGUIDKey = Util::HashI("guid");

// The float nearest 1e-6: smaller angles leave an effect unturned.
constexpr float kMinAngle = 9.9999997e-7f;

cSimFXManager* EffectsOf(const cSimulation* sim)
{
    return sim ? sim->GetComponent<cSimFXManager>() : nullptr;
}

// The rotation by `angle` in the effect's own frame, applied before `m`.
Mat3x2 Rotated(const Mat3x2& m, float angle)
{
    if (std::fabs(angle) < kMinAngle) return m;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return m * Mat3x2(c, s, 0.0f, -s, c, 0.0f);
}

}  // namespace

// Spawning.

cSpawnEffectAction::~cSpawnEffectAction()
{
    if (mLoadedFX != 0)
        if (FX::FXManager* effects = FX::FXManager::GetInstance()) effects->UnloadFX(mLoadedFX);
}

std::string cSpawnEffectAction::EffectPath(const std::string& name)
{
    if (!Util::IsUsableDataName(name, "effect")) return std::string();
    return "FX/" + name + ".fx";
}

SimAction* cSpawnEffectAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSpawnEffectAction();
    lua.GetString("bodypart", action->mBodyPartName);
    action->mBodyPartHash = Util::HashI(action->mBodyPartName.c_str());
    lua.GetString("FX", action->mFXName);
    action->mFXHash = Util::HashI(action->mFXName.c_str());
    lua.GetVector2("Position", action->mPosition.x, action->mPosition.y);
    lua.GetBool("follow", action->mFollow);

    int32_t layer = -1;
    if (LuaHelper::GetValue(lua, "layer", layer) && layer >= int32_t(LAYERING_BG) && layer <= int32_t(LAYERING_FG)) {
        action->mLayering = uint32_t(layer);
        action->mDepth = 0;
    } else if (LuaHelper::GetValue(lua, "depth", action->mDepth)) {
        action->mLayering = kLayeringDepth;
    }

    LuaHelper::GetValue(lua, "rotation", action->mRotation);
    lua.GetBool("flipx", action->mFlipX);
    LuaHelper::GetValue(lua, "deltaoffset", action->mDeltaOffset);
    action->mDeltaOffset = std::max(action->mDeltaOffset, 0.0f);
    action->mTags.LoadLua("Tags", lua);
    lua.GetBool("behind", action->mBehind);
    lua.GetBool("canflip", action->mCanFlip);
    LuaHelper::GetValue(lua, "scale", action->mScale);

    // The file is pinned for the action's life; runs only look it up by hash.
    if (!action->mFXName.empty()) {
        const std::string path = EffectPath(action->mFXName);
        FX::FXManager* effects = FX::FXManager::GetInstance();
        if (!path.empty() && effects) action->mLoadedFX = effects->LoadFX(path.c_str(), false);
    }
    return action;
}

void cSpawnEffectAction::Do(const Context& context) const
{
    if (mFXHash == 0) return;

    Vect2 offset = mPosition;
    float angle = mRotation;
    bool flip = mFlipX;
    uint32_t bodyPart = mBodyPartHash;
    Vect2 translation(0.0f, 0.0f);
    cGameItem* owner = nullptr;
    cSimulation* sim = context.mSimulation;
    if (cSimEvent* event = context.mEvent) {
        Vect2 eventOffset;
        float eventAngle = 0.0f;
        bool eventFlip = false;
        unsigned eventBodyPart = 0;
        event->GetTransformComponents(translation, eventOffset, eventAngle, eventFlip, eventBodyPart);
        if (eventBodyPart != 0) bodyPart = eventBodyPart;
        if (eventFlip) flip = !flip;
        angle += eventAngle;
        offset += eventOffset;
        owner = event->GetSubject();
        if (!sim) sim = event->mSimulation;
    } else {
        owner = context.mGameItem;
    }
    if (!sim && owner) sim = owner->GetSimulation();

    FX::FXSpawnParams params;
    params.m_deltaOffset = mDeltaOffset;
    params.m_rand.SetSeed(kEffectSeed);
    params.mXFlipped = mCanFlip && flip;

    if (owner) {
        SpawnOwnedEffect(*owner, mFXHash, params, mFollow, offset, -angle, flip, mCanFlip, bodyPart,
                         owner->GetGameItemInfo().mCurrentLayer, mTags);
        return;
    }

    cSimFXManager* effects = EffectsOf(sim);
    if (!effects) return;
    // A free effect turns like an owned one, so the same data turns both alike.
    const Mat3x2 placement(flip ? -mScale : mScale, 0.0f, offset.x + translation.x, 0.0f, mScale,
                           offset.y + translation.y);
    params.m_xform = Rotated(placement, -angle);
    if (mLayering == kLayeringDepth)
        effects->SpawnFX(mFXHash, params, int(mDepth), mBehind, mTags);
    else
        effects->SpawnFX(mFXHash, params, eLayering(mLayering), mTags);
}

bool cSpawnEffectAction::SpawnOwnedEffect(cGameItem& owner, uint32_t effectHash, FX::FXSpawnParams& params, bool follow,
                                          const Vect2& offset, float angle, bool flip, bool canFlip, uint32_t bodyPart,
                                          uint32_t layering, const TagSet& tags) const
{
    cSimFXManager* effects = EffectsOf(owner.GetSimulation());
    if (!effects) return false;

    Vect2 anchor;
    const cItemStateGraph* state = owner.GetStateGraph();
    if (!state || !state->GetNamedPosition(bodyPart, anchor)) anchor = owner.GetPosition();
    const bool facingRight = owner.IsFacingRight();
    const float facing = facingRight ? 1.0f : -1.0f;
    const bool mirrored = canFlip && (flip != !facingRight);

    const Mat3x2 placement(mirrored ? -mScale : mScale, 0.0f, anchor.x + facing * mScale * offset.x, 0.0f, mScale,
                           anchor.y + offset.y);
    params.m_xform = Rotated(placement, angle);

    // The id is used up whether or not the effect turns out alive.
    const uint32_t id = effects->TakeNextID();
    const FX::FXManager* manager = FX::FXManager::GetInstance();
    FX::FXObject object = manager ? manager->SpawnFX(effectHash, params) : FX::FXObject();
    if (!object.IsAlive()) return false;

    sSimFX record;
    record.mID = int32_t(id);
    record.mFXObject = object;
    record.mVisible = true;
    record.mOwner = owner.GetGUID();
    record.mFollowOwner = follow;
    record.mOffset = offset;
    record.mFlip = flip;
    record.mRotation = angle;
    record.mBehind = mBehind;
    record.mBodyPartHash = bodyPart;
    record.mLayering = layering;
    const int32_t depth = owner.GetGameItemInfo().mDepth;
    record.mLayerDepth = mBehind ? depth - 1 : depth + 1;
    record.mTags = tags;
    owner.AddOwnedFX(id);
    effects->AddFX(record);
    return true;
}

// Removal.

SimAction* cDespawnEffectAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cDespawnEffectAction();
    lua.GetStringHash("Tag", action->mTag);
    return action;
}

void cDespawnEffectAction::Do(const Context& context) const
{
    if (cSimFXManager* effects = EffectsOf(context.mSimulation)) effects->DespawnFX(mTag);
}

SimAction* cKillFollowingEffectAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cKillFollowingEffectAction();
    lua.GetBool("particles", action->mParticles);
    lua.GetStringHash("name", action->mFXHash);
    return action;
}

void cKillFollowingEffectAction::Do(const Context& context) const
{
    uint32_t owner = cSimFXManager::kNoOwner;
    if (context.mEvent) {
        owner = context.mEvent->mSubjectGUID;
    } else if (context.mValStore) {
        context.mValStore->GetInteger(kGUIDKey, owner);
    }
    if (owner == cSimFXManager::kNoOwner) return;
    cSimFXManager* effects = EffectsOf(context.mSimulation);
    if (!effects) return;
    if (mParticles)
        effects->StopSpawningOwnedParticles(owner, mFXHash);
    else
        effects->KillOwnedEffects(owner, mFXHash);
}

}  // namespace Sim
