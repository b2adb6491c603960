#pragma once

// The game's presentation manager: hears the simulation's events, describes
// each for the presentation and hands it on; handlers come from the presentation
// data of the level the simulation runs.

#include <memory>

#include "presentation/presentation_manager.h"

namespace Sim {
class cSimEvent;
class cSimulation;
}  // namespace Sim

class DraskPresentation : public cPresentationManager {
public:
    // Listens at the end of the simulation's listener list. It never stops
    // listening: the game destroys the simulation first.
    DraskPresentation(Sim::cSimulation* simulation, cMessageQueue<sMessage>& appQueue,
                      std::unique_ptr<cPresentationLayerStates> layers = nullptr);

    void OnSimEvent(const Sim::cSimEvent& event);
    void HandleEvent(const sPresentationEvent&) override {}
    const cPresentationData* GetPresentationData() const override;

private:
    // Starts or stops a controller rumble through the simulation's input service.
    void OnRumble(const Sim::cSimEvent& event) const;

    Sim::cSimulation* mSimulation;
};
