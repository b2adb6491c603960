// Arbitrary bytes as script number text. The parser sees the bytes up to the
// first zero in a block of exactly that size, so a read past the text is
// caught; its answer must match the same rules written with the C library.
// A parsed number is printed back into buffers of every small size, which
// must hold their terminator and nothing past it, and an integer must parse
// back to itself.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/script/as_number_util.h"

namespace {

// The low 32 bits of n digits of base 8 or 16, as movies cut them: the C
// library reads the last digits that reach those bits (8 hexadecimal or 11
// octal ones, since 8^11 is a multiple of 2^32).
uint32_t Low32(const char* digits, size_t n, int base)
{
    const size_t keep = base == 16 ? 8 : 11;
    const std::string tail(n > keep ? digits + n - keep : digits, digits + n);
    return uint32_t(std::strtoull(tail.c_str(), nullptr, base));
}

// The rules of script number text, written out with the C library.
bool Oracle(double* out, const char* text)
{
    char* end = nullptr;
    const char* from = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // A sign may follow the prefix.
        const char* digits = text + 2;
        const bool negative = *digits == '-';
        if (*digits == '-' || *digits == '+') ++digits;
        const size_t n = std::strspn(digits, "0123456789abcdefABCDEF");
        const uint32_t u = Low32(digits, n, 16);
        *out = double(int32_t(negative ? 0u - u : u));
        return n > 0 && digits[n] == 0;
    }
    if (std::strpbrk(text, ".eE")) {
        *out = std::strtod(text, &end);
    } else {
        int sign = 1;
        if (*from == '-' || *from == '+') sign = *from++ == '-' ? -1 : 1;
        bool octal = from[0] == '0';
        for (const char* p = from; octal && *p; ++p) octal = *p >= '0' && *p <= '7';
        if (octal) {
            const size_t n = std::strlen(from);
            *out = double(int32_t(uint32_t(int64_t(sign) * int64_t(Low32(from, n, 8)))));
            end = const_cast<char*>(from + n);
        } else {
            *out = std::strtod(from, &end) * sign;
        }
    }
    // After white space and one sign a digit or a point must come: the C
    // library's words for infinity and NaN, and a second sign, are no numbers.
    const char* first = text;
    while (std::isspace(static_cast<unsigned char>(*first))) ++first;
    if (*first == '-' || *first == '+') ++first;
    const bool decimal = (*first >= '0' && *first <= '9') || *first == '.';
    return end > from && *end == 0 && decimal;
}

bool SameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const void* zero = std::memchr(data, 0, size);
    const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
    std::unique_ptr<char[]> text(new char[length + 1]);
    std::memcpy(text.get(), data, length);
    text[length] = 0;

    double got = 0, want = 0;
    const bool ok = StringToNumber(&got, text.get());
    const bool wantOk = Oracle(&want, text.get());
    CHECK(ok == wantOk);
    CHECK(SameNumber(got, want));

    for (unsigned bufferSize = 1; bufferSize <= 24; ++bufferSize) {
        std::unique_ptr<char[]> buffer(new char[bufferSize]);
        const int radix = int(bufferSize % 5 == 0 ? 16 : bufferSize % 7 == 0 ? 2 : 10);
        const char* printed = GASNumberUtil::ToString(got, buffer.get(), bufferSize, radix);
        CHECK(std::strlen(printed) < bufferSize);
        const char* precise = GASNumberUtil::ToString(got, buffer.get(), bufferSize, -int(bufferSize % 16));
        CHECK(std::strlen(precise) < bufferSize);
    }
    if (ok && got >= -2147483648.0 && got <= 2147483647.0 && got == std::trunc(got)) {
        char buffer[64];
        double again = 0;
        CHECK(StringToNumber(&again, GASNumberUtil::ToString(got, buffer, sizeof(buffer), 10)));
        CHECK(again == got);
    }
    return 0;
}
