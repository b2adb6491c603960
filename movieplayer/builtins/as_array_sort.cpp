#include "movieplayer/builtins/as_array_sort.h"

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_saturate.h"

bool GAS_ParseNumber(const char* text, double* out)
{
    if (!text) return false;
    const char c = text[0];
    if (!(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))) return false;
    char* end = nullptr;
    *out = G_strtod(text, &end);
    return end && *end == '\0';
}

int GASArraySortFunctor::Compare(const GASValue* a, const GASValue* b) const
{
    const GASValue undefined;
    const GASValue& va = a ? *a : undefined;
    const GASValue& vb = b ? *b : undefined;
    const bool descending = (Flags & GASArraySort_Descending) != 0;
    if (!CompareFunction.IsNull()) {
        Env->Push(vb);
        Env->Push(va);
        GASValue result;
        CompareFunction.Invoke(GASFnCall(&result, ThisObject, Env, 2, Env->GetTopIndex()));
        Env->Drop(2);
        int r = GASDoubleToInt32(result.ToNumber(Env));
        // -(-2^31) does not fit: the sentinel stays "before" either way round.
        if (descending && r != INT32_MIN) r = -r;
        return r;
    }
    if (Flags & GASArraySort_Numeric) {
        auto read = [this](const GASValue& v, double* d) {
            if (v.IsNumber()) {
                *d = v.ToNumber(Env);
                return true;
            }
            return GAS_ParseNumber(v.ToString(Env).ToCStr(), d);
        };
        double x = 0, y = 0;
        if (read(va, &x) && read(vb, &y)) {
            const int r = x > y ? 1 : x < y ? -1 : 0;
            return descending ? -r : r;
        }
    }
    const GASString sa = va.ToString(Env);
    const GASString sb = vb.ToString(Env);
    int r;
    if (Flags & GASArraySort_Locale)
        r = sa.LocaleCompare_CaseCheck(sb.ToCStr(), sb.GetSize(), !(Flags & GASArraySort_CaseInsensitive));
    else if (Flags & GASArraySort_CaseInsensitive)
        r = sa.LocaleCompare_CaseCheck(sb.ToCStr(), sb.GetSize(), false);  // folds every letter, not only ASCII
    else
        r = std::strcmp(sa.ToCStr(), sb.ToCStr());
    // Only the sign matters; kept small so negation cannot overflow.
    r = r > 0 ? 1 : r < 0 ? -1 : 0;
    return descending ? -r : r;
}

GASArraySortOnFunctor::GASArraySortOnFunctor(GASObjectInterface* thisObject,
                                             const std::vector<GASString>* fieldNames,
                                             const std::vector<int>& fieldFlags, GASEnvironment* env)
    : FieldNames(fieldNames), Env(env)
{
    FieldRules.reserve(fieldFlags.size());
    for (int flags : fieldFlags) FieldRules.emplace_back(thisObject, flags, GASFunctionRef(), env);
}

int GASArraySortOnFunctor::Compare(const GASValue* a, const GASValue* b) const
{
    GASObjectInterface* oa = a ? a->ToObjectInterface(Env) : nullptr;
    GASObjectInterface* ob = b ? b->ToObjectInterface(Env) : nullptr;
    if (!oa || !ob) return 0;
    for (size_t i = 0; i < FieldNames->size() && i < FieldRules.size(); ++i) {
        GASValue fa, fb;
        if (!oa->GetMemberRaw(Env->GetSC(), (*FieldNames)[i], &fa) ||
            !ob->GetMemberRaw(Env->GetSC(), (*FieldNames)[i], &fb))
            continue;
        if (const int c = FieldRules[i].Compare(&fa, &fb)) return c;
    }
    return 0;
}

namespace {

// A median-of-three quicksort over any items, its indices checked against
// the slice: less(x, y) compares items x and y. The sort below falls back to
// it where its own recursion runs deep.
template <class T, class Less>
bool ArraySortItemsBounded(T* items, long start, long end, const Less& lessItems)
{
    if (end - start <= 1) return true;
    auto less = [&](long x, long y) { return lessItems(items[x], items[y]); };
    auto swap = [&](long x, long y) { std::swap(items[x], items[y]); };
    constexpr int MaxPending = 40;
    long stack[MaxPending * 2];
    int top = 0;
    long base = start, limit = end;
    for (;;) {
        if (limit - base > 9) {
            swap(base, base + (limit - base) / 2);
            long i = base + 1, j = limit - 1;
            if (less(j, i)) swap(j, i);
            if (less(base, i)) swap(base, i);
            if (less(j, base)) swap(j, base);
            for (;;) {
                do {
                    if (++i >= limit) return false;
                } while (less(i, base));
                do {
                    if (--j < start) return false;
                } while (less(base, j));
                if (i > j) break;
                swap(i, j);
            }
            swap(base, j);
            // The smaller part goes first, so the stack holds about log2(n)
            // pairs; a full stack still cannot overflow.
            if (top >= MaxPending) return false;
            if (j - base > limit - i) {
                stack[2 * top] = base;
                stack[2 * top + 1] = j;
                base = i;
            } else {
                stack[2 * top] = i;
                stack[2 * top + 1] = limit;
                limit = j;
            }
            ++top;
        } else {
            for (long k = base + 1; k < limit; ++k) {
                for (long j = k - 1; less(j + 1, j); --j) {
                    swap(j + 1, j);
                    if (j == base) break;
                }
            }
            if (top == 0) return true;
            --top;
            base = stack[2 * top];
            limit = stack[2 * top + 1];
        }
    }
}

// The sort movies see: a quicksort on the first item of each slice, which
// compare(pivot, item) measures against every other item of it in the
// order movies record (a compare function can tell). Slices go left part
// first. Where the recursion runs deeper than a fair split allows (sorted
// input), the slice is finished by the bounded sort instead; a comparator
// that keeps contradicting itself stops a partition after as many swaps as
// it has items. False when either happened to a comparator.
// The running script pays for the comparisons a sort made, each worth
// units of work: a sort of many items is one call that does much.
template <class T, class Compare>
bool ArraySortItemsSafe(T* items, unsigned start, unsigned end, const Compare& compareItems, GASEnvironment* env,
                        unsigned units)
{
    if (end <= start || end - start <= 1) return true;
    uint64_t comparisons = 0;
    auto compare = [&](const T& a, const T& b) {
        ++comparisons;
        return compareItems(a, b);
    };
    const int maxDepth = 2 * int(std::bit_width(end - start)) + 32;
    struct Slice {
        long Low, High;  // inclusive
        int Depth;
    };
    std::vector<Slice> pending{{long(start), long(end) - 1, 0}};
    bool consistent = true;
    while (!pending.empty()) {
        const Slice slice = pending.back();
        pending.pop_back();
        const long lo = slice.Low, hi = slice.High;
        if (hi <= lo) continue;
        if (slice.Depth > maxDepth) {
            consistent &=
                ArraySortItemsBounded(items, lo, hi + 1, [&](const T& a, const T& b) { return compare(a, b) < 0; });
            continue;
        }
        long i = lo + 1, j = hi;
        long swaps = 0;
        for (;;) {
            while (i < j && compare(items[lo], items[i]) > 0) ++i;
            while (j > lo && compare(items[lo], items[j]) <= 0) --j;
            if (i >= j) break;
            if (++swaps > hi - lo) {
                consistent = false;
                break;
            }
            std::swap(items[i], items[j]);
        }
        std::swap(items[lo], items[j]);
        pending.push_back({j + 1, hi, slice.Depth + 1});
        pending.push_back({lo, j - 1, slice.Depth + 1});
    }
    if (GASGlobalContext* gc = env ? env->GetGC() : nullptr) gc->GetExecutionGuard().PayForWork(comparisons * units);
    return consistent;
}

struct ArraySortKeyed {
    double Key;
    GASValue* Slot;
};

}  // namespace

template <class Functor>
bool G_QuickSortSlicedSafe(GASValue** slots, unsigned start, unsigned end, const Functor& functor)
{
    // A comparison converts values or runs the script's function: an
    // action's work at least.
    return ArraySortItemsSafe(
        slots, start, end, [&](const GASValue* a, const GASValue* b) { return functor.Compare(a, b); },
        functor.GetEnvironment(), GASExecutionGuard::WorkPerAction);
}

bool GASArraySortFunctor::SortNumberSlots(GASValue** slots, unsigned count, bool* completed) const
{
    if (!CompareFunction.IsNull() || !(Flags & GASArraySort_Numeric)) return false;
    std::vector<ArraySortKeyed> keyed;
    keyed.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        if (!slots[i] || !slots[i]->IsNumber()) return false;
        keyed.push_back({slots[i]->ToNumber(Env), slots[i]});
    }
    // Compare's numeric rule: NaN is neither before nor after anything.
    const int sign = (Flags & GASArraySort_Descending) ? -1 : 1;
    *completed = ArraySortItemsSafe(
        keyed.data(), 0, count,
        [sign](const ArraySortKeyed& a, const ArraySortKeyed& b) { return sign * ((a.Key > b.Key) - (a.Key < b.Key)); },
        Env, 1);
    for (unsigned i = 0; i < count; ++i) slots[i] = keyed[i].Slot;
    return true;
}

bool GASArraySortFunctor::SortSlots(GASValue** slots, unsigned count) const
{
    bool completed = true;
    if (SortNumberSlots(slots, count, &completed)) return completed;
    return G_QuickSortSafe(slots, count, *this);
}

bool GASArraySortOnFunctor::SortSlots(GASValue** slots, unsigned count) const
{
    return G_QuickSortSafe(slots, count, *this);
}

template bool G_QuickSortSlicedSafe<GASArraySortFunctor>(GASValue**, unsigned, unsigned,
                                                         const GASArraySortFunctor&);
template bool G_QuickSortSlicedSafe<GASArraySortOnFunctor>(GASValue**, unsigned, unsigned,
                                                           const GASArraySortOnFunctor&);
