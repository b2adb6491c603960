#include "app/devtools/sandbox_thread.h"

#include <atomic>

#include "app/app_interface.h"
#include "fx/fx_manager.h"
#include "input_model/input_thread_interface.h"

namespace {

// Every sandbox of the process numbers its instances from one counter, so an
// id is never reused while the program runs.
std::atomic<int32_t> gNextSandboxID{1};

const Vect2 kScreenCentre(640.0f, 360.0f);
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyC = 'c';
constexpr int32_t kKeyE = 'e';
constexpr int32_t kKeyF = 'f';
constexpr int32_t kKeyT = 't';
constexpr int32_t kMouseLeft = 1;
constexpr int32_t kMouseRight = 5;

// The virtual screen is 1280 x 720 with y pointing down.
Vect2 ScreenPoint(const InputEvent& event)
{
    return Vect2(float(event.x), 720.0f - float(event.y));
}

}  // namespace

SandboxThread::SandboxThread(Input::cInputThreadInterface* cursor)
    : mCamera(Vect2(0.0f, 0.0f), 1.0f, false), mCursor(cursor)
{
    mMessageQueue.AddListener([this](const sMessage& message) { OnMessage(message); });
    ResetCamera();
}

SandboxThread::~SandboxThread() = default;

void SandboxThread::PostMessage(const sMessage& message)
{
    mMessageQueue.PostMessage(message);
}

void SandboxThread::ResetCamera()
{
    mCamera.SetZoomTarget(1.0f);
    mCamera.SetPositionTarget(kScreenCentre);
}

void SandboxThread::OnMessage(const sMessage& message)
{
    switch (message.mType) {
        case MSG_ScreenSize:
            mCamera.SetViewPortSize(message.mVector.x, message.mVector.y);
            break;
        case MSG_InputEvent:
            HandleInputEvent(message.mInputEvent);
            break;
        case MSG_ToolFXInstalled:
            RemoveAllFX();
            mFollowCursor = false;
            SpawnFX(kScreenCentre);
            break;
        default:
            break;
    }
}

void SandboxThread::HandleInputEvent(const InputEvent& event)
{
    switch (event.type) {
        case IE_KeyUp:
            switch (event.code) {
                case kKeySpace:
                    RemoveAllFX();
                    mFollowCursor = false;
                    SpawnFX(kScreenCentre);
                    break;
                case kKeyC:
                    ResetCamera();
                    break;
                case kKeyE:
                    // The emitters stop at the current effect time.
                    for (SandboxFX& fx : mEffects)
                        fx.mFX.GetDynamicParams().SetEmitterDuration(fx.mFX.m_spawnParams.m_deltaOffset +
                                                                     fx.mFX.m_deltaTime);
                    break;
                case kKeyF:
                    RemoveAllFX();
                    mFollowCursor = true;
                    SpawnFX(ScreenPoint(event));
                    break;
                case kKeyT:
                    mDebugDraw = !mDebugDraw;
                    break;
                default:
                    break;
            }
            break;
        case IE_MouseDown:
            if (event.code == kMouseLeft) {
                mDragging = true;
                mLastMousePosition = Vect2(float(event.x), float(event.y));
            }
            break;
        case IE_MouseUp:
            if (event.code == kMouseLeft) {
                mDragging = false;
            } else if (event.code == kMouseRight) {
                mFollowCursor = false;
                SpawnFX(ScreenPoint(event));
            }
            break;
        case IE_MouseMotion:
            if (mDragging) {
                // The scene follows the hand: dragging right moves the view left.
                const Vect2& target = mCamera.GetTarget();
                mCamera.SetPositionTarget(Vect2(target.x + mLastMousePosition.x - float(event.x),
                                                target.y + float(event.y) - mLastMousePosition.y));
                mLastMousePosition = Vect2(float(event.x), float(event.y));
            }
            break;
        case IE_Analog:
            mCamera.SetZoomTarget(mCamera.GetCurrentZoom() * (event.value > 0.0f ? 1.5f : 0.6666667f));
            break;
        default:
            break;
    }
}

void SandboxThread::SpawnFX(const Vect2& position)
{
    FX::FXSpawnParams params;
    params.m_xform(0, 3) = position.x;
    params.m_xform(1, 3) = position.y;
    params.m_rand = cDeterministicRand(cDeterministicRand::kDefaultSeed);
    params.m_deltaOffset = 0.0f;
    params.mXFlipped = false;

    FX::FXManager* effects = FX::FXManager::GetInstance();
    if (!effects || !effects->GetObjectDataPtr(kSandboxFXID)) return;
    SandboxFX fx;
    fx.mFX = effects->SpawnFX(kSandboxFXID, params);
    fx.mID = gNextSandboxID.fetch_add(1);
    mEffects.push_back(std::move(fx));
}

Vect2 SandboxThread::CursorInWorld() const
{
    int x = 0;
    int y = 0;
    Input::cInputThreadInterface* cursor = mCursor;
    if (!cursor) {
        AppInterface* app = GetAppInstance();
        cursor = app ? app->GetInputThread() : nullptr;
    }
    if (cursor) cursor->GetCursorPos(x, y);
    const CameraView view = mCamera.GetCameraView();
    return Vect2(view.m_size.x * 0.00078125f * float(x) + view.m_position.x,
                 view.m_size.y * 0.0013888889f * (720.0f - float(y)) + view.m_position.y);
}

void SandboxThread::UpdateFX(float dt)
{
    for (size_t i = 0; i < mEffects.size();) {
        FX::FXObject& fx = mEffects[i].mFX;
        fx.SetDebugRender(mDebugDraw);
        fx.m_deltaTime += dt;
        if (mFollowCursor) {
            const Vect2 point = CursorInWorld();
            Mat4 transform;
            transform(0, 3) = point.x;
            transform(1, 3) = point.y;
            fx.GetDynamicParams().UpdateXform(transform, fx.m_spawnParams.m_deltaOffset + fx.m_deltaTime);
        }
        if (!fx.IsAlive()) {
            mEffects.erase(mEffects.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

void SandboxThread::Update(float dt, Replay::sDraskReplayPacket* packet)
{
    mMessageQueue.ProcessMessages();
    if (packet) packet->Clear();
    UpdateFX(dt);
    if (packet) {
        packet->mValid = true;
        for (const SandboxFX& fx : mEffects)
            packet->mRenderables.push_back(std::make_unique<Replay::sFXReplayPacket>(fx.mFX, uint32_t(fx.mID), 1, 0));
        packet->mStep = mStepCounter;
    }
    ++mStepCounter;
    // One step of the camera at the fixed rate, whatever the caller's step.
    mCamera.Update(nullptr, 0.016666668f);
    if (packet) packet->mCameraView = mCamera.GetCameraView();
}
