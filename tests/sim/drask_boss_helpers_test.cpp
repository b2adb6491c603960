#include "sim/drask_boss_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "item_world.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "platform_world.h"

namespace {

using namespace ItemWorldTest;

// Physics that stands on a chosen static platform and keeps its projection speed.
class PlatformPhysics : public SimTest::FakePhysics {
public:
    using FakePhysics::FakePhysics;
    int32_t GetEffectivePlatformID() const override { return mPlatform; }
    int32_t mPlatform = 0;
};

class BossHelpersTest : public ItemWorld {
protected:
    void SetUp() override
    {
        ItemWorld::SetUp();
        mSim->mLevel->mMapCollision = mLevel.get();
        ASSERT_EQ(mLevel->mPlatforms.size(), 1u);
        ASSERT_EQ(mLevel->mPlatforms[0]->mMinX, -1000.0f);
    }
    void TearDown() override
    {
        mSim->mLevel->mMapCollision = nullptr;
        ItemWorld::TearDown();
    }
    // A grunt whose physics stands on a platform id; grunts carry the "meat" tag.
    Item* Stander(Vect2 position, bool facingRight = true, int32_t platform = 0)
    {
        auto item = std::make_unique<Item>(mSim.get(), mItems->GetNextID());
        auto* physics = item->AddComponent(std::make_unique<PlatformPhysics>(item.get()));
        EXPECT_TRUE(item->SetAttributes(HashI("grunt")));
        physics->SetPosition(position);
        physics->mFacingRight = facingRight;
        physics->mPlatform = platform;
        item->UsePhysics(physics);
        item->mActivated = true;
        return static_cast<Item*>(mItems->AdoptGameItem(std::move(item)));
    }
    static cVariant Ask(const Sim::cDraskBossHelpers& boss, const char* key, cVariant value = cVariant(-1.0f))
    {
        EXPECT_TRUE(boss.GetValue(HashI(key), value)) << key;
        return value;
    }
    static bool Unwritten(const cVariant& v) { return v.GetType() == cVariant::TYPE_NUMBER && v.GetNumber() == -1.0f; }

    std::unique_ptr<Sim::MapCollision> mLevel = SimTest::MakeLines({{0.0f, 1.0f}});
};

TEST_F(BossHelpersTest, MeatQuestions)
{
    Item* boss = Stander(Vect2(0, 0));
    Sim::cDraskBossHelpers helpers(boss);
    mSim->mPrimary = nullptr;
    EXPECT_EQ(helpers.GetClosestMeat(), nullptr);
    EXPECT_FALSE(Ask(helpers, "facingmeat").GetBool()) << "always written";
    EXPECT_TRUE(Unwritten(Ask(helpers, "distancetomeat")));
    EXPECT_TRUE(Unwritten(Ask(helpers, "meatisdown")));

    Item* behind = Stander(Vect2(-20, 0));
    Item* standing = Stander(Vect2(50, 0));
    Item* far = Stander(Vect2(100, 0));
    Item* tie = Stander(Vect2(100, 0));
    for (Item* meat : {behind, far, tie}) meat->State()->mTags.insert(HashI("down"));
    EXPECT_EQ(helpers.GetClosestMeat(), far) << "faced, down, nearest; the first of a tie";
    EXPECT_TRUE(Ask(helpers, "facingmeat").GetBool());
    EXPECT_EQ(Ask(helpers, "distancetomeat").GetNumber(), 100.0f);
    EXPECT_TRUE(Ask(helpers, "meatisdown").GetBool());

    struct Case {
        bool player;
        float playerX;
        int expected;  // -1 unwritten, else the bool
    };
    const Case cases[] = {{false, 0, -1}, {true, 300, 1}, {true, 60, 0}, {true, -300, -1}};
    for (const Case& c : cases) {
        mSim->mPrimary = c.player ? standing : nullptr;
        standing->Physics()->SetPosition(Vect2(c.playerX, standing->Physics()->mPosition.y));
        const cVariant v = Ask(helpers, "meatisbetweenmeanddrask");
        if (c.expected < 0)
            EXPECT_TRUE(Unwritten(v)) << c.playerX;
        else
            EXPECT_EQ(v.GetBool(), c.expected == 1) << c.playerX;
    }
    mSim->mPrimary = nullptr;

    for (Item* meat : {behind, far, tie}) meat->State()->mTags.clear();
    behind->State()->mTags.insert(HashI("down"));
    EXPECT_FALSE(Ask(helpers, "facingmeat").GetBool());
    EXPECT_TRUE(Ask(helpers, "meatisdown").GetBool()) << "meat behind the boss still counts as down";
    cVariant v;
    EXPECT_FALSE(helpers.GetValue(HashI("nosuchvalue"), v));
}

TEST_F(BossHelpersTest, ChargeNeedsSamePlatformMutualFacingAndRunning)
{
    Item* boss = Stander(Vect2(0, 0));
    Item* player = Stander(Vect2(200, 0), false);
    mSim->mPrimary = player;
    Sim::cDraskBossHelpers helpers(boss);
    struct Case {
        int32_t playerPlatform;
        bool playerFacesBoss, bossFacesPlayer, running, charging;
    };
    const Case cases[] = {
        {0, true, true, true, true},   {1, true, true, true, false},  {0, false, true, true, false},
        {0, true, false, true, false}, {0, true, true, false, false},
    };
    for (const Case& c : cases) {
        static_cast<PlatformPhysics*>(player->Physics())->mPlatform = c.playerPlatform;
        player->Physics()->mFacingRight = !c.playerFacesBoss;
        boss->Physics()->mFacingRight = c.bossFacesPlayer;
        player->State()->mTags.clear();
        if (c.running) player->State()->mTags.insert(HashI("running"));
        const cVariant v = Ask(helpers, "DRASKISCHARGINGMEFROMFRONT");
        if (c.charging)
            EXPECT_TRUE(v.GetBool());
        else
            EXPECT_TRUE(Unwritten(v)) << c.playerPlatform << c.playerFacesBoss << c.bossFacesPlayer << c.running;
    }
}

TEST_F(BossHelpersTest, SetValueTakesOnlyItsKeysAndKinds)
{
    Sim::cDraskBossHelpers helpers(Stander(Vect2()));
    EXPECT_TRUE(helpers.SetValue(HashI("OSCILLATING"), cVariant(true)));
    EXPECT_FALSE(helpers.SetValue(HashI("OSCILLATING"), cVariant(1.0f)));
    EXPECT_TRUE(helpers.mOscillating);
    EXPECT_TRUE(helpers.SetValue(HashI("oscillatecenter"), cVariant(100.0f)));
    EXPECT_TRUE(helpers.SetValue(HashI("OSCILLATESPEED"), cVariant(50.0f)));
    EXPECT_TRUE(helpers.SetValue(HashI("OSCILLATEWIDTH"), cVariant(20.0f)));
    EXPECT_FALSE(helpers.SetValue(HashI("OSCILLATEWIDTH"), cVariant(true)));
    EXPECT_FALSE(helpers.SetValue(HashI("OSCILLATEPOS"), cVariant(5.0f)));
    EXPECT_EQ(helpers.mOscillateCenter, 100.0f);
    EXPECT_EQ(helpers.mOscillateSpeed, 50.0f);
    EXPECT_EQ(helpers.mOscillateWidth, 20.0f);
}

TEST_F(BossHelpersTest, OscillationDrawsTurningPointsAndSteersWithBoundedAcceleration)
{
    Item* boss = Stander(Vect2(-1000 + 100, 0));  // p = 100
    Sim::cDraskBossHelpers helpers(boss);
    EXPECT_EQ(Ask(helpers, "OSCILLATEPOS").GetNumber(), 100.0f);
    const float dt = 1.0f / 60.0f;
    helpers.Update(dt);
    EXPECT_EQ(helpers.mOscillateTarget, 0.0f) << "off until switched on";

    helpers.mOscillating = true;
    cDeterministicRand reference = mSim->GetRng();
    const float draw = reference.GetNormalSingle(256.0f, 128.0f);
    helpers.Update(dt);
    EXPECT_EQ(helpers.mOscillateTarget, 640.0f + std::max(std::min(draw, 512.0f), 0.0f));
    EXPECT_GE(helpers.mOscillateTarget, 640.0f);
    EXPECT_LE(helpers.mOscillateTarget, 1152.0f);
    EXPECT_EQ(mSim->GetRng().GetSeed(), reference.GetSeed());
    EXPECT_EQ(boss->Physics()->GetProjectionSpeed(), 0.0f) << "a draw step leaves the speed";

    // At most 1920 units/s^2: 32 per step at 60 steps per second, up to 192.
    const float expected[] = {32, 64, 96, 128, 160, 192, 192};
    for (float speed : expected) {
        helpers.Update(dt);
        EXPECT_FLOAT_EQ(boss->Physics()->GetProjectionSpeed(), speed);
    }
    boss->Physics()->SetProjectionSpeed(200.0f);
    helpers.Update(dt);
    EXPECT_FLOAT_EQ(boss->Physics()->GetProjectionSpeed(), 192.0f) << "small corrections in one step";

    // Off the platform list: nothing moves and nothing is drawn.
    static_cast<PlatformPhysics*>(boss->Physics())->mPlatform = 5;
    const uint32_t seed = mSim->GetRng().GetSeed();
    boss->Physics()->SetPosition(Vect2(-1000 + 700, boss->Physics()->mPosition.y));
    helpers.Update(dt);
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);
    EXPECT_TRUE(Unwritten(Ask(helpers, "OSCILLATEPOS")));
}

TEST_F(BossHelpersTest, DrawsAreClampedToTheCentreAndTwiceTheWidth)
{
    // Brute force over seeds for one draw below 0 and one above twice the width.
    uint32_t low = 0, high = 0;
    for (uint32_t seed = 1; seed < 100000 && (!low || !high); ++seed) {
        cDeterministicRand r(seed);
        const float d = r.GetNormalSingle(256.0f, 128.0f);
        if (d < 0.0f && !low) low = seed;
        if (d > 512.0f && !high) high = seed;
    }
    ASSERT_NE(low, 0u);
    ASSERT_NE(high, 0u);
    Item* boss = Stander(Vect2(-1000 + 900, 0));  // right of the centre: targets fall to its left
    Sim::cDraskBossHelpers helpers(boss);
    helpers.mOscillating = true;
    helpers.mOscillateTarget = 900.0f;
    for (auto [seed, target] : {std::pair{low, 640.0f}, std::pair{high, 128.0f}}) {
        mSim->GetRng().SetSeed(seed);
        helpers.mOscillateTarget = 900.0f;
        helpers.Update(1.0f / 60.0f);
        EXPECT_EQ(helpers.mOscillateTarget, target) << seed;
    }
}

TEST_F(BossHelpersTest, StateRoundTripsInFieldOrder)
{
    Sim::cDraskBossHelpers helpers(Stander(Vect2()));
    helpers.mOscillating = true;
    helpers.mOscillateTarget = 1.0f;
    helpers.mOscillateSpeed = 2.0f;
    helpers.mOscillateCenter = 3.0f;
    helpers.mOscillateWidth = 4.0f;
    std::vector<char> bytes;
    {
        Serializer out(bytes, nullptr);
        helpers.Serialize(out);
    }
    ASSERT_EQ(bytes.size(), 17u);
    EXPECT_EQ(bytes[0], 1);
    float second;
    std::memcpy(&second, &bytes[5], 4);
    EXPECT_EQ(second, 2.0f) << "speed follows the target";
    Sim::cDraskBossHelpers copy(helpers.GetOwner());
    Serializer in{BinaryReaderChecked(bytes)};
    copy.Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_TRUE(copy.mOscillating);
    EXPECT_EQ(copy.mOscillateTarget, 1.0f);
    EXPECT_EQ(copy.mOscillateSpeed, 2.0f);
    EXPECT_EQ(copy.mOscillateCenter, 3.0f);
    EXPECT_EQ(copy.mOscillateWidth, 4.0f);
}

}  // namespace
