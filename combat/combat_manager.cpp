#include "combat/combat_manager.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/timer.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// Least bytes that one stored shot or region takes; bounds the counts of a snapshot.
constexpr size_t kMinShotBytes = 64;
constexpr size_t kMinRegionBytes = 64;

}  // namespace

cCombatManager::cCombatManager(cSimulation* simulation) : cSimComponent(simulation) {}

cCombatManager::~cCombatManager()
{
    Purge();
}

void cCombatManager::AddActionRegion(const cGameItem* owner, const sActionRegionParameters& parameters,
                                     bool facingRight)
{
    const uint32_t guid = mNextARGUID++;
    const uint32_t ownerGUID = owner ? owner->GetGUID() : cActionRegion::kNone;
    const uint32_t grandOwner = owner ? owner->mGrandOwnerGUID : cActionRegion::kNone;
    mNewActionRegions.push_back(
        std::make_unique<cActionRegion>(mSimulation, guid, ownerGUID, grandOwner, parameters, facingRight));
}

void cCombatManager::AddShot(uint32_t shooterGUID, const sShotParams& params)
{
    const cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    const cGameItem* shooter = items ? items->GetGameItemByGUID(shooterGUID) : nullptr;
    if (!shooter) {
        db::Log(db::GAME_ID, "cCombatManager::AddShot -- no shooter %u", shooterGUID);
        return;
    }
    Vect2 origin;
    const cItemStateGraph* state = shooter->GetStateGraph();
    if (!state || !state->GetNamedPosition(params.mBodyPartHash, origin)) origin = shooter->GetPosition();
    const bool facingRight = shooter->IsFacingRight();
    const Vect2 muzzle(origin.x + (facingRight ? params.mOffset.x : -params.mOffset.x), origin.y + params.mOffset.y);
    mShots.push_back(std::make_unique<cShot>(mSimulation, shooterGUID, muzzle, !facingRight, params));
}

void cCombatManager::KillActionRegionsWithOwner(uint32_t owner)
{
    for (auto& region : mActionRegions)
        if (region->mOwnerGUID == owner) region->mActive = false;
}

void cCombatManager::Purge()
{
    mActionRegions.clear();
    mNewActionRegions.clear();
    mShots.clear();
}

void cCombatManager::DoPreUpdate()
{
    mShots.clear();
}

void cCombatManager::DoUpdate(float dt)
{
    cTimer timer;

    // Ageing; the order of the survivors is kept.
    for (size_t i = 0; i < mActionRegions.size();) {
        if (mActionRegions[i]->Update(dt))
            ++i;
        else
            mActionRegions.erase(mActionRegions.begin() + ptrdiff_t(i));
    }

    // Nullification; regions of one owner are not exempt.
    for (auto& p : mActionRegions) {
        if (!p->CanNullify()) continue;
        for (auto& q : mActionRegions)
            if (q->mGUID != p->mGUID) p->TestNullify(*q);
    }

    // Hit detection walks copies of the lists: reactions may add regions and
    // shots, which wait for the next step.
    if (cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr) {
        std::vector<cItemActionRegion*> regions;
        regions.reserve(mActionRegions.size());
        for (auto& region : mActionRegions) regions.push_back(region.get());
        items->DetectHits(regions);

        std::vector<cItemShot*> shots;
        shots.reserve(mShots.size());
        for (auto& shot : mShots) shots.push_back(shot.get());
        items->DetectHits(shots);
    }

    mLastUpdateTime = float(timer.GetElapsedSeconds());

    for (auto& region : mNewActionRegions) mActionRegions.push_back(std::move(region));
    mNewActionRegions.clear();
}

void cCombatManager::GetDebugString(cStringBuilder& out) const
{
    out << "ActionRegions: " << unsigned(mActionRegions.size()) << " Shots: " << unsigned(mShots.size())
        << " Last Update: " << mLastUpdateTime * 1000.0f << "ms\n";
}

void cCombatManager::DebugRender() const
{
    for (const auto& region : mActionRegions) region->DebugRender(mDebugText);
    for (const auto& shot : mShots) shot->DebugRender();
}

void cCombatManager::Serialize(Serializer& s)
{
    s.PushMeta("cCombatManager");
    if (s.IsReading()) Purge();
    s.Serialize(mNextARGUID, "mNextARGUID");

    uint32_t count = uint32_t(mShots.size());
    s.Serialize(count, "count");
    if (s.IsReading()) {
        if (!s.Failed() && s.GetReader().CheckCount(count, kMinShotBytes))
            for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
                auto shot = std::make_unique<cShot>(mSimulation, cShot::kNone, Vect2(), false, sShotParams());
                shot->mRay = Vect2();
                shot->Serialize(s);
                mShots.push_back(std::move(shot));
            }
    } else {
        for (auto& shot : mShots) shot->Serialize(s);
    }

    for (RegionList* list : {&mActionRegions, &mNewActionRegions}) {
        count = uint32_t(list->size());
        s.Serialize(count, "count");
        if (s.IsReading()) {
            if (s.Failed() || !s.GetReader().CheckCount(count, kMinRegionBytes)) break;
            for (uint32_t i = 0; i < count && !s.Failed(); ++i) {
                auto region = std::make_unique<cActionRegion>(mSimulation);
                region->Serialize(s);
                list->push_back(std::move(region));
            }
        } else {
            for (auto& region : *list) region->Serialize(s);
        }
    }

    if (s.IsReading() && s.Failed()) {
        db::Log(db::GAME_ID, "cCombatManager -- snapshot is cut short; no attacks restored");
        Purge();
    }
    s.PopMeta();
}

}  // namespace Sim
