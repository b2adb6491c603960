#pragma once

// Placeholders of neighbours not built yet: the action base and the action
// factory, until actions are built.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/profile/data/profile_save_data.h"
#include "foundation/hash.h"
#include "foundation/singleton.h"
#include "level/level_resource.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/unlock.h"

class LuaObject;

namespace Sim {

struct Context;

// Placeholder of the action base: an immutable step that level scripts,
// checkpoints, triggers and state graphs run.
class SimAction : public LevelResource {
public:
    virtual void Do(const Context& context) const = 0;
};

// Placeholder of the action factory: creators keyed by the hash of the
// action's type name. The application installs the game's factory.
class SimActionFactory {
public:
    using Creator = std::function<SimAction*(LuaObject&, LevelResourceTracker*)>;

    virtual ~SimActionFactory() = default;
    // A name already present has its creator replaced.
    void Register(uint32_t typeHash, Creator creator) { mCreators[typeHash] = std::move(creator); }
    // Null for an unknown type; the caller owns the action.
    SimAction* Create(uint32_t typeHash, LuaObject& lua, LevelResourceTracker* tracker) const
    {
        const auto it = mCreators.find(typeHash);
        return it == mCreators.end() ? nullptr : it->second(lua, tracker);
    }
    bool Has(uint32_t typeHash) const { return mCreators.count(typeHash) != 0; }

    static SimActionFactory* mTheFactory;

private:
    std::unordered_map<uint32_t, Creator> mCreators;
};

}  // namespace Sim
