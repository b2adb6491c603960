#pragma once

// Standing in until text editing is built: the input-method manager (state
// type 27) as far as the movie root uses it: which movie is active, and the
// events and clicks the root hands on (ignored until text editing is built),
// and what scripts ask of it: commands, the input language and the style of
// the candidate list (a manager of its own answers them; this one does not).

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textlayout/ime_candidate_list_style.h"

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

    // A script's command for the input method; what it means is the
    // platform manager's business.
    virtual void IMECommand(GMvMovieView* /*movie*/, const char* /*command*/, const char* /*value*/) {}
    virtual GString GetInputLanguage() { return GString("UNKNOWN"); }
    // The style belongs to the active movie; without one it is dropped, and
    // reading it reports false. The candidate list has no movie of its own
    // until text editing is built.
    virtual void SetCandidateListStyle(const GMvIMECandidateListStyle& style)
    {
        if (pActiveMovie) ActiveStyle = style;
    }
    virtual bool GetCandidateListStyle(GMvIMECandidateListStyle* style) const
    {
        if (!pActiveMovie || !style) return false;
        *style = ActiveStyle;
        return true;
    }

    // What the script IME class asks; a manager without an input method
    // refuses everything and knows no mode.
    virtual bool SetConversionMode(unsigned /*mode*/) { return false; }
    virtual GString GetConversionMode() { return GString("UNKNOWN"); }
    virtual bool SetEnabled(bool /*enabled*/) { return false; }
    virtual bool GetEnabled() { return false; }
    virtual bool SetCompositionString(const char* /*utf8*/) { return false; }

private:
    GMvMovieView* pActiveMovie = nullptr;  // not held
    GMvIMECandidateListStyle ActiveStyle;
};
