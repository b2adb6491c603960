#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "foundation/lua/lua_test_env.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"
#include "support/log_capture.h"
#include "support/test_actions.h"

namespace {

using namespace StateGraph;
using Util::HashI;

// Every parse of kGraph makes one "record" action, so the factory's count of
// them is the number of parses.
constexpr const char* kGraph =
    "StateGraph = { name = 'g', States = { { name = 'idle', on_enter = { { Type = 'record' } } } } }";

class Manager : public luatest::LuaEnv {
protected:
    void SetUp() override
    {
        LuaEnv::SetUp();
        mLog = std::make_unique<test_support::LogCapture>();
        mActions = std::make_unique<test_support::RecordingActionFactory>();
        mPreviousTransitions = cTransitionFactory::mTheFactory;
        cTransitionFactory::mTheFactory = &mTransitions;
        mManager = std::make_unique<cStateGraphManager>();
    }
    void TearDown() override
    {
        mManager.reset();
        cTransitionFactory::mTheFactory = mPreviousTransitions;
        mActions.reset();
        mLog.reset();
        LuaEnv::TearDown();
    }
    uint32_t Parses() const { return mActions->GetCreationCount(HashI("record")); }

    std::unique_ptr<test_support::LogCapture> mLog;
    std::unique_ptr<test_support::RecordingActionFactory> mActions;
    cTransitionFactory mTransitions;
    cTransitionFactory* mPreviousTransitions = nullptr;
    std::unique_ptr<cStateGraphManager> mManager;
};

TEST_F(Manager, TwoLoadsInAnyCaseParseOnceAndShareOneCount)
{
    Write("sg/hero.lua", kGraph);
    ASSERT_TRUE(mManager->LoadStateGraph("sg/hero.lua", "StateGraph"));
    ASSERT_TRUE(mManager->LoadStateGraph("SG/Hero.LUA", "StateGraph"));
    const uint32_t hash = HashI("sg/hero.lua");
    EXPECT_EQ(Parses(), 1u);
    EXPECT_EQ(mManager->GetReferenceCount(hash), 2u);
    const cStateGraph* graph = mManager->GetStateGraph(hash);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->mFilePath, "sg/hero.lua");
    EXPECT_EQ(graph->mGraphHash, hash);
    EXPECT_NE(graph->GetState(HashI("idle")), nullptr);
    // A file that takes a while to run shows up in the load time.
    Write("sg/slow.lua", std::string("for i = 1, 2000000 do end\n") + kGraph);
    const float before = mManager->mLoadTime.load();
    ASSERT_TRUE(mManager->LoadStateGraph("sg/slow.lua", "StateGraph"));
    EXPECT_GT(mManager->mLoadTime.load(), before);

    mManager->UnloadStateGraph("sg/hero.lua");
    EXPECT_EQ(mManager->GetStateGraph(hash), graph);
    mManager->UnloadStateGraph(hash);
    EXPECT_EQ(mManager->GetStateGraph(hash), nullptr);
    mManager->UnloadStateGraph(hash);  // not cached: nothing happens
    mManager->UnloadStateGraph(HashI("never"));
    EXPECT_EQ(mManager->GetReferenceCount(hash), 0u);
}

TEST_F(Manager, EightThreadsOnOnePathParseOnce)
{
    Write("sg/hero.lua", kGraph);
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { succeeded += mManager->LoadStateGraph("sg/hero.lua", "StateGraph") ? 1 : 0; });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(succeeded.load(), 8);
    EXPECT_EQ(Parses(), 1u);
    EXPECT_EQ(mManager->GetReferenceCount(HashI("sg/hero.lua")), 8u);
}

TEST_F(Manager, CallersJoiningAFailingLoadGetFalse)
{
    // Slow enough that the other threads join the first one's load.
    Write("sg/bad.lua", "for i = 1, 3000000 do end\nerror('broken')\n");
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { succeeded += mManager->LoadStateGraph("sg/bad.lua", "StateGraph") ? 1 : 0; });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(succeeded.load(), 0);
    EXPECT_EQ(mManager->GetStateGraph(HashI("sg/bad.lua")), nullptr);
    EXPECT_GE(mLog->Count("Could not load file sg/bad.lua"), 1);
}

TEST_F(Manager, FailuresLeaveNothingCached)
{
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* logged;  // null: no GAME line at all
    };
    const Case cases[] = {
        {"missing file", nullptr, "Could not load file sg/case.lua"},
        {"file raising an error", "error('x')", "Could not load file sg/case.lua"},
        {"file reaching for host files", "dofile('/etc/passwd') StateGraph = { }", "Could not load file sg/case.lua"},
        {"file loading code from text", "loadstring('x = 1')() StateGraph = { }", "Could not load file sg/case.lua"},
        {"no table of that name", "Other = { }", nullptr},
        {"global of another kind", "StateGraph = 5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaObjectManager::s_instance->ClearCache();
        std::remove((mDir + "/sg/case.lua").c_str());
        if (c.text) Write("sg/case.lua", c.text);
        test_support::LogCapture log;
        EXPECT_FALSE(mManager->LoadStateGraph("sg/case.lua", "StateGraph"));
        EXPECT_EQ(mManager->GetStateGraph(HashI("sg/case.lua")), nullptr);
        if (c.logged) {
            EXPECT_EQ(log.Count(c.logged), 1);
        } else {
            EXPECT_EQ(log.Count(), 0u);
        }
    }
}

TEST_F(Manager, OptionsAreGlobalsOfTheFile)
{
    Write("sg/a.lua", "StateGraph = { name = tostring(SGVARS_difficulty) .. ',' .. tostring(mode) }");
    Write("sg/b.lua", "StateGraph = { name = tostring(SGVARS_difficulty) .. ',' .. tostring(mode) }");
    mManager->SetLuaOption("difficulty", 2.0f);
    mManager->SetLuaOption("mode", std::string("hard"));
    ASSERT_TRUE(mManager->LoadStateGraph("sg/a.lua", "StateGraph"));
    EXPECT_EQ(mManager->GetStateGraph(HashI("sg/a.lua"))->mName, "2,hard");
    mManager->ClearLuaOptions();
    ASSERT_TRUE(mManager->LoadStateGraph("sg/b.lua", "StateGraph"));
    EXPECT_EQ(mManager->GetStateGraph(HashI("sg/b.lua"))->mName, "nil,nil");
    // A cached graph keeps the options of its first load.
    EXPECT_EQ(mManager->GetStateGraph(HashI("sg/a.lua"))->mName, "2,hard");
}

TEST_F(Manager, GraphsNameControlsAndCheckTypes)
{
    // Every control and check type goes in by the name its enumerator has.
    Write("sg/c.lua",
          "StateGraph = { name = table.concat({ CONTROL_JUMP, CONTROL_MELE, CONTROL_DOWN2, CHECK_HELD, CHECK_PRESSED, "
          "CHECK_NEVER }, ',') }");
    ASSERT_TRUE(mManager->LoadStateGraph("sg/c.lua", "StateGraph"));
    EXPECT_EQ(mManager->GetStateGraph(HashI("sg/c.lua"))->mName, "0,13,20,0,2,8");
    // Options cleared or not, the names stay.
    mManager->ClearLuaOptions();
    Write("sg/d.lua", "StateGraph = { name = tostring(CONTROL_THRW) .. tostring(CHECK_MASH_RATE) }");
    ASSERT_TRUE(mManager->LoadStateGraph("sg/d.lua", "StateGraph"));
    EXPECT_EQ(mManager->GetStateGraph(HashI("sg/d.lua"))->mName, "166");
}

TEST_F(Manager, ReloadKeepsReplacedGraphsAlive)
{
    Write("sg/hero.lua", "StateGraph = { name = 'old' }");
    Write("sg/other.lua", "StateGraph = { name = 'other' }");
    ASSERT_TRUE(mManager->LoadStateGraph("sg/hero.lua", "StateGraph"));
    ASSERT_TRUE(mManager->LoadStateGraph("sg/other.lua", "StateGraph"));
    const cStateGraph* held = mManager->GetStateGraph(HashI("sg/hero.lua"));
    const uint32_t generation = cStateGraphManager::GetGeneration();

    LuaObjectManager::s_instance->ClearCache();
    Write("sg/hero.lua", "StateGraph = { name = 'new' }");
    Write("sg/other.lua", "error('broken now')");
    EXPECT_FALSE(mManager->ReloadStateGraphs());
    const cStateGraph* fresh = mManager->GetStateGraph(HashI("sg/hero.lua"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->mName, "new");
    EXPECT_EQ(fresh->mTableName, "StateGraph");
    EXPECT_EQ(held->mName, "old");  // still readable: a component may hold it
    EXPECT_NE(cStateGraphManager::GetGeneration(), generation);
    EXPECT_EQ(mManager->GetStateGraph(HashI("sg/other.lua"))->mName, "other");
    EXPECT_EQ(mManager->GetReferenceCount(HashI("sg/hero.lua")), 1u);
}

TEST_F(Manager, MemoryReportListsGraphs)
{
    Write("sg/hero.lua", kGraph);
    ASSERT_TRUE(mManager->LoadStateGraph("sg/hero.lua", "StateGraph"));
    const std::string report = mManager->MemoryReport();
    EXPECT_EQ(report.rfind("Stategraph Memory Report\nmain\tsoa\tstates\ttransitions\nsg/hero.lua\t", 0), 0u);
    EXPECT_NE(report.find("\t1\t0\nGrand Total "), std::string::npos);
}

// The graphs the game ships, read as the attribute loader asks for them.
TEST_F(Manager, SampleGraphsLoadCleanly)
{
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
    // The attack, effect, grapple and movement actions are the game's, above this library: a recorder stands in.
    mActions.reset();
    mActions = std::make_unique<test_support::RecordingActionFactory>(
        std::vector<std::string>{"spawnAR", "spawnFX", "hitgrapplepartner", "endgrapple", "setspeed"});
    struct Sample {
        const char* path;
        std::vector<const char*> states;
    };
    const Sample samples[] = {
        {"stategraphs/drask.lua",
         {"idle", "walk", "turn", "attack", "grab", "hold", "throw", "jump", "fall", "land", "hit", "dead"}},
        {"stategraphs/thug.lua",
         {"idle", "walk", "jump", "turn", "fall", "land", "attack", "hit", "held", "thrown", "dead"}},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.path);
        ASSERT_TRUE(mManager->LoadStateGraph(sample.path, "StateGraph"));
        const cStateGraph* graph = mManager->GetStateGraph(HashI(sample.path));
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->mStates.size(), sample.states.size());
        for (const char* state : sample.states) EXPECT_NE(graph->GetState(HashI(state)), nullptr) << state;
        for (const auto& [hash, state] : graph->mStates) {
            EXPECT_GE(state->GetSubStateCount(), 1u);
            for (const cTransition* t : state->mEndTransitions) EXPECT_NE(t->GetSourceFileHash(), 0u);
        }
    }
    EXPECT_EQ(mLog->Count("expected table while parsing"), 0);
    EXPECT_EQ(mLog->Count(), 0u);
    EXPECT_TRUE(mLines.empty());  // nothing on the Lua channel either
}

// Each "source_file_line" of a shipped graph names a line of its own file that
// holds what it belongs to: the state's name, or the transition's destination
// (a transition given again elsewhere names the line of its first writing, so
// the two share one transition).
TEST(ShippedGraphs, SourceLinesPointAtTheirOwnLines)
{
    const std::regex lineKey(R"re(source_file_line = (\d+))re");
    const std::regex stateName(R"re(\bname = "([^"]+)")re");
    const std::regex dest(R"re(\bdest = "([^"]+)")re");
    for (const char* file : {"drask.lua", "thug.lua"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(DRASK_FIXTURES_DIR "/../../data/stategraphs/") + file);
        ASSERT_TRUE(in.good());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        size_t checked = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            for (std::sregex_iterator m(lines[i].begin(), lines[i].end(), lineKey), end; m != end; ++m) {
                const size_t named = std::stoul((*m)[1].str());
                ASSERT_TRUE(named >= 1 && named <= lines.size()) << "line " << i + 1;
                const std::string& target = lines[named - 1];
                // What the key belongs to: a destination or a state's name written
                // before it on its line, else the nearest destination above (a
                // transition's condition may take several lines).
                const std::string before = lines[i].substr(0, size_t(m->position()));
                std::smatch what;
                std::string want;
                if (std::regex_search(before, what, dest)) {
                    want = "dest = \"" + what[1].str() + "\"";
                } else if (std::regex_search(before, what, stateName)) {
                    want = "name = \"" + what[1].str() + "\"";
                } else {
                    size_t above = i;
                    while (above > 0 && !std::regex_search(lines[above - 1], what, dest)) --above;
                    ASSERT_GT(above, 0u) << "line " << i + 1;
                    want = "dest = \"" + what[1].str() + "\"";
                }
                EXPECT_NE(target.find(want), std::string::npos)
                    << "line " << i + 1 << " names line " << named << " for " << want;
                ++checked;
            }
        }
        EXPECT_GT(checked, 20u);
    }
}

// Makes a recording action for each type the shipped graphs use, labelled by
// its "Type", so a state's lists can be read back as the data spelled them.
class TypeLabellingFactory : public Sim::SimActionFactory {
public:
    TypeLabellingFactory() : mLog(std::make_shared<test_support::ActionLog>()), mPrevious(mTheFactory)
    {
        for (const char* type : {"setfloat", "setbool", "togglebool", "setspeed", "spawnAR", "spawnFX", "playsound",
                                 "CameraShake", "hitgrapplepartner", "endgrapple", "setflash"}) {
            Register(type, [log = mLog](LuaObject& lua, Sim::LevelResourceTracker*) -> Sim::SimAction* {
                std::string type;
                lua.GetString("Type", type);
                return new test_support::RecordingAction(log, type);
            });
        }
        mTheFactory = this;
    }
    ~TypeLabellingFactory() override { mTheFactory = mPrevious; }

private:
    std::shared_ptr<test_support::ActionLog> mLog;
    Sim::SimActionFactory* mPrevious;
};

std::string Labels(const Sim::ActionContainer& actions)
{
    std::string out;
    for (unsigned i = 0; i < actions.GetActionCount(); ++i) {
        const auto* action = dynamic_cast<const test_support::RecordingAction*>(actions.GetAction(i));
        out += (out.empty() ? "" : " ") + (action ? action->Label() : std::string("?"));
    }
    return out;
}

// What a state does, as one line: its enter, new-enter and exit lists and its
// timed actions per substate. Lua keeps only the last of a key given twice in a
// table, so a list written here is what catches an action silently dropped.
std::string DescribeActions(const cState& state)
{
    std::string out;
    auto add = [&out](const char* what, const std::string& labels) {
        if (!labels.empty()) out += std::string(out.empty() ? "" : "; ") + what + ": " + labels;
    };
    add("enter", Labels(state.mEnterActions));
    add("newenter", Labels(state.mNewEnterActions));
    add("exit", Labels(state.mExitActions));
    for (unsigned i = 0; i < state.GetSubStateCount(); ++i) {
        std::string timed;
        for (const auto& [time, action] : state.GetSubState(i).mAtTimeActions) {
            const auto* recorded = dynamic_cast<const test_support::RecordingAction*>(action);
            timed += (timed.empty() ? "" : " ") + (recorded ? recorded->Label() : std::string("?"));
        }
        add("at", timed);
    }
    return out;
}

TEST_F(Manager, ShippedGraphsKeepEveryActionTheirStatesName)
{
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
    mActions.reset();
    TypeLabellingFactory factory;
    using Expected = std::map<std::string, std::string>;
    const std::map<std::string, Expected> shipped = {
        {"stategraphs/drask.lua",
         {{"idle", "enter: setfloat"},
          {"walk", "enter: setfloat"},
          {"turn", "enter: togglebool"},
          {"attack", "enter: setfloat playsound; at: spawnAR"},
          {"grab", "enter: setfloat; at: spawnAR"},
          {"hold", ""},
          {"throw", "enter: hitgrapplepartner; at: spawnAR"},
          {"jump", "enter: setspeed playsound"},
          {"fall", ""},
          {"land", "enter: playsound"},
          {"hit", "enter: setspeed playsound setflash spawnFX CameraShake"},
          {"dead", "enter: setbool setfloat playsound"}}},
        {"stategraphs/thug.lua",
         {{"idle", ""},
          {"walk", "enter: setfloat"},
          {"jump", "enter: setspeed playsound"},
          {"turn", "enter: togglebool"},
          {"fall", ""},
          {"land", "enter: playsound"},
          {"attack", "enter: setfloat playsound; at: spawnAR"},
          {"hit", "enter: setspeed playsound setflash spawnFX CameraShake"},
          {"held", ""},
          {"thrown", "enter: endgrapple"},
          {"dead", "enter: setbool setfloat playsound"}}},
    };
    // Every graph the game ships has its list here.
    char** files = PHYSFS_enumerateFiles("stategraphs");
    ASSERT_NE(files, nullptr);
    size_t graphs = 0;
    for (char** f = files; *f; ++f) {
        const std::string path = std::string("stategraphs/") + *f;
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".lua") != 0) continue;
        ++graphs;
        EXPECT_EQ(shipped.count(path), 1u) << path << " ships without a list of its actions here";
    }
    PHYSFS_freeList(files);
    EXPECT_EQ(graphs, shipped.size());

    for (const auto& [path, states] : shipped) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(mManager->LoadStateGraph(path.c_str(), "StateGraph"));
        const cStateGraph* graph = mManager->GetStateGraph(HashI(path.c_str()));
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->mStates.size(), states.size());
        for (const auto& [name, expected] : states) {
            const cState* state = graph->GetState(HashI(name.c_str()));
            ASSERT_NE(state, nullptr) << name;
            EXPECT_EQ(DescribeActions(*state), expected) << name;
        }
    }
    EXPECT_EQ(mLog->Count(), 0u);
}

// Notes each graph it is told about, and what the graph still held then.
struct UnloadRecorder : cStateGraphUnloadListener {
    void OnStateGraphUnloading(const cStateGraph& graph) override
    {
        mNames.push_back(graph.mName);
        mActionCounts.push_back(graph.mResources.GetCount());
    }
    std::vector<std::string> mNames;
    std::vector<size_t> mActionCounts;
};

TEST_F(Manager, GraphsKnowEveryActionTheyReadAndTellListenersBeforeTheyGo)
{
    // Seven actions, four of them nested in a random action, an event and a transition.
    Write("sg/full.lua",
          "StateGraph = { name = 'full', States = { { name = 'idle', on_enter = { { Type = 'record' }, "
          "{ Type = 'randomaction', actions = { { Type = 'record' }, { Type = 'record' } } } } } }, "
          "DefaultEvents = { { event = 'hit', actions = { { Type = 'record' } }, "
          "transitions = { { dest = 'idle', actions = { { Type = 'record' } } } } } }, "
          "CommonActions = { { name = 'c', actions = { { Type = 'record' } } } } }");
    Write("sg/hero.lua", kGraph);
    UnloadRecorder recorder, removed;
    mManager->AddUnloadListener(&recorder);
    mManager->AddUnloadListener(&recorder);  // once only
    mManager->AddUnloadListener(&removed);
    mManager->RemoveUnloadListener(&removed);

    ASSERT_TRUE(mManager->LoadStateGraph("sg/full.lua", "StateGraph"));
    ASSERT_TRUE(mManager->LoadStateGraph("sg/full.lua", "StateGraph"));
    ASSERT_TRUE(mManager->LoadStateGraph("sg/hero.lua", "StateGraph"));
    const cStateGraph* full = mManager->GetStateGraph(HashI("sg/full.lua"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->mResources.GetCount(), 7u);
    const Sim::SimAction* first = full->GetState(HashI("idle"))->mEnterActions.GetAction(0);
    EXPECT_TRUE(full->mResources.Owns(first));
    // Tracked, not numbered: level resource ids stay the level's own.
    EXPECT_EQ(first->mResourceID, -1);

    mManager->UnloadStateGraph("sg/full.lua");
    EXPECT_TRUE(recorder.mNames.empty());
    mManager->UnloadStateGraph("sg/full.lua");
    EXPECT_EQ(recorder.mNames, (std::vector<std::string>{"full"}));
    EXPECT_EQ(recorder.mActionCounts, (std::vector<size_t>{7u}));

    // Graphs still cached, and graphs a reload replaced, are told about when the manager goes.
    ASSERT_TRUE(mManager->ReloadStateGraphs());
    mManager.reset();
    EXPECT_EQ(recorder.mNames, (std::vector<std::string>{"full", "g", "g"}));
    EXPECT_TRUE(removed.mNames.empty());
}

}  // namespace
