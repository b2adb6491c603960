// Script drawing into clips through the MovieClip methods: fill and line
// styles as the arguments set them, paths filed into the drawn shape (open
// fills closed, layers after bounds queries), gradients, and the tessellated
// area of a drawn polygon against its exact area.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/character/sprite_drawing.h"
#include "movieplayer/style/gradient.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/tessellator.h"

namespace {

class DrawLevel : public GMvSprite {
public:
    DrawLevel(GMvMovieRoot* root, GMvMovieDefImpl* def)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, nullptr, 0x40000)
    {
    }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GASEnvironment* pEnv = nullptr;
};

// One filed path as the shape's iterator reports it (twips).
struct DrawnPath {
    unsigned Fill0 = 0, Line = 0;
    std::vector<std::pair<float, float>> Points;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

class DrawingApiTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Classes.MovieClipBuilder = &GASMovieClipCtorFunction::Register;
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        std::vector<uint8_t> body = moviewriter::BodyStart(moviewriter::MovieHeader());
        const std::vector<uint8_t> tags = w.Take();
        body.insert(body.end(), tags.begin(), tags.end());
        Add("ui/draw.swf", moviewriter::MovieFile(moviewriter::Signature::FWS, 8, body));
        Movie = Create("ui/draw.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr, &Classes));
        Level = GPtr<DrawLevel>::Adopt(new DrawLevel(Root.GetPtr(), Movie.GetPtr()));
        Env = std::make_unique<GASEnvironment>(Root->GetGlobalContext(), Root.GetPtr(), Level.GetPtr(), nullptr, 8);
        Level->pEnv = Env.get();
        ASSERT_TRUE(Root->SetLevelMovie(0, Level.GetPtr()));
    }
    void TearDown() override
    {
        if (Level) Level->pEnv = nullptr;
        Env.reset();
        Level = nullptr;
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }

    GASString S(const char* text) { return Env->CreateString(text); }
    // Calls the prototype's method with this = the level.
    void Call(const char* method, const std::vector<GASValue>& args)
    {
        GASObject* proto = Root->GetGlobalContext()->GetPrototype(GASGlobalContext::Class_MovieClip);
        GASValue fnValue;
        ASSERT_TRUE(proto && proto->GetMemberRaw(Env->GetSC(), S(method), &fnValue)) << method;
        GASFunctionRef fn = fnValue.ToFunction(Env.get());
        ASSERT_FALSE(fn.IsNull()) << method;
        for (auto it = args.rbegin(); it != args.rend(); ++it) Env->Push(*it);
        GASValue result;
        fn.Invoke(GASFnCall(&result, Level.GetPtr(), Env.get(), int(args.size()), Env->GetTopIndex()));
        Env->Drop(unsigned(args.size()));
        EXPECT_TRUE(result.IsUndefined()) << method;
    }
    GASValue Array(const std::vector<GASValue>& values)
    {
        auto a = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env.get()));
        for (const GASValue& v : values) a->PushBack(v);
        return GASValue(static_cast<GASObject*>(a.GetPtr()));
    }
    GASValue Object(const std::vector<std::pair<const char*, GASValue>>& members)
    {
        auto o = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
        for (const auto& m : members) o->SetMember(Env.get(), S(m.first), m.second);
        return GASValue(o.GetPtr());
    }
    GMvDrawingContext* Drawing() { return Level->GetDrawingContext(); }
    GMvShapeWithStyles* Shape() { return Drawing() ? Drawing()->GetShape() : nullptr; }
    std::vector<DrawnPath> Paths()
    {
        std::vector<DrawnPath> out;
        GMvShapeBase::PathsIterator* it = Shape()->GetPathsIterator();
        GMvShapeBase::PathsIterator::StateInfo info;
        while (it->GetNext(&info)) {
            if (info.St == GMvShapeBase::PathsIterator::State_PathStart) {
                out.push_back({info.Fill0, info.Line, {{info.StartX, info.StartY}}});
            } else if (info.St == GMvShapeBase::PathsIterator::State_Edge && !out.empty()) {
                out.back().Points.push_back({info.Ax, info.Ay});
            }
        }
        it->Release();
        return out;
    }
    unsigned Layers()
    {
        unsigned shapes = 0, paths = 0;
        Shape()->GetShapeAndPathCounts(&shapes, &paths);
        return shapes;
    }

    GASScriptClassTable Classes;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<DrawLevel> Level;
    std::unique_ptr<GASEnvironment> Env;
};

TEST_F(DrawingApiTest, BeginFillColourAndAlpha)
{
    struct Case {
        const char* Name;
        std::vector<GASValue> Args;
        uint32_t Colour;
    };
    const Case cases[] = {
        {"opaque without alpha", {GASValue(0xFF0000)}, 0xFFFF0000u},
        {"alpha 50 truncates", {GASValue(0xFF0000), GASValue(50)}, 0x7FFF0000u},
        {"alpha 200 clamps", {GASValue(0xFF0000), GASValue(200)}, 0xFFFF0000u},
        {"negative alpha", {GASValue(0x00FF00), GASValue(-3)}, 0x0000FF00u},
        {"NaN alpha", {GASValue(0x0000FF), GASValue(NaN)}, 0xFF0000FFu},
        {"huge alpha", {GASValue(0x0000FF), GASValue(1e300)}, 0xFF0000FFu},
        {"colour top byte replaced", {GASValue(double(0x12345678u)), GASValue(100)}, 0xFF345678u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Call("clear", {});
        Call("beginFill", c.Args);
        ASSERT_NE(Shape(), nullptr);
        ASSERT_EQ(Shape()->GetFillStyleArray().GetSize(), 1u);
        const GMvFillStyle& fill = Shape()->GetFillStyleArray()[0];
        EXPECT_TRUE(fill.IsSolidFill());
        EXPECT_EQ(fill.GetColor().Raw, c.Colour);
        EXPECT_EQ(Drawing()->GetPacker().Fill0, 1u);
        EXPECT_TRUE(Drawing()->IsSolidFill(c.Colour));
    }
    // No arguments: no fill for what follows; endFill the same.
    Call("beginFill", {});
    EXPECT_EQ(Drawing()->GetPacker().Fill0, 0u);
    Call("beginFill", {GASValue(1)});
    Call("endFill", {});
    EXPECT_EQ(Drawing()->GetPacker().Fill0, 0u);
}

TEST_F(DrawingApiTest, LineStyleArguments)
{
    struct Case {
        const char* Name;
        std::vector<GASValue> Args;
        bool NoLine;
        uint16_t Width;
        uint32_t Colour;
        uint16_t Flags;
        float Miter;
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> cases = {
        {"hairline from 0", {GASValue(0)}, false, 1, 0xFF000000u, 0, 3},
        {"hairline from NaN", {GASValue(NaN)}, false, 1, 0xFF000000u, 0, 3},
        {"pixels to twips", {GASValue(2.5), GASValue(0xFF)}, false, 50, 0xFF0000FFu, 0, 3},
        {"alpha 0 removes the line", {GASValue(2), GASValue(0), GASValue(0)}, true, 0, 0, 0, 0},
        {"no arguments remove the line", {}, true, 0, 0, 0, 0},
        {"wide lines clamp", {GASValue(5000)}, false, 65535, 0xFF000000u, 0, 3},
        {"infinite width clamps", {GASValue(inf)}, false, 65535, 0xFF000000u, 0, 3},
        {"alpha 50",
         {GASValue(1), GASValue(0x112233), GASValue(50)},
         false,
         20,
         0x7F112233u,
         0,
         3},
        {"hinting, no scale, square caps, miter joints",
         {GASValue(1), GASValue(0), GASValue(100), GASValue(true), GASValue(S("none")), GASValue(S("square")),
          GASValue(S("miter")), GASValue(300)},
         false,
         20,
         0xFF000000u,
         0x0001 | 0x0006 | 0x0080 | 0x0200 | 0x0020,
         255},
        {"vertical, no caps, bevel",
         {GASValue(1), GASValue(0), GASValue(100), GASValue(false), GASValue(S("vertical")), GASValue(S("none")),
          GASValue(S("bevel")), GASValue(0.5)},
         false,
         20,
         0xFF000000u,
         0x0004 | 0x0040 | 0x0100 | 0x0010,
         1},
        {"texts compare exactly",
         {GASValue(1), GASValue(0), GASValue(100), GASValue(false), GASValue(S("Horizontal")),
          GASValue(S("Square")), GASValue(S("Miter"))},
         false,
         20,
         0xFF000000u,
         0,
         3},
        {"horizontal", {GASValue(1), GASValue(0), GASValue(100), GASValue(false), GASValue(S("horizontal"))}, false,
         20, 0xFF000000u, 0x0002, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Call("clear", {});
        Call("lineStyle", {GASValue(7)});  // a line to remove
        Call("lineStyle", c.Args);
        EXPECT_EQ(Drawing()->NoLine(), c.NoLine);
        if (c.NoLine) continue;
        const GMvLineStyle& line = Shape()->GetLineStyleArray().Back();
        EXPECT_EQ(line.GetWidth(), c.Width);
        EXPECT_EQ(line.GetColor().Raw, c.Colour);
        EXPECT_EQ(line.GetStyleFlags(), c.Flags);
        EXPECT_EQ(line.GetMiterFactor(), c.Miter);
    }
}

TEST_F(DrawingApiTest, RepeatedLineStyleAddsOneStyleAndFilesNothing)
{
    Call("lineStyle", {GASValue(2), GASValue(0xFF)});
    Call("moveTo", {GASValue(0), GASValue(0)});
    Call("lineTo", {GASValue(10), GASValue(0)});
    Call("lineStyle", {GASValue(2), GASValue(0xFF)});
    Call("lineTo", {GASValue(10), GASValue(10)});
    EXPECT_EQ(Shape()->GetLineStyleArray().GetSize(), 1u);
    EXPECT_EQ(Shape()->GetPathsInfoConst().PathCount, 0u);
    // A different colour files the path and adds a style.
    Call("lineStyle", {GASValue(2), GASValue(0xFE)});
    EXPECT_EQ(Shape()->GetLineStyleArray().GetSize(), 2u);
    EXPECT_EQ(Shape()->GetPathsInfoConst().PathCount, 1u);
    // Removing the line twice files once.
    Call("lineTo", {GASValue(0), GASValue(10)});
    Call("lineStyle", {});
    Call("lineStyle", {});
    EXPECT_EQ(Shape()->GetPathsInfoConst().PathCount, 2u);
    // A line with a gradient of its own is never the same style.
    Call("lineStyle", {GASValue(3), GASValue(0x10)});
    Call("lineGradientStyle", {GASValue(S("linear")), Array({GASValue(0), GASValue(0xFFFFFF)}),
                               Array({GASValue(100), GASValue(100)}), Array({GASValue(0), GASValue(255)}),
                               Object({})});
    const unsigned before = Shape()->GetLineStyleArray().GetSize();
    ASSERT_NE(Shape()->GetLineStyleArray().Back().GetComplexFill(), nullptr);
    EXPECT_TRUE(Shape()->GetLineStyleArray().Back().GetComplexFill()->IsGradientFill());
    Call("lineStyle", {GASValue(3), GASValue(0x10)});
    EXPECT_EQ(Shape()->GetLineStyleArray().GetSize(), before + 1);
}

TEST_F(DrawingApiTest, PathsCloseFillsAndKeepWholeTwips)
{
    // 0.04 px is 0.8 twips: the same start as 0.
    Call("moveTo", {GASValue(0.04), GASValue(-0.04)});
    EXPECT_EQ(Drawing()->GetPacker().MoveX, 0);
    EXPECT_EQ(Drawing()->GetPacker().MoveY, 0);
    Call("moveTo", {GASValue(NaN), GASValue(1e300)});
    EXPECT_EQ(Drawing()->GetPacker().MoveX, 0);
    EXPECT_GT(Drawing()->GetPacker().MoveY, 0);

    Call("clear", {});
    Call("lineStyle", {GASValue(1)});
    Call("beginFill", {GASValue(0xFF)});
    Call("moveTo", {GASValue(1), GASValue(1)});
    Call("lineTo", {GASValue(11), GASValue(1)});
    Call("curveTo", {GASValue(11), GASValue(11), GASValue(1), GASValue(11)});
    Call("endFill", {});
    // An unfilled open path stays open.
    Call("moveTo", {GASValue(50), GASValue(50)});
    Call("lineTo", {GASValue(60), GASValue(50)});
    Call("lineTo", {GASValue(60), GASValue(60)});
    Call("curveTo", {GASValue(1), GASValue(2), GASValue(3)});  // too few: nothing
    Call("lineTo", {GASValue(1)});                              // too few: nothing
    Call("beginFill", {GASValue(0xFF00)});

    const std::vector<DrawnPath> paths = Paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].Fill0, 1u);
    EXPECT_EQ(paths[0].Line, 1u);
    const std::vector<std::pair<float, float>> closed = {{20, 20}, {220, 20}, {20, 220}, {20, 20}};
    EXPECT_EQ(paths[0].Points, closed);
    EXPECT_EQ(paths[1].Fill0, 0u);
    const std::vector<std::pair<float, float>> open = {{1000, 1000}, {1200, 1000}, {1200, 1200}};
    EXPECT_EQ(paths[1].Points, open);
}

TEST_F(DrawingApiTest, BoundsMidDrawingStartANewLayer)
{
    // Without a query the two fills share a layer.
    for (bool query : {false, true}) {
        SCOPED_TRACE(query ? "bounds queried" : "no query");
        Call("clear", {});
        Call("beginFill", {GASValue(0xFF)});
        Call("moveTo", {GASValue(0), GASValue(0)});
        Call("lineTo", {GASValue(10), GASValue(0)});
        Call("lineTo", {GASValue(10), GASValue(10)});
        if (query) {
            const GRect<float> r = Level->GetBounds(GMatrix2D());
            EXPECT_EQ(r.Left, 0);
            EXPECT_EQ(r.Top, 0);
            EXPECT_EQ(r.Right, 200);
            EXPECT_EQ(r.Bottom, 200);
        }
        Call("lineTo", {GASValue(0), GASValue(10)});
        Call("beginFill", {GASValue(0xFF00)});
        Call("lineTo", {GASValue(-5), GASValue(10)});
        const GRect<float> all = Level->GetBounds(GMatrix2D());
        EXPECT_EQ(all.Left, -100);
        EXPECT_EQ(Layers(), query ? 2u : 1u);
        const std::vector<DrawnPath> paths = Paths();
        ASSERT_EQ(paths.size(), query ? 3u : 2u);
    }
    // Nothing drawn: no bounds, no layer requested.
    Call("clear", {});
    const GRect<float> empty = Level->GetBounds(GMatrix2D());
    EXPECT_EQ(empty.Right - empty.Left, 0);
    EXPECT_FALSE(Drawing()->IsNewShapeRequested());
    // Hit tests see drawn shapes.
    Call("beginFill", {GASValue(0xFF)});
    Call("moveTo", {GASValue(0), GASValue(0)});
    Call("lineTo", {GASValue(10), GASValue(0)});
    Call("lineTo", {GASValue(10), GASValue(10)});
    EXPECT_TRUE(Level->PointTestLocal(GPoint<float>(150, 50), 1));
    EXPECT_FALSE(Level->PointTestLocal(GPoint<float>(50, 150), 1));
    EXPECT_TRUE(Drawing()->IsNewShapeRequested());
}

TEST_F(DrawingApiTest, GradientFills)
{
    struct Case {
        const char* Name;
        std::vector<GASValue> Args;
        int Type;  // 0: the fill stays a transparent solid
        unsigned Records;
    };
    auto two = [&] { return Array({GASValue(0xFF0000), GASValue(0x0000FF)}); };
    auto full = [&] { return Array({GASValue(100), GASValue(100)}); };
    auto ends = [&] { return Array({GASValue(0), GASValue(255)}); };
    const std::vector<Case> cases = {
        {"focal radial", {GASValue(S("radial")), two(), full(), ends(), Object({}), GASValue(S("pad")),
                          GASValue(S("RGB")), GASValue(0.5)}, 0x13, 2},
        {"radial", {GASValue(S("radial")), two(), full(), ends(), Object({})}, 0x12, 2},
        {"capitalised is linear", {GASValue(S("Radial")), two(), full(), ends(), Object({}), GASValue(S("pad")),
                                   GASValue(S("RGB")), GASValue(0.5)}, 0x10, 2},
        {"mismatched arrays", {GASValue(S("linear")), two(), Array({GASValue(100)}), ends(), Object({})}, 0, 0},
        {"empty colours", {GASValue(S("linear")), Array({}), Array({}), Array({}), Object({})}, 0, 0},
        {"not arrays", {GASValue(S("linear")), GASValue(1), full(), ends(), Object({})}, 0, 0},
        {"four arguments", {GASValue(S("linear")), two(), full(), ends()}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Call("clear", {});
        Call("beginGradientFill", c.Args);
        ASSERT_EQ(Shape()->GetFillStyleArray().GetSize(), 1u);
        const GMvFillStyle& fill = Shape()->GetFillStyleArray()[0];
        if (c.Type == 0) {
            EXPECT_TRUE(fill.IsSolidFill());
            EXPECT_EQ(fill.GetColor().Raw, 0u);
            continue;
        }
        EXPECT_EQ(fill.GetFillType(), c.Type);
        GMvGradientData* g = fill.GetGradientData();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetRecordCount(), c.Records);
        EXPECT_EQ((*g)[0].Color.Raw, 0xFFFF0000u);
        EXPECT_EQ((*g)[1].Ratio, 255);
    }
}

TEST_F(DrawingApiTest, GradientRecordsAndMatrices)
{
    // Alphas and ratios clamp, NaN gives 255; ratios keep their order.
    Call("beginGradientFill",
         {GASValue(S("linear")), Array({GASValue(1), GASValue(2), GASValue(3), GASValue(4), GASValue()}),
          Array({GASValue(50), GASValue(-1), GASValue(NaN), GASValue(1e300), GASValue(100)}),
          Array({GASValue(300), GASValue(-1), GASValue(NaN), GASValue(7.9), GASValue(0)}),
          Object({{"matrixType", GASValue(S("box"))}, {"x", GASValue(0)}, {"y", GASValue(0)}, {"w", GASValue(100)},
                  {"h", GASValue(100)}, {"r", GASValue(0)}}),
          GASValue(S("pad")), GASValue(S("linearRGB")), GASValue(-7)});
    const GMvFillStyle& fill = Shape()->GetFillStyleArray().Back();
    GMvGradientData* g = fill.GetGradientData();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->IsLinearRGB());
    EXPECT_EQ(g->GetFocalRatio(), -1.0f);
    const uint32_t colours[] = {0x7F000001u, 0x00000002u, 0xFF000003u, 0xFF000004u, 0xFF000000u};
    const uint8_t ratios[] = {255, 0, 255, 7, 0};
    ASSERT_EQ(g->GetRecordCount(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ((*g)[i].Color.Raw, colours[i]) << i;
        EXPECT_EQ((*g)[i].Ratio, ratios[i]) << i;
    }
    // The box: a = d = 100 / 1638.4, no skew, centre at (50, 50) pixels.
    const GMatrix2D& m = fill.GetFillMatrix();
    EXPECT_FLOAT_EQ(m.M[0][0], float(100 / 1638.4));
    EXPECT_FLOAT_EQ(m.M[1][1], float(100 / 1638.4));
    EXPECT_EQ(m.M[0][1], 0.0f);
    EXPECT_EQ(m.M[1][0], 0.0f);
    EXPECT_EQ(m.M[0][2], 50.0f * 20);
    EXPECT_EQ(m.M[1][2], 50.0f * 20);

    // A rotated box, in double against the same formulas.
    const double r = 0.5, k = 1 / 1638.4;
    Call("beginGradientFill",
         {GASValue(S("linear")), Array({GASValue(1)}), Array({GASValue(100)}), Array({GASValue(0)}),
          Object({{"matrixType", GASValue(S("box"))}, {"x", GASValue(10)}, {"w", GASValue(200)}, {"r", GASValue(r)}})});
    const GMatrix2D& rb = Shape()->GetFillStyleArray().Back().GetFillMatrix();
    EXPECT_FLOAT_EQ(rb.M[0][0], float(200 * k * std::cos(r)));
    EXPECT_FLOAT_EQ(rb.M[0][1], float(-200 * k * std::sin(r)));
    EXPECT_FLOAT_EQ(rb.M[1][0], float(100 * k * std::sin(r)));
    EXPECT_FLOAT_EQ(rb.M[1][1], float(100 * k * std::cos(r)));
    EXPECT_FLOAT_EQ(rb.M[0][2], float((10 + 100) * 20));
    EXPECT_FLOAT_EQ(rb.M[1][2], float(50 * 20));

    // The raw members: a, d (c), b, e (d) scaled; g, h the translation.
    Call("beginGradientFill",
         {GASValue(S("linear")), Array({GASValue(1)}), Array({GASValue(100)}), Array({GASValue(0)}),
          Object({{"a", GASValue(1638.4)}, {"d", GASValue(819.2)}, {"g", GASValue(3)}, {"h", GASValue(4)}})});
    const GMatrix2D& raw = Shape()->GetFillStyleArray().Back().GetFillMatrix();
    EXPECT_FLOAT_EQ(raw.M[0][0], 1.0f);
    EXPECT_FLOAT_EQ(raw.M[0][1], 0.5f);
    EXPECT_EQ(raw.M[1][0], 0.0f);
    EXPECT_EQ(raw.M[1][1], 1.0f);
    EXPECT_EQ(raw.M[0][2], 60.0f);
    EXPECT_EQ(raw.M[1][2], 80.0f);

    // Far more colours than a gradient holds: capped before allocating.
    std::vector<GASValue> many(70000, GASValue(0x808080));
    std::vector<GASValue> alphas(70000, GASValue(100));
    std::vector<GASValue> ratioValues(70000, GASValue(10));
    Call("beginGradientFill", {GASValue(S("linear")), Array(many), Array(alphas), Array(ratioValues), GASValue(1)});
    GMvGradientData* capped = Shape()->GetFillStyleArray().Back().GetGradientData();
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->GetRecordCount(), GMv_MaxGradientRecords);
    EXPECT_EQ((*capped)[GMv_MaxGradientRecords - 1].Color.Raw, 0xFF808080u);
    // A matrix argument that is no object leaves the identity.
    EXPECT_EQ(Shape()->GetFillStyleArray().Back().GetFillMatrix().M[0][0], 1.0f);
}

// Twice the signed area of the polygon, exactly (integer twips).
int64_t TwiceArea(const std::vector<std::pair<int, int>>& p)
{
    int64_t s = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) s += int64_t(p[j].first) * p[i].second - int64_t(p[i].first) * p[j].second;
    return s < 0 ? -s : s;
}

TEST_F(DrawingApiTest, TessellatedFillCoversThePolygonsExactArea)
{
    // Simple polygons in pixels, open (the fill closes them), convex and not.
    const std::vector<std::vector<std::pair<int, int>>> polygons = {
        {{0, 0}, {100, 0}, {100, 50}, {0, 50}},
        {{0, 0}, {40, 10}, {80, 0}, {70, 40}, {80, 80}, {40, 70}, {0, 80}, {10, 40}},
        {{5, 5}, {300, 17}, {150, 90}, {120, 40}, {60, 200}},
    };
    auto* compound = new (GMemory::pGlobalHeap->Alloc(sizeof(GCompoundShape))) GCompoundShape;
    auto* tess = new (GMemory::pGlobalHeap->Alloc(sizeof(GTessellator))) GTessellator;
    for (size_t n = 0; n < polygons.size(); ++n) {
        SCOPED_TRACE(n);
        const auto& poly = polygons[n];
        Call("clear", {});
        Call("beginFill", {GASValue(0xFF)});
        Call("moveTo", {GASValue(poly[0].first), GASValue(poly[0].second)});
        for (size_t i = 1; i < poly.size(); ++i) Call("lineTo", {GASValue(poly[i].first), GASValue(poly[i].second)});
        Call("endFill", {});
        Shape()->MakeCompoundShape(compound, 1.0f);
        tess->Clear();
        tess->SetEvenOdd(true);
        tess->Monotonize(*compound, 1);
        double area = 0;
        for (unsigned m = 0; m < tess->GetNumMonotones(); ++m) {
            tess->TriangulateMonotone(m);
            for (unsigned t = 0; t < tess->GetNumTriangles(); ++t) {
                const GTessellator::TriangleType& tr = tess->GetTriangle(t);
                const GPointType a = tess->GetVertex(tr.V1), b = tess->GetVertex(tr.V2), c = tess->GetVertex(tr.V3);
                area += 0.5 * std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) -
                                        (double(c.x) - a.x) * (double(b.y) - a.y));
            }
        }
        std::vector<std::pair<int, int>> twips;
        for (const auto& p : poly) twips.push_back({p.first * 20, p.second * 20});
        EXPECT_DOUBLE_EQ(area, double(TwiceArea(twips)) / 2);
    }
    tess->~GTessellator();
    GMemoryHeap::Free(tess);
    compound->~GCompoundShape();
    GMemoryHeap::Free(compound);
}

TEST_F(DrawingApiTest, ClearKeepsStylesButStartsAnEmptyShape)
{
    // Too few arguments or no target make no drawing.
    Call("lineTo", {GASValue(1)});
    EXPECT_EQ(Drawing(), nullptr);
    GASValue ignored;
    GMv_SpriteLineTo(GASFnCall(&ignored, nullptr, nullptr, 0, -1));

    Call("lineStyle", {GASValue(1), GASValue(0xFF)});
    Call("beginFill", {GASValue(0xFF)});
    Call("lineTo", {GASValue(10), GASValue(10)});
    Call("clear", {});
    EXPECT_EQ(Shape()->GetFillStyleArray().GetSize(), 0u);
    EXPECT_EQ(Shape()->GetLineStyleArray().GetSize(), 0u);
    EXPECT_EQ(Shape()->GetPathsInfoConst().PathCount, 0u);
    EXPECT_TRUE(Drawing()->NoLine());
    EXPECT_EQ(Drawing()->GetPacker().Fill0, 0u);
    // The current styles stay for whoever asks.
    EXPECT_TRUE(Drawing()->IsSolidFill(0xFF0000FFu));
    EXPECT_EQ(Drawing()->GetCurrentLineStyle().GetWidth(), 20);
}

}  // namespace
