#include "ai/strategizer.h"

#include <algorithm>
#include <vector>

#include "ai/brain.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/string_builder.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace AI {

namespace {

constexpr uint32_t kStrategizerHitTag = Util::HashI("hit");
constexpr uint32_t kOnAttack = Util::HashI("OnAttack");
constexpr uint32_t kOnDamage = Util::HashI("OnDamage");

// Bytes of one serialised sTargetInfo with no goons: three times, four
// floats, a bool and the goon count.
constexpr size_t kTargetInfoMinBytes = 3 * 8 + 4 * 4 + 1 + 4;

uint32_t StrategizerPlatformOf(const Sim::cGameItem* item)
{
    const Sim::cItemPhysics* physics = item ? item->GetPhysicsObject() : nullptr;
    return physics ? uint32_t(physics->GetEffectivePlatformID()) : cStrategizer::kNone;
}

}  // namespace

// --- Parameters --------------------------------------------------------------

bool cStrategizer::sParams::LoadLua(const char* file)
{
    LuaObject lua;
    lua.NewState(nullptr);  // data only: base, table, string and math
    if (!lua.DoFile(file)) {
        db::Log(db::GAME_ID, "cStrategizer: could not load %s; pacing keeps its parameters", file ? file : "(null)");
        return false;
    }
    if (!lua.PushTable("Strategy")) {
        db::Log(db::GAME_ID, "cStrategizer: %s has no table Strategy", file ? file : "(null)");
        return false;
    }
    LuaHelper::GetValue(lua, "AttackPeriodMean", mAttackPeriodMean);
    LuaHelper::GetValue(lua, "AttackPeriodStdDev", mAttackPeriodStdDev);
    LuaHelper::GetValue(lua, "HitPeriodMean", mHitPeriodMean);
    LuaHelper::GetValue(lua, "HitPeriodStdDev", mHitPeriodStdDev);
    LuaHelper::GetValue(lua, "ShotPeriodMean", mShotPeriodMean);
    LuaHelper::GetValue(lua, "ShotPeriodStdDev", mShotPeriodStdDev);
    LuaHelper::GetValue(lua, "GrappleBlankoutMean", mGrappleBlankoutMean);
    LuaHelper::GetValue(lua, "GrappleBlankoutPeriodStdDev", mGrappleBlankoutPeriodStdDev);
    lua.PopTable();
    return true;
}

// --- Target record -----------------------------------------------------------

void cStrategizer::sTargetInfo::Serialize(Serializer& s)
{
    s.Serialize(mLastGrappleTime, "mLastGrappleTime");
    s.Serialize(mLastAttackTime, "mLastAttackTime");
    s.Serialize(mLastShotAtTime, "mLastShotAtTime");
    s.Serialize(mNextShotDeadline, "mNextShotDeadline");
    s.Serialize(mNextHitDeadline, "mNextHitDeadline");
    s.Serialize(mNextAttackDeadline, "mNextAttackDeadline");
    s.Serialize(mGrappleDeadline, "mGrappleDeadline");
    s.Serialize(mIsGrappling, "mIsGrappling");
    s.Serialize(mTargeting, "mTargeting");
    if (s.IsReading()) {
        // Read as a set would be: in order, each once.
        std::sort(mTargeting.begin(), mTargeting.end());
        mTargeting.erase(std::unique(mTargeting.begin(), mTargeting.end()), mTargeting.end());
    }
}

// --- Life cycle --------------------------------------------------------------

cStrategizer::cStrategizer(Sim::cSimulation* simulation) : cSimComponent(simulation)
{
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->AddListener<cStrategizer, &cStrategizer::OnEvent>(this);
    mParams.LoadLua("strategy.lua");
}

cStrategizer::~cStrategizer()
{
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->RemoveListener<cStrategizer, &cStrategizer::OnEvent>(this);
}

void cStrategizer::OnReload()
{
    mParams.LoadLua("strategy.lua");
}

void cStrategizer::Reset()
{
    mTargetInfo.clear();
}

void cStrategizer::Serialize(Serializer& s)
{
    s.PushMeta("cStrategizer");
    s.Serialize(mAIs, "mAIs");
    s.Serialize(mTargets, "mTargets");
    if (s.IsReading()) {
        // Written by hand: a key read twice keeps its first value.
        mTargetInfo.clear();
        BinaryReaderChecked& in = s.GetReader();
        const uint32_t count = in.ReadUInt32();
        if (in.CheckCount(count, 4 + kTargetInfoMinBytes)) {
            for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
                uint32_t key = 0;
                s.Serialize(key);
                sTargetInfo info;
                info.Serialize(s);
                if (!s.Failed()) mTargetInfo.emplace(key, std::move(info));
            }
        }
        if (s.Failed()) {
            db::Log(db::GAME_ID, "cStrategizer: the saved target records are cut short; none kept");
            mTargetInfo.clear();
        }
    } else {
        s.Serialize(mTargetInfo, "mTargetInfo");
    }
    s.PopMeta();
}

// --- Registration and goons --------------------------------------------------

Sim::cGameItem* cStrategizer::FindItem(uint32_t guid) const
{
    const Sim::cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    return items ? items->GetGameItemByGUID(guid) : nullptr;
}

const Sim::sSimTime& cStrategizer::Now() const
{
    static const Sim::sSimTime kZero;
    return mSimulation ? mSimulation->GetSimTime() : kZero;
}

float cStrategizer::Draw(float mean, float deviation)
{
    return mSimulation ? mSimulation->GetRng().GetNormalSingle(mean, deviation) : mean;
}

void cStrategizer::AddAIToStrategizer(uint32_t guid)
{
    const Sim::cGameItem* item = FindItem(guid);
    if (item && item->GetBrain()) mAIs.insert(guid);
}

void cStrategizer::AddTargetToStrategizer(uint32_t guid)
{
    mTargets.insert(guid);
}

void cStrategizer::GoonTarget(uint32_t ai, uint32_t target)
{
    sTargetInfo* info = FindTargetInfo(target);
    if (!info) return;
    const auto at = std::lower_bound(info->mTargeting.begin(), info->mTargeting.end(), ai);
    if (at == info->mTargeting.end() || *at != ai) info->mTargeting.insert(at, ai);
}

void cStrategizer::RelinquishGoonTarget(uint32_t ai, uint32_t target)
{
    sTargetInfo* info = FindTargetInfo(target);
    if (!info) return;
    const auto at = std::lower_bound(info->mTargeting.begin(), info->mTargeting.end(), ai);
    if (at != info->mTargeting.end() && *at == ai) info->mTargeting.erase(at);
}

int cStrategizer::GetNumGoonsTargettingTarget(uint32_t target) const
{
    const sTargetInfo* info = FindTargetInfo(target);
    return info ? int(info->mTargeting.size()) : 0;
}

int cStrategizer::GetNumMeleeThreatsToTarget(const Sim::cGameItem* target) const
{
    const sTargetInfo* info = target ? FindTargetInfo(target->GetGUID()) : nullptr;
    if (!info) return 0;
    int threats = 0;
    for (uint32_t guid : info->mTargeting) {
        const Sim::cGameItem* goon = FindItem(guid);
        if (!goon || goon->IsDead()) continue;
        const cBrain* brain = cBrain::Of(goon);
        if (brain && !brain->IsPassive() && cBrain::RoleOf(goon) == AIROLE_MELEE) ++threats;
    }
    return threats;
}

cStrategizer::sTargetInfo& cStrategizer::GetTargetInfo(uint32_t guid)
{
    return mTargetInfo[guid];
}

cStrategizer::sTargetInfo* cStrategizer::FindTargetInfo(uint32_t guid)
{
    const auto it = mTargetInfo.find(guid);
    return it == mTargetInfo.end() ? nullptr : &it->second;
}

const cStrategizer::sTargetInfo* cStrategizer::FindTargetInfo(uint32_t guid) const
{
    const auto it = mTargetInfo.find(guid);
    return it == mTargetInfo.end() ? nullptr : &it->second;
}

bool cStrategizer::AICanTargetCharacter(const Sim::cGameItem*, const Sim::cGameItem* target) const
{
    if (!target || target->IsDead()) return false;
    return mTargets.count(target->GetGUID()) != 0;
}

// --- Target choice -----------------------------------------------------------

Sim::cGameItem* cStrategizer::RequestNewTarget(Sim::cGameItem* ai)
{
    if (!ai || !mAIs.count(ai->GetGUID())) return nullptr;

    std::vector<Sim::cGameItem*> candidates;
    for (const auto& [guid, info] : mTargetInfo) {
        Sim::cGameItem* item = FindItem(guid);
        if (item && !item->IsDead()) candidates.push_back(item);
    }

    // The nearest allies on either side of the AI on its own platform.
    const Vect2 own = ai->GetPosition();
    const uint32_t platform = StrategizerPlatformOf(ai);
    const Sim::cGameItem* left = nullptr;
    const Sim::cGameItem* right = nullptr;
    const Sim::cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    // Read in place: nothing below changes who stands where.
    if (const std::vector<Sim::cGameItem*>* onPlatform = items ? items->GetPlatformList(platform) : nullptr) {
        for (const Sim::cGameItem* other : *onPlatform) {
            if (other == ai || other->IsDead() || other->IsBusy() || other->mTeam != ai->mTeam) continue;
            if (other->GetPosition().x < own.x) {
                left = other;
            } else {
                right = other;
                break;
            }
        }
    }

    if (candidates.empty()) return nullptr;

    auto isNear = [&](const Sim::cGameItem* target) {
        const Sim::cItemPhysics* physics = target->GetPhysicsObject();
        return platform != kNone && StrategizerPlatformOf(target) == platform &&
               !(physics && physics->mCollisionStatus == Sim::COLLISION_SHIMMY);
    };
    auto isScreened = [&](const Sim::cGameItem* target) {
        const float tx = target->GetPosition().x;
        if (tx < own.x) return left && left->GetPosition().x > tx;
        return right && right->GetPosition().x < tx;
    };

    Sim::cGameItem* best = candidates.front();
    for (size_t i = 1; i < candidates.size(); ++i) {
        Sim::cGameItem* c = candidates[i];
        const bool cNear = isNear(c);
        const bool bestNear = isNear(best);
        if (cNear != bestNear) {
            if (cNear) best = c;
            continue;
        }
        if (cNear) {
            const bool cScreened = isScreened(c);
            const bool bestScreened = isScreened(best);
            if (cScreened != bestScreened) {
                if (!cScreened) best = c;
                continue;
            }
        }
        if ((c->GetPosition() - own).LengthSquared() < (best->GetPosition() - own).LengthSquared()) best = c;
    }

    if (cBrain* brain = cBrain::Of(ai)) brain->SetTarget(best->GetGUID());
    return best;
}

// --- Pacing ------------------------------------------------------------------

bool cStrategizer::TargetRecovering(const Sim::cGameItem* target, const sTargetInfo& info) const
{
    if (target->StateHasTag(kStrategizerHitTag)) return true;
    const Sim::cItemCombat* combat = target->GetCombatInterface();
    return !combat || combat->GetTimeSinceLastTimeAttacked() < info.mNextHitDeadline;
}

bool cStrategizer::AICanAttackCharacter(const Sim::cGameItem* ai, const Sim::cGameItem* target, bool throttle)
{
    if (!target || !target->GetCombatInterface()) return false;
    if (!mTargets.count(target->GetGUID())) return true;
    const sTargetInfo& info = GetTargetInfo(target->GetGUID());
    if (TargetRecovering(target, info)) return false;
    if (info.mIsGrappling && Now() - info.mLastGrappleTime < info.mGrappleDeadline) {
        const Sim::cItemGrapple* grapple = target->GetGrappleInterface();
        const Vect2 from = ai ? ai->GetPosition() : Vect2();
        if (!(grapple && grapple->HasMeatShield(from))) return false;
    }
    if (!throttle) return true;
    return Now() - info.mLastAttackTime > info.mNextAttackDeadline;
}

bool cStrategizer::AICanShootCharacter(const Sim::cGameItem* ai, const Sim::cGameItem* target)
{
    if (!target) return false;
    if (!mTargets.count(target->GetGUID())) return true;
    const Sim::cItemPhysics* physics = ai ? ai->GetPhysicsObject() : nullptr;
    if (physics && !physics->InBounds(0.0f)) return false;
    const sTargetInfo& info = GetTargetInfo(target->GetGUID());
    if (TargetRecovering(target, info)) return false;
    if (info.mIsGrappling) {
        const Sim::cItemGrapple* grapple = target->GetGrappleInterface();
        const Vect2 from = ai ? ai->GetPosition() : Vect2();
        if (!(grapple && grapple->HasMeatShield(from))) return false;
    }
    return Now() - info.mLastShotAtTime > info.mNextShotDeadline;
}

// --- Events and steps --------------------------------------------------------

void cStrategizer::OnEvent(const Sim::cSimEvent& event)
{
    const uint32_t id = event.GetHashID();
    if (id == kOnAttack) {
        const auto& attack = static_cast<const Sim::cAttackEvent&>(event);
        if (!mTargets.count(attack.mTargetGUID)) return;
        sTargetInfo& info = GetTargetInfo(attack.mTargetGUID);
        if (attack.mShot) {
            info.mLastShotAtTime = Now();
            info.mNextShotDeadline = Draw(mParams.mShotPeriodMean, mParams.mShotPeriodStdDev);
        } else {
            info.mLastAttackTime = Now();
            info.mNextAttackDeadline = Draw(mParams.mAttackPeriodMean, mParams.mAttackPeriodStdDev);
        }
    } else if (id == kOnDamage) {
        const auto& damage = static_cast<const Sim::cDamageEvent&>(event);
        const uint32_t damaged = damage.mSubjectGUID;
        const uint32_t source = damage.mSourceGUID;
        if (mAIs.count(damaged) && mTargets.count(source)) {
            Sim::cGameItem* ai = FindItem(damaged);
            const Sim::cGameItem* attacker = FindItem(source);
            cBrain* brain = cBrain::Of(ai);
            if (attacker && !attacker->IsDead() && brain && FindTargetInfo(source) &&
                brain->GetTimeSinceTargetChange() > 2.0f) {
                const uint32_t current = brain->GetTarget();
                const Sim::cGameItem* currentItem = current == kNone ? nullptr : FindItem(current);
                const Vect2 own = ai->GetPosition();
                // A current target that no longer exists is as far as can be.
                const bool nearer =
                    current != kNone && (!currentItem || (attacker->GetPosition() - own).LengthSquared() <=
                                                             (currentItem->GetPosition() - own).LengthSquared());
                if (source == current || current == kNone || nearer) brain->SetTarget(source);
            }
        }
        if (mTargets.count(damaged))
            GetTargetInfo(damaged).mNextHitDeadline = Draw(mParams.mHitPeriodMean, mParams.mHitPeriodStdDev);
    }
}

void cStrategizer::DoUpdate(float)
{
    for (auto it = mTargets.begin(); it != mTargets.end();) {
        const uint32_t guid = *it;
        const Sim::cGameItem* item = FindItem(guid);
        if (!item) {
            it = mTargets.erase(it);
            continue;
        }
        sTargetInfo& info = GetTargetInfo(guid);
        const Sim::cItemGrapple* grapple = item->GetGrappleInterface();
        const bool grappling = grapple && grapple->IsGrappling();
        if (grappling && !info.mIsGrappling) {
            info.mLastGrappleTime = Now();
            info.mGrappleDeadline = Draw(mParams.mGrappleBlankoutMean, mParams.mGrappleBlankoutPeriodStdDev);
        }
        info.mIsGrappling = grappling;
        // Goons gone or dead leave; the rest close up in order.
        auto kept = info.mTargeting.begin();
        for (const uint32_t goon : info.mTargeting) {
            const Sim::cGameItem* ai = FindItem(goon);
            if (!ai || ai->IsDead())
                mAIs.erase(goon);
            else
                *kept++ = goon;
        }
        info.mTargeting.erase(kept, info.mTargeting.end());
        ++it;
    }
}

void cStrategizer::GetDebugString(cStringBuilder& out) const
{
    for (uint32_t guid : mTargets) {
        const Sim::cGameItem* item = FindItem(guid);
        const sTargetInfo* info = item ? FindTargetInfo(guid) : nullptr;
        if (!info) continue;
        const Sim::sSimTime& now = Now();
        out << "Strat Target: " << guid << "\n";
        const float untilAttack = (info->mLastAttackTime + info->mNextAttackDeadline) - now;
        if (untilAttack > 0.0f)
            out << " Time until attack - " << untilAttack;
        else
            out << "attack clear";
        const Sim::cItemCombat* combat = item->GetCombatInterface();
        const float sinceAttacked = combat ? combat->GetTimeSinceLastTimeAttacked() : 0.0f;
        const float untilHit = info->mNextHitDeadline - sinceAttacked;
        if (untilHit > 0.0f)
            out << "| Time until hit - " << untilHit;
        else
            out << "| hit clear";
        const float untilShot = (info->mLastShotAtTime + info->mNextShotDeadline) - now;
        if (untilShot > 0.0f)
            out << "| Time until shot - " << untilShot;
        else
            out << "| shot clear";
        if (now - info->mLastGrappleTime < info->mGrappleDeadline) out << "| BUSY GRAPPLING";
    }
}

}  // namespace AI
