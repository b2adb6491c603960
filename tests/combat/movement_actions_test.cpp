// The movement actions read from Lua and run on items with the real physics
// object: the pounce search and its launches, dropping through one-way
// platforms, landing on enemies, scripted speeds, teleports and the item
// record changes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "combat/movement_actions.h"
#include "foundation/deterministic_rand.h"
#include "foundation/hash.h"
#include "stategraph/camera_events.h"
#include "support/log_capture.h"
#include "combat/mover_world.h"

namespace {

using movertest::kNone;
using movertest::MoverItem;
using movertest::ParseAs;
using Sim::cTargetedJumpAction;
using Util::HashI;

constexpr float kG = 941.76f;

// --- reading ------------------------------------------------------------------

TEST(MovementActionsParse, TargetedJumpKeysAndDefaults)
{
    struct Case {
        const char* table;
        float angle, speed, height;
        bool predict;
        float minSpeed, maxSpeed;
    };
    const Case cases[] = {
        {"{}", 0.0f, 0.0f, 384.0f, false, 576.0f, 1728.0f},
        {"{ defaultangle = 0.5, defaultspeed = 600, maxheight = 0, predict = true, minspeed = 100, maxspeed = 200 }",
         0.5f, 600.0f, 0.0f, true, 100.0f, 200.0f},
        {"{ predict = 1, maxheight = 'high', minspeed = {} }", 0.0f, 0.0f, 384.0f, false, 576.0f, 1728.0f},
    };
    for (const Case& c : cases) {
        auto a = ParseAs<cTargetedJumpAction>(c.table);
        ASSERT_NE(a, nullptr);
        EXPECT_FLOAT_EQ(a->mDefaultAngle, c.angle) << c.table;
        EXPECT_FLOAT_EQ(a->mDefaultSpeed, c.speed) << c.table;
        EXPECT_FLOAT_EQ(a->mMaxHeight, c.height) << c.table;
        EXPECT_EQ(a->mPredict, c.predict) << c.table;
        EXPECT_FLOAT_EQ(a->mMinSpeed, c.minSpeed) << c.table;
        EXPECT_FLOAT_EQ(a->mMaxSpeed, c.maxSpeed) << c.table;
    }
}

TEST(MovementActionsParse, SetSpeedChoosesOneModeInOrder)
{
    using M = Sim::cSetSpeedAction;
    struct Case {
        const char* table;
        M::eMode mode;
        Vect2 vector;
        float speed, multiplier, noise;
        bool absX, absY;
    };
    const Case cases[] = {
        {"{}", M::MODE_NONE, {0, 0}, 0, 1, 0, false, false},
        {"{ multiplier = 0 }", M::MODE_MULTIPLY, {0, 0}, 0, 0, 0, false, false},
        // The ground speed wins over everything and keeps the multiplier read before it.
        {"{ multiplier = 2, groundspeed = 300, airspeed = {1, 2}, noise = 5 }", M::MODE_GROUNDSPEED, {0, 0}, 300, 2, 5,
         false, false},
        {"{ multiplier = 2, airspeed = {300, 0}, aijump = true }", M::MODE_AIRVELOCITY, {300, 0}, 0, 2, 0, false,
         false},
        {"{ aijump = true, knockback = true }", M::MODE_AIJUMP, {0, 0}, 0, 1, 0, false, false},
        {"{ aijump = false, knockback = true }", M::MODE_KNOCKBACK, {0, 0}, 0, 1, 0, false, false},
        {"{ aijump = 1, shimmyspeed = {-4, 5} }", M::MODE_SHIMMYVELOCITY, {-4, 5}, 0, 1, 0, false, false},
        {"{ airspeed = {1}, absoluteX = true, absoluteY = 1 }", M::MODE_NONE, {0, 0}, 0, 1, 0, true, false},
        {"{ groundspeed = '12' }", M::MODE_GROUNDSPEED, {0, 0}, 12, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        auto a = ParseAs<M>(c.table);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->mMode, c.mode) << c.table;
        EXPECT_FLOAT_EQ(a->mVector.x, c.vector.x) << c.table;
        EXPECT_FLOAT_EQ(a->mVector.y, c.vector.y) << c.table;
        EXPECT_FLOAT_EQ(a->mSpeed, c.speed) << c.table;
        EXPECT_FLOAT_EQ(a->mMultiplier, c.multiplier) << c.table;
        EXPECT_FLOAT_EQ(a->mNoise, c.noise) << c.table;
        EXPECT_EQ(a->mAbsoluteX, c.absX) << c.table;
        EXPECT_EQ(a->mAbsoluteY, c.absY) << c.table;
    }
}

TEST(MovementActionsParse, OperationsOutsideTheirRangeDoNothing)
{
    using P = Sim::cChangePositioningAction;
    using D = Sim::cDepthAction;
    struct Case {
        const char* table;
        P::eOperation positioning;
        D::eOperation depthOp;
        int32_t depth;
    };
    const Case cases[] = {
        {"{}", P::OP_NONE, D::OP_NONE, 0},
        {"{ action = 0 }", P::OP_BEHIND, D::OP_RESTORE, 0},
        {"{ action = 1, depth = -7.9 }", P::OP_FRONT, D::OP_SET, -7},
        {"{ action = 2.9, depth = 12 }", P::OP_MAIN, D::OP_NONE, 12},
        {"{ action = 7 }", P::OP_NONE, D::OP_NONE, 0},
        {"{ action = -1 }", P::OP_NONE, D::OP_NONE, 0},
        {"{ action = 'front' }", P::OP_NONE, D::OP_NONE, 0},
    };
    for (const Case& c : cases) {
        auto p = ParseAs<P>(c.table);
        auto d = ParseAs<D>(c.table);
        ASSERT_TRUE(p && d);
        EXPECT_EQ(p->mOperation, c.positioning) << c.table;
        EXPECT_EQ(d->mOperation, c.depthOp) << c.table;
        EXPECT_EQ(d->mDepth, c.depth) << c.table;
    }
}

TEST(MovementActionsParse, TargetsBonesCornersAndEvents)
{
    auto teleport = ParseAs<Sim::cTeleportAction>("{ target = {10, -20}, PlaceOnGround = false }");
    EXPECT_EQ(teleport->mTarget, Vect2(10, -20));
    EXPECT_FALSE(teleport->mPlaceOnGround);
    auto teleportDefault = ParseAs<Sim::cTeleportAction>("{ target = {5}, placeonground = false }");
    EXPECT_EQ(teleportDefault->mTarget, Vect2(0, 0));
    EXPECT_TRUE(teleportDefault->mPlaceOnGround);  // keys match exactly

    auto pin = ParseAs<Sim::cPinAction>("{ bone = 'Hand_L' }");
    EXPECT_EQ(pin->mBone, HashI("hand_l"));
    EXPECT_FALSE(pin->mUnpin);
    auto unpin = ParseAs<Sim::cPinAction>("{ unpin = true }");
    EXPECT_EQ(unpin->mBone, 0u);
    EXPECT_TRUE(unpin->mUnpin);

    auto bounds = ParseAs<Sim::cSetBoundsAction>("{ p1 = {-100, -50}, p2 = {300, 400} }");
    EXPECT_FALSE(bounds->mReset);
    EXPECT_EQ(bounds->mP1, Vect2(-100, -50));
    EXPECT_EQ(bounds->mP2, Vect2(300, 400));

    EXPECT_EQ(ParseAs<Sim::cLandOnEnemyAction>("{ event = 'Grabbed' }")->mEvent, HashI("grabbed"));
    EXPECT_EQ(ParseAs<Sim::cLandOnEnemyAction>("{}")->mEvent, 0u);
}

// --- the pounce ---------------------------------------------------------------

class Pounce : public movertest::MoverWorld {
protected:
    void SetUp() override
    {
        MoverWorld::SetUp();
        Define("hero", "player", "Radius = 16, CollisionHeight = 64");
        Define("thug", "ai", "Radius = 16", "Combat = { CanBeGrappled = true }");
        Define("shy", "ai", "Radius = 16", "Tags = { 'nopounce' }");
        Define("crate", "prop", "Radius = 16");
        Define("hugger", "ai", "Radius = 16", "Combat = { LandingTarget = { 40, 10 } }");
    }
    void Floor(float x0 = -3000.0f, float x1 = 3000.0f)
    {
        test_support::LevelBuilder builder;
        builder.Floor(x0, x1, 0.0f);
        UseLevel(builder.Build());
    }
    std::unique_ptr<cTargetedJumpAction> mJump = ParseAs<cTargetedJumpAction>("{}");
};

TEST_F(Pounce, CandidatesAheadOnAnotherTeamInSight)
{
    struct Case {
        const char* name;
        const char* type;
        float x;
        int team;
        bool dead;
        int bounds;  // 0 far away; 1 round the pouncer only; 2 round neither
        float wallTop;  // a wall at x = 200 up to this height; 0 for none
        bool chosen;
    };
    const Case cases[] = {
        {"ahead", "thug", 400, 1, false, 0, 0, true},
        {"behind", "thug", -400, 1, false, 0, 0, false},
        {"own team", "thug", 400, 0, false, 0, 0, false},
        {"nopounce", "shy", 400, 1, false, 0, 0, false},
        {"not a character", "crate", 400, 1, false, 0, 0, false},
        {"dead", "thug", 400, 1, true, 0, 0, false},
        {"outside the pouncer's bounds", "thug", 400, 1, false, 1, 0, false},
        {"both outside the bounds", "thug", 400, 1, false, 2, 0, true},
        {"wall across the sight line", "thug", 400, 1, false, 0, 400, false},
        {"wall below the sight line", "thug", 400, 1, false, 0, 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        test_support::LevelBuilder builder;
        builder.Floor(-3000.0f, 3000.0f, 0.0f);
        if (c.wallTop > 0.0f) builder.Wall(200.0f, 0.0f, c.wallTop, -1);
        UseLevel(builder.Build());
        if (c.bounds == 1) mSim->SetBounds(Vect2(-300, -300), Vect2(300, 300));
        if (c.bounds == 2) mSim->SetBounds(Vect2(100, -300), Vect2(300, 300));
        MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0);
        MoverItem* enemy = AddStanding(c.type, Vect2(c.x, 0), c.team);
        ASSERT_TRUE(hero && enemy);
        if (c.dead) enemy->RealCombat()->KillOutright();
        unsigned target = 12345;
        Vect2 velocity(1, 1);
        const bool found = mJump->CalculatePounce(hero, target, velocity);
        EXPECT_EQ(found, c.chosen);
        EXPECT_EQ(target, c.chosen ? enemy->mGUID : kNone);
        if (!c.chosen) {
            EXPECT_EQ(velocity, Vect2(0, 0));
        }
        if (c.chosen) {
            EXPECT_GT(velocity.x, 0.0f);
        }
    }
}

TEST_F(Pounce, ABrainTargetIsTheOnlyCandidateWhateverItIs)
{
    Floor();
    MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0);
    MoverItem* ahead = AddStanding("thug", Vect2(300, 0), 1);
    MoverItem* friendBehind = AddStanding("thug", Vect2(-400, 0), 0);
    ASSERT_TRUE(hero && ahead && friendBehind);
    movertest::FakeBrain* brain = hero->AddBrain();

    unsigned target = kNone;
    Vect2 velocity;
    ASSERT_TRUE(mJump->CalculatePounce(hero, target, velocity));
    EXPECT_EQ(target, ahead->mGUID);  // no target character: the usual search

    brain->mTarget = friendBehind->mGUID;
    ASSERT_TRUE(mJump->CalculatePounce(hero, target, velocity));
    EXPECT_EQ(target, friendBehind->mGUID);
    EXPECT_LT(velocity.x, 0.0f);  // turned towards it

    brain->mTarget = 987654;  // names no item: the usual search again
    ASSERT_TRUE(mJump->CalculatePounce(hero, target, velocity));
    EXPECT_EQ(target, ahead->mGUID);
}

TEST_F(Pounce, InTheAirOnlyWhilePouncing)
{
    struct Case {
        bool air, pouncing, found;
    };
    const Case cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    Floor();
    MoverItem* enemy = AddStanding("thug", Vect2(-400, 0), 1);
    ASSERT_NE(enemy, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.air ? "air" : "ground") + (c.pouncing ? " pouncing" : ""));
        MoverItem* hero = c.air ? AddFlying("hero", Vect2(0, 100), 0, false) : AddStanding("hero", Vect2(0, 0), 0, false);
        ASSERT_NE(hero, nullptr);
        hero->SetTag("pouncing", c.pouncing);
        hero->GetGameItemInfo().mPounceTarget = 77;
        unsigned target = 0;
        Vect2 velocity(5, 5);
        EXPECT_EQ(mJump->CalculatePounce(hero, target, velocity), c.found);
        EXPECT_EQ(target, c.found ? enemy->mGUID : kNone);
        // An early refusal leaves the item's pounce target alone; a search clears it.
        EXPECT_EQ(hero->GetGameItemInfo().mPounceTarget, c.air && !c.pouncing ? 77u : kNone);
        mItems->Retire(hero->mGUID);
    }
}

TEST_F(Pounce, TheNearestToTheDiagonalReferencePointIsTriedFirst)
{
    // Default arc: 45 degrees at 600 reaches its apex after t = vy / g with
    // dx = vx t ~ 191; the reference point lies 2 dx ahead and 2 dx *up*
    // facing right but 2 dx *down* facing left.
    auto jump = ParseAs<cTargetedJumpAction>("{ defaultangle = 0.78539816, defaultspeed = 600, maxheight = 700 }");
    const float t = std::sin(0.78539816f) * 600.0f / kG;
    const float dx = std::cos(0.78539816f) * 600.0f * t;
    ASSERT_NEAR(dx, 191.1f, 0.1f);
    struct Case {
        bool facingRight;
        const char* chosen;
    };
    const Case cases[] = {{true, "high"}, {false, "low"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Fresh();
        const float s = c.facingRight ? 1.0f : -1.0f;
        test_support::LevelBuilder builder;
        builder.Floor(-3000.0f, 3000.0f, 0.0f).Floor(s > 0 ? 650.0f : -750.0f, s > 0 ? 750.0f : -650.0f, 380.0f);
        UseLevel(builder.Build());
        MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0, c.facingRight);
        // Low: nearer the pouncer, 17.8 across and 382 below the point facing right.
        MoverItem* low = AddStanding("thug", Vect2(s * 400.0f, 0), 1);
        // High: 318 across and 2 below it facing right; 762 above it facing left.
        MoverItem* high = AddStanding("thug", Vect2(s * 700.0f, 380.0f), 1);
        ASSERT_TRUE(hero && low && high);
        unsigned target = kNone;
        Vect2 velocity;
        ASSERT_TRUE(jump->CalculatePounce(hero, target, velocity));
        EXPECT_EQ(target, c.facingRight ? high->mGUID : low->mGUID);
    }
}

TEST_F(Pounce, CandidatesAreTriedNearestFirstAndEqualDistancesInTheActiveListsOrder)
{
    // With the default arc the reference point is the pouncer itself. A
    // ceiling over 800 leaves no arc there; 1000 and 1100 are reachable.
    struct Case {
        const char* name;
        std::vector<float> enemies;  // in the order they join the active list
        int chosen;                  // index into enemies; -1 for none
    };
    const Case cases[] = {
        {"the nearest", {1100, 1000, 1100}, 1},
        {"equal distances: the first added", {1000, 1000, 1000}, 0},
        {"the nearest has no arc: the next", {1100, 800, 1000}, 2},
        {"the nearest has no arc: the first of the equal next", {1000, 800, 1000}, 0},
        {"the nearest two have no arc", {1100, 800, 800, 1100}, 0},
        {"none has an arc", {800, 800}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        test_support::LevelBuilder builder;
        builder.Floor(-3000.0f, 3000.0f, 0.0f).Ceiling(700.0f, 900.0f, 262.0f);
        UseLevel(builder.Build());
        MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0);
        ASSERT_NE(hero, nullptr);
        std::vector<MoverItem*> enemies;
        for (float x : c.enemies) {
            enemies.push_back(AddStanding("thug", Vect2(x, 0), 1));
            ASSERT_NE(enemies.back(), nullptr);
        }
        unsigned target = kNone;
        Vect2 velocity(1, 1);
        EXPECT_EQ(mJump->CalculatePounce(hero, target, velocity), c.chosen >= 0);
        EXPECT_EQ(target, c.chosen >= 0 ? enemies[size_t(c.chosen)]->mGUID : kNone);
        if (c.chosen < 0) {
            EXPECT_EQ(velocity, Vect2(0, 0));
        }
    }
}

TEST_F(Pounce, CandidatesOutOfSightArePassedOverForTheNearestInSight)
{
    // A wall at 500 up to 300 hides the ground beyond it from the sight line
    // at 192, but not a ledge at 400 whose line passes over the wall.
    auto jump = ParseAs<cTargetedJumpAction>("{ maxheight = 700 }");
    struct Case {
        const char* name;
        bool wall;
        const char* chosen;
    };
    const Case cases[] = {{"in sight: the nearest", false, "near"}, {"behind the wall: the ledge", true, "ledge"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        test_support::LevelBuilder builder;
        builder.Floor(-3000.0f, 3000.0f, 0.0f).Floor(900.0f, 1100.0f, 400.0f);
        if (c.wall) builder.Wall(500.0f, 0.0f, 300.0f, -1);
        UseLevel(builder.Build());
        MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0);
        MoverItem* near = AddStanding("thug", Vect2(600, 0), 1);
        MoverItem* ledge = AddStanding("thug", Vect2(1000, 400), 1);
        MoverItem* far = AddStanding("thug", Vect2(1200, 0), 1);
        ASSERT_TRUE(hero && near && ledge && far);
        unsigned target = kNone;
        Vect2 velocity;
        ASSERT_TRUE(jump->CalculatePounce(hero, target, velocity));
        EXPECT_EQ(target, std::string(c.chosen) == "near" ? near->mGUID : ledge->mGUID);
    }
}

TEST_F(Pounce, ALowCeilingLowersTheApexAndLosesFarTargets)
{
    struct Case {
        float enemyX;
        bool ceiling;     // over the pouncer
        bool overTarget;  // the same height over the target
        bool found;
    };
    // The solver's arcs are steep: 800 away needs an apex of 200 at least,
    // 300 away one of 138 at the least speed.
    const Case cases[] = {{800, false, false, true},
                          {800, true, false, false},
                          {300, true, false, true},
                          {800, false, true, false},
                          {300, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enemyX) + (c.ceiling ? " under a ceiling" : "") +
                     (c.overTarget ? " with a ceiling over the target" : ""));
        Fresh();
        test_support::LevelBuilder builder;
        builder.Floor(-3000.0f, 3000.0f, 0.0f);
        // 246 above the pouncer's centre: apex at most 246 - (64 + 32) = 150.
        if (c.ceiling) builder.Ceiling(-100.0f, 100.0f, 262.0f);
        if (c.overTarget) builder.Ceiling(c.enemyX - 100.0f, c.enemyX + 100.0f, 262.0f);
        UseLevel(builder.Build());
        MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0);
        MoverItem* enemy = AddStanding("thug", Vect2(c.enemyX, 0), 1);
        ASSERT_TRUE(hero && enemy);
        unsigned target = kNone;
        Vect2 velocity;
        EXPECT_EQ(mJump->CalculatePounce(hero, target, velocity), c.found);
        if (c.found) {
            const float apex = velocity.y * velocity.y / (2.0f * kG);
            EXPECT_LT(apex, c.ceiling || c.overTarget ? 150.0f : 384.0f);
        }
    }
}

// Launches the search solved, flown forward by tests/combat/pounce_flier.py,
// which confirms each one comes down within 32 of its aim point without
// rising above its apex limit.
TEST_F(Pounce, SolvedLaunchesReachTheirTargets)
{
    struct Case {
        const char* table;
        const char* type;
        Vect2 enemy;
        bool facingRight;
        float enemySpeed;  // running along the floor
        Vect2 aim;         // where the search aimed, from the pouncer
        Vect2 launch;      // from the flier script's table
    };
    const Case cases[] = {
        {"{}", "thug", {400, 0}, true, 0, {400, 0}, {223.619675, 834.559875}},
        {"{}", "thug", {-500, 0}, false, 0, {-500, 0}, {-277.723694, 818.147644}},
        // Its landing target: 40 short of it towards the pouncer, 10 up.
        {"{}", "hugger", {400, 0}, true, 0, {360, 10}, {196.19397, 841.429688}},
        {"{}", "hugger", {-400, 0}, false, 0, {-360, 10}, {-196.19397, 841.429688}},
        {"{ maxheight = 600 }", "thug", {600, 200}, true, 0, {600, 200}, {284.18335, 1060.58655}},
        // Running: where it will be an eighth of a second on ...
        {"{}", "thug", {500, 0}, true, 160, {520, 0}, {283.509613, 835.192383}},
        // ... or, predicting, when the default jump would reach its apex.
        {"{ predict = true, defaultangle = 1, defaultspeed = 800 }", "thug", {500, 0}, true, 160, {614.369141, 0},
         {344.41507, 831.491577}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(n++) + " " + c.table);
        Fresh();
        test_support::LevelBuilder builder;
        builder.Floor(-3000.0f, 3000.0f, 0.0f);
        if (c.enemy.y > 0.0f) builder.Floor(c.enemy.x - 50.0f, c.enemy.x + 50.0f, c.enemy.y);
        UseLevel(builder.Build());
        auto jump = ParseAs<cTargetedJumpAction>(c.table);
        MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0, c.facingRight);
        MoverItem* enemy = AddStanding(c.type, c.enemy, 1);
        ASSERT_TRUE(hero && enemy);
        enemy->Body()->SetProjectionSpeed(c.enemySpeed);
        const Vect2 aim = c.aim;
        if (jump->mPredict) {
            const float t = std::sin(jump->mDefaultAngle) * jump->mDefaultSpeed / kG;
            EXPECT_NEAR(aim.x, c.enemy.x + c.enemySpeed * t, 1e-3f);
        }
        unsigned target = kNone;
        Vect2 v;
        ASSERT_TRUE(jump->CalculatePounce(hero, target, v));
        EXPECT_EQ(target, enemy->mGUID);
        EXPECT_NEAR(v.x, c.launch.x, 1e-3f);
        EXPECT_NEAR(v.y, c.launch.y, 1e-3f);

        // The contract: speed within the limits, apex below the limit, and
        // the descent through the aim's height within 32 of it.
        const float speed = v.Length();
        EXPECT_GE(speed, jump->mMinSpeed - 0.01f);
        EXPECT_LE(speed, jump->mMaxSpeed + 0.01f);
        EXPECT_LT(v.y * v.y / (2.0f * kG), jump->mMaxHeight);
        const double disc = double(v.y) * v.y - 2.0 * kG * aim.y;
        ASSERT_GE(disc, 0.0);
        const double tDown = (v.y + std::sqrt(disc)) / kG;
        EXPECT_NEAR(v.x * tDown, aim.x, 32.0);

        // Flown by the physics object at 60 Hz, it lands there too.
        Run(*jump, hero);
        hero->Body()->SetInAir();
        for (int step = 0; step < 600 && hero->Body()->mCollisionStatus == Sim::COLLISION_AIR; ++step) Step();
        EXPECT_EQ(hero->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
        EXPECT_NEAR(hero->Body()->mPosition.x, aim.x, 40.0f);
        EXPECT_NEAR(hero->Body()->mPosition.y, c.enemy.y + 16.0f, 1e-3f);
    }
}

TEST_F(Pounce, DoLinksPouncerAndTargetOrFallsBackOnTheDefaultArc)
{
    test_support::LogCapture log;
    Floor();
    auto jump = ParseAs<cTargetedJumpAction>("{ defaultangle = 0.5, defaultspeed = 600 }");
    MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0, false);
    MoverItem* enemy = AddStanding("thug", Vect2(-400, 0), 1);
    ASSERT_TRUE(hero && enemy);
    hero->Body()->SetProjectionSpeed(250.0f);

    Run(*jump, hero);
    EXPECT_EQ(hero->GetGameItemInfo().mPounceTarget, enemy->mGUID);
    EXPECT_EQ(enemy->GetGameItemInfo().mPouncer, hero->mGUID);
    Vect2 expected;
    unsigned target = kNone;
    ASSERT_TRUE(jump->CalculatePounce(hero, target, expected));
    EXPECT_EQ(hero->Body()->mAirVelocity, expected);
    EXPECT_EQ(hero->Body()->mProjectionSpeed, 0.0f);
    EXPECT_EQ(log.Count("cTargetedJumpAction::CalculatePouce took "), 1);
    EXPECT_EQ(log.Count("ms and succeeded"), 1);

    // Turned away from the only enemy: the default arc, mirrored.
    hero->Body()->TurnAround();
    Run(*jump, hero);
    EXPECT_EQ(hero->GetGameItemInfo().mPounceTarget, kNone);
    EXPECT_FLOAT_EQ(hero->Body()->mAirVelocity.x, std::cos(0.5f) * 600.0f);
    EXPECT_FLOAT_EQ(hero->Body()->mAirVelocity.y, std::sin(0.5f) * 600.0f);
    EXPECT_EQ(log.Count("ms and failed"), 1);

    // No keys and nobody reachable: the item stops.
    Run(*mJump, hero);
    EXPECT_EQ(hero->Body()->mAirVelocity, Vect2(0, 0));
}

// --- jumpdown -----------------------------------------------------------------

class JumpDown : public movertest::MoverWorld {
protected:
    void SetUp() override
    {
        MoverWorld::SetUp();
        Define("hero", "player", "Radius = 20");
    }
};

TEST_F(JumpDown, DropsClearOfThePlatformsEnds)
{
    struct Case {
        const char* name;
        float x0, x1;
        bool oneWay;
        float x;
        Vect2 expected;
    };
    const Case cases[] = {
        // Standing items sit one radius (20) above the platform at 100.
        {"two-sided floor", 0, 512, false, 256, {256, 120}},
        {"middle", 0, 512, true, 200, {200, 90}},
        {"near the start", 0, 512, true, 10, {22, 78}},
        {"near the end", 0, 512, true, 500, {490, 78}},
        {"one radius from the start", 0, 512, true, 20, {20, 90}},
        {"equally near both ends", 0, 30, true, 15, {15, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        test_support::LevelBuilder builder;
        builder.Segment(Vect2(c.x0, 100), Vect2(c.x1, 100), "", c.oneWay);
        builder.Floor(-1000.0f, 1000.0f, -200.0f);
        UseLevel(builder.Build());
        MoverItem* hero = AddStanding("hero", Vect2(c.x, 150), 0);
        ASSERT_NE(hero, nullptr);
        ASSERT_EQ(hero->Body()->mPosition.y, 120.0f);
        hero->Body()->mAirVelocity = Vect2(3, 4);
        Run(*ParseAs<Sim::cJumpDownAction>("{}"), hero);
        EXPECT_NEAR(hero->Body()->mPosition.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(hero->Body()->mPosition.y, c.expected.y, 1e-3f);
        EXPECT_EQ(hero->Body()->mAirVelocity, Vect2(3, 4));
    }
}

// --- landonenemy --------------------------------------------------------------

class LandOnEnemy : public movertest::MoverWorld {
protected:
    void SetUp() override
    {
        MoverWorld::SetUp();
        Define("hero", "player", "Radius = 16");
        Define("thug", "ai", "Radius = 16", "Combat = { CanBeGrappled = true }");
    }
    // A hero falling onto a thug just ahead of it.
    void Place(bool withGrapple)
    {
        test_support::LevelBuilder builder;
        builder.Floor(-1000.0f, 1000.0f, 0.0f);
        UseLevel(builder.Build());
        mHero = AddFlying("hero", Vect2(0, 40), 0);
        mThug = AddStanding("thug", Vect2(20, 0), 1);
        ASSERT_TRUE(mHero && mThug);
        mHero->Body()->mAirVelocity = Vect2(100, -300);
        if (withGrapple) mGrapple = mHero->AddRecordingGrapple();
    }
    std::unique_ptr<Sim::cLandOnEnemyAction> mLand = ParseAs<Sim::cLandOnEnemyAction>("{ event = 'grabbed' }");
    MoverItem* mHero = nullptr;
    MoverItem* mThug = nullptr;
    movertest::RecordingGrapple* mGrapple = nullptr;
};

TEST_F(LandOnEnemy, GrabsTheEnemyBelowAndLands)
{
    Place(true);
    Run(*mLand, mHero);
    ASSERT_EQ(mGrapple->mCalls.size(), 1u);
    const movertest::sGrappleCall& call = mGrapple->mCalls[0];
    EXPECT_EQ(call.mSlot, 0u);
    EXPECT_EQ(call.mTarget, mThug->mGUID);
    EXPECT_EQ(call.mGrapple, HashI("GRAPPLE_0"));
    EXPECT_EQ(call.mValue, 0u);
    EXPECT_TRUE(call.mFlag);
    EXPECT_EQ(mThug->CountEvents("grabbed"), 1);
    // Not grappled itself: the lander lands where the enemy stands and stops.
    EXPECT_EQ(mHero->Body()->mPosition, Vect2(20, 16));
    EXPECT_EQ(mHero->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_EQ(mHero->Body()->mAirVelocity, Vect2(0, 0));
    EXPECT_EQ(mHero->CountEvents("cancelgrapple"), 0);
}

TEST_F(LandOnEnemy, RefusedOrImpossibleLandings)
{
    struct Case {
        const char* name;
        bool nograpple, onGround, grapple;
        bool moved;
        int cancel, attempted, grabbed;
    };
    const Case cases[] = {
        {"nograpple", true, false, true, false, 1, 1, 0},
        {"standing", false, true, true, false, 0, 0, 0},
        {"no grapple interface", false, false, false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Place(c.grapple);
        if (c.nograpple) mThug->SetTag("nograpple");
        if (c.onGround) {
            ASSERT_TRUE(mHero->Body()->SetOnGround(Vect2(0, 40)));
        }
        const Vect2 before = mHero->Body()->mPosition;
        Run(*mLand, mHero);
        EXPECT_EQ(mHero->Body()->mPosition != before, c.moved);
        EXPECT_EQ(mHero->CountEvents("cancelgrapple"), c.cancel);
        EXPECT_EQ(mThug->CountEvents("ATTEMPTEDGRAPPLE"), c.attempted);
        EXPECT_EQ(mThug->CountEvents("grabbed"), c.grabbed);
        if (mGrapple) {
            EXPECT_TRUE(mGrapple->mCalls.empty());
        }
        mGrapple = nullptr;
    }
}

TEST_F(LandOnEnemy, WithRealGrappleInterfacesTheLanderHoldsTheEnemy)
{
    struct Case {
        bool nograpple;
        bool held;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.nograpple ? "nograpple" : "grabbed");
        Fresh();
        Place(false);
        Sim::cGrappleInterface* mine = mHero->AddRealGrapple();
        Sim::cGrappleInterface* theirs = mThug->AddRealGrapple();
        if (c.nograpple) mThug->SetTag("nograpple");
        Run(*mLand, mHero);
        EXPECT_EQ(mine->IsGrappling(), c.held);
        EXPECT_EQ(theirs->IsGrappled(), c.held);
        EXPECT_EQ(theirs->GetGrapplerGUID(), c.held ? mHero->mGUID : kNone);
        EXPECT_FALSE(mine->IsGrappled());
        EXPECT_FALSE(theirs->IsGrappling());
        EXPECT_EQ(mHero->CountEvents("cancelgrapple"), c.nograpple ? 1 : 0);
        EXPECT_EQ(mThug->CountEvents("attemptedgrapple"), c.nograpple ? 1 : 0);
        EXPECT_EQ(mThug->CountEvents("grabbed"), c.held ? 1 : 0);
    }
}

// --- setspeed -----------------------------------------------------------------

class SetSpeed : public movertest::MoverWorld {
protected:
    void SetUp() override
    {
        MoverWorld::SetUp();
        Define("hero", "player", "Radius = 16");
        test_support::LevelBuilder builder;
        builder.Floor(-1000.0f, 1000.0f, 0.0f);
        UseLevel(builder.Build());
    }
};

TEST_F(SetSpeed, AirSpeedAddsToTheCurrentMotion)
{
    struct Case {
        const char* table;
        bool air, facingRight;
        Vect2 airVelocity;
        float projection;
        Vect2 expected;
    };
    const Case cases[] = {
        {"{ airspeed = {300, 0} }", true, false, {0, 0}, 0, {-300, 0}},
        {"{ airspeed = {300, 0}, absoluteX = false }", true, false, {50, -20}, 0, {-250, -20}},
        {"{ airspeed = {300, 0}, absoluteX = true }", true, false, {50, -20}, 0, {-300, -20}},
        {"{ airspeed = {300, 10}, absoluteY = true }", true, true, {50, -20}, 0, {350, 10}},
        // On the ground the stored, signed ground speed is the base.
        {"{ airspeed = {100, 500} }", false, true, {7, 7}, 200, {300, 500}},
        {"{ airspeed = {100, 500} }", false, false, {7, 7}, 200, {-300, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        MoverItem* hero = c.air ? AddFlying("hero", Vect2(0, 100), 0, c.facingRight)
                                : AddStanding("hero", Vect2(0, 0), 0, c.facingRight);
        ASSERT_NE(hero, nullptr);
        hero->Body()->mAirVelocity = c.airVelocity;
        hero->Body()->SetProjectionSpeed(c.projection);
        Run(*ParseAs<Sim::cSetSpeedAction>(c.table), hero);
        EXPECT_EQ(hero->Body()->mAirVelocity, c.expected);
        EXPECT_EQ(hero->Body()->mProjectionSpeed, 0.0f);
        mItems->Retire(hero->mGUID);
    }
}

TEST_F(SetSpeed, GroundSpeedDrawsNoiseOnlyWhenItCounts)
{
    MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0, false);
    ASSERT_NE(hero, nullptr);
    cDeterministicRand& rng = mSim->GetRng();
    rng.SetSeed(0x057670FD);

    Run(*ParseAs<Sim::cSetSpeedAction>("{ groundspeed = 300, noise = 0.0000005 }"), hero);
    EXPECT_EQ(hero->Body()->mProjectionSpeed, -300.0f);  // facing left
    EXPECT_EQ(rng.GetSeed(), 0x057670FDu);

    // The same draw from a copy of the generator, as the polar method makes it.
    cDeterministicRand reference;
    reference.SetSeed(0x057670FD);
    const float expected = reference.GetNormalSingle(300.0f, 40.0f);
    Run(*ParseAs<Sim::cSetSpeedAction>("{ groundspeed = 300, noise = 40 }"), hero);
    EXPECT_EQ(hero->Body()->mProjectionSpeed, -expected);
    EXPECT_EQ(rng.GetSeed(), reference.GetSeed());
    EXPECT_NE(expected, 300.0f);

    // The multiplier is ignored beside a ground speed.
    Run(*ParseAs<Sim::cSetSpeedAction>("{ groundspeed = 120, multiplier = 0 }"), hero);
    EXPECT_EQ(hero->Body()->mProjectionSpeed, -120.0f);
}

TEST_F(SetSpeed, MultiplierZeroStopsEveryMotion)
{
    MoverItem* hero = AddFlying("hero", Vect2(0, 100), 0);
    ASSERT_NE(hero, nullptr);
    hero->Body()->mAirVelocity = Vect2(30, -40);
    hero->Body()->mShimmyVelocity = Vect2(5, 6);
    hero->Body()->mProjectionSpeed = 70.0f;
    Run(*ParseAs<Sim::cSetSpeedAction>("{ multiplier = 0 }"), hero);
    EXPECT_EQ(hero->Body()->mAirVelocity, Vect2(0, 0));
    EXPECT_EQ(hero->Body()->mShimmyVelocity, Vect2(0, 0));
    EXPECT_EQ(hero->Body()->mProjectionSpeed, 0.0f);

    Run(*ParseAs<Sim::cSetSpeedAction>("{ shimmyspeed = {12, -3} }"), hero);
    EXPECT_EQ(hero->Body()->mShimmyVelocity, Vect2(12, -3));
}

TEST_F(SetSpeed, AiJumpTakesTheBrainsLaunchAndClearsTheRequest)
{
    MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0);
    ASSERT_NE(hero, nullptr);
    auto aiJump = ParseAs<Sim::cSetSpeedAction>("{ aijump = true }");
    hero->Body()->mAirVelocity = Vect2(9, 9);
    Run(*aiJump, hero);  // no brain: nothing
    EXPECT_EQ(hero->Body()->mAirVelocity, Vect2(9, 9));

    movertest::FakeBrain* brain = hero->AddBrain();
    brain->mJumpVelocity = Vect2(-150, 700);
    hero->Body()->SetProjectionSpeed(200.0f);
    Run(*aiJump, hero);
    EXPECT_EQ(hero->Body()->mAirVelocity, Vect2(-150, 700));
    EXPECT_EQ(hero->Body()->mProjectionSpeed, 0.0f);
    EXPECT_FALSE(brain->mJump);
}

TEST_F(SetSpeed, KnockbackAppliesTheStoredKnockback)
{
    MoverItem* hero = AddFlying("hero", Vect2(0, 100), 0, false);
    ASSERT_NE(hero, nullptr);
    auto knockback = ParseAs<Sim::cSetSpeedAction>("{ knockback = true }");
    Run(*knockback, hero);  // none stored: nothing
    EXPECT_EQ(hero->Body()->mAirVelocity, Vect2(0, 0));

    Sim::cCombatInterface* combat = hero->RealCombat();
    combat->mLastSuggestedKnockbackAngle = 0.0f;
    combat->mLastSuggestedKnockbackSpeed = 400.0f;
    combat->mLastSuggestedKnockbackSet = true;
    Run(*knockback, hero);
    EXPECT_EQ(hero->Body()->mAirVelocity, Vect2(-400, 0));
    EXPECT_FALSE(combat->mLastSuggestedKnockbackSet);
}

// --- teleport, pins, paths and bounds -----------------------------------------

class Placement : public movertest::MoverWorld {
protected:
    void SetUp() override
    {
        MoverWorld::SetUp();
        Define("hero", "player", "Radius = 16");
        test_support::LevelBuilder builder;
        builder.Floor(-1000.0f, 1000.0f, 0.0f).Floor(500.0f, 700.0f, 300.0f);
        UseLevel(builder.Build());
    }
};

TEST_F(Placement, TeleportLandsOrKeepsFlyingAndWarpsTheCameras)
{
    struct Case {
        const char* table;
        Vect2 position;
        int32_t status;
        Vect2 velocity;
    };
    const Case cases[] = {
        {"{ target = {600, 400} }", {600, 316}, Sim::COLLISION_GROUND, {10, 20}},
        {"{ target = {600, 400}, PlaceOnGround = false }", {600, 400}, Sim::COLLISION_AIR, {10, 20}},
        {"{ target = {5000, 400} }", {5000, 400}, Sim::COLLISION_AIR, {10, 20}},  // no ground below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        test_support::SimEventLog events(mSim->GetEventManager());
        MoverItem* hero = AddFlying("hero", Vect2(0, 100), 0);
        ASSERT_NE(hero, nullptr);
        hero->Body()->mAirVelocity = Vect2(10, 20);
        Run(*ParseAs<Sim::cTeleportAction>(c.table), hero);
        EXPECT_EQ(hero->Body()->mPosition, c.position);
        EXPECT_EQ(hero->Body()->mCollisionStatus, c.status);
        if (c.status == Sim::COLLISION_AIR) {
            EXPECT_EQ(hero->Body()->mAirVelocity, c.velocity);
        }
        // Landing may announce itself first; the warp comes once, last.
        ASSERT_FALSE(events.mHashes.empty());
        EXPECT_EQ(events.Count(HashI("OnCameraWarp")), 1);
        EXPECT_EQ(events.mHashes.back(), HashI("OnCameraWarp"));
        EXPECT_EQ(events.mPositions.back(), Vect2(0, 0));
        mItems->Retire(hero->mGUID);
    }
}

TEST_F(Placement, PinsPathsGroundAndBounds)
{
    MoverItem* hero = AddFlying("hero", Vect2(600, 350), 0);
    ASSERT_NE(hero, nullptr);
    Run(*ParseAs<Sim::cPinAction>("{ bone = 'hand' }"), hero);
    EXPECT_TRUE(hero->Body()->mPinned);
    EXPECT_EQ(hero->Body()->mPinBone, HashI("hand"));
    Run(*ParseAs<Sim::cPinAction>("{ bone = 'foot', unpin = true }"), hero);
    EXPECT_FALSE(hero->Body()->mPinned);

    Run(*ParseAs<Sim::cSetOnGroundAction>("{}"), hero);
    EXPECT_EQ(hero->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_EQ(hero->Body()->mPosition, Vect2(600, 316));

    auto path = ParseAs<Sim::cSetPhysicsPathAction>("{ path = { { time = 1, vel = {100, 0} } } }");
    Run(*path, hero);
    EXPECT_EQ(hero->Body()->mCollisionStatus, Sim::COLLISION_PATH);

    // Bounds need only the simulation.
    Sim::Context simulationOnly(*mSim);
    ParseAs<Sim::cSetBoundsAction>("{ p1 = {-100, -50}, p2 = {300, 400} }")->Do(simulationOnly);
    Vect2 min, max;
    EXPECT_FALSE(mSim->GetBounds(min, max));  // not the level's own
    EXPECT_EQ(min, Vect2(-100, -50));
    EXPECT_EQ(max, Vect2(300, 400));
    ParseAs<Sim::cSetBoundsAction>("{ reset = true, p1 = {1, 1} }")->Do(simulationOnly);
    EXPECT_TRUE(mSim->GetBounds(min, max));
    EXPECT_EQ(min, Vect2(0, 0));
}

// --- owners, positioning and depth --------------------------------------------

TEST_F(Placement, ReparentPositioningAndDepth)
{
    MoverItem* hero = AddStanding("hero", Vect2(0, 0), 0);
    ASSERT_NE(hero, nullptr);
    hero->mOwnerGUID = 5;
    hero->mGrandOwnerGUID = 6;
    auto reparent = ParseAs<Sim::cReParentAction>("{}");
    Run(*reparent, hero);  // never hit: owners stay
    EXPECT_EQ(hero->mOwnerGUID, 5u);
    EXPECT_EQ(hero->mGrandOwnerGUID, 6u);
    hero->RealCombat()->mLastAttackerHitGUID = 42;
    Run(*reparent, hero);
    EXPECT_EQ(hero->mOwnerGUID, 42u);
    EXPECT_EQ(hero->mGrandOwnerGUID, 42u);

    struct Positioning {
        const char* table;
        uint32_t expected;
    };
    const Positioning positionings[] = {
        {"{ action = 0 }", 0}, {"{ action = 1 }", 2}, {"{ action = 2 }", 1}, {"{ action = 7 }", 9}, {"{}", 9},
    };
    for (const Positioning& c : positionings) {
        hero->GetGameItemInfo().mPositioning = 9;
        Run(*ParseAs<Sim::cChangePositioningAction>(c.table), hero);
        EXPECT_EQ(hero->GetGameItemInfo().mPositioning, c.expected) << c.table;
    }

    struct Depth {
        const char* table;
        int32_t expected;
    };
    const Depth depths[] = {
        {"{ action = 1, depth = -3 }", -3}, {"{ action = 1 }", 0}, {"{ action = 0, depth = 8 }", 4}, {"{ depth = 8 }", 11},
    };
    for (const Depth& c : depths) {
        hero->GetGameItemInfo().mSpawnDepth = 4;
        hero->GetGameItemInfo().mDepth = 11;
        Run(*ParseAs<Sim::cDepthAction>(c.table), hero);
        EXPECT_EQ(hero->GetGameItemInfo().mDepth, c.expected) << c.table;
    }
}

TEST(MovementActionsNoItem, EveryActionButBoundsNeedsAnItem)
{
    const Sim::Context nothing;
    for (const char* table : {"{ airspeed = {1, 2} }", "{ multiplier = 0 }", "{ groundspeed = 3, noise = 2 }"})
        ParseAs<Sim::cSetSpeedAction>(table)->Do(nothing);
    ParseAs<cTargetedJumpAction>("{}")->Do(nothing);
    ParseAs<Sim::cJumpDownAction>("{}")->Do(nothing);
    ParseAs<Sim::cLandOnEnemyAction>("{}")->Do(nothing);
    ParseAs<Sim::cTeleportAction>("{}")->Do(nothing);
    ParseAs<Sim::cPinAction>("{}")->Do(nothing);
    ParseAs<Sim::cSetPhysicsPathAction>("{}")->Do(nothing);
    ParseAs<Sim::cSetOnGroundAction>("{}")->Do(nothing);
    ParseAs<Sim::cSetBoundsAction>("{}")->Do(nothing);
    ParseAs<Sim::cReParentAction>("{}")->Do(nothing);
    ParseAs<Sim::cChangePositioningAction>("{ action = 1 }")->Do(nothing);
    ParseAs<Sim::cDepthAction>("{ action = 1 }")->Do(nothing);
    unsigned target = 0;
    Vect2 velocity(1, 1);
    EXPECT_FALSE(ParseAs<cTargetedJumpAction>("{}")->CalculatePounce(nullptr, target, velocity));
    EXPECT_EQ(target, kNone);
    EXPECT_EQ(velocity, Vect2(0, 0));
}

}  // namespace
