#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/string_builder.h"
#include "level/level_resource.h"
#include "sim/test_simulation.h"
#include "stategraph/action_container.h"
#include "support/log_capture.h"
#include "support/test_actions.h"

namespace {

using test_support::RecordingActionFactory;

// Runs `list = <text>` and pushes the list table.
struct LuaList {
    explicit LuaList(const std::string& table)
    {
        lua.NewState(nullptr);
        const std::string text = "list = " + table;
        EXPECT_TRUE(lua.DoString(text.c_str())) << text;
        EXPECT_TRUE(lua.PushTable("list"));
    }
    LuaObject lua;
};

std::vector<std::string> LabelsOf(const Sim::ActionContainer& actions)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < actions.GetActionCount(); ++i)
        out.push_back(static_cast<test_support::RecordingAction*>(actions.GetAction(i))->Label());
    return out;
}

TEST(ActionContainer, LoadEdgeCases)
{
    struct Case {
        const char* name;
        const char* before;  // loaded first without append; null for none
        const char* list;
        bool append;
        bool result;
        std::vector<std::string> labels;
        int expectedTableLines;
    };
    const Case cases[] = {
        {"empty list empties", "{ { Type = 'record', label = 'old' } }", "{}", false, true, {}, 0},
        {"empty list with append keeps", "{ { Type = 'record', label = 'old' } }", "{}", true, true, {"old"}, 0},
        {"string entry is skipped with one line",
         nullptr,
         "{ { Type = 'record', label = 'a' }, 'oops', { Type = 'record', label = 'c' } }",
         false,
         true,
         {"a", "c"},
         1},
        {"refused entry stops the list",
         nullptr,
         "{ { Type = 'record', label = 'a' }, { Type = 'record', refuse = true }, { Type = 'record', label = 'c' } }",
         false,
         false,
         {"a"},
         0},
        {"type in capitals",
         nullptr,
         "{ { Type = 'SPAWNFX', label = 'fx' }, { Type = 'SpawnFx', label = 'fx2' } }",
         false,
         true,
         {"fx", "fx2"},
         0},
        {"append follows the existing",
         "{ { Type = 'record', label = 'old' } }",
         "{ { Type = 'record', label = 'new' } }",
         true,
         true,
         {"old", "new"},
         0},
        {"reload replaces",
         "{ { Type = 'record', label = 'old' } }",
         "{ { Type = 'record', label = 'new' } }",
         false,
         true,
         {"new"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LogCapture log;
        RecordingActionFactory factory({"spawnFX"});
        Sim::ActionContainer actions;
        if (c.before) {
            LuaList before(c.before);
            ASSERT_TRUE(actions.LoadLua(before.lua, nullptr, false));
        }
        LuaList list(c.list);
        const int depth = list.lua.GetDepth();
        const int length = list.lua.GetCurrentTableSize();
        EXPECT_EQ(actions.LoadLua(list.lua, nullptr, c.append), c.result);
        EXPECT_EQ(LabelsOf(actions), c.labels);
        EXPECT_EQ(log.Count("expected table while parsing actions"), c.expectedTableLines);
        // The cursor is back on the list table: its length reads as before.
        EXPECT_EQ(list.lua.GetDepth(), depth);
        EXPECT_EQ(list.lua.GetCurrentTableSize(), length);
    }
}

TEST(ActionContainer, DoRunsEveryActionInOrderWithTheContext)
{
    RecordingActionFactory factory;
    Sim::ActionContainer actions;
    for (const char* label : {"1", "2", "3"}) actions.AddAction(factory.Make(label));
    actions.AddAction(nullptr);
    EXPECT_EQ(actions.GetActionCount(), 3u);
    SimTest::TestSimulation sim;
    actions.Do(Sim::Context(sim));
    actions.Do(Sim::Context());
    EXPECT_EQ(factory.Labels(), (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
}

TEST(ActionFactory, RegistryHasTheNinetyNineNamesWithDistinctHashes)
{
    const Sim::SimActionFactory::sRegistryEntry* registry = Sim::SimActionFactory::GetRegistry();
    std::set<uint32_t> hashes;
    for (unsigned i = 0; i < Sim::SimActionFactory::kRegistrySize; ++i) hashes.insert(Util::HashI(registry[i].mName));
    EXPECT_EQ(hashes.size(), 99u);
    // The game's own three names must not collide with the generic ones.
    for (const char* game : {"setgameover", "restartlevel", "tutorial"}) hashes.insert(Util::HashI(game));
    EXPECT_EQ(hashes.size(), 102u);

    Sim::SimActionFactory base;
    EXPECT_EQ(base.GetRegisteredCount(), 99u);
    for (unsigned i = 0; i < Sim::SimActionFactory::kRegistrySize; ++i)
        EXPECT_TRUE(base.IsRegistered(Util::HashI(registry[i].mName))) << registry[i].mName;
    // Matching is through the case-folding hash.
    EXPECT_TRUE(base.IsRegistered(Util::HashI("PushCameraProperty")));
}

TEST(ActionFactory, RefusalsAreLoggedWithTheTypeAsArgument)
{
    struct Case {
        const char* table;
        const char* line;
    };
    const Case cases[] = {
        {"{ Type = 'nosuchtype' }", "unknown action type 'nosuchtype'"},
        {"{ label = 'no type' }", "unknown action type ''"},
        {"{ Type = '%s%n%s' }", "unknown action type '%s%n%s'"},
        {"{ Type = 'addwaypoint' }", "action type 'addwaypoint' has no creator"},
    };
    Sim::SimActionFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        test_support::LogCapture log;
        LuaList list(std::string("{ ") + c.table + " }");
        ASSERT_TRUE(list.lua.PushIterator());
        EXPECT_EQ(factory.CreateFromLua(list.lua, nullptr), nullptr);
        list.lua.PopIterator();
        EXPECT_EQ(log.Count(c.line), 1) << (log.Count() ? log.Lines()[0] : "no line");
    }
}

TEST(ActionFactory, CreationsAreCountedTrackedAndReported)
{
    RecordingActionFactory factory({"genevent", "playsound"});
    Sim::LevelResourceTracker tracker;
    Sim::ActionContainer actions;
    LuaList list(
        "{ { Type = 'genevent' }, { Type = 'genevent' }, { Type = 'playsound' }, { Type = 'GenEvent' },"
        "  { Type = 'genevent', refuse = true } }");
    EXPECT_FALSE(actions.LoadLua(list.lua, &tracker, false));
    ASSERT_EQ(actions.GetActionCount(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(actions.GetAction(i)->mResourceID, int(i + 1));
        EXPECT_EQ(tracker.FindLevelResource(int(i + 1)), actions.GetAction(i));
    }
    EXPECT_EQ(factory.GetCreationCount(Util::HashI("genevent")), 3u);
    EXPECT_EQ(factory.GetCreationCount(Util::HashI("playsound")), 1u);

    cStringBuilder report(256);
    factory.MemReport(report);
    std::istringstream in(report.c_str());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "");
    std::getline(in, line);
    EXPECT_EQ(line, "ACTION MEMORY REPORT");
    // One line per registered type in ascending hash order: find the two
    // counted types by their rank among the hashes.
    std::vector<uint32_t> hashes;
    const auto* registry = Sim::SimActionFactory::GetRegistry();
    for (unsigned i = 0; i < Sim::SimActionFactory::kRegistrySize; ++i)
        hashes.push_back(Util::HashI(registry[i].mName));
    hashes.push_back(Util::HashI("record"));
    std::sort(hashes.begin(), hashes.end());
    std::vector<std::string> counts;
    while (std::getline(in, line) && line.rfind("grand total: ", 0) != 0) {
        std::istringstream fields(line);
        std::string name, count;
        std::getline(fields, name, '\t');
        std::getline(fields, count, '\t');
        EXPECT_EQ(name, "PRODUCTION");
        counts.push_back(count);
    }
    ASSERT_EQ(counts.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i) {
        const char* expected = hashes[i] == Util::HashI("genevent")    ? "3"
                               : hashes[i] == Util::HashI("playsound") ? "1"
                                                                       : "0";
        EXPECT_EQ(counts[i], expected) << i;
    }
    EXPECT_EQ(line.rfind("grand total: ", 0), 0u);
}

// Two loading threads parse action lists at once; no creation is lost. Run
// under the thread sanitizer build this also shows the counts are race-free.
TEST(ActionFactory, CountsStayExactUnderConcurrentParsing)
{
    RecordingActionFactory factory({"genevent"});
    constexpr int kLists = 200;
    auto parse = [&] {
        LuaList list("{ { Type = 'genevent' }, { Type = 'genevent' }, { Type = 'record' } }");
        for (int i = 0; i < kLists; ++i) {
            Sim::ActionContainer actions;
            EXPECT_TRUE(actions.LoadLua(list.lua, nullptr, false));
        }
    };
    std::thread a(parse);
    std::thread b(parse);
    a.join();
    b.join();
    EXPECT_EQ(factory.GetCreationCount(Util::HashI("genevent")), 2u * 2u * kLists);
    EXPECT_EQ(factory.GetCreationCount(Util::HashI("record")), 2u * kLists);
}

}  // namespace
