#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "ai/thinker.h"
#include "mind_scenario.h"

namespace mindscene {
namespace {

constexpr int kSteps = 600;

struct sFightRun {
    std::vector<uint32_t> controlCRCs;  // per step
    std::vector<uint32_t> stateCRCs;    // per step
    uint32_t controlsCRC = 0;           // over every step's control bytes
    std::vector<char> finalState;
    // What the run did, to be sure it did something.
    std::set<uint32_t> targets;
    int forwardSteps = 0, jumps = 0, thoughtControlSteps = 0;
    float travelled = 0.0f;
};

// `extraDraws` draws from the simulation's generator before the first step.
sFightRun Play(int extraDraws = 0)
{
    sFightRun run;
    Files files;
    EXPECT_TRUE(files.Ok());
    Fight fight;
    EXPECT_TRUE(fight.Ok());
    if (!fight.Ok()) return run;
    EXPECT_EQ(fight.mEnemies.size(), 4u);
    for (int i = 0; i < extraDraws; ++i) fight.mWorld.GetRng().GetNormalSingle(0.0f, 1.0f);
    std::vector<Vect2> start;
    for (const cGameItem* enemy : fight.mEnemies) start.push_back(enemy->GetPosition());
    std::vector<char> allControls;
    for (int step = 0; step < kSteps; ++step) {
        fight.Step(step);
        std::vector<char> controls;
        fight.AppendControls(controls);
        allControls.insert(allControls.end(), controls.begin(), controls.end());
        run.controlCRCs.push_back(Util::GenerateCRC32(controls.data(), unsigned(controls.size())));
        const std::vector<char> state = fight.SaveAI();
        run.stateCRCs.push_back(Util::GenerateCRC32(state.data(), unsigned(state.size())));
        for (const cGameItem* enemy : fight.mEnemies) {
            const AI::cBrain* brain = AI::cBrain::Of(enemy);
            if (brain->GetTarget() != AI::cBrain::kNone) run.targets.insert(brain->GetTarget());
            run.forwardSteps += brain->GetAIControls().mForward;
            run.thoughtControlSteps += brain->GetThoughtControl();
            run.jumps += Fight::Body(enemy)->mCollisionStatus == kAir;
        }
    }
    for (size_t i = 0; i < fight.mEnemies.size(); ++i)
        run.travelled += std::fabs(fight.mEnemies[i]->GetPosition().x - start[i].x);
    run.controlsCRC = Util::GenerateCRC32(allControls.data(), unsigned(allControls.size()));
    run.finalState = fight.SaveAI();
    return run;
}

TEST(MindDeterminism, TheSameFightTwiceGivesTheSameControlsAndState)
{
    const sFightRun first = Play();
    const sFightRun second = Play();
    std::printf("controls CRC-32 of %d steps: run 1 %08X, run 2 %08X\n", kSteps, first.controlsCRC,
                second.controlsCRC);
    ASSERT_EQ(first.controlCRCs.size(), size_t(kSteps));
    for (int step = 0; step < kSteps; ++step) {
        ASSERT_EQ(first.controlCRCs[step], second.controlCRCs[step]) << "controls differ at step " << step;
        ASSERT_EQ(first.stateCRCs[step], second.stateCRCs[step]) << "AI state differs at step " << step;
    }
    EXPECT_EQ(first.controlsCRC, second.controlsCRC);
    EXPECT_EQ(first.finalState, second.finalState);

    std::printf("forward %d, thought control %d, air %d, travelled %.0f\n", first.forwardSteps,
                first.thoughtControlSteps, first.jumps, double(first.travelled));
    // The fight was a fight: everyone chose the player, walked and jumped.
    EXPECT_EQ(first.targets.size(), 1u);
    EXPECT_GT(first.forwardSteps, 100);
    EXPECT_GT(first.thoughtControlSteps, 100);
    EXPECT_GT(first.jumps, 0);
    EXPECT_GT(first.travelled, 500.0f);
}

TEST(MindDeterminism, OneMoreRandomDrawChangesTheFight)
{
    // The comparison above can see a difference: the same fight with the
    // generator one draw further along decides otherwise somewhere.
    const sFightRun plain = Play();
    const sFightRun shifted = Play(1);
    EXPECT_NE(plain.stateCRCs, shifted.stateCRCs);
}

TEST(MindDeterminism, TheSavedAIStateReadsBackAsItWas)
{
    Files files;
    ASSERT_TRUE(files.Ok());
    Fight fight;
    ASSERT_TRUE(fight.Ok());
    for (int step = 0; step < 300; ++step) fight.Step(step);
    for (const cGameItem* enemy : fight.mEnemies) {
        AI::cBrain* brain = AI::cBrain::Of(enemy);
        std::vector<char> bytes;
        {
            Serializer out(bytes, nullptr);
            brain->Serialize(out);
        }
        BinaryReaderChecked reader(bytes);
        Serializer in(reader);
        brain->Serialize(in);
        EXPECT_FALSE(in.Failed());
        std::vector<char> again;
        Serializer out(again, nullptr);
        brain->Serialize(out);
        EXPECT_EQ(again, bytes) << enemy->GetGUID();
        EXPECT_EQ(brain->GetThinkers().size(), 2u);
    }
    // The fight goes on from the state read back.
    for (int step = 300; step < 360; ++step) fight.Step(step);
}

}  // namespace
}  // namespace mindscene
