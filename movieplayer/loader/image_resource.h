#pragma once

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/image_file_key.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/renderer/image_info.h"

// Placeholder until movie loading builds image resources: an image info with
// its key and use (1 bitmaps, 2 gradient images, 3 font textures), and the
// key of an image file.
class GMvImageResource : public GMvResource {
public:
    GMvImageResource() = default;
    GMvImageResource(GImageInfoBase* imageInfo, const GMvResourceKey& key, unsigned imageUse)
        : pImageInfo(imageInfo), Key(key), ImageUse(imageUse)
    {
    }

    GMvResourceKey GetKey() override { return Key; }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_Image, ImageUse); }
    unsigned GetImageUse() const { return ImageUse; }
    GImageInfoBase* GetImageInfo() const { return pImageInfo.GetPtr(); }

    // The key holds the only reference to its data. Without a file info, or
    // when the data cannot be allocated, the key is empty and matches nothing.
    static GMvResourceKey CreateImageFileKey(GMvImageFileInfo* fileInfo, GMvFileOpenerBase* fileOpener,
                                             GMvImageCreator* imageCreator, GMemoryHeap* heap);

private:
    GPtr<GImageInfoBase> pImageInfo;
    GMvResourceKey Key;
    unsigned ImageUse = 0;
};
