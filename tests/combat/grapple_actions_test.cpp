// The grapple actions read from Lua, and what each does to the partners.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "combat/grapple_actions.h"
#include "combat/grapple_world.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "support/level_builder.h"

namespace grappletest {
namespace {

std::unique_ptr<Sim::SimAction> GrappleActionsParse(const std::string& table,
                                                    Sim::SimAction* (*reader)(LuaObject&, Sim::LevelResourceTracker*))
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(reader(lua, nullptr));
    EXPECT_EQ(lua.GetDepth(), 1) << "the reader left the cursor where it found it";
    EXPECT_NE(action, nullptr);
    return action;
}

template <class T>
const T& As(const std::unique_ptr<Sim::SimAction>& action)
{
    return static_cast<const T&>(*action);
}

TEST(GrappleActionParse, DefaultsAndKeys)
{
    {
        const auto none = GrappleActionsParse("{}", &Sim::cEndGrappleAction::ParseLua);
        EXPECT_TRUE(As<Sim::cEndGrappleAction>(none).mSetOnGround);
        const auto off = GrappleActionsParse("{ setonground = false }", &Sim::cEndGrappleAction::ParseLua);
        EXPECT_FALSE(As<Sim::cEndGrappleAction>(off).mSetOnGround);
        const auto text = GrappleActionsParse("{ setonground = 'no' }", &Sim::cEndGrappleAction::ParseLua);
        EXPECT_TRUE(As<Sim::cEndGrappleAction>(text).mSetOnGround);  // only a boolean counts
    }
    {
        const auto a = GrappleActionsParse("{ setonground = false, bone = 'Grapple_1', slot = 1.9, event = 'grabbed' }",
                                           &Sim::cStealGrappleAction::ParseLua);
        const auto& s = As<Sim::cStealGrappleAction>(a);
        EXPECT_FALSE(s.mSetOnGround);
        EXPECT_EQ(s.mBone, HashI("grapple_1"));
        EXPECT_EQ(s.mSlot, 1u);
        EXPECT_EQ(s.mEvent, HashI("grabbed"));
    }
    struct SlotCase {
        const char* table;
        int32_t slot;
    };
    for (const SlotCase& c : {SlotCase{"{}", -1}, SlotCase{"{ slot = 'one' }", -1}, SlotCase{"{ slot = 0 }", 0},
                              SlotCase{"{ slot = -1 }", -1}, SlotCase{"{ slot = 1.5 }", 1}}) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(
            As<Sim::cSendGrappleEventAction>(GrappleActionsParse(c.table, &Sim::cSendGrappleEventAction::ParseLua))
                .mSlot,
            c.slot);
        EXPECT_EQ(
            As<Sim::cHitGrapplePartnerAction>(GrappleActionsParse(c.table, &Sim::cHitGrapplePartnerAction::ParseLua))
                .mSlot,
            c.slot);
    }
    {
        const auto a = GrappleActionsParse("{ bone = 'b', event = 'e', slot = 1, mindist = 100, maxdist = 300 }",
                                           &Sim::cGrappleLastHitter::ParseLua);
        const auto& g = As<Sim::cGrappleLastHitter>(a);
        EXPECT_EQ(g.mBone, HashI("b"));
        EXPECT_EQ(g.mEvent, HashI("e"));
        EXPECT_EQ(g.mSlot, 1u);
        EXPECT_EQ(g.mMinDist, 100.0f);
        EXPECT_EQ(g.mMaxDist, 300.0f);
        const auto d = GrappleActionsParse("{}", &Sim::cGrappleLastHitter::ParseLua);
        EXPECT_EQ(As<Sim::cGrappleLastHitter>(d).mMinDist, 0.0f);
        EXPECT_EQ(As<Sim::cGrappleLastHitter>(d).mMaxDist, 0.0f);
    }
    {
        const auto a = GrappleActionsParse(
            "{ source_file = 'sg.lua', source_file_line = 12, state = 'Thrown', tograppler = true }",
            &Sim::cGrappleSendPartnerToState::ParseLua);
        const auto& g = As<Sim::cGrappleSendPartnerToState>(a);
        EXPECT_EQ(g.mSourceFile, HashI("sg.lua"));
        EXPECT_EQ(g.mSourceLine, 12u);
        EXPECT_EQ(g.mState, HashI("thrown"));
        EXPECT_TRUE(g.mToGrappler);
        EXPECT_EQ(g.mSlot, 0u);
    }
    {
        const auto a = GrappleActionsParse("{ damage = { base = 7 } }", &Sim::cHitGrapplePartnerAction::ParseLua);
        EXPECT_EQ(As<Sim::cHitGrapplePartnerAction>(a).mDamage.mBaseDamage, 7.0f);
        EXPECT_EQ(
            As<Sim::cMatchGrappleePosAction>(GrappleActionsParse("{}", &Sim::cMatchGrappleePosAction::ParseLua)).mSlot,
            0);
    }
}

class GrappleActions : public GrappleWorld {
protected:
    void Run(const std::string& table, Sim::SimAction* (*reader)(LuaObject&, Sim::LevelResourceTracker*),
             GrappleItem* actor)
    {
        GrappleActionsParse(table, reader)->Do(Sim::Context(*actor));
    }
    // A hit by `attacker` recorded `ago` seconds before now; a block likewise.
    void HitBy(GrappleItem* victim, GrappleItem* attacker, float ago)
    {
        victim->Combat()->mLastAttackerHitGUID = attacker->GetGUID();
        victim->Combat()->mLastHitByOtherTime = mSim->GetSimTime() + (-ago);
    }
    void BlockedBy(GrappleItem* victim, GrappleItem* attacker, float ago)
    {
        victim->Combat()->mLastBlockedAttackerGUID = attacker->GetGUID();
        victim->Combat()->mLastBlockTime = mSim->GetSimTime() + (-ago);
    }
};

TEST_F(GrappleActions, SendGrappleEventGoesToTheGrapplerWithoutASlot)
{
    GrappleItem* a = Add(Vect2(0, 0));
    GrappleItem* b = Add(Vect2(40, 0), false);
    GrappleItem* loner = Add(Vect2(400, 0));
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    mJournal.clear();
    Run("{ event = 'poke' }", &Sim::cSendGrappleEventAction::ParseLua, b);
    Run("{ event = 'ouch', slot = 0 }", &Sim::cSendGrappleEventAction::ParseLua, a);
    Run("{ event = 'ouch', slot = 1 }", &Sim::cSendGrappleEventAction::ParseLua, a);
    Run("{ event = 'poke' }", &Sim::cSendGrappleEventAction::ParseLua, loner);
    Run("{ event = 'poke', slot = 0 }", &Sim::cSendGrappleEventAction::ParseLua, loner);
    EXPECT_EQ(mJournal, (std::vector<std::string>{std::to_string(a->GetGUID()) + ":poke",
                                                  std::to_string(b->GetGUID()) + ":ouch"}));
}

TEST_F(GrappleActions, GrappleLastAttackerCases)
{
    struct Case {
        const char* name;
        float attackerDx, attackerDy;  // the attacker's offset; -1 dx: no attacker
        float blockerDx;               // the blocked attacker's offset; -1: none
        bool attackerVanished;
        float hitAgo, blockAgo;
        int expected;  // 0 none, 1 the attacker, 2 the blocked attacker
    };
    const Case cases[] = {
        {"at 100 exactly: outside", 100, 0, -1, false, 0.1f, 0, 0},
        {"at 300 exactly: outside", 300, 0, -1, false, 0.1f, 0, 0},
        {"at 150, far above", 150, 500, -1, false, 0.1f, 0, 1},
        {"the attacker vanished: the blocked one", 150, 0, 200, true, 0.1f, 0.5f, 2},
        {"a block after the hit wins", 150, 0, 200, false, 0.5f, 0.1f, 2},
        {"a hit after the block wins", 150, 0, 200, false, 0.1f, 0.5f, 1},
        {"nobody", -1, 0, -1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Step(120);  // a clock with room for the times ago
        GrappleItem* actor = Add(Vect2(0, 0));
        GrappleItem* attacker = c.attackerDx >= 0 ? Add(Vect2(-c.attackerDx, c.attackerDy)) : nullptr;
        GrappleItem* blocker = c.blockerDx >= 0 ? Add(Vect2(c.blockerDx, 0), false) : nullptr;
        if (attacker) HitBy(actor, attacker, c.hitAgo);
        if (blocker) BlockedBy(actor, blocker, c.blockAgo);
        const uint32_t attackerGUID = attacker ? attacker->GetGUID() : kNone;
        if (attacker && c.attackerVanished) {
            ASSERT_TRUE(mItems->Retire(attackerGUID));
            Step();
            attacker = nullptr;
        }
        Run("{ mindist = 100, maxdist = 300, bone = 'grapple_0', event = 'grabbed', slot = 1 }",
            &Sim::cGrappleLastHitter::ParseLua, actor);
        const Sim::cGameItem* held = actor->Grapple()->GetGrapplee(1);
        if (c.expected == 0) { EXPECT_EQ(held, nullptr); }
        if (c.expected == 1) { EXPECT_EQ(held, attacker); }
        if (c.expected == 2) { EXPECT_EQ(held, blocker); }
        if (held) { EXPECT_EQ(static_cast<const GrappleItem*>(held)->Graph()->Count("grabbed"), 1); }
    }
}

TEST_F(GrappleActions, GrappleLastAttackerWithDefaultDistancesNeverGrabs)
{
    GrappleItem* actor = Add(Vect2(0, 0));
    GrappleItem* attacker = Add(Vect2(0, 0));
    HitBy(actor, attacker, 0.0f);
    Run("{}", &Sim::cGrappleLastHitter::ParseLua, actor);
    EXPECT_FALSE(actor->Grapple()->IsGrappling());
}

TEST_F(GrappleActions, SendPartnerToStateLogsAndMoves)
{
    GrappleItem* a = Add(Vect2(0, 0));
    GrappleItem* b = Add(Vect2(40, 0), false);
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    b->Graph()->ClearTransitionLog();
    Run("{ state = 'other', source_file = 'sg.lua', source_file_line = 9 }",
        &Sim::cGrappleSendPartnerToState::ParseLua, a);
    EXPECT_EQ(b->GetStateGraph()->GetCurrentStateHash(), HashI("other"));
    ASSERT_EQ(b->Graph()->GetTransitionLog().size(), 1u);
    const StateGraph::sTransitionLogItem& log = b->Graph()->GetTransitionLog()[0];
    EXPECT_EQ(log.mSourceFileHash, HashI("sg.lua"));
    EXPECT_EQ(log.mSourceLine, 9u);
    EXPECT_TRUE(log.mTaken);
    EXPECT_EQ(log.mDestinationHash, HashI("other"));

    // To the grappler; no state keeps the log entry and moves nobody.
    Run("{ state = 'other', tograppler = true }", &Sim::cGrappleSendPartnerToState::ParseLua, b);
    EXPECT_EQ(a->GetStateGraph()->GetCurrentStateHash(), HashI("other"));
    a->Graph()->ClearTransitionLog();
    Run("{ tograppler = true }", &Sim::cGrappleSendPartnerToState::ParseLua, b);
    EXPECT_EQ(a->GetStateGraph()->GetCurrentStateHash(), HashI("other"));
    EXPECT_EQ(a->Graph()->GetTransitionLog().size(), 1u);
}

TEST_F(GrappleActions, HitGrapplePartnerSlotMinusOneHitsTheGrappler)
{
    GrappleItem* a = Add(Vect2(0, 0));
    GrappleItem* b = Add(Vect2(40, 0), false);
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    Run("{ damage = { base = 10 }, event = 'ouch' }", &Sim::cHitGrapplePartnerAction::ParseLua, b);
    Run("{ damage = { base = 10 }, event = 'ouch', slot = -1 }", &Sim::cHitGrapplePartnerAction::ParseLua, b);
    EXPECT_EQ(b->Grapple()->GetGrapplerInfo().mNumHits, 2u);
    EXPECT_EQ(a->Graph()->Count("ouch"), 2);
    EXPECT_EQ(a->Combat()->mLastAttackerHitGUID, b->GetGUID());
    Run("{ damage = { base = 10 }, event = 'ouch', slot = 0 }", &Sim::cHitGrapplePartnerAction::ParseLua, a);
    EXPECT_EQ(a->Grapple()->GetGrappleeInfo(0).mNumHits, 1u);
    EXPECT_EQ(b->Graph()->Count("ouch"), 1);
}

TEST_F(GrappleActions, EndAndStealGrapple)
{
    GrappleItem* a = Add(Vect2(0, 0));
    GrappleItem* b = Add(Vect2(40, 0), false);
    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    Run("{ setonground = false }", &Sim::cEndGrappleAction::ParseLua, b);
    EXPECT_FALSE(b->Grapple()->IsGrappled());
    EXPECT_FALSE(a->Grapple()->IsGrappling());

    ASSERT_TRUE(a->Grapple()->StartGrapple(0, b->GetGUID(), 0, 0, false));
    Run("{ slot = 1, bone = 'grapple_1', event = 'grabbed' }", &Sim::cStealGrappleAction::ParseLua, b);
    EXPECT_EQ(b->Grapple()->GetGrapplee(1), a);
    EXPECT_EQ(a->Graph()->Count("grabbed"), 1);
}

TEST_F(GrappleActions, MatchGrappleePosByTheGrappleesStatus)
{
    UseLevel(test_support::LevelBuilder().Floor(-500, 500, 0).Wall(600, -100, 400, -1).Build());
    struct Case {
        const char* name;
        int status;
        Vect2 grapplee;
        Vect2 expected;
        int actorStatus;
    };
    const Case cases[] = {
        {"in the air: teleported onto it", Sim::COLLISION_AIR, Vect2(100, 200), Vect2(100, 200), Sim::COLLISION_AIR},
        {"on the ground: set on the ground", Sim::COLLISION_GROUND, Vect2(100, 32), Vect2(100, 32),
         Sim::COLLISION_GROUND},
        {"on a wall: nothing", Sim::COLLISION_WALL, Vect2(568, 200), Vect2(-300, 300), Sim::COLLISION_AIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrappleItem* actor = Add(Vect2(-300, 300));
        GrappleItem* held = Add(Vect2(100, 200), false);
        ASSERT_TRUE(actor->Grapple()->StartGrapple(0, held->GetGUID(), 0, 0, false));
        held->Body()->SetPosition(c.grapplee);
        held->Body()->mCollisionStatus = c.status;
        Run("{}", &Sim::cMatchGrappleePosAction::ParseLua, actor);
        EXPECT_EQ(actor->Body()->mPosition, c.expected);
        EXPECT_EQ(actor->Body()->mCollisionStatus, c.actorStatus);
        if (c.status != Sim::COLLISION_WALL) { EXPECT_EQ(actor->Body()->GetProjectionSpeed(), 0.0f); }
        Run("{ slot = 1 }", &Sim::cMatchGrappleePosAction::ParseLua, actor);  // an empty slot: nothing
        EXPECT_EQ(actor->Body()->mPosition, c.expected);
    }
}

}  // namespace
}  // namespace grappletest
