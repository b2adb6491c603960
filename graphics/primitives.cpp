#include "graphics/primitives.h"

#include <cstring>

#include "foundation/binary_stream.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"
#include "graphics/texture_manager.h"

namespace QGraphics {

namespace {

void Put(float* dst, std::initializer_list<float> v)
{
    std::copy(v.begin(), v.end(), dst);
}

void TransformUV(float* dst, float u, float v)
{
    Put(dst, {u * m_vtxUVScale.x + m_vtxUVTranslate.x, v * m_vtxUVScale.y + m_vtxUVTranslate.y, m_fUVw});
}

void BlurBlock(float* dst, float blur, float m, float a)
{
    Put(dst, {blur, m * m_fHDRMul, a + m_fHDRAdd, 0});
}

void HSLBlock(float* dst)
{
    Put(dst, {m_HSLModifiers[0], m_HSLModifiers[1], m_HSLModifiers[2], m_HSLModifiers[3]});
}

void TintBlock(float* dst)
{
    Put(dst, {m_TintModifiers.x, m_TintModifiers.y, m_TintModifiers.z, m_TintModifiers.w});
}

// The six vertices of a quad: triangles (c0, c3, c1) and (c3, c1, c2).
constexpr int kCornerOrder[6] = {0, 3, 1, 3, 1, 2};

template <class V>
V* Lock(VertexType type)
{
    void* p = nullptr;
    LockBatchBuffer(type, &p, 2);
    return static_cast<V*>(p);
}

// The whole bound sub-texture, bottom corners at the larger v.
void SubTextureUVs(float (*uv)[3])
{
    const Vect2 T = m_vtxUVTranslate, S = m_vtxUVScale;
    const float w0 = m_fUVw;
    const float c[4][3] = {{T.x, T.y + S.y, w0}, {T.x + S.x, T.y + S.y, w0}, {T.x + S.x, T.y, w0}, {T.x, T.y, w0}};
    std::memcpy(uv, c, sizeof c);
}

void WriteTextured(const Vect2* corners, const float (*uvs)[3], const float attr0[4])
{
    VertexPCUAdv* v = Lock<VertexPCUAdv>(PCUAdv);
    if (!v) return;
    const float d = m_fCurrentDepth;
    for (int i = 0; i < 6; ++i) {
        const int c = kCornerOrder[i];
        VertexPCUAdv& out = v[i];
        Put(out.pos, {corners[c].x, corners[c].y, d});
        std::memcpy(out.attr0, attr0, sizeof out.attr0);
        Put(out.attr1, {0, 0, 0, 0});
        std::memcpy(out.uv, uvs[c], sizeof out.uv);
        BlurBlock(out.blur, 0, 1, 0);
        HSLBlock(out.hsl);
        TintBlock(out.tint);
    }
    UnlockBatchBuffer(PCUAdv);
}

bool ApplyByHash(unsigned bankHash, unsigned subHash)
{
    Rendering::TextureManager* tm = Rendering::TextureManager::s_instance;
    return tm && tm->ApplyTexture(bankHash, subHash);
}

void WriteTexQuad(VertexType type, const sTexQuad& quad)
{
    void* p = nullptr;
    LockBatchBuffer(type, &p, 2);
    if (!p) return;
    const float d = m_fCurrentDepth;
    const size_t stride = GetVertexLayout(type).stride;
    for (int i = 0; i < 6; ++i) {
        const sTexQuad::Corner& c = quad.corner[kCornerOrder[i]];
        VertexPCUAdv& out = *reinterpret_cast<VertexPCUAdv*>(static_cast<unsigned char*>(p) + stride * size_t(i));
        Put(out.pos, {c.position.x, c.position.y, d});
        Put(out.attr0, {c.attr0.x, c.attr0.y, c.attr0.z, c.attr0.w});
        Put(out.attr1, {c.attr1.x, c.attr1.y, c.attr1.z, c.attr1.w});
        TransformUV(out.uv, c.uv.x, c.uv.y);
        BlurBlock(out.blur, quad.blur, quad.hdrMultiplier, quad.hdrAdd);
        HSLBlock(out.hsl);
        TintBlock(out.tint);
        if (type == ParticleErode)
            Put(reinterpret_cast<VertexParticleErode&>(out).erosion, {quad.erosion[0], quad.erosion[1], 0, 0});
    }
    UnlockBatchBuffer(type);
}

// Client-memory blocks of the debug geometry, kept between calls.
VertexPC gLineBuffer[kLineBlockVertices];
VertexPC gTriangleBuffer[kTriangleBlockVertices];
bool gTriangleDepthSet = false;

Rendering::Effect* BeginDebug(QGHelper::PVWEffect*& pvw)
{
    Submit_Batch();
    SetTexture(0u, nullptr);
    SetVertexAttributes(PC);
    pvw = GetPVWEffect(EffectDefault);
    Rendering::Effect* e = pvw ? pvw->GetEffect() : nullptr;
    if (!e) return nullptr;
    e->SetTechnique(e->GetTechniqueHandle(1));
    pvw->UpdatePVW();
    e->Begin();
    e->BeginPass(0);
    return e;
}

void EndDebug(Rendering::Effect* e)
{
    if (e) {
        e->EndPass();
        e->End();
        e->SetTechnique(e->GetTechniqueHandle(m_BatchTechnique));
    }
    SetVertexAttributes(m_BatchVertexType);
}

void DrawBlock(VertexPC* buffer, GLenum mode, int vertices)
{
    CommitDrawState(0, buffer);
    glDrawArrays(mode, 0, vertices);
}

template <class L, class Fill>
void SubmitDebug(const std::vector<L>& items, VertexPC* buffer, int block, int perItem, GLenum mode, Fill fill)
{
    QGHelper::PVWEffect* pvw = nullptr;
    Rendering::Effect* e = BeginDebug(pvw);
    if (e) {
        int n = 0;
        for (const L& item : items) {
            fill(item, buffer + n);
            n += perItem;
            if (n == block) {
                DrawBlock(buffer, mode, n);
                n = 0;
            }
        }
        if (n > 0) DrawBlock(buffer, mode, n);
    }
    EndDebug(e);
}

}  // namespace

void Submit_Quad(EffectType effect, unsigned technique, const Vect3* corners, const Vect2* uvs, const Colour& colour,
                 float blur, float hdrMultiplier, float hdrAdd)
{
    SetEffect(effect, technique, PCU);
    VertexPCU* v = Lock<VertexPCU>(PCU);
    if (!v) return;
    const float d = m_fCurrentDepth;
    for (int i = 0; i < 6; ++i) {
        const int c = kCornerOrder[i];
        Put(v[i].pos, {corners[c].x, corners[c].y, d});
        v[i].colour = colour.mColour;
        TransformUV(v[i].uv, uvs[c].x, uvs[c].y);
        BlurBlock(v[i].blur, blur, hdrMultiplier, hdrAdd);
        HSLBlock(v[i].hsl);
        TintBlock(v[i].tint);
    }
    UnlockBatchBuffer(PCU);
}

void Submit_Quad(EffectType effect, unsigned technique, const sTexQuad& quad)
{
    SetEffect(effect, technique, PCUAdv);
    WriteTexQuad(PCUAdv, quad);
}

void Submit_ParticleErosionQuad(EffectType effect, unsigned technique, const sTexQuad& quad)
{
    SetEffect(effect, technique, ParticleErode);
    WriteTexQuad(ParticleErode, quad);
}

void Submit_TexturedQuadAA(const Vect2& min, const Vect2& max, const ColourHDR& colour, unsigned bankHash,
                           unsigned subHash)
{
    SetEffect(EffectDefault, 0, PCUAdv);
    ApplyByHash(bankHash, subHash);
    const Vect2 corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
    float uvs[4][3];
    SubTextureUVs(uvs);
    const float attr0[4] = {colour.r, colour.g, colour.b, colour.a};
    WriteTextured(corners, uvs, attr0);
}

void Submit_TexturedQuadUV(const Vect2& min, const Vect2& max, const Vect2& uvDivisor, const ColourHDR& colour,
                           unsigned bankHash, unsigned subHash)
{
    SetEffect(EffectDefault, 0, PCUAdv);
    ApplyByHash(bankHash, subHash);
    const Vect2 corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
    float uvs[4][3];
    for (int i = 0; i < 4; ++i) {
        uvs[i][0] = corners[i].x / uvDivisor.x;
        uvs[i][1] = corners[i].y / uvDivisor.y;
        uvs[i][2] = 0;
    }
    const float attr0[4] = {colour.r, colour.g, colour.b, colour.a};
    WriteTextured(corners, uvs, attr0);
}

void Submit_TexturedQuadCW(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3,
                           std::shared_ptr<Rendering::SubTexture> sub)
{
    SetEffect(EffectDefault, 0, PCUAdv);
    if (sub) sub->Apply();
    const Vect2 corners[4] = {p0, p3, p2, p1};
    float uvs[4][3];
    SubTextureUVs(uvs);
    const float attr0[4] = {1, 1, 1, 1};
    WriteTextured(corners, uvs, attr0);
}

void Submit_TexturedSplat(const Vect2& position, const Vect2& scale, float rotation, unsigned bankHash,
                          unsigned subHash)
{
    SetEffect(EffectDefault, 0, PCUAdv);
    ApplyByHash(bankHash, subHash);
    const float w = m_vtxUVSize.x, h = m_vtxUVSize.y;
    const Vect2 centre{w / 2, h / 2};
    const Mat4 M = Mat4::Transformation2D(&centre, 0.0f, &scale, &centre, rotation, &position);
    auto map = [&M](float x, float y) { return Vect2{M(0, 0) * x + M(0, 1) * y + M(0, 3), M(1, 0) * x + M(1, 1) * y + M(1, 3)}; };
    const Vect2 corners[4] = {map(-w / 2, -h / 2), map(w / 2, -h / 2), map(w / 2, h / 2), map(-w / 2, h / 2)};
    float uvs[4][3];
    SubTextureUVs(uvs);
    const float attr0[4] = {1, 1, 1, 1};
    WriteTextured(corners, uvs, attr0);
}

void Submit_Lines(const PoolAllocatingVector<sLine>& lines)
{
    const float d = m_fCurrentDepth;
    SubmitDebug(lines, gLineBuffer, kLineBlockVertices, 2, GL_LINES, [d](const sLine& l, VertexPC* v) {
        v[0] = VertexPC{{l.a.x, l.a.y, d}, l.colour.mColour};
        v[1] = VertexPC{{l.b.x, l.b.y, d}, l.colour.mColour};
    });
}

void Submit_Lines(const PoolAllocatingVector<sLine3D>& lines)
{
    SubmitDebug(lines, gLineBuffer, kLineBlockVertices, 2, GL_LINES, [](const sLine3D& l, VertexPC* v) {
        v[0] = VertexPC{{l.a.x, l.a.y, l.a.z}, l.colour.mColour};
        v[1] = VertexPC{{l.b.x, l.b.y, l.b.z}, l.colour.mColour};
    });
}

void Submit_Triangles(const PoolAllocatingVector<sTriangle>& triangles)
{
    if (!gTriangleDepthSet) {
        for (VertexPC& v : gTriangleBuffer) v.pos[2] = m_fCurrentDepth;
        gTriangleDepthSet = true;
    }
    SubmitDebug(triangles, gTriangleBuffer, kTriangleBlockVertices, 3, GL_TRIANGLES,
                [](const sTriangle& t, VertexPC* v) {
                    const Vect2 p[3] = {t.a, t.b, t.c};
                    for (int i = 0; i < 3; ++i) {
                        v[i].pos[0] = p[i].x;
                        v[i].pos[1] = p[i].y;
                        v[i].colour = t.colour.mColour;
                    }
                });
}

namespace {
void ReadColour(BinaryReader& in, Colour& c)
{
    uint32_t a = in.ReadByte(), r = in.ReadByte(), g = in.ReadByte(), b = in.ReadByte();
    c = Colour(a << 24 | r << 16 | g << 8 | b);
}
void WriteColour(BinaryWriter& out, const Colour& c)
{
    const unsigned char bytes[4] = {uint8_t(c.GetAlpha()), uint8_t(c.GetRed()), uint8_t(c.GetGreen()),
                                    uint8_t(c.GetBlue())};
    out.Write(bytes, 4);
}
void ReadVect(BinaryReader& in, Vect2& v)
{
    v.x = in.ReadSingle();
    v.y = in.ReadSingle();
}
void WriteVect(BinaryWriter& out, const Vect2& v)
{
    out.Write(v.x);
    out.Write(v.y);
}
}  // namespace

void sLine::Read(BinaryReader& in)
{
    ReadVect(in, a);
    ReadVect(in, b);
    ReadColour(in, colour);
}

void sLine::Write(BinaryWriter& out) const
{
    WriteVect(out, a);
    WriteVect(out, b);
    WriteColour(out, colour);
}

void sTriangle::Read(BinaryReader& in)
{
    ReadVect(in, a);
    ReadVect(in, b);
    ReadVect(in, c);
    ReadColour(in, colour);
}

void sTriangle::Write(BinaryWriter& out) const
{
    WriteVect(out, a);
    WriteVect(out, b);
    WriteVect(out, c);
    WriteColour(out, colour);
}

}  // namespace QGraphics
