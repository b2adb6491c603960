#include "ui/ui_log.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/log.h"
#include "movieplayer/movie/movie_view.h"

namespace UI {

void LogMovieRequest(GMvMovieView* view, uint32_t channel, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (GMvLog* log = view ? view->GetMovieLog() : nullptr)
        log->LogWarning("%s\n", line);
    else
        db::Log(channel, "%s", line);
}

void cUILog::LogMessageVarg(unsigned messageType, const char* format, va_list args)
{
    if (messageType == Log_Error || messageType == Log_Warning || messageType == Log_ScriptError ||
        messageType == Log_ScriptWarning)
        ++mReported;
    GMvUIChannelLog::LogMessageVarg(messageType, format, args);
}

}  // namespace UI
