#pragma once

// The process-wide cache of state graphs read from Lua files, shared by path
// hash under a reference count, and the options files see as globals.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/singleton.h"
#include "stategraph/transition.h"

class LuaObject;

namespace StateGraph {

class cEventHandler;
class cState;
class cStateGraph;
struct sSubState;

// Told about each graph just before it is destroyed, while its actions still
// exist: whatever refers to those actions lets go of them.
class cStateGraphUnloadListener {
public:
    virtual ~cStateGraphUnloadListener() = default;
    virtual void OnStateGraphUnloading(const cStateGraph& graph) = 0;
};

class cStateGraphManager : public cSingleton<cStateGraphManager> {
public:
    cStateGraphManager();
    virtual ~cStateGraphManager();
    cStateGraphManager(const cStateGraphManager&) = delete;
    cStateGraphManager& operator=(const cStateGraphManager&) = delete;

    // Adds a reference to the graph of `path`, reading it first when needed.
    // Callers that join a load in progress on another thread wait for its
    // result; a request made from inside a parse returns true at once.
    bool LoadStateGraph(const char* path, const char* tableName);
    // The cached graph for a path hash, or null; adds no reference.
    const cStateGraph* GetStateGraph(uint32_t pathHash) const;
    // Drops one reference; the last one destroys the graph.
    void UnloadStateGraph(uint32_t pathHash);
    void UnloadStateGraph(const char* path);
    // Re-reads every cached graph. Replaced graphs are kept until the manager
    // goes, since components may still hold them.
    bool ReloadStateGraphs();
    // Files a graph built in code under its graph hash with one reference,
    // replacing any entry there (tools and tests that build graphs by hand).
    const cStateGraph* PublishStateGraph(std::unique_ptr<cStateGraph> graph);
    // The number of references held on a path hash; 0 when not cached.
    uint32_t GetReferenceCount(uint32_t pathHash) const;

    // Listeners are not owned; one must be removed before it goes.
    void AddUnloadListener(cStateGraphUnloadListener* listener);
    void RemoveUnloadListener(cStateGraphUnloadListener* listener);

    void SetLuaOption(std::string name, std::string value);
    void SetLuaOption(std::string name, float value);
    void ClearLuaOptions();
    std::map<std::string, float> GetLuaOptions() const;

    // Reads one file into a new graph without touching the cache.
    cStateGraph* LoadStateGraphLua(const char* path, const char* tableName);
    // The developer memory report.
    std::string MemoryReport() const;

    // The file reader, member by member.
    cStateGraph* ParseStateGraphLua(LuaObject& lua, const char* tableName);
    cState* ParseStateLua(LuaObject& lua, cStateGraph* graph);
    sSubState* ParseSubStateLua(const char* stateName, LuaObject& lua, cStateGraph* graph);
    void ParseCommonSubstateChildTables(sSubState* subState, const char* stateName, LuaObject& lua,
                                        cStateGraph* graph);
    cEventHandler* ParseEventLua(LuaObject& lua, cStateGraph* graph);
    cTransition* ParseTransitionLua(LuaObject& lua, cStateGraph* graph);

    // Changes whenever a graph may have been destroyed or replaced: a pointer
    // found under one generation is never used under another.
    static uint32_t GetGeneration() { return sGeneration.load(std::memory_order_acquire); }

    // Milliseconds spent reading graphs since last set to 0; loads add to it
    // from several threads.
    std::atomic<float> mLoadTime{0.0f};

private:
    struct sEntry {
        std::unique_ptr<cStateGraph> mGraph;
        uint32_t mCount = 0;
    };
    struct sLoad {
        std::thread::id mLoader;
        uint32_t mRequesters = 0;
        bool mDone = false;
        bool mResult = false;
    };

    void AddLoadTime(float milliseconds);
    void NotifyUnloading(const cStateGraph& graph);

    static std::atomic<uint32_t> sGeneration;

    mutable std::recursive_mutex mLock;
    std::condition_variable_any mLoadDone;
    std::map<uint32_t, sEntry> mGraphs;
    std::map<uint32_t, std::shared_ptr<sLoad>> mLoadsInProgress;
    std::vector<std::unique_ptr<cStateGraph>> mRetired;
    std::vector<cStateGraphUnloadListener*> mUnloadListeners;
    std::map<std::string, std::string> mStringOptions;
    std::map<std::string, float> mNumberOptions;
};

}  // namespace StateGraph
