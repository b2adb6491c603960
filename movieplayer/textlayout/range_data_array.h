#pragma once

// Sorted, non-overlapping ranges that each carry a value: the format runs of a
// paragraph. Gaps are allowed. Setting and removing stretches split, shrink and
// merge ranges; neighbours that touch and hold equal data become one range.

#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/refcount.h"

// Range data compare by value; counted pointers by the object they hold, which
// for interned formats means equal formats.
template <class T>
bool GRangeDataEqual(const T& a, const T& b)
{
    return a == b;
}
template <class T>
bool GRangeDataEqual(const GPtr<T>& a, const GPtr<T>& b)
{
    return a.GetPtr() == b.GetPtr();
}

struct GRange {
    int32_t Index = 0;
    uint32_t Length = 0;

    GRange() = default;
    GRange(int32_t index, uint32_t length) : Index(index), Length(length) {}
    int32_t FirstIndex() const { return Index; }
    int32_t LastIndex() const { return int32_t(int64_t(Index) + int64_t(Length) - 1); }
    int32_t NextIndex() const { return int32_t(int64_t(Index) + int64_t(Length)); }
    bool Contains(int32_t pos) const { return pos >= Index && int64_t(pos) < int64_t(Index) + int64_t(Length); }
};

template <class T>
struct GRangeData : GRange {
    T Data{};

    GRangeData() = default;
    GRangeData(int32_t index, uint32_t length, const T& data) : GRange(index, length), Data(data) {}
};

template <class T, class ArrayType = GArray<GRangeData<T>>>
class GRangeDataArray {
public:
    using RangeType = GRangeData<T>;

    class Iterator {
    public:
        Iterator() = default;
        Iterator(GRangeDataArray* a, int i) : pArray(a), Index(i) {}
        bool IsFinished() const { return !pArray || Index < 0 || unsigned(Index) >= pArray->Count(); }
        RangeType& operator*() const { return pArray->Ranges[unsigned(Index)]; }
        RangeType* operator->() const { return &pArray->Ranges[unsigned(Index)]; }
        Iterator& operator++()
        {
            ++Index;
            return *this;
        }
        Iterator& operator--()
        {
            --Index;
            return *this;
        }
        int GetIndex() const { return Index; }
        void InsertBefore(const RangeType& r) { pArray->Ranges.InsertAt(unsigned(Index), r); }
        void InsertAfter(const RangeType& r) { pArray->Ranges.InsertAt(unsigned(Index + 1), r); }
        void Remove() { pArray->Ranges.RemoveAt(unsigned(Index)); }

    private:
        GRangeDataArray* pArray = nullptr;
        int Index = 0;
    };

    unsigned Count() const { return Ranges.GetSize(); }
    bool IsEmpty() const { return Ranges.IsEmpty(); }
    const RangeType& operator[](unsigned i) const { return Ranges[i]; }
    RangeType& operator[](unsigned i) { return Ranges[i]; }
    void RemoveAll() { Ranges.Clear(); }
    // The kernel array sizes itself (a quarter of slack as it grows), so a
    // reserve is only a hint.
    bool Reserve(unsigned) { return true; }
    bool Append(const RangeType& r) { return Ranges.PushBack(r); }

    Iterator Begin() { return Iterator(this, 0); }
    Iterator GetIteratorAt(int i) { return Iterator(this, i); }
    // The nearest range, clamped to the last index.
    Iterator GetIteratorByNearestIndex(int32_t pos)
    {
        int i = FindNearestRangeIndex(pos);
        if (Count() > 0 && unsigned(i) >= Count()) i = int(Count()) - 1;
        return Iterator(this, i);
    }

    // A range that contains pos or ends exactly at pos (on the boundary of two
    // touching ranges, the one that ends there), else the last range that ends
    // before pos, or 0 when pos precedes every range.
    int FindNearestRangeIndex(int32_t pos) const;

    void SetRange(const RangeType& r);
    void SetRange(int32_t index, uint32_t length, const T& data) { SetRange(RangeType(index, length, data)); }
    // Cuts [pos, pos + count) out of the position space; later ranges move down.
    void RemoveRange(int32_t pos, int32_t count);
    // Removes the data of [pos, pos + count) without moving anything.
    void ClearRange(int32_t pos, int32_t count);
    // Makes room for count new positions at pos.
    void ExpandRange(int32_t pos, uint32_t count);

private:
    // Distance of r from pos: 0 when r ends exactly at pos, negative when it
    // ends before, positive when it begins after; hit when r contains pos.
    static int64_t Distance(const RangeType& r, int32_t pos, bool* hit)
    {
        *hit = false;
        if (pos < r.Index) return int64_t(r.Index) - pos;
        if (r.Contains(pos)) {
            *hit = true;
            return 0;
        }
        return int64_t(r.Index) + int64_t(r.Length) - pos;
    }
    static bool HitOrEnds(const RangeType& r, int32_t pos)
    {
        bool hit;
        const int64_t d = Distance(r, pos, &hit);
        return hit || d == 0;
    }
    static int64_t Cut(int32_t pos, int32_t count) { return count < 0 ? int64_t(0x7FFFFFFF) - pos : int64_t(count); }
    // Removes [pos, end) from every range; with shift, later ranges move down.
    void CutOut(int64_t pos, int64_t end, bool shift);
    void MergeAround(unsigned i);

    ArrayType Ranges;
};

template <class T, class A>
int GRangeDataArray<T, A>::FindNearestRangeIndex(int32_t pos) const
{
    const unsigned n = Ranges.GetSize();
    if (n == 0) return 0;
    const RangeType* r = Ranges.GetDataPtr();
    auto end = [r](unsigned i) { return int64_t(r[i].Index) + int64_t(r[i].Length); };
    // j: the first range that reaches pos (range ends grow with the index).
    unsigned j;
    if (end(n - 1) < pos) return int(n - 1);  // every range ends before pos
    if (end(0) >= pos) {
        j = 0;
    } else {
        // Runs spread over the text about evenly: start where pos would lie,
        // gallop out to a bracket, then bisect it. Uneven runs cost at most
        // twice a plain bisection.
        const int64_t first = r[0].Index, span = end(n - 1) - first;
        int64_t g = span > 0 ? (int64_t(pos) - first) * int64_t(n) / span : 0;
        if (g < 0) g = 0;
        if (g > int64_t(n) - 1) g = int64_t(n) - 1;
        int64_t lo, hi;  // end(lo) < pos <= end(hi)
        if (end(unsigned(g)) >= pos) {
            hi = g;
            int64_t step = 1;
            lo = hi - step;
            while (lo > 0 && end(unsigned(lo)) >= pos) {
                hi = lo;
                step *= 2;
                lo = hi - step;
            }
            if (lo < 0) lo = 0;
        } else {
            lo = g;
            int64_t step = 1;
            hi = lo + step;
            while (hi < int64_t(n) - 1 && end(unsigned(hi)) < pos) {
                lo = hi;
                step *= 2;
                hi = lo + step;
            }
            if (hi > int64_t(n) - 1) hi = int64_t(n) - 1;
        }
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (end(unsigned(mid)) < pos)
                lo = mid;
            else
                hi = mid;
        }
        j = unsigned(hi);
    }
    if (r[j].Index <= pos) return int(j);  // contains pos, or ends exactly at it
    return j > 0 ? int(j - 1) : 0;         // pos lies in a gap
}

template <class T, class A>
void GRangeDataArray<T, A>::SetRange(const RangeType& r)
{
    if (r.Length == 0) return;
    if (Ranges.IsEmpty()) {
        Ranges.PushBack(r);
        return;
    }
    unsigned ci = unsigned(FindNearestRangeIndex(r.Index));
    unsigned ri;  // where r ends up
    RangeType& c = Ranges[ci];
    const int64_t cEnd = int64_t(c.Index) + c.Length;
    const int64_t rEnd = int64_t(r.Index) + r.Length;
    if (r.Index < c.Index) {
        Ranges.InsertAt(ci, r);
        ri = ci;
    } else if (r.Index < cEnd && cEnd >= rEnd) {
        if (r.Index == c.Index) {
            c.Index = int32_t(rEnd);
            c.Length -= r.Length;
            if (c.Length == 0) {
                c = r;
            } else {
                Ranges.InsertAt(ci, r);
            }
            ri = ci;
        } else if (rEnd < cEnd) {
            RangeType tail(int32_t(rEnd), uint32_t(cEnd - rEnd), c.Data);
            c.Length = uint32_t(r.Index - c.Index);
            Ranges.InsertAt(ci + 1, r);
            Ranges.InsertAt(ci + 2, tail);
            ri = ci + 1;
        } else {
            c.Length = uint32_t(r.Index - c.Index);
            Ranges.InsertAt(ci + 1, r);
            ri = ci + 1;
        }
    } else if (r.Index < cEnd) {
        c.Length = uint32_t(r.Index - c.Index);
        Ranges.InsertAt(ci + 1, r);
        ri = ci + 1;
    } else {
        Ranges.InsertAt(ci + 1, r);
        ri = ci + 1;
    }
    // Ranges after r that it covers go; one it overlaps loses its head.
    while (ri + 1 < Ranges.GetSize()) {
        RangeType& next = Ranges[ri + 1];
        if (next.Index >= rEnd) break;
        const int64_t nextEnd = int64_t(next.Index) + next.Length;
        if (nextEnd <= rEnd) {
            Ranges.RemoveAt(ri + 1);
            continue;
        }
        next.Length = uint32_t(nextEnd - rEnd);
        next.Index = int32_t(rEnd);
        break;
    }
    MergeAround(ri);
}

template <class T, class A>
void GRangeDataArray<T, A>::MergeAround(unsigned i)
{
    // An emptied neighbour goes first, so that the range behind it can still
    // merge: a cut-down run of length 0 must not keep two equal runs apart.
    while (i > 0 && Ranges[i - 1].Length == 0) {
        Ranges.RemoveAt(i - 1);
        --i;
    }
    if (i > 0) {
        RangeType& prev = Ranges[i - 1];
        if (prev.NextIndex() == Ranges[i].Index && GRangeDataEqual(prev.Data, Ranges[i].Data)) {
            prev.Length += Ranges[i].Length;
            Ranges.RemoveAt(i);
            --i;
        }
    }
    while (i + 1 < Ranges.GetSize() && Ranges[i + 1].Length == 0) Ranges.RemoveAt(i + 1);
    if (i + 1 < Ranges.GetSize()) {
        RangeType& next = Ranges[i + 1];
        if (Ranges[i].NextIndex() == next.Index && GRangeDataEqual(Ranges[i].Data, next.Data)) {
            Ranges[i].Length += next.Length;
            Ranges.RemoveAt(i + 1);
        }
    }
}

template <class T, class A>
void GRangeDataArray<T, A>::CutOut(int64_t pos, int64_t end, bool shift)
{
    const int64_t count = end - pos;
    // Skip the ranges that end at or before the stretch (ends never decrease
    // along the array, so a bisection finds the first that does not).
    unsigned i = 0;
    for (unsigned hi = Ranges.GetSize(); i < hi;) {
        const unsigned mid = i + (hi - i) / 2;
        if (int64_t(Ranges[mid].Index) + Ranges[mid].Length <= pos)
            i = mid + 1;
        else
            hi = mid;
    }
    const unsigned before = i;  // first range touching or after the stretch
    while (i < Ranges.GetSize()) {
        RangeType& r = Ranges[i];
        const int64_t rStart = r.Index, rEnd = int64_t(r.Index) + r.Length;
        if (rStart >= end) break;
        if (rStart < pos && rEnd > end) {
            if (shift) {
                r.Length = uint32_t(r.Length - count);
            } else {
                // A gap opens inside: head and tail remain.
                RangeType tail(int32_t(end), uint32_t(rEnd - end), r.Data);
                r.Length = uint32_t(pos - rStart);
                Ranges.InsertAt(i + 1, tail);
                i += 2;
                continue;
            }
            ++i;
            continue;
        }
        if (rStart < pos) {  // keeps its head
            r.Length = uint32_t(pos - rStart);
            ++i;
            continue;
        }
        if (rEnd > end) {  // keeps its tail
            r.Length = uint32_t(rEnd - end);
            r.Index = int32_t(end);
            ++i;
            continue;
        }
        Ranges.RemoveAt(i);
    }
    if (shift) {
        for (unsigned k = before; k < Ranges.GetSize(); ++k)
            if (Ranges[k].Index >= end) Ranges[k].Index = int32_t(Ranges[k].Index - count);
        // What was on either side of the stretch may now touch.
        unsigned k = before;
        if (k > 0) --k;
        for (unsigned stop = k + 2; k + 1 < Ranges.GetSize() && k < stop; ++k) {
            RangeType& a = Ranges[k];
            RangeType& b = Ranges[k + 1];
            if (a.NextIndex() == b.Index && GRangeDataEqual(a.Data, b.Data)) {
                a.Length += b.Length;
                Ranges.RemoveAt(k + 1);
                break;
            }
        }
    }
}

template <class T, class A>
void GRangeDataArray<T, A>::RemoveRange(int32_t pos, int32_t count)
{
    const int64_t n = Cut(pos, count);
    if (Ranges.IsEmpty() || n <= 0) return;
    CutOut(pos, int64_t(pos) + n, true);
}

template <class T, class A>
void GRangeDataArray<T, A>::ClearRange(int32_t pos, int32_t count)
{
    const int64_t n = Cut(pos, count);
    if (Ranges.IsEmpty() || n <= 0) return;
    CutOut(pos, int64_t(pos) + n, false);
}

template <class T, class A>
void GRangeDataArray<T, A>::ExpandRange(int32_t pos, uint32_t count)
{
    if (Ranges.IsEmpty() || count == 0) return;
    const unsigned ni = unsigned(FindNearestRangeIndex(pos));
    unsigned firstMoved;
    if (HitOrEnds(Ranges[ni], pos)) {
        Ranges[ni].Length += count;
        firstMoved = ni + 1;
    } else if (pos < Ranges[ni].Index) {
        firstMoved = ni;  // pos precedes every range
    } else {
        firstMoved = ni + 1;
    }
    for (unsigned k = firstMoved; k < Ranges.GetSize(); ++k)
        Ranges[k].Index = int32_t(int64_t(Ranges[k].Index) + count);
}
