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

namespace Replay {
struct sGameItemReplayPacket;
}

namespace Sim {

struct sSimFX;

// The state-graph state of an item, as the item sees it.
class cItemStateGraph : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual bool HasTag(unsigned tag) const = 0;
    virtual void GoToState(unsigned stateHash) = 0;
    virtual void ProcessEvent(unsigned eventHash) = 0;
    virtual void SetStateGraph(unsigned fileHash) = 0;
    virtual float GetTimeInState() const = 0;
    // The animation being played: an override animation (play mode 0) or the
    // current state's. False, both 0, without either.
    virtual bool GetAnimation(uint32_t& animHash, int32_t& playMode, bool& isOverride) const = 0;
    // The world position of a named position of the current state.
    virtual bool GetNamedPosition(unsigned nameHash, Vect2& out) const = 0;
};

// The physics object: where the item is and how it moves.
class cItemPhysics : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual void Teleport(const Vect2& position, bool keepVelocity) = 0;
    virtual void SetVelocity(const Vect2& velocity) = 0;
    // Flips the facing.
    virtual void TurnAround() = 0;

    Vect2 mPosition;
    bool mFacingRight = true;
    Vect2 mAirVelocity;
    int32_t mCollisionStatus = 0;  // 1 on the ground, 3 on a wall
    uint32_t mBouncesThisTick = 0;
    float mOutOfBoundsTime = 0.0f;
};

class cItemCombat : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual bool IsDead() const = 0;
    // Current health divided by maximum health.
    virtual float GetHealthPercent() const = 0;
};

class cItemGrapple : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual bool IsGrappled() const = 0;
    virtual bool IsGrappling() const = 0;
    // GUID of the item holding this one; all bits set for none.
    virtual uint32_t GetGrappler() const = 0;
    virtual void FillOutReplayPacket(Replay::sGameItemReplayPacket& packet) const = 0;
};

class cItemBrain : public cGameItemComponent {
public:
    using cGameItemComponent::cGameItemComponent;
    virtual void CreateThinkers() = 0;
};

// An animation found through an item's banks.
struct sItemAnimation {
    uint32_t mFileHash = 0;
    Mat3x2 mFileXform;  // the animation file's transform
};

// Builds the components that other layers own, and reaches the animation
// definitions. A creator returns null for a kind the game does not build;
// the item then goes without it.
class cGameItemServices {
public:
    virtual ~cGameItemServices() = default;

    virtual std::unique_ptr<cItemBrain> CreateBrain(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cItemStateGraph> CreateStateGraphState(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cItemGrapple> CreateGrappleInterface(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cGameItemComponent> CreateBossHelpers(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cItemCombat> CreateCombatInterface(cGameItem&) { return nullptr; }
    virtual std::unique_ptr<cGameItemComponent> CreateQueryCache(cGameItem&) { return nullptr; }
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
    // One reference on a set of animation definitions, loaded into the bank of its own name.
    virtual bool LoadAnimDefs(const char* /*source*/) { return true; }
    virtual void UnloadAnimDefs(const char* /*source*/) {}
};

// Simulation-wide managers that items query.
class cAreaEffectQuery {
public:
    virtual ~cAreaEffectQuery() = default;
    virtual bool HasTag(const Vect2& position, unsigned tag) const = 0;
    virtual const TagSet* GetTags(const Vect2& position) const = 0;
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
