#include "sim_presentation/camera_manager.h"

#include <algorithm>
#include <cmath>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/string_builder.h"
#include "level/level_data.h"
#include "sim/game_item.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"
#include "sim_presentation/camera_kinds.h"
#include "sim_presentation/rail_camera.h"
#include "stategraph/camera_events.h"

namespace {

constexpr float kCameraManagerEpsilon = 1e-6f;

// Truncates towards zero, saturating outside the int range.
int32_t Truncate(double value)
{
    if (!(value == value)) return 0;
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

}  // namespace

CameraManager::CameraManager(const Sim::cSimulation* simulation) : mSimulation(simulation)
{
    mNewCam = CommandLineParser::KeyExists("newcam");
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->AddListener<CameraManager, &CameraManager::OnSimEvent>(this);
    LoadSettings("defaultcamera.lua");

    GameCamera* camera = mSimulation ? mSimulation->CreateDefaultCamera(mDefaultParameters) : nullptr;
    // A simulation without a camera of its own gets the plain game camera.
    if (!camera) camera = new GameCamera(mDefaultParameters);
    camera->SetOffset(mOffset);
    camera->SetSideFacing(mSideFacingOffset, mSideFacingTime);
    camera->SetUpFacing(mUpFacingOffset, mUpFacingTime);
    if (mSimulation)
        if (const Sim::cGameItem* player = mSimulation->GetCharacterByPlayerIndex(0))
            camera->SetTarget(player->GetPosition(), true);
    PushCamera(camera, CameraEase(1.0f, CameraEase::Custom, CameraEase::Linear), 0);

    mCameraView = camera->GetCameraView();
    KeepInsideLevel(mCameraView);
    mLastView = mCameraView;
}

CameraManager::~CameraManager()
{
    // Unheard from now on, so an event raised after the manager is gone
    // cannot reach it.
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->RemoveListener<CameraManager, &CameraManager::OnSimEvent>(this);
}

void CameraManager::Update(float dt)
{
    for (CameraInfo& info : mCameras) {
        info.mCamera->Update(mSimulation, dt);
        if (mWarp) info.mCamera->SetTarget(info.mCamera->GetTarget(), true);
    }
    mEaseTime += dt;
    if (mWarp) {
        mLastView = CameraView();
        mWarp = false;
    }
    const CameraView& source = mNewCam ? mBlendSource : mLastView;
    const CameraView active = GetActiveCamera()->GetCameraView();
    const CameraView view = source.IsEmpty() ? active : BlendCameraViews(mEase, active, source, float(mEaseTime));
    mLastView = view;
    mCameraView = view;
    KeepInsideLevel(mCameraView);
}

void CameraManager::KeepInsideLevel(CameraView& view) const
{
    const Sim::LevelData* level = mSimulation ? mSimulation->GetLevelData().get() : nullptr;
    if (!level) return;
    const float extent[2] = {float(level->GetWidth()) * 64.0f, float(level->GetHeight()) * 64.0f};
    float* position[2] = {&view.m_position.x, &view.m_position.y};
    float* size[2] = {&view.m_size.x, &view.m_size.y};
    for (int axis = 0; axis < 2; ++axis) {
        float& p = *position[axis];
        float& s = *size[axis];
        if (p < 0.0f) p = 0.0f;
        const float e = p + s - extent[axis];
        if (e > 0.0f) {
            // Back inside first; a level narrower than the view cuts it.
            const float m = std::min(e, p);
            p -= m;
            s -= e - m;
        }
    }
}

void CameraManager::SetViewPort(const Vect2& position, const Vect2& size)
{
    mViewPortPosition = position;
    mViewPortFraction = size;
    for (CameraInfo& info : mCameras) info.mCamera->SetViewPortSize(size.x * 1280.0f, size.y * 720.0f);
}

void CameraManager::GetViewPort(Vect2& position, Vect2& size) const
{
    position = mViewPortPosition;
    size = mViewPortFraction;
}

void CameraManager::PushCamera(Camera* camera, const CameraEase& ease, uint32_t id)
{
    db::Log(db::GAME_ID, "CameraManager::PushCamera - cameraID %u", id);
    if (!camera) return;
    mCameras.push_back(CameraInfo{id, std::unique_ptr<Camera>(camera), ease, {}});
    mEase = ease;
    mEaseTime = 0.0;
    mBlendSource = mLastView;
}

void CameraManager::PopCamera(uint32_t id)
{
    db::Log(db::GAME_ID, "CameraManager::PopCamera - cameraID %u", id);
    auto found = mCameras.end();
    for (auto it = mCameras.rbegin(); it != mCameras.rend(); ++it) {
        if (it->mID == id) {
            found = std::prev(it.base());
            break;
        }
    }
    if (found == mCameras.end() || mCameras.size() < 2) {
        db::Log(db::GAME_ID, "\tCould not find camera!");
        return;
    }
    if (std::next(found) == mCameras.end()) {
        // The blend back uses the ease the popped camera came with.
        mEase = found->mEase;
        mEaseTime = 0.0;
        mBlendSource = mLastView;
    }
    mCameras.erase(found);
}

bool CameraManager::Matches(const CameraInfo& info, uint32_t cameraID) const
{
    return info.mID == cameraID || (cameraID == kAllGameCameras && info.mCamera->IsGameCamera());
}

void CameraManager::PushCameraProperty(uint32_t cameraID, eCameraProperty property, float value, int32_t propertyID)
{
    db::Log(db::GAME_ID, "CameraManager::PushCameraProperty( cameraID=%u, prop=%d, val=%.2f, propID=%d )", cameraID,
            int(property), double(value), int(propertyID));
    for (CameraInfo& info : mCameras) {
        if (!Matches(info, cameraID)) continue;
        float old = 0.0f;
        if (!info.mCamera->ApplyCameraProperty(property, value, old)) continue;
        const bool known = std::any_of(info.mProperties.begin(), info.mProperties.end(),
                                       [property](const CameraPropertyInfo& p) { return p.mProperty == property; });
        if (!known) info.mProperties.push_back({property, old, 0});
        info.mProperties.push_back({property, value, propertyID});
    }
}

void CameraManager::PopCameraProperty(uint32_t cameraID, int32_t propertyID)
{
    db::Log(db::GAME_ID, "CameraManager::PopCameraProperty( cameraID=%u, propID=%d )", cameraID, int(propertyID));
    for (CameraInfo& info : mCameras) {
        if (!Matches(info, cameraID) || info.mProperties.empty()) continue;
        auto& list = info.mProperties;
        auto newest = std::find_if(list.rbegin(), list.rend(),
                                   [propertyID](const CameraPropertyInfo& p) { return p.mPropertyID == propertyID; });
        if (newest == list.rend()) continue;
        const eCameraProperty property = newest->mProperty;
        list.erase(std::prev(newest.base()));
        auto previous = std::find_if(list.rbegin(), list.rend(),
                                     [property](const CameraPropertyInfo& p) { return p.mProperty == property; });
        if (previous == list.rend()) {
            db::Log(db::GAME_ID, "\tFailed to re-apply old property.");
            continue;
        }
        float old = 0.0f;
        if (info.mCamera->ApplyCameraProperty(property, previous->mValue, old))
            db::Log(db::GAME_ID, "\tReapplied property: prop=%d, value=%.2f (oldValue=%.2f)", int(property),
                    double(previous->mValue), double(old));
        else
            db::Log(db::GAME_ID, "\tFailed to re-apply old property.");
    }
}

bool CameraManager::FindCameraProperty(const CameraInfo& info, eCameraProperty property, float& value) const
{
    for (auto it = info.mProperties.rbegin(); it != info.mProperties.rend(); ++it) {
        if (it->mProperty == property) {
            value = it->mValue;
            return true;
        }
    }
    return false;
}

float CameraManager::GetEaseDuration(const CameraEase& ease) const
{
    switch (ease.mEasing) {
        case CameraEase::Slow:
            return mEaseSlow;
        case CameraEase::Normal:
            return mEaseNormal;
        case CameraEase::Fast:
            return mEaseFast;
        default:
            return ease.mDuration;
    }
}

CameraEase::eBlendFunction CameraManager::GetEaseBlend(const CameraEase& ease) const
{
    switch (ease.mEasing) {
        case CameraEase::Slow:
            return mEaseBlendSlow;
        case CameraEase::Normal:
            return mEaseBlendNormal;
        case CameraEase::Fast:
            return mEaseBlendFast;
        default:
            return ease.mBlend;
    }
}

float CameraManager::GetEaseT(float t, float duration, CameraEase::eBlendFunction blend) const
{
    if (std::fabs(duration) < kCameraManagerEpsilon) return 1.0f;
    const float u = std::clamp(t / duration, 0.0f, 1.0f);
    if (blend == CameraEase::Quadratic) return u * u;
    if (blend == CameraEase::Root) return std::sqrt(u);
    return u;
}

CameraView CameraManager::BlendCameraViews(const CameraEase& ease, const CameraView& to, const CameraView& from,
                                           float t) const
{
    const float duration = GetEaseDuration(ease);
    if (std::fabs(duration) < kCameraManagerEpsilon) return to;
    const float u = GetEaseT(t, duration, GetEaseBlend(ease));
    return CameraView(from.m_position * (1.0f - u) + to.m_position * u, from.m_size * (1.0f - u) + to.m_size * u);
}

void CameraManager::LoadSettings(const char* file)
{
    LuaObject lua;
    lua.NewState(nullptr);  // data only: base, table, string and math
    if (lua.DoFile(file) && lua.PushTable("Common")) {
        auto vector = [&lua](const char* key, Vect2& field) {
            float x = 0.0f, y = 0.0f;
            if (lua.GetVector2(key, x, y)) field = Vect2(x, y);
        };
        auto number = [&lua](const char* key, float& field) {
            double value = 0.0;
            if (lua.GetNumber(key, value)) field = Camera::ToFloat(value);
        };
        auto blend = [&lua](const char* key, CameraEase::eBlendFunction& field) {
            double value = 0.0;
            if (lua.GetNumber(key, value)) field = CameraEase::eBlendFunction(Truncate(value));
        };
        vector("Offset", mOffset);
        vector("SideFacingOffset", mSideFacingOffset);
        number("SideFacingTime", mSideFacingTime);
        vector("UpFacingOffset", mUpFacingOffset);
        number("UpFacingTime", mUpFacingTime);
        number("EaseSlow", mEaseSlow);
        number("EaseNormal", mEaseNormal);
        number("EaseFast", mEaseFast);
        blend("EaseBlendSlow", mEaseBlendSlow);
        blend("EaseBlendNormal", mEaseBlendNormal);
        blend("EaseBlendFast", mEaseBlendFast);
        lua.PopTable();
    }
    mDefaultParameters.LoadFromLua(file, "GameCamera");
    mDefaultParameters.mMultiplayer.LoadFromLua(file, "MultiplayerGameCamera");
    mDefaultParameters.mMultiplayerRail.LoadFromLua(file, "MultiplayerRailCamera");
}

void CameraManager::ProcessInput(const Input::tInputFrame& frame)
{
    for (CameraInfo& info : mCameras) info.mCamera->ProcessInput(frame);
}

void CameraManager::DebugRender(Sim::cDebugRender& render) const
{
    if (const Camera* camera = GetActiveCamera()) camera->DebugRender(render);
}

void CameraManager::GetDebugString(cStringBuilder& out) const
{
    out << "Time: " << float(mEaseTime) << " sec\n";
    const float duration = GetEaseDuration(mEase);
    const CameraEase::eBlendFunction blend = GetEaseBlend(mEase);
    const float progress = GetEaseT(float(mEaseTime), duration, blend);
    if (progress < 1.0f) {
        out << "Ease: " << CameraEase::GetEaseBlendString(blend) << " over " << duration << " sec ("
            << CameraEase::GetEaseTypeString(mEase.mEasing) << ") "
            << "T: " << progress;
    }
    for (auto it = mCameras.rbegin(); it != mCameras.rend(); ++it) {
        const Camera& camera = *it->mCamera;
        out << "\n" << camera.GetDebugName() << " [ID: " << it->mID << "] ";
        out << "\n\t Eye: (" << camera.GetEye().x << ", " << camera.GetEye().y << ") -> (" << camera.GetTarget().x
            << ", " << camera.GetTarget().y << ")";
        out << "\n\t Zoom: " << camera.GetCurrentZoom() << " -> " << camera.GetZoomTarget();
    }
}

// Events.

void CameraManager::OnSimEvent(const Sim::cSimEvent& event)
{
    switch (event.GetHashID()) {
        case Sim::cGameCameraEvent::kHash:
            OnGameCameraEvent(event);
            break;
        case Sim::cPositionalCameraEvent::kHash:
            OnPositionalCameraEvent(event);
            break;
        case Sim::cFollowCameraEvent::kHash:
            OnFollowCameraEvent(event);
            break;
        case Sim::cZoomCameraEvent::kHash:
            OnZoomCameraEvent(event);
            break;
        case Sim::cBossCameraEvent::kHash:
            OnBossCameraEvent(event);
            break;
        case Sim::cRailCameraEvent::kHash:
            OnRailCameraEvent(event);
            break;
        case Sim::cPopCameraEvent::kHash:
            OnPopCameraEvent(event);
            break;
        case Sim::cShakeCameraEvent::kHash:
            OnShakeCameraEvent(event);
            break;
        case Sim::cPushCameraPropertyEvent::kHash:
            OnPushCameraPropertyEvent(event);
            break;
        case Sim::cPopCameraPropertyEvent::kHash:
            OnPopCameraPropertyEvent(event);
            break;
        case Sim::cCameraWarpEvent::kHash:
            mWarp = true;
            Update(0.0f);
            break;
        default:
            break;
    }
}

void CameraManager::PushOnTop(Camera* camera, const CameraEase& ease, uint32_t id)
{
    std::vector<CameraPropertyInfo> properties = mCameras.back().mProperties;
    PushCamera(camera, ease, id);
    mCameras.back().mProperties = std::move(properties);
}

void CameraManager::OnGameCameraEvent(const Sim::cSimEvent& base)
{
    const auto* event = dynamic_cast<const Sim::cGameCameraEvent*>(&base);
    if (!event) return;
    auto* camera = new GameCamera(*GetActiveCamera());
    camera->SetOffset(event->mHasOffset ? event->mOffset : mOffset);
    camera->SetSideFacing(event->mHasSideOffset ? event->mSideOffset : mSideFacingOffset, mSideFacingTime);
    camera->SetUpFacing(event->mHasUpOffset ? event->mUpOffset : mUpFacingOffset, mUpFacingTime);
    camera->SetZoom(event->mHasZoom ? event->mZoom : mDefaultParameters.mZoom);
    PushOnTop(camera, event->mEase, event->mCameraID);
}

void CameraManager::OnPositionalCameraEvent(const Sim::cSimEvent& base)
{
    const auto* event = dynamic_cast<const Sim::cPositionalCameraEvent*>(&base);
    if (!event) return;
    auto* camera = new PositionalCamera(*GetActiveCamera(), event->mCameraPosition, event->mZoom, event->mEnablePan);
    PushOnTop(camera, event->mEase, event->mCameraID);
}

void CameraManager::OnFollowCameraEvent(const Sim::cSimEvent& base)
{
    const auto* event = dynamic_cast<const Sim::cFollowCameraEvent*>(&base);
    if (!event) return;
    auto* camera = new FollowCamera(*GetActiveCamera(), event->mZoom, event->mTargetGUID);
    camera->SetTargetSymbol(event->mSymbol.c_str());
    PushOnTop(camera, event->mEase, event->mCameraID);
}

void CameraManager::OnZoomCameraEvent(const Sim::cSimEvent& base)
{
    const auto* event = dynamic_cast<const Sim::cZoomCameraEvent*>(&base);
    if (!event) return;
    const Camera& active = *GetActiveCamera();
    const float zoom = event->mRelative ? event->mZoom * active.GetCurrentZoom() : event->mZoom;
    auto* camera = new ZoomCamera(active, zoom, event->mTargetGUID);
    camera->SetTargetSymbol(event->mSymbol.c_str());
    PushOnTop(camera, event->mEase, event->mCameraID);
}

void CameraManager::OnBossCameraEvent(const Sim::cSimEvent& base)
{
    const auto* event = dynamic_cast<const Sim::cBossCameraEvent*>(&base);
    if (!event) return;
    auto* camera = new BossCamera(*GetActiveCamera(), event->mEnablePan);
    camera->SetBuffer(event->mBuffer.x, event->mBuffer.y);
    camera->SetMaxZoom(event->mMaxZoom);
    camera->SetOffset(event->mOffset);
    PushOnTop(camera, event->mEase, event->mCameraID);
}

void CameraManager::OnRailCameraEvent(const Sim::cSimEvent& base)
{
    const auto* event = dynamic_cast<const Sim::cRailCameraEvent*>(&base);
    if (!event) return;
    static const std::vector<RailCameraNode> kNoNodes;
    auto* camera = new RailCamera(*GetActiveCamera(), event->mNodes ? *event->mNodes : kNoNodes);
    camera->SetSideFacing(Vect2(0.0f, 0.0f), mSideFacingTime);
    PushOnTop(camera, event->mEase, event->mCameraID);
}

void CameraManager::OnPopCameraEvent(const Sim::cSimEvent& base)
{
    if (const auto* event = dynamic_cast<const Sim::cPopCameraEvent*>(&base)) PopCamera(event->mCameraID);
}

void CameraManager::OnShakeCameraEvent(const Sim::cSimEvent& base)
{
    if (const auto* event = dynamic_cast<const Sim::cShakeCameraEvent*>(&base)) GetActiveCamera()->Shake(event->mShake);
}

void CameraManager::OnPushCameraPropertyEvent(const Sim::cSimEvent& base)
{
    if (const auto* event = dynamic_cast<const Sim::cPushCameraPropertyEvent*>(&base))
        PushCameraProperty(event->mCameraID, event->mProperty, event->mValue, event->mPropertyID);
}

void CameraManager::OnPopCameraPropertyEvent(const Sim::cSimEvent& base)
{
    if (const auto* event = dynamic_cast<const Sim::cPopCameraPropertyEvent*>(&base))
        PopCameraProperty(event->mCameraID, event->mPropertyID);
}
