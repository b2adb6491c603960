#pragma once

// Standing in until text editing is built: the input-method manager (state
// type 27) as far as the movie root uses it: which movie is active, and the
// events and clicks the root hands on (ignored until text editing is built).

#include "movieplayer/kernel/refcount.h"

class GMvIMEEvent;
class GMvASCharacter;

class GMvIMEManager : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState::StateType(27);
    GMvIMEManager() : GMvState(StateTypeNumber) {}

    bool IsMovieActive(GMvMovieView* movie) const { return movie && movie == pActiveMovie; }
    // Finishing a composition belongs to text editing; here only the movie changes.
    virtual void SetActiveMovie(GMvMovieView* movie) { pActiveMovie = movie; }
    void ClearActiveMovie()
    {
        if (!pActiveMovie) return;
        pActiveMovie = nullptr;
        OnShutdown();
    }
    virtual void OnShutdown() {}
    virtual unsigned HandleIMEEvent(GMvMovieView* /*movie*/, const GMvIMEEvent& /*event*/) { return 0; }
    virtual void OnMouseDown(GMvMovieView* /*movie*/, int /*buttons*/, GMvASCharacter* /*clicked*/) {}
    virtual void OnMouseUp(GMvMovieView* /*movie*/, int /*buttons*/, GMvASCharacter* /*clicked*/) {}

private:
    GMvMovieView* pActiveMovie = nullptr;  // not held
};
