#include "fx/fx_anim_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "fx/fx_animation.h"
#include "fx/fx_object_data.h"

namespace FX {

namespace {

// A short string longer than its buffer means the data is damaged: refused.
bool ReadShortString(BinaryReader& in, std::string& out)
{
    out = in.ReadString();
    if (out.size() <= FXAnimNode::kMaxShortString) return !in.mFailed;
    db::Log(db::LOAD_ID, "FXAnimNode: a name of %zu bytes is longer than %zu", out.size(), FXAnimNode::kMaxShortString);
    out.clear();
    return false;
}

}  // namespace

FXAnimNode::~FXAnimNode()
{
    Release();
}

void FXAnimNode::Release()
{
    if (mLibrary) {
        for (int handle : mExtraHandles) {
            if (handle != FXAnimationLibrary::kNoHandle) mLibrary->UnloadAnimDefs(handle);
        }
        if (mHandle != FXAnimationLibrary::kNoHandle) mLibrary->UnloadAnimDefs(mHandle);
    }
    mExtraHandles.clear();
    mHandle = FXAnimationLibrary::kNoHandle;
    mAnimation = nullptr;
}

bool FXAnimNode::LoadFile(const FXObjectData& data, const std::string& file, bool reload, int& handle)
{
    handle = FXAnimationLibrary::kNoHandle;
    char path[kMaxShortString + 32];
    std::snprintf(path, sizeof path, "Animations/%s.canim", file.c_str());
    // Names from data never leave the animation folder.
    if (!IsSafeAnimationName(file.c_str()) ||
        (mLibrary && !mLibrary->LoadAnimDefs(data.GetName().c_str(), path, reload, handle))) {
        handle = FXAnimationLibrary::kNoHandle;
        db::Log(db::GAME_ID, "Could not load fx canim file: %s", path);
        return false;
    }
    return true;
}

bool FXAnimNode::Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    Release();
    if (!FXRenderNode::Load(data, in, version, reload)) return false;
    ReadEnvelope(in, mScaleX);
    ReadEnvelope(in, mScaleY);
    std::string file, name;
    if (!ReadShortString(in, file) || !ReadShortString(in, name)) return false;
    mAnimNameHash = Util::HashI(name.c_str());
    mAnimBankHash = data.GetAnimBankHash();
    // Without an animation library the node loads and draws nothing.
    mLibrary = data.GetAnimations();
    if (!file.empty() && !LoadFile(data, file, reload, mHandle)) return false;

    // A negative count names no files; each name takes at least its length byte.
    const int32_t count = std::max(in.ReadInt32(), 0);
    if (!in.CheckCount(uint64_t(count), 1)) {
        db::Log(db::LOAD_ID, "FXAnimNode: %d extra animation files do not fit the data", count);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string extra;
        if (!ReadShortString(in, extra)) return false;
        int handle = FXAnimationLibrary::kNoHandle;
        const bool loaded = extra.empty() || LoadFile(data, extra, reload, handle);
        mExtraHandles.push_back(handle);
        if (!loaded) return false;
    }
    return !in.mFailed;
}

unsigned FXAnimNode::FrameAt(unsigned frames, float n)
{
    // Saturating: a NaN or huge time must not make the conversion undefined.
    const double position = double(frames) * double(Phase(n));
    const double clamped = std::fmin(std::fmax(position, 0.0), double(frames - 1));
    return unsigned(clamped);
}

void FXAnimNode::Render(RenderContext& ctx, float t) const
{
    float n;
    if (!CalculateNormalizedTime(t, n)) return;
    const Shading s = Evaluate(n);
    float scaleX = 1.0f, scaleY = 1.0f;
    EvaluateEnvelope(mScaleX, n, scaleX);
    EvaluateEnvelope(mScaleY, n, scaleY);
    if (!mAnimation && mLibrary) mAnimation = mLibrary->GetAnimFromBank(mAnimBankHash, mAnimNameHash, mFileXform);
    const unsigned frames = mAnimation ? mAnimation->GetFrameCount() : 0;
    if (frames == 0) {
        if (ctx.mDebug) {
            db::Log(db::GAME_ID, "FXAnimNode::Render -- anim 0x%0X with name %s has %u frames",
                    unsigned(reinterpret_cast<uintptr_t>(mAnimation)), Util::LookUpHash(mAnimNameHash), frames);
        }
        return;
    }
    FXAnimDraw draw;
    draw.mFrame = FrameAt(frames, n);
    draw.mSourceBank = mAnimBankHash;
    draw.mPlacement = ctx.GetTransform(t);
    draw.mPlacement *= Mat3x2(scaleX, 0.0f, 0.0f, 0.0f, -scaleY, 0.0f);
    draw.mPlacement *= mFileXform;
    draw.mColour = MAdd{};
    draw.mColour.mul = Vect4(s.colour.x, s.colour.y, s.colour.z, s.alpha);
    draw.mHDRMultiply = 1.0f;
    draw.mHDRAdd = 0.0f;
    draw.mDepth = -1.0f;
    mAnimation->RenderAtFrameFX(ctx.mBatch, draw);
}

}  // namespace FX
