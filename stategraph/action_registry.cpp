#include "stategraph/action_factory.h"
#include "stategraph/actions_bank.h"
#include "stategraph/actions_camera.h"
#include "stategraph/actions_control.h"
#include "stategraph/actions_event.h"
#include "stategraph/actions_flow.h"
#include "stategraph/actions_presentation.h"
#include "stategraph/actions_screen.h"
#include "stategraph/actions_sound.h"
#include "stategraph/actions_trigger.h"
#include "stategraph/actions_value.h"
#include "stategraph/spawn_actions.h"

namespace Sim {

namespace {

// Every type name the base factory registers. A null creator marks an action
// that lives above this library: the game's factory registers it, and the
// base alone refuses such a type with a log line.
constexpr SimActionFactory::sRegistryEntry kRegistry[SimActionFactory::kRegistrySize] = {
    // Camera.
    {"PushCameraProperty", &cPushCameraPropertyAction::ParseLua},
    {"PopCameraProperty", &cPopCameraPropertyAction::ParseLua},
    {"CameraShake", &cCameraShakeAction::ParseLua},
    {"PushGameCamera", &cPushGameCameraAction::ParseLua},
    {"PushPositionalCamera", &cPushPositionalCameraAction::ParseLua},
    {"PushFollowCamera", &cPushFollowCameraAction::ParseLua},
    {"PushZoomCamera", &cPushZoomCameraAction::ParseLua},
    {"PushBossCamera", &cPushBossCameraAction::ParseLua},
    {"PushRailCamera", &cPushRailCameraAction::ParseLua},
    {"PopCamera", &cPopCameraAction::ParseLua},
    {"WarpCamera", &cWarpCameraAction::ParseLua},
    // Presentation.
    {"playcinematic", &PlayCinematicAction::ParseLua},
    {"stopcinematic", &StopCinematicAction::ParseLua},
    {"helpbox", &ShowHelpBoxAction::ParseLua},
    {"showkillstats", &cShowKillStats::ParseLua},
    {"LoopLayer", &LoopLayerAction::ParseLua},
    {"settranslatorevent", &SetEventTranslatorAction::ParseLua},
    {"adjustsimspeed", &cAdjustSimSpeedAction::ParseLua},
    {"settimewarper", &cSetTimeWarperAction::ParseLua},
    // Effects.
    {"spawnFX", nullptr},
    {"despawnFX", nullptr},
    {"killfollowFX", nullptr},
    // Sound.
    {"playsound", &cSpawnSoundAction::ParseLua},
    {"footstep", &cFootStepAction::ParseLua},
    {"fmodaction", &cFMODAction::ParseLua},
    // Splats, variables, symbols.
    {"setvar", &cSetVarBankAction::ParseLua},
    {"SBankIndirectionGenEvent", &SBankIndirectionGenEventAction::ParseLua},
    {"spawnsplat", nullptr},
    {"symboloverrideaction", &cSymbolOverrideAction::ParseLua},
    // Attacks.
    {"spawnAR", nullptr},
    {"spawnShot", nullptr},
    {"globalattack", nullptr},
    {"signalattack", nullptr},
    {"vulnerabilityaction", nullptr},
    // Grapples.
    {"endgrapple", nullptr},
    {"stealgrapple", nullptr},
    {"sendgrappleevent", nullptr},
    {"grapplelastattacker", nullptr},
    {"sendgrapplepartnertostate", nullptr},
    {"hitgrapplepartner", nullptr},
    {"matchgrappleepos", nullptr},
    // Health and items.
    {"healthdelta", nullptr},
    {"givepowerup", nullptr},
    {"giveitem", nullptr},
    {"auraaction", nullptr},
    // Movement.
    {"targetedjump", nullptr},
    {"jumpdown", nullptr},
    {"landonenemy", nullptr},
    {"setspeed", nullptr},
    {"teleport", nullptr},
    {"pin", nullptr},
    {"setpath", nullptr},
    {"setonground", nullptr},
    {"setbounds", nullptr},
    {"reparent", nullptr},
    {"changepositioning", nullptr},
    {"depthaction", nullptr},
    // Screen feedback.
    {"setfullscreeneffectparameters", nullptr},
    {"setflash", &cSetFlashAction::ParseLua},
    {"setrumble", &SetRumbleAction::ParseLua},
    // Spawning.
    {"spawncharacter", &SpawnGameObjectAction::ParseLuaOldCharacter},
    {"spawnprop", &SpawnGameObjectAction::ParseLuaOldProp},
    {"spawngameobject", &SpawnGameObjectAction::ParseLua},
    {"retire", &cRetireObjectAction::ParseLua},
    // Triggers.
    {"spawntrigger", &SpawnTriggerAction::ParseLua},
    {"spawnregiontrigger", &SpawnRegionTriggerAction::ParseLua},
    {"despawntrigger", &DespawnTriggerAction::ParseLua},
    // Flow control.
    {"selectcontext", &SelectContextAction::ParseLua},
    {"ifthenelse", &IfThenElseAction::ParseLua},
    {"randomaction", &RandomAction::ParseLua},
    {"timedseq", &cTimedSequenceAction::ParseLua},
    {"docommonaction", &cDoCommonActions::ParseLua},
    // Values, counters, timers.
    {"setint", &SetValStore<uint32_t>::ParseLua},
    {"setfloat", &SetValStore<float>::ParseLua},
    {"setbool", &SetValStore<bool>::ParseLua},
    {"setvect2", &SetValStore<Vect2>::ParseLua},
    {"togglebool", &cSetBoolAction::ParseLuaToggle},
    {"counteraction", &cCounterAction::ParseLua},
    {"resettimer", &cResetTimerAction::ParseLua},
    {"setcountdown", &cSetCountDownAction::ParseLua},
    {"incrementprofilecounteraction", &cIncrementProfileCounterAction::ParseLua},
    {"unlockitem", &UnlockItemAction::ParseLua},
    // Events and states.
    {"genevent", &cGenEventAction::ParseLua},
    {"sendevent", &cSendEventAction::ParseLua},
    {"sendstategraphevent", &cSendStateGraphEventAction::ParseLua},
    {"gotostate", &cGoToStateAction::ParseLua},
    {"addtagwatch", &cAddTagWatchAction::ParseLua},
    {"playoverrideanim", &cPlayOverrideAnimAction::ParseLua},
    {"bp", &cBreakpointAction::ParseLua},
    {"logaction", &LogAction::ParseLua},
    // Control and encounters.
    {"setcontroller", &SetControllerAction::ParseLua},
    {"disablecontrol", &DisableControlAction::ParseLua},
    {"clearcontrolbuffer", &cClearControlBufferAction::ParseLua},
    {"gauntletaction", nullptr},
    {"enemygeneratoraction", nullptr},
    {"addareaeffect", nullptr},
    {"toggleareaeffect", nullptr},
    {"setmovingplatformstatus", &cSetMovingPlatformStatusAction::ParseLua},
    {"addwaypoint", nullptr},
};

}  // namespace

const SimActionFactory::sRegistryEntry* SimActionFactory::GetRegistry()
{
    return kRegistry;
}

}  // namespace Sim
