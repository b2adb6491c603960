#pragma once

#include "stategraph/action_factory.h"

namespace Sim {

// The generic actions plus the game's own: "setgameover", "restartlevel" and "tutorial".
class cDraskActionFactory : public SimActionFactory {
public:
    // The application's paths of character sounds and music inside the sound
    // project; "playsound" names get them once, when they are parsed.
    explicit cDraskActionFactory(const char* soundPrefix = "", const char* musicPrefix = "");
};

}  // namespace Sim
