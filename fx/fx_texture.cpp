#include "fx/fx_texture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "fx/fx_animation.h"
#include "fx/fx_object_data.h"
#include "fx/fx_property.h"
#include "graphics/texture_manager.h"

namespace FX {

namespace {

MAdd MultiplyOf(const Colour& c)
{
    constexpr float k = 1.0f / 255.0f;
    MAdd m{};
    m.mul = Vect4(float(c.GetRed()) * k, float(c.GetGreen()) * k, float(c.GetBlue()) * k, float(c.GetAlpha()) * k);
    return m;
}

}  // namespace

bool IsSafeAnimationName(const char* name)
{
    if (name[0] == '/' || name[0] == '\\') return false;
    return std::strstr(name, "..") == nullptr;
}

bool ReadShortString(BinaryReader& in, char* buf, unsigned size)
{
    buf[0] = 0;
    const int n = in.Read7BitEncodedInt();
    if (in.mFailed) return false;
    if (n < 0 || unsigned(n) >= size) {
        db::Log(db::LOAD_ID, "FX name of %d bytes is longer than its %u-byte limit", n, size - 1);
        in.Fail();
        return false;
    }
    const unsigned char* p = in.ReadByteValues(unsigned(n));
    if (!p) return false;
    std::memcpy(buf, p, size_t(n));
    buf[n] = 0;
    return true;
}

// --- static and erosion textures -------------------------------------------

bool FXStaticTexture::InternalLoad(const FXObjectData& data, BinaryReader& in, int, bool)
{
    char name[kNameBuffer];
    if (!ReadShortString(in, name, sizeof name)) return false;
    mSubTexture.reset();
    mBankHash = data.GetTextureBankHash();
    mNameHash = Util::Hash(name);
    return true;
}

bool FXStaticTexture::Resolve(Rendering::GraphicsPort& graphics) const
{
    if (!mSubTexture) graphics.GetSubTexture(mBankHash, mNameHash, mSubTexture);
    return mSubTexture != nullptr;
}

bool FXStaticTexture::Apply(unsigned unit, RenderBatch& batch) const
{
    // The first use only looks the texture up; the slot is set from the next draw on.
    if (!mSubTexture) {
        Resolve(batch.GetGraphics());
        return true;
    }
    batch.SetTexture(unit, mSubTexture);
    return true;
}

bool FXStaticTexture::Apply(unsigned unit, Rendering::GraphicsPort& graphics) const
{
    graphics.SetTexture(unit, Resolve(graphics) ? mSubTexture.get() : nullptr);
    return true;
}

void FXStaticTexture::ApplyResolved(unsigned unit, Rendering::GraphicsPort& graphics) const
{
    graphics.SetTexture(unit, mSubTexture.get());
}

void FXStaticTexture::Quad(RenderBatch& batch, float, const Vect3& c0, const Vect3& c1, const Vect3& c2,
                           const Vect3& c3, const Colour* colours, float f1, float f2, float f3, float f4,
                           BlendMode blend, unsigned effect, unsigned technique) const
{
    if (!mSubTexture) {
        Resolve(batch.GetGraphics());
        return;
    }
    batch.Quad(c0, c1, c2, c3, MultiplyOf(colours[0]), MultiplyOf(colours[1]), MultiplyOf(colours[2]),
               MultiplyOf(colours[3]), f1, f2, f3, f4, mSubTexture, blend, effect, technique);
}

void FXStaticTexture::Quad(RenderBatch& batch, float, const Vect3* corners, const Colour& colour, float f1, float f2,
                           float f3, float f4, BlendMode blend, unsigned effect, unsigned technique) const
{
    batch.Quad(corners, colour, f1, f2, f3, f4, mSubTexture, blend, effect, technique);
}

bool FXErosionTexture::InternalLoad(const FXObjectData& data, BinaryReader& in, int version, bool reload)
{
    FXStaticTexture::InternalLoad(data, in, version, reload);
    ReadEnvelope(in, mErosion);
    return true;
}

float FXErosionTexture::Evaluate(float phase) const
{
    float amount = 0.0f;
    EvaluateEnvelope(mErosion, phase, amount);
    return amount;
}

// --- animated textures -----------------------------------------------------

FXAnimRefTexture::~FXAnimRefTexture()
{
    if (mPath.empty()) return;
    db::Log(db::LOAD_ID, "FXAnimRefTexture::~FXAnimRefTexture( 0x%x )", unsigned(mHandle));
    if (mLibrary && mHandle != FXAnimationLibrary::kNoHandle) mLibrary->UnloadAnimDefs(mHandle);
}

bool FXAnimRefTexture::InternalLoad(const FXObjectData& data, BinaryReader& in, int, bool reload)
{
    char file[kShortString];
    char name[kShortString];
    if (!ReadShortString(in, file, sizeof file) || !ReadShortString(in, name, sizeof name)) return false;
    mRepeatCount = in.ReadInt32();
    if (file[0] && !IsSafeAnimationName(file)) {
        db::Log(db::LOAD_ID, "FXAnimRefTexture: refused animation file name '%s'", file);
        return false;
    }
    char path[kShortString + 32];
    std::snprintf(path, sizeof path, "Animations/%s.canim", file);
    mFileHash = Util::HashI(path);
    mAnimNameHash = name[0] ? Util::HashI(name) : 0;
    mAnimBankHash = data.GetAnimBankHash();
    mAnimation = nullptr;
    if (!file[0]) return true;
    mPath = path;
    mLibrary = data.GetAnimations();
    if (mLibrary) mLibrary->LoadAnimDefs(data.GetName().c_str(), path, reload, mHandle);
    db::Log(db::LOAD_ID, "FXAnimRefTexture::InternalLoad %s ( %s = 0x%x )", data.GetName().c_str(), path,
            unsigned(mHandle));
    return true;
}

void FXAnimRefTexture::Quad(RenderBatch& batch, float phase, const Vect3& c0, const Vect3& c1, const Vect3& c2,
                            const Vect3& c3, const Colour* colours, float, float, float f3, float f4, BlendMode,
                            unsigned, unsigned) const
{
    const Vect3 corners[4] = {c0, c1, c2, c3};
    Draw(batch, phase, corners, colours[0], f3, f4);
}

void FXAnimRefTexture::Quad(RenderBatch& batch, float phase, const Vect3* corners, const Colour& colour, float, float,
                            float f3, float f4, BlendMode, unsigned, unsigned) const
{
    Draw(batch, phase, corners, colour, f3, f4);
}

void FXAnimRefTexture::Draw(RenderBatch& batch, float phase, const Vect3* corners, const Colour& colour,
                            float hdrMultiply, float hdrAdd) const
{
    if (!mLibrary) return;
    if (mAnimNameHash == 0) {
        const uint32_t first = mLibrary->GetFirstSpriteAnimHash(mFileHash);
        mAnimNameHash = first ? first : kNoAnimation;
    }
    if (mAnimNameHash == kNoAnimation) return;
    if (!mAnimation) {
        mAnimation = mLibrary->GetAnimFromFile(mFileHash, mAnimNameHash, mFileXform);
        if (!mAnimation) return;
    }
    const unsigned frames = mAnimation->GetFrameCount();
    if (frames == 0) return;
    // Saturating: a wild repeat count or phase must not make the conversion undefined.
    const float position = float(mRepeatCount) * phase * float(frames);
    const double clamped = std::fmin(std::fmax(double(position), 0.0), 4294967295.0);
    FXAnimDraw draw;
    draw.mFrame = unsigned(clamped) % frames;
    const Vect3 x = corners[1] - corners[0];
    const Vect3 y = corners[0] - corners[3];
    const Vect3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    const Mat3x2 quad(x.x, y.x, centre.x, x.y, y.y, centre.y);
    const Mat3x2 flip(1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f);
    draw.mPlacement = quad * flip * mFileXform;
    draw.mSourceBank = mAnimBankHash;
    draw.mColour = MultiplyOf(colour);
    draw.mHDRMultiply = hdrMultiply;
    draw.mHDRAdd = hdrAdd;
    mAnimation->RenderAtFrameFX(batch, draw);
}

std::unique_ptr<FXTexture> FXTextureFactory::Create(const std::string& typeName)
{
    if (typeName == "Static Texture") return std::make_unique<FXStaticTexture>();
    if (typeName == "Animated Texture") return std::make_unique<FXAnimRefTexture>();
    if (typeName == "Erosion Texture") return std::make_unique<FXErosionTexture>();
    return nullptr;
}

}  // namespace FX
