#include "movieplayer/kernel/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

// Every waitable lives on the movie player's heaps.
class GMutexTest : public GameHeapTest {};
class GWaitConditionTest : public GameHeapTest {};
class GEventTest : public GameHeapTest {};
class GWaitableTest : public GameHeapTest {};
class GAcquireInterfaceTest : public GameHeapTest {};
class GSemaphoreTest : public GameHeapTest {};

// Lower bound of a time-out, on the clock the waits use.
class Stopwatch {
public:
    uint64_t Elapsed() const { return GMonotonicMilliseconds() - Start; }

private:
    uint64_t Start = GMonotonicMilliseconds();
};

TEST_F(GMutexTest, RecursiveHoldSurvivesAConditionWaitThreeDeep)
{
    GMutex mutex(true, false);
    GWaitCondition cond;
    std::atomic<bool> holding{false};
    std::atomic<bool> woke{false};

    std::thread waiter([&] {
        mutex.Lock();
        mutex.Lock();
        mutex.Lock();
        holding = true;
        EXPECT_TRUE(cond.Wait(&mutex));
        woke = true;
        // Three levels again: only the third unlock frees it.
        for (int level = 3; level > 0; --level) {
            EXPECT_FALSE(mutex.IsSignaled()) << "level " << level;
            mutex.Unlock();
        }
        EXPECT_TRUE(mutex.IsSignaled());
    });

    while (!holding) std::this_thread::yield();
    // Only succeeds once the wait has let go of all three levels.
    mutex.Lock();
    EXPECT_FALSE(mutex.IsLockedByAnotherThread());
    cond.Notify();
    EXPECT_FALSE(woke.load()) << "the waiter must not run while this thread holds the mutex";
    mutex.Unlock();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST_F(GMutexTest, ConditionWaitRefusesACallerThatDoesNotHoldTheMutex)
{
    GMutex mutex(true, false);
    GWaitCondition cond;
    EXPECT_FALSE(cond.Wait(&mutex, 10));
    EXPECT_FALSE(cond.Wait(&mutex, GWaitForever));

    mutex.Lock();
    std::thread other([&] { EXPECT_FALSE(cond.Wait(&mutex, 10)); });
    other.join();
    EXPECT_FALSE(mutex.IsSignaled());
    mutex.Unlock();
}

TEST_F(GMutexTest, TimedConditionWaitTimesOutNoEarlierThanAsked)
{
    GMutex mutex(false, false);
    GWaitCondition cond;
    mutex.Lock();
    Stopwatch watch;
    EXPECT_FALSE(cond.Wait(&mutex, 60));
    EXPECT_GE(watch.Elapsed(), 59u);
    EXPECT_FALSE(mutex.IsSignaled()) << "the mutex is held again after the time-out";
    mutex.Unlock();
}

TEST_F(GMutexTest, AcquireInterfaceDependsOnTheHolder)
{
    GMutex mutex(true, true);
    GAcquireInterface* own = mutex.GetAcquireInterface();
    EXPECT_EQ(own, static_cast<GAcquireInterface*>(&mutex));
    mutex.Lock();
    GAcquireInterface* held = mutex.GetAcquireInterface();
    EXPECT_NE(held, own);
    EXPECT_TRUE(held->CanAcquire());
    std::thread other([&] {
        EXPECT_EQ(mutex.GetAcquireInterface(), static_cast<GAcquireInterface*>(&mutex));
        EXPECT_TRUE(mutex.IsLockedByAnotherThread());
        EXPECT_FALSE(mutex.CanAcquire());
        EXPECT_FALSE(mutex.TryLock());
    });
    other.join();
    mutex.Unlock();
}

TEST_F(GWaitConditionTest, DeadlineCarriesIntoTheSeconds)
{
    struct Case {
        long NowSec, NowNsec;
        unsigned Delay;
        long Sec, Nsec;
    };
    const Case cases[] = {
        {5, 999000000, 1, 6, 0},  // exactly 1e9 ns carries
        {5, 998999999, 1, 5, 999999999},
        {5, 0, 1500, 6, 500000000},
        {5, 500000000, 1500, 7, 0},
        {5, 999999999, 999, 6, 998999999},
        {0, 0, 0xFFFFFFFEu, 4294967, 294000000},
    };
    for (const Case& c : cases) {
        timespec now{c.NowSec, c.NowNsec};
        const timespec d = GWaitCondition::MakeDeadline(now, c.Delay);
        EXPECT_EQ(d.tv_sec, c.Sec) << c.NowNsec << " + " << c.Delay;
        EXPECT_EQ(d.tv_nsec, c.Nsec) << c.NowNsec << " + " << c.Delay;
    }
}

TEST_F(GEventTest, PulseWakesOneOfTwoWaitersAndSetWakesBoth)
{
    GEvent event(false, false);
    std::atomic<int> woke{0};
    auto waiter = [&] {
        EXPECT_TRUE(event.Wait());
        ++woke;
    };
    std::thread a(waiter), b(waiter);
    // A pulse stays latched until one wait takes it, so it need not find the
    // waiters asleep.
    event.PulseEvent();
    while (woke.load() < 1) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(woke.load(), 1);
    EXPECT_FALSE(event.IsSignaled()) << "the woken waiter resets a pulsed event";

    event.SetEvent();
    a.join();
    b.join();
    EXPECT_EQ(woke.load(), 2);

    // Set with two waiters: both wake, the event stays set.
    event.ResetEvent();
    woke = 0;
    std::thread c(waiter), d(waiter);
    event.SetEvent();
    c.join();
    d.join();
    EXPECT_EQ(woke.load(), 2);
    EXPECT_TRUE(event.IsSignaled());
}

TEST_F(GEventTest, ZeroDelayWaitTakesAPulseAndTimedWaitsKeepTheirLength)
{
    GEvent event(false, false);
    EXPECT_FALSE(event.Wait(0));
    event.PulseEvent();
    EXPECT_TRUE(event.IsSignaled());
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.IsSignaled());
    EXPECT_FALSE(event.Wait(0));

    event.SetEvent();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0)) << "a set event stays set";
    event.ResetEvent();

    Stopwatch watch;
    EXPECT_FALSE(event.Wait(40));
    EXPECT_GE(watch.Elapsed(), 39u);
}

TEST_F(GWaitableTest, ComesFromTheGlobalHeap)
{
    auto* event = new GEvent(false, true);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(event), Global);
    event->Release();
}

TEST_F(GWaitableTest, WaitNeedsHandlersUnlessAlreadySignaled)
{
    GEvent plain(false, false);
    GWaitable& asWaitable = plain;
    Stopwatch watch;
    EXPECT_FALSE(asWaitable.Wait(500));
    EXPECT_LT(watch.Elapsed(), 400u) << "nothing to wait with: answers at once";
    plain.SetEvent();
    EXPECT_TRUE(asWaitable.Wait(500));

    GEvent handled(false, true);
    GWaitable& w = handled;
    Stopwatch watch2;
    EXPECT_FALSE(w.Wait(40));
    EXPECT_GE(watch2.Elapsed(), 39u);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handled.SetEvent();
    });
    EXPECT_TRUE(w.Wait());
    setter.join();
}

// Handler records for the handler-list test.
struct HandlerLog {
    GWaitable* Object;
    std::vector<char> Calls;
};
HandlerLog* gLog = nullptr;
void HandlerB(void*)
{
    gLog->Calls.push_back('B');
}
void HandlerC(void*)
{
    gLog->Calls.push_back('C');
}
void HandlerA(void*)
{
    gLog->Calls.push_back('A');
    gLog->Object->RemoveWaitHandler(HandlerB, nullptr);
    gLog->Object->RemoveWaitHandler(HandlerA, nullptr);
    gLog->Object->AddWaitHandler(HandlerC, nullptr);
}

TEST_F(GWaitableTest, HandlerMayChangeTheListDuringACall)
{
    GEvent event(false, true);
    HandlerLog log{&event, {}};
    gLog = &log;

    // Several handlers: the pass runs over a copy, so B still runs and C waits
    // for the next pass.
    ASSERT_TRUE(event.AddWaitHandler(HandlerA, nullptr));
    ASSERT_TRUE(event.AddWaitHandler(HandlerB, nullptr));
    event.SetEvent();
    EXPECT_EQ(log.Calls, (std::vector<char>{'A', 'B'}));
    log.Calls.clear();
    event.PulseEvent();
    EXPECT_EQ(log.Calls, (std::vector<char>{'C'}));
    EXPECT_TRUE(event.RemoveWaitHandler(HandlerC, nullptr));
    EXPECT_FALSE(event.RemoveWaitHandler(HandlerC, nullptr));

    // A lone handler that replaces itself.
    log.Calls.clear();
    ASSERT_TRUE(event.AddWaitHandler(HandlerA, nullptr));
    event.SetEvent();
    event.SetEvent();
    EXPECT_EQ(log.Calls, (std::vector<char>{'A', 'C'}));
    event.RemoveWaitHandler(HandlerC, nullptr);

    // Removal keeps the order of the rest; many handlers grow the list.
    log.Calls.clear();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(event.AddWaitHandler(i % 2 ? HandlerB : HandlerC, nullptr));
    EXPECT_TRUE(event.RemoveWaitHandler(HandlerC, nullptr));
    event.SetEvent();
    ASSERT_EQ(log.Calls.size(), 39u);
    EXPECT_EQ(log.Calls[0], 'B');
    EXPECT_EQ(log.Calls[1], 'C');
    gLog = nullptr;

    GEvent none(false, false);
    EXPECT_FALSE(none.AddWaitHandler(HandlerB, nullptr));
    EXPECT_FALSE(none.RemoveWaitHandler(HandlerB, nullptr));
}

TEST_F(GAcquireInterfaceTest, WaitForAllTakesAllOrNone)
{
    GMutex mutex(true, true);
    GEvent event(false, true);
    GWaitable* both[] = {&mutex, &event};

    EXPECT_FALSE(GAcquireInterface::AcquireMultipleObjects(both, 2, 0));
    EXPECT_TRUE(mutex.IsSignaled()) << "the mutex taken on the way is given back";

    Stopwatch watch;
    EXPECT_FALSE(GAcquireInterface::AcquireMultipleObjects(both, 2, 40));
    EXPECT_GE(watch.Elapsed(), 39u);
    EXPECT_TRUE(mutex.IsSignaled());

    event.SetEvent();
    ASSERT_TRUE(GAcquireInterface::AcquireMultipleObjects(both, 2, 0));
    std::thread([&] { EXPECT_TRUE(mutex.IsLockedByAnotherThread()); }).join();

    // A mutex this thread already holds may be named again.
    ASSERT_TRUE(GAcquireInterface::AcquireMultipleObjects(both, 2, 0));
    mutex.Unlock();
    EXPECT_FALSE(mutex.IsSignaled());
    mutex.Unlock();
    EXPECT_TRUE(mutex.IsSignaled());

    // A pulsed event is consumed by the commit.
    event.ResetEvent();
    event.PulseEvent();
    GWaitable* justEvent[] = {&event};
    EXPECT_TRUE(GAcquireInterface::AcquireMultipleObjects(justEvent, 1, 0));
    EXPECT_FALSE(event.IsSignaled());

    EXPECT_TRUE(GAcquireInterface::AcquireMultipleObjects(nullptr, 0, 0));
}

TEST_F(GAcquireInterfaceTest, WaitForAllWakesWhenTheLastObjectFrees)
{
    GMutex mutex(true, true);
    GEvent event(false, true);
    GWaitable* both[] = {&mutex, &event};
    std::atomic<bool> locked{false};
    GEvent release(false, false);

    std::thread holder([&] {
        mutex.Lock();
        locked = true;
        release.Wait();
        mutex.Unlock();
    });
    while (!locked) std::this_thread::yield();
    std::thread helper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.SetEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.SetEvent();
    });
    EXPECT_TRUE(GAcquireInterface::AcquireMultipleObjects(both, 2, GWaitForever));
    EXPECT_FALSE(mutex.IsSignaled());
    mutex.Unlock();
    holder.join();
    helper.join();
}

TEST_F(GAcquireInterfaceTest, WaitForOneTakesTheFirstAcquirable)
{
    GEvent a(true, true), b(true, true);
    GWaitable* two[] = {&a, &b};
    EXPECT_EQ(GAcquireInterface::AcquireOneOfMultipleObjects(two, 2, 0), 0);

    a.ResetEvent();
    EXPECT_EQ(GAcquireInterface::AcquireOneOfMultipleObjects(two, 2, 0), 1);
    b.ResetEvent();
    EXPECT_EQ(GAcquireInterface::AcquireOneOfMultipleObjects(two, 2, 0), -1);

    Stopwatch watch;
    EXPECT_EQ(GAcquireInterface::AcquireOneOfMultipleObjects(two, 2, 40), -1);
    EXPECT_GE(watch.Elapsed(), 39u);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.PulseEvent();
    });
    EXPECT_EQ(GAcquireInterface::AcquireOneOfMultipleObjects(two, 2, GWaitForever), 1);
    setter.join();
    EXPECT_FALSE(b.IsSignaled());

    GMutex mutex(true, true);
    EXPECT_TRUE(mutex.Acquire(0));
    EXPECT_FALSE(mutex.IsSignaled());
    mutex.Unlock();
}

TEST_F(GSemaphoreTest, MaximumTwo)
{
    GSemaphore sem(2, true);
    EXPECT_EQ(sem.GetMaxValue(), 2);
    Stopwatch watch;
    EXPECT_FALSE(sem.ObtainSemaphore(3, GWaitForever)) << "more than the maximum fails at once";
    EXPECT_LT(watch.Elapsed(), 1000u);
    EXPECT_TRUE(sem.ObtainSemaphore(2, 0));
    EXPECT_EQ(sem.GetValue(), 2);
    EXPECT_EQ(sem.GetAvailable(), 0);
    EXPECT_FALSE(sem.IsSignaled());
    EXPECT_FALSE(sem.ObtainSemaphore(1, 0));
    Stopwatch watch2;
    EXPECT_FALSE(sem.ObtainSemaphore(1, 40));
    EXPECT_GE(watch2.Elapsed(), 39u);
    EXPECT_TRUE(sem.ReleaseSemaphore(5));
    EXPECT_EQ(sem.GetValue(), 0) << "never below zero";
    EXPECT_TRUE(sem.ReleaseSemaphore(0));

    EXPECT_EQ(sem++, 1);
    EXPECT_EQ(sem += 1, 2);
    EXPECT_EQ(sem--, 1);
    EXPECT_EQ(sem -= 4, 0);
    EXPECT_EQ(sem += 3, 0) << "more than the maximum is not taken";

    // A waiter for one unit wakes when another thread gives one back, even
    // with a waiter for two units asleep beside it.
    EXPECT_TRUE(sem.ObtainSemaphore(2, 0));
    std::atomic<bool> gotOne{false};
    std::thread two([&] { EXPECT_TRUE(sem.ObtainSemaphore(2, 3000)); });
    std::thread one([&] { gotOne = sem.ObtainSemaphore(1, 3000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    sem.ReleaseSemaphore(1);
    one.join();
    EXPECT_TRUE(gotOne.load());
    sem.ReleaseSemaphore(2);
    two.join();
    EXPECT_EQ(sem.GetValue(), 2);
}

TEST_F(GSemaphoreTest, WaitableIncrementStandsForSeveralUnits)
{
    GSemaphore sem(3, true);
    GSemaphoreWaitableIncrement* inc = sem.CreateWaitableIncrement(2);
    EXPECT_TRUE(inc->IsSignaled());
    ASSERT_TRUE(sem.ObtainSemaphore(2, 0));
    EXPECT_FALSE(inc->IsSignaled());
    GWaitable* list[] = {inc};
    EXPECT_FALSE(GAcquireInterface::AcquireMultipleObjects(list, 1, 0));
    EXPECT_EQ(sem.GetValue(), 2);

    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sem.ReleaseSemaphore(1);
    });
    EXPECT_TRUE(GAcquireInterface::AcquireMultipleObjects(list, 1, 3000));
    releaser.join();
    EXPECT_EQ(sem.GetValue(), 3);
    inc->Release();
}

}  // namespace
