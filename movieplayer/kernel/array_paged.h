#pragma once

#include <cstring>
#include <type_traits>

#include "movieplayer/kernel/memory_heap.h"

// Memory from the heap that holds owner; an owner that lives in no heap (on
// the stack, static) takes it from the global heap.
inline void* G_AllocLocalOrGlobal(const void* owner, unsigned size, unsigned statId)
{
    GAllocDebugInfo info{statId};
    if (GMemoryHeap::GetAllocHeap(owner)) return GMemoryHeap::AllocAutoHeap(owner, size, &info);
    return GMemory::pGlobalHeap ? GMemory::pGlobalHeap->Alloc(size, &info) : nullptr;
}

// Plain values in pages of 2^Shift elements on the holder's heap: elements
// never move, pages survive Clear and go only with ClearAndRelease. When a
// page cannot be had the push is dropped and Failed() turns true; indexing
// outside the used part lands on a spare element, never outside storage.
template <class T, unsigned Shift, unsigned Step, unsigned StatId>
class GArrayPagedLH_POD {
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

public:
    static constexpr unsigned PageSize = 1u << Shift;
    static constexpr unsigned PageMask = PageSize - 1;

    GArrayPagedLH_POD() = default;
    GArrayPagedLH_POD(const GArrayPagedLH_POD&) = delete;
    GArrayPagedLH_POD& operator=(const GArrayPagedLH_POD&) = delete;
    ~GArrayPagedLH_POD() { ClearAndRelease(); }

    unsigned GetSize() const { return Size; }
    bool IsEmpty() const { return Size == 0; }
    bool Failed() const { return AllocFailed; }
    void ClearFailed() { AllocFailed = false; }

    T& operator[](unsigned i) { return i < Size ? Pages[i >> Shift][i & PageMask] : Spare; }
    const T& operator[](unsigned i) const { return i < Size ? Pages[i >> Shift][i & PageMask] : Spare; }
    T& Back() { return (*this)[Size - 1]; }

    // The new element, or the spare one when no page could be had.
    T& PushBack(const T& v)
    {
        if ((Size >> Shift) >= NumPages && !AddPage()) {
            AllocFailed = true;
            Spare = v;
            return Spare;
        }
        T& slot = Pages[Size >> Shift][Size & PageMask];
        slot = v;
        ++Size;
        return slot;
    }
    void PopBack()
    {
        if (Size) --Size;
    }
    // Shrinks only; pages stay.
    void CutAt(unsigned n)
    {
        if (n < Size) Size = n;
    }
    void Clear() { Size = 0; }

    void ClearAndRelease()
    {
        while (NumPages) GMemoryHeap::Free(Pages[--NumPages]);
        GMemoryHeap::Free(Pages);
        Pages = nullptr;
        Size = MaxPages = 0;
        AllocFailed = false;
    }

    unsigned GetNumBytes() const
    {
        return unsigned(MaxPages * sizeof(T*) + size_t(NumPages) * PageSize * sizeof(T));
    }

private:
    bool AddPage()
    {
        if (NumPages >= MaxPages) {
            const unsigned maxPages = MaxPages + Step;
            if (size_t(maxPages) * sizeof(T*) > 0x7FFFFFFFu) return false;
            const unsigned bytes = unsigned(maxPages * sizeof(T*));
            T** table;
            if (!Pages) {
                table = static_cast<T**>(G_AllocLocalOrGlobal(this, bytes, StatId));
            } else {
                table = static_cast<T**>(GMemoryHeap::Realloc(Pages, bytes));
            }
            if (!table) return false;
            Pages = table;
            MaxPages = maxPages;
        }
        if (size_t(PageSize) * sizeof(T) > 0x7FFFFFFFu) return false;
        T* page = static_cast<T*>(G_AllocLocalOrGlobal(this, unsigned(PageSize * sizeof(T)), StatId));
        if (!page) return false;
        Pages[NumPages++] = page;
        return true;
    }

    unsigned Size = 0;
    unsigned NumPages = 0;
    unsigned MaxPages = 0;
    T** Pages = nullptr;
    bool AllocFailed = false;
    T Spare{};
};

// Plain values on the holder's heap. Reserving more frees the old buffer
// without copying it: callers copy out first when they need the contents.
template <class T, unsigned StatId>
class GArrayUnsafeLH_POD {
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

public:
    GArrayUnsafeLH_POD() = default;
    GArrayUnsafeLH_POD(const GArrayUnsafeLH_POD&) = delete;
    GArrayUnsafeLH_POD& operator=(const GArrayUnsafeLH_POD&) = delete;
    ~GArrayUnsafeLH_POD() { ClearAndRelease(); }

    unsigned GetSize() const { return Size; }
    unsigned GetCapacity() const { return Capacity; }
    T* GetDataPtr() { return Data; }
    const T* GetDataPtr() const { return Data; }
    T& operator[](unsigned i) { return i < Size ? Data[i] : Spare; }
    const T& operator[](unsigned i) const { return i < Size ? Data[i] : Spare; }

    // False, with no storage, when the memory cannot be had.
    bool Reserve(unsigned n)
    {
        if (n <= Capacity) return true;
        GMemoryHeap::Free(Data);
        Data = nullptr;
        Size = Capacity = 0;
        if (size_t(n) * sizeof(T) > 0x7FFFFFFFu) return false;
        Data = static_cast<T*>(G_AllocLocalOrGlobal(this, unsigned(n * sizeof(T)), StatId));
        if (!Data) return false;
        Capacity = n;
        return true;
    }
    // Sets the used size within the capacity (beyond it nothing changes).
    bool Resize(unsigned n)
    {
        if (n > Capacity) return false;
        Size = n;
        return true;
    }
    bool PushBack(const T& v)
    {
        if (Size >= Capacity) return false;
        Data[Size++] = v;
        return true;
    }
    void Zero()
    {
        if (Size) memset(static_cast<void*>(Data), 0, size_t(Size) * sizeof(T));
    }
    void Clear() { Size = 0; }
    void ClearAndRelease()
    {
        GMemoryHeap::Free(Data);
        Data = nullptr;
        Size = Capacity = 0;
    }
    unsigned GetNumBytes() const { return unsigned(size_t(Capacity) * sizeof(T)); }

private:
    T* Data = nullptr;
    unsigned Size = 0;
    unsigned Capacity = 0;
    T Spare{};
};
