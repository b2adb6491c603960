#pragma once

// The action that drives the full-screen effects (zoom blur, flashes, fades,
// the colour mask around a point, background bloom and timed overrides of
// named effect properties).

#include <cstdint>

#include "foundation/maths.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class cSetFullScreenEffectParamatersAction : public SimAction {
public:
    enum eOperation : int32_t {
        OP_ZOOM_BLUR = 0,
        OP_FLASH = 1,
        OP_FADE_IN = 2,
        OP_FADE_OUT = 3,
        OP_HSL_MASK = 4,
        OP_BG_BLOOM = 5,
        OP_NONE = 6,
        OP_PROPERTY = 7,
    };

    cSetFullScreenEffectParamatersAction() = default;
    ~cSetFullScreenEffectParamatersAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    int32_t mOperation = OP_NONE;
    uint32_t mFlashLength = 5;  // steps
    uint32_t mPropertyName = 0;
    float mPropertyValue = 0.0f;
    float mPropertyRampUp = 0.0f;
    float mPropertyDuration = 0.0f;
    float mPropertyRampDown = 0.0f;
    float mZoomBlur = 0.0f;
    float mZoomBlurSize = 0.0f;
    float mZoomBlurLerpMult = 20.0f;
    float mTimeToTake = 0.0f;
    float mFadeTime = 0.0f;  // seconds
    float mBGBloomScale = 0.0f;
    float mBGBloomMinLuminance = 0.4f;
    float mBGBloomMaxLuminance = 0.5f;
    float mMaskRadius = 0.0f;
    float mMaskHeight = 0.0f;
    Vect2 mMaskOffset;
    float mMaskDuration = 0.0f;
    float mMaskRampUp = 0.0f;
    float mMaskRampDown = 0.0f;
};

}  // namespace Sim
