// The combat interface: health, damage and death with the order of every
// event on both items, regeneration and delayed effects (checked against an
// independent float replay), combos, knockback, values and persistence.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "combat/combat_interface.h"
#include "combat/combat_world.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"

namespace {

using combattest::CombatItem;
using Sim::cCombatInterface;
using Sim::sDamageDescription;
using Util::HashI;
using Strings = std::vector<std::string>;

sDamageDescription Damage(float base, const char* tags = "")
{
    sDamageDescription d;
    d.mBaseDamage = base;
    d.mTags.LoadFromString(tags);
    return d;
}

std::vector<char> Save(cCombatInterface& c)
{
    std::vector<char> bytes;
    Serializer s(bytes, nullptr);
    c.Serialize(s);
    return bytes;
}

class CombatInterface : public combattest::CombatWorld {
protected:
    void SetUp() override
    {
        CombatWorld::SetUp();
        Define("hero", "player", "MaxHealth = 200");
        Define("thug", "ai", "MaxHealth = 20");
        Define("crate", "prop", "MaxHealth = 50");
        Define("regen", "ai", "MaxHealth = 100, HealthRegen = true, HealthRegenDelay = 3");
        Define("armoured", "ai",
               "MaxHealth = 1000, DamageMultipliers = { { tag = 'fire', multiplier = 2 },"
               " { tag = 'blunt', multiplier = 0.5 }, { tag = 'edge' } }",
               "Tags = { 'heavy' }");
        Define("stiff", "ai", "MaxHealth = 100, TurnsOnHit = false");
    }
};

TEST_F(CombatInterface, HealthChangesAndTheirEvents)
{
    // Each case: a fresh hero (200) and thug (20); `act` runs, then the log
    // of both items' events and the thug's health are compared.
    struct Case {
        const char* what;
        void (*act)(CombatItem* hero, CombatItem* thug);
        float thugHealth;
        Strings (*log)(const std::string& hero, const std::string& thug);
    };
    const Case cases[] = {
        {"a lethal hit: damage, the killer's ONKILL, ONKILLED, character killed, death",
         [](CombatItem* hero, CombatItem* thug) { thug->Combat()->ApplyDamage(0, Damage(30), hero, true); }, -10,
         [](const std::string& h, const std::string& t) {
             return Strings{t + " damage 30 health -10", h + " ONKILL", t + " ONKILLED", t + " killed by " + h,
                            t + " death 0"};
         }},
        {"a second hit on the dead: a damage event and no second death",
         [](CombatItem* hero, CombatItem* thug) {
             thug->Combat()->DoNegativeHealthDelta(30, hero->GetGUID(), TagSet());
             thug->Combat()->DoNegativeHealthDelta(5, hero->GetGUID(), TagSet());
         },
         -15,
         [](const std::string& h, const std::string& t) {
             return Strings{t + " damage 30 health -10", h + " ONKILL",  t + " ONKILLED",
                            t + " killed by " + h,       t + " death 0", t + " damage 5 health -15"};
         }},
        {"an event passed with the hit is processed after the damage",
         [](CombatItem* hero, CombatItem* thug) { thug->Combat()->ApplyDamage(HashI("hurt"), Damage(5), hero, true); },
         15,
         [](const std::string&, const std::string& t) {
             return Strings{t + " damage 5 health 15", t + " hurt"};
         }},
        {"a harmless hit does nothing, its event included",
         [](CombatItem* hero, CombatItem* thug) {
             sDamageDescription d = Damage(5);
             d.mHarmless = true;
             thug->Combat()->ApplyDamage(HashI("hurt"), d, hero, true);
         },
         20, [](const std::string&, const std::string&) { return Strings{}; }},
        {"instantkill takes twice the health plus one",
         [](CombatItem* hero, CombatItem* thug) {
             thug->SetTag("instantkill");
             thug->Combat()->ApplyDamage(0, Damage(1), hero, true);
         },
         -21,
         [](const std::string& h, const std::string& t) {
             return Strings{t + " damage 41 health -21", h + " ONKILL", t + " ONKILLED", t + " killed by " + h,
                            t + " death 0"};
         }},
        {"SetHealth to zero kills with no killer",
         [](CombatItem*, CombatItem* thug) { thug->Combat()->SetHealth(0.0f); }, 0,
         [](const std::string&, const std::string& t) {
             return Strings{t + " ONKILLED", t + " killed by none", t + " death 0"};
         }},
        {"isdead kills through SetHealth",
         [](CombatItem*, CombatItem* thug) {
             thug->Combat()->DoNegativeHealthDelta(10, 0xFFFFFFFFu, TagSet());
             EXPECT_TRUE(thug->Combat()->SetValue(HashI("isdead"), cVariant(true)));
             EXPECT_TRUE(thug->Combat()->IsDead());
         },
         0,
         [](const std::string&, const std::string& t) {
             return Strings{t + " damage 10 health 10", t + " ONKILLED", t + " killed by none", t + " death 0"};
         }},
        {"healthpercent of a wrong type changes nothing",
         [](CombatItem*, CombatItem* thug) {
             EXPECT_FALSE(thug->Combat()->SetValue(HashI("healthpercent"), cVariant(true)));
         },
         20, [](const std::string&, const std::string&) { return Strings{}; }},
        {"healthpercent 0.25 heals down by 15",
         [](CombatItem*, CombatItem* thug) {
             EXPECT_TRUE(thug->Combat()->SetValue(HashI("healthpercent"), cVariant(0.25f)));
         },
         5, [](const std::string&, const std::string& t) { return Strings{t + " heal -15"}; }},
        {"a credit for the killer's owner at the top",
         [](CombatItem* hero, CombatItem* thug) {
             hero->mGrandOwnerGUID = thug->GetGUID();  // any live item serves as the top owner
             thug->Combat()->DoNegativeHealthDelta(25, hero->GetGUID(), TagSet());
         },
         -5,
         [](const std::string& h, const std::string& t) {
             return Strings{t + " damage 25 health -5", h + " ONKILL", t + " ONKILLED", t + " killed by " + t,
                            t + " death 0"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CombatItem* hero = Add("hero", Vect2(0, 0), true);
        CombatItem* thug = Add("thug", Vect2(100, 0), true);
        ASSERT_FLOAT_EQ(thug->Combat()->GetHealth(), 20.0f);
        Take();
        c.act(hero, thug);
        EXPECT_FLOAT_EQ(thug->Combat()->GetHealth(), c.thugHealth);
        EXPECT_EQ(Take(), c.log(G(hero), G(thug)));
    }
}

TEST_F(CombatInterface, SetHealthIsAFractionOfTheMaximum)
{
    CombatItem* hero = Add("hero");
    hero->Combat()->mHealth = 150;
    Take();
    hero->Combat()->SetHealth(0.5f);
    EXPECT_FLOAT_EQ(hero->Combat()->GetHealth(), 100.0f);
    EXPECT_EQ(Take(), Strings{G(hero) + " heal -50"});
    hero->Combat()->SetHealth(3.0f);
    EXPECT_FLOAT_EQ(hero->Combat()->GetHealth(), 200.0f);
    hero->Combat()->AddHealthPercent(-2.0f);
    EXPECT_FLOAT_EQ(hero->Combat()->GetHealth(), 0.0f);
    hero->Combat()->ApplyHealthChange(500.0f);
    EXPECT_FLOAT_EQ(hero->Combat()->GetHealth(), 200.0f);
    cVariant v;
    ASSERT_TRUE(hero->Combat()->GetValue(HashI("healthpercent"), v));
    EXPECT_FLOAT_EQ(v.GetNumber(), 1.0f);
}

TEST_F(CombatInterface, AHealthEffectSpreadsOverItsTimeAndPausesRegeneration)
{
    // With a delay of at least one step, each hurting step holds regeneration off.
    Define("regen200", "ai", "MaxHealth = 200, HealthRegen = true, HealthRegenDelay = 0.5");
    CombatItem* item = Add("regen200");
    item->Combat()->AddHealthEffect(-30.0f, 0.5f);
    Take();
    float previous = item->Combat()->GetHealth();
    for (int i = 0; i < 30; ++i) {
        Step();
        const float h = item->Combat()->GetHealth();
        EXPECT_NEAR(previous - h, 1.0f, 1e-4f) << "step " << i;
        previous = h;
    }
    EXPECT_NEAR(item->Combat()->GetHealth(), 170.0f, 1e-3f);
    // No regeneration crept in: every step counted as a hurt.
    for (const std::string& line : Take()) EXPECT_EQ(line.find(" heal -"), G(item).size()) << line;
    // An effect with no time applies completely at the next update.
    while (!item->Combat()->mHealthEffects.empty()) Step();
    item->Combat()->mHealth = 100;
    item->Combat()->AddHealthEffect(20.0f, 0.0f);
    Step();
    EXPECT_GE(item->Combat()->GetHealth(), 120.0f);
    EXPECT_TRUE(item->Combat()->mHealthEffects.empty());
}

TEST_F(CombatInterface, EffectsOfNonWholeStepCountsMatchAFloatReplay)
{
    // From tests/combat/health_effect_reference.py: start, maximum, change,
    // seconds, health after every update until the effect is gone.
    struct Case {
        float health, maxHealth, delta, seconds;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {200,
         200,
         -30,
         0.11f,
         {195.454544f, 190.909088f, 186.363632f, 181.818176f, 177.27272f, 172.727264f, 168.181808f, 169.999985f}},
        {50,
         200,
         37.5,
         0.2583f,
         {52.4196663f, 54.8393326f, 57.2589989f, 59.6786652f, 62.0983315f, 64.5179977f, 66.9376678f, 69.357338f,
          71.7770081f, 74.1966782f, 76.6163483f, 79.0360184f, 81.4556885f, 83.8753586f, 86.2950287f, 88.7146988f,
          87.5000305f}},
    };
    Define("plain200", "ai", "MaxHealth = 200");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        CombatItem* item = Add("plain200");
        item->Combat()->mHealth = c.health;
        item->Combat()->AddHealthEffect(c.delta, c.seconds);
        std::vector<float> got;
        while (!item->Combat()->mHealthEffects.empty() && got.size() < 100) {
            item->Combat()->Update(kDt);
            got.push_back(item->Combat()->GetHealth());
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_NEAR(got.back(), c.health + c.delta, 1e-4f) << "the whole change is reached";
    }
}

TEST_F(CombatInterface, RegenerationWaitsForTheDelayAndStopsAtTheMaximum)
{
    CombatItem* hero = Add("hero");
    CombatItem* item = Add("regen");
    item->Combat()->ApplyDamage(0, Damage(10), hero, true);  // hurt at time 0
    item->Combat()->mLastHitByOtherTime = mSim->GetSimTime();
    for (int i = 0; i < 180; ++i) Step();  // the last update just before 3 s
    EXPECT_FLOAT_EQ(item->Combat()->GetHealth(), 90.0f);
    for (int i = 0; i < 60; ++i) Step();
    EXPECT_GT(item->Combat()->GetHealth(), 90.0f);
    // 2 points per second by default, starting at the boundary step or the next.
    EXPECT_NEAR(item->Combat()->GetHealth(), 92.0f, 2.0f * kDt + 1e-4f);
    for (int i = 0; i < 400; ++i) Step();
    EXPECT_FLOAT_EQ(item->Combat()->GetHealth(), 100.0f);
}

TEST_F(CombatInterface, CombosTimeOutAfterOneAndAHalfSeconds)
{
    CombatItem* hero = Add("hero");
    CombatItem* thug = Add("thug", Vect2(50, 0));
    for (int i = 0; i < 4; ++i) hero->Combat()->OnHitOther(thug->GetGUID(), true, Damage(1, "kick"));
    EXPECT_EQ(hero->Combat()->GetComboCount(), 4u);
    sDamageDescription noCombo = Damage(1);
    noCombo.mNoCombo = true;
    hero->Combat()->OnHitOther(thug->GetGUID(), false, noCombo);
    thug->SetTag("nocombo");
    hero->Combat()->OnHitOther(thug->GetGUID(), false, Damage(1));
    EXPECT_EQ(hero->Combat()->GetComboCount(), 4u);
    bool tagged = false;
    EXPECT_TRUE(hero->Combat()->CheckForTag(HashI("HASHITOTHERWITHATTACKTAG"), HashI("kick"), tagged));
    EXPECT_TRUE(tagged);
    Take();
    for (int i = 0; i < 90; ++i) Step();  // exactly 1.5 s
    EXPECT_EQ(hero->Combat()->GetComboCount(), 4u);
    Step();
    EXPECT_EQ(hero->Combat()->GetComboCount(), 0u);
    EXPECT_EQ(Take(), Strings{G(hero) + " combo 4>0"});
}

TEST_F(CombatInterface, TimesSinceWithNothingRecorded)
{
    CombatItem* thug = Add("thug");
    cVariant v;
    ASSERT_TRUE(thug->Combat()->GetValue(HashI("TIMESINCEATTACKED"), v));
    EXPECT_EQ(v.GetNumber(), 999999995904.0f);
    EXPECT_EQ(thug->Combat()->GetTimeSinceLastTimeHitOther(), 999999995904.0f);
    EXPECT_EQ(thug->Combat()->GetTimeSinceLastBlock(), 999999995904.0f);
    EXPECT_EQ(thug->Combat()->GetTimeSinceDead(), -1.0f);
}

TEST_F(CombatInterface, AFrozenItemNeitherRegeneratesNorCountsDown)
{
    CombatItem* item = Add("regen");
    item->Combat()->mHealth = 50;
    item->Combat()->mInvincibleCountdown = 1.0f;
    item->Combat()->mLastHitByOtherTime = Sim::sSimTime(0, 0.0f);
    mSim->AdvanceTime(10.0f);
    item->Freeze(1.0f);
    Step();
    EXPECT_FLOAT_EQ(item->Combat()->GetHealth(), 50.0f);
    EXPECT_FLOAT_EQ(item->Combat()->mInvincibleCountdown, 1.0f);
}

TEST_F(CombatInterface, MultipliersApplyInTagHashOrder)
{
    CombatItem* item = Add("armoured");
    const float before = item->Combat()->GetHealth();
    TagSet tags;
    tags.LoadFromString("blunt fire edge other");
    item->Combat()->DoNegativeHealthDelta(10.0f, 0xFFFFFFFFu, tags);
    // Products taken in ascending hash order, the independent reference here.
    std::vector<std::pair<uint32_t, float>> factors = {
        {HashI("fire"), 2.0f}, {HashI("blunt"), 0.5f}, {HashI("edge"), 1.0f}};
    std::sort(factors.begin(), factors.end());
    float m = 1.0f;
    for (const auto& f : factors) m *= f.second;
    EXPECT_EQ(before - item->Combat()->GetHealth(), m * 10.0f);
}

TEST_F(CombatInterface, HitsTurnTheVictimUnlessSomethingKeepsItsFacing)
{
    struct Case {
        const char* what;
        const char* kind;
        const char* stateTag;
        const char* damageTags;
        int status;
        bool harmless;
        bool facingAfter;
    };
    // The victim faces right; the attacker faces right too (it stands behind).
    const Case cases[] = {
        {"turns toward the attacker", "thug", nullptr, "", Sim::COLLISION_GROUND, false, false},
        {"in the air too", "thug", nullptr, "", Sim::COLLISION_AIR, false, false},
        {"not on a wall", "thug", nullptr, "", Sim::COLLISION_WALL, false, true},
        {"not with the state tag", "thug", "keepfacing", "", Sim::COLLISION_GROUND, false, true},
        {"not with the damage tag", "thug", nullptr, "keepfacing", Sim::COLLISION_GROUND, false, true},
        {"not without TurnsOnHit", "stiff", nullptr, "", Sim::COLLISION_GROUND, false, true},
        {"not for a harmless hit", "thug", nullptr, "", Sim::COLLISION_GROUND, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CombatItem* hero = Add("hero", Vect2(-50, 0), true);
        CombatItem* victim = Add(c.kind, Vect2(0, 0), true);
        victim->Body()->mCollisionStatus = c.status;
        if (c.stateTag) victim->SetTag(c.stateTag);
        sDamageDescription d = Damage(1, c.damageTags);
        d.mHarmless = c.harmless;
        victim->Combat()->mWasHitFromFront = true;
        victim->Combat()->ApplyDamage(0, d, hero, true);
        EXPECT_EQ(victim->Body()->mFacingRight, c.facingAfter);
        EXPECT_EQ(victim->Combat()->mWasHitFromFront, c.harmless) << "hit from behind";
    }
}

TEST_F(CombatInterface, GodModeOnlyUnderTheToggleAndOnlyForTheFirstPlayer)
{
    CombatItem* hero = Add("hero");
    CombatItem* other = Add("hero");
    mSim->mPrimary = hero;
    sDamageDescription harmless = Damage(1);
    harmless.mHarmless = true;
    CombatItem* thug = Add("thug");
    thug->Combat()->ApplyDamage(0, harmless, hero, true);
    EXPECT_FLOAT_EQ(thug->Combat()->GetHealth(), 20.0f) << "toggle off";
    mGodMode = true;
    thug->Combat()->ApplyDamage(0, harmless, other, true);
    EXPECT_FLOAT_EQ(thug->Combat()->GetHealth(), 20.0f) << "not the first player";
    thug->Combat()->ApplyDamage(0, harmless, hero, true);
    EXPECT_FLOAT_EQ(thug->Combat()->GetHealth(), -9980.0f);
}

TEST_F(CombatInterface, KnockbackAddsToThePlatformSpeedAlongTheFacing)
{
    struct Case {
        bool facingRight;
        int status;
        bool groundSet;
        bool expected;
        Vect2 velocity;
        float projection;
    };
    const float c = std::cos(0.5f) * 300.0f, s = std::sin(0.5f) * 300.0f;
    const Case cases[] = {
        {true, Sim::COLLISION_AIR, false, true, Vect2(c, s), 0.0f},
        {false, Sim::COLLISION_AIR, false, true, Vect2(-c, s), 0.0f},
        // On the ground the ground speed goes first and the velocity waits.
        {true, Sim::COLLISION_GROUND, true, true, Vect2(), 40.0f},
    };
    for (const Case& k : cases) {
        CombatItem* item = Add("thug", Vect2(), k.facingRight);
        item->Body()->mCollisionStatus = k.status;
        cCombatInterface* combat = item->Combat();
        combat->mLastSuggestedKnockbackSet = true;
        combat->mLastSuggestedKnockbackSpeed = 300.0f;
        combat->mLastSuggestedKnockbackAngle = 0.5f;
        combat->mLastSuggestedKnockbackProjectionSpeedSet = k.groundSet;
        combat->mLastSuggestedKnockbackProjectionSpeed = 40.0f;
        EXPECT_EQ(combat->ApplyKnockback(), k.expected);
        EXPECT_FLOAT_EQ(item->Body()->GetProjectionSpeed(), k.projection);
        if (!k.groundSet) {
            EXPECT_NEAR(item->Body()->mAirVelocity.x, k.velocity.x, 1e-3f);
            EXPECT_NEAR(item->Body()->mAirVelocity.y, k.velocity.y, 1e-3f);
            EXPECT_FALSE(combat->mLastSuggestedKnockbackSet);
        } else {
            EXPECT_TRUE(combat->mLastSuggestedKnockbackSet) << "the velocity stays pending";
        }
    }
    CombatItem* still = Add("thug");
    EXPECT_FALSE(still->Combat()->ApplyKnockback());
}

TEST_F(CombatInterface, ValuesTagsAndDebugText)
{
    CombatItem* hero = Add("hero");
    CombatItem* thug = Add("armoured", Vect2(40, 0));
    cCombatInterface* c = hero->Combat();
    c->OnHitOther(thug->GetGUID(), true, Damage(3, "jab"));
    c->mLastHitTags.LoadFromString("ouch");
    c->mLastSuggestedKnockbackSet = true;
    c->mInvincibleCountdown = 0.75f;

    struct Value {
        const char* key;
        cVariant expected;
    };
    const Value values[] = {
        {"shoulddie", cVariant(false)},         {"invincibleTime", cVariant(0.75f)},
        {"hasHitOther", cVariant(true)},        {"washitfromfront", cVariant(true)},
        {"healthpercent", cVariant(1.0f)},      {"hasknockback", cVariant(true)},
        {"TIMESINCELASTBLOCK", cVariant(0.0f)}, {"lasthitheight", cVariant(0.0f)},
        {"ATTACKIMMANENT", cVariant(false)},    {"cornered", cVariant(false)},
        {"shouldshootup", cVariant(false)},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.key);
        cVariant got;
        ASSERT_TRUE(c->GetValue(HashI(v.key), got));
        EXPECT_EQ(got.GetType(), v.expected.GetType());
        if (got.GetType() == cVariant::TYPE_BOOL) {
            EXPECT_EQ(got.GetBool(), v.expected.GetBool());
        } else {
            EXPECT_FLOAT_EQ(got.GetNumber(), v.expected.GetNumber());
        }
    }
    cVariant none;
    EXPECT_FALSE(c->GetValue(HashI("nosuchvalue"), none));
    EXPECT_FALSE(c->SetValue(HashI("nosuchvalue"), cVariant(1.0f)));
    EXPECT_TRUE(c->SetValue(HashI("invincibleTime"), cVariant(2.0f)));
    EXPECT_FALSE(c->SetValue(HashI("invincibleTime"), cVariant(true)));
    EXPECT_FLOAT_EQ(c->mInvincibleCountdown, 2.0f);

    struct Tag {
        const char* category;
        const char* tag;
        bool answered, result;
    };
    const Tag tags[] = {
        {"HASHITOTHERWITHATTACKTAG", "jab", true, true},
        {"lasthit", "ouch", true, true},
        {"lasthit", "jab", true, false},
        {"LASTHITOTHERATTS", "heavy", true, true},
        {"LASTBLOCKEDATTACKERATTS", "heavy", true, false},
        {"othercategory", "jab", false, false},
    };
    for (const Tag& t : tags) {
        SCOPED_TRACE(std::string(t.category) + " " + t.tag);
        bool result = false;
        EXPECT_EQ(c->CheckForTag(HashI(t.category), HashI(t.tag), result), t.answered);
        EXPECT_EQ(result, t.result);
    }

    cStringBuilder text(512);
    c->GetDebugString(text);
    const std::string s = text.c_str();
    EXPECT_NE(s.find("Health: 200.00\n"), std::string::npos) << s;
    EXPECT_NE(s.find("knock=(0.00mps, 0.00deg)"), std::string::npos) << s;
    EXPECT_NE(s.find("Last Hit tags: "), std::string::npos) << s;
    EXPECT_NE(s.find("<font color='#00FFFF'>COMBO: 1</font>\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("Vulnerable to: "), std::string::npos) << s;
    EXPECT_EQ(s.find("font color='#ff0000'"), std::string::npos) << s;
}

TEST_F(CombatInterface, PersistenceRoundTripsAndRejectsCutStreams)
{
    CombatItem* hero = Add("hero");
    CombatItem* thug = Add("thug");
    cCombatInterface* c = thug->Combat();
    c->SetLastHit(0, hero, Damage(3, "jab"), false);
    c->AddHealthEffect(-5.0f, 0.3f);
    c->AddHealthEffect(2.0f, 0.0f);
    c->mVulnerabilityList.LoadFromString("fire");
    c->mComboCount = 3;
    c->mIsDead = true;
    c->mCollisionGeometryValid = true;
    const std::vector<char> bytes = Save(*c);

    CombatItem* copy = Add("thug");
    BinaryReaderChecked in(bytes);
    Serializer s(in);
    copy->Combat()->mCollisionGeometryValid = true;
    copy->Combat()->Serialize(s);
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(s.GetReader().BytesLeft(), 0u);
    EXPECT_EQ(Save(*copy->Combat()), bytes);
    EXPECT_EQ(copy->Combat()->mHealthEffects.size(), 2u);
    EXPECT_FALSE(copy->Combat()->mCollisionGeometryValid);

    // A claimed effect count beyond the bytes left fails without allocating it.
    std::vector<char> lying = bytes;
    const size_t countAt = lying.size() - 2 * 8 - 4;
    lying[countAt + 3] = 0x7f;
    BinaryReaderChecked lyingIn(lying);
    Serializer ls(lyingIn);
    copy->Combat()->Serialize(ls);
    EXPECT_TRUE(ls.Failed());
    EXPECT_TRUE(copy->Combat()->mHealthEffects.empty());
}

TEST_F(CombatInterface, LifecycleHooks)
{
    CombatItem* thug = Add("thug");
    cCombatInterface* c = thug->Combat();
    c->mHasHitOtherThisState = true;
    c->mHasHitOtherThisStateAttackTags.LoadFromString("jab");
    c->OnEnterNewState();
    EXPECT_FALSE(c->mHasHitOtherThisState);
    EXPECT_TRUE(c->mHasHitOtherThisStateAttackTags.m_tags.empty());
    c->mIsDead = true;
    c->mInvincibleCountdown = 1.0f;
    c->Reset();
    EXPECT_FLOAT_EQ(c->GetHealth(), 0.0f);
    EXPECT_FLOAT_EQ(c->mInvincibleCountdown, 0.0f);
    c->OnRespawn();
    EXPECT_FALSE(c->IsDead());
    EXPECT_FLOAT_EQ(c->GetHealth(), 20.0f);
    c->KillOutright();
    EXPECT_TRUE(c->IsDead());
    EXPECT_FLOAT_EQ(c->GetHealth(), 0.0f);
    // Vulnerability lists decide whether tags can hurt.
    TagSet fire;
    fire.LoadFromString("fire");
    c->mInvulnerabilityList = fire;
    EXPECT_FALSE(c->CanBeDamagedByTags(fire));
    c->mInvincibleCountdown = 1.0f;
    EXPECT_FALSE(c->CanBeDamagedByTags(fire));
    c->mVulnerabilityList = fire;
    EXPECT_TRUE(c->CanBeDamagedByTags(fire));
}

}  // namespace
