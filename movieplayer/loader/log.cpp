#include "movieplayer/loader/log.h"

#include <cstdio>

void GMvLog::LogMessageVarg(unsigned, const char* format, va_list args)
{
    char buffer[2048];
    vsnprintf(buffer, sizeof buffer, format, args);
    fputs(buffer, stdout);
}
