#include "combat/encounters/area_effect.h"

#include <cmath>
#include <string>

#include "combat/combat_interface.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/string_builder.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

cGameItemManager* ItemsOf(const cAreaEffectManager* manager)
{
    cSimulation* sim = manager ? manager->GetSimulation() : nullptr;
    return sim ? sim->GetGameItemManager() : nullptr;
}

void Send(cGameItem& item, uint32_t event)
{
    if (event == 0) return;
    item.ProcessEvent(event);
}

}  // namespace

void sAreaEffectParams::LoadLua(LuaObject& lua)
{
    tags.LoadLua("Tags", lua);
    LuaHelper::GetValue(lua, "upper", mUpper);
    LuaHelper::GetValue(lua, "lower", mLower);
    LuaHelper::GetValue(lua, "fatal", mFatal);
    LuaHelper::GetHashI(lua, "enterevent", mEnterEvent);
    LuaHelper::GetHashI(lua, "exitevent", mExitEvent);
    LuaHelper::GetHashI(lua, "killevent", mKillEvent);
    LuaHelper::GetValue(lua, "healthrate", mHealthRate);
    float angle = 0.0f, speed = 0.0f;
    LuaHelper::GetValue(lua, "windangle", angle);
    LuaHelper::GetValue(lua, "windspeed", speed);
    mWindForce = Vect2(speed * std::cos(angle), speed * std::sin(angle));
    LuaHelper::GetValue(lua, "applytomob", mApplyToMob);
    LuaHelper::GetValue(lua, "applytoprop", mApplyToProp);
    LuaHelper::GetValue(lua, "applytoplayer", mApplyToPlayers);
}

void sAreaEffectParams::Serialize(Serializer& s)
{
    s.Serialize(mUpper, "mUpper");
    s.Serialize(mLower, "mLower");
    s.Serialize(mFatal, "mFatal");
    s.Serialize(mEnterEvent, "mEnterEvent");
    s.Serialize(mExitEvent, "mExitEvent");
    s.Serialize(mHealthRate, "mHealthRate");
    s.Serialize(mWindForce, "mWindForce");
    s.Serialize(mApplyToMob, "mApplyToMob");
    s.Serialize(mApplyToProp, "mApplyToProp");
    s.Serialize(mApplyToPlayers, "mApplyToPlayers");
    s.Serialize(mKillEvent, "mKillEvent");
    s.Serialize(tags, "tags");
}

std::vector<uint32_t> cAreaEffect::ActiveGUIDs() const
{
    std::vector<uint32_t> guids;
    if (const cGameItemManager* items = ItemsOf(mManager)) {
        guids.reserve(items->GetActiveList().size());
        for (const auto& item : items->GetActiveList()) guids.push_back(item->GetGUID());
    }
    return guids;
}

bool cAreaEffect::AppliesToGameItem(const cGameItem* item) const
{
    if (!item || item->IsPowerup()) return false;
    if (item->IsProp()) return mParams.mApplyToProp;
    if (item->IsHumanControlled()) return mParams.mApplyToPlayers;
    if (item->IsAIControlled()) return mParams.mApplyToMob;
    return true;
}

void cAreaEffect::Toggle(bool on)
{
    cGameItemManager* items = ItemsOf(mManager);
    if (on) {
        for (uint32_t guid : ActiveGUIDs()) {
            cGameItem* item = items->GetGameItemByGUID(guid);
            if (!item || !mParams.Contains(item->GetPosition())) continue;
            mCurrentlyIn.insert(guid);
            Send(*item, mParams.mEnterEvent);
        }
        mActive = true;
        return;
    }
    if (mParams.mExitEvent != 0) {
        // Members that left the world meanwhile are skipped.
        const std::set<uint32_t> inside = std::move(mCurrentlyIn);
        mCurrentlyIn.clear();
        for (uint32_t guid : inside)
            if (cGameItem* item = items ? items->GetGameItemByGUID(guid) : nullptr) Send(*item, mParams.mExitEvent);
    }
    mActive = false;
}

void cAreaEffect::Update(float dt)
{
    if (!mActive) return;
    cGameItemManager* items = ItemsOf(mManager);
    for (uint32_t guid : ActiveGUIDs()) {
        // A handler may have switched or killed this effect.
        if (!mActive || mRemoved) return;
        cGameItem* item = items->GetGameItemByGUID(guid);
        if (!item || !AppliesToGameItem(item)) continue;

        const bool inside = mParams.Contains(item->GetPosition());
        const bool wasInside = mCurrentlyIn.count(guid) != 0;
        if (!inside) {
            if (wasInside) {
                Send(*item, mParams.mExitEvent);
                mCurrentlyIn.erase(guid);
            }
            continue;
        }
        if (!wasInside) {
            Send(*item, mParams.mEnterEvent);
            mCurrentlyIn.insert(guid);
            // The enter handler may have switched this effect or removed the item.
            if (!mActive || mRemoved) return;
            item = items->GetGameItemByGUID(guid);
            if (!item) continue;
        }

        // Props may have no combat interface: they only feel the wind.
        auto* combat = dynamic_cast<cCombatInterface*>(item->GetCombatInterface());
        const float h0 = combat ? combat->GetHealthPercent() : 0.0f;
        if (combat) {
            if (mParams.mFatal)
                combat->SetHealth(0.0f);
            else if (std::fabs(mParams.mHealthRate) >= 0.000001f && !combat->IsInvincible() && !combat->IsDead())
                combat->AddHealthEffect(dt * mParams.mHealthRate, 0.0f);
        }
        // Death handlers may have switched this effect or removed the item.
        if (!mActive || mRemoved) return;
        item = items->GetGameItemByGUID(guid);
        if (!item) continue;
        combat = dynamic_cast<cCombatInterface*>(item->GetCombatInterface());
        const float h1 = combat ? combat->GetHealthPercent() : 0.0f;
        if (auto* physics = dynamic_cast<cPhysicsObject*>(item->GetPhysicsObject()))
            physics->mForceAccumulator += mParams.mWindForce;
        // The health change already reported the death as a kill by nobody
        // (SetHealth does); reporting it again would count the kill twice.
        if (combat && h1 <= 0.0f && h0 > 0.0f && mParams.mKillEvent != 0) Send(*item, mParams.mKillEvent);
    }
}

void cAreaEffect::Serialize(Serializer& s)
{
    s.Serialize(mActive, "mActive");
    s.Serialize(mCurrentlyIn, "mCurrentlyIn");
    s.Serialize(mParams, "mParams");
}

// Counts the manager's walks over its list; the effects killed during them
// are destroyed when the outermost ends.
class cAreaEffectManager::cWalk {
public:
    explicit cWalk(cAreaEffectManager& manager) : mManager(manager) { ++mManager.mWalking; }
    ~cWalk()
    {
        if (--mManager.mWalking == 0) mManager.mKilled.clear();
    }
    cWalk(const cWalk&) = delete;
    cWalk& operator=(const cWalk&) = delete;

private:
    cAreaEffectManager& mManager;
};

cAreaEffectManager::~cAreaEffectManager() = default;

std::vector<cAreaEffect*> cAreaEffectManager::Snapshot() const
{
    std::vector<cAreaEffect*> effects;
    effects.reserve(mEffects.size());
    for (const auto& effect : mEffects) effects.push_back(effect.get());
    return effects;
}

cAreaEffect* cAreaEffectManager::AddEffect(const sAreaEffectParams& params)
{
    auto effect = std::make_unique<cAreaEffect>(this, params);
    cAreaEffect* added = effect.get();
    {
        cWalk walk(*this);
        added->Toggle(true);
    }
    mEffects.push_back(std::move(effect));
    return added;
}

void cAreaEffectManager::ToggleAreaEffectsByTag(unsigned tag, bool on)
{
    cWalk walk(*this);
    for (cAreaEffect* effect : Snapshot())
        if (!effect->mRemoved && effect->mParams.tags.Contains(tag) && effect->mActive != on) effect->Toggle(on);
}

void cAreaEffectManager::KillAreaEffectsbyTag(unsigned tag)
{
    for (auto it = mEffects.begin(); it != mEffects.end();) {
        if (!(*it)->mParams.tags.Contains(tag)) {
            ++it;
            continue;
        }
        (*it)->mRemoved = true;
        if (mWalking > 0) mKilled.push_back(std::move(*it));
        it = mEffects.erase(it);
    }
}

void cAreaEffectManager::GetTags(const Vect2& position, TagSet& out) const
{
    for (const auto& effect : mEffects)
        if (effect->mActive && effect->mParams.Contains(position)) out.AddTags(effect->mParams.tags);
}

bool cAreaEffectManager::HasTag(const Vect2& position, unsigned tag) const
{
    for (const auto& effect : mEffects)
        if (effect->mActive && effect->mParams.Contains(position) && effect->mParams.tags.Contains(tag)) return true;
    return false;
}

void cAreaEffectManager::DoUpdate(float dt)
{
    cWalk walk(*this);
    for (cAreaEffect* effect : Snapshot())
        if (!effect->mRemoved) effect->Update(dt);
}

void cAreaEffectManager::GetDebugString(cStringBuilder& out) const
{
    unsigned active = 0;
    for (const auto& effect : mEffects)
        if (effect->mActive) ++active;
    out << "Active Area Effects: " << active << " / " << unsigned(mEffects.size()) << "\n";
}

void cAreaEffectManager::Serialize(Serializer& s)
{
    s.PushMeta("cAreaEffectManager");
    uint32_t count = uint32_t(mEffects.size());
    s.Serialize(count, "num");
    if (!s.IsReading()) {
        for (auto& effect : mEffects) effect->Serialize(s);
        s.PopMeta();
        return;
    }
    KillAll();
    if (!s.Failed() && s.GetReader().CheckCount(count, kMinEffectBytes))
        for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
            auto effect = std::make_unique<cAreaEffect>(this, sAreaEffectParams());
            effect->Serialize(s);
            mEffects.push_back(std::move(effect));
        }
    if (s.Failed()) {
        db::Log(db::GAME_ID, "cAreaEffectManager -- snapshot is cut short or corrupt; no area effects restored");
        KillAll();
    }
    s.PopMeta();
}

void cAreaEffectManager::KillAll()
{
    for (auto& effect : mEffects) {
        effect->mRemoved = true;
        if (mWalking > 0) mKilled.push_back(std::move(effect));
    }
    mEffects.clear();
}

}  // namespace Sim
