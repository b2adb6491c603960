#include <algorithm>
#include <cmath>
#include <optional>

#include "level/map_collision.h"

namespace Sim {

namespace {

// The earliest (or, keeping the latest, the last) crossing of a segment cast.
class FindFirstSegmentIntersection : public QuadTreeNode::Visitor {
public:
    FindFirstSegmentIntersection(const Vect2& from, const Vect2& to, bool keepLatest, bool stopAtFirst)
        : mFrom(from), mTo(to), mKeepLatest(keepLatest), mStopAtFirst(stopAtFirst)
    {
        mMinX = std::min(from.x, to.x);
        mMaxX = std::max(from.x, to.x);
        mMinY = std::min(from.y, to.y);
        mMaxY = std::max(from.y, to.y);
        mSize = std::max(std::max(std::fabs(mMinX), std::fabs(mMaxX)), std::max(std::fabs(mMinY), std::fabs(mMaxY)));
    }

    // The cast as a segment, made when first tested: most casts of the tree's
    // walks pass every segment by its box, and making one costs a square root
    // and a division.
    const Segment2d& Cast() const
    {
        if (!mCast) MakeCast();
        return *mCast;
    }

    // False only for a segment whose box lies clearly apart from the cast's:
    // a crossing lies on both, give or take the rounding of its point, which
    // the slack covers many times over. A cast with a non-number coordinate
    // is never ruled out here, as the full test would not rule it out.
    bool MayCross(const QuadTreeNode::SegmentBounds& w) const { return MayCross(w, SizeOf(w)); }
    // The largest coordinate of a box, which the slack grows with.
    static float SizeOf(const QuadTreeNode::SegmentBounds& w)
    {
        return std::max(std::max(std::fabs(w.minX), std::fabs(w.maxX)), std::max(std::fabs(w.minY), std::fabs(w.maxY)));
    }
    // MayCross for a box whose SizeOf is known.
    bool MayCross(const QuadTreeNode::SegmentBounds& w, float size) const
    {
        const float slack = Slack(size);
        return !(w.minX > mMaxX + slack || w.maxX < mMinX - slack || w.minY > mMaxY + slack || w.maxY < mMinY - slack);
    }
    // The slack for a box whose SizeOf is size; it grows with size, so the
    // slack of a box holding others serves for them all.
    float Slack(float size) const { return 1e-5f * (mSize + size) + 1e-3f; }

    bool visitnode(const QuadTreeNode& node) override
    {
        // A node built by hand may have no boxes: every segment is then tested.
        const bool boxed = node.mSegmentBounds.size() == node.mSegments.size();
        for (size_t i = 0; i < node.mSegments.size(); ++i) {
            if (boxed && !MayCross(node.mSegmentBounds[i])) continue;
            const cCollisionSegment* seg = node.mSegments[i];
            CollisionPoint hit;
            if (!CollisionTests::TestSegmentAgainstWallSegment(Cast(), seg->mSegment, hit)) continue;
            // Among equal times the first visited stays.
            const bool better = !mFound || (mKeepLatest ? hit.mTime > mBest.mTime : hit.mTime < mBest.mTime);
            if (!better) continue;
            mFound = true;
            mBest = hit;
            mBestSegment = seg;
            if (mStopAtFirst) return true;
        }
        return false;
    }
    bool IsDone() override { return mFound && mStopAtFirst; }

    Vect2 mFrom, mTo;
    float mMinX, mMaxX, mMinY, mMaxY, mSize;
    bool mKeepLatest;
    bool mStopAtFirst;
    bool mFound = false;
    CollisionPoint mBest;
    const cCollisionSegment* mBestSegment = nullptr;

private:
    // Out of line, so that the walks' loops stay tight.
    [[gnu::noinline]] void MakeCast() const { mCast.emplace(mFrom, mTo); }

    mutable std::optional<Segment2d> mCast;
};

class FindFirstSweptCircleIntersection : public QuadTreeNode::Visitor {
public:
    FindFirstSweptCircleIntersection(const Segment2d& cast, float radius, bool stopAtFirst)
        : mCast(cast), mRadius(radius), mStopAtFirst(stopAtFirst)
    {
    }

    bool visitnode(const QuadTreeNode& node) override
    {
        for (const cCollisionSegment* seg : node.mSegments) {
            CollisionPoint hit;
            if (!CollisionTests::TestSweptCircleAgainstLineSegment(mCast, mRadius, seg->mSegment, hit)) continue;
            bool better;
            if (!mFound)
                better = true;
            else if (std::fabs(hit.mTime - mBest.mTime) < 0.01f)
                // A near tie goes to the more upward-facing segment, so a
                // character meeting a floor and a wall together lands.
                better = seg->mSegment.mNormal.y > mBestSegment->mSegment.mNormal.y;
            else
                better = hit.mTime < mBest.mTime;
            if (!better) continue;
            mFound = true;
            mBest = hit;
            mBestSegment = seg;
            if (mStopAtFirst) return true;
        }
        return false;
    }
    bool IsDone() override { return mFound && mStopAtFirst; }

    Segment2d mCast;
    float mRadius;
    bool mStopAtFirst;
    bool mFound = false;
    CollisionPoint mBest;
    const cCollisionSegment* mBestSegment = nullptr;
};

class FindDeepestPenetrationVisitor : public QuadTreeNode::Visitor {
public:
    FindDeepestPenetrationVisitor(const Vect2& centre, float radius, const Vect2& direction, bool stopAtFirst)
        : mCentre(centre), mRadius(radius), mDirection(direction), mStopAtFirst(stopAtFirst)
    {
    }

    bool visitnode(const QuadTreeNode& node) override
    {
        for (const cCollisionSegment* seg : node.mSegments) {
            PenetrationDepth depth;
            if (!CollisionTests::GetPenetrationDepth(mCentre, mRadius, mDirection, seg->mSegment, depth)) continue;
            if (mFound && !(depth.mDepth > mBest.mDepth)) continue;
            mFound = true;
            mBest = depth;
            mBestSegment = seg;
            if (mStopAtFirst) return true;
        }
        return false;
    }
    bool IsDone() override { return mFound && mStopAtFirst; }

    Vect2 mCentre;
    float mRadius;
    Vect2 mDirection;
    bool mStopAtFirst;
    bool mFound = false;
    PenetrationDepth mBest;
    const cCollisionSegment* mBestSegment = nullptr;
};

// Flat one-way segments that pass within the radius of the point.
class FindOneWayPlatformVisitor : public QuadTreeNode::Visitor {
public:
    FindOneWayPlatformVisitor(const Vect2& point, float radius) : mPoint(point), mRadius(radius) {}

    bool visitnode(const QuadTreeNode& node) override
    {
        if (mFound) return true;
        for (const cCollisionSegment* seg : node.mSegments) {
            if (!seg->mOneSided || !(std::fabs(seg->mSegment.mDirection.y) < 0.001f)) continue;
            if (seg->mSegment.GetDistSqToPoint(mPoint, nullptr) < mRadius * mRadius) {
                mFound = true;
                return true;
            }
        }
        return false;
    }

    Vect2 mPoint;
    float mRadius;
    bool mFound = false;
};

inline QuadTreeNode::SegmentBounds BoundsOf(const AxisAlignedBox2d& box)
{
    return {box.mMin.x, box.mMin.y, box.mMax.x, box.mMax.y};
}

// Whether two boxes touch, edges included, as the tree's walk tests them.
inline bool RegionBoxesMeet(const AxisAlignedBox2d& a, const AxisAlignedBox2d& b)
{
    return a.mMin.x <= b.mMax.x && b.mMin.x <= a.mMax.x && a.mMin.y <= b.mMax.y && b.mMin.y <= a.mMax.y;
}

// A cast's line, to rule out boxes that its box meets but it passes clear of:
// a long slanted cast's box holds much that its line passes far from.
class CastLine {
public:
    CastLine(const Vect2& from, const Vect2& to) : mStart(from), mNormalX(from.y - to.y), mNormalY(to.x - from.x)
    {
    }
    // Under this area a cast's box spans few nodes that its line misses, and
    // the test costs more than it saves.
    static bool Pays(const FindFirstSegmentIntersection& v)
    {
        return (v.mMaxX - v.mMinX) * (v.mMaxY - v.mMinY) > 256.0f * 256.0f;
    }
    // True only for a box lying clearly to one side of the line, by more
    // than the slack for the box: a crossing lies on the line and on a
    // segment, give or take the rounding that MayCross's slack covers, so no
    // segment inside such a box crosses. Never true for a cast or box with a
    // non-number coordinate, nor for a cast of no length.
    bool Beside(const QuadTreeNode::SegmentBounds& w, float slack) const
    {
        // From the cast's start, which keeps the products small near the cast.
        const float cx = (w.minX + w.maxX) * 0.5f - mStart.x;
        const float cy = (w.minY + w.maxY) * 0.5f - mStart.y;
        const float hx = (w.maxX - w.minX) * 0.5f + slack;
        const float hy = (w.maxY - w.minY) * 0.5f + slack;
        const float d = mNormalX * cx + mNormalY * cy;
        const float r = std::fabs(mNormalX) * hx + std::fabs(mNormalY) * hy;
        return d > r || -d > r;
    }

private:
    Vect2 mStart;
    // The cast's direction turned a quarter, not normalised.
    float mNormalX, mNormalY;
};

// For casts whose box is small: the box test alone.
struct NoCastLine {
    bool Beside(const QuadTreeNode::SegmentBounds&, float) const { return false; }
};

// The stack of a walk through a tree, its nearest quadrants first, for the
// ranked cast and the any-crossing test: the children a node pushes, each
// meeting the cast's box and not beside its line.
class NearestFirstWalk {
public:
    // first is the quadrant met first.
    NearestFirstWalk(const QuadTreeNode* root, const AxisAlignedBox2d& box, int first)
        : mBox(box), mPushOrder{first ^ 3, first ^ 2, first ^ 1, first}
    {
        if (RegionBoxesMeet(root->mBounds, box)) mStack[mTop++] = root;
    }
    // Null once the walk is over.
    const QuadTreeNode* Next() { return mTop > 0 ? mStack[--mTop] : nullptr; }
    // Pushed last so popped first: the nearest quadrant, then its neighbour
    // across x, then the two across y. The slack is the node's, at least
    // each child's.
    template <class Line>
    void PushChildren(const QuadTreeNode& node, const Line& line, float slack)
    {
        for (int i : mPushOrder) {
            const QuadTreeNode* child = node.mChildren[i].get();
            if (child && RegionBoxesMeet(node.mChildBounds[i], mBox) &&
                !line.Beside(BoundsOf(node.mChildBounds[i]), slack)) {
                __builtin_prefetch(child);
                mStack[mTop++] = child;
            }
        }
    }

private:
    const AxisAlignedBox2d& mBox;
    const int mPushOrder[4];
    // Each node pops one entry and pushes at most four, and depth is bounded.
    const QuadTreeNode* mStack[3 * (QuadTreeNode::kMaxDepth + 2) + 4];
    int mTop = 0;
};

// The cast's walk through a ranked tree, nearest quadrants first, with the
// part of the cast still worth searching shrunk to end at the best crossing
// found so far. A crossing's point moves along the cast with its time in
// every coordinate, so one that would win lies in the box from the cast's
// kept end to the best point; a node or segment clearly apart from that box
// (by MayCross's slack) can only cross later, and one clearly apart from the
// cast's box not at all. Ties go to the lower
// rank, the one the whole walk in quadrant order would have met first, so
// the answer is the same as that walk's. False, with the visitor
// spoilt, where a crossing's time is not a number.
bool CastThroughRanked(const QuadTreeNode* root, const AxisAlignedBox2d& box, FindFirstSegmentIntersection& v)
{
    const Vect2 keep = v.mKeepLatest ? v.mTo : v.mFrom;
    const Vect2 delta = v.mTo - v.mFrom;
    // Quadrants in the order the cast (or, keeping the latest, its reverse) meets them.
    const bool upFirst = v.mKeepLatest ? delta.y >= 0.0f : delta.y < 0.0f;
    const bool rightFirst = v.mKeepLatest ? delta.x >= 0.0f : delta.x < 0.0f;
    NearestFirstWalk walk(root, box, (upFirst ? 2 : 0) + (rightFirst ? 1 : 0));

    // The part of the cast's box a better crossing must lie in; the cast's
    // whole box at first.
    QuadTreeNode::SegmentBounds part{v.mMinX, v.mMinY, v.mMaxX, v.mMaxY};
    unsigned bestRank = 0;
    while (const QuadTreeNode* next = walk.Next()) {
        const QuadTreeNode& node = *next;
        // A node changed since it was ranked takes the whole walk.
        if (node.mSegmentBounds.size() != node.mSegments.size()) return false;
        const QuadTreeNode::SegmentBounds b = BoundsOf(node.mBounds);
        // The node's slack, at least that of each of its segments: one
        // reckoning serves them all, and a larger slack only rules out less.
        const float slack = v.Slack(FindFirstSegmentIntersection::SizeOf(b));
        QuadTreeNode::SegmentBounds wide{part.minX - slack, part.minY - slack, part.maxX + slack, part.maxY + slack};
        if (b.minX > wide.maxX || b.maxX < wide.minX || b.minY > wide.maxY || b.maxY < wide.minY) continue;
        walk.PushChildren(node, NoCastLine(), slack);
        for (size_t i = 0; i < node.mSegments.size(); ++i) {
            const QuadTreeNode::SegmentBounds& w = node.mSegmentBounds[i];
            if (w.minX > wide.maxX || w.maxX < wide.minX || w.minY > wide.maxY || w.maxY < wide.minY) continue;
            const cCollisionSegment* seg = node.mSegments[i];
            CollisionPoint hit;
            if (!CollisionTests::TestSegmentAgainstWallSegment(v.Cast(), seg->mSegment, hit)) continue;
            // Ordering by time and rank needs times that compare.
            if (!std::isfinite(hit.mTime)) return false;
            const unsigned rank = node.mFirstRank + unsigned(i);
            const bool better = !v.mFound ||
                                (v.mKeepLatest ? hit.mTime > v.mBest.mTime : hit.mTime < v.mBest.mTime) ||
                                (hit.mTime == v.mBest.mTime && rank < bestRank);
            if (!better) continue;
            v.mFound = true;
            v.mBest = hit;
            v.mBestSegment = seg;
            bestRank = rank;
            part = {std::min(keep.x, hit.mPoint.x), std::min(keep.y, hit.mPoint.y), std::max(keep.x, hit.mPoint.x),
                    std::max(keep.y, hit.mPoint.y)};
            wide = {part.minX - slack, part.minY - slack, part.maxX + slack, part.maxY + slack};
        }
    }
    return true;
}

// Whether any segment crosses the cast, for a tree whose nodes all have their
// boxes (false otherwise, with crosses untouched): the tests of the ranked
// cast with nothing ranked, nearest quadrants first so that a blocked cast
// ends soon, and without the nodes the cast's line passes clear of.
template <class Line>
bool AnyCrossing(const QuadTreeNode* root, const AxisAlignedBox2d& box, const FindFirstSegmentIntersection& v,
                 const Line& line, bool& crosses)
{
    const Vect2 delta = v.mTo - v.mFrom;
    NearestFirstWalk walk(root, box, (delta.y < 0.0f ? 2 : 0) + (delta.x < 0.0f ? 1 : 0));
    while (const QuadTreeNode* next = walk.Next()) {
        const QuadTreeNode& node = *next;
        if (node.mSegmentBounds.size() != node.mSegments.size()) return false;
        const QuadTreeNode::SegmentBounds b = BoundsOf(node.mBounds);
        // The node's slack serves its segments too, as in the ranked cast.
        const float slack = v.Slack(FindFirstSegmentIntersection::SizeOf(b));
        const QuadTreeNode::SegmentBounds wide{v.mMinX - slack, v.mMinY - slack, v.mMaxX + slack, v.mMaxY + slack};
        if (b.minX > wide.maxX || b.maxX < wide.minX || b.minY > wide.maxY || b.maxY < wide.minY) continue;
        walk.PushChildren(node, line, slack);
        for (size_t i = 0; i < node.mSegments.size(); ++i) {
            const QuadTreeNode::SegmentBounds& w = node.mSegmentBounds[i];
            if (w.minX > wide.maxX || w.maxX < wide.minX || w.minY > wide.maxY || w.maxY < wide.minY) continue;
            CollisionPoint hit;
            if (CollisionTests::TestSegmentAgainstWallSegment(v.Cast(), node.mSegments[i]->mSegment, hit)) {
                crosses = true;
                return true;
            }
        }
    }
    crosses = false;
    return true;
}

bool CastSegment(const QuadTreeNode* tree, const Vect2& from, const Vect2& to, float margin, bool keepLatest,
                 const cCollisionSegment*& segment, CollisionPoint& point)
{
    if (!tree) return false;
    FindFirstSegmentIntersection visitor(from, to, keepLatest, false);
    AxisAlignedBox2d box(from, to);
    if (margin != 0.0f) box.Inflate(margin);
    if (tree->mRanked && CastThroughRanked(tree, box, visitor)) {
        if (!visitor.mFound) return false;
        segment = visitor.mBestSegment;
        point = visitor.mBest;
        return true;
    }
    FindFirstSegmentIntersection walk(from, to, keepLatest, false);
    tree->Visit(box, walk);
    if (!walk.mFound) return false;
    segment = walk.mBestSegment;
    point = walk.mBest;
    return true;
}

}  // namespace

bool MapCollision::GetFirstCollision(const Vect2& from, const Vect2& to, float radius,
                                     const cCollisionSegment*& segment, CollisionPoint& point) const
{
    if (!mQuadTree) return false;
    if (std::fabs(radius) < 0.000001f) return CastSegment(mQuadTree.get(), from, to, radius, false, segment, point);
    FindFirstSweptCircleIntersection visitor(Segment2d(from, to), radius, false);
    mQuadTree->Visit(AxisAlignedBox2d(from, to).Inflate(radius), visitor);
    if (!visitor.mFound) return false;
    segment = visitor.mBestSegment;
    point = visitor.mBest;
    return true;
}

bool MapCollision::HasCollision(const Vect2& from, const Vect2& to) const
{
    if (!mQuadTree) return false;
    FindFirstSegmentIntersection cast(from, to, false, true);
    const AxisAlignedBox2d box(from, to);
    bool crosses = false;
    if (CastLine::Pays(cast) ? AnyCrossing(mQuadTree.get(), box, cast, CastLine(from, to), crosses)
                             : AnyCrossing(mQuadTree.get(), box, cast, NoCastLine(), crosses))
        return crosses;
    // A node without its boxes: the whole walk, which stops at the first crossing.
    mQuadTree->Visit(box, cast);
    return cast.mFound;
}

bool MapCollision::GetDistanceToCeiling(const Vect2& point, float& distance) const
{
    const cCollisionSegment* seg;
    CollisionPoint hit;
    if (!CastSegment(mQuadTree.get(), point, Vect2(point.x, point.y + 10000.0f), 0.0f, false, seg, hit)) return false;
    distance = std::fabs(hit.mPoint.y - point.y);
    return true;
}

bool MapCollision::FindGroundPoint(const Vect2& point, float margin, const cCollisionSegment*& segment,
                                   Vect2& groundPoint, bool alsoAbove) const
{
    const cCollisionSegment* belowSeg = nullptr;
    CollisionPoint below;
    const bool hitBelow =
        CastSegment(mQuadTree.get(), point, Vect2(point.x, point.y - 10000.0f), margin, false, belowSeg, below);
    const cCollisionSegment* aboveSeg = nullptr;
    CollisionPoint above;
    // From high above down to the point, keeping the last crossing: the
    // upward-facing surface above the point that is closest to it.
    const bool hitAbove = alsoAbove && CastSegment(mQuadTree.get(), Vect2(point.x, point.y + 10000.0f), point, margin,
                                                   true, aboveSeg, above);
    if (!hitBelow && !hitAbove) return false;
    const bool useAbove =
        hitAbove && (!hitBelow || std::fabs(above.mPoint.y - point.y) < std::fabs(below.mPoint.y - point.y));
    segment = useAbove ? aboveSeg : belowSeg;
    groundPoint = useAbove ? above.mPoint : below.mPoint;
    return true;
}

bool MapCollision::FindWall(const Vect2& point, float margin, const cCollisionSegment*& segment, Vect2& wallPoint,
                            bool bothSides, bool rightOnly) const
{
    const bool castLeft = bothSides || !rightOnly;
    const bool castRight = bothSides || rightOnly;
    const cCollisionSegment* leftSeg = nullptr;
    const cCollisionSegment* rightSeg = nullptr;
    CollisionPoint left, right;
    const bool hitLeft = castLeft && CastSegment(mQuadTree.get(), point, Vect2(point.x - 1000.0f, point.y), margin,
                                                 false, leftSeg, left);
    const bool hitRight = castRight && CastSegment(mQuadTree.get(), point, Vect2(point.x + 1000.0f, point.y), margin,
                                                   false, rightSeg, right);
    if (!hitLeft && !hitRight) return false;
    // The right wall wins only when strictly nearer.
    const bool useRight =
        hitRight && (!hitLeft || std::fabs(right.mPoint.x - point.x) < std::fabs(left.mPoint.x - point.x));
    segment = useRight ? rightSeg : leftSeg;
    wallPoint = useRight ? right.mPoint : left.mPoint;
    return true;
}

bool MapCollision::CheckPenetration(const Vect2& centre, float radius, const Vect2& direction,
                                    PenetrationDepth& depth) const
{
    if (!mQuadTree) return false;
    FindDeepestPenetrationVisitor visitor(centre, radius, direction, true);
    mQuadTree->Visit(AxisAlignedBox2d(centre, centre).Inflate(radius), visitor);
    if (!visitor.mFound) return false;
    depth = visitor.mBest;
    return true;
}

bool MapCollision::IntersectingOneWaySegment(const Vect2& point, float radius) const
{
    if (!mQuadTree) return false;
    FindOneWayPlatformVisitor visitor(point, radius);
    mQuadTree->Visit(AxisAlignedBox2d(point, point).Inflate(radius), visitor);
    return visitor.mFound;
}

void MapCollision::GetPlatformsInBounds(const Vect2& boxMin, const Vect2& boxMax,
                                        std::vector<cPlatform*>& platforms) const
{
    platforms.clear();
    for (const auto& platform : mPlatforms) {
        const float a = std::fmax(platform->mMinX, boxMin.x);
        const float b = std::fmin(platform->mMaxX, boxMax.x);
        // Overlap (or gap) under 128 units: too little to wander on.
        if (std::fabs(a - b) < 128.0f) continue;
        for (const cCollisionSegment* seg : platform->mSegments) {
            const Segment2d& s = seg->mSegment;
            Vect2 nearPoint, farPoint;
            if (CollisionTests::RayAABIntersect2D(s.mStart, s.mDirection, s.mLength, boxMin, boxMax, nearPoint,
                                                  farPoint)) {
                platforms.push_back(platform.get());
                break;
            }
        }
    }
}

const cCollisionSegment* MapCollision::GetGroundNeighbour(bool top, const cCollisionSegment* wallSegment) const
{
    const Segment2d& s = wallSegment->mSegment;
    const bool rising = s.mEnd.y > s.mStart.y;
    const std::vector<sNeighbourInfo>& list =
        (top == rising) ? wallSegment->mEndNeighbours : wallSegment->mStartNeighbours;
    const eSegJoin wanted = top ? kJoinLedge : kJoinCorner;
    for (const sNeighbourInfo& n : list)
        if (n.mJoinType == wanted) return GetCollisionSegment(n.mID);
    return nullptr;
}

const cCollisionSegment* MapCollision::GetWallNeighbour(bool left, const cCollisionSegment* segment) const
{
    const Segment2d& s = segment->mSegment;
    const bool rightwards = s.mEnd.x > s.mStart.x;
    const std::vector<sNeighbourInfo>& list =
        (left == rightwards) ? segment->mStartNeighbours : segment->mEndNeighbours;
    for (const sNeighbourInfo& n : list)
        if (n.mJoinType == kJoinCorner || n.mJoinType == kJoinLedge || n.mJoinType == kJoinSlopeLedge)
            return GetCollisionSegment(n.mID);
    return nullptr;
}

bool MapCollision::GetWallRunRegionIndex(unsigned& index, float margin, const Vect2& point) const
{
    for (size_t i = 0; i < mWallRunRegions.size(); ++i) {
        if (mWallRunRegions[i].Contains(point, margin)) {
            index = unsigned(i);
            return true;
        }
    }
    return false;
}

void cRegionCaster::SetRegion(const AxisAlignedBox2d& region)
{
    mRegion = region;
    mNodes.clear();
    mCandidates.clear();
    const QuadTreeNode* root = mMap.mQuadTree.get();
    if (!root || !RegionBoxesMeet(root->mBounds, region)) return;
    // A segment no cast inside the region could pass the box test for is
    // left out: the region's own test, with its wider slack, rules it out.
    const FindFirstSegmentIntersection whole(region.mMin, region.mMax, false, false);
    // The tree's walking order: a node, then each child's whole subtree.
    struct sPending {
        const QuadTreeNode* mNode;
        AxisAlignedBox2d mBounds;
        unsigned mParent;
    };
    std::vector<sPending> pending = {{root, root->mBounds, kNoID}};
    while (!pending.empty()) {
        const sPending next = pending.back();
        pending.pop_back();
        const QuadTreeNode& node = *next.mNode;
        const unsigned index = unsigned(mNodes.size());
        mNodes.push_back({next.mBounds, next.mParent});
        const bool boxed = node.mSegmentBounds.size() == node.mSegments.size();
        for (size_t i = 0; i < node.mSegments.size(); ++i) {
            const QuadTreeNode::SegmentBounds w = boxed ? node.mSegmentBounds[i] : QuadTreeNode::SegmentBounds{};
            const float size = FindFirstSegmentIntersection::SizeOf(w);
            if (!boxed || whole.MayCross(w, size)) mCandidates.push_back({node.mSegments[i], w, size, index, boxed});
        }
        for (int i = 3; i >= 0; --i) {
            const QuadTreeNode* child = node.mChildren[i].get();
            if (child && RegionBoxesMeet(node.mChildBounds[i], region))
                pending.push_back({child, node.mChildBounds[i], index});
        }
    }
}

bool cRegionCaster::Entered(unsigned node, const AxisAlignedBox2d& box) const
{
    for (; node != kNoID; node = mNodes[node].mParent)
        if (!RegionBoxesMeet(mNodes[node].mBounds, box)) return false;
    return true;
}

bool cRegionCaster::GetFirstCollision(const Vect2& from, const Vect2& to, const cCollisionSegment*& segment,
                                      CollisionPoint& point) const
{
    const AxisAlignedBox2d box(from, to);
    // Written so that a non-number corner counts as outside.
    const bool inside = mRegion.mMin.x <= box.mMin.x && mRegion.mMin.y <= box.mMin.y && box.mMax.x <= mRegion.mMax.x &&
                        box.mMax.y <= mRegion.mMax.y;
    if (!inside) return mMap.GetFirstCollision(from, to, 0.0f, segment, point);
    // The tree's walk would test a listed segment only inside a node it
    // enters; the box test comes first as it rules out nearly all of them.
    FindFirstSegmentIntersection cast(from, to, false, false);
    for (const sCandidate& c : mCandidates) {
        if (c.mBoxed && !cast.MayCross(c.mBounds, c.mSize)) continue;
        // A node's box holds its segments' boxes, and its parent's holds its
        // own: a segment whose box meets the cast's sits in entered nodes.
        const bool meets = c.mBoxed && c.mBounds.minX <= box.mMax.x && box.mMin.x <= c.mBounds.maxX &&
                           c.mBounds.minY <= box.mMax.y && box.mMin.y <= c.mBounds.maxY;
        if (!meets && !Entered(c.mNode, box)) continue;
        CollisionPoint hit;
        if (!CollisionTests::TestSegmentAgainstWallSegment(cast.Cast(), c.mSegment->mSegment, hit)) continue;
        // Among equal times the first in walking order stays.
        if (cast.mFound && !(hit.mTime < cast.mBest.mTime)) continue;
        cast.mFound = true;
        cast.mBest = hit;
        cast.mBestSegment = c.mSegment;
    }
    if (!cast.mFound) return false;
    segment = cast.mBestSegment;
    point = cast.mBest;
    return true;
}

}  // namespace Sim
