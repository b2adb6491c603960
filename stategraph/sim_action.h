#pragma once

#include "level/level_resource.h"
#include "sim/sim_context.h"

class LuaObject;

namespace Sim {

// The base of every action: an immutable verb read from a Lua table and run
// against a context. `Do` keeps nothing between runs.
class SimAction : public LevelResource {
public:
    ~SimAction() override = default;
    virtual void Do(const Context& context) const = 0;
};

}  // namespace Sim
