#include "app/profile/profile_manager.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/app_interface.h"
#include "foundation/log.h"
#include "platform/store_client.h"

namespace {

// Leaves room for ".sav.bak" within a file name's 255 bytes.
constexpr size_t kMaxStem = 247;

void ProfileManagerPost(const sMessage& message)
{
    if (AppInterface* app = GetAppInstance()) app->PostMessage(message);
}

bool IsSafeStemChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// The stored file's size, readable or not: one too large to read is still
// the player's file, not a missing one.
int64_t StoredFileSize(const char* name)
{
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    return storage && storage->FileExists(name) ? storage->GetStoredFileSize(name) : 0;
}

}  // namespace

std::string SystemAccountName()
{
    // Main thread only, so the shared record of getpwuid is fine.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

std::string SafeProfileFileStem(const char* accountName)
{
    std::string stem;
    for (const char* p = accountName ? accountName : ""; *p && stem.size() < kMaxStem; ++p)
        stem += IsSafeStemChar(*p) ? *p : '_';
    // No hidden file and never "." or "..".
    if (!stem.empty() && stem[0] == '.') stem[0] = '_';
    if (stem.empty()) stem = "unknown";
    return stem;
}

ProfileManagerInterface::ProfileManagerInterface(const std::string& accountName)
    : mProfiles(std::make_unique<sProfiles>())
{
    mProfiles->mAccountName = accountName.empty() ? "unknown" : accountName.substr(0, 256);
    std::string name = GetUserName(0);
    if (name.size() > 254) name.resize(254);
    mProfiles->mMain.mName = name;
    // The account name comes from the system: only a reduced form of it names files.
    const std::string stem = SafeProfileFileStem(name.c_str());
    std::snprintf(mProfiles->mMain.mSettingsFileName, sizeof mProfiles->mMain.mSettingsFileName, "%s.dat",
                  stem.c_str());
    std::snprintf(mProfiles->mMain.mSaveFileName, sizeof mProfiles->mMain.mSaveFileName, "%s.sav", stem.c_str());
    LoadSaveData(0);
    LoadSettings(0);
}

ProfileManagerInterface::~ProfileManagerInterface() = default;

bool ProfileManagerInterface::OwnsMainProfile(uint32_t user) const
{
    return mProfiles->mMainUser == -1 || mProfiles->mMainUser == int(user);
}

UserProfile* ProfileManagerInterface::GetUserProfile(int user) const
{
    if (mProfiles->mMainUser == -1 || mProfiles->mMainUser == user) return &mProfiles->mMain;
    return &mProfiles->mGuest;
}

void ProfileManagerInterface::SetMainProfile(int user)
{
    mProfiles->mMainUser = user;
}

int ProfileManagerInterface::GetMainProfile() const
{
    return mProfiles->mMainUser;
}

const char* ProfileManagerInterface::GetUserName(int) const
{
    return mProfiles->mAccountName.c_str();
}

void ProfileManagerInterface::GetSignInList(std::vector<uint32_t>& users) const
{
    for (uint32_t user = 0; user < 4; ++user) users.push_back(user);
}

void ProfileManagerInterface::LoadSettings(uint32_t user)
{
    if (!OwnsMainProfile(user)) return;
    UserProfilePC& main = mProfiles->mMain;
    db::Log(db::GAME_ID, "ProfileManagerInterface::LoadSettings -- loading settings from '%s'", main.mSettingsFileName);
    main.mSettings.clear();
    const bool read = StoreCloudIO::FileRead(main.mSettingsFileName, main.mSettings);
    if (read) db::Log(db::GAME_ID, "\tLoaded %d bytes.", int(main.mSettings.size()));
    ProfileSettings check;
    // A file that is there but cannot be read whole is kept as it is.
    const bool unreadable =
        (!read || !ReadProfileSettings(main.mSettings, check)) && StoredFileSize(main.mSettingsFileName) != 0;
    mProfiles->mSettingsProtected = unreadable;
    if (unreadable)
        db::Log(db::GAME_ID, "ProfileManagerInterface::LoadSettings -- '%s' is unreadable; it is kept and not written",
                main.mSettingsFileName);
    sMessage message(MSG_SettingsLoaded);
    message.mArg1 = intptr_t(user);
    message.mPayload = main.mSettings;
    ProfileManagerPost(message);
}

void ProfileManagerInterface::LoadSaveData(uint32_t user, uint32_t)
{
    if (!OwnsMainProfile(user)) return;
    UserProfilePC& main = mProfiles->mMain;
    db::Log(db::GAME_ID, "ProfileManagerInterface::LoadSaveData -- loading data from '%s'", main.mSaveFileName);
    main.mSaveData.clear();
    const bool read = StoreCloudIO::FileRead(main.mSaveFileName, main.mSaveData);
    if (read) db::Log(db::GAME_ID, "\tLoaded %d bytes.", int(main.mSaveData.size()));
    ProfileSaveData check;
    const int64_t stored = StoredFileSize(main.mSaveFileName);
    const bool unreadable = (!read || !ReadProfileSaveData(main.mSaveData, check)) && stored != 0;
    mProfiles->mSaveDataProtected = unreadable;
    if (!unreadable) return;
    // Progress that cannot be read must not turn into "no progress" written
    // over the stored file: keep the file, keep a copy of what was read, and
    // write no save during this run. The size is the file's, not what was read
    // of it: a file too large to read gives no bytes.
    db::Log(db::GAME_ID,
            "ProfileManagerInterface::LoadSaveData -- '%s' is unreadable (%lld bytes); it is kept and not written",
            main.mSaveFileName, static_cast<long long>(stored));
    std::string backup = std::string(main.mSaveFileName) + ".bak";
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    if (storage && !storage->FileExists(backup.c_str()) && read)
        storage->FileWrite(backup.c_str(), main.mSaveData.data(), int32_t(main.mSaveData.size()));
}

void ProfileManagerInterface::SaveSettings(uint32_t user)
{
    if (!OwnsMainProfile(user)) return;
    UserProfilePC& main = mProfiles->mMain;
    if (mProfiles->mSettingsProtected) {
        db::Log(db::GAME_ID, "ProfileManagerInterface::SaveSettings -- not writing over unreadable '%s'",
                main.mSettingsFileName);
        return;
    }
    db::Log(db::GAME_ID, "ProfileManagerInterface::SaveSettings -- saving settings (%d bytes) to '%s'",
            int(main.mSettings.size()), main.mSettingsFileName);
    StoreCloudIO::FileWrite(main.mSettingsFileName, main.mSettings);
}

void ProfileManagerInterface::SaveSaveData(uint32_t user, uint32_t, bool)
{
    if (!OwnsMainProfile(user) || mProfiles->mMain.mSaveData.empty()) return;
    UserProfilePC& main = mProfiles->mMain;
    ProfileSaveData check;
    if (mProfiles->mSaveDataProtected || !ReadProfileSaveData(main.mSaveData, check)) {
        db::Log(db::GAME_ID, "ProfileManagerInterface::SaveSaveData -- not writing: '%s' could not be read",
                main.mSaveFileName);
        return;
    }
    db::Log(db::GAME_ID, "ProfileManagerInterface::SaveSaveData -- saving data (%d bytes) to '%s'",
            int(main.mSaveData.size()), main.mSaveFileName);
    StoreCloudIO::FileWrite(main.mSaveFileName, main.mSaveData);
}

void ProfileManagerInterface::SetLoadedSaveData(uint32_t, const std::vector<char>& data)
{
    mProfiles->mMain.mSaveData = data;
}

void ProfileManagerInterface::SaveAllSaveData(bool all)
{
    if (all) {
        for (int user = 0; user < 4; ++user) SaveSaveData(uint32_t(user), GetSaveDevice(user));
    } else {
        for (int user : mSaveDataDirtyUsers) SaveSaveData(uint32_t(user), GetSaveDevice(user));
    }
    mSaveDataDirtyUsers.clear();
}

void ProfileManagerInterface::Update()
{
    for (int user : mSettingsDirtyUsers) SaveSettings(uint32_t(user));
    mSettingsDirtyUsers.clear();
}

ProfileManagerInterface* CreateProfileManager(const std::string& accountName)
{
    ProfileManager* manager = new ProfileManager(accountName);
    ProfileManager::s_instance = manager;
    return manager;
}

void DestroyProfileManager(ProfileManagerInterface*)
{
    delete ProfileManager::s_instance;
    ProfileManager::s_instance = nullptr;
}

namespace StoreCloudIO {

bool FileWrite(const char* name, const std::vector<char>& data)
{
    bool result = false;
    if (Store::RemoteStorage* storage = Store::GetRemoteStorage())
        result = storage->FileWrite(name, data.data(), int32_t(data.size()));
    ProfileManagerPost(sMessage(MSG_SavingIconHide));
    return result;
}

bool FileRead(const char* name, std::vector<char>& data)
{
    ProfileManagerPost(sMessage(MSG_LoadingIconShow));
    Store::RemoteStorage* storage = Store::GetRemoteStorage();
    int32_t size = 0;
    if (!storage || !storage->FileExists(name) || (size = storage->GetFileSize(name)) <= 0) {
        sMessage outcome(MSG_LoadingIconHide);
        outcome.mArg2 = 1;
        ProfileManagerPost(outcome);
        return false;
    }
    data.assign(size_t(size), 0);
    const int32_t count = storage->FileRead(name, data.data(), size);
    sMessage outcome(MSG_LoadingIconHide);
    if (count == size) {
        outcome.mArg2 = 0;
        ProfileManagerPost(outcome);
        return true;
    }
    // Keep the bytes that came, as a short read leaves them.
    data.resize(size_t(count > 0 ? count : 0));
    outcome.mArg2 = 114;
    ProfileManagerPost(outcome);
    return false;
}

}  // namespace StoreCloudIO
