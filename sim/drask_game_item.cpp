#include "sim/drask_game_item.h"

#include "foundation/hash.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_component.h"

namespace Sim {

namespace {
constexpr uint32_t kIsMultiplayer = Util::HashI("ismultiplayer");
constexpr uint32_t kBossTag = Util::HashI("boss");
// The role of AI characters that think for nobody.
constexpr int32_t kNoBrainRole = 3;
}  // namespace

bool cDraskGameItem::GetValue(unsigned key, cVariant& value) const
{
    if (key == kIsMultiplayer) {
        // The simulation's answer, from the start parameters: the characters
        // assigned so far fall short of them while player 1's "OnSpawn" runs.
        if (!mSimulation || !mSimulation->GetValue(key, value)) value.SetBool(false);
        return true;
    }
    return cGameItem::GetValue(key, value);
}

void cDraskGameItem::CreateComponents()
{
    const sGameItemAttributes* attributes = GetAttributes();
    if (!attributes || !mSimulation) return;
    cGameItemServices& services = mSimulation->GetGameItemServices();
    mBrain = nullptr;
    mGrappleInterface = nullptr;
    if (attributes->mType == GAMEITEM_AI && attributes->mAIRole != kNoBrainRole) {
        mBrain = AddComponent(services.CreateBrain(*this));
        if (mBrain) mBrain->CreateThinkers();
    }
    mStateGraph = AddComponent(services.CreateStateGraphState(*this));
    if (attributes->mCanBeGrappled || attributes->mCanGrapple)
        mGrappleInterface = AddComponent(services.CreateGrappleInterface(*this));
    if (attributes->mTags.Contains(kBossTag)) AddComponent(services.CreateBossHelpers(*this));
    if (mStateGraph) mStateGraph->SetStateGraph(attributes->mStateFileHash);
    mCombatInterface = AddComponent(services.CreateCombatInterface(*this));
    mQueryCache = AddComponent(services.CreateQueryCache(*this));
    SetPhysicsObject(AddComponent(services.CreatePhysicsObject(*this)));
    if (attributes->mHasMissileBrain) AddComponent(services.CreateMissileBrain(*this));
}

void cDraskGameItem::OnSetControllerID()
{
    if (!IsHumanControlled()) {
        RemoveComponent(ComponentID::kCharacterControlValues);
        return;
    }
    if (GetComponent(ComponentID::kCharacterControlValues) || !mSimulation) return;
    AddComponent(mSimulation->GetGameItemServices().CreateControlValues(*this));
}

}  // namespace Sim
