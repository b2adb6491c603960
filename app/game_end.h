#pragma once

// What the application does once a game session asks to end. The in-game
// screen has no end-of-level menus to route this through, so the application
// decides the next step itself.

#include "sim/game/start_params.h"

class cDraskLevelDataManager;
namespace Sim {
class cGame;
}

enum class eGameEndStep { None, Restart, NextLevel, End };

// None while the game goes on. A defeat (a result of 0 or below) restarts at
// the session's restart checkpoint, which becomes the parameters' spawn
// checkpoint; any other result moves on to the level the campaign names after
// this one, or ends the game when it names none.
eGameEndStep DecideGameEnd(const Sim::cGame& game, cDraskLevelDataManager* levels, sDraskSimStartParams& params);
