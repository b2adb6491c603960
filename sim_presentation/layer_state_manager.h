#pragma once

// Scroll state and tile windows of the level's looping layers. A looping
// layer holds a small set of tiles that is laid out endlessly: each cell of
// the window on screen gets a tile whose edge codes fit its neighbours, chosen
// by weight from the layer's own deterministic generator, so a level lays out
// the same on every run. Cells that stay in view keep their tiles.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/geometry/keyframed_envelope.h"
#include "foundation/geometry/rectangle.h"
#include "foundation/maths.h"
#include "level/level_layer.h"
#include "presentation/presentation_manager.h"
#include "foundation/deterministic_rand.h"

namespace Replay {
struct sReplayPacket;
struct sLayerReplayPacket;
}  // namespace Replay

namespace Sim {
class LevelData;
class cSimulation;
}  // namespace Sim

class LayerStateManager : public cPresentationLayerStates {
public:
    class LayerState {
    public:
        // Cell values: a tile index, or one of these.
        static constexpr int32_t kEmpty = -1;
        static constexpr int32_t kUndecided = -2;
        static constexpr uint32_t kRandState = 10000;
        // Larger windows are data errors (a tile far smaller than the layer).
        static constexpr int64_t kMaxWindowCells = int64_t{1} << 18;

        struct VirtualTile {
            int32_t x = 0;
            int32_t y = 0;
            int32_t tile = kUndecided;
        };

        struct VirtualTileContainer {
            bool Contains(int64_t x, int64_t y) const
            {
                return x >= mRect.mX && x < int64_t{mRect.mX} + mRect.mWidth && y >= mRect.mY &&
                       y < int64_t{mRect.mY} + mRect.mHeight;
            }
            // The value of a cell that Contains.
            int32_t At(int64_t x, int64_t y) const
            {
                return mTiles[size_t((y - mRect.mY) * mRect.mWidth + (x - mRect.mX))];
            }
            // Whether mTiles holds width * height values.
            bool IsConsistent() const;

            cRectangleI mRect;
            std::vector<int32_t> mTiles;  // row after row, each row left to right
        };

        explicit LayerState(const Sim::LevelLayer& layer);
        LayerState(const LayerState&) = delete;
        LayerState& operator=(const LayerState&) = delete;

        // Over `duration` seconds, or at once when it is 0 or less.
        void SetSpeed(const Vect2& velocity, float duration);
        void Update(float dt);
        // Fills every cell of `target`'s rectangle, keeping the tiles of the
        // cells that `previous` holds.
        void GenerateVirtualTiles(VirtualTileContainer& target, const VirtualTileContainer& previous);
        // The window at the current offset, by the layer's tile formation.
        cRectangleI CalculateWindow();
        void FillPacket(Replay::sLayerReplayPacket& packet) const;

        const VirtualTileContainer& GetLiveWindow() const { return mContainers[mLiveIndex]; }
        int32_t GetDepth() const { return mLayer->mDepth; }

        const Sim::LevelLayer* mLayer;
        VirtualTileContainer mContainers[2];
        int mLiveIndex = 0;
        int mScratchIndex = 1;
        std::vector<VirtualTile> mPending;
        std::vector<int32_t> mCandidates;
        Util::KeyframedEnvelope<Vect2> mSpeedEnvelope;
        float mSpeedBlendTime = 0.0f;
        float mSpeedBlendDuration = 0.0f;
        Vect2 mSpeed;
        Sim::LoopLayerTiles::LoopOffset mLoopOffset;
        cDeterministicRand mRand;

    private:
        // The order in which a window is filled depends only on its size and
        // on where its seed lies, not on the tiles, so it is computed once
        // and the cells a window keeps are copied in bulk.
        struct FillOrder {
            int32_t mWidth, mHeight, mSeedX, mSeedY;
            std::vector<int32_t> mCells;  // cell indexes in the order they are decided
        };
        static constexpr size_t kMaxFillOrders = 4;

        const std::vector<int32_t>& GetFillOrder(int32_t width, int32_t height, int32_t seedX, int32_t seedY);
        int32_t ChooseTile(const VirtualTileContainer& target, const VirtualTileContainer* previous, int64_t x,
                           int64_t y);

        int32_t mStartTile = kEmpty;
        bool mWindowRefused = false;
        std::vector<FillOrder> mFillOrders;
        size_t mNextFillOrder = 0;
        std::vector<uint8_t> mCellMarks;
    };

    // One state per looping layer of the simulation's level, in level order.
    explicit LayerStateManager(const Sim::cSimulation& simulation);
    ~LayerStateManager() override;
    LayerStateManager(const LayerStateManager&) = delete;
    LayerStateManager& operator=(const LayerStateManager&) = delete;

    // Changes the speed of the first layer of the "OnLoopLayer" event's depth.
    void Execute(const sPresentationEvent& loopLayerEvent) override;
    void Update(float dt) override;
    // Appends one layer packet per looping layer.
    void SaveToPacket(Replay::sReplayPacket& packet) const override;

    const std::vector<std::unique_ptr<LayerState>>& GetLayers() const { return mLayers; }

private:
    const Sim::cSimulation* mSimulation;
    // The states point into the level's layers; this keeps them alive.
    std::shared_ptr<const Sim::LevelData> mLevelData;
    std::vector<std::unique_ptr<LayerState>> mLayers;
};
