#include "sim/sim_component.h"

#include "foundation/timer.h"

namespace Sim {

void cSimComponent::PreUpdate()
{
    mFrameTime = 0.0f;
    cTimer timer;
    DoPreUpdate();
    mFrameTime += static_cast<float>(timer.GetElapsedSeconds());
}

void cSimComponent::Update(float dt)
{
    cTimer timer;
    DoUpdate(dt);
    mFrameTime += static_cast<float>(timer.GetElapsedSeconds());
}

void cSimComponent::PostUpdate()
{
    cTimer timer;
    DoPostUpdate();
    mFrameTime += static_cast<float>(timer.GetElapsedSeconds());
}

}  // namespace Sim
