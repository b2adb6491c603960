#include "movieplayer/kernel/algorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

// The generic algorithms need only GetSize and operator[].
struct Vec {
    std::vector<float> V;
    unsigned GetSize() const { return unsigned(V.size()); }
    float& operator[](unsigned i) { return V[i]; }
    const float& operator[](unsigned i) const { return V[i]; }
};

TEST(GAlgorithmTest, QuickSortMatchesAStandardSortOnEverySize)
{
    std::mt19937 rng(7);
    for (unsigned n = 0; n < 300; n += (n < 40 ? 1 : 37)) {
        for (int range : {3, 1000}) {
            Vec a;
            for (unsigned i = 0; i < n; ++i) a.V.push_back(float(rng() % range));
            std::vector<float> ref = a.V;
            std::sort(ref.begin(), ref.end());
            G_QuickSort(a, [](float x, float y) { return x < y; });
            EXPECT_EQ(a.V, ref) << n;
        }
    }
}

TEST(GAlgorithmTest, QuickSortWithNaNStaysInsideTheArray)
{
    // NaN breaks the ordering; the sort must still end and touch only the array.
    std::mt19937 rng(3);
    Vec a;
    for (int i = 0; i < 500; ++i) a.V.push_back(i % 7 ? float(rng() % 100) : std::numeric_limits<float>::quiet_NaN());
    G_QuickSort(a, [](float x, float y) { return x < y; });
    EXPECT_EQ(a.V.size(), 500u);
}

TEST(GAlgorithmTest, InsertionSortIsStableAndBoundsFindEqualRuns)
{
    struct Item {
        int Key, Order;
    };
    std::vector<Item> items = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}};
    struct Arr {
        std::vector<Item>& V;
        unsigned GetSize() const { return unsigned(V.size()); }
        Item& operator[](unsigned i) { return V[i]; }
        const Item& operator[](unsigned i) const { return V[i]; }
    } arr{items};
    G_InsertionSort(arr, [](const Item& a, const Item& b) { return a.Key < b.Key; });
    const int order[] = {1, 4, 3, 0, 2, 5};
    for (unsigned i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].Order, order[i]);

    Vec v{{1, 2, 2, 2, 5}};
    auto less = [](float a, float b) { return a < b; };
    EXPECT_EQ(G_LowerBound(v, 2.0f, less), 1u);
    EXPECT_EQ(G_UpperBound(v, 2.0f, less), 4u);
    EXPECT_EQ(G_UpperBound(v, 0.0f, less), 0u);
    EXPECT_EQ(G_LowerBound(v, 9.0f, less), 5u);
    G_ReverseArray(v);
    EXPECT_EQ(v.V, (std::vector<float>{5, 2, 2, 2, 1}));
}

class GArrayPagedTest : public GameHeapTest {};

TEST_F(GArrayPagedTest, ElementsNeverMoveAndMemoryFollowsPages)
{
    GArrayPagedLH_POD<int, 2, 3, 133> a;  // 4 per page, table grows by 3
    EXPECT_EQ(a.GetNumBytes(), 0u);
    std::vector<int*> addresses;
    for (int i = 0; i < 50; ++i) addresses.push_back(&a.PushBack(i));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(&a[unsigned(i)], addresses[size_t(i)]);
        EXPECT_EQ(a[unsigned(i)], i);
    }
    // 13 pages; the table grew 3 entries at a time to 15.
    EXPECT_EQ(a.GetNumBytes(), 15 * sizeof(int*) + 13 * 4 * sizeof(int));
    const unsigned bytes = a.GetNumBytes();
    a.Clear();
    EXPECT_EQ(a.GetNumBytes(), bytes);
    EXPECT_EQ(&a.PushBack(7), addresses[0]);
    // Outside the used part is the spare element, never the storage.
    EXPECT_NE(&a[1], addresses[1]);
    a.ClearAndRelease();
    EXPECT_EQ(a.GetNumBytes(), 0u);
    EXPECT_EQ(a.GetSize(), 0u);
}

}  // namespace
