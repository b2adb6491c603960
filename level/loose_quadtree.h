#pragma once

#include <memory>
#include <vector>

#include "foundation/geometry/rectangle.h"

namespace Sim {
class cCollisionSegment;
}

// A loose quadtree over collision segments. Each segment lives in the deepest
// node whose widened quadrant holds both its ends; queries walk the nodes whose
// tight bounds touch their box with a visitor.
class QuadTreeNode {
public:
    class Visitor {
    public:
        virtual ~Visitor() = default;
        // True stops the whole walk at once.
        virtual bool visitnode(const QuadTreeNode& node) = 0;
        // Asked after each child's walk; true stops the walk.
        virtual bool IsDone() { return false; }
    };

    enum eQuadrant { kLowerLeft = 0, kLowerRight = 1, kUpperLeft = 2, kUpperRight = 3 };

    // Below this depth a node keeps all its segments. Real levels never come
    // near it; it bounds the recursion whatever the data.
    static constexpr int kMaxDepth = 48;

    // Tight box of every segment handed to this node; zero for an empty node.
    AxisAlignedBox2d mBounds;
    // Segments that fit no quadrant, in the order they were handed in; not owned.
    std::vector<Sim::cCollisionSegment*> mSegments;
    // The box of each of mSegments, in the same order and kept beside them: a
    // cast rules most segments out by their boxes alone, and reading the boxes
    // here spares a trip to each segment. Filled by AddSegments.
    struct SegmentBounds {
        float minX, minY, maxX, maxY;
    };
    std::vector<SegmentBounds> mSegmentBounds;
    // Null where the quadrant received nothing.
    std::unique_ptr<QuadTreeNode> mChildren[4];
    // Each child's mBounds, copied here: a walk tests all four before it goes
    // down, and reading them from the children cost a cache miss apiece.
    AxisAlignedBox2d mChildBounds[4] = {};
    // The place of this node's first segment in a whole walk (a node before
    // its children, children in quadrant order); mSegments[i] comes at
    // mFirstRank + i. A walk in another order breaks ties by it, so it
    // answers as the whole walk would. Only valid where mRanked.
    unsigned mFirstRank = 0;
    // Set on the nodes of a tree built by AddSegments; false on one built by hand.
    bool mRanked = false;

    QuadTreeNode() = default;
    ~QuadTreeNode() = default;
    QuadTreeNode(const QuadTreeNode&) = delete;
    QuadTreeNode& operator=(const QuadTreeNode&) = delete;

    // Null for an empty list.
    static std::unique_ptr<QuadTreeNode> CreateLooseQuadTree(const std::vector<Sim::cCollisionSegment*>& segments);
    // Rebuilds this node and its subtree from the list; an empty list changes nothing.
    void AddSegments(const std::vector<Sim::cCollisionSegment*>& segments);
    // Offers every node whose bounds touch the box (edges count) to the
    // visitor, a node before its children, depth first.
    bool Visit(const AxisAlignedBox2d& box, Visitor& visitor) const;

private:
    // Visit for a node already known to meet the box.
    void VisitMeeting(const AxisAlignedBox2d& box, Visitor& visitor, bool& stopped) const;

    void AddSegments(const std::vector<Sim::cCollisionSegment*>& segments, int depth);
    // Numbers the segments of this subtree in walk order from next on.
    void Rank(unsigned& next);
};
