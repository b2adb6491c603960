#include "ui/ui_log.h"

namespace UI {

void cUILog::LogMessageVarg(unsigned messageType, const char* format, va_list args)
{
    if (messageType == Log_Error || messageType == Log_Warning || messageType == Log_ScriptError ||
        messageType == Log_ScriptWarning)
        ++mReported;
    GMvUIChannelLog::LogMessageVarg(messageType, format, args);
}

}  // namespace UI
