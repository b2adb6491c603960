#include "render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/lua/lua_object.h"
#include "graphics/device_texture.h"
#include "sim_triggers/checkpoint.h"
#include "support/log_capture.h"
#include "support/recording_graphics.h"
#include "support/recording_sound.h"

namespace {

using namespace Rendering;
using test_support::RecordingGraphics;
using test_support::RecordingSound;

// A packet of a made-up type, with children before and after it.
struct TestPacket : Replay::cRenderableObjectPacket {
    TestPacket(uint32_t type, int id) : mType(type), mId(id) {}
    uint32_t GetTypeID() const override { return mType; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override { return std::make_unique<TestPacket>(*this); }
    uint32_t mType;
    int mId;
};

constexpr uint32_t kThing = Util::HashI("thing");

class TestRenderer : public cRenderer {
public:
    TestRenderer(RecordingGraphics& g, double& now, SoundPort* sound = nullptr)
        : cRenderer(60.0f, &g, [&now] { return now; }, sound), mG(g)
    {
    }
    using cRenderer::OnMessage;

protected:
    void CreateViz() override
    {
        RegisterRenderCallback(kThing, [this](const RendererContext&, Replay::cRenderableObjectPacket* p) {
            mG.Add("item " + std::to_string(static_cast<TestPacket*>(p)->mId));
        });
        RegisterDebugRenderCallback(kThing, [this](const RendererContext&, Replay::cRenderableObjectPacket* p) {
            mG.Add("debug " + std::to_string(static_cast<TestPacket*>(p)->mId));
        });
    }
    void DoGameSpecificRendering(const Replay::sReplayPacket*) override {}

private:
    RecordingGraphics& mG;
};

std::unique_ptr<TestPacket> Item(int id, uint32_t type = kThing)
{
    return std::make_unique<TestPacket>(type, id);
}

struct RendererFixture : ::testing::Test {
    RendererFixture() : renderer(g, now, &sound)
    {
        renderer.Initialize();
        renderer.SetHUDHooks([this](float) { g.Add("UpdateHUD"); }, [this](float) { g.Add("RenderHUD"); });
        packet.mValid = true;
        packet.mCameraView = CameraView(Vect2(100, 200), Vect2(1280, 720));
        g.calls.clear();
    }
    void Post(int type, intptr_t arg = 0)
    {
        sMessage m(type);
        m.mArg1 = arg;
        renderer.OnMessage(m);
    }
    void UseLevel(std::vector<std::pair<int, float>> layers)
    {
        level = std::make_shared<Sim::LevelData>();
        level->mWidth = 40;
        level->mHeight = 20;
        for (const auto& [id, factor] : layers) {
            Sim::LevelLayer layer;
            layer.mDepth = id;
            layer.mDistance = factor;
            layer.mSize = Vect2(2560, 1280);
            level->mLayers.push_back(layer);
            // A unique hue per layer shows which layer a depth value went to.
            Replay::sReplayPacket::HSLParams hsl;
            hsl.mDepth = id;
            hsl.mValues[0] = float(1000 + id);
            packet.mHSLParams.push_back(hsl);
        }
        renderer.SetLevelDataSource([this](uint32_t) { return level; });
    }
    // Calls between the first call that starts with `from` and the next that starts with `to`.
    bool Has(const std::string& call) const
    {
        for (const auto& c : g.calls)
            if (c == call) return true;
        return false;
    }

    double now = 50.0;
    RecordingGraphics g;
    // Sound calls land in the graphics list, so one list shows the order of both.
    RecordingSound sound{g.calls};
    TestRenderer renderer;
    Replay::sReplayPacket packet;
    std::shared_ptr<Sim::LevelData> level;
};

TEST_F(RendererFixture, UpdateWithoutPacketRunsTheFrameSteps)
{
    EXPECT_EQ(renderer.Update(1.0f / 60.0f, nullptr), 0);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"Sound Update 0.0166667 (0,0) (0,0)", "UpdateHUD", "GetStatus",
                                                 "BeginScene", "ClearColour 0 0 0 0", "RenderHUD",
                                                 "SetViewport (0,0) (1,1) 0 1", "EndScene", "UpdateTextures",
                                                 "PresentBackbuffer"}));
}

TEST_F(RendererFixture, InvalidOrSuspendedPacketsOnlyClear)
{
    packet.mValid = false;
    renderer.Update(1.0f / 60.0f, &packet);
    EXPECT_EQ(g.Count("ClearColour 0 0 0 0"), 1);
    packet.mValid = true;
    Post(91);
    g.calls.clear();
    renderer.Update(1.0f / 60.0f, &packet);
    EXPECT_EQ(g.Count("ClearColour 0 0 0 0"), 1);
    EXPECT_EQ(g.Count("UploadViewTransform"), 0);
}

TEST_F(RendererFixture, DeviceLostReturnsOneAndDrawsNothing)
{
    g.status = 1;
    sMessage m(MSG_SavingIconShow);
    renderer.GetMessageQueue()->PostMessage(m);
    EXPECT_EQ(renderer.Update(1.0f / 60.0f, &packet), 1);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"Sound Update 0.0166667 (0,0) (0,0)", "UpdateHUD", "GetStatus"}));
    // Messages were still handled before the device check.
    EXPECT_EQ(renderer.GetStatusIcons().GetShown().size(), 1u);
}

TEST_F(RendererFixture, NoLevelDataGivesTheItemOnlyFrameInTheClearColour)
{
    renderer.OnMessage([] {
        sMessage m(MSG_ToolSandboxColour);
        m.mArg1 = 0xFF336699;
        return m;
    }());
    packet.mRenderables.push_back(Item(1));
    packet.mBehindRenderables.push_back(Item(2));
    g.calls.clear();
    renderer.Update(1.0f / 60.0f, &packet);
    const std::vector<std::string> expected = {
        "SetProjectionMatrix -640 360 640 -360 1 0",
        "PushMatrix 2 1 1 0 0 0",
        "PushMatrix 1 1 1 -640 -360 -1",
        "BeginBloom",
        "ClearColour 0.2 0.4 0.6 1",
        "SetViewport (0,0) (1,1) 0 1",
        "EnableZPrepass",
        "DisableZPrepass",
        "EnableZPostpass",
        "SetDepthTest 0 7",
        "SetAlphaTest 0 7 0",
        "SetCurrentDepth 1 32768",
        "item 1",
        "Submit_Batch",
        "DisableZPostpass",
        "EndBloom",
        "PopMatrix 1",
        "PopMatrix 2",
        "SetCurrentDepth 1 2",
        "LoadPredictedTextures 0",
    };
    auto first = std::find(g.calls.begin(), g.calls.end(), expected.front());
    ASSERT_NE(first, g.calls.end());
    EXPECT_EQ(std::vector<std::string>(first, first + expected.size()), expected);
    EXPECT_EQ(g.Count("item 2"), 0);  // the behind list is not drawn
}

TEST_F(RendererFixture, FadeChoosesBetweenFullAndPrefetchFrames)
{
    UseLevel({{-3, 200.0f}, {0, 0.0f}});
    packet.mFade = 1.0f;
    renderer.Update(1.0f / 60.0f, &packet);
    EXPECT_TRUE(Has("ClearColour 0 0 0 1"));
    EXPECT_EQ(g.Count("EnableZPrepass"), 0);
    EXPECT_EQ(g.Count("BeginBloom"), 0);
    EXPECT_EQ(g.Count("Submit_TexturedQuadAA"), 0);

    g.calls.clear();
    packet.mFade = 0.999f;
    renderer.Update(1.0f / 60.0f, &packet);
    EXPECT_EQ(g.Count("EnableZPrepass"), 1);
    const std::string black = "Submit_TexturedQuadAA (0,0) (1280,720) 1 1 1 0.999 " +
                              std::to_string(Util::HashI("globals")) + " " +
                              std::to_string(Util::HashI("blackoverlay"));
    EXPECT_TRUE(Has(black));

    // A zero-size view takes the item-only frame even with a level.
    g.calls.clear();
    packet.mCameraView = CameraView(Vect2(5, 5), Vect2(0, 0));
    packet.mHSLMasks.push_back({1, 2, 3, 4});
    packet.mZoomBlurCentre = Vect2(7, 7);
    renderer.Update(1.0f / 60.0f, &packet);
    EXPECT_EQ(g.Count("SetDepthTest 0 7"), 1);
    // No divisions by the empty view: the masks stay empty and the centre at 0.
    EXPECT_TRUE(Has("SetZoomBlurVariables (0,0) 0 20 0"));
    EXPECT_EQ(g.Only("SetHSLMaskSettings")[0], "SetHSLMaskSettings 6 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0");
}

TEST_F(RendererFixture, EveryPrepassDepthBelongsToTheSameLayerOrItemInTheColourPass)
{
    // Background, a tiny factor (play plane, back filter), back filter,
    // front filter, foreground and a second background.
    UseLevel({{-5, 300.0f}, {-1, 5e-7f}, {0, 0.0f}, {1, 0.0f}, {6, -100.0f}, {-7, 50.0f}});
    packet.mBehindRenderables.push_back(Item(10));
    // Children after the packet only: a packet's value is set before its
    // earlier children draw, which the walk test covers.
    auto main = Item(20);
    main->mFrontChildren.push_back(Item(21));
    main->mFrontChildren.push_back(Item(22));
    packet.mRenderables.push_back(std::move(main));
    packet.mRenderables.push_back(Item(23));
    packet.mFrontRenderables.push_back(Item(30));
    renderer.Update(1.0f / 60.0f, &packet);

    const int total = 6 + 1 + 4 + 1;
    // Owner of each depth value, in each pass: "layer <id>" or "item <id>".
    std::map<int, std::string> prepass, colour;
    bool inPrepass = false, inColour = false;
    int pending = -1;
    for (const auto& c : g.calls) {
        if (c == "EnableZPrepass") inPrepass = true;
        if (c == "DisableZPrepass") inPrepass = false;
        if (c == "EnableZPostpass") inColour = true;
        if (c == "DisableZPostpass") inColour = false;
        if (c.rfind("SetCurrentDepth ", 0) == 0 && (inPrepass || inColour)) {
            int v = 0, n = 0;
            std::sscanf(c.c_str(), "SetCurrentDepth %d %d", &v, &n);
            EXPECT_EQ(n, total);
            pending = v;
            continue;
        }
        if (pending < 0) continue;
        std::string owner;
        if (c.rfind("SetHSLModifiers ", 0) == 0) owner = "layer " + std::to_string(std::atoi(c.c_str() + 16) - 1000);
        if (c.rfind("item ", 0) == 0) owner = c;
        if (owner.empty()) continue;
        auto& pass = inPrepass ? prepass : colour;
        if (inPrepass || inColour) {
            EXPECT_TRUE(pass.emplace(pending, owner).second) << "depth " << pending << " twice";
        }
        pending = -1;
    }
    ASSERT_EQ(colour.size(), size_t(total));
    for (int v = 0; v < total; ++v) EXPECT_EQ(colour.count(v), 1u) << v;
    EXPECT_EQ(prepass.size(), 6u);  // only layers lay depth
    for (const auto& [v, owner] : prepass) EXPECT_EQ(colour[v], owner) << v;
    // The colour-pass order of the frame.
    std::vector<std::string> order;
    for (const auto& [v, owner] : colour) order.push_back(owner);
    EXPECT_EQ(order, (std::vector<std::string>{"layer -5", "layer -7", "item 10", "layer -1", "layer 0", "item 20",
                                               "item 21", "item 22", "item 23", "layer 1", "item 30", "layer 6"}));
}

TEST_F(RendererFixture, ItemsWalkBeforeChildrenPacketAfterChildrenAndLogUnknownTypes)
{
    test_support::LogCapture log;
    Replay::sReplayPacket::Renderables list;
    auto a = Item(1);
    a->mBehindChildren.push_back(Item(2));
    a->mBehindChildren.push_back(Item(3, 0x5EEDu));  // no callback for this type
    a->mFrontChildren.push_back(Item(4));
    list.push_back(std::move(a));
    list.push_back(Item(5));
    EXPECT_EQ(cRenderer::GetRenderableItemsDepth(list), 5);
    EXPECT_EQ(cRenderer::GetRenderableItemsDepth({}), 0);

    RendererContext ctx;
    int depth = 10;
    renderer.RenderItems(ctx, list, depth, 99);
    EXPECT_EQ(depth, 15);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"SetCurrentDepth 10 99", "SetCurrentDepth 11 99", "item 2",
                                                 "SetCurrentDepth 12 99", "item 1", "SetCurrentDepth 13 99", "item 4",
                                                 "SetCurrentDepth 14 99", "item 5"}));
    EXPECT_EQ(log.Count("Trying to render a type that we don't know about: PRODUCTION"), 1);

    g.calls.clear();
    renderer.DebugRenderItems(ctx, list);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"debug 2", "debug 1", "debug 4", "debug 5"}));
}

TEST_F(RendererFixture, SecondRegistrationReplacesTheFirst)
{
    renderer.RegisterRenderCallback(
        kThing, [this](const RendererContext&, Replay::cRenderableObjectPacket*) { g.Add("replaced"); });
    Replay::sReplayPacket::Renderables list;
    list.push_back(Item(1));
    int depth = 0;
    renderer.RenderItems(RendererContext(), list, depth, 1);
    EXPECT_EQ(g.Only("replaced").size(), 1u);
    EXPECT_EQ(g.Count("item"), 0);
}

TEST_F(RendererFixture, OverlaysFollowFlashHealthAndFlicker)
{
    struct Case {
        const char* name;
        uint32_t simTick, flashTick, flashLength;
        float health, flicker;
        std::string texture;  // overlay drawn, "" for none
        float alpha;
    };
    const Case cases[] = {
        {"no flash: all bits set", 100, 0xFFFFFFFFu, 5, 1.0f, 0.0f, "", 0},
        {"flash tick after the sim tick", 100, 101, 5, 1.0f, 0.0f, "", 0},
        {"flash length 0", 100, 100, 0, 1.0f, 0.0f, "", 0},
        {"flash at its start", 100, 100, 5, 1.0f, 0.0f, "bloodoverlay", 1.0f},
        {"flash two ticks in", 102, 100, 5, 1.0f, 0.0f, "bloodoverlay", 0.6f},
        {"flash at low health", 102, 100, 5, 0.25f, 0.0f, "bloodoverlay", 0.8f},
        {"flash over", 105, 100, 5, 1.0f, 0.0f, "", 0},
        {"low health halo", 100, 0xFFFFFFFFu, 5, 0.25f, 0.0f, "redhalooverlay", 0.5f},
        {"health exactly half", 100, 0xFFFFFFFFu, 5, 0.5f, 0.0f, "", 0},
        {"flicker", 100, 0xFFFFFFFFu, 5, 1.0f, 0.3f, "halooverlay", 0.3f},
    };
    UseLevel({{0, 0.0f}});
    for (const Case& c : cases) {
        g.calls.clear();
        packet.mSimTick = c.simTick;
        packet.mFlashTick = c.flashTick;
        packet.mFlashLength = c.flashLength;
        packet.mMinHealthFraction = c.health;
        packet.mFlickerAlpha = c.flicker;
        renderer.Update(1.0f / 60.0f, &packet);
        std::vector<std::string> overlays = g.Only("Submit_TexturedQuadAA");
        for (const auto& o : g.Only("RenderOverlay")) overlays.push_back(o);
        if (c.texture.empty()) {
            EXPECT_TRUE(overlays.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(overlays.size(), 1u) << c.name;
        EXPECT_NE(overlays[0].find(" " + std::to_string(Util::HashI(c.texture.c_str()))), std::string::npos)
            << c.name << ": " << overlays[0];
        EXPECT_NE(overlays[0].find(" " + RecordingGraphics::F(c.alpha) + " "), std::string::npos)
            << c.name << ": " << overlays[0];
    }
}

TEST_F(RendererFixture, HSLMasksTakeTheSixNearestOfPositiveRadius)
{
    packet.mCameraView = CameraView(Vect2(0, 0), Vect2(100, 50));  // centre (50, 25)
    for (int i = 0; i < 9; ++i)
        packet.mHSLMasks.push_back({50.0f + 10.0f * float(i), 25.0f, i == 2 ? 0.0f : 5.0f, 1.0f});
    renderer.Update(1.0f / 60.0f, &packet);
    EXPECT_EQ(g.Only("SetHSLMaskSettings")[0],
              "SetHSLMaskSettings 6 0.5,0.5,0.1,0.02 0.6,0.5,0.1,0.02 0.8,0.5,0.1,0.02 0.9,0.5,0.1,0.02 "
              "1,0.5,0.1,0.02 1.1,0.5,0.1,0.02");
}

TEST_F(RendererFixture, MessageTable)
{
    struct Step {
        int id;
        intptr_t arg;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::function<void(TestRenderer&)> check;
    };
    const Case cases[] = {
        {"zoom in at 0.1 does nothing",
         {{77, 0}, {78, 0}},
         [](TestRenderer& r) { EXPECT_EQ(r.GetDebugCameraZoom(), 1.0f); }},
        {"camera moves scale with zoom",
         {{72, 0}, {75, 0}, {73, 0}, {73, 0}, {74, 0}, {74, 0}},
         [](TestRenderer& r) { EXPECT_EQ(r.GetDebugCameraOffset(), Vect2(-32, -32)); }},
        {"screen size", {{79, 0}}, [](TestRenderer& r) { EXPECT_EQ(r.GetScreenWidth(), 1280); }},
        {"suspend and resume", {{91, 0}, {90, 0}}, [](TestRenderer& r) { EXPECT_FALSE(r.IsRenderingSuspended()); }},
        {"debug toggles",
         {{87, 0}, {92, 0}, {92, 0}, {88, 0}, {92, 0}},
         [](TestRenderer& r) { EXPECT_TRUE(r.GetDebugRendering()); }},
        {"select an item", {{100, 42}}, [](TestRenderer& r) { EXPECT_EQ(r.GetSelectedItem(), 42u); }},
        {"saving shown while allowed",
         {{47, 0}},
         [](TestRenderer& r) { EXPECT_EQ(r.GetSavingIcon()->GetShowCount(), 1); }},
        {"saving dropped while not allowed but hide still counts",
         {{47, 0}, {52, 2}, {47, 0}, {48, 0}, {48, 0}},
         [](TestRenderer& r) {
             EXPECT_EQ(r.GetSavingIcon()->GetShowCount(), 0);
             EXPECT_FALSE(r.IconsAllowed());
             EXPECT_EQ(r.GetDisconnectedIcon()->GetShowCount(), 0);
         }},
        {"lost connection shows the icon and disallows",
         {{52, 0}, {50, 0}},
         [](TestRenderer& r) {
             EXPECT_EQ(r.GetDisconnectedIcon()->GetShowCount(), 1);
             EXPECT_EQ(r.GetLoadingIcon()->GetShowCount(), 0);
         }},
        {"argument 1 allows again without showing",
         {{52, 2}, {52, 1}, {50, 0}},
         [](TestRenderer& r) {
             EXPECT_TRUE(r.IconsAllowed());
             EXPECT_EQ(r.GetDisconnectedIcon()->GetShowCount(), 0);
             EXPECT_EQ(r.GetLoadingIcon()->GetShowCount(), 1);
         }},
    };
    for (const Case& c : cases) {
        RecordingGraphics g2;
        double t = 0;
        TestRenderer r(g2, t);
        for (const Step& s : c.steps) {
            sMessage m(s.id);
            m.mArg1 = s.arg;
            m.mVector = Vect2(1280.9f, 720.2f);
            r.OnMessage(m);
        }
        SCOPED_TRACE(c.name);
        c.check(r);
    }
}

TEST_F(RendererFixture, ZoomOutStopsBelowOneTenth)
{
    for (int i = 0; i < 20; ++i) Post(76);
    EXPECT_NEAR(renderer.GetDebugCameraZoom(), 0.1f, 0.051f);
    EXPECT_LE(renderer.GetDebugCameraZoom(), 0.1f);
    const float zoom = renderer.GetDebugCameraZoom();
    Post(76);
    EXPECT_EQ(renderer.GetDebugCameraZoom(), zoom);
}

TEST_F(RendererFixture, NextAndPreviousItemWrap)
{
    auto& items = renderer.GetItemScreenPositions();
    Post(101);
    EXPECT_EQ(renderer.GetSelectedItem(), 0xFFFFFFFFu);
    items[5] = Vect2(0, 0);
    items[9] = Vect2(0, 0);
    items[12] = Vect2(0, 0);
    const std::pair<int, uint32_t> steps[] = {{101, 5}, {101, 9}, {101, 12}, {101, 5}, {102, 12}, {102, 9}};
    for (const auto& [id, expected] : steps) {
        Post(id);
        EXPECT_EQ(renderer.GetSelectedItem(), expected);
    }
    Post(100, 77);  // not in the map
    Post(102);
    EXPECT_EQ(renderer.GetSelectedItem(), 12u);
}

TEST_F(RendererFixture, LeftClickPicksTheNearestItemOrFX)
{
    renderer.GetItemScreenPositions()[1] = Vect2(100, 100);
    renderer.GetItemScreenPositions()[2] = Vect2(300, 300);
    renderer.GetFXScreenPositions()[7] = Vect2(290, 290);
    Post(79);  // screen size from the zero vector: 0 x 0
    auto click = [&](int x, int y) {
        sMessage m(MSG_InputEvent);
        m.mInputEvent = InputEvent(IE_MouseDown);
        m.mInputEvent.code = 1;
        m.mInputEvent.x = x;
        m.mInputEvent.y = y;
        renderer.OnMessage(m);
    };
    click(110, 720 - 100);
    EXPECT_EQ(renderer.GetSelectedItem(), 1u);
    EXPECT_EQ(renderer.GetSelectedFX(), 0xFFFFFFFFu);
    click(292, 720 - 292);
    EXPECT_EQ(renderer.GetSelectedItem(), 0xFFFFFFFFu);
    EXPECT_EQ(renderer.GetSelectedFX(), 7u);
}

TEST_F(RendererFixture, SandboxColourAndToggleClearAtOnce)
{
    sMessage colour(MSG_ToolSandboxColour);
    colour.mArg1 = 0xFF0080FF;
    renderer.OnMessage(colour);
    Post(MSG_ToolToggleSandboxView);
    Post(MSG_ToolToggleSandboxView);
    EXPECT_EQ(g.Only("ClearColour"), (std::vector<std::string>{"ClearColour 0 0.501961 1 1",
                                                               "ClearColour 0 0.501961 1 1", "ClearColour 0 0 0 1"}));
}

std::unique_ptr<Replay::sGameItemReplayPacket> GameItem(uint32_t guid, Vect2 position)
{
    auto item = std::make_unique<Replay::sGameItemReplayPacket>();
    item->mGUID = guid;
    item->mPosition = position;
    return item;
}

// A main-thread job that notes when it runs.
class NotingJob : public JobInterface {
public:
    explicit NotingJob(std::vector<std::string>& calls) : JobInterface(THREAD_TYPE_MAIN, 0), mCalls(calls) {}
    Finished_Status Execute() override
    {
        mCalls.push_back("main-thread job");
        return Succeeded;
    }
    std::string GetDescription() override { return "NotingJob"; }

private:
    std::vector<std::string>& mCalls;
};

TEST_F(RendererFixture, UpdateStepsInOrderWithTheListenerAtTheLastViewAndSoundsFollowingGameItems)
{
    ASSERT_TRUE(ThreadManager::Initialize());
    struct Finalize {
        ~Finalize() { ThreadManager::Finalize(); }
    } finalize;
    packet.mRenderables.push_back(GameItem(1, Vect2(10, 11)));
    packet.mRenderables.push_back(Item(7));  // not a game item: no sound follows it
    packet.mBehindRenderables.push_back(GameItem(2, Vect2(20, 21)));
    packet.mFrontRenderables.push_back(GameItem(3, Vect2(30, 31)));
    renderer.Update(0.5f, &packet);
    // The listener stands at the view of the frame before: none yet.
    EXPECT_EQ(g.calls.front(), "Sound Update 0.5 (0,0) (0,0)");
    g.calls.clear();
    ThreadManager::AddJobPtr(std::make_shared<NotingJob>(g.calls), false, false);
    renderer.Update(0.25f, &packet);
    const std::vector<std::string> steps = {"Sound Update 0.25 (740,560) (1280,720)",
                                            "UpdateHUD",
                                            "GetStatus",
                                            "BeginScene",
                                            "UploadViewTransform (100,200) (1280,720) 1 1",
                                            "LoadPredictedTextures 0",
                                            "UpdateLoopingSoundPosition 1 (10,11)",
                                            "UpdateLoopingSoundPosition 2 (20,21)",
                                            "UpdateLoopingSoundPosition 3 (30,31)",
                                            "RenderHUD",
                                            "SetViewport (0,0) (1,1) 0 1",
                                            "EndScene",
                                            "main-thread job",
                                            "UpdateTextures",
                                            "PresentBackbuffer"};
    // Each step after the one before it.
    auto from = g.calls.begin();
    for (const std::string& step : steps) {
        from = std::find(from, g.calls.end(), step);
        ASSERT_NE(from, g.calls.end()) << step << " missing or out of order";
    }
    EXPECT_EQ(g.Count("UpdateLoopingSoundPosition"), 3);
    EXPECT_EQ(g.calls.back(), "PresentBackbuffer");
}

TEST_F(RendererFixture, SoundMessagesFollowTheNoSoundAndNoMusicSwitches)
{
    struct Case {
        int id;
        intptr_t arg;
        const char* call;  // what the message does when allowed
        bool music;        // needs music allowed, else sound allowed
    };
    const Case cases[] = {
        {3, 0, "PlaySound evt (1,2)", false},
        {4, 9, "PlayLoopingSound 9 evt (1,2)", true},
        {5, 9, "StopLoopingSound 9 evt", true},
        {6, 9, "StopAllLoopingSoundsForOwner 9", true},
        {7, 0, "StopAllSounds", false},
        {8, 0, "PlayMusic evt", true},
        {9, 0, "StopMusic", true},
        {10, 0, "StartDurationMusicCue evt", true},
        {11, 0, "StopDurationMusicCue evt", true},
        {12, 0, "KillAllPrompts", true},
        {13, 0, "SetReverb evt", true},
        {14, 0, "ResetReverb", true},
        {15, 0, "InstantMusicCue evt", true},
        {16, 0, "SetParameterValue evt 0.75", true},
        {70, 1, "MuteSounds", false},
        {70, 0, "UnmuteSounds", false},
        {71, 1, "DisableSound", false},
        {71, 0, "EnableSound", false},
    };
    struct Switches {
        const char* name;
        bool noSound, noMusic;
    };
    const Switches switches[] = {{"none", false, false}, {"nomusic", false, true}, {"nosound", true, false},
                                 {"both", true, true}};
    const float value = 0.75f;
    for (const Switches& sw : switches) {
        sound.noSound = sw.noSound;
        sound.noMusic = sw.noMusic;
        for (const Case& c : cases) {
            g.calls.clear();
            sMessage m(c.id);
            m.mArg1 = c.arg;
            m.mText = "evt";
            m.mVector = Vect2(1, 2);
            std::memcpy(&m.mValue, &value, sizeof value);
            renderer.OnMessage(m);
            const bool allowed = !sw.noSound && (!c.music || !sw.noMusic);
            EXPECT_EQ(g.calls, allowed ? std::vector<std::string>{c.call} : std::vector<std::string>{})
                << sw.name << ", id " << c.id;
        }
    }
}

TEST_F(RendererFixture, PrefetchFrameCachesVisibleTilesPredictsTheThreeViewBoxAndDrawsNothing)
{
    UseLevel({{0, 0.0f}});  // play plane over the whole level: scale 1, shift 0
    Sim::DetailElementGrid& grid = level->mLayers[0].mDetails;
    grid.mCellSize = Vect2(100, 100);
    grid.mGridId = 4;
    auto element = [](const char* path, float x, int column) {
        Sim::DetailElement e;
        e.mTexturePath = path;
        e.mTextureHash = uint32_t(column);
        e.mX = x;
        e.mY = 250.0f;
        e.mColumn = column;
        return e;
    };
    // The view spans x 100 to 1380; the three-view box -1180 to 2660.
    Sim::DetailElementRow row;
    row.mY = 250.0f;
    row.mElements = {element("outside", -1381, 1), element("box", -1180, 2), element("seen", 600, 3),
                     element("box-right", 2660, 4), element("beyond", 2661, 5)};
    grid.mRows.push_back(row);
    packet.mFade = 1.0f;
    renderer.Update(1.0f / 60.0f, &packet);
    EXPECT_EQ(g.Only("CacheLevelTile"), std::vector<std::string>{"CacheLevelTile seen 3 3 0 4"});
    EXPECT_EQ(g.Only("LoadPredictedTextures"), std::vector<std::string>{"LoadPredictedTextures 2"});
    EXPECT_EQ(g.Count("TexturedLevelTile"), 0);
    EXPECT_EQ(g.Count("ZLevelTile"), 0);
    EXPECT_EQ(g.Only("SetCurrentDepth"), std::vector<std::string>{"SetCurrentDepth 1 2"});
}

TEST_F(RendererFixture, PreloadBoxFollowsTheCheckpointsFirstSpawnLocation)
{
    // A play-plane layer the size of the level: layer and world coordinates agree.
    Sim::LevelData preload;
    preload.mWidth = 200;
    preload.mHeight = 100;
    Sim::LevelLayer layer;
    layer.mSize = Vect2(12800, 6400);
    layer.mDetails.mCellSize = Vect2(10, 10);
    for (auto [name, x, y] : {std::tuple{"spawn", 4990.0f, 2990.0f}, {"default", 2000.0f, 1000.0f}}) {
        Sim::DetailElement e;
        e.mTexturePath = name;
        e.mX = x;
        e.mY = y;
        Sim::DetailElementRow row;
        row.mY = y;
        row.mElements = {e};
        layer.mDetails.mRows.insert(layer.mDetails.mRows.begin(), row);
    }
    preload.mLayers.push_back(layer);

    // The box around (5000, 3000) spans 3400 to 6600 and 2100 to 3900; the
    // default one 1600 to 4800 and 900 to 2700.
    struct Case {
        const char* name;
        const char* checkpoints;  // a level table, "" for none
        const char* checkpoint;
        const char* cached;
    };
    const Case cases[] = {
        {"named checkpoint", "{ Initial = { Name = 'start' }, Checkpoints = { { Name = 'mid', SpawnLocation = {5000, 3000} } } }",
         "mid", "spawn"},
        {"missing name: the initial one", "{ Initial = { Name = 'start', SpawnLocation = {5000, 3000} } }", "nowhere",
         "spawn"},
        {"initial without spawn locations", "{ Initial = { Name = 'start' } }", "nowhere", "default"},
        {"no checkpoints", "", "start", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preload.mCheckpoints.reset();
        Sim::LevelResourceTracker tracker;
        if (*c.checkpoints) {
            LuaObject lua;
            lua.NewState(nullptr);
            ASSERT_TRUE(lua.DoString((std::string("level = ") + c.checkpoints).c_str()));
            auto container = std::make_shared<Sim::CheckpointContainer>();
            ASSERT_TRUE(lua.PushTable("level"));
            ASSERT_TRUE(container->LoadLua(lua, &tracker));
            lua.PopTable();
            preload.mCheckpoints = container;
        }
        g.calls.clear();
        renderer.PreloadLevelTiles(&preload, c.checkpoint);
        EXPECT_EQ(g.Only("CacheLevelTile"), std::vector<std::string>{std::string("CacheLevelTile ") + c.cached + " 0 0 0 0"});
    }
}

TEST(RendererGroupsTest, EachRendererKeepsItsOwnElementGroups)
{
    // A second renderer made and destroyed leaves the first one's groups alone.
    RecordingGraphics g;
    double now = 0;
    auto first = std::make_unique<TestRenderer>(g, now);
    Sim::LevelLayer layer;
    layer.mSize = Vect2(1000, 1000);
    layer.mDetails.mCellSize = Vect2(100, 100);
    Sim::DetailElement e;
    e.mTexturePath = "tile";
    Sim::DetailElementRow row;
    row.mElements = {e};
    layer.mDetails.mRows = {row};
    Replay::sReplayPacket packet;
    const CameraView view(Vect2(0, 0), Vect2(400, 300));
    {
        RecordingGraphics g2;
        TestRenderer second(g2, now);
        second.RenderLayer(RendererContext(), &packet, layer, view, Vect2(1000, 1000));
    }
    first->RenderLayer(RendererContext(), &packet, layer, view, Vect2(1000, 1000));
    EXPECT_EQ(g.Only("TexturedLevelTile_Submit"), std::vector<std::string>{"TexturedLevelTile_Submit tile 0 0 0 0"});
}

TEST_F(RendererFixture, IconMessagesDrawTheGlobalsBanksIcons)
{
    const struct {
        int id;
        const char* texture;
    } cases[] = {{MSG_SavingIconShow, "saving_icon"},
                 {MSG_LoadingIconShow, "loading_icon"},
                 {MSG_StoreConnection, "disconnected_icon"}};
    const std::string bank = std::to_string(Util::HashI("globals"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        RecordingGraphics g2;
        auto texture = std::make_shared<Texture>("globals.dds", ALLOC_TYPE_FREE);
        texture->SetSize(32, 32);
        texture->SetHWTexture(new HWTexture(0, 32, 32));  // on the device; no GL name to free
        auto sub = std::make_shared<SubTexture>();
        sub->mTexture = texture;
        sub->mW = sub->mH = 1.0f;
        for (const char* name : {"saving_icon", "loading_icon", "disconnected_icon"})
            g2.subTextures[{Util::HashI("globals"), Util::HashI(name)}] = sub;
        double t = 0;
        TestRenderer r(g2, t);
        r.Initialize();
        sMessage m(c.id);
        m.mArg1 = 0;  // for the store connection: lost
        r.GetMessageQueue()->PostMessage(m);
        r.Update(1.0f / 60.0f, nullptr);  // finds the size
        r.Update(1.0f / 60.0f, nullptr);
        EXPECT_EQ(g2.Only("Submit_TexturedQuadAA"),
                  std::vector<std::string>{"Submit_TexturedQuadAA (64,36) (96,68) 1 1 1 1 " + bank + " " +
                                           std::to_string(Util::HashI(c.texture))});
    }
}

}  // namespace
