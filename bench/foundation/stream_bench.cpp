#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/binary_stream.h"

namespace {

// One record of mixed fields, as level and save data mix them.
constexpr int kRecordBytes = 1 + 2 + 4 + 4 + 8 + 2 + 1 + 6;

const std::vector<char>& MixedStream()
{
    static const std::vector<char> bytes = [] {
        BinaryWriter w(1 << 20);
        for (int i = 0; w.GetDataSize() + kRecordBytes <= (1u << 20); ++i) {
            w.Write(uint8_t(i));
            w.Write(int16_t(-i));
            w.Write(uint32_t(i * 2654435761u));
            w.Write(float(i) * 0.5f);
            w.Write(double(i) * 0.25);
            w.Write7BitEncodedInt(i & 0x3FFF);
            w.Write(std::string("name_", 5));
        }
        return std::vector<char>(w.GetData(), w.GetData() + w.GetDataSize());
    }();
    return bytes;
}

template <class Reader>
void ReadMixed(benchmark::State& state)
{
    const std::vector<char>& bytes = MixedStream();
    for (auto _ : state) {
        Reader r(bytes);
        uint64_t sum = 0;
        char name[16];
        while (r.BytesLeft() >= size_t(kRecordBytes)) {
            sum += r.ReadByte();
            sum += uint16_t(r.ReadInt16());
            sum += r.ReadUInt32();
            sum += uint64_t(r.ReadSingle());
            sum += uint64_t(r.ReadDouble());
            sum += uint32_t(r.Read7BitEncodedInt());
            r.ReadString(name, sizeof(name));
            sum += uint8_t(name[0]);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(r.mFailed);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The same fields copied inline with no bounds checks and no virtual calls:
// the floor against which the readers' cost is measured.
void ReadMixedUncheckedInline(benchmark::State& state)
{
    const std::vector<char>& bytes = MixedStream();
    for (auto _ : state) {
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        uint64_t sum = 0;
        auto take = [&p](auto& v) {
            std::memcpy(&v, p, sizeof(v));
            p += sizeof(v);
        };
        while (size_t(end - p) >= size_t(kRecordBytes)) {
            uint8_t a;
            int16_t b;
            uint32_t c;
            float d;
            double e;
            take(a);
            take(b);
            take(c);
            take(d);
            take(e);
            uint32_t packed = 0;
            for (int shift = 0;; shift += 7) {
                uint8_t g = uint8_t(*p++);
                packed |= uint32_t(g & 0x7F) << shift;
                if (!(g & 0x80)) break;
            }
            uint8_t length = uint8_t(*p++);
            sum += a + uint16_t(b) + c + uint64_t(d) + uint64_t(e) + packed + uint8_t(p[0]);
            p += length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(ReadMixed<BinaryReaderChecked>)->Name("ReadMixed1MB/Checked")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadMixed<BinaryReaderNormal>)->Name("ReadMixed1MB/Normal")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadMixedUncheckedInline)->Name("ReadMixed1MB/UncheckedInline")->Unit(benchmark::kMicrosecond);
