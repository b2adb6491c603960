#include "sim/sim_component.h"

#include "foundation/timer.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// Components made outside a simulation time themselves on the system clock.
const cClock& ClockOf(const cSimulation* simulation)
{
    return simulation ? simulation->GetClock() : cClock::System();
}

}  // namespace

void cSimComponent::PreUpdate()
{
    mFrameTime = 0.0f;
    cTimer timer(ClockOf(mSimulation));
    DoPreUpdate();
    mFrameTime += static_cast<float>(timer.GetElapsedSeconds());
}

void cSimComponent::Update(float dt)
{
    cTimer timer(ClockOf(mSimulation));
    DoUpdate(dt);
    mFrameTime += static_cast<float>(timer.GetElapsedSeconds());
}

void cSimComponent::PostUpdate()
{
    cTimer timer(ClockOf(mSimulation));
    DoPostUpdate();
    mFrameTime += static_cast<float>(timer.GetElapsedSeconds());
}

}  // namespace Sim
