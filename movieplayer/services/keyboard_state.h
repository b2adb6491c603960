#pragma once

// Standing in until the script services are built: the movie's key states.
// The root makes one and resets it on restart; nothing else is here yet.

#include "movieplayer/kernel/refcount.h"

class GMvKeyboardState : public GRefCountBase<GMvKeyboardState, 2> {
public:
    // Forgets queued keys, held keys and the three toggles.
    void ResetState() { ++ResetCount; }
    unsigned ResetCount = 0;
};
