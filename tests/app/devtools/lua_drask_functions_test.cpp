// The developer command library in a developer Lua state, driving a headless
// game session: the shipped sample level with the game's own item components,
// or the three-checkpoint test level with recording components.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_game_host.h"
#include "app/devtools/cursor_input.h"
#include "app/devtools/lua_binder.h"
#include "app/devtools/lua_drask_functions.h"
#include "app/profile/profile_manager.h"
#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "level/level_data_manager.h"
#include "sim/game_item_manager.h"
#include "sim/sim_events.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_attribute_resources.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_game/game_world.h"
#include "sim_game/sample_level.h"
#include "sim_presentation/camera_kinds.h"
#include "sim_triggers/level_script_services.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"
#include "support/log_capture.h"

namespace {

using ::testing::HasSubstr;
using Util::HashI;

constexpr float kDt = 1.0f / 60.0f;

const char* const kGlobals[] = {
    "SpawnCharacterAtMouse",
    "NextCheckPoint",
    "PrevCheckPoint",
    "SingleStep",
    "TogglePause",
    "ToggleDebugRender",
    "DebugRenderOn",
    "Advance",
    "Rewind",
    "Reload",
    "KillAllEnemies",
    "DebugNextGameItem",
    "DebugPrevGameItem",
    "LoadToLastCheckpoint",
    "KillDebugCharacter",
    "ToggleHUD",
    "ToggleGodMode",
    "ToggleSuperSpeed",
    "TabPressed",
    "KillDrask",
    "SetGameOver",
    "LoadDebugFile",
    "SaveProfiles",
};

using devtools_test::CursorInput;

class DevCommands : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        mOptions = *AppOptions::GetOptions();
        AppOptions::GetOptions()->mDeveloperMode = true;
        RegisterLuaDraskFunctions();

        cApp::s_instance = &mApp;
        mApp.GetMessageQueue().AddListener([this](const sMessage& m) { mPosted.push_back(m); });
        mDevHost.mInput = &mCursor;
        mDevHost.mServices = &mServices;
    }
    void TearDown() override
    {
        mConsole.reset();
        mGameSession.reset();
        mLevels.mLevels.clear();
        cApp::s_instance = nullptr;
        *AppOptions::GetOptions() = mOptions;
        if (mSampleLevel) {
            mSample.Uninstall(mAttributes);
        }
        GameTest::TearDown();
    }

    // The shipped sample level, its state graphs and the game's item components.
    void UseSampleLevel()
    {
        mSampleLevel = true;
        ASSERT_NO_FATAL_FAILURE(mSample.Install(mAttributes, mLevels, mParams));
        mDevHost.mGameServices = &mGameServices;
    }

    Sim::LocalGame& Play()
    {
        mGameSession = std::make_unique<Sim::LocalGame>(mParams, &mDevHost);
        mGameSession->PostMessage(sMessage(MSG_InGameScreenReady));
        mGameSession->Update(kDt, nullptr);
        EXPECT_EQ(mGameSession->GetPhase(), Sim::cGame::PHASE_RUNNING);
        return *mGameSession;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) mGameSession->Update(kDt, nullptr);
    }

    // The developer state with the session's simulation and the test's camera.
    DeveloperLua::cDeveloperLuaState& Console()
    {
        if (!mConsole) {
            mConsole = std::make_unique<DeveloperLua::cDeveloperLuaState>();
            EXPECT_TRUE(mConsole->Open());
            mCamera.Update(nullptr, kDt);  // takes its targets
        }
        mConsole->SetObjects(mGameSession ? mGameSession->GetSimulation() : nullptr, &mCamera);
        return *mConsole;
    }
    // Runs `call` protected; "" when it returned 0, else its error or result.
    std::string Call(const std::string& call)
    {
        const std::string chunk = "local ok, r = pcall(function() return " + call +
                                  " end)\n"
                                  "out = ok and (r == 0 and '' or ('returned ' .. tostring(r))) or tostring(r)";
        EXPECT_TRUE(Console().Run(chunk.c_str())) << call;
        lua_State* L = Console().GetLua().GetState();
        lua_getglobal(L, "out");
        const std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(nil)";
        lua_pop(L, 1);
        return out;
    }
    std::vector<int32_t> PostedTypes()
    {
        mApp.ProcessMessages();
        std::vector<int32_t> out;
        for (const sMessage& m : mPosted) out.push_back(m.mType);
        return out;
    }
    size_t ItemCount() const
    {
        const Sim::cGameItemManager* items = mGameSession->GetSimulation()->GetGameItemManager();
        return items->GetActiveList().size() + items->GetInactiveList().size();
    }
    uint32_t StateCRC()
    {
        std::vector<char> bytes;
        Serializer writer(bytes, nullptr);
        Sim().Serialize(writer);
        return Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
    }

    // The sample level's items carry the game's components; the test level's fakes.
    class DevHost : public GameWorld::Host {
    public:
        Sim::cGameItemServices* GetGameItemServices() const override
        {
            return mGameServices ? static_cast<Sim::cGameItemServices*>(mGameServices) : mServices;
        }
        Sim::cGameItemServices* mGameServices = nullptr;
    };

    CursorInput mCursor;
    ProfileManager mProfiles{"player"};
    cApp mApp{cClock::System(), {.mProfileManager = &mProfiles, .mInputThread = &mCursor}};
    AppOptions::Options mOptions;
    std::vector<sMessage> mPosted;
    std::unique_ptr<DeveloperLua::cDeveloperLuaState> mConsole;
    // A view of 640 x 360 around (1000, 500): its lower-left corner is (680, 320).
    PositionalCamera mCamera{Vect2(1000.0f, 500.0f), 2.0f, false};

    bool mSampleLevel = false;
    GameWorld::SampleLevel mSample;
    Sim::cDraskGameItemServices mGameServices;
    DevHost mDevHost;
};

// ---------------------------------------------------------------------------
// Who sees the library

TEST_F(DevCommands, DataStatesNeverSeeTheCommands)
{
    LuaObject data;
    data.NewState(DefaultLibTypes);
    LuaObject bare;
    bare.NewState(nullptr);
    for (LuaObject* lua : {&data, &bare}) {
        for (const char* name : kGlobals) {
            lua_getglobal(lua->GetState(), name);
            EXPECT_TRUE(lua_isnil(lua->GetState(), -1)) << name;
            lua_pop(lua->GetState(), 1);
            // Calling one is an error of calling nil, never a command.
            const std::string call = std::string(name) + "()";
            EXPECT_FALSE(lua->DoString(call.c_str())) << name;
        }
    }
    EXPECT_TRUE(mPosted.empty());
}

TEST_F(DevCommands, DeveloperStateNeedsTheDeveloperSwitch)
{
    AppOptions::GetOptions()->mDeveloperMode = false;
    DeveloperLua::cDeveloperLuaState refused;
    EXPECT_FALSE(refused.Open());
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_FALSE(refused.Run("SingleStep()"));
    EXPECT_THAT(mLines.back(), HasSubstr("developer switch is off"));

    AppOptions::GetOptions()->mDeveloperMode = true;
    DeveloperLua::cDeveloperLuaState state;
    ASSERT_TRUE(state.Open());
    lua_State* L = state.GetLua().GetState();
    for (const char* name : kGlobals) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
    // The two bound classes, which have no constructor.
    EXPECT_TRUE(state.Run("assert(Simulation() == nil and Camera() == nil)"));
}

// ---------------------------------------------------------------------------
// The commands on the sample level

TEST_F(DevCommands, EveryCommandPostsItsMessagesOnTheSampleLevel)
{
    UseSampleLevel();
    Play();
    const Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
    ASSERT_NE(player, nullptr);
    const intptr_t guid = intptr_t(player->GetGUID());

    struct Case {
        const char* call;
        std::vector<std::pair<int32_t, intptr_t>> posted;  // (type, mArg1)
    };
    const Case cases[] = {
        {"SingleStep()", {{MSG_DebugSingleStep, 0}}},
        {"TogglePause(simulation)", {{MSG_DebugPause, 0}, {MSG_DebugSelectItem, guid}}},
        {"ToggleDebugRender()", {{MSG_DebugDrawToggle, 0}}},
        {"DebugRenderOn()", {{MSG_DebugDrawOn, 0}}},
        {"Advance(2.9)", {{MSG_DebugAdvance, 2}}},
        {"Advance(-2.9)", {{MSG_DebugAdvance, -2}}},
        {"Rewind(7, 'extra')", {{MSG_DebugRewind, 7}}},
        {"Reload(simulation)", {{MSG_StartGame, 0}}},
        {"DebugNextGameItem()", {{MSG_DebugNextItem, 0}}},
        {"DebugPrevGameItem()", {{MSG_DebugPreviousItem, 0}}},
        {"LoadToLastCheckpoint(simulation)", {{MSG_RestartGame, 0}}},
        {"KillDebugCharacter()", {{MSG_DebugKillSelected, 0}}},
        {"ToggleHUD()", {{MSG_ToggleHUD, 0}}},
        {"TabPressed()", {{MSG_DebugNextPage, 0}}},
        {"KillDrask(simulation)", {{MSG_DebugKillItem, guid}}},
        {"LoadDebugFile()", {{MSG_DebugFileLoaded, 0}}},
        // No message: they act on the simulation or the option flags.
        {"NextCheckPoint(simulation)", {}},
        {"PrevCheckPoint(simulation)", {}},
        {"KillAllEnemies(simulation)", {}},
        {"ToggleGodMode(simulation)", {}},
        {"ToggleSuperSpeed()", {}},
        {"SaveProfiles()", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        mPosted.clear();
        EXPECT_EQ(Call(c.call), "");  // every command returns 0
        mApp.ProcessMessages();
        std::vector<std::pair<int32_t, intptr_t>> got;
        for (const sMessage& m : mPosted) got.emplace_back(m.mType, m.mArg1);
        EXPECT_EQ(got, c.posted);
    }
}

TEST_F(DevCommands, ArgumentsAreCheckedBeforeTheCommandRuns)
{
    UseSampleLevel();
    Play();
    lua_State* L = Console().GetLua().GetState();
    // A bare address, as a light userdata, is never taken for an object.
    lua_pushlightuserdata(L, mGameSession->GetSimulation());
    lua_setglobal(L, "address");
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"Advance('x')", "expected type number, got string"},
        {"Advance()", "expected type number"},
        {"SetGameOver(simulation, 'x')", "expected type number, got string"},
        {"NextCheckPoint(address)", "expected type table"},
        {"NextCheckPoint({})", "expected an object of lua class 'Simulation'"},
        {"NextCheckPoint({[0] = newproxy(true)})", "expected an object of lua class 'Simulation'"},
        {"NextCheckPoint(camera)", "expected an object of lua class 'Simulation'"},
        {"KillDrask(5)", "expected type table, got number"},
        {"SpawnCharacterAtMouse(simulation, address, 'characters/thug')", "expected type table"},
        {"SpawnCharacterAtMouse(simulation, simulation, 'characters/thug')",
         "expected an object of lua class 'Camera'"},
        {"SpawnCharacterAtMouse(simulation, camera, 5)", "expected type string, got number"},
    };
    const std::string checkpoint = Sim().GetSpawnCheckpointName();
    const size_t items = ItemCount();
    for (const auto& c : cases) EXPECT_THAT(Call(c.call), HasSubstr(c.error)) << c.call;
    // None of them ran.
    EXPECT_TRUE(PostedTypes().empty());
    EXPECT_EQ(Sim().GetSpawnCheckpointName(), checkpoint);
    EXPECT_EQ(ItemCount(), items);
    EXPECT_FALSE(Sim().GetSimResult().mGameOver);
}

TEST_F(DevCommands, SpawnRefusesUnsafeNamesAndSpawnsOneItemForAValidOne)
{
    UseSampleLevel();
    Play();
    const size_t before = ItemCount();
    test_support::LogCapture lua(db::LUA5_ID);

    EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, '../x')"), "");
    EXPECT_EQ(ItemCount(), before);
    EXPECT_TRUE(lua.Contains("refusing character name '../x'"));
    mApp.ProcessMessages();
    ASSERT_EQ(mPosted.size(), 1u);
    EXPECT_EQ(mPosted[0].mType, MSG_StateGraphStateChange);
    EXPECT_EQ(mPosted[0].mText, "Can't spawn character ../x. Check the log for error messages");

    mPosted.clear();
    EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'characters/thug')"), "");
    EXPECT_EQ(ItemCount(), before + 1);
    EXPECT_TRUE(lua.Contains("Spawning Character characters/thug"));
    EXPECT_TRUE(PostedTypes().empty());
}

TEST_F(DevCommands, UnsafeCharacterNames)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"thug", true}, {"characters/thug", true}, {"a/b/c_d-1", true}, {"../x", false},
        {"..", false},  {"a/../b", false},         {"a..b", false},     {"/etc/passwd", false},
        {"a/", false},  {"a//b", false},           {"a\\b", false},     {"c:thug", false},
        {"", false},    {"a\nb", false},           {"a\tb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DeveloperLua::IsSafeCharacterName(c.name), c.safe) << c.name;
}

TEST_F(DevCommands, SpawnPlacesTheCharacterUnderTheCursor)
{
    UseSampleLevel();
    Play();
    // The view's corners: the cursor at (0, 720) is its lower left, (1280, 0) its upper right.
    const struct {
        int x, y;
        Vect2 world;
    } cases[] = {
        {0, 720, Vect2(680.0f, 320.0f)},
        {1280, 0, Vect2(1320.0f, 680.0f)},
        {640, 360, Vect2(1000.0f, 500.0f)},
    };
    Sim::cGameItemManager* items = Sim().GetGameItemManager();
    for (const auto& c : cases) {
        mCursor.mX = c.x;
        mCursor.mY = c.y;
        const uint32_t guid = items->GetNextID();
        const uint32_t seed = Sim().GetRng().GetSeed();
        EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'characters/thug')"), "");
        Sim::cGameItem* item = items->GetGameItemByGUID(guid);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetCurrentAttributesHash(), HashI("thug"));
        EXPECT_NEAR(item->GetPosition().x, c.world.x, 0.01f) << c.x << "," << c.y;
        EXPECT_NEAR(item->GetPosition().y, c.world.y, 0.01f) << c.x << "," << c.y;
        EXPECT_EQ(item->mTeam, 2);
        EXPECT_EQ(item->GetControllerID(), Sim::CONTROLLER_AI);
        // The side comes from the simulation's generator: the state of its last
        // draw decides it (a thug's brain draws its screening noise first).
        const int32_t side = Sim().GetRng().GetSeed() < 0x80000000u ? -1 : 1;
        EXPECT_EQ(item->GetGameItemInfo().mDepth, side);
        EXPECT_EQ(item->GetGameItemInfo().mSpawnDepth, side);
        EXPECT_NE(Sim().GetRng().GetSeed(), seed);
    }
}

TEST_F(DevCommands, SpawnLoadsMissingAttributesByTheWholeNameAndNamesTheItemByItsBase)
{
    UseSampleLevel();
    Play();
    ASSERT_EQ(mAttributes->GetAttributes(HashI("drask2")), nullptr);
    const uint32_t guid = Sim().GetGameItemManager()->GetNextID();
    EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'characters/drask2')"), "");
    EXPECT_NE(mAttributes->GetAttributes(HashI("drask2")), nullptr);
    const Sim::cGameItem* item = Sim().GetGameItemManager()->GetGameItemByGUID(guid);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetCurrentAttributesHash(), HashI("drask2"));

    // A name without an attribute file: logged, one message, nothing spawned.
    test_support::LogCapture lua(db::LUA5_ID);
    const size_t before = ItemCount();
    EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'characters/nosuch')"), "");
    EXPECT_EQ(ItemCount(), before);
    EXPECT_TRUE(lua.Contains("Can't spawn characters/nosuch"));
    mApp.ProcessMessages();
    ASSERT_EQ(mPosted.size(), 1u);
    EXPECT_EQ(mPosted[0].mType, 29);
    EXPECT_EQ(mPosted[0].mText, "Can't spawn character characters/nosuch. Check the log for error messages");
}

// A replay with a developer spawn plays back the same: two runs, one CRC.
TEST_F(DevCommands, DeveloperSpawnKeepsTheSessionDeterministic)
{
    UseSampleLevel();
    uint32_t crcs[2] = {};
    for (uint32_t& crc : crcs) {
        Play();
        Steps(20);
        mCursor.mX = 700;
        mCursor.mY = 300;
        EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'characters/thug')"), "");
        Steps(60);
        crc = StateCRC();
        mConsole.reset();
        mGameSession.reset();
    }
    EXPECT_EQ(crcs[0], crcs[1]);
}

TEST_F(DevCommands, CheckpointsStepForwardAndBackOnTheSampleLevel)
{
    UseSampleLevel();
    Play();
    ASSERT_EQ(Sim().GetSpawnCheckpointName(), "start");
    // The sample level: "start" (initial, next "middle"), then the list {"middle"} whose next is empty.
    const struct {
        const char* call;
        const char* checkpoint;
    } steps[] = {
        {"NextCheckPoint(simulation)", "middle"}, {"NextCheckPoint(simulation)", ""},
        {"NextCheckPoint(simulation)", "middle"}, {"PrevCheckPoint(simulation)", "middle"},
        {"NextCheckPoint(simulation)", ""},       {"PrevCheckPoint(simulation)", "middle"},
    };
    for (const auto& s : steps) {
        Sim().SetSpawnPosition(Vect2(5.0f, 6.0f));
        EXPECT_EQ(Call(s.call), "");
        EXPECT_EQ(Sim().GetSpawnCheckpointName(), s.checkpoint) << s.call;
        EXPECT_EQ(Sim().GetSpawnPosition(), Vect2(0.0f, 0.0f)) << s.call;
    }
}

TEST_F(DevCommands, ReloadAndRestartRewriteTheStartParameters)
{
    UseSampleLevel();
    Play();
    sDraskSimStartParams& app = mApp.GetStartParams();
    app = sDraskSimStartParams();
    app.AddPlayer("Drask", 1, 0, 0);
    app.mSeed = 1234;
    app.mCampaign = "campaign";
    app.mLevelName = "sample";
    app.mSpawnCheckpoint = "start";
    app.mSpawnPosition = Vect2(1.0f, 2.0f);
    app.mSubLevelTimes["one"] = 17;
    app.mDifficulty = 2;
    app.mIsRestart = true;
    app.mGameType = 7;

    Sim().SetSpawnCheckpointName("middle");
    Sim().SetSpawnPosition(Vect2(77.0f, 88.0f));
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload);
        mPosted.clear();
        EXPECT_EQ(Call(reload ? "Reload(simulation)" : "LoadToLastCheckpoint(simulation)"), "");
        EXPECT_EQ(PostedTypes(), std::vector<int32_t>{reload ? MSG_StartGame : MSG_RestartGame});
        EXPECT_EQ(app.mSpawnCheckpoint, "middle");
        EXPECT_EQ(app.mSpawnPosition, Vect2(77.0f, 88.0f));
        EXPECT_EQ(app.mSubLevelTimes.size(), reload ? 0u : 1u);
        // Everything else is carried over.
        ASSERT_EQ(app.mPlayers.size(), 1u);
        EXPECT_EQ(app.mPlayers[0].GetName(), "Drask");
        EXPECT_EQ(app.mSeed, 1234);
        EXPECT_EQ(app.mCampaign, "campaign");
        EXPECT_EQ(app.mLevelName, "sample");
        EXPECT_EQ(app.mDifficulty, 2);
        EXPECT_TRUE(app.mIsRestart);
        EXPECT_EQ(app.mGameType, 7);
    }
}

TEST_F(DevCommands, ReloadStartsAtTheCheckpointLastSelected)
{
    UseSampleLevel();
    mApp.GetStartParams() = mParams;
    Play();
    EXPECT_EQ(Call("NextCheckPoint(simulation)"), "");
    EXPECT_EQ(Call("Reload(simulation)"), "");
    mConsole.reset();
    mParams = mApp.GetStartParams();
    Play();
    EXPECT_EQ(Sim().GetSpawnCheckpointName(), "middle");
    const Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
    ASSERT_NE(player, nullptr);
    // The "middle" checkpoint's spawn location.
    EXPECT_NEAR(player->GetPosition().x, 2048.0f, 1.0f);
}

TEST_F(DevCommands, KillAllEnemiesKillsTeamTwoCharactersOnly)
{
    UseSampleLevel();
    Play();
    Steps(2);
    EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'characters/thug')"), "");
    mCursor.mX = 100;
    EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'characters/thug')"), "");
    // A team-2 prop without a combat interface.
    Sim::cGameItemManager* items = Sim().GetGameItemManager();
    auto prop = std::make_unique<SimTest::TestItem>(&Sim(), items->GetNextID());
    prop->mTeam = 2;
    prop->mActivated = true;
    SimTest::FakeStateGraph* propGraph = prop->AddStateGraph();
    Sim::cGameItem* propItem = items->AdoptGameItem(std::move(prop));
    ASSERT_NE(propItem, nullptr);

    std::vector<Sim::cGameItem*> enemies;
    std::vector<Sim::cGameItem*> others;
    for (const auto* list : {&items->GetActiveList(), &items->GetInactiveList()})
        for (const auto& item : *list)
            (item->mTeam == 2 && item->GetCombatInterface() ? enemies : others).push_back(item.get());
    ASSERT_EQ(enemies.size(), 3u);  // the level's thug and the two spawned
    ASSERT_GE(others.size(), 2u);   // the player and the prop
    for (Sim::cGameItem* item : others) ASSERT_FALSE(item->IsDead());

    EXPECT_EQ(Call("KillAllEnemies(simulation)"), "");
    for (Sim::cGameItem* item : enemies) {
        EXPECT_TRUE(item->IsDead());
        EXPECT_EQ(item->GetCombatInterface()->GetHealthPercent(), 0.0f);
    }
    for (Sim::cGameItem* item : others) EXPECT_FALSE(item->IsDead());
    EXPECT_TRUE(propGraph->mEvents.empty());
}

// The application relays the kill to the running game, which ends the player's character.
TEST_F(DevCommands, KillDraskEndsThePlayersCharacterThroughTheGame)
{
    UseSampleLevel();
    Play();
    Steps(10);
    Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(player->IsDead());
    EXPECT_EQ(Call("KillDrask(simulation)"), "");
    mApp.ProcessMessages();
    ASSERT_EQ(mPosted.size(), 1u);
    mGameSession->PostMessage(mPosted[0]);
    Steps(1);
    EXPECT_TRUE(player->IsDead());
}

TEST_F(DevCommands, FlagsAndGameOver)
{
    UseSampleLevel();
    Play();
    AppOptions::Options& options = *AppOptions::GetOptions();
    options.mGodMode = false;
    options.mSuperSpeed = false;
    cAppGameHost host(mApp, mApp.GetStartParams(), nullptr);

    const struct {
        const char* call;
        bool god, super;
    } flags[] = {
        {"ToggleGodMode(simulation)", true, false},
        {"ToggleSuperSpeed()", true, true},
        {"ToggleGodMode(simulation)", false, true},
        {"ToggleSuperSpeed()", false, false},
    };
    for (const auto& f : flags) {
        EXPECT_EQ(Call(f.call), "");
        EXPECT_EQ(options.mGodMode, f.god) << f.call;
        EXPECT_EQ(options.mSuperSpeed, f.super) << f.call;
        EXPECT_EQ(host.IsSuperSpeed(), f.super) << f.call;
    }

    test_support::LogCapture game(db::GAME_ID);
    EXPECT_EQ(Call("SetGameOver(simulation, 3.7)"), "");
    EXPECT_TRUE(Sim().GetSimResult().mGameOver);
    EXPECT_EQ(Sim().GetSimResult().mGameOverResult, 3);
    EXPECT_TRUE(game.Contains("LUA SetGameOver -- setting game over to result 3"));
    // Later calls are logged by the action and change nothing.
    EXPECT_EQ(Call("SetGameOver(simulation, 5)"), "");
    EXPECT_EQ(Sim().GetSimResult().mGameOverResult, 3);
}

TEST_F(DevCommands, SaveProfilesSavesEveryUser)
{
    mProfiles.mSaveDataDirtyUsers = {1, 3};
    EXPECT_EQ(Call("SaveProfiles()"), "");
    EXPECT_TRUE(mProfiles.mSaveDataDirtyUsers.empty());
}

// ---------------------------------------------------------------------------
// On the three-checkpoint test level, whose items record what they are sent

TEST_F(DevCommands, SpawnSendsIdleAndOnSpawnAndAnnouncesTheItem)
{
    Play();
    struct Listener {
        void OnEvent(const Sim::cSimEvent& event) { events.emplace_back(event.GetHashID(), event.mSubjectGUID); }
        std::vector<std::pair<uint32_t, uint32_t>> events;
    } listener;
    Sim().GetEventManager()->AddListener<Listener, &Listener::OnEvent>(&listener);
    const uint32_t guid = Sim().GetGameItemManager()->GetNextID();
    EXPECT_EQ(Call("SpawnCharacterAtMouse(simulation, camera, 'Drask2')"), "");
    Sim::cGameItem* item = Sim().GetGameItemManager()->GetGameItemByGUID(guid);
    ASSERT_NE(item, nullptr);
    auto* graph = static_cast<SimTest::FakeStateGraph*>(item->GetStateGraph());
    EXPECT_EQ(graph->mState, HashI("idle"));
    EXPECT_THAT(graph->mEvents, ::testing::Contains(HashI("OnSpawn")));
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(listener.events.back(), std::make_pair(Sim::cSpawnEvent(&Sim(), 0, Vect2()).GetHashID(), guid));

    graph->mEvents.clear();
    EXPECT_EQ(Call("KillAllEnemies(simulation)"), "");
    EXPECT_EQ(item->GetCombatInterface()->GetHealthPercent(), 0.0f);
    // The kill handling's own event first, then the hit.
    ASSERT_FALSE(graph->mEvents.empty());
    EXPECT_EQ(graph->mEvents.back(), HashI("ONHIT"));
    const Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
    ASSERT_NE(player, nullptr);
    EXPECT_GT(player->GetCombatInterface()->GetHealthPercent(), 0.0f);
    Sim().GetEventManager()->RemoveListener<Listener, &Listener::OnEvent>(&listener);
}

TEST_F(DevCommands, CheckpointsWrapOnTheThreeCheckpointLevel)
{
    Play();
    // "start" (initial, next A), then the list A (next B), B (no next).
    const struct {
        const char* from;
        const char* call;
        const char* to;
    } steps[] = {
        {"start", "NextCheckPoint", "A"}, {"A", "NextCheckPoint", "B"},      {"B", "NextCheckPoint", ""},
        {"", "NextCheckPoint", "A"},      {"nosuch", "NextCheckPoint", "A"}, {"A", "PrevCheckPoint", "B"},
        {"B", "PrevCheckPoint", "A"},     {"start", "PrevCheckPoint", "B"},
    };
    for (const auto& s : steps) {
        Sim().SetSpawnCheckpointName(s.from);
        EXPECT_EQ(Call(std::string(s.call) + "(simulation)"), "");
        EXPECT_EQ(Sim().GetSpawnCheckpointName(), s.to) << s.call << " from '" << s.from << "'";
    }
}

}  // namespace
