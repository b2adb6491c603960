#include "fx/render_batch.h"

#include <cmath>

#include "foundation/log.h"
#include "graphics/texture_manager.h"

namespace FX {

namespace {

constexpr BlendMode kBlendAlpha = 0;
constexpr BlendMode kBlendDisplacement = 2;
constexpr int32_t kStateCleared = 4;
// Vertex types of the graphics layer: one-colour, multiply-add and erosion quads.
constexpr unsigned kVertexColour = 1;
constexpr unsigned kVertexMAdd = 2;
constexpr unsigned kVertexErode = 4;
constexpr unsigned kEffectParticleErode = 3;

Vect2 Transform(const Mat4& m, float x, float y)
{
    return Vect2(m(0, 0) * x + m(0, 1) * y + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 3));
}

}  // namespace

RenderBatch::RenderBatch(int, Rendering::GraphicsPort* graphics) : mGraphics(graphics)
{
    Clear();
}

void RenderBatch::ApplyBlend(BlendMode blend)
{
    if (blend == mCurrentBlendMode) return;
    G().SetBlendMode(blend == kBlendAlpha ? 1u : 2u);
    mCurrentBlendMode = blend;
}

void RenderBatch::QuadMAdd(const Vect3* c, const MAdd* m, const float* f,
                           std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect,
                           unsigned technique)
{
    if (blend == kBlendDisplacement) {
        const float alpha = m[0].mul.w * m[1].mul.w * m[2].mul.w * m[3].mul.w;
        G().Queue_DisplacementQuadCW(c[0], c[1], c[2], c[3], f[1], alpha, std::move(texture));
        return;
    }
    ApplyBlend(blend);
    G().SetEffect(effect, technique, effect == kEffectParticleErode ? kVertexErode : kVertexMAdd);
    if (!texture) {
        // Multiply-add quads are always textured; one without a texture is a caller fault.
        db::Log(db::GAME_ID, "RenderBatch::Quad: a multiply-add quad without a texture is skipped");
        return;
    }
    G().ApplyTexture(*texture);
    static const Vect2 kUV[4] = {Vect2(0, 0), Vect2(1, 0), Vect2(1, 1), Vect2(0, 1)};
    QGraphics::sTexQuad quad{};
    for (int i = 0; i < 4; ++i) {
        quad.corner[i].position = c[i];
        quad.corner[i].uv = kUV[i];
        quad.corner[i].attr0 = m[i].mul;
        quad.corner[i].attr1 = m[i].add;
    }
    quad.blur = f[0];
    quad.hdrMultiplier = f[2];
    quad.hdrAdd = f[3];
    quad.erosion[0] = f[4];
    quad.erosion[1] = f[5];
    G().Submit_Quad(effect, technique, quad);
}

void RenderBatch::Quad(const Vect3& c1, const Vect3& c2, const Vect3& c3, const Vect3& c4, const MAdd& m1,
                       const MAdd& m2, const MAdd& m3, const MAdd& m4, float f1, float f2, float f3, float f4,
                       std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect,
                       unsigned technique)
{
    const Vect3 c[4] = {c1, c2, c3, c4};
    const MAdd m[4] = {m1, m2, m3, m4};
    const float f[6] = {f1, f2, f3, f4, 0.0f, 0.0f};
    QuadMAdd(c, m, f, std::move(texture), blend, effect, technique);
}

void RenderBatch::Quad(const Vect3& c1, const Vect3& c2, const Vect3& c3, const Vect3& c4, const MAdd& m1,
                       const MAdd& m2, const MAdd& m3, const MAdd& m4, float f1, float f2, float f3, float f4, float f5,
                       float f6, std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect,
                       unsigned technique)
{
    const Vect3 c[4] = {c1, c2, c3, c4};
    const MAdd m[4] = {m1, m2, m3, m4};
    const float f[6] = {f1, f2, f3, f4, f5, f6};
    QuadMAdd(c, m, f, std::move(texture), blend, effect, technique);
}

void RenderBatch::Quad(const Vect3* corners, const Colour& colour, float f1, float f2, float f3, float f4,
                       std::shared_ptr<Rendering::SubTexture> texture, BlendMode blend, unsigned effect,
                       unsigned technique)
{
    if (blend == kBlendDisplacement) {
        const float alpha = float(colour.GetAlpha()) * 0.003921569f;
        G().Queue_DisplacementQuadCW(corners[0], corners[1], corners[2], corners[3], f2, alpha, std::move(texture));
        return;
    }
    ApplyBlend(blend);
    G().SetEffect(effect, technique, effect == kEffectParticleErode ? kVertexErode : kVertexColour);
    if (texture) G().ApplyTexture(*texture);
    static const Vect2 kUV[4] = {Vect2(0, 0), Vect2(1, 0), Vect2(1, 1), Vect2(0, 1)};
    G().Submit_Quad(effect, technique, corners, kUV, colour, f1, f3, f4);
}

void RenderBatch::Line(const Vect3& a, const Vect3& b, Colour colour)
{
    QGraphics::sLine line;
    line.a = Vect2(a.x, a.y);
    line.b = Vect2(b.x, b.y);
    line.colour = colour;
    mLines.push_back(line);
}

void RenderBatch::Rectangle2D(const Vect2& min, const Vect2& max, const Mat4& m, Colour colour)
{
    const Vect2 p[4] = {Transform(m, min.x, min.y), Transform(m, min.x, max.y), Transform(m, max.x, max.y),
                        Transform(m, max.x, min.y)};
    for (int i = 0; i < 4; ++i) {
        const Vect2& a = p[i];
        const Vect2& b = p[(i + 1) % 4];
        Line(Vect3(a.x, a.y, 0), Vect3(b.x, b.y, 0), colour);
    }
}

void RenderBatch::Circle2D(const Vect2& centre, float radius, const Mat4& m, Colour colour)
{
    // Truncation of a NaN or huge product is undefined; keep it in range first.
    const float segments = radius * 1.2566371f;
    int n = 3;
    if (segments >= 3.0f) n = segments < 4096.0f ? int(segments) : 4096;
    const float step = 6.2831855f / float(n);
    const Vect2 first = Transform(m, centre.x + radius, centre.y);
    Vect2 previous = first;
    for (int i = 1; i < n; ++i) {
        const float angle = float(i) * step;
        const Vect2 point = Transform(m, centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
        Line(Vect3(previous.x, previous.y, 0), Vect3(point.x, point.y, 0), colour);
        previous = point;
    }
    Line(Vect3(previous.x, previous.y, 0), Vect3(first.x, first.y, 0), colour);
}

void RenderBatch::SetTexture(unsigned slot, std::shared_ptr<Rendering::SubTexture> texture)
{
    if (slot >= kTextureSlots) {
        db::Log(db::GAME_ID, "RenderBatch::SetTexture: slot %u is out of range", slot);
        return;
    }
    mTextures[slot] = std::move(texture);
}

void RenderBatch::CacheTextureState()
{
    for (unsigned i = 0; i < kTextureSlots; ++i) {
        mCachedTextures[i] = std::move(mTextures[i]);
        mTextures[i].reset();
    }
}

void RenderBatch::DrawLines()
{
    if (!mLines.empty()) G().Submit_Lines(mLines);
}

void RenderBatch::Clear()
{
    for (auto& t : mTextures) t.reset();
    for (auto& t : mCachedTextures) t.reset();
    mState = kStateCleared;
    mUnused = -1;
    mCurrentBlendMode = kClearedBlendMode;
}

void RenderBatch::Resolve()
{
    DrawLines();
    mLines.clear();
    if (mState != kStateCleared) Clear();
    mCurrentBlendMode = kUnknownBlendMode;
}

}  // namespace FX
