#include "sim/game.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

namespace Sim {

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

UnlockManager::UnlockManager()
{
    mLoaded = Util::FileExists("unlocks.lua");
    if (mLoaded)
        db::Log(db::GAME_ID, "UnlockManager: found unlocks.lua (unlocks are not built yet)");
    else
        db::Log(db::GAME_ID, "UnlockManager: unlocks.lua is missing");
}
