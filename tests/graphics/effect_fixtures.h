#pragma once

// Effect files for the tests, written with the effect writer of tools/.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/effect_writer.h"

namespace gfxtest {

// Parameters, in order: 1 "WorldViewProj" (PROJECTION_VIEW_WORLD, vertex
// c0-c3), 2 "Tint" (TINT, vertex c4 and pixel c0), 3 "Glow" (semantic "Tint",
// pixel c2), 4 "PixelOnly" (PIXEL_ONLY, pixel c1), 5 "Big" (eight registers,
// vertex c8-c15). Techniques: "First" with passes "P0", "P1"; "Second" with "Only".
// The pixel shader writes Tint * PixelOnly.
inline fxwriter::Effect TestEffectDescription()
{
    using namespace fxwriter;
    Effect e;
    e.params.push_back(MatrixParam("WorldViewProj", "PROJECTION_VIEW_WORLD"));
    e.params.push_back(VectorParam("Tint", "TINT"));
    e.params.push_back(VectorParam("Glow", "Tint"));
    e.params.push_back(VectorParam("PixelOnly", "PIXEL_ONLY"));
    Param big = VectorParam("Big", "BIG");
    big.elements = 8;
    e.params.push_back(big);

    Pass pass;
    pass.vertex.source =
        "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\n"
        "m4x4 o0, v0, c0\nmul r0, v1, c4\nadd r0, r0, c8\nmov o1, r0\n";
    pass.vertex.symbols = {MatrixSymbol("WorldViewProj", 0), VectorSymbol("Tint", 4), VectorSymbol("Big", 8, 8)};
    pass.pixel.source = "ps_3_0\ndcl_color v0\nmul r0, c0, c1\nadd oC0, r0, c2\n";
    pass.pixel.symbols = {VectorSymbol("Tint", 0), VectorSymbol("PixelOnly", 1), VectorSymbol("Glow", 2)};

    Technique first{"First", {pass, pass}};
    first.passes[0].name = "P0";
    first.passes[1].name = "P1";
    Technique second{"Second", {pass}};
    second.passes[0].name = "Only";
    e.techniques = {first, second};
    return e;
}

// A one-pass effect drawing position and vertex colour through PVW, times TINT.
inline fxwriter::Effect ColourEffectDescription()
{
    using namespace fxwriter;
    Effect e;
    e.params.push_back(MatrixParam("WorldViewProj", "PROJECTION_VIEW_WORLD"));
    e.params.push_back(VectorParam("Tint", "TINT", {1, 1, 1, 1}));
    Pass pass;
    pass.name = "P0";
    pass.vertex.source =
        "vs_3_0\ndcl_position v0\ndcl_color v1\ndcl_position o0\ndcl_color o1\nm4x4 o0, v0, c0\nmov o1, v1\n";
    pass.vertex.symbols = {MatrixSymbol("WorldViewProj", 0)};
    pass.pixel.source = "ps_3_0\ndcl_color v0\nmul oC0, v0, c0\n";
    pass.pixel.symbols = {VectorSymbol("Tint", 0)};
    e.techniques = {Technique{"Main", {pass}}};
    return e;
}

inline std::vector<uint8_t> WriteEffect(const fxwriter::Effect& e)
{
    std::vector<uint8_t> out;
    std::string error;
    if (!fxwriter::Write(e, out, error)) out.clear();
    return out;
}

}  // namespace gfxtest
