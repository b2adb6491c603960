#pragma once

// Placeholder of the spawning action until it is built: only the part that
// the death triggers read. It is a level resource, so saved triggers refer to
// it by id.

#include "level/level_resource.h"
#include "stategraph/action_container.h"

namespace Sim {

// Spawns a game item; its death actions run through a death trigger.
class SpawnGameObjectAction : public LevelResource {
public:
    ActionContainer mDeathActions;
};

}  // namespace Sim
