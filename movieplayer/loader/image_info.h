#pragma once

// Placeholder of the renderer-side image infos until vector rendering builds
// them: an image, a texture made from it on first use, and sub-images over a
// rectangle of another info.

#include <cstdint>

#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

class GImageInfoBase : public GRefCountBase<GImageInfoBase, 3> {
public:
    enum ImageInfoType { IIT_ImageInfo = 0, IIT_SubImageInfo = 1 };

    virtual int GetImageInfoType() const { return IIT_ImageInfo; }
    virtual unsigned GetWidth() const = 0;
    virtual unsigned GetHeight() const = 0;
    virtual GTexture* GetTexture(GRenderer* renderer) = 0;
    virtual GImage* GetImage() const { return nullptr; }
    virtual void SetTextureUsage(unsigned) {}
    // A sub-image info over a rectangle of this one; it holds a reference here.
    virtual GImageInfoBase* CreateSubImage(const GRect<int>& rect, GMemoryHeap* heap);
};

class GImageInfo : public GImageInfoBase {
public:
    GImageInfo() = default;
    GImageInfo(GImage* image, bool releaseImage)
        : GImageInfo(image, image ? image->Width : 0, image ? image->Height : 0, releaseImage)
    {
    }
    GImageInfo(GImage* image, unsigned width, unsigned height, bool releaseImage)
        : pImage(image), Width(width), Height(height), ReleaseImage(releaseImage)
    {
    }
    GImageInfo(GTexture* texture, unsigned width, unsigned height) : Width(width), Height(height)
    {
        pTexture = texture;
        if (pTexture) pTexture->AddRef();
    }
    ~GImageInfo() override
    {
        if (pTexture) pTexture->Release();
    }

    unsigned GetWidth() const override { return Width; }
    unsigned GetHeight() const override { return Height; }
    GImage* GetImage() const override { return pImage.GetPtr(); }
    GTexture* GetTexture(GRenderer* renderer) override
    {
        if (pTexture || !renderer || !pImage) return pTexture;
        pTexture = renderer->CreateTexture();
        if (pTexture && !pTexture->InitTexture(pImage.GetPtr(), TextureUsage)) {
            pTexture->Release();
            pTexture = nullptr;
        }
        if (pTexture && ReleaseImage) pImage = nullptr;
        return pTexture;
    }
    void SetTextureUsage(unsigned usage) override
    {
        if (usage == TextureUsage) return;
        TextureUsage = usage;
        if (pTexture) pTexture->Release();
        pTexture = nullptr;
    }
    unsigned GetTextureUsage() const { return TextureUsage; }
    bool HasTexture() const { return pTexture != nullptr; }

private:
    GPtr<GImage> pImage;
    GTexture* pTexture = nullptr;
    unsigned Width = 0, Height = 0;
    unsigned TextureUsage = 1;
    bool ReleaseImage = false;
};

class GSubImageInfo : public GImageInfoBase {
public:
    GSubImageInfo(GImageInfoBase* base, const GRect<int>& rect) : pBase(base), Rect(rect) {}
    int GetImageInfoType() const override { return IIT_SubImageInfo; }
    unsigned GetWidth() const override { return unsigned(Rect.Right - Rect.Left); }
    unsigned GetHeight() const override { return unsigned(Rect.Bottom - Rect.Top); }
    GTexture* GetTexture(GRenderer* renderer) override { return pBase ? pBase->GetTexture(renderer) : nullptr; }
    GImageInfoBase* GetBase() const { return pBase.GetPtr(); }
    const GRect<int>& GetRect() const { return Rect; }

private:
    GPtr<GImageInfoBase> pBase;
    GRect<int> Rect;
};

inline GImageInfoBase* GImageInfoBase::CreateSubImage(const GRect<int>& rect, GMemoryHeap* heap)
{
    return heap ? new (heap) GSubImageInfo(this, rect) : new GSubImageInfo(this, rect);
}
