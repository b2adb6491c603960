#pragma once

#include "movieplayer/kernel/refcount.h"

// Placeholders of states owned by the movie player's text fields until those
// are built: the loader installs them by default and only their type numbers
// and identity matter to it.

// Text clipboard (state type 24).
class GMvTextClipboard : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState::StateType(24);
    GMvTextClipboard() : GMvState(StateTypeNumber) {}
};

// Editing key map (state type 25).
class GMvTextKeyMap : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState::StateType(25);
    GMvTextKeyMap() : GMvState(StateTypeNumber) {}
    GMvTextKeyMap* InitDefaultKeyMap() { return this; }
};
