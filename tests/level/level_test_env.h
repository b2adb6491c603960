#pragma once

// A level test's world: a temporary folder mounted as the root of the virtual
// file system, the Lua libraries, a log capture on "GAME", recording load
// services, and the level writer to put level files into it.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <physfs.h>

#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "foundation/threads.h"
#include "level/level_data.h"
#include "tests/support/log_capture.h"
#include "tools/content/level_writer.h"

namespace leveltest {

// Presentation handlers whose action lists read and do nothing.
class NoActions : public cPresentationActions {
public:
    bool LoadLua(LuaObject&) override { return true; }
    void Do(const sPresentationEvent&) const override {}
};
class NoActionFactory : public cPresentationActionFactory {
public:
    std::unique_ptr<cPresentationActions> CreateActions() const override { return std::make_unique<NoActions>(); }
};

// Records what a level load asks of the graphics device and the layers above.
class RecordingServices : public Sim::LevelLoadServices {
public:
    void LoadVBs(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mVBPaths.push_back(path);
        mVBThreads.push_back(cThread::GetCurrentThreadID());
        if (mOnGraphics) mOnGraphics();
    }
    void ClearCaches() override
    {
        ++mClears;
        if (mOnGraphics) mOnGraphics();
    }
    void QueueAnimation(const std::string& name, const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAnimations.push_back(name + "|" + path);
    }
    bool LoadActions(LuaObject& lua, Sim::LevelData&) override
    {
        ++mActionTables;
        mActionCount = lua.GetCurrentTableSize();
        return !mFailActions;
    }
    bool LoadCheckpoints(LuaObject& lua, Sim::LevelData&) override
    {
        ++mCheckpointTables;
        std::string initial;
        if (lua.PushTable("Initial")) {
            lua.GetString("Name", initial);
            lua.PopTable();
        }
        mInitialCheckpoint = initial;
        return true;
    }

    const cPresentationActionFactory* GetPresentationActions() const override { return &mActionFactory; }

    NoActionFactory mActionFactory;
    std::mutex mMutex;
    std::vector<std::string> mVBPaths;
    std::vector<unsigned long> mVBThreads;
    std::vector<std::string> mAnimations;
    std::atomic<int> mClears{0};
    int mActionTables = 0;
    int mActionCount = 0;
    int mCheckpointTables = 0;
    std::string mInitialCheckpoint;
    bool mFailActions = false;
    // Runs inside every graphics call, on the thread that makes it.
    std::function<void()> mOnGraphics;
};

class LevelEnv : public testing::Test {
protected:
    void SetUp() override
    {
        // Lower case throughout: unmounting lower-cases the archive path.
        std::random_device random;
        mDir = "/tmp/drask-level-" + std::to_string(random()) + "-" + std::to_string(random());
        std::filesystem::create_directories(mDir + "/root");
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        ASSERT_NE(PHYSFS_mount((mDir + "/root").c_str(), nullptr, 1), 0);
        mLog = std::make_unique<test_support::LogCapture>(db::GAME_ID);
        LuaLibManager::Initialize();
        LuaObjectManager::s_instance = new LuaObjectManager();
        WriteRoot("defaultpresentation.lua", "Events = { { event = \"OnDoor\", actions = {} } }\n");
    }

    void TearDown() override
    {
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        mLog.reset();
        PHYSFS_deinit();
        std::filesystem::remove_all(mDir);
    }

    // A file below the mounted root.
    void WriteRoot(const std::string& name, const std::string& bytes) const
    {
        const std::string path = mDir + "/root/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Lua files are cached once run: changed ones need the cache cleared.
    void RemoveRoot(const std::string& name) const
    {
        std::filesystem::remove(mDir + "/root/" + name);
        LuaObjectManager::s_instance->ClearCache();
    }

    // Every data file of the level as loose files under levels/<name>/.
    void WriteLoose(const levelwriter::Level& level) const
    {
        for (const auto& [name, bytes] : levelwriter::DataFiles(level))
            WriteRoot("levels/" + level.name + "/" + name, bytes);
    }

    const test_support::LogCapture& Log() const { return *mLog; }

    std::string mDir;
    std::unique_ptr<test_support::LogCapture> mLog;
};

// A small level with something in every section.
inline levelwriter::Level SampleLevel(const std::string& name = "testlevel")
{
    // Declarations, not a using-directive: they win over the Sim names that
    // a test file's using-directive brings into its unity unit.
    using levelwriter::Element, levelwriter::Layer, levelwriter::Level, levelwriter::LoopTile,
        levelwriter::PathPoint, levelwriter::Platform, levelwriter::Segment, levelwriter::ShimmyTrack;
    Level level;
    level.name = name;
    level.width = 20;
    level.height = 10;
    level.segments = {Segment{{0, 0}, {1280, 0}, false, {"ground"}}, Segment{{1280, 0}, {1280, 640}, false, {}},
                      Segment{{200, 300}, {500, 300}, true, {"ledge", "thin"}}};
    level.minZoom = 0.25f;
    level.maxZoom = 3.0f;
    level.hdrMultiplier = 1.5f;
    level.hdrStdDev = 0.5f;
    level.swingPoints = {{400, 500}};
    level.wallRuns = {{{0, 0}, {64, 512}}};
    level.shimmyTracks = {ShimmyTrack{{{100, 400}, {300, 400}, {300, 600}}, {{"rail"}, {}}}};
    Platform bar;
    bar.name = "lift";
    bar.animation = "lift_anim";
    bar.kind = "Bar";
    bar.playMode = "Loop";
    bar.width = 2;
    bar.height = 3;
    bar.tags = "lift\tmoving";
    bar.points = {PathPoint{"Start", {640, 64}, 9, 9, 9}, PathPoint{"Linear", {0, 256}, 0.5f, 0.25f, 2.0f},
                  PathPoint{"Circular", {1, 1}, 0, 0, 1}, PathPoint{"Linear", {0, -256}, 0, 0, 2.0f}};
    level.platforms = {bar};
    Layer plain;
    plain.width = 1280;
    plain.height = 640;
    plain.depth = -1;
    plain.distance = 0.5f;
    plain.grid.gridId = 7;
    plain.grid.cellSize = {256, 256};
    plain.grid.elements = {Element{"levels/" + name + "/rock.dds", 0, 0, 0, 0, 0},
                           Element{"levels/" + name + "/sky.dds", 0x1234, 512, 0, 2, 0}};
    Layer loop;
    loop.depth = 2;
    loop.loop = true;
    loop.tileWidth = 256;
    loop.tileHeight = 128;
    loop.formation = 0;
    loop.startTile = 1;
    LoopTile a;
    a.grid.elements = {Element{"cloud.dds", 0, 0, 0, 0, 0}};
    a.weight = 3;
    a.edges[0] = 1;
    a.edges[1] = 2;
    LoopTile b = a;
    b.weight = 5;
    loop.tiles = {a, b};
    Layer empty;  // dropped on load
    empty.depth = 9;
    level.layers = {plain, loop, empty};
    level.tutorials = {"tut_move", "tut_jump", "tut_grapple"};
    level.script =
        "Actions = { { type = \"a\" }, { type = \"b\" } }\n"
        "Checkpoints = { Initial = { Name = \"start\" }, Checkpoints = {} }\n";
    level.extras["vertex_buffers"] = std::string(4, '\0');
    return level;
}

}  // namespace leveltest
