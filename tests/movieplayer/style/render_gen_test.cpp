#include "movieplayer/style/render_gen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/style/mesh.h"

namespace {

class RenderGen : public GameHeapTest {
protected:
    // Every member used once, as one shape's fill and stroke would.
    static void Use(GMvRenderGen& g, int points)
    {
        g.Shape.Clear();
        g.Shape.BeginPath(0, -1, 0, 0, 0);
        for (int i = 1; i <= points; ++i) {
            const float a = 6.2831853f * float(i) / float(points);
            g.Shape.AddVertex(1000 * std::cos(a) - 1000, 1000 * std::sin(a));
        }
        g.StrokeShape.Clear();
        g.Stroker.generateEquidistant(g.Shape, 0, g.StrokeShape, true);
        g.Tessellator.Clear();
        g.Tessellator.Monotonize(g.Shape, 1);
        g.EdgeAAGen.ProcessAndSortEdges(g.Tessellator, GMvStyleView<GMvFillStyle>(), -10, GEdgeAA::AA_Fill, 0);
        g.VertexArray.Resize(0);
        g.VertexArray.SetFormat(GRenderer::Vertex_XY16iCF32);
        GMvMesh mesh;
        g.EdgeAAGen.GenerateSolidMesh(g.VertexArray, mesh, 1.0f);
        g.StrokerAA.Tessellate(g.Shape, 0);
        ++g.NumTessellatedShapes;
    }
};

TEST_F(RenderGen, StartsWithTheDocumentedSettings)
{
    GMvRenderGen* g = new (Global) GMvRenderGen(Global);
    EXPECT_EQ(g->GetRefCount(), 1);
    EXPECT_EQ(g->Stroker.Width, 1.0f);
    EXPECT_EQ(g->Stroker.WidthAbs, 1.0f);
    EXPECT_EQ(g->Stroker.LineJoin, GStrokerTypes::RoundJoin);
    EXPECT_EQ(g->Stroker.StartLineCap, GStrokerTypes::RoundCap);
    EXPECT_EQ(g->Stroker.EndLineCap, GStrokerTypes::RoundCap);
    EXPECT_EQ(g->Stroker.MiterLimit, 4.0f);
    EXPECT_EQ(g->StrokerAA.LineJoin, GStrokerTypes::RoundJoin);
    EXPECT_EQ(g->StrokerAA.AaWidthLeft, 0.5f);
    EXPECT_EQ(g->StrokerAA.SolidWidthRight, 0.0f);
    EXPECT_EQ(g->StrokerAA.Tolerance, 1.0f);
    EXPECT_FALSE(g->Tessellator.IsEvenOdd());
    EXPECT_EQ(g->Shape.GetCurveTolerance(), 1.0f);
    EXPECT_EQ(g->VertexArray.GetFormat(), GRenderer::Vertex_None);
    EXPECT_EQ(g->NumTessellatedShapes, 0u);
    EXPECT_EQ(g->MemLimit, 0x40000u);
    g->Release();
}

TEST_F(RenderGen, ClearAndReleaseReturnsToTheFreshSizeAndKeepsSettings)
{
    GMvRenderGen* g = new (Global) GMvRenderGen(Global);
    const unsigned fresh = g->GetNumBytes();
    Use(*g, 400);
    const unsigned grown = g->GetNumBytes();
    const unsigned grownVertices = g->VertexArray.GetSize() * 12u;
    EXPECT_GT(grown, fresh);
    EXPECT_GT(g->VertexArray.GetSize(), 0u);
    EXPECT_GT(g->StrokerAA.GetNumTriangles(), 0u);

    // Reuse keeps the pages: a second, smaller shape does not shrink the count.
    Use(*g, 40);
    EXPECT_EQ(g->GetNumBytes() - g->VertexArray.GetSize() * 12u, grown - grownVertices);

    g->Stroker.Width = 7;
    g->StrokerAA.MiterLimit = 2;
    g->StrokerAA.SolidWidthLeft = 3;
    g->MemLimit = 1234;
    g->ClearAndRelease();
    EXPECT_EQ(g->GetNumBytes(), fresh);
    EXPECT_EQ(g->VertexArray.GetCapacity(), 0u);
    EXPECT_EQ(g->Stroker.Width, 7.0f);
    EXPECT_EQ(g->StrokerAA.MiterLimit, 2.0f);
    EXPECT_EQ(g->StrokerAA.SolidWidthLeft, 3.0f);
    EXPECT_EQ(g->NumTessellatedShapes, 2u);
    EXPECT_EQ(g->MemLimit, 1234u);
    EXPECT_EQ(g->VertexArray.GetFormat(), GRenderer::Vertex_XY16iCF32);

    // Still usable: buffers grow again on demand.
    Use(*g, 400);
    EXPECT_GT(g->GetNumBytes(), fresh);
    g->Release();
}

TEST_F(RenderGen, EndOfDisplayTrimOnlyAboveANonZeroLimit)
{
    struct Case {
        const char* name;
        int limit;  // -1: exactly the bytes held
        bool released;
    };
    const Case cases[] = {
        {"no limit", 0, false},
        {"tiny limit", 1, true},
        {"at the limit", -1, false},
        {"default limit, small frame", 0x40000, false},
    };
    for (const Case& c : cases) {
        GMvRenderGen* g = new (Global) GMvRenderGen(Global);
        const unsigned fresh = g->GetNumBytes();
        Use(*g, 60);
        const unsigned held = g->GetNumBytes();
        ASSERT_LT(held, 0x40000u) << c.name;
        g->MemLimit = c.limit < 0 ? held : unsigned(c.limit);
        EXPECT_EQ(g->ReleaseIfOverLimit(), c.released) << c.name;
        EXPECT_EQ(g->GetNumBytes(), c.released ? fresh : held) << c.name;
        g->Release();
    }
    // A frame that needed more than the default limit shrinks back to nothing.
    GMvRenderGen* g = new (Global) GMvRenderGen(Global);
    const unsigned fresh = g->GetNumBytes();
    Use(*g, 20000);
    ASSERT_GT(g->GetNumBytes(), 0x40000u);
    EXPECT_TRUE(g->ReleaseIfOverLimit());
    EXPECT_EQ(g->GetNumBytes(), fresh);
    g->MemLimit = 0;
    Use(*g, 20000);
    EXPECT_FALSE(g->ReleaseIfOverLimit());
    EXPECT_GT(g->GetNumBytes(), 0x40000u);
    g->Release();
}

TEST_F(RenderGen, BuffersLiveOnTheHeapsTheyWereGiven)
{
    GMemoryHeap* own = Global->CreateHeap("render gen", Desc(0, 16, 0x4000, 0x4000));
    GMemoryHeap* verts = Global->CreateHeap("vertices", Desc(0, 16, 0x4000, 0x4000));
    GMvRenderGen* g = new (own) GMvRenderGen(verts);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(g), own);
    const unsigned ownBase = own->GetUsedSpace(), vertBase = verts->GetUsedSpace();
    Use(*g, 400);
    EXPECT_GT(own->GetUsedSpace(), ownBase + 10000u);
    EXPECT_GT(verts->GetUsedSpace(), vertBase);
    g->ClearAndRelease();
    EXPECT_EQ(own->GetUsedSpace(), ownBase);
    EXPECT_EQ(verts->GetUsedSpace(), vertBase);
    Use(*g, 100);
    g->Release();
    EXPECT_EQ(own->GetUsedSpace(), 0u);
    EXPECT_EQ(verts->GetUsedSpace(), 0u);
    own->Release();
    verts->Release();
}

}  // namespace
