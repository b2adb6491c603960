#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "tests/foundation/lua/lua_test_env.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class LuaObjectTest : public luatest::LuaEnv {};

const char* const kData = R"(
Ship = {
    name = "Kestrel",
    speed = 12.5,
    hull = "40",
    armed = true,
    size = {3, 0},
    bad = {3, "a"},
    short = {1},
    tint = {255, 256, -1, 0.9},
    quad = {1, "2", 3, 4},
    crew = { { name = "Ana", rank = 2 }, { name = "Bo", rank = 5 } },
    [7] = { name = "seventh" },
}
Count = 3
)";

TEST_F(LuaObjectTest, CursorEntersTablesByNameAndIndexAndLeavesTheStackAsItWas)
{
    auto lua = Load(kData);
    lua_State* L = lua->GetState();
    const int top = lua_gettop(L);

    EXPECT_FALSE(lua->PushTable("Count"));  // a number
    EXPECT_FALSE(lua->PushTable("Missing"));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(lua->GetDepth(), 0);

    ASSERT_TRUE(lua->PushTable("Ship"));
    EXPECT_EQ(lua->GetDepth(), 1);
    std::string name;
    EXPECT_TRUE(lua->GetString("name", name));
    EXPECT_EQ(name, "Kestrel");

    ASSERT_TRUE(lua->PushTable("7"));  // a leading digit names an integer key
    EXPECT_TRUE(lua->GetString("name", name));
    EXPECT_EQ(name, "seventh");
    lua->PopTable();
    ASSERT_TRUE(lua->PushTable(7u));
    lua->PopTable();
    ASSERT_TRUE(lua->PushTable("crew"));
    ASSERT_TRUE(lua->PushTable(2u));
    EXPECT_TRUE(lua->GetString("name", name));
    EXPECT_EQ(name, "Bo");
    lua->PopTable();
    lua->PopTable();
    lua->PopTable();

    // The globals are current again.
    EXPECT_EQ(lua->GetDepth(), 0);
    double count = 0;
    EXPECT_TRUE(lua->GetNumber("Count", count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaObjectTest, PushTableOnAValueThatIsNotATableIsLogged)
{
    auto lua = Load("List = {5}");
    ASSERT_TRUE(lua->PushIterator());  // over the globals: the current value is a number or a table
    bool logged = false;
    do {
        if (lua->GetCurrentType() != LuaObject::TYPE_TABLE) {
            mLines.clear();
            EXPECT_FALSE(lua->PushTable("x"));
            EXPECT_THAT(mLines, ElementsAre("LUA -- incorrect use of PushTable/PopTable"));
            logged = true;
        }
    } while (lua->IterNext() && !logged);
    lua->PopIterator();
    EXPECT_TRUE(logged);
}

TEST_F(LuaObjectTest, IterationReadsTheFieldsOfEachElementAndItsKeys)
{
    auto lua = Load(kData);
    lua_State* L = lua->GetState();
    const int top = lua_gettop(L);
    ASSERT_TRUE(lua->PushTable("Ship"));
    ASSERT_TRUE(lua->PushTable("crew"));
    ASSERT_TRUE(lua->PushIterator());
    std::vector<std::string> seen;
    do {
        char key[32];
        ASSERT_TRUE(lua->GetCurrentKey(key, sizeof(key)));
        std::string name;
        ASSERT_TRUE(lua->GetString("name", name));
        double rank = 0;
        ASSERT_TRUE(lua->GetNumber("rank", rank));
        EXPECT_EQ(lua->GetCurrentType(), LuaObject::TYPE_TABLE);
        seen.push_back(std::string(key) + " " + name + " " + std::to_string(int(rank)));
    } while (lua->IterNext());
    EXPECT_FALSE(lua->IterNext());  // stays ended
    lua->PopIterator();
    EXPECT_THAT(seen, ElementsAre("1.000000 Ana 2", "2.000000 Bo 5"));

    // Left early, with a nested table entered and a nested iteration open.
    ASSERT_TRUE(lua->PushIterator());
    ASSERT_TRUE(lua->PushIterator());
    lua->PopIterator();
    lua->PopIterator();
    EXPECT_EQ(lua->GetCurrentTableSize(), 2);  // the crew list is current again
    lua->PopTable();
    lua->PopTable();
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaObjectTest, IterationOverStringKeysAndPlainValues)
{
    auto lua = Load("T = { a = 1 } L = { 'x', 5, true }");
    ASSERT_TRUE(lua->PushTable("L"));
    ASSERT_TRUE(lua->PushIterator());
    std::vector<std::string> values;
    do {
        std::string text;
        bool truth = false;
        EXPECT_TRUE(lua->GetCurrentBool(truth));
        EXPECT_TRUE(truth);
        values.push_back(lua->GetCurrentString(text) ? text : "-");
    } while (lua->IterNext());
    lua->PopIterator();
    EXPECT_THAT(values, ElementsAre("x", "5", "-"));
    // Reading a number as text leaves its type alone.
    ASSERT_TRUE(lua->PushIterator());
    ASSERT_TRUE(lua->IterNext());
    std::string text;
    EXPECT_TRUE(lua->GetCurrentString(text));
    EXPECT_EQ(lua->GetCurrentType(), LuaObject::TYPE_NUMBER);
    lua->PopIterator();
    lua->PopTable();

    ASSERT_TRUE(lua->PushTable("T"));
    ASSERT_TRUE(lua->PushIterator());
    char key[8];
    EXPECT_TRUE(lua->GetCurrentKey(key, sizeof(key)));
    EXPECT_STREQ(key, "a");
    EXPECT_FALSE(lua->IterNext());
    lua->PopIterator();
    lua->PopTable();
    EXPECT_FALSE(lua->PushTable("Nothing"));

    // Nothing current at depth 0 outside an iteration: no value, no key, no size.
    EXPECT_EQ(lua_gettop(lua->GetState()), 0);
    EXPECT_EQ(lua->GetCurrentType(), LuaObject::TYPE_OTHER);
    EXPECT_EQ(lua->GetCurrentTableSize(), 0);
    EXPECT_FALSE(lua->GetCurrentKey(key, sizeof(key)));
    EXPECT_FALSE(lua->GetCurrentString(text));
    float x, y;
    EXPECT_FALSE(lua->GetCurrentVector2(x, y));
}

TEST_F(LuaObjectTest, VectorAndColourReadsAssignEntriesInOrder)
{
    auto lua = Load(kData);
    ASSERT_TRUE(lua->PushTable("Ship"));
    float x = -7, y = -7;
    EXPECT_TRUE(lua->GetVector2("size", x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 0);

    x = y = -7;
    EXPECT_FALSE(lua->GetVector2("bad", x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -7);
    x = y = -7;
    EXPECT_FALSE(lua->GetVector2("short", x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -7);
    EXPECT_FALSE(lua->GetVector2("name", x, y));

    unsigned char c[4] = {1, 1, 1, 1};
    EXPECT_TRUE(lua->GetColour("tint", c[0], c[1], c[2], c[3]));
    EXPECT_THAT(c, ElementsAre(255, 0, 255, 0));

    float q[4] = {};
    EXPECT_TRUE(lua->GetVector4("quad", q[0], q[1], q[2], q[3]));  // "2" converts
    EXPECT_THAT(q, ElementsAre(1, 2, 3, 4));

    Vect2 v;
    EXPECT_TRUE(LuaHelper::GetValue(*lua, "size", v));
    EXPECT_EQ(v.x, 3);
    lua->PopTable();
}

TEST_F(LuaObjectTest, StringsHashesAndBooleans)
{
    auto lua = Load("T = { s = 'ABC', n = 12.5, b = false, t = {}, long = 'abcdefghij' }");
    ASSERT_TRUE(lua->PushTable("T"));
    unsigned hash = 99;
    EXPECT_FALSE(lua->GetStringHash("missing", hash));
    EXPECT_EQ(hash, 0u);
    EXPECT_TRUE(lua->GetStringHash("s", hash));
    EXPECT_EQ(hash, Util::HashI("abc"));
    EXPECT_TRUE(lua->GetStringHash("n", hash));
    EXPECT_EQ(hash, Util::HashI("12.5"));

    char buffer[5] = "xxxx";
    EXPECT_TRUE(lua->GetString("long", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_TRUE(lua->GetString("n", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "12.5");
    EXPECT_FALSE(lua->GetString("t", buffer, sizeof(buffer)));
    EXPECT_FALSE(lua->GetString("b", buffer, sizeof(buffer)));
    EXPECT_FALSE(lua->GetString("s", buffer, 0));

    bool b = true;
    EXPECT_TRUE(lua->GetBool("b", b));
    EXPECT_FALSE(b);
    b = true;
    EXPECT_FALSE(lua->GetBool("n", b));  // only a boolean counts
    EXPECT_TRUE(b);
    lua->PopTable();
}

// Each case reads field v of a table built from `value`.
struct NumberCase {
    const char* value;
    bool ok;
    int asInt;
    unsigned asUnsigned;
    short asShort;
    unsigned short asUShort;
    double asDouble;
};

TEST_F(LuaObjectTest, TypedReadersConvertNumbersWithoutUndefinedBehaviour)
{
    const NumberCase cases[] = {
        {"12.7", true, 12, 12u, 12, 12, 12.7},
        {"-1.9", true, -1, 0xFFFFFFFFu, -1, 0xFFFF, -1.9},
        {"'42'", true, 42, 42u, 42, 42, 42},  // a numeric string
        {"' 0x10 '", true, 16, 16u, 16, 16, 16},
        {"3000000000", true, -1294967296, 3000000000u, 0x5E00, 0x5E00, 3e9},
        {"4294967297", true, 1, 1u, 1, 1, 4294967297.0},
        {"-1294967296", true, -1294967296, 3000000000u, 0x5E00, 0x5E00, -1294967296.0},
        {"70000", true, 70000, 70000u, 4464, 4464, 70000},
        {"1e30", true, -1, 0xFFFFFFFFu, -1, 0xFFFF, 1e30},  // saturates to the 64-bit limit, then wraps
        {"-1e30", true, 0, 0u, 0, 0, -1e30},
        {"0/0", true, 0, 0u, 0, 0, std::numeric_limits<double>::quiet_NaN()},
        {"'12x'", false, 7, 7u, 7, 7, 7},
        {"true", false, 7, 7u, 7, 7, 7},
        {"{1}", false, 7, 7u, 7, 7, 7},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.value);
        LuaObjectManager::s_instance->ClearCache();  // every case is "t.lua"
        auto lua = Load(std::string("T = { v = ") + c.value + " }");
        ASSERT_TRUE(lua->PushTable("T"));
        int i = 7;
        long l = 7;
        unsigned u = 7;
        unsigned long ul = 7;
        short s = 7;
        unsigned short us = 7;
        double d = 7;
        float f = 7;
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", i), c.ok);
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", l), c.ok);
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", u), c.ok);
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", ul), c.ok);
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", s), c.ok);
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", us), c.ok);
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", d), c.ok);
        EXPECT_EQ(LuaHelper::GetValue(*lua, "v", f), c.ok);
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(l, long(c.asInt));
        EXPECT_EQ(u, c.asUnsigned);
        EXPECT_EQ(ul, (unsigned long)c.asUnsigned);
        EXPECT_EQ(s, c.asShort);
        EXPECT_EQ(us, c.asUShort);
        if (std::isnan(c.asDouble))
            EXPECT_TRUE(std::isnan(d));
        else
            EXPECT_EQ(d, c.asDouble);
        lua->PopTable();
        EXPECT_EQ(lua_gettop(lua->GetState()), 0);
    }
}

TEST_F(LuaObjectTest, NoReadLeavesAnythingOnTheStack)
{
    auto lua = Load(kData);
    lua_State* L = lua->GetState();
    auto readAll = [&]() {
        const int top = lua_gettop(L);
        std::string s;
        char buffer[16];
        unsigned hash;
        bool b;
        float f[4];
        unsigned char c[4];
        double d;
        int i;
        Vect2 v;
        for (const char* name :
             {"name", "speed", "hull", "armed", "size", "bad", "short", "tint", "quad", "crew", "7", "missing", "0"}) {
            lua->GetString(name, s);
            lua->GetString(name, buffer, sizeof(buffer));
            lua->GetStringHash(name, hash);
            lua->GetBool(name, b);
            lua->GetVector2(name, f[0], f[1]);
            lua->GetVector4(name, f[0], f[1], f[2], f[3]);
            lua->GetColour(name, c[0], c[1], c[2], c[3]);
            LuaHelper::GetValue(*lua, name, d);
            LuaHelper::GetValue(*lua, name, i);
            LuaHelper::GetValue(*lua, name, v);
            lua->GetCurrentString(s);
            lua->GetCurrentVector2(f[0], f[1]);
            lua->GetCurrentBool(b);
            lua->GetCurrentType();
            lua->GetCurrentTableSize();
            ASSERT_EQ(lua_gettop(L), top) << name;
        }
    };
    readAll();  // at depth 0 (the globals)
    ASSERT_TRUE(lua->PushTable("Ship"));
    readAll();
    ASSERT_TRUE(lua->PushIterator());
    do readAll();
    while (lua->IterNext());
    lua->PopIterator();
    lua->PopTable();
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaObjectTest, ReadsIgnoreMetamethodsThatWouldRaise)
{
    auto lua = Load(R"(
        local boom = function() error("boom") end
        T = setmetatable({ a = 1 }, { __index = boom, __newindex = boom })
        setmetatable(_G, { __index = boom, __newindex = boom })
    )");
    ASSERT_TRUE(lua->PushTable("T"));
    std::string s;
    EXPECT_FALSE(lua->GetString("missing", s));
    EXPECT_TRUE(lua->SetString("b", "x"));
    EXPECT_TRUE(lua->GetString("b", s));
    EXPECT_EQ(lua->GetCurrentTableSize(), 0);
    lua->PopTable();
    EXPECT_FALSE(lua->PushTable("Missing"));
    EXPECT_TRUE(lua->SetBool("Flag", true));
}

TEST_F(LuaObjectTest, TableSizeHonoursTheFieldNAndRefusesNonTables)
{
    auto lua = Load("A = {1, 2, 3} B = {n = 7} C = 5");
    for (auto [name, size] : {std::pair{"A", 3}, std::pair{"B", 7}}) {
        ASSERT_TRUE(lua->PushTable(name));
        EXPECT_EQ(lua->GetCurrentTableSize(), size) << name;
        lua->PopTable();
    }
    lua_getglobal(lua->GetState(), "C");
    EXPECT_EQ(lua->GetCurrentTableSize(), 0);  // checked, never a Lua error
    lua_pop(lua->GetState(), 1);
}

TEST_F(LuaObjectTest, SettersWriteIntoTheCurrentTable)
{
    auto lua = Load("T = { v = 5 }");
    ASSERT_TRUE(lua->PushTable("T"));
    EXPECT_TRUE(lua->SetString("s", "text"));
    EXPECT_TRUE(lua->SetBool("1", true));  // setters always use a string key
    EXPECT_TRUE(lua->AddTable("3"));       // digit rule: key 3
    EXPECT_TRUE(lua->AddTable(4u));
    EXPECT_TRUE(lua->SetVector2("pos", 1.5f, -2));  // created
    EXPECT_TRUE(lua->SetVector2("pos", 3, 4));      // reused
    EXPECT_FALSE(lua->SetVector2("v", 1, 2));       // a number cannot be entered
    EXPECT_TRUE(lua->Remove("v"));
    lua->PopTable();
    EXPECT_TRUE(lua->DoString(R"(
        assert(T.s == "text" and T["1"] == true and T[1] == nil)
        assert(type(T[3]) == "table" and type(T[4]) == "table")
        assert(T.pos[1] == 3 and T.pos[2] == 4 and T.v == nil)
    )"));
    EXPECT_EQ(lua_gettop(lua->GetState()), 0);
}

TEST_F(LuaObjectTest, HandlesShareAStateAndTheLastClosesIt)
{
    auto lua = Load("T = { a = 1 }");
    ASSERT_TRUE(lua->PushTable("T"));
    LuaObject copy(*lua);
    EXPECT_EQ(copy.GetState(), lua->GetState());
    EXPECT_EQ(copy.GetDepth(), 0);
    double a = 0;
    EXPECT_FALSE(copy.GetNumber("a", a));  // its own cursor is at the globals
    lua->PopTable();
    lua.reset();
    EXPECT_TRUE(copy.PushTable("T"));  // still alive
    EXPECT_TRUE(copy.GetNumber("a", a));
    copy.PopTable();

    LuaObject other;
    other.NewState(nullptr);
    other.Reset(copy);
    EXPECT_EQ(other.GetState(), copy.GetState());
    copy.CloseState();  // releases only its own share
    EXPECT_EQ(copy.GetState(), nullptr);
    EXPECT_TRUE(other.PushTable("T"));
    other.PopTable();
    other = other;
    EXPECT_NE(other.GetState(), nullptr);
}

TEST_F(LuaObjectTest, DoStringLogsCompileAndRunErrors)
{
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    EXPECT_TRUE(lua.DoString("X = 1 + 1"));
    EXPECT_FALSE(lua.DoString("X = "));
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_THAT(mLines[0], HasSubstr("Error 3 loading lua chunk 'X = ': "));
    mLines.clear();
    EXPECT_FALSE(lua.DoString("error('bad')"));
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_THAT(mLines[0], HasSubstr("Error 2 running lua chunk 'error('bad')': "));
    EXPECT_THAT(mLines[0], HasSubstr("bad\nstack traceback:"));  // the handler of a state with libraries
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);

    LuaObject bare;
    bare.NewState(nullptr);
    EXPECT_FALSE(bare.DoString("error('plain')"));
    EXPECT_THAT(mLines.back(), testing::Not(HasSubstr("traceback")));
    EXPECT_FALSE(bare.DoString("\x1bLua"));
    EXPECT_THAT(mLines.back(), HasSubstr("binary chunks are refused"));
}

TEST_F(LuaObjectTest, LoadFileFromDiskIsOffUnlessEnabled)
{
    Write("disk.lua", "D = 1");
    LuaObject lua;
    EXPECT_FALSE(lua.LoadFileFromDisk((mDir + "/disk.lua").c_str(), nullptr));
    EXPECT_THAT(mLines.back(), HasSubstr("loading from disk is off"));
    LuaObject::EnableDiskLoads(true);
    EXPECT_TRUE(lua.LoadFileFromDisk((mDir + "/disk.lua").c_str(), nullptr));
    double d = 0;
    EXPECT_TRUE(lua.GetNumber("D", d));
    EXPECT_EQ(d, 1);
    Write("disk_bad.lua", "D = ");
    EXPECT_FALSE(lua.LoadFileFromDisk((mDir + "/disk_bad.lua").c_str(), nullptr));
    EXPECT_THAT(mLines.back(), HasSubstr("Error loading "));
    EXPECT_EQ(lua.GetState(), nullptr);  // closed on failure
    LuaObject::EnableDiskLoads(false);
}

}  // namespace
