// Arbitrary bytes as the compressed body of an inflating file. The first byte
// seeds a script of reads and seeks; every answer must stay inside what the
// file promises: reads never return more than asked, positions stay within the
// length limit, and bytes re-read from the history or after a restart equal
// the bytes read the first time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/kernel/gzlib_file.h"

namespace {

using mpfuzz::InputFile;

const int64_t Limit = 1 << 20;

void Run(const uint8_t* data, size_t size)
{
    uint32_t seed = size ? data[0] * 2654435761u + 1 : 1;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    InputFile* source = new InputFile(data, size);
    GZLibFile* z = new GZLibFile(source, Limit);
    CHECK(z->IsValid());
    // Every byte delivered, by position, to compare later reads against.
    std::vector<int> seen;
    std::vector<uint8_t> buf(9000);
    for (int step = 0; step < 64; ++step) {
        const uint32_t op = next() % 4;
        if (op <= 1) {
            const int64_t at = z->LTell();
            CHECK(at >= 0 && at <= Limit);
            const int32_t want = int32_t(next() % 9000);
            const int32_t got = z->Read(buf.data(), want);
            CHECK(got >= 0 && got <= want);
            CHECK(z->LTell() == at + got);
            if (seen.size() < size_t(at + got)) seen.resize(size_t(at + got), -1);
            for (int32_t i = 0; i < got; ++i) {
                int& s = seen[size_t(at + i)];
                CHECK(s == -1 || s == buf[size_t(i)]);
                s = buf[size_t(i)];
            }
        } else if (op == 2) {
            const int64_t target = seen.empty() ? 0 : int64_t(next() % seen.size());
            const int64_t now = z->LSeek(target, GFile::Seek_Set);
            CHECK(now >= 0 && now <= Limit);
        } else {
            const int64_t end = z->LSeek(0, GFile::Seek_End);
            CHECK(end >= 0 && end <= Limit);
        }
    }
    CHECK(z->GetLength() >= 0);
    z->Release();
    CHECK(source->LTell() >= 0 && source->LTell() <= int64_t(size));
    source->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    Run(data, size);
    return 0;
}
