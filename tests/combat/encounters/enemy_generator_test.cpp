// The enemy generator: encounters read from Lua through the action that
// starts them, enemies made by real spawn actions in the real item manager,
// counted, refilled, ended, timed at 60 steps a second, and saved mid-wave.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "combat/combat_world.h"
#include "combat/encounters/enemy_generator.h"
#include "combat/encounters/enemy_generator_action.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "level/level_data.h"
#include "sim/sim_component.h"
#include "stategraph/action_container.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/trigger_spawner.h"
#include "support/test_actions.h"

namespace {

using combattest::CombatItem;
using Util::HashI;
using WaveParams = Sim::sEnemyGeneratorParams::WaveParams;

constexpr float kDt = Sim::cSimulation::kSimPeriod;
const char* const kActivating = "cEnemyGenerator::ActivateWaveNumber -- activating wave #";

// Spawn tags as the spawn actions store them ("Tags" entries are hashed).
const uint32_t kTagA = Util::Hash("waveA");
const uint32_t kTagB = Util::Hash("waveB");

// Stands in for the trigger manager: records what it is asked to remove.
class RecordingTriggers : public Sim::cSimComponent, public Sim::cTriggerSpawner {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kTriggerManager;
    explicit RecordingTriggers(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    void SpawnConditionTrigger(const Sim::SpawnTriggerAction&) override {}
    void SpawnRegionTrigger(const Sim::SpawnRegionTriggerAction&) override {}
    void SpawnTimedTrigger(const Sim::cTimedSequenceAction&, unsigned, unsigned, int) override {}
    void SpawnDeathTrigger(const Sim::SpawnGameObjectAction&, uint32_t) override {}
    void RemoveTriggers(const TagSet& tags) override { mRemoved.push_back(tags.m_tags); }
    void RemoveTriggersOf(const Sim::LevelResource*) override {}
    void RemoveTriggersOwnedBy(const Sim::LevelResourceTracker&) override {}

    std::vector<std::vector<unsigned>> mRemoved;
};

// The base action types (spawns among them), "record" and the enemy wave action.
class Factory : public test_support::RecordingActionFactory {
public:
    Factory() { Register("enemygeneratoraction", &Sim::cEnemyGeneratorAction::ParseLua); }
};

std::string TagNumber(uint32_t value)
{
    return std::to_string(value);
}

// One spawn action of a thug carrying the tag, at (x, 100), as a list entry.
std::string SpawnEntry(const char* tag, float x, const std::string& extra = "")
{
    char entry[256];
    std::snprintf(entry, sizeof(entry),
                  "{ Type = 'spawngameobject', name = 'thug', offset = {%g, 100}, Tags = { '%s' }%s },", double(x), tag,
                  extra.c_str());
    return entry;
}

// `count` spawn actions of thugs carrying the tag, at x, x + 40, ...
std::string Spawns(int count, const char* tag, float x = 200.0f)
{
    std::string out = "{";
    for (int i = 0; i < count; ++i) out += SpawnEntry(tag, x + 40.0f * float(i));
    return out + "}";
}

class EnemyGenerator : public combattest::CombatWorld {
protected:
    void SetUp() override
    {
        CombatWorld::SetUp();
        // Weightless, so that they stay where they are put; always stepped.
        Write("attributes/thug.lua",
              "thug = { type = 'ai', AlwaysActive = true, Physics = { Radius = 16, GravityMultiplier = 0 },"
              " Combat = { MaxHealth = 10 } }");
        Write("attributes/hero.lua",
              "hero = { type = 'player', AlwaysActive = true, Physics = { Radius = 16, GravityMultiplier = 0 },"
              " Combat = { MaxHealth = 10 } }");
        Write("attributes/characters/grunt.lua",
              "grunt = { type = 'ai', AlwaysActive = true, Physics = { Radius = 16, GravityMultiplier = 0 },"
              " Combat = { MaxHealth = 10 } }");
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes("hero", "attributes/hero.lua", false));
        mLevel = std::make_shared<Sim::LevelData>();
        mLevel->mWidth = 64;  // default bounds (0, 0) to (4096, 2048)
        mLevel->mHeight = 32;
        mSim->mFactory = [](SimTest::TestSimulation& s) {
            s.Add<Sim::cGameItemManager>();
            s.Add<RecordingTriggers>();
            s.Add<Sim::cEnemyGenerator>();
        };
        mSim->SetLevelData(mLevel);
        Restart();
    }

    // A fresh world on the same level: new items from GUID 0, an idle generator.
    void Restart()
    {
        mSim->Reset();
        mItems = mSim->GetGameItemManager();
        mGenerator = mSim->GetComponent<Sim::cEnemyGenerator>();
        mTriggers = mSim->GetComponent<RecordingTriggers>();
        mStep = 0;
        mSpawnStep.clear();
        mFactory.ClearLog();
    }

    // The action of `action = <table>`, read with the level's tracker; null
    // when it was refused. The reader must be back on the action's table.
    Sim::SimAction* Load(const std::string& table)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        const std::string text = "action = " + table;
        EXPECT_TRUE(lua.DoString(text.c_str())) << text;
        EXPECT_TRUE(lua.PushTable("action"));
        Sim::SimAction* action = mFactory.CreateFromLua(lua, &mLevel->GetResourceTracker());
        EXPECT_EQ(lua.GetDepth(), 1);
        lua.PopTable();
        if (action) mActions.emplace_back(action);
        return action;
    }
    // Starts the encounter of the params table; its parameters.
    const Sim::sEnemyGeneratorParams* Start(const std::string& params)
    {
        auto* action = dynamic_cast<Sim::cEnemyGeneratorAction*>(
            Load("{ Type = 'enemygeneratoraction', params = " + params + " }"));
        EXPECT_NE(action, nullptr);
        if (!action) return nullptr;
        action->Do(Sim::Context(*mSim));
        return action->mParams.get();
    }

    // Whole simulation steps; notes the step at which each tagged item appeared.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            mSim->Update(true);
            ++mStep;
            for (uint32_t tag : {kTagA, kTagB})
                for (Sim::cGameItem* item : Tagged(tag)) mSpawnStep.emplace(item->GetGUID(), mStep);
        }
    }
    std::vector<Sim::cGameItem*> Tagged(uint32_t tag) const
    {
        std::vector<Sim::cGameItem*> out;
        mItems->GetCharactersBySpawnTag(tag, out);
        return out;
    }
    // Living items of the tag, on the active list or not yet on it.
    int Alive(uint32_t tag) const
    {
        int alive = 0;
        for (const Sim::cGameItem* item : Tagged(tag)) alive += !item->IsDead();
        return alive;
    }
    // Steps at which the items of a tag appeared, in GUID order.
    std::vector<int> SpawnSteps(uint32_t tag) const
    {
        std::map<uint32_t, int> byGuid;
        for (const auto& [guid, step] : mSpawnStep) {
            const Sim::cGameItem* item = mItems->GetGameItemByGUID(guid);
            if (item && item->GetGameItemInfo().mSpawnTags.Contains(tag)) byGuid[guid] = step;
        }
        std::vector<int> out;
        for (const auto& [guid, step] : byGuid) out.push_back(step);
        return out;
    }
    // Kills the living item of the tag with the lowest GUID; false when none.
    bool KillOldest(uint32_t tag)
    {
        for (Sim::cGameItem* item : Tagged(tag))
            if (!item->IsDead()) {
                static_cast<CombatItem*>(item)->Combat()->KillOutright();
                return true;
            }
        return false;
    }
    void KillAll(uint32_t tag)
    {
        while (KillOldest(tag)) {
        }
    }

    std::vector<char> Save()
    {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        mGenerator->Serialize(s);
        return bytes;
    }
    // True when the bytes restored without failure and were all used.
    bool Restore(const std::vector<char>& bytes)
    {
        BinaryReaderChecked in(bytes);
        Serializer s(in);
        mGenerator->Serialize(s);
        return !s.Failed() && s.GetReader().BytesLeft() == 0;
    }
    std::string Debug() const
    {
        cStringBuilder text(256);
        mGenerator->GetDebugString(text);
        return text.c_str();
    }
    void Bounds(Vect2& min, Vect2& max) const { mSim->GetBounds(min, max); }

    Factory mFactory;
    std::shared_ptr<Sim::LevelData> mLevel;
    std::vector<std::unique_ptr<Sim::SimAction>> mActions;
    Sim::cEnemyGenerator* mGenerator = nullptr;
    RecordingTriggers* mTriggers = nullptr;
    int mStep = 0;
    std::map<uint32_t, int> mSpawnStep;
};

// The steps (counted from 1 after activation) at which a timer armed with the
// delays runs out, stepping it as the generator does: a float decremented by
// the step length, a spawn when it reaches 0 or below, re-armed at once.
std::vector<int> ReferenceSpawnSteps(const std::vector<float>& delays)
{
    std::vector<int> out;
    float timer = delays[0];
    size_t next = 0;
    for (int step = 1; next < delays.size(); ++step) {
        timer -= kDt;
        if (timer <= 0.0f) {
            out.push_back(step);
            ++next;
            if (next < delays.size()) timer = delays[next];
        }
    }
    return out;
}

TEST_F(EnemyGenerator, ReadsTheParametersAndEveryWave)
{
    const Sim::sEnemyGeneratorParams* p = Start(
        "{ setbounds = { min_bounds = {10, 20}, max_bounds = {900, 600} }, boundstag = 'Arena',"
        "  multiplayer = { initialState = 'arrive', teleport_pos = {300, 40} },"
        "  Waves = { { wavenum = 5 }, 'junk', { wavenum = 2 }, { wavenum = 5 } } }");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->mSetBounds);
    EXPECT_EQ(p->mMinBounds, Vect2(10, 20));
    EXPECT_EQ(p->mMaxBounds, Vect2(900, 600));
    EXPECT_EQ(p->mBoundsTags.m_tags, std::vector<unsigned>{HashI("arena")});
    EXPECT_FLOAT_EQ(p->mTeleportTime, 1.0f);
    EXPECT_EQ(p->mInitialState, HashI("arrive"));
    EXPECT_EQ(p->mTeleportPos, Vect2(300, 40));
    EXPECT_EQ(p->mWaves.size(), 3u);
    EXPECT_EQ(p->mWaveNumbers, (std::vector<int32_t>{2, 5}));
    EXPECT_TRUE(mGame->Contains("expected table while parsing Waves"));
    // The tracker numbered the parameters before their actions.
    EXPECT_GT(p->mResourceID, 0);
    EXPECT_EQ(mLevel->GetResourceTracker().FindLevelResource(p->mResourceID), p);

    // Without the optional tables: no bounds, no teleport, "idle".
    const Sim::sEnemyGeneratorParams* bare = Start("{ Waves = {} }");
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->mSetBounds);
    EXPECT_TRUE(bare->mBoundsTags.m_tags.empty());
    EXPECT_EQ(bare->mTeleportTime, 0.0f);
    EXPECT_EQ(bare->mInitialState, HashI("idle"));
    EXPECT_TRUE(bare->mWaveNumbers.empty());
    // No waves at all: the generator stops at once.
    EXPECT_EQ(mGenerator->GetParams(), nullptr);

    struct Case {
        const char* wave;
        uint32_t spawnTag;
        int32_t waveNum, deathInterval, maxEnemies;
        float initialDelay, spawnDelay;
        unsigned start, end, spawns;
    };
    const Case cases[] = {
        {"{}", 0, 0, 1, 1, 0.0f, 0.0f, 0, 0, 0},
        {"{ spawntag = 4294967295, wavenum = 3.9, deathinterval = 0, maxenemies = 0, initialdelay = 2.5,"
         "  spawndelay = 0.25, StartActions = { { Type = 'record' } }, EndActions = { { Type = 'record' },"
         "  { Type = 'record' } }, SpawnActions = { { Type = 'record' } } }",
         0xFFFFFFFFu, 3, 0, 0, 2.5f, 0.25f, 1, 2, 1},
        {"{ spawntag = -1.5, wavenum = -2.7, maxenemies = {}, initialdelay = true, spawndelay = 'x' }", 0xFFFFFFFFu, -2,
         1, 1, 0.0f, 0.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        const Sim::sEnemyGeneratorParams* params = Start(std::string("{ Waves = { ") + c.wave + " } }");
        ASSERT_NE(params, nullptr);
        ASSERT_EQ(params->mWaves.size(), 1u);
        const WaveParams& w = *params->mWaves[0];
        EXPECT_EQ(w.mSpawnTag, c.spawnTag);
        EXPECT_EQ(w.mWaveNum, c.waveNum);
        EXPECT_EQ(w.mDeathInterval, c.deathInterval);
        EXPECT_EQ(w.mMaxEnemies, c.maxEnemies);
        EXPECT_FLOAT_EQ(w.mInitialDelay, c.initialDelay);
        EXPECT_FLOAT_EQ(w.mSpawnDelay, c.spawnDelay);
        EXPECT_EQ(w.mStartActions.size(), c.start);
        EXPECT_EQ(w.mEndActions.size(), c.end);
        EXPECT_EQ(w.mSpawnActions.size(), c.spawns);
    }
}

TEST_F(EnemyGenerator, AWaveWhoseActionsFailRefusesTheAction)
{
    for (const char* list : {"StartActions", "EndActions", "SpawnActions"}) {
        SCOPED_TRACE(list);
        const std::string table = std::string(
                                      "{ Type = 'enemygeneratoraction', params = { Waves = {"
                                      " { wavenum = 1 }, { wavenum = 2, ") +
                                  list + " = { { Type = 'record' }, { Type = 'record', refuse = true } } } } } }";
        EXPECT_EQ(Load(table), nullptr);
    }
    // The parameters alone: what was read before the failing wave stays.
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(
        lua.DoString("p = { Waves = { { wavenum = 4 }, { EndActions = { { Type = 'nosuchtype' } } },"
                     " { wavenum = 9 } } }"));
    ASSERT_TRUE(lua.PushTable("p"));
    Sim::sEnemyGeneratorParams params;
    EXPECT_FALSE(params.LoadLua(lua, nullptr));
    lua.PopTable();
    ASSERT_EQ(params.mWaves.size(), 1u);
    EXPECT_EQ(params.mWaveNumbers, std::vector<int32_t>{4});
    EXPECT_EQ(params.mResourceID, -1);  // no tracker, no id

    // Without "params" the action is made and stops a running generator.
    Start("{ Waves = { { SpawnActions = " + Spawns(1, "waveA") + " } } }");
    ASSERT_NE(mGenerator->GetParams(), nullptr);
    Sim::SimAction* stop = Load("{ Type = 'enemygeneratoraction' }");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(static_cast<Sim::cEnemyGeneratorAction*>(stop)->mParams, nullptr);
    stop->Do(Sim::Context(*mSim));
    EXPECT_EQ(mGenerator->GetParams(), nullptr);
    EXPECT_TRUE(mGenerator->GetActiveWaves().empty());
    // A simulation without a generator: nothing happens.
    stop->Do(Sim::Context());
}

TEST_F(EnemyGenerator, KeepsAtMostMaxEnemiesAliveAndRefillsByTheDeathInterval)
{
    Start("{ Waves = { { spawntag = " + TagNumber(kTagA) +
          ", maxenemies = 2, deathinterval = 1, spawndelay = 0.25, SpawnActions = " + Spawns(5, "waveA") + " } } }");
    struct Beat {
        const char* what;
        int kills;  // the oldest living ones, before the steps
        int steps;
        size_t spawned;
        int alive;
    };
    const Beat beats[] = {
        {"first burst of two", 0, 60, 2, 2},
        {"no refill while both live", 0, 120, 2, 2},
        {"one death refills one", 1, 60, 3, 2},
        {"again", 1, 60, 4, 2},
        {"both die: a burst of two, of which one is left", 2, 60, 5, 1},
        {"spent: no more", 0, 60, 5, 1},
    };
    for (const Beat& beat : beats) {
        SCOPED_TRACE(beat.what);
        for (int i = 0; i < beat.kills; ++i) ASSERT_TRUE(KillOldest(kTagA));
        for (int i = 0; i < beat.steps; ++i) {
            Run(1);
            ASSERT_LE(Alive(kTagA), 2) << "step " << mStep;
        }
        EXPECT_EQ(Tagged(kTagA).size(), beat.spawned);
        EXPECT_EQ(Alive(kTagA), beat.alive);
        EXPECT_NE(mGenerator->GetParams(), nullptr);
    }
    // The last death ends the wave and, with it, the encounter.
    KillAll(kTagA);
    Run(2);
    EXPECT_EQ(mGenerator->GetParams(), nullptr);
    EXPECT_EQ(Tagged(kTagA).size(), 5u);
}

TEST_F(EnemyGenerator, SpawnsAreTimedByTheDelays)
{
    struct Case {
        const char* what;
        std::string wave;
        std::vector<float> delays;  // before each spawn, as the generator should use them
        std::vector<int> roughSteps;
    };
    const std::string halfSecond = "VarBank = { { Key = 'spawndelay', Value = 0.5 } }";
    const Case cases[] = {
        {"initial delay 3, then 1 apart",
         "initialdelay = 3, spawndelay = 1, maxenemies = 3, SpawnActions = " + Spawns(3, "waveA"),
         {3.0f, 1.0f, 1.0f},
         {180, 240, 300}},
        {"max 0 spawns all in turn",
         "initialdelay = 1, spawndelay = 0.5, maxenemies = 0, SpawnActions = " + Spawns(4, "waveA"),
         {1.0f, 0.5f, 0.5f, 0.5f},
         {60, 90, 120, 150}},
        {"a spawn action's own delay",
         "initialdelay = 1, spawndelay = 2, maxenemies = 0, SpawnActions = { " + SpawnEntry("waveA", 200) +
             SpawnEntry("waveA", 300, ", " + halfSecond) + " }",
         {1.0f, 0.5f},
         {60, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const Sim::sEnemyGeneratorParams* p =
            Start("{ Waves = { { spawntag = " + TagNumber(kTagA) + ", " + c.wave + " } } }");
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.delays.size(); ++i)
            EXPECT_FLOAT_EQ(p->mWaves[0]->GetSpawnDelay(unsigned(i)), c.delays[i]);
        Run(c.roughSteps.back() + 60);
        const std::vector<int> steps = SpawnSteps(kTagA);
        EXPECT_EQ(steps, ReferenceSpawnSteps(c.delays));
        ASSERT_EQ(steps.size(), c.roughSteps.size());
        // Each re-armed timer may take one step more than its delay.
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_GE(steps[i], c.roughSteps[i]);
            EXPECT_LE(steps[i], c.roughSteps[i] + int(i) + 1);
        }
        // Everything spawned lives at once: nothing refills after the last.
        EXPECT_EQ(Alive(kTagA), int(c.delays.size()));
    }
    // Past the list the wave's own delay applies.
    EXPECT_FLOAT_EQ(mGenerator->GetParams()->mWaves[0]->GetSpawnDelay(7), 2.0f);
}

TEST_F(EnemyGenerator, WavesOfOneNumberEndTogetherBeforeTheNextNumber)
{
    auto record = [](const std::string& label) { return "{ { Type = 'record', label = '" + label + "' } }"; };
    // Listed out of order: numbers run ascending, waves of a number in list order.
    Start(
        "{ Waves = {"
        " { wavenum = 8, spawntag = " +
        TagNumber(kTagA) + ", StartActions = " + record("start A8") + ", EndActions = " + record("end A8") +
        ", SpawnActions = " + Spawns(1, "waveA") +
        " },"
        " { wavenum = 3, spawntag = " +
        TagNumber(kTagA) + ", StartActions = " + record("start A3") + ", EndActions = " + record("end A3") +
        ", SpawnActions = " + Spawns(1, "waveA") +
        " },"
        " { wavenum = 3, spawntag = " +
        TagNumber(kTagB) + ", maxenemies = 2, StartActions = " + record("start B3") +
        ", EndActions = " + record("end B3") + ", SpawnActions = " + Spawns(2, "waveB") + " } } }");
    EXPECT_EQ(mFactory.Labels(), (std::vector<std::string>{"start A3", "start B3"}));
    EXPECT_EQ(mGame->Count(kActivating), 1);
    Run(10);
    EXPECT_EQ(Tagged(kTagA).size(), 1u);
    EXPECT_EQ(Tagged(kTagB).size(), 2u);
    ASSERT_EQ(mGenerator->GetActiveWaves().size(), 2u);

    KillAll(kTagA);
    Run(10);
    // A's wave is over; B's keeps the number from moving on.
    EXPECT_EQ(mFactory.Labels(), (std::vector<std::string>{"start A3", "start B3", "end A3"}));
    ASSERT_EQ(mGenerator->GetActiveWaves().size(), 1u);
    EXPECT_EQ(mGenerator->GetActiveWaves()[0].mWave->mSpawnTag, kTagB);
    EXPECT_EQ(mGenerator->GetCurrentWaveIndex(), 0u);

    KillAll(kTagB);
    Run(1);
    EXPECT_EQ(mFactory.Labels(), (std::vector<std::string>{"start A3", "start B3", "end A3", "end B3", "start A8"}));
    EXPECT_EQ(mGenerator->GetCurrentWaveIndex(), 1u);
    EXPECT_EQ(mGame->Count(kActivating), 2);
    for (const std::string& line : mGame->Lines()) {
        if (line.find("cEnemyGenerator::ActivateWaveNumber") == std::string::npos) continue;
        std::string text = line.substr(line.find("cEnemyGenerator"));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        EXPECT_EQ(text, kActivating);
    }

    Run(5);
    KillAll(kTagA);
    Run(2);
    EXPECT_EQ(mFactory.Labels().back(), "end A8");
    EXPECT_EQ(mGenerator->GetParams(), nullptr);
    EXPECT_EQ(mGenerator->GetCurrentWaveIndex(), 2u);
}

TEST_F(EnemyGenerator, BoundsAndAreaTriggers)
{
    struct Case {
        const char* what;
        const char* extra;
        bool setsBounds;
    };
    const Case cases[] = {
        {"tag without bounds: the area's triggers go at the end", "boundstag = 'Arena'", false},
        {"bounds: set at the first wave, reset at the end; triggers stay",
         "boundstag = 'Arena', setbounds = { min_bounds = {100, 0}, max_bounds = {900, 600} }", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Start(std::string("{ ") + c.extra + ", Waves = { { wavenum = 1, spawntag = " + TagNumber(kTagA) +
              ", SpawnActions = " + Spawns(1, "waveA") + " }, { wavenum = 2, spawntag = " + TagNumber(kTagB) +
              ", SpawnActions = " + Spawns(1, "waveB") + " } } }");
        Vect2 min, max;
        Bounds(min, max);
        EXPECT_EQ(min, c.setsBounds ? Vect2(100, 0) : Vect2(0, 0));
        EXPECT_EQ(max, c.setsBounds ? Vect2(900, 600) : Vect2(4096, 2048));
        Run(5);
        KillAll(kTagA);
        Run(5);
        // The second wave number keeps the bounds.
        ASSERT_EQ(mGenerator->GetCurrentWaveIndex(), 1u);
        Bounds(min, max);
        EXPECT_EQ(max, c.setsBounds ? Vect2(900, 600) : Vect2(4096, 2048));
        EXPECT_TRUE(mTriggers->mRemoved.empty());
        KillAll(kTagB);
        Run(2);
        EXPECT_EQ(mGenerator->GetParams(), nullptr);
        Bounds(min, max);
        EXPECT_EQ(min, Vect2(0, 0));
        EXPECT_EQ(max, Vect2(4096, 2048));
        if (c.setsBounds)
            EXPECT_TRUE(mTriggers->mRemoved.empty());
        else
            EXPECT_EQ(mTriggers->mRemoved, std::vector<std::vector<unsigned>>{{HashI("arena")}});
    }
}

TEST_F(EnemyGenerator, RetiresStragglersThatStayedOutAndDidNotFight)
{
    Start("{ setbounds = { min_bounds = {0, 0}, max_bounds = {1000, 1000} }, Waves = { { spawntag = " +
          TagNumber(kTagA) + ", maxenemies = 4, SpawnActions = " + Spawns(4, "waveA") + " } } }");
    Run(10);
    std::vector<Sim::cGameItem*> thugs = Tagged(kTagA);
    ASSERT_EQ(thugs.size(), 4u);  // the last keeps the wave going throughout
    auto* idle = static_cast<CombatItem*>(thugs[0]);
    auto* fighter = static_cast<CombatItem*>(thugs[1]);
    auto* inside = static_cast<CombatItem*>(thugs[2]);
    const uint32_t idleGuid = idle->GetGUID(), fighterGuid = fighter->GetGUID(), insideGuid = inside->GetGUID();
    idle->Body()->SetPosition(Vect2(1500, 100));
    fighter->Body()->SetPosition(Vect2(1600, 100));

    Run(300);  // 5 s out of bounds; the fighter lands a hit
    fighter->Combat()->OnHitOther(insideGuid, true, Sim::sDamageDescription());
    Run(290);  // 9.8 s
    for (uint32_t guid : {idleGuid, fighterGuid, insideGuid}) EXPECT_NE(mItems->GetGameItemByGUID(guid), nullptr);
    Run(30);  // 10.3 s: only the one that did not fight goes
    EXPECT_EQ(mItems->GetGameItemByGUID(idleGuid), nullptr);
    EXPECT_NE(mItems->GetGameItemByGUID(fighterGuid), nullptr);
    EXPECT_NE(mItems->GetGameItemByGUID(insideGuid), nullptr);
    Run(300);  // 10.3 s since the fighter's hit
    EXPECT_EQ(mItems->GetGameItemByGUID(fighterGuid), nullptr);
    EXPECT_NE(mItems->GetGameItemByGUID(insideGuid), nullptr);
    // A dead one outside is left to its own end.
    inside->Body()->SetPosition(Vect2(-500, 100));
    inside->Combat()->KillOutright();
    Run(700);
    EXPECT_NE(mItems->GetGameItemByGUID(insideGuid), nullptr);
}

TEST_F(EnemyGenerator, TeleportsPlayersOutsideTheBoundsOnceAfterOneSecond)
{
    for (bool multiplayer : {true, false}) {
        SCOPED_TRACE(multiplayer ? "multiplayer" : "single");
        Restart();
        CombatItem* outside = Add("hero", Vect2(2000, 100));
        CombatItem* inside = Add("hero", Vect2(500, 100));
        for (CombatItem* hero : {outside, inside}) hero->Body()->mCollisionStatus = Sim::COLLISION_AIR;
        outside->SetControllerID(Sim::CONTROLLER_0);
        inside->SetControllerID(Sim::CONTROLLER_1);
        Start(std::string("{ setbounds = { min_bounds = {0, 0}, max_bounds = {1000, 1000} }, ") +
              (multiplayer ? "multiplayer = { initialState = 'arrive', teleport_pos = {300, 40} }, " : "") +
              "Waves = { { spawntag = " + TagNumber(kTagA) +
              ", initialdelay = 100, SpawnActions = " + Spawns(1, "waveA") + " } } }");
        int teleportStep = 0;
        for (int step = 1; step <= 180; ++step) {
            Run(1);
            if (!teleportStep && outside->Body()->mPosition == Vect2(300, 40)) {
                teleportStep = step;
                outside->Body()->SetPosition(Vect2(2000, 100));  // out again: not brought back
            }
        }
        if (multiplayer) {
            // The step at which the active time first reaches 1 s.
            float active = 0.0f;
            int expected = 0;
            while (!(1.0f <= active && 1.0f > active - kDt)) {
                active += kDt;
                ++expected;
            }
            EXPECT_EQ(teleportStep, expected);
            EXPECT_NEAR(teleportStep, 60, 1);
            EXPECT_EQ(outside->State()->mState, HashI("arrive"));
            EXPECT_EQ(outside->Body()->mPosition, Vect2(2000, 100));  // once only
        } else {
            EXPECT_EQ(teleportStep, 0);
            EXPECT_NE(outside->State()->mState, HashI("arrive"));
        }
        EXPECT_EQ(inside->Body()->mPosition, Vect2(500, 100));
        EXPECT_NE(inside->State()->mState, HashI("arrive"));
    }
}

TEST_F(EnemyGenerator, DebugText)
{
    EXPECT_EQ(Debug(), "");
    Start("{ Waves = { { wavenum = 7, spawntag = " + TagNumber(kTagA) +
          ", maxenemies = 2, SpawnActions = " + Spawns(3, "waveA") + " } } }");
    Run(90);
    EXPECT_EQ(Debug(), "Wave #7 [2], 1.50 sec.\n");
    mGenerator->SetParams(nullptr);
    EXPECT_EQ(Debug(), "");
}

// Parameters read into a state graph's action go with the graph: the
// encounter they run ends before they are freed.
TEST_F(EnemyGenerator, EndsWhenTheGraphHoldingItsParametersUnloads)
{
    StateGraph::cStateGraphManager graphs;
    // Whatever happens below, the generator listening to `graphs` goes first.
    struct Guard {
        std::function<void()> mOnExit;
        ~Guard() { mOnExit(); }
    } installed{[this, previous = StateGraph::cStateGraphManager::s_instance] {
        Restart();
        StateGraph::cStateGraphManager::s_instance = previous;
    }};
    StateGraph::cStateGraphManager::s_instance = &graphs;
    Restart();  // a generator that listens to this manager
    // Held elsewhere too, as a level holds its characters': the spawned thug
    // outlives the graph whose spawn action also loaded them.
    ASSERT_TRUE(mAttributes->LoadGameItemAttributes("thug", "attributes/thug.lua", false));

    auto graph = std::make_unique<StateGraph::cStateGraph>("arena", "StateGraph");
    graph->mGraphHash = HashI("sg/arena.lua");
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString(("actions = { { Type = 'enemygeneratoraction', params = {"
                              "  setbounds = { min_bounds = {64, 0}, max_bounds = {1024, 512} },"
                              "  Waves = { { spawntag = " +
                              TagNumber(kTagA) + ", SpawnActions = " + Spawns(3, "waveA") + " } } } } }")
                                 .c_str()));
    ASSERT_TRUE(lua.PushTable("actions"));
    auto* actions = new Sim::ActionContainer();
    ASSERT_TRUE(actions->LoadLua(lua, &graph->mResources, false));
    lua.PopTable();
    graph->AddCommonActions(HashI("start"), actions);
    const StateGraph::cStateGraph* published = graphs.PublishStateGraph(std::move(graph));
    published->DoCommonActions(HashI("start"), Sim::Context(*mSim));
    Run(2);
    ASSERT_NE(mGenerator->GetParams(), nullptr);
    ASSERT_EQ(mGenerator->GetActiveWaves().size(), 1u);

    graphs.UnloadStateGraph(HashI("sg/arena.lua"));
    EXPECT_EQ(mGenerator->GetParams(), nullptr);
    EXPECT_TRUE(mGenerator->GetActiveWaves().empty());
    Vect2 min, max;
    Bounds(min, max);
    EXPECT_EQ(min, Vect2(0, 0));
    EXPECT_EQ(max, Vect2(4096, 2048));
    Run(120);  // nothing left to reach the freed waves
    EXPECT_EQ(Tagged(kTagA).size(), 1u);

    // Parameters the graph does not hold run on when it goes.
    const Sim::sEnemyGeneratorParams* own =
        Start("{ Waves = { { spawntag = " + TagNumber(kTagA) + ", SpawnActions = " + Spawns(1, "waveA") + " } } }");
    auto other = std::make_unique<StateGraph::cStateGraph>("other", "StateGraph");
    other->mGraphHash = HashI("sg/other.lua");
    graphs.PublishStateGraph(std::move(other));
    graphs.UnloadStateGraph(HashI("sg/other.lua"));
    EXPECT_EQ(mGenerator->GetParams(), own);
}

// Actions the generator runs may stop or replace the encounter it is running.
TEST_F(EnemyGenerator, ActionsThatRestartOrStopTheEncounter)
{
    const std::string next = "{ Type = 'enemygeneratoraction', params = { Waves = { { spawntag = " + TagNumber(kTagB) +
                             ", SpawnActions = " + Spawns(1, "waveB") + " } } } }";
    struct Case {
        const char* what;
        std::string waves;
        bool chained;  // the encounter moved on to the one with B's wave
    };
    const Case cases[] = {
        {"end actions start the next encounter",
         "{ spawntag = " + TagNumber(kTagA) + ", SpawnActions = " + Spawns(1, "waveA") + ", EndActions = { " + next +
             " } }, { wavenum = 1, spawntag = " + TagNumber(kTagA) + " }",
         true},
        {"start actions stop it", "{ StartActions = { { Type = 'enemygeneratoraction' } } }, { }", false},
        {"a spawn action's spawn actions stop it",
         "{ spawntag = " + TagNumber(kTagA) +
             ", SpawnActions = { { Type = 'spawncharacter', Attributes = 'grunt',"
             " Tags = { 'waveA' }, SpawnActions = { { Type = 'enemygeneratoraction' } } } } }",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const Sim::sEnemyGeneratorParams* first = Start("{ Waves = { " + c.waves + " } }");
        ASSERT_NE(first, nullptr);
        Run(5);
        KillAll(kTagA);
        Run(5);
        if (c.chained) {
            ASSERT_NE(mGenerator->GetParams(), nullptr);
            EXPECT_NE(mGenerator->GetParams(), first);
            EXPECT_EQ(Tagged(kTagB).size(), 1u);
        } else {
            EXPECT_EQ(mGenerator->GetParams(), nullptr);
            EXPECT_TRUE(mGenerator->GetActiveWaves().empty());
        }
    }
}

// --- Persistence ---------------------------------------------------------------

class EnemyGeneratorSaves : public EnemyGenerator {
protected:
    // Two numbers: a refilling wave, then one that spawns everything.
    const Sim::sEnemyGeneratorParams* StartScenario()
    {
        return Start("{ Waves = { { wavenum = 1, spawntag = " + TagNumber(kTagA) +
                     ", maxenemies = 2, deathinterval = 1, initialdelay = 0.5, spawndelay = 0.25, SpawnActions = " +
                     Spawns(5, "waveA") + " }, { wavenum = 2, spawntag = " + TagNumber(kTagB) +
                     ", maxenemies = 0, spawndelay = 0.3, SpawnActions = " + Spawns(2, "waveB") + " } } }");
    }
    // Kills the oldest living enemy every 50 steps from step 100.
    void Script()
    {
        if (mStep >= 100 && mStep % 50 == 0)
            if (!KillOldest(kTagA)) KillOldest(kTagB);
    }
    // The spawn steps of a scripted run of 900 steps; at `restoreAt` the
    // generator is saved, restarted and restored.
    std::vector<int> Play(int restoreAt)
    {
        Restart();
        const Sim::sEnemyGeneratorParams* params = StartScenario();
        for (int step = 1; step <= 900; ++step) {
            if (step == restoreAt) {
                EXPECT_FALSE(mGenerator->GetActiveWaves().empty());
                const std::vector<char> bytes = Save();
                mGenerator->SetParams(params);
                EXPECT_TRUE(Restore(bytes));
                EXPECT_EQ(Save(), bytes);
            }
            Run(1);
            Script();
        }
        std::vector<int> steps = SpawnSteps(kTagA);
        const std::vector<int> b = SpawnSteps(kTagB);
        steps.push_back(-1);
        steps.insert(steps.end(), b.begin(), b.end());
        return steps;
    }
};

TEST_F(EnemyGeneratorSaves, ARestoreMidWaveContinuesThatWave)
{
    const std::vector<int> straight = Play(0);
    ASSERT_EQ(straight.size(), 8u);  // five of A, the separator, two of B
    for (int at : {40, 130, 245, 333}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(Play(at), straight);
    }
    EXPECT_EQ(mGenerator->GetParams(), nullptr);
}

TEST_F(EnemyGeneratorSaves, RoundTripsAndAnIdleSnapshotStopsARunningGenerator)
{
    const std::vector<char> idle = Save();
    const Sim::sEnemyGeneratorParams* params = StartScenario();
    Run(100);
    const std::vector<char> running = Save();
    ASSERT_TRUE(Restore(running));
    EXPECT_EQ(Save(), running);
    // Recording the field names writes the same bytes.
    SerializerMetaData meta;
    std::vector<char> named;
    Serializer s(named, &meta);
    mGenerator->Serialize(s);
    EXPECT_EQ(named, running);
    ASSERT_EQ(meta.GetRoot().mChildren.size(), 1u);
    EXPECT_EQ(meta.GetRecords()[meta.GetRoot().mChildren[0]].Name(), "cEnemyGenerator");
    EXPECT_EQ(mGenerator->GetParams(), params);

    ASSERT_TRUE(Restore(idle));
    EXPECT_EQ(mGenerator->GetParams(), nullptr);
    EXPECT_TRUE(mGenerator->GetActiveWaves().empty());
    EXPECT_EQ(Save(), idle);
    const size_t spawned = Tagged(kTagA).size();
    KillAll(kTagA);
    Run(300);
    EXPECT_EQ(Tagged(kTagA).size(), spawned);
    EXPECT_EQ(mGenerator->GetParams(), nullptr);

    // Parameters the level cannot name again save as idle.
    Sim::sEnemyGeneratorParams loose;
    loose.mWaves.push_back(std::make_unique<WaveParams>());
    loose.mWaveNumbers = {0};
    mGenerator->SetParams(&loose);
    ASSERT_FALSE(mGenerator->GetActiveWaves().empty());
    ASSERT_TRUE(Restore(Save()));
    EXPECT_EQ(mGenerator->GetParams(), nullptr);
}

TEST_F(EnemyGeneratorSaves, BadSnapshotsFailCleanly)
{
    const Sim::sEnemyGeneratorParams* params = StartScenario();
    const int32_t id = params->mResourceID;
    const int32_t actionID = mActions.back()->mResourceID;
    Run(40);
    const std::vector<char> good = Save();

    struct SavedWave {
        uint32_t index;
        int32_t alive = 0;
        uint32_t next = 0;
        float timer = 0.0f;
        int32_t left = 1;
    };
    auto snapshot = [](int32_t paramsID, uint32_t waveIndex, std::vector<SavedWave> waves, uint32_t count) {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        float time = 1.0f;
        s.Serialize(paramsID);
        s.Serialize(waveIndex);
        s.Serialize(time);
        s.Serialize(count);
        for (SavedWave& w : waves) {
            s.Serialize(w.index);
            s.Serialize(w.alive);
            s.Serialize(w.next);
            s.Serialize(w.timer);
            s.Serialize(w.left);
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<char> bytes;
        const char* log;
    };
    const Case cases[] = {
        {"unknown parameters", snapshot(999, 0, {{0}}, 1), "no enemy waves with resource id 999"},
        {"a resource that is not an encounter", snapshot(actionID, 0, {{0}}, 1), "no enemy waves with resource id"},
        {"wave index past the numbers", snapshot(id, 2, {{0}}, 1), "wave index 2 of 2"},
        {"wave past the list", snapshot(id, 0, {{2}}, 1), "wave 2 is not one of wave index 0"},
        {"wave of another number", snapshot(id, 0, {{1}}, 1), "wave 1 is not one of wave index 0"},
        {"waves without parameters", snapshot(-1, 0, {{0}}, 1), "running waves without parameters"},
        {"more waves than bytes", snapshot(id, 0, {{0}}, 1000), "cut short"},
        {"cut inside a wave", std::vector<char>(good.begin(), good.end() - 3), "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Restore(good));
        ASSERT_NE(mGenerator->GetParams(), nullptr);
        const size_t lines = mGame->Count();
        EXPECT_FALSE(Restore(c.bytes));
        EXPECT_GT(mGame->Count(), lines);
        EXPECT_TRUE(mGame->Lines().back().find(c.log) != std::string::npos) << mGame->Lines().back();
        EXPECT_EQ(mGenerator->GetParams(), nullptr);
        EXPECT_TRUE(mGenerator->GetActiveWaves().empty());
        Run(1);
    }
    // Every cut of a good snapshot fails.
    for (size_t size = 0; size < good.size(); ++size) {
        ASSERT_TRUE(Restore(good));
        EXPECT_FALSE(Restore(std::vector<char>(good.begin(), good.begin() + ptrdiff_t(size)))) << size;
        EXPECT_EQ(mGenerator->GetParams(), nullptr);
    }
    // A well-formed snapshot of the second number restores.
    EXPECT_TRUE(Restore(snapshot(id, 1, {{1, 0, 0, 0.3f, 2}}, 1)));
    EXPECT_EQ(mGenerator->GetCurrentWaveIndex(), 1u);
}

}  // namespace
