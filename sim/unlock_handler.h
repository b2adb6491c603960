#pragma once

// Links play to the players' save data: simulation events become profile
// counters and unlocks as they happen. The unlock condition lets scripts ask
// whether a starting player has a weapon unlocked.

#include <cstdint>
#include <vector>

#include "sim/condition.h"
#include "sim/unlock.h"

namespace Sim {

class cSimEvent;
class cSimulation;

// What the unlock rules read of the game being played: its starting players
// and its difficulty. The game simulation implements it.
class cUnlockGameInfo {
public:
    virtual ~cUnlockGameInfo() = default;
    // The user index of every starting player, in the order they were added.
    virtual std::vector<int> GetStartingUsers() const = 0;
    // The user index of the starting player with the id; -1 when none has it.
    virtual int GetUserOfPlayer(int playerID) const = 0;
    virtual int GetDifficulty() const = 0;
};

// One per game. Every event reads the save data from the profile, changes it
// and writes it back at once, so the events of one step see each other's
// changes. Main thread only.
class UnlockHandler {
public:
    // Listens to the simulation's events until destroyed, so it must be
    // destroyed before the simulation. Without an unlock list it does nothing.
    UnlockHandler(const cSimulation* simulation, const cUnlockGameInfo* game, const UnlockManager* unlocks);
    ~UnlockHandler();
    UnlockHandler(const UnlockHandler&) = delete;
    UnlockHandler& operator=(const UnlockHandler&) = delete;

    void OnEvent(const cSimEvent& event);

    // The user index of the player; -1 when no starting player has the id.
    int GetUserID(int playerID) const;
    // True, doing nothing, when the unlock is unlocked already; otherwise
    // performs it, stores and saves the save data and answers false.
    bool TryUnlock(const UnlockItemData& unlock, int playerID, ProfileSaveData& save) const;
    // Performs, in list order, every unlock whose requirements are now met.
    void CheckUnlocks(int playerID, ProfileSaveData& save) const;

private:
    void OnComboCountChange(const cSimEvent& event);
    void OnIncrementProfileCounter(const cSimEvent& event);
    void OnCharacterKilled(const cSimEvent& event);
    void OnUnlockItem(const cSimEvent& event);
    // Stores the save data; with `save`, also asks for the save to be written.
    void Store(int playerID, const ProfileSaveData& data, bool save) const;

    const cSimulation* mSimulation;
    const cUnlockGameInfo* mGame;
    const UnlockManager* mUnlocks;
    UnlockServices* mServices;
};

// Whether any starting player has the weapon "weaponhash" unlocked. It has no
// binary form. Reads the profiles through the application's unlock list.
class IsUnlocked_ParseNode : public ParseNode<bool, Context> {
public:
    bool Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;

    uint32_t mWeaponHash = 0;
};

}  // namespace Sim
