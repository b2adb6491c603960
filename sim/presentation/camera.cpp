#include "sim/presentation/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/colour.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "sim/debug_render.h"
#include "sim/simulation.h"

namespace {

constexpr float kEpsilon = 1e-6f;

Vect2 Normalised(float x, float y)
{
    Vect2 v(x, y);
    return v / v.Length();
}

// The shake directions, built once.
const Vect2 kAllDirections[8] = {Normalised(0, -1), Normalised(1, 1),   Normalised(-1, 0), Normalised(1, -1),
                                 Normalised(0, 1),  Normalised(-1, -1), Normalised(1, 0),  Normalised(-1, 1)};
const Vect2 kSideways[2] = {Vect2(-1, 0), Vect2(1, 0)};
const Vect2 kVertical[2] = {Vect2(0, 1), Vect2(0, -1)};

// Radius of the first camera that asked IsVisible; negative until then.
float sVisibleRadius = -1.0f;

// A fresh data state (base, table, string, math) that ran the file, inside
// the named table; false when either is missing.
bool OpenTable(LuaObject& lua, const char* file, const char* table)
{
    lua.NewState(nullptr);
    return lua.DoFile(file) && lua.PushTable(table);
}

void ReadNumber(LuaObject& lua, const char* key, float& field)
{
    double value = 0.0;
    if (lua.GetNumber(key, value)) field = Camera::ToFloat(value);
}

void ReadVector(LuaObject& lua, const char* key, Vect2& field)
{
    float x = 0.0f, y = 0.0f;
    if (lua.GetVector2(key, x, y)) field = Vect2(x, y);
}

}  // namespace

bool CameraParameters::LoadFromLua(const char* file, const char* table)
{
    LuaObject lua;
    if (!OpenTable(lua, file, table)) return false;
    lua.GetBool("IgnoreLevelZoom", mIgnoreLevelZoom);
    ReadNumber(lua, "Zoom", mZoom);
    ReadNumber(lua, "ZoomGain", mZoomGain);
    ReadVector(lua, "EyeGain", mEyeGain);
    ReadVector(lua, "EyeGainFar", mEyeGainFar);
    ReadNumber(lua, "Theta", mTheta);
    ReadNumber(lua, "Phi", mPhi);
    ReadVector(lua, "Gamma", mGamma);
    ReadNumber(lua, "PanRadius", mPanRadius);
    ReadNumber(lua, "PanSpeed", mPanSpeed);
    ReadNumber(lua, "PanSnapSpeed", mPanSnapSpeed);
    ReadNumber(lua, "PanEaseDistance", mPanEaseDistance);
    lua.PopTable();
    return true;
}

bool MultiplayerCameraParameters::LoadFromLua(const char* file, const char* table)
{
    LuaObject lua;
    if (!OpenTable(lua, file, table)) return false;
    ReadVector(lua, "EdgeBuffer", mEdgeBuffer);
    ReadVector(lua, "CenterOffset", mCenterOffset);
    ReadNumber(lua, "MaxZoomValue", mMaxZoomValue);
    ReadNumber(lua, "MinZoomValue", mMinZoomValue);
    ReadNumber(lua, "MaxZoomOutSpeed", mMaxZoomOutSpeed);
    ReadNumber(lua, "MaxZoomInSpeed", mMaxZoomInSpeed);
    lua.PopTable();
    return true;
}

bool MultiplayerRailCameraParameters::LoadFromLua(const char* file, const char* table)
{
    LuaObject lua;
    if (!OpenTable(lua, file, table)) return false;
    ReadNumber(lua, "MinEdgeBuffer", mMinEdgeBuffer);
    ReadNumber(lua, "MaxEdgeBuffer", mMaxEdgeBuffer);
    ReadNumber(lua, "MaxPlayerDistance", mMaxPlayerDistance);
    ReadNumber(lua, "MaxZoom", mMaxZoom);
    ReadNumber(lua, "MaxZoomSpeed", mMaxZoomSpeed);
    ReadNumber(lua, "YBuffer", mYBuffer);
    lua.PopTable();
    return true;
}

Camera::Camera(const CameraParameters& parameters)
    : mParameters(parameters), mEye(parameters.mCameraViewSize * 0.5f), mCurrentZoom(parameters.mZoom)
{
    // A fresh camera looks at the view whose corner is the world origin.
    mParameters.mTarget = mEye;
}

CameraView Camera::GetCameraView() const
{
    const Vect2 c = mEye + mShakeOffset;
    const Vect2 h = mParameters.mCameraViewSize * 0.5f / mCurrentZoom;
    return CameraView(c - h, (c + h) - (c - h));
}

void Camera::SetZoom(float zoom)
{
    mParameters.mZoom = zoom;
    mCurrentZoom = zoom;
}

void Camera::SetTarget(const Vect2& target, bool snap)
{
    mParameters.mTarget = target;
    if (snap) mEye = target;
}

void Camera::ProcessInput(const Input::tInputFrame& frame)
{
    if (ProcessInputFrame(frame))
        mParameters.mPan = Vect2(frame.analog.m_analog[2], frame.analog.m_analog[3]);
    else
        mParameters.mPan = Vect2(0.0f, 0.0f);
}

void Camera::Update(const Sim::cSimulation* sim, float dt)
{
    UpdateBehaviour(sim, dt);
    UpdateShake(dt);
    const Sim::LevelData* level = sim ? sim->GetLevelData().get() : nullptr;
    if (level && !mParameters.mIgnoreLevelZoom) {
        const float lo = level->GetMinZoom();
        const float hi = level->GetMaxZoom();
        mParameters.mZoom = std::max(std::min(mParameters.mZoom, hi), lo);
        mCurrentZoom = std::max(std::min(mCurrentZoom, hi), lo);
    }
    UpdateZoom(dt);
    UpdateEye(dt);
}

void Camera::UpdateZoom(float dt)
{
    const float z = mParameters.mZoom;
    const float c = mCurrentZoom;
    if (std::fabs(z - c) < kEpsilon) return;
    const float n = c + (z - c) * mParameters.mZoomGain * dt;
    mCurrentZoom = ((c < z && z < n) || (c > z && z > n)) ? z : n;
}

void Camera::UpdateEye(float dt)
{
    const Vect2 d = mParameters.mTarget - mEye;
    const float distance = d.Length();
    if (distance < kEpsilon) {
        mEyeVelocity = Vect2(0.0f, 0.0f);
        mEyeAcceleration = Vect2(0.0f, 0.0f);
        return;
    }
    const Vect2 g = mParameters.mEyeGain;
    Vect2& v = mEyeVelocity;
    Vect2 a;
    a.y = 2.0f * (d.y - g.y * v.y) / (g.y * g.y);
    v.y += a.y * dt;
    if (distance > mParameters.mTheta) {
        a.x = 2.0f * (d.x - g.x * v.x) / (g.x * g.x);
        v.x += a.x * dt;
    } else {
        a.x = (d.x / distance) * (distance / mParameters.mPhi) - v.x;
        v.x += a.x * mParameters.mGamma.x * dt;
    }
    mEyeAcceleration = a;
    const Vect2 step = v * dt;
    if (step.Length() > distance)
        mEye = mParameters.mTarget;  // the velocity is kept
    else
        mEye += step;
}

void Camera::Shake(const CameraShakeData& shake)
{
    mParameters.mShake = shake;
    mShakeTime = 0.0f;
}

void Camera::UpdateShake(float dt)
{
    CameraShakeData& shake = mParameters.mShake;
    const float duration = shake.mDuration;
    const float period = shake.mPeriod;
    if (std::fabs(duration) < kEpsilon || std::fabs(period) < kEpsilon) {
        mShakeOffset = Vect2(0.0f, 0.0f);
        return;
    }
    const float t = mShakeTime + dt;
    mShakeTime = t;
    if (t > duration + 2.0f * period) {
        mShakeOffset = Vect2(0.0f, 0.0f);
        shake = CameraShakeData();
        mShakeTime = 0.0f;
        return;
    }
    const Vect2* table = kAllDirections;
    int64_t n = 8;
    if (shake.mType == 1) {
        table = kSideways;
        n = 2;
    } else if (shake.mType == 2) {
        table = kVertical;
        n = 2;
    }
    // Whole periods, wrapped into the table; a huge ratio saturates rather
    // than overflowing the conversion.
    auto whole = [](float x) -> int64_t {
        const double w = std::trunc(double(x));
        return int64_t(std::clamp(w, -9.0e15, 9.0e15));
    };
    auto wrap = [n](int64_t i) { return ((i % n) + n) % n; };
    const int64_t periods = whole(duration / period);
    Vect2 from, to;
    if (t < period) {
        from = Vect2(0.0f, 0.0f);
        to = table[0];
    } else if (t >= duration + period) {
        from = table[wrap(periods)];
        to = Vect2(0.0f, 0.0f);
    } else {
        const int64_t i = wrap(whole((t - period) / period));
        from = table[i];
        to = table[wrap(i + 1)];
    }
    const float c = t / period;
    const int64_t cycles = whole(c);
    const float f = c - float(cycles);
    float k;
    if (periods == 0)
        k = cycles == 0 ? 0.0f : 1.0f;
    else
        k = std::clamp(float(cycles) / float(periods), 0.0f, 1.0f);
    if (shake.mEnvelope.mPoints.empty()) {
        mShakeOffset = Vect2(0.0f, 0.0f);
        return;
    }
    const float amplitude = shake.mEnvelope.GetValue(k);
    mShakeOffset = (from * (1.0f - f) + to * f) * amplitude;
}

bool Camera::ApplyCameraProperty(eCameraProperty property, float value, float& oldValue)
{
    float* field = nullptr;
    if (property == CAMERA_PROPERTY_ZOOM && value > 0.2f)
        field = &mParameters.mZoom;
    else if (property == CAMERA_PROPERTY_ZOOM_GAIN)
        field = &mParameters.mZoomGain;
    else if (property == CAMERA_PROPERTY_PAN_RADIUS)
        field = &mParameters.mPanRadius;
    else if (property == CAMERA_PROPERTY_EYE_GAIN_X)
        field = &mParameters.mEyeGain.x;
    if (!field) return ApplyProperty(property, value, oldValue);
    oldValue = *field;
    *field = value;
    return true;
}

void Camera::ConstrainToBounds(const Sim::cSimulation* sim, const Vect2& screenSize)
{
    if (!sim) return;
    Vect2 lo, hi;
    if (!sim->GetBounds(lo, hi)) {
        // Script bounds leave room for the players to walk off the edges.
        lo.x -= 128.0f;
        hi.x += 128.0f;
    }
    const Vect2 h = screenSize * 0.5f / mParameters.mZoom;
    Vect2& target = mParameters.mTarget;
    const Vect2 min = target - h;
    const Vect2 max = target + h;
    if (min.x < lo.x || max.x > hi.x || min.y < lo.y || max.y > hi.y) {
        target.x += std::max(lo.x - min.x, 0.0f) - std::max(max.x - hi.x, 0.0f);
        target.y += std::max(lo.y - min.y, 0.0f) - std::max(max.y - hi.y, 0.0f);
    }
}

Vect2 Camera::GetMinCameraView() const
{
    return GetMinCameraView(mEye + mShakeOffset, mCurrentZoom, mParameters.mCameraViewSize);
}

Vect2 Camera::GetMaxCameraView() const
{
    return GetMaxCameraView(mEye + mShakeOffset, mCurrentZoom, mParameters.mCameraViewSize);
}

Vect2 Camera::GetMinViewPort() const
{
    return GetMinCameraView(mEye + mShakeOffset, mCurrentZoom, mParameters.mViewPortSize);
}

Vect2 Camera::GetMaxViewPort() const
{
    return GetMaxCameraView(mEye + mShakeOffset, mCurrentZoom, mParameters.mViewPortSize);
}

Vect2 Camera::GetMinCameraView(const Vect2& centre, float zoom, const Vect2& size)
{
    return centre - size * 0.5f / zoom;
}

Vect2 Camera::GetMaxCameraView(const Vect2& centre, float zoom, const Vect2& size)
{
    return centre + size * 0.5f / zoom;
}

bool Camera::IsVisible(const Vect2& point, const Vect2& extent) const
{
    if (sVisibleRadius < 0.0f) sVisibleRadius = mParameters.mCameraViewSize.Length() * 0.5f;
    return (mEye - point).Length() < extent.Length() * 0.5f * mCurrentZoom + sVisibleRadius / mCurrentZoom;
}

void Camera::ResetVisibleRadius()
{
    sVisibleRadius = -1.0f;
}

float Camera::ToFloat(double value)
{
    if (value > double(FLT_MAX)) return FLT_MAX;
    if (value < -double(FLT_MAX)) return -FLT_MAX;
    return float(value);
}

bool Camera::AtTarget(float tolerance) const
{
    return (mParameters.mTarget - mEye).Length() <= tolerance;
}

void Camera::DebugRender(Sim::cDebugRender& render) const
{
    auto cross = [&render](const Vect2& p, Colour colour) {
        render.Line(p - Vect2(10.0f, 0.0f), p + Vect2(10.0f, 0.0f), colour, 0);
        render.Line(p - Vect2(0.0f, 10.0f), p + Vect2(0.0f, 10.0f), colour, 0);
    };
    cross(mEye, Colour::GREEN);
    cross(mParameters.mTarget, Colour::RED);
}
