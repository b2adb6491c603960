#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/log.h"
#include "foundation/memory_manager.h"
#include "foundation/threads.h"
#include "net/network.h"
#include "render/anim_renderer.h"
#include "render/character_viz.h"
#include "render/item_viz.h"
#include "sim_triggers/checkpoint.h"

std::atomic<unsigned long> RenderThreadID{0};

namespace Rendering {

bool gSandboxView = false;

namespace {

// Main-thread jobs get at most this much of each frame.
constexpr double kMainThreadJobBudget = 1.0 / 30.0;
constexpr uint32_t kRendererNone = 0xFFFFFFFFu;
constexpr int kHSLMaskSlots = 6;
constexpr int kItemOnlyDepthCount = 0x8000;
constexpr unsigned kCompareAlways = 7;
constexpr int kMatrixView = 1;
constexpr int kMatrixWorld = 2;
constexpr uint32_t kGlobalsBank = Util::HashI("globals");

// A level layer's parallax factor and id (its depth, which also picks its level filter).
float LayerFactor(const Sim::LevelLayer& layer)
{
    return layer.mDistance;
}
int LayerId(const Sim::LevelLayer& layer)
{
    return layer.mDepth;
}

Mat4 Translation(float x, float y, float z)
{
    Mat4 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// Runs `grid(grid, offset)` on the layer's own grid and, with a layer packet,
// on every looping tile shown in the rectangle [min, max].
template <class GridVisit>
void WalkLayer(const Sim::LevelLayer& layer, const Replay::sLayerReplayPacket* layerPacket, const Vect2& min,
               const Vect2& max, const Vect2& shift, const Vect2& scale, GridVisit&& grid)
{
    grid(layer.GetDetails(), Vect2(0, 0));
    if (!layerPacket) return;
    const Sim::LoopLayerTiles& tiles = layer.GetLoopTiles();
    const Vect2 layerMin((min.x - shift.x) / scale.x, (min.y - shift.y) / scale.y);
    const Vect2 layerMax((max.x - shift.x) / scale.x, (max.y - shift.y) / scale.y);
    const Sim::sLoopOffset& loop = layerPacket->mLoopOffset;
    const cRectangleI bounds = tiles.CalculateBounds(layerMin, layerMax, loop);
    // Cells outside the packet's window have no tile: the walk never leaves it,
    // however small the tiles or wide the rectangle.
    const int64_t c0 = std::max<int64_t>(bounds.mX, layerPacket->mWindowX);
    const int64_t r0 = std::max<int64_t>(bounds.mY, layerPacket->mWindowY);
    const int64_t c1 = std::min<int64_t>(int64_t(bounds.mX) + bounds.mWidth,
                                         int64_t(layerPacket->mWindowX) + std::max(layerPacket->mWindowWidth, 0));
    const int64_t r1 = std::min<int64_t>(int64_t(bounds.mY) + bounds.mHeight,
                                         int64_t(layerPacket->mWindowY) + std::max(layerPacket->mWindowHeight, 0));
    const Vect2 tileSize = tiles.GetTileSize();
    for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            const auto* tile = layerPacket->GetVirtualTile(layer, int(c), int(r));
            if (!tile) continue;
            const Vect2 offset(float(c - loop.x) * tileSize.x - loop.remainder.x,
                               float(r - loop.y) * tileSize.y - loop.remainder.y);
            grid(tile->mGrid, offset);
        }
    }
}

bool ViewIsEmpty(const CameraView& view)
{
    return view.m_size.x * view.m_size.x + view.m_size.y * view.m_size.y == 0.0f;
}

}  // namespace

cRenderer::cRenderer(float stepsPerSecond, GraphicsPort* graphics, StatusIconClock clock, SoundPort* sound)
    : mGraphics(graphics),
      mSound(sound),
      mStepsPerSecond(stepsPerSecond),
      mRenderBatch(2048, graphics),
      mStatusIcons(std::make_unique<StatusIconRenderer>(graphics, std::move(clock)))
{
    mSavingIcon = mStatusIcons->CreateStatusIcon(kGlobalsBank, Util::HashI("saving_icon"), false);
    mLoadingIcon = mStatusIcons->CreateStatusIcon(kGlobalsBank, Util::HashI("loading_icon"), false);
    mDisconnectedIcon = mStatusIcons->CreateStatusIcon(kGlobalsBank, Util::HashI("disconnected_icon"), true);
    MemoryManager::RegisterSOAOverflowCallback([] {});
    ResetRenderElementGroups();
}

cRenderer::~cRenderer()
{
    mStatusIcons->DeleteStatusIcon(mDisconnectedIcon);
    mDisconnectedIcon = nullptr;
    mStatusIcons->DeleteStatusIcon(mSavingIcon);
    mSavingIcon = nullptr;
    mStatusIcons->DeleteStatusIcon(mLoadingIcon);
    mLoadingIcon = nullptr;
    mStatusIcons.reset();
    mDebugViz.reset();
    mRenderElementGroups.clear();
    MemoryManager::ClearSOAOverflowCallback();
}

void cRenderer::ResetRenderElementGroups()
{
    mRenderElementGroups.clear();
    mRenderElementGroups.reserve(kRenderElementGroups);
}

void cRenderer::Initialize()
{
    mMessageQueue.AddListener([this](const sMessage& message) { OnMessage(message); });
    CreateViz();
    G().AcquireThreadOwnership();
    // Before any animation draws.
    if (Animation::cAnimationManager* animations = Animation::cAnimationManager::s_instance)
        Viz::cAnimRenderer::InstallDrawHooks(*animations, mGraphics);
}

void cRenderer::SetDebugRendering(bool on)
{
    mDebugRendering = on;
    if (mDebugViz) mDebugViz->mEnabled = on;
}

void cRenderer::RegisterRenderCallback(uint32_t typeHash, RenderCallback callback)
{
    mRenderCallbacks[typeHash] = std::move(callback);
}

void cRenderer::RegisterDebugRenderCallback(uint32_t typeHash, RenderCallback callback)
{
    mDebugRenderCallbacks[typeHash] = std::move(callback);
}

void cRenderer::SetHUDHooks(std::function<void(float)> update, std::function<void(float)> render)
{
    mUpdateHUD = std::move(update);
    mRenderHUD = std::move(render);
}

int cRenderer::Update(float dt, const Replay::sReplayPacket* packet)
{
    mMessageQueue.ProcessMessages();
    unsigned long expected = 0;
    RenderThreadID.compare_exchange_strong(expected, cThread::GetCurrentThreadID());
    if (Net::Network::s_instance) Net::Network::s_instance->Update(double(dt));
    S().Update(dt, mLastCameraView.GetCentre(), mLastCameraView.m_size);
    if (mUpdateHUD) mUpdateHUD(dt);

    GraphicsPort& g = G();
    if (g.GetStatus() == 1) return 1;
    g.BeginScene();
    if (packet && !mRenderingSuspended && packet->mValid) {
        RenderPacket(packet);
        SonifyPacket(packet);
    } else {
        g.ClearColour(0, 0, 0, 0);
    }
    if (mRenderHUD) mRenderHUD(dt);
    g.SetViewport(Vect2(0, 0), Vect2(1, 1), 0, 1);
    mStatusIcons->Render();
    g.EndScene();
    if (ThreadManager::i()) ThreadManager::i()->ProcessJobs(kMainThreadJobBudget, THREAD_TYPE_MAIN);
    g.UpdateTextures();
    g.PresentBackbuffer();
    return 0;
}

void cRenderer::RenderPacket(const Replay::sReplayPacket* packet)
{
    GraphicsPort& g = G();
    CameraView view = packet->mCameraView;
    view.m_position = view.m_position + mDebugCameraOffset;
    view.m_size = view.m_size * mDebugCameraZoom;
    const bool emptyView = ViewIsEmpty(view);

    RendererContext ctx;
    ctx.mSelectedItem = mSelectedItem;
    ctx.mSelectedFX = mSelectedFX;
    ctx.mDebugRendering = mDebugRendering;
    ctx.mPacket = packet;
    ctx.mCameraView = &view;
    ctx.mViewportPosition = packet->mViewportPosition;
    ctx.mViewportSize = packet->mViewportSize;
    // A zero-size view has no screen coordinates: the centre stays at 0.
    if (!emptyView) {
        ctx.mZoomBlurCentre = Vect2((packet->mZoomBlurCentre.x - view.m_position.x) / view.m_size.x,
                                    1.0f - (packet->mZoomBlurCentre.y - view.m_position.y) / view.m_size.y);
    }
    ctx.mLeft = -640.0f * packet->mViewportSize.x;
    ctx.mTop = 360.0f * packet->mViewportSize.y;
    ctx.mRight = 640.0f * packet->mViewportSize.x;
    ctx.mBottom = -360.0f * packet->mViewportSize.y;

    g.UploadViewTransform(view.m_position, view.m_size, float(mScreenWidth), float(mScreenHeight));
    mLastCameraView = view;
    g.SetBloomVariables(packet->mHDRMultiplier, packet->mHDRStdDev);
    g.SetZoomBlurVariables(ctx.mZoomBlurCentre, packet->mZoomBlurSize, packet->mZoomBlurLerpMult, packet->mZoomBlur);

    Vect4 slots[kHSLMaskSlots] = {};
    if (!emptyView && !packet->mHSLMasks.empty()) {
        std::vector<Replay::sReplayPacket::HSLMask> masks = packet->mHSLMasks;
        const Vect2 centre = view.GetCentre();
        std::sort(masks.begin(), masks.end(), [&](const auto& a, const auto& b) {
            const float da = (a.mX - centre.x) * (a.mX - centre.x) + (a.mY - centre.y) * (a.mY - centre.y);
            const float db = (b.mX - centre.x) * (b.mX - centre.x) + (b.mY - centre.y) * (b.mY - centre.y);
            return da < db;
        });
        int used = 0;
        for (const auto& m : masks) {
            if (!(m.mRadius > 0.0f) || used >= kHSLMaskSlots) continue;
            slots[used++] =
                Vect4((m.mX - view.m_position.x) / view.m_size.x, (m.mY - view.m_position.y) / view.m_size.y,
                      m.mRadius / view.m_size.y, m.mHeight / view.m_size.y);
        }
    }
    g.SetHSLMaskSettings(slots, kHSLMaskSlots);

    std::shared_ptr<Sim::LevelData> level = mLevelData ? mLevelData(packet->mLevelHash) : nullptr;
    if (level && !emptyView) {
        const bool full = packet->mFade < 1.0f && packet->mViewportSize.x != 0.0f && packet->mViewportSize.y != 0.0f;
        if (full)
            RenderFullFrame(ctx, packet, *level, view);
        else
            RenderPrefetchFrame(ctx, packet, *level, view);
    } else {
        RenderItemOnlyFrame(ctx, packet);
    }

    g.SetCurrentDepth(1, 2);
    if (ctx.mDebugRendering) {
        if (mDebugViz) {
            int depth = 1;
            mDebugViz->Render(ctx, depth, 2);
        }
        DebugRenderItems(ctx, packet->mBehindRenderables);
        DebugRenderItems(ctx, packet->mRenderables);
        DebugRenderItems(ctx, packet->mFrontRenderables);
    }
    g.LoadPredictedTextures(mPredictedTextures);
    mPredictedTextures.clear();
}

template <bool Foreground>
void cRenderer::RenderLevels(const RendererContext& ctx, const Replay::sReplayPacket* packet,
                             const Sim::LevelData& level, int& depthCounter, int total)
{
    const Vect2 levelSize(float(level.mWidth) * 64.0f, float(level.mHeight) * 64.0f);
    for (const Sim::LevelLayer& layer : level.mLayers) {
        if (!IsPlayPlane(LayerFactor(layer)) || (LayerId(layer) > 0) != Foreground) continue;
        G().SetCurrentDepth(depthCounter, total);
        ++depthCounter;
        RenderLayer(ctx, packet, layer, packet->mCameraView, levelSize);
    }
}

template <bool Foreground>
void cRenderer::RenderLevelsZPrepass(const Replay::sReplayPacket* packet, const Sim::LevelData& level,
                                     int& depthCounter, int total)
{
    const Vect2 levelSize(float(level.mWidth) * 64.0f, float(level.mHeight) * 64.0f);
    for (auto it = level.mLayers.rbegin(); it != level.mLayers.rend(); ++it) {
        if (!IsPlayPlane(LayerFactor(*it)) || (LayerId(*it) > 0) != Foreground) continue;
        G().SetCurrentDepth(depthCounter, total);
        --depthCounter;
        RenderLayerZPrepass(packet, *it, packet->mCameraView, levelSize);
    }
}

void cRenderer::RenderFullFrame(const RendererContext& ctx, const Replay::sReplayPacket* packet,
                                const Sim::LevelData& level, const CameraView&)
{
    GraphicsPort& g = G();
    g.SetProjectionMatrix(ctx.mLeft, ctx.mTop, ctx.mRight, ctx.mBottom, 1, 0);
    g.BeginBloom();
    g.SetViewport(packet->mViewportPosition, packet->mViewportSize, 0, 1);

    const int d1 = GetRenderableItemsDepth(packet->mBehindRenderables);
    const int d2 = GetRenderableItemsDepth(packet->mRenderables);
    const int d3 = GetRenderableItemsDepth(packet->mFrontRenderables);
    const int total = d1 + d2 + d3 + int(level.mLayers.size());
    const Vect2 levelSize(float(level.mWidth) * 64.0f, float(level.mHeight) * 64.0f);
    const CameraView& packetView = packet->mCameraView;
    const auto& layers = level.mLayers;

    // Depth first, front to back; every layer and item keeps its value in the colour pass.
    int counter = total - 1;
    g.EnableZPrepass();
    g.ZLevelTile_Begin();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!IsForegroundLayer(LayerFactor(*it))) continue;
        g.SetCurrentDepth(counter--, total);
        RenderLayerZPrepass(packet, *it, packetView, levelSize);
    }
    counter -= d3;
    RenderLevelsZPrepass<true>(packet, level, counter, total);
    counter -= d2;
    RenderLevelsZPrepass<false>(packet, level, counter, total);
    counter -= d1;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!IsBackgroundLayer(LayerFactor(*it))) continue;
        g.SetCurrentDepth(counter--, total);
        RenderLayerZPrepass(packet, *it, packetView, levelSize);
    }
    g.ZLevelTile_End();
    g.DisableZPrepass();

    counter = 0;
    g.EnableZPostpass();
    for (const Sim::LevelLayer& layer : layers) {
        if (!IsBackgroundLayer(LayerFactor(layer))) continue;
        g.SetCurrentDepth(counter++, total);
        RenderLayer(ctx, packet, layer, packetView, levelSize);
    }
    RenderItems(ctx, packet->mBehindRenderables, counter, total);
    RenderLevels<false>(ctx, packet, level, counter, total);
    RenderItems(ctx, packet->mRenderables, counter, total);
    RenderLevels<true>(ctx, packet, level, counter, total);
    RenderItems(ctx, packet->mFrontRenderables, counter, total);
    for (const Sim::LevelLayer& layer : layers) {
        if (!IsForegroundLayer(LayerFactor(layer))) continue;
        g.SetCurrentDepth(counter++, total);
        RenderLayer(ctx, packet, layer, packetView, levelSize);
    }

    g.SetViewport(Vect2(0, 0), packet->mViewportSize, 0, 1);
    const Mat4 identity;
    const Mat4 screen = Translation(-640.0f, -360.0f, 0.0f);
    g.Submit_Batch();
    g.PushMatrix(kMatrixWorld, identity);
    g.PushMatrix(kMatrixView, screen);
    g.DisableZPostpass();
    g.EndBloom();
    g.SetProjectionMatrix(ctx.mLeft, ctx.mTop, ctx.mRight, ctx.mBottom, 1, 0);
    g.PopMatrix(kMatrixWorld);
    g.PopMatrix(kMatrixView);
    g.ProcessDisplacements();
    g.PushMatrix(kMatrixWorld, identity);
    g.PushMatrix(kMatrixView, screen);

    if (packet->mZoomBlurSize > 0.0f) {
        g.SetWaitFlipCount(2);
        g.ProcessZoomBlur(ctx.mZoomBlurCentre, packet->mZoomBlurSize);
        g.SetBlendMode(1);
        g.RenderOverlay(200, 1000, 125, 595, packet->mZoomBlurSize, Util::HashI("zoom blur"), Util::HashI("zoom blur"));
        g.Submit_Batch();
    } else {
        g.SetWaitFlipCount(1);
    }
    RenderOverlays(packet);
    g.PopMatrix(kMatrixWorld);
    g.PopMatrix(kMatrixView);
}

void cRenderer::RenderOverlays(const Replay::sReplayPacket* packet)
{
    GraphicsPort& g = G();
    // Signed: a flash tick after the sim tick (or "none", all bits set) never shows.
    const int64_t ticks = int64_t(packet->mSimTick) - int64_t(packet->mFlashTick);
    const float period = mStepsPerSecond > 0.0f ? 1.0f / mStepsPerSecond : 0.0f;
    const float elapsed = float(ticks) * (60.0f * period);
    const float length = float(packet->mFlashLength);
    const bool flash = ticks >= 0 && elapsed >= 0.0f && elapsed < length;
    const float health = packet->mMinHealthFraction;
    const Vect2 screenMin(0, 0), screenMax(1280, 720);
    if (flash) {
        float base = 0.0f, range = 1.0f;
        if (health < 0.5f) {
            base = (0.5f - health) * 2.0f;
            range = 1.0f - base;
        }
        const float a = std::clamp(1.0f - elapsed / length, 0.0f, 1.0f) * range + base;
        g.SetBlendMode(2);
        g.Submit_TexturedQuadAA(screenMin, screenMax, {1, 1, 1, a}, kGlobalsBank, Util::HashI("bloodoverlay"));
        g.Submit_Batch();
    } else if (health < 0.5f) {
        g.SetBlendMode(1);
        g.Submit_TexturedQuadAA(screenMin, screenMax, {1, 1, 1, (0.5f - health) * 2.0f}, kGlobalsBank,
                                Util::HashI("redhalooverlay"));
        g.Submit_Batch();
    } else if (packet->mFlickerAlpha > 0.0f) {
        g.SetBlendMode(1);
        g.RenderOverlay(295, 1056, 223, 503, packet->mFlickerAlpha, kGlobalsBank, Util::HashI("halooverlay"));
        g.Submit_Batch();
    }
    if (packet->mFade > 0.0f) {
        g.SetBlendMode(1);
        g.Submit_TexturedQuadAA(screenMin, screenMax, {1, 1, 1, packet->mFade}, kGlobalsBank,
                                Util::HashI("blackoverlay"));
        g.Submit_Batch();
    }
}

void cRenderer::RenderPrefetchFrame(const RendererContext& ctx, const Replay::sReplayPacket* packet,
                                    const Sim::LevelData& level, const CameraView& view)
{
    GraphicsPort& g = G();
    g.SetProjectionMatrix(ctx.mLeft, ctx.mTop, ctx.mRight, ctx.mBottom, 1, 0);
    g.SetWaitFlipCount(1);
    g.ClearColour(0, 0, 0, 1);
    ResetRenderElementGroups();
    // Three views wide and high around the view: the tiles are resident when the fade lifts.
    const Vect2 levelSize(float(level.mWidth) * 64.0f, float(level.mHeight) * 64.0f);
    const Vect2 pos = view.m_position, size = view.m_size;
    const Vect2 predictMin = pos - size;
    const Vect2 predictMax = pos + size * 2.0f;
    for (const Sim::LevelLayer& layer : level.mLayers) {
        Vect2 scale(1, 1);
        const Vect2 shift = CalculateParallaxShift(layer.GetSize(), LayerFactor(layer), levelSize, pos, size, scale);
        WalkLayer(layer, packet->FindLayerReplayPacket(LayerId(layer)), predictMin, predictMax, shift, scale,
                  [&](const Sim::DetailElementGrid& grid, const Vect2& offset) {
                      PredictDetailElements<Sim::DetailElementGrid, Sim::DetailElement>(
                          grid, predictMin, predictMax, pos, pos + size, offset, shift, scale, mPredictedTextures,
                          mRenderElementGroups);
                  });
    }
    for (const RenderElementGroup& group : mRenderElementGroups) {
        for (const RenderElement& e : group.mElements) {
            g.CacheLevelTile(e.mElement->mTexturePath, e.mElement->mTextureHash, e.mElement->mColumn, e.mElement->mRow,
                             e.mTileParameter);
        }
    }
}

void cRenderer::RenderItemOnlyFrame(const RendererContext& ctx, const Replay::sReplayPacket* packet)
{
    GraphicsPort& g = G();
    const Mat4 identity;
    const Mat4 screen = Translation(-640.0f, -360.0f, -1.0f);
    g.SetProjectionMatrix(ctx.mLeft, ctx.mTop, ctx.mRight, ctx.mBottom, 1, 0);
    g.PushMatrix(kMatrixWorld, identity);
    g.PushMatrix(kMatrixView, screen);
    g.BeginBloom();
    g.ClearColour(float(mClearColour.GetRed()) / 255.0f, float(mClearColour.GetGreen()) / 255.0f,
                  float(mClearColour.GetBlue()) / 255.0f, float(mClearColour.GetAlpha()) / 255.0f);
    g.SetViewport(packet->mViewportPosition, packet->mViewportSize, 0, 1);
    g.EnableZPrepass();
    g.DisableZPrepass();
    g.EnableZPostpass();
    g.SetDepthTest(false, kCompareAlways);
    g.SetAlphaTest(false, kCompareAlways, 0);
    int depth = 1;
    RenderItems(ctx, packet->mRenderables, depth, kItemOnlyDepthCount);
    g.Submit_Batch();
    g.DisableZPostpass();
    g.EndBloom();
    g.PopMatrix(kMatrixView);
    g.PopMatrix(kMatrixWorld);
}

void cRenderer::SonifyPacket(const Replay::sReplayPacket* packet)
{
    for (const Renderables* list : {&packet->mRenderables, &packet->mBehindRenderables, &packet->mFrontRenderables}) {
        for (const auto& item : *list) {
            if (item->GetTypeID() != Replay::sGameItemReplayPacket::kTypeID) continue;
            const auto* gameItem = static_cast<const Replay::sGameItemReplayPacket*>(item.get());
            S().UpdateLoopingSoundPosition(gameItem->mGUID, gameItem->mPosition);
        }
    }
}

int cRenderer::GetRenderableItemsDepth(const Renderables& list)
{
    int depth = 0;
    for (const auto& packet : list) {
        depth += 1 + GetRenderableItemsDepth(packet->mBehindChildren) + GetRenderableItemsDepth(packet->mFrontChildren);
    }
    return depth;
}

void cRenderer::RenderItems(const RendererContext& ctx, const Renderables& list, int& depthCounter, int total)
{
    for (const auto& packet : list) {
        G().SetCurrentDepth(depthCounter, total);
        ++depthCounter;
        RenderItems(ctx, packet->mBehindChildren, depthCounter, total);
        const auto it = mRenderCallbacks.find(packet->GetTypeID());
        if (it != mRenderCallbacks.end() && it->second) {
            it->second(ctx, packet.get());
        } else {
            db::Log(db::GAME_ID, "Trying to render a type that we don't know about: %s",
                    Util::LookUpHash(packet->GetTypeID()));
        }
        RenderItems(ctx, packet->mFrontChildren, depthCounter, total);
    }
}

void cRenderer::DebugRenderItems(const RendererContext& ctx, const Renderables& list)
{
    for (const auto& packet : list) {
        DebugRenderItems(ctx, packet->mBehindChildren);
        const auto it = mDebugRenderCallbacks.find(packet->GetTypeID());
        if (it != mDebugRenderCallbacks.end() && it->second) it->second(ctx, packet.get());
        DebugRenderItems(ctx, packet->mFrontChildren);
    }
}

void cRenderer::ApplyHSLModifiers(const Replay::sReplayPacket* packet, int layerId)
{
    using HSL = Replay::sReplayPacket::HSLParams;
    GraphicsPort& g = G();
    // Level layers' records are draw group 3 and name their layer by depth
    // (the layer id); other groups' records belong to items.
    for (const HSL& p : packet->mHSLParams) {
        if (p.mLayering != 3 || p.mDepth != layerId) continue;
        const float* v = p.mValues;
        g.SetHSLModifiers(v[HSL::kHue], v[HSL::kSaturation], v[HSL::kLuminance], v[HSL::kContrast]);
        g.SetTintModifiers(Vect4(v[HSL::kTintRed], v[HSL::kTintGreen], v[HSL::kTintBlue], v[HSL::kAlpha]));
        const auto& bloom = packet->mBackgroundBloomScale;
        g.SetLayerBloomSettings(bloom.mValue + v[HSL::kBloomScale], bloom.mMinLuminance, bloom.mMaxLuminance);
        return;
    }
    g.ClearHSLModifiers();
    g.ClearTintModifiers();
}

void cRenderer::RenderLayerFX(const Replay::sReplayPacket::FXLayer* list, float scale, const Vect2& offset,
                              const Vect2& viewMin, const Vect2& viewMax)
{
    if (!list) return;
    for (const Replay::sFXReplayPacket& fx : list->mFX)
        fx.mFXObject.Render(mRenderBatch, Vect3(offset.x, offset.y, 0.0f), scale, viewMin, viewMax);
    mRenderBatch.Resolve();
    G().Submit_Batch();
}

void cRenderer::RenderLayer(const RendererContext&, const Replay::sReplayPacket* packet, const Sim::LevelLayer& layer,
                            const CameraView& view, const Vect2& levelSize)
{
    GraphicsPort& g = G();
    g.Submit_Batch();
    Vect2 scale(1, 1);
    const float factor = LayerFactor(layer);
    const Vect2 shift = CalculateParallaxShift(layer.GetSize(), factor, levelSize, view.m_position, view.m_size, scale);
    ResetRenderElementGroups();
    ApplyHSLModifiers(packet, LayerId(layer));
    g.SetBlendMode(1);
    g.SetTextureState(0, 3, 3, 1, 1, 3);
    const Vect2 viewMin = view.m_position;
    const Vect2 viewMax = view.m_position + view.m_size;
    const Vect2 predictMin = view.m_position - view.m_size;
    const Vect2 predictMax = view.m_position + view.m_size * 2.0f;
    WalkLayer(layer, packet->FindLayerReplayPacket(LayerId(layer)), predictMin, predictMax, shift, scale,
              [&](const Sim::DetailElementGrid& grid, const Vect2& offset) {
                  PredictDetailElements<Sim::DetailElementGrid, Sim::DetailElement>(
                      grid, predictMin, predictMax, viewMin, viewMax, offset, shift, scale, mPredictedTextures,
                      mRenderElementGroups);
              });
    RenderLayerFX(packet->FindFXList(LayerId(layer), true), scale.x, shift, viewMin, viewMax);
    g.TexturedLevelTile_Begin(IsPlayPlane(factor));
    for (const RenderElementGroup& group : mRenderElementGroups) {
        if (group.mElements.empty()) continue;
        g.PushMatrix(kMatrixWorld, group.mTransform);
        g.TexturedLevelTile_SetInfo();
        for (const RenderElement& e : group.mElements) {
            g.TexturedLevelTile_Submit(e.mElement->mTexturePath, e.mElement->mTextureHash, e.mElement->mColumn,
                                       e.mElement->mRow, e.mTileParameter);
        }
        g.PopMatrix(kMatrixWorld);
    }
    g.TexturedLevelTile_End();
    RenderLayerFX(packet->FindFXList(LayerId(layer), false), scale.x, shift, viewMin, viewMax);
    g.SetLayerBloomSettings(0, 0, 0);
}

void cRenderer::RenderLayerZPrepass(const Replay::sReplayPacket* packet, const Sim::LevelLayer& layer,
                                    const CameraView& view, const Vect2& levelSize)
{
    GraphicsPort& g = G();
    Vect2 scale(1, 1);
    const Vect2 shift =
        CalculateParallaxShift(layer.GetSize(), LayerFactor(layer), levelSize, view.m_position, view.m_size, scale);
    ResetRenderElementGroups();
    const Vect2 viewMin = view.m_position;
    const Vect2 viewMax = view.m_position + view.m_size;
    WalkLayer(layer, packet->FindLayerReplayPacket(LayerId(layer)), viewMin, viewMax, shift, scale,
              [&](const Sim::DetailElementGrid& grid, const Vect2& offset) {
                  FindDetailElements<Sim::DetailElementGrid, Sim::DetailElement>(grid, viewMin, viewMax, offset, shift,
                                                                                 scale, mRenderElementGroups);
              });
    ApplyHSLModifiers(packet, LayerId(layer));
    g.SetBlendMode(0);
    for (const RenderElementGroup& group : mRenderElementGroups) {
        if (group.mElements.empty()) continue;
        g.PushMatrix(kMatrixWorld, group.mTransform);
        g.ZLevelTile_SetInfo();
        for (const RenderElement& e : group.mElements) g.ZLevelTile_Submit(e.mElement->mTextureHash);
        g.PopMatrix(kMatrixWorld);
    }
}

void cRenderer::PreloadLevelTiles(Sim::LevelData* level, const std::string& checkpointName)
{
    if (!level) return;
    const Sim::Checkpoint* checkpoint = nullptr;
    if (level->mCheckpoints) {
        checkpoint = level->mCheckpoints->FindCheckpoint(checkpointName.c_str());
        if (!checkpoint) checkpoint = level->mCheckpoints->GetInitialCheckpoint();
    }
    Vect2 boxPosition(1600.0f, 900.0f);
    if (checkpoint && !checkpoint->GetSpawnLocations().empty())
        boxPosition = checkpoint->GetSpawnLocations().front() - Vect2(1600.0f, 900.0f);
    const Vect2 boxSize(3200.0f, 1800.0f);
    const Vect2 levelSize(float(level->mWidth) * 64.0f, float(level->mHeight) * 64.0f);
    const Vect2 boxMax = boxPosition + boxSize;
    GraphicsPort& g = G();
    for (const Sim::LevelLayer& layer : level->mLayers) {
        Vect2 scale(1, 1);
        const Vect2 shift =
            CalculateParallaxShift(layer.GetSize(), LayerFactor(layer), levelSize, boxPosition, boxSize, scale);
        ResetRenderElementGroups();
        WalkLayer(layer, nullptr, boxPosition, boxMax, shift, scale,
                  [&](const Sim::DetailElementGrid& grid, const Vect2& offset) {
                      FindDetailElements<Sim::DetailElementGrid, Sim::DetailElement>(
                          grid, boxPosition, boxMax, offset, shift, scale, mRenderElementGroups);
                  });
        for (const RenderElementGroup& group : mRenderElementGroups) {
            for (const RenderElement& e : group.mElements) {
                g.CacheLevelTile(e.mElement->mTexturePath, e.mElement->mTextureHash, e.mElement->mColumn,
                                 e.mElement->mRow, e.mTileParameter);
            }
        }
    }
    // Looping tiles are cached whole, wherever they show.
    for (const Sim::LevelLayer& layer : level->mLayers) {
        for (const auto& tile : layer.GetLoopTiles().GetTiles()) {
            for (const Sim::DetailElementRow& row : tile.mGrid.mRows) {
                for (const Sim::DetailElement& e : row.mElements) {
                    g.CacheLevelTile(e.mTexturePath, e.mTextureHash, e.mColumn, e.mRow, uint32_t(tile.mGrid.mGridId));
                }
            }
        }
    }
}

void cRenderer::OnMessage(const sMessage& m)
{
    SoundPort& sound = S();
    const bool soundAllowed = !sound.NoSound();
    const bool musicAllowed = !sound.NoSound() && !sound.NoMusic();
    const char* text = m.mText.c_str();
    GraphicsPort& g = G();
    switch (m.mType) {
        case MSG_PlaySound:
            if (soundAllowed) sound.PlaySound(text, m.mVector);
            break;
        case MSG_StartLoopingSound:
            if (musicAllowed) sound.PlayLoopingSound(uint32_t(m.mArg1), text, m.mVector);
            break;
        case MSG_StopLoopingSound:
            if (musicAllowed) sound.StopLoopingSound(uint32_t(m.mArg1), text);
            break;
        case MSG_StopOwnerLoopingSounds:
            if (musicAllowed) sound.StopAllLoopingSoundsForOwner(uint32_t(m.mArg1));
            break;
        case MSG_StopAllSounds:
            if (soundAllowed) sound.StopAllSounds();
            break;
        case MSG_PlayMusic:
            if (musicAllowed) sound.PlayMusic(text);
            break;
        case MSG_StopMusic:
            if (musicAllowed) sound.StopMusic();
            break;
        case MSG_StartMusicCue:
            if (musicAllowed) sound.StartDurationMusicCue(text);
            break;
        case MSG_StopMusicCue:
            if (musicAllowed) sound.StopDurationMusicCue(text);
            break;
        case MSG_KillAllPrompts:
            if (musicAllowed) sound.KillAllPrompts();
            break;
        case MSG_SetReverb:
            if (musicAllowed) sound.SetReverb(text);
            break;
        case MSG_ResetReverb:
            if (musicAllowed) sound.ResetReverb();
            break;
        case MSG_InstantMusicCue:
            if (musicAllowed) sound.InstantMusicCue(text);
            break;
        case MSG_SetSoundParameter:
            // The value travels as a float's bits.
            if (musicAllowed) {
                float value;
                std::memcpy(&value, &m.mValue, sizeof value);
                sound.SetParameterValue(text, value);
            }
            break;
        case MSG_Mute:
            if (soundAllowed) m.mArg1 ? sound.MuteSounds() : sound.UnmuteSounds();
            break;
        case MSG_SoundOutput:
            if (soundAllowed) m.mArg1 ? sound.DisableSound() : sound.EnableSound();
            break;

        case MSG_SavingIconShow:
            if (mIconsAllowed) mStatusIcons->AddIcon(mSavingIcon, StatusIconTimerShort);
            break;
        case MSG_SavingIconHide:
        case MSG_SavingIconCancel:
            mStatusIcons->RemoveIcon(mSavingIcon);
            break;
        case MSG_LoadingIconShow:
            if (mIconsAllowed) mStatusIcons->AddIcon(mLoadingIcon, StatusIconTimerShort);
            break;
        case MSG_LoadingIconHide:
            mStatusIcons->RemoveIcon(mLoadingIcon);
            break;
        case MSG_StoreConnection:
            if (m.mArg1 == 0) mStatusIcons->AddIcon(mDisconnectedIcon, StatusIconTimerExtended);
            mIconsAllowed = m.mArg1 == 1;
            break;

        case MSG_ToolToggleSandboxView:
            gSandboxView = !gSandboxView;
            if (mDebugViz) mDebugViz->mEnabled = gSandboxView || mDebugRendering;
            if (gSandboxView)
                g.ClearColour(float(mClearColour.GetRed()) / 255.0f, float(mClearColour.GetGreen()) / 255.0f,
                              float(mClearColour.GetBlue()) / 255.0f, 1.0f);
            else
                g.ClearColour(0, 0, 0, 1);
            break;
        case MSG_ToolSandboxColour:
            mClearColour = Colour(uint32_t(m.mArg1));
            g.ClearColour(float(mClearColour.GetRed()) / 255.0f, float(mClearColour.GetGreen()) / 255.0f,
                          float(mClearColour.GetBlue()) / 255.0f, 1.0f);
            break;
        case MSG_DebugCameraPanPlusY:
            mDebugCameraOffset.y += 32.0f / mDebugCameraZoom;
            break;
        case MSG_DebugCameraPanMinusY:
            mDebugCameraOffset.y -= 32.0f / mDebugCameraZoom;
            break;
        case MSG_DebugCameraPanMinusX:
            mDebugCameraOffset.x -= 32.0f / mDebugCameraZoom;
            break;
        case MSG_DebugCameraPanPlusX:
            mDebugCameraOffset.x += 32.0f / mDebugCameraZoom;
            break;
        case MSG_DebugCameraZoomOut:
            if (mDebugCameraZoom > 0.1f) {
                mDebugCameraOffset.x += 32.0f / mDebugCameraZoom;
                mDebugCameraOffset.y += 32.0f / mDebugCameraZoom;
                mDebugCameraZoom -= 0.1f;
            }
            break;
        case MSG_DebugCameraZoomIn:
            if (mDebugCameraZoom < 2.0f) {
                mDebugCameraOffset.x -= 32.0f / mDebugCameraZoom;
                mDebugCameraOffset.y -= 32.0f / mDebugCameraZoom;
                mDebugCameraZoom += 0.1f;
            }
            break;
        case MSG_DebugCameraReset:
            mDebugCameraZoom = 1.0f;
            mDebugCameraOffset = Vect2(0, 0);
            break;
        case MSG_ScreenSize:
            // Truncated toward zero; out-of-range values saturate instead of being undefined.
            mScreenWidth = int32_t(std::clamp(m.mVector.x, -2147483648.0f, 2147483520.0f));
            mScreenHeight = int32_t(std::clamp(m.mVector.y, -2147483648.0f, 2147483520.0f));
            if (std::isnan(m.mVector.x)) mScreenWidth = 0;
            if (std::isnan(m.mVector.y)) mScreenHeight = 0;
            break;
        case MSG_DebugDrawOn:
            SetDebugRendering(true);
            break;
        case MSG_DebugDrawOff:
            SetDebugRendering(false);
            break;
        case MSG_ResumeRendering:
            mRenderingSuspended = false;
            break;
        case MSG_SuspendRendering:
            mRenderingSuspended = true;
            break;
        case MSG_DebugDrawToggle:
            SetDebugRendering(!mDebugRendering);
            break;
        case MSG_DebugKillSelected:
            if (mPostMessage) {
                sMessage kill(MSG_DebugKillItem);
                kill.mArg1 = intptr_t(mSelectedItem);
                mPostMessage(kill);
            }
            break;
        case MSG_PrintImageLoadReport:
            g.PrintImageLoadReport();
            break;
        case MSG_DebugSelectItem:
            mSelectedItem = uint32_t(m.mArg1);
            break;
        case MSG_DebugNextItem: {
            if (mItemScreenPositions.empty()) {
                mSelectedItem = kRendererNone;
                break;
            }
            auto it = mItemScreenPositions.find(mSelectedItem);
            if (it == mItemScreenPositions.end() || ++it == mItemScreenPositions.end())
                it = mItemScreenPositions.begin();
            mSelectedItem = it->first;
            break;
        }
        case MSG_DebugPreviousItem: {
            if (mItemScreenPositions.empty()) {
                mSelectedItem = kRendererNone;
                break;
            }
            auto it = mItemScreenPositions.find(mSelectedItem);
            if (it == mItemScreenPositions.end() || it == mItemScreenPositions.begin())
                it = std::prev(mItemScreenPositions.end());
            else
                --it;
            mSelectedItem = it->first;
            break;
        }
        case MSG_InputEvent:
            SelectByMouse(m);
            break;
        default:
            break;
    }
}

void cRenderer::SelectByMouse(const sMessage& m)
{
    const InputEvent& e = m.mInputEvent;
    if (!e.IsMouseEvent()) return;
    mCursorPosition = Vect2(float(e.x), float(mScreenHeight) - float(e.y));
    if (e.type != IE_MouseDown || e.code != 1) return;
    mSelectedItem = kRendererNone;
    mSelectedFX = kRendererNone;
    const Vect2 p(float(e.x), 720.0f - float(e.y));
    auto distance = [&](const Vect2& q) { return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y); };
    float best = 0.0f;
    bool found = false;
    for (const auto& [guid, position] : mItemScreenPositions) {
        const float d = distance(position);
        if (!found || d < best) {
            best = d;
            mSelectedItem = guid;
            found = true;
        }
    }
    for (const auto& [id, position] : mFXScreenPositions) {
        const float d = distance(position);
        if (d < best) {
            best = d;
            mSelectedFX = id;
            mSelectedItem = kRendererNone;
        }
    }
}

void cDraskRenderer::CreateViz()
{
    RegisterRenderCallback(Util::HashI("splat"),
                           [this](const RendererContext& ctx, Replay::cRenderableObjectPacket* p) {
                               Viz::cSplatViz::RenderSplat(G(), ctx, p);
                           });
    RegisterRenderCallback(Util::HashI("gameitem"),
                           [this, attributes = Viz::cCharacterViz::ManagerAttributes()](
                               const RendererContext& ctx, Replay::cRenderableObjectPacket* p) {
                               Viz::cCharacterViz::RenderCharacter(G(), attributes, ctx, p);
                           });
    RegisterDebugRenderCallback(Util::HashI("gameitem"),
                                [this](const RendererContext& ctx, Replay::cRenderableObjectPacket* p) {
                                    Viz::cCharacterViz::DebugRenderCharacter(G(), T(), ctx, p);
                                });
    RegisterRenderCallback(Util::HashI("fx"), [this](const RendererContext& ctx, Replay::cRenderableObjectPacket* p) {
        Viz::cFXViz::RenderFX(G(), ctx, p);
    });
    RegisterDebugRenderCallback(Util::HashI("fx"),
                                [this](const RendererContext& ctx, Replay::cRenderableObjectPacket* p) {
                                    Viz::cFXViz::RenderFXDebug(T(), ctx, p);
                                });
    RegisterRenderCallback(Util::HashI("basicitem"),
                           [this](const RendererContext& ctx, Replay::cRenderableObjectPacket* p) {
                               Viz::BasicItemViz::RenderBasicItem(G(), ctx, p);
                           });
}

}  // namespace Rendering
