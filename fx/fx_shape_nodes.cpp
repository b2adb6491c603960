#include "fx/fx_shape_nodes.h"

#include <algorithm>
#include <cmath>

#include "foundation/binary_stream.h"
#include "foundation/colour.h"
#include "foundation/maths_3d.h"
#include "fx/fx_params.h"

namespace FX {

namespace {

Vect3 Translation(const Mat4& m)
{
    return Vect3(m(0, 3), m(1, 3), m(2, 3));
}

// Two axes scaled by the inverse length of (p, q); a zero length leaves both zero.
void Axes(Vect3 a, Vect3 b, float p, float q, Vect3& outA, Vect3& outB)
{
    const float length = std::sqrt(p * p + q * q);
    if (length == 0.0f) {
        outA = outB = Vect3();
        return;
    }
    outA = a / length;
    outB = b / length;
}

float EnvelopeOr(const Util::KeyframedEnvelope<float>& envelope, float x, float fallback)
{
    EvaluateEnvelope(envelope, x, fallback);
    return fallback;
}

}  // namespace

// --- billboard -------------------------------------------------------------

bool FXBillboardData::Load(const FXObjectData&, BinaryReader& in, int, bool)
{
    mOrientation = in.ReadInt32();
    mWidth = ReadProperty<float>(in);
    mHeight = ReadProperty<float>(in);
    mShaderValue = ReadProperty<float>(in);
    return true;
}

void FXBillboardData::GetCorners(int32_t mode, const Mat4& m, float w, float h, Vect3 corners[4])
{
    Vect3 a, b;
    switch (mode) {
        case kPoint:
            break;
        case kFaceX:
            Axes(Vect3(0, m.m[6], m.m[10]), Vect3(0, m.m[10], -m.m[6]), m.m[6], m.m[10], a, b);
            break;
        case kFaceY:
            Axes(Vect3(m.m[2], 0, m.m[10]), Vect3(-m.m[10], 0, m.m[2]), m.m[2], m.m[10], a, b);
            break;
        case kFaceZ:
            Axes(Vect3(m.m[0], m.m[4], 0), Vect3(m.m[4], -m.m[0], 0), m.m[0], m.m[4], a, b);
            break;
        default:
            corners[0] = TransformPoint(m, Vect3(-w, h, 0));
            corners[1] = TransformPoint(m, Vect3(w, h, 0));
            corners[2] = TransformPoint(m, Vect3(w, -h, 0));
            corners[3] = TransformPoint(m, Vect3(-w, -h, 0));
            return;
    }
    const Vect3 t = Translation(m);
    corners[0] = t + a * h - b * w;
    corners[1] = t + a * h + b * w;
    corners[2] = t - a * h + b * w;
    corners[3] = t - a * h - b * w;
}

bool FXBillboardNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    if (!FXRenderNode::Load(data, in, version, reload)) return false;
    return mBillboard.Load(data, in, version, reload);
}

void FXBillboardNode::Render(RenderContext& ctx, float t) const
{
    float n;
    if (!CalculateNormalizedTime(t, n)) return;
    const float p = Phase(n);
    const Shading s = Evaluate(p);
    Apply(p, ctx.mBatch.GetGraphics());
    ApplyTextures(ctx.mBatch);
    const FXTexture* texture = FirstTexture();
    if (!texture) return;
    const Colour colour(s.colour.x, s.colour.y, s.colour.z, s.alpha);
    const Mat4 m = ctx.GetTransform(t);
    float width = 1.0f, height = 1.0f, value = 0.0f;
    EvaluateProperty(mBillboard.mWidth, p, width);
    EvaluateProperty(mBillboard.mHeight, p, height);
    EvaluateProperty(mBillboard.mShaderValue, p, value);
    Vect3 c[4];
    FXBillboardData::GetCorners(mBillboard.mOrientation, m, width / 2.0f, height / 2.0f, c);
    const Colour colours[4] = {colour, colour, colour, colour};
    texture->Quad(ctx.mBatch, p, c[0], c[1], c[2], c[3], colours, value, s.displacement, s.hdrMultiply, s.hdrAdd,
                  mBlendMode, mEffectType, 0);
}

// --- ring ------------------------------------------------------------------

bool FXRingNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    if (!FXRenderNode::Load(data, in, version, reload)) return false;
    mAngles.x = in.ReadSingle();
    mAngles.y = in.ReadSingle();
    mAngles.z = in.ReadSingle();
    ReadEnvelope(in, mRadius);
    ReadEnvelope(in, mHalfWidth);
    return true;
}

void FXRingNode::Render(RenderContext& ctx, float t) const
{
    float n;
    if (!CalculateNormalizedTime(t, n)) return;
    const float p = Phase(n);
    Apply(p, ctx.mBatch.GetGraphics());
    ApplyTextures(ctx.mBatch);
    const FXTexture* texture = FirstTexture();
    if (!texture) return;
    const float radius = EnvelopeOr(mRadius, p, 0.0f);
    const float halfWidth = EnvelopeOr(mHalfWidth, p, 0.0f);
    const Shading s = Evaluate(p);
    const Colour colour(s.colour.x, s.colour.y, s.colour.z, s.alpha);
    const Colour colours[4] = {colour, colour, colour, colour};
    const Mat4 m = ctx.GetTransform(t) * (AxisRotation(0, mAngles.x) * AxisRotation(1, mAngles.y) *
                                          AxisRotation(2, mAngles.z));
    const float inner = std::max(radius - halfWidth, 0.0f);
    const float outer = std::max(radius + halfWidth, 0.0f);
    const float step = 6.2831855f / float(kSegments);
    Vect3 previousInner = TransformPoint(m, Vect3(0, inner, 0));
    Vect3 previousOuter = TransformPoint(m, Vect3(0, outer, 0));
    for (int k = 1; k <= kSegments; ++k) {
        const float a = float(k) * step;
        const float sa = std::sin(a), ca = std::cos(a);
        const Vect3 in = TransformPoint(m, Vect3(inner * sa, inner * ca, 0));
        const Vect3 out = TransformPoint(m, Vect3(outer * sa, outer * ca, 0));
        texture->Quad(ctx.mBatch, p, previousInner, in, out, previousOuter, colours, 0.0f, s.displacement,
                      s.hdrMultiply, s.hdrAdd, mBlendMode);
        previousInner = in;
        previousOuter = out;
    }
}

// --- trail -----------------------------------------------------------------

bool FXTrailNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    if (!FXRenderNode::Load(data, in, version, reload)) return false;
    mMappingMode = in.ReadInt32();
    mLength = in.ReadSingle();
    ReadEnvelope(in, mWidth);
    ReadEnvelope(in, mAlphaAlong);
    ReadEnvelope(in, mDisplacementAlong);
    ReadEnvelope(in, mColourAlong);
    ReadEnvelope(in, mWidthAlong);
    return true;
}

void FXTrailNode::GeneratePoints(RenderContext& ctx, float t, std::vector<Vect3>& points) const
{
    points.push_back(Translation(ctx.GetTransform(t)));
    float remaining = mLength;
    if (!(remaining > 0.0f)) return;
    // The path holds no more than kMaxHistory seconds, so neither does the
    // trail: before its oldest node the effect would seem to stand at its
    // spawn place. The sample cap also ends the walk where a huge time no
    // longer changes when a step is taken off it.
    constexpr int kMaxSamples = int(kMaxHistory / kSampleStep) + 1;
    const auto& path = ctx.mDynamicParams.m_path;
    const float oldest = path.empty() ? t - kMaxHistory : std::max(t - kMaxHistory, path.front().t);
    float s = std::trunc(t * 100.0f) * 0.01f - 0.01f;
    for (int i = 0; i < kMaxSamples && s >= 0.0f && s >= oldest; ++i, s -= kSampleStep) {
        const Vect3 position = Translation(ctx.GetTransform(s));
        const Vect3 last = points.back();
        const float d = (position - last).Length();
        if (d >= kMinSpacing) {
            if (d < remaining) {
                remaining -= d;
                points.push_back(position);
            } else {
                points.push_back(last + (position - last) * (remaining / d));
                remaining = 0.0f;
            }
        }
        if (remaining <= 0.0f) break;
    }
}

void FXTrailNode::Render(RenderContext& ctx, float t) const
{
    float n;
    if (!CalculateNormalizedTime(t, n)) return;
    const float p = Phase(n);
    Apply(p, ctx.mBatch.GetGraphics());
    ApplyTextures(ctx.mBatch);
    const FXTexture* texture = FirstTexture();
    if (!texture) return;
    const float w0 = EnvelopeOr(mWidth, p, 1.0f);
    float alpha = 1.0f, displacement = 0.0f;
    EvaluateProperty(mAlpha, p, alpha);
    EvaluateProperty(mDisplacement, p, displacement);

    std::vector<Vect3> points;
    GeneratePoints(ctx, t, points);
    const size_t count = points.size();
    if (count < 2) return;
    const float halfWidth = w0 / 2.0f;

    Vect3 previousLeft, previousRight;
    Colour previousColour;
    float previousValue = 0.0f;
    for (size_t j = 0; j < count; ++j) {
        const float u = float(j) / float(count);
        Vect3 along;
        EvaluateEnvelope(mColourAlong, u, along);
        const Colour colour(along.x, along.y, along.z, EnvelopeOr(mAlphaAlong, u, 1.0f) * alpha);
        const float value = EnvelopeOr(mDisplacementAlong, u, 1.0f) * displacement;
        const float half = EnvelopeOr(mWidthAlong, u, 1.0f) * halfWidth;
        const Vect3 d = j == 0 ? points[1] - points[0]
                               : (j + 1 == count ? points[j] - points[j - 1] : points[j + 1] - points[j - 1]);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        // Points that double back on themselves give no direction: no width there.
        const Vect3 offset = length > 0.0f ? Vect3(half * d.y / length, half * -d.x / length, 0.0f) : Vect3();
        const Vect3 left = points[j] + offset;
        const Vect3 right = points[j] - offset;
        if (j > 0) {
            const Colour colours[4] = {colour, colour, previousColour, previousColour};
            texture->Quad(ctx.mBatch, p, left, right, previousRight, previousLeft, colours, 0.0f,
                          (value + previousValue) / 2.0f, 1.0f, 0.0f, mBlendMode);
        }
        previousLeft = left;
        previousRight = right;
        previousColour = colour;
        previousValue = value;
    }
}

}  // namespace FX
