#pragma once

#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/vector/compound_shape.h"

// Filled outlines to 8-bit coverage with exact-area anti-aliasing. Segments
// are broken into per-pixel cells (signed cover and doubled area in 1/256
// subpixels), sorted by row and column, then each row is swept left to right.
class GRasterizer {
public:
    struct Cell {
        int x, y;
        int cover, area;
    };
    struct RowType {
        unsigned First, Count;
    };

    // Input beyond this many pixels from the origin is clamped, so that every
    // product of the cell walk stays in range and a segment's walk is bounded.
    static constexpr int MaxCoord = 1 << 20;

    GRasterizer() = default;
    GRasterizer(const GRasterizer&) = delete;
    GRasterizer& operator=(const GRasterizer&) = delete;

    void Clear();
    void ClearAndRelease();

    void SetFillRule(int rule) { FillRule = rule; }
    int GetFillRule() const { return FillRule; }
    void SetGamma(float gamma);
    float GetGamma() const { return Gamma; }

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void ClosePolygon();

    void AddShapeScaled(const GCompoundShape& shape, float scaleX, float scaleY, float offsetX, float offsetY,
                        int style);
    void AddShape(const GCompoundShape& shape, float scale, int style)
    {
        AddShapeScaled(shape, scale, scale, 0, 0, style);
    }

    bool SortCells();
    void SweepScanline(unsigned row, unsigned char* buffer, unsigned bytesPerPixel) const;
    void SweepScanlineThreshold(unsigned row, unsigned char* buffer, unsigned bytesPerPixel, unsigned threshold) const;

    unsigned GetNumBytes() const;

    int GetMinX() const { return MinX; }
    int GetMinY() const { return MinY; }
    int GetMaxX() const { return MaxX; }
    int GetMaxY() const { return MaxY; }
    unsigned GetNumRows() const { return Rows.GetSize(); }
    unsigned GetNumCells() const { return Cells.GetSize(); }

private:
    static int toFixed(float v);
    void line(int x1, int y1, int x2, int y2);
    void horLine(int ey, int x1, int y1, int x2, int y2);
    void setCurCell(int x, int y);
    void storeCurCell();
    unsigned calcCoverage(long long area, bool limit) const;
    template <class Emit>
    void sweep(unsigned row, Emit&& emit) const;

    int FillRule = 0;
    float Gamma = 1.0f;
    bool GammaInUse = false;
    int GammaTable[256] = {};
    GArrayPagedLH_POD<Cell, 8, 64, 134> Cells;
    GArrayUnsafeLH_POD<const Cell*, 134> SortedCells;
    GArrayUnsafeLH_POD<RowType, 134> Rows;
    Cell Cur = {2147483647, 2147483647, 0, 0};
    int MinX = 2147483647, MinY = 2147483647, MaxX = -2147483647, MaxY = -2147483647;
    int StartX = 0, StartY = 0, CurX = 0, CurY = 0;
};
