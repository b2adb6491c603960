#pragma once

// A shell stand-in for the unlock rules: save-data blobs per user, and a
// record of every award, notice and save request in the order they came.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "profile_data/profile_save_data.h"
#include "sim/unlock.h"

namespace UnlockTest {

class RecordingServices : public UnlockServices {
public:
    struct Award {
        int mUser;
        std::string mTrophy;
        const UnlockItemData* mUnlock;
    };

    std::vector<char>* GetSaveDataBlob(int user) override
    {
        ++mBlobReads;
        if (mNoProfile.count(user)) return nullptr;
        return &mBlobs[user];
    }
    void MarkSaveDataChanged(int user) override { mChanged.insert(user); }
    void SaveAllSaveData(bool force) override
    {
        mCalls.push_back(force ? "save all" : "save changed");
        ++mSaves;
        mChanged.clear();
    }
    void AwardTrophy(int user, const char* trophy, const UnlockItemData* unlock) override
    {
        mCalls.push_back("trophy " + std::string(trophy));
        mTrophies.push_back({user, trophy, unlock});
    }
    void AwardGamerPic(int user, int picture) override
    {
        mCalls.push_back("picture " + std::to_string(picture));
        mPictures.push_back({user, picture});
    }
    void PostMessage(const sMessage& message) override
    {
        mCalls.push_back("message " + std::to_string(message.mType));
        mMessages.push_back(message);
    }

    // The user's save data as stored now; empty when the blob is empty.
    ProfileSaveData Saved(int user)
    {
        ProfileSaveData data;
        if (!mBlobs[user].empty()) {
            EXPECT_TRUE(ReadProfileSaveData(mBlobs[user], data));
        }
        return data;
    }
    void Put(int user, const ProfileSaveData& data) { mBlobs[user] = WriteProfileBlob(data); }
    int Counter(int user, uint32_t hash)
    {
        int value = 0;
        return Saved(user).GetCounter(hash, value) ? value : -999;
    }

    std::map<int, std::vector<char>> mBlobs;
    std::set<int> mNoProfile;
    std::set<int> mChanged;
    std::vector<std::string> mCalls;
    std::vector<Award> mTrophies;
    std::vector<std::pair<int, int>> mPictures;
    std::vector<sMessage> mMessages;
    int mSaves = 0;
    int mBlobReads = 0;
};

}  // namespace UnlockTest
