#include "movieplayer/style/mesh_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/edge_aa_generator.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/tessellator.h"

namespace {

void meshSetCountTriangles(const GMvDisplayContext* context, unsigned triangles)
{
    if (context && context->pStats) context->pStats->Triangles += triangles;
}

bool validStyle(int style, unsigned count)
{
    return style >= 0 && unsigned(style) < count;
}

}  // namespace

GMvMeshSet::GMvMeshSet(float pixelSize, float curveTolerance, bool noEdgeAA, bool optimizeTessellation)
    : PixelSize(pixelSize),
      CurveTolerance(curveTolerance),
      NoEdgeAA(noEdgeAA),
      OptimizeTessellation(optimizeTessellation)
{
}

GMvMeshSet::~GMvMeshSet()
{
    if (VertexCache.pRenderer) VertexCache.pRenderer->ReleaseCachedData(&VertexCache, GRenderer::Cached_Vertex);
    FreeKeyData();
    while (!Strokes.empty()) Strokes.pop_back();
    while (!Meshes.empty()) Meshes.pop_back();
}

void GMvMeshSet::SetShapeBounds(const GRect<float>& bounds, float maxStrokeWidth)
{
    const float m = std::max(std::max(std::fabs(bounds.Left), std::fabs(bounds.Top)),
                             std::max(std::fabs(bounds.Right), std::fabs(bounds.Bottom)));
    if (!(m >= 0.01f)) {
        CoordScale = 1.0f;
    } else {
        const float margin = std::max(2000.0f, 2 * maxStrokeWidth + 50 + 20);
        CoordScale = 32766.0f / (m + margin);
    }
    InvCoordScale = 1.0f / CoordScale;
}

// ---------------------------------------------------------------------------
// Keys

bool GMvMeshSet::AllocKeyData(unsigned keySize)
{
    if (keySize > 255) return false;
    if (keySize == KeySize) return true;
    if (KeySize > InlineKeySize) {
        GMemoryHeap::Free(pKeyData);
        pKeyData = nullptr;
    }
    KeySize = 0;
    if (keySize > InlineKeySize) {
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        if (!heap) heap = GMemory::pGlobalHeap;
        GAllocDebugInfo info{131};
        pKeyData = heap ? static_cast<uint8_t*>(heap->Alloc(keySize, &info)) : nullptr;
        if (!pKeyData) return false;
    }
    KeySize = uint8_t(keySize);
    return true;
}

void GMvMeshSet::FreeKeyData()
{
    if (KeySize > InlineKeySize) GMemoryHeap::Free(pKeyData);
    pKeyData = nullptr;
    KeySize = 0;
}

void GMvMeshSet::MakeScale9Key(uint8_t flags, float ratio, const GMvScale9GridInfo& info,
                               uint8_t (&key)[Scale9KeySize])
{
    std::memset(key, 0, sizeof(key));
    key[0] = flags;
    unsigned at = 4;
    auto put = [&](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) key[at++] = uint8_t(bits >> (8 * i));
    };
    put(ratio);
    for (float v : {info.Grid.x, info.Grid.y, info.Grid.Width, info.Grid.Height}) put(v);
    // The owner's translation is left out: a set stays valid while the owner only moves.
    for (float v : {info.OwnerMatrix.M[0][0], info.OwnerMatrix.M[0][1], info.OwnerMatrix.M[1][0],
                    info.OwnerMatrix.M[1][1]})
        put(v);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) put(info.ShapeMatrix.M[r][c]);
    put(info.PixelScale);
    for (float v : {info.Bounds.Left, info.Bounds.Top, info.Bounds.Right, info.Bounds.Bottom}) put(v);
}

void GMvMeshSet::SetMeshKey(unsigned category, const uint8_t* key, unsigned keySize, const GMvCharacter* instance)
{
    KeyCategory = uint8_t(category);
    pInstance = instance;
    if (!AllocKeyData(keySize)) return;
    if (keySize) std::memcpy(KeySize > InlineKeySize ? pKeyData : KeyInline, key, keySize);
}

bool GMvMeshSet::MeshKeyFits(unsigned category, const uint8_t* key, unsigned keySize) const
{
    if (category != KeyCategory || keySize != KeySize) return false;
    return keySize == 0 || std::memcmp(GetKeyData(), key, keySize) == 0;
}

// ---------------------------------------------------------------------------
// Building

void GMvMeshSet::AddTessellatedShape(const GCompoundShape& shape, const GMvStyleView<GMvFillStyle>& fillStyles,
                                     const GMvDisplayContext* context, const GMvRenderConfig& config)
{
    GMvRenderGenBorrow gen(context);
    if (!gen.Get()) return;
    GTessellator& tess = gen->Tessellator;
    tess.Clear();
    tess.SetEvenOdd(!shape.IsNonZeroFill());
    tess.SetOptimizeDirection(true);
    tess.SetCoherentShapes(OptimizeTessellation);
    tess.SetPilotTriangulation(OptimizeTessellation);
    tess.Monotonize(shape, 1);
    ++gen->NumTessellatedShapes;
    tess.SortMonotonesByStyle();

    const unsigned meshesBefore = unsigned(Meshes.size());
    const unsigned recordsBefore = unsigned(Records.size());
    const unsigned verticesBefore = Vertices.GetSize();
    DisplayRecord record{0, 0, 0, 0, -1};
    bool edgeAA = false;

    // Edge AA only into a set whose vertices can carry it: none yet, or
    // anti-aliased ones. Plain vertices of an earlier layer would be drawn
    // as Gouraud fills without colours.
    const unsigned caps = config.RendererCapBits;
    bool tryAA = (config.RenderFlags & GMvRenderConfig::RF_EdgeAA) && (caps & GRenderer::Cap_FillGouraud) &&
                 !NoEdgeAA && tess.GetNumVertices() <= MaxVertices &&
                 (Vertices.GetFormat() != GRenderer::Vertex_XY16i || EdgeAAApplied);
    if (tryAA && AlphaFactorFormat && (caps & GRenderer::Cap_KeepAlphaFactor))
        tryAA = (config.RendererVertexFormats & (1u << GRenderer::Vertex_XY16iCF32)) != 0;
    if (tryAA && !(caps & GRenderer::Cap_FillGouraudTex)) tryAA = !hasNonSolidFill(fillStyles);
    if (tryAA) edgeAA = addEdgeAALayer(*gen.Get(), fillStyles, context, config, record);

    if (!edgeAA) {
        if (!addPlainLayer(tess, fillStyles, context)) {
            // Nothing is kept of a layer whose vertices could not be stored.
            Meshes.resize(meshesBefore);
            Records.resize(recordsBefore);
            Vertices.Resize(verticesBefore);
            return;
        }
        // The plain layer appended its own records; strokes go with the last.
        if (Records.size() == recordsBefore) return;
        DisplayRecord last = Records.back();
        Records.pop_back();
        addStrokes(shape, last);
        Records.push_back(last);
        return;
    }
    addStrokes(shape, record);
    Records.push_back(record);
}

// Every layer of a set is drawn with the same styles, so the answer is kept
// for them: a walk per layer would make a shape with a style per layer cost
// the square of its styles.
bool GMvMeshSet::hasNonSolidFill(const GMvStyleView<GMvFillStyle>& fillStyles)
{
    if (!NonSolidKnown || !NonSolidFor.SameStyles(fillStyles)) {
        NonSolid = false;
        for (unsigned i = 0; i < fillStyles.GetSize() && !NonSolid; ++i) NonSolid = fillStyles[i].GetFillType() != 0;
        NonSolidFor = fillStyles;
        NonSolidKnown = true;
    }
    return NonSolid;
}

bool GMvMeshSet::addEdgeAALayer(GMvRenderGen& gen, const GMvStyleView<GMvFillStyle>& fillStyles,
                                const GMvDisplayContext* context, const GMvRenderConfig& config, DisplayRecord& record)
{
    GMvVertexArray& work = gen.VertexArray;
    work.Resize(0);
    GMvEdgeAAGenerator& aa = gen.EdgeAAGen;
    aa.ProcessAndSortEdges(gen.Tessellator, fillStyles, -0.5f * PixelSize, 1, 0);
    if (Vertices.GetSize() + aa.GetVertexCount() > MaxVertices) {
        EdgeAAOverflow = true;
        return false;
    }
    GRenderer::VertexFormat format = Vertices.GetFormat();
    if (format == GRenderer::Vertex_None) {
        if ((config.RendererVertexFormats & 0x10) && (AlphaFactorFormat || hasNonSolidFill(fillStyles))) {
            format = GRenderer::Vertex_XY16iCF32;
            AlphaFactorFormat = true;
        } else {
            format = GRenderer::Vertex_XY16iC32;
        }
    }
    work.SetFormat(format);
    const size_t first = Meshes.size();
    if (aa.IsTextured() && format != GRenderer::Vertex_XY16iC32) {
        aa.GenerateTexturedMeshes(work, Meshes, CoordScale);
    } else {
        Meshes.push_back(std::make_unique<GMvMesh>());
        aa.GenerateSolidMesh(work, *Meshes.back(), CoordScale);
    }
    unsigned triangles = 0;
    for (size_t i = first; i < Meshes.size(); ++i) triangles += Meshes[i]->GetIndexCount() / 3;
    if (Vertices.GetSize() + work.GetSize() >= 65535) {
        Meshes.resize(first);
        return false;
    }
    meshSetCountTriangles(context, triangles);
    if (Vertices.GetFormat() == GRenderer::Vertex_None) Vertices.SetFormat(format);
    record.FirstVertex = Vertices.GetSize();
    Vertices.AppendVertices(work);
    if (Vertices.GetSize() != record.FirstVertex + work.GetSize()) {
        Vertices.Resize(record.FirstVertex);
        Meshes.resize(first);
        return false;
    }
    record.VertexCount = work.GetSize();
    record.MeshCount = uint32_t(Meshes.size() - first);
    EdgeAAApplied = true;
    return true;
}

// Plain triangles of the sorted monotones. After an edge-AA layer the
// vertices are written in the set's anti-aliased format at full coverage
// (a vertex per style, since colours live in the vertices); a layer with
// more vertices than 16-bit indices reach is split into several records.
bool GMvMeshSet::addPlainLayer(GTessellator& tess, const GMvStyleView<GMvFillStyle>& fillStyles,
                               const GMvDisplayContext* context)
{
    const unsigned fillStyleCount = fillStyles.GetSize();
    if (Vertices.GetFormat() == GRenderer::Vertex_None) Vertices.SetFormat(GRenderer::Vertex_XY16i);
    const GRenderer::VertexFormat format = Vertices.GetFormat();
    const bool coloured = format != GRenderer::Vertex_XY16i;
    const unsigned n = tess.GetNumVertices();
    if (!coloured && n <= MaxVertices) {
        // Every tessellator vertex in order, indexed as the tessellator does.
        DisplayRecord record{0, 0, Vertices.GetSize(), n, -1};
        Vertices.Resize(record.FirstVertex + n);
        if (Vertices.GetSize() != record.FirstVertex + n) return false;
        for (unsigned i = 0; i < n; ++i) {
            const GPointType& p = tess.GetVertex(i);
            Vertices.GetVertexRef(record.FirstVertex + i).InitVertex(p.x * CoordScale, p.y * CoordScale, 0);
        }
        unsigned triangles = 0;
        for (unsigned m = 0; m < tess.GetNumMonotones(); ++m) {
            const int style = int(tess.GetMonotone(m).Style) - 1;
            if (!validStyle(style, fillStyleCount)) continue;
            tess.TriangulateMonotone(m);
            if (record.MeshCount == 0 || Meshes.back()->GetStyle(0) != style) {
                Meshes.push_back(std::make_unique<GMvMesh>());
                ++record.MeshCount;
            }
            Meshes.back()->AddTriangles(style, tess);
            triangles += tess.GetNumTriangles();
        }
        Records.push_back(record);
        meshSetCountTriangles(context, triangles);
        return true;
    }
    // Local index of each tessellator vertex in the current record, valid
    // while its stamp matches (a new style or a new record changes the stamp).
    std::vector<unsigned> local(n, 0), stamp(n, 0);
    unsigned currentStamp = 1;

    DisplayRecord record{0, 0, Vertices.GetSize(), 0, -1};
    GMvMesh* mesh = nullptr;
    int meshStyle = -2;
    unsigned triangles = 0;
    auto flush = [&]() {
        if (record.VertexCount || record.MeshCount) Records.push_back(record);
        record = DisplayRecord{0, 0, Vertices.GetSize(), 0, -1};
        mesh = nullptr;
        ++currentStamp;
    };
    for (unsigned m = 0; m < tess.GetNumMonotones(); ++m) {
        const int style = int(tess.GetMonotone(m).Style) - 1;
        // A style beyond the fill styles is no fill: never drawn with
        // whatever fill the renderer was left with.
        if (!validStyle(style, fillStyleCount)) continue;
        const bool textured = fillStyles[unsigned(style)].GetFillType() != 0;
        if (coloured && textured && format != GRenderer::Vertex_XY16iCF32) continue;
        const unsigned color =
            coloured && !textured ? GMvEdgeAAGenerator::ToVertexColor(fillStyles[unsigned(style)].GetColor().Raw) : 0u;
        tess.TriangulateMonotone(m);
        for (unsigned t = 0; t < tess.GetNumTriangles(); ++t) {
            const GTessellator::TriangleType& tri = tess.GetTriangle(t);
            const unsigned v[3] = {tri.V1, tri.V2, tri.V3};
            if (record.VertexCount + 3 > MaxVertices) flush();
            if (!mesh || style != meshStyle) {
                if (coloured && mesh && style != meshStyle) ++currentStamp;  // vertices carry the style's colour
                Meshes.push_back(std::make_unique<GMvMesh>());
                mesh = Meshes.back().get();
                meshStyle = style;
                ++record.MeshCount;
                if (coloured) {
                    mesh->SetEdgeAAStyles(textured ? 1 : 0, textured ? style : -1, -1, -1);
                    mesh->SetGouraudFillType(textured ? GRenderer::Fill_Texture : GRenderer::Fill_VertexColor);
                }
            }
            unsigned idx[3];
            for (int k = 0; k < 3; ++k) {
                const unsigned s = v[k];
                if (s >= n) return false;
                if (stamp[s] != currentStamp) {
                    const GMvVertexRef ref = Vertices.AppendVertex();
                    if (!ref.pVertex) return false;
                    const GPointType& p = tess.GetVertex(s);
                    ref.InitVertex(p.x * CoordScale, p.y * CoordScale, color);
                    if (coloured) ref.SetFactor(textured ? 0xFFFFFFFFu : 0xFF000000u);
                    stamp[s] = currentStamp;
                    local[s] = record.VertexCount++;
                }
                idx[k] = local[s];
            }
            if (!coloured && mesh->GetIndexCount() == 0) mesh->SetEdgeAAStyles(1, style, -1, -1);
            mesh->AddTriangle(idx[0], idx[1], idx[2]);
            ++triangles;
        }
    }
    flush();
    meshSetCountTriangles(context, triangles);
    return true;
}

void GMvMeshSet::addStrokes(const GCompoundShape& shape, DisplayRecord& record)
{
    const unsigned paths = shape.GetNumPaths();
    std::vector<bool> taken(paths, false);
    for (unsigned i = 0; i < paths; ++i) {
        const GCompoundShape::SPath& p = shape.GetPath(i);
        if (taken[i] || p.LineStyle < 0 || p.VertexCount < 2) continue;
        auto stroke = std::make_unique<GMvCachedStroke>();
        stroke->NoEdgeAA = NoEdgeAA;
        stroke->AddShapePathVertices(shape, i, CoordScale);
        for (unsigned j = i + 1; j < paths; ++j) {
            const GCompoundShape::SPath& q = shape.GetPath(j);
            if (taken[j] || q.LineStyle != p.LineStyle || q.VertexCount < 2) continue;
            stroke->AddShapePathVertices(shape, j, CoordScale);
            taken[j] = true;
        }
        Strokes.push_back(std::move(stroke));
        ++record.StrokeCount;
    }
}

void GMvMeshSet::AddTexture9Grid(const GMvTexture9Grid& grid)
{
    Texture9Grids.push_back(grid);
    Records.push_back(DisplayRecord{0, 0, 0, 0, int32_t(Texture9Grids.size() - 1)});
    EdgeAAApplied = !NoEdgeAA;
}

void GMvMeshSet::SetImgAdjustMatrices(const GMvScale9GridInfo::ImgAdjust* adjustments, unsigned count)
{
    ImgAdjustMatrices.resize(adjustments ? count : 0);
    for (unsigned i = 0; i < ImgAdjustMatrices.size(); ++i) ImgAdjustMatrices[i] = adjustments[i].Matrix;
}

// ---------------------------------------------------------------------------
// Drawing

void GMvMeshSet::Display(const GMvDisplayParams& params, bool hasScale9)
{
    GMvDisplayContext* context = params.pContext;
    GRenderer* renderer = context && context->pRenderConfig ? context->pRenderConfig->GetRenderer() : nullptr;
    if (!renderer) return;
    GMatrix2D m = params.Mat;
    m.Prepend(GMatrix2D(InvCoordScale, 0, 0, 0, InvCoordScale, 0));
    renderer->SetCxform(params.Cx);
    const bool strokeFlag = params.Blend > GRenderer::Blend_Layer || params.Cx.M[3][0] < 0.997f;
    const float strokeOffset = context->PixelScale != 0 ? 5.0f / context->PixelScale : 0.0f;
    const GMvStyleView<GMvFillStyle> fills = OwnFillStyles.empty() ? params.FillStyles : GetOwnFillStyleView();
    const unsigned fillCount = fills.GetSize();
    // An adjustment array that does not cover every fill style is not used:
    // meshes index it by style.
    const GMatrix2D* adjust =
        !ImgAdjustMatrices.empty() && ImgAdjustMatrices.size() >= fillCount ? ImgAdjustMatrices.data() : nullptr;

    bool applyVertices = true;
    size_t nextMesh = 0, nextStroke = 0;
    for (const DisplayRecord& record : Records) {
        if (record.Texture9GridIndex >= 0) {
            GMvTexture9Grid& grid = Texture9Grids[size_t(record.Texture9GridIndex)];
            if (grid.FillStyleIndex < fillCount) grid.Display(*context, fills[grid.FillStyleIndex], m);
            applyVertices = true;
            continue;
        }
        if (applyVertices) {
            GRenderer::CacheProvider provider;
            provider.pCache = &VertexCache;
            if (Vertices.GetSize())
                Vertices.ApplyToRenderer(renderer, &provider);
            else if (VertexCache.pRenderer == renderer)
                renderer->SetVertexData(nullptr, 0, Vertices.GetFormat(), &provider);
            renderer->SetMatrix(m);
            applyVertices = false;
        }
        for (uint32_t i = 0; i < record.MeshCount && nextMesh < Meshes.size(); ++i)
            Meshes[nextMesh++]->Display(*context, fills, int(record.FirstVertex), int(record.VertexCount),
                                        InvCoordScale, adjust, EdgeAAApplied);
        if (record.StrokeCount) {
            GMatrix2D ms = m;
            ms.M[0][2] += strokeOffset;
            ms.M[1][2] += strokeOffset;
            renderer->SetMatrix(ms);
            for (uint32_t i = 0; i < record.StrokeCount && nextStroke < Strokes.size(); ++i) {
                GMvCachedStroke& stroke = *Strokes[nextStroke++];
                const int ls = stroke.GetLineStyle();
                // A line style beyond the array draws nothing.
                if (!validStyle(ls, params.LineStyles.GetSize())) continue;
                stroke.Display(*context, params.LineStyles[unsigned(ls)], params.Mat, CoordScale, CurveTolerance,
                               AlphaFactorFormat, strokeFlag, hasScale9);
            }
            applyVertices = true;
        }
    }
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None, nullptr);
}

void GMvMeshSet::SetOwnFillStyles(const GMvStyleView<GMvFillStyle>& styles)
{
    NonSolidKnown = false;
    OwnFillStyles.clear();
    OwnFillStyles.reserve(styles.GetSize());
    for (unsigned i = 0; i < styles.GetSize(); ++i) OwnFillStyles.push_back(styles[i]);
}

unsigned GMvMeshSet::GetNumBytes() const
{
    size_t bytes = Strokes.capacity() * sizeof(GMvCachedStroke) + Meshes.capacity() * sizeof(GMvMesh) +
                   Records.capacity() * sizeof(DisplayRecord) + Texture9Grids.capacity() * sizeof(GMvTexture9Grid) +
                   ImgAdjustMatrices.capacity() * sizeof(GMatrix2D) +
                   size_t(Vertices.GetCapacity()) * Vertices.GetVertexSize() + GetMeshKeySize();
    for (const auto& mesh : Meshes) bytes += size_t(mesh->GetIndexCount()) * 2;
    for (const auto& stroke : Strokes) bytes += stroke->GetNumBytes();
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(bytes);
}
