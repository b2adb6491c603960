#pragma once

// Device textures: one GL 2D texture with its name, size and reference count,
// device textures without contents, and the upload of a DDS file's mip chain.

#include <cstdint>
#include <memory>

#include "foundation/memory_manager.h"
#include "graphics/pixel_format.h"

class BinaryReader;
class BinaryWriter;

class RefCount {
public:
    RefCount() = default;
    virtual ~RefCount() = default;
    // Returns the new count; at 0 the data is released. Never deletes the object.
    virtual int Release();
    virtual void ReleaseImmediately();
    virtual void ReleaseData() = 0;
    int GetRefCount() const { return mRefCount; }

protected:
    int mRefCount = 1;
};

class BaseTexture : public RefCount {
public:
    struct sMipDescription {
        uint32_t mWord0 = 0;
        uint32_t mWord1 = 0;
        uint32_t mWord2 = 0;
        PixelFormat::Type mFormat = PixelFormat::DXT1;
        uint32_t mWord4 = 0;
        void Serialize(BinaryWriter& out) const;
        void Deserialize(BinaryReader& in);
    };
    static constexpr uint32_t kMipDescriptionBytes = 20;

    BaseTexture() = default;
    BaseTexture(unsigned mipCount, unsigned headerWord, unsigned secondWord, void* rawData);

    // False when the index is beyond the table.
    bool SetMipDescription(unsigned index, unsigned a, unsigned b, unsigned c, PixelFormat::Type format,
                           unsigned d);
    void* GetRawData() const { return mRawData; }
    unsigned GetMipCount() const { return mMipCount; }
    unsigned GetHeaderWord() const { return mHeaderWord; }
    const sMipDescription* GetMipDescription(unsigned index) const;

    void Serialize(BinaryWriter& out);
    // False, leaving no mip table, when the stream is short or its count does
    // not fit in the bytes left. The raw data points into the reader's buffer.
    bool Deserialize(BinaryReader& in, unsigned arg);

    virtual void InternalSerialize(BinaryWriter& out) = 0;
    virtual void InternalDeserialize(BinaryReader& in, unsigned arg) = 0;

protected:
    unsigned mMipCount = 0;
    unsigned mHeaderWord = 0;
    std::unique_ptr<sMipDescription[]> mMips;
    unsigned mSecondWord = 0;
    void* mRawData = nullptr;
};

class HWTexture : public BaseTexture {
public:
    HWTexture(uint32_t glName, uint32_t width, uint32_t height) : mGLName(glName), mWidth(width), mHeight(height) {}
    ~HWTexture() override;

    void ReleaseData() override;
    void InternalSerialize(BinaryWriter&) override {}
    void InternalDeserialize(BinaryReader&, unsigned) override {}

    uint32_t GetGLName() const { return mGLName; }
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }

private:
    uint32_t mGLName = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

namespace QGraphics {

// GL format of a device texture format; 0 for unknown values.
uint32_t GLFormatOf(PixelFormat::Type format);

// Usage 1: one level of storage; usage 2: the same, clamped at the edges;
// other usages: a name with no storage, for levels uploaded later.
HWTexture* CreateTexture(unsigned width, unsigned height, unsigned, unsigned, PixelFormat::Type format,
                         unsigned usage, eAllocationType allocation, const char* name, void** out);
void ReleaseTexture(const HWTexture* texture);

// GL names are freed only where the context is current. Deletes the device
// texture at once on the render thread (or without a job system); from any
// other thread it waits for the render thread's next FreeHandedOverTextures.
void DeleteOnRenderThread(HWTexture* texture);
// Deletes the device textures other threads handed over; does nothing off the
// render thread. Run once a frame and when the device goes.
void FreeHandedOverTextures();

// Uploads the file's whole mip chain. Uses *glName when it is not 0, else makes
// a name there. A file the reader refuses gives false and makes no name.
bool create_texture_from_dds(const void* data, unsigned long size, unsigned* glName);

}  // namespace QGraphics
