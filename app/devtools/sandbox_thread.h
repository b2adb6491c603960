#pragma once

// The effect sandbox: one effect previewed in an empty scene. While it is on,
// the application steps it instead of the game and draws the packet it fills.
// It runs on the main thread inside the fixed step; it starts no thread.

#include <cstdint>
#include <vector>

#include "app_messages/messages.h"
#include "fx/fx_object.h"
#include "input_model/input_event.h"
#include "presentation/replay_packet.h"
#include "sim_presentation/camera_kinds.h"

namespace Input {
class cInputThreadInterface;
}

class SandboxThread {
public:
    // The effect id the tool link installs the sandbox's effect under.
    static constexpr uint32_t kSandboxFXID = 0xFFFFFFFEu;

    struct SandboxFX {
        FX::FXObject mFX;
        int32_t mID = 0;
    };

    // The cursor comes from `cursor`, or from the application's input
    // thread when none is given.
    explicit SandboxThread(Input::cInputThreadInterface* cursor = nullptr);
    SandboxThread(const SandboxThread&) = delete;
    SandboxThread& operator=(const SandboxThread&) = delete;
    ~SandboxThread();

    // A copy goes to the sandbox's queue; it is handled at the next step.
    void PostMessage(const sMessage& message);
    void Update(float dt, Replay::sDraskReplayPacket* packet);
    void OnMessage(const sMessage& message);
    void HandleInputEvent(const InputEvent& event);
    void SpawnFX(const Vect2& position);
    void UpdateFX(float dt);
    void ResetCamera();

    const std::vector<SandboxFX>& GetEffects() const { return mEffects; }
    const PositionalCamera& GetCamera() const { return mCamera; }
    bool IsFollowingCursor() const { return mFollowCursor; }
    bool IsDebugDrawing() const { return mDebugDraw; }
    bool IsDragging() const { return mDragging; }

private:
    void RemoveAllFX() { mEffects.clear(); }
    // The cursor in window pixels mapped onto the camera's view.
    Vect2 CursorInWorld() const;

    bool mDragging = false;
    cMessageQueue<sMessage> mMessageQueue;
    uint32_t mStepCounter = 0;
    std::vector<SandboxFX> mEffects;
    bool mDebugDraw = true;
    bool mFollowCursor = false;
    Vect2 mLastMousePosition{0.0f, 0.0f};
    PositionalCamera mCamera;
    Input::cInputThreadInterface* mCursor;
};
