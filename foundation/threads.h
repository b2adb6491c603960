#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// Recursive mutex: the holder may lock again and must unlock as often.
class cMutex {
public:
    cMutex();
    ~cMutex();
    cMutex(const cMutex&) = delete;
    cMutex& operator=(const cMutex&) = delete;
    void Lock();
    void Unlock();
    pthread_mutex_t* Native() { return &mMutex; }

private:
    pthread_mutex_t mMutex;
};

// Same behaviour as cMutex; the lock type of scoped regions and most caches.
class cCriticalSection {
public:
    cCriticalSection();
    ~cCriticalSection();
    cCriticalSection(const cCriticalSection&) = delete;
    cCriticalSection& operator=(const cCriticalSection&) = delete;
    void Lock();
    void Unlock();

private:
    pthread_mutex_t mMutex;
};

class CriticalRegion {
public:
    explicit CriticalRegion(cCriticalSection* section) : mSection(section) { mSection->Lock(); }
    ~CriticalRegion() { mSection->Unlock(); }
    CriticalRegion(const CriticalRegion&) = delete;
    CriticalRegion& operator=(const CriticalRegion&) = delete;

private:
    cCriticalSection* mSection;
};

class cConditionVar {
public:
    explicit cConditionVar(cMutex& mutex);
    ~cConditionVar();
    // The caller holds the bound mutex.
    void Wait();
    // The caller does not hold the mutex; it is held on return (0 or ETIMEDOUT).
    int WaitTimeout(long milliseconds);
    void Broadcast();

private:
    pthread_cond_t mCond;
    cMutex* mMutex;
};

class cEvent {
public:
    explicit cEvent(bool autoReset);
    ~cEvent();
    cEvent(const cEvent&) = delete;
    cEvent& operator=(const cEvent&) = delete;
    void Set();
    void Reset();
    void Wait();
    // Waits at most `milliseconds`; true when the event was signalled.
    bool Wait(unsigned int milliseconds);
    // True when the event was signalled (consumed for auto-reset), without waiting.
    bool TryWait();

private:
    pthread_mutex_t mMutex;
    pthread_cond_t mCond;
    bool mAutoReset;
    bool mSignalled = false;
    uint64_t mGeneration = 0;  // counts Sets, so a manual wait sees a Set followed by a Reset
};

namespace Util {
// Readers and writers share one exclusive, re-entrant lock. It guards lookups
// made many times a frame, so taking a free lock is one atomic exchange and
// releasing it a plain store. A thread that finds it held spins briefly, then
// yields and sleeps in short steps until it is free; nobody has to wake it.
class MRSWLock {
public:
    MRSWLock() = default;
    MRSWLock(const MRSWLock&) = delete;
    MRSWLock& operator=(const MRSWLock&) = delete;

    void LockRead() { Lock(); }
    void UnlockRead() { Unlock(); }
    void LockWrite() { Lock(); }
    void UnlockWrite() { Unlock(); }

private:
    void Lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        // Only the holder itself can read its own id here.
        if (mOwner.load(std::memory_order_relaxed) == self) {
            ++mDepth;
            return;
        }
        if (mHeld.exchange(true, std::memory_order_acquire)) LockContended();
        mOwner.store(self, std::memory_order_relaxed);
        mDepth = 1;
    }
    void Unlock()
    {
        if (--mDepth != 0) return;
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
        mHeld.store(false, std::memory_order_release);
    }
    void LockContended();

    std::atomic<bool> mHeld{false};
    std::atomic<std::thread::id> mOwner{};
    static_assert(std::atomic<std::thread::id>::is_always_lock_free);
    unsigned mDepth = 0;  // the holder's alone
};
}  // namespace Util

namespace Priority {
enum ePriority { Normal = 128, High = 384 };
}

class cThread {
public:
    cThread(const std::string& name, unsigned int processorHint, Priority::ePriority priority);
    // Owners Join before deleting (derived classes in their own destructor).
    // A thread whose Main has ended is joined here; deleting one whose Main
    // still runs is refused: it is logged and the process aborts, since Main
    // would go on using the destroyed derived object.
    virtual ~cThread();

    void Start();
    void Stop();
    void* Join();
    void WaitForShutdown();
    bool IsRunning() const { return mRunning.load(); }
    bool IsJoinable() const { return mJoinable.load(); }
    const std::string& GetName() const { return mName; }

    static void* Run(void* self);
    static unsigned long GetCurrentThreadID();
    static void Sleep(unsigned int milliseconds);

protected:
    virtual void Main() = 0;
    virtual void OnStart() {}
    virtual void OnStop() {}
    virtual void OnJoin() {}

private:
    void* JoinThread();

    std::atomic<bool> mRunning{false};
    std::atomic<bool> mJoinable{false};
    Priority::ePriority mPriority;
    pthread_t mHandle{};
    bool mCreated = false;  // an OS thread was created for this object
    bool mJoined = false;
    unsigned int mProcessorHint;
    std::string mName;
};
