#pragma once

// Attribute files mounted from tests/fixtures (and a writable temp folder in
// front of them), with a recording stand-in for the animation and state-graph
// caches that counts the references every file holds.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <physfs.h>

#include "foundation/lua/lua_test_env.h"
#include "sim/game_item_attributes.h"
#include "support/log_capture.h"

namespace attrtest {

class RecordingResources : public Sim::cAttributeResources {
public:
    bool LoadAnimDefs(const char* bank, const char* file) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mBanks[file] = bank;
        if (mFailing.count(file)) return false;
        ++mAnimRefs[file];
        return true;
    }
    void UnloadAnimDefs(const char* file) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        --mAnimRefs[file];
    }
    bool LoadStateGraph(const char* file, const char* table) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mTables[file] = table;
        ++mStateGraphLoads;
        if (mGate > 0) {
            // Holds every loader here until `mGate` of them have arrived, so
            // that they all read their file before any registers it.
            ++mArrived;
            mArrivals.notify_all();
            mArrivals.wait_for(lock, std::chrono::seconds(10), [this] { return mArrived >= mGate; });
        }
        if (mFailing.count(file)) return false;
        ++mGraphRefs[file];
        return true;
    }
    void UnloadStateGraph(const char* file) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        --mGraphRefs[file];
    }

    int AnimRefs(const std::string& file)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAnimRefs.count(file) ? mAnimRefs[file] : 0;
    }
    int GraphRefs(const std::string& file)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mGraphRefs.count(file) ? mGraphRefs[file] : 0;
    }
    // True when no file holds a reference.
    bool AllReleased()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& [file, refs] : mAnimRefs)
            if (refs != 0) return false;
        for (const auto& [file, refs] : mGraphRefs)
            if (refs != 0) return false;
        return true;
    }

    std::mutex mMutex;
    std::condition_variable mArrivals;
    int mGate = 0;
    int mArrived = 0;
    int mStateGraphLoads = 0;
    std::set<std::string> mFailing;
    std::map<std::string, int> mAnimRefs;
    std::map<std::string, int> mGraphRefs;
    std::map<std::string, std::string> mBanks;
    std::map<std::string, std::string> mTables;
};

class AttributesEnv : public luatest::LuaEnv {
protected:
    void SetUp() override
    {
        luatest::LuaEnv::SetUp();
        ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR, nullptr, 1), 0);
        mGame = std::make_unique<test_support::LogCapture>(db::GAME_ID);
    }
    void TearDown() override
    {
        mGame.reset();
        luatest::LuaEnv::TearDown();
    }

    // Runs the file and hands the table to a fresh record's LoadFromLua.
    bool LoadRecord(Sim::sGameItemAttributes& record, const char* path, const char* table)
    {
        LuaObject lua;
        if (!lua.LoadFile(path, DefaultLibTypes) || !lua.PushTable(table)) {
            ADD_FAILURE() << "no table " << table << " in " << path;
            return false;
        }
        const bool ok = record.LoadFromLua(lua);
        lua.PopTable();
        EXPECT_EQ(lua.GetDepth(), 0) << "LoadFromLua left a table pushed";
        return ok;
    }

    std::unique_ptr<test_support::LogCapture> mGame;
    RecordingResources mResources;
};

}  // namespace attrtest
