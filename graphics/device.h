#pragma once

// The window, the GL context and the device built on it.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>

#include "graphics/gl_functions.h"

struct MOJOSHADER_glContext;
struct MOJOSHADER_glProgram;

// The program's only window; set once a complete device exists.
extern SDL_Window* GSDLWindow;

namespace QGraphics {

// Last state set on one texture unit.
struct TextureUnitState {
    GLuint mTexture = 0;
    GLint mWrapS = GL_REPEAT;
    GLint mWrapT = GL_REPEAT;
    GLint mMagFilter = GL_NEAREST;
    GLint mMinFilter = GL_NEAREST;
    GLint mMipFilter = 0;
};

struct BackBufferRect {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

extern const char* m_window_name;
extern const char* m_window_class_name;
extern uint32_t m_ResolutionWidth;
extern uint32_t m_ResolutionHeight;
extern MOJOSHADER_glContext* MojoShaderContext;
extern MOJOSHADER_glProgram* CurrentShaderProgram;
extern GLhandleARB MovieShaderProgram;
extern int m_texUnitCount;
extern TextureUnitState* m_TextureState;
extern GLuint m_FBO;
extern GLuint m_BackBufferFBO;
extern GLuint m_ColorRBO;
extern GLuint m_DepthRBO;
extern GLuint m_StencilRBO;
extern BackBufferRect m_BBSrcRect;
extern int m_AdapterStatus;

// The resources and handlers that live on the device (standard effects,
// batches, device textures, render targets, bloom, level buffers, the movie
// shaders, registered handlers) come with the full device life cycle. Until
// then this is where they plug in; every hook defaults to doing nothing.
class DeviceEvents {
public:
    virtual ~DeviceEvents() = default;
    virtual void InitCommon() {}
    virtual void FinalizeCommon() {}
    virtual void OnCreateDevice() {}
    virtual void OnDestroyDevice() {}
    virtual void OnDeviceLost() {}
    virtual void OnResetDevice() {}
    // Last step of context creation; false fails it.
    virtual bool CreateMovieShaders() { return true; }
    virtual void DestroyMovieShaders() {}
    // Frame steps of the drawing layer: vertex type, tile-bin uploads and
    // colour modifiers at the start; the batch flush at the end.
    virtual void OnBeginScene() {}
    virtual void OnEndScene() {}
    // Whether tile-bin texture loads are pending.
    virtual bool IsLoading() { return false; }
};
// Null restores the empty hooks.
void SetDeviceEvents(DeviceEvents* events);

bool DoSDLInit();
void SetWindowName(const char* name);

// Creates the window, context, function table, shader context and back
// buffer, or re-configures them when a complete device exists. A failure
// destroys whatever this call created, so a retry starts from nothing.
bool CreateGLContext(bool fullscreen, const char* title);

constexpr uint32_t kCreateDeviceFailed = 0x80000001u;
uint32_t CreateDevice();
void DestroyDevice();

// Render size and letterbox rectangle for the current mode and ratios.
void ComputeRenderSize();

void InitCommon();
void FinalizeCommon();
void OnCreateDevice();
void OnDestroyDevice();
void OnDeviceLost();
void OnResetDevice();
int GetStatus();
bool IsLoading();
void RunBeginSceneHooks();
void RunEndSceneHooks();
void Reset();

// Passed to the shader library for every allocation it makes.
void* MojoShaderMalloc(int bytes, void* data);
void MojoShaderFree(void* block, void* data);
void* MojoShaderGLLookup(const char* name, void* data);

}  // namespace QGraphics
