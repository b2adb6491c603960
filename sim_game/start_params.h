#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/maths.h"

// What the menus and the application hand to a new game: who plays, where and
// how. Copied by value; never copied as bytes (it holds strings and maps).
struct sDraskSimStartParams {
    struct StartingPlayer {
        static constexpr size_t kNameLength = 32;
        // Zero-padded; a name of 32 characters or more fills it without a terminator.
        char mName[kNameLength] = {};
        int mPlayerID = 0;
        int mControllerIndex = 0;
        int mPlayerIndex = 0;

        std::string GetName() const;
    };

    // Logs and refuses a player ID that is already in the list.
    void AddPlayer(const char* name, int playerID, int controllerIndex, int playerIndex);
    void RemovePlayer(int playerID);
    StartingPlayer* FindPlayerByID(int playerID);
    const StartingPlayer* FindPlayerByID(int playerID) const;

    std::vector<StartingPlayer> mPlayers;
    int mSeed = 666;
    std::string mCampaign;
    std::string mLevelName;
    std::string mSpawnCheckpoint;
    Vect2 mSpawnPosition{0.0f, 0.0f};
    std::map<std::string, uint32_t> mSubLevelTimes;
    int mDifficulty = 0;
    bool mIsRestart = false;
    // 3 for a lobby game; 1 and 2 turn off snapshots and the debug reload.
    int mGameType = 0;
};
