#pragma once

// The vertex layouts through which batched and level geometry reaches the
// effect files. The byte layouts are what the shaders read: they are pinned.

#include <cstddef>
#include <cstdint>

#include "foundation/maths.h"

namespace QGraphics {

enum VertexType : uint32_t {
    None = 0,
    PCU = 1,
    PCUAdv = 2,
    PC = 3,
    ParticleErode = 4,
    Actor = 5,
    PosUV = 6,
    Displacement = 7,
};

struct VertexPC {
    float pos[3];
    uint32_t colour;  // 0xAARRGGBB, little-endian
};
struct VertexPCU {
    float pos[3];
    uint32_t colour;
    float uv[3];
    float blur[4];
    float hsl[4];
    float tint[4];
};
struct VertexPCUAdv {
    float pos[3];
    float attr0[4];
    float attr1[4];
    float uv[3];
    float blur[4];
    float hsl[4];
    float tint[4];
};
struct VertexParticleErode {
    VertexPCUAdv base;
    float erosion[4];
};
struct VertexActor {
    float pos[3];
    float t0[4];
    float t1[4];
    float t2[3];
    float t3[4];
};
struct VertexPosUV {
    float pos[2];
    float uv[2];
};
struct VertexDisplacement {
    float pos[3];
    float t0[4];
};

static_assert(sizeof(VertexPC) == 16 && offsetof(VertexPC, colour) == 12);
static_assert(sizeof(VertexPCU) == 76 && offsetof(VertexPCU, colour) == 12 && offsetof(VertexPCU, uv) == 16 &&
              offsetof(VertexPCU, blur) == 28 && offsetof(VertexPCU, hsl) == 44 && offsetof(VertexPCU, tint) == 60);
static_assert(sizeof(VertexPCUAdv) == 104 && offsetof(VertexPCUAdv, attr0) == 12 &&
              offsetof(VertexPCUAdv, attr1) == 28 && offsetof(VertexPCUAdv, uv) == 44 &&
              offsetof(VertexPCUAdv, blur) == 56 && offsetof(VertexPCUAdv, hsl) == 72 &&
              offsetof(VertexPCUAdv, tint) == 88);
static_assert(sizeof(VertexParticleErode) == 120 && offsetof(VertexParticleErode, erosion) == 104);
static_assert(sizeof(VertexActor) == 72 && offsetof(VertexActor, t0) == 12 && offsetof(VertexActor, t1) == 28 &&
              offsetof(VertexActor, t2) == 44 && offsetof(VertexActor, t3) == 56);
static_assert(sizeof(VertexPosUV) == 16 && offsetof(VertexPosUV, uv) == 8);
static_assert(sizeof(VertexDisplacement) == 28 && offsetof(VertexDisplacement, t0) == 12);

// One attribute of a layout: the shader library's usage and index.
struct VertexAttribute {
    int usage;  // MOJOSHADER_usage
    int index;
    unsigned components;
    bool isByte;  // four unsigned bytes; otherwise floats
    unsigned offset;
};
struct VertexLayout {
    unsigned stride;
    unsigned count;
    VertexAttribute attributes[8];
};
// Layout of each type; None has no attributes.
const VertexLayout& GetVertexLayout(VertexType type);

// A quad with per-corner data, as the effect system hands it over.
struct sTexQuad {
    struct Corner {
        Vect3 position;  // z is not used
        Vect2 uv;
        Vect4 attr0;
        Vect4 attr1;
    };
    Corner corner[4];
    float blur;
    float hdrMultiplier;
    float hdrAdd;
    float erosion[2];
};
static_assert(sizeof(sTexQuad::Corner) == 52);
static_assert(sizeof(sTexQuad) == 228 && offsetof(sTexQuad, blur) == 208 && offsetof(sTexQuad, erosion) == 220);

}  // namespace QGraphics
