#pragma once

// The plain records that camera requests carry from level scripts to the
// camera stack: a shake, an ease, a rail node and the overridable properties.

#include <cmath>
#include <cstdint>

#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/maths.h"

// Camera properties that scripts override; other values reach the kind.
enum eCameraProperty : int32_t {
    CAMERA_PROPERTY_ZOOM = 0,
    CAMERA_PROPERTY_ZOOM_GAIN = 1,
    CAMERA_PROPERTY_PAN_RADIUS = 2,
    CAMERA_PROPERTY_EYE_GAIN_X = 7,
};

// Gains divide the eye's and the zoom's steps (0 gives 0 / 0, a NaN view
// for good): only finite values above 0 are usable.
inline bool IsUsableCameraGain(float gain)
{
    return std::isfinite(gain) && gain > 0.0f;
}

// One shake request. mType: 0 all directions, 1 sideways, 2 vertical.
struct CameraShakeData {
    int32_t mType = 0;
    float mDuration = 0.0f;
    Util::KeyframedEnvelope<float> mEnvelope;  // amplitude over progress 0..1
    float mPeriod = 0.0f;
};

// How a push or pop blends to the new top camera.
struct CameraEase {
    enum ePredefinedEasing : int32_t { Slow = 0, Normal = 1, Fast = 2, Custom = 3 };
    enum eBlendFunction : int32_t { Linear = 0, Quadratic = 1, Root = 2 };

    CameraEase() = default;
    CameraEase(float duration, ePredefinedEasing easing, eBlendFunction blend)
        : mDuration(duration), mEasing(easing), mBlend(blend)
    {
    }

    static const char* GetEaseTypeString(ePredefinedEasing easing);
    static const char* GetEaseBlendString(eBlendFunction blend);

    float mDuration = 1.0f;  // used when mEasing is Custom
    ePredefinedEasing mEasing = Custom;
    eBlendFunction mBlend = Linear;  // used when mEasing is Custom
};

// One node of a rail camera's polyline.
struct RailCameraNode {
    bool mEnablePan = false;
    float mZoom = 0.8f;
    bool mHasEyeGain = false;
    Vect2 mEyeGain;
    Vect2 mPushOffset;  // x along the rail, y across it
    Vect2 mNodeOffset;  // moves the node for the nearest-point search only
    float mPushFacing = 0.0f;
    Vect2 mPosition;
};
