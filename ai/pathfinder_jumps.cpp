#include <cmath>

#include "ai/pathfinder.h"
#include "level/map_collision.h"
#include "level/platforms.h"

namespace AI {

namespace {

constexpr float kStep = 0.1f;
constexpr int kMaxSteps = 51;
// Gravity 941.76 applied over one step.
constexpr float kGravityStep = 94.176f;
constexpr float kAirControlDeadZone = 32.0f;
constexpr float kTargetCaptureSq = 4096.0f;
constexpr float kGiveUpDepth = 64.0f;
constexpr float kCandidateRadiusSq = 1048576.0f;
constexpr float kEndRoom = 128.0f;
constexpr float kPi = 3.1415927f;

}  // namespace

bool cPathfinder::SimulateJump(const Vect2& start, const Vect2& velocity, float gravityMult,
                               Sim::sSimJumpResult& result, bool airControl, float airControlSpeed, const Vect2& target,
                               bool stopNearTarget) const
{
    Vect2 p = start;
    Vect2 v = velocity;
    float distance = 0.0f;
    const float gravityStep = kGravityStep * gravityMult;
    for (int step = 0; step < kMaxSteps; ++step) {
        v.y = v.y - gravityStep;
        const Vect2 q = p + v * kStep;
        const Sim::cCollisionSegment* seg = nullptr;
        Vect2 contact;
        if (Ray(p, q, seg, contact)) {
            result.mLandingPos = contact;
            result.mDistance = distance;
            result.mSegmentID = seg->mID;
            return true;
        }
        distance = distance + (q - p).Length();
        p = q;
        if (!airControl) continue;
        if (stopNearTarget) {
            if ((q - target).LengthSquared() < kTargetCaptureSq) {
                result.mLandingPos = q;
                result.mDistance = distance;
                result.mSegmentID = kNoIndex;
                return true;
            }
            if (q.y < target.y - kGiveUpDepth && v.y < 0.0f) return false;
        }
        const float dx = target.x - q.x;
        if (std::fabs(dx) <= kAirControlDeadZone)
            v.x = 0.0f;
        else if (dx > 0.0f)
            v.x = std::max(v.x, airControlSpeed);
        else
            v.x = std::min(v.x, -airControlSpeed);
    }
    return false;
}

bool cPathfinder::SimulateVerticalJump(const Vect2& start, float speed, float gravityMult, float,
                                       Sim::sSimJumpResult& result) const
{
    const Vect2 apex(start.x, start.y + speed * speed / (sPathingCaps::kTwiceGravity * gravityMult));
    const Sim::cCollisionSegment* seg = nullptr;
    Vect2 contact;
    if (Ray(start, apex, seg, contact)) return false;
    if (!Ray(apex, start, seg, contact)) return false;
    result.mLandingPos = contact;
    result.mDistance = contact.y - start.y;
    result.mSegmentID = seg->mID;
    return true;
}

void cPathfinder::CalculateJumpTransitionsForNode(const sPathingCaps& caps, unsigned nodeIndex)
{
    if (nodeIndex >= mNavNodes.size()) return;
    sNavNode& node = mNavNodes[nodeIndex];
    const unsigned jumpID = caps.GetJumpID(*this);
    if (node.JumpTransitionsHaveBeenCalculated(jumpID)) return;
    // Counts as computed even when no jump succeeds.
    node.mJumpTransitions[jumpID];

    const Sim::cPlatform* platform = GetPlatform(node.mPlatformID);
    if (!platform) return;
    const float width = platform->mMaxX - platform->mMinX;
    const float leftRoom = width * node.mPlatformParam;
    const float rightRoom = width * (1.0f - node.mPlatformParam);
    for (size_t i = 0; i < mNavNodes.size(); ++i) {
        const sNavNode& other = mNavNodes[i];
        if (other.mPlatformID == node.mPlatformID) continue;
        if ((other.mPos - node.mPos).LengthSquared() > kCandidateRadiusSq) continue;
        if (leftRoom <= kEndRoom && other.mPos.x > node.mPos.x) continue;
        if (rightRoom <= kEndRoom && other.mPos.x < node.mPos.x) continue;
        AddTargetedJumpTransitions(caps, node, other);
    }
}

void cPathfinder::AddTargetedJumpTransitions(const sPathingCaps& caps, const sNavNode& from, const sNavNode& to)
{
    const bool right = to.mPos.x > from.mPos.x;
    const eJumpType jumpType = right ? JUMP_RIGHT : JUMP_LEFT;
    const float angle = right ? caps.mJumpAngle : kPi - caps.mJumpAngle;
    if (std::fabs(from.mPos.y - to.mPos.y) > caps.mMaxFallDownHeight) return;
    if (from.mPlatformID == to.mPlatformID) return;
    const Vect2 velocity = Vect2(std::cos(angle), std::sin(angle)) * caps.mJumpSpeed;
    Sim::sSimJumpResult result;
    if (!SimulateJump(from.mPos, velocity, caps.mGravityMult, result, true, caps.mAirControlVelocity, to.mPos, false))
        return;
    const Sim::MapCollision* map = GetCollision();
    const Sim::cCollisionSegment* seg = map ? map->GetCollisionSegment(result.mSegmentID) : nullptr;
    if (!seg || seg->mPlatformID == from.mPlatformID || seg->mPlatformID >= mPlatformNodes.size()) return;
    const unsigned jumpID = caps.GetJumpID(*this);
    sNavNode& source = mNavNodes[from.mIndex];
    std::vector<sNavNode*> landing;
    GetLandingNeighbours(seg->mPlatformID, result.mLandingPos.x, landing);
    for (const sNavNode* n : landing) {
        const float cost = std::fabs(n->mPos.x - result.mLandingPos.x) + result.mDistance;
        source.AddJumpTransition(jumpID, sPathTransition::CreateTransitionBetweenNavNodes(
                                             *this, TRANSITION_JUMP, from.mIndex, n->mIndex, cost, 0.0f, jumpType));
    }
}

}  // namespace AI
