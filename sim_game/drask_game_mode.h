#pragma once

#include <cstdint>
#include <string>

#include "sim/sim_component.h"
#include "sim/sim_event.h"

class ProfileSaveData;

namespace Sim {

class Checkpoint;
class cDraskSimulation;
class cGameItem;

class cAllHumansDeadEvent : public cSimEvent {
public:
    cAllHumansDeadEvent(cSimulation* sim, uint32_t subject, const Vect2& position) : cSimEvent(sim, subject, position)
    {
    }
    uint32_t GetHashID() const override;
    std::string GenerateString() const override { return "All humans are dead"; }
};

// The rules around the players: every reset places and equips them at the
// spawn checkpoint; every step watches for the defeat. No state of its own.
class cDraskGameMode : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = ComponentID::kDraskGameMode;

    explicit cDraskGameMode(cSimulation* simulation);
    ~cDraskGameMode() override;

    uint32_t GetHashName() const override { return mComponentID; }
    void OnResetPost() override;
    void Serialize(Serializer&) override {}
    void OnEvent(const cSimEvent&) {}

    cGameItem* AddPlayerCharacter(const Checkpoint* checkpoint, const char* type, unsigned playerID,
                                  unsigned controllerID, unsigned index);
    void GiveSinglePlayerWeapons(cGameItem* item);
    void ApplyDefaults(cGameItem* item);

protected:
    void DoUpdate(float) override;

private:
    enum class eSaveRead { NoPlayer, NoProfile, Unreadable, Read };
    // The save data of the character's player: a profile without a blob reads as empty.
    eSaveRead ReadSaveData(const cGameItem& item, ProfileSaveData& out) const;
    eSaveRead ReadUserSaveData(int user, ProfileSaveData& out) const;

    cDraskSimulation* mDraskSimulation;
};

}  // namespace Sim
