#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/sync.h"

// A movie-player thread over POSIX threads. It is a waitable that becomes
// signalled when its run is over; every started thread is entered in one
// process-wide running list, which FinishAllThreads waits to see empty.
class GThread : public GWaitable, public GAcquireInterface {
public:
    typedef int (*ThreadFn)(GThread* thread, void* pdata);

    enum ThreadState { NotRunning = 0, Running = 1, Suspended = 2 };
    // Only the normal priority (3) has a name; the platform maps every value alike.
    enum ThreadPriority : int { NormalPriority = 3 };

    struct CreateParams {
        ThreadFn threadFunction = nullptr;
        void* userData = nullptr;
        unsigned stackSize = 0x20000;
        int processor = -1;
        ThreadState initialState = NotRunning;
        ThreadPriority priority = NormalPriority;
    };

    explicit GThread(const CreateParams& params);
    GThread(ThreadFn threadFunction, void* userData, unsigned stackSize = 0x20000, int processor = -1,
            ThreadState initialState = NotRunning);
    explicit GThread(unsigned stackSize = 0x20000, int processor = -1);

    bool IsSignaled() const override { return IsFinished(); }
    GAcquireInterface* GetAcquireInterface() override { return this; }
    virtual int Run();
    virtual void OnExit() {}
    virtual bool Start(ThreadState initialState = Running);
    [[noreturn]] virtual void Exit(int exitCode = 0);
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override { return IsSignaled(); }

    bool GetExitFlag() const { return (ThreadFlags.load() & Flag_Exit) != 0; }
    void SetExitFlag(bool exitFlag);
    bool IsFinished() const { return (ThreadFlags.load() & Flag_Finished) != 0; }
    bool IsSuspended() const { return SuspendCount.load() > 0; }
    ThreadState GetThreadState() const;
    int GetExitCode() const { return ExitCode.load(); }

    bool Suspend() { return false; }
    bool Resume() { return false; }

    static int GetCPUCount() { return 1; }
    static bool MSleep(unsigned ms);
    static bool Sleep(unsigned secs);
    static int GetOSPriority(ThreadPriority priority);

    int PRun();
    // Ends the run: marks the thread finished, wakes its waiters, leaves the
    // running list and drops the reference the run held.
    void FinishAndRelease();

    static void FinishAllThreads();

    // The attribute of threads with the default stack and priority, built by the first Start.
    static pthread_attr_t Attr;
    static std::atomic<int> InitAttr;

private:
    enum : unsigned {
        Flag_Running = 1u << 0,
        Flag_Finished = 1u << 1,
        Flag_StartSuspended = 1u << 3,
        Flag_Exit = 1u << 4,
    };

    void Init(const CreateParams& params);

    ThreadFn ThreadFunction = nullptr;
    void* UserData = nullptr;
    std::atomic<unsigned> ThreadFlags{0};
    std::atomic<int> SuspendCount{0};
    unsigned StackSize = 0x20000;
    int Processor = -1;
    ThreadPriority Priority = NormalPriority;
    pthread_t ThreadHandle{};
    std::atomic<int> ExitCode{0};
};

// The running threads; a process-wide record from the first Start to FinishAllThreads.
struct GThreadList : public GNewOverrideBase<2> {
    struct ThreadHashOp {
        size_t operator()(const GThread* thread) const
        {
            const uintptr_t p = reinterpret_cast<uintptr_t>(thread);
            return size_t(p ^ (p >> 6));
        }
    };

    GThreadList() : Lock(true, false) {}

    GHashSet<GThread*, ThreadHashOp> Threads;
    GMutex Lock;
    GWaitCondition Empty;

    static std::atomic<GThreadList*> pRunningThreads;
};
