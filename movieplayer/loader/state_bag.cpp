#include "movieplayer/loader/state_bag.h"

#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/loader/file_format.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/text_clipboard.h"
#include "movieplayer/loader/text_key_map.h"
#include "movieplayer/loader/parse_control.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/zlib_support.h"

// GMvStateBag: forwards to the bag that holds the states.

void GMvStateBag::SetState(unsigned type, GMvState* state)
{
    if (GMvStateBag* impl = GetStateBagImpl()) impl->SetState(type, state);
}

GMvState* GMvStateBag::GetStateAddRef(unsigned type) const
{
    GMvStateBag* impl = GetStateBagImpl();
    return impl ? impl->GetStateAddRef(type) : nullptr;
}

void GMvStateBag::GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const
{
    if (GMvStateBag* impl = GetStateBagImpl()) impl->GetStatesAddRef(states, types, count);
}

GFile* GMvStateBag::OpenFileEx(const char* url, GMvLog* log) const
{
    GPtr<GMvFileOpenerBase> opener =
        GPtr<GMvFileOpenerBase>::Adopt(static_cast<GMvFileOpenerBase*>(GetStateAddRef(GMvState_FileOpener)));
    if (!opener) {
        if (log) log->LogError("Error: GMvLoader failed to open '%s', GMvFileOpener not installed\n", url);
        return nullptr;
    }
    return opener->OpenFileEx(url, log, GFileConstants::Open_Read | GFileConstants::Open_Buffered, 0666);
}

GFile* GMvStateBag::OpenFile(const char* url) const
{
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(GetLogAddRef());
    return OpenFileEx(url, log.GetPtr());
}

// GMvStateBagImpl

GMvStateBagImpl::GMvStateBagImpl(GMvStateBagImpl* parent) : pParentBag(parent) {}

GMvStateBagImpl::~GMvStateBagImpl()
{
    for (auto& entry : States) entry.second->Release();
}

void GMvStateBagImpl::SetState(unsigned type, GMvState* state)
{
    GMvState* released = nullptr;
    {
        GLock::Locker lock(&Lock);
        // A state is stored under its own type, whatever the caller says.
        const unsigned key = state ? unsigned(state->GetStateType()) : type;
        auto it = States.find(key);
        if (state) {
            state->AddRef();
            if (it != States.end()) {
                released = it->second;
                it->second = state;
            } else {
                States.emplace(key, state);
            }
        } else if (it != States.end()) {
            released = it->second;
            States.erase(it);
        }
    }
    if (released) released->Release();
}

GMvState* GMvStateBagImpl::GetStateAddRef(unsigned type) const
{
    {
        GLock::Locker lock(&Lock);
        auto it = States.find(type);
        if (it != States.end()) {
            it->second->AddRef();
            return it->second;
        }
    }
    // The parent is asked after this bag's lock is released.
    return pParentBag ? pParentBag->GetStateAddRef(type) : nullptr;
}

void GMvStateBagImpl::GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const
{
    bool missing = false;
    {
        GLock::Locker lock(&Lock);
        for (unsigned i = 0; i < count; ++i) {
            if (states[i]) continue;
            auto it = States.find(types[i]);
            if (it != States.end()) {
                it->second->AddRef();
                states[i] = it->second;
            } else {
                missing = true;
            }
        }
    }
    if (missing && pParentBag) pParentBag->GetStatesAddRef(states, types, count);
}

void GMvStateBagImpl::CopyStatesFrom(GMvStateBagImpl* source)
{
    GLock::Locker lockThis(&Lock);
    GLock::Locker lockSource(&source->Lock);
    for (auto& entry : source->States) {
        entry.second->AddRef();
        auto it = States.find(entry.first);
        if (it != States.end()) {
            it->second->Release();
            it->second = entry.second;
        } else {
            States.emplace(entry.first, entry.second);
        }
    }
}

// GMvLoaderImpl

GMvLoaderImpl::GMvLoaderImpl(GMvResourceLib* resourceLib, bool debugHeap) : HeapDebugging(debugHeap)
{
    TaskRoot.pTask = nullptr;
    TaskRoot.pPrev = TaskRoot.pNext = &TaskRoot;
    if (resourceLib) pWeakResourceLib = resourceLib->GetWeakLib();
    pStateBag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    if (!pStateBag) return;
    InitDefaultStates();
    auto set = [this](GMvState* state) {
        if (!state) return;
        pStateBag->SetState(state->GetStateType(), state);
        state->Release();
    };
    set(new GMvImageCreator(false));
    set(new GMvTextClipboard());
    GMvTextKeyMap* keyMap = new GMvTextKeyMap();
    set(keyMap ? keyMap->InitDefaultKeyMap() : nullptr);
}

GMvLoaderImpl::GMvLoaderImpl(GMvLoaderImpl* source)
    : pWeakResourceLib(source->pWeakResourceLib),
      HeapDebugging(source->HeapDebugging),
      pTagLoaders(source->pTagLoaders),
      pInstanceCreator(source->pInstanceCreator)
{
    TaskRoot.pTask = nullptr;
    TaskRoot.pPrev = TaskRoot.pNext = &TaskRoot;
    pStateBag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    if (!pStateBag) return;
    if (source->pStateBag)
        pStateBag->CopyStatesFrom(source->pStateBag.GetPtr());
    else
        InitDefaultStates();
}

void GMvLoaderImpl::InitDefaultStates()
{
    GMvState* log = new GMvLog();
    if (log) {
        pStateBag->SetState(GMvState_Log, log);
        log->Release();
    }
}

GMvLoaderImpl::~GMvLoaderImpl()
{
    CancelLoading();
    // Tasks that outlive the loader find no node of theirs.
    GLock::Locker lock(&TaskRegistryLock);
    while (TaskRoot.pNext != &TaskRoot) {
        TaskNode* node = TaskRoot.pNext;
        TaskRoot.pNext = node->pNext;
        node->pNext->pPrev = &TaskRoot;
        delete node;
    }
}

void GMvLoaderImpl::SetWeakLib(GMvResourceWeakLib* lib)
{
    pWeakResourceLib = lib;
}

GMvLog* GMvLoaderImpl::GetLog() const
{
    // The bag keeps the log alive while it is installed.
    GMvState* log = pStateBag ? pStateBag->GetStateAddRef(GMvState_Log) : nullptr;
    if (log) log->Release();
    return static_cast<GMvLog*>(log);
}

void GMvLoaderImpl::RegisterLoadProcess(GMvTask* task)
{
    TaskNode* node = new TaskNode{task, nullptr, nullptr};
    GLock::Locker lock(&TaskRegistryLock);
    node->pPrev = TaskRoot.pPrev;
    node->pNext = &TaskRoot;
    TaskRoot.pPrev->pNext = node;
    TaskRoot.pPrev = node;
}

void GMvLoaderImpl::UnRegisterLoadProcess(GMvTask* task)
{
    GLock::Locker lock(&TaskRegistryLock);
    for (TaskNode* node = TaskRoot.pNext; node != &TaskRoot; node = node->pNext) {
        if (node->pTask != task) continue;
        node->pPrev->pNext = node->pNext;
        node->pNext->pPrev = node->pPrev;
        delete node;
        return;
    }
}

unsigned GMvLoaderImpl::GetRegisteredTaskCount() const
{
    GLock::Locker lock(&TaskRegistryLock);
    unsigned n = 0;
    for (const TaskNode* node = TaskRoot.pNext; node != &TaskRoot; node = node->pNext) ++n;
    return n;
}

void GMvLoaderImpl::CancelLoading()
{
    if (!pStateBag) return;
    GPtr<GMvTaskManager> manager =
        GPtr<GMvTaskManager>::Adopt(static_cast<GMvTaskManager*>(pStateBag->GetStateAddRef(GMvState_TaskManager)));
    if (!manager) return;
    GLock::Locker lock(&TaskRegistryLock);
    while (TaskRoot.pNext != &TaskRoot) {
        TaskNode* node = TaskRoot.pNext;
        TaskRoot.pNext = node->pNext;
        node->pNext->pPrev = &TaskRoot;
        GMvTask* task = node->pTask;
        delete node;
        manager->AbandonTask(task);
    }
}

int GMvLoaderImpl::DetectFileFormat(GFile* file)
{
    return GMvDetectFileFormat(file);
}

// GMvLoader

GMvLoader::GMvLoader(const LoaderConfig& config)
{
    InitLoader(config);
}

GMvLoader::GMvLoader(GMvFileOpenerBase* opener, GMvZlibSupportBase* zlib, GMvJpegSupportBase* jpeg,
                     MeshCacheManagerMaker meshCacheManager)
{
    LoaderConfig config;
    config.Opener = opener;
    config.Zlib = zlib;
    config.Jpeg = jpeg;
    config.CreateMeshCacheManager = meshCacheManager;
    InitLoader(config);
}

GMvLoader::GMvLoader(const GMvLoader& other)
    : GMvStateBag(), pResourceLib(other.pResourceLib), DefaultLoadFlags(other.DefaultLoadFlags)
{
    if (other.pImpl) pImpl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(other.pImpl.GetPtr()));
}

GMvLoader::~GMvLoader() = default;

void GMvLoader::InitLoader(const LoaderConfig& config)
{
    DefaultLoadFlags = config.DefaultLoadFlags;
    const bool debugHeap = (DefaultLoadFlags & LoadHeapDebugging) != 0;
    pResourceLib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(debugHeap));
    pImpl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(pResourceLib.GetPtr(), debugHeap));
    if (!pImpl) return;
    auto set = [this](unsigned type, GMvState* state) { SetState(type, state); };
    set(GMvState_FileOpener, config.Opener.GetPtr());
    GMvParseControl* parse = new GMvParseControl(0);
    set(GMvState_ParseControl, parse);
    if (parse) parse->Release();
    set(GMvState_ZlibSupport, config.Zlib.GetPtr());
    set(GMvState_JpegSupport, config.Jpeg.GetPtr());
    if (config.CreateMeshCacheManager) {
        GMvState* meshes = config.CreateMeshCacheManager(debugHeap);
        set(GMvState_MeshCacheManager, meshes);
        if (meshes) meshes->Release();
    }
    if (config.CreateFontCacheManager) {
        GMvState* fonts = config.CreateFontCacheManager(debugHeap);
        set(GMvState_FontCacheManager, fonts);
        if (fonts) fonts->Release();
    }
}

void GMvLoader::SetState(unsigned type, GMvState* state)
{
    if (pImpl) pImpl->SetState(type, state);
}

GMvState* GMvLoader::GetStateAddRef(unsigned type) const
{
    return pImpl ? pImpl->GetStateAddRef(type) : nullptr;
}

void GMvLoader::GetStatesAddRef(GMvState** states, const unsigned* types, unsigned count) const
{
    if (pImpl) pImpl->GetStatesAddRef(states, types, count);
}

bool GMvLoader::CheckTagLoader(int tagCode) const
{
    if (!pImpl) return false;
    const GMvTagLoaderTables* tables = pImpl->GetTagLoaderTables();
    return (tables ? *tables : GMvTagLoaderTables::Default()).Find(tagCode) != nullptr;
}

void GMvLoader::SetResourceLib(GMvResourceLib* lib)
{
    if (!pImpl || !lib) return;
    pResourceLib = lib;
    pImpl->SetWeakLib(lib->GetWeakLib());
}

void GMvLoader::UnpinAll()
{
    if (pResourceLib && pResourceLib->GetWeakLib()) pResourceLib->GetWeakLib()->UnpinAll();
}

void GMvLoader::CancelLoading()
{
    if (pImpl) pImpl->CancelLoading();
}
