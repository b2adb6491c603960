// Rectangle: containment, intersection and union against a brute-force
// scan of grid cells, the edge properties, the NaN and no-result paths, and
// texts.
#include <cmath>
#include <limits>

#include "movieplayer/builtins/as_rectangle.h"
#include "tests/movieplayer/builtins/geom_fixture.h"

namespace {

const double RtNaN = std::numeric_limits<double>::quiet_NaN();

struct RtBox {
    int x, y, w, h;
    // Whether the unit cell at (i, j) lies inside.
    bool Cell(int i, int j) const { return i >= x && i < x + w && j >= y && j < y + h; }
};

class RectangleTest : public GeomClassTest {
protected:
    GASValue R(double x, double y, double w, double h) { return NewNums("Rectangle", {x, y, w, h}); }
    GASValue R(const RtBox& b) { return R(b.x, b.y, b.w, b.h); }
    void ExpectRect(const GASValue& r, double x, double y, double w, double h)
    {
        ASSERT_TRUE(r.IsObject());
        EXPECT_EQ(r.ToObject(Env())->GetObjectType(), GASObjectInterface::Object_Rectangle);
        const double want[] = {x, y, w, h};
        const char* names[] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(SameBits(Num(r, names[i]), want[i]) || Num(r, names[i]) == want[i])
                << names[i] << ": " << Num(r, names[i]) << " vs " << want[i];
    }
    bool B(const GASValue& v) { return v.ToBool(Env()); }
    std::string Text(const GASValue& r) { return Str(Invoke(r, "toString")); }
};

TEST_F(RectangleTest, GridOperationsMatchBruteForce)
{
    // Every box with corners and sizes on a small grid, against a few fixed ones.
    std::vector<RtBox> boxes;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            for (int w = 0; w < 4; ++w)
                for (int h = 0; h < 4; h += 2) boxes.push_back({x, y, w, h});
    const RtBox fixed[] = {{1, 1, 2, 2}, {0, 0, 3, 1}, {2, 0, 1, 4}};
    for (const RtBox& f : fixed) {
        GASValue rf = R(f);
        // contains over integer and half-integer points.
        for (int i = -2; i <= 10; ++i)
            for (int j = -2; j <= 10; ++j) {
                const double px = i * 0.5, py = j * 0.5;
                const bool want = px >= f.x && px < f.x + f.w && py >= f.y && py < f.y + f.h;
                EXPECT_EQ(B(Invoke(rf, "contains", {GASValue(px), GASValue(py)})), want) << px << "," << py;
                EXPECT_EQ(B(Invoke(rf, "containsPoint", {NewNums("Point", {px, py})})), want);
            }
        for (const RtBox& b : boxes) {
            SCOPED_TRACE(testing::Message() << b.x << " " << b.y << " " << b.w << " " << b.h);
            bool any = false, inside = true;
            int minI = 100, minJ = 100, maxI = -100, maxJ = -100;
            for (int i = -1; i < 8; ++i)
                for (int j = -1; j < 8; ++j) {
                    if (b.Cell(i, j) && f.Cell(i, j)) {
                        any = true;
                        minI = std::min(minI, i), minJ = std::min(minJ, j);
                        maxI = std::max(maxI, i), maxJ = std::max(maxJ, j);
                    }
                    if (b.Cell(i, j) && !f.Cell(i, j)) inside = false;
                }
            const bool empty = b.w == 0 || b.h == 0;
            EXPECT_EQ(B(Invoke(rf, "intersects", {R(b)})), any);
            if (any)
                ExpectRect(Invoke(rf, "intersection", {R(b)}), minI, minJ, maxI - minI + 1, maxJ - minJ + 1);
            else
                ExpectRect(Invoke(rf, "intersection", {R(b)}), 0, 0, 0, 0);
            // Edges are inclusive here: an empty box counts when its extent
            // lies within, on the border included.
            const bool contained = empty ? b.x >= f.x && b.x + b.w <= f.x + f.w && b.y >= f.y && b.y + b.h <= f.y + f.h
                                         : inside;
            EXPECT_EQ(B(Invoke(rf, "containsRectangle", {R(b)})), contained);
            // Union spans both, empty boxes included.
            const int ux = std::min(f.x, b.x), uy = std::min(f.y, b.y);
            ExpectRect(Invoke(rf, "union", {R(b)}), ux, uy, std::max(f.x + f.w, b.x + b.w) - ux,
                       std::max(f.y + f.h, b.y + b.h) - uy);
        }
    }
}

TEST_F(RectangleTest, EdgeCases)
{
    EXPECT_EQ(Text(New("Rectangle")), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(Text(New("Rectangle", {GASValue(1), GASValue(2)})), "(x=1, y=2, w=undefined, h=undefined)");
    EXPECT_EQ(Text(R(0.5, 1e-7, 1.0 / 3, 1e21)), "(x=0.5, y=1e-07, w=0.33333333333333, h=1e+21)");
    EXPECT_EQ(Str(InvokeOn("Rectangle", "toString", Proto("Rectangle"))),
              "(x=undefined, y=undefined, w=undefined, h=undefined)");
    EXPECT_EQ(Num(GASValue(Proto("Rectangle")), "left"), 0);

    GASValue r = R(0, 0, 10, 10);
    EXPECT_TRUE(B(Invoke(r, "contains", {GASValue(0), GASValue(0)})));
    EXPECT_FALSE(B(Invoke(r, "contains", {GASValue(10), GASValue(5)})));
    EXPECT_FALSE(B(Invoke(r, "contains", {GASValue(5), GASValue(10)})));
    EXPECT_TRUE(B(Invoke(r, "contains", {GASValue(9.5), GASValue(9.5)})));
    EXPECT_FALSE(B(Invoke(r, "contains", {GASValue(RtNaN), GASValue(1)})));
    EXPECT_FALSE(B(Invoke(r, "contains", {GASValue(1)})));
    EXPECT_TRUE(B(Invoke(r, "containsRectangle", {r})));
    EXPECT_TRUE(B(Invoke(r, "containsRectangle", {R(10, 10, 0, 0)})));
    EXPECT_TRUE(Invoke(r, "containsRectangle", {Plain({{"x", GASValue(1)}})}).IsUndefined());
    EXPECT_TRUE(Invoke(r, "containsPoint", {Plain({{"x", GASValue(1)}})}).IsUndefined());
    EXPECT_TRUE(B(Invoke(r, "containsPoint", {Plain({{"x", GASValue(1)}, {"y", GASValue(1)}})})));
    EXPECT_FALSE(B(Invoke(r, "intersects", {R(10, 0, 5, 5)})));
    EXPECT_TRUE(B(Invoke(r, "intersects", {Plain({{"x", GASValue(5)}, {"y", GASValue(5)}, {"width", GASValue(10)},
                                                   {"height", GASValue(10)}})})));
    EXPECT_FALSE(B(Invoke(r, "intersects", {GASValue(3)})));
    ExpectRect(Invoke(r, "intersection", {R(10, 0, 5, 5)}), 0, 0, 0, 0);
    ExpectRect(Invoke(r, "union", {R(100, 100, 0, 0)}), 0, 0, 100, 100);
    ExpectRect(Invoke(r, "union"), RtNaN, RtNaN, RtNaN, RtNaN);
    ExpectRect(Invoke(r, "union", {Plain({{"y", GASValue(-5)}, {"width", GASValue(1)}, {"height", GASValue(1)}})}),
               RtNaN, -5, RtNaN, 15);

    EXPECT_FALSE(B(Invoke(R(0, 0, 10, 10), "equals", {Plain({{"x", GASValue(0)}, {"y", GASValue(0)},
                                                             {"width", GASValue(10)}, {"height", GASValue(10)}})})));
    EXPECT_TRUE(B(Invoke(R(0, 0, 10, 10), "equals", {R(0, 0, 10, 10)})));
    EXPECT_FALSE(B(Invoke(R(0, 0, 10, 10), "equals", {R(0, 0, 10, 11)})));

    GASValue e = R(0, 0, 10, 10);
    EXPECT_FALSE(B(Invoke(e, "isEmpty")));
    Set(e, "width", GASValue(-1));
    EXPECT_TRUE(B(Invoke(e, "isEmpty")));
    Set(e, "width", S("wide"));
    EXPECT_TRUE(B(Invoke(e, "isEmpty")));
    Invoke(e, "setEmpty");
    ExpectRect(e, 0, 0, 0, 0);
    EXPECT_EQ(GetRaw(e, "width").GetType(), GASValue::NUMBER);
}

TEST_F(RectangleTest, EdgeProperties)
{
    GASValue r = R(0, 0, 10, 10);
    Set(r, "left", GASValue(4));
    ExpectRect(r, 4, 0, 6, 10);
    Set(r, "right", GASValue(20));
    ExpectRect(r, 4, 0, 16, 10);
    Set(r, "size", NewNums("Point", {3, 3}));
    ExpectRect(r, 4, 0, 3, 3);
    GASValue br = Get(r, "bottomRight");
    EXPECT_EQ(Str(Invoke(br, "toString")), "(x=7, y=3)");
    EXPECT_EQ(Str(Invoke(Get(r, "topLeft"), "toString")), "(x=4, y=0)");
    EXPECT_EQ(Str(Invoke(Get(r, "size"), "toString")), "(x=3, y=3)");
    EXPECT_EQ(Num(r, "right"), 7);
    EXPECT_EQ(Num(r, "bottom"), 3);
    Set(r, "top", GASValue(1));
    Set(r, "bottom", GASValue(9));
    ExpectRect(r, 4, 1, 3, 8);
    Set(r, "topLeft", Plain({{"x", GASValue(0)}, {"y", GASValue(0)}}));
    ExpectRect(r, 0, 0, 7, 9);
    // Not an object: corners kept, members rewritten as numbers.
    GASValue s = New("Rectangle", {S("1"), S("2"), S("3"), S("4")});
    Set(s, "bottomRight", GASValue(5));
    EXPECT_EQ(GetRaw(s, "x").GetType(), GASValue::NUMBER);
    ExpectRect(s, 1, 2, 3, 4);
    // Other letter case is an ordinary member in version 7 and above.
    EXPECT_TRUE(Get(r, "LEFT").IsUndefined());
    Set(r, "LEFT", GASValue(50));
    ExpectRect(r, 0, 0, 7, 9);
    // A read-only store sets nothing.
    r.ToObject(Env())->SetMember(Env(), N("left"), GASValue(3), GASPropFlags(GASPropFlags::PropFlag_ReadOnly));
    ExpectRect(r, 0, 0, 7, 9);
}

TEST_F(RectangleTest, MovesAndInflates)
{
    GASValue r = R(1, 2, 3, 4);
    Invoke(r, "offset", {GASValue(10), GASValue(20)});
    ExpectRect(r, 11, 22, 3, 4);
    Invoke(r, "offsetPoint", {NewNums("Point", {1, 1})});
    ExpectRect(r, 12, 23, 3, 4);
    Invoke(r, "offsetPoint", {Plain({{"x", GASValue(1)}})});
    ExpectRect(r, RtNaN, RtNaN, 3, 4);
    GASValue k = New("Rectangle", {GASValue(0), GASValue(0), S("w"), S("h")});
    Invoke(k, "offset", {GASValue(1), GASValue(1)});
    EXPECT_TRUE(GetRaw(k, "width").IsString());

    GASValue i = R(1, 2, 3, 4);
    Invoke(i, "inflate", {GASValue(1), GASValue(2)});
    ExpectRect(i, 0, 0, 5, 8);
    Invoke(i, "inflatePoint", {NewNums("Point", {1, 1})});
    ExpectRect(i, -1, -1, 7, 10);
    Invoke(i, "inflatePoint");
    ExpectRect(i, -1, -1, 7, 10);
    Invoke(i, "inflatePoint", {GASValue(2)});
    ExpectRect(i, RtNaN, RtNaN, RtNaN, RtNaN);

    GASValue c = Invoke(New("Rectangle", {S("a"), GASValue(1), GASValue(2), GASValue(3)}), "clone");
    EXPECT_TRUE(GetRaw(c, "x").IsString());
}

TEST_F(RectangleTest, WrongThis)
{
    GASValue p = NewNums("Point", {1, 2});
    GASObject* obj = p.ToObject(Env());
    const char* methods[] = {"clone",        "contains",   "containsPoint", "containsRectangle", "inflate",
                             "inflatePoint", "intersection", "intersects",  "isEmpty",           "offset",
                             "offsetPoint",  "setEmpty",   "toString",      "union"};
    for (const char* m : methods)
        EXPECT_TRUE(InvokeOn("Rectangle", m, obj, {R(0, 0, 1, 1), GASValue(1)}).IsUndefined()) << m;
    EXPECT_EQ(ErrorCount("Rectangle"), 14u);
    // Returns before the check.
    EXPECT_FALSE(B(InvokeOn("Rectangle", "contains", obj, {GASValue(1)})));
    EXPECT_FALSE(B(InvokeOn("Rectangle", "equals", obj, {Plain({})})));
    InvokeOn("Rectangle", "offsetPoint", obj);
    InvokeOn("Rectangle", "containsPoint", obj, {GASValue(1)});
    EXPECT_EQ(ErrorCount("Rectangle"), 14u);
    EXPECT_TRUE(InvokeOn("Rectangle", "equals", obj, {R(0, 0, 1, 1)}).IsUndefined());
    EXPECT_EQ(ErrorCount("Rectangle"), 15u);
}

}  // namespace
