// The victim side of hits: the silhouette from the current animation frame,
// region and shot detection, and the reactions (blocking, dodging, damage
// through a block, hit stop, ground warp, depth, knockback draws) with what
// each tells the attacker and the simulation.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "combat/combat_manager.h"
#include "combat/hit_world.h"
#include "foundation/hash.h"

namespace {

using combattest::CombatItem;
using Sim::sActionRegionParameters;
using Util::HashI;

class HitReaction : public combattest::HitWorld {};

TEST_F(HitReaction, TheSilhouetteComesFromTheCurrentFrameOncePerStep)
{
    CombatItem* victim = Fighter(Vect2(100, 50), false);
    victim->State()->mTimeInState = 0.3f;
    victim->State()->mPlayMode = 2;
    auto* combat = victim->Combat();
    combat->UpdateCollisionGeometry();
    const combattest::Silhouette& pose = mSilhouettes.mPose;
    ASSERT_EQ(pose.mCalls, 1);
    EXPECT_FLOAT_EQ(pose.mTime, 0.3f);
    EXPECT_EQ(pose.mMode, Animation::ePlayMode_Loop);
    Animation::CollisionSymbols symbols{HashI("arm"), HashI("body")};
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(pose.mSymbols, symbols) << "the attribute's symbols, ascending";
    ASSERT_EQ(mSilhouettes.mSets.size(), 1u);
    EXPECT_EQ(mSilhouettes.mSets[0].source, HashI("fighter")) << "the attribute record's bank";

    // Placed by the base matrix: a 64 x 96 box around the item, mirrored for a left facing.
    ASSERT_EQ(combat->mCollisionTriangles.size(), 2u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& t : combat->mCollisionTriangles)
        for (const Vect2& p : t.mPoints) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    EXPECT_EQ(Vect2(minX, minY), Vect2(68, 2));
    EXPECT_EQ(Vect2(maxX, maxY), Vect2(132, 98));

    // Cached for the step; the next step's caches start empty.
    combat->UpdateCollisionGeometry();
    EXPECT_EQ(pose.mCalls, 1);
    victim->ClearFrameCaches();
    victim->State()->mOverride = true;  // an override animation plays once
    combat->UpdateCollisionGeometry();
    EXPECT_EQ(pose.mCalls, 2);
    EXPECT_EQ(pose.mMode, Animation::ePlayMode_Once);

    // An animation that is missing leaves the silhouette empty.
    victim->ClearFrameCaches();
    victim->State()->mAnim = HashI("missing");
    combat->UpdateCollisionGeometry();
    EXPECT_TRUE(combat->mCollisionTriangles.empty());
}

TEST_F(HitReaction, BlockingDependsOnFacingTagsAndDamage)
{
    struct Case {
        const char* name;
        const char* victimTags;
        bool victimFacesAttacker;
        const char* damageTags;
        bool blocked;
        bool dodged;
    };
    const Case cases[] = {
        {"no guard", "", true, "", false, false},
        {"blocking in front", "BLOCKING", true, "", true, false},
        {"guarding in front", "GUARDING", true, "", true, false},
        {"blocking, hit from behind", "BLOCKING", false, "", false, false},
        {"blocking back, hit from behind", "BLOCKING BLOCKINGBACK", false, "", true, false},
        {"unblockable against blocking", "BLOCKING", true, "unblockable", false, false},
        {"unblockable against superblocking", "superblocking", true, "unblockable", true, false},
        {"superblocking, hit from behind", "superblocking", false, "unblockable", false, false},
        {"dodging", "dodge", true, "", false, true},
        {"dodging an undodgeable hit", "dodge", true, "undodgeable", false, false},
        {"dodging beats blocking", "dodge BLOCKING", true, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatItem* attacker = Fighter(Vect2(0, 0), true);
        CombatItem* victim = Fighter(Vect2(100, 0), !c.victimFacesAttacker);
        std::istringstream tags(c.victimTags);
        for (std::string tag; tags >> tag;) victim->SetTag(tag.c_str());
        auto region = Region(attacker, Box(100, 10, c.damageTags));
        mHits.clear();

        EXPECT_TRUE(victim->Combat()->DetectHit(*region)) << "touched, whatever the reaction";
        // The region counts the hit in every case.
        EXPECT_EQ(region->GetNumberOfTimesHitGUID(victim->GetGUID()), 1u);
        EXPECT_EQ(region->mHitsLeft, 0u);

        const bool landed = !c.blocked && !c.dodged;
        EXPECT_FLOAT_EQ(victim->Combat()->GetHealth(), landed ? 90.0f : 100.0f);
        EXPECT_EQ(Count(victim, "ONHIT"), landed ? 1 : 0);
        EXPECT_EQ(Count(victim, "ONBLOCKEDHIT"), c.blocked ? 1 : 0);
        EXPECT_EQ(Count(attacker, "ONWASBLOCKED"), c.blocked ? 1 : 0);
        EXPECT_EQ(Count(attacker, "ONHITOTHER"), landed ? 1 : 0);
        EXPECT_EQ(mHits.size(), landed ? 1u : 0u);
        EXPECT_EQ(victim->Combat()->mLastAttackerHitGUID, landed ? attacker->GetGUID() : 0xFFFFFFFFu);
        EXPECT_EQ(victim->Combat()->mLastBlockedAttackerGUID, c.blocked ? attacker->GetGUID() : 0xFFFFFFFFu);
        EXPECT_EQ(victim->Combat()->mLastHitTags.Contains(HashI("BLOCKEDBACK")),
                  c.blocked && !c.victimFacesAttacker);
        if (c.blocked) {
            EXPECT_TRUE(victim->Combat()->mLastHitTags.Contains(HashI("hitfromground")));
            EXPECT_FALSE(victim->Combat()->mLastHitTags.Contains(HashI("hitfromair")));
        }
        if (c.blocked && !c.victimFacesAttacker) {
            EXPECT_FALSE(victim->Body()->mFacingRight) << "turned to the attacker";
        }
    }
}

TEST_F(HitReaction, BlockedDamageOfTheListedTagsStillHurts)
{
    Define("guard", "ai", "MaxHealth = 100, BlockedDamageTags = { 'melee' }, BlockedDamagePercent = 0.25",
           "CollisionSymbols = { 'body' }");
    struct Case {
        const char* tags;
        float health;
    };
    for (const Case& c : {Case{"melee", 90.0f}, Case{"ranged", 100.0f}, Case{"ranged melee", 90.0f}}) {
        SCOPED_TRACE(c.tags);
        CombatItem* attacker = Fighter(Vect2(0, 0), true);
        CombatItem* victim = Fighter(Vect2(100, 0), false, "guard");
        victim->SetTag("BLOCKING");
        auto region = Region(attacker, Box(100, 40, c.tags));
        Take();
        ASSERT_TRUE(victim->Combat()->DetectHit(*region));
        EXPECT_FLOAT_EQ(victim->Combat()->GetHealth(), c.health) << "40 x 0.25 through the block";
        EXPECT_EQ(Count(victim, "ONBLOCKEDHIT"), 1);
        EXPECT_EQ(Count(victim, "ONHIT"), 0);
    }
}

TEST_F(HitReaction, VictimsThatDoNotConsumeHitsTellNobody)
{
    Define("ghost", "ai", "MaxHealth = 100, ConsumesHit = false", "CollisionSymbols = { 'body' }");
    CombatItem* attacker = Fighter(Vect2(0, 0), true);
    CombatItem* ghost = Fighter(Vect2(100, 0), false, "ghost");
    CombatItem* solid = Fighter(Vect2(110, 0), false);
    sActionRegionParameters p = Box(100, 10);
    p.mFullHits = 1;
    auto region = Region(attacker, p);

    ASSERT_TRUE(ghost->Combat()->DetectHit(*region));
    EXPECT_FLOAT_EQ(ghost->Combat()->GetHealth(), 90.0f);
    EXPECT_EQ(Count(ghost, "ONHIT"), 1);
    EXPECT_EQ(Count(attacker, "ONHITOTHER"), 0);
    EXPECT_TRUE(mHits.empty());
    EXPECT_EQ(region->mHitsLeft, 1u) << "the region's one hit is still there";

    ASSERT_TRUE(solid->Combat()->DetectHit(*region));
    EXPECT_EQ(Count(attacker, "ONHITOTHER"), 1);
    EXPECT_EQ(region->mHitsLeft, 0u);
    ASSERT_EQ(mHits.size(), 1u);
    EXPECT_EQ(mHits[0].victim, solid->GetGUID());
    EXPECT_EQ(mHits[0].region, region->mGUID);
    // The first triangle the box touches, mirrored about x 110 and flipped in y:
    // (142,48) (78,48) (78,-48); its corner sum times 0.333, not a third.
    EXPECT_FLOAT_EQ(mHits[0].at.x, (142.0f + 78.0f + 78.0f) * 0.333f);
    EXPECT_FLOAT_EQ(mHits[0].at.y, (48.0f + 48.0f - 48.0f) * 0.333f);
    EXPECT_NE(mHits[0].at.x, (142.0f + 78.0f + 78.0f) / 3.0f);
    EXPECT_EQ(attacker->Combat()->mLastFullHitOtherGUID, solid->GetGUID()) << "a full hit";
}

TEST_F(HitReaction, OnlyTheFullDescriptionCountsAsAFullHit)
{
    CombatItem* attacker = Fighter(Vect2(0, 0), true);
    sActionRegionParameters p = Box(100, 10);
    p.mFullHits = 1;
    p.mReducedHits = 1;
    p.mMaxHitsPerVictim = 2;
    p.mHitPeriod = 0.0f;
    p.mReducedDamage.mBaseDamage = 3.0f;
    auto region = Region(attacker, p);
    CombatItem* first = Fighter(Vect2(100, 0), false);
    CombatItem* second = Fighter(Vect2(100, 0), false);
    ASSERT_TRUE(first->Combat()->DetectHit(*region));
    ASSERT_TRUE(second->Combat()->DetectHit(*region));
    EXPECT_FLOAT_EQ(second->Combat()->GetHealth(), 97.0f) << "the reduced phase";
    EXPECT_EQ(attacker->Combat()->mLastFullHitOtherGUID, first->GetGUID());
    EXPECT_EQ(attacker->Combat()->mLastHitOtherGUID, second->GetGUID());
}

TEST_F(HitReaction, FarItemsAndMissedSilhouettesAreNotHit)
{
    CombatItem* attacker = Fighter(Vect2(0, 0), true);
    // The box reaches 100 ahead; the silhouette 64 wide around the victim.
    struct Case {
        float victimX;
        bool hit;
        int silhouetteCalls;
    };
    const Case cases[] = {
        {100.0f, true, 1},
        {164.0f, true, 1},   // edges touch: 132 to 196 against 68 to 132
        {166.0f, false, 1},  // inside the coarse reach, outside the box
        {400.0f, false, 0},  // beyond the coarse reach: the silhouette is not even made
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.victimX);
        mSilhouettes.mPose.mCalls = 0;
        CombatItem* victim = Fighter(Vect2(c.victimX, 0), false);
        auto region = Region(attacker, Box(100, 10));
        EXPECT_EQ(victim->Combat()->DetectHit(*region), c.hit);
        EXPECT_EQ(mSilhouettes.mPose.mCalls, c.silhouetteCalls);
        EXPECT_EQ(region->GetNumberOfTimesHitGUID(victim->GetGUID()), c.hit ? 1u : 0u);
    }
}

TEST_F(HitReaction, ProtectionFollowsTheListsAndInvincibility)
{
    struct Case {
        const char* name;
        bool invincible;
        const char* vulnerable;
        const char* invulnerable;
        const char* damage;
        bool hit;
    };
    const Case cases[] = {
        {"plain", false, "", "", "fire", true},
        {"immune to fire", false, "", "fire", "fire", false},
        {"immune to ice only", false, "", "ice", "fire", true},
        {"invincible", true, "", "", "fire", false},
        {"invincible but open to fire", true, "fire", "", "fire", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatItem* attacker = Fighter(Vect2(0, 0), true);
        CombatItem* victim = Fighter(Vect2(100, 0), false);
        if (c.invincible) victim->SetTag("INVINCIBLE");
        victim->Combat()->mVulnerabilityList.LoadFromString(c.vulnerable);
        victim->Combat()->mInvulnerabilityList.LoadFromString(c.invulnerable);
        auto region = Region(attacker, Box(100, 10, c.damage));
        EXPECT_EQ(victim->Combat()->DetectHit(*region), c.hit);
        EXPECT_FLOAT_EQ(victim->Combat()->GetHealth(), c.hit ? 90.0f : 100.0f);
    }
}

TEST_F(HitReaction, HitStopFreezesBothItemsAndStopsTheirClocks)
{
    CombatItem* attacker = Fighter(Vect2(0, 0), true);
    CombatItem* victim = Fighter(Vect2(100, 0), false);
    sActionRegionParameters p = Box(100, 10);
    p.mFullDamage.mFreezeTime = 0.1f;
    p.mFullDamage.mSelfFreezeTime = 0.05f;
    p.mMaxHitsPerVictim = 2;
    p.mFullHits = 2;
    auto region = Region(attacker, p);
    auto other = Region(attacker, Box(100));
    ASSERT_TRUE(victim->Combat()->DetectHit(*region));
    EXPECT_TRUE(victim->IsFrozen());
    EXPECT_TRUE(attacker->IsFrozen());
    EXPECT_FLOAT_EQ(victim->GetGameItemInfo().mFreezeTimeLeft, 0.1f);
    EXPECT_FLOAT_EQ(attacker->GetGameItemInfo().mFreezeTimeLeft, 0.05f);

    // The frozen owner's regions do not age; the frozen victim's combat clock stands.
    const float ttl = region->mTimeToLive;
    const float otherTtl = other->mTimeToLive;
    victim->Combat()->mInvincibleCountdown = 1.0f;
    EXPECT_TRUE(region->Update(kDt));
    EXPECT_TRUE(other->Update(kDt));
    victim->Combat()->Update(kDt);
    EXPECT_FLOAT_EQ(region->mTimeToLive, ttl);
    EXPECT_FLOAT_EQ(other->mTimeToLive, otherTtl);
    EXPECT_FLOAT_EQ(victim->Combat()->mInvincibleCountdown, 1.0f);

    // Thawed, they run again.
    attacker->GetGameItemInfo().mFreezeTimeLeft = 0.0f;
    victim->GetGameItemInfo().mFreezeTimeLeft = 0.0f;
    EXPECT_TRUE(region->Update(kDt));
    victim->Combat()->Update(kDt);
    EXPECT_FLOAT_EQ(region->mTimeToLive, ttl - kDt);
    EXPECT_FLOAT_EQ(victim->Combat()->mInvincibleCountdown, 1.0f - kDt);
}

TEST_F(HitReaction, SetDistanceStartsTheGroundWarpOnTheFirstHitOnly)
{
    CombatItem* attacker = Fighter(Vect2(0, 0), true);
    CombatItem* victim = Fighter(Vect2(100, 0), false);
    sActionRegionParameters p = Box(100, 1);
    p.mSetDistance = true;
    p.mTargetDistance = 80.0f;
    p.mTargetDistanceTime = 0.5f;
    p.mMaxHitsPerVictim = 2;
    p.mFullHits = 2;
    p.mHitPeriod = 0.0f;
    auto region = Region(attacker, p);
    ASSERT_TRUE(victim->Combat()->DetectHit(*region));
    Sim::sGroundWarperStatus& warp = victim->Body()->mGroundWarper;
    EXPECT_TRUE(warp.mActive);
    EXPECT_EQ(warp.mTargetGUID, attacker->GetGUID());
    EXPECT_FLOAT_EQ(warp.mTargetOffset, 80.0f);
    EXPECT_FLOAT_EQ(warp.mTimeLeft, 0.5f);

    warp = Sim::sGroundWarperStatus();
    victim->ClearFrameCaches();
    ASSERT_TRUE(victim->Combat()->DetectHit(*region));
    EXPECT_EQ(region->GetNumberOfTimesHitGUID(victim->GetGUID()), 2u);
    EXPECT_FALSE(warp.mActive) << "the second hit leaves the warp alone";
}

TEST_F(HitReaction, LayerOverrideSetsTheVictimsDepthFromTheAttackers)
{
    struct Case {
        int32_t layerOverride;
        int32_t depth;
    };
    for (const Case& c : {Case{0, 7}, Case{1, 4}, Case{2, 6}, Case{3, 5}, Case{4, 7}}) {
        SCOPED_TRACE(c.layerOverride);
        CombatItem* attacker = Fighter(Vect2(0, 0), true);
        CombatItem* victim = Fighter(Vect2(100, 0), false);
        attacker->GetGameItemInfo().mDepth = 5;
        victim->GetGameItemInfo().mDepth = 7;
        sActionRegionParameters p = Box(100, 1);
        p.mLayerOverride = c.layerOverride;
        auto region = Region(attacker, p);
        ASSERT_TRUE(victim->Combat()->DetectHit(*region));
        EXPECT_EQ(victim->GetGameItemInfo().mDepth, c.depth);
    }
}

TEST_F(HitReaction, HitHeightDirectionAndComboEnd)
{
    CombatItem* attacker = Fighter(Vect2(0, 0), true);
    CombatItem* victim = Fighter(Vect2(100, -20), true);
    victim->Combat()->mComboCount = 3;
    victim->Combat()->mLastHitOtherGUID = attacker->GetGUID();
    sActionRegionParameters p = Box(100, 1);
    p.mOffset = Vect2(100, 10);
    auto region = Region(attacker, p);
    Take();
    ASSERT_TRUE(victim->Combat()->DetectHit(*region));
    EXPECT_FLOAT_EQ(victim->Combat()->mLastHitHeight, 30.0f) << "region centre 10 over the victim's -20";
    EXPECT_FALSE(victim->Combat()->mWasHitFromFront) << "hit in the back by a right-facing region";
    EXPECT_FALSE(victim->Body()->mFacingRight) << "turned to the hit";
    EXPECT_EQ(victim->Combat()->mComboCount, 0u);
    const auto log = Take();
    EXPECT_NE(std::find(log.begin(), log.end(), G(victim) + " combo 3>0"), log.end());

    // "nofacing": the direction comes from the positions instead of the region.
    struct Case {
        bool noFacing;
        bool fromFront;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.noFacing);
        CombatItem* owner = Fighter(Vect2(200, 0), true);
        CombatItem* target = Fighter(Vect2(300, 0), true);
        sActionRegionParameters q = Box(100, 1);
        q.mNoFacing = c.noFacing;
        // A region facing left in front of a right-facing owner, the victim to the owner's right.
        auto region = Region(owner, q, false);
        ASSERT_TRUE(target->Combat()->DetectHit(*region));
        EXPECT_EQ(target->Combat()->mWasHitFromFront, c.fromFront);
    }
}

// From tests/combat/knockback_reference.py: seed, angle, angle noise, speed,
// speed noise, the drawn angle and speed, the generator state after them.
struct KnockbackCase {
    uint32_t seed;
    float angle, angleNoise, speed, speedNoise;
    float drawnAngle, drawnSpeed;
    uint32_t stateAfter;
};
const KnockbackCase kKnockbacks[] = {
    {0x057670FDu, 0.75f, 0.25f, 600.0f, 80.0f, 0.861801267f, 553.982239f, 0xA7DBF52Du},
    {0x12345678u, 1.2f, 0.05f, 900.0f, 10.0f, 1.15592635f, 898.268311f, 0xDF1FE97Du},
};

TEST_F(HitReaction, KnockbackDrawsTheAngleThenTheSpeed)
{
    for (const KnockbackCase& c : kKnockbacks) {
        SCOPED_TRACE(c.seed);
        CombatItem* attacker = Fighter(Vect2(0, 0), true);
        CombatItem* victim = Fighter(Vect2(100, 0), false);
        sActionRegionParameters p = Box(100, 1);
        p.mFullDamage.mHasSuggestedKnockback = true;
        p.mFullDamage.mSuggestedKnockbackAngle = c.angle;
        p.mFullDamage.mSuggestedKnockbackAngleNoise = c.angleNoise;
        p.mFullDamage.mSuggestedKnockbackSpeed = c.speed;
        p.mFullDamage.mSuggestedKnockbackSpeedNoise = c.speedNoise;
        p.mFullDamage.mHasSuggestedKnockbackProjectionSpeed = true;
        p.mFullDamage.mSuggestedKnockbackProjectionSpeed = 250.0f;
        auto region = Region(attacker, p);
        mSim->GetRng().SetSeed(c.seed);
        ASSERT_TRUE(victim->Combat()->DetectHit(*region));
        const Sim::cCombatInterface& combat = *victim->Combat();
        EXPECT_TRUE(combat.mLastSuggestedKnockbackSet);
        EXPECT_FLOAT_EQ(combat.mLastSuggestedKnockbackAngle, c.drawnAngle);
        EXPECT_FLOAT_EQ(combat.mLastSuggestedKnockbackSpeed, c.drawnSpeed);
        EXPECT_EQ(mSim->GetRng().GetSeed(), c.stateAfter);
        EXPECT_TRUE(combat.mLastSuggestedKnockbackProjectionSpeedSet);
        EXPECT_FLOAT_EQ(combat.mLastSuggestedKnockbackProjectionSpeed, 250.0f);
    }

    // Noise below 1e-6 draws nothing; a hit without knockback clears the last one.
    CombatItem* attacker = Fighter(Vect2(0, 0), true);
    CombatItem* victim = Fighter(Vect2(100, 0), false);
    sActionRegionParameters p = Box(100, 1);
    p.mFullDamage.mHasSuggestedKnockback = true;
    p.mFullDamage.mSuggestedKnockbackAngle = 0.5f;
    p.mFullDamage.mSuggestedKnockbackSpeed = 400.0f;
    p.mFullDamage.mSuggestedKnockbackSpeedNoise = 1.0e-7f;
    auto quiet = Region(attacker, p);
    mSim->GetRng().SetSeed(77);
    ASSERT_TRUE(victim->Combat()->DetectHit(*quiet));
    EXPECT_EQ(mSim->GetRng().GetSeed(), 77u);
    EXPECT_EQ(victim->Combat()->mLastSuggestedKnockbackAngle, 0.5f);
    EXPECT_EQ(victim->Combat()->mLastSuggestedKnockbackSpeed, 400.0f);
    victim->ClearFrameCaches();
    auto plain = Region(attacker, Box(100, 1));
    ASSERT_TRUE(victim->Combat()->DetectHit(*plain));
    EXPECT_FALSE(victim->Combat()->mLastSuggestedKnockbackSet);
    EXPECT_EQ(victim->Combat()->mLastSuggestedKnockbackSpeed, 0.0f);
    EXPECT_FALSE(victim->Combat()->mLastSuggestedKnockbackProjectionSpeedSet);
}

// --- shots -----------------------------------------------------------------

class ShotReaction : public combattest::HitWorld {
protected:
    std::unique_ptr<Sim::cShot> Shot(uint32_t shooter, Vect2 muzzle, bool flip, float base = 10.0f)
    {
        Sim::sShotParams p;
        p.mDamage.mBaseDamage = base;
        return std::make_unique<Sim::cShot>(mSim.get(), shooter, muzzle, flip, p);
    }
};

TEST_F(ShotReaction, SightLinesToTheTouchedTriangles)
{
    // A victim 64 x 96 at x 400 standing on y 0..96; walls between muzzle and victim.
    struct Case {
        const char* name;
        float wallBottom, wallTop;
        bool hit;
    };
    const Case cases[] = {
        {"open", 0, 0, true},
        {"a wall over the whole victim", -200, 300, false},
        {"a low wall leaves the top corners free", -200, 60, true},
        {"a wall only above", 120, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LevelBuilder level;
        level.Floor(-1000, 1000, -500);
        if (c.wallTop > c.wallBottom) level.Wall(200, c.wallBottom, c.wallTop, -1);
        UseLevel(level.Build());
        CombatItem* shooter = Fighter(Vect2(0, 48), true);
        CombatItem* victim = Fighter(Vect2(400, 48), false);
        victim->mTeam = 1;
        auto shot = Shot(shooter->GetGUID(), Vect2(0, 48), false);
        EXPECT_EQ(victim->Combat()->DetectHit(*shot), c.hit);
        EXPECT_FLOAT_EQ(victim->Combat()->GetHealth(), 100.0f) << "detection handles nothing";
    }
}

TEST_F(ShotReaction, RangeAndTheShotsShape)
{
    UseLevel(test_support::LevelBuilder().Floor(-5000, 5000, -500).Build());
    CombatItem* shooter = Fighter(Vect2(0, 48), true);
    struct Case {
        float x, y;
        bool flip, hit;
    };
    const Case cases[] = {
        {400, 48, false, true},    {400, 48, true, false},  {-400, 48, true, true},
        {900, 48, false, true},    // near the far edge, 1028 cos(pi / 8) = 950 out
        {1000, 48, false, false},  // beyond it
        {400, 900, false, false},  // above the wedge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + (c.flip ? " flipped" : ""));
        CombatItem* victim = Fighter(Vect2(c.x, c.y), false);
        victim->mTeam = 1;
        auto shot = Shot(shooter->GetGUID(), Vect2(0, 48), c.flip);
        EXPECT_EQ(victim->Combat()->DetectHit(*shot), c.hit);
    }
}

TEST_F(ShotReaction, OnShotRecordsTheHitAndHurts)
{
    CombatItem* shooter = Fighter(Vect2(0, 100), true);
    CombatItem* victim = Fighter(Vect2(300, 40), true);
    victim->Combat()->mComboCount = 2;
    Sim::sShotParams p;
    p.mAngle = 0.25f;
    p.mDamage.mBaseDamage = 15.0f;
    p.mDamage.mTags.LoadFromString("bullet");
    Sim::cShot shot(mSim.get(), shooter->GetGUID(), Vect2(20, 100), false, p);
    victim->Combat()->OnShot(static_cast<const Sim::cItemShot&>(shot));
    const Sim::cCombatInterface& combat = *victim->Combat();
    EXPECT_FLOAT_EQ(combat.GetHealth(), 85.0f);
    EXPECT_EQ(Count(victim, "ONSHOT"), 1);
    EXPECT_EQ(combat.mLastAttackerHitGUID, shooter->GetGUID());
    EXPECT_EQ(combat.mLastPusherGUID, shooter->GetGUID());
    EXPECT_TRUE(combat.mLastHitTags.Contains(HashI("bullet")));
    EXPECT_FLOAT_EQ(combat.mLastShotHeight, 60.0f + 280.0f * std::tan(0.25f));
    EXPECT_FALSE(combat.mWasHitFromFront) << "shot in the back from the left";
    EXPECT_EQ(combat.mComboCount, 0u);
    EXPECT_EQ(victim->GetGameItemInfo().mFreezeTimeLeft, 0.0f) << "shots do not freeze";
}

TEST_F(ShotReaction, AShooterGoneSinceFiringLeavesAHitWithoutAnAttacker)
{
    // The shot's own direction decides where the hit came from.
    struct Case {
        bool flip;
        bool victimFacesRight;
        bool fromFront;
    };
    for (const Case& c : {Case{false, true, false}, Case{false, false, true}, Case{true, true, true},
                          Case{true, false, false}}) {
        SCOPED_TRACE(std::to_string(c.flip) + std::to_string(c.victimFacesRight));
        CombatItem* victim = Fighter(Vect2(300, 40), c.victimFacesRight);
        Sim::cShot shot(mSim.get(), 4242u, Vect2(0, 40), c.flip, Sim::sShotParams());
        const_cast<Sim::sShotParams&>(shot.GetParams()).mDamage.mBaseDamage = 5.0f;
        victim->Combat()->OnShot(shot);
        const Sim::cCombatInterface& combat = *victim->Combat();
        EXPECT_FLOAT_EQ(combat.GetHealth(), 95.0f);
        EXPECT_EQ(combat.mLastAttackerHitGUID, 0xFFFFFFFFu);
        EXPECT_EQ(combat.mWasHitFromFront, c.fromFront);
        EXPECT_EQ(Count(victim, "ONSHOT"), 1);
    }
}

// --- shots served by the item manager through the combat interfaces ---------

class ShotServing : public combattest::HitWorld {
protected:
    void SetUp() override
    {
        HitWorld::SetUp();
        Define("ghost", "ai", "MaxHealth = 100, ConsumesHit = false", "CollisionSymbols = { 'body' }");
        mSim->GetEventManager()->AddListener<ShotServing, &ShotServing::OnShootEvent>(this);
        mShooter = ActiveFighter(Vect2(0, 48), true);
        mShooter->mTeam = 0;
    }
    void TearDown() override
    {
        mSim->GetEventManager()->RemoveListener<ShotServing, &ShotServing::OnShootEvent>(this);
        HitWorld::TearDown();
    }
    void OnShootEvent(const Sim::cSimEvent& event)
    {
        if (auto* e = dynamic_cast<const Sim::cGenericEvent*>(&event)) mShootEvents.push_back(e->mEventHash);
    }
    CombatItem* Victim(float x, const char* type = "fighter", bool facingRight = false)
    {
        CombatItem* item = ActiveFighter(Vect2(x, 48), facingRight);
        item->mTeam = 1;
        if (std::string(type) != "fighter") {
            EXPECT_TRUE(item->SetAttributes(HashI(type)));
        }
        return item;
    }
    void Serve(const Sim::sShotParams& p)
    {
        Sim::cShot shot(mSim.get(), mShooter->GetGUID(), Vect2(0, 48), false, p);
        std::vector<Sim::cItemShot*> shots{&shot};
        mItems->DetectHits(shots);
    }
    static Sim::sShotParams Params(int32_t totalHits)
    {
        Sim::sShotParams p;
        p.mTotalHits = totalHits;
        p.mDamage.mBaseDamage = 10.0f;
        return p;
    }

    CombatItem* mShooter = nullptr;
    std::vector<uint32_t> mShootEvents;
};

TEST_F(ShotServing, TheDefaultShotServesOnlyTheNearestConsumingVictim)
{
    CombatItem* far = Victim(600);
    CombatItem* near = Victim(300);
    CombatItem* ghost = Victim(200, "ghost");
    Serve(Params(1));
    EXPECT_FLOAT_EQ(ghost->Combat()->GetHealth(), 90.0f) << "nearest, but it lets the shot through";
    EXPECT_FLOAT_EQ(near->Combat()->GetHealth(), 90.0f);
    EXPECT_FLOAT_EQ(far->Combat()->GetHealth(), 100.0f);
    EXPECT_EQ(Count(near, "ONSHOT"), 1);
    EXPECT_EQ(Count(mShooter, "ONSHOTOTHER"), 2);
    EXPECT_EQ(mShooter->Combat()->mLastHitOtherGUID, near->GetGUID());
    EXPECT_TRUE(mShootEvents.empty());
}

TEST_F(ShotServing, VictimsThatDoNotConsumeHitsAreAllServed)
{
    std::vector<CombatItem*> ghosts;
    for (float x : {150.0f, 300.0f, 450.0f, 600.0f, 750.0f}) ghosts.push_back(Victim(x, "ghost"));
    Serve(Params(3));
    for (CombatItem* ghost : ghosts) EXPECT_FLOAT_EQ(ghost->Combat()->GetHealth(), 90.0f);
    Serve(Params(0));
    for (CombatItem* ghost : ghosts) EXPECT_FLOAT_EQ(ghost->Combat()->GetHealth(), 90.0f) << "no budget, nobody";
}

TEST_F(ShotServing, ABlockingVictimCostsTheBudgetAndTheShotFliesOnToTheWall)
{
    UseLevel(test_support::LevelBuilder().Floor(-2000, 2000, 0).Wall(900, 0, 400, -1).Build());
    CombatItem* blocker = Victim(300, "fighter", false);  // faces the muzzle
    blocker->SetTag("blockingshot");
    CombatItem* behind = Victim(500);
    Serve(Params(1));
    EXPECT_EQ(Count(blocker, "blockedshot"), 1);
    EXPECT_FLOAT_EQ(blocker->Combat()->GetHealth(), 100.0f);
    EXPECT_FLOAT_EQ(behind->Combat()->GetHealth(), 100.0f) << "the block used the one hit";
    EXPECT_EQ(mShootEvents, std::vector<uint32_t>{HashI("shootwall")}) << "as if nothing was hit";

    // Facing away, the tag does not help.
    mShootEvents.clear();
    blocker->Body()->mFacingRight = true;
    blocker->ClearFrameCaches();
    Serve(Params(1));
    EXPECT_FLOAT_EQ(blocker->Combat()->GetHealth(), 90.0f);
    EXPECT_TRUE(mShootEvents.empty());
}

TEST_F(ShotServing, ShotsAtNothingNameTheSurfaceTheyHit)
{
    struct Case {
        float angle;
        const char* event;
    };
    for (const Case& c : {Case{0.0f, "shootwall"}, Case{-1.2f, "shootground"}, Case{1.2f, "shootceiling"},
                          Case{2.9f, ""}}) {
        SCOPED_TRACE(c.angle);
        UseLevel(test_support::LevelBuilder()
                     .Floor(-2000, 2000, 0)
                     .Wall(700, 0, 2000, -1)
                     .Ceiling(-2000, 2000, 600)
                     .Build());
        mShootEvents.clear();
        Sim::sShotParams p = Params(1);
        p.mAngle = c.angle;
        p.mMaxRange = 1028.0f;
        Serve(p);
        if (*c.event)
            EXPECT_EQ(mShootEvents, std::vector<uint32_t>{HashI(c.event)});
        else
            EXPECT_TRUE(mShootEvents.empty()) << "behind the shooter, out of reach";
    }
}

TEST_F(ShotServing, NoComboShotsDoNotCount)
{
    CombatItem* victim = Victim(300);
    Sim::sShotParams p = Params(1);
    p.mDamage.mNoCombo = true;
    Serve(p);
    EXPECT_EQ(Count(mShooter, "ONSHOTOTHER"), 1);
    EXPECT_EQ(mShooter->Combat()->mComboCount, 0u);
    victim->ClearFrameCaches();
    Serve(Params(1));
    EXPECT_EQ(mShooter->Combat()->mComboCount, 1u);
}

// --- regions through the combat manager --------------------------------------

TEST_F(HitReaction, ARegionSpawnedInAStepHitsFromTheNextStepThroughTheManager)
{
    auto* manager = mSim->GetComponent<Sim::cCombatManager>();
    CombatItem* attacker = ActiveFighter(Vect2(0, 48), true);
    CombatItem* victim = ActiveFighter(Vect2(100, 48), false);
    sActionRegionParameters p = Box(100, 10);
    p.mLifeSpan = 0.5f;
    manager->AddActionRegion(attacker, p, true);
    std::vector<Sim::cItemActionRegion*> live;
    for (const auto& r : manager->GetActionRegions()) live.push_back(r.get());
    mItems->DetectHits(live);
    EXPECT_FLOAT_EQ(victim->Combat()->GetHealth(), 100.0f) << "still new: not in the live list";
    ASSERT_EQ(manager->GetNewActionRegions().size(), 1u);
    // The live list as the manager's next update will hold it, first anchored by its update.
    Sim::cActionRegion& region = *manager->GetNewActionRegions()[0];
    ASSERT_TRUE(region.Update(kDt));
    std::vector<Sim::cItemActionRegion*> next{&region};
    mItems->DetectHits(next);
    EXPECT_FLOAT_EQ(victim->Combat()->GetHealth(), 90.0f);
    EXPECT_EQ(Count(attacker, "ONHITOTHER"), 1);
}

// --- the grapple seam ----------------------------------------------------------

TEST_F(HitReaction, AMeatShieldTowardTheAttackerAbsorbsTheHit)
{
    CombatItem* attacker = ActiveFighter(Vect2(0, 0), true);
    combattest::GrappleFighter* victim = ActiveGrappler(Vect2(100, 0), false);
    struct Case {
        uint32_t grapplee;
        bool shields, hit;
    };
    for (const Case& c : {Case{0xFFFFFFFFu, true, true}, Case{99, false, true}, Case{99, true, false}}) {
        victim->Grapple()->mGrapplee = c.grapplee;
        victim->Grapple()->mShields = c.shields;
        victim->Grapple()->mShieldAskedAbout.clear();
        auto region = Region(attacker, Box(100, 10));
        EXPECT_EQ(victim->Combat()->DetectHit(*region), c.hit);
        if (c.grapplee != 0xFFFFFFFFu) {
            ASSERT_EQ(victim->Grapple()->mShieldAskedAbout.size(), 1u);
            EXPECT_EQ(victim->Grapple()->mShieldAskedAbout[0], attacker->GetPosition()) << "toward the attacker";
        }
    }
}

TEST_F(HitReaction, GrappleRegionsAndHitsOnGrappledVictims)
{
    combattest::GrappleFighter* attacker = ActiveGrappler(Vect2(0, 0), true);
    CombatItem* victim = ActiveFighter(Vect2(100, 0), false);
    sActionRegionParameters p = Box(100, 10);
    p.mStartsGrapple = true;
    p.mGrappleSlot = 1;
    p.mGrappleBone = HashI("grapple_0");
    p.mGrappleEvent = HashI("grappled");
    auto region = Region(attacker, p);
    ASSERT_TRUE(victim->Combat()->DetectHit(*region));
    ASSERT_EQ(attacker->Grapple()->mStarted.size(), 1u);
    const auto& start = attacker->Grapple()->mStarted[0];
    EXPECT_EQ(start.slot, 1u);
    EXPECT_EQ(start.target, victim->GetGUID());
    EXPECT_EQ(start.bone, HashI("grapple_0"));
    EXPECT_EQ(start.event, HashI("grappled"));
    EXPECT_TRUE(start.flag);

    // A blocked grapple region starts nothing.
    victim->SetTag("BLOCKING");
    auto blocked = Region(attacker, p);
    ASSERT_TRUE(victim->Combat()->DetectHit(*blocked));
    EXPECT_EQ(attacker->Grapple()->mStarted.size(), 1u);

    // A third item hits the grappled victim: its grappler hears of it, unless
    // the victim is held as a meat shield.
    combattest::GrappleFighter* held = ActiveGrappler(Vect2(300, 0), false);
    held->Grapple()->mGrappler = attacker->GetGUID();
    CombatItem* other = ActiveFighter(Vect2(200, 0), true);
    for (bool meatShield : {false, true}) {
        SCOPED_TRACE(meatShield);
        if (meatShield) held->SetTag("MEATSHIELD");
        held->ClearFrameCaches();
        auto hit = Region(other, Box(100, 10, "grapplebreak"));
        const int before = Count(attacker, "GRAPPLEEHITBYOTHER");
        ASSERT_TRUE(held->Combat()->DetectHit(*hit));
        EXPECT_EQ(Count(attacker, "GRAPPLEEHITBYOTHER"), before + (meatShield ? 0 : 1));
    }
}

}  // namespace
