#pragma once

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

// A source of video frames the host adds to a movie: advanced with the
// movie and drawn under its levels. Nothing in the player makes one.
class GMvVideoProvider : public GRefCountBase<GMvVideoProvider, 2> {
public:
    ~GMvVideoProvider() override {}
    virtual void Advance() = 0;
    virtual void Display(GRenderer* renderer) = 0;
    virtual void Pause(bool pause) = 0;
    virtual bool IsActive() = 0;
    virtual float GetNextFrameSeconds() = 0;
};
