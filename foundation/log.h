#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "foundation/singleton.h"
#include "foundation/threads.h"

namespace db {

// A channel is four characters packed little-endian: the first is the low byte.
constexpr uint32_t MakeChannel(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

constexpr uint32_t GAME_ID = MakeChannel("GAME");
constexpr uint32_t LOAD_ID = MakeChannel("LOAD");
constexpr uint32_t MEMM_ID = MakeChannel("MEMM");
constexpr uint32_t LUA5_ID = MakeChannel("LUA5");
constexpr uint32_t REND_ID = MakeChannel("REND");
constexpr uint32_t _AI__ID = MakeChannel("_AI_");
constexpr uint32_t SND__ID = MakeChannel("SND_");
constexpr uint32_t CRSH_ID = MakeChannel("CRSH");
constexpr uint32_t NET__ID = MakeChannel("NET_");
constexpr uint32_t _UI__ID = MakeChannel("_UI_");

enum eLogLevel : int { LOG_LEVEL_DEFAULT = 0 };

// A sink for finished log lines (NUL-terminated, ending in a newline).
class Logger {
public:
    virtual ~Logger() = default;
    virtual void HandleInput(const char* line) = 0;
};

// Registered for the console channels; discards every line.
class ConsoleLogger : public Logger {
public:
    void HandleInput(const char* line) override;
};

// Writes each line to a file of the virtual file system's write directory and
// flushes it at once. Inert when the file could not be opened.
class FileLogger : public Logger {
public:
    explicit FileLogger(const char* path);
    ~FileLogger() override;
    void HandleInput(const char* line) override;
    bool IsOpen() const;

private:
    struct Handle;
    std::unique_ptr<Handle> mHandle;
};

class LogSystem : public cSingleton<LogSystem> {
public:
    static constexpr int kLineBufferSize = 1024;
    // The most Write adds to a line's text: the time and thread in front and
    // the newline after. Whoever bounds the bytes a channel's file grows by
    // charges it per line.
    static constexpr int kMaxLineOverhead = int(sizeof("[23:59.60] (4294967295) \n")) - 1;

    struct LogEntry {
        uint32_t mChannel;
        std::shared_ptr<Logger> mLogger;
    };
    struct CompareLogEntry {
        bool operator()(const LogEntry& a, uint32_t b) const { return a.mChannel < b; }
        bool operator()(uint32_t a, const LogEntry& b) const { return a < b.mChannel; }
    };

    LogSystem();
    virtual ~LogSystem();

    void CreateLog(uint32_t channel, Logger* logger, bool aggregate);
    void Write(uint32_t channel, eLogLevel level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void WriteV(uint32_t channel, eLogLevel level, const char* format, va_list args);
    int CountLogs(uint32_t channel);
    void RemoveLog(Logger* logger);
    void RemoveLogs(uint32_t channel);

private:
    std::vector<LogEntry> mEntries;
    std::unique_ptr<Logger> mAggregate;
    std::set<uint32_t> mAggregateChannels;
    int mLevelThreshold = 3;
    cCriticalSection mLock;
};

// The call every subsystem uses: level 0, and a no-op while no log exists
// (before boot creates it or after boot finalisation deletes it).
void Log(uint32_t channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace db
