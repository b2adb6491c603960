#include "movieplayer/vector/rasterizer.h"

#include <cmath>
#include <cstring>

#include "movieplayer/kernel/algorithm.h"

namespace {

// Quotient rounded down, remainder in [0, d) for d > 0.
inline long long FloorDiv(long long n, long long d, long long* rem)
{
    long long q = n / d, r = n % d;
    if (r < 0) {
        --q;
        r += d;
    }
    *rem = r;
    return q;
}

bool CellXLess(const GRasterizer::Cell* a, const GRasterizer::Cell* b)
{
    return a->x < b->x;
}

}  // namespace

void GRasterizer::Clear()
{
    Cells.Clear();
    SortedCells.Clear();
    Rows.Clear();
    Cur = {2147483647, 2147483647, 0, 0};
    MinX = MinY = 2147483647;
    MaxX = MaxY = -2147483647;
    StartX = StartY = CurX = CurY = 0;
}

void GRasterizer::ClearAndRelease()
{
    Clear();
    Cells.ClearAndRelease();
    SortedCells.ClearAndRelease();
    Rows.ClearAndRelease();
}

void GRasterizer::SetGamma(float gamma)
{
    Gamma = gamma;
    GammaInUse = gamma != 1.0f;
    if (!GammaInUse) return;
    for (int i = 0; i < 256; ++i) GammaTable[i] = int(std::pow(double(i) / 255.0, double(gamma)) * 255.0 + 0.5);
}

int GRasterizer::toFixed(float v)
{
    // Truncation toward zero, as the cell walk expects; NaN counts as 0.
    if (!(v == v)) return 0;
    const float lim = float(MaxCoord);
    if (v > lim) v = lim;
    if (v < -lim) v = -lim;
    return int(v * 256.0f);
}

void GRasterizer::MoveTo(float x, float y)
{
    StartX = CurX = toFixed(x);
    StartY = CurY = toFixed(y);
}

void GRasterizer::LineTo(float x, float y)
{
    const int nx = toFixed(x), ny = toFixed(y);
    line(CurX, CurY, nx, ny);
    CurX = nx;
    CurY = ny;
}

void GRasterizer::ClosePolygon()
{
    line(CurX, CurY, StartX, StartY);
    CurX = StartX;
    CurY = StartY;
}

void GRasterizer::storeCurCell()
{
    if (Cur.cover || Cur.area) Cells.PushBack(Cur);
}

void GRasterizer::setCurCell(int x, int y)
{
    if (Cur.x == x && Cur.y == y) return;
    storeCurCell();
    Cur = {x, y, 0, 0};
}

void GRasterizer::horLine(int ey, int x1, int y1, int x2, int y2)
{
    int ex1 = x1 >> 8;
    const int ex2 = x2 >> 8;
    const int fx1 = x1 & 255, fx2 = x2 & 255;
    if (y1 == y2) {
        setCurCell(ex2, ey);
        return;
    }
    if (ex1 == ex2) {
        const int delta = y2 - y1;
        Cur.cover += delta;
        Cur.area += (fx1 + fx2) * delta;
        return;
    }
    const long long dy = (long long)y2 - y1;
    long long dx = (long long)x2 - x1;
    long long p = (256 - fx1) * dy;
    int first = 256, incr = 1;
    if (dx < 0) {
        p = fx1 * dy;
        first = 0;
        incr = -1;
        dx = -dx;
    }
    long long mod;
    int delta = int(FloorDiv(p, dx, &mod));
    Cur.cover += delta;
    Cur.area += (fx1 + first) * delta;
    ex1 += incr;
    setCurCell(ex1, ey);
    y1 += delta;
    if (ex1 != ex2) {
        long long rem;
        const int lift = int(FloorDiv(256 * dy, dx, &rem));
        mod -= dx;
        while (ex1 != ex2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dx;
                ++delta;
            }
            Cur.cover += delta;
            Cur.area += 256 * delta;
            y1 += delta;
            ex1 += incr;
            setCurCell(ex1, ey);
        }
    }
    delta = y2 - y1;
    Cur.cover += delta;
    Cur.area += (fx2 + 256 - first) * delta;
}

void GRasterizer::line(int x1, int y1, int x2, int y2)
{
    auto extend = [this](int x, int y) {
        if (x < MinX) MinX = x;
        if (y < MinY) MinY = y;
        if (x > MaxX) MaxX = x;
        if (y > MaxY) MaxY = y;
    };
    extend(x1 >> 8, y1 >> 8);
    extend(x2 >> 8, y2 >> 8);

    int ey1 = y1 >> 8;
    const int ey2 = y2 >> 8;
    const int fy1 = y1 & 255, fy2 = y2 & 255;
    setCurCell(x1 >> 8, ey1);
    if (ey1 == ey2) {
        horLine(ey1, x1, fy1, x2, fy2);
        return;
    }
    long long dx = (long long)x2 - x1;
    long long dy = (long long)y2 - y1;
    if (dx == 0) {
        const int ex = x1 >> 8;
        const int twoFx = (x1 & 255) << 1;
        int first = 256, incr = 1;
        if (dy < 0) {
            first = 0;
            incr = -1;
        }
        int delta = first - fy1;
        Cur.cover += delta;
        Cur.area += twoFx * delta;
        ey1 += incr;
        setCurCell(ex, ey1);
        delta = first + first - 256;
        while (ey1 != ey2) {
            Cur.cover = delta;
            Cur.area = twoFx * delta;
            ey1 += incr;
            setCurCell(ex, ey1);
        }
        delta = fy2 - 256 + first;
        Cur.cover += delta;
        Cur.area += twoFx * delta;
        return;
    }
    long long p = (256 - fy1) * dx;
    int first = 256, incr = 1;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    long long mod;
    int xFrom = x1 + int(FloorDiv(p, dy, &mod));
    horLine(ey1, x1, fy1, xFrom, first);
    ey1 += incr;
    setCurCell(xFrom >> 8, ey1);
    if (ey1 != ey2) {
        long long rem;
        const long long lift = FloorDiv(256 * dx, dy, &rem);
        mod -= dy;
        while (ey1 != ey2) {
            long long delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dy;
                ++delta;
            }
            const int xTo = xFrom + int(delta);
            horLine(ey1, xFrom, 256 - first, xTo, first);
            xFrom = xTo;
            ey1 += incr;
            setCurCell(xFrom >> 8, ey1);
        }
    }
    horLine(ey1, xFrom, 256 - first, x2, fy2);
}

void GRasterizer::AddShapeScaled(const GCompoundShape& shape, float scaleX, float scaleY, float offsetX, float offsetY,
                                 int style)
{
    for (unsigned pi = 0; pi < shape.GetNumPaths(); ++pi) {
        const GCompoundShape::SPath& path = shape.GetPath(pi);
        if (path.LeftStyle == path.RightStyle || path.VertexCount == 0) continue;
        bool forward, backward;
        if (style >= 0) {
            forward = path.LeftStyle == style;
            backward = path.RightStyle == style;
        } else {
            forward = path.LeftStyle >= 0;
            backward = path.RightStyle >= 0;
        }
        auto at = [&](unsigned i, float* x, float* y) {
            const GPointType& p = path.GetVertex(i);
            *x = offsetX + scaleX * p.x;
            *y = offsetY + scaleY * p.y;
        };
        float x, y;
        if (forward) {
            at(0, &x, &y);
            MoveTo(x, y);
            for (unsigned i = 1; i < path.VertexCount; ++i) {
                at(i, &x, &y);
                LineTo(x, y);
            }
        }
        if (backward) {
            at(path.VertexCount - 1, &x, &y);
            MoveTo(x, y);
            for (unsigned i = path.VertexCount - 1; i-- > 0;) {
                at(i, &x, &y);
                LineTo(x, y);
            }
        }
    }
}

bool GRasterizer::SortCells()
{
    storeCurCell();
    Cur = {2147483647, 2147483647, 0, 0};
    const unsigned n = Cells.GetSize();
    if (n == 0) return false;
    if (Rows.GetSize() != 0) return true;

    if (SortedCells.GetCapacity() < n && !SortedCells.Reserve(n + 256)) return false;
    SortedCells.Resize(n);
    // Rows span the cells' range, which the bounding box holds.
    const unsigned numRows = unsigned((long long)MaxY - MinY + 1);
    if (Rows.GetCapacity() < numRows && !Rows.Reserve(numRows + 16)) return false;
    Rows.Resize(numRows);
    Rows.Zero();

    for (unsigned i = 0; i < n; ++i) ++Rows[unsigned(Cells[i].y - MinY)].Count;
    unsigned start = 0;
    for (unsigned r = 0; r < numRows; ++r) {
        Rows[r].First = start;
        start += Rows[r].Count;
        Rows[r].Count = 0;
    }
    for (unsigned i = 0; i < n; ++i) {
        const Cell& c = Cells[i];
        RowType& row = Rows[unsigned(c.y - MinY)];
        SortedCells[row.First + row.Count++] = &c;
    }
    for (unsigned r = 0; r < numRows; ++r) {
        if (Rows[r].Count > 1) G_QuickSortSliced(SortedCells, Rows[r].First, Rows[r].First + Rows[r].Count, CellXLess);
    }
    return true;
}

unsigned GRasterizer::calcCoverage(long long area, bool limit) const
{
    long long c = area >> 9;
    if (c < 0) c = -c;
    if (FillRule == 1) {
        c &= 511;
        if (c > 256) c = 512 - c;
    }
    if (!limit) return unsigned(c > 0x7FFFFFFF ? 0x7FFFFFFF : c);
    if (c > 255) c = 255;
    return GammaInUse ? unsigned(GammaTable[c]) : unsigned(c);
}

// Calls emit(x, area value) for each pixel whose value is set by a cell, and
// emit(x0, x1, value) for each span between cells.
template <class Emit>
void GRasterizer::sweep(unsigned row, Emit&& emit) const
{
    if (row >= Rows.GetSize()) return;
    const RowType& r = Rows[row];
    const Cell* const* cells = SortedCells.GetDataPtr() + r.First;
    long long cover = 0;
    unsigned i = 0;
    while (i < r.Count) {
        int x = cells[i]->x;
        long long area = cells[i]->area;
        cover += cells[i]->cover;
        ++i;
        while (i < r.Count && cells[i]->x == x) {
            area += cells[i]->area;
            cover += cells[i]->cover;
            ++i;
        }
        if (area) {
            emit(x, x + 1, cover * 512 - area, true);
            ++x;
        }
        if (i < r.Count && cells[i]->x > x) emit(x, cells[i]->x, cover * 512, false);
    }
}

void GRasterizer::SweepScanline(unsigned row, unsigned char* buffer, unsigned bytesPerPixel) const
{
    sweep(row, [&](int x0, int x1, long long a, bool always) {
        const unsigned c = calcCoverage(a, true);
        if (!c && !always) return;
        unsigned char* p = buffer + size_t(bytesPerPixel) * unsigned(x0 - MinX);
        memset(p, int(c), size_t(bytesPerPixel) * unsigned(x1 - x0));
    });
}

void GRasterizer::SweepScanlineThreshold(unsigned row, unsigned char* buffer, unsigned bytesPerPixel,
                                         unsigned threshold) const
{
    sweep(row, [&](int x0, int x1, long long a, bool) {
        if (calcCoverage(a, false) <= threshold) return;
        unsigned char* p = buffer + size_t(bytesPerPixel) * unsigned(x0 - MinX);
        memset(p, 255, size_t(bytesPerPixel) * unsigned(x1 - x0));
    });
}

unsigned GRasterizer::GetNumBytes() const
{
    return Rows.GetNumBytes() + SortedCells.GetNumBytes() + (GammaInUse ? unsigned(sizeof(GammaTable)) : 0u) +
           Cells.GetNumBytes();
}
