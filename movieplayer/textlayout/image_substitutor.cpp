#include "movieplayer/textlayout/image_substitutor.h"

#include <algorithm>

int GMvImageSubstCmp::Compare(const Comparable& query, const Comparable& pattern, bool insertion)
{
    if (query.Length == 0) return -1;
    for (unsigned i = 0;; ++i) {
        if (i == pattern.Length) return 0;
        const uint32_t q = uint32_t(query.Chars[i]), p = uint32_t(pattern.Chars[i]);
        if (q != p) return q < p ? -1 : 1;
        if (i + 1 == pattern.Length) return 0;
        if (i + 1 == query.Length || q == 0) return insertion ? 0 : int(query.Length) - int(pattern.Length);
    }
}

bool GMvTextImageSubstitutor::Element::Set(const wchar_t* chars, unsigned length, GMvTextImageDesc* image)
{
    if (!chars || length == 0 || length > MaxSubStringLength) return false;
    std::copy(chars, chars + length, SubString);
    std::fill(SubString + length, SubString + MaxSubStringLength, 0);
    SubStringLength = uint8_t(length);
    pImageDesc = image;
    return true;
}

// A bisection by the prefix-tolerant order alone can step over a pattern that
// begins the text when a longer pattern sharing its start lies in between
// ("a" and "ab" against "ac"). The table is in plain lexicographic order, so
// the patterns that can begin the text all share its first character and sit
// together: one bisection finds that group, and a miss costs no more.
GMvTextImageDesc* GMvTextImageSubstitutor::FindImageDesc(const wchar_t* text, unsigned length,
                                                         unsigned* matchedLength) const
{
    if (Elements.empty() || !text || length == 0) return nullptr;
    const uint32_t first = uint32_t(text[0]);
    auto it = std::lower_bound(Elements.begin(), Elements.end(), first,
                               [](const Element& e, uint32_t c) { return uint32_t(e.SubString[0]) < c; });
    const Element* best = nullptr;
    for (; it != Elements.end() && uint32_t(it->SubString[0]) == first; ++it) {
        const unsigned m = it->SubStringLength;
        if (m == 0 || m > length || (best && m >= best->SubStringLength)) continue;
        if (std::equal(it->SubString, it->SubString + m, text)) best = &*it;
    }
    if (!best) return nullptr;
    if (matchedLength) *matchedLength = best->SubStringLength;
    return best->pImageDesc.GetPtr();
}

void GMvTextImageSubstitutor::AddImageDesc(const Element& element)
{
    if (element.SubStringLength == 0 || element.SubStringLength > MaxSubStringLength) return;
    if (FindImageDesc(element.SubString, element.SubStringLength)) return;
    const GMvImageSubstCmp::Comparable query = element.GetComparable();
    const auto it = std::lower_bound(Elements.begin(), Elements.end(), query,
                                     [](const Element& e, const GMvImageSubstCmp::Comparable& q) {
                                         return GMvImageSubstCmp::InsLess()(e.GetComparable(), q);
                                     });
    Elements.insert(it, element);
}

void GMvTextImageSubstitutor::RemoveImageDesc(GMvTextImageDesc* image)
{
    Elements.erase(std::remove_if(Elements.begin(), Elements.end(),
                                  [image](const Element& e) { return e.pImageDesc.GetPtr() == image; }),
                   Elements.end());
    if (Elements.empty()) std::vector<Element>().swap(Elements);
}
