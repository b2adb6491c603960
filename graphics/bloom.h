#pragma once

// Bloom: the scene draws into colour, bloom-source and depth targets at once;
// afterwards the bloom source is reduced to a quarter size each way, blurred
// and composited with the colour onto the back buffer. Zoom blur: a radial
// blur of the finished picture around a point of the screen.

#include <cstdint>

#include "foundation/maths.h"
#include "graphics/pixel_format.h"

class HWTexture;
namespace QGHelper {
class PVWEffect;
}

class Bloom {
public:
    enum ParamaterType : uint32_t { GaussianMultiplier = 0, GaussianStdDev = 1 };
    enum CompositeMode : uint32_t {
        CompositeBloom = 0,
        ViewColour = 1,
        ViewBloomSource = 2,
        ViewDownSampled = 3,
        ViewDownSampledMinusSource = 4,
        ViewSourceMinusDownSampled = 5,
    };

    static QGHelper::PVWEffect* m_BloomEffects;
    static HWTexture* m_DownSampleBlurTargets[2];
    static uint32_t m_hiRTWidth, m_hiRTHeight, m_hfGaussianMultiplier, m_hfGaussianStdDev;
    static float m_fGaussianMultiplier;
    static float m_fGaussianStdDev;
    static PixelFormat::Type m_RenderTargetFormat;

    static void OnCreateDevice();
    static void OnResetDevice();
    static void OnLostDevice();
    static void OnDestroyDevice();

    static void CreateRenderTargets();
    static void AssignVariables();
    static QGHelper::PVWEffect* GetEffect() { return m_BloomEffects; }

    static void SetParamater(ParamaterType type, float value);
    static void GetParamater(ParamaterType type, float& value);

    static void Process();
    static void Composite(CompositeMode mode);

private:
    static void ReleaseTargets();
    static void LookUpHandles();
};

namespace QGraphics {

extern uint32_t m_BloomViewMode;
extern uint32_t m_BloomViewModeSuper;

// The draw-buffer list BeginBloom gives the scene framebuffer: its length and entries.
struct SceneDrawBuffers {
    int count = 0;
    uint32_t buffers[3] = {};
};
SceneDrawBuffers ComputeSceneDrawBuffers(bool bloomTarget, bool depthTarget);

void BeginBloom();
void EndBloom();
void ProcessBloom();
void SetBloomVariables(const float& a, const float& b);
void GetBloomVariables(float& multiplier, float& stdDev);
void ToggleBloomMode(bool next);

void ProcessZoomBlur(const Vect2& centre, float amount);
void SetZoomBlurVariables(Vect2& centre, float& amount, float& lerpMultiplier, float& third);
void GetZoomBlurVariables(Vect2& centre, float& amount, float& lerpMultiplier, float& third);

// Back to the program-start state (tests).
void ResetBloomState();

}  // namespace QGraphics
