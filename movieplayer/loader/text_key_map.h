#pragma once

// The editing key map shared by every text field a loader makes: turns a key
// event into an editing action, so a host can rebind editing keys by
// installing its own map.

#include <cstdint>
#include <vector>

#include "movieplayer/display/event.h"  // the modifier byte of key events
#include "movieplayer/kernel/refcount.h"

class GMvTextKeyMap : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_TextKeyMap;

    enum EditAction : uint32_t {
        NoAction = 0,
        BeginSelection = 2,
        EndSelection = 3,
        MoveLeft = 4,
        MoveRight = 5,
        MoveUp = 6,
        MoveDown = 7,
        MovePageUp = 8,
        MovePageDown = 9,
        MoveLineStart = 10,
        MoveLineEnd = 11,
        MovePageStart = 12,
        MovePageEnd = 13,
        MoveTextStart = 14,
        MoveTextEnd = 15,
        DeleteBack = 16,
        DeleteForward = 17,
        InsertNewLine = 18,
        CopySelection = 19,
        PasteClipboard = 20,
        CutSelection = 21,
        SelectAllText = 22,
    };
    enum KeyState : uint32_t { KeyDown = 0, KeyUp = 1 };

    struct KeyMapEntry {
        uint32_t Action = NoAction;
        uint32_t KeyCode = 0;
        uint32_t ModifierMask = 0;  // bits that must be held; above the low 8 never match
        uint32_t State = KeyDown;
    };

    // Whether a's key code is the smaller, by the sign of the difference.
    struct KeyMapEntryComparator {
        static bool Less(const KeyMapEntry& a, const KeyMapEntry& b) { return int32_t(a.KeyCode - b.KeyCode) < 0; }
    };
    struct KeyCodeComparator {
        static bool Less(const KeyMapEntry& a, unsigned keyCode) { return int32_t(a.KeyCode - keyCode) < 0; }
    };

    GMvTextKeyMap() : GMvState(StateTypeNumber) {}

    // The stored copy; among equal key codes the one added last is tried first.
    const KeyMapEntry* AddKeyEntry(const KeyMapEntry& entry);
    const KeyMapEntry* FindFirstEntry(unsigned keyCode) const;
    const KeyMapEntry* FindNextEntry(const KeyMapEntry* entry) const;
    const KeyMapEntry* Find(unsigned keyCode, const GMvSpecialKeysState& keys, KeyState state) const;

    // Adds the default editing bindings; returns this map.
    GMvTextKeyMap* InitDefaultKeyMap();

    unsigned GetEntryCount() const { return unsigned(Entries.size()); }
    const KeyMapEntry& GetEntry(unsigned i) const { return Entries[i]; }

private:
    size_t LowerBound(unsigned keyCode) const;

    // Sorted by key code; pointers handed out stay valid until the next add.
    std::vector<KeyMapEntry> Entries;
};
