#include "movieplayer/binding/movie_image_load_task.h"

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/place_object.h"
#include "movieplayer/loader/resource_creators.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/shape.h"

namespace {

GMvImageCreator* BindImageCreator(GMvLoadStates* states)
{
    return states && states->GetBindStates() ? states->GetBindStates()->GetImageCreator() : nullptr;
}

}  // namespace

bool GMv_BuildImageMovieFrame(GMvMovieDataDef::LoadTaskData* load, GMvImageResource* image, bool smoothing)
{
    if (!load || !image) return false;
    GPtr<GMvShapeCharacterDef> shape = GPtr<GMvShapeCharacterDef>::Adopt(new GMvShapeCharacterDef);
    if (!shape) return false;
    shape->SetToImage(image, smoothing);
    load->AddResource(0, image);
    load->AddResource(1, shape.GetPtr());
    GMvDataAllocator* allocator = load->GetAllocator();
    void* tagBlock = allocator ? allocator->Alloc(unsigned(sizeof(GMvPlaceObjectUnpacked))) : nullptr;
    void* listBlock = allocator ? allocator->Alloc(unsigned(sizeof(GASExecuteTag*))) : nullptr;
    if (!tagBlock || !listBlock) return false;
    GMvCharPosInfo pos;
    pos.Id = 1;
    pos.Depth = 1;
    pos.Flags = GMvCharPosInfo::Flag_HasDepth | GMvCharPosInfo::Flag_HasId;
    GMvTimelineDef::Frame frame;
    frame.pTagPtrList = static_cast<GASExecuteTag**>(listBlock);
    frame.pTagPtrList[0] = new (tagBlock) GMvPlaceObjectUnpacked(pos);
    frame.TagCount = 1;
    load->SetPlaylistFrame(0, frame);
    return true;
}

GMvMovieImageLoadTask::GMvMovieImageLoadTask(GMvMovieDefImpl* defImpl, GMvLoadStates* loadStates, GFile* file,
                                             int fileFormat)
    : GMvLoaderTask(loadStates, Id_MovieImageLoad), pDefImpl(defImpl), pFile(file), FileFormat(fileFormat)
{
}

GMvMovieImageLoadTask::~GMvMovieImageLoadTask() = default;

void GMvMovieImageLoadTask::Execute()
{
    GMvResourceWeakLib* lib = pLoadStates->GetWeakLib();
    GMemoryHeap* heap = lib && lib->GetImageHeap() ? lib->GetImageHeap() : GMemory::pGlobalHeap;
    GPtr<GImage> image = GPtr<GImage>::Adopt(
        GMvImageCreator::LoadBuiltinImage(pFile.GetPtr(), FileFormat, 1, pLoadStates->GetLog(),
                                          pLoadStates->pJpegSupport.GetPtr(), pLoadStates->pPNGSupport.GetPtr(), heap));
    GMvMovieDefImpl::BindTaskData* bind = pDefImpl->GetBindData();
    if (image) {
        GMvImageCreator* creator = BindImageCreator(pLoadStates.GetPtr());
        GPtr<GImageInfoBase> imageInfo;
        if (creator) {
            GMvImageCreateInfo info;
            info.Kind = GMvImageCreateInfo::Create_Image;
            info.pImage = image.GetPtr();
            info.pRenderConfig = static_cast<GMvRenderConfig*>(pLoadStates->pRenderConfig.GetPtr());
            info.pHeap = heap;
            info.Threaded = pLoadStates->IsThreadedLoading();
            imageInfo = GPtr<GImageInfoBase>::Adopt(creator->CreateImage(info));
        }
        if (imageInfo)
            pImageResource =
                GPtr<GMvImageResource>::Adopt(new (heap) GMvImageResource(imageInfo.GetPtr(), GMvResourceKey(), 1));
    }
    GMvMovieDataDef::LoadTaskData* data = pDefImpl->GetDataDef()->GetLoadTaskData();
    if (pImageResource) {
        const int64_t length = pFile ? pFile->LGetLength() : 0;
        data->InitImageFileMovieDef(length > 0 && length <= 0xFFFFFFFF ? uint32_t(length) : 0, nullptr, true,
                                    image->Width, image->Height);
        if (!GMv_BuildImageMovieFrame(data, pImageResource.GetPtr(), true)) pImageResource = nullptr;
    }
    if (pImageResource) {
        bind->UpdateBindingFrame(data->GetLoadingFrame(), data->GetHeader().FileLength);
        bind->SetBindState(GMvMovieDefImpl::BS_Finished | GMvMovieDefImpl::BSF_Frame1Loaded |
                           GMvMovieDefImpl::BSF_LastFrameLoaded);
    } else {
        // The image reader has said why it read nothing; an image that was
        // read but could not be made has no line yet.
        if (image && pLoadStates->GetLog())
            pLoadStates->GetLog()->LogLoadFailure(
                "Error: GMvLoader - \"%s\" not loaded: no image could be made from it\n", pDefImpl->GetFileURL());
        // Nothing more will be read: waiters for the load see the failure.
        data->UpdateLoadState(0, GMvMovieDataDef::LS_LoadError);
        data->SetLoadFinished();
        bind->SetBindState(GMvMovieDefImpl::BS_Error);
    }
    bind->SetBindFinished();
}

