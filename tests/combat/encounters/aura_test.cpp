// Auras: who is inside, the entry and exit events, the health they change,
// switching, a handler that spawns mid-update, and persistence.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "combat/combat_world.h"
#include "combat/encounters/aura.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"

namespace {

using combattest::CombatItem;
using Sim::cAura;
using Util::HashI;
using AuraStrings = std::vector<std::string>;

class Aura : public combattest::CombatWorld {
protected:
    void SetUp() override
    {
        CombatWorld::SetUp();
        Define("hero", "player", "MaxHealth = 100");
        Define("crate", "prop", "MaxHealth = 100");
    }
    // An owner of team 1 at the origin with an aura of radius 100 around it.
    cAura* Owner(bool facingRight = true)
    {
        mOwner = Add("hero", Vect2(0, 0), facingRight);
        mOwner->mTeam = 1;
        cAura* aura = mOwner->Combat()->mAura.get();
        aura->mParams.mRadius = 100.0f;
        aura->mParams.mHitsEnemies = true;
        aura->mParams.mEntryEvent = HashI("enter");
        aura->mParams.mExitEvent = HashI("leave");
        return aura;
    }
    CombatItem* Other(Vect2 position, int32_t team = 2, const char* kind = "hero")
    {
        CombatItem* item = Add(kind, position);
        item->mTeam = team;
        return item;
    }
    // The manager's list holds only items that went through one of its steps.
    void Activate()
    {
        mItems->DoPreUpdate();
        mItems->DoUpdate(0.0f);
    }
    CombatItem* mOwner = nullptr;
};

TEST_F(Aura, WhoIsInside)
{
    struct Case {
        const char* what;
        bool ownerFacingRight;
        Vect2 offset;
        bool allies, enemies, self;
        Vect2 position;  // of the other item
        int32_t team;
        const char* kind;
        bool otherInside, ownerInside;
    };
    const Case cases[] = {
        {"an enemy well inside", true, Vect2(), false, true, false, Vect2(50, 0), 2, "hero", true, false},
        {"exactly at the radius is outside", true, Vect2(), false, true, false, Vect2(100, 0), 2, "hero", false, false},
        {"just inside the radius", true, Vect2(), false, true, false, Vect2(99.9f, 0), 2, "hero", true, false},
        {"the offset points forward", true, Vect2(50, 0), false, true, false, Vect2(140, 0), 2, "hero", true, false},
        {"and is mirrored facing left", false, Vect2(50, 0), false, true, false, Vect2(-140, 0), 2, "hero", true,
         false},
        {"mirrored: the forward side is now outside", false, Vect2(50, 0), false, true, false, Vect2(140, 0), 2, "hero",
         false, false},
        {"an ally needs the allies flag", true, Vect2(), false, true, false, Vect2(10, 0), 1, "hero", false, false},
        {"allies include the owner", true, Vect2(), true, false, false, Vect2(10, 0), 1, "hero", true, true},
        {"self alone", true, Vect2(), false, false, true, Vect2(10, 0), 1, "hero", false, true},
        {"props are never inside", true, Vect2(), true, true, true, Vect2(10, 0), 2, "crate", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cAura* aura = Owner(c.ownerFacingRight);
        aura->mParams.mOffset = c.offset;
        aura->mParams.mHitsAllies = c.allies;
        aura->mParams.mHitsEnemies = c.enemies;
        aura->mParams.mHitsSelf = c.self;
        CombatItem* other = Other(c.position, c.team, c.kind);
        Activate();
        aura->Activate(true);
        aura->Update(kDt);
        EXPECT_EQ(aura->GetCurrentlyHitting().count(other->GetGUID()), c.otherInside ? 1u : 0u);
        EXPECT_EQ(aura->GetCurrentlyHitting().count(mOwner->GetGUID()), c.ownerInside ? 1u : 0u);
        aura->mParams.mExitEvent = 0;
        aura->Activate(false);
        mItems->Retire(other->GetGUID());
        mItems->Retire(mOwner->GetGUID());
        Activate();
        mBodies.clear();
    }
}

TEST_F(Aura, HurtsEnemiesInsideAndSendsOneEntryEvent)
{
    cAura* aura = Owner();
    aura->mParams.mHealthChangeRate = -10.0f;
    CombatItem* enemy = Other(Vect2(30, 0));
    Activate();
    aura->Activate(true);
    Take();
    float previous = enemy->Combat()->GetHealth();
    for (int i = 0; i < 5; ++i) {
        Step();
        EXPECT_FLOAT_EQ(enemy->Combat()->GetHealth(), previous - 10.0f * kDt);
        previous = enemy->Combat()->GetHealth();
    }
    EXPECT_FLOAT_EQ(mOwner->Combat()->GetHealth(), 100.0f);
    EXPECT_EQ(Take(), AuraStrings{G(enemy) + " enter"}) << "no heal events from an aura";

    // Walking out sends the exit event and stops the change.
    enemy->Body()->SetPosition(Vect2(500, 0));
    Step();
    Step();
    EXPECT_FLOAT_EQ(enemy->Combat()->GetHealth(), previous);
    EXPECT_EQ(Take(), AuraStrings{G(enemy) + " leave"});
}

TEST_F(Aura, SwitchingOffSendsExitEventsAndOnSendsNothingUntilTheUpdate)
{
    cAura* aura = Owner();
    CombatItem* a = Other(Vect2(30, 0));
    CombatItem* b = Other(Vect2(-30, 0));
    Activate();
    aura->Activate(true);
    aura->Update(kDt);
    Take();
    aura->Activate(true);  // already on: nothing
    EXPECT_EQ(aura->GetCurrentlyHitting().size(), 2u);
    EXPECT_TRUE(Take().empty());
    aura->Activate(false);
    EXPECT_TRUE(aura->GetCurrentlyHitting().empty());
    AuraStrings left = Take();
    std::sort(left.begin(), left.end());
    AuraStrings expected{G(a) + " leave", G(b) + " leave"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    aura->Activate(true);
    EXPECT_TRUE(Take().empty());
    aura->Update(kDt);
    EXPECT_EQ(Take().size(), 2u);

    // Without an exit event, switching off keeps the set as it was.
    aura->mParams.mExitEvent = 0;
    aura->Activate(false);
    EXPECT_EQ(aura->GetCurrentlyHitting().size(), 2u);
    EXPECT_TRUE(Take().empty());
}

TEST_F(Aura, AHandlerThatSpawnsDuringTheUpdate)
{
    cAura* aura = Owner();
    CombatItem* enemy = Other(Vect2(30, 0));
    Activate();
    int spawned = 0;
    enemy->State()->mOnEvent = [&](unsigned event) {
        if (event != HashI("enter")) return;
        for (int i = 0; i < 64; ++i) {
            CombatItem* item = Other(Vect2(20, 0));
            ASSERT_NE(item, nullptr);
            ++spawned;
        }
    };
    aura->Activate(true);
    aura->Update(kDt);
    EXPECT_EQ(spawned, 64);
    EXPECT_EQ(aura->GetCurrentlyHitting().size(), 1u) << "the newcomers wait for the next step";
    enemy->State()->mOnEvent = nullptr;
    Activate();  // the manager's step lists them and updates the owner's aura
    EXPECT_EQ(aura->GetCurrentlyHitting().size(), 65u);
}

TEST_F(Aura, OwnerGoneMeansNothingAndTheStateRoundTrips)
{
    cAura* aura = Owner();
    aura->mParams.mOffset = Vect2(3, 4);
    aura->mParams.mHealthChangeRate = 2.5f;
    Other(Vect2(30, 0));
    Other(Vect2(-30, 0));
    Activate();
    aura->Activate(true);
    aura->Update(kDt);
    mOwner->Combat()->AddHealthEffect(-4.0f, 0.25f);

    std::vector<char> bytes;
    {
        Serializer s(bytes, nullptr);
        mOwner->Combat()->Serialize(s);
    }
    CombatItem* copy = Add("hero");
    BinaryReaderChecked in(bytes);
    Serializer s(in);
    copy->Combat()->Serialize(s);
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(s.GetReader().BytesLeft(), 0u);
    std::vector<char> again;
    Serializer w(again, nullptr);
    copy->Combat()->Serialize(w);
    EXPECT_EQ(again, bytes);
    EXPECT_TRUE(copy->Combat()->mAura->IsActive());
    EXPECT_EQ(copy->Combat()->mAura->GetCurrentlyHitting(), aura->GetCurrentlyHitting());

    // A cut stream fails and reads no further.
    for (size_t cut : {size_t(1), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<char> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        BinaryReaderChecked partIn(part);
        Serializer ps(partIn);
        copy->Combat()->Serialize(ps);
        EXPECT_TRUE(ps.Failed()) << cut;
    }

    // An aura whose owner is gone does nothing.
    cAura orphan(mSim.get(), 0xFFFFFF00u);
    orphan.mParams = aura->mParams;
    orphan.Activate(true);
    orphan.Update(kDt);
    EXPECT_TRUE(orphan.GetCurrentlyHitting().empty());
}

// On random worlds the members and the events are those of a walk of the
// whole list in order, the items near the circle or not.
TEST_F(Aura, RandomWorldsMatchAWalkOfTheWholeList)
{
    uint64_t state = 84;
    auto next = [&state](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % uint64_t(n));
    };
    auto spot = [&next] { return Vect2(float(next(60) * 10 - 300), float(next(60) * 10 - 300)); };
    cAura* aura = Owner();
    std::vector<CombatItem*> all{mOwner};
    for (int i = 0; i < 60; ++i) all.push_back(Other(spot(), 1 + next(2), next(5) == 0 ? "crate" : "hero"));
    Activate();
    aura->Activate(true);
    Take();
    std::set<uint32_t> members;
    for (int round = 0; round < 300; ++round) {
        for (int k = 0; k < 8; ++k) all[size_t(next(int(all.size())))]->Body()->SetPosition(spot());
        CombatItem* odd = round % 30 == 11 ? all[size_t(1 + next(int(all.size()) - 1))] : nullptr;
        if (odd) odd->Body()->SetPosition(Vect2(std::numeric_limits<float>::quiet_NaN(), odd->Body()->mPosition.y));
        mOwner->Body()->mFacingRight = next(2) == 0;
        aura->mParams.mRadius = float(next(200));
        aura->mParams.mOffset = Vect2(float(next(100) - 50), float(next(100) - 50));
        aura->mParams.mHitsAllies = next(2) == 0;
        aura->mParams.mHitsEnemies = next(2) == 0;
        aura->mParams.mHitsSelf = next(2) == 0;
        // The whole list in order, as the reference.
        const Vect2 origin = mOwner->GetPosition();
        const Sim::sAuraParams& p = aura->mParams;
        const Vect2 centre(origin.x + (mOwner->IsFacingRight() ? p.mOffset.x : -p.mOffset.x), origin.y + p.mOffset.y);
        AuraStrings expected;
        for (const auto& item : mItems->GetActiveList()) {
            if (item->GetKind() > 1) continue;
            const bool mayAct = item.get() == mOwner && p.mHitsSelf
                                    ? true
                                    : (item->mTeam == mOwner->mTeam ? p.mHitsAllies : p.mHitsEnemies);
            const Vect2 at = item->GetPosition();
            const float dx = at.x - centre.x, dy = at.y - centre.y;
            const bool inside = mayAct && p.mRadius * p.mRadius > dx * dx + dy * dy;
            const bool member = members.count(item->GetGUID()) != 0;
            if (inside == member) continue;
            expected.push_back(G(item.get()) + (inside ? " enter" : " leave"));
            if (inside)
                members.insert(item->GetGUID());
            else
                members.erase(item->GetGUID());
        }
        aura->Update(kDt);
        EXPECT_EQ(Take(), expected) << "round " << round;
        EXPECT_EQ(aura->GetCurrentlyHitting(), members) << "round " << round;
        if (odd) odd->Body()->SetPosition(spot());
    }
}

}  // namespace
