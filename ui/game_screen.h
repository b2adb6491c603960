#pragma once

// Placeholder of the in-game screen until the game UI is built: the screen's
// handling of the cinematic messages. No movie is loaded yet, so no widget binds.

#include <functional>
#include <memory>
#include <string>

#include "app/messages/messages.h"
#include "foundation/maths.h"
#include "presentation/cinematic.h"
#include "presentation/cinematic_screen.h"
#include "ui/form.h"
#include "ui/movie_player_widget.h"

class cGameScreen : public UI::Form, public cCinematicScreen {
public:
    // Messages the screen posts go through `postToApp`.
    explicit cGameScreen(std::function<void(const sMessage&)> postToApp) : mPostToApp(std::move(postToApp)) {}

    void SetViewPort(const Vect2&, const Vect2&) override {}
    void TogglePause(bool) override {}
    void HideHUD(bool) override {}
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
};

class HUDManager;

class cDraskGameScreen : public cGameScreen {
public:
    // Where the screen finds the running game's HUD model; null while none runs.
    using HUDSource = std::function<HUDManager*()>;

    using cGameScreen::cGameScreen;
    ~cDraskGameScreen() override;

    void SetHUDSource(HUDSource source) { mHUDSource = std::move(source); }
    // Message 60: makes the screen ready for the game that is starting, then
    // posts 62.
    void Show();
    // Draws the screen's movies over the game at width x height pixels.
    void Render(int width, int height);

    void HandleAppMessage(const sMessage& message);
    void Update(float dt);
    // The screen's pause dialog opened or closed.
    void SetPauseDialogActive(bool active);
    // The player confirmed the skip dialog.
    void OnSkipConfirmed();

    const Cinematic* GetCinematic() const { return mCinematic.get(); }

private:
    void EndCinematic();

    std::unique_ptr<Cinematic> mCinematic;
    bool mPauseDialogActive = false;
    HUDSource mHUDSource;
};
