#pragma once

// What a game needs from the application that runs it. The application
// implements it; tests record through it. Every answer has a neutral default,
// so a game runs without an application.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "sim/hud_updater.h"
#include "sim_game/start_params.h"

class CinematicDefinition;
class ProfileSaveData;

namespace Input {
class cInputThreadInterface;
}

namespace Sim {

class cGame;
class cGameItemServices;
class cSimulation;
class LevelData;

// A campaign sub-level, as far as the game reads it.
struct sSubLevelInfo {
    std::string mName;
    std::string mStartCheckpoint;
    std::string mEndCheckpoint;
    int32_t mRichPresenceContext = 0;
};

class cGameHost {
public:
    virtual ~cGameHost() = default;

    // The application's queue: fades and presentation handlers post to it.
    virtual cMessageQueue<sMessage>& GetAppQueue() { return mOwnQueue; }
    virtual void PostAppMessage(const sMessage& message) { GetAppQueue().PostMessage(message); }

    // Profiles: false when the user has no profile; otherwise the save blob
    // (empty when the profile holds none).
    virtual bool GetSaveDataBlob(int /*user*/, std::vector<char>& /*blob*/) const { return false; }
    virtual bool GetEquippedOutfit(const ProfileSaveData&, uint32_t& /*outfit*/) const { return false; }
    virtual bool HasUnlockedOutfit(const ProfileSaveData&, uint32_t /*outfit*/) const { return false; }
    virtual void GetEquippedWeapons(const ProfileSaveData&, uint32_t& gun, uint32_t& melee) const { gun = melee = 0; }
    virtual void SetMainProfile(int /*user*/) {}
    // Folds the game into its players' save data.
    virtual void UpdateSaveData(const cGame&) {}
    virtual void SetRichPresence(int /*user*/, int32_t /*context*/) {}

    // Campaign sub-levels by checkpoint index in the level's container.
    virtual bool GetSubLevelFromCheckpoint(const sDraskSimStartParams&, unsigned /*index*/, sSubLevelInfo&) const
    {
        return false;
    }
    virtual bool GetSubLevelEndingAtCheckpoint(const sDraskSimStartParams&, unsigned /*index*/,
                                               sSubLevelInfo&) const
    {
        return false;
    }
    // The level settings' intro cinematic; null for none.
    virtual std::shared_ptr<const CinematicDefinition> GetIntroCinematic(const LevelData&) const { return nullptr; }

    // The application's sub-level stopwatch.
    virtual double GetSubLevelSeconds() const { return 0.0; }
    virtual void ResetSubLevelTimer() {}

    // The HUD of a new game's simulation, which the simulation outlives; null
    // for a game without one.
    virtual std::unique_ptr<cHUDUpdater> CreateHUD(const cSimulation&) { return nullptr; }

    virtual Input::cInputThreadInterface* GetInputThread() const { return nullptr; }
    // What game items build from the layers above; null for the simulation's default.
    virtual cGameItemServices* GetGameItemServices() const { return nullptr; }
    virtual bool IsSuperSpeed() const { return false; }
    // Developer keys, cheat sequences and the kill-item message are live only with this on.
    virtual bool IsDeveloperMode() const { return false; }
    // The application's current start parameters, which a reload rewrites; null for none.
    virtual sDraskSimStartParams* GetAppStartParams() { return nullptr; }
    virtual void ClearLuaCache() {}
    // Hands a raw input event to the cheat-sequence matcher and appends the
    // unlock id of every sequence it completes; false when there is no matcher.
    virtual bool TrackCheatInput(const InputEvent&, std::vector<int32_t>& /*unlocks*/) { return false; }

private:
    cMessageQueue<sMessage> mOwnQueue;
};

}  // namespace Sim
