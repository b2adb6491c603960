#pragma once

// The record that hands one simulation step's visible state to the renderer.
// The simulation only writes packets and the renderer only reads them; every
// renderable has one owner and every copy is deep, so a packet can be kept
// and drawn again after the simulation has moved on.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/colour.h"
#include "foundation/hash.h"
#include "foundation/maths.h"
#include "fx/fx_object.h"
#include "presentation/camera_view.h"
#include "presentation/debug_render_packet.h"
#include "presentation/item_overrides.h"
#include "presentation/loop_offset.h"

struct sFramePerformance {
    // One component's update time of a step.
    struct sComponentTime {
        uint32_t mHashName = 0;
        float mSeconds = 0.0f;
    };
};

namespace Replay {

// One thing to draw in one step, with the children drawn right before and
// right after it. A packet owns its children.
class cRenderableObjectPacket {
public:
    using Children = std::vector<std::unique_ptr<cRenderableObjectPacket>>;

    cRenderableObjectPacket() = default;
    // Layer, depth and sort bias, and clones of the other's children.
    cRenderableObjectPacket(const cRenderableObjectPacket& other);
    // Takes the other's children over; layer, depth and sort bias as the copy does.
    cRenderableObjectPacket(cRenderableObjectPacket&& other) noexcept = default;
    virtual ~cRenderableObjectPacket() = default;
    // Layer and depth, and clones of the other's children (not the sort bias).
    virtual cRenderableObjectPacket& operator=(const cRenderableObjectPacket& other);

    virtual uint32_t GetTypeID() const = 0;
    // A new copy of the most derived type, children cloned; its sort bias is 0.
    virtual std::unique_ptr<cRenderableObjectPacket> clone() const = 0;

    // Packets are made and deleted by the thousand every step; their storage
    // is recycled per thread instead of going back to the heap each time.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    int32_t mLayer = 1;  // 0 background, 1 middle, 2 foreground, 3 on a level layer
    int32_t mDepth = 0;
    float mSortBias = 0.0f;
    Children mFrontChildren;
    Children mBehindChildren;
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

    sFXReplayPacket() = default;
    // The effect copied straight in (base defaults otherwise): a packet is made once per visible effect and step.
    sFXReplayPacket(const FX::FXObject& fx, uint32_t id, int32_t layer, int32_t depth) : mFXID(id), mFXObject(fx)
    {
        mLayer = layer;
        mDepth = depth;
    }
    // Value copies for the effect lists of level layers; children are cloned.
    sFXReplayPacket(const sFXReplayPacket& other) = default;
    sFXReplayPacket& operator=(const sFXReplayPacket& other);
    sFXReplayPacket(sFXReplayPacket&&) noexcept = default;
    sFXReplayPacket& operator=(sFXReplayPacket&&) = default;
    using cRenderableObjectPacket::operator=;

    uint32_t GetTypeID() const override { return kTypeID; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override;

    uint32_t mFXID = 0xFFFFFFFFu;  // id of the simulation's effect record
    FX::FXObject mFXObject;
};

// A simple animated item such as a moving platform.
struct sBasicItemReplayPacket : cRenderableObjectPacket {
    static constexpr uint32_t kTypeID = Util::HashI("basicitem");

    uint32_t GetTypeID() const override { return kTypeID; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override;

    // Bank, time and play mode are the filler's; they start at 0 so that
    // copies and comparisons of an unfilled packet are defined.
    uint32_t mBankHash = 0;
    uint32_t mAnimHash = 0;
    float mTime = 0.0f;
    int32_t mPlayMode = 0;
    Vect2 mPosition;
    float mRotation = 0.0f;
    std::string mName;
};

// Every visible splat of a step.
struct sSplatReplayPacket : cRenderableObjectPacket {
    static constexpr uint32_t kTypeID = Util::HashI("splat");
    static constexpr uint32_t kSplatBank = Util::HashI("splats");

    struct sData {
        bool operator==(const sData&) const = default;
        uint32_t mBankHash = kSplatBank;
        uint32_t mHashName = 0;
        Vect2 mPosition;
        Vect2 mScale;
        float mRotation = 0.0f;
    };

    uint32_t GetTypeID() const override { return kTypeID; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override;

    std::vector<sData> mSplats;
};

// One game item.
struct sGameItemReplayPacket : cRenderableObjectPacket {
    static constexpr uint32_t kTypeID = Util::HashI("gameitem");

    struct sGrapplee {
        uint32_t mGUID = 0xFFFFFFFFu;
        uint32_t mMyBone = 0;
        std::unique_ptr<sGameItemReplayPacket> mPacket;
    };

    sGameItemReplayPacket() = default;
    sGameItemReplayPacket(const sGameItemReplayPacket& other);
    sGameItemReplayPacket& operator=(const sGameItemReplayPacket& other);
    using cRenderableObjectPacket::operator=;

    uint32_t GetTypeID() const override { return kTypeID; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override;

    bool mGrappled = false;
    uint32_t mGrapplerGUID = 0xFFFFFFFFu;
    int32_t mGrapplerSlot = 0;  // which of the grappler's slots holds this item
    sGrapplee mGrapplees[2];
    // Fields the filler always writes start at 0 so that an unfilled packet is defined.
    uint32_t mAttributesAlias = 0;
    uint32_t mGUID = 0;
    uint32_t mAttributesHash = 0;
    uint32_t mAnimHash = 0;
    uint32_t mSkillAnimBank = 0;
    int32_t mSkinIndex = 0;
    float mTimeInState = 0.0f;
    int32_t mPlayMode = 0;
    Vect2 mPosition;
    bool mFacingRight = true;
    int32_t mPositioning = 1;  // 0 behind, 1 main, 2 front
    float mRotation = 0.0f;
    std::string mDebugText;
    std::vector<Sim::sSymbolOverride> mSymbolOverrides;
    std::vector<Sim::sColourOverride> mColourOverrides;
    Colour mSkinColour{0xFFFFFFFFu};
    int32_t mShadowKind = 0;  // 0 none, 1 floor, 2 wall
    Vect2 mShadowPosition;
    bool mHidden = false;
    std::set<uint32_t> mSelectableInventory;
    std::set<uint32_t> mSelectedItems;
    Vect2 mPounceTargetPosition;
    bool mHasPounceTarget = false;
    uint32_t mPounceTargetGUID = 0xFFFFFFFFu;
    uint32_t mLastFlashTick = 0;  // simulation time of the last flash
    float mLastFlashSubTickTime = 0.0f;
    uint32_t mLastFlashID = 0;
    std::set<uint32_t> mInvisibleSymbols;

private:
    void CopyFields(const sGameItemReplayPacket& other);
};

// Scroll and virtual-tile window of one looping level layer.
struct sLayerReplayPacket {
    // Index into the layer's tiles of a cell, or -1 when the cell is outside
    // the window or holds no tile below `tileCount`.
    int64_t GetVirtualTileIndex(int x, int y, size_t tileCount) const;

    // The layer's tile of that cell, or null. `Layer` is the level's layer
    // record, which lives above this library.
    template <class Layer>
    auto GetVirtualTile(const Layer& layer, int x, int y) const -> decltype(&layer.GetLoopTiles().GetTiles()[0])
    {
        const auto& tiles = layer.GetLoopTiles().GetTiles();
        const int64_t i = GetVirtualTileIndex(x, y, tiles.size());
        return i < 0 ? nullptr : &tiles[size_t(i)];
    }

    std::vector<int32_t> mVirtualTiles;  // row by row; negative: no tile
    Sim::sLoopOffset mLoopOffset;
    int32_t mLayerID = 0;  // the level layer's depth
    int32_t mWindowX = 0;
    int32_t mWindowY = 0;
    int32_t mWindowWidth = 0;
    int32_t mWindowHeight = 0;
};

// One step's visible state.
struct sReplayPacket {
    struct BloomScale {
        float mValue = 0.0f;
        float mMinLuminance = 0.4f;
        float mMaxLuminance = 0.5f;
    };
    // A local colour-change area.
    struct HSLMask {
        float mX = 0.0f;
        float mY = 0.0f;
        float mRadius = 0.0f;
        float mHeight = 0.0f;
    };
    // Colour grading of one level layer (layering 3) or one draw layer.
    struct HSLParams {
        enum Slot { kHue, kSaturation, kLuminance, kContrast, kBloomScale, kTintRed, kTintGreen, kTintBlue, kAlpha };
        static constexpr int kSlotCount = 9;
        float mValues[kSlotCount] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        int32_t mDepth = 0;
        int32_t mLayering = 3;
    };
    // Effects drawn with one level layer, before (behind) or after its tiles.
    struct FXLayer {
        std::vector<sFXReplayPacket> mFX;
        int32_t mLayerDepth = 0;
        bool mBehind = false;
    };
    using Renderables = std::vector<std::unique_ptr<cRenderableObjectPacket>>;

    sReplayPacket();
    sReplayPacket(const sReplayPacket& other);
    // Deep copy: the renderables are cloned, never shared.
    virtual sReplayPacket& operator=(const sReplayPacket& other);
    virtual ~sReplayPacket();
    // Resets the packet for the next step; the fields marked kept survive.
    virtual void Clear();

    const sLayerReplayPacket* FindLayerReplayPacket(int id) const;
    FXLayer* FindFXList(int depth, bool behind);
    const FXLayer* FindFXList(int depth, bool behind) const;
    // The top-level game-item packet of that GUID: main list, then behind, then front.
    const sGameItemReplayPacket* GetGameItemReplayPacket(unsigned guid) const;
    const sGameItemReplayPacket* GetGameItemReplayPacket(unsigned guid, const Renderables& list) const;
    // Appends a copy of the effect to the effect list of that layer and side.
    void AddLayerFX(const FX::FXObject& fx, unsigned id, int depth, bool behind);

    // Simulation time of the step (tick and fraction); kept by Clear.
    uint32_t mSimTick = 0;
    float mSimSubTickTime = 0.0f;
    uint32_t mSimSteps = 0;  // kept
    uint32_t mStep = 0;      // the game's step counter
    bool mValid = false;     // the renderer draws and sounds a packet only when set
    uint32_t mLevelHash = 0;
    sDebugRenderPacket mDebugRenderPacket;
    std::map<uint32_t, sDebugRenderPacket> mDebugRenderPackets;  // kept
    CameraView mCameraView;                                      // kept
    Vect2 mViewportPosition;
    Vect2 mViewportSize{1.0f, 1.0f};
    float mZoomBlur = 0.0f;
    Vect2 mZoomBlurCentre;
    float mZoomBlurSize = 0.0f;
    float mZoomBlurLerpMult = 20.0f;
    uint32_t mZoomBlurTargetGUID0 = 0xFFFFFFFFu;  // kept
    uint32_t mZoomBlurTargetGUID1 = 0xFFFFFFFFu;  // kept
    BloomScale mBackgroundBloomScale;             // kept
    std::vector<HSLMask> mHSLMasks;               // kept
    float mHDRMultiplier = 1.0f;
    float mHDRStdDev = 1.0f;
    float mFlickerAlpha = 0.0f;
    float mFade = 0.0f;
    float mMinHealthFraction = 1.0f;
    std::vector<HSLParams> mHSLParams;
    uint32_t mFlashTick = 0xFFFFFFFFu;
    uint32_t mFlashLength = 5;
    float mSimUpdateSeconds = 0.0f;
    float mSaveSeconds = 0.0f;
    std::vector<sFramePerformance::sComponentTime> mComponentTimes;
    std::vector<sLayerReplayPacket> mLayerPackets;
    std::vector<FXLayer> mFXLayers;
    Renderables mBehindRenderables;
    Renderables mRenderables;
    Renderables mFrontRenderables;
};

struct sDraskReplayPacket : sReplayPacket {};

}  // namespace Replay
