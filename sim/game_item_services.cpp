#include "sim/game_item_services.h"

#include "sim/drask_boss_helpers.h"
#include "sim/drask_character_control_values.h"
#include "sim/game_item_query_cache.h"

namespace Sim {

std::unique_ptr<cGameItemComponent> cGameItemServices::CreateControlValues(cGameItem& item)
{
    return std::make_unique<cDraskCharacterControlValues>(&item);
}

std::unique_ptr<cGameItemComponent> cGameItemServices::CreateBossHelpers(cGameItem& item)
{
    return std::make_unique<cDraskBossHelpers>(&item);
}

std::unique_ptr<cGameItemComponent> cGameItemServices::CreateQueryCache(cGameItem& item)
{
    return std::make_unique<cGameItemQueryCache>(&item);
}

}  // namespace Sim
