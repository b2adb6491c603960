#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/foundation/lua/lua_test_env.h"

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

// Deep comparison of two Lua values, shared by the stock interpreter's check
// and our own loader's.
const char* const kEqual = R"(
    function Equal(a, b)
        if type(a) ~= type(b) then return false end
        if type(a) ~= "table" then return a == b end
        for k, v in pairs(a) do if not Equal(v, b[k]) then return false end end
        for k in pairs(b) do if a[k] == nil then return false end end
        return true
    end
)";

class LuaSaveReloadTest : public luatest::LuaEnv {
protected:
    // Runs orig_<n>.lua and saved_<n>.lua in the stock interpreter: 0 when the
    // saved global T equals the original, 3 when it differs, other on error.
    int StockLuaCompare(int n)
    {
        Write("compare.lua", std::string(kEqual) + R"(
            local dir, n = arg[1], arg[2]
            dofile(dir .. "/orig_" .. n .. ".lua") local original = T T = nil
            dofile(dir .. "/saved_" .. n .. ".lua")
            os.exit(Equal(original, T) and 0 or 3)
        )");
        const std::string command =
            "lua5.1 " + mDir + "/compare.lua " + mDir + " " + std::to_string(n) + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The stock interpreter is a test dependency (scripts/install-deps.sh).
TEST(LuaSaveStockInterpreter, IsInstalled)
{
    ASSERT_EQ(std::system("lua5.1 -v >/dev/null 2>&1"), 0) << "lua5.1 is needed to check saved text";
}

// Saved text is Lua that both the stock interpreter and our own loader read
// back to the same keys and values, whatever the keys and strings hold.
TEST_F(LuaSaveReloadTest, SavedTextReloadsEqualInStockLuaAndOurLoader)
{
    const char* const cases[] = {
        "T = { s = 'a]]b', [-1] = 5, ['my key'] = 1, [5] = 'x' }",
        // Strings the long brackets cannot hold as they are.
        "T = { a = 'a]=]b', b = 'ends]', c = '[[nested', d = '\\nleading', e = 'cr\\r\\nlf\\rlone',"
        "  f = 'nul\\0byte', g = 'quote \" back\\\\slash', h = 'tab\\tctl\\1\\0011', i = ']]', j = '',"
        "  k = 'utf8 \\195\\169', l = 'x]]]=]]==]' }",
        // Keys that are no plain names.
        "T = { ['end'] = 1, ['nil'] = 2, ['1abc'] = 3, [''] = 4, ['q\"k'] = 5, ['a.b'] = 6, _ok = 7,"
        "  ['while'] = { ['and'] = 'x' }, ['new\\nline'] = 8 }",
        // Number keys: negative, fractional, sparse, huge, out of order.
        "T = { [-1] = 'm', [2.5] = 'h', [0] = 'z', [5] = 'x', [1e20] = 'b', [0.1] = 't', [-0.5] = 'n', [3] = 3 }",
        "T = { 10, 20, [4] = 40, k = 'v', 'third' }",
        "T = { 1, nil, 3, nil, 5 }",
        "T = { [2] = 'two', [1] = 'one', [3] = 'three' }",
        // Nesting, vectors and lists together.
        "T = { inner = { ['my key'] = { [-2] = 'y]]', v = {1.5, -2} } }, list = { {1, 2}, 'p', { q = true } } }",
        "T = { [1] = true, [3] = false, big = math.huge, small = -math.huge, [math.huge] = 'inf' }",
        "T = {}",
    };
    int n = 0;
    for (const char* source : cases) {
        SCOPED_TRACE(source);
        ++n;
        const std::string orig = "orig_" + std::to_string(n) + ".lua";
        const std::string saved = "saved_" + std::to_string(n) + ".lua";
        Write(orig, source);
        LuaObject lua;
        ASSERT_TRUE(lua.LoadFile(orig.c_str(), DefaultLibTypes));
        ASSERT_TRUE(lua.SaveToText(saved.c_str(), "T"));
        const std::string text = Read(saved);
        EXPECT_EQ(StockLuaCompare(n), 0) << text;

        LuaObject reload;
        ASSERT_TRUE(reload.LoadFile(orig.c_str(), DefaultLibTypes));
        ASSERT_TRUE(reload.DoString("Original = T T = nil"));
        ASSERT_TRUE(reload.LoadFile(saved.c_str(), DefaultLibTypes)) << text;
        ASSERT_TRUE(reload.DoString(kEqual));
        EXPECT_TRUE(reload.DoString("assert(Equal(Original, T))")) << text;
    }
}

// A value the form skips (a function) leaves no hole in the positions that follow.
TEST_F(LuaSaveReloadTest, SkippedValuesShiftNoPositions)
{
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    ASSERT_TRUE(lua.DoString("T = { print, 'kept' }"));
    EXPECT_EQ(lua.SaveToString("T"), "T =\n{\n\t[2] = [[kept]],\n}");
}

// Where the form already reads back, it stays as it was: plain names bare,
// entries 1, 2, ... by position, other keys in brackets.
TEST_F(LuaSaveReloadTest, OnlyKeysThatNeedItAreBracketed)
{
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    ASSERT_TRUE(
        lua.DoString("T = { 'a', 'b', [4] = 'd' }  U = { ['end'] = true }  V = { [-1] = 5 }  W = { s = 'a]]b' }"));
    EXPECT_EQ(lua.SaveToString("T"), "T =\n{\n[[a]],\n[[b]],\n\t[4] = [[d]],\n}");
    EXPECT_EQ(lua.SaveToString("U"), "U =\n{\n\t[\"end\"] = true,\n}");
    EXPECT_EQ(lua.SaveToString("V"), "V =\n{\n\t[-1] = 5.000000,\n}");
    EXPECT_EQ(lua.SaveToString("W"), "W =\n{\n\ts = \"a]]b\",\n}");
}

// What the form cannot hold fails the save (nothing is written) rather than
// giving text that does not load or loads to something else.
TEST_F(LuaSaveReloadTest, TablesTheFormCannotHoldFailTheSave)
{
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    ASSERT_TRUE(
        lua.DoString("Long = { s = string.rep('x', 600) }  LongKey = { [string.rep('k', 600)] = 1 }"
                     " Fits = { s = string.rep('x', 500) }"
                     " Deep = {} local t = Deep for i = 1, 200 do t.n = {} t = t.n end"
                     " Self = {} Self.me = Self"
                     " _G['my table'] = {} _G['end'] = {}"));
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case failures[] = {
        {"Long", "LUA -- Long cannot be saved as text: a line is longer than 511 characters"},
        {"LongKey", "LUA -- LongKey cannot be saved as text: a line is longer than 511 characters"},
        {"Deep", "LUA -- Deep cannot be saved as text: tables are nested deeper than 64"},
        {"Self", "LUA -- Self cannot be saved as text: tables are nested deeper than 64"},
        {"my table", "LUA -- my table cannot be saved as text: it is not a plain name"},
        {"end", "LUA -- end cannot be saved as text: it is not a plain name"},
        {"Missing", "LUA -- Missing is not a table, nothing saved"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(lua.SaveToString(c.name).empty());
        EXPECT_EQ(mLines.back(), c.reason);
        EXPECT_FALSE(lua.SaveToText("out.lua", c.name));
        EXPECT_FALSE(lua.SaveToBinary("out.luac", c.name));
        EXPECT_EQ(lua_gettop(lua.GetState()), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(mDir + "/out.lua"));
    EXPECT_FALSE(std::filesystem::exists(mDir + "/out.luac"));

    // 40 tabs at most, however deep; a long value that fits its line is kept.
    ASSERT_TRUE(lua.DoString("Nest = {} local t = Nest for i = 1, 50 do t.n = {} t = t.n end t.leaf = 1"));
    const std::string nest = lua.SaveToString("Nest");
    EXPECT_NE(nest.find(std::string(40, '\t') + "leaf = 1.000000,\n"), std::string::npos);
    EXPECT_EQ(nest.find(std::string(41, '\t')), std::string::npos);
    EXPECT_NE(lua.SaveToString("Fits").find(std::string(500, 'x')), std::string::npos);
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
