// Damage tables read from Lua, and the stored field order of a description.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "combat/damage_description.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/serializer.h"

namespace {

using Sim::ParseDamageTable;
using Sim::sDamageDescription;
using Util::HashI;

// Runs `entry = <table>` and parses the sub-table `name` of it into `d`.
bool DamageDescriptionParse(const std::string& table, sDamageDescription& d, const char* name = "damage")
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "entry = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("entry"));
    const bool found = ParseDamageTable(lua, d, name);
    EXPECT_EQ(lua.GetDepth(), 1) << "the sub-table is popped";
    return found;
}

// A description whose every field differs from the defaults.
sDamageDescription Filled()
{
    sDamageDescription d;
    d.mFreezeTime = 0.1f;
    d.mSelfFreezeTime = 0.2f;
    d.mBaseDamage = 7.0f;
    d.mSuggestedKnockbackSpeed = 300.0f;
    d.mSuggestedKnockbackAngle = 0.5f;
    d.mSuggestedKnockbackSpeedNoise = 3.0f;
    d.mSuggestedKnockbackAngleNoise = 0.25f;
    d.mSuggestedKnockbackProjectionSpeed = 50.0f;
    d.mTags.LoadFromString("kick");
    d.mNullifyTags.LoadFromString("punch");
    d.mHarmless = true;
    d.mNullAll = true;
    d.mNoCombo = true;
    d.mHasSuggestedKnockback = true;
    d.mHasSuggestedKnockbackProjectionSpeed = true;
    return d;
}

std::vector<char> Bytes(sDamageDescription d)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    d.Serialize(s);
    return bytes;
}

TEST(DamageTable, ReadsEveryKey)
{
    sDamageDescription d;
    ASSERT_TRUE(DamageDescriptionParse(
        "{ damage = { freezetime = 0.1, selffreezetime = 0.05, base = 12, harmless = true,"
        " nullall = true, knockbackspeed = 400, knockbackangle = 0.75, knockbackgroundspeed = 90,"
        " knockbackspeednoise = 20, knockbackanglenoise = 0.1, nocombo = true,"
        " tags = 'Unblockable keepfacing', nullifies = 'punch' } }",
        d));
    EXPECT_FLOAT_EQ(d.mFreezeTime, 0.1f);
    EXPECT_FLOAT_EQ(d.mSelfFreezeTime, 0.05f);
    EXPECT_FLOAT_EQ(d.mBaseDamage, 12.0f);
    EXPECT_TRUE(d.mHarmless);
    EXPECT_TRUE(d.mNullAll);
    EXPECT_FLOAT_EQ(d.mSuggestedKnockbackSpeed, 400.0f);
    EXPECT_FLOAT_EQ(d.mSuggestedKnockbackAngle, 0.75f);
    EXPECT_FLOAT_EQ(d.mSuggestedKnockbackProjectionSpeed, 90.0f);
    EXPECT_FLOAT_EQ(d.mSuggestedKnockbackSpeedNoise, 20.0f);
    EXPECT_FLOAT_EQ(d.mSuggestedKnockbackAngleNoise, 0.1f);
    EXPECT_TRUE(d.mNoCombo);
    EXPECT_TRUE(d.mHasSuggestedKnockback);
    EXPECT_TRUE(d.mHasSuggestedKnockbackProjectionSpeed);
    EXPECT_EQ(d.mTags.m_tags, (std::vector<unsigned>{HashI("unblockable"), HashI("keepfacing")}));
    EXPECT_EQ(d.mNullifyTags.m_tags, std::vector<unsigned>{HashI("punch")});
}

TEST(DamageTable, PresenceRulesAndMerging)
{
    struct Case {
        const char* what;
        const char* table;
        const char* name;
        bool found;
        bool knockback;   // mHasSuggestedKnockback afterwards
        bool projection;  // mHasSuggestedKnockbackProjectionSpeed afterwards
        float angle;
        float projectionSpeed;
        float base;
    };
    // Each case starts from Filled(): flags set, angle 0.5, ground speed 50, base 7.
    const Case cases[] = {
        {"a missing name changes nothing", "{ other = { base = 1 } }", "damage", false, true, true, 0.5f, 50, 7},
        {"a name that is not a table", "{ damage = 5 }", "damage", false, true, true, 0.5f, 50, 7},
        {"an angle without a speed clears the flag", "{ damage = { knockbackangle = 1.5 } }", "damage", true, false,
         false, 1.5f, 50, 7},
        {"ground speed 0 counts as present", "{ damage = { knockbackgroundspeed = 0 } }", "damage", true, false, true,
         0.5f, 0, 7},
        {"a speed that is not a number is absent", "{ damage = { knockbackspeed = true, base = 3 } }", "damage", true,
         false, false, 0.5f, 50, 3},
        {"another table name", "{ reduced = { base = 2, knockbackspeed = 10 } }", "reduced", true, true, false, 0.5f,
         50, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sDamageDescription d = Filled();
        EXPECT_EQ(DamageDescriptionParse(c.table, d, c.name), c.found);
        EXPECT_EQ(d.mHasSuggestedKnockback, c.knockback);
        EXPECT_EQ(d.mHasSuggestedKnockbackProjectionSpeed, c.projection);
        EXPECT_FLOAT_EQ(d.mSuggestedKnockbackAngle, c.angle);
        EXPECT_FLOAT_EQ(d.mSuggestedKnockbackProjectionSpeed, c.projectionSpeed);
        EXPECT_FLOAT_EQ(d.mBaseDamage, c.base);
        EXPECT_TRUE(d.mHarmless) << "booleans keep the caller's value when absent";
        if (!c.found) {
            EXPECT_EQ(Bytes(d), Bytes(Filled())) << "nothing at all changes";
        }
    }
}

TEST(DamageTable, TwoTablesGiveTheUnionOfTags)
{
    sDamageDescription d;
    ASSERT_TRUE(DamageDescriptionParse("{ damage = { tags = 'kick high', nullifies = 'a' } }", d));
    ASSERT_TRUE(DamageDescriptionParse("{ damage = { tags = 'HIGH low kick', nullifies = 'b a' } }", d));
    EXPECT_EQ(d.mTags.m_tags, (std::vector<unsigned>{HashI("kick"), HashI("high"), HashI("low")}));
    EXPECT_EQ(d.mNullifyTags.m_tags, (std::vector<unsigned>{HashI("a"), HashI("b")}));
}

TEST(DamageDescription, StreamOrderAndRoundTrip)
{
    sDamageDescription d = Filled();
    d.mHarmless = false;  // so the bools are told apart
    const std::vector<char> bytes = Bytes(d);

    // Expected stream built by hand in the stored order.
    std::vector<char> expected;
    BinaryWriter w(expected);
    auto f = [&](float v) { w.Write(v); };
    auto b = [&](bool v) { w.Write(uint8_t(v ? 1 : 0)); };
    auto tags = [&](const TagSet& t) {
        w.Write(uint32_t(t.m_tags.size()));
        for (unsigned tag : t.m_tags) w.Write(uint32_t(tag));
    };
    f(0.1f), f(0.2f), f(7.0f), b(false), b(true), b(true);
    f(300.0f), f(0.5f), f(3.0f), f(0.25f), f(50.0f), b(true);
    tags(d.mTags), tags(d.mNullifyTags), b(true);
    EXPECT_EQ(bytes, expected);

    sDamageDescription back;
    BinaryReaderChecked in(bytes);
    Serializer s(in);
    back.Serialize(s);
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(s.GetReader().BytesLeft(), 0u);
    EXPECT_EQ(Bytes(back), bytes);

    // A cut stream fails instead of reading past its end.
    const std::vector<char> cut(bytes.begin(), bytes.end() - 3);
    BinaryReaderChecked shortIn(cut);
    Serializer shortS(shortIn);
    sDamageDescription partial;
    partial.Serialize(shortS);
    EXPECT_TRUE(shortS.Failed());
}

}  // namespace
