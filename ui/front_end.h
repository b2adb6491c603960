#pragma once

// The front end: the intro, title, menu and loading screens the application
// asks for by message, the in-game screen, the device events that drive
// them, and the singletons the application creates.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "foundation/singleton.h"
#include "ui/front_end_screens.h"
#include "ui/game_screen.h"
#include "ui/localization.h"
#include "ui/screen_manager.h"

class MenuCommand {
public:
    virtual ~MenuCommand() = default;
    virtual void Execute() {}
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual void Initialize();
    // Handles the queued messages, plays the shown screen on by dt seconds,
    // then acts on what its movie raised.
    virtual void Update(float dt);
    // Draws the shown screen, the in-game screen and the overlays at the game's render size.
    virtual void Render();
    virtual void Shutdown();
    virtual void UpdateViewport() {}
    cMessageQueue<sMessage>* GetMessageQueue() { return &mMessageQueue; }

    // How the front end's messages reach the application queue.
    void SetAppPoster(std::function<void(const sMessage&)> poster) { mPostToApp = std::move(poster); }
    // The menu's Start: fills the application's start parameters; false when
    // no game can start now, and then no start is posted.
    void SetStartGameHandler(std::function<bool()> handler) { mStartGame = std::move(handler); }
    // Called when the title's movie cannot be shown: such a title takes no
    // input, so the player could not leave it.
    void SetTitleFailureHandler(std::function<void()> handler) { mTitleFailed = std::move(handler); }
    // The full-screen movie shown (title, menu or loading), or null.
    const UI::FrontEndScreen* GetScreen() const { return mScreen.get(); }
    // The in-game screen, from the message that shows it until the title or
    // the loading screen replaces it; it plays the game's cinematics.
    cDraskGameScreen* GetGameScreen() const { return mGameScreen.get(); }
    // Where the in-game screen finds the running game's HUD model.
    void SetHUDSource(cDraskGameScreen::HUDSource source) { mHUDSource = std::move(source); }
    // How the in-game screen pauses the running game's simulation (cinematics do).
    void SetSimPauser(cGameScreen::SimPauser pauser) { mSimPauser = std::move(pauser); }
    // The pause dialog's restart: sets the start to the game's restart checkpoint.
    void SetRestartHandler(std::function<bool()> handler) { mRestart = std::move(handler); }

protected:
    virtual void OnMessage(const sMessage& message);
    // What lies over the screens (the error dialogs): advanced after them,
    // drawn over them, and offered every input event first; true when an
    // overlay took the event.
    virtual void UpdateOverlays(float) {}
    virtual void RenderOverlays() {}
    virtual bool HandleOverlayInput(const InputEvent&) { return false; }

    cMessageQueue<sMessage> mMessageQueue;
    std::function<void(const sMessage&)> mPostToApp;
    std::unique_ptr<cDraskGameScreen> mGameScreen;
    cDraskGameScreen::HUDSource mHUDSource;
    cGameScreen::SimPauser mSimPauser;
    std::function<bool()> mRestart;
    bool mOwnsScreenManager = false;

private:
    void Post(const sMessage& message);
    void ShowScreen(UI::FrontEndScreen::eKind kind);
    // Replaces the shown screen (null: none) and forgets what the old one raised.
    void ReplaceScreen(std::unique_ptr<UI::FrontEndScreen> screen);
    // A device event (message 107): the overlays first, then the shown screen.
    void HandleInput(const sMessage& message);
    void HandleScreenEvents();

    std::unique_ptr<UI::FrontEndScreen> mScreen;
    std::function<bool()> mStartGame;
    std::function<void()> mTitleFailed;
    // Events the shown screen raised, acted on once its movie is done with them.
    std::vector<std::string> mScreenEvents;
    unsigned mScreenSerial = 0;  // counts the screens shown
    // Set once the menu's choice (start or quit) is taken, until another screen shows.
    bool mMenuClosed = false;
};
