#pragma once

#include <cstdint>

#include "movieplayer/display/style_view.h"
#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"

class GFile;
class GTessellator;
class GMvFillStyle;
struct GMvDisplayContext;

// One triangle list drawn in one call: 16-bit indices into the vertices its
// owner hands the renderer, with one fill style, or up to three blended by
// the vertices' Gouraud factors.
class GMvMesh {
public:
    GMvMesh();
    ~GMvMesh();
    GMvMesh(const GMvMesh&) = delete;
    GMvMesh& operator=(const GMvMesh&) = delete;

    void SetEdgeAAStyles(unsigned count, int style0, int style1, int style2);
    void SetGouraudFillType(GRenderer::GouraudFillType type) { GouraudType = type; }
    // Appends the tessellator's current triangles; the first call on an empty
    // mesh names its one style.
    void AddTriangles(int fillStyle, const GTessellator& tessellator);
    // False, adding nothing, when an index does not fit 16 bits.
    bool AddTriangle(unsigned a, unsigned b, unsigned c);
    // Appends whole triangles (count is rounded down to a multiple of 3);
    // false, adding nothing, when the memory cannot be had.
    bool AddTriangleIndices(const uint16_t* indices, unsigned count);
    // Style indices at or beyond the passed count count as no style.
    void Display(const GMvDisplayContext& context, const GMvStyleView<GMvFillStyle>& fillStyles, int firstVertex,
                 int vertexCount, float scale, const GMatrix2D* imageAdjust, bool gouraud);
    void Clear();
    void OutputCachedData(GFile*) const {}
    void InputCachedData(GFile*) {}

    unsigned GetStyleCount() const { return StyleCount; }
    int GetStyle(unsigned i) const { return i < 3 ? Styles[i] : -1; }
    GRenderer::GouraudFillType GetGouraudFillType() const { return GouraudType; }
    unsigned GetIndexCount() const { return Indices.GetSize(); }
    const uint16_t* GetIndices() const { return Indices.GetDataPtr(); }

private:
    void ReleaseIndexCache();

    unsigned StyleCount = 0;
    int Styles[3] = {-1, -1, -1};
    GRenderer::GouraudFillType GouraudType = GRenderer::Fill_VertexColor;
    GArray<uint16_t> Indices;
    GRenderer::CachedData IndexCache;
};
