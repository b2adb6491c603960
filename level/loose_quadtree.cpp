#include "level/loose_quadtree.h"

#include <algorithm>

#include "foundation/geometry/intersection_tests.h"
#include "level/collision_segment.h"

namespace {

using SegmentList = std::vector<Sim::cCollisionSegment*>;

AxisAlignedBox2d BoundsOf(const SegmentList& segments)
{
    const Segment2d& first = segments.front()->mSegment;
    AxisAlignedBox2d box(first.mStart, first.mEnd);
    for (const Sim::cCollisionSegment* seg : segments) {
        for (const Vect2& p : {seg->mSegment.mStart, seg->mSegment.mEnd}) {
            box.mMin.x = std::min(box.mMin.x, p.x);
            box.mMin.y = std::min(box.mMin.y, p.y);
            box.mMax.x = std::max(box.mMax.x, p.x);
            box.mMax.y = std::max(box.mMax.y, p.y);
        }
    }
    return box;
}

bool SameBox(const AxisAlignedBox2d& a, const AxisAlignedBox2d& b)
{
    return a.mMin == b.mMin && a.mMax == b.mMax;
}

}  // namespace

std::unique_ptr<QuadTreeNode> QuadTreeNode::CreateLooseQuadTree(const SegmentList& segments)
{
    if (segments.empty()) return nullptr;
    auto root = std::make_unique<QuadTreeNode>();
    root->AddSegments(segments);
    return root;
}

void QuadTreeNode::AddSegments(const SegmentList& segments)
{
    if (segments.empty()) return;
    AddSegments(segments, 0);
    unsigned next = 0;
    Rank(next);
}

void QuadTreeNode::Rank(unsigned& next)
{
    mRanked = mSegmentBounds.size() == mSegments.size();
    mFirstRank = next;
    next += unsigned(mSegments.size());
    for (const auto& child : mChildren) {
        if (!child) continue;
        child->Rank(next);
        mRanked = mRanked && child->mRanked;
    }
}

void QuadTreeNode::AddSegments(const SegmentList& segments, int depth)
{
    if (segments.empty()) return;
    mBounds = BoundsOf(segments);
    const Vect2 lo = mBounds.mMin;
    const Vect2 hi = mBounds.mMax;
    const float cx = (lo.x + hi.x) / 2.0f;
    const float cy = (lo.y + hi.y) / 2.0f;
    // Each quadrant grows by a twentieth of the node's extent on every side,
    // so segments that barely cross a centre line still sink.
    const float ex = (hi.x - lo.x) * 0.05f;
    const float ey = (hi.y - lo.y) * 0.05f;
    AxisAlignedBox2d quadrants[4] = {
        AxisAlignedBox2d(Vect2(lo.x, lo.y), Vect2(cx, cy)),
        AxisAlignedBox2d(Vect2(cx, lo.y), Vect2(hi.x, cy)),
        AxisAlignedBox2d(Vect2(lo.x, cy), Vect2(cx, hi.y)),
        AxisAlignedBox2d(Vect2(cx, cy), Vect2(hi.x, hi.y)),
    };
    for (AxisAlignedBox2d& q : quadrants) q.Inflate(ex, ey);

    SegmentList parts[4];
    for (Sim::cCollisionSegment* seg : segments) {
        bool placed = false;
        if (depth < kMaxDepth) {
            for (int i = 0; i < 4 && !placed; ++i) {
                if (IntersectionTests::IsInside(quadrants[i], seg->mSegment)) {
                    parts[i].push_back(seg);
                    placed = true;
                }
            }
        }
        if (!placed) mSegments.push_back(seg);
    }

    for (int i = 0; i < 4; ++i) {
        if (parts[i].empty()) continue;
        // Segments that collapse onto one point fit every quadrant without
        // shrinking it; subdividing them would never end, so they stay here.
        if (SameBox(BoundsOf(parts[i]), mBounds)) {
            mSegments.insert(mSegments.end(), parts[i].begin(), parts[i].end());
            continue;
        }
        mChildren[i] = std::make_unique<QuadTreeNode>();
        mChildren[i]->AddSegments(parts[i], depth + 1);
        mChildBounds[i] = mChildren[i]->mBounds;
    }
    mSegmentBounds.clear();
    mSegmentBounds.reserve(mSegments.size());
    for (const Sim::cCollisionSegment* seg : mSegments) {
        const Segment2d& s = seg->mSegment;
        mSegmentBounds.push_back({std::min(s.mStart.x, s.mEnd.x), std::min(s.mStart.y, s.mEnd.y),
                                  std::max(s.mStart.x, s.mEnd.x), std::max(s.mStart.y, s.mEnd.y)});
    }
}

namespace {

// IntersectionTests::IsIntersecting for two boxes, inline: a tall cast
// meets many nodes, and the call cost more than the test.
inline bool QuadTreeBoxesMeet(const AxisAlignedBox2d& a, const AxisAlignedBox2d& b)
{
    return a.mMin.x <= b.mMax.x && b.mMin.x <= a.mMax.x && a.mMin.y <= b.mMax.y && b.mMin.y <= a.mMax.y;
}

}  // namespace

bool QuadTreeNode::Visit(const AxisAlignedBox2d& box, Visitor& visitor) const
{
    if (!QuadTreeBoxesMeet(mBounds, box)) return false;
    bool stopped = false;
    VisitMeeting(box, visitor, stopped);
    return stopped;
}

void QuadTreeNode::VisitMeeting(const AxisAlignedBox2d& box, Visitor& visitor, bool& stopped) const
{
    // The children to be walked next are fetched while this node's segments
    // are tested: the walk is otherwise a chain of cache misses.
    for (int i = 0; i < 4; ++i) {
        const QuadTreeNode* child = mChildren[i].get();
        if (child && QuadTreeBoxesMeet(mChildBounds[i], box)) {
            __builtin_prefetch(child);
            __builtin_prefetch(reinterpret_cast<const char*>(child) + 64);
        }
    }
    if (visitor.visitnode(*this)) {
        stopped = true;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const QuadTreeNode* child = mChildren[i].get();
        if (!child) continue;
        // A child's own stop ends only the child's walk; the visitor's
        // IsDone ends them all.
        if (QuadTreeBoxesMeet(mChildBounds[i], box)) {
            bool childStopped = false;
            child->VisitMeeting(box, visitor, childStopped);
        }
        if (visitor.IsDone()) {
            stopped = true;
            return;
        }
    }
}
