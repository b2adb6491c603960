#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include "movieplayer/kernel/refcount.h"

// Time-outs are milliseconds; this value waits without limit, 0 tries once.
constexpr unsigned GWaitForever = 0xFFFFFFFFu;

class GAcquireInterface;

// Base of everything a thread can wait for. An object made with wait handlers
// keeps a list of callbacks run whenever its state may have changed; waits
// register one that pulses a private event and sleep on that event.
class GWaitable : public GRefCountBase<GWaitable, 2> {
public:
    typedef void (*WaitHandler)(void* pdata);

    struct HandlerStruct {
        WaitHandler Handler;
        void* pUserData;
    };

    // Has its own count so that a state change can call the handlers even
    // after the waitable itself has gone.
    class HandlerArray {
    public:
        HandlerArray();
        ~HandlerArray();
        void AddRef() { RefCount.fetch_add(1); }
        void Release();
        bool Add(WaitHandler handler, void* pdata);
        bool Remove(WaitHandler handler, void* pdata);
        void CallWaitHandlers();
        unsigned GetSize() const { return Size; }

    private:
        std::atomic<int> RefCount{1};
        HandlerStruct* pHandlers = nullptr;
        unsigned Size = 0;
        unsigned Capacity = 0;
        pthread_mutex_t Lock;
    };

    explicit GWaitable(bool enableHandlers);
    ~GWaitable() override;

    virtual bool IsSignaled() const { return true; }
    virtual GAcquireInterface* GetAcquireInterface();

    bool AddWaitHandler(WaitHandler handler, void* pdata);
    bool RemoveWaitHandler(WaitHandler handler, void* pdata);
    void CallWaitHandlers();

    // The handler array with one more reference for the caller, or null.
    HandlerArray* GetHandlerArrayRef();

    bool Wait(unsigned delay = GWaitForever);
    bool Acquire(unsigned delay = GWaitForever);

protected:
    HandlerArray* pHandlers;
};

// The non-blocking steps of a multi-object wait. TryAcquire takes the object
// tentatively; Commit finishes the take, Cancel gives it back.
class GAcquireInterface {
public:
    virtual ~GAcquireInterface() {}
    virtual bool CanAcquire() { return true; }
    virtual bool TryAcquire() { return true; }
    virtual bool TryAcquireCommit() { return true; }
    virtual bool TryAcquireCancel() { return true; }

    static bool AcquireMultipleObjects(GWaitable** waitables, unsigned count, unsigned delay);
    static int AcquireOneOfMultipleObjects(GWaitable** waitables, unsigned count, unsigned delay);
};

bool GAcquireInterface_TryAcquireAll(GAcquireInterface** interfaces, unsigned count);
int GAcquireInterface_TryAcquireOne(GWaitable** waitables, unsigned count);

class GDefaultAcquireInterface : public GAcquireInterface {
public:
    static GDefaultAcquireInterface* GetDefaultAcquireInterface();
};

class GMutex;

// Lets a thread name a mutex it already holds in a multi-object wait.
class GMutex_AreadyLockedAcquireInterface : public GAcquireInterface {
public:
    explicit GMutex_AreadyLockedAcquireInterface(GMutex* mutex) : pMutex(mutex) {}
    bool CanAcquire() override { return true; }
    bool TryAcquire() override;
    bool TryAcquireCommit() override;
    bool TryAcquireCancel() override;

private:
    GMutex* pMutex;
};

class GMutex : public GWaitable, public GAcquireInterface {
public:
    explicit GMutex(bool recursive = true, bool withHandlers = false);
    ~GMutex() override;

    // A failing pthread_mutex_lock means a broken mutex or a deadlock it detected;
    // neither goes away by retrying, so it ends the program.
    void Lock();
    bool TryLock();
    void Unlock();
    bool IsLockedByAnotherThread() const;

    bool IsSignaled() const override { return LockCount.load(std::memory_order_relaxed) == 0; }
    GAcquireInterface* GetAcquireInterface() override;
    bool CanAcquire() override { return !IsLockedByAnotherThread(); }
    bool TryAcquire() override { return TryLock(); }
    bool TryAcquireCommit() override { return true; }
    bool TryAcquireCancel() override;

    class Locker {
    public:
        explicit Locker(GMutex* mutex) : pMutex(mutex) { pMutex->Lock(); }
        ~Locker() { pMutex->Unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        GMutex* pMutex;
    };

private:
    friend class GWaitCondition;

    pthread_mutex_t Mutex;
    bool Recursive;
    // Written only by the holder; read without the lock as hints for waits.
    std::atomic<int> LockCount{0};
    std::atomic<pthread_t> Owner{};
    GMutex_AreadyLockedAcquireInterface LockedInterface;
};

// A condition variable with millisecond time-outs on the monotonic clock.
class GWaitCondition {
public:
    GWaitCondition();
    ~GWaitCondition();
    GWaitCondition(const GWaitCondition&) = delete;
    GWaitCondition& operator=(const GWaitCondition&) = delete;

    // Releases every level of the caller's hold on mutex while waiting.
    bool Wait(GMutex* mutex, unsigned delay = GWaitForever);
    void Notify();
    void NotifyAll();

    // The absolute deadline delay milliseconds after now.
    static timespec MakeDeadline(const timespec& now, unsigned delay);

private:
    pthread_mutex_t Mutex;
    pthread_cond_t Cond;
};

class GEvent : public GWaitable, public GAcquireInterface {
public:
    explicit GEvent(bool setInitially = false, bool withHandlers = false);

    bool SetEvent();
    bool PulseEvent();
    bool ResetEvent();
    bool Wait(unsigned delay = GWaitForever);

    bool IsSignaled() const override { return Signaled.load(std::memory_order_acquire); }
    GAcquireInterface* GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override { return IsSignaled(); }
    bool TryAcquireCommit() override;
    bool TryAcquireCancel() override { return true; }

private:
    // Read without the state mutex by the multi-object waits.
    std::atomic<bool> Signaled;
    bool Pulse = false;
    GMutex StateMutex;
    GWaitCondition StateWaitCondition;
};

class GSemaphoreWaitableIncrement;

// Value counts the units taken; at most MaxValue may be out at once.
class GSemaphore : public GWaitable, public GAcquireInterface {
public:
    explicit GSemaphore(int maxValue = 1, bool withHandlers = false);

    int GetMaxValue() const { return MaxValue; }
    int GetValue() const { return Value.load(std::memory_order_relaxed); }
    int GetAvailable() const { return MaxValue - GetValue(); }

    bool ObtainSemaphore(int count = 1, unsigned delay = GWaitForever);
    bool ReleaseSemaphore(int count = 1);

    int operator++(int);
    int operator--(int);
    int operator+=(int count);
    int operator-=(int count);

    GSemaphoreWaitableIncrement* CreateWaitableIncrement(int count);

    bool IsSignaled() const override { return GetAvailable() > 0; }
    GAcquireInterface* GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override { return ObtainSemaphore(1, 0); }
    bool TryAcquireCommit() override { return true; }
    bool TryAcquireCancel() override { return ReleaseSemaphore(1); }

private:
    const int MaxValue;
    std::atomic<int> Value{0};
    GMutex ValueMutex;
    GWaitCondition ValueWaitCondition;
};

// Stands for count units of one semaphore in a wait; must go before the semaphore.
class GSemaphoreWaitableIncrement : public GWaitable, public GAcquireInterface {
public:
    GSemaphoreWaitableIncrement(GSemaphore* semaphore, int count);
    ~GSemaphoreWaitableIncrement() override;

    bool IsSignaled() const override;
    GAcquireInterface* GetAcquireInterface() override { return this; }
    bool CanAcquire() override { return IsSignaled(); }
    bool TryAcquire() override;
    bool TryAcquireCommit() override { return pSemaphore != nullptr; }
    bool TryAcquireCancel() override;

private:
    static void SemaphoreWaitHandler(void* pdata);

    GSemaphore* pSemaphore;
    int Count;
};

// Milliseconds on the monotonic clock, for measuring what is left of a time-out.
uint64_t GMonotonicMilliseconds();
