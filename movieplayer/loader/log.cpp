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

namespace {

void Forward(GMvLog* log, unsigned type, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Forward(GMvLog* log, unsigned type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log->LogMessageVarg(type, format, args);
    va_end(args);
}

bool IsLimited(unsigned type)
{
    return type == GMvLog::Log_Error || type == GMvLog::Log_Warning || type == GMvLog::Log_ScriptError ||
           type == GMvLog::Log_ScriptWarning;
}

}  // namespace

void GMvRepeatLimitLog::SetTarget(GMvLog* target)
{
    if (target != this) pTarget = target;
}

void GMvRepeatLimitLog::LogMessageVarg(unsigned messageType, const char* format, va_list args)
{
    if (!pTarget) return;
    if (!IsLimited(messageType)) {
        pTarget->LogMessageVarg(messageType, format, args);
        return;
    }
    char buffer[2048];
    vsnprintf(buffer, sizeof buffer, format, args);
    auto it = Seen.find(buffer);
    if (it == Seen.end()) {
        if (Seen.size() >= TrackedTexts) {
            ++Untracked;
            return;
        }
        it = Seen.emplace(buffer, Entry{messageType, 0}).first;
        Order.push_back(buffer);
    }
    if (++it->second.Count <= RepeatLimit) Forward(pTarget.GetPtr(), messageType, "%s", buffer);
}

void GMvRepeatLimitLog::EndFrame()
{
    if (pTarget) {
        for (const std::string& text : Order) {
            const Entry& e = Seen[text];
            if (e.Count <= RepeatLimit) continue;
            size_t n = text.size();
            while (n > 0 && text[n - 1] == '\n') --n;
            Forward(pTarget.GetPtr(), e.Type, "%.*s ... repeated %u times\n", int(n), text.c_str(), e.Count);
        }
        if (Untracked)
            Forward(pTarget.GetPtr(), Log_Error, "... and %llu more error lines in this frame\n",
                    static_cast<unsigned long long>(Untracked));
    }
    Seen.clear();
    Order.clear();
    Untracked = 0;
}
