#include "sim/moving_platform_component.h"

#include <vector>

#include "level/level_data.h"
#include "presentation/replay_packet.h"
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
    std::vector<sMovingPlatformRenderRecord> records;
    mManager.SaveToPacket(records);
    for (const sMovingPlatformRenderRecord& record : records) {
        auto item = std::make_unique<Replay::sBasicItemReplayPacket>();
        item->mLayer = record.mDrawGroup;
        item->mDepth = static_cast<int32_t>(record.mDepth);
        item->mAnimHash = record.mAnimHash;
        item->mKindHash = record.mKindHash;
        item->mAnimFrame = record.mAnimFrame;
        item->mAnimMode = record.mAnimMode;
        item->mPosition = record.mPosition;
        item->mFlags = record.mFlag ? 1 : 0;
        item->mRotation = record.mRotation;
        item->mName = record.mName;
        packet.mRenderables.push_back(std::move(item));
    }
}

}  // namespace Sim
