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

bool cAttributesManager::LoadGameItemAttributes(const char* name, const char* path, bool)
{
    if (!path || !Util::FileExists(path)) {
        db::Log(db::GAME_ID, "cAttributesManager: cannot load attributes %s from %s", name ? name : "",
                path ? path : "");
        return false;
    }
    db::Log(db::GAME_ID, "cAttributesManager: found %s (attributes are not built yet)", path);
    return true;
}

void cAttributesManager::UnloadGameItemAttributes(const char*) {}

}  // namespace Sim

UnlockManager::UnlockManager()
{
    mLoaded = Util::FileExists("unlocks.lua");
    if (mLoaded)
        db::Log(db::GAME_ID, "UnlockManager: found unlocks.lua (unlocks are not built yet)");
    else
        db::Log(db::GAME_ID, "UnlockManager: unlocks.lua is missing");
}
