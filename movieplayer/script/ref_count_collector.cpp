#include "movieplayer/script/ref_count_collector.h"

#include <algorithm>

namespace {

// Objects whose count reached 0 and that wait to be freed, linked through
// their collector field. A release to 0 from inside a cascade (a child, or a
// finaliser's release) only links the object here; the outermost release
// frees the list, so a long chain never nests calls.
thread_local GRefCountBaseGCCore* tPendingFree = nullptr;
thread_local bool tFreeing = false;

class GCReleaseVisitor : public GRefCountGCVisitor {
public:
    GCReleaseVisitor() : GRefCountGCVisitor(Operation_Release) {}
    void Visit(GRefCountBaseGCCore* child) override { child->Release(); }
};

}  // namespace

void GRefCountBaseGCCore::ReleaseChildrenAndFinalize_GC()
{
    GCReleaseVisitor release;
    ExecuteForEachChild_GC(release);
    Finalize_GC();
}

struct GRefCountGCAccess {
    static void Destroy(GRefCountBaseGCCore* object) { delete object; }
};

void GRefCountBaseGCCore::ReleaseSlow()
{
    const uint32_t count = CountWord & CountMask;
    // 0: found to be garbage and waiting to be freed; the ceiling: the true
    // count is lost, so the object stays.
    if (count == 0 || count == CountMask) return;
    --CountWord;
    if (count == 1) {
        if (IsBuffered() && pOwningCollector) pOwningCollector->RemoveRoot(this);
        FreeCascade(this);
        return;
    }
    if (!pOwningCollector || GetColour() == Colour_Purple) return;
    SetColour(Colour_Purple);
    if (!IsBuffered()) pOwningCollector->AddRoot(this);
}

void GRefCountBaseGCCore::FreeCascade(GRefCountBaseGCCore* first)
{
    // Marked as waiting to be freed: its collector field is a link now.
    first->SetColour(Colour_Garbage);
    first->pNextFree = tPendingFree;
    tPendingFree = first;
    if (tFreeing) return;
    tFreeing = true;

    while (GRefCountBaseGCCore* object = tPendingFree) {
        tPendingFree = object->pNextFree;
        object->ReleaseChildrenAndFinalize_GC();
        GRefCountGCAccess::Destroy(object);
    }
    tFreeing = false;
}

// Collector

// Applies one collection step's action to a child and queues the child for
// its own step where the step goes on through it.
class GRefCountCollectorCore::WorkVisitor : public GRefCountGCVisitor {
public:
    WorkVisitor(OperationGC op, std::vector<GRefCountBaseGCCore*>& work) : GRefCountGCVisitor(op), Work(work) {}
    void Visit(GRefCountBaseGCCore* c) override
    {
        const uint32_t count = c->CountWord & GRefCountBaseGCCore::CountMask;
        switch (GetOperation()) {
        case Operation_MarkInCycle:
            // A count at its ceiling is sticky: trial deletion leaves it, so
            // the object always reads as held from outside.
            if (count != 0 && count != GRefCountBaseGCCore::CountMask) --c->CountWord;
            Work.push_back(c);
            break;
        case Operation_ScanInUse:
            if (count != GRefCountBaseGCCore::CountMask) ++c->CountWord;
            if (c->GetColour() != GRefCountBaseGCCore::Colour_Black) {
                c->SetColour(GRefCountBaseGCCore::Colour_Black);
                Work.push_back(c);
            }
            break;
        case Operation_Scan:
        case Operation_CollectGarbage:
            Work.push_back(c);
            break;
        case Operation_Release:
            c->Release();
            break;
        }
    }

private:
    std::vector<GRefCountBaseGCCore*>& Work;
};

GRefCountCollectorCore::~GRefCountCollectorCore()
{
    Collect(nullptr);
    RootBuffer.ClearAndRelease();
    FirstFreeRoot = -1;
    CollectorFlags = 0;
}

bool GRefCountCollectorCore::AppendRoot(GRefCountBaseGCCore* object)
{
    RootBuffer.ClearFailed();
    RootBuffer.PushBack(reinterpret_cast<intptr_t>(object));
    return !RootBuffer.Failed();
}

void GRefCountCollectorCore::AddRoot(GRefCountBaseGCCore* object)
{
    if (FirstFreeRoot != -1) {
        const int32_t slot = FirstFreeRoot;
        FirstFreeRoot = int32_t(RootBuffer[unsigned(slot)] >> 1);
        RootBuffer[unsigned(slot)] = reinterpret_cast<intptr_t>(object);
        object->SetBuffered(true);
        object->RootSlot = slot;
        return;
    }
    object->SetBuffered(true);
    object->RootSlot = int32_t(RootBuffer.GetSize());
    CollectorFlags |= Flag_Busy;
    if (!AppendRoot(object)) {
        CollectorFlags &= uint8_t(~Flag_Busy);
        // The object is held across the emergency collection and left out of
        // the buffer meanwhile: the scan then finds it, and everything it
        // holds, in use rather than collecting what it still points to.
        object->SetBuffered(false);
        object->RootSlot = -1;
        object->SetColour(GRefCountBaseGCCore::Colour_Black);
        ++object->CountWord;
        const bool ran = Collect(nullptr);
        --object->CountWord;
        CollectorFlags |= Flag_Busy;
        if (ran) {
            object->SetBuffered(true);
            object->SetColour(GRefCountBaseGCCore::Colour_Purple);
            object->RootSlot = int32_t(RootBuffer.GetSize());
            if (!AppendRoot(object)) {
                object->SetBuffered(false);
                object->RootSlot = -1;
                object->SetColour(GRefCountBaseGCCore::Colour_Black);
            }
        }
    }
    CollectorFlags &= uint8_t(~Flag_Busy);
}

void GRefCountCollectorCore::RemoveRoot(GRefCountBaseGCCore* object)
{
    const int32_t slot = object->RootSlot;
    object->SetBuffered(false);
    object->RootSlot = -1;
    if (slot < 0 || unsigned(slot) >= RootBuffer.GetSize()) return;
    if (unsigned(slot) + 1 == RootBuffer.GetSize()) {
        RootBuffer.CutAt(unsigned(slot));
    } else {
        RootBuffer[unsigned(slot)] = intptr_t(FirstFreeRoot) * 2 + 1;
        FirstFreeRoot = slot;
    }
}

void GRefCountCollectorCore::MarkInCycle(GRefCountBaseGCCore* root)
{
    WorkVisitor mark(GRefCountGCVisitor::Operation_MarkInCycle, Work);
    Work.clear();
    Work.push_back(root);
    while (!Work.empty()) {
        GRefCountBaseGCCore* o = Work.back();
        Work.pop_back();
        if (o->GetColour() == GRefCountBaseGCCore::Colour_Gray) continue;
        o->SetColour(GRefCountBaseGCCore::Colour_Gray);
        o->ExecuteForEachChild_GC(mark);
    }
}

void GRefCountCollectorCore::ScanInUse(GRefCountBaseGCCore* object)
{
    WorkVisitor inUse(GRefCountGCVisitor::Operation_ScanInUse, InUseWork);
    object->SetColour(GRefCountBaseGCCore::Colour_Black);
    InUseWork.clear();
    InUseWork.push_back(object);
    while (!InUseWork.empty()) {
        GRefCountBaseGCCore* o = InUseWork.back();
        InUseWork.pop_back();
        o->ExecuteForEachChild_GC(inUse);
    }
}

void GRefCountCollectorCore::Scan(GRefCountBaseGCCore* root)
{
    WorkVisitor scan(GRefCountGCVisitor::Operation_Scan, Work);
    Work.clear();
    Work.push_back(root);
    while (!Work.empty()) {
        GRefCountBaseGCCore* o = Work.back();
        Work.pop_back();
        if (o->GetColour() != GRefCountBaseGCCore::Colour_Gray) continue;
        if (o->GetRefCount() != 0) {
            ScanInUse(o);
        } else {
            o->SetColour(GRefCountBaseGCCore::Colour_White);
            o->ExecuteForEachChild_GC(scan);
        }
    }
}

void GRefCountCollectorCore::CollectGarbage(GRefCountBaseGCCore* root)
{
    WorkVisitor collect(GRefCountGCVisitor::Operation_CollectGarbage, Work);
    Work.clear();
    Work.push_back(root);
    while (!Work.empty()) {
        GRefCountBaseGCCore* o = Work.back();
        Work.pop_back();
        if (o->GetColour() != GRefCountBaseGCCore::Colour_White || o->IsBuffered()) continue;
        o->SetColour(GRefCountBaseGCCore::Colour_Black);
        o->ExecuteForEachChild_GC(collect);
        o->pNextFree = GarbageList;
        GarbageList = o;
        o->SetColour(GRefCountBaseGCCore::Colour_Garbage);
    }
}

bool GRefCountCollectorCore::Collect(Stats* stats)
{
    if (IsBusy() || RootBuffer.IsEmpty()) {
        if (stats) *stats = Stats();
        return false;
    }
    uint64_t visited = 0, freed = 0;
    do {
        const unsigned n = RootBuffer.GetSize();
        visited += n;

        // Compact the buffer, dropping free slots, and trial-delete from the
        // possible roots.
        unsigned k = 0;
        for (unsigned i = 0; i < n; ++i) {
            const intptr_t entry = RootBuffer[i];
            if (entry & 1) continue;
            auto* o = reinterpret_cast<GRefCountBaseGCCore*>(entry);
            if (o->GetColour() == GRefCountBaseGCCore::Colour_Purple) {
                MarkInCycle(o);
            } else {
                o->SetBuffered(false);
                o->RootSlot = -1;
            }
            RootBuffer[k++] = entry;
        }
        RootBuffer.CutAt(k);

        for (unsigned i = 0; i < k; ++i) Scan(reinterpret_cast<GRefCountBaseGCCore*>(RootBuffer[i]));
        for (unsigned i = 0; i < k; ++i) {
            auto* o = reinterpret_cast<GRefCountBaseGCCore*>(RootBuffer[i]);
            o->SetBuffered(false);
            o->RootSlot = -1;
            CollectGarbage(o);
        }
        RootBuffer.Clear();
        FirstFreeRoot = -1;

        // Taken off the collector first: a finaliser may run a collection of
        // its own, which must not free this list.
        GRefCountBaseGCCore* garbage = GarbageList;
        GarbageList = nullptr;
        while (garbage) {
            GRefCountBaseGCCore* next = garbage->pNextFree;
            garbage->Finalize_GC();
            GRefCountGCAccess::Destroy(garbage);
            ++freed;
            garbage = next;
        }
    } while (!RootBuffer.IsEmpty());

    if (stats) {
        stats->RootsVisited = unsigned(std::min<uint64_t>(visited, 0xFFFFFFFFu));
        stats->ObjectsFreed = unsigned(std::min<uint64_t>(freed, 0xFFFFFFFFu));
    }
    return true;
}

void GRefCountCollectorCore::ShrinkRoots()
{
    if (RootBuffer.IsEmpty()) {
        RootBuffer.ClearAndRelease();
        FirstFreeRoot = -1;
    }
}

// Policy

void GASRefCountCollector::SetParams(unsigned framesBetween, unsigned maxRoots)
{
    CollectFrameInterval = framesBetween == ~0u ? 0 : framesBetween;
    RootThreshold = BaseRootThreshold = maxRoots == ~0u ? 1000 : maxRoots;
}

void GASRefCountCollector::AdvanceFrame()
{
    AdvanceFrame(GetRootCount(), [this] {
        Stats stats;
        Collect(&stats);
        return stats.ObjectsFreed;
    });
}

bool GASRefCountCollector::StepFrame(unsigned n)
{
    ++TotalFrames;
    ++FramesSinceCollect;
    PeakRoots = std::max(PeakRoots, n);
    const bool overThreshold = BaseRootThreshold != 0 && n > RootThreshold;
    const bool intervalDue =
        CollectFrameInterval != 0 && FramesSinceCollect >= CollectFrameInterval && n > BaseRootThreshold;
    if (!overThreshold && !intervalDue) {
        LastRoots = n;
        return false;
    }
    return true;
}

void GASRefCountCollector::Collected(unsigned n, unsigned freed)
{
    if (freed > BaseRootThreshold) {
        PeakRoots = n;
        RootThreshold = BaseRootThreshold;
    }
    // The freed count is the true one and may exceed the roots it came from.
    RootThreshold = std::max(RootThreshold, n > freed ? n - freed : 0u);
    const unsigned lowered = unsigned(double(RootThreshold) * 0.7);
    if (PeakRoots < lowered) RootThreshold = lowered;
    LastCollectFrame = TotalFrames;
    FramesSinceCollect = 0;
    LastPeakRoots = PeakRoots;
    LastFreed = freed;
    LastRoots = n;
}

void GASRefCountCollector::ForceCollect()
{
    const unsigned n = GetRootCount();
    Collect(nullptr);
    FramesSinceCollect = 0;
    PeakRoots = std::max(PeakRoots, n);
    LastRoots = n;
}

void GASRefCountCollector::ForceEmergencyCollect()
{
    ForceCollect();
    ++EmergencyCollections;
    if (!IsBusy()) ShrinkRoots();
    PeakRoots = 0;
    RootThreshold = BaseRootThreshold;
}
