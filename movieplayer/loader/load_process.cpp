#include "movieplayer/loader/load_process.h"
#include <algorithm>

#include <cstring>

#include "movieplayer/loader/movie_def_key.h"
#include "movieplayer/loader/resource_creators.h"
#include "movieplayer/loader/resource_lib.h"

// GMvMovieDefBindStates

const unsigned GMvMovieDefBindStates::StateTypes[StateCount] = {
    GMvState_FileOpener,       GMvState_URLBuilder,     GMvState_ImageCreator,
    GMvState_ImportVisitor,    GMvState_GradientParams, GMvState_FontPackParams,
    GMvState_PreprocessParams, GMvState_FontCompaction, GMvState_ImagePackParams};

GMvMovieDefBindStates::GMvMovieDefBindStates(const GMvStateBag* bag)
{
    if (bag) bag->GetStatesAddRef(States, StateTypes, StateCount);
}

GMvMovieDefBindStates::GMvMovieDefBindStates(const GMvMovieDefBindStates* other)
    : GRefCountBase<GMvMovieDefBindStates, 2>()
{
    for (unsigned i = 0; i < StateCount; ++i) {
        States[i] = other->States[i];
        if (States[i]) States[i]->AddRef();
    }
}

GMvMovieDefBindStates::~GMvMovieDefBindStates()
{
    for (GMvState* state : States)
        if (state) state->Release();
}

uint32_t GMvMovieDefBindStates::GetHashCode() const
{
    uint32_t h = 0;
    for (const GMvState* state : States) {
        const uint32_t a = GMvFoldAddress(state);
        h ^= a ^ (a >> 7);
    }
    return h;
}

bool GMvMovieDefBindStates::operator==(const GMvMovieDefBindStates& other) const
{
    for (unsigned i = 0; i < StateCount; ++i)
        if (States[i] != other.States[i]) return false;
    return true;
}

// GMvLoadStates

GMvLoadStates::GMvLoadStates() = default;
GMvLoadStates::~GMvLoadStates() = default;

GMvLoadStates::GMvLoadStates(GMvLoaderImpl* loader, const GMvStateBag* bag, const GMvMovieDefBindStates* bindStates)
    : pLoaderImpl(loader)
{
    if (loader) pWeakResourceLib = loader->GetWeakLib();
    if (loader) ImageMemoryBudget = loader->GetImageMemoryBudget();
    if (!bag) bag = loader ? loader->GetOwnBag() : nullptr;
    if (bindStates)
        pBindStates = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(bindStates));
    else
        pBindStates = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(bag));
    if (!bag) return;
    auto get = [bag]<class T>(GPtr<T>& slot, unsigned type) {
        slot = GPtr<T>::Adopt(static_cast<T*>(bag->GetStateAddRef(type)));
    };
    get(pLog, GMvState_Log);
    // A load's lines pass a limiter of their own: a file of many broken
    // tags reports a few of each and then counts.
    if (pLog && !dynamic_cast<GMvRepeatLimitLog*>(pLog.GetPtr())) {
        GPtr<GMvRepeatLimitLog> limited = GPtr<GMvRepeatLimitLog>::Adopt(new GMvRepeatLimitLog);
        limited->SetTarget(pLog.GetPtr());
        pLog = GPtr<GMvLog>(limited.GetPtr());
    }
    get(pParseControl, GMvState_ParseControl);
    get(pProgressHandler, GMvState_ProgressHandler);
    get(pFontCacheManager, GMvState_FontCacheManager);
    get(pTaskManager, GMvState_TaskManager);
    get(pRenderConfig, GMvState_RenderConfig);
    get(pJpegSupport, GMvState_JpegSupport);
    get(pZlibSupport, GMvState_ZlibSupport);
    get(pPNGSupport, GMvState_PNGSupport);
    get(pVideo, GMvState_Video);
    get(pAudio, GMvState_Audio);
}

GMvLoadStates* GMvLoadStates::CloneForImport() const
{
    GMvLoadStates* states = new GMvLoadStates();
    if (!states) return nullptr;
    if (pBindStates)
        states->pBindStates = GPtr<GMvMovieDefBindStates>::Adopt(new GMvMovieDefBindStates(pBindStates.GetPtr()));
    states->pLoaderImpl = pLoaderImpl;
    states->pLog = pLog;
    states->pProgressHandler = pProgressHandler;
    states->pTaskManager = pTaskManager;
    states->pFontCacheManager = pFontCacheManager;
    states->pParseControl = pParseControl;
    states->pWeakResourceLib = pWeakResourceLib;
    states->pJpegSupport = pJpegSupport;
    states->pZlibSupport = pZlibSupport;
    states->pPNGSupport = pPNGSupport;
    states->pRenderConfig = pRenderConfig;
    states->pAudio = pAudio;
    states->pVideo = pVideo;
    states->ImageMemoryBudget = ImageMemoryBudget;
    return states;
}

GFile* GMvLoadStates::OpenFile(const char* url, uint32_t loadFlags) const
{
    const bool silent = (loadFlags & GMvLoader::LoadSilentOpen) != 0;
    GMvFileOpenerBase* opener = pBindStates ? pBindStates->GetFileOpener() : nullptr;
    if (!opener) {
        if (pLog && !silent) pLog->LogError("Error: GMvLoader failed to open '%s', GMvFileOpener not installed\n", url);
        return nullptr;
    }
    return opener->OpenFileEx(url, silent ? nullptr : pLog.GetPtr(),
                              GFileConstants::Open_Read | GFileConstants::Open_Buffered, 0666);
}

bool GMvLoadStates::BuildURL(GString* result, const GMvURLBuilder::LocationInfo& location) const
{
    if (location.Purpose != GMvURLBuilder::File_Regular &&
        !GMvURLBuilder::IsSafeRelativeName(location.RequestedName.ToCStr())) {
        if (pLog)
            pLog->LogError("Error: GMvLoader refused the file name '%s' from movie data\n",
                           location.RequestedName.ToCStr());
        *result = GString();
        return false;
    }
    GMvURLBuilder* builder = pBindStates ? pBindStates->GetURLBuilder() : nullptr;
    if (builder)
        builder->BuildURL(result, location);
    else
        GMvURLBuilder::DefaultBuildURL(result, location);
    return true;
}

void GMvLoadStates::SetRelativePathForDataDef(const GMvMovieDataDef* dataDef)
{
    const char* url = dataDef ? dataDef->GetFileURL() : "";
    GString path(url);
    RelativePath = GMvURLBuilder::ExtractFilePath(&path) ? path.ToCStr() : "";
}

GMvImageCreator* GMvLoadStates::GetLoadTimeImageCreator(uint32_t loadFlags) const
{
    GMvImageCreator* creator = pBindStates ? pBindStates->GetImageCreator() : nullptr;
    if ((loadFlags & GMvLoader::LoadImagesAtBind) || !creator || creator->IsKeepingImageData()) return nullptr;
    return creator;
}

bool GMvLoadStates::SubmitBackgroundTask(GMvTask* task) const
{
    return pTaskManager ? pTaskManager->AddTask(task) : false;
}

// GMvLoaderTask

GMvLoaderTask::GMvLoaderTask(GMvLoadStates* loadStates, TaskId id) : GMvTask(id), pLoadStates(loadStates)
{
    if (pLoadStates && pLoadStates->GetLoaderImpl()) pLoadStates->GetLoaderImpl()->RegisterLoadProcess(this);
}

GMvLoaderTask::~GMvLoaderTask()
{
    if (pLoadStates && pLoadStates->GetLoaderImpl()) pLoadStates->GetLoaderImpl()->UnRegisterLoadProcess(this);
}

// GMvLoadProcess

GMvLoadProcess::GMvLoadProcess(GMvMovieDataDef* dataDef, GMvLoadStates* loadStates, uint32_t loadFlags,
                               const GMvTagLoaderTables* tagLoaders)
    : GMvLoaderTask(loadStates, Id_MovieDataLoad),
      pLoadData(dataDef ? dataDef->GetLoadTaskData() : nullptr),
      pDataDef(dataDef),
      LoadFlags(loadFlags),
      pTagLoaders(tagLoaders ? tagLoaders : &GMvTagLoaderTables::Default())
{
    if (loadStates && loadStates->GetParseControl()) ParseOptions = loadStates->GetParseControl()->GetParseFlags();
    for (auto& tags : PendingTags) tags.reserve(32);
    InitActionTags.reserve(32);
}

GMvLoadProcess::~GMvLoadProcess()
{
    CleanupFrameTags();
    ProcessInfo.TagStream.ShutDown();
    GPtr<GMvMovieDataDef::LoadTaskData> data = pLoadData;
    pLoadData = nullptr;
    pBindProcess = nullptr;
    pDataDef = nullptr;
    // Whoever waits for the end of reading may go on now.
    if (data) data->SetLoadFinished();
}

bool GMvLoadProcess::BeginSWFLoading(GFile* file, std::string* failure)
{
    if (!pLoadData) return false;
    if (!ProcessInfo.Initialize(file, GetLog(), pLoadStates ? pLoadStates->GetZlibSupport() : nullptr,
                                pLoadStates ? pLoadStates->GetParseControl() : nullptr, true, failure))
        return false;
    pLoadData->BeginSWFLoading(ProcessInfo);
    return true;
}

void GMvLoadProcess::Execute()
{
    if (!pLoadData) return;
    pLoadData->Read(this, pBindProcess.GetPtr());
    // A binding that has not seen its last frame (none committed, or fewer
    // than the header declares) would wait forever: the ended load lets it
    // finish or fail now.
    if (pBindProcess) pBindProcess->FinishAfterLoad();
}

void GMvLoadProcess::OnAbandon(bool started)
{
    if (started) {
        if (pLoadData) pLoadData->OnMovieDataDefRelease();
    } else if (pBindProcess) {
        pBindProcess->SetBindState(GMvMovieDataDef::LS_LoadCanceled);
    }
}

void GMvLoadProcess::ReadRgbaTag(GColor* color, int tagType)
{
    if (tagType <= 22)
        GetStream()->ReadRgb(color);
    else
        GetStream()->ReadRgba(color);
}

void GMvLoadProcess::ResetTagArray(std::vector<GASExecuteTag*>& tags)
{
    tags.clear();
    if (tags.capacity() > 32) {
        std::vector<GASExecuteTag*>().swap(tags);
        tags.reserve(32);
    }
}

GMvTimelineDef::Frame GMvLoadProcess::TagArrayToFrame(std::vector<GASExecuteTag*>& tags)
{
    GMvTimelineDef::Frame frame;
    if (!tags.empty()) {
        const size_t bytes = tags.size() * sizeof(GASExecuteTag*);
        void* block = bytes <= 0xFFFFFFFFu ? GetAllocator()->Alloc(unsigned(bytes)) : nullptr;
        if (block) {
            std::memcpy(block, tags.data(), bytes);
            frame.pTagPtrList = static_cast<GASExecuteTag**>(block);
            frame.TagCount = unsigned(tags.size());
        } else {
            // Without a block the tags cannot be kept; they still get destroyed.
            for (GASExecuteTag* tag : tags) tag->~GASExecuteTag();
        }
    }
    ResetTagArray(tags);
    return frame;
}

void GMvLoadProcess::AddExecuteTag(GASExecuteTag* tag)
{
    // Frames are grown in steps of a quarter, so long frames do not copy
    // their list at every tag.
    std::vector<GASExecuteTag*>& tags = PendingTags[SpriteMode];
    if (tags.size() == tags.capacity()) {
        const size_t count = tags.size() + 1;
        const size_t grown = std::max<size_t>(32, count + count / 4);
        tags.reserve((grown + 15) & ~size_t(15));
    }
    tags.push_back(tag);
}

void GMvLoadProcess::CommitFrameTags()
{
    if (SpriteMode == 1) {
        GMvTimelineDef::Frame frame = TagArrayToFrame(PendingTags[1]);
        if (pSprite) pSprite->SetLoadingPlaylistFrame(frame);
        // The tags live in the movie's allocator: the movie data ends them.
        pLoadData->AddSpriteFrame(frame);
        return;
    }
    GMvLog* log = GetLog();
    pLoadData->SetLoadingPlaylistFrame(TagArrayToFrame(PendingTags[0]), log);
    pLoadData->SetLoadingInitActionFrame(TagArrayToFrame(InitActionTags), log);
}

void GMvLoadProcess::CleanupFrameTags()
{
    for (auto* list : {&PendingTags[0], &PendingTags[1], &InitActionTags}) {
        for (GASExecuteTag* tag : *list) tag->~GASExecuteTag();
        ResetTagArray(*list);
    }
}

GMvResourceHandle GMvLoadProcess::AddDataResource(uint32_t id, const GMvResourceData& data)
{
    GMvResourceHandle handle = pLoadData->AddNewResourceHandle(id);
    GMvResourceDataNode* node = GMvDataAllocNew<GMvResourceDataNode>(GetAllocator());
    if (!node) return handle;
    node->Data = data;
    node->BindIndex = handle.GetBindIndex();
    pLoadData->GetBindData().Resources.Append(node);
    if (!pFrameFirstResource) pFrameFirstResource = node;
    ++FrameResourceCount;
    return handle;
}

GMvResourceHandle GMvLoadProcess::AddFontDataResource(uint32_t id, const GMvResourceData& fontData)
{
    GMvResourceHandle handle = AddDataResource(id, fontData);
    GMvFontDataUseNode* node = GMvDataAllocNew<GMvFontDataUseNode>(GetAllocator());
    if (!node || !fontData.GetPayload()) return handle;
    node->Id = id;
    node->FontData = fontData;
    node->BindIndex = handle.GetBindIndex();
    pLoadData->GetBindData().Fonts.Append(node);
    if (!pFrameFirstFont) pFrameFirstFont = node;
    ++FrameFontCount;
    return handle;
}

bool GMvLoadProcess::ChargeImageMemory(uint32_t id, unsigned width, unsigned height, uint64_t bytes)
{
    const uint64_t budget = pLoadStates ? pLoadStates->ImageMemoryBudget : uint64_t(256) << 20;
    if (bytes > budget || ImageBytesCharged > budget - bytes) {
        LogError("Error: GMvLoader - bitmap %u of %u x %u pixels refused: the movie's images would pass their "
                 "budget of %llu bytes\n",
                 unsigned(id), width, height, (unsigned long long)budget);
        return false;
    }
    ImageBytesCharged += bytes;
    return true;
}

void GMvLoadProcess::AddImageResource(uint32_t id, GImage* image)
{
    GMvImageCreator* creator = pLoadStates ? pLoadStates->GetLoadTimeImageCreator(LoadFlags) : nullptr;
    if (!creator || !image) {
        AddDataResource(id, GMvCreateImageResourceData(image));
        return;
    }
    GMvImageCreateInfo info;
    info.Kind = GMvImageCreateInfo::Create_Image;
    info.ResourceUse = 1;
    info.pImage = image;
    info.pLog = GetLog();
    info.pHeap = pLoadData->GetImageHeap();
    GPtr<GImageInfoBase> imageInfo = GPtr<GImageInfoBase>::Adopt(creator->CreateImage(info));
    if (!imageInfo) {
        AddDataResource(id, GMvCreateImageResourceData(nullptr));
        return;
    }
    GPtr<GMvImageResource> resource = GPtr<GMvImageResource>::Adopt(
        new (pLoadData->GetHeap()) GMvImageResource(imageInfo.GetPtr(), GMvResourceKey(), 1));
    if (resource) pLoadData->AddResource(id, resource.GetPtr());
}

void GMvLoadProcess::SetBindProcess(GMvFrameBinder* binder)
{
    pBindProcess = binder;
}

void GMvLoadProcess::AddImportData(GMvImportData* importData)
{
    importData->ImportIndex = ImportIndex++;
    if (!pFrameFirstImport) pFrameFirstImport = importData;
    pLoadData->GetBindData().Imports.Append(importData);
    ++FrameImportCount;
}

GMvFrameBindData* GMvLoadProcess::CreateFrameBindData()
{
    GMvFrameBindData* data = GMvDataAllocNew<GMvFrameBindData>(GetAllocator());
    if (!data) return nullptr;
    data->FontCount = FrameFontCount;
    data->ImportCount = FrameImportCount;
    data->ResourceCount = FrameResourceCount;
    data->pImportData = pFrameFirstImport;
    data->pFontData = pFrameFirstFont;
    data->pResourceData = pFrameFirstResource;
    FrameFontCount = FrameImportCount = FrameResourceCount = 0;
    pFrameFirstImport = nullptr;
    pFrameFirstFont = nullptr;
    pFrameFirstResource = nullptr;
    return data;
}
