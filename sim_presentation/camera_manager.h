#pragma once

// The stack of cameras of one game. The bottom camera follows the players;
// level scripts push and pop others through camera events, and every push or
// pop of the top camera starts an eased blend from the view on screen to the
// new top camera's view. It also keeps per-camera stacks of property
// overrides, the tuning of "defaultcamera.lua" and the viewport, and gives
// once per step the final view, kept inside the level.

#include <cstdint>
#include <memory>
#include <vector>

#include "presentation/camera_data.h"
#include "presentation/camera_view.h"
#include "sim_presentation/camera.h"

class cStringBuilder;

namespace Sim {
class cSimEvent;
class cSimulation;
class cDebugRender;
}  // namespace Sim

class CameraManager {
public:
    static constexpr uint32_t kAllGameCameras = 0xFFFFFFFFu;

    struct CameraPropertyInfo {
        eCameraProperty mProperty;
        float mValue;
        int32_t mPropertyID;  // 0: the value before the first override
    };

    struct CameraInfo {
        uint32_t mID;
        std::unique_ptr<Camera> mCamera;
        CameraEase mEase;
        std::vector<CameraPropertyInfo> mProperties;  // oldest first
    };

    explicit CameraManager(const Sim::cSimulation* simulation);
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    void Update(float dt);
    const CameraView& GetCameraView() const { return mCameraView; }

    // Fractions of the screen; every camera gets the viewport in reference pixels.
    void SetViewPort(const Vect2& position, const Vect2& size);
    void GetViewPort(Vect2& position, Vect2& size) const;

    // The manager owns the camera from now on.
    void PushCamera(Camera* camera, const CameraEase& ease, uint32_t id);
    void PopCamera(uint32_t id);

    void PushCameraProperty(uint32_t cameraID, eCameraProperty property, float value, int32_t propertyID);
    void PopCameraProperty(uint32_t cameraID, int32_t propertyID);
    bool FindCameraProperty(const CameraInfo& info, eCameraProperty property, float& value) const;

    void OnSimEvent(const Sim::cSimEvent& event);

    float GetEaseDuration(const CameraEase& ease) const;
    CameraEase::eBlendFunction GetEaseBlend(const CameraEase& ease) const;
    float GetEaseT(float t, float duration, CameraEase::eBlendFunction blend) const;
    CameraView BlendCameraViews(const CameraEase& ease, const CameraView& to, const CameraView& from, float t) const;

    void LoadSettings(const char* file);
    void OnReload() { LoadSettings("defaultcamera.lua"); }

    void ProcessInput(const Input::tInputFrame& frame);
    Camera* GetActiveCamera() const { return mCameras.empty() ? nullptr : mCameras.back().mCamera.get(); }
    void DebugRender(Sim::cDebugRender& render) const;
    void GetDebugString(cStringBuilder& out) const;

    const std::vector<CameraInfo>& GetCameras() const { return mCameras; }
    const CameraParameters& GetDefaultParameters() const { return mDefaultParameters; }
    const CameraEase& GetEase() const { return mEase; }
    float GetEaseSlow() const { return mEaseSlow; }
    float GetEaseNormal() const { return mEaseNormal; }
    float GetEaseFast() const { return mEaseFast; }
    const Vect2& GetOffset() const { return mOffset; }
    const Vect2& GetSideFacingOffset() const { return mSideFacingOffset; }
    float GetSideFacingTime() const { return mSideFacingTime; }

private:
    void OnGameCameraEvent(const Sim::cSimEvent& event);
    void OnPositionalCameraEvent(const Sim::cSimEvent& event);
    void OnFollowCameraEvent(const Sim::cSimEvent& event);
    void OnZoomCameraEvent(const Sim::cSimEvent& event);
    void OnBossCameraEvent(const Sim::cSimEvent& event);
    void OnRailCameraEvent(const Sim::cSimEvent& event);
    void OnPopCameraEvent(const Sim::cSimEvent& event);
    void OnShakeCameraEvent(const Sim::cSimEvent& event);
    void OnPushCameraPropertyEvent(const Sim::cSimEvent& event);
    void OnPopCameraPropertyEvent(const Sim::cSimEvent& event);

    // Pushes a camera built on the top one, carrying over its property list.
    void PushOnTop(Camera* camera, const CameraEase& ease, uint32_t id);
    bool Matches(const CameraInfo& info, uint32_t cameraID) const;
    void KeepInsideLevel(CameraView& view) const;

    Vect2 mViewPortPosition{0.0f, 0.0f};
    Vect2 mViewPortFraction{1.0f, 1.0f};
    CameraParameters mDefaultParameters;
    Vect2 mOffset;
    Vect2 mSideFacingOffset;
    float mSideFacingTime = 0.0f;
    Vect2 mUpFacingOffset;
    float mUpFacingTime = 0.0f;
    float mEaseSlow = 10.0f;
    float mEaseNormal = 5.0f;
    float mEaseFast = 1.0f;
    CameraEase::eBlendFunction mEaseBlendSlow = CameraEase::Linear;
    CameraEase::eBlendFunction mEaseBlendNormal = CameraEase::Linear;
    CameraEase::eBlendFunction mEaseBlendFast = CameraEase::Linear;
    std::vector<CameraInfo> mCameras;  // bottom first; the last is active
    CameraView mLastView;
    CameraView mBlendSource;
    CameraView mCameraView;
    CameraEase mEase{1.0f, CameraEase::Custom, CameraEase::Linear};
    double mEaseTime = 0.0;
    bool mWarp = false;
    // "newcam": blend from the view captured at each push or pop. The
    // command line does not change during a run, so it is read once.
    bool mNewCam = false;
    const Sim::cSimulation* mSimulation;
};
