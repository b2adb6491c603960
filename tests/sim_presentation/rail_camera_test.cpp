#include "sim_presentation/rail_camera.h"

#include <gtest/gtest.h>

#include <vector>

#include "camera_world.h"

namespace {

using Node = RailCamera::RailNode;

std::vector<Node> Rail(std::initializer_list<Vect2> points, float zoom = 0.8f)
{
    std::vector<Node> nodes;
    for (const Vect2& p : points) {
        Node node;
        node.mPosition = p;
        node.mZoom = zoom;
        nodes.push_back(node);
    }
    return nodes;
}

RailCamera Make(const std::vector<Node>& nodes, CameraParameters p = CameraParameters())
{
    CameraTest::StillCamera base(p);
    base.SetTarget(Vect2(3000, 1500), true);
    return RailCamera(base, nodes);
}

TEST(RailCameraTest, PushesWalkAlongTheRail)
{
    struct Case {
        const char* what;
        std::vector<Vect2> nodes;
        Vect2 pos;
        int from, segment;
        Vect2 push, expected;
    };
    const Case cases[] = {
        // 300 from the start of a 200-long segment: (100, 0) carries on along the next.
        {"straight", {{0, 0}, {200, 0}, {400, 0}}, {0, 0}, 0, 0, {300, 0}, {300, 0}},
        // On a bent rail the carried (100, 0) is projected onto the next segment's line.
        {"bent", {{0, 0}, {200, 0}, {400, 100}}, {0, 0}, 0, 0, {300, 0}, {280, 40}},
        // Backwards past the start.
        {"back", {{0, 0}, {200, 0}, {400, 0}}, {250, 0}, 1, 1, {-100, 0}, {150, 0}},
        // Back into the segment the walk just came from: stop at the current point.
        {"back into the last", {{0, 0}, {200, 0}, {400, 0}}, {250, 0}, 0, 1, {-100, 0}, {250, 0}},
        {"forward into the last", {{0, 0}, {200, 0}, {400, 0}}, {150, 0}, 1, 0, {100, 0}, {150, 0}},
        // Nearly perpendicular: projected onto the line, even beyond the end.
        {"perpendicular", {{0, 0}, {200, 0}}, {200, 0}, 0, 0, {0.008f, 30}, {200.008f, 0}},
        {"across", {{0, 0}, {200, 0}}, {100, 0}, 0, 0, {0, 50}, {100, 0}},
        // A segment running towards -x turns the push round.
        {"reversed", {{400, 0}, {200, 0}}, {400, 0}, 0, 0, {50, 0}, {350, 0}},
        // Too small, or no segment: unchanged.
        {"tiny", {{0, 0}, {200, 0}}, {10, 0}, 0, 0, {0.3f, 0}, {10, 0}},
        {"no segment", {{0, 0}, {200, 0}}, {10, 0}, -1, -1, {50, 0}, {10, 0}},
        {"past the last node", {{0, 0}, {200, 0}}, {10, 0}, 1, 1, {50, 0}, {10, 0}},
        // Past the far end of the rail: the walk has nowhere to go and stays.
        {"end of rail", {{0, 0}, {200, 0}}, {150, 0}, 0, 0, {100, 0}, {200, 0}},
    };
    for (const Case& c : cases) {
        std::vector<Node> nodes;
        for (const Vect2& p : c.nodes) nodes.push_back(Rail({p})[0]);
        const RailCamera camera = Make(nodes);
        const Vect2 got = camera.OffsetRailPosition(c.pos, c.from, c.segment, c.push);
        EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << c.what;
        EXPECT_NEAR(got.y, c.expected.y, 1e-3f) << c.what;
    }
}

TEST(RailCameraTest, SearchFindsTheNearestSegmentByItsSearchPoints)
{
    std::vector<Node> nodes = Rail({{0, 0}, {200, 0}, {400, 0}, {400, 200}});
    float t = 5.0f;
    int segment = 7;
    Make(Rail({{0, 0}})).GetRailPosition(Vect2(10, 10), t, segment);
    EXPECT_EQ(segment, -1) << "one node has no segment";
    EXPECT_EQ(t, 0.0f);

    struct Case {
        Vect2 point;
        int segment;
        float t;
    };
    const Case cases[] = {{{300, 50}, 1, 0.5f},
                          {{50, -20}, 0, 0.25f},
                          {{450, 150}, 2, 0.75f},
                          {{-100, 0}, 0, 0.0f},
                          {{200, 10}, 0, 1.0f}};  // a tie keeps the first segment
    const RailCamera camera = Make(nodes);
    for (const Case& c : cases) {
        camera.GetRailPosition(c.point, t, segment);
        EXPECT_EQ(segment, c.segment) << c.point.x << ", " << c.point.y;
        EXPECT_FLOAT_EQ(t, c.t) << c.point.x << ", " << c.point.y;
    }
    // A node offset moves the search, not the rail.
    nodes[1].mNodeOffset = Vect2(0, 100);
    nodes[2].mNodeOffset = Vect2(0, 100);
    Make(nodes).GetRailPosition(Vect2(300, 100), t, segment);
    EXPECT_EQ(segment, 1);
    EXPECT_FLOAT_EQ(t, 0.5f);
}

class RailWorldTest : public CameraTest::CameraWorld {};

TEST_F(RailWorldTest, OnePlayerIsLedAlongTheRailByFacing)
{
    std::vector<Node> nodes = Rail({{1000, 1500}, {2000, 1500}, {3000, 1500}}, 0.9f);
    nodes[1].mPushOffset = Vect2(50, 20);
    nodes[1].mPushFacing = 100.0f;
    nodes[1].mHasEyeGain = true;
    nodes[1].mEyeGain = Vect2(0.3f, 0.2f);
    CameraParameters p;
    p.mEyeGain = Vect2(0.7f, 0.6f);
    RailCamera camera = Make(nodes, p);
    camera.SetSideFacing(Vect2(999, 999), 0.5f);  // only the time counts
    auto* hero = AddPlayer(Vect2(2400, 1600), true);

    // Facing right along a rail running right: the lead adds to the push.
    // The walk ends on the rail's line, so the part across it drops out.
    for (int i = 0; i < 5; ++i) camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetCurrentNode(), 1);
    EXPECT_EQ(camera.GetRailPosition(), Vect2(2400, 1500));
    EXPECT_TRUE(camera.GetFacing());
    EXPECT_EQ(camera.GetTarget(), Vect2(2550, 1500));
    EXPECT_EQ(camera.GetZoomTarget(), 0.9f);
    EXPECT_EQ(camera.GetParameters().mEyeGain, Vect2(0.3f, 0.2f));

    hero->Physics()->mFacingRight = false;
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(2550, 1500)) << "a short turn keeps the lead";
    for (int i = 0; i < 5; ++i) camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(2350, 1500));

    // On the first segment the default eye gain comes back.
    hero->Physics()->SetPosition(Vect2(1200, 1500));
    camera.UpdateBehaviour(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetCurrentNode(), 0);
    EXPECT_EQ(camera.GetParameters().mEyeGain, Vect2(0.7f, 0.6f));
}

TEST_F(RailWorldTest, NoSegmentOrNoPlayerKeepsTheLastTargetAndZoom)
{
    for (size_t count : {0u, 1u}) {
        std::vector<Node> nodes = Rail({{1000, 1500}}, 0.5f);
        nodes.resize(count);
        RailCamera camera = Make(nodes);
        AddPlayer(Vect2(2000, 1500));
        camera.Update(mSim.get(), 0.1f);
        EXPECT_EQ(camera.GetTarget(), Vect2(3000, 1500)) << count;
        EXPECT_EQ(camera.GetZoomTarget(), 1.0f) << count;
        Input::tInputFrame frame;
        EXPECT_FALSE(camera.ProcessInputFrame(frame));
    }
    mSim->mPlayers.clear();
    RailCamera camera = Make(Rail({{1000, 1500}, {2000, 1500}}, 0.5f));
    camera.Update(mSim.get(), 0.1f);
    EXPECT_EQ(camera.GetTarget(), Vect2(3000, 1500));
    EXPECT_EQ(camera.GetZoomTarget(), 1.0f);
}

TEST_F(RailWorldTest, TwoPlayersWidenTheZoom)
{
    struct Case {
        MultiplayerRailCameraParameters rail;
        Vect2 a, b;
        float zoom;
    };
    MultiplayerRailCameraParameters tight;
    tight.mMinEdgeBuffer = 100;
    tight.mMaxEdgeBuffer = 300;
    tight.mMaxPlayerDistance = 1300;
    tight.mMaxZoom = 0.5f;
    tight.mMaxZoomSpeed = 3;
    tight.mYBuffer = 100;
    const Case cases[] = {
        // Diagonal 1000: a = 1/3, buffer 600 * 2/3 + 130 / 3.
        {MultiplayerRailCameraParameters(), {2000, 1500}, {3000, 1500}, 1280.0f / (1000.0f + 2.0f * 1330.0f / 3.0f)},
        // Beyond the maximum distance the buffer is the minimum.
        {MultiplayerRailCameraParameters(), {1000, 1500}, {3000, 1500}, 1280.0f / 2260.0f},
        // The y cap of the table.
        {tight, {2000, 1500}, {3000, 1500}, 0.5f},
        // Tall boxes: the height decides, under the table's cap.
        {MultiplayerRailCameraParameters(), {2000, 1000}, {2100, 2000}, 720.0f / 1768.0f},
        {tight, {2000, 1200}, {2100, 1800}, 0.5f},  // 720 / 800 capped
    };
    for (const Case& c : cases) {
        CameraParameters p;
        p.mMultiplayerRail = c.rail;
        RailCamera camera = Make(Rail({{0, 1500}, {6400, 1500}}), p);
        mSim->mPlayers.clear();
        AddPlayer(c.a);
        AddPlayer(c.b);
        camera.UpdateBehaviour(mSim.get(), 0.1f);
        EXPECT_FLOAT_EQ(camera.GetZoomTarget(), c.zoom) << c.a.x << " " << c.b.x;
        EXPECT_EQ(camera.GetParameters().mZoomGain, c.rail.mMaxZoomSpeed);
        EXPECT_EQ(camera.GetRailPosition(), Vect2((c.a.x + c.b.x) * 0.5f, 1500));
    }
}

}  // namespace
