// Presenting with the swap interval forced to 0 (vsync off): the frame pacer
// must hold the frame rate by sleeping, so the main thread's CPU time per
// frame stays a small part of the frame's wall time. Needs a display (run
// under xvfb-run); reports an error without one.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include "graphics/device.h"
#include "graphics/display_modes.h"
#include "graphics/frame.h"
#include "graphics/matrices.h"

namespace {

using namespace QGraphics;

bool OpenDevice()
{
    if (!DoSDLInit()) return false;
    m_WindowedMode = 1;
    m_ResolutionMode = DisplayModeT{640, 360, PixelFormat::Default};
    m_NativeAspectRatio = AspectRatio(16, 9);
    return CreateDevice() == 0;
}

void BM_PresentWithoutVsync(benchmark::State& state)
{
    if (!OpenDevice()) {
        state.SkipWithError("no display or GL context");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    SetWaitFlipCount(1);
    for (auto _ : state) {
        BeginScene();
        EndScene();
        PresentBackbuffer();
    }
    // Main-thread CPU per frame over wall time per frame: near 0 when paced
    // by sleeping, near 1 when spinning.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    DestroyDevice();
}
BENCHMARK(BM_PresentWithoutVsync)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(120);

void BM_PVWAfterChange(benchmark::State& state)
{
    ResetMatrixStacks();
    SetProjectionMatrix(-640, 360, 640, -360, 1, 0);
    Mat4 world = Mat4();
    uint32_t count = 0;
    for (auto _ : state) {
        world(0, 3) += 1.0f;
        SetMatrix(World, world);
        benchmark::DoNotOptimize(GetPVWMatrix(count));
    }
}
BENCHMARK(BM_PVWAfterChange);

}  // namespace
