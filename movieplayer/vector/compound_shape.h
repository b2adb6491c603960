#pragma once

#include "movieplayer/kernel/array_paged.h"

struct GPointType {
    float x, y;
};

// The flat, polygonal form of one vector shape: paths of points with a fill
// style on each side and a line style, quadratic curves flattened on entry.
// A reusable working buffer: Clear keeps every page.
class GCompoundShape {
public:
    struct SPath {
        const GCompoundShape* pOwner;
        unsigned VertexCount;
        unsigned FirstVertex;
        int LeftStyle;
        int RightStyle;
        int LineStyle;

        const GPointType& GetVertex(unsigned i) const { return pOwner->GetVertex(FirstVertex + i); }
    };
    static_assert(sizeof(GPointType) == 8, "vertex pages hold two floats per point");

    // Deepest curve subdivision: a curve gives at most 2^16 points.
    static constexpr unsigned MaxCurveDepth = 16;

    GCompoundShape();
    ~GCompoundShape() = default;
    GCompoundShape(const GCompoundShape&) = delete;
    GCompoundShape& operator=(const GCompoundShape&) = delete;

    void SetCurveTolerance(float tolerance);
    float GetCurveTolerance() const { return CurveTolerance; }

    void BeginPath(int left, int right, int line);
    void BeginPath(int left, int right, int line, float x, float y);
    void AddVertex(float x, float y);
    void AddCurve(float cx, float cy, float ax, float ay);
    void ClosePath();

    void PerceiveBounds(float* x1, float* y1, float* x2, float* y2) const;
    void PerceiveBounds() { PerceiveBounds(&X1, &Y1, &X2, &Y2); }
    static void ExpandPathBounds(const SPath& path, float* x1, float* y1, float* x2, float* y2);

    bool PointInShape(float x, float y, bool nonZero) const;
    void RemoveShortSegments(float minLength);
    void ScaleAndTranslate(float sx, float sy, float tx, float ty);
    static bool PathsEqual(const SPath& a, const SPath& b);

    void Clear();
    void ClearAndRelease();
    unsigned GetNumBytes() const;

    unsigned GetNumPaths() const { return Paths.GetSize(); }
    const SPath& GetPath(unsigned i) const { return Paths[i]; }
    unsigned GetNumVertices() const { return Vertices.GetSize(); }
    const GPointType& GetVertex(unsigned i) const { return Vertices[i]; }
    // For mapping vertices in place (scale-9 grids).
    GPointType& GetVertex(unsigned i) { return Vertices[i]; }
    int GetLowestFillStyle() const { return LowestFillStyle; }
    int GetHighestFillStyle() const { return HighestFillStyle; }
    bool IsNonZeroFill() const { return NonZeroFill != 0; }
    void SetNonZeroFill(bool nonZero) { NonZeroFill = nonZero ? 1 : 0; }
    float GetBoundsX1() const { return X1; }
    float GetBoundsY1() const { return Y1; }
    float GetBoundsX2() const { return X2; }
    float GetBoundsY2() const { return Y2; }

private:
    void flattenQuadraticCurve(float x1, float y1, float x2, float y2, float x3, float y3, unsigned depth);
    void appendPoint(float x, float y);

    float CurveTolerance = 1.0f;
    float SqQuarterTolerance = 0.0625f;
    GArrayPagedLH_POD<GPointType, 8, 64, 138> Vertices;
    GArrayPagedLH_POD<SPath, 6, 16, 138> Paths;
    SPath* pCurPath = nullptr;
    int LowestFillStyle = 2147483647;
    int HighestFillStyle = -2147483647;
    float X1 = 1, Y1 = 1, X2 = 0, Y2 = 0;
    unsigned char NonZeroFill = 0;
};
