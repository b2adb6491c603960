#pragma once

// Reference counts for script objects that also find garbage cycles: a count
// dropping to zero frees at once; a count dropping to anything else makes the
// object a possible root of a garbage cycle, and a collection trial-deletes
// the subgraphs under the buffered roots and frees what only garbage holds.
//
// Every step of a collection and the release cascade walk the graph with an
// explicit work list, so a long chain of objects cannot exhaust the C++ stack.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/kernel/refcount.h"

class GRefCountBaseGCCore;
class GRefCountCollectorCore;

// What a collected object applies to each collected object it holds a counted
// reference to. Pointers to anything that is not collected are ignored, so an
// object can hand over all of its references without sorting them.
class GRefCountGCVisitor {
public:
    enum OperationGC {
        Operation_Release = 0,
        Operation_MarkInCycle = 1,
        Operation_ScanInUse = 2,
        Operation_CollectGarbage = 3,
        Operation_Scan = 4,
    };

    explicit GRefCountGCVisitor(OperationGC op) : Operation(op) {}
    virtual ~GRefCountGCVisitor() = default;
    OperationGC GetOperation() const { return Operation; }

    virtual void Visit(GRefCountBaseGCCore* child) = 0;

    template <class T>
    void operator()(T* child)
    {
        if constexpr (std::is_base_of_v<GRefCountBaseGCCore, T>) {
            if (child) Visit(child);
        }
    }
    template <class T>
    void operator()(const GPtr<T>& child)
    {
        (*this)(child.GetPtr());
    }

private:
    OperationGC Operation;
};

// The base of every collected object. The count word holds the count (bits
// 0-27), the colour (bits 28-30) and the buffered bit (31).
class GRefCountBaseGCCore {
public:
    using OperationGC = GRefCountGCVisitor::OperationGC;
    enum Colour : uint32_t { Colour_Black = 0, Colour_Gray = 1, Colour_White = 2, Colour_Purple = 3, Colour_Garbage = 4 };
    static constexpr uint32_t CountMask = 0x0FFFFFFFu;
    static constexpr uint32_t ColourShift = 28;
    static constexpr uint32_t ColourMask = 0x70000000u;
    static constexpr uint32_t BufferedBit = 0x80000000u;

    // A null collector makes a plainly counted object: nothing is buffered,
    // so cycles through it are never found.
    explicit GRefCountBaseGCCore(GRefCountCollectorCore* collector) : pOwningCollector(collector) {}
    GRefCountBaseGCCore(const GRefCountBaseGCCore&) = delete;
    GRefCountBaseGCCore& operator=(const GRefCountBaseGCCore&) = delete;

    // A count that reaches its 28-bit ceiling stays there: the object is
    // then never freed, but the count never spills into the colour.
    void AddRef()
    {
        if ((CountWord & CountMask) != CountMask) ++CountWord;
    }
    // Inline for the common release: on an object already marked as a
    // possible root (purple) a count from 2 to below the ceiling only goes
    // down. One range test over colour and count, the buffered bit aside.
    void Release()
    {
        constexpr uint32_t first = (uint32_t(Colour_Purple) << ColourShift) + 2;
        if ((CountWord & ~BufferedBit) - first < CountMask - 2) {
            --CountWord;
            return;
        }
        ReleaseSlow();
    }

    unsigned GetRefCount() const { return CountWord & CountMask; }
    Colour GetColour() const { return Colour((CountWord & ColourMask) >> ColourShift); }
    bool IsBuffered() const { return (CountWord & BufferedBit) != 0; }
    int GetRootSlot() const { return RootSlot; }
    GRefCountCollectorCore* GetCollector() const { return GetColour() == Colour_Garbage ? nullptr : pOwningCollector; }

    // Reports every collected object this one holds a counted reference to.
    virtual void ExecuteForEachChild_GC(GRefCountGCVisitor& visitor) const = 0;
    // Lets go of what the object holds outside the collector. Collected
    // children are not released here: the collector has dealt with them.
    virtual void Finalize_GC() {}
    // The object's count reached 0: releases its collected children, then
    // finalises. A type may do both in one pass over what it holds.
    virtual void ReleaseChildrenAndFinalize_GC();

protected:
    // Objects go only through Release or a collection.
    virtual ~GRefCountBaseGCCore() = default;

private:
    friend class GRefCountCollectorCore;
    friend struct GRefCountGCAccess;

    void SetColour(Colour c) { CountWord = (CountWord & ~ColourMask) | (uint32_t(c) << ColourShift); }
    void SetBuffered(bool on) { CountWord = on ? (CountWord | BufferedBit) : (CountWord & ~BufferedBit); }
    void ReleaseSlow();
    static void FreeCascade(GRefCountBaseGCCore* first);

    // The collector while the object lives; the next object of a free list
    // once its count is 0 and it waits to be freed.
    union {
        GRefCountCollectorCore* pOwningCollector;
        GRefCountBaseGCCore* pNextFree;
    };
    uint32_t CountWord = 1;
    int32_t RootSlot = -1;
};

// Collected objects of one statistic, made on a heap like the other counted
// objects of the movie player.
template <unsigned StatId>
class GRefCountBaseGC : public GRefCountBaseGCCore {
public:
    explicit GRefCountBaseGC(GRefCountCollectorCore* collector) : GRefCountBaseGCCore(collector) {}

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

// The root buffer and the collection.
class GRefCountCollectorCore {
public:
    struct Stats {
        unsigned RootsVisited = 0;
        unsigned ObjectsFreed = 0;
    };
    enum : uint8_t { Flag_Busy = 0x01 };

    GRefCountCollectorCore() = default;
    GRefCountCollectorCore(const GRefCountCollectorCore&) = delete;
    GRefCountCollectorCore& operator=(const GRefCountCollectorCore&) = delete;
    // A last collection, then the buffer's memory goes.
    virtual ~GRefCountCollectorCore();

    // One collection over the buffered roots, repeated while finalisers
    // buffer new ones; false (stats zeroed) when busy or nothing is buffered.
    // ObjectsFreed is the number of objects the collection freed.
    bool Collect(Stats* stats = nullptr);
    // Frees the buffer's pages when it is empty.
    void ShrinkRoots();

    unsigned GetRootCount() const { return RootBuffer.GetSize(); }
    int GetFirstFreeRoot() const { return FirstFreeRoot; }
    bool IsBusy() const { return (CollectorFlags & Flag_Busy) != 0; }
    unsigned GetRootBufferBytes() const { return RootBuffer.GetNumBytes(); }

private:
    friend class GRefCountBaseGCCore;
    class WorkVisitor;

    void AddRoot(GRefCountBaseGCCore* object);
    void RemoveRoot(GRefCountBaseGCCore* object);
    bool AppendRoot(GRefCountBaseGCCore* object);
    void MarkInCycle(GRefCountBaseGCCore* root);
    void Scan(GRefCountBaseGCCore* root);
    void ScanInUse(GRefCountBaseGCCore* object);
    void CollectGarbage(GRefCountBaseGCCore* root);

    // Entries are pointers to buffered objects (even) or free slots: the
    // next free index times two plus one, -1 ending the list.
    GArrayPagedLH_POD<intptr_t, 10, 5, 323> RootBuffer;
    int32_t FirstFreeRoot = -1;
    GRefCountBaseGCCore* GarbageList = nullptr;
    uint8_t CollectorFlags = 0;
    // Work lists of the collection steps, kept between collections.
    std::vector<GRefCountBaseGCCore*> Work;
    std::vector<GRefCountBaseGCCore*> InUseWork;
};

template <unsigned StatId>
class GRefCountCollector : public GRefCountCollectorCore {};

class GASRefCountCollector;

// The base of script objects, function objects, local frames and property
// values: collected, on the movie heap.
template <class T>
class GASRefCountBase : public GRefCountBaseGC<323> {
public:
    explicit GASRefCountBase(GRefCountCollector<323>* collector = nullptr) : GRefCountBaseGC<323>(collector) {}
};

// The movie's collector and the policy of when it collects.
class GASRefCountCollector : public GRefCountCollector<323> {
public:
    GASRefCountCollector() { SetParams(~0u, ~0u); }
    ~GASRefCountCollector() override = default;

    // All bits set keeps a default: no frame interval, 1000 roots.
    void SetParams(unsigned framesBetween, unsigned maxRoots);
    // Once per movie frame: collects when the buffer outgrew its threshold,
    // or when the frame interval has passed with more roots than the base.
    void AdvanceFrame();
    // The same policy over a given root count, collecting through collect,
    // which answers how many objects it freed.
    template <class CollectFn>
    void AdvanceFrame(unsigned rootCount, CollectFn&& collect)
    {
        if (!StepFrame(rootCount)) return;
        Collected(rootCount, collect());
    }
    void ForceCollect();
    // A collection for a heap at its limit.
    void ForceEmergencyCollect();

    unsigned FramesSinceCollect = 0;
    unsigned RootThreshold = 1000;
    unsigned PeakRoots = 0;
    unsigned LastRoots = 0;
    unsigned LastFreed = 0;
    unsigned LastPeakRoots = 0;
    unsigned TotalFrames = 0;
    unsigned LastCollectFrame = 0;
    unsigned BaseRootThreshold = 1000;
    unsigned CollectFrameInterval = 0;
    // The frame count and the decision whether a collection is due (false:
    // the count is recorded and the frame ends).
    bool StepFrame(unsigned rootCount);
    // Adapts the threshold after a collection that freed freed objects.
    void Collected(unsigned rootCount, unsigned freed);

    // How often the emergency form ran (the heap benchmark reports it).
    unsigned EmergencyCollections = 0;
};
