#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "movieplayer/kernel/memory_heap.h"

// The count shares the object; every constructor starts it at 1 for the creator.
class GRefCountImplCore {
public:
    GRefCountImplCore() = default;
    GRefCountImplCore(const GRefCountImplCore&) : RefCount(1) {}
    GRefCountImplCore& operator=(const GRefCountImplCore&) { return *this; }
    virtual ~GRefCountImplCore() {}

    int GetRefCount() const { return RefCount.load(std::memory_order_relaxed); }

protected:
    std::atomic<int32_t> RefCount{1};
};

// Counted with locked atomic operations: may be shared between threads.
class GRefCountImpl : public GRefCountImplCore {
public:
    void AddRef() { RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release()
    {
        if (RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1) delete this;
    }
};

// Counted with plain arithmetic: referenced and released on one thread at a time.
class GRefCountNTSImpl : public GRefCountImplCore {
public:
    void AddRef() { RefCount.store(RefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    void Release()
    {
        const int32_t n = RefCount.load(std::memory_order_relaxed) - 1;
        RefCount.store(n, std::memory_order_relaxed);
        if (n == 0) delete this;
    }
};

class GRefCountWeakSupportImpl;

// Tells whether its object still lives; outlives it while weak pointers hold it.
struct GWeakPtrProxy {
    int32_t RefCount;
    GRefCountWeakSupportImpl* pObject;

    void AddRef() { ++RefCount; }
    void Release();
};

class GRefCountWeakSupportImpl : public GRefCountNTSImpl {
public:
    GRefCountWeakSupportImpl() = default;
    GRefCountWeakSupportImpl(const GRefCountWeakSupportImpl&) : GRefCountNTSImpl() {}
    ~GRefCountWeakSupportImpl() override;

    // The object's proxy with one more reference for the caller; null when it
    // cannot be allocated.
    GWeakPtrProxy* CreateWeakProxy() const;

private:
    mutable GWeakPtrProxy* pWeakProxy = nullptr;
};

// Creation on a heap and deletion through the heap that owns the address. A
// failed allocation makes the new-expression yield null.
template <class Impl, unsigned StatId>
class GRefCountBaseStatImpl : public Impl {
public:
    static void* operator new(size_t size) noexcept
    {
        GAllocDebugInfo info{StatId};
        return GMemory::pGlobalHeap ? GMemory::pGlobalHeap->Alloc(static_cast<unsigned>(size), &info) : nullptr;
    }
    static void* operator new(size_t size, GMemoryHeap* heap) noexcept
    {
        GAllocDebugInfo info{StatId};
        return heap ? heap->Alloc(static_cast<unsigned>(size), &info) : nullptr;
    }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) { GMemoryHeap::Free(p); }
    static void operator delete(void* p, GMemoryHeap*) { GMemoryHeap::Free(p); }
    static void operator delete(void*, void*) {}
};

template <class T, unsigned StatId = 2>
class GRefCountBase : public GRefCountBaseStatImpl<GRefCountImpl, StatId> {};
template <class T, unsigned StatId = 2>
class GRefCountBaseNTS : public GRefCountBaseStatImpl<GRefCountNTSImpl, StatId> {};
template <class T, unsigned StatId = 2>
class GRefCountBaseWeakSupport : public GRefCountBaseStatImpl<GRefCountWeakSupportImpl, StatId> {};

// A counted reference; adopting a fresh object (count 1) takes over its first reference.
template <class T>
class GPtr {
public:
    GPtr() = default;
    GPtr(T* p) : pObject(p)
    {
        if (pObject) pObject->AddRef();
    }
    GPtr(const GPtr& other) : GPtr(other.pObject) {}
    GPtr(GPtr&& other) noexcept : pObject(other.pObject) { other.pObject = nullptr; }
    // From a pointer to a derived class.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    GPtr(const GPtr<U>& other) : GPtr(other.GetPtr())
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    GPtr(GPtr<U>&& other) noexcept : pObject(other.Detach())
    {
    }
    ~GPtr()
    {
        if (pObject) pObject->Release();
    }
    GPtr& operator=(const GPtr& other)
    {
        GPtr(other).Swap(*this);
        return *this;
    }
    GPtr& operator=(GPtr&& other) noexcept
    {
        GPtr(std::move(other)).Swap(*this);
        return *this;
    }
    GPtr& operator=(T* p)
    {
        GPtr(p).Swap(*this);
        return *this;
    }
    // Takes over a reference the caller already holds (a fresh object's first one).
    static GPtr Adopt(T* p)
    {
        GPtr r;
        r.pObject = p;
        return r;
    }
    // Hands the reference over to the caller, who releases it; null after.
    T* Detach() noexcept
    {
        T* p = pObject;
        pObject = nullptr;
        return p;
    }
    void Swap(GPtr& other) noexcept
    {
        T* t = pObject;
        pObject = other.pObject;
        other.pObject = t;
    }
    T* GetPtr() const { return pObject; }
    T* operator->() const { return pObject; }
    T& operator*() const { return *pObject; }
    explicit operator bool() const { return pObject != nullptr; }

private:
    T* pObject = nullptr;
};

// A new counted object owned by the pointer, the one way a host makes its
// own states, logs and handlers (null when the heap refuses the block).
template <class T, class... Args>
GPtr<T> GMakePtr(Args&&... args)
{
    return GPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// The same reference as a pointer to a derived class the caller knows it is.
template <class T, class U>
GPtr<T> GStaticPtrCast(GPtr<U>&& p)
{
    return GPtr<T>::Adopt(static_cast<T*>(p.Detach()));
}

// A weak reference through the object's proxy.
template <class T>
class GWeakPtr {
public:
    GWeakPtr() = default;
    GWeakPtr(T* p)
    {
        if (p) pProxy = p->CreateWeakProxy();
    }
    GWeakPtr(const GWeakPtr& other) : pProxy(other.pProxy)
    {
        if (pProxy) pProxy->AddRef();
    }
    GWeakPtr& operator=(const GWeakPtr& other)
    {
        if (other.pProxy) other.pProxy->AddRef();
        if (pProxy) pProxy->Release();
        pProxy = other.pProxy;
        return *this;
    }
    ~GWeakPtr()
    {
        if (pProxy) pProxy->Release();
    }
    // The object with one more reference while it lives; otherwise null, and the
    // proxy is let go.
    GPtr<T> Lock()
    {
        if (!pProxy) return GPtr<T>();
        if (pProxy->pObject) return GPtr<T>(static_cast<T*>(pProxy->pObject));
        pProxy->Release();
        pProxy = nullptr;
        return GPtr<T>();
    }
    GWeakPtrProxy* GetProxy() const { return pProxy; }

private:
    GWeakPtrProxy* pProxy = nullptr;
};

// Objects that are not counted but live on the movie player's heaps.
template <unsigned StatId = 2>
class GNewOverrideBase {
public:
    static void* operator new(size_t size) noexcept
    {
        GAllocDebugInfo info{StatId};
        return GMemory::pGlobalHeap ? GMemory::pGlobalHeap->Alloc(static_cast<unsigned>(size), &info) : nullptr;
    }
    static void* operator new(size_t size, GMemoryHeap* heap) noexcept
    {
        GAllocDebugInfo info{StatId};
        return heap ? heap->Alloc(static_cast<unsigned>(size), &info) : nullptr;
    }
    static void operator delete(void* p) { GMemoryHeap::Free(p); }
    static void operator delete(void* p, GMemoryHeap*) { GMemoryHeap::Free(p); }
};

class GMvMovieView;
class GMvValue;

// Type numbers of the player's states, one list for every library: a state
// bag keys each state by its own, so these are also the bags' slots.
enum GMvStateTypeNumber : unsigned {
    GMvState_None = 0,
    GMvState_RenderConfig = 1,
    GMvState_Translator = 3,
    GMvState_Log = 4,
    GMvState_ImageLoader = 5,
    GMvState_ActionControl = 6,
    GMvState_UserEventHandler = 7,
    GMvState_FSCommandHandler = 8,
    GMvState_ExternalInterface = 9,
    GMvState_FileOpener = 10,
    GMvState_URLBuilder = 11,
    GMvState_ImageCreator = 12,
    GMvState_ParseControl = 13,
    GMvState_ProgressHandler = 14,
    GMvState_ImportVisitor = 15,
    GMvState_MeshCacheManager = 16,
    GMvState_FontPackParams = 17,
    GMvState_FontCacheManager = 18,
    GMvState_FontLib = 19,
    GMvState_FontProvider = 20,
    GMvState_FontMap = 21,
    GMvState_GradientParams = 22,
    GMvState_TaskManager = 23,
    GMvState_TextClipboard = 24,
    GMvState_TextKeyMap = 25,
    GMvState_PreprocessParams = 26,
    GMvState_IMEManager = 27,
    GMvState_ASClasses = 28,
    GMvState_JpegSupport = 29,
    GMvState_ZlibSupport = 30,
    GMvState_FontCompaction = 31,
    GMvState_ImagePackParams = 32,
    GMvState_PNGSupport = 33,
    GMvState_Audio = 34,
    GMvState_Video = 35,
    GMvState_RecordPlayback = 36,
    GMvState_SharedObjectStorage = 37,
};

// A configuration state handed to the loader or a movie; the type names its slot in a state bag.
class GMvState : public GRefCountBase<GMvState, 2> {
public:
    using StateType = GMvStateTypeNumber;
    explicit GMvState(StateType type) : TypeNumber(type) {}
    StateType GetStateType() const { return TypeNumber; }

protected:
    StateType TypeNumber;
};

class GMvFSCommandHandler : public GMvState {
public:
    GMvFSCommandHandler() : GMvState(GMvState_FSCommandHandler) {}
    virtual void Callback(GMvMovieView* movieView, const char* command, const char* args) = 0;
};

// The host's handler of a script's ExternalInterface.call, run synchronously
// on the movie's thread. An empty method name arrives as a null pointer; the
// arguments are valid only during the call and are data from the movie: a
// handler checks the name against the names it knows and acts on no other.
// It answers through the view's SetExternalInterfaceRetVal.
class GMvExternalInterface : public GMvState {
public:
    GMvExternalInterface() : GMvState(GMvState_ExternalInterface) {}
    virtual void Callback(GMvMovieView* movieView, const char* methodName, const GMvValue* args,
                          unsigned argCount) = 0;
};
