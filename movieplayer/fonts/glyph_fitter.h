#pragma once

#include <cstdint>

#include "movieplayer/kernel/array_paged.h"

// The automatic vertical hinter of raster glyphs: it finds the bottoms and
// tops of strokes in an outline of integer polygons (y up) and builds a
// piecewise-linear remapping of y that puts them on pixel boundaries, with
// the font's lower-case and upper-case tops on whole pixels.
class GMvGlyphFitter {
public:
    enum FitDir { FitX = 1, FitY = 2 };
    enum EventBits : uint8_t { EventBottom = 1, EventTop = 2 };

    struct ContourType {
        unsigned StartVertex;
        unsigned NumVertices;
    };
    struct VertexType {
        int16_t x, y;
    };
    struct SnapPointType {
        int16_t From, To;
    };

    // Fitter units per em; the caller sets it before adding contours.
    int NominalSize = 1024;
    GArrayPagedLH_POD<ContourType, 4, 16, 261> Contours;
    GArrayPagedLH_POD<VertexType, 6, 64, 261> Vertices;
    GArrayUnsafeLH_POD<uint8_t, 261> Events;
    GArrayPagedLH_POD<SnapPointType, 6, 64, 261> SnapPoints;
    GArrayUnsafeLH_POD<int16_t, 261> LerpRampX;
    GArrayUnsafeLH_POD<int16_t, 261> LerpRampY;
    int16_t MinX = 32767, MinY = 32767, MaxX = -32767, MaxY = -32767;
    int Direction = 1;
    int UnitsPerPixelX = 1;
    int UnitsPerPixelY = 1;
    int SnappedHeight = 0;

    GMvGlyphFitter() = default;
    GMvGlyphFitter(const GMvGlyphFitter&) = delete;
    GMvGlyphFitter& operator=(const GMvGlyphFitter&) = delete;

    void Clear();
    void ClearAndRelease();
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void FitGlyph(int heightPx, int widthPx, int lowerCaseTop, int upperCaseTop);

    // A coordinate through the ramp of its axis; outside the ramp it stays.
    int MapY(int y) const { return Map(y, MinY, LerpRampY); }
    int MapX(int x) const { return Map(x, MinX, LerpRampX); }

private:
    static int Map(int c, int m, const GArrayUnsafeLH_POD<int16_t, 261>& ramp)
    {
        const int i = c - m;
        return i >= 0 && unsigned(i) < ramp.GetSize() ? m + ramp[unsigned(i)] : c;
    }
    void removeDuplicateClosures();
    void computeBounds();
    void detectEvents(FitDir dir);
    void computeLerpRamp(FitDir dir, int unitsPerPixel, int middle, int lowerCaseTop, int upperCaseTop);
};
