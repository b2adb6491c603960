#include "fx/fx_particles_node.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/binary_stream.h"
#include "foundation/colour.h"
#include "foundation/log.h"
#include "foundation/maths_3d.h"
#include "fx/fx_params.h"

namespace FX {

namespace {

// The corners of a particle quad: with L = turn(c, s) x scale(w, h) moved to
// p, the product M x L has the axes X = M (c w, s w), Y = M (-s h, c h) and the
// centre T = M p. Written out, as the full products would add only zero terms.
void Corners(const Mat4& m, float c, float s, float w, float h, const Vect3& p, Vect3 corners[4])
{
    const float xw = c * w, yw = s * w, xh = -s * h, yh = c * h;
    float x[3], y[3], t[3];
    for (int r = 0; r < 3; ++r) {
        x[r] = m(r, 0) * xw + m(r, 1) * yw;
        y[r] = m(r, 0) * xh + m(r, 1) * yh;
        t[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    }
    const Vect3 X(x[0], x[1], x[2]), Y(y[0], y[1], y[2]), T(t[0], t[1], t[2]);
    corners[0] = T - X * 0.5f + Y * 0.5f;
    corners[1] = T + X * 0.5f + Y * 0.5f;
    corners[2] = T + X * 0.5f - Y * 0.5f;
    corners[3] = T - X * 0.5f - Y * 0.5f;
}

float Between(float lo, float hi, double u)
{
    return float(double(lo) + u * double(hi - lo));
}

// A count from a time, saturated so that no time (NaN or huge) overflows it.
FXParticlesNode::Index Saturate(double v)
{
    if (v != v) return 0;
    if (v >= double(FXParticlesNode::kMaxIndex)) return FXParticlesNode::kMaxIndex;
    if (v <= -double(FXParticlesNode::kMaxIndex)) return -FXParticlesNode::kMaxIndex;
    return FXParticlesNode::Index(v);
}

}  // namespace

bool FXParticlesNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    if (!FXRenderNode::Load(data, in, version, reload)) return false;
    mEmitter.Load(in, version);
    const uint32_t count = in.ReadUInt32();
    mEmissionTimes.clear();
    if (!in.CheckCount(count, 4)) {
        db::Log(db::LOAD_ID, "FX particles: %u emission times do not fit the data", count);
        return false;
    }
    mEmissionTimes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) mEmissionTimes.push_back(in.ReadSingle());
    mSpeed = ReadProperty<float>(in);
    mMotion.mAcceleration.x = in.ReadSingle();
    mMotion.mAcceleration.y = in.ReadSingle();
    mMotion.mAcceleration.z = in.ReadSingle();
    mMotion.mDrag = in.ReadSingle();
    mMinLifeTime = in.ReadSingle();
    mMaxLifeTime = in.ReadSingle();
    mParticleColour = ReadProperty<Vect3>(in);
    mAlignToMotion = in.ReadBoolean();
    mStretch = in.ReadSingle();
    mMinSpinSpeed = in.ReadSingle();
    mMaxSpinSpeed = in.ReadSingle();
    mMinStartAngle = in.ReadSingle();
    mMaxStartAngle = in.ReadSingle();
    mBillboard.Load(data, in, version, reload);
    mCache = ParticleCache();
    return !in.mFailed;
}

// --- schedule --------------------------------------------------------------

FXParticlesNode::Index FXParticlesNode::CalculateParticleIndex(float x) const
{
    const Index n = Index(mEmissionTimes.size());
    auto before = [&](float limit) {
        return Index(std::lower_bound(mEmissionTimes.begin(), mEmissionTimes.end(), limit) - mEmissionTimes.begin());
    };
    if (mLifeMode == kOnce) return before(std::min(x, mDuration));
    // A cycle of no length would emit without end.
    if (!(mDuration > 0.0f)) return 0;
    const Index cycles = Saturate(std::trunc(double(x) / double(mDuration)));
    if (cycles >= kMaxIndex / std::max<Index>(n, 1)) return kMaxIndex;
    if (cycles <= -kMaxIndex / std::max<Index>(n, 1)) return -kMaxIndex;
    return before(std::fmod(x, mDuration)) + cycles * n;
}

void FXParticlesNode::CalculateParticleIndices(const FXDynamicParams& dynamic, float t, Index& first,
                                               Index& last) const
{
    const float r = t - mStart;
    first = CalculateParticleIndex(std::max(r - mMaxLifeTime, 0.0f));
    const float stop = dynamic.GetEmitterDuration();
    last = CalculateParticleIndex(stop == FLT_MAX ? r : std::min(r, stop - mStart));
}

bool FXParticlesNode::IsAlive(const FXDynamicParams& dynamic, float t) const
{
    if (mEmissionTimes.empty()) return false;
    if (mLifeMode == kOnce && t > mStart + mDuration + mMaxLifeTime) return false;
    Index first, last;
    CalculateParticleIndices(dynamic, t, first, last);
    return first < last || t <= 0.0f;
}

// --- particles -------------------------------------------------------------

void FXParticlesNode::FillParticle(const FXSpawnParams& spawn, uint64_t index, uint64_t cycle, size_t slot,
                                   ParticleData& out) const
{
    const size_t n = mEmissionTimes.size();
    cDeterministicRand rand(uint32_t(spawn.m_rand.GetSeed() + uint32_t(index * index)));
    out = ParticleData();
    out.mBirthTime = mStart + float(cycle) * mDuration + mEmissionTimes[slot];
    const float f = float(slot) / float(n);
    out.mLifeTime = Between(mMinLifeTime, mMaxLifeTime, EmitterShapeUtil::Unit(rand));
    out.mStartAngle = Between(mMinStartAngle, mMaxStartAngle, EmitterShapeUtil::Unit(rand));
    out.mSpinSpeed = Between(mMinSpinSpeed, mMaxSpinSpeed, EmitterShapeUtil::Unit(rand));
    float speed = 0.0f;
    if (EvaluateProperty(mSpeed, f, speed)) {
        EmitterShapeUtil::GetEmissionParameters(mEmitter, out.mPosition, out.mVelocity, f, rand);
        out.mVelocity *= speed;
    }
}

void FXParticlesNode::CalculateParticleData(const FXSpawnParams& spawn, uint64_t index, ParticleData& out) const
{
    const size_t n = mEmissionTimes.size();
    if (n == 0) {
        out = ParticleData();
        return;
    }
    FillParticle(spawn, index, index / n, size_t(index % n), out);
}

void FXParticlesNode::GenerateCache(const FXSpawnParams& spawn, ParticleCache& cache) const
{
    cache.mParticles.resize(mEmissionTimes.size());
    for (size_t i = 0; i < cache.mParticles.size(); ++i) FillParticle(spawn, i, 0, i, cache.mParticles[i]);
    cache.mSeed = spawn.m_rand.GetSeed();
    cache.mValid = true;
}

const ParticleData& FXParticlesNode::GetParticleData(const FXSpawnParams& spawn, uint64_t index) const
{
    if (!mCache.mValid || mCache.mSeed != spawn.m_rand.GetSeed()) GenerateCache(spawn, mCache);
    static const ParticleData kNone;
    if (mCache.mParticles.empty()) return kNone;
    return mCache.mParticles[size_t(index % mCache.mParticles.size())];
}

Vect3 FXParticlesNode::CalculateParticlePosition(const ParticleData& d, float age) const
{
    const Vect3& a = mMotion.mAcceleration;
    const float k = mMotion.mDrag;
    if (k < 1.0f) return d.mPosition + d.mVelocity * age + a * (age * age / 2.0f);
    // The term is v + A/k as the effects were authored with, not the exact v - A/k.
    const Vect3 terminal = a / k;
    return d.mPosition + (d.mVelocity + terminal) * ((1.0f - std::exp(-k * age)) / k) + terminal * age;
}

// --- drawing ---------------------------------------------------------------

void FXParticlesNode::Render(RenderContext& ctx, float t) const
{
    if (mEmissionTimes.empty()) return;
    float n = 0.0f;
    const float phase = CalculateNormalizedTime(t, n) ? Phase(n) : 1.0f;
    Index first, last;
    CalculateParticleIndices(ctx.mDynamicParams, t, first, last);
    if (first >= last) return;
    if (last - first > kMaxDrawnPerFrame) first = last - kMaxDrawnPerFrame;
    first = std::max<Index>(first, 0);

    Vect3 nodeColour;
    EvaluateProperty(mColour, phase, nodeColour);
    const FXTexture* texture = FirstTexture();
    const unsigned effect = mEffectType == kEffectErosion ? unsigned(kEffectParticleAlphaErode) : mEffectType;
    const uint64_t count = mEmissionTimes.size();

    for (Index i = first; i < last; ++i) {
        const ParticleData& d = GetParticleData(ctx.mSpawnParams, uint64_t(i));
        const float birth = float(uint64_t(i) / count) * mDuration + d.mBirthTime;
        const float age = t - birth;
        if (!(age >= 0.0f && age < d.mLifeTime)) continue;

        const Mat4 m = ctx.GetTransform(birth);
        const Vect3 position = CalculateParticlePosition(d, age);
        const float q = age / d.mLifeTime;

        Vect3 colour;
        EvaluateProperty(mParticleColour, q, colour);
        const Shading s = Evaluate(q);
        float width = 1.0f, height = 1.0f, value = 0.0f;
        EvaluateProperty(mBillboard.mWidth, q, width);
        EvaluateProperty(mBillboard.mHeight, q, height);
        EvaluateProperty(mBillboard.mShaderValue, q, value);

        // The particle's local matrix: a turn about z, then its size (stretched
        // along its motion), moved to its position; placed by the effect's
        // matrix at its birth.
        float c = 1.0f, sn = 0.0f;
        float stretch = 1.0f;
        if (mAlignToMotion) {
            const Vect3 dv = position - CalculateParticlePosition(d, std::max(age - kMotionLookBack, 0.0f));
            const float length = std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
            if (length > 0.0f) {
                // acos of a rounded ratio just past 1 would be NaN.
                const float angle = std::acos(std::clamp(dv.y / length, -1.0f, 1.0f));
                const float turn = dv.x <= 0.0f ? angle : -angle;
                c = std::cos(turn);
                sn = std::sin(turn);
            }
            stretch = 1.0f + mStretch * length;
        } else if (std::fabs(d.mSpinSpeed) >= 0.001f || std::fabs(d.mStartAngle) >= 0.001f) {
            const float turn = d.mStartAngle + d.mSpinSpeed * age;
            c = std::cos(turn);
            sn = std::sin(turn);
        }
        const float h = stretch * height;
        Vect3 corners[4];
        Corners(m, c, sn, width, h, position, corners);

        Apply(phase, ctx.mBatch.GetGraphics());
        ApplyTextures(ctx.mBatch);
        if (!texture) continue;
        const Colour packed(nodeColour.x * colour.x, nodeColour.y * colour.y, nodeColour.z * colour.z, s.alpha);
        texture->Quad(ctx.mBatch, q, corners, packed, value, s.displacement, s.hdrMultiply, s.hdrAdd, mBlendMode,
                      effect, 5);
    }
}

void FXParticlesNode::DebugRender(RenderContext& ctx, float t) const
{
    using namespace EmitterShapeUtil;
    const Mat4 m = ctx.GetTransform(t);
    RenderBatch& batch = ctx.mBatch;
    float radius = 0.0f;
    EvaluateProperty(mEmitter.mRadius, 0.0f, radius);
    const float w = mEmitter.mHalfWidth, h = mEmitter.mHalfHeight, d = mEmitter.mHalfDepth;
    switch (mEmitter.mShape) {
        case kPoint:
            batch.Rectangle2D(Vect2(-2, -2), Vect2(2, 2), m, Colour::GREEN);
            break;
        case kCircle:
            batch.Circle2D(Vect2(), radius, m, Colour::GREEN);
            break;
        case kRectangle:
            batch.Rectangle2D(Vect2(-w, -h), Vect2(w, h), m, Colour::GREEN);
            break;
        case kSphere: {
            constexpr float kQuarterTurn = kTwoPi / 4.0f;
            batch.Circle2D(Vect2(), radius, m, Colour::GREEN);
            batch.Circle2D(Vect2(), radius, m * AxisRotation(0, kQuarterTurn), Colour::GREEN);
            batch.Circle2D(Vect2(), radius, m * AxisRotation(1, kQuarterTurn), Colour::GREEN);
            break;
        }
        case kBox: {
            // Corner k has x, y, z from its bits 0, 1, 2; edges join corners one bit apart.
            Vect3 corners[8];
            for (int k = 0; k < 8; ++k)
                corners[k] = TransformPoint(m, Vect3(k & 1 ? w : -w, k & 2 ? h : -h, k & 4 ? d : -d));
            for (int k = 0; k < 8; ++k) {
                for (int bit = 1; bit < 8; bit <<= 1) {
                    if (!(k & bit)) batch.Line(corners[k], corners[k | bit], Colour::GREEN);
                }
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace FX
