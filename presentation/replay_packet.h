#pragma once

// Placeholder: the presentation hand-over is not built yet. Only what the
// application shell needs of the replay packets and the tint manager, and
// what the simulation's save writes: the frame stamp, the main list of
// renderable packets with its sorter, the effects attached to level layers
// and the component times.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/maths.h"
#include "foundation/singleton.h"
#include "render/fx/fx_object.h"

struct sFramePerformance {
    // One component's update time of a step.
    struct sComponentTime {
        uint32_t mHashName = 0;
        float mSeconds = 0.0f;
    };
};

namespace Replay {

// One thing to draw in one step. The replay packet owns its top-level packets.
class cRenderableObjectPacket {
public:
    cRenderableObjectPacket() = default;
    cRenderableObjectPacket(const cRenderableObjectPacket&) = default;
    cRenderableObjectPacket& operator=(const cRenderableObjectPacket&) = default;
    virtual ~cRenderableObjectPacket() = default;

    virtual uint32_t GetTypeID() const = 0;
    // A new copy of the most derived type; a copy's sort bias is 0.
    virtual std::unique_ptr<cRenderableObjectPacket> clone() const = 0;

    int32_t mLayer = 1;  // 0 background, 1 middle, 2 foreground, 3 on a level layer
    int32_t mDepth = 0;
    float mSortBias = 0.0f;
};

// Drawing order of the main list: layer, then depth, then sort bias.
struct sRenderableSorter {
    bool operator()(const cRenderableObjectPacket& a, const cRenderableObjectPacket& b) const
    {
        if (a.mLayer != b.mLayer) return a.mLayer < b.mLayer;
        if (a.mDepth != b.mDepth) return a.mDepth < b.mDepth;
        return a.mSortBias < b.mSortBias;
    }
    bool operator()(const std::unique_ptr<cRenderableObjectPacket>& a,
                    const std::unique_ptr<cRenderableObjectPacket>& b) const
    {
        return (*this)(*a, *b);
    }
};

// One effect.
struct sFXReplayPacket : cRenderableObjectPacket {
    static constexpr uint32_t kTypeID = Util::HashI("fx");

    uint32_t GetTypeID() const override { return kTypeID; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override;

    uint32_t mFXID = 0xFFFFFFFFu;  // id of the simulation's effect record
    FX::FXObject mFXObject;
};

// A simple item or a moving platform. Placeholder: only the fields the
// platforms write; the presentation hand-over replaces it.
struct sBasicItemReplayPacket : cRenderableObjectPacket {
    static constexpr uint32_t kTypeID = Util::HashI("basicitem");

    uint32_t GetTypeID() const override { return kTypeID; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override;

    uint32_t mAnimHash = 0;
    uint32_t mKindHash = 0;
    float mAnimFrame = 0.0f;
    int32_t mAnimMode = 0;
    Vect2 mPosition;
    uint8_t mFlags = 0;
    float mRotation = 0.0f;
    std::string mName;
};

// One step's visible state.
struct sReplayPacket {
    // Effects drawn with one level layer, before (behind) or after its tiles.
    struct FXLayer {
        std::vector<sFXReplayPacket> mFX;
        int32_t mLayerDepth = 0;
        bool mBehind = false;
    };

    sReplayPacket() = default;
    sReplayPacket(const sReplayPacket& other) { *this = other; }
    // Deep copy: the renderables are cloned, never shared.
    virtual sReplayPacket& operator=(const sReplayPacket& other);
    virtual ~sReplayPacket() = default;
    virtual void Clear();

    FXLayer* FindFXList(int depth, bool behind);
    const FXLayer* FindFXList(int depth, bool behind) const;
    // Appends a copy of the effect to the effect list of that layer and side.
    void AddLayerFX(const FX::FXObject& fx, unsigned id, int depth, bool behind);

    // Simulation time of the step; kept by Clear.
    uint32_t mSimTick = 0;
    float mSimSubTickTime = 0.0f;
    uint32_t mSimSteps = 0;  // kept by Clear
    uint32_t mStep = 0;
    bool mValid = false;  // the renderer draws and sounds a packet only when set
    uint32_t mLevelHash = 0;
    float mSimUpdateSeconds = 0.0f;
    float mSaveSeconds = 0.0f;
    std::vector<sFramePerformance::sComponentTime> mComponentTimes;
    std::vector<FXLayer> mFXLayers;
    std::vector<std::unique_ptr<cRenderableObjectPacket>> mRenderables;
};

struct sDraskReplayPacket : sReplayPacket {};

// A per-tick store of effect objects owned by the application's packet ring.
class SharedFXObjectManager {};

}  // namespace Replay

// Reads "tints.lua". The placeholder only checks that the file is there.
class cTintManager : public cSingleton<cTintManager> {
public:
    cTintManager();
    bool IsLoaded() const { return mLoaded; }

private:
    bool mLoaded = false;
};
