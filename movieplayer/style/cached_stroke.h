#pragma once

#include <cstdint>
#include <memory>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/renderer/vertex_array.h"

class GCompoundShape;
class GFile;
class GMvLineStyle;
class GMvMesh;
class GMvRenderGen;
struct GMvDisplayContext;

// Kernel arrays on the heap that holds the array, or on the global heap when
// the holder lives on no heap of ours (a stack object in a tool or test).
struct GAllocatorLHOrGlobal {
    void* Alloc(const void* owner, size_t size) const
    {
        if (size > 0xFFFFFFFFu) return nullptr;
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(owner);
        if (!heap) heap = GMemory::pGlobalHeap;
        return heap ? heap->Alloc(unsigned(size)) : nullptr;
    }
};
template <class T>
using GArrayHolderHeap = GArrayBase<T, GAllocatorLHOrGlobal>;

// The outline paths of one line style of a mesh-set layer, in the set's
// 16-bit units, turned at display time into hairlines or a stroke mesh. The
// mesh is kept and reused while width, scale and anti-aliasing choices stay
// within tolerance.
class GMvCachedStroke {
public:
    GMvCachedStroke();
    ~GMvCachedStroke();
    GMvCachedStroke(const GMvCachedStroke&) = delete;
    GMvCachedStroke& operator=(const GMvCachedStroke&) = delete;

    // Appends path `pathIndex`; the first path names the line style.
    void AddShapePathVertices(const GCompoundShape& shape, unsigned pathIndex, float coordScale);
    void Display(const GMvDisplayContext& context, const GMvLineStyle& style, const GMatrix2D& m, float coordScale,
                 float curveTolerance, bool alphaFactor, bool strokeFlag, bool hasScale9);
    // Clamps to the 16-bit range; the two other arguments are not used.
    static void BoundCheckPoint(GPoint<float>* p, float, float);
    unsigned GetNumBytes() const;

    int GetLineStyle() const { return LineStyle; }
    unsigned GetNumPaths() const { return PathLengths.GetSize(); }
    unsigned GetPathLength(unsigned i) const { return PathLengths[i]; }
    const int16_t* GetPoints() const { return Points.GetDataPtr(); }
    unsigned GetNumPointValues() const { return Points.GetSize(); }
    const GMvMesh* GetMesh() const { return pMesh.get(); }
    const GMvVertexArray& GetVertexArray() const { return Vertices; }
    bool HasEdgeAAMesh() const { return MeshHasEdgeAA; }
    bool WasBuiltByAAStroker() const { return LastAAStroker; }
    bool WasBuiltTransformed() const { return LastTransformed; }
    float GetLastWidth() const { return LastWidth; }
    // How many times a stroke mesh was (re)built; a reuse does not count.
    unsigned GetBuildCount() const { return BuildCount; }

    bool NoEdgeAA = false;

private:
    void releaseVertexCache();
    void buildWithAAStroker(GMvRenderGen& gen, const GMvDisplayContext& context, const GMvLineStyle& style, const GMatrix2D* toSet,
                            float coordScale, float curveTolerance, float W, float S, bool transformed, bool edgeAA,
                            bool alphaFactor);
    void buildWithStroker(GMvRenderGen& gen, const GMvDisplayContext& context, const GMvLineStyle& style, const GMatrix2D* toSet,
                          float coordScale, float curveTolerance, float W, float S, bool transformed, bool edgeAA,
                          bool alphaFactor);

    int LineStyle = -1;
    GArrayHolderHeap<int16_t> Points;
    GRenderer::CachedData HairlineCache;
    GArrayHolderHeap<uint32_t> PathLengths;
    std::unique_ptr<GMvMesh> pMesh;
    float LastWidth = -4.0f;
    bool MeshHasEdgeAA = false;
    bool LastAlphaFactor = false;
    bool LastAAStroker = false;
    bool LastTransformed = false;
    float LastSx = 0, LastSy = 0;
    GMvVertexArray Vertices;
    GRenderer::CachedData VertexCache;
    unsigned BuildCount = 0;
};
