#pragma once

// A read-only view of a shape's fill or line styles, as the renderer, mesh
// sets and hit tests index them. A shape read from a movie keeps its styles
// in one block; a drawn shape keeps them in pages of equal size, so that
// drawing new styles never copies or holds the old ones twice.
template <class T>
class GMvStyleView {
public:
    GMvStyleView() = default;
    // One block of count styles.
    GMvStyleView(const T* data, unsigned count) : pData(count ? data : nullptr), Count(data ? count : 0) {}
    // Pages of 2^pageShift styles each (the first may hold fewer while the
    // count fits in it).
    GMvStyleView(const T* const* pages, unsigned pageShift, unsigned count)
        : pPages(count ? pages : nullptr), PageShift(pageShift), Count(pages ? count : 0)
    {
    }

    unsigned GetSize() const { return Count; }
    bool IsEmpty() const { return Count == 0; }
    // Whether both views read the same storage.
    bool SameStyles(const GMvStyleView& other) const
    {
        return pData == other.pData && pPages == other.pPages && PageShift == other.PageShift && Count == other.Count;
    }
    // i must be below the size.
    const T& operator[](unsigned i) const
    {
        return pData ? pData[i] : pPages[i >> PageShift][i & ((1u << PageShift) - 1)];
    }

private:
    const T* pData = nullptr;
    const T* const* pPages = nullptr;
    unsigned PageShift = 0;
    unsigned Count = 0;
};
