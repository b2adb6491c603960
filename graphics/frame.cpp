#include "graphics/frame.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#include "graphics/device.h"
#include "graphics/effect.h"
#include "graphics/matrices.h"
#include "graphics/mesh.h"

namespace QGraphics {

namespace {

unsigned gWaitFlipCount = 1;

FramePacer& Pacer()
{
    static FramePacer pacer;
    return pacer;
}

void SwapAndPace(FrameObserver observer)
{
    if (observer) observer(GSDLWindow);
    SDL_GL_SwapWindow(GSDLWindow);
    // Only when the swap does not wait for the vertical blank itself.
    if (SDL_GL_GetSwapInterval() != 0) return;
    int refresh = 60;
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(GSDLWindow, &mode) == 0 && mode.refresh_rate > 0) refresh = mode.refresh_rate;
    unsigned flips = gWaitFlipCount ? gWaitFlipCount : 1;
    Pacer().Pace(int64_t(flips) * 1000000000LL / refresh);
}

}  // namespace

FramePacer::FramePacer()
    : FramePacer(
          [] {
              return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
          },
          [](int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); })
{
}

FramePacer::FramePacer(Clock clock, Sleeper sleeper) : mClock(std::move(clock)), mSleeper(std::move(sleeper)) {}

void FramePacer::Pace(int64_t periodNs)
{
    int64_t now = mClock();
    if (!mStarted || periodNs <= 0) {
        mStarted = true;
        mLast = now;
        return;
    }
    int64_t deadline = mLast + periodNs;
    if (now < deadline) {
        mSleeper(deadline - now);
        mLast = deadline;
    } else {
        // A late frame keeps the cadence; one more than a period late starts it anew.
        mLast = now - deadline > periodNs ? now : deadline;
    }
}

void BeginScene()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, GLsizei(m_ResolutionWidth), GLsizei(m_ResolutionHeight));
    glScissor(0, 0, GLsizei(m_ResolutionWidth), GLsizei(m_ResolutionHeight));
    glDepthRange(0.0, 1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetMatrix(World, Mat4());
    SetProjectionMatrix(-640.0f, 360.0f, 640.0f, -360.0f, 1.0f, 0.0f);
    // Vertex type, tile-bin uploads, colour modifiers and the normalised
    // viewport belong to the drawing layer.
    RunBeginSceneHooks();
}

void EndScene()
{
    RunEndSceneHooks();
    int units = m_texUnitCount < 16 ? m_texUnitCount : 16;
    for (int u = 0; u < units; ++u) {
        glActiveTexture(GL_TEXTURE0 + GLenum(u));
        glBindTexture(GL_TEXTURE_2D, 0);
        if (m_TextureState) m_TextureState[u].mTexture = 0;
    }
    if (units > 0) glActiveTexture(GL_TEXTURE0);
}

// Resources let go during a frame are freed one frame later, once the frame
// that may still use them has been shown.
void FrameOverResources()
{
    if (Rendering::EffectManager::s_instance) Rendering::EffectManager::s_instance->FrameOver();
    if (Rendering::MeshManager::s_instance) Rendering::MeshManager::s_instance->FrameOver();
    if (Manager<VertexBuffer>* buffers = GetVertexBufferManager()) buffers->FrameOver();
    if (Manager<VertexDescription>* descriptions = GetVertexDescriptionManager()) descriptions->FrameOver();
}

void PresentBackbuffer(FrameObserver observer)
{
    if (!GSDLWindow) return;
    if (!m_BackBufferFBO) {
        SwapAndPace(observer);
        FrameOverResources();
        return;
    }
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glBlitFramebufferEXT(0, 0, GLint(m_ResolutionWidth), GLint(m_ResolutionHeight), GLint(m_BBSrcRect.left),
                         GLint(m_BBSrcRect.top), GLint(m_BBSrcRect.right), GLint(m_BBSrcRect.bottom),
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    SwapAndPace(observer);
    // The new window back buffer starts black, so the bars stay black.
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
    FrameOverResources();
}

uint32_t GetWidth()
{
    return m_ResolutionWidth;
}
uint32_t GetHeight()
{
    return m_ResolutionHeight;
}
uint32_t GetBackbufferWidth()
{
    return m_ResolutionWidth;
}
uint32_t GetBackbufferHeight()
{
    return m_ResolutionHeight;
}
void SetWaitFlipCount(unsigned count)
{
    gWaitFlipCount = count;
}
unsigned GetWaitFlipCount()
{
    return gWaitFlipCount;
}

WindowRenderPort GetWindowRenderPort()
{
    return WindowRenderPort{int32_t(m_BBSrcRect.left), int32_t(m_BBSrcRect.top), int32_t(m_BBSrcRect.right),
                            int32_t(m_BBSrcRect.bottom)};
}

}  // namespace QGraphics
