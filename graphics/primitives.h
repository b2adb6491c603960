#pragma once

// The submitters the renderer, the effect system and the overlays draw
// through: quads into the streaming batch, debug lines and triangles at once.

#include <memory>
#include <vector>

#include "foundation/colour.h"
#include "foundation/maths.h"
#include "graphics/draw_state.h"
#include "graphics/vertex_types.h"

class BinaryReader;
class BinaryWriter;
namespace Rendering {
class SubTexture;
}

namespace QGraphics {

struct ColourHDR {
    float r, g, b, a;
};

struct sLine {
    Vect2 a, b;
    Colour colour;
    void Read(BinaryReader& in);
    void Write(BinaryWriter& out) const;
};
struct sLine3D {
    Vect3 a, b;
    Colour colour;
};
struct sTriangle {
    Vect2 a, b, c;
    Colour colour;
    void Read(BinaryReader& in);
    void Write(BinaryWriter& out) const;
};
template <class T>
using PoolAllocatingVector = std::vector<T>;

constexpr int kLineBlockVertices = 200;
constexpr int kTriangleBlockVertices = 300;

void Submit_Quad(EffectType effect, unsigned technique, const Vect3* corners, const Vect2* uvs, const Colour& colour,
                 float blur, float hdrMultiplier, float hdrAdd);
void Submit_Quad(EffectType effect, unsigned technique, const sTexQuad& quad);
void Submit_ParticleErosionQuad(EffectType effect, unsigned technique, const sTexQuad& quad);
void Submit_TexturedSplat(const Vect2& position, const Vect2& scale, float rotation, unsigned bankHash,
                          unsigned subHash);
void Submit_TexturedQuadUV(const Vect2& min, const Vect2& max, const Vect2& uvDivisor, const ColourHDR& colour,
                           unsigned bankHash, unsigned subHash);
void Submit_TexturedQuadAA(const Vect2& min, const Vect2& max, const ColourHDR& colour, unsigned bankHash,
                           unsigned subHash);
void Submit_TexturedQuadCW(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3,
                           std::shared_ptr<Rendering::SubTexture> sub);
void Submit_Lines(const PoolAllocatingVector<sLine>& lines);
void Submit_Lines(const PoolAllocatingVector<sLine3D>& lines);
void Submit_Triangles(const PoolAllocatingVector<sTriangle>& triangles);

}  // namespace QGraphics
