// One smallest Lua table per action type: every type the base factory
// registers, in its registry's order, then the game's own three. The
// registry test and the registry probe both feed these to the game's factory.
// The spawning tables name attribute files found under tests/fixtures.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/lua/lua_object.h"
#include "stategraph/action_factory.h"

namespace ActionTables {

struct sMinimalTable {
    const char* mType;
    const char* mLua;  // the table, as the right-hand side of an assignment
};

inline constexpr sMinimalTable kBaseTables[] = {
    {"PushCameraProperty", "{ Type = 'PushCameraProperty' }"},
    {"PopCameraProperty", "{ Type = 'PopCameraProperty' }"},
    {"CameraShake", "{ Type = 'CameraShake' }"},
    {"PushGameCamera", "{ Type = 'PushGameCamera' }"},
    {"PushPositionalCamera", "{ Type = 'PushPositionalCamera' }"},
    {"PushFollowCamera", "{ Type = 'PushFollowCamera' }"},
    {"PushZoomCamera", "{ Type = 'PushZoomCamera' }"},
    {"PushBossCamera", "{ Type = 'PushBossCamera' }"},
    {"PushRailCamera", "{ Type = 'PushRailCamera' }"},
    {"PopCamera", "{ Type = 'PopCamera' }"},
    {"WarpCamera", "{ Type = 'WarpCamera' }"},
    {"playcinematic", "{ Type = 'playcinematic' }"},
    {"stopcinematic", "{ Type = 'stopcinematic' }"},
    {"helpbox", "{ Type = 'helpbox' }"},
    {"showkillstats", "{ Type = 'showkillstats' }"},
    {"LoopLayer", "{ Type = 'LoopLayer' }"},
    {"settranslatorevent", "{ Type = 'settranslatorevent' }"},
    {"adjustsimspeed", "{ Type = 'adjustsimspeed' }"},
    {"settimewarper", "{ Type = 'settimewarper' }"},
    {"spawnFX", "{ Type = 'spawnFX' }"},
    {"despawnFX", "{ Type = 'despawnFX' }"},
    {"killfollowFX", "{ Type = 'killfollowFX' }"},
    {"playsound", "{ Type = 'playsound' }"},
    {"footstep", "{ Type = 'footstep' }"},
    {"fmodaction", "{ Type = 'fmodaction' }"},
    {"setvar", "{ Type = 'setvar' }"},
    {"SBankIndirectionGenEvent", "{ Type = 'SBankIndirectionGenEvent' }"},
    {"spawnsplat", "{ Type = 'spawnsplat' }"},
    {"symboloverrideaction", "{ Type = 'symboloverrideaction' }"},
    {"spawnAR", "{ Type = 'spawnAR' }"},
    {"spawnShot", "{ Type = 'spawnShot' }"},
    {"globalattack", "{ Type = 'globalattack' }"},
    {"signalattack", "{ Type = 'signalattack' }"},
    {"vulnerabilityaction", "{ Type = 'vulnerabilityaction' }"},
    {"endgrapple", "{ Type = 'endgrapple' }"},
    {"stealgrapple", "{ Type = 'stealgrapple' }"},
    {"sendgrappleevent", "{ Type = 'sendgrappleevent' }"},
    {"grapplelastattacker", "{ Type = 'grapplelastattacker' }"},
    {"sendgrapplepartnertostate", "{ Type = 'sendgrapplepartnertostate' }"},
    {"hitgrapplepartner", "{ Type = 'hitgrapplepartner' }"},
    {"matchgrappleepos", "{ Type = 'matchgrappleepos' }"},
    {"healthdelta", "{ Type = 'healthdelta' }"},
    {"givepowerup", "{ Type = 'givepowerup' }"},
    {"giveitem", "{ Type = 'giveitem' }"},
    {"auraaction", "{ Type = 'auraaction' }"},
    {"targetedjump", "{ Type = 'targetedjump' }"},
    {"jumpdown", "{ Type = 'jumpdown' }"},
    {"landonenemy", "{ Type = 'landonenemy' }"},
    {"setspeed", "{ Type = 'setspeed' }"},
    {"teleport", "{ Type = 'teleport' }"},
    {"pin", "{ Type = 'pin' }"},
    {"setpath", "{ Type = 'setpath' }"},
    {"setonground", "{ Type = 'setonground' }"},
    {"setbounds", "{ Type = 'setbounds' }"},
    {"reparent", "{ Type = 'reparent' }"},
    {"changepositioning", "{ Type = 'changepositioning' }"},
    {"depthaction", "{ Type = 'depthaction' }"},
    {"setfullscreeneffectparameters", "{ Type = 'setfullscreeneffectparameters' }"},
    {"setflash", "{ Type = 'setflash' }"},
    {"setrumble", "{ Type = 'setrumble' }"},
    {"spawncharacter", "{ Type = 'spawncharacter', Attributes = 'hero' }"},
    {"spawnprop", "{ Type = 'spawnprop', proptype = 'crate' }"},
    {"spawngameobject", "{ Type = 'spawngameobject', name = 'powerups/medkit' }"},
    {"retire", "{ Type = 'retire' }"},
    {"spawntrigger", "{ Type = 'spawntrigger' }"},
    {"spawnregiontrigger", "{ Type = 'spawnregiontrigger' }"},
    {"despawntrigger", "{ Type = 'despawntrigger' }"},
    {"selectcontext", "{ Type = 'selectcontext' }"},
    {"ifthenelse", "{ Type = 'ifthenelse' }"},
    {"randomaction", "{ Type = 'randomaction' }"},
    {"timedseq", "{ Type = 'timedseq' }"},
    {"docommonaction", "{ Type = 'docommonaction' }"},
    {"setint", "{ Type = 'setint' }"},
    {"setfloat", "{ Type = 'setfloat' }"},
    {"setbool", "{ Type = 'setbool' }"},
    {"setvect2", "{ Type = 'setvect2' }"},
    {"togglebool", "{ Type = 'togglebool' }"},
    {"counteraction", "{ Type = 'counteraction' }"},
    {"resettimer", "{ Type = 'resettimer' }"},
    {"setcountdown", "{ Type = 'setcountdown' }"},
    {"incrementprofilecounteraction", "{ Type = 'incrementprofilecounteraction' }"},
    {"unlockitem", "{ Type = 'unlockitem' }"},
    {"genevent", "{ Type = 'genevent' }"},
    {"sendevent", "{ Type = 'sendevent' }"},
    {"sendstategraphevent", "{ Type = 'sendstategraphevent' }"},
    {"gotostate", "{ Type = 'gotostate' }"},
    {"addtagwatch", "{ Type = 'addtagwatch' }"},
    {"playoverrideanim", "{ Type = 'playoverrideanim' }"},
    {"bp", "{ Type = 'bp' }"},
    {"logaction", "{ Type = 'logaction' }"},
    {"setcontroller", "{ Type = 'setcontroller' }"},
    {"disablecontrol", "{ Type = 'disablecontrol' }"},
    {"clearcontrolbuffer", "{ Type = 'clearcontrolbuffer' }"},
    {"gauntletaction", "{ Type = 'gauntletaction' }"},
    {"enemygeneratoraction", "{ Type = 'enemygeneratoraction' }"},
    {"addareaeffect", "{ Type = 'addareaeffect' }"},
    {"toggleareaeffect", "{ Type = 'toggleareaeffect' }"},
    {"setmovingplatformstatus", "{ Type = 'setmovingplatformstatus' }"},
    {"addwaypoint", "{ Type = 'addwaypoint' }"},
};
inline constexpr size_t kBaseTableCount = sizeof(kBaseTables) / sizeof(kBaseTables[0]);

inline constexpr sMinimalTable kGameTables[] = {
    {"setgameover", "{ Type = 'setgameover' }"},
    {"restartlevel", "{ Type = 'restartlevel' }"},
    {"tutorial", "{ Type = 'tutorial' }"},
};
inline constexpr size_t kGameTableCount = sizeof(kGameTables) / sizeof(kGameTables[0]);

// The factory's action for the table, owned by the caller; null when the
// Lua does not run or the factory refuses it.
inline Sim::SimAction* CreateAction(Sim::SimActionFactory& factory, const sMinimalTable& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = std::string("action = ") + table.mLua;
    if (!lua.DoString(text.c_str()) || !lua.PushTable("action")) return nullptr;
    Sim::SimAction* action = factory.CreateFromLua(lua, nullptr);
    lua.PopTable();
    return action;
}

}  // namespace ActionTables
