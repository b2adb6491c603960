#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai_caps/pathing_caps.h"
#include "foundation/lua/lua_object.h"

using AI::sPathingCaps;

namespace {

// Runs the chunk and loads its "Pathfinder" table into a fresh set.
sPathingCaps LoadCaps(const char* chunk)
{
    LuaObject lua;
    lua.NewState(nullptr);
    EXPECT_TRUE(lua.DoString(chunk)) << chunk;
    sPathingCaps caps;
    caps.mJumpID = 5;
    EXPECT_TRUE(lua.PushTable("Pathfinder")) << chunk;
    caps.LoadFromLua(lua);
    lua.PopTable();
    return caps;
}

std::vector<char> Write(sPathingCaps& caps)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    caps.Serialize(s);
    return bytes;
}

float F(const std::vector<char>& b, size_t at)
{
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

TEST(PathingCaps, DefaultsAndLuaKeys)
{
    const sPathingCaps d;
    EXPECT_EQ(d.mMaxFallDownHeight, 0.0f);
    EXPECT_EQ(d.mGravityMult, 1.0f);
    EXPECT_EQ(d.mCollisionRadius, 32.0f);
    EXPECT_FALSE(d.mCanJump || d.mCanDoubleJump || d.mCanWallClimb || d.mCanJumpDownThroughOneWayPlatform);
    EXPECT_EQ(d.mJumpID, sPathingCaps::kNoJumpID);

    const sPathingCaps full = LoadCaps(R"(Pathfinder = {
        canjump = true, jumpspeed = 600, jumpangle = 1.25, candoublejump = true, doublejumpspeed = 400,
        doublejumpangle = 1.5, hopheight = 40, fallheight = 300, canwallclimb = true, canwallslide = true,
        canwalljump = true, walljumpspeed = 500, walljumpangle = 0.75, aircontrolvelocity = 250, canjumpdown = true })");
    EXPECT_TRUE(full.mCanJump && full.mCanDoubleJump && full.mCanWallClimb && full.mCanWallSlide && full.mCanWallJump &&
                full.mCanJumpDownThroughOneWayPlatform);
    EXPECT_EQ(full.mJumpSpeed, 600.0f);
    EXPECT_EQ(full.mJumpAngle, 1.25f);
    EXPECT_EQ(full.mDoubleJumpSpeed, 400.0f);
    EXPECT_EQ(full.mDoubleJumpAngle, 1.5f);
    EXPECT_EQ(full.mMaxHopUpHeight, 40.0f);
    EXPECT_EQ(full.mMaxFallDownHeight, 300.0f);
    EXPECT_EQ(full.mWallJumpSpeed, 500.0f);
    EXPECT_EQ(full.mWallJumpAngle, 0.75f);
    EXPECT_EQ(full.mAirControlVelocity, 250.0f);
    // Loading again drops the cached id.
    EXPECT_EQ(full.mJumpID, sPathingCaps::kNoJumpID);
    // Not read from the table: the attribute loader copies them from the physics.
    EXPECT_EQ(full.mGravityMult, 1.0f);
    EXPECT_EQ(full.mCollisionRadius, 32.0f);
}

TEST(PathingCaps, KeysOfTheWrongTypeLeaveTheField)
{
    const sPathingCaps onlySpeed = LoadCaps("Pathfinder = { jumpspeed = 0 }");
    EXPECT_EQ(onlySpeed.mJumpSpeed, 0.0f);
    EXPECT_FALSE(onlySpeed.mCanJump);
    EXPECT_EQ(onlySpeed.GetMaxJumpHeight(), 0.0f);

    // A number is not a boolean, and a table is not a number.
    const sPathingCaps wrong = LoadCaps("Pathfinder = { canjump = 1, canjumpdown = 'yes', fallheight = {} }");
    EXPECT_FALSE(wrong.mCanJump);
    EXPECT_FALSE(wrong.mCanJumpDownThroughOneWayPlatform);
    EXPECT_EQ(wrong.mMaxFallDownHeight, 0.0f);

    const sPathingCaps zeroSpeedJumper = LoadCaps("Pathfinder = { canjump = true, jumpspeed = 0 }");
    EXPECT_TRUE(zeroSpeedJumper.mCanJump);
    EXPECT_EQ(zeroSpeedJumper.GetMaxJumpHeight(), 0.0f);
}

TEST(PathingCaps, MaxJumpHeightAddsBothJumpsWhole)
{
    struct Case {
        bool jump, doubleJump;
        float speed, doubleSpeed, gravity, expected;
    } cases[] = {
        {true, true, 600, 400, 1, 360000.0f / 1883.52f + 160000.0f / 1883.52f},
        {true, false, 600, 400, 1, 360000.0f / 1883.52f},
        {false, true, 600, 400, 1, 160000.0f / 1883.52f},
        {true, true, 600, 400, 2, (360000.0f / 1883.52f + 160000.0f / 1883.52f) / 2},
        {false, false, 600, 400, 1, 0},
    };
    for (const Case& c : cases) {
        sPathingCaps caps;
        caps.mCanJump = c.jump;
        caps.mCanDoubleJump = c.doubleJump;
        caps.mJumpSpeed = c.speed;
        caps.mDoubleJumpSpeed = c.doubleSpeed;
        caps.mGravityMult = c.gravity;
        EXPECT_NEAR(caps.GetMaxJumpHeight(), c.expected, 1e-3f);
    }
    sPathingCaps both;
    both.mCanJump = both.mCanDoubleJump = true;
    both.mJumpSpeed = 600;
    both.mDoubleJumpSpeed = 400;
    EXPECT_NEAR(both.GetMaxJumpHeight(), 276.08f, 0.005f);
}

TEST(PathingCaps, SameJumperComparesOnlyJumpPhysics)
{
    sPathingCaps base;
    base.mCanJump = true;
    base.mJumpSpeed = 0.5f;
    base.mJumpAngle = 1.0f;
    base.mAirControlVelocity = 0.25f;
    struct Case {
        const char* what;
        void (*change)(sPathingCaps&);
        bool same;
    } cases[] = {
        {"fall height", [](sPathingCaps& c) { c.mMaxFallDownHeight = 999; }, true},
        {"hop height", [](sPathingCaps& c) { c.mMaxHopUpHeight = 5; }, true},
        {"wall climb", [](sPathingCaps& c) { c.mCanWallClimb = true; }, true},
        {"radius", [](sPathingCaps& c) { c.mCollisionRadius = 64; }, true},
        {"jump down", [](sPathingCaps& c) { c.mCanJumpDownThroughOneWayPlatform = true; }, true},
        {"wall jump", [](sPathingCaps& c) { c.mWallJumpSpeed = 100; }, true},
        {"speed 1e-7 apart", [](sPathingCaps& c) { c.mJumpSpeed += 1e-7f; }, true},
        {"speed 1e-5 apart", [](sPathingCaps& c) { c.mJumpSpeed += 1e-5f; }, false},
        {"angle", [](sPathingCaps& c) { c.mJumpAngle += 1e-5f; }, false},
        {"air control", [](sPathingCaps& c) { c.mAirControlVelocity += 1e-5f; }, false},
        {"gravity", [](sPathingCaps& c) { c.mGravityMult = 1.5f; }, false},
        {"can jump", [](sPathingCaps& c) { c.mCanJump = false; }, false},
        {"double jump", [](sPathingCaps& c) { c.mCanDoubleJump = true; }, false},
        {"double speed", [](sPathingCaps& c) { c.mDoubleJumpSpeed = 1; }, false},
        {"double angle", [](sPathingCaps& c) { c.mDoubleJumpAngle = 1; }, false},
    };
    for (const Case& c : cases) {
        sPathingCaps other = base;
        c.change(other);
        EXPECT_EQ(base.IsSameJumper(other), c.same) << c.what;
        EXPECT_EQ(other.IsSameJumper(base), c.same) << c.what;
    }
}

TEST(PathingCaps, JumpIdIsAskedOnceAndCached)
{
    struct Registry : AI::cJumpRegistry {
        unsigned GetJumpID(const sPathingCaps&) override { return mNext++; }
        unsigned mNext = 7;
    } registry;
    sPathingCaps caps;
    EXPECT_EQ(caps.GetJumpID(registry), 7u);
    EXPECT_EQ(caps.GetJumpID(registry), 7u);
    EXPECT_EQ(registry.mNext, 8u);
    const sPathingCaps copy = caps;
    EXPECT_EQ(copy.GetJumpID(registry), 7u);
}

TEST(PathingCaps, SerialisedFormIs54BytesInStreamOrder)
{
    sPathingCaps caps;
    caps.mGravityMult = 1.5f;
    caps.mCollisionRadius = 40;
    caps.mCanJump = true;
    caps.mJumpSpeed = 600;
    caps.mJumpAngle = 1.25f;
    caps.mDoubleJumpSpeed = 400;
    caps.mDoubleJumpAngle = 1.5f;
    caps.mMaxHopUpHeight = 20;
    caps.mMaxFallDownHeight = 300;
    caps.mCanWallSlide = true;
    caps.mWallJumpSpeed = 7;
    caps.mWallJumpAngle = 8;
    caps.mAirControlVelocity = 250;
    caps.mCanJumpDownThroughOneWayPlatform = true;
    caps.mJumpID = 3;
    const std::vector<char> b = Write(caps);
    ASSERT_EQ(b.size(), sPathingCaps::kSerializedSize);
    ASSERT_EQ(b.size(), 54u);
    // Gravity and radius first, hop height before fall height.
    EXPECT_EQ(F(b, 0), 1.5f);
    EXPECT_EQ(F(b, 4), 40.0f);
    EXPECT_EQ(b[8], 1);
    EXPECT_EQ(F(b, 9), 600.0f);
    EXPECT_EQ(F(b, 13), 1.25f);
    EXPECT_EQ(b[17], 0);
    EXPECT_EQ(F(b, 18), 400.0f);
    EXPECT_EQ(F(b, 22), 1.5f);
    EXPECT_EQ(F(b, 26), 20.0f);
    EXPECT_EQ(F(b, 30), 300.0f);
    EXPECT_EQ(std::vector<char>(b.begin() + 34, b.begin() + 37), (std::vector<char>{0, 1, 0}));
    EXPECT_EQ(F(b, 37), 7.0f);
    EXPECT_EQ(F(b, 41), 8.0f);
    EXPECT_EQ(F(b, 45), 250.0f);
    EXPECT_EQ(b[49], 1);
    uint32_t id;
    std::memcpy(&id, b.data() + 50, 4);
    EXPECT_EQ(id, 3u);

    sPathingCaps back;
    BinaryReaderChecked reader(b);
    Serializer in(reader);
    back.Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(Write(back), b);
    EXPECT_EQ(back.mJumpID, 3u);

    // Cut short: the reader fails instead of reading past the end.
    const std::vector<char> cut(b.begin(), b.begin() + 30);
    BinaryReaderChecked shortReader(cut);
    Serializer shortIn(shortReader);
    sPathingCaps partial;
    partial.Serialize(shortIn);
    EXPECT_TRUE(shortIn.Failed());
}

TEST(PathingCaps, RecordsFieldNamesUnderItsGroup)
{
    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer s(bytes, &meta);
    sPathingCaps caps;
    caps.Serialize(s);
    const auto& records = meta.GetRecords();
    ASSERT_EQ(records.size(), 19u);
    EXPECT_EQ(records[0].Name(), "pathingcaps");
    EXPECT_EQ(records[1].Name(), "mGravityMult");
    EXPECT_EQ(records[10].Name(), "mMaxFallDownHeight");
    // Record names hold at most 32 characters.
    EXPECT_EQ(records[17].Name(), "mCanJumpDownThroughOneWayPlatfor");
    EXPECT_EQ(records[18].Name(), "mJumpID");
    EXPECT_EQ(records[18].mType, SerializerMetaData::MetaData::TYPE_UINT32);
    EXPECT_EQ(records[3].mType, SerializerMetaData::MetaData::TYPE_BOOL);
}
