#pragma once

#include <cstdint>

namespace Input {

// Analogue channels of an input frame: two sticks (y positive is up) and two
// further pad axes.
enum eAnalogChannels : int32_t {
    AC_Stick0X = 0,
    AC_Stick0Y = 1,
    AC_Stick1X = 2,
    AC_Stick1Y = 3,
    AC_Axis4 = 4,
    AC_Axis5 = 5,
    AC_Count = 6,
};

// Digital channels; the controls screen names the first twelve.
enum eDigitalChannels : int32_t {
    DC_HeavyAttack = 0,
    DC_Jump = 1,
    DC_QuickAttack = 2,
    DC_GunAttack = 3,
    DC_Grenade = 4,
    DC_Block = 5,
    DC_Pounce = 6,
    DC_Grapple = 7,
    DC_PreviousGun = 8,
    DC_NextGun = 9,
    DC_PreviousWeapon = 10,
    DC_NextWeapon = 11,
    DC_Extra12 = 12,
    DC_Extra13 = 13,
    DC_Extra14 = 14,
    DC_Extra15 = 15,
    DC_Count = 16,
};

// Direction bits of a directional pad byte.
enum eDirectionFlags : int32_t {
    DIR_Up = 1,
    DIR_Down = 2,
    DIR_Left = 4,
    DIR_Right = 8,
    DIR_Engaged = 0x10,
};

struct GI_Directional {
    int32_t mIndex;  // which directional pad: 0 or 1
    int32_t mFlags;  // eDirectionFlags
};

// A game control: the unit that a device binding drives.
struct GIControl {
    enum eType : int32_t { GI_Analog = 0, GI_Directional = 1, GI_Digital = 2, GI_None = 3 };

    int32_t mType = GI_None;
    eAnalogChannels mAnalogChannel = AC_Stick0X;
    eDigitalChannels mDigitalChannel = DC_HeavyAttack;
    Input::GI_Directional mDirectional = {0, 0};

    static GIControl Analog(int32_t channel);
    static GIControl Digital(int32_t channel);
    static GIControl Directional(int32_t index, int32_t flags);
    static GIControl None() { return GIControl(); }

    // Equal kinds with equal used fields; controls of kind none are all equal.
    bool operator==(const GIControl& other) const;

    // The binding rule: equal controls of a real kind, or an analogue stick
    // channel and a direction along that stick's axis. None overlaps nothing.
    bool Overlaps(const GIControl& other) const;
};

}  // namespace Input
