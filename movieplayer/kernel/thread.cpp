#include "movieplayer/kernel/thread.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

pthread_attr_t GThread::Attr;
std::atomic<int> GThread::InitAttr{0};
std::atomic<GThreadList*> GThreadList::pRunningThreads{nullptr};

namespace {

void BuildAttr(pthread_attr_t* attr, unsigned stackSize, GThread::ThreadPriority priority)
{
    // Errors of the attribute calls leave the system's defaults in place.
    pthread_attr_init(attr);
    pthread_attr_setdetachstate(attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(attr, stackSize);
    sched_param param{};
    param.sched_priority = GThread::GetOSPriority(priority);
    pthread_attr_setschedparam(attr, &param);
}

GThreadList* GetRunningList()
{
    GThreadList* list = GThreadList::pRunningThreads.load();
    if (list) return list;
    GThreadList* made = new GThreadList();
    if (!made) return nullptr;
    if (!GThreadList::pRunningThreads.compare_exchange_strong(list, made)) {
        delete made;
        return list;
    }
    return made;
}

void* GThread_PthreadStartFn(void* pdata)
{
    auto* thread = static_cast<GThread*>(pdata);
    const int result = thread->PRun();
    thread->FinishAndRelease();
    return reinterpret_cast<void*>(intptr_t(result));
}

}  // namespace

GThread::GThread(const CreateParams& params) : GWaitable(true)
{
    Init(params);
}

GThread::GThread(ThreadFn threadFunction, void* userData, unsigned stackSize, int processor, ThreadState initialState)
    : GWaitable(true)
{
    CreateParams params;
    params.threadFunction = threadFunction;
    params.userData = userData;
    params.stackSize = stackSize;
    params.processor = processor;
    params.initialState = initialState;
    Init(params);
}

GThread::GThread(unsigned stackSize, int processor) : GWaitable(true)
{
    CreateParams params;
    params.stackSize = stackSize;
    params.processor = processor;
    Init(params);
}

void GThread::Init(const CreateParams& params)
{
    ThreadFlags.store(0);
    SuspendCount.store(0);
    ExitCode.store(0);
    ThreadFunction = params.threadFunction;
    UserData = params.userData;
    StackSize = params.stackSize;
    Processor = params.processor;
    Priority = params.priority;
    // A subclass's Run is not in place yet while the base is being built; such
    // threads are started by their creator.
    if (params.initialState != NotRunning) Start(params.initialState);
}

int GThread::Run()
{
    return ThreadFunction ? ThreadFunction(this, UserData) : 0;
}

int GThread::GetOSPriority(ThreadPriority)
{
    return -1;
}

bool GThread::Start(ThreadState state)
{
    if (state == NotRunning) return false;

    static std::once_flag attrOnce;
    std::call_once(attrOnce, [] {
        BuildAttr(&Attr, 0x20000, NormalPriority);
        InitAttr.store(1);
    });

    if (GetThreadState() != NotRunning) {
        if (!GWaitable::Wait(GWaitForever)) return false;
        // The previous run leaves the running list just after it signals.
        while (ThreadFlags.load() & Flag_Running) sched_yield();
    }

    ExitCode.store(0);
    SuspendCount.exchange(0);
    ThreadFlags.exchange(state == Running ? Flag_Running : Flag_Running | Flag_StartSuspended);
    AddRef();

    GThreadList* list = GetRunningList();
    if (!list) {
        ThreadFlags.exchange(0);
        Release();
        return false;
    }
    list->Lock.Lock();
    const bool entered = list->Threads.Set(this);
    list->Lock.Unlock();
    if (!entered) {
        ThreadFlags.exchange(0);
        Release();
        return false;
    }

    int result;
    if (StackSize == 0x20000 && Priority == NormalPriority) {
        result = pthread_create(&ThreadHandle, &Attr, GThread_PthreadStartFn, this);
    } else {
        pthread_attr_t attr;
        BuildAttr(&attr, StackSize, Priority);
        result = pthread_create(&ThreadHandle, &attr, GThread_PthreadStartFn, this);
        pthread_attr_destroy(&attr);
    }
    if (result == 0) return true;

    ThreadFlags.exchange(0);
    list->Lock.Lock();
    list->Threads.Remove(this);
    if (list->Threads.IsEmpty()) list->Empty.Notify();
    list->Lock.Unlock();
    Release();
    return false;
}

void GThread::Exit(int exitCode)
{
    OnExit();
    ExitCode.store(exitCode);
    FinishAndRelease();
    pthread_exit(reinterpret_cast<void*>(intptr_t(exitCode)));
}

void GThread::SetExitFlag(bool exitFlag)
{
    if (exitFlag)
        ThreadFlags.fetch_or(Flag_Exit);
    else
        ThreadFlags.fetch_and(~unsigned(Flag_Exit));
}

GThread::ThreadState GThread::GetThreadState() const
{
    if (IsSuspended()) return Suspended;
    return (ThreadFlags.load() & Flag_Running) ? Running : NotRunning;
}

bool GThread::MSleep(unsigned ms)
{
    timespec ts;
    ts.tv_sec = time_t(ms / 1000);
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
    return true;
}

bool GThread::Sleep(unsigned secs)
{
    ::sleep(secs);
    return true;
}

int GThread::PRun()
{
    ThreadFlags.fetch_and(~unsigned(Flag_StartSuspended));
    const int result = Run();
    ExitCode.store(result);
    return result;
}

void GThread::FinishAndRelease()
{
    // Waiters hold references of their own, so the object is alive while they
    // are woken.
    ThreadFlags.fetch_or(Flag_Finished);
    CallWaitHandlers();

    // The run's reference goes only after the thread has left the list, and
    // under the list's lock: FinishAllThreads cannot return (and the heaps go)
    // while this object is being destroyed, and a new thread built at the same
    // address cannot lose its entry to this one.
    GThreadList* list = GThreadList::pRunningThreads.load();
    list->Lock.Lock();
    list->Threads.Remove(this);
    ThreadFlags.fetch_and(~unsigned(Flag_Running));
    Release();
    if (list->Threads.IsEmpty()) list->Empty.Notify();
    list->Lock.Unlock();
}

void GThread::FinishAllThreads()
{
    GThreadList* list = GThreadList::pRunningThreads.load();
    if (!list) return;
    list->Lock.Lock();
    while (!list->Threads.IsEmpty()) list->Empty.Wait(&list->Lock, GWaitForever);
    list->Lock.Unlock();
    GThreadList::pRunningThreads.store(nullptr);
    delete list;
}
