#include "movieplayer/fonts/glyph_fitter.h"

void GMvGlyphFitter::Clear()
{
    Contours.Clear();
    Vertices.Clear();
    LerpRampX.Clear();
    LerpRampY.Clear();
}

void GMvGlyphFitter::ClearAndRelease()
{
    Contours.ClearAndRelease();
    Vertices.ClearAndRelease();
    LerpRampX.ClearAndRelease();
    LerpRampY.ClearAndRelease();
}

void GMvGlyphFitter::MoveTo(int x, int y)
{
    Contours.PushBack(ContourType{Vertices.GetSize(), 1});
    Vertices.PushBack(VertexType{int16_t(x), int16_t(y)});
}

void GMvGlyphFitter::LineTo(int x, int y)
{
    if (Contours.IsEmpty() || Vertices.IsEmpty()) return;
    const VertexType v{int16_t(x), int16_t(y)};
    const VertexType& last = Vertices[Vertices.GetSize() - 1];
    if (v.x == last.x && v.y == last.y) return;
    Vertices.PushBack(v);
    ++Contours.Back().NumVertices;
}

void GMvGlyphFitter::FitGlyph(int heightPx, int widthPx, int lowerCaseTop, int upperCaseTop)
{
    // A pixel narrower than one unit would divide by zero below.
    UnitsPerPixelX = widthPx ? NominalSize / widthPx : 1;
    UnitsPerPixelY = heightPx ? NominalSize / heightPx : 1;
    if (UnitsPerPixelX < 1) UnitsPerPixelX = 1;
    if (UnitsPerPixelY < 1) UnitsPerPixelY = 1;
    SnappedHeight = UnitsPerPixelY * (NominalSize / UnitsPerPixelY);
    if (heightPx == 0 && widthPx == 0) return;

    removeDuplicateClosures();
    computeBounds();
    if (heightPx != 0 && MinY < MaxY) {
        detectEvents(FitY);
        computeLerpRamp(FitY, UnitsPerPixelY, MinY + (MaxY - MinY) / 3, lowerCaseTop, upperCaseTop);
    }
}

void GMvGlyphFitter::removeDuplicateClosures()
{
    for (unsigned c = 0; c < Contours.GetSize(); ++c) {
        ContourType& contour = Contours[c];
        if (contour.NumVertices <= 2) continue;
        const VertexType& first = Vertices[contour.StartVertex];
        const VertexType& last = Vertices[contour.StartVertex + contour.NumVertices - 1];
        if (first.x == last.x && first.y == last.y) --contour.NumVertices;
    }
}

void GMvGlyphFitter::computeBounds()
{
    MinX = MinY = 32767;
    MaxX = MaxY = -32767;
    int16_t runMinX = 32767, runMinY = 32767, runMaxX = -32767, runMaxY = -32767;
    for (unsigned c = 0; c < Contours.GetSize(); ++c) {
        const ContourType& contour = Contours[c];
        const unsigned n = contour.NumVertices;
        if (n <= 2) continue;
        int64_t area = 0;
        const VertexType* prev = &Vertices[contour.StartVertex + n - 1];
        for (unsigned i = 0; i < n; ++i) {
            const VertexType& v = Vertices[contour.StartVertex + i];
            if (v.x < runMinX) runMinX = v.x;
            if (v.y < runMinY) runMinY = v.y;
            if (v.x > runMaxX) runMaxX = v.x;
            if (v.y > runMaxY) runMaxY = v.y;
            area += int64_t(prev->x) * v.y - int64_t(prev->y) * v.x;
            prev = &v;
        }
        // The contour that last widened the box is taken as the outer one.
        if (runMinX < MinX || runMinY < MinY || runMaxX > MaxX || runMaxY > MaxY) {
            MinX = runMinX;
            MinY = runMinY;
            MaxX = runMaxX;
            MaxY = runMaxY;
            Direction = area > 0 ? 2 : 1;
        }
    }
}

void GMvGlyphFitter::detectEvents(FitDir)
{
    const unsigned len = unsigned(int(MaxY) - int(MinY) + 1);
    if (!Events.Reserve(len) || !Events.Resize(len)) return;
    Events.Zero();
    uint8_t* events = Events.GetDataPtr();
    // With y up, an edge run left to right on a counter-clockwise outline is
    // a bottom of ink; the outer contour's orientation makes the test hold
    // for either orientation, and holes come out opposite by themselves.
    const uint8_t a = Direction == 1 ? EventTop : EventBottom;
    const uint8_t b = Direction == 1 ? EventBottom : EventTop;
    for (unsigned c = 0; c < Contours.GetSize(); ++c) {
        const ContourType& contour = Contours[c];
        const unsigned n = contour.NumVertices;
        if (n <= 2) continue;
        // The lowest coordinate counts as both a bottom and a top.
        events[0] = EventBottom | EventTop;
        for (unsigned i = 0; i < n; ++i) {
            const VertexType& p0 = Vertices[contour.StartVertex + i];
            const VertexType& p1 = Vertices[contour.StartVertex + (i + 1) % n];
            const VertexType& p2 = Vertices[contour.StartVertex + (i + 2) % n];
            const bool between = (p0.y < p1.y && p1.y < p2.y) || (p0.y > p1.y && p1.y > p2.y);
            bool done = false;
            if (!between) {
                if (p0.x <= p1.x && p1.x <= p2.x) {
                    events[p1.y - MinY] |= a;
                    done = true;
                }
                if (p0.x >= p1.x && p1.x >= p2.x) {
                    events[p1.y - MinY] |= b;
                    done = true;
                }
            }
            if (!done && p0.y == p1.y) {
                if (p0.x < p1.x) {
                    events[p0.y - MinY] |= a;
                } else if (p0.x > p1.x) {
                    events[p0.y - MinY] |= b;
                }
            }
        }
    }
}

void GMvGlyphFitter::computeLerpRamp(FitDir dir, int u, int middle, int lowerCaseTop, int upperCaseTop)
{
    const int s = SnappedHeight;
    const int m = dir == FitY ? MinY : MinX;
    // The next pixel boundary strictly above v, and the nearest one.
    auto snapUp = [u, s](int v) { return ((u + s + v) / u) * u - s; };
    auto snapNearest = [u, s](int v) { return ((s + 1 + u / 2 + v) / u) * u - s; };
    const int snappedLower = snapUp(lowerCaseTop);
    const int snappedUpper = snapUp(upperCaseTop);
    auto push = [this](int from, int to) { SnapPoints.PushBack(SnapPointType{int16_t(from), int16_t(to)}); };

    SnapPoints.Clear();
    push(-4 * s, -4 * s);
    int prev = -32767;
    const unsigned len = Events.GetSize();
    for (unsigned k = 0; k < len; ++k) {
        const int v = m + int(k);
        const uint8_t e = Events[k];
        if (v > middle && dir == FitY) {
            if (!(e & EventTop)) continue;
            int target;
            if (upperCaseTop == 0) {
                target = snapUp(v);
            } else if (upperCaseTop <= v && v < upperCaseTop + u + 1) {
                target = snappedUpper;
            } else if (lowerCaseTop <= v && v < lowerCaseTop + u + 1) {
                target = snappedLower;
            } else {
                target = snapUp(v);
            }
            // Close tops collapse onto the later one.
            if (!SnapPoints.IsEmpty() && (v <= prev + u + 1 || target <= SnapPoints.Back().To + u))
                SnapPoints.PopBack();
            push(v, target);
            prev = v;
        } else {
            if (!(e & EventBottom) || v <= prev + u + 1) continue;
            const int target = snapNearest(v);
            prev = v;
            if (SnapPoints.IsEmpty() || SnapPoints.Back().To != target) push(v, target);
        }
    }
    push(4 * s, 4 * s);

    GArrayUnsafeLH_POD<int16_t, 261>& ramp = dir == FitY ? LerpRampY : LerpRampX;
    if (!ramp.Reserve(len) || !ramp.Resize(len)) return;
    const unsigned count = SnapPoints.GetSize();
    SnapPointType p0 = SnapPoints[0];
    SnapPointType p1 = count > 1 ? SnapPoints[1] : p0;
    unsigned next = 2;
    for (unsigned k = 0; k < len; ++k) {
        const int v = m + int(k);
        if (v >= p1.From && next < count) {
            p0 = p1;
            p1 = SnapPoints[next++];
        }
        // An outline reaching the anchors can meet a segment of zero length:
        // it maps as the identity rather than dividing by zero.
        if (p1.From == p0.From) {
            ramp[k] = int16_t(v - m);
            continue;
        }
        const int64_t moved = int64_t(p1.To - p0.To) * (v - p0.From) / (p1.From - p0.From);
        ramp[k] = int16_t(moved + p0.To - m);
    }
}
