#pragma once

#include "sim/game_item.h"

namespace Sim {

// The game's item: its components follow from its attributes, and the
// control values follow its controller.
class cDraskGameItem : public cGameItem {
public:
    cDraskGameItem(cSimulation* simulation, uint32_t guid) : cGameItem(simulation, guid) {}

    bool GetValue(unsigned key, cVariant& value) const override;

protected:
    void CreateComponents() override;
    void OnSetControllerID() override;
};

}  // namespace Sim
