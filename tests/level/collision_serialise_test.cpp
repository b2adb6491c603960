#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "collision_test_util.h"
#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "level/map_collision.h"
#include "tests/foundation/streams_log_capture.h"

using namespace Sim;

namespace {

cCollisionSegment MakeSegment()
{
    TagSet tags;
    tags.m_tags = {0xDEADBEEF, 7};
    cCollisionSegment s(2, 9, Segment2d(Vect2(1.5f, -2), Vect2(81.5f, -2)), true, tags);
    s.AddStartNeighbour(4, kJoinCorner);
    s.AddStartNeighbour(3, kJoinFloor);
    s.AddEndNeighbour(11, kJoinOneWay);
    s.mPlatformID = 6;
    s.mWallID = 5;
    return s;
}

template <class T>
T At(const std::vector<char>& bytes, size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

}  // namespace

TEST(CollisionSerialise, SegmentRoundTripKeepsJoinsInOrderButNotTheWallId)
{
    cCollisionSegment original = MakeSegment();
    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    out.Serialize(original, "segment");

    // Segment 16, ids 8, kind 4, flag 1, platform 4, joins 4 + 2 * 8 and
    // 4 + 8, tags 4 + 2 * 4.
    ASSERT_EQ(bytes.size(), 16u + 8 + 4 + 1 + 4 + 20 + 12 + 12);
    EXPECT_EQ(At<uint32_t>(bytes, 16), 9u);        // mID
    EXPECT_EQ(At<uint32_t>(bytes, 20), 2u);        // mWorldID
    EXPECT_EQ(At<int32_t>(bytes, 24), kSegFloor);  // mSegType
    EXPECT_EQ(bytes[28], 1);                       // mOneSided
    EXPECT_EQ(At<uint32_t>(bytes, 29), 6u);        // mPlatformID, then no wall id
    EXPECT_EQ(At<uint32_t>(bytes, 33), 2u);        // start join count
    EXPECT_EQ(At<int32_t>(bytes, 37), kJoinCorner);
    EXPECT_EQ(At<uint32_t>(bytes, 41), 4u);

    std::vector<std::string> names;
    for (const auto& r : meta.GetRecords()) names.push_back(r.Name());
    const std::vector<std::string> expectedStart = {
        "segment", "cCollisionSegment", "mSegment",  "Segment2d", "mStart",      "mEnd",
        "mID",     "mWorldID",          "mSegType",  "mOneSided", "mPlatformID", "mStartNeighbours",
        "_0000",   "sNeighbourInfo",    "mJoinType", "mID"};
    ASSERT_GE(names.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expectedStart.size()), expectedStart);
    // The tags come last: their field, the tag set's block and its list.
    const std::vector<std::string> tail = {"mTags", "SimTags", "m_tags", "_0000", "_0001"};
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - tail.size(), names.end()), tail);
    EXPECT_EQ(std::count(names.begin(), names.end(), "mWallID"), 0);

    cCollisionSegment back;
    back.mStartNeighbours.push_back({kJoinWall, 99});  // replaced on reading
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    in.Serialize(back, nullptr);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(back.mSegment.mStart, original.mSegment.mStart);
    EXPECT_EQ(back.mSegment.mEnd, original.mSegment.mEnd);
    EXPECT_EQ(back.mSegment.mNormal, original.mSegment.mNormal);
    EXPECT_EQ(back.mSegment.mLength, original.mSegment.mLength);
    EXPECT_EQ(back.mID, 9u);
    EXPECT_EQ(back.mWorldID, 2u);
    EXPECT_EQ(back.mSegType, kSegFloor);
    EXPECT_TRUE(back.mOneSided);
    EXPECT_EQ(back.mPlatformID, 6u);
    EXPECT_EQ(back.mWallID, kNoID);
    ASSERT_EQ(back.mStartNeighbours.size(), 2u);
    EXPECT_EQ(back.mStartNeighbours[0].mJoinType, kJoinCorner);
    EXPECT_EQ(back.mStartNeighbours[0].mID, 4u);
    EXPECT_EQ(back.mStartNeighbours[1].mJoinType, kJoinFloor);
    EXPECT_EQ(back.mStartNeighbours[1].mID, 3u);
    ASSERT_EQ(back.mEndNeighbours.size(), 1u);
    EXPECT_EQ(back.mEndNeighbours[0].mJoinType, kJoinOneWay);
    EXPECT_EQ(back.mTags.m_tags, original.mTags.m_tags);

    // Writing what was read gives the same bytes.
    std::vector<char> again;
    Serializer out2(again, nullptr);
    out2.Serialize(back, nullptr);
    EXPECT_EQ(again, bytes);
}

TEST(CollisionSerialise, EveryLevelSegmentRoundTrips)
{
    collision_test::Rng rng(77);
    auto m = collision_test::BuildLevel(collision_test::RandomLevel(rng, 60, 300));
    std::vector<char> bytes;
    Serializer out(bytes, nullptr);
    for (auto& s : m->mSegments) out.Serialize(*s, nullptr);
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    for (const auto& s : m->mSegments) {
        cCollisionSegment back;
        in.Serialize(back, nullptr);
        ASSERT_FALSE(in.Failed());
        EXPECT_EQ(back.mID, s->mID);
        EXPECT_EQ(back.mSegType, s->mSegType);
        EXPECT_EQ(back.mPlatformID, s->mPlatformID);
        ASSERT_EQ(back.mStartNeighbours.size(), s->mStartNeighbours.size());
        ASSERT_EQ(back.mEndNeighbours.size(), s->mEndNeighbours.size());
        for (size_t i = 0; i < s->mEndNeighbours.size(); ++i) {
            EXPECT_EQ(back.mEndNeighbours[i].mID, s->mEndNeighbours[i].mID);
            EXPECT_EQ(back.mEndNeighbours[i].mJoinType, s->mEndNeighbours[i].mJoinType);
        }
    }
    EXPECT_EQ(in.GetReader().BytesLeft(), 0u);
}

TEST(CollisionSerialise, TruncatedSegmentFailsTheReader)
{
    cCollisionSegment original = MakeSegment();
    std::vector<char> bytes;
    Serializer out(bytes, nullptr);
    out.Serialize(original, nullptr);
    for (size_t cut : {size_t(0), size_t(10), size_t(35), bytes.size() - 1}) {
        Serializer in(BinaryReaderChecked(bytes.data(), int(cut)));
        cCollisionSegment back;
        in.Serialize(back, nullptr);
        EXPECT_TRUE(in.Failed()) << cut;
    }
}

// ---- shimmy tracks ----

namespace {

struct TrackWriter {
    BinaryWriter w;
    void Point(float x, float y)
    {
        w.Write(x);
        w.Write(y);
    }
    void Tags(std::vector<uint32_t> tags)
    {
        w.Write(int32_t(tags.size()));
        for (uint32_t t : tags) w.Write(t);
    }
    std::vector<char> Bytes() const { return std::vector<char>(w.GetData(), w.GetData() + w.GetDataSize()); }
};

}  // namespace

TEST(ShimmyTracks, ThreePointsMakeTwoSegments)
{
    TrackWriter t;
    t.w.Write(uint32_t(1));  // one track
    t.w.Write(uint32_t(3));
    t.Point(0, 0);
    t.Tags({10, 20});
    t.Point(100, 0);
    t.Tags({30});
    t.Point(100, 100);
    std::vector<char> bytes = t.Bytes();
    BinaryReaderChecked reader(bytes.data(), int(bytes.size()));
    MapCollision m;
    ASSERT_TRUE(m.LoadShimmyTracks(reader));
    EXPECT_EQ(reader.BytesLeft(), 0u);
    ASSERT_EQ(m.mShimmyTracks.size(), 1u);
    const auto& segs = m.mShimmyTracks[0].mSegments;
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].mStartPoint, Vect2(0, 0));
    EXPECT_EQ(segs[0].mEndPoint, Vect2(100, 0));
    EXPECT_EQ(segs[0].mSegment.mDirection, Vect2(1, 0));
    EXPECT_EQ(segs[0].mTags.m_tags, (std::vector<unsigned>{10, 20}));
    EXPECT_EQ(segs[1].mStartPoint, Vect2(100, 0));
    EXPECT_EQ(segs[1].mEndPoint, Vect2(100, 100));
    EXPECT_EQ(segs[1].mSegment.mDirection, Vect2(0, 1));
    EXPECT_EQ(segs[1].mSegment.mLength, 100.0f);
    EXPECT_EQ(segs[1].mTags.m_tags, (std::vector<unsigned>{30}));
}

TEST(ShimmyTracks, SeveralTracksAreNumberedInOrder)
{
    TrackWriter t;
    t.w.Write(uint32_t(2));
    for (float y : {5.0f, 9.0f}) {
        t.w.Write(uint32_t(2));
        t.Point(0, y);
        t.Tags({});
        t.Point(50, y);
    }
    std::vector<char> bytes = t.Bytes();
    BinaryReaderChecked reader(bytes.data(), int(bytes.size()));
    MapCollision m;
    ASSERT_TRUE(m.LoadShimmyTracks(reader));
    ASSERT_EQ(m.mShimmyTracks.size(), 2u);
    EXPECT_EQ(m.mShimmyTracks[1].mSegments[0].mStartPoint, Vect2(0, 9));
}

TEST(ShimmyTracks, BadRecordsAreRefusedWithALogLine)
{
    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* logged;
        size_t tracksKept;
    };
    std::vector<Case> cases;
    for (uint32_t points : {0u, 1u}) {
        TrackWriter t;
        t.w.Write(uint32_t(2));
        t.w.Write(uint32_t(2));  // a good first track
        t.Point(0, 0);
        t.Tags({});
        t.Point(10, 0);
        t.w.Write(points);
        t.Point(1, 1);
        t.Tags({});
        t.Point(2, 2);
        cases.push_back({points == 0 ? "no points" : "one point", t.Bytes(), "at least 2 are needed", 1});
    }
    {
        TrackWriter t;
        t.w.Write(uint32_t(1));
        t.w.Write(uint32_t(0x40000000));  // far more points than bytes
        t.Point(0, 0);
        t.Tags({});
        t.Point(1, 0);
        cases.push_back({"huge point count", t.Bytes(), "do not fit", 0});
    }
    {
        TrackWriter t;
        t.w.Write(uint32_t(1));
        t.w.Write(uint32_t(2));
        t.Point(0, 0);
        t.Tags({1, 2, 3});
        t.Point(1, 0);
        std::vector<char> bytes = t.Bytes();
        bytes.resize(bytes.size() - 3);
        cases.push_back({"truncated last point", bytes, "run past the end", 0});
    }
    {
        TrackWriter t;
        t.w.Write(uint32_t(1));
        t.w.Write(uint32_t(3));
        t.Point(0, 0);
        t.Tags({});
        t.Point(1, 0);
        t.w.Write(int32_t(-1));  // a negative tag count
        t.Point(2, 0);
        t.Point(3, 0);
        cases.push_back({"negative tag count", t.Bytes(), "run past the end", 0});
    }
    {
        TrackWriter t;
        t.w.Write(uint32_t(1000000));
        cases.push_back({"huge track count", t.Bytes(), "tracks do not fit", 0});
    }
    for (const Case& c : cases) {
        GameLogCapture log;
        BinaryReaderChecked reader(c.bytes.data(), int(c.bytes.size()));
        MapCollision m;
        EXPECT_FALSE(m.LoadShimmyTracks(reader)) << c.name;
        EXPECT_EQ(log.Count(c.logged), 1) << c.name;
        EXPECT_EQ(m.mShimmyTracks.size(), c.tracksKept) << c.name;
        for (const ShimmyTrack& track : m.mShimmyTracks) EXPECT_FALSE(track.mSegments.empty()) << c.name;
    }
}

TEST(CollisionLog, FinalizingLogsItsDuration)
{
    GameLogCapture log;
    collision_test::BuildLevel({{0, 0, 10, 0}});
    EXPECT_EQ(log.Count("Finalize Collision elapsed time: "), 1);
    EXPECT_EQ(log.Count("ms"), 1);
}
