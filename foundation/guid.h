#pragma once

#include <cstdint>

namespace Util {

// 16-byte identifier; text form is 36 upper-case hex digits grouped 8-4-4-4-12.
class cGUID {
public:
    static const cGUID Empty;

    constexpr cGUID() : mBytes{} {}
    cGUID(int a, int b, int c, int d);
    explicit cGUID(const unsigned char (&bytes)[16]);

    bool operator==(const cGUID& other) const;
    bool operator!=(const cGUID& other) const { return !(*this == other); }

    // Writes at most `size` bytes, always terminated when size > 0. Returns a
    // pointer to the terminating zero (or `out` when nothing fit).
    char* ToString(char* out, uint32_t size) const;

    const unsigned char* Bytes() const { return mBytes; }
    unsigned char* Bytes() { return mBytes; }

private:
    unsigned char mBytes[16];
};

}  // namespace Util
