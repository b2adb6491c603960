#include "movieplayer/shape/morph.h"

#include "movieplayer/display/character.h"
#include "movieplayer/shape/shape_fixture.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/style/style_fixture.h"

using namespace moviewriter;

namespace {

// Records of one path per entry, each a list of relative lines (curves when
// four values are given), from a move.
struct P {
    int32_t x, y;
    std::vector<std::vector<int32_t>> edges;
    uint32_t fill = 1;
};

std::vector<uint8_t> Records(const std::vector<P>& paths, int tag = 46)
{
    ShapeRecords r(1, 1, tag);
    for (const P& p : paths) {
        ShapeRecords::Change c;
        c.move = std::make_pair(p.x, p.y);
        c.fill0 = p.fill;
        r.StyleChange(c);
        for (const auto& e : p.edges) {
            if (e.size() == 4)
                r.Curve(e[0], e[1], e[2], e[3]);
            else
                r.Line(e[0], e[1]);
        }
    }
    return r.End();
}

MorphFillStyle SolidPair(uint8_t a, uint8_t b)
{
    MorphFillStyle f;
    f.start = {a, 0, 0, 255};
    f.end = {0, b, 0, 255};
    return f;
}

// The start or end shape's edges read as curves, path by path.
std::vector<std::vector<float>> SideGeometry(const GMvConstShapeNoStyles& shape)
{
    std::vector<std::vector<float>> out;
    for (const WalkedPath& p : WalkSwf(shape, true)) {
        if (p.Group) continue;
        std::vector<float> v = {p.X, p.Y};
        for (const auto& e : p.Edges) v.insert(v.end(), {e.Cx, e.Cy, e.Ax, e.Ay});
        out.push_back(v);
    }
    return out;
}

std::vector<std::vector<float>> MorphGeometry(const GMvMorphCharacterDef& def)
{
    std::vector<std::vector<float>> out;
    for (const auto& p : def.GetPaths()) {
        std::vector<float> v = {p.MoveX, p.MoveY};
        for (const auto& e : p.Edges) v.insert(v.end(), {e.Cx, e.Cy, e.Ax, e.Ay});
        out.push_back(v);
    }
    return out;
}

const std::vector<P> StartSquare = {{0, 0, {{100, 0}, {0, 100}, {-100, 0}, {0, -100}}}};
const std::vector<P> EndDiamond = {{50, -20, {{70, 70}, {-70, 70}, {-70, -70}, {70, -70}}}};

}  // namespace

class MorphShapes : public ShapeTest {
protected:
    std::unique_ptr<GMvMorphCharacterDef> ReadMorph(int tag, const std::vector<uint8_t>& body, bool* ok = nullptr)
    {
        BytesStyleReader reader(body, Log);
        reader.GetStream()->ReadU16();
        auto def = std::make_unique<GMvMorphCharacterDef>();
        const bool r = def->Read(&reader, tag, unsigned(body.size() - 2));
        if (ok) *ok = r;
        return def;
    }
};

TEST_F(MorphShapes, ThreeHundredFillStylesUseTheEscape)
{
    MorphBody body;
    for (int i = 0; i < 300; ++i) body.fills.push_back(SolidPair(uint8_t(i), uint8_t(255 - i % 256)));
    auto def = ReadMorph(46, DefineMorphShapeBody(46, body, Records(StartSquare), Records(EndDiamond)));
    ASSERT_EQ(def->GetMorphFillStyleCount(), 300u);
    EXPECT_EQ(def->GetStartFill(299).GetColor().GetRed(), 299 % 256);
    EXPECT_EQ(def->GetEndFill(299).GetColor().GetGreen(), 255 - 299 % 256);
    EXPECT_EQ(def->GetShape().GetFillStyles().GetSize(), 300u);
    EXPECT_EQ(def->GetPaths().size(), 1u);
}

TEST_F(MorphShapes, LineStyleWithMiterAndFillReadsNoColours)
{
    MorphBody body;
    body.fills = {SolidPair(1, 2)};
    MorphLineStyle l;
    l.startWidth = 40;
    l.endWidth = 80;
    l.flags = 0x0028;
    l.miterLimit = 3 << 8;
    l.fill.type = 0x10;
    l.fill.records = {{{0, {10, 20, 30, 255}}, {0, {40, 50, 60, 255}}}, {{255, {1, 1, 1, 255}}, {255, {2, 2, 2, 255}}}};
    body.lines = {l, MorphLineStyle{}};
    auto def = ReadMorph(84, DefineMorphShapeBody(84, body, Records(StartSquare, 84), Records(EndDiamond, 84)));
    ASSERT_EQ(def->GetMorphLineStyleCount(), 2u);
    const GMvLineStyle& s = def->GetStartLine(0);
    EXPECT_EQ(s.GetStyleFlags(), 0x0028);
    EXPECT_FLOAT_EQ(s.GetMiterFactor(), 3.0f);
    ASSERT_NE(s.GetComplexFill(), nullptr);
    EXPECT_EQ(s.Color.GetRed(), 10);
    EXPECT_EQ(def->GetEndLine(0).Color.GetRed(), 40);
    EXPECT_EQ(def->GetEndLine(0).GetWidth(), 80);
    // The plain style after it and the edges read where they should.
    EXPECT_EQ(def->GetStartLine(1).GetWidth(), 20);
    EXPECT_EQ(def->GetPaths().size(), 1u);
    EXPECT_TRUE(Log->Lines.empty());

    // The blend takes the start style's miter limit.
    def->Blend(0.5f);
    const GMvStyleView<GMvLineStyle> t = def->GetShape().GetLineStyles();
    ASSERT_EQ(t.GetSize(), 2u);
    EXPECT_FLOAT_EQ(t[0].GetMiterFactor(), 3.0f);
    EXPECT_EQ(t[0].GetWidth(), 60);
    EXPECT_NE(t[0].GetComplexFill(), nullptr);
}

TEST_F(MorphShapes, RatiosZeroAndOneGiveTheStartAndEndShapes)
{
    MorphBody body;
    body.fills = {SolidPair(255, 255)};
    auto def = ReadMorph(46, DefineMorphShapeBody(46, body, Records(StartSquare), Records(EndDiamond)));
    def->BuildPaths(0.0f);
    EXPECT_EQ(MorphGeometry(*def), SideGeometry(def->GetStartShape()));
    def->BuildPaths(1.0f);
    EXPECT_EQ(MorphGeometry(*def), SideGeometry(def->GetEndShape()));
    def->BuildPaths(0.5f);
    ASSERT_EQ(def->GetPaths().size(), 1u);
    EXPECT_FLOAT_EQ(def->GetPaths()[0].MoveX, 25.0f);
    EXPECT_FLOAT_EQ(def->GetPaths()[0].Edges[0].Ax, 110.0f);  // (100 + 120) / 2
    // Lines become curves with their control at the middle.
    EXPECT_FLOAT_EQ(def->GetPaths()[0].Edges[0].Cx, 67.5f);

    def->Blend(0.0f);
    EXPECT_EQ(def->GetShape().GetFillStyles()[0].GetColor().Raw, def->GetStartFill(0).GetColor().Raw);
    def->Blend(1.0f);
    EXPECT_EQ(def->GetShape().GetFillStyles()[0].GetColor().Raw, def->GetEndFill(0).GetColor().Raw);
}

TEST_F(MorphShapes, WidthsRoundHalfUp)
{
    MorphBody body;
    MorphLineStyle l;
    l.startWidth = 10;
    l.endWidth = 11;
    body.lines = {l};
    auto def = ReadMorph(46, DefineMorphShapeBody(46, body, Records(StartSquare), Records(EndDiamond)));
    struct Case {
        float ratio;
        uint16_t width;
    };
    for (const Case& c : {Case{0.5f, 11}, Case{0.49f, 10}, Case{0.0f, 10}, Case{1.0f, 11}}) {
        def->Blend(c.ratio);
        EXPECT_EQ(def->GetShape().GetLineStyles()[0].GetWidth(), c.width) << c.ratio;
    }
}

TEST_F(MorphShapes, EdgesPairAcrossPathBoundaries)
{
    const std::vector<P> start = {{0, 0, {{10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}}}};
    const std::vector<P> end = {{0, 100, {{20, 0}, {20, 0}}}, {40, 100, {{0, 20}, {0, 20}, {0, 20}}}};
    auto def = ReadMorph(46, DefineMorphShapeBody(46, MorphBody{}, Records(start), Records(end)));
    def->BuildPaths(1.0f);
    const auto& paths = def->GetPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].Edges.size(), 2u);
    EXPECT_EQ(paths[1].Edges.size(), 3u);
    // The second path goes on from where the first one ended.
    EXPECT_FLOAT_EQ(paths[1].MoveX, 40.0f);
    EXPECT_FLOAT_EQ(paths[1].MoveY, 100.0f);
    EXPECT_FLOAT_EQ(paths[1].Edges[2].Ay, 160.0f);
    def->BuildPaths(0.0f);
    EXPECT_FLOAT_EQ(def->GetPaths()[1].MoveX, 20.0f);
}

TEST_F(MorphShapes, UnevenSidesAndBadOffsetsEndThePairing)
{
    struct Case {
        const char* name;
        std::vector<P> start, end;
        int64_t offset;
        size_t paths;
        unsigned edges;
    };
    const std::vector<P> five = {{0, 0, {{10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}}}};
    const std::vector<P> three = {{0, 0, {{10, 0}, {10, 0}, {10, 0}}}};
    const Case cases[] = {
        {"end side shorter", five, three, -1, 1, 3},
        {"start side shorter", three, five, -1, 1, 3},
        {"end edges beyond the tag", five, five, 0x7FFFFFF0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorphBody body;
        body.offsetOverride = c.offset;
        auto def = ReadMorph(46, DefineMorphShapeBody(46, body, Records(c.start), Records(c.end)));
        def->BuildPaths(0.5f);
        EXPECT_EQ(def->GetPaths().size(), c.paths);
        unsigned edges = 0;
        for (const auto& p : def->GetPaths()) edges += unsigned(p.Edges.size());
        EXPECT_EQ(edges, c.edges);
    }
}

TEST_F(MorphShapes, BoundsHitsAndCompoundShapes)
{
    const std::vector<P> arch = {{0, 0, {{50, 100, 50, -100}, {-100, 0}}}};
    auto def = ReadMorph(46, DefineMorphShapeBody(46, MorphBody{}, Records(arch), Records(arch)));
    def->BuildPaths(0.25f);
    GRect<float> r;
    def->ComputeBound(&r);
    EXPECT_FLOAT_EQ(r.Bottom, 50.0f);
    EXPECT_FLOAT_EQ(r.Right, 100.0f);
    def->Blend(0.25f);
    EXPECT_TRUE(def->DefPointTestLocal(GPoint<float>(50, 25), true, nullptr));
    EXPECT_FALSE(def->DefPointTestLocal(GPoint<float>(95, 25), true, nullptr));
    EXPECT_FALSE(def->DefPointTestLocal(GPoint<float>(5000, 25), false, nullptr));
    GCompoundShape cs;
    def->MakeCompoundShape(&cs, 1.0f);
    EXPECT_EQ(cs.GetNumPaths(), 1u);
}

class MorphDisplay : public StyleTest {
protected:
    void SetUp() override
    {
        StyleTest::SetUp();
        Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Context.pMeshCacheManager = Manager.GetPtr();
        Config->RenderFlags = 0;
    }
    void TearDown() override
    {
        Context.pMeshCacheManager = nullptr;
        Manager = nullptr;
        StyleTest::TearDown();
    }
    GPtr<GMvMeshCacheManager> Manager;
};

TEST_F(MorphDisplay, EachRatioGetsItsOwnSet)
{
    MorphBody body;
    body.fills = {SolidPair(255, 255)};
    const std::vector<uint8_t> bytes = DefineMorphShapeBody(46, body, Records(StartSquare), Records(EndDiamond));
    BytesStyleReader reader(bytes, nullptr);
    reader.GetStream()->ReadU16();
    auto def = std::make_unique<GMvMorphCharacterDef>();
    ASSERT_TRUE(def->Read(&reader, 46, unsigned(bytes.size() - 2)));
    GMvCharacter a, b;
    a.Ratio = 0.25f;
    b.Ratio = 0.75f;
    def->Display(Context, &a);
    def->Display(Context, &b);
    EXPECT_EQ(Manager->GetNumMeshes(), 2u);
    EXPECT_FALSE(Renderer->Draws.empty());
    // Displaying a again reuses its set.
    def->Display(Context, &a);
    EXPECT_EQ(Manager->GetNumMeshes(), 2u);
    uint8_t k1[6], k2[6];
    GMvMorphCharacterDef::MakeMorphKey(false, 1.0f, 1.0f, 0.25f, k1);
    GMvMorphCharacterDef::MakeMorphKey(false, 1.0f, 1.0f, 0.75f, k2);
    EXPECT_EQ(0, memcmp(k1, k2, 2));
    EXPECT_NE(0, memcmp(k1, k2, 6));
    EXPECT_EQ(k1[0] & 1, 0);
    def.reset();
    Manager->GetMeshCache()->ClearKillList();
    EXPECT_EQ(Manager->GetNumMeshes(), 0u);
}
