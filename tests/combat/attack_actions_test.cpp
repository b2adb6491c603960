// The attack actions read from Lua, and what each does to the combat
// manager, the items and the vulnerability lists.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "combat/attack_actions.h"
#include "combat/combat_manager.h"
#include "combat/hit_world.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/sim_events.h"
#include "support/fake_brain.h"
#include "support/log_capture.h"

namespace {

using combattest::CombatItem;
using Sim::sActionRegionParameters;
using Sim::sShotParams;
using Util::HashI;

std::unique_ptr<Sim::SimAction> Parse(const std::string& table,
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

const sActionRegionParameters& RegionOf(const std::unique_ptr<Sim::SimAction>& action)
{
    return static_cast<const Sim::cSpawnActionRegionAction&>(*action).mParams;
}

TEST(AttackActionParse, SpawnARDefaults)
{
    const auto action = Parse("{}", &Sim::cSpawnActionRegionAction::ParseLua);
    const sActionRegionParameters& p = RegionOf(action);
    EXPECT_EQ(p.mDimensions, Vect2(0, 0));
    EXPECT_EQ(p.mOffset, Vect2(0, 0));
    EXPECT_EQ(p.mLifeSpan, 0.0f);
    EXPECT_EQ(p.mFullHits, 1);
    EXPECT_EQ(p.mReducedHits, 0);
    EXPECT_EQ(p.mMaxHitsPerVictim, 1);
    EXPECT_EQ(p.mHitPeriod, 1.0f);
    EXPECT_TRUE(p.mCanHitOtherTeam);
    EXPECT_FALSE(p.mCanHitOwnTeam);
    EXPECT_FALSE(p.mCanHitSelf);
    EXPECT_FALSE(p.mStartsGrapple);
    EXPECT_EQ(p.mLayerOverride, 0);
    EXPECT_TRUE(p.mNthHitDamage.empty());
    EXPECT_EQ(p.mGrappleBone, HashI("grapple_0"));
    EXPECT_EQ(p.mGrappleEvent, HashI("grappled"));
    EXPECT_EQ(p.mFullDamage.mBaseDamage, 0.0f);

    const auto grapple = Parse("{ grapple = true }", &Sim::cSpawnActionRegionAction::ParseLua);
    EXPECT_TRUE(RegionOf(grapple).mStartsGrapple);
    EXPECT_EQ(RegionOf(grapple).mGrappleBone, 0xF1505A60u) << "grapple_0, by an independent hash";
    EXPECT_EQ(RegionOf(grapple).mGrappleEvent, HashI("grappled"));
}

TEST(AttackActionParse, SpawnARKeys)
{
    struct Case {
        const char* table;
        bool (*check)(const sActionRegionParameters&);
    };
    const Case cases[] = {
        {"{ fullhits = 2.9 }", [](const sActionRegionParameters& p) { return p.mFullHits == 2; }},
        {"{ fullhits = 70000 }", [](const sActionRegionParameters& p) { return p.mFullHits == 4464; }},
        {"{ fullhits = '3' }", [](const sActionRegionParameters& p) { return p.mFullHits == 3; }},
        {"{ fullhits = 0 }", [](const sActionRegionParameters& p) { return p.mFullHits == 0; }},
        {"{ fullhits = true }", [](const sActionRegionParameters& p) { return p.mFullHits == 1; }},
        {"{ grappleslot = 257 }", [](const sActionRegionParameters& p) { return p.mGrappleSlot == 1; }},
        {"{ reducedhits = -1 }", [](const sActionRegionParameters& p) { return p.mReducedHits == 65535; }},
        {"{ maxhitspervictim = 3, hitperiod = 0.25 }",
         [](const sActionRegionParameters& p) { return p.mMaxHitsPerVictim == 3 && p.mHitPeriod == 0.25f; }},
        {"{ movebehind = true, moveinfront = true }",
         [](const sActionRegionParameters& p) { return p.mLayerOverride == 1; }},
        {"{ moveinfront = true }", [](const sActionRegionParameters& p) { return p.mLayerOverride == 2; }},
        {"{ movebehind = 1 }", [](const sActionRegionParameters& p) { return p.mLayerOverride == 0; }},
        {"{ grapplebone = '', grappleevent = 'Hold' }",
         [](const sActionRegionParameters& p) { return p.mGrappleBone == 0 && p.mGrappleEvent == HashI("hold"); }},
        {"{ offset = { 10, -4 }, size = { 64, 32 }, movement = { 100, 0 }, finalsize = { 8, 8 } }",
         [](const sActionRegionParameters& p) {
             return p.mOffset == Vect2(10, -4) && p.mDimensions == Vect2(64, 32) && p.mMovement == Vect2(100, 0) &&
                    p.mDimensions2 == Vect2(8, 8);
         }},
        {"{ movementtime = 0.5, movementdelay = 0.1, lifespan = 0.75, targetdistance = 80, targetdistancetime = 0.2 }",
         [](const sActionRegionParameters& p) {
             return p.mMovementTime == 0.5f && p.mMovementDelay == 0.1f && p.mLifeSpan == 0.75f &&
                    p.mTargetDistance == 80.0f && p.mTargetDistanceTime == 0.2f;
         }},
        {"{ canhitownteam = true, canhitotherteam = false, follow = true, reversegrapple = true, flip = true, "
         "nofacing = true, setdistance = true, ignoreinair = true }",
         [](const sActionRegionParameters& p) {
             return p.mCanHitOwnTeam && !p.mCanHitOtherTeam && p.mFollowOwner && p.mStartsGrappled && p.mFlip &&
                    p.mNoFacing && p.mSetDistance && p.mIgnoreInAir && !p.mCanHitSelf;
         }},
        {"{ fulldamage = { base = 25, tags = 'melee' }, reduceddamage = { base = 5 } }",
         [](const sActionRegionParameters& p) {
             return p.mFullDamage.mBaseDamage == 25.0f && p.mFullDamage.mTags.Contains(HashI("melee")) &&
                    p.mReducedDamage.mBaseDamage == 5.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const auto action = Parse(c.table, &Sim::cSpawnActionRegionAction::ParseLua);
        EXPECT_TRUE(c.check(RegionOf(action)));
    }
}

TEST(AttackActionParse, NthHitDamageEntries)
{
    test_support::LogCapture log;
    const auto action = Parse(
        "{ nth = { { hit = 3, damage = { base = 1 } }, { hit = 3, damage = { base = 2 } },"
        "          { damage = { base = 9 } }, { hit = 4 }, { hit = 'x', damage = { base = 9 } },"
        "          { hit = 2.5, damage = { base = 5 } }, 'stray', { hit = 0, damage = { base = 7 } } } }",
        &Sim::cSpawnActionRegionAction::ParseLua);
    const auto& nth = RegionOf(action).mNthHitDamage;
    ASSERT_EQ(nth.size(), 3u);
    EXPECT_EQ(nth.at(3).mBaseDamage, 2.0f) << "the later entry of a count wins";
    EXPECT_EQ(nth.at(2).mBaseDamage, 5.0f) << "2.5 truncates to 2";
    EXPECT_EQ(nth.at(0).mBaseDamage, 7.0f);
    EXPECT_TRUE(log.Contains("expected table while parsing"));
}

TEST(AttackActionParse, SpawnShotDefaultsAndKeys)
{
    const auto plain = Parse("{}", &Sim::cSpawnShotAction::ParseLua);
    const sShotParams& d = static_cast<const Sim::cSpawnShotAction&>(*plain).mParams;
    EXPECT_EQ(d.mBaseWidth, 128.0f);
    EXPECT_EQ(d.mMaxRange, 1028.0f);
    EXPECT_EQ(d.mSpread, 0.7853982f);
    EXPECT_EQ(d.mTotalHits, 1);
    EXPECT_EQ(d.mAngle, 0.0f);
    EXPECT_EQ(d.mBodyPartHash, 0u);
    EXPECT_FALSE(d.mCanHitOwnTeam);

    const auto full = Parse(
        "{ bodypart = 'Muzzle', offset = { 30, 12 }, canhitownteam = true, totalhits = 3.7, basewidth = 0,"
        "  range = 500, angle = 0.25, spread = 0.1, damage = { base = 15, tags = 'bullet' } }",
        &Sim::cSpawnShotAction::ParseLua);
    const sShotParams& p = static_cast<const Sim::cSpawnShotAction&>(*full).mParams;
    EXPECT_EQ(p.mBodyPartHash, HashI("muzzle"));
    EXPECT_EQ(p.mOffset, Vect2(30, 12));
    EXPECT_TRUE(p.mCanHitOwnTeam);
    EXPECT_EQ(p.mTotalHits, 3);
    EXPECT_EQ(p.mBaseWidth, 0.0f) << "a present 0 counts";
    EXPECT_EQ(p.mMaxRange, 500.0f);
    EXPECT_EQ(p.mAngle, 0.25f);
    EXPECT_EQ(p.mSpread, 0.1f);
    EXPECT_EQ(p.mDamage.mBaseDamage, 15.0f);
    EXPECT_TRUE(p.mDamage.mTags.Contains(HashI("bullet")));
}

TEST(AttackActionParse, SelectorsAndOperations)
{
    struct Case {
        const char* table;
        Sim::cGlobalAttackAction::eTarget target;
        Sim::cGlobalAttackAction::eAttackType type;
    };
    using G = Sim::cGlobalAttackAction;
    const Case cases[] = {
        {"{}", G::TARGET_NOBODY, G::ATTACK_NONE},
        {"{ target = 'OTHERTEAM', attacktype = 'KnockOffWalls' }", G::TARGET_OTHERTEAM, G::ATTACK_KNOCKOFFWALLS},
        {"{ target = 'everyone', attacktype = 'push' }", G::TARGET_EVERYONE, G::ATTACK_NONE},
        {"{ target = 'Players' }", G::TARGET_PLAYERS, G::ATTACK_NONE},
        {"{ target = 'others' }", G::TARGET_NOBODY, G::ATTACK_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const auto action = Parse(c.table, &Sim::cGlobalAttackAction::ParseLua);
        const auto& g = static_cast<const G&>(*action);
        EXPECT_EQ(g.mTarget, c.target);
        EXPECT_EQ(g.mAttackType, c.type);
    }
    const auto named = Parse("{ event = 'Knocked' }", &Sim::cGlobalAttackAction::ParseLua);
    EXPECT_EQ(static_cast<const G&>(*named).mEvent, HashI("knocked"));

    using V = Sim::cVulnerabilityListAction;
    struct VCase {
        const char* table;
        V::eAction action;
        uint32_t tag;
        bool invulnerable;
    };
    const VCase vcases[] = {
        {"{}", V::ACTION_NONE, 0, false},
        {"{ action = 'ADD', tag = 'fire', invulnerable = true }", V::ACTION_ADD, HashI("fire"), true},
        {"{ action = 'remove', tag = 'ice' }", V::ACTION_REMOVE, HashI("ice"), false},
        {"{ action = 'Clear', invulnerable = 'yes' }", V::ACTION_CLEAR, 0, false},
        {"{ action = 'toggle', tag = 'x' }", V::ACTION_NONE, HashI("x"), false},
    };
    for (const VCase& c : vcases) {
        SCOPED_TRACE(c.table);
        const auto action = Parse(c.table, &V::ParseLua);
        const auto& v = static_cast<const V&>(*action);
        EXPECT_EQ(v.mAction, c.action);
        EXPECT_EQ(v.mTag, c.tag);
        EXPECT_EQ(v.mInvulnerable, c.invulnerable);
    }
    const auto shot = Parse("{ shot = true }", &Sim::cSignalAttackAction::ParseLua);
    EXPECT_TRUE(static_cast<const Sim::cSignalAttackAction&>(*shot).mShot);
    const auto melee = Parse("{ shot = 1 }", &Sim::cSignalAttackAction::ParseLua);
    EXPECT_FALSE(static_cast<const Sim::cSignalAttackAction&>(*melee).mShot);
}

class AttackActions : public combattest::HitWorld {
protected:
    Sim::cCombatManager* Manager() { return mSim->GetComponent<Sim::cCombatManager>(); }
};

TEST_F(AttackActions, SpawnARAndSpawnShotHandTheirRecordsToTheManager)
{
    CombatItem* item = Fighter(Vect2(100, 50), false);
    const auto region = Parse("{ size = { 64, 32 }, lifespan = 0.5, fulldamage = { base = 7 } }",
                              &Sim::cSpawnActionRegionAction::ParseLua);
    region->Do(Sim::Context(*item));
    ASSERT_EQ(Manager()->GetNewActionRegions().size(), 1u);
    const Sim::cActionRegion& r = *Manager()->GetNewActionRegions()[0];
    EXPECT_EQ(r.mOwnerGUID, item->GetGUID());
    EXPECT_FALSE(r.mFacingRight) << "the owner's physics facing";
    EXPECT_EQ(r.mParameters.mDimensions, Vect2(64, 32));
    EXPECT_EQ(r.mParameters.mFullDamage.mBaseDamage, 7.0f);

    const auto shot = Parse("{ offset = { 30, 10 } }", &Sim::cSpawnShotAction::ParseLua);
    shot->Do(Sim::Context(*item));
    ASSERT_EQ(Manager()->GetShots().size(), 1u);
    const Sim::cShot& s = *Manager()->GetShots()[0];
    EXPECT_EQ(s.mOwner, item->GetGUID());
    EXPECT_EQ(s.mBasePos, Vect2(70, 60)) << "the offset mirrored for a left facing";
    EXPECT_TRUE(s.mFlip);
    EXPECT_EQ(s.mParams.mMaxRange, 1028.0f);

    // Without an item nothing happens.
    region->Do(Sim::Context(*mSim));
    shot->Do(Sim::Context(*mSim));
    EXPECT_EQ(Manager()->GetNewActionRegions().size(), 1u);
    EXPECT_EQ(Manager()->GetShots().size(), 1u);
}

TEST_F(AttackActions, GlobalAttackOnlyKnocksItemsOffWallsAndLedges)
{
    CombatItem* actor = ActiveFighter(Vect2(0, 0));
    actor->mTeam = 0;
    struct Who {
        int32_t team;
        int32_t status;
        bool human;
    };
    const Who who[] = {
        {1, Sim::COLLISION_WALL, false},   {1, Sim::COLLISION_LEDGE, false}, {1, Sim::COLLISION_GROUND, false},
        {0, Sim::COLLISION_WALL, false},   {0, Sim::COLLISION_WALL, true},
    };
    struct Case {
        const char* table;
        bool knocked[5];
    };
    const Case cases[] = {
        {"{ target = 'otherteam', attacktype = 'knockoffwalls', event = 'knocked' }",
         {true, true, false, false, false}},
        {"{ target = 'everyone', attacktype = 'knockoffwalls', event = 'knocked' }", {true, true, false, true, true}},
        {"{ target = 'players', attacktype = 'knockoffwalls', event = 'knocked' }",
         {false, false, false, false, true}},
        {"{ target = 'everyone', event = 'knocked' }", {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<CombatItem*> items;
        for (const Who& w : who) {
            CombatItem* item = ActiveFighter(Vect2(300, 0));
            item->mTeam = w.team;
            item->Body()->mCollisionStatus = w.status;
            if (w.human) item->SetControllerID(Sim::CONTROLLER_0);
            items.push_back(item);
        }
        actor->Body()->mCollisionStatus = Sim::COLLISION_WALL;
        Parse(c.table, &Sim::cGlobalAttackAction::ParseLua)->Do(Sim::Context(*actor));
        EXPECT_EQ(actor->Body()->mCollisionStatus, Sim::COLLISION_WALL) << "never the actor itself";
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Count(items[i], "knocked"), c.knocked[i] ? 1 : 0);
            EXPECT_EQ(items[i]->Body()->mCollisionStatus, c.knocked[i] ? Sim::COLLISION_AIR : who[i].status);
        }
        for (CombatItem* item : items) item->mTeam = 7, item->Body()->mCollisionStatus = Sim::COLLISION_GROUND;
    }
}

TEST_F(AttackActions, VulnerabilityListsKeepOneCopyAndTheirOrder)
{
    CombatItem* item = Fighter(Vect2(0, 0));
    const auto run = [&](const char* table) {
        Parse(table, &Sim::cVulnerabilityListAction::ParseLua)->Do(Sim::Context(*item));
    };
    run("{ action = 'add', tag = 'fire' }");
    run("{ action = 'add', tag = 'fire' }");
    run("{ action = 'add', tag = 'ice' }");
    run("{ action = 'add', tag = 'acid' }");
    const std::vector<uint32_t> three{HashI("fire"), HashI("ice"), HashI("acid")};
    EXPECT_EQ(item->Combat()->mVulnerabilityList.m_tags, three);
    EXPECT_TRUE(item->Combat()->mInvulnerabilityList.m_tags.empty());
    run("{ action = 'remove', tag = 'poison' }");
    EXPECT_EQ(item->Combat()->mVulnerabilityList.m_tags, three);
    item->Combat()->mVulnerabilityList.m_tags.push_back(HashI("ice"));
    run("{ action = 'remove', tag = 'ice' }");
    const std::vector<uint32_t> two{HashI("fire"), HashI("acid")};
    EXPECT_EQ(item->Combat()->mVulnerabilityList.m_tags, two) << "every copy goes, the order stays";
    run("{ action = 'add', tag = 'fire', invulnerable = true }");
    EXPECT_EQ(item->Combat()->mInvulnerabilityList.m_tags, std::vector<uint32_t>{HashI("fire")});
    run("{ action = 'clear' }");
    EXPECT_TRUE(item->Combat()->mVulnerabilityList.m_tags.empty());
    EXPECT_EQ(item->Combat()->mInvulnerabilityList.m_tags.size(), 1u);
    run("{ action = 'nothing', tag = 'x' }");
    EXPECT_EQ(item->Combat()->mInvulnerabilityList.m_tags.size(), 1u);

    // An item without a combat interface is left alone.
    SimTest::TestItem bare(mSim.get(), 999);
    Parse("{ action = 'add', tag = 'fire' }", &Sim::cVulnerabilityListAction::ParseLua)->Do(Sim::Context(bare));
}

TEST_F(AttackActions, SignalAttackNeedsABrain)
{
    CombatItem* item = Fighter(Vect2(0, 0));
    int attacks = 0;
    struct Listener {
        int* count;
        void On(const Sim::cSimEvent& e)
        {
            if (dynamic_cast<const Sim::cAttackEvent*>(&e)) ++*count;
        }
    } listener{&attacks};
    mSim->GetEventManager()->AddListener<Listener, &Listener::On>(&listener);
    Parse("{ shot = true }", &Sim::cSignalAttackAction::ParseLua)->Do(Sim::Context(*item));
    mSim->GetEventManager()->RemoveListener<Listener, &Listener::On>(&listener);
    EXPECT_EQ(attacks, 0) << "the test items have no brain";
}

}  // namespace

namespace {

// A fighter with a brain whose target is fixed.
class ThinkingFighter : public CombatItem {
public:
    ThinkingFighter(Sim::cSimulation* sim, uint32_t target) : CombatItem(sim, nullptr, nullptr), mTarget(target) {}

protected:
    void CreateComponents() override
    {
        mBrain = AddComponent(std::make_unique<SimTest::FakeBrain>(this, mTarget));
        CombatItem::CreateComponents();
    }
    uint32_t mTarget;
};

TEST_F(AttackActions, SignalAttackTellsTheListenersWhomTheBrainTargets)
{
    ThinkingFighter thinker(mSim.get(), 42);
    thinker.mGUID = 7;
    ASSERT_TRUE(thinker.SetAttributes(HashI("fighter")));
    thinker.Reset();
    thinker.Body()->SetPosition(Vect2(12, 34));
    struct Listener {
        std::vector<std::string> seen;
        void On(const Sim::cSimEvent& e)
        {
            if (auto* a = dynamic_cast<const Sim::cAttackEvent*>(&e))
                seen.push_back(std::to_string(a->mSubjectGUID) + " at " + std::to_string(a->mTargetGUID) +
                               (a->mShot ? " shot" : " melee") + " " + std::to_string(int(a->mPosition.x)) + "," +
                               std::to_string(int(a->mPosition.y)));
        }
    } listener;
    mSim->GetEventManager()->AddListener<Listener, &Listener::On>(&listener);
    Parse("{ shot = true }", &Sim::cSignalAttackAction::ParseLua)->Do(Sim::Context(thinker));
    Parse("{}", &Sim::cSignalAttackAction::ParseLua)->Do(Sim::Context(thinker));
    mSim->GetEventManager()->RemoveListener<Listener, &Listener::On>(&listener);
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"7 at 42 shot 12,34", "7 at 42 melee 12,34"}));
}

}  // namespace
