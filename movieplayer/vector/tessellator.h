#pragma once

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/vector/compound_shape.h"

// Turns the fills of compound shapes into y-monotone polygons per fill style
// by a sweep in increasing y, then each monotone into triangles on request.
// Handles self-intersections, overlaps, holes and both fill rules. A reusable
// working set: Clear keeps every page.
class GTessellator {
public:
    struct EdgeType {
        unsigned Lower, Upper;
        float Slope;
        EdgeType* pNext;
    };
    struct MonoChainType {
        EdgeType* pEdge;
        float StartY;
        float BottomX, TopX;
        int Direction;
        unsigned LeftStyle, RightStyle;
        unsigned PrevLeftRegion, LeftRegion, PrevRightRegion, RightRegion;
        unsigned Flags;
        int CrossId;
        unsigned Position;
        // Where the chain last crossed another: its vertex at that level.
        float CrossX, CrossY;
    };
    struct PathInfoType {
        int First, Last;
        unsigned LeftStyle, RightStyle;
    };
    struct IntersectionType {
        int Id1, Id2;
        float Y;
    };
    struct MonoVertexType {
        unsigned Value;
        MonoVertexType* pNext;
    };
    struct BaseLineType {
        float Y;
        unsigned Style;
        unsigned LeftVertex, RightVertex;
        unsigned First, Count;
        int Previous;
    };
    struct MonotoneType {
        MonoVertexType* pFirst;
        unsigned Last, SecondLast, ThirdLast;
        unsigned Style;
        BaseLineType* pBaseLine;
    };
    struct ScanChainType {
        MonoChainType* pChain;
        MonotoneType* pMonotone;
        unsigned Vertex;
    };
    struct PendingEndType {
        unsigned Vertex;
        MonotoneType* pMonotone;
    };
    struct TriangleType {
        unsigned V1, V2, V3;
    };
    static_assert(sizeof(TriangleType) == 12 && sizeof(IntersectionType) == 12, "packed records");

    enum ChainFlags { Chain_Ended = 2, Chain_Visible = 4, Chain_Event = 8 };
    static constexpr unsigned SideBit = 0x40000000u;
    static constexpr unsigned NoVertex = 0xFFFFFFFFu;

    GTessellator() = default;
    ~GTessellator() { ClearAndRelease(); }
    GTessellator(const GTessellator&) = delete;
    GTessellator& operator=(const GTessellator&) = delete;

    // Options, set before Monotonize.
    void SetEvenOdd(bool evenOdd) { EvenOdd = evenOdd ? 1 : 0; }
    bool IsEvenOdd() const { return EvenOdd != 0; }
    void SetOptimizeDirection(bool on) { OptimizeDirection = on; }
    void SetCoherentShapes(bool on) { CoherentShapes = on; }
    void SetPilotTriangulation(bool on) { PilotTriangulation = on; }
    bool IsRotated() const { return Rotated; }

    void AddShape(const GCompoundShape& shape, int styleOffset);
    void Monotonize(const GCompoundShape& shape, int styleOffset);
    void Monotonize();

    void SetStyleVisibility(unsigned style, bool visible);
    bool GetStyleVisibility(unsigned style) const;

    void TriangulateMonotone(unsigned monotoneIndex);
    void SortMonotonesByStyle();

    void Clear();
    void ClearAndRelease();
    unsigned GetNumBytes() const;
    // True when a working page could not be had; the results are then empty.
    bool Failed() const { return AllocFailed; }

    unsigned GetNumVertices() const { return OutVertices.GetSize(); }
    const GPointType& GetVertex(unsigned i) const { return OutVertices[i]; }
    unsigned GetNumMonotones() const { return Monotones.GetSize(); }
    const MonotoneType& GetMonotone(unsigned i) const { return Monotones[i]; }
    unsigned GetNumTriangles() const { return Triangles.GetSize(); }
    const TriangleType& GetTriangle(unsigned i) const { return Triangles[i]; }
    unsigned GetNumChains() const { return Chains.GetSize(); }
    unsigned GetNumSourceVertices() const { return SrcVertices.GetSize(); }
    const GPointType& GetSourceVertex(unsigned i) const { return SrcVertices[i]; }
    unsigned GetNumScanbeamLevels() const { return Scanbeams.GetSize(); }

private:
    template <class T, unsigned Shift, unsigned Step = 64>
    using Paged = GArrayPagedLH_POD<T, Shift, Step, 133>;
    template <class T>
    using Growable = GArrayUnsafeLH_POD<T, 133>;

    // input, chains, scanbeams and crossings
    void addPath(const GCompoundShape::SPath& path, int styleOffset);
    void optimizeDirection();
    void prepareChainsAndScanbeams();
    void decomposePath(const PathInfoType& path);
    void buildEdgeList(unsigned start, unsigned count, int direction, unsigned left, unsigned right);
    unsigned nextScanbeam(float yb, float yt, unsigned first, unsigned count);
    // False for parallel edges; else the y where they cross, within the beam.
    bool crossingY(const MonoChainType* l, const MonoChainType* r, float yb, float yt, float* y) const;
    // The y where the chains' current edges cross, in double; false for
    // parallel edges.
    bool crossingAt(const MonoChainType* l, const MonoChainType* r, double* y) const;
    void findCrossings(float yb, float yt);
    bool evaluateCrossing(unsigned pos, float yb, float yt);
    bool crossingBefore(unsigned a, unsigned b) const;
    void crossingSiftUp(unsigned i);
    void crossingSiftDown(unsigned i);
    void setCrossing(unsigned pos, float y);
    void removeCrossing(unsigned pos);
    void snapCrossingLevels(float yb, float yt);
    void setupIntersections();
    void swapChains(unsigned from, unsigned to, float yb, float yt);
    void processInterior(float yb, float yt, unsigned bits);
    void perceiveStyles(Growable<MonoChainType*>& list);
    float topX(const MonoChainType* chain, float yt) const;
    void addStyleToRange(unsigned style);
    bool reserveRunLists(unsigned n);

    // sweep and monotone assembly
    void sweepScanbeam(Growable<MonoChainType*>& list, float y);
    unsigned addEventVertex(const GPointType& p);
    unsigned addEventVertex(const MonoChainType* chain, float y, bool force);
    MonotoneType* startMonotone(unsigned style);
    void startMonotone(ScanChainType* sc, unsigned vertex);
    void replaceMonotone(MonotoneType** holder, unsigned style);
    void growMonotone(MonotoneType* m, unsigned value);
    void growMonotone(MonotoneType* m, unsigned left, unsigned right);
    void growMonotoneAndConnect(ScanChainType* sc, unsigned value);
    unsigned lastMonoVertex(const MonotoneType* m) const;
    void removeLastMonoVertex(MonotoneType* m);
    unsigned pendingMonotoneStyle(const PendingEndType* e) const;
    void addPendingEnd(ScanChainType* left, ScanChainType* ending, float y);
    void connectStarting(ScanChainType* po, BaseLineType& bundle);
    void connectStartingToRight(ScanChainType* po, BaseLineType& bundle, unsigned v);
    void connectStartingToLeft(ScanChainType* po, BaseLineType& bundle, unsigned v);
    void connectStartingToPending(ScanChainType* po, BaseLineType& bundle);
    void connectPendingToLeft(ScanChainType* sc, unsigned v);
    void connectPendingToRight(ScanChainType* sc, unsigned v);
    void releaseBaseLine(BaseLineType* b);
    int nextChainInBundle(unsigned i, unsigned j, unsigned v) const;
    void applyRegionStyle(MonotoneType** holder, unsigned s0, unsigned style, unsigned left, unsigned right);
    ScanChainType* bundleLeftHolder(ScanChainType* po, const BaseLineType& bundle);
    float vertexY(unsigned value) const { return OutVertices[value & ~SideBit].y; }

    // triangulation
    const GPointType& pt(unsigned value) const { return OutVertices[value & ~SideBit]; }
    float cross(unsigned p, unsigned q, unsigned r) const;
    void triangulateMonotoneRegular(const MonotoneType& m);
    bool trianglesCover(const MonotoneType& m) const;
    bool triangulateMonotonePilot(const MonotoneType& m);
    // The stack walk over a monotone's `n` vertices in sweep order, each from
    // `next()`; `emit(a, b, c)` returns false to stop the walk (then false).
    template <class Next, class Emit>
    bool walkMonotoneStack(unsigned n, Next next, Emit emit);
    void resetRun();
    void emitTriangle(unsigned a, unsigned b, unsigned c);
    void addTriangle(unsigned a, unsigned b, unsigned c);
    bool addTrianglePilot(unsigned a, unsigned b, unsigned c);
    void createCoherentNucleus(unsigned a, unsigned b, unsigned c);
    bool shapeCoherent(unsigned v);
    bool runQualifies() const;
    void processCoherentShape();
    void triangulateCoherentCurve();
    void triangulateConvexShape();
    void findMaxDiameter(unsigned* i, unsigned* j) const;
    float dist2(unsigned a, unsigned b) const;
    bool anyFailed() const;

    int EvenOdd = 1;
    bool OptimizeDirection = false;
    bool CoherentShapes = false;
    bool PilotTriangulation = false;
    bool Rotated = false;
    bool AllocFailed = false;
    Growable<unsigned> HistX, HistY;
    Growable<bool> StyleVisibility;
    Paged<GPointType, 10> SrcVertices;
    Paged<PathInfoType, 6> Paths;
    Paged<EdgeType, 10> ChainEdges;
    Paged<MonoChainType, 6> Chains;
    Growable<MonoChainType*> ChainsByStart;
    Paged<unsigned, 10> Scanbeams;
    Growable<MonoChainType*> ActiveChains;
    Growable<MonoChainType*> CrossSnapshot;
    Growable<unsigned> LiveIndices;
    Growable<unsigned> CrossPositions;
    // The live chains in their order as the beam's crossings are applied,
    // and a heap of their adjacent pairs that still cross, by crossing y.
    Growable<MonoChainType*> CrossOrder;
    Growable<unsigned> CrossHeap, CrossHeapAt;
    Growable<float> CrossKey;
    Paged<IntersectionType, 6> Crossings;
    Growable<int> StyleCounters;
    unsigned LowestStyle = 0, HighestStyle = 0;
    float MinX = 1e30f, MinY = 1e30f, MaxX = -1e30f, MaxY = -1e30f;
    float EpsilonX = 0, EpsilonY = 0;

    Paged<GPointType, 10> OutVertices;
    GPointType LastVertex{-1e30f, -1e30f};
    Growable<ScanChainType> PrevScan, CurScan;
    Paged<BaseLineType, 4, 16> BaseLines;
    Paged<PendingEndType, 4, 16> PendingEnds;
    Paged<MonotoneType, 6> Monotones;
    Paged<MonoVertexType, 10> MonoVertices;

    Paged<unsigned, 8> Stack;
    Paged<TriangleType, 10> Triangles;
    Paged<unsigned, 8> LeftList, RightList, Outline;
    unsigned RunStart = 0;
    int RunKind = 0;
    int LeftTurn = 0, RightTurn = 0;
};
