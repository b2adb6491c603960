#include "sim/game/drask_action_factory.h"

#include "foundation/hash.h"
#include "sim/game/game_actions.h"

namespace Sim {

cDraskActionFactory::cDraskActionFactory()
{
    Register(Util::HashI("setgameover"), &SetGameOverAction::ParseLua);
    Register(Util::HashI("restartlevel"), &cRestartLevelAction::ParseLua);
    Register(Util::HashI("tutorial"), &TutorialAction::ParseLua);
}

}  // namespace Sim
