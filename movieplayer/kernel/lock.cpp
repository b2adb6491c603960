#include "movieplayer/kernel/lock.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct RecursiveAttrHolder {
    pthread_mutexattr_t Attr;
    RecursiveAttrHolder()
    {
        pthread_mutexattr_init(&Attr);
        pthread_mutexattr_settype(&Attr, PTHREAD_MUTEX_RECURSIVE);
    }
};

}  // namespace

const pthread_mutexattr_t* GLock::RecursiveAttr()
{
    // Made on first use, once, whichever thread gets there first.
    static RecursiveAttrHolder holder;
    return &holder.Attr;
}

GLock::GLock() { pthread_mutex_init(&cs, RecursiveAttr()); }

GLock::~GLock() { pthread_mutex_destroy(&cs); }

void GLock::DoLock()
{
    // A failing lock would leave the heaps unguarded: stop rather than go on.
    if (int err = pthread_mutex_lock(&cs)) {
        std::fprintf(stderr, "Error: GLock failed to lock (%d)\n", err);
        std::abort();
    }
}

void GLock::Unlock() { pthread_mutex_unlock(&cs); }
