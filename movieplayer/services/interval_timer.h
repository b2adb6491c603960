#pragma once

// The part of an interval timer that the movie root drives: setInterval and
// setTimeout make the timers above the root (the script's host classes), the
// root owns them, reads the id, the active flag and the next invocation time
// and calls Invoke; what a timer calls is the timer's business.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"

class GMvMovieRoot;

// Made on the movie's heap (new (heap)), so that the movie's memory limit
// counts its timers at their real cost; a plain new takes the global heap.
class GASIntervalTimer : public GNewOverrideBase<> {
public:
    virtual ~GASIntervalTimer();

    // Fires the timer when the root's movie clock has reached its next
    // invocation time, then schedules it again or, for a timeout, deactivates it.
    virtual void Invoke(GMvMovieRoot* root, float frameTime) = 0;
    void Clear() { Active = false; }

    int GetId() const { return Id; }
    void SetId(int id) { Id = id; }
    bool IsActive() const { return Active; }
    uint64_t GetNextInvokeTime() const { return NextInvokeTime; }

protected:
    int Id = 0;
    bool Active = true;
    uint64_t NextInvokeTime = 0;  // milliseconds of the root's movie clock
};
