#include "graphics/movie_frame.h"

#include <cmath>

#include "foundation/log.h"
#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"
#include "graphics/gl_functions.h"

namespace {

const char* const kMovieVertexSource =
    "#version 110\n"
    "attribute vec2 pos;\n"
    "attribute vec2 tex;\n"
    "varying vec2 v_tex;\n"
    "void main()\n"
    "{\n"
    "    v_tex = tex;\n"
    "    gl_Position = vec4(pos, 0.0, 1.0);\n"
    "}\n";

const char* const kMovieFragmentSource =
    "#version 110\n"
    "uniform sampler2D samp0;\n"
    "uniform sampler2D samp1;\n"
    "uniform sampler2D samp2;\n"
    "varying vec2 v_tex;\n"
    "void main()\n"
    "{\n"
    "    vec3 yuv = vec3(texture2D(samp0, v_tex).r, texture2D(samp1, v_tex).r, texture2D(samp2, v_tex).r);\n"
    "    yuv += vec3(-0.0625, -0.5, -0.5);\n"
    "    gl_FragColor = vec4(dot(yuv, vec3(1.164, 0.000, 1.596)),\n"
    "                        dot(yuv, vec3(1.164, -0.391, -0.813)),\n"
    "                        dot(yuv, vec3(1.164, 2.018, 0.000)), 1.0);\n"
    "}\n";

MovieShaderSources gSources{kMovieVertexSource, kMovieFragmentSource};

GLhandleARB CompileStage(GLenum kind, const char* source)
{
    GLhandleARB shader = glCreateShaderObjectARB(kind);
    if (!shader) return 0;
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    GLint ok = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    if (!ok) {
        glDeleteObjectARB(shader);
        return 0;
    }
    return shader;
}

}  // namespace

MovieShaderSources DefaultMovieShaderSources()
{
    return MovieShaderSources{kMovieVertexSource, kMovieFragmentSource};
}

bool init_movie_shaders()
{
    using QGraphics::MovieShaderProgram;
    const MovieShaderSources& src = QGraphics::GetMovieShaderSources();
    GLhandleARB vs = CompileStage(GL_VERTEX_SHADER_ARB, src.vertex);
    if (!vs) return false;
    GLhandleARB fs = CompileStage(GL_FRAGMENT_SHADER_ARB, src.fragment);
    if (!fs) {
        glDeleteObjectARB(vs);
        return false;
    }
    GLhandleARB program = glCreateProgramObjectARB();
    glAttachObjectARB(program, vs);
    glAttachObjectARB(program, fs);
    glBindAttribLocationARB(program, 0, "pos");
    glBindAttribLocationARB(program, 1, "tex");
    glLinkProgramARB(program);
    glDeleteObjectARB(vs);
    glDeleteObjectARB(fs);
    GLint ok = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &ok);
    if (!ok) {
        glDeleteObjectARB(program);
        return false;
    }
    glUseProgramObjectARB(program);
    glUniform1iARB(glGetUniformLocationARB(program, "samp0"), 0);
    glUniform1iARB(glGetUniformLocationARB(program, "samp1"), 1);
    glUniform1iARB(glGetUniformLocationARB(program, "samp2"), 2);
    glUseProgramObjectARB(0);
    MovieShaderProgram = program;
    return true;
}

void destroy_movie_shaders()
{
    if (QGraphics::MovieShaderProgram) glDeleteObjectARB(QGraphics::MovieShaderProgram);
    QGraphics::MovieShaderProgram = 0;
}

namespace QGraphics {

void SetMovieShaderSources(const MovieShaderSources& sources)
{
    gSources = sources;
}

const MovieShaderSources& GetMovieShaderSources()
{
    return gSources;
}

MovieFrameRect ComputeMovieFrameRect(uint32_t planeWidth, uint32_t planeHeight, AspectRatio native,
                                     uint32_t renderWidth, uint32_t renderHeight, const Vect2& position,
                                     const Vect2& size)
{
    MovieFrameRect r;
    const bool zero = size.x == 0 && size.y == 0;
    const bool own = std::fabs(size.x - float(planeWidth)) <= 1e-6f && std::fabs(size.y - float(planeHeight)) <= 1e-6f;
    if (zero || own) {
        const AspectRatio a(planeWidth, planeHeight);
        // A degenerate plane or display shape fills the screen rather than
        // dividing by zero.
        if (a.numerator == 0 || a.denominator == 0 || native.numerator == 0 || native.denominator == 0) {
            r.w = r.h = 1;
        } else if (uint64_t(a.numerator) * native.denominator >= uint64_t(a.denominator) * native.numerator) {
            r.w = 1;
            r.h = float((double(native.numerator) / native.denominator) / (double(a.numerator) / a.denominator));
        } else {
            r.h = 1;
            r.w = float((double(a.numerator) / a.denominator) / (double(native.numerator) / native.denominator));
        }
        r.u = (1 - r.w) / 2;
        r.v = (1 - r.h) / 2;
        return r;
    }
    const float W = renderWidth ? float(renderWidth) : 1.0f;
    const float H = renderHeight ? float(renderHeight) : 1.0f;
    r.u = position.x / W;
    r.w = size.x / W;
    r.h = size.y / H;
    r.v = 1 - (r.h + position.y / H);
    return r;
}

void UpdateMovieTextures(HWTexture** planes, const void* data)
{
    if (!planes || !data) return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        if (!planes[i]) return;
        glBindTexture(GL_TEXTURE_2D, planes[i]->GetGLName());
        const GLsizei w = GLsizei(planes[i]->GetWidth()), h = GLsizei(planes[i]->GetHeight());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, p);
        p += size_t(w) * size_t(h);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void DrawMovieFrame(HWTexture** planes, const Vect2& position, const Vect2& size, const Vect2&)
{
    if (!planes || !planes[0] || !planes[1] || !planes[2] || !MovieShaderProgram) return;
    if (GetBlendMode() != BlendNone) SetBlendMode(BlendNone);
    for (unsigned unit = 0; unit < 3; ++unit) {
        if (m_TextureState && int(unit) < m_texUnitCount) {
            TextureUnitState& s = m_TextureState[unit];
            s.mWrapS = s.mWrapT = GL_CLAMP_TO_EDGE;
            s.mMinFilter = s.mMagFilter = GL_LINEAR;
            s.mMipFilter = 0;
        }
        SetTexture(unit, planes[unit]);
    }
    const MovieFrameRect r = ComputeMovieFrameRect(planes[0]->GetWidth(), planes[0]->GetHeight(),
                                                   m_NativeAspectRatio, m_ResolutionWidth, m_ResolutionHeight,
                                                   position, size);
    const float l = 2 * r.u - 1, rt = 2 * (r.u + r.w) - 1, t = 2 * (r.v + r.h) - 1, b = 2 * r.v - 1;
    const float vertices[16] = {l, t, 0, 0, rt, t, 1, 0, l, b, 0, 1, rt, b, 1, 1};

    m_ShaderProgramCalls.bindProgram(nullptr);
    // Client-memory arrays need no array buffer bound.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glVertexAttribPointerARB(0, 2, GL_FLOAT, GL_FALSE, 16, vertices);
    glVertexAttribPointerARB(1, 2, GL_FLOAT, GL_FALSE, 16, vertices + 2);
    glEnableVertexAttribArrayARB(0);
    glEnableVertexAttribArrayARB(1);
    glUseProgramObjectARB(MovieShaderProgram);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgramObjectARB(0);
    glDisableVertexAttribArrayARB(0);
    glDisableVertexAttribArrayARB(1);
}

}  // namespace QGraphics
