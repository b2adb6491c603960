// GLSL sources of the six vertex stages and the fragment programs.
#include "movieplayer/renderer/gl2/gl2_shaders.h"

namespace gl2shaders {

// Every stage maps pos by the two rows of mvp; z and w pass through.
#define GL2_POSITION              \
    "  vec4 p = pos;\n"           \
    "  p.x = dot(pos, mvp[0]);\n" \
    "  p.y = dot(pos, mvp[1]);\n" \
    "  gl_Position = p;\n"

const char* const VertexSources[VertexStageCount] = {
    // V1: position only
    "attribute vec4 pos;\n"
    "uniform vec4 mvp[2];\n"
    "void main(void)\n{\n" GL2_POSITION "}\n",
    // V2: texture coordinates generated from the position
    "attribute vec4 pos;\n"
    "uniform vec4 mvp[2];\n"
    "uniform vec4 texgen[2];\n"
    "varying vec2 vtc0;\n"
    "void main(void)\n{\n" GL2_POSITION
    "  vtc0 = vec2(dot(pos, texgen[0]), dot(pos, texgen[1]));\n"
    "}\n",
    // V3: texture coordinates and colour from the vertex
    "attribute vec4 pos;\n"
    "attribute vec2 tc0;\n"
    "attribute vec4 color;\n"
    "uniform vec4 mvp[2];\n"
    "varying vec2 vtc0;\n"
    "varying vec4 vcolor;\n"
    "void main(void)\n{\n" GL2_POSITION
    "  vtc0 = tc0;\n"
    "  vcolor = color;\n"
    "}\n",
    // V4: vertex colour, generated texture coordinates
    "attribute vec4 pos;\n"
    "attribute vec4 color;\n"
    "uniform vec4 mvp[2];\n"
    "uniform vec4 texgen[2];\n"
    "varying vec2 vtc0;\n"
    "varying vec4 vcolor;\n"
    "void main(void)\n{\n" GL2_POSITION
    "  vtc0 = vec2(dot(pos, texgen[0]), dot(pos, texgen[1]));\n"
    "  vcolor = color;\n"
    "}\n",
    // V5: as V4 with the factor word
    "attribute vec4 pos;\n"
    "attribute vec4 color;\n"
    "attribute vec4 factor;\n"
    "uniform vec4 mvp[2];\n"
    "uniform vec4 texgen[2];\n"
    "varying vec2 vtc0;\n"
    "varying vec4 vcolor;\n"
    "varying vec4 vfactor;\n"
    "void main(void)\n{\n" GL2_POSITION
    "  vtc0 = vec2(dot(pos, texgen[0]), dot(pos, texgen[1]));\n"
    "  vcolor = color;\n"
    "  vfactor = factor;\n"
    "}\n",
    // V6: two generated coordinate sets
    "attribute vec4 pos;\n"
    "attribute vec4 color;\n"
    "attribute vec4 factor;\n"
    "uniform vec4 mvp[2];\n"
    "uniform vec4 texgen[4];\n"
    "varying vec2 vtc0;\n"
    "varying vec2 vtc1;\n"
    "varying vec4 vcolor;\n"
    "varying vec4 vfactor;\n"
    "void main(void)\n{\n" GL2_POSITION
    "  vtc0 = vec2(dot(pos, texgen[0]), dot(pos, texgen[1]));\n"
    "  vtc1 = vec2(dot(pos, texgen[2]), dot(pos, texgen[3]));\n"
    "  vcolor = color;\n"
    "  vfactor = factor;\n"
    "}\n",
};
#undef GL2_POSITION

// The multiply form blends the result toward white by (1 - alpha).
#define GL2_MULTIPLY "  gl_FragColor = mix(vec4(1.0), c, vec4(c.a));\n"
#define GL2_PLAIN "  gl_FragColor = c;\n"

#define GL2_BITMAP_BODY         \
    "uniform sampler2D tex0;\n" \
    "uniform vec4 cxmul;\n"     \
    "uniform vec4 cxadd;\n"     \
    "varying vec2 vtc0;\n"      \
    "void main(void)\n{\n"      \
    "  vec4 c = texture2D(tex0, vtc0) * cxmul + cxadd;\n"

#define GL2_VIDEO_HEAD           \
    "uniform sampler2D tex_y;\n" \
    "uniform sampler2D tex_u;\n" \
    "uniform sampler2D tex_v;\n" \
    "uniform vec4 cxmul;\n"      \
    "uniform vec4 cxadd;\n"      \
    "varying vec2 vtc0;\n"

#define GL2_VIDEO_PLANES                                      \
    "  float u = texture2D(tex_u, vtc0).r - 128.0 / 255.0;\n" \
    "  float v = texture2D(tex_v, vtc0).r - 128.0 / 255.0;\n" \
    "  c += v * vec4(1.596, -0.813, 0.0, 0.0);\n"             \
    "  c += u * vec4(0.0, -0.392, 2.017, 0.0);\n"

#define GL2_VIDEO_MAIN         \
    GL2_VIDEO_HEAD             \
        "void main(void)\n{\n" \
        "  vec4 c = vec4((texture2D(tex_y, vtc0).r - 16.0 / 255.0) * 1.164);\n" GL2_VIDEO_PLANES

#define GL2_GOURAUD_HEAD    \
    "uniform vec4 cxmul;\n" \
    "uniform vec4 cxadd;\n" \
    "varying vec4 vcolor;\n"

#define GL2_FACTOR_HEAD GL2_GOURAUD_HEAD "varying vec4 vfactor;\n"

#define GL2_VERTEX_COLOR_FACTOR                \
    GL2_FACTOR_HEAD                            \
        "void main(void)\n{\n"                 \
        "  vec4 c = vcolor * cxmul + cxadd;\n" \
        "  c.a = c.a * vfactor.a;\n"

#define GL2_VERTEX_COLOR GL2_GOURAUD_HEAD "void main(void)\n{\n  vec4 c = vcolor * cxmul + cxadd;\n"

#define GL2_TEXTURE_COLOR_FACTOR                                                      \
    GL2_FACTOR_HEAD                                                                   \
        "uniform sampler2D tex0;\nvarying vec2 vtc0;\n"                               \
        "void main(void)\n{\n"                                                        \
        "  vec4 c = mix(vcolor, texture2D(tex0, vtc0), vfactor.b) * cxmul + cxadd;\n" \
        "  c.a = c.a * vfactor.a;\n"

#define GL2_TWO_TEXTURES                                     \
    GL2_FACTOR_HEAD                                          \
        "uniform sampler2D tex0;\nuniform sampler2D tex1;\n" \
        "varying vec2 vtc0;\nvarying vec2 vtc1;\n"           \
        "void main(void)\n{\n"                               \
        "  vec4 c = mix(texture2D(tex1, vtc1), texture2D(tex0, vtc0), vfactor.b) * cxmul + cxadd;\n"

const char* const FragmentSources[ProgramTableSize] = {
    nullptr,
    // 1 solid colour
    "uniform vec4 cxmul;\nvoid main(void)\n{ gl_FragColor = cxmul;\n}\n",
    // 2 glyphs: vertex colour, alpha from an alpha texture
    "uniform sampler2D tex0;\n"
    "uniform vec4 cxmul;\n"
    "uniform vec4 cxadd;\n"
    "varying vec2 vtc0;\n"
    "varying vec4 vcolor;\n"
    "void main(void)\n{\n"
    "  vec4 c = vcolor.bgra * cxmul + cxadd;\n"
    "  c.a = c.a * texture2D(tex0, vtc0).a;\n" GL2_PLAIN "}\n",
    // 3, 4 bitmap lists
    GL2_BITMAP_BODY GL2_PLAIN "}\n",
    GL2_BITMAP_BODY GL2_MULTIPLY "}\n",
    // 5 to 8 video planes, without and with an alpha plane
    GL2_VIDEO_MAIN "  c.a = 1.0;\n  c = c * cxmul + cxadd;\n" GL2_PLAIN "}\n",
    GL2_VIDEO_MAIN "  c.a = 1.0;\n  c = c * cxmul + cxadd;\n" GL2_MULTIPLY "}\n",
    GL2_VIDEO_HEAD
    "uniform sampler2D tex_a;\nvoid main(void)\n{\n"
    "  vec4 c = vec4((texture2D(tex_y, vtc0).r - 16.0 / 255.0) * 1.164);\n"
    "  c.a = texture2D(tex_a, vtc0).r;\n" GL2_VIDEO_PLANES "  c = c * cxmul + cxadd;\n" GL2_PLAIN "}\n",
    GL2_VIDEO_HEAD
    "uniform sampler2D tex_a;\nvoid main(void)\n{\n"
    "  vec4 c = vec4((texture2D(tex_y, vtc0).r - 16.0 / 255.0) * 1.164);\n"
    "  c.a = texture2D(tex_a, vtc0).r;\n" GL2_VIDEO_PLANES "  c = c * cxmul + cxadd;\n" GL2_MULTIPLY "}\n",
    // 9, 10 bitmap fills with generated coordinates
    GL2_BITMAP_BODY GL2_PLAIN "}\n",
    GL2_BITMAP_BODY GL2_MULTIPLY "}\n",
    // 11 to 14 blended fills
    GL2_VERTEX_COLOR_FACTOR GL2_PLAIN "}\n",
    GL2_VERTEX_COLOR GL2_PLAIN "}\n",
    GL2_TEXTURE_COLOR_FACTOR GL2_PLAIN "}\n",
    GL2_TWO_TEXTURES GL2_PLAIN "}\n",
    // 15 to 18: their multiply forms
    GL2_VERTEX_COLOR_FACTOR GL2_MULTIPLY "}\n",
    GL2_VERTEX_COLOR GL2_MULTIPLY "}\n",
    GL2_TEXTURE_COLOR_FACTOR GL2_MULTIPLY "}\n",
    GL2_TWO_TEXTURES GL2_MULTIPLY "}\n",
};

// Vertex stage (1..6) of each program type.
const int ProgramVertexStage[ProgramTableSize] = {0, 1, 3, 3, 3, 3, 3, 3, 3, 2, 2, 5, 4, 5, 6, 5, 4, 5, 6};

}  // namespace gl2shaders
