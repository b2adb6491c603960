#include <cmath>
#include <random>

#include "movieplayer/display/character.h"
#include "movieplayer/shape/shape_fixture.h"
#include "movieplayer/shape/scale9_owner.h"
#include "movieplayer/style/scale9_grid.h"
#include "movieplayer/vector/compound_shape.h"

using namespace moviewriter;

namespace {

struct Seg {
    bool curve;
    int32_t cx, cy, ax, ay;  // absolute; lines use ax, ay
};
struct Path {
    unsigned fill0, fill1, line;
    int32_t x, y;
    std::vector<Seg> segs;
    bool marker = false;
};

Seg L(int32_t x, int32_t y)
{
    return {false, 0, 0, x, y};
}
Seg C(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    return {true, cx, cy, ax, ay};
}

void Pack(GMvShapeNoStyles& shape, const std::vector<Path>& paths)
{
    GMvPathPacker packer;
    for (const Path& p : paths) {
        if (p.marker) {
            packer.NewShape = true;
            packer.Pack(shape.GetAllocator(), shape.GetPathsInfo());
            continue;
        }
        packer.Fill0 = p.fill0, packer.Fill1 = p.fill1, packer.Line = p.line;
        packer.SetMoveTo(p.x, p.y);
        for (const Seg& s : p.segs) {
            if (s.curve)
                packer.CurveToAbs(s.cx, s.cy, s.ax, s.ay);
            else
                packer.LineToAbs(s.ax, s.ay);
        }
        packer.Pack(shape.GetAllocator(), shape.GetPathsInfo());
    }
}

// The same paths as movie records (one style group, markers as new groups).
std::vector<uint8_t> PathRecords(const std::vector<Path>& paths)
{
    ShapeRecords r(4, 4);
    int32_t penX = 0, penY = 0;
    for (const Path& p : paths) {
        if (p.marker) {
            r.NewStyles({}, {}, 4, 4);
            continue;
        }
        ShapeRecords::Change c;
        c.move = std::make_pair(p.x, p.y);
        c.fill0 = p.fill0, c.fill1 = p.fill1, c.line = p.line;
        r.StyleChange(c);
        penX = p.x, penY = p.y;
        for (const Seg& s : p.segs) {
            if (s.curve)
                r.Curve(s.cx - penX, s.cy - penY, s.ax - s.cx, s.ay - s.cy);
            else
                r.Line(s.ax - penX, s.ay - penY);
            penX = s.ax, penY = s.ay;
        }
    }
    return r.End();
}

const std::vector<Path> Square = {{1, 0, 0, 0, 0, {L(100, 0), L(100, 100), L(0, 100), L(0, 0)}}};

// Crossings of the ray to the left of (px, py) with the curve, flattened
// finely: an independent count for the curve crossing test.
bool FlattenedCrossing(float x1, float y1, float cx, float cy, float x2, float y2, float px, float py)
{
    const int n = 20000;
    bool odd = false;
    double lx = x1, ly = y1;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double x = u * u * x1 + 2 * t * u * cx + t * t * x2;
        const double y = u * u * y1 + 2 * t * u * cy + t * t * y2;
        const double yl = std::min(ly, y), yu = std::max(ly, y);
        if (py >= yl && py < yu) {
            const double xi = lx + (py - ly) * (x - lx) / (y - ly);
            if (px > xi) odd = !odd;
        }
        lx = x, ly = y;
    }
    return odd;
}

class TestCharacter : public GMvCharacter {};

// A clip scaled by 2 with a scale-9 grid inside its 600-twip bounds.
class ShapeGridOwner : public GMvCharacter {
public:
    ShapeGridOwner() { Matrix = GMatrix2D(2, 0, 0, 0, 2, 0); }
    const GMvScale9Grid* GetScale9Grid() const override { return &Grid; }
    GRect<float> GetRectBounds(const GMatrix2D&) const override { return GRect<float>(0, 0, 600, 600); }
    GMvScale9Grid Grid{100, 100, 400, 400};
};

// A character in that clip: the corner cells keep their size, so shape
// points there halve.
class ShapeGridCharacter : public GMvCharacter {
public:
    ShapeGridCharacter() : GMvCharacter(&Owner) {}
    bool HasScale9Grid() const override { return true; }
    ShapeGridOwner Owner;
};

}  // namespace

class ShapeDefinitions : public ShapeTest {
protected:
    std::unique_ptr<GMvConstShapeNoStyles> SwfShape(const std::vector<Path>& paths)
    {
        return ReadRecords(22, PathRecords(paths));
    }
};

TEST_F(ShapeDefinitions, BoundsIncludeCurveBulgeInBothStorages)
{
    const std::vector<Path> bulge = {{1, 0, 0, 0, 0, {C(50, 100, 100, 0), L(0, 0)}},
                                     {0, 1, 0, 200, 10, {C(250, -30, 300, 10)}}};
    GMvShapeNoStyles packed;
    Pack(packed, bulge);
    auto swf = SwfShape(bulge);
    for (const GMvShapeBase* s : {static_cast<const GMvShapeBase*>(&packed), static_cast<const GMvShapeBase*>(swf.get())}) {
        GRect<float> r;
        s->ComputeBound(&r);
        EXPECT_FLOAT_EQ(r.Left, 0);
        EXPECT_FLOAT_EQ(r.Right, 300);
        EXPECT_FLOAT_EQ(r.Top, -10);  // 10 + 2 * 0.5 * 0.5 * (-30 - 10)
        EXPECT_FLOAT_EQ(r.Bottom, 50);
    }
    GMvShapeNoStyles empty;
    GRect<float> r;
    empty.ComputeBound(&r);
    EXPECT_GT(r.Left, r.Right);
    EXPECT_FALSE(empty.DefPointTestLocal(GPoint<float>(0, 0), true, nullptr));
}

TEST_F(ShapeDefinitions, PointTestTable)
{
    struct Case {
        const char* name;
        std::vector<Path> paths;
        float x, y;
        bool testShape;
        bool hit;
    };
    const std::vector<Path> bothFills = {{1, 1, 0, 0, 0, {L(100, 0), L(100, 100), L(0, 100), L(0, 0)}}};
    const std::vector<Path> arch = {{1, 0, 0, 0, 0, {C(50, 100, 100, 0), L(0, 0)}}};
    const std::vector<Path> twoGroups = {Square[0], {}, {1, 0, 0, 200, 0, {L(300, 0), L(300, 100), L(200, 0)}}};
    std::vector<Path> grouped = twoGroups;
    grouped[1].marker = true;
    const Case cases[] = {
        {"inside", Square, 50, 50, true, true},
        {"outside the bounds", Square, 150, 50, true, false},
        {"right edge: bounds pass without the shape test", Square, 100, 100, false, true},
        {"right edge crosses the left edge", Square, 100, 50, true, true},
        {"left edge", Square, 0, 50, true, false},
        {"top: level with the lower ends", Square, 50, 0, true, true},
        {"bottom: level with the upper ends", Square, 50, 100, true, false},
        {"both fills never hit", bothFills, 50, 50, true, false},
        {"under the arch", arch, 50, 25, true, true},
        {"ray through both halves of the arch", arch, 90, 25, true, false},
        {"second group", grouped, 290, 50, true, true},
        {"between groups", grouped, 150, 50, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GMvShapeNoStyles packed;
        Pack(packed, c.paths);
        auto swf = SwfShape(c.paths);
        EXPECT_EQ(packed.DefPointTestLocal(GPoint<float>(c.x, c.y), c.testShape, nullptr), c.hit);
        EXPECT_EQ(swf->DefPointTestLocal(GPoint<float>(c.x, c.y), c.testShape, nullptr), c.hit);
    }
}

TEST_F(ShapeDefinitions, StrokesHitWithinHalfTheirWidth)
{
    struct Case {
        uint16_t width;
        unsigned line;
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {1, 1, 500, 9, true},     // thin lines are hit within 10 twips
        {1, 1, 500, 11, false},   //
        {1, 1, -9, 0, true},      // round cap
        {1, 1, 1011, 0, false},   //
        {100, 1, 500, 49, true},  // wide lines by half their width
        {100, 1, 500, 51, false},
        {1, 2, 500, 0, false},  // a line index past the styles strokes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.line << " " << c.x << "," << c.y);
        GMvShapeWithStyles shape;
        GMvLineStyle style;
        style.Width = c.width;
        shape.GetLineStyleArray().PushBack(style);
        Pack(shape, {{0, 0, c.line, 0, 0, {L(1000, 0)}}});
        shape.SetBounds(GRect<float>(-100, -100, 1100, 100));
        EXPECT_EQ(shape.DefPointTestLocal(GPoint<float>(c.x, c.y), true, nullptr), c.hit);
    }
    // Without styles a line path is no stroke at all.
    GMvShapeNoStyles bare;
    Pack(bare, {{0, 0, 1, 0, 0, {L(1000, 0)}}});
    bare.SetBounds(GRect<float>(-100, -100, 1100, 100));
    EXPECT_FALSE(bare.DefPointTestLocal(GPoint<float>(500, 0), true, nullptr));
}

TEST_F(ShapeDefinitions, CurveCrossingMatchesFlattenedCurve)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> d(-100, 100);
    int disagreements = 0;
    for (int i = 0; i < 400; ++i) {
        float q[6];
        for (float& v : q) v = d(rng);
        // End points ordered by y, as the path test passes them.
        if (q[1] > q[5]) std::swap(q[0], q[4]), std::swap(q[1], q[5]);
        const float px = d(rng), py = d(rng) * 0.5f;
        const bool expected = FlattenedCrossing(q[0], q[1], q[2], q[3], q[4], q[5], px, py);
        if (GMath2D::CheckCurveIntersection(q[0], q[1], q[2], q[3], q[4], q[5], px, py) != expected) ++disagreements;
    }
    // Points within the flattening error of the curve may differ.
    EXPECT_LE(disagreements, 2);

    GMath2D::QuadCoordType a, b;
    GMath2D::SubdivideQuadCurve(0, 0, 50, 100, 100, 0, 0.5f, &a, &b);
    EXPECT_FLOAT_EQ(a.cx, 25);
    EXPECT_FLOAT_EQ(a.cy, 50);
    EXPECT_FLOAT_EQ(a.x2, 50);
    EXPECT_FLOAT_EQ(a.y2, 50);
    EXPECT_FLOAT_EQ(b.cx, 75);
    EXPECT_FLOAT_EQ(b.x2, 100);
}

TEST_F(ShapeDefinitions, CharacterHitCacheAnswersRepeatedPoints)
{
    GMvShapeNoStyles shape;
    Pack(shape, Square);
    TestCharacter ch;
    EXPECT_TRUE(shape.DefPointTestLocal(GPoint<float>(50, 50), true, &ch));
    bool cached = false;
    ASSERT_TRUE(ch.GetCachedHit(GPoint<float>(50, 50), &cached));
    EXPECT_TRUE(cached);
    // A cached answer is trusted for its point.
    ch.SetCachedHit(GPoint<float>(0, 50), true);
    EXPECT_TRUE(shape.DefPointTestLocal(GPoint<float>(0, 50), true, &ch));
    EXPECT_FALSE(shape.DefPointTestLocal(GPoint<float>(0, 50), true, nullptr));
}

TEST_F(ShapeDefinitions, BernsteinHashRunsFromTheLastByte)
{
    const uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(GMv_ComputeBernsteinHash(bytes, 2, 0), (2u * 33u) ^ 1u);
    EXPECT_EQ(GMv_ComputeBernsteinHash(bytes, 0, 5381), 5381u);
}

TEST_F(ShapeDefinitions, PackedHashAndEquality)
{
    std::vector<Path> a = {Square[0], {}, {0, 1, 0, 10, 10, {L(20, 10), L(20, 20)}}};
    a[1].marker = true;
    std::vector<Path> b = a;
    b[2].segs[1] = L(20, 21);  // differs only after the marker
    std::vector<Path> styles = a;
    styles[0].fill0 = 2;

    GMvShapeNoStyles sa, sa2, sb, ss;
    Pack(sa, a);
    Pack(sa2, a);
    Pack(sb, b);
    Pack(ss, styles);
    EXPECT_TRUE(sa.IsEqualGeometry(sa2));
    EXPECT_EQ(sa.ComputeGeometryHash(), sa2.ComputeGeometryHash());
    EXPECT_FALSE(sa.IsEqualGeometry(sb));
    EXPECT_NE(sa.ComputeGeometryHash(), sb.ComputeGeometryHash());
    EXPECT_FALSE(sa.IsEqualGeometry(ss));
    EXPECT_NE(sa.ComputeGeometryHash(), ss.ComputeGeometryHash());
    GMvShapeNoStyles shorter;
    Pack(shorter, {Square[0]});
    EXPECT_FALSE(sa.IsEqualGeometry(shorter));
}

TEST_F(ShapeDefinitions, SwfHashAndEquality)
{
    std::vector<Path> b = Square;
    b[0].segs[2] = L(0, 101);
    auto s1 = SwfShape(Square);
    auto s2 = SwfShape(Square);
    auto s3 = SwfShape(b);
    EXPECT_TRUE(s1->IsEqualGeometry(*s2));
    EXPECT_FALSE(s1->IsEqualGeometry(*s3));
    // The shape's own hash is of its block's bytes.
    const uint8_t* block = s1->GetSwfPathData();
    EXPECT_EQ(s1->ComputeGeometryHash(), GMv_ComputeBernsteinHash(block, GMvSwfPathData::GetMemorySize(block), 0));
    EXPECT_NE(s1->ComputeGeometryHash(), s3->ComputeGeometryHash());
    // The walk gives the same hash for the same geometry however it is stored.
    EXPECT_EQ(s1->ComputeGeometryHashByWalk(), s2->ComputeGeometryHashByWalk());
    EXPECT_NE(s1->ComputeGeometryHashByWalk(), s3->ComputeGeometryHashByWalk());
    // Packed against records compares counts first: a packed square has no
    // marker, so no shape count, while the records count one.
    GMvShapeNoStyles packed;
    Pack(packed, Square);
    EXPECT_FALSE(packed.IsEqualGeometry(*s1));
    EXPECT_FALSE(s1->IsEqualGeometry(packed));
}

TEST_F(ShapeDefinitions, VirtualPathIteratorStates)
{
    std::vector<Path> paths = {{1, 0, 0, 0, 0, {L(10, 0), C(15, 5, 10, 10), L(0, 0)}}, {}, {0, 2, 1, 5, 5, {L(6, 6)}}};
    paths[1].marker = true;
    GMvShapeNoStyles packed;
    Pack(packed, paths);
    auto swf = SwfShape(paths);
    const unsigned expected[] = {0, 3, 3, 3, 2, 0, 3, 2, 4};
    for (const GMvShapeBase* s : {static_cast<const GMvShapeBase*>(&packed), static_cast<const GMvShapeBase*>(swf.get())}) {
        GMvShapeBase::PathsIterator* it = s->GetPathsIterator();
        std::vector<unsigned> states;
        std::vector<GMvShapeBase::PathsIterator::StateInfo> infos;
        GMvShapeBase::PathsIterator::StateInfo info;
        bool more = true;
        for (int guard = 0; more && guard < 20; ++guard) {
            more = it->GetNext(&info);
            states.push_back(info.St);
            infos.push_back(info);
        }
        it->Release();
        EXPECT_EQ(states, std::vector<unsigned>(std::begin(expected), std::end(expected)));
        ASSERT_EQ(infos.size(), 9u);
        EXPECT_EQ(infos[0].Fill0, 1u);
        EXPECT_TRUE(infos[2].Curve);
        EXPECT_EQ(infos[2].Cx, 15.0f);
        EXPECT_EQ(infos[2].Ax, 10.0f);
        EXPECT_EQ(infos[5].Line, 1u);
        EXPECT_EQ(infos[5].StartX, 5.0f);
        EXPECT_EQ(infos[6].Ay, 6.0f);
    }
    GMvShapeNoStyles empty;
    GMvShapeBase::PathsIterator* it = empty.GetPathsIterator();
    GMvShapeBase::PathsIterator::StateInfo info;
    EXPECT_FALSE(it->GetNext(&info));
    EXPECT_EQ(info.St, 4u);
    it->Release();
}

TEST_F(ShapeDefinitions, CompoundShapeGetsZeroBasedStyles)
{
    std::vector<Path> paths = {{1, 0, 2, 0, 0, {L(10, 0), L(10, 10)}}, {}, {0, 3, 0, 5, 5, {L(6, 6)}}};
    paths[1].marker = true;
    GMvShapeNoStyles packed;
    Pack(packed, paths);
    auto swf = SwfShape(paths);
    for (const GMvShapeBase* s : {static_cast<const GMvShapeBase*>(&packed), static_cast<const GMvShapeBase*>(swf.get())}) {
        GCompoundShape cs;
        s->MakeCompoundShape(&cs, 1.0f);
        ASSERT_EQ(cs.GetNumPaths(), 2u);
        EXPECT_EQ(cs.GetPath(0).LeftStyle, 0);
        EXPECT_EQ(cs.GetPath(0).RightStyle, -1);
        EXPECT_EQ(cs.GetPath(0).LineStyle, 1);
        EXPECT_EQ(cs.GetPath(0).VertexCount, 3u);
        EXPECT_EQ(cs.GetPath(1).RightStyle, 2);
    }
}

TEST_F(ShapeDefinitions, CharacterDefinitionsForwardToTheirShapes)
{
    ShapeBody body;
    body.fills = {Solid(9, 9, 9)};
    auto def = ReadDefineShape(22, DefineShapeBody(22, body, PathRecords(Square)));
    EXPECT_EQ(def->GetResourceTypeCode(), GMvResource::MakeTypeCode(GMvResource::RT_ShapeDef));
    EXPECT_TRUE(def->DefPointTestLocal(50, 50, true));
    EXPECT_FALSE(def->DefPointTestLocal(0, 50, true));
    EXPECT_EQ(def->GetPathDataType(), GMvShapeBase::PathData_Swf);
    EXPECT_EQ(def->ComputeGeometryHash(), def->GetConstShape().ComputeGeometryHashByWalk());
    auto def2 = ReadDefineShape(22, DefineShapeBody(22, body, PathRecords(Square)));
    EXPECT_TRUE(def->IsEqualGeometry(*def2));

    GMvShapeCharacterDef packedDef;
    Pack(packedDef.GetShapeWithStyles(), Square);
    EXPECT_EQ(packedDef.GetPathDataType(), GMvShapeBase::PathData_Packed);
    EXPECT_TRUE(packedDef.DefPointTestLocal(50, 50, true));
    unsigned shapes = 9, paths = 9;
    packedDef.GetShapeAndPathCounts(&shapes, &paths);
    EXPECT_EQ(shapes, 0u);
    EXPECT_EQ(paths, 1u);
}

TEST_F(ShapeDefinitions, GridInfoComesFromTheNearestAncestorWithAGrid)
{
    ShapeGridOwner owner;
    owner.Matrix = GMatrix2D(3, 0, 0, 0, 3, 0);
    GMvCharacter middle(&owner);
    middle.Matrix = GMatrix2D(1, 0, 40, 0, 1, 0);
    GMvCharacter leaf(&middle);
    leaf.Matrix = GMatrix2D(2, 0, 0, 0, 2, 5);
    GMvScale9GridInfo* info = GMvCreateScale9Grid(&leaf, 0.5f);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Grid.x, owner.Grid.x);
    EXPECT_EQ(info->OwnerMatrix.M[0][0], 3.0f);
    // The leaf's matrix applies first, then the middle clip's.
    EXPECT_EQ(info->ShapeMatrix.M[0][0], 2.0f);
    EXPECT_EQ(info->ShapeMatrix.M[0][2], 40.0f);
    EXPECT_EQ(info->ShapeMatrix.M[1][2], 5.0f);
    EXPECT_EQ(info->Bounds.Right, 600.0f);
    EXPECT_EQ(info->PixelScale, 0.5f);
    info->Release();

    // Neither a parentless character nor one without a grid above gets one.
    EXPECT_EQ(GMvCreateScale9Grid(&owner, 1.0f), nullptr);
    GMvCharacter plainParent;
    GMvCharacter plainChild(&plainParent);
    EXPECT_EQ(GMvCreateScale9Grid(&plainChild, 1.0f), nullptr);
    EXPECT_EQ(GMvCreateScale9Grid(nullptr, 1.0f), nullptr);
}

TEST_F(ShapeDefinitions, ScaleNineGridMapsTheHitTest)
{
    GMvShapeWithStyles corner;
    corner.GetFillStyleArray().PushBack(GMvFillStyle());
    Pack(corner, {{0, 1, 0, 0, 0, {L(100, 0), L(100, 100), L(0, 100), L(0, 0)}}});
    ShapeGridCharacter grid;
    struct Case {
        float x, y;
        bool plain, withGrid;
    };
    for (const Case& c : {Case{75, 75, true, false}, Case{40, 40, true, true}, Case{49, 10, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(corner.DefPointTestLocal(GPoint<float>(c.x, c.y), true, nullptr), c.plain);
        EXPECT_EQ(corner.DefPointTestLocal(GPoint<float>(c.x, c.y), true, &grid), c.withGrid);
    }
}
