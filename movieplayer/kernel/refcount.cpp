#include "movieplayer/kernel/refcount.h"

void GWeakPtrProxy::Release()
{
    if (--RefCount == 0) GMemoryHeap::Free(this);
}

GRefCountWeakSupportImpl::~GRefCountWeakSupportImpl()
{
    if (pWeakProxy) {
        pWeakProxy->pObject = nullptr;
        pWeakProxy->Release();
    }
}

GWeakPtrProxy* GRefCountWeakSupportImpl::CreateWeakProxy() const
{
    if (!pWeakProxy) {
        GAllocDebugInfo info{2};
        void* mem = GMemoryHeap::AllocAutoHeap(this, sizeof(GWeakPtrProxy), &info);
        if (!mem) return nullptr;
        pWeakProxy = static_cast<GWeakPtrProxy*>(mem);
        pWeakProxy->RefCount = 1;
        pWeakProxy->pObject = const_cast<GRefCountWeakSupportImpl*>(this);
    }
    pWeakProxy->AddRef();
    return pWeakProxy;
}
