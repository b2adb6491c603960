#pragma once

// Placeholder of the campaign records until campaigns are built: the fields
// the application shell passes around.

#include <map>
#include <string>
#include <vector>

// The loaded level itself has one definition, shared with the simulation.
#include "level/level_data.h"

struct sCampaignDesc {
    struct sCampaignLevel {
        struct sCampaignSubLevel {
            std::string mName;
        };
        std::string mLevel;
        std::string mNext;  // empty for the last level
        std::vector<sCampaignSubLevel> mSubLevels;
        std::map<int, int> mUnlocks;  // difficulty -> unlock id
    };

    std::string mName;
    std::string mStartLevel;
    std::vector<sCampaignLevel> mLevels;

    // Copies the entry whose level name equals `name`; false (out untouched) when none.
    bool GetCampaignLevel(const char* name, sCampaignLevel& out) const
    {
        for (const sCampaignLevel& level : mLevels) {
            if (level.mLevel == name) {
                out = level;
                return true;
            }
        }
        return false;
    }
};
