#include "render/item_viz.h"

#include <cmath>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "fx/fx_object.h"
#include "fx/graphics_port.h"
#include "fx/render_batch.h"

namespace Viz {

bool IsNearView(const CameraView& view, const Vect2& position, float margin)
{
    const Vect2& p = view.m_position;
    const Vect2& size = view.m_size;
    if (position.x + margin < p.x || p.x + size.x < position.x - margin) return false;
    if (position.y + margin < p.y || p.y + size.y < position.y - margin) return false;
    return true;
}

Mat3x2 PlacementTransform(const Vect2& position, float scaleX, float scaleY, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Mat3x2 t(1.0f, 0.0f, position.x, 0.0f, 1.0f, position.y);
    const Mat3x2 scale(scaleX, 0.0f, 0.0f, 0.0f, scaleY, 0.0f);
    const Mat3x2 r(c, s, 0.0f, -s, c, 0.0f);
    return t * scale * r;
}

void BasicItemViz::RenderBasicItem(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet)
{
    RenderBasicItem(Rendering::GetGraphics(), ctx, packet);
}

void BasicItemViz::RenderBasicItem(Rendering::GraphicsPort& graphics, const Rendering::RendererContext& ctx,
                                   Replay::cRenderableObjectPacket* packet)
{
    if (!packet || packet->GetTypeID() != Replay::sBasicItemReplayPacket::kTypeID || !ctx.mCameraView) return;
    const auto& item = static_cast<const Replay::sBasicItemReplayPacket&>(*packet);
    if (!IsNearView(*ctx.mCameraView, item.mPosition, kCullMargin)) return;
    Animation::cAnimationManager* manager = Animation::cAnimationManager::s_instance;
    if (!manager) return;
    const Animation::cAnimation* animation = manager->GetAnimFromBank(item.mBankHash, item.mAnimHash);
    if (!animation) return;

    Animation::cWorkingSet workingSet(manager);
    workingSet.SetSourceBank(item.mBankHash);
    Animation::AnimParameters params;
    params.mDeferredTransform = PlacementTransform(item.mPosition, 1.0f, -1.0f, item.mRotation);

    // Each basic item is a depth-sorted group of its own, with only the
    // device's current colour modifiers.
    graphics.Begin_DeferedActors();
    graphics.Begin_DeferedActor(nullptr);
    animation->RenderAtTime(item.mTime, Animation::ePlayMode(item.mPlayMode), workingSet, params);
    graphics.End_DeferedActor();
    graphics.End_DeferedActors();
}

void cFXViz::RenderFX(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet)
{
    RenderFX(Rendering::GetGraphics(), ctx, packet);
}

void cFXViz::RenderFX(Rendering::GraphicsPort& graphics, const Rendering::RendererContext& ctx,
                      Replay::cRenderableObjectPacket* packet)
{
    if (!packet || packet->GetTypeID() != Replay::sFXReplayPacket::kTypeID || !ctx.mCameraView) return;
    const auto& fx = static_cast<const Replay::sFXReplayPacket&>(*packet);
    const CameraView& view = *ctx.mCameraView;
    // A batch per packet; its lines go back to their pool when it ends.
    FX::RenderBatch batch(2048, &graphics);
    fx.mFXObject.Render(batch, Vect3(0.0f, 0.0f, 0.0f), 1.0f, view.m_position, view.m_position + view.m_size);
    batch.Resolve();
}

void cSplatViz::RenderSplat(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet)
{
    RenderSplat(Rendering::GetGraphics(), ctx, packet);
}

void cSplatViz::RenderSplat(Rendering::GraphicsPort& graphics, const Rendering::RendererContext&,
                            Replay::cRenderableObjectPacket* packet)
{
    if (!packet || packet->GetTypeID() != Replay::sSplatReplayPacket::kTypeID) return;
    const auto& splats = static_cast<const Replay::sSplatReplayPacket&>(*packet);
    // The simulation packs only splats near the view; none are culled here.
    graphics.SetBlendMode(1);
    for (const auto& s : splats.mSplats)
        graphics.Submit_TexturedSplat(s.mPosition, s.mScale, s.mRotation, s.mBankHash, s.mHashName);
}

}  // namespace Viz
