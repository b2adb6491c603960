#pragma once

// The movie player's log as the game installs it (state 4): errors and
// warnings, the scripts' included, go to the "_UI_" channel; messages and
// trace output are dropped. Failures of the UI's movies must stay visible.

#include <atomic>
#include <cstdint>

#include "movieplayer/loader/log.h"

class GMvMovieView;

namespace UI {

// A line about what a movie asked of the game (a host command, an external
// call, a screen event): written through the movie's own log, which limits
// its lines over time, so that a movie asking in a loop cannot flood the
// game's logs; to the given channel when there is no movie. Its text is cut
// at 512 bytes.
void LogMovieRequest(GMvMovieView* view, uint32_t channel, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

class cUILog : public GMvUIChannelLog {
public:
    // Counts what reached the channel, so that the game (and its tests) can
    // tell a quiet movie from a failing one without reading the log file.
    void LogMessageVarg(unsigned messageType, const char* format, va_list args) override;
    unsigned GetReportedCount() const { return mReported; }

private:
    std::atomic<unsigned> mReported{0};
};

}  // namespace UI
