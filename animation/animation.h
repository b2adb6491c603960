#pragma once

// Animations: named frame sequences played at a fixed rate. A sprite animation
// shows one textured unit quad per frame; a reference animation shows, per
// frame, other animations named by symbol and resolved at draw time through a
// working set. Animations never draw themselves: they call the draw hooks that
// the animation manager holds, so this library stays free of drawing code.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/maths.h"
#include "graphics/deferred_actors.h"

namespace Rendering {
class SubTexture;
}
namespace FX {
class RenderBatch;
}

namespace Animation {

using AnimHash = uint32_t;
using FileHash = uint32_t;
using BankHash = uint32_t;

// 0 and 1 play once and hold the last frame, 2 loops; any other value shows frame 0.
enum ePlayMode : int32_t { ePlayMode_Once = 0, ePlayMode_OnceHold = 1, ePlayMode_Loop = 2 };

// Multiply red, green, blue, alpha, then add: c becomes c * mul + add.
using MAdd = QGraphics::MAdd;
MAdd NeutralMAdd();

// What a draw carries down a reference tree.
struct AnimParameters {
    MAdd mColour = NeutralMAdd();
    Mat4 mBatchTransform;       // render-batch drawing
    Mat3x2 mDeferredTransform;  // deferred actor drawing
    float mHDRMultiply = 1.0f;
    float mHDRAdd = 0.0f;
    int32_t mCarriedInt = -1;  // carried along, never read
    uint32_t mCarriedWord = 0;
    bool mCarriedFlag = false;
    uint32_t mGroupFilter = 0;  // 0 draws every reference; otherwise only that group, top level only
    float mDepth = -1.0f;       // negative: each reference supplies its own depth
};

struct sCollisionTriangle {
    uint32_t mFlags = 0;
    Vect2 mPoints[3];
};

using CollisionTriangles = std::vector<sCollisionTriangle>;
using CollisionSymbols = std::vector<uint32_t>;  // sorted ascending

class cWorkingSet;
class cSpriteAnim;
class cRefAnim;

// The four draw functions; the animation manager holds one of each, installed
// by the game renderer (bound to the graphics port it draws with).
using RenderSpriteAnimHook =
    std::function<void(const cSpriteAnim&, unsigned frame, const cWorkingSet&, const AnimParameters&)>;
using RenderRefAnimHook =
    std::function<void(const cRefAnim&, unsigned frame, const cWorkingSet&, const AnimParameters&)>;
using RenderSpriteAnimFXHook =
    std::function<void(FX::RenderBatch&, const cSpriteAnim&, unsigned frame, const AnimParameters&)>;
using RenderRefAnimFXHook = std::function<void(FX::RenderBatch&, const cRefAnim&, unsigned frame, const cWorkingSet&,
                                               const AnimParameters&)>;

// The manager's hooks (cAnimationManager::mDrawHooks), in installation order; empty until installed.
struct sDrawHooks {
    RenderSpriteAnimHook mSprite;
    RenderRefAnimHook mRef;
    RenderSpriteAnimFXHook mSpriteFX;
    RenderRefAnimFXHook mRefFX;
};

class cAnimation {
public:
    cAnimation(const char* name, float frameRate);
    virtual ~cAnimation() = default;
    cAnimation(const cAnimation&) = delete;
    cAnimation& operator=(const cAnimation&) = delete;

    virtual bool SymbolExistsAtTime(uint32_t symbol, ePlayMode mode, float time) const;
    virtual void CollectCollision(const Mat3x2& base, float time, ePlayMode mode, CollisionTriangles& triangles,
                                  const CollisionSymbols& collisionSymbols, const cWorkingSet& workingSet) const;
    virtual bool GetSymbolTransform(uint32_t symbol, const Mat3x2& base, float time, ePlayMode mode, Mat3x2& out,
                                    uint32_t extra, const cWorkingSet& workingSet) const;
    virtual bool SymbolExistsAtFrame(uint32_t symbol, uint32_t frame) const = 0;
    virtual void CollectCollision(const Mat3x2& base, uint32_t frame, CollisionTriangles& triangles,
                                  const CollisionSymbols& collisionSymbols, const cWorkingSet& workingSet) const = 0;
    virtual bool GetSymbolTransform(uint32_t symbol, const Mat3x2& base, uint32_t frame, Mat3x2& out, uint32_t extra,
                                    const cWorkingSet& workingSet) const = 0;
    virtual bool GetSymbolDepthAtFrame(uint32_t symbol, uint32_t frame, uint32_t& depth) const;
    virtual float GetDuration() const = 0;
    virtual unsigned GetNumFrames() const = 0;
    // A negative frame index (a time before the start) draws nothing.
    virtual void RenderAtTime(float time, ePlayMode mode, const cWorkingSet& workingSet,
                              const AnimParameters& params) const;
    virtual void RenderAtFrame(uint32_t frame, const cWorkingSet& workingSet, const AnimParameters& params) const = 0;
    virtual void RenderAtTimeFX(FX::RenderBatch& batch, float time, ePlayMode mode, const cWorkingSet& workingSet,
                                const AnimParameters& params) const;
    virtual void RenderAtFrameFX(FX::RenderBatch& batch, uint32_t frame, const cWorkingSet& workingSet,
                                 const AnimParameters& params) const = 0;

    AnimHash GetNameHash() const { return mNameHash; }
    FileHash GetFileHash() const { return mFileHash; }
    void SetFileHash(FileHash file) { mFileHash = file; }
    float GetFrameRate() const { return mFrameRate; }

    // -1 without frames; negative for a time before the start (see the .cpp for the rules).
    int32_t GetFrameIndexForTime(float time, ePlayMode mode) const;
    bool GetSymbolDepthAtTime(uint32_t symbol, float time, ePlayMode mode, uint32_t& depth) const;
    // The translation of the symbol's transform; false (out untouched) when the symbol is not shown.
    bool GetNamedPosition(uint32_t symbol, Vect2& out, const Mat3x2& base, float time, ePlayMode mode, uint32_t extra,
                          const cWorkingSet& workingSet) const;

protected:
    float mFrameRate;
    FileHash mFileHash = 0;
    AnimHash mNameHash;
};

template <class T>
class cFrameBasedAnimation : public cAnimation {
public:
    using cAnimation::cAnimation;

    unsigned GetNumFrames() const override { return unsigned(mFrames.size()); }
    float GetDuration() const override { return float(double(mFrames.size()) / double(mFrameRate)); }

    // The frame shown for a frame index (taken modulo the count), or null.
    const T* GetFrame(uint32_t frame) const
    {
        if (mFrames.empty()) return nullptr;
        return mFrames[frame % mFrames.size()].get();
    }
    void ReserveFrames(size_t count) { mFrames.reserve(count); }
    void AddFrame(std::unique_ptr<T> frame) { mFrames.push_back(std::move(frame)); }
    const std::vector<std::unique_ptr<T>>& GetFrames() const { return mFrames; }

    uint32_t GetRefDepthCount() const { return mRefDepthCount; }
    void SetRefDepthCount(uint32_t count) { mRefDepthCount = count; }

protected:
    uint32_t mRefDepthCount = 0;
    std::vector<std::unique_ptr<T>> mFrames;
};

class cSpriteAnimFrame {
public:
    cSpriteAnimFrame(const Mat3x2& transform, const char* textureName, const char* elementName, bool hidden);
    virtual ~cSpriteAnimFrame() = default;

    // The sub-texture, looked up until it is found and then cached; may be empty.
    // Main thread only: the cache is filled without a lock.
    std::shared_ptr<Rendering::SubTexture> GetTexture() const;

    const Mat3x2& GetTransform() const { return mTransform; }
    uint32_t GetElementHash() const { return mElementHash; }
    uint32_t GetTextureHash() const { return mTextureHash; }
    bool IsHidden() const { return mHidden; }

private:
    Mat3x2 mTransform;
    uint32_t mElementHash;
    uint32_t mTextureHash;
    bool mHidden;
    mutable std::shared_ptr<Rendering::SubTexture> mTexture;
};

struct sAnimReference {
    virtual ~sAnimReference() = default;
    virtual MAdd GetColourMAdd() const;

    void Setup(uint32_t symbol, uint32_t group, uint32_t frame, const Mat3x2& transform, uint32_t depth);
    uint32_t GetHash() const { return mSymbol; }

    Mat3x2 mTransform;
    uint32_t mSymbol = 0;
    uint32_t mGroup = 0;
    uint16_t mDepth = 0;
    uint16_t mFrame = 0;
};

struct sAnimRefereceWithColourInfo : sAnimReference {
    MAdd GetColourMAdd() const override;
    void SetColourAmounts(const int8_t amounts[4]);
    void SetColourPercents(const int8_t percents[4]);

    int8_t mAmounts[4] = {0, 0, 0, 0};
    int8_t mPercents[4] = {100, 100, 100, 100};
};

// The references are not owned: they live in the pools of the file that loaded them.
class cRefAnimFrame {
public:
    virtual ~cRefAnimFrame() = default;
    void AddReference(const sAnimReference* reference) { mReferences.push_back(reference); }
    void ReserveReferences(size_t count) { mReferences.reserve(count); }
    const std::vector<const sAnimReference*>& GetReferences() const { return mReferences; }

private:
    std::vector<const sAnimReference*> mReferences;
};

class cSpriteAnim : public cFrameBasedAnimation<cSpriteAnimFrame> {
public:
    cSpriteAnim(const char* name, float frameRate) : cFrameBasedAnimation(name, frameRate) {}

    bool SymbolExistsAtFrame(uint32_t symbol, uint32_t frame) const override;
    void CollectCollision(const Mat3x2& base, uint32_t frame, CollisionTriangles& triangles,
                          const CollisionSymbols& collisionSymbols, const cWorkingSet& workingSet) const override;
    bool GetSymbolTransform(uint32_t symbol, const Mat3x2& base, uint32_t frame, Mat3x2& out, uint32_t extra,
                            const cWorkingSet& workingSet) const override;
    void RenderAtFrame(uint32_t frame, const cWorkingSet& workingSet, const AnimParameters& params) const override;
    void RenderAtFrameFX(FX::RenderBatch& batch, uint32_t frame, const cWorkingSet& workingSet,
                         const AnimParameters& params) const override;

    using cAnimation::CollectCollision;
    using cAnimation::GetSymbolTransform;
};

class cRefAnim : public cFrameBasedAnimation<cRefAnimFrame> {
public:
    cRefAnim(const char* name, float frameRate) : cFrameBasedAnimation(name, frameRate) {}

    bool SymbolExistsAtFrame(uint32_t symbol, uint32_t frame) const override;
    bool GetSymbolDepthAtFrame(uint32_t symbol, uint32_t frame, uint32_t& depth) const override;
    void CollectCollision(const Mat3x2& base, uint32_t frame, CollisionTriangles& triangles,
                          const CollisionSymbols& collisionSymbols, const cWorkingSet& workingSet) const override;
    bool GetSymbolTransform(uint32_t symbol, const Mat3x2& base, uint32_t frame, Mat3x2& out, uint32_t extra,
                            const cWorkingSet& workingSet) const override;
    void RenderAtFrame(uint32_t frame, const cWorkingSet& workingSet, const AnimParameters& params) const override;
    void RenderAtFrameFX(FX::RenderBatch& batch, uint32_t frame, const cWorkingSet& workingSet,
                         const AnimParameters& params) const override;

    using cAnimation::CollectCollision;
    using cAnimation::GetSymbolTransform;
};

}  // namespace Animation
