#include "app/input/cheat_code_tracker.h"

#include <cctype>

#include "foundation/log.h"
#include "foundation/string_builder.h"

namespace {

constexpr int kRing = cCheatCodeTracker::kRingSize;

int Wrap(int index)
{
    return ((index % kRing) + kRing) % kRing;
}

cCheatCodeTracker::eComboKeys KeyOfLetter(char c)
{
    using K = cCheatCodeTracker;
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'A':
            return K::CK_A;
        case 'B':
            return K::CK_B;
        case 'D':
            return K::CK_D;
        case 'L':
            return K::CK_L;
        case 'R':
            return K::CK_R;
        case 'U':
            return K::CK_U;
        case 'X':
            return K::CK_X;
        case 'Y':
            return K::CK_Y;
        default:
            return K::CK_None;
    }
}

// Keyboard codes of the keys that take part.
constexpr int32_t kKeyUp = 165;
constexpr int32_t kKeyLeft = 166;
constexpr int32_t kKeyRight = 167;
constexpr int32_t kKeyDown = 168;

}  // namespace

// ---------------------------------------------------------------------------
// sInputTracker

void cCheatCodeTracker::sInputTracker::Clear()
{
    for (auto& entry : mEntries) entry[0] = entry[1] = CK_None;
    mHead = mTail = 0;
}

void cCheatCodeTracker::sInputTracker::MoveHeadForward()
{
    mHead = Wrap(mHead + 1);
    if (mHead == mTail) mTail = Wrap(mHead + 1);
    mEntries[mHead][0] = mEntries[mHead][1] = CK_None;
}

void cCheatCodeTracker::sInputTracker::InsertPress(int index, eComboKeys key)
{
    eComboKeys* entry = mEntries[Wrap(index)];
    if (entry[0] == CK_None)
        entry[0] = key;
    else if (entry[1] == CK_None)
        entry[1] = key;
}

bool cCheatCodeTracker::sInputTracker::HasComboAtIndex(int index, eComboKeys key) const
{
    const eComboKeys* entry = mEntries[Wrap(index)];
    return entry[0] == key || entry[1] == key;
}

bool cCheatCodeTracker::sInputTracker::IsIndexEmpty(int index) const
{
    const eComboKeys* entry = mEntries[Wrap(index)];
    return entry[0] == CK_None && entry[1] == CK_None;
}

int cCheatCodeTracker::sInputTracker::GetLength() const
{
    return mHead >= mTail ? mHead - mTail : mHead - mTail + kRing;
}

void cCheatCodeTracker::sInputTracker::AddPress(eComboKeys key)
{
    uint32_t sinceLast = 0;
    mTimer.Elapsed(sinceLast);
    if (!IsIndexEmpty(mHead) && sinceLast > kChordMs) {
        // A key is still held from a step entered a while ago: a new step
        // begins with the held keys in it.
        const int previous = mHead;
        MoveHeadForward();
        mEntries[mHead][0] = mEntries[previous][0];
        mEntries[mHead][1] = mEntries[previous][1];
    }
    InsertPress(mHead, key);
}

void cCheatCodeTracker::sInputTracker::AddRelease(eComboKeys key)
{
    if (HasComboAtIndex(mHead, key)) MoveHeadForward();
}

bool cCheatCodeTracker::sInputTracker::CheckCombo(const Sequence& steps) const
{
    if (GetLength() < int(steps.size())) return false;
    int index = mHead;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        index = Wrap(index - 1);
        for (eComboKeys key : *step) {
            if (!HasComboAtIndex(index, key)) return false;
        }
    }
    return true;
}

std::string cCheatCodeTracker::sInputTracker::GetCurrentString() const
{
    static const char kLetters[] = " UDLRAXYB";
    cStringBuilder text(256);
    const int last = IsIndexEmpty(mHead) ? mHead : Wrap(mHead + 1);
    for (int i = mTail; i != last; i = Wrap(i + 1)) {
        for (eComboKeys key : mEntries[i]) {
            if (key == CK_None) continue;
            const char letter[2] = {kLetters[key], 0};
            text << letter;
        }
        text << " ";
    }
    return text.c_str();
}

// ---------------------------------------------------------------------------
// cCheatCodeTracker

cCheatCodeTracker::cCheatCodeTracker(UnlockHandler onUnlock, const cClock& clock) : mOnUnlock(std::move(onUnlock))
{
    for (auto& tracker : mTrackers) {
        tracker.mTimer = cTimer(clock);
        tracker.Clear();
    }
}

bool cCheatCodeTracker::AddCheat(const char* sequence, const char* name, int id)
{
    if (!sequence) return false;
    Sequence steps;
    Step current;
    for (const char* p = sequence; *p; ++p) {
        if (*p == ' ') {
            if (!current.empty()) steps.push_back(std::move(current));
            current.clear();
            continue;
        }
        const eComboKeys key = KeyOfLetter(*p);
        if (key == CK_None) {
            db::Log(db::GAME_ID, "Trying to add invalid combo string: %s (character %c)", sequence, *p);
            return false;
        }
        current.push_back(key);
    }
    if (!current.empty()) steps.push_back(std::move(current));
    if (steps.empty()) return false;
    mCheats.push_back({std::move(steps), name ? name : "", id});
    return true;
}

void cCheatCodeTracker::AddStartCheats()
{
    AddCheat("Y A X B Y A X B L D", "testcheat", 333);
    AddCheat("R R Y X A L B D", "testcheat", 334);
}

cCheatCodeTracker::eComboKeys cCheatCodeTracker::TranslateEvent(const InputEvent& event)
{
    const bool pad = event.type == IE_BtnDown || event.type == IE_BtnUp;
    const bool key = event.type == IE_KeyDown || event.type == IE_KeyUp;
    if (pad) {
        switch (event.code) {
            case JK_A:
                return CK_A;
            case JK_B:
                return CK_B;
            case JK_X:
                return CK_X;
            case JK_Y:
                return CK_Y;
            // A stick direction counts as the direction it names, as the pads
            // post it: code 17 (25) is the stick pushed down (its y axis
            // positive), 18 (26) up. Reading the codes 17-20 in order as
            // up, down, right, left would turn every stick press upside down.
            case JK_DUp:
            case JK_LeftStickUp:
            case JK_RightStickUp:
                return CK_U;
            case JK_DDown:
            case JK_LeftStickDown:
            case JK_RightStickDown:
                return CK_D;
            case JK_DLeft:
            case JK_LeftStickLeft:
            case JK_RightStickLeft:
                return CK_L;
            case JK_DRight:
            case JK_LeftStickRight:
            case JK_RightStickRight:
                return CK_R;
            default:
                return CK_None;
        }
    }
    if (key) {
        switch (event.code) {
            case 'a':
                return CK_A;
            case 'b':
                return CK_B;
            case 'x':
                return CK_X;
            case 'y':
                return CK_Y;
            case kKeyUp:
                return CK_U;
            case kKeyLeft:
                return CK_L;
            case kKeyRight:
                return CK_R;
            case kKeyDown:
                return CK_D;
            default:
                return CK_None;
        }
    }
    return CK_None;
}

void cCheatCodeTracker::HandleInputMessage(const InputEvent& event)
{
    if (event.controller >= uint32_t(kMaxPlayers)) return;
    const eComboKeys key = TranslateEvent(event);
    if (key == CK_None) return;
    const int slot = int(event.controller);
    sInputTracker& tracker = mTrackers[slot];

    uint32_t sinceLast = 0;
    tracker.mTimer.Elapsed(sinceLast);
    if (sinceLast > kResetMs) tracker.Clear();

    if (event.type == IE_BtnDown || event.type == IE_KeyDown)
        tracker.AddPress(key);
    else
        tracker.AddRelease(key);
    tracker.mTimer.Reset();

    for (const sCheat& cheat : mCheats) {
        if (!tracker.CheckCombo(cheat.mSequence)) continue;
        if (mOnUnlock) mOnUnlock(cheat.mUnlockId);
        db::Log(db::GAME_ID, "CHEAT CODE: User %d unlocked %s", slot, cheat.mName.c_str());
        tracker.Clear();
        return;
    }
}
