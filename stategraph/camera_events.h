#pragma once

// The camera requests of level scripts' camera actions, heard by the camera
// stack. Plain records of what each action reads, built on the raiser's stack
// and gone when the delivery ends.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/maths.h"
#include "presentation/camera_data.h"
#include "sim/sim_event.h"

namespace Sim {

// A symbol name in a fixed buffer, always terminated, so a request carries it
// without touching the heap. Longer names are cut to kCapacity - 1 bytes.
struct sCameraSymbol {
    static constexpr size_t kCapacity = 64;

    void Set(const char* name)
    {
        mName[0] = '\0';
        if (!name) return;
        const size_t length = strnlen(name, kCapacity - 1);
        std::memcpy(mName, name, length);
        mName[length] = '\0';
    }
    const char* c_str() const { return mName; }

    char mName[kCapacity] = {};
};

// Base of the camera requests: the script's camera id and the ease of a push.
class cCameraEvent : public cSimEvent {
public:
    explicit cCameraEvent(cSimulation* sim) : cSimEvent(sim, kNoSubject, Vect2::Zero) {}

    uint32_t mCameraID = 0;
    CameraEase mEase;
};

// "OnGameCamera": each value applies only with its flag.
class cGameCameraEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnGameCamera");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "GameCamera"; }

    Vect2 mOffset;
    Vect2 mSideOffset;
    Vect2 mUpOffset;
    float mZoom = 1.0f;
    bool mHasOffset = false;
    bool mHasSideOffset = false;
    bool mHasUpOffset = false;
    bool mHasZoom = false;
};

// "OnPositionalCamera".
class cPositionalCameraEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnPositionalCamera");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "PositionalCamera"; }

    Vect2 mCameraPosition;
    float mZoom = 1.0f;
    bool mEnablePan = false;
};

// "OnFollowCamera".
class cFollowCameraEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnFollowCamera");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "FollowCamera"; }

    uint32_t mTargetGUID = 0xFFFFFFFFu;
    float mZoom = 0.0f;
    sCameraSymbol mSymbol;
};

// "OnZoomCamera": a relative zoom multiplies the current one.
class cZoomCameraEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnZoomCamera");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "OnZoomCamera"; }

    uint32_t mTargetGUID = 0xFFFFFFFFu;
    bool mRelative = false;
    float mZoom = 1.0f;
    sCameraSymbol mSymbol;
};

// "OnBossCamera".
class cBossCameraEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnBossCamera");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "BossCamera"; }

    uint32_t mTag = 0;  // Util::Hash of the boss's tag; 0 for none
    float mMaxZoom = 1.2f;
    Vect2 mBuffer;
    Vect2 mOffset;
    bool mEnablePan = false;
};

// "OnRailCamera".
class cRailCameraEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnRailCamera");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "RailCamera"; }

    // The raising action's nodes, which outlive the delivery; a listener that
    // keeps them copies them. Null for none.
    const std::vector<RailCameraNode>* mNodes = nullptr;
};

// "OnCameraPop".
class cPopCameraEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnCameraPop");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "CameraPop"; }
};

// "OnCameraShake": shakes the active camera.
class cShakeCameraEvent : public cSimEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnCameraShake");
    explicit cShakeCameraEvent(cSimulation* sim) : cSimEvent(sim, kNoSubject, Vect2::Zero) {}
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "CameraShake"; }

    CameraShakeData mShake;
};

// "OnPushCameraProperty".
class cPushCameraPropertyEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnPushCameraProperty");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "OnPushCameraProperty"; }

    eCameraProperty mProperty = CAMERA_PROPERTY_ZOOM;
    int32_t mPropertyID = 0;
    float mValue = 0.0f;
};

// "OnPopCameraProperty".
class cPopCameraPropertyEvent : public cCameraEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnPopCameraProperty");
    using cCameraEvent::cCameraEvent;
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "OnPopCameraProperty"; }

    int32_t mPropertyID = 0;
};

// "OnCameraWarp": every camera jumps to its target.
class cCameraWarpEvent : public cSimEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnCameraWarp");
    explicit cCameraWarpEvent(cSimulation* sim) : cSimEvent(sim, kNoSubject, Vect2::Zero) {}
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "OnCameraWarp"; }
};

}  // namespace Sim
