#pragma once

// What effects use of the animation system: loading an effect's animation
// files into its bank, finding an animation of a file and drawing one of its
// frames into the render batch. The animation system implements it; tests
// use recording fakes.

#include <cstdint>

#include "foundation/maths.h"
#include "fx/render_batch.h"

namespace FX {

// The draw of one animation frame into the render batch.
struct FXAnimDraw {
    unsigned mFrame = 0;
    uint32_t mSourceBank = 0;  // the working set's source bank
    Mat4 mPlacement;           // the batch transform
    MAdd mColour{};            // multiply only; the add stays zero
    float mHDRMultiply = 1.0f;
    float mHDRAdd = 0.0f;
    float mDepth = -1.0f;
};

class FXAnimation {
public:
    virtual ~FXAnimation() = default;
    virtual unsigned GetFrameCount() const = 0;
    virtual void RenderAtFrameFX(RenderBatch& batch, const FXAnimDraw& draw) const = 0;
};

class FXAnimationLibrary {
public:
    static constexpr int kNoHandle = -1;

    virtual ~FXAnimationLibrary() = default;
    // Loads (or references) an animation file into the bank; false when it cannot be loaded.
    virtual bool LoadAnimDefs(const char* bank, const char* path, bool reload, int& handle) = 0;
    virtual void UnloadAnimDefs(int handle) = 0;
    // The name hash of the file's first sprite animation with frames; 0 when there is none.
    virtual uint32_t GetFirstSpriteAnimHash(uint32_t fileHash) const = 0;
    // The animation of the file, and the file's transform; null when not (yet) loaded.
    virtual const FXAnimation* GetAnimFromFile(uint32_t fileHash, uint32_t nameHash, Mat3x2& fileXform) const = 0;
    // The animation of the bank by name, and its file's transform; null when not (yet) loaded.
    virtual const FXAnimation* GetAnimFromBank(uint32_t bankHash, uint32_t nameHash, Mat3x2& fileXform) const = 0;
};

}  // namespace FX
