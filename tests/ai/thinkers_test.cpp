#include "ai/thinkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/locomotor.h"
#include "ai/path.h"
#include "foundation/hash.h"
#include "mind_world.h"

namespace {

using mindtest::Item;
using pathtest::Floor;
using pathtest::Wall;

// Platform 0 is the ground from x 0 to 1000; platform 1 (x 2600..3600) lies
// beyond a gap no jump crosses; platform 2 (x 300..700) floats 120 above the
// middle of the ground.
const std::vector<pathtest::Seg> kGapLevel = {Floor(0, 1000, 100), Floor(2600, 3600, 100), Floor(300, 700, 220)};

class ThinkerTest : public mindtest::MindWorld {
protected:
    AI::cLocomotor& Loco(Item* item) { return *item->Brain()->GetLocomotor(); }
    AI::cPathfinder& Pathfinder() { return *mSim->GetComponent<AI::cPathfinder>(); }
    // Records the way from the item to the platform as blocked, as a failed search does.
    void LearnBlocked(Item* item, Item* target)
    {
        AI::cPath path;
        Pathfinder().Update(0.0f);
        ASSERT_FALSE(
            Pathfinder().CalculatePath(item->GetPosition(), target->GetPosition(), Loco(item).GetCaps(), path));
        ASSERT_TRUE(Loco(item).CanDefinitelyNotGetToPlatform(unsigned(target->Body()->GetEffectivePlatformID())));
    }
    // One think as the brain runs it, after the locomotor forgot the last order.
    int Think(Item* item, AI::cThinker& thinker)
    {
        Loco(item).PreFrame();
        return thinker.Think();
    }
    // The draws a cant-reach spot takes, from a copy of the generator.
    struct Spot {
        float pos;
        float deadline;
    };
    Spot PeekSpot(float lo, float hi) const
    {
        cDeterministicRand copy = mSim->GetRng();
        const float u = float(copy.GetUnit());
        const float pause = copy.GetNormalSingle(3.0f, 1.5f);
        return {lo + (hi - lo) * u, pause};
    }
    template <class T>
    T* Find(Item* item)
    {
        for (const auto& thinker : item->Brain()->GetThinkers())
            if (T* found = dynamic_cast<T*>(thinker.get())) return found;
        ADD_FAILURE() << "no such thinker";
        return nullptr;
    }
};

// --- Attack ------------------------------------------------------------------

TEST_F(ThinkerTest, BrainsGetTheThinkersOfTheirRole)
{
    Build(kGapLevel);
    struct Case {
        const char* name;
        std::vector<std::string> thinkers;
    };
    for (const Case& c : {Case{"melee", {"Attack", "CantReach"}}, Case{"shooter", {"Shooter", "CantReach"}},
                          Case{"guard", {}}}) {
        Item* item = Add(c.name, 0, 100);
        std::vector<std::string> got;
        for (const auto& thinker : item->Brain()->GetThinkers()) got.push_back(thinker->GetName());
        EXPECT_EQ(got, c.thinkers) << c.name;
        EXPECT_EQ(item->Brain()->GetCantReachThinker() != nullptr, !c.thinkers.empty()) << c.name;
    }
}

TEST_F(ThinkerTest, AttackThinkerChasesOntoTheTargetPlatform)
{
    Build(kGapLevel);
    Item* brute = Add("melee", 0, 100);
    Item* hero = Add("hero", 0, 800);
    AI::cAttackThinker attack(brute);
    const AI::cLocomotor::sBehaviourDest& dest = Loco(brute).GetBehaviourDest();

    EXPECT_EQ(Think(brute, attack), 1);
    EXPECT_EQ(attack.GetDebugString(), "Has no target");

    brute->Brain()->SetTarget(hero->GetGUID());
    EXPECT_EQ(Think(brute, attack), 3);
    EXPECT_EQ(attack.GetDebugString(), "On same platform! Go get em!");
    EXPECT_FALSE(dest.mValid);

    Stand(hero, 2, 500);
    EXPECT_EQ(Think(brute, attack), 2);
    EXPECT_EQ(attack.GetDebugString(), "Go to the target platform");
    EXPECT_TRUE(dest.mValid);
    EXPECT_EQ(dest.mPlatform, 2u);
    EXPECT_FALSE(dest.mCareAboutPosition);
    EXPECT_TRUE(attack.IsActiveLastTick());

    Stand(hero, 1, 3000);
    LearnBlocked(brute, hero);
    EXPECT_EQ(Think(brute, attack), 1) << "a known-blocked platform is left to the next thinker";
    EXPECT_FALSE(dest.mValid);
}

// --- Cant reach --------------------------------------------------------------

TEST_F(ThinkerTest, CantReachSpotLiesInTheWindowTowardTheTarget)
{
    struct Case {
        const char* what;
        float tx;
        float lo, hi;
        Vect2 boundsMin{0, 0}, boundsMax{5120, 2560};
    };
    // The own platform runs from 0 to 1000.
    const Case cases[] = {
        {"beyond the right end: 384 from it", 2000, 616, 1000},
        {"beyond the left end: 384 from it", -300, 0, 384},
        {"above the middle: centred on the target", 500, 308, 692},
        {"above near the right end: clamped to the platform", 900, 708, 1000},
        {"above near the left end: clamped to the platform", 50, 0, 242},
        {"the world's bounds clamp first", -300, 100, 384, Vect2(100, 0), Vect2(5120, 2560)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(kGapLevel);
        mSim->SetBounds(c.boundsMin, c.boundsMax);
        Item* brute = Add("melee", 0, 400);
        Item* hero = Add("hero", 1, 3000);
        hero->Body()->SetPosition(Vect2(c.tx, hero->Body()->mPosition.y));  // still on platform 1 as far as anyone asks
        brute->Brain()->SetTarget(hero->GetGUID());
        mSim->SetTime(5.0f);
        AI::cCantReachThinker thinker(brute);
        const Spot want = PeekSpot(c.lo, c.hi);
        EXPECT_EQ(Think(brute, thinker), 2);
        EXPECT_EQ(thinker.GetDebugString(), "Go to proj");
        EXPECT_FLOAT_EQ(thinker.GetDestPos(), want.pos);
        EXPECT_GE(thinker.GetDestPos(), c.lo);
        EXPECT_LE(thinker.GetDestPos(), c.hi);
        EXPECT_FLOAT_EQ(thinker.GetDestDeadline().GetSeconds(), 5.0f + want.deadline);
        const AI::cLocomotor::sBehaviourDest& dest = Loco(brute).GetBehaviourDest();
        EXPECT_TRUE(dest.mValid);
        EXPECT_TRUE(dest.mCareAboutPosition);
        EXPECT_EQ(dest.mPlatform, 0u);
        EXPECT_NEAR(dest.mPosition, want.pos, 0.01f);
        EXPECT_EQ(dest.mFacing, want.pos < c.tx) << "faces the target from the spot";
    }
}

TEST_F(ThinkerTest, CantReachKeepsItsSpotUntilTheDeadline)
{
    Build(kGapLevel);
    Item* brute = Add("melee", 0, 400);
    Item* hero = Add("hero", 1, 3000);
    brute->Brain()->SetTarget(hero->GetGUID());
    mSim->SetTime(1.0f);
    AI::cCantReachThinker thinker(brute);
    ASSERT_EQ(Think(brute, thinker), 2);
    const float spot = thinker.GetDestPos();
    const float deadline = thinker.GetDestDeadline().GetSeconds();
    ASSERT_GT(deadline, 1.2f);

    const uint32_t seed = mSim->GetRng().GetSeed();
    for (float t : {1.1f, deadline - 0.05f}) {
        mSim->SetTime(t);
        EXPECT_EQ(Think(brute, thinker), 2);
        EXPECT_EQ(thinker.GetDestPos(), spot) << t;
        EXPECT_EQ(mSim->GetRng().GetSeed(), seed) << "no new draw while the spot holds";
    }
    mSim->SetTime(deadline + 0.05f);
    const Spot next = PeekSpot(616, 1000);
    EXPECT_EQ(Think(brute, thinker), 2);
    EXPECT_FLOAT_EQ(thinker.GetDestPos(), next.pos);

    // A reset, as after a step without thinking, chooses anew at once.
    thinker.Reset();
    const Spot fresh = PeekSpot(616, 1000);
    EXPECT_EQ(Think(brute, thinker), 2);
    EXPECT_FLOAT_EQ(thinker.GetDestPos(), fresh.pos);
}

TEST_F(ThinkerTest, CantReachHoldsStillOffAnyPlatformAndPassesOnTheTargetsOwn)
{
    Build(kGapLevel);
    Item* brute = Add("melee", 0, 400);
    Item* hero = Add("hero", 1, 3000);
    AI::cCantReachThinker thinker(brute);
    EXPECT_EQ(Think(brute, thinker), 1) << "no target";
    brute->Brain()->SetTarget(hero->GetGUID());
    mSim->SetTime(1.0f);
    ASSERT_EQ(Think(brute, thinker), 2);
    const float spot = thinker.GetDestPos();

    brute->Body()->mForcePlatform = true;
    brute->Body()->mPlatform = -1;
    const uint32_t seed = mSim->GetRng().GetSeed();
    EXPECT_EQ(Think(brute, thinker), 2);
    EXPECT_FALSE(Loco(brute).GetBehaviourDest().mValid) << "held without an order";
    EXPECT_EQ(thinker.GetDebugString(), "Go to proj") << "the text stays";
    EXPECT_TRUE(thinker.IsGoingToDest());
    EXPECT_EQ(thinker.GetDestPos(), spot);
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);

    brute->Body()->mPlatform = 1;
    EXPECT_EQ(Think(brute, thinker), 1);
    EXPECT_EQ(thinker.GetDebugString(), "on right platform");
}

TEST_F(ThinkerTest, MeleeEnemyThatCannotReachItsTargetPacesItsOwnPlatform)
{
    Build(kGapLevel);
    Item* brute = Add("melee", 0, 300);
    Item* hero = Add("hero", 1, 3000);
    mSim->SetTime(1.0f);
    brute->Brain()->SetTarget(hero->GetGUID());
    LearnBlocked(brute, hero);
    const Spot want = PeekSpot(616, 1000);
    brute->Brain()->Update(0.0f);
    auto& thinkers = brute->Brain()->GetThinkers();
    EXPECT_EQ(thinkers[0]->GetLastReturn(), 1);
    EXPECT_EQ(thinkers[1]->GetLastReturn(), 2);
    EXPECT_TRUE(brute->Brain()->GetThoughtControl());
    cVariant value;
    ASSERT_TRUE(brute->Brain()->GetValue(Util::HashI("cantreachtarget"), value));
    EXPECT_TRUE(value.GetBool());
    const AI::cLocomotor::sBehaviourDest& dest = Loco(brute).GetBehaviourDest();
    EXPECT_NEAR(dest.mPosition, want.pos, 0.01f);
    EXPECT_TRUE(dest.mFacing) << "faces the target on the right";
}

// --- Shooting ----------------------------------------------------------------

// The shooter's ledge is platform 1 (x 1000..1600 at y 500) over the ground
// (platform 0, x 0..3000); platform 2 (x 1900..2600 at y 700) is up and to
// the right.
const std::vector<pathtest::Seg> kShooterLevel = {Floor(0, 3000, 100), Floor(1000, 1600, 500),
                                                  Floor(1900, 2600, 700)};

TEST_F(ThinkerTest, ShooterChoosesItsSpotByWhereTheTargetIs)
{
    struct Case {
        const char* what;
        std::vector<pathtest::Seg> extra;  // added to the level
        unsigned heroPlatform;
        float heroX;
        float shooterX;
        bool facingRight;
        bool facingEdge;
        int action;
        const char* text;
        float destPos;  // NaN: not set
    };
    const float kUnset = -1.0f;
    const Case cases[] = {
        {"same platform", {}, 1, 1500, 1100, true, false, 4, "already on same platform", kUnset},
        {"above, 1000 away, in view", {}, 2, 2080, 1100, true, false, 3, "shoot up at the ledge", kUnset},
        {"above but beyond 1280", {}, 2, 2500, 1050, true, false, 4,
         "target is above me. . . and I can't see him. get into a better position", kUnset},
        {"above behind a wall", {Wall(1800, 400, 900)}, 2, 2080, 1100, true, false, 4,
         "target is above me. . . and I can't see him. get into a better position", kUnset},
        {"below, right of the ledge", {}, 0, 2000, 1200, true, false, 1, "go to the right edge", 1568},
        {"below, left of the ledge", {}, 0, 500, 1200, true, false, 0, "go to the left edge", 1032},
        {"below right, at the edge facing it", {}, 0, 2000, 1590, true, true, 2, "shoot down from the ledge", 1590},
        {"below right, at the edge facing away", {}, 0, 2000, 1590, false, true, 1, "go to the right edge", 1568},
        {"below left, at the edge facing it", {}, 0, 500, 1010, false, true, 2, "shoot down from the ledge", 1010},
        {"below, under the ledge", {}, 0, 1300, 1200, true, false, 4, "meh. no edge to run to", kUnset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<pathtest::Seg> level = kShooterLevel;
        level.insert(level.end(), c.extra.begin(), c.extra.end());
        Build(level);
        Item* gunner = Add("shooter", 1, c.shooterX, c.facingRight);
        gunner->Body()->mFacingEdge = c.facingEdge;
        Item* hero = Add("hero", c.heroPlatform, c.heroX);
        gunner->Brain()->SetTarget(hero->GetGUID());
        AI::cShootingThinker thinker(gunner);
        EXPECT_EQ(thinker.GetNewAction(), c.action);
        EXPECT_EQ(thinker.GetDebugString(), c.text);
        if (c.destPos != kUnset)
            EXPECT_EQ(thinker.GetDestPos(), c.destPos);
        else
            EXPECT_EQ(thinker.GetDestPos(), 0.0f);
    }
}

TEST_F(ThinkerTest, ShooterTextsForMissingTargetsAndPlatforms)
{
    Build(kShooterLevel);
    Item* gunner = Add("shooter", 1, 1200);
    Item* hero = Add("hero", 0, 2000);
    AI::cShootingThinker thinker(gunner);
    EXPECT_EQ(thinker.GetNewAction(), 4);
    EXPECT_EQ(thinker.GetDebugString(), "no target");
    EXPECT_EQ(Think(gunner, thinker), 1);
    EXPECT_EQ(thinker.GetDebugString(), "no target");

    gunner->Brain()->SetTarget(hero->GetGUID());
    hero->Body()->mForcePlatform = true;
    hero->Body()->mPlatform = 99;
    EXPECT_EQ(thinker.GetNewAction(), 4);
    EXPECT_EQ(thinker.GetDebugString(), "invalid platform");
}

TEST_F(ThinkerTest, ShooterOrdersPerAction)
{
    Build(kShooterLevel);
    Item* gunner = Add("shooter", 1, 1200);
    Item* hero = Add("hero", 0, 2000);
    gunner->Brain()->SetTarget(hero->GetGUID());
    AI::cShootingThinker thinker(gunner);
    const AI::cLocomotor::sBehaviourDest& dest = Loco(gunner).GetBehaviourDest();

    EXPECT_EQ(Think(gunner, thinker), 2);
    EXPECT_EQ(thinker.GetAction(), 1);
    EXPECT_EQ(thinker.GetSpawnPlatform(), 1u);
    EXPECT_TRUE(dest.mValid && dest.mCareAboutPosition && dest.mFacing);
    EXPECT_FLOAT_EQ(dest.mPosition, 1568.0f);

    Stand(hero, 0, 500);
    EXPECT_EQ(Think(gunner, thinker), 2);
    EXPECT_EQ(thinker.GetAction(), 0);
    EXPECT_FALSE(dest.mFacing);
    EXPECT_FLOAT_EQ(dest.mPosition, 1032.0f);

    Stand(hero, 2, 2080);
    EXPECT_EQ(Think(gunner, thinker), 2);
    EXPECT_EQ(thinker.GetAction(), 3);
    EXPECT_TRUE(dest.mValid && dest.mFacingOnly);

    Stand(gunner, 1, 1590, true);
    gunner->Body()->mFacingEdge = true;
    Stand(hero, 0, 2000);
    EXPECT_EQ(Think(gunner, thinker), 2);
    EXPECT_EQ(thinker.GetAction(), 2);
    EXPECT_FALSE(dest.mValid) << "a clear shot down needs no order";
    EXPECT_FALSE(thinker.IsBlocked());
}

TEST_F(ThinkerTest, ShooterWaitsOutABlockedViewOnlyAwayFromItsSpawnPlatform)
{
    // A floor between the ledge's edge and the target hides the ground.
    std::vector<pathtest::Seg> level = kShooterLevel;
    level.push_back(Floor(1700, 1900, 400));
    for (const bool spawnedHere : {true, false}) {
        SCOPED_TRACE(spawnedHere ? "on the spawn platform" : "away from it");
        Build(level);
        Item* hero = Add("hero", 0, 2000);
        Item* gunner = Add("shooter", spawnedHere ? 1 : 0, spawnedHere ? 1590 : 200, true);
        gunner->Brain()->SetTarget(hero->GetGUID());
        AI::cShootingThinker thinker(gunner);
        mSim->SetTime(1.0f);
        Think(gunner, thinker);  // fixes the spawn platform
        Stand(gunner, 1, 1590, true);
        gunner->Body()->mFacingEdge = true;

        mSim->SetTime(10.0f);
        EXPECT_EQ(Think(gunner, thinker), 2);
        EXPECT_EQ(thinker.GetAction(), 2);
        EXPECT_TRUE(thinker.IsBlocked());
        EXPECT_FLOAT_EQ(thinker.GetBlockedTime().GetSeconds(), 10.0f);
        struct Probe {
            float at;
            int result;
            const char* text;
        };
        const std::vector<Probe> probes =
            spawnedHere ? std::vector<Probe>{{12.9f, 2, "hang out on my spawn platform, yo."},
                                             {13.1f, 2, "hang out on my spawn platform, yo."},
                                             {100.0f, 2, "hang out on my spawn platform, yo."}}
                        : std::vector<Probe>{{12.9f, 2, "I can't see down, but wait a bit"},
                                             {13.1f, 1, "blocked! aw, screw it."},
                                             {13.2f, 1, "blocked! aw, screw it."}};
        for (const Probe& p : probes) {
            mSim->SetTime(p.at);
            EXPECT_EQ(Think(gunner, thinker), p.result) << p.at;
            EXPECT_EQ(thinker.GetDebugString(), p.text) << p.at;
            EXPECT_FLOAT_EQ(thinker.GetBlockedTime().GetSeconds(), 10.0f) << "the block began once";
        }
    }
}

TEST_F(ThinkerTest, ShooterWithoutASpotChasesOnlyAwayFromItsSpawnPlatform)
{
    Build(kShooterLevel);
    Item* hero = Add("hero", 0, 1300);  // under the ledge: no edge to run to
    Item* gunner = Add("shooter", 1, 1200);
    gunner->Brain()->SetTarget(hero->GetGUID());
    mSim->SetTime(1.0f);

    // Through the brain: the shooter passes, the cant-reach thinker paces.
    gunner->Brain()->Update(0.0f);
    auto& thinkers = gunner->Brain()->GetThinkers();
    EXPECT_EQ(thinkers[0]->GetLastReturn(), 1);
    EXPECT_EQ(thinkers[0]->GetDebugString(), "meh. no edge to run to");
    EXPECT_EQ(thinkers[1]->GetLastReturn(), 2);
    EXPECT_EQ(Loco(gunner).GetBehaviourDest().mPlatform, 1u) << "stays on its own platform";

    // Off its spawn platform it goes for the target as a melee enemy would.
    AI::cShootingThinker& thinker = *Find<AI::cShootingThinker>(gunner);
    Stand(gunner, 2, 2000);
    Stand(hero, 0, 2200);  // under platform 2: again no spot
    EXPECT_EQ(Think(gunner, thinker), 2);
    EXPECT_EQ(thinker.GetDebugString(), "Go to the target platform");
    EXPECT_EQ(Loco(gunner).GetBehaviourDest().mPlatform, 0u);
    Stand(gunner, 0, 100);
    EXPECT_EQ(Think(gunner, thinker), 3);
    EXPECT_EQ(thinker.GetDebugString(), "On same platform! Go get em!");
}

// --- Wander ------------------------------------------------------------------

// The ground (platform 0, x 0..2000), a one-way ledge 100 above it
// (platform 1, x 600..1000) to jump up through and drop from, and the
// target's platform far off (platform 2).
const std::vector<pathtest::Seg> kWanderLevel = {Floor(0, 2000, 100), Floor(600, 1000, 200, true),
                                                 Floor(2400, 3000, 100)};

class WanderTest : public ThinkerTest {
protected:
    void SetUpCast(int goons, const std::vector<pathtest::Seg>& level = kWanderLevel)
    {
        Build(level);
        mHero = Add("hero", 2, 2700);
        mWanderer = Add("melee", 0, 200);
        mStrategizer->Update(0.0f);  // the hero's record
        mWanderer->Brain()->SetTarget(mHero->GetGUID());
        for (int i = 1; i < goons; ++i) {
            Item* goon = Add("melee", 0, 150.0f - 50.0f * float(i));
            goon->Brain()->SetTarget(mHero->GetGUID());
            mGoons.push_back(goon);
        }
        mThinker = std::make_unique<AI::cWanderThinker>(mWanderer);
    }

    Item* mHero = nullptr;
    Item* mWanderer = nullptr;
    std::vector<Item*> mGoons;
    std::unique_ptr<AI::cWanderThinker> mThinker;
};

TEST_F(WanderTest, NeverStartsWithTwoMeleeThreats)
{
    SetUpCast(2);
    ASSERT_EQ(mStrategizer->GetNumMeleeThreatsToTarget(mHero), 2);
    const uint32_t seed = mSim->GetRng().GetSeed();
    for (float t : {1.0f, 5.0f, 9.0f, 30.0f}) {
        mSim->SetTime(t);
        EXPECT_EQ(Think(mWanderer, *mThinker), 1) << t;
        EXPECT_EQ(mThinker->GetPhase(), 0);
        EXPECT_FALSE(mWanderer->Brain()->IsPassive());
    }
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed) << "no destination is drawn";
    EXPECT_NEAR(mThinker->GetPhaseTimer().GetSeconds(), 33.0f, 1e-4f);
}

TEST_F(WanderTest, StartsWithThreeThreatsGoesWaitsAndComesBack)
{
    SetUpCast(3);
    ASSERT_EQ(mStrategizer->GetNumMeleeThreatsToTarget(mHero), 3);
    ASSERT_TRUE(mThinker->ShouldStartWandering());

    mSim->SetTime(1.0f);
    EXPECT_EQ(Think(mWanderer, *mThinker), 2);
    EXPECT_EQ(mThinker->GetPhase(), 1);
    EXPECT_EQ(mThinker->GetDestPlat(), 1u) << "the only other platform within 2000";
    EXPECT_GE(mThinker->GetPlatPos(), 0.0f);
    EXPECT_LE(mThinker->GetPlatPos(), 1.0f);
    EXPECT_TRUE(mWanderer->Brain()->IsPassive());
    EXPECT_EQ(mThinker->GetDebugString(), "go to new location");
    const AI::cLocomotor::sBehaviourDest& dest = Loco(mWanderer).GetBehaviourDest();
    EXPECT_TRUE(dest.mValid);
    EXPECT_EQ(dest.mPlatform, 1u);
    const float spot = 600.0f + 400.0f * mThinker->GetPlatPos();
    EXPECT_NEAR(dest.mPosition, spot, 0.01f);

    // Still walking: the order is given again.
    mSim->SetTime(1.5f);
    EXPECT_EQ(Think(mWanderer, *mThinker), 2);
    EXPECT_EQ(mThinker->GetPhase(), 1);

    // Arrived: waits a second.
    Stand(mWanderer, 1, std::min(spot + 10.0f, 995.0f));
    mSim->SetTime(2.0f);
    EXPECT_EQ(Think(mWanderer, *mThinker), 2);
    EXPECT_EQ(mThinker->GetPhase(), 2);
    EXPECT_EQ(mThinker->GetDebugString(), "wait for countdown:1.00");
    EXPECT_TRUE(mWanderer->Brain()->IsPassive());

    mSim->SetTime(3.1f);
    EXPECT_EQ(Think(mWanderer, *mThinker), 1);
    EXPECT_EQ(mThinker->GetPhase(), 0);
    EXPECT_FALSE(mWanderer->Brain()->IsPassive());
    EXPECT_NEAR(mThinker->GetPhaseTimer().GetSeconds(), 6.1f, 1e-4f);
}

TEST_F(WanderTest, ReturnsEarlyWhenTheTargetHasNoMeleeThreatsLeft)
{
    SetUpCast(3);
    mSim->SetTime(1.0f);
    ASSERT_EQ(Think(mWanderer, *mThinker), 2);
    ASSERT_EQ(mThinker->GetPhase(), 1);
    // The wanderer is passive; the others stop threatening too.
    for (Item* goon : mGoons) goon->Brain()->SetPassive();
    ASSERT_EQ(mStrategizer->GetNumMeleeThreatsToTarget(mHero), 0);
    mSim->SetTime(1.5f);
    EXPECT_EQ(Think(mWanderer, *mThinker), 1);
    EXPECT_EQ(mThinker->GetPhase(), 0);
    EXPECT_FALSE(mWanderer->Brain()->IsPassive());
    EXPECT_NEAR(mThinker->GetPhaseTimer().GetSeconds(), 4.5f, 1e-4f);
}

// A generator state whose next step is `next`, found by undoing one step.
uint32_t StateBefore(uint32_t next)
{
    constexpr uint32_t kOdd = 0x5EB0A82Fu, kShift = 0x429EAF9Du;
    uint32_t inverse = kShift;  // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2u - kShift * inverse;
    for (uint32_t target = next;; --target) {
        const uint32_t even = (0u - target) * inverse;  // from 2k: -k * kShift
        if (even < 0x80000000u) return even * 2u;
        const uint32_t odd = (kOdd - target) * inverse;  // from 2k + 1: kOdd - k * kShift
        if (odd < 0x80000000u) return odd * 2u + 1u;
    }
}

TEST_F(WanderTest, ADrawOfOnePicksTheLastPlatform)
{
    // A second ledge (platform 3) makes two candidates, listed 1 then 3.
    std::vector<pathtest::Seg> level = kWanderLevel;
    level.push_back(Floor(1200, 1500, 200, true));
    SetUpCast(3, level);
    const uint32_t state = StateBefore(0xFFFFFFFAu);
    ASSERT_GE(cDeterministicRand::Step(state), 0xFFFFFF80u);
    mSim->GetRng().SetSeed(state);
    {
        cDeterministicRand copy = mSim->GetRng();
        ASSERT_EQ(float(copy.GetUnit()), 1.0f) << "the index draw comes out as a whole";
    }
    mSim->SetTime(1.0f);
    EXPECT_EQ(Think(mWanderer, *mThinker), 2);
    EXPECT_EQ(mThinker->GetDestPlat(), 3u);
}

TEST_F(WanderTest, StartRules)
{
    SetUpCast(3);
    EXPECT_TRUE(mThinker->ShouldStartWandering()) << "off the target's platform";
    EXPECT_FALSE(mThinker->ShouldStopWandering());
    Stand(mHero, 0, 1500);
    EXPECT_FALSE(mThinker->ShouldStartWandering()) << "on the target's platform, unscreened";
    Stand(mGoons[0], 0, 800);  // now between the wanderer and the target
    mWanderer->Brain()->ClearFrameCaches();
    EXPECT_TRUE(mThinker->ShouldStartWandering()) << "screened";
    mWanderer->Brain()->SetTarget(mindtest::kNone);
    EXPECT_TRUE(mThinker->ShouldStartWandering());
    EXPECT_TRUE(mThinker->ShouldStopWandering());
}

TEST_F(WanderTest, ShootersNeverWander)
{
    SetUpCast(3);
    Item* gunner = Add("shooter", 0, 300);
    gunner->Brain()->SetTarget(mHero->GetGUID());
    AI::cWanderThinker thinker(gunner);
    for (float t : {1.0f, 10.0f}) {
        mSim->SetTime(t);
        EXPECT_EQ(Think(gunner, thinker), 1);
        EXPECT_EQ(thinker.GetPhase(), 0);
    }
}

// --- Think, reset and saving -------------------------------------------------

TEST_F(ThinkerTest, EveryKindRoundTripsItsState)
{
    Build(kShooterLevel);
    Item* gunner = Add("shooter", 1, 1200);
    Item* hero = Add("hero", 0, 2000);
    gunner->Brain()->SetTarget(hero->GetGUID());
    mSim->SetTime(2.0f);

    struct Kind {
        std::function<std::unique_ptr<AI::cThinker>()> make;
        size_t ownBytes;  // after the base's
    };
    const Kind kinds[] = {
        {[&] { return std::make_unique<AI::cAttackThinker>(gunner); }, 0},
        {[&] { return std::make_unique<AI::cCantReachThinker>(gunner); }, 4 + 1 + 8},
        {[&] { return std::make_unique<AI::cShootingThinker>(gunner); }, 4 + 4 + 1 + 8 + 4},
        {[&] { return std::make_unique<AI::cWanderThinker>(gunner); }, 4 + 4 + 4 + 8},
    };
    for (const Kind& kind : kinds) {
        std::unique_ptr<AI::cThinker> original = kind.make();
        SCOPED_TRACE(original->GetName());
        Think(gunner, *original);
        std::vector<char> bytes;
        {
            Serializer out(bytes, nullptr);
            original->Serialize(out);
        }
        const size_t baseBytes = 1 + original->GetDebugString().size() + 1 + 4;
        EXPECT_EQ(bytes.size(), baseBytes + kind.ownBytes);

        std::unique_ptr<AI::cThinker> copy = kind.make();
        {
            Serializer in{BinaryReaderChecked(bytes)};
            copy->Serialize(in);
            EXPECT_FALSE(in.Failed());
        }
        std::vector<char> again;
        {
            Serializer out(again, nullptr);
            copy->Serialize(out);
        }
        EXPECT_EQ(again, bytes);
        EXPECT_EQ(copy->GetDebugString(), original->GetDebugString());
        EXPECT_EQ(copy->GetLastReturn(), original->GetLastReturn());
    }
}

}  // namespace
