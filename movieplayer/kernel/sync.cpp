#include "movieplayer/kernel/sync.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/memory_heap.h"

namespace {

// Kernel records live on the global heap; without one there is nothing to take.
void* AllocGlobal(size_t size)
{
    return GMemory::pGlobalHeap ? GMemory::pGlobalHeap->Alloc(unsigned(size)) : nullptr;
}

void FreeGlobal(void* p)
{
    GMemoryHeap::Free(p);
}

const pthread_mutexattr_t* RecursiveAttr()
{
    return GLock::RecursiveAttr();
}

[[noreturn]] void LockFailed(int error)
{
    std::fprintf(stderr, "Error: GMutex::Lock failed: %s (%d)\n", std::strerror(error), error);
    std::abort();
}

void LockPosix(pthread_mutex_t* mutex)
{
    const int r = pthread_mutex_lock(mutex);
    if (r != 0) LockFailed(r);
}

// Calls the handlers of an array taken (with a reference) while the caller
// still held its own lock, then drops that reference.
void CallAndRelease(GWaitable::HandlerArray* handlers)
{
    if (!handlers) return;
    handlers->CallWaitHandlers();
    handlers->Release();
}

// What is left of a time-out that began at start; 0 when it is over.
unsigned Remaining(unsigned delay, uint64_t start)
{
    const uint64_t elapsed = GMonotonicMilliseconds() - start;
    return elapsed >= delay ? 0 : unsigned(delay - elapsed);
}

}  // namespace

uint64_t GMonotonicMilliseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// ---- handler array ----

GWaitable::HandlerArray::HandlerArray()
{
    pthread_mutex_init(&Lock, RecursiveAttr());
}

GWaitable::HandlerArray::~HandlerArray()
{
    FreeGlobal(pHandlers);
    pthread_mutex_destroy(&Lock);
}

void GWaitable::HandlerArray::Release()
{
    if (RefCount.fetch_sub(1) == 1) {
        this->~HandlerArray();
        FreeGlobal(this);
    }
}

bool GWaitable::HandlerArray::Add(WaitHandler handler, void* pdata)
{
    LockPosix(&Lock);
    bool ok = true;
    if (Size == Capacity) {
        const unsigned n = Size + 1;
        const unsigned capacity = (n + n / 4 + 15) & ~15u;
        auto* grown = static_cast<HandlerStruct*>(AllocGlobal(sizeof(HandlerStruct) * capacity));
        if (grown) {
            if (Size) std::memcpy(grown, pHandlers, sizeof(HandlerStruct) * Size);
            FreeGlobal(pHandlers);
            pHandlers = grown;
            Capacity = capacity;
        } else {
            ok = false;
        }
    }
    if (ok) pHandlers[Size++] = {handler, pdata};
    pthread_mutex_unlock(&Lock);
    return ok;
}

bool GWaitable::HandlerArray::Remove(WaitHandler handler, void* pdata)
{
    LockPosix(&Lock);
    bool found = false;
    for (unsigned i = 0; i < Size; ++i) {
        if (pHandlers[i].Handler == handler && pHandlers[i].pUserData == pdata) {
            std::memmove(pHandlers + i, pHandlers + i + 1, sizeof(HandlerStruct) * (Size - i - 1));
            --Size;
            found = true;
            break;
        }
    }
    pthread_mutex_unlock(&Lock);
    return found;
}

void GWaitable::HandlerArray::CallWaitHandlers()
{
    // The lock is held across the calls so that a waiter cannot unregister and
    // destroy its record while a handler is using it; being recursive, it lets a
    // handler add or remove handlers, which is why the pass runs over a copy.
    LockPosix(&Lock);
    if (Size == 1) {
        const HandlerStruct h = pHandlers[0];
        h.Handler(h.pUserData);
    } else if (Size > 1) {
        HandlerStruct local[16];
        const unsigned n = Size;
        HandlerStruct* copy = n <= 16 ? local : static_cast<HandlerStruct*>(AllocGlobal(sizeof(HandlerStruct) * n));
        if (copy) {
            std::memcpy(copy, pHandlers, sizeof(HandlerStruct) * n);
            for (unsigned i = 0; i < n; ++i) copy[i].Handler(copy[i].pUserData);
            if (copy != local) FreeGlobal(copy);
        }
    }
    pthread_mutex_unlock(&Lock);
}

// ---- waitable ----

GWaitable::GWaitable(bool enableHandlers) : pHandlers(nullptr)
{
    if (enableHandlers) {
        if (void* mem = AllocGlobal(sizeof(HandlerArray))) pHandlers = new (mem) HandlerArray();
    }
}

GWaitable::~GWaitable()
{
    if (pHandlers) pHandlers->Release();
}

GAcquireInterface* GWaitable::GetAcquireInterface()
{
    return GDefaultAcquireInterface::GetDefaultAcquireInterface();
}

bool GWaitable::AddWaitHandler(WaitHandler handler, void* pdata)
{
    return pHandlers && pHandlers->Add(handler, pdata);
}

bool GWaitable::RemoveWaitHandler(WaitHandler handler, void* pdata)
{
    return pHandlers && pHandlers->Remove(handler, pdata);
}

void GWaitable::CallWaitHandlers()
{
    CallAndRelease(GetHandlerArrayRef());
}

GWaitable::HandlerArray* GWaitable::GetHandlerArrayRef()
{
    if (pHandlers) pHandlers->AddRef();
    return pHandlers;
}

namespace {

struct SingleWaitRecord {
    GWaitable* pWaitable;
    GEvent* pEvent;
};

void GWaitable_SingleWaitHandler(void* pdata)
{
    auto* rec = static_cast<SingleWaitRecord*>(pdata);
    if (rec->pWaitable->IsSignaled()) rec->pEvent->PulseEvent();
}

// Sleeps on the private event until attempt() succeeds or the time is up.
template <class Attempt>
bool WaitLoop(GEvent& event, unsigned delay, Attempt attempt)
{
    const uint64_t start = GMonotonicMilliseconds();
    unsigned remaining = delay;
    for (;;) {
        if (!event.Wait(remaining)) return false;
        if (attempt()) return true;
        if (delay != GWaitForever) {
            remaining = Remaining(delay, start);
            if (remaining == 0) return false;
        }
    }
}

}  // namespace

bool GWaitable::Wait(unsigned delay)
{
    if (IsSignaled()) return true;
    if (delay == 0) return false;

    GEvent event(false, false);
    SingleWaitRecord rec{this, &event};
    if (!AddWaitHandler(GWaitable_SingleWaitHandler, &rec)) return false;
    const bool result = IsSignaled() || WaitLoop(event, delay, [this] { return IsSignaled(); });
    RemoveWaitHandler(GWaitable_SingleWaitHandler, &rec);
    return result;
}

bool GWaitable::Acquire(unsigned delay)
{
    GWaitable* self = this;
    return GAcquireInterface::AcquireOneOfMultipleObjects(&self, 1, delay) == 0;
}

// ---- multi-object waits ----

GDefaultAcquireInterface* GDefaultAcquireInterface::GetDefaultAcquireInterface()
{
    static GDefaultAcquireInterface instance;
    return &instance;
}

bool GAcquireInterface_TryAcquireAll(GAcquireInterface** interfaces, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!interfaces[i]->TryAcquire()) {
            while (i-- > 0) interfaces[i]->TryAcquireCancel();
            return false;
        }
    }
    for (unsigned i = 0; i < count; ++i) interfaces[i]->TryAcquireCommit();
    return true;
}

int GAcquireInterface_TryAcquireOne(GWaitable** waitables, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        GAcquireInterface* ai = waitables[i]->GetAcquireInterface();
        if (ai->TryAcquire()) {
            ai->TryAcquireCommit();
            return int(i);
        }
    }
    return -1;
}

namespace {

struct GAcquireInterface_AcquireDesc {
    GWaitable** pWaitables;
    unsigned Count;
    GEvent* pEvent;
    GAcquireInterface** pInterfaces;

    bool AddHandlers(GWaitable::WaitHandler handler)
    {
        for (unsigned i = 0; i < Count; ++i) {
            if (!pWaitables[i]->AddWaitHandler(handler, this)) {
                while (i-- > 0) pWaitables[i]->RemoveWaitHandler(handler, this);
                return false;
            }
        }
        return true;
    }

    void RemoveHandlers(GWaitable::WaitHandler handler)
    {
        for (unsigned i = 0; i < Count; ++i) pWaitables[i]->RemoveWaitHandler(handler, this);
    }
};

void GAcquireInterface_MultipleWaitHandler(void* pdata)
{
    auto* desc = static_cast<GAcquireInterface_AcquireDesc*>(pdata);
    for (unsigned i = 0; i < desc->Count; ++i)
        if (!desc->pInterfaces[i]->CanAcquire()) return;
    desc->pEvent->PulseEvent();
}

void GAcquireInterface_OneOfMultipleWaitHandler(void* pdata)
{
    auto* desc = static_cast<GAcquireInterface_AcquireDesc*>(pdata);
    for (unsigned i = 0; i < desc->Count; ++i) {
        if (desc->pWaitables[i]->GetAcquireInterface()->CanAcquire()) {
            desc->pEvent->PulseEvent();
            return;
        }
    }
}

}  // namespace

bool GAcquireInterface::AcquireMultipleObjects(GWaitable** waitables, unsigned count, unsigned delay)
{
    GAcquireInterface* local[32];
    GAcquireInterface** interfaces = local;
    if (count > 32) {
        interfaces = static_cast<GAcquireInterface**>(AllocGlobal(sizeof(GAcquireInterface*) * count));
        if (!interfaces) return false;
    }
    for (unsigned i = 0; i < count; ++i) interfaces[i] = waitables[i]->GetAcquireInterface();

    bool result = GAcquireInterface_TryAcquireAll(interfaces, count);
    if (!result && delay != 0) {
        GEvent event(false, false);
        GAcquireInterface_AcquireDesc desc{waitables, count, &event, interfaces};
        if (desc.AddHandlers(GAcquireInterface_MultipleWaitHandler)) {
            auto attempt = [&] { return GAcquireInterface_TryAcquireAll(interfaces, count); };
            result = attempt() || WaitLoop(event, delay, attempt);
            desc.RemoveHandlers(GAcquireInterface_MultipleWaitHandler);
        }
    }
    if (interfaces != local) FreeGlobal(interfaces);
    return result;
}

int GAcquireInterface::AcquireOneOfMultipleObjects(GWaitable** waitables, unsigned count, unsigned delay)
{
    int index = GAcquireInterface_TryAcquireOne(waitables, count);
    if (index >= 0 || delay == 0) return index;

    GEvent event(false, false);
    GAcquireInterface_AcquireDesc desc{waitables, count, &event, nullptr};
    if (!desc.AddHandlers(GAcquireInterface_OneOfMultipleWaitHandler)) return -1;
    auto attempt = [&] { return (index = GAcquireInterface_TryAcquireOne(waitables, count)) >= 0; };
    if (!attempt()) WaitLoop(event, delay, attempt);
    desc.RemoveHandlers(GAcquireInterface_OneOfMultipleWaitHandler);
    return index;
}

// ---- mutex ----

bool GMutex_AreadyLockedAcquireInterface::TryAcquire()
{
    return pMutex->TryAcquire();
}

bool GMutex_AreadyLockedAcquireInterface::TryAcquireCommit()
{
    return pMutex->TryAcquireCommit();
}

bool GMutex_AreadyLockedAcquireInterface::TryAcquireCancel()
{
    return pMutex->TryAcquireCancel();
}

GMutex::GMutex(bool recursive, bool withHandlers) : GWaitable(withHandlers), Recursive(recursive), LockedInterface(this)
{
    pthread_mutex_init(&Mutex, recursive ? RecursiveAttr() : nullptr);
}

GMutex::~GMutex()
{
    pthread_mutex_destroy(&Mutex);
}

void GMutex::Lock()
{
    LockPosix(&Mutex);
    // Owner first: a reader that sees the new count also sees its owner.
    Owner.store(pthread_self(), std::memory_order_relaxed);
    LockCount.store(LockCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool GMutex::TryLock()
{
    if (pthread_mutex_trylock(&Mutex) != 0) return false;
    Owner.store(pthread_self(), std::memory_order_relaxed);
    LockCount.store(LockCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
}

void GMutex::Unlock()
{
    const int count = LockCount.load(std::memory_order_relaxed) - 1;
    LockCount.store(count, std::memory_order_release);
    // The reference is taken before unlocking: once free, the mutex may be deleted.
    HandlerArray* handlers = count == 0 ? GetHandlerArrayRef() : nullptr;
    pthread_mutex_unlock(&Mutex);
    CallAndRelease(handlers);
}

bool GMutex::IsLockedByAnotherThread() const
{
    if (LockCount.load(std::memory_order_acquire) == 0) return false;
    return !pthread_equal(Owner.load(std::memory_order_relaxed), pthread_self());
}

GAcquireInterface* GMutex::GetAcquireInterface()
{
    if (LockCount.load(std::memory_order_acquire) != 0 &&
        pthread_equal(Owner.load(std::memory_order_relaxed), pthread_self()))
        return &LockedInterface;
    return this;
}

bool GMutex::TryAcquireCancel()
{
    Unlock();
    return true;
}

// ---- wait condition ----

GWaitCondition::GWaitCondition()
{
    pthread_mutex_init(&Mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&Cond, &attr);
    pthread_condattr_destroy(&attr);
}

GWaitCondition::~GWaitCondition()
{
    pthread_cond_destroy(&Cond);
    pthread_mutex_destroy(&Mutex);
}

timespec GWaitCondition::MakeDeadline(const timespec& now, unsigned delay)
{
    timespec deadline;
    deadline.tv_sec = now.tv_sec + time_t(delay / 1000);
    deadline.tv_nsec = now.tv_nsec + long(delay % 1000) * 1000000L;
    if (deadline.tv_nsec > 999999999L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

bool GWaitCondition::Wait(GMutex* mutex, unsigned delay)
{
    // Only the holder may give the mutex up.
    const int count = mutex->LockCount.load(std::memory_order_relaxed);
    if (count == 0 || mutex->IsLockedByAnotherThread()) return false;

    // Taken before the caller's mutex is let go, so no Notify falls in between.
    LockPosix(&Mutex);
    GWaitable::HandlerArray* handlers = mutex->GetHandlerArrayRef();
    mutex->LockCount.store(0, std::memory_order_release);
    const int levels = mutex->Recursive ? count : 1;
    for (int i = 0; i < levels; ++i) pthread_mutex_unlock(&mutex->Mutex);
    CallAndRelease(handlers);

    bool result;
    if (delay == GWaitForever) {
        pthread_cond_wait(&Cond, &Mutex);
        result = true;
    } else {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const timespec deadline = MakeDeadline(now, delay);
        result = pthread_cond_timedwait(&Cond, &Mutex, &deadline) == 0;
    }
    pthread_mutex_unlock(&Mutex);

    for (int i = 0; i < levels; ++i) LockPosix(&mutex->Mutex);
    mutex->Owner.store(pthread_self(), std::memory_order_relaxed);
    mutex->LockCount.store(count, std::memory_order_release);
    return result;
}

void GWaitCondition::Notify()
{
    LockPosix(&Mutex);
    pthread_cond_signal(&Cond);
    pthread_mutex_unlock(&Mutex);
}

void GWaitCondition::NotifyAll()
{
    LockPosix(&Mutex);
    pthread_cond_broadcast(&Cond);
    pthread_mutex_unlock(&Mutex);
}

// ---- event ----

GEvent::GEvent(bool setInitially, bool withHandlers)
    : GWaitable(withHandlers), Signaled(setInitially), StateMutex(true, false)
{
}

bool GEvent::SetEvent()
{
    StateMutex.Lock();
    Signaled.store(true, std::memory_order_release);
    Pulse = false;
    StateWaitCondition.NotifyAll();
    HandlerArray* handlers = GetHandlerArrayRef();
    StateMutex.Unlock();
    CallAndRelease(handlers);
    return true;
}

bool GEvent::PulseEvent()
{
    StateMutex.Lock();
    Signaled.store(true, std::memory_order_release);
    Pulse = true;
    StateWaitCondition.Notify();
    HandlerArray* handlers = GetHandlerArrayRef();
    StateMutex.Unlock();
    CallAndRelease(handlers);
    return true;
}

bool GEvent::ResetEvent()
{
    GMutex::Locker lock(&StateMutex);
    Signaled.store(false, std::memory_order_release);
    Pulse = false;
    return true;
}

bool GEvent::Wait(unsigned delay)
{
    GMutex::Locker lock(&StateMutex);
    if (delay == GWaitForever) {
        while (!Signaled.load(std::memory_order_relaxed)) StateWaitCondition.Wait(&StateMutex, GWaitForever);
    } else if (delay != 0 && !Signaled.load(std::memory_order_relaxed)) {
        // A spurious wake-up must not cut the time-out short.
        const uint64_t start = GMonotonicMilliseconds();
        unsigned remaining = delay;
        while (remaining != 0 && !Signaled.load(std::memory_order_relaxed)) {
            StateWaitCondition.Wait(&StateMutex, remaining);
            remaining = Remaining(delay, start);
        }
    }
    const bool result = Signaled.load(std::memory_order_relaxed);
    if (Pulse) {
        Signaled.store(false, std::memory_order_release);
        Pulse = false;
    }
    return result;
}

bool GEvent::TryAcquireCommit()
{
    GMutex::Locker lock(&StateMutex);
    if (Pulse) {
        Signaled.store(false, std::memory_order_release);
        Pulse = false;
    }
    return true;
}

// ---- semaphore ----

GSemaphore::GSemaphore(int maxValue, bool withHandlers)
    : GWaitable(withHandlers), MaxValue(maxValue), ValueMutex(true, false)
{
}

bool GSemaphore::ObtainSemaphore(int count, unsigned delay)
{
    if (count > MaxValue) return false;
    GMutex::Locker lock(&ValueMutex);
    auto fits = [&] { return Value.load(std::memory_order_relaxed) + count <= MaxValue; };
    if (!fits()) {
        if (delay == 0) return false;
        if (delay == GWaitForever) {
            while (!fits()) ValueWaitCondition.Wait(&ValueMutex, GWaitForever);
        } else {
            const uint64_t start = GMonotonicMilliseconds();
            unsigned remaining = delay;
            while (!fits()) {
                if (remaining == 0) return false;
                ValueWaitCondition.Wait(&ValueMutex, remaining);
                remaining = Remaining(delay, start);
            }
        }
    }
    Value.store(Value.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    return true;
}

bool GSemaphore::ReleaseSemaphore(int count)
{
    if (count == 0) return true;
    ValueMutex.Lock();
    const int value = Value.load(std::memory_order_relaxed) - count;
    Value.store(value < 0 ? 0 : value, std::memory_order_relaxed);
    // Every waiter is woken: one woken waiter may need more units than came back
    // while another needing fewer sleeps on.
    ValueWaitCondition.NotifyAll();
    HandlerArray* handlers = GetHandlerArrayRef();
    ValueMutex.Unlock();
    CallAndRelease(handlers);
    return true;
}

int GSemaphore::operator++(int)
{
    return *this += 1;
}

int GSemaphore::operator+=(int count)
{
    GMutex::Locker lock(&ValueMutex);
    // More than the maximum could never fit: taking nothing beats waiting forever.
    if (count > MaxValue) return Value.load(std::memory_order_relaxed);
    while (Value.load(std::memory_order_relaxed) + count > MaxValue) ValueWaitCondition.Wait(&ValueMutex, GWaitForever);
    const int value = Value.load(std::memory_order_relaxed) + count;
    Value.store(value, std::memory_order_relaxed);
    return value;
}

int GSemaphore::operator--(int)
{
    return *this -= 1;
}

int GSemaphore::operator-=(int count)
{
    ValueMutex.Lock();
    int value = Value.load(std::memory_order_relaxed) - count;
    if (value < 0) value = 0;
    Value.store(value, std::memory_order_relaxed);
    ValueWaitCondition.NotifyAll();
    HandlerArray* handlers = GetHandlerArrayRef();
    ValueMutex.Unlock();
    CallAndRelease(handlers);
    return value;
}

GSemaphoreWaitableIncrement* GSemaphore::CreateWaitableIncrement(int count)
{
    return new GSemaphoreWaitableIncrement(this, count);
}

GSemaphoreWaitableIncrement::GSemaphoreWaitableIncrement(GSemaphore* semaphore, int count)
    : GWaitable(true), pSemaphore(semaphore), Count(count)
{
    if (pSemaphore) pSemaphore->AddWaitHandler(SemaphoreWaitHandler, this);
}

GSemaphoreWaitableIncrement::~GSemaphoreWaitableIncrement()
{
    if (pSemaphore) pSemaphore->RemoveWaitHandler(SemaphoreWaitHandler, this);
}

void GSemaphoreWaitableIncrement::SemaphoreWaitHandler(void* pdata)
{
    static_cast<GSemaphoreWaitableIncrement*>(pdata)->CallWaitHandlers();
}

bool GSemaphoreWaitableIncrement::IsSignaled() const
{
    return pSemaphore && pSemaphore->GetAvailable() >= Count;
}

bool GSemaphoreWaitableIncrement::TryAcquire()
{
    return pSemaphore && pSemaphore->ObtainSemaphore(Count, 0);
}

bool GSemaphoreWaitableIncrement::TryAcquireCancel()
{
    return pSemaphore && pSemaphore->ReleaseSemaphore(Count);
}
