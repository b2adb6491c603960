#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "collision_test_util.h"
#include "foundation/geometry/intersection_tests.h"
#include "level/collision_segment.h"
#include "level/loose_quadtree.h"

using namespace Sim;

namespace {

struct Owned {
    std::vector<std::unique_ptr<cCollisionSegment>> storage;
    std::vector<cCollisionSegment*> list;

    cCollisionSegment* Add(Vect2 a, Vect2 b)
    {
        storage.push_back(
            std::make_unique<cCollisionSegment>(0, unsigned(list.size()), Segment2d(a, b), false, TagSet{}));
        list.push_back(storage.back().get());
        return list.back();
    }
};

// Records the nodes offered, optionally stopping on a chosen one.
class RecordingVisitor : public QuadTreeNode::Visitor {
public:
    std::vector<const QuadTreeNode*> visited;
    std::function<bool(const QuadTreeNode&)> stop = [](const QuadTreeNode&) { return false; };

    bool visitnode(const QuadTreeNode& node) override
    {
        visited.push_back(&node);
        return stop(node);
    }
};

void ForEachNode(const QuadTreeNode* node, int depth, const std::function<void(const QuadTreeNode&, int)>& f)
{
    if (!node) return;
    f(*node, depth);
    for (const auto& c : node->mChildren) ForEachNode(c.get(), depth + 1, f);
}

int Depth(const QuadTreeNode* node)
{
    int deepest = 0;
    ForEachNode(node, 0, [&](const QuadTreeNode&, int d) { deepest = std::max(deepest, d); });
    return deepest;
}

}  // namespace

TEST(LooseQuadTree, EmptyListGivesNoTree)
{
    EXPECT_EQ(QuadTreeNode::CreateLooseQuadTree({}), nullptr);
    QuadTreeNode node;
    node.AddSegments({});
    EXPECT_TRUE(node.mSegments.empty());
    EXPECT_EQ(node.mBounds.mMax, Vect2(0, 0));
}

TEST(LooseQuadTree, SingleSegmentStaysAtTheRoot)
{
    Owned o;
    o.Add({10, 20}, {110, 70});
    std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->mSegments.size(), 1u);
    for (const auto& c : root->mChildren) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(root->mBounds.mMin, Vect2(10, 20));
    EXPECT_EQ(root->mBounds.mMax, Vect2(110, 70));
}

TEST(LooseQuadTree, ShortSegmentsSinkAndLongOnesStay)
{
    Owned o;
    cCollisionSegment* lowLeft = o.Add({0, 0}, {10, 0});
    cCollisionSegment* upRight = o.Add({90, 100}, {100, 100});
    cCollisionSegment* across = o.Add({20, 50}, {80, 50});
    std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
    ASSERT_EQ(root->mSegments, std::vector<cCollisionSegment*>{across});
    ASSERT_TRUE(root->mChildren[QuadTreeNode::kLowerLeft]);
    ASSERT_TRUE(root->mChildren[QuadTreeNode::kUpperRight]);
    EXPECT_EQ(root->mChildren[QuadTreeNode::kLowerRight], nullptr);
    EXPECT_EQ(root->mChildren[QuadTreeNode::kUpperLeft], nullptr);
    EXPECT_EQ(root->mChildren[QuadTreeNode::kLowerLeft]->mSegments, std::vector<cCollisionSegment*>{lowLeft});
    EXPECT_EQ(root->mChildren[QuadTreeNode::kUpperRight]->mSegments, std::vector<cCollisionSegment*>{upRight});
    // A child's box is the tight box of its own segments.
    EXPECT_EQ(root->mChildren[QuadTreeNode::kUpperRight]->mBounds.mMin, Vect2(90, 100));
}

TEST(LooseQuadTree, WidenedQuadrantEdgesAreInclusive)
{
    // Bounds 0..100: the lower-left quadrant widened by 5 reaches x = 55.
    struct Case {
        float endX;
        bool sinks;
    } cases[] = {{55.0f, true}, {55.01f, false}};
    for (const Case& c : cases) {
        Owned o;
        cCollisionSegment* probe = o.Add({0, 0}, {c.endX, 0});
        o.Add({0, 100}, {100, 100});  // sets the bounds, stays at the root
        std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
        const QuadTreeNode* ll = root->mChildren[QuadTreeNode::kLowerLeft].get();
        if (c.sinks) {
            ASSERT_TRUE(ll);
            EXPECT_EQ(ll->mSegments, std::vector<cCollisionSegment*>{probe});
        } else {
            EXPECT_EQ(ll, nullptr);
            EXPECT_EQ(root->mSegments.front(), probe);
        }
    }
}

TEST(LooseQuadTree, FirstFittingQuadrantWins)
{
    // A short segment on the centre cross fits all four widened quadrants.
    Owned o;
    o.Add({0, 0}, {100, 0});
    o.Add({0, 100}, {100, 100});
    cCollisionSegment* centre = o.Add({49, 50}, {51, 50});
    std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
    ASSERT_TRUE(root->mChildren[QuadTreeNode::kLowerLeft]);
    EXPECT_EQ(root->mChildren[QuadTreeNode::kLowerLeft]->mSegments, std::vector<cCollisionSegment*>{centre});
}

TEST(LooseQuadTree, EdgeTouchingBoxStillVisits)
{
    Owned o;
    o.Add({0, 0}, {100, 50});
    std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
    struct Case {
        AxisAlignedBox2d box;
        bool visits;
    } cases[] = {
        {AxisAlignedBox2d({100, 10}, {200, 20}), true},  // shares the right edge
        {AxisAlignedBox2d({-50, 50}, {0, 80}), true},    // shares a corner
        {AxisAlignedBox2d({100.01f, 0}, {200, 20}), false},
    };
    for (const Case& c : cases) {
        RecordingVisitor v;
        root->Visit(c.box, v);
        EXPECT_EQ(v.visited.size(), c.visits ? 1u : 0u);
    }
}

TEST(LooseQuadTree, VisitOrderAndStopping)
{
    Owned o;
    o.Add({0, 0}, {10, 0});
    o.Add({90, 0}, {100, 0});
    o.Add({0, 100}, {10, 100});
    o.Add({90, 100}, {100, 100});
    o.Add({0, 50}, {100, 50});
    std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
    AxisAlignedBox2d all({-1, -1}, {101, 101});

    RecordingVisitor v;
    EXPECT_FALSE(root->Visit(all, v));
    ASSERT_EQ(v.visited.size(), 5u);
    EXPECT_EQ(v.visited[0], root.get());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.visited[i + 1], root->mChildren[i].get());

    RecordingVisitor stopAtRoot;
    stopAtRoot.stop = [](const QuadTreeNode&) { return true; };
    EXPECT_TRUE(root->Visit(all, stopAtRoot));
    EXPECT_EQ(stopAtRoot.visited.size(), 1u);

    // IsDone after a child ends the walk before the next child.
    struct DoneAfterTwo : RecordingVisitor {
        bool IsDone() override { return visited.size() >= 2; }
    } done;
    EXPECT_TRUE(root->Visit(all, done));
    EXPECT_EQ(done.visited.size(), 2u);

    // A child's own stop only ends its subtree; the parent goes on.
    RecordingVisitor stopChild;
    const QuadTreeNode* first = root->mChildren[0].get();
    stopChild.stop = [first](const QuadTreeNode& n) { return &n == first; };
    EXPECT_FALSE(root->Visit(all, stopChild));
    EXPECT_EQ(stopChild.visited.size(), 5u);
}

TEST(LooseQuadTree, CoincidentSegmentsEndTheBuild)
{
    struct Case {
        const char* name;
        std::vector<collision_test::SegDef> segs;
    } cases[] = {
        {"two zero-length at one place", {{5, 5, 5, 5}, {5, 5, 5, 5}}},
        {"one zero-length", {{5, 5, 5, 5}}},
        {"many copies of one point", std::vector<collision_test::SegDef>(50, {-3, 7, -3, 7})},
        {"a point among others", {{0, 0, 100, 0}, {70, 70, 70, 70}, {70, 70, 70, 70}, {0, 100, 100, 100}}},
    };
    for (const Case& c : cases) {
        Owned o;
        for (const auto& d : c.segs) o.Add({d.x0, d.y0}, {d.x1, d.y1});
        std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
        size_t stored = 0;
        ForEachNode(root.get(), 0, [&](const QuadTreeNode& n, int) { stored += n.mSegments.size(); });
        EXPECT_EQ(stored, c.segs.size()) << c.name;
        EXPECT_LE(Depth(root.get()), QuadTreeNode::kMaxDepth) << c.name;
    }
    // Points that all coincide cannot be divided: they stay in the one node.
    Owned o;
    o.Add({5, 5}, {5, 5});
    o.Add({5, 5}, {5, 5});
    std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
    EXPECT_EQ(root->mSegments.size(), 2u);
    EXPECT_EQ(Depth(root.get()), 0);
}

TEST(LooseQuadTree, DepthIsLimited)
{
    // Segments shrinking towards a point nest one level per segment; the
    // limit keeps the remainder in the deepest node.
    Owned o;
    float size = 1.0e6f;
    for (int i = 0; i < 200; ++i, size *= 0.5f) o.Add({0, 0}, {size, size});
    std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
    EXPECT_LE(Depth(root.get()), QuadTreeNode::kMaxDepth);
    size_t stored = 0;
    ForEachNode(root.get(), 0, [&](const QuadTreeNode& n, int) { stored += n.mSegments.size(); });
    EXPECT_EQ(stored, 200u);
}

TEST(LooseQuadTree, RebuildingReplacesBoundsAndChildren)
{
    Owned a;
    a.Add({0, 0}, {10, 0});
    a.Add({0, 100}, {100, 100});
    QuadTreeNode node;
    node.AddSegments(a.list);
    Owned b;
    b.Add({500, 500}, {510, 500});
    b.Add({500, 600}, {600, 600});
    node.AddSegments(b.list);
    EXPECT_EQ(node.mBounds.mMin, Vect2(500, 500));
    ASSERT_TRUE(node.mChildren[QuadTreeNode::kLowerLeft]);
    EXPECT_EQ(node.mChildren[QuadTreeNode::kLowerLeft]->mSegments.front(), b.list[0]);
}

TEST(LooseQuadTree, RandomTreesHoldEverySegmentOnceInAFittingNode)
{
    // Every segment sits in exactly one node, inside that node's bounds, and a
    // walk offers it whenever its own box touches the query box.
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        collision_test::Rng rng(seed);
        Owned o;
        for (const auto& d : collision_test::RandomLevel(rng, rng.Int(1, 120), 500)) o.Add({d.x0, d.y0}, {d.x1, d.y1});
        std::unique_ptr<QuadTreeNode> root(QuadTreeNode::CreateLooseQuadTree(o.list));
        std::map<const cCollisionSegment*, int> seen;
        ForEachNode(root.get(), 0, [&](const QuadTreeNode& n, int) {
            for (const cCollisionSegment* s : n.mSegments) {
                ++seen[s];
                EXPECT_TRUE(IntersectionTests::IsInside(n.mBounds, s->mSegment));
            }
            for (const auto& c : n.mChildren)
                if (c) {
                    EXPECT_LE(n.mBounds.mMin.x, c->mBounds.mMin.x);
                    EXPECT_GE(n.mBounds.mMax.y, c->mBounds.mMax.y);
                }
        });
        ASSERT_EQ(seen.size(), o.list.size()) << seed;
        for (auto& [s, count] : seen) ASSERT_EQ(count, 1) << seed;

        for (int q = 0; q < 20; ++q) {
            Vect2 a(rng.Grid(-600, 600), rng.Grid(-600, 600));
            Vect2 b = a + Vect2(rng.Grid(0, 200), rng.Grid(0, 200));
            AxisAlignedBox2d box(a, b);
            struct Collect : QuadTreeNode::Visitor {
                std::map<const cCollisionSegment*, int> offered;
                bool visitnode(const QuadTreeNode& n) override
                {
                    for (const cCollisionSegment* s : n.mSegments) ++offered[s];
                    return false;
                }
            } collect;
            root->Visit(box, collect);
            for (const cCollisionSegment* s : o.list) {
                const bool touches =
                    IntersectionTests::IsIntersecting(AxisAlignedBox2d(s->mSegment.mStart, s->mSegment.mEnd), box);
                auto it = collect.offered.find(s);
                if (touches) {
                    ASSERT_TRUE(it != collect.offered.end()) << seed;
                }
                if (it != collect.offered.end()) {
                    ASSERT_EQ(it->second, 1) << seed;
                }
            }
        }
    }
}
