#include <gtest/gtest.h>
#include <physfs.h>
#include <pthread.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/threads.h"

namespace {

// Splits "[HH:MM.SS] (tid) rest" into its stamp (with the trailing space),
// thread id and rest; false when the prefix has another shape.
bool SplitPrefix(const std::string& line, std::string* stamp, std::string* tid, std::string* rest)
{
    auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    static const char kShape[] = "[00:00.00] (";
    for (size_t i = 0; i + 1 < sizeof(kShape); ++i) {
        if (kShape[i] == '0' ? !digit(i) : (i >= line.size() || line[i] != kShape[i])) return false;
    }
    size_t end = sizeof(kShape) - 1;
    while (digit(end)) ++end;
    if (end == sizeof(kShape) - 1 || line.compare(end, 2, ") ") != 0) return false;
    *stamp = line.substr(0, 11);
    *tid = line.substr(sizeof(kShape) - 1, end - (sizeof(kShape) - 1));
    *rest = line.substr(end + 2);
    return true;
}

namespace fs = std::filesystem;

// Remembers every line and the order in which sinks were called.
class RecordingLogger : public db::Logger {
public:
    RecordingLogger(std::vector<std::string>* calls, std::string name, bool* destroyed = nullptr)
        : mCalls(calls), mName(std::move(name)), mDestroyed(destroyed)
    {
    }
    ~RecordingLogger() override
    {
        if (mDestroyed) *mDestroyed = true;
    }
    void HandleInput(const char* line) override { mCalls->push_back(mName + ":" + line); }

private:
    std::vector<std::string>* mCalls;
    std::string mName;
    bool* mDestroyed;
};

// A fresh PhysicsFS write directory per test, with the log created in it.
class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/drask-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        ASSERT_NE(PHYSFS_setWriteDir(mDir.c_str()), 0);
        CreateLog();
    }

    void TearDown() override
    {
        DeleteLog();
        PHYSFS_deinit();
        if (!mDir.empty()) fs::remove_all(mDir);
    }

    void CreateLog() { db::LogSystem::s_instance = new db::LogSystem(); }
    void DeleteLog()
    {
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }
    db::LogSystem& Log() { return *db::LogSystem::s_instance; }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(mDir + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& name) const { return fs::exists(mDir + "/" + name); }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // "[HH:MM.SS] (id) " of the calling thread: its length does not depend on the time.
    static std::string Prefix()
    {
        char stamp[32];
        const time_t now = time(nullptr);
        tm local;
        localtime_r(&now, &local);
        strftime(stamp, sizeof(stamp), "[%H:%M.%S] ", &local);
        return std::string(stamp) + "(" + std::to_string(static_cast<unsigned>(pthread_self())) + ") ";
    }

    std::string mDir;
};

const char* const kFiles[] = {"game.log", "loading.log", "memory.log", "lua.log",      "rendering.log",
                              "ai.log",   "sound.log",   "crash.log",  "aggregate.log"};

TEST_F(LogTest, RoutesEachBuiltInChannelToItsFileAndTheAggregate)
{
    struct Route {
        uint32_t channel;
        const char* file;
        bool aggregate;
        int sinks;
    };
    const Route routes[] = {
        {db::GAME_ID, "game.log", true, 2},      {db::LOAD_ID, "loading.log", false, 1},
        {db::MEMM_ID, "memory.log", true, 2},    {db::LUA5_ID, "lua.log", true, 2},
        {db::REND_ID, "rendering.log", true, 2}, {db::_AI__ID, "ai.log", true, 2},
        {db::SND__ID, "sound.log", true, 2},     {db::CRSH_ID, "crash.log", false, 2},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.file);
        EXPECT_EQ(Log().CountLogs(route.channel), route.sinks);
        std::map<std::string, std::string> before;
        for (const char* file : kFiles) before[file] = Read(file);

        const std::string marker = std::string("routed to ") + route.file;
        db::Log(route.channel, "%s", marker.c_str());

        for (const char* file : kFiles) {
            const bool expected =
                file == std::string(route.file) || (route.aggregate && file == std::string("aggregate.log"));
            const std::string added = Read(file).substr(before[file].size());
            if (expected) {
                ASSERT_EQ(Lines(added).size(), 1u) << file;
                EXPECT_NE(added.find(marker + "\n"), std::string::npos) << file;
            } else {
                EXPECT_EQ(added, "") << file;
            }
        }
    }
}

TEST_F(LogTest, UnregisteredChannelWritesNothing)
{
    EXPECT_EQ(Log().CountLogs(db::NET__ID), 0);
    db::Log(db::NET__ID, "nobody listens");
    db::Log(db::MakeChannel("ZZZZ"), "nobody listens");
    for (const char* file : kFiles) EXPECT_EQ(Read(file), "") << file;
}

TEST_F(LogTest, ChannelCodesAreLittleEndianCharacters)
{
    EXPECT_EQ(db::GAME_ID, 0x454D4147u);
    EXPECT_EQ(db::LOAD_ID, 0x44414F4Cu);
    EXPECT_EQ(db::MEMM_ID, 0x4D4D454Du);
    EXPECT_EQ(db::LUA5_ID, 0x3541554Cu);
    EXPECT_EQ(db::REND_ID, 0x444E4552u);
    EXPECT_EQ(db::_AI__ID, 0x5F49415Fu);
    EXPECT_EQ(db::SND__ID, 0x5F444E53u);
    EXPECT_EQ(db::CRSH_ID, 0x48535243u);
    EXPECT_EQ(db::NET__ID, 0x5F54454Eu);
    EXPECT_EQ(db::_UI__ID, 0x5F49555Fu);
}

TEST_F(LogTest, LineCarriesTimeStampAndThreadId)
{
    // ctest runs this with TZ=UTC; the stamp must agree with strftime either way.
    const time_t before = time(nullptr);
    db::Log(db::GAME_ID, "stamped %d", 42);
    const time_t after = time(nullptr);

    const std::vector<std::string> lines = Lines(Read("game.log"));
    ASSERT_EQ(lines.size(), 1u);
    std::string stamp, tid, rest;
    ASSERT_TRUE(SplitPrefix(lines[0], &stamp, &tid, &rest)) << lines[0];
    EXPECT_EQ(rest, "stamped 42");
    std::vector<std::string> stamps;
    for (time_t t = before; t <= after; ++t) {
        tm local;
        localtime_r(&t, &local);
        char stamp[32];
        strftime(stamp, sizeof(stamp), "[%H:%M.%S] ", &local);
        stamps.push_back(stamp);
    }
    EXPECT_NE(std::find(stamps.begin(), stamps.end(), stamp), stamps.end()) << stamp;
    EXPECT_EQ(tid, std::to_string(static_cast<unsigned>(pthread_self())));
    EXPECT_EQ(Read("game.log").back(), '\n');
    // Limiters charge each line this much beyond its text.
    EXPECT_LE(Read("game.log").size(), std::strlen("stamped 42") + size_t(db::LogSystem::kMaxLineOverhead));
}

TEST_F(LogTest, LevelsAboveThreeAreDropped)
{
    for (int level : {-1, 0, 1, 2, 3, 4, 5, INT_MAX}) {
        Log().Write(db::LOAD_ID, static_cast<db::eLogLevel>(level), "level %d", level);
    }
    const std::string text = Read("loading.log");
    for (int level : {-1, 0, 1, 2, 3}) {
        EXPECT_NE(text.find(") level " + std::to_string(level) + "\n"), std::string::npos) << level;
    }
    EXPECT_EQ(Lines(text).size(), 5u);
}

TEST_F(LogTest, LongLinesAreCutToTheBufferLessTwo)
{
    const int prefix = static_cast<int>(Prefix().size());
    const int limit = db::LogSystem::kLineBufferSize - 2;  // 1022 characters before the newline
    std::string pattern;
    for (int i = 0; i < 2000; ++i) pattern.push_back(static_cast<char>('a' + i % 26));

    for (int total : {limit - 1, limit, limit + 1, limit + 2, 1500, 3000}) {
        SCOPED_TRACE(total);
        const std::string body = pattern.substr(0, std::min<size_t>(total - prefix, pattern.size())) +
                                 std::string(std::max(0, total - prefix - int(pattern.size())), '#');
        ASSERT_EQ(int(body.size()), total - prefix);
        const size_t offset = Read("loading.log").size();
        db::Log(db::LOAD_ID, "%s", body.c_str());

        const std::string line = Read("loading.log").substr(offset);
        const int kept = std::min(total, limit);
        ASSERT_EQ(int(line.size()), kept + 1);
        EXPECT_EQ(line.substr(prefix, kept - prefix), body.substr(0, kept - prefix));
        EXPECT_EQ(line.back(), '\n');
    }
}

TEST_F(LogTest, FormattingErrorStillEndsTheLine)
{
    // A wide character outside the C locale's range makes the conversion fail.
    db::Log(db::LOAD_ID, "partial %ls tail", L"\u0100");
    db::Log(db::LOAD_ID, "next");
    const std::vector<std::string> lines = Lines(Read("loading.log"));
    ASSERT_EQ(lines.size(), 2u);
    // Only what was converted before the failure follows the prefix.
    std::string stamp, tid, rest;
    ASSERT_TRUE(SplitPrefix(lines[0], &stamp, &tid, &rest)) << lines[0];
    EXPECT_TRUE(rest.empty() || rest == "partial ") << lines[0];
    EXPECT_TRUE(lines[1].ends_with(") next"));
}

TEST_F(LogTest, LaterSinkOfAChannelIsCalledFirst)
{
    std::vector<std::string> calls;
    const uint32_t channel = db::MakeChannel("TEST");
    Log().CreateLog(channel, new RecordingLogger(&calls, "first"), false);
    Log().CreateLog(channel, new RecordingLogger(&calls, "second"), false);
    // Neighbouring channels on both sides keep the vector sorted and separate.
    Log().CreateLog(channel - 1, new RecordingLogger(&calls, "below"), false);
    Log().CreateLog(channel + 1, new RecordingLogger(&calls, "above"), false);
    EXPECT_EQ(Log().CountLogs(channel), 2);

    db::Log(channel, "ordered");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].starts_with("second:"));
    EXPECT_TRUE(calls[1].starts_with("first:"));
    EXPECT_TRUE(calls[0].ends_with(") ordered\n"));
    EXPECT_EQ(Read("aggregate.log"), "");
}

TEST_F(LogTest, AggregateFlagCopiesANewChannel)
{
    std::vector<std::string> calls;
    const uint32_t channel = db::MakeChannel("TEST");
    Log().CreateLog(channel, new RecordingLogger(&calls, "sink"), true);
    Log().CreateLog(channel, new RecordingLogger(&calls, "again"), true);
    db::Log(channel, "copied");
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(Lines(Read("aggregate.log")).size(), 1u);
}

TEST_F(LogTest, RemovingSinksDeletesThem)
{
    std::vector<std::string> calls;
    bool firstGone = false, secondGone = false, thirdGone = false;
    const uint32_t channel = db::MakeChannel("TEST");
    auto* first = new RecordingLogger(&calls, "first", &firstGone);
    Log().CreateLog(channel, first, false);
    Log().CreateLog(channel, new RecordingLogger(&calls, "second", &secondGone), false);
    Log().CreateLog(db::GAME_ID, new RecordingLogger(&calls, "third", &thirdGone), false);

    Log().RemoveLog(first);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(Log().CountLogs(channel), 1);
    RecordingLogger stranger(&calls, "stranger");
    Log().RemoveLog(&stranger);  // not registered: nothing happens
    EXPECT_EQ(Log().CountLogs(channel), 1);

    Log().RemoveLogs(channel);
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(Log().CountLogs(channel), 0);
    EXPECT_EQ(Log().CountLogs(db::GAME_ID), 3);
    db::Log(channel, "gone");
    EXPECT_TRUE(calls.empty());

    DeleteLog();
    EXPECT_TRUE(thirdGone);  // the log owns what was registered
}

TEST_F(LogTest, SubfolderLogsWorkBecauseTheLogFolderExists)
{
    EXPECT_TRUE(fs::is_directory(mDir + "/log"));
    auto* net = new db::FileLogger("log/net.log");
    EXPECT_TRUE(net->IsOpen());
    Log().CreateLog(db::NET__ID, new db::ConsoleLogger, false);
    Log().CreateLog(db::NET__ID, net, false);
    db::Log(db::NET__ID, "session up");
    EXPECT_TRUE(Read("log/net.log").ends_with(") session up\n"));
    EXPECT_EQ(Read("aggregate.log"), "");
}

TEST_F(LogTest, SinkWithoutFolderDiscardsItsLines)
{
    auto* lost = new db::FileLogger("missing/ui.log");
    EXPECT_FALSE(lost->IsOpen());
    Log().CreateLog(db::_UI__ID, lost, false);
    db::Log(db::_UI__ID, "nowhere");
    EXPECT_FALSE(Exists("missing"));
}

TEST_F(LogTest, EachRunTruncatesThePreviousFiles)
{
    db::Log(db::GAME_ID, "first run");
    DeleteLog();
    EXPECT_NE(Read("game.log"), "");
    CreateLog();
    EXPECT_EQ(Read("game.log"), "");
    EXPECT_EQ(Read("aggregate.log"), "");
}

TEST_F(LogTest, WriteWithoutALogIsANoOp)
{
    DeleteLog();
    db::Log(db::GAME_ID, "before the log %s", "exists");
    EXPECT_EQ(Read("game.log"), "");
}

TEST(LogWithoutFileSystem, FileSinksStayInert)
{
    ASSERT_EQ(PHYSFS_isInit(), 0);
    db::FileLogger sink("game.log");
    EXPECT_FALSE(sink.IsOpen());
    sink.HandleInput("dropped\n");
    db::LogSystem::s_instance = new db::LogSystem();
    db::Log(db::GAME_ID, "no write directory");
    delete db::LogSystem::s_instance;
    db::LogSystem::s_instance = nullptr;
}

TEST_F(LogTest, EightThreadsLoseAndInterleaveNoLine)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    cEvent go(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&go, t] {
            go.Wait();
            // Lines long enough that an unguarded write would visibly tear.
            const std::string padding(100 + t * 37, static_cast<char>('A' + t));
            for (int i = 0; i < kLines; ++i) db::Log(db::GAME_ID, "T%d L%d %s", t, i, padding.c_str());
        });
    }
    go.Set();
    for (std::thread& thread : threads) thread.join();

    for (const char* file : {"game.log", "aggregate.log"}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> lines = Lines(Read(file));
        ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
        std::vector<int> next(kThreads, 0);
        std::map<int, std::string> ids;
        for (const std::string& line : lines) {
            std::string stamp, tid, rest;
            ASSERT_TRUE(SplitPrefix(line, &stamp, &tid, &rest)) << line;
            int t = -1, index = -1, used = 0;
            ASSERT_EQ(sscanf(rest.c_str(), "T%d L%d %n", &t, &index, &used), 2) << line;
            ASSERT_TRUE(t >= 0 && t < kThreads) << line;
            EXPECT_EQ(index, next[t]++) << "lost or reordered line of thread " << t;
            EXPECT_EQ(rest.substr(size_t(used)), std::string(100 + t * 37, static_cast<char>('A' + t)));
            if (!ids.count(t)) ids[t] = tid;
            EXPECT_EQ(ids[t], tid);
        }
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
    }
}

}  // namespace
