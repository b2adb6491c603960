#include "sim/drask_presentation.h"

#include "level/level_data.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"

DraskPresentation::DraskPresentation(Sim::cSimulation* simulation, cMessageQueue<sMessage>& appQueue,
                                     std::unique_ptr<cPresentationLayerStates> layers)
    : cPresentationManager(appQueue, std::move(layers)), mSimulation(simulation)
{
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->AddListener<DraskPresentation, &DraskPresentation::OnSimEvent>(this);
}

void DraskPresentation::OnSimEvent(const Sim::cSimEvent& event)
{
    sPresentationEvent view;
    view.mHashID = event.GetHashID();
    view.mEvent = &event;
    view.mSimulation = event.mSimulation ? event.mSimulation : mSimulation;
    event.DescribeForPresentation(view);
    OnEvent(view);
}

const cPresentationData* DraskPresentation::GetPresentationData() const
{
    const Sim::LevelData* level = mSimulation ? mSimulation->GetLevelData().get() : nullptr;
    return level ? &level->mPresentation : nullptr;
}
