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

#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/gzlib_file.h"

namespace {

#define CHECK(c)                    \
    do {                            \
        if (!(c)) __builtin_trap(); \
    } while (0)

class Host : public GSysAlloc {
public:
    void GetInfo(Info* info) const override
    {
        info->MinAlign = 16;
        info->Granularity = 0x100000;
    }
    void* Alloc(unsigned size, unsigned align) override
    {
        void* p = nullptr;
        return posix_memalign(&p, align < 16 ? 16 : align, size) == 0 ? p : nullptr;
    }
    bool Free(void* p, unsigned, unsigned) override
    {
        std::free(p);
        return true;
    }
};

// The input as a read-only file.
class InputFile : public GFile {
public:
    InputFile(const uint8_t* d, size_t n) : Data(d), Size(int64_t(n)) {}
    const char* GetFilePath() override { return "input"; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    int32_t Tell() override { return int32_t(Pos); }
    int64_t LTell() override { return Pos; }
    int32_t GetLength() override { return int32_t(Size); }
    int64_t LGetLength() override { return Size; }
    int32_t GetErrorCode() override { return 0; }
    int32_t Write(const uint8_t*, int32_t) override { return -1; }
    int32_t Read(uint8_t* b, int32_t n) override
    {
        if (n <= 0 || Pos >= Size) return 0;
        const int32_t k = int32_t(Size - Pos < n ? Size - Pos : n);
        memcpy(b, Data + Pos, size_t(k));
        Pos += k;
        return k;
    }
    int32_t SkipBytes(int32_t n) override { return int32_t(LSeek(n, Seek_Cur)); }
    int32_t BytesAvailable() override { return int32_t(Size - Pos); }
    bool Flush() override { return true; }
    int32_t Seek(int32_t o, int origin) override { return int32_t(LSeek(o, origin)); }
    int64_t LSeek(int64_t o, int origin) override
    {
        const int64_t base = origin == Seek_Cur ? Pos : origin == Seek_End ? Size : 0;
        if (base + o < 0 || base + o > Size) return -1;
        return Pos = base + o;
    }
    bool ChangeSize(int32_t) override { return false; }
    int32_t CopyFromStream(GFile*, int32_t) override { return 0; }
    bool Close() override { return true; }

private:
    const uint8_t* Data;
    int64_t Size;
    int64_t Pos = 0;
};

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
    static Host host;
    static bool started = false;
    if (!started) {
        GMemoryHeap::HeapDesc desc;
        desc.MinAlign = 16;
        desc.Granularity = 0x4000;
        desc.Reserve = 0x4000;
        desc.Threshold = 0x40000;
        GSystem::Init(desc, &host);
        started = true;
    }
    Run(data, size);
    return 0;
}
