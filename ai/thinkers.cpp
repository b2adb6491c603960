#include "ai/thinkers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/brain.h"
#include "ai/locomotor.h"
#include "ai/strategizer.h"
#include "foundation/geometry/segment2d.h"
#include "foundation/string_builder.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "sim/game_item.h"
#include "sim/simulation.h"

namespace AI {

namespace {

// A target farther than this cannot be shot at upward, squared (1280²).
constexpr float kShootUpRangeSq = 1638400.0f;
// How far from a platform's end a shooter stops to shoot down.
constexpr float kEdgeInset = 32.0f;
// Seconds before an idle wanderer looks again, and a wanderer waits at its spot.
constexpr float kWanderRetry = 3.0f;
constexpr float kWanderWait = 1.0f;
// Distance at which a wanderer counts as arrived.
constexpr float kArrived = 32.0f;
// The phase handlers change the phase a few times per think at most.
constexpr int kMaxPhaseChanges = 8;

}  // namespace

// --- Shared lookups ----------------------------------------------------------

cBrain* cGameThinker::Brain() const
{
    // The running brain outlives its thinkers, so the comparison is sound.
    if (mRunningBrain && mGameItem && mGameItem->GetBrain() == mRunningBrain) return mRunningBrain;
    return cBrain::Of(mGameItem);
}

cLocomotor* cGameThinker::Locomotor() const
{
    const cBrain* brain = Brain();
    return brain ? brain->GetLocomotor() : nullptr;
}

Sim::cSimulation* cGameThinker::Simulation() const
{
    return mGameItem ? mGameItem->GetSimulation() : nullptr;
}

Sim::cGameItem* cGameThinker::Target() const
{
    const cBrain* brain = Brain();
    return brain ? brain->GetTargetCharacter() : nullptr;
}

unsigned cGameThinker::PlatformOf(const Sim::cGameItem* item)
{
    const Sim::cItemPhysics* physics = item ? item->GetPhysicsObject() : nullptr;
    return physics ? unsigned(physics->GetEffectivePlatformID()) : kNone;
}

unsigned cGameThinker::OwnPlatform() const
{
    return PlatformOf(mGameItem);
}

const Sim::cPlatform* cGameThinker::GetPlatform(unsigned id) const
{
    const Sim::cSimulation* sim = Simulation();
    const Sim::MapCollision* map = sim ? sim->GetCollisionData() : nullptr;
    return map ? map->GetPlatform(id) : nullptr;
}

Sim::sSimTime cGameThinker::Now() const
{
    const Sim::cSimulation* sim = Simulation();
    return sim ? sim->GetSimTime() : Sim::sSimTime();
}

float cGameThinker::DrawUniform() const
{
    Sim::cSimulation* sim = Simulation();
    return sim ? float(sim->GetRng().GetUnit()) : 0.0f;
}

float cGameThinker::DrawNormal(float mean, float deviation) const
{
    Sim::cSimulation* sim = Simulation();
    return sim ? sim->GetRng().GetNormalSingle(mean, deviation) : mean;
}

int cGameThinker::GoForTarget(cLocomotor& locomotor, unsigned ownPlatform, unsigned targetPlatform)
{
    if (ownPlatform == targetPlatform) {
        SetDebugText("On same platform! Go get em!");
        return THINK_STOP;
    }
    SetDebugText("Go to the target platform");
    if (locomotor.CanDefinitelyNotGetToPlatform(targetPlatform)) return THINK_PASS;
    locomotor.GoToPlatform(targetPlatform);
    return THINK_CONTROL;
}

// --- Attack ------------------------------------------------------------------

cAttackThinker::cAttackThinker(Sim::cGameItem* item) : cGameThinker(item) {}

int cAttackThinker::DoThink()
{
    // The brain is looked up once a think: every step asks it of each thinker.
    const cBrain* brain = Brain();
    cLocomotor* locomotor = brain ? brain->GetLocomotor() : nullptr;
    if (!locomotor) return THINK_PASS;
    const Sim::cGameItem* target = brain->GetTargetCharacter();
    if (!target) {
        SetDebugText("Has no target");
        return THINK_PASS;
    }
    return GoForTarget(*locomotor, OwnPlatform(), PlatformOf(target));
}

// --- Cant reach --------------------------------------------------------------

cCantReachThinker::cCantReachThinker(Sim::cGameItem* item) : cGameThinker(item) {}

void cCantReachThinker::DoReset()
{
    mGoingToDest = false;
}

int cCantReachThinker::DoThink()
{
    const cBrain* brain = Brain();
    cLocomotor* locomotor = brain ? brain->GetLocomotor() : nullptr;
    const Sim::cGameItem* target = brain ? brain->GetTargetCharacter() : nullptr;
    if (!locomotor || !target) return THINK_PASS;

    const float tx = target->GetPosition().x;
    const unsigned own = OwnPlatform();
    if (own == PlatformOf(target)) {
        SetDebugText("on right platform");
        return THINK_PASS;
    }
    // Touching a segment of no platform: hold still and keep the spot.
    const Sim::cPlatform* platform = GetPlatform(own);
    if (!platform) return THINK_CONTROL;

    const float left = platform->GetLeftPos().x;
    const float right = platform->GetRightPos().x;
    const Sim::sSimTime now = Now();
    if (mGoingToDest && now > mDestDeadline) mGoingToDest = false;

    if (!mGoingToDest) {
        float lo, hi;
        if (tx < left) {
            lo = left;
            hi = left + kWindow;
        } else if (tx > right) {
            lo = right - kWindow;
            hi = right;
        } else {
            lo = tx - kWindow * 0.5f;
            hi = tx + kWindow * 0.5f;
        }
        Vect2 boundsMin, boundsMax;
        Simulation()->GetBounds(boundsMin, boundsMax);  // filled whether or not they are the level's own
        lo = std::max(std::min(lo, boundsMax.x), boundsMin.x);
        hi = std::max(std::min(hi, boundsMax.x), boundsMin.x);
        lo = std::max(std::min(lo, right), left);
        hi = std::max(std::min(hi, right), left);
        const float u = DrawUniform();
        mDestPos = lo + (hi - lo) * u;
        mGoingToDest = true;
        mDestDeadline = now + DrawNormal(kDeadlineMean, kDeadlineStdDev);
    }

    // A platform with no width has only one spot.
    const float width = right - left;
    const float t = width > 0.0f ? (mDestPos - left) / width : 0.0f;
    locomotor->GoToPlatformPos(own, t, 0.0f, mDestPos < tx);
    SetDebugText("Go to proj");
    return THINK_CONTROL;
}

void cCantReachThinker::Serialize(Serializer& s)
{
    cThinker::Serialize(s);
    s.Serialize(mDestPos, "mDestPos");
    s.Serialize(mGoingToDest, "mGoingToDest");
    s.Serialize(mDestDeadline, "mDestDeadline");
}

// --- Shooting ----------------------------------------------------------------

cShootingThinker::cShootingThinker(Sim::cGameItem* item) : cGameThinker(item) {}

void cShootingThinker::DoReset()
{
    mAction = ACTION_NO_SPOT;
}

int cShootingThinker::GetNewAction()
{
    const Sim::cGameItem* target = Target();
    if (!target) {
        SetDebugText("no target");
        return ACTION_NO_SPOT;
    }
    const unsigned own = OwnPlatform();
    const unsigned theirs = PlatformOf(target);
    if (own == theirs) {
        SetDebugText("already on same platform");
        return ACTION_NO_SPOT;
    }
    const Sim::cPlatform* platform = GetPlatform(own);
    if (!platform || !GetPlatform(theirs)) {
        SetDebugText("invalid platform");
        return ACTION_NO_SPOT;
    }

    const float left = platform->GetLeftPos().x;
    const float right = platform->GetRightPos().x;
    const Vect2 pos = mGameItem->GetPosition();
    const Vect2 tpos = target->GetPosition();
    const Sim::cItemPhysics* physics = mGameItem->GetPhysicsObject();
    const bool facingRight = physics && physics->mFacingRight;
    const bool facingEdge = physics && physics->IsFacingEdge();

    if (tpos.y >= pos.y) {
        if ((pos - tpos).LengthSquared() < kShootUpRangeSq && Brain()->HasLineOfSightToTarget()) {
            SetDebugText("shoot up at the ledge");
            return ACTION_SHOOT_UP;
        }
        SetDebugText("target is above me. . . and I can't see him. get into a better position");
        return ACTION_NO_SPOT;
    }
    if (tpos.x > right) {
        if (!(facingRight && facingEdge)) {
            mDestPos = right - kEdgeInset;
            SetDebugText("go to the right edge");
            return ACTION_RIGHT_EDGE;
        }
    } else if (tpos.x < left) {
        if (!(!facingRight && facingEdge)) {
            mDestPos = left + kEdgeInset;
            SetDebugText("go to the left edge");
            return ACTION_LEFT_EDGE;
        }
    } else {
        SetDebugText("meh. no edge to run to");
        return ACTION_NO_SPOT;
    }
    mDestPos = pos.x;
    SetDebugText("shoot down from the ledge");
    return ACTION_SHOOT_DOWN;
}

int cShootingThinker::DoThink()
{
    cBrain* brain = Brain();
    cLocomotor* locomotor = brain ? brain->GetLocomotor() : nullptr;
    if (!locomotor) return THINK_PASS;
    const Sim::cGameItem* target = brain->GetTargetCharacter();
    if (!target) {
        SetDebugText("no target");
        return THINK_PASS;
    }
    mAction = GetNewAction();

    const unsigned own = OwnPlatform();
    bool onSpawn;
    if (mSpawnPlatform == kNone) {
        mSpawnPlatform = own;
        onSpawn = true;
    } else {
        onSpawn = own == mSpawnPlatform;
    }

    switch (mAction) {
        case ACTION_LEFT_EDGE:
            locomotor->GoToPlatformPos(own, 0.0f, kEdgeInset, false);
            return THINK_CONTROL;
        case ACTION_RIGHT_EDGE:
            locomotor->GoToPlatformPos(own, 1.0f, -kEdgeInset, true);
            return THINK_CONTROL;
        case ACTION_SHOOT_DOWN: {
            // Both stand on platforms here, so both have bodies to look between.
            if (brain->HasLineOfSightToTarget()) {
                mBlocked = false;
                return THINK_CONTROL;
            }
            SetDebugText("blocked! waiting for timeout");
            if (!mBlocked) {
                mBlocked = true;
                mBlockedTime = Now();
            }
            if (onSpawn) {
                SetDebugText("hang out on my spawn platform, yo.");
                return THINK_CONTROL;
            }
            SetDebugText("I can't see down, but wait a bit");
            if (Now() - mBlockedTime > kBlockedTimeout) {
                SetDebugText("blocked! aw, screw it.");
                return THINK_PASS;
            }
            return THINK_CONTROL;
        }
        case ACTION_SHOOT_UP:
            locomotor->FacePoint(target->GetPosition());
            return THINK_CONTROL;
        default:
            // A shooter does not chase its target away from where it spawned.
            if (onSpawn) return THINK_PASS;
            return GoForTarget(*locomotor, own, PlatformOf(target));
    }
}

void cShootingThinker::Serialize(Serializer& s)
{
    cThinker::Serialize(s);
    SerializeUntypedInt(s, mAction, "mAction");
    s.Serialize(mDestPos, "mDestPos");
    s.Serialize(mBlocked, "mBlocked");
    mBlockedTime.Serialize(s);
    s.Serialize(mSpawnPlatform, "mSpawnPlatform");
}

// --- Wander ------------------------------------------------------------------

cWanderThinker::cWanderThinker(Sim::cGameItem* item) : cGameThinker(item)
{
    // The fields start reset already; this also leaves the brain aggressive.
    Reset();
}

void cWanderThinker::DoReset()
{
    mPhase = PHASE_IDLE;
    mDestPlat = kNone;
    mPlatPos = 0.0f;
    if (cBrain* brain = Brain()) brain->SetAgressive();
}

int cWanderThinker::GetThreats() const
{
    const cBrain* brain = Brain();
    const cStrategizer* strategizer = brain ? brain->GetStrategizer() : nullptr;
    return strategizer ? strategizer->GetNumMeleeThreatsToTarget(Target()) : 0;
}

bool cWanderThinker::ShouldStartWandering()
{
    if (!Target()) return true;
    if (GetThreats() <= 2) return false;
    const cBrain* brain = Brain();
    if (brain->GetScreener()) return true;
    return !brain->IsOnTargetPlatform();
}

bool cWanderThinker::ShouldStopWandering()
{
    if (!Target()) return true;
    return GetThreats() == 0;
}

bool cWanderThinker::GetNewDest()
{
    Sim::cSimulation* sim = Simulation();
    const Sim::MapCollision* map = sim ? sim->GetCollisionData() : nullptr;
    cLocomotor* locomotor = Locomotor();
    Vect2 boundsMin, boundsMax;
    if (!map || !locomotor) return false;
    sim->GetBounds(boundsMin, boundsMax);

    std::vector<Sim::cPlatform*> platforms;
    map->GetPlatformsInBounds(boundsMin, boundsMax, platforms);
    const Vect2 pos = mGameItem->GetPosition();
    const unsigned own = OwnPlatform();
    std::erase_if(platforms, [&](const Sim::cPlatform* platform) {
        const Segment2d span(platform->GetLeftPos(), platform->GetRightPos());
        return span.GetDistSqToPoint(pos, nullptr) > kMaxDistSq || platform->mID == own;
    });

    while (!platforms.empty()) {
        // The four largest generator states give a fraction of 1; they pick the last.
        const size_t count = platforms.size();
        const size_t index = std::min(size_t(DrawUniform() * float(count)), count - 1);
        const Sim::cPlatform* platform = platforms[index];
        if (locomotor->CanGetToPlatform(platform->mID, true)) {
            mDestPlat = platform->mID;
            const float a = std::clamp(platform->GetProjected(Vect2(boundsMin.x, 0.0f)), 0.0f, 1.0f);
            const float b = std::clamp(platform->GetProjected(Vect2(boundsMax.x, 0.0f)), 0.0f, 1.0f);
            mPlatPos = a + (b - a) * DrawUniform();
            return true;
        }
        platforms.erase(platforms.begin() + ptrdiff_t(index));
    }
    return false;
}

void cWanderThinker::StopWandering()
{
    Brain()->SetAgressive();
    mPhase = PHASE_IDLE;
    mPhaseTimer = Now() + kWanderRetry;
}

void cWanderThinker::Idle()
{
    if (!(Now() > mPhaseTimer)) return;
    if (!ShouldStartWandering() || !GetNewDest()) {
        mPhaseTimer = Now() + kWanderRetry;
        return;
    }
    Brain()->SetPassive();
    mPhase = PHASE_GOING;
}

void cWanderThinker::Going()
{
    SetDebugText("go to new location");
    if (!Target() || GetThreats() == 0) {
        StopWandering();
    } else if (OwnPlatform() == mDestPlat) {
        if (const Sim::cPlatform* platform = GetPlatform(mDestPlat)) {
            const float left = platform->GetLeftPos().x;
            const float right = platform->GetRightPos().x;
            float x;
            if (mPlatPos > 1.0f)
                x = right;
            else if (mPlatPos < 0.0f)
                x = left;
            else
                x = (1.0f - mPlatPos) * left + mPlatPos * right;
            if (std::fabs(mGameItem->GetPosition().x - x) < kArrived) {
                mPhase = PHASE_WAITING;
                mPhaseTimer = Now() + kWanderWait;
            }
        }
    }
    const Sim::cItemPhysics* physics = mGameItem->GetPhysicsObject();
    Locomotor()->GoToPlatformPos(mDestPlat, mPlatPos, 0.0f, physics && physics->mFacingRight);
}

void cWanderThinker::Waiting()
{
    if (!Target() || GetThreats() == 0 || Now() > mPhaseTimer) StopWandering();
    cStringBuilder text(64);
    text << "wait for countdown:" << (mPhaseTimer - Now());
    CopyDebugText(text.c_str());
}

int cWanderThinker::DoThink()
{
    if (cBrain::RoleOf(mGameItem) != AIROLE_MELEE) return THINK_PASS;
    if (!Brain() || !Locomotor()) return THINK_PASS;

    for (int changes = 0; changes <= kMaxPhaseChanges; ++changes) {
        const int phase = mPhase;
        switch (phase) {
            case PHASE_IDLE:
                Idle();
                break;
            case PHASE_GOING:
                Going();
                break;
            case PHASE_WAITING:
                Waiting();
                break;
            default:
                return THINK_CONTROL;
        }
        if (mPhase == phase) break;
    }
    return mPhase == PHASE_IDLE ? THINK_PASS : THINK_CONTROL;
}

void cWanderThinker::Serialize(Serializer& s)
{
    cThinker::Serialize(s);
    SerializeUntypedInt(s, mPhase, "mPhase");
    s.Serialize(mDestPlat, "mDestPlat");
    s.Serialize(mPlatPos, "mPlatPos");
    s.Serialize(mPhaseTimer, "mPhaseTimer");
}

}  // namespace AI
