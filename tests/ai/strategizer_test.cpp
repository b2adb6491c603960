#include "ai/strategizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/string_builder.h"
#include "mind_world.h"
#include "sim/sim_events.h"
#include "support/log_capture.h"

namespace {

using mindtest::Item;
using pathtest::Floor;

// Two platforms side by side at the same height, and a high one above the
// gap: 0 is x 0..1000, 1 is x 1200..2200, 2 is x 900..1300 at y 300.
const std::vector<pathtest::Seg> kLevel = {Floor(0, 1000, 100), Floor(1200, 2200, 100), Floor(900, 1300, 300)};

class StrategizerTest : public mindtest::MindWorld {
protected:
    void Raise(const Sim::cSimEvent& event) { mSim->GetEventManager()->AddEvent(event); }
    void Attack(Item* attacker, Item* target, bool shot)
    {
        Raise(Sim::cAttackEvent(mSim.get(), attacker->GetGUID(), target->GetGUID(), attacker->GetPosition(), shot));
    }
    void Damage(Item* victim, Item* source)
    {
        Raise(Sim::cDamageEvent(mSim.get(), victim->GetGUID(), victim->GetPosition(), source->GetGUID(), 10.0f,
                                50.0f, TagSet()));
    }
    // The next normal draw of the simulation's generator, without using it up.
    float PeekNormal(float mean, float deviation) const
    {
        cDeterministicRand copy = mSim->GetRng();
        return copy.GetNormalSingle(mean, deviation);
    }
    const AI::cStrategizer::sTargetInfo& Info(Item* target) const
    {
        const AI::cStrategizer::sTargetInfo* info = mStrategizer->FindTargetInfo(target->GetGUID());
        EXPECT_NE(info, nullptr);
        static const AI::cStrategizer::sTargetInfo kEmpty;
        return info ? *info : kEmpty;
    }
    std::vector<char> Save()
    {
        std::vector<char> bytes;
        Serializer out(bytes, nullptr);
        mStrategizer->Serialize(out);
        return bytes;
    }
};

// --- Parameters --------------------------------------------------------------

TEST_F(StrategizerTest, ParametersComeFromStrategyLua)
{
    using P = AI::cStrategizer::sParams;
    struct Case {
        const char* what;
        const char* file;  // null: no file at all
        bool loads;
        P want;
    };
    const P defaults;
    P shotZero = defaults;
    shotZero.mShotPeriodMean = 0.0f;
    P mixed = defaults;
    mixed.mAttackPeriodMean = 0.75f;  // a numeric string counts
    mixed.mHitPeriodStdDev = 0.0f;
    P all{1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"no file", nullptr, false, defaults},
        {"no Strategy table", "Tactics = { ShotPeriodMean = 9 }", false, defaults},
        {"Strategy is not a table", "Strategy = 4", false, defaults},
        {"ShotPeriodMean 0 alone", "Strategy = { ShotPeriodMean = 0 }", true, shotZero},
        {"strings, zeros and junk",
         "Strategy = { AttackPeriodMean = '0.75', HitPeriodStdDev = 0, ShotPeriodMean = true, "
         "GrappleBlankoutMean = {} , attackperiodstddev = 9 }",
         true, mixed},
        {"every key",
         "Strategy = { AttackPeriodMean = 1, AttackPeriodStdDev = 2, HitPeriodMean = 3, HitPeriodStdDev = 4, "
         "ShotPeriodMean = 5, ShotPeriodStdDev = 6, GrappleBlankoutMean = 7, GrappleBlankoutPeriodStdDev = 8 }",
         true, all},
        {"syntax error", "Strategy = { ShotPeriodMean = ", false, defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuaObjectManager::GetInstance()->ClearCache();
        const std::string name = std::string("strategy_") + std::to_string(&c - cases) + ".lua";
        if (c.file) Write(name, c.file);
        P params;
        EXPECT_EQ(params.LoadLua(name.c_str()), c.loads);
        EXPECT_EQ(std::memcmp(&params, &c.want, sizeof(P)), 0)
            << params.mAttackPeriodMean << " " << params.mAttackPeriodStdDev << " " << params.mHitPeriodMean << " "
            << params.mHitPeriodStdDev << " " << params.mShotPeriodMean << " " << params.mShotPeriodStdDev << " "
            << params.mGrappleBlankoutMean << " " << params.mGrappleBlankoutPeriodStdDev;
    }
}

TEST_F(StrategizerTest, ShippedStrategyLuaHoldsTheDefaults)
{
    std::ifstream file(DRASK_FIXTURES_DIR "/../../data/strategy.lua");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    Write("strategy.lua", text.str());
    AI::cStrategizer::sParams params;
    params.mShotPeriodMean = -1.0f;
    ASSERT_TRUE(params.LoadLua("strategy.lua"));
    const AI::cStrategizer::sParams defaults;
    EXPECT_EQ(std::memcmp(&params, &defaults, sizeof(params)), 0);
}

TEST_F(StrategizerTest, ShotPauseWithMeanZeroIsDrawnAroundZeroAndReloadKeepsTheRest)
{
    Write("strategy.lua", "Strategy = { ShotPeriodMean = 0 }");
    Build(kLevel);
    EXPECT_EQ(mStrategizer->GetParams().mShotPeriodMean, 0.0f);
    EXPECT_EQ(mStrategizer->GetParams().mShotPeriodStdDev, 1.0f);
    EXPECT_EQ(mStrategizer->GetParams().mAttackPeriodMean, 0.5f);
    Item* hero = Add("hero", 0, 500);
    Item* gunner = Add("shooter", 0, 100);
    mStrategizer->Update(0.0f);
    const float want = PeekNormal(0.0f, 1.0f);
    Attack(gunner, hero, true);
    EXPECT_EQ(Info(hero).mNextShotDeadline, want);

    // A reload changes only the keys it finds.
    LuaObjectManager::GetInstance()->ClearCache();
    Write("strategy.lua", "Strategy = { AttackPeriodMean = 2 }");
    mStrategizer->OnReload();
    EXPECT_EQ(mStrategizer->GetParams().mShotPeriodMean, 0.0f);
    EXPECT_EQ(mStrategizer->GetParams().mAttackPeriodMean, 2.0f);
}

// --- Pacing ------------------------------------------------------------------

TEST_F(StrategizerTest, FreshTargetMayBeHitAndShotAtOnce)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* brute = Add("melee", 0, 300);
    Item* stranger = Add("melee", 0, 700);  // an item no one registered as a target
    mSim->SetTime(0.1f);
    EXPECT_TRUE(mStrategizer->AICanAttackCharacter(brute, hero, true));
    EXPECT_TRUE(mStrategizer->AICanAttackCharacter(brute, hero, false));
    EXPECT_TRUE(mStrategizer->AICanShootCharacter(brute, hero));
    EXPECT_NE(mStrategizer->FindTargetInfo(hero->GetGUID()), nullptr) << "the questions make the record";

    EXPECT_TRUE(mStrategizer->AICanAttackCharacter(brute, stranger, true)) << "unknown targets are fair game";
    EXPECT_TRUE(mStrategizer->AICanShootCharacter(brute, stranger));
    EXPECT_FALSE(mStrategizer->AICanAttackCharacter(brute, nullptr, false));
    EXPECT_FALSE(mStrategizer->AICanShootCharacter(brute, nullptr));
}

TEST_F(StrategizerTest, SignalledAttacksAndShotsPauseTheirOwnKindOnly)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* brute = Add("melee", 0, 300);
    mStrategizer->Update(0.0f);
    mSim->SetTime(10.0f);

    const float attackPause = PeekNormal(0.5f, 0.1f);
    ASSERT_GT(attackPause, 0.1f);
    Attack(brute, hero, false);
    EXPECT_EQ(Info(hero).mNextAttackDeadline, attackPause);
    struct Probe {
        float after;
        bool throttled;
    };
    for (const Probe& p : {Probe{0.0f, false}, Probe{attackPause - 0.02f, false}, Probe{attackPause + 0.02f, true}}) {
        mSim->SetTime(10.0f + p.after);
        EXPECT_EQ(mStrategizer->AICanAttackCharacter(brute, hero, true), p.throttled) << p.after;
        EXPECT_TRUE(mStrategizer->AICanAttackCharacter(brute, hero, false)) << p.after;
        EXPECT_TRUE(mStrategizer->AICanShootCharacter(brute, hero)) << "a melee attack leaves shots alone";
    }

    mSim->SetTime(20.0f);
    const float shotPause = PeekNormal(3.0f, 1.0f);
    Attack(brute, hero, true);
    EXPECT_EQ(Info(hero).mNextShotDeadline, shotPause);
    EXPECT_FALSE(mStrategizer->AICanShootCharacter(brute, hero));
    EXPECT_TRUE(mStrategizer->AICanAttackCharacter(brute, hero, true)) << "a shot leaves melee alone";
    mSim->SetTime(20.0f + shotPause + 0.02f);
    EXPECT_TRUE(mStrategizer->AICanShootCharacter(brute, hero));

    // An attack on an item that is no target changes nothing.
    const uint32_t seed = mSim->GetRng().GetSeed();
    Attack(hero, brute, false);
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);
    EXPECT_EQ(mStrategizer->FindTargetInfo(brute->GetGUID()), nullptr);
}

TEST_F(StrategizerTest, HitTargetsRecoverBeforeTheNextBlow)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* brute = Add("melee", 0, 300);
    mStrategizer->Update(0.0f);
    mSim->SetTime(5.0f);

    hero->State()->mTags.insert(Util::HashI("hit"));
    EXPECT_FALSE(mStrategizer->AICanAttackCharacter(brute, hero, false));
    EXPECT_FALSE(mStrategizer->AICanShootCharacter(brute, hero));
    hero->State()->mTags.clear();

    const float hitPause = PeekNormal(1.0f, 0.2f);
    Damage(hero, brute);
    EXPECT_EQ(Info(hero).mNextHitDeadline, hitPause);
    for (float since : {0.0f, hitPause - 0.01f, hitPause + 0.01f}) {
        hero->Fight()->mSinceAttacked = since;
        const bool clear = since > hitPause;
        EXPECT_EQ(mStrategizer->AICanAttackCharacter(brute, hero, false), clear) << since;
        EXPECT_EQ(mStrategizer->AICanShootCharacter(brute, hero), clear) << since;
    }

    // Only registered targets get a hit pause.
    const uint32_t seed = mSim->GetRng().GetSeed();
    Damage(brute, brute);
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);
}

TEST_F(StrategizerTest, GrapplingTargetsBlankOutMeleeForAWhileAndShotsThroughout)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* brute = Add("melee", 0, 300);
    mSim->SetTime(2.0f);
    mStrategizer->Update(0.0f);

    hero->Hold()->mGrappling = true;
    const float blankout = PeekNormal(5.0f, 2.0f);
    ASSERT_GT(blankout, 1.0f);
    mStrategizer->Update(0.0f);
    EXPECT_TRUE(Info(hero).mIsGrappling);
    EXPECT_EQ(Info(hero).mGrappleDeadline, blankout);
    EXPECT_EQ(Info(hero).mLastGrappleTime.GetSeconds(), mSim->GetSimTime().GetSeconds());

    // Still grappling: no new draw.
    const uint32_t seed = mSim->GetRng().GetSeed();
    mSim->Advance(0.5f);
    mStrategizer->Update(0.0f);
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);

    EXPECT_FALSE(mStrategizer->AICanAttackCharacter(brute, hero, false));
    EXPECT_FALSE(mStrategizer->AICanShootCharacter(brute, hero));
    ASSERT_FALSE(hero->Hold()->mShieldAsked.empty());
    EXPECT_EQ(hero->Hold()->mShieldAsked.back().x, brute->GetPosition().x) << "the shield is asked toward the enemy";

    hero->Hold()->mShield = true;
    EXPECT_TRUE(mStrategizer->AICanAttackCharacter(brute, hero, false)) << "a meat shield in the way allows it";
    EXPECT_TRUE(mStrategizer->AICanShootCharacter(brute, hero));
    hero->Hold()->mShield = false;

    mSim->SetTime(2.0f + blankout + 0.05f);
    EXPECT_TRUE(mStrategizer->AICanAttackCharacter(brute, hero, true)) << "the blank-out is over";
    EXPECT_FALSE(mStrategizer->AICanShootCharacter(brute, hero)) << "shots wait for the whole grapple";

    hero->Hold()->mGrappling = false;
    mStrategizer->Update(0.0f);
    EXPECT_TRUE(mStrategizer->AICanShootCharacter(brute, hero));
}

TEST_F(StrategizerTest, ShootersOutsideTheWorldHoldFire)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* gunner = Add("shooter", 0, 300);
    mSim->SetTime(1.0f);
    EXPECT_TRUE(mStrategizer->AICanShootCharacter(gunner, hero));
    gunner->Body()->SetPosition(Vect2(-50.0f, gunner->Body()->mPosition.y));
    EXPECT_FALSE(mStrategizer->AICanShootCharacter(gunner, hero));
    EXPECT_TRUE(mStrategizer->AICanAttackCharacter(gunner, hero, true));
}

// --- Target choice -----------------------------------------------------------

TEST_F(StrategizerTest, UnregisteredEnemiesGetNoTarget)
{
    Build(kLevel);
    Add("hero", 0, 500);
    auto* loner = static_cast<Item*>(mItems->AddGameItem("melee"));
    Stand(loner, 0, 100);
    mStrategizer->Update(0.0f);
    EXPECT_EQ(mStrategizer->RequestNewTarget(loner), nullptr);
    EXPECT_EQ(loner->Brain()->GetTarget(), mindtest::kNone);

    // A player is no AI: registering it does nothing.
    Item* hero2 = Add("hero", 1, 1500);
    mStrategizer->AddAIToStrategizer(hero2->GetGUID());
    EXPECT_EQ(mStrategizer->GetAIs().count(hero2->GetGUID()), 0u);
}

TEST_F(StrategizerTest, TargetChoicePrefersNearThenUnscreenedThenClosest)
{
    struct Placed {
        unsigned platform;
        float x;
        bool shimmy = false;
    };
    struct Case {
        const char* what;
        std::vector<Placed> heroes;
        std::vector<Placed> allies;  // melee enemies other than the asker
        Placed asker;
        int want;  // index into heroes
    };
    const Case cases[] = {
        {"neither near: the closer", {{1, 1250}, {0, 100}}, {}, {2, 950}, 0},
        {"a near target beats a closer far one", {{1, 1250}, {0, 100}}, {}, {0, 990}, 1},
        {"both near: the closer", {{0, 100}, {0, 700}}, {}, {0, 500}, 1},
        {"both near: an unscreened one beats a screened closer one", {{0, 600}, {0, 100}}, {{0, 550}}, {0, 500}, 1},
        {"screened on the right by the first ally only", {{0, 700}, {0, 150}}, {{0, 650}, {0, 800}}, {0, 500}, 1},
        {"both screened: the closer", {{0, 600}, {0, 300}}, {{0, 550}, {0, 350}}, {0, 500}, 0},
        {"an ally standing on the target does not screen", {{0, 600}, {0, 100}}, {{0, 600}}, {0, 500}, 0},
        {"a shimmying target is not near: straight-line distance",
         {{0, 100, true}, {1, 1250}},
         {},
         {0, 990},
         1},
        {"a tie keeps the lower GUID", {{0, 400}, {0, 600}}, {}, {0, 500}, 0},
        {"a lone target", {{1, 2000}}, {}, {0, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(kLevel);
        std::vector<Item*> heroes;
        for (const Placed& p : c.heroes) {
            heroes.push_back(Add("hero", p.platform, p.x));
            if (p.shimmy) heroes.back()->Body()->mCollisionStatus = 7;
        }
        for (const Placed& p : c.allies) Add("melee", p.platform, p.x);
        Item* asker = Add("melee", c.asker.platform, c.asker.x);
        mStrategizer->Update(0.0f);  // makes every target's record
        Sim::cGameItem* got = mStrategizer->RequestNewTarget(asker);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got, heroes[size_t(c.want)]);
        EXPECT_EQ(asker->Brain()->GetTarget(), got->GetGUID());
        EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(got->GetGUID()), 1);
    }
}

TEST_F(StrategizerTest, NoPlatformIsNobodysPlatform)
{
    Build(kLevel);
    Item* lost = Add("hero", 0, 490);
    Item* across = Add("hero", 1, 1250);
    Item* asker = Add("melee", 0, 990);
    for (Item* item : {lost, asker}) {
        item->Body()->mForcePlatform = true;
        item->Body()->mPlatform = -1;
    }
    mStrategizer->Update(0.0f);
    EXPECT_EQ(mStrategizer->RequestNewTarget(asker), across) << "neither is near: the closer one";
}

TEST_F(StrategizerTest, FartherEnemyIsScreenedButKeepsItsOnlyTarget)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 800);
    Add("melee", 0, 600);
    Item* back = Add("melee", 0, 300);
    mStrategizer->Update(0.0f);
    EXPECT_EQ(mStrategizer->RequestNewTarget(back), hero);
}

TEST_F(StrategizerTest, TargetsWithoutARecordOrDeadAreNoCandidates)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* brute = Add("melee", 0, 300);
    EXPECT_EQ(mStrategizer->RequestNewTarget(brute), nullptr) << "no record yet";
    mStrategizer->Update(0.0f);
    hero->Fight()->mDead = true;
    EXPECT_EQ(mStrategizer->RequestNewTarget(brute), nullptr);
    EXPECT_FALSE(mStrategizer->AICanTargetCharacter(brute, hero));
    hero->Fight()->mDead = false;
    EXPECT_TRUE(mStrategizer->AICanTargetCharacter(brute, hero));
    EXPECT_FALSE(mStrategizer->AICanTargetCharacter(brute, brute));
}

TEST_F(StrategizerTest, DamageTurnsAnEnemyToTheNearerAttackerAfterTwoSeconds)
{
    Build(kLevel);
    Item* far = Add("hero", 0, 900);
    Item* near = Add("hero", 0, 600);
    Item* farther = Add("hero", 1, 2100);
    Item* brute = Add("melee", 0, 500);
    mStrategizer->Update(0.0f);
    mSim->SetTime(10.0f);
    brute->Brain()->SetTarget(far->GetGUID());
    ASSERT_EQ(mStrategizer->GetNumGoonsTargettingTarget(far->GetGUID()), 1);

    struct Step {
        float at;
        Item* source;
        Item* want;
    };
    const Step steps[] = {
        {11.0f, near, far},      // 1 s after the change: kept
        {11.9f, near, far},      // not yet more than 2 s
        {12.5f, farther, far},   // 2.5 s, but farther than the target: kept
        {12.5f, near, near},     // 2.5 s and nearer: switched
        {13.0f, far, near},      // the change restarted the period
    };
    for (const Step& s : steps) {
        mSim->SetTime(s.at);
        Damage(brute, s.source);
        EXPECT_EQ(brute->Brain()->GetTarget(), s.want->GetGUID()) << s.at;
    }
    EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(far->GetGUID()), 0);
    EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(near->GetGUID()), 1);

    // An enemy without a target takes any registered attacker.
    Item* idle = Add("melee", 0, 100);
    mSim->SetTime(20.0f);
    Damage(idle, farther);
    EXPECT_EQ(idle->Brain()->GetTarget(), farther->GetGUID());
}

// --- Bookkeeping -------------------------------------------------------------

TEST_F(StrategizerTest, GoonsAndMeleeThreats)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* a = Add("melee", 0, 100);
    Item* b = Add("melee", 0, 200);
    Item* c = Add("melee", 0, 300);
    Item* gunner = Add("shooter", 0, 400);
    mStrategizer->GoonTarget(a->GetGUID(), hero->GetGUID());
    EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(hero->GetGUID()), 0) << "no record, no goons";
    mStrategizer->Update(0.0f);
    for (Item* item : {a, b, c, gunner}) item->Brain()->SetTarget(hero->GetGUID());
    EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(hero->GetGUID()), 4);
    EXPECT_EQ(mStrategizer->GetNumMeleeThreatsToTarget(hero), 3);
    b->Brain()->SetPassive();
    EXPECT_EQ(mStrategizer->GetNumMeleeThreatsToTarget(hero), 2);
    c->Fight()->mDead = true;
    EXPECT_EQ(mStrategizer->GetNumMeleeThreatsToTarget(hero), 1);
    EXPECT_EQ(mStrategizer->GetNumMeleeThreatsToTarget(nullptr), 0);

    // A dead goon leaves the goons and the AIs at the next update.
    mStrategizer->Update(0.0f);
    EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(hero->GetGUID()), 3);
    EXPECT_EQ(mStrategizer->GetAIs().count(c->GetGUID()), 0u);
    EXPECT_EQ(mStrategizer->GetAIs().count(a->GetGUID()), 1u);

    mStrategizer->RelinquishGoonTarget(a->GetGUID(), hero->GetGUID());
    EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(hero->GetGUID()), 2);
}

TEST_F(StrategizerTest, GoonsAreKeptInOrderAndEachOnceAsTheSaveHasThem)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* a = Add("melee", 0, 100);
    Item* b = Add("melee", 0, 200);
    Item* c = Add("melee", 0, 300);
    mStrategizer->Update(0.0f);
    for (Item* item : {c, a, b}) item->Brain()->SetTarget(hero->GetGUID());
    std::vector<uint32_t> all = {a->GetGUID(), b->GetGUID(), c->GetGUID()};
    std::sort(all.begin(), all.end());
    ASSERT_EQ(mStrategizer->GetTargetInfos().size(), 1u);
    EXPECT_EQ(Info(hero).mTargeting, all);

    // The only record's goons end the save; a save (not ours) with them out
    // of order and one twice reads as a set would: in order, each once.
    std::vector<char> bytes = Save();
    const size_t goons = bytes.size() - 3 * 4;
    const uint32_t written[3] = {all[2], all[0], all[2]};
    std::memcpy(&bytes[goons], written, sizeof(written));
    {
        Serializer in{BinaryReaderChecked(bytes)};
        mStrategizer->Serialize(in);
        ASSERT_FALSE(in.Failed());
    }
    EXPECT_EQ(Info(hero).mTargeting, (std::vector<uint32_t>{all[0], all[2]}));
    EXPECT_EQ(mStrategizer->GetNumGoonsTargettingTarget(hero->GetGUID()), 2);

    // Joining twice counts once; leaving keeps the rest in order.
    mStrategizer->GoonTarget(all[1], hero->GetGUID());
    mStrategizer->GoonTarget(all[1], hero->GetGUID());
    EXPECT_EQ(Info(hero).mTargeting, all);
    mStrategizer->RelinquishGoonTarget(all[0], hero->GetGUID());
    mStrategizer->RelinquishGoonTarget(all[0], hero->GetGUID());
    EXPECT_EQ(Info(hero).mTargeting, (std::vector<uint32_t>{all[1], all[2]}));
}

TEST_F(StrategizerTest, VanishedTargetsLeaveButTheirRecordsStayUntilReset)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    const uint32_t guid = hero->GetGUID();
    mStrategizer->Update(0.0f);
    mItems->Retire(guid);
    mItems->DoUpdate(0.0f);
    ASSERT_EQ(mItems->GetGameItemByGUID(guid), nullptr);
    mStrategizer->Update(0.0f);
    EXPECT_EQ(mStrategizer->GetTargets().count(guid), 0u);
    EXPECT_NE(mStrategizer->FindTargetInfo(guid), nullptr);
    mStrategizer->Reset();
    EXPECT_TRUE(mStrategizer->GetTargetInfos().empty());
}

TEST_F(StrategizerTest, DebugStringShowsThePausesPerTarget)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* brute = Add("melee", 0, 300);
    mStrategizer->Update(0.0f);
    mSim->SetTime(3.0f);
    AI::cStrategizer::sTargetInfo& info = mStrategizer->GetTargetInfo(hero->GetGUID());
    info.mLastAttackTime = mSim->GetSimTime();
    info.mNextAttackDeadline = 0.5f;
    cStringBuilder out(512);
    mStrategizer->GetDebugString(out);
    const std::string want = "Strat Target: " + std::to_string(hero->GetGUID()) +
                             "\n Time until attack - 0.50| hit clear| shot clear";
    EXPECT_EQ(std::string(out.c_str()), want);

    info.mNextHitDeadline = 1.0f;
    hero->Fight()->mSinceAttacked = 0.25f;
    info.mIsGrappling = true;
    info.mLastGrappleTime = mSim->GetSimTime();
    info.mGrappleDeadline = 4.0f;
    mSim->Advance(0.5f);
    out.Reset();
    mStrategizer->GetDebugString(out);
    EXPECT_NE(std::string(out.c_str()).find("attack clear| Time until hit - 0.75| shot clear| BUSY GRAPPLING"),
              std::string::npos)
        << out.c_str();
    (void)brute;
}

// --- Saving ------------------------------------------------------------------

TEST_F(StrategizerTest, SerializeRoundTripsAndRefusesBadStreams)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Add("hero", 1, 1500);
    Item* brute = Add("melee", 0, 300);
    Add("shooter", 1, 1300);
    mStrategizer->Update(0.0f);
    mSim->SetTime(7.0f);
    brute->Brain()->SetTarget(hero->GetGUID());
    Attack(brute, hero, false);
    Attack(brute, hero, true);
    Damage(hero, brute);
    const std::vector<char> saved = Save();

    Build(kLevel);  // a fresh world with an empty strategizer
    {
        Serializer in{BinaryReaderChecked(saved)};
        mStrategizer->Serialize(in);
        EXPECT_FALSE(in.Failed());
    }
    EXPECT_EQ(Save(), saved);
    EXPECT_EQ(mStrategizer->GetAIs().size(), 2u);
    EXPECT_EQ(mStrategizer->GetTargets().size(), 2u);
    ASSERT_EQ(mStrategizer->GetTargetInfos().size(), 2u);
    EXPECT_EQ(mStrategizer->GetTargetInfos().begin()->second.mTargeting.size(), 1u);

    // Every cut of the stream fails cleanly and keeps no half-read record.
    const size_t logged = mGame->Count();
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        const std::vector<char> part(saved.begin(), saved.begin() + ptrdiff_t(cut));
        Serializer in{BinaryReaderChecked(part)};
        mStrategizer->Serialize(in);
        EXPECT_TRUE(in.Failed()) << cut;
    }
    EXPECT_GT(mGame->Count(), logged);
}

TEST_F(StrategizerTest, SavedCountsAreCheckedAndRepeatedKeysKeepTheFirst)
{
    Build(kLevel);
    Item* hero = Add("hero", 0, 500);
    Item* other = Add("hero", 1, 1500);
    mStrategizer->Update(0.0f);
    mStrategizer->GetTargetInfo(hero->GetGUID()).mNextShotDeadline = 1.0f;
    mStrategizer->GetTargetInfo(other->GetGUID()).mNextShotDeadline = 2.0f;
    std::vector<char> bytes = Save();

    // Layout: AIs (count 0), targets (count 2 + two GUIDs), then the records.
    const size_t records = 4 + 4 + 8;
    const size_t firstKey = records + 4;
    const size_t entry = 4 + 3 * 8 + 4 * 4 + 1 + 4;
    std::vector<char> twice = bytes;
    std::memcpy(&twice[firstKey + entry], &twice[firstKey], 4);
    {
        Serializer in{BinaryReaderChecked(twice)};
        mStrategizer->Serialize(in);
        EXPECT_FALSE(in.Failed());
    }
    ASSERT_EQ(mStrategizer->GetTargetInfos().size(), 1u);
    EXPECT_EQ(mStrategizer->GetTargetInfos().begin()->second.mNextShotDeadline, 1.0f);

    // Counts far beyond the bytes left are refused before anything is made.
    const size_t logged = mGame->Count();
    for (size_t at : {size_t(0), size_t(4), records}) {
        std::vector<char> huge = bytes;
        const uint32_t count = 0x10000000u;
        std::memcpy(&huge[at], &count, 4);
        Serializer in{BinaryReaderChecked(huge)};
        mStrategizer->Serialize(in);
        EXPECT_TRUE(in.Failed()) << at;
        EXPECT_TRUE(mStrategizer->GetTargetInfos().empty()) << at;
    }
    EXPECT_GT(mGame->Count(), logged);
}

}  // namespace
