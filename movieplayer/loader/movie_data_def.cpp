#include "movieplayer/loader/movie_data_def.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/edit_text_def.h"
#include "movieplayer/loader/load_process.h"

namespace {

std::string Folded(const char* text)
{
    std::string s(text ? text : "");
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

void GMvTimelineDef::Frame::DestroyTags()
{
    for (unsigned i = 0; i < TagCount; ++i)
        if (pTagPtrList[i]) pTagPtrList[i]->~GASExecuteTag();
    pTagPtrList = nullptr;
    TagCount = 0;
}

// GMvMovieDataDef

GMvMovieDataDef::GMvMovieDataDef(const GMvResourceKey& key, MovieDataType type, const char* url, GMemoryHeap* heap,
                                 bool debugHeap, unsigned arena)
    : ResourceKey(key), DataType(type)
{
    bool ownHeap = false;
    if (!heap) {
        const char* shortName = G_GetShortFilename(url ? url : "");
        std::string name = std::string("MovieData \"") + (shortName ? shortName : "") + "\"";
        GMemoryHeap::HeapDesc desc;
        desc.Flags = GMemoryHeap::HeapFlag_FixedGranularity | (debugHeap ? GMemoryHeap::HeapFlag_DebugHeap : 0);
        desc.MinAlign = 16;
        desc.Granularity = 8192;
        desc.Reserve = 0;
        desc.Threshold = 0xFFFFFFFFu;
        desc.Limit = 0;
        desc.HeapId = 4;
        desc.Arena = arena;
        heap = GMemory::pGlobalHeap ? GMemory::pGlobalHeap->CreateHeap(name.c_str(), desc) : nullptr;
        if (!heap) return;
        ownHeap = true;
    }
    pData = new (heap) LoadTaskData(this, url, heap);
    if (ownHeap) {
        if (pData)
            heap->ReleaseOnFree(pData);
        else
            heap->Release();
    }
}

GMvMovieDataDef::~GMvMovieDataDef()
{
    if (pData) {
        pData->OnMovieDataDefRelease();
        pData->pDataDef = nullptr;
        pData->Release();
    }
}

const char* GMvMovieDataDef::GetResourceName() const
{
    return G_GetShortFilename(pData->GetFileURL());
}

bool GMvMovieDataDef::TranslateFrameString(const std::unordered_map<std::string, unsigned>& labels, const char* text,
                                           unsigned* frame, bool translateNumbers)
{
    if (!text || !*text) return false;
    if (translateNumbers) {
        bool digits = false, number = true;
        for (const char* p = text; *p; ++p) {
            const char c = *p;
            if (c >= '0' && c <= '9')
                digits = true;
            else if ((c == '+' || c == '-') && !digits)
                continue;
            else if (c == ' ' || c == '\t')
                continue;
            else {
                number = false;
                break;
            }
        }
        if (number) {
            char* end = nullptr;
            const double value = G_strtod(text, &end);
            if (end == text || *end != 0) return false;
            // Frame numbers count from 1; "0" gives the all-ones frame.
            const double truncated = value < 0 ? -std::floor(-value) : std::floor(value);
            const int64_t n = truncated >= 4294967296.0 || truncated <= -4294967296.0 ? 0 : int64_t(truncated);
            *frame = unsigned(uint32_t(n) - 1u);
            return true;
        }
    }
    auto it = labels.find(Folded(text));
    if (it == labels.end()) return false;
    *frame = it->second;
    return true;
}

// GMvMovieDataDef::LoadTaskData

GMvMovieDataDef::LoadTaskData::LoadTaskData(GMvMovieDataDef* dataDef, const char* url, GMemoryHeap* heap)
    : LoadTaskDataBase(heap), pDataDef(dataDef), pHeap(heap), FileURL(url ? url : "")
{
    pSync = GPtr<GMvLoadUpdateSync>::Adopt(new GMvLoadUpdateSync());
    // Every movie answers the built-in empty clip and empty text field.
    GMvSpriteDef* sprite = new (heap) GMvSpriteDef(dataDef);
    if (sprite) {
        sprite->InitEmptyClipDef();
        AddResource(EmptySpriteId, sprite);
        sprite->Release();
    }
    GMvEditTextCharacterDef* text = new (heap) GMvEditTextCharacterDef();
    if (text) {
        text->InitEmptyTextDef();
        AddResource(EmptyEditTextId, text);
        text->Release();
    }
}

GMvMovieDataDef::LoadTaskData::~LoadTaskData()
{
    for (Frame& f : Playlist) f.DestroyTags();
    for (Frame& f : InitActionList) f.DestroyTags();
    for (Frame& f : SpriteFrames) f.DestroyTags();
    // Records live in the allocator: only their destructors run.
    for (GMvImportData* p = BindData.Imports.First(); p;) {
        GMvImportData* next = p->pNext.load(std::memory_order_relaxed);
        p->~GMvImportData();
        p = next;
    }
    for (GMvResourceDataNode* p = BindData.Resources.First(); p;) {
        GMvResourceDataNode* next = p->pNext.load(std::memory_order_relaxed);
        p->~GMvResourceDataNode();
        p = next;
    }
    for (GMvFontDataUseNode* p = BindData.Fonts.First(); p;) {
        GMvFontDataUseNode* next = p->pNext.load(std::memory_order_relaxed);
        p->~GMvFontDataUseNode();
        p = next;
    }
    Resources.clear();
    Exports.clear();
    if (pMetadata) GMemoryHeap::Free(pMetadata);
    if (pImageHeap) pImageHeap->Release();
}

void GMvMovieDataDef::LoadTaskData::BeginSWFLoading(const GMvSWFProcessInfo& header)
{
    Header.FileLength = header.FileLength;
    Header.Version = int32_t(header.FileVersion);
    Header.FrameRect = header.FrameSize;
    Header.FPS = header.FrameRate;
    Header.FrameCount = header.FrameCount;
    Header.SWFFlags = header.HeaderFlags;
    Header.ExporterInfo = header.Exporter;
    UpdateLoadState(GetLoadingFrame(), LS_LoadingFrames);
}

void GMvMovieDataDef::LoadTaskData::UpdateLoadState(unsigned loadingFrame, MovieLoadState state)
{
    GMutex::Locker lock(&pSync->Mutex);
    LoadingFrame.store(loadingFrame, std::memory_order_release);
    LoadState.store(state, std::memory_order_release);
    pSync->WaitCondition.NotifyAll();
}

void GMvMovieDataDef::LoadTaskData::NotifyFrameUpdated()
{
    GMutex::Locker lock(&pSync->Mutex);
    pSync->WaitCondition.NotifyAll();
}

void GMvMovieDataDef::LoadTaskData::WaitForFrame(unsigned frame)
{
    GMutex::Locker lock(&pSync->Mutex);
    while (GetLoadState() <= LS_LoadingFrames && frame >= GetLoadingFrame()) pSync->WaitCondition.Wait(&pSync->Mutex);
}

void GMvMovieDataDef::LoadTaskData::WaitForLoadFinish()
{
    GMutex::Locker lock(&pSync->Mutex);
    if (GetLoadState() > LS_LoadingFrames) return;
    while (!pSync->LoadFinished) pSync->WaitCondition.Wait(&pSync->Mutex);
}

void GMvMovieDataDef::LoadTaskData::SetLoadFinished()
{
    GMutex::Locker lock(&pSync->Mutex);
    pSync->LoadFinished = true;
    pSync->WaitCondition.NotifyAll();
}

void GMvMovieDataDef::LoadTaskData::OnMovieDataDefRelease()
{
    if (GetLoadState() <= LS_LoadingFrames) LoadingCanceled.store(true, std::memory_order_release);
}

void GMvMovieDataDef::LoadTaskData::AddResource(uint32_t id, GMvResource* resource)
{
    AddResource(id, GMvResourceHandle(resource));
}

void GMvMovieDataDef::LoadTaskData::AddResource(uint32_t id, GMvResourceHandle handle)
{
    // A handle replaced here is released after the lock.
    GLock::Locker lock(&ResourceLock);
    Resources.insert_or_assign(id, std::move(handle));
}

GMvResourceHandle GMvMovieDataDef::LoadTaskData::AddNewResourceHandle(uint32_t id)
{
    GLock::Locker lock(&ResourceLock);
    GMvResourceHandle handle(ResIndexCounter++);
    Resources[id] = handle;
    return handle;
}

bool GMvMovieDataDef::LoadTaskData::GetResourceHandle(GMvResourceHandle* handle, uint32_t id) const
{
    GLock::Locker lock(&ResourceLock);
    auto it = Resources.find(id);
    if (it == Resources.end()) return false;
    *handle = it->second;
    return true;
}

GMvFont* GMvMovieDataDef::LoadTaskData::GetFontData(uint32_t id) const
{
    for (GMvFontDataUseNode* p = BindData.Fonts.First(); p; p = p->pNext.load(std::memory_order_acquire))
        if (p->Id == id) return p->GetFont();
    return nullptr;
}

void GMvMovieDataDef::LoadTaskData::ExportResource(const char* name, uint32_t id, const GMvResourceHandle& handle)
{
    if (!name) return;
    GLock::Locker lock(&ResourceLock);
    auto it = Exports.find(Folded(name));
    if (it != Exports.end())
        it->second.second = handle;  // the first spelling stays
    else
        it = Exports.emplace(Folded(name), std::make_pair(std::string(name), handle)).first;
    ExportNames[id] = it->second.first;
}

bool GMvMovieDataDef::LoadTaskData::GetExportedResource(GMvResourceHandle* handle, const char* name) const
{
    GLock::Locker lock(&ResourceLock);
    auto it = Exports.find(Folded(name));
    if (it == Exports.end()) return false;
    *handle = it->second.second;
    return true;
}

const char* GMvMovieDataDef::LoadTaskData::GetNameOfExportedResource(uint32_t id) const
{
    GLock::Locker lock(&ResourceLock);
    auto it = ExportNames.find(id);
    return it == ExportNames.end() ? nullptr : it->second.c_str();
}

uint32_t GMvMovieDataDef::LoadTaskData::GetExportedResourceIdByName(const char* name) const
{
    if (!name) return GMvResourceId::InvalidId;
    GLock::Locker lock(&ResourceLock);
    for (const auto& [id, exported] : ExportNames)
        if (exported == name) return id;
    return GMvResourceId::InvalidId;
}

unsigned GMvMovieDataDef::LoadTaskData::GetInitActionListSize() const
{
    GLock::Locker lock(&FrameLock);
    return unsigned(InitActionList.size());
}

unsigned GMvMovieDataDef::LoadTaskData::GetInitActionCount() const
{
    GLock::Locker lock(&FrameLock);
    unsigned n = 0;
    for (const Frame& f : InitActionList) n += f.TagCount > 0;
    return n;
}

bool GMvMovieDataDef::LoadTaskData::GetInitActions(Frame* frame, unsigned index) const
{
    GLock::Locker lock(&FrameLock);
    if (index >= InitActionList.size()) return false;
    *frame = InitActionList[index];
    return true;
}

GMvTimelineDef::Frame GMvMovieDataDef::LoadTaskData::GetPlaylist(unsigned index) const
{
    GLock::Locker lock(&FrameLock);
    // Out of range is an empty frame, not a read past the table.
    return index < Playlist.size() ? Playlist[index] : Frame();
}

bool GMvMovieDataDef::LoadTaskData::GetLabeledFrame(const char* label, unsigned* frame, bool translateNumbers) const
{
    GLock::Locker lock(&FrameLock);
    return TranslateFrameString(NamedFrames, label, frame, translateNumbers);
}

void GMvMovieDataDef::LoadTaskData::AddFrameName(const char* label, GMvLog*)
{
    if (!label) return;
    GLock::Locker lock(&FrameLock);
    NamedFrames[Folded(label)] = GetLoadingFrame();
}

void GMvMovieDataDef::LoadTaskData::SetLoadingPlaylistFrame(const Frame& frame, GMvLog*)
{
    GLock::Locker lock(&FrameLock);
    const unsigned at = GetLoadingFrame();
    if (at < Playlist.size()) Playlist[at] = frame;
}

void GMvMovieDataDef::LoadTaskData::SetLoadingInitActionFrame(const Frame& frame, GMvLog*)
{
    GLock::Locker lock(&FrameLock);
    const unsigned at = GetLoadingFrame();
    if (at < InitActionList.size()) {
        InitActionList[at] = frame;
        ++InitActionsCount;
    }
}

void GMvMovieDataDef::LoadTaskData::SetMetadata(const uint8_t* bytes, unsigned length)
{
    uint8_t* copy = length ? static_cast<uint8_t*>(pHeap->Alloc(length)) : nullptr;
    if (length && !copy) return;
    if (copy) std::memcpy(copy, bytes, length);
    // An earlier copy stays in the heap until the data goes.
    pMetadata = copy;
    MetadataSize = length;
}

unsigned GMvMovieDataDef::LoadTaskData::GetMetadata(uint8_t* buffer, unsigned size) const
{
    if (!buffer) return MetadataSize;
    const unsigned n = std::min(size, MetadataSize);
    if (n) std::memcpy(buffer, pMetadata, n);
    return n;
}

GMemoryHeap* GMvMovieDataDef::LoadTaskData::GetImageHeap()
{
    if (!pImageHeap) {
        GMemoryHeap::HeapDesc desc;
        desc.Flags = GMemoryHeap::HeapFlag_FixedGranularity;
        desc.MinAlign = 32;
        desc.Granularity = 4096;
        desc.Reserve = 0;
        desc.Threshold = 0xFFFFFFFFu;
        desc.Limit = 0;
        desc.HeapId = 7;
        desc.Arena = 0;
        pImageHeap = pHeap->CreateHeap("_Images", desc);
    }
    return pImageHeap;
}

void GMvMovieDataDef::LoadTaskData::InitEmptyMovieDef()
{
    {
        GLock::Locker lock(&FrameLock);
        Playlist.assign(Header.FrameCount, Frame());
        InitActionList.assign(Header.FrameCount, Frame());
        InitActionsCount = 0;
    }
    UpdateLoadState(Header.FrameCount, LS_LoadFinished);
}

void GMvMovieDataDef::LoadTaskData::SetPlaylistFrame(unsigned index, const Frame& frame)
{
    GLock::Locker lock(&FrameLock);
    if (index < Playlist.size()) Playlist[index] = frame;
}

void GMvMovieDataDef::LoadTaskData::InitImageFileMovieDef(uint32_t fileLength, GMvResource* imageResource, bool,
                                                          unsigned width, unsigned height)
{
    Header.FrameRect = GRect<float>(0, 0, float(width) * 20.0f, float(height) * 20.0f);
    Header.FileLength = fileLength;
    Header.FrameCount = 1;
    Header.Version = 0;
    Header.FPS = 1.0f;
    if (imageResource) AddResource(0, imageResource);
    InitEmptyMovieDef();
}
