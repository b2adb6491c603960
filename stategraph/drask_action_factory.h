#pragma once

#include "stategraph/action_factory.h"

namespace Sim {

// The game's factory: the base registry plus the game session's own types.
// A type is added with one line in the constructor:
//     Register("typename", &SomeAction::ParseLua);
class cDraskActionFactory : public SimActionFactory {
public:
    cDraskActionFactory();
};

}  // namespace Sim
