#include "fx/render_batch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/recording_graphics.h"

namespace {

using test_support::RecordingGraphics;

std::shared_ptr<Rendering::SubTexture> MakeTexture()
{
    auto t = std::make_shared<Rendering::SubTexture>();
    t->mU = 0.25f;
    t->mW = 0.5f;
    t->mH = 1.0f;
    return t;
}

FX::MAdd Alpha(float a)
{
    FX::MAdd m;
    m.mul = Vect4(1, 1, 1, a);
    m.add = Vect4(0, 0, 0, 0);
    return m;
}

void MAddQuad(FX::RenderBatch& batch, FX::BlendMode blend, float alpha1 = 1.0f, unsigned effect = 0)
{
    const Vect3 c(0, 0, 0);
    batch.Quad(c, c, c, c, Alpha(alpha1), Alpha(1), Alpha(1), Alpha(1), 1, 2, 3, 4, MakeTexture(), blend, effect, 0);
}

TEST(RenderBatchTest, BlendModeIsSetOnlyWhenItChanges)
{
    struct Case {
        const char* name;
        // -1: Clear between quads; -2: Resolve, then the layer resets the device to alpha.
        std::vector<int> blends;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two alpha quads", {0, 0}, {"SetBlendMode 1"}},
        {"alpha additive alpha", {0, 1, 0}, {"SetBlendMode 1", "SetBlendMode 2", "SetBlendMode 1"}},
        {"additive kinds share mode 2 but differ in cache", {1, 5}, {"SetBlendMode 2", "SetBlendMode 2"}},
        {"displacement leaves the cache", {0, 2, 0}, {"SetBlendMode 1"}},
        {"clear resets the cache", {0, -1, 0}, {"SetBlendMode 1", "SetBlendMode 1"}},
        {"mode 3 after clear sets nothing", {-1, 3}, {}},
        {"additive, layer resets to alpha, additive", {1, -2, 1}, {"SetBlendMode 2", "SetBlendMode 1", "SetBlendMode 2"}},
        {"mode 3 again after a layer's reset", {3, -2, 3}, {"SetBlendMode 1", "SetBlendMode 2"}},
    };
    for (const Case& c : cases) {
        RecordingGraphics g;
        FX::RenderBatch batch(2048, &g);
        for (int b : c.blends) {
            if (b == -1) {
                batch.Clear();
            } else if (b == -2) {
                batch.Resolve();
                g.SetBlendMode(1);
            } else
                MAddQuad(batch, b);
        }
        EXPECT_EQ(g.Only("SetBlendMode"), c.expected) << c.name;
    }
}

TEST(RenderBatchTest, MAddQuadSubmitsCornersAndPerQuadValues)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    const Vect3 c1(1, 2, 0), c2(3, 2, 0), c3(3, 4, 0), c4(1, 4, 0);
    FX::MAdd m[4];
    for (int i = 0; i < 4; ++i) {
        m[i].mul = Vect4(float(i), 1, 1, 1);
        m[i].add = Vect4(0, float(i), 0, 0);
    }
    batch.Quad(c1, c2, c3, c4, m[0], m[1], m[2], m[3], 10, 20, 30, 40, 50, 60, MakeTexture(), 0, 1, 7);
    batch.Quad(c1, c2, c3, c4, m[0], m[1], m[2], m[3], 10, 20, 30, 40, MakeTexture(), 0, 3, 2);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"SetBlendMode 1", "SetEffect 1 7 2", "ApplyTexture 0.25 0 0.5 1",
                                                 "Submit_Quad 1 7", "SetEffect 3 2 4", "ApplyTexture 0.25 0 0.5 1",
                                                 "Submit_Quad 3 2"}));
    ASSERT_EQ(g.quads.size(), 2u);
    const auto& q = g.quads[0];
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vect3 corners[4] = {c1, c2, c3, c4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.corner[i].position.x, corners[i].x);
        EXPECT_EQ(q.corner[i].position.y, corners[i].y);
        EXPECT_EQ(q.corner[i].uv.x, uv[i][0]);
        EXPECT_EQ(q.corner[i].uv.y, uv[i][1]);
        EXPECT_EQ(q.corner[i].attr0.x, float(i));
        EXPECT_EQ(q.corner[i].attr1.y, float(i));
    }
    // f2 serves only displacement quads.
    EXPECT_EQ(q.blur, 10);
    EXPECT_EQ(q.hdrMultiplier, 30);
    EXPECT_EQ(q.hdrAdd, 40);
    EXPECT_EQ(q.erosion[0], 50);
    EXPECT_EQ(q.erosion[1], 60);
    EXPECT_EQ(g.quads[1].erosion[0], 0);
    EXPECT_EQ(g.quads[1].erosion[1], 0);
}

TEST(RenderBatchTest, DisplacementQuadsCarryCornerAlpha)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    MAddQuad(batch, 2, 0.5f);
    const Vect3 corners[4];
    batch.Quad(corners, Colour(0x80FFFFFFu), 1, 7, 3, 4, nullptr, 2, 0, 0);
    EXPECT_EQ(g.calls,
              (std::vector<std::string>{"Queue_DisplacementQuadCW 2 0.5", "Queue_DisplacementQuadCW 7 0.501961"}));
    EXPECT_EQ(batch.GetCurrentBlendMode(), FX::RenderBatch::kClearedBlendMode);
}

TEST(RenderBatchTest, ColourQuadWithoutTextureStillSubmits)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    const Vect3 corners[4];
    batch.Quad(corners, Colour(0xFF102030u), 1, 2, 3, 4, nullptr, 1, 0, 5);
    batch.Quad(corners, Colour(0xFF102030u), 1, 2, 3, 4, MakeTexture(), 1, 0, 5);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"SetBlendMode 2", "SetEffect 0 5 1",
                                                 "Submit_QuadColour 0 5 FF102030 1 3 4", "SetEffect 0 5 1",
                                                 "ApplyTexture 0.25 0 0.5 1", "Submit_QuadColour 0 5 FF102030 1 3 4"}));
}

TEST(RenderBatchTest, MAddQuadWithoutTextureIsRefused)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    const Vect3 c(0, 0, 0);
    batch.Quad(c, c, c, c, Alpha(1), Alpha(1), Alpha(1), Alpha(1), 1, 2, 3, 4, nullptr, 0, 0, 0);
    EXPECT_EQ(g.Count("Submit_Quad"), 0);
}

TEST(RenderBatchTest, CircleLineCounts)
{
    // n = trunc(radius * 1.2566371f), at least 3; counts computed in float32 by Python.
    const std::pair<float, size_t> cases[] = {{0.0f, 3},  {1.0f, 3},   {2.38f, 3},    {3.18f, 3},
                                              {3.19f, 4}, {10.0f, 12}, {100.0f, 125}, {-5.0f, 3}};
    for (const auto& [radius, count] : cases) {
        RecordingGraphics g;
        FX::RenderBatch batch(2048, &g);
        batch.Circle2D(Vect2(5, 6), radius, Mat4(), Colour::WHITE);
        const auto& lines = batch.GetLines();
        ASSERT_EQ(lines.size(), count) << radius;
        // Starts at angle 0 and closes on itself.
        EXPECT_FLOAT_EQ(lines.front().a.x, 5 + radius);
        EXPECT_FLOAT_EQ(lines.front().a.y, 6);
        EXPECT_FLOAT_EQ(lines.back().b.x, lines.front().a.x);
        EXPECT_FLOAT_EQ(lines.back().b.y, lines.front().a.y);
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].a.x, lines[i - 1].b.x);
    }
}

TEST(RenderBatchTest, CircleOfHugeOrNaNRadiusStaysBounded)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    batch.Circle2D(Vect2(0, 0), 1e30f, Mat4(), Colour::WHITE);
    EXPECT_LE(batch.GetLines().size(), 4096u);
    batch.Resolve();
    batch.Circle2D(Vect2(0, 0), std::nanf(""), Mat4(), Colour::WHITE);
    EXPECT_EQ(batch.GetLines().size(), 3u);
}

TEST(RenderBatchTest, RectangleAndLineGoThroughTheMatrixAndDropZ)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    Mat4 m;
    m(0, 0) = 2;
    m(0, 3) = 10;
    m(1, 3) = 20;
    batch.Rectangle2D(Vect2(0, 0), Vect2(1, 2), m, Colour::RED);
    batch.Line(Vect3(1, 2, 99), Vect3(3, 4, -99), Colour::BLUE);
    const auto& l = batch.GetLines();
    ASSERT_EQ(l.size(), 5u);
    const float expected[5][4] = {{10, 20, 10, 22}, {10, 22, 12, 22}, {12, 22, 12, 20}, {12, 20, 10, 20}, {1, 2, 3, 4}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l[i].a.x, expected[i][0]) << i;
        EXPECT_EQ(l[i].a.y, expected[i][1]) << i;
        EXPECT_EQ(l[i].b.x, expected[i][2]) << i;
        EXPECT_EQ(l[i].b.y, expected[i][3]) << i;
    }
    EXPECT_EQ(l[4].colour, Colour::BLUE);
}

TEST(RenderBatchTest, ResolveDrawsAndEmptiesTheLines)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    batch.Resolve();  // nothing collected: nothing drawn
    EXPECT_EQ(g.Count("Submit_Lines"), 0);
    batch.Circle2D(Vect2(0, 0), 10, Mat4(), Colour::WHITE);
    batch.Resolve();
    batch.Resolve();
    EXPECT_EQ(g.Only("Submit_Lines"), std::vector<std::string>{"Submit_Lines 12"});
    EXPECT_TRUE(batch.GetLines().empty());
    // DrawLines alone keeps them.
    batch.Line(Vect3(0, 0, 0), Vect3(1, 1, 0), Colour::WHITE);
    batch.DrawLines();
    EXPECT_EQ(batch.GetLines().size(), 1u);
}

TEST(RenderBatchTest, TextureSlots)
{
    RecordingGraphics g;
    FX::RenderBatch batch(2048, &g);
    auto t = MakeTexture();
    batch.SetTexture(0, t);
    batch.SetTexture(15, t);
    batch.SetTexture(16, t);  // refused
    batch.CacheTextureState();
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_FALSE(batch.GetTexture(i)) << i;
        EXPECT_EQ(batch.GetCachedTexture(i) == t, i == 0 || i == 15) << i;
    }
    batch.Clear();
    EXPECT_FALSE(batch.GetCachedTexture(0));
    EXPECT_EQ(t.use_count(), 1);
}

}  // namespace
