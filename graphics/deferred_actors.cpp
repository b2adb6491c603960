#include "graphics/deferred_actors.h"

#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "graphics/texture_manager.h"
#include "graphics/vertex_types.h"

namespace QGraphics {

DA_Material da_material_info[kMaxDeferedMaterials];
uint16_t da_material_idx = 0;
DA_SortList da_sort_list[kMaxDeferedQuads];
uint16_t da_quad_count = 0;
float m_fStencilValue = 0;
std::vector<DisplacementBatchElement> m_DisplacementBatch;

namespace {

// Word offsets of the material record.
constexpr int kTransform = 0, kTint = 16, kClamp = 20, kMadd = 24, kMult = 28;
bool gDropLogged = false;

const HWTexture* DeviceTexture(const std::shared_ptr<Rendering::SubTexture>& sub)
{
    return sub && sub->mTexture ? sub->mTexture->GetHWTexture() : nullptr;
}

void Put4(float* at, float a, float b, float c, float d)
{
    at[0] = a;
    at[1] = b;
    at[2] = c;
    at[3] = d;
}

void Drop(const char* what)
{
    if (gDropLogged) return;
    gDropLogged = true;
    db::Log(db::GAME_ID, "Deferred actors: more than %s in one frame; the rest are not drawn", what);
}

// Writes the six vertices at the given first vertex of the actor buffer.
void WriteVertices(int first, const VertexActor (&v)[6])
{
    const GLintptr offset = GLintptr(first) * GLintptr(sizeof(VertexActor));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_DeferedActor.buffer);
    if (have_GL_ARB_map_buffer_range) {
        void* p = glMapBufferRange(GL_ARRAY_BUFFER_ARB, offset, sizeof(v), GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (p) {
            std::memcpy(p, v, sizeof(v));
            glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
            return;
        }
    }
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, offset, sizeof(v), v);
}

}  // namespace

void ResetDeferedActors()
{
    for (DA_Material& m : da_material_info) m = DA_Material{};
    da_material_idx = 0;
    da_quad_count = 0;
    m_fStencilValue = 0;
    m_DisplacementBatch.clear();
    gDropLogged = false;
}

void Begin_DeferedActors()
{
    da_material_idx = 0;
    da_quad_count = 0;
    gDropLogged = false;
}

void Begin_DeferedActor(const ActorSlotInfo* info)
{
    DA_Material& m = da_material_info[da_material_idx];
    const float h = m_HSLModifiers[0], s = m_HSLModifiers[1], l = m_HSLModifiers[2], c = m_HSLModifiers[3];
    Mat4 transform;
    if (!info) {
        transform = QGHelper::BuildRGBTransform(h, s, l, c, m_TintModifiers);
        std::fill(m.words + kTint, m.words + kMadd, 0.0f);
        Put4(m.words + kMadd, 1, 1, 0, 0);
        Put4(m.words + kMult, 0, 0, 0, 0);
        m.texture0 = nullptr;
    } else {
        // A character's own tint (its flash) multiplies the scene's; all 0 is none.
        const float* t = info->tintInfo;
        const bool own = t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f || t[3] != 0.0f;
        const Vect4 tint = own ? Vect4{m_TintModifiers.x * t[0], m_TintModifiers.y * t[1], m_TintModifiers.z * t[2],
                                       m_TintModifiers.w * t[3]}
                               : m_TintModifiers;
        transform = QGHelper::BuildRGBTransform(info->hsl[0] + h, info->hsl[1] * s, info->hsl[2] * l,
                                                info->hsl[3] * c, tint);
        std::copy(info->tintInfo, info->tintInfo + 4, m.words + kTint);
        if (const Rendering::SubTexture* o = info->shading.get())
            Put4(m.words + kClamp, o->mU, o->mV, o->mU + o->mW, o->mV + o->mH);
        else
            Put4(m.words + kClamp, 0, 0, 0, 0);
        std::copy(info->shadingUVmadd, info->shadingUVmadd + 4, m.words + kMadd);
        Put4(m.words + kMult, 1, 1, 1, 1);
        m.texture0 = DeviceTexture(info->shading);
    }
    std::copy(transform.m, transform.m + 16, m.words + kTransform);
    m.texture1 = nullptr;
}

void Submit_DeferedActorQuad(Vect2 p0, Vect2 p1, Vect2 p2, Vect2 p3, float sortKey, const MAdd& colour,
                             std::shared_ptr<Rendering::SubTexture> sprite, float hdrMultiplier, float hdrAdd)
{
    if (da_quad_count >= kMaxDeferedQuads) return Drop("1000 quads");
    const HWTexture* t = DeviceTexture(sprite);
    DA_Material* m = &da_material_info[da_material_idx];
    if (m->texture1 != t) {
        if (m->texture1) {
            // Another sprite texture: the actor continues in a copy of its material.
            if (da_material_idx + 1 >= kMaxDeferedMaterials) return Drop("100 materials");
            da_material_info[da_material_idx + 1] = *m;
            m = &da_material_info[++da_material_idx];
        }
        m->texture1 = t;
    }

    DA_SortList& entry = da_sort_list[da_quad_count++];
    entry.key = sortKey;
    entry.material = da_material_idx;
    entry.firstVertex = m_DeferedActor.used;
    m_DeferedActor.used += 6;
    if (m_DeferedActor.used > m_DeferedActor.capacity) {
        // From the start again; a frame's 1000 quads never reach its own first ones.
        entry.firstVertex = 0;
        m_DeferedActor.used = 6;
    }

    float u = 0, v = 0, w = 0, h = 0;
    if (sprite) {
        u = sprite->mU;
        v = sprite->mV;
        w = sprite->mW;
        h = sprite->mH;
    }
    const Vect2* corners[4] = {&p0, &p1, &p2, &p3};
    const float uvs[4][2] = {{u, v + h}, {u, v}, {u + w, v}, {u + w, v + h}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    VertexActor out[6];
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        VertexActor& o = out[i];
        o.pos[0] = corners[k]->x;
        o.pos[1] = corners[k]->y;
        o.pos[2] = m_fCurrentDepth;
        Put4(o.t0, colour.mul.x, colour.mul.y, colour.mul.z, colour.mul.w);
        Put4(o.t1, colour.add.x, colour.add.y, colour.add.z, colour.add.w);
        o.t2[0] = uvs[k][0];
        o.t2[1] = uvs[k][1];
        o.t2[2] = 0;
        Put4(o.t3, 0, hdrMultiplier * m_fHDRMul, hdrAdd + m_fHDRAdd, m_fStencilValue);
    }
    WriteVertices(entry.firstVertex, out);
}

void End_DeferedActor()
{
    if (da_material_idx + 1 < kMaxDeferedMaterials)
        ++da_material_idx;
    else
        Drop("100 materials");
}

void End_DeferedActors()
{
    if (da_quad_count == 0) return;
    Submit_Batch();
    std::stable_sort(da_sort_list, da_sort_list + da_quad_count,
                     [](const DA_SortList& a, const DA_SortList& b) { return a.key > b.key; });
    SetVertexAttributes(Actor);
    QGHelper::PVWEffect* pvw = GetPVWEffect(m_ActorEffect);
    Rendering::Effect* e = pvw ? pvw->GetEffect() : nullptr;
    if (e) {
        pvw->UpdatePVW();
        e->Begin();
        e->BeginPass(0);
    }
    for (int i = 0; i < da_quad_count;) {
        const uint16_t mi = da_sort_list[i].material;
        const DA_Material& m = da_material_info[mi];
        SetTexture(0u, m.texture0);
        SetTexture(1u, m.texture1);
        if (e) {
            Mat4 transform;
            std::copy(m.words + kTransform, m.words + kTransform + 16, transform.m);
            e->SetVector(GetHandle(hAE_TintInfo), m.words + kTint);
            e->SetVector(GetHandle(hAE_ShadingUVmadd), m.words + kMadd);
            e->SetVector(GetHandle(hAE_ShadingUVclamp), m.words + kClamp);
            e->SetVector(GetHandle(hAE_ShadingMult), m.words + kMult);
            e->Set(GetHandle(hAE_RGBTransform), transform);
            e->Commit();
        }
        // Every quad of a run reads the same buffer through the same
        // attributes; only its first vertex differs.
        CommitDrawState(m_DeferedActor.buffer, nullptr);
        for (; i < da_quad_count && da_sort_list[i].material == mi; ++i)
            glDrawArrays(GL_TRIANGLES, da_sort_list[i].firstVertex, 6);
    }
    SetTexture(0u, nullptr);
    SetTexture(1u, nullptr);
    for (int i = 0; i < da_material_idx && i < kMaxDeferedMaterials; ++i)
        da_material_info[i].texture0 = da_material_info[i].texture1 = nullptr;
    if (e) {
        e->EndPass();
        e->End();
    }
}

void BeginStencilTag()
{
    Submit_Batch();
    m_fStencilValue = 1;
    if (Rendering::Effect* e = GetEffect(m_ActorEffect)) e->Set(GetHandle(hAE_StencilValue), 1.0f);
}

void EndStencilTag()
{
    Submit_Batch();
    m_fStencilValue = 0;
    if (Rendering::Effect* e = GetEffect(m_ActorEffect)) e->Set(GetHandle(hAE_StencilValue), 0.0f);
}

void Queue_DisplacementQuadCW(const Vect3& p0, const Vect3& p1, const Vect3& p2, const Vect3& p3, float a, float b,
                              std::shared_ptr<Rendering::SubTexture> sprite)
{
    DisplacementBatchElement e;
    const Vect3* in[4] = {&p0, &p1, &p2, &p3};
    for (int i = 0; i < 4; ++i) e.corners[i] = Vect3{in[i]->x, in[i]->y, m_fCurrentDepth};
    e.a = a;
    e.b = b;
    e.sprite = std::move(sprite);
    m_DisplacementBatch.push_back(std::move(e));
}

void ProcessDisplacements()
{
    if (!m_DisplacementsEnabled) {
        m_DisplacementBatch.clear();
        return;
    }
    if (m_DisplacementBatch.empty()) return;
    ChangeBlendMode(BlendAlpha);
    Submit_Batch();

    const GLint W = GLint(m_ResolutionWidth), H = GLint(m_ResolutionHeight);
    if (m_pRTDiffuse) {
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_BackBufferFBO);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_FBO);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  m_pRTDiffuse->GetGLName(), 0);
        glBlitFramebufferEXT(0, 0, W, H, 0, 0, GLint(m_pRTDiffuse->GetWidth()), GLint(m_pRTDiffuse->GetHeight()),
                             GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
    }

    SetVertexAttributes(Displacement);
    QGHelper::PVWEffect* pvw = m_DisplacementEffect[CurrentEffectVariant()];
    Rendering::Effect* e = pvw ? pvw->GetEffect() : nullptr;
    if (e) {
        e->SetTechnique(e->GetTechniqueHandle(0));
        pvw->UpdatePVW();
        const float w = W ? float(W) : 1.0f, h = H ? float(H) : 1.0f;
        const float dim[4] = {1 / w, 1 / h, 0.5f - w / (2 * w), 0.5f - h / (2 * h)};
        e->Set("sDimMAdd", 4, dim);
        e->Begin();
        e->BeginPass(0);
    }
    SetTexture(0u, m_pRTDiffuse);
    SetTexture(1u, m_pRTDepth);
    for (const DisplacementBatchElement& el : m_DisplacementBatch) {
        SetTexture(2u, DeviceTexture(el.sprite));
        float u = 0, v = 0, w = 0, h = 0;
        if (el.sprite) {
            u = el.sprite->mU;
            v = el.sprite->mV;
            w = el.sprite->mW;
            h = el.sprite->mH;
        }
        // Strip order p0, p1, p3, p2.
        const int order[4] = {0, 1, 3, 2};
        const float uvs[4][2] = {{u, v + h}, {u, v}, {u + w, v}, {u + w, v + h}};
        VertexDisplacement verts[4];
        for (int i = 0; i < 4; ++i) {
            const int k = order[i];
            verts[i].pos[0] = el.corners[k].x;
            verts[i].pos[1] = el.corners[k].y;
            verts[i].pos[2] = el.corners[k].z;
            Put4(verts[i].t0, uvs[k][0], uvs[k][1], el.a, el.b);
        }
        CommitDrawState(0, verts);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    if (e) {
        e->EndPass();
        e->End();
    }
    SetTexture(0u, nullptr);
    SetTexture(1u, nullptr);
    m_DisplacementBatch.clear();
    Submit_Batch();
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_ALWAYS);
}

}  // namespace QGraphics
