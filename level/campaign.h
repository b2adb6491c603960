#pragma once

// Campaigns: ordered levels, each cut into sublevels between checkpoints,
// read once from "campaigns.lua" and read-only afterwards.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/value_store.h"

class LuaObject;

struct sCampaignDesc {
    struct sCampaignLevel {
        // The stretch from mStartCheckpoint up to, not including, mEndCheckpoint.
        struct sCampaignSubLevel {
            int32_t mRichPresenceContext = 0;
            std::string mName;
            std::string mStartCheckpoint;  // empty: the level's start
            // The next sublevel's start checkpoint; empty for the last one.
            std::string mEndCheckpoint;
            std::string mImage;
            std::string mMovie;
        };

        // Reads one level table. False, with a log line, when a sublevel is
        // malformed or a level name is not one a level can have.
        bool LoadLua(LuaObject& lua);

        std::string mNext;   // empty for the last level
        std::string mLevel;  // the name of the level's files and archives
        TagSet mTags;
        std::vector<sCampaignSubLevel> mSubLevels;
        std::map<int, int> mUnlocks;  // difficulty -> unlockable id
    };

    // Reads one campaign table; levels that do not load are left out.
    bool LoadLua(LuaObject& lua);
    // Copies the first level whose name equals `name`; false (out untouched) when none.
    bool GetCampaignLevel(const char* name, sCampaignLevel& out) const;

    std::string mName;
    std::string mDescription;
    std::string mImage;
    TagSet mTags;
    std::string mStartLevel;
    std::vector<sCampaignLevel> mLevels;
};

// The tags that make a campaign the default one of the menus.
inline constexpr uint32_t kDefaultTag = Util::Hash("default");
inline constexpr uint32_t kCoopTag = Util::Hash("coop");

// The campaigns of "campaigns.lua" in file order, as the level data manager keeps them.
class cCampaignList {
public:
    // Replaces the list with the file's "CampaignInfo.Campaigns". False only
    // when the file does not load; a file without them gives an empty list.
    bool LoadCampaignDefinitions(const char* path = "campaigns.lua");

    const std::vector<sCampaignDesc>& GetCampaigns() const { return mCampaigns; }
    // Copies the first campaign named exactly `name`; false (out untouched) when none.
    bool GetCampaign(const char* name, sCampaignDesc& out) const;
    // The first campaign tagged "default" and not "coop", or null.
    const sCampaignDesc* FindDefaultSPCampaign() const;
    // The first campaign tagged both "default" and "coop", or null.
    const sCampaignDesc* FindDefaultMPCampaign() const;

private:
    std::vector<sCampaignDesc> mCampaigns;
};

// Which sublevel of the running level holds a checkpoint. `Checkpoints` is
// the level's checkpoint container: FindCheckpointIndex(name) (0 for the
// initial checkpoint, one past the last for an unknown name),
// GetCheckpointAtIndex(index) (null past the last, else with GetName()) and
// GetCount().
namespace CampaignHelper {

using sCampaignSubLevel = sCampaignDesc::sCampaignLevel::sCampaignSubLevel;

// The level `level` of the first campaign named `campaign`, or null.
const sCampaignDesc::sCampaignLevel* FindLevel(const std::vector<sCampaignDesc>& campaigns, const std::string& campaign,
                                               const std::string& level);
// ASCII case folded, as checkpoint names are compared.
bool SameCheckpointName(const std::string& a, const char* b);

// The first sublevel with start <= index < end (unsigned).
template <class Checkpoints>
bool GetSubLevelFromCheckpoint(const std::vector<sCampaignDesc>& campaigns, const std::string& campaign,
                               const std::string& level, const Checkpoints& checkpoints, unsigned checkpointIndex,
                               sCampaignSubLevel& out)
{
    const sCampaignDesc::sCampaignLevel* entry = FindLevel(campaigns, campaign, level);
    if (!entry) return false;
    for (const sCampaignSubLevel& sub : entry->mSubLevels) {
        const unsigned start =
            sub.mStartCheckpoint.empty() ? 0u : unsigned(checkpoints.FindCheckpointIndex(sub.mStartCheckpoint.c_str()));
        // An empty end is one past the last checkpoint, whatever the initial
        // checkpoint happens to be called.
        const unsigned end = sub.mEndCheckpoint.empty()
                                 ? unsigned(checkpoints.GetCount())
                                 : unsigned(checkpoints.FindCheckpointIndex(sub.mEndCheckpoint.c_str()));
        if (start <= checkpointIndex && checkpointIndex < end) {
            out = sub;
            return true;
        }
    }
    return false;
}

// True when the checkpoint at `checkpointIndex` closes the sublevel that holds
// the checkpoint before it; `out` is that sublevel.
template <class Checkpoints>
bool GetSubLevelEndingAtCheckpoint(const std::vector<sCampaignDesc>& campaigns, const std::string& campaign,
                                   const std::string& level, const Checkpoints& checkpoints, unsigned checkpointIndex,
                                   sCampaignSubLevel& out)
{
    if (checkpointIndex == 0) return false;
    const auto* checkpoint = checkpoints.GetCheckpointAtIndex(checkpointIndex);
    if (!checkpoint) return false;
    if (!GetSubLevelFromCheckpoint(campaigns, campaign, level, checkpoints, checkpointIndex - 1, out)) return false;
    return SameCheckpointName(out.mEndCheckpoint, checkpoint->GetName());
}

}  // namespace CampaignHelper
