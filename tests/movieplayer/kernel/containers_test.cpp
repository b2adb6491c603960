#include "movieplayer/kernel/containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

class GArrayTest : public GameHeapTest {};
class GHashTest : public GameHeapTest {};

// Counts live instances to catch lost or doubled destructions.
struct Tracked {
    static int Live;
    int Value = 0;
    Tracked() { ++Live; }
    Tracked(int v) : Value(v) { ++Live; }
    Tracked(const Tracked& o) : Value(o.Value) { ++Live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --Live; }
    bool operator==(const Tracked& o) const { return Value == o.Value; }
};
int Tracked::Live = 0;

TEST_F(GArrayTest, CapacityGrowsByAQuarterAndShrinksBelowHalf)
{
    GArray<int> a;
    // Capacity after each push from 1 to 33.
    const unsigned grow[] = {4,  4,  4,  4,  8,  8,  8,  8,  12, 12, 12, 12, 16, 16, 16, 16, 24,
                             24, 24, 24, 24, 24, 24, 24, 32, 32, 32, 32, 32, 32, 32, 32, 44};
    for (unsigned n = 1; n <= 33; ++n) {
        ASSERT_TRUE(a.PushBack(int(n)));
        EXPECT_EQ(a.GetCapacity(), grow[n - 1]) << "size " << n;
    }
    // Popping: the capacity follows only when the size falls below half of it.
    struct Step {
        unsigned Size, Capacity;
    };
    const Step shrink[] = {{22, 44}, {21, 24}, {12, 24}, {11, 12}, {6, 12}, {5, 8}, {4, 8}, {3, 4}, {1, 4}, {0, 0}};
    for (const Step& s : shrink) {
        while (a.GetSize() > s.Size) a.PopBack();
        EXPECT_EQ(a.GetCapacity(), s.Capacity) << "size " << s.Size;
    }
    EXPECT_EQ(a.GetDataPtr(), nullptr);

    ASSERT_TRUE(a.Resize(100));
    EXPECT_EQ(a.GetCapacity(), 128u);
    EXPECT_EQ(a[99], 0) << "new elements are value-initialised";
    ASSERT_TRUE(a.Resize(10));
    EXPECT_EQ(a.GetCapacity(), 12u);
    a.RemoveMultipleAt(2, 100);
    EXPECT_EQ(a.GetSize(), 2u);
    EXPECT_EQ(a.GetCapacity(), 4u);
    EXPECT_FALSE(a.InsertAt(3, 1)) << "past the end";
}

TEST_F(GArrayTest, RandomOperationsMatchAVector)
{
    std::mt19937 rng(12345);
    {
        GArray<Tracked> a;
        std::vector<int> ref;
        for (int op = 0; op < 100000; ++op) {
            const unsigned r = rng() % 100;
            if (r < 40) {
                const int v = int(rng());
                ASSERT_TRUE(a.PushBack(Tracked(v)));
                ref.push_back(v);
            } else if (r < 55 && !ref.empty()) {
                a.PopBack();
                ref.pop_back();
            } else if (r < 70) {
                const unsigned at = unsigned(rng() % (ref.size() + 1));
                const int v = int(rng());
                ASSERT_TRUE(a.InsertAt(at, Tracked(v)));
                ref.insert(ref.begin() + at, v);
            } else if (r < 85 && !ref.empty()) {
                const unsigned at = unsigned(rng() % ref.size());
                const unsigned n = 1 + unsigned(rng() % 4);
                a.RemoveMultipleAt(at, n);
                ref.erase(ref.begin() + at, ref.begin() + std::min<size_t>(ref.size(), at + n));
            } else if (r < 88) {
                const unsigned n = unsigned(rng() % 300);
                ASSERT_TRUE(a.Resize(n));
                ref.resize(n, 0);
            } else if (r < 89) {
                // Inserting a copy of one of its own elements.
                if (!ref.empty()) {
                    const unsigned from = unsigned(rng() % ref.size());
                    ASSERT_TRUE(a.InsertAt(0, a[from]));
                    ref.insert(ref.begin(), ref[from]);
                }
            } else if (!ref.empty()) {
                const unsigned at = unsigned(rng() % ref.size());
                a[at].Value = int(rng());
                ref[at] = a[at].Value;
            }
            const unsigned size = a.GetSize(), cap = a.GetCapacity();
            ASSERT_EQ(size, ref.size()) << "op " << op;
            ASSERT_GE(cap, size);
            ASSERT_TRUE(size >= cap / 2 || cap == ((size + 3) & ~3u)) << "size " << size << " cap " << cap;
            if (op % 997 == 0 || size < 4) {
                for (unsigned i = 0; i < size; ++i) ASSERT_EQ(a[i].Value, ref[i]) << "op " << op << " at " << i;
            }
        }
        EXPECT_EQ(Tracked::Live, int(ref.size()));
        GArray<Tracked> copy(a);
        ASSERT_EQ(copy.GetSize(), a.GetSize());
        for (unsigned i = 0; i < a.GetSize(); ++i) EXPECT_EQ(copy[i].Value, a[i].Value);
    }
    EXPECT_EQ(Tracked::Live, 0);
}

// A holder placed in a block of a child heap.
template <class C>
struct Holder {
    int Before = 0;
    C Container;
};

TEST_F(GArrayTest, LocalHeapVariantsAllocateWhereTheContainerLives)
{
    GMemoryHeap* child = Global->CreateHeap("Child", Desc(0, 16, 0x1000, 0));
    ASSERT_NE(child, nullptr);

    using LH = Holder<GArrayLH<int>>;
    using GH = Holder<GArray<int>>;
    auto* lh = new (child->Alloc(sizeof(LH))) LH();
    auto* gh = new (child->Alloc(sizeof(GH))) GH();
    ASSERT_TRUE(lh->Container.PushBack(1));
    ASSERT_TRUE(gh->Container.PushBack(1));
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(lh->Container.GetDataPtr()), child);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(gh->Container.GetDataPtr()), Global);

    GArrayDH<int> dh(child);
    ASSERT_TRUE(dh.PushBack(2));
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(dh.GetDataPtr()), child);

    // Hash variants: only the local one adds to the child heap.
    using HLH = Holder<GHashLH<uint32_t, uint32_t>>;
    using HGH = Holder<GHash<uint32_t, uint32_t>>;
    auto* hlh = new (child->Alloc(sizeof(HLH))) HLH();
    auto* hgh = new (child->Alloc(sizeof(HGH))) HGH();
    unsigned used = child->GetUsedSpace();
    ASSERT_TRUE(hgh->Container.Set(1, 2));
    EXPECT_EQ(child->GetUsedSpace(), used);
    ASSERT_TRUE(hlh->Container.Set(1, 2));
    EXPECT_GT(child->GetUsedSpace(), used);
    used = child->GetUsedSpace();
    GHashSetDH<uint32_t> hdh(child);
    ASSERT_TRUE(hdh.Set(5));
    EXPECT_GT(child->GetUsedSpace(), used);

    // A local-heap container outside any heap gets no memory, and says so.
    GArrayLH<int> onStack;
    EXPECT_FALSE(onStack.PushBack(1));
    EXPECT_EQ(onStack.GetSize(), 0u);

    hdh.Clear();
    dh.Clear();
    lh->~LH();
    gh->~GH();
    hlh->~HLH();
    hgh->~HGH();
    GMemoryHeap::Free(lh);
    GMemoryHeap::Free(gh);
    GMemoryHeap::Free(hlh);
    GMemoryHeap::Free(hgh);
    EXPECT_EQ(child->GetUsedSpace(), 0u);
    child->Release();
}

TEST_F(GHashTest, TableStartsAtEightAndDoublesPastFourFifths)
{
    GHashSet<uint32_t> set;
    EXPECT_EQ(set.GetTableSize(), 0u);
    unsigned slots = 0;
    for (uint32_t n = 0; n < 200; ++n) {
        // The rule, restated: 8 on the first insertion, doubled before an
        // insertion that finds entries * 5 > slots * 4.
        if (slots == 0)
            slots = 8;
        else if (n * 5 > slots * 4)
            slots *= 2;
        ASSERT_TRUE(set.Add(n * 7919u));
        ASSERT_EQ(set.GetTableSize(), slots) << "after " << n + 1 << " entries";
    }
    // Spot values of the same rule.
    GHashSet<uint32_t> small;
    for (uint32_t n = 0; n < 7; ++n) small.Add(n);
    EXPECT_EQ(small.GetTableSize(), 8u);
    small.Add(7);
    EXPECT_EQ(small.GetTableSize(), 16u);
    for (uint32_t n = 8; n < 13; ++n) small.Add(n);
    EXPECT_EQ(small.GetTableSize(), 16u);
    small.Add(13);
    EXPECT_EQ(small.GetTableSize(), 32u);
}

// A hash functor may ask for a sparser table; the set still finds and
// removes every entry.
struct SparseHash {
    static constexpr unsigned MaxLoadPercent = 40;
    size_t operator()(uint32_t k) const { return k; }
};

TEST_F(GHashTest, HashFunctorsLoadLimitDecidesWhenTheTableDoubles)
{
    GHashSet<uint32_t, SparseHash> set;
    unsigned slots = 0;
    for (uint32_t n = 0; n < 200; ++n) {
        if (slots == 0)
            slots = 8;
        else if (n * 100 > slots * 40)
            slots *= 2;
        ASSERT_TRUE(set.Add(n * 7919u));
        ASSERT_EQ(set.GetTableSize(), slots) << "after " << n + 1 << " entries";
    }
    for (uint32_t n = 0; n < 200; ++n) ASSERT_NE(set.Get(n * 7919u), nullptr) << n;
    for (uint32_t n = 0; n < 200; n += 2) ASSERT_TRUE(set.Remove(n * 7919u));
    for (uint32_t n = 0; n < 200; ++n) EXPECT_EQ(set.Get(n * 7919u) != nullptr, n % 2 == 1) << n;
}

// Keys that collide in the low bits exercise the chains and their moves.
struct LowBitsCollide {
    size_t operator()(uint32_t k) const { return size_t(k) << 4; }
};
struct FewBuckets {
    size_t operator()(uint32_t k) const { return k % 5; }
};

template <class HashF>
void RandomMapOps(uint32_t seed)
{
    std::mt19937 rng(seed);
    GHash<uint32_t, uint32_t, HashF> map;
    std::unordered_map<uint32_t, uint32_t> ref;
    for (int op = 0; op < 100000; ++op) {
        const uint32_t key = rng() % 1500;
        const unsigned r = rng() % 10;
        if (r < 5) {
            const uint32_t v = rng();
            ASSERT_TRUE(map.Set(key, v));
            ref[key] = v;
        } else if (r < 8) {
            ASSERT_EQ(map.Remove(key), ref.erase(key) == 1) << "op " << op;
        } else {
            const uint32_t* v = map.Get(key);
            auto it = ref.find(key);
            ASSERT_EQ(v != nullptr, it != ref.end()) << "op " << op << " key " << key;
            if (v) {
                ASSERT_EQ(*v, it->second);
            }
        }
        ASSERT_EQ(map.GetSize(), ref.size());
        if (op % 1999 == 0) {
            size_t seen = 0;
            map.ForEach([&](uint32_t k, uint32_t v) {
                auto it = ref.find(k);
                ASSERT_NE(it, ref.end());
                EXPECT_EQ(it->second, v);
                ++seen;
            });
            ASSERT_EQ(seen, ref.size());
        }
    }
    for (auto& [k, v] : ref) {
        uint32_t got = 0;
        ASSERT_TRUE(map.Get(k, &got));
        EXPECT_EQ(got, v);
    }
}

// Reserve(count) takes at once the table that count insertions would have
// grown to, so those insertions never rehash.
template <class HashF>
void ReserveMatchesGrowth()
{
    for (unsigned count : {1u, 7u, 8u, 13u, 14u, 17u, 100u, 410u, 1000u}) {
        GHashSet<uint32_t, HashF> grown, reserved;
        for (uint32_t n = 0; n < count; ++n) grown.Add(n * 7919u);
        ASSERT_TRUE(reserved.Reserve(count));
        const unsigned slots = reserved.GetTableSize();
        EXPECT_EQ(slots, grown.GetTableSize()) << count;
        for (uint32_t n = 0; n < count; ++n) {
            ASSERT_TRUE(reserved.Add(n * 7919u));
            ASSERT_EQ(reserved.GetTableSize(), slots) << count << " reserved, " << n + 1 << " added";
        }
    }
}

TEST_F(GHashTest, ReserveTakesTheTableTheInsertionsWouldGrowTo)
{
    ReserveMatchesGrowth<GFixedSizeHash<uint32_t>>();
    ReserveMatchesGrowth<SparseHash>();

    // No table for nothing; never a smaller one; the entries of a grown
    // table, chains included, are all found after it.
    GHashSet<uint32_t, FewBuckets> set;
    EXPECT_TRUE(set.Reserve(0));
    EXPECT_EQ(set.GetTableSize(), 0u);
    for (uint32_t n = 0; n < 20; ++n) set.Add(n);
    const unsigned before = set.GetTableSize();
    EXPECT_TRUE(set.Reserve(5));
    EXPECT_EQ(set.GetTableSize(), before);
    ASSERT_TRUE(set.Reserve(500));
    EXPECT_GT(set.GetTableSize(), before);
    EXPECT_EQ(set.GetSize(), 20u);
    for (uint32_t n = 0; n < 20; ++n) EXPECT_NE(set.Get(n), nullptr) << n;
    EXPECT_EQ(set.Get(20u), nullptr);
    for (uint32_t n = 0; n < 20; n += 3) EXPECT_TRUE(set.Remove(n));
    for (uint32_t n = 0; n < 20; ++n) EXPECT_EQ(set.Get(n) != nullptr, n % 3 != 0) << n;
}

TEST_F(GHashTest, RandomOperationsMatchAnUnorderedMap)
{
    RandomMapOps<GFixedSizeHash<uint32_t>>(1);
    RandomMapOps<LowBitsCollide>(2);
    RandomMapOps<FewBuckets>(3);
}

// GetOrAdd mixed with Add and Remove, against an unordered set: an equal
// entry is found without calling make, a missing one is made exactly once,
// and a declined make leaves the set as it was.
template <class HashF>
void RandomGetOrAddOps(uint32_t seed)
{
    std::mt19937 rng(seed);
    GHashSet<uint32_t, HashF> set;
    std::unordered_set<uint32_t> ref;
    for (int op = 0; op < 60000; ++op) {
        const uint32_t key = rng() % 1200;
        const unsigned r = rng() % 10;
        if (r < 6) {
            const bool decline = r == 0;
            int made = 0;
            uint32_t* got = set.GetOrAdd(key, [&]() -> std::optional<uint32_t> {
                ++made;
                if (decline) return std::nullopt;
                return key;
            });
            const bool present = ref.count(key) == 1;
            ASSERT_EQ(made, present ? 0 : 1) << "op " << op;
            if (present || !decline) {
                ASSERT_NE(got, nullptr) << "op " << op;
                ASSERT_EQ(*got, key);
                ref.insert(key);
            } else {
                ASSERT_EQ(got, nullptr) << "op " << op;
            }
        } else if (r < 8) {
            ASSERT_EQ(set.Remove(key), ref.erase(key) == 1) << "op " << op;
        } else {
            ASSERT_EQ(set.Get(key) != nullptr, ref.count(key) == 1) << "op " << op;
        }
        ASSERT_EQ(set.GetSize(), ref.size());
    }
    for (uint32_t k : ref) ASSERT_NE(set.Get(k), nullptr) << k;
}

TEST_F(GHashTest, GetOrAddMatchesAnUnorderedSet)
{
    RandomGetOrAddOps<GFixedSizeHash<uint32_t>>(4);
    RandomGetOrAddOps<LowBitsCollide>(5);
    RandomGetOrAddOps<FewBuckets>(6);
}

// The slot a key's hash names is never blank while the key is in the set:
// its chain starts there, with an entry of the same slot.
template <class HashF>
void PeekSlotOps(uint32_t seed)
{
    std::mt19937 rng(seed);
    GHashSet<uint32_t, HashF> set;
    EXPECT_EQ(set.PeekSlot(HashF()(7)), nullptr) << "no table yet";
    set.PrefetchSlot(HashF()(7));
    std::unordered_set<uint32_t> ref;
    for (int op = 0; op < 1500; ++op) {
        const uint32_t key = rng() % 300;
        if (rng() % 3) {
            set.Set(key);
            ref.insert(key);
        } else {
            set.Remove(key);
            ref.erase(key);
        }
        const size_t mask = set.GetTableSize() - 1;
        for (uint32_t k : ref) {
            const uint32_t* head = set.PeekSlot(HashF()(k));
            ASSERT_NE(head, nullptr) << "op " << op << " key " << k;
            ASSERT_EQ(HashF()(*head) & mask, HashF()(k) & mask) << "op " << op << " key " << k;
        }
    }
    set.Clear();
    EXPECT_EQ(set.PeekSlot(HashF()(7)), nullptr);
}

TEST_F(GHashTest, PeekSlotFindsTheHeadOfAPresentKeysChain)
{
    PeekSlotOps<GFixedSizeHash<uint32_t>>(7);
    PeekSlotOps<LowBitsCollide>(8);
    PeekSlotOps<FewBuckets>(9);
}

template <class Set>
std::vector<uint32_t> GHashSlotOrder(const Set& set)
{
    std::vector<uint32_t> order;
    set.ForEach([&](uint32_t k) { order.push_back(k); });
    return order;
}

// AddBuilt against Add: a twin set fed the same keys through Add holds them
// in the same slots (the order enumeration shows) through collisions,
// growth and removals, and make runs once per call.
template <class HashF>
void AddBuiltOps(uint32_t seed)
{
    std::mt19937 rng(seed);
    GHashSet<uint32_t, HashF> built, added;
    std::unordered_set<uint32_t> ref;
    for (int op = 0; op < 6000; ++op) {
        const uint32_t key = rng() % 400;
        if (rng() % 4 && !ref.count(key)) {
            int made = 0;
            ASSERT_TRUE(built.AddBuilt(key, [&] {
                ++made;
                return key;
            }));
            ASSERT_EQ(made, 1) << "op " << op;
            ASSERT_TRUE(added.Add(key));
            ref.insert(key);
        } else {
            ASSERT_EQ(built.Remove(key), added.Remove(key)) << "op " << op;
            ref.erase(key);
        }
        ASSERT_EQ(built.GetSize(), ref.size());
        ASSERT_EQ(GHashSlotOrder(built), GHashSlotOrder(added)) << "op " << op;
    }
    for (uint32_t k : ref) ASSERT_NE(built.Get(k), nullptr) << k;
}

struct TrackedFewBuckets {
    size_t operator()(const Tracked& t) const { return size_t(t.Value % 5); }
    size_t operator()(int k) const { return size_t(k % 5); }
};

TEST_F(GHashTest, AddBuiltPlacesEntriesAsAddDoes)
{
    AddBuiltOps<GFixedSizeHash<uint32_t>>(10);
    AddBuiltOps<LowBitsCollide>(11);
    AddBuiltOps<FewBuckets>(12);

    // Every entry built is destroyed once, and the last step of Clear sees
    // each one just before it goes.
    Tracked::Live = 0;
    {
        GHashSet<Tracked, TrackedFewBuckets> set;
        for (int k = 0; k < 40; ++k) ASSERT_TRUE(set.AddBuilt(k, [k] { return Tracked(k); }));
        EXPECT_EQ(Tracked::Live, 40);
        std::vector<int> seen;
        set.Clear([&](Tracked& t) {
            seen.push_back(t.Value);
            t.Value = -1;
        });
        EXPECT_EQ(Tracked::Live, 0);
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(40);
        for (int k = 0; k < 40; ++k) all[size_t(k)] = k;
        EXPECT_EQ(seen, all);
        EXPECT_EQ(set.GetSize(), 0u);
        EXPECT_EQ(set.GetTableSize(), 0u);
        ASSERT_TRUE(set.AddBuilt(3, [] { return Tracked(3); }));
        EXPECT_EQ(Tracked::Live, 1);
    }
    EXPECT_EQ(Tracked::Live, 0);
}

// An entry that counts its copies: built and added entries move into the
// table, through clashes with occupants and growth alike.
struct MoveCounted {
    static int Copies;
    int Value = 0;
    explicit MoveCounted(int v) : Value(v) {}
    MoveCounted(const MoveCounted& o) : Value(o.Value) { ++Copies; }
    MoveCounted(MoveCounted&& o) noexcept : Value(o.Value) {}
    MoveCounted& operator=(const MoveCounted& o)
    {
        Value = o.Value;
        ++Copies;
        return *this;
    }
    MoveCounted& operator=(MoveCounted&& o) noexcept
    {
        Value = o.Value;
        return *this;
    }
    bool operator==(const MoveCounted& o) const { return Value == o.Value; }
};
int MoveCounted::Copies = 0;

struct MoveCountedFewBuckets {
    size_t operator()(const MoveCounted& t) const { return size_t(t.Value % 5); }
    size_t operator()(int k) const { return size_t(k % 5); }
};
struct MoveCountedEq {
    bool operator()(const MoveCounted& a, const MoveCounted& b) const { return a.Value == b.Value; }
    bool operator()(const MoveCounted& a, int k) const { return a.Value == k; }
};

TEST_F(GHashTest, BuiltAndMovedEntriesAreNeverCopied)
{
    struct Case {
        const char* Name;
        bool Built;
    };
    for (const Case& c : {Case{"AddBuilt", true}, Case{"Add of a temporary", false}}) {
        MoveCounted::Copies = 0;
        GHashSet<MoveCounted, MoveCountedFewBuckets, MoveCountedEq> set;
        // Five chains over a table that doubles twice: most entries land on
        // an occupied slot.
        for (int k = 0; k < 40; ++k) {
            if (c.Built)
                ASSERT_TRUE(set.AddBuilt(k, [k] { return MoveCounted(k); })) << c.Name;
            else
                ASSERT_TRUE(set.Add(MoveCounted(k))) << c.Name;
        }
        EXPECT_EQ(MoveCounted::Copies, 0) << c.Name;
        ASSERT_EQ(set.GetSize(), 40u) << c.Name;
        for (int k = 0; k < 40; ++k) {
            const MoveCounted* found = set.Get(k);
            ASSERT_NE(found, nullptr) << c.Name << " " << k;
            EXPECT_EQ(found->Value, k) << c.Name;
        }
    }
}

// An entry that may move by its bytes: it counts its copies, its moves
// and the entries alive.
struct Relocated {
    using TriviallyRelocatable = void;
    static int Copies, Moves, Live;
    int Key = 0;
    int Payload = 0;
    Relocated(int key, int payload) : Key(key), Payload(payload) { ++Live; }
    Relocated(const Relocated& o) : Key(o.Key), Payload(o.Payload)
    {
        ++Copies;
        ++Live;
    }
    Relocated(Relocated&& o) noexcept : Key(o.Key), Payload(o.Payload)
    {
        ++Moves;
        ++Live;
    }
    Relocated& operator=(const Relocated&) = default;
    ~Relocated() { --Live; }
};
int Relocated::Copies = 0;
int Relocated::Moves = 0;
int Relocated::Live = 0;

struct RelocatedFewBuckets {
    size_t operator()(const Relocated& r) const { return size_t(r.Key % 5); }
    size_t operator()(int k) const { return size_t(k % 5); }
};
struct RelocatedEq {
    bool operator()(const Relocated& a, int k) const { return a.Key == k; }
};

// Entries that may move by their bytes do, through clashes with occupants
// and growth: never copied or move-constructed, each destroyed once, in the
// slots a set of entries that move by construction gives. An entry may be
// made from another entry of the same set, here one of its own chain.
TEST_F(GHashTest, RelocatableEntriesMoveByTheirBytes)
{
    Relocated::Copies = Relocated::Moves = Relocated::Live = 0;
    MoveCounted::Copies = 0;
    {
        GHashSetBase<Relocated, RelocatedFewBuckets, RelocatedEq, GAllocatorGH> set;
        GHashSet<MoveCounted, MoveCountedFewBuckets, MoveCountedEq> twin;
        for (int k = 0; k < 5; ++k) {
            ASSERT_TRUE(set.AddBuilt(k, [k] { return Relocated(k, 100 * k); }));
            ASSERT_TRUE(twin.AddBuilt(k, [k] { return MoveCounted(k); }));
        }
        // Key k shares its chain with k - 5: its slot is taken, and the
        // table doubles twice on the way.
        for (int k = 5; k < 40; ++k) {
            ASSERT_TRUE(set.AddBuilt(k, [&set, k] {
                const Relocated* before = set.Get(k - 5);
                return Relocated(k, before ? before->Payload + 1 : -1000);
            })) << k;
            ASSERT_TRUE(twin.AddBuilt(k, [k] { return MoveCounted(k); }));
        }
        EXPECT_EQ(Relocated::Copies, 0);
        EXPECT_EQ(Relocated::Moves, 0);
        EXPECT_EQ(Relocated::Live, 40);
        EXPECT_GT(set.GetTableSize(), 8u);
        for (int k = 0; k < 40; ++k) {
            const Relocated* found = set.Get(k);
            ASSERT_NE(found, nullptr) << k;
            EXPECT_EQ(found->Payload, 100 * (k % 5) + k / 5) << k;
        }
        std::vector<int> order, twinOrder;
        set.ForEach([&](const Relocated& r) { order.push_back(r.Key); });
        twin.ForEach([&](const MoveCounted& m) { twinOrder.push_back(m.Value); });
        EXPECT_EQ(order, twinOrder);
        ASSERT_TRUE(set.Remove(7));
        EXPECT_EQ(Relocated::Live, 39);
    }
    EXPECT_EQ(Relocated::Live, 0);
}

// Lends a set the first table the test made, and allocates the others on a heap.
struct LendingAlloc {
    GMemoryHeap* pHeap = nullptr;
    void* pLent = nullptr;
    void* Alloc(const void*, size_t size) const { return pHeap->Alloc(unsigned(size)); }
    void Lend(void* storage) { pLent = storage; }
    bool KeepsTable(const void* table) const { return table == pLent; }
};

// A set on a lent first table against one that allocates its own: the same
// slots (the order enumeration shows) through collisions, growth and
// removals; no allocation while the lent table holds the entries; and the
// lent storage is never freed by the set, so the heap ends holding it alone.
template <class HashF>
void LentTableOps(GMemoryHeap* heap, uint32_t seed)
{
    using Set = GHashSetBase<uint32_t, HashF, std::equal_to<>, LendingAlloc>;
    void* storage = heap->Alloc(unsigned(Set::FirstTableBytes));
    ASSERT_NE(storage, nullptr);
    const unsigned lentOnly = heap->GetUsedSpace();
    {
        Set lent(LendingAlloc{heap, nullptr});
        lent.UseLentTable(storage);
        GHashSet<uint32_t, HashF> own;
        EXPECT_EQ(lent.GetTableSize(), 8u);
        for (uint32_t k = 1; k <= 7; ++k) {
            ASSERT_TRUE(lent.Add(k * 37));
            ASSERT_TRUE(own.Add(k * 37));
        }
        EXPECT_EQ(heap->GetUsedSpace(), lentOnly) << "seven entries fit the lent table";
        EXPECT_EQ(GHashSlotOrder(lent), GHashSlotOrder(own));

        std::mt19937 rng(seed);
        for (int op = 0; op < 3000; ++op) {
            const uint32_t key = rng() % 400;
            if (rng() % 3) {
                ASSERT_TRUE(lent.Set(key));
                ASSERT_TRUE(own.Set(key));
            } else {
                ASSERT_EQ(lent.Remove(key), own.Remove(key)) << "op " << op;
            }
            ASSERT_EQ(GHashSlotOrder(lent), GHashSlotOrder(own)) << "op " << op;
        }
        EXPECT_GT(lent.GetTableSize(), 8u);
        lent.Clear();
        EXPECT_EQ(heap->GetUsedSpace(), lentOnly);
        // Past Clear the set makes tables of its own.
        ASSERT_TRUE(lent.Add(5));
        EXPECT_GT(heap->GetUsedSpace(), lentOnly);
    }
    EXPECT_EQ(heap->GetUsedSpace(), lentOnly);
    GMemoryHeap::Free(storage);
    EXPECT_EQ(heap->GetUsedSpace(), 0u);
}

TEST_F(GHashTest, LentFirstTableActsAsAnOwnOneAndIsNeverFreed)
{
    GMemoryHeap* heap = Global->CreateHeap("Lender", Desc(0, 16, 0x1000, 0));
    ASSERT_NE(heap, nullptr);
    LentTableOps<GFixedSizeHash<uint32_t>>(heap, 13);
    LentTableOps<LowBitsCollide>(heap, 14);
    LentTableOps<FewBuckets>(heap, 15);
    heap->Release();
}

TEST_F(GHashTest, HashesMatchTheirReferences)
{
    // Reference values computed independently (last byte first, 32-bit wrap).
    EXPECT_EQ(GStringHashOf("abc", 3), 0x0B874B05u);
    EXPECT_EQ(GStringHashOf("", 0), 5381u);
    EXPECT_EQ(GStringHashOf("Hello, World", 12), 0x30B8FA49u);
    EXPECT_EQ(GStringHashOf("HeLLo", 5, true), GStringHashOf("hello", 5));
    EXPECT_EQ(GStringHashOf("hello", 5), 0x0ACFA3A7u);
    EXPECT_EQ(GFixedSizeHash<uint32_t>()(0x01020304u), 0xE6EEE087u);
    EXPECT_EQ(GFixedSizeHash<uint32_t>()(0u), 0xB768F005u);
}

TEST_F(GHashTest, StringVariantsAndCopies)
{
    {
        GStringHashI<std::string, int> byName;
        ASSERT_TRUE(byName.Set("Frame", 1));
        ASSERT_TRUE(byName.Set("FRAME", 2));
        EXPECT_EQ(byName.GetSize(), 1u);
        ASSERT_NE(byName.Get("frame"), nullptr);
        EXPECT_EQ(*byName.Get("frame"), 2);

        GStringHash<std::string, int> exact;
        exact.Set("Frame", 1);
        exact.Set("FRAME", 2);
        EXPECT_EQ(exact.GetSize(), 2u);
        EXPECT_EQ(exact.Get("frame"), nullptr);

        GStringHashSetI<std::string> urls;
        urls.Set("a.gmv");
        EXPECT_NE(urls.Get(std::string("A.GMV")), nullptr);
    }

    GHash<uint32_t, uint32_t> a;
    for (uint32_t i = 0; i < 50; ++i) a.Set(i, i * 3);
    GHash<uint32_t, uint32_t> b(a);
    a.Clear();
    EXPECT_EQ(a.GetTableSize(), 0u);
    EXPECT_EQ(b.GetSize(), 50u);
    EXPECT_EQ(*b.Get(49), 147u);
}

}  // namespace
