#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_messages/messages.h"
#include "level/level_data_manager.h"
#include "platform/store_client.h"
#include "tests/app/input/log_capture.h"

namespace profile_test {

inline std::vector<char> Bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values) out.push_back(char(v));
    return out;
}

// A campaign table the tests write by hand, behind the level data seam.
class FakeCampaigns : public cDraskLevelDataManager {
public:
    std::shared_ptr<JobInterface> LoadLevelThreaded(const char*, const char*, bool) override { return {}; }
    std::shared_ptr<JobInterface> UnloadLevelThreaded(const char*) override { return {}; }
    bool UnloadLevel(const char*) override { return true; }
    bool LoadLevel(const char*, const char*, bool) override { return false; }
    bool GetCampaign(const char* name, sCampaignDesc& out) override
    {
        for (const sCampaignDesc& c : mCampaigns) {
            if (c.mName == name) {
                out = c;
                return true;
            }
        }
        return false;
    }

    // Adds a level with the given sublevels to campaign `campaign`.
    sCampaignDesc::sCampaignLevel& AddLevel(const std::string& campaign, const std::string& level,
                                            const std::string& next, std::vector<std::string> sublevels)
    {
        sCampaignDesc* desc = nullptr;
        for (sCampaignDesc& c : mCampaigns)
            if (c.mName == campaign) desc = &c;
        if (!desc) {
            mCampaigns.emplace_back();
            desc = &mCampaigns.back();
            desc->mName = campaign;
            desc->mStartLevel = level;
        }
        sCampaignDesc::sCampaignLevel entry;
        entry.mLevel = level;
        entry.mNext = next;
        for (const std::string& s : sublevels) {
            entry.mSubLevels.emplace_back();
            entry.mSubLevels.back().mName = s;
        }
        desc->mLevels.push_back(entry);
        return desc->mLevels.back();
    }

    std::vector<sCampaignDesc> mCampaigns;
};

// Records every rumble switch the settings make.
class RecordingInput : public Input::cInputThreadInterface {
public:
    RecordingInput() : Input::cInputThreadInterface("RecordingInput", 0, Priority::Normal) {}
    void EnableRumble(bool enabled, unsigned user) override { mRumble.emplace_back(int(user), enabled); }
    void GetLatestInput(Input::tInputFrame&, unsigned) override {}
    void GetLatestInput(Input::tInputFrame&) override {}
    void ResetInput() override {}
    void AddRumble(const RumbleParameters&, int, unsigned) override {}
    void RemoveRumble(int, unsigned) override {}
    void AddRumble(const RumbleParameters&, int) override {}
    void RemoveRumble(int) override {}
    std::string GetControllerInstanceName(unsigned) override { return {}; }
    std::string GetControllerDeviceName(unsigned) override { return {}; }
    std::vector<std::pair<int, bool>> mRumble;

protected:
    void Main() override {}
};

class TestApp : public cApp {
public:
    void SetInputThread(Input::cInputThreadInterface* input) { mInputThread = input; }
    void SetTrophyManager(TrophyManager* trophies) { mTrophyManager = trophies; }
};

// An application object that only collects its posted messages, a store
// client over a fresh folder, and a log.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/drask_profiles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        Store::Init(mRoot);
        mApp = new TestApp();
        cApp::s_instance = mApp;
        mApp->GetMessageQueue().AddListener([this](const sMessage& m) { mMessages.push_back(m); });
    }
    void TearDown() override
    {
        cApp::s_instance = nullptr;
        mApp->SetInputThread(nullptr);
        mApp->SetTrophyManager(nullptr);
        delete mApp;
        Store::Shutdown();
        std::filesystem::remove_all(mRoot);
    }

    std::vector<sMessage> TakeMessages()
    {
        mMessages.clear();
        mApp->GetMessageQueue().ProcessMessages();
        return mMessages;
    }
    std::string RemotePath(const std::string& name) const { return mRoot + "/remote/" + name; }
    void WriteRemote(const std::string& name, const std::vector<char>& bytes)
    {
        std::filesystem::create_directories(mRoot + "/remote");
        std::ofstream(RemotePath(name), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::vector<char> ReadRemote(const std::string& name) const
    {
        std::ifstream in(RemotePath(name), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    bool RemoteExists(const std::string& name) const { return std::filesystem::exists(RemotePath(name)); }

    input_test::LogCapture mLog;
    std::string mRoot;
    TestApp* mApp = nullptr;
    std::vector<sMessage> mMessages;
};

}  // namespace profile_test
