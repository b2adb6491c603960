#pragma once

// A node that draws one frame of an animation from the effect's animation
// bank, chosen by the node's phase, scaled by its own envelopes.

#include <cstdint>
#include <vector>

#include "foundation/geometry/keyframed_envelope.h"
#include "fx/fx_node.h"

namespace FX {

class FXAnimation;
class FXAnimationLibrary;

class FXAnimNode final : public FXRenderNode {
public:
    // File and animation names are short strings: at most 255 bytes.
    static constexpr size_t kMaxShortString = 255;

    FXAnimNode() = default;
    FXAnimNode(const FXAnimNode&) = delete;
    FXAnimNode& operator=(const FXAnimNode&) = delete;
    ~FXAnimNode() override;

    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    void Render(RenderContext& ctx, float t) const override;

    // The frame shown at normalised time n of an animation of `frames` frames (at least 1).
    static unsigned FrameAt(unsigned frames, float n);

    Util::KeyframedEnvelope<float> mScaleX;
    Util::KeyframedEnvelope<float> mScaleY;
    uint32_t mAnimBankHash = 0;
    uint32_t mAnimNameHash = 0;
    int mHandle = -1;
    std::vector<int> mExtraHandles;  // -1 where a file failed

private:
    void Release();
    // Loads "Animations/<file>.canim" into the effect's bank; false (logged) when it cannot be.
    bool LoadFile(const FXObjectData& data, const std::string& file, bool reload, int& handle);

    FXAnimationLibrary* mLibrary = nullptr;
    mutable const FXAnimation* mAnimation = nullptr;
    mutable Mat3x2 mFileXform;
};

}  // namespace FX
