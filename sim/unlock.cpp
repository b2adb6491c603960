#include "sim/unlock.h"

#include <cstdio>
#include <cstdlib>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_compat.h"
#include "foundation/lua/lua_object.h"

namespace {

// The player pictures of the store start at this number.
constexpr int kGamerPicBase = 13;

// Does nothing: a manager built without the shell's services.
class NoUnlockServices : public UnlockServices {
public:
    std::vector<char>* GetSaveDataBlob(int) override { return nullptr; }
    void MarkSaveDataChanged(int) override {}
    void SaveAllSaveData(bool) override {}
    void AwardTrophy(int, const char*, const UnlockItemData*) override {}
    void AwardGamerPic(int, int) override {}
    void PostMessage(const sMessage&) override {}
};

NoUnlockServices gNoUnlockServices;

// The current entry as a number: a Lua number, or a string that reads whole
// as one. Truncated toward zero, keeping the low 32 bits.
bool CurrentAsInt(LuaObject& lua, int32_t& out)
{
    const int type = lua.GetCurrentType();
    if (type != LuaObject::TYPE_NUMBER && type != LuaObject::TYPE_STRING) return false;
    std::string text;
    if (!lua.GetCurrentString(text) || text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
    if (end == text.c_str() || !end || *end != '\0') return false;
    out = int32_t(uint32_t(uint64_t(LuaCompat::TruncateToInt64(value))));
    return true;
}

void PostNotice(UnlockServices& services, int32_t type, int user, const UnlockItemData* unlock)
{
    sMessage message(type);
    message.mArg1 = intptr_t(user);
    message.mObject = unlock;
    services.PostMessage(message);
}

}  // namespace

bool ReadUserSaveData(UnlockServices& services, int user, ProfileSaveData& out, bool logFailure)
{
    const std::vector<char>* blob = services.GetSaveDataBlob(user);
    if (!blob) return false;
    ProfileSaveData read;
    if (!blob->empty() && !ReadProfileSaveData(*blob, read)) {
        if (logFailure) db::Log(db::GAME_ID, "Unlocks -- the save data of user %d does not read; left alone", user);
        return false;
    }
    out = std::move(read);
    return true;
}

void StoreUserSaveData(UnlockServices& services, int user, const ProfileSaveData& data)
{
    std::vector<char>* blob = services.GetSaveDataBlob(user);
    if (!blob) return;
    *blob = WriteProfileBlob(data);
    services.MarkSaveDataChanged(user);
}

// ---------------------------------------------------------------------------

uint32_t UnlockItemData::GetSaveCounterID() const
{
    char name[32];
    std::snprintf(name, sizeof name, "unlock%d", mID);
    return Util::HashI(name);
}

void UnlockItemData::LoadLua(LuaObject& lua)
{
    LuaHelper::GetValue(lua, "id", mID);
    lua.GetString("name", mName);
    lua.GetString("desc", mDescription);
    lua.GetString("image", mImagePath);
    lua.GetString("swf", mSWFPath);
    if (lua.PushTable("requirements")) {
        char counter[64];
        if (lua.GetString("counter", counter, sizeof counter)) mRequirementCounter = Util::HashI(counter);
        LuaHelper::GetValue(lua, "minval", mRequirementMinimum);
        if (lua.PushTable("dependent")) {
            if (lua.PushIterator()) {
                do {
                    int32_t id = 0;
                    if (CurrentAsInt(lua, id)) mDependents.push_back(id);
                } while (lua.IterNext());
                lua.PopIterator();
            }
            lua.PopTable();
        }
        lua.PopTable();
    }
    if (lua.PushTable("reward")) {
        lua.GetString("trophy", mTrophy);
        lua.GetString("weapon", mWeapon);
        LuaHelper::GetValue(lua, "outfit", mSwapSkin);
        LuaHelper::GetValue(lua, "gamerpic", mGamerPic);
        lua.GetString("art", mArtFilename);
        lua.PopTable();
    }
}

bool UnlockItemData::IsSatisfied(const ProfileSaveData& save) const
{
    int value = 0;
    return mRequirementCounter != 0 && save.GetCounter(mRequirementCounter, value) && value >= mRequirementMinimum;
}

bool UnlockItemData::IsDependentsSatisfied(const std::vector<UnlockItemData>& all, const ProfileSaveData& save) const
{
    if (mDependents.empty()) return true;
    // One earned dependent is enough: the list offers alternatives.
    for (const int32_t id : mDependents) {
        for (const UnlockItemData& other : all) {
            if (other.mID != id) continue;
            if (other.IsUnlocked(save)) return true;
            break;
        }
    }
    return false;
}

bool UnlockItemData::IsUnlocked(const ProfileSaveData& save) const
{
    int value = 0;
    return save.GetCounter(GetSaveCounterID(), value) && value > 0;
}

void UnlockItemData::PerformUnlock(ProfileSaveData& save, int difficulty, int user, UnlockServices& services) const
{
    if (!mTrophy.empty()) services.AwardTrophy(user, mTrophy.c_str(), this);
    if (mGamerPic != -1) services.AwardGamerPic(user, mGamerPic + kGamerPicBase);
    save.SetCounter(GetSaveCounterID(), 1, ProfileSaveData::AGGREGATE_REPLACE);
    if (!mWeapon.empty()) save.UnlockWeapon(difficulty, Util::HashI(mWeapon.c_str()));
    if (mSwapSkin != 0) PostNotice(services, MSG_UnlockCostume, user, this);
    if (!mWeapon.empty()) PostNotice(services, MSG_UnlockWeapon, user, this);
    if (!mArtFilename.empty()) PostNotice(services, MSG_UnlockConceptArt, user, this);
}

// ---------------------------------------------------------------------------

UnlockManager::UnlockManager(UnlockServices* services) : mServices(services ? services : &gNoUnlockServices)
{
    LoadFile();
}

UnlockManager::UnlockManager(std::vector<UnlockItemData> unlocks, UnlockServices* services)
    : mUnlocks(std::move(unlocks)), mServices(services ? services : &gNoUnlockServices), mLoaded(true)
{
}

UnlockManager::~UnlockManager() = default;

void UnlockManager::LoadFile()
{
    mUnlocks.clear();
    mLoaded = false;
    LuaObject lua;
    // Data only: base, table, string and math.
    lua.NewState(nullptr);
    if (!lua.DoFile("unlocks.lua")) {
        db::Log(db::GAME_ID, "UnlockManager -- unlocks.lua did not load; there are no unlocks");
        return;
    }
    if (!lua.PushTable("unlocks")) {
        db::Log(db::GAME_ID, "UnlockManager -- unlocks.lua has no table 'unlocks'; there are no unlocks");
        return;
    }
    mLoaded = true;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                db::Log(db::GAME_ID, "UnlockManager -- an entry of 'unlocks' is not a table; skipped");
                continue;
            }
            UnlockItemData unlock;
            unlock.LoadLua(lua);
            mUnlocks.push_back(std::move(unlock));
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

const UnlockItemData* UnlockManager::FindUnlockable(int id) const
{
    for (const UnlockItemData& unlock : mUnlocks)
        if (unlock.mID == id) return &unlock;
    return nullptr;
}

void UnlockManager::AwardAllUnlocks(int user) const
{
    ProfileSaveData save;
    if (!ReadUserSaveData(*mServices, user, save)) return;
    for (const UnlockItemData& unlock : mUnlocks) {
        if (!unlock.IsUnlocked(save)) continue;
        if (!unlock.mTrophy.empty()) mServices->AwardTrophy(user, unlock.mTrophy.c_str(), &unlock);
        if (unlock.mGamerPic >= 0) mServices->AwardGamerPic(user, unlock.mGamerPic + kGamerPicBase);
    }
}
