#include "sim_presentation/camera_kinds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/hash.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace {

const Sim::cGameItem* FindItem(const Sim::cSimulation* sim, uint32_t guid)
{
    const Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
    return items ? items->GetGameItemByGUID(guid) : nullptr;
}

bool NamedPosition(const Sim::cGameItem& item, uint32_t symbol, Vect2& out)
{
    return symbol != 0 && item.GetStateGraph() && item.GetStateGraph()->GetNamedPosition(symbol, out);
}

}  // namespace

// Game camera.

GameCamera::GameCamera(const CameraParameters& parameters) : Camera(parameters) {}

GameCamera::GameCamera(const Camera& from) : Camera(from)
{
    if (const auto* game = dynamic_cast<const GameCamera*>(&from)) {
        mSideFacingOffset = game->mSideFacingOffset;
        mSideFacingTime = game->mSideFacingTime;
        mUpFacingOffset = game->mUpFacingOffset;
        mUpFacingTime = game->mUpFacingTime;
        mOffset = game->mOffset;
        mFacingTimer = game->mFacingTimer;
        mFacing = game->mFacing;
    }
}

void GameCamera::SetSideFacing(const Vect2& offset, float time)
{
    mSideFacingOffset = offset;
    mSideFacingTime = time;
}

void GameCamera::SetUpFacing(const Vect2& offset, float time)
{
    mUpFacingOffset = offset;
    mUpFacingTime = time;
}

void GameCamera::UpdateBehaviour(const Sim::cSimulation* sim, float dt)
{
    if (!sim) return;
    const Sim::cGameItem* p0 = sim->GetCharacterByPlayerIndex(0);
    const Sim::cGameItem* p1 = sim->GetCharacterByPlayerIndex(1);
    if (p0 && p1)
        UpdateForPlayers(p0, p1, dt);
    else if (p0 || p1)
        UpdateForPlayer(p0 ? p0 : p1, dt);
    ConstrainToBounds(sim, mParameters.mCameraViewSize);
}

void GameCamera::UpdateForPlayer(const Sim::cGameItem* item, float dt)
{
    const Vect2 base = item->GetPosition() + mOffset;
    const int32_t facing = item->IsFacingRight() ? FACING_RIGHT : FACING_LEFT;
    if (mFacing == FACING_UNKNOWN) mFacing = facing;
    if (facing != mFacing) {
        mFacingTimer += dt;
        if (mFacingTimer >= mSideFacingTime) {
            mFacing = facing;
            mFacingTimer = 0.0f;
        }
    } else {
        mFacingTimer = 0.0f;
    }
    mParameters.mTarget = mFacing == FACING_RIGHT ? base + mSideFacingOffset : base - mSideFacingOffset;
}

void GameCamera::UpdateForPlayers(const Sim::cGameItem* a, const Sim::cGameItem* b, float)
{
    const Vect2 pa = a->GetPosition();
    const Vect2 pb = b->GetPosition();
    const float s = std::max(((pa - pb).Length() - 500.0f) * 0.00076923077f, 0.0f);
    const float bx = 600.0f - 470.0f * s;
    const Vect2 size = mParameters.mViewPortSize;
    const float zoomX = size.x / (std::fabs(pa.x - pb.x) + 2.0f * bx);
    const float zoomY = std::min(size.y / (std::fabs(pa.y - pb.y) + 768.0f), 0.8f);
    SetZoom(std::min(zoomX, zoomY));
    mParameters.mTarget = (pa + pb) * 0.5f;
}

// Positional camera.

PositionalCamera::PositionalCamera(const Vect2& position, float zoom, bool enablePan)
    : Camera(CameraParameters()), mPositionTarget(position), mZoomTarget(zoom), mEnablePan(enablePan)
{
    if (!enablePan) mParameters.mPan = Vect2(0.0f, 0.0f);
}

PositionalCamera::PositionalCamera(const Camera& from, const Vect2& position, float zoom, bool enablePan)
    : Camera(from), mPositionTarget(position), mZoomTarget(zoom), mEnablePan(enablePan)
{
    if (!enablePan) mParameters.mPan = Vect2(0.0f, 0.0f);
}

void PositionalCamera::UpdateBehaviour(const Sim::cSimulation*, float)
{
    SetTarget(mPositionTarget, true);
    SetZoom(mZoomTarget);
}

// Follow camera.

FollowCamera::FollowCamera(const Camera& from, float zoom, uint32_t simTarget)
    : Camera(from), mSimTarget(simTarget), mFollowZoom(zoom)
{
}

void FollowCamera::SetTargetSymbol(const char* name)
{
    mTargetSymbol = name ? Util::Hash(name) : 0;
}

void FollowCamera::UpdateBehaviour(const Sim::cSimulation* sim, float)
{
    const Sim::cGameItem* item = FindItem(sim, mSimTarget);
    if (!item) return;  // keeps the last target
    Vect2 named;
    if (NamedPosition(*item, mTargetSymbol, named)) {
        mParameters.mTarget = named;
        return;
    }
    mParameters.mTarget = item->GetPosition();
    if (mFollowZoom > 0.0f) SetZoom(mFollowZoom);
}

// Zoom camera.

ZoomCamera::ZoomCamera(const Camera& from, float zoom, uint32_t simTarget)
    : Camera(from), mSimTarget(simTarget), mFollowZoom(zoom)
{
}

void ZoomCamera::SetTargetSymbol(const char* name)
{
    mTargetSymbol = name ? Util::Hash(name) : 0;
}

void ZoomCamera::UpdateBehaviour(const Sim::cSimulation* sim, float)
{
    if (mFollowZoom > 0.0f) mParameters.mZoom = mFollowZoom;
    if (std::fabs(mCurrentZoom - mFollowZoom) < 1e-6f) {
        mParameters.mTarget = mEye;  // arrived: hold still
    } else if (const Sim::cGameItem* item = FindItem(sim, mSimTarget)) {
        Vect2 named;
        mParameters.mTarget = NamedPosition(*item, mTargetSymbol, named) ? named : item->GetCameraFocusPosition();
    }
    ConstrainToBounds(sim, mParameters.mViewPortSize);
}

// Boss camera.

BossCamera::BossCamera(const Camera& from, bool enablePan) : Camera(from), mEnablePan(enablePan)
{
    mParameters.mZoomGain = 4.0f;
    if (!enablePan) mParameters.mPan = Vect2(0.0f, 0.0f);
}

void BossCamera::SetBuffer(float x, float y)
{
    mBuffer = Vect2(std::clamp(x, 0.0f, 0.5f), std::clamp(y, 0.0f, 0.5f));
}

void BossCamera::UpdateBehaviour(const Sim::cSimulation* sim, float)
{
    const Sim::cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
    if (!items) return;
    constexpr uint32_t kBossTag = Util::HashI("boss");
    Vect2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
    bool any = false;
    // Every item of the manager, active or not.
    for (const auto* list : {&items->GetActiveList(), &items->GetInactiveList()}) {
        for (const auto& item : *list) {
            const Sim::sGameItemAttributes* attributes = item->GetAttributes();
            if (!item->IsHumanControlled() && !(attributes && attributes->mTags.Contains(kBossTag))) continue;
            const Vect2 p = item->GetPosition();
            lo = Vect2(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi = Vect2(std::max(hi.x, p.x), std::max(hi.y, p.y));
            any = true;
        }
    }
    // Nothing to frame: keep the last target and zoom.
    if (!any) return;
    const Vect2 c = (lo + hi) * 0.5f + mOffset;
    const Vect2 size = mParameters.mViewPortSize;
    const float z = mCurrentZoom;
    const float zoomX = size.x / ((hi.x - lo.x) + 2.0f * mBuffer.x * size.x / z);
    const float zoomY = size.y / ((hi.y - lo.y) + 2.0f * mBuffer.y * size.y / z);
    mParameters.mZoom = std::min({zoomX, zoomY, mMaxZoom});
    mParameters.mTarget = c;
    ConstrainToBounds(sim, mParameters.mViewPortSize);
}
