#pragma once

// Tags that movies of text fields share: a laid-out font of blank glyphs and
// the placing of a character by name.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_writer.h"

namespace fieldmovie {

// The letters a to z, then A to Z.
inline std::string Letters()
{
    std::string s;
    for (char c = 'a'; c <= 'z'; ++c) s += c;
    for (char c = 'A'; c <= 'Z'; ++c) s += c;
    return s;
}

// Laid-out font 2 with a blank outline for each of chars, each 512 em units
// wide, 1024 units from ascent to descent.
inline std::vector<uint8_t> BlankFontTag(const std::string& name, const std::string& chars)
{
    moviewriter::Font2 font;
    font.id = 2;
    font.name = name;
    font.hasLayout = true;
    font.ascent = 800;
    font.descent = 224;
    for (char c : chars) {
        font.glyphs.push_back(moviewriter::ShapeRecords(1, 0).End());
        font.codes.push_back(uint16_t(c));
        font.advances.push_back(512);
        font.bounds.push_back({0, 512, -800, 0});
    }
    return moviewriter::DefineFont2Body(font);
}

// Character id placed at depth, under name when one is given.
inline void PlaceCharacter(moviewriter::Writer& w, uint16_t id, uint16_t depth, const char* name = nullptr)
{
    moviewriter::Place p;
    p.depth = depth;
    p.hasId = true;
    p.id = id;
    if (name) {
        p.hasName = true;
        p.name = name;
    }
    w.PlaceObject2(p);
}

}  // namespace fieldmovie
