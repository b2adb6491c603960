#pragma once

// The game renderer: turns the newest replay packet into one frame. Level
// layers, the renderable lists through per-type callbacks, post effects,
// overlays, the UI movies and the status icons, between one begin and one
// end of the scene; then main-thread jobs, texture updates and the present.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "app_messages/messages.h"
#include "fx/graphics_port.h"
#include "fx/render_batch.h"
#include "level/campaign.h"
#include "level/level_data.h"
#include "presentation/replay_packet.h"
#include "render/detail_walk.h"
#include "render/sound_port.h"
#include "render/status_icons.h"

// The thread that runs the renderer's update; 0 until its first update.
extern std::atomic<unsigned long> RenderThreadID;

namespace Sim {
struct DetailElement;
}
namespace Net {
class Network;
}
class TextRenderer;

namespace Rendering {

// The per-frame record handed to every visualiser.
struct RendererContext {
    uint32_t mSelectedItem = 0xFFFFFFFFu;
    uint32_t mSelectedFX = 0xFFFFFFFFu;
    bool mDebugRendering = false;
    const Replay::sReplayPacket* mPacket = nullptr;
    const CameraView* mCameraView = nullptr;
    Vect2 mZoomBlurCentre;
    Vect2 mViewportPosition;
    Vect2 mViewportSize;
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mRight = 0.0f;
    float mBottom = 0.0f;
};

using RenderElement = RenderElementT<Sim::DetailElement>;
using RenderElementGroup = RenderElementGroupT<Sim::DetailElement>;

}  // namespace Rendering

namespace Viz {

// A visualiser that draws by itself rather than per packet.
class cVizBase {
public:
    virtual ~cVizBase() = default;
    virtual int DepthLayerCount(const Rendering::RendererContext&) { return 0; }
    virtual void Draw(const Rendering::RendererContext&, int& depthCounter, int total) = 0;
    virtual void DebugDraw(const Rendering::RendererContext&) {}

    void Render(const Rendering::RendererContext& ctx, int& depthCounter, int total)
    {
        if (mEnabled) Draw(ctx, depthCounter, total);
    }
    int GetDepthLayerCount(const Rendering::RendererContext& ctx) { return mEnabled ? DepthLayerCount(ctx) : 0; }
    void DebugRender(const Rendering::RendererContext& ctx) { DebugDraw(ctx); }

    bool mEnabled = false;
};

}  // namespace Viz

namespace Rendering {

class cRenderer {
public:
    using RenderCallback = std::function<void(const RendererContext&, Replay::cRenderableObjectPacket*)>;
    using Renderables = Replay::sReplayPacket::Renderables;
    using LevelDataSource = std::function<std::shared_ptr<Sim::LevelData>(uint32_t nameHash)>;
    using MessagePoster = std::function<void(const sMessage&)>;

    static constexpr int kRenderElementGroups = 30;
    static constexpr int kRenderElementsPerGroup = 100;

    // `graphics` null: the game's graphics layer; `sound` null: the game's sound service.
    explicit cRenderer(float stepsPerSecond, GraphicsPort* graphics = nullptr, StatusIconClock clock = {},
                       SoundPort* sound = nullptr);
    virtual ~cRenderer();
    cRenderer(const cRenderer&) = delete;
    cRenderer& operator=(const cRenderer&) = delete;

    // Listens on the queue, registers the visualisers and takes the GL context.
    virtual void Initialize();
    virtual void Shutdown() {}
    cMessageQueue<sMessage>* GetMessageQueue() { return &mMessageQueue; }
    virtual void SetDebugRendering(bool on);

    void RegisterRenderCallback(uint32_t typeHash, RenderCallback callback);
    void RegisterDebugRenderCallback(uint32_t typeHash, RenderCallback callback);

    // One frame; 1 when the device is lost and nothing was drawn, else 0.
    virtual int Update(float dt, const Replay::sReplayPacket* packet);
    void RenderPacket(const Replay::sReplayPacket* packet);
    void SonifyPacket(const Replay::sReplayPacket* packet);

    static int GetRenderableItemsDepth(const Renderables& list);
    void RenderItems(const RendererContext& ctx, const Renderables& list, int& depthCounter, int total);
    void DebugRenderItems(const RendererContext& ctx, const Renderables& list);
    bool ShouldDebugRenderObject(uint32_t guid) const { return mDebugRendering && guid == mSelectedItem; }

    // Level layers.
    void RenderLayer(const RendererContext& ctx, const Replay::sReplayPacket* packet, const Sim::LevelLayer& layer,
                     const CameraView& view, const Vect2& levelSize);
    void RenderLayerZPrepass(const Replay::sReplayPacket* packet, const Sim::LevelLayer& layer, const CameraView& view,
                             const Vect2& levelSize);
    void ApplyHSLModifiers(const Replay::sReplayPacket* packet, int layerId);
    void RenderLayerFX(const Replay::sReplayPacket::FXLayer* list, float scale, const Vect2& offset,
                       const Vect2& viewMin, const Vect2& viewMax);
    virtual void PreloadLevelTiles(Sim::LevelData* level, const std::string& checkpoint);

    // How the frame reaches the application: HUD update and render, the
    // level data of a name hash and the application's message queue.
    void SetHUDHooks(std::function<void(float)> update, std::function<void(float)> render);
    void SetLevelDataSource(LevelDataSource source) { mLevelData = std::move(source); }
    void SetMessagePoster(MessagePoster poster) { mPostMessage = std::move(poster); }

    // Read by tests and the debug views.
    const CameraView& GetLastCameraView() const { return mLastCameraView; }
    uint32_t GetSelectedItem() const { return mSelectedItem; }
    uint32_t GetSelectedFX() const { return mSelectedFX; }
    Colour GetClearColour() const { return mClearColour; }
    bool GetDebugRendering() const { return mDebugRendering; }
    bool IsRenderingSuspended() const { return mRenderingSuspended; }
    Vect2 GetDebugCameraOffset() const { return mDebugCameraOffset; }
    float GetDebugCameraZoom() const { return mDebugCameraZoom; }
    int GetScreenWidth() const { return mScreenWidth; }
    int GetScreenHeight() const { return mScreenHeight; }
    bool IconsAllowed() const { return mIconsAllowed; }
    StatusIcon* GetSavingIcon() const { return mSavingIcon; }
    StatusIcon* GetLoadingIcon() const { return mLoadingIcon; }
    StatusIcon* GetDisconnectedIcon() const { return mDisconnectedIcon; }
    StatusIconRenderer& GetStatusIcons() { return *mStatusIcons; }
    std::map<uint32_t, Vect2>& GetItemScreenPositions() { return mItemScreenPositions; }
    std::map<uint32_t, Vect2>& GetFXScreenPositions() { return mFXScreenPositions; }
    Vect2 GetCursorPosition() const { return mCursorPosition; }
    void SetDebugVisualiser(std::unique_ptr<Viz::cVizBase> viz) { mDebugViz = std::move(viz); }

    // Debug views. Picks read the harvested screen positions; the overlays
    // are drawn by a debug frame hook, not by the frame itself.
    void HarvestLocations(const Renderables& list, const CameraView& view);
    void RenderDebugCursor(const Replay::sReplayPacket* packet);
    void RenderDebugNetwork();
    void RenderDebugBuildInfo();
    void DoDebugRendering(const Replay::sReplayPacket*) {}
    void RenderDebugMemory() {}
    void RenderDebugTimer() {}
    void RenderProfileInfo(const Replay::sReplayPacket*) {}
    void RecalcView() {}
    // Null: the game's text renderer and network.
    void SetTextRenderer(TextRenderer* text) { mText = text; }
    void SetNetwork(Net::Network* network) { mNetwork = network; }

protected:
    virtual void CreateViz() = 0;
    virtual void DoGameSpecificRendering(const Replay::sReplayPacket* packet) = 0;
    virtual void OnMessage(const sMessage& message);

    GraphicsPort& G() { return mGraphics ? *mGraphics : GetGraphics(); }
    SoundPort& S() { return mSound ? *mSound : GetSound(); }
    TextRenderer& T();

private:
    void RenderFullFrame(const RendererContext& ctx, const Replay::sReplayPacket* packet, const Sim::LevelData& level,
                         const CameraView& view);
    void RenderPrefetchFrame(const RendererContext& ctx, const Replay::sReplayPacket* packet,
                             const Sim::LevelData& level, const CameraView& view);
    void RenderItemOnlyFrame(const RendererContext& ctx, const Replay::sReplayPacket* packet);
    void RenderOverlays(const Replay::sReplayPacket* packet);
    template <bool Foreground>
    void RenderLevels(const RendererContext& ctx, const Replay::sReplayPacket* packet, const Sim::LevelData& level,
                      int& depthCounter, int total);
    template <bool Foreground>
    void RenderLevelsZPrepass(const Replay::sReplayPacket* packet, const Sim::LevelData& level, int& depthCounter,
                              int total);
    void ResetRenderElementGroups();
    void SelectByMouse(const sMessage& message);

    GraphicsPort* mGraphics;
    SoundPort* mSound;
    TextRenderer* mText = nullptr;
    Net::Network* mNetwork = nullptr;
    cMessageQueue<sMessage> mMessageQueue;
    float mStepsPerSecond;
    std::map<uint32_t, RenderCallback> mRenderCallbacks;
    std::map<uint32_t, RenderCallback> mDebugRenderCallbacks;
    int32_t mScreenHeight = 1;
    int32_t mScreenWidth = 1;
    bool mDebugRendering = false;
    std::unique_ptr<Viz::cVizBase> mDebugViz;
    Colour mClearColour{0xFF000000u};
    FX::RenderBatch mRenderBatch;
    uint32_t mSelectedItem = 0;
    uint32_t mSelectedFX = 0xFFFFFFFFu;
    bool mRenderingSuspended = false;
    std::map<uint32_t, Vect2> mItemScreenPositions;
    std::map<uint32_t, Vect2> mFXScreenPositions;
    CameraView mLastCameraView;
    std::vector<QGraphics::PredictionData> mPredictedTextures;
    Vect2 mDebugCameraOffset;
    float mDebugCameraZoom = 1.0f;
    std::unique_ptr<StatusIconRenderer> mStatusIcons;
    StatusIcon* mSavingIcon = nullptr;
    StatusIcon* mLoadingIcon = nullptr;
    StatusIcon* mDisconnectedIcon = nullptr;
    bool mIconsAllowed = true;
    Vect2 mCursorPosition;
    // Per renderer, not class-wide: two renderers never share their groups.
    std::vector<RenderElementGroup> mRenderElementGroups;

    std::function<void(float)> mUpdateHUD;
    std::function<void(float)> mRenderHUD;
    LevelDataSource mLevelData;
    MessagePoster mPostMessage;
};

// The game's renderer: the visualisers of the four packet types.
class cDraskRenderer : public cRenderer {
public:
    explicit cDraskRenderer(float stepsPerSecond, GraphicsPort* graphics = nullptr, StatusIconClock clock = {},
                            SoundPort* sound = nullptr)
        : cRenderer(stepsPerSecond, graphics, std::move(clock), sound)
    {
    }

protected:
    void CreateViz() override;
    void DoGameSpecificRendering(const Replay::sReplayPacket*) override {}
};

// Whether the sandbox view of the tools is on; flipped by its message.
extern bool gSandboxView;

}  // namespace Rendering
