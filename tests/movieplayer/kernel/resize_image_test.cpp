#include "movieplayer/kernel/resize_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

using ResizeImageBytes = std::vector<uint8_t>;

class ResizeTest : public GameHeapTest {};

int BytesIn(GResizeImageType t)
{
    return t == GResizeRgbaToRgba ? 4 : t == GResizeGray ? 1 : 3;
}
int BytesOut(GResizeImageType t)
{
    return t == GResizeRgbaToRgba || t == GResizeRgbToRgba ? 4 : t == GResizeGray ? 1 : 3;
}

ResizeImageBytes Random(size_t n, unsigned seed)
{
    ResizeImageBytes v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

TEST_F(ResizeTest, PositionMapIsTheExactDigitalLine)
{
    // floor(source * (2i + 1) * 128 / dest) - 128, computed independently.
    const std::pair<int, int> sizes[] = {{4, 2}, {2, 4}, {7, 3},     {3, 7},    {1, 1},
                                         {1, 9}, {9, 1}, {640, 333}, {100, 100}};
    GArrayUnsafe<int, 2> map;
    for (auto [dest, source] : sizes) {
        ASSERT_TRUE(GCreateResizeInterpolationArray(map, dest, source));
        ASSERT_EQ(map.GetSize(), unsigned(dest));
        for (int i = 0; i < dest; ++i) {
            const long long expect = (long long)source * (2 * i + 1) * 128 / dest - 128;
            EXPECT_EQ(map[unsigned(i)], expect) << dest << " from " << source << " at " << i;
        }
    }
    EXPECT_FALSE(GCreateResizeInterpolationArray(map, 0, 5));
}

TEST_F(ResizeTest, BilinearAndBoxTable)
{
    struct Case {
        const char* Name;
        bool Box;
        GResizeImageType Type;
        int SW, SH;
        ResizeImageBytes Src;
        int DW, DH;
        ResizeImageBytes Expect;
    };
    const Case cases[] = {
        {"grey 2 to 4", false, GResizeGray, 2, 1, {0, 255}, 4, 1, {0, 64, 191, 255}},
        {"grey 2 to 4 box", true, GResizeGray, 2, 1, {0, 255}, 4, 1, {0, 0, 255, 255}},
        {"box 4 to 2 picks 1 and 3", true, GResizeGray, 4, 1, {10, 20, 30, 40}, 2, 1, {20, 40}},
        {"rgb to rgba", false, GResizeRgbToRgba, 1, 1, {1, 2, 3}, 2, 1, {1, 2, 3, 255, 1, 2, 3, 255}},
        {"rgb to rgba box", true, GResizeRgbToRgba, 1, 1, {1, 2, 3}, 1, 2, {1, 2, 3, 255, 1, 2, 3, 255}},
        {"vertical grey 1x2 to 1x4", false, GResizeGray, 1, 2, {0, 255}, 1, 4, {0, 64, 191, 255}},
        {"unknown type is rgb", false, GResizeImageType(9), 1, 1, {7, 8, 9}, 2, 1, {7, 8, 9, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        ResizeImageBytes dst(c.Expect.size(), 0xCD);
        const int ob = int(c.Expect.size()) / (c.DW * c.DH);
        (c.Box ? GResizeImageBox : GResizeImageBilinear)(dst.data(), c.DW, c.DH, c.DW * ob, c.Src.data(), c.SW, c.SH,
                                                         c.SW * int(c.Src.size()) / (c.SW * c.SH), c.Type);
        EXPECT_EQ(dst, c.Expect) << c.Name;
    }
}

TEST_F(ResizeTest, SameSizeIsIdentityAndTypeTwoWritesOpaqueAlpha)
{
    const GResizeImageType types[] = {GResizeRgbToRgb, GResizeRgbaToRgba, GResizeGray};
    for (GResizeImageType t : types) {
        const int w = 13, h = 7, pitch = w * BytesIn(t) + 5;
        const ResizeImageBytes src = Random(size_t(pitch * h), unsigned(t) + 1);
        ResizeImageBytes dst(size_t(pitch * h), 0);
        GResizeImageBilinear(dst.data(), w, h, pitch, src.data(), w, h, pitch, t);
        for (int y = 0; y < h; ++y)
            EXPECT_TRUE(
                std::equal(src.begin() + y * pitch, src.begin() + y * pitch + w * BytesIn(t), dst.begin() + y * pitch))
                << "type " << t << " row " << y;
    }
    const ResizeImageBytes src = Random(5 * 4 * 3, 77);
    for (bool box : {false, true}) {
        ResizeImageBytes dst(9 * 6 * 4, 0);
        (box ? GResizeImageBox : GResizeImageBilinear)(dst.data(), 9, 6, 36, src.data(), 5, 4, 15, GResizeRgbToRgba);
        for (size_t i = 3; i < dst.size(); i += 4) ASSERT_EQ(dst[i], 255) << i;
    }
}

TEST_F(ResizeTest, EmptySizesLeaveTheDestinationUntouched)
{
    const ResizeImageBytes src = Random(16, 3);
    GImageFilterLut lut;
    ASSERT_TRUE(lut.reallocLut(1.0f));
    for (int i = 0; i < 2 * 256; ++i) lut.GetWeights()[i] = 8192;
    const int sizes[][4] = {{0, 2, 2, 2}, {2, 0, 2, 2}, {2, 2, 0, 2}, {2, 2, 2, 0}, {-1, 2, 2, 2}};
    for (auto& s : sizes) {
        ResizeImageBytes dst(16, 0xCD);
        GResizeImageBilinear(dst.data(), s[0], s[1], 4, src.data(), s[2], s[3], 4, GResizeGray);
        GResizeImageBox(dst.data(), s[0], s[1], 4, src.data(), s[2], s[3], 4, GResizeGray);
        GResizeImage(dst.data(), s[0], s[1], 4, src.data(), s[2], s[3], 4, GResizeGray, lut);
        EXPECT_EQ(dst, ResizeImageBytes(16, 0xCD));
    }
}

TEST_F(ResizeTest, NormalizeMakesEveryPhaseSumTo16384)
{
    // A middle tap above 1.0 cannot take the unit steps; the sum still comes out exact.
    {
        GImageFilterLut sharp;
        ASSERT_TRUE(sharp.reallocLut(1.0f));
        // After mirroring, phases below 128 hold (-3001, 19003): only the second
        // tap is ever stepped, and it is above 1.0.
        for (int p = 0; p < 256; ++p) sharp.Weight(0, p) = p < 128 ? -3001 : 19003;
        sharp.Normalize();
        for (int p = 0; p < 256; ++p) EXPECT_EQ(sharp.Weight(0, p) + sharp.Weight(1, p), 16384) << p;
    }
    std::mt19937 rng(11);
    GImageFilterLut lut;
    for (float radius : {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f}) {
        for (int round = 0; round < 5; ++round) {
            ASSERT_TRUE(lut.reallocLut(radius));
            const int d = lut.GetDiameter();
            EXPECT_EQ(d, 2 * int(std::ceil(radius)));
            EXPECT_EQ(lut.GetStart(), 1 - d / 2);
            // Random weights, the outer taps of wider tables negative at times,
            // as in sharpening filters.
            for (int k = 0; k < d; ++k) {
                const bool outer = d >= 4 && (k == 0 || k == d - 1);
                for (int p = 0; p < 256; ++p)
                    lut.Weight(k, p) = int16_t(outer ? int(rng() % 4000) - 1000 : 4000 + int(rng() % 5000));
            }
            lut.Normalize();
            for (int p = 0; p < 256; ++p) {
                int sum = 0;
                for (int k = 0; k < d; ++k) sum += lut.Weight(k, p);
                ASSERT_EQ(sum, 16384) << "radius " << radius << " phase " << p;
            }
        }
    }
}

// A tent sampled at each tap's distance from the sample point.
void TentTable(GImageFilterLut& lut, float radius)
{
    ASSERT_TRUE(lut.reallocLut(radius));
    for (int k = 0; k < lut.GetDiameter(); ++k)
        for (int p = 0; p < 256; ++p) {
            const double dist = std::fabs(lut.GetStart() + k - (255 - p) / 256.0) / radius;
            lut.Weight(k, p) = int16_t(std::lround(std::max(0.0, 1.0 - dist) * 16384));
        }
    lut.Normalize();
}

// The same separable filter in doubles, without the 8-bit intermediate.
ResizeImageBytes Reference(const ResizeImageBytes& src, int sw, int sh, int dw, int dh, int bin, int bout,
                           const GImageFilterLut& lut)
{
    auto positions = [](int dest, int source) {
        std::vector<long long> m(static_cast<size_t>(dest));
        for (int i = 0; i < dest; ++i) m[size_t(i)] = (long long)source * (2 * i + 1) * 128 / dest - 128;
        return m;
    };
    auto line = [&](const std::vector<double>& in, int n, long long m) {
        const int phase = 255 - int(m & 0xFF);
        const int s = lut.GetStart() + int(m >> 8);
        double v = 0;
        for (int k = 0; k < lut.GetDiameter(); ++k)
            v += lut.Weight(k, phase) / 16384.0 * in[size_t(std::clamp(s + k, 0, n - 1))];
        return v;
    };
    const auto mx = positions(dw, sw), my = positions(dh, sh);
    ResizeImageBytes out(size_t(dw * dh * bout));
    for (int c = 0; c < bin; ++c) {
        std::vector<std::vector<double>> mid(static_cast<size_t>(dw), std::vector<double>(static_cast<size_t>(sh)));
        for (int r = 0; r < sh; ++r) {
            std::vector<double> row(static_cast<size_t>(sw));
            for (int x = 0; x < sw; ++x) row[size_t(x)] = src[size_t((r * sw + x) * bin + c)];
            for (int i = 0; i < dw; ++i) mid[size_t(i)][size_t(r)] = line(row, sw, mx[size_t(i)]);
        }
        for (int i = 0; i < dw; ++i)
            for (int j = 0; j < dh; ++j)
                out[size_t((j * dw + i) * bout + c)] =
                    uint8_t(std::clamp(std::lround(line(mid[size_t(i)], sh, my[size_t(j)])), 0L, 255L));
    }
    if (bout > bin)
        for (size_t i = size_t(bout - 1); i < out.size(); i += size_t(bout)) out[i] = 255;
    return out;
}

TEST_F(ResizeTest, SeparableFilterMatchesADoubleReference)
{
    struct Case {
        GResizeImageType Type;
        float Radius;
        int SW, SH, DW, DH;
    };
    const Case cases[] = {
        {GResizeGray, 1.0f, 9, 7, 20, 15},         {GResizeRgbToRgb, 2.0f, 31, 17, 12, 9},
        {GResizeRgbaToRgba, 1.5f, 16, 16, 16, 16}, {GResizeRgbToRgba, 2.0f, 10, 12, 23, 5},
        {GResizeGray, 3.0f, 40, 3, 7, 11},
    };
    GImageFilterLut lut;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TentTable(lut, c.Radius);
        const int bin = BytesIn(c.Type), bout = BytesOut(c.Type);
        const ResizeImageBytes src = Random(size_t(c.SW * c.SH * bin), unsigned(c.SW * 100 + c.DW));
        ResizeImageBytes dst(size_t(c.DW * c.DH * bout), 0);
        GResizeImage(dst.data(), c.DW, c.DH, c.DW * bout, src.data(), c.SW, c.SH, c.SW * bin, c.Type, lut);
        const ResizeImageBytes ref = Reference(src, c.SW, c.SH, c.DW, c.DH, bin, bout, lut);
        for (size_t i = 0; i < dst.size(); ++i) ASSERT_NEAR(int(dst[i]), int(ref[i]), 1) << "byte " << i;
    }
}

}  // namespace
