#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry/collision_tests.h"
#include "foundation/hash.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "level/moving_platform.h"
#include "presentation/replay_packet.h"

namespace Sim {

class cSimulation;

// The moving platforms of the running level. Platform i is collision world
// i + 1 (world 0 is the level itself). Platforms are held by value: pointers
// into the list last until the next reset or restore. The simulation's
// component drives it and hands it the level data's templates at each reset.
class cMovingPlatformManager : public cSerializerAble {
public:
    static constexpr uint32_t mComponentID = Util::StaticInitHash("movingplatformmanager");

    explicit cMovingPlatformManager(cSimulation* simulation) : mSimulation(simulation) {}
    cMovingPlatformManager(const cMovingPlatformManager&) = delete;
    cMovingPlatformManager& operator=(const cMovingPlatformManager&) = delete;
    ~cMovingPlatformManager() override = default;

    uint32_t GetHashName() const { return mComponentID; }

    // Every platform starts again from its template, paused or not as the template says.
    void OnResetPre(const std::vector<cMovingPlatform>& templates);
    void AddPlatform(const cMovingPlatform& platform);
    void DoUpdate(float dt);

    size_t GetPlatformCount() const { return mPlatforms.size(); }
    // Null for an index not below the count; callers pass the world number minus 1.
    const cMovingPlatform* GetPlatform(unsigned index) const;
    const cCollisionSegment* GetCollisionSegment(unsigned index, unsigned id) const;
    // The earliest hit over all platforms, as a level point; ties go to the
    // earlier platform. The outputs are written only by a hit that becomes the best.
    bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                           CollisionPoint& point) const;

    // By exact tag hash; platforms without the tag are left alone.
    void TurnOnPlatforms(unsigned tag);
    void TurnOffPlatforms(unsigned tag);
    void TogglePlatforms(unsigned tag);

    // Appends one basic-item record per platform, visible or not.
    void SaveToPacket(Replay::sReplayPacket& packet) const;
    // Restored platforms keep what their records hold; they are not
    // renumbered. What the records do not hold (the look, the name, the
    // simulation) stays with the platform at the same place in the list. A
    // failed read leaves the list as it was.
    void Serialize(Serializer& s) override;

private:
    cSimulation* mSimulation;
    std::vector<cMovingPlatform> mPlatforms;
};

}  // namespace Sim
