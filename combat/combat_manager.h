#pragma once

// Owns every live attack: the action regions of melee attacks and the shots
// of the current step. Each step it ages the regions, lets them cancel each
// other, and runs hit detection of regions and shots through the item
// manager, which hands each candidate to the victim's combat interface.

#include <cstdint>
#include <memory>
#include <vector>

#include "combat/action_region.h"
#include "combat/shot.h"
#include "foundation/string_builder.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"

namespace Sim {

class cGameItem;

class cCombatManager : public cSimComponent, public cActionRegionOwners {
public:
    static constexpr uint32_t mComponentID = ComponentID::kCombatManager;

    using RegionList = std::vector<std::unique_ptr<cActionRegion>>;
    using ShotList = std::vector<std::unique_ptr<cShot>>;

    explicit cCombatManager(cSimulation* simulation);
    ~cCombatManager() override;

    // A region joins the live list at the end of the next update, so it is
    // first aged and tested in the step after the one that spawned it.
    void AddActionRegion(const cGameItem* owner, const sActionRegionParameters& parameters, bool facingRight);
    // The shooter must be a live item; a shot is resolved in the step it is fired.
    void AddShot(uint32_t shooter, const sShotParams& params);
    // Live regions of the owner die at their next update; new ones are not touched.
    void KillActionRegionsWithOwner(uint32_t owner) override;
    void Purge();

    uint32_t GetHashName() const override { return mComponentID; }
    void GetDebugString(cStringBuilder& out) const override;
    void DebugRender() const override;
    void OnResetPre() override { Purge(); }
    void Serialize(Serializer& s) override;

    const RegionList& GetActionRegions() const { return mActionRegions; }
    const RegionList& GetNewActionRegions() const { return mNewActionRegions; }
    const ShotList& GetShots() const { return mShots; }
    uint32_t GetNextARGUID() const { return mNextARGUID; }
    float GetLastUpdateTime() const { return mLastUpdateTime; }

protected:
    void DoPreUpdate() override;
    void DoUpdate(float dt) override;

private:
    RegionList mActionRegions;
    RegionList mNewActionRegions;
    uint32_t mNextARGUID = 0;
    ShotList mShots;
    mutable cStringBuilder mDebugText{256};
    float mLastUpdateTime = 0.0f;
};

}  // namespace Sim
