#pragma once

// Placeholder of the game UI until it is built: a front end that dispatches
// its queue and stands in for the intro (which moves on to the title), and
// the singletons the application creates.

#include <functional>
#include <memory>
#include <string>

#include "app/messages/messages.h"
#include "foundation/singleton.h"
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
    virtual void Update(float dt);
    virtual void Render() {}
    virtual void Shutdown();
    virtual void UpdateViewport() {}
    cMessageQueue<sMessage>* GetMessageQueue() { return &mMessageQueue; }

    // How the placeholder intro reaches the application queue.
    void SetAppPoster(std::function<void(const sMessage&)> poster) { mPostToApp = std::move(poster); }
    // The in-game screen, from the message that shows it until the title or
    // the loading screen replaces it; it plays the game's cinematics.
    cDraskGameScreen* GetGameScreen() const { return mGameScreen.get(); }
    // Where the in-game screen finds the running game's HUD model.
    void SetHUDSource(cDraskGameScreen::HUDSource source) { mHUDSource = std::move(source); }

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
    bool mOwnsScreenManager = false;
};
