#pragma once

// What a cinematic drives while it runs. The in-game screen provides it; the
// presentation sits below the UI, so the screen implements this interface
// rather than the cinematic reaching up to the screen.

#include <memory>

#include "app_messages/messages.h"
#include "foundation/maths.h"

// A video element of the screen's movie. One that is not bound ignores calls.
class cCinematicVideo {
public:
    virtual ~cCinematicVideo() = default;
    virtual bool IsBinded() const = 0;
    virtual void SetPosition(const Vect2& pixels) = 0;
    virtual void SetSize(const Vect2& pixels) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void PlayMovie(const char* movie) = 0;
    virtual void StopMovie() = 0;
    virtual void PauseMovie(bool pause) = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
};

class cCinematicScreen {
public:
    virtual ~cCinematicScreen() = default;
    // Fractions of the screen; ((0, 0), (1, 1)) is all of it.
    virtual void SetViewPort(const Vect2& position, const Vect2& size) = 0;
    // Pauses or resumes the simulation.
    virtual void TogglePause(bool pause) = 0;
    virtual void HideHUD(bool hide) = 0;
    virtual void LetterboxIn() = 0;
    virtual void LetterboxOut() = 0;
    // A handle on the named video element of the screen's movie.
    virtual std::unique_ptr<cCinematicVideo> BindVideo(const char* name) = 0;
    // The render size in pixels.
    virtual float GetRenderWidth() const = 0;
    virtual float GetRenderHeight() const = 0;
    // The sound's muffle target: 1 is not muffled.
    virtual float GetTargetMuffleFactor() const = 0;
    virtual void SetTargetMuffleFactor(float target, float seconds) = 0;
    virtual void PostAppMessage(const sMessage& message) = 0;
};
