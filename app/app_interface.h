#pragma once

#include <memory>
#include <string>

#include "app/tool_message.h"
#include "app_messages/messages.h"
#include "foundation/clock.h"
#include "foundation/singleton.h"
#include "input_model/input_thread_interface.h"
#include "level/campaign.h"
#include "level/level_data.h"

class ProfileManagerInterface;
class TrophyManager;
class UnlockItemData;
class cTimer;

// The application name: the window title.
extern const char* const AppName;

namespace AppOptions {

// Process-wide switches and developer toggles. Written once before the
// application object exists; the toggles are flipped on the main thread.
struct Options {
    bool mNoFX = false;
    bool mNoMusic = false;
    bool mNoSound = false;
    bool mGodMode = false;
    bool mSuperSpeed = false;
    bool mEnableLog = true;
    bool mForceCrash = false;
    bool mDeveloperMode = false;

    void Init();
};

Options* GetOptions();

}  // namespace AppOptions

// The engine side of the application: the fixed boot, initialise, update,
// finalise and shut-down order. The game's application fills in the hooks.
class AppInterface : public Input::cInputListener {
public:
    // The clock paces the frames, the job budget and the input thread and
    // times the loading; it must outlive the application.
    // A profile manager or input thread given here is used instead of the one
    // AppInitialize would make, and stays the giver's.
    explicit AppInterface(const cClock& clock = cClock::System(), ProfileManagerInterface* profileManager = nullptr,
                          Input::cInputThreadInterface* inputThread = nullptr);
    ~AppInterface() override;

    const cClock& GetClock() const { return mClock; }

    void HandleInput(const InputEvent& event) override;

    virtual bool PreBootInitialize() = 0;
    virtual bool PreBootFinalize() = 0;
    // Pure, but with bodies of their own that the game's overrides call
    // (qualified) at the points they give.
    virtual bool AppInitialize() = 0;
    virtual bool AppFinalize() = 0;
    virtual bool AppUpdate() = 0;
    virtual bool AppMountFileSystem() = 0;
    virtual bool AppUnmountFileSystem() = 0;
    // True when the message was handled and the interface must not look at it.
    virtual bool OnAppMessage(const sMessage& message) = 0;
    virtual void UpdateHUD(float dt) = 0;
    virtual void RenderHUD(float dt) = 0;
    virtual std::shared_ptr<Sim::LevelData> GetLevelData(unsigned int nameHash) = 0;
    virtual const char* GetSoundPrefix() const = 0;
    virtual const char* GetMusicPrefix() const = 0;
    virtual const std::string& GetSpawnCheckpointName() const = 0;

    bool BootInitialize();
    bool BootFinalize();

    // Any thread.
    void PostMessage(const sMessage& message);
    void ProcessMessages();
    void OnMessage(const sMessage& message);
    void HandleGameToolMessage(std::shared_ptr<ToolMessage> message);

    ProfileManagerInterface* GetProfileManager() const { return mProfileManager; }
    TrophyManager* GetTrophyManager() const { return mTrophyManager; }
    Input::cInputThreadInterface* GetInputThread() const { return mInputThread; }
    cMessageQueue<sMessage>& GetMessageQueue() { return mMessageQueue; }
    bool IsRunning() const { return mRunning; }

protected:
    bool mRunning = true;
    cMessageQueue<sMessage> mMessageQueue;
    ProfileManagerInterface* mProfileManager = nullptr;
    TrophyManager* mTrophyManager = nullptr;
    Input::cInputThreadInterface* mInputThread = nullptr;

private:
    const cClock& mClock;
    bool mOwnsProfileManager = true;
    bool mOwnsInputThread = true;
};

template <typename T>
class AppInterfaceT : public AppInterface, public cSingleton<T> {
public:
    explicit AppInterfaceT(const cClock& clock = cClock::System(), ProfileManagerInterface* profileManager = nullptr,
                           Input::cInputThreadInterface* inputThread = nullptr)
        : AppInterface(clock, profileManager, inputThread)
    {
    }
    ~AppInterfaceT() override = default;
};

AppInterface* CreateAppInstance(const cClock& clock = cClock::System());
AppInterface* GetAppInstance();
void DestroyAppInstance(AppInterface* app);

// Writes "<name> took <seconds> seconds" on the game channel and resets the timer.
void PrintTiming(const char* name, cTimer& timer);

namespace AppHelper {
bool AwardTrophy(int user, const char* trophyName, const UnlockItemData* item);
void AwardGamerPic(int user, int picture);
}  // namespace AppHelper
