#pragma once

#include <cstdint>

// The special keys byte that travels with host events and queued keys.
class GMvSpecialKeysState {
public:
    enum : uint8_t {
        Key_ShiftPressed = 0x01,
        Key_CtrlPressed = 0x02,
        Key_AltPressed = 0x04,
        Key_CapsToggled = 0x08,
        Key_NumToggled = 0x10,
        Key_ScrollToggled = 0x20,
        Key_Initialized = 0x80,  // the byte says something
    };
    GMvSpecialKeysState() = default;
    explicit GMvSpecialKeysState(uint8_t states) : States(states) {}
    bool IsShiftPressed() const { return (States & Key_ShiftPressed) != 0; }
    bool IsCtrlPressed() const { return (States & Key_CtrlPressed) != 0; }
    bool IsAltPressed() const { return (States & Key_AltPressed) != 0; }
    bool IsCapsToggled() const { return (States & Key_CapsToggled) != 0; }
    bool IsNumToggled() const { return (States & Key_NumToggled) != 0; }
    bool IsScrollToggled() const { return (States & Key_ScrollToggled) != 0; }
    uint8_t States = 0;
};

// An event between the host and a movie: input the host hands to
// HandleEvent, and the cursor events the movie sends to the host's user
// event handler. One record carries the fields of every kind; each kind
// reads its own.
class GMvEvent {
public:
    enum EventType : unsigned {
        None = 0,
        MouseMove = 1,
        MouseDown = 2,
        MouseUp = 3,
        MouseWheel = 4,
        KeyDown = 5,
        KeyUp = 6,
        FocusIn = 8,
        FocusOut = 9,
        ShowMouse = 10,
        HideMouse = 11,
        SetCursor = 12,
        CharEvent = 13,
        IMEEvent = 14,
    };
    explicit GMvEvent(unsigned type = None) : Type(type) {}
    // Input-method events are a kind of their own that the IME manager reads.
    virtual ~GMvEvent() = default;
    GMvEvent(const GMvEvent&) = default;
    GMvEvent& operator=(const GMvEvent&) = default;

    unsigned Type;
    GMvSpecialKeysState SpecialKeys;
    // Mouse events: pixels of the viewport, the wheel's step, which button
    // (0 left) of which mouse.
    float X = 0, Y = 0;
    float ScrollDelta = 0;
    unsigned Button = 0;
    unsigned MouseIndex = 0;
    // Key events: only the low 16 bits of the code travel on.
    unsigned KeyCode = 0;
    uint8_t AsciiCode = 0;
    // Key and character events: the character the key makes.
    uint32_t WcharCode = 0;
    unsigned CursorShape = 0;  // SetCursor: 0 arrow, 1 hand, 2 I-beam

    static GMvEvent Mouse(unsigned type, float x, float y, unsigned button = 0, unsigned mouseIndex = 0)
    {
        GMvEvent e(type);
        e.X = x;
        e.Y = y;
        e.Button = button;
        e.MouseIndex = mouseIndex;
        return e;
    }
    static GMvEvent Wheel(float x, float y, float delta, unsigned mouseIndex = 0)
    {
        GMvEvent e = Mouse(MouseWheel, x, y, 0, mouseIndex);
        e.ScrollDelta = delta;
        return e;
    }
    static GMvEvent Key(unsigned type, unsigned keyCode, uint8_t ascii = 0, uint32_t wchar = 0, uint8_t keys = 0)
    {
        GMvEvent e(type);
        e.KeyCode = keyCode;
        e.AsciiCode = ascii;
        e.WcharCode = wchar;
        e.SpecialKeys = GMvSpecialKeysState(keys);
        return e;
    }
    static GMvEvent Char(uint32_t wchar)
    {
        GMvEvent e(CharEvent);
        e.WcharCode = wchar;
        return e;
    }
};

// The host's input-method event, handed whole to the IME manager; what it
// carries is the platform input method's business, not the player's.
class GMvIMEEvent : public GMvEvent {
public:
    GMvIMEEvent() : GMvEvent(IMEEvent) {}
};
