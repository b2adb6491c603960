#pragma once

// The base of every effect node (life mode, start, duration and the
// normalised time they give), the base of drawing nodes (shading, shared
// colour and shader values, FX textures), the abstract transformer node and
// the render context that carries one effect object's draw down the tree.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/deterministic_rand.h"
#include "foundation/maths.h"
#include "fx/fx_property.h"
#include "fx/fx_texture.h"
#include "fx/render_batch.h"

class BinaryReader;

namespace FX {

class FXObjectData;
class FXSpawnParams;
class FXDynamicParams;
class FXTransformerNode;
class FXErosionTexture;

// Effect kinds of the graphics layer that nodes select.
enum EffectType : unsigned { kEffectDefault = 0, kEffectErosion = 2, kEffectParticleAlphaErode = 3 };

class RenderContext {
public:
    RenderContext(RenderBatch& batch, const FXSpawnParams& spawn, const FXDynamicParams& dynamic, const Vect3& offset,
                  float scale, bool debug);

    // The world matrix at effect time t: the offset and scale of the
    // placement, times the spawn transform moved to the emitter path at t,
    // times the transformers above the node (outermost first).
    Mat4 GetTransform(float t) const;

    void PushTransformer(const FXTransformerNode& node) { mTransformers.push_back(&node); }
    void PopTransformer() { mTransformers.pop_back(); }

    RenderBatch& mBatch;
    Vect3 mOffset;
    float mScale;
    const FXSpawnParams& mSpawnParams;
    const FXDynamicParams& mDynamicParams;
    cDeterministicRand mRand;
    std::vector<const FXTransformerNode*> mTransformers;
    bool mDebug;
};

class FXNode {
public:
    enum LifeMode : int32_t { kOnce = 0, kForever = 1, kLoop = 2, kWhileChildrenLive = 3 };

    virtual ~FXNode() = default;
    // The node's payload; the trailer is read by LoadNode (or the factory).
    virtual bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) = 0;
    virtual void Render(RenderContext& ctx, float t) const = 0;
    virtual void DebugRender(RenderContext&, float) const {}
    virtual bool IsAlive(const FXDynamicParams& dynamic, float t) const;

    // Load, then the trailer; true when both succeeded and the reader has not failed.
    bool LoadNode(const FXObjectData& data, BinaryReader& in, int version, bool reload);
    void ReadTrailer(BinaryReader& in);
    // n = (t - start) / duration for the modes that have one; see the life modes.
    bool CalculateNormalizedTime(float t, float& n) const;
    void RenderNode(RenderContext& ctx, float t) const;

    int32_t mLifeMode = kOnce;
    float mStart = 0.0f;
    float mDuration = 0.0f;
};

// The fractional part of a normalised time.
inline float Phase(float n)
{
    return n - std::trunc(n);
}

class FXRenderNode : public FXNode {
public:
    // Reads the render header.
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;

    // With an erosion texture: flushes the device batch and sets the erosion
    // amount at the phase on the node's effect.
    void Apply(float phase, Rendering::GraphicsPort& graphics) const;
    void ApplyTextures(RenderBatch& batch) const;
    void ApplyTextures(Rendering::GraphicsPort& graphics) const;

    // The values every drawing node evaluates at its phase, with their defaults.
    struct Shading {
        Vect3 colour;
        float alpha = 1.0f;
        float displacement = 0.0f;
        float hdrMultiply = 1.0f;
        float hdrAdd = 0.0f;
    };
    Shading Evaluate(float x) const;

    const FXTexture* FirstTexture() const { return mTextures.empty() ? nullptr : mTextures.front().get(); }

    unsigned mEffectType = kEffectDefault;
    BlendMode mBlendMode = 0;
    std::unique_ptr<FXProperty<Vect3>> mColour;
    std::unique_ptr<FXProperty<float>> mAlpha;
    std::unique_ptr<FXProperty<float>> mDisplacement;
    std::unique_ptr<FXProperty<float>> mHDRMultiply;
    std::unique_ptr<FXProperty<float>> mHDRAdd;
    std::vector<std::unique_ptr<FXTexture>> mTextures;
    const FXErosionTexture* mErosionTexture = nullptr;  // the last erosion texture, if any
};

// A node that moves its children: while it draws it stands on the context's
// transformer stack and every transform asked for below passes through it.
class FXTransformerNode : public FXNode {
public:
    // Multiplies the node's local matrix at effect time t into m.
    virtual void Transform(Mat4& m, float t) const = 0;
};

}  // namespace FX
