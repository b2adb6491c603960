#include "app/devtools/lua_drask_functions.h"

#include <vector>

#include "app/app.h"
#include "app/app_interface.h"
#include "app/devtools/lua_binder.h"
#include "app/profile/profile_manager.h"
#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/string_builder.h"
#include "input_model/input_thread_interface.h"
#include "level/level_data.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim/sim_context.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "sim_game/game_actions.h"
#include "sim_presentation/camera.h"
#include "sim_triggers/checkpoint.h"

namespace {

using Util::HashI;

constexpr uint32_t kEnemyTeam = 2;

void Post(const sMessage& message)
{
    if (AppInterface* app = GetAppInstance()) {
        app->PostMessage(message);
        return;
    }
    db::Log(db::LUA5_ID, "Developer command: no application to post message %d to", int(message.mType));
}

void Post(int32_t id)
{
    Post(sMessage(id));
}

const Sim::CheckpointContainer* Checkpoints(const Sim::cSimulation& simulation)
{
    const std::shared_ptr<Sim::LevelData>& level = simulation.GetLevelData();
    return level ? level->mCheckpoints.get() : nullptr;
}

// The GUID of the first player's character, or false when there is none.
bool FirstPlayerGUID(const Sim::cSimulation& simulation, uint32_t& guid)
{
    const Sim::cGameItem* character = simulation.GetCharacterByPlayerIndex(0);
    if (!character) return false;
    guid = character->GetGUID();
    return true;
}

void PostSpawnFailure(const char* name)
{
    db::Log(db::LUA5_ID, "Can't spawn %s", name);
    cStringBuilder text(256);
    text << "Can't spawn character " << name << ". Check the log for error messages";
    sMessage message(MSG_StateGraphStateChange);
    message.mText = text.c_str();
    Post(message);
}

// ---------------------------------------------------------------------------
// Commands. Each returns 0, the number Lua receives.

int SpawnCharacterAtMouse(Sim::cSimulation* simulation, Camera* camera, const char* name)
{
    db::Log(db::LUA5_ID, "Spawning Character %s", name);
    const std::string full(name);
    // The name becomes a path below "attributes/": a name that could leave it is never loaded.
    if (!DeveloperLua::IsSafeCharacterName(full)) {
        db::Log(db::LUA5_ID, "SpawnCharacterAtMouse -- refusing character name '%s'", name);
        PostSpawnFailure(name);
        return 0;
    }
    const size_t slash = full.rfind('/');
    const std::string base = slash == std::string::npos ? full : full.substr(slash + 1);

    Sim::cAttributesManager* attributes = Sim::cAttributesManager::s_instance;
    if (!attributes) {
        PostSpawnFailure(name);
        return 0;
    }
    if (!attributes->GetAttributes(HashI(base.c_str()))) {
        const std::string path = "attributes/" + full + ".lua";
        if (!attributes->LoadGameItemAttributes(base.c_str(), path.c_str(), true)) {
            PostSpawnFailure(name);
            return 0;
        }
    }
    Sim::cGameItemManager* items = simulation->GetGameItemManager();
    Sim::cGameItem* item = items ? items->AddGameItem(base.c_str()) : nullptr;
    if (!item) {
        PostSpawnFailure(name);
        return 0;
    }

    int x = 0;
    int y = 0;
    AppInterface* app = GetAppInstance();
    if (Input::cInputThreadInterface* input = app ? app->GetInputThread() : nullptr) input->GetCursorPos(x, y);
    // The cursor in a 1280 x 720 screen with y down, onto the view with y up.
    const CameraView view = camera->GetCameraView();
    const Vect2 world(view.m_size.x * 0.00078125f * float(x) + view.m_position.x,
                      view.m_size.y * 0.0013888889f * (720.0f - float(y)) + view.m_position.y);
    if (Sim::cItemPhysics* physics = item->GetPhysicsObject()) physics->Teleport(world, false);

    item->mTeam = kEnemyTeam;
    item->SetControllerID(Sim::CONTROLLER_AI);
    // Which side of the play plane: from the simulation's own generator, so a
    // replay that holds developer spawns still plays back the same.
    const int32_t side = simulation->GetRng().Next() < 0x80000000u ? -1 : 1;
    Sim::sGameItemInfo& info = item->GetGameItemInfo();
    info.mDepth = side;
    info.mSpawnDepth = side;

    item->GoToState(HashI("idle"));
    if (Sim::cItemStateGraph* graph = item->GetStateGraph()) graph->ProcessEvent(HashI("OnSpawn"));

    if (Sim::cSimEventManager* events = simulation->GetEventManager()) {
        Sim::cSpawnEvent event(simulation, item->GetGUID(), item->GetPosition());
        events->AddEvent(event);
    }
    return 0;
}

int NextCheckPoint(Sim::cSimulation* simulation)
{
    const Sim::CheckpointContainer* checkpoints = Checkpoints(*simulation);
    const Sim::Checkpoint* current =
        checkpoints ? checkpoints->FindCheckpoint(simulation->GetSpawnCheckpointName().c_str()) : nullptr;
    if (!current && checkpoints) current = checkpoints->GetInitialCheckpoint();
    if (!current) {
        db::Log(db::LUA5_ID, "NextCheckPoint -- the level has no checkpoints");
        return 0;
    }
    simulation->SetSpawnCheckpointName(current->GetNextName());
    simulation->SetSpawnPosition(Vect2(0.0f, 0.0f));
    return 0;
}

int PrevCheckPoint(Sim::cSimulation* simulation)
{
    const Sim::CheckpointContainer* checkpoints = Checkpoints(*simulation);
    const Sim::Checkpoint* previous =
        checkpoints ? checkpoints->GetPreviousCheckpoint(simulation->GetSpawnCheckpointName().c_str()) : nullptr;
    const std::string name = previous ? std::string(previous->GetName()) : simulation->GetCurrentCheckpointName();
    simulation->SetSpawnCheckpointName(name);
    simulation->SetSpawnPosition(Vect2(0.0f, 0.0f));
    return 0;
}

int SingleStep()
{
    Post(MSG_DebugSingleStep);
    return 0;
}

int TogglePause(Sim::cSimulation* simulation)
{
    Post(MSG_DebugPause);
    uint32_t guid = 0;
    if (!FirstPlayerGUID(*simulation, guid)) {
        db::Log(db::LUA5_ID, "TogglePause -- no character of player 0 to select");
        return 0;
    }
    sMessage select(MSG_DebugSelectItem);
    select.mArg1 = intptr_t(guid);
    Post(select);
    return 0;
}

int ToggleDebugRender()
{
    Post(MSG_DebugDrawToggle);
    return 0;
}

int DebugRenderOn()
{
    Post(MSG_DebugDrawOn);
    return 0;
}

int Advance(int count)
{
    sMessage message(MSG_DebugAdvance);
    message.mArg1 = count;
    Post(message);
    return 0;
}

int Rewind(int count)
{
    sMessage message(MSG_DebugRewind);
    message.mArg1 = count;
    Post(message);
    return 0;
}

// Restarts from the simulation's spawn checkpoint; a reload starts with no carried results.
void Restart(const Sim::cSimulation& simulation, bool reload)
{
    cApp* app = cApp::s_instance;
    if (!app) {
        db::Log(db::LUA5_ID, "Developer command: no application to restart");
        return;
    }
    sDraskSimStartParams params = app->GetStartParams();
    params.mSpawnCheckpoint = simulation.GetSpawnCheckpointName();
    params.mSpawnPosition = simulation.GetSpawnPosition();
    if (reload) params.mSubLevelTimes.clear();
    app->GetStartParams() = params;
    Post(reload ? MSG_StartGame : MSG_RestartGame);
}

int Reload(Sim::cSimulation* simulation)
{
    Restart(*simulation, true);
    return 0;
}

int KillAllEnemies(Sim::cSimulation* simulation)
{
    Sim::cGameItemManager* items = simulation->GetGameItemManager();
    if (!items) return 0;
    // By GUID: a hit reaction may add items to the lists while we walk them.
    std::vector<uint32_t> guids;
    for (const auto* list : {&items->GetActiveList(), &items->GetInactiveList()})
        for (const auto& item : *list) guids.push_back(item->GetGUID());
    for (uint32_t guid : guids) {
        Sim::cGameItem* item = items->GetGameItemByGUID(guid);
        if (!item || item->mTeam != int32_t(kEnemyTeam)) continue;
        auto* combat = dynamic_cast<Sim::cCombatInterface*>(item->GetCombatInterface());
        if (!combat) continue;
        combat->SetHealth(0.0f);
        if (Sim::cItemStateGraph* graph = item->GetStateGraph()) graph->ProcessEvent(HashI("ONHIT"));
    }
    return 0;
}

int DebugNextGameItem()
{
    Post(MSG_DebugNextItem);
    return 0;
}

int DebugPrevGameItem()
{
    Post(MSG_DebugPreviousItem);
    return 0;
}

int LoadToLastCheckpoint(Sim::cSimulation* simulation)
{
    Restart(*simulation, false);
    return 0;
}

int KillDebugCharacter()
{
    Post(MSG_DebugKillSelected);
    return 0;
}

int ToggleHUD()
{
    Post(MSG_ToggleHUD);
    return 0;
}

int ToggleGodMode(Sim::cSimulation*)
{
    AppOptions::Options* options = AppOptions::GetOptions();
    options->mGodMode = !options->mGodMode;
    return 0;
}

int ToggleSuperSpeed()
{
    AppOptions::Options* options = AppOptions::GetOptions();
    options->mSuperSpeed = !options->mSuperSpeed;
    return 0;
}

int TabPressed()
{
    Post(MSG_DebugNextPage);
    return 0;
}

int KillDrask(Sim::cSimulation* simulation)
{
    uint32_t guid = 0;
    if (!FirstPlayerGUID(*simulation, guid)) {
        db::Log(db::LUA5_ID, "KillDrask -- no character of player 0");
        return 0;
    }
    sMessage kill(MSG_DebugKillItem);
    kill.mArg1 = intptr_t(guid);
    Post(kill);
    return 0;
}

int SetGameOver(Sim::cSimulation* simulation, int result)
{
    db::Log(db::GAME_ID, "LUA SetGameOver -- setting game over to result %d", result);
    const Sim::SetGameOverAction action(static_cast<Sim::eGameOverResult>(result));
    action.Do(Sim::Context(*simulation));
    return 0;
}

int LoadDebugFile()
{
    Post(MSG_DebugFileLoaded);
    return 0;
}

int SaveProfiles()
{
    AppInterface* app = GetAppInstance();
    if (ProfileManagerInterface* profiles = app ? app->GetProfileManager() : nullptr) {
        profiles->SaveAllSaveData(true);
    } else {
        db::Log(db::LUA5_ID, "SaveProfiles -- no profile manager");
    }
    return 0;
}

struct Command {
    const char* name;
    void (*push)(lua_State*);
};

template <auto Function>
void Push(lua_State* state)
{
    LuaBinder::PushCheckedCallback(state, Function);
}

// In the order the globals are set.
const Command kCommands[] = {
    {"SpawnCharacterAtMouse", &Push<&SpawnCharacterAtMouse>},
    {"NextCheckPoint", &Push<&NextCheckPoint>},
    {"PrevCheckPoint", &Push<&PrevCheckPoint>},
    {"SingleStep", &Push<&SingleStep>},
    {"TogglePause", &Push<&TogglePause>},
    {"ToggleDebugRender", &Push<&ToggleDebugRender>},
    {"DebugRenderOn", &Push<&DebugRenderOn>},
    {"Advance", &Push<&Advance>},
    {"Rewind", &Push<&Rewind>},
    {"Reload", &Push<&Reload>},
    {"KillAllEnemies", &Push<&KillAllEnemies>},
    {"DebugNextGameItem", &Push<&DebugNextGameItem>},
    {"DebugPrevGameItem", &Push<&DebugPrevGameItem>},
    {"LoadToLastCheckpoint", &Push<&LoadToLastCheckpoint>},
    {"KillDebugCharacter", &Push<&KillDebugCharacter>},
    {"ToggleHUD", &Push<&ToggleHUD>},
    {"ToggleGodMode", &Push<&ToggleGodMode>},
    {"ToggleSuperSpeed", &Push<&ToggleSuperSpeed>},
    {"TabPressed", &Push<&TabPressed>},
    {"KillDrask", &Push<&KillDrask>},
    {"SetGameOver", &Push<&SetGameOver>},
    {"LoadDebugFile", &Push<&LoadDebugFile>},
    {"SaveProfiles", &Push<&SaveProfiles>},
};

class LuaLibGame : public LuaLib {
public:
    void RegisterLua(LuaObject& lua) override
    {
        lua_State* state = lua.GetState();
        if (!state) return;
        LuaBinder::LuaStackVerify verify(state);
        LuaBinder::class_<LuaBinder::Traits_NoConstructor<Sim::cSimulation>>(state, "Simulation");
        LuaBinder::class_<LuaBinder::Traits_NoConstructor<Camera>>(state, "Camera");
        for (const Command& command : kCommands) {
            command.push(state);
            lua_setfield(state, LuaCompat::kGlobalsIndex, command.name);
        }
    }
};

}  // namespace

bool RegisterLuaDraskFunctions()
{
    if (LuaLibManager* manager = LuaLibManager::i()) {
        manager->RegisterLuaLib(new LuaLibGame(), LIB_DRASK, false);
    } else {
        db::Log(db::LUA5_ID, "RegisterLuaDraskFunctions -- no library manager");
    }
    return true;
}

namespace DeveloperLua {

bool IsSafeCharacterName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    if (name.find("..") != std::string::npos || name.find("//") != std::string::npos) return false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\' || c == ':') return false;
    }
    return true;
}

bool cDeveloperLuaState::Open()
{
    const AppOptions::Options* options = AppOptions::GetOptions();
    if (!options || !options->mDeveloperMode) {
        db::Log(db::LUA5_ID, "Developer Lua state refused: the developer switch is off");
        return false;
    }
    if (!LuaLibManager::i()) {
        db::Log(db::LUA5_ID, "Developer Lua state refused: no library manager");
        return false;
    }
    const std::vector<LibTypes> libs = {LIB_DRASK};
    mLua.NewState(&libs);
    return IsOpen();
}

void cDeveloperLuaState::SetObjects(Sim::cSimulation* simulation, Camera* camera)
{
    lua_State* state = mLua.GetState();
    if (!state) return;
    const auto push = [state](const std::type_info& type, void* object) {
        auto& classes = LuaBinder::class_registry::classMap;
        const auto found = classes.find(&type);
        if (found == classes.end() || !found->second || !object) {
            lua_pushnil(state);
            return;
        }
        found->second->register_table(state, object, false);  // borrowed: Lua never deletes it
    };
    push(typeid(Sim::cSimulation), simulation);
    lua_setfield(state, LuaCompat::kGlobalsIndex, "simulation");
    push(typeid(Camera), camera);
    lua_setfield(state, LuaCompat::kGlobalsIndex, "camera");
}

bool cDeveloperLuaState::Run(const char* text)
{
    if (!IsOpen()) return false;
    return mLua.DoString(text);
}

}  // namespace DeveloperLua
