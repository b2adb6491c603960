#include "movieplayer/style/render_gen.h"

// The byte accounting counts whole pages of these records.
static_assert(sizeof(GStrokeVertexType) == 12, "stroke path pages hold 64 twelve-byte points");
static_assert(sizeof(GStrokerAA::VertexType) == 12 && sizeof(GStrokerAA::TriangleType) == 12,
              "anti-aliased stroker pages hold 256 twelve-byte entries");

GMvRenderGen::GMvRenderGen(GMemoryHeap* heap) : VertexArray(heap, GRenderer::Vertex_None, 0)
{
    Tessellator.SetEvenOdd(false);
    Tessellator.SetOptimizeDirection(true);
    Tessellator.SetCoherentShapes(true);
    Tessellator.SetPilotTriangulation(true);
}

unsigned GMvRenderGen::GetNumBytes() const
{
    // Each paged array counts its pages and a pointer per page-table entry.
    const size_t bytes = size_t(Shape.GetNumBytes()) + StrokeShape.GetNumBytes() + Tessellator.GetNumBytes() +
                         EdgeAAGen.GetEdgeAA().GetNumBytes() + Stroker.Path.GetNumBytes() + StrokerAA.GetNumBytes() +
                         size_t(VertexArray.GetSize()) * VertexArray.GetVertexSize();
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(bytes);
}

void GMvRenderGen::ClearAndRelease()
{
    Shape.ClearAndRelease();
    StrokeShape.ClearAndRelease();
    Stroker.Path.ClearAndReleasePath();
    StrokerAA.ClearAndRelease();
    EdgeAAGen.GetEdgeAA().ClearAndRelease();
    Tessellator.ClearAndRelease();
    VertexArray.Resize(0);
    VertexArray.Reserve(0, true);
}

bool GMvRenderGen::ReleaseIfOverLimit()
{
    if (MemLimit == 0 || GetNumBytes() <= MemLimit) return false;
    ClearAndRelease();
    return true;
}
