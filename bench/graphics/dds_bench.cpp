// Walking a DDS mip chain must cost far less than touching its bytes: the
// reader checks sizes and offsets only. Target: the walk of a 2048x2048 DXT5
// chain under 0.1x a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/dds_reader.h"

namespace {

std::vector<unsigned char> MakeDxt5(uint32_t size)
{
    uint32_t levels = 1, bytes = 0;
    for (uint32_t s = size;; s /= 2, ++levels) {
        bytes += std::max(1u, (s + 3) / 4) * std::max(1u, (s + 3) / 4) * 16;
        if (s == 1) break;
    }
    std::vector<unsigned char> file(Rendering::kDdsHeaderSize + bytes, 0x5A);
    auto put = [&file](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    put(12, size);
    put(16, size);
    put(28, levels);
    put(76, 32);
    put(80, 0x4);
    std::memcpy(file.data() + 84, "DXT5", 4);
    put(112, 0);
    return file;
}

const std::vector<unsigned char>& Chain()
{
    static const std::vector<unsigned char> file = MakeDxt5(2048);
    return file;
}

void BM_DdsWalkDxt5_2048(benchmark::State& state)
{
    const auto& file = Chain();
    Rendering::DdsImage image;
    for (auto _ : state) {
        bool ok = Rendering::ReadDds(file.data(), file.size(), image);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(image.levels.data());
    }
    state.SetLabel(std::to_string(image.levels.size()) + " levels");
}
BENCHMARK(BM_DdsWalkDxt5_2048);

void BM_MemcpyDxt5_2048(benchmark::State& state)
{
    const auto& file = Chain();
    std::vector<unsigned char> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_MemcpyDxt5_2048);

}  // namespace
