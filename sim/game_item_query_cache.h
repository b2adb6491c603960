#pragma once

#include <cstdint>

#include "sim/game_item_component.h"
#include "sim/game_item_manager.h"
#include "sim/sim_component.h"

namespace Sim {

// Who is where around an item: each question is answered at most once per
// step, because combat, physics and the brains ask the same ones many times.
class cGameItemQueryCache : public cGameItemComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kGameItemQueryCache;

    enum eGameItemCacheTypes {
        TOUCHING_ENEMY = 0,
        CLOSEST_ENEMY,
        CLOSEST_FACING_ENEMY,
        PUSH_AWAY_ALLY,
        CLOSEST_HUMAN_PLAYER,
        LANDING_GRAPPLE_TARGET,
        CLOSEST_ALLY_ON_PLATFORM,
        CACHE_TYPE_COUNT
    };

    explicit cGameItemQueryCache(cGameItem* owner);

    cGameItem* GetCachedCharacter(eGameItemCacheTypes type) const;
    cGameItem* TouchingEnemy() const;
    cGameItem* GetClosestAllyOnPlatform() const;
    // How many searches ran since construction; the cache's own measure.
    unsigned GetSearchCount() const { return mSearches; }

    void ClearFrameCaches() override;
    void Reset() override;
    bool GetValue(unsigned key, cVariant& value) const override;
    void Serialize(Serializer& s) override;
    uint32_t GetHashName() const override { return mComponentID; }

private:
    // Results are kept by GUID: an item retired later in the step must not
    // leave a pointer behind for the askers that come after the prune.
    struct Entry {
        bool mValid = false;
        uint32_t mResult = 0xFFFFFFFFu;
    };
    cGameItem* Compute(eGameItemCacheTypes type) const;
    cGameItemManager* Manager() const;
    const std::vector<cGameItem*>* OwnPlatformList() const;

    mutable Entry mEntries[CACHE_TYPE_COUNT];
    mutable unsigned mSearches = 0;
};

// Candidates for the manager's searches; each scores by squared distance to the owner.
struct sClosestEnemyCharacterEligibilityFunctor : cGameItemManager::EligibilityFunctor {
    sClosestEnemyCharacterEligibilityFunctor(const cGameItem* owner, bool facing) : mOwner(owner), mFacing(facing) {}
    bool operator()(cGameItem* candidate, float& score) const override;
    // Scored by the squared distance to the owner.
    const cGameItem* ScoreOrigin() const override { return mOwner; }
    const cGameItem* mOwner;
    bool mFacing;
};

struct sPushAwayEligibilityFunctor : cGameItemManager::EligibilityFunctor {
    explicit sPushAwayEligibilityFunctor(const cGameItem* owner) : mOwner(owner) {}
    bool operator()(cGameItem* candidate, float& score) const override;
    // Scored by the squared distance to the owner.
    const cGameItem* ScoreOrigin() const override { return mOwner; }
    const cGameItem* mOwner;
};

struct sClosestHumanControlledPlayerFunctor : cGameItemManager::EligibilityFunctor {
    explicit sClosestHumanControlledPlayerFunctor(const cGameItem* owner) : mOwner(owner) {}
    bool operator()(cGameItem* candidate, float& score) const override;
    // Scored by the squared distance to the owner.
    const cGameItem* ScoreOrigin() const override { return mOwner; }
    const cGameItem* mOwner;
};

struct sLandingGrappleEligibiltyFunctor : cGameItemManager::EligibilityFunctor {
    explicit sLandingGrappleEligibiltyFunctor(const cGameItem* owner) : mOwner(owner) {}
    bool operator()(cGameItem* candidate, float& score) const override;
    const cGameItem* mOwner;
};

}  // namespace Sim
