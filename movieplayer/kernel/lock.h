#pragma once

#include <pthread.h>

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

    static const pthread_mutexattr_t* RecursiveAttr();

private:
    pthread_mutex_t cs;
};
