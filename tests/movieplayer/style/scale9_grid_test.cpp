#include "movieplayer/style/scale9_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "movieplayer/style/style_fixture.h"
#include "movieplayer/vector/compound_shape.h"

namespace {

GMatrix2D Scale(float sx, float sy)
{
    return GMatrix2D(sx, 0, 0, 0, sy, 0);
}

GPoint<float> Map(const GMatrix2D& m, float x, float y)
{
    GPoint<float> p;
    m.Transform(&p, GPoint<float>(x, y));
    return p;
}

class Scale9GridTest : public StyleTest {
protected:
    GPtr<GMvScale9GridInfo> Info(GMvScale9Grid grid, const GMatrix2D& owner, const GMatrix2D& shape,
                                 GRect<float> bounds)
    {
        auto info = GPtr<GMvScale9GridInfo>::Adopt(new GMvScale9GridInfo(&grid, owner, shape, 1.0f, bounds));
        info->Compute();
        return info;
    }
};

TEST_F(Scale9GridTest, IdentityOwnerGivesIdentityCellsAndTransform)
{
    auto info = Info({10, 10, 80, 80}, GMatrix2D(), GMatrix2D(), {0, 0, 100, 100});
    for (const GMatrix2D& m : info->CellMatrices)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.M[r][c], GMatrix2D::Identity.M[r][c], 1e-5f);
    for (auto [x, y] : {std::pair{5.0f, 5.0f}, {50.0f, 50.0f}, {95.0f, 20.0f}, {-30.0f, 130.0f}}) {
        float tx = x, ty = y;
        info->Transform(&tx, &ty);
        EXPECT_NEAR(tx, x, 1e-4f);
        EXPECT_NEAR(ty, y, 1e-4f);
    }
    EXPECT_TRUE(info->CanUseTiling);
}

TEST_F(Scale9GridTest, OwnerScaledByTwoKeepsCornersAndStretchesCentre)
{
    auto info = Info({10, 10, 80, 80}, Scale(2, 2), GMatrix2D(), {0, 0, 100, 100});
    struct Case {
        float x, y;        // shape space
        float px, py;      // owner's parent space, before the inverse matrix
        float sx, sy;      // what Transform answers
    };
    for (const Case& c : {Case{5, 5, 5, 5, 2.5f, 2.5f}, Case{50, 50, 100, 100, 50, 50},
                          Case{95, 95, 195, 195, 97.5f, 97.5f}}) {
        const GPoint<float> p = Map(info->CellMatrices[info->CellOf(c.x, c.y)], c.x, c.y);
        EXPECT_NEAR(p.x, c.px, 1e-3f) << c.x;
        EXPECT_NEAR(p.y, c.py, 1e-3f) << c.y;
        float x = c.x, y = c.y;
        info->Transform(&x, &y);
        EXPECT_NEAR(x, c.sx, 1e-3f) << c.x;
        EXPECT_NEAR(y, c.sy, 1e-3f) << c.y;
    }
    // Bounds follow the mapping of their corners.
    const GRect<float> r = info->AdjustBounds({5, 5, 95, 95});
    EXPECT_NEAR(r.Left, 2.5f, 1e-3f);
    EXPECT_NEAR(r.Bottom, 97.5f, 1e-3f);
}

TEST_F(Scale9GridTest, BoundsArePushedOutsideTheGrid)
{
    // The left bound sits on the left grid line; the grid reaches past the right bound.
    auto info = Info({0, 10, 120, 80}, Scale(2, 1), GMatrix2D(), {0, 0, 100, 100});
    // Cell 0 starts at gx1 - 0.1: its left edge maps onto the owner's corner there.
    const GPoint<float> tl = Map(info->CellMatrices[0], -0.1f, 0);
    EXPECT_NEAR(tl.x, -0.2f, 1e-4f);
    EXPECT_NEAR(tl.y, 0, 1e-4f);
    // Cell 2 ends at gx2 + 0.1 = 120.1.
    const GPoint<float> tr = Map(info->CellMatrices[2], 120.1f, 0);
    EXPECT_NEAR(tr.x, 240.2f, 1e-3f);
    EXPECT_EQ(info->Bounds.Left, 0.0f) << "the stored bounds stay";
    EXPECT_EQ(info->Bounds.Right, 100.0f);
}

TEST_F(Scale9GridTest, MarginsThatDoNotFitShrinkTogether)
{
    // Margins of 30 on an owner drawn 40 wide: 0.75 each, 1.5 together.
    auto info = Info({30, 10, 40, 80}, Scale(0.4f, 1), GMatrix2D(), {0, 0, 100, 100});
    const float k = 0.75f / 1.55f;
    const GPoint<float> tl = Map(info->CellMatrices[0], 30, 0);  // (gx1, top) -> Tl
    EXPECT_NEAR(tl.x, 40 * k, 1e-3f);
    const GPoint<float> tr = Map(info->CellMatrices[2], 70, 0);  // (gx2, top) -> Tr
    EXPECT_NEAR(tr.x, 40 - 40 * k, 1e-3f);
    // Vertically the margins fit and keep their size.
    const GPoint<float> lt = Map(info->CellMatrices[3], 0, 10);
    EXPECT_NEAR(lt.y, 10, 1e-3f);
}

TEST_F(Scale9GridTest, EveryCodeSelectsItsCell)
{
    // A grid of negative width and height makes codes 5, 7, 10-15 reachable.
    auto neg = Info({60, 60, -20, -20}, GMatrix2D(), GMatrix2D(), {0, 0, 100, 100});  // gx1 60, gx2 40
    struct Case {
        float x, y;
        unsigned cell;
    };
    auto normal = Info({10, 10, 80, 80}, GMatrix2D(), GMatrix2D(), {0, 0, 100, 100});
    for (const Case& c : {Case{50, 50, 4}, Case{95, 50, 5}, Case{50, 95, 7}, Case{95, 95, 8}, Case{5, 50, 3},
                          Case{5, 95, 6}, Case{50, 5, 1}, Case{95, 5, 2}, Case{5, 5, 0}, Case{10, 10, 4},
                          Case{90, 90, 4}})
        EXPECT_EQ(normal->CellOf(c.x, c.y), c.cell) << c.x << "," << c.y;
    // Between the crossed lines x is both > gx2 and < gx1 (and likewise y):
    // codes 5, 7, 10, 11, 13, 14, 15 all fall to the top-left cell.
    for (const Case& c : {Case{50, 0, 0}, Case{50, 50, 0}, Case{0, 50, 0}, Case{50, 100, 0}, Case{100, 50, 0}})
        EXPECT_EQ(neg->CellOf(c.x, c.y), c.cell) << c.x << "," << c.y;
    float x = 50, y = 50;
    neg->Transform(&x, &y);  // code 15 must not read outside the table
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST_F(Scale9GridTest, ImageAdjustmentsOnlyForGradientAndBitmapFills)
{
    GMvFillStyle fills[3];
    fills[0].SetColor(GColor(0xFF00FF00u));
    GPtr<GMvImageResource> image = ImageResource(8, 8);
    fills[1].SetImageFill(0x41, image.GetPtr(), GMatrix2D());
    fills[2].SetFillType(0x10);
    GCompoundShape shape;
    auto rect = [&](int left, float x1, float y1, float x2, float y2) {
        shape.BeginPath(left, -1, -1, x1, y1);
        shape.AddVertex(x2, y1);
        shape.AddVertex(x2, y2);
        shape.AddVertex(x1, y2);
        shape.ClosePath();
    };
    rect(0, 0, 0, 100, 100);
    rect(1, 20, 20, 80, 60);
    rect(7, 0, 0, 10, 10);  // a style beyond the array is no style
    auto info = Info({10, 10, 80, 80}, Scale(2, 2), GMatrix2D(), {0, 0, 100, 100});
    info->ComputeImgAdjustRects(shape, GMvStyleView<GMvFillStyle>(fills, 3));
    info->ComputeImgAdjustMatrices();
    ASSERT_EQ(info->ImgAdjustments.size(), 3u);
    const auto& solid = info->ImgAdjustments[0];
    EXPECT_EQ(solid.x1, 1e30f);
    EXPECT_EQ(solid.y2, -1e30f);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(solid.Matrix.M[r][c], GMatrix2D::Identity.M[r][c]);
    const auto& bitmap = info->ImgAdjustments[1];
    EXPECT_EQ(bitmap.x1, 20.0f);
    EXPECT_EQ(bitmap.y1, 20.0f);
    EXPECT_EQ(bitmap.x2, 80.0f);
    EXPECT_EQ(bitmap.y2, 60.0f);
    // The matrix takes the rectangle's corners where Transform takes them.
    for (auto [x, y] : {std::pair{20.0f, 20.0f}, {80.0f, 20.0f}, {80.0f, 60.0f}}) {
        float tx = x, ty = y;
        info->Transform(&tx, &ty);
        const GPoint<float> p = Map(bitmap.Matrix, x, y);
        EXPECT_NEAR(p.x, tx, 1e-3f);
        EXPECT_NEAR(p.y, ty, 1e-3f);
    }
    EXPECT_EQ(info->ImgAdjustments[2].x1, 1e30f) << "a gradient style no path uses keeps the empty box";
}

// Records bitmap lists as drawn.
class BitmapRecorder : public RecordingRenderer {
public:
    void DrawBitmaps(BitmapDesc* bitmaps, int, int start, int count, const GTexture* texture, const GMatrix2D&,
                     CacheProvider*) override
    {
        Lists.emplace_back(bitmaps + start, bitmaps + start + count);
        Textures.push_back(texture);
    }
    std::vector<std::vector<BitmapDesc>> Lists;
    std::vector<const GTexture*> Textures;
};

TEST_F(Scale9GridTest, TextureGridCutsTheBitmapAndConvertsFromKeptCoordinates)
{
    auto recorder = GPtr<BitmapRecorder>::Adopt(new BitmapRecorder);
    Config->SetRenderer(recorder.GetPtr());
    auto info = Info({10, 10, 80, 80}, Scale(2, 2), GMatrix2D(), {0, 0, 100, 100});
    GMvTexture9Grid grid;
    grid.Compute(*info, {0, 0, 100, 100}, 2.0f, 0);
    ASSERT_EQ(grid.Count, 9u);
    // The top-left quad keeps its drawn size (10 in the parent, 5 in shape
    // space), the centre stretches to 190; coordinates at scale 2.
    EXPECT_NEAR(grid.Bitmaps[0].Coords.Right, 5 * 2.0f, 1e-3f);
    EXPECT_NEAR(grid.Bitmaps[4].Coords.Right, 95 * 2.0f, 1e-2f);
    EXPECT_NEAR(grid.Bitmaps[4].TextureCoords.Left, 0.1f, 1e-6f);
    EXPECT_EQ(grid.Bitmaps[8].Color.Raw, 0xFFFFFFFFu);

    // Two sub-images at the same place of two different base images.
    auto sub = [&](GPtr<GMvImageResource> base) {
        GPtr<GSubImageInfo> s =
            GPtr<GSubImageInfo>::Adopt(new GSubImageInfo(base->GetImageInfo(), GRect<int>(16, 0, 48, 32)));
        return GPtr<GMvImageResource>::Adopt(new GMvImageResource(s.GetPtr(), GMvResourceKey(), 1));
    };
    GPtr<GMvImageResource> a = sub(ImageResource(64, 32)), b = sub(ImageResource(64, 32));
    GMvFillStyle fa, fb;
    fa.SetImageFill(0x41, a.GetPtr(), GMatrix2D());
    fb.SetImageFill(0x41, b.GetPtr(), GMatrix2D());
    grid.Display(Context, fa, GMatrix2D());
    grid.Display(Context, fb, GMatrix2D());
    grid.Display(Context, fa, GMatrix2D());
    ASSERT_EQ(recorder->Lists.size(), 3u);
    EXPECT_NE(recorder->Textures[0], recorder->Textures[1]);
    for (const auto& list : recorder->Lists) {
        ASSERT_EQ(list.size(), 9u);
        // u 0.1 of the sub-image: 16/64 + 0.1 * 32/64.
        EXPECT_NEAR(list[4].TextureCoords.Left, 0.25f + 0.1f * 0.5f, 1e-6f);
        EXPECT_NEAR(list[8].TextureCoords.Right, 0.75f, 1e-6f);
    }
    Config->SetRenderer(Renderer.GetPtr());
}

TEST_F(Scale9GridTest, TextureGridOutsideTheShapeDrawsNothing)
{
    auto recorder = GPtr<BitmapRecorder>::Adopt(new BitmapRecorder);
    Config->SetRenderer(recorder.GetPtr());
    auto info = Info({10, 10, 80, 80}, GMatrix2D(), GMatrix2D(1, 0, 500, 0, 1, 500), {0, 0, 100, 100});
    GMvTexture9Grid grid;
    grid.Compute(*info, {0, 0, 50, 50}, 1.0f, 0);
    EXPECT_EQ(grid.Count, 0u);
    GMvFillStyle fill;
    GPtr<GMvImageResource> image = ImageResource(8, 8);
    fill.SetImageFill(0x41, image.GetPtr(), GMatrix2D());
    grid.Display(Context, fill, GMatrix2D());
    EXPECT_TRUE(recorder->Lists.empty());
    Config->SetRenderer(Renderer.GetPtr());
}

}  // namespace
