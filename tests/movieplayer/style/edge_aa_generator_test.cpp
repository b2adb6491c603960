#include "movieplayer/style/edge_aa_generator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/renderer/vertex_array.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh.h"
#include "movieplayer/vector/tessellator.h"

namespace {

class EdgeAAGenerator : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Gen = new (Global->Alloc(sizeof(GMvEdgeAAGenerator))) GMvEdgeAAGenerator;
        Shape = new (Global->Alloc(sizeof(GCompoundShape))) GCompoundShape;
        Tess = new (Global->Alloc(sizeof(GTessellator))) GTessellator;
        Styles[0].SetColor(GColor(0xFFFF0000u));  // red
        Styles[1].SetColor(GColor(0x8000FF00u));  // half-transparent green
    }
    void TearDown() override
    {
        Tess->~GTessellator();
        GMemoryHeap::Free(Tess);
        Shape->~GCompoundShape();
        GMemoryHeap::Free(Shape);
        Gen->~GMvEdgeAAGenerator();
        GMemoryHeap::Free(Gen);
        GameHeapTest::TearDown();
    }
    void Square(int style, float x0, float y0, float size)
    {
        Shape->BeginPath(style, -1, -1, x0, y0);
        Shape->AddVertex(x0 + size, y0);
        Shape->AddVertex(x0 + size, y0 + size);
        Shape->AddVertex(x0, y0 + size);
        Shape->AddVertex(x0, y0);
    }
    void Process(unsigned styleCount, float width = -0.5f)
    {
        Tess->Clear();
        Tess->SetOptimizeDirection(true);
        Tess->SetCoherentShapes(true);
        Tess->SetPilotTriangulation(true);
        Tess->Monotonize(*Shape, 1);
        Gen->ProcessAndSortEdges(*Tess, GMvStyleView<GMvFillStyle>(Styles, styleCount), width, GEdgeAA::AA_Fill, 0);
    }
    bool Fringe(unsigned i) const { return (Gen->GetEdgeAA().GetVertex(i).style & GEdgeAA::Fringe) != 0; }

    GMvEdgeAAGenerator* Gen = nullptr;
    GCompoundShape* Shape = nullptr;
    GTessellator* Tess = nullptr;
    GMvFillStyle Styles[2];
};

TEST_F(EdgeAAGenerator, SolidFillsGetColoursAndCoverage)
{
    Square(0, 0, 0, 10);
    Square(1, 10, 0, 10);
    Process(2);
    EXPECT_FALSE(Gen->IsTextured());

    // Unsorted: the same triangles, in the same order, as the band alone gives.
    GEdgeAA* ref = new (Global->Alloc(sizeof(GEdgeAA))) GEdgeAA;
    Tess->Clear();
    Tess->Monotonize(*Shape, 1);
    for (unsigned i = 0; i < Tess->GetNumVertices(); ++i) ref->AddVertex(Tess->GetVertex(i));
    for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
        Tess->TriangulateMonotone(m);
        for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t)
            ref->AddTriangle(Tess->GetTriangle(t).V1, Tess->GetTriangle(t).V2, Tess->GetTriangle(t).V3,
                             Tess->GetMonotone(m).Style - 1);
    }
    ref->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);
    const GEdgeAA& aa = Gen->GetEdgeAA();
    ASSERT_EQ(aa.GetNumTriangles(), ref->GetNumTriangles());
    for (unsigned i = 0; i < aa.GetNumTriangles(); ++i) {
        EXPECT_EQ(aa.GetTriangle(i).v1, ref->GetTriangle(i).v1);
        EXPECT_EQ(aa.GetTriangle(i).v3, ref->GetTriangle(i).v3);
    }
    ref->~GEdgeAA();
    GMemoryHeap::Free(ref);

    struct Case {
        GRenderer::VertexFormat format;
        unsigned redFringe, redOpaque, greenFringe, greenOpaque;
        bool factors;
    };
    const Case cases[] = {
        {GRenderer::Vertex_XY16iCF32, 0xFF0000FFu, 0xFF0000FFu, 0x8000FF00u, 0x8000FF00u, true},
        {GRenderer::Vertex_XY16iC32, 0x000000FFu, 0xFF0000FFu, 0x0000FF00u, 0x8000FF00u, false},
    };
    for (const Case& c : cases) {
        GMvVertexArray va(Global, c.format, 0);
        GMvMesh mesh;
        Gen->GenerateSolidMesh(va, mesh, 1.0f);
        ASSERT_EQ(va.GetSize(), Gen->GetVertexCount());
        EXPECT_EQ(mesh.GetIndexCount(), 3 * aa.GetNumTriangles());
        for (unsigned i = 0; i < va.GetSize(); ++i) {
            const unsigned style = aa.GetVertex(i).style & GEdgeAA::StyleMask;
            ASSERT_LT(style, 2u);
            const GMvVertexRef v = va.GetVertexRef(i);
            const unsigned want =
                style == 0 ? (Fringe(i) ? c.redFringe : c.redOpaque) : (Fringe(i) ? c.greenFringe : c.greenOpaque);
            EXPECT_EQ(v.GetColor(), want) << i;
            if (c.factors) {
                EXPECT_EQ(v.GetFactor(), Fringe(i) ? 0u : 0xFF000000u) << i;
            }
            float x, y;
            v.GetXY(&x, &y);
            EXPECT_EQ(x, std::trunc(aa.GetVertex(i).x));
        }
    }
}

TEST_F(EdgeAAGenerator, StylePastTheCountDrawsOpaqueWhite)
{
    Square(1, 0, 0, 10);  // style index 1 with only one style given
    Process(1);
    GMvVertexArray va4(Global, GRenderer::Vertex_XY16iCF32, 0), va3(Global, GRenderer::Vertex_XY16iC32, 0);
    GMvMesh m4, m3;
    Gen->GenerateSolidMesh(va4, m4, 1.0f);
    Gen->GenerateSolidMesh(va3, m3, 1.0f);
    ASSERT_GT(va4.GetSize(), 0u);
    for (unsigned i = 0; i < va4.GetSize(); ++i) {
        EXPECT_EQ(va4.GetVertexRef(i).GetColor(), 0xFFFFFFFFu);
        EXPECT_EQ(va4.GetVertexRef(i).GetFactor(), Fringe(i) ? 0u : 0xFF000000u);
        EXPECT_EQ(va3.GetVertexRef(i).GetColor(), Fringe(i) ? 0x00FFFFFFu : 0xFFFFFFFFu);
    }
    // No styles at all behaves the same.
    Gen->ProcessAndSortEdges(*Tess, GMvStyleView<GMvFillStyle>(), -0.5f, GEdgeAA::AA_Fill, 0);
    EXPECT_FALSE(Gen->IsTextured());
}

TEST_F(EdgeAAGenerator, MatrixFormClampsToSixteenBits)
{
    Square(0, -4, -4, 8);
    Process(1);
    const GEdgeAA& aa = Gen->GetEdgeAA();
    for (float s : {10000.0f, -10000.0f, 1.0f}) {
        GMatrix2D m;
        m.M[0][0] = s;
        m.M[1][1] = s;
        GMvVertexArray va(Global, GRenderer::Vertex_XY16iCF32, 0);
        GMvMesh mesh;
        Gen->GenerateSolidMesh(va, mesh, m);
        for (unsigned i = 0; i < va.GetSize(); ++i) {
            const double x = double(aa.GetVertex(i).x) * s;
            const double want = x > 32767 ? 32767 : x < -32767 ? -32768 : std::trunc(x);
            float gx, gy;
            va.GetVertexRef(i).GetXY(&gx, &gy);
            EXPECT_EQ(gx, float(want)) << s << " " << i;
        }
    }
    // A vertex moved to exactly x = 40000 and x = -40000.
    const float x0 = aa.GetVertex(0).x;
    for (auto [target, want] : {std::pair{40000.0f, 32767.0f}, std::pair{-40000.0f, -32768.0f}}) {
        GMatrix2D m;
        m.M[0][2] = target - x0;
        GMvVertexArray va(Global, GRenderer::Vertex_XY16i, 0);
        GMvMesh mesh;
        Gen->GenerateSolidMesh(va, mesh, m);
        float gx, gy;
        va.GetVertexRef(0).GetXY(&gx, &gy);
        EXPECT_EQ(gx, want);
    }
}

TEST_F(EdgeAAGenerator, BitmapBesideSolidMakesOneTextureColourMesh)
{
    Styles[1].SetFillType(0x41);
    Square(0, 0, 0, 10);
    Square(1, 10, 0, 10);
    Process(2);
    ASSERT_TRUE(Gen->IsTextured());
    GMvVertexArray va(Global, GRenderer::Vertex_XY16iCF32, 0);
    std::vector<std::unique_ptr<GMvMesh>> meshes;
    const unsigned made = Gen->GenerateTexturedMeshes(va, meshes, 1.0f);
    EXPECT_EQ(made, meshes.size());
    unsigned textureColour = 0, indices = 0;
    for (const auto& m : meshes) {
        indices += m->GetIndexCount();
        if (m->GetGouraudFillType() == GRenderer::Fill_TextureColor) {
            ++textureColour;
            EXPECT_EQ(m->GetStyleCount(), 1u);
            EXPECT_EQ(m->GetStyle(0), 1);
        } else {
            EXPECT_EQ(m->GetGouraudFillType(), GRenderer::Fill_VertexColor);
        }
    }
    EXPECT_EQ(textureColour, 1u);
    EXPECT_EQ(indices, 3 * Gen->GetEdgeAA().GetNumTriangles());
    // Textured vertices on the shared band take the solid red.
    unsigned tinted = 0;
    for (unsigned i = 0; i < va.GetSize(); ++i) {
        const unsigned src = i < Gen->GetVertexCount() ? i : 0;
        const unsigned w = Gen->GetEdgeAA().GetVertex(src).style;
        if ((w >> 30) == 1 && va.GetVertexRef(i).GetColor() == 0xFF0000FFu) ++tinted;
    }
    EXPECT_GT(tinted, 0u);
}

TEST_F(EdgeAAGenerator, TwoBitmapsMakeATwoTextureMeshAndSplitSharedVertices)
{
    Styles[0].SetFillType(0x41);
    Styles[1].SetFillType(0x41);
    Square(0, 0, 0, 10);
    Square(1, 10, 0, 10);
    Process(2);
    GMvVertexArray va(Global, GRenderer::Vertex_XY16iCF32, 0);
    std::vector<std::unique_ptr<GMvMesh>> meshes;
    Gen->GenerateTexturedMeshes(va, meshes, 1.0f);
    unsigned twoTexture = 0;
    for (const auto& m : meshes) {
        EXPECT_NE(m->GetGouraudFillType(), GRenderer::Fill_TextureColor);  // no solid style here
        if (m->GetGouraudFillType() == GRenderer::Fill_Textures) {
            ++twoTexture;
            EXPECT_EQ(m->GetStyleCount(), 2u);
            EXPECT_NE(m->GetStyle(0), m->GetStyle(1));
        }
    }
    EXPECT_GE(twoTexture, 1u);
    // The boundary between the bitmaps reaches the outline at two corners;
    // the shared vertex at each needs a second factor and is copied once.
    const unsigned base = Gen->GetVertexCount();
    EXPECT_EQ(va.GetSize() - base, 2u);
    std::vector<unsigned> originals;
    for (unsigned i = base; i < va.GetSize(); ++i) {
        float x, y;
        va.GetVertexRef(i).GetXY(&x, &y);
        unsigned match = ~0u;
        for (unsigned j = 0; j < base; ++j) {
            float ox, oy;
            va.GetVertexRef(j).GetXY(&ox, &oy);
            if (ox == x && oy == y && va.GetVertexRef(j).GetColor() == va.GetVertexRef(i).GetColor() &&
                (Gen->GetEdgeAA().GetVertex(j).style >> 30) == 1 &&
                va.GetVertexRef(j).GetFactor() != va.GetVertexRef(i).GetFactor())
                match = j;
        }
        ASSERT_NE(match, ~0u) << i;
        for (unsigned o : originals) EXPECT_NE(o, match) << "a vertex copied twice";
        originals.push_back(match);
    }
}

}  // namespace
