#pragma once

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/vector/compound_shape.h"

struct GStrokeVertexType {
    float x, y;
    float dist;  // length of the segment to the next vertex
};

// A polyline being stroked. Points closer than StrokeEpsilon collapse.
class GStrokePath : public GArrayPagedLH_POD<GStrokeVertexType, 6, 16, 135> {
public:
    static constexpr float StrokeEpsilon = 0.0001f;

    void ClearPath()
    {
        Clear();
        Closed = false;
    }
    void ClearAndReleasePath()
    {
        ClearAndRelease();
        Closed = false;
    }
    void AddPoint(float x, float y);
    void ClosePath(bool close);

    bool Closed = false;

private:
    float calcDistance(unsigned i, unsigned j);
};

struct GStrokerTypes {
    enum LineJoinType { MiterJoin = 0, MiterBevelJoin = 1, MiterRoundJoin = 2, RoundJoin = 3, BevelJoin = 4 };
    enum LineCapType { ButtCap = 0, SquareCap = 1, RoundCap = 2 };

    // Angular step of an arc of radius w within tolerance tol, never below a
    // floor (tolerance 0 or NaN input would divide by 0), and the step count
    // of a span, capped so one arc stays a bounded number of points.
    static constexpr float MinArcStep = 0.005f;
    static constexpr unsigned MaxArcSteps = 1024;
    static float ArcStep(float w, float tol);
    static unsigned ArcSteps(float span, float da);
};

// Outlines of lines (joins, caps) and equidistant offsets of closed contours,
// written as closed contours with fill style 0 on the left.
class GStroker {
public:
    GStroker() = default;
    GStroker(const GStroker&) = delete;
    GStroker& operator=(const GStroker&) = delete;

    void generateEquidistant(GCompoundShape& out, bool stroke);
    void generateEquidistant(const GCompoundShape& src, int lineStyle, GCompoundShape& out, bool stroke);
    void generateEquidistant(const GCompoundShape::SPath& path, GCompoundShape& out, bool stroke);

    float Width = 1;
    float WidthAbs = 1;
    int LineJoin = GStrokerTypes::RoundJoin;
    int StartLineCap = GStrokerTypes::RoundCap;
    int EndLineCap = GStrokerTypes::RoundCap;
    float MiterLimit = 4;
    GStrokePath Path;

private:
    void finishRun(GCompoundShape& out, bool stroke);
    void calcJoin(GCompoundShape& out, const GStrokeVertexType& a, const GStrokeVertexType& b,
                  const GStrokeVertexType& c, float len1, float len2);
    void calcMiter(GCompoundShape& out, const GStrokeVertexType& a, const GStrokeVertexType& b,
                   const GStrokeVertexType& c, float dx1, float dy1, float dx2, float dy2, int kind, float miterLimit,
                   float epsilon, float bevelDistance);
    void calcArc(GCompoundShape& out, float x, float y, float dx1, float dy1, float dx2, float dy2);
    void calcCap(GCompoundShape& out, const GStrokeVertexType& a, const GStrokeVertexType& b, float len, int cap);
};
