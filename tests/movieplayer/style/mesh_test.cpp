#include "movieplayer/style/mesh.h"

#include <gtest/gtest.h>

#include <memory>

#include "movieplayer/style/style_fixture.h"
#include "movieplayer/vector/tessellator.h"

namespace {

class MeshTest : public StyleTest {
protected:
    void SetUp() override
    {
        StyleTest::SetUp();
        Shape = std::make_unique<GCompoundShape>();
        Tess = std::make_unique<GTessellator>();
    }
    void TearDown() override
    {
        Tess.reset();
        Shape.reset();
        StyleTest::TearDown();
    }
    // The triangles of the first monotone of a w x h rectangle.
    void Triangulate(float w, float h)
    {
        Shape->Clear();
        Shape->BeginPath(0, -1, -1);
        for (auto [x, y] : {std::pair{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}, {0.0f, 0.0f}}) Shape->AddVertex(x, y);
        Tess->Monotonize(*Shape, 1);
        ASSERT_GE(Tess->GetNumMonotones(), 1u);
        Tess->TriangulateMonotone(0);
        ASSERT_EQ(Tess->GetNumTriangles(), 2u);
    }
    std::vector<uint16_t> TessIndices() const
    {
        std::vector<uint16_t> out;
        for (unsigned i = 0; i < Tess->GetNumTriangles(); ++i) {
            const auto& t = Tess->GetTriangle(i);
            out.insert(out.end(), {uint16_t(t.V1), uint16_t(t.V2), uint16_t(t.V3)});
        }
        return out;
    }

    std::unique_ptr<GCompoundShape> Shape;
    std::unique_ptr<GTessellator> Tess;
};

TEST_F(MeshTest, AddTrianglesNamesTheStyleOnceAndAppends)
{
    GMvMesh mesh;
    EXPECT_EQ(mesh.GetStyleCount(), 0u);
    EXPECT_EQ(mesh.GetStyle(0), -1);
    Triangulate(100, 50);
    const std::vector<uint16_t> first = TessIndices();
    mesh.AddTriangles(3, *Tess);
    EXPECT_EQ(mesh.GetStyleCount(), 1u);
    EXPECT_EQ(mesh.GetStyle(0), 3);
    mesh.AddTriangles(7, *Tess);
    EXPECT_EQ(mesh.GetStyle(0), 3) << "a mesh with indices keeps its style";
    ASSERT_EQ(mesh.GetIndexCount(), 12u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(mesh.GetIndices()[i], first[i]);
        EXPECT_EQ(mesh.GetIndices()[i + 6], first[i]);
    }
    mesh.Clear();
    EXPECT_EQ(mesh.GetIndexCount(), 0u);
    EXPECT_EQ(mesh.GetStyleCount(), 0u);
    mesh.AddTriangles(7, *Tess);
    EXPECT_EQ(mesh.GetStyle(0), 7);
}

TEST_F(MeshTest, EmptyMeshDrawsNothing)
{
    GMvFillStyle styles[1];
    GMvMesh mesh;
    mesh.SetEdgeAAStyles(1, 0, -1, -1);
    mesh.Display(Context, GMvStyleView<GMvFillStyle>(styles, 1), 0, 4, 1.0f, nullptr, false);
    mesh.Display(Context, GMvStyleView<GMvFillStyle>(styles, 1), 0, 4, 1.0f, nullptr, true);
    EXPECT_EQ(Renderer->FillCalls(), 0u);
    EXPECT_TRUE(Renderer->Draws.empty());
    EXPECT_TRUE(Renderer->IndexData.empty());
}

TEST_F(MeshTest, PlainDrawAppliesStyleZeroUnlessItIsOutOfRange)
{
    Triangulate(10, 10);
    GMvFillStyle styles[2];
    styles[0].SetColor(GColor(0xFF0000FFu));
    styles[1].SetColor(GColor(0xFF00FF00u));
    struct Case {
        const char* name;
        int style;
        bool passStyles;
        unsigned count;
        std::vector<uint32_t> fills;
    };
    const Case cases[] = {
        {"style 1", 1, true, 2, {0xFF00FF00}},
        {"no styles passed", 1, false, 2, {}},
        {"style beyond the count", 2, true, 2, {}},
        {"style beyond a short count", 1, true, 1, {}},
        {"no style", -1, true, 2, {}},
    };
    for (const Case& c : cases) {
        Renderer->FillColors.clear();
        Renderer->Draws.clear();
        GMvMesh mesh;
        mesh.AddTriangles(c.style, *Tess);
        mesh.Display(Context, GMvStyleView<GMvFillStyle>(c.passStyles ? styles : nullptr, c.count), 12, 4, 1.0f,
                     nullptr, false);
        EXPECT_EQ(Renderer->FillColors, c.fills) << c.name;
        ASSERT_EQ(Renderer->Draws.size(), 1u) << c.name;
        const auto& d = Renderer->Draws[0];
        EXPECT_EQ(d.BaseVertex, 12) << c.name;
        EXPECT_EQ(d.MinIndex, 0);
        EXPECT_EQ(d.NumVertices, 4);
        EXPECT_EQ(d.StartIndex, 0);
        EXPECT_EQ(d.TriangleCount, 2);
        EXPECT_EQ(Renderer->IndexData, TessIndices()) << c.name;
        EXPECT_EQ(Renderer->LastIndexFormat, GRenderer::Index_16);
    }
}

TEST_F(MeshTest, GouraudStagesGetTexturesOnlyForTexturedStylesInRange)
{
    Triangulate(10, 10);
    GMvFillStyle styles[3];
    styles[0].SetColor(GColor(0xFF112233u));  // solid: no texture
    styles[1].SetImageFill(0x41, ImageResource(8, 8).GetPtr(), GMatrix2D());
    styles[2].SetImageFill(0x40, ImageResource(4, 4).GetPtr(), GMatrix2D());
    const GMatrix2D adjust[3] = {GMatrix2D(), GMatrix2D(2, 0, 0, 0, 2, 0), GMatrix2D()};
    struct Case {
        const char* name;
        unsigned count;
        int s0, s1, s2;
        unsigned passedCount;
        bool stage[3];
    };
    const Case cases[] = {
        {"textured pair", 2, 1, 2, -1, 3, {true, true, false}},
        {"solid and none", 3, 0, -1, 1, 3, {false, false, true}},
        {"style at the count", 2, 1, 3, -1, 3, {true, false, false}},
        {"count limits the stages", 1, 1, 2, 2, 3, {true, false, false}},
        {"short style array", 2, 1, 2, -1, 2, {true, false, false}},
        {"no style count", 0, 1, 2, 2, 3, {false, false, false}},
    };
    for (const Case& c : cases) {
        Renderer->Gourauds.clear();
        GMvMesh mesh;
        mesh.AddTriangles(0, *Tess);
        mesh.SetEdgeAAStyles(c.count, c.s0, c.s1, c.s2);
        mesh.SetGouraudFillType(GRenderer::Fill_Textures);
        mesh.Display(Context, GMvStyleView<GMvFillStyle>(styles, c.passedCount), 0, 4, 1.0f, adjust, true);
        ASSERT_EQ(Renderer->Gourauds.size(), 1u) << c.name;
        const auto& g = Renderer->Gourauds[0];
        EXPECT_EQ(g.Type, GRenderer::Fill_Textures) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g.HasTexture[i], c.stage[i]) << c.name << ", stage " << i;
        EXPECT_TRUE(Renderer->FillColors.empty()) << "a Gouraud draw applies no plain fill";
    }
    // The image-adjust matrix of the style's own index reaches its fill matrix.
    Renderer->Gourauds.clear();
    GMvMesh mesh;
    mesh.AddTriangles(0, *Tess);
    mesh.SetEdgeAAStyles(1, 1, -1, -1);
    mesh.Display(Context, GMvStyleView<GMvFillStyle>(styles, 3), 0, 4, 1.0f, adjust, true);
    GRenderer::FillTexture direct;
    ASSERT_TRUE(styles[1].GetFillTexture(&direct, Context, 1.0f, &adjust[1]));
    EXPECT_FLOAT_EQ(Renderer->Gourauds[0].Textures[0].TextureMatrix.M[0][0], direct.TextureMatrix.M[0][0]);
}

TEST_F(MeshTest, IndexCacheIsReleasedThroughTheRenderer)
{
    Triangulate(10, 10);
    Renderer->KeepIndexCache = true;
    {
        GMvMesh mesh;
        mesh.AddTriangles(0, *Tess);
        mesh.Display(Context, GMvStyleView<GMvFillStyle>(), 0, 4, 1.0f, nullptr, false);
        EXPECT_TRUE(Renderer->Released.empty());
        mesh.Clear();
        ASSERT_EQ(Renderer->Released.size(), 1u);
        EXPECT_EQ(Renderer->Released[0], GRenderer::Cached_Index);
        mesh.AddTriangles(0, *Tess);
        mesh.Display(Context, GMvStyleView<GMvFillStyle>(), 0, 4, 1.0f, nullptr, false);
    }
    EXPECT_EQ(Renderer->Released.size(), 2u) << "destruction releases the cache too";
}

}  // namespace
