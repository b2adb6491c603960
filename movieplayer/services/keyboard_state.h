#pragma once

// Standing in until the script services are built: the movie's key states,
// as far as the movie root's input handling uses them: which keys are held,
// the three lock toggles, and the listener notification (counted only).

#include <cstdint>

#include "movieplayer/kernel/refcount.h"

class GASStringContext;

class GMvKeyboardState : public GRefCountBase<GMvKeyboardState, 2> {
public:
    static constexpr int KeyCount = 229;  // codes above 228 are not keys

    void SetKeyDown(int code, uint8_t /*ascii*/, uint8_t /*specialKeys*/) { SetKey(code, true); }
    void SetKeyUp(int code, uint8_t /*ascii*/, uint8_t /*specialKeys*/) { SetKey(code, false); }
    bool IsKeyDown(int code) const { return code >= 0 && code < KeyCount && Down[code]; }
    // Only Num Lock (144), Caps Lock (20) and Scroll Lock (145) are kept.
    void SetKeyToggled(int code, bool on)
    {
        if (code == 144) NumToggled = on;
        if (code == 20) CapsToggled = on;
        if (code == 145) ScrollToggled = on;
    }
    bool IsKeyToggled(int code) const
    {
        return (code == 144 && NumToggled) || (code == 20 && CapsToggled) || (code == 145 && ScrollToggled);
    }
    // Forgets held keys and the three toggles.
    void ResetState()
    {
        ++ResetCount;
        for (bool& d : Down) d = false;
        NumToggled = CapsToggled = ScrollToggled = false;
    }
    // The script Key class's listeners hear of a key; counted until it exists.
    void NotifyListeners(GASStringContext*, short /*code*/, uint8_t /*ascii*/, unsigned /*wchar*/, unsigned /*type*/)
    {
        ++ListenerNotifications;
    }
    unsigned ResetCount = 0;
    unsigned ListenerNotifications = 0;

private:
    void SetKey(int code, bool down)
    {
        if (code >= 0 && code < KeyCount) Down[code] = down;
    }
    bool Down[KeyCount] = {};
    bool NumToggled = false, CapsToggled = false, ScrollToggled = false;
};
