#include "sim/game/drask_action_factory.h"

#include "combat/attack_actions.h"
#include "combat/health_actions.h"
#include "sim/game/add_way_point_action.h"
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
    // So do the attack actions, which reach the combat manager and interface.
    Register("spawnAR", &cSpawnActionRegionAction::ParseLua);
    Register("spawnShot", &cSpawnShotAction::ParseLua);
    Register("globalattack", &cGlobalAttackAction::ParseLua);
    Register("signalattack", &cSignalAttackAction::ParseLua);
    Register("vulnerabilityaction", &cVulnerabilityListAction::ParseLua);
    // The way point action drives an enemy's locomotor, which sits above the base factory.
    Register("addwaypoint", &cAddWayPointAction::ParseLua);
}

}  // namespace Sim
