#pragma once

// A question or notice that waits for the user's answer.

#include <functional>
#include <string>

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
