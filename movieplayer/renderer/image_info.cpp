#include "movieplayer/renderer/image_info.h"

#include <new>

// GImageInfoBase

GSubImageInfo* GImageInfoBase::CreateSubImage(const GRect<int>& rect, GMemoryHeap* heap)
{
    if (!heap) heap = GMemory::pGlobalHeap;
    return new (heap) GSubImageInfo(this, rect);
}

// GImageInfoBaseImpl

GImageInfoBaseImpl::GImageInfoBaseImpl(GTexture* texture) : pTexture(texture)
{
    if (texture) texture->AddChangeHandler(this);
}

GImageInfoBaseImpl::~GImageInfoBaseImpl()
{
    DropTexture();
}

void GImageInfoBaseImpl::DropTexture()
{
    if (!pTexture) return;
    pTexture->RemoveChangeHandler(this);
    pTexture = nullptr;
}

GTexture* GImageInfoBaseImpl::GetTexture(GRenderer* renderer)
{
    if (pTexture || !renderer) return pTexture.GetPtr();
    pTexture = GPtr<GTexture>::Adopt(renderer->CreateTexture());
    if (!pTexture) return nullptr;
    GTexture::ChangeHandler* self = this;
    if (!self->Recreate(renderer)) {
        pTexture = nullptr;
        return nullptr;
    }
    pTexture->AddChangeHandler(this);
    return pTexture.GetPtr();
}

void GImageInfoBaseImpl::OnChange(GRenderer*, GTexture::ChangeEvent event)
{
    if (event == GTexture::Change_RendererReleased) DropTexture();
}

// GImageInfo

GImageInfo::GImageInfo(GImage* image, bool releaseImage) : pImage(image), ReleaseImage(releaseImage) {}

GImageInfo::GImageInfo(GImage* image, unsigned targetWidth, unsigned targetHeight, bool releaseImage)
    : pImage(image), TargetWidth(targetWidth), TargetHeight(targetHeight), ReleaseImage(releaseImage)
{
}

GImageInfo::GImageInfo(GTexture* texture, unsigned targetWidth, unsigned targetHeight)
    : GImageInfoBaseImpl(texture), TargetWidth(targetWidth), TargetHeight(targetHeight)
{
}

GImageInfo::~GImageInfo()
{
    pImage = nullptr;
}

unsigned GImageInfo::GetWidth() const
{
    if (TargetWidth) return TargetWidth;
    return pImage ? pImage->Width : 0;
}

unsigned GImageInfo::GetHeight() const
{
    if (TargetHeight) return TargetHeight;
    return pImage ? pImage->Height : 0;
}

GTexture* GImageInfo::GetTexture(GRenderer* renderer)
{
    if (pTexture || !pImage || !renderer) return pTexture.GetPtr();
    pTexture = GPtr<GTexture>::Adopt(renderer->CreateTexture());
    if (!pTexture) return nullptr;
    if (!Recreate(renderer)) {
        pTexture = nullptr;
        return nullptr;
    }
    pTexture->AddChangeHandler(this);
    if (ReleaseImage) pImage = nullptr;
    return pTexture.GetPtr();
}

bool GImageInfo::Recreate(GRenderer*)
{
    if (!pTexture || !pImage) return false;
    return pTexture->InitTexture(pImage.GetPtr(), TextureUsage);
}

void GImageInfo::OnChange(GRenderer* renderer, GTexture::ChangeEvent event)
{
    GImageInfoBaseImpl::OnChange(renderer, event);
    // Lost data cannot be refilled without the pixels.
    if (event == GTexture::Change_DataLost && pTexture && !pImage) DropTexture();
}

void GImageInfo::SetImage(GImage* image)
{
    pImage = image;
    if (pTexture) Recreate(pTexture->GetRenderer());
}

void GImageInfo::SetImage(GImage* image, unsigned targetWidth, unsigned targetHeight)
{
    TargetWidth = targetWidth;
    TargetHeight = targetHeight;
    SetImage(image);
}

void GImageInfo::SetTexture(GTexture* texture)
{
    if (texture == pTexture.GetPtr()) return;
    pImage = nullptr;
    GPtr<GTexture> hold(texture);
    DropTexture();
    if (texture) texture->AddChangeHandler(this);
    pTexture = hold;
}

void GImageInfo::SetTexture(GTexture* texture, unsigned targetWidth, unsigned targetHeight)
{
    TargetWidth = targetWidth;
    TargetHeight = targetHeight;
    SetTexture(texture);
}

void GImageInfo::SetTextureUsage(unsigned usage)
{
    if (usage != TextureUsage && pTexture) DropTexture();
    TextureUsage = usage;
}

// GSubImageInfo

GSubImageInfo::GSubImageInfo(GImageInfoBase* baseImage, const GRect<int>& rect) : pBaseImage(baseImage), Rect(rect) {}

GSubImageInfo* GSubImageInfo::CreateSubImage(const GRect<int>& rect, GMemoryHeap* heap)
{
    if (!heap) heap = GMemory::pGlobalHeap;
    const GRect<int> moved(rect.Left + Rect.Left, rect.Top + Rect.Top, rect.Right + Rect.Left, rect.Bottom + Rect.Top);
    return new (heap) GSubImageInfo(this, moved);
}
