#include <benchmark/benchmark.h>
#include <physfs.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/log.h"

namespace {

// A log whose files go to a throw-away write directory.
class ScopedLog {
public:
    ScopedLog()
    {
        char pattern[] = "/tmp/drask-logbench-XXXXXX";
        if (mkdtemp(pattern)) mDir = pattern;
        PHYSFS_init(nullptr);
        PHYSFS_setWriteDir(mDir.c_str());
        db::LogSystem::s_instance = new db::LogSystem();
    }
    ~ScopedLog()
    {
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
        PHYSFS_deinit();
        if (!mDir.empty()) std::filesystem::remove_all(mDir);
    }

private:
    std::string mDir;
};

// Must return before any clock read or formatting.
void BM_LogDroppedLevel(benchmark::State& state)
{
    ScopedLog log;
    db::LogSystem* system = db::LogSystem::s_instance;
    int value = 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        system->Write(db::GAME_ID, static_cast<db::eLogLevel>(4), "dropped %d %s", value, "text");
    }
}
BENCHMARK(BM_LogDroppedLevel);

// A line to game.log and aggregate.log, flushed per line.
void BM_LogWrittenLine(benchmark::State& state)
{
    ScopedLog log;
    int value = 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        db::Log(db::GAME_ID, "written %d %s", value, "some ordinary log text");
    }
}
BENCHMARK(BM_LogWrittenLine);

// A line to a channel with no sinks: the cost of stamping and formatting alone.
void BM_LogUnroutedLine(benchmark::State& state)
{
    ScopedLog log;
    int value = 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        db::Log(db::MakeChannel("NONE"), "written %d %s", value, "some ordinary log text");
    }
}
BENCHMARK(BM_LogUnroutedLine);

}  // namespace
