#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

// Four threads allocate from a shared heap tree and free each other's blocks;
// meant for the ThreadSanitizer build as much as for the others.
TEST_F(GameHeapTest, FourThreadsShareTheHeapTree)
{
    GMemoryHeap* shared = Global->CreateHeap("shared", Desc(GMemoryHeap::HeapFlag_TinyBlocks, 16, 0x4000, 0));
    std::mutex handOverLock;
    std::vector<std::pair<uint8_t*, unsigned>> handOver;
    std::atomic<int> errors{0};
    GMemoryHeap* owns[4] = {};
    auto worker = [&](int id) {
        std::mt19937 rng(77 + id);
        // Released after every thread is done: its blocks may be handed over.
        GMemoryHeap* own = owns[id] = shared->CreateHeap("own", Desc(0, 16, 0x2000, 0x2000, 0x40000));
        std::vector<std::pair<uint8_t*, unsigned>> mine;
        GMemoryHeap* heaps[] = {Global, shared, own};
        for (int op = 0; op < 20000; ++op) {
            const unsigned r = rng() % 10;
            if (r < 5 || mine.empty()) {
                const unsigned size = rng() % 8 == 0 ? 2 + rng() % 100000 : 2 + rng() % 300;
                auto* p = static_cast<uint8_t*>(heaps[rng() % 3]->Alloc(size));
                if (!p) {
                    ++errors;
                    continue;
                }
                p[0] = static_cast<uint8_t>(size);
                p[size - 1] = static_cast<uint8_t>(size >> 3);
                mine.push_back({p, size});
            } else if (r < 8) {
                const size_t i = rng() % mine.size();
                auto [p, size] = mine[i];
                if (p[0] != static_cast<uint8_t>(size) || p[size - 1] != static_cast<uint8_t>(size >> 3)) ++errors;
                GMemoryHeap::Free(p);
                mine[i] = mine.back();
                mine.pop_back();
            } else {
                std::lock_guard<std::mutex> lock(handOverLock);
                if (r == 8) {
                    handOver.push_back(mine.back());
                    mine.pop_back();
                } else if (!handOver.empty()) {
                    auto [p, size] = handOver.back();
                    handOver.pop_back();
                    if (p[0] != static_cast<uint8_t>(size)) ++errors;
                    GMemoryHeap::Free(p);
                }
            }
        }
        for (auto& [p, size] : mine) GMemoryHeap::Free(p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    for (auto& [p, size] : handOver) GMemoryHeap::Free(p);
    for (GMemoryHeap* own : owns) own->Release();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(shared->GetUsedSpace(), 0u);
    EXPECT_EQ(Global->GetUsedSpace(), 0u);
    shared->Release();
}

}  // namespace
