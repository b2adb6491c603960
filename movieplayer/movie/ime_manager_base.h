#pragma once

// What the movie root and the script functions ask of an input-method
// manager (state type 27): which movie is active, the events, clicks and
// focus changes the root hands on, and what scripts ask (commands, input
// language, candidate-list style, modes). The answers here are those of a
// manager without an input method; the manager that loads the candidate
// list and talks to text fields derives from this (GMvIMEManager, with the
// host classes, which it needs for its broadcasts and loader).

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textlayout/ime_candidate_list_style.h"

class GMvIMEEvent;
class GMvASCharacter;
class GMvMovieView;

class GMvIMEManagerBase : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_IMEManager;
    GMvIMEManagerBase() : GMvState(StateTypeNumber) {}

    bool IsMovieActive(GMvMovieView* movie) const { return movie && movie == pActiveMovie; }
    GMvMovieView* GetActiveMovie() const { return pActiveMovie; }
    virtual void SetActiveMovie(GMvMovieView* movie) { pActiveMovie = movie; }
    virtual void ClearActiveMovie()
    {
        if (!pActiveMovie) return;
        pActiveMovie = nullptr;
        OnShutdown();
    }
    virtual void OnShutdown() {}
    virtual unsigned HandleIMEEvent(GMvMovieView* /*movie*/, const GMvIMEEvent& /*event*/) { return 0; }
    virtual void OnMouseDown(GMvMovieView* /*movie*/, int /*buttons*/, GMvASCharacter* /*clicked*/) {}
    virtual void OnMouseUp(GMvMovieView* /*movie*/, int /*buttons*/, GMvASCharacter* /*clicked*/) {}
    // Asked before every focus change; the answer is the character that
    // gets the focus (the old focus refuses the change).
    virtual GMvASCharacter* HandleFocus(GMvMovieView* /*movie*/, GMvASCharacter* /*oldFocus*/,
                                        GMvASCharacter* newFocus, GMvASCharacter* /*clicked*/)
    {
        return newFocus;
    }

    // Whether the character is the focused text field of the active movie
    // with input-method text on; the root asks before the field unloads and
    // then has the composition finished.
    virtual bool IsTextFieldFocused(GMvASCharacter* /*field*/) const { return false; }
    virtual void DoFinalize() {}

    // A script's command for the input method; what it means is the
    // platform manager's business.
    virtual void IMECommand(GMvMovieView* /*movie*/, const char* /*command*/, const char* /*value*/) {}
    virtual GString GetInputLanguage() { return GString("UNKNOWN"); }
    // The style is kept by the active movie; without one it is dropped, and
    // reading it reports false.
    virtual void SetCandidateListStyle(const GMvIMECandidateListStyle& style);
    virtual bool GetCandidateListStyle(GMvIMECandidateListStyle* style) const;

    // What the script IME class asks; without an input method every request
    // is refused and no mode is known.
    virtual bool SetConversionMode(unsigned /*mode*/) { return false; }
    virtual GString GetConversionMode() { return GString("UNKNOWN"); }
    virtual bool SetEnabled(bool /*enabled*/) { return false; }
    virtual bool GetEnabled() { return false; }
    virtual bool SetCompositionString(const char* /*utf8*/) { return false; }

protected:
    GMvMovieView* pActiveMovie = nullptr;  // not held
};
