#include "combat/encounters/aura.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "combat/combat_interface.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

void sAuraParams::Serialize(Serializer& s)
{
    s.Serialize(mRadius, "mRadius");
    s.Serialize(mOffset, "mOffset");
    s.Serialize(mHitsAllies, "mHitsAllies");
    s.Serialize(mHitsEnemies, "mHitsEnemies");
    s.Serialize(mHitsSelf, "mHitsSelf");
    s.Serialize(mHealthChangeRate, "mHealthChangeRate");
    s.Serialize(mEntryEvent, "mEntryEvent");
    s.Serialize(mExitEvent, "mExitEvent");
}

void cAura::Activate(bool on)
{
    if (on == mActive) return;
    mActive = on;
    if (on || mParams.mExitEvent == 0) return;
    cGameItemManager* items = mSimulation ? mSimulation->GetGameItemManager() : nullptr;
    // A handler may change the set; walk a copy.
    const std::set<uint32_t> inside = mCurrentlyHitting;
    mCurrentlyHitting.clear();
    for (uint32_t guid : inside)
        if (cGameItem* item = items ? items->GetGameItemByGUID(guid) : nullptr)
            if (cItemStateGraph* state = item->GetStateGraph()) state->ProcessEvent(mParams.mExitEvent);
}

void cAura::Update(float dt)
{
    if (!mActive || !mSimulation) return;
    cGameItemManager* items = mSimulation->GetGameItemManager();
    cGameItem* owner = items ? items->GetGameItemByGUID(mOwnerGUID) : nullptr;
    if (!owner) return;

    const Vect2 origin = owner->GetPosition();
    const Vect2 centre(origin.x + (owner->IsFacingRight() ? mParams.mOffset.x : -mParams.mOffset.x),
                       origin.y + mParams.mOffset.y);
    const float r2 = mParams.mRadius * mParams.mRadius;

    // Raises the item's entry or exit event and changes its health; true
    // when an event was raised (its handlers may have moved anything).
    auto visit = [&](uint32_t guid) {
        cGameItem* item = items->GetGameItemByGUID(guid);
        if (!item || item->GetKind() > 1) return false;  // characters only
        bool mayAct;
        if (item == owner && mParams.mHitsSelf)
            mayAct = true;
        else
            mayAct = item->mTeam == owner->mTeam ? mParams.mHitsAllies : mParams.mHitsEnemies;
        const Vect2 p = item->GetPosition();
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        const bool inside = mayAct && r2 > dx * dx + dy * dy;

        const bool member = mCurrentlyHitting.count(guid) != 0;
        bool evented = false;
        if (inside != member) {
            cItemStateGraph* state = item->GetStateGraph();
            evented = state != nullptr;
            if (inside) {
                if (state) state->ProcessEvent(mParams.mEntryEvent);
                mCurrentlyHitting.insert(guid);
            } else {
                if (state) state->ProcessEvent(mParams.mExitEvent);
                mCurrentlyHitting.erase(guid);
                return evented;
            }
        }
        if (inside)
            if (auto* combat = dynamic_cast<cCombatInterface*>(item->GetCombatInterface()))
                combat->ApplyHealthChange(dt * mParams.mHealthChangeRate);
        return evented;
    };

    // The active list as it stands now, in list order (ascending GUID).
    const cItemSpatialIndex& index = items->GetActiveIndex();
    std::vector<uint32_t> listed = std::move(mListScratch);
    listed.assign(index.Guids().begin(), index.Guids().end());
    // Taken out of the members while in use: a handler that updates this
    // aura again gets lists of its own.
    std::vector<uint32_t> order = std::move(mGuidScratch);
    order.clear();
    bool wholeList = index.HasUnsorted() || !std::isfinite(centre.x) || !std::isfinite(centre.y) || std::isnan(r2);
    if (wholeList) {
        order = listed;
    } else {
        // Only the items near enough in x and in y can be inside, and the
        // members may leave; every other item would be passed over.
        const auto [lo, hi] = index.Range(
            [&](float x) {
                const float d = x - centre.x;
                return d < 0.0f && d * d >= r2;
            },
            [&](float x) {
                const float d = x - centre.x;
                return d > 0.0f && d * d >= r2;
            });
        for (size_t s = lo; s < hi; ++s) {
            const cItemSpatialIndex::Entry& e = index.Sorted()[s];
            const float dy = e.y - centre.y;
            if (dy * dy < r2) order.push_back(e.guid);
        }
        for (uint32_t guid : mCurrentlyHitting)
            if (std::binary_search(listed.begin(), listed.end(), guid)) order.push_back(guid);
        std::sort(order.begin(), order.end());
        order.erase(std::unique(order.begin(), order.end()), order.end());
    }

    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t guid = order[i];
        if (!visit(guid) || wholeList) continue;
        // A handler may have moved items into or out of the circle: the
        // rest of the list as it stood is visited item by item.
        order.assign(std::upper_bound(listed.begin(), listed.end(), guid), listed.end());
        wholeList = true;
        i = size_t(-1);
    }
    mGuidScratch = std::move(order);
    mListScratch = std::move(listed);
}

void cAura::Serialize(Serializer& s)
{
    mParams.Serialize(s);
    s.Serialize(mOwnerGUID, "mOwnerGUID");
    s.Serialize(mActive, "mActive");
    s.Serialize(mCurrentlyHitting, "mCurrentlyHitting");
}

}  // namespace Sim
