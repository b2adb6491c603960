#include "app/trophy_manager_placeholder.h"

#include "foundation/log.h"

bool TrophyManager::AwardTrophy(int, const char* name, const UnlockItemData*)
{
    db::Log(db::GAME_ID, "TrophyManager: cannot award %s (achievements are not built yet)", name ? name : "");
    return false;
}
