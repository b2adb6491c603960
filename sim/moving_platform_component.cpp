#include "sim/moving_platform_component.h"

#include <vector>

#include "level/level_data.h"
#include "sim/simulation.h"

namespace Sim {

cMovingPlatformComponent::cMovingPlatformComponent(cSimulation* simulation)
    : cSimComponent(simulation), mManager(simulation)
{
}

void cMovingPlatformComponent::OnResetPre()
{
    static const std::vector<cMovingPlatform> kNone;
    const LevelData* data = mSimulation ? mSimulation->GetLevelData().get() : nullptr;
    mManager.OnResetPre(data ? data->mMovingPlatforms : kNone);
}

void cMovingPlatformComponent::Serialize(Serializer& s)
{
    mManager.Serialize(s);
}

void cMovingPlatformComponent::SaveToPacket(Replay::sReplayPacket& packet, const CameraView&)
{
    mManager.SaveToPacket(packet);
}

}  // namespace Sim
