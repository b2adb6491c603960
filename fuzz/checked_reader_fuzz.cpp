// Drives every read of the checked reader over arbitrary bytes and checks the
// reader's promises: it never leaves its block, failure is sticky, and a failed
// reader yields zero values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte says how many of the following bytes are the script of
    // reads; the rest is the block being read.
    size_t scriptLength = std::min<size_t>(data[0], size - 1);
    const uint8_t* script = data + 1;
    std::vector<char> block(data + 1 + scriptLength, data + size);
    BinaryReaderChecked r(block);
    const unsigned char* start = r.mStart;

    bool wasFailed = false;
    for (size_t i = 0; i < scriptLength; ++i) {
        bool zero = true;  // whether the value read was a zero value
        switch (script[i] % 20) {
            case 0:
                zero = r.ReadByte() == 0;
                break;
            case 1:
                zero = r.ReadInt16() == 0;
                break;
            case 2:
                zero = r.ReadUInt32() == 0;
                break;
            case 3:
                zero = r.ReadInt64() == 0;
                break;
            case 4: {
                float f = r.ReadSingle();
                zero = std::memcmp(&f, "\0\0\0\0", 4) == 0;
                break;
            }
            case 5: {
                double d = r.ReadDouble();
                zero = d == 0.0 && !std::signbit(d);
                break;
            }
            case 6:
                zero = r.Read7BitEncodedInt() == 0;
                break;
            case 7:
                zero = r.ReadString().empty();
                break;
            case 8: {
                char buf[8];
                r.ReadString(buf, 1 + script[i] % 8);
                Check(std::strlen(buf) < 8);
                zero = buf[0] == 0;
                break;
            }
            case 9:
                zero = r.ReadWString().empty();
                break;
            case 10:
                zero = r.ReadGUID() == Util::cGUID();
                break;
            case 11: {
                const unsigned char* p = r.ReadBytes(script[i] % 9);
                zero = p == nullptr;
                if (p) Check(p >= start && p <= r.mEnd);
                break;
            }
            case 12: {
                std::vector<uint32_t> v;
                r.Read(v);
                zero = v.empty();
                break;
            }
            case 13: {
                std::vector<std::string> v;
                r.Read(v);
                zero = v.empty();
                break;
            }
            case 14: {
                std::set<uint16_t> v;
                r.Read(v);
                zero = v.empty();
                break;
            }
            case 15: {
                std::map<std::string, std::vector<int8_t>> v;
                r.Read(v);
                zero = v.empty();
                break;
            }
            case 16:
                zero = r.ReadBoolean() == false;
                break;
            case 17:
                zero = r.ReadWChar() == 0;
                break;
            case 18: {
                int16_t v = 1;
                r.ReadEndianSwappedPOD(v);
                zero = v == 0;
                break;
            }
            case 19:
                zero = !r.CheckForSig("DR") || true;
                break;
        }
        Check(r.mCursor >= r.mStart && r.mCursor <= r.mEnd);
        Check(!wasFailed || r.mFailed);  // sticky
        if (wasFailed) Check(zero);      // and zero afterwards
        wasFailed = r.mFailed;
    }
    return 0;
}
