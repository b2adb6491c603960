#pragma once

#include <cstdint>

#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/image_info.h"

class GMvImageFileInfo;
class GMvFileOpenerBase;
class GMvRenderConfig;
class GMvLog;
class GMvJpegSupportBase;
class GMvPNGSupportBase;

// What an image creator is asked to turn into an image info.
struct GMvImageCreateInfo {
    enum CreateKind : uint32_t { Create_None = 0, Create_Image = 1, Create_FileImage = 2 };

    uint32_t Kind = Create_None;
    uint32_t ResourceUse = 0;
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

// Placeholder until movie loading builds the image creator (state type 12):
// image file keys hold it counted and compare it by identity, and loads ask
// whether it keeps image data. Its CreateImage only wraps an image in memory
// in an image info that makes its texture on first use.
class GMvImageCreator : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState::StateType(12);

    explicit GMvImageCreator(bool keepImageData = false) : GMvState(StateTypeNumber), KeepImageData(keepImageData) {}
    bool IsKeepingImageData() const { return KeepImageData; }

    // A new image info with one reference for the caller, or null.
    virtual GImageInfoBase* CreateImage(const GMvImageCreateInfo& info)
    {
        if (info.Kind != GMvImageCreateInfo::Create_Image || !info.pImage) return nullptr;
        GMemoryHeap* heap = info.pHeap ? info.pHeap : GMemory::pGlobalHeap;
        return new (heap) GImageInfo(info.pImage, false);
    }

private:
    bool KeepImageData;
};
