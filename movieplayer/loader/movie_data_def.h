#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/sync.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/data_allocator.h"
#include "movieplayer/loader/file_format.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/vector/path_data.h"

class GMvLoadStates;
class GMvLoadProcess;
class GMvFrameBinder;
class GMvMovieDataDef;
class GMvFileOpenerBase;
class GMvImageCreator;
class GMvPreprocessParams;
class GMvFont;

// How a load or binding tells waiting threads that its state moved.
class GMvLoadUpdateSync : public GRefCountBase<GMvLoadUpdateSync, 265> {
public:
    GMvLoadUpdateSync() : Mutex(true, false) {}
    GMutex Mutex;
    GWaitCondition WaitCondition;
    bool LoadFinished = false;  // under Mutex
};

// A resource of a movie: held directly, or an index into the binding table of
// each movie definition that binds the data.
class GMvResourceHandle {
public:
    enum HandleType { RH_Pointer = 0, RH_Index = 1 };

    GMvResourceHandle() = default;
    explicit GMvResourceHandle(GMvResource* resource) : Type(RH_Pointer), pResource(resource)
    {
        if (pResource) pResource->AddRef();
    }
    explicit GMvResourceHandle(int bindIndex) : Type(RH_Index), BindIndex(bindIndex) {}
    // Takes over the caller's reference instead of adding one.
    static GMvResourceHandle Adopt(GMvResource* resource)
    {
        GMvResourceHandle handle;
        handle.pResource = resource;
        return handle;
    }
    GMvResourceHandle(const GMvResourceHandle& other)
        : Type(other.Type), pResource(other.pResource), BindIndex(other.BindIndex)
    {
        if (Type == RH_Pointer && pResource) pResource->AddRef();
    }
    GMvResourceHandle(GMvResourceHandle&& other) noexcept
        : Type(other.Type), pResource(other.pResource), BindIndex(other.BindIndex)
    {
        other.pResource = nullptr;
    }
    GMvResourceHandle& operator=(const GMvResourceHandle& other)
    {
        GMvResourceHandle copy(other);
        std::swap(Type, copy.Type);
        std::swap(pResource, copy.pResource);
        std::swap(BindIndex, copy.BindIndex);
        return *this;
    }
    GMvResourceHandle& operator=(GMvResourceHandle&& other) noexcept
    {
        std::swap(Type, other.Type);
        std::swap(pResource, other.pResource);
        std::swap(BindIndex, other.BindIndex);
        return *this;
    }
    ~GMvResourceHandle()
    {
        if (Type == RH_Pointer && pResource) pResource->Release();
    }

    HandleType GetType() const { return Type; }
    bool IsIndex() const { return Type == RH_Index; }
    GMvResource* GetResourcePtr() const { return Type == RH_Pointer ? pResource : nullptr; }
    int GetBindIndex() const { return Type == RH_Index ? BindIndex : -1; }

private:
    HandleType Type = RH_Pointer;
    GMvResource* pResource = nullptr;
    int BindIndex = -1;
};

// Data from which a resource is made at bind time, with the creator that
// knows how.
class GMvResourceData {
public:
    class DataInterface {
    public:
        virtual ~DataInterface() {}
        // The base treats the data as a counted resource.
        virtual void AddRef(void* data) { static_cast<GMvResource*>(data)->AddRef(); }
        virtual void Release(void* data) { static_cast<GMvResource*>(data)->Release(); }
        virtual bool CreateResource(void* data, void* bindData, GMvLoadStates* loadStates, GMemoryHeap* heap) = 0;
    };

    GMvResourceData() = default;
    GMvResourceData(DataInterface* creator, void* payload) : pCreator(creator), pPayload(payload)
    {
        if (pCreator && pPayload) pCreator->AddRef(pPayload);
    }
    GMvResourceData(const GMvResourceData& other) : GMvResourceData(other.pCreator, other.pPayload) {}
    GMvResourceData& operator=(const GMvResourceData& other)
    {
        GMvResourceData copy(other);
        std::swap(pCreator, copy.pCreator);
        std::swap(pPayload, copy.pPayload);
        return *this;
    }
    ~GMvResourceData()
    {
        if (pCreator && pPayload) pCreator->Release(pPayload);
    }
    DataInterface* GetCreator() const { return pCreator; }
    void* GetPayload() const { return pPayload; }

private:
    DataInterface* pCreator = nullptr;
    void* pPayload = nullptr;
};

// One import tag's request.
struct GMvImportData {
    struct Symbol {
        std::string SymbolName;
        int CharacterId = 0;
        int BindIndex = -1;
    };
    std::vector<Symbol> Imports;
    std::string SourceUrl;
    unsigned Frame = 0;
    unsigned ImportIndex = 0;
    std::atomic<GMvImportData*> pNext{nullptr};
};

// A resource whose creation waits for binding.
struct GMvResourceDataNode {
    GMvResourceData Data;
    int BindIndex = -1;
    std::atomic<GMvResourceDataNode*> pNext{nullptr};
};

// A font definition of the file, held as the data its resource is made from
// (the font itself, counted through its creator).
struct GMvFontDataUseNode {
    uint32_t Id = 0;
    GMvResourceData FontData;
    int BindIndex = -1;
    std::atomic<GMvFontDataUseNode*> pNext{nullptr};

    GMvFont* GetFont() const { return static_cast<GMvFont*>(FontData.GetPayload()); }
};

// What one committed frame added, handed from the loading thread to binding.
struct GMvFrameBindData {
    unsigned Frame = 0;
    unsigned BytesLoaded = 0;
    unsigned FontCount = 0;
    unsigned ImportCount = 0;
    unsigned ResourceCount = 0;
    GMvImportData* pImportData = nullptr;
    GMvFontDataUseNode* pFontData = nullptr;
    GMvResourceDataNode* pResourceData = nullptr;
    std::atomic<GMvFrameBindData*> pNextFrame{nullptr};
};

// A list appended by one thread and followed by others: a record is linked
// only after it is complete.
template <class T>
struct GMvPublishedList {
    std::atomic<T*> pHead{nullptr};
    T* pTail = nullptr;  // the appending thread's

    void Append(T* node)
    {
        if (pTail)
            pTail->pNext.store(node, std::memory_order_release);
        else
            pHead.store(node, std::memory_order_release);
        pTail = node;
    }
    T* First() const { return pHead.load(std::memory_order_acquire); }
};

// When the read loop wakes threads waiting for frames: after the first frame
// at once, later once per thirtieth of the file (at least 8 KiB of tags) or at
// a tag longer than 8 KiB, and only when a frame was committed since.
class GMvLoadWakeRule {
public:
    explicit GMvLoadWakeRule(uint32_t fileLength) : Threshold(std::max(fileLength / 30u, 8192u)) {}
    // A tag was opened; true when the waiters are to be woken now.
    bool OnTag(unsigned loadingFrame, uint32_t tagLength)
    {
        BytesSinceWake += tagLength;
        if (!WakePending || !(loadingFrame == 1 || BytesSinceWake > int64_t(Threshold) || tagLength > 8192))
            return false;
        BytesSinceWake = 0;
        WakePending = false;
        return true;
    }
    void OnFrameCommitted() { WakePending = true; }
    uint32_t GetThreshold() const { return Threshold; }

private:
    uint32_t Threshold;
    int64_t BytesSinceWake = 0;
    bool WakePending = false;
};

// The header as read from the file.
struct GMvMovieHeaderData {
    uint32_t FileLength = 0;
    int32_t Version = -1;
    GRect<float> FrameRect;
    float FPS = 1.0f;
    uint32_t FrameCount = 1;
    uint32_t SWFFlags = 0;
    GMvExporterInfoImpl ExporterInfo;
};

// The loaded, shareable content of one movie file.
class GMvMovieDataDef : public GMvTimelineDef {
public:
    enum MovieDataType { MT_Empty = 0, MT_Movie = 1, MT_Image = 2 };
    enum MovieLoadState {
        LS_LoadingNotStarted = 0,
        LS_LoadingFrames = 1,
        LS_LoadFinished = 2,
        LS_LoadCanceled = 3,
        LS_LoadError = 4
    };
    static constexpr uint32_t EmptySpriteId = 0x10001;
    static constexpr uint32_t EmptyEditTextId = 0x10002;

    class LoadTaskData;

    struct DefBindingData {
        // The frame records' own link is pNextFrame.
        struct FrameList {
            std::atomic<GMvFrameBindData*> pHead{nullptr};
            GMvFrameBindData* pTail = nullptr;
        } Frames;
        GMvPublishedList<GMvImportData> Imports;
        GMvPublishedList<GMvFontDataUseNode> Fonts;
        GMvPublishedList<GMvResourceDataNode> Resources;
    };

    // The part shared with threads that read while the file loads. It lives
    // in the movie data heap, with the movie's data allocator.
    class LoadTaskDataBase : public GRefCountBase<LoadTaskDataBase, 265> {
    public:
        explicit LoadTaskDataBase(GMemoryHeap* heap) : TagMemAllocator(heap) {}
        GMvDataAllocator TagMemAllocator;
        // The path records of every shape the movie's tags define; they live
        // as long as the movie data, like the shapes that point into them.
        GMvPathAllocator PathAllocator;
        // Gradient resources of the file are numbered from here in reading order.
        uint32_t GradientIdCounter = 0x50000;
    };

    class LoadTaskData : public LoadTaskDataBase {
    public:
        LoadTaskData(GMvMovieDataDef* dataDef, const char* url, GMemoryHeap* heap);
        ~LoadTaskData() override;

        virtual void AddFrameName(const char* label, GMvLog* log);
        virtual void SetLoadingPlaylistFrame(const Frame& frame, GMvLog* log);
        virtual void SetLoadingInitActionFrame(const Frame& frame, GMvLog* log);
        // A frame of a sprite definition, whose tags end with the movie data
        // that holds their memory.
        void AddSpriteFrame(const Frame& frame)
        {
            GLock::Locker lock(&FrameLock);
            SpriteFrames.push_back(frame);
        }

        void BeginSWFLoading(const GMvSWFProcessInfo& header);
        void UpdateLoadState(unsigned loadingFrame, MovieLoadState state);
        void NotifyFrameUpdated();
        void WaitForFrame(unsigned frame);
        void WaitForLoadFinish();
        void OnMovieDataDefRelease();
        void SetLoadFinished();

        void AddResource(uint32_t id, GMvResource* resource);
        // The same with a handle the table takes over.
        void AddResource(uint32_t id, GMvResourceHandle handle);
        GMvResourceHandle AddNewResourceHandle(uint32_t id);
        bool GetResourceHandle(GMvResourceHandle* handle, uint32_t id) const;
        // The font data registered under the id (no reference added), or null.
        GMvFont* GetFontData(uint32_t id) const;
        void ExportResource(const char* name, uint32_t id, const GMvResourceHandle& handle);
        bool GetExportedResource(GMvResourceHandle* handle, const char* name) const;
        const char* GetNameOfExportedResource(uint32_t id) const;
        // Exact spelling; 0x40000 when nothing is exported under the name.
        uint32_t GetExportedResourceIdByName(const char* name) const;
        // Every id with its handle and export name (or null), under the resource lock.
        template <class F>
        void VisitResourceHandles(F&& visit) const
        {
            GLock::Locker lock(&ResourceLock);
            for (const auto& [id, handle] : Resources) {
                auto it = ExportNames.find(id);
                visit(id, handle, it == ExportNames.end() ? nullptr : it->second.c_str());
            }
        }

        unsigned GetInitActionListSize() const;
        // Frames that hold init actions.
        unsigned GetInitActionCount() const;
        bool GetInitActions(Frame* frame, unsigned index) const;
        Frame GetPlaylist(unsigned index) const;
        bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers) const;

        void SetMetadata(const uint8_t* bytes, unsigned length);
        unsigned GetMetadata(uint8_t* buffer, unsigned size) const;
        GMemoryHeap* GetImageHeap();

        void InitEmptyMovieDef();
        // Replaces the tags of an existing frame (a movie made in memory,
        // such as an image movie whose shape is made above the loader); the
        // tags and their list come from this data's allocator.
        void SetPlaylistFrame(unsigned index, const Frame& frame);
        // The header of a one-frame image movie, its stage the image's size
        // and its frame empty: the image, the shape filled with it and the
        // frame placing that shape are made above the loader
        // (GMv_BuildImageMovieFrame). A resource given here becomes resource 0.
        void InitImageFileMovieDef(uint32_t fileLength, GMvResource* imageResource, bool bilinear, unsigned width = 0,
                                   unsigned height = 0);

        // The tag read loop and the frame commit.
        void Read(GMvLoadProcess* process, GMvFrameBinder* bindProcess);
        bool FinishLoadingFrame(GMvLoadProcess* process, bool last);
        void PlayFramesHeld(GMvLoadProcess* process);
        void AddFrameBeyondHeader(GMvLoadProcess* process);

        // The frame records committed so far, oldest first.
        GMvFrameBindData* GetFirstFrameBindData() const
        {
            return BindData.Frames.pHead.load(std::memory_order_acquire);
        }
        DefBindingData& GetBindData() { return BindData; }

        MovieLoadState GetLoadState() const { return MovieLoadState(LoadState.load(std::memory_order_acquire)); }
        unsigned GetLoadingFrame() const { return LoadingFrame.load(std::memory_order_acquire); }
        bool IsCancelRequested() const { return LoadingCanceled.load(std::memory_order_acquire); }
        int GetTagCount() const { return TagCount; }
        const GMvMovieHeaderData& GetHeader() const { return Header; }
        GMvLoadUpdateSync* GetSync() const { return pSync.GetPtr(); }
        GMemoryHeap* GetHeap() const { return pHeap; }
        const char* GetFileURL() const { return FileURL.c_str(); }
        GMvDataAllocator* GetAllocator() { return &TagMemAllocator; }
        uint32_t FileAttributes = 0;
        // The main timeline's streaming sound.
        GMvSoundStreamDef* GetSoundStream() const { return pSoundStream.GetPtr(); }
        void SetSoundStream(GMvSoundStreamDef* stream) { pSoundStream = stream; }

    private:
        friend class GMvMovieDataDef;
        GMvMovieDataDef* pDataDef;  // not held
        GMemoryHeap* pHeap;
        GMemoryHeap* pImageHeap = nullptr;
        std::string FileURL;
        GMvMovieHeaderData Header;
        uint8_t* pMetadata = nullptr;
        unsigned MetadataSize = 0;
        std::atomic<int> LoadState{LS_LoadingNotStarted};
        std::atomic<unsigned> LoadingFrame{0};
        std::atomic<bool> LoadingCanceled{false};
        int TagCount = 0;
        GPtr<GMvLoadUpdateSync> pSync;
        DefBindingData BindData;
        int ResIndexCounter = 0;
        GPtr<GMvSoundStreamDef> pSoundStream;

        mutable GLock ResourceLock;
        // A movie registers thousands of characters at load: their nodes come
        // from blocks of a buffer rather than one heap call each. Nodes are
        // never erased, only overwritten, so the buffer grows with the ids.
        std::pmr::monotonic_buffer_resource ResourceNodes;
        std::pmr::unordered_map<uint32_t, GMvResourceHandle> Resources{&ResourceNodes};
        // Keyed by the lower-cased name; the value keeps the first spelling.
        std::unordered_map<std::string, std::pair<std::string, GMvResourceHandle>> Exports;
        std::unordered_map<uint32_t, std::string> ExportNames;

        mutable GLock FrameLock;
        // The read has warned of frames past the header's count.
        bool GrewPastHeader = false;
        std::vector<Frame> Playlist;
        std::vector<Frame> InitActionList;
        std::vector<Frame> SpriteFrames;
        int InitActionsCount = 0;
        std::unordered_map<std::string, unsigned> NamedFrames;  // lower-cased label
    };

    // When heap is null a "MovieData" heap is made for the definition and
    // released with its load task data.
    GMvMovieDataDef(const GMvResourceKey& key, MovieDataType type, const char* url, GMemoryHeap* heap = nullptr,
                    bool debugHeap = false, unsigned arena = 0);
    ~GMvMovieDataDef() override;

    // The key of one file as loaded with these states; modify time 0 when unknown.
    static GMvResourceKey CreateMovieFileKey(const char* url, int64_t modifyTime, GMvFileOpenerBase* opener,
                                             GMvImageCreator* imageCreator, GMvPreprocessParams* preprocessParams);

    bool IsValid() const { return pData != nullptr; }
    GMvResourceKey GetKey() override { return ResourceKey; }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_MovieDataDef); }
    unsigned GetVersion() const override { return unsigned(pData->Header.Version); }
    unsigned GetFrameCount() const override { return pData->Header.FrameCount; }
    Frame GetPlaylist(unsigned frame) const override { return pData->GetPlaylist(frame); }
    bool GetInitActions(Frame* frame, unsigned index) const override { return pData->GetInitActions(frame, index); }
    bool GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers) const override
    {
        return pData->GetLabeledFrame(label, frame, translateNumbers);
    }
    unsigned GetLoadingFrame() const override { return pData->GetLoadingFrame(); }
    GMvSoundStreamDef* GetSoundStream() const override { return pData ? pData->GetSoundStream() : nullptr; }
    void SetSoundStream(GMvSoundStreamDef* stream) override
    {
        if (pData) pData->SetSoundStream(stream);
    }
    uint32_t GetSWFFlags() const { return pData->Header.SWFFlags; }
    const char* GetFileURL() const { return pData->GetFileURL(); }
    MovieDataType GetDataType() const { return DataType; }
    uint32_t GetCharacterId() const { return 0x40000; }
    const char* GetResourceName() const;
    GMemoryHeap* GetResourceHeap() const { return pData->GetHeap(); }
    LoadTaskData* GetLoadTaskData() const { return pData; }

    // Frame label or number lookup; labels without regard to case.
    static bool TranslateFrameString(const std::unordered_map<std::string, unsigned>& labels, const char* text,
                                     unsigned* frame, bool translateNumbers);

private:
    GMvResourceKey ResourceKey;
    MovieDataType DataType;
    LoadTaskData* pData = nullptr;
};
