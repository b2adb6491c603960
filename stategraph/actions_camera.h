#pragma once

// Actions that drive the camera stack: each raises one camera request as a
// simulation event and leaves the work to whoever listens (the camera stack).

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/maths.h"
#include "presentation/camera_data.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class cPushCameraPropertyAction : public SimAction {
public:
    ~cPushCameraPropertyAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mCameraID = 0;
    int32_t mProperty = 0;  // an eCameraProperty number, kept as read
    float mValue = 0.0f;
    int32_t mPropertyID = 0;
};

class cPopCameraPropertyAction : public SimAction {
public:
    ~cPopCameraPropertyAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mCameraID = 0;
    int32_t mPropertyID = 0;
};

class cCameraShakeAction : public SimAction {
public:
    ~cCameraShakeAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    int32_t mShake = 0;
    float mDuration = 0.0f;
    std::vector<Util::KeyframedEnvelope<float>::EnvelopePoint> mMagnitude;
    float mSpeed = 0.0f;
};

class cPushGameCameraAction : public SimAction {
public:
    ~cPushGameCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    Vect2 mOffset;
    Vect2 mSideOffset;
    Vect2 mUpOffset;
    float mZoom = 0.8f;
    // Which values the table gave; the camera stack uses its defaults for the others.
    bool mHasOffset = false;
    bool mHasSideOffset = false;
    bool mHasUpOffset = false;
    bool mHasZoom = false;
    uint32_t mCameraID = 0;
    CameraEase mEase;
};

class cPushPositionalCameraAction : public SimAction {
public:
    ~cPushPositionalCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mCameraID = 0;
    Vect2 mTarget;
    float mZoom = 1.0f;
    bool mEnablePan = false;
    bool mUseEventPosition = false;  // "target" is then an offset from the context's position
    CameraEase mEase;
};

class cPushFollowCameraAction : public SimAction {
public:
    ~cPushFollowCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mCameraID = 0;
    std::string mSymbol;  // at most 63 bytes, so it fits the request's buffer
    float mZoom = -1.0f;
    CameraEase mEase;
};

class cPushZoomCameraAction : public SimAction {
public:
    ~cPushZoomCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mCameraID = 0;
    std::string mSymbol;  // at most 63 bytes, so it fits the request's buffer
    float mZoom = -1.0f;
    bool mRelativeZoom = false;
    CameraEase mEase;
};

class cPushBossCameraAction : public SimAction {
public:
    ~cPushBossCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mTag = 0;
    float mXBuffer = 0.0f;
    float mYBuffer = 0.0f;
    float mMaxZoom = 1.2f;
    Vect2 mOffset;
    uint32_t mCameraID = 0;
    bool mEnablePan = false;
    CameraEase mEase;
};

class cPushRailCameraAction : public SimAction {
public:
    ~cPushRailCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mCameraID = 0;
    CameraEase mEase;
    std::vector<RailCameraNode> mNodes;
};

class cPopCameraAction : public SimAction {
public:
    ~cPopCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mCameraID = 0;
    CameraEase mEase;
};

class cWarpCameraAction : public SimAction {
public:
    ~cWarpCameraAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
};

}  // namespace Sim
