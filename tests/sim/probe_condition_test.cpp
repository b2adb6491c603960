#include "sim/probe_condition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "condition_test_support.h"
#include "item_world.h"
#include "support/fake_brain.h"
#include "support/grapple_stub.h"

namespace {

using namespace ItemWorldTest;
using Sim::Context;

// Records the grapples it is asked to start.
class RecordingGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return false; }
    bool IsGrappling() const override { return false; }
    uint32_t GetGrapplerGUID() const override { return cGameItem::kNone; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}
    bool StartGrapple(unsigned slot, uint32_t target, uint32_t grapple, uint32_t value, bool flag) override
    {
        EXPECT_EQ(slot, 0u);
        EXPECT_EQ(grapple, HashI("GRAPPLE_0"));
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(flag);
        mStarted.push_back(target);
        return true;
    }
    std::vector<uint32_t> mStarted;
};

class ProbeTest : public ItemWorld {
protected:
    void SetUp() override
    {
        ItemWorld::SetUp();
        Write("attributes/hopper.lua", "hopper = { type = 'ai', Combat = { LandingTarget = {2, 0} } }");
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes("hopper", "attributes/hopper.lua", false));
        mSim->SetBounds(Vect2(-1000, -1000), Vect2(1000, 1000));
        mProber = Make("grunt", Vect2(0, 0), 1);
        mGrapple = AddGrapple(mProber);
    }

    Item* Make(const char* name, Vect2 position, int team, bool facingRight = true)
    {
        Item* item = Add(name, position);
        item->mTeam = team;
        item->mActivated = true;
        item->Physics()->mFacingRight = facingRight;
        Step();
        return item;
    }
    RecordingGrapple* AddGrapple(Item* item)
    {
        auto* grapple = item->AddComponent(std::make_unique<RecordingGrapple>(item));
        item->UseGrapple(grapple);
        return grapple;
    }
    bool Probe(const std::string& keys, Item* prober = nullptr)
    {
        auto node = CondTest::NodeFromLua("c = { type = 'probe', " + keys + " }");
        EXPECT_NE(node, nullptr) << keys;
        return node && node->Evaluate(Context(*(prober ? prober : mProber)));
    }
    static std::string At(float x, float y = 0)
    {
        return "offset = {" + std::to_string(x) + ", " + std::to_string(y) + "}, size = {10, 10}, ";
    }

    Item* mProber = nullptr;
    RecordingGrapple* mGrapple = nullptr;
};

TEST_F(ProbeTest, WithoutAnItemItAnswersItsNegation)
{
    auto node = CondTest::NodeFromLua("c = { type = 'probe', otherteam = true, characters = true }");
    auto negated = CondTest::NodeFromLua("c = { type = 'probe', nott = true }");
    ASSERT_TRUE(node && negated);
    EXPECT_FALSE(node->Evaluate(Context(*mSim)));
    EXPECT_TRUE(negated->Evaluate(Context()));
    CondTest::Bytes bytes;
    bytes.I(int32_t(HashI("probe")));
    BinaryReaderChecked in(bytes.Data());
    Sim::Condition binary;
    EXPECT_FALSE(binary.Load(in)) << "no binary form";
}

TEST_F(ProbeTest, TeamAndKindFiltersAndTheBox)
{
    Make("crate", Vect2(100, 0), 1);  // own-team prop
    Make("grunt", Vect2(200, 0), 1);  // own-team character
    Make("grunt", Vect2(300, 0), 2);  // other-team character
    Make("crate", Vect2(400, 0), 2);  // other-team prop
    Make("grunt", Vect2(505, 5), 2);  // on the box's corner
    Make("grunt", Vect2(605.5f, 0), 2);
    struct Case {
        float x;
        const char* flags;
        bool found;
    } const cases[] = {
        {100, "props = true, characters = true", false},  // neither team flag
        {100, "props = true, ownteam = true", true},
        {200, "props = true, ownteam = true", false},
        {200, "props = true, characters = true, ownteam = true", true},
        {200, "characters = true, otherteam = true", false},
        {300, "characters = true, otherteam = true", true},
        {300, "onlyhumans = false, otherteam = true", false},
        {400, "characters = true, otherteam = true", false},
        {400, "props = true, otherteam = true", true},
        {500, "characters = true, otherteam = true", true},  // |diff| == half the size
        {600, "characters = true, otherteam = true", false},
        {0, "characters = true, ownteam = true", false},  // never the prober itself
    };
    for (const Case& c : cases) EXPECT_EQ(Probe(At(c.x) + c.flags), c.found) << c.x << ": " << c.flags;
    EXPECT_TRUE(Probe(At(300) + "characters = true, otherteam = true, nott = true") == false);
    // Facing left mirrors the offset.
    mProber->Physics()->mFacingRight = false;
    EXPECT_FALSE(Probe(At(300) + "characters = true, otherteam = true"));
    EXPECT_TRUE(Probe(At(-300) + "characters = true, otherteam = true"));
}

TEST_F(ProbeTest, OnlyHumansTriesThePlayersAsCharacters)
{
    Item* hero = Make("hero", Vect2(100, 0), 2);
    Item* grunt = Make("grunt", Vect2(100, 0), 2);
    (void)grunt;
    EXPECT_FALSE(Probe(At(100) + "onlyhumans = true, otherteam = true")) << "no human yet";
    hero->SetControllerID(Sim::CONTROLLER_0);
    Step();
    EXPECT_TRUE(Probe(At(100) + "onlyhumans = true, otherteam = true"));
    EXPECT_FALSE(Probe(At(100) + "onlyhumans = true, ownteam = true"));
}

TEST_F(ProbeTest, OnlyTheFirstPassingCandidateReceivesTheEffects)
{
    Item* first = Make("grunt", Vect2(100, 0), 2);
    Item* second = Make("grunt", Vect2(102, 0), 2);
    AddGrapple(first);
    AddGrapple(second);
    const std::string keys = At(100) +
                             "characters = true, otherteam = true, startsgrapple = true, collects = true, "
                             "eventtosend = 'Grabbed'";
    EXPECT_TRUE(Probe(keys));
    EXPECT_EQ(mGrapple->mStarted, std::vector<uint32_t>{first->GetGUID()});
    EXPECT_EQ(first->GetGameItemInfo().mCollectedBy, mProber->GetGUID());
    EXPECT_EQ(first->State()->mEvents, (std::vector<uint32_t>{HashI("collected"), HashI("grabbed")}));
    EXPECT_TRUE(second->State()->mEvents.empty());

    // The first is collected now: it fails after its grapple, and the search
    // goes on to the second. With "nott" the probe is false, effects and all.
    EXPECT_FALSE(Probe(keys + ", nott = true"));
    EXPECT_EQ(mGrapple->mStarted, (std::vector<uint32_t>{first->GetGUID(), first->GetGUID(), second->GetGUID()}));
    EXPECT_EQ(second->GetGameItemInfo().mCollectedBy, mProber->GetGUID());
    EXPECT_EQ(second->State()->mEvents.size(), 2u);
    EXPECT_EQ(first->State()->mEvents.size(), 2u);

    // Nothing left to collect.
    EXPECT_FALSE(Probe(keys));
    // Without a grapple interface on the candidate no grapple starts.
    Item* third = Make("grunt", Vect2(104, 0), 2);
    EXPECT_TRUE(Probe(At(104) + "characters = true, otherteam = true, startsgrapple = true, collects = true"));
    EXPECT_EQ(third->GetGameItemInfo().mCollectedBy, mProber->GetGUID());
    EXPECT_EQ(mGrapple->mStarted.size(), 7u) << "first and second are tried twice more; the third has no grapple";
}

TEST_F(ProbeTest, MyTargetSkipsTheFiltersButNeedsABrain)
{
    Item* target = Make("crate", Vect2(100, 0), 1);
    EXPECT_FALSE(Probe(At(100) + "mytarget = true"));
    EXPECT_TRUE(Probe(At(100) + "mytarget = true, nott = true")) << "no brain";
    auto* brain = mProber->AddComponent(std::make_unique<SimTest::FakeBrain>(mProber));
    mProber->UseBrain(brain);
    EXPECT_FALSE(Probe(At(100) + "mytarget = true"));
    EXPECT_TRUE(Probe(At(100) + "mytarget = true, nott = true")) << "no target";
    brain->mTarget = target->GetGUID();
    EXPECT_TRUE(Probe(At(100) + "mytarget = true")) << "own-team prop, no filter flags";
    EXPECT_FALSE(Probe(At(200) + "mytarget = true"));
    target->Physics()->SetPosition(Vect2(2000, 0));
    EXPECT_FALSE(Probe(At(2000) + "mytarget = true")) << "out of bounds";
}

TEST_F(ProbeTest, FacingPredictionLandingAndTheInnerCondition)
{
    Item* facingAway = Make("grunt", Vect2(100, 0), 2, true);
    const std::string base = "characters = true, otherteam = true, ";
    EXPECT_TRUE(Probe(At(100) + base));
    EXPECT_FALSE(Probe(At(100) + base + "facingme = true"));
    facingAway->Physics()->mFacingRight = false;
    EXPECT_TRUE(Probe(At(100) + base + "facingme = true"));

    // The prober must face the candidate's current position.
    mProber->Physics()->mFacingRight = false;
    EXPECT_FALSE(Probe(At(-100) + base + "mustbefacingroot = true"));
    mProber->Physics()->mFacingRight = true;
    EXPECT_TRUE(Probe(At(100) + base + "mustbefacingroot = true"));

    // Predicted position after the delay, in the air.
    facingAway->Physics()->mAirVelocity = Vect2(0, 100);
    EXPECT_TRUE(Probe(At(100, 50) + base + "delay = 0.5"));
    EXPECT_FALSE(Probe(At(100, 0) + base + "delay = 0.5"));
    facingAway->Physics()->mAirVelocity = Vect2();

    // The landing offset (2, 0), mirrored for a candidate facing left.
    Item* hopper = Make("hopper", Vect2(300, 0), 2, false);
    EXPECT_TRUE(Probe("offset = {298, 0}, size = {0.5, 0.5}, " + base + "landingtarget = true"));
    EXPECT_FALSE(Probe("offset = {300, 0}, size = {0.5, 0.5}, " + base + "landingtarget = true"));
    EXPECT_TRUE(Probe("offset = {300, 0}, size = {0.5, 0.5}, " + base));
    hopper->Physics()->mFacingRight = true;
    EXPECT_TRUE(Probe("offset = {302, 0}, size = {0.5, 0.5}, " + base + "landingtarget = true"));

    // The inner condition is asked of the candidate.
    const std::string marked = At(300) + base +
                               "condition = { type = 4, lnode = { type = 'countervalue', name = 'mark' }, "
                               "rnode = { type = 16, val = 1 } }";
    EXPECT_FALSE(Probe(marked));
    hopper->GetGameItemInfo().SetCounter(HashI("mark"), 1);
    EXPECT_TRUE(Probe(marked));
    EXPECT_FALSE(Probe(At(300) + base + "condition = { type = 'nosuchkind' }")) << "a failed inner condition is false";
}

// On random worlds the probe answers what trying every active item in list
// order with TestGameItem answers: the cheap filters it runs first change
// nothing.
TEST_F(ProbeTest, RandomWorldsMatchTryingEveryItem)
{
    uint64_t state = 84;
    auto next = [&state](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % uint64_t(n));
    };
    const char* kinds[] = {"grunt", "crate", "hero", "coin"};
    for (int i = 0; i < 60; ++i)
        Make(kinds[next(4)], Vect2(float(next(400) - 200), float(next(200) - 100)), 1 + next(2), next(2) == 0);
    const char* flagSets[] = {
        "characters = true, otherteam = true", "props = true, ownteam = true",
        "props = true, characters = true, ownteam = true, otherteam = true", "characters = true, ownteam = true",
        "props = true, otherteam = true, facingme = true", "onlyhumans = true, otherteam = true, ownteam = true"};
    const auto& active = mItems->GetActiveList();
    for (int round = 0; round < 300; ++round) {
        const float x = float(next(400) - 200), y = float(next(200) - 100);
        const int size = 5 + next(60);
        const std::string flags = flagSets[next(6)];
        const std::string keys = "offset = {" + std::to_string(x) + ", " + std::to_string(y) + "}, size = {" +
                                 std::to_string(size) + ", " + std::to_string(size) + "}, " + flags;
        auto node = CondTest::NodeFromLua("c = { type = 'probe', " + keys + " }");
        ASSERT_NE(node, nullptr);
        const auto* probe = dynamic_cast<const Sim::cProbeCondition*>(node.get());
        ASSERT_NE(probe, nullptr);
        Vect2 offset(x, y);
        if (!mProber->IsFacingRight()) offset.x = -offset.x;
        const Vect2 point = mProber->GetPosition() + offset;
        bool expected = false;
        if (probe->mOnlyHumans) {
            for (cGameItem* human : mItems->GetHumanList())
                expected = expected || probe->TestGameItem(mProber, human, point);
        } else {
            for (const auto& item : active) expected = expected || probe->TestGameItem(mProber, item.get(), point);
        }
        EXPECT_EQ(node->Evaluate(Context(*mProber)), expected) << keys;
    }
}

}  // namespace
