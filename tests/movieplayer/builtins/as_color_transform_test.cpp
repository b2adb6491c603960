// ColorTransform: construction rules, channel and rgb properties, concat
// against a per-channel reference, texts and wrong this.
#include <cmath>
#include <limits>
#include <random>

#include "movieplayer/builtins/as_color_transform.h"
#include "tests/movieplayer/builtins/geom_fixture.h"

namespace {

const char* const CtNames[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
const char CtIdentityText[] =
    "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
    "blueOffset=0, alphaOffset=0)";

class ColorTransformTest : public GeomClassTest {
protected:
    GASValue Ct(std::vector<double> v) { return NewNums("ColorTransform", std::move(v)); }
    void ExpectChannels(const GASValue& ct, const double (&want)[8])
    {
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(SameBits(Num(ct, CtNames[i]), want[i])) << CtNames[i] << ": " << Num(ct, CtNames[i]);
    }
    std::string Text(const GASValue& ct) { return Str(Invoke(ct, "toString")); }
};

TEST_F(ColorTransformTest, Construction)
{
    EXPECT_EQ(Text(New("ColorTransform")), CtIdentityText);
    EXPECT_EQ(Text(Ct({2, 2, 2, 2, 10, 10, 10})), CtIdentityText);
    ExpectChannels(Ct({0.5, 0.25, 2, 3, 4, 5, 6, 7, 99}), {0.5, 0.25, 2, 3, 4, 5, 6, 7});
    // Values are stored as floats, never clamped.
    GASValue big = Ct({1e40, -1, std::nan(""), 0.1, 300, -300, 1e6, -0.5});
    ExpectChannels(big, {std::numeric_limits<double>::infinity(), -1, std::nan(""), 0.10000000149011612, 300, -300,
                         1e6, -0.5});
    // A plain call changes nothing and yields undefined.
    EXPECT_TRUE(Call(Ctor("ColorTransform"), nullptr, {GASValue(1)}).IsUndefined());
    GASValue plain = Plain({});
    EXPECT_TRUE(Call(Ctor("ColorTransform"), plain.ToObject(Env()), {}).IsUndefined());
}

TEST_F(ColorTransformTest, ChannelAndRgbProperties)
{
    EXPECT_EQ(Num(Ct({0.5, 1, 1, 1, 255, 0, 0, 0}), "rgb"), 0xFF0000);

    GASValue c = Ct({1, 1, 1, 1, 0, 0, 0, 9});
    Set(c, "rgb", GASValue(0x123456));
    ExpectChannels(c, {0, 0, 0, 1, 0x12, 0x34, 0x56, 9});
    EXPECT_EQ(Num(c, "rgb"), 0x123456);

    const GASValue cleared[] = {GASValue(std::nan("")), GASValue(std::numeric_limits<double>::infinity()), S("blue"),
                                GASValue(1e300)};
    for (const GASValue& v : cleared) {
        GASValue t = Ct({2, 2, 2, 2, 7, 7, 7, 7});
        Set(t, "rgb", v);
        ExpectChannels(t, {0, 0, 0, 2, 0, 0, 0, 7});
    }
    GASValue n = New("ColorTransform");
    Set(n, "rgb", GASValue(-1));
    ExpectChannels(n, {0, 0, 0, 1, 255, 255, 255, 0});
    EXPECT_EQ(Num(n, "rgb"), 16777215);
    Set(n, "rgb", GASValue(0x1ABCDEF.8p0));  // above 24 bits and fractional
    ExpectChannels(n, {0, 0, 0, 1, 0xAB, 0xCD, 0xEF, 0});

    // rgb read over offsets outside a byte.
    struct Case {
        double r, g, b;
        double rgb;
    } cases[] = {{300, 0, 0, 44 << 16},      {40000, 0, 0, 0},  {-1, 0, 0, 0xFF0000}, {0, 255.9, 0, 0xFF00},
                 {0, 0, -32768.5, 0},         {0, 0, -32769, 0}, {0, 0, 32767.9, 0xFF}, {std::nan(""), 1, 2, 0x102},
                 {-std::numeric_limits<double>::infinity(), 0, 1, 1}};
    for (const Case& k : cases) {
        GASValue t = Ct({1, 1, 1, 1, k.r, k.g, k.b, 0});
        EXPECT_EQ(Num(t, "rgb"), k.rgb) << k.r << " " << k.g << " " << k.b;
    }

    GASValue m = New("ColorTransform");
    Set(m, "redMultiplier", GASValue(0.1));
    EXPECT_EQ(Num(m, "redMultiplier"), 0.10000000149011612);
    EXPECT_EQ(Text(m),
              "(redMultiplier=0.10000000149012, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, "
              "greenOffset=0, blueOffset=0, alphaOffset=0)");
    Set(m, "alphaOffset", S("12"));
    EXPECT_EQ(Num(m, "alphaOffset"), 12);
    // Other letter case is an ordinary member.
    Set(m, "RedMultiplier", GASValue(5));
    EXPECT_EQ(Num(m, "RedMultiplier"), 5);
    EXPECT_EQ(Num(m, "redMultiplier"), 0.10000000149011612);
    // The prototype answers its plain members.
    EXPECT_EQ(Get(GASValue(Proto("ColorTransform")), "redMultiplier").GetType(), GASValue::INTEGER);
}

TEST_F(ColorTransformTest, ConcatMatchesChannelReference)
{
    GASValue a = Ct({2, 2, 2, 2, 10, 10, 10, 10});
    Invoke(a, "concat", {Ct({0.5, 0.5, 0.5, 0.5, 4, 4, 4, 4})});
    ExpectChannels(a, {1, 1, 1, 1, 18, 18, 18, 18});

    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int i = 0; i < 100; ++i) {
        double t[8], s[8];
        for (int k = 0; k < 8; ++k) t[k] = u(gen) * (k < 4 ? 1 : 100), s[k] = u(gen) * (k < 4 ? 1 : 100);
        GASValue x = Ct(std::vector<double>(t, t + 8));
        GASValue y = Ct(std::vector<double>(s, s + 8));
        Invoke(x, "concat", {y});
        double want[8];
        for (int ch = 0; ch < 4; ++ch) {
            const double tm = float(t[ch]), to = float(t[ch + 4]), sm = float(s[ch]), so = float(s[ch + 4]);
            want[ch + 4] = float(float(tm * so) + to);
            want[ch] = float(tm * sm);
        }
        ExpectChannels(x, want);
    }

    // A plain object: missing members convert from undefined (NaN).
    GASValue p = Ct({2, 1, 1, 1, 0, 0, 0, 0});
    Invoke(p, "concat", {Plain({{"redMultiplier", GASValue(3)}})});
    const double nan = std::nan("");
    ExpectChannels(p, {6, nan, nan, nan, nan, nan, nan, nan});

    const GASValue ignored[] = {GASValue(5), S("x"), GASValue(true), GASValue(), GASValue::Null()};
    for (const GASValue& v : ignored) {
        GASValue q = Ct({2, 2, 2, 2, 1, 1, 1, 1});
        Invoke(q, "concat", {v});
        ExpectChannels(q, {2, 2, 2, 2, 1, 1, 1, 1});
    }
    EXPECT_EQ(ErrorCount("ColorTransform"), 0u);
}

TEST_F(ColorTransformTest, WrongThis)
{
    GASValue p = NewNums("Point", {1, 2});
    EXPECT_TRUE(InvokeOn("ColorTransform", "toString", p.ToObject(Env())).IsUndefined());
    EXPECT_TRUE(InvokeOn("ColorTransform", "concat", p.ToObject(Env()), {New("ColorTransform")}).IsUndefined());
    EXPECT_EQ(ErrorCount("ColorTransform"), 2u);
    // concat checks this only once its argument is an object.
    InvokeOn("ColorTransform", "concat", nullptr, {GASValue(1)});
    EXPECT_EQ(ErrorCount("ColorTransform"), 2u);
}

}  // namespace
