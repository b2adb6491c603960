#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/matrix2d.h"

namespace {

class GMatrix2DTest : public GameHeapTest {};
class GColorTest : public GameHeapTest {};

void ExpectMatrix(const GMatrix2D& m, float m00, float m01, float m02, float m10, float m11, float m12)
{
    const float want[6] = {m00, m01, m02, m10, m11, m12};
    const float* got = &m.M[0][0];
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "element " << i;
}

TEST_F(GMatrix2DTest, Inverse)
{
    GMatrix2D inv;
    inv.SetInverse(GMatrix2D(2, 0, 10, 0, 2, 20));
    ExpectMatrix(inv, 0.5f, 0, -5, 0, 0.5f, -10);
    inv.SetInverse(GMatrix2D(1, 2, 10, 2, 4, 20));  // determinant 0: only the translation is undone
    ExpectMatrix(inv, 1, 0, -10, 0, 1, -20);

    const GMatrix2D m(0.8f, -1.3f, 40, 0.7f, 2.1f, -15);
    inv.SetInverse(m);
    GMatrix2D product = m;
    product.Prepend(inv);
    ExpectMatrix(product, 1, 0, 0, 0, 1, 0);
    GPoint<float> p(3, -7), q, back;
    m.Transform(&q, p);
    m.TransformByInverse(&back, q);
    EXPECT_NEAR(back.x, 3, 1e-4);
    EXPECT_NEAR(back.y, -7, 1e-4);
    EXPECT_NEAR(m.GetDeterminant(), 0.8f * 2.1f + 1.3f * 0.7f, 1e-5);
    EXPECT_FALSE(m.DoesFlip());
    EXPECT_TRUE(GMatrix2D(-1, 0, 0, 0, 1, 0).DoesFlip());
}

TEST_F(GMatrix2DTest, PrependAndAppendOrder)
{
    const GMatrix2D base(1.5f, 0.25f, 3, -0.5f, 2, 7);
    const GMatrix2D t(0, -1, 5, 1, 0, -2);
    const GPoint<float> p(4, 9);
    GPoint<float> tp, expected, got;

    GMatrix2D pre = base;
    pre.Prepend(t);  // t applies first
    t.Transform(&tp, p);
    base.Transform(&expected, tp);
    pre.Transform(&got, p);
    EXPECT_NEAR(got.x, expected.x, 1e-4);
    EXPECT_NEAR(got.y, expected.y, 1e-4);

    GMatrix2D app = base;
    app.Append(t);  // t applies after
    base.Transform(&tp, p);
    t.Transform(&expected, tp);
    app.Transform(&got, p);
    EXPECT_NEAR(got.x, expected.x, 1e-4);
    EXPECT_NEAR(got.y, expected.y, 1e-4);

    GPoint<float> v;
    base.TransformVector(&v, GPoint<float>(1, 0));
    EXPECT_FLOAT_EQ(v.x, 1.5f);
    EXPECT_FLOAT_EQ(v.y, -0.5f);

    GMatrix2D lerp;
    lerp.SetLerp(GMatrix2D(), GMatrix2D(3, 2, 10, 4, 5, -10), 0.5f);
    ExpectMatrix(lerp, 2, 1, 5, 2, 3, -5);
}

TEST_F(GMatrix2DTest, EncloseAndParallelograms)
{
    const GMatrix2D rot90(0, -1, 0, 1, 0, 0);
    GRect<float> r;
    rot90.EncloseTransform(&r, GRect<float>(0, 0, 10, 20));
    EXPECT_FLOAT_EQ(r.Left, -20);
    EXPECT_FLOAT_EQ(r.Top, 0);
    EXPECT_FLOAT_EQ(r.Right, 0);
    EXPECT_FLOAT_EQ(r.Bottom, 10);

    GMatrix2D m;
    const float dst[6] = {0, 0, 2, 0, 2, 3};
    m.SetRectToParl(0, 0, 1, 1, dst);
    GPoint<float> p;
    m.Transform(&p, GPoint<float>(1, 1));
    EXPECT_NEAR(p.x, 2, 1e-5);
    EXPECT_NEAR(p.y, 3, 1e-5);
    m.Transform(&p, GPoint<float>(0, 1));
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 3, 1e-5);

    // Three corners land on three corners.
    const float src[6] = {10, 10, 30, 12, 14, 40}, to[6] = {-5, 0, 5, 1, -4, 9};
    m.SetParlToParl(src, to);
    for (int i = 0; i < 3; ++i) {
        m.Transform(&p, GPoint<float>(src[2 * i], src[2 * i + 1]));
        EXPECT_NEAR(p.x, to[2 * i], 1e-3);
        EXPECT_NEAR(p.y, to[2 * i + 1], 1e-3);
    }
    m.SetParlToRect(to, 0, 0, 100, 50);
    m.Transform(&p, GPoint<float>(to[4], to[5]));
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 50, 1e-3);

    const float flat[6] = {0, 0, 1, 1, 2, 2};  // degenerate source: the inverse undoes the translation only
    m.SetParlToParl(flat, to);
    GMatrix2D s;
    s.SetInverse(GMatrix2D(1, 2, 0, 1, 2, 0));
    s.Append(GMatrix2D(10, 1, -5, 1, 9, 0));
    ExpectMatrix(m, s.M[0][0], s.M[0][1], s.M[0][2], s.M[1][0], s.M[1][1], s.M[1][2]);
}

TEST_F(GMatrix2DTest, ValidityRotationScaleFormat)
{
    EXPECT_TRUE(GMatrix2D().IsValid());
    EXPECT_TRUE(GMatrix2D(3.4028235e38f, 0, 0, 0, 1, 0).IsValid());
    for (int i = 0; i < 6; ++i) {
        GMatrix2D m;
        (&m.M[0][0])[i] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(m.IsValid());
        (&m.M[0][0])[i] = -std::numeric_limits<float>::infinity();
        EXPECT_FALSE(m.IsValid());
    }
    EXPECT_EQ(GMatrix2D().GetRotation(), 0.0f);
    EXPECT_FLOAT_EQ(GMatrix2D(0, -1, 0, 1, 0, 0).GetRotation(), float(M_PI / 2));
    const GMatrix2D scaled(3, 0, 0, 4, 2, 0);
    EXPECT_FLOAT_EQ(scaled.GetXScale(), 5);
    EXPECT_FLOAT_EQ(scaled.GetYScale(), 2);
    EXPECT_FLOAT_EQ(scaled.GetMaxScale(), 5);
    EXPECT_EQ(GMatrix2D::Identity.M[0][0], 1.0f);
    EXPECT_EQ(GMatrix2D::Identity.M[1][2], 0.0f);

    char buf[512];
    const unsigned n = GMatrix2D(1, 0, 200, 0, 1, 40).Format(buf);
    EXPECT_STREQ(buf, "| 1.0000 0.0000 10.0000 |\n| 0.0000 1.0000 2.0000 |\n");
    EXPECT_EQ(n, strlen(buf));
}

TEST_F(GColorTest, Blend)
{
    const GColor black(0, 0, 0, 0), white(255, 255, 255, 255);
    EXPECT_EQ(GColor::Blend(black, white, 0.5f).Raw, 0x80808080u);
    const GColor c1(10, 200, 30, 40), c2(250, 0, 128, 255);
    EXPECT_EQ(GColor::Blend(c1, c2, 0).Raw, c1.Raw);
    EXPECT_EQ(GColor::Blend(c1, c2, 1).Raw, c2.Raw);
    EXPECT_EQ(GColor::Blend(c1, c2, 0.25f).GetRed(), 70u);      // 10 + 240/4 + 0.5 -> 70
    EXPECT_EQ(GColor::Blend(c1, c2, 2).GetRed(), 490u & 0xFF);  // beyond 1: the low 8 bits
}

TEST_F(GColorTest, IntegerHsv)
{
    const struct {
        int H, S, V;
        unsigned R, G, B;
    } rows[] = {
        {0, 255, 255, 255, 0, 0},    {120, 255, 255, 0, 255, 0},    {240, 255, 255, 0, 0, 255},
        {720, 255, 255, 255, 0, 0},  {-1, 255, 200, 200, 200, 200}, {60, 0, 77, 77, 77, 77},
        {60, 255, 255, 255, 255, 0}, {300, 255, 255, 255, 0, 255},  {30, 255, 255, 255, 128, 0},
    };
    for (const auto& r : rows) {
        GColor c(1, 2, 3, 0x5A);
        c.SetHSV(r.H, r.S, r.V);
        EXPECT_EQ(c.GetRed(), r.R) << r.H;
        EXPECT_EQ(c.GetGreen(), r.G) << r.H;
        EXPECT_EQ(c.GetBlue(), r.B) << r.H;
        EXPECT_EQ(c.GetAlpha(), 0x5Au);
    }
    // Against a double-precision conversion: within one step everywhere.
    for (int h = 0; h < 360; h += 7)
        for (int s = 0; s <= 255; s += 17)
            for (int v = 0; v <= 255; v += 15) {
                GColor c;
                c.SetHSV(h, s, v);
                const double hh = h / 60.0, ss = s / 255.0, vv = v;
                const int i = int(hh);
                const double f = hh - i, p = vv * (1 - ss), q = vv * (1 - ss * f), t = vv * (1 - ss * (1 - f));
                const double ref[6][3] = {{vv, t, p}, {q, vv, p}, {p, vv, t}, {p, q, vv}, {t, p, vv}, {vv, p, q}};
                EXPECT_NEAR(c.GetRed(), ref[i][0], 1.0) << h << " " << s << " " << v;
                EXPECT_NEAR(c.GetGreen(), ref[i][1], 1.0) << h << " " << s << " " << v;
                EXPECT_NEAR(c.GetBlue(), ref[i][2], 1.0) << h << " " << s << " " << v;
            }

    const struct {
        unsigned R, G, B;
        int H, S, V;
    } get[] = {
        {255, 0, 0, 0, 255, 255},   {0, 0, 0, 0, 0, 0},          {255, 255, 255, 0, 0, 255}, {0, 0, 255, 240, 255, 255},
        {0, 255, 0, 120, 255, 255}, {255, 255, 0, 60, 255, 255}, {255, 0, 1, 360, 255, 255},
    };
    for (const auto& g : get) {
        int h, s, v;
        GColor(g.R, g.G, g.B).GetHSV(&h, &s, &v);
        EXPECT_EQ(h, g.H) << g.R << " " << g.G << " " << g.B;
        EXPECT_EQ(s, g.S);
        EXPECT_EQ(v, g.V);
    }
}

TEST_F(GColorTest, FloatHsvAndHsi)
{
    GColor c(0, 0, 0, 7);
    c.SetHSV(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(c.Raw, GColor(255, 0, 0, 7).Raw);
    c.SetHSV(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(c.Raw, GColor(255, 0, 0, 7).Raw);
    c.SetHSV(0.5f, 0.0f, 0.5f);
    EXPECT_EQ(c.Raw, GColor(127, 127, 127, 7).Raw);
    float h, s, v;
    GColor(0, 0, 255).GetHSV(&h, &s, &v);
    EXPECT_FLOAT_EQ(h, 4.0f / 6);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(v, 1);
    GColor(255, 0, 128).GetHSV(&h, &s, &v);
    EXPECT_GT(h, 0.9f);  // negative sector wraps into 0..1

    double r, g, b;
    for (double i : {0.0, 0.3, 1.0}) {
        GColor::ConvertHSIToRGB(0, 0.8, i, &r, &g, &b);
        EXPECT_EQ(r, i);
        EXPECT_EQ(g, i);
        EXPECT_EQ(b, i);
    }
    double hh, ss, ii;
    GColor::ConvertRGBToHSI(0.4, 0.4, 0.4, &hh, &ss, &ii);
    EXPECT_EQ(hh, 0);
    EXPECT_NEAR(ii, 0.4, 1e-12);
    GColor::ConvertRGBToHSI(0, 0, 0, &hh, &ss, &ii);
    EXPECT_EQ(ss, 1);
    GColor::ConvertRGBToHSI(1, 0, 0, &hh, &ss, &ii);  // green equals blue: the full turn
    EXPECT_NEAR(hh, 2 * M_PI, 1e-12);
    GColor::ConvertRGBToHSI(0, 1, 0, &hh, &ss, &ii);
    EXPECT_NEAR(hh, 2 * M_PI / 3, 1e-12);
    GColor::ConvertRGBToHSI(0, 0, 1, &hh, &ss, &ii);
    EXPECT_NEAR(hh, 4 * M_PI / 3, 1e-12);

    // RGB -> HSI -> RGB comes back in every sector.
    std::mt19937 rng(142);
    for (int n = 0; n < 2000; ++n) {
        const double in[3] = {(rng() % 256) / 255.0, (rng() % 256) / 255.0, (rng() % 256) / 255.0};
        GColor::ConvertRGBToHSI(in[0], in[1], in[2], &hh, &ss, &ii);
        GColor::ConvertHSIToRGB(hh, ss, ii, &r, &g, &b);
        if (in[0] == in[1] && in[1] == in[2]) continue;
        EXPECT_NEAR(r, in[0], 1e-9);
        EXPECT_NEAR(g, in[1], 1e-9);
        EXPECT_NEAR(b, in[2], 1e-9);
    }
    GColor x(200, 100, 50, 33);
    float fh, fs, fi;
    x.GetHSI(&fh, &fs, &fi);
    GColor y(0, 0, 0, 99);
    y.SetHSI(fh, fs, fi);
    EXPECT_EQ(y.GetAlpha(), 99u);
    EXPECT_NEAR(y.GetRed(), 200, 1);
    EXPECT_NEAR(y.GetGreen(), 100, 1);
    EXPECT_NEAR(y.GetBlue(), 50, 1);
    int ih, is, iv;
    x.GetHSI(&ih, &is, &iv);
    EXPECT_EQ(ih, int(std::trunc(fh * 360.0f)));
    EXPECT_EQ(is, int(std::trunc(fs * 255.0f)));
    GColor z(0, 0, 0, 1);
    z.SetHSI(0, 0, 255);
    EXPECT_EQ(z.Raw, GColor(255, 255, 255, 1).Raw);
}

TEST_F(GColorTest, Format)
{
    char buf[512];
    EXPECT_EQ(GColor(255, 255, 255, 255).Format(buf), 22u);
    EXPECT_STREQ(buf, "RGBA: 255 255 255 255\n");
    GColor(1, 2, 3, 0).Format(buf);
    EXPECT_STREQ(buf, "RGBA: 1 2 3 0\n");
}

}  // namespace
