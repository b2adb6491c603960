#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "movieplayer/kernel/memory_heap.h"

// Kernel containers. Storage comes from a heap chosen by an allocator policy;
// a failed allocation leaves the container as it was and is reported by a
// false result, never by a write past the storage.

// The global heap.
struct GAllocatorGH {
    void* Alloc(const void* /*owner*/, size_t size) const
    {
        if (!GMemory::pGlobalHeap || size > 0xFFFFFFFFu) return nullptr;
        return GMemory::pGlobalHeap->Alloc(unsigned(size));
    }
};

// The heap that holds the container itself.
struct GAllocatorLH {
    void* Alloc(const void* owner, size_t size) const
    {
        return size > 0xFFFFFFFFu ? nullptr : GMemoryHeap::AllocAutoHeap(owner, unsigned(size));
    }
};

// The heap that holds the container, or the global heap for a container in
// none (on the stack, static).
struct GAllocatorLocalOrGlobal {
    void* Alloc(const void* owner, size_t size) const
    {
        if (size > 0xFFFFFFFFu) return nullptr;
        if (GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(owner)) return heap->Alloc(unsigned(size));
        return GMemory::pGlobalHeap ? GMemory::pGlobalHeap->Alloc(unsigned(size)) : nullptr;
    }
};

// A heap given at construction.
struct GAllocatorDH {
    GMemoryHeap* pHeap = nullptr;
    void* Alloc(const void* /*owner*/, size_t size) const
    {
        return (!pHeap || size > 0xFFFFFFFFu) ? nullptr : pHeap->Alloc(unsigned(size));
    }
};

// Arrays grow to size + size / 4 and shrink to the size once it falls below
// half the capacity, both rounded up to a multiple of 4.
template <class T, class Allocator>
class GArrayBase {
public:
    using ValueType = T;

    GArrayBase() = default;
    explicit GArrayBase(const Allocator& alloc) : Alloc(alloc) {}
    GArrayBase(const GArrayBase& other) : Alloc(other.Alloc) { Append(other.Data, other.Size); }
    GArrayBase& operator=(const GArrayBase& other)
    {
        if (this != &other) {
            Clear();
            Append(other.Data, other.Size);
        }
        return *this;
    }
    ~GArrayBase() { Clear(); }

    static unsigned GrownCapacity(unsigned size) { return RoundUp4(size + size / 4); }
    static unsigned ShrunkCapacity(unsigned size) { return RoundUp4(size); }

    unsigned GetSize() const { return Size; }
    unsigned GetCapacity() const { return Capacity; }
    bool IsEmpty() const { return Size == 0; }
    T* GetDataPtr() { return Data; }
    const T* GetDataPtr() const { return Data; }

    T& operator[](unsigned i) { return Data[i]; }
    const T& operator[](unsigned i) const { return Data[i]; }
    T& Front() { return Data[0]; }
    T& Back() { return Data[Size - 1]; }
    const T& Back() const { return Data[Size - 1]; }
    T* begin() { return Data; }
    T* end() { return Data + Size; }
    const T* begin() const { return Data; }
    const T* end() const { return Data + Size; }

    // New elements are value-initialised.
    bool Resize(unsigned newSize)
    {
        if (!Reallocate(newSize)) return false;
        for (unsigned i = Size; i < newSize; ++i) ::new (Data + i) T();
        for (unsigned i = newSize; i < Size; ++i) Data[i].~T();
        Size = newSize;
        ShrinkIfSparse();
        return true;
    }

    void Clear()
    {
        for (unsigned i = 0; i < Size; ++i) Data[i].~T();
        GMemoryHeap::Free(Data);
        Data = nullptr;
        Size = Capacity = 0;
    }

    bool PushBack(const T& value) { return InsertAt(Size, value); }

    void PopBack()
    {
        if (Size == 0) return;
        Data[Size - 1].~T();
        --Size;
        ShrinkIfSparse();
    }

    bool InsertAt(unsigned index, const T& value)
    {
        if (index > Size) return false;
        T copy(value);  // value may live in this array
        if (!Reallocate(Size + 1)) return false;
        if (index == Size) {
            ::new (Data + Size) T(std::move(copy));
        } else {
            ::new (Data + Size) T(std::move(Data[Size - 1]));
            for (unsigned i = Size - 1; i > index; --i) Data[i] = std::move(Data[i - 1]);
            Data[index] = std::move(copy);
        }
        ++Size;
        return true;
    }

    void RemoveAt(unsigned index) { RemoveMultipleAt(index, 1); }

    void RemoveMultipleAt(unsigned index, unsigned count)
    {
        if (index >= Size) return;
        if (count > Size - index) count = Size - index;
        for (unsigned i = index; i + count < Size; ++i) Data[i] = std::move(Data[i + count]);
        for (unsigned i = Size - count; i < Size; ++i) Data[i].~T();
        Size -= count;
        ShrinkIfSparse();
    }

    bool Append(const T* values, unsigned count)
    {
        if (count == 0) return true;
        if (count > 0xFFFFFFFFu - Size || !Reallocate(Size + count)) return false;
        for (unsigned i = 0; i < count; ++i) ::new (Data + Size + i) T(values[i]);
        Size += count;
        return true;
    }

private:
    static unsigned RoundUp4(unsigned n) { return n > 0xFFFFFFFCu ? 0xFFFFFFFCu : (n + 3) & ~3u; }

    // Makes room for newSize elements (growing by the rule); false, unchanged,
    // when the memory cannot be had.
    bool Reallocate(unsigned newSize)
    {
        if (newSize <= Capacity) return true;
        return Move(GrownCapacity(newSize) < newSize ? newSize : GrownCapacity(newSize));
    }

    void ShrinkIfSparse()
    {
        if (Size < Capacity / 2 && ShrunkCapacity(Size) < Capacity) Move(ShrunkCapacity(Size));
    }

    bool Move(unsigned capacity)
    {
        T* data = nullptr;
        if (capacity) {
            data = static_cast<T*>(Alloc.Alloc(this, size_t(capacity) * sizeof(T)));
            if (!data) return false;
        }
        for (unsigned i = 0; i < Size && i < capacity; ++i) {
            ::new (data + i) T(std::move(Data[i]));
            Data[i].~T();
        }
        GMemoryHeap::Free(Data);
        Data = data;
        Capacity = capacity;
        return true;
    }

    T* Data = nullptr;
    unsigned Size = 0;
    unsigned Capacity = 0;
    [[no_unique_address]] Allocator Alloc;
};

template <class T>
using GArray = GArrayBase<T, GAllocatorGH>;
template <class T>
using GArrayLH = GArrayBase<T, GAllocatorLH>;

template <class T>
class GArrayDH : public GArrayBase<T, GAllocatorDH> {
public:
    explicit GArrayDH(GMemoryHeap* heap) : GArrayBase<T, GAllocatorDH>(GAllocatorDH{heap}) {}
};

// A standard allocator taking memory from the heap that holds the container,
// so that what a movie's objects keep in standard containers counts against
// their heap's limit; a container in no heap (on the stack, in a test's
// fixture) takes it from the system, since it may outlive every heap. The
// heap is found from the allocator's own address, inside the container: fill
// a container where it stays, do not build it elsewhere and move it in.
template <class T>
struct GHolderHeapAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;

    GHolderHeapAllocator() = default;
    template <class U>
    GHolderHeapAllocator(const GHolderHeapAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n > 0xFFFFFFFFu / sizeof(T)) throw std::bad_alloc();
        const unsigned bytes = unsigned(n * sizeof(T));
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        void* p = heap ? heap->Alloc(bytes) : ::operator new(bytes);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t)
    {
        if (GMemoryHeap::GetAllocHeap(p))
            GMemoryHeap::Free(p);
        else
            ::operator delete(p);
    }
    friend bool operator==(const GHolderHeapAllocator&, const GHolderHeapAllocator&) { return true; }
};

// One object on the heap that holds its owner, as GHolderHeapAllocator
// chooses, owned by a GHolderHeapPtr; a failed allocation throws bad_alloc,
// which the movie's Advance catches.
struct GHolderHeapDelete {
    template <class T>
    void operator()(T* p) const
    {
        p->~T();
        GHolderHeapAllocator<T>().deallocate(p, 1);
    }
};
template <class T>
using GHolderHeapPtr = std::unique_ptr<T, GHolderHeapDelete>;
template <class T, class... Args>
GHolderHeapPtr<T> GMakeOnHolderHeap(const void* owner, Args&&... args)
{
    static_assert(alignof(T) <= 16, "heap blocks are 16-byte aligned");
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(owner);
    void* p = heap ? heap->Alloc(unsigned(sizeof(T))) : ::operator new(sizeof(T));
    if (!p) throw std::bad_alloc();
    try {
        return GHolderHeapPtr<T>(::new (p) T(std::forward<Args>(args)...));
    } catch (...) {
        GHolderHeapAllocator<T>().deallocate(static_cast<T*>(p), 1);
        throw;
    }
}

// ---- hashes ----

// Fixed-size keys: h = 5381, then h * 65599 + byte, from the last byte to the first.
template <class K>
struct GFixedSizeHash {
    size_t operator()(const K& key) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
        uint32_t h = 5381;
        for (size_t i = sizeof(K); i-- > 0;) h = h * 65599u + bytes[i];
        return h;
    }
};

// Strings: h = h * 33 ^ byte from the last byte to the first, seed 5381.
inline uint32_t GStringHashOf(const char* s, size_t length, bool foldCase = false)
{
    uint32_t h = 5381;
    for (size_t i = length; i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (foldCase && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
        h = (h * 33u) ^ c;
    }
    return h;
}

namespace GContainerDetail {
template <class S>
const char* CStr(const S& s)
{
    if constexpr (requires { s.ToCStr(); })
        return s.ToCStr();
    else
        return s.c_str();
}
template <class S>
size_t Length(const S& s)
{
    if constexpr (requires { s.GetSize(); })
        return s.GetSize();
    else
        return s.size();
}
inline bool EqualFolded(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}
}  // namespace GContainerDetail

// For any string type with ToCStr()/GetSize() or c_str()/size().
struct GStringHashFunctor {
    template <class S>
    size_t operator()(const S& s) const
    {
        return GStringHashOf(GContainerDetail::CStr(s), GContainerDetail::Length(s));
    }
};

// Without regard to case: A to Z fold to a to z first.
struct GStringHashIFunctor {
    template <class S>
    size_t operator()(const S& s) const
    {
        return GStringHashOf(GContainerDetail::CStr(s), GContainerDetail::Length(s), true);
    }
};

struct GStringEqualI {
    template <class S>
    bool operator()(const S& a, const S& b) const
    {
        const size_t n = GContainerDetail::Length(a);
        return n == GContainerDetail::Length(b) &&
               GContainerDetail::EqualFolded(GContainerDetail::CStr(a), GContainerDetail::CStr(b), n);
    }
};

// ---- hash set ----

// Open addressing with per-bucket chains kept inside the table: an entry sits
// in its natural slot or, on collision, in the next blank slot, linked from
// its chain. The table starts at 8 slots on the first insertion and doubles
// before an insertion when entries exceed 80% of the slots (or the hash
// functor's MaxLoadPercent), so it never fills.
//
// An allocator may lend a set the storage of its first table (UseLentTable),
// which then lives and dies with the set's owner: the set never frees a table
// its allocator says it keeps (KeepsTable).
namespace GContainerDetail {
// How full a set's table may get, in percent: 80 unless its hash functor
// names MaxLoadPercent (a set whose lookups mostly miss gains from blanks).
template <class HashF>
constexpr uint64_t MaxLoadPercent()
{
    if constexpr (requires { HashF::MaxLoadPercent; })
        return HashF::MaxLoadPercent;
    else
        return 80;
}
// Greatest common divisor, for load tests in lowest terms (kept here: the
// header that has std::gcd costs every includer of this one).
constexpr uint64_t Gcd(uint64_t a, uint64_t b)
{
    return b ? Gcd(b, a % b) : a;
}
// Whether a C may move by its bytes, the old copy then forgotten without its
// destructor: trivially copyable types, and types that hold no pointer into
// themselves and say so with a member type TriviallyRelocatable.
template <class C>
constexpr bool IsRelocatable()
{
    return std::is_trivially_copyable_v<C> || requires { typename C::TriviallyRelocatable; };
}
}  // namespace GContainerDetail

template <class C, class HashF, class Eq, class Allocator>
class GHashSetBase {
    struct Entry {
        int NextInChain;  // -2 blank, -1 end of chain
        size_t HashValue;
        alignas(C) unsigned char Storage[sizeof(C)];
        C& Value() { return *std::launder(reinterpret_cast<C*>(Storage)); }
        const C& Value() const { return *std::launder(reinterpret_cast<const C*>(Storage)); }
        bool IsBlank() const { return NextInChain == -2; }
    };

public:
    // The first table's size, in slots and bytes, and its alignment.
    static constexpr unsigned FirstTableSlots = 8;
    static constexpr size_t FirstTableBytes = FirstTableSlots * sizeof(Entry);
    static constexpr size_t TableAlign = alignof(Entry);

    GHashSetBase() = default;
    explicit GHashSetBase(const Allocator& alloc) : Alloc(alloc) {}
    GHashSetBase(const GHashSetBase& other) : Alloc(other.Alloc) { CopyFrom(other); }
    GHashSetBase& operator=(const GHashSetBase& other)
    {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    ~GHashSetBase() { Clear(); }

    unsigned GetSize() const { return EntryCount; }
    bool IsEmpty() const { return EntryCount == 0; }
    unsigned GetTableSize() const { return Table ? SizeMask + 1 : 0; }

    void Clear()
    {
        Clear([](C&) {});
    }
    // The same, handing every entry to last(entry), which must not change
    // the set, just before it goes.
    template <class F>
    void Clear(F&& last)
    {
        if (!Table) return;
        for (Entry *e = Table, *end = Table + SizeMask + 1; e != end; ++e) {
            if (e->IsBlank()) continue;
            last(e->Value());
            e->Value().~C();
        }
        FreeTable(Table);
        Table = nullptr;
        SizeMask = 0;
        EntryCount = 0;
    }

    // An empty set without a table takes storage (FirstTableBytes, aligned
    // to TableAlign) as its first table, lent by its allocator (which must
    // keep it).
    void UseLentTable(void* storage)
    {
        if (Table) return;
        Alloc.Lend(storage);
        InitTable(static_cast<Entry*>(storage), FirstTableSlots);
    }

    // Sizes the table in one step, as the doubling would, so that the set
    // holds count entries in all before it needs another; never shrinks it.
    // False when that table cannot be had (the set is then unchanged).
    bool Reserve(unsigned count)
    {
        if (!count) return true;
        const uint64_t current = Table ? uint64_t(SizeMask) + 1 : 0;
        uint64_t slots = current ? current : FirstTableSlots;
        // The count-th insertion finds count - 1 entries (see IsFull).
        while (uint64_t(count - 1) * 100 > slots * GContainerDetail::MaxLoadPercent<HashF>()) {
            if (slots >= (1u << 30)) return false;
            slots *= 2;
        }
        return slots == current || Rehash(unsigned(slots));
    }

    // Adds value, or replaces the equal one already there.
    bool Set(const C& value)
    {
        if (C* found = Get(value)) {
            *found = value;
            return true;
        }
        return Add(value);
    }

    // Adds without looking for an equal entry; a temporary is moved in.
    bool Add(const C& value) { return AddUnchecked(value); }
    bool Add(C&& value) { return AddUnchecked(std::move(value)); }
    // The same with the entry make() answers, whose key is key. When its
    // slot is free and the table need not grow, the entry is built right
    // there, with no copy; otherwise entries move, and it is made first.
    // Inline for that common case: most members go into a blank slot of a
    // table with room (a new object's first ones always do).
    template <class K, class Make>
    __attribute__((always_inline)) bool AddBuilt(const K& key, Make&& make)
    {
        const size_t hash = HashF()(key);
        if (Table && !IsFull()) {
            Entry& e = Table[hash & SizeMask];
            if (e.IsBlank()) {
                e.NextInChain = -1;
                e.HashValue = hash;
                new (e.Storage) C(make());
                ++EntryCount;
                return true;
            }
        }
        return AddBuiltSlow(hash, std::forward<Make>(make));
    }

    // The entry equal to key or, when there is none, a new one from make(),
    // which answers std::optional<C> (its value hashing as key does; empty
    // declines). One walk of the chain either way. Null when make() declines
    // or the table cannot grow; the set is then unchanged in content.
    template <class K, class Make>
    C* GetOrAdd(const K& key, Make&& make)
    {
        const size_t hash = HashF()(key);
        if (Table) {
            int index = int(hash & SizeMask);
            Entry* e = &Table[index];
            if (!e->IsBlank() && (e->HashValue & SizeMask) == size_t(index)) {
                for (;;) {
                    if (e->HashValue == hash && Eq()(e->Value(), key)) return &e->Value();
                    index = e->NextInChain;
                    if (index < 0) break;
                    e = &Table[index];
                }
            }
        }
        if (!GrowForInsert()) return nullptr;
        std::optional<C> value = make();
        if (!value) return nullptr;
        C& added = AddToTable(Table, SizeMask, hash, std::move(*value));
        ++EntryCount;
        return &added;
    }

    template <class K>
    C* Get(const K& key)
    {
        const int i = FindIndex(key);
        return i < 0 ? nullptr : &Table[i].Value();
    }
    template <class K>
    const C* Get(const K& key) const
    {
        return const_cast<GHashSetBase*>(this)->Get(key);
    }

    // For a caller about to look up many keys: starts loading the slot a
    // hash's chain begins at, and answers the value heading that slot (null
    // when blank), which may belong to another chain.
    void PrefetchSlot(size_t hash) const
    {
        if (Table) __builtin_prefetch(&Table[hash & SizeMask]);
    }
    const C* PeekSlot(size_t hash) const
    {
        if (!Table) return nullptr;
        const Entry& e = Table[hash & SizeMask];
        return e.IsBlank() ? nullptr : &e.Value();
    }

    template <class K>
    bool Remove(const K& key)
    {
        if (!Table) return false;
        const size_t hash = HashF()(key);
        int index = int(hash & SizeMask);
        Entry* e = &Table[index];
        if (e->IsBlank() || (e->HashValue & SizeMask) != size_t(index)) return false;
        int prev = -1;
        for (;;) {
            if (e->HashValue == hash && Eq()(e->Value(), key)) break;
            prev = index;
            index = e->NextInChain;
            if (index < 0) return false;
            e = &Table[index];
        }
        if (prev < 0 && e->NextInChain >= 0) {
            // The head goes: its successor moves into the natural slot.
            Entry* next = &Table[e->NextInChain];
            e->Value() = std::move(next->Value());
            e->HashValue = next->HashValue;
            e->NextInChain = next->NextInChain;
            next->Value().~C();
            next->NextInChain = -2;
        } else {
            if (prev >= 0) Table[prev].NextInChain = e->NextInChain;
            e->Value().~C();
            e->NextInChain = -2;
        }
        --EntryCount;
        return true;
    }

    // Visits every entry; the set must not change during the walk. The walk
    // stops at the last entry: small sets' tables are mostly blank, and the
    // collector walks every object's table.
    template <class F>
    void ForEach(F&& f)
    {
        if (!Table) return;
        for (unsigned i = 0, left = EntryCount; left && i <= SizeMask; ++i)
            if (!Table[i].IsBlank()) {
                f(Table[i].Value());
                --left;
            }
    }
    template <class F>
    void ForEach(F&& f) const
    {
        if (!Table) return;
        for (unsigned i = 0, left = EntryCount; left && i <= SizeMask; ++i)
            if (!Table[i].IsBlank()) {
                f(Table[i].Value());
                --left;
            }
    }

private:
    // The rest of AddBuilt: no table yet, a full one, or a taken slot. The
    // entry is made before the table changes (its value may be read from
    // one of the entries); a relocatable one then goes in by its bytes.
    template <class Make>
    __attribute__((noinline)) bool AddBuiltSlow(size_t hash, Make&& make)
    {
        if (!Table) {
            if (!Rehash(FirstTableSlots)) return false;
            PlaceInTable(Table, SizeMask, hash, [&](void* storage) { new (storage) C(make()); });
        } else if constexpr (GContainerDetail::IsRelocatable<C>()) {
            alignas(C) unsigned char made[sizeof(C)];
            C* value = new (made) C(make());
            if (!GrowForInsert()) {
                value->~C();
                return false;
            }
            PlaceInTable(Table, SizeMask, hash, [&](void* storage) { Relocate(storage, *value); });
        } else {
            return Add(make());
        }
        ++EntryCount;
        return true;
    }

    template <class K>
    int FindIndex(const K& key) const
    {
        if (!Table) return -1;
        const size_t hash = HashF()(key);
        int index = int(hash & SizeMask);
        const Entry* e = &Table[index];
        // A slot held by another chain's overflow means this chain is empty.
        if (e->IsBlank() || (e->HashValue & SizeMask) != size_t(index)) return -1;
        for (;;) {
            if (e->HashValue == hash && Eq()(e->Value(), key)) return index;
            index = e->NextInChain;
            if (index < 0) return -1;
            e = &Table[index];
        }
    }

    template <class V>
    bool AddUnchecked(V&& value)
    {
        if (!GrowForInsert()) return false;
        const size_t hash = HashF()(value);
        AddToTable(Table, SizeMask, hash, std::forward<V>(value));
        ++EntryCount;
        return true;
    }
    bool GrowForInsert()
    {
        if (!Table) return Rehash(FirstTableSlots);
        const uint64_t slots = uint64_t(SizeMask) + 1;
        if (IsFull()) return slots < (1u << 30) && Rehash(unsigned(slots * 2));
        return true;
    }
    // The percentages in lowest terms (4/5 for 80%): every insert asks.
    bool IsFull() const
    {
        constexpr uint64_t percent = GContainerDetail::MaxLoadPercent<HashF>();
        constexpr uint64_t common = GContainerDetail::Gcd(100, percent);
        return uint64_t(EntryCount) * (100 / common) > (uint64_t(SizeMask) + 1) * (percent / common);
    }

    bool Rehash(unsigned slots)
    {
        auto* table = static_cast<Entry*>(Alloc.Alloc(this, size_t(slots) * sizeof(Entry)));
        if (!table) return false;
        Entry* old = Table;
        const unsigned oldMask = SizeMask;
        InitTable(table, slots);
        if (old) {
            for (unsigned i = 0; i <= oldMask; ++i) {
                Entry& e = old[i];
                if (e.IsBlank()) continue;
                PlaceInTable(table, SizeMask, e.HashValue, [&](void* storage) { Relocate(storage, e.Value()); });
            }
            FreeTable(old);
        }
        return true;
    }

    // table, all blank, becomes the set's table of slots.
    void InitTable(Entry* table, unsigned slots)
    {
        for (unsigned i = 0; i < slots; ++i) table[i].NextInChain = -2;
        Table = table;
        SizeMask = slots - 1;
    }

    void FreeTable(Entry* table)
    {
        if constexpr (requires(const Allocator& a) { a.KeepsTable(table); }) {
            if (Alloc.KeepsTable(table)) return;
        }
        GMemoryHeap::Free(table);
    }

    // Moves from into the raw storage to; from's storage is raw afterwards.
    static void Relocate(void* to, C& from)
    {
        if constexpr (GContainerDetail::IsRelocatable<C>()) {
            std::memcpy(to, static_cast<void*>(&from), sizeof(C));
        } else {
            new (to) C(std::move(from));
            from.~C();
        }
    }

    // The new entry always lands in its natural slot.
    template <class V>
    static C& AddToTable(Entry* table, unsigned mask, size_t hash, V&& value)
    {
        return PlaceInTable(table, mask, hash, [&](void* storage) { new (storage) C(std::forward<V>(value)); });
    }
    // The same with the entry built in its slot by build(storage).
    template <class Build>
    static C& PlaceInTable(Entry* table, unsigned mask, size_t hash, Build&& build)
    {
        const unsigned index = unsigned(hash & mask);
        Entry* natural = &table[index];
        if (natural->IsBlank()) {
            natural->NextInChain = -1;
            natural->HashValue = hash;
            build(natural->Storage);
            return natural->Value();
        }
        unsigned blank = index;
        do blank = (blank + 1) & mask;
        while (!table[blank].IsBlank());
        Entry* slot = &table[blank];

        const unsigned occupantHome = unsigned(natural->HashValue & mask);
        if (occupantHome == index) {
            // Same chain: the occupant steps aside to the blank slot and the
            // new entry heads the chain (scripts enumerate in slot order).
            slot->NextInChain = natural->NextInChain;
            slot->HashValue = natural->HashValue;
            Relocate(slot->Storage, natural->Value());
            natural->NextInChain = int(blank);
            natural->HashValue = hash;
            build(natural->Storage);
        } else {
            // The occupant overflowed from another chain: move it out of the way.
            unsigned prev = occupantHome;
            while (table[prev].NextInChain != int(index)) prev = unsigned(table[prev].NextInChain);
            slot->NextInChain = natural->NextInChain;
            slot->HashValue = natural->HashValue;
            Relocate(slot->Storage, natural->Value());
            table[prev].NextInChain = int(blank);

            natural->NextInChain = -1;
            natural->HashValue = hash;
            build(natural->Storage);
        }
        return natural->Value();
    }

    void CopyFrom(const GHashSetBase& other)
    {
        other.ForEach([this](const C& v) { Add(v); });
    }

    Entry* Table = nullptr;
    unsigned SizeMask = 0;
    unsigned EntryCount = 0;
    [[no_unique_address]] Allocator Alloc;
};

template <class C, class HashF = GFixedSizeHash<C>, class Eq = std::equal_to<>>
using GHashSet = GHashSetBase<C, HashF, Eq, GAllocatorGH>;
template <class C, class HashF = GFixedSizeHash<C>, class Eq = std::equal_to<>>
using GHashSetLH = GHashSetBase<C, HashF, Eq, GAllocatorLH>;

template <class C, class HashF = GFixedSizeHash<C>, class Eq = std::equal_to<>>
class GHashSetDH : public GHashSetBase<C, HashF, Eq, GAllocatorDH> {
public:
    explicit GHashSetDH(GMemoryHeap* heap) : GHashSetBase<C, HashF, Eq, GAllocatorDH>(GAllocatorDH{heap}) {}
};

// ---- hash map ----

template <class K, class V>
struct GHashNode {
    K First;
    V Second;
};

namespace GContainerDetail {
// Hashes and compares nodes by key, and keys against nodes.
template <class K, class HashF>
struct NodeHash {
    template <class V>
    size_t operator()(const GHashNode<K, V>& node) const
    {
        return HashF()(node.First);
    }
    size_t operator()(const K& key) const { return HashF()(key); }
};
template <class K, class Eq>
struct NodeEq {
    template <class V>
    bool operator()(const GHashNode<K, V>& a, const GHashNode<K, V>& b) const
    {
        return Eq()(a.First, b.First);
    }
    template <class V>
    bool operator()(const GHashNode<K, V>& a, const K& key) const
    {
        return Eq()(a.First, key);
    }
};
}  // namespace GContainerDetail

template <class K, class V, class HashF, class Eq, class Allocator>
class GHashBase {
public:
    using Node = GHashNode<K, V>;

    GHashBase() = default;
    explicit GHashBase(const Allocator& alloc) : Set_(alloc) {}

    unsigned GetSize() const { return Set_.GetSize(); }
    bool IsEmpty() const { return Set_.IsEmpty(); }
    unsigned GetTableSize() const { return Set_.GetTableSize(); }
    void Clear() { Set_.Clear(); }
    bool Reserve(unsigned count) { return Set_.Reserve(count); }

    // Adds the pair, or replaces the value of an equal key.
    bool Set(const K& key, const V& value)
    {
        if (Node* n = Set_.Get(key)) {
            n->Second = value;
            return true;
        }
        return Set_.Add(Node{key, value});
    }
    bool Add(const K& key, const V& value) { return Set_.Add(Node{key, value}); }
    bool Remove(const K& key) { return Set_.Remove(key); }

    V* Get(const K& key)
    {
        Node* n = Set_.Get(key);
        return n ? &n->Second : nullptr;
    }
    const V* Get(const K& key) const
    {
        const Node* n = Set_.Get(key);
        return n ? &n->Second : nullptr;
    }
    bool Get(const K& key, V* out) const
    {
        const V* v = Get(key);
        if (v && out) *out = *v;
        return v != nullptr;
    }

    template <class F>
    void ForEach(F&& f)
    {
        Set_.ForEach([&](Node& n) { f(n.First, n.Second); });
    }

private:
    GHashSetBase<Node, GContainerDetail::NodeHash<K, HashF>, GContainerDetail::NodeEq<K, Eq>, Allocator> Set_;
};

template <class K, class V, class HashF = GFixedSizeHash<K>, class Eq = std::equal_to<>>
using GHash = GHashBase<K, V, HashF, Eq, GAllocatorGH>;
template <class K, class V, class HashF = GFixedSizeHash<K>, class Eq = std::equal_to<>>
using GHashLH = GHashBase<K, V, HashF, Eq, GAllocatorLH>;

template <class K, class V, class HashF = GFixedSizeHash<K>, class Eq = std::equal_to<>>
class GHashDH : public GHashBase<K, V, HashF, Eq, GAllocatorDH> {
public:
    explicit GHashDH(GMemoryHeap* heap) : GHashBase<K, V, HashF, Eq, GAllocatorDH>(GAllocatorDH{heap}) {}
};

// String-keyed variants over the movie player's string type (or any with the
// same accessors); the I forms ignore case.
template <class S, class V>
using GStringHash = GHash<S, V, GStringHashFunctor>;
template <class S, class V>
using GStringHashLH = GHashLH<S, V, GStringHashFunctor>;
template <class S, class V>
using GStringHashI = GHash<S, V, GStringHashIFunctor, GStringEqualI>;
template <class S, class V>
using GStringHashILH = GHashLH<S, V, GStringHashIFunctor, GStringEqualI>;
template <class S>
using GStringHashSet = GHashSet<S, GStringHashFunctor>;
template <class S>
using GStringHashSetI = GHashSet<S, GStringHashIFunctor, GStringEqualI>;
