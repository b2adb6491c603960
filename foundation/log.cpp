#include "foundation/log.h"

#include <physfs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace db {

void ConsoleLogger::HandleInput(const char*) {}

struct FileLogger::Handle {
    PHYSFS_File* mFile = nullptr;
};

FileLogger::FileLogger(const char* path) : mHandle(std::make_unique<Handle>())
{
    // Without an initialised file system there is no write directory: the
    // sink stays inert instead of touching PhysicsFS's missing state.
    if (!PHYSFS_isInit()) return;
    mHandle->mFile = PHYSFS_openWrite(path);
    if (mHandle->mFile) PHYSFS_setBuffer(mHandle->mFile, 1024);
}

FileLogger::~FileLogger()
{
    // PhysicsFS closes every open handle itself when it shuts down first.
    if (mHandle->mFile && PHYSFS_isInit()) PHYSFS_close(mHandle->mFile);
}

void FileLogger::HandleInput(const char* line)
{
    if (!mHandle->mFile) return;
    PHYSFS_writeBytes(mHandle->mFile, line, std::strlen(line));
    // Flushed per line so a crash loses at most the line being written.
    PHYSFS_flush(mHandle->mFile);
}

bool FileLogger::IsOpen() const
{
    return mHandle->mFile != nullptr;
}

LogSystem::LogSystem()
{
    // The network and UI channels write below "log/"; without the folder
    // their files could not be opened and their lines would vanish.
    if (PHYSFS_isInit()) PHYSFS_mkdir("log");

    CreateLog(GAME_ID, new ConsoleLogger, true);
    CreateLog(GAME_ID, new FileLogger("game.log"), false);
    CreateLog(LOAD_ID, new FileLogger("loading.log"), false);
    CreateLog(MEMM_ID, new ConsoleLogger, true);
    CreateLog(MEMM_ID, new FileLogger("memory.log"), false);
    CreateLog(LUA5_ID, new ConsoleLogger, true);
    CreateLog(LUA5_ID, new FileLogger("lua.log"), false);
    CreateLog(REND_ID, new ConsoleLogger, true);
    CreateLog(REND_ID, new FileLogger("rendering.log"), false);
    CreateLog(_AI__ID, new ConsoleLogger, true);
    CreateLog(_AI__ID, new FileLogger("ai.log"), false);
    CreateLog(SND__ID, new ConsoleLogger, true);
    CreateLog(SND__ID, new FileLogger("sound.log"), false);
    mAggregate = std::make_unique<FileLogger>("aggregate.log");
    CreateLog(CRSH_ID, new ConsoleLogger, false);
    CreateLog(CRSH_ID, new FileLogger("crash.log"), false);
}

LogSystem::~LogSystem()
{
    mAggregate.reset();
    mEntries.clear();
}

void LogSystem::CreateLog(uint32_t channel, Logger* logger, bool aggregate)
{
    std::shared_ptr<Logger> owner(logger);
    CriticalRegion region(&mLock);
    if (aggregate) mAggregateChannels.insert(channel);
    auto at = std::lower_bound(mEntries.begin(), mEntries.end(), channel, CompareLogEntry());
    mEntries.insert(at, LogEntry{channel, std::move(owner)});
}

void LogSystem::Write(uint32_t channel, eLogLevel level, const char* format, ...)
{
    // Dropped lines must cost nothing: no argument walk, no clock, no formatting.
    if (level > mLevelThreshold) return;
    va_list args;
    va_start(args, format);
    WriteV(channel, level, format, args);
    va_end(args);
}

void LogSystem::WriteV(uint32_t channel, eLogLevel level, const char* format, va_list args)
{
    if (level > mLevelThreshold) return;

    const time_t now = std::time(nullptr);
    tm local;
    // Any thread may log: the reentrant conversion keeps stamps from mixing.
    if (!localtime_r(&now, &local)) return;

    char buffer[kLineBufferSize];
    int length = static_cast<int>(std::strftime(buffer, sizeof(buffer), "[%H:%M.%S] ", &local));
    length += std::snprintf(buffer + length, sizeof(buffer) - length, "(%u) ",
                            static_cast<unsigned>(cThread::GetCurrentThreadID()));
    buffer[length] = '\0';
    const int message = std::vsnprintf(buffer + length, sizeof(buffer) - length, format, args);

    // Over-long lines keep their first kLineBufferSize - 2 characters.
    int end = length + message;
    if (message < 0) {
        // A failed conversion leaves only its partial text; closing the line
        // at the buffer's end would expose the uninitialised rest of the stack
        // and lose the newline at the first stray NUL.
        end = static_cast<int>(strnlen(buffer, kLineBufferSize - 2));
    } else if (end > kLineBufferSize - 2) {
        end = kLineBufferSize - 2;
    }
    buffer[end] = '\n';
    buffer[end + 1] = '\0';

    CriticalRegion region(&mLock);
    auto range = std::equal_range(mEntries.begin(), mEntries.end(), channel, CompareLogEntry());
    for (auto it = range.first; it != range.second; ++it) it->mLogger->HandleInput(buffer);
    if (mAggregate && mAggregateChannels.count(channel)) mAggregate->HandleInput(buffer);
}

int LogSystem::CountLogs(uint32_t channel)
{
    CriticalRegion region(&mLock);
    auto range = std::equal_range(mEntries.begin(), mEntries.end(), channel, CompareLogEntry());
    return static_cast<int>(range.second - range.first);
}

void LogSystem::RemoveLog(Logger* logger)
{
    CriticalRegion region(&mLock);
    auto it = std::find_if(mEntries.begin(), mEntries.end(),
                           [logger](const LogEntry& entry) { return entry.mLogger.get() == logger; });
    if (it != mEntries.end()) mEntries.erase(it);
}

void LogSystem::RemoveLogs(uint32_t channel)
{
    CriticalRegion region(&mLock);
    auto range = std::equal_range(mEntries.begin(), mEntries.end(), channel, CompareLogEntry());
    mEntries.erase(range.first, range.second);
}

void Log(uint32_t channel, const char* format, ...)
{
    // Lines written before the log exists, or after it is gone, are dropped.
    LogSystem* log = LogSystem::s_instance;
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->WriteV(channel, LOG_LEVEL_DEFAULT, format, args);
    va_end(args);
}

}  // namespace db
