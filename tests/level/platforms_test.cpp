#include <gtest/gtest.h>

#include <deque>

#include "level/platforms.h"

using namespace Sim;

namespace {

struct Segs {
    std::deque<cCollisionSegment> store;
    const cCollisionSegment* Add(Vect2 a, Vect2 b)
    {
        store.emplace_back(0, unsigned(store.size()), Segment2d(a, b), false, TagSet{});
        return &store.back();
    }
    cCollisionSegment* Last() { return &store.back(); }
};

}  // namespace

TEST(Platform, SingleSlopeAnswers)
{
    Segs s;
    cPlatform p(3);
    p.AddSegment(s.Add({0, 0}, {100, 50}));
    p.Finalize();
    EXPECT_EQ(p.mID, 3u);
    EXPECT_FLOAT_EQ(p.GetProjected({25, 99}), 0.25f);
    EXPECT_FLOAT_EQ(p.GetProjected({150, 0}), 1.5f);  // not clamped
    float y = -1;
    ASSERT_TRUE(p.GetYPosForX(25, y));
    EXPECT_FLOAT_EQ(y, 12.5f);
    EXPECT_FALSE(p.GetYPosForX(150, y));
    EXPECT_FLOAT_EQ(y, 50.0f);  // the nearer end's y
    EXPECT_FALSE(p.GetYPosForX(-10, y));
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_EQ(p.GetLeftPos(), Vect2(0, 0));
    EXPECT_EQ(p.GetRightPos(), Vect2(100, 50));
    EXPECT_EQ(p.GetMidPoint(), Vect2(50, 25));
    EXPECT_EQ(p.GetParameterizedPosition(-1.0f), Vect2(0, 0));
    EXPECT_EQ(p.GetParameterizedPosition(0.5f), Vect2(50, 25));
    EXPECT_EQ(p.GetParameterizedPosition(3.0f), Vect2(100, 50));
}

TEST(Platform, SortsLeftToRightAndSharedEndsGoLeft)
{
    Segs s;
    cPlatform p(0);
    const cCollisionSegment* right = s.Add({100, 0}, {200, 40});
    const cCollisionSegment* left = s.Add({0, 0}, {100, 0});
    p.AddSegment(right);
    p.AddSegment(left);
    EXPECT_EQ(p.mMinX, 0.0f);
    EXPECT_EQ(p.mMaxX, 200.0f);
    p.Finalize();
    ASSERT_EQ(p.mSegments.size(), 2u);
    EXPECT_EQ(p.mSegments[0], left);
    EXPECT_EQ(p.GetSegmentAtX(100), left);  // its range includes its right end
    EXPECT_EQ(p.GetSegmentAtX(150), right);
    EXPECT_EQ(p.GetSegmentAtX(201), nullptr);
    EXPECT_EQ(p.GetLeftPos(), Vect2(0, 0));
    EXPECT_EQ(p.GetRightPos(), Vect2(200, 40));
    float y;
    ASSERT_TRUE(p.GetYPosForX(150, y));
    EXPECT_FLOAT_EQ(y, 20.0f);
}

TEST(Platform, MidPointOverAGapFallsBackToTheLeftEnd)
{
    Segs s;
    cPlatform p(0);
    p.AddSegment(s.Add({0, 10}, {40, 10}));
    p.AddSegment(s.Add({60, 10}, {100, 10}));
    p.Finalize();
    EXPECT_EQ(p.GetMidPoint(), Vect2(0, 10));
    // Nothing covers x = 50: the last segment's failed lookup leaves its start's y.
    float y = -1;
    EXPECT_FALSE(p.GetYPosForX(50, y));
    EXPECT_FLOAT_EQ(y, 10.0f);
}

TEST(Wall, StackedPiecesAddedTopFirst)
{
    Segs s;
    const cCollisionSegment* upper = s.Add({0, 100}, {0, 200});
    s.Last()->AddEndNeighbour(42, kJoinLedge);
    const cCollisionSegment* lower = s.Add({0, 0}, {0, 100});
    s.Last()->AddStartNeighbour(43, kJoinCorner);
    cWall w(5);
    w.AddSegment(upper);
    w.AddSegment(lower);
    EXPECT_EQ(w.mXPos, 0.0f);
    EXPECT_EQ(w.mBottomY, 0.0f);
    EXPECT_EQ(w.mTopY, 200.0f);
    w.Finalize();
    EXPECT_EQ(w.mSegments.front(), lower);
    EXPECT_EQ(w.GetLedgeSegID(), 42u);
    EXPECT_EQ(w.GetCornerSegID(), 43u);
    EXPECT_TRUE(w.HasLedgeAtTop());
    EXPECT_TRUE(w.HasBottomCorner());
    EXPECT_EQ(w.GetNormal(), lower->mSegment.mNormal);
    EXPECT_EQ(w.GetParameterizedPosition(0.25f), Vect2(0, 50));
    EXPECT_EQ(w.GetParameterizedPosition(7.0f), Vect2(0, 200));
}

TEST(Wall, XPosComesFromTheBottomSegmentNotTheFirstAdded)
{
    Segs s;
    cWall w(0);
    w.AddSegment(s.Add({10, 100}, {10, 0}));    // downwards, faces right
    w.AddSegment(s.Add({12, 100}, {12, 300}));  // slightly off, above
    EXPECT_EQ(w.mXPos, 10.0f);
    w.Finalize();
    EXPECT_EQ(w.GetXPos(), 10.0f);
    EXPECT_EQ(w.GetNormal(), Vect2(1, 0));

    cWall w2(1);
    w2.AddSegment(s.Add({12, 100}, {12, 300}));
    w2.AddSegment(s.Add({10, 100}, {10, 0}));
    w2.Finalize();
    EXPECT_EQ(w2.mXPos, 12.0f);      // first vertical segment added
    EXPECT_EQ(w2.GetXPos(), 10.0f);  // bottom segment
}

TEST(Wall, NoLedgeOrNoSegments)
{
    Segs s;
    cWall w(0);
    EXPECT_EQ(w.GetLedgeSegID(), kNoID);
    EXPECT_EQ(w.GetCornerSegID(), kNoID);
    EXPECT_FALSE(w.HasBottomCorner());
    EXPECT_FALSE(w.HasLedgeAtTop());
    EXPECT_EQ(w.GetXPos(), 0.0f);
    EXPECT_EQ(w.GetNormal(), Vect2(1, 0));
    w.AddSegment(s.Add({0, 0}, {0, 100}));
    s.Last()->AddEndNeighbour(9, kJoinCeiling);
    w.Finalize();
    EXPECT_EQ(w.GetLedgeSegID(), kNoID);
}

TEST(Wall, OnlyVerticalSegmentsSetTheExtent)
{
    Segs s;
    cWall w(0);
    w.AddSegment(s.Add({0, -50}, {30, 500}));  // not vertical: appended, extent untouched
    w.AddSegment(s.Add({5, 0}, {5, 100}));
    EXPECT_EQ(w.mSegments.size(), 2u);
    EXPECT_EQ(w.mBottomY, 0.0f);
    EXPECT_EQ(w.mTopY, 100.0f);
    EXPECT_EQ(w.mXPos, 5.0f);
}
