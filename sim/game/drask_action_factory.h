#pragma once

#include "stategraph/action_factory.h"

namespace Sim {

// The generic actions plus the game's own: "setgameover", "restartlevel" and "tutorial".
class cDraskActionFactory : public SimActionFactory {
public:
    cDraskActionFactory();
};

}  // namespace Sim
