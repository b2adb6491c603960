#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/grapple_stub.h"
#include "foundation/hash.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/condition_test_support.h"
#include "stategraph/state_graph_state.h"
#include "support/sim_harness.h"

namespace {

using namespace StateGraph;
using test_support::AddSimple;
using test_support::AddState;
using test_support::AddSubState;
using test_support::GraphItem;
using test_support::SimHarness;
using Util::HashI;

constexpr float kStep = Sim::kSimPeriod;
constexpr const char* kStateGraphStateTrue = "{ type = 18, val = true }";
constexpr const char* kGateIsOpen =
    "{ type = 4, lnode = { type = 'countervalue', name = 'gate' }, rnode = { type = 16, val = 1 } }";

std::unique_ptr<Sim::Condition> StateGraphStateCond(const char* table)
{
    return CondTest::ConditionFromLua(table);
}

class Component : public SimHarness {
protected:
    // A graph "g" with a state "s" whose one substate lasts `duration`.
    cStateGraph& Graph(const char* name = "g")
    {
        mGraph = Publish(std::make_unique<cStateGraph>(name, "G"));
        return *mGraph;
    }
    cState* State(const char* name, float duration)
    {
        cState* state = AddState(*mGraph, name);
        AddSubState(*state, duration);
        state->mEnterActions.AddAction(Rec(std::string("enter ") + name));
        state->mExitActions.AddAction(Rec(std::string("exit ") + name));
        return state;
    }
    int CountLabel(const std::string& label) const
    {
        int n = 0;
        for (const std::string& l : Labels()) n += l == label;
        return n;
    }

    cStateGraph* mGraph = nullptr;
};

TEST_F(Component, OverrunIsCarriedIntoTheReEnteredState)
{
    Graph();
    cState* loop = State("loop", 0.5f);
    loop->AddEndTransition(AddSimple(*mGraph, "loop"));
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("loop"));
    cStateGraphState* c = item->Graph();
    mActions.ClearLog();
    int reentries = 0;
    for (int step = 0; step < 40; ++step) {
        const float before = c->GetTimeInState();
        Step();
        if (CountLabel("enter loop") == reentries) {
            EXPECT_FLOAT_EQ(c->GetTimeInState(), before + kStep);
            continue;
        }
        ++reentries;
        // The end transition fires in the pass where the time first exceeds 0.5.
        EXPECT_LE(before, 0.5f);
        EXPECT_GT(before + kStep, 0.5f);
        EXPECT_NEAR(c->GetTimeInState(), before + kStep - 0.5f, 1e-6f);
        EXPECT_GT(c->GetTimeInStateWithLooping(), 0.5f);
        EXPECT_EQ(CountLabel("exit loop"), 1);
    }
    EXPECT_EQ(reentries, 1);
}

TEST_F(Component, WholeOverrunIsSpentInTheDestinationInTheSameStep)
{
    Graph();
    cState* wait = State("wait", 0.5f);
    State("next", 5.0f);
    cSimpleTransition* t = AddSimple(*mGraph, "next");
    t->SetCondition(StateGraphStateCond(kGateIsOpen));
    wait->AddEndTransition(t);
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("wait"));
    cStateGraphState* c = item->Graph();
    while (c->GetTimeInState() < 0.8f) Step();
    EXPECT_EQ(c->GetCurrentStateHash(), HashI("wait"));
    const float before = c->GetTimeInState();
    item->GetGameItemInfo().SetCounter(HashI("gate"), 1);
    Step();
    EXPECT_EQ(c->GetCurrentStateHash(), HashI("next"));
    EXPECT_NEAR(c->GetTimeInState(), before + kStep - 0.5f, 1e-5f);
    EXPECT_GT(c->GetTimeInState(), 0.3f);
}

TEST_F(Component, AlwaysTrueInstantTransitionReEntersTenTimesPerStep)
{
    Graph();
    cState* spin = State("spin", 1.0f);
    spin->AddInstantTransition(AddSimple(*mGraph, "spin"));
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("spin"));
    for (int step = 0; step < 3; ++step) {
        mActions.ClearLog();
        Step();
        EXPECT_EQ(CountLabel("enter spin"), 10);
        EXPECT_EQ(CountLabel("exit spin"), 10);
        EXPECT_FLOAT_EQ(item->Graph()->GetTimeInState(), 0.0f);
    }
}

TEST_F(Component, StateWithoutSubstatesLastsOneSecond)
{
    Graph();
    cState* empty = AddState(*mGraph, "empty");
    empty->AddEndTransition(AddSimple(*mGraph, "next"));
    State("next", 5.0f);
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("empty"));
    int steps = 0;
    while (item->Graph()->GetCurrentStateHash() == HashI("empty") && steps < 200) {
        Step();
        ++steps;
    }
    EXPECT_GE(steps, 60);
    EXPECT_LE(steps, 61);
}

TEST_F(Component, StartTransitionCyclesAreCut)
{
    Graph();
    cState* a = State("a", 1.0f);
    cState* b = State("b", 1.0f);
    cState* self = State("self", 1.0f);
    a->AddStartTransition(AddSimple(*mGraph, "b"));
    b->AddStartTransition(AddSimple(*mGraph, "a"));
    self->AddStartTransition(AddSimple(*mGraph, "self"));
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("a"));
    EXPECT_EQ(CountLabel("enter a") + CountLabel("enter b"), cStateGraphState::kMaxStartNesting);
    EXPECT_EQ(mLog.Count("INFINITE START TRANSITION LOOP IN STATE"), 1);
    mActions.ClearLog();
    item->GoToState(HashI("self"));
    EXPECT_EQ(CountLabel("enter self"), 1);
    EXPECT_EQ(item->Graph()->GetCurrentStateHash(), HashI("self"));
    EXPECT_EQ(mLog.Count("INFINITE START TRANSITION LOOP IN STATE"), 2);
}

TEST_F(Component, MissingDestinationIsLoggedAndPosted)
{
    Graph();
    cState* here = State("here", 1.0f);
    here->AddInstantTransition(AddSimple(*mGraph, "nowhere"));
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("here"));
    Step();
    EXPECT_EQ(item->Graph()->GetCurrentStateHash(), HashI("here"));
    const std::string text = "Gameitem " + std::to_string(item->GetGUID()) +
                             " () Trying to transition to missing state PRODUCTION from state PRODUCTION";
    EXPECT_EQ(mLog.Count(text), 10);
    ASSERT_EQ(mMessages.mMessages.size(), 10u);
    EXPECT_EQ(mMessages.mMessages[0].mType, MSG_StateGraphStateChange);
    EXPECT_EQ(mMessages.mMessages[0].mText, text);
}

TEST_F(Component, GraphsAreFoundAgainAfterUnloadAndRepublish)
{
    Graph();
    State("idle", 10.0f);
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("idle"));
    Step();
    ASSERT_EQ(mManager.GetReferenceCount(HashI("g")), 1u);
    mManager.UnloadStateGraph(HashI("g"));
    Step();
    EXPECT_EQ(mLog.Count("STATE NOT FOUND: PRODUCTION in PRODUCTION"), 1);
    // The same hash again, with other contents: the cached pointer is not trusted.
    Graph();
    cState* idle = AddState(*mGraph, "idle");
    AddSubState(*idle, 10.0f)->AddAtTimeAction(0.5f, Rec("new graph"));
    const float t = item->Graph()->GetTimeInState();
    while (item->Graph()->GetTimeInState() < 0.6f) Step();
    EXPECT_GT(t, 0.0f);
    EXPECT_EQ(CountLabel("new graph"), 1);
    EXPECT_TRUE(item->Graph()->HasTag(0) == false);
}

TEST_F(Component, DeferredEvents)
{
    Graph();
    cState* idle = State("idle", 100.0f);
    auto* handler = new cEventHandler("E");
    handler->mActions.AddAction(Rec("E"));
    idle->AddEvent(handler);
    struct Case {
        const char* name;
        std::vector<float> delays;
        float expected;  // seconds to the firing step; negative: at once
    };
    const Case cases[] = {
        {"later then earlier", {0.5f, 0.2f}, 0.2f},
        {"earlier then later", {0.2f, 0.5f}, 0.2f},
        {"no delay", {0.0f}, -1.0f},
        {"negative", {-0.5f}, 0.0f},
        {"negative after the clock has run", {-0.5f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "negative after the clock has run") Step(60);
        GraphItem* item = Item(HashI("g"));
        item->GoToState(HashI("idle"));
        mActions.ClearLog();
        const Sim::sSimTime start = mSim->GetSimTime();
        for (float delay : c.delays) item->Graph()->ProcessDeferredEvent(HashI("E"), delay);
        if (c.expected < 0.0f) {
            EXPECT_EQ(CountLabel("E"), 1);
            EXPECT_TRUE(item->Graph()->GetDeferredEvents().empty());
            continue;
        }
        ASSERT_EQ(item->Graph()->GetDeferredEvents().size(), 1u);
        float firedAt = -1.0f;
        for (int step = 0; step < 60 && firedAt < 0.0f; ++step) {
            const float now = mSim->GetSimTime() - start;
            Step();
            if (CountLabel("E")) firedAt = now;
        }
        // Fired in the first step that began after the deadline.
        EXPECT_GT(firedAt, c.expected - 1e-6f);
        EXPECT_LE(firedAt, c.expected + kStep + 1e-6f);
        EXPECT_EQ(CountLabel("E"), 1);
        EXPECT_TRUE(item->Graph()->GetDeferredEvents().empty());
    }
}

// A programmable animation: symbol "hand" sits at (100 t, 7) in the frame
// shown at time t; no other symbol exists.
class FakeAnimation : public Animation::cSpriteAnim {
public:
    FakeAnimation() : cSpriteAnim("fake", 10.0f) {}
    using cSpriteAnim::GetSymbolTransform;
    bool GetSymbolTransform(uint32_t symbol, const Mat3x2& base, float time, Animation::ePlayMode, Mat3x2& out,
                            uint32_t, const Animation::cWorkingSet&) const override
    {
        if (symbol != HashI("hand")) return false;
        out = base * Mat3x2(1.0f, 0.0f, 100.0f * time, 0.0f, 1.0f, 7.0f);
        return true;
    }
};
class FakeAnimations : public Sim::cGameItemServices {
public:
    const Animation::cAnimation* GetAnimation(const Animation::cWorkingSet&, uint32_t anim) const override
    {
        mAsked.push_back(anim);
        return anim == HashI("ovr") || anim == HashI("anim") ? &mAnimation : nullptr;
    }
    FakeAnimation mAnimation;
    mutable std::vector<uint32_t> mAsked;
};

TEST_F(Component, OverrideAnimation)
{
    FakeAnimations animations;
    mSim->SetGameItemServices(&animations);
    Graph();
    State("act", 10.0f);
    GraphItem* item = Item(HashI("g"), Vect2(50.0f, 20.0f), false);
    mSim->mPrimary = item;  // keeps the item active away from the origin
    cStateGraphState* c = item->Graph();
    item->GoToState(HashI("act"));
    Step(2);
    mActions.ClearLog();
    c->PlayOverrideAnim(HashI("ovr"));
    EXPECT_EQ(Labels(), std::vector<std::string>{"exit act"});
    EXPECT_EQ(c->GetState(), nullptr);
    EXPECT_FALSE(c->HasAllTags(TagSet()));
    Step(3);
    EXPECT_FLOAT_EQ(c->GetTimeInState(), 3 * kStep);
    Vect2 hand;
    ASSERT_TRUE(c->GetNamedPosition(HashI("hand"), hand));
    EXPECT_EQ(animations.mAsked.back(), HashI("ovr"));
    Mat3x2 base;
    item->GetBaseMatrix(base);
    const Vect2 expected = base.Transform(Vect2(100.0f * 3 * kStep, 7.0f));
    EXPECT_FLOAT_EQ(hand.x, expected.x);
    EXPECT_FLOAT_EQ(hand.y, expected.y);
    // An absent symbol: the transform falls back to the base, the position is untouched.
    Vect2 untouched(-1.0f, -2.0f);
    EXPECT_FALSE(c->GetNamedPosition(HashI("foot"), untouched));
    EXPECT_FLOAT_EQ(untouched.x, -1.0f);
    Mat3x2 transform(9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(c->GetNamedTransform(HashI("foot"), transform));
    EXPECT_FLOAT_EQ(transform.tx, base.tx);
    EXPECT_FLOAT_EQ(transform.d, base.d);
    // Entering a state from outside ends the override without exit actions.
    mActions.ClearLog();
    item->GoToState(HashI("act"));
    EXPECT_EQ(Labels(), std::vector<std::string>{"enter act"});
    EXPECT_FALSE(c->IsPlayingOverride());
    EXPECT_TRUE(c->HasAllTags(TagSet()));
    mSim->SetGameItemServices(nullptr);
}

TEST_F(Component, ValuesAndQueries)
{
    Graph();
    State("idle", 10.0f);
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("idle"));
    Step(6);
    cVariant value;
    ASSERT_TRUE(item->Graph()->GetValue(HashI("timeinstate"), value));
    EXPECT_FLOAT_EQ(value.GetNumber(), 6 * kStep);
    ASSERT_TRUE(item->Graph()->GetValue(HashI("TimeInStateWithLooping"), value));
    EXPECT_FLOAT_EQ(value.GetNumber(), 6 * kStep);
    EXPECT_FALSE(item->Graph()->GetValue(HashI("health"), value));
}

// A grapple interface whose answers the test sets.
class StateGraphStateFakeGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return mGrappler != 0xFFFFFFFFu; }
    bool IsGrappling() const override { return mHeld[0] != 0xFFFFFFFFu || mHeld[1] != 0xFFFFFFFFu; }
    uint32_t GetGrapplerGUID() const override { return mGrappler; }
    uint32_t GetGrappleeGUID(unsigned slot) const override { return slot < 2 ? mHeld[slot] : 0xFFFFFFFFu; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}

    uint32_t mGrappler = 0xFFFFFFFFu;
    uint32_t mHeld[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

TEST_F(Component, GrappleesAdvanceOnlyWithTheirGrappler)
{
    Graph();
    State("idle", 100.0f);
    GraphItem* grappler = Item(HashI("g"));
    GraphItem* grapplee = Item(HashI("g"));
    auto* holds = grappler->AddGrapple(std::make_unique<StateGraphStateFakeGrapple>(grappler));
    auto* held = grapplee->AddGrapple(std::make_unique<StateGraphStateFakeGrapple>(grapplee));
    grappler->GoToState(HashI("idle"));
    grapplee->GoToState(HashI("idle"));
    holds->mHeld[0] = grapplee->GetGUID();
    held->mGrappler = grappler->GetGUID();
    Step(4);
    EXPECT_FLOAT_EQ(grapplee->Graph()->GetTimeInState(), 4 * kStep);
    EXPECT_FLOAT_EQ(grappler->Graph()->GetTimeInState(), 4 * kStep);
    grappler->Freeze(1.0f);
    Step(3);
    EXPECT_FLOAT_EQ(grapplee->Graph()->GetTimeInState(), 4 * kStep);
}

TEST_F(Component, ItemGrappledDuringItsGrappleesAdvanceStopsBeforeItsOwnPasses)
{
    Graph();
    cState* idle = State("idle", 100.0f);
    GraphItem* a = Item(HashI("g"));
    GraphItem* b = Item(HashI("g"));
    auto* aGrapple = a->AddGrapple(std::make_unique<StateGraphStateFakeGrapple>(a));
    b->AddGrapple(std::make_unique<StateGraphStateFakeGrapple>(b));
    a->GoToState(HashI("idle"));
    b->GoToState(HashI("idle"));
    aGrapple->mHeld[0] = b->GetGUID();
    // b's action at time 0 makes someone grab a.
    AddSubState(*idle, 0.0f);  // unused second substate keeps substate 0 in play
    idle->mSubStates[0]->AddAtTimeAction(0.0f, new test_support::FunctionAction([&](const Sim::Context& ctx) {
                                             if (ctx.mGameItem == b) aGrapple->mGrappler = 999;
                                         }));
    Step();
    EXPECT_FLOAT_EQ(b->Graph()->GetTimeInState(), 2 * kStep);  // its own update and a's
    EXPECT_FLOAT_EQ(a->Graph()->GetTimeInState(), 0.0f);
}

TEST_F(Component, GrappleChainsAreDepthLimited)
{
    Graph();
    State("idle", 100.0f);
    GraphItem* a = Item(HashI("g"));
    GraphItem* b = Item(HashI("g"));
    auto* aGrapple = a->AddGrapple(std::make_unique<StateGraphStateFakeGrapple>(a));
    auto* bGrapple = b->AddGrapple(std::make_unique<StateGraphStateFakeGrapple>(b));
    a->GoToState(HashI("idle"));
    b->GoToState(HashI("idle"));
    // Each holds the other: a malformed chain.
    aGrapple->mHeld[0] = b->GetGUID();
    bGrapple->mHeld[0] = a->GetGUID();
    Step();
    EXPECT_EQ(mLog.Count("grapple chain deeper than"), 2);
}

TEST_F(Component, AnActionThatMovesTheItemEndsTheWindowOfTheStateItLeft)
{
    Graph();
    cState* old = State("old", 10.0f);
    State("other", 10.0f);
    GraphItem* item = Item(HashI("g"));
    old->mSubStates[0]->AddAtTimeAction(
        0.1f, new test_support::FunctionAction([item](const Sim::Context&) { item->GoToState(HashI("other")); }));
    old->mSubStates[0]->AddAtTimeAction(0.15f, Rec("left behind"));
    item->GoToState(HashI("old"));
    mActions.ClearLog();
    item->Graph()->AdvanceTime(0.25f);
    EXPECT_EQ(item->Graph()->GetCurrentStateHash(), HashI("other"));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"exit old", "enter other"}));
    EXPECT_FLOAT_EQ(item->Graph()->GetTimeInState(), 0.0f);
}

std::vector<char> Save(cStateGraphState& c)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    c.Serialize(s);
    return bytes;
}

TEST_F(Component, SaveRestoreSaveGivesTheSameBytes)
{
    Graph();
    cState* idle = State("idle", 10.0f);
    idle->mSubStates[0]->AddTimeTag("swing", 0.0f, 5.0f);
    GraphItem* item = Item(HashI("g"));
    item->GoToState(HashI("idle"));
    Step(4);
    cStateGraphState* c = item->Graph();
    c->ProcessDeferredEvent(HashI("later"), 2.0f);
    c->ProcessDeferredEvent(HashI("sooner"), 1.0f);
    c->AddTagWatch(HashI("swing"), HashI("done"));
    const std::vector<char> first = Save(*c);

    GraphItem* copy = Item(0);
    BinaryReaderChecked reader(first);
    Serializer in(reader);
    copy->Graph()->Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(Save(*copy->Graph()), first);
    EXPECT_EQ(copy->Graph()->GetCurrentStateHash(), HashI("idle"));
    EXPECT_EQ(copy->Graph()->GetDeferredEvents().size(), 2u);
    EXPECT_TRUE(copy->Graph()->HasTag(HashI("swing")));

    // A stream cut short fails cleanly at every length.
    for (size_t length = 0; length < first.size(); ++length) {
        std::vector<char> cut(first.begin(), first.begin() + std::ptrdiff_t(length));
        BinaryReaderChecked shortReader(cut);
        Serializer shortIn(shortReader);
        GraphItem* target = Item(0);
        target->Graph()->Serialize(shortIn);
        EXPECT_TRUE(shortIn.Failed()) << length;
        target->Graph()->HasTag(HashI("swing"));
        target->Graph()->GetState();
    }
}

// Powerups pass events they do not act on to their owner, as source 1.
class PowerupForwarding : public attrtest::AttributesEnv {};

TEST_F(PowerupForwarding, UnhandledEventReachesTheOwnerAsSourceOne)
{
    Sim::cAttributesManager attributes;
    Sim::cAttributesManager::s_instance = &attributes;
    ASSERT_TRUE(attributes.LoadGameItemAttributes("MEDKIT", "attributes/powerups/medkit.lua", false));
    // The world goes before the attributes: items read them while destroyed.
    auto world = std::make_unique<test_support::SimWorld>();
    auto& mActions = world->mActions;

    cStateGraph* graph = world->Publish(std::make_unique<cStateGraph>("g", "G"));
    cState* powerupState = AddState(*graph, "held");
    AddSubState(*powerupState, 10.0f);
    cState* ownerState = AddState(*graph, "owner");
    AddSubState(*ownerState, 10.0f);
    auto* forwarded = new cEventHandler("ping");
    forwarded->mActions.AddAction(mActions.Make("owner heard it from the powerup"));
    ownerState->AddEvent(Sim::EVENT_SOURCE_POWERUP, forwarded);

    GraphItem* owner = world->Item(HashI("g"));
    GraphItem* powerup = world->Item(HashI("g"));
    ASSERT_TRUE(powerup->SetAttributes(HashI("MEDKIT")));
    ASSERT_TRUE(powerup->IsPowerup());
    powerup->mOwnerGUID = owner->GetGUID();
    owner->GoToState(HashI("owner"));
    powerup->GoToState(HashI("held"));

    EXPECT_FALSE(powerup->Graph()->ProcessEvent(Sim::EVENT_SOURCE_SELF, HashI("ping")));
    EXPECT_EQ(mActions.Labels(), std::vector<std::string>{"owner heard it from the powerup"});
    ASSERT_FALSE(owner->Graph()->GetRecentEvents().empty());
    EXPECT_EQ(owner->Graph()->GetRecentEvents().back().mSource, Sim::EVENT_SOURCE_POWERUP);
    // The owner's own "ping" (source 0) is not handled by the source-1 handler.
    mActions.ClearLog();
    owner->Graph()->ProcessEvent(Sim::EVENT_SOURCE_SELF, HashI("ping"));
    EXPECT_TRUE(mActions.Labels().empty());
    world.reset();
    Sim::cAttributesManager::s_instance = nullptr;
}

}  // namespace
