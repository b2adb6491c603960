#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/loader/file_format.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/parse_control.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/translator.h"
#include "movieplayer/loader/zlib_support.h"

class GMvResourceWeakLib;
class GMvMovieDefImpl;
class GMvFont;

// The nine states that decide how a movie is bound; bindings with equal
// states share.
class GMvMovieDefBindStates : public GRefCountBase<GMvMovieDefBindStates, 2> {
public:
    static constexpr unsigned StateCount = 9;
    static const unsigned StateTypes[StateCount];

    // One batched lookup, so the bag's parent chain applies.
    explicit GMvMovieDefBindStates(const GMvStateBag* bag);
    explicit GMvMovieDefBindStates(const GMvMovieDefBindStates* other);
    ~GMvMovieDefBindStates() override;
    GMvMovieDefBindStates(const GMvMovieDefBindStates&) = delete;
    GMvMovieDefBindStates& operator=(const GMvMovieDefBindStates&) = delete;

    GMvFileOpenerBase* GetFileOpener() const { return static_cast<GMvFileOpenerBase*>(States[0]); }
    GMvURLBuilder* GetURLBuilder() const { return static_cast<GMvURLBuilder*>(States[1]); }
    GMvImageCreator* GetImageCreator() const { return static_cast<GMvImageCreator*>(States[2]); }
    // The states of the libraries above the loader, for them to cast.
    GMvState* GetImportVisitor() const { return States[3]; }
    GMvState* GetGradientParams() const { return States[4]; }
    GMvState* GetFontPackParams() const { return States[5]; }
    GMvPreprocessParams* GetPreprocessParams() const { return static_cast<GMvPreprocessParams*>(States[6]); }
    GMvState* GetFontCompactorParams() const { return States[7]; }
    GMvImagePackParamsBase* GetImagePackParams() const { return static_cast<GMvImagePackParamsBase*>(States[8]); }
    GMvState* GetState(unsigned index) const { return index < StateCount ? States[index] : nullptr; }

    // XOR of the nine state addresses, each also shifted right by 7.
    uint32_t GetHashCode() const;
    bool operator==(const GMvMovieDefBindStates& other) const;

private:
    GMvState* States[StateCount] = {};
};

// Progress callbacks a host may install (state type 14).
class GMvProgressHandler : public GMvState {
public:
    struct Info {
        const char* FileURL;
        unsigned BytesLoaded, TotalBytes, FramesLoaded, TotalFrames;
    };
    struct TagInfo {
        const char* FileURL;
        int TagType, TagOffset, TagLength, TagDataOffset;
    };
    GMvProgressHandler() : GMvState(GMvState_ProgressHandler) {}
    virtual void ProgressUpdate(const Info& info) = 0;
    virtual void LoadTagUpdate(const TagInfo& info, bool calledFromDefSprite) = 0;
};

// Runs a tag's loader; an allocation that fails in it is logged and the tag
// skipped.
void GMvRunTagLoader(GMvTagLoaderFunc loader, GMvLoadProcess* process, const GMvTagInfo& tag);

// The states one load reads, taken when it starts.
class GMvLoadStates : public GRefCountBase<GMvLoadStates, 2> {
public:
    GMvLoadStates();
    ~GMvLoadStates() override;
    // Without bag the loader implementation's own bag is used; without bind
    // states new ones are made from the bag.
    GMvLoadStates(GMvLoaderImpl* loader, const GMvStateBag* bag = nullptr,
                  const GMvMovieDefBindStates* bindStates = nullptr);

    GMvLoadStates* CloneForImport() const;

    // A valid open file through the bind states' opener, or null.
    GFile* OpenFile(const char* url, uint32_t loadFlags) const;
    // The URL to open. Names that come from movie data (imports, image files)
    // must stay below the movie: an absolute name, a scheme or drive, or a
    // ".." segment is refused with one "Error: " line and false.
    bool BuildURL(GString* result, const GMvURLBuilder::LocationInfo& location) const;
    void SetRelativePathForDataDef(const GMvMovieDataDef* dataDef);
    GMvImageCreator* GetLoadTimeImageCreator(uint32_t loadFlags) const;
    bool SubmitBackgroundTask(GMvTask* task) const;
    bool IsThreadedLoading() const { return DeferTextures || pTaskManager; }

    GMvLog* GetLog() const { return pLog.GetPtr(); }
    GMvParseControl* GetParseControl() const { return pParseControl.GetPtr(); }
    GMvProgressHandler* GetProgressHandler() const { return pProgressHandler.GetPtr(); }
    GMvZlibSupportBase* GetZlibSupport() const { return pZlibSupport.GetPtr(); }
    GMvTaskManager* GetTaskManager() const { return pTaskManager.GetPtr(); }
    GMvMovieDefBindStates* GetBindStates() const { return pBindStates.GetPtr(); }
    GMvLoaderImpl* GetLoaderImpl() const { return pLoaderImpl.GetPtr(); }
    GMvResourceWeakLib* GetWeakLib() const { return pWeakResourceLib.GetPtr(); }

    GPtr<GMvMovieDefBindStates> pBindStates;
    GPtr<GMvLog> pLog;
    GPtr<GMvParseControl> pParseControl;
    GPtr<GMvProgressHandler> pProgressHandler;
    GPtr<GMvTaskManager> pTaskManager;
    GPtr<GMvState> pFontCacheManager;
    GPtr<GMvState> pRenderConfig;
    GPtr<GMvJpegSupportBase> pJpegSupport;
    GPtr<GMvZlibSupportBase> pZlibSupport;
    GPtr<GMvPNGSupportBase> pPNGSupport;
    GPtr<GMvState> pVideo;
    GPtr<GMvState> pAudio;
    GPtr<GMvResourceWeakLib> pWeakResourceLib;
    GPtr<GMvLoaderImpl> pLoaderImpl;
    std::string RelativePath;
    bool DeferTextures = false;
    // The loader's budget for one movie's decoded bitmaps.
    uint64_t ImageMemoryBudget = uint64_t(256) << 20;
    // Movies (movie definitions) whose fonts may stand in for this load's
    // fonts (glyph movies).
    std::vector<GPtr<GMvResource>> FontSourceMovies;
};

// A task of a load: keeps the load states and is registered with their
// loader while it lives.
class GMvLoaderTask : public GMvTask {
public:
    GMvLoaderTask(GMvLoadStates* loadStates, TaskId id);
    ~GMvLoaderTask() override;
    GMvLoadStates* GetLoadStates() const { return pLoadStates.GetPtr(); }

protected:
    GPtr<GMvLoadStates> pLoadStates;
};

// The binding that follows a load frame by frame. The bind process above the
// loader is one; the load hands it each frame it finishes.
class GMvFrameBinder : public GMvLoaderTask {
public:
    using GMvLoaderTask::GMvLoaderTask;
    // Binds one frame; the stage after it (1 while frames remain).
    virtual unsigned BindNextFrame() = 0;
    // The binding's whole bind state, when the process still has one.
    virtual void SetBindState(unsigned state) = 0;
    // Binding has started and not ended.
    virtual bool IsInProgress() const = 0;
    // Steps the binding after the read has ended, until its stage is final.
    virtual void FinishAfterLoad() = 0;
    // The binding has already logged why it failed.
    virtual bool HasReportedFailure() const = 0;
};

// The reading of one movie file into its data definition.
class GMvLoadProcess : public GMvLoaderTask, public GMvLogBase<GMvLoadProcess> {
public:
    GMvLoadProcess(GMvMovieDataDef* dataDef, GMvLoadStates* loadStates, uint32_t loadFlags,
                   const GMvTagLoaderTables* tagLoaders = nullptr);
    ~GMvLoadProcess() override;

    // Reads the header; false when it is refused.
    // failure, when given, receives a refusal's text instead of the log.
    bool BeginSWFLoading(GFile* file, std::string* failure = nullptr);
    void Execute() override;
    void OnAbandon(bool started) override;
    void SetBindProcess(GMvFrameBinder* binder);

    GMvStream* GetStream() { return pAltStream ? pAltStream : &ProcessInfo.TagStream; }
    void SetAltStream(GMvStream* stream) { pAltStream = stream; }
    const GMvSWFProcessInfo& GetProcessInfo() const { return ProcessInfo; }
    GMvLoadStates* GetLoadStates() const { return pLoadStates.GetPtr(); }
    GMvMovieDataDef::LoadTaskData* GetLoadTaskData() const { return pLoadData.GetPtr(); }
    GMvMovieDataDef* GetDataDef() const { return pDataDef.GetPtr(); }
    GMvDataAllocator* GetAllocator() const { return &pLoadData->TagMemAllocator; }
    const GMvTagLoaderTables& GetTagLoaders() const { return *pTagLoaders; }
    GMvLog* GetLog() const { return pLoadStates ? pLoadStates->GetLog() : nullptr; }
    uint32_t GetLoadFlags() const { return LoadFlags; }
    uint32_t GetParseOptions() const { return ParseOptions; }

    void ReadRgbaTag(GColor* color, int tagType);

    // Execute tags of the frame being read.
    void AddExecuteTag(GASExecuteTag* tag);
    size_t GetFrameTagCapacity() const { return PendingTags[SpriteMode].capacity(); }
    void AddInitAction(GASExecuteTag* tag) { InitActionTags.push_back(tag); }
    void EnterSpriteDef(GMvSpriteDef* sprite) { pSprite = sprite, SpriteMode = 1; }
    void LeaveSpriteDef() { pSprite = nullptr, SpriteMode = 0; }
    bool IsLoadingSprite() const { return SpriteMode == 1; }
    GMvSpriteDef* GetLoadingSprite() const { return pSprite; }
    bool HasFrameTags() const
    {
        return !PendingTags[SpriteMode].empty() || (SpriteMode == 0 && !InitActionTags.empty());
    }
    // Definitions, fonts or imports registered since the last frame (a
    // library movie's only frame has nothing else).
    bool HasFrameDefinitions() const { return FrameResourceCount || FrameFontCount || FrameImportCount; }
    // A frame over the array's tags (storage from the allocator); the array empties.
    GMvTimelineDef::Frame TagArrayToFrame(std::vector<GASExecuteTag*>& tags);
    void CommitFrameTags();
    void CleanupFrameTags();

    // Resources and imports of the frame being read.
    GMvResourceHandle AddDataResource(uint32_t id, const GMvResourceData& data);
    // A font definition, made a resource at bind time (substituted or wrapped
    // for the binding); the data holds the font and its creator.
    GMvResourceHandle AddFontDataResource(uint32_t id, const GMvResourceData& fontData);
    // A bitmap of the file (null registers an empty entry): converted now
    // when a load-time image creator is installed, else at bind time.
    void AddImageResource(uint32_t id, GImage* image);
    // Charges a bitmap's decoded bytes to the movie's image budget before it
    // is made; false, logged, when the budget cannot pay.
    bool ChargeImageMemory(uint32_t id, unsigned width, unsigned height, uint64_t bytes);
    // The shared tables that DefineBits tags decode with; the process owns them.
    GJPEGInput* GetJpegTables() const { return pJpegTables.get(); }
    void SetJpegTables(GJPEGInput* input) { pJpegTables.reset(input); }
    void AddImportData(GMvImportData* importData);
    GMvFrameBindData* CreateFrameBindData();

    unsigned GetImportsSoFar() const { return ImportIndex; }

private:
    static void ResetTagArray(std::vector<GASExecuteTag*>& tags);

    uint32_t ParseOptions = 0;
    GPtr<GMvFrameBinder> pBindProcess;
    GPtr<GMvMovieDataDef::LoadTaskData> pLoadData;
    GPtr<GMvMovieDataDef> pDataDef;
    GMvSWFProcessInfo ProcessInfo;
    uint32_t LoadFlags;
    unsigned ImportIndex = 0;
    const GMvTagLoaderTables* pTagLoaders;
    uint64_t ImageBytesCharged = 0;

    unsigned FrameImportCount = 0, FrameResourceCount = 0, FrameFontCount = 0;
    GMvImportData* pFrameFirstImport = nullptr;
    GMvResourceDataNode* pFrameFirstResource = nullptr;
    GMvFontDataUseNode* pFrameFirstFont = nullptr;

    int SpriteMode = 0;
    GMvSpriteDef* pSprite = nullptr;
    std::vector<GASExecuteTag*> PendingTags[2];
    std::vector<GASExecuteTag*> InitActionTags;
    GMvStream* pAltStream = nullptr;
    std::unique_ptr<GJPEGInput> pJpegTables;

    friend class GMvMovieDataDef::LoadTaskData;
};
