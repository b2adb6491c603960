#pragma once

// What a game item asks of parts of the game that sit above the simulation
// library: the components built by the state-graph, combat and AI code, the
// animation definitions, and the simulation-wide managers of those layers.
// The game hands the simulation one `cGameItemServices`; managers that
// implement one of the query interfaces are found when they are registered.

#include <cstdint>
#include <memory>

#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "sim/game_item_component.h"
#include "animation/animation.h"
#include "animation/working_set.h"

namespace Replay {
struct sGameItemReplayPacket;
}

namespace Sim {

struct sSimFX;
class cCollisionSegment;

// The parts of a shot that the item manager reads; combat's shot derives from it.
struct sItemShotParams {
    float mAngle = 0.0f;  // radians
    float mMaxRange = 0.0f;
    int32_t mTotalHits = 1;
};
class cItemShot {
public:
    virtual ~cItemShot() = default;

    sItemShotParams mParams;
    uint32_t mOwner = 0xFFFFFFFFu;  // shooter GUID
    Vect2 mBasePos;
    bool mFlip = false;
};

// A live melee hit volume, passed through to the combat interfaces.
class cItemActionRegion {
public:
    virtual ~cItemActionRegion() = default;
};

// The state-graph state of an item, as the item sees it.
class cItemStateGraph : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual bool HasTag(unsigned tag) const = 0;
    virtual void GoToState(unsigned stateHash) = 0;
    virtual void ProcessEvent(unsigned eventHash) = 0;
    virtual void SetStateGraph(unsigned fileHash) = 0;
    virtual float GetTimeInState() const = 0;
    // Hash of the current state; 0 before any.
    virtual uint32_t GetCurrentStateHash() const { return 0; }
    // The animation being played: an override animation (play mode 0) or the
    // current state's. False, both 0, without either.
    virtual bool GetAnimation(uint32_t& animHash, int32_t& playMode, bool& isOverride) const = 0;
    // The world position of a named position of the current state.
    virtual bool GetNamedPosition(unsigned nameHash, Vect2& out) const = 0;
};

// What a physics object is touching or following; the layers above the
// physics read it from `cItemPhysics::mCollisionStatus`.
enum eCollisionStatus : int32_t {
    COLLISION_LIMBO = 0,
    COLLISION_GROUND = 1,
    COLLISION_AIR = 2,
    COLLISION_WALL = 3,
    COLLISION_LEDGE = 4,
    COLLISION_PATH = 5,
    COLLISION_WALLRUN = 6,
    COLLISION_SHIMMY = 7,
    COLLISION_POLE = 8,
    COLLISION_FIXED = 9,
};

// The physics object: where the item is and how it moves.
class cItemPhysics : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    // With `sweep`, stops at the first surface in the way.
    virtual void Teleport(const Vect2& position, bool sweep) = 0;
    virtual void SetVelocity(const Vect2& velocity) = 0;
    // Puts the body on the ground below the point; false when there is none.
    virtual bool SetOnGround(const Vect2& /*point*/, bool /*silent*/ = false) { return false; }
    // Leaves any surface for the air.
    virtual void SetInAir() {}
    // Flips the facing.
    virtual void TurnAround() = 0;
    // The segment stood or hung on; null in the air.
    virtual const cCollisionSegment* GetCurrentCollisionSegment() const { return nullptr; }
    // The segment left last; null when none.
    virtual const cCollisionSegment* GetPreviousCollisionSegment() const { return nullptr; }
    // Index of the static platform stood (or last stood) on; may name no platform.
    virtual int32_t GetEffectivePlatformID() const { return -1; }
    // The base faces no wall; the physics object overrides it.
    virtual bool IsFacingWall() const { return false; }
    // Distance to the end of the platform ahead (or behind); -1 off the ground.
    virtual float GetDistanceToEndOfPlatform(bool /*behind*/) const { return -1.0f; }
    virtual bool OnOneWayPlatform() const { return false; }
    // Where the predicted flight ends on a segment; false when it ends on none.
    virtual bool GetTrajectoryLanding(const cCollisionSegment*& /*segment*/, Vect2& /*point*/) { return false; }
    virtual float GetProjectionSpeed() const { return mProjectionSpeed; }
    virtual void SetProjectionSpeed(float speed) { mProjectionSpeed = speed; }
    // The base: inside the simulation's bounds widened by the margin on
    // every side, edges included.
    virtual bool InBounds(float margin) const;
    // The base: in the air, the position after the seconds at the air
    // velocity; elsewhere the position unchanged.
    virtual Vect2 PredictPosition(float seconds) const;
    // Ties the other body to this one; the base ties nothing.
    virtual void TetherTo(cItemPhysics* /*other*/) {}
    // Within 64 units of the end of the platform stood on, or of the
    // simulation's bounds, on the facing side; false off any platform.
    virtual bool IsFacingEdge() const { return false; }
    bool IsFacingPoint(const Vect2& point) const
    {
        return mFacingRight ? point.x > mPosition.x : point.x < mPosition.x;
    }

    // Where the item is. Read here; written through SetPosition alone, which
    // tells the item manager's index of positions of the move.
    const Vect2& mPosition = mStoredPosition;
    void SetPosition(const Vect2& position);

    bool mFacingRight = true;
    Vect2 mAirVelocity;
    int32_t mCollisionStatus = COLLISION_LIMBO;  // an eCollisionStatus
    uint32_t mBouncesThisTick = 0;
    float mOutOfBoundsTime = 0.0f;
    float mProjectionSpeed = 0.0f;

private:
    Vect2 mStoredPosition;
};

class cItemCombat : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual bool IsDead() const = 0;
    // Current health divided by maximum health.
    virtual float GetHealthPercent() const = 0;
    // Seconds since death; -1 while alive.
    virtual float GetTimeSinceDead() const { return IsDead() ? 0.0f : -1.0f; }
    // The item is guarding against hits.
    virtual bool IsBlocking() const { return false; }
    // Seconds since the item was last attacked; 1e12 when it never was.
    virtual float GetTimeSinceLastTimeAttacked() const { return 1.0e12f; }
    // Whether the shot can hit the item and meets it; a test only.
    virtual bool DetectHit(cItemShot&) { return false; }
    // Tests the region against the item and handles a hit itself; true when
    // the region touched the item.
    virtual bool DetectHit(cItemActionRegion&) { return false; }
    virtual void OnShot(const cItemShot&) {}
    // Tells the shooter that its shot hit the GUID.
    virtual void OnShotOther(const cItemShot&, uint32_t) {}
    // Health 0 and flagged dead, no events; the base does nothing.
    virtual void KillOutright() {}
    // This item killed the victim.
    virtual void OnKill(uint32_t /*victim*/) {}
    // This item was killed by the killer (all bits set for none).
    virtual void OnKilled(uint32_t /*killer*/) {}

    // The tags of the last hit the item took.
    TagSet mLastHitTags;
    // GUID of the item whose hit landed last; all bits set for none.
    uint32_t mLastAttackerHitGUID = 0xFFFFFFFFu;
};

// The grapple link between items, as the lower layers use it. Partners are
// named by GUID and looked up again at each use.
class cItemGrapple : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual bool IsGrappled() const = 0;
    virtual bool IsGrappling() const = 0;
    // GUID of the item holding this one while grappled; all bits set otherwise.
    virtual uint32_t GetGrapplerGUID() const = 0;
    // GUID held in slot 0 or 1 while that slot is held; all bits set otherwise.
    virtual uint32_t GetGrappleeGUID(unsigned slot) const = 0;
    // The grappler and the grapplee of a held slot, null when absent or gone.
    cGameItem* GetGrappler() const;
    cGameItem* GetGrapplee(unsigned slot) const;
    // 0 or 1 for the slot whose GUID is `guid` (held or not); -1 for neither.
    virtual int GetGrappleeSlot(uint32_t guid) const = 0;
    // Grapples the target into slot 0 or 1 at the named position `bone`; the
    // target's state graph gets `targetEvent`. True when the grapple started.
    virtual bool StartGrapple(unsigned slot, uint32_t targetGUID, uint32_t bone, uint32_t targetEvent,
                              bool shouldSynch) = 0;
    // Frees this item and grapples its former grappler into the slot.
    virtual void StealGrapple(bool setOnGround, unsigned slot, uint32_t bone, uint32_t event) = 0;
    virtual void ReleaseGrapplee(unsigned slot, bool setOnGround, uint32_t event) = 0;
    virtual void ReleaseAllGrapplees(uint32_t event) = 0;
    virtual void ReleaseGrappleeByGUID(uint32_t guid, bool setOnGround, uint32_t event) = 0;
    // Frees this item from its grappler.
    virtual void UnGrapple(bool setOnGround) = 0;
    // Whether a grapplee shields this item from an attacker at the point.
    virtual bool HasMeatShield(const Vect2& point) const = 0;
    virtual void FillOutReplayPacket(Replay::sGameItemReplayPacket& packet) const = 0;
};

class cItemBrain : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual void CreateThinkers() = 0;
    // GUID of the targeted character; all bits set for none.
    virtual uint32_t GetTarget() const { return 0xFFFFFFFFu; }
    // The launch velocity the AI controls ask a jump to take, and the flag
    // asking for that jump ("setspeed" in its "aijump" mode reads and clears it).
    virtual Vect2 GetAIJumpVelocity() const { return Vect2(); }
    virtual void SetAIJump(bool /*jump*/) {}
};

// An animation found through an item's banks.
struct sItemAnimation {
    uint32_t mFileHash = 0;
    Mat3x2 mFileXform;  // the animation file's transform
};

// Builds the components that other layers own, and reaches the animation
// definitions. The defaults build the simulation's own components and nothing
// else; a creator returns null for a kind the game does not build, and
// the item then goes without it.
class cGameItemServices {
public:
    virtual ~cGameItemServices() = default;

    virtual std::unique_ptr<cItemBrain> CreateBrain(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cItemStateGraph> CreateStateGraphState(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cItemGrapple> CreateGrappleInterface(cGameItem&) { return nullptr; }
    // The simulation's own boss helpers, unless the game builds others.
    virtual std::unique_ptr<cGameItemComponent> CreateBossHelpers(cGameItem& item);
    virtual std::unique_ptr<cItemCombat> CreateCombatInterface(cGameItem&) { return nullptr; }
    // The simulation's own query cache, unless the game builds another.
    virtual std::unique_ptr<cGameItemComponent> CreateQueryCache(cGameItem& item);
    virtual std::unique_ptr<cItemPhysics> CreatePhysicsObject(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cGameItemComponent> CreateMissileBrain(cGameItem&) { return nullptr; }
    // The game's control values, which the simulation itself provides.
    virtual std::unique_ptr<cGameItemComponent> CreateControlValues(cGameItem& item);

    // The animation `animHash` searched in `preBank`, then in `sourceBank`.
    virtual bool FindAnimation(uint32_t /*preBank*/, uint32_t /*sourceBank*/, uint32_t /*animHash*/,
                               sItemAnimation& /*out*/) const
    {
        return false;
    }
    // The animation for the working set's banks, or null; the base has none.
    virtual const Animation::cAnimation* GetAnimation(const Animation::cWorkingSet& /*set*/,
                                                      uint32_t /*animHash*/) const
    {
        return nullptr;
    }
    // One reference on a set of animation definitions, loaded into the bank of its own name.
    virtual bool LoadAnimDefs(const char* /*source*/) { return true; }
    virtual void UnloadAnimDefs(const char* /*source*/) {}
};

// Simulation-wide managers that items query.
class cAreaEffectQuery {
public:
    virtual ~cAreaEffectQuery() = default;
    virtual bool HasTag(const Vect2& position, unsigned tag) const = 0;
    // Adds the tags of the areas holding the point to `out`.
    virtual void GetTags(const Vect2& position, TagSet& out) const = 0;
};

class cStrategizerTargets {
public:
    virtual ~cStrategizerTargets() = default;
    virtual void AddTargetToStrategizer(uint32_t guid) = 0;
};

class cActionRegionOwners {
public:
    virtual ~cActionRegionOwners() = default;
    virtual void KillActionRegionsWithOwner(uint32_t guid) = 0;
};

class cSimFXSource {
public:
    virtual ~cSimFXSource() = default;
    // The live effect of that id, or null.
    virtual const sSimFX* FindFX(unsigned id) const = 0;
};

}  // namespace Sim
