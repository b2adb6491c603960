#pragma once

// Records the texture calls that go through the GL function table, without a
// driver. Installs itself in the table and clears the table when it goes.

#include <string>
#include <vector>

#include "graphics/gl_functions.h"

namespace gfxtest {

struct GLCall {
    std::string name;
    std::vector<long long> args;
    bool operator==(const GLCall&) const = default;
};

class RecordingGL {
public:
    RecordingGL()
    {
        sCurrent = this;
        using namespace QGraphics;
        pglfn_glGenTextures = [](GLsizei n, GLuint* out) {
            for (GLsizei i = 0; i < n; ++i) out[i] = ++sCurrent->mNextName;
            sCurrent->Add("glGenTextures", {n});
        };
        pglfn_glBindTexture = [](GLenum t, GLuint name) { sCurrent->Add("glBindTexture", {t, name}); };
        pglfn_glDeleteTextures = [](GLsizei n, const GLuint* names) {
            sCurrent->Add("glDeleteTextures", {n, n > 0 ? names[0] : 0});
        };
        pglfn_glTexParameteri = [](GLenum t, GLenum p, GLint v) { sCurrent->Add("glTexParameteri", {t, p, v}); };
        pglfn_glPixelStorei = [](GLenum p, GLint v) { sCurrent->Add("glPixelStorei", {p, v}); };
        pglfn_glTexImage2D = [](GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty,
                                const GLvoid* p) {
            sCurrent->Add("glTexImage2D", {t, l, i, w, h, b, f, ty, p != nullptr});
        };
        pglfn_glCompressedTexImage2D = [](GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b, GLsizei size,
                                          const GLvoid*) {
            sCurrent->Add("glCompressedTexImage2D", {t, l, f, w, h, b, size});
        };
    }
    ~RecordingGL()
    {
        QGraphics::ClearGLFunctionTable();
        sCurrent = nullptr;
    }
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    void Add(const char* name, std::vector<long long> args) { mCalls.push_back(GLCall{name, std::move(args)}); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const GLCall& c : mCalls) names.push_back(c.name);
        return names;
    }

    std::vector<GLCall> mCalls;
    GLuint mNextName = 0;
    static inline RecordingGL* sCurrent = nullptr;
};

}  // namespace gfxtest
