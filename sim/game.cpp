#include "sim/game.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

namespace Sim {

SimActionFactory* SimActionFactory::mTheFactory = nullptr;

cGame::cGame(const sDraskSimStartParams& params) : mStartParams(params)
{
    db::Log(db::GAME_ID, "Sim::cGame: the simulation is not built yet; the game is empty");
}

cGame::~cGame() = default;

void cGame::Update(float, Replay::sDraskReplayPacket* packet)
{
    mMessageQueue.ProcessMessages();
    ++mStep;
    if (packet) packet->mStep = mStep;
}

LocalGame::LocalGame(const sDraskSimStartParams& params) : cGame(params) {}

}  // namespace Sim
