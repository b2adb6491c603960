// Billboard, ring and trail nodes: the geometry they hand to the batch.
#include "fx/fx_shape_nodes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fx_test_support.h"

namespace {

using fxtest::Scene;

void ExpectCorners(const std::vector<Vect2>& got, const std::vector<Vect2>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << what << " corner " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << what << " corner " << i;
    }
}

std::unique_ptr<FX::FXBillboardNode> Billboard(const FX::FXObjectData& data, int32_t mode, float width, float height,
                                               drfx::Trailer trailer = {0, 0, 1})
{
    drfx::Billboard b;
    b.mode = mode;
    b.width = drfx::FloatProperty::Constant(width);
    b.height = drfx::FloatProperty::Constant(height);
    return fxtest::LoadNode<FX::FXBillboardNode>(
        data, [&](drfx::Writer& w) { w.BillboardNode(fxtest::GlowHeader(), b, trailer); });
}

TEST(FXBillboardNodeTest, CornersPerOrientationMode)
{
    FX::FXObjectData data("sparks");
    Mat4 turned;  // 90 degrees about z, at (5, 6, 7)
    turned(0, 0) = 0;
    turned(0, 1) = -1;
    turned(1, 0) = 1;
    turned(1, 1) = 0;
    turned(0, 3) = 5;
    turned(1, 3) = 6;
    turned(2, 3) = 7;
    struct Case {
        const char* what;
        int32_t mode;
        bool turn;
        std::vector<Vect2> corners;
    };
    const Case cases[] = {
        {"mode 4 lies in the transform", 4, false, {{-1, 2}, {1, 2}, {1, -2}, {-1, -2}}},
        {"mode 7 too", 7, false, {{-1, 2}, {1, 2}, {1, -2}, {-1, -2}}},
        {"mode 4 turned", 4, true, {{3, 5}, {3, 7}, {7, 7}, {7, 5}}},
        {"mode 0 is a point", 0, true, {{5, 6}, {5, 6}, {5, 6}, {5, 6}}},
        // Mode 3 keeps the x axis's direction in the plane: A = (m0, m4), B = (m4, -m0).
        {"mode 3 at identity", 3, false, {{2, 1}, {2, -1}, {-2, -1}, {-2, 1}}},
        {"mode 3 turned", 3, true, {{4, 8}, {6, 8}, {6, 4}, {4, 4}}},
        // Mode 1 faces x: at identity its axes are (0, 0, 1) and (0, 1, 0), so
        // only y spreads in the picture plane.
        {"mode 1 at identity", 1, false, {{0, -1}, {0, 1}, {0, 1}, {0, -1}}},
    };
    for (const Case& c : cases) {
        auto node = Billboard(data, c.mode, 2, 4);
        ASSERT_NE(node, nullptr) << c.what;
        Scene scene;
        if (c.turn) scene.spawn.m_xform = turned;
        FX::RenderContext ctx = scene.Context();
        node->Render(ctx, 0.5f);  // resolves the texture in ApplyTextures, then draws
        ASSERT_EQ(scene.graphics.quads.size(), 1u) << c.what;
        ExpectCorners(scene.Corners()[0], c.corners, c.what);
    }
}

TEST(FXBillboardNodeTest, DrawsOnlyWhileItHasANormalisedTime)
{
    FX::FXObjectData data("sparks");
    struct Case {
        drfx::Trailer trailer;
        float t;
        size_t quads;
    };
    for (const Case& c : {Case{{0, 0, 1}, 0.5f, 1}, Case{{0, 1, 1}, 0.5f, 0}, Case{{1, 0, 1}, 0.5f, 0},
                          Case{{3, 0, 1}, 0.5f, 0}, Case{{2, 0, 1}, 7.5f, 1}}) {
        auto node = Billboard(data, 4, 2, 2, c.trailer);
        Scene scene;
        FX::RenderContext ctx = scene.Context();
        node->RenderNode(ctx, c.t);
        EXPECT_EQ(scene.graphics.quads.size(), c.quads) << c.trailer.lifeMode << " at " << c.t;
    }
    // No textures: nothing.
    drfx::RenderHeader bare;
    auto node = fxtest::LoadNode<FX::FXBillboardNode>(
        data, [&](drfx::Writer& w) { w.BillboardNode(bare, drfx::Billboard{}, drfx::Trailer{}); });
    ASSERT_NE(node, nullptr);
    Scene scene;
    FX::RenderContext ctx = scene.Context();
    node->Render(ctx, 0.5f);
    EXPECT_TRUE(scene.graphics.quads.empty());
}

TEST(FXRingNodeTest, ThirtyTwoQuadsFromTheLocalYAxis)
{
    FX::FXObjectData data("sparks");
    drfx::Ring ring;
    ring.radius = {{0, 5}};
    ring.halfWidth = {{0, 10}};
    auto node = fxtest::LoadNode<FX::FXRingNode>(
        data, [&](drfx::Writer& w) { w.RingNode(fxtest::GlowHeader(), ring, drfx::Trailer{}); });
    ASSERT_NE(node, nullptr);
    Scene scene;
    scene.spawn.m_xform(0, 3) = 100;
    FX::RenderContext ctx = scene.Context();
    node->Render(ctx, 0.5f);
    const auto quads = scene.Corners();
    ASSERT_EQ(quads.size(), 32u);
    // Inner radius max(5 - 10, 0) = 0, outer 15; the first edge on +y, turning towards +x.
    ExpectCorners({quads[0][0], quads[0][3]}, {{100, 0}, {100, 15}}, "first edge");
    const float a = 6.2831855f / 32.0f;
    ExpectCorners({quads[0][1], quads[0][2]}, {{100, 0}, {100 + 15 * std::sin(a), 15 * std::cos(a)}}, "second edge");
    ExpectCorners({quads[7][2]}, {{115, 0}}, "a quarter round");
    ExpectCorners({quads[31][2]}, {{100, 15}}, "closed");
    for (size_t k = 1; k < quads.size(); ++k) {
        EXPECT_EQ(quads[k][0], quads[k - 1][1]) << k;
        EXPECT_EQ(quads[k][3], quads[k - 1][2]) << k;
    }
    for (const auto& q : scene.graphics.Only("Submit_Quad")) EXPECT_EQ(q, "Submit_Quad 0 0");

    // Angles turn the ring: 90 degrees about z puts its start on -x.
    drfx::Ring turned = ring;
    turned.angles = Vect3(0, 0, 1.5707964f);
    auto node2 = fxtest::LoadNode<FX::FXRingNode>(
        data, [&](drfx::Writer& w) { w.RingNode(fxtest::GlowHeader(), turned, drfx::Trailer{}); });
    Scene scene2;
    FX::RenderContext ctx2 = scene2.Context();
    node2->Render(ctx2, 0.5f);
    ExpectCorners({scene2.Corners()[0][3]}, {{-15, 0}}, "turned start");
}

// An effect whose path puts it at x = 10 k at the trail's sample times s_k,
// the times the trail itself computes, so every sample lands on a node.
FX::FXDynamicParams SteadyPath(float now)
{
    FX::FXDynamicParams d;
    std::vector<FX::FXDynamicParams::PathNode> nodes;
    float s = std::trunc(now * 100.0f) * 0.01f - 0.01f;
    nodes.emplace_back(Vect2(1000, 0), now);
    for (int k = 1; s >= 0.0f && k < 200; ++k, s -= 0.01f) nodes.emplace_back(Vect2(1000 - 10.0f * float(k), 0), s);
    d.m_path.assign(nodes.rbegin(), nodes.rend());
    return d;
}

TEST(FXTrailNodeTest, PointsTenUnitsApartEndingAtTheLength)
{
    FX::FXObjectData data("sparks");
    drfx::Trail trail;
    trail.length = 25;
    trail.colourAlong = {{0, Vect3(0, 0, 0)}, {1, Vect3(1, 1, 1)}};
    auto node = fxtest::LoadNode<FX::FXTrailNode>(data, [&](drfx::Writer& w) {
        w.TrailNode(fxtest::GlowHeader(), trail, drfx::Trailer{2, 0, 1});
    });
    ASSERT_NE(node, nullptr);
    Scene scene;
    scene.dynamic = SteadyPath(1.0f);
    FX::RenderContext ctx = scene.Context();
    std::vector<Vect3> points;
    node->GeneratePoints(ctx, 1.0f, points);
    ASSERT_EQ(points.size(), 4u);
    const float distances[] = {0, 10, 20, 25};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(1000 - points[i].x, distances[i], 1e-3f) << i;

    // Drawn as three quads, each from the new point back to the previous one.
    node->Render(ctx, 1.0f);
    const auto quads = scene.Corners();
    ASSERT_EQ(quads.size(), 3u);
    // Width 1 by default: half a unit to each side; running back along -x, left is +y.
    ExpectCorners(quads[0], {{990, 0.5f}, {990, -0.5f}, {1000, -0.5f}, {1000, 0.5f}}, "first quad");
    // Along the trail at u = j / N: the new end of each quad takes point j's
    // colour, and the last point's u is 3/4, never 1.
    const float red[3][2] = {{63, 0}, {127, 63}, {191, 127}};
    for (size_t q = 0; q < 3; ++q) {
        const auto& corner = scene.graphics.quads[q].corner;
        EXPECT_FLOAT_EQ(corner[0].attr0.x * 255.0f, red[q][0]) << q;
        EXPECT_FLOAT_EQ(corner[1].attr0.x * 255.0f, red[q][0]) << q;
        EXPECT_FLOAT_EQ(corner[2].attr0.x * 255.0f, red[q][1]) << q;
        EXPECT_FLOAT_EQ(corner[3].attr0.x * 255.0f, red[q][1]) << q;
    }
}

TEST(FXTrailNodeTest, NoMovementNoTrailAndAtMostTenSecondsBack)
{
    FX::FXObjectData data("sparks");
    drfx::Trail trail;
    trail.length = 1.0e6f;
    auto node = fxtest::LoadNode<FX::FXTrailNode>(data, [&](drfx::Writer& w) {
        w.TrailNode(fxtest::GlowHeader(), trail, drfx::Trailer{2, 0, 1});
    });
    ASSERT_NE(node, nullptr);
    {
        Scene still;
        FX::RenderContext ctx = still.Context();
        std::vector<Vect3> points;
        node->GeneratePoints(ctx, 3.0f, points);
        EXPECT_EQ(points.size(), 1u);
        node->Render(ctx, 3.0f);
        EXPECT_TRUE(still.graphics.quads.empty());
    }
    // 100 units a second for a minute: the trail reaches no further back than ten seconds.
    Scene moving;
    for (int step = 0; step <= 60 * 60; ++step) {
        Mat4 m;
        m(0, 3) = float(step) * (100.0f / 60.0f);
        moving.dynamic.UpdateXform(m, float(step) / 60.0f);
    }
    FX::RenderContext ctx = moving.Context();
    std::vector<Vect3> points;
    node->GeneratePoints(ctx, 60.0f, points);
    ASSERT_GT(points.size(), 2u);
    EXPECT_GE(points.back().x, 100.0f * 49.9f);
    EXPECT_LE(points.back().x, 100.0f * 50.1f);
    // Never before what the path still knows, where the effect would jump to its spawn place.
    for (const Vect3& p : points) EXPECT_GE(p.x, 100.0f * 49.9f);
}

}  // namespace
