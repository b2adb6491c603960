#include "sim/game.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

namespace Sim {

SimActionFactory* SimActionFactory::mTheFactory = nullptr;

}  // namespace Sim

UnlockManager::UnlockManager()
{
    mLoaded = Util::FileExists("unlocks.lua");
    if (mLoaded)
        db::Log(db::GAME_ID, "UnlockManager: found unlocks.lua (unlocks are not built yet)");
    else
        db::Log(db::GAME_ID, "UnlockManager: unlocks.lua is missing");
}
