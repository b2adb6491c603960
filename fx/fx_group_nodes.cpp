#include "fx/fx_group_nodes.h"

#include <cmath>

#include "foundation/binary_stream.h"
#include "foundation/maths_3d.h"
#include "fx/fx_node_factory.h"
#include "fx/fx_property.h"

namespace FX {

namespace {

// The smallest node record: a tag and a trailer.
constexpr size_t kMinNodeBytes = 4 + 12;

float EnvelopeAt(const Util::KeyframedEnvelope<float>& e, float x, float fallback)
{
    float v = fallback;
    EvaluateEnvelope(e, x, v);
    return v;
}

}  // namespace

// --- children ----------------------------------------------------------------

bool FXNodes::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    mNodes.clear();
    const int32_t count = in.ReadInt32();
    if (count <= 0 || !in.CheckCount(uint64_t(count), kMinNodeBytes)) return true;
    for (int32_t i = 0; i < count && !in.mFailed; ++i) {
        std::unique_ptr<FXNode> node = FXNodeFactory::Create(data, in, version, reload);
        if (node) mNodes.push_back(std::move(node));
    }
    return true;
}

bool FXNodes::AnyAlive(const FXDynamicParams& dynamic, float t) const
{
    for (const auto& node : mNodes)
        if (node->IsAlive(dynamic, t)) return true;
    return false;
}

void FXNodes::Render(RenderContext& ctx, float t) const
{
    for (const auto& node : mNodes) node->RenderNode(ctx, t);
}

// --- root --------------------------------------------------------------------

bool FXRootNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    return mChildren.Load(data, in, version, reload);
}

void FXRootNode::Render(RenderContext& ctx, float t) const
{
    mChildren.Render(ctx, t);
}

bool FXRootNode::IsAlive(const FXDynamicParams& dynamic, float t) const
{
    if (mLifeMode == kWhileChildrenLive) return mChildren.AnyAlive(dynamic, t);
    float n;
    return CalculateNormalizedTime(t, n);
}

// --- transformers ------------------------------------------------------------

void FXGroupTransformerNode::Render(RenderContext& ctx, float t) const
{
    float n;
    if (!CalculateNormalizedTime(t, n)) return;
    ctx.PushTransformer(*this);
    mChildren.Render(ctx, t);
    ctx.PopTransformer();
}

bool FXGroupTransformerNode::IsAlive(const FXDynamicParams& dynamic, float t) const
{
    if (mLifeMode == kWhileChildrenLive) return mChildren.AnyAlive(dynamic, t);
    return FXNode::IsAlive(dynamic, t);
}

float FXGroupTransformerNode::PhaseAt(float t) const
{
    float n = 0.0f;
    CalculateNormalizedTime(t, n);  // a once node past its end still writes n
    return Phase(n);
}

bool FXTransformNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    for (auto& e : mTranslation) ReadEnvelope(in, e);
    ReadEnvelope(in, mRotationZ);
    ReadEnvelope(in, mRotationX);
    ReadEnvelope(in, mRotationY);
    for (auto& e : mScale) ReadEnvelope(in, e);
    return mChildren.Load(data, in, version, reload);
}

void FXTransformNode::Transform(Mat4& m, float t) const
{
    const float p = PhaseAt(t);
    const Vect3 move(EnvelopeAt(mTranslation[0], p, 0.0f), EnvelopeAt(mTranslation[1], p, 0.0f),
                     EnvelopeAt(mTranslation[2], p, 0.0f));
    const float az = EnvelopeAt(mRotationZ, p, 0.0f);
    const float ax = EnvelopeAt(mRotationX, p, 0.0f);
    const float ay = EnvelopeAt(mRotationY, p, 0.0f);
    Mat4 scale;
    for (int i = 0; i < 3; ++i) scale(i, i) = EnvelopeAt(mScale[i], p, 0.0f);
    m = m * AxisRotation(0, ax) * AxisRotation(1, ay) * AxisRotation(2, az) * scale;
    // Added to the accumulated translation, not passed through the rotation.
    m(0, 3) += move.x;
    m(1, 3) += move.y;
    m(2, 3) += move.z;
}

bool FXTransform2DNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    ReadEnvelope(in, mTranslationX);
    ReadEnvelope(in, mTranslationY);
    ReadEnvelope(in, mRotation);
    return mChildren.Load(data, in, version, reload);
}

void FXTransform2DNode::Transform(Mat4& m, float t) const
{
    float n;
    if (!CalculateNormalizedTime(t, n)) return;
    const float p = Phase(n);
    const float x = EnvelopeAt(mTranslationX, p, 0.0f);
    const float y = EnvelopeAt(mTranslationY, p, 0.0f);
    m = m * AxisRotation(2, EnvelopeAt(mRotation, p, 0.0f));
    m(0, 3) += x;
    m(1, 3) += y;
}

bool FXCircularMovementNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    mRadius = in.ReadSingle();
    mPeriod = in.ReadSingle();
    mUnused = in.ReadBoolean();
    mReverse = in.ReadBoolean();
    return mChildren.Load(data, in, version, reload);
}

void FXCircularMovementNode::Transform(Mat4& m, float t) const
{
    float p = PhaseAt(t);
    if (mReverse) p = 1.0f - p;
    const float angle = p * mDuration * 6.2831855f / mPeriod;
    Mat4 move;
    move(0, 3) = mRadius * std::cos(angle);
    move(1, 3) = mRadius * std::sin(angle);
    m = m * move;
}

}  // namespace FX
