#pragma once

// What the drawing code shares besides the batch: colour transforms, the
// global HSL and tint modifiers, the render-target switches, drawing into a
// texture, the full-screen quad, the screen overlay and the noise texture.

#include <string>

#include "foundation/maths.h"

class HWTexture;

namespace QGHelper {

void Initialize(const Vect2& origin, const Vect2& size);
void Finalize();
void RenderToTexture(float, float);
void DrawFullScreenQuad();
void RenderOverlay(unsigned x0, unsigned x1, unsigned y0, unsigned y1, float alpha, unsigned bankHash,
                   unsigned subHash);

Mat4 scaleMat(float s);
Mat4 translateMat(Vect3 t);
Mat4 rotateMat(Vect3 axis, float angle);
Mat4 build_luminance_mat(float l);
Mat4 build_contrast_mat(float c);
Mat4 build_saturation_mat(float s);
Mat4 build_hue_mat(float h);
Mat4 build_tint_mat(Vect4 t);
Mat4 BuildRGBTransform(float hue, float saturation, float lightness, float contrast, Vect4 tint);
void BuildScaleTranslationMatrix(Mat4& out, const Vect2& scale, const Vect2& translation);

namespace VertexDescriptions {
extern int mPosUV;
}

}  // namespace QGHelper

namespace QGraphics {

extern float m_HSLModifiers[4];
extern Vect4 m_TintModifiers;

extern HWTexture* m_pRTDiffuse;
extern HWTexture* m_pRTBloom;
extern HWTexture* m_pRTDepth;
extern HWTexture* m_pNoiseTexture;
extern bool m_BloomRenderTargetExists;
extern bool m_DepthRenderTargetExists;
extern bool m_BloomEnabled;
extern bool m_ZoomBlurEnabled;
extern bool m_DisplacementsEnabled;
extern bool m_BloomRenderTargetEnabled;
extern bool m_DepthRenderTargetEnabled;
// Tuning values drawn over the picture; ShowDebugVariables reads it.
extern bool m_ShowVariablesHUD;

// Every modifier and switch back to its program-start value (tests).
void ResetEffectHelpers();

void SetHSLModifiers(float hue, float saturation, float lightness, float contrast);
void ClearHSLModifiers();
void GetHSLModifiers(float& hue, float& saturation, float& lightness, float& contrast);
void SetTintModifiers(Vect4 tint);
void ClearTintModifiers();
void GetTintModifiers(Vect4& tint);

void SetHSLMaskSettings(const Vect4* masks, unsigned count);
void SetLayerBloomSettings(float a, float b, float c);

void BloomEnable(bool on);
void ZoomBlurEnable(bool on);
void DisplacementsEnable(bool on);
bool IsBloomEnabled();
bool IsZoomBlurEnabled();
bool IsDisplacementsEnabled();
void SetBloomRenderTargetExists(bool exists);
void SetDepthRenderTargetExists(bool exists);

HWTexture* GetDiffuseTargetTexture();
HWTexture* GetBloomTargetTexture();
HWTexture* GetDepthTargetTexture();
void BeginRenderTarget(HWTexture* target);
void EndRenderTarget(HWTexture* target);

void FillNoiseTexture(const HWTexture* texture, int width, int height);

bool ShowDebugVariables();
void DebugMouseMotion(int, int);
void PrintImageLoadReport();
std::string GetMemoryInfoHTML();

}  // namespace QGraphics
