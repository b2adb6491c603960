#include "foundation/threads.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "foundation/log.h"

namespace {

void InitRecursive(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Absolute deadline `milliseconds` from now on `clock`, nanoseconds normalised.
timespec DeadlineAfter(clockid_t clock, unsigned long long milliseconds)
{
    timespec ts;
    clock_gettime(clock, &ts);
    ts.tv_sec += static_cast<time_t>(milliseconds / 1000);
    ts.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

}  // namespace

cMutex::cMutex()
{
    InitRecursive(&mMutex);
}
cMutex::~cMutex()
{
    pthread_mutex_destroy(&mMutex);
}
void cMutex::Lock()
{
    pthread_mutex_lock(&mMutex);
}
void cMutex::Unlock()
{
    pthread_mutex_unlock(&mMutex);
}

cCriticalSection::cCriticalSection()
{
    InitRecursive(&mMutex);
}
cCriticalSection::~cCriticalSection()
{
    pthread_mutex_destroy(&mMutex);
}
void cCriticalSection::Lock()
{
    pthread_mutex_lock(&mMutex);
}
void cCriticalSection::Unlock()
{
    pthread_mutex_unlock(&mMutex);
}

cConditionVar::cConditionVar(cMutex& mutex) : mMutex(&mutex)
{
    pthread_cond_init(&mCond, nullptr);
}
cConditionVar::~cConditionVar()
{
    pthread_cond_destroy(&mCond);
}

void cConditionVar::Wait()
{
    pthread_cond_wait(&mCond, mMutex->Native());
}

int cConditionVar::WaitTimeout(long milliseconds)
{
    // The condition uses the default (wall) clock, so the deadline does too.
    timespec deadline =
        DeadlineAfter(CLOCK_REALTIME, milliseconds > 0 ? static_cast<unsigned long long>(milliseconds) : 0);
    mMutex->Lock();
    return pthread_cond_timedwait(&mCond, mMutex->Native(), &deadline);
}

void cConditionVar::Broadcast()
{
    mMutex->Lock();
    pthread_cond_broadcast(&mCond);
    mMutex->Unlock();
}

cEvent::cEvent(bool autoReset) : mAutoReset(autoReset)
{
    pthread_mutex_init(&mMutex, nullptr);
    // Timed waits measure on the monotonic clock so a wall-clock change cannot stretch them.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&mCond, &attr);
    pthread_condattr_destroy(&attr);
}

cEvent::~cEvent()
{
    pthread_cond_destroy(&mCond);
    pthread_mutex_destroy(&mMutex);
}

void cEvent::Set()
{
    pthread_mutex_lock(&mMutex);
    mSignalled = true;
    ++mGeneration;
    if (mAutoReset)
        pthread_cond_signal(&mCond);
    else
        pthread_cond_broadcast(&mCond);
    pthread_mutex_unlock(&mMutex);
}

void cEvent::Reset()
{
    pthread_mutex_lock(&mMutex);
    mSignalled = false;
    pthread_mutex_unlock(&mMutex);
}

void cEvent::Wait()
{
    pthread_mutex_lock(&mMutex);
    if (mAutoReset) {
        while (!mSignalled) pthread_cond_wait(&mCond, &mMutex);
        mSignalled = false;
    } else if (!mSignalled) {
        // A manual waiter is released by any Set since it began waiting, even
        // one that a Reset undid before this thread ran.
        const uint64_t generation = mGeneration;
        while (mGeneration == generation) pthread_cond_wait(&mCond, &mMutex);
    }
    pthread_mutex_unlock(&mMutex);
}

bool cEvent::Wait(unsigned int milliseconds)
{
    const timespec deadline = DeadlineAfter(CLOCK_MONOTONIC, milliseconds);
    bool signalled = true;
    pthread_mutex_lock(&mMutex);
    if (mAutoReset) {
        while (!mSignalled) {
            if (pthread_cond_timedwait(&mCond, &mMutex, &deadline) == ETIMEDOUT && !mSignalled) {
                signalled = false;
                break;
            }
        }
        if (signalled) mSignalled = false;
    } else if (!mSignalled) {
        const uint64_t generation = mGeneration;
        while (mGeneration == generation) {
            if (pthread_cond_timedwait(&mCond, &mMutex, &deadline) == ETIMEDOUT && mGeneration == generation) {
                signalled = false;
                break;
            }
        }
    }
    pthread_mutex_unlock(&mMutex);
    return signalled;
}

bool cEvent::TryWait()
{
    pthread_mutex_lock(&mMutex);
    const bool signalled = mSignalled;
    if (signalled && mAutoReset) mSignalled = false;
    pthread_mutex_unlock(&mMutex);
    return signalled;
}

cThread::cThread(const std::string& name, unsigned int processorHint, Priority::ePriority priority)
    : mPriority(priority), mProcessorHint(processorHint), mName(name)
{
}

cThread::~cThread()
{
    if (!mCreated || mJoined) return;
    if (!mJoinable.load()) {
        // Main is still running code and members of the derived object, which
        // is already destroyed: neither joining nor going on is safe now.
        db::Log(db::GAME_ID, "THREAD - '%s' deleted while running; it must be joined first", mName.c_str());
        std::fprintf(stderr, "THREAD - '%s' deleted while running; it must be joined first\n", mName.c_str());
        std::abort();
    }
    // Main has returned: reclaim the thread quietly.
    pthread_join(mHandle, nullptr);
}

void cThread::Start()
{
    // A thread object runs once: a second Start, even after Main has ended,
    // must not create another OS thread over the unjoined handle.
    if (mRunning.load() || mCreated) return;
    mRunning.store(true);
    OnStart();
    mCreated = pthread_create(&mHandle, nullptr, &cThread::Run, this) == 0;
    if (!mCreated) mRunning.store(false);
}

void cThread::Stop()
{
    if (mRunning.exchange(false)) OnStop();
}

void* cThread::Join()
{
    if (mRunning.exchange(false)) OnStop();
    return JoinThread();
}

void cThread::WaitForShutdown()
{
    if (!mRunning.exchange(false)) return;
    OnStop();
    JoinThread();
}

void* cThread::JoinThread()
{
    void* result = nullptr;
    // Joining twice, or a thread never created, is undefined for POSIX.
    if (mCreated && !mJoined) {
        pthread_join(mHandle, &result);
        mJoined = true;
    }
    OnJoin();
    return result;
}

void* cThread::Run(void* self)
{
    cThread* thread = static_cast<cThread*>(self);
    db::Log(db::GAME_ID, "THREAD - started '%s' (%u)", thread->mName.c_str(),
            static_cast<unsigned>(GetCurrentThreadID()));
    thread->Main();
    thread->mRunning.store(false);
    thread->mJoinable.store(true);
    return nullptr;
}

unsigned long cThread::GetCurrentThreadID()
{
    return static_cast<unsigned long>(pthread_self());
}

void cThread::Sleep(unsigned int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace Util {

void MRSWLock::LockContended()
{
    // Holders keep it for a lookup or a table update, so a short spin usually
    // wins; a bank loaded at once holds it for a whole file, so waiters then
    // give the processor away.
    for (unsigned attempt = 0;; ++attempt) {
        if (!mHeld.load(std::memory_order_relaxed) && !mHeld.exchange(true, std::memory_order_acquire)) return;
        if (attempt < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else if (attempt < 96) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

}  // namespace Util
