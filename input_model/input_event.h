#pragma once

#include <cstdint>

// One discrete device event: a pad button, key or mouse button going down, up
// or repeating, mouse motion or the wheel. Copied by value into messages.

enum InputEventType : int32_t {
    IE_Null = 0,
    IE_BtnDown = 1,
    IE_BtnUp = 2,
    IE_BtnRepeat = 3,
    IE_KeyDown = 4,
    IE_KeyUp = 5,
    IE_KeyRepeat = 6,
    IE_MouseDown = 7,
    IE_MouseUp = 8,
    IE_MouseMotion = 9,
    IE_Analog = 10,  // the mouse wheel
    IE_JoystickAnalog = 11,
};

// Pad controls as events and bindings name them.
enum JoystickKey : int32_t {
    JK_A = 1,
    JK_B = 2,
    JK_X = 3,
    JK_Y = 4,
    JK_LB = 5,
    JK_RB = 6,
    JK_LT = 7,
    JK_RT = 8,
    JK_LS = 9,
    JK_RS = 10,
    JK_BACK = 11,
    JK_START = 12,
    JK_DUp = 13,
    JK_DRight = 14,
    JK_DDown = 15,
    JK_DLeft = 16,
    // Stick directions that the pads post as button events.
    JK_LeftStickDown = 17,
    JK_LeftStickUp = 18,
    JK_LeftStickRight = 19,
    JK_LeftStickLeft = 20,
    JK_RightStickDown = 25,
    JK_RightStickUp = 26,
    JK_RightStickRight = 27,
    JK_RightStickLeft = 28,
    JK_None = 33,
};

// Keyboard codes that the class tests look at.
constexpr int32_t kKeyCodeEnter = 13;
constexpr int32_t kKeyCodeEscape = 27;
constexpr int32_t kKeyCodeBackspace = 148;
constexpr int32_t kKeyCodeUp = 165;
constexpr int32_t kKeyCodeLeft = 166;
constexpr int32_t kKeyCodeRight = 167;
constexpr int32_t kKeyCodeDown = 168;

struct InputEvent {
    enum Modifier : uint32_t { MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4 };

    InputEventType type;
    uint32_t controller;
    int32_t code;  // set by the producer
    float value;
    int32_t x;
    int32_t y;
    uint32_t modifiers;

    InputEvent() : InputEvent(IE_Null, 0) {}
    explicit InputEvent(InputEventType t) : InputEvent(t, 0) {}
    InputEvent(InputEventType t, int mods)
        : type(t), controller(0), code(0), value(0.0f), x(0), y(0), modifiers(static_cast<uint32_t>(mods))
    {
    }

    static const char* GetInputEventName(InputEventType type);

    bool IsJoystickEvent() const;
    bool IsKeyboardEvent() const;
    bool IsMouseEvent() const;
    bool IsDownEvent() const;
    bool IsUpEvent() const;
    bool IsConfirmButton() const;
    bool IsConfirmEvent() const;
    bool IsCancelButton() const;
    bool IsCancelEvent() const;
    bool IsShiftPressed() const { return (modifiers & MOD_SHIFT) != 0; }
    bool IsControlPressed() const { return (modifiers & MOD_CONTROL) != 0; }
    bool IsAltPressed() const { return (modifiers & MOD_ALT) != 0; }

    // First label row for the key, or null.
    static const char* TranslateActionToLabel(JoystickKey key);
    // Key of the first row whose label matches ignoring case, or JK_None.
    static JoystickKey TranslateLabelToAction(const char* label);
};

struct sInputMapping {
    const char* mLabel;
    JoystickKey mKey;
};
extern const sInputMapping s_inputMappings[20];
