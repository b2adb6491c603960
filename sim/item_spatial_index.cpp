#include "sim/item_spatial_index.h"

#include <algorithm>
#include <cmath>

#include "sim/game_item.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// As cGameItem::GetPosition, without the call.
Vect2 IndexedPosition(const cGameItem& item)
{
    const cItemPhysics* physics = item.GetPhysicsObject();
    return physics ? physics->mPosition : Vect2();
}

bool Sortable(const Vect2& p)
{
    return !std::isnan(p.x) && !std::isnan(p.y);
}

// Ties in x go by GUID, so the order follows from the positions alone and a
// restored game's index is the one the saved game had.
bool Before(const cItemSpatialIndex::Entry& a, const cItemSpatialIndex::Entry& b)
{
    return a.x < b.x || (a.x == b.x && a.guid < b.guid);
}

}  // namespace

void cItemSpatialIndex::Rebuild(const std::vector<std::unique_ptr<cGameItem>>& items, const cGameItemManager* reportsTo)
{
    const size_t n = items.size();
    mItems.resize(n);
    mGuids.resize(n);
    mSlot.assign(n, kUnsorted);
    mSorted.clear();
    mUnsortedCount = 0;
    mReadEveryTime = false;
    for (size_t i = 0; i < n; ++i) {
        cGameItem* item = items[i].get();
        mItems[i] = item;
        mGuids[i] = item->GetGUID();
        // Moves are reported through the item's simulation, and found by
        // GUID: a GUID out of order or found twice would lose reports.
        const cSimulation* simulation = item->GetSimulation();
        if (!simulation || simulation->GetGameItemManager() != reportsTo || (i > 0 && mGuids[i] <= mGuids[i - 1]))
            mReadEveryTime = true;
        const Vect2 p = IndexedPosition(*item);
        if (!Sortable(p)) {
            ++mUnsortedCount;
            continue;
        }
        mSorted.push_back(Entry{p.x, p.y, item, mGuids[i], uint32_t(i)});
    }
    std::sort(mSorted.begin(), mSorted.end(), Before);
    for (size_t s = 0; s < mSorted.size(); ++s) mSlot[mSorted[s].listIndex] = uint32_t(s);
}

bool cItemSpatialIndex::ReadAll(const std::vector<std::unique_ptr<cGameItem>>& items)
{
    const size_t n = items.size();
    if (n != mItems.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        const cGameItem* item = items[i].get();
        // A new item may reuse a freed one's memory: the GUID tells them apart.
        if (item != mItems[i] || item->GetGUID() != mGuids[i]) return false;
        const Vect2 p = IndexedPosition(*item);
        const uint32_t slot = mSlot[i];
        if ((slot == kUnsorted) == Sortable(p)) return false;
        if (slot == kUnsorted) continue;
        mSorted[slot].x = p.x;
        mSorted[slot].y = p.y;
    }
    // Items move a little between queries: insertion sort does little work.
    for (size_t s = 1; s < mSorted.size(); ++s) {
        if (!Before(mSorted[s], mSorted[s - 1])) continue;
        const Entry moving = mSorted[s];
        size_t t = s;
        do {
            mSorted[t] = mSorted[t - 1];
            mSlot[mSorted[t].listIndex] = uint32_t(t);
            --t;
        } while (t > 0 && Before(moving, mSorted[t - 1]));
        mSorted[t] = moving;
        mSlot[moving.listIndex] = uint32_t(t);
    }
    return true;
}

// Every other entry is in order: only this one need move.
void cItemSpatialIndex::Resettle(size_t slot)
{
    const Entry moving = mSorted[slot];
    size_t t = slot;
    while (t > 0 && Before(moving, mSorted[t - 1])) {
        mSorted[t] = mSorted[t - 1];
        mSlot[mSorted[t].listIndex] = uint32_t(t);
        --t;
    }
    while (t + 1 < mSorted.size() && Before(mSorted[t + 1], moving)) {
        mSorted[t] = mSorted[t + 1];
        mSlot[mSorted[t].listIndex] = uint32_t(t);
        ++t;
    }
    if (t == slot) return;
    mSorted[t] = moving;
    mSlot[moving.listIndex] = uint32_t(t);
}

bool cItemSpatialIndex::ReadMoved()
{
    for (const uint32_t guid : mMoved) {
        const auto at = std::lower_bound(mGuids.begin(), mGuids.end(), guid);
        if (at == mGuids.end() || *at != guid) continue;  // not on the active list
        const size_t i = size_t(at - mGuids.begin());
        const Vect2 p = IndexedPosition(*mItems[i]);
        const uint32_t slot = mSlot[i];
        if ((slot == kUnsorted) == Sortable(p)) return false;
        if (slot == kUnsorted) continue;
        mSorted[slot].x = p.x;
        mSorted[slot].y = p.y;
        Resettle(slot);
    }
    return true;
}

void cItemSpatialIndex::Refresh(const std::vector<std::unique_ptr<cGameItem>>& items, uint64_t listVersion,
                                const cGameItemManager* reportsTo)
{
    bool current;
    if (listVersion != mListVersion)
        current = false;
    else if (mAllMoved || mReadEveryTime)
        current = ReadAll(items);
    else
        current = ReadMoved();
    if (!current) Rebuild(items, reportsTo);
    mListVersion = listVersion;
    mMoved.clear();
    mAllMoved = false;
}

void cItemSpatialIndex::NoteMoved(uint32_t guid)
{
    if (mAllMoved || (!mMoved.empty() && mMoved.back() == guid)) return;
    if (mMoved.size() >= mItems.size()) {
        mMoved.clear();
        mAllMoved = true;
        return;
    }
    mMoved.push_back(guid);
}

}  // namespace Sim
