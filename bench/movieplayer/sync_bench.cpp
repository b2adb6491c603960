#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "movieplayer/kernel/sync.h"

namespace {

using Clock = std::chrono::steady_clock;

double NsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Uncontended lock/unlock: the kernel mutex against the standard recursive one,
// measured side by side so the ratio comes from one run.
void BM_MutexLockUnlockVsStd(benchmark::State& state)
{
    constexpr int kOps = 1000;
    GMutex mutex(true, false);
    std::recursive_mutex reference;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kOps; ++i) {
            mutex.Lock();
            mutex.Unlock();
        }
        ours += NsSince(t0);
        t0 = Clock::now();
        for (int i = 0; i < kOps; ++i) {
            reference.lock();
            reference.unlock();
        }
        theirs += NsSince(t0);
    }
    const double n = double(state.iterations()) * kOps;
    state.counters["GMutex_ns"] = ours / n;
    state.counters["std_ns"] = theirs / n;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_MutexLockUnlockVsStd);

// Two threads handing a turn back and forth: through a pair of events, and
// through a standard condition variable.
double EventPingPong(int rounds)
{
    GEvent ping(false, false), pong(false, false);
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            ping.Wait();
            pong.PulseEvent();
        }
    });
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        ping.PulseEvent();
        pong.Wait();
    }
    const double ns = NsSince(t0);
    other.join();
    return ns;
}

double CondVarPingPong(int rounds)
{
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // 0: main's move, 1: the other's
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return turn == 1; });
            turn = 0;
            cv.notify_all();
        }
    });
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::unique_lock<std::mutex> lock(m);
        turn = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return turn == 0; });
    }
    const double ns = NsSince(t0);
    other.join();
    return ns;
}

void BM_EventPingPongVsCondVar(benchmark::State& state)
{
    constexpr int kRounds = 2000;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += EventPingPong(kRounds);
        theirs += CondVarPingPong(kRounds);
    }
    const double n = double(state.iterations()) * kRounds;
    state.counters["GEvent_round_ns"] = ours / n;
    state.counters["condvar_round_ns"] = theirs / n;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_EventPingPongVsCondVar)->Unit(benchmark::kMillisecond);

}  // namespace
