#pragma once

// What a device event means to the UI's movies, which listen for key codes.

#include "input_model/input_event.h"

namespace UI {

// Movie key codes: the ones the UI's movies listen for.
constexpr unsigned kMovieKeyEnter = 13;
constexpr unsigned kMovieKeyEscape = 27;
constexpr unsigned kMovieKeyLeft = 37;
constexpr unsigned kMovieKeyUp = 38;
constexpr unsigned kMovieKeyRight = 39;
constexpr unsigned kMovieKeyDown = 40;

// The movie key that a keyboard or pad event presses, or 0. Directions act
// on the press and its repeats; confirm (Enter, A, Start) and cancel
// (Escape, Backspace, B, Back) act on the release, so a held button does not
// run on into the next screen.
unsigned MovieKeyForInput(const InputEvent& event);

}  // namespace UI
