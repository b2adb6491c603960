#include "sim_presentation/layer_state_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/log.h"
#include "level/level_data.h"
#include "presentation/replay_packet.h"
#include "sim/simulation.h"

namespace {

using LoopTile = Sim::LoopLayerTiles::LoopTile;

// Whole cells in a scrolled remainder, toward zero and within the int32 range.
int64_t WholeCells(float cells)
{
    if (std::isnan(cells)) return 0;
    const double clamped =
        std::clamp(static_cast<double>(std::trunc(cells)), double(std::numeric_limits<int32_t>::min()),
                   double(std::numeric_limits<int32_t>::max()));
    return static_cast<int64_t>(clamped);
}

int32_t SaturatingAdd(int32_t a, int64_t b)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{a} + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool SameRect(const cRectangleI& a, const cRectangleI& b)
{
    return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight;
}

bool IsFinite(const Vect2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

bool LayerStateManager::LayerState::VirtualTileContainer::IsConsistent() const
{
    return mRect.mWidth >= 0 && mRect.mHeight >= 0 && mTiles.size() == size_t(int64_t{mRect.mWidth} * mRect.mHeight);
}

LayerStateManager::LayerState::LayerState(const Sim::LevelLayer& layer) : mLayer(&layer)
{
    const Sim::LoopLayerTiles& tiles = layer.GetLoopTiles();
    const int32_t start = tiles.GetStartTileIndex();
    if (start >= 0 && size_t(start) < tiles.GetTiles().size()) {
        mStartTile = start;
    } else if (start != kEmpty) {
        db::Log(db::GAME_ID, "LayerStateManager: layer %d starts from tile %d of %zu; it starts empty", layer.mDepth,
                start, tiles.GetTiles().size());
    }
    mRand.SetSeed(kRandState);
    mContainers[1].mRect = CalculateWindow();
    GenerateVirtualTiles(mContainers[1], mContainers[0]);
    mLiveIndex = 1;
    mScratchIndex = 0;
}

void LayerStateManager::LayerState::SetSpeed(const Vect2& velocity, float duration)
{
    if (duration <= 0.0f) {
        // A change that applies at once also ends a running one, which would
        // otherwise overwrite it on the next step.
        mSpeed = velocity;
        mSpeedEnvelope.mPoints.clear();
        mSpeedBlendTime = 0.0f;
        mSpeedBlendDuration = 0.0f;
        return;
    }
    mSpeedEnvelope.mPoints = {{0.0f, mSpeed}, {1.0f, velocity}};
    mSpeedBlendTime = 0.0f;
    mSpeedBlendDuration = duration;
}

cRectangleI LayerStateManager::LayerState::CalculateWindow()
{
    const Sim::LoopLayerTiles& tiles = mLayer->GetLoopTiles();
    cRectangleI rect = tiles.CalculateBounds(Vect2::Empty, mLayer->GetSize(), mLoopOffset);
    switch (tiles.GetTileFormation()) {
        case 0:
            rect.mY = 0;
            rect.mHeight = 1;
            break;
        case 1:
            rect.mX = 0;
            rect.mWidth = 1;
            break;
        default:
            break;
    }
    const bool refused = int64_t{rect.mWidth} * rect.mHeight > kMaxWindowCells;
    if (refused && !mWindowRefused) {
        db::Log(db::GAME_ID, "LayerStateManager: layer %d would lay out %d x %d tiles (at most %lld); it stays empty",
                mLayer->mDepth, rect.mWidth, rect.mHeight, static_cast<long long>(kMaxWindowCells));
    }
    mWindowRefused = refused;
    if (refused) rect.mWidth = rect.mHeight = 0;
    return rect;
}

void LayerStateManager::LayerState::Update(float dt)
{
    if (!mSpeedEnvelope.mPoints.empty()) {
        mSpeedBlendTime += dt;
        const float u = mSpeedBlendTime / mSpeedBlendDuration;
        mSpeed = mSpeedEnvelope.GetValue(std::min(u, 1.0f));
        // Only the end of the blend ends it: a step of no time at its start
        // must not drop the change.
        if (u >= 1.0f) {
            mSpeedEnvelope.mPoints.clear();
            mSpeedBlendTime = 0.0f;
            mSpeedBlendDuration = 0.0f;
        }
    }

    const Vect2 size = mLayer->GetLoopTiles().GetTileSize();
    mLoopOffset.remainder.x += dt * mSpeed.x;
    mLoopOffset.remainder.y += dt * mSpeed.y;
    // A tile size that is not positive gives no window, so nothing to scroll.
    if (size.x > 0.0f && std::isfinite(size.x)) {
        const int64_t n = WholeCells(mLoopOffset.remainder.x / size.x);
        mLoopOffset.x = SaturatingAdd(mLoopOffset.x, n);
        mLoopOffset.remainder.x = mLoopOffset.remainder.x - static_cast<float>(n) * size.x;
    }
    if (size.y > 0.0f && std::isfinite(size.y)) {
        const int64_t n = WholeCells(mLoopOffset.remainder.y / size.y);
        mLoopOffset.y = SaturatingAdd(mLoopOffset.y, n);
        mLoopOffset.remainder.y = mLoopOffset.remainder.y - static_cast<float>(n) * size.y;
    }

    const cRectangleI window = CalculateWindow();
    if (SameRect(window, mContainers[mLiveIndex].mRect)) return;
    VirtualTileContainer& scratch = mContainers[mScratchIndex];
    scratch.mRect = window;
    GenerateVirtualTiles(scratch, mContainers[mLiveIndex]);
    std::swap(mLiveIndex, mScratchIndex);
}

const std::vector<int32_t>& LayerStateManager::LayerState::GetFillOrder(int32_t width, int32_t height, int32_t seedX,
                                                                        int32_t seedY)
{
    for (const FillOrder& order : mFillOrders) {
        if (order.mWidth == width && order.mHeight == height && order.mSeedX == seedX && order.mSeedY == seedY)
            return order.mCells;
    }

    // A depth-first walk from the seed: the last cell added is decided next,
    // after adding its undecided neighbours that are not waiting yet, in the
    // order +x, -x, +y, -y.
    enum : uint8_t { kUntouched, kWaiting, kDecided };
    const size_t count = size_t(width) * size_t(height);
    mCellMarks.assign(count, kUntouched);
    std::vector<int32_t> cells;
    cells.reserve(count);
    mPending.clear();
    mPending.push_back({seedX, seedY, kUndecided});
    mCellMarks[size_t(seedY) * size_t(width) + size_t(seedX)] = kWaiting;
    while (!mPending.empty()) {
        const VirtualTile cell = mPending.back();
        mPending.pop_back();
        const int32_t neighbours[4][2] = {
            {cell.x + 1, cell.y}, {cell.x - 1, cell.y}, {cell.x, cell.y + 1}, {cell.x, cell.y - 1}};
        for (const auto& n : neighbours) {
            if (n[0] < 0 || n[0] >= width || n[1] < 0 || n[1] >= height) continue;
            uint8_t& mark = mCellMarks[size_t(n[1]) * size_t(width) + size_t(n[0])];
            if (mark != kUntouched) continue;
            mark = kWaiting;
            mPending.push_back({n[0], n[1], kUndecided});
        }
        const size_t index = size_t(cell.y) * size_t(width) + size_t(cell.x);
        mCellMarks[index] = kDecided;
        cells.push_back(int32_t(index));
    }

    if (mFillOrders.size() < kMaxFillOrders) {
        mFillOrders.push_back({width, height, seedX, seedY, std::move(cells)});
        return mFillOrders.back().mCells;
    }
    FillOrder& slot = mFillOrders[mNextFillOrder];
    mNextFillOrder = (mNextFillOrder + 1) % kMaxFillOrders;
    slot = {width, height, seedX, seedY, std::move(cells)};
    return slot.mCells;
}

int32_t LayerStateManager::LayerState::ChooseTile(const VirtualTileContainer& target,
                                                  const VirtualTileContainer* previous, int64_t x, int64_t y)
{
    // A neighbour constrains with its decided tile, else with what the
    // previous window had there; elsewhere it does not constrain.
    auto neighbour = [&](int64_t nx, int64_t ny) -> int32_t {
        if (target.Contains(nx, ny)) {
            const int32_t v = target.At(nx, ny);
            if (v != kUndecided) return v;
        }
        if (previous && previous->Contains(nx, ny)) return previous->At(nx, ny);
        return kUndecided;
    };
    const std::vector<LoopTile>& tiles = mLayer->GetLoopTiles().GetTiles();
    auto tileOf = [&](int32_t v) -> const LoopTile& {
        return v >= 0 && size_t(v) < tiles.size() ? tiles[size_t(v)] : LoopTile::kEmptyTile;
    };
    const int32_t right = neighbour(x + 1, y);
    const int32_t left = neighbour(x - 1, y);
    const int32_t up = neighbour(x, y + 1);
    const int32_t down = neighbour(x, y - 1);

    mCandidates.clear();
    int64_t sum = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const LoopTile& t = tiles[i];
        if (right != kUndecided && (t.mEdgePosX == 0 || t.mEdgePosX != tileOf(right).mEdgeNegX)) continue;
        if (left != kUndecided && (t.mEdgeNegX == 0 || t.mEdgeNegX != tileOf(left).mEdgePosX)) continue;
        if (up != kUndecided && (t.mEdgePosY == 0 || t.mEdgePosY != tileOf(up).mEdgeNegY)) continue;
        if (down != kUndecided && (t.mEdgeNegY == 0 || t.mEdgeNegY != tileOf(down).mEdgePosY)) continue;
        mCandidates.push_back(int32_t(i));
        sum += t.mWeight;
    }

    // One draw per cell, candidates or not: trunc((sum + 1) * word / (2^32 - 5)).
    const int32_t hi = static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min() + 1, std::numeric_limits<int32_t>::max() - 1));
    int64_t r = mRand.GetInt(0, hi);
    for (const int32_t candidate : mCandidates) {
        r -= tiles[size_t(candidate)].mWeight;
        if (r <= 0) return candidate;
    }
    return kEmpty;
}

void LayerStateManager::LayerState::GenerateVirtualTiles(VirtualTileContainer& target,
                                                         const VirtualTileContainer& previous)
{
    const int32_t width = std::max(target.mRect.mWidth, 0);
    const int32_t height = std::max(target.mRect.mHeight, 0);
    target.mTiles.assign(size_t(width) * size_t(height), kUndecided);
    if (width == 0 || height == 0) return;

    // Only cells that lie in both windows count as an overlap: rectangles
    // that meet on one axis alone share none.
    const VirtualTileContainer* kept = previous.IsConsistent() && !previous.mTiles.empty() ? &previous : nullptr;
    cRectangleI overlap;
    const bool overlaps =
        kept && target.mRect.GetIntersection(previous.mRect, overlap) && overlap.mWidth > 0 && overlap.mHeight > 0;

    int32_t seedX = 0;
    int32_t seedY = 0;
    if (overlaps) {
        seedX = overlap.mX - target.mRect.mX;
        seedY = overlap.mY - target.mRect.mY;
        // The overlap keeps the previous tiles. Reading a kept cell gives the
        // same value whether it was decided before or not, so copying them
        // all first leaves every choice as it would be in fill order.
        for (int32_t row = 0; row < overlap.mHeight; ++row) {
            const int64_t y = int64_t{overlap.mY} + row;
            const int32_t* from = &previous.mTiles[size_t((y - previous.mRect.mY) * previous.mRect.mWidth +
                                                          (overlap.mX - previous.mRect.mX))];
            int32_t* to = &target.mTiles[size_t((y - target.mRect.mY) * width + seedX)];
            std::memcpy(to, from, size_t(overlap.mWidth) * sizeof(int32_t));
        }
    } else {
        target.mTiles[0] = mStartTile;
    }

    // Cells still undecided are chosen in fill order; a kept cell that the
    // previous window had left undecided is chosen too.
    const std::vector<int32_t>& order = GetFillOrder(width, height, seedX, seedY);
    for (const int32_t index : order) {
        int32_t& cell = target.mTiles[size_t(index)];
        if (cell != kUndecided) continue;
        const int64_t x = int64_t{target.mRect.mX} + index % width;
        const int64_t y = int64_t{target.mRect.mY} + index / width;
        cell = ChooseTile(target, kept, x, y);
    }
}

void LayerStateManager::LayerState::FillPacket(Replay::sLayerReplayPacket& packet) const
{
    const VirtualTileContainer& live = GetLiveWindow();
    packet.mVirtualTiles = live.mTiles;
    packet.mWindowX = live.mRect.mX;
    packet.mWindowY = live.mRect.mY;
    packet.mWindowWidth = live.mRect.mWidth;
    packet.mWindowHeight = live.mRect.mHeight;
    packet.mLoopOffset = mLoopOffset;
    packet.mLayerID = mLayer->mDepth;
}

LayerStateManager::LayerStateManager(const Sim::cSimulation& simulation)
    : mSimulation(&simulation), mLevelData(simulation.GetLevelData())
{
    if (!mLevelData) return;
    for (const Sim::LevelLayer& layer : mLevelData->mLayers) {
        if (layer.GetLoopTiles().IsEmpty()) continue;
        mLayers.push_back(std::make_unique<LayerState>(layer));
    }
}

LayerStateManager::~LayerStateManager() = default;

void LayerStateManager::Execute(const sPresentationEvent& event)
{
    for (const std::unique_ptr<LayerState>& layer : mLayers) {
        if (layer->GetDepth() != event.mLayerDepth) continue;
        if (!IsFinite(event.mLayerVelocity) || std::isnan(event.mLayerDuration)) {
            db::Log(db::GAME_ID, "LayerStateManager: ignored a speed change of layer %d that is not a number",
                    event.mLayerDepth);
            return;
        }
        layer->SetSpeed(event.mLayerVelocity, event.mLayerDuration);
        return;
    }
}

void LayerStateManager::Update(float dt)
{
    for (const std::unique_ptr<LayerState>& layer : mLayers) layer->Update(dt);
}

void LayerStateManager::SaveToPacket(Replay::sReplayPacket& packet) const
{
    for (const std::unique_ptr<LayerState>& layer : mLayers) {
        packet.mLayerPackets.emplace_back();
        layer->FillPacket(packet.mLayerPackets.back());
    }
}
