#include "movieplayer/loader/resource_lib.h"

// ---- resolve slots ----

GMvResourceLib::ResourceSlot::ResourceSlot(GMvResourceWeakLib* lib, const GMvResourceKey& key)
    : pLib(lib), Key(key), ResolveComplete(false)
{
}

GMvResourceLib::ResourceSlot::~ResourceSlot()
{
    GMvResource* resource = nullptr;
    {
        GLock::Locker lock(pLib->GetLock());
        if (State == Resolve_InProgress) {
            // Dropped without an answer: nobody may find it again, and any
            // waiter still blocked must wake.
            pLib->RemoveNodeOf(Key.GetHashCode(), this);
            ResolveComplete.SetEvent();
        }
        resource = pResource;
        pResource = nullptr;
    }
    if (resource) resource->Release();
}

bool GMvResourceLib::ResourceSlot::AddRef_NotZero()
{
    int32_t count = RefCount.load(std::memory_order_relaxed);
    while (count != 0) {
        if (RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void GMvResourceLib::ResourceSlot::Resolve(GMvResource* resource)
{
    // Publishing nothing would leave a node without an object behind it.
    if (!resource) {
        CancelResolve("");
        return;
    }
    GLock::Locker lock(pLib->GetLock());
    if (State != Resolve_InProgress) return;
    resource->AddRef();
    pResource = resource;
    State = Resolve_Success;
    GMvResourceWeakLib::ResourceNode* node = pLib->FindNodeOf(Key.GetHashCode(), this);
    if (node && !resource->GetOwnerResourceLib()) {
        node->Type = GMvResourceWeakLib::ResourceNode::Node_Resource;
        node->pResource = resource;
        resource->SetOwnerResourceLib(pLib.GetPtr());
    } else if (node) {
        // Already published elsewhere: its last release could remove only one
        // node, so this key is not published; waiters still get the resource.
        pLib->RemoveNodeOf(Key.GetHashCode(), this);
    }
    ResolveComplete.SetEvent();
}

void GMvResourceLib::ResourceSlot::CancelResolve(const char* errorMessage)
{
    GLock::Locker lock(pLib->GetLock());
    if (State != Resolve_InProgress) return;
    State = Resolve_Fail;
    ErrorText = errorMessage ? errorMessage : "";
    pLib->RemoveNodeOf(Key.GetHashCode(), this);
    ResolveComplete.SetEvent();
}

GMvResource* GMvResourceLib::ResourceSlot::WaitForResolve()
{
    ResolveComplete.Wait(GWaitForever);
    GLock::Locker lock(pLib->GetLock());
    if (State != Resolve_Success) return nullptr;
    pResource->AddRef();
    return pResource;
}

bool GMvResourceLib::ResourceSlot::IsResolved() const
{
    GLock::Locker lock(pLib->GetLock());
    return State != Resolve_InProgress;
}

const char* GMvResourceLib::ResourceSlot::GetError() const
{
    GLock::Locker lock(pLib->GetLock());
    return ErrorText.ToCStr();
}

// ---- bind handles ----

const char* const GMvResourceLib::BindHandle::UnresolvedMessage = "Resource was neither resolved nor cancelled";

GMvResource* GMvResourceLib::BindHandle::WaitForResolve()
{
    switch (State) {
        case RS_Available:
            pResource->AddRef();
            return pResource;
        case RS_WaitingResolve:
        case RS_NeedsResolve: {
            GMvResource* resource = pSlot->WaitForResolve();
            if (!resource) {
                State = RS_Error;
                return nullptr;
            }
            pSlot->Release();
            State = RS_Available;
            Resolver = false;
            pResource = resource;  // the handle's reference
            resource->AddRef();    // the caller's
            return resource;
        }
        default:
            return nullptr;
    }
}

const char* GMvResourceLib::BindHandle::GetError() const
{
    if ((State == RS_WaitingResolve || State == RS_NeedsResolve || State == RS_Error) && pSlot)
        return pSlot->GetError();
    return "";
}

void GMvResourceLib::BindHandle::Clear()
{
    if (State == RS_Available) {
        pResource->Release();
    } else if (State != RS_Unbound && pSlot) {
        if (Resolver) pSlot->CancelResolve(UnresolvedMessage);
        pSlot->Release();
    }
    State = RS_Unbound;
    pSlot = nullptr;
    Resolver = false;
}

// ---- strong library ----

size_t GMvResourceLib::PtrHash::operator()(GMvResource* p) const
{
    const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(p));
    const uint64_t h = v ^ (v >> 6);
    return uint32_t(h ^ (h >> 32));
}

GMvResourceLib::GMvResourceLib(bool debugHeap) : DebugHeap(debugHeap)
{
    pWeakLib = GPtr<GMvResourceWeakLib>::Adopt(new GMvResourceWeakLib(this));
}

GMvResourceLib::~GMvResourceLib()
{
    if (pWeakLib) {
        pWeakLib->UnpinAll();
        pWeakLib->DetachStrongLib();
    }
}

// ---- weak library ----

GMvResourceWeakLib::GMvResourceWeakLib(GMvResourceLib* strongLib) : pStrongLib(strongLib)
{
    if (GMemory::pGlobalHeap) {
        GMemoryHeap::HeapDesc desc;
        desc.Flags = GMemoryHeap::HeapFlag_FixedGranularity;
        if (strongLib && strongLib->IsDebugHeap()) desc.Flags |= GMemoryHeap::HeapFlag_DebugHeap;
        desc.MinAlign = 64;
        desc.Granularity = 4096;
        desc.Reserve = 0;
        desc.Threshold = 0xFFFFFFFFu;
        desc.Limit = 0;
        desc.HeapId = 7;
        desc.Arena = 0;
        pImageHeap = GMemory::pGlobalHeap->CreateHeap("_ResourceLib_Images", desc);
    }
}

GMvResourceWeakLib::~GMvResourceWeakLib()
{
    {
        GLock::Locker lock(&ResourceLock);
        // Resources outlive the library on their own counts and no longer call back.
        ResourceSet.ForEach([](ResourceNode& node) {
            if (node.Type == ResourceNode::Node_Resource) node.pResource->SetOwnerResourceLib(nullptr);
        });
        ResourceSet.Clear();
    }
    if (pImageHeap) pImageHeap->Release();
}

bool GMvResourceWeakLib::NodeEqual::operator()(const ResourceNode& node, const GMvResourceKey& key) const
{
    if (node.Type == ResourceNode::Node_Resolver) return node.pResolver->GetKey() == key;
    return node.pResource->GetKey() == key;
}

GMvResourceWeakLib::ResourceNode* GMvResourceWeakLib::FindNodeOf(uint32_t hash, const void* object)
{
    if (ResourceNode* node = ResourceSet.Get(NodeIdentity{hash, object})) return node;
    // A resource whose key hashes differently from the one it was published
    // under (or answers no key) is found by a walk.
    ResourceNode* found = nullptr;
    ResourceSet.ForEach([&](ResourceNode& node) {
        if (node.GetPtr() == object) found = &node;
    });
    return found;
}

bool GMvResourceWeakLib::RemoveNodeOf(uint32_t hash, const void* object)
{
    ResourceNode* node = FindNodeOf(hash, object);
    return node && ResourceSet.Remove(NodeIdentity{node->Hash, object});
}

GMvResourceLib::BindHandle::BindStateType GMvResourceWeakLib::BindResourceKey(GMvResourceLib::BindHandle* handle,
                                                                              const GMvResourceKey& key)
{
    using Handle = GMvResourceLib::BindHandle;
    if (!handle) return Handle::RS_Error;
    GLock::Locker lock(&ResourceLock);
    const uint32_t hash = key.GetHashCode();

    if (ResourceNode* node = ResourceSet.Get(key)) {
        if (node->Type == ResourceNode::Node_Resolver) {
            GMvResourceLib::ResourceSlot* slot = node->pResolver;
            if (slot->AddRef_NotZero()) {
                handle->Clear();
                handle->State = Handle::RS_WaitingResolve;
                handle->pSlot = slot;
                return Handle::RS_WaitingResolve;
            }
        } else {
            GMvResource* resource = node->pResource;
            if (resource->AddRef_NotZero()) {
                handle->Clear();
                handle->State = Handle::RS_Available;
                handle->pResource = resource;
                return Handle::RS_Available;
            }
        }
        // Dying on another thread: its own removal will find nothing.
        ResourceSet.Remove(NodeIdentity{node->Hash, node->GetPtr()});
    }

    auto* slot = new GMvResourceLib::ResourceSlot(this, key);
    if (!slot) return Handle::RS_Error;
    ResourceNode node;
    node.Type = ResourceNode::Node_Resolver;
    node.Hash = hash;
    node.pResolver = slot;
    if (!ResourceSet.Add(node)) {
        // Not in the set, so its destruction removes nothing.
        slot->CancelResolve("");
        slot->Release();
        return Handle::RS_Error;
    }
    handle->Clear();
    handle->State = Handle::RS_NeedsResolve;
    handle->pSlot = slot;
    handle->Resolver = true;
    return Handle::RS_NeedsResolve;
}

GMvResource* GMvResourceWeakLib::GetResource(const GMvResourceKey& key)
{
    GLock::Locker lock(&ResourceLock);
    ResourceNode* node = ResourceSet.Get(key);
    if (node && node->Type == ResourceNode::Node_Resource && node->pResource->AddRef_NotZero()) return node->pResource;
    return nullptr;
}

void GMvResourceWeakLib::GetResourceArray(GArray<GPtr<GMvResource>>* resources)
{
    if (!resources) return;
    GLock::Locker lock(&ResourceLock);
    ResourceSet.ForEach([&](ResourceNode& node) {
        if (node.Type != ResourceNode::Node_Resource || !node.pResource->AddRef_NotZero()) return;
        // Adopting keeps the count right even when the push fails.
        resources->PushBack(GPtr<GMvResource>::Adopt(node.pResource));
    });
}

void GMvResourceWeakLib::RemoveResourceOnRelease(GMvResource* resource)
{
    GLock::Locker lock(&ResourceLock);
    const GMvResourceKey key = resource->GetKey();
    ResourceNode* node = FindNodeOf(key.GetHashCode(), resource);
    if (node && node->Type == ResourceNode::Node_Resource) ResourceSet.Remove(NodeIdentity{node->Hash, resource});
}

void GMvResourceWeakLib::PinResource(GMvResource* resource)
{
    GLock::Locker lock(&ResourceLock);
    if (!pStrongLib || !resource || pStrongLib->PinSet.Get(resource)) return;
    if (pStrongLib->PinSet.Add(resource)) resource->AddRef();
}

void GMvResourceWeakLib::UnpinResource(GMvResource* resource)
{
    GLock::Locker lock(&ResourceLock);
    if (!pStrongLib || !resource) return;
    if (pStrongLib->PinSet.Remove(resource)) resource->Release();
}

bool GMvResourceWeakLib::IsPinned(GMvResource* resource)
{
    GLock::Locker lock(&ResourceLock);
    return pStrongLib && pStrongLib->PinSet.Get(resource) != nullptr;
}

void GMvResourceWeakLib::UnpinAll()
{
    GLock::Locker lock(&ResourceLock);
    if (!pStrongLib) return;
    pStrongLib->PinSet.ForEach([](GMvResource* resource) { resource->Release(); });
    pStrongLib->PinSet.Clear();
}

void GMvResourceWeakLib::DetachStrongLib()
{
    GLock::Locker lock(&ResourceLock);
    pStrongLib = nullptr;
}
