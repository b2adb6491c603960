#pragma once

#include <cstdint>

// Where to break a line that has grown too long: after whitespace, after a
// hyphen and beside wide characters, refined by a table of characters that
// may not begin or end a line and by keeping Hangul runs whole.
class GMvWWHelper {
public:
    // Word-wrap mode bits (the translator's mode word).
    enum ModeBits : uint32_t {
        Mode_Break = 0x1,         // whitespace, '-' and wide characters
        Mode_NoBreakTable = 0x2,  // honour the no-begin / no-end table
        Mode_KeepHangul = 0x4,    // Hangul runs break like Latin words
        Mode_Hyphenation = 0x8,   // the translator's own hyphenation; not read here
        Mode_AnyBreak = Mode_Break | Mode_NoBreakTable | Mode_KeepHangul,
    };

    enum BreakFlags : uint8_t {
        Flag_NoBegin = 0x1,
        Flag_NoEnd = 0x2,
    };

    struct CharBreakInfo {
        uint32_t Char;
        uint8_t Flags;
    };

    static constexpr unsigned CharBreakInfoCount = 111;
    static const CharBreakInfo CharBreakInfoArray[CharBreakInfoCount];

    // Index, relative to lineStart, of the character that should begin the
    // next line, or -1 when the mode enables no break or the line is empty.
    // The line is clamped to the text so a stale length cannot read past it.
    static int FindWordWrapPos(uint32_t wwMode, unsigned posHint, const wchar_t* text, unsigned textLength,
                               unsigned lineStart, unsigned lineLength);

    // True when the table is enabled by the mode and the character's row
    // shares a bit with flags.
    static bool FindCharWithFlags(uint32_t wwMode, uint32_t ch, unsigned flags);

    static bool IsWhiteSpace(uint32_t ch) { return ch == 9 || ch == 13 || ch == 32 || ch == 0x3000; }
    static bool IsHangul(uint32_t ch)
    {
        return (ch >= 0x1100 && ch <= 0x11FF) || (ch >= 0x3130 && ch <= 0x318F) || (ch >= 0xAC00 && ch <= 0xD7A3);
    }
    static bool IsWide(uint32_t ch)
    {
        return (ch >= 0x1100 && ch <= 0x11FF) || (ch >= 0x3000 && ch <= 0xD7AF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
               (ch >= 0xFF00 && ch <= 0xFFDC);
    }
};
