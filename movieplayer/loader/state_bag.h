#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/log.h"

class GMvResourceLib;
class GMvResourceWeakLib;
class GMvFileOpenerBase;
class GMvZlibSupportBase;
class GMvJpegSupportBase;
class GMvLoaderImpl;
class GFile;
class GMvLoadStates;
class GMvMovieDataDef;
class GMvMovieDefImpl;
class GMvMovieBindProcess;
class GMvImageResource;
class GImageInfoBase;
struct GMvTagLoaderTables;
struct GMvMovieInfo;
class GMvMovieInstanceCreator;

class GMvStateBagImpl;

// Where states are looked up by type number.
class GMvStateBag {
public:
    virtual GMvStateBag* GetStateBagImpl() const { return nullptr; }
    virtual ~GMvStateBag() {}

    virtual void SetState(unsigned type, GMvState* state);
    // The state with one reference for the caller, or null.
    virtual GMvState* GetStateAddRef(unsigned type) const;
    // The same, held by the pointer.
    GPtr<GMvState> GetState(unsigned type) const { return GPtr<GMvState>::Adopt(GetStateAddRef(type)); }
    // Fills every empty slot of states with the state of types[i].
    virtual void GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const;

    // A valid open file for the url through the bag's file opener, or null
    // after one "Error: " line to the log (when given).
    GFile* OpenFileEx(const char* url, GMvLog* log) const;
    GFile* OpenFile(const char* url) const;
    GMvLog* GetLogAddRef() const { return static_cast<GMvLog*>(GetStateAddRef(GMvState_Log)); }
};

// The bag that holds states, with an optional parent to fall back on.
class GMvStateBagImpl : public GRefCountBase<GMvStateBagImpl, 2>, public GMvStateBag {
public:
    explicit GMvStateBagImpl(GMvStateBagImpl* parent);
    ~GMvStateBagImpl() override;

    void SetState(unsigned type, GMvState* state) override;
    GMvState* GetStateAddRef(unsigned type) const override;
    void GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const override;

    GMvStateBagImpl* GetParent() const { return pParentBag.GetPtr(); }
    // Copies every entry of source (the same state objects) into this bag.
    void CopyStatesFrom(GMvStateBagImpl* source);

private:
    GPtr<GMvStateBagImpl> pParentBag;
    std::unordered_map<unsigned, GMvState*> States;  // each holds one reference
    mutable GLock Lock;
};

// A unit of loading work (a load process, an image load, a binding).
class GMvTask : public GRefCountBase<GMvTask, 2> {
public:
    enum TaskId : uint32_t {
        Id_MovieDataLoad = 0x20001,
        Id_MovieImageLoad = 0x20002,
        Id_MovieBind = 0x20003,
    };
    explicit GMvTask(TaskId id) : Id(id) {}
    TaskId GetTaskId() const { return Id; }
    virtual void Execute() = 0;
    virtual void OnAbandon(bool /*started*/) {}

    uint32_t TaskState = 0;  // the task manager's

private:
    TaskId Id;
};

// Background task execution (state type 23); absent, every task runs on the
// calling thread.
class GMvTaskManager : public GMvState {
public:
    GMvTaskManager() : GMvState(GMvState_TaskManager) {}
    // True when the task was taken and will run once.
    virtual bool AddTask(GMvTask* task) = 0;
    // Drops a task that has not finished; it gets OnAbandon.
    virtual bool AbandonTask(GMvTask* task) = 0;
};

// The loader's shared implementation: its own bag and the running tasks.
class GMvLoaderImpl : public GRefCountBase<GMvLoaderImpl, 2>, public GMvStateBag, public GMvLogBase<GMvLoaderImpl> {
public:
    // One importing binding on the way from the outermost movie inwards.
    struct LoadStackItem {
        GMvMovieDefImpl* pBinding = nullptr;
        LoadStackItem* pInner = nullptr;
    };

    GMvLoaderImpl(GMvResourceLib* resourceLib, bool debugHeap);
    explicit GMvLoaderImpl(GMvLoaderImpl* source);
    ~GMvLoaderImpl() override;

    // The bound movie definition for a URL, or null.
    GPtr<GMvMovieDefImpl> CreateMovie(const char* url, uint32_t loadFlags, unsigned memoryArena = 0);
    GMvMovieDefImpl* CreateMovie_LoadState(GMvLoadStates* states, const GMvURLBuilder::LocationInfo& location,
                                           uint32_t loadFlags, LoadStackItem* loadStack, unsigned memoryArena = 0);
    // Binds an already loaded data definition.
    GMvMovieDefImpl* CreateMovie_LoadState(GMvLoadStates* states, GMvMovieDataDef* dataDef, uint32_t loadFlags,
                                           unsigned memoryArena = 0);
    GMvMovieDefImpl* CreateMovieDefImpl(GMvLoadStates* states, GMvMovieDataDef* dataDef, uint32_t loadFlags,
                                        GPtr<GMvMovieBindProcess>* outBindProcess, LoadStackItem* loadStack,
                                        unsigned memoryArena, bool* outCreated = nullptr);
    // bindingMadeHere: this load made the binding, whose read and bind have
    // logged their own failure.
    static GMvMovieDefImpl* BindMovieAndWait(GMvMovieDefImpl* defImpl, GMvMovieBindProcess* bindProcess,
                                             GMvLoadStates* states, uint32_t loadFlags, LoadStackItem* loadStack,
                                             bool bindingMadeHere = true);
    // The header of a movie without loading it; true when info was filled.
    bool GetMovieInfo(const char* url, GMvMovieInfo* info, bool countTags = false, uint32_t loadFlags = 0);
    // An image resource for a host image URL; the placeholder image when none loads.
    static GMvImageResource* LoadMovieImage(const char* url, GMvState* imageLoader, GMvLog* log, GMemoryHeap* heap);
    static GImageInfoBase* CreateStaticUserImage();

    // The tag loaders that movie loads read with (the default tables when null).
    void SetTagLoaderTables(const GMvTagLoaderTables* tables) { pTagLoaders = tables; }
    const GMvTagLoaderTables* GetTagLoaderTables() const { return pTagLoaders; }
    // What makes the running instances of this loader's movies; without one
    // CreateInstance fails. The runtime above the loader provides it.
    void SetInstanceCreator(const GMvMovieInstanceCreator* creator) { pInstanceCreator = creator; }
    // Bytes the decoded bitmaps of one movie may take together; images past
    // it are refused. A host that shows larger movies raises it.
    static constexpr uint64_t DefaultImageMemoryBudget = uint64_t(256) << 20;
    void SetImageMemoryBudget(uint64_t bytes) { ImageMemoryBudget = bytes; }
    uint64_t GetImageMemoryBudget() const { return ImageMemoryBudget; }
    const GMvMovieInstanceCreator* GetInstanceCreator() const { return pInstanceCreator; }

    GMvStateBag* GetStateBagImpl() const override { return pStateBag.GetPtr(); }
    GMvStateBagImpl* GetOwnBag() const { return pStateBag.GetPtr(); }
    GMvResourceWeakLib* GetWeakLib() const { return pWeakResourceLib.GetPtr(); }
    void SetWeakLib(GMvResourceWeakLib* lib);
    bool IsDebugHeap() const { return HeapDebugging; }
    GMvLog* GetLog() const;

    void RegisterLoadProcess(GMvTask* task);
    void UnRegisterLoadProcess(GMvTask* task);
    unsigned GetRegisteredTaskCount() const;
    void CancelLoading();

    // The file format number of an open file; the position is kept.
    static int DetectFileFormat(GFile* file);

private:
    struct TaskNode {
        GMvTask* pTask;
        TaskNode* pPrev;
        TaskNode* pNext;
    };
    void InitDefaultStates();
    // A loader without tag loaders reads every movie to an empty definition:
    // it says so once.
    void WarnOnceWithoutTagLoaders(GMvLog* log);

    GPtr<GMvStateBagImpl> pStateBag;
    GPtr<GMvResourceWeakLib> pWeakResourceLib;
    TaskNode TaskRoot;  // circular list, oldest after the root
    mutable GLock TaskRegistryLock;
    bool HeapDebugging;
    const GMvTagLoaderTables* pTagLoaders = nullptr;
    const GMvMovieInstanceCreator* pInstanceCreator = nullptr;
    uint64_t ImageMemoryBudget = DefaultImageMemoryBudget;
    std::atomic<bool> NoTagLoadersWarned{false};
};

// The host's loader: configured by states, shared resource library.
class GMvLoader : public GMvStateBag {
public:
    // CreateMovie's load flags.
    enum LoadFlag : uint32_t {
        // The whole movie is read before CreateMovie returns.
        LoadSynchronous = 0x1,
        LoadWaitFirstFrame = 0x2,
        LoadInOrder = 0x10,
        LoadSeparateBinding = 0x20,
        LoadDeferTextures = 0x40,
        LoadImagesAtBind = 0x80,
        LoadAcceptImageFiles = 0x10000,
        LoadRequireGMV = 0x80000,
        // A missing file is no error line (the caller reports it).
        LoadSilentOpen = 0x200000,
        LoadHeapDebugging = 0x10000000,
    };

    // Makes the mesh-cache state (type 16) with one reference; the argument
    // is the heap-debugging load flag. The cache lives with vector rendering,
    // above the loader, so the host hands its maker in.
    using MeshCacheManagerMaker = GMvState* (*)(bool debugHeap);
    // The same for the glyph cache (type 18), which lives with the fonts.
    using FontCacheManagerMaker = GMvState* (*)(bool debugHeap);

    struct LoaderConfig {
        uint32_t DefaultLoadFlags = 0;
        GPtr<GMvFileOpenerBase> Opener;
        GPtr<GMvZlibSupportBase> Zlib;
        GPtr<GMvJpegSupportBase> Jpeg;
        MeshCacheManagerMaker CreateMeshCacheManager = nullptr;
        FontCacheManagerMaker CreateFontCacheManager = nullptr;
    };

    explicit GMvLoader(const LoaderConfig& config);
    GMvLoader(GMvFileOpenerBase* opener, GMvZlibSupportBase* zlib, GMvJpegSupportBase* jpeg,
              MeshCacheManagerMaker meshCacheManager = nullptr);
    GMvLoader(const GMvLoader& other);
    GMvLoader& operator=(const GMvLoader&) = delete;
    ~GMvLoader() override;

    GMvStateBag* GetStateBagImpl() const override { return pImpl.GetPtr(); }
    void SetState(unsigned type, GMvState* state) override;
    GMvState* GetStateAddRef(unsigned type) const override;
    void GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const override;

    // Whether a loader handles the tag code: 0-84 the movie table, 1000-1009
    // the exporter table.
    virtual bool CheckTagLoader(int tagCode) const;

    // The bound movie definition, or null (one line logged why); the flags
    // are added to the loader's default flags.
    GPtr<GMvMovieDefImpl> CreateMovie(const char* url, uint32_t loadFlags = 0, unsigned memoryArena = 0);
    bool GetMovieInfo(const char* url, GMvMovieInfo* info, bool countTags = false, uint32_t loadFlags = 0);

    GMvResourceLib* GetResourceLib() const { return pResourceLib.GetPtr(); }
    void SetResourceLib(GMvResourceLib* lib);
    void UnpinAll();
    void CancelLoading();
    GMvLoaderImpl* GetLoaderImpl() const { return pImpl.GetPtr(); }
    uint32_t GetDefaultLoadFlags() const { return DefaultLoadFlags; }

private:
    void InitLoader(const LoaderConfig& config);

    GPtr<GMvLoaderImpl> pImpl;
    GPtr<GMvResourceLib> pResourceLib;
    uint32_t DefaultLoadFlags = 0;
};
