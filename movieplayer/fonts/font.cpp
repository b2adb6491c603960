#include "movieplayer/fonts/font.h"

bool GMvFont::IsCJK(uint16_t code)
{
    static const uint16_t Ranges[][2] = {{0x1100, 0x11FF}, {0x2E80, 0x2FDF}, {0x2FF0, 0x4DB5}, {0x4DC0, 0x9FBB},
                                         {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF62, 0xFFDC}};
    for (const auto& r : Ranges)
        if (code >= r[0] && code <= r[1]) return true;
    return false;
}
