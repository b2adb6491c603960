#include "foundation/hash.h"

#include <physfs.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <memory>

namespace Util {

uint32_t Hash(const wchar_t* text)
{
    uint32_t h = 0;
    if (!text) return 0;
    for (; *text; ++text) h = h * 65599u + static_cast<uint32_t>(*text);
    return h;
}

// No name registry is kept; the hooks stay so the boot order reads as designed.
void CreateHashes() {}
void FlushHashes() {}
void DeleteHashes() {}

const char* LookUpHash(uint32_t)
{
    return "PRODUCTION";
}

namespace {

// The C locale's case mapping, independent of whatever locale is set later.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

template <char (*Convert)(char)>
int CopyConverted(const char* src, char* dst, int size)
{
    int count = 0;
    for (; count < size - 1 && src[count]; ++count) dst[count] = Convert(src[count]);
    dst[count] = '\0';
    return count;
}

}  // namespace

int ToLower(const char* src, char* dst, int size)
{
    return CopyConverted<AsciiLower>(src, dst, size);
}
int ToUpper(const char* src, char* dst, int size)
{
    return CopyConverted<AsciiUpper>(src, dst, size);
}

void UTF8_To_UTF16(const std::string& utf8, std::wstring& out)
{
    // Every code point takes at least one byte, so four bytes per input byte
    // plus a terminator always suffice.
    const size_t units = utf8.size() + 1;
    std::unique_ptr<PHYSFS_uint32[]> buffer(new PHYSFS_uint32[units]);
    PHYSFS_utf8ToUcs4(utf8.c_str(), buffer.get(), static_cast<PHYSFS_uint64>(units) * sizeof(PHYSFS_uint32));
    out.clear();
    for (size_t i = 0; i < units && buffer[i]; ++i) out.push_back(static_cast<wchar_t>(buffer[i]));
}

unsigned GetUnits(unsigned bytes, const char*& unit)
{
    if (bytes / 1024 <= 65536) {
        unit = "KB";
        return bytes >> 10;
    }
    unit = "MB";
    return bytes >> 20;
}

void PrintTabs(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) std::fputc('\t', stdout);
}

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t GenerateCRC32(const void* data, unsigned length)
{
    if (length == 0) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned i = 0; i < length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace Util

int _snwprintf_s(wchar_t* buf, unsigned size, int, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = std::vswprintf(buf, size, format, args);
    va_end(args);
    return result;
}
