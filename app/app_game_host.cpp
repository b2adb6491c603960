#include "app/app_game_host.h"

#include "app/app_interface.h"
#include "app/profile/profile_manager.h"
#include "app/profile/profile_query.h"
#include "foundation/binary_stream.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

cAppGameHost::cAppGameHost(AppInterface& app, sDraskSimStartParams& params) : mApp(app), mParams(params)
{
    if (IsDeveloperMode()) {
        mCheats = std::make_unique<cCheatCodeTracker>([this](int32_t id) { mCompleted.push_back(id); });
        mCheats->AddStartCheats();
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
    return mApp.GetInputThread();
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

bool cAppGameHost::TrackCheatInput(const InputEvent& event, std::vector<int32_t>& unlocks)
{
    if (!mCheats) return false;
    mCompleted.clear();
    mCheats->HandleInputMessage(event);
    unlocks.insert(unlocks.end(), mCompleted.begin(), mCompleted.end());
    mCompleted.clear();
    return true;
}
