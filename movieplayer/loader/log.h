#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/glog_sink.h"
#include "movieplayer/kernel/refcount.h"

// The loader's log state: the message sink with its default behaviour and the
// printf-style helpers that loaders, streams and script objects use.

class GMvLogConstants {
public:
    enum LogMessageType : unsigned {
        Log_Error = 0x10,
        Log_Warning = 0x11,
        Log_Message = 0x12,
        Log_ScriptError = 0x20,
        Log_ScriptWarning = 0x21,
        Log_ScriptMessage = 0x22,
        Log_Parse = 0x30,
        // The verbose listing of script records as they load.
        Log_ParseAction = 0x33,
    };
};

// Mixed into objects that report through a log: T::GetLog() finds it, and
// nothing happens without one. The verbose-parse channels print nothing.
template <class T>
class GMvLogBase : public GMvLogConstants {
public:
    virtual ~GMvLogBase() {}
    virtual bool IsVerboseActionErrors() const { return true; }

    void LogError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogMessageByType(unsigned type, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // The one error line that says a file did not load: a limiter keeps
    // room past its window's bytes for it (GMvRepeatLimitLog), so that the
    // errors of the file's broken tags cannot hide it.
    void LogLoadFailure(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    void LogParse(const char*, ...) const {}
    void LogParseShape(const char*, ...) const {}
    void LogParseAction(const char*, ...) const {}
    void LogAction(const char*, ...) const {}

private:
    void Send(unsigned type, const char* format, va_list args) const;
};

// The host's message sink (state type 4). The default writes each message to
// the standard output, cut at 2047 bytes.
class GMvLog : public GMvState, public GMvLogBase<GMvLog>, public GLogSink {
public:
    GMvLog() : GMvState(GMvState_Log) {}
    virtual void LogMessageVarg(unsigned messageType, const char* format, va_list args);
    // The bytes the log writes around each line's text at most (a time
    // stamp, a newline): a limiter charges them with the text, so its cap
    // bounds what reaches the file.
    virtual size_t GetLineOverhead() const { return 0; }
    // The kernel's file and image readers report here as errors.
    void LogReaderError(const char* line) override { LogError("%s\n", line); }

    GMvLog* GetLog() const { return const_cast<GMvLog*>(this); }
};

// A log for the game: errors and warnings go to the foundation log's "_UI_"
// channel, everything else is dropped, so movie failures stay visible while
// the player's chatter does not.
class GMvUIChannelLog : public GMvLog {
public:
    void LogMessageVarg(unsigned messageType, const char* format, va_list args) override;
    size_t GetLineOverhead() const override;
};

// Stands between a movie and its host's log: within one frame an error or
// warning of the same text is passed on a few times and then only counted,
// and the count is written when the frame ends, so a script that fails in a
// loop cannot fill the disk. Over time, the lines passed in each window of
// WindowMs share a cap of bytes, each line charged with what its target
// writes around it: past the cap lines are only counted, and the count is
// written once the window ends, so that a movie logging new texts every
// frame grows its host's log by a few kilobytes a minute at most.
// Traces and messages pass unchanged. Safe to share between threads (a
// load's tasks).
class GMvRepeatLimitLog : public GMvLog {
public:
    static constexpr unsigned RepeatLimit = 10;
    // Distinct texts tracked per frame; texts past them share one count.
    static constexpr unsigned TrackedTexts = 256;
    static constexpr uint64_t WindowMs = 60000;
    static constexpr size_t WindowBytes = 4096;
    // The first window lets more through: a movie's start (its load) often
    // has more to say once.
    static constexpr size_t FirstWindowBytes = 16384;

    ~GMvRepeatLimitLog() override;
    void SetTarget(GMvLog* target);
    void LogMessageVarg(unsigned messageType, const char* format, va_list args) override;
    // An error line of a failed load (LogLoadFailure): limited as any error,
    // but with FailureReserveBytes more to spend past the window's cap: room
    // for a file's line and the line of the import it failed on, long names
    // and all; loads that fail over and over are capped all the same.
    void LogLoadFailureVarg(const char* format, va_list args);
    static constexpr size_t FailureReserveBytes = 4096;
    size_t GetLineOverhead() const override;
    // Writes the counts of what was held back, then starts a new frame;
    // nowMs (the movie's clock) ends the window once it has run its time.
    void EndFrame(uint64_t nowMs = 0);

private:
    struct Entry {
        unsigned Type;
        unsigned Count;
    };
    // A limited line: passed a few times a frame, the rest counted.
    void Limit(unsigned type, const char* format, va_list args, size_t reserve);
    // Passes a limited line on while the window's bytes (and reserve past
    // them) last; counts it otherwise.
    void Pass(unsigned type, const char* text, size_t reserve = 0);
    void EndFrameLocked(uint64_t nowMs);
    mutable std::mutex Lock;
    GPtr<GMvLog> pTarget;
    std::unordered_map<std::string, Entry> Seen;
    std::vector<std::string> Order;  // texts in the order first seen
    uint64_t Untracked = 0;          // lines held back past the tracked texts
    uint64_t WindowStart = 0;
    size_t WindowSpent = 0;
    uint64_t WindowHeld = 0;  // lines past the window's bytes
    bool FirstWindow = true;
    bool ClockSeen = false;
};

template <class T>
void GMvLogBase<T>::Send(unsigned type, const char* format, va_list args) const
{
    GMvLog* log = static_cast<const T*>(this)->GetLog();
    if (log) log->LogMessageVarg(type, format, args);
}

template <class T>
void GMvLogBase<T>::LogError(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Send(Log_Error, format, args);
    va_end(args);
}

template <class T>
void GMvLogBase<T>::LogWarning(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Send(Log_Warning, format, args);
    va_end(args);
}

#define GMV_LOG_HELPER(Name, Type)                       \
    template <class T>                                   \
    void GMvLogBase<T>::Name(const char* format, ...) const \
    {                                                    \
        va_list args;                                    \
        va_start(args, format);                          \
        Send(Type, format, args);                        \
        va_end(args);                                    \
    }
GMV_LOG_HELPER(LogMessage, Log_Message)
GMV_LOG_HELPER(LogScriptError, Log_ScriptError)
GMV_LOG_HELPER(LogScriptWarning, Log_ScriptWarning)
GMV_LOG_HELPER(LogScriptMessage, Log_ScriptMessage)
#undef GMV_LOG_HELPER

template <class T>
void GMvLogBase<T>::LogLoadFailure(const char* format, ...) const
{
    GMvLog* log = static_cast<const T*>(this)->GetLog();
    if (!log) return;
    va_list args;
    va_start(args, format);
    if (auto* limited = dynamic_cast<GMvRepeatLimitLog*>(log))
        limited->LogLoadFailureVarg(format, args);
    else
        log->LogMessageVarg(Log_Error, format, args);
    va_end(args);
}

template <class T>
void GMvLogBase<T>::LogMessageByType(unsigned type, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Send(type, format, args);
    va_end(args);
}
