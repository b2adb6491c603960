#include "sim_presentation/camera_kinds.h"

#include <gtest/gtest.h>

#include <cmath>

#include "camera_world.h"

namespace {

using CameraTest::Item;

class CameraKindsTest : public CameraTest::CameraWorld {
protected:
    // A game camera over the whole level, so that no bounds move it.
    GameCamera Game()
    {
        GameCamera camera{CameraParameters()};
        camera.SetTarget(Vect2(3000, 1500), true);
        return camera;
    }
};

TEST_F(CameraKindsTest, TwoPlayersAreFramedAtOnce)
{
    struct Case {
        Vect2 a, b;
        float zoom;
    };
    const Case cases[] = {
        {{2000, 1500}, {2500, 1500}, 1280.0f / 1700.0f},  // s = 0, buffer 600; zoomY 0.8
        {{2000, 1500}, {3800, 1500}, 1280.0f / 2060.0f},  // s = 1, buffer 130
        {{2000, 1000}, {2000, 2000}, 720.0f / 1768.0f},   // height decides
        {{2000, 1500}, {2100, 1500}, 0.8f},               // close: zoomY's 0.8 cap
    };
    for (const Case& c : cases) {
        mSim->mPlayers.clear();
        AddPlayer(c.a);
        AddPlayer(c.b);
        GameCamera camera = Game();
        camera.UpdateBehaviour(mSim.get(), 1.0f / 60.0f);
        EXPECT_NEAR(camera.GetZoomTarget(), c.zoom, 1e-6f) << c.b.x;
        EXPECT_EQ(camera.GetCurrentZoom(), camera.GetZoomTarget()) << "no easing";
        EXPECT_EQ(camera.GetTarget(), (c.a + c.b) * 0.5f);
    }
}

TEST_F(CameraKindsTest, OnePlayerLeadsToTheSideAfterATurnLongEnough)
{
    Item* hero = AddPlayer(Vect2(3000, 1500), true);
    GameCamera camera = Game();
    camera.SetOffset(Vect2(0, 50));
    camera.SetSideFacing(Vect2(100, 10), 0.5f);
    const Vect2 right(3100, 1560), left(2900, 1540);
    auto step = [&](bool facingRight, int steps) {
        hero->Physics()->mFacingRight = facingRight;
        for (int i = 0; i < steps; ++i) camera.UpdateBehaviour(mSim.get(), 0.1f);
    };
    step(true, 1);
    EXPECT_EQ(camera.GetFacing(), GameCamera::FACING_RIGHT);
    EXPECT_EQ(camera.GetTarget(), right);
    step(false, 4);  // 0.4 s: shorter than SideFacingTime
    EXPECT_EQ(camera.GetTarget(), right);
    step(true, 1);  // back: the timer restarts
    step(false, 4);
    EXPECT_EQ(camera.GetTarget(), right);
    step(false, 1);  // 0.5 s
    EXPECT_EQ(camera.GetTarget(), left);
    EXPECT_EQ(camera.GetFacing(), GameCamera::FACING_LEFT);

    // The copy of a game camera keeps its facing; from another kind it starts afresh.
    GameCamera copy(static_cast<const Camera&>(camera));
    EXPECT_EQ(copy.GetFacing(), GameCamera::FACING_LEFT);
    PositionalCamera other(camera, Vect2(), 1.0f, false);
    GameCamera fresh(static_cast<const Camera&>(other));
    EXPECT_EQ(fresh.GetFacing(), GameCamera::FACING_UNKNOWN);

    // Without players the target stays.
    mSim->mPlayers.clear();
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), left);
}

TEST_F(CameraKindsTest, PositionalCameraHoldsItsPlaceAndZoom)
{
    GameCamera game = Game();
    PositionalCamera camera(game, Vect2(5000, 3000), 0.5f, false);
    camera.Update(mSim.get(), 1.0f / 60.0f);
    EXPECT_EQ(camera.GetEye(), Vect2(5000, 3000)) << "no bounds constraint";
    EXPECT_EQ(camera.GetCurrentZoom(), 0.5f);
    EXPECT_EQ(camera.GetCameraView().m_size, Vect2(2560, 1440));
    Input::tInputFrame frame;
    frame.analog.m_analog[2] = 0.5f;
    frame.analog.m_analog[3] = -0.25f;
    camera.ProcessInput(frame);
    EXPECT_EQ(camera.GetParameters().mPan, Vect2(0, 0));
    PositionalCamera panning(Vect2(1, 2), 2.0f, true);
    panning.ProcessInput(frame);
    EXPECT_EQ(panning.GetParameters().mPan, Vect2(0.5f, -0.25f));
}

TEST_F(CameraKindsTest, FollowCameraTracksItsItemOrItsSymbol)
{
    Item* grunt = Add("grunt", Vect2(2000, 1000));
    GameCamera game = Game();
    FollowCamera camera(game, 0.6f, grunt->GetGUID());
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(2000, 1000));
    EXPECT_EQ(camera.GetCurrentZoom(), 0.6f);

    // A named position wins and leaves the zoom alone.
    grunt->State()->mNamedPositions[Util::Hash("head")] = Vect2(2010, 1100);
    camera.SetTargetSymbol("head");
    camera.SetZoom(1.0f);
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(2010, 1100));
    EXPECT_EQ(camera.GetCurrentZoom(), 1.0f);
    // An unknown symbol falls back to the item.
    camera.SetTargetSymbol("tail");
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(2000, 1000));
    // A gone item keeps the last target.
    camera.SetSimTarget(999);
    grunt->Physics()->SetPosition(Vect2(0, 0));
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(2000, 1000));
}

TEST_F(CameraKindsTest, ZoomCameraStopsFollowingOnceItsZoomArrives)
{
    Item* grunt = Add("grunt", Vect2(3200, 1600));
    GameCamera game = Game();
    ZoomCamera camera(game, 2.0f, grunt->GetGUID());
    camera.Update(mSim.get(), 1.0f / 60.0f);
    EXPECT_EQ(camera.GetTarget(), grunt->GetCameraFocusPosition());
    EXPECT_EQ(camera.GetZoomTarget(), 2.0f);
    // The zoom closes in without overshooting; within 1e-6 it has arrived.
    for (int i = 0; i < 600 && std::fabs(camera.GetCurrentZoom() - 2.0f) >= 1e-6f; ++i)
        camera.Update(mSim.get(), 1.0f / 60.0f);
    ASSERT_LT(std::fabs(camera.GetCurrentZoom() - 2.0f), 1e-6f);
    camera.Update(mSim.get(), 1.0f / 60.0f);
    const Vect2 held = camera.GetEye();
    EXPECT_EQ(camera.GetTarget(), held);
    grunt->Physics()->SetPosition(Vect2(1000, 1000));
    for (int i = 0; i < 10; ++i) camera.Update(mSim.get(), 1.0f / 60.0f);
    EXPECT_EQ(camera.GetEye(), held);
    EXPECT_EQ(camera.GetTarget(), held);
}

TEST_F(CameraKindsTest, BossCameraFramesPlayersAndBosses)
{
    GameCamera game = Game();
    BossCamera camera(game, false);
    EXPECT_EQ(camera.GetParameters().mZoomGain, 4.0f);
    camera.SetBuffer(-1.0f, 0.7f);
    EXPECT_EQ(camera.GetBuffer(), Vect2(0.0f, 0.5f));

    // Nothing qualifies yet: target and zoom stay.
    Add("grunt", Vect2(100, 100));
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(3000, 1500));
    EXPECT_EQ(camera.GetZoomTarget(), 1.0f);

    AddPlayer(Vect2(2000, 1200));
    Add("ogre", Vect2(3000, 1400));
    camera.SetBuffer(0.25f, 0.0f);
    camera.SetOffset(Vect2(0, 100));
    camera.SetMaxZoom(5.0f);
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(2500, 1400));
    // zoomX = 1280 / (1000 + 2 * 0.25 * 1280 / 1) = 0.7805; zoomY = 720 / 200.
    EXPECT_FLOAT_EQ(camera.GetZoomTarget(), 1280.0f / 1640.0f);
    camera.SetMaxZoom(0.5f);
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetZoomTarget(), 0.5f);
}

}  // namespace
