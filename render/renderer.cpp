#include "render/renderer.h"

#include <cstring>

#include "app/sound/quor_sound.h"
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
    mMessageQueue.AddListener([this](const sMessage& message) { OnMessage(message); });
}

void cRenderer::OnMessage(const sMessage& m)
{
    const QuorSound::sState& sound = QuorSound::GetState();
    const bool soundAllowed = !sound.mNoSound;
    const bool musicAllowed = !sound.mNoSound && !sound.mNoMusic;
    const char* text = m.mText.c_str();
    switch (m.mType) {
        case MSG_PlaySound:
            if (soundAllowed) QuorSound::playSound(text, m.mVector);
            break;
        case MSG_StartLoopingSound:
            if (musicAllowed) QuorSound::playLoopingSound(uint32_t(m.mArg1), text, m.mVector);
            break;
        case MSG_StopLoopingSound:
            if (musicAllowed) QuorSound::stopLoopingSound(uint32_t(m.mArg1), text);
            break;
        case MSG_StopOwnerLoopingSounds:
            if (musicAllowed) QuorSound::stopAllLoopingSoundsForOwner(uint32_t(m.mArg1));
            break;
        case MSG_StopAllSounds:
            if (soundAllowed) QuorSound::StopAllSounds();
            break;
        case MSG_PlayMusic:
            if (musicAllowed) QuorSound::playMusic(text);
            break;
        case MSG_StopMusic:
            if (musicAllowed) QuorSound::stopMusic();
            break;
        case MSG_StartMusicCue:
            if (musicAllowed) QuorSound::StartDurationMusicCue(text);
            break;
        case MSG_StopMusicCue:
            if (musicAllowed) QuorSound::StopDurationMusicCue(text);
            break;
        case MSG_KillAllPrompts:
            if (musicAllowed) QuorSound::killAllPrompts();
            break;
        case MSG_SetReverb:
            if (musicAllowed) QuorSound::SetReverb(text);
            break;
        case MSG_ResetReverb:
            if (musicAllowed) QuorSound::ResetReverb();
            break;
        case MSG_InstantMusicCue:
            if (musicAllowed) QuorSound::InstantMusicCue(text);
            break;
        case MSG_SetSoundParameter:
            // The value travels as a float's bits.
            if (musicAllowed) {
                float value;
                std::memcpy(&value, &m.mValue, sizeof value);
                QuorSound::SetParameterValue(text, value);
            }
            break;
        case MSG_Mute:
            if (soundAllowed) m.mArg1 ? QuorSound::MuteSounds() : QuorSound::UnmuteSounds();
            break;
        case MSG_SoundOutput:
            if (soundAllowed) m.mArg1 ? QuorSound::DisableSound() : QuorSound::EnableSound();
            break;
        default:
            break;
    }
}

void cRenderer::Update(float dt, const Replay::sReplayPacket*)
{
    unsigned long expected = 0;
    RenderThreadID.compare_exchange_strong(expected, cThread::GetCurrentThreadID());
    mMessageQueue.ProcessMessages();
    // No camera yet: the listener stays where the sound service last had it.
    const QuorSound::sState& sound = QuorSound::GetState();
    QuorSound::Update(dt, sound.mLastCameraPos, sound.mLastCameraSize);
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
