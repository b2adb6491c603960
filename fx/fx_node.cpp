#include "fx/fx_node.h"

#include <cmath>

#include "foundation/binary_stream.h"
#include "foundation/log.h"
#include "fx/fx_params.h"

namespace FX {

// --- render context --------------------------------------------------------

RenderContext::RenderContext(RenderBatch& batch, const FXSpawnParams& spawn, const FXDynamicParams& dynamic,
                             const Vect3& offset, float scale, bool debug)
    : mBatch(batch),
      mOffset(offset),
      mScale(scale),
      mSpawnParams(spawn),
      mDynamicParams(dynamic),
      mRand(spawn.m_rand),
      mDebug(debug)
{
}

Mat4 RenderContext::GetTransform(float t) const
{
    Mat4 m;
    for (const FXTransformerNode* node : mTransformers) node->Transform(m, t);
    Mat4 x = mSpawnParams.m_xform;
    mDynamicParams.GetXform(t, x);
    Mat4 s;
    s(0, 0) = mScale;
    s(1, 1) = mScale;
    s(2, 2) = mScale;
    s(0, 3) = mOffset.x;
    s(1, 3) = mOffset.y;
    s(2, 3) = mOffset.z;
    return s * x * m;
}

// --- node ------------------------------------------------------------------

bool FXNode::IsAlive(const FXDynamicParams&, float t) const
{
    switch (mLifeMode) {
        case kOnce:
            return t <= mStart + mDuration;
        case kForever:
        case kLoop:
            return true;
        default:
            return false;
    }
}

bool FXNode::CalculateNormalizedTime(float t, float& n) const
{
    if (mLifeMode != kOnce && mLifeMode != kLoop && mLifeMode != kWhileChildrenLive) return false;
    if (!(mDuration > 0.0f) || t < mStart) return false;
    n = (t - mStart) / mDuration;
    return mLifeMode == kOnce ? n <= 1.0f : true;
}

void FXNode::RenderNode(RenderContext& ctx, float t) const
{
    if (IsAlive(ctx.mDynamicParams, t)) Render(ctx, t);
}

void FXNode::ReadTrailer(BinaryReader& in)
{
    mLifeMode = in.ReadInt32();
    mStart = in.ReadSingle();
    mDuration = in.ReadSingle();
}

bool FXNode::LoadNode(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    if (!Load(data, in, version, reload)) return false;
    ReadTrailer(in);
    return !in.mFailed;
}

// --- render node -----------------------------------------------------------

namespace {

// The smallest texture record: an empty type name and an empty sub-texture name.
constexpr size_t kMinTextureBytes = 2;

unsigned EffectTypeOf(const std::string& file)
{
    if (file == "Erosion.fxc") return kEffectErosion;
    if (file == "ParticleAlphaErode.fxc") return kEffectParticleAlphaErode;
    return kEffectDefault;
}

}  // namespace

bool FXRenderNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    mEffectType = EffectTypeOf(in.ReadString());
    mColour = ReadProperty<Vect3>(in);
    mAlpha = ReadProperty<float>(in);
    mDisplacement = ReadProperty<float>(in);
    mHDRMultiply = ReadProperty<float>(in);
    mHDRAdd = ReadProperty<float>(in);
    mBlendMode = in.ReadInt32();
    const int32_t count = in.ReadInt32();
    mTextures.clear();
    mErosionTexture = nullptr;
    if (count <= 0) return true;
    if (!in.CheckCount(uint64_t(count), kMinTextureBytes)) return false;
    mTextures.reserve(size_t(count));
    for (int32_t i = 0; i < count && !in.mFailed; ++i) {
        const std::string type = in.ReadString();
        std::unique_ptr<FXTexture> texture = FXTextureFactory::Create(type);
        if (!texture) {
            db::Log(db::LOAD_ID, "FX texture type '%s' is unknown", type.c_str());
            return false;
        }
        if (!texture->Load(data, in, version, mEffectType == kEffectDefault && reload)) return false;
        if (texture->Type() == FXTexture::kErosion)
            mErosionTexture = static_cast<const FXErosionTexture*>(texture.get());
        mTextures.push_back(std::move(texture));
    }
    return !in.mFailed;
}

void FXRenderNode::Apply(float phase, Rendering::GraphicsPort& graphics) const
{
    if (!mErosionTexture) return;
    graphics.Submit_Batch();
    graphics.SetEffectParameter(mEffectType, "AlphaErode", mErosionTexture->Evaluate(phase));
}

void FXRenderNode::ApplyTextures(RenderBatch& batch) const
{
    for (size_t i = 0; i < mTextures.size(); ++i) mTextures[i]->Apply(unsigned(i), batch);
}

void FXRenderNode::ApplyTextures(Rendering::GraphicsPort& graphics) const
{
    for (size_t i = 0; i < mTextures.size(); ++i) mTextures[i]->Apply(unsigned(i), graphics);
}

FXRenderNode::Shading FXRenderNode::Evaluate(float x) const
{
    Shading s;
    EvaluateProperty(mColour, x, s.colour);
    EvaluateProperty(mAlpha, x, s.alpha);
    EvaluateProperty(mDisplacement, x, s.displacement);
    EvaluateProperty(mHDRMultiply, x, s.hdrMultiply);
    EvaluateProperty(mHDRAdd, x, s.hdrAdd);
    return s;
}

}  // namespace FX
