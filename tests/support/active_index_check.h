// Checks the item manager's index of the active items by position against
// the items themselves: every active item where it stands now, in order of
// x and then GUID, and those at no number kept aside.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "sim/game_item_manager.h"

namespace test_support {

inline void ExpectActiveIndexCurrent(const Sim::cGameItemManager& items, const std::string& what)
{
    using Place = std::tuple<float, uint32_t, float>;  // x, GUID, y
    std::vector<Place> want;
    bool unsorted = false;
    for (const auto& item : items.GetActiveList()) {
        const Vect2 p = item->GetPosition();
        if (std::isnan(p.x) || std::isnan(p.y))
            unsorted = true;
        else
            want.emplace_back(p.x, item->GetGUID(), p.y);
    }
    std::sort(want.begin(), want.end());
    const Sim::cItemSpatialIndex& index = items.GetActiveIndex();
    std::vector<Place> got;
    for (const Sim::cItemSpatialIndex::Entry& e : index.Sorted()) {
        got.emplace_back(e.x, e.guid, e.y);
        EXPECT_EQ(e.item->GetGUID(), e.guid) << what;
    }
    EXPECT_EQ(got, want) << what;
    EXPECT_EQ(index.HasUnsorted(), unsorted) << what;
}

}  // namespace test_support
