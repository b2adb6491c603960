#pragma once

#include <cstdint>

// Standing in until the input event queue is built: a host event by type,
// with the fields of the cursor-change event the root sends to the host.
class GMvEvent {
public:
    enum EventType : unsigned {
        None = 0,
        KeyDown = 5,
        KeyUp = 6,
        ShowMouse = 10,
        HideMouse = 11,
        SetCursor = 12,
    };
    explicit GMvEvent(unsigned type = None) : Type(type) {}
    unsigned Type;
    unsigned CursorShape = 0;  // SetCursor: 0 arrow, 1 hand, 2 I-beam
    unsigned MouseIndex = 0;
};
