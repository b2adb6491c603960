#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "stategraph/sim_action.h"

class LuaObject;
class cStringBuilder;

namespace Sim {

class LevelResourceTracker;

// Turns one Lua action table into an action according to its "Type", and
// counts what it made. One instance, `mTheFactory`, serves every parse.
class SimActionFactory {
public:
    using Creator = std::function<SimAction*(LuaObject&, LevelResourceTracker*)>;
    using CreatorFunction = SimAction* (*)(LuaObject&, LevelResourceTracker*);

    // One row of the built-in registry. A null creator marks a type whose
    // action lives above this library: the game's factory registers it.
    struct sRegistryEntry {
        const char* mName;
        CreatorFunction mCreator;
    };
    static constexpr unsigned kRegistrySize = 99;

    SimActionFactory();
    virtual ~SimActionFactory();
    SimActionFactory(const SimActionFactory&) = delete;
    SimActionFactory& operator=(const SimActionFactory&) = delete;

    // The action of the table at the cursor, owned by the caller; null when
    // the type is unknown or its creator refused the table.
    SimAction* CreateFromLua(LuaObject& lua, LevelResourceTracker* tracker);
    // The action memory report, types in ascending hash order.
    void MemReport(cStringBuilder& out) const;

    bool IsRegistered(uint32_t typeHash) const { return mCreators.count(typeHash) != 0; }
    bool HasCreator(uint32_t typeHash) const;
    uint32_t GetCreationCount(uint32_t typeHash) const;
    size_t GetRegisteredCount() const { return mCreators.size(); }

    // The names the base registers, as the data spells them.
    static const sRegistryEntry* GetRegistry();

    static SimActionFactory* mTheFactory;

protected:
    // Files a creator under the type name's hash, replacing any earlier one.
    // Constructors only: the table is read-only once the factory is built.
    void Register(const char* typeName, Creator creator);

    std::map<uint32_t, Creator> mCreators;

private:
    // Counts are created with the table, so parsing threads only increment.
    std::map<uint32_t, std::unique_ptr<std::atomic<uint32_t>>> mCreationCounts;
};

}  // namespace Sim
