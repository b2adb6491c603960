#pragma once

// The hit volume of a melee attack: an axis-aligned box that an attacker puts
// into the world for a short time. It may move and grow along a straight line
// while it lives, decides which items it may hit and with which damage, and
// remembers every hit per victim. The combat manager owns and steps regions.

#include <cstdint>
#include <map>
#include <vector>

#include "combat/damage_description.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "sim/game_item_services.h"
#include "sim/sim_time.h"

class cStringBuilder;

namespace Sim {

class cGameItem;
class cSimulation;

// What one region does, copied whole into each region.
struct sActionRegionParameters : public cSerializerAble {
    sDamageDescription mFullDamage;     // the first mFullHits hits
    sDamageDescription mReducedDamage;  // the mReducedHits hits after them
    // Per-victim overrides keyed by the number of earlier hits of that victim.
    std::map<uint32_t, sDamageDescription> mNthHitDamage;
    Vect2 mDimensions;   // width and height at spawn
    Vect2 mOffset;       // centre relative to the owner; x mirrored for a left-facing owner
    Vect2 mDimensions2;  // width and height at the end of the movement
    Vect2 mMovement;     // displacement of the centre; x mirrored for a left-facing region
    float mMovementTime = 0.0f;  // seconds; 0 or less: no movement and no growth
    float mMovementDelay = 0.0f;
    float mLifeSpan = 0.0f;
    float mTargetDistance = 0.0f;
    float mTargetDistanceTime = 0.0f;
    float mHitPeriod = 1.0f;  // least seconds between two hits of one victim
    uint16_t mFullHits = 1;
    uint16_t mReducedHits = 0;
    uint16_t mMaxHitsPerVictim = 1;
    uint8_t mGrappleSlot = 0;
    uint32_t mGrappleBone = 0;
    uint32_t mGrappleEvent = 0;
    bool mFollowOwner = false;
    bool mCanHitSelf = false;
    bool mCanHitOwnTeam = false;
    bool mCanHitOtherTeam = true;
    bool mStartsGrapple = false;
    bool mStartsGrappled = false;
    bool mFlip = false;
    bool mNoFacing = false;
    bool mSetDistance = false;
    int32_t mLayerOverride = 0;
    bool mIgnoreInAir = false;

    // Stored snapshots rely on this field order, which differs from the declaration order.
    void Serialize(Serializer& s) override;
};

class cActionRegion : public cItemActionRegion, public cSerializerAble {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Items farther out than the widened bounds are never hit by an attacker inside them.
    static constexpr float kBoundsMargin = 192.0f;

    // What the region remembers about one victim.
    struct sHitRecord : public cSerializerAble {
        uint32_t mNumHits = 0;
        sSimTime mSimTime;  // when the latest hit landed
        void Serialize(Serializer& s) override;
    };

    // An empty region to read a snapshot into.
    explicit cActionRegion(cSimulation* simulation);
    // `grandOwner` none means the owner is its own grand owner.
    cActionRegion(cSimulation* simulation, uint32_t guid, uint32_t owner, uint32_t grandOwner,
                  const sActionRegionParameters& parameters, bool facingRight);

    // One step; false when the region is finished and must be deleted.
    bool Update(float dt);

    Vect2 GetCenter() const { return mCenter; }
    float GetCoarseRadiusSq() const { return mCoarseRadiusSq; }
    // Looked up by GUID at each use: an owner may be deleted while its region lives.
    cGameItem* GetOwner() const;
    unsigned GetNumberOfTimesHitGUID(uint32_t victim) const;
    // The description of the region's current phase: full or reduced.
    const sDamageDescription& GetPhaseDamageDesc() const;
    const sDamageDescription& GetAppropriateDamageDesc(uint32_t victim) const;
    bool CanHitObject(const cGameItem& item);

    // Against the current box, edges included.
    bool TestPoint(const Vect2& p) const;
    bool TestSegmentSkipPointTest(const Vect2& a, const Vect2& b) const;
    bool TestTriangle(const Vect2& a, const Vect2& b, const Vect2& c) const;

    void AddHit(uint32_t victim, bool consumesHit);

    // Nullification: regions carrying "null all" or nullify tags cancel others.
    bool CanNullify() const;
    bool Overlaps(cActionRegion& other);
    void TestNullify(cActionRegion& other);

    void DebugRender(cStringBuilder&) const {}
    void Serialize(Serializer& s) override;

    cSimulation* mSimulation;
    Vect2 mCenter;
    Vect2 mSpawnCenter;
    Vect2 mDimensions;
    uint32_t mOwnerGUID = kNone;
    uint32_t mGrandOwnerGUID = kNone;
    uint32_t mGUID = kNone;
    uint32_t mHitsLeft = 0;
    float mTimeToLive = 0.0f;
    float mCoarseRadiusSq = 0.0f;
    uint32_t mOwnerSpawnState = 0;
    std::map<uint32_t, sHitRecord> mHitRecord;
    bool mHitThisTick = false;
    bool mActive = false;
    bool mFacingRight = true;
    // Owners of regions that cancelled this one: this region no longer hits them.
    std::vector<uint32_t> mNullified;
    sActionRegionParameters mParameters;
};

}  // namespace Sim
