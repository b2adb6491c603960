#pragma once

#include <cstdint>
#include <vector>

#include "foundation/value_store.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"
#include "sim/sim_fx.h"

namespace Sim {

// Draw groups of an effect: the three draw layers, or a level layer.
enum eLayering : uint32_t { LAYERING_BG = 0, LAYERING_MG = 1, LAYERING_FG = 2, LAYERING_LEVEL_LAYER = 3 };

// Every live effect spawned by gameplay, as part of the simulation state:
// advanced each step, moved with the items that own them, written into the
// replay packet when they have no owner (owned ones travel with the owner).
// Effects come from the FX manager; without one every spawn is dead.
class cSimFXManager : public cSimComponent, public cSimFXSource {
public:
    static constexpr uint32_t mComponentID = ComponentID::kSimFXManager;
    static constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

    explicit cSimFXManager(cSimulation* simulation) : cSimComponent(simulation) {}

    void SpawnFX(unsigned nameHash, const FX::FXSpawnParams& params, eLayering layering, const TagSet& tags);
    void SpawnFX(unsigned nameHash, const FX::FXSpawnParams& params, int layerDepth, bool behind, const TagSet& tags);
    // Appends a complete record whose id the caller took with TakeNextID.
    void AddFX(const sSimFX& fx);
    uint32_t TakeNextID() { return ++mNextID; }
    uint32_t GetNextID() const { return mNextID; }
    sSimFX* GetFX(unsigned id);
    const sSimFX* FindFX(unsigned id) const override { return const_cast<cSimFXManager*>(this)->GetFX(id); }
    const std::vector<sSimFX>& GetFXList() const { return m_fxList; }

    void DespawnFX(unsigned tag);
    void KillOwnedEffects(unsigned owner, unsigned nameHash);
    // Emission ends now; particles already out live on.
    void StopSpawningOwnedParticles(unsigned owner, unsigned nameHash);

    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view) override;
    void GetDebugString(cStringBuilder& out) const override;
    void OnResetPre() override {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;

    // The transform of an effect that follows its owner, given the owner's
    // facing and either its position or its named position; clears the
    // record's visible flag when the named position is missing.
    static Mat4 FollowTransform(sSimFX& fx, bool facingRight, const Vect2& position, bool hasBodyPart,
                                bool bodyPartFound);

protected:
    void DoUpdate(float dt) override;

private:
    void Spawn(sSimFX& fx, unsigned nameHash, const FX::FXSpawnParams& params);
    template <class Pred>
    void RemoveIf(Pred pred);

    std::vector<sSimFX> m_fxList;  // ascending id
    uint32_t mNextID = 0;          // the last id handed out
};

}  // namespace Sim
