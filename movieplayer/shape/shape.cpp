#include "movieplayer/shape/shape.h"
#include "movieplayer/shape/scale9_owner.h"
#include "movieplayer/shape/shape_walk.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "movieplayer/display/character.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/style/scale9_grid.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/stroker.h"

namespace {

using namespace GMvShapeWalk;

struct BoundsAcc {
    float L = 1e10f, T = 1e10f, R = -1e10f, B = -1e10f;
    void Add(float x, float y)
    {
        if (x < L) L = x;
        if (x > R) R = x;
        if (y < T) T = y;
        if (y > B) B = y;
    }
};

inline float ShapeLerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// The hit test's stroke outlines: a stroker with its input and output shapes,
// made on the first stroked path of one test.
class GMvRenderGenStroker : public GRefCountBaseNTS<GMvRenderGenStroker, 2> {
public:
    GMvRenderGenStroker()
    {
        Stroker.Width = 1;
        Stroker.WidthAbs = 1;
        Stroker.LineJoin = GStrokerTypes::RoundJoin;
        Stroker.StartLineCap = GStrokerTypes::RoundCap;
        Stroker.EndLineCap = GStrokerTypes::RoundCap;
        Stroker.MiterLimit = 4;
        In.SetCurveTolerance(20.0f);
        Out.SetCurveTolerance(20.0f);
    }
    GStroker Stroker;
    GCompoundShape In;
    GCompoundShape Out;
};

struct ShapeGridRef {
    GMvScale9GridInfo* p = nullptr;
    ~ShapeGridRef()
    {
        if (p) p->Release();
    }
};

template <class Cursor>
bool PointTestPaths(Cursor& c, const GMvShapeBase& shape, const GPoint<float>& pt, const GMvScale9GridInfo* grid,
                    const GMvCharacter* character, uint64_t* edges)
{
    // The stroke outlines take memory in proportion to the shape: a tested
    // character's movie pays for them.
    GMemoryHeap* strokerHeap = character ? GMemoryHeap::GetAllocHeap(character) : nullptr;
    if (!strokerHeap) strokerHeap = GMemory::pGlobalHeap;
    const GMvStyleView<GMvLineStyle> lineStyles =
        shape.HasStyles() ? shape.GetLineStyles() : GMvStyleView<GMvLineStyle>();
    const unsigned lineCount = lineStyles.GetSize();
    const bool strokes = lineCount > 0;
    const float px = pt.x, py = pt.y;
    bool parity = false;
    std::unique_ptr<GMvRenderGenStroker, void (*)(GMvRenderGenStroker*)> stroker(
        nullptr, [](GMvRenderGenStroker* s) { s->Release(); });

    PathStart start;
    for (int step; (step = c.NextPath(&start)) != Step_End;) {
        if (step == Step_Marker) {
            if (parity) return true;
            continue;
        }
        const bool oneFill = (start.Fill0 != 0) != (start.Fill1 != 0);
        if (start.Line == 0 && !oneFill) continue;
        const bool strokePath = strokes && start.Line != 0;
        float x0 = start.X, y0 = start.Y;
        if (grid) grid->Transform(&x0, &y0);
        if (strokePath) {
            if (!stroker) stroker.reset(new (strokerHeap) GMvRenderGenStroker);
            if (!stroker) return parity;
            stroker->In.BeginPath(-1, -1, int(start.Line) - 1, x0, y0);
        }
        GMvPathData::EdgesIterator::Edge e;
        while (c.NextEdge(&e, false)) {
            ++*edges;
            float ax = e.Ax, ay = e.Ay, cx = e.Cx, cy = e.Cy;
            if (grid) {
                grid->Transform(&ax, &ay);
                if (e.Curve) grid->Transform(&cx, &cy);
            }
            if (oneFill) {
                if (e.Curve) {
                    const bool up = y0 <= ay;
                    if (up ? GMath2D::CheckCurveIntersection(x0, y0, cx, cy, ax, ay, px, py)
                           : GMath2D::CheckCurveIntersection(ax, ay, cx, cy, x0, y0, px, py))
                        parity = !parity;
                } else {
                    const float xl = y0 <= ay ? x0 : ax, yl = y0 <= ay ? y0 : ay;
                    const float xu = y0 <= ay ? ax : x0, yu = y0 <= ay ? ay : y0;
                    if (py >= yl && py < yu && (px - xu) * (yu - yl) - (py - yu) * (xu - xl) > 0) parity = !parity;
                }
            }
            if (strokePath) {
                if (e.Curve)
                    stroker->In.AddCurve(cx, cy, ax, ay);
                else
                    stroker->In.AddVertex(ax, ay);
            }
            x0 = ax, y0 = ay;
        }
    }
    if (parity) return true;
    if (!stroker) return false;
    GCompoundShape& in = stroker->In;
    for (unsigned i = 0; i < in.GetNumPaths(); ++i) {
        const GCompoundShape::SPath& path = in.GetPath(i);
        // A line index past the shape's styles strokes nothing.
        if (path.LineStyle < 0 || unsigned(path.LineStyle) >= lineCount) continue;
        const GMvLineStyle& style = lineStyles[unsigned(path.LineStyle)];
        GStroker& s = stroker->Stroker;
        if (style.GetWidth() < 20) {
            s.Width = s.WidthAbs = 10.0f;
        } else {
            s.Width = float(style.GetWidth()) / 2.0f;
            s.WidthAbs = std::fabs(s.Width);
        }
        const unsigned flags = style.GetStyleFlags();
        if ((flags & 0x30) == 0x10) {
            s.LineJoin = GStrokerTypes::BevelJoin;
        } else if ((flags & 0x30) == 0x20) {
            s.LineJoin = GStrokerTypes::MiterJoin;
            s.MiterLimit = style.GetMiterFactor();
        } else {
            s.LineJoin = GStrokerTypes::RoundJoin;
        }
        s.StartLineCap = (flags & 0xC0) == 0x40   ? GStrokerTypes::ButtCap
                         : (flags & 0xC0) == 0x80 ? GStrokerTypes::SquareCap
                                                  : GStrokerTypes::RoundCap;
        s.EndLineCap = (flags & 0x300) == 0x100   ? GStrokerTypes::ButtCap
                       : (flags & 0x300) == 0x200 ? GStrokerTypes::SquareCap
                                                  : GStrokerTypes::RoundCap;
        stroker->Out.Clear();
        s.generateEquidistant(path, stroker->Out, true);
        if (stroker->Out.PointInShape(px, py, true)) return true;
    }
    return false;
}

template <class Cursor>
bool DefPointTest(Cursor& c, const GMvShapeBase& shape, const GPoint<float>& p, bool testShape,
                  const GMvCharacter* character)
{
    ShapeGridRef grid;
    if (character && character->HasScale9Grid()) {
        grid.p = GMvCreateScale9Grid(character, 1.0f);
        if (grid.p) grid.p->Compute();
    }
    GRect<float> r;
    if (shape.HasValidBounds())
        r = shape.GetBounds();
    else
        shape.ComputeBound(&r);
    if (grid.p) r = grid.p->AdjustBounds(r);
    if (!(p.x >= r.Left && p.x <= r.Right && p.y >= r.Top && p.y <= r.Bottom)) return false;
    if (!testShape) return true;
    bool result = false;
    if (character && !grid.p && character->GetCachedHit(p, &result)) return result;
    uint64_t edges = 0;
    result = PointTestPaths(c, shape, p, grid.p, character, &edges);
    if (character) {
        character->SetCachedHit(p, result);
        character->PayForWork(edges);
    }
    return result;
}

template <class Cursor>
void ComputeBoundWalk(Cursor& c, GRect<float>* rect)
{
    BoundsAcc acc;
    PathStart start;
    for (int step; (step = c.NextPath(&start)) != Step_End;) {
        if (step == Step_Marker) continue;
        acc.Add(start.X, start.Y);
        float x0 = start.X, y0 = start.Y;
        GMvPathData::EdgesIterator::Edge e;
        while (c.NextEdge(&e, false)) {
            if (e.Curve) {
                const float p0[2] = {x0, y0}, cp[2] = {e.Cx, e.Cy}, p2[2] = {e.Ax, e.Ay};
                for (int axis = 0; axis < 2; ++axis) {
                    const float d = 2 * cp[axis] - p0[axis] - p2[axis];
                    if (d != 0 || d != d) {
                        const float t = (cp[axis] - p0[axis]) / d;
                        if (t > 0 && t < 1) {
                            const float qx0 = ShapeLerp(x0, e.Cx, t), qy0 = ShapeLerp(y0, e.Cy, t);
                            const float qx1 = ShapeLerp(e.Cx, e.Ax, t), qy1 = ShapeLerp(e.Cy, e.Ay, t);
                            acc.Add(ShapeLerp(qx0, qx1, t), ShapeLerp(qy0, qy1, t));
                        }
                    }
                }
            }
            acc.Add(e.Ax, e.Ay);
            x0 = e.Ax, y0 = e.Ay;
        }
    }
    *rect = GRect<float>(acc.L, acc.T, acc.R, acc.B);
}

template <class Cursor>
uint32_t HashWalk(Cursor& c, const GMvShapeBase& shape)
{
    unsigned shapes = 0, paths = 0;
    shape.GetShapeAndPathCounts(&shapes, &paths);
    const uint32_t counts[2] = {shapes, paths};
    uint32_t h = 5381;
    h = GMv_ComputeBernsteinHash(&counts[0], 4, h);
    h = GMv_ComputeBernsteinHash(&counts[1], 4, h);
    PathStart start;
    for (int step; (step = c.NextPath(&start)) != Step_End;) {
        if (step == Step_Marker) continue;
        const uint32_t styles[3] = {start.Fill0, start.Fill1, start.Line};
        h = GMv_ComputeBernsteinHash(styles, sizeof(styles), h);
        const float xy[2] = {start.X, start.Y};
        h = GMv_ComputeBernsteinHash(xy, sizeof(xy), h);
        GMvPathData::EdgesIterator::PlainEdge e;
        while (c.NextPlainEdge(&e)) h = GMv_ComputeBernsteinHash(e.Data, e.Count * sizeof(int32_t), h);
    }
    return h;
}

template <class CursorA, class CursorB>
bool EqualWalk(CursorA& a, const GMvShapeBase& sa, CursorB& b, const GMvShapeBase& sb)
{
    unsigned shapesA = 0, pathsA = 0, shapesB = 0, pathsB = 0;
    sa.GetShapeAndPathCounts(&shapesA, &pathsA);
    sb.GetShapeAndPathCounts(&shapesB, &pathsB);
    if (shapesA != shapesB || pathsA != pathsB) return false;
    PathStart pa, pb;
    for (;;) {
        int stepA, stepB;
        while ((stepA = a.NextPath(&pa)) == Step_Marker) {
        }
        while ((stepB = b.NextPath(&pb)) == Step_Marker) {
        }
        if (stepA != stepB) return false;
        if (stepA == Step_End) return true;
        if (pa.Fill0 != pb.Fill0 || pa.Fill1 != pb.Fill1 || pa.Line != pb.Line || pa.X != pb.X || pa.Y != pb.Y ||
            a.EdgeCount() != b.EdgeCount())
            return false;
        GMvPathData::EdgesIterator::PlainEdge ea, eb;
        for (;;) {
            const bool moreA = a.NextPlainEdge(&ea), moreB = b.NextPlainEdge(&eb);
            if (moreA != moreB) return false;
            if (!moreA) break;
            if (ea.Count != eb.Count || std::memcmp(ea.Data, eb.Data, ea.Count * sizeof(int32_t)) != 0) return false;
        }
    }
}

// The virtual path iterator over either storage kind.
template <class Shape, class Cursor>
class GMvVirtualPathIterator : public GMvShapeBase::PathsIterator {
public:
    explicit GMvVirtualPathIterator(const Shape& shape) : Walk(shape) { nextPath(); }
    bool GetNext(StateInfo* info) override
    {
        *info = Cur;
        if (Cur.St == State_PathStart || Cur.St == State_Edge) {
            GMvPathData::EdgesIterator::Edge e;
            if (Walk.NextEdge(&e, false)) {
                Cur.St = State_Edge;
                Cur.Cx = e.Cx, Cur.Cy = e.Cy, Cur.Ax = e.Ax, Cur.Ay = e.Ay, Cur.Curve = e.Curve;
            } else {
                Cur.St = State_PathEnd;
            }
        } else if (Cur.St == State_PathEnd) {
            nextPath();
        }
        return info->St != State_End;
    }

private:
    void nextPath()
    {
        PathStart start;
        int step;
        while ((step = Walk.NextPath(&start)) == Step_Marker) {
        }
        Cur = StateInfo();
        if (step == Step_End) return;
        Cur.St = State_PathStart;
        Cur.StartX = start.X, Cur.StartY = start.Y;
        Cur.Fill0 = start.Fill0, Cur.Fill1 = start.Fill1, Cur.Line = start.Line;
    }

    Cursor Walk;
    StateInfo Cur;
};

}  // namespace

uint32_t GMv_ComputeBernsteinHash(const void* data, size_t size, uint32_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = seed;
    while (size--) h = (h * 33) ^ p[size];
    return h;
}

namespace GMath2D {

void SubdivideQuadCurve(float x1, float y1, float cx, float cy, float x2, float y2, float t, QuadCoordType* first,
                        QuadCoordType* second)
{
    const float ax = ShapeLerp(x1, cx, t), ay = ShapeLerp(y1, cy, t);
    const float bx = ShapeLerp(cx, x2, t), by = ShapeLerp(cy, y2, t);
    const float mx = ShapeLerp(ax, bx, t), my = ShapeLerp(ay, by, t);
    *first = {x1, y1, ax, ay, mx, my};
    *second = {mx, my, bx, by, x2, y2};
}

namespace {

// The crossing side of p against the edge from lower (yl) to upper (yu).
inline bool RightOf(float xl, float yl, float xu, float yu, float px, float py)
{
    return (px - xu) * (yu - yl) - (py - yu) * (xu - xl) > 0;
}

// A curve monotonic in y, end points ordered by y.
bool MonotonicCrossing(float x1, float y1, float cx, float cy, float x2, float y2, float px, float py)
{
    if (!(y1 <= py && py < y2)) return false;
    const int sides = int(RightOf(x1, y1, cx, cy, px, py)) + int(RightOf(cx, cy, x2, y2, px, py)) +
                      int(RightOf(x1, y1, x2, y2, px, py));
    if (sides == 3) return true;
    if (sides == 0) return false;
    const double a = double(y1) - 2.0 * cy + y2;
    double t;
    if (a != 0) {
        const double disc = double(cy) * cy - double(y1) * (double(y2) - py) - 2.0 * cy * py + double(py) * y2;
        t = (double(y1) - cy + std::sqrt(disc > 0 ? disc : 0)) / a;
    } else {
        t = y2 != y1 ? (double(py) - y1) / (double(y2) - y1) : -1.0;
    }
    const double u = 1.0 - t;
    const double x = u * u * x1 + 2.0 * t * u * cx + t * t * x2;
    return px > x;
}

}  // namespace

bool CheckCurveIntersection(float x1, float y1, float cx, float cy, float x2, float y2, float px, float py)
{
    if (cy >= y1 && cy <= y2) return MonotonicCrossing(x1, y1, cx, cy, x2, y2, px, py);
    const float denom = 2 * cy - y1 - y2;
    if (denom == 0) return false;
    QuadCoordType h[2];
    SubdivideQuadCurve(x1, y1, cx, cy, x2, y2, (cy - y1) / denom, &h[0], &h[1]);
    bool result = false;
    for (const QuadCoordType& q : h) {
        const bool crossing = q.y1 <= q.y2 ? MonotonicCrossing(q.x1, q.y1, q.cx, q.cy, q.x2, q.y2, px, py)
                                           : MonotonicCrossing(q.x2, q.y2, q.cx, q.cy, q.x1, q.y1, px, py);
        result = result != crossing;
    }
    return result;
}

}  // namespace GMath2D

// ---- GMvShapeBase ----

GMvShapeBase::~GMvShapeBase()
{
    ResetCache();
}

void GMvShapeBase::GetFillAndLineStyles(GMvDisplayParams* params) const
{
    params->FillStyles = GetFillStyles();
    params->LineStyles = GetLineStyles();
}

// ---- packed shapes ----

GMvShapeNoStyles::GMvShapeNoStyles(uint16_t pageSize) : Allocator(pageSize) {}

GMvShapeNoStyles::~GMvShapeNoStyles()
{
    Allocator.Clear();
}

void GMvShapeNoStyles::ComputeBound(GRect<float>* rect) const
{
    PackedCursor c(*this);
    ComputeBoundWalk(c, rect);
}

void GMvShapeNoStyles::MakeCompoundShape(GCompoundShape* shape, float tolerance) const
{
    shape->Clear();
    shape->SetCurveTolerance(tolerance);
    shape->SetNonZeroFill(IsNonZeroFill());
    PackedCursor c(*this);
    CompoundWalk(c, shape);
}

uint32_t GMvShapeNoStyles::ComputeGeometryHash() const
{
    PackedCursor c(*this);
    return HashWalk(c, *this);
}

bool GMvShapeNoStyles::IsEqualGeometry(const GMvShapeBase& other) const
{
    PackedCursor a(*this);
    if (other.GetPathDataType() == PathData_Packed) {
        PackedCursor b(static_cast<const GMvShapeNoStyles&>(other));
        return EqualWalk(a, *this, b, other);
    }
    SwfCursor b(static_cast<const GMvConstShapeNoStyles&>(other));
    return EqualWalk(a, *this, b, other);
}

void GMvShapeNoStyles::GetShapeAndPathCounts(unsigned* shapes, unsigned* paths) const
{
    if (shapes) *shapes = PathsInfo.ShapeCount;
    if (paths) *paths = PathsInfo.PathCount;
}

GMvShapeBase::PathsIterator* GMvShapeNoStyles::GetPathsIterator() const
{
    return new GMvVirtualPathIterator<GMvShapeNoStyles, PackedCursor>(*this);
}

bool GMvShapeNoStyles::DefPointTestLocal(const GPoint<float>& p, bool testShape, const GMvCharacter* character) const
{
    PackedCursor c(*this);
    return DefPointTest(c, *this, p, testShape, character);
}

GMvShapeWithStyles::GMvShapeWithStyles()
    : GMvShapeNoStyles(GMvPathAllocator::DefaultPageSize), ImageAllocator(GMvPathAllocator::DefaultPageSize)
{
    Flags |= Flags_StylesSupport | Flags_S9GSupport;
}

GMvShapeWithStyles::~GMvShapeWithStyles()
{
    LineStyles.Clear();
    FillStyles.Clear();
    ImageAllocator.Clear();
}

// ---- shapes over movie records ----

GMvConstShapeNoStyles::~GMvConstShapeNoStyles() = default;

void GMvConstShapeNoStyles::ComputeBound(GRect<float>* rect) const
{
    SwfCursor c(*this);
    ComputeBoundWalk(c, rect);
}

void GMvConstShapeNoStyles::MakeCompoundShape(GCompoundShape* shape, float tolerance) const
{
    shape->Clear();
    shape->SetCurveTolerance(tolerance);
    shape->SetNonZeroFill(IsNonZeroFill());
    SwfCursor c(*this);
    CompoundWalk(c, shape);
}

uint32_t GMvConstShapeNoStyles::ComputeGeometryHash() const
{
    return pPaths ? GMv_ComputeBernsteinHash(pPaths, GMvSwfPathData::GetMemorySize(pPaths), 0) : 0;
}

uint32_t GMvConstShapeNoStyles::ComputeGeometryHashByWalk() const
{
    SwfCursor c(*this);
    return HashWalk(c, *this);
}

bool GMvConstShapeNoStyles::IsEqualGeometry(const GMvShapeBase& other) const
{
    if (other.GetPathDataType() == PathData_Swf) {
        const uint8_t* a = pPaths;
        const uint8_t* b = static_cast<const uint8_t*>(other.GetPathData());
        if (!a || !b) return a == b;
        const uint32_t size = GMvSwfPathData::GetMemorySize(a);
        return size == GMvSwfPathData::GetMemorySize(b) && std::memcmp(a, b, size) == 0;
    }
    // Packed against records: the same geometric walk as between packed shapes.
    SwfCursor a(*this);
    PackedCursor b(static_cast<const GMvShapeNoStyles&>(other));
    return EqualWalk(a, *this, b, other);
}

void GMvConstShapeNoStyles::GetShapeAndPathCounts(unsigned* shapes, unsigned* paths) const
{
    GMvSwfPathData::GetShapeAndPathCounts(pPaths, shapes, paths);
}

GMvShapeBase::PathsIterator* GMvConstShapeNoStyles::GetPathsIterator() const
{
    return new GMvVirtualPathIterator<GMvConstShapeNoStyles, SwfCursor>(*this);
}

bool GMvConstShapeNoStyles::DefPointTestLocal(const GPoint<float>& p, bool testShape,
                                              const GMvCharacter* character) const
{
    SwfCursor c(*this);
    return DefPointTest(c, *this, p, testShape, character);
}

GMvConstShapeWithStyles::GMvConstShapeWithStyles()
{
    Flags |= Flags_StylesSupport | Flags_S9GSupport;
}

GMvConstShapeWithStyles::~GMvConstShapeWithStyles()
{
    freeStyles();
}

void GMvConstShapeWithStyles::freeStyles()
{
    for (unsigned i = 0; i < FillStylesNum; ++i) pFillStyles[i].~GMvFillStyle();
    for (unsigned i = 0; i < LineStylesNum; ++i) pLineStyles[i].~GMvLineStyle();
    GMemoryHeap::Free(pFillStyles);
    GMemoryHeap::Free(pLineStyles);
    pFillStyles = nullptr;
    pLineStyles = nullptr;
    FillStylesNum = LineStylesNum = 0;
}
