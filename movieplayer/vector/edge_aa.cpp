#include "movieplayer/vector/edge_aa.h"

#include <cmath>

#include "movieplayer/kernel/algorithm.h"

namespace {

const unsigned VertexIdx[6] = {0, 1, 2, 0, 1, 2};

float cross(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

}  // namespace

unsigned GEdgeAA::AddVertex(const GPointType& p)
{
    Vertices.PushBack({p.x, p.y, 0x80FFFFFFu});
    return Vertices.GetSize() - 1;
}

void GEdgeAA::AddTriangle(unsigned a, unsigned b, unsigned c, unsigned style)
{
    const unsigned n = Vertices.GetSize();
    if (a >= n || b >= n || c >= n) return;
    // References pack the triangle index with two bits of edge number.
    if (MeshTris.GetSize() >= 0x1FFFFFFFu) return;
    const unsigned t = MeshTris.GetSize();
    MeshTriType tri;
    tri.v[0] = tri.out[0] = a;
    tri.v[1] = tri.out[1] = b;
    tri.v[2] = tri.out[2] = c;
    tri.firstEdge = Edges.GetSize();
    for (int k = 0; k < 3; ++k) {
        tri.adj[k] = -1;
        tri.fringe[k] = -1;
        tri.flags[k] = 0;
    }
    tri.style = style;
    Edges.PushBack({a, b, int(t * 4 + 0)});
    Edges.PushBack({b, c, int(t * 4 + 1)});
    Edges.PushBack({c, a, int(t * 4 + 2)});
    MeshTris.PushBack(tri);
    LastStyle = style;
}

void GEdgeAA::Clear()
{
    Vertices.Clear();
    Edges.Clear();
    MeshTris.Clear();
    Triangles.Clear();
    FirstNewVertex = 0;
}

void GEdgeAA::ClearAndRelease()
{
    Vertices.ClearAndRelease();
    Edges.ClearAndRelease();
    MeshTris.ClearAndRelease();
    Triangles.ClearAndRelease();
    SortedEdges.ClearAndRelease();
    Fan.ClearAndRelease();
    FringeList.ClearAndRelease();
    Remap.ClearAndRelease();
    FirstNewVertex = 0;
}

unsigned GEdgeAA::GetNumBytes() const
{
    // Vertex and edge pages are left out, as the working set's limit expects.
    return MeshTris.GetNumBytes() + Fan.GetNumBytes() + FringeList.GetNumBytes() + Triangles.GetNumBytes() +
           Remap.GetNumBytes() + SortedEdges.GetNumBytes();
}

int GEdgeAA::findAdjacentTriangle(unsigned v1, unsigned v2) const
{
    // An edge from v2 back to v1, among the edges leaving v2.
    const unsigned* ends = Remap.GetDataPtr();
    const SortedEdgeType* sorted = SortedEdges.GetDataPtr();
    for (unsigned i = v2 ? ends[v2 - 1] : 0, end = ends[v2]; i < end; ++i)
        if (sorted[i].v2 == v1) return sorted[i].ref;
    return -1;
}

void GEdgeAA::buildAdjacencyTable()
{
    // A counting sort by first vertex: every neighbour is then found among
    // the few edges leaving one vertex.
    const unsigned ne = Edges.GetSize(), nv = Vertices.GetSize();
    SortedEdges.Clear();
    Remap.Clear();
    if (!SortedEdges.Reserve(ne) || !SortedEdges.Resize(ne) || !Remap.Reserve(nv + 1) || !Remap.Resize(nv + 1)) {
        for (unsigned t = 0; t < MeshTris.GetSize(); ++t)
            for (unsigned k = 0; k < 3; ++k) MeshTris[t].adj[k] = -1;
        return;
    }
    Remap.Zero();
    unsigned* ends = Remap.GetDataPtr();
    SortedEdgeType* sorted = SortedEdges.GetDataPtr();
    for (unsigned i = 0; i < ne; ++i) ++ends[Edges[i].v1 + 1];
    for (unsigned v = 1; v <= nv; ++v) ends[v] += ends[v - 1];
    for (unsigned i = 0; i < ne; ++i) {
        const EdgeType& e = Edges[i];
        sorted[ends[e.v1]++] = {e.v2, e.ref};
    }
    for (unsigned t = 0; t < MeshTris.GetSize(); ++t) {
        MeshTriType& tri = MeshTris[t];
        for (unsigned k = 0; k < 3; ++k) {
            const EdgeType& e = Edges[tri.firstEdge + k];
            int ref = findAdjacentTriangle(e.v1, e.v2);
            // A degenerate edge (a, a) would find its own triangle.
            if (ref >= 0 && (unsigned(ref) >> 2) == t) ref = -1;
            tri.adj[k] = ref;
        }
    }
}

bool GEdgeAA::fanAppend(unsigned e1, unsigned e2, unsigned& trail, unsigned trailStart)
{
    if (Fan.GetSize() > trailStart) {
        const unsigned t = Fan[trail];
        if (t == e1 || t == e2) return false;
        ++trail;
    }
    Fan.PushBack(e1);
    Fan.PushBack(e2);
    // Every triangle appears at most once in a fan that does not cycle.
    return Fan.GetSize() <= 2 * MeshTris.GetSize() + 2;
}

bool GEdgeAA::BuildEdgesFan(int ref)
{
    Fan.Clear();
    auto prevOf = [](int r) { return (r & ~3) | int(VertexIdx[(r & 3) + 2]); };
    auto nextOf = [](int r) { return (r & ~3) | int(VertexIdx[(r & 3) + 1]); };
    auto adjOf = [this](int r) { return MeshTris[unsigned(r) >> 2].adj[r & 3]; };
    auto reverse = [this]() {
        unsigned i = 0, j = Fan.GetSize();
        while (j > i + 1) {
            --j;
            const unsigned t = Fan[i];
            Fan[i] = Fan[j];
            Fan[j] = t;
            ++i;
        }
    };
    auto cycling = [this]() {
        Fan.Clear();
        return true;
    };

    unsigned trail = 0;
    int cur = ref;
    for (;;) {
        const int prev = prevOf(cur);
        if (!fanAppend(unsigned(cur), unsigned(prev), trail, 0)) return cycling();
        const int n = adjOf(prev);
        if (n == ref) {
            reverse();
            return true;
        }
        if (n < 0) break;
        cur = n;
    }
    reverse();
    const unsigned start = Fan.GetSize();
    trail = start;
    int n = adjOf(ref);
    while (n >= 0) {
        const int next = nextOf(n);
        if (!fanAppend(unsigned(n), unsigned(next), trail, start)) return cycling();
        n = adjOf(next);
    }
    return false;
}

void GEdgeAA::rotateFan(unsigned first)
{
    auto reverse = [this](unsigned i, unsigned j) {
        while (j > i + 1) {
            --j;
            const unsigned t = Fan[i];
            Fan[i] = Fan[j];
            Fan[j] = t;
            ++i;
        }
    };
    const unsigned n = Fan.GetSize();
    reverse(0, first);
    reverse(first, n);
    reverse(0, n);
}

namespace {

// The width-independent part of offsetting two edges: an open corner needs
// the same pair offset both ways, and the lengths cost square roots.
struct OffsetEdgePair {
    GPointType p1{}, p2{}, q1{};
    float ax = 0, ay = 0, bx = 0, by = 0, la = 0, lb = 0, c = 0;
    // Unit normals (dy, -dx) / length, kept apart from the width.
    float uay = 0, uax = 0, uby = 0, ubx = 0;

    OffsetEdgePair() = default;
    OffsetEdgePair(GPointType a1, GPointType a2, GPointType b1, GPointType b2)
        : p1(a1), p2(a2), q1(b1), ax(a2.x - a1.x), ay(a2.y - a1.y), bx(b2.x - b1.x), by(b2.y - b1.y)
    {
        la = std::sqrt(ax * ax + ay * ay);
        lb = std::sqrt(bx * bx + by * by);
        c = cross(ax, ay, bx, by);
        if (la > 0) {
            uay = ay / la;
            uax = -ax / la;
        }
        if (lb > 0) {
            uby = by / lb;
            ubx = -bx / lb;
        }
    }

    GPointType Intersect(float width, float limit) const
    {
        // Offsets along (dy, -dx) / length; a zero-length edge has none.
        const float nax = la > 0 ? uay * width : 0, nay = la > 0 ? uax * width : 0;
        const float nbx = lb > 0 ? uby * width : 0, nby = lb > 0 ? ubx * width : 0;
        const GPointType a1{p1.x + nax, p1.y + nay}, a2{p2.x + nax, p2.y + nay};
        const GPointType b1{q1.x + nbx, q1.y + nby};
        if (std::fabs(c) < 0.01f * (la + lb) || c == 0 || !std::isfinite(c)) return la > lb ? a2 : b1;
        const float t = cross(b1.x - a1.x, b1.y - a1.y, bx, by) / c;
        GPointType r{a1.x + ax * t, a1.y + ay * t};
        const float dx = r.x - p2.x, dy = r.y - p2.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        float lim = la > lb ? la : lb;
        if (limit < lim) lim = limit;
        if (d > lim) {
            r.x = p2.x + dx * (lim / d);
            r.y = p2.y + dy * (lim / d);
        }
        return r;
    }
};

}  // namespace

GPointType GEdgeAA::IntersectOffsetEdges(GPointType p1, GPointType p2, GPointType q1, GPointType q2, float width,
                                         float limit)
{
    return OffsetEdgePair(p1, p2, q1, q2).Intersect(width, limit);
}

GPointType GEdgeAA::CalcIntersectionPoint(float width, float limit, unsigned a, unsigned b) const
{
    const EdgeType& ea = edgeOf(int(Fan[a]));
    const EdgeType& eb = edgeOf(int(Fan[b]));
    return IntersectOffsetEdges(pos(ea.v1), pos(ea.v2), pos(eb.v1), pos(eb.v2), width, limit);
}

void GEdgeAA::correctCrossIntersection(unsigned corner, const MeshTriType& tri, unsigned k, unsigned moved)
{
    const GPointType v = pos(corner);
    const GPointType a = pos(tri.out[VertexIdx[k + 1]]);
    const GPointType b = pos(tri.out[VertexIdx[k + 2]]);
    VertexType& nv = Vertices[moved];
    const GPointType n{nv.x, nv.y};
    // The inner side of AB is the corner's side, whatever the winding.
    const float side = cross(b.x - a.x, b.y - a.y, a.x - v.x, a.y - v.y);
    const float nside = cross(b.x - a.x, b.y - a.y, a.x - n.x, a.y - n.y);
    if ((side < 0 ? -nside : nside) >= -0.1f) return;
    const float dx = v.x - n.x, dy = v.y - n.y;
    const float ex = a.x - b.x, ey = a.y - b.y;
    const float c = cross(dx, dy, ex, ey);
    if (std::fabs(c) < 0.01f * (std::fabs(dx) + std::fabs(dy) + std::fabs(ex) + std::fabs(ey))) return;
    // Line N + s (V - N) against line B + u (A - B).
    const float s = cross(b.x - n.x, b.y - n.y, ex, ey) / c;
    const GPointType i{n.x + dx * s, n.y + dy * s};
    nv.x = i.x + (v.x - i.x) * 0.25f;
    nv.y = i.y + (v.y - i.y) * 0.25f;
}

unsigned GEdgeAA::addFringeVertex(GPointType p, unsigned word)
{
    Vertices.PushBack({p.x, p.y, word});
    const unsigned v = Vertices.GetSize() - 1;
    FringeList.PushBack(v);
    return v;
}

void GEdgeAA::addOutTriangle(unsigned a, unsigned b, unsigned c)
{
    Triangles.PushBack({a, b, c});
}

void GEdgeAA::ProcessEdges(float width, int method)
{
    Triangles.Clear();
    buildAdjacencyTable();
    if (!(width < 0)) return;

    unsigned fringeWord = 0x90FFFFFFu;
    if (method == AA_Outline) {
        width *= 2;
        fringeWord = LastStyle | 0x90000000u;
    }
    const float limit = 10 * std::fabs(width);
    auto cornerOfEntering = [](unsigned r) { return VertexIdx[(r & 3) + 1]; };
    auto cornerOfLeaving = [](unsigned r) { return r & 3; };

    for (unsigned t = 0; t < MeshTris.GetSize(); ++t) {
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned corner = MeshTris[t].v[k];
            // Done per fan, not per vertex: where a fill touches itself at a
            // vertex (a bow-tie's crossing, tiles meeting at a corner) the
            // vertex has one fan per lobe, and each needs its fringe.
            if (MeshTris[t].flags[k] & (CornerMoved | CornerFanDone)) continue;
            const bool closed = BuildEdgesFan(int(t * 4 + k));
            const unsigned fanSize = Fan.GetSize();
            MeshTris[t].flags[k] |= CornerFanDone;
            if (fanSize == 0) continue;
            for (unsigned p = 1; p < fanSize; p += 2) MeshTris[Fan[p] >> 2].flags[Fan[p] & 3] |= CornerFanDone;
            if (closed && triStyle(int(Fan[0])) == triStyle(int(Fan[fanSize - 1]))) {
                // Not starting at a style change. Rather than waiting for a
                // start that does (walking the fan again from every corner of
                // a many-triangle vertex), turn it to begin at the first change;
                // the runs are the same. A corner inside one style is never
                // handled from any start.
                unsigned change = 0;
                for (unsigned i = 2; i < fanSize && !change; i += 2)
                    if (triStyle(int(Fan[i])) != triStyle(int(Fan[0]))) change = i;
                if (!change) continue;
                rotateFan(change);
            }

            FringeList.Clear();
            OffsetEdgePair ends;
            if (!closed) {
                const EdgeType& firstEdge = edgeOf(int(Fan[0]));
                const EdgeType& lastEdge = edgeOf(int(Fan[fanSize - 1]));
                ends = OffsetEdgePair(pos(firstEdge.v1), pos(firstEdge.v2), pos(lastEdge.v1), pos(lastEdge.v2));
                const unsigned f = addFringeVertex(ends.Intersect(std::fabs(width), limit), fringeWord);
                const unsigned first = Fan[0], last = Fan[fanSize - 1];
                MeshTris[first >> 2].fringe[cornerOfEntering(first)] = int(f);
                MeshTris[last >> 2].fringe[cornerOfLeaving(last)] = int(f);
            }
            if (method == AA_Fill) {
                const unsigned pairs = fanSize / 2;
                unsigned i = 0;
                while (i < pairs) {
                    const unsigned style = triStyle(int(Fan[2 * i]));
                    unsigned j = i;
                    while (j + 1 < pairs && triStyle(int(Fan[2 * (j + 1)])) == style) ++j;
                    // One run over the whole fan offsets the same edges as its ends.
                    const GPointType at = (!closed && i == 0 && j + 1 == pairs)
                                              ? ends.Intersect(width, limit)
                                              : CalcIntersectionPoint(width, limit, 2 * i, 2 * j + 1);
                    const unsigned nv = addFringeVertex(at, fringeWord);
                    for (unsigned p = i; p <= j; ++p) {
                        const unsigned leaving = Fan[2 * p + 1];
                        MeshTriType& tri = MeshTris[leaving >> 2];
                        const unsigned c = cornerOfLeaving(leaving);
                        correctCrossIntersection(corner, tri, c, nv);
                        tri.out[c] = nv;
                        tri.flags[c] |= CornerMoved;
                    }
                    i = j + 1;
                }
                // Where three or more styles meet, fill the hole between the
                // pulled-back corners, farthest first.
                while (FringeList.GetSize() > 2) {
                    const GPointType cp = pos(corner);
                    const unsigned n = FringeList.GetSize();
                    unsigned far = 0;
                    float farD = -1;
                    for (unsigned m = 0; m < n; ++m) {
                        const GPointType p = pos(FringeList[m]);
                        const float d = (p.x - cp.x) * (p.x - cp.x) + (p.y - cp.y) * (p.y - cp.y);
                        if (d > farD) {
                            farD = d;
                            far = m;
                        }
                    }
                    addOutTriangle(FringeList[(far + n - 1) % n], FringeList[far], FringeList[(far + 1) % n]);
                    for (unsigned m = far; m + 1 < n; ++m) FringeList[m] = FringeList[m + 1];
                    FringeList.PopBack();
                }
            }
            Vertices[corner].style |= FanDone;
        }
    }

    for (unsigned t = 0; t < MeshTris.GetSize(); ++t) {
        MeshTriType& tri = MeshTris[t];
        if (tri.out[0] != tri.out[1] && tri.out[1] != tri.out[2] && tri.out[2] != tri.out[0])
            addOutTriangle(tri.out[0], tri.out[1], tri.out[2]);
        for (unsigned k = 0; k < 3; ++k) Vertices[tri.out[k]].style = (tri.style | Used) & ~Fringe;
        for (unsigned k = 0; k < 3; ++k) {
            if (tri.flags[k] & EdgeBandDone) continue;
            const unsigned k1 = VertexIdx[k + 1];
            if (tri.adj[k] < 0) {
                if (tri.fringe[k] >= 0 && tri.fringe[k1] >= 0) {
                    const unsigned f0 = unsigned(tri.fringe[k]), f1 = unsigned(tri.fringe[k1]);
                    addOutTriangle(tri.out[k], tri.out[k1], f0);
                    addOutTriangle(f0, tri.out[k1], f1);
                }
            } else {
                MeshTriType& nb = MeshTris[unsigned(tri.adj[k]) >> 2];
                const unsigned j = unsigned(tri.adj[k]) & 3;
                if (nb.style != tri.style) {
                    const unsigned nj1 = nb.out[VertexIdx[j + 1]], nj = nb.out[j];
                    addOutTriangle(tri.out[k], tri.out[k1], nj1);
                    addOutTriangle(nj1, tri.out[k1], nj);
                    nb.flags[j] |= EdgeBandDone;
                }
            }
            tri.flags[k] |= EdgeBandDone;
        }
    }

    if (method != AA_Fill) return;

    const unsigned nv = Vertices.GetSize();
    Remap.Clear();
    if (!Remap.Reserve(nv) || !Remap.Resize(nv)) {
        Triangles.Clear();
        return;
    }
    unsigned kept = 0;
    for (unsigned i = 0; i < nv; ++i) {
        if (Vertices[i].style & Used) {
            Remap[i] = kept;
            Vertices[kept++] = Vertices[i];
        } else {
            Remap[i] = 0;
        }
    }
    Vertices.CutAt(kept);
    FirstNewVertex = kept;
    for (unsigned i = 0; i < Triangles.GetSize(); ++i) {
        TriangleType& tr = Triangles[i];
        unsigned v[3] = {Remap[tr.v1], Remap[tr.v2], Remap[tr.v3]};
        for (unsigned k = 0; k < 3; ++k) v[k] = assignStyle(v[k], v[VertexIdx[k + 1]], v[VertexIdx[k + 2]]);
        tr = {v[0], v[1], v[2]};
    }
}

unsigned GEdgeAA::assignStyle(unsigned v, unsigned other1, unsigned other2)
{
    const unsigned word = Vertices[v].style;
    if (!(word & Fringe)) return v;
    const unsigned w1 = Vertices[other1].style;
    const unsigned wanted = ((w1 & Fringe) ? Vertices[other2].style : w1) & StyleMask;
    if ((word & StyleMask) == wanted) return v;
    if (!(word & StyleAssigned)) {
        Vertices[v].style = (word & 0xFF000000u) | StyleAssigned | Used | wanted;
        return v;
    }
    const float x = Vertices[v].x, y = Vertices[v].y;
    for (unsigned i = Vertices.GetSize(); i > FirstNewVertex;) {
        --i;
        const VertexType& c = Vertices[i];
        if ((c.style & StyleMask) == wanted && c.x == x && c.y == y) return i;
    }
    Vertices.PushBack({x, y, (word & 0xFF000000u) | Used | wanted});
    return Vertices.GetSize() - 1;
}

void GEdgeAA::SortTrianglesByStyle()
{
    auto w = [this](unsigned v) { return int(Vertices[v].style); };
    for (unsigned i = 0; i < Triangles.GetSize(); ++i) {
        TriangleType& t = Triangles[i];
        if (w(t.v2) < w(t.v1)) std::swap(t.v1, t.v2);
        if (w(t.v3) < w(t.v2)) std::swap(t.v2, t.v3);
        if (w(t.v2) < w(t.v1)) std::swap(t.v1, t.v2);
    }
    G_QuickSort(Triangles, [&w](const TriangleType& a, const TriangleType& b) {
        if (w(a.v1) != w(b.v1)) return w(a.v1) < w(b.v1);
        if (w(a.v2) != w(b.v2)) return w(a.v2) < w(b.v2);
        return w(a.v3) < w(b.v3);
    });
}
