#include "sim_presentation/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/colour.h"
#include "foundation/log.h"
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

// A value that is not a number or infinite would spread into the view and
// stay there: it is refused with one line and the default kept. True when
// the field took a new value.
bool ReadNumber(LuaObject& lua, const char* file, const char* key, float& field)
{
    double value = 0.0;
    if (!lua.GetNumber(key, value)) return false;
    if (!std::isfinite(value)) {
        db::Log(db::GAME_ID, "Camera settings %s: %s is not a finite number, keeping %.2f", file, key, double(field));
        return false;
    }
    field = Camera::ToFloat(value);
    return true;
}

bool ReadVector(LuaObject& lua, const char* file, const char* key, Vect2& field)
{
    float x = 0.0f, y = 0.0f;
    if (!lua.GetVector2(key, x, y)) return false;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        db::Log(db::GAME_ID, "Camera settings %s: %s is not finite, keeping (%.2f, %.2f)", file, key, double(field.x),
                double(field.y));
        return false;
    }
    field = Vect2(x, y);
    return true;
}

// Gains must also be above 0.
void ReadGain(LuaObject& lua, const char* file, const char* key, float& field)
{
    float value = field;
    if (!ReadNumber(lua, file, key, value)) return;
    if (IsUsableCameraGain(value))
        field = value;
    else
        db::Log(db::GAME_ID, "Camera settings %s: %s %.2f refused, gains must be above 0", file, key, double(value));
}

void ReadGain(LuaObject& lua, const char* file, const char* key, Vect2& field)
{
    Vect2 value = field;
    if (!ReadVector(lua, file, key, value)) return;
    if (IsUsableCameraGain(value.x) && IsUsableCameraGain(value.y))
        field = value;
    else
        db::Log(db::GAME_ID, "Camera settings %s: %s (%.2f, %.2f) refused, gains must be above 0", file, key,
                double(value.x), double(value.y));
}

}  // namespace

bool CameraParameters::LoadFromLua(const char* file, const char* table)
{
    LuaObject lua;
    if (!OpenTable(lua, file, table)) return false;
    lua.GetBool("IgnoreLevelZoom", mIgnoreLevelZoom);
    ReadNumber(lua, file, "Zoom", mZoom);
    ReadGain(lua, file, "ZoomGain", mZoomGain);
    ReadGain(lua, file, "EyeGain", mEyeGain);
    ReadGain(lua, file, "EyeGainFar", mEyeGainFar);
    ReadNumber(lua, file, "Theta", mTheta);
    ReadNumber(lua, file, "Phi", mPhi);
    ReadVector(lua, file, "Gamma", mGamma);
    ReadNumber(lua, file, "PanRadius", mPanRadius);
    ReadNumber(lua, file, "PanSpeed", mPanSpeed);
    ReadNumber(lua, file, "PanSnapSpeed", mPanSnapSpeed);
    ReadNumber(lua, file, "PanEaseDistance", mPanEaseDistance);
    lua.PopTable();
    return true;
}

bool MultiplayerCameraParameters::LoadFromLua(const char* file, const char* table)
{
    LuaObject lua;
    if (!OpenTable(lua, file, table)) return false;
    ReadVector(lua, file, "EdgeBuffer", mEdgeBuffer);
    ReadVector(lua, file, "CenterOffset", mCenterOffset);
    ReadNumber(lua, file, "MaxZoomValue", mMaxZoomValue);
    ReadNumber(lua, file, "MinZoomValue", mMinZoomValue);
    ReadNumber(lua, file, "MaxZoomOutSpeed", mMaxZoomOutSpeed);
    ReadNumber(lua, file, "MaxZoomInSpeed", mMaxZoomInSpeed);
    lua.PopTable();
    return true;
}

bool MultiplayerRailCameraParameters::LoadFromLua(const char* file, const char* table)
{
    LuaObject lua;
    if (!OpenTable(lua, file, table)) return false;
    ReadNumber(lua, file, "MinEdgeBuffer", mMinEdgeBuffer);
    ReadNumber(lua, file, "MaxEdgeBuffer", mMaxEdgeBuffer);
    ReadNumber(lua, file, "MaxPlayerDistance", mMaxPlayerDistance);
    ReadNumber(lua, file, "MaxZoom", mMaxZoom);
    ReadNumber(lua, file, "MaxZoomSpeed", mMaxZoomSpeed);
    ReadNumber(lua, file, "YBuffer", mYBuffer);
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
    // Refused like an out-of-range zoom: the view would be NaN for good.
    const bool gain = property == CAMERA_PROPERTY_ZOOM_GAIN || property == CAMERA_PROPERTY_EYE_GAIN_X;
    if (!std::isfinite(value) || (gain && value <= 0.0f)) {
        db::Log(db::GAME_ID, "Camera: property %d refused the value %f", int(property), double(value));
        return false;
    }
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
