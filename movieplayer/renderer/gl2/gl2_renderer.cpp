#include "movieplayer/renderer/gl2/gl2_renderer.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

#include "foundation/log.h"
#include "movieplayer/renderer/gl2/gl2_shaders.h"

namespace {

constexpr float kInv255 = 0.003921569f;
constexpr float kInv65025 = 1.5378700e-5f;
constexpr GLuint kPosAttribute = 0;

void* SDLLookup(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

// One row of a blend table: equation, then colour source and destination,
// alpha source and destination (the alpha pair is used with alpha-composite).
struct BlendRow {
    GLenum Equation;
    GLenum Src, Dst, SrcAlpha, DstAlpha;
};

constexpr BlendRow kNormalRow = {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

// Index = blend type; without alpha-composite the colour pair applies to both.
const BlendRow kBlendRows[15] = {
    kNormalRow,                                                                                 // 0
    kNormalRow,                                                                                 // 1 normal
    kNormalRow,                                                                                 // 2 layer
    {GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO},                                // 3 multiply
    kNormalRow,                                                                                 // 4 screen
    {GL_MAX, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE},                                       // 5 lighten
    {GL_MIN, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE},                                       // 6 darken
    kNormalRow,                                                                                 // 7 difference
    {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE},                                       // 8 add
    {GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE},                          // 9 subtract
    {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // 10 invert
    {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE},                       // 11 alpha
    {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE},                       // 12 erase
    kNormalRow,                                                                                 // 13 overlay
    kNormalRow,                                                                                 // 14 hard light
};

// With alpha-composite types 11 and 12 leave colour and alpha alone.
const BlendRow kAlphaCompositeOverrides[2] = {
    {GL_FUNC_ADD, GL_ZERO, GL_ONE, GL_ZERO, GL_ONE},
    {GL_FUNC_ADD, GL_ZERO, GL_ONE, GL_ZERO, GL_ONE},
};

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

bool GL2EntryPoints::Load(const GL2ProcLookup& lookup)
{
    auto get = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lookup(name));
        return fn != nullptr;
    };
    bool ok = true;
    // Optional entries: missing ones drop the operation that needs them.
    get(glBlendEquation, "glBlendEquation");
    get(glBlendFuncSeparate, "glBlendFuncSeparate");
    get(glDrawRangeElements, "glDrawRangeElements");
    get(glMultiTexCoord4fv, "glMultiTexCoord4fv");
    ok &= get(glActiveTexture, "glActiveTexture");
    get(glClientActiveTexture, "glClientActiveTexture");
    get(glEnableVertexAttribArray, "glEnableVertexAttribArray");
    get(glDisableVertexAttribArray, "glDisableVertexAttribArray");
    ok &= get(glVertexAttribPointer, "glVertexAttribPointer");
    get(glVertexAttrib4f, "glVertexAttrib4f");
    ok &= get(glDeleteShader, "glDeleteShader");
    ok &= get(glDeleteProgram, "glDeleteProgram");
    ok &= get(glCreateShader, "glCreateShader");
    ok &= get(glShaderSource, "glShaderSource");
    ok &= get(glCompileShader, "glCompileShader");
    ok &= get(glCreateProgram, "glCreateProgram");
    ok &= get(glAttachShader, "glAttachShader");
    ok &= get(glLinkProgram, "glLinkProgram");
    ok &= get(glUseProgram, "glUseProgram");
    ok &= get(glGetShaderInfoLog, "glGetShaderInfoLog");
    ok &= get(glGetProgramInfoLog, "glGetProgramInfoLog");
    ok &= get(glGetAttribLocation, "glGetAttribLocation");
    ok &= get(glGetUniformLocation, "glGetUniformLocation");
    ok &= get(glBindAttribLocation, "glBindAttribLocation");
    ok &= get(glUniform1i, "glUniform1i");
    ok &= get(glUniform4f, "glUniform4f");
    ok &= get(glUniform4fv, "glUniform4fv");
    ok &= get(glGetShaderiv, "glGetShaderiv");
    ok &= get(glGetProgramiv, "glGetProgramiv");
    get(glGenBuffersARB, "glGenBuffersARB");
    get(glDeleteBuffersARB, "glDeleteBuffersARB");
    ok &= get(glBindBufferARB, "glBindBufferARB");
    get(glBufferDataARB, "glBufferDataARB");
    get(glCompressedTexImage2D, "glCompressedTexImage2D");
    return ok;
}

// ---------------------------------------------------------------------------
// Creation and set-up

GPtr<GRendererOGL> GRendererOGL::CreateRenderer()
{
    return GMakePtr<GRendererOGL2Impl>();
}

GRendererOGL2Impl::GRendererOGL2Impl() : GRendererOGL2Impl(Options{}) {}

GRendererOGL2Impl::GRendererOGL2Impl(Options options)
    : Opts(std::move(options)), Share(std::make_shared<GL2TextureShare>())
{
    if (!Opts.Lookup) Opts.Lookup = SDLLookup;
    if (!Opts.FragmentSources) Opts.FragmentSources = gl2shaders::FragmentSources;
    BlendStack.reserve(16);
    for (BitmapVertex& v : BitmapVertices) {
        v = BitmapVertex{};
        v.z = 0.0f;
        v.w = 1.0f;
    }
}

GRendererOGL2Impl::~GRendererOGL2Impl()
{
    WithdrawTextures();
    {
        // Textures released from now on delete nothing: their names went above.
        std::lock_guard<std::recursive_mutex> lock(Share->Lock);
        Share->RendererAlive = false;
    }
    if (SetupDone) {
        DeletePendingTextures();
        ReleaseShaders();
    }
}

const char* const* GRendererOGL2Impl::StandardFragmentSources()
{
    return gl2shaders::FragmentSources;
}

bool GRendererOGL2Impl::SetDependentVideoMode()
{
    if (SetupDone) return true;
    if (!GL.Load(Opts.Lookup)) {
        db::Log(db::_UI__ID, "Movie renderer: the OpenGL context lacks a required OpenGL 2 entry point\n");
        return false;
    }
    UseBuffers = false;
    if (!InitShaders()) return false;
    SetupDone = true;
    return true;
}

bool GRendererOGL2Impl::ResetVideoMode()
{
    // The context is gone or going: every name it gave is dead. Forget them
    // without OpenGL calls; the next SetDependentVideoMode builds afresh.
    Share->TakePending();
    if (!SetupDone) return true;
    std::vector<GTextureOGL2Impl*> held;
    {
        std::lock_guard<std::recursive_mutex> lock(Share->Lock);
        for (GRendererNode* n = Share->Ring.pNext; n != &Share->Ring;) {
            auto* tex = static_cast<GTextureOGL2Impl*>(n);
            n = n->pNext;
            if (tex->AddRefNotZero())
                held.push_back(tex);
            else
                tex->DetachDying(false);
        }
    }
    for (GTextureOGL2Impl* tex : held) {
        tex->ForgetGLData();
        tex->Release();
    }
    for (ProgramRecord& p : Programs) p = ProgramRecord{};
    CurrentProgram = 0;
    SetupDone = false;
    return true;
}

GRendererOGL::DisplayStatus GRendererOGL2Impl::CheckDisplayStatus() const
{
    return SetupDone ? DisplayStatus_Ok : DisplayStatus_NoModeSet;
}

// Capability bits this renderer reports for its hosts beside those of
// GRenderer::CapBit; nothing in the player reads them.
enum ReportedCapBit : uint32_t {
    Cap_Unread04 = 0x4,
    Cap_Unread08 = 0x8,
    Cap_Unread2000 = 0x2000,
    Cap_Unread4000 = 0x4000,
    Cap_Unread8000 = 0x8000,
    Cap_Unread80000 = 0x80000,
};

bool GRendererOGL2Impl::GetRenderCaps(RenderCaps* caps)
{
    if (!SetupDone || !caps) return false;
    caps->CapBits = Cap_FillGouraud | Cap_FillGouraudTex | Cap_KeepAlphaFactor | Cap_Unread04 | Cap_Unread08 |
                    Cap_Unread2000 | Cap_Unread4000 | Cap_Unread8000 | Cap_Unread80000;
    caps->VertexFormats =
        (1u << Vertex_None) | (1u << Vertex_XY16i) | (1u << Vertex_XY16iC32) | (1u << Vertex_XY16iCF32);
    caps->BlendModes = (1u << Blend_None) | (1u << Blend_Normal) | (1u << Blend_Multiply) | (1u << Blend_Lighten) |
                       (1u << Blend_Darken) | (1u << Blend_Add) | (1u << Blend_Subtract);
    GLint side = 64;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    caps->MaxTextureSize = uint32_t(side);
    return true;
}

GLuint GRendererOGL2Impl::InitShader(GLenum type, const char* source)
{
    const GLuint shader = GL.glCreateShader(type);
    if (!shader) {
        db::Log(db::_UI__ID, "Movie renderer: no shader object could be created\n");
        return 0;
    }
    GL.glShaderSource(shader, 1, &source, nullptr);
    GL.glCompileShader(shader);
    GLint status = GL_FALSE;
    GL.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status) return shader;
    char info[512] = {};
    GLsizei length = 0;
    GL.glGetShaderInfoLog(shader, sizeof(info) - 1, &length, info);
    info[length > 0 && length < GLsizei(sizeof(info)) ? length : 0] = 0;
    db::Log(db::_UI__ID, "Movie renderer: %s shader failed to compile: %s\n",
            type == GL_VERTEX_SHADER ? "vertex" : "fragment", info);
    GL.glDeleteShader(shader);
    return 0;
}

bool GRendererOGL2Impl::InitShaders()
{
    GLuint vertex[gl2shaders::VertexStageCount];
    for (int i = 0; i < gl2shaders::VertexStageCount; ++i)
        vertex[i] = InitShader(GL_VERTEX_SHADER, gl2shaders::VertexSources[i]);

    bool result = true;
    for (int type = 1; type <= ProgramCount && result; ++type) {
        ProgramRecord& rec = Programs[type];
        rec = ProgramRecord{};
        const GLuint vs = vertex[gl2shaders::ProgramVertexStage[type] - 1];
        const GLuint fs = InitShader(GL_FRAGMENT_SHADER, Opts.FragmentSources[type]);
        if (!fs || !vs) {
            if (fs) GL.glDeleteShader(fs);
            result = false;
            break;
        }
        rec.Program = GL.glCreateProgram();
        GL.glAttachShader(rec.Program, fs);
        GL.glAttachShader(rec.Program, vs);
        GL.glBindAttribLocation(rec.Program, kPosAttribute, "pos");
        GL.glLinkProgram(rec.Program);
        GLint status = GL_FALSE;
        GL.glGetProgramiv(rec.Program, GL_LINK_STATUS, &status);
        if (!status) {
            char info[512] = {};
            GLsizei length = 0;
            GL.glGetProgramInfoLog(rec.Program, sizeof(info) - 1, &length, info);
            info[length > 0 && length < GLsizei(sizeof(info)) ? length : 0] = 0;
            db::Log(db::_UI__ID, "Movie renderer: program %d failed to link: %s\n", type, info);
            GL.glDeleteShader(fs);
            GL.glDeleteProgram(rec.Program);
            rec = ProgramRecord{};
            result = false;
            break;
        }
        rec.Mvp = GL.glGetUniformLocation(rec.Program, "mvp");
        rec.TexGen = GL.glGetUniformLocation(rec.Program, "texgen");
        rec.CxMul = GL.glGetUniformLocation(rec.Program, "cxmul");
        rec.CxAdd = GL.glGetUniformLocation(rec.Program, "cxadd");
        rec.Samplers[0] = GL.glGetUniformLocation(rec.Program, "tex0");
        if (rec.Samplers[0] < 0) {
            rec.Samplers[0] = GL.glGetUniformLocation(rec.Program, "tex_y");
            if (rec.Samplers[0] >= 0) {
                rec.Samplers[1] = GL.glGetUniformLocation(rec.Program, "tex_u");
                rec.Samplers[2] = GL.glGetUniformLocation(rec.Program, "tex_v");
                rec.Samplers[3] = GL.glGetUniformLocation(rec.Program, "tex_a");
            }
        } else {
            rec.Samplers[1] = GL.glGetUniformLocation(rec.Program, "tex1");
        }
        rec.Pos = GL.glGetAttribLocation(rec.Program, "pos");
        rec.Tc0 = GL.glGetAttribLocation(rec.Program, "tc0");
        rec.Color = GL.glGetAttribLocation(rec.Program, "color");
        rec.Factor = GL.glGetAttribLocation(rec.Program, "factor");
        // Stays attached to the program, which keeps it alive.
        GL.glDeleteShader(fs);
    }
    for (GLuint vs : vertex)
        if (vs) GL.glDeleteShader(vs);
    if (!result) {
        // A half-built table is never used: the next set-up builds it again.
        ReleaseShaders();
    }
    return result;
}

void GRendererOGL2Impl::ReleaseShaders()
{
    if (GL.glUseProgram) GL.glUseProgram(0);
    for (int type = 1; type <= ProgramCount; ++type) {
        if (Programs[type].Program && GL.glDeleteProgram) GL.glDeleteProgram(Programs[type].Program);
        Programs[type] = ProgramRecord{};
    }
    CurrentProgram = 0;
}

void GRendererOGL2Impl::SetPixelShader(int type)
{
    CurrentProgram = type;
    GL.glUseProgram(Programs[type].Program);
}

void GRendererOGL2Impl::ApplyPShaderCxform(const Cxform& cx) const
{
    const ProgramRecord& p = Programs[CurrentProgram];
    GL.glUniform4f(p.CxMul, cx.M[0][0], cx.M[1][0], cx.M[2][0], cx.M[3][0]);
    GL.glUniform4f(p.CxAdd, cx.M[0][1] * kInv255, cx.M[1][1] * kInv255, cx.M[2][1] * kInv255, cx.M[3][1] * kInv255);
}

void GRendererOGL2Impl::ApplyFillTexture(const FillTexture& fill, int stage)
{
    if (!fill.pTexture) return;
    static_cast<const GTextureOGL2Impl*>(fill.pTexture)->Bind(stage, fill.WrapMode, fill.SampleMode, true);
    const GMatrix2D& m = fill.TextureMatrix;
    const float rows[8] = {m.M[0][0], m.M[0][1], 0.0f, m.M[0][2], m.M[1][0], m.M[1][1], 0.0f, m.M[1][2]};
    const GLint loc = Programs[CurrentProgram].TexGen;
    if (loc >= 0) GL.glUniform4fv(loc + 2 * stage, 2, rows);
    GL.glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------
// Fill and line styles

void GRendererOGL2Impl::FillStyleDisable()
{
    Fill.Mode = Fill_Disabled;
    Fill.Texture1.pTexture = nullptr;
}

void GRendererOGL2Impl::LineStyleDisable()
{
    Line.Mode = Fill_Disabled;
    Line.Texture1.pTexture = nullptr;
}

void GRendererOGL2Impl::FillStyleColor(GColor color)
{
    Fill.Mode = Fill_Color;
    Fill.Color = CurrentCxform.Transform(color);
}

void GRendererOGL2Impl::LineStyleColor(GColor color)
{
    Line.Mode = Fill_Color;
    Line.Color = CurrentCxform.Transform(color);
}

void GRendererOGL2Impl::FillStyleBitmap(const FillTexture* fill)
{
    Fill.Mode = Fill_Bitmap;
    if (fill)
        Fill.Texture1 = *fill;
    else
        Fill.Texture1 = FillTexture{};
    Fill.Color = GColor(0xFFFFFFFFu);
    Fill.BitmapCxform = CurrentCxform;
}

void GRendererOGL2Impl::FillStyleGouraud(GouraudFillType type, const FillTexture* texture0, const FillTexture* texture1,
                                         const FillTexture*)
{
    if (texture0 || texture1) {
        Fill.Texture1 = texture0 ? *texture0 : *texture1;
        Fill.Color = GColor(0xFFFFFFFFu);
        if (texture1) Fill.Texture2 = *texture1;
    } else {
        Fill.Texture1.pTexture = nullptr;
    }
    Fill.BitmapCxform = CurrentCxform;
    Fill.Mode = Fill_Gouraud;
    Fill.GouraudType = type;
}

void GRendererOGL2Impl::SetupFillProgram(const FillRecord& rec)
{
    const bool multiply = BlendMultiplies();
    if (rec.Mode == Fill_Color || DrawingMask || (rec.Mode == Fill_Bitmap && !rec.Texture1.pTexture)) {
        SetPixelShader(1);
        const GColor c = rec.Color;
        if (multiply) {
            const float a = float(c.GetAlpha());
            GL.glUniform4f(Programs[1].CxMul, float(c.GetRed()) * a * kInv65025, float(c.GetGreen()) * a * kInv65025,
                           float(c.GetBlue()) * a * kInv65025, a * kInv255);
        } else {
            GL.glUniform4f(Programs[1].CxMul, float(c.GetRed()) * kInv255, float(c.GetGreen()) * kInv255,
                           float(c.GetBlue()) * kInv255, float(c.GetAlpha()) * kInv255);
        }
        return;
    }
    if (rec.Mode == Fill_Bitmap) {
        SetPixelShader(multiply ? 10 : 9);
        ApplyFillTexture(rec.Texture1, 0);
        ApplyPShaderCxform(rec.BitmapCxform);
        return;
    }
    if (rec.Mode == Fill_Gouraud) {
        const bool textured = rec.Texture1.pTexture != nullptr;
        int type;
        if (textured)
            type = (rec.GouraudType == 1 || rec.GouraudType == 2) ? (multiply ? 17 : 13) : (multiply ? 18 : 14);
        else
            type = VertexFmt == Vertex_XY16iC32 ? (multiply ? 16 : 12) : (multiply ? 15 : 11);
        SetPixelShader(type);
        ApplyPShaderCxform(rec.BitmapCxform);
        if (textured) {
            ApplyFillTexture(rec.Texture1, 0);
            if (rec.GouraudType == 3 || (rec.GouraudType == 4 && rec.Texture2.pTexture))
                ApplyFillTexture(rec.Texture2, 1);
        }
    }
    // Disabled: the draw uses whatever program is current.
}

// ---------------------------------------------------------------------------
// Blend modes

void GRendererOGL2Impl::ApplyBlendMode(BlendType type)
{
    const int row = (type < 0 || type >= 15) ? 0 : int(type);
    BlendRow r = kBlendRows[row];
    if (AlphaComposite) {
        if (row == Blend_Alpha || row == Blend_Erase) r = kAlphaCompositeOverrides[row - Blend_Alpha];
        if (GL.glBlendFuncSeparate)
            GL.glBlendFuncSeparate(r.Src, r.Dst, r.SrcAlpha, r.DstAlpha);
        else
            glBlendFunc(r.Src, r.Dst);
    } else {
        glBlendFunc(r.Src, r.Dst);
    }
    if (GL.glBlendEquation) GL.glBlendEquation(r.Equation);
}

void GRendererOGL2Impl::PushBlendMode(BlendType mode)
{
    BlendStack.push_back(CurrentBlend);
    // "normal" and "layer" inside a multiplying parent keep multiplying.
    if (mode > Blend_Layer && mode != CurrentBlend) {
        CurrentBlend = mode;
        ApplyBlendMode(mode);
    }
}

void GRendererOGL2Impl::PopBlendMode()
{
    if (BlendStack.empty()) return;
    BlendType next = Blend_None;
    for (size_t i = BlendStack.size(); i-- > 0;) {
        if (BlendStack[i] > Blend_Layer) {
            next = BlendStack[i];
            break;
        }
    }
    BlendStack.pop_back();
    if (next != CurrentBlend) {
        CurrentBlend = next;
        ApplyBlendMode(next);
    }
}

// ---------------------------------------------------------------------------
// Display

void GRendererOGL2Impl::BeginDisplay(GColor background, const GViewport& vp, float x0, float x1, float y0, float y1)
{
    FirstDrawCall = true;
    AlphaComposite = (vp.ViewFlags & GViewport::View_AlphaComposite) != 0;
    BlendStack.clear();
    BlendStack.reserve(16);
    CurrentBlend = Blend_None;
    ApplyBlendMode(Blend_None);

    DisplayWidth = std::fabs(x1 - x0);
    DisplayHeight = std::fabs(y1 - y0);
    float w = x1 - x0, h = y1 - y0;
    if (!(w >= 1.0f)) w = 1.0f;
    if (!(h >= 1.0f)) h = 1.0f;
    ViewportMatrix.SetIdentity();
    ViewportMatrix.M[0][0] = 2.0f / w;
    ViewportMatrix.M[0][1] = 0.0f;
    ViewportMatrix.M[0][2] = -1.0f - x0 * 2.0f / w;
    ViewportMatrix.M[1][0] = 0.0f;
    if (vp.ViewFlags & GViewport::View_RenderTextureAlpha) {
        ViewportMatrix.M[1][1] = 2.0f / h;
        ViewportMatrix.M[1][2] = -1.0f - y0 * 2.0f / h;
    } else {
        ViewportMatrix.M[1][1] = -2.0f / h;
        ViewportMatrix.M[1][2] = 1.0f + y0 * 2.0f / h;
    }
    ViewportMatrix.Prepend(UserMatrix);

    glViewport(vp.ViewLeft, vp.SurfaceHeight - vp.ViewTop - vp.ViewHeight, vp.ViewWidth, vp.ViewHeight);
    if (vp.ViewFlags & GViewport::View_UseScissorRect) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(vp.ClipLeft, vp.SurfaceHeight - vp.ClipTop - vp.ClipHeight, vp.ClipWidth, vp.ClipHeight);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glStencilMask(0xFFFFFFFFu);
    glEnable(GL_BLEND);
    GL.glActiveTexture(GL_TEXTURE0);
    GL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    GL.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);

    CurrentBlend = Blend_Normal;
    StencilCounter = 0;
    DrawingMask = false;

    if (background.GetAlpha() != 0) {
        SetPixelShader(1);
        GL.glUniform4f(Programs[1].CxMul, float(background.GetRed()) / 255.0f, float(background.GetGreen()) / 255.0f,
                       float(background.GetBlue()) / 255.0f, float(background.GetAlpha()) / 255.0f);
        LoadMvp(GMatrix2D::Identity);
        const float quad[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        GL.glEnableVertexAttribArray(kPosAttribute);
        GL.glVertexAttribPointer(kPosAttribute, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        GL.glDisableVertexAttribArray(kPosAttribute);
    }
}

void GRendererOGL2Impl::EndDisplay()
{
    DeletePendingTextures();
}

void GRendererOGL2Impl::LoadMvp(const GMatrix2D& shapeMatrix)
{
    GMatrix2D m = ViewportMatrix;
    m.Prepend(shapeMatrix);
    const float rows[8] = {m.M[0][0], m.M[0][1], 0.0f, m.M[0][2], m.M[1][0], m.M[1][1], 0.0f, m.M[1][2]};
    const GLint loc = Programs[CurrentProgram].Mvp;
    if (loc >= 0) GL.glUniform4fv(loc, 2, rows);
}

void GRendererOGL2Impl::SetVertexData(const void* vertices, int, VertexFormat format, CacheProvider*)
{
    pVertexData = vertices;
    VertexFmt = format;
}

void GRendererOGL2Impl::SetIndexData(const void* indices, int, IndexFormat format, CacheProvider*)
{
    pIndexData = indices;
    if (format == Index_16)
        IndexType = GL_UNSIGNED_SHORT;
    else if (format == Index_32)
        IndexType = GL_UNSIGNED_INT;
    else if (format == Index_None)
        IndexType = 0;
}

void GRendererOGL2Impl::ReleaseCachedData(CachedData* data, CachedDataType)
{
    // This renderer never fills a record; a handle can only be a buffer object.
    if (!data || !data->hData) return;
    GLuint buffer = GLuint(reinterpret_cast<uintptr_t>(data->hData));
    if (GL.glDeleteBuffersARB) GL.glDeleteBuffersARB(1, &buffer);
    data->hData = nullptr;
}

void GRendererOGL2Impl::DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int numVertices, int startIndex,
                                           int triangleCount)
{
    if (EndCreditsRunning && FirstDrawCall) return;
    FirstDrawCall = false;
    if (!pVertexData || !pIndexData || IndexType == 0) return;
    // Without the ranged draw nothing reaches the screen, so nothing is counted.
    if (!GL.glDrawRangeElements) return;

    SetupFillProgram(Fill);
    LoadMvp(CurrentMatrix);
    const ProgramRecord& p = Programs[CurrentProgram];
    const uint8_t* data = static_cast<const uint8_t*>(pVertexData);
    GL.glEnableVertexAttribArray(kPosAttribute);
    int stride = 4;
    if (VertexFmt == Vertex_XY16iC32)
        stride = 8;
    else if (VertexFmt == Vertex_XY16iCF32)
        stride = 12;
    const uint8_t* base = data + size_t(baseVertexIndex) * size_t(stride);
    GL.glVertexAttribPointer(kPosAttribute, 2, GL_SHORT, GL_FALSE, stride, base);
    const bool hasColor = (VertexFmt == Vertex_XY16iC32 || VertexFmt == Vertex_XY16iCF32) && p.Color >= 0;
    const bool hasFactor = VertexFmt == Vertex_XY16iCF32 && p.Factor >= 0;
    if (hasColor) {
        GL.glEnableVertexAttribArray(GLuint(p.Color));
        GL.glVertexAttribPointer(GLuint(p.Color), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + 4);
    }
    if (hasFactor) {
        GL.glEnableVertexAttribArray(GLuint(p.Factor));
        GL.glVertexAttribPointer(GLuint(p.Factor), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + 8);
    }
    const size_t indexSize = IndexType == GL_UNSIGNED_SHORT ? 2 : 4;
    GL.glDrawRangeElements(GL_TRIANGLES, GLuint(minVertexIndex), GLuint(minVertexIndex + numVertices),
                           triangleCount * 3, IndexType,
                           static_cast<const uint8_t*>(pIndexData) + size_t(startIndex) * indexSize);
    RenderStats.Triangles += uint32_t(triangleCount);
    RenderStats.Primitives += 1;
    if (hasFactor) GL.glDisableVertexAttribArray(GLuint(p.Factor));
    if (hasColor) GL.glDisableVertexAttribArray(GLuint(p.Color));
    GL.glDisableVertexAttribArray(kPosAttribute);
}

void GRendererOGL2Impl::DrawLineStrip(int baseVertexIndex, int lineCount)
{
    if (!pVertexData) return;
    SetupFillProgram(Line);
    LoadMvp(CurrentMatrix);
    // Line strips are always XY16i vertices, whatever the recorded format.
    GL.glEnableVertexAttribArray(kPosAttribute);
    GL.glVertexAttribPointer(kPosAttribute, 2, GL_SHORT, GL_FALSE, 4,
                             static_cast<const uint8_t*>(pVertexData) + size_t(baseVertexIndex) * 4);
    glDrawArrays(GL_LINE_STRIP, 0, lineCount + 1);
    GL.glDisableVertexAttribArray(kPosAttribute);
    RenderStats.Lines += uint32_t(lineCount);
    RenderStats.Primitives += 1;
}

void GRendererOGL2Impl::DrawBitmaps(BitmapDesc* bitmaps, int, int startIndex, int count, const GTexture* texture,
                                    const GMatrix2D& m, CacheProvider*)
{
    if (!texture || !bitmaps) return;
    const auto* tex = static_cast<const GTextureOGL2Impl*>(texture);
    const int yuv = tex->IsYUVTexture();
    const bool multiply = BlendMultiplies();
    const bool alphaOnly = !yuv && tex->GetTextureFormat() == GL_ALPHA;
    int type;
    if (yuv == 1)
        type = multiply ? 6 : 5;
    else if (yuv == 2)
        type = multiply ? 8 : 7;
    else if (alphaOnly)
        type = 2;
    else
        type = multiply ? 4 : 3;
    SetPixelShader(type);
    tex->Bind(0, Wrap_Clamp, Sample_Linear, alphaOnly);
    LoadMvp(m);
    ApplyPShaderCxform(CurrentCxform);

    const ProgramRecord& p = Programs[type];
    GL.glEnableVertexAttribArray(kPosAttribute);
    GL.glVertexAttribPointer(kPosAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(BitmapVertex), &BitmapVertices[0].x);
    if (p.Tc0 >= 0) {
        GL.glEnableVertexAttribArray(GLuint(p.Tc0));
        GL.glVertexAttribPointer(GLuint(p.Tc0), 2, GL_FLOAT, GL_FALSE, sizeof(BitmapVertex), &BitmapVertices[0].u);
    }
    const bool withColor = type == 2 && p.Color >= 0;
    if (withColor) {
        GL.glEnableVertexAttribArray(GLuint(p.Color));
        GL.glVertexAttribPointer(GLuint(p.Color), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BitmapVertex),
                                 &BitmapVertices[0].Color);
    }
    int i = 0;
    while (i < count) {
        int n = 0;
        do {
            const BitmapDesc& d = bitmaps[startIndex + i];
            const float L = d.Coords.Left, T = d.Coords.Top, R = d.Coords.Right, B = d.Coords.Bottom;
            const float s0 = d.TextureCoords.Left, t0 = d.TextureCoords.Top;
            const float s1 = d.TextureCoords.Right, t1 = d.TextureCoords.Bottom;
            const float quad[6][4] = {{L, T, s0, t0}, {R, T, s1, t0}, {L, B, s0, t1},
                                      {L, B, s0, t1}, {R, T, s1, t0}, {R, B, s1, t1}};
            for (int k = 0; k < 6; ++k) {
                BitmapVertex& v = BitmapVertices[n + k];
                v.x = quad[k][0];
                v.y = quad[k][1];
                v.u = quad[k][2];
                v.v = quad[k][3];
                v.Color = d.Color.Raw;
            }
            i += 1;
            n += 6;
        } while (i < count && n < BitmapBatchVertices);
        glDrawArrays(GL_TRIANGLES, 0, n);
        RenderStats.Primitives += 1;
    }
    if (withColor) GL.glDisableVertexAttribArray(GLuint(p.Color));
    if (p.Tc0 >= 0) GL.glDisableVertexAttribArray(GLuint(p.Tc0));
    GL.glDisableVertexAttribArray(kPosAttribute);
    if (count > 0) RenderStats.Triangles += uint32_t(2 * count);
}

// ---------------------------------------------------------------------------
// Masks

void GRendererOGL2Impl::BeginSubmitMask(SubmitMaskMode mode)
{
    DrawingMask = true;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    SetPixelShader(1);
    glEnable(GL_STENCIL_TEST);
    switch (mode) {
        case Mask_Clear:
            glClearStencil(0);
            glClear(GL_STENCIL_BUFFER_BIT);
            glStencilFunc(GL_ALWAYS, 1, 1);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            StencilCounter = 1;
            break;
        case Mask_Increment:
            glStencilFunc(GL_EQUAL, StencilCounter, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
            StencilCounter += 1;
            break;
        case Mask_Decrement:
            glStencilFunc(GL_EQUAL, StencilCounter, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
            StencilCounter -= 1;
            break;
        default:
            break;
    }
    RenderStats.Masks += 1;
}

void GRendererOGL2Impl::EndSubmitMask()
{
    DrawingMask = false;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, StencilCounter, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void GRendererOGL2Impl::DisableMask()
{
    glDisable(GL_STENCIL_TEST);
    StencilCounter = 0;
}

void GRendererOGL2Impl::GetRenderStats(Stats* stats, bool resetStats)
{
    if (stats) *stats = RenderStats;
    if (resetStats) RenderStats = Stats{};
}

// ---------------------------------------------------------------------------
// Textures and release

GTexture* GRendererOGL2Impl::CreateTexture()
{
    DeletePendingTextures();
    std::lock_guard<std::recursive_mutex> lock(Share->Lock);
    auto* tex = new GTextureOGL2Impl(this, Share);
    if (tex) tex->InsertAfter(&Share->Ring);
    return tex;
}

GTexture* GRendererOGL2Impl::CreateTextureYUV()
{
    DeletePendingTextures();
    std::lock_guard<std::recursive_mutex> lock(Share->Lock);
    auto* tex = new GTextureOGL2ImplYUV(this, Share);
    if (tex) tex->InsertAfter(&Share->Ring);
    return tex;
}

size_t GRendererOGL2Impl::GetPendingDeletionCount() const
{
    std::lock_guard<std::recursive_mutex> lock(Share->Lock);
    return Share->Pending.size();
}

void GRendererOGL2Impl::DeletePendingTextures()
{
    for (GLuint name : Share->TakePending()) glDeleteTextures(1, &name);
}

void GRendererOGL2Impl::WithdrawTextures()
{
    // Textures still referenced elsewhere survive without renderer or name. A
    // texture whose count already reached zero is being destroyed on another
    // thread: it is only unlinked here and its name deleted with the others.
    std::vector<GTextureOGL2Impl*> held;
    {
        std::lock_guard<std::recursive_mutex> lock(Share->Lock);
        while (GTextureOGL2Impl* tex = Share->First()) {
            tex->Unlink();
            if (tex->AddRefNotZero())
                held.push_back(tex);
            else
                tex->DetachDying(true);
        }
    }
    for (GTextureOGL2Impl* tex : held) {
        tex->RemoveFromRenderer();
        tex->Release();
    }
}

void GRendererOGL2Impl::ReleaseResources()
{
    WithdrawTextures();
    if (!SetupDone) return;
    DeletePendingTextures();
    ReleaseShaders();
    // Programs are gone: the next SetDependentVideoMode builds them again.
    SetupDone = false;
}
