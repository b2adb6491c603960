#pragma once

// A camera: a target it wants to look at, an eye that follows the target with
// a second-order motion, a zoom that eases to a zoom target, the level's zoom
// limits, the bounds constraint, a deterministic shake and property overrides.
// The kinds decide the target and the zoom target in UpdateBehaviour.

#include "foundation/maths.h"
#include "input_model/input_frame.h"
#include "presentation/camera_data.h"
#include "presentation/camera_view.h"

class LuaObject;

namespace Sim {
class cSimulation;
class cDebugRender;
}  // namespace Sim

// Two-player settings of the game camera: read and carried, no behaviour.
struct MultiplayerCameraParameters {
    bool LoadFromLua(const char* file, const char* table);

    Vect2 mEdgeBuffer{0.0f, 0.0f};
    Vect2 mCenterOffset{0.0f, 0.0f};
    float mMaxZoomValue = 2.0f;
    float mMinZoomValue = 0.25f;
    float mMaxZoomOutSpeed = 0.0f;
    float mMaxZoomInSpeed = 0.0f;
};

// Two-player settings of the rail camera.
struct MultiplayerRailCameraParameters {
    bool LoadFromLua(const char* file, const char* table);

    float mMinEdgeBuffer = 130.0f;
    float mMaxEdgeBuffer = 600.0f;
    float mMaxPlayerDistance = 1800.0f;
    float mMaxZoom = 0.8f;
    float mMaxZoomSpeed = 1.0f;
    float mYBuffer = 384.0f;
};

// The tuning every camera carries, with its target, zoom target and shake.
struct CameraParameters {
    bool LoadFromLua(const char* file, const char* table);

    float mZoomGain = 10.0f;
    Vect2 mEyeGain{1.0f, 1.0f};     // seconds to reach the target, per axis
    Vect2 mEyeGainFar{1.0f, 1.0f};  // carried
    float mTheta = 1.0f;            // distance beyond which x uses the far law
    float mPhi = 1.0f;              // near law: desired x speed is distance / mPhi
    Vect2 mGamma{1.0f, 1.0f};       // x: near-law rate; y carried
    Vect2 mTarget{0.0f, 0.0f};
    float mZoom = 1.0f;  // zoom target
    Vect2 mViewPortSize{1280.0f, 720.0f};
    Vect2 mCameraViewSize{1280.0f, 720.0f};
    bool mIgnoreLevelZoom = false;
    float mPanRadius = 0.0f;
    float mPanSpeed = 100.0f;
    float mPanSnapSpeed = 100.0f;
    float mPanEaseDistance = 300.0f;
    Vect2 mPan{0.0f, 0.0f};
    MultiplayerCameraParameters mMultiplayer;
    MultiplayerRailCameraParameters mMultiplayerRail;
    CameraShakeData mShake;
};

class Camera {
public:
    explicit Camera(const CameraParameters& parameters);
    Camera(const Camera& other) = default;
    Camera& operator=(const Camera&) = delete;
    virtual ~Camera() = default;

    // The kind sets mTarget and usually the zoom target.
    virtual void UpdateBehaviour(const Sim::cSimulation* sim, float dt) = 0;
    virtual bool ApplyProperty(eCameraProperty property, float value, float& oldValue) = 0;
    // Whether the kind takes pan input.
    virtual bool ProcessInputFrame(const Input::tInputFrame& frame) = 0;
    virtual bool IsGameCamera() const { return false; }
    virtual void SetOffset(const Vect2&) {}
    virtual void SetSideFacing(const Vect2&, float) {}
    virtual void SetUpFacing(const Vect2&, float) {}
    virtual const char* GetDebugName() const = 0;
    virtual void DebugRender(Sim::cDebugRender& render) const;

    const CameraParameters& GetParameters() const { return mParameters; }
    CameraView GetCameraView() const;
    void SetViewPortSize(float w, float h) { mParameters.mViewPortSize = Vect2(w, h); }
    void SetZoom(float zoom);
    void SetTarget(const Vect2& target, bool snap);
    void SetEye(const Vect2& eye) { mEye = eye; }
    void Pan(const Vect2& pan) { mParameters.mPan = pan; }
    void ProcessInput(const Input::tInputFrame& frame);
    // No pan displacement is applied to the view.
    void UpdatePan(const Sim::cSimulation*, float) {}
    // One step; sim may be null (no level limits, no bounds).
    void Update(const Sim::cSimulation* sim, float dt);
    bool ApplyCameraProperty(eCameraProperty property, float value, float& oldValue);
    void Shake(const CameraShakeData& shake);
    // Moves the target so that the view it and the zoom target give stays
    // inside the simulation's bounds.
    void ConstrainToBounds(const Sim::cSimulation* sim, const Vect2& screenSize);

    Vect2 GetMinCameraView() const;
    Vect2 GetMaxCameraView() const;
    Vect2 GetMinViewPort() const;
    Vect2 GetMaxViewPort() const;
    static Vect2 GetMinCameraView(const Vect2& centre, float zoom, const Vect2& size);
    static Vect2 GetMaxCameraView(const Vect2& centre, float zoom, const Vect2& size);
    bool IsVisible(const Vect2& point, const Vect2& extent) const;
    // IsVisible keeps the screen radius of the first camera that asks for
    // the whole run; tests start each case afresh.
    static void ResetVisibleRadius();
    // A number from data as a float, saturated to the float range.
    static float ToFloat(double value);
    bool AtTarget(float tolerance) const;

    const Vect2& GetEye() const { return mEye; }
    const Vect2& GetTarget() const { return mParameters.mTarget; }
    float GetCurrentZoom() const { return mCurrentZoom; }
    float GetZoomTarget() const { return mParameters.mZoom; }
    const Vect2& GetEyeVelocity() const { return mEyeVelocity; }
    const Vect2& GetEyeAcceleration() const { return mEyeAcceleration; }
    const Vect2& GetShakeOffset() const { return mShakeOffset; }
    const CameraShakeData& GetShake() const { return mParameters.mShake; }

protected:
    void UpdateShake(float dt);
    void UpdateZoom(float dt);
    void UpdateEye(float dt);

    CameraParameters mParameters;
    Vect2 mShakeOffset{0.0f, 0.0f};
    float mShakeTime = 0.0f;
    Vect2 mEye;
    float mCurrentZoom;
    Vect2 mEyeVelocity{0.0f, 0.0f};
    Vect2 mEyeAcceleration{0.0f, 0.0f};
};
