#include "sim/sim_context.h"

#include "sim/game_item.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"

namespace Sim {

Context::Context(cSimulation& simulation) : mSimulation(&simulation), mValStore(&simulation) {}

Context::Context(cGameItem& item) : mSimulation(item.GetSimulation()), mValStore(&item), mGameItem(&item) {}

Context::Context(cSimEvent& event) : mSimulation(event.mSimulation), mValStore(&event), mEvent(&event) {}

}  // namespace Sim
