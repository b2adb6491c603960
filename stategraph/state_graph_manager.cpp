#include "stategraph/state_graph_manager.h"

#include <algorithm>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/memory_manager.h"
#include "foundation/string_builder.h"
#include "foundation/timer.h"
#include "sim/drask_character_control_values.h"
#include "stategraph/action_factory.h"
#include "stategraph/state_graph.h"

namespace StateGraph {

std::atomic<uint32_t> cStateGraphManager::sGeneration{1};

namespace {
// Loads this thread is running. A load started from inside a parse never
// waits for another thread's load: two threads whose graphs name each other
// would otherwise wait on each other for ever.
thread_local int tLoadsOnThisThread = 0;
}  // namespace

cStateGraphManager::cStateGraphManager() = default;

cStateGraphManager::~cStateGraphManager()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (const auto& [hash, entry] : mGraphs)
        if (entry.mGraph) NotifyUnloading(*entry.mGraph);
    for (const auto& graph : mRetired) NotifyUnloading(*graph);
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
    mGraphs.clear();
    mRetired.clear();
}

void cStateGraphManager::AddUnloadListener(cStateGraphUnloadListener* listener)
{
    if (!listener) return;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (std::find(mUnloadListeners.begin(), mUnloadListeners.end(), listener) == mUnloadListeners.end())
        mUnloadListeners.push_back(listener);
}

void cStateGraphManager::RemoveUnloadListener(cStateGraphUnloadListener* listener)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mUnloadListeners.erase(std::remove(mUnloadListeners.begin(), mUnloadListeners.end(), listener),
                           mUnloadListeners.end());
}

void cStateGraphManager::NotifyUnloading(const cStateGraph& graph)
{
    // A copy: a listener may remove itself while being told.
    const std::vector<cStateGraphUnloadListener*> listeners = mUnloadListeners;
    for (cStateGraphUnloadListener* listener : listeners) listener->OnStateGraphUnloading(graph);
}

bool cStateGraphManager::LoadStateGraph(const char* path, const char* tableName)
{
    if (!path) return false;
    const uint32_t hash = Util::HashI(path);
    std::shared_ptr<sLoad> load;
    {
        std::unique_lock<std::recursive_mutex> guard(mLock);
        const auto cached = mGraphs.find(hash);
        if (cached != mGraphs.end()) {
            ++cached->second.mCount;
            return true;
        }
        const auto running = mLoadsInProgress.find(hash);
        if (running != mLoadsInProgress.end()) {
            std::shared_ptr<sLoad> other = running->second;
            ++other->mRequesters;
            if (other->mLoader == std::this_thread::get_id() || tLoadsOnThisThread > 0) return true;
            mLoadDone.wait(guard, [&] { return other->mDone; });
            return other->mResult;
        }
        load = std::make_shared<sLoad>();
        load->mLoader = std::this_thread::get_id();
        load->mRequesters = 1;
        mLoadsInProgress[hash] = load;
    }

    // Read with no lock held: the parse may load further graphs.
    ++tLoadsOnThisThread;
    std::unique_ptr<cStateGraph> graph(LoadStateGraphLua(path, tableName));
    --tLoadsOnThisThread;

    std::lock_guard<std::recursive_mutex> guard(mLock);
    mLoadsInProgress.erase(hash);
    load->mDone = true;
    load->mResult = graph != nullptr;
    if (graph) {
        sEntry& entry = mGraphs[hash];
        entry.mGraph = std::move(graph);
        entry.mCount = load->mRequesters;
    }
    mLoadDone.notify_all();
    return load->mResult;
}

const cStateGraph* cStateGraphManager::GetStateGraph(uint32_t pathHash) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const auto it = mGraphs.find(pathHash);
    return it == mGraphs.end() ? nullptr : it->second.mGraph.get();
}

uint32_t cStateGraphManager::GetReferenceCount(uint32_t pathHash) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const auto it = mGraphs.find(pathHash);
    return it == mGraphs.end() ? 0 : it->second.mCount;
}

void cStateGraphManager::UnloadStateGraph(uint32_t pathHash)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const auto it = mGraphs.find(pathHash);
    if (it == mGraphs.end()) return;
    if (--it->second.mCount != 0) return;
    NotifyUnloading(*it->second.mGraph);
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
    mGraphs.erase(it);
}

void cStateGraphManager::UnloadStateGraph(const char* path)
{
    UnloadStateGraph(Util::HashI(path));
}

const cStateGraph* cStateGraphManager::PublishStateGraph(std::unique_ptr<cStateGraph> graph)
{
    if (!graph) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    sEntry& entry = mGraphs[graph->mGraphHash];
    if (entry.mGraph) {
        sGeneration.fetch_add(1, std::memory_order_acq_rel);
        mRetired.push_back(std::move(entry.mGraph));
    }
    entry.mGraph = std::move(graph);
    entry.mCount = 1;
    return entry.mGraph.get();
}

bool cStateGraphManager::ReloadStateGraphs()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Loads the parses start must not wait while this thread holds the lock.
    ++tLoadsOnThisThread;
    bool ok = true;
    for (auto& [hash, entry] : mGraphs) {
        const std::string path = entry.mGraph->mFilePath;
        const std::string table = entry.mGraph->mTableName;
        std::unique_ptr<cStateGraph> fresh(LoadStateGraphLua(path.c_str(), table.c_str()));
        if (!fresh) {
            ok = false;
            continue;
        }
        // Components may still hold the old graph: retire it rather than delete it.
        mRetired.push_back(std::move(entry.mGraph));
        entry.mGraph = std::move(fresh);
        sGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    --tLoadsOnThisThread;
    return ok;
}

void cStateGraphManager::SetLuaOption(std::string name, std::string value)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mStringOptions[std::move(name)] = std::move(value);
}

void cStateGraphManager::SetLuaOption(std::string name, float value)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mNumberOptions[std::move(name)] = value;
}

void cStateGraphManager::ClearLuaOptions()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mStringOptions.clear();
    mNumberOptions.clear();
}

std::map<std::string, float> cStateGraphManager::GetLuaOptions() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mNumberOptions;
}

void cStateGraphManager::AddLoadTime(float milliseconds)
{
    float seen = mLoadTime.load(std::memory_order_relaxed);
    while (!mLoadTime.compare_exchange_weak(seen, seen + milliseconds, std::memory_order_relaxed)) {
    }
}

cStateGraph* cStateGraphManager::LoadStateGraphLua(const char* path, const char* tableName)
{
    if (!path || !tableName) return nullptr;
    cTimer timer;
    LuaObject lua;
    lua.NewState(DefaultLibTypes);
    lua_State* state = lua.GetState();
    if (!state) return nullptr;
    std::map<std::string, std::string> strings;
    std::map<std::string, float> numbers;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        strings = mStringOptions;
        numbers = mNumberOptions;
    }
    for (const auto& [name, text] : strings) {
        lua_pushlstring(state, name.data(), name.size());
        lua_pushlstring(state, text.data(), text.size());
        lua_rawset(state, LuaCompat::kGlobalsIndex);
    }
    for (const auto& [name, value] : numbers) {
        const std::string global = "SGVARS_" + name;
        lua_pushlstring(state, global.data(), global.size());
        lua_pushnumber(state, lua_Number(value));
        lua_rawset(state, LuaCompat::kGlobalsIndex);
    }
    // Controls and check types by name, so that a graph reads as it acts.
    for (const Sim::sDataConstant& constant : Sim::GetControlDataConstants()) {
        lua_pushstring(state, constant.mName);
        lua_pushnumber(state, lua_Number(constant.mValue));
        lua_rawset(state, LuaCompat::kGlobalsIndex);
    }
    if (!lua.DoFile(path)) {
        db::Log(db::GAME_ID, "Could not load file %s", path);
        return nullptr;
    }
    const double runSeconds = timer.GetElapsedSeconds();
    timer.Reset();
    MemoryManager::PushAllocID(Util::HashI(path));
    cStateGraph* graph = ParseStateGraphLua(lua, tableName);
    MemoryManager::PopAllocID();
    const double parseSeconds = timer.GetElapsedSeconds();
    if (graph) {
        graph->mFilePath = path;
        graph->mGraphHash = Util::HashI(path);
    }
    AddLoadTime(float((runSeconds + parseSeconds) * 1000.0));
    return graph;
}

std::string cStateGraphManager::MemoryReport() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    cStringBuilder out(256);
    out << "Stategraph Memory Report\n" << "main\tsoa\tstates\ttransitions\n";
    unsigned grandTotal = 0;
    for (const auto& [hash, entry] : mGraphs) {
        unsigned total = 0, small = 0;
        MemoryManager::GetTotalAllocSize(hash, total, small);
        grandTotal += total;
        out << entry.mGraph->mFilePath << "\t" << total << "\t" << small << "\t"
            << unsigned(entry.mGraph->mStates.size()) << "\t" << unsigned(entry.mGraph->mTransitions.size()) << "\n";
    }
    out << "Grand Total " << grandTotal << "\n";
    if (const Sim::SimActionFactory* factory = Sim::SimActionFactory::mTheFactory) factory->MemReport(out);
    return out.c_str();
}

}  // namespace StateGraph
