#include <gtest/gtest.h>

#include "../support/log_capture.h"
#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "trigger_world.h"

namespace TriggerTest {
namespace {

using Util::HashI;

TEST(CheckpointLoad, FieldsAndDefaults)
{
    const struct {
        const char* fields;
        std::vector<Vect2> spawns;
        uint32_t regionType;
        bool hasCondition;
        const char* anim;
        bool faceRight;
    } cases[] = {
        {"SpawnLocation = {1, 2}, SpawnLocation0 = {3, 4}", {{1, 2}}, 0, false, "idle", true},
        {"SpawnLocation1 = {3, 4}", {}, 0, false, "idle", true},
        {"SpawnLocation0 = {1, 1}, SpawnLocation1 = {2, 2}, SpawnLocation3 = {3, 3}",
         {{1, 1}, {2, 2}},
         0,
         false,
         "idle",
         true},
        {"Region = { Type = 2, Position = {0, 0}, Size = {4, 4} }, Condition = { type = 18, val = true }",
         {},
         2,
         false,
         "idle",
         true},
        {"Condition = { type = 18, val = true }, StartAnim = 'Run', FaceRight = false", {}, 0, true, "Run", false},
    };
    for (const auto& c : cases) {
        Sim::LevelResourceTracker tracker;
        bool ok = false;
        auto container = Load(std::string("{ Initial = { Name = 'start', ") + c.fields + " } }", &tracker, &ok);
        ASSERT_TRUE(ok) << c.fields;
        const Sim::Checkpoint* cp = container->GetInitialCheckpoint();
        ASSERT_NE(cp, nullptr);
        EXPECT_STREQ(cp->GetName(), "start");
        EXPECT_EQ(cp->GetSpawnLocations(), c.spawns) << c.fields;
        EXPECT_EQ(cp->GetCheckpointRegion().m_type, c.regionType) << c.fields;
        EXPECT_EQ(!cp->GetCondition().IsEmpty(), c.hasCondition) << c.fields;
        EXPECT_EQ(cp->GetStartAnimName(), c.anim);
        EXPECT_EQ(cp->GetStartAnimHash(), HashI(c.anim));
        EXPECT_EQ(cp->GetFaceRight(), c.faceRight);
        EXPECT_EQ(tracker.FindLevelResource(cp->mResourceID), cp) << "registered with the level";
    }
}

TEST(CheckpointLoad, FailuresAreReportedAndStopTheLoad)
{
    const struct {
        const char* table;
        const char* logLine;
        unsigned count;
    } cases[] = {
        {"{ Initial = { Name = 's', Condition = { type = 'nosuchnode' } } }", "failed loading initial checkpoint", 1},
        {"{ Checkpoints = { { Name = 'A' }, { Name = 'B', Condition = { type = 'nosuchnode' } }, { Name = 'C' } } }",
         "failed loading checkpoint 'B'", 2},
    };
    for (const auto& c : cases) {
        test_support::LogCapture log;
        bool ok = true;
        auto container = Load(c.table, nullptr, &ok);
        EXPECT_FALSE(ok) << c.table;
        EXPECT_EQ(log.Count(c.logLine), 1) << c.table;
        EXPECT_EQ(container->GetCount(), c.count) << "checkpoints loaded before the failure stay";
    }
    bool ok = false;
    EXPECT_EQ(Load("{ Checkpoints = {} }", nullptr, &ok)->GetCount(), 1u);
    EXPECT_TRUE(ok);
}

TEST(CheckpointLookup, ByNameAndIndex)
{
    auto c = Load("{ Initial = { Name = 'start' }, Checkpoints = { { Name = 'A' }, { Name = 'B' }, { Name = 'C' } } }",
                  nullptr);
    const Sim::Checkpoint* a = c->FindCheckpoint("A");
    const Sim::Checkpoint* b = c->FindCheckpoint("B");
    const Sim::Checkpoint* cc = c->FindCheckpoint("C");
    ASSERT_TRUE(a && b && cc);
    EXPECT_EQ(c->FindCheckpoint("a"), nullptr) << "names compare exactly";
    EXPECT_EQ(c->FindCheckpoint("start"), nullptr) << "the initial checkpoint is not in the list";
    EXPECT_EQ(c->GetPreviousCheckpoint("B"), a);
    EXPECT_EQ(c->GetPreviousCheckpoint("A"), cc);
    EXPECT_EQ(c->GetPreviousCheckpoint("start"), cc);
    const struct {
        const char* name;
        unsigned index;
    } indices[] = {{"start", 0}, {"A", 1}, {"C", 3}, {"nowhere", 4}, {"", 4}};
    for (const auto& i : indices) EXPECT_EQ(c->FindCheckpointIndex(i.name), i.index) << i.name;
    EXPECT_EQ(c->GetCheckpointAtIndex(0), c->GetInitialCheckpoint());
    EXPECT_EQ(c->GetCheckpointAtIndex(3), cc);
    EXPECT_EQ(c->GetCheckpointAtIndex(4), nullptr);
    EXPECT_EQ(c->GetCount(), 4u);

    // Without an initial checkpoint or a list.
    auto bare = Load("{}", nullptr);
    EXPECT_EQ(bare->FindCheckpointIndex(""), 1u) << "no name matches a missing initial checkpoint";
    EXPECT_EQ(bare->GetPreviousCheckpoint("A"), nullptr);
    EXPECT_EQ(bare->GetCheckpointAtIndex(0), nullptr);
    EXPECT_EQ(bare->GetCount(), 1u);
}

class CheckpointChain : public TriggerWorld {
protected:
    void SetUp() override
    {
        TriggerWorld::SetUp();
        auto container = Load(
            "{ Initial = { Name = 'start', Next = 'A', MusicCue = 'calm' },"
            "  Checkpoints = {"
            "    { Name = 'A', Next = 'B', Region = { Type = 3, Position = {100, 0}, Radius = 10 } },"
            "    { Name = 'B', Next = 'nowhere', Condition = " +
                std::string(kGateIsOpen) + " } } }",
            &mLevel->GetResourceTracker());
        container->SetMessagePoster([this](const sMessage& m) { mMessages.push_back(m); });
        mContainer = container.get();
        mLevel->mCheckpoints = container;
        auto* waiting = ConditionAction("{ type = 18, val = true }");
        mCheckpointEvents.Attach(waiting->mActions);
        mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, waiting, -1), int(HashI("OnCheckPoint")));
    }
    std::vector<std::pair<int, std::string>> TakeMessages()
    {
        std::vector<std::pair<int, std::string>> out;
        for (const sMessage& m : mMessages) out.push_back({m.mType, m.mText});
        mMessages.clear();
        return out;
    }

    const Sim::CheckpointContainer* mContainer = nullptr;
    std::vector<sMessage> mMessages;
    Recorder mCheckpointEvents;
};

TEST_F(CheckpointChain, ActivationRecordsPostsRaisesAndArmsTheNext)
{
    test_support::LogCapture log;
    const Sim::Checkpoint* start = mContainer->GetInitialCheckpoint();
    Recorder startActions;
    startActions.Attach(const_cast<Sim::Checkpoint*>(start)->GetActions());
    mSim->SetSpawnPosition(Vect2(7, 7));

    Context context(*mSim);
    start->Activate(context);
    EXPECT_EQ(mSim->GetCurrentCheckpointName(), "start");
    EXPECT_EQ(mSim->GetSpawnCheckpointName(), "start");
    EXPECT_EQ(mSim->GetSpawnPosition(), Vect2(0, 0));
    EXPECT_EQ(TakeMessages(), (std::vector<std::pair<int, std::string>>{{12, ""}, {10, "calm"}}));
    EXPECT_EQ(startActions.Count(), 1u);
    EXPECT_EQ(mCheckpointEvents.Count(), 1u) << "OnCheckPoint triggers run at once";
    EXPECT_EQ(log.Count("Checkpoint::Activate -- Activated checkpoint 'start' (1 actions executing)"), 1);
    EXPECT_EQ(log.Count("Checkpoint::Enable -- Enabling checkpoint 'A'"), 1);

    // A is armed: a trigger on every step, shown under CHECKPOINTS.
    const auto& polled = mTriggers->GetTriggerLists().at(0);
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0]->GetTriggerType(), Sim::TRIGGER_CHECKPOINT);
    EXPECT_EQ(polled[0]->GetPath(), (std::vector<std::string>{"CHECKPOINTS"}));
    EXPECT_EQ(polled[0]->GetText(), "A");

    // Reached by a player: A activates with an empty cue and arms B.
    auto* player = Player({0, 0});
    mSim->Update(false);
    EXPECT_EQ(mSim->GetCurrentCheckpointName(), "start");
    player->Physics()->SetPosition(Vect2(103, 2));
    mSim->Update(false);
    EXPECT_EQ(mSim->GetCurrentCheckpointName(), "A");
    EXPECT_EQ(TakeMessages(), (std::vector<std::pair<int, std::string>>{{12, ""}, {10, ""}}));
    EXPECT_EQ(mCheckpointEvents.Count(), 2u);

    // B waits for its condition; its "Next" names no checkpoint, so the chain ends.
    for (int i = 0; i < 3; ++i) mSim->Update(false);
    EXPECT_EQ(mSim->GetCurrentCheckpointName(), "A");
    mSim->SetCounter(HashI("gate"), 1);
    mSim->Update(false);
    EXPECT_EQ(mSim->GetCurrentCheckpointName(), "B");
    EXPECT_EQ(mTriggers->GetTriggerLists().at(0).size(), 0u);
    EXPECT_EQ(mCheckpointEvents.Count(), 3u);
    EXPECT_EQ(mTriggers->GetRemovedTriggers().size(), 2u) << "each checkpoint trigger fires once";
}

TEST_F(CheckpointChain, SavedCheckpointTriggersFindTheirCheckpoint)
{
    mContainer->FindCheckpoint("A")->Enable(*mSim);
    const std::vector<char> saved = Save();
    mTriggers->ClearTriggers();
    Restore(saved);
    EXPECT_EQ(Save(), saved);
    const auto& polled = mTriggers->GetTriggerLists().at(0);
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(static_cast<Sim::CheckpointTrigger&>(*polled[0]).mCheckpoint.Get(), mContainer->FindCheckpoint("A"));
}

}  // namespace
}  // namespace TriggerTest
