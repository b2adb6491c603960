#include "ui/game_screen.h"

#include <algorithm>
#include <utility>

#include "foundation/log.h"
#include "graphics/frame.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/movie/movie_view.h"
#include "sound/quor_sound.h"
#include "ui/hud_manager.h"
#include "ui/hud_movie_output.h"
#include "ui/screen_manager.h"
#include "ui/ui_input.h"

namespace {

// A cinematic's view of a movie-player widget of the screen.
class MoviePlayerVideo : public cCinematicVideo {
public:
    bool IsBinded() const override { return mWidget.IsBinded(); }
    void SetPosition(const Vect2& pixels) override { mWidget.SetPosition(pixels * StagePerPixel()); }
    void SetSize(const Vect2& pixels) override { mWidget.SetSize(pixels * StagePerPixel()); }
    void SetVisible(bool visible) override { mWidget.SetVisible(visible); }
    void PlayMovie(const char* movie) override { mWidget.PlayMovie(movie); }
    void StopMovie() override { mWidget.StopMovie(); }
    void PauseMovie(bool pause) override { mWidget.PauseMovie(pause); }
    bool IsPlaying() const override { return mWidget.IsPlaying(); }
    bool IsPaused() const override { return mWidget.IsPaused(); }

    UI::MoviePlayer mWidget;

private:
    // Cinematics place widgets in pixels of the render size, which the movie
    // shows its whole stage in: a resized window must not move or shrink them.
    float StagePerPixel() const
    {
        const UI::Form* form = mWidget.GetForm();
        const GMvMovieView* movie = form ? form->GetMovie() : nullptr;
        const GMvMovieDefImpl* def = movie ? movie->GetMovieDef() : nullptr;
        const float width = float(QGraphics::GetWidth()), height = float(QGraphics::GetHeight());
        if (!def || width <= 0.0f || height <= 0.0f) return 1.0f;
        const GRect<float> stage = def->GetFrameRect();
        const float scale = std::max((stage.Right - stage.Left) / width, (stage.Bottom - stage.Top) / height);
        return scale > 0.0f ? scale : 1.0f;
    }
};

}  // namespace

std::unique_ptr<cCinematicVideo> cGameScreen::BindVideo(const char* name)
{
    auto video = std::make_unique<MoviePlayerVideo>();
    BindWidget(video->mWidget, name);
    return video;
}

void cGameScreen::SetViewPort(const Vect2& position, const Vect2& size)
{
    sMessage message(MSG_ViewportChanged);
    message.mVector = position;
    message.mVector2 = size;
    PostAppMessage(message);
}

float cGameScreen::GetRenderWidth() const
{
    return float(QGraphics::GetWidth());
}
float cGameScreen::GetRenderHeight() const
{
    return float(QGraphics::GetHeight());
}
float cGameScreen::GetTargetMuffleFactor() const
{
    return QuorSound::GetTargetMuffleFactor();
}
void cGameScreen::SetTargetMuffleFactor(float target, float seconds)
{
    QuorSound::SetTargetMuffleFactor(target, seconds);
}

cDraskGameScreen::~cDraskGameScreen()
{
    // The game the dialog paused may go on under another screen; the sound is global.
    if (mPause.IsOpen()) ClosePause();
    ReleaseHUDOutput();
}

void cDraskGameScreen::ReleaseHUDOutput()
{
    if (!mHUDOutput) return;
    // A HUD model that went with its game holds nothing; a newer game's model holds another output.
    HUDManager* hud = CurrentHUD();
    if (hud && hud->GetOutput() == mHUDOutput.get()) hud->SetOutput(nullptr);
    mHUDOutput.reset();
}

void cDraskGameScreen::Show()
{
    ReleaseHUDOutput();
    UI::cScreenManager* screens = UI::cScreenManager::s_instance;
    if (screens && screens->LoadScreen(*this, kHUDMovie)) {
        // An overlay: the game shows through everywhere the HUD draws nothing.
        GetMovie()->SetBackgroundAlpha(0.0f);
        mHUDOutput = std::make_unique<UI::HUDMovieOutput>(GetMovie());
        mHUDOutput->SetPadControls(mPadControls);
        if (HUDManager* hud = CurrentHUD())
            hud->SetOutput(mHUDOutput.get());
        else
            db::Log(db::GAME_ID, "cDraskGameScreen::Show -- no game HUD to show");
    } else {
        db::Log(db::GAME_ID, "cDraskGameScreen::Show -- no HUD movie '%s'; the game goes on without a HUD", kHUDMovie);
    }
    HideHUD(false);
    PostAppMessage(sMessage(MSG_InGameScreenReady));
}

void cDraskGameScreen::Render(int width, int height)
{
    if (!IsHUDHidden()) Display(width, height);
    mPause.Render(width, height);
}

namespace {

// Escape or P on the keyboard, Start on a pad, as they are let go.
bool IsPauseRequest(const InputEvent& event)
{
    if (event.type == IE_KeyUp) return event.code == kKeyCodeEscape || event.code == 'p';
    return event.type == IE_BtnUp && event.code == JK_START;
}

}  // namespace

void cDraskGameScreen::HandleInput(const InputEvent& event)
{
    const bool pad = event.IsJoystickEvent();
    if ((pad || event.IsKeyboardEvent()) && pad != mPadControls) {
        mPadControls = pad;
        if (mHUDOutput) mHUDOutput->SetPadControls(pad);
    }
    if (mPause.IsOpen()) {
        mPause.HandleInput(event);
        return;
    }
    // Confirm or cancel (Enter, Escape, the pad's A, B, Start or Back)
    // skips a cinematic that allows it.
    if (mCinematic) {
        const unsigned key = UI::MovieKeyForInput(event);
        if (key == UI::kMovieKeyEnter || key == UI::kMovieKeyEscape) OnSkipConfirmed();
        return;
    }
    // Through the message the front end's dialogs announce themselves with.
    if (IsPauseRequest(event) && !IsLevelCompleteShown()) PostAppMessage(sMessage(MSG_ModalDialogShown));
}

void cDraskGameScreen::OpenPause()
{
    if (mPause.IsOpen() || IsLevelCompleteShown()) return;
    mPause.Open(UI::cScreenManager::s_instance);
    TogglePause(true);
    SetPauseDialogActive(true);
    SetTargetMuffleFactor(kPauseMuffle, kPauseMuffleSeconds);
    db::Log(db::GAME_ID, "cGameScreen: pause dialog opened, the sound at %.1f", double(GetTargetMuffleFactor()));
}

void cDraskGameScreen::ClosePause()
{
    if (!mPause.IsOpen()) return;
    mPause.Close();
    SetTargetMuffleFactor(1.0f, kPauseMuffleSeconds);
    SetPauseDialogActive(false);
    TogglePause(false);
    db::Log(db::GAME_ID, "cGameScreen: pause dialog closed, the sound at %.1f", double(GetTargetMuffleFactor()));
}

void cDraskGameScreen::OnPauseChoice(UI::PauseDialog::eChoice choice)
{
    switch (choice) {
        case UI::PauseDialog::CHOICE_RESUME:
            ClosePause();
            break;
        case UI::PauseDialog::CHOICE_RESTART:
            if (!mRestart || !mRestart()) {
                db::Log(db::GAME_ID, "cGameScreen: no restart from the pause dialog now");
                break;
            }
            ClosePause();
            db::Log(db::GAME_ID, "cGameScreen: pause dialog restarts from the checkpoint");
            PostAppMessage(sMessage(MSG_RestartGame));
            break;
        case UI::PauseDialog::CHOICE_QUIT:
            ClosePause();
            db::Log(db::GAME_ID, "cGameScreen: pause dialog quits to the title");
            PostAppMessage(sMessage(MSG_EndGame));
            break;
        case UI::PauseDialog::CHOICE_NONE:
            break;
    }
}

void cDraskGameScreen::ClearTutorial()
{
    if (mHUDOutput) mHUDOutput->SetTutorialPrompt(std::string());
    if (HUDManager* hud = CurrentHUD()) hud->ResetTutorial();
}

void cDraskGameScreen::ShowLevelComplete(const sMessage& then)
{
    if (IsLevelCompleteShown()) return;
    ClosePause();
    db::Log(db::GAME_ID, "cGameScreen: level complete");
    mAfterComplete = then;
    mCompleteShown = true;
    mCompleteLeft = kLevelCompleteSeconds;
    if (mHUDOutput) mHUDOutput->ShowLevelComplete(true);
    ClearTutorial();
    sMessage cue(MSG_InstantMusicCue);
    cue.mText = kVictoryCue;
    PostAppMessage(cue);
}

void cDraskGameScreen::HandleAppMessage(const sMessage& message)
{
    if (message.mType == MSG_PlayCinematic) {
        // The message carries an id: a definition unloaded since it was posted is not found.
        const uint32_t id = uint32_t(message.mArg1);
        std::shared_ptr<const CinematicDefinition> definition = CinematicDefinition::Find(id);
        if (!definition) {
            db::Log(db::GAME_ID, "cGameScreen::HandleAppMessage -- cinematic %u is no longer loaded", id);
            return;
        }
        if (mCinematic) {
            const CinematicDefinition* playing = mCinematic->GetDefinition();
            db::Log(db::GAME_ID, "cGameScreen::HandleAppMessage -- can't play '%s': cinematic %s already playing",
                    definition->GetName().c_str(), playing ? playing->GetName().c_str() : "");
            return;
        }
        mCinematic = definition->CreateCinematic(*this);
        mCinematic->Start();
        if (mPauseDialogActive) mCinematic->Pause(true);
    } else if (message.mType == MSG_StopCinematic) {
        if (mCinematic) EndCinematic();
    } else if (message.mType == MSG_InputEvent) {
        HandleInput(message.mInputEvent);
    } else if (message.mType == MSG_ModalDialogShown) {
        OpenPause();
    } else if (message.mType == MSG_ToggleHUD) {
        HideHUD(!IsHUDHidden());
    } else if (message.mType == MSG_RestartGame) {
        HideHUD(false);
        ClearTutorial();
    }
}

void cDraskGameScreen::Update(float dt)
{
    Advance(dt);
    if (mPause.IsOpen()) OnPauseChoice(mPause.Update(dt));
    if (mCompleteShown && !mCompletePosted) {
        mCompleteLeft -= dt;
        // The card stays until the next screen replaces this one.
        if (mCompleteLeft <= 0.0f) {
            mCompletePosted = true;
            PostAppMessage(mAfterComplete);
        }
    }
    if (!mCinematic) return;
    if (!mCinematic->IsPaused()) mCinematic->Update(dt);
    if (mCinematic->IsFinished()) EndCinematic();
}

void cDraskGameScreen::SetPauseDialogActive(bool active)
{
    mPauseDialogActive = active;
    if (mCinematic) mCinematic->Pause(active);
}

void cDraskGameScreen::OnSkipConfirmed()
{
    if (!mCinematic || !mCinematic->CanSkip()) return;
    db::Log(db::GAME_ID, "cGameScreen::OnInputEvent - skipping cinematic!");
    mCinematic->Skip();
}

void cDraskGameScreen::EndCinematic()
{
    sMessage over(MSG_CinematicOver);
    const CinematicDefinition* definition = mCinematic->GetDefinition();
    over.mArg1 = definition ? intptr_t(definition->GetID()) : 0;
    db::Log(db::GAME_ID, "cGameScreen: cinematic '%s' is over", definition ? definition->GetName().c_str() : "");
    PostAppMessage(over);
    mCinematic.reset();
}
