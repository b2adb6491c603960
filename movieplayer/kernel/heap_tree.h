#pragma once

#include <cstdint>

// Intrusive digital (bitwise) tree. A node sits in the first free slot on the
// path of its key's bits, most significant first, so depth is bounded by the
// key width and no rebalancing is needed. Equal keys share one tree position;
// with Acc::kRing the later ones hang on a ring through the accessor's ring
// links. Acc supplies Parent(n), Child(n, i), Key(n) and, for rings, Prev(n)
// and Next(n).
template <class Node, class Acc>
class GHeapDigitalTree {
public:
    Node* Root = nullptr;
    int TopBit = 63;  // highest key bit that can differ between nodes

    bool IsEmpty() const { return Root == nullptr; }

    // True when n occupies a tree position (rather than only a ring slot).
    bool IsTreeNode(Node* n) const { return Acc::Parent(n) != nullptr || Root == n; }

    void Insert(Node* n)
    {
        Acc::Child(n, 0) = Acc::Child(n, 1) = nullptr;
        if constexpr (Acc::kRing) Acc::Prev(n) = Acc::Next(n) = n;
        Acc::Parent(n) = nullptr;
        if (!Root) {
            Root = n;
            return;
        }
        const uintptr_t key = Acc::Key(n);
        Node* t = Root;
        for (int b = TopBit;; --b) {
            if (Acc::Key(t) == key) {
                if constexpr (Acc::kRing) {
                    // Newest right after the tree node: taken first.
                    Node* next = Acc::Next(t);
                    Acc::Next(t) = n;
                    Acc::Prev(n) = t;
                    Acc::Next(n) = next;
                    Acc::Prev(next) = n;
                }
                return;
            }
            Node*& c = Acc::Child(t, Dir(key, b));
            if (!c) {
                c = n;
                Acc::Parent(n) = t;
                return;
            }
            t = c;
        }
    }

    void Remove(Node* n)
    {
        if constexpr (Acc::kRing) {
            if (Acc::Next(n) != n) {
                Node* next = Acc::Next(n);
                Node* prev = Acc::Prev(n);
                Acc::Next(prev) = next;
                Acc::Prev(next) = prev;
                if (IsTreeNode(n)) Replace(n, next);
                return;
            }
        }
        Node* r = nullptr;
        if (Acc::Child(n, 0) || Acc::Child(n, 1)) {
            // Any leaf below n keeps n's key prefix, so it may take n's place.
            Node** rp = Acc::Child(n, 1) ? &Acc::Child(n, 1) : &Acc::Child(n, 0);
            r = *rp;
            for (;;) {
                if (Acc::Child(r, 1))
                    rp = &Acc::Child(r, 1);
                else if (Acc::Child(r, 0))
                    rp = &Acc::Child(r, 0);
                else
                    break;
                r = *rp;
            }
            *rp = nullptr;
            Acc::Child(r, 0) = Acc::Child(n, 0);
            Acc::Child(r, 1) = Acc::Child(n, 1);
            if (Acc::Child(r, 0)) Acc::Parent(Acc::Child(r, 0)) = r;
            if (Acc::Child(r, 1)) Acc::Parent(Acc::Child(r, 1)) = r;
        }
        Node* p = Acc::Parent(n);
        if (r) Acc::Parent(r) = p;
        if (!p)
            Root = r;
        else if (Acc::Child(p, 0) == n)
            Acc::Child(p, 0) = r;
        else
            Acc::Child(p, 1) = r;
        Acc::Parent(n) = nullptr;
    }

    Node* FindExact(uintptr_t key) const
    {
        Node* t = Root;
        for (int b = TopBit; t; --b) {
            if (Acc::Key(t) == key) return t;
            t = Acc::Child(t, Dir(key, b));
        }
        return nullptr;
    }

    // Tree node with the smallest key >= key, or null.
    Node* FindSmallestGE(uintptr_t key) const
    {
        Node* best = nullptr;
        Node* right = nullptr;  // deepest subtree passed on the right: all keys above key
        Node* t = Root;
        for (int b = TopBit; t; --b) {
            const uintptr_t k = Acc::Key(t);
            if (k >= key && (!best || k < Acc::Key(best))) {
                best = t;
                if (k == key) return t;
            }
            const int dir = Dir(key, b);
            if (dir == 0 && Acc::Child(t, 1)) right = Acc::Child(t, 1);
            t = Acc::Child(t, dir);
        }
        for (t = right; t; t = Acc::Child(t, 0) ? Acc::Child(t, 0) : Acc::Child(t, 1)) {
            const uintptr_t k = Acc::Key(t);
            if (k >= key && (!best || k < Acc::Key(best))) best = t;
        }
        return best;
    }

    // Tree node with the greatest key <= key, or null.
    Node* FindGreatestLE(uintptr_t key) const
    {
        Node* best = nullptr;
        Node* left = nullptr;
        Node* t = Root;
        for (int b = TopBit; t; --b) {
            const uintptr_t k = Acc::Key(t);
            if (k <= key && (!best || k > Acc::Key(best))) {
                best = t;
                if (k == key) return t;
            }
            const int dir = Dir(key, b);
            if (dir == 1 && Acc::Child(t, 0)) left = Acc::Child(t, 0);
            t = Acc::Child(t, dir);
        }
        for (t = left; t; t = Acc::Child(t, 1) ? Acc::Child(t, 1) : Acc::Child(t, 0)) {
            const uintptr_t k = Acc::Key(t);
            if (k <= key && (!best || k > Acc::Key(best))) best = t;
        }
        return best;
    }

private:
    static int Dir(uintptr_t key, int bit) { return bit >= 0 ? static_cast<int>((key >> bit) & 1u) : 0; }

    void Replace(Node* n, Node* r)
    {
        Node* p = Acc::Parent(n);
        Acc::Parent(r) = p;
        Acc::Child(r, 0) = Acc::Child(n, 0);
        Acc::Child(r, 1) = Acc::Child(n, 1);
        if (Acc::Child(r, 0)) Acc::Parent(Acc::Child(r, 0)) = r;
        if (Acc::Child(r, 1)) Acc::Parent(Acc::Child(r, 1)) = r;
        if (!p)
            Root = r;
        else if (Acc::Child(p, 0) == n)
            Acc::Child(p, 0) = r;
        else
            Acc::Child(p, 1) = r;
        Acc::Parent(n) = nullptr;
    }
};
