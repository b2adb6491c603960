#pragma once

// Stands in for the font library (state type 19) until it is built: binding
// only tests whether one is set.

#include "movieplayer/kernel/refcount.h"

class GMvFontLib : public GMvState {
public:
    GMvFontLib() : GMvState(GMvState::StateType(19)) {}
};
