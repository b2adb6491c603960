#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/path.h"
#include "path_world.h"
#include "support/log_capture.h"

using namespace AI;
using namespace pathtest;

namespace {

template <class T>
std::vector<char> PathfinderSerializeWrite(T& value, SerializerMetaData* meta = nullptr)
{
    std::vector<char> bytes;
    Serializer s(bytes, meta);
    value.Serialize(s);
    return bytes;
}

template <class T>
bool PathfinderSerializeRead(T& value, const std::vector<char>& bytes)
{
    BinaryReaderChecked reader(bytes);
    Serializer s(reader);
    value.Serialize(s);
    return !s.Failed();
}

void PutU32(std::vector<char>& b, uint32_t v)
{
    char raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}

// A pathfinder holding two jumpers and blocked pairs under both.
void Fill(cPathfinder& pf)
{
    sPathingCaps a = Jumper(), b = Jumper();
    b.mJumpSpeed = 650;
    a.GetJumpID(pf);
    b.GetJumpID(pf);
    cPath path;
    // Islands far apart: every search fails and is recorded.
    pf.CalculatePath(Vect2(250, 150), Vect2(2050, 150), a, path);
    pf.CalculatePath(Vect2(250, 150), Vect2(3850, 150), a, path);
    pf.CalculatePath(Vect2(2050, 150), Vect2(250, 150), b, path);
}

std::vector<Seg> PathfinderSerializeIslands()
{
    return {Floor(100, 400, 100), Floor(1900, 2200, 100), Floor(3700, 4000, 100)};
}

}  // namespace

TEST(PathfinderSerialize, RoundTripsBlockedPathsAndJumpers)
{
    test_support::LogCapture log;
    PathWorld world(PathfinderSerializeIslands());
    cPathfinder& pf = world.Pathfinder();
    Fill(pf);
    ASSERT_EQ(pf.GetBlockedPaths().size(), 2u);
    ASSERT_EQ(pf.GetBlockedPaths().at(0).at(0), (std::set<unsigned>{1, 2}));
    const std::vector<char> bytes = PathfinderSerializeWrite(pf);
    // Jumper entries: count, key, start count, key, goal count, goals.
    const size_t blocked = 4 + (4 + 4 + 4 + 4 + 8) + (4 + 4 + 4 + 4 + 4);
    EXPECT_EQ(bytes.size(), blocked + 4 + 2 * sPathingCaps::kSerializedSize);

    PathWorld other(PathfinderSerializeIslands());
    cPathfinder& copy = other.Pathfinder();
    sPathingCaps stale = Jumper(5);
    stale.mJumpSpeed = 1;
    stale.GetJumpID(copy);
    ASSERT_TRUE(PathfinderSerializeRead(copy, bytes));
    EXPECT_EQ(copy.GetBlockedPaths(), pf.GetBlockedPaths());
    ASSERT_EQ(copy.GetJumpCaps().size(), 2u);
    EXPECT_TRUE(copy.GetJumpCaps()[1].IsSameJumper(pf.GetJumpCaps()[1]));
    EXPECT_EQ(PathfinderSerializeWrite(copy), bytes);

    SerializerMetaData meta;
    PathfinderSerializeWrite(pf, &meta);
    EXPECT_EQ(meta.GetRecords()[0].Name(), "cPathfinder");
    EXPECT_EQ(meta.GetRecords()[1].Name(), "mBlockedPaths");
}

TEST(PathfinderSerialize, AKeyReadTwiceKeepsItsFirstValue)
{
    std::vector<char> b;
    PutU32(b, 2);  // two jumpers, both id 4
    for (uint32_t goal : {9u, 8u}) {
        PutU32(b, 4);
        PutU32(b, 1);
        PutU32(b, 0);
        PutU32(b, 1);
        PutU32(b, goal);
    }
    PutU32(b, 0);  // no jumpers
    PathWorld world(PathfinderSerializeIslands());
    cPathfinder& pf = world.Pathfinder();
    ASSERT_TRUE(PathfinderSerializeRead(pf, b));
    EXPECT_EQ(pf.GetBlockedPaths().at(4).at(0), (std::set<unsigned>{9}));
}

TEST(PathfinderSerialize, AStartSavedWithNoGoalsIsDropped)
{
    // The pathfinder keeps its blocked paths as pairs: a start with no goals
    // blocks nothing and is not written back; the rest of its jumper is.
    std::vector<char> b;
    for (uint32_t w : {1u, 4u, 2u, 3u, 0u, 5u, 1u, 6u, 0u}) PutU32(b, w);
    PathWorld world(PathfinderSerializeIslands());
    cPathfinder& pf = world.Pathfinder();
    ASSERT_TRUE(PathfinderSerializeRead(pf, b));
    sPathingCaps caps = Jumper();
    caps.mJumpID = 4;
    EXPECT_TRUE(pf.IsKnownBlocked(5, 6, caps));
    EXPECT_FALSE(pf.IsKnownBlocked(3, 6, caps));
    EXPECT_EQ(pf.GetBlockedPaths(), (cPathfinder::BlockedPaths{{4, {{5, {6}}}}}));
    std::vector<char> expected;
    for (uint32_t w : {1u, 4u, 1u, 5u, 1u, 6u, 0u}) PutU32(expected, w);
    EXPECT_EQ(PathfinderSerializeWrite(pf), expected);
}

TEST(PathfinderSerialize, HostileCountsFailCleanly)
{
    test_support::LogCapture log;
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
    } cases[] = {
        {"huge jumper count", {0xFFFFFFFFu}},
        {"huge start count", {1, 0, 0x40000000u}},
        {"huge goal count", {1, 0, 1, 3, 0x7FFFFFFFu}},
        {"huge caps count", {0, 0x10000000u}},
        {"caps cut short", {0, 1, 0, 0}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        std::vector<char> b;
        for (uint32_t w : c.words) PutU32(b, w);
        PathWorld world(PathfinderSerializeIslands());
        cPathfinder& pf = world.Pathfinder();
        Fill(pf);
        EXPECT_FALSE(PathfinderSerializeRead(pf, b)) << c.what;
        EXPECT_TRUE(pf.GetBlockedPaths().empty()) << c.what;
        EXPECT_TRUE(pf.GetJumpCaps().empty()) << c.what;
    }
}

TEST(PathSerialize, RoundTripsAndRefusesHostileCounts)
{
    test_support::LogCapture log;
    cPath path;
    sPathTransition t;
    t.mTransitionType = TRANSITION_JUMP;
    t.mJumpType = JUMP_LEFT;
    t.mSourcePlatform = 1;
    t.mDestPlatform = 2;
    t.mSourcePos = Vect2(1, 2);
    t.mDestPos = Vect2(3, 4);
    path.AddTransition(t);
    t.mDestPlatform = 3;
    path.AddTransition(t);
    const std::vector<char> bytes = PathfinderSerializeWrite(path);
    ASSERT_EQ(bytes.size(), 4 + 2 * sPathTransition::kSerializedSize + 1 + 4);
    cPath back;
    ASSERT_TRUE(PathfinderSerializeRead(back, bytes));
    EXPECT_EQ(PathfinderSerializeWrite(back), bytes);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetGoalPlatform(), 3u);
    EXPECT_EQ(back.GetTransitions()[1].mJumpType, JUMP_LEFT);

    for (uint32_t count : {0xFFFFFFFFu, 3u}) {
        std::vector<char> hostile;
        PutU32(hostile, count);
        hostile.insert(hostile.end(), bytes.begin() + 4, bytes.end());
        cPath victim = path;
        EXPECT_FALSE(PathfinderSerializeRead(victim, hostile)) << count;
        EXPECT_TRUE(victim.GetTransitions().empty()) << count;
        EXPECT_FALSE(victim.IsValid()) << count;
    }
}

namespace {

// The blocked-path question asked of the maps themselves.
bool PlainKnownBlocked(const cPathfinder::BlockedPaths& blocked, unsigned jumpID, unsigned start, unsigned goal)
{
    const auto jumper = blocked.find(jumpID);
    if (jumper == blocked.end()) return false;
    const auto from = jumper->second.find(start);
    return from != jumper->second.end() && from->second.count(goal) != 0;
}

}  // namespace

TEST(PathfinderBlocked, KnownBlockedAnswersAsTheMaps)
{
    test_support::LogCapture log;
    struct Case {
        const char* what;
        std::vector<uint32_t> words;  // a saved pathfinder with no jumpers' caps
        bool search;                  // then record failed searches on top
    } cases[] = {
        {"nothing blocked", {0, 0}, false},
        {"only searches", {0, 0}, true},
        {"one jumper", {1, 0, 1, 2, 2, 9, 1, 0}, false},
        {"jumpers out of order, extreme platforms",
         {3, 7, 1, 0xFFFFFFFEu, 2, 0, 0xFFFFFFFFu, 0, 2, 1, 1, 3, 2, 0, 5, 2, 1, 3, 3, 5, 1, 2, 0, 0},
         false},
        {"saved pairs, then searches among them", {2, 0, 2, 0, 1, 3, 1, 1, 0, 1, 1, 1, 1, 9, 0}, true},
    };
    const unsigned platforms[] = {0, 1, 2, 3, 5, 9, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (const Case& c : cases) {
        std::vector<char> b;
        for (uint32_t w : c.words) PutU32(b, w);
        PathWorld world(PathfinderSerializeIslands());
        cPathfinder& pf = world.Pathfinder();
        ASSERT_TRUE(PathfinderSerializeRead(pf, b)) << c.what;
        if (c.search) Fill(pf);
        int blocked = 0;
        for (unsigned jumpID = 0; jumpID < 9; ++jumpID) {
            sPathingCaps caps = Jumper();
            caps.mJumpID = jumpID;
            for (unsigned start : platforms)
                for (unsigned goal : platforms) {
                    const bool plain = PlainKnownBlocked(pf.GetBlockedPaths(), jumpID, start, goal);
                    blocked += plain;
                    EXPECT_EQ(pf.IsKnownBlocked(start, goal, caps), plain)
                        << c.what << ": jumper " << jumpID << " from " << start << " to " << goal;
                }
        }
        // The table must exercise both answers where it stores anything.
        EXPECT_EQ(blocked == 0, pf.GetBlockedPaths().empty()) << c.what;
    }
}
