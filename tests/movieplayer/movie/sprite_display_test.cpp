// Clips drawing, bounding and hit-testing their children: shape hits against
// a point-in-polygon scan, bounds of nested rotated and scaled clips, clip
// layers, script masks, hit areas, scale-9 grids and the renderer's user data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/loader/generic_character.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/shape_fixture.h"
#include "movieplayer/style/mesh_cache.h"

namespace {

struct PolyPoint {
    double x, y;
};
using Polygon = std::vector<PolyPoint>;

// Crossing count, the reference the shapes' own hit test is checked against.
bool InPolygon(const Polygon& poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const PolyPoint& a = poly[i];
        const PolyPoint& b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

double DistanceToEdges(const Polygon& poly, double x, double y)
{
    double best = 1e300;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double ax = poly[j].x, ay = poly[j].y, bx = poly[i].x, by = poly[i].y;
        const double dx = bx - ax, dy = by - ay;
        double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    return best;
}

Polygon Rect(double l, double t, double r, double b)
{
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// A matrix in double: x' = a x + b y + tx, y' = c x + d y + ty.
struct Affine {
    double a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;
    static Affine Make(double sx, double sy, double degrees, double tx, double ty)
    {
        const double r = degrees * 3.14159265358979323846 / 180;
        return {std::cos(r) * sx, -std::sin(r) * sy, tx, std::sin(r) * sx, std::cos(r) * sy, ty};
    }
    GMatrix2D ToMatrix() const { return GMatrix2D(float(a), float(b), float(tx), float(c), float(d), float(ty)); }
    PolyPoint Inverse(double x, double y) const
    {
        const double det = a * d - b * c;
        x -= tx;
        y -= ty;
        return {(d * x - b * y) / det, (-c * x + a * y) / det};
    }
};

// A clip that may act as a button.
class ProbeClip : public GMvSprite {
public:
    ProbeClip(GMvMovieRoot* root, GMvMovieDefImpl* def, GMvSprite* parent)
        : GMvSprite(def ? def->GetDataDef() : nullptr, def, root, parent, 0x40000)
    {
    }
    bool ActsAsButton() const override { return Button; }
    bool Button = false;
};

// A drawing of a filled rectangle, as a clip's drawing methods make it.
GPtr<GMvDrawingContext> FilledDrawing(GRect<float> r)
{
    auto d = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext);
    d->SetFill(0xFF0000FFu);
    d->MoveTo(r.Left, r.Top);
    d->LineTo(r.Right, r.Top);
    d->LineTo(r.Right, r.Bottom);
    d->LineTo(r.Left, r.Bottom);
    d->LineTo(r.Left, r.Top);
    d->AcquirePath(false);
    return d;
}

// Journals what a display pass does; shapes (the drawings here) by where
// their triangles go.
class DisplayJournal : public NullRendererBase {
public:
    explicit DisplayJournal(std::vector<std::string>* journal) : pJournal(journal) {}
    void SetMatrix(const GMatrix2D& m) override { Current = m; }
    void DrawIndexedTriList(int, int, int, int, int) override
    {
        const std::string line = "drawing tx " + std::to_string(int(Current.GetX()));
        if (pJournal->empty() || pJournal->back() != line) pJournal->push_back(line);
    }
    GMatrix2D Current;
    void BeginSubmitMask(SubmitMaskMode) override { pJournal->push_back("mask begin"); }
    void EndSubmitMask() override { pJournal->push_back("mask end"); }
    void DisableMask() override { pJournal->push_back("mask off"); }
    void PushUserData(UserData* d) override
    {
        pJournal->push_back("user data " + std::string(d->pString ? d->pString : "") + " flags " +
                            std::to_string(d->Flags));
    }
    void PopUserData() override { pJournal->push_back("user data pop"); }
    std::vector<std::string>* pJournal;
};

// A plain character that journals where it is drawn.
class DrawProbe : public GMvCharacter {
public:
    DrawProbe(GMvCharacter* parent, std::string name, std::vector<std::string>* journal)
        : GMvCharacter(parent, 1), Name(std::move(name)), pJournal(journal)
    {
    }
    void Display(GMvDisplayContext& context) override
    {
        GMatrix2D m = context.pParentMatrix ? *context.pParentMatrix : GMatrix2D();
        m.Prepend(Matrix);
        pJournal->push_back(Name + " tx " + std::to_string(int(m.GetX())) + (context.MaskDepth ? " in mask" : ""));
    }
    std::string Name;
    std::vector<std::string>* pJournal;
};

// A child without bounds that any point hits.
class EverywhereProbe : public GMvCharacter {
public:
    explicit EverywhereProbe(GMvCharacter* parent) : GMvCharacter(parent, 1) {}
    bool PointTestLocal(const GPoint<float>&, uint8_t) const override { return true; }
};

class SpriteDisplayTest : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        Add("ui/clips.swf",
            moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take()));
        Movie = Create("ui/clips.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Log = new ShapeLog;
    }
    void TearDown() override
    {
        Clips.clear();
        Root = nullptr;
        Shapes.clear();
        Alloc.Clear();
        Log->Release();
        Movie = nullptr;
        MovieTest::TearDown();
    }

    // A clip placed in parent at depth (or a free one without a parent).
    ProbeClip* Clip(GMvSprite* parent, int depth = 1, const GMatrix2D& m = GMatrix2D(), uint16_t clipDepth = 0)
    {
        auto c = GPtr<ProbeClip>::Adopt(new ProbeClip(Root.GetPtr(), Movie.GetPtr(), parent));
        if (!parent) c->SetSpriteRoot(Root.GetPtr());
        if (parent)
            Place(parent, c.GetPtr(), depth, m, clipDepth);
        else
            c->Matrix = m;
        Clips.push_back(c);
        return c.GetPtr();
    }
    void Place(GMvSprite* parent, GMvCharacter* ch, int depth, const GMatrix2D& m, uint16_t clipDepth = 0)
    {
        GMvCharPosInfo pos(0, depth, false, GRenderer::Cxform(), true, m, 0, clipDepth, false, GRenderer::Blend_None);
        parent->GetDisplayList().AddDisplayObject(pos, ch, 0);
    }
    // A filled polygon read as a DefineShape (or DefineShape4 with a stroke
    // of lineWidth twips), placed in parent.
    GMvCharacter* Shape(GMvSprite* parent, const Polygon& poly, int depth, const GMatrix2D& m = GMatrix2D(),
                        uint16_t clipDepth = 0, int lineWidth = 0)
    {
        const int tag = lineWidth ? 83 : 2;
        moviewriter::ShapeRecords rec(1, lineWidth ? 1 : 0, tag);
        moviewriter::ShapeRecords::Change c;
        c.move = std::make_pair(int32_t(poly[0].x), int32_t(poly[0].y));
        c.fill1 = 1;
        if (lineWidth) c.line = 1;
        rec.StyleChange(c);
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (size_t i = 0; i < poly.size(); ++i) {
            const PolyPoint& a = poly[i];
            const PolyPoint& b = poly[(i + 1) % poly.size()];
            rec.Line(int32_t(b.x - a.x), int32_t(b.y - a.y));
            minX = std::min(minX, a.x), minY = std::min(minY, a.y), maxX = std::max(maxX, a.x),
            maxY = std::max(maxY, a.y);
        }
        moviewriter::ShapeBody body;
        body.id = 1;
        const int half = lineWidth / 2;
        const int32_t edge[4] = {int32_t(minX), int32_t(maxX), int32_t(minY), int32_t(maxY)};
        const int32_t stroked[4] = {edge[0] - half, edge[1] + half, edge[2] - half, edge[3] + half};
        std::copy(stroked, stroked + 4, body.bounds);
        std::copy(edge, edge + 4, body.edgeBounds);
        moviewriter::FillStyle fill;
        fill.color = {255, 0, 0, 255};
        body.fills = {fill};
        if (lineWidth) {
            moviewriter::LineStyle line;
            line.width = uint16_t(lineWidth);
            body.lines = {line};
        }
        const std::vector<uint8_t> bytes = moviewriter::DefineShapeBody(tag, body, rec.End());
        BytesStyleReader reader(bytes, Log);
        reader.GetStream()->ReadU16();
        auto def = std::make_unique<GMvConstShapeCharacterDef>();
        EXPECT_TRUE(def->Read(&reader, tag, unsigned(bytes.size() - 2), true, &Alloc));
        auto ch = GPtr<GMvGenericCharacter>::Adopt(new GMvGenericCharacter(def.get(), parent, 1));
        Shapes.push_back(std::move(def));
        Place(parent, ch.GetPtr(), depth, m, clipDepth);
        return ch.GetPtr();
    }
    static GMatrix2D Translate(float x, float y) { return GMatrix2D(1, 0, x, 0, 1, y); }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    ShapeLog* Log = nullptr;
    GMvPathAllocator Alloc;
    std::vector<std::unique_ptr<GMvConstShapeCharacterDef>> Shapes;
    std::vector<GPtr<ProbeClip>> Clips;
};

TEST_F(SpriteDisplayTest, ShapeHitsMatchAPointInPolygonScan)
{
    // A concave arrow inside a rotated, unevenly scaled button clip, and a
    // triangle straight in the outer clip.
    const Polygon arrow = {{0, 0}, {2000, 0}, {2000, 2000}, {1000, 900}, {0, 2000}};
    const Polygon triangle = {{0, 0}, {3000, 400}, {600, 2600}};
    const Affine outer = Affine::Make(1, 1, 0, 100, 50);
    const Affine inner = Affine::Make(1.5, 0.75, 30, 3000, 1000);
    const Affine arrowAt = Affine::Make(1, 1, 0, -500, 200);
    const Affine triangleAt = Affine::Make(0.5, 0.5, -15, 200, 2500);
    ProbeClip* p = Clip(nullptr, 0, outer.ToMatrix());
    ProbeClip* button = Clip(p, 1, inner.ToMatrix());
    button->Button = true;
    Shape(button, arrow, 1, arrowAt.ToMatrix());
    Shape(p, triangle, 2, triangleAt.ToMatrix());

    unsigned inArrow = 0, inTriangle = 0, checked = 0;
    for (double y = -1500.3; y < 6000; y += 61) {
        for (double x = -1500.7; x < 7000; x += 59) {
            // Root space to each shape's own.
            const PolyPoint l = outer.Inverse(x, y);
            const PolyPoint b = inner.Inverse(l.x, l.y);
            const PolyPoint a = arrowAt.Inverse(b.x, b.y);
            const PolyPoint t = triangleAt.Inverse(l.x, l.y);
            if (DistanceToEdges(arrow, a.x, a.y) < 4 || DistanceToEdges(triangle, t.x, t.y) < 8) continue;
            const bool wantArrow = InPolygon(arrow, a.x, a.y);
            const bool wantTriangle = InPolygon(triangle, t.x, t.y);
            inArrow += wantArrow;
            inTriangle += wantTriangle;
            ++checked;
            const GPoint<float> root{float(x), float(y)};
            GPoint<float> local;
            p->Matrix.TransformByInverse(&local, root);
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_EQ(p->PointTestLocal(local, 1), wantArrow || wantTriangle);
            // Only the button takes the mouse, for any point over its shapes.
            ASSERT_EQ(p->GetTopMostMouseEntity(root, false, nullptr), wantArrow ? button : nullptr);
            ASSERT_EQ(Root->GetTopMostEntity(root, false, nullptr), nullptr) << "not a level";
            // Asked for anything, the clip that holds the shape answers.
            // The triangle lies above the button.
            ASSERT_EQ(p->GetTopMostMouseEntity(root, true, nullptr),
                      wantTriangle ? static_cast<GMvCharacter*>(p) : (wantArrow ? button : nullptr));
            ASSERT_EQ(p->GetTopMostMouseEntity(root, false, button), nullptr) << "ignored";
        }
    }
    EXPECT_GT(inArrow, 300u);
    EXPECT_GT(inTriangle, 100u);
    EXPECT_GT(checked, 10000u);
}

TEST_F(SpriteDisplayTest, BoundsOfNestedRotatedScaledClipsWithAndWithoutStrokes)
{
    ProbeClip* outer = Clip(nullptr, 0, GMatrix2D(2, 0, 10, 0, 2, 10));
    ProbeClip* inner = Clip(outer, 1, GMatrix2D(0, -1, 200, 1, 0, 0));  // a quarter turn, moved 200 right
    Shape(inner, Rect(0, 0, 1000, 500), 1, GMatrix2D(), 0, 40);
    Clip(outer, 2, Translate(5000, 5000));  // empty: takes no part
    struct Case {
        const char* Name;
        GRect<float> Got;
        GRect<float> Want;
    };
    const Case cases[] = {
        {"inner, stroked", inner->GetBounds(GMatrix2D()), {-20, -20, 1020, 520}},
        {"inner, edges", inner->GetRectBounds(GMatrix2D()), {0, 0, 1000, 500}},
        {"outer, stroked", outer->GetBounds(GMatrix2D()), {-320, -20, 220, 1020}},
        {"outer, edges", outer->GetRectBounds(GMatrix2D()), {-300, 0, 200, 1000}},
        {"outer under its matrix", outer->GetBounds(outer->Matrix), {-630, -30, 450, 2050}},
        {"outer edges under its matrix", outer->GetRectBounds(outer->Matrix), {-590, 10, 410, 2010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(c.Got.Left, c.Want.Left, 0.01);
        EXPECT_NEAR(c.Got.Top, c.Want.Top, 0.01);
        EXPECT_NEAR(c.Got.Right, c.Want.Right, 0.01);
        EXPECT_NEAR(c.Got.Bottom, c.Want.Bottom, 0.01);
    }
    // Drawn shapes count in the bounds, not in the edge bounds.
    outer->SetDrawingContext(FilledDrawing(GRect<float>(-1000, 0, 0, 100)).GetPtr());
    EXPECT_FLOAT_EQ(outer->GetBounds(GMatrix2D()).Left, -1000);
    EXPECT_FLOAT_EQ(outer->GetRectBounds(GMatrix2D()).Left, -300);
    ProbeClip* drawn = Clip(nullptr);
    drawn->SetDrawingContext(FilledDrawing(GRect<float>(5, 6, 70, 80)).GetPtr());
    const GRect<float> b = drawn->GetBounds(GMatrix2D(1, 0, 100, 0, 1, 0));
    EXPECT_EQ(b.Left, 105);
    EXPECT_EQ(b.Top, 6);
    EXPECT_EQ(b.Right, 170);
    EXPECT_EQ(b.Bottom, 80);
    const GRect<float> r = drawn->GetRectBounds(GMatrix2D());
    EXPECT_EQ(r.Right - r.Left, 0);
    // The focus rectangle is the bounds.
    EXPECT_FLOAT_EQ(inner->GetFocusRect().Right, 1020);
}

TEST_F(SpriteDisplayTest, ClipLayersHideMissesAndAreNeverTheHit)
{
    ProbeClip* p = Clip(nullptr);
    GMvCharacter* layer = Shape(p, Rect(0, 0, 1000, 1000), 1, GMatrix2D(), 3);
    ProbeClip* masked = Clip(p, 2);
    masked->Button = true;
    Shape(masked, Rect(500, 0, 2000, 1000), 1);
    ProbeClip* above = Clip(p, 5);
    above->Button = true;
    Shape(above, Rect(1500, 1500, 2000, 2000), 1);
    struct Case {
        float X, Y;
        GMvCharacter* Top;
        bool Shapes;
    };
    const Case cases[] = {
        {700, 500, masked, true},     // under the layer's shape
        {1500, 500, nullptr, false},  // off the layer: hidden
        {200, 500, nullptr, false},   // the layer alone
        {1700, 1700, above, true},    // above the layer's depths
        {3000, 3000, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y);
        const GPoint<float> pt(c.X, c.Y);
        EXPECT_EQ(p->GetTopMostMouseEntity(pt, false, nullptr), c.Top);
        EXPECT_EQ(p->PointTestLocal(pt, 1), c.Shapes);
        EXPECT_NE(p->GetTopMostMouseEntity(pt, true, nullptr), layer);
    }
    std::vector<uint8_t> layers;
    p->CalcDisplayListHitTestMaskArray(&layers, GPoint<float>(1500, 500));
    EXPECT_EQ(layers, (std::vector<uint8_t>{0, 0, 1}));
    masked->CalcDisplayListHitTestMaskArray(&layers, GPoint<float>(1500, 500));
    EXPECT_TRUE(layers.empty());
}

TEST_F(SpriteDisplayTest, ScriptMasksLinkBothWaysAndCutHits)
{
    ProbeClip* p = Clip(nullptr);
    ProbeClip* a = Clip(p, 1);
    a->Button = true;
    Shape(a, Rect(0, 0, 1000, 1000), 1);
    ProbeClip* mask = Clip(p, 3, Translate(100, 100));
    Shape(mask, Rect(0, 0, 400, 400), 1);
    ProbeClip* other = Clip(p, 4);
    other->Button = true;

    a->SetMask(mask);
    EXPECT_TRUE(mask->IsUsedAsMask());
    EXPECT_EQ(a->GetMask(), mask);
    EXPECT_EQ(mask->GetMaskOwner(), a);
    EXPECT_EQ(mask->GetMask(), nullptr);
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(200, 200), false, nullptr), a);
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(800, 800), false, nullptr), nullptr) << "outside the mask";
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(200, 200), true, nullptr), a) << "the mask is never the hit";
    EXPECT_TRUE(a->PointTestLocal(GPoint<float>(200, 200), 1));
    EXPECT_FALSE(a->PointTestLocal(GPoint<float>(800, 800), 1));

    // A mask masks one clip: taking it over drops the first link.
    other->SetMask(mask);
    EXPECT_EQ(a->GetMask(), nullptr);
    EXPECT_EQ(mask->GetMaskOwner(), other);
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(800, 800), false, nullptr), a);
    other->SetMask(nullptr);
    EXPECT_FALSE(mask->IsUsedAsMask());
    EXPECT_EQ(mask->GetMaskOwner(), nullptr);
    // A clip cannot mask itself.
    a->SetMask(a);
    EXPECT_EQ(a->GetMask(), nullptr);
    EXPECT_FALSE(a->IsUsedAsMask());

    // A mask that holds the masked clip does not recurse for ever.
    a->SetMask(p);
    EXPECT_TRUE(p->IsUsedAsMask());
    EXPECT_TRUE(a->PointTestLocal(GPoint<float>(200, 200), 1)) << "the mask clip's own shape";
    EXPECT_FALSE(a->PointTestLocal(GPoint<float>(800, 800), 1)) << "only the clip itself, reached again";
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(200, 200), false, nullptr), nullptr);
    GMvDisplayContext context;
    p->Display(context);
    a->SetMask(nullptr);
    EXPECT_FALSE(p->IsUsedAsMask());
}

TEST_F(SpriteDisplayTest, DisplayDrawsChildrenUnderMasksAndSkipsTransparentClips)
{
    std::vector<std::string> journal;
    auto renderer = GPtr<DisplayJournal>::Adopt(new DisplayJournal(&journal));
    auto config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer.GetPtr(), GMvRenderConfig::RF_NoViewCull));
    auto meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    GMvDisplayContext context;
    context.pRenderConfig = config.GetPtr();
    context.pMeshCacheManager = meshes.GetPtr();

    ProbeClip* p = Clip(nullptr, 0, Translate(1000, 0));
    ProbeClip* a = Clip(p, 1, Translate(100, 0));
    auto aChild = GPtr<DrawProbe>::Adopt(new DrawProbe(a, "a child", &journal));
    Place(a, aChild.GetPtr(), 1, Translate(10, 0));
    a->SetDrawingContext(FilledDrawing(GRect<float>(0, 0, 200, 200)).GetPtr());
    ProbeClip* mask = Clip(p, 2, Translate(20000, 0));
    auto maskChild = GPtr<DrawProbe>::Adopt(new DrawProbe(mask, "mask child", &journal));
    Place(mask, maskChild.GetPtr(), 1, GMatrix2D());

    p->Display(context);
    EXPECT_EQ(journal, (std::vector<std::string>{"drawing tx 1100", "a child tx 1110", "mask child tx 21000"}));

    journal.clear();
    a->SetMask(mask);
    a->SetRendererString(Root->CreateNewInstanceName());
    p->Display(context);
    EXPECT_EQ(journal, (std::vector<std::string>{"mask begin", "mask child tx 21000 in mask", "mask end",
                                                 "drawing tx 1100", "user data instance1 flags 1", "a child tx 1110",
                                                 "user data pop", "mask off"}));

    // Fully transparent: neither the clip nor its children, unless it is a mask.
    journal.clear();
    mask->Cxform.M[GRenderer::Cxform::A][0] = 0;
    mask->UpdateAlphaFlag();
    a->Cxform = mask->Cxform;
    a->UpdateAlphaFlag();
    p->Display(context);
    EXPECT_TRUE(journal.empty());
    journal.clear();
    mask->Display(context);
    EXPECT_EQ(journal, (std::vector<std::string>{"mask child tx 20000"}));

    // A mask that went is dropped at the next display.
    a->Cxform = GRenderer::Cxform();
    a->UpdateAlphaFlag();
    mask->SetUnloaded(true);
    journal.clear();
    p->Display(context);
    EXPECT_EQ(a->GetMask(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"drawing tx 1100", "user data instance1 flags 1", "a child tx 1110",
                                                 "user data pop"}));
    mask->SetUnloaded(false);
}

TEST_F(SpriteDisplayTest, HitAreasTakeTheMouseForTheirHolderAndAreListedOnce)
{
    ProbeClip* p = Clip(nullptr);
    ProbeClip* holder = Clip(p, 1);
    holder->Button = true;
    Shape(holder, Rect(0, 0, 2000, 2000), 1);
    ProbeClip* area = Clip(holder, 2);
    Shape(area, Rect(0, 0, 500, 500), 1);
    EXPECT_EQ(holder->GetHitAreaIndex(), -1);

    holder->SetHitArea(area);
    holder->SetHitArea(area);
    ASSERT_EQ(Root->GetHitAreaHolders()->size(), 1u);
    EXPECT_EQ(holder->GetHitAreaIndex(), 0);
    EXPECT_EQ(holder->GetHitArea(), area);
    EXPECT_EQ(area->GetHitAreaHolder(), holder);
    EXPECT_TRUE(area->IsButtonHitArea());
    struct Case {
        float X, Y;
        GMvCharacter* Top;
    };
    area->SetVisible(false);  // hit areas are usually hidden
    const Case cases[] = {{200, 200, holder}, {1000, 1000, nullptr}, {3000, 3000, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.X);
        EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(c.X, c.Y), false, nullptr), c.Top);
    }
    // The focus rectangle is the hit area's.
    EXPECT_FLOAT_EQ(holder->GetFocusRect().Right, 500);

    // A hit area that is not inside its holder takes nothing.
    ProbeClip* outside = Clip(p, 5);
    Shape(outside, Rect(0, 0, 5000, 5000), 1);
    holder->SetHitArea(outside);
    EXPECT_EQ(area->GetHitAreaHolder(), nullptr);
    EXPECT_EQ(Root->GetHitAreaHolders()->size(), 1u);
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(1000, 1000), false, nullptr), holder)
        << "the outside hit area itself answers for its holder";
    EXPECT_EQ(holder->GetTopMostMouseEntity(GPoint<float>(1000, 1000), false, nullptr), nullptr);

    holder->SetHitArea(nullptr);
    EXPECT_TRUE(Root->GetHitAreaHolders()->empty());
    EXPECT_EQ(outside->GetHitAreaHolder(), nullptr);
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(1000, 1000), false, nullptr), holder);

    // An invisible clip that is nobody's hit area is skipped whole.
    holder->SetVisible(false);
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(200, 200), false, nullptr), nullptr);
    EXPECT_EQ(p->GetTopMostMouseEntity(GPoint<float>(200, 200), true, nullptr), outside);
    holder->SetVisible(true);

    // A holder that goes while listed cannot happen (the list holds it);
    // one that leaves the list and goes leaves no link behind.
    {
        ProbeClip* free = Clip(nullptr);
        free->SetHitArea(area);
        EXPECT_EQ(area->GetHitAreaHolder(), free);
        EXPECT_EQ(Root->GetHitAreaHolders()->size(), 1u);
        Root->GetHitAreaHolders()->clear();
        Clips.pop_back();
        EXPECT_EQ(area->GetHitAreaHolder(), nullptr);
    }
}

TEST_F(SpriteDisplayTest, AScaleNineGridSkipsTheBoundsCheckAndReachesChildren)
{
    ProbeClip* p = Clip(nullptr);
    ProbeClip* child = Clip(p, 1);
    Shape(p, Rect(0, 0, 1000, 1000), 2);
    auto everywhere = GPtr<EverywhereProbe>::Adopt(new EverywhereProbe(p));
    Place(p, everywhere.GetPtr(), 3, GMatrix2D());
    const GPoint<float> far(5000, 5000);
    EXPECT_FALSE(p->PointTestLocal(far, 1));
    GMvScale9Grid grid;
    grid.x = 100, grid.y = 100, grid.Width = 800, grid.Height = 800;
    p->SetScale9Grid(&grid);
    EXPECT_TRUE(p->PointTestLocal(far, 1));
    EXPECT_TRUE(p->HasScale9Grid());
    EXPECT_TRUE(child->HasScale9Grid());
    ASSERT_NE(p->GetScale9Grid(), nullptr);
    EXPECT_EQ(p->GetScale9Grid()->Width, 800);
    p->SetScale9Grid(nullptr);
    EXPECT_FALSE(p->PointTestLocal(far, 1));
    EXPECT_FALSE(child->HasScale9Grid());
    // Hit-test disabled clips answer nothing.
    p->SetScale9Grid(&grid);
    p->CharFlags |= GMvASCharacter::Flag_HitTestDisable;
    EXPECT_FALSE(p->PointTestLocal(far, 1));
    EXPECT_EQ(p->GetTopMostMouseEntity(far, true, nullptr), nullptr);
}

TEST_F(SpriteDisplayTest, RendererDataKeepsEachValueUnderItsOwnBit)
{
    ProbeClip* p = Clip(nullptr);
    EXPECT_EQ(p->GetRendererUserData(), nullptr);
    float values[20];
    for (int i = 0; i < 20; ++i) values[i] = float(i + 1);
    p->SetRendererMatrix(values, 20);
    const GRenderer::UserData* d = p->GetRendererUserData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Flags, GMvSprite::RendererData_Matrix);
    EXPECT_EQ(d->MatrixSize, 16u);
    EXPECT_EQ(d->pString, nullptr);
    EXPECT_EQ(d->pFloat, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d->pMatrix[i], float(i + 1));
    const float few[3] = {-1, -2, -3};
    p->SetRendererMatrix(few, 3);
    EXPECT_EQ(d->MatrixSize, 3u);
    EXPECT_EQ(d->pMatrix[2], -3);
    EXPECT_EQ(d->pMatrix[3], 4) << "the rest stays";
    EXPECT_EQ(d->pMatrix[15], 16);
    p->SetRendererMatrix(nullptr, 5);
    EXPECT_EQ(d->MatrixSize, 0u);
    p->SetRendererFloat(2.5f);
    ASSERT_NE(d->pFloat, nullptr);
    EXPECT_EQ(*d->pFloat, 2.5f);
    const GASString name = Root->CreateNewInstanceName();
    p->SetRendererString(name);
    EXPECT_STREQ(d->pString, name.ToCStr());
    EXPECT_EQ(d->Flags,
              GRenderer::UserData::Data_String | GRenderer::UserData::Data_Float | GMvSprite::RendererData_Matrix);
}

}  // namespace
