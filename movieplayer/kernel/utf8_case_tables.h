#pragma once

#include <cstdint>

// Frozen case-mapping data (written by tools/reference/make_case_tables.py).
// Pairs are (code, mapped code), sorted by code and ended by (0xFFFF, 0).
// Filter word (code >> 8) is 0 for a page without mapped codes, 1 when every
// code of the page must be looked up, else the index in the same array of 16
// words whose bit (code & 15) of word ((code >> 4) & 15) marks mapped codes.
namespace GUTF8CaseTables {
extern const unsigned UpperPairCount;
extern const uint16_t UpperPairs[];
extern const uint16_t UpperFilter[];
extern const unsigned UpperFilterSize;
extern const unsigned LowerPairCount;
extern const uint16_t LowerPairs[];
extern const uint16_t LowerFilter[];
extern const unsigned LowerFilterSize;
}  // namespace GUTF8CaseTables
