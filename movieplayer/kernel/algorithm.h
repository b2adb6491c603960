#pragma once

#include <utility>

// Generic array algorithms over anything with operator[] and GetSize().

template <class Array>
void G_AppendArray(Array& dst, const Array& src)
{
    for (unsigned i = 0; i < src.GetSize(); ++i) dst.PushBack(src[i]);
}

template <class Array>
void G_ReverseArray(Array& arr)
{
    const unsigned n = arr.GetSize();
    for (unsigned i = 0; i < n / 2; ++i) std::swap(arr[i], arr[n - 1 - i]);
}

// Stable: an element moves left only while it is less than its neighbour.
template <class Array, class Less>
void G_InsertionSortSliced(Array& arr, unsigned start, unsigned end, Less less)
{
    for (unsigned i = start + 1; i < end; ++i)
        for (unsigned j = i; j > start && less(arr[j], arr[j - 1]); --j) std::swap(arr[j], arr[j - 1]);
}

template <class Array, class Less>
void G_InsertionSort(Array& arr, Less less)
{
    G_InsertionSortSliced(arr, 0, arr.GetSize(), less);
}

// Not stable. Ranges above 9 elements are split around the median of their
// first, middle and last elements; the larger part waits on a stack while the
// smaller is processed, so the stack never holds more than log2(n) ranges.
// The ordered median and the last element bound both scans, so a predicate
// that is inconsistent across pairs (NaN) cannot run them off the range.
template <class Array, class Less>
void G_QuickSortSliced(Array& arr, unsigned start, unsigned end, Less less)
{
    if (end <= start || end - start < 2) return;
    unsigned stack[80];
    unsigned* top = stack;
    unsigned base = start, limit = end;
    for (;;) {
        const unsigned len = limit - base;
        if (len > 9) {
            const unsigned pivot = base + len / 2;
            std::swap(arr[base], arr[pivot]);
            unsigned i = base + 1, j = limit - 1;
            if (less(arr[j], arr[i])) std::swap(arr[j], arr[i]);
            if (less(arr[base], arr[i])) std::swap(arr[base], arr[i]);
            if (less(arr[j], arr[base])) std::swap(arr[base], arr[j]);
            for (;;) {
                do ++i;
                while (less(arr[i], arr[base]));
                do --j;
                while (less(arr[base], arr[j]));
                if (i > j) break;
                std::swap(arr[i], arr[j]);
            }
            std::swap(arr[base], arr[j]);
            if (j - base > limit - i) {
                top[0] = base;
                top[1] = j;
                base = i;
            } else {
                top[0] = i;
                top[1] = limit;
                limit = j;
            }
            top += 2;
        } else {
            G_InsertionSortSliced(arr, base, limit, less);
            if (top == stack) break;
            top -= 2;
            base = top[0];
            limit = top[1];
        }
    }
}

template <class Array, class Less>
void G_QuickSort(Array& arr, Less less)
{
    G_QuickSortSliced(arr, 0, arr.GetSize(), less);
}

// First position in [0, size) whose element is not less than value.
template <class Array, class Value, class Less>
unsigned G_LowerBound(const Array& arr, const Value& value, Less less)
{
    unsigned first = 0, count = arr.GetSize();
    while (count > 0) {
        const unsigned half = count / 2;
        if (less(arr[first + half], value)) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// First position whose element is greater than value (after all equal ones).
template <class Array, class Value, class Less>
unsigned G_UpperBound(const Array& arr, const Value& value, Less less)
{
    unsigned first = 0, count = arr.GetSize();
    while (count > 0) {
        const unsigned half = count / 2;
        if (!less(value, arr[first + half])) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}
