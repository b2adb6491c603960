#include "movieplayer/style/mesh.h"

#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/vector/tessellator.h"

GMvMesh::GMvMesh() = default;

GMvMesh::~GMvMesh()
{
    ReleaseIndexCache();
}

void GMvMesh::ReleaseIndexCache()
{
    if (IndexCache.pRenderer) IndexCache.pRenderer->ReleaseCachedData(&IndexCache, GRenderer::Cached_Index);
    IndexCache = GRenderer::CachedData();
}

void GMvMesh::SetEdgeAAStyles(unsigned count, int style0, int style1, int style2)
{
    StyleCount = count;
    Styles[0] = style0;
    Styles[1] = style1;
    Styles[2] = style2;
}

void GMvMesh::AddTriangles(int fillStyle, const GTessellator& tessellator)
{
    if (Indices.IsEmpty()) {
        StyleCount = 1;
        Styles[0] = fillStyle;
    }
    const unsigned count = tessellator.GetNumTriangles();
    for (unsigned i = 0; i < count; ++i) {
        const GTessellator::TriangleType& t = tessellator.GetTriangle(i);
        const uint16_t tri[3] = {uint16_t(t.V1), uint16_t(t.V2), uint16_t(t.V3)};
        if (!Indices.Append(tri, 3)) return;
    }
}

bool GMvMesh::AddTriangle(unsigned a, unsigned b, unsigned c)
{
    if (a > 0xFFFFu || b > 0xFFFFu || c > 0xFFFFu) return false;
    const uint16_t tri[3] = {uint16_t(a), uint16_t(b), uint16_t(c)};
    return Indices.Append(tri, 3);
}

bool GMvMesh::AddTriangleIndices(const uint16_t* indices, unsigned count)
{
    return Indices.Append(indices, count - count % 3);
}

void GMvMesh::Display(const GMvDisplayContext& context, const GMvStyleView<GMvFillStyle>& fillStyles, int firstVertex,
                      int vertexCount, float scale, const GMatrix2D* imageAdjust, bool gouraud)
{
    if (Indices.IsEmpty()) return;
    GRenderer* renderer = context.pRenderConfig ? context.pRenderConfig->GetRenderer() : nullptr;
    if (!renderer) return;
    auto valid = [&](int style) { return style >= 0 && unsigned(style) < fillStyles.GetSize(); };

    if (gouraud) {
        GRenderer::FillTexture textures[3];
        const GRenderer::FillTexture* stages[3] = {nullptr, nullptr, nullptr};
        if (!fillStyles.IsEmpty() && StyleCount) {
            for (unsigned i = 0; i < 3 && i < StyleCount; ++i) {
                const int s = Styles[i];
                if (!valid(s)) continue;
                const GMatrix2D* adjust = imageAdjust ? &imageAdjust[s] : nullptr;
                if (fillStyles[unsigned(s)].GetFillTexture(&textures[i], context, scale, adjust) &&
                    textures[i].pTexture)
                    stages[i] = &textures[i];
            }
        }
        renderer->FillStyleGouraud(GouraudType, stages[0], stages[1], stages[2]);
    } else if (valid(Styles[0])) {
        const int s = Styles[0];
        fillStyles[unsigned(s)].Apply(context, scale, imageAdjust ? &imageAdjust[s] : nullptr);
    }

    GRenderer::CacheProvider provider;
    provider.pCache = &IndexCache;
    renderer->SetIndexData(Indices.GetDataPtr(), int(Indices.GetSize()), GRenderer::Index_16, &provider);
    renderer->DrawIndexedTriList(firstVertex, 0, vertexCount, 0, int(Indices.GetSize() / 3));
}

void GMvMesh::Clear()
{
    ReleaseIndexCache();
    Indices.Clear();
    StyleCount = 0;
    Styles[0] = Styles[1] = Styles[2] = -1;
    GouraudType = GRenderer::Fill_VertexColor;
}
