// The function table under the standard OpenGL names, for code written
// against plain OpenGL (the movie player's renderer, texture uploads). The
// program never links the GL library, so these are the only definitions of
// the names; the prototypes come from the system headers, which checks them.
#include "graphics/gl_functions.h"

extern "C" {
// clang-format off
#define GL_FUNCTION(group, ret, name, params, args) \
    GLAPI ret APIENTRY name params { return QGraphics::pglfn_##name args; }
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION
// clang-format on
}
