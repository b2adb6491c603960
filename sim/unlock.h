#pragma once

// The game's rewards: outfits, weapons, concept art, achievements and player
// pictures, earned by counters, finished levels, unlock events or other
// unlocks. "unlocks.lua" lists them; whether a player has one is the save
// counter "unlock<id>" of that player's save data.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/singleton.h"
#include "profile_data/profile_save_data.h"

class LuaObject;
class UnlockItemData;
struct sMessage;

// What the unlock rules ask of the application shell, which sits above the
// simulation: the users' save-data blobs, achievements and notices.
class UnlockServices {
public:
    virtual ~UnlockServices() = default;

    // The save-data blob of the user's profile; null when the user has none.
    virtual std::vector<char>* GetSaveDataBlob(int user) = 0;
    // Enters the user in the set of users whose save data changed.
    virtual void MarkSaveDataChanged(int user) = 0;
    // Writes the save data of every user in that set (false: only those).
    virtual void SaveAllSaveData(bool force) = 0;
    virtual void AwardTrophy(int user, const char* trophy, const UnlockItemData* unlock) = 0;
    virtual void AwardGamerPic(int user, int picture) = 0;
    virtual void PostMessage(const sMessage& message) = 0;
};

// Reads the user's save data into `out`: false when the user has no profile
// or the blob does not read (logged); a profile without a blob gives empty
// save data. Readers that ask every step pass `logFailure` false.
bool ReadUserSaveData(UnlockServices& services, int user, ProfileSaveData& out, bool logFailure = true);
// Makes `data` the user's save-data blob and marks the user changed; nothing
// when the user has no profile.
void StoreUserSaveData(UnlockServices& services, int user, const ProfileSaveData& data);

// One unlock as "unlocks.lua" describes it. A plain record.
class UnlockItemData {
public:
    UnlockItemData() = default;

    int GetID() const { return mID; }
    const char* GetName() const { return mName.c_str(); }
    const char* GetDesc() const { return mDescription.c_str(); }
    const char* GetImagePath() const { return mImagePath.c_str(); }
    const std::string& GetSWFPath() const { return mSWFPath; }
    const char* GetWeapon() const { return mWeapon.c_str(); }
    const char* GetArtFilename() const { return mArtFilename.c_str(); }
    const char* GetTrophy() const { return mTrophy.c_str(); }
    uint32_t GetSwapSkin() const { return mSwapSkin; }
    int GetGamerPic() const { return mGamerPic; }

    // The hash of "unlock" followed by the id in decimal.
    uint32_t GetSaveCounterID() const;

    // Fills the record from the unlock table that is current.
    void LoadLua(LuaObject& lua);

    // The requirement counter is present and at least the minimum; never
    // without a requirement counter.
    bool IsSatisfied(const ProfileSaveData& save) const;
    // No dependents, or at least one of them is unlocked.
    bool IsDependentsSatisfied(const std::vector<UnlockItemData>& all, const ProfileSaveData& save) const;
    bool IsUnlocked(const ProfileSaveData& save) const;
    // Awards, marks and announces the unlock; changes only `save`. Does not
    // ask whether it is unlocked already: the callers do.
    void PerformUnlock(ProfileSaveData& save, int difficulty, int user, UnlockServices& services) const;

    int mID = -1;
    std::string mName;
    std::string mDescription;
    std::string mImagePath;
    std::string mSWFPath;
    uint32_t mRequirementCounter = 0;  // 0: none
    int32_t mRequirementMinimum = 0;
    std::vector<int32_t> mDependents;
    std::string mTrophy;
    std::string mWeapon;
    std::string mArtFilename;
    uint32_t mSwapSkin = 0;  // 0: none
    int32_t mGamerPic = -1;  // -1: none
};

// The list of "unlocks.lua" in file order. Built once by the boot job and
// owned by the application; it never changes afterwards.
class UnlockManager : public cSingleton<UnlockManager> {
public:
    // Reads "unlocks.lua". Without services the rules award and announce nothing.
    explicit UnlockManager(UnlockServices* services = nullptr);
    // A list given directly instead of the file.
    explicit UnlockManager(std::vector<UnlockItemData> unlocks, UnlockServices* services = nullptr);
    ~UnlockManager();
    UnlockManager(const UnlockManager&) = delete;
    UnlockManager& operator=(const UnlockManager&) = delete;

    // A missing or broken file, or one without "unlocks", leaves the list empty.
    void LoadFile();
    // Whether the file ran and held the table "unlocks".
    bool IsLoaded() const { return mLoaded; }

    const UnlockItemData* FindUnlockable(int id) const;
    const std::vector<UnlockItemData>& GetUnlocks() const { return mUnlocks; }
    UnlockServices& GetServices() const { return *mServices; }

    // Awards again the achievements and player pictures of every unlock the
    // user has; writes nothing and posts no notices.
    void AwardAllUnlocks(int user) const;

private:
    std::vector<UnlockItemData> mUnlocks;
    UnlockServices* mServices;
    bool mLoaded = false;
};
