#include <gtest/gtest.h>

#include <set>
#include <string>

#include "graphics/gl_functions.h"

namespace {

using namespace QGraphics;

void Dummy() {}

// Every name resolves except those listed.
GLLookup LookupWithout(std::set<std::string> missing)
{
    return [missing](const char* name) -> void* {
        return missing.count(name) ? nullptr : reinterpret_cast<void*>(&Dummy);
    };
}

const char* kAllExtensions =
    "GL_ARB_vertex_buffer_object GL_EXT_framebuffer_object GL_ARB_draw_buffers GL_EXT_framebuffer_blit "
    "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader GL_ARB_shading_language_100 "
    "GL_ARB_map_buffer_range GL_APPLE_flush_buffer_range";

class GLFunctionTableTest : public ::testing::Test {
protected:
    void TearDown() override { ClearGLFunctionTable(); }

    // Runs both passes and the required check; returns the check's result.
    bool Load(const GLLookup& lookup, const char* extensions, std::string& messages)
    {
        if (!LoadGLCoreFunctions(lookup, messages)) return false;
        LoadGLFunctions(lookup, extensions, messages);
        return CheckRequiredGLExtensions(messages);
    }
};

TEST(GLExtensionMatch, OnlyTheFirstOccurrenceAndTheCharacterAfterItCount)
{
    struct Case {
        const char* extensions;
        const char* name;
        bool present;
    } cases[] = {
        {"GL_ARB_draw_buffers", "GL_ARB_draw_buffers", true},                             // at the very end
        {"GL_X GL_ARB_draw_buffers GL_Y", "GL_ARB_draw_buffers", true},                   // followed by a space
        {"GL_ARB_draw_buffers\tGL_Y", "GL_ARB_draw_buffers", true},                       // followed by a tab
        {"GL_ARB_draw_buffers_blend GL_ARB_draw_buffers", "GL_ARB_draw_buffers", false},  // longer name first
        {"GL_ARB_draw_buffers_blend", "GL_ARB_draw_buffers", false},
        {"XGL_ARB_draw_buffers ", "GL_ARB_draw_buffers", true},  // the character before is not read
        {"GL_ARB_draw_buffers\n", "GL_ARB_draw_buffers", false},
        {"", "GL_ARB_draw_buffers", false},
        {nullptr, "GL_ARB_draw_buffers", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLExtensionPresent(c.extensions, c.name), c.present) << (c.extensions ? c.extensions : "(null)");
}

TEST_F(GLFunctionTableTest, FullDriverLoadsAllSixtyNineEntriesAndPrefersTheArbRange)
{
    std::string messages;
    EXPECT_TRUE(Load(LookupWithout({}), kAllExtensions, messages));
    EXPECT_EQ(messages, "");
    EXPECT_EQ(CountLoadedGLFunctions(), kGLFunctionCount);
    EXPECT_TRUE(have_GL_ARB_map_buffer_range);
    EXPECT_FALSE(have_GL_APPLE_flush_buffer_range);
    EXPECT_TRUE(have_GL_ARB_fragment_shader);  // flag-only group

    ClearGLFunctionTable();
    EXPECT_EQ(CountLoadedGLFunctions(), 0);
    EXPECT_FALSE(have_GL_ARB_vertex_buffer_object);
}

TEST_F(GLFunctionTableTest, DoctoredExtensionStringReportsExactlyTheMissingRequiredGroups)
{
    // The framebuffer object name first appears as the start of a longer name;
    // shading language 100 and both optional groups are absent.
    const char* doctored =
        "GL_EXT_framebuffer_object_extra GL_ARB_vertex_buffer_object GL_EXT_framebuffer_object2 "
        "GL_ARB_draw_buffers GL_EXT_framebuffer_blit GL_ARB_shader_objects GL_ARB_vertex_shader "
        "GL_ARB_fragment_shader GL_EXT_framebuffer_object";
    std::string messages;
    EXPECT_FALSE(Load(LookupWithout({}), doctored, messages));
    EXPECT_EQ(messages,
              "ERROR: Missing required OpenGL extensions:\n"
              "    - GL_EXT_framebuffer_object\n"
              "    - GL_ARB_shading_language_100\n");
    EXPECT_EQ(pglfn_glBindFramebufferEXT, nullptr);
    EXPECT_NE(pglfn_glBindBufferARB, nullptr);
    EXPECT_EQ(pglfn_glMapBufferRange, nullptr);
}

TEST_F(GLFunctionTableTest, MissingEntryClearsItsGroupFromThereOn)
{
    std::string messages;
    EXPECT_FALSE(Load(LookupWithout({"glMapBufferARB"}), kAllExtensions, messages));
    EXPECT_EQ(messages,
              "Missing OpenGL entry point 'glMapBufferARB' for 'GL_ARB_vertex_buffer_object'\n"
              "ERROR: Missing required OpenGL extensions:\n"
              "    - GL_ARB_vertex_buffer_object\n");
    EXPECT_NE(pglfn_glBufferSubDataARB, nullptr);  // before the missing one
    EXPECT_EQ(pglfn_glMapBufferARB, nullptr);
    EXPECT_EQ(pglfn_glUnmapBufferARB, nullptr);  // after it
    EXPECT_TRUE(have_GL_EXT_framebuffer_object);
}

TEST_F(GLFunctionTableTest, MissingOptionalEntryOnlyClearsItsFlag)
{
    std::string messages;
    EXPECT_TRUE(Load(LookupWithout({"glFlushMappedBufferRange"}), kAllExtensions, messages));
    EXPECT_EQ(messages, "Missing OpenGL entry point 'glFlushMappedBufferRange' for 'GL_ARB_map_buffer_range'\n");
    EXPECT_FALSE(have_GL_ARB_map_buffer_range);
    EXPECT_TRUE(have_GL_APPLE_flush_buffer_range);  // no longer overruled
}

TEST_F(GLFunctionTableTest, MissingCoreEntryStopsAtTheFirstOne)
{
    std::string messages;
    EXPECT_FALSE(LoadGLCoreFunctions(LookupWithout({"glDepthFunc", "glViewport"}), messages));
    EXPECT_EQ(messages,
              "Missing OpenGL entry point 'glDepthFunc' for 'OpenGL'\n"
              "ERROR: Missing required core OpenGL functions\n");
    EXPECT_NE(pglfn_glDeleteTextures, nullptr);
    EXPECT_EQ(pglfn_glDepthFunc, nullptr);
}

}  // namespace
