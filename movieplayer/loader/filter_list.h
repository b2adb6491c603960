#pragma once

// Reads the filter list that follows a placement or a button record into
// compact descriptions. Only the drop shadow, blur and glow kinds are kept
// (the player draws filters on text only); every other kind is read past so
// that the fields after the list line up. The script filter classes hold one
// description each, in the same units.

#include <cstdint>

class GMvLog;
class GMvStream;
class GMvStreamContext;

struct GMvFilterDesc {
    enum FilterType : uint8_t { Filter_DropShadow = 0, Filter_Blur = 1, Filter_Glow = 2 };
    enum FlagBits : uint8_t {
        TypeMask = 0x0F,
        KnockOut = 0x20,
        HideObject = 0x40,   // the record's composite-source bit was clear
        HighQuality = 0x80,  // more than one blur pass
    };

    uint8_t Flags = Filter_Blur;  // type in the low nibble, flag bits above
    uint8_t BlurX = 0;            // pixels, 4.4 fixed point
    uint8_t BlurY = 0;            // pixels, 4.4 fixed point
    uint8_t Strength = 0x10;      // 4.4 fixed point, 0x10 is 1.0
    int16_t Angle = 0;            // tenths of a degree
    int16_t Distance = 0;         // twips
    uint32_t Color = 0;           // 0xAARRGGBB

    unsigned GetType() const { return Flags & TypeMask; }
};

// The stored forms of the record's fields. Blur is 16.16 pixels, strength
// 8.8; the angle 16.16 radians, the distance 16.16 pixels.
namespace GMvFilterUnits {
uint8_t BlurFromFixed(uint32_t v);
uint8_t StrengthFromFixed(uint16_t s);
int16_t AngleFromFixed(int32_t a);
int16_t DistanceFromFixed(int32_t d);
}  // namespace GMvFilterUnits

// Reads a whole filter list at the stream's position, bounded by the current
// tag, keeping at most min(limit, 4) descriptions in descs (which may be null:
// the list is then only consumed). Returns the number kept, or -1 (logged)
// when the list runs past its tag; the descriptions finished before that
// point stay in descs and the stream is left at the tag's end.
int GMv_LoadFilters(GMvStream* stream, GMvFilterDesc* descs, unsigned limit);
// The same over a record in memory, bounded by the context's data; errors go
// to log when given.
int GMv_LoadFilters(GMvStreamContext* stream, GMvFilterDesc* descs, unsigned limit, GMvLog* log = nullptr);
