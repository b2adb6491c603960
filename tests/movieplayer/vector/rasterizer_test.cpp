#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/vector/rasterizer.h"

namespace {

struct Pt {
    float x, y;
};

struct ReferenceImage {
    const char* name;
    int x0, y0, w, h;
    std::vector<int> values;
};

// tools/reference/raster_coverage_reference.py: exact polygon-pixel intersection areas.
const ReferenceImage kReference[] = {
    {"Triangle", 0, 0, 10, 8, {60,  140, 88,  36,  1,   0,   0,   0,   0,   0,   13,  243, 255, 255, 239, 188,
                               136, 84,  32,  0,   0,   155, 255, 255, 255, 255, 255, 255, 247, 74,  0,   54,
                               255, 255, 255, 255, 255, 231, 54,  0,   0,   0,   208, 255, 255, 255, 209, 29,
                               0,   0,   0,   0,   107, 255, 255, 178, 12,  0,   0,   0,   0,   0,   15,  245,
                               141, 2,   0,   0,   0,   0,   0,   0,   0,   50,  0,   0,   0,   0,   0,   0}},
    {"Arrow", 1, 1, 9, 7, {112, 64,  0,  0,   0,   0,   0,   0,   0,   28,  243, 192, 64, 0,   0,   0,
                           0,   0,   0,  112, 255, 255, 192, 64,  0,   0,   0,   0,   3,  204, 255, 255,
                           255, 192, 64, 0,   0,   32,  224, 255, 254, 200, 120, 40,  0,  32,  217, 184,
                           104, 25,  0,  0,   0,   0,   56,  14,  0,   0,   0,   0,   0,  0,   0}},
    {"Ring", 1, 1, 8, 8, {64,  128, 128, 128, 128, 128, 128, 64,  128, 255, 255, 248, 248, 255, 255, 128,
                          128, 255, 248, 72,  72,  248, 255, 128, 128, 248, 72,  0,   0,   72,  248, 128,
                          128, 248, 72,  0,   0,   72,  248, 128, 128, 255, 248, 72,  72,  248, 255, 128,
                          128, 255, 255, 248, 248, 255, 255, 128, 64,  128, 128, 128, 128, 128, 128, 64}},
    {"Sliver", 0, 0, 12, 2, {2, 7, 12, 18, 23, 29, 23, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 32, 45, 51, 56, 53}},
};

const std::vector<std::vector<Pt>>& ContoursOf(const std::string& name)
{
    static const std::vector<std::pair<std::string, std::vector<std::vector<Pt>>>> shapes = {
        {"Triangle", {{{0.5f, 0.25f}, {9.75f, 2.125f}, {3.375f, 7.5f}}}},
        {"Arrow", {{{1, 1}, {9, 5}, {1, 7.5f}, {3.5f, 5}}}},
        {"Ring",
         {{{1.5f, 1.5f}, {8.5f, 1.5f}, {8.5f, 8.5f}, {1.5f, 8.5f}}, {{5, 2.75f}, {2.75f, 5}, {5, 7.25f}, {7.25f, 5}}}},
        {"Sliver", {{{0.125f, 0.5f}, {11.875f, 1.25f}, {11.875f, 1.5f}}}},
    };
    for (auto& s : shapes)
        if (s.first == name) return s.second;
    static const std::vector<std::vector<Pt>> none;
    return none;
}

class Rasterizer : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        R = new (Global->Alloc(sizeof(GRasterizer))) GRasterizer;
        Shape = new (Global->Alloc(sizeof(GCompoundShape))) GCompoundShape;
    }
    void TearDown() override
    {
        R->~GRasterizer();
        GMemoryHeap::Free(R);
        Shape->~GCompoundShape();
        GMemoryHeap::Free(Shape);
        GameHeapTest::TearDown();
    }

    void Polygon(const std::vector<Pt>& pts, bool reverse = false)
    {
        std::vector<Pt> p = pts;
        if (reverse) p.assign(pts.rbegin(), pts.rend());
        R->MoveTo(p[0].x, p[0].y);
        for (size_t i = 1; i < p.size(); ++i) R->LineTo(p[i].x, p[i].y);
        R->ClosePolygon();
    }
    void Square(float x0, float y0, float x1, float y1, bool reverse = false)
    {
        Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, reverse);
    }

    // Pixel (x, y) of the full bitmap, or -1 outside the bounding box.
    std::vector<unsigned char> Render(bool threshold = false, unsigned level = 127, unsigned char fill = 0)
    {
        std::vector<unsigned char> img;
        if (!R->SortCells()) return img;
        W = R->GetMaxX() - R->GetMinX() + 1;
        img.assign(size_t(W) * R->GetNumRows(), fill);
        for (unsigned row = 0; row < R->GetNumRows(); ++row) {
            if (threshold)
                R->SweepScanlineThreshold(row, &img[size_t(row) * W], 1, level);
            else
                R->SweepScanline(row, &img[size_t(row) * W], 1);
        }
        return img;
    }
    int At(const std::vector<unsigned char>& img, int x, int y) const
    {
        const int cx = x - R->GetMinX(), cy = y - R->GetMinY();
        if (cx < 0 || cy < 0 || cx >= W || size_t(cy) * W + cx >= img.size()) return 0;
        return img[size_t(cy) * W + cx];
    }

    GRasterizer* R = nullptr;
    GCompoundShape* Shape = nullptr;
    int W = 0;
};

TEST_F(Rasterizer, MatchesExactPixelAreasInBothWindings)
{
    for (const ReferenceImage& ref : kReference) {
        for (bool reverse : {false, true}) {
            R->Clear();
            for (const auto& c : ContoursOf(ref.name)) Polygon(c, reverse);
            const std::vector<unsigned char> img = Render();
            ASSERT_FALSE(img.empty()) << ref.name;
            // Edge crossings land on whole subpixels, both where an edge
            // leaves a row and where it leaves a column, so a pixel may be a
            // level off for each; the reverse winding rounds the other way.
            int worst = 0, sumErr = 0;
            for (int y = 0; y < ref.h; ++y)
                for (int x = 0; x < ref.w; ++x) {
                    const int got = At(img, ref.x0 + x, ref.y0 + y);
                    const int want = ref.values[size_t(y) * ref.w + x];
                    EXPECT_LE(std::abs(got - want), 2) << ref.name << " reverse " << reverse << " at " << x << "," << y;
                    worst = std::max(worst, std::abs(got - want));
                    sumErr += std::abs(got - want);
                }
            EXPECT_LT(double(sumErr) / (ref.w * ref.h), 0.75) << ref.name;
            EXPECT_LE(worst, 2) << ref.name;
        }
    }
}

TEST_F(Rasterizer, SinglePixelCases)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Pt>> squares;  // x0, y0, x1, y1 each
        int fillRule;
        float gamma;
        int expect;
    };
    const Case cases[] = {
        {"full clockwise", {{{0, 0}, {1, 1}}}, 0, 1.0f, 255},
        {"left half", {{{0, 0}, {0.5f, 1}}}, 0, 1.0f, 128},
        {"overlap non-zero", {{{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}}, 0, 1.0f, 255},
        {"overlap even-odd", {{{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}}, 1, 1.0f, 0},
        {"single even-odd", {{{0, 0}, {1, 1}}}, 1, 1.0f, 255},
        {"gamma 2 half", {{{0, 0}, {0.5f, 1}}}, 0, 2.0f, 64},
    };
    for (const Case& c : cases) {
        for (bool reverse : {false, true}) {
            R->Clear();
            R->SetFillRule(c.fillRule);
            R->SetGamma(c.gamma);
            for (const auto& s : c.squares) Square(s[0].x, s[0].y, s[1].x, s[1].y, reverse);
            const std::vector<unsigned char> img = Render();
            ASSERT_FALSE(img.empty()) << c.name;
            EXPECT_EQ(At(img, 0, 0), c.expect) << c.name << " reverse " << reverse;
        }
    }
}

TEST_F(Rasterizer, ThresholdWritesOnlyAboveLevelAndKeepsOthers)
{
    // Pixel 0 is fully covered, pixel 1 by 128/256, pixel 2 by 64/256.
    Square(0, 0, 1.5f, 1);
    Square(2, 0, 2.25f, 1);
    const std::vector<unsigned char> img = Render(true, 127, 7);
    ASSERT_EQ(W, 3);
    EXPECT_EQ(At(img, 0, 0), 255);
    EXPECT_EQ(At(img, 1, 0), 255);
    EXPECT_EQ(At(img, 2, 0), 7);
}

TEST_F(Rasterizer, UnionOfAdjacentStylesHasNoSeam)
{
    // Two squares of styles 0 and 1 sharing the edge x = 3.5; the shared path
    // lies between the two styles.
    Shape->BeginPath(0, -1, -1, 3.5f, 4);
    Shape->AddVertex(1, 4);
    Shape->AddVertex(1, 1);
    Shape->AddVertex(3.5f, 1);
    Shape->BeginPath(1, 0, -1, 3.5f, 4);
    Shape->AddVertex(3.5f, 1);
    Shape->BeginPath(1, -1, -1, 3.5f, 1);
    Shape->AddVertex(6, 1);
    Shape->AddVertex(6, 4);
    Shape->AddVertex(3.5f, 4);
    R->AddShape(*Shape, 1.0f, -1);
    const std::vector<unsigned char> img = Render();
    ASSERT_FALSE(img.empty());
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 6; ++x) EXPECT_EQ(At(img, x, y), 255) << x << "," << y;
    EXPECT_EQ(At(img, 0, 1), 0);

    // A single style gives only its own square, with the half pixel at the edge.
    R->Clear();
    R->AddShape(*Shape, 1.0f, 1);
    const std::vector<unsigned char> right = Render();
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(At(right, 3, 2), 128);
    EXPECT_EQ(At(right, 4, 2), 255);
    EXPECT_EQ(R->GetMinX(), 3);
}

TEST_F(Rasterizer, ScaledShapeAndEmptyInput)
{
    EXPECT_FALSE(R->SortCells());
    Shape->BeginPath(0, -1, -1, 0, 0);
    Shape->AddVertex(1, 0);
    Shape->AddVertex(1, 1);
    Shape->AddVertex(0, 1);
    Shape->AddVertex(0, 0);
    R->AddShapeScaled(*Shape, 4, 2, 10, 20, 0);
    const std::vector<unsigned char> img = Render();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(R->GetMinX(), 10);
    EXPECT_EQ(R->GetMinY(), 20);
    EXPECT_EQ(R->GetNumRows(), 3u);  // the box includes the end row at y = 22
    int sum = 0;
    for (unsigned char v : img) sum += v;
    EXPECT_EQ(sum, 8 * 255);
    // A style no path borders adds nothing.
    R->Clear();
    R->AddShape(*Shape, 1.0f, 5);
    EXPECT_FALSE(R->SortCells());
}

TEST_F(Rasterizer, HugeAndNonFiniteInputStaysBounded)
{
    R->MoveTo(-1e30f, 0);
    R->LineTo(1e30f, 0.5f);
    R->LineTo(0.0f / 0.0f, 3);
    R->ClosePolygon();
    ASSERT_TRUE(R->SortCells());
    EXPECT_GE(R->GetMinX(), -GRasterizer::MaxCoord);
    EXPECT_LE(R->GetMaxX(), GRasterizer::MaxCoord);
    std::vector<unsigned char> row(size_t(R->GetMaxX() - R->GetMinX() + 1));
    for (unsigned r = 0; r < R->GetNumRows(); ++r) R->SweepScanline(r, row.data(), 1);
    R->SweepScanline(R->GetNumRows(), row.data(), 1);  // past the end: ignored
    R->ClearAndRelease();
    EXPECT_EQ(R->GetNumBytes(), 0u);
}

}  // namespace
