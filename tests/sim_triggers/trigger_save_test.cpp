#include <gtest/gtest.h>

#include <cstring>

#include "../support/log_capture.h"
#include "foundation/hash.h"
#include "sim/sim_events.h"
#include "trigger_world.h"

namespace TriggerTest {
namespace {

using Util::HashI;

class TriggerSaveTest : public TriggerWorld {
protected:
    // One trigger of every kind, a removed one, an empty event list, and
    // fields off their defaults.
    void Populate()
    {
        // Nobody goes near the checkpoint.
        mCheckpoints =
            Load("{ Checkpoints = { { Name = 'far', Region = { Type = 3, Position = {100, 100}, Radius = 4 } } } }",
                 &mLevel->GetResourceTracker());
        mCheckpoint = mCheckpoints->FindCheckpoint("far");
        mCondition = ConditionAction("{ type = 18, val = true }");
        mRegion = Resource<Sim::SpawnRegionTriggerAction>();
        mRegion->mRegion.MakeRectangle(Vect2(0, 0), Vect2(10, 10));
        mSequence = Resource<Sim::cTimedSequenceAction>();
        mSpawner = Resource<Sim::SpawnGameObjectAction>();
        mDeaths.Attach(mSpawner->mDeathActions);
        mVictim = Player({2, 2});
        RefreshHumans();

        auto* named = new Sim::ConditionActionTrigger(*mSim, mCondition, 5);
        named->SetName("door");
        named->SetText("<opens>");
        named->SetPath("LEVEL|doors");
        TagSet tags;
        tags.LoadFromString("doors wave2");
        named->SetTags(tags);
        mTriggers->AddTrigger(named, 0);
        mTriggers->AddTrigger(new Sim::RegionTrigger(*mSim, -1, mRegion), 0);
        mTriggers->AddTrigger(new Sim::TimedActionTrigger(*mSim, mSequence, 1, 30, 4), 0);
        auto* checkpoint = new Sim::CheckpointTrigger(*mSim, mCheckpoint);
        checkpoint->SetPath("CHECKPOINTS");
        mTriggers->AddTrigger(checkpoint, 0);
        mTriggers->AddTrigger(new Sim::DeathTrigger(*mSim, 1, int(mVictim->GetGUID()), mSpawner),
                              int(HashI("OnDeath")));
        auto* once = new Sim::ConditionActionTrigger(*mSim, mCondition, 1);
        once->SetName("once");
        mTriggers->AddTrigger(once, int(HashI("ping")));
        for (int i = 0; i < 3; ++i) mSim->Update(false);
        Sim::cGenericEvent ping(mSim.get(), Sim::cSimEvent::kNoSubject, Vect2(), HashI("ping"), Vect2(), 0, false, 0);
        mSim->GetEventManager()->AddEvent(ping);
        Sim::cSpawnEvent spawned(mSim.get(), mVictim->GetGUID(), Vect2());
        mSim->GetEventManager()->AddEvent(spawned);  // no trigger waits: no list
    }

    std::shared_ptr<Sim::CheckpointContainer> mCheckpoints;
    const Sim::Checkpoint* mCheckpoint = nullptr;
    Sim::SpawnTriggerAction* mCondition = nullptr;
    Sim::SpawnRegionTriggerAction* mRegion = nullptr;
    Sim::cTimedSequenceAction* mSequence = nullptr;
    Sim::SpawnGameObjectAction* mSpawner = nullptr;
    SimTest::TestItem* mVictim = nullptr;
    Recorder mDeaths;
};

TEST_F(TriggerSaveTest, RoundTripIsByteIdenticalAndRebindsResources)
{
    Populate();
    ASSERT_EQ(mTriggers->GetRemovedTriggers().size(), 1u);
    ASSERT_EQ(mTriggers->GetTriggerLists().count(HashI("OnSpawn")), 0u);
    // The fired "once" trigger leaves its list empty: empty lists round-trip too.
    ASSERT_EQ(mTriggers->GetTriggerLists().count(HashI("ping")), 1u);
    ASSERT_TRUE(mTriggers->GetTriggerLists().at(HashI("ping")).empty());
    const std::vector<char> saved = Save();

    // Replace the state, then restore over it.
    mTriggers->ClearTriggers();
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, nullptr, 1), 99);
    Restore(saved);
    EXPECT_EQ(Save(), saved);
    EXPECT_EQ(mTriggers->GetNextID(), 6u);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 5u);

    const auto& polled = mTriggers->GetTriggerLists().at(0);
    ASSERT_EQ(polled.size(), 4u);
    EXPECT_EQ(static_cast<Sim::ConditionActionTrigger&>(*polled[0]).mAction.Get(), mCondition);
    EXPECT_EQ(polled[0]->m_text, "(opens)");
    EXPECT_EQ(polled[0]->GetPath(), (std::vector<std::string>{"LEVEL", "doors"}));
    EXPECT_TRUE(polled[0]->GetTags().Contains(HashI("wave2")));
    EXPECT_EQ(static_cast<Sim::RegionTrigger&>(*polled[1]).mAction.Get(), mRegion);
    EXPECT_TRUE(static_cast<Sim::RegionTrigger&>(*polled[1]).m_bIntersects);
    EXPECT_EQ(static_cast<Sim::TimedActionTrigger&>(*polled[2]).mAction.Get(), mSequence);
    EXPECT_EQ(static_cast<Sim::CheckpointTrigger&>(*polled[3]).mCheckpoint.Get(), mCheckpoint);
    EXPECT_EQ(mTriggers->GetRemovedTriggers()[0]->m_name, "once");

    // The restored death trigger is a death trigger and still fires.
    const auto& deathList = mTriggers->GetTriggerLists().at(HashI("OnDeath"));
    ASSERT_EQ(deathList.size(), 1u);
    EXPECT_EQ(deathList[0]->GetTriggerType(), Sim::TRIGGER_DEATH);
    Sim::cDeathEvent death(mSim.get(), mVictim->GetGUID(), Sim::cDeathEvent::eReason(0), Vect2());
    mSim->GetEventManager()->AddEvent(death);
    ASSERT_EQ(mDeaths.Count(), 1u);
    EXPECT_EQ(mDeaths.Item(0), mVictim);
}

TEST_F(TriggerSaveTest, DamagedStreamLeavesTheTriggersUnchanged)
{
    Populate();
    const std::vector<char> good = Save();

    std::vector<std::pair<std::string, std::vector<char>>> damaged;
    // Every cut short of the whole stream.
    for (size_t n = 0; n < good.size(); ++n)
        damaged.push_back({"cut at " + std::to_string(n), std::vector<char>(good.begin(), good.begin() + long(n))});
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<char> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // mNextID, then the removed count, then the first removed trigger's type.
    damaged.push_back({"unknown type", patched(8, 9)});
    damaged.push_back({"negative type", patched(8, -1)});
    damaged.push_back({"huge removed count", patched(4, 0x7fffffff)});

    // A different current state that must survive every failed restore.
    mTriggers->ClearTriggers();
    auto* keep = new Sim::ConditionActionTrigger(*mSim, mCondition, 3);
    keep->SetName("keep");
    mTriggers->AddTrigger(keep, 42);
    const std::vector<char> current = Save();

    for (const auto& [what, bytes] : damaged) {
        test_support::LogCapture log;
        Restore(bytes);
        ASSERT_EQ(Save(), current) << what;
        EXPECT_EQ(log.Count("saved triggers are damaged"), 1) << what;
    }
    EXPECT_EQ(mTriggers->GetTriggerLists().at(42)[0].get(), keep);
}

TEST_F(TriggerSaveTest, FactoryMakesEmptyTriggersOfKnownTypesOnly)
{
    const struct {
        int32_t type;
        int count;
    } known[] = {{Sim::TRIGGER_CHECKPOINT, 1},
                 {Sim::TRIGGER_CONDITION_ACTION, 0},
                 {Sim::TRIGGER_TIMED_ACTION, 1},
                 {Sim::TRIGGER_REGION, 0},
                 {Sim::TRIGGER_DEATH, 1}};
    for (const auto& k : known) {
        auto trigger = Sim::TriggerFactory::Create(*mSim, k.type);
        ASSERT_NE(trigger, nullptr) << k.type;
        EXPECT_EQ(trigger->GetTriggerType(), k.type);
        EXPECT_EQ(trigger->GetTriggerCount(), k.count) << k.type;
        // Without their resource they never act.
        Context context(*mSim);
        trigger->Execute(context);
    }
    for (int32_t type : {-1, 5, 1000}) EXPECT_EQ(Sim::TriggerFactory::Create(*mSim, type), nullptr) << type;
}

}  // namespace
}  // namespace TriggerTest
