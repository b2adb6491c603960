#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/state_bag.h"

class GMvMovieView;
class GMvFontResource;
class GMvMovieDefImpl;

// What a host holds of a loaded movie.
class GMvMovieDef : public GMvResource, public GMvStateBag {
public:
    struct MemoryParams {
        // The host's limit on a movie's heap unless it sets its own (0:
        // none): past it, after a collection, the movie's scripts stop.
        static constexpr unsigned DefaultHeapLimit = 512u << 20;
        static GMemoryHeap::HeapDesc DefaultDesc()
        {
            GMemoryHeap::HeapDesc desc;
            desc.Limit = DefaultHeapLimit;
            return desc;
        }
        GMemoryHeap::HeapDesc Desc = DefaultDesc();
        float HeapLimitMultiplier = 0.25f;
        unsigned MaxCollectionRoots = ~0u;        // all bits: the collector's default
        unsigned FramesBetweenCollections = ~0u;  // all bits: the collector's default
    };

    class ResourceVisitor {
    public:
        virtual ~ResourceVisitor() {}
        virtual void Visit(GMvMovieDef* movieDef, GMvResource* resource, GMvResourceId id, const char* exportName) = 0;
    };
    class ImportVisitor {
    public:
        virtual ~ImportVisitor() {}
        virtual void Visit(GMvMovieDef* parent, GMvMovieDef* imported, const char* url) = 0;
    };

    enum VisitResourceMask : unsigned {
        ResVisit_Fonts = 0x01,
        ResVisit_Bitmaps = 0x02,
        ResVisit_GradientImages = 0x04,
        ResVisit_EditTextFields = 0x08,
        ResVisit_Sounds = 0x10,
        ResVisit_Sprite = 0x20,
        ResVisit_AllImages = 0x06,
        ResVisit_NestedMovies = 0x8000,
    };

    virtual unsigned GetVersion() const = 0;
    virtual unsigned GetLoadingFrame() const = 0;
    virtual unsigned GetWidth() const = 0;
    virtual unsigned GetHeight() const = 0;
    virtual unsigned GetFrameCount() const = 0;
    virtual float GetFrameRate() const = 0;
    virtual GRect<float> GetFrameRect() const = 0;
    virtual uint32_t GetSWFFlags() const = 0;
    virtual const char* GetFileURL() const = 0;
    virtual void WaitForLoadFinish(bool cancel = false) const = 0;
    virtual void WaitForFrame(unsigned frame) const = 0;
    virtual uint32_t GetFileAttributes() const = 0;
    virtual unsigned GetMetadata(uint8_t* buffer, unsigned size) const = 0;
    virtual GMemoryHeap* GetLoadDataHeap() const = 0;
    virtual GMemoryHeap* GetBindDataHeap() const = 0;
    virtual GMvMovieDataDef* GetMovieDataResource() const = 0;
    virtual const GMvExporterInfoImpl* GetExporterInfo() const = 0;
    // The running instance in a heap of its own, or null (logged) without a
    // runtime installed on the loader. Defined with the view
    // (movie/movie_view.h), which only the movie library completes.
    inline GPtr<GMvMovieView> CreateInstance(const MemoryParams& memParams, bool initFirstFrame = true);
    // The same with one reference for the caller to take over.
    virtual GMvMovieView* CreateInstanceAddRef(const MemoryParams& memParams, bool initFirstFrame = true) = 0;
    virtual void VisitImportedMovies(ImportVisitor* visitor) = 0;
    virtual void VisitResources(ResourceVisitor* visitor, unsigned visitMask) = 0;
    virtual GMvResource* GetResource(const char* exportName) const = 0;
};

// Makes the running instance of a movie definition.
class GMvMovieInstanceCreator {
public:
    virtual ~GMvMovieInstanceCreator() {}
    virtual GMvMovieView* CreateInstance(GMvMovieDefImpl* def, const GMvMovieDef::MemoryParams& memParams,
                                         bool initFirstFrame) const = 0;
};

// One movie data definition bound with one set of bind states.
class GMvMovieDefImpl : public GMvMovieDef {
public:
    enum BindStateType : unsigned {
        BS_NotStarted = 0,
        BS_InProgress = 1,
        BS_Finished = 2,
        BS_Canceled = 3,
        BS_Error = 4,
        BS_StageMask = 0xF,
        BSF_Frame1Loaded = 0x100,
        BSF_LastFrameLoaded = 0x200,
    };

    // Font lookup statuses.
    enum FontSearchStatus : unsigned {
        FS_NotFound = 0,
        FS_Found = 1,
        FS_FoundInFontLib = 2,
        FS_FoundNoGlyphs = 3,
        FS_FoundInImports = 4,
        FS_FoundInImportedFontLib = 5,
        FS_FoundInExports = 6,
    };
    struct SearchInfo {
        unsigned Status = FS_NotFound;
        std::vector<std::string> ImportSearchUrls;  // each once, without regard to case
        std::string ImportFoundUrl;
        void AddSearchedUrl(const std::string& url);
    };

    // The binding's shared state: bind heap, binding table, imported movies and
    // the bind state that waiting threads watch.
    class BindTaskData : public GRefCountBase<BindTaskData, 2> {
    public:
        BindTaskData(GMemoryHeap* heap, GMvMovieDataDef* dataDef, GMvMovieDefImpl* owner, uint32_t loadFlags,
                     bool fullyLoaded);
        ~BindTaskData() override;

        GMemoryHeap* GetBindDataHeap() const { return pHeap; }
        GMvMovieDataDef* GetDataDef() const { return pDataDef.GetPtr(); }
        uint32_t GetLoadFlags() const { return LoadFlags; }
        GMvResourceBinding& GetResourceBinding() { return ResourceBinding; }

        unsigned GetBindState() const { return BindState.load(std::memory_order_acquire); }
        void SetBindState(unsigned state);
        // Replaces the stage, keeps the flag bits.
        void SetBindStage(unsigned stage, unsigned addFlags = 0);
        // Waits while the stage is below 2 and none of flags is set; true
        // when one of flags is set or the binding finished.
        bool WaitForBindStateFlags(unsigned flags);
        void UpdateBindingFrame(unsigned frames, unsigned bytesLoaded);
        unsigned IncrementFramesBound() { return FramesBound.fetch_add(1, std::memory_order_acq_rel) + 1; }
        unsigned GetFramesBound() const { return FramesBound.load(std::memory_order_acquire); }
        unsigned GetBytesLoaded() const { return BytesLoaded.load(std::memory_order_acquire); }
        void SetBytesLoaded(unsigned bytes) { BytesLoaded.store(bytes, std::memory_order_release); }

        // Bind update sync: set when binding has ended.
        void SetBindFinished();
        bool IsBindFinished() const;
        void WaitForBindFinish();

        void RequestCancel() { CancelRequested.store(true, std::memory_order_release); }
        bool IsCancelRequested() const { return CancelRequested.load(std::memory_order_acquire); }

        GMvMovieDefImpl* GetImportSourceMovie(unsigned index);
        GMvMovieDefImpl* GetMovieDefImplAddRef();
        std::vector<GPtr<GMvMovieDefImpl>> CopyImportedMovies();
        unsigned GetImportedMovieCount();

        bool SetResourceBindData(uint32_t id, const GMvResourceBindData& data, const char* name);
        void SetResourceBindData(int bindIndex, GMvResource* resource);
        // A copy of the entry behind an index or direct handle.
        bool ResolveHandle(GMvResourceBindData* out, const GMvResourceHandle& handle);

        bool ResolveImport(GMvImportData* import, GMvMovieDefImpl* source, GMvLoadStates* states, bool selfImport);
        bool ResolveImportThroughFontLib(GMvImportData* import);
        void AddResourceImportMovie(GMvMovieDefImpl* movie);
        void OnMovieDefRelease();

    private:
        GMemoryHeap* pHeap;
        GPtr<GMvMovieDataDef> pDataDef;
        GMvMovieDefImpl* pOwner;  // not held
        uint32_t LoadFlags;
        GMvResourceBinding ResourceBinding;
        GLock ImportLock;
        std::vector<GPtr<GMvMovieDefImpl>> ImportedMovies;  // null for font-library imports
        std::vector<GPtr<GMvMovieDefImpl>> ResourceImportMovies;
        std::atomic<unsigned> BindState{0};
        GPtr<GMvLoadUpdateSync> pBindUpdate;
        std::atomic<unsigned> FramesBound{0};
        std::atomic<unsigned> BytesLoaded{0};
        std::atomic<bool> CancelRequested{false};
    };

    // Without a heap a "MovieDef" heap is made and released with the bind data.
    GMvMovieDefImpl(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates, GMvLoaderImpl* loaderImpl,
                    uint32_t loadFlags, GMvStateBagImpl* parentBag, GMemoryHeap* heap = nullptr,
                    bool fullyLoaded = false, unsigned arena = 0);
    ~GMvMovieDefImpl() override;

    static GMvResourceKey CreateMovieKey(GMvMovieDataDef* dataDef, GMvMovieDefBindStates* bindStates);

    bool IsValid() const { return pBindData.GetPtr() != nullptr; }
    GMvResourceKey GetKey() override;
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_MovieDef); }

    unsigned GetVersion() const override;
    unsigned GetLoadingFrame() const override;
    unsigned GetWidth() const override;
    unsigned GetHeight() const override;
    unsigned GetFrameCount() const override;
    float GetFrameRate() const override;
    GRect<float> GetFrameRect() const override;
    uint32_t GetSWFFlags() const override;
    const char* GetFileURL() const override;
    void WaitForLoadFinish(bool cancel = false) const override;
    void WaitForFrame(unsigned frame) const override;
    uint32_t GetFileAttributes() const override;
    unsigned GetMetadata(uint8_t* buffer, unsigned size) const override;
    GMemoryHeap* GetLoadDataHeap() const override;
    GMemoryHeap* GetBindDataHeap() const override;
    GMvMovieDataDef* GetMovieDataResource() const override { return pBindData->GetDataDef(); }
    const GMvExporterInfoImpl* GetExporterInfo() const override;
    GMvMovieView* CreateInstanceAddRef(const MemoryParams& memParams, bool initFirstFrame = true) override;
    void VisitImportedMovies(ImportVisitor* visitor) override;
    void VisitResources(ResourceVisitor* visitor, unsigned visitMask) override;
    GMvResource* GetResource(const char* exportName) const override;

    // The state bag: this definition's own, falling back to the loader's.
    GMvStateBag* GetStateBagImpl() const override { return pStateBag.GetPtr(); }
    void SetState(unsigned type, GMvState* state) override { pStateBag->SetState(type, state); }
    GMvState* GetStateAddRef(unsigned type) const override { return pStateBag->GetStateAddRef(type); }
    void GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const override
    {
        pStateBag->GetStatesAddRef(states, types, count);
    }

    // Lookups through the binding.
    bool GetExportedResource(GMvResourceBindData* out, const char* name, int depth = 0);
    struct CharacterCreateInfo {
        GMvCharacterDef* pCharDef = nullptr;
        GMvMovieDefImpl* pMovieDef = nullptr;
    };
    CharacterCreateInfo GetCharacterCreateInfo(uint32_t id);
    const char* GetNameOfExportedResource(uint32_t id) const;
    uint32_t GetExportedResourceIdByName(const char* name) const;
    GMvFontResource* GetFontResource(const char* name, uint32_t fontFlags, SearchInfo* info = nullptr);

    GMvMovieDataDef* GetDataDef() const { return pBindData->GetDataDef(); }
    BindTaskData* GetBindData() const { return pBindData.GetPtr(); }
    GMvMovieDefBindStates* GetBindStates() const { return pBindStates.GetPtr(); }
    GMvLoaderImpl* GetLoaderImpl() const { return pLoaderImpl.GetPtr(); }
    uint32_t GetBindState() const { return pBindData->GetBindState(); }
    bool WaitForBindStateFlags(unsigned flags) { return pBindData->WaitForBindStateFlags(flags); }
    // The log the movie's load wrote through: the movie's instances log
    // through the same one.
    GMvLog* GetLoadLog() const { return pLoadLog.GetPtr(); }
    void SetLoadLog(GMvLog* log) { pLoadLog = log; }

private:
    GPtr<GMvStateBagImpl> pStateBag;
    GPtr<GMvLog> pLoadLog;
    GPtr<GMvLoaderImpl> pLoaderImpl;
    GPtr<GMvMovieDefBindStates> pBindStates;
    GPtr<BindTaskData> pBindData;
};

// Binds a movie frame by frame: imports, deferred resources, fonts.
class GMvMovieBindProcess : public GMvFrameBinder {
public:
    GMvMovieBindProcess(GMvLoadStates* loadStates, GMvMovieDefImpl* defImpl,
                        GMvLoaderImpl::LoadStackItem* loadStack = nullptr);
    ~GMvMovieBindProcess() override;

    void Execute() override;
    void OnAbandon(bool cancel) override;
    unsigned BindNextFrame() override;
    void SetBindState(unsigned state) override;
    void FinishBinding();
    // Steps a binding handed to the load process after the read has ended,
    // until its stage is final.
    void FinishAfterLoad() override;
    // Binding has started and not ended.
    bool IsInProgress() const override
    {
        return pBindData &&
               (pBindData->GetBindState() & GMvMovieDefImpl::BS_StageMask) == GMvMovieDefImpl::BS_InProgress;
    }

    GMvMovieDefImpl::BindTaskData* GetBindData() const { return pBindData.GetPtr(); }
    // This binding has failed and written the file's one failure line.
    bool HasReportedFailure() const override { return ReportedFailure; }

private:
    unsigned EndBinding(unsigned stage, unsigned addFlags = 0);
    bool BindImport(GMvImportData* import);
    // One error line naming the movie's file and the reason.
    void LogFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));

    GMvFrameBindData* pLastFrame = nullptr;
    uint32_t ImageIdGenerator = 0x90000;
    GPtr<GMvMovieDefImpl::BindTaskData> pBindData;
    GMvMovieDataDef* pDataDef = nullptr;
    bool GMVImportSubstitution = false;
    GMvLoaderImpl::LoadStackItem* pLoadStack;
    bool ReportedFailure = false;
};

// Told of every import a binding loads (state type 15).
class GMvImportVisitor : public GMvState {
public:
    GMvImportVisitor() : GMvState(GMvState_ImportVisitor) {}
    virtual void Visit(GMvMovieDef* parent, GMvMovieDef* imported, const char* url) = 0;
};

// Runs an imported movie's init actions in a sprite.
class GMvInitImportActions : public GASExecuteTag {
public:
    explicit GMvInitImportActions(unsigned importIndex) : ImportIndex(importIndex) {}
    void Execute(GMvSprite* sprite) override;
    void ExecuteInContext(GMvSprite* sprite, GMvMovieDefImpl* movieDef, bool skipOwn);
    bool IsInitImportActionsTag() const override { return true; }
    void ExecuteImported(GMvSprite* sprite, GMvMovieDefImpl* imported) override
    {
        ExecuteInContext(sprite, imported, true);
    }

    unsigned ImportIndex;
};
