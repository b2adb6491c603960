#include "sim/game/drask_action_factory.h"

#include "sim/game/game_actions.h"

namespace Sim {

cDraskActionFactory::cDraskActionFactory()
{
    Register("setgameover", &SetGameOverAction::ParseLua);
    Register("restartlevel", &cRestartLevelAction::ParseLua);
    Register("tutorial", &TutorialAction::ParseLua);
}

}  // namespace Sim
