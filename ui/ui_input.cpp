#include "ui/ui_input.h"

namespace UI {

namespace {

unsigned DirectionKey(const InputEvent& event)
{
    if (event.IsKeyboardEvent()) {
        switch (event.code) {
            case kKeyCodeUp: return kMovieKeyUp;
            case kKeyCodeDown: return kMovieKeyDown;
            case kKeyCodeLeft: return kMovieKeyLeft;
            case kKeyCodeRight: return kMovieKeyRight;
            default: return 0;
        }
    }
    if (event.IsJoystickEvent()) {
        switch (event.code) {
            case JK_DUp:
            case JK_LeftStickUp: return kMovieKeyUp;
            case JK_DDown:
            case JK_LeftStickDown: return kMovieKeyDown;
            case JK_DLeft:
            case JK_LeftStickLeft: return kMovieKeyLeft;
            case JK_DRight:
            case JK_LeftStickRight: return kMovieKeyRight;
            default: return 0;
        }
    }
    return 0;
}

}  // namespace

unsigned MovieKeyForInput(const InputEvent& event)
{
    const bool press = event.type == IE_KeyDown || event.type == IE_KeyRepeat || event.type == IE_BtnDown ||
                       event.type == IE_BtnRepeat;
    if (press) return DirectionKey(event);
    if (event.IsConfirmEvent()) return kMovieKeyEnter;
    if (event.IsCancelEvent()) return kMovieKeyEscape;
    return 0;
}

}  // namespace UI
