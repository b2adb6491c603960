#include "graphics/draw_state.h"

#include <mojoshader.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/display_modes.h"
#include "graphics/effect.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"

namespace QGraphics {

namespace {

void LibBindProgram(MOJOSHADER_glProgram* program)
{
    MOJOSHADER_glBindProgram(program);
}
void LibSetVertexAttribute(int usage, int index, unsigned size, int type, int normalized, unsigned stride,
                           const void* pointer)
{
    MOJOSHADER_glSetVertexAttribute(MOJOSHADER_usage(usage), index, size, MOJOSHADER_attributeType(type),
                                    normalized, stride, pointer);
}
void LibProgramReady()
{
    MOJOSHADER_glProgramReady();
}

constexpr int P = MOJOSHADER_USAGE_POSITION;
constexpr int C = MOJOSHADER_USAGE_COLOR;
constexpr int T = MOJOSHADER_USAGE_TEXCOORD;

const VertexLayout kLayouts[8] = {
    {0, 0, {}},
    {76, 6, {{P, 0, 3, false, 0}, {C, 0, 4, true, 12}, {T, 0, 3, false, 16}, {T, 1, 4, false, 28},
             {T, 2, 4, false, 44}, {T, 3, 4, false, 60}}},
    {104, 7, {{P, 0, 3, false, 0}, {T, 0, 4, false, 12}, {T, 1, 4, false, 28}, {T, 2, 3, false, 44},
              {T, 3, 4, false, 56}, {T, 4, 4, false, 72}, {T, 5, 4, false, 88}}},
    {16, 2, {{P, 0, 3, false, 0}, {C, 0, 4, true, 12}}},
    {120, 8, {{P, 0, 3, false, 0}, {T, 0, 4, false, 12}, {T, 1, 4, false, 28}, {T, 2, 3, false, 44},
              {T, 3, 4, false, 56}, {T, 4, 4, false, 72}, {T, 5, 4, false, 88}, {T, 6, 4, false, 104}}},
    {72, 5, {{P, 0, 3, false, 0}, {T, 0, 4, false, 12}, {T, 1, 4, false, 28}, {T, 2, 3, false, 44},
             {T, 3, 4, false, 56}}},
    {16, 2, {{P, 0, 2, false, 0}, {T, 0, 2, false, 8}}},
    {28, 2, {{P, 0, 3, false, 0}, {T, 0, 4, false, 12}}},
};

const GLenum kGLCompareValues[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLint kGLUVMode[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
const GLint kGLFilterMode[4] = {GL_NEAREST, GL_LINEAR, GL_LINEAR, 0};

BlendMode gBlendMode = BlendNone;

GLint GLWrap(UVMode::Type m)
{
    return kGLUVMode[m < 4 ? unsigned(m) : 3u];
}
GLint GLFilter(FilterMode::Type m)
{
    return kGLFilterMode[m < 4 ? unsigned(m) : 3u];
}

void SetAttributes(const VertexLayout& layout, const unsigned char* base)
{
    for (unsigned i = 0; i < layout.count; ++i) {
        const VertexAttribute& a = layout.attributes[i];
        // Colour bytes are read as 0..1, as the effect files take colours.
        m_ShaderProgramCalls.setVertexAttribute(a.usage, a.index, a.components,
                                                a.isByte ? MOJOSHADER_ATTRIBUTE_UBYTE : MOJOSHADER_ATTRIBUTE_FLOAT,
                                                a.isByte ? 1 : 0, layout.stride, base + a.offset);
    }
}

}  // namespace

ShaderProgramCalls LibraryShaderProgramCalls()
{
    return ShaderProgramCalls{LibBindProgram, LibSetVertexAttribute, LibProgramReady};
}
ShaderProgramCalls m_ShaderProgramCalls = LibraryShaderProgramCalls();

BatchRecord m_BatchPC, m_BatchPCU, m_BatchPCUAdv, m_BatchActor, m_BatchParticleErode, m_DeferedActor;

VertexType CurrentVertexType = None;
int m_BatchPrimitiveCount = 0;
QGHelper::PVWEffect* m_BatchEffect = nullptr;
uint32_t m_BatchTechnique = 0;
VertexType m_BatchVertexType = None;
HWTexture* m_BatchTexture = nullptr;
HWTexture* m_pDefaultTexture = nullptr;
Vect2 m_vtxUVTranslate{0, 0};
Vect2 m_vtxUVScale{0, 0};
Vect2 m_vtxUVSize{0, 0};
float m_fUVw = 0.0f;
float m_fHDRMul = 1.0f;
float m_fHDRAdd = 0.0f;
float m_fCurrentDepth = 0.0f;

const VertexLayout& GetVertexLayout(VertexType type)
{
    return kLayouts[type < 8 ? unsigned(type) : 0u];
}

BatchRecord* GetBatchRecord(VertexType type)
{
    switch (type) {
    case PCU: return &m_BatchPCU;
    case PCUAdv: return &m_BatchPCUAdv;
    case PC: return &m_BatchPC;
    case ParticleErode: return &m_BatchParticleErode;
    case Actor: return &m_BatchActor;
    default: return nullptr;
    }
}

void ResetDrawState()
{
    for (BatchRecord* r : {&m_BatchPC, &m_BatchPCU, &m_BatchPCUAdv, &m_BatchActor, &m_BatchParticleErode,
                           &m_DeferedActor}) {
        if (r->lockPointer && !pglfn_glMapBufferRange && !pglfn_glMapBufferARB) std::free(r->lockPointer);
        *r = BatchRecord{};
    }
    CurrentVertexType = None;
    m_BatchPrimitiveCount = 0;
    m_BatchEffect = nullptr;
    m_BatchTechnique = 0;
    m_BatchVertexType = None;
    m_BatchTexture = nullptr;
    m_vtxUVTranslate = m_vtxUVScale = m_vtxUVSize = Vect2{0, 0};
    m_fUVw = 0;
    m_fHDRMul = 1;
    m_fHDRAdd = 0;
    m_fCurrentDepth = 0;
    gBlendMode = BlendNone;
    m_ShaderProgramCalls = LibraryShaderProgramCalls();
}

void SetVertexAttributes(VertexType type)
{
    CurrentVertexType = type;
}
void InitializeVertexType() {}
void FinalizeVertexType() {}

void CommitDrawState(unsigned buffer, const void* base)
{
    m_ShaderProgramCalls.bindProgram(CurrentShaderProgram);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    if (CurrentVertexType > Displacement) return;
    const unsigned char* b = static_cast<const unsigned char*>(base);
    SetAttributes(GetVertexLayout(CurrentVertexType), b);
    m_ShaderProgramCalls.programReady();
}

void* LockBatchBuffer(VertexType type, void** out, int triangles)
{
    BatchRecord* r = GetBatchRecord(type);
    if (!r) {
        m_BatchPrimitiveCount += triangles;
        return nullptr;
    }
    const int stride = int(GetVertexLayout(type).stride);
    const int v = 3 * triangles;
    // Never more than one buffer's worth.
    if (v <= 0 || v > r->capacity) return nullptr;
    bool restart = r->used + v > r->capacity;
    if (restart) {
        if (m_BatchPrimitiveCount > 0) Submit_Batch();
        r->used = v;
        r->lockOffset = 0;
    } else {
        r->lockOffset = r->used * stride;
        r->used += v;
    }
    r->lockSize = v * stride;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, r->buffer);
    void* p = nullptr;
    if (have_GL_ARB_map_buffer_range) {
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        if (restart) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
        p = glMapBufferRange(GL_ARRAY_BUFFER_ARB, r->lockOffset, r->lockSize, access);
    } else if (have_GL_APPLE_flush_buffer_range) {
        if (restart) glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(r->capacity) * stride, nullptr, GL_STREAM_DRAW_ARB);
        unsigned char* whole = static_cast<unsigned char*>(glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
        p = whole ? whole + r->lockOffset : nullptr;
    } else {
        if (restart) glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(r->capacity) * stride, nullptr, GL_STREAM_DRAW_ARB);
        p = std::calloc(size_t(v), size_t(stride));
    }
    if (out) *out = p;
    r->lockPointer = p;
    m_BatchPrimitiveCount += triangles;
    return p;
}

void UnlockBatchBuffer(VertexType type)
{
    BatchRecord* r = GetBatchRecord(type);
    if (!r || !r->lockPointer) return;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, r->buffer);
    bool done = true;
    if (have_GL_ARB_map_buffer_range) {
        done = glUnmapBufferARB(GL_ARRAY_BUFFER_ARB) == GL_TRUE;
    } else if (have_GL_APPLE_flush_buffer_range) {
        glFlushMappedBufferRangeAPPLE(GL_ARRAY_BUFFER_ARB, r->lockOffset, r->lockSize);
        done = glUnmapBufferARB(GL_ARRAY_BUFFER_ARB) == GL_TRUE;
    } else {
        glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, r->lockOffset, r->lockSize, r->lockPointer);
        std::free(r->lockPointer);
    }
    if (done) {
        r->lockPointer = nullptr;
        r->lockOffset = 0;
        r->lockSize = 0;
    }
}

void Submit_Batch()
{
    if (m_BatchPrimitiveCount == 0) return;
    const int count = m_BatchPrimitiveCount;
    m_BatchPrimitiveCount = 0;
    if (!m_BatchEffect || !m_BatchEffect->GetEffect()) return;
    SetVertexAttributes(m_BatchVertexType);
    m_BatchEffect->UpdatePVW();
    Rendering::Effect* effect = m_BatchEffect->GetEffect();
    BatchRecord* r = GetBatchRecord(m_BatchVertexType);
    const unsigned passes = effect->Begin();
    for (unsigned i = 0; i < passes; ++i) {
        if (effect->BeginPass(i) && r) {
            // The pending triangles are always the record's last ones; a
            // count from locks of another type never reaches before its start.
            const int vertices = std::min(3 * count, r->used);
            CommitDrawState(r->buffer, nullptr);
            glDrawArrays(GL_TRIANGLES, r->used - vertices, vertices);
        }
        effect->EndPass();
    }
    effect->End();
}

void Clear_BatchInfo() {}
void ClearCachedBatchInfo() {}

void SetEffect(EffectType kind, unsigned technique, VertexType type)
{
    if (kind > EffectParticleErode) return;
    QGHelper::PVWEffect* effect = GetPVWEffect(kind);
    if (!effect) return;
    if (effect == m_BatchEffect && technique == m_BatchTechnique && type == m_BatchVertexType) return;
    Submit_Batch();
    m_BatchEffect = effect;
    m_BatchTechnique = technique;
    m_BatchVertexType = type;
    if (effect->GetEffect()) effect->GetEffect()->SetTechnique(effect->GetEffect()->GetTechniqueHandle(technique));
}

void ChangeBlendMode(BlendMode mode)
{
    if (mode == gBlendMode) return;
    Submit_Batch();
    switch (mode) {
    case BlendNone:
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        break;
    case BlendAlpha:
    case BlendAdditive:
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glBlendFunc(GL_SRC_ALPHA, mode == BlendAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        glAlphaFunc(GL_NOTEQUAL, 0.0f);
        break;
    default:
        break;
    }
    gBlendMode = mode;
}

void SetBlendMode(BlendMode mode)
{
    ChangeBlendMode(mode);
}

BlendMode GetBlendMode()
{
    return gBlendMode;
}

void SetTexture(unsigned unit, const HWTexture* texture)
{
    if (int(unit) >= m_texUnitCount || !m_TextureState) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    const GLuint name = texture ? texture->GetGLName() : 0;
    glBindTexture(GL_TEXTURE_2D, name);
    TextureUnitState& s = m_TextureState[unit];
    if (name) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.mWrapS);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.mWrapT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.mMagFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.mMinFilter);
    }
    s.mTexture = texture;
}

void SetDefaultTexture(int unit)
{
    SetTexture(unsigned(unit), m_pDefaultTexture);
}

void SetTexture(HWTexture* texture, float u, float v, float w, float h, float hdrMultiplier, float hdrAdd,
                Vect2 sizeInTexels)
{
    if (texture != m_BatchTexture && m_BatchPrimitiveCount > 0) Submit_Batch();
    m_BatchTexture = texture;
    if (m_TextureState && m_texUnitCount > 0) {
        TextureUnitState& s = m_TextureState[0];
        s.mWrapS = s.mWrapT = GL_CLAMP_TO_EDGE;
        s.mMagFilter = s.mMinFilter = GL_LINEAR;
        s.mMipFilter = GL_LINEAR_MIPMAP_LINEAR;
        SetTexture(0u, texture);
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -0.5f);
    }
    m_fUVw = 0;
    m_vtxUVTranslate = Vect2{u, v};
    m_vtxUVScale = Vect2{w, h};
    m_vtxUVSize = sizeInTexels;
    m_fHDRMul = hdrMultiplier;
    m_fHDRAdd = hdrAdd;
}

void SetDefaultTexture()
{
    SetTexture(m_pDefaultTexture, 0, 0, 1, 1, 1, 0, Vect2{64, 64});
}

void SetTextureState(unsigned unit, UVMode::Type uv, FilterMode::Type min, FilterMode::Type mag,
                     FilterMode::Type mip)
{
    SetTextureState(unit, uv, uv, min, mag, mip);
}

void SetTextureState(unsigned unit, UVMode::Type u, UVMode::Type v, FilterMode::Type min, FilterMode::Type mag,
                     FilterMode::Type mip)
{
    if (int(unit) >= m_texUnitCount || !m_TextureState) return;
    TextureUnitState& s = m_TextureState[unit];
    s.mWrapS = GLWrap(u);
    s.mWrapT = GLWrap(v);
    s.mMagFilter = GLFilter(mag);
    s.mMinFilter = GLFilter(min);
    s.mMipFilter = GLFilter(mip);
    SetTexture(unit, s.mTexture);
}

void DisableTextures()
{
    for (unsigned i = 0; i < 16; ++i) SetTexture(i, nullptr);
}

void SetMipBias(unsigned unit, float bias)
{
    if (int(unit) >= m_texUnitCount) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bias);
}

void SetHDRParams(float multiplier, float add)
{
    m_fHDRMul = multiplier;
    m_fHDRAdd = add;
}

void SetAlphaTest(bool on, CompareFunc func, unsigned reference)
{
    if (on)
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
    glAlphaFunc(kGLCompareValues[func & 7], float(reference & 255) / 255.0f);
}

void SetDepthTest(bool on, CompareFunc func)
{
    Submit_Batch();
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(kGLCompareValues[func & 7]);
}

void EnableZPrepass()
{
    Submit_Batch();
}
void DisableZPrepass()
{
    Submit_Batch();
}
void EnableZPostpass()
{
    Submit_Batch();
}
void DisableZPostpass()
{
    Submit_Batch();
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_ALWAYS);
}

void SetCurrentDepth(float depth)
{
    m_fCurrentDepth = depth;
}

void SetCurrentDepth(int index, int count)
{
    if (count == 0) return;
    m_fCurrentDepth = 1.0f - float(index + 1) / float(count);
}

float GetCurrentDepth()
{
    return m_fCurrentDepth;
}

void ClearColour(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ClearColour(const Colour& c)
{
    ClearColour(float(c.GetRed()) / 255.0f, float(c.GetGreen()) / 255.0f, float(c.GetBlue()) / 255.0f,
                float(c.GetAlpha()) / 255.0f);
}

void ClearColour(unsigned argb)
{
    ClearColour(Colour(argb));
}

void SetViewport(Vect2 origin, Vect2 size, float minZ, float maxZ)
{
    const float W = float(m_ResolutionWidth), H = float(m_ResolutionHeight);
    const int h = int(H * size.y);
    const int x = int(W * origin.x);
    const int w = int(W * size.x);
    const int y = int(m_ResolutionHeight) - int(H * origin.y) - h;
    glViewport(x, y, w, h);
    glDepthRange(minZ, maxZ);
}

void Submit_Information(SubmitInformation kind, unsigned value)
{
    if (kind == SubmitInfoFlush && value == 1) Submit_Batch();
}

}  // namespace QGraphics
