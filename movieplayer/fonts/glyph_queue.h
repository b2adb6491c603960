#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "movieplayer/fonts/glyph_param.h"
#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/matrix2d.h"

struct GMvGlyphDynaSlot;
struct GMvGlyphBand;

// Memory from the heap that holds the container, or the global heap for a
// container that lives outside every heap (tests, stack objects).
template <unsigned StatId>
struct GMvAllocLocalOrGlobal {
    void* Alloc(const void* owner, size_t size) const
    {
        return size > 0x7FFFFFFFu ? nullptr : G_AllocLocalOrGlobal(owner, unsigned(size), StatId);
    }
};

// Records of one type in pages of N with a free list: no heap traffic per
// record once the pages exist. A freed record's first word links the free
// list, so records must be at least pointer-sized.
template <class T, unsigned N, unsigned StatId>
class GMvRecordPool {
    static_assert(std::is_trivially_copyable_v<T>, "plain records only");
    static_assert(sizeof(T) >= sizeof(void*), "a free record holds the free-list link");

    struct Page {
        alignas(T) unsigned char Records[N][sizeof(T)];
        Page* pPrevPage;
    };

public:
    GMvRecordPool() = default;
    GMvRecordPool(const GMvRecordPool&) = delete;
    GMvRecordPool& operator=(const GMvRecordPool&) = delete;
    ~GMvRecordPool() { Clear(); }

    // A copy of src in a record, or null when no page can be had.
    T* Alloc(const T& src)
    {
        void* rec;
        if (pFreeList) {
            rec = pFreeList;
            memcpy(&pFreeList, rec, sizeof(void*));
        } else {
            if (!pLastPage || UsedInLastPage >= N) {
                auto* page = static_cast<Page*>(G_AllocLocalOrGlobal(this, unsigned(sizeof(Page)), StatId));
                if (!page) return nullptr;
                page->pPrevPage = pLastPage;
                pLastPage = page;
                UsedInLastPage = 0;
            }
            rec = pLastPage->Records[UsedInLastPage++];
        }
        return ::new (rec) T(src);
    }

    void Free(T* rec)
    {
        if (!rec) return;
        void* link = pFreeList;
        memcpy(static_cast<void*>(rec), &link, sizeof(void*));
        pFreeList = rec;
    }

    void Clear()
    {
        while (pLastPage) {
            Page* prev = pLastPage->pPrevPage;
            GMemoryHeap::Free(pLastPage);
            pLastPage = prev;
        }
        UsedInLastPage = N;
        pFreeList = nullptr;
    }

private:
    Page* pLastPage = nullptr;
    unsigned UsedInLastPage = N;
    void* pFreeList = nullptr;
};

// One rectangle of a slot's packing tree.
struct GMvGlyphNode {
    GMvGlyphParam Param;  // pFont null while the rectangle is free
    GMvGlyphDynaSlot* pSlot;
    GMvGlyphNode* pChild1;  // remainder strip, or the tree of an absorbed slot
    GMvGlyphNode* pChild2;  // second remainder
    uint16_t X, Y, W, H;
    int16_t OriginX, OriginY;  // written by the raster cache

    bool IsFree() const { return Param.pFont == nullptr; }
};

// A slot: a run of columns of one band, evicted as a whole.
struct GMvGlyphDynaSlot {
    enum : uint16_t { TextureMask = 0x3FFF, SlotFull = 0x4000, SlotLocked = 0x8000 };

    GMvGlyphDynaSlot* pPrev;
    GMvGlyphDynaSlot* pNext;
    GMvGlyphNode* pRoot;
    GMvGlyphDynaSlot* pPrevInBand;
    GMvGlyphDynaSlot* pNextInBand;
    GMvGlyphDynaSlot* pNextActive;
    GMvGlyphDynaSlot* pPrevActive;
    GMvGlyphBand* pBand;
    uint16_t TextureId;
    uint16_t X;
    uint16_t W;
    uint16_t FailCount;
    // Bounds on the free rectangles a packing walk of this slot can reach,
    // learnt from its last failed walk (Unknown until then): larger requests
    // fail at once, as the walk would.
    uint16_t FreeW;
    uint16_t FreeH;
    // The queue's use count at the slot's last use (see SendToBack).
    uint64_t LastUse;

    enum : uint16_t { Unknown = 0xFFFF };
    void ForgetFreeSpace() { FreeW = FreeH = Unknown; }
    unsigned GetTextureIndex() const { return TextureId & TextureMask; }
    bool IsLocked() const { return (TextureId & SlotLocked) != 0; }
    bool IsFull() const { return (TextureId & SlotFull) != 0; }
};

// A horizontal strip of a texture, cut into slots from the left.
struct GMvGlyphBand {
    uint16_t TextureId;
    uint16_t Y;
    uint16_t H;
    uint16_t RightSpace;
    GMvGlyphDynaSlot BandSlots;  // sentinel of the circular list in x order

    const GMvGlyphDynaSlot* First() const { return BandSlots.pNextInBand; }
    const GMvGlyphDynaSlot* End() const { return &BandSlots; }
};

// What VisitGlyphs reports: the key, the rectangle in texture pixels (right
// and bottom exclusive) and the index of the texture.
class GMvGlyphSlotVisitor {
public:
    virtual ~GMvGlyphSlotVisitor() {}
    virtual void Visit(const GMvGlyphParam& param, const GRect<float>& rect, unsigned textureIndex) = 0;
};

// Places the raster glyph cache's images in bands and slots of its textures,
// finds them by key and evicts whole slots, least recently used first.
class GMvGlyphSlotQueue {
public:
    enum { FailLimit = 16 };

    GMvGlyphSlotQueue();
    ~GMvGlyphSlotQueue();
    GMvGlyphSlotQueue(const GMvGlyphSlotQueue&) = delete;
    GMvGlyphSlotQueue& operator=(const GMvGlyphSlotQueue&) = delete;

    void Init(unsigned firstTexture, unsigned numTextures, unsigned textureWidth, unsigned textureHeight,
              unsigned maxSlotHeight);
    void Clear();

    // Reserves w x h for a key not cached yet; null when it cannot.
    GMvGlyphNode* AllocateGlyph(const GMvGlyphParam& param, unsigned w, unsigned h);
    GMvGlyphNode* FindGlyph(const GMvGlyphParam& param) const
    {
        GMvGlyphNode* const* node = GlyphHash.Get(param);
        return node ? *node : nullptr;
    }
    // Gives back a reservation whose image could not be made: the key leaves
    // the table and the rectangle is free again, so no later lookup finds a
    // node with nothing behind it.
    void ReleaseGlyph(GMvGlyphNode* node);

    void CleanUpFont(const GMvFontResource* font);
    void CleanUpTexture(unsigned textureIndex);
    void UnlockAllGlyphs();
    void VisitGlyphs(GMvGlyphSlotVisitor* visitor) const;
    unsigned ComputeUsedArea() const;

    // Marks a slot as the most recently used (a found or still drawn glyph's
    // slot). Every hit comes here, so it only stamps the slot: moving it to
    // the back cost a branch that mispredicted on about every third glyph of
    // a line, and stores that the next lookups waited on. A slot's first use
    // since the order was last read moves it to the used list, which joins
    // the order, sorted by last use, when the order is next read.
    void SendToBack(GMvGlyphDynaSlot* s)
    {
        if (s->LastUse <= SettledUse) {
            unlink(s);
            linkUsed(s);
        }
        s->LastUse = ++UseCount;
    }

    unsigned GetMinSlotSpace() const { return MinSlotSpace; }
    unsigned GetTextureWidth() const { return TextureWidth; }
    unsigned GetTextureHeight() const { return TextureHeight; }
    unsigned GetMaxSlotHeight() const { return MaxSlotHeight; }
    unsigned GetNumBandsInTexture() const { return NumBandsInTexture; }
    unsigned GetNumBands() const { return NumBands; }
    unsigned GetNumUsedBands() const { return NumUsedBands; }
    unsigned GetNumSlots() const { return NumSlots; }
    unsigned GetNumGlyphs() const { return GlyphHash.GetSize(); }
    const GMvGlyphBand* GetBand(unsigned i) const { return i < NumUsedBands ? &Bands[i] : nullptr; }
    // The eviction order, least recently used first, and the active slots.
    const GMvGlyphDynaSlot* SlotsBegin() const
    {
        settleOrder();
        return Slots.pNext;
    }
    const GMvGlyphDynaSlot* SlotsEnd() const { return &Slots; }
    const GMvGlyphDynaSlot* ActiveBegin() const { return ActiveSlots.pNextActive; }
    const GMvGlyphDynaSlot* ActiveEnd() const { return &ActiveSlots; }

private:
    using NodeHash = GHashBase<GMvGlyphParam, GMvGlyphNode*, GMvGlyphParam::HashFunctor, std::equal_to<>,
                               GMvAllocLocalOrGlobal<261>>;

    GMvGlyphNode* fillSlot(GMvGlyphDynaSlot* s, unsigned w, unsigned h);
    GMvGlyphNode* packGlyph(unsigned w, unsigned h, GMvGlyphNode* root, unsigned* freeW, unsigned* freeH);
    GMvGlyphNode* findSpaceInSlots(unsigned w, unsigned h);
    GMvGlyphNode* allocateNewSlot(unsigned w, unsigned h);
    GMvGlyphNode* extrudeOldSlot(unsigned w, unsigned h);
    GMvGlyphDynaSlot* initNewSlot(GMvGlyphBand* band, unsigned x, unsigned w);
    void splitSlot(GMvGlyphDynaSlot* s, unsigned w);
    void splitGlyph(GMvGlyphDynaSlot* s, bool left, unsigned w);
    GMvGlyphDynaSlot* mergeSlotWithNeighbor(GMvGlyphDynaSlot* p);
    void mergeSlots(GMvGlyphDynaSlot* s, GMvGlyphDynaSlot* t, unsigned width);
    void releaseSlot(GMvGlyphDynaSlot* s);
    void releaseGlyphTree(GMvGlyphNode* node);
    bool checkDistance(const GMvGlyphDynaSlot* s) const;
    unsigned computeGlyphArea(const GMvGlyphNode* node) const;
    bool findFontInSlot(const GMvGlyphNode* node, const GMvFontResource* font) const;
    void openBand(unsigned index);
    // Puts the slots used since the last call at the back of the eviction
    // order, least recently used first.
    void settleOrder() const;

    // List helpers.
    static void unlink(GMvGlyphDynaSlot* s)
    {
        s->pPrev->pNext = s->pNext;
        s->pNext->pPrev = s->pPrev;
    }
    static void linkBefore(GMvGlyphDynaSlot* pos, GMvGlyphDynaSlot* s)
    {
        s->pPrev = pos->pPrev;
        s->pNext = pos;
        pos->pPrev->pNext = s;
        pos->pPrev = s;
    }
    void linkUsed(GMvGlyphDynaSlot* s) const { linkBefore(&UsedSlots, s); }
    // A new slot, the most recently used.
    void pushBack(GMvGlyphDynaSlot* s)
    {
        linkUsed(s);
        s->LastUse = ++UseCount;
    }
    void pushFront(GMvGlyphDynaSlot* s);
    void pushActive(GMvGlyphDynaSlot* s);
    static void unlinkActive(GMvGlyphDynaSlot* s);
    static void unlinkBand(GMvGlyphDynaSlot* s);
    static void insertBandAfter(GMvGlyphDynaSlot* pos, GMvGlyphDynaSlot* s);
    static void insertBandBefore(GMvGlyphDynaSlot* pos, GMvGlyphDynaSlot* s);
    void deactivate(GMvGlyphDynaSlot* s);
    void reactivate(GMvGlyphDynaSlot* s);

    // Tree walks keep their pending nodes here instead of on the call stack:
    // a slot's tree can be thousands of nodes deep.
    bool stackPush(const GMvGlyphNode* node) const
    {
        if (StackSize == StackCapacity && !stackGrow()) return false;
        pStack[StackSize++] = node;
        return true;
    }
    bool stackGrow() const;

    unsigned MinSlotSpace = 10;
    unsigned FirstTexture = 0;
    unsigned NumTextures = 0;
    unsigned TextureWidth = 0;
    unsigned TextureHeight = 0;
    unsigned MaxSlotHeight = 0;
    unsigned NumBandsInTexture = 0;
    GMvRecordPool<GMvGlyphDynaSlot, 127, 261> SlotAllocator;
    // The eviction order and the slots used since it was last settled (their
    // LastUse above SettledUse); settling only reorders, so readers of the
    // order settle it, const ones too.
    mutable GMvGlyphDynaSlot Slots{};
    mutable GMvGlyphDynaSlot UsedSlots{};
    uint64_t UseCount = 0;
    mutable uint64_t SettledUse = 0;
    unsigned NumSlots = 0;
    GMvGlyphDynaSlot ActiveSlots{};
    GMvRecordPool<GMvGlyphNode, 127, 261> NodeAllocator;
    GMvGlyphBand* Bands = nullptr;
    unsigned NumBands = 0;
    unsigned BandCapacity = 0;
    NodeHash GlyphHash;
    // What the table is sized for at the first glyph; a bound keeps a queue
    // of many textures from taking a large table before it needs one.
    enum : unsigned { MaxFirstTableGlyphs = 4096 };
    unsigned FirstTableGlyphs = 0;
    unsigned NumUsedBands = 0;

    mutable const GMvGlyphNode** pStack = nullptr;
    mutable unsigned StackSize = 0;
    mutable unsigned StackCapacity = 0;
};
