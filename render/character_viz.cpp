#include "render/character_viz.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "animation/working_set.h"
#include "fx/graphics_port.h"
#include "graphics/texture_manager.h"
#include "presentation/tint_manager.h"
#include "render/item_viz.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_time.h"

namespace Viz {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The packet's animation through its working set, else "idle".
const Animation::cAnimation* FindAnimation(const Animation::cWorkingSet& ws,
                                           const Replay::sGameItemReplayPacket& packet, bool& idle)
{
    idle = false;
    if (const Animation::cAnimation* anim = ws.GetAnimation(packet.mAnimHash)) return anim;
    const Animation::cAnimation* anim = ws.GetAnimation(Util::HashI("idle"));
    idle = anim != nullptr;
    return anim;
}

// The slot of the grappler that holds this item; the first when neither names it.
int SlotAt(const Replay::sGameItemReplayPacket& grappler, uint32_t guid)
{
    return grappler.mGrapplees[0].mGUID != guid && grappler.mGrapplees[1].mGUID == guid ? 1 : 0;
}

}  // namespace

cCharacterViz::AttributesLookup cCharacterViz::ManagerAttributes()
{
    return [](uint32_t alias) -> const Sim::sGameItemAttributes* {
        const Sim::cAttributesManager* manager = Sim::cAttributesManager::s_instance;
        return manager ? manager->GetAttributes(alias) : nullptr;
    };
}

void cCharacterViz::RenderCharacter(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet)
{
    RenderCharacter(Rendering::GetGraphics(), ManagerAttributes(), ctx, packet);
}

void cCharacterViz::RenderCharacter(Rendering::GraphicsPort& graphics, const AttributesLookup& attributes,
                                    const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet)
{
    if (!packet || packet->GetTypeID() != Replay::sGameItemReplayPacket::kTypeID) return;
    const auto& item = static_cast<const Replay::sGameItemReplayPacket&>(*packet);
    // Its grappler draws it.
    if (item.mGrappled) return;
    const bool tagged = item.mGrapplees[0].mGUID != kNone || item.mGrapplees[1].mGUID != kNone || item.mHasPounceTarget;
    if (tagged) graphics.BeginStencilTag();
    // The grappler and what it holds are depth-sorted together.
    graphics.Begin_DeferedActors();
    RenderOneCharacter(graphics, attributes, ctx, item);
    for (const auto& slot : item.mGrapplees)
        if (slot.mPacket) RenderOneCharacter(graphics, attributes, ctx, *slot.mPacket);
    graphics.End_DeferedActors();
    if (tagged) graphics.EndStencilTag();
}

void cCharacterViz::ApplyHSLModifiers(Rendering::GraphicsPort& graphics, const Rendering::RendererContext& ctx,
                                      const Replay::sGameItemReplayPacket& packet)
{
    using HSL = Replay::sReplayPacket::HSLParams;
    if (ctx.mPacket) {
        for (const HSL& p : ctx.mPacket->mHSLParams) {
            // A record's draw group is its layering; on a level layer the layer's depth as well.
            if (p.mLayering != packet.mLayer || (p.mLayering == 3 && p.mDepth != packet.mDepth)) continue;
            const float* v = p.mValues;
            graphics.SetHSLModifiers(v[HSL::kHue], v[HSL::kSaturation], v[HSL::kLuminance], v[HSL::kContrast]);
            graphics.SetTintModifiers(Vect4(v[HSL::kTintRed], v[HSL::kTintGreen], v[HSL::kTintBlue], v[HSL::kAlpha]));
            return;
        }
    }
    graphics.ClearHSLModifiers();
    graphics.ClearTintModifiers();
}

void cCharacterViz::SetUpWorkingSet(Animation::cWorkingSet& ws, const Replay::sGameItemReplayPacket& packet,
                                    const Sim::sGameItemAttributes* attributes)
{
    ws.SetPreBank(packet.mSkillAnimBank);
    ws.SetSourceBank(packet.mAttributesHash);
    if (!attributes) return;
    for (const auto& [symbol, hdr] : attributes->mHDRSettings) ws.SetHDRSetting(symbol, hdr.mult, hdr.add);
    const auto& skins = attributes->mSwapSkins;
    if (packet.mSkinIndex >= 0 && size_t(packet.mSkinIndex) < skins.size()) {
        const auto& source = skins[size_t(packet.mSkinIndex)].mSource;
        // The name is stored inline and may fill its field without a terminator.
        ws.mSkinBank = Util::HashI(std::string(source, strnlen(source, sizeof source)).c_str());
    }
    ws.mExtraFiles = attributes->mNoLoadSourceHashes;
    for (const Sim::sSymbolOverride& o : packet.mSymbolOverrides) ws.OverrideSymbol(o.mOriginalRefAnim, o.mFileHash);
    for (const Sim::sColourOverride& c : packet.mColourOverrides) ws.SetColour(c.mAnimHash, c.mColour);
    if (!attributes->mSkins.empty() && packet.mSkinColour != Colour::INVISIBLE)
        for (uint32_t symbol : attributes->mSkins) ws.SetColour(symbol, packet.mSkinColour);
    for (uint32_t item : packet.mSelectedItems) {
        const auto swaps = attributes->mSelectedInventorySwaps.find(item);
        if (swaps == attributes->mSelectedInventorySwaps.end()) continue;
        for (const auto& swap : swaps->second) ws.ReplaceSymbolName(swap.mSymbol, swap.mBecomes);
    }
    for (uint32_t symbol : packet.mInvisibleSymbols) ws.ReplaceSymbolName(symbol, 0);
}

Vect4 cCharacterViz::OverlayScaleOffset(const CameraView& view, const Vect4& rect, float scale, const Vect2& offset,
                                        const Vect2& size, const Vect2& anchor)
{
    const float w = view.m_size.x;
    const float h = view.m_size.y;
    const float kx = scale * size.x * 1280.0f / w;
    const float ky = scale * size.y * 720.0f / h;
    const float ux = rect.x, uy = rect.y, uw = rect.z, uh = rect.w;
    return Vect4(uw / kx, uh / ky, ux + uw / 2.0f - uw * (anchor.x + offset.x - view.m_position.x) * (1280.0f / w) / kx,
                 uy + uh / 2.0f + uh * ((anchor.y + offset.y - view.m_position.y) * (720.0f / h) - 720.0f) / ky);
}

void cCharacterViz::RenderOneCharacter(Rendering::GraphicsPort& graphics, const AttributesLookup& lookup,
                                       const Rendering::RendererContext& ctx,
                                       const Replay::sGameItemReplayPacket& packet)
{
    if (!ctx.mCameraView || !IsNearView(*ctx.mCameraView, packet.mPosition, kCullMargin)) return;
    if (packet.mHidden) return;
    const Sim::sGameItemAttributes* attributes = lookup ? lookup(packet.mAttributesAlias) : nullptr;
    if (!attributes) return;
    Animation::cAnimationManager* manager = Animation::cAnimationManager::s_instance;
    if (!manager) return;
    const CameraView& view = *ctx.mCameraView;

    for (unsigned stage = 0; stage < 2; ++stage) {
        graphics.SetMipBias(stage, -0.5f);
        graphics.SetTextureState(stage, 1, 1, 1, 1, 1);
    }

    // The drop shadow goes outside the actor, before the character.
    if (packet.mShadowKind == 1 || packet.mShadowKind == 2) {
        graphics.SetBlendMode(1);
        const bool floor = packet.mShadowKind == 1;
        const Vect2 factor = floor ? attributes->mFloorTextureScale : attributes->mWallTextureScale;
        std::shared_ptr<Rendering::SubTexture> shadow;
        graphics.GetSubTexture(Util::HashI("Shadow"), Util::HashI(floor ? "shadow" : "wallshadow"), shadow);
        if (shadow) {
            const float tw = shadow->mTexture ? shadow->mTexture->GetWidth() : 0.0f;
            const float th = shadow->mTexture ? shadow->mTexture->GetHeight() : 0.0f;
            const float w = factor.x * shadow->mW * tw;
            const float h = factor.y * shadow->mH * th;
            const Vect2& s = packet.mShadowPosition;
            graphics.Submit_TexturedQuadCW(Vect2(s.x - w / 2, s.y - h / 2), Vect2(s.x - w / 2, s.y + h / 2),
                                           Vect2(s.x + w / 2, s.y + h / 2), Vect2(s.x + w / 2, s.y - h / 2), shadow);
        }
    }

    ApplyHSLModifiers(graphics, ctx, packet);

    Animation::cWorkingSet ws(manager);
    SetUpWorkingSet(ws, packet, attributes);
    bool idle = false;
    const Animation::cAnimation* animation = FindAnimation(ws, packet, idle);
    if (!animation) return;
    const Animation::ePlayMode mode = Animation::ePlayMode(packet.mPlayMode);

    // Alias symbols stay hidden unless they stand in for a held item that the
    // animation itself does not show.
    std::set<uint32_t> aliases = attributes->mInventoryAliases;
    for (uint32_t item : packet.mSelectableInventory) {
        if (animation->SymbolExistsAtTime(item, mode, packet.mTimeInState)) continue;
        std::set<uint32_t> itemAliases;
        attributes->GetInventoryItemAliases(item, itemAliases);
        for (uint32_t a : itemAliases) aliases.erase(a);
    }
    for (uint32_t symbol : aliases) ws.OverrideSymbol(symbol, 0);

    // Pairing and placement.
    Vect2 position = packet.mPosition;
    float angle = packet.mRotation;
    bool facingRight = packet.mFacingRight;
    uint32_t groupFilter = 0;
    float slotDepth = -1.0f;
    bool synced = false;
    const Replay::sGameItemReplayPacket* grappler = nullptr;
    const Animation::cAnimation* grapplerAnimation = nullptr;
    if (packet.mGrappled) {
        grappler = ctx.mPacket ? ctx.mPacket->GetGameItemReplayPacket(packet.mGrapplerGUID) : nullptr;
        const Sim::sGameItemAttributes* grapplerAttributes = grappler ? lookup(grappler->mAttributesAlias) : nullptr;
        if (grapplerAttributes) {
            Animation::cWorkingSet grapplerSet(manager);
            SetUpWorkingSet(grapplerSet, *grappler, grapplerAttributes);
            bool grapplerIdle = false;
            grapplerAnimation = FindAnimation(grapplerSet, *grappler, grapplerIdle);
            if (grapplerAnimation == animation) {
                synced = true;
                position = grappler->mPosition;
                angle = grappler->mRotation;
                facingRight = grappler->mFacingRight;
                groupFilter = Util::HashI(SlotAt(*grappler, packet.mGUID) == 0 ? "slot0" : "slot1");
            }
        }
    } else if (packet.mGrapplees[0].mGUID != kNone || packet.mGrapplees[1].mGUID != kNone) {
        const auto& slot = packet.mGrapplees[0].mGUID != kNone ? packet.mGrapplees[0] : packet.mGrapplees[1];
        if (slot.mPacket &&
            manager->GetAnimFromBank(slot.mPacket->mAttributesHash, slot.mPacket->mAnimHash) == animation)
            groupFilter = Util::HashI("grappler");
    }
    const float scale = attributes->mScale;
    Mat3x2 transform = PlacementTransform(position, facingRight ? scale : -scale, -scale, angle);
    if (!packet.mGrappled || synced) {
        Mat3x2 file;
        if (manager->GetFileXform(animation->GetFileHash(), file)) transform = transform * file;
    }

    // Overlay and tint travel with the actor only for types with an overlay texture.
    QGraphics::ActorSlotInfo slotInfo;
    const bool hasSlotInfo = !attributes->mShadowOverlayTexture.empty();
    if (hasSlotInfo) {
        Vect2 anchor = packet.mPosition;
        animation->GetNamedPosition(Util::HashI(attributes->mShadowOverlayAnchor.c_str()), anchor, transform,
                                    packet.mTimeInState, mode, 0, ws);
        std::shared_ptr<Rendering::SubTexture> overlay;
        graphics.GetSubTexture(Util::HashI("ShadowOverlays"), Util::HashI(attributes->mShadowOverlayTexture.c_str()),
                               overlay);
        if (overlay) {
            const Vect4 o =
                OverlayScaleOffset(view, Vect4(overlay->mU, overlay->mV, overlay->mW, overlay->mH), scale,
                                   attributes->mShadowOverlayOffset, attributes->mShadowOverlaySize, anchor);
            slotInfo.shading = overlay;
            slotInfo.shadingUVmadd[0] = o.x;
            slotInfo.shadingUVmadd[1] = o.y;
            slotInfo.shadingUVmadd[2] = o.z;
            slotInfo.shadingUVmadd[3] = o.w;
        }
        Vect4 hsl(0.0f, 1.0f, 1.0f, 1.0f);
        Vect4 tint(0.0f, 0.0f, 0.0f, 0.0f);
        const cTintManager* tints = cTintManager::s_instance;
        if (packet.mLastFlashTick != 0 && tints && ctx.mPacket) {
            const float t = Sim::sSimTime(ctx.mPacket->mSimTick, ctx.mPacket->mSimSubTickTime) -
                            Sim::sSimTime(packet.mLastFlashTick, packet.mLastFlashSubTickTime);
            tint = tints->EvaluateTint(packet.mLastFlashID, t);
            hsl = tints->EvaluateHSL(packet.mLastFlashID, t);
        }
        // A missing animation shows as a red, oversaturated character.
        if (idle) {
            tint = Vect4(1.0f, 0.0f, 0.0f, 1.0f);
            hsl = Vect4(0.0f, 10.0f, 1.0f, 1.0f);
        }
        const float h[4] = {hsl.x, hsl.y, hsl.z, hsl.w};
        const float c[4] = {tint.x, tint.y, tint.z, tint.w};
        for (int i = 0; i < 4; ++i) {
            slotInfo.hsl[i] = h[i];
            slotInfo.tintInfo[i] = c[i];
        }
    }

    graphics.SetBlendMode(1);
    if (packet.mGrappled && !synced && grapplerAnimation) {
        // Sorts at its attach symbol's depth inside the grappler.
        const uint32_t attach = grappler->mGrapplees[SlotAt(*grappler, packet.mGUID)].mMyBone;
        uint32_t depth = 0;
        if (grapplerAnimation->GetSymbolDepthAtTime(attach, packet.mTimeInState, mode, depth)) slotDepth = float(depth);
    }

    Animation::AnimParameters params;
    params.mDeferredTransform = transform;
    params.mGroupFilter = groupFilter;
    params.mDepth = slotDepth;
    graphics.Begin_DeferedActor(hasSlotInfo ? &slotInfo : nullptr);
    animation->RenderAtTime(idle ? 0.0f : packet.mTimeInState, mode, ws, params);
    graphics.End_DeferedActor();
}

}  // namespace Viz
