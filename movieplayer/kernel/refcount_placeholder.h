#pragma once

#include <atomic>
#include <cstddef>

// PLACEHOLDER: the counting bases and the heaps they allocate from are not built
// yet. This carries only the thread-safe count the waitables need; objects come
// from the C++ free store until the global heap exists.
class GRefCountImplCore {
public:
    GRefCountImplCore() = default;
    GRefCountImplCore(const GRefCountImplCore&) = delete;
    GRefCountImplCore& operator=(const GRefCountImplCore&) = delete;
    virtual ~GRefCountImplCore() {}

    int GetRefCount() const { return RefCount.load(); }

protected:
    std::atomic<int> RefCount{1};
};

class GRefCountImpl : public GRefCountImplCore {
public:
    void AddRef() { RefCount.fetch_add(1); }
    void Release()
    {
        if (RefCount.fetch_sub(1) == 1) delete this;
    }
};

template <class T, int StatId>
class GRefCountBase : public GRefCountImpl {};
