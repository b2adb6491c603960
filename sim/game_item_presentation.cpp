// How a game item faces the renderer: its replay packet, flash and swap skin.

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/string_builder.h"
#include "presentation/replay_packet.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_fx.h"

namespace Sim {

namespace {
constexpr uint32_t kRotateToSpeed = Util::HashI("ROTATETOSPEED");
// Shadow anchors: below a standing character, beside one on a wall.
constexpr float kFloorShadowDrop = 40.0f;
constexpr float kWallShadowOffset = 50.0f;
// Relative-order chains restored from a stream are not checked for cycles.
constexpr int kMaxChildDepth = 32;

// The record is fixed-size; a source that fills it has no terminator.
std::string SkinSource(const sGameItemAttributes::SkinSource& skin)
{
    return std::string(skin.mSource, strnlen(skin.mSource, sizeof(skin.mSource)));
}
}  // namespace

void cGameItem::FillOutReplayPacket(Replay::sGameItemReplayPacket& packet, cStringBuilder& builder) const
{
    FillOutReplayPacket(packet, builder, 0);
}

void cGameItem::FillOutReplayPacket(Replay::sGameItemReplayPacket& packet, cStringBuilder& builder, int depth) const
{
    const sGameItemInfo& info = *mGameItemInfo;
    const sGameItemAttributes* attributes = GetAttributes();
    const cItemPhysics* physics = GetPhysicsObject();
    const Vect2 position = GetPosition();
    const bool facingRight = IsFacingRight();

    packet.mRotation = 0.0f;
    if (mStateGraph && physics && mStateGraph->HasTag(kRotateToSpeed)) {
        const Vect2 v = physics->mAirVelocity;
        packet.mRotation = std::atan2(v.y, facingRight ? v.x : -v.x);
    }

    uint32_t animHash = 0;
    int32_t playMode = 0;
    bool isOverride = false;
    if (mStateGraph && mStateGraph->GetAnimation(animHash, playMode, isOverride) && isOverride) playMode = 0;
    packet.mAnimHash = animHash;
    packet.mPlayMode = playMode;

    packet.mAttributesAlias = mCurrentAttributesHash;
    packet.mSkinColour = info.mSkinColour;
    packet.mTimeInState = mStateGraph ? mStateGraph->GetTimeInState() : 0.0f;
    packet.mFacingRight = facingRight;
    packet.mGUID = mGUID;
    packet.mPosition = position;

    packet.mLayer = int32_t(info.mCurrentLayer);
    packet.mDepth = info.mDepth;

    packet.mSymbolOverrides = info.mSymbolOverrides;
    packet.mColourOverrides = info.mColourOverrides;

    packet.mAttributesHash = attributes ? attributes->mNameHash : 0;
    packet.mSkillAnimBank = info.mSkillAnimBank;
    packet.mSkinIndex = int32_t(mSwapSkinIndex);

    builder.Reset();
    GetDebugString(builder);
    packet.mDebugText = builder.c_str();

    if (mGrappleInterface) mGrappleInterface->FillOutReplayPacket(packet);

    packet.mSelectableInventory = info.mSelectableInventory;
    packet.mSelectedItems = {info.mSelectedMelee, info.mSelectedGun};

    packet.mPositioning = int32_t(info.mPositioning);
    packet.mHidden = false;
    packet.mShadowKind = 0;
    if (IsCharacter() && physics) {
        if (physics->mCollisionStatus == COLLISION_GROUND) {
            packet.mShadowKind = 1;
            packet.mShadowPosition = Vect2(position.x, position.y - kFloorShadowDrop);
        } else if (physics->mCollisionStatus == COLLISION_WALL) {
            packet.mShadowKind = 2;
            packet.mShadowPosition =
                Vect2(facingRight ? position.x + kWallShadowOffset : position.x - kWallShadowOffset, position.y);
        }
    }

    packet.mHasPounceTarget = false;
    packet.mPounceTargetGUID = kNone;
    if (const cGameItem* target = FindItem(info.mPounceTarget)) {
        packet.mHasPounceTarget = true;
        packet.mPounceTargetGUID = target->mGUID;
        packet.mPounceTargetPosition = target->GetPosition();
    }

    packet.mLastFlashID = info.mLastFlashIDSlot0;
    packet.mLastFlashTick = info.mLastFlashTimeSlot0.mTick;
    packet.mLastFlashSubTickTime = info.mLastFlashTimeSlot0.mSubTickTime;

    if (const cSimFXSource* fx = mSimulation ? mSimulation->GetFXSource() : nullptr) {
        for (uint32_t id : mOwnedFX) {
            const sSimFX* effect = fx->FindFX(id);
            if (!effect) continue;
            auto child = effect->MakeFXReplayPacket();
            (effect->mBehind ? packet.mBehindChildren : packet.mFrontChildren).push_back(std::move(child));
        }
    }

    for (uint32_t guid : info.mIncomingRelativeOrderTargets) {
        const cGameItem* item = FindItem(guid);
        if (!item || item == this || depth >= kMaxChildDepth) continue;
        auto child = std::make_unique<Replay::sGameItemReplayPacket>();
        item->FillOutReplayPacket(*child, builder, depth + 1);
        (item->mGameItemInfo->mInFrontOfRelativeOrderTarget ? packet.mFrontChildren : packet.mBehindChildren)
            .push_back(std::move(child));
    }

    packet.mSortBias = info.mSortBias;
    packet.mInvisibleSymbols = info.mInvisibleSymbols;
}

void cGameItem::SetFlash(uint32_t id, bool final)
{
    sGameItemInfo& info = *mGameItemInfo;
    if (info.mFinalFlash) return;
    info.mLastFlashIDSlot0 = id;
    if (mSimulation) info.mLastFlashTimeSlot0 = mSimulation->GetSimTime();
    info.mFinalFlash = final;
}

void cGameItem::UnloadSwapSkin()
{
    const sGameItemAttributes* attributes = GetAttributes();
    if (mSwapSkinIndex == kNone || !attributes || mSwapSkinIndex >= attributes->mSwapSkins.size()) return;
    const std::string source = SkinSource(attributes->mSwapSkins[mSwapSkinIndex]);
    db::Log(db::GAME_ID, "UNLOADING SWAP TEXTURE %s", source.c_str());
    if (mSimulation) mSimulation->GetGameItemServices().UnloadAnimDefs(source.c_str());
}

void cGameItem::SetSwapSkinIndex(uint32_t index)
{
    ApplySwapSkinIndex(index, true);
}

void cGameItem::ApplySwapSkinIndex(uint32_t index, bool raiseEvent)
{
    if (index == mSwapSkinIndex) return;
    UnloadSwapSkin();
    mSwapSkinIndex = index;
    const sGameItemAttributes* attributes = GetAttributes();
    if (!attributes || index >= attributes->mSwapSkins.size()) return;
    const std::string source = SkinSource(attributes->mSwapSkins[index]);
    db::Log(db::GAME_ID, "LOADING SWAP TEXTURE %s", source.c_str());
    if (!mSimulation) return;
    mSimulation->GetGameItemServices().LoadAnimDefs(source.c_str());
    if (raiseEvent && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->AddEvent(cSwapSkinChangeEvent(mSimulation, mGUID));
}

void cGameItem::CollectCostumes(std::vector<std::string>& out) const
{
    const sGameItemAttributes* attributes = GetAttributes();
    if (mSwapSkinIndex != kNone && attributes && mSwapSkinIndex < attributes->mSwapSkins.size())
        out.push_back(SkinSource(attributes->mSwapSkins[mSwapSkinIndex]));
}

}  // namespace Sim
