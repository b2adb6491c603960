// Deferred actors and level vertex buffers against their plain references,
// through a GL table that does nothing:
// - End_DeferedActors over 1,000 quads within 2x std::stable_sort of 1,000 keyed entries;
// - loading a 10 MB vertex-buffer file within 2x a memcpy of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/deferred_actors.h"
#include "graphics/draw_state.h"
#include "graphics/gl_functions.h"
#include "graphics/level_vertex_buffers.h"

namespace {

using namespace QGraphics;

void InstallNoOpTileGL()
{
    pglfn_glBindBufferARB = [](GLenum, GLuint) {};
    pglfn_glGenBuffersARB = [](GLsizei n, GLuint* out) {
        for (GLsizei i = 0; i < n; ++i) out[i] = 1;
    };
    pglfn_glDeleteBuffersARB = [](GLsizei, const GLuint*) {};
    pglfn_glBufferDataARB = [](GLenum, GLsizeiptrARB, const void*, GLenum) {};
    pglfn_glDrawArrays = [](GLenum, GLint, GLsizei) {};
    m_ShaderProgramCalls = ShaderProgramCalls{[](MOJOSHADER_glProgram*) {},
                                              [](int, int, unsigned, int, int, unsigned, const void*) {}, [] {}};
}

// A frame of 20 actors of 50 quads each, in a shuffled depth order: each
// actor's quads share its depth band and its material, as the renderer
// submits them.
constexpr int kActors = 20;
constexpr int kQuadsPerActor = kMaxDeferedQuads / kActors;

std::vector<float> Keys()
{
    std::vector<int> depth(kActors);
    for (int i = 0; i < kActors; ++i) depth[size_t(i)] = i;
    std::shuffle(depth.begin(), depth.end(), std::mt19937(7));
    std::vector<float> keys(kMaxDeferedQuads);
    for (int i = 0; i < kMaxDeferedQuads; ++i)
        keys[size_t(i)] = float(depth[size_t(i / kQuadsPerActor)] * 100 + (i % kQuadsPerActor) % 8);
    return keys;
}

void BM_EndDeferedActors1000(benchmark::State& state)
{
    InstallNoOpTileGL();
    const std::vector<float> keys = Keys();
    for (auto _ : state) {
        state.PauseTiming();
        da_quad_count = kMaxDeferedQuads;
        for (int i = 0; i < kMaxDeferedQuads; ++i)
            da_sort_list[i] = DA_SortList{keys[size_t(i)], 6 * i, uint16_t(i / kQuadsPerActor)};
        state.ResumeTiming();
        End_DeferedActors();
    }
    ClearGLFunctionTable();
}
BENCHMARK(BM_EndDeferedActors1000);

void BM_StableSort1000KeyedEntries(benchmark::State& state)
{
    const std::vector<float> keys = Keys();
    std::vector<DA_SortList> list(kMaxDeferedQuads);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kMaxDeferedQuads; ++i) list[size_t(i)] = DA_SortList{keys[size_t(i)], 6 * i, 0};
        state.ResumeTiming();
        std::stable_sort(list.begin(), list.end(), [](const DA_SortList& a, const DA_SortList& b) {
            return a.key > b.key;
        });
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_StableSort1000KeyedEntries);

// About 10 MB: 640 tiles of 1,000 tile and 24 depth vertices.
std::vector<unsigned char> TenMegabyteFile()
{
    std::vector<unsigned char> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t tiles = 640;
    u32(tiles);
    for (uint32_t t = 0; t < tiles; ++t) {
        u32(t);
        u32(1000);
        out.insert(out.end(), 1000 * kVBVertexBytes, uint8_t(t));
        u32(24);
        out.insert(out.end(), 24 * kVBVertexBytes, uint8_t(t + 1));
    }
    return out;
}

void BM_LoadVBs10MB(benchmark::State& state)
{
    InstallNoOpTileGL();
    const std::vector<unsigned char> file = TenMegabyteFile();
    for (auto _ : state) {
        LoadVBs(file);
        state.PauseTiming();
        m_VBs.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    ClearGLFunctionTable();
}
BENCHMARK(BM_LoadVBs10MB);

void BM_Memcpy10MB(benchmark::State& state)
{
    const std::vector<unsigned char> file = TenMegabyteFile();
    for (auto _ : state) {
        std::vector<unsigned char> copy(file.size());
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_Memcpy10MB);

}  // namespace
