#pragma once

// Placeholder of the state-graph manager until graph files are loaded: the
// Lua options the shell sets, and a by-hash table of graphs that callers
// publish themselves. No file is read here.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/singleton.h"
#include "stategraph/transition.h"

namespace StateGraph {

class cStateGraph;

class cStateGraphManager : public cSingleton<cStateGraphManager> {
public:
    cStateGraphManager();
    virtual ~cStateGraphManager();

    void ClearLuaOptions() { mLuaOptions.clear(); }
    void SetLuaOption(std::string name, float value) { mLuaOptions[std::move(name)] = value; }
    const std::map<std::string, float>& GetLuaOptions() const { return mLuaOptions; }

    // The graph filed under the hash, or null.
    const cStateGraph* GetStateGraph(uint32_t graphHash) const;
    // Files a built graph under its graph hash, destroying one already there.
    const cStateGraph* PublishStateGraph(std::unique_ptr<cStateGraph> graph);
    // Destroys the graph filed under the hash; false when there is none.
    bool UnloadStateGraph(uint32_t graphHash);

    // Changes whenever a graph may have been destroyed: a pointer found under
    // one generation is never used under another.
    static uint32_t GetGeneration() { return sGeneration.load(std::memory_order_acquire); }

    float mLoadTime = 0.0f;  // accumulated state-graph load time

private:
    static std::atomic<uint32_t> sGeneration;

    std::map<std::string, float> mLuaOptions;
    mutable std::recursive_mutex mLock;
    std::map<uint32_t, std::unique_ptr<cStateGraph>> mGraphs;
};

}  // namespace StateGraph
