#include "movieplayer/loader/text_key_map.h"

size_t GMvTextKeyMap::LowerBound(unsigned keyCode) const
{
    size_t lo = 0, hi = Entries.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (KeyCodeComparator::Less(Entries[mid], keyCode))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const GMvTextKeyMap::KeyMapEntry* GMvTextKeyMap::AddKeyEntry(const KeyMapEntry& entry)
{
    const size_t at = LowerBound(entry.KeyCode);
    Entries.insert(Entries.begin() + ptrdiff_t(at), entry);
    return &Entries[at];
}

const GMvTextKeyMap::KeyMapEntry* GMvTextKeyMap::FindFirstEntry(unsigned keyCode) const
{
    const size_t at = LowerBound(keyCode);
    if (at >= Entries.size() || Entries[at].KeyCode != keyCode) return nullptr;
    return &Entries[at];
}

const GMvTextKeyMap::KeyMapEntry* GMvTextKeyMap::FindNextEntry(const KeyMapEntry* entry) const
{
    if (!entry || Entries.empty() || entry < Entries.data() || entry >= Entries.data() + Entries.size()) return nullptr;
    const KeyMapEntry* next = entry + 1;
    if (next == Entries.data() + Entries.size() || next->KeyCode != entry->KeyCode) return nullptr;
    return next;
}

const GMvTextKeyMap::KeyMapEntry* GMvTextKeyMap::Find(unsigned keyCode, const GMvSpecialKeysState& keys,
                                                      KeyState state) const
{
    const uint32_t held = keys.States;
    for (const KeyMapEntry* e = FindFirstEntry(keyCode); e; e = FindNextEntry(e))
        if (e->State == state && (e->ModifierMask & held) == e->ModifierMask) return e;
    return nullptr;
}

GMvTextKeyMap* GMvTextKeyMap::InitDefaultKeyMap()
{
    // Modifier masks: 1 Shift, 2 Ctrl. The arrows carry none, so they match
    // with Shift held; Shift's own down and up switch selection extension.
    static const KeyMapEntry defaults[] = {
        {BeginSelection, 16, 0, KeyDown}, {EndSelection, 16, 0, KeyUp},    {MoveUp, 38, 0, KeyDown},
        {MoveDown, 40, 0, KeyDown},       {MoveLeft, 37, 0, KeyDown},      {MoveRight, 39, 0, KeyDown},
        {MovePageUp, 33, 0, KeyDown},     {MovePageDown, 34, 0, KeyDown},  {MoveLineStart, 36, 0, KeyDown},
        {MoveLineEnd, 35, 0, KeyDown},    {MovePageStart, 33, 2, KeyDown}, {MovePageEnd, 34, 2, KeyDown},
        {MoveTextStart, 36, 2, KeyDown},  {MoveTextEnd, 35, 2, KeyDown},   {DeleteBack, 8, 0, KeyDown},
        {DeleteForward, 46, 0, KeyDown},  {InsertNewLine, 13, 0, KeyDown}, {CopySelection, 67, 2, KeyDown},
        {CopySelection, 45, 2, KeyDown},  {PasteClipboard, 86, 2, KeyDown}, {PasteClipboard, 45, 1, KeyDown},
        {CutSelection, 88, 2, KeyDown},   {CutSelection, 46, 1, KeyDown},  {SelectAllText, 65, 2, KeyDown},
    };
    static_assert(sizeof(defaults) / sizeof(defaults[0]) == 24);
    Entries.reserve(Entries.size() + 24);
    for (const KeyMapEntry& e : defaults) AddKeyEntry(e);
    return this;
}
