// The scanline sweep: output vertices and the assembly of monotone polygons.
#include "movieplayer/vector/tessellator.h"

unsigned GTessellator::addEventVertex(const GPointType& p)
{
    if (LastVertex.y < p.y || LastVertex.x < p.x) {
        OutVertices.PushBack(p);
        LastVertex = p;
    }
    return OutVertices.GetSize() - 1;
}

unsigned GTessellator::addEventVertex(const MonoChainType* chain, float y, bool force)
{
    const EdgeType* e = chain->pEdge;
    const GPointType& lo = SrcVertices[e->Lower];
    if (!force && chain->PrevLeftRegion == chain->LeftRegion && chain->PrevRightRegion == chain->RightRegion) {
        if ((chain->Flags & Chain_Event) && lo.y == y) return addEventVertex(lo);
        return NoVertex;
    }
    if (y == lo.y) return addEventVertex(lo);
    const GPointType& up = SrcVertices[e->Upper];
    if ((chain->Flags & Chain_Ended) && y == up.y) return addEventVertex(up);
    const float x = chain->CrossY == y ? chain->CrossX : lo.x + (y - lo.y) * e->Slope;
    if (y <= LastVertex.y) {
        if (x - LastVertex.x > EpsilonX) {
            OutVertices.PushBack(GPointType{x, y});
            LastVertex = GPointType{x, y};
        }
    } else {
        OutVertices.PushBack(GPointType{x, y});
        LastVertex = GPointType{x, y};
    }
    return OutVertices.GetSize() - 1;
}

GTessellator::MonotoneType* GTessellator::startMonotone(unsigned style)
{
    return &Monotones.PushBack(MonotoneType{nullptr, NoVertex, NoVertex, NoVertex, style, nullptr});
}

void GTessellator::startMonotone(ScanChainType* sc, unsigned vertex)
{
    sc->pMonotone = nullptr;
    const unsigned style = sc->pChain->RightRegion;
    if (!GetStyleVisibility(style)) return;
    sc->pMonotone = startMonotone(style);
    growMonotoneAndConnect(sc, vertex);
}

void GTessellator::replaceMonotone(MonotoneType** holder, unsigned style)
{
    if (!GetStyleVisibility(style)) return;
    MonotoneType* m = *holder;
    if (!m) {
        *holder = startMonotone(style);
    } else if (m->Style == style || !m->pFirst) {
        m->Style = style;
    } else {
        // The holder keeps its record; the old content lives on in a new one.
        MonotoneType* moved = startMonotone(0);
        if (moved == m) return;
        *moved = *m;
        *m = MonotoneType{nullptr, NoVertex, NoVertex, NoVertex, style, nullptr};
    }
}

void GTessellator::growMonotone(MonotoneType* m, unsigned value)
{
    if (!m || value == NoVertex) return;
    if (m->Last != NoVertex && MonoVertices[m->Last].Value == value) return;
    const unsigned index = MonoVertices.GetSize();
    MonoVertexType& v = MonoVertices.PushBack(MonoVertexType{value, nullptr});
    if (MonoVertices.GetSize() == index) return;
    if (m->Last != NoVertex)
        MonoVertices[m->Last].pNext = &v;
    else
        m->pFirst = &v;
    m->ThirdLast = m->SecondLast;
    m->SecondLast = m->Last;
    m->Last = index;
}

void GTessellator::growMonotone(MonotoneType* m, unsigned left, unsigned right)
{
    if (left != NoVertex) growMonotone(m, left | SideBit);
    if (right != NoVertex) growMonotone(m, right & ~SideBit);
}

void GTessellator::growMonotoneAndConnect(ScanChainType* sc, unsigned value)
{
    if (!sc || !sc->pMonotone || value == NoVertex) return;
    MonotoneType* m = sc->pMonotone;
    if (!m->pBaseLine) {
        growMonotone(m, value);
    } else if (m->pBaseLine->Y == vertexY(value)) {
        m->pBaseLine->RightVertex = value & ~SideBit;
    } else if (value & SideBit) {
        connectPendingToLeft(sc, value);
    } else {
        connectPendingToRight(sc, value);
    }
}

unsigned GTessellator::lastMonoVertex(const MonotoneType* m) const
{
    return m->Last == NoVertex ? NoVertex : MonoVertices[m->Last].Value;
}

void GTessellator::removeLastMonoVertex(MonotoneType* m)
{
    if (m->Last == NoVertex) return;
    if (m->Last + 1 == MonoVertices.GetSize()) MonoVertices.PopBack();
    m->Last = m->SecondLast;
    m->SecondLast = m->ThirdLast;
    m->ThirdLast = NoVertex;
    if (m->Last != NoVertex)
        MonoVertices[m->Last].pNext = nullptr;
    else
        m->pFirst = nullptr;
}

unsigned GTessellator::pendingMonotoneStyle(const PendingEndType* e) const
{
    return e->pMonotone ? e->pMonotone->Style : 0;
}

void GTessellator::addPendingEnd(ScanChainType* left, ScanChainType* ending, float y)
{
    if (!left || !left->pMonotone || !GetStyleVisibility(left->pMonotone->Style)) return;
    MonotoneType* m = left->pMonotone;
    if (!m->pBaseLine) {
        BaseLineType& b = BaseLines.PushBack(BaseLineType{y, ending->pChain->PrevLeftRegion, left->Vertex, NoVertex,
                                                          PendingEnds.GetSize(), 0, -1});
        if (BaseLines.Failed()) return;
        m->pBaseLine = &b;
    }
    PendingEnds.PushBack(PendingEndType{ending->Vertex, ending->pMonotone});
    ++m->pBaseLine->Count;
}

void GTessellator::releaseBaseLine(BaseLineType* b)
{
    if (!BaseLines.IsEmpty() && b == &BaseLines.Back()) {
        PendingEnds.CutAt(b->First);
        BaseLines.PopBack();
    }
}

int GTessellator::nextChainInBundle(unsigned i, unsigned j, unsigned v) const
{
    const bool hasP = i < PrevScan.GetSize(), hasC = j < CurScan.GetSize();
    if (hasP && hasC && PrevScan[i].Vertex == CurScan[j].Vertex) return 0;
    if (hasC && CurScan[j].Vertex == v) return 2;
    if (hasP && PrevScan[i].Vertex == v) return 3;
    return 0;
}

GTessellator::ScanChainType* GTessellator::bundleLeftHolder(ScanChainType* po, const BaseLineType& bundle)
{
    return bundle.Previous < 0 ? po : &CurScan[unsigned(bundle.Previous)];
}

// A region of style `style` now held by `holder`, inside a monotone of style s0.
void GTessellator::applyRegionStyle(MonotoneType** holder, unsigned s0, unsigned style, unsigned left, unsigned right)
{
    if (s0 == style && *holder) return;
    if (!GetStyleVisibility(style)) {
        *holder = nullptr;
        return;
    }
    replaceMonotone(holder, style);
    growMonotone(*holder, left, right);
}

void GTessellator::connectStarting(ScanChainType* po, BaseLineType& bundle)
{
    if (!po || !po->pMonotone) {
        bundle.Count = 0;
        return;
    }
    MonotoneType* m = po->pMonotone;
    bundle.LeftVertex = bundle.RightVertex = NoVertex;
    for (int k = 0; k < 2; ++k) {
        const unsigned last = lastMonoVertex(m);
        if (last == NoVertex || !(vertexY(last) >= bundle.Y)) break;
        if (last & SideBit)
            bundle.LeftVertex = last & ~SideBit;
        else
            bundle.RightVertex = last;
        removeLastMonoVertex(m);
    }
    if (m->pBaseLine) {
        connectStartingToPending(po, bundle);
        bundle.Count = 0;
        return;
    }
    unsigned v = lastMonoVertex(m);
    if (!m->pFirst) {
        if (bundle.RightVertex != NoVertex) {
            v = bundle.RightVertex;
            bundle.RightVertex = NoVertex;
            growMonotone(m, v);
        } else if (bundle.LeftVertex != NoVertex) {
            v = bundle.LeftVertex;
            bundle.LeftVertex = NoVertex;
            growMonotone(m, v);
        }
    }
    if (v != NoVertex && (v & SideBit))
        connectStartingToLeft(po, bundle, v & ~SideBit);
    else
        connectStartingToRight(po, bundle, v);
    bundle.Count = 0;
}

void GTessellator::connectStartingToRight(ScanChainType* po, BaseLineType& bundle, unsigned v)
{
    MonotoneType* m = po->pMonotone;
    const unsigned s0 = m->Style;
    const unsigned n = bundle.Count;
    auto vertexOf = [&](unsigned k) {  // boundary k: S(k) for k = 1..n, the bundle's right for n + 1
        return k <= n ? CurScan[bundle.First + k - 1].Vertex : bundle.RightVertex;
    };
    growMonotone(m, bundle.LeftVertex, vertexOf(1));
    if (s0 != bundle.Style) {
        if (!GetStyleVisibility(bundle.Style)) {
            po->pMonotone = nullptr;
        } else {
            ScanChainType* holder = bundleLeftHolder(po, bundle);
            replaceMonotone(&holder->pMonotone, bundle.Style);
            growMonotone(holder->pMonotone, bundle.LeftVertex, vertexOf(1));
        }
    }
    for (unsigned k = 1; k <= n; ++k) {
        ScanChainType& sk = CurScan[bundle.First + k - 1];
        const unsigned left = vertexOf(k), right = vertexOf(k + 1);
        if (left != right) {
            replaceMonotone(&sk.pMonotone, s0);
            if (v != NoVertex) growMonotone(sk.pMonotone, v, v);
            growMonotone(sk.pMonotone, left, right);
        }
        applyRegionStyle(&sk.pMonotone, s0, sk.pChain->RightRegion, left, right);
    }
}

void GTessellator::connectStartingToLeft(ScanChainType* po, BaseLineType& bundle, unsigned v)
{
    MonotoneType* m = po->pMonotone;
    const unsigned s0 = m->Style;
    const unsigned n = bundle.Count;
    auto vertexOf = [&](unsigned k) {
        return k == 0 ? bundle.LeftVertex : k <= n ? CurScan[bundle.First + k - 1].Vertex : bundle.RightVertex;
    };
    // M's content continues at the right end of the bundle.
    MonotoneType* old = startMonotone(0);
    if (old == m) return;
    *old = *m;
    *m = MonotoneType{nullptr, NoVertex, NoVertex, NoVertex, s0, nullptr};
    // R0, held by M itself.
    {
        const unsigned left = vertexOf(0), right = vertexOf(1);
        if (left != right) {
            growMonotone(m, v, v);
            growMonotone(m, left, right);
        }
        if (s0 != bundle.Style) {
            if (!GetStyleVisibility(bundle.Style)) {
                po->pMonotone = nullptr;
            } else {
                ScanChainType* holder = bundleLeftHolder(po, bundle);
                replaceMonotone(&holder->pMonotone, bundle.Style);
                growMonotone(holder->pMonotone, left, right);
            }
        }
    }
    for (unsigned k = 1; k <= n; ++k) {
        ScanChainType& sk = CurScan[bundle.First + k - 1];
        const unsigned left = vertexOf(k), right = vertexOf(k + 1);
        if (k < n) {
            if (left != right) {
                replaceMonotone(&sk.pMonotone, s0);
                growMonotone(sk.pMonotone, v, v);
                growMonotone(sk.pMonotone, left, right);
            }
        } else {
            sk.pMonotone = old;
            growMonotone(old, left, right);
        }
        applyRegionStyle(&sk.pMonotone, s0, sk.pChain->RightRegion, left, right);
    }
}

void GTessellator::connectStartingToPending(ScanChainType* po, BaseLineType& bundle)
{
    MonotoneType* m = po->pMonotone;
    const unsigned s0 = m->Style;
    BaseLineType* b = m->pBaseLine;
    m->pBaseLine = nullptr;
    const unsigned pm = b->Count, n = bundle.Count;
    if (pm == 0) {
        releaseBaseLine(b);
        return;
    }
    PendingEndType first{b->LeftVertex, m};
    auto pending = [&](unsigned k) -> PendingEndType* {  // holder of P(k)
        return k == 0 ? &first : &PendingEnds[b->First + k - 1];
    };
    auto pLeft = [&](unsigned k) { return k == 0 ? b->LeftVertex : PendingEnds[b->First + k - 1].Vertex; };
    auto pRight = [&](unsigned k) { return k < pm ? PendingEnds[b->First + k].Vertex : b->RightVertex; };
    auto rLeft = [&](unsigned k) { return k == 0 ? bundle.LeftVertex : CurScan[bundle.First + k - 1].Vertex; };
    auto rRight = [&](unsigned k) { return k < n ? CurScan[bundle.First + k].Vertex : bundle.RightVertex; };
    auto startHolder = [&](unsigned k) -> MonotoneType** {
        return k == 0 ? &bundleLeftHolder(po, bundle)->pMonotone : &CurScan[bundle.First + k - 1].pMonotone;
    };
    auto rStyle = [&](unsigned k) { return k == 0 ? bundle.Style : CurScan[bundle.First + k - 1].pChain->RightRegion; };

    const unsigned lastPair = n <= pm ? pm : pm - 1;
    for (unsigned k = 0; k <= lastPair; ++k) {
        const unsigned r = k < n ? k : n;
        const unsigned pl = pLeft(k), pr = pRight(k), rl = rLeft(r), rr = rRight(r);
        // Empty: no vertex at either end; missing: one end absent.
        const bool pEmpty = pl == NoVertex && pr == NoVertex, rEmpty = rl == NoVertex && rr == NoVertex;
        const bool pMissing = pl == NoVertex || pr == NoVertex, rMissing = rl == NoVertex || rr == NoVertex;
        if ((pEmpty && rMissing) || (rEmpty && pMissing) || (pEmpty && rEmpty)) continue;
        PendingEndType* holder = pending(k);
        const unsigned style = k == 0 ? b->Style : pendingMonotoneStyle(holder);
        if (style != s0 || !holder->pMonotone) {
            replaceMonotone(&holder->pMonotone, s0);
            growMonotone(holder->pMonotone, pl, pr);
        }
        growMonotone(holder->pMonotone, rl, rr);
        MonotoneType** sh = startHolder(r);
        *sh = holder->pMonotone;
        applyRegionStyle(sh, s0, rStyle(r), rl, rr);
    }
    if (n > pm) {
        PendingEndType* em = pending(pm);
        MonotoneType* moved = nullptr;
        if (em->pMonotone && em->pMonotone->Style == s0) {
            moved = startMonotone(0);
            *moved = *em->pMonotone;
            *em->pMonotone = MonotoneType{nullptr, NoVertex, NoVertex, NoVertex, s0, nullptr};
        }
        const unsigned e = em->Vertex != NoVertex ? em->Vertex : pLeft(pm - 1);
        for (unsigned k = pm; k < n; ++k) {
            const unsigned rl = rLeft(k), rr = rRight(k);
            MonotoneType** sh = startHolder(k);
            if (rl != rr) {
                replaceMonotone(sh, s0);
                growMonotone(*sh, e, e);
                growMonotone(*sh, rl, rr);
            }
            applyRegionStyle(sh, s0, rStyle(k), rl, rr);
        }
        MonotoneType** sh = startHolder(n);
        if (moved) {
            *sh = moved;
        } else {
            *sh = startMonotone(s0);
            growMonotone(*sh, pLeft(pm), pRight(pm));
        }
        growMonotone(*sh, rLeft(n), rRight(n));
        applyRegionStyle(sh, s0, rStyle(n), rLeft(n), rRight(n));
    }
    releaseBaseLine(b);
}

void GTessellator::connectPendingToLeft(ScanChainType* sc, unsigned v)
{
    MonotoneType* m = sc->pMonotone;
    BaseLineType* b = m->pBaseLine;
    m->pBaseLine = nullptr;
    const unsigned s0 = m->Style, pm = b->Count;
    const unsigned vi = v & ~SideBit;
    if (pm == 0) {
        releaseBaseLine(b);
        growMonotone(m, v);
        return;
    }
    if (b->LeftVertex != PendingEnds[b->First].Vertex) {
        growMonotone(m, PendingEnds[b->First].Vertex & ~SideBit);
        growMonotone(m, vi, vi);
    }
    for (unsigned k = 1; k <= pm; ++k) {
        PendingEndType& ek = PendingEnds[b->First + k - 1];
        const unsigned left = ek.Vertex, right = k < pm ? PendingEnds[b->First + k].Vertex : b->RightVertex;
        if (left == right) continue;
        if (!ek.pMonotone || ek.pMonotone->Style != s0) {
            ek.pMonotone = startMonotone(s0);
            growMonotone(ek.pMonotone, left, right);
        }
        if (k < pm) {
            growMonotone(ek.pMonotone, vi, vi);
        } else {
            sc->pMonotone = ek.pMonotone;
            growMonotone(ek.pMonotone, vi | SideBit);
        }
    }
    releaseBaseLine(b);
}

void GTessellator::connectPendingToRight(ScanChainType* sc, unsigned v)
{
    MonotoneType* m = sc->pMonotone;
    BaseLineType* b = m->pBaseLine;
    m->pBaseLine = nullptr;
    const unsigned s0 = m->Style, pm = b->Count;
    if (pm > 0) growMonotone(m, PendingEnds[b->First].Vertex & ~SideBit);
    growMonotone(m, v);
    for (unsigned k = 1; k <= pm; ++k) {
        PendingEndType& ek = PendingEnds[b->First + k - 1];
        const unsigned left = ek.Vertex, right = k < pm ? PendingEnds[b->First + k].Vertex : b->RightVertex;
        if (left == right) continue;
        if (!ek.pMonotone || ek.pMonotone->Style != s0) {
            ek.pMonotone = startMonotone(s0);
            growMonotone(ek.pMonotone, left, right);
        }
        growMonotone(ek.pMonotone, v, v);
    }
    releaseBaseLine(b);
}

void GTessellator::sweepScanbeam(Growable<MonoChainType*>& list, float y)
{
    CurScan.Resize(0);
    for (unsigned i = 0; i < list.GetSize(); ++i) {
        list[i]->Position = i;
        if (list[i]->Flags & Chain_Visible) CurScan.PushBack(ScanChainType{list[i], nullptr, NoVertex});
    }
    const unsigned np = PrevScan.GetSize(), nc = CurScan.GetSize();

    // Vertex pass.
    {
        unsigned i = 0, j = 0;
        while (i < np && j < nc) {
            const unsigned pp = PrevScan[i].pChain->Position, cp = CurScan[j].pChain->Position;
            if (pp == cp) {
                const unsigned v = addEventVertex(CurScan[j].pChain, y, false);
                PrevScan[i++].Vertex = v;
                CurScan[j++].Vertex = v;
            } else if (cp < pp) {
                CurScan[j].Vertex = addEventVertex(CurScan[j].pChain, y, true);
                ++j;
            } else {
                PrevScan[i].Vertex = addEventVertex(PrevScan[i].pChain, y, true);
                ++i;
            }
        }
        for (; i < np; ++i) PrevScan[i].Vertex = addEventVertex(PrevScan[i].pChain, y, true);
        for (; j < nc; ++j) CurScan[j].Vertex = addEventVertex(CurScan[j].pChain, y, true);
    }

    // Connection pass.
    unsigned i = 0, j = 0;
    ScanChainType* pc = nullptr;
    ScanChainType* po = nullptr;
    BaseLineType bundle{y, 0, NoVertex, NoVertex, 0, 0, -1};
    int prevIndex = -1;
    for (;;) {
        if (i >= np && j >= nc) break;
        if (i >= np) {
            for (; j < nc; ++j) {
                ScanChainType* c = &CurScan[j];
                growMonotoneAndConnect(pc, c->Vertex);
                startMonotone(c, c->Vertex | SideBit);
                pc = c;
            }
            break;
        }
        if (j >= nc) {
            for (; i < np; ++i) {
                ScanChainType* p = &PrevScan[i];
                growMonotoneAndConnect(po, p->Vertex);
                growMonotoneAndConnect(p, p->Vertex | SideBit);
                if (bundle.Count) connectStarting(po, bundle);
                addPendingEnd(pc, p, y);
                prevIndex = -1;
                po = p;
            }
            break;
        }
        ScanChainType* p = &PrevScan[i];
        ScanChainType* c = &CurScan[j];
        if (p->Vertex == c->Vertex) {
            const unsigned v = p->Vertex;
            if (v == NoVertex) {
                if (bundle.Count) connectStarting(po, bundle);
                c->pMonotone = p->pMonotone;
            } else {
                growMonotoneAndConnect(po, v);
                growMonotoneAndConnect(pc, v);
                if (bundle.Count) connectStarting(po, bundle);
                for (;;) {
                    const int r = nextChainInBundle(i + 1, j + 1, v);
                    if (r == 2) {
                        c = &CurScan[j];
                        startMonotone(c, v | SideBit);
                        growMonotoneAndConnect(c, v);
                        pc = c;
                        ++j;
                    } else if (r == 3) {
                        p = &PrevScan[i];
                        growMonotoneAndConnect(p, v | SideBit);
                        growMonotoneAndConnect(p, v);
                        ++i;
                    } else {
                        break;
                    }
                }
                p = &PrevScan[i];
                c = &CurScan[j];
                growMonotoneAndConnect(p, v | SideBit);
                if (p->pChain->PrevRightRegion == c->pChain->RightRegion) {
                    growMonotoneAndConnect(pc, v);
                    c->pMonotone = p->pMonotone;
                } else {
                    startMonotone(c, v | SideBit);
                }
            }
            pc = c;
            po = p;
            prevIndex = int(j);
            ++i;
            ++j;
        } else if (c->pChain->Position < p->pChain->Position) {
            if (!po || !po->pMonotone || !GetStyleVisibility(po->pMonotone->Style)) {
                growMonotoneAndConnect(pc, c->Vertex);
                startMonotone(c, c->Vertex | SideBit);
            } else {
                if (bundle.Count == 0) {
                    bundle.Style = c->pChain->LeftRegion;
                    bundle.First = j;
                    bundle.Previous = prevIndex;
                }
                ++bundle.Count;
            }
            if (pc && pc->pMonotone && pc->pMonotone->pBaseLine && pc->pMonotone->pBaseLine->Y == y)
                pc->pMonotone->pBaseLine->RightVertex = c->Vertex;
            pc = c;
            ++j;
        } else {
            growMonotoneAndConnect(po, p->Vertex);
            growMonotoneAndConnect(p, p->Vertex | SideBit);
            if (bundle.Count) connectStarting(po, bundle);
            addPendingEnd(pc, p, y);
            prevIndex = -1;
            po = p;
            ++i;
        }
    }

    PrevScan.Resize(nc);
    for (unsigned k = 0; k < nc; ++k) PrevScan[k] = CurScan[k];
    for (unsigned k = 0; k < list.GetSize(); ++k) {
        list[k]->PrevLeftRegion = list[k]->LeftRegion;
        list[k]->PrevRightRegion = list[k]->RightRegion;
    }
}
