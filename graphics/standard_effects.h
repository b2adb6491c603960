#pragma once

// The device's standard effects: six tables of four variants, selected by
// which render targets the scene draws into (bloom x 2 + depth).

#include <cstdint>

#include "graphics/draw_state.h"

namespace Rendering {
class Effect;
}
namespace QGHelper {
class PVWEffect;
}

namespace QGraphics {

using PVWEffectTable = QGHelper::PVWEffect* [2][2];
extern PVWEffectTable m_DefaultEffect, m_ActorEffect, m_ErodeEffect, m_ParticleErodeEffect;
extern QGHelper::PVWEffect* m_DisplacementEffect[4];
extern QGHelper::PVWEffect* m_FullscreenEffects[4];

// The standard effect files, table by table, variants 0 to 3.
constexpr int kStandardEffectCount = 24;
extern const char* const kStandardEffectFiles[kStandardEffectCount];
// Slot i of the 24, in the same order.
QGHelper::PVWEffect*& StandardEffectSlot(int i);

// The current variant index: bloom target enabled x 2 + depth target enabled.
int CurrentEffectVariant();
QGHelper::PVWEffect* GetPVWEffect(EffectType type);
Rendering::Effect* GetEffect(EffectType type);
QGHelper::PVWEffect* GetPVWEffect(PVWEffectTable& table);
Rendering::Effect* GetEffect(PVWEffectTable& table);
uint32_t GetHandle(const uint32_t (&handles)[4]);

}  // namespace QGraphics

namespace QGraphics {

// Parameter handles of the standard effects, one per variant.
extern uint32_t mBloomSettingsHandle[4], mDefaultHSLMaskSettingsHandle[4], mActorHSLMaskSettingsHandle[4];
extern uint32_t hDE_TileDepth[4], hDE_RGBTransform[4];
extern uint32_t hAE_TintInfo[4], hAE_ShadingUVmadd[4], hAE_ShadingUVclamp[4], hAE_ShadingMult[4],
    hAE_RGBTransform[4], hAE_StencilValue[4];
extern uint32_t hFE_Center[4], hFE_BlurAmount[4], hFE_BlurVectorLerpMultiplier[4];

}  // namespace QGraphics
