#include "level/campaign.h"

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "level/level_name.h"

namespace {

// Numbers also from numeric strings; 0 counts only when it is a number.
bool ReadInt(LuaObject& lua, const char* name, int32_t& out)
{
    return LuaHelper::GetValue(lua, name, out);
}

// A sublevel's fields; false when "RichPresenceContext" is missing or not numeric.
bool ReadSubLevel(LuaObject& lua, bool readStart, sCampaignDesc::sCampaignLevel::sCampaignSubLevel& sub)
{
    lua.GetString("name", sub.mName);
    if (readStart) lua.GetString("startcp", sub.mStartCheckpoint);
    lua.GetString("image", sub.mImage);
    lua.GetString("movie", sub.mMovie);
    if (!ReadInt(lua, "RichPresenceContext", sub.mRichPresenceContext)) {
        db::Log(db::GAME_ID, "ERROR: Expected RichPresenceContext field in the sublevel table for \"%s\"",
                sub.mName.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool sCampaignDesc::sCampaignLevel::LoadLua(LuaObject& lua)
{
    lua.GetString("next", mNext);
    lua.GetString("level", mLevel);
    mTags.LoadLua("tags", lua);

    // These names become folder and archive paths.
    for (const std::string* name : {&mLevel, &mNext}) {
        if (!name->empty() && !Sim::IsValidLevelName(*name)) {
            db::Log(db::GAME_ID, "ERROR: \"%s\" is not a valid level name; the level is left out", name->c_str());
            return false;
        }
    }

    if (lua.PushTable("sublevels")) {
        bool ok = true;
        if (lua.PushIterator()) {
            do {
                if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                    db::Log(db::GAME_ID, "ERROR: Expected table in sublevels table for level but found something else");
                    ok = false;
                    break;
                }
                sCampaignSubLevel sub;
                if (!ReadSubLevel(lua, true, sub)) {
                    ok = false;
                    break;
                }
                mSubLevels.push_back(std::move(sub));
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
        if (!ok) return false;
        // Each sublevel ends where the next one starts.
        std::string end;
        for (auto it = mSubLevels.rbegin(); it != mSubLevels.rend(); ++it) {
            it->mEndCheckpoint = end;
            end = it->mStartCheckpoint;
        }
    } else {
        // The level is its own only sublevel, from its start to its end.
        sCampaignSubLevel sub;
        if (!ReadSubLevel(lua, false, sub)) return false;
        mSubLevels.push_back(std::move(sub));
    }

    if (lua.PushTable("unlocks")) {
        if (lua.PushIterator()) {
            do {
                int32_t difficulty = 0, unlock = 0;
                if (ReadInt(lua, "difficulty", difficulty) && ReadInt(lua, "unlock", unlock))
                    mUnlocks[difficulty] = unlock;
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    }
    return true;
}

bool sCampaignDesc::LoadLua(LuaObject& lua)
{
    lua.GetString("name", mName);
    lua.GetString("description", mDescription);
    lua.GetString("image", mImage);
    lua.GetString("startlevel", mStartLevel);
    mTags.LoadLua("tags", lua);
    if (!mStartLevel.empty() && !Sim::IsValidLevelName(mStartLevel)) {
        db::Log(db::GAME_ID, "ERROR: campaign \"%s\" starts with \"%s\", which is not a valid level name",
                mName.c_str(), mStartLevel.c_str());
        mStartLevel.clear();
    }
    if (lua.PushTable("levels")) {
        if (lua.PushIterator()) {
            do {
                sCampaignLevel level;
                if (level.LoadLua(lua)) mLevels.push_back(std::move(level));
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    }
    return true;
}

bool sCampaignDesc::GetCampaignLevel(const char* name, sCampaignLevel& out) const
{
    if (!name) return false;
    for (const sCampaignLevel& level : mLevels) {
        if (level.mLevel == name) {
            out = level;
            return true;
        }
    }
    return false;
}

bool cCampaignList::LoadCampaignDefinitions(const char* path)
{
    mCampaigns.clear();
    LuaObject lua;
    if (!lua.LoadFile(path, DefaultLibTypes)) return false;
    if (!lua.PushTable("CampaignInfo")) return true;
    if (lua.PushTable("Campaigns")) {
        if (lua.PushIterator()) {
            do {
                sCampaignDesc campaign;
                campaign.LoadLua(lua);
                mCampaigns.push_back(std::move(campaign));
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    }
    lua.PopTable();
    return true;
}

bool cCampaignList::GetCampaign(const char* name, sCampaignDesc& out) const
{
    if (!name) return false;
    for (const sCampaignDesc& campaign : mCampaigns) {
        if (campaign.mName == name) {
            out = campaign;
            return true;
        }
    }
    return false;
}

const sCampaignDesc* cCampaignList::FindDefaultSPCampaign() const
{
    for (const sCampaignDesc& campaign : mCampaigns)
        if (campaign.mTags.Contains(kDefaultTag) && !campaign.mTags.Contains(kCoopTag)) return &campaign;
    return nullptr;
}

const sCampaignDesc* cCampaignList::FindDefaultMPCampaign() const
{
    for (const sCampaignDesc& campaign : mCampaigns)
        if (campaign.mTags.Contains(kDefaultTag) && campaign.mTags.Contains(kCoopTag)) return &campaign;
    return nullptr;
}

namespace CampaignHelper {

const sCampaignDesc::sCampaignLevel* FindLevel(const std::vector<sCampaignDesc>& campaigns, const std::string& campaign,
                                               const std::string& level)
{
    for (const sCampaignDesc& desc : campaigns) {
        if (desc.mName != campaign) continue;
        for (const sCampaignDesc::sCampaignLevel& entry : desc.mLevels)
            if (entry.mLevel == level) return &entry;
        return nullptr;  // only the first campaign of that name counts
    }
    return nullptr;
}

bool SameCheckpointName(const std::string& a, const char* b)
{
    if (!b) return false;
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}

}  // namespace CampaignHelper
