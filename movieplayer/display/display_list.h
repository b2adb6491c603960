#pragma once

// The depth-ordered instances placed in one sprite or level root. Timeline
// tags and clip methods add, move, replace, swap and remove through it;
// drawing walks it lowest depth first, applying masks.

#include <cstdint>
#include <cstring>
#include <vector>

#include "movieplayer/display/character.h"
#include "movieplayer/kernel/containers.h"

struct GMvDisplayContext;
class GMvTextFilter;

// One placement's data on its way into a display list.
struct GMvCharPosInfo {
    enum : uint8_t {
        Flag_HasDepth = 0x01,
        Flag_HasId = 0x02,
        Flag_HasMatrix = 0x04,
        Flag_HasCxform = 0x08,
        Flag_HasRatio = 0x10,
        Flag_HasFilters = 0x20,
        Flag_HasClipDepth = 0x40,
        Flag_HasBlendMode = 0x80,
    };
    static constexpr uint32_t InvalidId = 0x40000;  // "any" where an id is searched

    GMvCharPosInfo() = default;
    GMvCharPosInfo(uint32_t id, int depth, bool hasCxform, const GRenderer::Cxform& cxform, bool hasMatrix,
                   const GMatrix2D& matrix, float ratio, uint16_t clipDepth, bool hasBlendMode,
                   GRenderer::BlendType blendMode)
        : Cxform(cxform), Matrix(matrix), Ratio(ratio), Depth(depth), Id(id), ClipDepth(clipDepth),
          BlendMode(uint8_t(blendMode)),
          Flags(uint8_t((hasCxform ? Flag_HasCxform : 0) | (hasMatrix ? Flag_HasMatrix : 0) |
                        (hasBlendMode ? Flag_HasBlendMode : 0)))
    {
    }

    // Not held: the filters belong to the placement record they came from.
    const GMvTextFilter* pTextFilter = nullptr;
    GRenderer::Cxform Cxform;
    GMatrix2D Matrix;
    float Ratio = 0;
    int Depth = 0;
    uint32_t Id = InvalidId;
    uint16_t ClipDepth = 0;
    uint8_t BlendMode = 0;
    uint8_t Flags = 0;
};

class GMvDisplayList {
public:
    // Depths 0..TimelineDepthMax come from timeline tags; scripts place at
    // ScriptDepthBase and up.
    static constexpr int TimelineDepthMax = 16383;
    static constexpr int ScriptDepthBase = 16384;
    enum : unsigned { Add_Replace = 1 };

    // Where an instance waits for its unload handlers: depth d mirrored to
    // -1 - d, except that depth 0 does not land on -1, the depth of unplaced
    // instances. Computed wide and clamped to the lowest depth.
    static int UnloadParkingDepth(int depth);
    // Whether a depth is a parked (unloading) one: such entries are neither
    // drawn nor advanced.
    static bool IsParkedDepth(int depth) { return depth < -1; }

    GMvDisplayList() = default;
    GMvDisplayList(const GMvDisplayList&) = delete;
    GMvDisplayList& operator=(const GMvDisplayList&) = delete;
    ~GMvDisplayList();

    unsigned GetCount() const { return unsigned(Entries.size()); }
    GMvCharacter* GetCharacter(unsigned index) const { return index < Entries.size() ? Entries[index] : nullptr; }

    void AddDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch, unsigned addFlags);
    void MoveDisplayObject(const GMvCharPosInfo& pos);
    void ReplaceDisplayObject(const GMvCharPosInfo& pos, GMvCharacter* ch);
    void ReplaceDisplayObjectAtIndex(unsigned index, GMvCharacter* ch);
    void RemoveDisplayObject(int depth, uint32_t id);
    bool RemoveCharacter(GMvCharacter* ch);
    void MarkForRemoval(int depth, uint32_t id);
    void MarkAllEntriesForRemoval(unsigned targetFrame);
    void UnloadMarkedObjects();
    // True when the entry left the list.
    bool UnloadEntryAtIndex(unsigned index);
    // True when every entry left at once.
    bool UnloadAll();
    void Clear();
    // False only when nothing stands at depth1.
    bool SwapDepths(int depth1, int depth2);

    int GetDisplayIndex(int depth) const;
    GMvCharacter* GetCharacterAtDepth(int depth, bool* markedForRemove = nullptr) const;
    GMvCharacter* GetCharacterAtDepthAndUnmark(int depth);
    int GetLargestDepthInUse() const { return Entries.empty() ? -1 : Entries.back()->Depth; }

    // The first script character (lowest depth) with the name. Below
    // version 7 names compare case-folded, from 7 on exactly.
    GMvCharacter* GetCharacterByName(const char* name, unsigned version)
    {
        // The last answer, when asked again for the same name.
        if (pCachedName && name && (version >= 7 || !CachedExact) &&
            NamesEqual(CachedText[0] ? CachedText : pCachedName->GetCharacterName(), name, version))
            return pCachedName;
        return FindByName(name, version);
    }
    // A character's name has changed: the name index follows it (nothing
    // when it is not in this list).
    void OnNameChanged(GMvCharacter* ch);

    void Display(GMvDisplayContext& context);
    void PropagateMouseEvent(const GMvEventId& id);
    void PropagateKeyEvent(const GMvEventId& id, int* keyMask);

    static bool DepthLess(const GMvCharacter* entry, int depth) { return entry->Depth < depth; }

private:
    // A slot of the name index, open-addressed by the folded name's hash;
    // a null character marks a free slot. Equal names take a slot each.
    struct NameSlot {
        GMvCharacter* Char;
        uint32_t Hash;
    };

    unsigned LowerBound(int depth) const;
    // Index of the entry at depth with the id (InvalidId: the first), or -1.
    int FindEntry(int depth, uint32_t id) const;
    // Index of the entry holding ch, or -1.
    int IndexOf(const GMvCharacter* ch) const;
    void InsertEntry(unsigned index, GMvCharacter* ch);
    // The entry at from to the place it takes at to among the others.
    void MoveEntry(unsigned from, unsigned to);
    void RemoveAt(unsigned index);
    // The index's answer to GetCharacterByName.
    GMvCharacter* FindByName(const char* name, unsigned version);
    static bool NamesEqual(const char* a, const char* b, unsigned version)
    {
        return version < 7 ? NamesEqualFolded(a, b) : std::strcmp(a, b) == 0;
    }
    static bool NamesEqualFolded(const char* a, const char* b);
    // Whether a comes before b in display order (both in the list).
    bool DisplaysBefore(const GMvCharacter* a, const GMvCharacter* b) const;

    // The name index: entries by case-folded name, so that a lookup costs
    // no walk of the list. A character's NameIndexHash tells under which
    // hash it stands there.
    void IndexEntry(GMvCharacter* ch);
    void UnindexEntry(GMvCharacter* ch);
    void PlaceInNameIndex(GMvCharacter* ch, uint32_t hash);
    void ClearNameIndex();

    // On the heap of the list's owner, the movie's: a script that places
    // clips without end grows them.
    std::vector<GMvCharacter*, GHolderHeapAllocator<GMvCharacter*>> Entries;  // one reference each
    std::vector<NameSlot, GHolderHeapAllocator<NameSlot>> NameSlots;  // empty, or a power of two slots
    unsigned NameCount = 0;
    GMvCharacter* pCachedName = nullptr;  // not held; cleared by every change
    // Its name when found, if short enough, else empty: a repeated lookup
    // then costs one comparison (renames clear the answer).
    char CachedText[24] = {};
    // Found by the exact rule: the first exact match need not be the first
    // folded one, so it does not answer a folded lookup.
    bool CachedExact = false;
};
