#pragma once

// Drawing nodes that build their quads from the effect's transform and their
// own values: a billboard (one quad), a ring (a flat annulus of 32 quads) and
// a trail (a ribbon along the path the effect's origin travelled).

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/geometry/keyframed_envelope.h"
#include "fx/fx_node.h"

namespace FX {

// The shape of a billboard, and of each particle.
class FXBillboardData {
public:
    // Orientation modes 0 to 3 turn the quad towards an axis plane; any
    // other mode lays it in the transform.
    enum Orientation : int32_t { kPoint = 0, kFaceX = 1, kFaceY = 2, kFaceZ = 3 };

    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload);
    // The four corners of a quad of half width w and half height h placed by m.
    static void GetCorners(int32_t mode, const Mat4& m, float w, float h, Vect3 corners[4]);

    int32_t mOrientation = 0;
    std::unique_ptr<FXProperty<float>> mWidth;
    std::unique_ptr<FXProperty<float>> mHeight;
    std::unique_ptr<FXProperty<float>> mShaderValue;
};

class FXBillboardNode final : public FXRenderNode {
public:
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Render(RenderContext& ctx, float t) const override;

    FXBillboardData mBillboard;
};

class FXRingNode final : public FXRenderNode {
public:
    static constexpr int kSegments = 32;

    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Render(RenderContext& ctx, float t) const override;

    Vect3 mAngles;  // about x, y and z, radians
    Util::KeyframedEnvelope<float> mRadius;
    Util::KeyframedEnvelope<float> mHalfWidth;
};

class FXTrailNode final : public FXRenderNode {
public:
    // Past positions are sampled this often...
    static constexpr float kSampleStep = 0.01f;
    // ...and kept this far apart.
    static constexpr float kMinSpacing = 10.0f;
    // The emitter path keeps no more than this many seconds.
    static constexpr float kMaxHistory = 10.0f;

    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Render(RenderContext& ctx, float t) const override;
    void GeneratePoints(RenderContext& ctx, float t, std::vector<Vect3>& points) const;

    int32_t mMappingMode = 0;  // read, not used in drawing
    float mLength = 0.0f;
    Util::KeyframedEnvelope<float> mWidth;  // over the node's phase
    Util::KeyframedEnvelope<float> mAlphaAlong;
    Util::KeyframedEnvelope<float> mDisplacementAlong;
    Util::KeyframedEnvelope<Vect3> mColourAlong;
    Util::KeyframedEnvelope<float> mWidthAlong;
};

}  // namespace FX
