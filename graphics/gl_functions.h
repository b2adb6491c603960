#pragma once

// The program's OpenGL function table. GL headers are used for types and
// constants only: every entry point is looked up at run time by name. The
// standard names are declared (and defined in gl_exports.cpp as calls through
// the table), so code written against plain OpenGL reaches the loaded entries.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <string>

namespace QGraphics {

// clang-format off
#define GL_FUNCTION(group, ret, name, params, args) using PFN_##name = ret (APIENTRY*) params;
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION

#define GL_FUNCTION(group, ret, name, params, args) extern PFN_##name pglfn_##name;
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION
// clang-format on

// One flag per extension group: found in the extension string and every entry
// point of the group loaded.
extern bool have_GL_ARB_vertex_buffer_object;
extern bool have_GL_EXT_framebuffer_object;
extern bool have_GL_ARB_draw_buffers;
extern bool have_GL_EXT_framebuffer_blit;
extern bool have_GL_ARB_shader_objects;
extern bool have_GL_ARB_vertex_shader;
extern bool have_GL_ARB_fragment_shader;
extern bool have_GL_ARB_shading_language_100;
extern bool have_GL_ARB_map_buffer_range;
extern bool have_GL_APPLE_flush_buffer_range;

constexpr int kGLCoreFunctionCount = 31;
constexpr int kGLFunctionCount = 69;
constexpr int kGLExtensionGroupCount = 10;

struct GLExtensionGroup {
    const char* mName;
    bool mRequired;
    bool* mFlag;
};
// Index i of this table is group i + 1 of the function list.
extern const GLExtensionGroup kGLExtensionGroups[kGLExtensionGroupCount];

// Looks an entry point up by name; null when the driver lacks it.
using GLLookup = std::function<void*(const char* name)>;

// Whether the first occurrence of `name` in `extensions` ends at the end of
// the string, a space or a tab.
bool GLExtensionPresent(const char* extensions, const char* name);

// Pass 1: the core entry points. On the first missing one, appends the
// missing-entry line and "ERROR: Missing required core OpenGL functions\n" to
// `messages`, clears that entry and every extension flag, and returns false.
bool LoadGLCoreFunctions(const GLLookup& lookup, std::string& messages);

// Pass 2: every entry point again, group by group, setting the flags from
// `extensions` (may be null: no extension present).
void LoadGLFunctions(const GLLookup& lookup, const char* extensions, std::string& messages);

// False, with the missing-extension report appended, when a required flag is
// clear. Prefers the ARB buffer range over the older form when both loaded.
bool CheckRequiredGLExtensions(std::string& messages);

// Clears every entry and flag.
void ClearGLFunctionTable();

// Number of table entries currently loaded (not null).
int CountLoadedGLFunctions();

}  // namespace QGraphics
