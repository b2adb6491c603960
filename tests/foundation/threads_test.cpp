#include <gtest/gtest.h>
#include <physfs.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Long enough that a released thread would certainly have run, short enough
// to keep the suite quick. Used only to confirm that something stays blocked.
constexpr unsigned kBlockedMs = 50;

// Spins (yielding) until `done` holds; the bound only turns a hang into a failure.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

// True once the kernel reports the thread asleep, which for these helpers
// means parked inside the event's wait.
bool IsSleeping(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Locks `lock` from another thread; `acquired` is set once it got through.
template <typename Lock>
class Contender {
public:
    Contender(Lock& lock, void (Lock::*acquire)(), void (Lock::*release)())
        : mThread([this, &lock, acquire, release] {
              (lock.*acquire)();
              mAcquired.Set();
              mRelease.Wait();
              (lock.*release)();
          })
    {
    }
    ~Contender()
    {
        mRelease.Set();
        mThread.join();
    }
    bool AcquiredWithin(unsigned ms) { return mAcquired.Wait(ms); }
    void Acquired() { mAcquired.Wait(); }

private:
    cEvent mAcquired{false};
    cEvent mRelease{false};
    std::thread mThread;
};

template <typename Lock>
void ExpectRecursive(Lock& lock, void (Lock::*acquire)(), void (Lock::*release)())
{
    (lock.*acquire)();
    (lock.*acquire)();  // the holder may lock again without blocking
    Contender<Lock> other(lock, acquire, release);
    EXPECT_FALSE(other.AcquiredWithin(kBlockedMs));
    (lock.*release)();
    EXPECT_FALSE(other.AcquiredWithin(kBlockedMs)) << "released after the first of two unlocks";
    (lock.*release)();
    other.Acquired();
}

TEST(Locks, MutexAndCriticalSectionAreRecursive)
{
    cMutex mutex;
    ExpectRecursive(mutex, &cMutex::Lock, &cMutex::Unlock);
    cCriticalSection section;
    ExpectRecursive(section, &cCriticalSection::Lock, &cCriticalSection::Unlock);
}

TEST(Locks, MrswReadersExcludeEachOtherAndReenter)
{
    Util::MRSWLock lock;
    ExpectRecursive(lock, &Util::MRSWLock::LockRead, &Util::MRSWLock::UnlockRead);
    lock.LockRead();
    lock.LockWrite();  // re-entrant across read and write
    lock.UnlockWrite();
    {
        Contender<Util::MRSWLock> writer(lock, &Util::MRSWLock::LockWrite, &Util::MRSWLock::UnlockWrite);
        EXPECT_FALSE(writer.AcquiredWithin(kBlockedMs));
        lock.UnlockRead();
        writer.Acquired();
    }
}

// Threads that fight for the lock, some re-entering it, never lose an update
// of a plain counter; a sanitizer run also sees every access ordered.
TEST(Locks, MrswContendedUpdatesAreNeverLost)
{
    Util::MRSWLock lock;
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&lock, &counter, t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((i + t) % 3 == 0) {
                    lock.LockWrite();
                    lock.LockRead();
                    ++counter;
                    lock.UnlockRead();
                    lock.UnlockWrite();
                } else {
                    lock.LockRead();
                    ++counter;
                    lock.UnlockRead();
                }
                // Now and then hold it long enough that the others go to sleep.
                if (i % 5000 == 0) {
                    lock.LockWrite();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    lock.UnlockWrite();
                }
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(Locks, CriticalRegionHoldsForItsScope)
{
    cCriticalSection section;
    auto region = std::make_unique<CriticalRegion>(&section);
    Contender<cCriticalSection> other(section, &cCriticalSection::Lock, &cCriticalSection::Unlock);
    EXPECT_FALSE(other.AcquiredWithin(kBlockedMs));
    region.reset();
    other.Acquired();
}

TEST(ConditionVar, WaitTimeoutWaitsTheFullTimeAndReturnsHoldingTheMutex)
{
    cMutex mutex;
    cConditionVar condition(mutex);
    const auto start = Clock::now();
    EXPECT_EQ(condition.WaitTimeout(kBlockedMs), ETIMEDOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kBlockedMs));
    int tryResult = 0;
    std::thread([&] { tryResult = pthread_mutex_trylock(mutex.Native()); }).join();
    EXPECT_EQ(tryResult, EBUSY);
    mutex.Unlock();
    std::thread([&] {
        tryResult = pthread_mutex_trylock(mutex.Native());
        if (tryResult == 0) pthread_mutex_unlock(mutex.Native());
    }).join();
    EXPECT_EQ(tryResult, 0);
}

TEST(ConditionVar, BroadcastWakesATimedWaiter)
{
    cMutex mutex;
    cConditionVar condition(mutex);
    std::atomic<bool> woken{false};
    // Broadcasts sent before the wait begins are lost, so keep sending; each
    // one needs the mutex, which the waiter releases only inside its wait.
    std::thread waker([&] {
        while (!woken.load()) {
            condition.Broadcast();
            std::this_thread::yield();
        }
    });
    const auto start = Clock::now();
    const int result = condition.WaitTimeout(20000);
    woken.store(true);
    mutex.Unlock();
    waker.join();
    EXPECT_EQ(result, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

TEST(ConditionVar, WaitReleasesTheMutexUntilBroadcast)
{
    cMutex mutex;
    cConditionVar condition(mutex);
    bool ready = false;
    std::thread waiter([&] {
        mutex.Lock();
        while (!ready) condition.Wait();
        mutex.Unlock();
    });
    mutex.Lock();
    ready = true;
    mutex.Unlock();
    condition.Broadcast();
    waiter.join();
}

TEST(Event, AutoResetLetsOneWaitThroughPerSet)
{
    cEvent event(true);
    EXPECT_FALSE(event.TryWait());
    event.Set();
    event.Set();  // no count: two Sets before a wait release one
    event.Wait();
    EXPECT_FALSE(event.TryWait());
    EXPECT_FALSE(event.Wait(kBlockedMs));

    event.Set();
    EXPECT_TRUE(event.TryWait());
    EXPECT_FALSE(event.TryWait());
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.TryWait());
}

TEST(Event, AutoResetWakesOneOfSeveralWaiters)
{
    cEvent event(true);
    cEvent released(true);
    std::atomic<int> count{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            event.Wait();
            ++count;
            released.Set();
        });
    }
    for (int round = 1; round <= 3; ++round) {
        event.Set();
        released.Wait();
        EXPECT_FALSE(released.Wait(round < 3 ? kBlockedMs : 0)) << "one Set released two waiters";
        EXPECT_EQ(count.load(), round);
    }
    for (std::thread& waiter : waiters) waiter.join();
}

TEST(Event, ManualResetReleasesAllUntilReset)
{
    cEvent event(false);
    EXPECT_FALSE(event.Wait(kBlockedMs));
    std::atomic<int> count{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            event.Wait();
            ++count;
        });
    }
    event.Set();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(count.load(), 4);
    event.Wait();  // stays set
    EXPECT_TRUE(event.TryWait());
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.TryWait());
    EXPECT_FALSE(event.Wait(kBlockedMs));
}

TEST(Event, ManualSetThenResetStillReleasesEveryWaiter)
{
    cEvent event(false);
    constexpr int kWaiters = 4;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        std::atomic<pid_t> tid{0};
        waiters.emplace_back([&event, &released, &tid, i] {
            tid.store(gettid());
            // Both the plain and the timed wait must honour the rule.
            if (i % 2 == 0)
                event.Wait();
            else if (!event.Wait(60000u))
                return;
            ++released;
        });
        // One waiter at a time, so none is asleep on the event's own mutex
        // instead of inside the wait when the Set comes.
        ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0 && IsSleeping(tid.load()); }));
    }
    event.Set();
    event.Reset();
    const bool all = WaitUntil([&] { return released.load() == kWaiters; });
    if (!all) event.Set();  // free the stragglers so the test can end
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_TRUE(all) << released.load() << " of " << kWaiters << " waiters released";
    EXPECT_FALSE(event.TryWait());
}

TEST(Event, TimedWaitTimesOutOrSeesTheSet)
{
    for (bool autoReset : {true, false}) {
        SCOPED_TRACE(autoReset ? "auto" : "manual");
        cEvent event(autoReset);
        const auto start = Clock::now();
        EXPECT_FALSE(event.Wait(kBlockedMs));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kBlockedMs));

        std::thread setter([&] { event.Set(); });
        EXPECT_TRUE(event.Wait(20000u));
        setter.join();
        EXPECT_EQ(event.TryWait(), !autoReset);
    }
}

// Records the hooks; Main blocks until Stop wakes it, or ends by itself.
class TestThread : public cThread {
public:
    explicit TestThread(bool endAtOnce = false) : cThread("worker", 2, Priority::Normal), mEndAtOnce(endAtOnce) {}

    std::atomic<int> mStarts{0}, mStops{0}, mJoins{0}, mMains{0};
    std::atomic<bool> mMainEnded{false}, mMainEndedBeforeJoin{false};
    std::atomic<unsigned> mId{0};
    cEvent mEntered{false};

protected:
    void Main() override
    {
        ++mMains;
        mId.store(static_cast<unsigned>(GetCurrentThreadID()));
        mEntered.Set();
        if (!mEndAtOnce) {
            while (IsRunning()) mWake.Wait();
        }
        mMainEnded.store(true);
    }
    void OnStart() override { ++mStarts; }
    void OnStop() override
    {
        ++mStops;
        mWake.Set();
    }
    void OnJoin() override
    {
        mMainEndedBeforeJoin.store(mMainEnded.load());
        ++mJoins;
    }

private:
    bool mEndAtOnce;
    cEvent mWake{true};
};

// A log with no write directory whose GAME lines a recording sink keeps.
class ThreadTest : public testing::Test {
protected:
    class Recorder : public db::Logger {
    public:
        explicit Recorder(std::vector<std::string>* lines) : mLines(lines) {}
        void HandleInput(const char* line) override { mLines->push_back(line); }

    private:
        std::vector<std::string>* mLines;
    };

    void SetUp() override
    {
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(db::GAME_ID, new Recorder(&mLines), false);
    }
    void TearDown() override
    {
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
        PHYSFS_deinit();
    }

    std::vector<std::string> mLines;  // read only after the threads are joined
};

TEST_F(ThreadTest, StartTwiceCreatesOneThreadAndLogsItsStart)
{
    TestThread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsJoinable());
    thread.Start();
    thread.Start();
    EXPECT_TRUE(thread.IsRunning());
    thread.mEntered.Wait();
    EXPECT_EQ(thread.Join(), nullptr);
    EXPECT_EQ(thread.mMains.load(), 1);
    EXPECT_EQ(thread.mStarts.load(), 1);
    ASSERT_EQ(mLines.size(), 1u);
    EXPECT_TRUE(mLines[0].ends_with(") THREAD - started 'worker' (" + std::to_string(thread.mId.load()) + ")\n"))
        << mLines[0];
    EXPECT_NE(thread.mId.load(), static_cast<unsigned>(cThread::GetCurrentThreadID()));
}

TEST_F(ThreadTest, JoinStopsOnceWaitsForMainThenCallsOnJoin)
{
    TestThread thread;
    thread.Start();
    thread.mEntered.Wait();
    thread.Join();
    EXPECT_EQ(thread.mStops.load(), 1);
    EXPECT_EQ(thread.mJoins.load(), 1);
    EXPECT_TRUE(thread.mMainEndedBeforeJoin.load());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsJoinable());
}

TEST_F(ThreadTest, StopDoesNotWaitAndCallsOnStopOnce)
{
    TestThread thread;
    thread.Start();
    thread.mEntered.Wait();
    thread.Stop();
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.mStops.load(), 1);
    EXPECT_EQ(thread.mJoins.load(), 0);
    thread.Join();
    EXPECT_EQ(thread.mStops.load(), 1);
    EXPECT_EQ(thread.mJoins.load(), 1);
    EXPECT_TRUE(thread.mMainEnded.load());
}

TEST_F(ThreadTest, WaitForShutdownOfARunningThreadStopsAndJoins)
{
    TestThread thread;
    thread.Start();
    thread.mEntered.Wait();
    thread.WaitForShutdown();
    EXPECT_EQ(thread.mStops.load(), 1);
    EXPECT_EQ(thread.mJoins.load(), 1);
    EXPECT_TRUE(thread.mMainEndedBeforeJoin.load());
}

TEST_F(ThreadTest, WaitForShutdownAfterMainEndedDoesNothing)
{
    TestThread thread(true);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return thread.IsJoinable(); }));
    EXPECT_FALSE(thread.IsRunning());
    thread.WaitForShutdown();
    EXPECT_EQ(thread.mStops.load(), 0);
    EXPECT_EQ(thread.mJoins.load(), 0);

    // Started at most once: a finished thread is not run again.
    thread.Start();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.mStarts.load(), 1);

    thread.Join();  // the owner still joins before deleting
    EXPECT_EQ(thread.mStops.load(), 0);
    EXPECT_EQ(thread.mJoins.load(), 1);
    EXPECT_EQ(thread.mMains.load(), 1);
}

// Main keeps running until released, touching only what lives outside the
// object, so deleting the object while it runs is itself well defined.
class DetachedStateThread : public cThread {
public:
    DetachedStateThread(cEvent* entered, std::atomic<bool>* release)
        : cThread("runner", 2, Priority::Normal), mEntered(entered), mRelease(release)
    {
    }

protected:
    void Main() override
    {
        std::atomic<bool>* release = mRelease;
        mEntered->Set();
        while (!release->load()) cThread::Sleep(1);
    }

private:
    cEvent* mEntered;
    std::atomic<bool>* mRelease;
};

// Deleting a thread object never leaves its thread running on freed memory:
// one whose Main has ended is joined quietly; one still running is refused.
TEST_F(ThreadTest, DeletingAThreadJoinsItOrRefuses)
{
    auto* finished = new TestThread(true);
    finished->Start();
    ASSERT_TRUE(WaitUntil([&] { return finished->IsJoinable(); }));
    delete finished;
    ASSERT_EQ(mLines.size(), 1u);  // only its start

    delete new TestThread();  // never started: nothing to join
    EXPECT_EQ(mLines.size(), 1u);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            cEvent entered(false);
            std::atomic<bool> release{false};
            auto* running = new DetachedStateThread(&entered, &release);
            running->Start();
            entered.Wait();
            delete running;
        },
        "THREAD - 'runner' deleted while running; it must be joined first");
}

TEST(ThreadStatics, SleepLastsAtLeastTheTimeAndIdsDiffer)
{
    const auto start = Clock::now();
    cThread::Sleep(20);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));

    unsigned long other = 0;
    std::thread([&] { other = cThread::GetCurrentThreadID(); }).join();
    EXPECT_NE(other, cThread::GetCurrentThreadID());
    EXPECT_EQ(cThread::GetCurrentThreadID(), static_cast<unsigned long>(pthread_self()));
}

}  // namespace
