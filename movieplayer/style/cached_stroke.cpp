#include "movieplayer/style/cached_stroke.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/edge_aa_generator.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/vector/compound_shape.h"

namespace {

constexpr unsigned MaxMeshVertices = 65534;

int joinOf(unsigned flags)
{
    switch (flags & GMvLineStyle::LineFlag_JoinMask) {
    case GMvLineStyle::LineFlag_JoinBevel: return GStrokerTypes::BevelJoin;
    case GMvLineStyle::LineFlag_JoinMiter: return GStrokerTypes::MiterJoin;
    default: return GStrokerTypes::RoundJoin;  // round, and the undefined 0x30
    }
}

// Cap bits in the start-cap position (0xC0).
int capOf(unsigned bits)
{
    switch (bits & 0xC0) {
    case 0x40: return GStrokerTypes::ButtCap;
    case 0x80: return GStrokerTypes::SquareCap;
    default: return GStrokerTypes::RoundCap;  // round, and the undefined 0xC0
    }
}

void countTriangles(const GMvDisplayContext& context, unsigned triangles)
{
    if (context.pStats) context.pStats->Triangles += triangles;
}

}  // namespace

GMvCachedStroke::GMvCachedStroke() = default;

GMvCachedStroke::~GMvCachedStroke()
{
    releaseVertexCache();
    if (HairlineCache.pRenderer) HairlineCache.pRenderer->ReleaseCachedData(&HairlineCache, GRenderer::Cached_Vertex);
}

void GMvCachedStroke::releaseVertexCache()
{
    if (VertexCache.pRenderer) VertexCache.pRenderer->ReleaseCachedData(&VertexCache, GRenderer::Cached_Vertex);
    VertexCache = GRenderer::CachedData();
}

void GMvCachedStroke::AddShapePathVertices(const GCompoundShape& shape, unsigned pathIndex, float coordScale)
{
    if (pathIndex >= shape.GetNumPaths()) return;
    const GCompoundShape::SPath& path = shape.GetPath(pathIndex);
    if (Points.IsEmpty()) LineStyle = path.LineStyle;
    const unsigned start = Points.GetSize();
    if (!Points.Resize(start + path.VertexCount * 2)) return;
    for (unsigned i = 0; i < path.VertexCount; ++i) {
        const GPointType& p = path.GetVertex(i);
        // Truncated toward zero; clamped rather than wrapped.
        Points[start + i * 2] = GMvVertexInterface::ToInt16(p.x * coordScale);
        Points[start + i * 2 + 1] = GMvVertexInterface::ToInt16(p.y * coordScale);
    }
    if (!PathLengths.PushBack(path.VertexCount * 2)) Points.Resize(start);
}

void GMvCachedStroke::BoundCheckPoint(GPoint<float>* p, float, float)
{
    for (float* v : {&p->x, &p->y}) {
        if (std::fabs(*v) > 32767.0f) *v = *v > 0 ? 32767.0f : -32768.0f;
    }
}

unsigned GMvCachedStroke::GetNumBytes() const
{
    size_t bytes = size_t(Points.GetCapacity()) * 2 + size_t(PathLengths.GetCapacity()) * 4 +
                   size_t(Vertices.GetCapacity()) * Vertices.GetVertexSize();
    if (pMesh) bytes += size_t(pMesh->GetIndexCount()) * 2;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(bytes);
}

void GMvCachedStroke::Display(const GMvDisplayContext& context, const GMvLineStyle& style, const GMatrix2D& m,
                              float coordScale, float curveTolerance, bool alphaFactor, bool strokeFlag,
                              bool hasScale9)
{
    const GMvRenderConfig* config = context.pRenderConfig;
    GRenderer* renderer = config ? config->GetRenderer() : nullptr;
    if (!renderer || Points.IsEmpty()) return;
    float w = float(style.GetWidth());

    // 1. Hairlines straight from the points.
    if ((config->RenderFlags & GMvRenderConfig::RF_StrokeMask) == GMvRenderConfig::RF_StrokeHairline || w == 0) {
        style.Apply(renderer);
        GRenderer::CacheProvider provider;
        provider.pCache = &HairlineCache;
        renderer->SetVertexData(Points.GetDataPtr(), int(Points.GetSize() / 2), GRenderer::Vertex_XY16i, &provider);
        unsigned start = 0;
        for (unsigned i = 0; i < PathLengths.GetSize(); ++i) {
            const unsigned points = PathLengths[i] / 2;
            if (points >= 2) renderer->DrawLineStrip(int(start), int(points - 1));
            start += points;
        }
        return;
    }

    // 2. Opacity and the stroker.
    const GMvFillStyle* complex = style.GetComplexFill();
    const bool hasAlpha = complex ? (complex->GetFlags() & GMvFillStyle::FF_HasAlpha) != 0
                                  : (style.GetColor().Raw >> 24) != 0xFF;
    bool aaStroker = !hasAlpha && !strokeFlag;

    // 3. Scales.
    const float sx = hasScale9 ? 1.0f : m.GetXScale(), sy = hasScale9 ? 1.0f : m.GetYScale();
    const unsigned scaling = style.GetStyleFlags() & 6;
    float S, T;
    bool transformed = true;
    if (scaling == 0 || scaling == 6) {
        S = std::sqrt(sx * sx + sy * sy) * 0.70710677f;
        T = S;
        if (scaling == 6) {
            T = 1;
        } else if ((config->RenderFlags & GMvRenderConfig::RF_StrokeMask) != 0 && !hasScale9) {
            transformed = false;
            T = 1;
        }
    } else {
        const float r = m.GetRotation();
        if (scaling == 2) {
            const float c = std::max(std::cos(r + 0.7853982f), 0.0f);
            S = std::sqrt((sx * std::cos(r)) * (sx * std::cos(r)) + (sy * std::sin(r)) * (sy * std::sin(r))) * c *
                1.4142135f;
        } else {
            const float c = std::max(std::cos(r - 0.7853982f), 0.0f);
            S = std::sqrt((sx * std::sin(r)) * (sx * std::sin(r)) + (sy * std::cos(r)) * (sy * std::cos(r))) * c *
                1.4142135f;
        }
        T = S;
    }

    // 4. Width.
    const float pixelScale = context.PixelScale;
    const float pixelWidth = S * w * pixelScale;
    if (pixelWidth <= 20.0f * config->ThinStrokePixels) aaStroker = true;
    if (!transformed && pixelWidth < 20.0f && pixelScale * S > 0) w = 20.0f / (pixelScale * S);
    const float W = T * w;

    // 5. Edge anti-aliasing.
    const unsigned caps = config->RendererCapBits;
    const bool wish = (config->RenderFlags & GMvRenderConfig::RF_EdgeAA) && (caps & GRenderer::Cap_FillGouraud) &&
                      (!complex || (caps & GRenderer::Cap_FillGouraudTex));
    bool edgeAA = wish && !NoEdgeAA;
    if (alphaFactor && !(config->RendererVertexFormats & (1u << GRenderer::Vertex_XY16iCF32))) {
        if (caps & GRenderer::Cap_KeepAlphaFactor)
            edgeAA = false;
        else
            alphaFactor = false;
    }

    // 6. Reuse.
    bool build = true;
    if (pMesh) {
        const float t = coordScale * 7.8125e-6f;
        bool reuse = LastTransformed == transformed && (!LastAAStroker || aaStroker) && MeshHasEdgeAA == wish &&
                     (!alphaFactor || LastAlphaFactor) && LastWidth - 2 < W && W < LastWidth + 2;
        if (reuse && transformed)
            reuse = std::fabs(sy - LastSy) <= t && (std::fabs(sx - LastSx) <= t || std::fabs(sx + LastSx) <= t);
        if (reuse) {
            build = false;
        } else {
            releaseVertexCache();
            pMesh->Clear();
            Vertices.Resize(0);
        }
    } else {
        pMesh = std::make_unique<GMvMesh>();
    }

    if (build) {
        ++BuildCount;
        // 7. The outline in the space the mesh is built in.
        GMvRenderGenBorrow gen(&context);
        if (!gen.Get()) return;
        GCompoundShape& shape = gen->Shape;
        shape.Clear();
        GMatrix2D inverse;
        if (transformed) inverse.SetInverse(m);
        unsigned start = 0;
        for (unsigned i = 0; i < PathLengths.GetSize(); ++i) {
            const unsigned n = PathLengths[i] / 2;
            shape.BeginPath(-1, -1, LineStyle);
            for (unsigned k = 0; k < n; ++k) {
                GPoint<float> p{float(Points[(start + k) * 2]), float(Points[(start + k) * 2 + 1])};
                if (transformed) {
                    GPoint<float> q;
                    m.Transform(&q, p);
                    p = q;
                }
                shape.AddVertex(p.x, p.y);
            }
            start += n;
        }
        const GMatrix2D* toSet = transformed ? &inverse : nullptr;
        if (aaStroker)
            buildWithAAStroker(*gen.Get(), context, style, toSet, coordScale, curveTolerance, W, S, transformed, edgeAA,
                               alphaFactor);
        else
            buildWithStroker(*gen.Get(), context, style, toSet, coordScale, curveTolerance, W, S, transformed, edgeAA,
                             alphaFactor);
        // 10. What the mesh was built for.
        LastAAStroker = aaStroker;
        LastWidth = W;
        LastTransformed = transformed;
        LastSx = sx;
        LastSy = sy;
        LastAlphaFactor = alphaFactor;
    }

    // 11. Draw.
    if (Vertices.GetSize() == 0) return;
    GRenderer::CacheProvider provider;
    provider.pCache = &VertexCache;
    Vertices.ApplyToRenderer(renderer, &provider);
    const int count = int(Vertices.GetSize());
    if (complex) {
        pMesh->Display(context, GMvStyleView<GMvFillStyle>(complex, 1), 0, count, 1.0f / coordScale, nullptr,
                       MeshHasEdgeAA);
    } else if (MeshHasEdgeAA) {
        pMesh->Display(context, GMvStyleView<GMvFillStyle>(), 0, count, 1.0f, nullptr, true);
    } else {
        GMvFillStyle solid;
        solid.SetColor(style.GetColor());
        pMesh->Display(context, GMvStyleView<GMvFillStyle>(&solid, 1), 0, count, 1.0f, nullptr, false);
    }
}

void GMvCachedStroke::buildWithAAStroker(GMvRenderGen& gen, const GMvDisplayContext& context, const GMvLineStyle& style,
                                         const GMatrix2D* toSet, float coordScale, float curveTolerance, float W,
                                         float S, bool transformed, bool edgeAA, bool alphaFactor)
{
    GStrokerAA& stroker = gen.StrokerAA;
    const unsigned flags = style.GetStyleFlags();
    stroker.LineJoin = joinOf(flags);
    stroker.MiterLimit = stroker.LineJoin == GStrokerTypes::MiterJoin ? style.GetMiterFactor() : 4.0f;
    stroker.StartLineCap = capOf(flags);
    stroker.EndLineCap = capOf((flags & 0x300) >> 2);
    stroker.Tolerance = coordScale * curveTolerance;
    stroker.StyleLeft = stroker.StyleRight = 0;
    const GMvFillStyle* complex = style.GetComplexFill();
    if (edgeAA) {
        float F = coordScale * 20.0f / context.PixelScale;
        if (!transformed && S > 0) F /= S;
        const float solid = std::max(coordScale * W - F, 0.0f) * 0.5f;
        stroker.SolidWidthLeft = stroker.SolidWidthRight = solid;
        stroker.AaWidthLeft = stroker.AaWidthRight = F;
    } else {
        stroker.SolidWidthLeft = stroker.SolidWidthRight = coordScale * W * 0.5f;
        stroker.AaWidthLeft = stroker.AaWidthRight = 0;
    }
    ++gen.NumTessellatedShapes;
    stroker.Tessellate(gen.Shape, LineStyle);

    const unsigned n = stroker.GetNumVertices();
    if (n > MaxMeshVertices) return;  // too large for 16-bit indices: not drawn
    GRenderer::VertexFormat format = GRenderer::Vertex_XY16i;
    if (edgeAA) format = (alphaFactor || complex) ? GRenderer::Vertex_XY16iCF32 : GRenderer::Vertex_XY16iC32;
    Vertices.Resize(0);
    Vertices.SetFormat(format);
    Vertices.Resize(n);
    if (Vertices.GetSize() != n) return;
    const unsigned color = GMvEdgeAAGenerator::ToVertexColor(style.GetColor().Raw);
    for (unsigned i = 0; i < n; ++i) {
        const GStrokerAA::VertexType& v = stroker.GetVertex(i);
        GPoint<float> p(v.x, v.y);
        if (toSet) {
            GPoint<float> q;
            toSet->Transform(&q, p);
            p = q;
            BoundCheckPoint(&p, 0, 0);
        }
        const GMvVertexRef ref = Vertices.GetVertexRef(i);
        ref.InitVertex(p.x, p.y, 0);
        if (!edgeAA) continue;
        const bool fringe = v.style < 0;
        if (format == GRenderer::Vertex_XY16iC32) {
            ref.SetColor(fringe ? (color & 0x00FFFFFFu) : color);
        } else {
            ref.SetColor(color);
            ref.SetFactor(fringe ? (complex ? 0x00FFFFFFu : 0u) : (complex ? 0xFFFFFFFFu : 0xFF000000u));
        }
    }
    pMesh->SetEdgeAAStyles(1, 0, -1, -1);
    pMesh->SetGouraudFillType(edgeAA && complex ? GRenderer::Fill_Texture : GRenderer::Fill_VertexColor);
    for (unsigned i = 0; i < stroker.GetNumTriangles(); ++i) {
        const GStrokerAA::TriangleType& t = stroker.GetTriangle(i);
        pMesh->AddTriangle(t.v1, t.v2, t.v3);
    }
    MeshHasEdgeAA = edgeAA;
    countTriangles(context, stroker.GetNumTriangles());
}

void GMvCachedStroke::buildWithStroker(GMvRenderGen& gen, const GMvDisplayContext& context, const GMvLineStyle& style,
                                       const GMatrix2D* toSet, float coordScale, float curveTolerance, float W,
                                       float S, bool transformed, bool edgeAA, bool alphaFactor)
{
    GTessellator& tess = gen.Tessellator;
    GCompoundShape& outline = gen.StrokeShape;
    tess.Clear();
    outline.Clear();
    float F = coordScale * -10.0f / context.PixelScale;
    if (!transformed && S > 0) F /= S;
    float Y = coordScale * W;
    if (edgeAA) Y = std::max(Y + 2 * F, 1.0f);
    GStroker& stroker = gen.Stroker;
    const unsigned flags = style.GetStyleFlags();
    stroker.LineJoin = joinOf(flags);
    stroker.MiterLimit = stroker.LineJoin == GStrokerTypes::MiterJoin ? style.GetMiterFactor() : 4.0f;
    stroker.StartLineCap = capOf(flags);
    stroker.EndLineCap = capOf((flags & 0x300) >> 2);
    stroker.Width = Y * 0.5f;
    stroker.WidthAbs = std::fabs(stroker.Width);
    outline.SetCurveTolerance(coordScale * curveTolerance);
    stroker.generateEquidistant(gen.Shape, LineStyle, outline, true);

    const bool optimize = (context.pRenderConfig->RenderFlags & GMvRenderConfig::RF_OptimizeTriangles) != 0;
    tess.SetEvenOdd(false);
    tess.SetOptimizeDirection(true);
    tess.SetCoherentShapes(optimize);
    tess.SetPilotTriangulation(optimize);
    tess.Monotonize(outline, 1);
    ++gen.NumTessellatedShapes;
    if (tess.GetNumVertices() == 0) return;
    releaseVertexCache();
    MeshHasEdgeAA = false;

    const GMvFillStyle* complex = style.GetComplexFill();
    bool done = false;
    if (edgeAA) {
        GMvFillStyle fill;
        if (complex)
            fill = *complex;
        else
            fill.SetColor(style.GetColor());
        GMvEdgeAAGenerator& aa = gen.EdgeAAGen;
        aa.ProcessAndSortEdges(tess, GMvStyleView<GMvFillStyle>(&fill, 1), F, 0, complex ? 0xFFFFFFu : 0u);
        if (aa.GetVertexCount() <= MaxMeshVertices) {
            Vertices.Resize(0);
            Vertices.SetFormat((alphaFactor || complex) ? GRenderer::Vertex_XY16iCF32 : GRenderer::Vertex_XY16iC32);
            if (toSet)
                aa.GenerateSolidMesh(Vertices, *pMesh, *toSet);
            else
                aa.GenerateSolidMesh(Vertices, *pMesh, 1.0f);
            if (Vertices.GetSize() == aa.GetVertexCount() && pMesh->GetIndexCount()) {
                countTriangles(context, pMesh->GetIndexCount() / 3);
                MeshHasEdgeAA = true;
                done = true;
                if (complex) {
                    pMesh->SetEdgeAAStyles(1, 0, -1, -1);
                    pMesh->SetGouraudFillType(GRenderer::Fill_Texture);
                }
            } else {
                pMesh->Clear();
                Vertices.Resize(0);
            }
        }
    }
    if (done) return;

    // Plain triangles of the outline.
    const unsigned n = tess.GetNumVertices();
    if (n > MaxMeshVertices) return;
    Vertices.Resize(0);
    Vertices.SetFormat(GRenderer::Vertex_XY16i);
    Vertices.Resize(n);
    if (Vertices.GetSize() != n) return;
    for (unsigned i = 0; i < n; ++i) {
        GPoint<float> p(tess.GetVertex(i).x, tess.GetVertex(i).y);
        if (toSet) {
            GPoint<float> q;
            toSet->Transform(&q, p);
            p = q;
            BoundCheckPoint(&p, 0, 0);
        }
        Vertices.GetVertexRef(i).InitVertex(p.x, p.y, 0);
    }
    unsigned triangles = 0;
    for (unsigned i = 0; i < tess.GetNumMonotones(); ++i) {
        tess.TriangulateMonotone(i);
        pMesh->AddTriangles(0, tess);
        triangles += tess.GetNumTriangles();
    }
    countTriangles(context, triangles);
}
