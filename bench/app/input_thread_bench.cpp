// The input thread at rest: what it costs while nobody presses anything, and
// how evenly its 120 Hz timer paces the passes. The baseline is a loop paced
// as the thread once was: asleep until the last 5 ms of each period, then
// polling the clock until the deadline.
//
// Goals: the idle thread costs under 1% of a core, and a pass comes within
// 1 ms of its period (8 ms: 1/120 s in whole milliseconds) for at least 95 of
// 100 passes.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "app/input/input_thread.h"
#include "bench/support/goal.h"
#include "foundation/timer.h"

namespace {

constexpr double kRate = 120.0;
constexpr double kPeriodMs = 8.0;  // the timer's whole milliseconds
constexpr auto kWindow = std::chrono::seconds(3);
constexpr double kMaxCoreShare = 0.01;
constexpr double kMinPacedShare = 0.95;

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The share of a core that the process's other threads use while this one
// sleeps through the window.
double OtherThreadsCoreShare()
{
    const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double self = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double others = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - self);
    return others / wall;
}

// The pacing the thread replaced, on SDL's millisecond tick.
void PolledWait(uint64_t& deadline)
{
    for (;;) {
        const uint32_t now = SDL_GetTicks();
        if (now >= deadline) break;
        const uint32_t left = uint32_t(deadline - now);
        if (left > 5) SDL_Delay(left);
    }
    deadline += uint64_t(kPeriodMs);
}

// Runs `wait` in a thread of its own until stopped; keeps the time of each pass.
class PacedLoop {
public:
    template <class Wait>
    explicit PacedLoop(Wait wait)
    {
        mThread = std::thread([this, wait]() mutable {
            while (!mStop.load()) {
                wait();
                mPasses.push_back(std::chrono::steady_clock::now());
            }
        });
    }
    ~PacedLoop() { Stop(); }
    void Stop()
    {
        mStop.store(true);
        if (mThread.joinable()) mThread.join();
    }
    // The share of periods within 1 ms of the timer's period.
    double PacedShare() const
    {
        if (mPasses.size() < 2) return 0.0;
        size_t good = 0;
        for (size_t i = 1; i < mPasses.size(); ++i) {
            const double ms = std::chrono::duration<double, std::milli>(mPasses[i] - mPasses[i - 1]).count();
            good += std::fabs(ms - kPeriodMs) <= 1.0;
        }
        return double(good) / double(mPasses.size() - 1);
    }

private:
    std::atomic<bool> mStop{false};
    std::vector<std::chrono::steady_clock::time_point> mPasses;
    std::thread mThread;
};

void BM_InputThreadIdleCost(benchmark::State& state)
{
    if (SDL_Init(0) != 0) {
        state.SkipWithError("SDL does not start");
        return;
    }
    double baseline = 0.0, cost = 0.0;
    for (auto _ : state) {
        {
            uint64_t deadline = SDL_GetTicks() + uint64_t(kPeriodMs);
            PacedLoop polled([&deadline] { PolledWait(deadline); });
            baseline = OtherThreadsCoreShare();
        }
        auto thread = std::make_unique<Input::cInputThreadPC>(float(kRate));
        thread->Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the devices' start
        cost = OtherThreadsCoreShare();
        thread->WaitForShutdown();
    }
    state.counters["core_percent"] = cost * 100.0;
    state.counters["baseline_core_percent"] = baseline * 100.0;
    const double ratio = baseline > 0.0 ? cost / baseline : 0.0;
    state.counters["ratio"] = ratio;
    std::printf("input thread at rest: %.3f%% of a core; polled wait %.1f%%; ratio %.4f\n", cost * 100.0,
                baseline * 100.0, ratio);
    char message[128];
    std::snprintf(message, sizeof message, "%.3f%% of a core at rest (goal under %.1f%%), ratio %.4f", cost * 100.0,
                  kMaxCoreShare * 100.0, ratio);
    bench::JudgeGoal(state, cost < kMaxCoreShare, message);
}
BENCHMARK(BM_InputThreadIdleCost)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_InputThreadPace(benchmark::State& state)
{
    if (SDL_Init(0) != 0) {
        state.SkipWithError("SDL does not start");
        return;
    }
    double baseline = 0.0, paced = 0.0;
    for (auto _ : state) {
        {
            uint64_t deadline = SDL_GetTicks() + uint64_t(kPeriodMs);
            PacedLoop polled([&deadline] { PolledWait(deadline); });
            std::this_thread::sleep_for(kWindow);
            polled.Stop();
            baseline = polled.PacedShare();
        }
        cTimer timer;
        timer.StartPeriodicMode(1.0 / kRate);
        PacedLoop slept([&timer] { timer.WaitForPeriod(); });
        std::this_thread::sleep_for(kWindow);
        slept.Stop();
        paced = slept.PacedShare();
    }
    state.counters["paced_percent"] = paced * 100.0;
    state.counters["baseline_paced_percent"] = baseline * 100.0;
    const double ratio = baseline > 0.0 ? paced / baseline : 0.0;
    state.counters["ratio"] = ratio;
    std::printf("passes within 1 ms of 8 ms: %.1f%%; polled wait %.1f%%; ratio %.3f\n", paced * 100.0,
                baseline * 100.0, ratio);
    char message[128];
    std::snprintf(message, sizeof message, "%.1f%% of passes within 1 ms (goal %.0f%%), ratio %.3f", paced * 100.0,
                  kMinPacedShare * 100.0, ratio);
    bench::JudgeGoal(state, paced >= kMinPacedShare, message);
}
BENCHMARK(BM_InputThreadPace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
