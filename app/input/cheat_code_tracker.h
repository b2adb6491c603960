#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "input_model/input_event.h"

// Watches the button presses of up to four players for registered button
// sequences and raises the matching unlock when one is entered. Main thread
// only: it has no lock.
class cCheatCodeTracker {
public:
    enum eComboKeys : int32_t {
        CK_None = 0,
        CK_U = 1,
        CK_D = 2,
        CK_L = 3,
        CK_R = 4,
        CK_A = 5,
        CK_X = 6,
        CK_Y = 7,
        CK_B = 8,
    };

    using Step = std::vector<eComboKeys>;  // keys that must be down together
    using Sequence = std::vector<Step>;

    struct sCheat {
        Sequence mSequence;
        std::string mName;
        int32_t mUnlockId = 0;
    };

    static constexpr int kMaxPlayers = 4;
    static constexpr int kRingSize = 20;
    // A pause longer than this between a player's inputs starts the entry over.
    static constexpr uint32_t kResetMs = 1000;
    // A press later than this after the last input, with a key still held, opens a new step.
    static constexpr uint32_t kChordMs = 250;

    // One player's recent presses: a ring of steps, each holding up to two keys
    // that were down together. Entries tail..head-1 are completed steps, oldest
    // first; the entry at head is the one being entered.
    struct sInputTracker {
        int32_t mHead = 0;
        int32_t mTail = 0;
        eComboKeys mEntries[kRingSize][2] = {};
        cTimer mTimer;  // time since this player's last handled input

        void Clear();
        void AddPress(eComboKeys key);
        void AddRelease(eComboKeys key);
        void MoveHeadForward();
        void InsertPress(int index, eComboKeys key);
        bool HasComboAtIndex(int index, eComboKeys key) const;
        bool IsIndexEmpty(int index) const;
        int GetLength() const;
        // Whether the latest completed steps end with the sequence.
        bool CheckCombo(const Sequence& steps) const;
        std::string GetCurrentString() const;
    };

    // Where a completed cheat's unlock goes; the game session hands it to the
    // simulation's event listeners as an unlock-item event.
    using UnlockHandler = std::function<void(int32_t unlockId)>;

    // The clock times the pauses between inputs; it must outlive the tracker.
    explicit cCheatCodeTracker(UnlockHandler onUnlock, const cClock& clock = cClock::System());

    // Letters A B D L R U X Y (either case) are keys; a space ends a step, and
    // letters written together form one step of keys pressed at once.
    bool AddCheat(const char* sequence, const char* name, int id);
    // The cheats a game session registers at its start.
    void AddStartCheats();

    void HandleInputMessage(const InputEvent& event);

    // Combo key of an event's control, CK_None for controls that take no part.
    static eComboKeys TranslateEvent(const InputEvent& event);

    const std::vector<sCheat>& GetCheats() const { return mCheats; }
    sInputTracker& GetTracker(int slot) { return mTrackers[slot]; }
    const sInputTracker& GetTracker(int slot) const { return mTrackers[slot]; }

private:
    UnlockHandler mOnUnlock;
    std::vector<sCheat> mCheats;
    sInputTracker mTrackers[kMaxPlayers];
};
