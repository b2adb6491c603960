#include "graphics/gl_functions.h"

#include <cstring>

namespace QGraphics {

// clang-format off
#define GL_FUNCTION(group, ret, name, params, args) PFN_##name pglfn_##name = nullptr;
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION
// clang-format on

bool have_GL_ARB_vertex_buffer_object = false;
bool have_GL_EXT_framebuffer_object = false;
bool have_GL_ARB_draw_buffers = false;
bool have_GL_EXT_framebuffer_blit = false;
bool have_GL_ARB_shader_objects = false;
bool have_GL_ARB_vertex_shader = false;
bool have_GL_ARB_fragment_shader = false;
bool have_GL_ARB_shading_language_100 = false;
bool have_GL_ARB_map_buffer_range = false;
bool have_GL_APPLE_flush_buffer_range = false;

const GLExtensionGroup kGLExtensionGroups[kGLExtensionGroupCount] = {
    {"GL_ARB_vertex_buffer_object", true, &have_GL_ARB_vertex_buffer_object},
    {"GL_EXT_framebuffer_object", true, &have_GL_EXT_framebuffer_object},
    {"GL_ARB_draw_buffers", true, &have_GL_ARB_draw_buffers},
    {"GL_EXT_framebuffer_blit", true, &have_GL_EXT_framebuffer_blit},
    {"GL_ARB_shader_objects", true, &have_GL_ARB_shader_objects},
    {"GL_ARB_vertex_shader", true, &have_GL_ARB_vertex_shader},
    {"GL_ARB_fragment_shader", true, &have_GL_ARB_fragment_shader},
    {"GL_ARB_shading_language_100", true, &have_GL_ARB_shading_language_100},
    {"GL_ARB_map_buffer_range", false, &have_GL_ARB_map_buffer_range},
    {"GL_APPLE_flush_buffer_range", false, &have_GL_APPLE_flush_buffer_range},
};

namespace {

struct Entry {
    int mGroup;
    const char* mName;
    void (*mAssign)(void*);
    bool (*mLoaded)();
};

// clang-format off
const Entry kEntries[] = {
#define GL_FUNCTION(group, ret, name, params, args)                                   \
    {group, #name, [](void* p) { pglfn_##name = reinterpret_cast<PFN_##name>(p); }, \
     [] { return pglfn_##name != nullptr; }},
#include "graphics/gl_function_list.h"
#undef GL_FUNCTION
};
// clang-format on

static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kGLFunctionCount);

const char* GroupName(int group)
{
    return group == 0 ? "OpenGL" : kGLExtensionGroups[group - 1].mName;
}

void AppendMissing(std::string& messages, const char* entry, const char* group)
{
    messages += "Missing OpenGL entry point '";
    messages += entry;
    messages += "' for '";
    messages += group;
    messages += "'\n";
}

void ClearFlags()
{
    for (const GLExtensionGroup& g : kGLExtensionGroups) *g.mFlag = false;
}

}  // namespace

bool GLExtensionPresent(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name) return false;
    const char* found = std::strstr(extensions, name);
    if (!found) return false;
    char after = found[std::strlen(name)];
    return after == '\0' || after == ' ' || after == '\t';
}

bool LoadGLCoreFunctions(const GLLookup& lookup, std::string& messages)
{
    for (const Entry& e : kEntries) {
        if (e.mGroup != 0) break;
        void* p = lookup(e.mName);
        e.mAssign(p);
        if (!p) {
            AppendMissing(messages, e.mName, "OpenGL");
            ClearFlags();
            messages += "ERROR: Missing required core OpenGL functions\n";
            return false;
        }
    }
    return true;
}

void LoadGLFunctions(const GLLookup& lookup, const char* extensions, std::string& messages)
{
    for (int g = 0; g <= kGLExtensionGroupCount; ++g) {
        // An absent group, or one with a missing entry, keeps none of its entries.
        bool ok = g == 0 || GLExtensionPresent(extensions, GroupName(g));
        for (const Entry& e : kEntries) {
            if (e.mGroup != g) continue;
            if (!ok) {
                e.mAssign(nullptr);
                continue;
            }
            void* p = lookup(e.mName);
            e.mAssign(p);
            if (!p) {
                AppendMissing(messages, e.mName, GroupName(g));
                ok = false;
            }
        }
        if (g > 0) *kGLExtensionGroups[g - 1].mFlag = ok;
    }
}

bool CheckRequiredGLExtensions(std::string& messages)
{
    bool ok = true;
    for (const GLExtensionGroup& g : kGLExtensionGroups) {
        if (g.mRequired && !*g.mFlag) {
            if (ok) messages += "ERROR: Missing required OpenGL extensions:\n";
            ok = false;
            messages += "    - ";
            messages += g.mName;
            messages += "\n";
        }
    }
    if (!ok) return false;
    if (have_GL_ARB_map_buffer_range && have_GL_APPLE_flush_buffer_range) have_GL_APPLE_flush_buffer_range = false;
    return true;
}

void ClearGLFunctionTable()
{
    for (const Entry& e : kEntries) e.mAssign(nullptr);
    ClearFlags();
}

int CountLoadedGLFunctions()
{
    int n = 0;
    for (const Entry& e : kEntries) n += e.mLoaded() ? 1 : 0;
    return n;
}

}  // namespace QGraphics
