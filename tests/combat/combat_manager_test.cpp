#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attack_world.h"
#include "combat/combat_manager.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"

namespace attacktest {
namespace {

Sim::sActionRegionParameters Jab()
{
    Sim::sActionRegionParameters p;
    p.mDimensions = Vect2(40, 40);
    p.mOffset = Vect2(50, 0);
    p.mLifeSpan = 1.0f;
    p.mFullHits = 5;
    p.mFullDamage.mBaseDamage = 10;
    return p;
}

std::vector<char> SaveManager(Sim::cCombatManager& manager)
{
    std::vector<char> bytes;
    Serializer out(bytes, nullptr);
    manager.Serialize(out);
    return bytes;
}

bool LoadManager(Sim::cCombatManager& manager, const std::vector<char>& bytes)
{
    BinaryReaderNormal in(bytes);
    Serializer reader(in);
    manager.Serialize(reader);
    return !reader.Failed();
}

class CombatManagerWorld : public World {};

TEST_F(CombatManagerWorld, ARegionSpawnedInAStepHitsFirstInTheNext)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    Add("v", "fighter", Vect2(50, 0));
    a->State()->mScript = [&](float) {
        if (mStep == 3) mCombat->AddActionRegion(a, Jab(), a->IsFacingRight());
    };
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(mHits.empty());
    EXPECT_EQ(mCombat->GetActionRegions().size(), 1u) << "joined the live list at the end of its step";
    EXPECT_TRUE(mCombat->GetNewActionRegions().empty());
    Step();
    EXPECT_EQ(mHits, (std::vector<std::string>{"s4 v<-a 10"}));
}

TEST_F(CombatManagerWorld, ARegionWhoseOwnerLeftItsStateInTheSpawningStepNeverHits)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    Add("v", "fighter", Vect2(50, 0));
    a->State()->mScript = [&](float) {
        if (mStep != 2) return;
        mCombat->AddActionRegion(a, Jab(), true);
        // The owner's next state: leaving kills its live regions, not the new one.
        a->OnExitState();
        a->State()->mState = Util::HashI("recover");
    };
    Step();
    Step();
    EXPECT_EQ(mCombat->GetActionRegions().size(), 1u) << "the kill missed it while it was new";
    Step();
    EXPECT_TRUE(mCombat->GetActionRegions().empty()) << "its first update saw the owner's new state";
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_TRUE(mHits.empty());
}

TEST_F(CombatManagerWorld, ARegionSpawnedByAHitReactionWaitsForTheNextStep)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    ArenaItem* v = Add("v", "fighter", Vect2(50, 0), false, 2);
    v->Combat()->mOnHit = [&] { mCombat->AddActionRegion(v, Jab(), v->IsFacingRight()); };
    mCombat->AddActionRegion(a, Jab(), true);
    Step();
    Step();
    EXPECT_EQ(mHits, (std::vector<std::string>{"s2 v<-a 10"})) << "the reaction's region takes no part in its own step";
    EXPECT_EQ(mCombat->GetActionRegions().size(), 2u);
    Step();
    EXPECT_EQ(mHits, (std::vector<std::string>{"s2 v<-a 10", "s3 a<-v 10"}));
}

TEST_F(CombatManagerWorld, KilledRegionsDieAtTheirNextUpdate)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    ArenaItem* b = Add("b", "fighter", Vect2(500, 0), true, 1);
    Add("v", "fighter", Vect2(50, 0));
    mCombat->AddActionRegion(a, Jab(), true);
    mCombat->AddActionRegion(b, Jab(), true);
    Step();
    mCombat->KillActionRegionsWithOwner(a->GetGUID());
    Step();
    ASSERT_EQ(mCombat->GetActionRegions().size(), 1u);
    EXPECT_EQ(mCombat->GetActionRegions()[0]->mOwnerGUID, b->GetGUID());
    EXPECT_TRUE(mHits.empty());
}

TEST_F(CombatManagerWorld, RegionsWithoutAnOwnerEndAtOnce)
{
    Add("v", "fighter", Vect2(50, 0));
    Sim::sActionRegionParameters p = Jab();
    p.mOffset = Vect2(50, 0);
    mCombat->AddActionRegion(nullptr, p, true);
    ASSERT_EQ(mCombat->GetNewActionRegions().size(), 1u);
    EXPECT_EQ(mCombat->GetNewActionRegions()[0]->mOwnerGUID, kNone);
    EXPECT_EQ(mCombat->GetNewActionRegions()[0]->mGrandOwnerGUID, kNone);
    Step();
    Step();
    EXPECT_TRUE(mCombat->GetActionRegions().empty());
    EXPECT_TRUE(mHits.empty());
}

TEST_F(CombatManagerWorld, GUIDsAreConsecutiveAndContinueAfterARestore)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    a->mGrandOwnerGUID = 77;
    mCombat->AddActionRegion(a, Jab(), true);
    mCombat->AddActionRegion(a, Jab(), false);
    ASSERT_EQ(mCombat->GetNewActionRegions().size(), 2u);
    EXPECT_EQ(mCombat->GetNewActionRegions()[0]->mGUID, 0u);
    EXPECT_EQ(mCombat->GetNewActionRegions()[1]->mGUID, 1u);
    EXPECT_EQ(mCombat->GetNewActionRegions()[1]->mGrandOwnerGUID, 77u);
    const std::vector<char> saved = SaveManager(*mCombat);

    mCombat->AddActionRegion(a, Jab(), true);
    EXPECT_EQ(mCombat->GetNextARGUID(), 3u);
    ASSERT_TRUE(LoadManager(*mCombat, saved));
    EXPECT_EQ(mCombat->GetNewActionRegions().size(), 2u) << "the read replaces what was there";
    EXPECT_EQ(mCombat->GetNextARGUID(), 2u);
    mCombat->AddActionRegion(a, Jab(), true);
    EXPECT_EQ(mCombat->GetNewActionRegions().back()->mGUID, 2u);
}

TEST_F(CombatManagerWorld, SnapshotRoundTripGivesIdenticalBytes)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    ArenaItem* b = Add("b", "fighter", Vect2(100, 0), false, 2);
    Add("v", "ghost", Vect2(50, 0));
    Sim::sActionRegionParameters p = Jab();
    p.mDimensions = Vect2(100, 40);
    p.mFullDamage.mNullAll = true;
    p.mNthHitDamage[1].mBaseDamage = 4;
    p.mMaxHitsPerVictim = 3;
    p.mHitPeriod = 0;
    mCombat->AddActionRegion(a, p, true);
    mCombat->AddActionRegion(b, Jab(), false);
    Step();
    Step();
    Step();
    mCombat->AddActionRegion(b, Jab(), false);  // still new
    Sim::sShotParams shot;
    shot.mAngle = 0.25f;
    shot.mDamage.mTags.m_tags = {5};
    mCombat->AddShot(a->GetGUID(), shot);  // lives until the next pre-update
    ASSERT_EQ(mCombat->GetActionRegions().size(), 2u);
    ASSERT_FALSE(mCombat->GetActionRegions()[0]->mHitRecord.empty());
    ASSERT_FALSE(mCombat->GetActionRegions()[1]->mNullified.empty());

    const std::vector<char> saved = SaveManager(*mCombat);
    Sim::cCombatManager copy(mSim.get());
    ASSERT_TRUE(LoadManager(copy, saved));
    EXPECT_EQ(copy.GetShots().size(), 1u);
    EXPECT_EQ(copy.GetActionRegions().size(), 2u);
    EXPECT_EQ(copy.GetNewActionRegions().size(), 1u);
    EXPECT_EQ(copy.GetShots()[0]->cItemShot::mParams.mAngle, 0.25f) << "the item manager's view follows the read";
    EXPECT_EQ(SaveManager(copy), saved);
}

TEST_F(CombatManagerWorld, CutOrForgedSnapshotsFailAndRestoreNoAttacks)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    mCombat->AddActionRegion(a, Jab(), true);
    Step();
    mCombat->AddActionRegion(a, Jab(), true);
    mCombat->AddShot(a->GetGUID(), Sim::sShotParams());
    const std::vector<char> saved = SaveManager(*mCombat);

    for (size_t cut = 0; cut < saved.size(); cut += 7) {
        const std::vector<char> part(saved.begin(), saved.begin() + ptrdiff_t(cut));
        Sim::cCombatManager copy(mSim.get());
        EXPECT_FALSE(LoadManager(copy, part)) << cut;
        EXPECT_TRUE(copy.GetActionRegions().empty() && copy.GetNewActionRegions().empty() && copy.GetShots().empty())
            << cut;
    }
    // A count far beyond the bytes is refused before anything is built.
    std::vector<char> forged(saved.begin(), saved.begin() + 4);
    for (char c : {'\xff', '\xff', '\xff', '\x7f'}) forged.push_back(c);
    forged.resize(forged.size() + 64, 0);
    Sim::cCombatManager copy(mSim.get());
    EXPECT_FALSE(LoadManager(copy, forged));
    EXPECT_TRUE(copy.GetShots().empty());
    EXPECT_TRUE(mGame->Contains("snapshot is cut short"));
}

TEST_F(CombatManagerWorld, ShotsLiveForOneStep)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    Add("v", "fighter", Vect2(200, 0));
    a->State()->mScript = [&](float) {
        if (mStep == 2) mCombat->AddShot(a->GetGUID(), Sim::sShotParams());
    };
    Step();
    Step();
    EXPECT_EQ(mHits, (std::vector<std::string>{"s2 v<-a shot"})) << "resolved in the step it was fired";
    EXPECT_EQ(mCombat->GetShots().size(), 1u);
    Step();
    EXPECT_TRUE(mCombat->GetShots().empty()) << "gone after the next pre-update";
    EXPECT_EQ(mHits.size(), 1u);
}

TEST_F(CombatManagerWorld, ResetAndPurgeDropEveryAttack)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    mCombat->AddActionRegion(a, Jab(), true);
    Step();
    mCombat->AddActionRegion(a, Jab(), true);
    mCombat->AddShot(a->GetGUID(), Sim::sShotParams());
    mCombat->OnResetPre();
    EXPECT_TRUE(mCombat->GetActionRegions().empty());
    EXPECT_TRUE(mCombat->GetNewActionRegions().empty());
    EXPECT_TRUE(mCombat->GetShots().empty());
}

TEST_F(CombatManagerWorld, DebugStringCountsRegionsAndShots)
{
    ArenaItem* a = Add("a", "fighter", Vect2(), true, 1);
    mCombat->AddActionRegion(a, Jab(), true);
    Step();
    mCombat->AddShot(a->GetGUID(), Sim::sShotParams());
    mCombat->AddShot(a->GetGUID(), Sim::sShotParams());
    cStringBuilder out(256);
    mCombat->GetDebugString(out);
    const std::string text = out.c_str();
    EXPECT_EQ(text.rfind("ActionRegions: 1 Shots: 2 Last Update: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "ms\n");
    EXPECT_GE(mCombat->GetLastUpdateTime(), 0.0f);
}

TEST_F(CombatManagerWorld, AShotWithoutALiveShooterIsRefused)
{
    mCombat->AddShot(42, Sim::sShotParams());
    EXPECT_TRUE(mCombat->GetShots().empty());
    EXPECT_TRUE(mGame->Contains("no shooter"));
}

}  // namespace
}  // namespace attacktest
