#include "ai/pathfinder.h"

#include <algorithm>
#include <cmath>

#include "ai/astar_node.h"
#include "foundation/string_builder.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "sim/simulation.h"

namespace AI {

namespace {

const std::vector<sNavNode*> kNoNodes;

float MinX(const Segment2d& s)
{
    return std::min(s.mStart.x, s.mEnd.x);
}

float MaxX(const Segment2d& s)
{
    return std::max(s.mStart.x, s.mEnd.x);
}

// The downward ray from a one-way run node to the floor it drops to.
Vect2 OneWayRunRayStart(const sNavNode& node)
{
    return Vect2(node.mPos.x, node.mPos.y - 32.0f);
}

Vect2 OneWayRunRayEnd(const Vect2& from)
{
    return Vect2(from.x, from.y - 2000.0f);
}

}  // namespace

// Rays through the static collision answered band by band: the level is cut
// into upright bands, and each band, once a ray first falls inside it, lists
// the segments that may meet it. A graph build casts hundreds of short
// upright rays, and scanning a band's short list beats a walk of the tree.
// The answers are the map's own.
class cBandRays {
public:
    explicit cBandRays(const Sim::MapCollision& map) : mMap(map)
    {
        if (!map.mQuadTree) return;
        const AxisAlignedBox2d& b = map.mQuadTree->mBounds;
        mLeft = b.mMin.x;
        mBottom = b.mMin.y - kReach;
        mTop = b.mMax.y + kReach;
        const float bands = std::ceil((b.mMax.x - b.mMin.x) / kWidth) + 1.0f;
        // A level too wide (or not finite) for bands is cast through the tree.
        if (bands >= 1.0f && bands <= 65536.0f) mBands.resize(size_t(bands));
    }

    bool Ray(const Vect2& from, const Vect2& to, const Sim::cCollisionSegment*& segment, CollisionPoint& point)
    {
        const float offset = (std::min(from.x, to.x) - mLeft) / kWidth;
        if (offset >= 0.0f && offset < float(mBands.size())) {
            std::unique_ptr<Sim::cRegionCaster>& band = mBands[size_t(offset)];
            if (!band) {
                band = std::make_unique<Sim::cRegionCaster>(mMap);
                const float left = mLeft + std::floor(offset) * kWidth;
                band->SetRegion(AxisAlignedBox2d(Vect2(left, mBottom), Vect2(left + kWidth, mTop)));
            }
            // A ray that leaves the band is cast through the tree.
            return band->GetFirstCollision(from, to, segment, point);
        }
        return mMap.GetFirstCollision(from, to, 0.0f, segment, point);
    }

private:
    static constexpr float kWidth = 512.0f;
    // Room above and below the level for the rays that start or end outside it.
    static constexpr float kReach = 4096.0f;
    const Sim::MapCollision& mMap;
    float mLeft = 0.0f, mBottom = 0.0f, mTop = 0.0f;
    std::vector<std::unique_ptr<Sim::cRegionCaster>> mBands;
};

// ---- sNavNode ----

void sNavNode::AddTransition(const sPathTransition& t)
{
    if (t.mDestNode == kNoIndex) return;
    const auto [it, added] = mTransitions.emplace(t.mDestNode, t);
    if (added) return;
    // Less height wins even at a higher cost; at equal or more height, the cheaper one.
    if (t.mRequiredHeight < it->second.mRequiredHeight || t.mCost < it->second.mCost) it->second = t;
}

void sNavNode::AddJumpTransition(unsigned jumpID, const sPathTransition& t)
{
    if (t.mDestNode == kNoIndex) return;
    TransitionMap& jumps = mJumpTransitions[jumpID];
    const auto [it, added] = jumps.emplace(t.mDestNode, t);
    if (!added && t.mCost < it->second.mCost) it->second = t;
}

bool sNavNode::GetTransition(unsigned jumpID, unsigned toNode, sPathTransition& out) const
{
    const sPathTransition* jump = nullptr;
    const auto jumps = mJumpTransitions.find(jumpID);
    if (jumps != mJumpTransitions.end()) {
        const auto it = jumps->second.find(toNode);
        if (it != jumps->second.end()) jump = &it->second;
    }
    const auto general = mTransitions.find(toNode);
    const sPathTransition* walk = general != mTransitions.end() ? &general->second : nullptr;
    if (!jump && !walk) return false;
    if (jump && walk)
        out = jump->mCost > walk->mCost ? *walk : *jump;
    else
        out = jump ? *jump : *walk;
    return true;
}

// ---- cPathfinder: graph ----

cPathfinder::cPathfinder(Sim::cSimulation* simulation) : cSimComponent(simulation) {}

cPathfinder::~cPathfinder() = default;

void cPathfinder::DoUpdate(float)
{
    mPathsCalculated = 0;
}

void cPathfinder::GetDebugString(cStringBuilder& out) const
{
    out << "Paths Calculated: " << mPathsCalculated << "\n";
}

const Sim::MapCollision* cPathfinder::GetCollision() const
{
    return mSimulation ? mSimulation->GetCollisionData() : nullptr;
}

const Sim::cPlatform* cPathfinder::GetPlatform(unsigned platformID) const
{
    const Sim::MapCollision* map = GetCollision();
    return map ? map->GetPlatform(platformID) : nullptr;
}

const std::vector<sNavNode*>& cPathfinder::GetPlatformNodes(unsigned platformID) const
{
    return platformID < mPlatformNodes.size() ? mPlatformNodes[platformID] : kNoNodes;
}

bool cPathfinder::Ray(const Vect2& from, const Vect2& to, const Sim::cCollisionSegment*& segment, Vect2& contact) const
{
    const Sim::MapCollision* map = GetCollision();
    if (!map) return false;
    CollisionPoint point;
    const Sim::cCollisionSegment* hit = nullptr;
    const bool found =
        mBuildRays ? mBuildRays->Ray(from, to, hit, point) : map->GetFirstCollision(from, to, 0.0f, hit, point);
    if (!found || !hit) return false;
    segment = hit;
    contact = point.mPoint;
    return true;
}

void cPathfinder::OnResetPre()
{
    mBlockedKeys.clear();
    mJumpCaps.clear();
    for (sNavNode& node : mNavNodes) {
        node.mTransitions.clear();
        mSpareTransitions.push_back(std::move(node.mTransitions));
    }
    mNavNodes.clear();
    for (std::vector<sNavNode*>& list : mPlatformNodes) list.clear();
    const Sim::MapCollision* map = GetCollision();
    mPlatformNodes.resize(map ? map->mPlatforms.size() : 0);
    if (!map) return;

    cBandRays rays(*map);
    mBuildRays = &rays;
    mNavNodes.reserve(2 * map->mPlatforms.size() + map->mWalls.size());
    BuildPlatformEdgeNodes(*map);
    BuildWellBottomNodes(*map);
    std::vector<sKnownRay> known;
    BuildOneWayNodes(*map, known);
    // In index order, as the walking transitions' sort expects.
    for (sNavNode& node : mNavNodes)
        if (node.mPlatformID < mPlatformNodes.size()) mPlatformNodes[node.mPlatformID].push_back(&node);
    BuildWalkingTransitions();
    BuildCornerTransitions(*map);
    BuildOneWayTransitions(known);
    BuildWellTransitions(*map);
    mBuildRays = nullptr;
}

sNavNode* cPathfinder::AddNode(eNavNodeType type, const Vect2& pos, unsigned platformID, unsigned segmentID,
                               const Sim::cPlatform& platform)
{
    sNavNode& node = mNavNodes.emplace_back();
    if (!mSpareTransitions.empty()) {
        node.mTransitions = std::move(mSpareTransitions.back());
        mSpareTransitions.pop_back();
    }
    node.mIndex = unsigned(mNavNodes.size() - 1);
    node.mType = type;
    node.mPos = pos;
    node.mPlatformID = platformID;
    node.mSegmentID = segmentID;
    node.mPlatformParam = platform.GetProjected(pos);
    return &node;
}

void cPathfinder::BuildPlatformEdgeNodes(const Sim::MapCollision& map)
{
    for (unsigned p = 0; p < map.mPlatforms.size(); ++p) {
        const Sim::cPlatform* platform = map.mPlatforms[p].get();
        if (!platform || platform->mSegments.empty()) continue;
        const Sim::cCollisionSegment* first = platform->mSegments.front();
        const Sim::cCollisionSegment* last = platform->mSegments.back();
        const Segment2d& a = first->mSegment;
        const Segment2d& b = last->mSegment;
        AddNode(NAVNODE_PLATFORM_EDGE, a.mStart + a.mDirection * 32.0f, p, first->mID, *platform);
        AddNode(NAVNODE_PLATFORM_EDGE, b.mStart + b.mDirection * (b.mLength - 32.0f), p, last->mID, *platform);
    }
}

void cPathfinder::BuildWellBottomNodes(const Sim::MapCollision& map)
{
    for (const Sim::cWall& wall : map.mWalls) {
        if (wall.HasBottomCorner()) continue;
        const Vect2 n = wall.GetNormal();
        const Vect2 from(wall.GetXPos() + 128.0f * n.x, wall.mBottomY + 128.0f * n.y);
        const Sim::cCollisionSegment* seg = nullptr;
        Vect2 contact;
        if (!Ray(from, Vect2(from.x, from.y - 640.0f), seg, contact)) continue;
        const Sim::cPlatform* platform = GetPlatform(seg->mPlatformID);
        if (!platform) continue;
        const float room = std::min(std::fabs(platform->mMinX - contact.x), std::fabs(platform->mMaxX - contact.x));
        if (!(room > 32.0f)) continue;
        sNavNode* node = AddNode(NAVNODE_WELL_BOTTOM, contact, seg->mPlatformID, seg->mID, *platform);
        node->mWallID = wall.mID;
    }
}

void cPathfinder::BuildOneWayNodes(const Sim::MapCollision& map, std::vector<sKnownRay>& known)
{
    struct sInterval {
        float mFirstX;
        float mLastX;
        unsigned mPlatform;
        unsigned mFirstSample;
        unsigned mLastSample;
    };
    struct sSample {
        Vect2 mFrom;
        Vect2 mTo;
        const Sim::cCollisionSegment* mBelow;
        Vect2 mContact;
    };
    const unsigned platformCount = unsigned(map.mPlatforms.size());
    std::vector<sInterval> runs;
    std::vector<sSample> samples;
    for (unsigned p = 0; p < platformCount; ++p) {
        const Sim::cPlatform* platform = map.mPlatforms[p].get();
        if (!platform) continue;
        const std::vector<const Sim::cCollisionSegment*>& segs = platform->mSegments;
        for (size_t i = 0; i < segs.size(); ++i) {
            const Sim::cCollisionSegment* seg = segs[i];
            if (!seg->mOneSided) continue;
            if (i > 0 && !segs[i - 1]->mOneSided) {
                const Segment2d& prev = segs[i - 1]->mSegment;
                const Vect2 r = prev.mEnd.x > prev.mStart.x ? prev.mEnd : prev.mStart;
                AddNode(NAVNODE_BESIDE_ONEWAY, r - prev.mDirection * 32.0f, p, segs[i - 1]->mID, *platform);
            }
            if (i + 1 < segs.size() && !segs[i + 1]->mOneSided) {
                const Segment2d& next = segs[i + 1]->mSegment;
                const Vect2 q = next.mEnd.x < next.mStart.x ? next.mEnd : next.mStart;
                AddNode(NAVNODE_BESIDE_ONEWAY, q + next.mDirection * 32.0f, p, segs[i + 1]->mID, *platform);
            }

            // Runs of samples that see the same platform below.
            const Segment2d& s = seg->mSegment;
            const float lo = MinX(s) + 32.0f;
            const float hi = MaxX(s) - 32.0f;
            runs.clear();
            samples.clear();
            bool open = false;
            for (unsigned k = 0;; ++k) {
                const float x = lo + 64.0f * float(k);
                if (!(x <= hi)) break;
                float y = 0.0f;
                s.GetYPosAtProjectedPoint(x, y);
                const Vect2 from(x, y - 32.0f), to(x, y - 2032.0f);
                const Sim::cCollisionSegment* below = nullptr;
                Vect2 contact;
                unsigned seen = kNoIndex;
                if (Ray(from, to, below, contact) && below->mPlatformID < platformCount) seen = below->mPlatformID;
                samples.push_back({from, to, below, contact});
                if (seen == kNoIndex) {
                    open = false;
                } else if (open && runs.back().mPlatform == seen) {
                    runs.back().mLastX = x;
                    runs.back().mLastSample = k;
                } else {
                    runs.push_back({x, x, seen, k, k});
                    open = true;
                }
            }
            for (const sInterval& run : runs) {
                const sNavNode* node = AddNode(NAVNODE_ONEWAY_RUN, Vect2((run.mFirstX + run.mLastX) / 2.0f, s.mStart.y),
                                               p, seg->mID, *platform);
                // A run of an odd count is centred on a sample, whose ray its
                // transitions repeat when the floats agree exactly.
                if ((run.mFirstSample + run.mLastSample) % 2 != 0) continue;
                const sSample& mid = samples[(run.mFirstSample + run.mLastSample) / 2];
                const Vect2 from = OneWayRunRayStart(*node);
                if (mid.mFrom == from && mid.mTo == OneWayRunRayEnd(from))
                    known.push_back({node->mIndex, mid.mBelow, mid.mContact});
            }
        }
    }
}

void cPathfinder::BuildWalkingTransitions()
{
    for (std::vector<sNavNode*>& list : mPlatformNodes) {
        std::sort(list.begin(), list.end(), sNavNodeSorter());
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            sNavNode* a = list[i];
            sNavNode* b = list[i + 1];
            const float cost = std::fabs(b->mPos.x - a->mPos.x);
            a->AddTransition(sPathTransition::CreateTransitionBetweenNavNodes(*this, TRANSITION_WALK, a->mIndex,
                                                                              b->mIndex, cost, 0.0f, JUMP_NONE));
            b->AddTransition(sPathTransition::CreateTransitionBetweenNavNodes(*this, TRANSITION_WALK, b->mIndex,
                                                                              a->mIndex, cost, 0.0f, JUMP_NONE));
        }
    }
}

void cPathfinder::GetLandingNeighbours(unsigned platformID, float x, std::vector<sNavNode*>& out) const
{
    out.clear();
    const std::vector<sNavNode*>& list = GetPlatformNodes(platformID);
    if (list.empty()) return;
    const auto it =
        std::lower_bound(list.begin(), list.end(), x, [](const sNavNode* n, float value) { return n->mPos.x < value; });
    if (it == list.end()) {
        out.push_back(list.back());
        return;
    }
    if (it != list.begin()) out.push_back(*(it - 1));
    out.push_back(*it);
}

void cPathfinder::BuildCornerTransitions(const Sim::MapCollision& map)
{
    std::vector<sNavNode*> landing;
    for (size_t i = 0; i < mNavNodes.size(); ++i) {
        sNavNode* node = &mNavNodes[i];
        if (node->mType != NAVNODE_PLATFORM_EDGE) continue;
        const bool left = node->mPlatformParam < 0.5f;
        const Sim::cCollisionSegment* seg = map.GetCollisionSegment(node->mSegmentID);
        const Sim::cPlatform* platform = GetPlatform(node->mPlatformID);
        if (!seg || !platform) continue;
        if (left ? seg->HasLeftLedge() : seg->HasRightLedge()) {
            const Vect2 p = left ? platform->GetLeftPos() : platform->GetRightPos();
            const Vect2 from(left ? p.x - 96.0f : p.x + 96.0f, p.y);
            const Sim::cCollisionSegment* below = nullptr;
            Vect2 contact;
            if (!Ray(from, Vect2(from.x, from.y - 2000.0f), below, contact)) continue;
            if (below->mPlatformID >= mPlatformNodes.size()) continue;
            GetLandingNeighbours(below->mPlatformID, contact.x, landing);
            for (sNavNode* to : landing) {
                const float cost = std::fabs(contact.x - to->mPos.x) + (p.y - contact.y);
                node->AddTransition(sPathTransition::CreateTransitionBetweenNavNodes(
                    *this, TRANSITION_FALL, node->mIndex, to->mIndex, cost, 0.0f, JUMP_NONE));
            }
        } else if (left ? seg->HasLeftCorner() : seg->HasRightCorner()) {
            const Sim::cCollisionSegment* wallSeg = map.GetWallNeighbour(left, seg);
            if (!wallSeg || wallSeg->mWallID >= map.mWalls.size()) continue;
            const sNavNode* top = GetNavNodeAtTopOfWall(wallSeg->mWallID);
            if (!top) continue;
            const Sim::cWall& wall = map.mWalls[wallSeg->mWallID];
            const float cost = std::fabs(top->mPos.x - wall.GetXPos()) + (wall.mTopY - wall.mBottomY);
            sPathTransition t = sPathTransition::CreateTransitionBetweenNavNodes(*this, TRANSITION_WALL, node->mIndex,
                                                                                 top->mIndex, cost, cost, JUMP_NONE);
            t.mWallID = wall.mID;
            node->AddTransition(t);
        }
    }
}

void cPathfinder::BuildOneWayTransitions(const std::vector<sKnownRay>& known)
{
    std::vector<sNavNode*> landing;
    auto next = known.begin();
    for (size_t i = 0; i < mNavNodes.size(); ++i) {
        sNavNode* node = &mNavNodes[i];
        if (node->mType != NAVNODE_ONEWAY_RUN) continue;
        const Vect2 from = OneWayRunRayStart(*node);
        const Sim::cCollisionSegment* below = nullptr;
        Vect2 contact;
        if (next != known.end() && next->mNode == node->mIndex) {
            below = next->mSegment;
            contact = next->mContact;
            ++next;
        } else if (!Ray(from, OneWayRunRayEnd(from), below, contact)) {
            continue;
        }
        if (below->mPlatformID >= mPlatformNodes.size()) continue;
        GetLandingNeighbours(below->mPlatformID, contact.x, landing);
        const float drop = from.y - contact.y;
        for (sNavNode* to : landing) {
            const float cost = drop + std::fabs(contact.x - to->mPos.x);
            to->AddTransition(sPathTransition::CreateTransitionBetweenNavNodes(*this, TRANSITION_ONEWAY_UP, to->mIndex,
                                                                               node->mIndex, cost, drop, JUMP_NONE));
            node->AddTransition(sPathTransition::CreateTransitionBetweenNavNodes(
                *this, TRANSITION_ONEWAY_DOWN, node->mIndex, to->mIndex, cost, 0.0f, JUMP_NONE));
        }
    }
}

void cPathfinder::BuildWellTransitions(const Sim::MapCollision& map)
{
    for (size_t i = 0; i < mNavNodes.size(); ++i) {
        sNavNode* node = &mNavNodes[i];
        if (node->mType != NAVNODE_WELL_BOTTOM || node->mWallID >= map.mWalls.size()) continue;
        const sNavNode* top = GetNavNodeAtTopOfWall(node->mWallID);
        if (!top) continue;
        const Sim::cWall& wall = map.mWalls[node->mWallID];
        const float cost = std::fabs(top->mPos.x - wall.GetXPos()) + (wall.mTopY - wall.mBottomY);
        sPathTransition t = sPathTransition::CreateTransitionBetweenNavNodes(
            *this, TRANSITION_JUMP_WALL, node->mIndex, top->mIndex, cost, wall.mBottomY - node->mPos.y, JUMP_NONE);
        t.mWallID = wall.mID;
        node->AddTransition(t);
    }
}

bool cPathfinder::GetTransition(unsigned jumpID, unsigned fromNode, unsigned toNode, sPathTransition& out) const
{
    if (fromNode >= mNavNodes.size()) return false;
    return mNavNodes[fromNode].GetTransition(jumpID, toNode, out);
}

sNavNode* cPathfinder::GetLeftNodeFromPlatform(unsigned platformID) const
{
    if (platformID >= mPlatformNodes.size() || mPlatformNodes[platformID].empty()) return nullptr;
    return mPlatformNodes[platformID].front();
}

sNavNode* cPathfinder::GetRightNodeFromPlatform(unsigned platformID) const
{
    if (platformID >= mPlatformNodes.size() || mPlatformNodes[platformID].empty()) return nullptr;
    return mPlatformNodes[platformID].back();
}

sNavNode* cPathfinder::GetNavNodeAtTopOfWall(unsigned wallIndex) const
{
    const Sim::MapCollision* map = GetCollision();
    if (!map || wallIndex >= map->mWalls.size()) return nullptr;
    const Sim::cWall& wall = map->mWalls[wallIndex];
    const Sim::cCollisionSegment* ledge = map->GetCollisionSegment(wall.GetLedgeSegID());
    if (!ledge || !(ledge->mSegment.mNormal.y > 0.0f) || ledge->mPlatformID >= mPlatformNodes.size()) return nullptr;
    const std::vector<sNavNode*>& list = mPlatformNodes[ledge->mPlatformID];
    if (list.empty()) return nullptr;
    const float x = wall.GetXPos();
    const auto it =
        std::lower_bound(list.begin(), list.end(), x, [](const sNavNode* n, float value) { return n->mPos.x < value; });
    if (wall.GetNormal().x >= 0.0f) {
        // Open space to the right: the top of the block lies to the left.
        const auto after = std::upper_bound(list.begin(), list.end(), x,
                                            [](float value, const sNavNode* n) { return value < n->mPos.x; });
        return after == list.begin() ? list.front() : *(after - 1);
    }
    return it == list.end() ? list.back() : *it;
}

unsigned cPathfinder::GetJumpID(const sPathingCaps& caps)
{
    for (size_t i = 0; i < mJumpCaps.size(); ++i)
        if (mJumpCaps[i].IsSameJumper(caps)) return unsigned(i);
    mJumpCaps.push_back(caps);
    return unsigned(mJumpCaps.size() - 1);
}

}  // namespace AI
