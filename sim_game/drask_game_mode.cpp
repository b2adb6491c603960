#include "sim_game/drask_game_mode.h"

#include <cmath>
#include <set>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "input_model/input_thread_interface.h"
#include "level/level_data.h"
#include "profile_data/profile_save_data.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim/sim_context.h"
#include "sim/sim_events.h"
#include "sim_game/drask_simulation.h"
#include "sim_triggers/checkpoint.h"

namespace Sim {

namespace {

constexpr uint32_t kGrenades = Util::HashI("grenades");
constexpr uint32_t kOnSpawn = Util::HashI("OnSpawn");
constexpr uint32_t kNoGUID = 0xFFFFFFFFu;

bool IsZeroPosition(const Vect2& p)
{
    return std::fabs(p.x) < 0.000001f && std::fabs(p.y) < 0.000001f;
}

Vect2 PositionOf(const cGameItem* item)
{
    return item && item->GetPhysicsObject() ? item->GetPhysicsObject()->mPosition : Vect2(0.0f, 0.0f);
}

}  // namespace

uint32_t cAllHumansDeadEvent::GetHashID() const
{
    static const uint32_t hash = Util::HashI("OnAllHumansDead");
    return hash;
}

cDraskGameMode::cDraskGameMode(cSimulation* simulation)
    : cSimComponent(simulation), mDraskSimulation(dynamic_cast<cDraskSimulation*>(simulation))
{
    if (simulation && simulation->GetEventManager())
        simulation->GetEventManager()->AddListener<cDraskGameMode, &cDraskGameMode::OnEvent>(this);
}

cDraskGameMode::~cDraskGameMode()
{
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->RemoveListener<cDraskGameMode, &cDraskGameMode::OnEvent>(this);
}

void cDraskGameMode::OnResetPost()
{
    if (!mDraskSimulation) return;
    cDraskSimulation& sim = *mDraskSimulation;
    const sDraskSimStartParams& params = sim.GetStartParams();
    cGameHost& host = sim.GetHost();

    if (!params.mIsRestart) host.PostAppMessage(sMessage(MSG_StopMusic));

    const LevelData* level = sim.GetLevelData().get();
    const CheckpointContainer* checkpoints = level ? level->mCheckpoints.get() : nullptr;
    const Checkpoint* checkpoint = nullptr;
    if (checkpoints) {
        checkpoint = checkpoints->FindCheckpoint(params.mSpawnCheckpoint.c_str());
        if (!checkpoint) checkpoint = checkpoints->GetInitialCheckpoint();
    }
    if (checkpoint) {
        Context context(sim);
        checkpoint->Activate(context);
    }

    if (params.mPlayers.size() == 1) {
        const auto& player = params.mPlayers[0];
        cGameItem* item = AddPlayerCharacter(checkpoint, "Drask", unsigned(player.mPlayerID),
                                             unsigned(player.mControllerIndex), 0);
        if (item) {
            GiveSinglePlayerWeapons(item);
            ApplyDefaults(item);
            ProfileSaveData save;
            if (ReadSaveData(*item, save) == eSaveRead::Read) {
                uint32_t outfit = 0;
                const bool equipped = host.GetEquippedOutfit(save, outfit);
                item->SetSwapSkinIndex(equipped && host.HasUnlockedOutfit(save, outfit) ? outfit : 0);
            }
        }
    } else if (params.mPlayers.size() == 2) {
        const auto& first = params.mPlayers[0];
        const auto& second = params.mPlayers[1];
        cGameItem* items[2] = {
            AddPlayerCharacter(checkpoint, "Drask_mp", unsigned(first.mPlayerID), unsigned(first.mControllerIndex), 0),
            AddPlayerCharacter(checkpoint, "Drask2", unsigned(second.mPlayerID), unsigned(second.mControllerIndex), 1),
        };
        ProfileSaveData saves[2];
        bool readable[2];
        for (int i = 0; i < 2; ++i) {
            const int user = params.mPlayers[i].mControllerIndex;
            readable[i] = ReadUserSaveData(user, saves[i]) != eSaveRead::Unreadable;
            if (!readable[i]) saves[i] = ProfileSaveData();
        }
        std::set<uint32_t> weapons;
        for (int i = 0; i < 2; ++i) {
            if (!readable[i]) continue;
            for (const auto& unlock : saves[i].GetWeaponUnlocks()) weapons.insert(unlock.mWeaponHash);
        }
        for (cGameItem* item : items) {
            if (!item) continue;
            for (uint32_t weapon : weapons) item->GetGameItemInfo().GiveItem(weapon);
        }
        for (int i = 0; i < 2; ++i) {
            if (!items[i]) continue;
            uint32_t outfit = 0;
            const bool equipped = host.GetEquippedOutfit(saves[i], outfit);
            const bool unlocked =
                equipped && (host.HasUnlockedOutfit(saves[0], outfit) || host.HasUnlockedOutfit(saves[1], outfit));
            items[i]->SetSwapSkinIndex(unlocked ? outfit : 0);
        }
        for (cGameItem* item : items)
            if (item) ApplyDefaults(item);
    }

    cGameItem* primary = sim.GetPrimaryCharacter();
    const bool trainStart = params.mLevelName == "campaign_1b_train" && params.mSpawnCheckpoint == "Engine Car";
    if ((params.mIsRestart || trainStart) && primary && sim.GetEventManager()) {
        cRestartEvent event(&sim, primary->GetGUID(), PositionOf(primary));
        sim.GetEventManager()->AddEvent(event);
    }

    cGameItem* secondary = sim.GetSecondaryCharacter();
    if (primary && secondary && primary->GetPhysicsObject())
        primary->GetPhysicsObject()->TetherTo(secondary->GetPhysicsObject());

    if (Input::cInputThreadInterface* input = host.GetInputThread()) input->ResetInput();
}

cGameItem* cDraskGameMode::AddPlayerCharacter(const Checkpoint* checkpoint, const char* type, unsigned playerID,
                                              unsigned controllerID, unsigned index)
{
    if (!mDraskSimulation || !mDraskSimulation->GetGameItemManager()) return nullptr;
    cDraskSimulation& sim = *mDraskSimulation;
    cGameItem* item = sim.GetGameItemManager()->AddGameItem(type);
    if (!item) {
        db::Log(db::GAME_ID, "cDraskGameMode -- could not create player character '%s'", type);
        return nullptr;
    }
    sim.SetCharacterPlayerID(item, int(playerID), index == 0);
    // Controller ids beyond the known slots count as no controller.
    item->SetControllerID(controllerID <= unsigned(CONTROLLER_NONE) ? eControllerID(controllerID) : CONTROLLER_NONE);

    cItemPhysics* physics = item->GetPhysicsObject();
    if (physics && checkpoint) physics->mFacingRight = checkpoint->GetFaceRight();

    Vect2 position(0.0f, 0.0f);
    const Vect2& override = sim.GetStartParams().mSpawnPosition;
    if (IsZeroPosition(override)) {
        if (checkpoint) {
            const std::vector<Vect2>& spawns = checkpoint->GetSpawnLocations();
            if (index < spawns.size())
                position = spawns[index];
            else if (!spawns.empty())
                position = spawns.front();
        }
    } else {
        position = override;
    }
    if (physics) physics->Teleport(position, false);

    if (checkpoint) item->GoToState(checkpoint->GetStartAnimHash());
    item->mTeam = 0;
    item->GetGameItemInfo().SetInventory(kGrenades, 3);
    if (cItemStateGraph* state = item->GetStateGraph()) state->ProcessEvent(kOnSpawn);
    if (sim.GetEventManager()) {
        cSpawnEvent event(&sim, item->GetGUID(), PositionOf(item));
        sim.GetEventManager()->AddEvent(event);
    }
    return item;
}

cDraskGameMode::eSaveRead cDraskGameMode::ReadUserSaveData(int user, ProfileSaveData& out) const
{
    std::vector<char> blob;
    if (!mDraskSimulation->GetHost().GetSaveDataBlob(user, blob)) return eSaveRead::NoProfile;
    if (blob.empty()) return eSaveRead::Read;
    if (!ReadProfileSaveData(blob, out)) {
        db::Log(db::GAME_ID, "cDraskGameMode -- save data of user %d does not read", user);
        return eSaveRead::Unreadable;
    }
    return eSaveRead::Read;
}

cDraskGameMode::eSaveRead cDraskGameMode::ReadSaveData(const cGameItem& item, ProfileSaveData& out) const
{
    const auto* player = mDraskSimulation->GetStartParams().FindPlayerByID(item.GetPlayerID());
    if (!player) return eSaveRead::NoPlayer;
    return ReadUserSaveData(player->mControllerIndex, out);
}

void cDraskGameMode::GiveSinglePlayerWeapons(cGameItem* item)
{
    if (!item || !mDraskSimulation) return;
    ProfileSaveData save;
    if (ReadSaveData(*item, save) != eSaveRead::Read) return;
    for (const auto& unlock : save.GetWeaponUnlocks()) item->GetGameItemInfo().GiveItem(unlock.mWeaponHash);
}

void cDraskGameMode::ApplyDefaults(cGameItem* item)
{
    if (!item || !mDraskSimulation) return;
    ProfileSaveData save;
    if (ReadSaveData(*item, save) != eSaveRead::Read) return;
    uint32_t gun = 0, melee = 0;
    mDraskSimulation->GetHost().GetEquippedWeapons(save, gun, melee);
    sGameItemInfo& info = item->GetGameItemInfo();
    if (melee != 0 && info.HasItem(melee)) info.mSelectedMelee = melee;
    if (gun != 0 && info.HasItem(gun)) info.mSelectedGun = gun;
}

void cDraskGameMode::DoUpdate(float)
{
    if (!mDraskSimulation) return;
    cDraskSimulation& sim = *mDraskSimulation;
    sSimResult& result = sim.GetSimResult();
    if (result.mGameOver || !sim.GetGameItemManager() || !sim.GetGameItemManager()->AreAnyPlayersIrreparablyDead())
        return;
    cGameItem* first = sim.GetCharacterByPlayerIndex(0);
    if (sim.GetEventManager()) {
        cAllHumansDeadEvent event(&sim, first ? first->GetGUID() : kNoGUID, PositionOf(first));
        sim.GetEventManager()->AddEvent(event);
    }
    result.mGameOverTime = sim.GetSimTime();
    result.mGameOverResult = -1;
    result.mGameOver = true;
    result.mGameOverCheckpoint = sim.GetSpawnCheckpointName();
}

}  // namespace Sim
