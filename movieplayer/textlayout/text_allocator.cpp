#include "movieplayer/textlayout/text_allocator.h"

#include <cstring>

namespace {

GMemoryHeap* HeapFor(GMemoryHeap* heap, const void* owner)
{
    if (heap) return heap;
    GMemoryHeap* own = GMemoryHeap::GetAllocHeap(owner);
    return own ? own : GMemory::pGlobalHeap;
}

// Formats a remembered answer may involve: images are never pooled, and a
// pool that strips font handles never finds a format that has one.
bool Rememberable(const GMvTextFormat& f)
{
    return !f.IsImageDescSet() && !f.GetImageDesc() && !f.IsFontHandleSet() && !f.HasFontHandle();
}

// A hash of base's address and f's plain fields. Strings count by size
// only, which formats equal without regard to case still share.
uint32_t RecentHash(const void* base, const GMvTextFormat& f)
{
    uint32_t h = uint32_t(reinterpret_cast<uintptr_t>(base) >> 4) * 0x9E3779B1u;
    h ^= (uint32_t(f.GetPresentMask()) | uint32_t(f.GetFormatFlags()) << 16) * 0x85EBCA6Bu;
    h ^= f.GetColor() * 0xC2B2AE35u;
    h ^= (uint32_t(f.GetFontSizeInTwips()) | uint32_t(uint16_t(f.GetLetterSpacingInTwips())) << 16) * 0x27D4EB2Fu;
    h ^= (f.GetFontList().GetSize() * 31u + f.GetUrl().GetSize()) * 0x165667B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 16);
}

// Zeroed storage for a table of recent answers, or null.
template <class T>
T* MakeZeroed(GMemoryHeap* heap, size_t bytes)
{
    void* mem = heap->Alloc(unsigned(bytes));
    if (mem) std::memset(mem, 0, bytes);
    return static_cast<T*>(mem);
}

}  // namespace

struct GMvTextAllocator::RecentMerges {
    static const unsigned Sets = 256;  // a power of two
    static const unsigned Ways = 2;
    struct Merge {
        const GMvTextFormat* Base;
        GMvTextFormat* Result;
    };
    Merge Entries[Sets * Ways];
    // Per set, the way the next new merge takes: the older of the two.
    uint64_t Victims[Sets / 64];
};

GMvTextAllocator::GMvTextAllocator(GMemoryHeap* heap, uint32_t flags)
    : pHeap(HeapFor(heap, this)), EmptyTextFormat(pHeap), Flags(flags)
{
}

GMvTextAllocator::~GMvTextAllocator()
{
    GMemoryHeap::Free(pRecentInterned);
    GMemoryHeap::Free(pRecentMerges);
}

void GMvTextAllocator::ForgetRecentFormats(bool all)
{
    // A format only the pool refers to is one a flush drops.
    auto dropped = [all](const GMvTextFormat* f) { return all || f->GetRefCount() == 1; };
    if (pRecentInterned)
        for (unsigned i = 0; i < RecentInternSlots; ++i)
            if (pRecentInterned[i] && dropped(pRecentInterned[i])) pRecentInterned[i] = nullptr;
    if (pRecentMerges)
        for (RecentMerges::Merge& m : pRecentMerges->Entries)
            if (m.Base && (dropped(m.Base) || dropped(m.Result))) m = RecentMerges::Merge{nullptr, nullptr};
}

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
    bool pooled = false;
    return InternTextFormat(f, &pooled);
}

GMvTextFormat* GMvTextAllocator::InternTextFormat(const GMvTextFormat& f, bool* pooled)
{
    *pooled = false;
    // Every image run gets its own format: its descriptor is per tag.
    const bool poolable = !f.IsImageDescSet();
    if (poolable && !pRecentInterned)
        pRecentInterned = MakeZeroed<GMvTextFormat*>(pHeap, RecentInternSlots * sizeof(GMvTextFormat*));
    GMvTextFormat** recent = nullptr;
    if (poolable && pRecentInterned && Rememberable(f)) {
        recent = &pRecentInterned[RecentHash(nullptr, f) & (RecentInternSlots - 1)];
        if (*recent && **recent == f) {
            (*recent)->AddRef();
            *pooled = true;
            return *recent;
        }
    }
    if (poolable) {
        if (TextFormatWrapper* found = TextFormatPool.Get(f)) {
            GMvTextFormat* r = found->GetPtr();
            r->AddRef();
            *pooled = true;
            if (recent) *recent = r;
            return r;
        }
        if (TextFormatPool.GetSize() >= TextFormatPoolCap) FlushTextFormatCache(false);
    }
    GMvTextFormat* copy = new (pHeap) GMvTextFormat(f, pHeap);
    if (!copy) return nullptr;
    if ((Flags & Flags_StripFontHandles) && copy->IsFontHandleSet()) {
        copy->ClearFontHandle();
        // Without its handle the copy may equal a pooled format, which it
        // then replaces.
        ForgetRecentFormats(true);
    }
    // A pool that cannot grow leaves the copy unpooled but usable.
    if (poolable && TextFormatPool.Set(TextFormatWrapper(copy))) {
        *pooled = true;
        if (recent) *recent = copy;
    }
    return copy;
}

GMvTextFormat* GMvTextAllocator::AllocateMergedTextFormat(const GMvTextFormat& base, const GMvTextFormat& f)
{
    const bool rememberable = Rememberable(base) && Rememberable(f);
    const unsigned set = rememberable ? RecentHash(&base, f) & (RecentMerges::Sets - 1) : 0;
    RecentMerges::Merge* ways =
        rememberable && pRecentMerges ? &pRecentMerges->Entries[set * RecentMerges::Ways] : nullptr;
    if (ways) {
        for (unsigned w = 0; w < RecentMerges::Ways; ++w) {
            if (ways[w].Base == &base && base.MergeGives(f, *ways[w].Result)) {
                ways[w].Result->AddRef();
                return ways[w].Result;
            }
        }
    }
    bool pooled = false;
    GMvTextFormat* r = InternTextFormat(base.Merge(f), &pooled);
    // Only pooled formats are remembered.
    if (!r || !pooled || !rememberable || !IsPooled(&base)) return r;
    if (!pRecentMerges) pRecentMerges = MakeZeroed<RecentMerges>(pHeap, sizeof(RecentMerges));
    if (!pRecentMerges) return r;
    uint64_t& victims = pRecentMerges->Victims[set / 64];
    const uint64_t bit = uint64_t(1) << (set % 64);
    RecentMerges::Merge& m = pRecentMerges->Entries[set * RecentMerges::Ways + ((victims & bit) ? 1 : 0)];
    victims ^= bit;
    m = RecentMerges::Merge{&base, r};
    return r;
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
    // Formats all still in use: the next flush waits until the pool has
    // doubled, so that many formats made one by one (a text restyled range
    // by range) walk and rebuild the pool a few times, not once per ten.
    if (n >= cap)
        cap = n + std::max(n, 10u);
    else if (n <= DefaultPoolCap || pool.GetTableSize() == 0)
        cap = DefaultPoolCap;
    return n != before;
}

bool GMvTextAllocator::FlushTextFormatCache(bool keepCapacity)
{
    // Recent answers must not name the formats the flush drops: those only
    // the pool refers to.
    ForgetRecentFormats(false);
    const unsigned before = TextFormatPool.GetSize();
    unsigned unused = 0;
    TextFormatPool.ForEach([&](const TextFormatWrapper& w) { unused += w->GetRefCount() == 1 ? 1 : 0; });
    const bool dropped = FlushPool<GMvTextFormat>(TextFormatPool, TextFormatPoolCap, keepCapacity);
    // A table that could not be rebuilt loses formats still in use too.
    if (TextFormatPool.GetSize() != before - unused) ForgetRecentFormats(true);
    return dropped;
}

bool GMvTextAllocator::FlushParagraphFormatCache(bool keepCapacity)
{
    return FlushPool<GMvTextParagraphFormat>(ParagraphFormatPool, ParagraphFormatPoolCap, keepCapacity);
}
