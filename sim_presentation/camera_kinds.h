#pragma once

// The camera kinds the stack pushes: the game camera that frames the players,
// a fixed positional camera, a camera following one item, one zooming onto
// an item and then holding still, and one framing the players and the boss.

#include <cstdint>

#include "sim_presentation/camera.h"

namespace Sim {
class cGameItem;
}

class GameCamera : public Camera {
public:
    enum eFacing : int32_t { FACING_UNKNOWN = 0, FACING_LEFT = 1, FACING_RIGHT = 2 };

    explicit GameCamera(const CameraParameters& parameters);
    // Copies the base; from another game camera also its own fields.
    explicit GameCamera(const Camera& from);

    void UpdateBehaviour(const Sim::cSimulation* sim, float dt) override;
    bool ApplyProperty(eCameraProperty, float, float&) override { return false; }
    bool ProcessInputFrame(const Input::tInputFrame&) override { return true; }
    bool IsGameCamera() const override { return true; }
    void SetOffset(const Vect2& offset) override { mOffset = offset; }
    void SetSideFacing(const Vect2& offset, float time) override;
    void SetUpFacing(const Vect2& offset, float time) override;
    const char* GetDebugName() const override { return "GameCam"; }

    void UpdateForPlayer(const Sim::cGameItem* item, float dt);
    void UpdateForPlayers(const Sim::cGameItem* a, const Sim::cGameItem* b, float dt);

    int32_t GetFacing() const { return mFacing; }

private:
    Vect2 mSideFacingOffset;
    float mSideFacingTime = 0.0f;
    Vect2 mUpFacingOffset;  // stored; no framing uses it
    float mUpFacingTime = 0.0f;
    Vect2 mOffset;
    float mFacingTimer = 0.0f;
    int32_t mFacing = FACING_UNKNOWN;
};

class PositionalCamera : public Camera {
public:
    PositionalCamera(const Vect2& position, float zoom, bool enablePan);
    PositionalCamera(const Camera& from, const Vect2& position, float zoom, bool enablePan);

    void UpdateBehaviour(const Sim::cSimulation* sim, float dt) override;
    bool ApplyProperty(eCameraProperty, float, float&) override { return false; }
    bool ProcessInputFrame(const Input::tInputFrame&) override { return mEnablePan; }
    const char* GetDebugName() const override { return "PositionalCam"; }

    void SetPositionTarget(const Vect2& position) { mPositionTarget = position; }
    void SetZoomTarget(float zoom) { mZoomTarget = zoom; }

private:
    Vect2 mPositionTarget;
    float mZoomTarget;
    bool mEnablePan;
};

class FollowCamera : public Camera {
public:
    FollowCamera(const Camera& from, float zoom, uint32_t simTarget);

    void UpdateBehaviour(const Sim::cSimulation* sim, float dt) override;
    bool ApplyProperty(eCameraProperty, float, float&) override { return false; }
    bool ProcessInputFrame(const Input::tInputFrame&) override { return false; }
    const char* GetDebugName() const override { return "FollowCam"; }

    void SetSimTarget(uint32_t guid) { mSimTarget = guid; }
    void SetTargetSymbol(const char* name);

private:
    uint32_t mSimTarget;
    uint32_t mTargetSymbol = 0;  // 0: none
    float mFollowZoom;
};

class ZoomCamera : public Camera {
public:
    ZoomCamera(const Camera& from, float zoom, uint32_t simTarget);

    void UpdateBehaviour(const Sim::cSimulation* sim, float dt) override;
    bool ApplyProperty(eCameraProperty, float, float&) override { return false; }
    bool ProcessInputFrame(const Input::tInputFrame&) override { return false; }
    const char* GetDebugName() const override { return "ZoomCam"; }

    void SetSimTarget(uint32_t guid) { mSimTarget = guid; }
    void SetTargetSymbol(const char* name);

private:
    uint32_t mSimTarget;
    uint32_t mTargetSymbol = 0;  // 0: none
    float mFollowZoom;
};

class BossCamera : public Camera {
public:
    BossCamera(const Camera& from, bool enablePan);

    void UpdateBehaviour(const Sim::cSimulation* sim, float dt) override;
    bool ApplyProperty(eCameraProperty, float, float&) override { return false; }
    bool ProcessInputFrame(const Input::tInputFrame&) override { return mEnablePan; }
    void SetOffset(const Vect2& offset) override { mOffset = offset; }
    const char* GetDebugName() const override { return "BossCam"; }

    // Fractions of the screen, each clamped to [0, 0.5].
    void SetBuffer(float x, float y);
    void SetMaxZoom(float zoom) { mMaxZoom = zoom; }
    const Vect2& GetBuffer() const { return mBuffer; }

private:
    float mMaxZoom = 1.2f;
    Vect2 mBuffer;
    bool mEnablePan;
    Vect2 mOffset;
};
