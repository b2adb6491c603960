#pragma once

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/stroker.h"

// Line paths straight to a triangle mesh: a solid core between the left and
// right solid edges, and on each side a fringe out to a transparent edge
// (vertices of style -1). Left is the side of -n, n the segment's normal
// ((B.y - A.y) / L, (A.x - B.x) / L).
class GStrokerAA {
public:
    struct VertexType {
        float x, y;
        int style;
    };
    struct TriangleType {
        unsigned v1, v2, v3;
    };
    struct WidthsType {
        float SolidLeft, SolidRight, SolidMean;
        float TotalLeft, TotalRight, TotalMean;
        float WidthRatio;
        float SolidCoefLeft, SolidCoefRight;
        float SolidLimitLeft, SolidLimitRight;
        float TotalLimitLeft, TotalLimitRight;
        bool HasSolidLeft, HasSolidRight, HasAaLeft, HasAaRight, HasSolid, RightWider;
    };
    struct MiterType {
        GPointType left, right;
        float leftDist, rightDist;
    };
    struct JoinParamType {
        GPointType inSL, inTL, outSL, outTL, nextSL, nextTL;
        GPointType inSR, inTR, outSR, outTR, nextSR, nextTR;
        float bevSL, bevTL, bevSR, bevTR;
        MiterType prevMiter, curMiter, nextMiter;
        MiterType solidMiter;
        bool prevLimL, prevLimR, curLimL, curLimR, nextLimL, nextLimR;
        bool prevTurn, curTurn, nextTurn;
        bool curOverlap, nextOverlap;
    };

    // Slot values before the first vertex of a closed run exists.
    static constexpr unsigned PlaceholderSolidLeft = unsigned(-4);
    static constexpr unsigned PlaceholderSolidRight = unsigned(-3);
    static constexpr unsigned PlaceholderFringeLeft = unsigned(-2);
    static constexpr unsigned PlaceholderFringeRight = unsigned(-1);

    GStrokerAA() = default;
    GStrokerAA(const GStrokerAA&) = delete;
    GStrokerAA& operator=(const GStrokerAA&) = delete;

    void Tessellate(const GCompoundShape& shape, int lineStyle);
    void Tessellate(const GCompoundShape::SPath& path);

    void calcWidths(WidthsType& w) const;
    void calcInitialJoinParam(const GStrokeVertexType& a, const GStrokeVertexType& b, const WidthsType& w,
                              JoinParamType& jp) const;
    void calcJoinParam(const GStrokeVertexType& a, const GStrokeVertexType& b, const GStrokeVertexType& c,
                       const WidthsType& w, JoinParamType& jp) const;
    static bool MitersIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                float epsilon);

    unsigned GetNumVertices() const { return Vertices.GetSize(); }
    const VertexType& GetVertex(unsigned i) const { return Vertices[i]; }
    unsigned GetNumTriangles() const { return Triangles.GetSize(); }
    const TriangleType& GetTriangle(unsigned i) const { return Triangles[i]; }
    void ClearAndRelease();
    unsigned GetNumBytes() const { return Path.GetNumBytes() + Vertices.GetNumBytes() + Triangles.GetNumBytes(); }

    int LineJoin = GStrokerTypes::RoundJoin;
    int StartLineCap = GStrokerTypes::RoundCap;
    int EndLineCap = GStrokerTypes::RoundCap;
    float MiterLimit = 4;
    int StyleLeft = 0, StyleRight = 0;
    float SolidWidthLeft = 0, SolidWidthRight = 0;
    float AaWidthLeft = 0.5f, AaWidthRight = 0.5f;
    float Tolerance = 1;
    GStrokePath Path;

private:
    void tessellate();
    void clearOutput();
    unsigned addVertex(GPointType p, int style);
    void addTriangle(unsigned v1, unsigned v2, unsigned v3);
    void stripStep(GPointType ls, GPointType lo, GPointType rs, GPointType ro, const WidthsType& w);
    void mirroredStripStep(GPointType rs, GPointType ro, GPointType ls, GPointType lo, const WidthsType& w);
    void innerRestart(GPointType v, const WidthsType& w, const JoinParamType& jp);
    void calcJoin(const GStrokeVertexType& a, const GStrokeVertexType& b, const GStrokeVertexType& c,
                  const WidthsType& w, JoinParamType& jp);
    void calcButtJoin(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w);
    void calcCap(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w, bool end);
    void calcMiterJoin(GPointType v, const WidthsType& w, const JoinParamType& jp, int type);
    void calcBevelJoin(GPointType v, const WidthsType& w, const JoinParamType& jp, int type);
    void calcRoundJoin(GPointType v, const WidthsType& w, const JoinParamType& jp);
    void calcButtCap(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w, bool end);
    void calcRoundCap(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w, bool end);

    GArrayPagedLH_POD<VertexType, 8, 64, 137> Vertices;
    GArrayPagedLH_POD<TriangleType, 8, 64, 137> Triangles;
    unsigned LastSolidLeft = PlaceholderSolidLeft;
    unsigned LastSolidRight = PlaceholderSolidRight;
    unsigned LastFringeLeft = PlaceholderFringeLeft;
    unsigned LastFringeRight = PlaceholderFringeRight;
};
