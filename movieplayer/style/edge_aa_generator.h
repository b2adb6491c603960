#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/display/style_view.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/vector/edge_aa.h"

class GMvFillStyle;
class GMvMesh;
class GMvVertexArray;
class GTessellator;

// Tessellated fills to anti-aliased meshes: the fringe band is built by
// GEdgeAA, then the vertices are written with colours and coverage factors
// and the triangles split into meshes by Gouraud fill type and textures.
class GMvEdgeAAGenerator {
public:
    GMvEdgeAAGenerator() = default;
    GMvEdgeAAGenerator(const GMvEdgeAAGenerator&) = delete;
    GMvEdgeAAGenerator& operator=(const GMvEdgeAAGenerator&) = delete;

    unsigned GetVertexCount() const { return EdgeAA.GetNumVertices(); }
    bool IsTextured() const { return Textured; }
    GEdgeAA& GetEdgeAA() { return EdgeAA; }
    const GEdgeAA& GetEdgeAA() const { return EdgeAA; }

    void ProcessAndSortEdges(GTessellator& tessellator, const GMvStyleView<GMvFillStyle>& fillStyles, float width,
                             int method, unsigned factorColor);
    void GenerateSolidMesh(GMvVertexArray& vertices, GMvMesh& mesh, float scale);
    // Positions through the matrix, clamped to the 16-bit range.
    void GenerateSolidMesh(GMvVertexArray& vertices, GMvMesh& mesh, const GMatrix2D& matrix);
    // Appends the meshes it makes; answers how many.
    unsigned GenerateTexturedMeshes(GMvVertexArray& vertices, std::vector<std::unique_ptr<GMvMesh>>& meshes,
                                    float scale);

    // A fill colour word (blue low) as a vertex colour (red low).
    static unsigned ToVertexColor(unsigned color)
    {
        return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    }

private:
    enum StyleKind { Style_None, Style_Solid, Style_Textured };
    StyleKind kindOf(unsigned word) const;
    void setAttributes(GMvVertexArray& vertices, unsigned i, unsigned word);
    bool writeVertices(GMvVertexArray& vertices, const GMatrix2D* matrix, float scale);
    void addTriangles(GMvMesh& mesh);

    GEdgeAA EdgeAA;
    GMvStyleView<GMvFillStyle> FillStyles;
    bool Textured = false;
    unsigned FactorColor = 0;
    // Kept between calls: the triangles go to a mesh in one append.
    std::vector<uint16_t> IndexScratch;
};
