#include "gl2_fixture.h"

#include <cmath>

namespace gl2test {

// ---------------------------------------------------------------------------
// Counting wrappers around every entry of the graphics device's table.

std::atomic<int> GLCallCounter::Calls{0};
std::atomic<int> GLCallCounter::OffThreadCalls{0};
std::atomic<int> GLCallCounter::DeleteTextureCalls{0};
std::vector<int> GLCallCounter::DrawArraysCounts;
std::thread::id GLCallCounter::Owner;

namespace {

void CountCall()
{
    GLCallCounter::Calls.fetch_add(1);
    if (std::this_thread::get_id() != GLCallCounter::Owner) GLCallCounter::OffThreadCalls.fetch_add(1);
}

// clang-format off
#define GL_FUNCTION(group, ret, name, params, args) \
    QGraphics::PFN_##name saved_##name = nullptr;   \
    ret APIENTRY counted_##name params { CountCall(); return saved_##name args; }
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION
// clang-format on

void APIENTRY CountedDeleteTextures(GLsizei n, const GLuint* names)
{
    GLCallCounter::DeleteTextureCalls.fetch_add(1);
    counted_glDeleteTextures(n, names);
}

void APIENTRY CountedDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    GLCallCounter::DrawArraysCounts.push_back(count);
    counted_glDrawArrays(mode, first, count);
}

}  // namespace

GLCallCounter::GLCallCounter()
{
    Calls = 0;
    OffThreadCalls = 0;
    DeleteTextureCalls = 0;
    DrawArraysCounts.clear();
    Owner = std::this_thread::get_id();
    // clang-format off
#define GL_FUNCTION(group, ret, name, params, args) \
    saved_##name = QGraphics::pglfn_##name;         \
    if (saved_##name) QGraphics::pglfn_##name = counted_##name;
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION
    // clang-format on
    QGraphics::pglfn_glDeleteTextures = CountedDeleteTextures;
    QGraphics::pglfn_glDrawArrays = CountedDrawArrays;
}

GLCallCounter::~GLCallCounter()
{
    // clang-format off
#define GL_FUNCTION(group, ret, name, params, args) \
    if (saved_##name) QGraphics::pglfn_##name = saved_##name;
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION
    // clang-format on
}

::testing::AssertionResult Near(RGBA got, double r, double g, double b, int tolerance)
{
    const double want[3] = {r, g, b};
    const int have[3] = {got.r, got.g, got.b};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(have[i] - want[i]) > tolerance)
            return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b
                                                 << "), want about (" << r << ", " << g << ", " << b << ")";
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------

void GL2Test::SetUp()
{
    GameHeapTest::SetUp();
    ASSERT_NE(SDL_getenv("DISPLAY"), nullptr) << "needs a display: run under xvfb-run";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Window = SDL_CreateWindow("renderer test", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL);
    ASSERT_NE(Window, nullptr) << SDL_GetError();
    Context = SDL_GL_CreateContext(Window);
    ASSERT_NE(Context, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(Window, Context), 0);
    std::string messages;
    ASSERT_TRUE(QGraphics::LoadGLCoreFunctions([](const char* n) { return SDL_GL_GetProcAddress(n); }, messages))
        << messages;
    pglReadPixels = reinterpret_cast<decltype(pglReadPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
    pglGetTexImage = reinterpret_cast<decltype(pglGetTexImage)>(SDL_GL_GetProcAddress("glGetTexImage"));
    pglGetTexParameteriv =
        reinterpret_cast<decltype(pglGetTexParameteriv)>(SDL_GL_GetProcAddress("glGetTexParameteriv"));
    pglGetUniformfv = reinterpret_cast<decltype(pglGetUniformfv)>(SDL_GL_GetProcAddress("glGetUniformfv"));
    pglIsTexture = reinterpret_cast<decltype(pglIsTexture)>(SDL_GL_GetProcAddress("glIsTexture"));
    pglFinish = reinterpret_cast<decltype(pglFinish)>(SDL_GL_GetProcAddress("glFinish"));
    ASSERT_TRUE(pglReadPixels && pglGetTexImage && pglGetTexParameteriv && pglGetUniformfv && pglIsTexture &&
                pglFinish);
    GLint stencil = 0;
    QGraphics::pglfn_glGetIntegerv(GL_STENCIL_BITS, &stencil);
    ASSERT_GE(stencil, 8);
}

void GL2Test::TearDown()
{
    if (Renderer) Renderer->Release();
    Renderer = nullptr;
    if (Context) SDL_GL_DeleteContext(Context);
    if (Window) SDL_DestroyWindow(Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GameHeapTest::TearDown();
}

GRendererOGL2Impl* GL2Test::MakeRenderer(GRendererOGL2Impl::Options options)
{
    auto* r = new GRendererOGL2Impl(std::move(options));
    if (!r) return nullptr;
    r->ResetVideoMode();
    if (!r->SetDependentVideoMode()) {
        r->Release();
        return nullptr;
    }
    return r;
}

void GL2Test::Begin(GColor background, unsigned flags)
{
    GViewport vp;
    vp.SurfaceWidth = vp.SurfaceHeight = kSize;
    vp.ViewWidth = vp.ViewHeight = kSize;
    vp.ClipWidth = vp.ClipHeight = kSize;
    vp.ViewFlags = flags;
    Renderer->BeginDisplay(background, vp, 0.0f, float(kSize), 0.0f, float(kSize));
}

void GL2Test::Clear(int r, int g, int b, int a)
{
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

RGBA GL2Test::Pixel(int x, int y)
{
    uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    pglReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return RGBA{p[0], p[1], p[2], p[3]};
}

void GL2Test::DrawRect(int left, int top, int right, int bottom)
{
    const int16_t v[8] = {int16_t(left), int16_t(top),    int16_t(right), int16_t(top),
                          int16_t(left), int16_t(bottom), int16_t(right), int16_t(bottom)};
    std::copy(v, v + 8, RectVertices);
    Renderer->SetVertexData(RectVertices, 4, GRenderer::Vertex_XY16i, nullptr);
    Renderer->SetIndexData(RectIndices, 6, GRenderer::Index_16, nullptr);
    Renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
}

}  // namespace gl2test
