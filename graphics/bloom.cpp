#include "graphics/bloom.h"

#include "graphics/device.h"
#include "graphics/device_texture.h"
#include "graphics/display_modes.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/matrices.h"
#include "graphics/pvw_effect.h"
#include "graphics/standard_effects.h"

QGHelper::PVWEffect* Bloom::m_BloomEffects = nullptr;
HWTexture* Bloom::m_DownSampleBlurTargets[2] = {};
uint32_t Bloom::m_hiRTWidth = 0, Bloom::m_hiRTHeight = 0, Bloom::m_hfGaussianMultiplier = 0,
         Bloom::m_hfGaussianStdDev = 0;
float Bloom::m_fGaussianMultiplier = 1.0f;
float Bloom::m_fGaussianStdDev = 1.0f;
PixelFormat::Type Bloom::m_RenderTargetFormat = PixelFormat::RGBA;

namespace {

const char* const kBloomEffectPath = "shaders/BLOOM/Bloom.fxc";

Rendering::Effect* BloomEffect()
{
    return Bloom::m_BloomEffects ? Bloom::m_BloomEffects->GetEffect() : nullptr;
}

void PushIdentity()
{
    for (QGraphics::MatrixMode m : {QGraphics::Projection, QGraphics::View, QGraphics::World})
        QGraphics::PushMatrix(m, Mat4{});
}

void PopIdentity()
{
    for (QGraphics::MatrixMode m : {QGraphics::World, QGraphics::View, QGraphics::Projection})
        QGraphics::PopMatrix(m);
}

void ClampLinearUnits()
{
    for (unsigned unit = 0; unit < 3; ++unit)
        QGraphics::SetTextureState(unit, QGraphics::UVMode::Clamp, QGraphics::FilterMode::Linear,
                                   QGraphics::FilterMode::Linear, QGraphics::FilterMode::None);
}

}  // namespace

void Bloom::ReleaseTargets()
{
    for (HWTexture*& t : m_DownSampleBlurTargets) {
        if (t) t->ReleaseImmediately();
        delete t;
        t = nullptr;
    }
}

void Bloom::CreateRenderTargets()
{
    ReleaseTargets();
    const unsigned w = QGraphics::m_ResolutionWidth / 4, h = QGraphics::m_ResolutionHeight / 4;
    for (HWTexture*& t : m_DownSampleBlurTargets)
        t = QGraphics::CreateTexture(w, h, 1, 0, m_RenderTargetFormat, 1, ALLOC_TYPE_MAX, "Bloom::DownSampleBlur",
                                     nullptr);
}

void Bloom::LookUpHandles()
{
    Rendering::Effect* e = BloomEffect();
    m_hiRTWidth = e ? e->GetParameterHandle("rtWidth") : 0;
    m_hiRTHeight = e ? e->GetParameterHandle("rtHeight") : 0;
    m_hfGaussianMultiplier = e ? e->GetParameterHandle("fGaussianMultiplier") : 0;
    m_hfGaussianStdDev = e ? e->GetParameterHandle("fGaussianStdDev") : 0;
}

void Bloom::OnCreateDevice()
{
    CreateRenderTargets();
    if (!m_BloomEffects) m_BloomEffects = new QGHelper::PVWEffect(kBloomEffectPath);
    m_BloomEffects->OnCreateDevice();
    LookUpHandles();
}

void Bloom::OnResetDevice()
{
    CreateRenderTargets();
    if (m_BloomEffects) {
        m_BloomEffects->OnResetDevice();
        LookUpHandles();
    }
}

void Bloom::OnLostDevice()
{
    ReleaseTargets();
    if (m_BloomEffects) m_BloomEffects->OnLostDevice();
}

void Bloom::OnDestroyDevice()
{
    ReleaseTargets();
    if (!m_BloomEffects) return;
    m_BloomEffects->OnLostDevice();
    if (Rendering::EffectManager::s_instance) Rendering::EffectManager::s_instance->Unload(m_BloomEffects->GetKey());
    delete m_BloomEffects;
    m_BloomEffects = nullptr;
}

void Bloom::AssignVariables()
{
    Rendering::Effect* e = BloomEffect();
    if (!e) return;
    e->Set(m_hiRTWidth, float(QGraphics::m_ResolutionWidth));
    e->Set(m_hiRTHeight, float(QGraphics::m_ResolutionHeight));
    e->Set(m_hfGaussianMultiplier, m_fGaussianMultiplier);
    e->Set(m_hfGaussianStdDev, m_fGaussianStdDev);
}

void Bloom::SetParamater(ParamaterType type, float value)
{
    if (type == GaussianMultiplier)
        m_fGaussianMultiplier = value;
    else if (type == GaussianStdDev)
        m_fGaussianStdDev = value;
}

void Bloom::GetParamater(ParamaterType type, float& value)
{
    if (type == GaussianMultiplier)
        value = m_fGaussianMultiplier;
    else if (type == GaussianStdDev)
        value = m_fGaussianStdDev;
}

void Bloom::Process()
{
    QGraphics::SetBlendMode(QGraphics::BlendNone);
    ClampLinearUnits();
    Rendering::Effect* e = BloomEffect();
    HWTexture* a = m_DownSampleBlurTargets[0];
    HWTexture* b = m_DownSampleBlurTargets[1];
    if (!e || !a || !b) return;
    AssignVariables();
    e->SetTechnique(e->GetTechniqueHandleByName("BloomProcess"));
    m_BloomEffects->UpdatePVW();
    e->Begin();
    // Reduce into A, blur one way into B, the other way back into A.
    HWTexture* const sources[3] = {QGraphics::m_pRTBloom, a, b};
    HWTexture* const targets[3] = {a, b, a};
    for (unsigned pass = 0; pass < 3; ++pass) {
        QGraphics::BeginRenderTarget(targets[pass]);
        QGraphics::SetTexture(0u, sources[pass]);
        e->BeginPass(pass);
        QGHelper::RenderToTexture(0, 0);
        e->EndPass();
        QGraphics::EndRenderTarget(targets[pass]);
    }
    e->End();
}

void Bloom::Composite(CompositeMode mode)
{
    QGraphics::SetBlendMode(QGraphics::BlendNone);
    ClampLinearUnits();
    Rendering::Effect* e = BloomEffect();
    if (!e) return;
    HWTexture* colour = QGraphics::m_pRTDiffuse;
    HWTexture* source = QGraphics::m_pRTBloom;
    HWTexture* a = m_DownSampleBlurTargets[0];
    struct Row {
        const char* technique;
        HWTexture* units[3];
    };
    const Row rows[6] = {{"BloomComposite", {colour, source, a}}, {"ViewBloom", {colour, nullptr, nullptr}},
                         {"ViewBloom", {source, nullptr, nullptr}}, {"ViewBloom", {a, nullptr, nullptr}},
                         {"ViewSub", {a, source, nullptr}},         {"ViewSub", {source, a, nullptr}}};
    if (mode <= ViewSourceMinusDownSampled) {
        const Row& r = rows[mode];
        e->SetTechnique(e->GetTechniqueHandleByName(r.technique));
        for (unsigned unit = 0; unit < 3; ++unit) QGraphics::SetTexture(unit, r.units[unit]);
    }
    QGraphics::SetViewport(Vect2{0, 0}, Vect2{1, 1}, 0, 1);
    m_BloomEffects->UpdatePVW();
    e->Begin();
    e->BeginPass(0);
    QGHelper::RenderToTexture(0, 0);
    e->EndPass();
    e->End();
    for (unsigned unit = 0; unit < 3; ++unit) QGraphics::SetTexture(unit, nullptr);
}

namespace QGraphics {

uint32_t m_BloomViewMode = 0;
uint32_t m_BloomViewModeSuper = 0;

namespace {
float gBloomValues[2] = {};
struct ZoomBlurRecord {
    Vect2 centre;
    float amount = 0, lerpMultiplier = 0, third = 0;
} gZoomBlur;
}  // namespace

void ResetBloomState()
{
    m_BloomViewMode = m_BloomViewModeSuper = 0;
    m_ShowVariablesHUD = false;
    gBloomValues[0] = gBloomValues[1] = 0;
    gZoomBlur = ZoomBlurRecord{};
    Bloom::m_fGaussianMultiplier = Bloom::m_fGaussianStdDev = 1.0f;
}

SceneDrawBuffers ComputeSceneDrawBuffers(bool bloomTarget, bool depthTarget)
{
    // Attachment 0 colour; bloom source next; depth after whatever is there.
    bool attached[3] = {true, false, false};
    if (bloomTarget) {
        attached[1] = true;
        attached[2] = depthTarget;
    } else {
        attached[1] = depthTarget;
    }
    SceneDrawBuffers out;
    for (int i = 0; i < 3; ++i) {
        out.buffers[i] = attached[i] ? GL_COLOR_ATTACHMENT0_EXT + unsigned(i) : GL_NONE;
        if (attached[i]) out.count = i + 1;
    }
    return out;
}

void BeginBloom()
{
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NOTEQUAL, 0);

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_FBO);
    HWTexture* at[3] = {m_pRTDiffuse, nullptr, nullptr};
    if (m_BloomRenderTargetEnabled) {
        at[1] = m_pRTBloom;
        if (m_DepthRenderTargetEnabled) at[2] = m_pRTDepth;
    } else if (m_DepthRenderTargetEnabled) {
        at[1] = m_pRTDepth;
    }
    for (unsigned i = 0; i < 3; ++i)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D,
                                  at[i] ? at[i]->GetGLName() : 0, 0);
    const SceneDrawBuffers list = ComputeSceneDrawBuffers(m_BloomRenderTargetEnabled, m_DepthRenderTargetEnabled);
    glDrawBuffersARB(list.count, list.buffers);
    glViewport(0, 0, GLsizei(m_ResolutionWidth), GLsizei(m_ResolutionHeight));
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void EndBloom()
{
    for (unsigned i = 0; i < 3; ++i)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, 0, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
    ProcessBloom();
    SetViewport(Vect2{0, 0}, Vect2{1, 1}, 0, 1);
}

void ProcessBloom()
{
    Submit_Batch();
    PushIdentity();
    if (m_BloomRenderTargetEnabled) {
        Bloom::Process();
        Bloom::Composite(Bloom::CompositeMode(m_BloomViewMode));
    } else {
        Bloom::Composite(Bloom::ViewColour);
    }
    PopIdentity();
}

void SetBloomVariables(const float& a, const float& b)
{
    gBloomValues[0] = a;
    gBloomValues[1] = b;
    Bloom::SetParamater(Bloom::GaussianMultiplier, 1.0f);
    Bloom::SetParamater(Bloom::GaussianStdDev, b);
}

void GetBloomVariables(float& multiplier, float& stdDev)
{
    Bloom::GetParamater(Bloom::GaussianMultiplier, multiplier);
    Bloom::GetParamater(Bloom::GaussianStdDev, stdDev);
}

void ToggleBloomMode(bool next)
{
    if (next) {
        m_ShowVariablesHUD = !m_ShowVariablesHUD;
    } else {
        m_BloomViewModeSuper = m_BloomViewModeSuper >= 5 ? 0 : m_BloomViewModeSuper + 1;
    }
    m_BloomViewMode = m_BloomViewModeSuper;
}

void ProcessZoomBlur(const Vect2& centre, float amount)
{
    if (!m_ZoomBlurEnabled) return;
    PushIdentity();
    if (GetBlendMode() != BlendAlpha) SetBlendMode(BlendAlpha);

    if (m_pRTBloom) {
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_BackBufferFBO);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_FBO);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  m_pRTBloom->GetGLName(), 0);
        glBlitFramebufferEXT(0, 0, GLint(m_ResolutionWidth), GLint(m_ResolutionHeight), 0, 0,
                             GLint(m_pRTBloom->GetWidth()), GLint(m_pRTBloom->GetHeight()), GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
        glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_BackBufferFBO);
    }

    gZoomBlur.centre = centre;
    gZoomBlur.amount = amount;
    QGHelper::PVWEffect* pvw = m_FullscreenEffects[CurrentEffectVariant()];
    Rendering::Effect* e = pvw ? pvw->GetEffect() : nullptr;
    if (e) {
        const float c[4] = {centre.x, centre.y, 0, 0};
        e->SetVector(GetHandle(hFE_Center), c);
        e->Set(GetHandle(hFE_BlurAmount), amount);
        e->Set(GetHandle(hFE_BlurVectorLerpMultiplier), gZoomBlur.lerpMultiplier);
    }
    SetTexture(0u, m_pRTBloom);
    SetTexture(1u, m_pRTDepth);
    if (e) {
        e->SetTechnique(e->GetTechniqueHandle(0));
        pvw->UpdatePVW();
        e->Begin();
        e->BeginPass(0);
        QGHelper::RenderToTexture(0, 0);
        e->EndPass();
        e->End();
    }
    PopIdentity();
}

void SetZoomBlurVariables(Vect2& centre, float& amount, float& lerpMultiplier, float& third)
{
    gZoomBlur = ZoomBlurRecord{centre, amount, lerpMultiplier, third};
}

void GetZoomBlurVariables(Vect2& centre, float& amount, float& lerpMultiplier, float& third)
{
    centre = gZoomBlur.centre;
    amount = gZoomBlur.amount;
    lerpMultiplier = gZoomBlur.lerpMultiplier;
    third = gZoomBlur.third;
}

}  // namespace QGraphics
