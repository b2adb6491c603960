// The missile brain: its turn and acceleration limits checked step by step
// against their closed forms, target choice, values and persistence.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "combat/encounters/missile_brain.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "support/physics_world.h"

namespace {

using Sim::cMissileBrain;
using test_support::PhysicsItem;
using Util::HashI;

constexpr float kPi = 3.14159265358979f;

class MissileBrain : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("missile", "prop", "Radius = 4");
        Define("target", "ai", "Radius = 16");
    }
    // An active missile of team 2 at the position with the velocity.
    cMissileBrain* Missile(Vect2 position, Vect2 velocity)
    {
        mMissile = Add("missile", position);
        mMissile->mTeam = 2;
        mMissile->Body()->mAirVelocity = velocity;
        mMissile->Body()->mCollisionStatus = Sim::COLLISION_AIR;
        auto* brain = mMissile->AddComponent(std::make_unique<cMissileBrain>(mMissile));
        EXPECT_TRUE(brain->SetValue(HashI("mbactive"), cVariant(true)));
        return brain;
    }
    PhysicsItem* Target(Vect2 position, int32_t team = 1)
    {
        PhysicsItem* item = Add("target", position);
        item->mTeam = team;
        return item;
    }
    // The manager's searches see only active items: a step of no time
    // through the manager moves the new items onto its active list.
    void Activate()
    {
        mItems->DoPreUpdate();
        mItems->DoUpdate(0.0f);
    }
    float Heading() const
    {
        const Vect2 v = mMissile->Body()->mAirVelocity;
        return std::atan2(v.y, v.x);
    }
    float Speed() const
    {
        const Vect2 v = mMissile->Body()->mAirVelocity;
        return std::sqrt(v.x * v.x + v.y * v.y);
    }

    PhysicsItem* mMissile = nullptr;
};

TEST_F(MissileBrain, TurnsByTheTurnRateUntilItPointsAtTheTarget)
{
    // Flying right, the target straight above; the brain alone, so the
    // position and the desired heading (pi/2) stay put.
    cMissileBrain* brain = Missile(Vect2(0, 0), Vect2(480, 0));
    Target(Vect2(0, 1000));
    Activate();
    const float limit = kDt * 6.2831855f;
    for (int k = 1; k <= 20; ++k) {
        mMissile->ClearFrameCaches();
        brain->Update(kDt);
        const float expected = std::min(float(k) * limit, kPi / 2.0f);
        ASSERT_NEAR(Heading(), expected, 2e-5f) << "step " << k;
        ASSERT_NEAR(Speed(), 480.0f, 1e-3f) << "step " << k;
    }
    EXPECT_NEAR(Heading(), kPi / 2.0f, 1e-6f);
}

TEST_F(MissileBrain, ATargetStraightBehindTurnsTowardPositiveAngles)
{
    // d = pi exactly turns up by the limit; d = -pi, its mirror, turns down.
    struct Case {
        float vx, targetX, turn;
    };
    const float limit = kDt * 6.2831855f;
    const Case cases[] = {{480.0f, -1000.0f, limit}, {-480.0f, 1000.0f, -limit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vx);
        cMissileBrain* brain = Missile(Vect2(0, 0), Vect2(c.vx, 0));
        brain->mTargetGUID = Target(Vect2(c.targetX, 0))->GetGUID();
        const float start = Heading();
        brain->Update(kDt);
        EXPECT_NEAR(Heading() - start, c.turn, 1e-5f);
        EXPECT_GT(mMissile->Body()->mAirVelocity.y, 0.0f) << "both turn through the upper half";
    }
}

TEST_F(MissileBrain, FromRestItAcceleratesAt1920AndHolds480)
{
    // At rest it counts as heading straight down; speed is min(1920 t, 480).
    cMissileBrain* brain = Missile(Vect2(0, 0), Vect2(0, 0));
    Target(Vect2(0, -1000));
    Activate();
    for (int k = 1; k <= 30; ++k) {
        mMissile->ClearFrameCaches();
        brain->Update(kDt);
        const float t = float(k) / 60.0f;
        ASSERT_NEAR(Speed(), std::min(1920.0f * t, 480.0f), 2e-3f) << "step " << k;
        ASSERT_NEAR(Heading(), -kPi / 2.0f, 1e-6f) << "straight down at a target below";
    }
    EXPECT_NEAR(Speed(), 480.0f, 1e-4f);

    // Slowing down from 1000 is limited the same way.
    brain->SetValue(HashI("mbspeed"), cVariant(200.0f));
    mMissile->Body()->mAirVelocity = Vect2(0, -1000);
    brain->Update(kDt);
    EXPECT_NEAR(Speed(), 1000.0f - 32.0f, 1e-3f);
}

TEST_F(MissileBrain, WithoutAnEnemyInRangeItFliesStraightWithoutGravity)
{
    Missile(Vect2(0, 0), Vect2(300, 100));
    Target(Vect2(100, 100), 2);                    // a friend
    PhysicsItem* enemy = Target(Vect2(-4001, 0));  // an enemy just out of range
    Activate();
    Step();
    EXPECT_TRUE(mMissile->Body()->mIgnoreGravity);
    const Vect2 start = mMissile->Body()->mPosition;
    const Vect2 velocity = mMissile->Body()->mAirVelocity;
    Steps(60);
    EXPECT_EQ(mMissile->Body()->mAirVelocity, velocity);
    EXPECT_NEAR(mMissile->Body()->mPosition.x, start.x + velocity.x, 0.05f);
    EXPECT_NEAR(mMissile->Body()->mPosition.y, start.y + velocity.y, 0.05f);
    // Within range it homes.
    enemy->Body()->SetPosition(mMissile->Body()->mPosition + Vect2(0, -3900));
    Step();
    EXPECT_EQ(static_cast<cMissileBrain*>(mMissile->GetComponent(cMissileBrain::mComponentID))->mTargetGUID,
              enemy->GetGUID());
    EXPECT_NE(mMissile->Body()->mAirVelocity, velocity);
    cVariant active;
    ASSERT_TRUE(mMissile->GetComponent(cMissileBrain::mComponentID)->GetValue(HashI("mbactive"), active));
    EXPECT_TRUE(active.GetBool());
}

TEST_F(MissileBrain, KeepsItsTargetAndPicksTheClosestEnemyWhenItIsGone)
{
    cMissileBrain* brain = Missile(Vect2(0, 0), Vect2(0, 480));
    PhysicsItem* near = Target(Vect2(0, 500));
    PhysicsItem* far = Target(Vect2(0, -900));
    Activate();
    Step();
    EXPECT_EQ(brain->mTargetGUID, near->GetGUID());
    // A closer enemy does not steal the target while it exists.
    far->Body()->SetPosition(Vect2(0, 10));
    Step();
    EXPECT_EQ(brain->mTargetGUID, near->GetGUID());
    mItems->Retire(near->GetGUID());
    mSim->Update(false);
    std::erase(mBodies, near);
    Step();
    EXPECT_EQ(brain->mTargetGUID, far->GetGUID());
}

TEST_F(MissileBrain, InactiveItDoesNothing)
{
    cMissileBrain* brain = Missile(Vect2(0, 0), Vect2(100, 0));
    Target(Vect2(0, 100));
    ASSERT_TRUE(brain->SetValue(HashI("mbactive"), cVariant(false)));
    Activate();
    brain->Update(kDt);
    EXPECT_EQ(mMissile->Body()->mAirVelocity, Vect2(100, 0));
    EXPECT_FALSE(mMissile->Body()->mIgnoreGravity);
    EXPECT_EQ(brain->mTargetGUID, Sim::cGameItem::kNone);
}

TEST_F(MissileBrain, ValuesTakeOnlyTheirOwnTypes)
{
    cMissileBrain brain(nullptr);
    struct Case {
        const char* key;
        cVariant value;
        bool handled;
    };
    const Case cases[] = {
        {"mbactive", cVariant(true), true},       {"mbactive", cVariant(1.0f), false},
        {"mbspeed", cVariant(600.0f), true},      {"mbspeed", cVariant(true), false},
        {"mbspeed", cVariant(7u), false},         {"mbturnrate", cVariant(3.0f), true},
        {"mbturnrate", cVariant(Vect2()), false}, {"ignoregravity", cVariant(true), false},
    };
    for (const Case& c : cases) EXPECT_EQ(brain.SetValue(HashI(c.key), c.value), c.handled) << c.key;
    EXPECT_TRUE(brain.mActive);
    EXPECT_EQ(brain.mSpeed, 600.0f);
    EXPECT_EQ(brain.mTurnRate, 3.0f);

    cVariant out;
    EXPECT_TRUE(brain.GetValue(HashI("MBACTIVE"), out));
    EXPECT_EQ(out.GetType(), cVariant::TYPE_BOOL);
    EXPECT_TRUE(out.GetBool());
    EXPECT_FALSE(brain.GetValue(HashI("mbspeed"), out)) << "write-only";
    EXPECT_FALSE(brain.GetValue(HashI("mbturnrate"), out));
}

TEST_F(MissileBrain, PersistsItsFieldsIncludingTheTurnRate)
{
    cMissileBrain brain(nullptr);
    brain.mActive = true;
    brain.mTargetGUID = 0x12345678u;
    brain.mSpeed = 512.5f;
    brain.mTurnRate = 1.25f;
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    brain.Serialize(writer);
    ASSERT_EQ(bytes.size(), 1u + 4u + 4u + 4u) << "bool, GUID, speed, turn rate at fixed widths";
    uint32_t guid;
    std::memcpy(&guid, bytes.data() + 1, 4);
    EXPECT_EQ(guid, 0x12345678u);

    cMissileBrain back(nullptr);
    Serializer reader{BinaryReaderChecked(bytes)};
    back.Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    EXPECT_TRUE(back.mActive);
    EXPECT_EQ(back.mTargetGUID, 0x12345678u);
    EXPECT_EQ(back.mSpeed, 512.5f);
    EXPECT_EQ(back.mTurnRate, 1.25f);
    std::vector<char> again;
    Serializer rewriter(again, nullptr);
    back.Serialize(rewriter);
    EXPECT_EQ(again, bytes);

    // A short stream fails instead of reading past its end.
    const std::vector<char> cut(bytes.begin(), bytes.end() - 2);
    cMissileBrain partial(nullptr);
    Serializer shortReader{BinaryReaderChecked(cut)};
    partial.Serialize(shortReader);
    EXPECT_TRUE(shortReader.Failed());
}

}  // namespace
