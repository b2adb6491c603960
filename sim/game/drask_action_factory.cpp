#include "sim/game/drask_action_factory.h"

#include "combat/health_actions.h"
#include "sim/game/game_actions.h"

namespace Sim {

cDraskActionFactory::cDraskActionFactory()
{
    Register("setgameover", &SetGameOverAction::ParseLua);
    Register("restartlevel", &cRestartLevelAction::ParseLua);
    Register("tutorial", &TutorialAction::ParseLua);
    // Health and item actions reach the combat interface, which sits above
    // the base factory's library, so the game registers them.
    Register("healthdelta", &cHealthAction::ParseLua);
    Register("givepowerup", &cPowerupAction::ParseLua);
    Register("giveitem", &cGiveItemAction::ParseLua);
    Register("auraaction", &cAuraAction::ParseLua);
}

}  // namespace Sim
