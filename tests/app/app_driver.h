#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "app/app.h"
#include "foundation/threads.h"

namespace app_test {

// A boot job that loads nothing: it succeeds and hands over the unlock
// definitions it was given. A paced one runs the real job's work (with
// nothing mounted, only the mount attempt) and waits for the test before
// that work and again before it ends, so the test sees the boot between its
// mounts and its end.
class TestBootJob : public LoadBaseDraskResources {
public:
    explicit TestBootJob(bool paced = false, std::unique_ptr<UnlockManager> unlocks = nullptr)
        : mPaced(paced), mUnlocks(std::move(unlocks))
    {
    }

    Finished_Status Execute() override
    {
        if (!mPaced) return Succeeded;
        WaitFor(1);
        LoadBaseDraskResources::Execute();
        WaitFor(2);
        return Succeeded;
    }
    std::unique_ptr<UnlockManager> TakeUnlockManager() override { return std::move(mUnlocks); }

    // A paced job does its work after one step and ends after two.
    void Allow(int steps)
    {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mAllowed = steps;
        }
        mChanged.notify_all();
    }

private:
    void WaitFor(int steps)
    {
        std::unique_lock<std::mutex> hold(mLock);
        mChanged.wait(hold, [&] { return mAllowed >= steps; });
    }

    const bool mPaced;
    std::unique_ptr<UnlockManager> mUnlocks;
    std::mutex mLock;
    std::condition_variable mChanged;
    int mAllowed = 0;
};

// Runs frames as the main loop does until `done` holds, or for about five
// seconds: the loads run on the job system's workers.
template <class Done>
void RunFramesUntil(cApp& app, Done done)
{
    for (int i = 0; i < 5000 && !done(); ++i) {
        app.AppUpdate();
        if (!done()) cThread::Sleep(1);
    }
}

// Boots the application as the program does, to the boot's end.
inline void Boot(cApp& app)
{
    app.PreBoot();
    RunFramesUntil(app, [&] { return app.GetAppState() != cApp::STATE_BOOTING; });
}

// Starts a game with the menu's message, to the end of its level load.
inline void StartGame(cApp& app)
{
    app.PostMessage(sMessage(MSG_StartGame));
    RunFramesUntil(app, [&] { return app.GetAppState() == cApp::STATE_IN_GAME; });
}

}  // namespace app_test
