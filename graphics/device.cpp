#include "graphics/device.h"

#include <mojoshader.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/movie_frame.h"
#include "graphics/display_modes.h"
#include "graphics/matrices.h"

SDL_Window* GSDLWindow = nullptr;

namespace QGraphics {

const char* m_window_name = "Unnamed";
const char* m_window_class_name = "Unnamed";
uint32_t m_ResolutionWidth = 0;
uint32_t m_ResolutionHeight = 0;
MOJOSHADER_glContext* MojoShaderContext = nullptr;
MOJOSHADER_glProgram* CurrentShaderProgram = nullptr;
GLhandleARB MovieShaderProgram = 0;
int m_texUnitCount = 0;
TextureUnitState* m_TextureState = nullptr;
GLuint m_FBO = 0;
GLuint m_BackBufferFBO = 0;
GLuint m_ColorRBO = 0;
GLuint m_DepthRBO = 0;
GLuint m_StencilRBO = 0;
BackBufferRect m_BBSrcRect;
int m_AdapterStatus = 0;

namespace {

// The context of the current window, kept so that a failed creation can
// delete it again.
SDL_GLContext gContext = nullptr;

void* SDLLookup(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

void DeleteBackBuffer()
{
    if (pglfn_glBindFramebufferEXT && m_BackBufferFBO) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    if (pglfn_glDeleteRenderbuffersEXT) {
        for (GLuint* rbo : {&m_ColorRBO, &m_DepthRBO, &m_StencilRBO}) {
            if (*rbo) glDeleteRenderbuffersEXT(1, rbo);
        }
    }
    if (pglfn_glDeleteFramebuffersEXT && m_BackBufferFBO) glDeleteFramebuffersEXT(1, &m_BackBufferFBO);
    m_BackBufferFBO = m_ColorRBO = m_DepthRBO = m_StencilRBO = 0;
}

void DeleteRenderTargetFBO()
{
    if (!m_FBO || !pglfn_glBindFramebufferEXT) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_FBO);
    for (GLenum a : {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT})
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, a, GL_TEXTURE_2D, 0, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &m_FBO);
    m_FBO = 0;
}

void DestroyShaderContext()
{
    CurrentShaderProgram = nullptr;
    if (MojoShaderContext) {
        MOJOSHADER_glMakeContextCurrent(MojoShaderContext);
        MOJOSHADER_glDestroyContext(MojoShaderContext);
        MojoShaderContext = nullptr;
    }
}

// Undoes a creation that failed part-way: everything this creation made goes,
// and SDL video stays up for the next attempt.
void DestroyPartialContext(SDL_Window* window)
{
    DeleteRenderTargetFBO();
    DeleteBackBuffer();
    delete[] m_TextureState;
    m_TextureState = nullptr;
    m_texUnitCount = 0;
    DestroyShaderContext();
    ClearGLFunctionTable();
    if (gContext) {
        SDL_GL_DeleteContext(gContext);
        gContext = nullptr;
    }
    if (window) SDL_DestroyWindow(window);
    if (GSDLWindow == window) GSDLWindow = nullptr;
}

void SetViewportAndScissor(uint32_t w, uint32_t h)
{
    glViewport(0, 0, GLsizei(w), GLsizei(h));
    glScissor(0, 0, GLsizei(w), GLsizei(h));
}

// Gives the back buffer's renderbuffers storage at the render size.
void StoreBackBuffer()
{
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_ColorRBO);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA, GLsizei(m_ResolutionWidth), GLsizei(m_ResolutionHeight));
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_ColorRBO);
    // Depth and stencil share one buffer: the movie renderer draws its masks
    // into the stencil of the same back buffer the game draws into.
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_DepthRBO);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, GLsizei(m_ResolutionWidth),
                             GLsizei(m_ResolutionHeight));
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_DepthRBO);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_DepthRBO);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
}

bool ReconfigureWindow(bool fullscreen)
{
    SDL_Window* w = GSDLWindow;
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(w, 0);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w, &cw, &ch);
    if (uint32_t(cw) != m_ResolutionMode.width || uint32_t(ch) != m_ResolutionMode.height)
        SDL_SetWindowSize(w, int(m_ResolutionMode.width), int(m_ResolutionMode.height));
    if (fullscreen) SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
    FitBackBufferToRenderSize();
    return true;
}

}  // namespace

void FitBackBufferToRenderSize()
{
    SetViewportAndScissor(m_ResolutionWidth, m_ResolutionHeight);
    if (!m_BackBufferFBO) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
    StoreBackBuffer();
}

bool DoSDLInit()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init(SDL_INIT_VIDEO) failed: %s\n", SDL_GetError());
        return false;
    }
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        std::fprintf(stderr, "SDL_GL_LoadLibrary(NULL) failed: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    return true;
}

void SetWindowName(const char* name)
{
    m_window_name = name;
    m_window_class_name = name;
}

void* MojoShaderMalloc(int bytes, void*)
{
    // The library asks for zero bytes too and takes null as out of memory.
    return bytes >= 0 ? new char[size_t(bytes > 0 ? bytes : 1)] : nullptr;
}

void MojoShaderFree(void* block, void*)
{
    delete[] static_cast<char*>(block);
}

void* MojoShaderGLLookup(const char* name, void*)
{
    return SDL_GL_GetProcAddress(name);
}

bool CreateGLContext(bool fullscreen, const char* title)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The movie renderer's masks need stencil bits and its blending alpha
    // bits, in the window as in the back buffer.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // Only a complete device is ever recorded, so this is a real mode change.
    if (GSDLWindow) return ReconfigureWindow(fullscreen);

    // A window the player may resize: the pump's size events change the mode.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
    SDL_Window* window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          int(m_ResolutionMode.width), int(m_ResolutionMode.height), flags);
    if (!window) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    gContext = SDL_GL_CreateContext(window);
    if (!gContext) {
        std::fprintf(stderr, "SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return false;
    }
    SDL_SetWindowMinimumSize(window, 320, 180);
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    SDL_DisableScreenSaver();

    std::string messages;
    if (!LoadGLCoreFunctions(SDLLookup, messages)) {
        std::fputs(messages.c_str(), stderr);
        DestroyPartialContext(window);
        return false;
    }
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    LoadGLFunctions(SDLLookup, extensions, messages);
    bool haveRequired = CheckRequiredGLExtensions(messages);
    std::fputs(messages.c_str(), stderr);
    if (!haveRequired) {
        DestroyPartialContext(window);
        return false;
    }

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    SetViewportAndScissor(m_ResolutionMode.width, m_ResolutionMode.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    GSDLWindow = window;

    const char* profile =
        MOJOSHADER_glBestProfile(MojoShaderGLLookup, nullptr, MojoShaderMalloc, MojoShaderFree, nullptr);
    // The library's SPIR-V output drops vertex input swizzles, which turn our
    // blue-green-red vertex colours around: prefer its GLSL where offered.
    const char* available[16] = {};
    int count = MOJOSHADER_glAvailableProfiles(MojoShaderGLLookup, nullptr, available, 16, MojoShaderMalloc,
                                               MojoShaderFree, nullptr);
    for (const char* preferred : {MOJOSHADER_PROFILE_GLSL120, MOJOSHADER_PROFILE_GLSL}) {
        bool found = false;
        for (int i = 0; i < count && i < 16 && !found; ++i) found = std::strcmp(available[i], preferred) == 0;
        if (found) {
            profile = preferred;
            break;
        }
    }
    if (!profile || MOJOSHADER_maxShaderModel(profile) <= 2) {
        std::fputs("ERROR: Couldn't find MojoShader profile that supports Shader Model 3!\n", stderr);
        DestroyPartialContext(window);
        return false;
    }
    MojoShaderContext =
        MOJOSHADER_glCreateContext(profile, MojoShaderGLLookup, nullptr, MojoShaderMalloc, MojoShaderFree, nullptr);
    if (!MojoShaderContext) {
        std::fprintf(stderr, "ERROR: MojoShader context creation (profile '%s') failed: %s\n", profile,
                     MOJOSHADER_glGetError());
        DestroyPartialContext(window);
        return false;
    }
    MOJOSHADER_glMakeContextCurrent(MojoShaderContext);

    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    m_texUnitCount = units;
    if (units < 3) {
        std::fputs("ERROR: Need more texture image units!\n", stderr);
        DestroyPartialContext(window);
        return false;
    }
    m_TextureState = new TextureUnitState[size_t(units)];

    glGenFramebuffersEXT(1, &m_FBO);
    glGenFramebuffersEXT(1, &m_BackBufferFBO);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
    glGenRenderbuffersEXT(1, &m_ColorRBO);
    glGenRenderbuffersEXT(1, &m_DepthRBO);
    StoreBackBuffer();
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        std::fputs("WARNING: Failed to initialize FBO; using window system framebuffer instead.\n", stderr);
        DeleteBackBuffer();
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    SetViewportAndScissor(m_ResolutionWidth, m_ResolutionHeight);

    if (!init_movie_shaders()) {
        std::fputs("ERROR: Failed to init movie shaders\n", stderr);
        DestroyPartialContext(window);
        return false;
    }
    return true;
}

void ComputeRenderSize()
{
    m_ResolutionWidth = m_ResolutionMode.AspectRatioWidth(m_NativeAspectRatio, m_GameAspectRatio);
    m_ResolutionHeight = m_ResolutionMode.AspectRatioHeight(m_NativeAspectRatio, m_GameAspectRatio);
    m_BBSrcRect.left = (m_ResolutionMode.width - m_ResolutionWidth) / 2;
    m_BBSrcRect.top = (m_ResolutionMode.height - m_ResolutionHeight) / 2;
    m_BBSrcRect.right = m_BBSrcRect.left + m_ResolutionWidth;
    m_BBSrcRect.bottom = m_BBSrcRect.top + m_ResolutionHeight;
}

uint32_t CreateDevice()
{
    ComputeRenderSize();
    if (!CreateGLContext(m_WindowedMode == 0, m_window_name)) return kCreateDeviceFailed;
    InitCommon();
    OnCreateDevice();
    return 0;
}

void DestroyDevice()
{
    if (GSDLWindow) {
        DeleteRenderTargetFBO();
        DeleteBackBuffer();
        delete[] m_TextureState;
        m_TextureState = nullptr;
        OnDestroyDevice();
        FinalizeCommon();
        destroy_movie_shaders();
        DestroyShaderContext();
        ClearGLFunctionTable();
        SDL_GL_DeleteContext(gContext);
        gContext = nullptr;
        SDL_DestroyWindow(GSDLWindow);
        GSDLWindow = nullptr;
    }
    ClearGLFunctionTable();
    SDL_Quit();
}


}  // namespace QGraphics
