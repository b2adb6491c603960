#include "sim_game/drask_action_factory.h"

#include "combat/attack_actions.h"
#include "combat/encounters/area_effect_actions.h"
#include "combat/encounters/enemy_generator_action.h"
#include "combat/encounters/gauntlet_action.h"
#include "combat/grapple_actions.h"
#include "combat/health_actions.h"
#include "combat/movement_actions.h"
#include "sim_game/add_way_point_action.h"
#include "sim_game/game_actions.h"
#include "sim_presentation/effect_actions.h"
#include "sim_presentation/screen_effect_actions.h"
#include "sim_presentation/splat_actions.h"
#include "stategraph/actions_sound.h"

namespace Sim {

cDraskActionFactory::cDraskActionFactory(const char* soundPrefix, const char* musicPrefix)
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
    // The full-screen effect action reaches its manager, a presentation component.
    Register("setfullscreeneffectparameters", &cSetFullScreenEffectParamatersAction::ParseLua);
    // Sound names carry the application's prefixes.
    const sSoundPrefixes prefixes{soundPrefix ? soundPrefix : "", musicPrefix ? musicPrefix : ""};
    Register("playsound", [prefixes](LuaObject& lua, LevelResourceTracker* tracker) {
        return cSpawnSoundAction::ParseLua(lua, tracker, prefixes);
    });
    // Splats reach the splat manager.
    Register("spawnsplat", &cSpawnSplatAction::ParseLua);
    // The effect actions reach the simulation's effect component.
    Register("spawnFX", &cSpawnEffectAction::ParseLua);
    Register("despawnFX", &cDespawnEffectAction::ParseLua);
    Register("killfollowFX", &cKillFollowingEffectAction::ParseLua);
    // And the movement actions, which reach the physics object.
    Register("targetedjump", &cTargetedJumpAction::ParseLua);
    Register("jumpdown", &cJumpDownAction::ParseLua);
    Register("landonenemy", &cLandOnEnemyAction::ParseLua);
    Register("setspeed", &cSetSpeedAction::ParseLua);
    Register("teleport", &cTeleportAction::ParseLua);
    Register("pin", &cPinAction::ParseLua);
    Register("setpath", &cSetPhysicsPathAction::ParseLua);
    Register("setonground", &cSetOnGroundAction::ParseLua);
    Register("setbounds", &cSetBoundsAction::ParseLua);
    Register("reparent", &cReParentAction::ParseLua);
    Register("changepositioning", &cChangePositioningAction::ParseLua);
    Register("depthaction", &cDepthAction::ParseLua);
    // And the grapple actions, which reach the grapple interface.
    Register("endgrapple", &cEndGrappleAction::ParseLua);
    Register("stealgrapple", &cStealGrappleAction::ParseLua);
    Register("sendgrappleevent", &cSendGrappleEventAction::ParseLua);
    Register("grapplelastattacker", &cGrappleLastHitter::ParseLua);
    Register("sendgrapplepartnertostate", &cGrappleSendPartnerToState::ParseLua);
    Register("hitgrapplepartner", &cHitGrapplePartnerAction::ParseLua);
    Register("matchgrappleepos", &cMatchGrappleePosAction::ParseLua);
    // The area effect actions reach their manager, a combat component.
    Register("addareaeffect", &cAddAreaEffectAction::ParseLua);
    Register("toggleareaeffect", &cToggleAreaEffectAction::ParseLua);
    // The way point action drives an enemy's locomotor, which sits above the base factory.
    Register("addwaypoint", &cAddWayPointAction::ParseLua);
    // The enemy wave action starts and stops the enemy generator, a combat component.
    Register("enemygeneratoraction", &cEnemyGeneratorAction::ParseLua);
    // The gauntlet is a combat component.
    Register("gauntletaction", &cGauntletAction::ParseLua);
}

}  // namespace Sim
