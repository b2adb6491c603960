#pragma once

#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

class GSubImageInfo;

// Ties a movie image (bitmap, gradient, glyph texture) to a renderer texture,
// made on demand at the first draw. Counted without locks: made while loading
// and used while displaying, both on the calling thread.
class GImageInfoBase : public GRefCountBaseNTS<GImageInfoBase, 2>, public GTexture::ChangeHandler {
public:
    enum ImageInfoType { IIT_ImageInfo = 0, IIT_SubImageInfo = 1, IIT_Other = 2 };

    ~GImageInfoBase() override {}

    virtual unsigned GetWidth() const = 0;
    virtual unsigned GetHeight() const = 0;
    virtual GTexture* GetTexture(GRenderer* renderer) = 0;
    // A new sub-image on heap (the global heap when null) with one reference;
    // null when it cannot be allocated.
    virtual GSubImageInfo* CreateSubImage(const GRect<int>& rect, GMemoryHeap* heap);
    virtual GRect<int> GetRect() const { return GRect<int>(0, 0, int(GetWidth()), int(GetHeight())); }
    virtual int GetImageInfoType() const { return IIT_Other; }
};

// An image info that holds a texture and registers for its change events.
class GImageInfoBaseImpl : public GImageInfoBase {
public:
    explicit GImageInfoBaseImpl(GTexture* texture = nullptr);
    ~GImageInfoBaseImpl() override;

    GTexture* GetTexture(GRenderer* renderer) override;
    void OnChange(GRenderer* renderer, GTexture::ChangeEvent event) override;

    GTexture* GetCurrentTexture() const { return pTexture.GetPtr(); }
    unsigned GetTextureUsage() const { return TextureUsage; }

protected:
    void DropTexture();

    GPtr<GTexture> pTexture;
    unsigned TextureUsage = 1;
};

// An image whose texture is filled from its pixels; the pixels may be dropped
// once the texture holds them.
class GImageInfo : public GImageInfoBaseImpl {
public:
    GImageInfo(GImage* image, bool releaseImage);
    GImageInfo(GImage* image, unsigned targetWidth, unsigned targetHeight, bool releaseImage);
    GImageInfo(GTexture* texture, unsigned targetWidth, unsigned targetHeight);
    ~GImageInfo() override;

    unsigned GetWidth() const override;
    unsigned GetHeight() const override;
    GTexture* GetTexture(GRenderer* renderer) override;
    int GetImageInfoType() const override { return IIT_ImageInfo; }
    void OnChange(GRenderer* renderer, GTexture::ChangeEvent event) override;
    bool Recreate(GRenderer* renderer) override;

    void SetImage(GImage* image);
    void SetImage(GImage* image, unsigned targetWidth, unsigned targetHeight);
    void SetTexture(GTexture* texture);
    void SetTexture(GTexture* texture, unsigned targetWidth, unsigned targetHeight);
    void SetTextureUsage(unsigned usage);

    GImage* GetImage() const { return pImage.GetPtr(); }

private:
    GPtr<GImage> pImage;
    unsigned TargetWidth = 0;
    unsigned TargetHeight = 0;
    bool ReleaseImage = false;
};

// A rectangle of another image info, in the root image's coordinates; shares
// the base's texture and reports the base's size.
class GSubImageInfo : public GImageInfoBase {
public:
    GSubImageInfo(GImageInfoBase* baseImage, const GRect<int>& rect);
    ~GSubImageInfo() override {}

    unsigned GetWidth() const override { return pBaseImage ? pBaseImage->GetWidth() : 0; }
    unsigned GetHeight() const override { return pBaseImage ? pBaseImage->GetHeight() : 0; }
    GTexture* GetTexture(GRenderer* renderer) override
    {
        return pBaseImage ? pBaseImage->GetTexture(renderer) : nullptr;
    }
    GSubImageInfo* CreateSubImage(const GRect<int>& rect, GMemoryHeap* heap) override;
    GRect<int> GetRect() const override { return Rect; }
    int GetImageInfoType() const override { return IIT_SubImageInfo; }
    GImageInfoBase* GetBaseImage() const { return pBaseImage.GetPtr(); }

private:
    GPtr<GImageInfoBase> pBaseImage;
    GRect<int> Rect;
};
