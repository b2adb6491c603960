// The renderer on the real driver (Xvfb with Mesa): what a frame leaves in
// the window, read back just before it is shown.
#include <physfs.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "foundation/threads.h"
#include "graphics/device.h"
#include "graphics/effect_helpers.h"
#include "graphics/frame.h"
#include "graphics/gl_device_fixture.h"
#include "graphics/texture_manager.h"
#include "graphics/tile_bin.h"
#include "render/readback_reference.h"
#include "render/renderer.h"
#include "support/capturing_graphics.h"
#include "support/log_capture.h"
#include "tools/content/level_writer.h"

namespace {

namespace ref = readback_reference;

// A packed colour as message 31 carries it: alpha, red, green, blue from the top byte.
constexpr uint32_t kSandboxColour = 0xFF3366CCu;
const char* const kSandboxRGB = "51,102,204";

class LevelLayerReadBack : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // Bloom off: the scene reaches the window unchanged.
        QGraphics::BloomEnable(false);
        ASSERT_TRUE(ThreadManager::Initialize());
        // The sample data's texture banks ("globals" holds the status icons).
        ASSERT_NE(PHYSFS_mount((std::string(DRASK_FIXTURES_DIR) + "/../../data").c_str(), nullptr, 1), 0);
        mTextures = std::make_unique<Rendering::TextureManager>();
        Rendering::TextureManager::s_instance = mTextures.get();
        mTextures->LoadTextureDefs("textures/globals.xml", nullptr, eAllocationType(6), false, true);
    }
    void TearDown() override
    {
        mLevel.reset();
        if (mLua) {
            delete LuaObjectManager::s_instance;
            LuaObjectManager::s_instance = nullptr;
            LuaLibManager::Finalize();
        }
        Rendering::TextureManager::s_instance = nullptr;
        mTextures.reset();
        ThreadManager::Finalize();
        GLDeviceTest::TearDown();
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
    }
    static std::string Pixel(int x, int y)
    {
        const uint8_t* p = gfxtest::Shown().At(x, y);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
    static void Post(Rendering::cRenderer& renderer, int id, intptr_t arg = 0, Vect2 vector = Vect2(0, 0))
    {
        sMessage m(id);
        m.mArg1 = arg;
        m.mVector = vector;
        renderer.GetMessageQueue()->PostMessage(m);
    }

    // The game's own sample level, from the archives the game ships.
    void LoadSampleLevel()
    {
        const std::string folder = std::string(DRASK_FIXTURES_DIR) + "/../../data-pc/levels/sample";
        ASSERT_NE(PHYSFS_mount((folder + "/tiles.zip").c_str(), "levels/sample", 0), 0);
        ASSERT_NE(PHYSFS_mount((folder + "/data.zip").c_str(), "levels/sample", 0), 0);
        LuaLibManager::Initialize();
        LuaObjectManager::s_instance = new LuaObjectManager();
        mLua = true;
        mLevel = std::make_shared<Sim::LevelData>();
        ASSERT_TRUE(mLevel->LoadLevel("sample"));
    }
    // The renderer draws this fixture's level on a 1280 x 720 screen.
    void ShowLevel(Rendering::cRenderer& renderer)
    {
        std::shared_ptr<Sim::LevelData> level = mLevel;
        renderer.SetLevelDataSource([level](uint32_t) { return level; });
        Post(renderer, MSG_ScreenSize, 0, Vect2(1280, 720));
    }
    // A renderer on the capturing graphics, started and showing this fixture's level.
    std::unique_ptr<Rendering::cDraskRenderer> LevelRenderer()
    {
        auto renderer = std::make_unique<Rendering::cDraskRenderer>(60.0f, gfxtest::CapturingGraphics());
        renderer->Initialize();
        ShowLevel(*renderer);
        return renderer;
    }

    // The read-back fixture level, written with the level writer into a fresh
    // folder mounted at the root, its tile pictures from the texture tool.
    void LoadFixtureLevel()
    {
        levelwriter::Level level;
        level.name = "readback";
        level.width = ref::kLevelWidth;
        level.height = ref::kLevelHeight;
        std::string vb;
        auto put = [&vb](const void* p, size_t n) { vb.append(static_cast<const char*>(p), n); };
        uint32_t entries = 0;
        for (const ref::Layer& l : ref::kLayers) entries += uint32_t(l.elements.size());
        put(&entries, 4);
        uint32_t hash = 0x51000u;
        for (const ref::Layer& l : ref::kLayers) {
            levelwriter::Layer layer;
            layer.width = int32_t(l.width);
            layer.height = int32_t(l.height);
            layer.depth = l.id;
            layer.distance = l.factor;
            layer.grid.gridId = l.gridId;
            layer.grid.cellSize = {l.cellWidth, l.cellHeight};
            int column = 0;
            for (const ref::Element& e : l.elements) {
                ++hash;
                layer.grid.elements.push_back(levelwriter::Element{
                    "levels/readback/" + std::string(l.picture) + ".dds", hash, e.x, e.y, column++, 0});
                // Each element's geometry: its cell, in layer coordinates, for both passes.
                const float x0 = float(e.x), y0 = float(e.y), x1 = x0 + l.cellWidth, y1 = y0 + l.cellHeight;
                const float quad[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1},
                                          {x0, y0, 0, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
                const int32_t count = 6;
                put(&hash, 4);
                put(&count, 4);
                put(quad, sizeof quad);
                put(&count, 4);
                put(quad, sizeof quad);
            }
            level.layers.push_back(layer);
        }
        level.extras["vertex_buffers"] = vb;

        char folder[] = "/tmp/drask_readback_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mFolder = folder;
        const std::filesystem::path dir = mFolder / "levels" / "readback";
        std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : levelwriter::DataFiles(level))
            std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_NE(PHYSFS_mount(mFolder.c_str(), nullptr, 1), 0);
        ASSERT_NE(PHYSFS_mount((std::string(DRASK_FIXTURES_DIR) + "/render/level_tiles").c_str(), "levels/readback", 1),
                  0);
        // The level reads the sample data's presentation script.
        LuaLibManager::Initialize();
        LuaObjectManager::s_instance = new LuaObjectManager();
        mLua = true;
        mLevel = std::make_shared<Sim::LevelData>();
        ASSERT_TRUE(mLevel->LoadLevel("readback")) << (mGame.Count() ? mGame.Lines().back() : "");
        ASSERT_FALSE(mLoad.Contains("Vertex buffer")) << mLoad.Lines().back();
        ASSERT_EQ(mLevel->mLayers.size(), ref::kLayers.size());
    }
    // Waits for the tile loads in flight.
    static void FinishTileLoads()
    {
        QGraphics::TileBinManager* bins = QGraphics::m_TileBinManager;
        for (int i = 0; i < 10000 && bins && !bins->PendingLoadsFinished(); ++i) cThread::Sleep(1);
    }
    // Samples of the reference that the shown frame gets wrong.
    static std::vector<std::string> Mismatches()
    {
        std::vector<std::string> wrong;
        for (const ref::Sample& s : ref::kSamples) {
            const std::string want = std::to_string(s.r) + "," + std::to_string(s.g) + "," + std::to_string(s.b);
            const std::string got = Pixel(s.x, s.y);
            if (got != want)
                wrong.push_back("(" + std::to_string(s.x) + ", " + std::to_string(s.y) + "): " + got + " for " + want);
        }
        return wrong;
    }

    // Members, so the log exists before the worker threads start and
    // outlives them: the workers read the log's instance without a lock.
    test_support::LogCapture mGame{db::GAME_ID};
    test_support::LogCapture mLoad{db::LOAD_ID};
    std::unique_ptr<Rendering::TextureManager> mTextures;
    std::filesystem::path mFolder;
    std::shared_ptr<Sim::LevelData> mLevel;
    bool mLua = false;
};

TEST_F(LevelLayerReadBack, ItemOnlyFrameShowsTheSandboxColour)
{
    Rendering::cDraskRenderer renderer(60.0f, gfxtest::CapturingGraphics());
    renderer.Initialize();
    Post(renderer, MSG_ToolSandboxColour, intptr_t(kSandboxColour));
    Replay::sReplayPacket packet;
    packet.mValid = true;
    packet.mCameraView = CameraView(Vect2(0, 0), Vect2(1280, 720));
    // No level data for the packet: the item-only frame clears to the colour.
    ASSERT_EQ(renderer.Update(1.0f / 60.0f, &packet), 0);
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    ASSERT_EQ(gfxtest::Shown().height, int(kHeight));
    EXPECT_EQ(Pixel(int(kWidth) / 2, int(kHeight) / 2), kSandboxRGB);
    EXPECT_EQ(Pixel(2, 2), kSandboxRGB);

    // Without a packet the frame is cleared to transparent black.
    ASSERT_EQ(renderer.Update(1.0f / 60.0f, nullptr), 0);
    EXPECT_EQ(Pixel(int(kWidth) / 2, int(kHeight) / 2), "0,0,0");
}

TEST_F(LevelLayerReadBack, SavingIconSitsAtItsCornerFromTheLowerLeft)
{
    // A stopped clock: the pulse is at its peak, so the white icon is opaque.
    Rendering::cDraskRenderer renderer(60.0f, gfxtest::CapturingGraphics(), [] { return 0.0; });
    renderer.Initialize();
    // The icon draws once its image is on the device.
    bool onDevice = false;
    for (int i = 0; i < 10000 && !onDevice; ++i) {
        ThreadManager::i()->ProcessJobs(0.002, THREAD_TYPE_MAIN);
        mTextures->Update();
        std::shared_ptr<Rendering::Texture> icons;
        onDevice = mTextures->GetTexture(Util::Hash("textures/icons.dds"), icons) && icons->GetHWTexture();
        if (!onDevice) cThread::Sleep(1);
    }
    ASSERT_TRUE(onDevice);
    Post(renderer, MSG_ToolSandboxColour, intptr_t(kSandboxColour));
    Post(renderer, MSG_ScreenSize, 0, Vect2(1280, 720));
    Post(renderer, MSG_SavingIconShow);
    Replay::sReplayPacket packet;
    packet.mValid = true;
    packet.mCameraView = CameraView(Vect2(0, 0), Vect2(1280, 720));
    // The first frame only finds the icon's size; the second draws it.
    ASSERT_EQ(renderer.Update(1.0f / 60.0f, &packet), 0);
    EXPECT_EQ(Pixel(20, 13), kSandboxRGB);
    ASSERT_EQ(renderer.Update(1.0f / 60.0f, &packet), 0);
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    // (64, 36) to (96, 68) of the 1280 x 720 screen: window pixels 16 to 23 and 9 to 16.
    for (auto [x, y] : {std::pair{16, 9}, {23, 16}, {16, 16}, {23, 9}, {20, 13}})
        EXPECT_EQ(Pixel(x, y), "255,255,255") << x << ", " << y;
    for (auto [x, y] : {std::pair{15, 9}, {16, 8}, {24, 16}, {23, 17}, {160, 90}})
        EXPECT_EQ(Pixel(x, y), kSandboxRGB) << x << ", " << y;
}

TEST_F(LevelLayerReadBack, FixtureLevelShowsEachLayersTilesWhereTheReferenceSays)
{
    LoadFixtureLevel();
    if (HasFatalFailure()) return;
    ASSERT_EQ(int(kWidth), ref::kWindow[0]);
    ASSERT_EQ(int(kHeight), ref::kWindow[1]);
    const std::unique_ptr<Rendering::cDraskRenderer> renderer = LevelRenderer();
    Replay::sReplayPacket packet;
    packet.mValid = true;
    packet.mCameraView = CameraView(Vect2(ref::kView[0], ref::kView[1]), Vect2(ref::kView[2], ref::kView[3]));

    // Tiles load on the loader threads after the frame that first asks for
    // them and reach their bins in the frames after; a few frames settle it.
    std::vector<std::string> wrong;
    for (int frame = 0; frame < 8; ++frame) {
        ASSERT_EQ(renderer->Update(1.0f / 60.0f, &packet), 0);
        FinishTileLoads();
        wrong = Mismatches();
        if (frame >= 2 && wrong.empty()) break;
    }
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    EXPECT_EQ(wrong.size(), 0u) << "of " << ref::kSamples.size() << " samples, e.g. "
                                << (wrong.empty() ? "" : wrong.front()) << (wrong.size() > 1 ? ", " + wrong[1] : "");
}

// The sample level panned from its start past the pit, zoomed out over the
// arena and back to the slope while its tiles load: no tile in view shows
// another place's picture (the pit's red is nowhere in the last view).
TEST_F(LevelLayerReadBack, SampleLevelPannedPastThePitAndBackShowsNoPitAwayFromIt)
{
    LoadSampleLevel();
    if (HasFatalFailure()) return;
    const std::unique_ptr<Rendering::cDraskRenderer> renderer = LevelRenderer();
    Replay::sReplayPacket packet;
    packet.mValid = true;
    auto PitSamples = [] {
        int pit = 0;
        for (int y = 0; y < int(kHeight); y += 8)
            for (int x = 0; x < int(kWidth); x += 8) pit += Pixel(x, y) == "112,24,32";
        return pit;
    };
    auto show = [&](float x, float w) {
        packet.mCameraView = CameraView(Vect2(x, 0), Vect2(w, w * 9.0f / 16.0f));
        ASSERT_EQ(renderer->Update(1.0f / 60.0f, &packet), 0);
    };
    renderer->PreloadLevelTiles(mLevel.get(), "start");
    FinishTileLoads();
    for (float x = 0; x <= 4800; x += 32) show(x, 1600);
    for (float w = 1600; w <= 2400; w += 32) show(4096, w);
    for (float x = 4096; x <= 4800; x += 32) show(x, 2400);
    FinishTileLoads();
    show(4800, 2400);
    EXPECT_GT(PitSamples(), 0) << "the pit is in view under the arena";
    for (float w = 2400; w >= 1600; w -= 32) show(4800, w);
    for (float x = 4800; x >= 2800; x -= 32) show(x, 1600);
    for (int i = 0; i < 4; ++i) {
        FinishTileLoads();
        show(2800, 1600);
    }
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    // The view's foot at its left edge: the upper run's deeper, darker earth.
    EXPECT_EQ(Pixel(10, 4), "160,112,64");
    EXPECT_EQ(PitSamples(), 0) << "under the slope's foot: " << Pixel(260, 4);
}

// The low-health overlays are the last things a level frame draws: the red
// halo, and a hit's flash over it, each with a blend mode and a picture of
// its own. The next frame's level shows as it did before them, to the pixel.
TEST_F(LevelLayerReadBack, LowHealthOverlaysLeaveNothingForTheNextFramesLevel)
{
    LoadSampleLevel();
    if (HasFatalFailure()) return;
    const std::unique_ptr<Rendering::cDraskRenderer> renderer = LevelRenderer();
    Replay::sReplayPacket packet;
    packet.mValid = true;
    // The slope down to its foot, the step up to the arena at the right.
    packet.mCameraView = CameraView(Vect2(2800, 0), Vect2(1600, 900));
    auto show = [&] { ASSERT_EQ(renderer->Update(1.0f / 60.0f, &packet), 0); };
    auto picture = [] {
        std::vector<std::string> samples;
        for (int y = 0; y < int(kHeight); y += 6)
            for (int x = 0; x < int(kWidth); x += 6) samples.push_back(Pixel(x, y));
        return samples;
    };
    renderer->PreloadLevelTiles(mLevel.get(), "start");
    for (int i = 0; i < 4; ++i) {
        FinishTileLoads();
        show();
    }
    const std::vector<std::string> level0 = picture();
    const std::string corner = Pixel(2, 4);
    ASSERT_EQ(gfxtest::Shown().width, int(kWidth));
    EXPECT_EQ(Pixel(10, 4), "160,112,64") << "the slope's deeper earth at the foot of the view";

    // Low health: the halo reddens the edges once its picture is on the device.
    packet.mMinHealthFraction = 0.1f;
    bool reddened = false;
    for (int i = 0; i < 200 && !reddened; ++i) {
        show();
        reddened = Pixel(2, 4) != corner;
    }
    ASSERT_TRUE(reddened) << Pixel(2, 4);
    // A hit's flash over it, at the tick it struck.
    packet.mSimTick = 600;
    packet.mFlashTick = 600;
    show();
    EXPECT_NE(picture(), level0);

    packet.mMinHealthFraction = 1.0f;
    packet.mFlashTick = 0xFFFFFFFFu;
    show();
    const std::vector<std::string> after = picture();
    ASSERT_EQ(after.size(), level0.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != level0[i];
    EXPECT_EQ(changed, 0u) << "e.g. " << Pixel(10, 4) << " at the foot of the view";
}

}  // namespace
