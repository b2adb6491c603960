#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/threads.h"
#include "tests/foundation/lua/lua_test_env.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class LuaCacheTest : public luatest::LuaEnv {};

double Global(LuaObject& lua, const char* name)
{
    double value = -1;
    lua.GetNumber(name, value);
    return value;
}

// A number global of a bare state (0 when it is not a number).
double StateNumber(lua_State* state, const char* name)
{
    lua_getfield(state, LuaCompat::kGlobalsIndex, name);
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
}

TEST_F(LuaCacheTest, TwoRequestsReadTheFileOnceWhateverTheCaseAndSlashes)
{
    Write("data/ships/one.lua", "One = 1");
    LuaObject first;
    ASSERT_TRUE(first.LoadFile("data/ships/one.lua", DefaultLibTypes));
    EXPECT_EQ(LuaObjectManager::s_instance->CachedFileCount(), 1u);

    Write("data/ships/one.lua", "One = 2");  // not seen until the cache is cleared
    LuaObject second;
    ASSERT_TRUE(second.LoadFile("Data\\Ships\\ONE.lua", DefaultLibTypes));
    EXPECT_EQ(Global(second, "One"), 1);
    EXPECT_EQ(LuaObjectManager::s_instance->CachedFileCount(), 1u);

    LuaObjectManager::s_instance->ClearCache();
    EXPECT_EQ(LuaObjectManager::s_instance->CachedFileCount(), 0u);
    LuaObject third("data/ships/one.lua");
    EXPECT_EQ(Global(third, "One"), 2);
}

TEST_F(LuaCacheTest, TwoThreadsLoadingOneFileShareOneCopy)
{
    std::string text = "List = {";
    for (int i = 0; i < 2000; ++i) text += std::to_string(i) + ",";
    Write("shared.lua", text + "}");
    for (int round = 0; round < 20; ++round) {
        LuaObjectManager::s_instance->ClearCache();
        std::array<bool, 2> ok{};
        std::array<int, 2> size{};
        auto load = [&](int i) {
            LuaObject lua;
            ok[i] = lua.LoadFile("shared.lua", DefaultLibTypes) && lua.PushTable("List");
            size[i] = lua.GetCurrentTableSize();
        };
        std::thread a(load, 0), b(load, 1);
        a.join();
        b.join();
        EXPECT_TRUE(ok[0] && ok[1]);
        EXPECT_EQ(size[0], 2000);
        EXPECT_EQ(size[1], 2000);
        EXPECT_EQ(LuaObjectManager::s_instance->CachedFileCount(), 1u);
    }
}

// Both threads must be inside the file's run at once: the first one waits
// there for the second, which could not get in if the run held the cache lock.
struct HeldAtTheRun {
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
};
HeldAtTheRun* gHeldAtTheRun = nullptr;

int HoldUntilBothRun(lua_State* state)
{
    std::unique_lock<std::mutex> lock(gHeldAtTheRun->mutex);
    ++gHeldAtTheRun->arrived;
    gHeldAtTheRun->cv.notify_all();
    const bool both = gHeldAtTheRun->cv.wait_for(lock, std::chrono::seconds(10),
                                                 [] { return gHeldAtTheRun->arrived >= 2; });
    lua_pushboolean(state, both);
    return 1;
}

TEST_F(LuaCacheTest, TwoThreadsRunOneFileAtOnceAndShareOneCopy)
{
    Write("held.lua", "Both = Hold() Value = 7");
    HeldAtTheRun held;
    gHeldAtTheRun = &held;
    std::array<bool, 2> ok{}, both{};
    std::array<double, 2> value{};
    auto load = [&](int i) {
        lua_State* state = LuaCompat::NewState();
        lua_pushcfunction(state, HoldUntilBothRun);
        lua_setfield(state, LuaCompat::kGlobalsIndex, "Hold");
        ok[i] = LuaObjectManager::s_instance->LoadLuaObject(state, "held.lua");
        lua_getfield(state, LuaCompat::kGlobalsIndex, "Both");
        both[i] = lua_toboolean(state, -1);
        value[i] = StateNumber(state, "Value");
        lua_close(state);
    };
    std::thread a(load, 0), b(load, 1);
    a.join();
    b.join();
    gHeldAtTheRun = nullptr;
    EXPECT_TRUE(ok[0] && ok[1]);
    EXPECT_TRUE(both[0] && both[1]) << "one thread ran the file while the other waited for the cache";
    EXPECT_EQ(value[0], 7);
    EXPECT_EQ(value[1], 7);
    EXPECT_EQ(LuaObjectManager::s_instance->CachedFileCount(), 1u);
}

// Holds each compile until two are inside it at once, which cannot happen if
// the compile runs under the cache lock, and notes which bytes each was given.
class CompilerHeldForTwo : public LuaChunkCompiler {
public:
    int Compile(lua_State* state, const std::vector<char>& bytes, const char* name) override
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mBytes.push_back(&bytes);
            mCv.notify_all();
            if (!mCv.wait_for(lock, std::chrono::seconds(10), [this] { return mBytes.size() >= 2; })) ++mAlone;
        }
        return LuaCompat::LoadBuffer(state, bytes.data(), bytes.size(), name);
    }

    std::mutex mMutex;
    std::condition_variable mCv;
    std::vector<const std::vector<char>*> mBytes;
    int mAlone = 0;
};

TEST_F(LuaCacheTest, TwoThreadsCompileOneFileAtOnceAndShareOneCopy)
{
    Write("compiled.lua", "Value = 11");
    // Rounds from an empty cache, the threads let go together, so that in
    // some both miss the cache and race to insert their copies.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CompilerHeldForTwo compiler;
        LuaObjectManager cache(LuaObjectManager::kDefaultInstructionBudget, &compiler);
        std::atomic<int> ready{0};
        std::array<bool, 2> ok{};
        std::array<double, 2> value{};
        auto load = [&](int i) {
            lua_State* state = LuaCompat::NewState();
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            ok[i] = cache.LoadLuaObject(state, i == 0 ? "compiled.lua" : "COMPILED.lua");
            value[i] = StateNumber(state, "Value");
            lua_close(state);
        };
        std::thread a(load, 0), b(load, 1);
        a.join();
        b.join();
        EXPECT_TRUE(ok[0] && ok[1]);
        EXPECT_EQ(value[0], 11);
        EXPECT_EQ(value[1], 11);
        ASSERT_EQ(compiler.mAlone, 0) << "one thread compiled while the other waited for the cache";
        ASSERT_EQ(compiler.mBytes.size(), 2u);
        ASSERT_EQ(compiler.mBytes[0], compiler.mBytes[1]) << "the threads compiled two copies of the file";
        EXPECT_EQ(cache.CachedFileCount(), 1u);

        // A later load compiles the cached copy without reading the file again.
        if (round == 0) {
            Write("compiled.lua", "Value = 12");
            lua_State* state = LuaCompat::NewState();
            EXPECT_TRUE(cache.LoadLuaObject(state, "compiled.lua"));
            EXPECT_EQ(StateNumber(state, "Value"), 11);
            lua_close(state);
            ASSERT_EQ(compiler.mBytes.size(), 3u);
            EXPECT_EQ(compiler.mBytes[2], compiler.mBytes[0]);
            Write("compiled.lua", "Value = 11");
        }
    }
}

TEST_F(LuaCacheTest, FilesLoadIntoOneStateAndIncludeEachOther)
{
    Write("inner.lua", "Inner = 2");
    Write("outer.lua", "Outer = 1 LoadFile('inner.lua') After = Inner + Outer");
    Write("more.lua", "More = 3");
    LuaObject lua;
    ASSERT_TRUE(lua.LoadFile("outer.lua", DefaultLibTypes));
    ASSERT_TRUE(lua.LoadFile("more.lua", nullptr));  // the globals accumulate
    EXPECT_EQ(Global(lua, "After"), 3);
    EXPECT_EQ(Global(lua, "More"), 3);
    EXPECT_TRUE(mLines.empty());
}

// A file names its base by a plain name; the base comes from the file's own
// folder, whatever folder the reader is in, and nothing reaches past it.
TEST_F(LuaCacheTest, ABaseComesFromTheLoadingFilesOwnFolderByAPlainNameOnly)
{
    Write("units/archer_base.lua", "function Unit(u) return { Range = u.range, Kind = 'ranged' } end");
    Write("units/archer.lua", "LoadBase 'archer_base' Archer = Unit { range = 7 }");
    Write("units/nested.lua", "LoadBase 'archer' Copy = Archer.Range");
    LuaObject lua;
    ASSERT_TRUE(lua.LoadFile("units/nested.lua", DefaultLibTypes));
    EXPECT_EQ(Global(lua, "Copy"), 7);
    EXPECT_TRUE(mLines.empty());

    Write("secret.lua", "Secret = 1");
    Write("units/self.lua", "LoadBase 'self'");
    const struct {
        const char* text;
        const char* says;
    } refused[] = {
        {"LoadBase '../secret'", "is not a plain file name"},
        {"LoadBase 'sub/secret'", "is not a plain file name"},
        {"LoadBase ''", "is not a plain file name"},
        {"LoadBase 'missing'", "problem loading units/missing.lua"},
        {"LoadBase 'self'", "bases nest too deep"},
        {"LoadBase(5, 6)", "incorrect argument"},
    };
    int n = 0;
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        mLines.clear();
        const std::string name = "units/refused" + std::to_string(++n) + ".lua";  // the cache keeps each file
        Write(name, r.text);
        LuaObject bad;
        EXPECT_FALSE(bad.LoadFile(name.c_str(), DefaultLibTypes));
        bool said = false;
        for (const std::string& line : mLines) said = said || line.find(r.says) != std::string::npos;
        EXPECT_TRUE(said) << testing::PrintToString(mLines);
        EXPECT_NE(Global(bad, "Secret"), 1);
    }
    // Only a file loads a base: a chunk run as a string has no folder.
    mLines.clear();
    LuaObject text;
    text.NewState(DefaultLibTypes);
    EXPECT_FALSE(text.DoString("LoadBase 'archer_base'"));
}

TEST_F(LuaCacheTest, FailedLoadsLogTheLoaderLineAndReturnFalse)
{
    struct Case {
        const char* name;
        const char* text;
        const char* line;  // the whole logged line; empty for no line
    };
    const Case cases[] = {
        {"nested_missing.lua", "Before = 1\nLoadFile('absent.lua')",
         "Error loading nested_missing.lua: [string \"nested_missing.lua\"]:2: problem parsing nested file absent.lua"},
        {"syntax.lua", "X = = 1", "Error loading syntax.lua: [string \"syntax.lua\"]:1: unexpected symbol near '='"},
        {"raise.lua", "Before = 1 LuaError('the reason')", "Error loading raise.lua: the reason"},
        {"loadfile_args.lua", "LoadFile(1)",
         "Error loading loadfile_args.lua: [string \"loadfile_args.lua\"]:1: incorrect argument to function "
         "`LoadFile'"},
        {"print_none.lua", "Print()",
         "Error loading print_none.lua: [string \"print_none.lua\"]:1: incorrect argument to function `Print'"},
        {"print_two.lua", "Print('a', 'b')",
         "Error loading print_two.lua: [string \"print_two.lua\"]:1: incorrect argument to function `Print'"},
        {"print_table.lua", "Print({})",
         "Error loading print_table.lua: [string \"print_table.lua\"]:1: incorrect argument to function `Print'"},
        {"binary.lua", "\x1bLua\x51", "Error loading binary.lua: binary chunks are refused"},
        {"runtime.lua", "local t = nil\nx = t.y",
         "Error loading runtime.lua: [string \"runtime.lua\"]:2: attempt to index local 't' (a nil value)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.text);
        mLines.clear();
        LuaObject lua;
        EXPECT_FALSE(lua.LoadFile(c.name, DefaultLibTypes));
        EXPECT_THAT(mLines, ElementsAre(c.line));
        EXPECT_EQ(lua_gettop(lua.GetState()), 0);
    }
    // Globals set before the error stay set.
    LuaObject lua;
    EXPECT_FALSE(lua.LoadFile("raise.lua", DefaultLibTypes));
    EXPECT_EQ(Global(lua, "Before"), 1);
}

// The processor time this thread has used, in seconds.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Pattern matching backtracks inside one library call, where no count hook
// runs: its steps count against the budget too, so a load that would take
// minutes ends at once with the file's line.
TEST_F(LuaCacheTest, BacktrackingPatternsEndWithinTheDefaultBudget)
{
    ASSERT_EQ(LuaObjectManager::s_instance->GetInstructionBudget(), LuaObjectManager::kDefaultInstructionBudget);
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"find.lua", "local s = string.rep('a', 20000) Found = s:find('.-.-.-.-b')"},
        {"gsub.lua", "local s = string.rep('a', 20000) string.gsub(s, 'a*a*a*b', '')"},
        {"gmatch.lua", "local s = string.rep('a', 20000) for w in s:gmatch('.-.-.-b') do end"},
        {"match.lua", "local s = string.rep('a', 20000) Found = string.match(s, '(a*)(a*)(a*)b')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.text);
        mLines.clear();
        const double start = ThreadCpuSeconds();
        LuaObject lua;
        EXPECT_FALSE(lua.LoadFile(c.name, DefaultLibTypes));
        char line[128];
        std::snprintf(line, sizeof line, "Error loading %s: instruction budget of 100000000 exceeded", c.name);
        EXPECT_THAT(mLines, ElementsAre(std::string(line)));
        // Far from the minutes of work it would take unbounded, even under
        // the sanitizers: the load's own processor time, which other work on
        // the machine does not stretch as it stretches wall-clock time.
        EXPECT_LT(ThreadCpuSeconds() - start, 30.0);
    }
}

// The bounded pattern functions answer as the library's own do: each call
// runs in a data state and in a bare state with the stock string library.
TEST_F(LuaCacheTest, BoundedPatternsAnswerAsTheLibraryDoes)
{
    const char* const calls[] = {
        "('hello world'):find('o w')",
        "('hello world'):find('o', 6)",
        "('hello world'):find('l+')",
        "('hello'):find('l', -2)",
        "('hello'):find('', 10)",
        "('a.b'):find('.', 1, true)",
        "('a+b'):find('+', 1, true)",
        "('key = value'):match('^(%w+)%s*=%s*(%w+)$')",
        "('  trim  '):match('^%s*(.-)%s*$')",
        "('[[x]]'):match('%[(%b[])%]')",
        "('THE (quick) fox'):find('%f[%a]%a+%f[%A]', 5)",
        "('abcabc'):match('(a)(b)c%1%2')",
        "('x=1, y=22'):match('()y=(%d+)()')",
        "('f(a(b)c)d'):match('%b()')",
        "('a]b'):match('[]]')",
        "('a-b'):match('[a%-]+')",
        "('09af'):match('^[%x]+$')",
        "('aaa'):match('a-b')",
        "('aaab'):match('a-b')",
        "('ab'):match('a?b')",
        "('b'):match('a?b')",
        "('end$'):match('d$')",
        "('a$b'):match('a$b')",
        "('^x'):find('^x')",
        "('x^'):find('x^')",
        "(''):match('.*')",
        "('\\0a\\0'):find('%z')",
        "('one two  three'):gsub('%s+', ' ')",
        "('hello'):gsub('', '-')",
        "('hello world'):gsub('(%w+)', '<%1>')",
        "('hello world'):gsub('%w+', '%0 %0', 1)",
        "('abc'):gsub('%w', '%%')",
        "('abc'):gsub('^a', 'X')",
        "('$name and $age'):gsub('%$(%w+)', {name = 'Ann', age = 3})",
        "('$x $y'):gsub('%$(%w+)', {x = false})",
        "('a b c'):gsub('%a', function(c) if c ~= 'b' then return c:upper() end end)",
        "('abc'):gsub('()', '%1')",
        "select('#', ('abc'):gsub('b', 'x', 0))",
        "(function() local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t + 1] = k .. v end "
        "return table.concat(t, ';') end)()",
        "(function() local t = {} for w in ('one two'):gmatch('%a*') do t[#t + 1] = '[' .. w .. ']' end "
        "return table.concat(t) end)()",
        "(function() local n = 0 for p in ('abc'):gmatch('()') do n = n + p end return n end)()",
        "pcall(string.find, 'a', '%')",
        "pcall(string.find, 'a', '[a')",
        "pcall(string.find, 'a', '(a')",
        "pcall(string.find, 'a', 'a)')",
        "pcall(string.match, 'a', '%1')",
        "pcall(string.gsub, 'a', 'a', true)",
        "pcall(string.gsub, 'abc', '%w', '%2')",
        "pcall(string.gsub, 'abc', '%w', {a = {}})",
        "pcall(string.find, 'a', '%f')",
        "pcall(string.find, 'a', '%b')",
    };
    auto answer = [](lua_State* state, const std::string& call) {
        const std::string chunk = "local r = {" + call +
                                  "} local out = {} for i = 1, table.maxn(r) do out[i] = type(r[i]) .. ':' .. "
                                  "tostring(r[i]) end Answer = table.concat(out, '|')";
        if (luaL_dostring(state, chunk.c_str()) != 0) {
            const char* error = lua_tostring(state, -1);
            const std::string text = std::string("error: ") + (error ? error : "?");
            lua_pop(state, 1);
            return text;
        }
        lua_getfield(state, LuaCompat::kGlobalsIndex, "Answer");
        std::string text = lua_tostring(state, -1) ? lua_tostring(state, -1) : "";
        lua_pop(state, 1);
        return text;
    };
    lua_State* stock = luaL_newstate();
    luaL_openlibs(stock);
    lua_State* data = LuaCompat::NewState();
    LuaCompat::OpenDataLibs(data);
    for (const char* call : calls) {
        const std::string expected = answer(stock, call);
        const std::string got = answer(data, call);
        // Error texts may word things differently; that the call failed must agree.
        const std::string failed = "boolean:false|string:";
        if (expected.compare(0, failed.size(), failed) == 0) {
            EXPECT_EQ(got.compare(0, failed.size(), failed), 0) << call << "\n" << got << "\n" << expected;
        } else {
            EXPECT_EQ(got, expected) << call;
        }
    }
    lua_close(stock);
    lua_close(data);
}

TEST_F(LuaCacheTest, ScriptsOverTheInstructionBudgetFailTheirLoadWithOneLine)
{
    LuaObjectManager::s_instance->SetInstructionBudget(200000);
    const std::string over = "Error loading %s: instruction budget of 200000 exceeded";
    struct Case {
        const char* name;
        const char* text;
    };
    // Endless in several ways, the budget error caught and ignored included.
    const Case endless[] = {
        {"loop.lua", "Before = 1 while true do end"},
        {"tail.lua", "local function f(n) return f(n + 1) end f(0)"},
        {"catching.lua", "while true do pcall(function() while true do end end) end"},
        {"coroutine.lua", "local c = coroutine.wrap(function() while true do end end) c()"},
        {"nested.lua", "LoadFile('loop.lua')"},
    };
    for (const Case& c : endless) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.text);
        mLines.clear();
        LuaObject lua;
        EXPECT_FALSE(lua.LoadFile(c.name, DefaultLibTypes));
        if (std::string(c.name) == "nested.lua") {
            // The inner file's load fails with the line, and the outer one with it.
            ASSERT_FALSE(mLines.empty());
            EXPECT_EQ(mLines.front(), "Error loading loop.lua: instruction budget of 200000 exceeded");
        } else if (std::string(c.name) == "coroutine.lua") {
            // The coroutine's error reaches the chunk with its position.
            ASSERT_EQ(mLines.size(), 1u);
            EXPECT_NE(mLines[0].find("instruction budget of 200000 exceeded"), std::string::npos) << mLines[0];
        } else {
            char line[128];
            std::snprintf(line, sizeof line, over.c_str(), c.name);
            EXPECT_THAT(mLines, ElementsAre(std::string(line)));
        }
        // The state's hook is gone: it runs other chunks freely.
        EXPECT_EQ(lua_gethook(lua.GetState()), nullptr);
    }
    // Within the budget a script finishes; 0 lifts the limit.
    Write("finite.lua", "N = 0 for i = 1, 20000 do N = N + 1 end");
    LuaObject within;
    EXPECT_TRUE(within.LoadFile("finite.lua", DefaultLibTypes));
    EXPECT_EQ(Global(within, "N"), 20000);
    Write("longer.lua", "N = 0 for i = 1, 400000 do N = N + 1 end");
    LuaObject longer;
    EXPECT_FALSE(longer.LoadFile("longer.lua", DefaultLibTypes));
    LuaObjectManager::s_instance->SetInstructionBudget(0);
    LuaObject unlimited;
    EXPECT_TRUE(unlimited.LoadFile("longer.lua", DefaultLibTypes));
    EXPECT_EQ(Global(unlimited, "N"), 400000);
    EXPECT_EQ(LuaObjectManager::kDefaultInstructionBudget, 100000000u);
}

TEST_F(LuaCacheTest, MissingEmptyAndNullPathsFailWithoutALine)
{
    Write("empty.lua", "");
    LuaObject lua;
    EXPECT_FALSE(lua.LoadFile("none.lua", DefaultLibTypes));
    EXPECT_FALSE(lua.LoadFile("empty.lua", DefaultLibTypes));
    EXPECT_FALSE(lua.LoadFile("", DefaultLibTypes));
    EXPECT_FALSE(lua.LoadFile(nullptr, DefaultLibTypes));
    EXPECT_FALSE(lua.DoFile(nullptr));
    EXPECT_TRUE(mLines.empty());
    LuaObject fresh;
    EXPECT_FALSE(fresh.DoFile("empty.lua"));  // no state yet
}

TEST_F(LuaCacheTest, NestedFailureIsLoggedByBothLoaders)
{
    Write("broken.lua", "X = = 1");
    Write("includes_broken.lua", "LoadFile('broken.lua')");
    LuaObject lua;
    EXPECT_FALSE(lua.LoadFile("includes_broken.lua", DefaultLibTypes));
    ASSERT_EQ(mLines.size(), 2u);
    EXPECT_THAT(mLines[0], HasSubstr("Error loading broken.lua: "));
    EXPECT_EQ(mLines[1],
              "Error loading includes_broken.lua: [string \"includes_broken.lua\"]:1: problem parsing nested file "
              "broken.lua");
}

TEST_F(LuaCacheTest, NestedPathsStayInsideTheVirtualFileSystem)
{
    Write("escape.lua", "LoadFile('../escape.lua')");
    LuaObject lua;
    EXPECT_FALSE(lua.LoadFile("escape.lua", DefaultLibTypes));
    EXPECT_THAT(mLines.back(), HasSubstr("problem parsing nested file ../escape.lua"));
    EXPECT_FALSE(lua.LoadFile((mDir + "/escape.lua").c_str(), nullptr));  // a host path is no VFS path
}

TEST_F(LuaCacheTest, AFileThatIncludesItselfEndsInAnError)
{
    Write("self.lua", "LoadFile('self.lua')");
    LuaObject lua;
    EXPECT_FALSE(lua.LoadFile("self.lua", DefaultLibTypes));
    EXPECT_FALSE(mLines.empty());
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);
}

TEST_F(LuaCacheTest, PrintWritesItsTextAsOneLine)
{
    Write("print.lua", "Print(42) Print('%s %n 100%')");
    LuaObject lua;
    ASSERT_TRUE(lua.LoadFile("print.lua", DefaultLibTypes));
    EXPECT_THAT(mLines, ElementsAre("42", "%s %n 100%"));
}

TEST_F(LuaCacheTest, DataStatesHaveOnlyTheSafeLibraries)
{
    Write("probe.lua", R"(
        Missing = {}
        for _, name in ipairs({"dofile", "loadfile", "loadstring", "load", "io", "os", "package", "debug",
                               "require", "module"}) do
            if _G[name] ~= nil then Missing[#Missing + 1] = name end
        end
        HasDump = string.dump ~= nil
        Present = type(LoadFile) == "function" and type(LuaError) == "function" and type(Print) == "function"
            and type(_TRACEBACK) == "function" and math.floor(2.5) == 2 and table.concat({"a", "b"}) == "ab"
            and string.upper("a") == "A" and type(pairs) == "function"
    )");
    LuaObject lua;
    ASSERT_TRUE(lua.LoadFile("probe.lua", DefaultLibTypes));
    ASSERT_TRUE(lua.PushTable("Missing"));
    EXPECT_EQ(lua.GetCurrentTableSize(), 0);
    lua.PopTable();
    bool flag = true;
    EXPECT_TRUE(lua.GetBool("HasDump", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(lua.GetBool("Present", flag));
    EXPECT_TRUE(flag);

    // Without a library list: no program functions and no traceback.
    Write("bare.lua",
          "Bare = (LoadFile == nil and LuaError == nil and Print == nil and _TRACEBACK == nil"
          " and debug == nil and dofile == nil and math ~= nil)");
    LuaObject bare;
    ASSERT_TRUE(bare.LoadFile("bare.lua", nullptr));
    EXPECT_TRUE(bare.GetBool("Bare", flag));
    EXPECT_TRUE(flag);
}

TEST_F(LuaCacheTest, AnUnprotectedErrorReachesThePanicHandler)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    EXPECT_EXIT(
        {
            lua_pushstring(lua.GetState(), "oops");
            lua_error(lua.GetState());
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST_F(LuaCacheTest, ClassRegistryHelpersNameTypesAndCheckThem)
{
    EXPECT_STREQ(LuaBinder::GetTypeName(LUA_TNIL), "nil");
    EXPECT_STREQ(LuaBinder::GetTypeName(LUA_TBOOLEAN), "bool");
    EXPECT_STREQ(LuaBinder::GetTypeName(LUA_TLIGHTUSERDATA), "lt-userdata");
    EXPECT_STREQ(LuaBinder::GetTypeName(LUA_TTHREAD), "thread");
    EXPECT_STREQ(LuaBinder::GetTypeName(LUA_TNONE), "unknown-type");
    EXPECT_STREQ(LuaBinder::GetTypeName(9), "unknown-type");

    LuaObject lua;
    lua.NewState(nullptr);
    lua_State* L = lua.GetState();
    lua_pushcfunction(L, [](lua_State* s) {
        LuaBinder::CheckType(s, 1, LUA_TNUMBER);
        return 0;
    });
    lua_newtable(L);
    EXPECT_NE(lua_pcall(L, 1, 0, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "expected type number, got table");
    lua_pop(L, 1);

    lua_pushnumber(L, 1);
    lua_pushstring(L, "s");
    mLines.clear();
    LuaBinder::PrintStack(L);
    EXPECT_THAT(mLines, ElementsAre("-1: string", "-2: number", "\n"));
    lua_settop(L, 0);
}

}  // namespace
