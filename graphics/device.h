#pragma once

// The window, the GL context and the device built on it.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>

#include "foundation/maths.h"
#include "graphics/delegate.h"
#include "graphics/gl_functions.h"
#include "graphics/slot_manager.h"

class HWTexture;
struct MOJOSHADER_glContext;
struct MOJOSHADER_glProgram;

// The program's only window; set once a complete device exists.
extern SDL_Window* GSDLWindow;

namespace QGraphics {

// Last state set on one texture unit.
struct TextureUnitState {
    const HWTexture* mTexture = nullptr;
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
// Gives the back buffer, viewport and scissor the current render size; the
// window keeps its own.
void FitBackBufferToRenderSize();
// Makes the scene's colour, bloom and depth targets again at the render size.
void ResizeRenderTargets();

// The shared objects that outlive device events: managers, slot tables, the
// 24 standard effects, the tile-bin pool.
void InitCommon(const Vect2& origin = Vect2{0, 0}, const Vect2& size = Vect2{1, 1});
void FinalizeCommon();
// The four device events: the graphics' own resources first, then the
// registered handlers in registration order.
void OnCreateDevice();
void OnDestroyDevice();
void OnDeviceLost();
void OnResetDevice();
void DeviceCreateCommon();
void DeviceDestroyCommon();
void DeviceLostCommon();
void DeviceResetCommon();
int GetStatus();
bool IsLoading();
void RunBeginSceneHooks();
void RunEndSceneHooks();
void Reset();
void ClearCaches();

using DeviceHandler = Delegate0<void>;
void RegisterOnDeviceCreateHandler(DeviceHandler handler);
void RegisterOnDeviceDestroyHandler(DeviceHandler handler);
void RegisterOnDeviceLostHandler(DeviceHandler handler);
void RegisterOnDeviceResetHandler(DeviceHandler handler);
// Each removes the first entry equal to the handler.
void UnRegisterOnDeviceCreateHandler(DeviceHandler handler);
void UnRegisterOnDeviceDestroyHandler(DeviceHandler handler);
void UnRegisterOnDeviceLostHandler(DeviceHandler handler);
void UnRegisterOnDeviceResetHandler(DeviceHandler handler);

class VertexBuffer : public BaseVertexBuffer {};
Manager<VertexBuffer>* GetVertexBufferManager();
Manager<VertexDescription>* GetVertexDescriptionManager();

class TileBinManager;
extern TileBinManager* m_TileBinManager;

// Passed to the shader library for every allocation it makes.
void* MojoShaderMalloc(int bytes, void* data);
void MojoShaderFree(void* block, void* data);
void* MojoShaderGLLookup(const char* name, void* data);

}  // namespace QGraphics
