#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/goal.h"
#include "foundation/jobs.h"

namespace {

constexpr int kJobs = 100000;

// Counts completions; the last one wakes the poster.
class Countdown {
public:
    void Reset(int count)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLeft = count;
    }
    void Done()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (--mLeft == 0) mCond.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCond.wait(lock, [this] { return mLeft == 0; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    int mLeft = 0;
};

class EmptyJob : public JobInterface {
public:
    explicit EmptyJob(Countdown* done) : JobInterface(THREAD_TYPE_WORKER, 0), mDone(done) {}
    Finished_Status Execute() override { return Succeeded; }
    std::string GetDescription() override { return "EmptyJob"; }
    void OnCompletion() override { mDone->Done(); }

private:
    Countdown* mDone;
};

// Posts 100,000 empty jobs from this thread and waits until the two workers
// have completed them all.
void BM_JobSystemEmptyJobs(benchmark::State& state)
{
    ThreadManager::Initialize();
    Countdown done;
    for (auto _ : state) {
        done.Reset(kJobs);
        for (int i = 0; i < kJobs; ++i) ThreadManager::AddJobPtr(ThreadManager::MakeJob<EmptyJob>(&done), true, true);
        done.Wait();
    }
    ThreadManager::Finalize();
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_JobSystemEmptyJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: two plain threads over one locked queue of functions.
class PlainPool {
public:
    PlainPool()
    {
        for (int i = 0; i < 2; ++i) mThreads.emplace_back([this] { Run(); });
    }
    ~PlainPool()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mCond.notify_all();
        for (auto& t : mThreads) t.join();
    }
    void Post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(std::move(work));
        }
        mCond.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mCond.wait(lock, [this] { return mStop || !mQueue.empty(); });
                if (mQueue.empty()) return;
                work = std::move(mQueue.front());
                mQueue.pop_front();
            }
            work();
        }
    }

    std::mutex mMutex;
    std::condition_variable mCond;
    std::deque<std::function<void()>> mQueue;
    bool mStop = false;
    std::vector<std::thread> mThreads;
};

void BM_PlainThreadQueueEmptyJobs(benchmark::State& state)
{
    PlainPool pool;
    Countdown done;
    for (auto _ : state) {
        done.Reset(kJobs);
        for (int i = 0; i < kJobs; ++i) pool.Post([&done] { done.Done(); });
        done.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_PlainThreadQueueEmptyJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both forms in turn, many short rounds of the same job count, best round of
// each: on a shared machine a long round rarely runs undisturbed, while the
// best of many short ones shows each side's own cost. Each item does the same
// work on both sides (one count under a lock); the job side adds only what
// the job system does (its record, its tree and its hand-back). The job
// system must stay within 2x of the plain threads and queue.
void BM_JobsVsPlainQueue(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kRoundJobs = 20000;
    constexpr int kRounds = 100;
    double jobsBest = 1e30, plainBest = 1e30;
    for (auto _ : state) {
        ThreadManager::Initialize();
        PlainPool pool;
        Countdown done;
        for (int round = 0; round < kRounds; ++round) {
            done.Reset(kRoundJobs);
            auto t0 = Clock::now();
            for (int i = 0; i < kRoundJobs; ++i)
                ThreadManager::AddJobPtr(ThreadManager::MakeJob<EmptyJob>(&done), true, true);
            done.Wait();
            jobsBest = std::min(jobsBest, std::chrono::duration<double>(Clock::now() - t0).count());

            done.Reset(kRoundJobs);
            t0 = Clock::now();
            for (int i = 0; i < kRoundJobs; ++i) pool.Post([&done] { done.Done(); });
            done.Wait();
            plainBest = std::min(plainBest, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        ThreadManager::Finalize();
    }
    const double ratio = jobsBest / plainBest;
    state.counters["jobs_ms"] = jobsBest * 1000.0;
    state.counters["plain_ms"] = plainBest * 1000.0;
    state.counters["jobs_vs_plain"] = ratio;
    bench::JudgeGoal(state, ratio <= 2.0,
                     "empty jobs cost " + std::to_string(ratio) + "x the plain queue (" +
                         std::to_string(jobsBest * 1000.0) + " ms against " + std::to_string(plainBest * 1000.0) +
                         " ms), goal 2x");
}
BENCHMARK(BM_JobsVsPlainQueue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
