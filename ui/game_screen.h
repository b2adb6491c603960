#pragma once

// The in-game screen: the HUD movie over the game, fed by the running game's
// HUD model, and the cinematics the game asks for.

#include <functional>
#include <memory>
#include <string>

#include "app_messages/messages.h"
#include "foundation/maths.h"
#include "presentation/cinematic.h"
#include "presentation/cinematic_screen.h"
#include "ui/form.h"
#include "ui/hud_movie_output.h"
#include "ui/movie_player_widget.h"
#include "ui/pause_dialog.h"

class cGameScreen : public UI::Form, public cCinematicScreen {
public:
    // Messages the screen posts go through `postToApp`.
    explicit cGameScreen(std::function<void(const sMessage&)> postToApp) : mPostToApp(std::move(postToApp)) {}

    // What pauses and resumes the running game's simulation (nested: every
    // pause is matched by a resume).
    using SimPauser = std::function<void(bool pause)>;
    void SetSimPauser(SimPauser pauser) { mSimPauser = std::move(pauser); }

    // Posts the viewport change (fractions of the screen) to the game.
    void SetViewPort(const Vect2& position, const Vect2& size) override;
    void TogglePause(bool pause) override
    {
        if (mSimPauser) mSimPauser(pause);
    }
    void HideHUD(bool hide) override { mHUDHidden = hide; }
    bool IsHUDHidden() const { return mHUDHidden; }
    void LetterboxIn() override {}
    void LetterboxOut() override {}
    std::unique_ptr<cCinematicVideo> BindVideo(const char* name) override;
    float GetRenderWidth() const override;
    float GetRenderHeight() const override;
    float GetTargetMuffleFactor() const override;
    void SetTargetMuffleFactor(float target, float seconds) override;
    void PostAppMessage(const sMessage& message) override
    {
        if (mPostToApp) mPostToApp(message);
    }

private:
    std::function<void(const sMessage&)> mPostToApp;
    SimPauser mSimPauser;
    bool mHUDHidden = false;
};

class HUDManager;

class cDraskGameScreen : public cGameScreen {
public:
    // Where the screen finds the running game's HUD model; null while none runs.
    using HUDSource = std::function<HUDManager*()>;

    using cGameScreen::cGameScreen;
    ~cDraskGameScreen() override;

    void SetHUDSource(HUDSource source) { mHUDSource = std::move(source); }
    static constexpr const char* kHUDMovie = "ui/hud.gmv";

    // Message 60: loads the HUD movie, hands the running game's HUD model its
    // output, then posts 62. Without the movie the game goes on without a HUD.
    void Show();
    // Draws the HUD over the game at width x height pixels unless it is hidden.
    void Render(int width, int height);

    void HandleAppMessage(const sMessage& message);
    void Update(float dt);
    // The screen's pause dialog opened or closed.
    void SetPauseDialogActive(bool active);
    bool IsPauseDialogOpen() const { return mPause.IsOpen(); }
    // The pause dialog's restart: sets the game's start to its restart
    // checkpoint; false when no game can restart, and then none is posted.
    void SetRestartHandler(std::function<bool()> handler) { mRestart = std::move(handler); }
    // A won level: shows its card and plays the victory cue, then posts
    // `then` after kLevelCompleteSeconds. The pause dialog no longer opens.
    void ShowLevelComplete(const sMessage& then);
    bool IsLevelCompleteShown() const { return mCompleteShown; }

    static constexpr float kLevelCompleteSeconds = 3.0f;
    static constexpr const char* kVictoryCue = "victory";
    // The volume under the pause dialog, and how fast it fades there and back.
    static constexpr float kPauseMuffle = 0.3f;
    static constexpr float kPauseMuffleSeconds = 0.25f;
    // The player confirmed the skip dialog.
    void OnSkipConfirmed();

    const Cinematic* GetCinematic() const { return mCinematic.get(); }
    // What the screen hands the HUD model; null until the HUD movie is loaded.
    const UI::HUDMovieOutput* GetHUDOutput() const { return mHUDOutput.get(); }

private:
    void EndCinematic();
    void OpenPause();
    void ClosePause();
    void OnPauseChoice(UI::PauseDialog::eChoice choice);
    // Hides the tutorial prompt, in the movie at once and in the game's HUD model.
    void ClearTutorial();
    // A device event in play: the pause keys, the skip keys and the kind of controller.
    void HandleInput(const InputEvent& event);
    HUDManager* CurrentHUD() const { return mHUDSource ? mHUDSource() : nullptr; }
    // Takes the output back from the HUD model that still holds it.
    void ReleaseHUDOutput();

    std::unique_ptr<Cinematic> mCinematic;
    bool mPauseDialogActive = false;
    HUDSource mHUDSource;
    std::unique_ptr<UI::HUDMovieOutput> mHUDOutput;
    UI::PauseDialog mPause;
    std::function<bool()> mRestart;
    bool mPadControls = false;
    bool mCompleteShown = false;
    bool mCompletePosted = false;
    float mCompleteLeft = 0.0f;
    sMessage mAfterComplete;
};
