// Point: construction and toString texts, the computed length, arithmetic
// with NaN results for unusable arguments, the statics, and wrong this.
#include <cmath>
#include <limits>

#include "movieplayer/builtins/as_point.h"
#include "tests/movieplayer/builtins/geom_fixture.h"

namespace {

const double PtNaN = std::numeric_limits<double>::quiet_NaN();

class PointTest : public GeomClassTest {
protected:
    GASValue P(double x, double y) { return NewNums("Point", {x, y}); }
    void ExpectXY(const GASValue& p, double x, double y)
    {
        ASSERT_TRUE(p.IsObject());
        EXPECT_EQ(p.ToObject(Env())->GetObjectType(), GASObjectInterface::Object_Point);
        EXPECT_TRUE(SameBits(Num(p, "x"), x)) << Num(p, "x") << " vs " << x;
        EXPECT_TRUE(SameBits(Num(p, "y"), y)) << Num(p, "y") << " vs " << y;
    }
};

TEST_F(PointTest, ConstructionAndText)
{
    EXPECT_EQ(Str(Invoke(New("Point"), "toString")), "(x=0, y=0)");
    EXPECT_EQ(GetRaw(New("Point"), "x").GetType(), GASValue::INTEGER);
    EXPECT_EQ(Str(Invoke(New("Point", {GASValue(5)}), "toString")), "(x=5, y=undefined)");
    EXPECT_EQ(Str(Invoke(P(1.0 / 3, -2.5e10), "toString")), "(x=0.333333, y=-2.5e+10)");
    EXPECT_EQ(Str(Invoke(P(PtNaN, -std::numeric_limits<double>::infinity()), "toString")), "(x=NaN, y=-Infinity)");
    // Called as a plain function it still makes a Point.
    GASValue plain = Call(Ctor("Point"), nullptr, {GASValue(7), GASValue(8)});
    ExpectXY(plain, 7, 8);
    // The prototype has no coordinates and a plain length member.
    EXPECT_EQ(Str(InvokeOn("Point", "toString", Proto("Point"))), "(x=undefined, y=undefined)");
    EXPECT_EQ(Get(GASValue(Proto("Point")), "length").GetType(), GASValue::INTEGER);
    EXPECT_EQ(Num(GASValue(Proto("Point")), "length"), 0);
}

TEST_F(PointTest, LengthIsComputedFromCurrentMembers)
{
    GASValue p = P(3, 4);
    EXPECT_EQ(Num(p, "length"), 5);
    Set(p, "x", S("6"));
    Set(p, "y", S("8"));
    EXPECT_EQ(Num(p, "length"), 10);
    // A write creates a member reads never see; other letter case is ordinary.
    Set(p, "length", GASValue(99));
    EXPECT_EQ(Num(p, "length"), 10);
    // Strings survive clone; the clone's length still converts them.
    GASValue s = New("Point", {S("3"), S("4")});
    GASValue c = Invoke(s, "clone");
    EXPECT_TRUE(GetRaw(c, "x").IsString());
    EXPECT_EQ(Num(c, "length"), 5);
}

TEST_F(PointTest, ArithmeticAgainstDoubleReference)
{
    struct Case {
        double ax, ay, bx, by;
    } cases[] = {{1, 2, 10, 20}, {-1.5, 0.25, 1e300, -1e300}, {0.1, 0.2, 0.3, 0.7}, {PtNaN, 1, 2, 3}};
    for (const Case& k : cases) {
        ExpectXY(Invoke(P(k.ax, k.ay), "add", {Plain({{"x", GASValue(k.bx)}, {"y", GASValue(k.by)}})}), k.ax + k.bx,
                 k.ay + k.by);
        ExpectXY(Invoke(P(k.ax, k.ay), "subtract", {P(k.bx, k.by)}), k.ax - k.bx, k.ay - k.by);
        GASValue o = P(k.ax, k.ay);
        Invoke(o, "offset", {GASValue(k.bx), GASValue(k.by)});
        ExpectXY(o, k.ax + k.bx, k.ay + k.by);
    }
    // Without a usable argument: a NaN Point, this untested.
    for (const std::vector<GASValue>& args : {std::vector<GASValue>{}, {GASValue(5)}, {S("p")}, {GASValue::Null()}}) {
        ExpectXY(Invoke(P(1, 2), "add", args), PtNaN, PtNaN);
        ExpectXY(InvokeOn("Point", "subtract", nullptr, args), PtNaN, PtNaN);
    }
    EXPECT_EQ(ErrorCount("Point"), 0u);
    // offset with one argument: dy is undefined, NaN from version 7, 0 below.
    GASValue o = P(1, 2);
    Invoke(o, "offset", {GASValue(1)});
    ExpectXY(o, 2, PtNaN);
}

TEST_F(PointTest, NormalizeAndEquals)
{
    GASValue z = P(0, 0);
    Invoke(z, "normalize", {GASValue(1)});
    ExpectXY(z, PtNaN, PtNaN);
    GASValue p = P(3, 4);
    Invoke(p, "normalize", {GASValue(10)});
    ExpectXY(p, 6, 8);
    GASValue q = P(3, 4);
    Invoke(q, "normalize", {GASValue(-5)});
    ExpectXY(q, -3, -4);
    GASValue r = P(3, 4);
    Invoke(r, "normalize");
    ExpectXY(r, PtNaN, PtNaN);

    EXPECT_FALSE(Invoke(P(1, 2), "equals", {Plain({{"x", GASValue(1)}, {"y", GASValue(2)}})}).ToBool(Env()));
    EXPECT_TRUE(Invoke(P(1, 2), "equals", {P(1, 2)}).ToBool(Env()));
    EXPECT_TRUE(Invoke(P(1, 2), "equals", {New("Point", {S("1"), S("2")})}).ToBool(Env()));
    EXPECT_FALSE(Invoke(P(1, 2), "equals", {P(1, 3)}).ToBool(Env()));
    GASValue n = P(PtNaN, 0);
    EXPECT_FALSE(Invoke(n, "equals", {n}).ToBool(Env()));
    // No Point argument: false without looking at this.
    EXPECT_FALSE(InvokeOn("Point", "equals", nullptr).ToBool(Env()));
    EXPECT_EQ(ErrorCount("Point"), 0u);
}

TEST_F(PointTest, Statics)
{
    GASFunctionObject* ctor = Ctor("Point");
    auto Static = [&](const char* name, std::vector<GASValue> args) { return Call(Member(ctor, name), ctor, args); };
    EXPECT_EQ(Static("distance", {P(0, 0), Plain({{"x", GASValue(3)}, {"y", GASValue(4)}})}).ToNumber(Env()), 5);
    EXPECT_TRUE(Static("distance", {Plain({{"x", GASValue(0)}}), Plain({{"x", GASValue(3)}})}).IsUndefined());
    GASValue d = Static("distance", {New("Point"), GASValue(7)});
    EXPECT_TRUE(d.IsNumber() && std::isnan(d.ToNumber(Env())));
    EXPECT_TRUE(std::isnan(Static("distance", {P(1, 1)}).ToNumber(Env())));
    ExpectXY(Static("interpolate", {P(0, 0), P(10, 10), GASValue(0.25)}), 7.5, 7.5);
    ExpectXY(Static("interpolate", {P(1, 2), P(5, 9), GASValue(1.0)}), 1, 2);
    ExpectXY(Static("interpolate", {P(0, 0), P(10, 10)}), PtNaN, PtNaN);
    ExpectXY(Static("interpolate", {P(0, 0), GASValue(3), GASValue(0.5)}), PtNaN, PtNaN);
    ExpectXY(Static("polar", {GASValue(2), GASValue(0)}), 2, 0);
    ExpectXY(Static("polar", {GASValue(2), GASValue(1.0)}), 2 * std::cos(1.0), 2 * std::sin(1.0));
    ExpectXY(Static("polar", {GASValue(2)}), PtNaN, PtNaN);
    // Statics are hidden and fixed.
    EXPECT_TRUE(Shown(ctor).empty());
}

TEST_F(PointTest, WrongThisLogsAndGivesNothing)
{
    GASValue plain = Plain({{"x", GASValue(1)}, {"y", GASValue(2)}});
    GASObject* obj = plain.ToObject(Env());
    const char* methods[] = {"clone", "normalize", "offset", "toString"};
    for (const char* m : methods) EXPECT_TRUE(InvokeOn("Point", m, obj, {GASValue(1), GASValue(1)}).IsUndefined()) << m;
    EXPECT_TRUE(InvokeOn("Point", "add", obj, {P(1, 1)}).IsUndefined());
    EXPECT_TRUE(InvokeOn("Point", "equals", nullptr, {P(1, 1)}).IsUndefined());
    EXPECT_EQ(ErrorCount("Point"), 6u);
    EXPECT_EQ(Num(plain, "x"), 1);
}

}  // namespace
