#pragma once

#include <cstdint>

#include "foundation/serializer.h"
#include "foundation/value_store.h"

class cStringBuilder;

namespace Sim {

class cGameItem;

// One part of a game item (state graph, physics, combat, brain, ...). The item
// owns its components and drives them through its step cycle; the base does
// nothing, so each class overrides only the hooks it needs.
class cGameItemComponent : public cValStore, public cSerializerAble {
public:
    explicit cGameItemComponent(cGameItem* owner) : mOwner(owner) {}
    cGameItemComponent(const cGameItemComponent&) = delete;
    cGameItemComponent& operator=(const cGameItemComponent&) = delete;
    ~cGameItemComponent() override = default;

    virtual void PreUpdate() {}
    virtual void PostUpdate() {}
    virtual void Update(float) {}
    virtual void DebugRender() {}
    virtual void ClearFrameCaches() {}
    virtual void Reset() {}
    virtual void OnEnterNewState() {}
    virtual void OnActivate() {}
    virtual void OnRespawn() {}
    virtual void SetDisableControl(bool) {}
    virtual void GetDebugString(cStringBuilder&) const {}
    virtual int GetUpdateOrder() const { return 0; }
    virtual int GetDebugStringOrder() const { return 0; }
    // The class's `mComponentID`: the key of the item's component map.
    virtual uint32_t GetHashName() const = 0;

    cGameItem* GetOwner() const { return mOwner; }

protected:
    cGameItem* const mOwner;
};

}  // namespace Sim
