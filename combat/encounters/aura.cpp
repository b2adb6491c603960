#include "combat/encounters/aura.h"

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

    // Handlers may spawn or remove items: walk the GUIDs of this step's list.
    // Taken out of the member while in use: a handler that updates this aura
    // again gets a list of its own.
    std::vector<uint32_t> guids = std::move(mGuidScratch);
    guids.clear();
    guids.reserve(items->GetActiveList().size());
    for (const auto& item : items->GetActiveList()) guids.push_back(item->GetGUID());

    for (size_t i = 0; i < guids.size(); ++i) {
        const uint32_t guid = guids[i];
        // While no handler has changed the list the item is where it was;
        // otherwise it is looked up (GUIDs are unique, so both find the same).
        const auto& active = items->GetActiveList();
        cGameItem* item = i < active.size() && active[i]->GetGUID() == guid ? active[i].get()
                                                                            : items->GetGameItemByGUID(guid);
        if (!item || item->GetKind() > 1) continue;  // characters only
        bool mayAct;
        if (item == owner && mParams.mHitsSelf)
            mayAct = true;
        else
            mayAct = item->mTeam == owner->mTeam ? mParams.mHitsAllies : mParams.mHitsEnemies;
        const Vect2 p = item->GetPosition();
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        const bool inside = mayAct && r2 > dx * dx + dy * dy;

        const bool member = mCurrentlyHitting.count(guid) != 0;
        if (inside != member) {
            cItemStateGraph* state = item->GetStateGraph();
            if (inside) {
                if (state) state->ProcessEvent(mParams.mEntryEvent);
                mCurrentlyHitting.insert(guid);
            } else {
                if (state) state->ProcessEvent(mParams.mExitEvent);
                mCurrentlyHitting.erase(guid);
                continue;
            }
        }
        if (inside)
            if (auto* combat = dynamic_cast<cCombatInterface*>(item->GetCombatInterface()))
                combat->ApplyHealthChange(dt * mParams.mHealthChangeRate);
    }
    mGuidScratch = std::move(guids);
}

void cAura::Serialize(Serializer& s)
{
    mParams.Serialize(s);
    s.Serialize(mOwnerGUID, "mOwnerGUID");
    s.Serialize(mActive, "mActive");
    s.Serialize(mCurrentlyHitting, "mCurrentlyHitting");
}

}  // namespace Sim
