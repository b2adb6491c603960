#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/profile/profile_settings.h"
#include "foundation/singleton.h"

// One player's stored settings and progress as raw blobs in the forms of
// ProfileSettings and ProfileSaveData.
class UserProfile {
public:
    virtual ~UserProfile() = default;
    virtual const char* GetName() const = 0;

    std::vector<char> mSaveData;
    std::vector<char> mSettings;
};

// The account's own profile; its blobs live in remote storage.
class UserProfilePC : public UserProfile {
public:
    const char* GetName() const override { return mName.c_str(); }

    char mSettingsFileName[4096] = {};
    char mSaveFileName[4096] = {};
    std::string mName;
};

// A second local player; kept in memory only.
class GuestProfilePC : public UserProfile {
public:
    const char* GetName() const override { return "Guest"; }
};

// The per-user profiles. One real profile named after the account, one guest.
// Main thread only.
class ProfileManagerInterface {
public:
    enum eDeviceOption : int { DEVICE_OPTION_NONE = 0 };

    // `accountName` names the real profile and its files; empty for a
    // process without an account entry.
    explicit ProfileManagerInterface(const std::string& accountName);
    virtual ~ProfileManagerInterface();
    virtual bool IsProfileSaveDataEmpty(uint32_t user) const = 0;

    UserProfile* GetUserProfile(int user) const;
    void SetMainProfile(int user);
    int GetMainProfile() const;
    const char* GetUserName(int user) const;

    void LoadSettings(uint32_t user);
    void SaveSettings(uint32_t user);
    void LoadSaveData(uint32_t user, uint32_t device = 0);
    void SaveSaveData(uint32_t user, uint32_t device, bool = false);
    void SetLoadedSaveData(uint32_t user, const std::vector<char>& data);
    void SaveAllSaveData(bool all);
    void Update();

    // Answers of a platform where every local player is signed in and
    // storage is always there.
    bool IsSignedIn(int) const { return true; }
    bool IsOnline(int) const { return false; }
    uint32_t GetSignInMask() const { return 15; }
    void GetSignInList(std::vector<uint32_t>& users) const;
    uint32_t GetSaveDevice(int) const { return 0; }
    bool IsSaveDeviceValid(uint32_t) const { return true; }
    bool IsSaveDeviceValidForUser(int) const { return true; }
    bool IsSaveDeviceSelected(int) const { return true; }
    bool SaveFileExists(int, uint32_t) const { return false; }
    uint64_t GetSpaceRequired() const { return 0; }
    // Virtual so that the application's calls can be watched.
    virtual void MarkForLoad(int, bool) {}
    void DoUpdate() {}
    void SignIn(int) {}
    void SetSaveDevice(uint32_t, uint32_t) {}
    virtual void SelectSaveDevice(int, int, bool) {}
    void OnStorageDeviceChanged() {}
    void InitializeProfiles() {}
    void OnSignInChanged() {}
    void OnContentInstalled() {}
    void ClearSaveData(int) {}

    std::set<int> mSaveDataDirtyUsers;
    std::set<int> mSettingsDirtyUsers;

protected:
    struct sProfiles {
        std::string mAccountName;
        UserProfilePC mMain;
        int mMainUser = -1;
        GuestProfilePC mGuest;
        // The stored file could not be read whole: it is never written over
        // during this run.
        bool mSaveDataProtected = false;
        bool mSettingsProtected = false;
    };
    std::unique_ptr<sProfiles> mProfiles;

private:
    bool OwnsMainProfile(uint32_t user) const;
};

template <typename TSettings, typename TSaveData>
class ProfileManagerInterfaceT : public ProfileManagerInterface,
                                 public cSingleton<ProfileManagerInterfaceT<TSettings, TSaveData>> {
public:
    using ProfileManagerInterface::ProfileManagerInterface;
    bool IsProfileSaveDataEmpty(uint32_t user) const override
    {
        const UserProfile* profile = GetUserProfile(int(user));
        if (!profile || profile->mSaveData.empty()) return true;
        TSaveData data;
        if (!ReadProfileSaveData(profile->mSaveData, data)) return true;
        return data.IsEmpty();
    }
};

using ProfileManager = ProfileManagerInterfaceT<ProfileSettings, ProfileSaveData>;

ProfileManagerInterface* CreateProfileManager(const std::string& accountName);
void DestroyProfileManager(ProfileManagerInterface* manager);

// Reduces an account name to a name that is safe as the stem of a file name:
// letters, digits, '-', '_' and '.' stay, every other byte becomes '_'; at
// most 247 characters, so every file name made from it fits 255 bytes; no leading '.'; "unknown" when nothing is left.
std::string SafeProfileFileStem(const char* accountName);

// Remote storage of the account's files. Both post the status messages that
// show and hide the loading and saving icons.
namespace StoreCloudIO {
bool FileWrite(const char* name, const std::vector<char>& data);
bool FileRead(const char* name, std::vector<char>& data);
}  // namespace StoreCloudIO

// The operating system's name of the user running the game; empty when the
// process has no account entry.
std::string SystemAccountName();
