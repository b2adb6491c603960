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
#include "sim/triggers/checkpoint.h"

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
    for (unsigned slot = 0; slot < kSlots; ++slot) mState[slot] = seed ^ (0x9E3779B9u * (slot + 1));
}

void cScriptedInput::GetLatestInput(Input::tInputFrame& frame, unsigned slot)
{
    frame = Input::tInputFrame();
    if (slot >= kSlots) return;
    // A small LCG: the same seed gives the same presses on every machine.
    uint32_t& state = mState[slot];
    state = state * 1664525u + 1013904223u;
    const uint32_t bits = state >> 16;
    for (int channel = 0; channel < 16; ++channel)
        if ((bits >> channel) & 1u && (channel % 3) == 0) frame.digital.Set(channel, true);
}

cAppGameHost::cAppGameHost(AppInterface& app, sDraskSimStartParams& params, Input::cInputThreadInterface* input)
    : mApp(app), mParams(params), mInput(input)
{
    if (IsDeveloperMode()) {
        mCheats = std::make_unique<cCheatCodeTracker>([this](int32_t id) { mCompleted.push_back(id); });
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
