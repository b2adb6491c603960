#include "ui/pause_dialog.h"

#include <cstring>
#include <utility>

#include "foundation/log.h"
#include "input_model/input_event.h"
#include "movieplayer/movie/movie_view.h"
#include "ui/screen_manager.h"
#include "ui/ui_input.h"
#include "ui/ui_log.h"

namespace UI {

void PauseDialog::Open(cScreenManager* screens)
{
    mOpen = true;
    mChoice = CHOICE_NONE;
    // A fresh view each time: nothing an earlier showing queued answers this one.
    SetMovie(GPtr<GMvMovieView>());
    if (!screens || !screens->LoadScreen(*this, kMovieURL)) {
        db::Log(db::GAME_ID, "PauseDialog: no movie '%s'; the pause shows nothing", kMovieURL);
        return;
    }
    GetMovie()->SetBackgroundAlpha(0.0f);
    TakeKeyFocus();
    Advance(0.0f);
}

void PauseDialog::Close()
{
    mOpen = false;
    mChoice = CHOICE_NONE;
    SetMovie(GPtr<GMvMovieView>());
}

PauseDialog::eChoice PauseDialog::Update(float dt)
{
    if (!mOpen) return CHOICE_NONE;
    Advance(dt);
    return std::exchange(mChoice, CHOICE_NONE);
}

void PauseDialog::Render(int width, int height)
{
    if (mOpen) Display(width, height);
}

void PauseDialog::HandleInput(const InputEvent& event)
{
    if (!mOpen) return;
    const unsigned key = MovieKeyForInput(event);
    if (!key) return;
    if (GetMovie())
        PressKey(key);
    else if (key == kMovieKeyEscape)
        mChoice = CHOICE_RESUME;
}

void PauseDialog::OnScreenEvent(const char* name)
{
    if (!mOpen || !name || mChoice != CHOICE_NONE) return;
    static const struct {
        const char* event;
        eChoice choice;
    } kChoices[] = {
        {"pause_resume", CHOICE_RESUME},
        {"pause_restart", CHOICE_RESTART},
        {"pause_quit", CHOICE_QUIT},
    };
    for (const auto& choice : kChoices) {
        if (std::strcmp(name, choice.event) == 0) {
            mChoice = choice.choice;
            return;
        }
    }
    LogMovieRequest(GetMovie(), db::GAME_ID, "PauseDialog: unknown screen event '%.64s'", name);
}

}  // namespace UI
