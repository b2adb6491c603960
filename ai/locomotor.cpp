#include "ai/locomotor.h"

#include <algorithm>
#include <cmath>

#include "ai/brain.h"
#include "ai/pathfinder.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/string_builder.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace AI {

namespace {

// Collision statuses of the physics object.

// The ground jump the characters perform, and so the one paths plan with.
constexpr float kGroundJumpSpeed = 1344.0f;
constexpr float kGroundJumpAngle = 1.0471976f;
constexpr float kGroundJumpCos = 0.49999997f;
constexpr float kGroundJumpSin = 0.86602545f;

constexpr float kJumpPointTolerance = 16.0f;
constexpr float kArriveDistance = 32.0f;
constexpr float kTurnDistance = 64.0f;
constexpr float kAirTargetSlack = 64.0f;
constexpr float kWallHopSpeed = 96.0f;

// State graph tags the mover reads every step.
constexpr uint32_t kTagIdle = Util::HashI("idle");
constexpr uint32_t kTagRunning = Util::HashI("running");
constexpr uint32_t kTagStarting = Util::HashI("starting");
constexpr uint32_t kTagStopping = Util::HashI("stopping");
constexpr uint32_t kTagTurning = Util::HashI("turning");
constexpr uint32_t kTagAirControl = Util::HashI("aircontrol");

const Sim::MapCollision* CollisionOf(const Sim::cGameItem* item)
{
    const Sim::cSimulation* sim = item ? item->GetSimulation() : nullptr;
    return sim ? sim->GetCollisionData() : nullptr;
}

}  // namespace

void cLocomotor::sBehaviourDest::Serialize(Serializer& s)
{
    s.Serialize(mFacingOnly, "mFacingOnly");
    s.Serialize(mValid, "mValid");
    s.Serialize(mPlatform, "mPlatform");
    s.Serialize(mCareAboutPosition, "mCareAboutPosition");
    s.Serialize(mPosition, "mPosition");
    s.Serialize(mFacing, "mFacing");
}

void cLocomotor::sWayPoint::Serialize(Serializer& s)
{
    s.Serialize(mPosition, "mPosition");
    s.Serialize(mSuccessEvent, "mSuccessEvent");
    s.Serialize(mTargetPlatform, "mTargetPlatform");
}

cLocomotor::cLocomotor(Sim::cGameItem* owner) : mPath(std::make_unique<cPath>()), mOwner(owner)
{
    Sim::cSimulation* sim = owner ? owner->GetSimulation() : nullptr;
    mPathfinder = sim ? sim->GetComponent<cPathfinder>() : nullptr;
    GeneratePathCaps();
}

cLocomotor::~cLocomotor() = default;

void cLocomotor::GeneratePathCaps()
{
    const Sim::sGameItemAttributes* attributes = mOwner ? mOwner->GetAttributes() : nullptr;
    if (attributes) mCaps = attributes->mPathingCaps;
}

// --- Orders -------------------------------------------------------------------

void cLocomotor::GoToPlatform(unsigned platform)
{
    mBehaviourDest.Reset();
    mBehaviourDest.mValid = true;
    mBehaviourDest.mPlatform = platform;
}

void cLocomotor::GoToPlatformPos(unsigned platform, float t, float offset, bool faceRight)
{
    const Sim::cPlatform* p = GetPlatform(platform);
    if (!p) return;
    t = std::clamp(t, 0.0f, 1.0f);
    const float left = p->GetLeftPos().x;
    const float right = p->GetRightPos().x;
    float x = (1.0f - t) * left + t * right + offset;
    x = std::min(x, right);
    x = std::max(x, left);
    mBehaviourDest.mPosition = x;
    mBehaviourDest.mValid = true;
    mBehaviourDest.mPlatform = platform;
    mBehaviourDest.mCareAboutPosition = true;
    mBehaviourDest.mFacingOnly = false;
    mBehaviourDest.mFacing = faceRight;
}

void cLocomotor::FacePoint(const Vect2& point)
{
    // Compared with the stored destination, not the item's own x.
    mBehaviourDest.mValid = true;
    mBehaviourDest.mFacingOnly = true;
    mBehaviourDest.mFacing = point.x > mBehaviourDest.mPosition;
}

// --- Waypoints ----------------------------------------------------------------

bool cLocomotor::AddWayPoint(const Vect2& point, unsigned successEvent)
{
    const Sim::cSimulation* sim = mOwner ? mOwner->GetSimulation() : nullptr;
    if (!sim) return false;
    const Sim::cCollisionSegment* segment = nullptr;
    CollisionPoint ground;
    if (!sim->FindGroundPoint(point, 0.0f, segment, ground) || !segment) return false;
    sWayPoint waypoint;
    waypoint.mPosition = point;
    waypoint.mTargetPlatform = segment->mPlatformID;
    waypoint.mSuccessEvent = successEvent;
    mWayPoints.push_back(waypoint);
    return true;
}

unsigned cLocomotor::GetDestPlatform() const
{
    if (!mWayPoints.empty()) return mWayPoints.front().mTargetPlatform;
    return mBehaviourDest.mValid ? mBehaviourDest.mPlatform : kNone;
}

// --- Queries ------------------------------------------------------------------

bool cLocomotor::CanDefinitelyNotGetToPlatform(unsigned platform)
{
    if (platform == kNone) return true;
    return mPathfinder && mPathfinder->IsKnownBlocked(GetItemPlatform(), platform, mCaps);
}

bool cLocomotor::CanGetToPlatform(unsigned platform, bool roundTrip)
{
    if (platform == kNone || !mPathfinder) return false;
    const unsigned own = GetItemPlatform();
    if (mPathfinder->IsKnownBlocked(own, platform, mCaps)) return false;
    if (roundTrip && mPathfinder->IsKnownBlocked(platform, own, mCaps)) return false;
    const Sim::cPlatform* p = GetPlatform(platform);
    const Sim::cItemPhysics* physics = GetPhysics();
    if (!p || !physics) return false;
    cPath path;
    const Vect2 mid = p->GetMidPoint();
    bool ok = mPathfinder->CalculatePath(physics->mPosition, mid, mCaps, path);
    if (ok && roundTrip) ok = mPathfinder->CalculatePath(mid, physics->mPosition, mCaps, path);
    return ok;
}

// --- Each step ----------------------------------------------------------------

void cLocomotor::Reset()
{
    mPath->Clear();
}

void cLocomotor::GetDebugString(cStringBuilder& out) const
{
    out << "Loco: ";
    if (!mWayPoints.empty())
        out << unsigned(mWayPoints.size()) << " waypoints :";
    else if (mBehaviourDest.mValid)
        out << "goto plat " << mBehaviourDest.mPlatform << " :";
    out << mDebugText << "\n";
}

void cLocomotor::GoForward()
{
    if (sAIControls* controls = GetControls()) {
        controls->mForward = true;
        controls->mBack = false;
    }
}

void cLocomotor::GoBack()
{
    if (sAIControls* controls = GetControls()) {
        controls->mForward = false;
        controls->mBack = true;
    }
}

int cLocomotor::Update()
{
    mDebugText = "";
    if (mWayPoints.empty() && !mBehaviourDest.mValid) return kNothing;
    const int32_t role = cBrain::RoleOf(mOwner);
    if (role != AIROLE_MELEE && role != AIROLE_SHOOTER) return kNothing;
    Sim::cItemPhysics* physics = GetPhysics();
    if (!physics) return kNothing;

    const unsigned own = GetItemPlatform();
    const bool fromWayPoint = !mWayPoints.empty();
    const unsigned dest = fromWayPoint ? mWayPoints.front().mTargetPlatform : mBehaviourDest.mPlatform;

    if (dest != kNone && dest == own && !fromWayPoint) {
        SetDebugString("Going to position on platform");
        if (WalkToPoint(mBehaviourDest.mPosition) == kMoving) return kMoving;
    }

    if (!(mBehaviourDest.mValid && mBehaviourDest.mFacingOnly)) {
        if (dest == kNone) return mPath->IsValid() ? FollowPath() : kNothing;
        if (dest == own && fromWayPoint) {
            // A waypoint on the platform stood on is reached at its x; no path
            // would ever finish it, and the item would wait on it for good.
            SetDebugString("Going to waypoint on platform");
            if (physics->mCollisionStatus != Sim::COLLISION_GROUND) return kNothing;
            if (WalkToPoint(mWayPoints.front().mPosition.x) == kMoving) return kMoving;
            FinishWaypoint(true);
            mPath->Clear();
            return kArrived;
        }
        if (dest != own) {
            if (!mPath->IsValid() || mPath->GetGoalPlatform() != dest) {
                if (physics->mCollisionStatus == Sim::COLLISION_AIR) {
                    SetDebugString("need new path, but I'm in the air");
                    return kNothing;
                }
                if (!FindPath()) {
                    SetDebugString("can't find path");
                    return kNothing;
                }
            }
            return mPath->IsValid() ? FollowPath() : kNothing;
        }
    }

    if (mBehaviourDest.mFacing == physics->mFacingRight) {
        SetDebugString("facing the right way");
        return kArrived;
    }
    SetDebugString("turning around");
    GoBack();
    return kMoving;
}

bool cLocomotor::FindPath()
{
    const Sim::cItemPhysics* physics = GetPhysics();
    if (!mPathfinder || !physics) return false;
    Vect2 goal;
    if (!mWayPoints.empty()) {
        goal = mWayPoints.front().mPosition;
    } else {
        if (!mBehaviourDest.mValid) return false;
        const Sim::cPlatform* p = GetPlatform(mBehaviourDest.mPlatform);
        if (!p) return false;
        goal.x = mBehaviourDest.mCareAboutPosition ? mBehaviourDest.mPosition
                                                   : (p->GetLeftPos().x + p->GetRightPos().x) * 0.5f;
        if (!p->GetYPosForX(goal.x, goal.y)) return false;
    }
    return mPathfinder->CalculatePath(physics->mPosition, goal, mCaps, *mPath);
}

int cLocomotor::FollowPath()
{
    // Transitions that end where the item stands are taken in the same step.
    // A loop, not recursion: a restored path may be long.
    for (;;) {
        const int result = FollowPathStep();
        if (result != kNextTransition) return result;
    }
}

int cLocomotor::FollowPathStep()
{
    if (!mPath->IsValid()) return kNothing;
    Sim::cItemPhysics* physics = GetPhysics();
    if (!physics) return kNothing;

    if (GetItemPlatform() == mPath->GetGoalPlatform()) {
        SetDebugString("on goal platform");
        if (!mWayPoints.empty()) {
            FinishWaypoint(true);
            mPath->Clear();
            return kArrived;
        }
        if (mBehaviourDest.mCareAboutPosition) {
            const int r = WalkToPoint(mBehaviourDest.mPosition);
            if (r != kArrived) return r;
            if (mBehaviourDest.mFacing != physics->mFacingRight) {
                GoBack();
                return kMoving;
            }
            return kArrived;
        }
        mPath->Clear();
        return kArrived;
    }

    const sPathTransition* next = mPath->GetNextTransition();
    if (!next) {
        FinishWaypoint(false);
        return kNothing;
    }
    // A copy: finishing the step below shrinks the path.
    const sPathTransition t = *next;

    const int32_t status = physics->mCollisionStatus;
    const bool inAir = status == Sim::COLLISION_AIR;
    const Sim::cCollisionSegment* previous = physics->GetPreviousCollisionSegment();
    const bool leftSource =
        inAir && previous && (previous->mPlatformID == t.mSourcePlatform || previous->mWallID == t.mWallID);

    if (status == Sim::COLLISION_GROUND) {
        if (const Sim::cCollisionSegment* current = physics->GetCurrentCollisionSegment()) {
            if (current->mPlatformID == t.mDestPlatform) {
                mPath->NextStep();
                return kNextTransition;
            }
            if (current->mPlatformID != t.mSourcePlatform) {
                SetDebugString("we're lost!");
                mPath->Clear();
                return kNothing;
            }
        }
    } else if (status == Sim::COLLISION_LEDGE) {
        DoJump();
        SetDebugString("i'm on a ledge");
        return kMoving;
    } else if (status == Sim::COLLISION_WALL) {
        if (t.mTransitionType != TRANSITION_WALL && t.mTransitionType != TRANSITION_JUMP_WALL) return kMoving;
    }

    const bool onGround = status == Sim::COLLISION_GROUND;
    SetDebugString("following path");
    if (t.mTransitionType > TRANSITION_JUMP_WALL || t.mTransitionType < TRANSITION_JUMP) {
        SetDebugString("weird transition");
        return kNothing;
    }

    const Vect2 pos = physics->mPosition;
    switch (t.mTransitionType) {
        case TRANSITION_JUMP:
            if (leftSource) {
                DoAirControlTarget(t.mDestPos, t.mDestPlatform);
                SetDebugString("jumping to source");
            } else if (onGround) {
                if (std::fabs(pos.x - t.mSourcePos.x) < kJumpPointTolerance) {
                    DoJump();
                    if (physics->mFacingRight == (t.mJumpType == JUMP_RIGHT))
                        GoForward();
                    else
                        GoBack();
                } else {
                    SetDebugString("go to jump point");
                    if (physics->IsFacingPoint(t.mSourcePos))
                        GoForward();
                    else
                        GoBack();
                }
            }
            return kMoving;

        case TRANSITION_WALK:
            SetDebugString("should be walking...");
            return inAir ? kMoving : kNothing;

        case TRANSITION_FALL:
            if (leftSource) {
                SetDebugString("look out below");
                if (t.mSourcePos.y > pos.y) DoAirControlTarget(t.mDestPos, t.mDestPlatform);
            } else if (onGround) {
                SetDebugString("run off the side");
                const sNavNode* node = mPathfinder ? mPathfinder->GetNavNode(t.mSourceNode) : nullptr;
                const bool ledgeOnRight = node && node->mPlatformParam > 0.5f;
                if (physics->mFacingRight == ledgeOnRight)
                    GoForward();
                else
                    GoBack();
            }
            return kMoving;

        case TRANSITION_WALL: {
            const bool canHop = mCaps.mMaxHopUpHeight >= t.mCost;
            SetDebugString("run to the side");
            if (leftSource) {
                if (canHop) GoForward();
                if (pos.y > t.mDestPos.y) {
                    DoAirControlDirection(t.mDestPos.x > t.mSourcePos.x);
                    const Sim::cCollisionSegment* landing = nullptr;
                    Vect2 at;
                    if (physics->GetTrajectoryLanding(landing, at) && landing->mPlatformID == t.mDestPlatform)
                        physics->SetVelocity(Vect2(0.0f, physics->mAirVelocity.y));
                } else {
                    const bool faces = physics->IsFacingPoint(t.mDestPos);
                    DoAirControlDirection(faces ? physics->mFacingRight : !physics->mFacingRight);
                }
            } else if (onGround) {
                if ((t.mDestPos.x > pos.x) != physics->mFacingRight) {
                    GoBack();
                } else {
                    GoForward();
                    if (physics->IsFacingWall() && physics->GetProjectionSpeed() < kWallHopSpeed) DoJump();
                }
            } else if (status == Sim::COLLISION_WALL && !canHop) {
                DoJump();
            }
            return kMoving;
        }

        case TRANSITION_ONEWAY_DOWN:
        case TRANSITION_ONEWAY_UP: {
            const bool up = t.mTransitionType == TRANSITION_ONEWAY_UP;
            const Sim::sPhysicsObjectAttributes* pa = mOwner->GetPhysicsAttributes();
            const float radius = pa ? pa->mRadius : Sim::sPhysicsObjectAttributes().mRadius;
            if (leftSource && physics->mAirVelocity.y < 0.0f && up && t.mDestPos.y > pos.y - radius) DoJump();
            if (!onGround) return kMoving;
            const bool oneWay = physics->OnOneWayPlatform();
            const int w = WalkToPoint(t.mDestPos.x);
            if (!HasTag(kTagIdle)) return kMoving;
            if (w != kArrived && !(physics->IsFacingPoint(t.mDestPos) && physics->IsFacingWall())) return kMoving;
            sAIControls* controls = GetControls();
            if (!up) {
                if (!oneWay) return kMoving;
                SetDebugString("ow jump!");
                if (controls) controls->mJumpDown = true;
            } else {
                SetDebugString("ow jump!");
                const float gravity = pa ? pa->mGravityMultiplier : 1.0f;
                const float h = std::fabs(t.mDestPos.y - t.mSourcePos.y) + 64.0f;
                if (controls) {
                    controls->mJumpVelocity = Vect2(0.0f, std::sqrt(h * gravity * sPathingCaps::kTwiceGravity));
                    controls->mJump = true;
                }
            }
            return kMoving;
        }

        case TRANSITION_JUMP_WALL:
            if (onGround) {
                if (WalkToPoint(t.mSourcePos.x) == kArrived) DoJump();
            } else if (inAir) {
                const Sim::MapCollision* map = CollisionOf(mOwner);
                if (map && t.mWallID < map->mWalls.size()) {
                    const Sim::cWall& wall = map->mWalls[t.mWallID];
                    if (pos.y - 32.0f > wall.mTopY) {
                        if (physics->IsFacingPoint(t.mDestPos))
                            GoForward();
                        else
                            GoBack();
                    } else if (physics->mAirVelocity.y < 0.0f) {
                        DoJump();
                    }
                }
            } else if (status == Sim::COLLISION_WALL) {
                GoForward();
                DoJump();
            }
            return kMoving;

        default:
            return kNothing;
    }
}

int cLocomotor::WalkToPoint(float x)
{
    Sim::cItemPhysics* physics = GetPhysics();
    if (!physics || physics->mCollisionStatus != Sim::COLLISION_GROUND) return kArrived;
    const float d = std::fabs(physics->mPosition.x - x);
    // Asked only by the answers that need it: a physics object finds its
    // platform and the level's bounds for it.
    const auto nearEdge = [&] {
        const Sim::sPhysicsObjectAttributes* pa = mOwner->GetPhysicsAttributes();
        const float radius = pa ? pa->mRadius : Sim::sPhysicsObjectAttributes().mRadius;
        return physics->GetDistanceToEndOfPlatform(false) <= radius * 1.25f;
    };
    const bool facingX = physics->mFacingRight == (x > physics->mPosition.x);

    if (HasTag(kTagRunning)) {
        if (!facingX) {
            if (d > kTurnDistance) GoBack();
            return kMoving;
        }
        if (d < kArriveDistance) {
            // No control: the run stops by itself.
            SetDebugString("stop running");
            return kMoving;
        }
        if (nearEdge()) return kArrived;
        GoForward();
        return kMoving;
    }
    if (HasTag(kTagIdle)) {
        if (d < kArriveDistance) return kArrived;
        if (!facingX) {
            GoBack();
            return kMoving;
        }
        if (nearEdge()) return kArrived;
        GoForward();
        return kMoving;
    }
    if (HasTag(kTagStarting)) {
        if (d < kArriveDistance) return kArrived;
        if (!facingX) return kMoving;
        if (nearEdge()) return kArrived;
        GoForward();
        return kMoving;
    }
    if (HasTag(kTagStopping) || HasTag(kTagTurning)) return kMoving;
    if (d <= kArriveDistance) return kMoving;
    if (facingX) {
        if (nearEdge()) return kArrived;
        GoForward();
        return kMoving;
    }
    GoBack();
    return kMoving;
}

void cLocomotor::DoJump()
{
    // Later path queries plan with the jump performed on the ground. A set
    // that jumps otherwise is another jumper, so its cached id goes too.
    if (mCaps.mJumpSpeed != kGroundJumpSpeed || mCaps.mJumpAngle != kGroundJumpAngle) {
        mCaps.mJumpSpeed = kGroundJumpSpeed;
        mCaps.mJumpAngle = kGroundJumpAngle;
        mCaps.mJumpID = sPathingCaps::kNoJumpID;
    }

    Sim::cItemPhysics* physics = GetPhysics();
    sAIControls* controls = GetControls();
    if (!physics || !controls) return;
    float speed = kGroundJumpSpeed;
    float c = kGroundJumpCos;
    float s = kGroundJumpSin;
    if (physics->mCollisionStatus == Sim::COLLISION_WALL) {
        speed = mCaps.mWallJumpSpeed;
        c = std::cos(mCaps.mWallJumpAngle);
        s = std::sin(mCaps.mWallJumpAngle);
    } else if (physics->mCollisionStatus == Sim::COLLISION_AIR) {
        speed = mCaps.mDoubleJumpSpeed;
        c = std::cos(mCaps.mDoubleJumpAngle);
        s = std::sin(mCaps.mDoubleJumpAngle);
    }
    Vect2 velocity(speed * c, speed * s);
    if (!physics->mFacingRight) velocity.x = -velocity.x;
    controls->mJumpVelocity = velocity;
    controls->mJump = true;
}

void cLocomotor::DoAirControlDirection(bool right)
{
    Sim::cItemPhysics* physics = GetPhysics();
    if (!physics || physics->mCollisionStatus != Sim::COLLISION_AIR || !HasTag(kTagAirControl)) return;
    physics->mFacingRight = right;
    Vect2 v = physics->mAirVelocity;
    const float a = mCaps.mAirControlVelocity;
    if ((v.x > 0.0f) != right || a > std::fabs(v.x)) {
        v.x = right ? a : -a;
        physics->SetVelocity(v);
    }
}

void cLocomotor::DoAirControlTarget(const Vect2& target, unsigned platform)
{
    Sim::cItemPhysics* physics = GetPhysics();
    if (!physics || physics->mCollisionStatus != Sim::COLLISION_AIR || !HasTag(kTagAirControl)) return;
    if (platform != kNone) {
        const Sim::cCollisionSegment* landing = nullptr;
        Vect2 at;
        if (physics->GetTrajectoryLanding(landing, at) && landing->mPlatformID == platform) {
            const Sim::cPlatform* p = GetPlatform(platform);
            if (!p) return;
            // Landing well inside the platform: leave the flight alone.
            if (at.x - p->GetLeftPos().x >= kAirTargetSlack && p->GetRightPos().x - at.x >= kAirTargetSlack) return;
        }
    }
    const Sim::sGameItemAttributes* attributes = mOwner->GetAttributes();
    const float a = attributes ? attributes->mAirControlSpeed : 0.0f;
    Vect2 v = physics->mAirVelocity;
    if (std::fabs(physics->mPosition.x - target.x) <= kAirTargetSlack) {
        v.x = 0.0f;
    } else if (physics->IsFacingPoint(target)) {
        v.x = physics->mFacingRight ? std::max(v.x, a) : std::min(v.x, -a);
    } else {
        physics->TurnAround();
    }
    physics->SetVelocity(v);
}

void cLocomotor::FinishWaypoint(bool success)
{
    if (mWayPoints.empty()) return;
    const sWayPoint waypoint = mWayPoints.front();
    mWayPoints.erase(mWayPoints.begin());
    if (!success || waypoint.mSuccessEvent == 0 || !mOwner) return;
    Sim::cSimulation* sim = mOwner->GetSimulation();
    Sim::cSimEventManager* events = sim ? sim->GetEventManager() : nullptr;
    if (!events) return;
    events->AddEvent(Sim::cGenericEvent(sim, mOwner->GetGUID(), waypoint.mPosition, waypoint.mSuccessEvent, Vect2(),
                                        0.0f, false, 0));
}

// --- Persistence --------------------------------------------------------------

void cLocomotor::Serialize(Serializer& s)
{
    s.Serialize(*mPath, "*mPath");
    if (!s.IsReading()) {
        s.Serialize(mWayPoints, "mWayPoints");
    } else {
        BinaryReaderChecked& reader = s.GetReader();
        const uint32_t count = reader.ReadUInt32();
        // A count the bytes left cannot hold is refused before anything grows.
        if (!reader.CheckCount(count, sWayPoint::kSerializedSize)) {
            db::Log(db::GAME_ID, "Locomotor refused: %u waypoints do not fit in the data left", count);
            mWayPoints.clear();
        } else {
            mWayPoints.resize(count);
            for (sWayPoint& w : mWayPoints) w.Serialize(s);
        }
    }
    s.Serialize(mCaps, "mCaps");
    // Inline, not as a group of its own.
    mBehaviourDest.Serialize(s);
    if (s.Failed()) {
        db::Log(db::GAME_ID, "Locomotor refused: the data end inside it");
        mWayPoints.clear();
        mPath->Clear();
    } else if (s.IsReading() && mPathfinder) {
        mPath->FindGraphLinks(*mPathfinder);
    }
}

// --- Helpers ------------------------------------------------------------------

sAIControls* cLocomotor::GetControls() const
{
    cBrain* brain = cBrain::Of(mOwner);
    return brain ? &brain->GetAIControls() : nullptr;
}

Sim::cItemPhysics* cLocomotor::GetPhysics() const
{
    return mOwner ? mOwner->GetPhysicsObject() : nullptr;
}

const Sim::cPlatform* cLocomotor::GetPlatform(unsigned platform) const
{
    const Sim::MapCollision* map = CollisionOf(mOwner);
    return map ? map->GetPlatform(platform) : nullptr;
}

unsigned cLocomotor::GetItemPlatform() const
{
    const Sim::cItemPhysics* physics = GetPhysics();
    return physics ? static_cast<unsigned>(physics->GetEffectivePlatformID()) : kNone;
}

bool cLocomotor::HasTag(uint32_t tag) const
{
    return mOwner && mOwner->StateHasTag(tag);
}

}  // namespace AI
