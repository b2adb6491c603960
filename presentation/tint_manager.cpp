#include "presentation/tint_manager.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

cTintManager::cTintManager()
{
    mLoaded = Util::FileExists("tints.lua");
    if (mLoaded)
        db::Log(db::GAME_ID, "cTintManager: found tints.lua (tints are not built yet)");
    else
        db::Log(db::GAME_ID, "cTintManager: tints.lua is missing");
}
