#pragma once

#include <cstdint>
#include <string>

namespace Util {

// The identifier hash of the whole program: h = h * 65599 + c over signed
// bytes, folding only A-Z. Its values are baked into code and data.
constexpr uint32_t HashI(const char* text)
{
    uint32_t h = 0;
    if (!text) return 0;
    for (; *text; ++text) {
        int c = static_cast<signed char>(*text);
        if (c >= 'A' && c <= 'Z') c += 32;
        h = h * 65599u + static_cast<uint32_t>(c);
    }
    return h;
}

constexpr uint32_t Hash(const char* text)
{
    return HashI(text);
}
constexpr uint32_t StaticInitHash(const char* text)
{
    return HashI(text);
}
// Wide names (localisation keys) are not case-folded.
uint32_t Hash(const wchar_t* text);

void CreateHashes();
void FlushHashes();
void DeleteHashes();
// No names are kept: every hash prints as "PRODUCTION".
const char* LookUpHash(uint32_t hash);

int ToLower(const char* src, char* dst, int size);
int ToUpper(const char* src, char* dst, int size);
// One 32-bit unit per code point; malformed sequences become PhysicsFS's
// replacement character '?'.
void UTF8_To_UTF16(const std::string& utf8, std::wstring& out);
unsigned GetUnits(unsigned bytes, const char*& unit);
void PrintTabs(unsigned count);

// CRC-32 as zlib computes it (reflected 0xEDB88320, init and final xor ~0).
uint32_t GenerateCRC32(const void* data, unsigned length);

}  // namespace Util

int _snwprintf_s(wchar_t* buf, unsigned size, int count, const wchar_t* format, ...);
