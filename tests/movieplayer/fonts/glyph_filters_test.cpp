#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "movieplayer/fonts/glyph_filters.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

GPtr<GImage> MakeImage(unsigned w, unsigned h)
{
    return GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, w, h));
}

std::vector<uint8_t> Pixels(const GImage& image)
{
    return std::vector<uint8_t>(image.pData, image.pData + size_t(image.Pitch) * image.Height);
}

void FillRandom(GImage& image, std::mt19937& rng)
{
    for (unsigned i = 0; i < image.Pitch * image.Height; ++i) image.pData[i] = uint8_t(rng());
}

// Triangle kernel of the stack blur, computed directly: weights r + 1 - |k|
// over (r + 1)^2, edges repeated, the mean truncated as integer code does.
std::vector<int> TriangleLine(const std::vector<int>& in, int r)
{
    const int len = int(in.size());
    std::vector<int> out(in.size());
    for (int i = 0; i < len; ++i) {
        int64_t sum = 0;
        for (int k = -r; k <= r; ++k) sum += int64_t(r + 1 - std::abs(k)) * in[std::clamp(i + k, 0, len - 1)];
        out[i] = int(sum / ((r + 1) * (r + 1)));
    }
    return out;
}

// A Gaussian of sigma applied directly, rows then columns, zero outside.
std::vector<double> GaussianImage(const std::vector<double>& img, int w, int h, double sigma)
{
    const int reach = int(std::ceil(sigma * 6));
    std::vector<double> kernel(2 * reach + 1);
    double total = 0;
    for (int k = -reach; k <= reach; ++k) total += kernel[k + reach] = std::exp(-k * k / (2 * sigma * sigma));
    for (double& v : kernel) v /= total;
    std::vector<double> rows(img.size()), out(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = -reach; k <= reach; ++k)
                if (x + k >= 0 && x + k < w) s += kernel[k + reach] * img[y * w + x + k];
            rows[y * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int k = -reach; k <= reach; ++k)
                if (y + k >= 0 && y + k < h) s += kernel[k + reach] * rows[(y + k) * w + x];
            out[y * w + x] = s;
        }
    return out;
}

// Letters rasterised by 4 x 4 supersampling of their ink, on a clear field.
using Ink = std::function<bool(double x, double y)>;
void DrawLetter(GImage& image, const Ink& ink)
{
    for (unsigned y = 0; y < image.Height; ++y)
        for (unsigned x = 0; x < image.Width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += ink(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            image.GetScanline(y)[x] = uint8_t(std::min(255, hits * 16));
        }
}

std::vector<std::pair<const char*, Ink>> Letters(double cx, double cy)
{
    auto box = [](double x, double y, double x0, double y0, double x1, double y1) {
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    };
    return {
        {"H",
         [=](double x, double y) {
             return box(x, y, cx - 18, cy - 24, cx - 10, cy + 24) || box(x, y, cx + 10, cy - 24, cx + 18, cy + 24) ||
                    box(x, y, cx - 10, cy - 4, cx + 10, cy + 3);
         }},
        {"O",
         [=](double x, double y) {
             const double d = std::hypot((x - cx) / 20.0, (y - cy) / 25.0);
             return d <= 1.0 && d >= 0.62;
         }},
        {"V",
         [=](double x, double y) {
             const double t = (y - (cy - 24)) / 48.0;
             if (t < 0 || t > 1) return false;
             const double half = 20 * (1 - t);
             return std::abs(std::abs(x - cx) - half) < 4;
         }},
    };
}

class GlyphFiltersTest : public GameHeapTest {};

TEST_F(GlyphFiltersTest, StackBlurTables)
{
    const uint16_t mul[] = {512, 512, 456, 512, 328};
    const uint8_t shr[] = {9, 11, 12, 13, 13};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(GMv_StackBlurMul[r], mul[r]) << r;
        EXPECT_EQ(GMv_StackBlurShr[r], shr[r]) << r;
    }
    EXPECT_EQ(GMv_StackBlurMul[254], 259);
    EXPECT_EQ(GMv_StackBlurShr[254], 24);
    for (uint64_t r = 0; r < 255; ++r) {
        const uint64_t d = (r + 1) * (r + 1), s = GMv_StackBlurShr[r], m = GMv_StackBlurMul[r];
        // The largest shift within 512 d, and the multiplier rounded up.
        ASSERT_LE(uint64_t(1) << s, 512 * d) << r;
        ASSERT_GT(uint64_t(1) << (s + 1), 512 * d) << r;
        ASSERT_EQ(m, ((uint64_t(1) << s) + d - 1) / d) << r;
        // A line of 255s stays 255 in 32-bit arithmetic.
        ASSERT_LT(255 * d * m, uint64_t(1) << 32) << r;
        ASSERT_EQ((255 * d * m) >> s, 255u) << r;
    }
}

TEST_F(GlyphFiltersTest, StackBlurMatchesTheTriangleKernel)
{
    std::mt19937 rng(7);
    GMvGlyphFilters filters;
    for (unsigned radius : {1u, 2u, 5u, 30u, 254u, 300u}) {
        SCOPED_TRACE(radius);
        // A rectangle inside a larger image: the border must stay as it was.
        GPtr<GImage> image = MakeImage(53, 41);
        FillRandom(*image, rng);
        const std::vector<uint8_t> before = Pixels(*image);
        const unsigned x0 = 5, y0 = 3, w = 37, h = 29;
        filters.stackBlur(*image, x0, y0, w, h, radius, radius);

        const int r = int(std::min(radius, 254u));
        std::vector<std::vector<int>> ref(h, std::vector<int>(w));
        for (unsigned y = 0; y < h; ++y) {
            std::vector<int> line(w);
            for (unsigned x = 0; x < w; ++x) line[x] = before[(y0 + y) * image->Pitch + x0 + x];
            ref[y] = TriangleLine(line, r);
        }
        for (unsigned x = 0; x < w; ++x) {
            std::vector<int> column(h);
            for (unsigned y = 0; y < h; ++y) column[y] = ref[y][x];
            column = TriangleLine(column, r);
            for (unsigned y = 0; y < h; ++y) ref[y][x] = column[y];
        }
        for (unsigned y = 0; y < image->Height; ++y)
            for (unsigned x = 0; x < image->Width; ++x) {
                const int got = image->GetScanline(y)[x];
                if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) {
                    ASSERT_NEAR(got, ref[y - y0][x - x0], 2) << x << "," << y;
                } else {
                    ASSERT_EQ(got, before[y * image->Pitch + x]) << x << "," << y;
                }
            }
    }
}

TEST_F(GlyphFiltersTest, StackBlurRadiusZeroSkipsItsPass)
{
    std::mt19937 rng(11);
    GMvGlyphFilters filters;
    GPtr<GImage> image = MakeImage(20, 16);
    FillRandom(*image, rng);
    const std::vector<uint8_t> before = Pixels(*image);
    filters.stackBlur(*image, 0, 0, 20, 16, 0, 0);
    EXPECT_EQ(Pixels(*image), before);

    // Columns only: every column is its own triangle blur.
    filters.stackBlur(*image, 0, 0, 20, 16, 0, 3);
    for (unsigned x = 0; x < 20; ++x) {
        std::vector<int> column(16);
        for (unsigned y = 0; y < 16; ++y) column[y] = before[y * 20 + x];
        column = TriangleLine(column, 3);
        for (unsigned y = 0; y < 16; ++y) ASSERT_NEAR(image->GetScanline(y)[x], column[y], 1);
    }

    // A rectangle that leaves the image is not touched.
    const std::vector<uint8_t> now = Pixels(*image);
    filters.stackBlur(*image, 10, 0, 11, 16, 2, 2);
    filters.recursiveBlur(*image, 0, 10, 20, 7, 2, 2);
    EXPECT_EQ(Pixels(*image), now);
}

// The recursive filter evaluated plainly in double: forward and backward
// third-order passes with zeros past the line's end.
std::vector<double> RecursiveLine(const std::vector<double>& in, double r)
{
    r = std::max(r, 0.62);
    const size_t len = in.size(), n = size_t(std::ceil(r)) + len;
    const double s = r / 2;
    const double q = s < 2.5 ? 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * s) : 0.98711 * s - 0.96330;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
    const double b3 = 0.422205 * q * q * q / b0;
    const double B = 1 - (b1 + b2 + b3);
    std::vector<double> f(n + 3), g(n + 3);
    auto src = [&](size_t i) { return i < len ? in[i] : 0.0; };
    // Before the start the causal sums hold the first pixel; after the end
    // the anticausal sums hold the last causal one.
    f[0] = f[1] = f[2] = src(0);
    for (size_t i = 0; i < n; ++i) f[i + 3] = B * src(i) + b1 * f[i + 2] + b2 * f[i + 1] + b3 * f[i];
    g[n] = g[n + 1] = g[n + 2] = f[n + 2];
    for (size_t i = n; i-- > 0;) g[i] = B * f[i + 3] + b1 * g[i + 1] + b2 * g[i + 2] + b3 * g[i + 3];
    return std::vector<double>(g.begin(), g.begin() + long(len));
}

TEST_F(GlyphFiltersTest, RecursiveBlurOnLetters)
{
    GMvGlyphFilters filters;
    const unsigned size = 112;
    for (auto& [name, ink] : Letters(size / 2.0, size / 2.0)) {
        for (double r : {2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 15.75}) {
            SCOPED_TRACE(testing::Message() << name << " r " << r);
            GPtr<GImage> image = MakeImage(size, size);
            DrawLetter(*image, ink);
            std::vector<double> plain(size * size);
            for (unsigned i = 0; i < size * size; ++i) plain[i] = image->pData[i];
            filters.recursiveBlur(*image, 0, 0, size, size, float(r), float(r));

            // The same recursion in double, rows then columns.
            std::vector<double> ref = plain;
            for (unsigned y = 0; y < size; ++y) {
                std::vector<double> row(ref.begin() + y * size, ref.begin() + (y + 1) * size);
                row = RecursiveLine(row, r);
                for (unsigned x = 0; x < size; ++x) ref[y * size + x] = std::clamp(std::trunc(row[x] + 0.5), 0.0, 255.0);
            }
            for (unsigned x = 0; x < size; ++x) {
                std::vector<double> column(size);
                for (unsigned y = 0; y < size; ++y) column[y] = ref[y * size + x];
                column = RecursiveLine(column, r);
                for (unsigned y = 0; y < size; ++y)
                    ref[y * size + x] = std::clamp(std::trunc(column[y] + 0.5), 0.0, 255.0);
            }
            for (unsigned i = 0; i < size * size; ++i) ASSERT_NEAR(image->pData[i], ref[i], 1) << i;

            // A Gaussian of sigma r / 2 applied directly. The recursion
            // approximates it: its response is a little wider, which shows
            // most at small radii on hard edges.
            const std::vector<double> gauss = GaussianImage(plain, int(size), int(size), r / 2.0);
            const int margin = int(2 * r);
            int worst = 0;
            for (int y = margin; y < int(size) - margin; ++y)
                for (int x = margin; x < int(size) - margin; ++x)
                    worst = std::max(worst, std::abs(int(image->GetScanline(y)[x]) -
                                                     int(std::lround(gauss[y * size + x]))));
            EXPECT_LE(worst, r < 5 ? 18 : 10);
        }
    }
}

TEST_F(GlyphFiltersTest, RecursiveBlurRadiusZeroStillBlurs)
{
    GMvGlyphFilters filters;
    GPtr<GImage> a = MakeImage(64, 64), b = MakeImage(64, 64);
    DrawLetter(*a, Letters(32, 32)[0].second);
    DrawLetter(*b, Letters(32, 32)[0].second);
    const std::vector<uint8_t> plain = Pixels(*a);
    filters.recursiveBlur(*a, 0, 0, 64, 64, 0.0f, 0.0f);
    filters.recursiveBlur(*b, 0, 0, 64, 64, 0.62f, 0.62f);
    EXPECT_EQ(Pixels(*a), Pixels(*b));
    EXPECT_NE(Pixels(*a), plain);
    // A one-pixel line (nothing to spread along) is kept as it is.
    GPtr<GImage> dot = MakeImage(1, 1);
    dot->pData[0] = 200;
    filters.recursiveBlur(*dot, 0, 0, 1, 1, 0.0f, 0.0f);
    EXPECT_EQ(dot->pData[0], 200);
}

TEST_F(GlyphFiltersTest, ScanlineFilter)
{
    GMvGlyphFilters filters;
    std::mt19937 rng(3);
    for (unsigned len = 0; len <= 12; ++len) {
        SCOPED_TRACE(len);
        std::vector<uint8_t> src(len), dst(len);
        for (auto& v : src) v = uint8_t(rng());
        for (auto& v : dst) v = uint8_t(rng());
        std::vector<uint8_t> expected = dst;
        if (len > 4) {
            const int weights[5] = {18, 76, 171, 76, 18};
            for (unsigned j = 2; j + 2 < len; ++j)
                for (int k = -2; k <= 2; ++k)
                    expected[j + k] = uint8_t(expected[j + k] + src[j] * weights[k + 2] / 359);
        }
        filters.filterScanline(src.data(), dst.data(), len);
        EXPECT_EQ(dst, expected);
    }
    // One source pixel never adds more than 251 to a cleared row.
    for (int v = 0; v < 256; ++v)
        ASSERT_LE(filters.FilterT0[v] + 2 * filters.FilterT1[v] + 2 * filters.FilterT2[v], 251);
}

TEST_F(GlyphFiltersTest, StrengthAndKnockOut)
{
    GMvGlyphFilters filters;
    GPtr<GImage> image = MakeImage(256, 1);
    auto ramp = [&] {
        for (unsigned p = 0; p < 256; ++p) image->pData[p] = uint8_t(p);
    };
    ramp();
    GMvGlyphFilters::strengthenImage(*image, 0, 0, 256, 1, 1.0f, 7);
    for (unsigned p = 0; p < 256; ++p) ASSERT_EQ(image->pData[p], p);

    const struct {
        float s;
        int bias;
    } cases[] = {{2.0f, 2}, {2.0f, 0}, {0.5f, 0}, {1.5f, 8}};
    for (const auto& c : cases) {
        ramp();
        GMvGlyphFilters::strengthenImage(*image, 0, 0, 256, 1, c.s, c.bias);
        for (int p = 0; p < 256; ++p) {
            const double v = std::trunc((p - c.bias) * double(c.s) + 0.5) + c.bias;
            ASSERT_EQ(image->pData[p], int(std::clamp(v, 0.0, 255.0))) << p << " s " << c.s;
        }
    }
    ramp();
    GMvGlyphFilters::strengthenImage(*image, 0, 0, 256, 1, 2.0f, 2);
    EXPECT_EQ(image->pData[1], 1);

    // Knock-out: full coverage clears, none keeps every value.
    GPtr<GImage> cover = MakeImage(256, 2);
    EXPECT_FALSE(filters.pKnockOutCopy);
    filters.knockOut(*image, 0, 0, 256, 1);
    for (unsigned p = 0; p < 256; ++p) cover->GetScanline(0)[p] = 0, cover->GetScanline(1)[p] = 255;
    filters.makeKnockOutCopy(*cover, 0, 0, 256, 1);
    ASSERT_TRUE(filters.pKnockOutCopy);
    EXPECT_EQ(filters.pKnockOutCopy->Width, 272u);
    EXPECT_EQ(filters.pKnockOutCopy->Height, 17u);
    ramp();
    filters.knockOut(*image, 0, 0, 256, 1);
    for (unsigned p = 0; p < 256; ++p) ASSERT_EQ(image->pData[p], p);
    // A smaller copy reuses the image.
    GImage* kept = filters.pKnockOutCopy.GetPtr();
    filters.makeKnockOutCopy(*cover, 0, 1, 256, 1);
    EXPECT_EQ(filters.pKnockOutCopy.GetPtr(), kept);
    filters.knockOut(*image, 0, 0, 256, 1);
    for (unsigned p = 0; p < 256; ++p) ASSERT_EQ(image->pData[p], 0);
}

}  // namespace
