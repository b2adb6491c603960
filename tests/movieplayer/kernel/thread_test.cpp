#include "movieplayer/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/timer.h"

namespace {

// Every waitable lives on the movie player's heaps.
class GThreadTest : public GameHeapTest {};

int ReturnSeven(GThread*, void*)
{
    return 7;
}

TEST_F(GThreadTest, FunctionResultBecomesTheExitCode)
{
    auto* thread = new GThread(ReturnSeven, nullptr, 0x20000, -1, GThread::Running);
    EXPECT_TRUE(thread->Wait());
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_EQ(thread->GetExitCode(), 7);
    EXPECT_TRUE(thread->Wait(0)) << "a finished thread is signalled at once";
    EXPECT_TRUE(thread->Acquire(0));
    thread->Release();
    GThread::FinishAllThreads();
}

TEST_F(GThreadTest, StartStatesAndUnsupportedOperations)
{
    GThread::CreateParams params;
    params.threadFunction = ReturnSeven;
    auto* thread = new GThread(params);
    EXPECT_FALSE(thread->IsFinished());
    EXPECT_EQ(thread->GetThreadState(), GThread::NotRunning);
    EXPECT_FALSE(thread->Start(GThread::NotRunning));
    EXPECT_FALSE(thread->Wait(0));
    EXPECT_FALSE(thread->Suspend());
    EXPECT_FALSE(thread->Resume());
    EXPECT_EQ(GThread::GetCPUCount(), 1);
    EXPECT_EQ(GThread::GetOSPriority(GThread::NormalPriority), -1);

    EXPECT_FALSE(thread->GetExitFlag());
    thread->SetExitFlag(true);
    EXPECT_TRUE(thread->GetExitFlag());
    thread->SetExitFlag(false);
    EXPECT_FALSE(thread->GetExitFlag());

    ASSERT_TRUE(thread->Start());
    EXPECT_TRUE(thread->Wait());
    // A second run waits for the first to be over and starts afresh.
    ASSERT_TRUE(thread->Start());
    EXPECT_TRUE(thread->Wait());
    EXPECT_EQ(thread->GetExitCode(), 7);
    thread->Release();
    GThread::FinishAllThreads();
}

// Overrides Run and ends through Exit.
class ExitingThread : public GThread {
public:
    std::atomic<int> Exits{0};
    int Run() override
    {
        Exit(5);
        return 0;
    }
    void OnExit() override { ++Exits; }
};

TEST_F(GThreadTest, ExitEndsTheRunFromInside)
{
    auto* thread = new ExitingThread();
    ASSERT_NE(thread, nullptr);
    thread->AddRef();
    ASSERT_TRUE(thread->Start());
    EXPECT_TRUE(thread->Wait());
    EXPECT_EQ(thread->GetExitCode(), 5);
    EXPECT_EQ(thread->Exits.load(), 1);
    thread->Release();
    thread->Release();
    GThread::FinishAllThreads();
}

struct Gate {
    GEvent Open{false, false};
    std::atomic<int> Done{0};
};

int WaitAtGate(GThread*, void* pdata)
{
    auto* gate = static_cast<Gate*>(pdata);
    gate->Open.Wait();
    GThread::MSleep(30);
    ++gate->Done;
    return 0;
}

TEST_F(GThreadTest, FinishAllThreadsWaitsForEveryBody)
{
    GThread::FinishAllThreads();
    EXPECT_EQ(GThreadList::pRunningThreads.load(), nullptr);
    GThread::FinishAllThreads();  // none started: returns at once

    Gate gate;
    for (int i = 0; i < 2; ++i) {
        auto* thread = new GThread(WaitAtGate, &gate, 0x20000, -1, GThread::Running);
        thread->Release();  // the run keeps it alive
    }
    EXPECT_NE(GThreadList::pRunningThreads.load(), nullptr);
    gate.Open.SetEvent();
    GThread::FinishAllThreads();
    EXPECT_EQ(gate.Done.load(), 2);
    EXPECT_EQ(GThreadList::pRunningThreads.load(), nullptr);
}

int CountOne(GThread*, void* pdata)
{
    static_cast<std::atomic<int>*>(pdata)->fetch_add(1);
    return 0;
}

TEST_F(GThreadTest, ManyShortThreadsReusingAddressesAllFinish)
{
    // Each thread object is released by its creator at once, so finished
    // threads free their memory while new ones are built at the same addresses.
    std::atomic<int> count{0};
    int started = 0;
    for (int i = 0; i < 2000; ++i) {
        auto* thread = new GThread(CountOne, &count, 0x20000, -1, GThread::NotRunning);
        started += thread->Start() ? 1 : 0;
        thread->Release();
    }
    GThread::FinishAllThreads();
    EXPECT_EQ(started, 2000);
    EXPECT_EQ(count.load(), started);
    EXPECT_EQ(GThreadList::pRunningThreads.load(), nullptr);
}

// Records, as it is destroyed, whether it is still entered in the running list.
class ListCheckingThread : public GThread {
public:
    explicit ListCheckingThread(std::atomic<int>* stillListed, std::atomic<int>* destroyed)
        : pStillListed(stillListed), pDestroyed(destroyed)
    {
    }
    ~ListCheckingThread() override
    {
        GThreadList* list = GThreadList::pRunningThreads.load();
        if (list) {
            list->Lock.Lock();
            if (list->Threads.Get(static_cast<GThread*>(this))) ++*pStillListed;
            list->Lock.Unlock();
        }
        ++*pDestroyed;
    }
    int Run() override { return 0; }

private:
    std::atomic<int>* pStillListed;
    std::atomic<int>* pDestroyed;
};

TEST_F(GThreadTest, ThreadLeavesTheListBeforeItsLastReferenceGoes)
{
    // A thread still listed when it is freed lets a new thread at the same
    // address lose its entry, and FinishAllThreads return under a live thread.
    std::atomic<int> stillListed{0}, destroyed{0};
    for (int i = 0; i < 50; ++i) {
        auto* thread = new ListCheckingThread(&stillListed, &destroyed);
        ASSERT_TRUE(thread->Start());
        thread->Release();
    }
    GThread::FinishAllThreads();
    EXPECT_EQ(destroyed.load(), 50) << "every thread is gone once FinishAllThreads returns";
    EXPECT_EQ(stillListed.load(), 0);
}

int ReadStackSize(GThread*, void* pdata)
{
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    *static_cast<size_t*>(pdata) = size;
    return 0;
}

// The thread sanitizer enlarges every thread's stack (and the attribute it is
// given), so there only a lower bound shows.
#if defined(__SANITIZE_THREAD__)
constexpr bool kStacksEnlarged = true;
#else
constexpr bool kStacksEnlarged = false;
#endif

void ExpectStackSize(size_t seen, unsigned asked)
{
    if (kStacksEnlarged)
        EXPECT_GE(seen, asked);
    else
        EXPECT_EQ(seen, asked);
}

TEST_F(GThreadTest, DefaultStackUsesTheSharedAttributeOthersATemporaryOne)
{
    struct Case {
        unsigned StackSize;
        GThread::ThreadPriority Priority;
    };
    const Case cases[] = {
        {0x20000, GThread::NormalPriority},
        {0x40000, GThread::NormalPriority},
        {0x20000, GThread::ThreadPriority(1)},
    };
    for (const Case& c : cases) {
        size_t seen = 0;
        GThread::CreateParams params;
        params.threadFunction = ReadStackSize;
        params.userData = &seen;
        params.stackSize = c.StackSize;
        params.priority = c.Priority;
        auto* thread = new GThread(params);
        ASSERT_TRUE(thread->Start());
        EXPECT_TRUE(thread->Wait());
        ExpectStackSize(seen, c.StackSize);
        thread->Release();
    }
    EXPECT_EQ(GThread::InitAttr.load(), 1);
    size_t shared = 0;
    pthread_attr_getstacksize(&GThread::Attr, &shared);
    ExpectStackSize(shared, 0x20000);
    int detach = 0;
    pthread_attr_getdetachstate(&GThread::Attr, &detach);
    EXPECT_EQ(detach, PTHREAD_CREATE_DETACHED);
    GThread::FinishAllThreads();
}

TEST(GTimer, TicksAreMicroseconds)
{
    EXPECT_EQ(GTimer::TicksToSeconds(1500000), 1.5);
    EXPECT_EQ(GTimer::ProfileTicksToSeconds(250000), 0.25);
    const uint64_t before = GTimer::GetTicks();
    GThread::MSleep(20);
    EXPECT_GE(GTimer::GetTicks() - before, 19000u);
}

}  // namespace
