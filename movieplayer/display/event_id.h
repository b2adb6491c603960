#pragma once

// What happened to a character: one event code (the clip-event bits of
// placement records, plus a few codes above them), with the key, character
// and mouse that caused it. Used as a key of handler tables and carried by
// queued event actions.

#include <cstddef>
#include <cstdint>

class GMvEventId {
public:
    enum IdCode : uint32_t {
        Event_Invalid = 0,
        Event_Load = 0x1,
        Event_EnterFrame = 0x2,
        Event_Unload = 0x4,
        Event_MouseMove = 0x8,
        Event_MouseDown = 0x10,
        Event_MouseUp = 0x20,
        Event_KeyDown = 0x40,
        Event_KeyUp = 0x80,
        Event_Data = 0x100,
        Event_Initialize = 0x200,
        Event_Press = 0x400,
        Event_Release = 0x800,
        Event_ReleaseOutside = 0x1000,
        Event_RollOver = 0x2000,
        Event_RollOut = 0x4000,
        Event_DragOver = 0x8000,
        Event_DragOut = 0x10000,
        Event_KeyPress = 0x20000,
        Event_Construct = 0x40000,
        Event_LastClipEvent = Event_Construct,
        // Codes past the clip-event bits: one code each, not a bit.
        Event_LoadStart = 0x80000,
        Event_LoadError = 0x80001,
        Event_LoadProgress = 0x80002,
        Event_LoadInit = 0x80003,
        Event_SockClose = 0x80004,
        Event_SockConnect = 0x80005,
        Event_SockData = 0x80006,
        Event_SockXML = 0x80007,
        Event_XMLLoad = 0x80008,
        Event_XMLData = 0x80009,
    };
    // Events made by the keyboard or focus in place of a mouse.
    static constexpr int8_t NoMouse = -1;

    GMvEventId() = default;
    explicit GMvEventId(uint32_t code) : Id(code) {}
    GMvEventId(uint32_t code, int16_t keyCode, uint8_t asciiCode = 0, uint32_t wcharCode = 0)
        : Id(code), WcharCode(wcharCode), KeyCode(keyCode), AsciiCode(asciiCode)
    {
    }

    // Tables keep one entry per code, and per key for key presses: a
    // handler for one key must not answer another.
    bool operator==(const GMvEventId& other) const
    {
        return Id == other.Id && (Id != Event_KeyPress || KeyCode == other.KeyCode);
    }
    bool operator!=(const GMvEventId& other) const { return !(*this == other); }
    size_t Hash() const
    {
        size_t h = Id;
        if (Id == Event_KeyPress) h ^= size_t(uint16_t(KeyCode)) << 20;
        return h;
    }
    struct HashFunctor {
        size_t operator()(const GMvEventId& id) const { return id.Hash(); }
    };

    // Handler member names belong to the script machine's built-in names
    // (GASEventHandlerName), not to this layer.

    // The 7-bit code that button key conditions name: the arrow, edit and
    // control keys have codes of their own, printable keys their ASCII code.
    uint8_t ConvertToButtonKeyCode() const;

    uint32_t Id = Event_Invalid;
    uint32_t WcharCode = 0;
    int16_t KeyCode = 0;
    uint8_t AsciiCode = 0;
    // Signed everywhere: handlers receive it only when it is not negative.
    int8_t MouseIndex = NoMouse;
    uint8_t RollOverCnt = 0;
    uint8_t KeysState = 0;  // special keys held (shift, control, ...)
};
