#include "movieplayer/loader/log.h"

#include <cstdio>
#include <cstring>

#include "foundation/log.h"

void GMvLog::LogMessageVarg(unsigned, const char* format, va_list args)
{
    char buffer[2048];
    vsnprintf(buffer, sizeof buffer, format, args);
    fputs(buffer, stdout);
}

void GMvUIChannelLog::LogMessageVarg(unsigned messageType, const char* format, va_list args)
{
    if (messageType != Log_Error && messageType != Log_Warning && messageType != Log_ScriptError &&
        messageType != Log_ScriptWarning)
        return;
    char buffer[2048];
    vsnprintf(buffer, sizeof buffer, format, args);
    // Lines arrive with their own newline; the channel adds one.
    size_t n = strlen(buffer);
    while (n > 0 && buffer[n - 1] == '\n') buffer[--n] = 0;
    if (db::LogSystem* system = db::LogSystem::GetInstance())
        system->Write(db::_UI__ID, db::LOG_LEVEL_DEFAULT, "%s", buffer);
}
