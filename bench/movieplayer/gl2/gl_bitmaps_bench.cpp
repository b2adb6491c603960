// Batched bitmap lists against one draw call per rectangle, on the real
// driver (run under Xvfb). Both draw the same 10,000 textured rectangles with
// the same program and texture; the batched path should be at least 5 times
// faster.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "graphics/gl_functions.h"
#include "movieplayer/renderer/gl2/gl2_renderer.h"

namespace {

constexpr int kRectangles = 10000;
constexpr int kSize = 256;

// A window, its context, the function table and a renderer drawing into it.
struct GLScene {
    bench::MovieMemory Memory;
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    GRendererOGL2Impl* Renderer = nullptr;
    GTexture* Texture = nullptr;
    std::vector<GRenderer::BitmapDesc> Descs;
    void (*Finish)() = nullptr;

    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        Window = SDL_CreateWindow("bitmaps", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL);
        if (!Window) return false;
        Context = SDL_GL_CreateContext(Window);
        if (!Context) return false;
        std::string messages;
        if (!QGraphics::LoadGLCoreFunctions([](const char* n) { return SDL_GL_GetProcAddress(n); }, messages))
            return false;
        Finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
        Renderer = static_cast<GRendererOGL2Impl*>(GRendererOGL::CreateRenderer().Detach());
        if (!Renderer || !Renderer->SetDependentVideoMode()) return false;
        GImage image(GImageBase::Image_RGBA_8888, 8, 8);
        for (unsigned i = 0; i < image.DataSize; ++i) image.pData[i] = uint8_t(i * 7);
        Texture = Renderer->CreateTexture();
        if (!Texture->InitTexture(&image, 0)) return false;
        Descs.resize(kRectangles);
        for (int i = 0; i < kRectangles; ++i) {
            const float x = float(i % 100) * 2.5f, y = float(i / 100) * 2.5f;
            Descs[size_t(i)].Coords = GRect<float>(x, y, x + 2, y + 2);
            Descs[size_t(i)].TextureCoords = GRect<float>(0, 0, 1, 1);
            Descs[size_t(i)].Color = GColor(0xFFFFFFFFu);
        }
        GViewport vp;
        vp.SurfaceWidth = vp.SurfaceHeight = vp.ViewWidth = vp.ViewHeight = kSize;
        Renderer->BeginDisplay(GColor(0u), vp, 0, float(kSize), 0, float(kSize));
        return true;
    }
    ~GLScene()
    {
        if (Texture) Texture->Release();
        if (Renderer) Renderer->Release();
        if (Context) SDL_GL_DeleteContext(Context);
        if (Window) SDL_DestroyWindow(Window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

void BM_DrawBitmapsBatched(benchmark::State& state)
{
    GLScene scene;
    if (!scene.Open()) {
        state.SkipWithError("no OpenGL window (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        scene.Renderer->DrawBitmaps(scene.Descs.data(), kRectangles, 0, kRectangles, scene.Texture, GMatrix2D::Identity,
                                    nullptr);
        scene.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_DrawBitmapsBatched)->Unit(benchmark::kMillisecond);

// The same rectangles with the same state, one glDrawArrays of six vertices each.
void BM_OneDrawPerRectangle(benchmark::State& state)
{
    GLScene scene;
    if (!scene.Open()) {
        state.SkipWithError("no OpenGL window (run under xvfb-run)");
        return;
    }
    // One rectangle through the renderer sets program, texture and uniforms.
    scene.Renderer->DrawBitmaps(scene.Descs.data(), 1, 0, 1, scene.Texture, GMatrix2D::Identity, nullptr);
    const GL2EntryPoints& gl = scene.Renderer->GetEntryPoints();
    const GRendererOGL2Impl::ProgramRecord& p = scene.Renderer->GetProgram(scene.Renderer->GetCurrentProgram());
    GRendererOGL2Impl::BitmapVertex v[6] = {};
    for (auto& vertex : v) vertex.w = 1.0f;
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(GLuint(p.Tc0));
    for (auto _ : state) {
        for (const GRenderer::BitmapDesc& d : scene.Descs) {
            const float q[6][4] = {{d.Coords.Left, d.Coords.Top, 0, 0},    {d.Coords.Right, d.Coords.Top, 1, 0},
                                   {d.Coords.Left, d.Coords.Bottom, 0, 1}, {d.Coords.Left, d.Coords.Bottom, 0, 1},
                                   {d.Coords.Right, d.Coords.Top, 1, 0},   {d.Coords.Right, d.Coords.Bottom, 1, 1}};
            for (int k = 0; k < 6; ++k) {
                v[k].x = q[k][0];
                v[k].y = q[k][1];
                v[k].u = q[k][2];
                v[k].v = q[k][3];
            }
            gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(v[0]), &v[0].x);
            gl.glVertexAttribPointer(GLuint(p.Tc0), 2, GL_FLOAT, GL_FALSE, sizeof(v[0]), &v[0].u);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        scene.Finish();
    }
    gl.glDisableVertexAttribArray(GLuint(p.Tc0));
    gl.glDisableVertexAttribArray(0);
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_OneDrawPerRectangle)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Each rectangle its own DrawBitmaps call: program, texture, uniforms and one draw each.
void BM_DrawBitmapsOneCallEach(benchmark::State& state)
{
    GLScene scene;
    if (!scene.Open()) {
        state.SkipWithError("no OpenGL window (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kRectangles; ++i)
            scene.Renderer->DrawBitmaps(scene.Descs.data(), kRectangles, i, 1, scene.Texture, GMatrix2D::Identity,
                                        nullptr);
        scene.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_DrawBitmapsOneCallEach)->Unit(benchmark::kMillisecond);

}  // namespace
