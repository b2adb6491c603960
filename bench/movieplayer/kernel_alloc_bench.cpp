#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "movieplayer/kernel/heap_bitset.h"
#include "movieplayer/kernel/heap_granulator.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace kernel_alloc_bench {
namespace {

// One recorded trace: allocate (size) or free (index of an earlier allocation).
struct Op {
    bool Alloc;
    unsigned Size;
    unsigned Slot;
};

std::vector<Op> RecordTrace(unsigned seed, unsigned minSize, unsigned maxSize, unsigned ops)
{
    std::mt19937 rng(seed);
    std::vector<Op> trace;
    std::vector<unsigned> live;
    unsigned slots = 0;
    for (unsigned i = 0; i < ops; ++i) {
        if (live.empty() || (live.size() < 2000 && rng() % 2)) {
            trace.push_back({true, static_cast<unsigned>(minSize + rng() % (maxSize - minSize + 1)), slots});
            live.push_back(slots++);
        } else {
            const unsigned at = rng() % live.size();
            trace.push_back({false, 0, live[at]});
            live[at] = live.back();
            live.pop_back();
        }
    }
    for (unsigned s : live) trace.push_back({false, 0, s});
    return trace;
}

const std::vector<Op>& SmallTrace()
{
    static const std::vector<Op> t = RecordTrace(11, 16, 2048, 100000);
    return t;
}
const std::vector<Op>& PageTrace()
{
    static const std::vector<Op> t = RecordTrace(12, 4096, 65536, 100000);
    return t;
}

// Sizes of the allocations by slot, for allocators that are told the size on free.
std::vector<unsigned> SizesBySlot(const std::vector<Op>& trace)
{
    std::vector<unsigned> sizes;
    for (const Op& op : trace)
        if (op.Alloc) {
            if (sizes.size() <= op.Slot) sizes.resize(op.Slot + 1);
            sizes[op.Slot] = op.Size;
        }
    return sizes;
}

template <class AllocF, class FreeF>
double Replay(const std::vector<Op>& trace, std::vector<void*>& ptrs, AllocF&& alloc, FreeF&& free)
{
    static thread_local std::vector<unsigned> sizes;
    sizes = SizesBySlot(trace);
    const auto start = std::chrono::steady_clock::now();
    for (const Op& op : trace) {
        if (op.Alloc)
            ptrs[op.Slot] = alloc(op.Size);
        else
            free(ptrs[op.Slot], sizes[op.Slot]);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ReplayMalloc(const std::vector<Op>& trace, std::vector<void*>& ptrs)
{
    return Replay(
        trace, ptrs, [](unsigned size) { return std::malloc(size); }, [](void* p, unsigned) { std::free(p); });
}

void BM_BitSet2TraceVsMalloc(benchmark::State& state)
{
    const std::vector<Op>& trace = SmallTrace();
    const unsigned dataSize = 64u << 20;
    const unsigned words = GHeapAllocBitSet2::GetBitSetWords(dataSize, 4);
    std::unique_ptr<uint64_t[]> header(new uint64_t[(sizeof(GHeapSegment) + words * 4 + 7) / 8]());
    auto* seg = reinterpret_cast<GHeapSegment*>(header.get());
    seg->pData = static_cast<uint8_t*>(std::aligned_alloc(4096, dataSize));
    seg->DataSize = dataSize;
    std::vector<void*> ptrs(SizesBySlot(trace).size());
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        GHeapAllocBitSet2 a(4);
        a.InitSegment(seg);
        const double t = Replay(
            trace, ptrs,
            [&](unsigned size) {
                GHeapSegment* s;
                return a.Alloc(size, &s);
            },
            [&](void* p, unsigned) { a.Free(seg, p); });
        a.ReleaseSegment(seg);
        state.SetIterationTime(t);
        mine += t;
        theirs += ReplayMalloc(trace, ptrs);
    }
    state.counters["vs_malloc"] = mine / theirs;
    state.SetItemsProcessed(state.iterations() * trace.size());
    std::free(seg->pData);
}
BENCHMARK(BM_BitSet2TraceVsMalloc)->UseManualTime()->Unit(benchmark::kMillisecond);

// A host that takes its blocks from malloc, as the game's does.
class MallocHost : public GSysAlloc {
public:
    void GetInfo(Info* info) const override
    {
        info->MinAlign = 16;
        info->Granularity = 0x800000;
    }
    void* Alloc(unsigned size, unsigned) override { return std::malloc(size); }
    bool Free(void* p, unsigned, unsigned) override
    {
        std::free(p);
        return true;
    }
};

void BM_GranulatorTraceVsMalloc(benchmark::State& state)
{
    const std::vector<Op>& trace = PageTrace();
    std::vector<void*> ptrs(SizesBySlot(trace).size());
    MallocHost host;
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        GHeapGranulator g(&host, 4096, 4096, 4096);
        const double t = Replay(
            trace, ptrs, [&](unsigned size) { return g.Alloc(size, 4096); },
            [&](void* p, unsigned size) { g.Free(p, size, 4096); });
        state.SetIterationTime(t);
        mine += t;
        theirs += ReplayMalloc(trace, ptrs);
    }
    state.counters["vs_malloc"] = mine / theirs;
    state.SetItemsProcessed(state.iterations() * trace.size());
}
BENCHMARK(BM_GranulatorTraceVsMalloc)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace kernel_alloc_bench
