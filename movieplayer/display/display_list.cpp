#include "movieplayer/display/display_list.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "movieplayer/display/display_context.h"
#include "movieplayer/kernel/utf8_util.h"

int GMvDisplayList::UnloadParkingDepth(int depth)
{
    // Mirrored below -1 (script depth d waits at -32769 - d); -1 itself is
    // the depth of unplaced instances and level roots, so depth 0 goes one lower.
    const int64_t parked = depth == 0 ? -2 : -1 - int64_t(depth);
    return parked < INT_MIN ? INT_MIN : int(parked);
}

GMvDisplayList::~GMvDisplayList()
{
    ClearNameIndex();  // the characters may outlive the list
    while (!Entries.empty()) {
        GMvCharacter* ch = Entries.back();
        Entries.pop_back();
        ch->Release();
    }
}

unsigned GMvDisplayList::LowerBound(int depth) const
{
    // Scripts and timelines most often place at the top, and rename what
    // they just placed: the last two entries answer without a search.
    const unsigned n = unsigned(Entries.size());
    if (n == 0 || Entries[n - 1]->Depth < depth) return n;
    if (n == 1 || Entries[n - 2]->Depth < depth) return n - 1;
    unsigned lo = 0, hi = n - 2;
    while (lo < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        if (DepthLess(Entries[mid], depth))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int GMvDisplayList::FindEntry(int depth, uint32_t id) const
{
    for (unsigned i = LowerBound(depth); i < Entries.size() && Entries[i]->Depth == depth; ++i)
        if (id == GMvCharPosInfo::InvalidId || Entries[i]->Id == id) return int(i);
    return -1;
}

int GMvDisplayList::IndexOf(const GMvCharacter* ch) const
{
    for (unsigned i = LowerBound(ch->Depth); i < Entries.size() && Entries[i]->Depth == ch->Depth; ++i)
        if (Entries[i] == ch) return int(i);
    return -1;
}

bool GMvDisplayList::DisplaysBefore(const GMvCharacter* a, const GMvCharacter* b) const
{
    if (a->Depth != b->Depth) return a->Depth < b->Depth;
    return IndexOf(a) < IndexOf(b);
}

namespace {

// The hash of a name with each character lowered as member names fold, as
// names compare below version 7 (an exact match from 7 on is among the same
// candidates): names equal under either rule hash alike. ASCII folds without
// the case tables, to the same letters.
uint32_t FoldedNameHash(const char* name)
{
    uint32_t h = 2166136261u;
    for (const char* p = name;;) {
        uint32_t c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            if (c == 0) break;
            ++p;
            if (c - 'A' < 26u) c += 'a' - 'A';
        } else {
            c = G_NameLowerChar(GUTF8Util::DecodeNextChar(&p));
        }
        h = (h ^ c) * 16777619u;
    }
    // The index masks the low bits: spread the high ones into them.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h ? h : 1;  // 0 marks a character that is not indexed
}

}  // namespace

void GMvDisplayList::PlaceInNameIndex(GMvCharacter* ch, uint32_t hash)
{
    if ((size_t(NameCount) + 1) * 2 > NameSlots.size()) {
        // At most half full, so that a search for an absent name stops soon.
        // The new table is made in place, where the allocator finds the
        // list's heap (assign would build it in a temporary).
        decltype(NameSlots) old;
        old.swap(NameSlots);
        NameSlots.resize(std::max<size_t>(16, old.size() * 2), NameSlot{nullptr, 0});
        const size_t mask = NameSlots.size() - 1;
        for (const NameSlot& s : old) {
            if (!s.Char) continue;
            size_t i = s.Hash & mask;
            while (NameSlots[i].Char) i = (i + 1) & mask;
            NameSlots[i] = s;
        }
    }
    const size_t mask = NameSlots.size() - 1;
    size_t i = hash & mask;
    while (NameSlots[i].Char) i = (i + 1) & mask;
    NameSlots[i] = NameSlot{ch, hash};
    ++NameCount;
}

void GMvDisplayList::IndexEntry(GMvCharacter* ch)
{
    // Indexed already: by another list, were it placed in two; its slot
    // stays there, so that no list ever keeps a character it let go.
    if (ch->NameIndexHash || !ch->IsScriptCharacter()) return;
    const char* name = ch->GetCharacterName();
    if (!name || !*name) return;
    ch->NameIndexHash = FoldedNameHash(name);
    PlaceInNameIndex(ch, ch->NameIndexHash);
}

void GMvDisplayList::UnindexEntry(GMvCharacter* ch)
{
    const uint32_t hash = ch->NameIndexHash;
    if (!hash || NameSlots.empty()) return;
    const size_t mask = NameSlots.size() - 1;
    size_t i = hash & mask;
    while (NameSlots[i].Char && NameSlots[i].Char != ch) i = (i + 1) & mask;
    if (!NameSlots[i].Char) return;  // another list's
    ch->NameIndexHash = 0;
    // Close the gap: a later slot of the run whose home is not between the
    // gap and itself moves into it, so that no search stops short.
    for (size_t j = (i + 1) & mask; NameSlots[j].Char; j = (j + 1) & mask) {
        const size_t home = NameSlots[j].Hash & mask;
        if (((j - home) & mask) >= ((j - i) & mask)) {
            NameSlots[i] = NameSlots[j];
            i = j;
        }
    }
    NameSlots[i] = NameSlot{nullptr, 0};
    --NameCount;
}

void GMvDisplayList::ClearNameIndex()
{
    for (const NameSlot& s : NameSlots)
        if (s.Char) s.Char->NameIndexHash = 0;
    decltype(NameSlots)().swap(NameSlots);
    NameCount = 0;
}

void GMvDisplayList::OnNameChanged(GMvCharacter* ch)
{
    if (!ch) return;
    pCachedName = nullptr;
    if (IndexOf(ch) < 0) return;
    UnindexEntry(ch);
    IndexEntry(ch);
}

void GMvDisplayList::MoveEntry(unsigned from, unsigned to)
{
    // Only the entries between the two places shift.
    const auto at = Entries.begin();
    if (from < to)
        std::rotate(at + from, at + from + 1, at + to + 1);
    else if (to < from)
        std::rotate(at + to, at + from, at + from + 1);
}

void GMvDisplayList::InsertEntry(unsigned index, GMvCharacter* ch)
{
    Entries.insert(Entries.begin() + index, ch);
    IndexEntry(ch);
}

void GMvDisplayList::RemoveAt(unsigned index)
{
    GMvCharacter* ch = Entries[index];
    UnindexEntry(ch);
    Entries.erase(Entries.begin() + index);
    pCachedName = nullptr;
    ch->Release();
}

void GMvDisplayList::AddDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch, unsigned addFlags)
{
    if (!ch) return;
    unsigned i = LowerBound(pos.Depth);
    pCachedName = nullptr;
    if ((addFlags & Add_Replace) && i < Entries.size() && Entries[i]->Depth == pos.Depth) {
        UnloadEntryAtIndex(i);
        i = LowerBound(pos.Depth);
    }
    ch->Depth = pos.Depth;
    ch->Cxform = pos.Cxform;
    ch->UpdateAlphaFlag();
    ch->Matrix = pos.Matrix;
    ch->Ratio = pos.Ratio;
    ch->ClipDepth = pos.ClipDepth;
    ch->SetBlendMode(GRenderer::BlendType(pos.BlendMode));
    if (pos.pTextFilter) ch->SetFilters(*pos.pTextFilter);
    ch->AddRef();
    InsertEntry(i, ch);
    ch->OnEventLoad();
}

void GMvDisplayList::MoveDisplayObject(const GMvCharPosInfo& pos)
{
    const unsigned i = LowerBound(pos.Depth);
    if (i >= Entries.size() || Entries[i]->Depth != pos.Depth) return;
    GMvCharacter* ch = Entries[i];
    ch->SetMarkedForRemove(false);
    if (!ch->GetAcceptAnimMoves()) return;
    if (pos.Flags & GMvCharPosInfo::Flag_HasCxform) {
        ch->Cxform = pos.Cxform;
        ch->UpdateAlphaFlag();
    }
    if (pos.Flags & GMvCharPosInfo::Flag_HasMatrix) ch->Matrix = pos.Matrix;
    if (pos.Flags & GMvCharPosInfo::Flag_HasBlendMode) ch->SetBlendMode(GRenderer::BlendType(pos.BlendMode));
    if (pos.pTextFilter) ch->SetFilters(*pos.pTextFilter);
    ch->Ratio = pos.Ratio;
}

void GMvDisplayList::ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch)
{
    if (!ch) return;
    const unsigned i = LowerBound(pos.Depth);
    if (i >= Entries.size() || Entries[i]->Depth != pos.Depth) {
        AddDisplayObject(pos, ch, Add_Replace);
        return;
    }
    GMvCharacter* old = Entries[i];  // the entry's reference moves to the local
    ch->Depth = pos.Depth;
    ch->Restart();
    old->SetMarkedForRemove(false);
    ch->AddRef();
    UnindexEntry(old);
    Entries[i] = ch;
    IndexEntry(ch);
    ch->Cxform = (pos.Flags & GMvCharPosInfo::Flag_HasCxform) ? pos.Cxform : old->Cxform;
    ch->UpdateAlphaFlag();
    ch->Matrix = (pos.Flags & GMvCharPosInfo::Flag_HasMatrix) ? pos.Matrix : old->Matrix;
    ch->SetBlendMode((pos.Flags & GMvCharPosInfo::Flag_HasBlendMode) ? GRenderer::BlendType(pos.BlendMode)
                                                                      : old->GetBlendMode());
    ch->Ratio = pos.Ratio;
    ch->ClipDepth = pos.ClipDepth;
    if (pos.pTextFilter) ch->SetFilters(*pos.pTextFilter);
    old->OnEventUnload();
    pCachedName = nullptr;
    old->Release();
}

void GMvDisplayList::ReplaceDisplayObjectAtIndex(unsigned index, GMvCharacter* ch)
{
    if (index >= Entries.size() || !ch) return;
    ch->AddRef();
    UnindexEntry(Entries[index]);
    Entries[index]->Release();
    Entries[index] = ch;
    IndexEntry(ch);
    pCachedName = nullptr;
}

bool GMvDisplayList::UnloadEntryAtIndex(unsigned index)
{
    if (index >= Entries.size()) return false;
    GMvCharacter* ch = Entries[index];
    if (ch->IsMarkedForRemove()) return false;
    if (ch->OnUnloading()) {
        ch->OnEventUnload();
        RemoveAt(index);
        return true;
    }
    if (ch->Depth < 0) return false;
    // Park it where drawing and advancing skip it until its owner removes
    // it: below every depth in use, ch's own included.
    const int parked = UnloadParkingDepth(ch->Depth);
    MoveEntry(index, LowerBound(parked));
    ch->Depth = parked;
    pCachedName = nullptr;
    return false;
}

void GMvDisplayList::RemoveDisplayObject(int depth, uint32_t id)
{
    const int i = FindEntry(depth, id);
    if (i < 0) return;
    GMvCharacter* hold = Entries[unsigned(i)];
    hold->AddRef();
    UnloadEntryAtIndex(unsigned(i));
    hold->Release();
}

bool GMvDisplayList::RemoveCharacter(GMvCharacter* ch)
{
    if (!ch) return false;
    const int i = IndexOf(ch);
    if (i < 0) return false;
    RemoveAt(unsigned(i));
    return true;
}

void GMvDisplayList::MarkForRemoval(int depth, uint32_t id)
{
    const int i = FindEntry(depth, id);
    if (i >= 0) Entries[unsigned(i)]->SetMarkedForRemove(true);
}

void GMvDisplayList::MarkAllEntriesForRemoval(unsigned targetFrame)
{
    for (GMvCharacter* ch : Entries)
        if (ch->Depth >= 0 && ch->Depth <= TimelineDepthMax && ch->CreateFrame > targetFrame)
            ch->SetMarkedForRemove(true);
}

void GMvDisplayList::UnloadMarkedObjects()
{
    for (unsigned i = 0; i < Entries.size();) {
        GMvCharacter* ch = Entries[i];
        if (ch->IsMarkedForRemove()) {
            ch->SetMarkedForRemove(false);
            // Parked entries move toward the front, so the walk never meets them again.
            if (UnloadEntryAtIndex(i)) continue;
        }
        ++i;
    }
    pCachedName = nullptr;
}

bool GMvDisplayList::UnloadAll()
{
    pCachedName = nullptr;
    bool all = true;
    for (unsigned i = 0; i < Entries.size();) {
        if (UnloadEntryAtIndex(i)) continue;
        all = false;
        ++i;
    }
    return all;
}

void GMvDisplayList::Clear()
{
    for (GMvCharacter* ch : Entries) {
        ch->OnEventUnload();
        ch->SetParent(nullptr);
    }
    pCachedName = nullptr;
    ClearNameIndex();
    while (!Entries.empty()) {
        GMvCharacter* ch = Entries.back();
        Entries.pop_back();
        ch->Release();
    }
}

bool GMvDisplayList::SwapDepths(int depth1, int depth2)
{
    if (depth1 == depth2) return true;
    const int i1 = GetDisplayIndex(depth1);
    if (i1 < 0) return false;
    const int i2 = GetDisplayIndex(depth2);
    if (i2 >= 0) {
        std::swap(Entries[unsigned(i1)], Entries[unsigned(i2)]);
        Entries[unsigned(i1)]->Depth = depth1;
        Entries[unsigned(i2)]->Depth = depth2;
    } else {
        GMvCharacter* ch = Entries[unsigned(i1)];
        unsigned to = LowerBound(depth2);
        if (unsigned(i1) < to) --to;
        MoveEntry(unsigned(i1), to);
        ch->Depth = depth2;
    }
    pCachedName = nullptr;
    return true;
}

int GMvDisplayList::GetDisplayIndex(int depth) const
{
    const unsigned i = LowerBound(depth);
    return (i < Entries.size() && Entries[i]->Depth == depth) ? int(i) : -1;
}

GMvCharacter* GMvDisplayList::GetCharacterAtDepth(int depth, bool* markedForRemove) const
{
    const int i = GetDisplayIndex(depth);
    if (i < 0) return nullptr;
    GMvCharacter* ch = Entries[unsigned(i)];
    if (markedForRemove) *markedForRemove = ch->IsMarkedForRemove();
    return ch;
}

GMvCharacter* GMvDisplayList::GetCharacterAtDepthAndUnmark(int depth)
{
    const int i = GetDisplayIndex(depth);
    if (i < 0) return nullptr;
    Entries[unsigned(i)]->SetMarkedForRemove(false);
    return Entries[unsigned(i)];
}

bool GMvDisplayList::NamesEqualFolded(const char* a, const char* b)
{
    for (;;) {
        const uint32_t ca = GUTF8Util::DecodeNextChar(&a);
        const uint32_t cb = GUTF8Util::DecodeNextChar(&b);
        if (ca != cb && G_NameLowerChar(ca) != G_NameLowerChar(cb)) return false;
        if (ca == 0) return true;
    }
}

GMvCharacter* GMvDisplayList::FindByName(const char* name, unsigned version)
{
    // A miss keeps the last answer: it stays good until the list changes,
    // and a path's lookups of names that are no child fall in between.
    if (!name || !*name || !NameCount) return nullptr;
    const uint32_t hash = FoldedNameHash(name);
    const size_t mask = NameSlots.size() - 1;
    // The first in display order among those whose name matches.
    GMvCharacter* found = nullptr;
    for (size_t i = hash & mask; NameSlots[i].Char; i = (i + 1) & mask) {
        GMvCharacter* ch = NameSlots[i].Char;
        if (NameSlots[i].Hash != hash || !NamesEqual(ch->GetCharacterName(), name, version)) continue;
        if (!found || DisplaysBefore(ch, found)) found = ch;
    }
    if (!found) return nullptr;
    pCachedName = found;
    CachedExact = version >= 7;
    CachedText[0] = 0;
    const char* text = found->GetCharacterName();
    const size_t length = std::strlen(text);
    if (length < sizeof(CachedText)) std::memcpy(CachedText, text, length + 1);
    return found;
}

void GMvDisplayList::Display(GMvDisplayContext& context)
{
    GRenderer* renderer = context.GetRenderer();
    unsigned masksHere = 0;
    int lastClipDepth = 0;
    // Entries present at the start: drawing must not see the list grow.
    const unsigned count = unsigned(Entries.size());
    for (unsigned i = 0; i < count && i < Entries.size(); ++i) {
        GMvCharacter* ch = Entries[i];
        if (IsParkedDepth(ch->Depth) || !ch->GetVisible() || ch->IsUsedAsMask() || ch->IsTopmostLevelCharacter())
            continue;
        if (masksHere > 0 && int64_t(ch->Depth) > int64_t(lastClipDepth)) {
            context.PopMask();
            --masksHere;
        }
        if (context.MaskTop > context.MaskStackIndex && context.MaskDepth == 0) {
            // Popped masks still in the stencil: take them out by drawing
            // them again in decrement mode.
            const GMatrix2D* savedMatrix = context.pParentMatrix;
            const GRenderer::Cxform* savedCxform = context.pParentCxform;
            while (context.MaskTop > context.MaskStackIndex) {
                const unsigned slot = context.MaskTop - 1;
                if (slot < GMvDisplayContext::MaskStackSize && context.MaskStack[slot]) {
                    GMvCharacter* mask = context.MaskStack[slot];
                    GMatrix2D parentMatrix;
                    if (mask->GetParent()) mask->GetParent()->GetWorldMatrix(&parentMatrix);
                    context.pParentMatrix = &parentMatrix;
                    if (renderer) renderer->BeginSubmitMask(GRenderer::Mask_Decrement);
                    ++context.MaskDepth;
                    mask->Display(context);
                    --context.MaskDepth;
                    if (renderer) renderer->EndSubmitMask();
                    context.MaskStack[slot] = nullptr;
                }
                --context.MaskTop;
            }
            context.pParentMatrix = savedMatrix;
            context.pParentCxform = savedCxform;
        }
        if (ch->ClipDepth != 0 && context.MaskDepth == 0) {
            context.PushAndDrawMask(ch);
            lastClipDepth = ch->ClipDepth;
            ++masksHere;
        } else {
            if (renderer) renderer->PushBlendMode(ch->GetBlendMode());
            ch->Display(context);
            if (renderer) renderer->PopBlendMode();
        }
    }
    while (masksHere > 0) {
        context.PopMask();
        --masksHere;
    }
}

void GMvDisplayList::PropagateMouseEvent(const GMvEventId& id)
{
    for (int64_t i = int64_t(Entries.size()) - 1; i >= 0; --i) {
        if (i >= int64_t(Entries.size())) {
            i = int64_t(Entries.size());
            continue;  // the loop's decrement lands on the new last entry
        }
        // Held: a handler may take the entry out of the list.
        GPtr<GMvCharacter> ch(Entries[size_t(i)]);
        if (ch->GetVisible()) ch->PropagateMouseEvent(id);
    }
}

void GMvDisplayList::PropagateKeyEvent(const GMvEventId& id, int* keyMask)
{
    for (size_t i = 0; i < Entries.size(); ++i) {
        GPtr<GMvCharacter> ch(Entries[i]);
        if (ch->GetVisible()) ch->PropagateKeyEvent(id, keyMask);
    }
}
