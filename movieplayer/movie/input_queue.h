#pragma once

// The movie's input between two Advance calls: a fixed ring of mouse and key
// entries (the oldest goes when it is full), mouse moves folded into one
// pending position per mouse, and the state each mouse had at the last input
// step.

#include <cstdint>

#include "movieplayer/display/event.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"

class GMvInputEventsQueue {
public:
    static constexpr unsigned Capacity = 100;
    static constexpr unsigned MaxMice = 4;
    // A button entry whose x is this carries no position (2^-126).
    static constexpr float NoPosition = 1.17549435e-38f;

    enum : uint8_t {
        Flag_MouseUp = 0x80,  // release; 0 is a press
        Flag_Move = 0x40,     // a coalesced position
        Flag_Wheel = 0x20,
    };

    struct QueueEntry {
        enum Kind : uint32_t { Kind_Mouse = 0, Kind_Key = 1 };
        struct MouseEntry {
            float X, Y;  // twips
            uint16_t Buttons;
            int8_t WheelDelta;
            uint8_t Flags;
            uint8_t MouseIndex;
        };
        struct KeyEntry {
            uint32_t WcharCode;  // 0 for a pure key entry
            int16_t KeyCode;     // 0 for a character entry
            uint8_t AsciiCode;
            uint8_t SpecialKeys;
            uint8_t KeyDown;
        };

        uint32_t EntryKind = Kind_Mouse;
        union {
            MouseEntry Mouse;
            KeyEntry Key;
        };

        QueueEntry() : Mouse{0, 0, 0, 0, 0, 0} {}
        bool IsMouse() const { return EntryKind == Kind_Mouse; }
        bool IsKey() const { return EntryKind == Kind_Key; }
        bool IsCharEntry() const { return IsKey() && Key.KeyCode == 0; }
        GPoint<float> GetPosition() const { return GPoint<float>(Mouse.X, Mouse.Y); }
        bool IsButtonsEvent() const { return IsMouse() && Mouse.Buttons != 0; }
        bool IsPress() const { return !(Mouse.Flags & (Flag_MouseUp | Flag_Move | Flag_Wheel)); }
        bool IsRelease() const { return (Mouse.Flags & Flag_MouseUp) != 0; }
        bool IsMove() const { return (Mouse.Flags & Flag_Move) != 0; }
        bool IsWheel() const { return (Mouse.Flags & Flag_Wheel) != 0; }
    };

    GMvInputEventsQueue() = default;
    GMvInputEventsQueue(const GMvInputEventsQueue&) = delete;
    GMvInputEventsQueue& operator=(const GMvInputEventsQueue&) = delete;

    // Mouse indices above 3 are ignored.
    void AddMouseMove(unsigned mouseIndex, const GPoint<float>& point);
    void AddMouseButtonEvent(unsigned mouseIndex, const GPoint<float>& point, unsigned buttonsMask, uint8_t flags);
    // Deltas beyond a signed byte clamp to its ends.
    void AddMouseWheel(unsigned mouseIndex, const GPoint<float>& point, int delta);
    void AddKeyEvent(int16_t keyCode, uint8_t asciiCode, uint32_t wcharCode, bool keyDown, uint8_t specialKeys);
    // A slot at the end; the oldest entry goes to make room. Not cleared.
    QueueEntry* AddEmptyQueueEntry();
    // The oldest entry; pending positions join the queue only once it is
    // empty. Valid until its slot is used again.
    const QueueEntry* GetEntry();
    const QueueEntry* PeekLastQueueEntry() const;
    bool IsEmpty() const { return Count == 0 && PendingMask == 0; }
    unsigned GetCount() const { return Count; }
    unsigned GetPendingMask() const { return PendingMask; }
    void Clear()
    {
        Head = Count = PendingMask = 0;
    }

private:
    QueueEntry Entries[Capacity];
    unsigned Head = 0;
    unsigned Count = 0;
    GPoint<float> Pending[MaxMice];
    unsigned PendingMask = 0;
};

// One mouse as the input step last saw it.
class GMvMouseState {
public:
    enum : uint8_t {
        Flag_TopmostEntityIsNull = 0x01,
        Flag_PrevTopmostEntityWasNull = 0x02,
        Flag_MouseInsideEntityLast = 0x04,
        Flag_MouseMoved = 0x08,
        Flag_MouseActivated = 0x10,
    };

    GMvMouseState() { ResetState(); }
    // Buttons, position, cursor and flags; the three characters stay.
    void ResetState();
    void UpdateState(const GMvInputEventsQueue::QueueEntry& entry);

    GPtr<GMvASCharacter> GetTopmostEntity() { return TopmostEntity.Lock(); }
    GPtr<GMvASCharacter> GetPrevTopmostEntity() { return PrevTopmostEntity.Lock(); }
    GPtr<GMvASCharacter> GetActiveEntity() { return ActiveEntity.Lock(); }
    void SetTopmostEntity(GMvASCharacter* ch);
    // The top-most character becomes the previous one.
    void ShiftTopmostEntity(GMvASCharacter* top);
    void SetActiveEntity(GMvASCharacter* ch);

    unsigned GetButtonsState() const { return Buttons; }
    unsigned GetPrevButtonsState() const { return PrevButtons; }
    void SetPrevButtonsState(unsigned b) { PrevButtons = b; }
    GPoint<float> GetLastPosition() const { return Position; }
    unsigned GetCursorType() const { return CursorType; }
    void SetCursorType(unsigned t) { CursorType = t; }
    bool IsTopmostEntityNull() const { return (Flags & Flag_TopmostEntityIsNull) != 0; }
    bool WasPrevTopmostEntityNull() const { return (Flags & Flag_PrevTopmostEntityWasNull) != 0; }
    bool IsMouseInsideEntityLast() const { return (Flags & Flag_MouseInsideEntityLast) != 0; }
    void SetMouseInsideEntityLast(bool on) { SetFlag(Flag_MouseInsideEntityLast, on); }
    bool IsMouseMoved() const { return (Flags & Flag_MouseMoved) != 0; }
    bool IsActivated() const { return (Flags & Flag_MouseActivated) != 0; }
    uint8_t GetFlags() const { return Flags; }

private:
    void SetFlag(uint8_t bit, bool on) { Flags = on ? uint8_t(Flags | bit) : uint8_t(Flags & ~bit); }

    GWeakPtr<GMvASCharacter> TopmostEntity;
    GWeakPtr<GMvASCharacter> PrevTopmostEntity;
    GWeakPtr<GMvASCharacter> ActiveEntity;
    unsigned Buttons = 0;
    unsigned PrevButtons = 0;
    GPoint<float> Position;
    unsigned CursorType = 0;
    uint8_t Flags = 0;
};
