#pragma once

#include <cstdint>

#include "foundation/geometry/collision_tests.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "level/moving_platform_manager.h"
#include "sim/sim_component.h"

namespace Sim {

// The simulation component that runs the level's moving platforms. The
// platform list itself lives in the level library's manager, which this
// component owns and drives, so level code never depends on the simulation.
class cMovingPlatformComponent : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kMovingPlatformManager;

    explicit cMovingPlatformComponent(cSimulation* simulation);

    uint32_t GetHashName() const override { return mComponentID; }
    // Copies the level data's templates; no level data means no platforms.
    void OnResetPre() override;
    void Serialize(Serializer& s) override;
    // One basic-item record per platform, visible or not: the view is not used.
    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view) override;

    cMovingPlatformManager& GetManager() { return mManager; }
    const cMovingPlatformManager& GetManager() const { return mManager; }
    const cMovingPlatform* GetPlatform(unsigned index) const { return mManager.GetPlatform(index); }
    bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                           CollisionPoint& point) const
    {
        return mManager.GetFirstCollision(from, to, radius, segment, point);
    }

protected:
    void DoUpdate(float dt) override { mManager.DoUpdate(dt); }

private:
    cMovingPlatformManager mManager;
};

}  // namespace Sim
