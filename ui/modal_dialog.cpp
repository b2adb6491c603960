#include "ui/modal_dialog.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "foundation/log.h"
#include "input_model/input_event.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_view.h"
#include "ui/screen_manager.h"
#include "ui/ui_input.h"
#include "ui/ui_log.h"

namespace {

// The movie defines every function the dialog calls; a refusal means another
// movie stands behind the dialog.
void CallDialogMovie(GMvMovieView* movie, const char* function, const GMvValue* args, unsigned count)
{
    GMvValue result;
    if (movie && !movie->Invoke(function, &result, args, count))
        db::Log(db::GAME_ID, "ModalDialog: the dialog movie has no function '%s'", function);
}

}  // namespace

void ModalDialog::SetText(const char* title, const char* text)
{
    mTitle = title ? title : "";
    mText = text ? text : "";
    if (mOpen) SendText();
}

void ModalDialog::SendText()
{
    // The movie's fields are plain text: what the text holds is never markup.
    const GMvValue args[] = {GMvValue(mTitle.c_str()), GMvValue(mText.c_str())};
    CallDialogMovie(GetMovie(), "setText", args, 2);
}

void ModalDialog::SetButtonMode(eButtonMode mode)
{
    mButtonMode = mode;
    if (mOpen) SendButtonMode();
}

void ModalDialog::SendButtonMode()
{
    const GMvValue args[] = {GMvValue(double(mButtonMode))};
    CallDialogMovie(GetMovie(), "setMode", args, 1);
}

void ModalDialog::SetTimeout(float seconds, eModalResult result)
{
    mTimeout = seconds;
    mTimeoutResult = result;
    if (mOpen) mTimeLeft = seconds;
}

void ModalDialog::Open(UI::cScreenManager* screens)
{
    mOpen = true;
    mTimeLeft = mTimeout;
    mHasChoice = false;
    // A fresh view each time: nothing a former showing left queued in the movie answers this one.
    SetMovie(GPtr<GMvMovieView>());
    if (!screens) {
        db::Log(db::GAME_ID, "ModalDialog: no screen manager: \"%s\" is shown without its movie", mTitle.c_str());
    } else if (!screens->LoadScreen(*this, kMovieURL)) {
        db::Log(db::GAME_ID, "ModalDialog: \"%s\" is shown without its movie", mTitle.c_str());
    }
    ShowInMovie();
}

void ModalDialog::ShowInMovie()
{
    GMvMovieView* movie = GetMovie();
    if (!movie) return;
    SendText();
    SendButtonMode();
    // Only the dialog itself covers the screens below.
    movie->SetBackgroundAlpha(0.0f);
    movie->SetVisible(true);
    TakeKeyFocus();
}

void ModalDialog::ForgetShowing()
{
    mOpen = false;
    mHasChoice = false;
    mTimeout = 0.0f;
    mTimeLeft = 0.0f;
    mTimeoutResult = RESULT_NONE;
    SetMovie(GPtr<GMvMovieView>());
}

void ModalDialog::Close()
{
    if (!mOpen) return;
    ForgetShowing();
    mResult = nullptr;
}

void ModalDialog::Answer(eModalResult result)
{
    if (!mOpen) return;
    // Taken before the result runs, which may bind a new one and open the dialog again.
    ResultDelegate run = std::exchange(mResult, nullptr);
    ForgetShowing();
    if (run) run(result);
}

void ModalDialog::Update(float dt)
{
    if (!mOpen) return;
    Advance(dt);
    if (mHasChoice) {
        Answer(mChoice);
        return;
    }
    if (mTimeout > 0.0f && dt > 0.0f) {
        mTimeLeft -= dt;
        if (mTimeLeft <= 0.0f) Answer(mTimeoutResult);
    }
}

void ModalDialog::Render(int width, int height)
{
    if (mOpen) Display(width, height);
}

void ModalDialog::HandleInput(const InputEvent& event)
{
    if (!mOpen || mButtonMode == BUTTONS_NONE) return;
    const int user = GetUserFilter();
    if (user != -1 && int64_t(event.controller) != int64_t(user)) return;
    if (const unsigned key = UI::MovieKeyForInput(event)) PressKey(key);
}

void ModalDialog::OnScreenEvent(const char* name)
{
    if (!mOpen || !name || mHasChoice) return;
    static const struct {
        const char* event;
        eModalResult result;
    } kChoices[] = {
        {"dialog_ok", RESULT_ACCEPT},
        {"dialog_yes", RESULT_ACCEPT},
        {"dialog_no", RESULT_CANCEL},
    };
    for (const auto& choice : kChoices) {
        if (std::strcmp(name, choice.event) == 0) {
            mChoice = choice.result;
            mHasChoice = true;
            return;
        }
    }
    UI::LogMovieRequest(GetMovie(), db::GAME_ID, "ModalDialog: unknown screen event '%.64s'", name);
}
