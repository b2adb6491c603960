#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotor.h"
#include "ai/thinker.h"
#include "brain_world.h"
#include "foundation/string_builder.h"
#include "sim/game_item_query_cache.h"
#include "support/fake_brain.h"

namespace braintest {
namespace {

using AI::cBrain;

bool BoolValue(const cGameItem* item, const char* key)
{
    cVariant value;
    EXPECT_TRUE(BrainOf(item)->GetValue(HashI(key), value)) << key;
    EXPECT_EQ(value.GetType(), cVariant::TYPE_BOOL) << key;
    return value.GetBool();
}

float NumberValue(const cGameItem* item, const char* key)
{
    cVariant value;
    EXPECT_TRUE(BrainOf(item)->GetValue(HashI(key), value)) << key;
    EXPECT_EQ(value.GetType(), cVariant::TYPE_NUMBER) << key;
    return value.GetNumber();
}

// --- Creation -----------------------------------------------------------------

TEST_F(BrainTest, ItemsGetABrainByTheirAIRole)
{
    const struct {
        const char* name;
        bool brain;
    } cases[] = {
        {"grunt", true}, {"shooter", true}, {"guard", true},  {"drone", false},
        {"blank", false}, {"odd", false},    {"wordy", false}, {"crate", false},
    };
    for (const auto& c : cases) {
        const cGameItem* item = Add(c.name, 100.0f);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->GetBrain() != nullptr, c.brain) << c.name;
        if (c.brain) {
            EXPECT_EQ(item->GetComponent(cBrain::mComponentID), item->GetBrain()) << c.name;
        }
    }
}

TEST_F(BrainTest, FieldsComeFromTheCombatTable)
{
    const cGameItem* grunt = AddEnemy("grunt", 100.0f);
    const cBrain* brain = BrainOf(grunt);
    EXPECT_FLOAT_EQ(brain->GetAttackRange(), 200.0f);
    EXPECT_FLOAT_EQ(brain->GetMeleePriority(), 1.0f);
    EXPECT_FLOAT_EQ(brain->GetScreenedRange(), 100.0f);  // no noise
    EXPECT_EQ(brain->GetTarget(), cBrain::kNone);
    EXPECT_TRUE(brain->IsActivated());
    EXPECT_NE(brain->GetLocomotor(), nullptr);
    EXPECT_EQ(brain->GetStrategizer(), mWorld->Strategizer());
}

TEST_F(BrainTest, ScreenedRangeIsOneNormalDrawPerBrain)
{
    Write("attributes/noisy.lua",
          "noisy = { type = 'ai', AI = { role = 0 }, Combat = { DefaultScreenedRange = 150, ScreenedRangeNoise = 30 } }");
    ASSERT_TRUE(mAttributes->LoadGameItemAttributes("noisy", "attributes/noisy.lua", false));
    // The same draws from an independent generator in the same state.
    cDeterministicRand reference = mWorld->GetRng();
    const float first = reference.GetNormalSingle(150.0f, 30.0f);
    const float second = reference.GetNormalSingle(150.0f, 30.0f);
    EXPECT_FLOAT_EQ(BrainOf(AddEnemy("noisy", 100.0f))->GetScreenedRange(), first);
    EXPECT_FLOAT_EQ(BrainOf(AddEnemy("noisy", 200.0f))->GetScreenedRange(), second);
    EXPECT_NE(first, second);
}

// --- Thinking -------------------------------------------------------------------

// A thinker that does what the test says and writes down each think and reset.
class ScriptedThinker : public AI::cThinker {
public:
    ScriptedThinker(cGameItem* item, std::string name, std::map<std::string, int>* results,
                    std::vector<std::string>* log)
        : cThinker(item), mName(std::move(name)), mResults(results), mLog(log)
    {
    }
    const char* GetName() const override { return mName.c_str(); }

protected:
    int DoThink() override
    {
        mLog->push_back(mName + " think");
        const int result = (*mResults)[mName];
        // A thinker that takes control makes the body walk on.
        if (result != AI::THINK_PASS) BrainOf(mGameItem)->GetAIControls().mForward = true;
        SetDebugText("thought");
        return result;
    }
    void DoReset() override { mLog->push_back(mName + " reset"); }

private:
    std::string mName;
    std::map<std::string, int>* mResults;
    std::vector<std::string>* mLog;
};

class ScriptedBrain : public cBrain {
public:
    ScriptedBrain(cGameItem* item, std::map<std::string, int>* results, std::vector<std::string>* log)
        : cBrain(item), mResults(results), mLog(log)
    {
    }
    void CreateThinkers() override
    {
        ClearThinkers();
        for (const char* name : {"A", "B"})
            AddThinker(std::make_unique<ScriptedThinker>(GetOwner(), name, mResults, mLog));
    }

private:
    std::map<std::string, int>* mResults;
    std::vector<std::string>* mLog;
};

class ThinkingTest : public BrainTest {
protected:
    void SetUp() override
    {
        BrainTest::SetUp();
        mWorld->mServices.mMakeBrain = [this](cGameItem& item) {
            return std::make_unique<ScriptedBrain>(&item, &mResults, &mLog);
        };
        mResults = {{"A", AI::THINK_PASS}, {"B", AI::THINK_PASS}};
        mEnemy = AddEnemy("grunt", 500.0f);
        mBrain = BrainOf(mEnemy);
        ASSERT_NE(mBrain, nullptr);
        ASSERT_EQ(mBrain->GetThinkers().size(), 2u);
    }
    // One step's log.
    std::vector<std::string> StepLog()
    {
        mLog.clear();
        Step();
        return mLog;
    }

    std::map<std::string, int> mResults;
    std::vector<std::string> mLog;
    cGameItem* mEnemy = nullptr;
    cBrain* mBrain = nullptr;
};

TEST_F(BrainTest, OfFindsEveryEnemyMindWhateverItsClassAndNothingElse)
{
    std::map<std::string, int> results;
    std::vector<std::string> log;
    const struct {
        const char* kind;
        std::function<std::unique_ptr<Sim::cItemBrain>(cGameItem&)> make;
        bool mind;
    } cases[] = {
        {"a brain", nullptr, true},
        {"a brain of a derived class",
         [&](cGameItem& item) { return std::make_unique<ScriptedBrain>(&item, &results, &log); }, true},
        {"another kind of brain", [](cGameItem& item) { return std::make_unique<SimTest::FakeBrain>(&item); }, false},
        {"no brain", [](cGameItem&) { return std::unique_ptr<Sim::cItemBrain>(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        mWorld->mServices.mMakeBrain = c.make;
        const cGameItem* item = AddEnemy("grunt", 300.0f);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(cBrain::Of(item), dynamic_cast<cBrain*>(item->GetBrain()));
        EXPECT_EQ(cBrain::Of(item) != nullptr, c.mind);
    }
    EXPECT_EQ(cBrain::Of(nullptr), nullptr);
}

using Log = std::vector<std::string>;

TEST_F(ThinkingTest, ThinkersRunInOrderAndTheOnesAfterTheWinnerAreReset)
{
    // First step: every thinker is reset (nothing ran before), then each thinks
    // (a thinker that did not hold control starts afresh in Think).
    EXPECT_EQ(StepLog(), (Log{"A reset", "B reset", "A reset", "A think", "B reset", "B think"}));
    EXPECT_FALSE(BoolValue(mEnemy, "thoughtcontrol"));
    EXPECT_FALSE(BoolValue(mEnemy, "ai_forward"));

    // A stops: B is reset, not asked, and no one has thought control.
    mResults["A"] = AI::THINK_STOP;
    EXPECT_EQ(StepLog(), (Log{"A reset", "A think", "B reset"}));
    EXPECT_FALSE(BoolValue(mEnemy, "thoughtcontrol"));
    EXPECT_TRUE(BoolValue(mEnemy, "ai_forward"));
    EXPECT_EQ(mBrain->GetThinkers()[1]->GetLastReturn(), AI::THINK_NONE);

    // A takes control: thought control, and A keeps its state into the next think.
    mResults["A"] = AI::THINK_CONTROL;
    EXPECT_EQ(StepLog(), (Log{"A reset", "A think", "B reset"}));
    EXPECT_TRUE(BoolValue(mEnemy, "thoughtcontrol"));
    EXPECT_TRUE(mBrain->GetThinkers()[0]->IsActiveLastTick());
    EXPECT_EQ(StepLog(), (Log{"A think", "B reset"}));

    // B takes control after A passes.
    mResults["A"] = AI::THINK_PASS;
    mResults["B"] = AI::THINK_CONTROL;
    EXPECT_EQ(StepLog(), (Log{"A think", "B reset", "B think"}));
    EXPECT_TRUE(BoolValue(mEnemy, "thoughtcontrol"));
}

TEST_F(ThinkingTest, WhileHitTheControlsAreClearAndTheThinkersRestartAfterwards)
{
    mResults["A"] = AI::THINK_CONTROL;
    Step(2);
    ASSERT_TRUE(BoolValue(mEnemy, "ai_forward"));
    mBrain->GetAIControls().mJump = mBrain->GetAIControls().mBack = mBrain->GetAIControls().mJumpDown = true;

    StateOf(mEnemy)->mTags.insert(HashI("hit"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(StepLog(), Log{});
        for (const char* key : {"ai_forward", "ai_back", "ai_jump", "ai_jumpdown", "thoughtcontrol"})
            EXPECT_FALSE(BoolValue(mEnemy, key)) << key << " step " << i;
    }
    StateOf(mEnemy)->mTags.clear();
    // Every thinker is reset first, even A which held control before the hit.
    EXPECT_EQ(StepLog(), (Log{"A reset", "B reset", "A reset", "A think", "B reset"}));
    EXPECT_TRUE(BoolValue(mEnemy, "ai_forward"));
}

TEST_F(ThinkingTest, NoThinkingWhileInactiveDeadOrOutOfControl)
{
    const std::vector<std::pair<const char*, std::function<void(bool)>>> stoppers = {
        {"aiactive", [this](bool on) { mBrain->SetValue(HashI("aiactive"), cVariant(!on)); }},
        {"dead", [this](bool on) { CombatOf(mEnemy)->mHealth = on ? 0.0f : 100.0f; }},
        {"control", [this](bool on) { mEnemy->SetDisableControl(on); }},
    };
    mResults["A"] = AI::THINK_STOP;
    for (const auto& [name, stop] : stoppers) {
        Step();
        ASSERT_TRUE(BoolValue(mEnemy, "ai_forward")) << name;
        stop(true);
        EXPECT_EQ(StepLog(), Log{}) << name;
        EXPECT_FALSE(BoolValue(mEnemy, "ai_forward")) << name;
        stop(false);
    }
}

// --- Targets --------------------------------------------------------------------

TEST_F(BrainTest, ATargetIsRequestedWhenNoneAndAgainOnlyAfterFourSeconds)
{
    cGameItem* far = AddPlayer(2000.0f);
    cGameItem* grunt = AddEnemy("grunt", 500.0f);
    cBrain* brain = BrainOf(grunt);
    // The first step registers everyone; the strategizer knows the target after it.
    Step(2);
    ASSERT_EQ(brain->GetTarget(), far->GetGUID());
    EXPECT_EQ(brain->GetNumGoonsTargetingTarget(), 1);

    // A nearer player arrives: the brain asks again only after more than 4 s,
    // counted from the last assignment.
    cGameItem* near = AddPlayer(600.0f);
    bool reassigned = false;
    bool switched = false;
    for (int step = 0; step < 600 && !switched; ++step) {
        if (step == 100) {
            brain->SetTarget(far->GetGUID());  // the same target restarts the period
            reassigned = true;
        }
        const float since = brain->GetTimeSinceTargetChange();
        Step();
        if (since > cBrain::kTargetRequestPeriod) {
            EXPECT_EQ(brain->GetTarget(), near->GetGUID()) << "step " << step << " since " << since;
            EXPECT_TRUE(reassigned);
            switched = true;
        } else {
            ASSERT_EQ(brain->GetTarget(), far->GetGUID()) << "step " << step << " since " << since;
        }
    }
    EXPECT_TRUE(switched);
    EXPECT_EQ(mWorld->Strategizer()->GetNumGoonsTargettingTarget(far->GetGUID()), 0);
    EXPECT_EQ(mWorld->Strategizer()->GetNumGoonsTargettingTarget(near->GetGUID()), 1);
}

TEST_F(BrainTest, ADeadEnemyGivesItsTargetBack)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* grunt = AddEnemy("grunt", 500.0f);
    Step(2);
    ASSERT_EQ(BrainOf(grunt)->GetTarget(), hero->GetGUID());
    ASSERT_EQ(mWorld->Strategizer()->GetNumGoonsTargettingTarget(hero->GetGUID()), 1);
    CombatOf(grunt)->mHealth = 0.0f;
    Step();
    EXPECT_EQ(BrainOf(grunt)->GetTarget(), cBrain::kNone);
    EXPECT_FALSE(BoolValue(grunt, "hastarget"));
    EXPECT_EQ(mWorld->Strategizer()->GetNumGoonsTargettingTarget(hero->GetGUID()), 0);
}

TEST_F(BrainTest, PacingQuestionsGoToTheStrategizer)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* grunt = AddEnemy("grunt", 800.0f);
    Step(2);
    ASSERT_EQ(BrainOf(grunt)->GetTarget(), hero->GetGUID());
    // A fresh target may be attacked and shot at once.
    EXPECT_TRUE(BoolValue(grunt, "canattacktarget"));
    EXPECT_TRUE(BoolValue(grunt, "CANATTACKTARGETNOTHROTTLE"));
    EXPECT_TRUE(BoolValue(grunt, "Canshoottarget"));
    // Not while the target reels from a hit.
    StateOf(hero)->mTags.insert(HashI("hit"));
    EXPECT_FALSE(BoolValue(grunt, "canattacktarget"));
    EXPECT_FALSE(BoolValue(grunt, "CANATTACKTARGETNOTHROTTLE"));
    EXPECT_FALSE(BoolValue(grunt, "Canshoottarget"));
}

TEST_F(BrainTest, CantReachTargetIsTheCantReachThinkersControl)
{
    // The grunt cannot jump or drop: from the ledge it never reaches the floor.
    cGameItem* hero = AddPlayer(600.0f);
    cGameItem* grunt = AddEnemy("grunt", 1500.0f, 400.0f, false);
    const cBrain* brain = BrainOf(grunt);
    ASSERT_NE(brain->GetCantReachThinker(), nullptr);
    EXPECT_STREQ(brain->GetCantReachThinker()->GetName(), "CantReach");
    Step(10);
    ASSERT_EQ(brain->GetTarget(), hero->GetGUID());
    EXPECT_TRUE(brain->GetCantReachThinker()->IsActiveLastTick());
    EXPECT_TRUE(BoolValue(grunt, "cantreachtarget"));
    EXPECT_TRUE(BoolValue(grunt, "thoughtcontrol"));
    // On the target's platform there is nothing the thinker need do.
    Place(grunt, 900.0f, 0.0f, false);
    Step();
    EXPECT_FALSE(BoolValue(grunt, "cantreachtarget"));
}

TEST_F(BrainTest, SetValueTakesFourKeys)
{
    cGameItem* grunt = AddEnemy("grunt", 100.0f);
    cBrain* brain = BrainOf(grunt);
    const struct {
        const char* key;
        cVariant value;
        bool accepted;
        std::function<float()> read;
        float expected;
    } cases[] = {
        {"attackrange", cVariant(321.0f), true, [&] { return brain->GetAttackRange(); }, 321.0f},
        {"ATTACKRANGE", cVariant(true), false, [&] { return brain->GetAttackRange(); }, 321.0f},
        {"screenedrange", cVariant(77.0f), true, [&] { return brain->GetScreenedRange(); }, 77.0f},
        {"SCREENEDRANGE", cVariant(Vect2(1, 2)), false, [&] { return brain->GetScreenedRange(); }, 77.0f},
        {"MeleePriority", cVariant(3.0f), true, [&] { return brain->GetMeleePriority(); }, 3.0f},
        {"meleepriority", cVariant(7u), false, [&] { return brain->GetMeleePriority(); }, 3.0f},
        {"aiactive", cVariant(false), true, [&] { return float(brain->IsActivated()); }, 0.0f},
        {"AIActive", cVariant(true), true, [&] { return float(brain->IsActivated()); }, 1.0f},
        {"aiactive", cVariant(1.0f), false, [&] { return float(brain->IsActivated()); }, 0.0f},
        {"hastarget", cVariant(true), false, [&] { return float(brain->GetTarget() == cBrain::kNone); }, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(brain->SetValue(HashI(c.key), c.value), c.accepted) << c.key;
        EXPECT_FLOAT_EQ(c.read(), c.expected) << c.key;
    }
    // The item offers the value to its components: the brain's answer decides.
    EXPECT_TRUE(grunt->SetValue(HashI("aiactive"), cVariant(true)));
    EXPECT_TRUE(BoolValue(grunt, "aiactive"));
}

// --- Values ---------------------------------------------------------------------

TEST_F(BrainTest, ValuesWithoutATarget)
{
    const cGameItem* grunt = AddEnemy("grunt", 100.0f);
    const struct {
        const char* key;
        bool isBool;
        float expected;
    } cases[] = {
        {"hastarget", true, 0},          {"aiactive", true, 1},
        {"thoughtcontrol", true, 0},     {"ai_forward", true, 0},
        {"ai_back", true, 0},            {"ai_jump", true, 0},
        {"ai_jumpdown", true, 0},        {"distancetotarget", false, 0},
        {"hdistancetotarget", false, 0}, {"ANGLETOTARGET", false, 0},
        {"destdist", false, 0},          {"isontargetplatform", true, 0},
        {"facingtarget", true, 0},       {"targetfacingme", true, 0},
        {"targetaboveme", true, 0},      {"targetisinair", true, 0},
        {"target_is_on_wall", true, 0},  {"targetbusy", true, 0},
        {"targetisblocking", true, 0},   {"targetcanbegrappled", true, 0},
        {"is_closest_to_target", true, 0}, {"HASLINEOFSIGHTTOTARGET", true, 1},
        {"isscreened", true, 0},         {"ISONLYTHREATONTARGETSIDE", true, 0},
        {"cantreachtarget", true, 0},
        {"canattacktarget", true, 0},    {"CANATTACKTARGETNOTHROTTLE", true, 0},
        {"Canshoottarget", true, 0},
    };
    for (const auto& c : cases) {
        if (c.isBool)
            EXPECT_EQ(BoolValue(grunt, c.key), c.expected != 0.0f) << c.key;
        else
            EXPECT_FLOAT_EQ(NumberValue(grunt, c.key), c.expected) << c.key;
    }
    cVariant untouched(5.0f);
    EXPECT_FALSE(BrainOf(grunt)->GetValue(HashI("nosuchkey"), untouched));
    EXPECT_FLOAT_EQ(untouched.GetNumber(), 5.0f);
}

TEST_F(BrainTest, ValuesAboutTheTarget)
{
    cGameItem* hero = AddPlayer(1300.0f, 400.0f, false);  // on the ledge, facing left
    cGameItem* grunt = AddEnemy("grunt", 1000.0f);
    Step();
    BrainOf(grunt)->SetTarget(hero->GetGUID());
    Physics* heroBody = PhysicsOf(hero);

    EXPECT_TRUE(BoolValue(grunt, "hastarget"));
    EXPECT_FLOAT_EQ(NumberValue(grunt, "distancetotarget"), 500.0f);  // straight line off the platform
    EXPECT_FLOAT_EQ(NumberValue(grunt, "hdistancetotarget"), 300.0f);
    EXPECT_FLOAT_EQ(NumberValue(grunt, "ANGLETOTARGET"), float(std::atan2(400.0, 300.0)));
    EXPECT_FALSE(BoolValue(grunt, "isontargetplatform"));
    EXPECT_FLOAT_EQ(NumberValue(grunt, "destdist"), 0.0f);
    EXPECT_TRUE(BoolValue(grunt, "facingtarget"));
    EXPECT_TRUE(BoolValue(grunt, "targetfacingme"));
    EXPECT_TRUE(BoolValue(grunt, "HASLINEOFSIGHTTOTARGET"));
    EXPECT_TRUE(BoolValue(grunt, "targetcanbegrappled"));
    EXPECT_TRUE(BoolValue(grunt, "is_closest_to_target"));

    // Collision states of the target.
    const struct {
        int32_t status;
        float x, y;
        bool air, wall, above;
    } states[] = {
        {2, 1200.0f, 400.0f, true, false, true},   // in the air, above, within 256
        {2, 1300.0f, 400.0f, true, false, false},  // too far to the side
        {2, 1200.0f, -10.0f, true, false, false},  // below
        {3, 1200.0f, 400.0f, false, true, false},  // on a wall
        {1, 1200.0f, 400.0f, false, false, false},
    };
    for (const auto& s : states) {
        heroBody->mCollisionStatus = s.status;
        heroBody->SetPosition(Vect2(s.x, s.y));
        EXPECT_EQ(BoolValue(grunt, "targetisinair"), s.air) << s.status;
        EXPECT_EQ(BoolValue(grunt, "target_is_on_wall"), s.wall) << s.status;
        EXPECT_EQ(BoolValue(grunt, "targetaboveme"), s.above) << s.status << " " << s.x << "," << s.y;
    }
    heroBody->SetPosition(Vect2(1300.0f, 400.0f));
    heroBody->mFacingRight = true;
    EXPECT_FALSE(BoolValue(grunt, "targetfacingme"));
    PhysicsOf(grunt)->mFacingRight = false;
    EXPECT_FALSE(BoolValue(grunt, "facingtarget"));

    CombatOf(hero)->mBlocking = true;
    EXPECT_TRUE(BoolValue(grunt, "targetisblocking"));
    StateOf(hero)->mTags.insert(HashI("busy"));
    EXPECT_TRUE(BoolValue(grunt, "targetbusy"));
    StateOf(hero)->mTags.clear();
    for (bool Grapple::*flag : {&Grapple::mGrappled, &Grapple::mGrappling}) {
        GrappleOf(hero)->*flag = true;
        EXPECT_FALSE(BoolValue(grunt, "targetcanbegrappled"));
        GrappleOf(hero)->*flag = false;
    }
    EXPECT_TRUE(BoolValue(grunt, "targetcanbegrappled"));
}

TEST_F(BrainTest, LineOfSightIsTestedAtEyeHeight)
{
    cGameItem* hero = AddPlayer(3200.0f);
    cGameItem* grunt = AddEnemy("grunt", 2800.0f);
    BrainOf(grunt)->SetTarget(hero->GetGUID());
    EXPECT_FALSE(BoolValue(grunt, "HASLINEOFSIGHTTOTARGET"));  // the wall at 3000 reaches 600
    PhysicsOf(hero)->SetPosition(Vect2(3200.0f, 600.0f));
    PhysicsOf(grunt)->SetPosition(Vect2(2800.0f, 600.0f));
    EXPECT_TRUE(BoolValue(grunt, "HASLINEOFSIGHTTOTARGET"));  // eyes at 728 look over it
    PhysicsOf(grunt)->SetPosition(Vect2(2900.0f, 0.0f));
    PhysicsOf(hero)->SetPosition(Vect2(2950.0f, 0.0f));
    EXPECT_TRUE(BoolValue(grunt, "HASLINEOFSIGHTTOTARGET"));
}

TEST_F(BrainTest, ClosestToTargetIsTheTargetsNearestEnemy)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* near = AddEnemy("grunt", 900.0f);
    cGameItem* far = AddEnemy("grunt", 600.0f);
    Step();
    BrainOf(near)->SetTarget(hero->GetGUID());
    BrainOf(far)->SetTarget(hero->GetGUID());
    EXPECT_TRUE(BoolValue(near, "is_closest_to_target"));
    EXPECT_FALSE(BoolValue(far, "is_closest_to_target"));
}

// --- Wanted distance --------------------------------------------------------------

TEST_F(BrainTest, DestDistOfAMeleeEnemy)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* grunt = AddEnemy("grunt", 1040.0f, 0.0f, false);
    cBrain* brain = BrainOf(grunt);
    brain->SetTarget(hero->GetGUID());
    const struct {
        float heroX, x;
        bool facingRight;
        float expected;
    } cases[] = {
        {1000, 1040, false, -160},  // too close: back off to 200, behind itself
        {1000, 1200, false, 0},     // at its range
        {1000, 1300, false, 100},   // too far: ahead
        {1000, 1300, true, -100},   // too far, facing away
        {1000, 800, true, 0},       // at its range on the left
        {1000, 900, true, 0},       // 100 away on the left: within range, not too close
        {1000, 960, true, -160},    // too close on the left
        {3850, 3900, true, 80},     // wants 4050; the platform end minus the radius is 3980
        {150, 100, true, -80},      // wants -50; the left end plus the radius is 20
    };
    for (const auto& c : cases) {
        PhysicsOf(hero)->SetPosition(Vect2(c.heroX, PhysicsOf(hero)->mPosition.y));
        PhysicsOf(grunt)->SetPosition(Vect2(c.x, PhysicsOf(grunt)->mPosition.y));
        PhysicsOf(grunt)->mFacingRight = c.facingRight;
        EXPECT_FLOAT_EQ(brain->GetDestDist(), c.expected) << c.heroX << " " << c.x;
        EXPECT_FLOAT_EQ(NumberValue(grunt, "destdist"), c.expected) << c.heroX << " " << c.x;
    }
    // Off the target's platform there is nowhere to stand.
    PhysicsOf(hero)->mPlatform = PlatformAt(1300.0f, 400.0f);
    EXPECT_FLOAT_EQ(brain->GetDestDist(), 0.0f);
}

TEST_F(BrainTest, DestDistOfAShooterAndAGuard)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* shooter = AddEnemy("shooter", 1100.0f, 0.0f, false);
    cGameItem* guard = AddEnemy("guard", 1500.0f, 0.0f, false);
    BrainOf(shooter)->SetTarget(hero->GetGUID());
    BrainOf(guard)->SetTarget(hero->GetGUID());
    const struct {
        float x;
        bool facingRight;
        float expected;
    } cases[] = {
        {1100, false, -300},  // 100 from the target: |100 - 400| > 256, wants 1400
        {1200, false, 0},     // facing it, 200 away: |200 - 400| <= 256
        {1200, true, 200},    // facing away: wants 1400, ahead
        {1700, false, 300},   // 700 away: wants 1400
        {1656, false, 0},     // 656 away: just within 256 of the range
    };
    for (const auto& c : cases) {
        PhysicsOf(shooter)->SetPosition(Vect2(c.x, PhysicsOf(shooter)->mPosition.y));
        PhysicsOf(shooter)->mFacingRight = c.facingRight;
        EXPECT_FLOAT_EQ(BrainOf(shooter)->GetDestDist(), c.expected) << c.x;
    }
    EXPECT_FLOAT_EQ(BrainOf(guard)->GetDestDist(), 0.0f);
}

// --- Screening --------------------------------------------------------------------

TEST_F(BrainTest, ScreenersStandBetweenTheEnemyAndItsTarget)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* grunt = AddEnemy("grunt", 1600.0f, 0.0f, false);
    cGameItem* ally = AddEnemy("grunt", 1300.0f, 0.0f, false);
    Step();
    cBrain* brain = BrainOf(grunt);
    brain->SetTarget(hero->GetGUID());

    const struct {
        const char* what;
        std::function<void()> change;
        bool screened;
    } cases[] = {
        {"melee ally between", [] {}, true},
        {"same priority counts", [&] { BrainOf(ally)->SetValue(HashI("meleepriority"), cVariant(1.0f)); }, true},
        {"higher priority counts", [&] { BrainOf(ally)->SetValue(HashI("meleepriority"), cVariant(2.0f)); }, true},
        {"lower priority", [&] { BrainOf(ally)->SetValue(HashI("meleepriority"), cVariant(0.5f)); }, false},
        {"passive", [&] { BrainOf(ally)->SetPassive(); }, false},
        {"dead", [&] { CombatOf(ally)->mHealth = 0.0f; }, false},
        {"busy", [&] { StateOf(ally)->mTags.insert(HashI("busy")); }, false},
        {"grappled", [&] { GrappleOf(ally)->mGrappled = true; }, false},
        {"other team", [&] { ally->mTeam = 0; }, false},
        {"at the target's x", [&] { Place(ally, 1000.0f, 0.0f, false); }, false},
        {"at the enemy's x", [&] { Place(ally, 1600.0f, 0.0f, false); }, false},
        {"beyond the target", [&] { Place(ally, 900.0f, 0.0f, false); }, false},
        {"on the ledge above", [&] { Place(ally, 1300.0f, 400.0f, false); }, false},
        {"own priority 0", [&] { brain->SetValue(HashI("meleepriority"), cVariant(0.0f)); }, false},
    };
    for (const auto& c : cases) {
        c.change();
        brain->ClearFrameCaches();
        EXPECT_EQ(brain->GetScreener() == ally, c.screened) << c.what;
        EXPECT_EQ(BoolValue(grunt, "isscreened"), c.screened) << c.what;
        EXPECT_EQ(brain->GetNumScreeners(), c.screened ? 1 : 0) << c.what;
        // Undo.
        BrainOf(ally)->SetValue(HashI("meleepriority"), cVariant(1.0f));
        BrainOf(ally)->SetAgressive();
        brain->SetValue(HashI("meleepriority"), cVariant(1.0f));
        CombatOf(ally)->mHealth = 100.0f;
        StateOf(ally)->mTags.clear();
        GrappleOf(ally)->mGrappled = false;
        ally->mTeam = grunt->mTeam;
        Place(ally, 1300.0f, 0.0f, false);
    }
}

TEST_F(BrainTest, TheNearestScreenerIsChosenAndTheEnemyWaitsBehindIt)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* grunt = AddEnemy("grunt", 1600.0f, 0.0f, false);
    cGameItem* front = AddEnemy("grunt", 1100.0f, 0.0f, false);
    cGameItem* back = AddEnemy("grunt", 1400.0f, 0.0f, false);
    AddEnemy("shooter", 1500.0f, 0.0f, false);
    Step();
    cBrain* brain = BrainOf(grunt);
    brain->SetTarget(hero->GetGUID());
    EXPECT_EQ(brain->GetScreener(), back);
    EXPECT_EQ(brain->GetNumScreeners(), 2);
    // Waits 100 behind the screener on its own side: at 1500, 100 ahead of it.
    EXPECT_FLOAT_EQ(brain->GetDestDist(), 100.0f);
    // The answer is kept for the step even when the world changes under it.
    Place(back, 1650.0f, 0.0f, false);
    EXPECT_EQ(brain->GetScreener(), back);
    brain->ClearFrameCaches();
    EXPECT_EQ(brain->GetScreener(), front);
    EXPECT_EQ(brain->GetNumScreeners(), 1);
}

TEST_F(BrainTest, OnlyThreatOnTargetSide)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* left = AddEnemy("grunt", 800.0f);
    cGameItem* right1 = AddEnemy("grunt", 1200.0f, 0.0f, false);
    cGameItem* right2 = AddEnemy("shooter", 1400.0f, 0.0f, false);
    cGameItem* other = AddEnemy("grunt", 600.0f);  // targets nobody
    Step();
    for (cGameItem* goon : {left, right1, right2}) BrainOf(goon)->SetTarget(hero->GetGUID());
    EXPECT_TRUE(BoolValue(left, "ISONLYTHREATONTARGETSIDE"));
    EXPECT_FALSE(BoolValue(right1, "ISONLYTHREATONTARGETSIDE"));
    EXPECT_FALSE(BoolValue(right2, "ISONLYTHREATONTARGETSIDE"));
    EXPECT_FALSE(BoolValue(other, "ISONLYTHREATONTARGETSIDE"));
    EXPECT_EQ(BrainOf(left)->GetNumThreatsOnTargetPlatform(), 3);
    // The right side thins out to one.
    BrainOf(right2)->SetTarget(cBrain::kNone);
    EXPECT_TRUE(BoolValue(right1, "ISONLYTHREATONTARGETSIDE"));
    // Off the target's platform the question has no answer.
    Place(left, 1300.0f, 400.0f);
    EXPECT_FALSE(BoolValue(left, "ISONLYTHREATONTARGETSIDE"));
}

// --- Debug text and saving ----------------------------------------------------------

TEST_F(BrainTest, DebugStringNamesRoleThinkersAndTarget)
{
    cGameItem* hero = AddPlayer(1064.0f, 64.0f);
    cGameItem* grunt = AddEnemy("grunt", 1000.0f);
    cBrain* brain = BrainOf(grunt);
    brain->SetPassive();
    brain->SetTarget(hero->GetGUID());
    cStringBuilder out(256);
    brain->GetDebugString(out);
    const std::string text = out.c_str();
    cStringBuilder loco(64);
    brain->GetLocomotor()->GetDebugString(loco);
    EXPECT_EQ(text, "Role: Melee (priority 1.00)   PASSIVE\n" + std::string(loco.c_str()) +
                        "Melee Priority:1.00\nThinkers:\n  Attack: \n  CantReach: \n"
                        "Angle To Target: 45.00 Dist: 1.41 tiles\n");

    for (const auto& [name, role] : std::vector<std::pair<const char*, const char*>>{{"shooter", "Role: Sniper\n"},
                                                                                     {"guard", "Role: PlatformGuard\n"}}) {
        cStringBuilder text2(256);
        BrainOf(AddEnemy(name, 500.0f))->GetDebugString(text2);
        EXPECT_EQ(std::string(text2.c_str()).rfind(role, 0), 0u) << text2.c_str();
    }
}

// A thinker's text comes back from a saved game as it was stored; the debug
// text is drawn as HTML, so it goes in escaped.
class TextThinker : public AI::cThinker {
public:
    TextThinker(cGameItem* item, const char* text) : cThinker(item) { CopyDebugText(text); }
    const char* GetName() const override { return "Text"; }
};

class TextBrain : public cBrain {
public:
    using cBrain::cBrain;
    void CreateThinkers() override
    {
        ClearThinkers();
        AddThinker(std::make_unique<TextThinker>(GetOwner(), "<b>r&d</b> 'q' \"z\""));
    }
};

TEST_F(BrainTest, DebugStringEscapesThinkerTexts)
{
    mWorld->mServices.mMakeBrain = [](cGameItem& item) { return std::make_unique<TextBrain>(&item); };
    cBrain* brain = BrainOf(AddEnemy("grunt", 1000.0f));
    ASSERT_NE(brain, nullptr);
    cStringBuilder out(64);
    brain->GetDebugString(out);
    EXPECT_NE(std::string(out.c_str()).find("  Text: &lt;b&gt;r&amp;d&lt;/b&gt; &apos;q&apos; &quot;z&quot;\n"),
              std::string::npos)
        << out.c_str();
}

std::vector<char> Save(cBrain& brain)
{
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    brain.Serialize(writer);
    return bytes;
}

// Everything an enemy's next decisions depend on comes back: the fields of
// the brain, its melee priority, when it last changed target and its
// locomotor's orders.
TEST_F(BrainTest, SerializeRoundTripsTheFieldsAndTheLocomotor)
{
    cGameItem* hero = AddPlayer(1000.0f);
    cGameItem* grunt = AddEnemy("grunt", 1300.0f, 0.0f, false);
    cBrain* brain = BrainOf(grunt);
    Step(30);
    brain->SetTarget(hero->GetGUID());
    Step(20);
    brain->SetPassive();
    brain->SetValue(HashI("attackrange"), cVariant(250.0f));
    brain->SetValue(HashI("screenedrange"), cVariant(60.0f));
    brain->SetValue(HashI("meleepriority"), cVariant(7.0f));
    brain->SetValue(HashI("aiactive"), cVariant(false));
    brain->GetAIControls().mForward = true;
    brain->GetAIControls().mJump = true;
    brain->GetAIControls().mJumpVelocity = Vect2(-672.0f, 1163.93f);
    brain->GetDestDist();
    ASSERT_TRUE(brain->GetLocomotor()->AddWayPoint(Vect2(600.0f, 0.0f), 5));
    brain->GetLocomotor()->GoToPlatformPos(unsigned(PlatformAt(1300.0f, 0.0f)), 0.25f, 0.0f, true);
    const std::vector<char> bytes = Save(*brain);
    std::vector<char> locomotorBytes;
    {
        Serializer out(locomotorBytes, nullptr);
        brain->GetLocomotor()->Serialize(out);
    }

    // Ten fields: 4+1+1+4+4+1, the controls 4+8, then 1+4+4; the melee
    // priority 4, the time of the target change 8, the locomotor; then the thinkers.
    const size_t thinkerBytes = bytes.size() - (15 + 12 + 9 + 4 + 8 + locomotorBytes.size());
    EXPECT_EQ(brain->GetThinkers().empty(), thinkerBytes == 0);

    cGameItem* copy = AddEnemy("grunt", 1300.0f, 0.0f, false);
    cBrain* other = BrainOf(copy);
    BinaryReaderChecked reader(bytes);
    Serializer in(reader);
    other->Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(other->GetTarget(), hero->GetGUID());
    EXPECT_TRUE(other->IsPassive());
    EXPECT_FALSE(other->IsActivated());
    EXPECT_FLOAT_EQ(other->GetAttackRange(), 250.0f);
    EXPECT_FLOAT_EQ(other->GetScreenedRange(), 60.0f);
    EXPECT_FLOAT_EQ(other->GetMeleePriority(), 7.0f);
    EXPECT_FLOAT_EQ(other->GetTimeSinceTargetChange(), brain->GetTimeSinceTargetChange());
    EXPECT_GT(other->GetTimeSinceTargetChange(), 0.3f);
    EXPECT_TRUE(other->GetAIControls().mForward);
    EXPECT_TRUE(other->GetAIControls().mJump);
    EXPECT_EQ(other->GetAIControls().mJumpVelocity.x, -672.0f);
    const AI::cLocomotor& locomotor = *other->GetLocomotor();
    ASSERT_EQ(locomotor.GetWayPoints().size(), 1u);
    EXPECT_EQ(locomotor.GetWayPoints()[0].mSuccessEvent, 5u);
    EXPECT_TRUE(locomotor.GetBehaviourDest().mValid);
    EXPECT_TRUE(locomotor.GetBehaviourDest().mCareAboutPosition);
    EXPECT_EQ(other->GetThinkers().size(), brain->GetThinkers().size());
    EXPECT_EQ(Save(*other), bytes);
}

TEST_F(BrainTest, SerializeRecordsTheNamedLayout)
{
    cGameItem* grunt = AddEnemy("grunt", 1300.0f);
    std::vector<char> bytes;
    SerializerMetaData meta;
    Serializer writer(bytes, &meta);
    BrainOf(grunt)->Serialize(writer);
    std::vector<std::string> names;
    for (const auto& record : meta.GetRecords()) names.push_back(record.mName);
    ASSERT_GE(names.size(), 17u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 17),
              (std::vector<std::string>{"cBrain", "mTargetGUID", "mThoughtLastTick", "mActivated", "mAttackRange",
                                        "mScreenedRange", "mThoughtControl", "mAIControls", "AICONTROLS", "mForward",
                                        "mBack", "mJump", "mJumpDown", "mJumpVelocity", "mIsPassive",
                                        "mLastScreenerGUID", "mLastDestDist"}));
}

TEST_F(BrainTest, ATruncatedStreamFailsWithoutHarm)
{
    cGameItem* grunt = AddEnemy("grunt", 1300.0f);
    const std::vector<char> bytes = Save(*BrainOf(grunt));
    for (size_t cut : {size_t(0), size_t(3), size_t(15), bytes.size() - 1}) {
        BinaryReaderChecked reader(bytes.data(), int(cut));
        Serializer in(reader);
        BrainOf(grunt)->Serialize(in);
        EXPECT_TRUE(in.Failed()) << cut;
    }
}

}  // namespace
}  // namespace braintest
