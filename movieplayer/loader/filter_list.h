#pragma once

// Reads the filter list that follows a placement or a button record. Only the
// drop shadow, blur and glow kinds are kept, as compact descriptions; every
// other kind is read past so that the fields after the list line up. This is
// the least reader the button and placement records need until the script
// filter classes, which own these descriptions, are built.

#include <cstdint>

class GMvStream;

struct GMvFilterDesc {
    enum Kind : uint8_t { Kind_DropShadow = 0, Kind_Blur = 1, Kind_Glow = 2 };
    uint8_t FilterKind = Kind_Blur;
    uint8_t Flags = 0;         // the kind's flag byte as stored
    uint32_t Color = 0;        // RGBA as stored (shadow and glow)
    uint32_t BlurX = 0;        // 16.16 fixed point
    uint32_t BlurY = 0;        // 16.16 fixed point
    uint32_t Angle = 0;        // 16.16 fixed point radians (shadow)
    uint32_t Distance = 0;     // 16.16 fixed point (shadow)
    uint16_t Strength = 0;     // 8.8 fixed point (shadow and glow)
};

// Reads a whole filter list from the stream's current tag into at most max
// descriptions. Returns the number kept, or -1 (logged) when the list runs
// past the tag or holds a kind whose length is unknown; the stream is then
// left somewhere inside the tag.
int GMv_LoadFilters(GMvStream* stream, GMvFilterDesc* descs, unsigned max);
