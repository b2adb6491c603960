#pragma once

// A game on a small level: the shipped player attribute files, a level with
// three checkpoints, fake item components and a host that records what the
// game asks of the application.

#include <gtest/gtest.h>
#include <physfs.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "input_model/input_frame.h"
#include "input_model/input_thread_interface.h"
#include "level/level_data.h"
#include "level/level_data_manager.h"
#include "presentation/cinematic.h"
#include "profile_data/profile_save_data.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/test_game_item.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_game/game_host.h"
#include "sim_game/local_game.h"
#include "sim_triggers/checkpoint.h"

namespace GameWorld {

using Util::HashI;

inline const uint32_t kOutfitKey = HashI("test_equipped_outfit");
inline const uint32_t kGunKey = HashI("test_equipped_gun");
inline const uint32_t kMeleeKey = HashI("test_equipped_melee");
inline uint32_t OutfitUnlockKey(uint32_t outfit)
{
    return HashI("test_outfit_unlocked") + outfit;
}

// Physics that remembers the body it was tied to.
class TetherPhysics : public SimTest::FakePhysics {
public:
    using FakePhysics::FakePhysics;
    void TetherTo(Sim::cItemPhysics* other) override { mTethered = other; }
    Sim::cItemPhysics* mTethered = nullptr;
};

class Services : public Sim::cGameItemServices {
public:
    std::unique_ptr<Sim::cItemStateGraph> CreateStateGraphState(Sim::cGameItem& item) override
    {
        return std::make_unique<SimTest::FakeStateGraph>(&item);
    }
    std::unique_ptr<Sim::cItemCombat> CreateCombatInterface(Sim::cGameItem& item) override
    {
        return std::make_unique<Sim::cCombatInterface>(&item);
    }
    std::unique_ptr<Sim::cItemPhysics> CreatePhysicsObject(Sim::cGameItem& item) override
    {
        return std::make_unique<TetherPhysics>(&item);
    }
};

// Per-slot frames; counts the resets of latched input and the reads.
class FakeInput : public Input::cInputThreadInterface {
public:
    FakeInput() : cInputThreadInterface("FakeInput", 0, Priority::Normal) {}
    void GetLatestInput(Input::tInputFrame& frame, unsigned slot) override
    {
        mReads.push_back(slot);
        const auto it = mFrames.find(slot);
        if (it != mFrames.end()) frame = it->second;
    }
    void GetLatestInput(Input::tInputFrame&) override {}
    void ResetInput() override { ++mResets; }
    void AddRumble(const RumbleParameters&, int, unsigned) override {}
    void RemoveRumble(int, unsigned) override {}
    void EnableRumble(bool, unsigned) override {}
    void AddRumble(const RumbleParameters&, int) override {}
    void RemoveRumble(int) override {}
    std::string GetControllerInstanceName(unsigned) override { return {}; }
    std::string GetControllerDeviceName(unsigned) override { return {}; }

    std::map<unsigned, Input::tInputFrame> mFrames;
    std::vector<unsigned> mReads;
    int mResets = 0;

protected:
    void Main() override {}
};

class Host : public Sim::cGameHost {
public:
    void PostAppMessage(const sMessage& message) override { mMessages.push_back(message); }
    bool GetSaveDataBlob(int user, std::vector<char>& blob) const override
    {
        const auto it = mBlobs.find(user);
        if (it == mBlobs.end()) return false;
        blob = it->second;
        return true;
    }
    bool GetEquippedOutfit(const ProfileSaveData& data, uint32_t& outfit) const override
    {
        int value = 0;
        if (!data.GetCounter(kOutfitKey, value)) return false;
        outfit = uint32_t(value);
        return true;
    }
    bool HasUnlockedOutfit(const ProfileSaveData& data, uint32_t outfit) const override
    {
        int value = 0;
        return data.GetCounter(OutfitUnlockKey(outfit), value) && value > 0;
    }
    void GetEquippedWeapons(const ProfileSaveData& data, uint32_t& gun, uint32_t& melee) const override
    {
        int value = 0;
        gun = data.GetCounter(kGunKey, value) ? uint32_t(value) : 0;
        melee = data.GetCounter(kMeleeKey, value) ? uint32_t(value) : 0;
    }
    void SetMainProfile(int user) override { mMainProfiles.push_back(user); }
    void UpdateSaveData(const Sim::cGame&) override { ++mSaveUpdates; }
    void SetRichPresence(int user, int32_t context) override { mPresence.push_back({user, context}); }
    bool GetSubLevelFromCheckpoint(const sDraskSimStartParams&, unsigned index,
                                   Sim::sSubLevelInfo& out) const override
    {
        const auto it = mSubLevelOf.find(index);
        if (it == mSubLevelOf.end()) return false;
        out = it->second;
        return true;
    }
    bool GetSubLevelEndingAtCheckpoint(const sDraskSimStartParams&, unsigned index,
                                       Sim::sSubLevelInfo& out) const override
    {
        const auto it = mSubLevelEndingAt.find(index);
        if (it == mSubLevelEndingAt.end()) return false;
        out = it->second;
        return true;
    }
    std::shared_ptr<const CinematicDefinition> GetIntroCinematic(const Sim::LevelData&) const override
    {
        return mIntro;
    }
    double GetSubLevelSeconds() const override { return mSubLevelSeconds; }
    void ResetSubLevelTimer() override { ++mTimerResets; }
    std::unique_ptr<Sim::cHUDUpdater> CreateHUD(const Sim::cSimulation& simulation) override
    {
        return mMakeHUD ? mMakeHUD(simulation) : nullptr;
    }
    Input::cInputThreadInterface* GetInputThread() const override { return mInput; }
    Sim::cGameItemServices* GetGameItemServices() const override { return mServices; }
    bool IsSuperSpeed() const override { return mSuperSpeed; }
    bool IsDeveloperMode() const override { return mDeveloper; }
    sDraskSimStartParams* GetAppStartParams() override { return &mAppParams; }
    void ClearLuaCache() override { ++mLuaCacheClears; }
    bool TrackCheatInput(const InputEvent&, std::vector<int32_t>& unlocks) override
    {
        ++mCheatInputs;
        if (mHasCheats) unlocks.insert(unlocks.end(), mCheatUnlocks.begin(), mCheatUnlocks.end());
        return mHasCheats;
    }

    std::vector<int32_t> MessageTypes() const
    {
        std::vector<int32_t> out;
        for (const sMessage& m : mMessages) out.push_back(m.mType);
        return out;
    }

    std::vector<sMessage> mMessages;
    std::map<int, std::vector<char>> mBlobs;
    std::vector<int> mMainProfiles;
    int mSaveUpdates = 0;
    std::vector<std::pair<int, int32_t>> mPresence;  // (user, context)
    std::map<unsigned, Sim::sSubLevelInfo> mSubLevelOf;
    std::map<unsigned, Sim::sSubLevelInfo> mSubLevelEndingAt;
    std::shared_ptr<const CinematicDefinition> mIntro;
    double mSubLevelSeconds = 0.0;
    int mTimerResets = 0;
    FakeInput* mInput = nullptr;
    Services* mServices = nullptr;
    bool mSuperSpeed = false;
    bool mDeveloper = true;
    sDraskSimStartParams mAppParams;
    int mLuaCacheClears = 0;
    int mCheatInputs = 0;
    bool mHasCheats = true;
    std::vector<int32_t> mCheatUnlocks;  // what every tracked input completes
    std::function<std::unique_ptr<Sim::cHUDUpdater>(const Sim::cSimulation&)> mMakeHUD;  // unset: no HUD
};

// The host of a session played with the game's item services and, when set,
// a scripted input thread.
class PlayHost : public Host {
public:
    Sim::cGameItemServices* GetGameItemServices() const override { return &mGameServices; }
    Input::cInputThreadInterface* GetInputThread() const override { return mScriptInput; }
    mutable Sim::cDraskGameItemServices mGameServices;
    Input::cInputThreadInterface* mScriptInput = nullptr;
};

class Levels : public cDraskLevelDataManager {
public:
    std::shared_ptr<JobInterface> LoadLevelThreaded(const char*, const char*, bool) override { return nullptr; }
    std::shared_ptr<JobInterface> UnloadLevelThreaded(const char*) override { return nullptr; }
    bool UnloadLevel(const char*) override { return true; }
    bool LoadLevel(const char*, const char*, bool) override { return true; }
    std::shared_ptr<Sim::LevelData> GetLevel(const char* name) override
    {
        const auto it = mLevels.find(name ? name : "");
        return it == mLevels.end() ? nullptr : it->second;
    }
    std::map<std::string, std::shared_ptr<Sim::LevelData>> mLevels;
};

// "start" (two spawn points, facing left), then "A" (one spawn point), then
// "B"; A and B lie far from where anyone walks, so play never reaches them.
inline const char* const kCheckpoints =
    "{ Initial = { Name = 'start', Next = 'A', StartAnim = 'Crouch', FaceRight = false,"
    "              SpawnLocation0 = {10, 20}, SpawnLocation1 = {30, 40} },"
    "  Checkpoints = {"
    "    { Name = 'A', Next = 'B', SpawnLocation0 = {100, 5},"
    "      Region = { Type = 3, Position = {90000, 0}, Radius = 10 } },"
    "    { Name = 'B', SpawnLocation0 = {200, 5},"
    "      Region = { Type = 3, Position = {95000, 0}, Radius = 10 } } } }";

inline std::shared_ptr<Sim::LevelData> MakeLevel(const std::string& name)
{
    auto level = std::make_shared<Sim::LevelData>();
    level->mName = name;
    level->mWidth = 64;
    level->mHeight = 32;
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = std::string("level = ") + kCheckpoints;
    EXPECT_TRUE(lua.DoString(text.c_str()));
    auto container = std::make_shared<Sim::CheckpointContainer>();
    EXPECT_TRUE(lua.PushTable("level"));
    EXPECT_TRUE(container->LoadLua(lua, &level->GetResourceTracker()));
    lua.PopTable();
    level->mCheckpoints = container;
    return level;
}

inline std::vector<char> SaveBlob(const std::vector<const char*>& weapons, int outfit = -1,
                                  const std::vector<uint32_t>& unlockedOutfits = {}, const char* gun = nullptr,
                                  const char* melee = nullptr)
{
    ProfileSaveData data;
    for (const char* weapon : weapons) data.UnlockWeapon(1, HashI(weapon));
    if (outfit >= 0) data.SetCounter(kOutfitKey, outfit, ProfileSaveData::AGGREGATE_REPLACE);
    for (uint32_t unlocked : unlockedOutfits)
        data.SetCounter(OutfitUnlockKey(unlocked), 1, ProfileSaveData::AGGREGATE_REPLACE);
    if (gun) data.SetCounter(kGunKey, int(HashI(gun)), ProfileSaveData::AGGREGATE_REPLACE);
    if (melee) data.SetCounter(kMeleeKey, int(HashI(melee)), ProfileSaveData::AGGREGATE_REPLACE);
    return WriteProfileBlob(data);
}

class GameTest : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        ASSERT_NE(PHYSFS_unmount(DRASK_FIXTURES_DIR), 0);
        ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        for (const char* name : {"Drask", "Drask_mp", "Drask2"}) {
            const std::string path = "attributes/characters/" + LowerCase(name) + ".lua";
            ASSERT_TRUE(mAttributes->LoadGameItemAttributes(name, path.c_str(), false)) << path;
        }
        mLevels.mLevels["test"] = MakeLevel("test");
        cDraskLevelDataManager::s_instance = &mLevels;
        mHost.mInput = &mInput;
        mHost.mServices = &mServices;
        mParams.mLevelName = "test";
        mParams.AddPlayer("Drask", 1, 0, 0);
    }
    void TearDown() override
    {
        mGameSession.reset();
        cDraskLevelDataManager::s_instance = nullptr;
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }
    static std::string LowerCase(std::string text)
    {
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    Sim::LocalGame& Start()
    {
        mGameSession = std::make_unique<Sim::LocalGame>(mParams, &mHost);
        return *mGameSession;
    }
    // Readies the screen and steps until play runs.
    Sim::LocalGame& StartRunning()
    {
        Sim::LocalGame& game = Start();
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        game.Update(1.0f / 60.0f, nullptr);
        EXPECT_EQ(game.GetPhase(), Sim::cGame::PHASE_RUNNING);
        return game;
    }
    Sim::cDraskSimulation& Sim() { return *mGameSession->GetSimulation(); }
    TetherPhysics* PhysicsOf(Sim::cGameItem* item)
    {
        return item ? static_cast<TetherPhysics*>(item->GetPhysicsObject()) : nullptr;
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    Levels mLevels;
    Services mServices;
    FakeInput mInput;
    Host mHost;
    sDraskSimStartParams mParams;
    std::unique_ptr<Sim::LocalGame> mGameSession;
};

}  // namespace GameWorld
