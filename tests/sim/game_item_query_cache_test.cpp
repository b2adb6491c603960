#include "sim/game_item_query_cache.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "item_world.h"
#include "level/map_collision.h"
#include "platform_world.h"

namespace {

using namespace ItemWorldTest;

class QueryCacheTest : public ItemWorld {
protected:
    Item* Character(const char* name, Vect2 position, int team, bool facingRight = true)
    {
        Item* item = Add(name, position);
        item->mTeam = team;
        item->mActivated = true;
        item->Physics()->mFacingRight = facingRight;
        return item;
    }
    void Activate() { Step(); }
    static cVariant Ask(const Sim::cGameItemQueryCache& cache, const char* key, cVariant value = cVariant())
    {
        EXPECT_TRUE(cache.GetValue(HashI(key), value)) << key;
        return value;
    }
};

TEST_F(QueryCacheTest, EachSearchRunsOncePerStep)
{
    Item* owner = Character("grunt", Vect2(0, 0), 1);
    Item* near = Character("grunt", Vect2(-50, 0), 2);
    Item* far = Character("grunt", Vect2(200, 0), 2);
    Activate();
    Sim::cGameItemQueryCache cache(owner);
    using C = Sim::cGameItemQueryCache;
    EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_ENEMY), near);
    EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_FACING_ENEMY), far);
    EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_HUMAN_PLAYER), nullptr);
    EXPECT_EQ(cache.GetSearchCount(), 3u);
    near->Physics()->SetPosition(Vect2(-500, near->Physics()->mPosition.y));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_ENEMY), near) << "cached within the step";
        EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_HUMAN_PLAYER), nullptr) << "none is cached too";
    }
    EXPECT_EQ(cache.GetSearchCount(), 3u);
    cache.ClearFrameCaches();  // the owner's next pre-update
    EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_ENEMY), far);
    EXPECT_EQ(cache.GetSearchCount(), 4u);

    // The enemy retired and pruned within the step: the cached answer is
    // gone, not a dangling pointer, and no new search runs.
    mItems->Retire(far->GetGUID());
    mItems->DoUpdate(0.0f);
    EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_ENEMY), nullptr);
    EXPECT_EQ(cache.GetSearchCount(), 4u);

    owner->Physics()->mAirVelocity = Vect2(0, 0);
    EXPECT_EQ(cache.GetCachedCharacter(C::LANDING_GRAPPLE_TARGET), nullptr) << "not falling";
    EXPECT_EQ(cache.GetCachedCharacter(C::CACHE_TYPE_COUNT), nullptr);
}

TEST_F(QueryCacheTest, LandingTargetsAreFacedGroundedAndPounceable)
{
    Item* owner = Character("grunt", Vect2(0, 100), 1);
    owner->Physics()->mAirVelocity = Vect2(0, -10);
    Item* frog = Character("frog", Vect2(20, 50), 2);
    Item* toad = Character("toad", Vect2(30, 50), 2);
    Item* behind = Character("toad", Vect2(-10, 50), 2);
    for (Item* c : {frog, toad, behind}) c->Physics()->mCollisionStatus = 1;
    Activate();
    using C = Sim::cGameItemQueryCache;
    Sim::cGameItemQueryCache cache(owner);
    EXPECT_EQ(cache.GetCachedCharacter(C::LANDING_GRAPPLE_TARGET), toad) << "nopounce never, behind never";
    owner->Physics()->mCollisionStatus = 2;
    EXPECT_TRUE(Ask(cache, "can_land_on_enemy").GetBool());

    // A floor between the owner and the landing point blocks the line.
    const auto level = SimTest::MakeLines({{75.0f, 1.0f}});
    mSim->mLevel->mMapCollision = level.get();
    cache.ClearFrameCaches();
    EXPECT_EQ(cache.GetCachedCharacter(C::LANDING_GRAPPLE_TARGET), nullptr);
    mSim->mLevel->mMapCollision = nullptr;

    owner->GetGameItemInfo().mPounceTarget = behind->GetGUID();
    cache.ClearFrameCaches();
    EXPECT_EQ(cache.GetCachedCharacter(C::LANDING_GRAPPLE_TARGET), nullptr) << "only the named pounce target";
    owner->GetGameItemInfo().mPounceTarget = cGameItem::kNone;
    toad->Physics()->mCollisionStatus = 0;
    cache.ClearFrameCaches();
    EXPECT_EQ(cache.GetCachedCharacter(C::LANDING_GRAPPLE_TARGET), nullptr) << "not on the ground";
    EXPECT_FALSE(Ask(cache, "can_land_on_enemy").GetBool());
}

TEST_F(QueryCacheTest, ValueQuestionsAboutEnemies)
{
    struct Case {
        std::vector<std::pair<float, int>> others;  // x and team of each other character
        bool facingAll, backTurned, surrounded;
        float distance;
    };
    const Case cases[] = {
        {{}, false, false, false, 999999995904.0f},        {{{30, 2}}, true, false, false, 30},
        {{{30, 2}, {-40, 3}}, true, false, false, 30},  // team 3 behind is no enemy
        {{{30, 2}, {-40, 2}}, false, false, true, 30},     {{{-40, 2}}, false, true, false, 40},
        {{{30, 1}}, false, false, false, 999999995904.0f},
        // The one enemy that changes the answer comes last in the list.
        {{{30, 2}, {50, 2}, {-40, 2}}, false, false, true, 30},
        {{{-40, 2}, {-50, 2}, {30, 2}}, false, false, true, 30},
    };
    for (const Case& c : cases) {
        mItems->OnResetPre();
        Item* owner = Character("grunt", Vect2(0, 0), 1);
        for (auto [x, team] : c.others) Character("grunt", Vect2(x, 0), team);
        Activate();
        Sim::cGameItemQueryCache cache(owner);
        EXPECT_EQ(Ask(cache, "FACINGALLENEMIES").GetBool(), c.facingAll);
        EXPECT_EQ(Ask(cache, "BACKTURNEDONENEMIES").GetBool(), c.backTurned);
        EXPECT_EQ(Ask(cache, "SURROUNDEDBYENEMIES").GetBool(), c.surrounded);
        EXPECT_EQ(Ask(cache, "DISTANCETOCLOSESTENEMY").GetNumber(), c.distance);
        const bool facingEnemy = c.distance == 30.0f;
        EXPECT_EQ(Ask(cache, "DISTANCETOCLOSESTFACINGENEMY").GetNumber(), facingEnemy ? 30.0f : 999999995904.0f);
        EXPECT_EQ(Ask(cache, "FACINGCLOSESTENEMY").GetBool(), facingEnemy);
    }
}

TEST_F(QueryCacheTest, PlatformQuestionsAndTouching)
{
    Sim::cCollisionSegment ground;
    ground.mPlatformID = 0;
    struct SegPhysics : SimTest::FakePhysics {
        using FakePhysics::FakePhysics;
        const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override { return mSegment; }
        int32_t GetEffectivePlatformID() const override { return 0; }
        const Sim::cCollisionSegment* mSegment = nullptr;
    };
    std::vector<Item*> items;
    const struct {
        float x;
        int team;
    } layout[] = {{0, 1}, {128, 2}, {-60, 3}, {40, 1}};
    for (const auto& l : layout) {
        auto item = std::make_unique<Item>(mSim.get(), mItems->GetNextID());
        auto* physics = item->AddComponent(std::make_unique<SegPhysics>(item.get()));
        ASSERT_TRUE(item->SetAttributes(HashI("grunt")));  // keeps the physics added first
        physics->SetPosition(Vect2(l.x, 0));
        physics->mSegment = &ground;
        physics->mCollisionStatus = 1;
        item->UsePhysics(physics);
        item->mTeam = l.team;
        item->mActivated = true;
        items.push_back(static_cast<Item*>(mItems->AdoptGameItem(std::move(item))));
    }
    mItems->ResetPlatformCache();
    Sim::cGameItemQueryCache cache(items[0]);
    using C = Sim::cGameItemQueryCache;
    EXPECT_EQ(cache.GetCachedCharacter(C::TOUCHING_ENEMY), nullptr) << "exactly 128 away is not touching";
    EXPECT_EQ(cache.GetCachedCharacter(C::CLOSEST_ALLY_ON_PLATFORM), items[3]);
    EXPECT_TRUE(Ask(cache, "ENEMYONPLATFORM").GetBool()) << "team 3 counts on the platform";
    EXPECT_TRUE(Ask(cache, "FACINGENEMYONPLATFORM").GetBool());
    EXPECT_TRUE(Ask(cache, "FACINGALLYONPLATFORM").GetBool());
    EXPECT_EQ(Ask(cache, "DISTANCETOCLOSESTFACINGENEMYONPLATFORM").GetNumber(), 128.0f);
    items[0]->Physics()->mFacingRight = false;
    EXPECT_EQ(Ask(cache, "FACINGALLYONPLATFORM", cVariant(7.0f)).GetNumber(), 7.0f) << "left as passed when false";
    items[1]->GetPhysicsObject()->SetPosition(Vect2(127, items[1]->GetPhysicsObject()->mPosition.y));
    items[0]->Physics()->mFacingRight = true;
    cache.ClearFrameCaches();
    EXPECT_EQ(cache.GetCachedCharacter(C::TOUCHING_ENEMY), items[1]);
    cVariant unknown;
    EXPECT_FALSE(cache.GetValue(HashI("nosuchquestion"), unknown));
}

// On random worlds, with many equal distances, the manager's searches give
// what asking the functor about every active item in list order gives: the
// smallest score, the earlier item on equal scores.
TEST_F(QueryCacheTest, RandomWorldsMatchAskingEveryItem)
{
    uint64_t state = 84;
    auto next = [&state](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % uint64_t(n));
    };
    // On a coarse grid, so that ties are common.
    auto spot = [&next] { return Vect2(float(next(40) * 25 - 500), float(next(8) * 25 - 100)); };
    const char* kinds[] = {"grunt", "hero", "crate", "grunt"};
    std::vector<Item*> all;
    for (int i = 0; i < 80; ++i) {
        Item* item = Character(kinds[next(4)], spot(), 1 + next(2), next(2) == 0);
        if (next(6) == 0) item->SetControllerID(Sim::eControllerID(next(2)));
        all.push_back(item);
    }
    Activate();
    auto everyItem = [this](const Sim::cGameItemManager::EligibilityFunctor& functor) {
        Sim::cGameItem* best = nullptr;
        float bestScore = 0.0f;
        for (const auto& item : mItems->GetActiveList()) {
            float score = 0.0f;
            if (!functor(item.get(), score)) continue;
            if (!best || score < bestScore) {
                best = item.get();
                bestScore = score;
            }
        }
        return best;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 400; ++round) {
        for (int k = 0; k < 6; ++k) all[size_t(next(int(all.size())))]->Physics()->SetPosition(spot());
        // Now and then an item far away, or at a position that is no number.
        if (round % 40 == 13) all[size_t(next(int(all.size())))]->Physics()->SetPosition(Vect2(1e30f, -1e30f));
        Item* odd = round % 50 == 21 ? all[size_t(next(int(all.size())))] : nullptr;
        if (odd) odd->Physics()->SetPosition(Vect2(odd->Physics()->mPosition.x, kNaN));
        Item* owner = all[size_t(next(int(all.size())))];
        const Vect2 at = owner->GetPosition();
        const Sim::sClosestEnemyCharacterEligibilityFunctor enemy(owner, false), facingEnemy(owner, true);
        const Sim::sPushAwayEligibilityFunctor ally(owner);
        const Sim::sClosestHumanControlledPlayerFunctor human(owner);
        const struct {
            const char* what;
            const Sim::cGameItemManager::EligibilityFunctor& functor;
        } searches[] = {{"enemy", enemy}, {"facing enemy", facingEnemy}, {"ally", ally}, {"human", human}};
        for (const auto& search : searches)
            EXPECT_EQ(mItems->FindClosestGameItem(at, 4000.0f, search.functor), everyItem(search.functor))
                << "round " << round << ", " << search.what;
        if (odd) odd->Physics()->SetPosition(spot());
    }
}

}  // namespace
