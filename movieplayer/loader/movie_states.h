#pragma once

#include <cstdint>

#include "movieplayer/kernel/refcount.h"

class GMvEvent;

// Per-movie script tracing and error reporting (state type 6).
class GMvActionControl : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_ActionControl;
    enum : uint8_t {
        Action_Verbose = 0x01,
        Action_ErrorSuppress = 0x02,
        Action_LogRootFilenames = 0x04,
        Action_LogChildFilenames = 0x08,
        Action_LogAllFilenames = 0x10,
    };
    explicit GMvActionControl(uint8_t flags = 0) : GMvState(StateTypeNumber), ActionFlags(flags) {}
    uint8_t GetActionFlags() const { return ActionFlags; }
    void SetActionFlags(uint8_t flags) { ActionFlags = flags; }

private:
    uint8_t ActionFlags;
};

// The host's handler of the events a movie sends it: show and hide the mouse,
// change a cursor (state type 7).
class GMvUserEventHandler : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_UserEventHandler;
    GMvUserEventHandler() : GMvState(StateTypeNumber) {}
    virtual void HandleEvent(GMvMovieView* movieView, const GMvEvent& event) = 0;
};
