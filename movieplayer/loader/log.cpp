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

size_t GMvUIChannelLog::GetLineOverhead() const
{
    return size_t(db::LogSystem::kMaxLineOverhead);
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

GMvRepeatLimitLog::~GMvRepeatLimitLog()
{
    // What a load held back is written when the load's states go.
    std::lock_guard<std::mutex> hold(Lock);
    ClockSeen = true;
    EndFrameLocked(WindowStart + WindowMs);
}

void GMvRepeatLimitLog::SetTarget(GMvLog* target)
{
    if (target == this) return;
    std::lock_guard<std::mutex> hold(Lock);
    pTarget = target;
}

size_t GMvRepeatLimitLog::GetLineOverhead() const
{
    std::lock_guard<std::mutex> hold(Lock);
    return pTarget ? pTarget->GetLineOverhead() : 0;
}

void GMvRepeatLimitLog::Pass(unsigned type, const char* text, size_t reserve)
{
    const size_t size = std::strlen(text) + pTarget->GetLineOverhead();
    const size_t cap = (FirstWindow ? FirstWindowBytes : WindowBytes) + reserve;
    if (WindowSpent + size > cap) {
        ++WindowHeld;
        return;
    }
    WindowSpent += size;
    Forward(pTarget.GetPtr(), type, "%s", text);
}

void GMvRepeatLimitLog::LogMessageVarg(unsigned messageType, const char* format, va_list args)
{
    std::lock_guard<std::mutex> hold(Lock);
    if (!pTarget) return;
    if (!IsLimited(messageType)) {
        pTarget->LogMessageVarg(messageType, format, args);
        return;
    }
    Limit(messageType, format, args, 0);
}

void GMvRepeatLimitLog::LogLoadFailureVarg(const char* format, va_list args)
{
    std::lock_guard<std::mutex> hold(Lock);
    if (pTarget) Limit(Log_Error, format, args, FailureReserveBytes);
}

void GMvRepeatLimitLog::Limit(unsigned messageType, const char* format, va_list args, size_t reserve)
{
    char buffer[2048];
    vsnprintf(buffer, sizeof buffer, format, args);
    auto it = Seen.find(buffer);
    if (it == Seen.end()) {
        if (Seen.size() >= TrackedTexts) {
            // A failed load's line is still passed while the bytes last: a
            // load writes one, so it needs no count of its own.
            if (reserve)
                Pass(messageType, buffer, reserve);
            else
                ++Untracked;
            return;
        }
        it = Seen.emplace(buffer, Entry{messageType, 0}).first;
        Order.push_back(buffer);
    }
    if (++it->second.Count <= RepeatLimit) Pass(messageType, buffer, reserve);
}

void GMvRepeatLimitLog::EndFrame(uint64_t nowMs)
{
    std::lock_guard<std::mutex> hold(Lock);
    EndFrameLocked(nowMs);
}

void GMvRepeatLimitLog::EndFrameLocked(uint64_t nowMs)
{
    if (pTarget) {
        char line[2048];
        for (const std::string& text : Order) {
            const Entry& e = Seen[text];
            if (e.Count <= RepeatLimit) continue;
            size_t n = text.size();
            while (n > 0 && text[n - 1] == '\n') --n;
            snprintf(line, sizeof line, "%.*s ... repeated %u times\n", int(n), text.c_str(), e.Count);
            Pass(e.Type, line);
        }
        if (Untracked) {
            snprintf(line, sizeof line, "... and %llu more error lines in this frame\n",
                     static_cast<unsigned long long>(Untracked));
            Pass(Log_Error, line);
        }
    }
    Seen.clear();
    Order.clear();
    Untracked = 0;
    // The first frame's time starts the first window: the clock need not
    // start at zero.
    if (!ClockSeen || nowMs < WindowStart) WindowStart = nowMs;
    ClockSeen = true;
    if (nowMs - WindowStart < WindowMs) return;
    // The window has run its time: what it held back is told in one line.
    if (WindowHeld && pTarget)
        Forward(pTarget.GetPtr(), Log_Error, "... %llu more error lines held back over the last %llu seconds\n",
                static_cast<unsigned long long>(WindowHeld),
                static_cast<unsigned long long>((nowMs - WindowStart) / 1000));
    WindowStart = nowMs;
    WindowSpent = 0;
    WindowHeld = 0;
    FirstWindow = false;
}
