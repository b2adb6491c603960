#include "sim/item_spatial_index.h"

#include <algorithm>
#include <cmath>

#include "sim/game_item.h"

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

void cItemSpatialIndex::Rebuild(const std::vector<std::unique_ptr<cGameItem>>& items)
{
    const size_t n = items.size();
    mItems.resize(n);
    mGuids.resize(n);
    mSlot.assign(n, kUnsorted);
    mSorted.clear();
    mUnsortedCount = 0;
    for (size_t i = 0; i < n; ++i) {
        cGameItem* item = items[i].get();
        mItems[i] = item;
        mGuids[i] = item->GetGUID();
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

void cItemSpatialIndex::Refresh(const std::vector<std::unique_ptr<cGameItem>>& items)
{
    const size_t n = items.size();
    if (n != mItems.size()) return Rebuild(items);
    for (size_t i = 0; i < n; ++i) {
        const cGameItem* item = items[i].get();
        // A new item may reuse a freed one's memory: the GUID tells them apart.
        if (item != mItems[i] || item->GetGUID() != mGuids[i]) return Rebuild(items);
        const Vect2 p = IndexedPosition(*item);
        const uint32_t slot = mSlot[i];
        if ((slot == kUnsorted) == Sortable(p)) return Rebuild(items);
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
}

}  // namespace Sim
