#include "movieplayer/display/event_id.h"

uint8_t GMvEventId::ConvertToButtonKeyCode() const
{
    struct KeyMap {
        int16_t Key;
        uint8_t Button;
    };
    // left, right, home, end, insert, delete, backspace, enter, up, down,
    // page up, page down, tab, escape
    static const KeyMap kKeys[] = {{37, 1},  {39, 2},  {36, 3},  {35, 4},  {45, 5},  {46, 6}, {8, 8},
                                   {13, 13}, {38, 14}, {40, 15}, {33, 16}, {34, 17}, {9, 18}, {27, 19}};
    for (const KeyMap& k : kKeys)
        if (k.Key == KeyCode) return k.Button;
    // Codes past 127 match no condition, which is right: masking them would
    // make them other keys.
    return AsciiCode >= 32 ? AsciiCode : 0;
}
