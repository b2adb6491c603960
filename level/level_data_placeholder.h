#pragma once

// Placeholder: the level data subsystem is not built yet. The records the
// application shell passes around.

#include <string>
#include <vector>

namespace Sim {

// A loaded level.
class LevelData {
public:
    std::string mName;
};

}  // namespace Sim

struct sCampaignDesc {
    struct sCampaignLevel {
        std::string mLevel;
        std::string mNext;  // empty for the last level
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
