#include "app/profile/app_unlock_services.h"

#include "app/app_interface.h"
#include "app/profile/profile_manager.h"

AppUnlockServices& AppUnlockServices::Get()
{
    static AppUnlockServices services;
    return services;
}

std::vector<char>* AppUnlockServices::GetSaveDataBlob(int user)
{
    ProfileManagerInterface* profiles = ProfileManager::s_instance;
    UserProfile* profile = profiles ? profiles->GetUserProfile(user) : nullptr;
    return profile ? &profile->mSaveData : nullptr;
}

void AppUnlockServices::MarkSaveDataChanged(int user)
{
    if (ProfileManagerInterface* profiles = ProfileManager::s_instance) profiles->mSaveDataDirtyUsers.insert(user);
}

void AppUnlockServices::SaveAllSaveData(bool force)
{
    if (ProfileManagerInterface* profiles = ProfileManager::s_instance) profiles->SaveAllSaveData(force);
}

void AppUnlockServices::AwardTrophy(int user, const char* trophy, const UnlockItemData* unlock)
{
    AppHelper::AwardTrophy(user, trophy, unlock);
}

void AppUnlockServices::AwardGamerPic(int user, int picture)
{
    AppHelper::AwardGamerPic(user, picture);
}

void AppUnlockServices::PostMessage(const sMessage& message)
{
    if (AppInterface* app = GetAppInstance()) app->PostMessage(message);
}
