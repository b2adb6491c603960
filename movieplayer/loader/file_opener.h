#pragma once

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/refcount.h"

// Placeholder until movie loading builds the file opener: only what image
// file keys need (a counted state compared by identity) and the call that
// opens a file. The loader passes flags 0x21 and mode 0666.
class GMvFileOpener : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState::StateType(10);

    GMvFileOpener() : GMvState(StateTypeNumber) {}
    // An opened file with one reference for the caller, or null.
    virtual GFile* OpenFile(const char* url, int flags, int mode) = 0;
};
