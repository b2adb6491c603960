#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/maths.h"

namespace Sim {

class cGameItem;

// The active items sorted by x, for the queries that look near a point
// (closest items, probe boxes, aura circles). Positions move under every
// step, so Refresh reads them all again before each query: one pass over
// the list and an insertion sort that has little to do, far cheaper than
// asking every item the query's own questions. Items at a non-number
// position cannot be sorted and are kept aside; callers walk the whole list
// then.
class cItemSpatialIndex {
public:
    struct Entry {
        float x = 0.0f;
        float y = 0.0f;
        cGameItem* item = nullptr;
        uint32_t guid = 0;
        uint32_t listIndex = 0;
    };

    // Reads the items' positions; `items` is the active list, ascending GUID.
    void Refresh(const std::vector<std::unique_ptr<cGameItem>>& items);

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
    void Rebuild(const std::vector<std::unique_ptr<cGameItem>>& items);

    static constexpr uint32_t kUnsorted = 0xFFFFFFFFu;
    std::vector<Entry> mSorted;
    std::vector<uint32_t> mSlot;     // list index -> index in mSorted, or kUnsorted
    std::vector<cGameItem*> mItems;  // list order, as at the last Refresh
    std::vector<uint32_t> mGuids;
    size_t mUnsortedCount = 0;
};

}  // namespace Sim
