#include "movieplayer/kernel/glog_sink.h"

#include <cstdarg>
#include <cstdio>

void G_LogReaderError(GLogSink* sink, const char* format, ...)
{
    if (!sink) return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink->LogReaderError(line);
}
