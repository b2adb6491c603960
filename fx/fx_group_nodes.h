#pragma once

// Nodes that give an effect its structure and movement: the root holds the
// top-level nodes; transformers hold children and move them. A transformer
// stands on the render context's stack while its children draw, so every
// transform they ask for (at any time, a particle's birth included) passes
// through it.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/geometry/keyframed_envelope.h"
#include "fx/fx_node.h"

namespace FX {

// An owned list of nodes in file order.
class FXNodes {
public:
    // Reads a children list. A child that fails is skipped and the next
    // record read; running out of data fails the reader, which the caller
    // tests after its trailer. Always true.
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload);

    // True when any node is alive at t (the first alive one ends the search).
    bool AnyAlive(const FXDynamicParams& dynamic, float t) const;
    void Render(RenderContext& ctx, float t) const;

    size_t Size() const { return mNodes.size(); }
    const FXNode* operator[](size_t i) const { return mNodes[i].get(); }

    std::vector<std::unique_ptr<FXNode>> mNodes;
};

class FXRootNode final : public FXNode {
public:
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Render(RenderContext& ctx, float t) const override;
    // Mode 3: while any child lives; otherwise while the normalised time exists.
    bool IsAlive(const FXDynamicParams& dynamic, float t) const override;

    FXNodes mChildren;
};

// The three transformers share children, life and drawing; they differ in
// their payload before the children and in Transform.
class FXGroupTransformerNode : public FXTransformerNode {
public:
    void Render(RenderContext& ctx, float t) const override;
    bool IsAlive(const FXDynamicParams& dynamic, float t) const override;

    FXNodes mChildren;

protected:
    // The phase at t; for times without a normalised time, the phase of
    // whatever could be computed, else 0.
    float PhaseAt(float t) const;
};

class FXTransformNode final : public FXGroupTransformerNode {
public:
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Transform(Mat4& m, float t) const override;

    Util::KeyframedEnvelope<float> mTranslation[3];  // x, y, z
    Util::KeyframedEnvelope<float> mRotationZ;
    Util::KeyframedEnvelope<float> mRotationX;
    Util::KeyframedEnvelope<float> mRotationY;
    Util::KeyframedEnvelope<float> mScale[3];  // an empty one collapses its axis
};

class FXTransform2DNode final : public FXGroupTransformerNode {
public:
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Transform(Mat4& m, float t) const override;

    Util::KeyframedEnvelope<float> mTranslationX;
    Util::KeyframedEnvelope<float> mTranslationY;
    Util::KeyframedEnvelope<float> mRotation;
};

class FXCircularMovementNode final : public FXGroupTransformerNode {
public:
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Transform(Mat4& m, float t) const override;

    float mRadius = 10.0f;
    float mPeriod = 5.0f;
    bool mUnused = false;  // stored by the tools, no meaning here
    bool mReverse = false;
};

}  // namespace FX
