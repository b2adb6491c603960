// The interpreter's dispatch loop against a bare switch loop over the same
// bytes in the same run: a block of 10^6 Jump records, each to the next, run
// once by GASActionBuffer::Execute and once by the bare loop. The best of
// seven of each is taken; the ratio is printed and the goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_global_context.h"

namespace {

constexpr double InterpGoal = 1.5;
constexpr int InterpJumps = 1000000;

std::vector<uint8_t> InterpJumpBlock()
{
    std::vector<uint8_t> code;
    code.reserve(size_t(InterpJumps) * 5 + 1);
    for (int i = 0; i < InterpJumps; ++i) code.insert(code.end(), {0x99, 2, 0, 0, 0});
    code.push_back(0);
    return code;
}

// What any loop over action records does: fetch, length, dispatch, branch.
__attribute__((noinline)) unsigned BareSwitchLoop(const uint8_t* code, size_t size)
{
    unsigned jumps = 0;
    size_t pc = 0;
    while (pc < size) {
        const uint8_t op = code[pc];
        size_t next = pc + 1;
        if (op >= 0x80) next = pc + 3 + (code[pc + 1] | (code[pc + 2] << 8));
        switch (op) {
        case 0x00: next = size; break;
        case 0x99:
            next = size_t(int64_t(next) + int16_t(uint16_t(code[pc + 3] | (code[pc + 4] << 8))));
            ++jumps;
            break;
        default: break;
        }
        pc = next;
    }
    return jumps;
}

double InterpSeconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double InterpRatio = 0;

void BM_InterpreterJumpsVsBareSwitch(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"interp_bench\"", desc);
    double ours = 1e9, bare = 1e9;
    {
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector);
        {
            GASEnvironment env(gc.get(), nullptr, nullptr, nullptr, 8);
            const std::vector<uint8_t> code = InterpJumpBlock();
            auto data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(heap));
            if (!data || !data->SetBytes(code.data(), unsigned(code.size()))) std::abort();
            auto buffer = GPtr<GASActionBuffer>::Adopt(new (heap) GASActionBuffer(env.GetSC(), data.GetPtr()));
            for (auto _ : state) {
                for (int i = 0; i < 7; ++i) {
                    auto start = std::chrono::steady_clock::now();
                    buffer->Execute(&env);
                    ours = std::min(ours, InterpSeconds(start));
                    start = std::chrono::steady_clock::now();
                    const unsigned jumps = BareSwitchLoop(code.data(), code.size());
                    bare = std::min(bare, InterpSeconds(start));
                    if (jumps != unsigned(InterpJumps)) std::abort();
                    benchmark::DoNotOptimize(jumps);
                }
            }
            if (env.GetTopIndex() != -1 || gc->GetExecutionGuard().Depth != 0) std::abort();
        }
        gc.reset();
        collector.Collect();
    }
    heap->Release();
    InterpRatio = ours / bare;
    state.counters["interp_ms"] = ours * 1e3;
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio"] = InterpRatio;
    bench::CheckGoal("interpreter / bare switch loop over 10^6 Jump records", InterpRatio, InterpGoal);
}
BENCHMARK(BM_InterpreterJumpsVsBareSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

struct InterpVerdict {
    ~InterpVerdict()
    {
        if (InterpRatio == 0) return;
        std::printf("interpreter: %d Jump records / bare switch loop %.2f (goal <= %.1f)\n", InterpJumps, InterpRatio,
                    InterpGoal);
    }
} InterpVerdictPrinter;

}  // namespace
