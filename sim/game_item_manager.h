#pragma once

// Placeholder of the game item manager until it is built: a component that
// holds items and finds them by GUID, with the few queries items make.

#include <memory>
#include <string>
#include <vector>

#include "sim/game_item.h"
#include "sim/sim_component.h"

namespace Sim {

class cGameItemManager : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kGameItemManager;

    explicit cGameItemManager(cSimulation* simulation) : cSimComponent(simulation) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}

    cGameItem* AddGameItem(std::unique_ptr<cGameItem> item)
    {
        mItems.push_back(std::move(item));
        return mItems.back().get();
    }
    void RemoveGameItem(uint32_t guid)
    {
        std::erase_if(mItems, [guid](const auto& item) { return item->GetGUID() == guid; });
    }
    // Null when no item has the GUID.
    cGameItem* GetGameItemByGUID(uint32_t guid) const
    {
        for (const auto& item : mItems)
            if (item->GetGUID() == guid) return item.get();
        return nullptr;
    }
    // Every item, in the order they were added.
    std::vector<cGameItem*> GetItems() const
    {
        std::vector<cGameItem*> out;
        for (const auto& item : mItems) out.push_back(item.get());
        return out;
    }
    // The items that human players control, in the order they were added.
    std::vector<cGameItem*> GetHumanPlayers() const
    {
        std::vector<cGameItem*> out;
        for (const auto& item : mItems)
            if (item->IsHumanControlled()) out.push_back(item.get());
        return out;
    }
    // Appends the swap-skin sources of the active items.
    void CollectCostumes(std::vector<std::string>& out) const
    {
        for (const auto& item : mItems)
            if (item->mActivated) item->CollectCostumes(out);
    }
    // Whether the item may pick treasure up by pressing; none may yet.
    bool CanDoActivePickup(const cGameItem*) const { return false; }
    // Live items whose owner chain leads to the GUID.
    unsigned CountLiveDescendants(uint32_t guid) const
    {
        unsigned count = 0;
        for (const auto& item : mItems) {
            if (item->IsDead()) continue;
            uint32_t owner = item->mOwnerGUID;
            // Owner links come from data; bound the walk.
            for (int i = 0; i < 1024 && owner != cGameItem::kNone && owner != item->GetGUID(); ++i) {
                if (owner == guid) {
                    ++count;
                    break;
                }
                const cGameItem* next = GetGameItemByGUID(owner);
                owner = next ? next->mOwnerGUID : cGameItem::kNone;
            }
        }
        return count;
    }

private:
    std::vector<std::unique_ptr<cGameItem>> mItems;
};

}  // namespace Sim
