#pragma once

#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/kernel/sync.h"
#include "movieplayer/loader/resource.h"

class GMvResourceWeakLib;

// The process-wide owner of the weak library: it can pin resources so that
// they stay loaded while nothing else holds them.
class GMvResourceLib : public GRefCountBase<GMvResourceLib, 2> {
public:
    // The first loader of a key resolves it; the others wait here for the
    // resource or the resolver's error text.
    class ResourceSlot : public GRefCountBase<ResourceSlot, 2> {
    public:
        enum ResolveState { Resolve_InProgress = 0, Resolve_Success = 1, Resolve_Fail = 2 };

        ResourceSlot(GMvResourceWeakLib* lib, const GMvResourceKey& key);
        ~ResourceSlot() override;

        const GMvResourceKey& GetKey() const { return Key; }
        // Publishes the resource under the key and wakes every waiter. Only the
        // first Resolve or CancelResolve of a slot has an effect.
        void Resolve(GMvResource* resource);
        // Drops the key from the library (the next bind starts afresh) and wakes
        // every waiter with no resource.
        void CancelResolve(const char* errorMessage);
        // The resource with a new reference, or null after a cancel.
        GMvResource* WaitForResolve();
        bool IsResolved() const;
        const char* GetError() const;

        // Adds a reference only to a slot that is not already dying.
        bool AddRef_NotZero();

    private:
        GPtr<GMvResourceWeakLib> pLib;
        ResolveState State = Resolve_InProgress;
        GMvResource* pResource = nullptr;
        GMvResourceKey Key;
        GString ErrorText;
        GEvent ResolveComplete;
    };

    // What BindResourceKey gave a caller. Owns one reference to the resource or
    // the slot. A handle whose caller was to resolve and never did cancels the
    // slot when it goes, so waiters are not left blocked.
    class BindHandle {
    public:
        enum BindStateType {
            RS_Unbound = 0,
            RS_Available = 1,
            RS_WaitingResolve = 2,
            RS_NeedsResolve = 3,
            RS_Error = 4,
        };

        BindHandle() = default;
        ~BindHandle() { Clear(); }
        BindHandle(const BindHandle&) = delete;
        BindHandle& operator=(const BindHandle&) = delete;

        BindStateType GetState() const { return State; }
        bool IsAvailable() const { return State == RS_Available; }
        bool IsResolveWait() const { return State == RS_WaitingResolve || State == RS_NeedsResolve; }
        GMvResource* GetResource() const { return State == RS_Available ? pResource : nullptr; }
        ResourceSlot* GetResourceSlot() const
        {
            return (State == RS_WaitingResolve || State == RS_NeedsResolve || State == RS_Error) ? pSlot : nullptr;
        }

        // The resource with a new reference, or null when the resolver failed.
        GMvResource* WaitForResolve();
        // The slot's error text after a failed wait; empty otherwise.
        const char* GetError() const;
        // Drops what the handle holds, cancelling an unresolved slot it was to resolve.
        void Clear();

    private:
        friend class GMvResourceWeakLib;
        static const char* const UnresolvedMessage;

        BindStateType State = RS_Unbound;
        union {
            GMvResource* pResource;
            ResourceSlot* pSlot = nullptr;
        };
        bool Resolver = false;
    };

    explicit GMvResourceLib(bool debugHeap = false);
    ~GMvResourceLib() override;

    GMvResourceWeakLib* GetWeakLib() const { return pWeakLib.GetPtr(); }
    bool IsDebugHeap() const { return DebugHeap; }

private:
    friend class GMvResourceWeakLib;

    struct PtrHash {
        size_t operator()(GMvResource* p) const;
    };

    GPtr<GMvResourceWeakLib> pWeakLib;
    // Guarded by the weak library's lock; each entry holds one reference.
    GHashSet<GMvResource*, PtrHash> PinSet;
    bool DebugHeap;
};

// Resources found by key. Holds them weakly: a resource leaves on its last
// release. Loaders on several threads share it.
class GMvResourceWeakLib : public GMvResourceLibBase {
public:
    explicit GMvResourceWeakLib(GMvResourceLib* strongLib);
    ~GMvResourceWeakLib() override;

    // Answers the handle's new state: 1 the resource is at hand, 2 another
    // caller resolves it, 3 this caller must resolve it, 4 failure.
    GMvResourceLib::BindHandle::BindStateType BindResourceKey(GMvResourceLib::BindHandle* handle,
                                                              const GMvResourceKey& key);
    // The live resource under the key with a new reference, or null; never waits.
    GMvResource* GetResource(const GMvResourceKey& key);
    // Appends every live resource with a new reference.
    void GetResourceArray(GArray<GPtr<GMvResource>>* resources);

    void RemoveResourceOnRelease(GMvResource* resource) override;
    void PinResource(GMvResource* resource) override;
    void UnpinResource(GMvResource* resource) override;
    bool IsPinned(GMvResource* resource);
    void UnpinAll();

    GMemoryHeap* GetImageHeap() const { return pImageHeap; }
    GLock* GetLock() { return &ResourceLock; }

private:
    friend class GMvResourceLib;
    friend class GMvResourceLib::ResourceSlot;

    struct ResourceNode {
        enum NodeType { Node_Resource = 0, Node_Resolver = 1 };
        NodeType Type;
        uint32_t Hash;  // of the key the node was made for
        union {
            GMvResource* pResource;
            GMvResourceLib::ResourceSlot* pResolver;
        };
        const void* GetPtr() const { return Type == Node_Resource ? static_cast<const void*>(pResource) : pResolver; }
    };
    // Finds the node of one object, whatever its key answers now.
    struct NodeIdentity {
        uint32_t Hash;
        const void* pObject;
    };
    struct NodeHash {
        size_t operator()(const ResourceNode& node) const { return node.Hash; }
        size_t operator()(const GMvResourceKey& key) const { return key.GetHashCode(); }
        size_t operator()(const NodeIdentity& id) const { return id.Hash; }
    };
    struct NodeEqual {
        bool operator()(const ResourceNode& node, const GMvResourceKey& key) const;
        bool operator()(const ResourceNode& node, const NodeIdentity& id) const { return node.GetPtr() == id.pObject; }
        bool operator()(const ResourceNode& a, const ResourceNode& b) const { return a.GetPtr() == b.GetPtr(); }
    };

    // The node of object, made for a key of the given hash.
    ResourceNode* FindNodeOf(uint32_t hash, const void* object);
    // Removes the node of object; answers whether there was one.
    bool RemoveNodeOf(uint32_t hash, const void* object);
    // The strong library goes first; later pin calls do nothing.
    void DetachStrongLib();

    GMvResourceLib* pStrongLib;
    GLock ResourceLock;
    GHashSet<ResourceNode, NodeHash, NodeEqual> ResourceSet;
    GMemoryHeap* pImageHeap = nullptr;
};
