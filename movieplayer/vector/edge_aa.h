#pragma once

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/vector/compound_shape.h"

// Soft edges for triangle meshes without multisampling: a thin band of
// fringe triangles along the outline and, where two fill styles meet, the
// styles pulled apart with blending triangles in the gap. The caller colours
// the vertices by their words (fringe vertices transparent).
class GEdgeAA {
public:
    // Bits of a vertex word; the low 24 bits are the style (StyleMask: none).
    static constexpr unsigned StyleMask = 0x00FFFFFFu;
    static constexpr unsigned StyleAssigned = 0x08000000u;
    static constexpr unsigned Used = 0x10000000u;
    static constexpr unsigned FanDone = 0x20000000u;
    static constexpr unsigned Textured = 0x40000000u;
    static constexpr unsigned Fringe = 0x80000000u;

    enum AA_Method { AA_Outline = 0, AA_Fill = 1 };
    // Bits of a mesh triangle's per-corner (and per-edge) flags.
    enum { CornerMoved = 1, EdgeBandDone = 2, CornerFanDone = 4 };

    struct VertexType {
        float x, y;
        unsigned style;
    };
    struct EdgeType {
        unsigned v1, v2;
        int ref;  // triangle * 4 + edge number
    };
    struct MeshTriType {
        unsigned v[3];
        unsigned out[3];
        unsigned firstEdge;
        int adj[3];
        int fringe[3];
        unsigned char flags[3];  // CornerMoved, EdgeBandDone, CornerFanDone
        unsigned style;
    };
    struct TriangleType {
        unsigned v1, v2, v3;
    };
    static_assert(sizeof(VertexType) == 12 && sizeof(EdgeType) == 12 && sizeof(TriangleType) == 12 &&
                      sizeof(MeshTriType) == 60,
                  "packed records: the page byte counts depend on them");

    GEdgeAA() = default;
    ~GEdgeAA() { ClearAndRelease(); }
    GEdgeAA(const GEdgeAA&) = delete;
    GEdgeAA& operator=(const GEdgeAA&) = delete;

    unsigned AddVertex(const GPointType& p);
    // Triangles naming vertices not yet added are ignored.
    void AddTriangle(unsigned a, unsigned b, unsigned c, unsigned style);
    // Builds the band when width < 0 (minus half the band width).
    void ProcessEdges(float width, int method);
    void SortTrianglesByStyle();
    void Clear();
    void ClearAndRelease();
    unsigned GetNumBytes() const;

    unsigned GetNumVertices() const { return Vertices.GetSize(); }
    const VertexType& GetVertex(unsigned i) const { return Vertices[i]; }
    unsigned GetNumTriangles() const { return Triangles.GetSize(); }
    const TriangleType& GetTriangle(unsigned i) const { return Triangles[i]; }
    unsigned GetNumMeshTriangles() const { return MeshTris.GetSize(); }
    unsigned GetFirstNewVertex() const { return FirstNewVertex; }

    // Corner point of two offset edges at fan positions a and b; exposed for
    // tests of the clamps and the parallel fallback.
    GPointType CalcIntersectionPoint(float width, float limit, unsigned a, unsigned b) const;
    static GPointType IntersectOffsetEdges(GPointType p1, GPointType p2, GPointType q1, GPointType q2, float width,
                                           float limit);
    // Fan of edge references around the first vertex of edge `ref`.
    bool BuildEdgesFan(int ref);
    unsigned GetFanSize() const { return Fan.GetSize(); }
    int GetFanEdge(unsigned i) const { return int(Fan[i]); }

private:
    void buildAdjacencyTable();
    int findAdjacentTriangle(unsigned v1, unsigned v2) const;
    void correctCrossIntersection(unsigned corner, const MeshTriType& tri, unsigned k, unsigned moved);
    unsigned addFringeVertex(GPointType p, unsigned word);
    void addOutTriangle(unsigned a, unsigned b, unsigned c);
    unsigned assignStyle(unsigned v, unsigned other1, unsigned other2);
    void rotateFan(unsigned first);
    bool fanAppend(unsigned e1, unsigned e2, unsigned& trail, unsigned trailStart);
    unsigned triStyle(int ref) const { return MeshTris[unsigned(ref) >> 2].style; }
    const EdgeType& edgeOf(int ref) const
    {
        const MeshTriType& t = MeshTris[unsigned(ref) >> 2];
        return Edges[t.firstEdge + (unsigned(ref) & 3)];
    }
    GPointType pos(unsigned v) const { return {Vertices[v].x, Vertices[v].y}; }

    GArrayPagedLH_POD<VertexType, 8, 64, 136> Vertices;
    GArrayPagedLH_POD<EdgeType, 10, 64, 136> Edges;
    GArrayPagedLH_POD<MeshTriType, 8, 64, 136> MeshTris;
    GArrayPagedLH_POD<TriangleType, 8, 64, 136> Triangles;
    // Edges grouped by first vertex, each with the end and reference a
    // neighbour search needs; while adjacency is built, Remap holds where
    // each vertex's group ends.
    struct SortedEdgeType {
        unsigned v2;
        int ref;
    };
    GArrayUnsafeLH_POD<SortedEdgeType, 136> SortedEdges;
    GArrayPagedLH_POD<unsigned, 6, 16, 136> Fan;
    GArrayPagedLH_POD<unsigned, 6, 16, 136> FringeList;
    GArrayUnsafeLH_POD<unsigned, 2> Remap;
    unsigned FirstNewVertex = 0;
    unsigned LastStyle = 0;
};
