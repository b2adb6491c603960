#include "animation/animation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/texture_manager.h"

namespace Animation {

namespace {

// Reference trees come from data and may loop (A shows B, B shows A) or fan
// out without end, so one walk through a tree (a drawing or a collision
// query) enters at most so many reference animations, so deep.
constexpr int kMaxReferenceDepth = 32;
constexpr int kMaxReferenceVisits = 1 << 16;
thread_local int t_referenceDepth = 0;
thread_local int t_referenceVisits = 0;
thread_local bool t_walkCut = false;

class ReferenceWalkGuard {
public:
    ReferenceWalkGuard()
    {
        if (t_referenceDepth++ == 0) {
            t_referenceVisits = 0;
            t_walkCut = false;
        }
        ++t_referenceVisits;
    }
    ~ReferenceWalkGuard() { --t_referenceDepth; }
    ReferenceWalkGuard(const ReferenceWalkGuard&) = delete;
    ReferenceWalkGuard& operator=(const ReferenceWalkGuard&) = delete;
    bool TooFar() const { return t_referenceDepth > kMaxReferenceDepth || t_referenceVisits > kMaxReferenceVisits; }
    // True the first time in a walk that it is cut, so that it is reported once.
    static bool FirstCut() { return !std::exchange(t_walkCut, true); }
};

// A double to a 64-bit integer as the processor's truncating conversion does
// it: NaN and values out of range become the lowest 64-bit value, whose low
// 32 bits are 0. Then cut to 32 bits.
int32_t TruncateToFrameIndex(double v)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    int64_t wide = (v >= -kLimit && v < kLimit) ? int64_t(v) : INT64_MIN;
    return int32_t(uint32_t(uint64_t(wide)));
}

Vect2 Corner(const Mat3x2& m, float x, float y) { return m.Transform(Vect2(x, y)); }

const sDrawHooks* Hooks()
{
    cAnimationManager* manager = cAnimationManager::s_instance;
    return manager ? &manager->mDrawHooks : nullptr;
}

}  // namespace

MAdd NeutralMAdd()
{
    MAdd m;
    m.mul = Vect4(1.0f, 1.0f, 1.0f, 1.0f);
    m.add = Vect4(0.0f, 0.0f, 0.0f, 0.0f);
    return m;
}

// --- cAnimation ------------------------------------------------------------

cAnimation::cAnimation(const char* name, float frameRate)
    : mFrameRate(frameRate), mNameHash(Util::HashI(name ? name : ""))
{
}

int32_t cAnimation::GetFrameIndexForTime(float time, ePlayMode mode) const
{
    const unsigned n = GetNumFrames();
    if (n == 0) return -1;
    const double rate = double(mFrameRate);
    const double t = double(time);
    const double duration = double(n) / rate;
    switch (int32_t(mode)) {
    case ePlayMode_Once:
    case ePlayMode_OnceHold: {
        const double clamped = (std::isnan(t) || t < duration) ? t : duration;
        const int32_t index = TruncateToFrameIndex(std::floor(clamped * rate));
        return int64_t(index) == int64_t(n) ? int32_t(n - 1) : index;
    }
    case ePlayMode_Loop: {
        const double r = std::fmod(t, duration);
        const float f = float(r / duration);
        return TruncateToFrameIndex(std::floor(double(n) * double(f)));
    }
    default:
        return 0;
    }
}

bool cAnimation::SymbolExistsAtTime(uint32_t symbol, ePlayMode mode, float time) const
{
    const int32_t frame = GetFrameIndexForTime(time, mode);
    return frame >= 0 && SymbolExistsAtFrame(symbol, uint32_t(frame));
}

void cAnimation::CollectCollision(const Mat3x2& base, float time, ePlayMode mode, CollisionTriangles& triangles,
                                  const CollisionSymbols& collisionSymbols, const cWorkingSet& workingSet) const
{
    const int32_t frame = GetFrameIndexForTime(time, mode);
    if (frame >= 0) CollectCollision(base, uint32_t(frame), triangles, collisionSymbols, workingSet);
}

bool cAnimation::GetSymbolTransform(uint32_t symbol, const Mat3x2& base, float time, ePlayMode mode, Mat3x2& out,
                                    uint32_t extra, const cWorkingSet& workingSet) const
{
    const int32_t frame = GetFrameIndexForTime(time, mode);
    return frame >= 0 && GetSymbolTransform(symbol, base, uint32_t(frame), out, extra, workingSet);
}

bool cAnimation::GetSymbolDepthAtFrame(uint32_t, uint32_t, uint32_t&) const { return false; }

bool cAnimation::GetSymbolDepthAtTime(uint32_t symbol, float time, ePlayMode mode, uint32_t& depth) const
{
    const int32_t frame = GetFrameIndexForTime(time, mode);
    return frame >= 0 && GetSymbolDepthAtFrame(symbol, uint32_t(frame), depth);
}

bool cAnimation::GetNamedPosition(uint32_t symbol, Vect2& out, const Mat3x2& base, float time, ePlayMode mode,
                                  uint32_t extra, const cWorkingSet& workingSet) const
{
    Mat3x2 transform;
    if (!GetSymbolTransform(symbol, base, time, mode, transform, extra, workingSet)) return false;
    out = transform.Transform(Vect2(0.0f, 0.0f));
    return true;
}

void cAnimation::RenderAtTime(float time, ePlayMode mode, const cWorkingSet& workingSet,
                              const AnimParameters& params) const
{
    // A time before the start shows nothing, as every query of it reports nothing.
    const int32_t frame = GetFrameIndexForTime(time, mode);
    if (frame >= 0) RenderAtFrame(uint32_t(frame), workingSet, params);
}

void cAnimation::RenderAtTimeFX(FX::RenderBatch& batch, float time, ePlayMode mode, const cWorkingSet& workingSet,
                                const AnimParameters& params) const
{
    const int32_t frame = GetFrameIndexForTime(time, mode);
    if (frame >= 0) RenderAtFrameFX(batch, uint32_t(frame), workingSet, params);
}

// --- frames and references ---------------------------------------------------

cSpriteAnimFrame::cSpriteAnimFrame(const Mat3x2& transform, const char* textureName, const char* elementName,
                                   bool hidden)
    : mTransform(transform),
      mElementHash(Util::HashI(elementName ? elementName : "")),
      mTextureHash(Util::HashI(textureName ? textureName : "")),
      mHidden(hidden)
{
}

std::shared_ptr<Rendering::SubTexture> cSpriteAnimFrame::GetTexture() const
{
    // A missing element is asked for again next time: its bank may load later.
    if (!mTexture) {
        if (auto* textures = Rendering::TextureManager::s_instance)
            textures->GetSubTexture(mTextureHash, mElementHash, mTexture);
    }
    return mTexture;
}

void sAnimReference::Setup(uint32_t symbol, uint32_t group, uint32_t frame, const Mat3x2& transform, uint32_t depth)
{
    mSymbol = symbol;
    mGroup = group;
    mFrame = uint16_t(frame);
    mTransform = transform;
    mDepth = uint16_t(depth);
}

MAdd sAnimReference::GetColourMAdd() const { return NeutralMAdd(); }

void sAnimRefereceWithColourInfo::SetColourAmounts(const int8_t amounts[4]) { std::copy_n(amounts, 4, mAmounts); }

void sAnimRefereceWithColourInfo::SetColourPercents(const int8_t percents[4])
{
    std::copy_n(percents, 4, mPercents);
}

MAdd sAnimRefereceWithColourInfo::GetColourMAdd() const
{
    constexpr float kPercent = 0.01f;
    constexpr float kAmount = 0.007874016f;  // 1/127
    MAdd m;
    m.mul = Vect4(float(mPercents[0]) * kPercent, float(mPercents[1]) * kPercent, float(mPercents[2]) * kPercent,
                  float(mPercents[3]) * kPercent);
    m.add = Vect4(float(mAmounts[0]) * kAmount, float(mAmounts[1]) * kAmount, float(mAmounts[2]) * kAmount,
                  float(mAmounts[3]) * kAmount);
    return m;
}

// --- sprite animations -------------------------------------------------------

bool cSpriteAnim::SymbolExistsAtFrame(uint32_t symbol, uint32_t) const { return symbol == mNameHash; }

bool cSpriteAnim::GetSymbolTransform(uint32_t symbol, const Mat3x2& base, uint32_t frame, Mat3x2& out, uint32_t,
                                     const cWorkingSet&) const
{
    if (symbol != mNameHash || !GetFrame(frame)) return false;
    out = base;
    return true;
}

void cSpriteAnim::CollectCollision(const Mat3x2& base, uint32_t frame, CollisionTriangles& triangles,
                                   const CollisionSymbols& collisionSymbols, const cWorkingSet&) const
{
    const cSpriteAnimFrame* f = GetFrame(frame);
    if (!f) return;
    if (!std::binary_search(collisionSymbols.begin(), collisionSymbols.end(), mNameHash)) return;
    const Mat3x2 m = base * f->GetTransform();
    const Vect2 p00 = Corner(m, -0.5f, -0.5f), p10 = Corner(m, 0.5f, -0.5f);
    const Vect2 p11 = Corner(m, 0.5f, 0.5f), p01 = Corner(m, -0.5f, 0.5f);
    triangles.push_back(sCollisionTriangle{0, {p00, p10, p11}});
    triangles.push_back(sCollisionTriangle{0, {p00, p11, p01}});
}

void cSpriteAnim::RenderAtFrame(uint32_t frame, const cWorkingSet& workingSet, const AnimParameters& params) const
{
    const sDrawHooks* hooks = Hooks();
    if (hooks && hooks->mSprite) hooks->mSprite(*this, frame, workingSet, params);
}

void cSpriteAnim::RenderAtFrameFX(FX::RenderBatch& batch, uint32_t frame, const cWorkingSet&,
                                  const AnimParameters& params) const
{
    const sDrawHooks* hooks = Hooks();
    if (hooks && hooks->mSpriteFX) hooks->mSpriteFX(batch, *this, frame, params);
}

// --- reference animations ----------------------------------------------------

bool cRefAnim::SymbolExistsAtFrame(uint32_t symbol, uint32_t frame) const
{
    if (symbol == mNameHash) return true;
    const cRefAnimFrame* f = GetFrame(frame);
    if (!f) return false;
    const auto& refs = f->GetReferences();
    return std::any_of(refs.rbegin(), refs.rend(), [symbol](const sAnimReference* r) { return r->mSymbol == symbol; });
}

bool cRefAnim::GetSymbolDepthAtFrame(uint32_t symbol, uint32_t frame, uint32_t& depth) const
{
    const cRefAnimFrame* f = GetFrame(frame);
    if (!f) return false;
    const auto& refs = f->GetReferences();
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        if ((*it)->mSymbol == symbol) {
            depth = (*it)->mDepth;
            return true;
        }
    }
    return false;
}

bool cRefAnim::GetSymbolTransform(uint32_t symbol, const Mat3x2& base, uint32_t frame, Mat3x2& out, uint32_t,
                                  const cWorkingSet&) const
{
    if (symbol == mNameHash) {
        out = base;
        return true;
    }
    const cRefAnimFrame* f = GetFrame(frame);
    if (!f) return false;
    for (const sAnimReference* r : f->GetReferences()) {
        if (r->mSymbol == symbol) {
            out = base * r->mTransform;
            return true;
        }
    }
    return false;
}

void cRefAnim::CollectCollision(const Mat3x2& base, uint32_t frame, CollisionTriangles& triangles,
                                const CollisionSymbols& collisionSymbols, const cWorkingSet& workingSet) const
{
    const cRefAnimFrame* f = GetFrame(frame);
    if (!f) return;
    ReferenceWalkGuard guard;
    if (guard.TooFar()) {
        if (ReferenceWalkGuard::FirstCut())
            db::Log(db::GAME_ID, "Animation 0x%x: its references nest too deep or too wide; collision cut there",
                mNameHash);
        return;
    }
    const auto& refs = f->GetReferences();
    triangles.reserve(triangles.size() + 2 * refs.size());
    for (const sAnimReference* r : refs) {
        const cAnimation* anim = workingSet.GetAnimation(r->mSymbol);
        if (anim) anim->CollectCollision(base * r->mTransform, uint32_t(r->mFrame), triangles, collisionSymbols,
                                         workingSet);
    }
}

void cRefAnim::RenderAtFrame(uint32_t frame, const cWorkingSet& workingSet, const AnimParameters& params) const
{
    const sDrawHooks* hooks = Hooks();
    if (!hooks || !hooks->mRef) return;
    ReferenceWalkGuard guard;
    if (guard.TooFar()) return;
    hooks->mRef(*this, frame, workingSet, params);
}

void cRefAnim::RenderAtFrameFX(FX::RenderBatch& batch, uint32_t frame, const cWorkingSet& workingSet,
                               const AnimParameters& params) const
{
    const sDrawHooks* hooks = Hooks();
    if (!hooks || !hooks->mRefFX) return;
    ReferenceWalkGuard guard;
    if (guard.TooFar()) return;
    hooks->mRefFX(batch, *this, frame, workingSet, params);
}

}  // namespace Animation
