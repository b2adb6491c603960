#pragma once

// The pause dialog over a running game, drawn by its movie (ui/pause.gmv):
// Resume, Restart from the checkpoint and Quit to title. It reports the
// player's choice once its movie's advance has returned; the in-game screen
// acts on it.

#include "ui/form.h"

struct InputEvent;

namespace UI {

class cScreenManager;

class PauseDialog : public Form {
public:
    enum eChoice { CHOICE_NONE, CHOICE_RESUME, CHOICE_RESTART, CHOICE_QUIT };
    static constexpr const char* kMovieURL = "ui/pause.gmv";

    // Shows a fresh view of the movie from screens; without one the dialog
    // still opens (with a log line) and answers Escape as Resume.
    void Open(cScreenManager* screens);
    void Close();
    bool IsOpen() const { return mOpen; }

    // Plays the movie on; returns the choice it made since, once.
    eChoice Update(float dt);
    void Render(int width, int height);
    // A device event while open, as the movie's keys.
    void HandleInput(const InputEvent& event);

    void OnScreenEvent(const char* name) override;
    // The dialog lies over the game: a change of screens leaves it shown.
    void Deactivate() override {}

private:
    bool mOpen = false;
    eChoice mChoice = CHOICE_NONE;
};

}  // namespace UI
