#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "level/collision_segment.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "presentation/cinematic.h"
#include "tests/level/level_test_env.h"

namespace {

using leveltest::LevelEnv;
using leveltest::RecordingServices;
using leveltest::SampleLevel;

class LevelDataTest : public LevelEnv {
protected:
    // Loads the level from loose files; the level keeps the services.
    std::unique_ptr<Sim::LevelData> Load(const levelwriter::Level& description, bool expectOk = true)
    {
        WriteLoose(description);
        auto level = std::make_unique<Sim::LevelData>(&mServices);
        EXPECT_EQ(level->LoadLevel(description.name.c_str()), expectOk);
        return level;
    }

    RecordingServices mServices;
};

TEST_F(LevelDataTest, BuiltLevelLoadsEverySection)
{
    WriteRoot("movies/intro.lua", "Cinematic = { Name = \"intro\", Transitions = { { Type = \"Wait\" } } }\n");
    levelwriter::Level description = SampleLevel();
    description.cinematic = "intro.lua";
    auto level = Load(description);

    EXPECT_EQ(level->GetName(), "testlevel");
    EXPECT_EQ(level->GetWidth(), 20);
    EXPECT_EQ(level->GetHeight(), 10);
    EXPECT_EQ(level->GetMinZoom(), 0.25f);
    EXPECT_EQ(level->GetMaxZoom(), 3.0f);
    EXPECT_EQ(level->GetSettings().mHDRMultiplier, 1.5f);
    EXPECT_EQ(level->GetSettings().mHDRStdDev, 0.5f);
    ASSERT_TRUE(level->GetSettings().mCinematic);
    EXPECT_EQ(level->GetSettings().mCinematic->GetName(), "intro");
    EXPECT_FALSE(level->GetSettings().mCinematic->IsEmpty());

    // Collision: the floor answers a ground query, the ledge keeps its flag and tags.
    const Sim::MapCollision* map = level->GetMapCollision();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->mSegments.size(), 3u);
    const Sim::cCollisionSegment* ground = nullptr;
    Vect2 point;
    ASSERT_TRUE(map->FindGroundPoint(Vect2(640, 100), 10.0f, ground, point, false));
    EXPECT_NEAR(point.y, 0.0f, 1e-4f);
    bool foundLedge = false;
    for (const auto& segment : map->mSegments) {
        if (!segment->mOneSided) continue;
        foundLedge = true;
        EXPECT_TRUE(segment->mTags.Contains(Util::HashI("thin")));
    }
    EXPECT_TRUE(foundLedge);
    ASSERT_EQ(map->mSwingPoints.size(), 1u);
    EXPECT_EQ(map->mSwingPoints[0].mPosition.x, 400.0f);
    EXPECT_EQ(map->mWallRunRegions.size(), 1u);
    ASSERT_EQ(map->mShimmyTracks.size(), 1u);

    // Platforms: the path starts at the first point; the circular point is skipped.
    ASSERT_EQ(level->mMovingPlatforms.size(), 1u);
    const Sim::cMovingPlatform& platform = level->mMovingPlatforms[0];
    EXPECT_EQ(platform.mBasePosition.x, 640.0f);
    EXPECT_EQ(platform.mBasePosition.y, 64.0f);
    EXPECT_EQ(platform.mVisualizerHash, Util::HashI("lift_anim"));
    EXPECT_TRUE(platform.mTags.Contains(Util::HashI("moving")));
    EXPECT_FALSE(platform.mSegments.empty());
    EXPECT_EQ(platform.mPath.mName, "lift");
    EXPECT_EQ(platform.mPath.mPlayMode, Sim::cMovingPlatformPath::kLoop);
    ASSERT_EQ(platform.mPath.mSegs.size(), 2u);
    EXPECT_EQ(platform.mPath.mSegs[0].mTotalMovement.y, 256.0f);
    EXPECT_EQ(platform.mPath.mSegs[0].mEaseIn, 0.5f);
    EXPECT_EQ(platform.mPath.mSegs[0].mEaseOut, 0.25f);
    EXPECT_EQ(platform.mPath.mSegs[1].mTotalMovement.y, -256.0f);
    EXPECT_EQ(mServices.mAnimations, std::vector<std::string>{"lift_anim|animations/lift_anim.canim"});

    // Layers: the empty third one is dropped.
    ASSERT_EQ(level->mLayers.size(), 2u);
    const Sim::LevelLayer& plain = level->mLayers[0];
    EXPECT_EQ(plain.mSize.x, 1280.0f);
    EXPECT_EQ(plain.mDepth, -1);
    EXPECT_EQ(plain.mDistance, 0.5f);
    EXPECT_EQ(plain.mDetails.mGridId, 7);
    EXPECT_EQ(plain.mDetails.CountElements(), 2u);
    EXPECT_TRUE(plain.mLoopTiles.IsEmpty());
    const Sim::LevelLayer& loop = level->mLayers[1];
    ASSERT_EQ(loop.mLoopTiles.GetTiles().size(), 2u);
    EXPECT_EQ(loop.mLoopTiles.GetTiles()[1].mWeight, 5);
    EXPECT_EQ(loop.mLoopTiles.GetStartTileIndex(), 1);
    EXPECT_EQ(level->FindLayerByDepth(2), &loop);
    EXPECT_EQ(level->FindLayerByDepth(9), nullptr);

    EXPECT_EQ(level->GetTutorials(), (std::vector<std::string>{"tut_move", "tut_jump", "tut_grapple"}));
    EXPECT_EQ(mServices.mActionTables, 1);
    EXPECT_EQ(mServices.mActionCount, 2);
    EXPECT_EQ(mServices.mCheckpointTables, 1);
    EXPECT_EQ(mServices.mInitialCheckpoint, "start");
    EXPECT_EQ(mServices.mVBPaths, std::vector<std::string>{"levels/testlevel/vertex_buffers"});
    EXPECT_NE(level->mPresentation.FindEventHandler(Util::HashI("OnDoor")), nullptr);
    EXPECT_TRUE(Log().Contains("Loading Level: testlevel"));
    EXPECT_TRUE(Log().Contains("Preload VBs took"));
}

TEST_F(LevelDataTest, EveryVisualVersionLoadsItsLayers)
{
    for (uint32_t version : {7u, 8u, 9u}) {
        SCOPED_TRACE(version);
        levelwriter::Level description = SampleLevel();
        description.vizVersion = version;
        auto level = Load(description);
        ASSERT_EQ(level->mLayers.size(), 2u);
        const Sim::DetailElementGrid& grid = level->mLayers[0].mDetails;
        if (version == 9) {
            EXPECT_EQ(grid.mGridId, 7);
            EXPECT_EQ(grid.mCellSize.x, 256.0f);
        } else {
            // Before version 9 the grid id is the record index and cells are 512 wide.
            EXPECT_EQ(grid.mGridId, 0);
            EXPECT_EQ(grid.mCellSize.x, 512.0f);
            EXPECT_EQ(grid.mRows[0].mElements[1].mTexturePath, "levels/testlevel/sky.dds");
            EXPECT_EQ(grid.mRows[0].mElements[1].mColumn, 1);
        }
    }
}

TEST_F(LevelDataTest, UnsupportedVersionsAndHeadersAreRefusedWithTheirMessages)
{
    struct Case {
        uint32_t sim, viz;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {0, 9, true, nullptr},
        {7, 7, true, nullptr},
        {8, 9, false, "LevelData::LoadSimData -- Wrong level version '8'"},
        {7, 6, false, "LevelData::LoadVizData -- Unsupported level version '6'"},
        {7, 10, false, "LevelData::LoadVizData -- Wrong level version '10'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sim) + "/" + std::to_string(c.viz));
        levelwriter::Level description = SampleLevel();
        description.simVersion = c.sim;
        description.vizVersion = c.viz;
        Load(description, c.ok);
        if (c.message) {
            EXPECT_TRUE(Log().Contains(c.message));
        }
    }
    levelwriter::Level description = SampleLevel();
    WriteLoose(description);
    WriteRoot("levels/testlevel/testlevel.slev", "XXXX" + std::string(40, '\0'));
    Sim::LevelData bad(&mServices);
    EXPECT_FALSE(bad.LoadLevel("testlevel"));
    EXPECT_TRUE(Log().Contains("LevelData::LoadSimData -- Unexpected level header."));
}

// Every cut of either binary file fails the load without reading past the data.
TEST_F(LevelDataTest, TruncatedFilesFailAtEveryLength)
{
    const levelwriter::Level description = SampleLevel();
    WriteLoose(description);
    const std::vector<char> slev = levelwriter::BuildSlev(description);
    const std::vector<char> vlev = levelwriter::BuildVlev(description);
    for (size_t cut = 0; cut < slev.size(); ++cut) {
        WriteRoot("levels/testlevel/testlevel.slev", std::string(slev.begin(), slev.begin() + long(cut)));
        Sim::LevelData level(&mServices);
        EXPECT_FALSE(level.LoadLevel("testlevel")) << "slev cut at " << cut;
    }
    WriteRoot("levels/testlevel/testlevel.slev", std::string(slev.begin(), slev.end()));
    for (size_t cut = 0; cut < vlev.size(); ++cut) {
        WriteRoot("levels/testlevel/testlevel.vlev", std::string(vlev.begin(), vlev.begin() + long(cut)));
        Sim::LevelData level(&mServices);
        EXPECT_FALSE(level.LoadLevel("testlevel")) << "vlev cut at " << cut;
    }
    EXPECT_TRUE(Log().Contains("LevelData::LoadLevel -- levels/testlevel/testlevel.slev could not be read") ||
                Log().Contains("Unexpected level header"));
    EXPECT_TRUE(Log().Contains("do not fit") || Log().Contains("ends inside"));
}

// A count field overwritten with a huge or negative value fails the load (or,
// for the tutorials, gives none) without allocating from it.
TEST_F(LevelDataTest, OversizedAndNegativeCountsFailTheLoad)
{
    levelwriter::Level description = SampleLevel();
    description.segments.clear();
    description.swingPoints.clear();
    const std::vector<char> clean = levelwriter::BuildSlev(description);
    // Offsets in the .slev: segment count after magic, version, width, height.
    const size_t segmentCount = 16;
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // With no segments the settings follow: cinematic (1 byte), four floats.
    const size_t swingCount = segmentCount + 4 + 1 + 16;
    const Case cases[] = {
        {"segments", segmentCount, 0x7FFFFFFF},
        {"segments all bits", segmentCount, 0xFFFFFFFF},
        {"swing points", swingCount, 0x10000000},
        {"wall runs", swingCount + 4, 0xFFFFFFF0},
        {"shimmy tracks", swingCount + 4 + 4 + 16, 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> slev = clean;
        std::memcpy(slev.data() + c.offset, &c.value, 4);
        WriteLoose(description);
        WriteRoot("levels/testlevel/testlevel.slev", std::string(slev.begin(), slev.end()));
        Sim::LevelData level(&mServices);
        EXPECT_FALSE(level.LoadLevel("testlevel"));
    }
    EXPECT_TRUE(Log().Contains("segments do not fit in the .slev"));
    EXPECT_TRUE(Log().Contains("swing points do not fit"));
    EXPECT_TRUE(Log().Contains("wall-run boxes do not fit"));

    // The layer count of the .vlev.
    WriteLoose(description);
    std::vector<char> vlev = levelwriter::BuildVlev(description);
    const int32_t hugeLayers = 0x7FFFFFFF;
    std::memcpy(vlev.data() + 8, &hugeLayers, 4);
    WriteRoot("levels/testlevel/testlevel.vlev", std::string(vlev.begin(), vlev.end()));
    Sim::LevelData layered(&mServices);
    EXPECT_FALSE(layered.LoadLevel("testlevel"));
    EXPECT_TRUE(Log().Contains("layers do not fit in the .vlev"));

    // Tutorials: a negative count gives none, an oversized one none either.
    for (int32_t count : {-3, 1 << 30}) {
        WriteLoose(description);
        std::vector<char> tlev = levelwriter::BuildTlev(description);
        std::memcpy(tlev.data(), &count, 4);
        WriteRoot("levels/testlevel/testlevel.tlev", std::string(tlev.begin(), tlev.end()));
        Sim::LevelData level(&mServices);
        EXPECT_TRUE(level.LoadLevel("testlevel"));
        EXPECT_TRUE(level.GetTutorials().empty());
    }
}

TEST_F(LevelDataTest, PlatformKindsAndPlayModesFollowTheExactTexts)
{
    struct Case {
        const char* kind;
        const char* mode;
        bool collision;
        int32_t playMode;
    };
    const Case cases[] = {
        {"Bar", "Once", true, Sim::cMovingPlatformPath::kOnce},
        {"bar", "Loop", false, Sim::cMovingPlatformPath::kLoop},
        {"One Way", "PingPong", true, Sim::cMovingPlatformPath::kPingPong},
        {"Disc", "Ping-Pong", false, Sim::cMovingPlatformPath::kPingPong},
    };
    levelwriter::Level description = SampleLevel();
    description.platforms.clear();
    for (const Case& c : cases) {
        levelwriter::Platform p;
        p.kind = c.kind;
        p.playMode = c.mode;
        p.width = 2;
        p.height = 3;
        p.points = {levelwriter::PathPoint{"Start", {5, 6}, 0, 0, 0}};
        description.platforms.push_back(p);
    }
    auto level = Load(description);
    ASSERT_EQ(level->mMovingPlatforms.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].kind);
        const Sim::cMovingPlatform& p = level->mMovingPlatforms[i];
        EXPECT_EQ(!p.mSegments.empty(), cases[i].collision);
        EXPECT_EQ(p.mPath.mPlayMode, cases[i].playMode);
        EXPECT_TRUE(p.mPath.mSegs.empty());  // one point: a start and no path
        EXPECT_EQ(p.mBasePosition.y, 6.0f);
    }
}

TEST_F(LevelDataTest, ScriptIsOptionalButItsTablesMustLoad)
{
    {
        levelwriter::Level description = SampleLevel();
        description.script.clear();
        auto level = Load(description);
        EXPECT_EQ(mServices.mActionTables, 0);
        EXPECT_EQ(mServices.mCheckpointTables, 0);
    }
    {
        levelwriter::Level description = SampleLevel("onlyactions");
        description.script = "Actions = { { type = \"x\" } }\n";
        auto level = Load(description);
        EXPECT_EQ(mServices.mActionTables, 1);
        EXPECT_EQ(mServices.mCheckpointTables, 0);
    }
    {
        mServices.mFailActions = true;
        Load(SampleLevel("failing"), false);
        EXPECT_TRUE(Log().Contains("LevelData::LoadActions -- failed loading actions table."));
    }
}

// A level whose script is there but does not load is no level: started
// without its actions and checkpoints it would end at once, again and again.
TEST_F(LevelDataTest, ALevelScriptThatDoesNotLoadFailsTheLevelWithOneLine)
{
    LuaObjectManager::s_instance->SetInstructionBudget(100000);
    const struct {
        const char* name;
        const char* script;
        const char* error;
    } rows[] = {
        {"endless", "Actions = { { type = \"x\" } }\nwhile true do end\n",
         "Error loading levels/endless/endless.lua: instruction budget of 100000 exceeded"},
        {"broken", "Actions = { { type = \"x\" }\n", "Error loading levels/broken/broken.lua"},
        {"raising", "Checkpoints = {}\nerror(\"no checkpoints here\")\n", "no checkpoints here"},
    };
    for (const auto& row : rows) {
        test_support::LogCapture lua(db::LUA5_ID);
        levelwriter::Level description = SampleLevel(row.name);
        description.script = row.script;
        auto level = Load(description, false);
        EXPECT_EQ(mServices.mActionTables, 0) << row.name << ": the script's tables are not read";
        EXPECT_EQ(mServices.mCheckpointTables, 0) << row.name;
        ASSERT_EQ(lua.Count(), 1u) << row.name;
        EXPECT_TRUE(lua.Contains(row.error)) << lua.Lines().front();
        EXPECT_TRUE(Log().Contains(std::string("the level's script levels/") + row.name + "/" + row.name +
                                   ".lua did not load"))
            << row.name;
    }
}

TEST_F(LevelDataTest, MissingFilesAndPresentation)
{
    // No .tlev: no tutorials, the load goes on.
    levelwriter::Level description = SampleLevel();
    WriteLoose(description);
    RemoveRoot("levels/testlevel/testlevel.tlev");
    {
        Sim::LevelData level(&mServices);
        EXPECT_TRUE(level.LoadLevel("testlevel"));
        EXPECT_TRUE(level.GetTutorials().empty());
    }
    // No presentation script: the load fails.
    RemoveRoot("defaultpresentation.lua");
    {
        Sim::LevelData level(&mServices);
        EXPECT_FALSE(level.LoadLevel("testlevel"));
        EXPECT_TRUE(Log().Contains("Error loading presentation file"));
    }
    // No .slev or no .vlev: the load fails.
    WriteRoot("defaultpresentation.lua", "Events = {}\n");
    for (const char* missing : {"testlevel.slev", "testlevel.vlev"}) {
        WriteLoose(description);
        RemoveRoot(std::string("levels/testlevel/") + missing);
        Sim::LevelData level(&mServices);
        EXPECT_FALSE(level.LoadLevel("testlevel"));
        EXPECT_TRUE(Log().Contains(std::string(missing) + " could not be read"));
    }
}

TEST_F(LevelDataTest, CinematicNamesThatLeaveTheMoviesFolderAreRefused)
{
    WriteRoot("secret.lua", "Cinematic = { Name = \"secret\", Transitions = { { Type = \"Wait\" } } }\n");
    levelwriter::Level description = SampleLevel();
    description.cinematic = "../secret.lua";
    auto level = Load(description);
    EXPECT_TRUE(level->GetSettings().mCinematic->IsEmpty());
    EXPECT_TRUE(Log().Contains("refused cinematic name"));
}

TEST_F(LevelDataTest, DestructionClearsTheGraphicsCaches)
{
    auto level = Load(SampleLevel());
    const int before = mServices.mClears;
    level.reset();
    EXPECT_EQ(mServices.mClears, before + 1);
}

}  // namespace

namespace {

// Files written by an independent writer (tools/reference/make_level_reference.py).
TEST_F(LevelDataTest, ReferenceFilesFromAnIndependentWriterLoad)
{
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/level", nullptr, 1), 0);
    Sim::LevelData level(&mServices);
    ASSERT_TRUE(level.LoadLevel("pyref"));
    EXPECT_EQ(level.GetWidth(), 30);
    EXPECT_EQ(level.GetHeight(), 12);
    EXPECT_EQ(level.GetSettings().mHDRMultiplier, 2.0f);
    EXPECT_EQ(level.GetSettings().mHDRStdDev, 0.75f);
    EXPECT_EQ(level.GetMinZoom(), 0.5f);
    EXPECT_EQ(level.GetMaxZoom(), 4.0f);
    const Sim::MapCollision* map = level.GetMapCollision();
    EXPECT_GE(map->mSegments.size(), 3u);
    int oneSided = 0;
    for (const auto& segment : map->mSegments) oneSided += segment->mOneSided;
    EXPECT_EQ(oneSided, 1);
    ASSERT_EQ(map->mSwingPoints.size(), 2u);
    EXPECT_EQ(map->mSwingPoints[1].mPosition.y, 40.0f);

    ASSERT_EQ(level.mMovingPlatforms.size(), 1u);
    const Sim::cMovingPlatform& door = level.mMovingPlatforms[0];
    EXPECT_EQ(door.mPath.mName, "door");
    EXPECT_EQ(door.mPath.mPlayMode, Sim::cMovingPlatformPath::kOnce);
    EXPECT_FALSE(door.mStartEnabled);
    EXPECT_TRUE(door.mTags.Contains(Util::HashI("b")));
    EXPECT_FALSE(door.mSegments.empty());
    EXPECT_EQ(door.mBasePosition.x, 50.0f);
    ASSERT_EQ(door.mPath.mSegs.size(), 1u);  // the "Pause" point is read and dropped
    EXPECT_EQ(door.mPath.mSegs[0].mTotalMovement.y, -30.0f);
    EXPECT_EQ(door.mPath.mSegs[0].mDuration, 1.5f);
    EXPECT_EQ(door.mPath.mSegs[0].mEaseOut, 0.2f);

    ASSERT_EQ(level.mLayers.size(), 2u);
    const Sim::LevelLayer& plain = level.mLayers[0];
    EXPECT_EQ(plain.mDepth, -2);
    EXPECT_EQ(plain.mDistance, 0.25f);
    EXPECT_EQ(plain.mDetails.mGridId, 0);
    ASSERT_EQ(plain.mDetails.mRows.size(), 2u);
    const Sim::DetailElement& rock = plain.mDetails.mRows[1].mElements[0];
    EXPECT_EQ(rock.mTexturePath, "levels/pyref/rock.dds");
    EXPECT_EQ(rock.mTextureHash, Util::Hash("rock"));
    EXPECT_EQ(rock.mColumn, 1);
    EXPECT_EQ(rock.mRow, 2);
    const Sim::LevelLayer& loop = level.mLayers[1];
    EXPECT_EQ(loop.mDistance, 3.0f);
    const auto& tiles = loop.mLoopTiles.GetTiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].mWeight, 4);
    EXPECT_EQ(tiles[0].mEdgeNegX, 2u);
    EXPECT_EQ(tiles[1].mGrid.mGridId, 1);
    const auto& row = tiles[1].mGrid.mRows.at(0).mElements;
    ASSERT_EQ(row.size(), 21u);
    EXPECT_EQ(row.front().mColumn, 1);  // numbered after the first tile's element
    EXPECT_EQ(row.back().mColumn, 1);
    EXPECT_EQ(row.back().mRow, 1);
    EXPECT_EQ(loop.mLoopTiles.GetStartTileIndex(), 1);
    EXPECT_EQ(level.GetTutorials(), (std::vector<std::string>{"tut_one", "tut_two"}));
}

}  // namespace

namespace {

// The region form the builder writes, byte by byte.
TEST(LevelWriterRegions, SetsHoldOneBatchOfRecordsAndTheClosingZero)
{
    std::vector<char> empty;
    levelwriter::WriteRegionSet(empty, {});
    EXPECT_EQ(empty, (std::vector<char>{1, 0, 0, 0, 0, 0, 0, 0}));

    levelwriter::Region constant;
    constant.left = -600;
    constant.bottom = 10;
    constant.right = -100;
    constant.top = 20;
    levelwriter::Property p;
    p.name = "eHDRMultiplier";
    p.number = 2.0f;
    constant.properties = {p};
    levelwriter::Region group;
    group.type = 2;
    group.members = {constant};
    std::vector<char> bytes;
    levelwriter::WriteRegionSet(bytes, {group});

    std::vector<char> expected;
    BinaryWriter w(expected);
    w.Write(uint32_t(1));
    w.Write(int32_t(1));
    for (int32_t v : {2, 0, 0, 0, 0}) w.Write(v);  // group: type, bottom, left, right, top
    w.Write(int32_t(1));                           // one member
    for (int32_t v : {1, 10, -600, -100, 20}) w.Write(v);
    w.Write(uint32_t(1));
    w.Write(uint32_t(Util::HashI("eHDRMultiplier")));
    w.Write(uint32_t(2));
    w.Write(2.0f);
    w.Write(int32_t(0));
    EXPECT_EQ(bytes, expected);
}

}  // namespace
