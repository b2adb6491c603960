#pragma once

#include <cstdint>

#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"

class cStringBuilder;
struct CameraView;

namespace Replay {
struct sReplayPacket;
}

namespace Sim {

class cSimulation;

// Identifiers of the component classes: the identifier hash of the lower-case
// class name. Each class's `mComponentID` takes its value from here.
namespace ComponentID {
// Simulation-wide components.
inline constexpr uint32_t kTriggerManager = Util::StaticInitHash("triggermanager");
inline constexpr uint32_t kStrategizer = Util::StaticInitHash("strategizer");
inline constexpr uint32_t kPathfinder = Util::StaticInitHash("pathfinder");
inline constexpr uint32_t kMovingPlatformManager = Util::StaticInitHash("movingplatformmanager");
inline constexpr uint32_t kGameItemManager = Util::StaticInitHash("gameitemmanager");
inline constexpr uint32_t kCombatManager = Util::StaticInitHash("combatmanager");
inline constexpr uint32_t kFullScreenEffectManager = Util::StaticInitHash("fullscreeneffectmanager");
inline constexpr uint32_t kSplatManager = Util::StaticInitHash("splatmanager");
inline constexpr uint32_t kSimFXManager = Util::StaticInitHash("simfxmanager");
inline constexpr uint32_t kGauntlet = Util::StaticInitHash("gauntlet");
inline constexpr uint32_t kEnemyGenerator = Util::StaticInitHash("enemygenerator");
inline constexpr uint32_t kDraskGameMode = Util::StaticInitHash("draskgamemode");
inline constexpr uint32_t kAreaEffectManager = Util::StaticInitHash("areaeffectmanager");
// Per-item components.
inline constexpr uint32_t kPhysicsObject = Util::StaticInitHash("physicsobject");
inline constexpr uint32_t kGrappleInterface = Util::StaticInitHash("grappleinterface");
inline constexpr uint32_t kMissileBrain = Util::StaticInitHash("missilebrain");
inline constexpr uint32_t kCombatInterface = Util::StaticInitHash("combatinterface");
inline constexpr uint32_t kCharacterControlValues = Util::StaticInitHash("charactercontrolvalues");
inline constexpr uint32_t kGameItemQueryCache = Util::StaticInitHash("gameitemquerycache");
inline constexpr uint32_t kStateGraphState = Util::StaticInitHash("stategraphstate");
inline constexpr uint32_t kBrain = Util::StaticInitHash("brain");
inline constexpr uint32_t kDraskBossHelpers = Util::StaticInitHash("draskbosshelper");
}  // namespace ComponentID

// One simulation-wide service stepped every tick. Concrete classes carry a
// static `mComponentID` and return it from GetHashName.
class cSimComponent : public cValStore, public cSerializerAble {
public:
    explicit cSimComponent(cSimulation* simulation) : mSimulation(simulation) {}
    cSimComponent(const cSimComponent&) = delete;
    cSimComponent& operator=(const cSimComponent&) = delete;
    ~cSimComponent() override = default;

    virtual void SaveToPacket(Replay::sReplayPacket&, const CameraView&) {}
    virtual void GetDebugString(cStringBuilder&) const {}
    virtual void OnReload() {}
    virtual void DebugRender() const {}
    virtual void OnResetPre() {}
    virtual void OnResetPost() {}
    virtual int GetUpdateOrder() const { return 0; }
    virtual int GetResetOrder() const { return 0; }
    virtual uint32_t GetHashName() const = 0;

    // The timed step hooks the simulation calls; components override the Do hooks.
    void PreUpdate();
    void Update(float dt);
    void PostUpdate();

    // Wall-clock seconds this step's three hooks took.
    float GetFrameTime() const { return mFrameTime; }
    cSimulation* GetSimulation() const { return mSimulation; }

protected:
    friend class cSimulation;

    virtual void DoUpdate(float) {}
    virtual void DoPreUpdate() {}
    virtual void DoPostUpdate() {}

    cSimulation* mSimulation;
    float mFrameTime = 0.0f;
};

}  // namespace Sim
