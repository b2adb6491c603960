#pragma once

// Writes the bodies of the button tags from field values: DefineButton (7),
// DefineButton2 (34) with its chain of condition actions, and
// DefineButtonSound (17). For tests and fuzz seeds.

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/movie/movie_writer.h"

namespace moviewriter {

struct ButtonFilter {
    uint8_t kind = 1;                 // 0 drop shadow, 1 blur, 2 glow, 3 bevel, ...
    std::vector<uint8_t> body;        // the filter's bytes after its kind; empty: the kind's default size of zeros
};

struct ButtonRecord {
    uint8_t states = 0x01;  // file bits: 0x01 up, 0x02 over, 0x04 down, 0x08 hit test
    uint16_t characterId = 1;
    uint16_t layer = 1;
    Matrix matrix;
    Cxform cxform;          // DefineButton2 only
    std::optional<std::vector<ButtonFilter>> filters;
    std::optional<uint8_t> blendMode;
};

struct ButtonCondAction {
    uint16_t conditions = 0x0008;
    std::vector<uint8_t> code;           // byte code, written as is
    std::optional<uint16_t> sizeField;   // overrides the size written (0 is written for the last otherwise)
};

// The body of a DefineButton tag: id, records, end byte, then the byte code.
std::vector<uint8_t> DefineButtonBody(uint16_t id, const std::vector<ButtonRecord>& records,
                                      const std::vector<uint8_t>& code);

// The body of a DefineButton2 tag. The action offset points at the first
// condition action (0 when there are none) unless offsetField overrides it.
std::vector<uint8_t> DefineButton2Body(uint16_t id, uint8_t flags, const std::vector<ButtonRecord>& records,
                                       const std::vector<ButtonCondAction>& actions,
                                       std::optional<uint16_t> offsetField = std::nullopt);

// One DefineButtonSound entry: a sound id and, when it is not 0, a sound-info
// record of the given flags with zeroed fields (envelopePoints points).
struct ButtonSoundEntry {
    uint16_t soundId = 0;
    uint8_t infoFlags = 0;
    uint8_t envelopePoints = 0;
};
std::vector<uint8_t> DefineButtonSoundBody(uint16_t id, const ButtonSoundEntry (&entries)[4]);

// The size of a filter's body after its kind byte for the fixed kinds.
unsigned ButtonFilterSize(uint8_t kind);

}  // namespace moviewriter
