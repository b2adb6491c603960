#pragma once

// Actors' quads collected for the whole frame with a sort key and drawn once,
// larger key first, with a material per actor and sprite texture; stencil
// tags; and displacement quads that distort the picture drawn so far.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths.h"

class HWTexture;
namespace Rendering {
class SubTexture;
}

namespace QGraphics {

struct ActorSlotInfo {
    std::shared_ptr<Rendering::SubTexture> shading;
    float shadingUVmadd[4] = {};
    // Hue shift, saturation, luminance and contrast: unchanged by default.
    float hsl[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    float tintInfo[4] = {};  // all 0: no tint of its own
};

// A colour multiply followed by a colour add.
struct MAdd {
    Vect4 mul;
    Vect4 add;
};

// 32 floats (transform, tint, overlay clamp, multiply-add, multiplier) and the
// textures of units 0 (overlay) and 1 (sprites).
struct DA_Material {
    float words[32] = {};
    const HWTexture* texture0 = nullptr;
    const HWTexture* texture1 = nullptr;
};

struct DA_SortList {
    float key = 0;
    int firstVertex = 0;
    uint16_t material = 0;
};

constexpr int kMaxDeferedQuads = 1000;
constexpr int kMaxDeferedMaterials = 100;

extern DA_Material da_material_info[kMaxDeferedMaterials];
extern uint16_t da_material_idx;
extern DA_SortList da_sort_list[kMaxDeferedQuads];
extern uint16_t da_quad_count;
extern float m_fStencilValue;

struct DisplacementBatchElement {
    Vect3 corners[4];
    float a = 0, b = 0;
    std::shared_ptr<Rendering::SubTexture> sprite;
};
extern std::vector<DisplacementBatchElement> m_DisplacementBatch;

void Begin_DeferedActors();
void Begin_DeferedActor(const ActorSlotInfo* info);
// Beyond 1000 quads or 100 materials in a frame the quad is dropped, with one
// log line per frame.
void Submit_DeferedActorQuad(Vect2 p0, Vect2 p1, Vect2 p2, Vect2 p3, float sortKey, const MAdd& colour,
                             std::shared_ptr<Rendering::SubTexture> sprite, float hdrMultiplier, float hdrAdd);
void End_DeferedActor();
void End_DeferedActors();

void BeginStencilTag();
void EndStencilTag();

void Queue_DisplacementQuadCW(const Vect3& p0, const Vect3& p1, const Vect3& p2, const Vect3& p3, float a, float b,
                              std::shared_ptr<Rendering::SubTexture> sprite);
void ProcessDisplacements();

// Back to the program-start state (tests).
void ResetDeferedActors();

}  // namespace QGraphics
