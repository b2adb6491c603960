#include "sim/game_item_services.h"

#include "sim/drask_character_control_values.h"

namespace Sim {

std::unique_ptr<cGameItemComponent> cGameItemServices::CreateControlValues(cGameItem& item)
{
    return std::make_unique<cDraskCharacterControlValues>(&item);
}

}  // namespace Sim
