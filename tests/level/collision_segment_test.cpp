#include <gtest/gtest.h>

#include <vector>

#include "level/collision_segment.h"
#include "level/collision_world.h"

using namespace Sim;

namespace {

// A world that holds its segments by value, joins set by hand.
class FakeWorld : public cCollisionWorld {
public:
    std::vector<cCollisionSegment> mSegs;

    unsigned Add(Vect2 a, Vect2 b, bool oneSided = false)
    {
        unsigned id = unsigned(mSegs.size());
        mSegs.emplace_back(7, id, Segment2d(a, b), oneSided, TagSet{});
        return id;
    }
    cCollisionSegment& operator[](unsigned id) { return mSegs[id]; }

    Vect2 GetOffset() const override { return Vect2::Zero; }
    bool GetFirstCollision(const Vect2&, const Vect2&, float, const cCollisionSegment*&, CollisionPoint&) const override
    {
        return false;
    }
    const cCollisionSegment* GetCollisionSegment(unsigned id) const override
    {
        return id < mSegs.size() ? &mSegs[id] : nullptr;
    }
    cCollisionSegment* GetCollisionSegment(unsigned id) override { return id < mSegs.size() ? &mSegs[id] : nullptr; }
};

// Joins both ends of a pair, as the owning world does.
void JoinEnds(cCollisionSegment& a, bool aStart, cCollisionSegment& b, bool bStart, eSegJoin k)
{
    if (aStart)
        a.AddStartNeighbour(b.mID, k);
    else
        a.AddEndNeighbour(b.mID, k);
    if (bStart)
        b.AddStartNeighbour(a.mID, k);
    else
        b.AddEndNeighbour(a.mID, k);
}

}  // namespace

TEST(CollisionSegment, ConstructorFillsFieldsAndClassifies)
{
    TagSet tags;
    tags.m_tags = {11, 22};
    cCollisionSegment s(3, 9, Segment2d(Vect2(0, 0), Vect2(10, 0)), true, tags);
    EXPECT_EQ(s.mWorldID, 3u);
    EXPECT_EQ(s.mID, 9u);
    EXPECT_TRUE(s.mOneSided);
    EXPECT_EQ(s.mTags.m_tags, tags.m_tags);
    EXPECT_EQ(s.mPlatformID, kNoID);
    EXPECT_EQ(s.mWallID, kNoID);
    EXPECT_TRUE(s.mStartNeighbours.empty());
    EXPECT_TRUE(s.mEndNeighbours.empty());
    EXPECT_EQ(s.mSegment.mLength, 10.0f);
}

TEST(CollisionSegment, KindFollowsDirection)
{
    struct Case {
        Vect2 a, b;
        eSegType kind;
    } cases[] = {
        {{0, 0}, {0, 10}, kSegWall},        // up
        {{0, 10}, {0, 0}, kSegWall},        // down
        {{5, 5}, {5, 5}, kSegWall},         // zero length
        {{0, 0}, {0.0005f, 10}, kSegWall},  // |dir.x| < 0.001
        {{0, 0}, {10, 0}, kSegFloor},       // flat, left to right
        {{0, 0}, {10, 0.005f}, kSegFloor},  // |dir.y| < 0.001
        {{10, 0}, {0, 0}, kSegCeiling},     // flat, right to left
        {{10, 0}, {0, 5}, kSegCeiling},     // sloped, right to left
        {{0, 0}, {10, 5}, kSegSlope},       // rising slope
        {{0, 5}, {10, 0}, kSegSlope},       // falling slope
        {{0, 0}, {0.02f, 10}, kSegSlope},   // nearly vertical but drawn left to right
    };
    for (const Case& c : cases) {
        cCollisionSegment s(0, 0, Segment2d(c.a, c.b), false, TagSet{});
        EXPECT_EQ(s.mSegType, c.kind) << c.a << " -> " << c.b;
    }
}

TEST(CollisionSegment, AddNeighbourKeepsOrderAndDuplicates)
{
    cCollisionSegment s(0, 0, Segment2d(Vect2(0, 0), Vect2(10, 0)), false, TagSet{});
    s.AddStartNeighbour(4, kJoinFloor);
    s.AddStartNeighbour(4, kJoinFloor);
    s.AddEndNeighbour(2, kJoinCorner);
    ASSERT_EQ(s.mStartNeighbours.size(), 2u);
    EXPECT_EQ(s.mStartNeighbours[1].mID, 4u);
    ASSERT_EQ(s.mEndNeighbours.size(), 1u);
    EXPECT_EQ(s.mEndNeighbours[0].mJoinType, kJoinCorner);
}

TEST(CollisionSegment, LedgesAtFloorEnds)
{
    struct Case {
        bool oneSided;
        std::vector<eSegJoin> startJoins;
        bool leftLedge;
    } cases[] = {
        {true, {}, true},                         // one-way platform: an open end is a ledge
        {false, {}, false},                       // a solid floor's open end is not
        {false, {kJoinSlopeLedge}, false},        // 5 does not count
        {true, {kJoinOneWay}, false},             // 2 does not count, even one-sided
        {false, {kJoinFloor, kJoinLedge}, true},  // any 4
    };
    for (const Case& c : cases) {
        FakeWorld w;
        unsigned f = w.Add({0, 0}, {100, 0}, c.oneSided);
        for (eSegJoin j : c.startJoins) w[f].AddStartNeighbour(99, j);
        EXPECT_EQ(w[f].HasLeftLedge(), c.leftLedge);
        // The end list is empty: a ledge exactly for a one-way platform.
        EXPECT_EQ(w[f].HasRightLedge(), c.oneSided);
    }
}

TEST(CollisionSegment, QueriesAnswerFalseOnTheWrongKind)
{
    FakeWorld w;
    unsigned wall = w.Add({0, 0}, {0, 100});
    unsigned ceiling = w.Add({100, 0}, {0, 0});
    unsigned floor = w.Add({0, 0}, {100, 0});
    for (unsigned id : {wall, ceiling}) {
        w[id].AddStartNeighbour(floor, kJoinCorner);
        w[id].AddEndNeighbour(floor, kJoinCorner);
        unsigned out = 1234;
        EXPECT_FALSE(w[id].HasLeftCorner());
        EXPECT_FALSE(w[id].HasRightCorner());
        EXPECT_FALSE(w[id].GetLeftWallID(out));
        EXPECT_FALSE(w[id].GetRightWallID(out));
        EXPECT_FALSE(w[id].GetClosestLedgeWallSegID({0, 0}, out));
        EXPECT_FALSE(w[id].HasLeftLedge());
        EXPECT_EQ(out, 1234u);
    }
    w[floor].AddStartNeighbour(wall, kJoinCorner);
    w[floor].AddEndNeighbour(wall, kJoinCeiling);
    w[floor].AddEndNeighbour(wall, kJoinLedge);
    unsigned out = 1234;
    EXPECT_FALSE(w[floor].HasCornerAtBottom());
    EXPECT_FALSE(w[floor].HasCeilingAtTop());
    EXPECT_FALSE(w[floor].HasLedgeAtTop());
    EXPECT_FALSE(w[floor].GetTopLedgeNeighbourID(out));
    EXPECT_FALSE(w[floor].GetBottomCornerNeighbourID(out));
    EXPECT_EQ(out, 1234u);
    EXPECT_EQ(w[floor].GetWallHeight(&w), 0.0f);
}

TEST(CollisionSegment, WallQueriesPickTheUpperAndLowerEnds)
{
    // The same joins on an upward and a downward wall: the answers follow the
    // ends' heights, not start and end.
    for (bool up : {true, false}) {
        FakeWorld w;
        unsigned wall = up ? w.Add({0, 0}, {0, 100}) : w.Add({0, 100}, {0, 0});
        unsigned ledge = w.Add({-50, 100}, {0, 100});
        unsigned corner = w.Add({0, 0}, {50, 0});
        unsigned ceiling = w.Add({50, 100}, {0, 100});
        auto& top = up ? w[wall].mEndNeighbours : w[wall].mStartNeighbours;
        auto& bottom = up ? w[wall].mStartNeighbours : w[wall].mEndNeighbours;
        top.push_back({kJoinCeiling, ceiling});
        top.push_back({kJoinLedge, ledge});
        bottom.push_back({kJoinFloor, 77});
        bottom.push_back({kJoinCorner, corner});
        unsigned id = 0;
        EXPECT_TRUE(w[wall].HasCornerAtBottom());
        EXPECT_TRUE(w[wall].HasCeilingAtTop());
        EXPECT_TRUE(w[wall].HasLedgeAtTop());
        ASSERT_TRUE(w[wall].GetTopLedgeNeighbourID(id));
        EXPECT_EQ(id, ledge);
        ASSERT_TRUE(w[wall].GetBottomCornerNeighbourID(id));
        EXPECT_EQ(id, corner);
    }
}

TEST(CollisionSegment, FlatWallTieBreaksDifferBetweenQueries)
{
    // A zero-length wall has equal end heights: the corner and ceiling queries
    // then read the end list for the bottom and the start list for the top,
    // the ledge and bottom-corner queries the other way round.
    FakeWorld w;
    unsigned wall = w.Add({0, 0}, {0, 0});
    w[wall].AddEndNeighbour(5, kJoinCorner);
    w[wall].AddStartNeighbour(6, kJoinCeiling);
    EXPECT_TRUE(w[wall].HasCornerAtBottom());
    EXPECT_TRUE(w[wall].HasCeilingAtTop());
    unsigned id = 0;
    EXPECT_FALSE(w[wall].GetBottomCornerNeighbourID(id));  // start list
    w[wall].AddEndNeighbour(8, kJoinLedge);
    EXPECT_TRUE(w[wall].HasLedgeAtTop());  // end list
    ASSERT_TRUE(w[wall].GetTopLedgeNeighbourID(id));
    EXPECT_EQ(id, 8u);
}

TEST(CollisionSegment, FloorCornersAndWallIds)
{
    FakeWorld w;
    unsigned floor = w.Add({0, 0}, {100, 0});
    w[floor].AddStartNeighbour(3, kJoinFloor);
    w[floor].AddStartNeighbour(4, kJoinCorner);
    w[floor].AddStartNeighbour(5, kJoinCorner);
    w[floor].AddEndNeighbour(6, kJoinLedge);
    unsigned id = 0;
    EXPECT_TRUE(w[floor].HasLeftCorner());
    EXPECT_FALSE(w[floor].HasRightCorner());
    ASSERT_TRUE(w[floor].GetLeftWallID(id));
    EXPECT_EQ(id, 4u);  // the first corner
    EXPECT_FALSE(w[floor].GetRightWallID(id));
    EXPECT_TRUE(w[floor].HasRightLedge());
}

TEST(CollisionSegment, ClosestLedgeWallSearchesTheNearerEnd)
{
    FakeWorld w;
    unsigned floor = w.Add({0, 0}, {100, 0});
    w[floor].AddStartNeighbour(1, kJoinSlopeLedge);
    w[floor].AddEndNeighbour(2, kJoinCorner);
    w[floor].AddEndNeighbour(3, kJoinLedge);
    struct Case {
        Vect2 point;
        bool found;
        unsigned id;
    } cases[] = {
        {{10, 0}, true, 1},   // nearer the start
        {{90, 5}, true, 3},   // nearer the end: the first 4 or 5 there
        {{50, 20}, true, 3},  // halfway: the end list
    };
    for (const Case& c : cases) {
        unsigned id = 999;
        EXPECT_EQ(w[floor].GetClosestLedgeWallSegID(c.point, id), c.found) << c.point;
        EXPECT_EQ(id, c.id) << c.point;
    }
}

TEST(CollisionSegment, WallHeightFollowsStackedWalls)
{
    FakeWorld w;
    unsigned a = w.Add({0, 0}, {0, 100});
    unsigned b = w.Add({0, 100}, {0, 150});
    unsigned c = w.Add({0, 225}, {0, 150});  // drawn downwards
    JoinEnds(w[a], false, w[b], true, kJoinWall);
    JoinEnds(w[b], false, w[c], false, kJoinWall);
    EXPECT_FLOAT_EQ(w[a].GetWallHeight(&w), 225.0f);
    EXPECT_FLOAT_EQ(w[b].GetWallHeight(&w), 125.0f);  // what lies below does not count
    EXPECT_FLOAT_EQ(w[c].GetWallHeight(&w), 75.0f);
    EXPECT_FLOAT_EQ(w[c].FollowWallHeight(&w, false), 150.0f);
    EXPECT_FLOAT_EQ(w[a].FollowWallHeight(&w, false), 0.0f);
}

TEST(CollisionSegment, WallHeightStopsAtNonWallsUnknownIdsAndTheFirstJoin)
{
    FakeWorld w;
    unsigned a = w.Add({0, 0}, {0, 100});
    unsigned floor = w.Add({0, 100}, {50, 100});
    unsigned b = w.Add({0, 100}, {0, 300});
    w[a].AddEndNeighbour(floor, kJoinWall);  // a kind-3 join naming a floor
    w[a].AddEndNeighbour(b, kJoinWall);      // never followed: only the first counts
    EXPECT_FLOAT_EQ(w[a].GetWallHeight(&w), 100.0f);

    FakeWorld w2;
    unsigned c = w2.Add({0, 0}, {0, 40});
    w2[c].AddEndNeighbour(12345, kJoinWall);
    EXPECT_FLOAT_EQ(w2[c].GetWallHeight(&w2), 40.0f);
}

TEST(CollisionSegment, WallHeightEndsOnWallsDrawnOverEachOther)
{
    // A two-sided wall drawn as two opposite segments joins at both ends; the
    // chain must not run back and forth between them.
    FakeWorld w;
    unsigned a = w.Add({0, 0}, {0, 100});
    unsigned b = w.Add({0, 100}, {0, 0});
    JoinEnds(w[b], true, w[a], false, kJoinWall);
    JoinEnds(w[b], false, w[a], true, kJoinWall);
    EXPECT_FLOAT_EQ(w[a].GetWallHeight(&w), 100.0f);
    EXPECT_FLOAT_EQ(w[b].GetWallHeight(&w), 100.0f);
    EXPECT_FLOAT_EQ(w[a].FollowWallHeight(&w, false), 0.0f);
}

TEST(CollisionSegment, SpreadIdsFloodAlongTheirJoinKind)
{
    FakeWorld w;
    unsigned f0 = w.Add({0, 0}, {10, 0});
    unsigned f1 = w.Add({10, 0}, {20, 5});
    unsigned f2 = w.Add({20, 5}, {30, 5});
    unsigned f3 = w.Add({30, 5}, {40, 5});
    unsigned wall = w.Add({0, 0}, {0, 50});
    JoinEnds(w[f0], false, w[f1], true, kJoinFloor);
    JoinEnds(w[f1], false, w[f2], true, kJoinFloor);
    JoinEnds(w[f2], false, w[f3], true, kJoinLedge);  // not a floor join: stops here
    JoinEnds(w[f0], true, w[wall], true, kJoinCorner);
    w[f2].SpreadPlatformID(&w, 4);
    EXPECT_EQ(w[f0].mPlatformID, 4u);
    EXPECT_EQ(w[f1].mPlatformID, 4u);
    EXPECT_EQ(w[f2].mPlatformID, 4u);
    EXPECT_EQ(w[f3].mPlatformID, kNoID);
    EXPECT_EQ(w[wall].mPlatformID, kNoID);
    EXPECT_EQ(w[f0].mWallID, kNoID);
}

TEST(CollisionSegment, SpreadOnASegmentWithAnIdChangesNothing)
{
    FakeWorld w;
    unsigned a = w.Add({0, 0}, {10, 0});
    unsigned b = w.Add({10, 0}, {20, 0});
    JoinEnds(w[a], false, w[b], true, kJoinFloor);
    w[a].mPlatformID = 1;
    w[a].SpreadPlatformID(&w, 2);
    EXPECT_EQ(w[a].mPlatformID, 1u);
    EXPECT_EQ(w[b].mPlatformID, kNoID);

    unsigned c = w.Add({0, 0}, {0, 10});
    unsigned d = w.Add({0, 10}, {0, 20});
    JoinEnds(w[c], false, w[d], true, kJoinWall);
    w[d].mWallID = 3;
    w[c].SpreadWallID(&w, 5);
    EXPECT_EQ(w[c].mWallID, 5u);
    EXPECT_EQ(w[d].mWallID, 3u);
}

TEST(CollisionSegment, SpreadReachesAVeryLongChain)
{
    // Deep chains must not exhaust the stack.
    FakeWorld w;
    const unsigned n = 100000;
    w.mSegs.reserve(n);
    for (unsigned i = 0; i < n; ++i) w.Add({float(i), 0}, {float(i + 1), 0});
    for (unsigned i = 0; i + 1 < n; ++i) JoinEnds(w[i], false, w[i + 1], true, kJoinFloor);
    w[n / 2].SpreadPlatformID(&w, 0);
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(w[i].mPlatformID, 0u) << i;
}

TEST(CollisionSegment, SiblingsComeFromTheWorld)
{
    FakeWorld w;
    unsigned a = w.Add({0, 0}, {10, 0});
    unsigned b = w.Add({10, 0}, {20, 0});
    const FakeWorld& cw = w;
    EXPECT_EQ(w[a].GetSiblingByID(&cw, b), &w[b]);
    EXPECT_EQ(w[a].GetSiblingByID(&w, b), &w[b]);
    EXPECT_EQ(w[a].GetSiblingByID(&w, 2), nullptr);
}
