// Array sorting: the flag rules, compare functions, UNIQUESORT and
// RETURNINDEXEDARRAY, sortOn fields, orders checked against std::sort on the
// same keys, any comparator leaving a permutation, large adversarial inputs
// within the fixed pending stack, and compare functions that change the
// array being sorted.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_array.h"
#include "movieplayer/builtins/as_array_sort.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

// State the native compare functions below read: set by each test.
std::mt19937* SortRandom = nullptr;
GASArrayObject* SortVictim = nullptr;
int SortCalls = 0;

double SortArgNumber(const GASFnCall& fn, int i) { return fn.Arg(i)->ToNumber(fn.Env); }

void SortByDifference(const GASFnCall& fn)
{
    ++SortCalls;
    fn.Result->SetNumber(SortArgNumber(fn, 0) - SortArgNumber(fn, 1));
}
void SortByHalf(const GASFnCall& fn)
{
    ++SortCalls;
    fn.Result->SetNumber(SortArgNumber(fn, 0) < SortArgNumber(fn, 1) ? -0.5 : 0.5);
}
void SortByZero(const GASFnCall& fn)
{
    fn.Result->SetInt(0);
}
void SortAtRandom(const GASFnCall& fn)
{
    fn.Result->SetInt(std::uniform_int_distribution<int>(-1, 1)(*SortRandom));
}
// Empties and refills the array being sorted on every comparison.
void SortWhileClearing(const GASFnCall& fn)
{
    if (SortVictim) {
        SortVictim->Resize(0);
        SortVictim->PushBack(GASValue(-1));
    }
    SortByDifference(fn);
}

// Replaces every element of the array being sorted with a fresh object that
// only the array holds, then grows it so its slots move.
GPtr<GASObject>* SortLastFresh = nullptr;
void SortWhileReplacing(const GASFnCall& fn)
{
    if (SortVictim) {
        for (int i = 0; i < SortVictim->GetElementCount(); ++i) {
            GPtr<GASObject> fresh = GPtr<GASObject>::Adopt(new GASObject(fn.Env));
            SortVictim->SetElement(i, GASValue(fresh.GetPtr()));
            if (SortLastFresh) *SortLastFresh = fresh;
        }
        for (int i = 0; i < 40; ++i) SortVictim->PushBack(GASValue(1000 + i));
    }
    SortByDifference(fn);
}

}  // namespace

class ArraySortTest : public BuiltinClassTest {
protected:
    GASObject* Proto() { return GASObject::GetPrototype(GC.get(), GASBuiltin_Array); }
    GPtr<GASArrayObject> Make(const std::vector<GASValue>& values)
    {
        GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env()));
        for (const GASValue& v : values) a->PushBack(v);
        return a;
    }
    GPtr<GASArrayObject> Nums(const std::vector<double>& values)
    {
        std::vector<GASValue> v;
        for (double d : values) v.emplace_back(d);
        return Make(v);
    }
    GPtr<GASArrayObject> Strs(const std::vector<const char*>& values)
    {
        std::vector<GASValue> v;
        for (const char* s : values) v.emplace_back(N(s));
        return Make(v);
    }
    GASValue Method(GASObject* self, const char* name, std::vector<GASValue> args = {})
    {
        return Call(Member(Proto(), name), self, std::move(args));
    }
    GASValue Fn(GASCFunctionPtr f) { return GASValue(Env()->GetSC(), f); }
    std::string Joined(GASArrayObject* a)
    {
        std::string s;
        for (int i = 0; i < a->GetElementCount(); ++i) {
            if (i) s += ",";
            const GASValue* v = a->ElementAt(i);
            s += v ? Text(*v) : "_";
        }
        return s;
    }
    std::string JoinedValue(const GASValue& v)
    {
        GASObject* o = v.IsObject() ? v.ToObject(Env()) : nullptr;
        if (!o || o->GetObjectType() != GASObjectInterface::Object_Array) return "<" + Text(v) + ">";
        return "[" + Joined(static_cast<GASArrayObject*>(o)) + "]";
    }
    GPtr<GASObject> Record(const char* a, const char* b)
    {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env()));
        if (a) o->SetMember(Env(), N("a"), GASValue(N(a)));
        if (b) o->SetMember(Env(), N("b"), GASValue(N(b)));
        return o;
    }
};

TEST_F(ArraySortTest, FlagRulesOverCaseTable)
{
    const struct {
        std::vector<const char*> Start;  // "#x" is the number x, "_" a hole
        int Flags;
        const char* Sorted;
    } cases[] = {
        {{"#10", "#9", "#1"}, 0, "1,10,9"},
        {{"#10", "#9", "#1"}, 16, "1,9,10"},
        {{"#10", "#9", "#1"}, 16 | 2, "10,9,1"},
        {{"b", "A", "a"}, 0, "A,a,b"},
        {{"b", "A", "a"}, 2, "b,a,A"},
        {{"b", "C", "a"}, 1, "a,b,C"},
        {{"b", "C", "a"}, 1 | 2, "C,b,a"},
        {{"10", "9", "x", "1e1"}, 16, "9,10,1e1,x"},
        {{"x", "_", "a"}, 0, "a,_,x"},
        {{"#2", "#-1", "#0.5"}, 16, "-1,0.5,2"},
        {{"#3", "#1", "#2"}, int(0x80000000), "1,2,3"},  // NaN flags select nothing
        {{}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<GASValue> values;
        for (const char* s : c.Start) values.push_back(s[0] == '#' ? GASValue(std::atof(s + 1)) : GASValue(N(s)));
        GPtr<GASArrayObject> b = Make({});
        for (size_t i = 0; i < c.Start.size(); ++i)
            std::strcmp(c.Start[i], "_") == 0 ? b->PushBack() : b->PushBack(values[i]);
        const GASValue r = Method(b.GetPtr(), "sort", {GASValue(c.Flags)});
        EXPECT_EQ(r.ToObject(Env()), b.GetPtr());
        EXPECT_EQ(Joined(b.GetPtr()), c.Sorted) << "flags " << c.Flags;
    }
}

TEST_F(ArraySortTest, CompareFunctionsUniqueAndIndexedResults)
{
    GPtr<GASArrayObject> a = Nums({3, 10, 1, 2});
    Method(a.GetPtr(), "sort", {Fn(SortByDifference)});
    EXPECT_EQ(Joined(a.GetPtr()), "1,2,3,10");
    Method(a.GetPtr(), "sort", {Fn(SortByDifference), GASValue(2)});
    EXPECT_EQ(Joined(a.GetPtr()), "10,3,2,1");
    // Halves truncate to 0: every pair equal, as with a function answering 0.
    GPtr<GASArrayObject> h = Nums({3, 1, 2, 5, 4, 9, 8, 7, 6, 0, 11, 10});
    GPtr<GASArrayObject> z = Nums({3, 1, 2, 5, 4, 9, 8, 7, 6, 0, 11, 10});
    Method(h.GetPtr(), "sort", {Fn(SortByHalf)});
    Method(z.GetPtr(), "sort", {Fn(SortByZero)});
    EXPECT_EQ(Joined(h.GetPtr()), Joined(z.GetPtr()));
    GPtr<GASArrayObject> small = Nums({3, 1, 2});
    Method(small.GetPtr(), "sort", {Fn(SortByHalf)});
    EXPECT_EQ(Joined(small.GetPtr()), "3,1,2");
    GPtr<GASArrayObject> one = Nums({1});
    SortCalls = 0;
    Method(one.GetPtr(), "sort", {Fn(SortByDifference)});
    EXPECT_EQ(SortCalls, 0);
    GPtr<GASArrayObject> empty = Nums({});
    EXPECT_EQ(Method(empty.GetPtr(), "sort").ToObject(Env()), empty.GetPtr());

    GPtr<GASArrayObject> dup = Nums({2, 1, 2});
    EXPECT_EQ(JoinedValue(Method(dup.GetPtr(), "sort", {GASValue(4)})), "<0>");
    EXPECT_EQ(Joined(dup.GetPtr()), "2,1,2");
    GPtr<GASArrayObject> uniq = Nums({2, 1, 3});
    EXPECT_EQ(Method(uniq.GetPtr(), "sort", {GASValue(4)}).ToObject(Env()), uniq.GetPtr());
    EXPECT_EQ(Joined(uniq.GetPtr()), "1,2,3");

    GPtr<GASArrayObject> src = Nums({3, 1, 2});
    const GASValue indexed = Method(src.GetPtr(), "sort", {GASValue(8)});
    // The indices in sorted order.
    EXPECT_EQ(JoinedValue(indexed), "[1,2,0]");
    EXPECT_EQ(Joined(src.GetPtr()), "3,1,2");
    static_cast<GASArrayObject*>(indexed.ToObject(Env()))->SetElement(0, GASValue(99));
    EXPECT_EQ(Joined(src.GetPtr()), "3,1,2");
}

TEST_F(ArraySortTest, SortOnComparesFieldsOfObjects)
{
    GPtr<GASObject> r1 = Record("2", "x"), r2 = Record("1", "y"), r3 = Record("10", "z"), r4 = Record("1", "z");
    GPtr<GASArrayObject> a = Make({GASValue(r1.GetPtr()), GASValue(r2.GetPtr()), GASValue(r3.GetPtr())});
    Method(a.GetPtr(), "sortOn", {GASValue(N("a"))});
    EXPECT_EQ(a->ElementAt(0)->ToObject(Env()), r2.GetPtr());
    EXPECT_EQ(a->ElementAt(1)->ToObject(Env()), r3.GetPtr());  // "10" < "2" as text

    GPtr<GASArrayObject> fields = Strs({"a", "b"});
    GPtr<GASArrayObject> flags = Nums({16, 2});
    GPtr<GASArrayObject> b =
        Make({GASValue(r1.GetPtr()), GASValue(r2.GetPtr()), GASValue(r3.GetPtr()), GASValue(r4.GetPtr())});
    Method(b.GetPtr(), "sortOn", {GASValue(fields.GetPtr()), GASValue(flags.GetPtr())});
    GASObject* const want[] = {r4.GetPtr(), r2.GetPtr(), r1.GetPtr(), r3.GetPtr()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b->ElementAt(i)->ToObject(Env()), want[i]) << i;

    // UNIQUESORT in a flags array is not checked; as a number it is.
    GPtr<GASArrayObject> u = Make({GASValue(r2.GetPtr()), GASValue(r4.GetPtr())});
    GPtr<GASArrayObject> uniqueFlags = Nums({4});
    EXPECT_EQ(Method(u.GetPtr(), "sortOn", {GASValue(N("a")), GASValue(uniqueFlags.GetPtr())}).ToObject(Env()),
              u.GetPtr());
    EXPECT_EQ(JoinedValue(Method(u.GetPtr(), "sortOn", {GASValue(N("a")), GASValue(4)})), "<0>");

    // Primitives and missing fields compare equal; no argument: undefined.
    GPtr<GASArrayObject> prim = Strs({"c", "b", "a"});
    Method(prim.GetPtr(), "sortOn", {GASValue(N("a"))});
    EXPECT_EQ(Joined(prim.GetPtr()), "c,b,a");
    EXPECT_TRUE(Method(prim.GetPtr(), "sortOn").IsUndefined());

    // Arrays answer index names: sortOn("1") compares element 1.
    GPtr<GASArrayObject> p = Nums({0, 3}), q = Nums({0, 1});
    GPtr<GASArrayObject> rows = Make({GASValue(p.GetPtr()), GASValue(q.GetPtr())});
    Method(rows.GetPtr(), "sortOn", {GASValue(N("1"))});
    EXPECT_EQ(rows->ElementAt(0)->ToObject(Env()), q.GetPtr());
}

TEST_F(ArraySortTest, ConsistentComparatorsGiveTheOrderOfStdSort)
{
    std::mt19937 rng(7);
    for (int run = 0; run < 30; ++run) {
        std::vector<double> keys(size_t(std::uniform_int_distribution<int>(0, 300)(rng)));
        for (double& k : keys) k = std::uniform_int_distribution<int>(-50, 50)(rng);
        for (int flags : {16, 16 | 2}) {
            GPtr<GASArrayObject> a = Nums(keys);
            Method(a.GetPtr(), "sort", {GASValue(flags)});
            std::vector<double> want = keys;
            std::sort(want.begin(), want.end());
            if (flags & 2) std::reverse(want.begin(), want.end());
            for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(a->ElementAt(int(i))->ToNumber(Env()), want[i]);
        }
        GPtr<GASArrayObject> f = Nums(keys);
        Method(f.GetPtr(), "sort", {Fn(SortByDifference)});
        std::vector<double> want = keys;
        std::sort(want.begin(), want.end());
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(f->ElementAt(int(i))->ToNumber(Env()), want[i]);
        // Default: the strings' byte order.
        GPtr<GASArrayObject> s = Nums(keys);
        Method(s.GetPtr(), "sort");
        std::vector<std::string> texts;
        for (double k : keys) texts.push_back(Text(GASValue(k)));
        std::sort(texts.begin(), texts.end(), [](const std::string& x, const std::string& y) {
            return std::strcmp(x.c_str(), y.c_str()) < 0;
        });
        for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(Text(*s->ElementAt(int(i))), texts[i]);
    }
}

TEST_F(ArraySortTest, AnyComparatorLeavesAPermutation)
{
    std::mt19937 rng(11);
    SortRandom = &rng;
    for (int run = 0; run < 1000; ++run) {
        std::vector<double> keys(size_t(std::uniform_int_distribution<int>(0, 40)(rng)));
        for (size_t i = 0; i < keys.size(); ++i) keys[i] = double(i);
        GPtr<GASArrayObject> a = Nums(keys);
        Log->Lines.clear();
        Method(a.GetPtr(), "sort", {Fn(SortAtRandom)});
        std::vector<double> got;
        for (int i = 0; i < a->GetElementCount(); ++i) got.push_back(a->ElementAt(i)->ToNumber(Env()));
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, keys) << "run " << run;
    }
    SortRandom = nullptr;
}

TEST_F(ArraySortTest, LargeAdversarialInputsFitThePendingStack)
{
    const int n = 100000;
    std::vector<std::vector<double>> inputs(4);
    for (int i = 0; i < n; ++i) {
        inputs[0].push_back(i);
        inputs[1].push_back(n - i);
        inputs[2].push_back(i < n / 2 ? i : n - i);
        inputs[3].push_back(7);
    }
    for (const auto& keys : inputs) {
        GPtr<GASArrayObject> a = Nums(keys);
        Log->Lines.clear();
        const GASArraySortFunctor numeric(a.GetPtr(), GASArraySort_Numeric, GASFunctionRef(), Env());
        EXPECT_TRUE(G_QuickSortSafe(a->GetSlotData(), unsigned(a->GetElementCount()), numeric));
        for (int i = 1; i < n; ++i) ASSERT_LE(a->ElementAt(i - 1)->ToNumber(Env()), a->ElementAt(i)->ToNumber(Env()));
    }
}

TEST_F(ArraySortTest, CompareFunctionChangingTheArrayFreesNothingInUse)
{
    GPtr<GASArrayObject> a = Nums({5, 3, 9, 1, 7, 2, 8, 6, 4, 0, 11, 10, 12});
    GPtr<GASObject> held = GPtr<GASObject>::Adopt(new GASObject(Env()));
    a->PushBack(GASValue(held.GetPtr()));
    SortVictim = a.GetPtr();
    Method(a.GetPtr(), "sort", {Fn(SortWhileClearing), GASValue(16)});
    SortVictim = nullptr;
    // The sorted copies win; each value is owned once (ASan checks the rest).
    ASSERT_EQ(a->GetElementCount(), 14);
    EXPECT_EQ(held->GetRefCount(), 2u);
    // Indexed results keep the original untouched by the sort itself.
    SortVictim = a.GetPtr();
    const GASValue indexed = Method(a.GetPtr(), "sort", {Fn(SortWhileClearing), GASValue(8)});
    SortVictim = nullptr;
    EXPECT_EQ(Joined(a.GetPtr()), "-1");
    EXPECT_EQ(static_cast<GASArrayObject*>(indexed.ToObject(Env()))->GetElementCount(), 14);
}

TEST_F(ArraySortTest, CompareFunctionReplacingTheElementsFreesNothingInUse)
{
    GPtr<GASArrayObject> a = Nums({5, 3, 9, 1, 7, 2, 8, 6, 4, 0, 11, 10, 12});
    GPtr<GASObject> lastFresh;
    SortLastFresh = &lastFresh;
    SortVictim = a.GetPtr();
    Method(a.GetPtr(), "sort", {Fn(SortWhileReplacing)});
    SortVictim = nullptr;
    SortLastFresh = nullptr;
    // The sorted copies replace whatever the compare function left.
    EXPECT_EQ(Joined(a.GetPtr()), "0,1,2,3,4,5,6,7,8,9,10,11,12");
    ASSERT_NE(lastFresh.GetPtr(), nullptr);
    EXPECT_EQ(lastFresh->GetRefCount(), 1u);
}

TEST_F(ArraySortTest, NumbersSortedInPlaceMatchTheGeneralComparator)
{
    // Integers and doubles of equal value, NaN and both zeros: the keyed sort
    // must make the very comparisons Compare makes, so element types land in
    // the same places.
    std::mt19937 rng(23);
    for (int run = 0; run < 60; ++run) {
        std::vector<GASValue> values(size_t(std::uniform_int_distribution<int>(0, 200)(rng)));
        for (GASValue& v : values) {
            const int k = std::uniform_int_distribution<int>(-20, 20)(rng);
            switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0: v = GASValue(std::nan("")); break;
            case 1: v = GASValue(-0.0); break;
            case 2: case 3: case 4: v = GASValue(k); break;
            default: v = GASValue(double(k)); break;
            }
        }
        for (int flags : {16, 16 | 2, 16 | 1}) {
            GPtr<GASArrayObject> fast = Make(values);
            Method(fast.GetPtr(), "sort", {GASValue(flags)});
            GPtr<GASArrayObject> general = Make(values);
            const GASArraySortFunctor compare(general.GetPtr(), flags, GASFunctionRef(), Env());
            G_QuickSortSafe(general->GetSlotData(), unsigned(general->GetElementCount()), compare);
            ASSERT_EQ(fast->GetElementCount(), general->GetElementCount());
            for (int i = 0; i < fast->GetElementCount(); ++i) {
                const GASValue& x = *fast->ElementAt(i);
                const GASValue& y = *general->ElementAt(i);
                ASSERT_EQ(x.GetType(), y.GetType()) << "run " << run << " flags " << flags << " at " << i;
                const double dx = x.ToNumber(Env()), dy = y.ToNumber(Env());
                ASSERT_TRUE((std::isnan(dx) && std::isnan(dy)) || (dx == dy && std::signbit(dx) == std::signbit(dy)))
                    << "run " << run << " flags " << flags << " at " << i;
            }
        }
    }
}
