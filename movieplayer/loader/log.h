#pragma once

#include <cstdarg>

#include "movieplayer/kernel/refcount.h"

// Placeholder of the loader's log state until the loader and its state bag are
// built: the message sink with its default behaviour and the printf-style
// helpers that readers use. Script and message helpers join with the loader.

class GMvLogConstants {
public:
    enum LogMessageType : unsigned {
        Log_Error = 0x10,
        Log_Warning = 0x11,
        Log_Message = 0x12,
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

    void LogParse(const char*, ...) const {}
    void LogParseShape(const char*, ...) const {}
    void LogParseAction(const char*, ...) const {}

private:
    void Send(unsigned type, const char* format, va_list args) const;
};

// The host's message sink (state type 4). The default writes each message to
// the standard output, cut at 2047 bytes.
class GMvLog : public GMvState, public GMvLogBase<GMvLog> {
public:
    static constexpr StateType State_Log = StateType(4);

    GMvLog() : GMvState(State_Log) {}
    virtual void LogMessageVarg(unsigned messageType, const char* format, va_list args);

    GMvLog* GetLog() const { return const_cast<GMvLog*>(this); }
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
