#include "movieplayer/style/mesh_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "movieplayer/style/mesh.h"
#include "movieplayer/style/mesh_fixture.h"

namespace {

class MeshSetTest : public MeshFixture {
protected:
    GMvDisplayParams Params(const GMvFillStyle* fills, unsigned fillCount, const GMvLineStyle* lines,
                            unsigned lineCount)
    {
        GMvDisplayParams p;
        p.pContext = &Context;
        p.FillStyles = GMvStyleView<GMvFillStyle>(fills, fillCount);
        p.LineStyles = GMvStyleView<GMvLineStyle>(lines, lineCount);
        return p;
    }
    // Vertex (x, y, colour) of a set's vertex array.
    static void Vertex(const GMvVertexArray& array, unsigned i, float* x, float* y, unsigned* color)
    {
        GMvVertexArray copy(nullptr, array);
        const GMvVertexRef v = copy.GetVertexRef(i);
        v.GetXY(x, y);
        *color = v.GetColor();
    }
};

TEST_F(MeshSetTest, CoordinateScaleKeepsTheShapeInSixteenBits)
{
    struct Case {
        GRect<float> bounds;
        float stroke;
        float scale;
    };
    for (const Case& c : {Case{{-0.005f, 0.0099f, 0.009f, -0.0099f}, 0, 1.0f},
                          Case{{-1000, -1000, 1000, 1000}, 0, 32766.0f / 3000.0f},
                          Case{{0, 0, 1000, 20}, 0, 32766.0f / 3000.0f},
                          Case{{0, 0, 1000, 20}, 1000, 32766.0f / (1000 + 2070.0f)},
                          Case{{-50000, 0, 10, 10}, 0, 32766.0f / 52000.0f}}) {
        GMvMeshSet set(20, 1, false, true);
        set.SetShapeBounds(c.bounds, c.stroke);
        EXPECT_FLOAT_EQ(set.GetCoordScale(), c.scale) << c.bounds.Left;
        EXPECT_FLOAT_EQ(set.GetInvCoordScale(), 1.0f / c.scale);
        // The bound's corner lands inside the 16-bit range.
        EXPECT_LE(std::fabs(c.bounds.Left * set.GetCoordScale()), 32766.0f);
    }
}

TEST_F(MeshSetTest, KeysAreInlineUpToSixBytesAndMatchExactly)
{
    auto set = std::unique_ptr<GMvMeshSet>(new GMvMeshSet(20, 1, false, true));
    uint8_t key[84];
    for (unsigned i = 0; i < sizeof(key); ++i) key[i] = uint8_t(i * 7 + 1);
    int owner = 0;
    const auto* instance = reinterpret_cast<const GMvCharacter*>(&owner);

    set->SetMeshKey(0, key, 6, instance);
    EXPECT_EQ(set->GetMeshKeySize(), 0u) << "six bytes stay inline";
    EXPECT_TRUE(set->MeshKeyFits(0, key, 6));
    EXPECT_EQ(set->GetInstance(), instance);
    set->SetMeshKey(2, key, 7, nullptr);
    EXPECT_EQ(set->GetMeshKeySize(), 7u) << "seven go to the heap";
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(set->GetKeyData()), Global);
    EXPECT_TRUE(set->MeshKeyFits(2, key, 7));

    set->SetMeshKey(1, key, 84, instance);
    const uint8_t* buffer = set->GetKeyData();
    uint8_t other[84];
    std::memcpy(other, key, sizeof(other));
    other[83] ^= 0xFF;
    set->SetMeshKey(1, other, 84, instance);
    EXPECT_EQ(set->GetKeyData(), buffer) << "a key of the same size reuses the buffer";
    struct Case {
        unsigned category, size;
        const uint8_t* bytes;
        bool fits;
    };
    for (const Case& c : {Case{1, 84, other, true}, Case{1, 84, key, false}, Case{0, 84, other, false},
                          Case{2, 84, other, false}, Case{1, 83, other, false}, Case{1, 6, other, false}})
        EXPECT_EQ(set->MeshKeyFits(c.category, c.bytes, c.size), c.fits) << c.category << " " << c.size;
    EXPECT_FALSE(set->AllocKeyData(256)) << "a key has at most 255 bytes";
    set->FreeKeyData();
    EXPECT_EQ(set->GetKeySize(), 0u);
}

TEST_F(MeshSetTest, Scale9KeyLayout)
{
    GMvScale9Grid grid{10, 20, 30, 40};
    GMvScale9GridInfo info(&grid, GMatrix2D(2, 0.5f, 1000, 0.25f, 3, 2000), GMatrix2D(1, 0, 5, 0, 1, 6), 1.5f,
                           {-1, -2, 100, 200});
    uint8_t key[GMvMeshSet::Scale9KeySize];
    GMvMeshSet::MakeScale9Key(0x11, 0.5f, info, key);
    auto word = [&](unsigned at) {
        const uint32_t bits = uint32_t(key[at]) | uint32_t(key[at + 1]) << 8 | uint32_t(key[at + 2]) << 16 |
                              uint32_t(key[at + 3]) << 24;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    EXPECT_EQ(key[0], 0x11);
    EXPECT_EQ(key[1] | key[2] | key[3], 0);
    const struct {
        unsigned at;
        float value;
    } fields[] = {{4, 0.5f},  {8, 10},   {12, 20}, {16, 30},  {20, 40},  {24, 2},  {28, 0.5f},
                  {32, 0.25f}, {36, 3},  {40, 1},  {44, 0},   {48, 5},   {52, 0},  {56, 1},
                  {60, 6},    {64, 1.5f}, {68, -1}, {72, -2},  {76, 100}, {80, 200}};
    for (const auto& f : fields) EXPECT_EQ(word(f.at), f.value) << "byte " << f.at;
    // Moving the owner keeps the key; scaling it does not.
    uint8_t moved[GMvMeshSet::Scale9KeySize], scaled[GMvMeshSet::Scale9KeySize];
    info.OwnerMatrix.M[0][2] += 50;
    GMvMeshSet::MakeScale9Key(0x11, 0.5f, info, moved);
    info.OwnerMatrix.M[0][0] = 4;
    GMvMeshSet::MakeScale9Key(0x11, 0.5f, info, scaled);
    EXPECT_EQ(std::memcmp(key, moved, sizeof(key)), 0);
    EXPECT_NE(std::memcmp(key, scaled, sizeof(key)), 0);
}

TEST_F(MeshSetTest, StrokesCollectThePathsOfEachLineStyle)
{
    GCompoundShape shape;
    const struct {
        int line;
        unsigned points;
    } paths[] = {{2, 3}, {-1, 3}, {5, 2}, {2, 2}, {5, 1}, {7, 1}};
    float y = 0;
    for (const auto& p : paths) {
        shape.BeginPath(-1, -1, p.line, 0, y);
        for (unsigned i = 1; i < p.points; ++i) shape.AddVertex(float(i) * 100, y);
        y += 100;
    }
    GMvMeshSet set(20, 1, false, true);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(), &Context, *Config);
    ASSERT_EQ(set.GetNumStrokes(), 2u);
    EXPECT_EQ(set.GetStroke(0).GetLineStyle(), 2);
    ASSERT_EQ(set.GetStroke(0).GetNumPaths(), 2u) << "the first and fourth path";
    EXPECT_EQ(set.GetStroke(0).GetPathLength(0), 6u);
    EXPECT_EQ(set.GetStroke(0).GetPathLength(1), 4u);
    EXPECT_EQ(set.GetStroke(0).GetPoints()[7], 300) << "the fourth path's y";
    EXPECT_EQ(set.GetStroke(1).GetLineStyle(), 5);
    EXPECT_EQ(set.GetStroke(1).GetNumPaths(), 1u) << "a one-point path gives nothing";
    ASSERT_EQ(set.GetNumRecords(), 1u);
    EXPECT_EQ(set.GetRecord(0).StrokeCount, 2u);
}

TEST_F(MeshSetTest, RedSquareWithBlueStrokeDrawsInOrder)
{
    GMvFillStyle fill;
    fill.SetColor(GColor(0xFFFF0000u));
    GMvLineStyle lines[2] = {Line(40, 0xFF0000FFu), Line(40, 0xFF00FF00u)};
    GCompoundShape shape;
    AddRect(shape, 0, -1, 0, 0, 0, 2000, 2000);
    GMvMeshSet set(20, 1, false, true);
    set.SetShapeBounds({0, 0, 2000, 2000}, 40);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(&fill, 1), &Context, *Config);
    EXPECT_TRUE(set.EdgeAAApplied);
    EXPECT_EQ(set.GetVertexArray().GetFormat(), GRenderer::Vertex_XY16iC32);
    ASSERT_EQ(set.GetNumRecords(), 1u);
    EXPECT_EQ(set.GetRecord(0).MeshCount, 1u);
    EXPECT_EQ(set.GetRecord(0).StrokeCount, 1u);
    EXPECT_EQ(Manager->GetNumTessellatedShapes(), 1u);
    EXPECT_GT(Stats.Triangles, 2u) << "the square and its fringe";

    GMvDisplayParams params = Params(&fill, 1, lines, 2);
    params.Mat = GMatrix2D(1, 0, 100, 0, 1, 200);
    set.Display(params, false);
    EXPECT_EQ(Log->Log, (std::vector<std::string>{"cxform", "vertices", "matrix", "gouraud", "indices", "draw",
                                                  "matrix", "vertices", "gouraud", "indices", "draw", "novertices",
                                                  "noindices"}));
    ASSERT_EQ(Log->Matrices.size(), 2u);
    const float inv = set.GetInvCoordScale();
    EXPECT_FLOAT_EQ(Log->Matrices[0].M[0][0], inv);
    EXPECT_FLOAT_EQ(Log->Matrices[0].M[0][2], 100);
    EXPECT_FLOAT_EQ(Log->Matrices[1].M[0][2], 105) << "strokes move by 5 / pixel scale";
    EXPECT_FLOAT_EQ(Log->Matrices[1].M[1][2], 205);
    ASSERT_EQ(Log->Draws.size(), 2u);
    EXPECT_EQ(Log->Draws[0].BaseVertex, 0);
    EXPECT_EQ(unsigned(Log->Draws[0].NumVertices), set.GetVertexArray().GetSize());
    // The square's inner vertices carry red in vertex byte order.
    bool red = false;
    for (unsigned i = 0; i < set.GetVertexArray().GetSize(); ++i) {
        float x, y;
        unsigned color;
        Vertex(set.GetVertexArray(), i, &x, &y, &color);
        red = red || color == 0xFF0000FFu;
        EXPECT_LE(std::fabs(x), 32767.0f);
    }
    EXPECT_TRUE(red);
}

TEST_F(MeshSetTest, StrokeOrImageAdjustIndicesBeyondTheArraysMeanNoStyle)
{
    GMvFillStyle fill;
    fill.SetColor(GColor(0xFFFF0000u));
    GCompoundShape shape;
    AddRect(shape, 0, -1, 3, 0, 0, 2000, 2000);  // line style 3 of a one-entry array
    AddRect(shape, 4, -1, -1, 3000, 0, 4000, 1000);  // fill style 4 of a one-entry array
    Config->RenderFlags = GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_NoViewCull;
    GMvMeshSet set(20, 1, false, true);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(&fill, 1), &Context, *Config);
    GMvScale9GridInfo::ImgAdjust adjust{0, 0, 1, 1, GMatrix2D(2, 0, 0, 0, 2, 0)};
    set.SetImgAdjustMatrices(&adjust, 1);
    EXPECT_EQ(set.GetNumImgAdjustMatrices(), 1u);
    GMvLineStyle line = Line(40, 0xFF0000FFu);
    set.Display(Params(&fill, 1, &line, 1), false);
    EXPECT_EQ(Log->Without({"cxform", "matrix"}),
              (std::vector<std::string>{"vertices", "fillcolor", "indices", "draw", "novertices", "noindices"}))
        << "one mesh for the valid fill, no stroke";
    EXPECT_EQ(Log->FillColors, (std::vector<uint32_t>{0xFFFF0000u}));
    ASSERT_EQ(set.GetNumMeshes(), 1u);
}

TEST_F(MeshSetTest, PlainLayerAfterEdgeAALayerKeepsItsFills)
{
    GMvFillStyle fills[2];
    fills[0].SetColor(GColor(0xFFFF0000u));
    fills[1].SetColor(GColor(0xFF00FF00u));
    GCompoundShape first, second;
    AddRect(first, 0, -1, -1, 0, 0, 1000, 1000);
    AddRect(second, 1, -1, -1, 2000, 0, 3000, 1000);
    GMvMeshSet set(20, 1, false, true);
    set.AddTessellatedShape(first, GMvStyleView<GMvFillStyle>(fills, 2), &Context, *Config);
    ASSERT_TRUE(set.EdgeAAApplied);
    const unsigned afterFirst = set.GetVertexArray().GetSize();
    Config->RenderFlags =
        GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_NoViewCull;  // no edge AA for the second layer
    set.AddTessellatedShape(second, GMvStyleView<GMvFillStyle>(fills, 2), &Context, *Config);
    ASSERT_EQ(set.GetNumRecords(), 2u);
    const GMvMeshSet::DisplayRecord& r = set.GetRecord(1);
    EXPECT_GE(r.MeshCount, 1u) << "the fill is not dropped";
    EXPECT_EQ(r.FirstVertex, afterFirst);
    EXPECT_GE(r.VertexCount, 4u);
    EXPECT_EQ(set.GetVertexArray().GetFormat(), GRenderer::Vertex_XY16iC32) << "written in the set's format";
    for (unsigned i = 0; i < r.VertexCount; ++i) {
        float x, y;
        unsigned color;
        Vertex(set.GetVertexArray(), r.FirstVertex + i, &x, &y, &color);
        EXPECT_EQ(color, 0xFF00FF00u) << "full coverage of the green fill";
        EXPECT_GE(x, 2000 * set.GetCoordScale() - 1);
    }
    const GMvMesh& mesh = set.GetMesh(set.GetNumMeshes() - 1);
    EXPECT_EQ(mesh.GetGouraudFillType(), GRenderer::Fill_VertexColor);
    EXPECT_EQ(mesh.GetIndexCount(), 6u);
}

// Without textured Gouraud fills, a shape is edge anti-aliased only if all
// its fill styles are solid colours: any other style, used by the layer or
// not, makes every layer plain.
TEST_F(MeshSetTest, WithoutTexturedEdgeAAEveryLayerLooksAtAllTheStyles)
{
    Config->RendererCapBits &= ~0x200u;
    std::vector<GMvFillStyle> fills(300);
    for (unsigned i = 0; i < fills.size(); ++i) fills[i].SetColor(GColor(0xFF000000u | (i * 0x10101u)));
    GCompoundShape layers[3];
    for (int l = 0; l < 3; ++l) AddRect(layers[l], l, -1, -1, l * 2000.0f, 0, l * 2000.0f + 1000, 1000);
    struct Case {
        const char* name;
        int gradientAt;  // -1: all solid
        bool edgeAA;
    } cases[] = {{"all solid", -1, true}, {"last style a gradient", 299, false}, {"first a gradient", 0, false}};
    for (const Case& c : cases) {
        std::vector<GMvFillStyle> styles = fills;
        if (c.gradientAt >= 0) styles[unsigned(c.gradientAt)].SetFillType(Fill_LinearGradient);
        GMvMeshSet set(20, 1, false, true);
        set.SetShapeBounds({0, 0, 6000, 1000}, 0);
        for (const GCompoundShape& layer : layers)
            set.AddTessellatedShape(layer, GMvStyleView<GMvFillStyle>(styles.data(), 300), &Context, *Config);
        EXPECT_EQ(set.EdgeAAApplied, c.edgeAA) << c.name;
        EXPECT_EQ(set.GetVertexArray().GetFormat() != GRenderer::Vertex_XY16i, c.edgeAA) << c.name;
        ASSERT_EQ(set.GetNumRecords(), 3u) << c.name;
        // Every layer keeps its square whichever way it was made.
        unsigned triangles = 0;
        for (unsigned i = 0; i < set.GetNumMeshes(); ++i) triangles += set.GetMesh(i).GetIndexCount() / 3;
        EXPECT_GE(triangles, 3u * 2u) << c.name;
    }
}

TEST_F(MeshSetTest, LayerBeyondSixteenBitIndicesIsSplitAcrossRecords)
{
    // 130 x 130 separate squares: 67600 corners, more than one record holds.
    GMvFillStyle fill;
    fill.SetColor(GColor(0xFF123456u));
    GCompoundShape shape;
    for (int i = 0; i < 130; ++i)
        for (int j = 0; j < 130; ++j) AddRect(shape, 0, -1, -1, i * 30.0f, j * 30.0f, i * 30.0f + 20, j * 30.0f + 20);
    Config->RenderFlags = GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_NoViewCull;
    GMvMeshSet set(20, 1, false, true);
    set.SetShapeBounds({0, 0, 3900, 3900}, 0);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(&fill, 1), &Context, *Config);
    ASSERT_GE(set.GetNumRecords(), 2u);
    unsigned vertices = 0, triangles = 0, meshes = 0;
    for (unsigned i = 0; i < set.GetNumRecords(); ++i) {
        const GMvMeshSet::DisplayRecord& r = set.GetRecord(i);
        EXPECT_LE(r.VertexCount, GMvMeshSet::MaxVertices);
        EXPECT_EQ(r.FirstVertex, vertices);
        vertices += r.VertexCount;
        for (unsigned m = 0; m < r.MeshCount; ++m) {
            const GMvMesh& mesh = set.GetMesh(meshes + m);
            for (unsigned k = 0; k < mesh.GetIndexCount(); ++k) ASSERT_LT(mesh.GetIndices()[k], r.VertexCount);
            triangles += mesh.GetIndexCount() / 3;
        }
        meshes += r.MeshCount;
    }
    EXPECT_EQ(meshes, set.GetNumMeshes());
    EXPECT_EQ(vertices, set.GetVertexArray().GetSize());
    EXPECT_EQ(triangles, 130u * 130u * 2u) << "every square drawn";
    set.Display(Params(&fill, 1, nullptr, 0), false);
    EXPECT_EQ(Log->Draws.size(), set.GetNumMeshes());
    EXPECT_EQ(Log->Draws.back().BaseVertex, int(set.GetRecord(set.GetNumRecords() - 1).FirstVertex));
}

TEST_F(MeshSetTest, EdgeAAThatWouldOverflowFallsBackToPlainTriangles)
{
    // 100 x 100 squares: 40000 corners fit 16 bits, their fringes do not.
    GMvFillStyle fill;
    fill.SetColor(GColor(0xFF123456u));
    GCompoundShape shape;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) AddRect(shape, 0, -1, -1, i * 30.0f, j * 30.0f, i * 30.0f + 20, j * 30.0f + 20);
    GMvMeshSet set(20, 1, false, true);
    set.SetShapeBounds({0, 0, 3000, 3000}, 0);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(&fill, 1), &Context, *Config);
    EXPECT_TRUE(set.EdgeAAOverflow);
    EXPECT_FALSE(set.EdgeAAApplied);
    EXPECT_EQ(set.GetVertexArray().GetFormat(), GRenderer::Vertex_XY16i);
    ASSERT_EQ(set.GetNumRecords(), 1u);
    unsigned triangles = 0;
    for (unsigned i = 0; i < set.GetNumMeshes(); ++i) triangles += set.GetMesh(i).GetIndexCount() / 3;
    EXPECT_EQ(triangles, 100u * 100u * 2u);
}

TEST_F(MeshSetTest, TextureGridRecordsDrawBitmapsAndStopNothingElse)
{
    GPtr<GMvImageResource> image = ImageResource(16, 16);
    GMvFillStyle fills[2];
    fills[0].SetColor(GColor(0xFFFF0000u));
    fills[1].SetImageFill(0x41, image.GetPtr(), GMatrix2D());
    GMvScale9Grid g{10, 10, 80, 80};
    GPtr<GMvScale9GridInfo> info =
        GPtr<GMvScale9GridInfo>::Adopt(new GMvScale9GridInfo(&g, GMatrix2D(2, 0, 0, 0, 2, 0), GMatrix2D(), 1, {0, 0, 100, 100}));
    info->Compute();
    GMvTexture9Grid grid;
    grid.Compute(*info, {0, 0, 100, 100}, 1.0f, 1);
    GCompoundShape shape;
    AddRect(shape, 0, -1, -1, 200, 0, 300, 100);
    GMvMeshSet set(20, 1, true, true);  // a mask: no edge AA
    set.AddTexture9Grid(grid);
    EXPECT_FALSE(set.EdgeAAApplied);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(fills, 2), &Context, *Config);
    ASSERT_EQ(set.GetNumRecords(), 2u);
    EXPECT_EQ(set.GetRecord(0).Texture9GridIndex, 0);
    EXPECT_EQ(set.GetRecord(1).Texture9GridIndex, -1);
    set.Display(Params(fills, 2, nullptr, 0), true);
    EXPECT_EQ(Log->Without({"cxform", "matrix"}), (std::vector<std::string>{"bitmaps", "vertices", "fillcolor",
                                                                            "indices", "draw", "novertices",
                                                                            "noindices"}));
    EXPECT_EQ(Log->BitmapCounts, (std::vector<int>{9}));
}

}  // namespace
