#include <cstdio>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/foundation/lua/lua_test_env.h"

using testing::HasSubstr;

namespace {

class LuaSaveTest : public luatest::LuaEnv {};

TEST_F(LuaSaveTest, TextFormWritesEachKindOfPairAsTheLoaderExpects)
{
    struct Case {
        const char* source;
        const char* text;
    };
    const Case cases[] = {
        {"T = { x = 1.5 }", "T =\n{\n\tx = 1.500000,\n}"},
        {"T = { name = 'a' }", "T =\n{\n\tname = [[a]],\n}"},
        {"T = { {1, 2} }", "T =\n{\n {1.000000, 2.000000},\n}"},
        {"T = { flag = false, }", "T =\n{\n\tflag = false,\n}"},
        {"T = { on = true }", "T =\n{\n\ton = true,\n}"},
        {"T = { 'p' }", "T =\n{\n[[p]],\n}"},
        {"T = { sub = { 5 } }", "T =\n{\n\tsub = \n\t{\n5.000000,\n\t},\n}"},
        {"T = { v = {1, 2, 3} }", "T =\n{\n\tv =  {1.000000, 2.000000},\n}"},  // a vector keeps two entries
        {"T = { f = print }", "T =\n{\n}"},
        {"T = {}", "T =\n{\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        LuaObject lua;
        lua.NewState(DefaultLibTypes);
        ASSERT_TRUE(lua.DoString(c.source));
        EXPECT_EQ(lua.SaveToString("T"), c.text);
        EXPECT_EQ(lua_gettop(lua.GetState()), 0);
    }
}

TEST_F(LuaSaveTest, LongValuesAndDeepNestingAreCutNotOverrun)
{
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    ASSERT_TRUE(
        lua.DoString("T = { s = string.rep('x', 2000) } D = {} local t = D for i = 1, 200 do t.n = {} t = t.n end"
                     " C = {} C.self = C"));
    const std::string text = lua.SaveToString("T");
    EXPECT_EQ(text.size(), std::string("T =\n{\n}").size() + 511);  // one line of at most 511 characters
    EXPECT_FALSE(lua.SaveToString("D").empty());
    EXPECT_FALSE(lua.SaveToString("C").empty());  // a table holding itself ends at the depth limit
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);
    EXPECT_TRUE(lua.SaveToString("Missing").empty());
    EXPECT_FALSE(lua.SaveToText("x.lua", "Missing"));
}

// The saved text, run by the stock interpreter, gives a table equal to the original.
TEST_F(LuaSaveTest, SavedTextReloadsInStockLuaToAnEqualTable)
{
    if (std::system("lua5.1 -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "lua5.1 interpreter not installed";
    const char* source = R"(Data = {
        name = "Kestrel", speed = 12.5, count = -3, armed = true, docked = false,
        size = {3, 0}, list = {"a", "b", "c"}, nested = { deep = { deeper = { x = 0.25, tags = {"x", "y"} } } },
        grid = { {1, 2}, {3, 4} }, mixed = { "p", 20, label = "l" }, empty = {},
        with_underscore = 1,
    })";
    Write("orig.lua", source);
    LuaObject lua;
    ASSERT_TRUE(lua.LoadFile("orig.lua", DefaultLibTypes));
    ASSERT_TRUE(lua.SaveToText("saved.lua", "Data"));
    Write("compare.lua", R"(
        local function equal(a, b)
            if type(a) ~= type(b) then return false end
            if type(a) ~= "table" then return a == b end
            for k, v in pairs(a) do if not equal(v, b[k]) then return false end end
            for k in pairs(b) do if a[k] == nil then return false end end
            return true
        end
        local dir = arg[1]
        dofile(dir .. "/orig.lua") local original = Data Data = nil
        dofile(dir .. "/saved.lua")
        os.exit(equal(original, Data) and 0 or 3)
    )");
    const std::string command = "lua5.1 " + mDir + "/compare.lua " + mDir;
    EXPECT_EQ(std::system(command.c_str()), 0) << Read("saved.lua");
    EXPECT_THAT(Read("saved.lua"), HasSubstr("\twith_underscore = 1.000000,\n"));
}

TEST_F(LuaSaveTest, SaveFailsWithALineWhenTheFileCannotBeOpened)
{
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    ASSERT_TRUE(lua.DoString("T = { a = 1 }"));
    EXPECT_FALSE(lua.SaveToText("no/such/dir/t.lua", "T"));
    EXPECT_EQ(mLines.back(), "Cannot open no/such/dir/t.lua");
    EXPECT_FALSE(lua.SaveToBinary("no/such/dir/t.luac", "T"));
    EXPECT_EQ(mLines.back(), "Cannot open no/such/dir/t.luac");
}

// Runs `chunk` in a plain state (binary allowed) and leaves its globals there.
lua_State* RunPlain(const std::string& chunk, std::string* error = nullptr)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "chunk") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        if (error) *error = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return L;
}

TEST_F(LuaSaveTest, BinaryFormIsAStrippedChunkThatRecreatesTheTable)
{
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    ASSERT_TRUE(lua.DoString("T = { name = 'n', v = {1, 2}, list = {'a', 'b'}, x = 0.5 }"));
    ASSERT_TRUE(lua.SaveToBinary("t.luac", "T"));
    const std::string bytes = Read("t.luac");
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.compare(0, 5, "\x1bLua\x51"), 0);

    lua_State* L = RunPlain(bytes);
    ASSERT_EQ(luaL_dostring(L, "assert(T.name == 'n' and T.v[2] == 2 and T.list[2] == 'b' and T.x == 0.5)"), 0)
        << lua_tostring(L, -1);
    lua_close(L);

    // Data states refuse it.
    LuaObject data;
    EXPECT_FALSE(data.LoadFile("t.luac", DefaultLibTypes));
    EXPECT_EQ(mLines.back(), "Error loading t.luac: binary chunks are refused");
}

std::string Dump(const char* source)
{
    lua_State* L = luaL_newstate();
    std::string out;
    EXPECT_EQ(luaL_loadbuffer(L, source, strlen(source), "@source.lua"), 0);
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &out);
    lua_close(L);
    return out;
}

TEST_F(LuaSaveTest, StrippingRemovesDebugRecordsAndKeepsBehaviour)
{
    const char* source = R"(
        local base = 10
        function Add(a, b) local sum = a + b return sum + base end
        function Fail() error("boom") end
        Closure = function() return function() return base * 2 end end
    )";
    const std::string full = Dump(source);
    std::string stripped;
    ASSERT_TRUE(LuaLibs::StripChunk(full, stripped));
    EXPECT_LT(stripped.size(), full.size());
    EXPECT_EQ(stripped.find("source.lua"), std::string::npos);
    EXPECT_EQ(stripped.find("sum"), std::string::npos);  // local names are gone

    std::string error;
    lua_State* L = RunPlain(stripped, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(luaL_dostring(L, "assert(Add(1, 2) == 13 and Closure()() == 20)"), 0);
    lua_getglobal(L, "Fail");
    ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "boom");  // no line to report
    lua_pop(L, 1);
    lua_getglobal(L, "Add");
    lua_Debug info;
    ASSERT_TRUE(lua_getinfo(L, ">S", &info));
    EXPECT_STREQ(info.source, "=(none)");
    lua_close(L);

    // Every shortened or damaged chunk is refused, never read past its end.
    for (size_t n = 0; n < full.size(); ++n) EXPECT_FALSE(LuaLibs::StripChunk(full.substr(0, n), stripped)) << n;
    EXPECT_FALSE(LuaLibs::StripChunk(full + "x", stripped));
    std::string big = full;
    big[12] = char(0xFF);  // an absurd source length
    EXPECT_FALSE(LuaLibs::StripChunk(big, stripped));
}

}  // namespace
