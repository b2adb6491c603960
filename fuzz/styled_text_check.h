#pragma once
// What the HTML and CSS fuzz targets check of a styled text after reading:
// one separator ends every paragraph but the last, which ends with the
// terminator; no CR, LF or 0 inside; every paragraph has a format and runs
// that cover it; start indices add up.
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/textlayout/styled_text.h"

namespace mpfuzz {

inline void CheckStyledText(const GMvStyledText& t)
{
    const unsigned n = t.GetParagraphsCount();
    CHECK(n >= 1);
    const wchar_t sep = t.GetSeparator();
    unsigned running = 0;
    for (unsigned k = 0; k < n; ++k) {
        const GMvTextParagraph* p = t.GetParagraph(k);
        CHECK(p->GetStartIndex() == running);
        CHECK(p->GetFormat() != nullptr);
        CHECK(p->GetSize() >= 1);
        const wchar_t* s = p->GetText();
        for (unsigned i = 0; i + 1 < p->GetSize(); ++i) CHECK(s[i] != 0 && s[i] != 10 && s[i] != 13);
        CHECK(s[p->GetSize() - 1] == (k + 1 < n ? sep : 0));
        const auto& runs = p->GetFormatRuns();
        unsigned covered = 0;
        for (unsigned r = 0; r < runs.Count(); ++r) {
            CHECK(unsigned(runs[r].Index) == covered);
            CHECK(runs[r].Data.GetPtr() != nullptr);
            covered += runs[r].Length;
        }
        CHECK(covered == p->GetSize());
        running += p->GetSize();
    }
    CHECK(t.GetLength() == running - 1);
}

}  // namespace mpfuzz
