#include "render/renderer.h"

#include "foundation/jobs.h"
#include "foundation/log.h"
#include "foundation/threads.h"
#include "graphics/device.h"
#include "graphics/frame.h"
#include "graphics/texture_manager.h"

std::atomic<unsigned long> RenderThreadID{0};

namespace Rendering {

namespace {
// Main-thread jobs get this much of each frame.
constexpr double kMainThreadJobBudget = 0.005;
}  // namespace

void cRenderer::Initialize()
{
    db::Log(db::GAME_ID, "cRenderer: placeholder renderer (world rendering is not built yet)");
}

void cRenderer::Update(float dt, const Replay::sReplayPacket*)
{
    unsigned long expected = 0;
    RenderThreadID.compare_exchange_strong(expected, cThread::GetCurrentThreadID());
    mMessageQueue.ProcessMessages();
    if (mUpdateHUD) mUpdateHUD(dt);
    if (mRenderHUD) mRenderHUD(dt);
    if (ThreadManager::i()) ThreadManager::i()->ProcessJobs(kMainThreadJobBudget, THREAD_TYPE_MAIN);
    if (TextureManager::s_instance) TextureManager::s_instance->Update();
    // An empty scene: clear and present, while a device exists.
    if (GSDLWindow) {
        QGraphics::BeginScene();
        QGraphics::EndScene();
        QGraphics::PresentBackbuffer();
    }
}

void cRenderer::PreloadLevelTiles(Sim::LevelData*, const std::string&) {}

void cRenderer::SetHUDHooks(std::function<void(float)> update, std::function<void(float)> render)
{
    mUpdateHUD = std::move(update);
    mRenderHUD = std::move(render);
}

}  // namespace Rendering

namespace Animation {

std::shared_ptr<JobInterface> PlaceholderAnimationManager::LoadAnimDefsThreaded(const char* file, const char*,
                                                                                eAllocationType)
{
    db::Log(db::GAME_ID, "cAnimationManager: cannot load %s (animation is not built yet)", file ? file : "");
    return ThreadManager::CreateDummyJob(JobInterface::Failed);
}

}  // namespace Animation

namespace FX {

void FXManager::LoadFX(const char* path, bool)
{
    db::Log(db::GAME_ID, "FXManager::LoadFX: cannot load %s (effects are not built yet)", path ? path : "");
}

}  // namespace FX
