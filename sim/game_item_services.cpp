#include "sim/game_item_services.h"

#include "sim/drask_boss_helpers.h"
#include "sim/drask_character_control_values.h"
#include "sim/game_item.h"
#include "sim/game_item_query_cache.h"
#include "sim/simulation.h"

namespace Sim {

std::unique_ptr<cGameItemComponent> cGameItemServices::CreateControlValues(cGameItem& item)
{
    return std::make_unique<cDraskCharacterControlValues>(&item);
}

std::unique_ptr<cGameItemComponent> cGameItemServices::CreateBossHelpers(cGameItem& item)
{
    return std::make_unique<cDraskBossHelpers>(&item);
}

std::unique_ptr<cGameItemComponent> cGameItemServices::CreateQueryCache(cGameItem& item)
{
    return std::make_unique<cGameItemQueryCache>(&item);
}

void cItemPhysics::SetPosition(const Vect2& position)
{
    mStoredPosition = position;
    if (mOwner) mOwner->NoteMoved();
}

bool cItemPhysics::InBounds(float margin) const
{
    const cSimulation* simulation = mOwner ? mOwner->GetSimulation() : nullptr;
    if (!simulation) return false;
    Vect2 min, max;
    simulation->GetBounds(min, max);
    return min.x - margin <= mPosition.x && mPosition.x <= max.x + margin && min.y - margin <= mPosition.y &&
           mPosition.y <= max.y + margin;
}

Vect2 cItemPhysics::PredictPosition(float seconds) const
{
    if (mCollisionStatus != COLLISION_LIMBO) return mPosition;
    return Vect2(mPosition.x + mAirVelocity.x * seconds, mPosition.y + mAirVelocity.y * seconds);
}

}  // namespace Sim

namespace Sim {

cGameItem* cItemGrapple::GetGrappler() const
{
    return IsGrappled() && mOwner ? mOwner->FindItem(GetGrapplerGUID()) : nullptr;
}

cGameItem* cItemGrapple::GetGrapplee(unsigned slot) const
{
    const uint32_t guid = GetGrappleeGUID(slot);
    return guid != cGameItem::kNone && mOwner ? mOwner->FindItem(guid) : nullptr;
}

}  // namespace Sim
