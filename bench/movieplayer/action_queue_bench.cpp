// The movie root's action queue against six plain queues of std::function
// in the same run: 10^5 native-function entries at mixed priorities are
// queued, then drained most urgent first. Queuing and draining are timed
// together; the ratio is printed and the goal is at most 2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

#include <sys/resource.h>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_object.h"

namespace {

constexpr double ActionQueueGoal = 2.0;
constexpr int ActionQueueEntries = 100000;

unsigned long ActionQueueRuns = 0;

// Where the queue's time goes, for the best run: queuing, draining, and the
// page faults the run took (memory handed back and touched again shows here).
struct ActionQueueParts {
    double QueueSeconds = 0;
    double DrainSeconds = 0;
    long PageFaults = 0;
};
ActionQueueParts ActionQueueLast;

long ActionQueueMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void ActionQueueNative(const GASFnCall&)
{
    ++ActionQueueRuns;
}

// Calls the native function as a character does: with a call record whose
// result starts undefined.
class ActionQueueCharacter : public GMvASCharacter {
public:
    explicit ActionQueueCharacter(GMvMovieRoot* root) : GMvASCharacter(nullptr, root, nullptr, Object_Unknown) {}
    bool ExecuteCFunction(GASCFunctionPtr fn, const std::vector<GASValue>&) override
    {
        if (!fn) return false;
        GASValue result;
        fn(GASFnCall(&result, nullptr, nullptr, 0, -1));
        return true;
    }
};

std::vector<int> ActionQueuePriorities()
{
    // Mixed and uneven: most work is frame actions, some of every kind.
    static const int pattern[] = {4, 4, 2, 4, 1, 3, 4, 5, 0, 4, 3, 4};
    std::vector<int> p(ActionQueueEntries);
    for (int i = 0; i < ActionQueueEntries; ++i) p[size_t(i)] = pattern[(i * 7 + i / 13) % 12];
    return p;
}

double TimeActionQueue(GMvMovieRoot* root, GMvASCharacter* ch, const std::vector<int>& priorities)
{
    GMvActionQueue& queue = root->GetActionQueue();
    ActionQueueRuns = 0;
    const long faults = ActionQueueMinorFaults();
    const auto start = std::chrono::steady_clock::now();
    for (int p : priorities) {
        GMvActionEntry* e = queue.InsertEntry(p);
        if (!e) std::abort();
        e->SetAction(ch, ActionQueueNative);
    }
    const auto queued = std::chrono::steady_clock::now();
    root->DoActions();
    const double seconds = bench::SecondsSince(start);
    ActionQueueLast.QueueSeconds = std::chrono::duration<double>(queued - start).count();
    ActionQueueLast.DrainSeconds = seconds - ActionQueueLast.QueueSeconds;
    ActionQueueLast.PageFaults = ActionQueueMinorFaults() - faults;
    if (ActionQueueRuns != unsigned(ActionQueueEntries)) {
        std::fprintf(stderr, "action queue ran %lu of %d entries\n", ActionQueueRuns, ActionQueueEntries);
        std::exit(1);
    }
    return seconds;
}

// The C heap may give the deques' memory back after a run and fault it in
// again in the next, depending on what else the process did with it: a
// slower baseline shows here.
long FunctionDequesFaults = 0;

double TimeFunctionDeques(GMvASCharacter* ch, const std::vector<int>& priorities)
{
    std::array<std::deque<std::function<void()>>, 6> lists;
    ActionQueueRuns = 0;
    const long faults = ActionQueueMinorFaults();
    const auto start = std::chrono::steady_clock::now();
    for (int p : priorities) {
        GASCFunctionPtr fn = ActionQueueNative;
        lists[size_t(p)].emplace_back([ch, fn] {
            static const std::vector<GASValue> none;
            ch->ExecuteCFunction(fn, none);
        });
    }
    for (auto& list : lists) {
        while (!list.empty()) {
            std::function<void()> f = std::move(list.front());
            list.pop_front();
            f();
        }
    }
    const double seconds = bench::SecondsSince(start);
    FunctionDequesFaults = ActionQueueMinorFaults() - faults;
    if (ActionQueueRuns != unsigned(ActionQueueEntries)) std::exit(1);
    return seconds;
}

double ActionQueueRatio = 0;
long ActionQueueBaselineFaults = 0;

// The deques' memory comes from the C heap, which may give it back to the
// system after a run and fault it in again in the next, depending on what the
// process did before. One large block freed first raises the C heap's
// thresholds, so that every run of the baseline reuses warm memory, as the
// queue's heap does.
void WarmTheCHeap()
{
    constexpr size_t WarmBytes = size_t(16) << 20;
    void* block = std::malloc(WarmBytes);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

void BM_ActionQueueVsFunctionDeques(benchmark::State& state)
{
    WarmTheCHeap();
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"action_queue_bench\"", desc);
    double ours = 1e9, deques = 1e9;
    ActionQueueParts best;
    long dequesFaults = 0;
    {
        auto root = GPtr<GMvMovieRoot>::Adopt(new (heap) GMvMovieRoot(heap));
        auto ch = GPtr<ActionQueueCharacter>::Adopt(new (heap) ActionQueueCharacter(root.GetPtr()));
        const std::vector<int> priorities = ActionQueuePriorities();
        for (auto _ : state) {
            // The best of seven of each, to keep noise out of the ratio.
            for (int i = 0; i < 7; ++i) {
                const double t = TimeActionQueue(root.GetPtr(), ch.GetPtr(), priorities);
                if (t < ours) {
                    ours = t;
                    best = ActionQueueLast;
                }
                const double d = TimeFunctionDeques(ch.GetPtr(), priorities);
                if (d < deques) {
                    deques = d;
                    dequesFaults = FunctionDequesFaults;
                }
            }
        }
    }
    heap->Release();
    ActionQueueRatio = ours / deques;
    state.counters["queue_ms"] = ours * 1e3;
    state.counters["deques_ms"] = deques * 1e3;
    state.counters["ratio"] = ActionQueueRatio;
    state.counters["queue_insert_ms"] = best.QueueSeconds * 1e3;
    state.counters["queue_drain_ms"] = best.DrainSeconds * 1e3;
    state.counters["queue_faults"] = double(best.PageFaults);
    state.counters["deques_faults"] = double(dequesFaults);
    ActionQueueBaselineFaults = dequesFaults;
    bench::CheckGoal(state, "action queue / six std::function deques", ActionQueueRatio, ActionQueueGoal);
}
BENCHMARK(BM_ActionQueueVsFunctionDeques)->Iterations(1)->Unit(benchmark::kMillisecond);

struct ActionQueueVerdict {
    ~ActionQueueVerdict()
    {
        if (ActionQueueRatio == 0) return;
        std::printf(
            "action queue: %d native entries queued and run / six std::deque<std::function> %.2f (goal <= %.1f)\n",
            ActionQueueEntries, ActionQueueRatio, ActionQueueGoal);
        if (ActionQueueBaselineFaults > 0)
            std::printf("action queue: the deques' best run took %ld page faults; the ratio is against a slowed "
                        "baseline\n",
                        ActionQueueBaselineFaults);
    }
} ActionQueueVerdictPrinter;

}  // namespace
