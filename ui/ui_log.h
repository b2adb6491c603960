#pragma once

// The movie player's log as the game installs it (state 4): errors and
// warnings, the scripts' included, go to the "_UI_" channel; messages and
// trace output are dropped. Failures of the UI's movies must stay visible.

#include <atomic>

#include "movieplayer/loader/log.h"

namespace UI {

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
