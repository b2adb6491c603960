// Reading an animation file of 5,000 references (a large character) against
// copying its bytes: the reader should cost a small multiple of the copy,
// since references come 32 at a time from the file's pools. Compare the two.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "animation/anim_file.h"
#include "foundation/binary_stream.h"
#include "tools/content/anim_writer.h"

namespace {

// 50 poses of 100 references each over 20 parts; every tenth reference tinted.
std::vector<unsigned char> MakeCharacter()
{
    animwriter::AnimFile file;
    for (int p = 0; p < 20; ++p) {
        animwriter::SpriteAnim part;
        part.name = "part" + std::to_string(p);
        part.frames.resize(1);
        part.frames[0].texture = "hero";
        part.frames[0].element = part.name;
        file.sprites.push_back(part);
    }
    for (int a = 0; a < 5; ++a) {
        animwriter::RefAnim pose;
        pose.name = "pose" + std::to_string(a);
        pose.frames.resize(10);
        for (auto& frame : pose.frames) {
            for (int r = 0; r < 100; ++r) {
                animwriter::Reference ref;
                ref.symbolName = "part" + std::to_string(r % 20);
                ref.depth = uint32_t(r % 20);
                ref.transform.tx = float(r);
                if (r % 10 == 0) ref.percents[0] = 50;
                frame.references.push_back(ref);
            }
        }
        file.refs.push_back(pose);
    }
    return animwriter::Write(file);
}

const std::vector<unsigned char>& Character()
{
    static const std::vector<unsigned char> bytes = MakeCharacter();
    return bytes;
}

void BM_ReadFiveThousandReferences(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = Character();
    for (auto _ : state) {
        Animation::RefCountedAnimationFile file("bench.canim");
        BinaryReaderChecked reader(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        unsigned version = 0;
        if (!Animation::ReadAnimFile(reader, 1, "bench.canim", file, version)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(file.mNumPlainRefs);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadFiveThousandReferences);

void BM_CopyTheSameBytes(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = Character();
    for (auto _ : state) {
        std::vector<unsigned char> copy(bytes.size());
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_CopyTheSameBytes);

}  // namespace
