#pragma once

#include <algorithm>
#include <new>
#include <utility>

#include "movieplayer/display/style_view.h"
#include "movieplayer/kernel/containers.h"

// The growable style array of a packed shape, on the heap that holds the
// array (a drawn shape's is its movie's). Styles live in pages of equal size
// that never move once full, so that a script adding styles without end
// grows the heap a page at a time, never holds its styles twice, and leaves
// no freed block too small for the next. The first page grows by copying up
// to a whole page, so that shapes of a few styles stay small.
template <class T>
class GMvStyleArray {
public:
    static constexpr unsigned PageShift = 7;
    static constexpr unsigned PageSize = 1u << PageShift;
    // Indices stay within what a view's page arithmetic covers.
    static constexpr unsigned MaxSize = 0x7FFFFFFFu;

    GMvStyleArray() = default;
    GMvStyleArray(const GMvStyleArray&) = delete;
    GMvStyleArray& operator=(const GMvStyleArray&) = delete;
    ~GMvStyleArray() { Clear(); }

    unsigned GetSize() const { return Size; }
    bool IsEmpty() const { return Size == 0; }
    T& operator[](unsigned i) { return Pages[i >> PageShift][i & (PageSize - 1)]; }
    const T& operator[](unsigned i) const { return Pages[i >> PageShift][i & (PageSize - 1)]; }
    T& Back() { return (*this)[Size - 1]; }
    const T& Back() const { return (*this)[Size - 1]; }

    GMvStyleView<T> GetView() const
    {
        return GMvStyleView<T>(static_cast<const T* const*>(Pages.GetDataPtr()), PageShift, Size);
    }

    // False, the array unchanged, when the memory cannot be had.
    bool PushBack(const T& value)
    {
        T copy(value);  // value may live in the first page, which may move
        if (Size == MaxSize || !Reserve(Size + 1)) return false;
        ::new (&(*this)[Size]) T(std::move(copy));
        ++Size;
        return true;
    }

    // New styles are value-initialised. False, the size unchanged, when the
    // memory cannot be had.
    bool Resize(unsigned newSize)
    {
        if (newSize > MaxSize || !Reserve(newSize)) return false;
        for (unsigned i = Size; i < newSize; ++i) ::new (&(*this)[i]) T();
        for (unsigned i = newSize; i < Size; ++i) (*this)[i].~T();
        Size = newSize;
        return true;
    }

    void Clear()
    {
        for (unsigned i = 0; i < Size; ++i) (*this)[i].~T();
        for (T* page : Pages) GMemoryHeap::Free(page);
        Pages.Clear();
        Size = Capacity = 0;
    }

private:
    T* AllocPage(unsigned count)
    {
        return static_cast<T*>(GAllocatorLocalOrGlobal().Alloc(this, size_t(count) * sizeof(T)));
    }

    bool Reserve(unsigned n)
    {
        if (n <= Capacity) return true;
        if (Capacity < PageSize) {
            // The first page grows by copying until it is a whole page.
            const unsigned cap = n >= PageSize ? PageSize : std::min(PageSize, std::max({4u, n, Capacity * 2}));
            T* page = AllocPage(cap);
            if (!page) return false;
            if (Pages.IsEmpty() && !Pages.PushBack(page)) {
                GMemoryHeap::Free(page);
                return false;
            }
            T* old = Pages[0];
            if (old != page) {
                for (unsigned i = 0; i < Size; ++i) {
                    ::new (page + i) T(std::move(old[i]));
                    old[i].~T();
                }
                GMemoryHeap::Free(old);
                Pages[0] = page;
            }
            Capacity = cap;
        }
        while (Capacity < n) {
            T* page = AllocPage(PageSize);
            if (!page) return false;
            if (!Pages.PushBack(page)) {
                GMemoryHeap::Free(page);
                return false;
            }
            Capacity += PageSize;
        }
        return true;
    }

    GArrayBase<T*, GAllocatorLocalOrGlobal> Pages;
    unsigned Size = 0;
    unsigned Capacity = 0;
};
