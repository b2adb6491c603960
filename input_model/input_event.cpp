#include "input_model/input_event.h"

#include <strings.h>

// Two rows per face button: the first wins when a key is turned into a label.
const sInputMapping s_inputMappings[20] = {
    {"X", JK_X},
    {"Y", JK_Y},
    {"A", JK_A},
    {"B", JK_B},
    {"Button West", JK_X},
    {"Button North", JK_Y},
    {"Button South", JK_A},
    {"Button East", JK_B},
    {"START", JK_START},
    {"BACK", JK_BACK},
    {"LT", JK_LT},
    {"RT", JK_RT},
    {"LB", JK_LB},
    {"RB", JK_RB},
    {"LS", JK_LS},
    {"RS", JK_RS},
    {"DUp", JK_DUp},
    {"DRight", JK_DRight},
    {"DDown", JK_DDown},
    {"DLeft", JK_DLeft},
};

const char* InputEvent::GetInputEventName(InputEventType type)
{
    static const char* const kNames[] = {"IE_Null",   "BtnDown",   "BtnUp",   "BtnRepeat",   "KeyDown", "KeyUp",
                                         "KeyRepeat", "MouseDown", "MouseUp", "MouseMotion", "Analog"};
    const auto index = static_cast<uint32_t>(type);
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : nullptr;
}

bool InputEvent::IsJoystickEvent() const
{
    return type == IE_BtnDown || type == IE_BtnUp || type == IE_BtnRepeat || type == IE_JoystickAnalog;
}

bool InputEvent::IsKeyboardEvent() const
{
    return type == IE_KeyDown || type == IE_KeyUp || type == IE_KeyRepeat;
}

bool InputEvent::IsMouseEvent() const
{
    return type == IE_MouseDown || type == IE_MouseUp || type == IE_MouseMotion || type == IE_Analog;
}

bool InputEvent::IsDownEvent() const
{
    return type == IE_BtnDown || type == IE_KeyDown || type == IE_MouseDown;
}

bool InputEvent::IsUpEvent() const
{
    return type == IE_BtnUp || type == IE_KeyUp || type == IE_MouseUp;
}

bool InputEvent::IsConfirmButton() const
{
    if (IsJoystickEvent()) return code == JK_A || code == JK_START;
    if (IsKeyboardEvent()) return code == kKeyCodeEnter;
    return false;
}

// Menus act on release, so a held confirm does not repeat into the next screen.
bool InputEvent::IsConfirmEvent() const
{
    return IsConfirmButton() && IsUpEvent();
}

bool InputEvent::IsCancelButton() const
{
    if (IsJoystickEvent()) return code == JK_B || code == JK_BACK;
    if (IsKeyboardEvent()) return code == kKeyCodeEscape || code == kKeyCodeBackspace;
    return false;
}

bool InputEvent::IsCancelEvent() const
{
    return IsCancelButton() && IsUpEvent();
}

const char* InputEvent::TranslateActionToLabel(JoystickKey key)
{
    for (const sInputMapping& row : s_inputMappings) {
        if (row.mKey == key) return row.mLabel;
    }
    return nullptr;
}

JoystickKey InputEvent::TranslateLabelToAction(const char* label)
{
    if (!label) return JK_None;
    for (const sInputMapping& row : s_inputMappings) {
        if (strcasecmp(row.mLabel, label) == 0) return row.mKey;
    }
    return JK_None;
}
