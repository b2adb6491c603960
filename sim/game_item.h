#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "sim/game_item_component.h"
#include "sim/game_item_info.h"
#include "sim/game_item_services.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"
#include "sim/time_warper.h"

class cStringBuilder;

namespace Replay {
struct sGameItemReplayPacket;
}

namespace Sim {

struct sGameItemAttributes;
struct sPhysicsObjectAttributes;

// Raised when an item puts on another swap skin.
class cSwapSkinChangeEvent : public cSimEvent {
public:
    cSwapSkinChangeEvent(cSimulation* simulation, uint32_t guid) : cSimEvent(simulation, guid, Vect2()) {}
    std::string GenerateString() const override { return "OnSwapSkinChange"; }
    uint32_t GetHashID() const override;
};

// Every object of the game world. An item is a set of components (state
// graph, physics, combat, brain, ...) that it steps; it keeps its identity,
// its attributes, its runtime record and its time warper. Items refer to one
// another by GUID only and look each other up through the item manager.
class cGameItem : public cValStore, public cCameraFocusInterface, public cSerializerAble {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    cGameItem(cSimulation* simulation, uint32_t guid);
    cGameItem(const cGameItem&) = delete;
    cGameItem& operator=(const cGameItem&) = delete;
    ~cGameItem() override;

    cSimulation* GetSimulation() const { return mSimulation; }
    uint32_t GetGUID() const { return mGUID; }
    // Another item by GUID, or null.
    cGameItem* FindItem(uint32_t guid) const;

    // Attributes, by the hash of their name; the record is cached.
    const sGameItemAttributes* GetAttributes() const;
    virtual const sPhysicsObjectAttributes* GetPhysicsAttributes() const;
    bool SetAttributes(uint32_t hash);
    uint32_t GetCurrentAttributesHash() const { return mCurrentAttributesHash; }
    // The attributes' kind; "other" without attributes.
    int32_t GetKind() const;

    // Control.
    void SetControllerID(eControllerID id);
    eControllerID GetControllerID() const { return mControllerID; }
    bool IsHumanControlled() const { return mControllerID != CONTROLLER_AI && mControllerID != CONTROLLER_NONE; }
    bool IsAIControlled() const { return mControllerID == CONTROLLER_AI; }
    void SetPlayerID(int id) { mPlayerID = id; }
    int GetPlayerID() const { return mPlayerID; }
    void SetDisableControl(bool disable);
    bool IsControlDisabled() const { return mDisableControl; }

    // State and tests.
    void GoToState(unsigned stateHash);
    // Hands the event to the item's state graph, when it has one.
    void ProcessEvent(unsigned eventHash);
    bool IsCharacter() const;
    bool IsProp() const { return GetKind() == 2; }
    bool IsPowerup() const { return GetKind() == 3; }
    // The item's own accessors below are inline: brains and thinkers ask them
    // of many items every step.
    bool IsDead() const { return mCombatInterface && mCombatInterface->IsDead(); }
    bool IsBusy() const;
    void Freeze(float seconds);
    bool IsFrozen() const;
    float GetActivationDistSq() const;
    float GetDeactivationDistSq() const;
    Vect2 GetCameraFocusPosition() const override;
    void GetBaseMatrix(Mat3x2& out) const;
    // The animation the current state plays; false when there is none.
    bool GetCurrentAnimation(sItemAnimation& out) const;
    // The physics object's position and facing; the origin, facing right, without one.
    Vect2 GetPosition() const { return mPhysicsObject ? mPhysicsObject->mPosition : Vect2(); }
    // Tells the item manager that the position changed, or the physics
    // object that holds it: its index of positions reads only what moved.
    void NoteMoved() const;
    bool IsFacingRight() const;

    // Values and tags: the components first, then the item's own keys.
    bool CheckForTag(unsigned source, unsigned tag, bool& out) const override;
    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;

    // The step cycle, driven by the item manager for active items.
    void PreUpdate();
    void DoUpdate(float dt);
    void PostUpdate();
    void ClearFrameCaches();
    void DebugRender() const {}

    // Events.
    virtual void OnEnterNewState();
    virtual void OnExitState();
    virtual void OnActivate();
    void OnDeactivate();
    void OnReload();
    void Respawn(const Vect2& position, unsigned stateHash);
    void OnPrune() { ClearRelativeOrder(); }

    // Ownership links.
    bool AddPowerup(cGameItem* powerup);
    const std::set<uint32_t>& GetPowerups() const { return mPowerups; }
    void AddOwnedFX(uint32_t id) { mOwnedFX.insert(id); }
    const std::set<uint32_t>& GetOwnedFX() const { return mOwnedFX; }

    // Relative drawing order.
    void SetRelativeOrder(uint32_t target, bool inFront);
    void ClearRelativeOrder();
    void BreakRelativeOrderConnectionTo(uint32_t guid);

    // Components.
    void UpdateComponentSorting();
    cGameItemComponent* GetComponent(uint32_t componentID) const;
    const std::vector<std::unique_ptr<cGameItemComponent>>& GetComponents() const { return mComponents; }
    cItemStateGraph* GetStateGraph() const { return mStateGraph; }
    // Whether the item has a state graph whose current state carries the tag.
    bool StateHasTag(uint32_t tag) const { return mStateGraph && mStateGraph->HasTag(tag); }
    cItemPhysics* GetPhysicsObject() const { return mPhysicsObject; }
    cItemCombat* GetCombatInterface() const { return mCombatInterface; }
    cItemGrapple* GetGrappleInterface() const { return mGrappleInterface; }
    cItemBrain* GetBrain() const { return mBrain; }
    cGameItemComponent* GetQueryCache() const { return mQueryCache; }

    sGameItemInfo& GetGameItemInfo() { return *mGameItemInfo; }
    const sGameItemInfo& GetGameItemInfo() const { return *mGameItemInfo; }
    cTimeWarper& GetTimeWarper() { return *mTimeWarper; }
    float GetLastUpdateTime() const { return mLastUpdateTime; }

    // Presentation.
    void FillOutReplayPacket(Replay::sGameItemReplayPacket& packet, cStringBuilder& builder) const;
    void SetFlash(uint32_t id, bool final);
    void SetSwapSkinIndex(uint32_t index);
    uint32_t GetSwapSkinIndex() const { return mSwapSkinIndex; }
    void CollectCostumes(std::vector<std::string>& out) const;

    // The debug display's text, drawn as HTML: names from data go in escaped.
    void GetDebugString(cStringBuilder& out) const;
    void Reset();
    void Serialize(Serializer& s) override;

    uint32_t mGUID;
    uint32_t mOwnerGUID = kNone;
    uint32_t mGrandOwnerGUID = kNone;
    int32_t mTeam = 4;
    bool mActivated = false;

protected:
    virtual void CreateComponents() = 0;
    virtual void OnSetControllerID() {}

    // Adds the component unless one with its id is present; the one kept is returned.
    cGameItemComponent* AddComponent(std::unique_ptr<cGameItemComponent> component);
    template <class T>
    T* AddComponent(std::unique_ptr<T> component)
    {
        return static_cast<T*>(AddComponent(std::unique_ptr<cGameItemComponent>(std::move(component))));
    }
    void RemoveComponent(uint32_t componentID);
    // The physics object, which holds the position: changed through here alone.
    void SetPhysicsObject(cItemPhysics* physics);

    cSimulation* const mSimulation;
    float mLastUpdateTime = 0.0f;
    int32_t mPlayerID = -1;
    uint32_t mCurrentAttributesHash = 0;
    eControllerID mControllerID = CONTROLLER_NONE;
    bool mDisableControl = false;
    std::unique_ptr<sGameItemInfo> mGameItemInfo;
    mutable const sGameItemAttributes* mAttributes = nullptr;
    cItemBrain* mBrain = nullptr;
    cItemGrapple* mGrappleInterface = nullptr;
    cItemStateGraph* mStateGraph = nullptr;
    cItemCombat* mCombatInterface = nullptr;

private:
    // Here, not with the other private members: beside the component
    // pointers, whose cache line the steps of brains read anyway.
    cItemPhysics* mPhysicsObject = nullptr;

protected:
    cGameItemComponent* mQueryCache = nullptr;
    uint32_t mSwapSkinIndex = kNone;
    std::vector<std::unique_ptr<cGameItemComponent>> mComponents;
    std::vector<cGameItemComponent*> mUpdateList;
    std::vector<cGameItemComponent*> mDebugList;
    std::map<uint32_t, cGameItemComponent*> mComponentMap;
    std::unique_ptr<cTimeWarper> mTimeWarper;
    std::set<uint32_t> mPowerups;
    std::set<uint32_t> mOwnedFX;

private:
    void UnloadSwapSkin();
    void ApplySwapSkinIndex(uint32_t index, bool raiseEvent);
    void FillOutReplayPacket(Replay::sGameItemReplayPacket& packet, cStringBuilder& builder, int depth) const;
};

}  // namespace Sim
