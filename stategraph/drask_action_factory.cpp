#include "stategraph/drask_action_factory.h"

namespace Sim {

cDraskActionFactory::cDraskActionFactory()
{
    // The game session's types; each creator is filled in where its class lives.
    Register("setgameover", nullptr);
    Register("restartlevel", nullptr);
    Register("tutorial", nullptr);
}

}  // namespace Sim
