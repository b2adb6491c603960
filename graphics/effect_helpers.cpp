#include "graphics/effect_helpers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/primitives.h"
#include "graphics/pvw_effect.h"
#include "graphics/slot_manager.h"
#include "graphics/standard_effects.h"

namespace QGHelper {

namespace VertexDescriptions {
int mPosUV = -1;
}

namespace {

// A vertex layout registered in the device's description table.
class PosUVDescription : public VertexDescription {
public:
    struct Attribute {
        uint32_t usage;
        uint32_t index;
        uint16_t components;
        uint16_t offset;
    };
    std::vector<Attribute> mAttributes{{0, 0, 4, 0}, {7, 0, 2, 16}};
    uint32_t mFlags = (1u << 0) | (1u << 7);
    uint16_t mStride = 24;
};

Mat4 Rows(std::initializer_list<float> v)
{
    Mat4 m;
    int i = 0;
    for (float f : v) m.m[i++] = f;
    return m;
}

}  // namespace

void Initialize(const Vect2&, const Vect2&)
{
    VertexDescriptions::mPosUV = -1;
    Manager<VertexDescription>* table = QGraphics::GetVertexDescriptionManager();
    if (!table) return;
    PosUVDescription* d = new PosUVDescription();
    VertexDescriptions::mPosUV = table->Add(d);
    if (VertexDescriptions::mPosUV < 0) delete d;
}

void Finalize()
{
    Manager<VertexDescription>* table = QGraphics::GetVertexDescriptionManager();
    if (table && VertexDescriptions::mPosUV >= 0) table->Release(unsigned(VertexDescriptions::mPosUV));
    VertexDescriptions::mPosUV = -1;
}

void RenderToTexture(float, float)
{
    static const QGraphics::VertexPosUV quad[4] = {
        {{-1, 1}, {0, 1}}, {{1, 1}, {1, 1}}, {{-1, -1}, {0, 0}}, {{1, -1}, {1, 0}}};
    QGraphics::SetVertexAttributes(QGraphics::PosUV);
    QGraphics::CommitDrawState(0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    QGraphics::SetVertexAttributes(QGraphics::None);
}

void DrawFullScreenQuad() {}

void RenderOverlay(unsigned x0, unsigned x1, unsigned y0, unsigned y1, float alpha, unsigned bankHash,
                   unsigned subHash)
{
    const QGraphics::ColourHDR colour{1, 1, 1, alpha};
    const Vect2 divisor{1280, 720};
    const float fx0 = float(x0), fx1 = float(x1), fy0 = float(y0), fy1 = float(y1);
    QGraphics::Submit_TexturedQuadUV(Vect2{0, 0}, Vect2{fx0, 720}, divisor, colour, bankHash, subHash);
    QGraphics::Submit_TexturedQuadUV(Vect2{fx1, 0}, Vect2{1280, 720}, divisor, colour, bankHash, subHash);
    QGraphics::Submit_TexturedQuadUV(Vect2{fx0, 0}, Vect2{fx1, fy0}, divisor, colour, bankHash, subHash);
    QGraphics::Submit_TexturedQuadUV(Vect2{fx0, fy1}, Vect2{fx1, 720}, divisor, colour, bankHash, subHash);
}

Mat4 scaleMat(float s)
{
    return Rows({s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1});
}

Mat4 build_luminance_mat(float l)
{
    return scaleMat(l);
}

Mat4 translateMat(Vect3 t)
{
    return Rows({1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1});
}

Mat4 rotateMat(Vect3 axis, float angle)
{
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const float x = len > 0 ? axis.x / len : 0, y = len > 0 ? axis.y / len : 0, z = len > 0 ? axis.z / len : 0;
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    return Rows({c + k * x * x, k * x * y + z * s, k * x * z - y * s, 0,  //
                 k * x * y - z * s, c + k * y * y, k * y * z + x * s, 0,  //
                 k * x * z + y * s, k * y * z - x * s, c + k * z * z, 0,  //
                 0, 0, 0, 1});
}

Mat4 build_contrast_mat(float c)
{
    return translateMat(Vect3{0.5f, 0.5f, 0.5f}) * scaleMat(c) * translateMat(Vect3{-0.5f, -0.5f, -0.5f});
}

Mat4 build_saturation_mat(float s)
{
    const float R = 0.3086f, G = 0.6094f, B = 0.082f, k = 1 - s;
    return Rows({k * R + s, k * G, k * B, 0,  //
                 k * R, k * G + s, k * B, 0,  //
                 k * R, k * G, k * B + s, 0,  //
                 0, 0, 0, 1});
}

Mat4 build_hue_mat(float h)
{
    return rotateMat(Vect3{1, 1, 1}, h * float(M_PI));
}

Mat4 build_tint_mat(Vect4 t)
{
    return Rows({t.x, 0, 0, 0, 0, t.y, 0, 0, 0, 0, t.z, 0, 0, 0, 0, t.w});
}

Mat4 BuildRGBTransform(float hue, float saturation, float lightness, float contrast, Vect4 tint)
{
    return build_tint_mat(tint) * build_hue_mat(hue) * build_saturation_mat(saturation) *
           build_contrast_mat(contrast) * build_luminance_mat(lightness);
}

void BuildScaleTranslationMatrix(Mat4& out, const Vect2& scale, const Vect2& translation)
{
    out = Rows({scale.x, 0, 0, translation.x, 0, scale.y, 0, translation.y, 0, 0, 1, 0, 0, 0, 0, 1});
}

}  // namespace QGHelper

namespace QGraphics {

float m_HSLModifiers[4] = {0, 1, 1, 1};
Vect4 m_TintModifiers{1, 1, 1, 1};
HWTexture* m_pRTDiffuse = nullptr;
HWTexture* m_pRTBloom = nullptr;
HWTexture* m_pRTDepth = nullptr;
HWTexture* m_pNoiseTexture = nullptr;
bool m_BloomRenderTargetExists = true;
bool m_DepthRenderTargetExists = true;
bool m_BloomEnabled = true;
bool m_ZoomBlurEnabled = true;
bool m_DisplacementsEnabled = true;
bool m_BloomRenderTargetEnabled = true;
bool m_DepthRenderTargetEnabled = true;

void ResetEffectHelpers()
{
    ClearHSLModifiers();
    ClearTintModifiers();
    m_BloomRenderTargetExists = m_DepthRenderTargetExists = true;
    m_BloomEnabled = m_ZoomBlurEnabled = m_DisplacementsEnabled = true;
    m_BloomRenderTargetEnabled = m_DepthRenderTargetEnabled = true;
}

void SetHSLModifiers(float hue, float saturation, float lightness, float contrast)
{
    m_HSLModifiers[0] = hue;
    m_HSLModifiers[1] = saturation;
    m_HSLModifiers[2] = lightness;
    m_HSLModifiers[3] = contrast;
}

void ClearHSLModifiers()
{
    SetHSLModifiers(0, 1, 1, 1);
}

void GetHSLModifiers(float& hue, float& saturation, float& lightness, float& contrast)
{
    hue = m_HSLModifiers[0];
    saturation = m_HSLModifiers[1];
    lightness = m_HSLModifiers[2];
    contrast = m_HSLModifiers[3];
}

void SetTintModifiers(Vect4 tint)
{
    m_TintModifiers = tint;
}

void ClearTintModifiers()
{
    m_TintModifiers = Vect4{1, 1, 1, 1};
}

void GetTintModifiers(Vect4& tint)
{
    tint = m_TintModifiers;
}

void SetHSLMaskSettings(const Vect4* masks, unsigned count)
{
    if (!masks) return;
    const int v = CurrentEffectVariant();
    const float* values = &masks[0].x;
    if (Rendering::Effect* e = GetEffect(m_DefaultEffect))
        e->Set(mDefaultHSLMaskSettingsHandle[v], 4 * count, values);
    if (Rendering::Effect* e = GetEffect(m_ActorEffect)) e->Set(mActorHSLMaskSettingsHandle[v], 4 * count, values);
}

void SetLayerBloomSettings(float a, float b, float c)
{
    // The fourth component is unused by the effects: kept at 0.
    const float v[4] = {a, b, c, 0};
    if (Rendering::Effect* e = GetEffect(m_DefaultEffect)) e->SetVector(mBloomSettingsHandle[CurrentEffectVariant()], v);
}

void BloomEnable(bool on)
{
    m_BloomEnabled = m_BloomRenderTargetEnabled = on && m_BloomRenderTargetExists;
}

void ZoomBlurEnable(bool on)
{
    if (on && m_DepthRenderTargetExists) {
        m_ZoomBlurEnabled = true;
        m_DepthRenderTargetEnabled = true;
    } else {
        m_ZoomBlurEnabled = false;
        m_DepthRenderTargetEnabled = m_DisplacementsEnabled;
    }
}

void DisplacementsEnable(bool on)
{
    m_DisplacementsEnabled = on && m_DepthRenderTargetExists;
    m_DepthRenderTargetEnabled = m_ZoomBlurEnabled || m_DisplacementsEnabled;
}

bool IsBloomEnabled()
{
    return m_BloomEnabled;
}
bool IsZoomBlurEnabled()
{
    return m_ZoomBlurEnabled;
}
bool IsDisplacementsEnabled()
{
    return m_DisplacementsEnabled;
}

void SetBloomRenderTargetExists(bool exists)
{
    m_BloomRenderTargetExists = exists;
    m_BloomEnabled = m_BloomRenderTargetEnabled = m_BloomEnabled && exists;
}

void SetDepthRenderTargetExists(bool exists)
{
    m_DepthRenderTargetExists = exists;
    m_ZoomBlurEnabled = m_ZoomBlurEnabled && exists;
    m_DisplacementsEnabled = m_DisplacementsEnabled && exists;
    m_DepthRenderTargetEnabled = m_ZoomBlurEnabled || m_DisplacementsEnabled;
}

HWTexture* GetDiffuseTargetTexture()
{
    return m_pRTDiffuse;
}
HWTexture* GetBloomTargetTexture()
{
    return m_pRTBloom;
}
HWTexture* GetDepthTargetTexture()
{
    return m_pRTDepth;
}

void BeginRenderTarget(HWTexture* target)
{
    if (!target) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_FBO);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target->GetGLName(), 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glViewport(0, 0, GLsizei(target->GetWidth()), GLsizei(target->GetHeight()));
}

void EndRenderTarget(HWTexture*)
{
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
    SetViewport(Vect2{0, 0}, Vect2{1, 1}, 0, 1);
}

void FillNoiseTexture(const HWTexture* texture, int width, int height)
{
    if (!texture || width <= 0 || height <= 0) return;
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    std::vector<unsigned char> bytes(size_t(width) * size_t(height) * 4);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random() & 0xFF);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, bytes.data());
}

bool m_ShowVariablesHUD = false;

bool ShowDebugVariables()
{
    return m_ShowVariablesHUD;
}
void DebugMouseMotion(int, int) {}
void PrintImageLoadReport() {}
std::string GetMemoryInfoHTML()
{
    return std::string();
}

}  // namespace QGraphics
