// The gauntlet: every draw of its launches against an independent replay of
// the generator (tests/combat/gauntlet_reference.py), its misses, pacing,
// geometry and lobbed bullets, the bullet it sets up, its persistence, and
// the "gauntletaction" that starts and stops it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "combat/encounters/gauntlet.h"
#include "combat/encounters/gauntlet_action.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "sim/sim_events.h"
#include "support/physics_world.h"

namespace {

using test_support::PhysicsItem;
using Util::HashI;

constexpr uint32_t kShell = HashI("gauntlet_shell");
constexpr uint32_t kLob = HashI("gauntlet_lob");
constexpr float kGravity = 941.76f;
// A count of bullets alive that old bullets never reach.
constexpr uint32_t kRoomForAll = 1000000;

// One launch as the reference computes it.
struct sExpectedShot {
    float speed, lead;
    bool aimed, ahead;
    float predictedX, predictedY, aimX;
    Vect2 spawn, velocity;
    bool facingRight;
    float period;
    uint32_t stateAtSpawn;  // before the period is drawn
    uint32_t stateAfter;
};

// What a spawn event saw of its bullet at the moment it was raised.
struct sSpawnSeen {
    uint32_t guid;
    Vect2 position;
    uint32_t state;
    size_t events;
    int32_t team;
    uint32_t seed;  // the generator's state
};

class Gauntlet : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        mGauntlet = mSim->Add<Sim::cGauntlet>();
        ASSERT_EQ(mSim->GetComponent<Sim::cGauntlet>(), mGauntlet);
        Define("runner", "player", "Radius = 16");
        mPlayer = Add("runner", Vect2(1000, 0));
        mSim->mPrimary = mPlayer;
        mSim->GetEventManager()->AddListener<Gauntlet, &Gauntlet::OnEvent>(this);
    }
    void TearDown() override
    {
        mSim->GetEventManager()->RemoveListener<Gauntlet, &Gauntlet::OnEvent>(this);
        mKept.clear();
        PhysicsWorld::TearDown();
    }
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (!dynamic_cast<const Sim::cSpawnEvent*>(&event)) return;
        auto* bullet = static_cast<PhysicsItem*>(mItems->GetGameItemByGUID(event.mSubjectGUID));
        ASSERT_NE(bullet, nullptr);
        mSpawns.push_back({event.mSubjectGUID, event.mPosition, bullet->State()->mState,
                           bullet->State()->mEvents.size(), bullet->mTeam, mSim->GetRng().GetSeed()});
    }
    void LoadBullet(const char* name)
    {
        const std::string path = std::string("attributes/props/") + name + ".lua";
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes(name, path.c_str(), false)) << name;
    }
    // One simulation step of the gauntlet alone, then the clock.
    void Step()
    {
        mGauntlet->Update(kDt);
        mSim->AdvanceTime(kDt);
    }
    // Steps until the next launch, checking that none came before the
    // period had passed and that waiting drew nothing; null when none came.
    PhysicsItem* NextLaunch(int maxSteps = 1000)
    {
        const uint32_t before = mGauntlet->mNumSpawned;
        for (int i = 0; i < maxSteps; ++i) {
            const uint32_t seed = mSim->GetRng().GetSeed();
            const Sim::sSimTime now = mSim->GetSimTime();
            const bool due = before == 0 || now > mGauntlet->mNextLaunchTime;
            const size_t spawns = mSpawns.size();
            mLaunchTime = now;
            Step();
            if (mGauntlet->mNumSpawned != before) {
                EXPECT_TRUE(due) << "launched before the period passed";
                EXPECT_EQ(mGauntlet->mNumSpawned, before + 1);
                EXPECT_EQ(mSpawns.size(), spawns + 1);
                if (mSpawns.size() != spawns + 1) return nullptr;
                return static_cast<PhysicsItem*>(mItems->GetGameItemByGUID(mSpawns.back().guid));
            }
            // With room for any number of bullets, a due launch always comes.
            if (due && mGauntlet->mParams.mMaxAliveAtOnce >= kRoomForAll) ADD_FAILURE() << "a due launch did not come";
            if (!due) {
                EXPECT_EQ(mSim->GetRng().GetSeed(), seed) << "waiting drew from the generator";
            }
        }
        return nullptr;
    }
    // Removes retired items from the manager's lists.
    void Prune()
    {
        mItems->DoPreUpdate();
        mItems->DoUpdate(0.0f);
    }
    // The x where the bullet's straight flight crosses the height y.
    static float CrossingX(const PhysicsItem* bullet, float y)
    {
        const Vect2 p = bullet->Body()->mPosition;
        const Vect2 v = bullet->Body()->mAirVelocity;
        return float(double(p.x) + (double(y) - p.y) * double(v.x) / double(v.y));
    }
    // "action = <table>" read by the gauntlet action's creator; kept until the test ends.
    Sim::cGauntletAction* Parse(const std::string& table)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        const std::string text = "action = " + table;
        EXPECT_TRUE(lua.DoString(text.c_str())) << text;
        EXPECT_TRUE(lua.PushTable("action"));
        Sim::SimAction* action = Sim::cGauntletAction::ParseLua(lua, nullptr);
        EXPECT_EQ(lua.GetDepth(), 1);
        mKept.emplace_back(action);
        return dynamic_cast<Sim::cGauntletAction*>(action);
    }
    static std::vector<char> Save(Sim::cGauntlet& gauntlet)
    {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        gauntlet.Serialize(s);
        return bytes;
    }

    Sim::cGauntlet* mGauntlet = nullptr;
    PhysicsItem* mPlayer = nullptr;
    std::vector<sSpawnSeen> mSpawns;
    Sim::sSimTime mLaunchTime;
    std::vector<std::unique_ptr<Sim::SimAction>> mKept;
};

// Printed by tests/combat/gauntlet_reference.py: speed, lead, aimed, ahead,
// predicted x and y, aim x, spawn point, velocity, faces right, period,
// generator state at the spawn event and after the launch.
// clang-format off
const sExpectedShot kDefaults[] = {
    {2091.72681f, 0.711934626f, false, false, 1000.0f, 0.0f, 753.628418f,
     {-8.46191406f, 1028.40576f}, {1245.37866f, -1680.58118f}, true, 0.914744556f, 0x4F215977u, 0xA9D42EC0u},
    {2383.72998f, 0.636973619f, false, false, 1000.0f, 0.0f, 446.987183f,
     {-348.13623f, 1003.08459f}, {1480.74963f, -1868.03345f}, true, 3.48369217f, 0x29F9186Bu, 0x5F87F9A5u},
    {2208.46851f, 0.679587185f, false, false, 1000.0f, 0.0f, 760.008606f,
     {9.69360352f, 1037.02808f}, {1294.56799f, -1789.25305f}, true, 3.03329659f, 0x3ED1F99Eu, 0x81A7B434u},
    {1774.68042f, 0.821256638f, false, true, 1000.0f, 0.0f, 1343.71582f,
     {361.447021f, 820.699707f}, {1361.88538f, -1137.87476f}, true, 2.37170148f, 0x749B74C9u, 0xDE639C56u},
};
const sExpectedShot kAimedFromTheRight[] = {
    {1581.51367f, 0.90935123f, true, false, 1000.0f, 200.0f, 1000.0f,
     {1726.00122f, 1254.19275f}, {-897.016296f, -1302.51575f}, false, 3.25800943f, 0x81D5ADA9u, 0x5DFF7A4Eu},
    {2274.82959f, 0.662679553f, true, false, 1000.0f, 200.0f, 1000.0f,
     {1925.71338f, 1083.99927f}, {-1645.18762f, -1571.05298f}, false, 1.91376114f, 0x9DE1B094u, 0x07B3B48Du},
    {1183.96313f, 1.18111479f, true, false, 1000.0f, 200.0f, 1000.0f,
     {1776.53357f, 1217.54395f}, {-718.271179f, -941.198853f}, false, 2.91384649f, 0x2E48DD14u, 0xBBA1982Eu},
};
const sExpectedShot kSparedTarget[] = {
    {1581.51367f, 0.90935123f, false, true, 1000.0f, 200.0f, 1459.40747f,
     {2169.79321f, 1264.77795f}, {-877.722595f, -1315.59436f}, false, 2.92403531f, 0x5DFF7A4Eu, 0xA0DBED0Du},
    {1709.52417f, 0.848746359f, false, false, 1000.0f, 200.0f, 691.038574f,
     {1665.57324f, 1029.8689f}, {-1301.55505f, -1108.34436f}, false, 2.14969039f, 0x8D41CE0Fu, 0xF26B6296u},
    {1672.29065f, 0.865417182f, false, true, 1000.0f, 200.0f, 1436.97241f,
     {2178.52295f, 1243.31323f}, {-968.818848f, -1363.06494f}, false, 2.97413421f, 0xACB75E45u, 0x977B3B6Du},
};
const sExpectedShot kSlowBullet[] = {
    {96.0f, 1.5f, false, true, -250.0f, 270.0f, 184.511017f,
     {-563.363403f, 1308.78955f}, {56.0905838f, -77.9092178f}, true, 1.87142122f, 0x4120EFC5u, 0xF3DC1ACDu},
    {96.0f, 1.5f, false, true, -250.0f, 270.0f, -16.7051086f,
     {867.87439f, 1195.15894f}, {-66.3434677f, -69.3869171f}, false, 1.92848206f, 0xB675707Au, 0x1F21FBB0u},
};
// Three of its periods are negative, the first while the clock is still at 0;
// the ninth offset falls short on the side other than the one drawn.
const sExpectedShot kShortMissesWidened[] = {
    {1622.1665f, 0.889068246f, false, false, 0.0f, 0.0f, -600.0f,
     {242.905029f, 963.281372f}, {-1068.22839f, -1220.78345f}, false, -1.3239032f, 0x150B3F0Fu, 0x8FB130D6u},
    {1342.47302f, 1.05346417f, false, true, 0.0f, 0.0f, 600.0f,
     {-187.166748f, 1009.3407f}, {825.58606f, -1058.60364f}, true, 1.11564159f, 0xDD8F3F02u, 0x411A931Au},
    {2117.43945f, 0.704503715f, false, false, 0.0f, 0.0f, -600.0f,
     {185.36438f, 1010.74365f}, {-1299.18872f, -1672.02222f}, false, 0.79735291f, 0xCC3F750Eu, 0xE3A3AD3Du},
    {1993.65564f, 0.7420367f, false, false, 0.0f, 0.0f, -600.0f,
     {215.375916f, 986.692505f}, {-1269.9834f, -1536.81641f}, false, -0.291497231f, 0x0AAA70AEu, 0x3CDD8D65u},
    {1902.08813f, 0.772944629f, false, false, 0.0f, 0.0f, -600.0f,
     {130.294434f, 1051.22314f}, {-1085.22217f, -1562.12427f}, false, -0.0971171185f, 0x780790ADu, 0x3B266F57u},
    {1559.15845f, 0.920955718f, false, false, 0.0f, 0.0f, -600.0f,
     {51.8808594f, 1101.56763f}, {-794.051208f, -1341.81128f}, false, 1.37086737f, 0x6FD1A360u, 0xBC86F598u},
    {1947.94019f, 0.757104397f, false, true, 0.0f, 0.0f, 600.0f,
     {-135.212708f, 1047.78918f}, {1118.86743f, -1594.5553f}, true, 0.135690123f, 0xB09BFFCFu, 0x2CA40E86u},
    {1896.23804f, 0.775020778f, false, false, 0.0f, 0.0f, -600.0f,
     {229.044556f, 975.235901f}, {-1228.17639f, -1444.74951f}, false, 0.388225019f, 0x06946B62u, 0xC137BABAu},
    {1992.21716f, 0.742500246f, false, false, 0.0f, 0.0f, -600.0f,
     {280.374756f, 929.161072f}, {-1370.23254f, -1446.16455f}, false, 0.78455317f, 0xC9006993u, 0x186F3EBFu},
};
// Without noise only the aim and side chances draw: one state step for an
// aimed shot, two for a miss.
const sExpectedShot kQuietNoise[] = {
    {1920.0f, 0.76666671f, true, false, 500.0f, 0.0f, 500.0f,
     {-322.768188f, 980.536865f}, {1234.15222f, -1470.8053f}, true, 2.0f, 0x470AFB9Cu, 0x470AFB9Cu},
    {1920.0f, 0.76666671f, true, false, 500.0f, 0.0f, 500.0f,
     {-322.768188f, 980.536865f}, {1234.15222f, -1470.8053f}, true, 2.0f, 0x34FE06AAu, 0x34FE06AAu},
    {1920.0f, 0.76666671f, false, false, 500.0f, 0.0f, 180.0f,
     {-642.768188f, 980.536865f}, {1234.15222f, -1470.8053f}, true, 2.0f, 0x826FF89Cu, 0x826FF89Cu},
    {1920.0f, 0.76666671f, false, true, 500.0f, 0.0f, 820.0f,
     {-2.76818848f, 980.536865f}, {1234.15222f, -1470.8053f}, true, 2.0f, 0x14CC631Fu, 0x14CC631Fu},
};
// clang-format on

TEST_F(Gauntlet, LaunchesDrawWhatTheReferenceDraws)
{
    enum eSpare { kNotSpared, kHitTag, kGrappling };
    struct Case {
        const char* name;
        uint32_t seed;
        std::function<void(Sim::sGauntletParams&)> setup;
        Vect2 position, airVelocity;
        eSpare spare;
        const sExpectedShot* shots;
        size_t count;
    };
    const auto aimedFromRight = [](Sim::sGauntletParams& p) {
        p.mPercentAimed = 1.0f;
        p.mShooterPosition = Vect2(5000, 0);
    };
    const Case cases[] = {
        {"defaults", 0x057670FDu, [](Sim::sGauntletParams&) {}, Vect2(1000, 0), Vect2(), kNotSpared, kDefaults,
         std::size(kDefaults)},
        {"aimed from the right", 0x12345678u, aimedFromRight, Vect2(1000, 200), Vect2(), kNotSpared, kAimedFromTheRight,
         std::size(kAimedFromTheRight)},
        {"hit target", 0x12345678u, aimedFromRight, Vect2(1000, 200), Vect2(), kHitTag, kSparedTarget,
         std::size(kSparedTarget)},
        {"grappling target", 0x12345678u, aimedFromRight, Vect2(1000, 200), Vect2(), kGrappling, kSparedTarget,
         std::size(kSparedTarget)},
        {"slow bullet", 0x0BADF00Du,
         [](Sim::sGauntletParams& p) {
             p.mSpeed = 0.0f;
             p.mSpeedNoise = 10.0f;
         },
         Vect2(-400, 300), Vect2(100, -20), kNotSpared, kSlowBullet, std::size(kSlowBullet)},
        {"short misses widened", 0x2468ACE1u,
         [](Sim::sGauntletParams& p) {
             p.mMinMissDist = 600.0f;
             p.mFrontTargetDistanceMean = 100.0f;
             p.mBackTargetDistanceMean = 100.0f;
             p.mPeriodMean = 0.5f;
         },
         Vect2(0, 0), Vect2(), kNotSpared, kShortMissesWidened, std::size(kShortMissesWidened)},
        {"quiet noise", 0x13579BDFu,
         [](Sim::sGauntletParams& p) {
             p.mSpeedNoise = 0.0f;
             p.mHitAngleStdDev = 0.0f;
             p.mFrontTargetDistStdDev = 0.0f;
             p.mBackTargetDistStdDev = 5e-7f;
             p.mPeriodStdDev = 0.0f;
             p.mPercentAimed = 0.5f;
         },
         Vect2(500, 0), Vect2(), kNotSpared, kQuietNoise, std::size(kQuietNoise)},
    };
    LoadBullet("gauntlet_shell");
    test_support::FakeGrapple* grapple = mPlayer->AddGrapple();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPlayer->Body()->SetPosition(c.position);
        mPlayer->Body()->mAirVelocity = c.airVelocity;
        mPlayer->Body()->mCollisionStatus = c.airVelocity.x != 0.0f ? Sim::COLLISION_AIR : Sim::COLLISION_LIMBO;
        mPlayer->SetTag("hit", c.spare == kHitTag);
        grapple->mGrapplee = c.spare == kGrappling ? 77u : 0xFFFFFFFFu;
        mSim->GetRng().SetSeed(c.seed);
        mGauntlet->mParams = Sim::sGauntletParams();
        mGauntlet->mParams.mBulletType = kShell;
        mGauntlet->mParams.mMaxAliveAtOnce = kRoomForAll;
        c.setup(mGauntlet->mParams);
        mGauntlet->TurnOn();

        for (size_t i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            const sExpectedShot& e = c.shots[i];
            PhysicsItem* bullet = NextLaunch();
            ASSERT_NE(bullet, nullptr);
            EXPECT_EQ(mSpawns.back().seed, e.stateAtSpawn);
            EXPECT_EQ(mSim->GetRng().GetSeed(), e.stateAfter);
            const Sim::cPhysicsObject* body = bullet->Body();
            EXPECT_FLOAT_EQ(body->mPosition.x, e.spawn.x);
            EXPECT_FLOAT_EQ(body->mPosition.y, e.spawn.y);
            EXPECT_FLOAT_EQ(body->mAirVelocity.x, e.velocity.x);
            EXPECT_FLOAT_EQ(body->mAirVelocity.y, e.velocity.y);
            EXPECT_EQ(body->mFacingRight, e.facingRight);
            EXPECT_EQ(body->mCollisionStatus, Sim::COLLISION_AIR);
            // Straight at the aim point, at the drawn speed.
            EXPECT_NEAR(CrossingX(bullet, e.predictedY), e.aimX, 0.05f);
            EXPECT_NEAR(std::hypot(body->mAirVelocity.x, body->mAirVelocity.y), e.speed, 0.01f);
            if (e.aimed) {
                EXPECT_EQ(e.aimX, e.predictedX);
            }
            // A negative period is due at once.
            EXPECT_NEAR(mGauntlet->mNextLaunchTime - mLaunchTime, std::max(e.period, 0.0f), 1e-4f);
        }
    }
}

TEST_F(Gauntlet, DefaultShotsAllMissAndAboutHalfLandAhead)
{
    LoadBullet("gauntlet_shell");
    mPlayer->Body()->SetPosition(Vect2(300, -50));
    mGauntlet->mParams.mBulletType = kShell;
    mGauntlet->mParams.mMaxAliveAtOnce = kRoomForAll;
    mGauntlet->mParams.mPeriodMean = 0.0f;
    mGauntlet->mParams.mPeriodStdDev = 0.0f;
    mGauntlet->TurnOn();
    constexpr int kShots = 600;
    int ahead = 0;
    float closest = 1e9f;
    for (int i = 0; i < kShots; ++i) {
        PhysicsItem* bullet = NextLaunch(2);
        ASSERT_NE(bullet, nullptr) << i;
        const float miss = CrossingX(bullet, -50.0f) - 300.0f;
        closest = std::min(closest, std::fabs(miss));
        ahead += miss > 0.0f;
    }
    EXPECT_GE(closest, 128.0f - 0.05f);
    EXPECT_GT(ahead, kShots * 45 / 100);
    EXPECT_LT(ahead, kShots * 55 / 100);
}

TEST_F(Gauntlet, AimedShotsFromEitherSideFollowTheAngle)
{
    // No noise on the angle and the speed: the closed form of the geometry.
    struct Case {
        const char* name;
        float shooterX;
        bool fromLeft;
    };
    const Case cases[] = {{"shooter left", 0.0f, true}, {"shooter right", 5000.0f, false}};
    LoadBullet("gauntlet_shell");
    const double a = 0.87266463;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGauntlet->mParams = Sim::sGauntletParams();
        mGauntlet->mParams.mBulletType = kShell;
        mGauntlet->mParams.mMaxAliveAtOnce = kRoomForAll;
        mGauntlet->mParams.mPercentAimed = 1.0f;
        mGauntlet->mParams.mHitAngleStdDev = 0.0f;
        mGauntlet->mParams.mSpeedNoise = 0.0f;
        mGauntlet->mParams.mShooterPosition = Vect2(c.shooterX, 0);
        mGauntlet->TurnOn();
        PhysicsItem* bullet = NextLaunch();
        ASSERT_NE(bullet, nullptr);
        const double side = c.fromLeft ? -1.0 : 1.0;
        const Sim::cPhysicsObject* body = bullet->Body();
        EXPECT_NEAR(body->mPosition.x, 1000.0 + side * 1280.0 * std::cos(a), 0.01);
        EXPECT_NEAR(body->mPosition.y, 1280.0 * std::sin(a), 0.01);
        EXPECT_NEAR(body->mAirVelocity.x, -side * 1920.0 * std::cos(a), 0.01);
        EXPECT_NEAR(body->mAirVelocity.y, -1920.0 * std::sin(a), 0.01);
        EXPECT_EQ(body->mFacingRight, c.fromLeft);
    }
}

TEST_F(Gauntlet, MaxAliveOneWaitsForTheBulletAndStrictlyPastThePeriod)
{
    LoadBullet("gauntlet_shell");
    mGauntlet->mParams.mBulletType = kShell;
    mGauntlet->mParams.mCountID = HashI("wave");
    mGauntlet->mParams.mPeriodMean = 0.5f;
    mGauntlet->mParams.mPeriodStdDev = 0.0f;
    ASSERT_EQ(mGauntlet->mParams.mMaxAliveAtOnce, 1u);
    mGauntlet->TurnOn();

    // The first launch comes at the first step.
    const Sim::sSimTime start = mSim->GetSimTime();
    PhysicsItem* first = NextLaunch(1);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(mGauntlet->mNextLaunchTime - start, 0.5f, 1e-5f);

    // Gone early: the period still holds the next one back, to the first
    // step strictly after it.
    for (int i = 0; i < 6; ++i) Step();
    mItems->Retire(first->GetGUID());
    Prune();
    const Sim::sSimTime due = mGauntlet->mNextLaunchTime;
    PhysicsItem* second = NextLaunch();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(mLaunchTime > due);
    EXPECT_LE(mLaunchTime - due, kDt);

    // Alive past the period: nothing, and nothing drawn, until it goes.
    const uint32_t seed = mSim->GetRng().GetSeed();
    for (int i = 0; i < 120; ++i) Step();
    EXPECT_EQ(mGauntlet->mNumSpawned, 2u);
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);
    // An item without the count tag does not count.
    Add("runner", Vect2(0, 0));
    mItems->Retire(second->GetGUID());
    Prune();
    ASSERT_NE(NextLaunch(1), nullptr);
    EXPECT_EQ(mGauntlet->mNumSpawned, 3u);

    // A launch due exactly now waits for the next step.
    mGauntlet->mParams.mMaxAliveAtOnce = kRoomForAll;
    mGauntlet->mNextLaunchTime = mSim->GetSimTime();
    Step();
    EXPECT_EQ(mGauntlet->mNumSpawned, 3u);
    Step();
    EXPECT_EQ(mGauntlet->mNumSpawned, 4u);
}

TEST_F(Gauntlet, NothingHappensOffOrWithoutAPlayer)
{
    LoadBullet("gauntlet_shell");
    mGauntlet->mParams.mBulletType = kShell;
    const uint32_t seed = mSim->GetRng().GetSeed();
    for (int i = 0; i < 3; ++i) Step();  // off
    mSim->mPrimary = nullptr;
    mGauntlet->TurnOn();
    for (int i = 0; i < 3; ++i) Step();  // on, but nobody to shoot at
    EXPECT_EQ(mGauntlet->mNumSpawned, 0u);
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);
    EXPECT_TRUE(mSpawns.empty());
    mSim->mPrimary = mPlayer;
    EXPECT_NE(NextLaunch(1), nullptr);
    mGauntlet->TurnOff();
    for (int i = 0; i < 300; ++i) Step();
    EXPECT_EQ(mGauntlet->mNumSpawned, 1u);
}

TEST_F(Gauntlet, BallisticBulletsTakeTheSolvedArc)
{
    struct Case {
        const char* name;
        float shooterX;
        float hitAngle;
        bool solvable;
    };
    // A negative angle spawns the bullet below the aim point, which no arc
    // whose apex stays within a quarter of the drop can reach.
    const Case cases[] = {
        {"from the left", 0.0f, 0.87266463f, true},
        {"from the right", 5000.0f, 0.87266463f, true},
        {"from below", 0.0f, -0.87266463f, false},
    };
    LoadBullet("gauntlet_lob");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGauntlet->mParams = Sim::sGauntletParams();
        mGauntlet->mParams.mBulletType = kLob;
        mGauntlet->mParams.mMaxAliveAtOnce = kRoomForAll;
        mGauntlet->mParams.mPercentAimed = 1.0f;
        mGauntlet->mParams.mHitAngleMean = c.hitAngle;
        mGauntlet->mParams.mHitAngleStdDev = 0.0f;
        mGauntlet->mParams.mSpeedNoise = 0.0f;
        mGauntlet->mParams.mShooterPosition = Vect2(c.shooterX, 0);
        mGauntlet->TurnOn();
        const int logged = mGame->Count("Gauntlet trajectory solver took ");
        PhysicsItem* bullet = NextLaunch();
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(mGame->Count("Gauntlet trajectory solver took "), logged + 1);

        const Vect2 from = bullet->Body()->mPosition;
        const Vect2 v = bullet->Body()->mAirVelocity;
        const Vect2 aim(1000, 0);
        const bool fromLeft = from.x < aim.x;
        const float c0 = float(std::cos(double(c.hitAngle)));
        EXPECT_EQ(bullet->Body()->mFacingRight, fromLeft);
        if (!c.solvable) {
            const float s0 = float(std::sin(double(c.hitAngle)));
            EXPECT_FLOAT_EQ(v.x, c0 * 1920.0f);
            EXPECT_FLOAT_EQ(v.y, -s0 * 1920.0f);
            continue;
        }
        // Flown under half gravity, the arc comes down to the aim point's
        // height within 64 of it, heading there, with its apex below a
        // quarter of the drop.
        const double g = 0.5 * kGravity;
        EXPECT_EQ(v.x > 0.0f, fromLeft);
        const double fall = double(v.y) * v.y + 2.0 * g * (double(from.y) - aim.y);
        ASSERT_GE(fall, 0.0);
        const double t = (v.y + std::sqrt(fall)) / g;
        EXPECT_NEAR(from.x + v.x * t, aim.x, 64.0);
        const double speed = std::hypot(double(v.x), double(v.y));
        EXPECT_GE(speed, 192.0 - 0.01);
        EXPECT_LE(speed, 2880.0 + 0.01);
        EXPECT_LT(double(v.y) * v.y / (2.0 * g), std::fabs(from.y - aim.y) * 0.25);
    }
    // A bullet that is not ballistic is never timed.
    LoadBullet("gauntlet_shell");
    mGauntlet->mParams.mBulletType = kShell;
    const int logged = mGame->Count("Gauntlet trajectory solver took ");
    ASSERT_NE(NextLaunch(), nullptr);
    EXPECT_EQ(mGame->Count("Gauntlet trajectory solver took "), logged);
}

TEST_F(Gauntlet, FailedCreationSpendsTheDrawsAndTriesAgain)
{
    // The bullet type is not loaded yet: the reference's first defaults
    // launch draws speed, aim, side, offset and angle before creating.
    mGauntlet->mParams.mBulletType = kShell;
    mSim->GetRng().SetSeed(0x057670FDu);
    mGauntlet->TurnOn();
    const Sim::sSimTime on = mGauntlet->mNextLaunchTime;
    const uint32_t guids = mItems->GetNextID();
    Step();
    EXPECT_EQ(mGauntlet->mNumSpawned, 0u);
    EXPECT_TRUE(mSpawns.empty());
    EXPECT_FALSE(mGauntlet->mNextLaunchTime < on || on < mGauntlet->mNextLaunchTime);
    EXPECT_EQ(mSim->GetRng().GetSeed(), kDefaults[0].stateAtSpawn);
    EXPECT_NE(mItems->GetNextID(), guids);  // the failed item used a GUID
    // It tries again at the next step and, once the type loads, launches.
    Step();
    EXPECT_NE(mSim->GetRng().GetSeed(), kDefaults[0].stateAtSpawn);
    EXPECT_EQ(mGauntlet->mNumSpawned, 0u);
    LoadBullet("gauntlet_shell");
    EXPECT_NE(NextLaunch(1), nullptr);
}

TEST_F(Gauntlet, BulletIsSetUpBeforeItsSpawnEvent)
{
    struct Case {
        const char* name;
        uint32_t countID;
        uint32_t startState;
        std::vector<uint32_t> tags;
    };
    const Case cases[] = {
        {"own count tag", HashI("barrage"), HashI("fly"), {kShell, HashI("barrage")}},
        {"count tag is the bullet", kShell, HashI("idle"), {kShell}},
    };
    LoadBullet("gauntlet_shell");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGauntlet->mParams = Sim::sGauntletParams();
        mGauntlet->mParams.mBulletType = kShell;
        mGauntlet->mParams.mMaxAliveAtOnce = kRoomForAll;
        mGauntlet->mParams.mCountID = c.countID;
        if (c.startState != HashI("idle")) mGauntlet->mParams.mStartState = c.startState;
        mGauntlet->TurnOn();
        PhysicsItem* bullet = NextLaunch();
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->mTeam, 3);
        EXPECT_EQ(bullet->GetControllerID(), Sim::CONTROLLER_AI);
        EXPECT_EQ(bullet->GetGameItemInfo().mSpawnTags.m_tags, c.tags);
        EXPECT_EQ(bullet->State()->mState, c.startState);
        ASSERT_EQ(bullet->State()->mEvents.size(), 1u);
        EXPECT_EQ(bullet->State()->mEvents[0], HashI("OnSpawn"));
        // The broadcast comes last, at the bullet's spawn point.
        const sSpawnSeen& seen = mSpawns.back();
        EXPECT_EQ(seen.state, c.startState);
        EXPECT_EQ(seen.events, 1u);
        EXPECT_EQ(seen.team, 3);
        EXPECT_FLOAT_EQ(seen.position.x, bullet->Body()->mPosition.x);
        EXPECT_FLOAT_EQ(seen.position.y, bullet->Body()->mPosition.y);
    }
}

TEST_F(Gauntlet, DebugTextShowsTheTimeToTheNextShot)
{
    LoadBullet("gauntlet_shell");
    cStringBuilder off(64);
    mGauntlet->GetDebugString(off);
    EXPECT_STREQ(off.c_str(), "");
    mGauntlet->mParams.mBulletType = kShell;
    mGauntlet->mParams.mPeriodStdDev = 0.0f;
    mGauntlet->TurnOn();
    ASSERT_NE(NextLaunch(1), nullptr);
    cStringBuilder on(64), expected(64);
    mGauntlet->GetDebugString(on);
    expected << "Next gauntlet shot: " << (mGauntlet->mNextLaunchTime - mSim->GetSimTime()) << "\n";
    EXPECT_STREQ(on.c_str(), expected.c_str());
    EXPECT_NE(std::string(on.c_str()).find("Next gauntlet shot: 1.98"), std::string::npos) << on.c_str();
}

TEST_F(Gauntlet, SnapshotRoundTripsInItsFieldOrder)
{
    LoadBullet("gauntlet_shell");
    Sim::sGauntletParams& p = mGauntlet->mParams;
    p.mHitAngleMean = 0.5f;
    p.mHitAngleStdDev = 0.25f;
    p.mFrontTargetDistanceMean = 310.0f;
    p.mFrontTargetDistStdDev = 20.0f;
    p.mBackTargetDistanceMean = 290.0f;
    p.mBackTargetDistStdDev = 30.0f;
    p.mMinMissDist = 140.0f;
    p.mShooterPosition = Vect2(-64, 32);
    p.mTargetFrontChance = 0.75f;
    p.mShootDistance = 1000.0f;
    p.mPeriodMean = 1.25f;
    p.mPeriodStdDev = 0.5f;
    p.mPercentAimed = 0.125f;
    p.mBulletType = kShell;
    p.mNumToSpawn = 7;
    p.mMaxAliveAtOnce = 3;
    p.mCountID = HashI("wave");
    p.mStartState = HashI("fly");
    p.mSpeedNoise = 100.0f;
    p.mSpeed = 1500.0f;
    mGauntlet->TurnOn();
    for (int i = 0; i < 2; ++i) ASSERT_NE(NextLaunch(), nullptr);

    // The fields, written independently in the stored order.
    std::vector<char> expected;
    BinaryWriter out(expected);
    for (float f : {p.mHitAngleMean, p.mHitAngleStdDev, p.mFrontTargetDistanceMean, p.mFrontTargetDistStdDev,
                    p.mBackTargetDistanceMean, p.mBackTargetDistStdDev, p.mShooterPosition.x, p.mShooterPosition.y,
                    p.mTargetFrontChance, p.mPeriodMean, p.mPeriodStdDev, p.mPercentAimed})
        out.Write(f);
    for (uint32_t u : {p.mBulletType, p.mNumToSpawn, p.mMaxAliveAtOnce, p.mCountID}) out.Write(u);
    for (float f : {p.mShootDistance, p.mSpeedNoise, p.mSpeed}) out.Write(f);
    out.Write(p.mStartState);
    out.Write(p.mMinMissDist);
    out.Write(true);
    out.Write(uint32_t(2));
    out.Write(mGauntlet->mNextLaunchTime.mTick);
    out.Write(mGauntlet->mNextLaunchTime.mSubTickTime);

    const std::vector<char> saved = Save(*mGauntlet);
    EXPECT_EQ(saved, expected);

    Sim::cGauntlet restored(mSim.get());
    {
        BinaryReaderChecked in(saved);
        Serializer reader(in);
        restored.Serialize(reader);
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(reader.GetReader().BytesLeft(), 0u);
    }
    EXPECT_EQ(Save(restored), saved);
    EXPECT_TRUE(restored.mActive);
    EXPECT_EQ(restored.mNumSpawned, 2u);
    EXPECT_EQ(restored.mParams.mCountID, HashI("wave"));

    // Cut anywhere, the snapshot fails with a log line and leaves the gauntlet off.
    const std::vector<char> fresh = [this] {
        Sim::cGauntlet idle(mSim.get());
        return Save(idle);
    }();
    for (size_t length = 0; length < saved.size(); length += 3) {
        SCOPED_TRACE(length);
        Sim::cGauntlet cut(mSim.get());
        cut.mParams = p;
        cut.TurnOn();
        const int logged = mGame->Count("cGauntlet -- snapshot is cut short");
        std::vector<char> part(saved.begin(), saved.begin() + ptrdiff_t(length));
        BinaryReaderChecked in(part);
        Serializer reader(in);
        cut.Serialize(reader);
        EXPECT_TRUE(reader.Failed());
        EXPECT_EQ(mGame->Count("cGauntlet -- snapshot is cut short"), logged + 1);
        EXPECT_FALSE(cut.mActive);
        EXPECT_EQ(Save(cut), fresh);
    }
}

TEST_F(Gauntlet, ParametersReadFromLua)
{
    struct Case {
        const char* table;
        std::function<void(Sim::sGauntletParams&)> expect;  // edits the defaults into the result
    };
    const Case cases[] = {
        {"{ action = 0 }", [](Sim::sGauntletParams&) {}},
        {"{ action = 0, hitangle = 1, hitanglenoise = 0, fronttargetdist = 400, fronttargetdistnoise = 10, "
         "backtargetdist = 200, backtargetdistnoise = 20, minmissdist = 64, shooterpos = { 5, 6 }, "
         "targetfrontchance = 0.25, shootdistance = 900, spawnperiod = 3, spawnperiodnoise = 0.5, "
         "percentaimed = 0.75, numtospawn = 12.9, maxalive = 2.9, countid = 'Wave', startstate = 'fly', "
         "speednoise = 0, speed = 1000 }",
         [](Sim::sGauntletParams& p) {
             p.mHitAngleMean = 1.0f;
             p.mHitAngleStdDev = 0.0f;
             p.mFrontTargetDistanceMean = 400.0f;
             p.mFrontTargetDistStdDev = 10.0f;
             p.mBackTargetDistanceMean = 200.0f;
             p.mBackTargetDistStdDev = 20.0f;
             p.mMinMissDist = 64.0f;
             p.mShooterPosition = Vect2(5, 6);
             p.mTargetFrontChance = 0.25f;
             p.mShootDistance = 900.0f;
             p.mPeriodMean = 3.0f;
             p.mPeriodStdDev = 0.5f;
             p.mPercentAimed = 0.75f;
             p.mNumToSpawn = 12;
             p.mMaxAliveAtOnce = 2;
             p.mCountID = HashI("wave");
             p.mStartState = HashI("FLY");
             p.mSpeedNoise = 0.0f;
             p.mSpeed = 1000.0f;
         }},
        // Keys of the wrong kind keep their defaults.
        {"{ action = 0, speed = 'fast', maxalive = {}, hitangle = true, startstate = {}, shooterpos = 3 }",
         [](Sim::sGauntletParams&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Sim::cGauntletAction* action = Parse(c.table);
        ASSERT_NE(action, nullptr);
        ASSERT_EQ(action->mKind, 0);
        ASSERT_NE(action->mParams, nullptr);
        Sim::sGauntletParams want;
        c.expect(want);
        std::vector<char> got, expected;
        Serializer a(got, nullptr), b(expected, nullptr);
        action->mParams->Serialize(a);
        want.Serialize(b);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(action->mBulletPath, "");
    }
}

TEST_F(Gauntlet, ActionStartsRestartsAndStops)
{
    LoadBullet("gauntlet_shell");
    Sim::cGauntletAction* start = Parse("{ action = 0, bullet = 'gauntlet_shell', maxalive = 5, spawnperiod = 0.5 }");
    Sim::cGauntletAction* stop = Parse("{ action = 1, bullet = 'gauntlet_lob', maxalive = 9 }");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->mKind, 1);
    EXPECT_EQ(stop->mParams, nullptr);
    EXPECT_EQ(stop->mBulletPath, "");
    EXPECT_EQ(mAttributes->GetAttributes(kLob), nullptr);  // a stop loads no bullet

    // Stopping a gauntlet that is off leaves it off.
    stop->Do(Sim::Context(*mSim));
    EXPECT_FALSE(mGauntlet->mActive);

    start->Do(Sim::Context(*mPlayer));
    EXPECT_TRUE(mGauntlet->mActive);
    EXPECT_EQ(mGauntlet->mParams.mMaxAliveAtOnce, 5u);
    EXPECT_EQ(mGauntlet->mParams.mBulletType, kShell);
    for (int i = 0; i < 3; ++i) ASSERT_NE(NextLaunch(), nullptr);
    EXPECT_EQ(mGauntlet->mNumSpawned, 3u);

    // Again: the same parameters from nothing spawned, the next launch due now.
    mGauntlet->mParams.mSpeed = 1.0f;
    start->Do(Sim::Context(*mSim));
    EXPECT_EQ(mGauntlet->mNumSpawned, 0u);
    EXPECT_FLOAT_EQ(mGauntlet->mParams.mSpeed, 1920.0f);
    EXPECT_EQ(mGauntlet->mNextLaunchTime - mSim->GetSimTime(), 0.0f);
    ASSERT_NE(NextLaunch(1), nullptr);

    // A stop keeps the parameters and the counters.
    const Sim::sSimTime next = mGauntlet->mNextLaunchTime;
    stop->Do(Sim::Context(*mSim));
    EXPECT_FALSE(mGauntlet->mActive);
    EXPECT_EQ(mGauntlet->mNumSpawned, 1u);
    EXPECT_EQ(mGauntlet->mParams.mMaxAliveAtOnce, 5u);
    EXPECT_EQ(mGauntlet->mNextLaunchTime - next, 0.0f);
}

TEST_F(Gauntlet, ActionKindsThatDoNothing)
{
    const char* tables[] = {
        "{ bullet = 'gauntlet_lob', maxalive = 4 }",
        "{ action = 2, bullet = 'gauntlet_lob' }",
        "{ action = -1, bullet = 'gauntlet_lob' }",
        "{ action = 'start', bullet = 'gauntlet_lob' }",
    };
    mGauntlet->mParams.mMaxAliveAtOnce = 6;
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        Sim::cGauntletAction* action = Parse(table);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->mParams, nullptr);
        EXPECT_EQ(action->mBulletPath, "");
        action->Do(Sim::Context(*mSim));
        EXPECT_FALSE(mGauntlet->mActive);
        EXPECT_EQ(mGauntlet->mParams.mMaxAliveAtOnce, 6u);
    }
    EXPECT_EQ(mAttributes->GetAttributes(kLob), nullptr);

    // Nor does any action in a simulation without a gauntlet, or without a simulation.
    SimTest::TestSimulation bare;
    bare.Reset();
    Parse("{ action = 0 }")->Do(Sim::Context(bare));
    Parse("{ action = 1 }")->Do(Sim::Context(bare));
    Parse("{ action = 0 }")->Do(Sim::Context());
}

TEST_F(Gauntlet, ActionHoldsTheBulletLoaded)
{
    struct Case {
        const char* bullet;
        const char* path;     // kept; empty when nothing is held
        const char* logLine;  // written when the name is refused or the file is missing
    };
    const Case cases[] = {
        {"gauntlet_lob", "attributes/props/gauntlet_lob.lua", nullptr},
        {"../props/gauntlet_lob", "", "Refused bullet name '../props/gauntlet_lob'"},
        {"/attributes/props/gauntlet_lob", "", "Refused bullet name '/attributes/props/gauntlet_lob'"},
        {"no_such_bullet", "", "Failed to find attributes file 'attributes/props/no_such_bullet.lua'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bullet);
        const int logged = c.logLine ? mGame->Count(c.logLine) : 0;
        Sim::cGauntletAction* action = Parse(std::string("{ action = 0, bullet = '") + c.bullet + "' }");
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->mBulletPath, c.path);
        if (c.logLine) {
            EXPECT_EQ(mGame->Count(c.logLine), logged + 1);
        }
        EXPECT_EQ(action->mParams->mBulletType, HashI(c.bullet));
        mKept.clear();
        EXPECT_EQ(mAttributes->GetAttributes(kLob), nullptr);
    }

    // Each action holds one reference until it goes.
    ASSERT_NE(Parse("{ action = 0, bullet = 'gauntlet_lob' }"), nullptr);
    std::unique_ptr<Sim::SimAction> first = std::move(mKept.back());
    mKept.clear();
    ASSERT_NE(Parse("{ action = 0, bullet = 'gauntlet_lob' }"), nullptr);
    EXPECT_NE(mAttributes->GetAttributes(kLob), nullptr);
    mKept.clear();
    EXPECT_NE(mAttributes->GetAttributes(kLob), nullptr);
    first.reset();
    EXPECT_EQ(mAttributes->GetAttributes(kLob), nullptr);
}

}  // namespace
