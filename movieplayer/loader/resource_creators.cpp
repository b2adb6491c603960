#include "movieplayer/loader/resource_creators.h"

#include <string>

#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/renderer/render_config.h"

// GMvImageCreator

GImageInfoBase* GMvImageCreator::CreateImage(const GMvImageCreateInfo& info)
{
    GMemoryHeap* heap = info.pHeap ? info.pHeap : GMemory::pGlobalHeap;
    GPtr<GImage> image;
    unsigned width = 0, height = 0;
    if (info.Kind == GMvImageCreateInfo::Create_Image) {
        if (!info.pImage) return nullptr;
        image = info.pImage;
        width = image->Width;
        height = image->Height;
    } else if (info.Kind == GMvImageCreateInfo::Create_FileImage) {
        if (!info.pOpener || !info.pFileInfo) return nullptr;
        GPtr<GFile> file = GPtr<GFile>::Adopt(info.pOpener->OpenFile(info.pFileInfo->Path.ToCStr(), 0x21, 0666));
        if (!file || !file->IsValid()) return nullptr;
        image = GPtr<GImage>::Adopt(LoadBuiltinImage(file.GetPtr(), int(info.pFileInfo->FileFormat), info.ResourceUse,
                                                     info.pLog, info.pJpegSupport, info.pPNGSupport, heap));
        if (!image) return nullptr;
        width = info.pFileInfo->ShownWidth;
        height = info.pFileInfo->ShownHeight;
    } else {
        return new (heap) GImageInfo(static_cast<GImage*>(nullptr), false);
    }

    if (KeepImageData) return new (heap) GImageInfo(image.GetPtr(), width, height, false);
    GMvRenderConfig* config = info.pRenderConfig;
    GRenderer* renderer = config ? config->GetRenderer() : nullptr;
    if (!renderer) return nullptr;
    const uint32_t flags = config->RenderFlags;
    if (flags & GMvRenderConfig::RF_KeepImageData) return new (heap) GImageInfo(image.GetPtr(), width, height, false);
    if (!info.Threaded || (flags & GMvRenderConfig::RF_ThreadedTextures)) {
        GTexture* texture = renderer->CreateTexture();
        if (!texture) return nullptr;
        if (!texture->InitTexture(image.GetPtr(), 1)) {
            texture->Release();
            return nullptr;
        }
        GImageInfoBase* result = new (heap) GImageInfo(texture, width, height);
        texture->Release();
        return result;
    }
    return new (heap) GImageInfo(image.GetPtr(), width, height, true);
}

GImage* GMvImageCreator::LoadBuiltinImage(GFile* file, int fileFormat, uint32_t use, GMvLog* log,
                                          GMvJpegSupportBase* jpegSupport, GMvPNGSupportBase* pngSupport,
                                          GMemoryHeap* heap)
{
    const char* path = file && file->GetFilePath() ? file->GetFilePath() : "";
    switch (fileFormat) {
        case GMvFileConstants::File_JPEG:
            if (jpegSupport) return jpegSupport->ReadJpeg(file, heap, log);
            if (log) log->LogMessage("Unable to load JPEG at URL \"%s\" - libjpeg not included\n", path);
            return nullptr;
        case GMvFileConstants::File_PNG:
            if (pngSupport) return pngSupport->CreateImage(file, heap, log);
            if (log) log->LogMessage("Unable to load PNG at URL \"%s\" - GMvPNGState not set\n", path);
            return nullptr;
        case GMvFileConstants::File_TGA:
            return GImage::ReadTga(file, use == 3 ? GImageBase::Image_A_8 : GImageBase::Image_None, heap, log);
        case GMvFileConstants::File_DDS:
            return GImage::ReadDDS(file, heap, log);
        default:
            if (log) log->LogMessage("Default image loader failed to load '%s'\n", path);
            return nullptr;
    }
}

// Creators

GMvImageResourceCreator GMvImageResourceCreator::Instance;
GMvSubImageResourceCreator GMvSubImageResourceCreator::Instance;
GMvImageFileResourceCreator GMvImageFileResourceCreator::Instance;

namespace {

GMvImageCreateInfo BaseCreateInfo(GMvLoadStates* states, GMemoryHeap* heap)
{
    GMvImageCreateInfo info;
    info.pRenderConfig = static_cast<GMvRenderConfig*>(states->pRenderConfig.GetPtr());
    info.pLog = states->GetLog();
    info.pJpegSupport = states->pJpegSupport.GetPtr();
    info.pPNGSupport = states->pPNGSupport.GetPtr();
    info.pHeap = heap;
    info.Threaded = states->IsThreadedLoading();
    return info;
}

GMvImageCreator* BindImageCreator(GMvLoadStates* states)
{
    return states && states->GetBindStates() ? states->GetBindStates()->GetImageCreator() : nullptr;
}

}  // namespace

bool GMvImageResourceCreator::CreateResource(void* data, void* bindDataPtr, GMvLoadStates* states, GMemoryHeap* heap)
{
    auto* bindData = static_cast<GMvResourceBindData*>(bindDataPtr);
    GMvImageCreator* creator = BindImageCreator(states);
    if (!creator) return false;
    GMvImageCreateInfo info = BaseCreateInfo(states, heap);
    info.Kind = GMvImageCreateInfo::Create_Image;
    info.pImage = static_cast<GImage*>(data);
    GPtr<GImageInfoBase> imageInfo = GPtr<GImageInfoBase>::Adopt(creator->CreateImage(info));
    if (!imageInfo) return false;
    GPtr<GMvImageResource> resource =
        GPtr<GMvImageResource>::Adopt(new (heap) GMvImageResource(imageInfo.GetPtr(), GMvResourceKey(), 1));
    if (!resource) return false;
    bindData->pResource = resource.GetPtr();
    return true;
}

bool GMvSubImageResourceCreator::CreateResource(void* data, void* bindDataPtr, GMvLoadStates*, GMemoryHeap* heap)
{
    auto* bindData = static_cast<GMvResourceBindData*>(bindDataPtr);
    auto* info = static_cast<GMvSubImageResourceInfo*>(data);
    GPtr<GMvResource> base = info->BaseResource;
    if (!base && bindData->pBinding) {
        GMvMovieDataDef* owner = bindData->pBinding->GetOwnerDataDef();
        GMvResourceHandle handle;
        if (owner && owner->GetLoadTaskData()->GetResourceHandle(&handle, info->BaseId)) {
            GMvResourceBindData found;
            if (handle.IsIndex())
                bindData->pBinding->GetResourceData(&found, unsigned(handle.GetBindIndex()));
            else
                found.pResource = handle.GetResourcePtr();
            base = found.pResource;
        }
    }
    if (!base) return false;
    const unsigned code = base->GetResourceTypeCode();
    if (code < 0x100 || code > 0x1FF) return false;
    auto* baseImage = static_cast<GMvImageResource*>(base.GetPtr());
    GImageInfoBase* baseInfo = baseImage->GetImageInfo();
    if (!baseInfo) return false;
    if (baseInfo->GetImageInfoType() == GImageInfoBase::IIT_ImageInfo)
        static_cast<GImageInfo*>(baseInfo)->SetTextureUsage(0);
    GPtr<GImageInfoBase> sub = GPtr<GImageInfoBase>::Adopt(baseInfo->CreateSubImage(info->Rect, heap));
    if (!sub) return false;
    GPtr<GMvImageResource> resource = GPtr<GMvImageResource>::Adopt(
        new (heap) GMvSubImageResource(sub.GetPtr(), baseImage->GetImageUse(), info->Rect, 0));
    if (!resource) return false;
    bindData->pResource = resource.GetPtr();
    return true;
}

bool GMvImageFileResourceCreator::CreateResource(void* data, void* bindDataPtr, GMvLoadStates* states, GMemoryHeap*)
{
    auto* bindData = static_cast<GMvResourceBindData*>(bindDataPtr);
    auto* given = static_cast<GMvImageFileInfo*>(data);
    GMvLog* log = states->GetLog();
    GMvResourceWeakLib* lib = states->GetWeakLib();
    if (!lib) return false;

    GPtr<GMvImageFileInfo> copy = GPtr<GMvImageFileInfo>::Adopt(new GMvImageFileInfo(*given));
    if (!copy) return false;
    copy->ExportLabel = GString();
    if (copy->FileFormat == GMvFileConstants::File_Unknown && copy->Exporter)
        copy->FileFormat = copy->Exporter->ImageFormat;

    GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_ImageImport, given->Path,
                                         GString(states->RelativePath.c_str()));
    GString url;
    // A name that would leave the movie's directory fails this image only.
    if (!states->BuildURL(&url, location)) return false;
    copy->Path = url;

    GMvMovieDefBindStates* bind = states->GetBindStates();
    GMvFileOpenerBase* opener = bind ? bind->GetFileOpener() : nullptr;
    GMvImageCreator* creator = bind ? bind->GetImageCreator() : nullptr;
    GMemoryHeap* heap = lib->GetImageHeap() ? lib->GetImageHeap() : GMemory::pGlobalHeap;
    GMvResourceKey key = GMvImageResource::CreateImageFileKey(copy.GetPtr(), opener, creator, lib->GetImageHeap());

    GMvResourceLib::BindHandle handle;
    lib->BindResourceKey(&handle, key);
    GPtr<GMvResource> resource;
    std::string message;
    if (handle.GetState() == GMvResourceLib::BindHandle::RS_NeedsResolve) {
        GPtr<GImageInfoBase> imageInfo;
        if (creator) {
            GMvImageCreateInfo info = BaseCreateInfo(states, heap);
            info.Kind = GMvImageCreateInfo::Create_FileImage;
            info.ResourceUse = given->ImageUse;
            info.ExportLabel = given->ExportLabel.ToCStr();
            info.pFileInfo = copy.GetPtr();
            info.pOpener = opener;
            imageInfo = GPtr<GImageInfoBase>::Adopt(creator->CreateImage(info));
        }
        if (imageInfo)
            resource = GPtr<GMvResource>::Adopt(new (heap) GMvImageResource(imageInfo.GetPtr(), key, given->ImageUse));
        if (resource) {
            handle.GetResourceSlot()->Resolve(resource.GetPtr());
        } else {
            message = std::string("Failed to load image '") + url.ToCStr() + "'";
            handle.GetResourceSlot()->CancelResolve(message.c_str());
        }
    } else {
        resource = GPtr<GMvResource>::Adopt(handle.WaitForResolve());
        if (!resource) message = handle.GetError();
    }
    if (resource) {
        bindData->pResource = resource;
        return true;
    }
    if (log) log->LogError("Error: %s\n", message.c_str());
    return false;
}

GMvResourceData GMvCreateImageResourceData(GImage* image)
{
    return image ? GMvResourceData(&GMvImageResourceCreator::Instance, image) : GMvResourceData();
}

GMvResourceData GMvCreateSubImageResourceData(GMvSubImageResourceInfo* info)
{
    return info ? GMvResourceData(&GMvSubImageResourceCreator::Instance, info) : GMvResourceData();
}

GMvResourceData GMvCreateImageFileResourceData(GMvImageFileInfo* info)
{
    return info ? GMvResourceData(&GMvImageFileResourceCreator::Instance, info) : GMvResourceData();
}

// Host images

GMvImageResource* GMvLoaderImpl::LoadMovieImage(const char* url, GMvState* imageLoader, GMvLog* log, GMemoryHeap* heap)
{
    GPtr<GImageInfoBase> info;
    if (imageLoader) info = GPtr<GImageInfoBase>::Adopt(static_cast<GMvImageLoader*>(imageLoader)->LoadImage(url));
    if (!info) {
        if (log)
            log->LogScriptWarning("Could not load user image \"%s\" - GMvImageLoader failed or not specified\n",
                                  url ? url : "");
        info = GPtr<GImageInfoBase>::Adopt(CreateStaticUserImage());
        if (!info) return nullptr;
    }
    return heap ? new (heap) GMvImageResource(info.GetPtr(), GMvResourceKey(), 1)
                : new GMvImageResource(info.GetPtr(), GMvResourceKey(), 1);
}

GImageInfoBase* GMvLoaderImpl::CreateStaticUserImage()
{
    static const char* const Rows[12] = {"aaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaa", "rr#rrrrrrrrrrrrrrrr",
                                         "rrrrrrrrrrrrrrrr##r", "g##gg##g#ggg###g##g", "gg#gg#g#g#g#gg#gggg",
                                         "bb#bb#b#b#b#bb#b##b", "bb#bb#b#b#bb###b##b", "y###y#y#y#yyyy#yyyy",
                                         "yyyyyyyyyyy###yyyyy", "ccccccccccccccccccc", "ccccccccccccccccccc"};
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, 57, 36));
    if (!image) return nullptr;
    for (unsigned i = 0; i < 12; ++i)
        for (unsigned j = 0; j < 19; ++j) {
            uint32_t color = 0;
            switch (Rows[i][j]) {
                case '#':
                    color = 0xFF000000u;
                    break;
                case 'a':
                    color = 0x80FF00FFu;
                    break;
                case 'b':
                    color = 0x802020FFu;
                    break;
                case 'c':
                    color = 0x8000FFFFu;
                    break;
                case 'g':
                    color = 0x8020FF20u;
                    break;
                case 'r':
                    color = 0x80FF2020u;
                    break;
                case 'y':
                    color = 0x80FFFF00u;
                    break;
                default:
                    break;
            }
            for (unsigned y = 3 * i; y < 3 * i + 3; ++y)
                for (unsigned x = 3 * j; x < 3 * j + 3; ++x) image->SetPixelRGBA(x, y, color);
        }
    return new GImageInfo(image.GetPtr(), false);
}
