#pragma once

// A question or notice that waits for the user's answer, drawn by the dialog
// movie (ui/dialog.gmv) over the screens. Without the movie (no movie
// factory, or the movie failed to load) the dialog still opens, times out,
// is answered through Answer and is cancelled: only its picture and its keys
// are missing.

#include <functional>
#include <string>

#include "ui/form.h"

struct InputEvent;

namespace UI {
class cScreenManager;
}

class ModalDialog : public UI::Form {
public:
    enum eButtonMode : int { BUTTONS_OK = 0, BUTTONS_YES_NO = 1, BUTTONS_NONE = 5 };
    enum eModalResult : int { RESULT_NONE = 0, RESULT_ACCEPT = 1, RESULT_CANCEL = 2 };
    using ResultDelegate = std::function<void(eModalResult)>;

    static constexpr const char* kMovieURL = "ui/dialog.gmv";

    // Set-up for the next showing. The result and the timeout hold for one
    // showing: closing the dialog forgets them.
    void SetText(const char* title, const char* text);
    void SetButtonMode(eButtonMode mode);
    // seconds > 0: the dialog answers result by itself once they have passed.
    void SetTimeout(float seconds, eModalResult result);
    void BindResult(ResultDelegate result) { mResult = std::move(result); }

    const std::string& GetTitle() const { return mTitle; }
    const std::string& GetText() const { return mText; }
    eButtonMode GetButtonMode() const { return mButtonMode; }
    int GetUser() const { return GetUserFilter(); }
    float GetTimeout() const { return mTimeout; }

    // Shows the dialog with a fresh view of its movie from screens (null:
    // without a picture, with a log line); an open dialog starts again.
    void Open(UI::cScreenManager* screens);
    bool IsOpen() const { return mOpen; }
    // Closes an open dialog without an answer: its result does not run.
    void Close();
    // Answers an open dialog as its user would: it closes, then its result
    // runs once (and may open this or another dialog again). Nothing happens
    // when the dialog is not open.
    void Answer(eModalResult result);

    // The frame's work while open: plays the movie on, then answers the
    // choice the movie reported or, when the time is up, the timeout result.
    void Update(float dt);
    void Render(int width, int height);
    // A device event while open: presses its movie key when it comes from
    // the dialog's user and the dialog has buttons; every other event is
    // ignored.
    void HandleInput(const InputEvent& event);

    void OnScreenEvent(const char* name) override;
    // The dialog lies over the screens: a change of screens leaves it shown.
    void Deactivate() override {}

private:
    void ShowInMovie();
    // The text and the button mode, to the movie shown.
    void SendText();
    void SendButtonMode();
    void ForgetShowing();

    std::string mTitle;
    std::string mText;
    eButtonMode mButtonMode = BUTTONS_OK;
    eModalResult mTimeoutResult = RESULT_NONE;
    float mTimeout = 0.0f;
    ResultDelegate mResult;

    bool mOpen = false;
    float mTimeLeft = 0.0f;
    // The movie's choice, answered after its advance has returned.
    bool mHasChoice = false;
    eModalResult mChoice = RESULT_NONE;
};
