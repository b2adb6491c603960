// Quads stream into the batch at close to the cost of writing their vertices:
// 10,000 Submit_TexturedQuadAA through a GL table that does nothing should
// take within 2x of writing the same 60,000 PCUAdv vertices into an array.
#include <benchmark/benchmark.h>

#include <physfs.h>

#include <memory>
#include <vector>

#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/gl_functions.h"
#include "graphics/primitives.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"

namespace {

using namespace QGraphics;

constexpr int kQuads = 10000;
std::vector<unsigned char> gStorage(size_t(kBatchCapacity) * sizeof(VertexPCUAdv));

// A GL table whose calls do nothing; mapped ranges land in one block.
void InstallNoOpBatchGL()
{
    have_GL_ARB_map_buffer_range = true;
    pglfn_glBindBufferARB = [](GLenum, GLuint) {};
    pglfn_glMapBufferRange = [](GLenum, GLintptr offset, GLsizeiptr, GLbitfield) -> void* {
        return gStorage.data() + offset;
    };
    pglfn_glUnmapBufferARB = [](GLenum) -> GLboolean { return GL_TRUE; };
    pglfn_glDrawArrays = [](GLenum, GLint, GLsizei) {};
}

struct BatchSetup {
    BatchSetup()
    {
        PHYSFS_init(nullptr);
        InstallNoOpBatchGL();
        Rendering::EffectManager::s_instance = &effects;
        // An effect without programs: the batch flushes draw no passes.
        effect = std::make_unique<QGHelper::PVWEffect>("shaders/none.fxc");
        for (auto& row : m_DefaultEffect)
            for (auto& e : row) e = effect.get();
        m_BatchPCUAdv.buffer = 1;
    }
    Rendering::EffectManager effects;
    std::unique_ptr<QGHelper::PVWEffect> effect;
};

void BM_SubmitTexturedQuadAA(benchmark::State& state)
{
    static BatchSetup setup;
    const ColourHDR colour{1, 1, 1, 1};
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            const float x = float(i & 127);
            Submit_TexturedQuadAA(Vect2{x, 0}, Vect2{x + 10, 20}, colour, 1, 2);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_SubmitTexturedQuadAA);

// The same vertices written straight into an array: the floor.
void BM_WritePCUAdvVertices(benchmark::State& state)
{
    std::vector<VertexPCUAdv> out(size_t(kQuads) * 6);
    const float hsl[4] = {0, 1, 1, 1}, tint[4] = {1, 1, 1, 1};
    for (auto _ : state) {
        VertexPCUAdv* v = out.data();
        for (int i = 0; i < kQuads; ++i) {
            const float x = float(i & 127);
            const float corners[4][2] = {{x, 0}, {x + 10, 0}, {x + 10, 20}, {x, 20}};
            const float uvs[4][3] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
            static const int order[6] = {0, 3, 1, 3, 1, 2};
            for (int k = 0; k < 6; ++k, ++v) {
                const int c = order[k];
                *v = VertexPCUAdv{{corners[c][0], corners[c][1], 0},
                                  {1, 1, 1, 1},
                                  {0, 0, 0, 0},
                                  {uvs[c][0], uvs[c][1], uvs[c][2]},
                                  {0, 1, 0, 0},
                                  {hsl[0], hsl[1], hsl[2], hsl[3]},
                                  {tint[0], tint[1], tint[2], tint[3]}};
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_WritePCUAdvVertices);

}  // namespace
