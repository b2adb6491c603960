#include "sim_presentation/camera_manager.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera_world.h"
#include "foundation/command_line.h"
#include "foundation/string_builder.h"
#include "sim/sim_events.h"
#include "sim_presentation/rail_camera.h"
#include "stategraph/camera_events.h"
#include "support/log_capture.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

class CameraManagerTest : public CameraTest::CameraWorld {
protected:
    void TearDown() override
    {
        mManager.reset();
        CommandLineParser::Shutdown();
        CameraTest::CameraWorld::TearDown();
    }
    CameraManager& Make(bool newcam = false)
    {
        if (newcam) CommandLineParser::AddKey("newcam", "");
        mManager = std::make_unique<CameraManager>(mSim.get());
        return *mManager;
    }
    void Raise(const Sim::cSimEvent& event) { mSim->GetEventManager()->AddEvent(event); }
    void PushPositional(Vect2 position, float zoom, CameraEase ease, uint32_t id = 1)
    {
        Sim::cPositionalCameraEvent event(mSim.get());
        event.mCameraID = id;
        event.mCameraPosition = position;
        event.mZoom = zoom;
        event.mEase = ease;
        Raise(event);
    }
    void Steps(int n, float dt = kStep)
    {
        for (int i = 0; i < n; ++i) mManager->Update(dt);
    }
    static void ExpectView(const CameraView& got, const CameraView& want, float tolerance, const char* what)
    {
        EXPECT_NEAR(got.m_position.x, want.m_position.x, tolerance) << what;
        EXPECT_NEAR(got.m_position.y, want.m_position.y, tolerance) << what;
        EXPECT_NEAR(got.m_size.x, want.m_size.x, tolerance) << what;
        EXPECT_NEAR(got.m_size.y, want.m_size.y, tolerance) << what;
    }
    static CameraView Mix(const CameraView& from, const CameraView& to, float u)
    {
        return CameraView(from.m_position * (1.0f - u) + to.m_position * u, from.m_size * (1.0f - u) + to.m_size * u);
    }

    const test_support::LogCapture& Log() const { return *mGame; }

    std::unique_ptr<CameraManager> mManager;
};

TEST_F(CameraManagerTest, StartsWithTheSimulationsGameCameraOnThePlayer)
{
    AddPlayer(Vect2(2000, 1000));
    Write("defaultcamera.lua", "Common = { Offset = { 5, 6 } } GameCamera = { Zoom = 0.5 }");
    CameraManager& manager = Make();
    EXPECT_EQ(mSim->mDefaultCameras, 1);
    ASSERT_EQ(manager.GetCameras().size(), 1u);
    const Camera& camera = *manager.GetActiveCamera();
    EXPECT_TRUE(camera.IsGameCamera());
    EXPECT_EQ(manager.GetCameras()[0].mID, 0u);
    EXPECT_EQ(camera.GetEye(), Vect2(2000, 1000));
    EXPECT_EQ(camera.GetCurrentZoom(), 0.5f);
    EXPECT_EQ(manager.GetCameraView().m_position, Vect2(2000 - 1280, 1000 - 720));
    EXPECT_TRUE(Log().Contains("CameraManager::PushCamera - cameraID 0"));
    // The first step blends from the start view, which the camera has not left.
    manager.Update(kStep);
    ExpectView(manager.GetCameraView(), CameraView(Vect2(2000 - 1280, 1000 - 720), Vect2(2560, 1440)), 1e-3f, "start");
}

TEST_F(CameraManagerTest, SettingsComeFromTheFileAndMissingOnesKeepTheirDefaults)
{
    Write("defaultcamera.lua", R"(
        Common = { SideFacingOffset = { 100, 0 }, SideFacingTime = 0.5, EaseSlow = 8, EaseNormal = 4,
                   EaseBlendSlow = 2.7, EaseBlendFast = 1 }
        GameCamera = { ZoomGain = 3 }
        MultiplayerGameCamera = { MaxZoomValue = 3 }
        MultiplayerRailCamera = { YBuffer = 100 })");
    CameraManager& manager = Make();
    EXPECT_EQ(manager.GetSideFacingOffset(), Vect2(100, 0));
    EXPECT_EQ(manager.GetSideFacingTime(), 0.5f);
    EXPECT_EQ(manager.GetOffset(), Vect2(0, 0));
    EXPECT_EQ(manager.GetEaseFast(), 1.0f);
    const CameraParameters& p = manager.GetDefaultParameters();
    EXPECT_EQ(p.mZoomGain, 3.0f);
    EXPECT_EQ(p.mMultiplayer.mMaxZoomValue, 3.0f);
    EXPECT_EQ(p.mMultiplayerRail.mYBuffer, 100.0f);
    EXPECT_EQ(p.mMultiplayerRail.mMaxZoom, 0.8f);

    struct Case {
        CameraEase ease;
        float duration;
        CameraEase::eBlendFunction blend;
    };
    const Case cases[] = {
        {{1.0f, CameraEase::Slow, CameraEase::Linear}, 8.0f, CameraEase::Root},  // 2.7 truncates to 2
        {{1.0f, CameraEase::Normal, CameraEase::Root}, 4.0f, CameraEase::Linear},
        {{1.0f, CameraEase::Fast, CameraEase::Linear}, 1.0f, CameraEase::Quadratic},
        {{2.5f, CameraEase::Custom, CameraEase::Root}, 2.5f, CameraEase::Root},
        {{3.5f, CameraEase::ePredefinedEasing(9), CameraEase::Quadratic}, 3.5f, CameraEase::Quadratic},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.GetEaseDuration(c.ease), c.duration) << c.ease.mEasing;
        EXPECT_EQ(manager.GetEaseBlend(c.ease), c.blend) << c.ease.mEasing;
    }
}

TEST_F(CameraManagerTest, EaseShapes)
{
    // Without a file: the built-in values.
    CameraManager& manager = Make();
    EXPECT_EQ(manager.GetEaseSlow(), 10.0f);
    EXPECT_EQ(manager.GetEaseNormal(), 5.0f);
    EXPECT_EQ(manager.GetEaseFast(), 1.0f);
    EXPECT_EQ(manager.GetDefaultParameters().mZoomGain, 10.0f);
    struct Case {
        float t, duration;
        CameraEase::eBlendFunction blend;
        float u;
    };
    const Case cases[] = {
        {0.5f, 2.0f, CameraEase::Linear, 0.25f},    {0.5f, 2.0f, CameraEase::Quadratic, 0.0625f},
        {0.5f, 2.0f, CameraEase::Root, 0.5f},       {3.0f, 2.0f, CameraEase::Linear, 1.0f},
        {-1.0f, 2.0f, CameraEase::Root, 0.0f},      {0.0f, 0.0f, CameraEase::Linear, 1.0f},
        {5.0f, 5e-7f, CameraEase::Quadratic, 1.0f}, {1.0f, 2.0f, CameraEase::eBlendFunction(7), 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(manager.GetEaseT(c.t, c.duration, c.blend), c.u) << c.t << " " << c.blend;
    EXPECT_STREQ(CameraEase::GetEaseTypeString(CameraEase::Normal), "Normal");
    EXPECT_STREQ(CameraEase::GetEaseTypeString(CameraEase::ePredefinedEasing(4)), "???");
    EXPECT_STREQ(CameraEase::GetEaseBlendString(CameraEase::Root), "Root");
    EXPECT_STREQ(CameraEase::GetEaseBlendString(CameraEase::eBlendFunction(-1)), "???");
}

TEST_F(CameraManagerTest, NormalEaseBlendsOverFiveSecondsFromTheCapturedView)
{
    CameraManager& manager = Make(true);
    manager.Update(kStep);
    const CameraView start = manager.GetCameraView();
    PushPositional(Vect2(3000, 1500), 0.5f, CameraEase(1.0f, CameraEase::Normal, CameraEase::Linear));
    const CameraView target(Vect2(3000 - 1280, 1500 - 720), Vect2(2560, 1440));
    Steps(1, 1.25f);
    ExpectView(manager.GetCameraView(), Mix(start, target, 0.25f), 1e-3f, "a quarter");
    Steps(1, 2.5f);
    ExpectView(manager.GetCameraView(), Mix(start, target, 0.75f), 1e-3f, "three quarters");
    Steps(1, 1.25f);
    ExpectView(manager.GetCameraView(), target, 1e-3f, "arrived");
    Steps(1, 1.0f);
    ExpectView(manager.GetCameraView(), target, 0.0f, "stays");
}

TEST_F(CameraManagerTest, CustomEaseOfZeroSwitchesAtOnce)
{
    for (bool newcam : {false, true}) {
        CameraManager& manager = Make(newcam);
        manager.Update(kStep);
        PushPositional(Vect2(3000, 1500), 2.0f, CameraEase(0.0f, CameraEase::Custom, CameraEase::Linear));
        manager.Update(kStep);
        ExpectView(manager.GetCameraView(), CameraView(Vect2(2680, 1320), Vect2(640, 360)), 0.0f, "at once");
        mManager.reset();
        CommandLineParser::Shutdown();
    }
}

TEST_F(CameraManagerTest, DefaultModeBlendsFromEachStepsResult)
{
    CameraManager& manager = Make();
    manager.Update(kStep);
    const CameraView start = manager.GetCameraView();
    PushPositional(Vect2(3000, 1500), 1.0f, CameraEase(1.0f, CameraEase::Custom, CameraEase::Linear));
    const CameraView target(Vect2(3000 - 640, 1500 - 360), Vect2(1280, 720));
    // Each step keeps (1 - u) of the remaining distance, u = time / duration.
    double remaining = 1.0;
    for (int k = 1; k <= 30; ++k) {
        manager.Update(kStep);
        remaining *= 1.0 - k / 60.0;
    }
    const float moved = manager.GetCameraView().m_position.x - start.m_position.x;
    const float whole = target.m_position.x - start.m_position.x;
    const double left = 1.0 - double(moved) / double(whole);
    EXPECT_LT(left, 0.001);
    EXPECT_NEAR(left, remaining, 1e-6);
}

TEST_F(CameraManagerTest, WarpJumpsInTheSameStep)
{
    AddPlayer(Vect2(1000, 1000));
    CameraManager& manager = Make();
    manager.Update(kStep);
    PushPositional(Vect2(3000, 1500), 1.0f, CameraEase(1.0f, CameraEase::Normal, CameraEase::Linear));
    mSim->mPlayers[0]->GetPhysicsObject()->SetPosition(Vect2(1500, 1200));
    Steps(3);
    ASSERT_NE(manager.GetCameraView().m_position.x, 2360.0f) << "still blending";
    ASSERT_NE(manager.GetCameras()[0].mCamera->GetEye(), manager.GetCameras()[0].mCamera->GetTarget());
    Raise(Sim::cCameraWarpEvent(mSim.get()));
    ExpectView(manager.GetCameraView(), CameraView(Vect2(2360, 1140), Vect2(1280, 720)), 0.0f, "warped");
    for (const auto& info : manager.GetCameras()) EXPECT_EQ(info.mCamera->GetEye(), info.mCamera->GetTarget());
}

TEST_F(CameraManagerTest, PoppedPropertiesFallBackToTheEarlierValue)
{
    CameraManager& manager = Make();
    const Camera& camera = *manager.GetActiveCamera();
    manager.PushCameraProperty(0, CAMERA_PROPERTY_ZOOM_GAIN, 3.0f, 5);
    manager.PushCameraProperty(0, CAMERA_PROPERTY_ZOOM_GAIN, 7.0f, 6);
    EXPECT_EQ(camera.GetParameters().mZoomGain, 7.0f);
    ASSERT_EQ(manager.GetCameras()[0].mProperties.size(), 3u);  // the original under id 0, then 5 and 6
    float found = 0.0f;
    EXPECT_TRUE(manager.FindCameraProperty(manager.GetCameras()[0], CAMERA_PROPERTY_ZOOM_GAIN, found));
    EXPECT_EQ(found, 7.0f);
    EXPECT_FALSE(manager.FindCameraProperty(manager.GetCameras()[0], CAMERA_PROPERTY_PAN_RADIUS, found));

    manager.PopCameraProperty(0, 6);
    EXPECT_EQ(camera.GetParameters().mZoomGain, 3.0f);
    EXPECT_TRUE(Log().Contains("\tReapplied property: prop=1, value=3.00 (oldValue=7.00)"));
    manager.PopCameraProperty(0, 5);
    EXPECT_EQ(camera.GetParameters().mZoomGain, 10.0f);
    manager.PopCameraProperty(0, 0);
    EXPECT_EQ(Log().Count("\tFailed to re-apply old property."), 1);
    EXPECT_TRUE(manager.GetCameras()[0].mProperties.empty());

    // A refused property is not recorded.
    manager.PushCameraProperty(0, CAMERA_PROPERTY_ZOOM, 0.1f, 1);
    EXPECT_TRUE(manager.GetCameras()[0].mProperties.empty());
    EXPECT_TRUE(Log().Contains("CameraManager::PushCameraProperty( cameraID=0, prop=0, val=0.10, propID=1 )"));
}

TEST_F(CameraManagerTest, AllBitsCameraIDReachesEveryGameCamera)
{
    CameraManager& manager = Make();
    PushPositional(Vect2(3000, 1500), 1.0f, CameraEase(), 3);
    Sim::cGameCameraEvent game(mSim.get());
    game.mCameraID = 4;
    Raise(game);
    ASSERT_EQ(manager.GetCameras().size(), 3u);
    // Pushes copy the top entry's properties.
    manager.PushCameraProperty(4, CAMERA_PROPERTY_PAN_RADIUS, 9.0f, 2);
    PushPositional(Vect2(100, 100), 1.0f, CameraEase(), 5);
    EXPECT_EQ(manager.GetCameras()[3].mProperties.size(), 2u);

    manager.PushCameraProperty(CameraManager::kAllGameCameras, CAMERA_PROPERTY_EYE_GAIN_X, 0.3f, 1);
    const float expected[] = {0.3f, 1.0f, 0.3f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(manager.GetCameras()[i].mCamera->GetParameters().mEyeGain.x, expected[i]) << i;
}

TEST_F(CameraManagerTest, GainsAtOrBelowZeroAndNonFiniteValuesAreRefusedWithOneLine)
{
    CameraManager& manager = Make();
    const float nan = std::nanf(""), inf = INFINITY;
    const struct {
        eCameraProperty property;
        float value;
    } cases[] = {
        {CAMERA_PROPERTY_EYE_GAIN_X, 0.0f},  {CAMERA_PROPERTY_EYE_GAIN_X, -0.5f}, {CAMERA_PROPERTY_EYE_GAIN_X, nan},
        {CAMERA_PROPERTY_EYE_GAIN_X, inf},   {CAMERA_PROPERTY_ZOOM_GAIN, 0.0f},   {CAMERA_PROPERTY_ZOOM_GAIN, -2.0f},
        {CAMERA_PROPERTY_ZOOM_GAIN, -inf},   {CAMERA_PROPERTY_ZOOM, inf},         {CAMERA_PROPERTY_ZOOM, nan},
        {CAMERA_PROPERTY_PAN_RADIUS, nan},   {CAMERA_PROPERTY_PAN_RADIUS, -inf},
    };
    const CameraParameters before = manager.GetCameras()[0].mCamera->GetParameters();
    for (const auto& c : cases) {
        const std::string what = std::to_string(int(c.property)) + " " + std::to_string(c.value);
        const int refused = Log().Count("refused the value");
        manager.PushCameraProperty(0, c.property, c.value, 1);
        EXPECT_EQ(Log().Count("refused the value"), refused + 1) << what;
        EXPECT_TRUE(manager.GetCameras()[0].mProperties.empty()) << what << ": nothing to pop back to";
    }
    const CameraParameters& after = manager.GetCameras()[0].mCamera->GetParameters();
    EXPECT_EQ(after.mEyeGain, before.mEyeGain);
    EXPECT_EQ(after.mZoomGain, before.mZoomGain);
    EXPECT_EQ(after.mZoom, before.mZoom);
    EXPECT_EQ(after.mPanRadius, before.mPanRadius);
    EXPECT_TRUE(Log().Contains("Camera: property 7 refused the value 0.000000"));

    // The camera still moves to a far target and its view stays finite.
    PushPositional(Vect2(3000, 1500), 1.0f, CameraEase(0.1f, CameraEase::Custom, CameraEase::Linear), 0);
    Steps(120);
    const CameraView& view = manager.GetCameraView();
    for (float v : {view.m_position.x, view.m_position.y, view.m_size.x, view.m_size.y})
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CameraManagerTest, PopsFindTheNewestEntryAndKeepTheLastCamera)
{
    CameraManager& manager = Make();
    manager.PopCamera(0);
    EXPECT_EQ(Log().Count("\tCould not find camera!"), 1) << "the last camera stays";
    const CameraEase slow(1.0f, CameraEase::Slow, CameraEase::Linear);
    const CameraEase fast(1.0f, CameraEase::Fast, CameraEase::Linear);
    PushPositional(Vect2(1000, 1000), 1.0f, slow, 7);
    PushPositional(Vect2(2000, 1000), 1.0f, fast, 8);
    manager.PopCamera(9);
    EXPECT_EQ(Log().Count("\tCould not find camera!"), 2);
    EXPECT_TRUE(Log().Contains("CameraManager::PopCamera - cameraID 9"));

    // Below the top: removed without a new blend.
    manager.PopCamera(7);
    ASSERT_EQ(manager.GetCameras().size(), 2u);
    EXPECT_EQ(manager.GetEase().mEasing, CameraEase::Fast);
    // The top: the blend back uses the popped camera's ease.
    PushPositional(Vect2(3000, 1000), 1.0f, slow, 7);
    manager.PopCamera(7);
    EXPECT_EQ(manager.GetEase().mEasing, CameraEase::Slow);
    EXPECT_EQ(manager.GetCameras().back().mID, 8u);
    // The event pops too, and the bottom one goes when it is not alone.
    Sim::cPopCameraEvent pop(mSim.get());
    pop.mCameraID = 0;
    Raise(pop);
    ASSERT_EQ(manager.GetCameras().size(), 1u);
    EXPECT_EQ(manager.GetCameras()[0].mID, 8u);
}

TEST_F(CameraManagerTest, EventsPushTheirKinds)
{
    Write("defaultcamera.lua", "Common = { Offset = { 0, 50 }, SideFacingTime = 0.25 } GameCamera = { Zoom = 0.7 }");
    CameraTest::Item* ogre = Add("ogre", Vect2(2000, 1000));
    CameraManager& manager = Make();

    Sim::cGameCameraEvent game(mSim.get());
    game.mZoom = 1.5f;
    game.mHasZoom = true;
    Raise(game);
    EXPECT_EQ(manager.GetActiveCamera()->GetCurrentZoom(), 1.5f);
    game.mHasZoom = false;
    Raise(game);
    EXPECT_EQ(manager.GetActiveCamera()->GetCurrentZoom(), 0.7f);

    Sim::cFollowCameraEvent follow(mSim.get());
    follow.mTargetGUID = ogre->GetGUID();
    follow.mZoom = 0.9f;
    Raise(follow);
    Sim::cZoomCameraEvent zoom(mSim.get());
    zoom.mRelative = true;
    zoom.mZoom = 2.0f;
    zoom.mTargetGUID = ogre->GetGUID();
    Raise(zoom);
    Sim::cBossCameraEvent boss(mSim.get());
    boss.mBuffer = Vect2(0.9f, 0.1f);
    Raise(boss);
    std::vector<RailCameraNode> nodes(2);
    nodes[1].mPosition = Vect2(500, 0);
    Sim::cRailCameraEvent rail(mSim.get());
    rail.mNodes = &nodes;
    Raise(rail);
    Sim::cShakeCameraEvent shake(mSim.get());
    shake.mShake.mDuration = 2.0f;
    Raise(shake);
    Raise(Sim::cGenericEvent(mSim.get(), 0xFFFFFFFFu, Vect2(), 1u, Vect2(), 0.0f, false, 0u));  // not a camera event

    std::vector<std::string> names;
    for (const auto& info : manager.GetCameras()) names.push_back(info.mCamera->GetDebugName());
    EXPECT_EQ(names, (std::vector<std::string>{"GameCam", "GameCam", "GameCam", "FollowCam", "ZoomCam", "BossCam",
                                               "RailCam"}));
    const auto& cameras = manager.GetCameras();
    EXPECT_EQ(static_cast<const BossCamera&>(*cameras[5].mCamera).GetBuffer(), Vect2(0.5f, 0.1f));
    EXPECT_EQ(cameras[6].mCamera->GetShake().mDuration, 2.0f);
    EXPECT_EQ(cameras[5].mCamera->GetShake().mDuration, 0.0f);

    // The zoom camera's zoom is relative to the current zoom of the follow
    // camera, still the 0.7 it copied: its own 0.9 comes with its first step.
    manager.Update(kStep);
    EXPECT_FLOAT_EQ(cameras[4].mCamera->GetZoomTarget(), 1.4f);
    EXPECT_FLOAT_EQ(cameras[3].mCamera->GetCurrentZoom(), 0.9f);

    cStringBuilder text(4096);
    manager.GetDebugString(text);
    const std::string s = text.c_str();
    EXPECT_EQ(s.rfind("Time: ", 0), 0u) << s;
    EXPECT_NE(s.find("RailCam [ID: 0] "), std::string::npos) << s;
    EXPECT_LT(s.find("RailCam"), s.find("BossCam")) << "top first";
}

TEST_F(CameraManagerTest, ViewStaysInsideTheLevel)
{
    struct Case {
        int width, height;
        Vect2 position;
        CameraView expected;
    };
    const Case cases[] = {
        {100, 50, {100, 100}, {{0, 0}, {1280, 720}}},
        {100, 50, {6380, 3190}, {{6400 - 1280, 3200 - 720}, {1280, 720}}},
        {10, 50, {320, 1000}, {{0, 640}, {640, 720}}},  // narrower than the view: cut
    };
    for (const Case& c : cases) {
        mSim->mLevel->mWidth = c.width;
        mSim->mLevel->mHeight = c.height;
        CameraManager& manager = Make();
        PushPositional(c.position, 1.0f, CameraEase(0.0f, CameraEase::Custom, CameraEase::Linear));
        manager.Update(kStep);
        ExpectView(manager.GetCameraView(), c.expected, 0.0f, "clamped");
        mManager.reset();
    }
}

TEST_F(CameraManagerTest, ViewportReachesEveryCamera)
{
    CameraManager& manager = Make();
    PushPositional(Vect2(100, 100), 1.0f, CameraEase());
    manager.SetViewPort(Vect2(0.5f, 0), Vect2(0.5f, 1));
    Vect2 position, size;
    manager.GetViewPort(position, size);
    EXPECT_EQ(position, Vect2(0.5f, 0));
    EXPECT_EQ(size, Vect2(0.5f, 1));
    for (const auto& info : manager.GetCameras())
        EXPECT_EQ(info.mCamera->GetParameters().mViewPortSize, Vect2(640, 720));
    PushPositional(Vect2(100, 100), 1.0f, CameraEase());
    EXPECT_EQ(manager.GetActiveCamera()->GetParameters().mViewPortSize, Vect2(640, 720));
}

TEST_F(CameraManagerTest, ListenerLeavesWithTheManager)
{
    const size_t before = mSim->GetEventManager()->GetListenerCount();
    Make();
    EXPECT_EQ(mSim->GetEventManager()->GetListenerCount(), before + 1);
    mManager.reset();
    EXPECT_EQ(mSim->GetEventManager()->GetListenerCount(), before);
    PushPositional(Vect2(1, 1), 1.0f, CameraEase());  // heard by nobody
}

// The same events and steps give bit-identical views.
TEST_F(CameraManagerTest, SameSequenceSameViews)
{
    AddPlayer(Vect2(1000, 1000));
    AddPlayer(Vect2(1400, 1100));
    auto run = [this]() {
        std::vector<CameraView> views;
        CameraManager& manager = Make();
        for (int i = 0; i < 240; ++i) {
            for (Sim::cGameItem* p : mSim->mPlayers)
                p->GetPhysicsObject()->SetPosition(p->GetPhysicsObject()->mPosition + Vect2(3.0f, std::sin(i * 0.1f)));
            if (i == 20)
                PushPositional(Vect2(3000, 1500), 0.6f, CameraEase(1.0f, CameraEase::Fast, CameraEase::Linear));
            if (i == 60) {
                Sim::cShakeCameraEvent shake(mSim.get());
                shake.mShake.mDuration = 1.0f;
                shake.mShake.mPeriod = 0.1f;
                shake.mShake.mEnvelope.mPoints = {{0.0f, 8.0f}, {1.0f, 0.0f}};
                Raise(shake);
            }
            if (i == 90) {
                Sim::cPopCameraEvent pop(mSim.get());
                pop.mCameraID = 1;
                Raise(pop);
            }
            if (i == 120) {
                std::vector<RailCameraNode> nodes(3);
                nodes[0].mPosition = Vect2(0, 1000);
                nodes[1].mPosition = Vect2(2000, 1200);
                nodes[2].mPosition = Vect2(4000, 1000);
                Sim::cRailCameraEvent rail(mSim.get());
                rail.mCameraID = 2;
                rail.mNodes = &nodes;
                rail.mEase = CameraEase(0.5f, CameraEase::Custom, CameraEase::Root);
                Raise(rail);
            }
            manager.Update(kStep);
            views.push_back(manager.GetCameraView());
        }
        mManager.reset();
        for (size_t i = 0; i < mSim->mPlayers.size(); ++i)
            mSim->mPlayers[i]->GetPhysicsObject()->SetPosition(i ? Vect2(1400, 1100) : Vect2(1000, 1000));
        return views;
    };
    const std::vector<CameraView> first = run();
    const std::vector<CameraView> second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        const float a[4] = {first[i].m_position.x, first[i].m_position.y, first[i].m_size.x, first[i].m_size.y};
        const float b[4] = {second[i].m_position.x, second[i].m_position.y, second[i].m_size.x, second[i].m_size.y};
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "step " << i;
    }
    EXPECT_NE(first[10].m_position, first[200].m_position);
}

// The shipped tuning with "newcam": a Normal push reaches the positional view
// after five seconds and is strictly between half way.
TEST_F(CameraManagerTest, ShippedTuningBlendsANormalPushOverFiveSeconds)
{
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 0), 0);
    AddPlayer(Vect2(1000, 800));
    CameraManager& manager = Make(true);
    ASSERT_EQ(manager.GetEaseNormal(), 5.0f);
    manager.Update(kStep);
    const CameraView start = manager.GetCameraView();
    PushPositional(Vect2(3000, 1500), 1.0f, CameraEase(1.0f, CameraEase::Normal, CameraEase::Linear));
    const CameraView positional(Vect2(3000 - 640, 1500 - 360), Vect2(1280, 720));
    for (int step = 1; step <= 300; ++step) {
        manager.Update(kStep);
        const CameraView& view = manager.GetCameraView();
        if (step == 150) {
            const float lo[4] = {start.m_position.x, start.m_position.y, start.m_size.x, start.m_size.y};
            const float hi[4] = {positional.m_position.x, positional.m_position.y, positional.m_size.x,
                                 positional.m_size.y};
            const float got[4] = {view.m_position.x, view.m_position.y, view.m_size.x, view.m_size.y};
            for (int i = 0; i < 4; ++i) {
                if (lo[i] == hi[i]) continue;
                EXPECT_GT(got[i], std::min(lo[i], hi[i])) << i;
                EXPECT_LT(got[i], std::max(lo[i], hi[i])) << i;
            }
        }
    }
    ExpectView(manager.GetCameraView(), positional, 1e-3f, "step 300");
}

}  // namespace
