#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "level/moving_platform_manager.h"

using namespace Sim;

namespace {

cMovingPlatform Template(Vect2 base, Vect2 movement, bool startEnabled, const char* tags, bool bar = true)
{
    cMovingPlatform p;
    p.SetVisualizerHash(Util::HashI(tags));
    if (bar)
        p.GenerateBar(2, 1);
    else
        p.GenerateOneWay(2);
    cMovingPlatformPath path;
    path.AddPathSeg(cMovingPlatformPathSegment::CreateLinearPath(movement, 1.0f));
    path.mName = tags;
    p.SetPath(path);
    p.mBasePosition = base;
    p.mStartEnabled = startEnabled;
    p.mTags.LoadFromString(tags);
    return p;
}

std::vector<bool> Paused(const cMovingPlatformManager& m)
{
    std::vector<bool> out;
    for (unsigned i = 0; i < m.GetPlatformCount(); ++i) out.push_back(m.GetPlatform(i)->mPaused);
    return out;
}

}  // namespace

TEST(MovingPlatformManager, ResetNumbersCopiesAsCollisionWorlds)
{
    EXPECT_EQ(cMovingPlatformManager::mComponentID, 0xCB42430Cu);
    std::vector<cMovingPlatform> templates = {Template({0, 0}, {10, 0}, true, "a"),
                                              Template({500, 0}, {0, 10}, false, "b"),
                                              Template({1000, 0}, {10, 10}, true, "a b")};
    cMovingPlatformManager m(nullptr);
    EXPECT_EQ(m.GetHashName(), cMovingPlatformManager::mComponentID);
    m.OnResetPre(templates);
    ASSERT_EQ(m.GetPlatformCount(), 3u);
    for (unsigned i = 0; i < 3; ++i)
        for (const cCollisionSegment& s : m.GetPlatform(i)->mSegments) EXPECT_EQ(s.mWorldID, i + 1);
    EXPECT_EQ(m.GetPlatform(3), nullptr);
    EXPECT_EQ(m.GetCollisionSegment(3, 0), nullptr);
    EXPECT_EQ(m.GetCollisionSegment(1, 4), nullptr);
    EXPECT_EQ(m.GetCollisionSegment(1, 2), &m.GetPlatform(1)->mSegments[2]);
    EXPECT_EQ(Paused(m), (std::vector<bool>{false, true, false}));
    // The templates themselves are untouched.
    EXPECT_EQ(templates[0].mSegments[0].mWorldID, kNoID);

    m.DoUpdate(0.5f);
    EXPECT_EQ(m.GetPlatform(0)->GetOffset(), Vect2(5, 0));
    EXPECT_EQ(m.GetPlatform(1)->GetOffset(), Vect2(500, 0));
    EXPECT_EQ(m.GetPlatform(2)->GetMovement(), Vect2(5, 5));

    // A platform added later takes the next world number.
    m.AddPlatform(Template({0, 900}, {0, 0}, false, "c"));
    EXPECT_EQ(m.GetPlatform(3)->mSegments[0].mWorldID, 4u);

    // A second reset starts everything again from the templates.
    m.OnResetPre(templates);
    ASSERT_EQ(m.GetPlatformCount(), 3u);
    EXPECT_EQ(m.GetPlatform(0)->GetOffset(), Vect2(0, 0));
}

TEST(MovingPlatformManager, SwitchingByTag)
{
    std::vector<cMovingPlatform> templates = {Template({0, 0}, {1, 0}, true, "lift"),
                                              Template({0, 0}, {1, 0}, false, "lift door"),
                                              Template({0, 0}, {1, 0}, false, "door")};
    cMovingPlatformManager m(nullptr);
    m.OnResetPre(templates);
    const unsigned lift = Util::HashI("lift");
    const unsigned door = Util::HashI("door");
    const std::vector<bool> start{false, true, true};
    ASSERT_EQ(Paused(m), start);

    m.TogglePlatforms(lift);
    EXPECT_EQ(Paused(m), (std::vector<bool>{true, false, true}));
    m.TogglePlatforms(lift);
    EXPECT_EQ(Paused(m), start);

    m.TurnOnPlatforms(door);
    EXPECT_EQ(Paused(m), (std::vector<bool>{false, false, false}));
    m.TurnOffPlatforms(lift);
    EXPECT_EQ(Paused(m), (std::vector<bool>{true, true, false}));
    m.TurnOffPlatforms(Util::HashI("nothing"));
    m.TurnOnPlatforms(Util::HashI("nothing"));
    EXPECT_EQ(Paused(m), (std::vector<bool>{true, true, false}));

    m.OnResetPre(templates);
    EXPECT_EQ(Paused(m), start);
}

TEST(MovingPlatformManager, FirstHitIsTheEarliestAsALevelPoint)
{
    cMovingPlatformManager m(nullptr);
    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    EXPECT_FALSE(m.GetFirstCollision(Vect2(0, 10), Vect2(0, -10), 0.0f, seg, cp));

    // Base (100, 40) with a path already at (0, 10).
    cMovingPlatform raised = Template({100, 40}, {0, 10}, true, "", false);
    raised.mPath.mPlayMode = cMovingPlatformPath::kOnce;
    m.AddPlatform(raised);
    m.DoUpdate(1.0f);
    m.DoUpdate(1.0f);  // at rest at its end, so it no longer moves
    ASSERT_EQ(m.GetPlatform(0)->GetOffset(), Vect2(100, 50));
    ASSERT_TRUE(m.GetFirstCollision(Vect2(110, 70), Vect2(110, 30), 0.0f, seg, cp));
    EXPECT_EQ(seg, &m.GetPlatform(0)->mSegments[0]);
    EXPECT_NEAR(cp.mPoint.x, 110.0f, 1e-4f);
    EXPECT_NEAR(cp.mPoint.y, 50.0f, 1e-4f);
    EXPECT_NEAR(cp.mTime, 0.5f, 1e-5f);

    // A later platform that is hit earlier wins; one hit at the same time does not.
    m.AddPlatform(Template({110, 60}, {0, 0}, false, "", false));
    m.AddPlatform(Template({110, 60}, {0, 0}, false, "", false));
    ASSERT_TRUE(m.GetFirstCollision(Vect2(110, 70), Vect2(110, 30), 0.0f, seg, cp));
    EXPECT_EQ(seg, &m.GetPlatform(1)->mSegments[0]);
    EXPECT_EQ(seg->mWorldID, 2u);
    EXPECT_NEAR(cp.mPoint.y, 60.0f, 1e-4f);
    EXPECT_NEAR(cp.mTime, 0.25f, 1e-5f);

    // A miss leaves the caller's outputs alone.
    const cCollisionSegment* keep = nullptr;
    CollisionPoint untouched(Vect2(1, 1), Vect2(2, 2), 0.75f);
    EXPECT_FALSE(m.GetFirstCollision(Vect2(900, 70), Vect2(900, 30), 0.0f, keep, untouched));
    EXPECT_EQ(keep, nullptr);
    EXPECT_EQ(untouched.mTime, 0.75f);
}

// The early out compares against radius^2 + mMaxRadSq, which is tighter than
// (radius + platform radius)^2: a cast between the two is skipped even though
// the platform alone would report a hit.
TEST(MovingPlatformManager, EarlyOutUsesTheSumOfSquares)
{
    cMovingPlatformManager m(nullptr);
    m.AddPlatform(Template({0, 0}, {0, 0}, false, "", false));  // plank to +-64, mMaxRadSq 4096
    const cMovingPlatform& plank = *m.GetPlatform(0);
    const float radius = 36.0f;
    const float tight = std::sqrt(radius * radius + plank.mMaxRadSq);  // ~73.4
    const float loose = radius + std::sqrt(plank.mMaxRadSq);           // 100
    const float x = 94.0f;
    ASSERT_GT(x, tight);
    ASSERT_LT(x, loose);

    const cCollisionSegment* seg = nullptr;
    CollisionPoint cp;
    EXPECT_TRUE(plank.GetFirstCollision(Vect2(x, 50), Vect2(x, -50), radius, seg, cp));
    EXPECT_FALSE(m.GetFirstCollision(Vect2(x, 50), Vect2(x, -50), radius, seg, cp));
    // Inside the tight distance the platform is asked.
    EXPECT_TRUE(m.GetFirstCollision(Vect2(70, 50), Vect2(70, -50), radius, seg, cp));
}

// The packet's basic-item records: position, look and name, in packet order.
std::vector<std::tuple<Vect2, uint32_t, std::string>> Records(const cMovingPlatformManager& m)
{
    Replay::sReplayPacket packet;
    m.SaveToPacket(packet);
    std::vector<std::tuple<Vect2, uint32_t, std::string>> out;
    for (const auto& r : packet.mRenderables) {
        EXPECT_EQ(r->GetTypeID(), Replay::sBasicItemReplayPacket::kTypeID);
        const auto& b = static_cast<const Replay::sBasicItemReplayPacket&>(*r);
        out.emplace_back(b.mPosition, b.mBankHash, b.mName);
    }
    return out;
}

TEST(MovingPlatformManager, PacketRecordsEveryPlatform)
{
    cMovingPlatformManager m(nullptr);
    EXPECT_TRUE(Records(m).empty());

    m.OnResetPre({Template({1, 2}, {0, 0}, true, "first"), Template({30000, -9000}, {0, 0}, true, "far")});
    const auto records = Records(m);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::make_tuple(Vect2(1, 2), Util::HashI("first"), std::string("first")));
    EXPECT_EQ(records[1], std::make_tuple(Vect2(30000, -9000), Util::HashI("far"), std::string("far")));
}

TEST(MovingPlatformManager, RestoreKeepsEveryPlatformsLookAndName)
{
    const std::vector<cMovingPlatform> templates = {Template({0, 0}, {10, 0}, true, "crane"),
                                                    Template({500, 0}, {0, 10}, true, "lift")};
    cMovingPlatformManager m(nullptr);
    m.OnResetPre(templates);
    m.DoUpdate(0.4f);
    std::vector<char> bytes;
    Serializer out(bytes, nullptr);
    m.Serialize(out);

    // The same level after its reset, as a snapshot restore finds it.
    cMovingPlatformManager back(nullptr);
    back.OnResetPre(templates);
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    back.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(Records(back), Records(m));
    EXPECT_EQ(std::get<2>(Records(back)[1]), "lift");

    // A failed read changes nothing.
    const auto kept = Records(back);
    Serializer cut(BinaryReaderChecked(bytes.data(), int(bytes.size() - 1)));
    back.Serialize(cut);
    EXPECT_TRUE(cut.Failed());
    EXPECT_EQ(Records(back), kept);
}

TEST(MovingPlatformManager, SerialiseRestoresWithoutRenumbering)
{
    cMovingPlatformManager m(nullptr);
    m.OnResetPre({Template({0, 0}, {10, 0}, true, "a"), Template({500, 0}, {0, 10}, false, "b")});
    m.DoUpdate(0.3f);

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    m.Serialize(out);
    ASSERT_GE(meta.GetRecords().size(), 2u);
    EXPECT_EQ(meta.GetRecords()[0].Name(), "cMovingPlatformManager");
    EXPECT_EQ(meta.GetRecords()[1].Name(), "count");
    uint32_t count;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2u);

    cMovingPlatformManager back(nullptr);
    back.AddPlatform(Template({0, 0}, {0, 0}, true, "stale"));
    back.AddPlatform(Template({0, 0}, {0, 0}, true, "stale"));
    back.AddPlatform(Template({0, 0}, {0, 0}, true, "stale"));
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    back.Serialize(in);
    ASSERT_FALSE(in.Failed());
    ASSERT_EQ(back.GetPlatformCount(), 2u);
    EXPECT_EQ(back.GetPlatform(1)->mSegments[0].mWorldID, 2u);
    EXPECT_EQ(back.GetPlatform(0)->GetOffset(), m.GetPlatform(0)->GetOffset());
    EXPECT_EQ(back.GetPlatform(1)->mPaused, true);

    std::vector<char> again;
    Serializer out2(again, nullptr);
    back.Serialize(out2);
    EXPECT_EQ(again, bytes);

    for (int i = 0; i < 10; ++i) {
        m.DoUpdate(0.2f);
        back.DoUpdate(0.2f);
        EXPECT_EQ(back.GetPlatform(0)->GetOffset(), m.GetPlatform(0)->GetOffset());
    }

    // An empty platform's record is the smallest a count can claim.
    cMovingPlatformManager emptyOne(nullptr);
    emptyOne.AddPlatform(cMovingPlatform());
    std::vector<char> emptyBytes;
    Serializer emptyOut(emptyBytes, nullptr);
    emptyOne.Serialize(emptyOut);
    EXPECT_EQ(emptyBytes.size(), 4u + 83u);

    // A count larger than the data, or a cut record, fails and leaves no platforms.
    std::vector<char> huge = bytes;
    const uint32_t lots = 0x40000000u;
    std::memcpy(huge.data(), &lots, 4);
    cMovingPlatformManager hugeBack(nullptr);
    Serializer hugeIn(BinaryReaderChecked(huge.data(), int(huge.size())));
    hugeBack.Serialize(hugeIn);
    EXPECT_TRUE(hugeIn.Failed());
    EXPECT_EQ(hugeBack.GetPlatformCount(), 0u);

    cMovingPlatformManager cutBack(nullptr);
    Serializer cutIn(BinaryReaderChecked(bytes.data(), int(bytes.size() - 3)));
    cutBack.Serialize(cutIn);
    EXPECT_TRUE(cutIn.Failed());
    EXPECT_EQ(cutBack.GetPlatformCount(), 0u);
}
