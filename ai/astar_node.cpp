#include "ai/astar_node.h"

#include <cmath>

#include "ai/pathfinder.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "sim/simulation.h"

namespace AI {

namespace {

// Nothing further than 7680 units from the start is explored.
constexpr float kSearchRadiusSq = 58982400.0f;

bool Inside(const Vect2& p, const Vect2& min, const Vect2& max)
{
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
}

}  // namespace

cAStarNode::cAStarNode(cPathfinder* pathfinder, const sPathingCaps* caps, const Vect2& pos, unsigned platformID)
    : mPathfinder(pathfinder), mCaps(caps), mIsFree(1), mPos(pos), mPlatformID(platformID)
{
}

cAStarNode::cAStarNode(cPathfinder* pathfinder, const sPathingCaps* caps, unsigned navNode)
    : mPathfinder(pathfinder), mCaps(caps), mIsFree(0), mNavNode(navNode)
{
    const sNavNode* node = pathfinder ? pathfinder->GetNavNode(navNode) : nullptr;
    if (node) {
        mPos = node->mPos;
        mPlatformID = node->mPlatformID;
    }
}

bool cAStarNode::IsSameState(const cAStarNode& other) const
{
    if (mIsFree != other.mIsFree) return false;
    if (mIsFree) return mPlatformID == other.mPlatformID && std::fabs(mPos.x - other.mPos.x) < 1e-6f;
    return mNavNode == other.mNavNode;
}

float cAStarNode::GoalDistanceEstimate(const cAStarNode& goal) const
{
    return (goal.mPos - mPos).Length();
}

float cAStarNode::GetCost(const cAStarNode& successor) const
{
    if (mIsFree || successor.mIsFree) return (successor.mPos - mPos).Length();
    sPathTransition t;
    if (!mPathfinder->GetTransition(mCaps->GetJumpID(*mPathfinder), mNavNode, successor.mNavNode, t))
        return kNoTransitionCost;
    return t.mCost;
}

bool cAStarNode::GetTransitionToNode(const cAStarNode& successor, sPathTransition& out) const
{
    const float distance = (successor.mPos - mPos).Length();
    if (!mIsFree && !successor.mIsFree)
        return mPathfinder->GetTransition(mCaps->GetJumpID(*mPathfinder), mNavNode, successor.mNavNode, out);
    if (!mIsFree) {
        if (!mPathfinder->GetNavNode(mNavNode)) return false;
        out = sPathTransition::CreateTransitionFromNavNodeToFreeNode(
            *mPathfinder, TRANSITION_WALK, mNavNode, successor.mPlatformID, successor.mPos, distance, 0.0f, JUMP_NONE);
        return true;
    }
    if (!successor.mIsFree) {
        if (!mPathfinder->GetNavNode(successor.mNavNode)) return false;
        out = sPathTransition::CreateTransitionFromFreeNodeToNavNode(*mPathfinder, TRANSITION_WALK, mPlatformID, mPos,
                                                                     successor.mNavNode, distance, 0.0f, JUMP_NONE);
        return true;
    }
    if (std::fabs(mPos.x - successor.mPos.x) < 1e-6f) {
        // Straight up onto, or down through, a one-way platform.
        const float height = std::fabs(successor.mPos.y - mPos.y);
        if (successor.mPos.y == mPos.y) return false;
        const eTransitionType type = successor.mPos.y > mPos.y ? TRANSITION_ONEWAY_UP : TRANSITION_ONEWAY_DOWN;
        out = sPathTransition::CreateTransitionFromFreeNodeToFreeNode(
            *mPathfinder, type, mPlatformID, mPos, successor.mPlatformID, successor.mPos, height, height, JUMP_NONE);
        return true;
    }
    out = sPathTransition::CreateTransitionFromFreeNodeToFreeNode(*mPathfinder, TRANSITION_WALK, mPlatformID, mPos,
                                                                  successor.mPlatformID, successor.mPos, distance, 0.0f,
                                                                  JUMP_NONE);
    return true;
}

unsigned cAStarNode::GetPlatformID() const
{
    if (mIsFree) return mPlatformID;
    const sNavNode* node = mPathfinder ? mPathfinder->GetNavNode(mNavNode) : nullptr;
    return node ? node->mPlatformID : kNoIndex;
}

const Sim::cPlatform* cAStarNode::GetPlatform() const
{
    return mPathfinder ? mPathfinder->GetPlatform(GetPlatformID()) : nullptr;
}

template <class Sink>
void cAStarNode::VisitSuccessors(const cAStarNode& start, const cAStarNode& goal, const cAStarNode* parent,
                                 Sink&& sink) const
{
    if (!mPathfinder || !mCaps) return;
    if ((mPos - start.mPos).LengthSquared() > kSearchRadiusSq) return;

    Vect2 boundsMin, boundsMax;
    const Sim::cSimulation* sim = mPathfinder->GetSimulation();
    if (sim) sim->GetBounds(boundsMin, boundsMax);
    const bool outside = !Inside(mPos, boundsMin, boundsMax);
    const unsigned platformID = GetPlatformID();
    const bool goalHere = goal.mIsFree && goal.mPlatformID == platformID;
    const unsigned parentNode = parent && !parent->mIsFree ? parent->mNavNode : kNoIndex;
    const sPathingCaps& caps = *mCaps;
    // The cost of a step that starts or ends at a free position.
    auto offer = [&](const cAStarNode& s) { sink(s, [&] { return GetCost(s); }); };

    if (!mIsFree) {
        sNavNode* node = mPathfinder->GetNavNode(mNavNode);
        if (!node) return;
        const unsigned jumpID = caps.GetJumpID(*mPathfinder);
        if (!node->JumpTransitionsHaveBeenCalculated(jumpID))
            mPathfinder->CalculateJumpTransitionsForNode(caps, mNavNode);
        static const sNavNode::TransitionMap kNoJumps;
        const auto found = node->mJumpTransitions.find(jumpID);
        const sNavNode::TransitionMap& jumps = found != node->mJumpTransitions.end() ? found->second : kNoJumps;
        const sNavNode::TransitionMap& walks = node->mTransitions;
        // Both lists run by destination, so the walk beside a jump is found
        // by moving on from the last one; GetTransition takes the walk only
        // when the jump costs strictly more.
        auto walkBeside = walks.begin();
        for (const auto& [dest, t] : jumps) {
            if (dest == parentNode) continue;
            const sNavNode* to = mPathfinder->GetNavNode(dest);
            if (!to || (!outside && !Inside(to->mPos, boundsMin, boundsMax))) continue;
            sink(cAStarNode(mPathfinder, mCaps, dest), [&, dest = dest, jumpCost = t.mCost] {
                while (walkBeside != walks.end() && walkBeside->first < dest) ++walkBeside;
                if (walkBeside != walks.end() && walkBeside->first == dest && jumpCost > walkBeside->second.mCost)
                    return walkBeside->second.mCost;
                return jumpCost;
            });
        }
        // A destination the jumps already offered (under the same filters) is not offered twice.
        auto jump = jumps.begin();
        for (const auto& [dest, t] : walks) {
            if (dest == parentNode) continue;
            const sNavNode* to = mPathfinder->GetNavNode(dest);
            if (!to || (!outside && !Inside(to->mPos, boundsMin, boundsMax))) continue;
            while (jump != jumps.end() && jump->first < dest) ++jump;
            if (!t.IsValidForCaps(caps) || (jump != jumps.end() && jump->first == dest)) continue;
            sink(cAStarNode(mPathfinder, mCaps, dest), [cost = t.mCost] { return cost; });
        }
        if (goalHere) offer(cAStarNode(mPathfinder, mCaps, goal.mPos, platformID));
        return;
    }

    for (const sNavNode* end :
         {mPathfinder->GetLeftNodeFromPlatform(platformID), mPathfinder->GetRightNodeFromPlatform(platformID)}) {
        if (end && (outside || Inside(end->mPos, boundsMin, boundsMax)))
            offer(cAStarNode(mPathfinder, mCaps, end->mIndex));
    }
    if (goalHere) offer(cAStarNode(mPathfinder, mCaps, goal.mPos, platformID));

    const Sim::cPlatform* platform = mPathfinder->GetPlatform(platformID);
    const Sim::MapCollision* map = mPathfinder->GetCollision();
    if (platform && map && caps.mCanJumpDownThroughOneWayPlatform) {
        const Sim::cCollisionSegment* under = platform->GetSegmentAtX(mPos.x);
        if (under && under->mOneSided) {
            const float top = mPos.y - caps.mCollisionRadius - 64.0f;
            const Sim::cCollisionSegment* seg = nullptr;
            CollisionPoint hit;
            if (map->GetFirstCollision(Vect2(mPos.x, top), Vect2(mPos.x, top - 2000.0f), 0.0f, seg, hit) && seg &&
                caps.mMaxFallDownHeight > std::fabs(hit.mPoint.y - top) && hit.mPoint.y > boundsMin.y)
                offer(cAStarNode(mPathfinder, mCaps, hit.mPoint, seg->mPlatformID));
        }
    }

    Sim::sSimJumpResult jump;
    if (mPathfinder->SimulateVerticalJump(mPos, caps.mJumpSpeed, caps.mGravityMult, caps.mCollisionRadius, jump)) {
        const Sim::cCollisionSegment* seg = map ? map->GetCollisionSegment(jump.mSegmentID) : nullptr;
        if (seg && seg->mPlatformID != kNoIndex && (outside || Inside(jump.mLandingPos, boundsMin, boundsMax)))
            offer(cAStarNode(mPathfinder, mCaps, jump.mLandingPos, seg->mPlatformID));
    }
}

bool cAStarNode::GetSuccessors(Search* search, const cAStarNode* parent) const
{
    const cAStarNode* start = search->GetStartState();
    const cAStarNode* goal = search->GetGoalState();
    if (!start || !goal) return true;
    VisitSuccessors(*start, *goal, parent,
                    [search](const cAStarNode& s, auto&& cost) { search->AddSuccessor(s, cost()); });
    return true;
}

void cAStarNode::CollectSuccessors(const cAStarNode& start, const cAStarNode& goal, const cAStarNode* parent,
                                   std::vector<cAStarNode>& out) const
{
    VisitSuccessors(start, goal, parent, [&out](const cAStarNode& s, auto&&) { out.push_back(s); });
}

}  // namespace AI
