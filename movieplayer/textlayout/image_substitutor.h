#pragma once

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textlayout/text_format.h"

// Query or pattern for the image table: characters and their count.
namespace GMvImageSubstCmp {
struct Comparable {
    const wchar_t* Chars;
    unsigned Length;
};
// Order of a query against a pattern: below 0 when the query sorts first.
// insertion: a query that is a proper prefix of the pattern counts as equal.
int Compare(const Comparable& query, const Comparable& pattern, bool insertion);
struct Less {
    bool operator()(const Comparable& element, const Comparable& query) const
    {
        return Compare(query, element, false) > 0;
    }
};
struct InsLess {
    bool operator()(const Comparable& element, const Comparable& query) const
    {
        return Compare(query, element, true) > 0;
    }
};
}  // namespace GMvImageSubstCmp

// Sorted table of short text patterns bound to images; the formatter draws
// the image wherever a pattern occurs. The document view owns one as its
// ImageSubstitutor.
class GMvTextImageSubstitutor {
public:
    static constexpr unsigned MaxSubStringLength = 20;

    struct Element {
        wchar_t SubString[MaxSubStringLength] = {};
        GPtr<GMvTextImageDesc> pImageDesc;
        uint8_t SubStringLength = 0;

        // False (and nothing stored) for an empty or over-long pattern.
        bool Set(const wchar_t* chars, unsigned length, GMvTextImageDesc* image);
        GMvImageSubstCmp::Comparable GetComparable() const { return {SubString, SubStringLength}; }
    };

    // Does nothing when an existing pattern equals or begins the new one.
    void AddImageDesc(const Element& element);
    // Drops every element bound to the image.
    void RemoveImageDesc(GMvTextImageDesc* image);
    // The image whose pattern begins the text (at most length characters), or null.
    GMvTextImageDesc* FindImageDesc(const wchar_t* text, unsigned length, unsigned* matchedLength = nullptr) const;

    unsigned GetSize() const { return unsigned(Elements.size()); }
    const Element& operator[](unsigned i) const { return Elements[i]; }
    bool IsEmpty() const { return Elements.empty(); }

private:
    std::vector<Element> Elements;
};
