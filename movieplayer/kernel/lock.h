#pragma once

#include <pthread.h>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define GLOCK_KNOWS_SINGLE_THREADED 1
#endif

// A recursive mutex; every one shares a single process-wide recursive attribute.
class GLock {
public:
    GLock();
    ~GLock();
    GLock(const GLock&) = delete;
    GLock& operator=(const GLock&) = delete;

    void DoLock();
    void Unlock();

    class Locker {
    public:
        explicit Locker(GLock* lock) : pLock(lock) { pLock->DoLock(); }
        ~Locker() { pLock->Unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        GLock* pLock;
    };

    // Holds the lock for a scope unless the process runs a single thread, when
    // nothing can contend for it and the lock's atomic operations are the
    // largest cost of a small heap operation. The decision is kept for the
    // unlock, so a thread started later meets a consistent lock. Code holding
    // such a lock must not start a thread.
    class ThreadedLocker {
    public:
        explicit ThreadedLocker(GLock* lock, bool use = true)
            : pLock(use && !SingleThreaded() ? lock : nullptr)
        {
            if (pLock) pLock->DoLock();
        }
        ~ThreadedLocker()
        {
            if (pLock) pLock->Unlock();
        }
        ThreadedLocker(const ThreadedLocker&) = delete;
        ThreadedLocker& operator=(const ThreadedLocker&) = delete;

    private:
        GLock* pLock;
    };

    // True while the process runs one thread, by the C library's own record.
    static bool SingleThreaded()
    {
#ifdef GLOCK_KNOWS_SINGLE_THREADED
        return __libc_single_threaded != 0;
#else
        return false;
#endif
    }

    static const pthread_mutexattr_t* RecursiveAttr();

private:
    pthread_mutex_t cs;
};
