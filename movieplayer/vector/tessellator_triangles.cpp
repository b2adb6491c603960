// Triangulation of monotone polygons, the quality options and memory.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "movieplayer/kernel/algorithm.h"
#include "movieplayer/vector/tessellator.h"

float GTessellator::cross(unsigned p, unsigned q, unsigned r) const
{
    const GPointType &a = pt(p), &b = pt(q), &c = pt(r);
    return (b.y - a.y) * (c.x - b.x) - (b.x - a.x) * (c.y - b.y);
}

float GTessellator::dist2(unsigned a, unsigned b) const
{
    const GPointType &p = pt(a), &q = pt(b);
    const float dx = q.x - p.x, dy = q.y - p.y;
    return dx * dx + dy * dy;
}

void GTessellator::resetRun()
{
    Triangles.Clear();
    LeftList.Clear();
    RightList.Clear();
    Outline.Clear();
    RunStart = 0;
    RunKind = 0;
    LeftTurn = RightTurn = 0;
}

void GTessellator::emitTriangle(unsigned a, unsigned b, unsigned c)
{
    a &= ~SideBit;
    b &= ~SideBit;
    c &= ~SideBit;
    if (a == b || b == c || a == c) return;
    Triangles.PushBack(TriangleType{a, b, c});
}

void GTessellator::TriangulateMonotone(unsigned monotoneIndex)
{
    Triangles.Clear();
    if (monotoneIndex >= Monotones.GetSize()) return;
    const MonotoneType& m = Monotones[monotoneIndex];
    if (PilotTriangulation && triangulateMonotonePilot(m) && trianglesCover(m)) return;
    triangulateMonotoneRegular(m);
    if (CoherentShapes && !trianglesCover(m)) {
        CoherentShapes = false;
        triangulateMonotoneRegular(m);
        CoherentShapes = true;
    }
}

bool GTessellator::trianglesCover(const MonotoneType& m) const
{
    // The strips of the quality options assume their outline bends one way;
    // with collinear or repeated vertices (ordinary on integer coordinates)
    // they can fold over. Their triangles must have one orientation and the
    // monotone's area, else the plain stack triangulation is used.
    auto crossAt = [this](unsigned a, unsigned b) {
        const GPointType &p = pt(a), &q = pt(b);
        return double(p.x) * q.y - double(q.x) * p.y;
    };
    double area = 0;
    unsigned firstL = NoVertex, lastL = NoVertex, firstR = NoVertex, lastR = NoVertex;
    for (const MonoVertexType* v = m.pFirst; v; v = v->pNext) {
        const unsigned value = v->Value & ~SideBit;
        if (v->Value & SideBit) {
            if (lastL != NoVertex) area += crossAt(lastL, value);
            if (firstL == NoVertex) firstL = value;
            lastL = value;
        } else {
            if (lastR != NoVertex) area -= crossAt(lastR, value);
            if (firstR == NoVertex) firstR = value;
            lastR = value;
        }
    }
    if (firstL != NoVertex && firstR != NoVertex) area += crossAt(lastL, lastR) + crossAt(firstR, firstL);
    area = std::fabs(area) / 2;
    double sum = 0, sumAbs = 0;
    for (unsigned i = 0; i < Triangles.GetSize(); ++i) {
        const TriangleType& t = Triangles[i];
        const GPointType &a = OutVertices[t.V1], &b = OutVertices[t.V2], &c = OutVertices[t.V3];
        const double s = ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) / 2;
        sum += s;
        sumAbs += std::fabs(s);
    }
    const double tol = 1e-6 * (sumAbs + area) + 1e-30;
    return sumAbs - std::fabs(sum) <= tol && std::fabs(sumAbs - area) <= tol;
}

template <class Next, class Emit>
bool GTessellator::walkMonotoneStack(unsigned n, Next next, Emit emit)
{
    Stack.Clear();
    if (n < 3) return true;
    Stack.PushBack(next());
    Stack.PushBack(next());
    for (unsigned k = 2; k + 1 < n; ++k) {
        const unsigned v = next();
        const unsigned top = Stack.Back();
        if ((v & SideBit) == (top & SideBit)) {
            while (Stack.GetSize() >= 2) {
                const unsigned a = Stack.Back();
                const unsigned b = Stack[Stack.GetSize() - 2];
                const GPointType &pa = pt(a), &pb = pt(b), &pv = pt(v);
                const float c = (pa.y - pv.y) * (pb.x - pa.x) - (pa.x - pv.x) * (pb.y - pa.y);
                if ((c < 0) != bool(a & SideBit)) break;
                if (!((a & SideBit) ? emit(v, a, b) : emit(v, b, a))) return false;
                Stack.PopBack();
            }
            Stack.PushBack(v);
        } else {
            while (Stack.GetSize() >= 2) {
                const unsigned a = Stack.Back();
                Stack.PopBack();
                const unsigned c = Stack.Back();
                if (!((v & SideBit) ? emit(v, c, a) : emit(v, a, c))) return false;
            }
            Stack.PopBack();
            Stack.PushBack(top);
            Stack.PushBack(v);
        }
    }
    const unsigned w = next();
    while (Stack.GetSize() >= 2) {
        const unsigned a = Stack.Back();
        Stack.PopBack();
        const unsigned c = Stack.Back();
        if (!((a & SideBit) ? emit(w, a, c) : emit(w, c, a))) return false;
    }
    return true;
}

void GTessellator::triangulateMonotoneRegular(const MonotoneType& m)
{
    resetRun();
    unsigned n = 0;
    for (const MonoVertexType* v = m.pFirst; v; v = v->pNext) ++n;
    if (n < 3) return;
    const MonoVertexType* mv = m.pFirst;
    walkMonotoneStack(
        n,
        [&mv] {
            const unsigned value = mv->Value;
            mv = mv->pNext;
            return value;
        },
        [this](unsigned a, unsigned b, unsigned c) {
            addTriangle(a, b, c);
            return true;
        });
    if (CoherentShapes && runQualifies()) {
        Triangles.CutAt(RunStart);
        processCoherentShape();
    }
}

bool GTessellator::runQualifies() const
{
    return LeftList.GetSize() > 3 && RightList.GetSize() > 3 && RunKind > 1;
}

void GTessellator::addTriangle(unsigned a, unsigned b, unsigned c)
{
    const unsigned ia = a & ~SideBit, ib = b & ~SideBit, ic = c & ~SideBit;
    if (ia == ib || ib == ic || ia == ic) return;
    if (CoherentShapes) {
        if (RunStart == Triangles.GetSize()) {
            createCoherentNucleus(a, b, c);
        } else {
            const TriangleType& last = Triangles.Back();
            const bool shares = (ib == last.V2 && ic == last.V1) || (ic == last.V3 && ib == last.V1);
            if (shares && shapeCoherent(a)) {
                if (a & SideBit)
                    LeftList.PushBack(ia);
                else
                    RightList.PushBack(ia);
            } else {
                if (runQualifies()) {
                    Triangles.CutAt(RunStart);
                    processCoherentShape();
                }
                LeftList.Clear();
                RightList.Clear();
                RunStart = Triangles.GetSize();
                RunKind = 0;
                LeftTurn = RightTurn = 0;
                createCoherentNucleus(a, b, c);
            }
        }
    }
    Triangles.PushBack(TriangleType{ia, ib, ic});
}

void GTessellator::createCoherentNucleus(unsigned a, unsigned b, unsigned c)
{
    auto listOf = [this](unsigned v) -> Paged<unsigned, 8>& { return (v & SideBit) ? LeftList : RightList; };
    auto otherOf = [this](unsigned v) -> Paged<unsigned, 8>& { return (v & SideBit) ? RightList : LeftList; };
    if ((a & SideBit) == (b & SideBit)) {
        LeftList.PushBack(b & ~SideBit);
        RightList.PushBack(b & ~SideBit);
        listOf(a).PushBack(a & ~SideBit);
        otherOf(a).PushBack(c & ~SideBit);
    } else {
        LeftList.PushBack(c & ~SideBit);
        RightList.PushBack(c & ~SideBit);
        listOf(a).PushBack(a & ~SideBit);
        otherOf(a).PushBack(b & ~SideBit);
    }
}

bool GTessellator::shapeCoherent(unsigned v)
{
    const bool left = (v & SideBit) != 0;
    Paged<unsigned, 8>& list = left ? LeftList : RightList;
    const unsigned n = list.GetSize();
    if (n < 2) return true;
    const float c = cross(list[n - 2], list[n - 1], v);
    if (c == 0) return true;
    int& turn = left ? LeftTurn : RightTurn;
    if (turn == 0)
        turn = c < 0 ? 3 : 4;
    else if ((turn == 3) != (c < 0))
        return false;
    if (RunKind == 0 && LeftTurn != 0) {
        if (RightTurn == 0) return true;
        RunKind = LeftTurn == 3 ? (RightTurn == 3 ? 3 : 1) : (RightTurn == 3 ? 2 : 4);
    }
    auto lastTwo = [this](Paged<unsigned, 8>& l, unsigned v) {
        const unsigned k = l.GetSize();
        return k < 2 ? 0.0f : cross(l[k - 2], l[k - 1], v);
    };
    if (RunKind == 3 && left) return lastTwo(RightList, v) <= 0;
    if (RunKind == 4 && !left) return lastTwo(LeftList, v) >= 0;
    if (RunKind == 2) return left ? lastTwo(RightList, v) <= 0 : lastTwo(LeftList, v) >= 0;
    return true;
}

void GTessellator::processCoherentShape()
{
    if (RunKind == 3 || RunKind == 4)
        triangulateCoherentCurve();
    else if (RunKind == 2)
        triangulateConvexShape();
}

void GTessellator::triangulateCoherentCurve()
{
    Paged<unsigned, 8>& L = LeftList;
    Paged<unsigned, 8>& R = RightList;
    const unsigned nl = L.GetSize(), nr = R.GetSize();
    if (nl < 2 || nr < 2) return;
    emitTriangle(L[0], R[1], L[1]);
    unsigned i = 1, j = 1;
    for (;;) {
        const bool endL = i >= nl - 1, endR = j >= nr - 1;
        if (endL && endR) break;
        if (endL) {
            emitTriangle(L[i], R[j], R[j + 1]);
            ++j;
            continue;
        }
        if (endR) {
            emitTriangle(L[i], R[j], L[i + 1]);
            ++i;
            continue;
        }
        const GPointType &a = pt(L[i]), &b = pt(R[j]), &c = pt(L[i + 1]), &d = pt(R[j + 1]);
        bool advanceR;
        if ((c.x - b.x) * (b.y - a.y) - (c.y - b.y) * (b.x - a.x) > 0)
            advanceR = true;
        else if ((b.y - a.y) * (d.x - b.x) - (b.x - a.x) * (d.y - b.y) > 0)
            advanceR = false;
        else if ((c.x - d.x) * (d.y - b.y) - (c.y - d.y) * (d.x - b.x) > 0)
            advanceR = true;
        else if ((c.y - a.y) * (d.x - c.x) - (c.x - a.x) * (d.y - c.y) >= 0)
            advanceR = dist2(R[j + 1], L[i]) <= dist2(L[i + 1], R[j]);
        else
            advanceR = false;
        if (advanceR) {
            emitTriangle(L[i], R[j], R[j + 1]);
            ++j;
        } else {
            emitTriangle(L[i], R[j], L[i + 1]);
            ++i;
        }
    }
}

void GTessellator::findMaxDiameter(unsigned* pi, unsigned* pj) const
{
    const unsigned n = Outline.GetSize();
    unsigned i = *pi, j = *pj;
    float best = dist2(Outline[i], Outline[j]);
    unsigned bi = i, bj = j;
    for (unsigned steps = 0; steps < n;) {
        const unsigned i1 = (i + 1) % n, j1 = (j + 1) % n;
        const float d1 = dist2(Outline[j], Outline[i1]);
        const float d2 = dist2(Outline[j1], Outline[i]);
        const float d3 = dist2(Outline[j1], Outline[i1]);
        float d;
        if (d3 > std::max(d1, d2)) {
            i = i1;
            j = j1;
            d = d3;
            steps += 2;
        } else if (d2 <= d1) {
            i = i1;
            d = d1;
            ++steps;
        } else {
            j = j1;
            d = d2;
            ++steps;
        }
        if (d > best) {
            best = d;
            bi = i;
            bj = j;
        }
    }
    *pi = bi;
    *pj = bj;
}

void GTessellator::triangulateConvexShape()
{
    Outline.Clear();
    const unsigned nl = LeftList.GetSize(), nr = RightList.GetSize();
    if (nr == 0 || nl == 0) return;
    for (unsigned k = 0; k < nr; ++k) Outline.PushBack(RightList[k]);
    for (unsigned k = nl - 1; k >= 1; --k) Outline.PushBack(LeftList[k]);
    if (LeftList[0] != RightList[0]) Outline.PushBack(LeftList[0]);
    const unsigned n = Outline.GetSize();
    if (n < 3) return;
    unsigned s = nr - 1;
    if (pt(RightList[nr - 1]).y < pt(LeftList[nl - 1]).y) s = (s + 1) % n;
    unsigned i = 0, j = s;
    findMaxDiameter(&i, &j);
    auto prev = [n](unsigned k) { return (k + n - 1) % n; };
    auto next = [n](unsigned k) { return (k + 1) % n; };
    unsigned u = prev(i), w = next(i);
    emitTriangle(Outline[i], Outline[w], Outline[u]);
    // Each step moves u or w one place, so at most n steps reach j.
    for (unsigned guard = 0; u != j && guard < n; ++guard) {
        if (w == j) {
            emitTriangle(Outline[u], Outline[w], Outline[prev(u)]);
            u = prev(u);
            continue;
        }
        const unsigned u1 = prev(u), w1 = next(w);
        if (dist2(Outline[w1], Outline[u]) <= dist2(Outline[u1], Outline[w])) {
            emitTriangle(Outline[u], Outline[w], Outline[w1]);
            w = w1;
        } else {
            emitTriangle(Outline[u], Outline[w], Outline[u1]);
            u = u1;
        }
    }
    for (unsigned guard = 0; u != w && guard < n; ++guard) {
        emitTriangle(Outline[u], Outline[w], Outline[next(w)]);
        w = next(w);
    }
}

bool GTessellator::addTrianglePilot(unsigned a, unsigned b, unsigned c)
{
    const float x = cross(a, b, c);
    if (x == 0) return true;
    if (x > 0) return false;
    emitTriangle(a, b, c);
    return true;
}

bool GTessellator::triangulateMonotonePilot(const MonotoneType& m)
{
    resetRun();
    if (!m.pFirst) return true;
    const unsigned firstValue = m.pFirst->Value;
    bool convex = true;
    // Convexity along each side, each side's walk starting at the first vertex.
    unsigned lq[2] = {NoVertex, NoVertex}, rq[2] = {NoVertex, NoVertex};
    auto step = [&](unsigned* q, unsigned v, bool left) {
        if (q[0] != NoVertex && q[1] != NoVertex) {
            const float c = cross(q[0], q[1], v);
            if (left ? c < 0 : c > 0) convex = false;
        }
        q[0] = q[1];
        q[1] = v;
    };
    lq[1] = rq[1] = firstValue & ~SideBit;
    bool firstSeen = false;
    for (const MonoVertexType* v = m.pFirst; v; v = v->pNext) {
        const unsigned idx = v->Value & ~SideBit;
        const bool left = (v->Value & SideBit) != 0;
        Paged<unsigned, 8>& list = left ? LeftList : RightList;
        list.PushBack(idx);
        if (!firstSeen) {
            firstSeen = true;
            continue;  // the walk already starts here
        }
        if (left)
            step(lq, idx, true);
        else
            step(rq, idx, false);
    }
    const unsigned nl = LeftList.GetSize(), nr = RightList.GetSize();
    if (nl < 2 || nr < 2) return false;
    if (convex) {
        triangulateConvexShape();
        return true;
    }

    // Merge the sides into one sweep order that keeps the shorter diagonals,
    // holding back the last left entry as the apex of the closing fan.
    Outline.Clear();
    unsigned li = 0, ri = 0;
    const unsigned lEnd = nl - 1;
    auto takeL = [&]() { Outline.PushBack(LeftList[li++] | SideBit); };
    auto takeR = [&]() { Outline.PushBack(RightList[ri++]); };
    takeL();
    if (RightList[0] == LeftList[0]) ri = 1;
    unsigned lastL = LeftList[0], lastR = NoVertex;
    bool rightStarted = false;
    while (li < lEnd || ri < nr) {
        if (li >= lEnd) {
            lastR = RightList[ri];
            takeR();
            continue;
        }
        if (ri >= nr) {
            lastL = LeftList[li];
            takeL();
            continue;
        }
        if (!rightStarted || lastR == NoVertex) {
            if (LeftList[li] < RightList[ri]) {
                lastL = LeftList[li];
                takeL();
            } else {
                lastR = RightList[ri];
                takeR();
                rightStarted = true;
            }
            continue;
        }
        const GPointType &a = pt(lastL), &b = pt(lastR), &c = pt(LeftList[li]), &d = pt(RightList[ri]);
        const bool okC = (c.x - b.x) * (b.y - a.y) - (c.y - b.y) * (b.x - a.x) <= 0;
        const bool okD = (b.y - a.y) * (d.x - b.x) - (b.x - a.x) * (d.y - b.y) <= 0;
        bool takeD;
        if (okC && okD) {
            const float e = (c.y - a.y) * (d.x - c.x) - (c.x - a.x) * (d.y - c.y);
            if ((c.x - d.x) * (d.y - b.y) - (c.y - d.y) * (d.x - b.x) > 0) {
                if (e < 0) return false;
                takeD = true;
            } else if (e >= 0) {
                takeD = dist2(RightList[ri], lastL) <= dist2(LeftList[li], lastR);
            } else {
                takeD = false;
            }
        } else if (okC) {
            takeD = false;
        } else if (okD) {
            takeD = true;
        } else {
            return false;
        }
        if (takeD) {
            lastR = RightList[ri];
            takeR();
        } else {
            lastL = LeftList[li];
            takeL();
        }
    }
    Outline.PushBack(LeftList[lEnd] | SideBit);
    // The merged order lives in Outline.
    unsigned k = 0;
    return walkMonotoneStack(
        Outline.GetSize(), [this, &k] { return Outline[k++]; },
        [this](unsigned a, unsigned b, unsigned c) { return addTrianglePilot(a, b, c); });
}

void GTessellator::SortMonotonesByStyle()
{
    G_QuickSort(Monotones, [](const MonotoneType& a, const MonotoneType& b) { return a.Style < b.Style; });
}

void GTessellator::Clear()
{
    SrcVertices.Clear();
    Paths.Clear();
    ChainEdges.Clear();
    Chains.Clear();
    ChainsByStart.Resize(0);
    Scanbeams.Clear();
    OutVertices.Clear();
    Monotones.Clear();
    MonoVertices.Clear();
    Stack.Clear();
    Triangles.Clear();
    LowestStyle = HighestStyle = 0;
    MinX = MinY = 1e30f;
    MaxX = MaxY = -1e30f;
    Rotated = false;
    AllocFailed = false;
    for (auto* a : {&SrcVertices, &OutVertices}) a->ClearFailed();
    ChainEdges.ClearFailed();
    Chains.ClearFailed();
    Paths.ClearFailed();
    Scanbeams.ClearFailed();
    Crossings.ClearFailed();
    BaseLines.ClearFailed();
    PendingEnds.ClearFailed();
    Monotones.ClearFailed();
    MonoVertices.ClearFailed();
}

void GTessellator::ClearAndRelease()
{
    Clear();
    HistX.ClearAndRelease();
    HistY.ClearAndRelease();
    StyleVisibility.ClearAndRelease();
    SrcVertices.ClearAndRelease();
    Paths.ClearAndRelease();
    ChainEdges.ClearAndRelease();
    Chains.ClearAndRelease();
    ChainsByStart.ClearAndRelease();
    Scanbeams.ClearAndRelease();
    ActiveChains.ClearAndRelease();
    CrossSnapshot.ClearAndRelease();
    LiveIndices.ClearAndRelease();
    CrossPositions.ClearAndRelease();
    CrossOrder.ClearAndRelease();
    CrossHeap.ClearAndRelease();
    CrossHeapAt.ClearAndRelease();
    CrossKey.ClearAndRelease();
    Crossings.ClearAndRelease();
    StyleCounters.ClearAndRelease();
    OutVertices.ClearAndRelease();
    PrevScan.ClearAndRelease();
    CurScan.ClearAndRelease();
    BaseLines.ClearAndRelease();
    PendingEnds.ClearAndRelease();
    Monotones.ClearAndRelease();
    MonoVertices.ClearAndRelease();
    Stack.ClearAndRelease();
    Triangles.ClearAndRelease();
    LeftList.ClearAndRelease();
    RightList.ClearAndRelease();
    Outline.ClearAndRelease();
}

unsigned GTessellator::GetNumBytes() const
{
    return HistX.GetNumBytes() + HistY.GetNumBytes() + StyleVisibility.GetNumBytes() + SrcVertices.GetNumBytes() +
           Paths.GetNumBytes() + ChainEdges.GetNumBytes() + Chains.GetNumBytes() + ChainsByStart.GetNumBytes() +
           Scanbeams.GetNumBytes() + ActiveChains.GetNumBytes() + CrossSnapshot.GetNumBytes() +
           LiveIndices.GetNumBytes() + CrossPositions.GetNumBytes() + CrossOrder.GetNumBytes() +
           CrossHeap.GetNumBytes() + CrossHeapAt.GetNumBytes() + CrossKey.GetNumBytes() + Crossings.GetNumBytes() +
           StyleCounters.GetNumBytes() + OutVertices.GetNumBytes() + PrevScan.GetNumBytes() +
           CurScan.GetNumBytes() + BaseLines.GetNumBytes() + PendingEnds.GetNumBytes() + Monotones.GetNumBytes() +
           MonoVertices.GetNumBytes() + Stack.GetNumBytes() + Triangles.GetNumBytes() + LeftList.GetNumBytes() +
           RightList.GetNumBytes() + Outline.GetNumBytes();
}
