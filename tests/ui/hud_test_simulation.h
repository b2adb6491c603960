#pragma once

// A simulation whose players the HUD tests choose.

#include <vector>

#include "sim/test_simulation.h"

namespace hudtest {

class PlayersSimulation : public SimTest::TestSimulation {
public:
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override
    {
        return index < mPlayers.size() ? mPlayers[index] : nullptr;
    }
    unsigned GetPlayerCount() const override { return unsigned(mPlayers.size()); }
    std::vector<Sim::cGameItem*> mPlayers;
};

}  // namespace hudtest
