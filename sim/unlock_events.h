#pragma once

// The two events that carry progress out of the simulation into the players'
// save data. State-graph actions and the cheat-code tracker raise them; the
// unlock handler turns them into counters and unlocks.

#include <cstdint>
#include <string>

#include "sim/sim_event.h"

namespace Sim {

// "OnUnlockItem": grants the unlock whose id is the item key.
class cUnlockItemEvent : public cSimEvent {
public:
    cUnlockItemEvent(cSimulation* sim, uint32_t subject, const Vect2& position, uint32_t itemKey)
        : cSimEvent(sim, subject, position), mItemKey(itemKey)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mItemKey;
};

// "OnIncrementProfileCounter": adds one to a save-data counter of a player.
class cIncrementProfileCounterEvent : public cSimEvent {
public:
    cIncrementProfileCounterEvent(cSimulation* sim, uint32_t subject, const Vect2& position, uint32_t counter,
                                  int playerID)
        : cSimEvent(sim, subject, position), mCounter(counter), mPlayerID(playerID)
    {
    }
    std::string GenerateString() const override;
    uint32_t GetHashID() const override;

    uint32_t mCounter;
    int mPlayerID;
};

}  // namespace Sim
