#pragma once

// Interns character and paragraph formats so that equal formats are one
// object (runs then compare by pointer), makes paragraphs and numbers them.
// Used on one thread at a time: the movie's, or a draw-text manager's.

#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/textlayout/text_format.h"

class GMvTextParagraph;

class GMvTextAllocator : public GRefCountBaseNTS<GMvTextAllocator, 324> {
public:
    enum FlagBits : uint32_t {
        // Formats made here hold no font handle (the clipboard's formats must
        // not keep any movie's fonts alive).
        Flags_StripFontHandles = 0x1,
    };
    static const unsigned DefaultPoolCap = 100;

    // Formats, paragraphs and text buffers come from heap; the pool tables from
    // the heap that holds the allocator, so allocators live on a movie heap.
    explicit GMvTextAllocator(GMemoryHeap* heap, uint32_t flags = 0);
    ~GMvTextAllocator() override;

    GMemoryHeap* GetHeap() const { return pHeap; }
    uint32_t GetFlags() const { return Flags; }
    void SetFlags(uint32_t flags) { Flags = flags; }

    // A format equal to f with one new reference for the caller; null only when
    // the heap cannot supply it. Formats with an image are never pooled.
    GMvTextFormat* AllocateTextFormat(const GMvTextFormat& f);
    GMvTextParagraphFormat* AllocateParagraphFormat(const GMvTextParagraphFormat& f);
    // AllocateTextFormat(base.Merge(f)). Recent answers are remembered, so a
    // run start that repeats a merge costs a comparison instead of a merge
    // and a pool lookup.
    GMvTextFormat* AllocateMergedTextFormat(const GMvTextFormat& base, const GMvTextFormat& f);

    // Drop every pooled format that only the pool refers to; true when any went.
    // With keepCapacity false the table is rebuilt to fit what is left.
    bool FlushTextFormatCache(bool keepCapacity = false);
    bool FlushParagraphFormatCache(bool keepCapacity = false);

    GMvTextParagraph* AllocateParagraph();
    GMvTextParagraph* AllocateParagraph(const GMvTextParagraph& src);
    uint32_t AllocateParagraphId() { return NextParagraphId++; }
    uint32_t GetNextParagraphId() const { return NextParagraphId; }

    // The empty character format a styled text interns as its first default.
    const GMvTextFormat& GetEmptyTextFormat() const { return EmptyTextFormat; }

    unsigned GetTextFormatPoolSize() const { return TextFormatPool.GetSize(); }
    unsigned GetParagraphFormatPoolSize() const { return ParagraphFormatPool.GetSize(); }
    unsigned GetTextFormatPoolCap() const { return TextFormatPoolCap; }
    unsigned GetParagraphFormatPoolCap() const { return ParagraphFormatPoolCap; }
    unsigned GetTextFormatPoolTableSize() const { return TextFormatPool.GetTableSize(); }
    bool IsPooled(const GMvTextFormat* f) const;
    bool IsPooled(const GMvTextParagraphFormat* f) const;

private:
    using TextFormatWrapper = GMvTextFormatPtrWrapper<GMvTextFormat>;
    using ParagraphFormatWrapper = GMvTextFormatPtrWrapper<GMvTextParagraphFormat>;
    using TextFormatPoolType =
        GHashSetLH<TextFormatWrapper, TextFormatWrapper::HashFunctor, TextFormatWrapper::EqualFunctor>;
    using ParagraphFormatPoolType =
        GHashSetLH<ParagraphFormatWrapper, ParagraphFormatWrapper::HashFunctor, ParagraphFormatWrapper::EqualFunctor>;

    template <class T, class Pool>
    static bool FlushPool(Pool& pool, unsigned& cap, bool keepCapacity);
    // The pooled format equal to f, or a new one; *pooled tells whether the
    // result is in the pool.
    GMvTextFormat* InternTextFormat(const GMvTextFormat& f, bool* pooled);

    // Recent interning and merge answers, found by a hash of plain fields.
    // Every format they name is pooled, so the pool keeps it alive and
    // unchanged while it stays there: a flush forgets the answers that name
    // a format it drops, and a stripped copy that takes an equal format's
    // place forgets them all. They hold no references.
    static const unsigned RecentInternSlots = 64;  // a power of two
    struct RecentMerges;
    void ForgetRecentFormats(bool all);

    TextFormatPoolType TextFormatPool;
    ParagraphFormatPoolType ParagraphFormatPool;
    unsigned TextFormatPoolCap = DefaultPoolCap;
    unsigned ParagraphFormatPoolCap = DefaultPoolCap;
    GMvTextFormat** pRecentInterned = nullptr;  // RecentInternSlots, made on first use
    RecentMerges* pRecentMerges = nullptr;      // made on the first merge remembered
    uint32_t NextParagraphId = 1;
    GMemoryHeap* pHeap;
    GMvTextFormat EmptyTextFormat;
    uint32_t Flags;
};
