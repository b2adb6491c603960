#pragma once

// Records the texture calls that go through the GL function table, without a
// driver. Installs itself in the table and clears the table when it goes.

#include <map>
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
    // Buffers, drawing and fixed state, for the batch. Mapped ranges point
    // into per-buffer storage the test can read.
    void RecordDrawing()
    {
        using namespace QGraphics;
        have_GL_ARB_map_buffer_range = true;
        pglfn_glGenBuffersARB = [](GLsizei n, GLuint* out) {
            for (GLsizei i = 0; i < n; ++i) out[i] = ++sCurrent->mNextBuffer;
        };
        pglfn_glBindBufferARB = [](GLenum, GLuint b) { sCurrent->mBound = b; };
        pglfn_glBufferDataARB = [](GLenum, GLsizeiptrARB size, const void*, GLenum) {
            sCurrent->mStorage[sCurrent->mBound].assign(size_t(size), 0);
        };
        pglfn_glMapBufferRange = [](GLenum, GLintptr offset, GLsizeiptr length, GLbitfield access) -> void* {
            sCurrent->Add("glMapBufferRange", {sCurrent->mBound, offset, length, access});
            auto& store = sCurrent->mStorage[sCurrent->mBound];
            if (store.size() < size_t(offset + length)) store.resize(size_t(offset + length));
            return store.data() + offset;
        };
        pglfn_glUnmapBufferARB = [](GLenum) -> GLboolean { return GL_TRUE; };
        pglfn_glDeleteBuffersARB = [](GLsizei, const GLuint*) {};
        pglfn_glDrawArrays = [](GLenum m, GLint first, GLsizei count) {
            sCurrent->Add("glDrawArrays", {m, first, count});
        };
        pglfn_glEnable = [](GLenum c) { sCurrent->Add("glEnable", {c}); };
        pglfn_glDisable = [](GLenum c) { sCurrent->Add("glDisable", {c}); };
        pglfn_glBlendFunc = [](GLenum a, GLenum b) { sCurrent->Add("glBlendFunc", {a, b}); };
        pglfn_glAlphaFunc = [](GLenum f, GLclampf r) {
            sCurrent->Add("glAlphaFunc", {f});
            sCurrent->mLastAlphaRef = r;
        };
        pglfn_glDepthFunc = [](GLenum f) { sCurrent->Add("glDepthFunc", {f}); };
        pglfn_glDepthMask = [](GLboolean f) { sCurrent->Add("glDepthMask", {f}); };
        pglfn_glViewport = [](GLint x, GLint y, GLsizei w, GLsizei h) { sCurrent->Add("glViewport", {x, y, w, h}); };
        pglfn_glDepthRange = [](GLclampd, GLclampd) {};
        pglfn_glClearColor = [](GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
            sCurrent->mLastClear[0] = r;
            sCurrent->mLastClear[1] = g;
            sCurrent->mLastClear[2] = b;
            sCurrent->mLastClear[3] = a;
        };
        pglfn_glClearDepth = [](GLclampd) {};
        pglfn_glClear = [](GLbitfield m) { sCurrent->Add("glClear", {m}); };
        pglfn_glActiveTexture = [](GLenum) {};
        pglfn_glTexEnvf = [](GLenum, GLenum, GLfloat) {};
    }
    std::vector<GLCall> Calls(const std::string& name) const
    {
        std::vector<GLCall> out;
        for (const GLCall& c : mCalls)
            if (c.name == name) out.push_back(c);
        return out;
    }
    // The vertices last written into a buffer, as type V.
    template <class V>
    const V* Vertices(GLuint buffer, size_t byteOffset = 0)
    {
        return reinterpret_cast<const V*>(mStorage[buffer].data() + byteOffset);
    }

    GLuint mNextBuffer = 0;
    GLuint mBound = 0;
    std::map<GLuint, std::vector<unsigned char>> mStorage;
    float mLastAlphaRef = -1;
    float mLastClear[4] = {};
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
