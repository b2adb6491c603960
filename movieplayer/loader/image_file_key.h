#pragma once

#include <cstdint>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/resource.h"

// An image file a movie names: its URL is the base's path, its format the
// base's file format.
class GMvImageFileInfo : public GMvResourceFileInfo {
public:
    GMvImageFileInfo() = default;
    GMvImageFileInfo(const GMvImageFileInfo& other)
        : GMvResourceFileInfo(other),
          ShownWidth(other.ShownWidth),
          ShownHeight(other.ShownHeight),
          ImageUse(other.ImageUse),
          ExportLabel(other.ExportLabel)
    {
    }

    uint16_t ShownWidth = 0;
    uint16_t ShownHeight = 0;
    uint32_t ImageUse = 1;
    GString ExportLabel;
};

// What an image file key names: the file as opened by one opener, made into
// an image by one creator on one heap.
class GMvImageFileInfoKeyData : public GRefCountBase<GMvImageFileInfoKeyData, 2> {
public:
    GMvImageFileInfoKeyData(GMvImageFileInfo* fileInfo, GMvFileOpenerBase* fileOpener, GMvImageCreator* imageCreator,
                            GMemoryHeap* heap)
        : pFileOpener(fileOpener), pImageCreator(imageCreator), pHeap(heap), pFileInfo(fileInfo)
    {
    }
    ~GMvImageFileInfoKeyData() override
    {
        pFileInfo = nullptr;
        pImageCreator = nullptr;
        pFileOpener = nullptr;
    }

    GPtr<GMvFileOpenerBase> pFileOpener;
    GPtr<GMvImageCreator> pImageCreator;
    GMemoryHeap* pHeap;
    GPtr<GMvImageFileInfo> pFileInfo;
};

// Target size, use, format and export label take no part in equality, so one
// file shown at two sizes is one resource.
class GMvImageFileKeyInterface : public GMvResourceKey::KeyInterface {
public:
    void AddRef(void* data) override;
    void Release(void* data) override;
    GMvResourceKey::KeyType GetKeyType(void* data) const override;
    uint32_t GetHashCode(void* data) const override;
    bool KeyEquals(void* data, const GMvResourceKey& other) const override;
    const char* GetFileURL(void* data) const override;

    static GMvImageFileKeyInterface Instance;
};
