#include "movieplayer/wordwrap/ww_helper.h"

const GMvWWHelper::CharBreakInfo GMvWWHelper::CharBreakInfoArray[CharBreakInfoCount] = {
    {0x058A, 1}, {0x2010, 1}, {0x2012, 1}, {0x2013, 1}, {0x2014, 1}, {0x2018, 2}, {0x2019, 1}, {0x201C, 2},
    {0x201D, 1}, {0x2024, 1}, {0x2025, 1}, {0x2026, 1}, {0x2027, 1}, {0x2032, 1}, {0x2033, 1}, {0x2035, 2},
    {0x20A7, 2}, {0x2103, 1}, {0x2109, 1}, {0x2116, 2}, {0x2122, 1}, {0x2212, 2}, {0x2213, 2}, {0x2574, 1},
    {0x266F, 2}, {0x3001, 1}, {0x3002, 1}, {0x3005, 1}, {0x3008, 2}, {0x3009, 1}, {0x300A, 2}, {0x300B, 1},
    {0x300C, 2}, {0x300D, 1}, {0x300E, 2}, {0x300F, 1}, {0x3010, 2}, {0x3011, 1}, {0x3012, 2}, {0x3014, 2},
    {0x3015, 1}, {0x301C, 1}, {0x301D, 2}, {0x301E, 1}, {0x301F, 1}, {0x3041, 1}, {0x3043, 1}, {0x3045, 1},
    {0x3047, 1}, {0x3049, 1}, {0x3063, 1}, {0x3083, 1}, {0x3085, 1}, {0x3087, 1}, {0x308E, 1}, {0x309B, 1},
    {0x309C, 1}, {0x309D, 1}, {0x309E, 1}, {0x30A1, 1}, {0x30A3, 1}, {0x30A5, 1}, {0x30A7, 1}, {0x30A9, 1},
    {0x30C3, 1}, {0x30E3, 1}, {0x30E5, 1}, {0x30E7, 1}, {0x30EE, 1}, {0x30F5, 1}, {0x30F6, 1}, {0x30FB, 1},
    {0x30FC, 1}, {0x30FD, 1}, {0x30FE, 1}, {0xFDFC, 1}, {0xFE50, 1}, {0xFE51, 1}, {0xFE52, 1}, {0xFE54, 1},
    {0xFE55, 1}, {0xFE56, 1}, {0xFE57, 1}, {0xFE59, 2}, {0xFE5A, 1}, {0xFE5B, 2}, {0xFE5C, 1}, {0xFE5D, 2},
    {0xFE5E, 1}, {0xFE6A, 1}, {0xFF01, 1}, {0xFF04, 2}, {0xFF05, 1}, {0xFF08, 2}, {0xFF09, 1}, {0xFF0C, 1},
    {0xFF0E, 1}, {0xFF1A, 1}, {0xFF1B, 1}, {0xFF1F, 1}, {0xFF20, 2}, {0xFF3B, 2}, {0xFF3D, 1}, {0xFF5B, 2},
    {0xFF5D, 1}, {0xFF61, 1}, {0xFF64, 1}, {0xFFE0, 3}, {0xFFE1, 2}, {0xFFE5, 2}, {0xFFE6, 2},
};

bool GMvWWHelper::FindCharWithFlags(uint32_t wwMode, uint32_t ch, unsigned flags)
{
    if (!(wwMode & Mode_NoBreakTable)) return false;
    unsigned lo = 0, hi = CharBreakInfoCount;
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (CharBreakInfoArray[mid].Char < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < CharBreakInfoCount && CharBreakInfoArray[lo].Char == ch && (CharBreakInfoArray[lo].Flags & flags) != 0;
}

namespace {

bool WWIsSkippedBackwards(uint32_t ch) { return GMvWWHelper::IsWhiteSpace(ch) || ch == 10; }

bool WWIsBreakAfter(uint32_t prev) { return GMvWWHelper::IsWide(prev) || prev == '-'; }

bool WWIsCandidate(uint32_t wwMode, uint32_t cur, uint32_t prev)
{
    if (GMvWWHelper::IsWhiteSpace(prev)) return true;
    if (!(wwMode & GMvWWHelper::Mode_KeepHangul)) return GMvWWHelper::IsWide(cur) || WWIsBreakAfter(prev);
    if (GMvWWHelper::IsHangul(cur)) return !GMvWWHelper::IsHangul(prev) && WWIsBreakAfter(prev);
    if (GMvWWHelper::IsWide(cur)) return true;
    return !GMvWWHelper::IsHangul(prev) && WWIsBreakAfter(prev);
}

}  // namespace

int GMvWWHelper::FindWordWrapPos(uint32_t wwMode, unsigned, const wchar_t* text, unsigned textLength,
                                 unsigned lineStart, unsigned lineLength)
{
    if (!(wwMode & Mode_AnyBreak) || lineLength == 0) return -1;
    if (!text || lineStart >= textLength) return -1;
    const unsigned rest = textLength - lineStart;
    const unsigned n = lineLength < rest ? lineLength : rest;
    const wchar_t* line = text + lineStart;
    const int fallback = int(n - 1);
    if (n == 1) return 0;

    auto at = [line](unsigned i) { return uint32_t(line[i]); };
    auto skipForward = [&](unsigned k) -> int {
        while (k < rest && IsWhiteSpace(at(k))) ++k;
        if (k < rest && at(k) == 10) ++k;
        return k > rest - 1 ? fallback : int(k);
    };

    unsigned i = n - 1;
    for (;;) {
        if (IsWhiteSpace(at(i))) {
            unsigned j = i + 1;
            while (j > 0 && WWIsSkippedBackwards(at(j - 1))) --j;
            if (j == 0) {
                // Only whitespace back to the line start: the next line starts
                // at the first character after it.
                unsigned k = i + 1;
                while (k < rest && IsWhiteSpace(at(k))) ++k;
                if (k > rest - 1) return fallback;
                return skipForward(k);
            }
            i = j;  // the first whitespace after the last word
        }
        const uint32_t cur = at(i), prev = at(i - 1);
        if (prev != 0 && WWIsCandidate(wwMode, cur, prev) && !FindCharWithFlags(wwMode, cur, Flag_NoBegin) &&
            !FindCharWithFlags(wwMode, prev, Flag_NoEnd))
            return skipForward(i);
        if (--i == 0) return fallback;
    }
}
