// Input, monotone chains, scanbeams, crossings and fill-style resolution.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "movieplayer/kernel/algorithm.h"
#include "movieplayer/vector/tessellator.h"

namespace {

struct CmpScanbeams {
    const GArrayPagedLH_POD<GPointType, 10, 64, 133>& V;
    bool operator()(unsigned a, unsigned b) const { return V[a].y < V[b].y; }
};

bool monoChainLess(const GTessellator::MonoChainType* a, const GTessellator::MonoChainType* b)
{
    return a->StartY < b->StartY;
}

bool activeChainLess(const GTessellator::MonoChainType* a, const GTessellator::MonoChainType* b)
{
    if (a->BottomX != b->BottomX) return a->BottomX < b->BottomX;
    return a->TopX < b->TopX;
}

}  // namespace

void GTessellator::SetStyleVisibility(unsigned style, bool visible)
{
    const unsigned old = StyleVisibility.GetSize();
    if (style >= old) {
        if (style >= 0x10000000u) return;
        const unsigned want = style + 1;
        if (want > StyleVisibility.GetCapacity()) {
            // Reserving drops the contents: keep them aside.
            bool keep[64];
            bool* saved = old <= 64 ? keep : static_cast<bool*>(G_AllocLocalOrGlobal(this, old, 133));
            if (!saved) {
                AllocFailed = true;
                return;
            }
            for (unsigned i = 0; i < old; ++i) saved[i] = StyleVisibility[i];
            // Grown by half again: a shape whose layers each bring a new
            // style would otherwise copy all earlier flags every few layers.
            if (!StyleVisibility.Reserve(want + want / 2 + 32)) {
                if (saved != keep) GMemoryHeap::Free(saved);
                AllocFailed = true;
                return;
            }
            StyleVisibility.Resize(old);
            for (unsigned i = 0; i < old; ++i) StyleVisibility[i] = saved[i];
            if (saved != keep) GMemoryHeap::Free(saved);
        }
        StyleVisibility.Resize(want);
        for (unsigned i = old; i < want; ++i) StyleVisibility[i] = true;
        if (old == 0 && style != 0) StyleVisibility[0] = false;
    }
    StyleVisibility[style] = visible;
}

bool GTessellator::GetStyleVisibility(unsigned style) const
{
    if (style < StyleVisibility.GetSize()) return StyleVisibility[style];
    return style != 0;
}

void GTessellator::AddShape(const GCompoundShape& shape, int styleOffset)
{
    for (unsigned i = 0; i < shape.GetNumPaths(); ++i) {
        const GCompoundShape::SPath& path = shape.GetPath(i);
        if (path.LeftStyle == path.RightStyle) continue;
        addPath(path, styleOffset);
        for (int s : {path.LeftStyle, path.RightStyle}) {
            const int offset = styleOffset + s;
            if (offset <= 0) continue;
            if (unsigned(offset) > HighestStyle) HighestStyle = unsigned(offset);
            if (LowestStyle == 0 || unsigned(offset) < LowestStyle) LowestStyle = unsigned(offset);
        }
    }
}

void GTessellator::addPath(const GCompoundShape::SPath& path, int styleOffset)
{
    if (path.VertexCount < 2) return;
    const unsigned first = SrcVertices.GetSize();
    for (unsigned i = 0; i < path.VertexCount; ++i) {
        const GPointType& p = path.GetVertex(i);
        Scanbeams.PushBack(SrcVertices.GetSize());
        SrcVertices.PushBack(p);
        if (p.x < MinX) MinX = p.x;
        if (p.y < MinY) MinY = p.y;
        if (p.x > MaxX) MaxX = p.x;
        if (p.y > MaxY) MaxY = p.y;
    }
    Paths.PushBack(PathInfoType{int(first), int(SrcVertices.GetSize()) - 1, unsigned(path.LeftStyle + styleOffset),
                                unsigned(path.RightStyle + styleOffset)});
}

void GTessellator::Monotonize(const GCompoundShape& shape, int styleOffset)
{
    Clear();
    AddShape(shape, styleOffset);
    Monotonize();
}

bool GTessellator::anyFailed() const
{
    return AllocFailed || SrcVertices.Failed() || Paths.Failed() || ChainEdges.Failed() || Chains.Failed() ||
           Scanbeams.Failed() || Crossings.Failed() || OutVertices.Failed() || BaseLines.Failed() ||
           PendingEnds.Failed() || Monotones.Failed() || MonoVertices.Failed();
}

bool GTessellator::reserveRunLists(unsigned n)
{
    return ActiveChains.Reserve(n) && CrossSnapshot.Reserve(n) && LiveIndices.Reserve(n) &&
           CrossPositions.Reserve(n) && CrossOrder.Reserve(n) && CrossHeap.Reserve(n) && CrossHeapAt.Reserve(n) &&
           CrossKey.Reserve(n) && PrevScan.Reserve(n) && CurScan.Reserve(n) && ChainsByStart.Reserve(n);
}

void GTessellator::Monotonize()
{
    if (Scanbeams.IsEmpty()) return;
    if (HighestStyle >= 0x10000000u || anyFailed()) {
        // Style numbers this large cannot come from a shape's style arrays.
        AllocFailed = true;
        OutVertices.Clear();
        Monotones.Clear();
        return;
    }
    // Sized by the highest style, but only the layer's own styles are
    // cleared: a shape with a style per layer must not pay for all of them
    // in every layer. Grown by half again for the same reason.
    if (HighestStyle + 1 > StyleCounters.GetCapacity() &&
        !StyleCounters.Reserve(HighestStyle + HighestStyle / 2 + 33)) {
        AllocFailed = true;
        return;
    }
    StyleCounters.Resize(HighestStyle + 1);
    StyleCounters[0] = 0;
    for (unsigned s = LowestStyle ? LowestStyle : 1; s <= HighestStyle; ++s) StyleCounters[s] = 0;
    SetStyleVisibility(HighestStyle + 1, true);
    LastVertex = GPointType{-1e30f, -1e30f};

    if (OptimizeDirection) optimizeDirection();
    prepareChainsAndScanbeams();
    const unsigned numChains = Chains.GetSize();
    if (!reserveRunLists(numChains + 32)) {
        AllocFailed = true;
        return;
    }
    ChainsByStart.Resize(numChains);
    for (unsigned i = 0; i < numChains; ++i) ChainsByStart[i] = &Chains[i];
    G_QuickSort(ChainsByStart, monoChainLess);
    ActiveChains.Resize(0);
    PrevScan.Resize(0);
    CurScan.Resize(0);
    BaseLines.Clear();
    PendingEnds.Clear();

    unsigned next = 0;
    const unsigned levels = Scanbeams.GetSize();
    for (unsigned j = 0; j < levels && !anyFailed(); ++j) {
        const float yb = SrcVertices[Scanbeams[j]].y;
        const float yt = j + 1 < levels ? SrcVertices[Scanbeams[j + 1]].y : yb;
        const unsigned first = next;
        while (next < numChains && ChainsByStart[next]->StartY <= yb) ++next;
        const unsigned bits = nextScanbeam(yb, yt, first, next - first);
        if (!Crossings.IsEmpty()) {
            processInterior(yb, yt, bits);
        } else {
            if (bits) perceiveStyles(ActiveChains);
            sweepScanbeam(ActiveChains, yb);
        }
        if (bits & 2) {
            unsigned k = 0;
            for (unsigned i = 0; i < ActiveChains.GetSize(); ++i)
                if (!(ActiveChains[i]->Flags & Chain_Ended)) ActiveChains[k++] = ActiveChains[i];
            ActiveChains.Resize(k);
        }
    }
    if (anyFailed()) {
        AllocFailed = true;
        OutVertices.Clear();
        Monotones.Clear();
        MonoVertices.Clear();
        return;
    }
    if (Rotated) {
        for (unsigned i = 0; i < OutVertices.GetSize(); ++i) {
            GPointType& p = OutVertices[i];
            p = GPointType{p.y, -p.x};
        }
    }
}

void GTessellator::optimizeDirection()
{
    Rotated = false;
    const float width = MaxX - MinX, height = MaxY - MinY;
    if (!(width > 0) || !(height > 0) || SrcVertices.GetSize() <= 64) return;
    if (!HistX.Reserve(66) || !HistY.Reserve(66)) {
        AllocFailed = true;
        return;
    }
    HistX.Resize(66);
    HistY.Resize(66);
    HistX.Zero();
    HistY.Zero();
    const float kx = 64.0f / width, ky = 64.0f / height;
    auto cell = [](float v, float k) {
        const float c = v * k + 0.5f;
        // Non-finite or out-of-range values land in the last cells.
        return c >= 0 && c < 65.0f ? unsigned(c) : (c >= 0 ? 65u : 0u);
    };
    auto add = [](Growable<unsigned>& h, unsigned a, unsigned b) {
        if (a > b) std::swap(a, b);
        for (unsigned i = a; i < b; ++i) ++h[i];
    };
    for (unsigned p = 0; p < Paths.GetSize(); ++p) {
        const PathInfoType& path = Paths[p];
        for (int i = path.First; i < path.Last; ++i) {
            const GPointType& a = SrcVertices[unsigned(i)];
            const GPointType& b = SrcVertices[unsigned(i) + 1];
            add(HistX, cell(a.x - MinX, kx), cell(b.x - MinX, kx));
            add(HistY, cell(a.y - MinY, ky), cell(b.y - MinY, ky));
        }
    }
    unsigned sumX = 0, sumY = 0;
    for (unsigned i = 0; i < 64; ++i) {
        sumX += HistX[i];
        sumY += HistY[i];
    }
    if (sumX < sumY) {
        for (unsigned i = 0; i < SrcVertices.GetSize(); ++i) {
            GPointType& v = SrcVertices[i];
            v = GPointType{-v.y, v.x};
        }
        const float minX = MinX, minY = MinY, maxX = MaxX, maxY = MaxY;
        MinX = -maxY;
        MaxX = -minY;
        MinY = minX;
        MaxY = maxX;
        Rotated = true;
    }
}

void GTessellator::prepareChainsAndScanbeams()
{
    G_QuickSort(Scanbeams, CmpScanbeams{SrcVertices});
    EpsilonX = 0.00001f * std::max(std::fabs(MinX), std::fabs(MaxX));
    EpsilonY = 0.00001f * std::max(std::fabs(MinY), std::fabs(MaxY));
    float lastY = -1e30f;
    unsigned kept = 0;
    for (unsigned i = 0; i < Scanbeams.GetSize(); ++i) {
        const unsigned v = Scanbeams[i];
        GPointType& p = SrcVertices[v];
        if (p.y - lastY <= EpsilonY) {
            p.y = lastY;
        } else {
            Scanbeams[kept++] = v;
            lastY = p.y;
        }
    }
    Scanbeams.CutAt(kept);
    for (unsigned p = 0; p < Paths.GetSize(); ++p) decomposePath(Paths[p]);
    for (unsigned i = 0; i < Chains.GetSize(); ++i) {
        MonoChainType& c = Chains[i];
        c.StartY = SrcVertices[c.pEdge->Lower].y;
    }
}

void GTessellator::decomposePath(const PathInfoType& path)
{
    const int first = path.First, last = path.Last;
    auto y = [this](int i) { return SrcVertices[unsigned(i)].y; };
    for (int i = first; i < last;) {
        if ((i == first || y(i) <= y(i - 1)) && y(i) < y(i + 1)) {
            int count = 1;
            while (i + count < last && y(i + count) < y(i + count + 1)) ++count;
            buildEdgeList(unsigned(i), unsigned(count), 1, path.LeftStyle, path.RightStyle);
            i += count;
        } else {
            ++i;
        }
    }
    for (int i = last; i > first;) {
        if ((i == last || y(i) <= y(i + 1)) && y(i) < y(i - 1)) {
            int count = 1;
            while (i - count > first && y(i - count) < y(i - count - 1)) ++count;
            buildEdgeList(unsigned(i), unsigned(count), -1, path.LeftStyle, path.RightStyle);
            i -= count;
        } else {
            --i;
        }
    }
}

void GTessellator::buildEdgeList(unsigned start, unsigned count, int direction, unsigned left, unsigned right)
{
    EdgeType* firstEdge = nullptr;
    EdgeType* prev = nullptr;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned upper = start + unsigned(direction);
        const GPointType& a = SrcVertices[start];
        const GPointType& b = SrcVertices[upper];
        EdgeType& e = ChainEdges.PushBack(EdgeType{start, upper, (b.x - a.x) / (b.y - a.y), nullptr});
        if (ChainEdges.Failed()) return;
        if (prev) prev->pNext = &e;
        if (!firstEdge) firstEdge = &e;
        prev = &e;
        start = upper;
    }
    Chains.PushBack(MonoChainType{firstEdge, 0, 0, 0, direction, left, right, 0, 0, 0, 0, 0, -1, 0, 0, -1e30f});
}

float GTessellator::topX(const MonoChainType* c, float yt) const
{
    const GPointType& lo = SrcVertices[c->pEdge->Lower];
    const GPointType& up = SrcVertices[c->pEdge->Upper];
    if (up.y == yt) return up.x;
    return lo.x + (yt - lo.y) * c->pEdge->Slope;
}

void GTessellator::addStyleToRange(unsigned style)
{
    if (!style) return;
    if (style < LowestStyle) LowestStyle = style;
    if (style > HighestStyle) HighestStyle = style;
}

unsigned GTessellator::nextScanbeam(float yb, float yt, unsigned first, unsigned count)
{
    LowestStyle = 1073741823;
    HighestStyle = 0;
    LiveIndices.Resize(0);
    unsigned bits = count > 0 ? 1 : 0;
    for (unsigned i = 0; i < ActiveChains.GetSize(); ++i) {
        MonoChainType* c = ActiveChains[i];
        c->Flags &= ~unsigned(Chain_Event);
        const GPointType& up = SrcVertices[c->pEdge->Upper];
        if (up.y != yb) {
            c->BottomX = c->TopX;
            c->TopX = topX(c, yt);
        } else if (c->pEdge->pNext) {
            c->pEdge = c->pEdge->pNext;
            c->BottomX = SrcVertices[c->pEdge->Lower].x;
            c->TopX = topX(c, yt);
            c->Flags |= Chain_Event;
        } else {
            c->BottomX = c->TopX;
            c->Flags |= Chain_Ended | Chain_Event;
            bits |= 2;
        }
        if (!(c->Flags & Chain_Ended)) {
            addStyleToRange(c->LeftStyle);
            addStyleToRange(c->RightStyle);
            LiveIndices.PushBack(i);
        }
    }
    for (unsigned k = 0; k < count; ++k) {
        MonoChainType* c = ChainsByStart[first + k];
        c->BottomX = SrcVertices[c->pEdge->Lower].x;
        c->Flags = Chain_Event;
        c->TopX = topX(c, yt);
        const unsigned at = G_UpperBound(ActiveChains, c, activeChainLess);
        const unsigned n = ActiveChains.GetSize();
        ActiveChains.Resize(n + 1);
        for (unsigned i = n; i > at; --i) ActiveChains[i] = ActiveChains[i - 1];
        ActiveChains[at] = c;
        addStyleToRange(c->LeftStyle);
        addStyleToRange(c->RightStyle);
    }
    Crossings.Clear();
    if (count > 0) {
        LiveIndices.Resize(0);
        for (unsigned i = 0; i < ActiveChains.GetSize(); ++i)
            if (!(ActiveChains[i]->Flags & Chain_Ended)) LiveIndices.PushBack(i);
    }
    findCrossings(yb, yt);
    if (!Crossings.IsEmpty()) snapCrossingLevels(yb, yt);
    return bits;
}

// The live chains leave the beam in the order of their x at its top. Every
// pair that changes places crosses once, and only ever with its neighbour:
// the pairs are swapped one at a time, the lowest crossing first, and each
// swap brings two new neighbours to judge. Crossing levels found a few float
// steps out of order (lines nearly through one point) then still give a run
// of neighbour swaps, so every level between two crossings sees an order the
// chains can have.
void GTessellator::findCrossings(float yb, float yt)
{
    const unsigned live = LiveIndices.GetSize();
    if (live < 2) return;
    CrossOrder.Resize(live);
    CrossHeapAt.Resize(live);
    CrossKey.Resize(live);
    CrossHeap.Resize(0);
    for (unsigned k = 0; k < live; ++k) {
        CrossOrder[k] = ActiveChains[LiveIndices[k]];
        CrossHeapAt[k] = NoVertex;
    }
    for (unsigned k = 0; k + 1 < live; ++k) evaluateCrossing(k, yb, yt);
    float level = yb;
    while (CrossHeap.GetSize() > 0) {
        const unsigned pos = CrossHeap[0];
        level = std::max(level, CrossKey[pos]);
        removeCrossing(pos);
        MonoChainType* l = CrossOrder[pos];
        MonoChainType* r = CrossOrder[pos + 1];
        if (Crossings.IsEmpty()) setupIntersections();
        Crossings.PushBack(IntersectionType{l->CrossId, r->CrossId, level});
        CrossOrder[pos] = r;
        CrossOrder[pos + 1] = l;
        // A chain raised to its left neighbour's x may now pass the next
        // one on its right: judge on while chains are raised.
        const auto judgeFrom = [&](unsigned k) {
            while (k + 1 < live && evaluateCrossing(k, yb, yt)) ++k;
        };
        if (pos > 0 && evaluateCrossing(pos - 1, yb, yt)) judgeFrom(pos);
        judgeFrom(pos + 1);
    }
    for (unsigned k = 0; k < live; ++k) ActiveChains[LiveIndices[k]] = CrossOrder[k];
}

// Judges the neighbours at pos and pos + 1: queues their crossing when they
// change places, else takes it off. True when the right one was raised to
// the left one's x (edges that move together never cross).
bool GTessellator::evaluateCrossing(unsigned pos, float yb, float yt)
{
    MonoChainType* l = CrossOrder[pos];
    MonoChainType* r = CrossOrder[pos + 1];
    if (!(r->TopX < l->TopX)) {
        removeCrossing(pos);
        return false;
    }
    // A few float steps of the shape's x range (EpsilonX is 1e-5 of it).
    const float tinyX = EpsilonX * (100000.0f / 2097152);
    const float motion = (r->TopX - r->BottomX) - (l->TopX - l->BottomX);
    float y;
    if (std::fabs(motion) <= tinyX || !crossingY(l, r, yb, yt, &y)) {
        // Parallel edges never cross: overlapping ones differ only by the
        // rounding of their x, and swapping them would flip the fill between
        // them back and forth.
        r->TopX = l->TopX;
        removeCrossing(pos);
        return true;
    }
    setCrossing(pos, y);
    return false;
}

bool GTessellator::crossingBefore(unsigned a, unsigned b) const
{
    return CrossKey[a] < CrossKey[b] || (CrossKey[a] == CrossKey[b] && a < b);
}

void GTessellator::crossingSiftUp(unsigned i)
{
    const unsigned pos = CrossHeap[i];
    while (i > 0) {
        const unsigned parent = (i - 1) / 2;
        if (!crossingBefore(pos, CrossHeap[parent])) break;
        CrossHeap[i] = CrossHeap[parent];
        CrossHeapAt[CrossHeap[i]] = i;
        i = parent;
    }
    CrossHeap[i] = pos;
    CrossHeapAt[pos] = i;
}

void GTessellator::crossingSiftDown(unsigned i)
{
    const unsigned n = CrossHeap.GetSize();
    const unsigned pos = CrossHeap[i];
    for (;;) {
        unsigned child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && crossingBefore(CrossHeap[child + 1], CrossHeap[child])) ++child;
        if (!crossingBefore(CrossHeap[child], pos)) break;
        CrossHeap[i] = CrossHeap[child];
        CrossHeapAt[CrossHeap[i]] = i;
        i = child;
    }
    CrossHeap[i] = pos;
    CrossHeapAt[pos] = i;
}

void GTessellator::setCrossing(unsigned pos, float y)
{
    CrossKey[pos] = y;
    unsigned i = CrossHeapAt[pos];
    if (i == NoVertex) {
        i = CrossHeap.GetSize();
        CrossHeap.Resize(i + 1);
        CrossHeap[i] = pos;
        CrossHeapAt[pos] = i;
    }
    crossingSiftUp(i);
    crossingSiftDown(CrossHeapAt[pos]);
}

void GTessellator::removeCrossing(unsigned pos)
{
    const unsigned i = CrossHeapAt[pos];
    if (i == NoVertex) return;
    CrossHeapAt[pos] = NoVertex;
    const unsigned last = CrossHeap.GetSize() - 1;
    if (i != last) {
        CrossHeap[i] = CrossHeap[last];
        CrossHeapAt[CrossHeap[i]] = i;
    }
    CrossHeap.Resize(last);
    if (i != last) {
        const unsigned moved = CrossHeap[i];
        crossingSiftUp(i);
        crossingSiftDown(CrossHeapAt[moved]);
    }
}

bool GTessellator::crossingY(const MonoChainType* l, const MonoChainType* r, float yb, float yt, float* y) const
{
    double at;
    if (!crossingAt(l, r, &at)) return false;
    *y = !(at >= yb) ? yb : at > yt ? yt : float(at);
    return true;
}

bool GTessellator::crossingAt(const MonoChainType* l, const MonoChainType* r, double* y) const
{
    // From the edges' own end points in double: chains through one point
    // then meet at one y, where the beam's rounded x values give each pair
    // its own.
    const GPointType& l1 = SrcVertices[l->pEdge->Lower];
    const GPointType& l2 = SrcVertices[l->pEdge->Upper];
    const GPointType& r1 = SrcVertices[r->pEdge->Lower];
    const GPointType& r2 = SrcVertices[r->pEdge->Upper];
    const double dxl = double(l2.x) - l1.x, dyl = double(l2.y) - l1.y;
    const double dxr = double(r2.x) - r1.x, dyr = double(r2.y) - r1.y;
    const double den = dxl * dyr - dxr * dyl;
    if (den == 0) return false;
    const double num = (double(r1.x) - l1.x) * dyl * dyr + double(l1.y) * dxl * dyr - double(r1.y) * dxr * dyl;
    *y = num / den;
    return true;
}

void GTessellator::snapCrossingLevels(float yb, float yt)
{
    // Chains through one point cross pairwise at y values that may still
    // differ in their last bits: crossings a few float steps above the
    // level of a run share it, so they are applied together, in the order
    // found; those as close to the beam's ends (chains meeting at a vertex,
    // off by rounding) move there. The crossings come in level order, and
    // snapping keeps it.
    const unsigned n = Crossings.GetSize();
    // About a float step at the largest y of the shape or the beam (EpsilonY
    // is 1e-5 of the shape's): the crossings come from double, so lines
    // through one point differ by a rounding, and a wider merge would move
    // real crossings off their level.
    const float top = std::max({EpsilonY * 100000.0f, std::fabs(yb), std::fabs(yt)});
    const float eps = top * (1.0f / 8388608);
    float runLevel = yb;
    for (unsigned i = 0; i < n; ++i) {
        float& y = Crossings[i].Y;
        if (y - yb <= eps)
            y = yb;
        else if (yt - y <= eps)
            y = yt;
        if (y == yb || y == yt) continue;
        if (y - runLevel > eps)
            runLevel = y;
        else
            y = runLevel;
    }
}

void GTessellator::setupIntersections()
{
    const unsigned n = ActiveChains.GetSize();
    CrossSnapshot.Resize(n);
    CrossPositions.Resize(n);
    for (unsigned i = 0; i < n; ++i) {
        CrossSnapshot[i] = ActiveChains[i];
        ActiveChains[i]->CrossId = int(i);
        CrossPositions[i] = i;
    }
}

void GTessellator::swapChains(unsigned from, unsigned to, float yb, float yt)
{
    for (unsigned k = from; k < to; ++k) {
        const IntersectionType& c = Crossings[k];
        unsigned& p1 = CrossPositions[unsigned(c.Id1)];
        unsigned& p2 = CrossPositions[unsigned(c.Id2)];
        MonoChainType* a = CrossSnapshot[p1];
        MonoChainType* b = CrossSnapshot[p2];
        std::swap(CrossSnapshot[p1], CrossSnapshot[p2]);
        std::swap(p1, p2);
        // Both chains take the crossing point itself as their vertex at the
        // crossing's level. Each chain's own x there would be off by the
        // level's rounding times its slope: on flat edges far enough to
        // leave the two vertices in the wrong order and a wedge of wrong
        // fill up to the chains' next vertices.
        double at;
        if (!crossingAt(a, b, &at)) continue;
        at = at < yb ? yb : at > yt ? yt : at;
        const auto xAt = [this](const MonoChainType* m, double y) {
            const GPointType& lo = SrcVertices[m->pEdge->Lower];
            const GPointType& up = SrcVertices[m->pEdge->Upper];
            return lo.x + (y - lo.y) * (double(up.x) - lo.x) / (double(up.y) - lo.y);
        };
        a->CrossX = b->CrossX = float((xAt(a, at) + xAt(b, at)) / 2);
        a->CrossY = b->CrossY = c.Y;
    }
}

void GTessellator::processInterior(float yb, float yt, unsigned bits)
{
    const unsigned n = Crossings.GetSize();
    unsigned k = 0;
    while (k < n && Crossings[k].Y <= yb) ++k;
    swapChains(0, k, yb, yt);
    if (k > 0 || bits != 0) perceiveStyles(CrossSnapshot);
    float sweepY = yb;
    while (k < n) {
        const float gy = Crossings[k].Y;
        unsigned end = k + 1;
        while (end < n && !(Crossings[end].Y > gy)) ++end;
        perceiveStyles(CrossSnapshot);
        sweepScanbeam(CrossSnapshot, sweepY);
        swapChains(k, end, yb, yt);
        sweepY = gy;
        k = end;
    }
    perceiveStyles(ActiveChains);
    if (yt > sweepY) sweepScanbeam(ActiveChains, sweepY);
}

void GTessellator::perceiveStyles(Growable<MonoChainType*>& list)
{
    StyleCounters[0] = 0;
    for (unsigned s = LowestStyle; s <= HighestStyle && s < StyleCounters.GetSize(); ++s) StyleCounters[s] = 0;
    unsigned region = 0;
    for (unsigned i = 0; i < list.GetSize(); ++i) {
        MonoChainType* c = list[i];
        c->Flags &= ~unsigned(Chain_Visible);
        if (c->Flags & Chain_Ended) continue;
        if (EvenOdd) {
            StyleCounters[c->LeftStyle] ^= 1;
            StyleCounters[c->RightStyle] ^= 1;
        } else {
            StyleCounters[c->LeftStyle] += c->Direction;
            StyleCounters[c->RightStyle] -= c->Direction;
        }
        unsigned style = 0;
        for (unsigned s = HighestStyle; s >= LowestStyle && s > 0; --s) {
            if (StyleCounters[s] != 0) {
                style = s;
                break;
            }
        }
        c->LeftRegion = region;
        c->RightRegion = style;
        if (region != style) c->Flags |= Chain_Visible;
        region = style;
    }
}
