// Values read and written by hashed name, the tag test, teleports and the
// wall, edge and platform questions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/string_builder.h"
#include "support/physics_world.h"

namespace {

using Sim::cPhysicsObject;
using test_support::FindSegment;
using test_support::LevelBuilder;
using test_support::PhysicsItem;

constexpr float kR = 20.0f;
constexpr float kQueryPi = std::numbers::pi_v<float>;

// What a value read must give.
struct Expect {
    enum Kind { NUMBER, BOOL, VECTOR, UNCHANGED } kind;
    float number = 0.0f;
    bool flag = false;
    Vect2 vect;
};
Expect N(float n)
{
    return {Expect::NUMBER, n, false, {}};
}
Expect B(bool b)
{
    return {Expect::BOOL, 0.0f, b, {}};
}
Expect V(float x, float y)
{
    return {Expect::VECTOR, 0.0f, false, Vect2(x, y)};
}
const Expect kUnchanged{Expect::UNCHANGED, 0.0f, false, {}};

class PhysicsQueries : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("walker", "ai", "Radius = 20");
        Define("statue", "prop", "Radius = 20, Fixed = true");
    }
    // One level for every scene: a floor from 0 to 600 that meets a wall
    // rising to a ledge at 200 with a floor on top; a low wall under a
    // ceiling that may not be climbed; a one-way floor; and a shimmy track
    // that climbs and then runs level.
    void UseSceneLevel()
    {
        UseLevel(LevelBuilder()
                     .Floor(0, 600, 0)
                     .Wall(600, 0, 200, -1)
                     .Floor(600, 900, 200)
                     .Wall(-400, 0, 100, -1, "noclimb")
                     .Ceiling(-700, -400, 100)
                     .OneWayFloor(1000, 1200, 0)
                     .ShimmyTrack({Vect2(2000, 0), Vect2(2000, 200), Vect2(2200, 200)})
                     .Build());
        mWall = FindSegment(*mMap, Vect2(600, 0), Vect2(600, 200));
        mCave = FindSegment(*mMap, Vect2(-400, 0), Vect2(-400, 100));
        ASSERT_NE(mWall, Sim::kNoID);
        ASSERT_NE(mCave, Sim::kNoID);
    }
    // A walker settled on the floor below x, facing as asked.
    PhysicsItem* Stand(float x, float y, bool facingRight)
    {
        PhysicsItem* item = Add("walker", Vect2(x, y + 50), facingRight);
        EXPECT_TRUE(item->Body()->SetOnGround(Vect2(x, y + 50)));
        item->Body()->mPhysicsRadius = kR;
        return item;
    }
    PhysicsItem* Fly(Vect2 at, Vect2 v, bool facingRight)
    {
        PhysicsItem* item = Add("walker", at, facingRight);
        item->Body()->mAirVelocity = v;
        item->Body()->mPhysicsRadius = kR;
        return item;
    }
    // On track 0, segment `index` at projection q.
    PhysicsItem* Hang(int index, float q, bool facingRight)
    {
        PhysicsItem* item = Add("walker", Vect2(), facingRight);
        item->SetTag("shimmy");
        cPhysicsObject& body = *item->Body();
        body.mCollisionStatus = Sim::COLLISION_SHIMMY;
        body.mShimmyLocation.mShimmyTrackID = 0;
        body.mShimmyLocation.mShimmySegIndex = index;
        body.mShimmyLocation.mShimmySegProjection = q;
        body.UpdateShimmyPhysics(0.0f);
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_SHIMMY);
        return item;
    }

    unsigned mWall = Sim::kNoID;
    unsigned mCave = Sim::kNoID;
};

TEST_F(PhysicsQueries, EveryValueKeyAnswersByStatus)
{
    UseSceneLevel();
    const Sim::cCollisionSegment* wall = mMap->GetCollisionSegment(mWall);

    // The scenes, each built once; the rows read them.
    std::vector<std::pair<const char*, PhysicsItem*>> scenes;
    auto scene = [&](const char* name, PhysicsItem* item) { scenes.emplace_back(name, item); };
    {
        PhysicsItem* item = Stand(200, 0, true);
        cPhysicsObject& body = *item->Body();
        body.SetProjectionSpeed(150);
        body.mLastAirVelocity = Vect2(-120, -160);
        body.mLastHitWallAngle = 0.25f;
        body.mLastLandingSpeed = 300;
        body.mLastFallHeight = 128;
        body.mIgnoreGravity = true;
        body.mAirWarpValid = true;
        scene("ground", item);
    }
    {
        PhysicsItem* item = Stand(30, 0, false);
        item->Body()->SetProjectionSpeed(150);
        scene("ground, left end ahead", item);
    }
    {
        // Walks into the corner, which stops it its radius short.
        PhysicsItem* item = Stand(560, 0, true);
        item->Body()->mProjectionSpeed = 600;
        // The ground routine alone, so the other scenes stay put.
        for (int i = 0; i < 4; ++i) item->Body()->UpdateOnGroundPhysics(kDt);
        EXPECT_EQ(item->CountEvents("ONRUNINTOWALL"), 1);
        scene("ground, against the wall", item);
    }
    {
        PhysicsItem* item = Stand(580, 0, false);
        scene("ground, wall behind", item);
    }
    {
        PhysicsItem* item = Stand(200, 0, true);
        item->Body()->mLastRunIntoWallIndex = mCave;
        scene("ground, ran into the cave", item);
    }
    scene("one-way floor", Stand(1100, 0, true));
    scene("air", Fly(Vect2(300, 100), Vect2(-200, 300), true));
    scene("air, near the wall", Fly(Vect2(520, 100), Vect2(0, 0), true));
    {
        // Off the floor near its start: the edge questions use the floor it left.
        PhysicsItem* item = Stand(30, 0, true);
        item->Body()->LeaveGround(false);
        scene("air, just off the floor", item);
    }
    {
        PhysicsItem* item = Fly(Vect2(590, 150), Vect2(0, 0), true);
        item->Body()->AttachToWallSegment(Vect2(600, 150), wall);
        item->Body()->mProjectionSpeed = 40;
        scene("wall", item);
    }
    {
        PhysicsItem* item = Fly(Vect2(590, 180), Vect2(0, 0), true);
        ASSERT_TRUE(item->Body()->AttachToLedge(wall, 30));
        scene("ledge", item);
    }
    scene("shimmy, climbing", Hang(0, 0.0f, true));
    scene("shimmy, level", Hang(1, 0.5f, true));
    scene("shimmy, level, at the end", Hang(1, 1.0f, true));
    scene("shimmy, level, facing back", Hang(1, 0.5f, false));
    {
        PhysicsItem* item = Fly(Vect2(0, 500), Vect2(0, 0), true);
        item->Body()->ChangeStatus(Sim::COLLISION_POLE);
        scene("pole", item);
    }

    struct Row {
        int scene;
        const char* key;
        Expect expect;
    };
    const float rise = std::atan2(300.0f, 200.0f);
    const Row rows[] = {
        // Position, facing, size and status.
        {0, "x", N(200)},
        {0, "y", N(kR)},
        {0, "position", V(200, kR)},
        {0, "getposition", V(200, kR)},
        {0, "facing", B(true)},
        {1, "facing", B(false)},
        {0, "radius", N(kR)},
        {0, "onground", B(true)},
        {0, "inair", B(false)},
        {6, "inair", B(true)},
        {6, "onground", B(false)},
        {9, "onwall", B(true)},
        {0, "onwall", B(false)},
        {10, "onledge", B(true)},
        {9, "onledge", B(false)},
        {11, "isshimmying", B(true)},
        {0, "isshimmying", B(false)},
        {15, "isonpole", B(true)},
        {11, "isonpole", B(false)},
        // Speeds: ground speed as stored, so negative facing left.
        {0, "groundspeed", N(150)},
        {1, "groundspeed", N(-150)},
        {1, "absgroundspeed", N(150)},
        {9, "wallspeed", N(40)},
        {6, "airspeedx", N(-200)},
        {6, "airspeedy", N(300)},
        {6, "airangle", N(rise)},
        {7, "airangle", N(0)},
        {0, "lastairspeedx", N(-120)},
        {0, "lastairspeedy", N(-160)},
        {0, "lastairangle", N(std::atan2(-160.0f, 120.0f))},
        {0, "hitwallangle", N(0.25f)},
        {0, "landingspeed", N(300)},
        {0, "lastfallheight", N(128)},
        {0, "friction", B(false)},
        {3, "friction", B(true)},
        {0, "ignoregravity", B(true)},
        {1, "ignoregravity", B(false)},
        {0, "airwarping", B(true)},
        {1, "airwarping", B(false)},
        {0, "inbounds", B(true)},
        // Platform ends: 400 ahead and 200 behind at x 200 on the floor 0..600.
        {0, "disttoendofplatform", N(400)},
        {0, "disttoendofplatformbehind", N(200)},
        {0, "disttoclosestendofplatform", N(200)},
        {1, "disttoendofplatform", N(30)},
        {1, "disttoendofplatformbehind", N(570)},
        {6, "disttoendofplatform", N(-1)},
        {6, "disttoendofplatformbehind", N(-1)},
        {6, "disttoclosestendofplatform", N(-1)},
        {0, "facingedge", B(false)},
        {1, "facingedge", B(true)},
        {0, "backtoedge", B(false)},
        {3, "backtoedge", B(true)},
        {2, "backtoedge", B(false)},
        {0, "at_platform_edge", B(false)},
        {1, "at_platform_edge", B(true)},
        {2, "at_platform_edge", B(true)},
        // Walls.
        {2, "facingwall", B(true)},
        {3, "facingwall", B(false)},
        {0, "facingwall", B(false)},
        {7, "facingwall", B(true)},
        {6, "facingwall", B(false)},
        {3, "backedupagainstwall", B(true)},
        {2, "backedupagainstwall", B(false)},
        {0, "backedupagainstwall", B(false)},
        {6, "approachingwallinair", B(true)},
        {2, "approachingwallinair", B(false)},
        {5, "touchingoneway", B(false)},
        {8, "backtoedge", B(true)},
        {8, "disttoendofplatform", N(-1)},
        {5, "ononewayplatform", B(true)},
        {0, "ononewayplatform", B(false)},
        {9, "heightofwall", N(200)},
        {0, "heightofwall", N(0)},
        {9, "distfromtopofwall", N(50)},
        {10, "distfromtopofwall", N(30)},
        {0, "distfromtopofwall", N(-1)},
        {9, "wallhasledgeattop", B(true)},
        {10, "wallhasledgeattop", B(false)},
        {0, "lookingatledgewall", B(true)},
        {1, "lookingatledgewall", B(false)},
        {6, "lookingatledgewall", B(false)},
        {0, "lookingatledgewallheight", N(200)},
        {1, "lookingatledgewallheight", kUnchanged},
        {6, "lookingatledgewallheight", kUnchanged},
        {0, "distancetoledgewall", N(400)},
        {2, "distancetoledgewall", N(kR)},
        {1, "distancetoledgewall", kUnchanged},
        // The wall last run into: the corner wall, or the cave's.
        {2, "hitcavewall", B(false)},
        {4, "hitcavewall", B(true)},
        {2, "lastrunintowallheight", N(200)},
        {4, "lastrunintowallheight", N(100)},
        {0, "lastrunintowallheight", N(-1)},
        {2, "canclimblastrunintowall", B(true)},
        {4, "canclimblastrunintowall", B(false)},
        // Shimmying: up the vertical segment facing right, then level.
        {11, "getshimmyangle", N(-0.5f * kQueryPi)},
        {12, "getshimmyangle", N(0)},
        {0, "getshimmyangle", N(0)},
        {11, "onverticalshimmy", B(true)},
        {12, "onverticalshimmy", B(false)},
        {0, "onverticalshimmy", kUnchanged},
        {11, "atbottomofverticalshimmy", B(true)},
        {12, "atbottomofverticalshimmy", B(false)},
        {11, "canshimmyforward", B(false)},
        {12, "canshimmyforward", B(true)},
        {13, "canshimmyforward", B(false)},
        {14, "canshimmyforward", B(true)},
        {0, "canshimmyforward", B(false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << scenes[size_t(row.scene)].first << ": " << row.key);
        const cPhysicsObject& body = *scenes[size_t(row.scene)].second->Body();
        cVariant value(12345.0f);
        ASSERT_TRUE(body.GetValue(Util::HashI(row.key), value));
        switch (row.expect.kind) {
            case Expect::NUMBER:
                ASSERT_EQ(value.GetType(), cVariant::TYPE_NUMBER);
                EXPECT_NEAR(value.GetNumber(), row.expect.number, 1e-4f);
                break;
            case Expect::BOOL:
                ASSERT_EQ(value.GetType(), cVariant::TYPE_BOOL);
                EXPECT_EQ(value.GetBool(), row.expect.flag);
                break;
            case Expect::VECTOR:
                ASSERT_EQ(value.GetType(), cVariant::TYPE_VECTOR);
                EXPECT_EQ(value.GetVect(), row.expect.vect);
                break;
            case Expect::UNCHANGED:
                EXPECT_EQ(value.GetType(), cVariant::TYPE_NUMBER);
                EXPECT_EQ(value.GetNumber(), 12345.0f) << "handled without a value";
                break;
        }
    }
    cVariant value;
    EXPECT_FALSE(scenes[0].second->Body()->GetValue(Util::HashI("health"), value));
    EXPECT_EQ(value.GetType(), cVariant::TYPE_NULL);
}

TEST_F(PhysicsQueries, SettingValuesSteersTheObject)
{
    UseSceneLevel();
    struct Case {
        const char* name;
        bool onGround;
        bool facingRight;
        const char* key;
        cVariant value;
        bool handled;
        std::function<void(const cPhysicsObject&)> check;
    };
    const Case cases[] = {
        {"a stop switches friction on", true, true, "groundspeed", cVariant(0.0f), true,
         [](const cPhysicsObject& b) {
             EXPECT_EQ(b.mProjectionSpeed, 0.0f);
             EXPECT_TRUE(b.mFrictionOn);
         }},
        {"a move along the facing switches it off", true, false, "groundspeed", cVariant(100.0f), true,
         [](const cPhysicsObject& b) {
             EXPECT_EQ(b.mProjectionSpeed, -100.0f);
             EXPECT_FALSE(b.mFrictionOn);
         }},
        {"target speed is the same", true, true, "target_speed", cVariant(70.0f), true,
         [](const cPhysicsObject& b) { EXPECT_EQ(b.mProjectionSpeed, 70.0f); }},
        {"off the ground the speed is stored as given", false, false, "wallspeed", cVariant(50.0f), true,
         [](const cPhysicsObject& b) {
             EXPECT_EQ(b.mProjectionSpeed, 50.0f);
             EXPECT_FALSE(b.mFrictionOn);
         }},
        {"a speed must be a number", true, true, "groundspeed", cVariant(true), false,
         [](const cPhysicsObject& b) { EXPECT_EQ(b.mProjectionSpeed, 0.0f); }},
        {"facing", true, true, "facing", cVariant(false), true,
         [](const cPhysicsObject& b) { EXPECT_FALSE(b.mFacingRight); }},
        {"facing must be a bool", true, true, "facing", cVariant(0.0f), false,
         [](const cPhysicsObject& b) { EXPECT_TRUE(b.mFacingRight); }},
        {"gravity", false, true, "ignoregravity", cVariant(true), true,
         [](const cPhysicsObject& b) { EXPECT_TRUE(b.mIgnoreGravity); }},
        {"friction", true, true, "friction", cVariant(true), true,
         [](const cPhysicsObject& b) { EXPECT_TRUE(b.mFrictionOn); }},
        {"ignoring collision leaves the ground at once", true, true, "ignorecollision", cVariant(true), true,
         [](const cPhysicsObject& b) {
             EXPECT_TRUE(b.mIgnoreCollisions);
             EXPECT_EQ(b.mCollisionStatus, Sim::COLLISION_AIR);
             EXPECT_FALSE(b.mCurrentCollisionSegment.mValid);
         }},
        {"heeding it again changes no status", true, true, "ignorecollision", cVariant(false), true,
         [](const cPhysicsObject& b) {
             EXPECT_FALSE(b.mIgnoreCollisions);
             EXPECT_EQ(b.mCollisionStatus, Sim::COLLISION_GROUND);
         }},
        {"a read-only key", true, true, "onground", cVariant(false), false,
         [](const cPhysicsObject& b) { EXPECT_EQ(b.mCollisionStatus, Sim::COLLISION_GROUND); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsItem* item = c.onGround ? Stand(200, 0, c.facingRight) : Add("walker", Vect2(200, 300), c.facingRight);
        cPhysicsObject& body = *item->Body();
        body.mFrictionOn = !c.onGround;  // so that every change shows
        if (c.onGround) body.mProjectionSpeed = 0.0f;
        EXPECT_EQ(body.SetValue(Util::HashI(c.key), c.value), c.handled);
        c.check(body);
    }
}

TEST_F(PhysicsQueries, TagsOfTheGroundAndTheTrack)
{
    UseLevel(LevelBuilder()
                 .Floor(0, 600, 0, "mud slow")
                 .ShimmyTrack({Vect2(2000, 200), Vect2(2200, 200)}, "rope")
                 .Build());
    const uint32_t ground = Util::HashI("ground"), shimmy = Util::HashI("shimmy");
    PhysicsItem* walker = Stand(200, 0, true);
    PhysicsItem* flier = Add("walker", Vect2(100, 300));
    PhysicsItem* hanger = Hang(0, 0.5f, true);

    struct Case {
        PhysicsItem* item;
        uint32_t category;
        const char* tag;
        bool handled;
        int result;  // -1: left as it was
    };
    const Case cases[] = {
        {walker, ground, "mud", true, 1},       {walker, ground, "rope", true, 0},
        {flier, ground, "mud", true, -1},       {hanger, shimmy, "rope", true, 1},
        {hanger, shimmy, "mud", true, 0},       {walker, shimmy, "rope", true, -1},
        {walker, Util::HashI("areas"), "mud", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        for (bool before : {false, true}) {
            bool result = before;
            EXPECT_EQ(c.item->Body()->CheckForTag(c.category, Util::HashI(c.tag), result), c.handled);
            EXPECT_EQ(result, c.result < 0 ? before : c.result == 1);
        }
    }
}

TEST_F(PhysicsQueries, AnUnsweptTeleportKeepsTheFall)
{
    UseSceneLevel();
    PhysicsItem* faller = Fly(Vect2(300, 400), Vect2(50, -300), false);
    faller->Body()->mHighestPoint = 450;
    faller->Body()->Teleport(Vect2(-3000, 5000), false);
    const cPhysicsObject& body = *faller->Body();
    EXPECT_EQ(body.mPosition, Vect2(-3000, 5000));
    EXPECT_EQ(body.mAirVelocity, Vect2(50, -300)) << "keeps falling at the same speed";
    EXPECT_EQ(body.mHighestPoint, 450.0f);
    EXPECT_FALSE(body.mFacingRight);
    Step();
    EXPECT_NEAR(body.mPosition.x, -3000.0f + 50.0f / 60.0f, 1e-3f);
    EXPECT_LT(body.mPosition.y, 5000.0f - 300.0f / 60.0f + 1e-3f);

    // From the ground: the segment is left and the speed and time in status go.
    PhysicsItem* walker = Stand(200, 0, true);
    walker->Body()->SetProjectionSpeed(300);
    walker->Body()->mTimeInCollisionState = 2.0f;
    const Sim::sCollisionSegmentIdentifier floor = walker->Body()->mCurrentCollisionSegment;
    walker->Body()->Teleport(Vect2(250, 300), false);
    EXPECT_EQ(walker->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_FALSE(walker->Body()->mCurrentCollisionSegment.mValid);
    EXPECT_TRUE(walker->Body()->mPreviousCollisionSegment.SameAs(floor));
    EXPECT_EQ(walker->Body()->mProjectionSpeed, 0.0f);
    EXPECT_EQ(walker->Body()->mTimeInCollisionState, 0.0f);
    EXPECT_EQ(walker->Body()->GetCurrentCollisionSegment(), nullptr);

    // A fixed item stays fixed wherever it is put.
    PhysicsItem* statue = Add("statue", Vect2(0, 500));
    statue->Body()->Teleport(Vect2(10, 600), true);
    EXPECT_EQ(statue->Body()->mCollisionStatus, Sim::COLLISION_FIXED);
}

TEST_F(PhysicsQueries, ASweptTeleportStopsOneUnitOffTheSurface)
{
    // A lone wall facing left at x 600 from 0 to 200, and a floor far from it.
    UseLevel(LevelBuilder().Wall(600, 0, 200, -1).Floor(-1000, 0, 0).Build());
    mSim->SetBounds(Vect2(-5000, -5000), Vect2(5000, 5000));
    const float topOfReach = 200 + kR - 1;  // the highest a wall lets a teleport end
    const float footClear = 0 + kR + 1;     // the lowest
    const float touchTop = 200 + std::sqrt(kR * kR - 25.0f);
    const float touchFoot = -std::sqrt(kR * kR - 25.0f);
    struct Case {
        const char* name;
        Vect2 from, to;
        bool ignoreCollisions;
        Vect2 expected;
    };
    const Case cases[] = {
        {"down onto a floor: one unit above the contact", Vect2(-300, 400), Vect2(-300, -300), false,
         Vect2(-300, kR + 1)},
        {"into a wall's face: one unit out from it", Vect2(300, 100), Vect2(900, 100), false, Vect2(600 - kR - 1, 100)},
        {"down past the wall's top: held at most radius - 1 above it", Vect2(595, 400), Vect2(595, 100), false,
         Vect2(594, std::min(touchTop, topOfReach))},
        {"up into the wall's foot: held clear of it", Vect2(595, -300), Vect2(595, 100), false, Vect2(594, footClear)},
        {"nothing in the way", Vect2(-300, 400), Vect2(300, 500), false, Vect2(300, 500)},
        {"ignoring collision", Vect2(-300, 400), Vect2(-300, -300), true, Vect2(-300, -300)},
        {"from inside the bounds: kept inside them", Vect2(-300, 400), Vect2(-9000, 9000), false, Vect2(-5000, 5000)},
        {"from outside: not held", Vect2(-6000, 400), Vect2(-9000, 400), false, Vect2(-9000, 400)},
    };
    ASSERT_GT(touchTop, topOfReach) << "the top case must reach the clamp";
    ASSERT_LT(touchFoot + 1.0f, footClear);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsItem* item = Fly(c.from, Vect2(30, 40), true);
        item->Body()->mIgnoreCollisions = c.ignoreCollisions;
        item->Body()->Teleport(c.to, true);
        EXPECT_NEAR(item->Body()->mPosition.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(item->Body()->mPosition.y, c.expected.y, 1e-3f);
        EXPECT_EQ(item->Body()->mAirVelocity, Vect2(30, 40));
        EXPECT_EQ(item->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    }
}

TEST_F(PhysicsQueries, PlatformEndsAreHeldToTheLevelBounds)
{
    UseSceneLevel();
    // The floor runs from 0, but the level's left bound is at 100.
    mSim->SetBounds(Vect2(100, -1000), Vect2(5000, 1000));
    PhysicsItem* inside = Stand(150, 0, false);
    PhysicsItem* outside = Stand(80, 0, false);
    EXPECT_FLOAT_EQ(inside->Body()->GetDistanceToEndOfPlatform(false), 50.0f) << "to the bound";
    EXPECT_FLOAT_EQ(inside->Body()->GetDistanceToEndOfPlatform(true), 450.0f);
    EXPECT_FLOAT_EQ(inside->Body()->GetDistanceToClosestEndOfPlatform(), 50.0f);
    EXPECT_FLOAT_EQ(outside->Body()->GetDistanceToEndOfPlatform(false), 80.0f) << "outside, the real end";

    // The edge tests count the bound as an edge too.
    PhysicsItem* nearBound = Stand(500, 0, true);
    mSim->SetBounds(Vect2(-1000, -1000), Vect2(530, 1000));
    EXPECT_TRUE(nearBound->Body()->IsFacingEdge());
    EXPECT_FALSE(nearBound->Body()->IsBackToEdge(64));
    EXPECT_TRUE(nearBound->Body()->IsBackToEdge(501));
}

TEST_F(PhysicsQueries, PredictionSpeedsAndBounds)
{
    UseSceneLevel();
    PhysicsItem* walker = Stand(200, 0, false);
    walker->Body()->SetProjectionSpeed(120);  // toward the floor's start
    PhysicsItem* flier = Fly(Vect2(0, 300), Vect2(60, -30), true);
    PhysicsItem* climber = Fly(Vect2(590, 100), Vect2(), true);
    climber->Body()->AttachToWallSegment(Vect2(600, 100), mMap->GetCollisionSegment(mWall));

    EXPECT_EQ(walker->Body()->PredictPosition(0.5f), Vect2(140, kR));
    EXPECT_EQ(flier->Body()->PredictPosition(0.5f), Vect2(30, 285));
    EXPECT_EQ(climber->Body()->PredictPosition(0.5f), climber->Body()->mPosition);
    EXPECT_EQ(walker->Body()->GetWorldSpeed(), Vect2());

    // The trajectory runs in tenths of a second: velocity first, then the move.
    PhysicsItem* thrown = Fly(Vect2(-500, 1000), Vect2(100, 0), true);
    const Sim::sPredictedTrajectory& path = thrown->Body()->GetTrajectory();
    ASSERT_TRUE(path.IsValid());
    EXPECT_FLOAT_EQ(path.mTimeStep, 0.1f);
    ASSERT_FALSE(path.mSegments.empty());
    EXPECT_EQ(path.mSegments[0].mStart, Vect2(-500, 1000));
    EXPECT_NEAR(path.mSegments[0].mEnd.x, -490.0f, 1e-4f);
    EXPECT_NEAR(path.mSegments[0].mEnd.y, 1000.0f - 0.1f * 0.1f * 941.76f, 1e-3f);

    flier->Body()->mProjectionSpeed = 2;
    flier->Body()->mShimmyVelocity = Vect2(4, 6);
    flier->Body()->SpeedMult(0.5f);
    EXPECT_EQ(flier->Body()->mProjectionSpeed, 1.0f);
    EXPECT_EQ(flier->Body()->mShimmyVelocity, Vect2(2, 3));
    EXPECT_EQ(flier->Body()->mAirVelocity, Vect2(30, -15));

    EXPECT_FALSE(flier->Body()->IsFacingPoint(-1.0f));
    EXPECT_TRUE(flier->Body()->IsFacingPoint(1.0f));
    flier->Body()->TurnToFacePoint(Vect2(-1, 0));
    EXPECT_FALSE(flier->Body()->mFacingRight);
    flier->Body()->TurnAround();
    EXPECT_TRUE(flier->Body()->mFacingRight);

    mSim->SetBounds(Vect2(-100, -100), Vect2(100, 250));
    struct Case {
        Vect2 at;
        float margin;
        bool in;
    };
    const Case cases[] = {{Vect2(0, 250), 0, true},  {Vect2(0, 300), 0, false}, {Vect2(0, 300), 50, true},
                          {Vect2(-151, 0), 50, false}, {Vect2(100, -100), 0, true}};
    for (const Case& c : cases) {
        flier->Body()->SetPosition(c.at);
        EXPECT_EQ(flier->Body()->InBounds(c.margin), c.in) << c.at.x << "," << c.at.y << " margin " << c.margin;
        if (c.margin == 0) {
            EXPECT_EQ(walker->Body()->IsPointInBounds(c.at), c.in);
        }
    }
}

TEST_F(PhysicsQueries, TheFacingWallAndTheNeighbourAtTheNearerEnd)
{
    UseSceneLevel();
    PhysicsItem* right = Stand(200, 0, true);
    PhysicsItem* left = Stand(200, 0, false);
    const Sim::cWall* wall = right->Body()->GetFacingWall();
    ASSERT_NE(wall, nullptr);
    EXPECT_FLOAT_EQ(wall->GetXPos(), 600.0f);
    EXPECT_EQ(left->Body()->GetFacingWall(), nullptr);

    Sim::sNeighbourInfo join;
    right->Body()->mSegmentProjection = 0.9f;
    ASSERT_TRUE(right->Body()->GetRelevantNeighbour(join));
    EXPECT_EQ(join.mJoinType, Sim::kJoinCorner);
    EXPECT_EQ(join.mID, mWall);
    right->Body()->mSegmentProjection = 0.1f;
    EXPECT_FALSE(right->Body()->GetRelevantNeighbour(join)) << "the floor's start has no joins";
}

TEST_F(PhysicsQueries, DebugTextByStatus)
{
    UseSceneLevel();
    PhysicsItem* walker = Stand(200, 0, true);
    walker->Body()->SetProjectionSpeed(192);
    PhysicsItem* flier = Fly(Vect2(10, 300), Vect2(96, 96), false);
    struct Case {
        PhysicsItem* item;
        const char* expected;
    };
    const Case cases[] = {
        {walker, "Ground: POS=(200.00,20.00) R Speed=2.00 Proj=0.33 Fall: 0.00\n"
                 "dist to front: 6.25 back: 3.12\n"},
        {flier, "Air: POS=(10.00,300.00) L AirVel=(1.00,1.00) = ( 1.41@45.00deg) Fall: 0.00\n"},
    };
    for (const Case& c : cases) {
        cStringBuilder out(16);
        c.item->Body()->GetDebugString(out);
        EXPECT_STREQ(out.c_str(), c.expected);
    }
}

TEST_F(PhysicsQueries, TrajectoryLandingNamesTheSegmentHit)
{
    UseSceneLevel();
    // Through the item's physics interface, as the AI asks.
    Sim::cItemPhysics& falling = *Fly(Vect2(300, 200), Vect2(0, 0), true)->Body();
    const Sim::cCollisionSegment* segment = nullptr;
    Vect2 point;
    ASSERT_TRUE(falling.GetTrajectoryLanding(segment, point));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment, mMap->GetCollisionSegment(FindSegment(*mMap, Vect2(0, 0), Vect2(600, 0))));
    EXPECT_NEAR(point.x, 300.0f, 0.01f);
    EXPECT_NEAR(point.y, kR, 1.0f);  // the body's centre at the contact

    // Too high to come down within the prediction: no landing, outputs untouched.
    Sim::cItemPhysics& high = *Fly(Vect2(300, 5000), Vect2(0, 0), true)->Body();
    segment = nullptr;
    point = Vect2(-1, -1);
    EXPECT_FALSE(high.GetTrajectoryLanding(segment, point));
    EXPECT_EQ(segment, nullptr);
    EXPECT_EQ(point, Vect2(-1, -1));
}

}  // namespace
