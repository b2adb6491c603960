#pragma once

#include <cstdint>
#include <cwchar>

class GString;

// UTF-8 in the six-byte form, for the movie player's own text. Lengths and
// counts of -1 mean "up to the terminating zero". Decoding is lenient: every
// bad sequence becomes one U+FFFD. Text from outside is checked with IsValid.
class GUTF8Util {
public:
    static int GetEncodeCharSize(uint32_t code);
    static uint32_t DecodeNextChar(const char** cursor);
    static void EncodeChar(char* buffer, int* offset, uint32_t code);

    static int GetLength(const char* text, int byteLength = -1);
    static int GetByteIndex(int charIndex, const char* text, int byteLength = -1);
    static uint32_t GetCharAt(int charIndex, const char* text, int byteLength = -1);

    static int GetEncodeStringSize(const wchar_t* text, int count = -1);
    static int EncodeString(char* buffer, const wchar_t* text, int count = -1);
    static int DecodeString(wchar_t* buffer, const char* text, int count = -1);

    // Strict UTF-8 (one to four bytes, no over-long forms, no surrogates,
    // nothing above 0x10FFFF): for text that comes from outside.
    static bool IsValid(const char* text, int byteLength = -1);

    // Decodes one character without reading at or past end (null: unbounded).
    // A sequence cut by end yields U+FFFD with the cursor at end.
    static uint32_t DecodeNextCharBounded(const char** cursor, const char* end);
};

size_t G_wcslen(const wchar_t* text);
int G_wcscmp(const wchar_t* a, const wchar_t* b);
int G_wcsicmp(const wchar_t* a, const wchar_t* b);
int G_strnicmp(const char* a, const char* b, size_t n);
int G_stricmp(const char* a, const char* b);
wchar_t* G_wcscpy(wchar_t* dest, size_t destSize, const wchar_t* src);
wchar_t* G_wcsncpy(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count);
wchar_t* G_wcscat(wchar_t* dest, size_t destSize, const wchar_t* src);
double G_strtod(const char* text, char** end);
wchar_t G_towupper(wchar_t code);
wchar_t G_towlower(wchar_t code);
// The lower case that names fold to when compared without case: the case
// tables' lower case, and the title-case letters (U+01F2 and the like) with
// their pairs, which the tables leave out.
uint32_t G_NameLowerChar(uint32_t code);

// A growable wide-character buffer that can live in storage its owner supplies.
class GMvWStringBuffer {
public:
    GMvWStringBuffer() = default;
    GMvWStringBuffer(wchar_t* reserve, unsigned reserveSize)
        : pText(reserve), Length(0), pReserve(reserve), ReserveSize(reserveSize)
    {
        if (pText && ReserveSize) pText[0] = 0;
    }
    GMvWStringBuffer(const GMvWStringBuffer& other);
    ~GMvWStringBuffer();

    bool Resize(unsigned n);
    void SetString(const wchar_t* text, unsigned length = unsigned(-1));
    void SetString(const char* utf8, unsigned byteLength = unsigned(-1));
    GMvWStringBuffer& operator=(const wchar_t* text);
    GMvWStringBuffer& operator=(const GMvWStringBuffer& other);
    GMvWStringBuffer& operator=(const char* utf8);
    GMvWStringBuffer& operator=(const GString& text);
    void StripTrailingNewLines();

    const wchar_t* ToWStr() const { return pText; }
    wchar_t* GetBuffer() { return pText; }
    unsigned GetLength() const { return Length; }
    const wchar_t* GetReserve() const { return pReserve; }

private:
    wchar_t* pText = nullptr;
    unsigned Length = 0;
    wchar_t* pReserve = nullptr;
    unsigned ReserveSize = 0;
};
