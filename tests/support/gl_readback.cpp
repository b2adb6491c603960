#include "support/gl_readback.h"

#include <GL/gl.h>

namespace gfxtest {

namespace {
ShownFrame gShown;
}

const ShownFrame& Shown() { return gShown; }

void CaptureShown(SDL_Window* window)
{
    using ReadBuffer = void(APIENTRY*)(GLenum);
    using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    using PixelStore = void(APIENTRY*)(GLenum, GLint);
    auto readBuffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
    auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    auto pixelStore = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
    SDL_GL_GetDrawableSize(window, &gShown.width, &gShown.height);
    gShown.rgba.assign(size_t(gShown.width) * size_t(gShown.height) * 4, 0xEE);
    readBuffer(GL_BACK);
    pixelStore(GL_PACK_ALIGNMENT, 1);
    readPixels(0, 0, gShown.width, gShown.height, GL_RGBA, GL_UNSIGNED_BYTE, gShown.rgba.data());
}

}  // namespace gfxtest
