#pragma once

#include <cstdarg>
#include <cstdio>

#include "movieplayer/loader/log.h"

namespace mpfuzz {

// Formats every message, so the format arguments are read, and keeps none.
class QuietLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[256];
        vsnprintf(buffer, sizeof buffer, format, args);
    }
};

}  // namespace mpfuzz
