#pragma once

// Placeholder of the game UI until it is built: a front end that dispatches
// its queue and stands in for the intro (which moves on to the title), error
// dialogs that are logged, and the singletons the application creates.

#include <functional>
#include <memory>
#include <string>

#include "app/messages/messages.h"
#include "foundation/singleton.h"
#include "ui/game_screen.h"
#include "ui/localization.h"
#include "ui/screen_manager.h"

class ModalDialog {
public:
    enum eButtonMode : int { BUTTONS_OK = 0, BUTTONS_YES_NO = 1, BUTTONS_NONE = 5 };
    enum eModalResult : int { RESULT_NONE = 0, RESULT_ACCEPT = 1, RESULT_CANCEL = 2 };
    using ResultDelegate = std::function<void(eModalResult)>;

    void SetText(const char* title, const char* text);
    void SetButtonMode(eButtonMode mode) { mButtonMode = mode; }
    void SetTimeout(float seconds, eModalResult result);
    void BindResult(ResultDelegate result) { mResult = std::move(result); }
    void FilterByUserID(int user) { mUser = user; }

    const std::string& GetTitle() const { return mTitle; }
    const std::string& GetText() const { return mText; }
    eButtonMode GetButtonMode() const { return mButtonMode; }
    int GetUser() const { return mUser; }
    float GetTimeout() const { return mTimeout; }
    // Answers the dialog as a user would.
    void Answer(eModalResult result);

private:
    std::string mTitle;
    std::string mText;
    eButtonMode mButtonMode = BUTTONS_OK;
    eModalResult mTimeoutResult = RESULT_NONE;
    float mTimeout = 0.0f;
    int mUser = -1;
    ResultDelegate mResult;
};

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

protected:
    virtual void OnMessage(const sMessage& message);

    cMessageQueue<sMessage> mMessageQueue;
    std::function<void(const sMessage&)> mPostToApp;
    std::unique_ptr<cDraskGameScreen> mGameScreen;
    bool mOwnsScreenManager = false;
};

class UIFrontEnd : public FrontEnd {
public:
    ModalDialog* GetErrorDialog() { return &mErrorDialog; }
    virtual void ShowErrorDialog(ModalDialog* dialog);
    void ShowErrorDialog(const char* title, const char* text, ModalDialog::ResultDelegate result,
                         ModalDialog::eButtonMode mode);
    void CancelErrorDialogs(int user);
    bool IsErrorDialogActive() const { return mErrorDialogActive; }

private:
    ModalDialog mErrorDialog;
    bool mErrorDialogActive = false;
};

