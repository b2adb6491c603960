#pragma once

// A widget over a video element of a form's movie. This program decodes no
// video: PlayMovie logs and reports that nothing plays, so a cinematic that
// waits on a video moves on at once.
//
// The end-credits switch lives in the movie renderer
// (GRendererOGL2Impl::SetEndCreditsRunning): the movie player cannot read the
// UI. The video player sets it on the renderer of its form's movie (the
// movie's render configuration): PlayMovie turns it on when the video's name
// contains "credits_1" and off otherwise, StopMovie turns it off. While it is
// on, each movie display draws no indexed triangle lists.

#include "ui/widget.h"

class GRendererOGL2Impl;

namespace UI {

class MoviePlayer : public Widget {
public:
    void PlayMovie(const char* name);
    void StopMovie();
    // Nothing plays, so there is nothing to pause.
    void PauseMovie(bool pause);
    bool IsPlaying() const { return false; }
    bool IsPaused() const { return false; }

private:
    // The OpenGL 2 renderer of the form's movie, or null.
    GRendererOGL2Impl* FindRenderer() const;
};

}  // namespace UI
