#pragma once

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/image_file_key.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/renderer/image_info.h"

// An image of a movie: a renderer-side image info and how it is used.
class GMvImageResource : public GMvResource {
public:
    GMvImageResource() = default;
    GMvImageResource(GImageInfoBase* imageInfo, const GMvResourceKey& key, unsigned imageUse)
        : pImageInfo(imageInfo), Key(key), ImageUse(imageUse)
    {
    }
    GMvResourceKey GetKey() override { return Key; }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_Image, ImageUse); }
    virtual uint32_t GetBaseImageId() const { return 0; }
    uint32_t GetImageUse() const { return ImageUse; }
    GImageInfoBase* GetImageInfo() const { return pImageInfo.GetPtr(); }

    // The key holds the only reference to its data. Without a file info, or
    // when the data cannot be allocated, the key is empty and matches nothing.
    static GMvResourceKey CreateImageFileKey(GMvImageFileInfo* fileInfo, GMvFileOpenerBase* fileOpener,
                                             GMvImageCreator* imageCreator, GMemoryHeap* heap);

private:
    GPtr<GImageInfoBase> pImageInfo;
    GMvResourceKey Key;
    uint32_t ImageUse = 0;
};

class GMvSubImageResource : public GMvImageResource {
public:
    GMvSubImageResource(GImageInfoBase* imageInfo, uint32_t use, const GRect<int>& rect, uint32_t baseId = 0)
        : GMvImageResource(imageInfo, GMvResourceKey(), use), Rect(rect), BaseId(baseId)
    {
    }
    uint32_t GetBaseImageId() const override { return BaseId; }
    const GRect<int>& GetRect() const { return Rect; }

private:
    GRect<int> Rect;
    uint32_t BaseId;
};
