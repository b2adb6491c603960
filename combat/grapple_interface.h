#pragma once

// The item component that links a grappler with the items it holds: it
// starts, steals and ends grapples, carries each grapplee at a named position
// of its grappler after every update, keeps the two animations in step at the
// start, passes hits between partners and nests the grapplees' replay packets
// inside the grappler's.

#include <cstdint>

#include "combat/damage_description.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"

class cStringBuilder;

namespace Sim {

class cGameItem;

// One grapplee slot of a grappler.
struct sGrappleeInfo : public cSerializerAble {
    bool mValid = false;
    uint32_t mGUID = 0xFFFFFFFFu;  // keeps its last value after a release
    uint32_t mMyBone = 0;          // the grappler's named position holding the grapplee
    uint32_t mNumHits = 0;
    sSimTime mGrappleStartTime;
    bool mShouldSynch = false;
    bool mFromBack = false;

    // Stored snapshots rely on this field order, which differs from the declaration order.
    void Serialize(Serializer& s) override;
};

// Who holds this item.
struct sGrapplerInfo : public cSerializerAble {
    bool mValid = false;
    uint32_t mGUID = 0xFFFFFFFFu;
    uint32_t mNumHits = 0;
    uint32_t mInSlot = 0;

    void Serialize(Serializer& s) override;
};

class cGrappleInterface : public cItemGrapple {
public:
    static constexpr uint32_t mComponentID = ComponentID::kGrappleInterface;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr unsigned kNumSlots = 2;
    // Grapplers held by grapplers nest their replay packets; chains longer
    // than this are cut rather than followed.
    static constexpr int kMaxPacketDepth = 8;
    // Two steps at 60 Hz: both partners must be this fresh into their states
    // for their animation frames to be matched.
    static constexpr float kSynchWindow = 0.033333335f;

    explicit cGrappleInterface(cGameItem* owner);

    uint32_t GetHashName() const override { return mComponentID; }

    // Component hooks.
    bool CheckForTag(unsigned category, unsigned tag, bool& result) const override;
    bool GetValue(unsigned key, cVariant& value) const override;
    void PostUpdate() override;
    void GetDebugString(cStringBuilder& out) const override;
    void Serialize(Serializer& s) override;

    // Starting and ending grapples.
    bool StartGrapple(unsigned slot, uint32_t targetGUID, uint32_t bone, uint32_t targetEvent,
                      bool shouldSynch) override;
    void StealGrapple(bool setOnGround, unsigned slot, uint32_t bone, uint32_t event) override;
    void ReleaseGrapplee(unsigned slot, bool setOnGround, uint32_t event) override;
    void ReleaseAllGrapplees(uint32_t event) override;
    void ReleaseGrappleeByGUID(uint32_t guid, bool setOnGround, uint32_t event) override;
    void UnGrapple(bool setOnGround) override;

    // Passing hits between partners.
    void HitGrapplee(unsigned slot, const sDamageDescription& damage, uint32_t event);
    void HitGrappler(const sDamageDescription& damage, uint32_t event);
    void HitByGrappler(const sDamageDescription& damage);
    void HitByGrapplee(unsigned slot, const sDamageDescription& damage);

    // Queries.
    bool IsGrappled() const override { return mGrapplerInfo.mValid; }
    bool IsGrappling() const override { return mGrappleeInfos[0].mValid || mGrappleeInfos[1].mValid; }
    uint32_t GetGrapplerGUID() const override { return mGrapplerInfo.mValid ? mGrapplerInfo.mGUID : kNone; }
    uint32_t GetGrappleeGUID(unsigned slot) const override
    {
        return slot < kNumSlots && mGrappleeInfos[slot].mValid ? mGrappleeInfos[slot].mGUID : kNone;
    }
    int GetGrappleeSlot(uint32_t guid) const override;
    bool HasMeatShield(const Vect2& point) const override;

    void FillOutReplayPacket(Replay::sGameItemReplayPacket& packet) const override;

    const sGrappleeInfo& GetGrappleeInfo(unsigned slot) const { return mGrappleeInfos[slot < kNumSlots ? slot : 0]; }
    const sGrapplerInfo& GetGrapplerInfo() const { return mGrapplerInfo; }

private:
    bool BeginGrapple(unsigned slot, uint32_t targetGUID, uint32_t bone, uint32_t targetEvent, bool shouldSynch);
    void ReleaseSlot(unsigned slot, bool setOnGround, uint32_t event);

    sGrappleeInfo mGrappleeInfos[kNumSlots];
    sGrapplerInfo mGrapplerInfo;
};

}  // namespace Sim
