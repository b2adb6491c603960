#include "movieplayer/movie/input_queue.h"

#include <cmath>

#include "movieplayer/kernel/float_convert.h"

GMvInputEventsQueue::QueueEntry* GMvInputEventsQueue::AddEmptyQueueEntry()
{
    if (Count == Capacity) {
        Head = (Head + 1) % Capacity;
        --Count;
    }
    QueueEntry* e = &Entries[(Head + Count) % Capacity];
    ++Count;
    return e;
}

void GMvInputEventsQueue::AddMouseMove(unsigned mouseIndex, const GPoint<float>& point)
{
    if (mouseIndex >= MaxMice) return;
    Pending[mouseIndex] = point;
    PendingMask |= 1u << mouseIndex;
}

void GMvInputEventsQueue::AddMouseButtonEvent(unsigned mouseIndex, const GPoint<float>& point, unsigned buttonsMask,
                                              uint8_t flags)
{
    if (mouseIndex >= MaxMice) return;
    // The entry carries the position: a move waiting for the same mouse is
    // older and would only undo it.
    if (point.x != NoPosition) PendingMask &= ~(1u << mouseIndex);
    QueueEntry* e = AddEmptyQueueEntry();
    e->EntryKind = QueueEntry::Kind_Mouse;
    e->Mouse.X = point.x;
    e->Mouse.Y = point.y;
    e->Mouse.Buttons = uint16_t(buttonsMask);
    e->Mouse.WheelDelta = 0;
    e->Mouse.Flags = flags;
    e->Mouse.MouseIndex = uint8_t(mouseIndex);
}

void GMvInputEventsQueue::AddMouseWheel(unsigned mouseIndex, const GPoint<float>& point, int delta)
{
    if (mouseIndex >= MaxMice) return;
    if (point.x != NoPosition) PendingMask &= ~(1u << mouseIndex);
    QueueEntry* e = AddEmptyQueueEntry();
    e->EntryKind = QueueEntry::Kind_Mouse;
    e->Mouse.X = point.x;
    e->Mouse.Y = point.y;
    e->Mouse.Buttons = 0;
    // A fast wheel turned the other way if it wrapped.
    e->Mouse.WheelDelta = int8_t(delta < -128 ? -128 : (delta > 127 ? 127 : delta));
    e->Mouse.Flags = Flag_Wheel;
    e->Mouse.MouseIndex = uint8_t(mouseIndex);
}

void GMvInputEventsQueue::AddKeyEvent(int16_t keyCode, uint8_t asciiCode, uint32_t wcharCode, bool keyDown,
                                      uint8_t specialKeys)
{
    QueueEntry* e = AddEmptyQueueEntry();
    e->EntryKind = QueueEntry::Kind_Key;
    e->Key.WcharCode = wcharCode;
    e->Key.KeyCode = keyCode;
    e->Key.AsciiCode = asciiCode;
    e->Key.SpecialKeys = specialKeys;
    e->Key.KeyDown = keyDown ? 1 : 0;
}

const GMvInputEventsQueue::QueueEntry* GMvInputEventsQueue::GetEntry()
{
    if (Count == 0) {
        for (unsigned i = 0; i < MaxMice; ++i) {
            if (!(PendingMask & (1u << i))) continue;
            PendingMask &= ~(1u << i);
            QueueEntry* e = AddEmptyQueueEntry();
            e->EntryKind = QueueEntry::Kind_Mouse;
            e->Mouse.X = Pending[i].x;
            e->Mouse.Y = Pending[i].y;
            e->Mouse.Buttons = 0;
            e->Mouse.WheelDelta = 0;
            e->Mouse.Flags = Flag_Move;
            e->Mouse.MouseIndex = uint8_t(i);
        }
        if (Count == 0) return nullptr;
    }
    const QueueEntry* e = &Entries[Head];
    Head = (Head + 1) % Capacity;
    --Count;
    return e;
}

const GMvInputEventsQueue::QueueEntry* GMvInputEventsQueue::PeekLastQueueEntry() const
{
    return Count == 0 ? nullptr : &Entries[(Head + Count - 1) % Capacity];
}

// Mouse state

void GMvMouseState::ResetState()
{
    Buttons = PrevButtons = 0;
    Position = GPoint<float>();
    CursorType = 0;
    Flags = uint8_t(Flags & ~0x1Fu);
}

void GMvMouseState::UpdateState(const GMvInputEventsQueue::QueueEntry& e)
{
    Flags |= Flag_MouseActivated;
    PrevButtons = Buttons;
    if (e.Mouse.Buttons != 0) {
        if (e.IsMove() || !e.IsRelease())
            Buttons |= e.Mouse.Buttons;
        else
            Buttons &= ~unsigned(e.Mouse.Buttons);
    }
    // Movement inside one twip is no movement.
    const bool moved = GSaturatingCast<int32_t>(double(e.Mouse.X)) != GSaturatingCast<int32_t>(double(Position.x)) ||
                       GSaturatingCast<int32_t>(double(e.Mouse.Y)) != GSaturatingCast<int32_t>(double(Position.y));
    SetFlag(Flag_MouseMoved, moved);
    Position = e.GetPosition();
}

void GMvMouseState::SetTopmostEntity(GMvASCharacter* ch)
{
    TopmostEntity = GWeakPtr<GMvASCharacter>(ch);
    SetFlag(Flag_TopmostEntityIsNull, ch == nullptr);
}

void GMvMouseState::ShiftTopmostEntity(GMvASCharacter* top)
{
    PrevTopmostEntity = TopmostEntity;
    SetFlag(Flag_PrevTopmostEntityWasNull, IsTopmostEntityNull());
    SetTopmostEntity(top);
}

void GMvMouseState::SetActiveEntity(GMvASCharacter* ch)
{
    ActiveEntity = GWeakPtr<GMvASCharacter>(ch);
}
