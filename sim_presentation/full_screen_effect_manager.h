#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"

namespace PropertyRegion {
class Region;
class SparsePropertyRegion;
using RegionPtr = std::shared_ptr<Region>;
}  // namespace PropertyRegion

namespace Sim {

// One soft-edged local area of colour change.
struct HSLMaskData : public cSerializerAble {
    // Unnamed floats in field order.
    void Serialize(Serializer& s) override;

    float mDuration = 0.0f;
    float mRampUpDuration = 0.0f;
    float mRampDownDuration = 0.0f;
    float mRadius = 0.0f;
    float mHeight = 0.0f;
    float mElapsed = 0.0f;
    Vect2 mPosition;
    float mCurrentRadius = 0.0f;
    float mCurrentHeight = 0.0f;
};

// The gameplay-driven state of the full-screen effects: zoom blur,
// background bloom, flashes, HSL masks, timed property overrides and the
// flicker, and the HDR and colour grading read from the level's regions
// around the players and the camera.
class cFullScreenEffectManager : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kFullScreenEffectManager;

    struct BloomScale {
        float mValue = 0.0f;
        float mMinLuminance = 0.4f;
        float mMaxLuminance = 0.5f;
    };
    struct PropertyOverride : public cSerializerAble {
        void Serialize(Serializer& s) override;

        uint32_t m_propertyHash = 0;
        float m_value = 0.0f;
        float m_deltaTime = 0.0f;
        float m_rampUpDuration = 0.0f;
        float m_duration = 0.0f;
        float m_rampDownDuration = 0.0f;
    };

    explicit cFullScreenEffectManager(cSimulation* simulation) : cSimComponent(simulation) {}

    void AdjustZoomBlur(float zoomBlur, float zoomBlurSize, float zoomBlurLerpMult, unsigned targetGUID0,
                        unsigned targetGUID1, float time, float bloomValue, float bloomMinLuminance,
                        float bloomMaxLuminance);
    void BGBloom(float time, float value, float minLuminance, float maxLuminance);
    void Flash(unsigned lengthTicks);
    void MaskHSL(const Vect2& position, float radius, float height, float duration, float rampUp, float rampDown);
    void AddOverride(unsigned propertyHash, float value, float rampUp, float duration, float rampDown);

    // Applies the newest override of the property; false (value untouched) when there is none.
    bool EvaluateOverride(unsigned propertyHash, float& value) const;
    // The average of the region values at the point, or the default, then the overrides.
    float EvaluatePropertyValue(unsigned propertyHash, const PropertyRegion::SparsePropertyRegion& regions, float x,
                                float y, float defaultValue) const;
    // A region's float property at a point it contains; false when it does not yield one.
    static bool GetFloatProperty(const PropertyRegion::RegionPtr& region, unsigned propertyHash, float x, float y,
                                 float& out);

    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view) override;
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;

    float mZoomBlur = 0.0f;
    float mZoomBlurSize = 0.0f;
    float mZoomBlurLerpMult = 20.0f;
    uint32_t mZoomBlurTargetGUID0 = 0xFFFFFFFFu;
    uint32_t mZoomBlurTargetGUID1 = 0xFFFFFFFFu;
    sSimTime mLastFlashTime;
    bool mLastFlashTimeValid = false;
    uint32_t mLastFlashLength = 0;
    float mTargetZoomBlur = 0.0f;
    float mTargetZoomBlurSize = 0.0f;
    float mTargetZoomBlurLerpMult = 20.0f;
    float mZoomTimeLeft = 0.0f;
    float mBGBloomTimeLeft = 0.0f;
    BloomScale mBackgroundBloomScale;
    BloomScale mTargetBackgroundBloomScale;
    std::vector<HSLMaskData> mHSLMaskData;
    bool mDoFlicker = true;
    float mFlickerAlpha = 0.0f;
    std::vector<PropertyOverride> m_overrides;

protected:
    void DoUpdate(float dt) override;

private:
    void AddHSLParams(Replay::sReplayPacket& packet) const;
};

}  // namespace Sim
