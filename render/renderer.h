#pragma once

// Placeholder of the game renderer until effects, animation and world
// rendering are built: it dispatches its queue, runs the HUD hooks and the
// main-thread jobs and presents an empty frame.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/messages/messages.h"
#include "level/campaign.h"
#include "level/level_data.h"
#include "presentation/replay_packet.h"
#include "render/animation/animation_manager.h"

// The thread that runs the renderer's update; 0 until its first update.
extern std::atomic<unsigned long> RenderThreadID;

namespace Rendering {

class cRenderer {
public:
    virtual ~cRenderer() = default;
    // Starts listening on the queue.
    virtual void Initialize();
    // Drains the queue, updates the sound service and the HUD, runs the
    // main-thread jobs and presents.
    virtual void Update(float dt, const Replay::sReplayPacket* packet);
    cMessageQueue<sMessage>* GetMessageQueue() { return &mMessageQueue; }
    virtual void PreloadLevelTiles(Sim::LevelData* level, const std::string& checkpoint);
    virtual void SetDebugRendering(bool on) { mDebugRendering = on; }
    virtual void Shutdown() {}

    // How the frame update reaches the application's HUD update and render.
    void SetHUDHooks(std::function<void(float)> update, std::function<void(float)> render);

protected:
    // Sound and music messages go to the sound service.
    virtual void OnMessage(const sMessage& message);

    cMessageQueue<sMessage> mMessageQueue;
    bool mDebugRendering = false;
    std::function<void(float)> mUpdateHUD;
    std::function<void(float)> mRenderHUD;
};

class cDraskRenderer : public cRenderer {
public:
    explicit cDraskRenderer(float frameRate) : mFrameRate(frameRate) {}

private:
    float mFrameRate;
};

}  // namespace Rendering

namespace Animation {

// Placeholder animation cache: nothing to load yet.
class PlaceholderAnimationManager : public cAnimationManager {
public:
    std::shared_ptr<JobInterface> LoadAnimDefsThreaded(const char* file, const char* bank,
                                                       eAllocationType type) override;
};

}  // namespace Animation

namespace FX {

// Placeholder effect cache.
class FXManager : public cSingleton<FXManager> {
public:
    void LoadFX(const char* path, bool reload);
};

}  // namespace FX
