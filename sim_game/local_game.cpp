#include "sim_game/local_game.h"

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/serializer.h"
#include "foundation/timer.h"
#include "input_model/input_frame.h"
#include "input_model/input_thread_interface.h"
#include "level/level_data.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim_triggers/checkpoint.h"

namespace Sim {

namespace {

std::vector<char> WriteSnapshot(cSimulation& sim)
{
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    sim.Serialize(writer);
    return bytes;
}

bool ReadSnapshot(cSimulation& sim, const std::vector<char>& bytes)
{
    Serializer reader{BinaryReaderChecked(bytes)};
    sim.Serialize(reader);
    return !reader.Failed() && reader.GetReader().BytesLeft() == 0;
}

bool SnapshotsAllowed(int gameType)
{
    return gameType != 1 && gameType != 2;
}

}  // namespace

LocalGame::LocalGame(const sDraskSimStartParams& params, cGameHost* host) : cGame(params, host) {}

LocalGame::~LocalGame()
{
    mSavedSimStates.clear();
}

void LocalGame::UpdateSimulation(float)
{
    Input::tInputFrame frame;
    Input::cInputThreadInterface* input = mHost->GetInputThread();
    const unsigned count = mSimulation->GetPlayerCount();
    for (unsigned i = 0; i < count; ++i) {
        cGameItem* character = mSimulation->GetCharacterByPlayerIndex(i);
        if (!character) continue;
        const int controller = int(character->GetControllerID());
        if (controller < 0 || controller >= cSimulation::kInputSlotCount) continue;
        const auto* player = mStartParams.FindPlayerByID(character->GetPlayerID());
        if (player && input && player->mControllerIndex >= 0)
            input->GetLatestInput(frame, unsigned(player->mControllerIndex));
        mSimulation->SetInputFrame(eControllerID(controller), frame);
    }
    mSimulation->Update(false);
    if (mHost->IsSuperSpeed()) mSimulation->Update(false);
}

void LocalGame::HandleMessage(const sMessage& message)
{
    // Developer tools only: killing items, reloading, warping and snapshots.
    if (!mHost->IsDeveloperMode()) return;

    if (message.mType == MSG_DebugKillItem) {
        cGameItemManager* items = mSimulation->GetGameItemManager();
        cGameItem* item = items ? items->GetGameItemByGUID(static_cast<uint32_t>(message.mArg1)) : nullptr;
        // Health 0 alone leaves the death to the state graph; the tool ends it at once.
        if (cItemCombat* combat = item ? item->GetCombatInterface() : nullptr)
            combat->SetValue(Util::HashI("isdead"), cVariant(true));
        return;
    }
    if (message.mType != MSG_InputEvent || message.mInputEvent.type != IE_KeyDown) return;

    const int32_t key = message.mInputEvent.code;
    if (key == kKeyReload) {
        if (SnapshotsAllowed(mStartParams.mGameType)) ReloadAtCurrentSpot();
    } else if (key >= kKeyFirstSlot && key <= kKeyLastSlot) {
        const int slot = key - kKeyFirstSlot;
        const uint32_t mods = message.mInputEvent.modifiers;
        const bool shift = (mods & InputEvent::MOD_SHIFT) != 0;
        const bool control = (mods & InputEvent::MOD_CONTROL) != 0;
        if (shift || control)
            SaveRestoreSim(slot, control);
        else
            AssignTemporaryCheckpoint(slot);
    }
}

void LocalGame::ReloadAtCurrentSpot()
{
    mHost->ClearLuaCache();
    sDraskSimStartParams* appParams = mHost->GetAppStartParams();
    sDraskSimStartParams params = appParams ? *appParams : mStartParams;
    params.mSpawnCheckpoint = mSimulation->GetSpawnCheckpointName();
    params.mSpawnPosition = mSimulation->GetSpawnPosition();
    params.mSubLevelTimes.clear();
    if (appParams) *appParams = params;
    mHost->PostAppMessage(sMessage(MSG_StartGame));
}

void LocalGame::AssignTemporaryCheckpoint(int index)
{
    if (index >= 1) {
        const LevelData* level = mSimulation->GetLevelData().get();
        const CheckpointContainer* container = level ? level->mCheckpoints.get() : nullptr;
        const Checkpoint* checkpoint = container ? container->GetCheckpointAtIndex(unsigned(index - 1)) : nullptr;
        if (!checkpoint) {
            db::Log(db::GAME_ID, "LocalSimThread::AssignTemporaryCheckpoint -- no checkpoint at index %u to warp to.",
                    unsigned(index - 1));
            return;
        }
        mSimulation->SetSpawnCheckpointName(checkpoint->GetName());
        mSimulation->SetSpawnPosition(Vect2(0.0f, 0.0f));
    } else {
        mSimulation->SetSpawnCheckpointName(mSimulation->GetCurrentCheckpointName());
        const cGameItem* character = mSimulation->GetCharacterByPlayerIndex(0);
        const cItemPhysics* physics = character ? character->GetPhysicsObject() : nullptr;
        mSimulation->SetSpawnPosition(physics ? physics->mPosition : Vect2(0.0f, 0.0f));
    }
    const Vect2& position = mSimulation->GetSpawnPosition();
    db::Log(db::GAME_ID,
            "LocalSimThread::AssignTemporaryCheckpoint -- checkpoint assigned to '%s', override position (%.2f, %.2f)",
            mSimulation->GetSpawnCheckpointName().c_str(), double(position.x), double(position.y));
}

void LocalGame::SaveRestoreSim(int slot, bool save)
{
    if (!SnapshotsAllowed(mStartParams.mGameType)) return;
    cTimer timer;
    if (save) {
        std::vector<char>& stored = mSavedSimStates[unsigned(slot)];
        stored = WriteSnapshot(*mSimulation);
        db::Log(db::GAME_ID, "Saved sim to slot %d : took %d bytes and %2.2fms", slot, int(stored.size()),
                timer.GetElapsedSeconds() * 1000.0);
        return;
    }
    const auto it = mSavedSimStates.find(unsigned(slot));
    if (it == mSavedSimStates.end()) {
        db::Log(db::GAME_ID, "No sim state saved in slot %d", slot);
        return;
    }
    // A snapshot that fails to read would leave a half-restored world: put
    // back the state from before the attempt.
    const std::vector<char> before = WriteSnapshot(*mSimulation);
    if (!ReadSnapshot(*mSimulation, it->second)) {
        db::Log(db::GAME_ID, "Sim state in slot %d does not read; the game is left as it was", slot);
        if (!ReadSnapshot(*mSimulation, before))
            db::Log(db::GAME_ID, "Sim state from before the restore did not read back");
        return;
    }
    // The end of the game is the session's decision on the simulation's state:
    // made again on the restored one.
    RederiveTermination();
    db::Log(db::GAME_ID, "Restored sim state %d in %2.2fms", slot, timer.GetElapsedSeconds() * 1000.0);
}

void LobbyOptions::Serialize(BinaryWriter& out) const
{
    out.Write(mLevel);
    out.Write(mDifficulty);
}

bool LobbyOptions::Deserialize(BinaryReader& in)
{
    BinaryReaderChecked checked(in);
    const std::string level = checked.ReadString();
    const int32_t difficulty = checked.ReadInt32();
    if (checked.mFailed) {
        db::Log(db::GAME_ID, "LobbyOptions -- stream too short");
        return false;
    }
    in.mCursor = checked.mCursor;
    mLevel = level;
    mDifficulty = difficulty;
    return true;
}

}  // namespace Sim
