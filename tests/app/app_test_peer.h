#pragma once

#include <memory>
#include <utility>

#include "app/app.h"

// Reaches the application object's private parts for the tests.
class cAppTestPeer {
public:
    explicit cAppTestPeer(cApp& app) : mApp(app) {}
    void SetState(int state) { mApp.mAppState = state; }
    void SetGame(Sim::cGame* game) { mApp.mGame = game; }
    void SetBootJob(std::shared_ptr<LoadBaseDraskResources> job) { mApp.mBootJob = std::move(job); }
    bool UpdateBootingState() { return mApp.UpdateBootingState(); }
    // Takes the unlock definitions over and publishes them, as the end of the boot does.
    void AdoptUnlockManager(std::unique_ptr<UnlockManager> unlocks)
    {
        mApp.mUnlockManager = std::move(unlocks);
        UnlockManager::s_instance = mApp.mUnlockManager.get();
    }

private:
    cApp& mApp;
};
