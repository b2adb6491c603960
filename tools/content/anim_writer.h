#pragma once

// Writes animation files (".canim") of versions 0 to 3 from a description in
// memory or in text. The sample animations, the test fixtures, the fuzzing
// corpus and the benchmarks are made with it.
//
// Text form, one statement per line, "#" starts a comment:
//   version N            magic "ANIM" and version N (any number; above 3 the layout is 3's)
//   nomagic              no magic: version 0 read from the first byte
//   transform a b tx c d ty
//   sprite NAME RATE     a sprite animation; its records follow
//     frame TEXTURE ELEMENT [xform a b tx c d ty] [hidden]
//     kind K             a record of another kind (its kind alone)
//   ref NAME RATE        a reference animation ("-" for an empty name); frames follow
//     refframe
//       use SYMBOL FRAME [group G] [depth D] [xform a b tx c d ty] [percents r g b a] [amounts r g b a]
// SYMBOL is an animation name; G is a number or a name (hashed).

#include <cstdint>
#include <string>
#include <vector>

namespace animwriter {

struct Matrix {
    float a = 1.0f, b = 0.0f, tx = 0.0f;
    float c = 0.0f, d = 1.0f, ty = 0.0f;
};

struct SpriteFrame {
    int32_t kind = 1;  // only kind 1 has a body
    Matrix transform;
    uint32_t hidden = 0;
    std::string texture, element;
};

struct SpriteAnim {
    std::string name;
    float rate = 30.0f;
    std::vector<SpriteFrame> frames;
};

struct Reference {
    int32_t frame = 0;
    std::string symbolName;  // version 0 writes the name; later versions its hash
    uint32_t group = 0;
    uint32_t depth = 0;
    Matrix transform;
    int8_t percents[4] = {100, 100, 100, 100};
    int8_t amounts[4] = {0, 0, 0, 0};
};

struct RefFrame {
    std::vector<Reference> references;
};

struct RefAnim {
    std::string name;  // empty: name and rate only
    float rate = 30.0f;
    std::vector<RefFrame> frames;
};

struct AnimFile {
    bool magic = true;
    uint32_t version = 3;  // written only with the magic; without it the file is version 0
    Matrix transform;
    std::vector<SpriteAnim> sprites;
    std::vector<RefAnim> refs;
};

std::vector<unsigned char> Write(const AnimFile& file);

// False with a message naming the line when the text is not understood.
bool Parse(const std::string& text, AnimFile& out, std::string& error);

}  // namespace animwriter
