#include "movieplayer/fonts/glyph_queue.h"

#include <algorithm>

namespace {
// Slot and node fields are 16 bits wide; texture indices have 14.
constexpr unsigned MaxTextureSide = 0xFFFF;
constexpr unsigned MaxTextureIndex = GMvGlyphDynaSlot::TextureMask;

// w x h fits in freeW x freeH, tested with one branch: the slot scan and the
// packing walks meet fits and misses in no order a predictor learns, and a
// branch per side mispredicted about twice per glyph more.
inline bool FitsIn(unsigned w, unsigned h, unsigned freeW, unsigned freeH)
{
    return ((int64_t(freeW) - w) | (int64_t(freeH) - h)) >= 0;
}

// Merges two chains linked through pNext, each in order of last use.
GMvGlyphDynaSlot* MergeByLastUse(GMvGlyphDynaSlot* a, GMvGlyphDynaSlot* b)
{
    GMvGlyphDynaSlot* out = nullptr;
    GMvGlyphDynaSlot** tail = &out;
    while (a && b) {
        GMvGlyphDynaSlot*& least = a->LastUse < b->LastUse ? a : b;
        *tail = least;
        tail = &least->pNext;
        least = least->pNext;
    }
    *tail = a ? a : b;
    return out;
}

// Sorts a chain linked through pNext by last use, without allocating: runs[i]
// holds a sorted run of 2^i slots.
GMvGlyphDynaSlot* SortByLastUse(GMvGlyphDynaSlot* chain)
{
    GMvGlyphDynaSlot* runs[64] = {};
    while (chain) {
        GMvGlyphDynaSlot* run = chain;
        chain = chain->pNext;
        run->pNext = nullptr;
        unsigned i = 0;
        for (; runs[i]; ++i) {
            run = MergeByLastUse(runs[i], run);
            runs[i] = nullptr;
        }
        runs[i] = run;
    }
    GMvGlyphDynaSlot* out = nullptr;
    for (GMvGlyphDynaSlot* run : runs)
        if (run) out = MergeByLastUse(run, out);
    return out;
}
}  // namespace

GMvGlyphSlotQueue::GMvGlyphSlotQueue()
{
    Slots.pNext = Slots.pPrev = &Slots;
    UsedSlots.pNext = UsedSlots.pPrev = &UsedSlots;
    ActiveSlots.pNextActive = ActiveSlots.pPrevActive = &ActiveSlots;
}

GMvGlyphSlotQueue::~GMvGlyphSlotQueue()
{
    Clear();
    GMemoryHeap::Free(Bands);
    GMemoryHeap::Free(pStack);
}

void GMvGlyphSlotQueue::Init(unsigned firstTexture, unsigned numTextures, unsigned textureWidth,
                             unsigned textureHeight, unsigned maxSlotHeight)
{
    Clear();
    FirstTexture = std::min(firstTexture, MaxTextureIndex + 1);
    NumTextures = std::min(numTextures, MaxTextureIndex + 1 - FirstTexture);
    TextureWidth = std::min(textureWidth, MaxTextureSide);
    TextureHeight = std::min(textureHeight, MaxTextureSide);
    MaxSlotHeight = maxSlotHeight;
    NumBandsInTexture = maxSlotHeight ? TextureHeight / maxSlotHeight : 0;

    const uint64_t bands = uint64_t(NumTextures) * NumBandsInTexture;
    NumBands = 0;
    if (bands > BandCapacity) {
        GMemoryHeap::Free(Bands);
        Bands = nullptr;
        BandCapacity = 0;
        if (bands * sizeof(GMvGlyphBand) <= 0x7FFFFFFFu) {
            Bands = static_cast<GMvGlyphBand*>(
                G_AllocLocalOrGlobal(this, unsigned(bands * sizeof(GMvGlyphBand)), 261));
            if (Bands) BandCapacity = unsigned(bands);
        }
    }
    if (bands <= BandCapacity) NumBands = unsigned(bands);
    FirstTableGlyphs = NumBands && MaxSlotHeight
                           ? unsigned(std::min<uint64_t>(uint64_t(NumBands) * (TextureWidth / MaxSlotHeight),
                                                         MaxFirstTableGlyphs))
                           : 0;
}

void GMvGlyphSlotQueue::Clear()
{
    GlyphHash.Clear();
    Slots.pNext = Slots.pPrev = &Slots;
    UsedSlots.pNext = UsedSlots.pPrev = &UsedSlots;
    UseCount = SettledUse = 0;
    ActiveSlots.pNextActive = ActiveSlots.pPrevActive = &ActiveSlots;
    for (unsigned i = 0; i < NumUsedBands; ++i)
        Bands[i].BandSlots.pNextInBand = Bands[i].BandSlots.pPrevInBand = &Bands[i].BandSlots;
    SlotAllocator.Clear();
    NodeAllocator.Clear();
    NumSlots = 0;
    NumUsedBands = 0;
}

void GMvGlyphSlotQueue::openBand(unsigned n)
{
    GMvGlyphBand& b = Bands[n];
    const unsigned inTexture = n % NumBandsInTexture;
    b.TextureId = uint16_t(FirstTexture + n / NumBandsInTexture);
    b.Y = uint16_t(inTexture * MaxSlotHeight);
    // The last band of a texture takes the rows that do not make a whole band.
    b.H = uint16_t(inTexture + 1 == NumBandsInTexture ? TextureHeight - b.Y : MaxSlotHeight);
    b.RightSpace = uint16_t(TextureWidth);
    b.BandSlots = GMvGlyphDynaSlot{};
    b.BandSlots.pNextInBand = b.BandSlots.pPrevInBand = &b.BandSlots;
    b.BandSlots.pBand = &b;
}

// ---- lists ----

void GMvGlyphSlotQueue::pushFront(GMvGlyphDynaSlot* s)
{
    linkBefore(Slots.pNext, s);
    s->LastUse = 0;
}

void GMvGlyphSlotQueue::settleOrder() const
{
    if (UsedSlots.pNext == &UsedSlots) return;
    GMvGlyphDynaSlot* chain = UsedSlots.pNext;
    UsedSlots.pPrev->pNext = nullptr;
    UsedSlots.pNext = UsedSlots.pPrev = &UsedSlots;
    for (chain = SortByLastUse(chain); chain;) {
        GMvGlyphDynaSlot* next = chain->pNext;
        linkBefore(&Slots, chain);
        chain = next;
    }
    SettledUse = UseCount;
}

void GMvGlyphSlotQueue::pushActive(GMvGlyphDynaSlot* s)
{
    s->pPrevActive = ActiveSlots.pPrevActive;
    s->pNextActive = &ActiveSlots;
    ActiveSlots.pPrevActive->pNextActive = s;
    ActiveSlots.pPrevActive = s;
}

void GMvGlyphSlotQueue::unlinkActive(GMvGlyphDynaSlot* s)
{
    s->pPrevActive->pNextActive = s->pNextActive;
    s->pNextActive->pPrevActive = s->pPrevActive;
    s->pNextActive = s->pPrevActive = nullptr;
}

void GMvGlyphSlotQueue::unlinkBand(GMvGlyphDynaSlot* s)
{
    s->pPrevInBand->pNextInBand = s->pNextInBand;
    s->pNextInBand->pPrevInBand = s->pPrevInBand;
}

void GMvGlyphSlotQueue::insertBandAfter(GMvGlyphDynaSlot* pos, GMvGlyphDynaSlot* s)
{
    s->pPrevInBand = pos;
    s->pNextInBand = pos->pNextInBand;
    pos->pNextInBand->pPrevInBand = s;
    pos->pNextInBand = s;
}

void GMvGlyphSlotQueue::insertBandBefore(GMvGlyphDynaSlot* pos, GMvGlyphDynaSlot* s)
{
    insertBandAfter(pos->pPrevInBand, s);
}

void GMvGlyphSlotQueue::deactivate(GMvGlyphDynaSlot* s)
{
    if (s->IsFull()) return;
    unlinkActive(s);
    s->TextureId |= GMvGlyphDynaSlot::SlotFull;
}

void GMvGlyphSlotQueue::reactivate(GMvGlyphDynaSlot* s)
{
    if (!s->IsFull()) return;
    s->TextureId &= uint16_t(~GMvGlyphDynaSlot::SlotFull);
    pushActive(s);
}

bool GMvGlyphSlotQueue::stackGrow() const
{
    {
        const unsigned capacity = StackCapacity ? StackCapacity * 2 : 64;
        if (size_t(capacity) * sizeof(void*) > 0x7FFFFFFFu) return false;
        auto* stack = static_cast<const GMvGlyphNode**>(
            G_AllocLocalOrGlobal(this, unsigned(capacity * sizeof(void*)), 261));
        if (!stack) return false;
        if (StackSize) memcpy(static_cast<void*>(stack), pStack, StackSize * sizeof(void*));
        GMemoryHeap::Free(pStack);
        pStack = stack;
        StackCapacity = capacity;
    }
    return true;
}

// ---- allocation ----

GMvGlyphNode* GMvGlyphSlotQueue::AllocateGlyph(const GMvGlyphParam& param, unsigned w, unsigned h)
{
    if (h > MaxSlotHeight || w == 0 || h == 0 || w > TextureWidth) return nullptr;
    // A null font would read as a free rectangle, and a second node under one
    // key would leave the table pointing at a freed node after eviction.
    if (!param.pFont || FindGlyph(param)) return nullptr;
    MinSlotSpace = std::min(MinSlotSpace, h);
    MinSlotSpace = std::min(MinSlotSpace, w);

    GMvGlyphNode* node = findSpaceInSlots(w, h);
    if (!node) node = allocateNewSlot(w, h);
    if (!node) node = extrudeOldSlot(w, h);
    if (!node) return nullptr;

    node->Param = param;
    node->OriginX = node->OriginY = 0;
    // At the first glyph the table takes a size a queue of text soon needs,
    // one glyph per band-high square of the textures: doubling up from a few
    // slots rehashed every entry again and again while the first screen of
    // text filled it. Failing is harmless; Add grows the table as it must.
    if (!GlyphHash.GetTableSize()) GlyphHash.Reserve(FirstTableGlyphs);
    if (!GlyphHash.Add(param, node)) {
        node->Param.pFont = nullptr;
        node->pSlot->ForgetFreeSpace();
        return nullptr;
    }
    SendToBack(node->pSlot);
    return node;
}

void GMvGlyphSlotQueue::ReleaseGlyph(GMvGlyphNode* node)
{
    if (!node || node->IsFree()) return;
    GMvGlyphNode* const* registered = GlyphHash.Get(node->Param);
    if (registered && *registered == node) GlyphHash.Remove(node->Param);
    node->Param.pFont = nullptr;
    node->pSlot->ForgetFreeSpace();
    reactivate(node->pSlot);
}

GMvGlyphNode* GMvGlyphSlotQueue::fillSlot(GMvGlyphDynaSlot* s, unsigned w, unsigned h)
{
    // One branch for both tests, which is rarely taken: the width test alone
    // passes for about every other slot, in no pattern.
    GMvGlyphNode* root = s->pRoot;
    if ((2 * w < s->W) & root->IsFree()) {
        if (!root->pChild1 && !root->pChild2) {
            splitSlot(s, w);
        } else if (root->pChild1 && !root->pChild2 && root->H == s->pBand->H && 2 * w < root->W) {
            const bool atLeft = root->X == s->X;
            const bool atRight = unsigned(root->X) + root->W == unsigned(s->X) + s->W;
            if (atLeft != atRight) splitGlyph(s, atLeft, w);
        }
    }
    GMvGlyphNode* node = nullptr;
    if (FitsIn(w, h, s->FreeW, s->FreeH)) {
        unsigned freeW, freeH;
        node = packGlyph(w, h, s->pRoot, &freeW, &freeH);
        if (node) {
            s->ForgetFreeSpace();
        } else {
            s->FreeW = uint16_t(freeW);
            s->FreeH = uint16_t(freeH);
        }
    }
    if (!node && s->FailCount < 0xFFFF) ++s->FailCount;
    if (s->FailCount > FailLimit) {
        deactivate(s);
    } else if (s->FailCount && node) {
        --s->FailCount;
    }
    return node;
}

GMvGlyphNode* GMvGlyphSlotQueue::packGlyph(unsigned w, unsigned h, GMvGlyphNode* root, unsigned* freeW,
                                           unsigned* freeH)
{
    // Depth first, first child before second, as a recursive walk would go;
    // only second children wait on the stack. A failed walk reports the
    // largest free sizes it met. The stack and the sizes stay in locals:
    // most walks are a few nodes, and the members would be stored at every
    // step.
    const GMvGlyphNode** stack = pStack;
    unsigned size = 0, maxW = 0, maxH = 0;
    GMvGlyphNode* node = root;
    for (;;) {
        if (!node->IsFree()) {
            GMvGlyphNode* const first = node->pChild1;
            GMvGlyphNode* const second = node->pChild2;
            if (first) {
                if (second) {
                    if (size == StackCapacity) {
                        StackSize = size;
                        if (!stackGrow()) {
                            *freeW = *freeH = GMvGlyphDynaSlot::Unknown;
                            return nullptr;
                        }
                        stack = pStack;
                    }
                    stack[size++] = second;
                }
                node = first;
                continue;
            }
            if (second) {
                node = second;
                continue;
            }
        } else if (FitsIn(w, h, node->W, node->H)) {
            break;
        } else {
            maxW = std::max<unsigned>(maxW, node->W);
            maxH = std::max<unsigned>(maxH, node->H);
        }
        if (!size) {
            *freeW = maxW;
            *freeH = maxH;
            return nullptr;
        }
        node = const_cast<GMvGlyphNode*>(stack[--size]);
    }

    const unsigned dw = node->W - w;
    const unsigned dh = node->H - h;
    if (dw >= MinSlotSpace || dh >= MinSlotSpace) {
        GMvGlyphNode* first = NodeAllocator.Alloc(*node);
        if (first) {
            // The first remainder carries the tree of a slot this one absorbed.
            first->pChild1 = node->pChild1;
            first->pChild2 = nullptr;
            GMvGlyphNode* second = nullptr;
            if (dh < dw) {
                first->X = uint16_t(node->X + w);
                first->W = uint16_t(dw);
                if (dh >= MinSlotSpace && (second = NodeAllocator.Alloc(*node)) != nullptr) {
                    second->Y = uint16_t(node->Y + h);
                    second->H = uint16_t(dh);
                    second->W = uint16_t(w);
                }
            } else {
                first->Y = uint16_t(node->Y + h);
                first->H = uint16_t(dh);
                if (dw >= MinSlotSpace && (second = NodeAllocator.Alloc(*node)) != nullptr) {
                    second->X = uint16_t(node->X + w);
                    second->W = uint16_t(dw);
                    second->H = uint16_t(h);
                }
            }
            if (second) second->pChild1 = second->pChild2 = nullptr;
            node->pChild1 = first;
            node->pChild2 = second;
        }
    }
    node->W = uint16_t(w);
    node->H = uint16_t(h);
    return node;
}

GMvGlyphNode* GMvGlyphSlotQueue::findSpaceInSlots(unsigned w, unsigned h)
{
    // Newest first; a slot may leave the list while it is tried.
    for (GMvGlyphDynaSlot* s = ActiveSlots.pPrevActive; s != &ActiveSlots;) {
        GMvGlyphDynaSlot* prev = s->pPrevActive;
        if (GMvGlyphNode* node = fillSlot(s, w, h)) return node;
        s = prev;
    }
    return nullptr;
}

GMvGlyphNode* GMvGlyphSlotQueue::allocateNewSlot(unsigned w, unsigned h)
{
    GMvGlyphBand* band = nullptr;
    if (NumUsedBands && Bands[NumUsedBands - 1].RightSpace >= w) {
        band = &Bands[NumUsedBands - 1];
    } else {
        if (NumUsedBands >= NumBands) return nullptr;
        openBand(NumUsedBands++);
        band = &Bands[NumUsedBands - 1];
        if (band->RightSpace < w) return nullptr;
    }
    const unsigned space = band->RightSpace;
    // A leftover narrower than the glyph goes to the slot.
    const unsigned width = space - w < w ? space : w;
    GMvGlyphDynaSlot* s = initNewSlot(band, TextureWidth - space, width);
    if (!s) return nullptr;
    band->RightSpace = uint16_t(space - width);
    pushBack(s);
    ++NumSlots;
    insertBandBefore(&band->BandSlots, s);
    pushActive(s);
    return fillSlot(s, w, h);
}

GMvGlyphNode* GMvGlyphSlotQueue::extrudeOldSlot(unsigned w, unsigned h)
{
    // Whole slots near the least recently used end first, merging a narrow
    // one into its neighbour.
    settleOrder();
    const unsigned limit = NumSlots / 2 + 1;
    GMvGlyphDynaSlot* s = Slots.pNext;
    for (unsigned i = 0; i < limit && s != &Slots; ++i) {
        GMvGlyphDynaSlot* next = s->pNext;
        if (!s->IsLocked()) {
            if (s->W >= w) {
                releaseSlot(s);
                return fillSlot(s, w, h);
            }
            if (GMvGlyphDynaSlot* merged = mergeSlotWithNeighbor(s)) {
                if (merged->pRoot->W >= w) return fillSlot(merged, w, h);
                break;
            }
        }
        s = next;
    }

    // Runs of unlocked neighbours from the least recently used half.
    for (s = Slots.pNext; s != &Slots; s = s->pNext) {
        if (s->IsLocked()) continue;
        GMvGlyphBand* band = s->pBand;
        unsigned sum = 0;
        for (GMvGlyphDynaSlot* t = s; t != &band->BandSlots && !t->IsLocked() && (t == s || checkDistance(t));
             t = t->pNextInBand) {
            if (t->W >= w) {
                releaseSlot(t);
                return fillSlot(t, w, h);
            }
            sum += t->W;
            const bool last = t->pNextInBand == &band->BandSlots;
            if (band->RightSpace != 0 && last && sum + band->RightSpace >= w) {
                sum += band->RightSpace;
                band->RightSpace = 0;
                mergeSlots(s, t, sum);
                return fillSlot(s, w, h);
            }
            if (sum >= w) {
                mergeSlots(s, t, sum);
                return fillSlot(s, w, h);
            }
        }
    }
    return nullptr;
}

bool GMvGlyphSlotQueue::checkDistance(const GMvGlyphDynaSlot* s) const
{
    // In the least recently used half; a tie counts as that half.
    const GMvGlyphDynaSlot* back = s;
    const GMvGlyphDynaSlot* forward = s;
    for (;;) {
        back = back->pPrev;
        if (back == &Slots) return true;
        forward = forward->pNext;
        if (forward == &Slots) return false;
    }
}

GMvGlyphDynaSlot* GMvGlyphSlotQueue::initNewSlot(GMvGlyphBand* band, unsigned x, unsigned w)
{
    GMvGlyphDynaSlot* s = SlotAllocator.Alloc(GMvGlyphDynaSlot{});
    if (!s) return nullptr;
    GMvGlyphNode* n = NodeAllocator.Alloc(GMvGlyphNode{});
    if (!n) {
        SlotAllocator.Free(s);
        return nullptr;
    }
    s->pRoot = n;
    s->pBand = band;
    s->TextureId = band->TextureId;
    s->X = uint16_t(x);
    s->W = uint16_t(w);
    s->FailCount = 0;
    s->ForgetFreeSpace();
    n->pSlot = s;
    n->X = uint16_t(x);
    n->Y = band->Y;
    n->W = uint16_t(w);
    n->H = band->H;
    return s;
}

void GMvGlyphSlotQueue::splitSlot(GMvGlyphDynaSlot* s, unsigned w)
{
    GMvGlyphDynaSlot* n = initNewSlot(s->pBand, s->X + w, s->W - w);
    if (!n) return;
    s->W = uint16_t(w);
    s->pRoot->W = uint16_t(w);
    s->ForgetFreeSpace();
    pushFront(n);
    ++NumSlots;
    insertBandAfter(s, n);
    pushActive(n);
}

void GMvGlyphSlotQueue::splitGlyph(GMvGlyphDynaSlot* s, bool left, unsigned w)
{
    // The unneeded part of the root becomes a slot on the side away from
    // the root's occupied child.
    GMvGlyphNode* root = s->pRoot;
    const unsigned d = root->W - w;
    GMvGlyphDynaSlot* n;
    if (left) {
        n = initNewSlot(s->pBand, root->X, d);
        if (!n) return;
        insertBandBefore(s, n);
        s->X = uint16_t(s->X + d);
        root->X = s->X;
    } else {
        n = initNewSlot(s->pBand, root->X + w, d);
        if (!n) return;
        insertBandAfter(s, n);
    }
    root->W = uint16_t(w);
    s->W = uint16_t(s->W - d);
    s->ForgetFreeSpace();
    pushFront(n);
    ++NumSlots;
    pushActive(n);
}

GMvGlyphDynaSlot* GMvGlyphSlotQueue::mergeSlotWithNeighbor(GMvGlyphDynaSlot* p)
{
    GMvGlyphBand* band = p->pBand;
    GMvGlyphDynaSlot* n;
    bool right;
    if (p->pNextInBand != &band->BandSlots) {
        n = p->pNextInBand;
        right = true;
    } else if (p->pPrevInBand != &band->BandSlots) {
        n = p->pPrevInBand;
        right = false;
    } else {
        return nullptr;
    }

    releaseSlot(p);
    unlink(p);
    --NumSlots;
    if (!p->IsFull()) unlinkActive(p);
    unlinkBand(p);
    GMvGlyphNode* pRoot = p->pRoot;
    const unsigned px = p->X;
    const unsigned pw = p->W;
    SlotAllocator.Free(p);

    GMvGlyphNode* root = n->pRoot;
    const bool touches = right ? px + pw == root->X : unsigned(root->X) + root->W == px;
    if (root->IsFree() && !root->pChild2 && root->H == band->H && touches) {
        NodeAllocator.Free(pRoot);
        if (right) root->X = uint16_t(px);
        root->W = uint16_t(root->W + pw);
    } else {
        // The freed rectangle becomes the root, holding the old tree as its first child.
        pRoot->pChild1 = root;
        pRoot->pChild2 = nullptr;
        pRoot->pSlot = n;
        pRoot->X = uint16_t(px);
        pRoot->Y = band->Y;
        pRoot->W = uint16_t(pw);
        pRoot->H = band->H;
        n->pRoot = pRoot;
    }
    if (right) n->X = uint16_t(px);
    n->W = uint16_t(n->W + pw);
    n->ForgetFreeSpace();
    if (n->IsFull()) {
        n->FailCount = 0;
        reactivate(n);
    }
    return n;
}

void GMvGlyphSlotQueue::mergeSlots(GMvGlyphDynaSlot* s, GMvGlyphDynaSlot* t, unsigned width)
{
    releaseSlot(s);
    if (s != t) {
        for (GMvGlyphDynaSlot* u = s->pNextInBand;;) {
            GMvGlyphDynaSlot* next = u->pNextInBand;
            const bool done = u == t;
            releaseSlot(u);
            NodeAllocator.Free(u->pRoot);
            unlink(u);
            --NumSlots;
            if (!u->IsFull()) unlinkActive(u);
            unlinkBand(u);
            SlotAllocator.Free(u);
            if (done) break;
            u = next;
        }
    }
    s->W = uint16_t(width);
    s->pRoot->W = uint16_t(width);
    s->ForgetFreeSpace();
    unlink(s);
    pushFront(s);
}

void GMvGlyphSlotQueue::releaseSlot(GMvGlyphDynaSlot* s)
{
    GMvGlyphNode* root = s->pRoot;
    releaseGlyphTree(root->pChild1);
    releaseGlyphTree(root->pChild2);
    if (!root->IsFree()) GlyphHash.Remove(root->Param);
    GMvGlyphBand* band = s->pBand;
    if (band->RightSpace != 0 && s->pNextInBand == &band->BandSlots) {
        s->W = uint16_t(s->W + band->RightSpace);
        band->RightSpace = 0;
    }
    root->Param.pFont = nullptr;
    root->pChild1 = root->pChild2 = nullptr;
    root->X = s->X;
    root->Y = band->Y;
    root->W = s->W;
    root->H = band->H;
    s->FailCount = 0;
    s->ForgetFreeSpace();
    reactivate(s);
}

void GMvGlyphSlotQueue::releaseGlyphTree(GMvGlyphNode* node)
{
    // Rotating first children away frees any tree without a stack.
    while (node) {
        if (GMvGlyphNode* left = node->pChild1) {
            node->pChild1 = left->pChild2;
            left->pChild2 = node;
            node = left;
        } else {
            GMvGlyphNode* next = node->pChild2;
            if (!node->IsFree()) GlyphHash.Remove(node->Param);
            NodeAllocator.Free(node);
            node = next;
        }
    }
}

// ---- queries and clean-up ----

bool GMvGlyphSlotQueue::findFontInSlot(const GMvGlyphNode* root, const GMvFontResource* font) const
{
    StackSize = 0;
    if (!stackPush(root)) return false;
    while (StackSize) {
        const GMvGlyphNode* node = pStack[--StackSize];
        if (node->Param.pFont == font) return true;
        if (node->pChild2 && !stackPush(node->pChild2)) return false;
        if (node->pChild1 && !stackPush(node->pChild1)) return false;
    }
    return false;
}

unsigned GMvGlyphSlotQueue::computeGlyphArea(const GMvGlyphNode* root) const
{
    unsigned area = 0;
    StackSize = 0;
    if (!stackPush(root)) return 0;
    while (StackSize) {
        const GMvGlyphNode* node = pStack[--StackSize];
        if (!node->IsFree()) area += unsigned(node->W) * node->H;
        if (node->pChild2 && !stackPush(node->pChild2)) break;
        if (node->pChild1 && !stackPush(node->pChild1)) break;
    }
    return area;
}

unsigned GMvGlyphSlotQueue::ComputeUsedArea() const
{
    unsigned area = 0;
    for (const GMvGlyphDynaSlot* s = SlotsBegin(); s != SlotsEnd(); s = s->pNext) area += computeGlyphArea(s->pRoot);
    return area;
}

void GMvGlyphSlotQueue::CleanUpFont(const GMvFontResource* font)
{
    if (!font) return;
    settleOrder();
    for (GMvGlyphDynaSlot* s = Slots.pNext; s != &Slots;) {
        GMvGlyphDynaSlot* next = s->pNext;
        if (findFontInSlot(s->pRoot, font)) {
            releaseSlot(s);
            unlink(s);
            pushFront(s);
        }
        s = next;
    }
}

void GMvGlyphSlotQueue::CleanUpTexture(unsigned textureIndex)
{
    settleOrder();
    for (GMvGlyphDynaSlot* s = Slots.pNext; s != &Slots;) {
        GMvGlyphDynaSlot* next = s->pNext;
        if (s->GetTextureIndex() == textureIndex) {
            releaseSlot(s);
            unlink(s);
            pushFront(s);
        }
        s = next;
    }
}

void GMvGlyphSlotQueue::UnlockAllGlyphs()
{
    // Every frame comes here: both lists, the order left as it is.
    for (GMvGlyphDynaSlot* list : {&Slots, &UsedSlots})
        for (GMvGlyphDynaSlot* s = list->pNext; s != list; s = s->pNext)
            s->TextureId &= uint16_t(~GMvGlyphDynaSlot::SlotLocked);
}

void GMvGlyphSlotQueue::VisitGlyphs(GMvGlyphSlotVisitor* visitor) const
{
    if (!visitor) return;
    const_cast<NodeHash&>(GlyphHash).ForEach([visitor](const GMvGlyphParam& key, GMvGlyphNode* node) {
        const GRect<float> rect(float(node->X), float(node->Y), float(node->X + node->W), float(node->Y + node->H));
        visitor->Visit(key, rect, node->pSlot->GetTextureIndex());
    });
}
