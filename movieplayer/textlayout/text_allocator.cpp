#include "movieplayer/textlayout/text_allocator.h"

namespace {

GMemoryHeap* HeapFor(GMemoryHeap* heap, const void* owner)
{
    if (heap) return heap;
    GMemoryHeap* own = GMemoryHeap::GetAllocHeap(owner);
    return own ? own : GMemory::pGlobalHeap;
}

}  // namespace

GMvTextAllocator::GMvTextAllocator(GMemoryHeap* heap, uint32_t flags)
    : pHeap(HeapFor(heap, this)), EmptyTextFormat(pHeap), Flags(flags)
{
}

GMvTextAllocator::~GMvTextAllocator() = default;

bool GMvTextAllocator::IsPooled(const GMvTextFormat* f) const
{
    const TextFormatWrapper* w = f ? TextFormatPool.Get(*f) : nullptr;
    return w && w->GetPtr() == f;
}

bool GMvTextAllocator::IsPooled(const GMvTextParagraphFormat* f) const
{
    const ParagraphFormatWrapper* w = f ? ParagraphFormatPool.Get(*f) : nullptr;
    return w && w->GetPtr() == f;
}

GMvTextFormat* GMvTextAllocator::AllocateTextFormat(const GMvTextFormat& f)
{
    // Every image run gets its own format: its descriptor is per tag.
    const bool pooled = !f.IsImageDescSet();
    if (pooled) {
        if (TextFormatWrapper* found = TextFormatPool.Get(f)) {
            GMvTextFormat* r = found->GetPtr();
            r->AddRef();
            return r;
        }
        if (TextFormatPool.GetSize() >= TextFormatPoolCap) FlushTextFormatCache(false);
    }
    GMvTextFormat* copy = new (pHeap) GMvTextFormat(f, pHeap);
    if (!copy) return nullptr;
    if ((Flags & Flags_StripFontHandles) && copy->IsFontHandleSet()) copy->ClearFontHandle();
    // A pool that cannot grow leaves the copy unpooled but usable.
    if (pooled) TextFormatPool.Set(TextFormatWrapper(copy));
    return copy;
}

GMvTextParagraphFormat* GMvTextAllocator::AllocateParagraphFormat(const GMvTextParagraphFormat& f)
{
    if (ParagraphFormatWrapper* found = ParagraphFormatPool.Get(f)) {
        GMvTextParagraphFormat* r = found->GetPtr();
        r->AddRef();
        return r;
    }
    if (ParagraphFormatPool.GetSize() >= ParagraphFormatPoolCap) FlushParagraphFormatCache(false);
    GMvTextParagraphFormat* copy = new (pHeap) GMvTextParagraphFormat(f);
    if (!copy) return nullptr;
    ParagraphFormatPool.Set(ParagraphFormatWrapper(copy));
    return copy;
}

template <class T, class Pool>
bool GMvTextAllocator::FlushPool(Pool& pool, unsigned& cap, bool keepCapacity)
{
    const unsigned before = pool.GetSize();
    GArray<T*> unused;
    pool.ForEach([&](const GMvTextFormatPtrWrapper<T>& w) {
        if (w->GetRefCount() == 1) unused.PushBack(w.GetPtr());
    });
    for (T* f : unused) pool.Remove(*f);
    if (!keepCapacity) {
        // Rebuild the table at the size the kept entries need.
        GArray<GMvTextFormatPtrWrapper<T>> kept;
        pool.ForEach([&](const GMvTextFormatPtrWrapper<T>& w) { kept.PushBack(w); });
        if (kept.GetSize() == pool.GetSize()) {
            pool.Clear();
            for (const auto& w : kept) pool.Add(w);
        }
    }
    const unsigned n = pool.GetSize();
    if (n >= cap)
        cap = n + 10;
    else if (n <= DefaultPoolCap || pool.GetTableSize() == 0)
        cap = DefaultPoolCap;
    return n != before;
}

bool GMvTextAllocator::FlushTextFormatCache(bool keepCapacity)
{
    return FlushPool<GMvTextFormat>(TextFormatPool, TextFormatPoolCap, keepCapacity);
}

bool GMvTextAllocator::FlushParagraphFormatCache(bool keepCapacity)
{
    return FlushPool<GMvTextParagraphFormat>(ParagraphFormatPool, ParagraphFormatPoolCap, keepCapacity);
}
