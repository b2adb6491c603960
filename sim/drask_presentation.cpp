#include "sim/drask_presentation.h"

#include "input_model/input_thread_interface.h"
#include "level/level_data.h"
#include "sim/rumble_event.h"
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
    if (event.GetHashID() == Sim::cRumbleEvent::kHash) OnRumble(event);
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

void DraskPresentation::OnRumble(const Sim::cSimEvent& base) const
{
    const auto* event = dynamic_cast<const Sim::cRumbleEvent*>(&base);
    Input::cInputThreadInterface* input = mSimulation ? mSimulation->GetInputThread() : nullptr;
    if (!event || !input) return;
    // A lone player rumbles whichever controller it plays with.
    const bool single = mSimulation->GetPlayerCount() == 1;
    const unsigned user = unsigned(event->mControllerID);
    if (event->mParameters.mDuration > 0.0f) {
        if (single)
            input->AddRumble(event->mParameters, event->mRumbleID);
        else
            input->AddRumble(event->mParameters, event->mRumbleID, user);
    } else if (single) {
        input->RemoveRumble(event->mRumbleID);
    } else {
        input->RemoveRumble(event->mRumbleID, user);
    }
}
