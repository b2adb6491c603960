#pragma once

#include <cstring>
#include <type_traits>

#include "movieplayer/kernel/memory_heap.h"

// An array of plain values from the global heap: elements are neither
// constructed nor destroyed, and storage is reused while it is large enough.
template <class T, unsigned StatId = 2>
class GArrayUnsafe {
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

public:
    GArrayUnsafe() = default;
    GArrayUnsafe(const GArrayUnsafe&) = delete;
    GArrayUnsafe& operator=(const GArrayUnsafe&) = delete;
    ~GArrayUnsafe() { Clear(); }

    unsigned GetSize() const { return Size; }
    unsigned GetCapacity() const { return Capacity; }
    T* GetDataPtr() { return Data; }
    const T* GetDataPtr() const { return Data; }
    T& operator[](unsigned i) { return Data[i]; }
    const T& operator[](unsigned i) const { return Data[i]; }

    // Keeps the first min(old, new) values; false (and nothing changed) when
    // the storage cannot be had.
    bool Resize(unsigned newSize)
    {
        if (newSize > Capacity) {
            const unsigned long long want = (newSize + newSize / 4ull + 3) & ~3ull;
            if (want * sizeof(T) > 0xFFFFFFFFull || !GMemory::pGlobalHeap) return false;
            GAllocDebugInfo info{StatId};
            T* p = static_cast<T*>(GMemory::pGlobalHeap->Alloc(unsigned(want * sizeof(T)), &info));
            if (!p) return false;
            if (Data) {
                memcpy(static_cast<void*>(p), Data, Size * sizeof(T));
                GMemoryHeap::Free(Data);
            }
            Data = p;
            Capacity = unsigned(want);
        }
        Size = newSize;
        return true;
    }
    void Clear()
    {
        if (Data) GMemoryHeap::Free(Data);
        Data = nullptr;
        Size = Capacity = 0;
    }

private:
    T* Data = nullptr;
    unsigned Size = 0;
    unsigned Capacity = 0;
};
