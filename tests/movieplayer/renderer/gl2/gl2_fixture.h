#pragma once

// A 64 x 64 compatibility OpenGL context on the real driver (Xvfb with Mesa),
// the graphics device's function table loaded from it, the movie player's
// heaps and a set-up renderer. Without a display the test fails: these tests
// must never pass by not running.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gl_functions.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/renderer/gl2/gl2_renderer.h"

namespace gl2test {

// Counts calls through the graphics device's table, and those made on a
// thread other than the one that installed the counters.
struct GLCallCounter {
    static std::atomic<int> Calls;
    static std::atomic<int> OffThreadCalls;
    static std::atomic<int> DeleteTextureCalls;
    static std::vector<int> DrawArraysCounts;  // main thread only
    static std::thread::id Owner;

    GLCallCounter();
    ~GLCallCounter();
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;
};

struct RGBA {
    int r, g, b, a;
};

// Tolerant comparison of read-back channels against a value computed on the CPU.
::testing::AssertionResult Near(RGBA got, double r, double g, double b, int tolerance = 2);

// Vertex colours of the mesh formats are red, green, blue, alpha bytes.
inline uint32_t VertexRGBA(int r, int g, int b, int a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

class GL2Test : public GameHeapTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;

    // Makes a renderer and binds it to the context (the host's start-up sequence).
    GRendererOGL2Impl* MakeRenderer(GRendererOGL2Impl::Options options = {});

    // One display over the whole target, movie coordinates equal to pixels.
    void Begin(GColor background = GColor(0u), unsigned flags = 0);
    void Clear(int r, int g, int b, int a = 255);
    // A pixel, x and y from the top-left.
    RGBA Pixel(int x, int y);
    // An XY16i rectangle drawn as an indexed triangle list.
    void DrawRect(int left, int top, int right, int bottom);

    void (*pglReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) = nullptr;
    void (*pglGetTexImage)(GLenum, GLint, GLenum, GLenum, GLvoid*) = nullptr;
    void (*pglGetTexParameteriv)(GLenum, GLenum, GLint*) = nullptr;
    void (*pglGetUniformfv)(GLuint, GLint, GLfloat*) = nullptr;
    GLboolean (*pglIsTexture)(GLuint) = nullptr;
    void (*pglFinish)() = nullptr;

    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    GRendererOGL2Impl* Renderer = nullptr;
    int16_t RectVertices[8] = {};
    uint16_t RectIndices[6] = {0, 1, 2, 2, 1, 3};
};

}  // namespace gl2test
