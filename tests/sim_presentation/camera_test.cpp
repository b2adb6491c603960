#include "sim_presentation/camera.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "camera_world.h"

namespace {

using CameraTest::StillCamera;

TEST(CameraTest, FreshCameraLooksAtTheViewFromTheOrigin)
{
    Camera::ResetVisibleRadius();
    StillCamera camera{CameraParameters()};
    EXPECT_EQ(camera.GetTarget(), Vect2(640, 360));
    EXPECT_EQ(camera.GetEye(), Vect2(640, 360));
    EXPECT_EQ(camera.GetCurrentZoom(), 1.0f);
    const CameraView view = camera.GetCameraView();
    EXPECT_EQ(view.m_position, Vect2(0, 0));
    EXPECT_EQ(view.m_size, Vect2(1280, 720));

    // At zoom 2 the same eye shows half as much.
    camera.SetZoom(2.0f);
    EXPECT_EQ(camera.GetCameraView().m_position, Vect2(320, 180));
    EXPECT_EQ(camera.GetCameraView().m_size, Vect2(640, 360));
    EXPECT_EQ(camera.GetMinViewPort(), Vect2(320, 180));
    EXPECT_EQ(camera.GetMaxCameraView(), Vect2(960, 540));
}

TEST(CameraTest, ZoomEasesWithoutOvershoot)
{
    struct Case {
        float current, target, gain, dt, expected;
    };
    const Case cases[] = {
        {1.0f, 2.0f, 10.0f, 0.05f, 1.5f},       // halfway
        {1.0f, 2.0f, 10.0f, 0.2f, 2.0f},        // would reach 3: lands on 2
        {2.0f, 1.0f, 10.0f, 0.2f, 1.0f},        // downwards likewise
        {2.0f, 1.0f, 5.0f, 0.1f, 1.5f},         // downwards halfway
        {1.0f, 1.0000005f, 10.0f, 1.0f, 1.0f},  // within 1e-6: unchanged
    };
    for (const Case& c : cases) {
        CameraParameters p;
        p.mZoomGain = c.gain;
        StillCamera camera(p);
        camera.SetZoom(c.current);
        float old = 0.0f;
        ASSERT_TRUE(camera.ApplyCameraProperty(CAMERA_PROPERTY_ZOOM, c.target, old));
        camera.Update(nullptr, c.dt);
        EXPECT_FLOAT_EQ(camera.GetCurrentZoom(), c.expected) << c.current << " -> " << c.target;
    }
}

// Eye and velocity after a number of 1/60 s steps from (640, 360), computed
// independently by camera_reference.py.
TEST(CameraTest, EyeLawsMatchTheReference)
{
    struct Setup {
        const char* name;
        Vect2 gain;
        float theta, phi, gammaX;
        Vect2 target;
    };
    const Setup setups[] = {
        {"far", {0.5f, 0.8f}, 100.0f, 0.5f, 3.0f, {1000.0f, 500.0f}},
        {"near", {0.5f, 0.8f}, 100.0f, 0.5f, 3.0f, {660.0f, 370.0f}},
        {"crossing", {1.0f, 1.0f}, 60.0f, 0.25f, 2.0f, {700.0f, 340.0f}},
    };
    struct Expected {
        const char* name;
        int step;
        Vect2 eye, velocity;
    };
    const Expected expected[] = {
        {"far", 1, {640.799988, 360.121521}, {48.0000038, 7.29166651}},
        {"far", 2, {642.344849, 360.359406}, {92.6933441, 14.2731838}},
        {"far", 5, {650.927917, 361.721252}, {208.139435, 33.425354}},
        {"far", 10, {675.563782, 365.868622}, {345.47876, 59.7775002}},
        {"far", 30, {823.133911, 396.757904}, {445.737366, 110.491035}},
        {"near", 1, {640.033325, 360.008667}, {2, 0.520833313}},
        {"near", 2, {640.098267, 360.025665}, {3.89666748, 1.01951385}},
        {"near", 5, {640.466003, 360.122925}, {8.98706913, 2.38752794}},
        {"near", 10, {641.560669, 360.419189}, {15.6034184, 4.26982594}},
        {"near", 30, {648.930603, 362.625549}, {24.2306023, 7.89223051}},
        {"crossing", 1, {640.033325, 359.988892}, {2, -0.666666687}},
        {"crossing", 2, {640.098877, 359.967041}, {3.9322226, -1.31074095}},
        {"crossing", 5, {640.477722, 359.84079}, {9.33406734, -3.11135697}},
        {"crossing", 10, {641.653503, 359.448883}, {17.0916176, -5.69721317}},
        {"crossing", 30, {659.974304, 356.32312}, {93.123558, -11.7305508}},
    };
    for (const Setup& s : setups) {
        CameraParameters p;
        p.mEyeGain = s.gain;
        p.mTheta = s.theta;
        p.mPhi = s.phi;
        p.mGamma = Vect2(s.gammaX, 7.0f);  // the y rate plays no part
        StillCamera camera(p);
        camera.SetTarget(s.target, false);
        int step = 0;
        for (const Expected& e : expected) {
            if (std::string(e.name) != s.name) continue;
            while (step < e.step) {
                camera.Update(nullptr, 1.0f / 60.0f);
                ++step;
            }
            EXPECT_FLOAT_EQ(camera.GetEye().x, e.eye.x) << s.name << " step " << step;
            EXPECT_FLOAT_EQ(camera.GetEye().y, e.eye.y) << s.name << " step " << step;
            EXPECT_FLOAT_EQ(camera.GetEyeVelocity().x, e.velocity.x) << s.name << " step " << step;
            EXPECT_FLOAT_EQ(camera.GetEyeVelocity().y, e.velocity.y) << s.name << " step " << step;
        }
    }
}

TEST(CameraTest, EyeStepPastTheTargetLandsOnItAndKeepsItsVelocity)
{
    CameraParameters p;
    p.mEyeGain = Vect2(0.01f, 0.01f);
    p.mTheta = 0.5f;  // one unit away: the far law in x
    StillCamera camera(p);
    camera.SetTarget(Vect2(641, 360), false);
    camera.Update(nullptr, 1.0f / 60.0f);
    EXPECT_EQ(camera.GetEye(), Vect2(641, 360));
    // a = 2 * 1 / 0.0001 = 20000, v = a / 60.
    EXPECT_FLOAT_EQ(camera.GetEyeVelocity().x, 20000.0f / 60.0f);
    EXPECT_EQ(camera.GetEyeVelocity().y, 0.0f);
    // At the target the motion stops.
    camera.Update(nullptr, 1.0f / 60.0f);
    EXPECT_EQ(camera.GetEyeVelocity(), Vect2(0, 0));
    EXPECT_EQ(camera.GetEyeAcceleration(), Vect2(0, 0));
}

TEST(CameraTest, ShakeRunsThroughItsDirectionsAndClears)
{
    const float d = 0.70710677f;
    struct Sample {
        int type;
        float t;
        Vect2 offset;  // before the amplitude
        float amplitude;
    };
    // Duration 1 s, period 0.25 s, amplitude 2 at progress 0 rising to 4 at 1.
    const Sample samples[] = {
        {0, 0.125f, {0.0f, -0.5f}, 2.0f},                  // rest -> (0, -1)
        {0, 0.375f, {0.5f * d, 0.5f * (d - 1.0f)}, 2.5f},  // (0, -1) -> diagonal, progress 1/4
        {0, 0.625f, {0.5f * (d - 1.0f), 0.5f * d}, 3.0f},  // diagonal -> (-1, 0)
        {0, 1.125f, {0.5f * d, 0.5f - 0.5f * d}, 4.0f},    // i = 3: (1, -1) -> (0, 1)
        {0, 1.375f, {0.0f, 0.5f}, 4.0f},                   // last period: (0, 1) -> rest
        {1, 0.125f, {-0.5f, 0.0f}, 2.0f},                  // sideways
        {1, 0.625f, {0.0f, 0.0f}, 3.0f},                   // (1, 0) -> (-1, 0) halfway
        {2, 0.375f, {0.0f, 0.0f}, 2.5f},                   // vertical (0, 1) -> (0, -1)
        {2, 0.125f, {0.0f, 0.5f}, 2.0f},
        {7, 0.125f, {0.0f, -0.5f}, 2.0f},  // unknown types shake all ways
    };
    for (const Sample& s : samples) {
        StillCamera camera{CameraParameters()};
        CameraShakeData shake;
        shake.mType = s.type;
        shake.mDuration = 1.0f;
        shake.mPeriod = 0.25f;
        shake.mEnvelope.mPoints = {{0.0f, 2.0f}, {1.0f, 4.0f}};
        camera.Shake(shake);
        for (float t = 0.0f; t < s.t; t += 0.125f) camera.Update(nullptr, 0.125f);
        const Vect2 expected = s.offset * s.amplitude;
        EXPECT_NEAR(camera.GetShakeOffset().x, expected.x, 1e-5f) << s.type << " at " << s.t;
        EXPECT_NEAR(camera.GetShakeOffset().y, expected.y, 1e-5f) << s.type << " at " << s.t;
        // The view moves with the shake; the eye does not.
        EXPECT_NEAR(camera.GetCameraView().m_position.x, expected.x, 1e-3f);
        EXPECT_EQ(camera.GetEye(), Vect2(640, 360));
    }

    // Over after D + 2P = 1.5 s: everything cleared.
    StillCamera camera{CameraParameters()};
    CameraShakeData shake;
    shake.mDuration = 1.0f;
    shake.mPeriod = 0.25f;
    shake.mEnvelope.mPoints = {{0.0f, 1.0f}};
    camera.Shake(shake);
    for (int i = 0; i < 12; ++i) camera.Update(nullptr, 0.125f);  // t = 1.5
    EXPECT_NE(camera.GetShake().mDuration, 0.0f);
    camera.Update(nullptr, 0.125f);
    EXPECT_EQ(camera.GetShakeOffset(), Vect2(0, 0));
    EXPECT_EQ(camera.GetShake().mDuration, 0.0f);
    EXPECT_EQ(camera.GetShake().mPeriod, 0.0f);
    EXPECT_TRUE(camera.GetShake().mEnvelope.mPoints.empty());

    // An empty envelope shakes nothing; the copy of a camera carries the shake.
    shake.mEnvelope.mPoints.clear();
    camera.Shake(shake);
    camera.Update(nullptr, 0.125f);
    EXPECT_EQ(camera.GetShakeOffset(), Vect2(0, 0));
    StillCamera copy(camera);
    EXPECT_EQ(copy.GetShake().mDuration, 1.0f);
}

TEST(CameraTest, PropertiesSetTheirFieldsAndRefuseTheRest)
{
    struct Case {
        int property;
        float value;
        bool accepted;
        float old;
    };
    // Defaults: zoom 1, zoom gain 10, pan radius 0, eye gain x 1.
    const Case cases[] = {
        {0, 0.1f, false, -1.0f}, {0, 0.2f, false, -1.0f}, {0, 0.5f, true, 1.0f},   {1, 3.0f, true, 10.0f},
        {2, 40.0f, true, 0.0f},  {7, 0.25f, true, 1.0f},  {3, 1.0f, false, -1.0f}, {-1, 1.0f, false, -1.0f},
    };
    for (const Case& c : cases) {
        StillCamera camera{CameraParameters()};
        float old = -1.0f;
        EXPECT_EQ(camera.ApplyCameraProperty(eCameraProperty(c.property), c.value, old), c.accepted) << c.property;
        EXPECT_EQ(old, c.old) << c.property;
        const CameraParameters& p = camera.GetParameters();
        EXPECT_EQ(p.mZoom, c.accepted && c.property == 0 ? c.value : 1.0f);
        EXPECT_EQ(p.mZoomGain, c.property == 1 ? c.value : 10.0f);
        EXPECT_EQ(p.mPanRadius, c.property == 2 ? c.value : 0.0f);
        EXPECT_EQ(p.mEyeGain.x, c.property == 7 ? c.value : 1.0f);
    }
}

TEST(CameraTest, IsVisibleKeepsTheFirstRadiusUntilReset)
{
    Camera::ResetVisibleRadius();
    StillCamera wide{CameraParameters()};  // radius = |(1280, 720)| / 2 = 734.3
    CameraParameters small;
    small.mCameraViewSize = Vect2(100, 100);
    StillCamera narrow(small);
    narrow.SetTarget(Vect2(640, 360), true);
    EXPECT_TRUE(wide.IsVisible(Vect2(640 + 730, 360), Vect2(0, 0)));
    EXPECT_FALSE(wide.IsVisible(Vect2(640 + 740, 360), Vect2(0, 0)));
    EXPECT_TRUE(wide.IsVisible(Vect2(640 + 740, 360), Vect2(40, 0)));  // + 20 of extent
    EXPECT_TRUE(narrow.IsVisible(Vect2(640 + 730, 360), Vect2(0, 0))) << "the first camera's radius is kept";
    Camera::ResetVisibleRadius();
    EXPECT_FALSE(narrow.IsVisible(Vect2(640 + 730, 360), Vect2(0, 0)));
    EXPECT_TRUE(narrow.IsVisible(Vect2(640 + 70, 360), Vect2(0, 0)));
    EXPECT_TRUE(narrow.AtTarget(0.0f));
    narrow.SetTarget(Vect2(650, 360), false);
    EXPECT_FALSE(narrow.AtTarget(9.9f));
    EXPECT_TRUE(narrow.AtTarget(10.0f));
    Camera::ResetVisibleRadius();
}

class CameraWorldTest : public CameraTest::CameraWorld {};

TEST_F(CameraWorldTest, BoundsKeepTheViewInside)
{
    struct Case {
        bool script;
        Vect2 lo, hi;
        Vect2 target;
        float zoom;
        Vect2 expected;
    };
    const Case cases[] = {
        // Script bounds 0..1000 act as -128..1128: overlaps of 12 on both sides cancel.
        {true, {0, 0}, {1000, 2000}, {500, 1000}, 1.0f, {500, 1000}},
        {true, {0, 0}, {3000, 2000}, {100, 1000}, 1.0f, {512, 1000}},
        {true, {0, 0}, {3000, 2000}, {2900, 100}, 1.0f, {3128 - 640, 360}},
        // The level's own extent (6400 x 3200) is not widened.
        {false, {}, {}, {100, 100}, 1.0f, {640, 360}},
        {false, {}, {}, {6300, 3100}, 2.0f, {6400 - 320, 3200 - 180}},
        {false, {}, {}, {3000, 1500}, 1.0f, {3000, 1500}},
    };
    for (const Case& c : cases) {
        if (c.script)
            mSim->SetBounds(c.lo, c.hi);
        else
            mSim->ResetBounds();
        CameraTest::StillCamera camera{CameraParameters()};
        camera.SetZoom(c.zoom);
        camera.SetTarget(c.target, false);
        camera.ConstrainToBounds(mSim.get(), Vect2(1280, 720));
        EXPECT_EQ(camera.GetTarget(), c.expected) << c.target.x << ", " << c.target.y;
    }
}

TEST_F(CameraWorldTest, LevelZoomLimitsClampBothZoomsUnlessIgnored)
{
    mSim->mLevel->mMinZoom = 0.5f;
    mSim->mLevel->mMaxZoom = 2.0f;
    for (bool ignore : {false, true}) {
        CameraParameters p;
        p.mIgnoreLevelZoom = ignore;
        CameraTest::StillCamera camera(p);
        camera.SetZoom(4.0f);
        camera.Update(mSim.get(), 0.0f);
        EXPECT_EQ(camera.GetZoomTarget(), ignore ? 4.0f : 2.0f);
        EXPECT_EQ(camera.GetCurrentZoom(), ignore ? 4.0f : 2.0f);
        camera.SetZoom(0.1f);
        camera.Update(mSim.get(), 0.0f);
        EXPECT_EQ(camera.GetCurrentZoom(), ignore ? 0.1f : 0.5f);
    }
}

TEST_F(CameraWorldTest, ParameterTablesReadTheirKeys)
{
    Write("cam.lua", R"(
        GameCamera = { IgnoreLevelZoom = true, Zoom = 0, ZoomGain = "3", EyeGain = { 0.5, 0 },
                       EyeGainFar = { 1, "x" }, Theta = 64, Phi = 0.25, Gamma = { 2, 3 },
                       PanRadius = 5, PanSpeed = 6, PanSnapSpeed = 7, PanEaseDistance = 8 }
        Multi = { EdgeBuffer = { 1, 2 }, CenterOffset = { 3, 4 }, MaxZoomValue = 5, MinZoomValue = 6,
                  MaxZoomOutSpeed = 7, MaxZoomInSpeed = 8 }
        Rail = { MinEdgeBuffer = 1, MaxEdgeBuffer = 2, MaxPlayerDistance = 3, MaxZoom = 4, MaxZoomSpeed = 5,
                 YBuffer = 6 }
        Partial = { Theta = 9, Phi = 1e300, Zoom = -1e300 }
        NotATable = 3)");
    CameraParameters p;
    ASSERT_TRUE(p.LoadFromLua("cam.lua", "GameCamera"));
    EXPECT_TRUE(p.mIgnoreLevelZoom);
    EXPECT_EQ(p.mZoom, 0.0f) << "an explicit 0 is taken";
    EXPECT_EQ(p.mZoomGain, 3.0f) << "a numeric string counts";
    EXPECT_EQ(p.mEyeGain, Vect2(1, 1)) << "a gain of 0 is refused";
    EXPECT_EQ(p.mEyeGainFar, Vect2(1, 1)) << "a vector with a non-number is refused";
    EXPECT_EQ(p.mTheta, 64.0f);
    EXPECT_EQ(p.mPhi, 0.25f);
    EXPECT_EQ(p.mGamma, Vect2(2, 3));
    EXPECT_EQ(p.mPanRadius, 5.0f);
    EXPECT_EQ(p.mPanSpeed, 6.0f);
    EXPECT_EQ(p.mPanSnapSpeed, 7.0f);
    EXPECT_EQ(p.mPanEaseDistance, 8.0f);

    MultiplayerCameraParameters m;
    ASSERT_TRUE(m.LoadFromLua("cam.lua", "Multi"));
    EXPECT_EQ(m.mEdgeBuffer, Vect2(1, 2));
    EXPECT_EQ(m.mCenterOffset, Vect2(3, 4));
    EXPECT_EQ(m.mMaxZoomValue, 5.0f);
    EXPECT_EQ(m.mMinZoomValue, 6.0f);
    EXPECT_EQ(m.mMaxZoomOutSpeed, 7.0f);
    EXPECT_EQ(m.mMaxZoomInSpeed, 8.0f);

    MultiplayerRailCameraParameters r;
    ASSERT_TRUE(r.LoadFromLua("cam.lua", "Rail"));
    EXPECT_EQ(r.mMinEdgeBuffer, 1.0f);
    EXPECT_EQ(r.mMaxEdgeBuffer, 2.0f);
    EXPECT_EQ(r.mMaxPlayerDistance, 3.0f);
    EXPECT_EQ(r.mMaxZoom, 4.0f);
    EXPECT_EQ(r.mMaxZoomSpeed, 5.0f);
    EXPECT_EQ(r.mYBuffer, 6.0f);

    // Missing keys keep their fields; a missing table or file leaves the record.
    CameraParameters partial;
    ASSERT_TRUE(partial.LoadFromLua("cam.lua", "Partial"));
    EXPECT_EQ(partial.mTheta, 9.0f);
    EXPECT_EQ(partial.mZoomGain, 10.0f);
    EXPECT_EQ(partial.mPhi, FLT_MAX) << "saturated to the float range";
    EXPECT_EQ(partial.mZoom, -FLT_MAX);
    for (const char* table : {"Missing", "NotATable"}) {
        CameraParameters untouched;
        EXPECT_FALSE(untouched.LoadFromLua("cam.lua", table)) << table;
        EXPECT_EQ(untouched.mTheta, 1.0f);
    }
    EXPECT_FALSE(p.LoadFromLua("no_such_file.lua", "GameCamera"));
    Write("broken.lua", "GameCamera = {");
    EXPECT_FALSE(partial.LoadFromLua("broken.lua", "GameCamera"));
    EXPECT_EQ(partial.mTheta, 9.0f);
}

TEST_F(CameraWorldTest, GainsAtOrBelowZeroAndNonFiniteSettingsAreRefusedWithOneLineEach)
{
    Write("bad.lua", R"(
        Gains = { ZoomGain = 0, EyeGain = { 0.5, -1 }, EyeGainFar = { 0, 0 } }
        Endless = { ZoomGain = math.huge, EyeGain = { 0/0, 1 }, Theta = -math.huge, Phi = 0/0, Zoom = math.huge,
                    Gamma = { 1, math.huge } })");
    const CameraParameters defaults;
    for (const char* table : {"Gains", "Endless"}) {
        SCOPED_TRACE(table);
        const size_t before = mGame->Count();
        CameraParameters p;
        ASSERT_TRUE(p.LoadFromLua("bad.lua", table));
        EXPECT_EQ(p.mZoomGain, defaults.mZoomGain);
        EXPECT_EQ(p.mEyeGain, defaults.mEyeGain);
        EXPECT_EQ(p.mEyeGainFar, defaults.mEyeGainFar);
        EXPECT_EQ(p.mTheta, defaults.mTheta);
        EXPECT_EQ(p.mPhi, defaults.mPhi);
        EXPECT_EQ(p.mZoom, defaults.mZoom);
        EXPECT_EQ(p.mGamma, defaults.mGamma);
        EXPECT_EQ(mGame->Count() - before, std::string(table) == "Gains" ? 3u : 6u);
    }
    EXPECT_EQ(mGame->Count("Camera settings bad.lua: EyeGain (0.50, -1.00) refused, gains must be above 0"), 1);
    EXPECT_EQ(mGame->Count("Camera settings bad.lua: Phi is not a finite number, keeping 1.00"), 1);
}

}  // namespace
