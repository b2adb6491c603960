#pragma once

// The full-screen movies of the front end (title, menu, loading). A screen
// hands the events its movie raises to its owner, which acts on them after
// the movie's own work, never inside the movie's call.

#include <functional>
#include <string>
#include <utility>

#include "ui/form.h"

namespace UI {

class FrontEndScreen : public Form {
public:
    enum eKind { TITLE, MENU, LOADING };
    using EventSink = std::function<void(const std::string&)>;

    FrontEndScreen(eKind kind, EventSink sink) : mKind(kind), mSink(std::move(sink)) {}

    eKind GetKind() const { return mKind; }
    // The fixed movie of a kind of screen.
    static const char* MovieOf(eKind kind);
    static const char* NameOf(eKind kind);

    // Loads the kind's movie through the screen manager and gives it the
    // keyboard focus. False (the screen then shows nothing) when the
    // manager or its movie factory is missing or the movie does not load.
    bool Load();
    // Whether the screen answers keys: the title and the menu do.
    bool TakesInput() const { return mKind != LOADING; }

    void OnScreenEvent(const char* name) override;

private:
    eKind mKind;
    EventSink mSink;
};

}  // namespace UI
