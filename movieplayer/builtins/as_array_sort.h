#pragma once

// Array.prototype.sort and sortOn: comparison rules by flags, a script
// compare function or object fields, and the quicksort that calls them in
// the order movies record, bounded in depth and in the swaps a comparator
// that contradicts itself can cause.

#include <vector>

#include "movieplayer/script/as_array_object.h"

enum GASArraySortFlags : int {
    GASArraySort_CaseInsensitive = 1,
    GASArraySort_Descending = 2,
    GASArraySort_UniqueSort = 4,
    GASArraySort_ReturnIndexedArray = 8,
    GASArraySort_Numeric = 16,
    GASArraySort_Locale = 1024,
};

// The whole text reads as a number (first character a sign, "." or digit).
bool GAS_ParseNumber(const char* text, double* out);

class GASArraySortFunctor {
public:
    GASArraySortFunctor(GASObjectInterface* thisObject, int flags, const GASFunctionRef& compare,
                        GASEnvironment* env)
        : ThisObject(thisObject), Flags(flags), CompareFunction(compare), Env(env)
    {
    }
    // Negative when a sorts first; a null value is undefined.
    int Compare(const GASValue* a, const GASValue* b) const;
    // G_QuickSortSafe by Compare. With NUMERIC, no compare function and
    // numbers only, each key is read once and the same comparisons run on
    // the keys, giving the same order.
    bool SortSlots(GASValue** slots, unsigned count) const;
    // That keyed sort alone: false, with nothing done, unless it applies;
    // *completed tells whether the sort ran to its end. No script runs
    // during it, so it may permute an array's own slots.
    bool SortNumberSlots(GASValue** slots, unsigned count, bool* completed) const;
    GASEnvironment* GetEnvironment() const { return Env; }

private:
    GASObjectInterface* ThisObject;
    int Flags;
    GASFunctionRef CompareFunction;
    GASEnvironment* Env;
};

class GASArraySortOnFunctor {
public:
    GASArraySortOnFunctor(GASObjectInterface* thisObject, const std::vector<GASString>* fieldNames,
                          const std::vector<int>& fieldFlags, GASEnvironment* env);
    int Compare(const GASValue* a, const GASValue* b) const;
    bool SortSlots(GASValue** slots, unsigned count) const;
    GASEnvironment* GetEnvironment() const { return Env; }

private:
    const std::vector<GASString>* FieldNames;
    GASEnvironment* Env;
    std::vector<GASArraySortFunctor> FieldRules;
};

// Sorts slots [start, end); false when the comparator contradicted itself
// so far that a partition or the fallback sort stopped (the order reached
// stays, nothing is lost or duplicated).
template <class Functor>
bool G_QuickSortSlicedSafe(GASValue** slots, unsigned start, unsigned end, const Functor& functor);
template <class Functor>
bool G_QuickSortSafe(GASValue** slots, unsigned count, Functor functor)
{
    return G_QuickSortSlicedSafe(slots, 0, count, functor);
}

void GAS_ArraySort(const GASFnCall& fn);
void GAS_ArraySortOn(const GASFnCall& fn);
