#pragma once

// What the application does once a game session asks to end: the next step,
// which the in-game screen carries out (at once for a restart, after its
// level-complete card for a win).

#include "sim_game/start_params.h"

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

// A restart of the game begins at its restart checkpoint: the parameters'
// spawn checkpoint, with no override position.
void SetRestartCheckpoint(const Sim::cGame& game, sDraskSimStartParams& params);
