// Area effects: which items a box holds and acts on, the events it sends,
// health, death and wind, switching and killing by tag, the tags it lends to
// points, the two actions that drive it, and persistence.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "combat/combat_world.h"
#include "combat/encounters/area_effect.h"
#include "combat/encounters/area_effect_actions.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "sim/sim_context.h"
#include "support/log_capture.h"

namespace {

using combattest::CombatItem;
using Sim::cAreaEffect;
using Sim::cAreaEffectManager;
using Sim::sAreaEffectParams;
using Util::HashI;
using AreaEffectStrings = std::vector<std::string>;

std::string EventName(unsigned hash)
{
    for (const char* name : {"enter", "leave", "doomed", "ONKILLED"})
        if (HashI(name) == hash) return name;
    return "?";
}

// Items whose attribute name begins with "bare" have no combat interface.
class AreaItem : public CombatItem {
public:
    using CombatItem::CombatItem;

protected:
    void CreateComponents() override
    {
        const Sim::sGameItemAttributes* attributes = GetAttributes();
        if (!attributes || attributes->mName.rfind("bare", 0) != 0) {
            CombatItem::CreateComponents();
            return;
        }
        mStateGraph = AddComponent(std::make_unique<combattest::LoggingStateGraph>(this, nullptr));
        SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this)));
    }
};

class AreaSimulation : public combattest::CombatSimulation {
public:
    AreaSimulation(std::vector<std::string>* log, const bool* godMode)
        : CombatSimulation(log, godMode), mLog(log), mGodMode(godMode)
    {
        mFactory = [](SimTest::TestSimulation& s) {
            s.Add<Sim::cGameItemManager>();
            s.Add<cAreaEffectManager>();
        };
    }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new AreaItem(this, mLog, mGodMode); }

private:
    std::vector<std::string>* mLog;
    const bool* mGodMode;
};

// Parses `action = <table>` with the reader; the reader must leave the
// table as it found it.
std::unique_ptr<Sim::SimAction> AreaEffectParse(const std::string& table,
                                                Sim::SimAction* (*reader)(LuaObject&, Sim::LevelResourceTracker*))
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(reader(lua, nullptr));
    EXPECT_EQ(lua.GetDepth(), 1);
    return action;
}

std::vector<char> AreaEffectSave(cAreaEffectManager& manager, SerializerMetaData* meta = nullptr)
{
    std::vector<char> bytes;
    Serializer s(bytes, meta);
    manager.Serialize(s);
    return bytes;
}

// True when the restore read every byte without failing.
bool Restore(cAreaEffectManager& manager, const std::vector<char>& bytes)
{
    BinaryReaderChecked in(bytes);
    Serializer s(in);
    manager.Serialize(s);
    return !s.Failed() && s.GetReader().BytesLeft() == 0;
}

class AreaEffects : public combattest::CombatWorld {
protected:
    void SetUp() override
    {
        CombatWorld::SetUp();
        mSim->GetEventManager()->RemoveListener<CombatWorld, &AreaEffects::OnEvent>(this);
        mSim = std::make_unique<AreaSimulation>(&mLog, &mGodMode);
        mSim->Reset();
        mSim->SetBounds(Vect2(-100000, -100000), Vect2(100000, 100000));
        mSim->GetEventManager()->AddListener<CombatWorld, &AreaEffects::OnEvent>(this);
        mItems = mSim->GetGameItemManager();
        mAreas = mSim->GetComponent<cAreaEffectManager>();
        ASSERT_NE(mAreas, nullptr);
        Define("hero", "player", "MaxHealth = 100");
        Define("grunt", "ai", "MaxHealth = 100");
        Define("crate", "prop", "MaxHealth = 100");
        Define("gem", "powerup", "MaxHealth = 100");
        Define("bare_barrel", "prop", "");
    }
    // An item whose state graph events go to the log by name.
    CombatItem* Put(const char* name, Vect2 position, Sim::eControllerID controller = Sim::CONTROLLER_NONE)
    {
        CombatItem* item = Add(name, position);
        if (!item) return nullptr;
        item->SetControllerID(controller);
        item->State()->mLog = nullptr;
        const std::string who = G(item);
        item->State()->mOnEvent = [this, who](unsigned event) { mLog.push_back(who + " " + EventName(event)); };
        return item;
    }
    // The item manager's lists take in new items and let retired ones go.
    void Activate()
    {
        mItems->DoPreUpdate();
        mItems->DoUpdate(0.0f);
    }
    static sAreaEffectParams Box(Vect2 lower, Vect2 upper, const char* tag = "box")
    {
        sAreaEffectParams p;
        p.mLower = lower;
        p.mUpper = upper;
        p.mEnterEvent = HashI("enter");
        p.mExitEvent = HashI("leave");
        p.mApplyToMob = p.mApplyToProp = p.mApplyToPlayers = true;
        p.tags.m_tags.push_back(HashI(tag));
        return p;
    }
    static bool Inside(const cAreaEffect* effect, const Sim::cGameItem* item)
    {
        return effect->GetCurrentlyIn().count(item->GetGUID()) != 0;
    }

    cAreaEffectManager* mAreas = nullptr;
};

TEST_F(AreaEffects, ReadsItsTableLeniently)
{
    struct Case {
        const char* what;
        const char* table;
        std::vector<unsigned> tags;
        Vect2 upper, lower;
        bool fatal;
        const char* enter;
        const char* exit;
        const char* kill;
        float rate;
        Vect2 wind;
        bool mob, prop, players;
    };
    const Case cases[] = {
        {"every key",
         "{ Tags = { 'pit', 'Deep' }, upper = { 100, 50 }, lower = { -100, -50 }, fatal = true, enterevent = 'enter',"
         " exitevent = 'leave', killevent = 'doomed', healthrate = -5, windangle = 1.5707964, windspeed = 10,"
         " applytomob = true, applytoprop = true, applytoplayer = true }",
         {HashI("pit"), HashI("deep")}, Vect2(100, 50), Vect2(-100, -50), true, "enter", "leave", "doomed", -5.0f,
         Vect2(0, 10), true, true, true},
        {"nothing", "{ }", {}, Vect2(), Vect2(), false, "", "", "", 0.0f, Vect2(), false, false, false},
        {"a speed alone blows along +x", "{ windspeed = 10 }", {}, Vect2(), Vect2(), false, "", "", "", 0.0f,
         Vect2(10, 0), false, false, false},
        {"an angle alone is still", "{ windangle = 1 }", {}, Vect2(), Vect2(), false, "", "", "", 0.0f, Vect2(), false,
         false, false},
        {"wrong types keep the defaults",
         "{ fatal = 1, applytomob = 'yes', applytoprop = 0, healthrate = 'fast', upper = 5, lower = 'low',"
         " enterevent = { } }",
         {}, Vect2(), Vect2(), false, "", "", "", 0.0f, Vect2(), false, false, false},
        {"false booleans count", "{ fatal = false, applytoplayer = false, healthrate = 0 }", {}, Vect2(), Vect2(), false,
         "", "", "", 0.0f, Vect2(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto action = AreaEffectParse(c.table, &Sim::cAddAreaEffectAction::ParseLua);
        auto* add = dynamic_cast<Sim::cAddAreaEffectAction*>(action.get());
        ASSERT_NE(add, nullptr);
        const sAreaEffectParams& p = add->mParams;
        EXPECT_EQ(p.tags.m_tags, c.tags);
        EXPECT_EQ(p.mUpper.x, c.upper.x);
        EXPECT_EQ(p.mUpper.y, c.upper.y);
        EXPECT_EQ(p.mLower.x, c.lower.x);
        EXPECT_EQ(p.mLower.y, c.lower.y);
        EXPECT_EQ(p.mFatal, c.fatal);
        EXPECT_EQ(p.mEnterEvent, HashI(c.enter));
        EXPECT_EQ(p.mExitEvent, HashI(c.exit));
        EXPECT_EQ(p.mKillEvent, HashI(c.kill));
        EXPECT_EQ(p.mHealthRate, c.rate);
        EXPECT_NEAR(p.mWindForce.x, c.wind.x, 1e-5);
        EXPECT_NEAR(p.mWindForce.y, c.wind.y, 1e-5);
        EXPECT_EQ(p.mApplyToMob, c.mob);
        EXPECT_EQ(p.mApplyToProp, c.prop);
        EXPECT_EQ(p.mApplyToPlayers, c.players);
    }
}

TEST_F(AreaEffects, ToggleActionReadsItsKind)
{
    using A = Sim::cToggleAreaEffectAction;
    struct Case {
        const char* table;
        A::eKind kind;
        const char* tag;
    };
    const Case cases[] = {
        {"{ action = 0, tag = 'Pit' }", A::KIND_ON, "pit"},
        {"{ action = 1, tag = 'pit' }", A::KIND_OFF, "pit"},
        {"{ action = 2, tag = 'pit' }", A::KIND_KILL, "pit"},
        {"{ action = 2.9 }", A::KIND_KILL, ""},
        {"{ tag = 'pit' }", A::KIND_NONE, "pit"},
        {"{ action = 3, tag = 'pit' }", A::KIND_NONE, "pit"},
        {"{ action = -1 }", A::KIND_NONE, ""},
        {"{ action = true }", A::KIND_NONE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto action = AreaEffectParse(c.table, &A::ParseLua);
        auto* toggle = dynamic_cast<A*>(action.get());
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->mKind, c.kind);
        EXPECT_EQ(toggle->mTag, HashI(c.tag));
    }
}

TEST_F(AreaEffects, TheBoxHoldsItsEdges)
{
    struct Case {
        const char* what;
        Vect2 lower, upper, point;
        bool inside;
    };
    const Vect2 lo(-100, -50), hi(100, 50);
    const Case cases[] = {
        {"the middle", lo, hi, Vect2(0, 0), true},
        {"the lower corner", lo, hi, lo, true},
        {"the upper corner", lo, hi, hi, true},
        {"the top edge", lo, hi, Vect2(3, 50), true},
        {"the right edge", lo, hi, Vect2(100, -7), true},
        {"just right of it", lo, hi, Vect2(std::nextafter(100.0f, 200.0f), 0), false},
        {"just below it", lo, hi, Vect2(0, std::nextafter(-50.0f, -100.0f)), false},
        {"a point box", Vect2(5, 5), Vect2(5, 5), Vect2(5, 5), true},
        {"an upside-down box holds nothing", hi, lo, Vect2(0, 0), false},
    };
    CombatItem* grunt = Put("grunt", Vect2(), Sim::CONTROLLER_AI);
    Activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mAreas->KillAreaEffectsbyTag(HashI("box"));
        grunt->Body()->SetPosition(Vect2(1e4f, 1e4f));
        cAreaEffect* effect = mAreas->AddEffect(Box(c.lower, c.upper));
        grunt->Body()->SetPosition(c.point);
        mAreas->Update(kDt);
        EXPECT_EQ(Inside(effect, grunt), c.inside);
        EXPECT_EQ(mAreas->HasTag(c.point, HashI("box")), c.inside);
        bool areas = false;
        EXPECT_TRUE(grunt->CheckForTag(HashI("areas"), HashI("box"), areas));
        EXPECT_EQ(areas, c.inside);
    }
}

TEST_F(AreaEffects, WhichItemsItActsOn)
{
    struct Case {
        const char* what;
        const char* name;
        Sim::eControllerID controller;
        bool mob, prop, players;
        bool applies;
    };
    const auto AI = Sim::CONTROLLER_AI, NONE = Sim::CONTROLLER_NONE, PAD = Sim::CONTROLLER_0;
    const Case cases[] = {
        {"never a power-up", "gem", NONE, true, true, true, false},
        {"a prop with the prop flag", "crate", NONE, false, true, false, true},
        {"a prop without it", "crate", NONE, true, false, true, false},
        {"an AI-driven prop is still a prop", "crate", AI, true, false, false, false},
        {"a player with the player flag", "hero", PAD, false, false, true, true},
        {"a player without it", "hero", PAD, true, true, false, false},
        {"a mob with the mob flag", "grunt", AI, true, false, false, true},
        {"a mob without it", "grunt", AI, false, true, true, false},
        {"a player type under AI control is a mob", "hero", AI, true, false, false, true},
        {"nobody's character, no flags", "grunt", NONE, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CombatItem* item = Put(c.name, Vect2(500, 0), c.controller);
        ASSERT_NE(item, nullptr);
        Activate();
        sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10));
        p.mApplyToMob = c.mob;
        p.mApplyToProp = c.prop;
        p.mApplyToPlayers = c.players;
        p.mHealthRate = -60.0f;
        cAreaEffect* effect = mAreas->AddEffect(p);
        EXPECT_EQ(effect->AppliesToGameItem(item), c.applies);
        item->Body()->SetPosition(Vect2(0, 0));
        mAreas->Update(kDt);
        EXPECT_EQ(Inside(effect, item), c.applies);
        if (item->Combat()) {
            EXPECT_EQ(item->Combat()->mHealthEffects.size(), c.applies ? 1u : 0u);
        }
        mAreas->KillAreaEffectsbyTag(HashI("box"));
        mItems->Retire(item->GetGUID());
        Activate();
        mBodies.clear();
    }
}

TEST_F(AreaEffects, WalkingInAndOutSendsOneEventEachWay)
{
    CombatItem* grunt = Put("grunt", Vect2(-50, 0), Sim::CONTROLLER_AI);
    Activate();
    sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10));
    p.mHealthRate = -6.0f;
    p.mWindForce = Vect2(0, 2);
    cAreaEffect* effect = mAreas->AddEffect(p);
    const std::string g = G(grunt);
    struct Step {
        float x;
        AreaEffectStrings events;
        bool member;
        size_t healthEffects;  // so far
        float wind;            // so far
    };
    const Step steps[] = {
        {-20, {}, false, 0, 0}, {-10, {g + " enter"}, true, 1, 2}, {0, {}, true, 2, 4},
        {11, {g + " leave"}, false, 2, 4}, {30, {}, false, 2, 4}, {10, {g + " enter"}, true, 3, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.x);
        grunt->Body()->SetPosition(Vect2(step.x, grunt->Body()->mPosition.y));
        Take();
        mAreas->Update(kDt);
        EXPECT_EQ(Take(), step.events);
        EXPECT_EQ(Inside(effect, grunt), step.member);
        EXPECT_EQ(grunt->Combat()->mHealthEffects.size(), step.healthEffects);
        EXPECT_EQ(grunt->Body()->mForceAccumulator.y, step.wind);
    }
}

TEST_F(AreaEffects, AFatalAreaKillsOnEntryOnce)
{
    CombatItem* grunt = Put("grunt", Vect2(500, 0), Sim::CONTROLLER_AI);
    Activate();
    sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10));
    p.mFatal = true;
    p.mKillEvent = HashI("doomed");
    mAreas->AddEffect(p);
    grunt->Body()->SetPosition(Vect2(0, 0));
    Take();
    mAreas->Update(kDt);
    const std::string g = G(grunt);
    // Health 0 runs the combat interface's death handling, a kill by nobody,
    // once; then the area sends its kill event.
    EXPECT_EQ(Take(),
              (AreaEffectStrings{g + " enter", g + " ONKILLED", g + " killed by none", g + " death 0", g + " doomed"}));
    EXPECT_EQ(grunt->Combat()->GetHealth(), 0.0f);
    mAreas->Update(kDt);
    mAreas->Update(kDt);
    EXPECT_EQ(Take(), AreaEffectStrings{});
}

TEST_F(AreaEffects, KillingNeedsLifeAndAKillEvent)
{
    struct Case {
        const char* what;
        bool killEvent;
        float health;  // before entering
        AreaEffectStrings tail;  // after the enter event; "G" is the item
    };
    const Case cases[] = {
        {"no kill event: only the death of health 0", false, 100.0f, {"G ONKILLED", "G killed by none", "G death 0"}},
        {"already at 0: nothing to kill", true, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CombatItem* grunt = Put("grunt", Vect2(500, 0), Sim::CONTROLLER_AI);
        grunt->Combat()->mHealth = c.health;
        Activate();
        sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10));
        p.mFatal = true;
        p.mKillEvent = c.killEvent ? HashI("doomed") : 0;
        mAreas->AddEffect(p);
        grunt->Body()->SetPosition(Vect2(0, 0));
        Take();
        mAreas->Update(kDt);
        AreaEffectStrings expected{G(grunt) + " enter"};
        for (std::string line : c.tail) expected.push_back(line.replace(0, 1, G(grunt)));
        EXPECT_EQ(Take(), expected);
        mAreas->KillAreaEffectsbyTag(HashI("box"));
        mItems->Retire(grunt->GetGUID());
        Activate();
        mBodies.clear();
    }
}

TEST_F(AreaEffects, ItemsWithoutCombatOnlyFeelTheWind)
{
    CombatItem* barrel = Put("bare_barrel", Vect2(500, 0));
    ASSERT_EQ(barrel->GetCombatInterface(), nullptr);
    Activate();
    sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10));
    p.mFatal = true;
    p.mKillEvent = HashI("doomed");
    p.mWindForce = Vect2(3, 4);
    cAreaEffect* effect = mAreas->AddEffect(p);
    barrel->Body()->SetPosition(Vect2(0, 0));
    Take();
    mAreas->Update(kDt);
    EXPECT_EQ(Take(), AreaEffectStrings{G(barrel) + " enter"});
    EXPECT_TRUE(Inside(effect, barrel));
    EXPECT_EQ(barrel->Body()->mForceAccumulator.x, 3.0f);
    EXPECT_EQ(barrel->Body()->mForceAccumulator.y, 4.0f);

    // A rate instead of death does no harm either.
    effect->Toggle(false);
    mAreas->KillAreaEffectsbyTag(HashI("box"));
    p.mFatal = false;
    p.mHealthRate = -50.0f;
    mAreas->AddEffect(p);
    mAreas->Update(kDt);
    EXPECT_EQ(barrel->Body()->mForceAccumulator.x, 6.0f);
}

TEST_F(AreaEffects, HealthRatesSpareTheDeadAndTheInvincible)
{
    struct Case {
        const char* what;
        float rate;
        bool fatal;
        bool dead, countdown, stateTag;
        size_t effects;
        float health;  // after the area's step
    };
    const Case cases[] = {
        {"hurts", -30.0f, false, false, false, false, 1, 100.0f},
        {"heals", 30.0f, false, false, false, false, 1, 100.0f},
        {"a negligible rate does nothing", 0.0000009f, false, false, false, false, 0, 100.0f},
        {"not the dead", 30.0f, false, true, false, false, 0, 100.0f},
        {"not the invincible by countdown", 30.0f, false, false, true, false, 0, 100.0f},
        {"not the invincible by state", -30.0f, false, false, false, true, 0, 100.0f},
        {"fatal kills even the invincible", 0.0f, true, false, true, true, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CombatItem* grunt = Put("grunt", Vect2(0, 0), Sim::CONTROLLER_AI);
        Activate();
        grunt->Combat()->mIsDead = c.dead;
        grunt->Combat()->mInvincibleCountdown = c.countdown ? 5.0f : 0.0f;
        if (c.stateTag) grunt->SetTag("INVINCIBLE");
        sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10));
        p.mHealthRate = c.rate;
        p.mFatal = c.fatal;
        mAreas->AddEffect(p);
        mAreas->Update(0.5f);
        const auto& effects = grunt->Combat()->mHealthEffects;
        ASSERT_EQ(effects.size(), c.effects);
        if (c.effects) {
            EXPECT_FLOAT_EQ(effects[0].mDeltaLeft, 0.5f * c.rate);
            EXPECT_EQ(effects[0].mTimeLeft, 0.0f);
        }
        EXPECT_EQ(grunt->Combat()->GetHealth(), c.health);
        mAreas->KillAreaEffectsbyTag(HashI("box"));
        mItems->Retire(grunt->GetGUID());
        Activate();
        mBodies.clear();
    }
}

TEST_F(AreaEffects, WindFromTheActionPushesThePhysicsObject)
{
    CombatItem* grunt = Put("grunt", Vect2(0, 0), Sim::CONTROLLER_AI);
    CombatItem* outside = Put("grunt", Vect2(50, 0), Sim::CONTROLLER_AI);
    Activate();
    auto up = AreaEffectParse(
        "{ lower = { -10, -10 }, upper = { 10, 10 }, windangle = 1.5707964, windspeed = 10,"
        " applytomob = true }",
        &Sim::cAddAreaEffectAction::ParseLua);
    auto along = AreaEffectParse("{ lower = { -10, -10 }, upper = { 10, 10 }, windspeed = 10 }",
                                 &Sim::cAddAreaEffectAction::ParseLua);
    up->Do(Sim::Context(*mSim));
    ASSERT_EQ(mAreas->GetEffects().size(), 1u);
    mAreas->Update(kDt);
    EXPECT_NEAR(grunt->Body()->mForceAccumulator.x, 0.0f, 1e-5);
    EXPECT_NEAR(grunt->Body()->mForceAccumulator.y, 10.0f, 1e-5);
    EXPECT_EQ(outside->Body()->mForceAccumulator.y, 0.0f);

    // The second area has no mob flag: the grunt only feels it once nobody controls it.
    along->Do(Sim::Context(*grunt));
    up->Do(Sim::Context(*grunt));
    ASSERT_EQ(mAreas->GetEffects().size(), 3u);
    grunt->Body()->mForceAccumulator = Vect2();
    grunt->SetControllerID(Sim::CONTROLLER_NONE);
    mAreas->Update(kDt);
    EXPECT_NEAR(grunt->Body()->mForceAccumulator.x, 10.0f, 1e-5);
    EXPECT_NEAR(grunt->Body()->mForceAccumulator.y, 20.0f, 1e-5);

    // Without the manager the action does nothing.
    Sim::Context nothing;
    up->Do(nothing);
    EXPECT_EQ(mAreas->GetEffects().size(), 3u);
}

TEST_F(AreaEffects, SwitchingResendsTheEventsToEveryItemInside)
{
    CombatItem* grunt = Put("grunt", Vect2(0, 0), Sim::CONTROLLER_AI);
    CombatItem* hero = Put("hero", Vect2(5, 5), Sim::CONTROLLER_0);  // the filter excludes players
    CombatItem* far = Put("grunt", Vect2(90, 0), Sim::CONTROLLER_AI);
    Activate();
    sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10), "gate");
    p.mApplyToPlayers = false;
    sAreaEffectParams quiet = p;  // switched off, it keeps its members
    quiet.mExitEvent = 0;
    quiet.mEnterEvent = 0;
    quiet.tags.m_tags = {HashI("gate"), HashI("quiet")};
    const std::string g = G(grunt), h = G(hero);

    cAreaEffect* effect = mAreas->AddEffect(p);
    cAreaEffect* silent = mAreas->AddEffect(quiet);
    EXPECT_EQ(Take(), (AreaEffectStrings{g + " enter", h + " enter"}));
    EXPECT_TRUE(effect->IsActive());
    mAreas->Update(kDt);
    EXPECT_EQ(Take(), AreaEffectStrings{});
    EXPECT_TRUE(Inside(effect, hero));
    EXPECT_FALSE(Inside(effect, far));

    mAreas->ToggleAreaEffectsByTag(HashI("gate"), false);
    EXPECT_EQ(Take(), (AreaEffectStrings{g + " leave", h + " leave"}));
    EXPECT_FALSE(effect->IsActive());
    EXPECT_TRUE(effect->GetCurrentlyIn().empty());
    EXPECT_FALSE(silent->IsActive());
    EXPECT_EQ(silent->GetCurrentlyIn().size(), 2u);

    // Off, it neither acts nor tracks; switching it off again sends nothing.
    mAreas->ToggleAreaEffectsByTag(HashI("gate"), false);
    grunt->Body()->SetPosition(Vect2(50, 0));
    far->Body()->SetPosition(Vect2(0, 0));
    mAreas->Update(kDt);
    EXPECT_EQ(Take(), AreaEffectStrings{});
    EXPECT_TRUE(effect->GetCurrentlyIn().empty());

    mAreas->ToggleAreaEffectsByTag(HashI("quiet"), true);
    EXPECT_TRUE(silent->IsActive());
    EXPECT_FALSE(effect->IsActive());
    mAreas->ToggleAreaEffectsByTag(HashI("gate"), true);
    EXPECT_EQ(Take(), (AreaEffectStrings{h + " enter", G(far) + " enter"}));
    EXPECT_TRUE(effect->IsActive());
}

TEST_F(AreaEffects, TheToggleActionKillsEveryTaggedEffectSilently)
{
    CombatItem* grunt = Put("grunt", Vect2(0, 0), Sim::CONTROLLER_AI);
    Activate();
    mAreas->AddEffect(Box(Vect2(-10, -10), Vect2(10, 10), "pit"));
    mAreas->AddEffect(Box(Vect2(-10, -10), Vect2(10, 10), "pit"))->Toggle(false);
    cAreaEffect* other = mAreas->AddEffect(Box(Vect2(-10, -10), Vect2(10, 10), "water"));
    Take();
    for (const char* table : {"{ tag = 'pit' }", "{ action = 7, tag = 'pit' }"}) {
        SCOPED_TRACE(table);
        AreaEffectParse(table, &Sim::cToggleAreaEffectAction::ParseLua)->Do(Sim::Context(*grunt));
        EXPECT_EQ(mAreas->GetEffects().size(), 3u);
        EXPECT_TRUE(mAreas->GetEffects()[0]->IsActive());
        EXPECT_FALSE(mAreas->GetEffects()[1]->IsActive());
    }
    AreaEffectParse("{ action = 1, tag = 'water' }", &Sim::cToggleAreaEffectAction::ParseLua)->Do(Sim::Context(*mSim));
    EXPECT_EQ(Take(), AreaEffectStrings{G(grunt) + " leave"});
    EXPECT_FALSE(other->IsActive());
    AreaEffectParse("{ action = 0, tag = 'water' }", &Sim::cToggleAreaEffectAction::ParseLua)->Do(Sim::Context(*mSim));
    EXPECT_EQ(Take(), AreaEffectStrings{G(grunt) + " enter"});

    AreaEffectParse("{ action = 2, tag = 'PIT' }", &Sim::cToggleAreaEffectAction::ParseLua)->Do(Sim::Context(*mSim));
    ASSERT_EQ(mAreas->GetEffects().size(), 1u);
    EXPECT_EQ(mAreas->GetEffects()[0].get(), other);
    EXPECT_EQ(Take(), AreaEffectStrings{});
    mAreas->Update(kDt);
    EXPECT_EQ(Take(), AreaEffectStrings{});
}

TEST_F(AreaEffects, PointsTakeTheTagsOfTheActiveAreasHoldingThem)
{
    sAreaEffectParams water = Box(Vect2(-100, -100), Vect2(100, 100), "water");
    water.tags.m_tags.push_back(HashI("cold"));
    sAreaEffectParams deep = Box(Vect2(0, -100), Vect2(200, 100), "deep");
    deep.tags.m_tags.push_back(HashI("cold"));
    sAreaEffectParams lava = Box(Vect2(-100, -100), Vect2(200, 100), "lava");
    mAreas->AddEffect(water);
    mAreas->AddEffect(deep);
    mAreas->AddEffect(lava)->Toggle(false);

    struct Case {
        Vect2 point;
        std::vector<unsigned> tags;
    };
    const Case cases[] = {
        {Vect2(50, 0), {HashI("water"), HashI("cold"), HashI("deep")}},
        {Vect2(-50, 0), {HashI("water"), HashI("cold")}},
        {Vect2(150, 0), {HashI("deep"), HashI("cold")}},
        {Vect2(150, 500), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x);
        TagSet tags;
        tags.m_tags.push_back(HashI("own"));
        mAreas->GetTags(c.point, tags);
        std::vector<unsigned> expected{HashI("own")};
        expected.insert(expected.end(), c.tags.begin(), c.tags.end());
        EXPECT_EQ(tags.m_tags, expected);
        EXPECT_FALSE(mAreas->HasTag(c.point, HashI("lava")));
    }

    // The item asks through the simulation, at its position.
    CombatItem* grunt = Put("grunt", Vect2(50, 0), Sim::CONTROLLER_AI);
    bool out = false;
    EXPECT_TRUE(grunt->CheckForTag(HashI("areas"), HashI("deep"), out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(grunt->CheckForTag(HashI("areas"), HashI("lava"), out));
    EXPECT_FALSE(out);
    mSim->ToggleCharacterDebug();
    cStringBuilder text(4096);
    grunt->GetDebugString(text);
    EXPECT_NE(std::string(text.c_str()).find("RegionTags: "), std::string::npos);
    grunt->Body()->SetPosition(Vect2(150, 500));
    cStringBuilder none(4096);
    grunt->GetDebugString(none);
    EXPECT_EQ(std::string(none.c_str()).find("RegionTags: "), std::string::npos);
}

TEST_F(AreaEffects, ItemsThatGoAreLookedUpNotTouched)
{
    CombatItem* grunt = Put("grunt", Vect2(0, 0), Sim::CONTROLLER_AI);
    CombatItem* other = Put("grunt", Vect2(3, 0), Sim::CONTROLLER_AI);
    Activate();
    cAreaEffect* effect = mAreas->AddEffect(Box(Vect2(-10, -10), Vect2(10, 10)));
    const uint32_t gone = grunt->GetGUID();
    mItems->Retire(gone);
    Activate();
    ASSERT_EQ(mItems->GetGameItemByGUID(gone), nullptr);
    mBodies = {other};
    Take();
    mAreas->Update(kDt);
    EXPECT_EQ(effect->GetCurrentlyIn().count(gone), 1u);  // kept till switched off
    effect->Toggle(false);
    EXPECT_EQ(Take(), AreaEffectStrings{G(other) + " leave"});
    EXPECT_TRUE(effect->GetCurrentlyIn().empty());
}

TEST_F(AreaEffects, HandlersMayKillAddAndRetireMidStep)
{
    CombatItem* first = Put("grunt", Vect2(500, 0), Sim::CONTROLLER_AI);
    CombatItem* second = Put("grunt", Vect2(500, 0), Sim::CONTROLLER_AI);
    Activate();
    sAreaEffectParams p = Box(Vect2(-10, -10), Vect2(10, 10), "trap");
    p.mWindForce = Vect2(1, 0);
    mAreas->AddEffect(p);
    mAreas->AddEffect(Box(Vect2(-10, -10), Vect2(10, 10), "trap"));
    mAreas->AddEffect(Box(Vect2(-10, -10), Vect2(10, 10), "later"));
    // Entering the first trap kills both, retires the second item and adds another area.
    const uint32_t secondGUID = second->GetGUID();
    bool done = false;
    first->State()->mOnEvent = [this, secondGUID, &done](unsigned event) {
        if (event != HashI("enter") || done) return;
        done = true;
        mAreas->KillAreaEffectsbyTag(HashI("trap"));
        mItems->Retire(secondGUID);
        mAreas->AddEffect(Box(Vect2(-10, -10), Vect2(10, 10), "new"));
    };
    first->Body()->SetPosition(Vect2(0, 0));
    second->Body()->SetPosition(Vect2(0, 0));
    Take();
    mAreas->Update(kDt);
    ASSERT_EQ(mAreas->GetEffects().size(), 2u);
    EXPECT_TRUE(done);
    // The killed trap stopped at once: the wind never blew and the second
    // item never entered it. It entered the new area as that was made, and
    // the untouched one in its step; the new area waits for the next step.
    EXPECT_EQ(first->Body()->mForceAccumulator.x, 0.0f);
    EXPECT_EQ(Take(), (AreaEffectStrings{G(second) + " enter", G(second) + " enter"}));
    EXPECT_EQ(mAreas->GetEffects()[1]->GetCurrentlyIn().size(), 2u);
    Activate();
    mBodies = {first};
    mAreas->Update(kDt);
    EXPECT_EQ(Take(), AreaEffectStrings{});
}

TEST_F(AreaEffects, DebugTextCountsTheActiveAreas)
{
    cStringBuilder empty(256);
    mAreas->GetDebugString(empty);
    EXPECT_STREQ(empty.c_str(), "Active Area Effects: 0 / 0\n");
    mAreas->AddEffect(Box(Vect2(), Vect2(1, 1), "a"));
    mAreas->AddEffect(Box(Vect2(), Vect2(1, 1), "b"));
    mAreas->AddEffect(Box(Vect2(), Vect2(1, 1), "a"));
    mAreas->ToggleAreaEffectsByTag(HashI("a"), false);
    cStringBuilder text(256);
    mAreas->GetDebugString(text);
    EXPECT_STREQ(text.c_str(), "Active Area Effects: 1 / 3\n");
}

class AreaEffectSnapshots : public AreaEffects {
protected:
    // Two areas, one off, with members, tags and every field set.
    void Fill()
    {
        Put("grunt", Vect2(0, 0), Sim::CONTROLLER_AI);
        Put("hero", Vect2(5, 0), Sim::CONTROLLER_0);
        Activate();
        sAreaEffectParams a = Box(Vect2(-10, -10), Vect2(10, 10), "pit");
        a.tags.m_tags.push_back(HashI("deep"));
        a.mFatal = true;
        a.mKillEvent = HashI("doomed");
        a.mHealthRate = -2.5f;
        a.mWindForce = Vect2(0.25f, -3.0f);
        a.mApplyToProp = false;
        mAreas->AddEffect(a);
        sAreaEffectParams b = Box(Vect2(-20, -20), Vect2(20, 20), "water");
        b.mExitEvent = 0;
        b.mApplyToMob = false;
        mAreas->AddEffect(b)->Toggle(false);
    }
};

TEST_F(AreaEffectSnapshots, RoundTripGivesTheSameBytes)
{
    Fill();
    SerializerMetaData meta;
    const std::vector<char> bytes = AreaEffectSave(*mAreas, &meta);
    EXPECT_EQ(AreaEffectSave(*mAreas), bytes);  // names cost no bytes

    cAreaEffectManager restored(mSim.get());
    restored.AddEffect(Box(Vect2(), Vect2(1, 1), "stale"));
    ASSERT_TRUE(Restore(restored, bytes));
    EXPECT_EQ(AreaEffectSave(restored), bytes);
    ASSERT_EQ(restored.GetEffects().size(), 2u);
    const cAreaEffect& a = *restored.GetEffects()[0];
    const cAreaEffect& b = *restored.GetEffects()[1];
    EXPECT_TRUE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    EXPECT_EQ(a.GetCurrentlyIn().size(), 2u);
    EXPECT_EQ(b.GetCurrentlyIn().size(), 2u);
    EXPECT_EQ(a.GetParams().tags.m_tags, (std::vector<unsigned>{HashI("pit"), HashI("deep")}));
    EXPECT_TRUE(a.GetParams().mFatal);
    EXPECT_EQ(a.GetParams().mKillEvent, HashI("doomed"));
    EXPECT_EQ(a.GetParams().mHealthRate, -2.5f);
    EXPECT_EQ(a.GetParams().mWindForce.y, -3.0f);
    EXPECT_FALSE(a.GetParams().mApplyToProp);
    EXPECT_EQ(b.GetParams().mExitEvent, 0u);
    EXPECT_EQ(b.GetParams().mLower.x, -20.0f);
    EXPECT_FALSE(b.GetParams().mApplyToMob);

    // The field names of the stored form.
    std::vector<std::string> names;
    for (const auto& record : meta.GetRecords()) names.push_back(record.Name());
    for (const char* name : {"num", "mActive", "mCurrentlyIn", "_0001", "mUpper", "mLower", "mFatal", "mEnterEvent",
                             "mExitEvent", "mHealthRate", "mWindForce", "mApplyToMob", "mApplyToProp",
                             "mApplyToPlayers", "mKillEvent", "SimTags"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(AreaEffectSnapshots, AnEmptyEffectTakesTheLeastBytes)
{
    cAreaEffectManager one(nullptr);
    one.AddEffect(sAreaEffectParams());
    EXPECT_EQ(AreaEffectSave(one).size(), 4 + cAreaEffectManager::kMinEffectBytes);
}

TEST_F(AreaEffectSnapshots, CutOrInflatedSnapshotsFailCleanly)
{
    Fill();
    const std::vector<char> bytes = AreaEffectSave(*mAreas);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        test_support::LogCapture log;
        cAreaEffectManager restored(mSim.get());
        restored.AddEffect(Box(Vect2(), Vect2(1, 1), "stale"));
        EXPECT_FALSE(Restore(restored, std::vector<char>(bytes.begin(), bytes.begin() + cut)));
        EXPECT_TRUE(restored.GetEffects().empty());
        EXPECT_TRUE(log.Contains("no area effects restored"));
    }
    struct Case {
        const char* what;
        size_t offset;  // of the 32-bit count to inflate
    };
    const Case cases[] = {
        {"the number of effects", 0},
        {"the members of the first", 4 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> inflated = bytes;
        for (int i = 0; i < 4; ++i) inflated[c.offset + i] = char(0xFF);
        test_support::LogCapture log;
        cAreaEffectManager restored(mSim.get());
        EXPECT_FALSE(Restore(restored, inflated));
        EXPECT_TRUE(restored.GetEffects().empty());
        EXPECT_TRUE(log.Contains("no area effects restored"));
    }
}

}  // namespace
