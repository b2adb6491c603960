#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "level/moving_platform.h"

using namespace Sim;

namespace {

cMovingPlatformPath LinearPath(Vect2 movement, float duration, int32_t mode)
{
    cMovingPlatformPath path;
    path.mPlayMode = mode;
    path.AddPathSeg(cMovingPlatformPathSegment::CreateLinearPath(movement, duration));
    return path;
}

std::vector<unsigned> Ids(const std::vector<sNeighbourInfo>& joins)
{
    std::vector<unsigned> out;
    for (const sNeighbourInfo& j : joins) out.push_back(j.mID);
    return out;
}

std::vector<eSegJoin> Kinds(const std::vector<sNeighbourInfo>& joins)
{
    std::vector<eSegJoin> out;
    for (const sNeighbourInfo& j : joins) out.push_back(j.mJoinType);
    return out;
}

}  // namespace

TEST(MovingPlatform, OneWayPlankShape)
{
    cMovingPlatform p;
    p.GenerateOneWay(2);
    ASSERT_EQ(p.mSegments.size(), 1u);
    const cCollisionSegment& s = p.mSegments[0];
    EXPECT_EQ(s.mSegment.mStart, Vect2(-64, 0));
    EXPECT_EQ(s.mSegment.mEnd, Vect2(64, 0));
    EXPECT_TRUE(s.mOneSided);
    EXPECT_EQ(s.mSegType, kSegFloor);
    EXPECT_TRUE(s.mStartNeighbours.empty());
    EXPECT_TRUE(s.mEndNeighbours.empty());
    EXPECT_EQ(s.mID, 0u);
    EXPECT_EQ(s.mWorldID, kNoID);
    EXPECT_EQ(p.mBBMin, Vect2(-64, 0));
    EXPECT_EQ(p.mBBMax, Vect2(64, 0));
    EXPECT_EQ(p.mMaxRadSq, 4096.0f);
}

TEST(MovingPlatform, BarShapeJoinsAndBox)
{
    cMovingPlatform p(nullptr, 5);
    p.GenerateBar(1, 1);
    struct Row {
        Vect2 from, to;
        eSegType kind;
        std::vector<unsigned> startIds;
        std::vector<eSegJoin> startKinds;
        std::vector<unsigned> endIds;
        std::vector<eSegJoin> endKinds;
        Vect2 normal;
    } rows[] = {
        {{-32, 0}, {32, 0}, kSegFloor, {1}, {kJoinLedge}, {2}, {kJoinLedge}, {0, 1}},
        {{-32, -64}, {-32, 0}, kSegWall, {3}, {kJoinCeiling}, {0}, {kJoinLedge}, {-1, 0}},
        {{32, 0}, {32, -64}, kSegWall, {0}, {kJoinLedge}, {3}, {kJoinCeiling}, {1, 0}},
        {{32, -64}, {-32, -64}, kSegCeiling, {2}, {kJoinCeiling}, {1}, {kJoinCeiling}, {0, -1}},
    };
    ASSERT_EQ(p.mSegments.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        const cCollisionSegment& s = p.mSegments[i];
        const Row& r = rows[i];
        EXPECT_EQ(s.mID, i);
        EXPECT_EQ(s.mWorldID, 5u);
        EXPECT_FALSE(s.mOneSided);
        EXPECT_EQ(s.mSegment.mStart, r.from) << i;
        EXPECT_EQ(s.mSegment.mEnd, r.to) << i;
        EXPECT_EQ(s.mSegType, r.kind) << i;
        EXPECT_EQ(s.mSegment.mNormal, r.normal) << i;
        EXPECT_EQ(Ids(s.mStartNeighbours), r.startIds) << i;
        EXPECT_EQ(Kinds(s.mStartNeighbours), r.startKinds) << i;
        EXPECT_EQ(Ids(s.mEndNeighbours), r.endIds) << i;
        EXPECT_EQ(Kinds(s.mEndNeighbours), r.endKinds) << i;
        EXPECT_TRUE(s.mTags.m_tags.empty());
    }
    EXPECT_EQ(p.mBBMin, Vect2(-32, -64));
    EXPECT_EQ(p.mBBMax, Vect2(32, 0));
    EXPECT_EQ(p.mMaxRadSq, 5120.0f);

    // Ledges over both sides: the top's own queries see them.
    EXPECT_TRUE(p.mSegments[0].HasLeftLedge());
    EXPECT_TRUE(p.mSegments[0].HasRightLedge());
}

TEST(MovingPlatform, BoxAlwaysHoldsTheOrigin)
{
    cMovingPlatform p;
    p.AddSegment(cCollisionSegment(0, 77, Segment2d(Vect2(10, 20), Vect2(30, 20)), false, TagSet::kEmptyTags));
    EXPECT_EQ(p.mSegments[0].mID, 0u);
    EXPECT_EQ(p.mBBMin, Vect2(0, 0));
    EXPECT_EQ(p.mBBMax, Vect2(30, 20));
    EXPECT_EQ(p.mMaxRadSq, 1300.0f);
    p.AddSegment(cCollisionSegment(0, 77, Segment2d(Vect2(-40, -5), Vect2(-10, -5)), false, TagSet::kEmptyTags));
    EXPECT_EQ(p.mSegments[1].mID, 1u);
    EXPECT_EQ(p.mBBMin, Vect2(-40, -5));
    EXPECT_EQ(p.mMaxRadSq, 1625.0f);
}

TEST(MovingPlatform, IdsSetupAndStepping)
{
    cMovingPlatform p;
    EXPECT_EQ(p.mID, kNoID);
    p.GenerateBar(2, 1);
    p.SetID(3);
    for (const cCollisionSegment& s : p.mSegments) EXPECT_EQ(s.mWorldID, 3u);
    EXPECT_EQ(p.mID, kNoID);

    p.mBasePosition = Vect2(100, 50);
    p.mLastPathOffset = Vect2(7, 7);
    p.SetPath(LinearPath(Vect2(0, 60), 1.0f, cMovingPlatformPath::kPingPong));
    EXPECT_EQ(p.mPathOffset, Vect2(0, 0));
    EXPECT_EQ(p.mLastPathOffset, Vect2(7, 7));

    p.mStartEnabled = true;
    p.Initialize(nullptr);
    EXPECT_FALSE(p.mPaused);
    p.Update(0.25f);
    EXPECT_EQ(p.GetOffset(), Vect2(100, 65));
    EXPECT_EQ(p.GetMovement(), Vect2(0, 15));
    EXPECT_EQ(p.GetSpeed(), Vect2(0, 60));

    p.mPaused = true;
    p.Update(0.25f);
    EXPECT_EQ(p.GetMovement(), Vect2(0, 0));
    EXPECT_EQ(p.GetOffset(), Vect2(100, 65));

    // A copy is deep: stepping it leaves the original alone.
    cMovingPlatform copy(p);
    copy.mPaused = false;
    copy.Update(0.25f);
    copy.mSegments[0].mWorldID = 9;
    EXPECT_EQ(p.GetOffset(), Vect2(100, 65));
    EXPECT_EQ(p.mSegments[0].mWorldID, 3u);
    EXPECT_EQ(copy.GetOffset(), Vect2(100, 80));

    // Initialising again restarts the path; a platform not enabled at the start waits.
    copy.mStartEnabled = false;
    copy.Initialize(nullptr);
    EXPECT_TRUE(copy.mPaused);
    copy.Update(1.0f);
    EXPECT_EQ(copy.GetOffset(), Vect2(100, 50));

    EXPECT_EQ(p.GetCollisionSegment(3), &p.mSegments[3]);
    EXPECT_EQ(p.GetCollisionSegment(4), nullptr);
    const cMovingPlatform& cp = p;
    EXPECT_EQ(cp.GetCollisionSegment(0), &p.mSegments[0]);
    EXPECT_EQ(cp.GetCollisionSegment(kNoID), nullptr);
}

TEST(MovingPlatform, HitsAreReportedInLocalCoordinates)
{
    cMovingPlatform p;
    p.GenerateBar(2, 1);
    p.mBasePosition = Vect2(100, 50);

    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    ASSERT_TRUE(p.GetFirstCollision(Vect2(110, 60), Vect2(110, 40), 0.0f, seg, cp));
    EXPECT_EQ(seg, &p.mSegments[0]);
    EXPECT_NEAR(cp.mPoint.x, 10.0f, 1e-4f);
    EXPECT_NEAR(cp.mPoint.y, 0.0f, 1e-4f);
    EXPECT_NEAR(cp.mTime, 0.5f, 1e-4f);
    EXPECT_EQ(cp.mNormal, Vect2(0, 1));

    // From the right: the right side, not the top.
    ASSERT_TRUE(p.GetFirstCollision(Vect2(200, 20), Vect2(120, 20), 0.0f, seg, cp));
    EXPECT_EQ(seg->mID, 2u);
    EXPECT_NEAR(cp.mPoint.x, 64.0f, 1e-4f);
    EXPECT_NEAR(cp.mPoint.y, -30.0f, 1e-4f);

    // Far away, or on a platform without segments: nothing, outputs untouched.
    const cCollisionSegment* untouched = &p.mSegments[3];
    CollisionPoint keep(Vect2(1, 2), Vect2(3, 4), 0.25f);
    EXPECT_FALSE(p.GetFirstCollision(Vect2(500, 60), Vect2(500, 40), 0.0f, untouched, keep));
    cMovingPlatform empty;
    EXPECT_FALSE(empty.GetFirstCollision(Vect2(0, 10), Vect2(0, -10), 5.0f, untouched, keep));
    EXPECT_EQ(untouched, &p.mSegments[3]);
    EXPECT_EQ(keep.mTime, 0.25f);
}

TEST(MovingPlatform, EqualTimesGoToTheLowerIndex)
{
    // Two copies of one floor: both hit at the same time, the first is kept.
    cMovingPlatform p;
    p.GenerateOneWay(1);
    p.AddSegment(p.mSegments[0]);
    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    ASSERT_TRUE(p.GetFirstCollision(Vect2(0, 10), Vect2(0, -10), 0.0f, seg, cp));
    EXPECT_EQ(seg->mID, 0u);

    // A strictly earlier hit on a later segment wins.
    p.AddSegment(cCollisionSegment(0, 0, Segment2d(Vect2(-10, 5), Vect2(10, 5)), true, TagSet::kEmptyTags));
    ASSERT_TRUE(p.GetFirstCollision(Vect2(0, 10), Vect2(0, -10), 0.0f, seg, cp));
    EXPECT_EQ(seg->mID, 2u);
    EXPECT_NEAR(cp.mTime, 0.25f, 1e-5f);
}

TEST(MovingPlatform, ReplayRecord)
{
    cMovingPlatform p;
    p.SetVisualizerHash(0xABCDEF01u);
    cMovingPlatformPath path = LinearPath(Vect2(10, 0), 1.0f, cMovingPlatformPath::kOnce);
    path.mName = "crane_hook";
    p.SetPath(path);
    p.mBasePosition = Vect2(5, 6);
    Replay::sBasicItemReplayPacket r;
    r.mTime = 4.0f;
    r.mRotation = 2.0f;
    r.mLayer = 3;
    p.FillOutReplayPacket(r);
    EXPECT_EQ(r.mLayer, 0);
    EXPECT_EQ(r.mDepth, -10000);
    EXPECT_EQ(r.mBankHash, 0xABCDEF01u);
    EXPECT_EQ(r.mAnimHash, Util::HashI("platform"));
    EXPECT_EQ(r.mPosition, Vect2(5, 6));
    EXPECT_EQ(r.mRotation, 0.0f);
    EXPECT_EQ(r.mTime, 0.0f);
    EXPECT_EQ(r.mPlayMode, 1);
    EXPECT_EQ(r.mName, "crane_hook");
}

TEST(MovingPlatform, SerialiseRoundTrip)
{
    cMovingPlatform p(nullptr, 4);
    p.GenerateBar(3, 2);
    p.SetVisualizerHash(99);
    p.mTags.LoadFromString("lift  east");
    p.mStartEnabled = true;
    p.mBasePosition = Vect2(300, 200);
    p.SetPath(LinearPath(Vect2(0, 100), 2.0f, cMovingPlatformPath::kLoop));
    p.Initialize(nullptr);
    p.SetID(2);
    p.Update(0.5f);

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    p.Serialize(out);
    ASSERT_FALSE(meta.GetRecords().empty());
    EXPECT_EQ(meta.GetRecords()[0].Name(), "cMovingPlatform");

    cMovingPlatform back;
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    back.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(back.mID, 4u);
    EXPECT_EQ(back.mBBMin, p.mBBMin);
    EXPECT_EQ(back.mBBMax, p.mBBMax);
    EXPECT_EQ(back.mPathOffset, p.mPathOffset);
    EXPECT_EQ(back.mLastPathOffset, p.mLastPathOffset);
    EXPECT_EQ(back.mBasePosition, p.mBasePosition);
    EXPECT_EQ(back.mPaused, p.mPaused);
    EXPECT_EQ(back.mMaxRadSq, p.mMaxRadSq);
    EXPECT_EQ(back.mStartEnabled, true);
    EXPECT_EQ(back.mTags.m_tags, p.mTags.m_tags);
    EXPECT_EQ(back.mVisualizerHash, 0u);  // not saved
    ASSERT_EQ(back.mSegments.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.mSegments[i].mWorldID, 2u);
        EXPECT_EQ(back.mSegments[i].mSegment.mStart, p.mSegments[i].mSegment.mStart);
        EXPECT_EQ(Kinds(back.mSegments[i].mEndNeighbours), Kinds(p.mSegments[i].mEndNeighbours));
    }

    std::vector<char> again;
    Serializer out2(again, nullptr);
    back.Serialize(out2);
    EXPECT_EQ(again, bytes);

    p.Update(0.7f);
    back.Update(0.7f);
    EXPECT_EQ(back.GetOffset(), p.GetOffset());
    EXPECT_EQ(back.GetSpeed(), p.GetSpeed());

    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        cMovingPlatform partial;
        Serializer cutIn(BinaryReaderChecked(bytes.data(), int(cut)));
        partial.Serialize(cutIn);
        EXPECT_TRUE(cutIn.Failed()) << cut;
        partial.Update(0.1f);
    }
}
