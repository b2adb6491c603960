#include "app/app_game_host.h"

#include "app/app_interface.h"
#include "app/profile/profile_manager.h"
#include "app/profile/profile_query.h"
#include "foundation/binary_stream.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "level/campaign.h"
#include "level/level_data.h"
#include "level/level_data_manager.h"
#include "presentation/cinematic.h"
#include "sim_game/game_session.h"
#include "sim_triggers/checkpoint.h"
#include "ui/hud_manager.h"

namespace GameHostLookups {

namespace {

using Finder = bool (*)(const std::vector<sCampaignDesc>&, const std::string&, const std::string&,
                        const Sim::CheckpointContainer&, unsigned, CampaignHelper::sCampaignSubLevel&);

bool FindSubLevel(cDraskLevelDataManager& levels, const sDraskSimStartParams& params, unsigned index,
                  Sim::sSubLevelInfo& out, Finder find)
{
    const std::shared_ptr<Sim::LevelData> level = levels.GetLevel(params.mLevelName.c_str());
    if (!level || !level->mCheckpoints) return false;
    sCampaignDesc campaign;
    if (!levels.GetCampaign(params.mCampaign.c_str(), campaign)) return false;
    CampaignHelper::sCampaignSubLevel sub;
    if (!find({campaign}, params.mCampaign, params.mLevelName, *level->mCheckpoints, index, sub)) return false;
    out.mName = sub.mName;
    out.mStartCheckpoint = sub.mStartCheckpoint;
    out.mEndCheckpoint = sub.mEndCheckpoint;
    out.mRichPresenceContext = sub.mRichPresenceContext;
    return true;
}

}  // namespace

bool GetSubLevelFromCheckpoint(cDraskLevelDataManager& levels, const sDraskSimStartParams& params, unsigned index,
                               Sim::sSubLevelInfo& out)
{
    return FindSubLevel(levels, params, index, out,
                        &CampaignHelper::GetSubLevelFromCheckpoint<Sim::CheckpointContainer>);
}

bool GetSubLevelEndingAtCheckpoint(cDraskLevelDataManager& levels, const sDraskSimStartParams& params,
                                   unsigned index, Sim::sSubLevelInfo& out)
{
    return FindSubLevel(levels, params, index, out,
                        &CampaignHelper::GetSubLevelEndingAtCheckpoint<Sim::CheckpointContainer>);
}

std::shared_ptr<const CinematicDefinition> GetIntroCinematic(const Sim::LevelData& level)
{
    return level.GetSettings().mCinematic;
}

}  // namespace GameHostLookups

cScriptedInput::cScriptedInput(uint32_t seed) : cInputThreadInterface("ScriptedInput", 0, Priority::Normal)
{
    for (unsigned slot = 0; slot < kSlots; ++slot) mSlots[slot].mRandom = seed ^ (0x9E3779B9u * (slot + 1));
}

uint32_t cScriptedInput::Next(sSlot& slot)
{
    // A small LCG: the same seed gives the same play on every machine.
    slot.mRandom = slot.mRandom * 1664525u + 1013904223u;
    return slot.mRandom >> 8;
}

void cScriptedInput::GetLatestInput(Input::tInputFrame& frame, unsigned slotIndex)
{
    frame = Input::tInputFrame();
    if (slotIndex >= kSlots) return;
    sSlot& slot = mSlots[slotIndex];

    if (slot.mStickFrames == 0) {
        const uint32_t r = Next(slot);
        slot.mStickFrames = 20 + r % 90;
        switch ((r >> 12) % 10) {
            case 6: case 7: slot.mStickX = -1.0f; slot.mStickY = 0.0f; break;  // back
            case 8: slot.mStickX = 0.0f; slot.mStickY = 0.0f; break;           // let go
            case 9: slot.mStickX = 0.0f; slot.mStickY = -1.0f; break;          // down
            default: slot.mStickX = 1.0f; slot.mStickY = 0.0f; break;          // forward, most of the time
        }
    }
    --slot.mStickFrames;
    frame.sticks.SetFromAnalog(Input::STICK_0, slot.mStickX, slot.mStickY);

    // Digital bits: 1 jump, 2 melee, 7 grab, 5 block.
    static constexpr int kButtons[] = {1, 2, 2, 7, 5};
    if (slot.mPressFrames > 0) {
        frame.digital.Set(slot.mButton, true);
        if (--slot.mPressFrames == 0) slot.mButton = -1;
        return;
    }
    const uint32_t r = Next(slot);
    if (r % 100 < 12) {
        slot.mButton = kButtons[(r >> 8) % (sizeof(kButtons) / sizeof(kButtons[0]))];
        slot.mPressFrames = 1 + (r >> 16) % 6;
    }
}

cAppGameHost::cAppGameHost(AppInterface& app, sDraskSimStartParams& params, Input::cInputThreadInterface* input)
    : mApp(app), mParams(params), mInput(input), mSubLevelTimer(app.GetClock())
{
    if (IsDeveloperMode()) {
        mCheats = std::make_unique<cCheatCodeTracker>([this](int32_t id) { mCompleted.push_back(id); },
                                                      app.GetClock());
        mCheats->AddStartCheats();
        // God mode is a developer switch; release builds never hand it to combat.
        mItemServices->SetGodModeToggle(&AppOptions::GetOptions()->mGodMode);
    }
}

cAppGameHost::~cAppGameHost() = default;

cMessageQueue<sMessage>& cAppGameHost::GetAppQueue()
{
    return mApp.GetMessageQueue();
}

void cAppGameHost::PostAppMessage(const sMessage& message)
{
    mApp.PostMessage(message);
}

bool cAppGameHost::GetSaveDataBlob(int user, std::vector<char>& blob) const
{
    ProfileManagerInterface* profiles = mApp.GetProfileManager();
    const UserProfile* profile = profiles ? profiles->GetUserProfile(user) : nullptr;
    if (!profile) return false;
    blob = profile->mSaveData;
    return true;
}

bool cAppGameHost::GetEquippedOutfit(const ProfileSaveData& data, uint32_t& outfit) const
{
    return ProfileQuery::GetEquippedOutfit(data, outfit);
}

bool cAppGameHost::HasUnlockedOutfit(const ProfileSaveData& data, uint32_t outfit) const
{
    return ProfileQuery::HasUnlockedOutfit(data, outfit);
}

void cAppGameHost::GetEquippedWeapons(const ProfileSaveData& data, uint32_t& gun, uint32_t& melee) const
{
    ProfileQuery::GetEquippedWeapons(data, gun, melee);
}

void cAppGameHost::SetMainProfile(int user)
{
    if (ProfileManagerInterface* profiles = mApp.GetProfileManager()) profiles->SetMainProfile(user);
}

void cAppGameHost::UpdateSaveData(const Sim::cGame& game)
{
    ProfileQuery::UpdateSaveData(&game);
}

void cAppGameHost::SetRichPresence(int user, int32_t context)
{
    ProfileManagerInterface* profiles = mApp.GetProfileManager();
    const UserProfile* profile = profiles ? profiles->GetUserProfile(user) : nullptr;
    if (!profile) return;
    ProfileSettings settings;
    if (!profile->mSettings.empty()) {
        BinaryReaderChecked reader(profile->mSettings);
        settings.Deserialize(reader);
        if (reader.mFailed) {
            db::Log(db::GAME_ID, "cAppGameHost::SetRichPresence -- settings of user %d do not read", user);
            return;
        }
    }
    ProfileSettings::SetRichPresence(user, ProfileSettings::RP_IN_GAME, uint32_t(context));
}

Input::cInputThreadInterface* cAppGameHost::GetInputThread() const
{
    return mInput ? mInput : mApp.GetInputThread();
}

bool cAppGameHost::IsSuperSpeed() const
{
    const AppOptions::Options* options = AppOptions::GetOptions();
    return options && options->mSuperSpeed;
}

bool cAppGameHost::IsDeveloperMode() const
{
    const AppOptions::Options* options = AppOptions::GetOptions();
    return options && options->mDeveloperMode;
}

void cAppGameHost::ClearLuaCache()
{
    if (LuaObjectManager* files = LuaObjectManager::GetInstance()) files->ClearCache();
}

bool cAppGameHost::GetSubLevelFromCheckpoint(const sDraskSimStartParams& params, unsigned index,
                                             Sim::sSubLevelInfo& out) const
{
    cDraskLevelDataManager* levels = cDraskLevelDataManager::s_instance;
    return levels && GameHostLookups::GetSubLevelFromCheckpoint(*levels, params, index, out);
}

bool cAppGameHost::GetSubLevelEndingAtCheckpoint(const sDraskSimStartParams& params, unsigned index,
                                                 Sim::sSubLevelInfo& out) const
{
    cDraskLevelDataManager* levels = cDraskLevelDataManager::s_instance;
    return levels && GameHostLookups::GetSubLevelEndingAtCheckpoint(*levels, params, index, out);
}

std::shared_ptr<const CinematicDefinition> cAppGameHost::GetIntroCinematic(const Sim::LevelData& level) const
{
    return GameHostLookups::GetIntroCinematic(level);
}

bool cAppGameHost::TrackCheatInput(const InputEvent& event, std::vector<int32_t>& unlocks)
{
    if (!mCheats) return false;
    mCompleted.clear();
    mCheats->HandleInputMessage(event);
    unlocks.insert(unlocks.end(), mCompleted.begin(), mCompleted.end());
    mCompleted.clear();
    return true;
}

std::unique_ptr<Sim::cHUDUpdater> cAppGameHost::CreateHUD(const Sim::cSimulation& simulation)
{
    return std::make_unique<HUDManager>(&simulation);
}

HUDManager* GameHUD(const Sim::cGame* game)
{
    return game ? dynamic_cast<HUDManager*>(game->GetHUD()) : nullptr;
}
