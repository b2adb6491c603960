#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "foundation/string_builder.h"
#include "sim/game_item.h"
#include "sim/guid_index.h"
#include "sim/item_spatial_index.h"
#include "sim/sim_component.h"

namespace Sim {

// Owns every game item of the world. Items sit on lists sorted by GUID
// (active, inactive, power-ups), and a GUID is found through an index of
// every listed item; the
// manager activates items near the first player, steps the active ones,
// collects treasure, retires items, finds shot and melee hits, answers the
// item queries and writes the visible items into the replay packet.
class cGameItemManager : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kGameItemManager;
    static constexpr uint32_t kNone = cGameItem::kNone;

    using ItemList = std::vector<std::unique_ptr<cGameItem>>;
    // Posts an application message; the renderer listens for message 6.
    using MessagePoster = std::function<void(const sMessage&)>;

    // Decides whether a candidate counts and scores it; the smallest score wins.
    class EligibilityFunctor {
    public:
        virtual ~EligibilityFunctor() = default;
        virtual bool operator()(cGameItem* candidate, float& score) const = 0;
        // When not null, no eligible score is below the square of the x
        // distance (in float, (x - origin.x)^2) from this item's position, and
        // the call has no side effects: the search then starts at the origin
        // and stops where nothing farther can score lower.
        virtual const cGameItem* ScoreOrigin() const { return nullptr; }
    };

    explicit cGameItemManager(cSimulation* simulation);
    ~cGameItemManager() override;

    uint32_t GetHashName() const override { return mComponentID; }
    void SetMessagePoster(MessagePoster poster) { mPostMessage = std::move(poster); }
    // Hands a message to the poster; dropped when none is set.
    void PostMessage(const sMessage& message) const
    {
        if (mPostMessage) mPostMessage(message);
    }

    // Creation and lookup.
    cGameItem* AddGameItem(uint32_t attributesHash);
    cGameItem* AddGameItem(const char* attributesName);
    // Takes an item built elsewhere (the game's spawners, tests): it keeps its
    // GUID, later GUIDs follow it, and it joins the active list when it is
    // marked activated, else the inactive list.
    cGameItem* AdoptGameItem(std::unique_ptr<cGameItem> item);
    cGameItem* GetGameItemByGUID(uint32_t guid) const;
    int GetNumActive() const;
    uint32_t GetNextID() const { return mNextID; }

    const ItemList& GetActiveList() const { return mActive; }
    // The active list by position, as the items stand now.
    const cItemSpatialIndex& GetActiveIndex() const
    {
        mActiveIndex.Refresh(mActive, mListVersion, this);
        return mActiveIndex;
    }
    // The item's position or physics object changed (cGameItem::NoteMoved).
    void NoteMoved(const cGameItem& item) { mActiveIndex.NoteMoved(item.GetGUID()); }
    const ItemList& GetInactiveList() const { return mInactive; }
    const ItemList& GetPowerupList() const { return mPowerups; }
    const std::vector<cGameItem*>& GetHumanList() const { return mHumans; }

    // Removal.
    bool Retire(uint32_t guid);
    bool IsRetiring(uint32_t guid) const;
    void OnCharacterKilled(uint32_t guid);
    void OnResetPre() override;

    // Hits, called by the combat manager.
    void DetectHits(std::vector<cItemActionRegion*>& regions);
    void DetectHits(std::vector<cItemShot*>& shots);

    // Queries.
    cGameItem* FindClosestGameItem(const Vect2& position, float range, const EligibilityFunctor& functor) const;
    uint32_t GetClosestHumanPlayer(const Vect2& position, float range) const;
    bool CanDoActivePickup(const cGameItem* item) const;
    uint32_t CountLiveDescendants(uint32_t guid) const;
    bool AreAnyPlayersIrreparablyDead() const;
    void GetCharactersBySpawnTag(uint32_t tag, std::vector<cGameItem*>& out) const;
    void GetCharactersByAttTag(uint32_t tag, std::vector<cGameItem*>& out) const;
    int CountCharacterByTag(int tag) const;
    cGameItem* GetFirstCharacterByTag(int tag, bool attributeTags) const;
    void GetCharactersOnPlatform(uint32_t platformID, std::vector<cGameItem*>& out) const;
    // The platform's list itself, or null when nobody stands on it.
    const std::vector<cGameItem*>* GetPlatformList(uint32_t platformID) const;
    void CollectCostumes(std::vector<std::string>& out) const;

    // Platform bookkeeping.
    void UpdateCharacterSeg(uint32_t guid, int oldSegment, int newSegment);
    void ResetPlatformCache();

    // Presentation and debug.
    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view) override;
    void GetDebugString(cStringBuilder& out) const override;
    void DebugRender() const override;
    void OnReload() override;
    void Serialize(Serializer& s) override;

    // The step passes; the simulation also runs one zero-length update after a reset.
    void DoPreUpdate() override;
    void DoUpdate(float dt) override;
    void DoPostUpdate() override;

protected:
    void DoTreasurePickups();
    void PruneCharacters();

private:
    // While a list is walked, new items wait on the pending list so that no
    // handler that spawns can move the lists under the walk.
    class WalkGuard {
    public:
        explicit WalkGuard(const cGameItemManager& manager);
        ~WalkGuard();
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;

    private:
        cGameItemManager& mManager;
    };
    void FlushPending();
    cGameItem* InsertNew(std::unique_ptr<cGameItem> item);

    // Every change of a list goes through these, which count it.
    void AddToGameItemList(ItemList& list, std::unique_ptr<cGameItem> item);
    std::unique_ptr<cGameItem> RemoveFromGameItemList(ItemList& list, uint32_t guid);
    static cGameItem* GetGameItemFromList(const ItemList& list, uint32_t guid);
    void PurgeGameItemList(ItemList& list);
    void IndexItem(cGameItem* item);
    void UnindexItem(const cGameItem* item);

    static cGameItem* FindClosestNear(const cItemSpatialIndex& index, float originX, const EligibilityFunctor& functor);
    uint32_t PlatformOfSegment(int segment) const;
    bool Touches(const cGameItem& collector, const cGameItem& treasure) const;
    void PostPruneMessage(uint32_t guid);

    std::vector<cGameItem*> mRetire;
    ItemList mActive;
    ItemList mInactive;
    ItemList mPowerups;
    std::vector<cGameItem*> mHumans;
    std::map<uint32_t, std::vector<cGameItem*>> mPlatformLists;
    uint32_t mNextID = 0;
    cStringBuilder mDebugText{2048};
    ItemList mPending;  // added during a walk; ascending GUID
    mutable int mWalkDepth = 0;
    MessagePoster mPostMessage;
    mutable cItemSpatialIndex mActiveIndex;
    uint64_t mListVersion = 1;  // the index's cue to take the lists again
    // Every item on the four lists by GUID: items look each other up many
    // times a step, and a search of the lists touches items all over memory.
    cGuidIndex mByGUID;
    // Set once two listed items shared a GUID (only a damaged save does
    // that); lookups then search the lists, which decide which one is found.
    bool mGUIDClash = false;
};

}  // namespace Sim
