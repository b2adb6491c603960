#pragma once

#include <cstdint>

#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/image_info.h"

class GFile;
class GMvLog;
class GMvJpegSupportBase;
class GMvPNGSupportBase;
class GMvFileOpenerBase;
class GMvImageFileInfo;
class GMvRenderConfig;

// What an image creator is asked to make.
struct GMvImageCreateInfo {
    enum CreateKind : uint32_t { Create_None = 0, Create_Image = 1, Create_FileImage = 2 };

    uint32_t Kind = Create_None;
    uint32_t ResourceUse = 0;  // 1 bitmaps; 3 selects 8-bit alpha for TGA files
    const char* ExportLabel = nullptr;
    uint32_t Reserved = 1;
    GImage* pImage = nullptr;               // kind 1
    GMvImageFileInfo* pFileInfo = nullptr;  // kind 2
    GMvFileOpenerBase* pOpener = nullptr;
    GMvRenderConfig* pRenderConfig = nullptr;
    GMvLog* pLog = nullptr;
    GMvJpegSupportBase* pJpegSupport = nullptr;
    GMvPNGSupportBase* pPNGSupport = nullptr;
    GMemoryHeap* pHeap = nullptr;  // null: the global heap
    bool Threaded = false;
};

// Makes image infos for movies (state type 12).
class GMvImageCreator : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_ImageCreator;

    explicit GMvImageCreator(bool keepImageData = false) : GMvState(StateTypeNumber), KeepImageData(keepImageData) {}
    bool IsKeepingImageData() const { return KeepImageData; }

    // A new image info with one reference for the caller, or null.
    virtual GImageInfoBase* CreateImage(const GMvImageCreateInfo& info);

    // A new image from an open file by file format number, or null after a log line.
    static GImage* LoadBuiltinImage(GFile* file, int fileFormat, uint32_t use, GMvLog* log,
                                    GMvJpegSupportBase* jpegSupport, GMvPNGSupportBase* pngSupport, GMemoryHeap* heap);

private:
    bool KeepImageData;
};

// Loads host images that scripts ask for (state type 5).
class GMvImageLoader : public GMvState {
public:
    GMvImageLoader() : GMvState(GMvState_ImageLoader) {}
    // A new image info for the URL with one reference for the caller, or null.
    virtual GImageInfoBase* LoadImage(const char* url) = 0;
};
