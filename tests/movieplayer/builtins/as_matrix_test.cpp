// Matrix: every method over seeded matrices (singular ones among them)
// against a reference written from the formulas with float rounding after
// each operation, inverse times matrix near the identity, the texts, and
// the argument and this rules.
#include <cmath>
#include <limits>
#include <random>

#include "movieplayer/builtins/as_matrix.h"
#include "movieplayer/builtins/as_point.h"
#include "tests/movieplayer/builtins/geom_fixture.h"

namespace {

// Single-precision rounding of a double result: one operation on floats
// done in double and rounded once gives the float operation's result.
double MxF(double v)
{
    return double(float(v));
}

struct MxRef {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    MxRef Rounded() const { return {MxF(a), MxF(b), MxF(c), MxF(d), MxF(tx), MxF(ty)}; }
    // this followed by m.
    MxRef Then(const MxRef& m) const
    {
        return {MxF(MxF(m.a * a) + MxF(m.c * b)),         MxF(MxF(m.b * a) + MxF(m.d * b)),
                MxF(MxF(m.a * c) + MxF(m.c * d)),         MxF(MxF(m.b * c) + MxF(m.d * d)),
                MxF(MxF(MxF(m.a * tx) + MxF(m.c * ty)) + m.tx), MxF(MxF(MxF(m.b * tx) + MxF(m.d * ty)) + m.ty)};
    }
    MxRef Inverse() const
    {
        const double det = a * d - b * c;
        if (det == 0) return {1, 0, 0, 1, -tx, -ty};
        const double k = 1 / det;
        MxRef r{MxF(d * k), MxF(-b * k), MxF(-c * k), MxF(a * k), 0, 0};
        r.tx = MxF(-(r.a * tx + r.c * ty));
        r.ty = MxF(-(r.b * tx + r.d * ty));
        return r;
    }
    static MxRef Rotation(double angle)
    {
        const float f = float(angle);
        const double s = ::sinf(f), k = ::cosf(f);
        return {k, s, -s, k, 0, 0};
    }
};

class MatrixTest : public GeomClassTest {
protected:
    GASValue M(const MxRef& r) { return NewNums("Matrix", {r.a, r.b, r.c, r.d, r.tx, r.ty}); }
    void ExpectMatrix(const GASValue& m, const MxRef& want, const char* what)
    {
        const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
        const double values[] = {want.a, want.b, want.c, want.d, want.tx, want.ty};
        for (int i = 0; i < 6; ++i) {
            const GASValue v = GetRaw(m, names[i]);
            EXPECT_EQ(v.GetType(), GASValue::NUMBER) << what << " " << names[i];
            const double got = v.ToNumber(Env());
            EXPECT_TRUE(got == values[i] || (std::isnan(got) && std::isnan(values[i])))
                << what << " " << names[i] << ": " << got << " vs " << values[i];
        }
    }
    std::string Text(const GASValue& m) { return Str(Invoke(m, "toString")); }
};

// Random matrices: plain ones, then singular and degenerate shapes.
std::vector<MxRef> MatrixSamples()
{
    std::mt19937_64 gen(71);
    std::uniform_real_distribution<double> u(-10, 10);
    std::vector<MxRef> v;
    for (int i = 0; i < 200; ++i) {
        MxRef r{u(gen), u(gen), u(gen), u(gen), u(gen) * 100, u(gen) * 100};
        switch (i % 8) {
        case 1: r.a = r.b = r.c = r.d = 0; break;                     // all zero
        case 2: r.c = r.a * 2; r.d = r.b * 2; break;                  // rank one
        case 3: r.b = 0; r.d = 0; break;                              // a zero row
        case 4: r.a = 1e-20; r.d = 1e-20; r.b = r.c = 0; break;       // tiny determinant
        default: break;
        }
        v.push_back(r);
    }
    return v;
}

TEST_F(MatrixTest, MethodsMatchFloatReference)
{
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> u(-4, 4);
    const std::vector<MxRef> samples = MatrixSamples();
    for (size_t i = 0; i < samples.size(); ++i) {
        const MxRef& r = samples[i];
        const MxRef f = r.Rounded();
        SCOPED_TRACE(i);

        GASValue clone = Invoke(M(r), "clone");
        ExpectMatrix(clone, f, "clone");

        const MxRef other = samples[(i * 7 + 3) % samples.size()];
        GASValue m = M(r);
        Invoke(m, "concat", {M(other)});
        ExpectMatrix(m, f.Then(other.Rounded()), "concat");

        m = M(r);
        Invoke(m, "invert");
        ExpectMatrix(m, f.Inverse(), "invert");

        const double angle = u(gen);
        m = M(r);
        Invoke(m, "rotate", {GASValue(angle)});
        ExpectMatrix(m, f.Then(MxRef::Rotation(angle)), "rotate");

        const double sx = u(gen), sy = u(gen);
        m = M(r);
        Invoke(m, "scale", {GASValue(sx), GASValue(sy)});
        const double fsx = MxF(sx), fsy = MxF(sy);
        ExpectMatrix(m, {MxF(f.a * fsx), MxF(f.b * fsy), MxF(f.c * fsx), MxF(f.d * fsy), MxF(f.tx * fsx), MxF(f.ty * fsy)},
                     "scale");

        m = M(r);
        Invoke(m, "translate", {GASValue(sx * 100), GASValue(sy)});
        ExpectMatrix(m, {f.a, f.b, f.c, f.d, MxF(f.tx + MxF(sx * 100)), MxF(f.ty + fsy)}, "translate");

        const double rot = u(gen), tx = u(gen) * 50, ty = u(gen) * 50;
        const double s = ::sinf(float(rot)), k = ::cosf(float(rot));
        m = M(r);
        Invoke(m, "createBox", {GASValue(sx), GASValue(sy), GASValue(rot), GASValue(tx), GASValue(ty)});
        ExpectMatrix(m, {MxF(fsx * k), MxF(fsy * s), MxF(-fsx * s), MxF(fsy * k), MxF(tx), MxF(ty)}, "createBox");

        const double w = std::fabs(sx) * 300, h = std::fabs(sy) * 300;
        const double gsx = MxF(MxF(w) * 0.0006103515625), gsy = MxF(MxF(h) * 0.0006103515625);
        m = M(r);
        Invoke(m, "createGradientBox", {GASValue(w), GASValue(h), GASValue(rot), GASValue(tx), GASValue(ty)});
        ExpectMatrix(m,
                     {MxF(gsx * k), MxF(gsy * s), MxF(-gsx * s), MxF(gsy * k), MxF(MxF(tx) + MxF(MxF(w) * 0.5)),
                      MxF(MxF(ty) + MxF(MxF(h) * 0.5))},
                     "createGradientBox");

        const double px = u(gen) * 10, py = u(gen) * 10;
        GASValue p = NewNums("Point", {px, py});
        GASValue t = Invoke(M(r), "transformPoint", {p});
        EXPECT_EQ(Num(t, "x"), (f.tx + f.a * px) + f.c * py);
        EXPECT_EQ(Num(t, "y"), (f.ty + f.b * px) + f.d * py);
        GASValue dt = Invoke(M(r), "deltaTransformPoint", {p});
        EXPECT_EQ(Num(dt, "x"), f.c * py + f.a * px);
        EXPECT_EQ(Num(dt, "y"), f.d * py + f.b * px);

        m = M(r);
        Invoke(m, "identity");
        ExpectMatrix(m, MxRef{}, "identity");
    }
}

TEST_F(MatrixTest, InverseTimesMatrixIsNearIdentity)
{
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> scale(0.5, 2), angle(-3.2, 3.2), shift(-10, 10);
    for (int i = 0; i < 100; ++i) {
        GASValue m = New("Matrix");
        Invoke(m, "createBox", {GASValue(scale(gen)), GASValue(scale(gen)), GASValue(angle(gen)), GASValue(shift(gen)),
                                GASValue(shift(gen))});
        GASValue inv = Invoke(m, "clone");
        Invoke(inv, "invert");
        Invoke(inv, "concat", {m});
        const double want[] = {1, 0, 0, 1, 0, 0};
        const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(Num(inv, names[k]), want[k], 1e-5) << i << " " << names[k];
    }
}

TEST_F(MatrixTest, TextsAndConstruction)
{
    EXPECT_EQ(Text(New("Matrix")), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    EXPECT_EQ(Str(InvokeOn("Matrix", "toString", Proto("Matrix"))), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    EXPECT_EQ(Str(InvokeOn("Matrix", "valueOf", Proto("Matrix"))), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
    // Once any argument is given, the missing ones stay undefined.
    EXPECT_EQ(Text(New("Matrix", {GASValue(2)})), "(a=2, b=undefined, c=undefined, d=undefined, tx=undefined, ty=undefined)");
    GASValue x = New("Matrix", {S("x"), GASValue(0), GASValue(0), GASValue(1), GASValue(0), GASValue(0)});
    EXPECT_EQ(Text(x), "(a=x, b=0, c=0, d=1, tx=0, ty=0)");
    GASValue xc = Invoke(x, "clone");
    EXPECT_TRUE(std::isnan(Num(xc, "a")));
    EXPECT_EQ(Text(xc), "(a=NaN, b=0, c=0, d=1, tx=0, ty=0)");
    // Extra arguments are ignored; a plain call also makes a Matrix.
    GASValue plain = Call(Ctor("Matrix"), nullptr, {GASValue(1), GASValue(2), GASValue(3), GASValue(4), GASValue(5),
                                                    GASValue(6), GASValue(7)});
    EXPECT_EQ(Text(plain), "(a=1, b=2, c=3, d=4, tx=5, ty=6)");
    // A deleted member prints its default; an object member goes through
    // its primitive.
    GASValue d = New("Matrix");
    d.ToObject(Env())->DeleteMember(Env()->GetSC(), N("tx"));
    Set(d, "a", Plain({}));
    EXPECT_EQ(Text(d), "(a=[object Object], b=0, c=0, d=1, tx=0, ty=0)");

    GASValue m = New("Matrix");
    Set(m, "a", GASValue(0.1));
    GASValue c = Invoke(m, "clone");
    EXPECT_EQ(Num(c, "a"), 0.10000000149011612);
    EXPECT_EQ(Text(c), "(a=0.10000000149012, b=0, c=0, d=1, tx=0, ty=0)");
}

TEST_F(MatrixTest, EdgeCases)
{
    GASValue r = New("Matrix");
    Invoke(r, "rotate", {GASValue(3.141592653589793 / 2)});
    EXPECT_EQ(Num(r, "a"), -4.371138828673793e-08);
    EXPECT_EQ(Num(r, "d"), -4.371138828673793e-08);
    EXPECT_EQ(Text(r), "(a=-4.3711388286738e-08, b=1, c=-1, d=-4.3711388286738e-08, tx=0, ty=0)");

    GASValue s = NewNums("Matrix", {0, 0, 0, 0, 5, -3});
    Invoke(s, "invert");
    EXPECT_EQ(Text(s), "(a=1, b=0, c=0, d=1, tx=-5, ty=3)");

    GASValue g = New("Matrix");
    Invoke(g, "createGradientBox", {GASValue(1638.4), GASValue(1638.4)});
    EXPECT_EQ(Num(g, "a"), 1);
    EXPECT_EQ(Num(g, "d"), 1);
    EXPECT_EQ(Num(g, "tx"), 819.2000122070312);
    EXPECT_EQ(Text(g), "(a=1, b=0, c=0, d=1, tx=819.20001220703, ty=819.20001220703)");

    GASValue b = New("Matrix");
    Invoke(b, "createBox", {GASValue(2), GASValue(3)});
    EXPECT_EQ(Text(b), "(a=2, b=0, c=0, d=3, tx=0, ty=0)");
    EXPECT_TRUE(std::signbit(Num(b, "c")));

    // Too few arguments change nothing.
    const char* one[] = {"translate", "scale", "createBox", "createGradientBox"};
    for (const char* name : one) {
        GASValue t = NewNums("Matrix", {2, 0, 0, 2, 1, 1});
        Invoke(t, name, {GASValue(5)});
        EXPECT_EQ(Text(t), "(a=2, b=0, c=0, d=2, tx=1, ty=1)") << name;
    }
    GASValue t = NewNums("Matrix", {2, 0, 0, 2, 1, 1});
    Invoke(t, "rotate");
    Invoke(t, "concat");
    Invoke(t, "concat", {GASValue(5)});
    Invoke(t, "concat", {Plain({{"a", GASValue(2)}})});
    EXPECT_EQ(Text(t), "(a=2, b=0, c=0, d=2, tx=1, ty=1)");

    // concat applies this first, then the argument.
    GASValue first = NewNums("Matrix", {2, 0, 0, 2, 0, 0});
    Invoke(first, "concat", {NewNums("Matrix", {1, 0, 0, 1, 10, 0})});
    EXPECT_EQ(Text(first), "(a=2, b=0, c=0, d=2, tx=10, ty=0)");

    GASValue mp = NewNums("Matrix", {1, 0, 0, 1, 10, 20});
    EXPECT_TRUE(Invoke(mp, "transformPoint", {Plain({{"x", GASValue(1)}, {"y", GASValue(2)}})}).IsUndefined());
    EXPECT_TRUE(Invoke(mp, "deltaTransformPoint", {GASValue(3)}).IsUndefined());
    GASValue p = Invoke(mp, "transformPoint", {NewNums("Point", {1, 2})});
    EXPECT_EQ(Str(Invoke(p, "toString")), "(x=11, y=22)");
}

TEST_F(MatrixTest, WrongThis)
{
    GASValue p = NewNums("Point", {1, 2});
    const char* methods[] = {"clone",    "concat", "createBox", "createGradientBox", "deltaTransformPoint",
                             "identity", "invert", "rotate",    "scale",             "toString",
                             "transformPoint", "translate", "valueOf"};
    for (const char* name : methods)
        EXPECT_TRUE(InvokeOn("Matrix", name, p.ToObject(Env()), {GASValue(1), GASValue(1)}).IsUndefined()) << name;
    InvokeOn("Matrix", "identity", nullptr);
    EXPECT_EQ(ErrorCount("Matrix"), 14u);
    EXPECT_EQ(Str(Invoke(p, "toString")), "(x=1, y=2)");
}

}  // namespace
