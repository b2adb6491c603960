#include "movieplayer/display/display_list.h"

#include <climits>
#include <cstring>

#include "movieplayer/display/display_context.h"
#include "movieplayer/kernel/utf8_util.h"

int GMvDisplayList::UnloadParkingDepth(int depth)
{
    const int64_t parked = -2 - int64_t(depth);
    return parked < INT_MIN ? INT_MIN : int(parked);
}

GMvDisplayList::~GMvDisplayList()
{
    while (!Entries.empty()) {
        GMvCharacter* ch = Entries.back();
        Entries.pop_back();
        ch->Release();
    }
}

unsigned GMvDisplayList::LowerBound(int depth) const
{
    unsigned lo = 0, hi = unsigned(Entries.size());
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

namespace {

// The key of a name in the index: each character lowered, as names compare
// below version 7 (an exact match from 7 on is among the same candidates).
std::string FoldedNameKey(const char* name)
{
    std::string key;
    if (!name) return key;
    for (const char* p = name;;) {
        const uint32_t c = GUTF8Util::DecodeNextChar(&p);
        if (c == 0) break;
        char buffer[8];
        int n = 0;
        GUTF8Util::EncodeChar(buffer, &n, uint32_t(G_towlower(wchar_t(c))));
        key.append(buffer, size_t(n));
    }
    return key;
}

}  // namespace

void GMvDisplayList::IndexEntry(GMvCharacter* ch)
{
    if (!ch->IsScriptCharacter()) return;
    std::string key = FoldedNameKey(ch->GetCharacterName());
    if (key.empty()) return;
    NameIndex[key].push_back(ch);
    IndexedKeys[ch] = std::move(key);
}

void GMvDisplayList::UnindexEntry(GMvCharacter* ch)
{
    const auto k = IndexedKeys.find(ch);
    if (k == IndexedKeys.end()) return;
    const auto it = NameIndex.find(k->second);
    if (it != NameIndex.end()) {
        std::vector<GMvCharacter*>& list = it->second;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == ch) {
                list.erase(list.begin() + std::ptrdiff_t(i));
                break;
            }
        if (list.empty()) NameIndex.erase(it);
    }
    IndexedKeys.erase(k);
}

bool GMvDisplayList::Contains(const GMvCharacter* ch) const
{
    for (unsigned i = LowerBound(ch->Depth); i < Entries.size() && Entries[i]->Depth == ch->Depth; ++i)
        if (Entries[i] == ch) return true;
    return false;
}

void GMvDisplayList::OnNameChanged(GMvCharacter* ch)
{
    if (!ch) return;
    pCachedName = nullptr;
    UnindexEntry(ch);
    if (Contains(ch)) IndexEntry(ch);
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
    Entries.insert(Entries.begin() + i, ch);
    IndexEntry(ch);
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
    // Park it where drawing and advancing skip it until its owner removes it.
    Entries.erase(Entries.begin() + index);
    ch->Depth = UnloadParkingDepth(ch->Depth);
    Entries.insert(Entries.begin() + LowerBound(ch->Depth), ch);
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
    for (unsigned i = LowerBound(ch->Depth); i < Entries.size() && Entries[i]->Depth == ch->Depth; ++i) {
        if (Entries[i] == ch) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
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
    NameIndex.clear();
    IndexedKeys.clear();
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
        Entries.erase(Entries.begin() + i1);
        ch->Depth = depth2;
        Entries.insert(Entries.begin() + to, ch);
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

namespace {

bool DisplayNamesEqualFolded(const char* a, const char* b)
{
    for (;;) {
        const uint32_t ca = GUTF8Util::DecodeNextChar(&a);
        const uint32_t cb = GUTF8Util::DecodeNextChar(&b);
        if (ca != cb && G_towlower(wchar_t(ca)) != G_towlower(wchar_t(cb))) return false;
        if (ca == 0) return true;
    }
}

bool DisplayNamesEqual(const char* a, const char* b, unsigned version)
{
    return version < 7 ? DisplayNamesEqualFolded(a, b) : std::strcmp(a, b) == 0;
}

}  // namespace

GMvCharacter* GMvDisplayList::GetCharacterByName(const char* name, unsigned version)
{
    if (!name || !*name) return nullptr;
    if (pCachedName && DisplayNamesEqual(pCachedName->GetCharacterName(), name, version)) return pCachedName;
    pCachedName = nullptr;
    const auto it = NameIndex.find(FoldedNameKey(name));
    if (it == NameIndex.end()) return nullptr;
    // The first in display order among those whose name matches.
    GMvCharacter* found = nullptr;
    size_t foundAt = 0;
    for (GMvCharacter* ch : it->second) {
        if (!DisplayNamesEqual(ch->GetCharacterName(), name, version)) continue;
        for (unsigned i = LowerBound(ch->Depth); i < Entries.size() && Entries[i]->Depth == ch->Depth; ++i)
            if (Entries[i] == ch) {
                if (!found || i < foundAt) found = ch, foundAt = i;
                break;
            }
    }
    pCachedName = found;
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
