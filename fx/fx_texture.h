#pragma once

// What an effect node draws on each quad: a sub-texture of the effect's
// texture bank, the same with an erosion envelope, or a frame of an
// animation. Sub-textures and animations are looked up on first use and kept.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/colour.h"
#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/maths.h"
#include "fx/render_batch.h"

class BinaryReader;

namespace Rendering {
class SubTexture;
}

namespace FX {

class FXObjectData;
class FXAnimation;
class FXAnimationLibrary;

class FXTexture {
public:
    enum Type : int { kStatic = 0, kAnimated = 1, kErosion = 2 };

    virtual ~FXTexture() = default;
    virtual int Type() const = 0;
    bool Load(const FXObjectData& data, BinaryReader& in, int version, bool reload)
    {
        return InternalLoad(data, in, version, reload);
    }
    // Hands the texture to a slot of the batch.
    virtual bool Apply(unsigned unit, RenderBatch& batch) const = 0;
    // Binds it on the device directly.
    virtual bool Apply(unsigned unit, Rendering::GraphicsPort& graphics) const = 0;

    // A quad with a packed colour per corner.
    virtual void Quad(RenderBatch& batch, float phase, const Vect3& c0, const Vect3& c1, const Vect3& c2,
                      const Vect3& c3, const Colour* colours, float f1, float f2, float f3, float f4, BlendMode blend,
                      unsigned effect, unsigned technique) const = 0;
    // A quad of four corners in one colour.
    virtual void Quad(RenderBatch& batch, float phase, const Vect3* corners, const Colour& colour, float f1, float f2,
                      float f3, float f4, BlendMode blend, unsigned effect, unsigned technique) const = 0;
    // The per-corner quad with the default effect and technique 0.
    void Quad(RenderBatch& batch, float phase, const Vect3& c0, const Vect3& c1, const Vect3& c2, const Vect3& c3,
              const Colour* colours, float f1, float f2, float f3, float f4, BlendMode blend) const
    {
        Quad(batch, phase, c0, c1, c2, c3, colours, f1, f2, f3, f4, blend, 0, 0);
    }

protected:
    virtual bool InternalLoad(const FXObjectData& data, BinaryReader& in, int version, bool reload) = 0;
};

class FXStaticTexture : public FXTexture {
public:
    // Texture names are read into a 127-byte buffer.
    static constexpr unsigned kNameBuffer = 127;

    int Type() const override { return kStatic; }
    bool Apply(unsigned unit, RenderBatch& batch) const override;
    bool Apply(unsigned unit, Rendering::GraphicsPort& graphics) const override;
    // Binds what is resolved, or the default texture, without looking anything up.
    void ApplyResolved(unsigned unit, Rendering::GraphicsPort& graphics) const;
    void Quad(RenderBatch& batch, float phase, const Vect3& c0, const Vect3& c1, const Vect3& c2, const Vect3& c3,
              const Colour* colours, float f1, float f2, float f3, float f4, BlendMode blend, unsigned effect,
              unsigned technique) const override;
    void Quad(RenderBatch& batch, float phase, const Vect3* corners, const Colour& colour, float f1, float f2, float f3,
              float f4, BlendMode blend, unsigned effect, unsigned technique) const override;
    using FXTexture::Quad;

    std::shared_ptr<Rendering::SubTexture> GetTexturePtr() const { return mSubTexture; }
    uint32_t GetBankHash() const { return mBankHash; }
    uint32_t GetNameHash() const { return mNameHash; }

protected:
    bool InternalLoad(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
    // True when the sub-texture is (now) known.
    bool Resolve(Rendering::GraphicsPort& graphics) const;

    mutable std::shared_ptr<Rendering::SubTexture> mSubTexture;
    uint32_t mBankHash = 0;
    uint32_t mNameHash = 0;
};

class FXErosionTexture final : public FXStaticTexture {
public:
    int Type() const override { return kErosion; }
    // The erosion amount at the phase (0 without keys).
    float Evaluate(float phase) const;

    Util::KeyframedEnvelope<float> mErosion;

protected:
    bool InternalLoad(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;
};

class FXAnimRefTexture final : public FXTexture {
public:
    // File and animation names are short strings (a 256-byte buffer).
    static constexpr unsigned kShortString = 256;
    // A name hash that found no animation: nothing is drawn.
    static constexpr uint32_t kNoAnimation = 0xFFFFFFFFu;

    ~FXAnimRefTexture() override;
    int Type() const override { return kAnimated; }
    bool Apply(unsigned, RenderBatch&) const override { return false; }
    bool Apply(unsigned, Rendering::GraphicsPort&) const override { return false; }
    void Quad(RenderBatch& batch, float phase, const Vect3& c0, const Vect3& c1, const Vect3& c2, const Vect3& c3,
              const Colour* colours, float f1, float f2, float f3, float f4, BlendMode blend, unsigned effect,
              unsigned technique) const override;
    void Quad(RenderBatch& batch, float phase, const Vect3* corners, const Colour& colour, float f1, float f2, float f3,
              float f4, BlendMode blend, unsigned effect, unsigned technique) const override;
    using FXTexture::Quad;

    uint32_t GetFileHash() const { return mFileHash; }
    const std::string& GetPath() const { return mPath; }

protected:
    bool InternalLoad(const FXObjectData& data, BinaryReader& in, int version, bool reload) override;

private:
    void Draw(RenderBatch& batch, float phase, const Vect3* corners, const Colour& colour, float hdrMultiply,
              float hdrAdd) const;

    FXAnimationLibrary* mLibrary = nullptr;
    std::string mPath;
    uint32_t mFileHash = 0;
    uint32_t mAnimBankHash = 0;
    mutable uint32_t mAnimNameHash = 0;
    int32_t mRepeatCount = 0;
    mutable const FXAnimation* mAnimation = nullptr;
    mutable Mat3x2 mFileXform;
    int mHandle = -1;
};

class FXTextureFactory {
public:
    // The texture whose type name matches exactly, or none.
    static std::unique_ptr<FXTexture> Create(const std::string& typeName);
};

// An animation file name from effect data: refused when it could leave the
// animation folder ("..", or a leading '/' or '\').
bool IsSafeAnimationName(const char* name);

// Reads a string into a buffer of `size` bytes (at most size - 1 characters
// and a terminator). The tools write no longer names: a longer one fails the
// reader with a log line, so the file is rejected rather than read out of step.
bool ReadShortString(BinaryReader& in, char* buf, unsigned size);

}  // namespace FX
