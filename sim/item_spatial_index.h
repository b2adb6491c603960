#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/maths.h"

namespace Sim {

class cGameItem;
class cGameItemManager;

// The active items sorted by x, for the queries that look near a point
// (closest items, probe boxes, aura circles). Positions move under every
// step and queries come from every item's step, so reading every position
// before each query would cost a crowd what each pair of its members does.
// Instead every move is reported (NoteMoved), and Refresh puts only the
// items that moved back in their place. Items at a non-number position
// cannot be sorted and are kept aside; callers walk the whole list then.
class cItemSpatialIndex {
public:
    struct Entry {
        float x = 0.0f;
        float y = 0.0f;
        cGameItem* item = nullptr;
        uint32_t guid = 0;
        uint32_t listIndex = 0;
    };

    // Brings the index up to date with `items`, the active list (ascending
    // GUID), whose every change changes `listVersion`. Moves are reported by
    // the items that tell `reportsTo` of them; the moves of any other item
    // are not, and while one is listed every position is read again.
    void Refresh(const std::vector<std::unique_ptr<cGameItem>>& items, uint64_t listVersion,
                 const cGameItemManager* reportsTo);
    // The item's position, or its physics object, changed.
    void NoteMoved(uint32_t guid);

    // Sorted by x, then by GUID; every position is a number.
    const std::vector<Entry>& Sorted() const { return mSorted; }
    // True when some item sits at a non-number position.
    bool HasUnsorted() const { return mUnsortedCount > 0; }
    // The GUIDs of the list as it was at the last Refresh, in list order.
    const std::vector<uint32_t>& Guids() const { return mGuids; }

    // The range of Sorted() whose x lies in [lo, hi] as the callers test it:
    // `below(x)` is true for every x left of the range and false after it,
    // `above(x)` false up to the range's end and true after it.
    template <class Below, class Above>
    std::pair<size_t, size_t> Range(Below below, Above above) const
    {
        size_t lo = 0, hi = mSorted.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (below(mSorted[mid].x))
                lo = mid + 1;
            else
                hi = mid;
        }
        size_t first = lo, end = mSorted.size();
        while (first < end) {
            const size_t mid = first + (end - first) / 2;
            if (above(mSorted[mid].x))
                end = mid;
            else
                first = mid + 1;
        }
        return {lo, end};
    }

private:
    void Rebuild(const std::vector<std::unique_ptr<cGameItem>>& items, const cGameItemManager* reportsTo);
    // Read every position again, or those reported moved; false when the
    // list or an item's sortability changed, which takes a Rebuild.
    bool ReadAll(const std::vector<std::unique_ptr<cGameItem>>& items);
    bool ReadMoved();
    // Puts the entry at `slot` back in order after its x changed.
    void Resettle(size_t slot);

    static constexpr uint32_t kUnsorted = 0xFFFFFFFFu;
    std::vector<Entry> mSorted;
    std::vector<uint32_t> mSlot;     // list index -> index in mSorted, or kUnsorted
    std::vector<cGameItem*> mItems;  // list order, as at the last Rebuild
    std::vector<uint32_t> mGuids;
    size_t mUnsortedCount = 0;
    uint64_t mListVersion = 0;
    // GUIDs reported moved since the last Refresh; a GUID not listed is of
    // an item off the active list. Past a list's worth of reports every
    // position is read again instead, which bounds it.
    std::vector<uint32_t> mMoved;
    bool mAllMoved = true;
    // Some listed item does not report its moves, or two share a GUID.
    bool mReadEveryTime = false;
};

}  // namespace Sim
