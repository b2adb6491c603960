// Runs the real game executable in a window, on an X server of each test's
// own, and reads what it wrote to its log files and showed on its screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "support/build_overhead.h"
#include "support/display.h"
#include "support/hostile_movies.h"
#include "support/private_x_server.h"
#include "support/swf_asm.h"
#include "support/x_screen.h"
#include "tools/content/level_writer.h"

namespace fs = std::filesystem;

namespace {

// Only a guard against a game that never gets where a test waits for it: a
// sanitizer build on a busy machine runs many times slower than a release.
constexpr auto kTimeLimit = std::chrono::minutes(5);

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The last frame the capture counted in the log ("Test capture: cannot
// write frame <n>"), 0 before the first.
long LastCapturedFrame(const std::string& log)
{
    const std::string key = "Test capture: cannot write frame ";
    const size_t at = log.rfind(key);
    return at == std::string::npos ? 0 : std::atol(log.c_str() + at + key.size());
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window read back must be the only one on its screen, whatever
        // other tests run beside this one.
        std::string error;
        if (!mX.Start(1280, 720, error)) DRASK_NO_WINDOW("cannot start an X server: " + error);
        char pattern[] = "/tmp/drask_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
    }
    void TearDown() override
    {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (!mRoot.empty()) fs::remove_all(mRoot);
    }

    // Starts the game, which runs until it is told to stop. With `capture` set
    // ("<n>:<file>") the game writes its n-th in-game frame and quits, with the
    // sample effect spawned shortly before.
    void Start(const fs::path& exe, bool withDisplay = true, std::vector<std::string> args = {},
               const std::string& capture = std::string())
    {
        if (!capture.empty()) args.insert(args.end(), {"-capture", capture, "-spawnfx", "sparkle"});
        args.insert(args.begin(), exe.string());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string xdg = (mRoot / "xdg").string();
        const std::string lsan = std::string("suppressions=") + DRASK_FIXTURES_DIR + "/lsan_system_libraries.supp";
        mEndStatus = -1;
        mPid = fork();
        ASSERT_GE(mPid, 0);
        if (mPid == 0) {
            setenv("XDG_DATA_HOME", xdg.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("LSAN_OPTIONS", lsan.c_str(), 1);
            // The GL driver is unloaded at shut-down, after which its lasting
            // allocations can no longer be told from ours; the unit tests check
            // our own code for leaks in their process.
            setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
            if (!withDisplay) {
                unsetenv("DISPLAY");
                setenv("SDL_VIDEODRIVER", "x11", 1);
            }
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }

    // The exit status, or -1 when the game did not end in time (it is killed).
    int Wait()
    {
        if (mPid <= 0) return mEndStatus;
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Ended()) return mEndStatus;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Waits for `text` in the game log, after the first `after` when one is given.
    bool WaitForLog(const std::string& text, const std::string& after = std::string())
    {
        return WaitForLogTo([&](const std::string& log) {
            const size_t from = after.empty() ? 0 : log.find(after);
            return from != std::string::npos && log.find(text, from) != std::string::npos;
        });
    }

    // Waits for the game log to satisfy `holds`; false when the game ended first.
    bool WaitForLogTo(const std::function<bool(const std::string&)>& holds)
    {
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds(GameLog())) return true;
            if (Ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Whether the game has ended; its status is kept for Wait.
    bool Ended()
    {
        if (mPid <= 0) return true;
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) != mPid) return false;
        mPid = -1;
        mEndStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    std::string GameLog() const { return ReadText(mRoot / "xdg/Drask/game.log"); }
    std::string AggregateLog() const { return ReadText(mRoot / "xdg/Drask/aggregate.log"); }

    // The arguments with the game's frame counter on: the capture, told to
    // write into a folder that does not exist, logs each frame it counts.
    std::vector<std::string> CountingFrames(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"-capturefirst", "100000000:" + (mRoot / "no_such_folder/f").string()});
        return args;
    }
    // Waits until the game has shown `frames` more frames than when asked
    // (a game started with CountingFrames); false when it ended first.
    bool WaitForFrames(long frames)
    {
        const long from = LastCapturedFrame(GameLog());
        return WaitForLogTo([&](const std::string& log) { return LastCapturedFrame(log) >= from + frames; });
    }
    // Pixels of the window near a colour of the UI movies, looked for on each
    // new frame over the next `frames` (a game started with CountingFrames);
    // the most seen in one picture.
    int WaitForColour(const unsigned char (&colour)[3], int atLeast, int frames = 120)
    {
        int most = 0;
        std::string error;
        for (int i = 0; i < frames && most < atLeast; ++i) {
            if (!WaitForFrames(1)) break;
            const test_support::ScreenImage image = test_support::GrabLargestWindow(error);
            int near = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    const unsigned char* p = image.At(x, y);
                    near += std::abs(p[0] - colour[0]) < 10 && std::abs(p[1] - colour[1]) < 10 &&
                            std::abs(p[2] - colour[2]) < 10;
                }
            most = std::max(most, near);
        }
        return most;
    }

    test_support::PrivateDisplay mX;
    fs::path mRoot;
    pid_t mPid = -1;
    int mEndStatus = -1;
};

// Each text must follow the one before it.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n--- log ---\n" << log;
        at = found + text.size();
    }
}

TEST_F(EndToEnd, BootsOnTheSampleDataAndQuitsCleanly)
{
    // Stopped once the boot is done and the title shows: how many frames that
    // takes depends on how fast the virtual display takes swaps.
    Start(DRASK_EXE);
    ASSERT_TRUE(WaitForLog("FrontEnd: title screen", "### DRASK started ###")) << GameLog();
    ASSERT_TRUE(WaitForLog("LOAD TIMES TOTALS:")) << GameLog();
    ASSERT_EQ(kill(mPid, SIGTERM), 0);
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    ExpectInOrder(log, {
                           "LogSystem::Initialize took ",
                           "QGraphics::Initialize took ",
                           "QuorSound::Initialize took ",
                           "ThreadManager::Initialize took ",
                           "Lua Initialization took ",
                           "TextureManager Initialization took ",
                           "AnimationManager Initialization took ",
                           "Network Initialization took ",
                           "Localization Initialization took ",
                           "ProfileManager Initialization took ",
                           "### DRASK started ###",
                           "cApp::UpdateBootingState -- drask.fev took ",
                           "LOAD TIMES TOTALS:",
                       });
    // The intro, and the title after it, show while the boot job still runs:
    // the title may come before or after the load times.
    ExpectInOrder(log, {"### DRASK started ###", "FrontEnd: intro screen", "FrontEnd: title screen"});
    // The boot job runs on a worker while the sound project loads.
    ExpectInOrder(log, {"### DRASK started ###", "AppMountFullFileSystem() -- took ", "LOAD TIMES TOTALS:"});
    // The title's movie is read from the folders that job mounts.
    ExpectInOrder(log, {"AppMountFullFileSystem() -- took ", "FrontEnd: title screen"});
    EXPECT_EQ(log.find("(no movie)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Application load failed!"), std::string::npos) << log;
    // The boot batch's report, and the aggregate log that gathers the channels.
    ExpectInOrder(ReadText(mRoot / "xdg/Drask/loading.log"),
                  {"--- BeginTaskBatch() ---", "--- EndTaskBatch() - ", "Failed Resources (0)", "Loaded Resources (1)",
                   "\tCustom Load Base Drask Resources"});
    EXPECT_NE(AggregateLog().find("### DRASK started ###"), std::string::npos);
}

// The state CRC the run logged when it reached its step limit; empty when none.
std::string LoggedCrc(const std::string& log)
{
    const std::string mark = "state CRC ";
    const size_t at = log.find(mark);
    return at == std::string::npos ? std::string() : log.substr(at + mark.size(), 8);
}

TEST_F(EndToEnd, ScriptedRunsOfTheSampleLevelRepeatExactly)
{
    const std::vector<std::string> args = {"-level", "sample", "-steps", "600", "-inputseed", "1234"};
    std::string crcs[2];
    for (std::string& crc : crcs) {
        fs::remove_all(mRoot / "xdg");
        Start(DRASK_EXE, true, args);
        ASSERT_EQ(Wait(), 0) << GameLog();
        const std::string log = GameLog();
        ExpectInOrder(log, {"LOAD TIMES TOTALS:", "MSG_StartGame", "state CRC ", "after 600 steps"});
        crc = LoggedCrc(log);
        ASSERT_EQ(crc.size(), 8u) << log;
        // The seeded play walks and fights: a standing player would prove little.
        float went = 0.0f;
        unsigned attacking = 0;
        const size_t at = log.find("player went ");
        ASSERT_NE(at, std::string::npos) << log;
        ASSERT_EQ(std::sscanf(log.c_str() + at, "player went %f units from its start, attacking in %u steps", &went,
                              &attacking),
                  2);
        EXPECT_GT(went, 200.0f);
        EXPECT_GT(attacking, 10u);
        // Only the buttons the play needs: the weapon cycling ones stay untouched.
        EXPECT_EQ(log.find("selected new gun"), std::string::npos);
        // Every file the characters' sets and outfits name is shipped.
        EXPECT_EQ(log.find("Unabled to open animation file"), std::string::npos) << log;
    }
    EXPECT_EQ(crcs[0], crcs[1]);
}

// A copy of the sample level that names a one-step intro cinematic: the
// in-game screen plays it, answers the game, and the game starts stepping.
TEST_F(EndToEnd, ALevelWithAnIntroStartsSteppingAfterIt)
{
    const fs::path source = fs::path(DRASK_FIXTURES_DIR) / "../..";
    fs::create_directories(mRoot / "bin");
    const fs::path exe = mRoot / "bin/drask";
    fs::copy_file(DRASK_EXE, exe);
    fs::copy(source / "data", mRoot / "data", fs::copy_options::recursive);
    fs::copy(source / "data-pc", mRoot / "data-pc", fs::copy_options::recursive);
    fs::create_directories(mRoot / "data/movies");
    std::ofstream(mRoot / "data/movies/intro.lua")
        << "Cinematic = { Name = 'intro', Transitions = { { Type = 'Wait', Duration = 0.05 } } }\n";

    levelwriter::Level level;
    {
        LuaLibManager::Initialize();
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString(ReadText(source / "tools/content/levels/sample.lua").c_str()));
        ASSERT_TRUE(lua.DoString("Level.name = 'intro'; Level.cinematic = 'intro.lua'"));
        std::string error;
        const bool read = levelwriter::ReadDescription(lua, level, error);
        lua.CloseState();
        LuaLibManager::Finalize();
        ASSERT_TRUE(read) << error;
    }
    const fs::path folder = mRoot / "data-pc/levels/intro";
    fs::create_directories(folder);
    ASSERT_TRUE(levelwriter::WriteArchives(level, folder.string()));
    // The tile pictures as the shipped level packs them.
    fs::copy_file(source / "data-pc/levels/sample/tiles.zip", folder / "tiles.zip",
                  fs::copy_options::overwrite_existing);

    Start(exe, true, {"-level", "intro", "-steps", "60"});
    ASSERT_EQ(Wait(), 0) << GameLog();
    ExpectInOrder(GameLog(), {"MSG_StartGame", "FrontEnd: in-game screen", "cGameScreen: cinematic 'intro' is over",
                              "state CRC ", "after 60 steps"});
}

TEST_F(EndToEnd, WithoutItsDataFoldersTheBootFailsCleanly)
{
    // A copy of the program with no data folders beside it.
    fs::create_directories(mRoot / "bin");
    const fs::path exe = mRoot / "bin/drask";
    fs::copy_file(DRASK_EXE, exe);
    // Stopped once the failure shows: a frame count can run out before the
    // boot job fails, or take minutes where the display paces swaps.
    Start(exe);
    ASSERT_TRUE(WaitForLog("Application load failed!")) << GameLog();
    ASSERT_TRUE(WaitForLog("FrontEnd: error dialog \"Game data failed to load\"")) << GameLog();
    ASSERT_EQ(kill(mPid, SIGTERM), 0);
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    ExpectInOrder(log, {"### DRASK started ###", "tints.lua is missing", "Application load failed!"});
    EXPECT_EQ(log.find("FrontEnd: error dialog", log.find("FrontEnd: error dialog") + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("MSG_StartGame"), std::string::npos) << log;
}

// The program with a copy of the sample data beside it, for a test to damage.
fs::path CopyOfTheGame(const fs::path& root)
{
    const fs::path source = fs::path(DRASK_FIXTURES_DIR) / "../..";
    fs::create_directories(root / "bin");
    fs::copy_file(DRASK_EXE, root / "bin/drask");
    fs::copy(source / "data", root / "data", fs::copy_options::recursive);
    fs::copy(source / "data-pc", root / "data-pc", fs::copy_options::recursive);
    return root / "bin/drask";
}

// Damaged data the game cannot do without shows the failure dialog instead
// of a title whose Start loads a broken level or does nothing; the dialog's OK
// ends the game.
TEST_F(EndToEnd, DamagedDataShowsTheFailureDialogAndStartsNoLevel)
{
    const struct {
        const char* what;
        const char* file;
        const char* logged;
    } cases[] = {
        {"a character file cut short", "data/attributes/characters/drask.lua", "Application load failed!"},
        {"a campaign list cut short", "data/campaigns.lua", "campaigns.lua cannot be read"},
        {"no title movie", "data/ui/title.gmv", "FrontEnd: title screen (no movie)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mRoot);
        const fs::path exe = CopyOfTheGame(mRoot);
        const fs::path damaged = mRoot / c.file;
        if (c.file == std::string("data/ui/title.gmv")) {
            fs::remove(damaged);
        } else {
            fs::resize_file(damaged, fs::file_size(damaged) / 2);
        }
        Start(exe);
        ASSERT_TRUE(WaitForLog(c.logged)) << GameLog();
        ASSERT_TRUE(WaitForLog("FrontEnd: error dialog \"Game data failed to load\"")) << GameLog();
        // The player presses Start, as on the title.
        std::string error;
        ASSERT_TRUE(test_support::TapKeysOnLargestWindow({"Return"}, error)) << error;
        EXPECT_EQ(Wait(), 1) << GameLog();
        const std::string log = GameLog();
        EXPECT_EQ(log.find("MSG_StartGame"), std::string::npos) << log;
        EXPECT_EQ(log.find("Loading Level"), std::string::npos) << log;
    }
}

// The process's peak resident size so far, in MiB (0 when unreadable).
long PeakResidentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    return 0;
}

// A title movie whose interval handler sets another 0 ms interval (the timers
// double every frame) grows only to the UI movies' memory limit (-uimemory):
// its scripts stop with one line, and the game goes on and quits on request.
// Run at two limits, what the game takes beyond its movie's limit cancels
// out of the difference of the peaks.
TEST_F(EndToEnd, ATitleThatAllocatesWithoutEndStopsAtItsLimitAndTheGameGoesOn)
{
    // The game's own form of movie: a GMV signature and an exporter tag
    // first (tool version 0x400, no flags, image format 3, no names).
    swfasm::Movie title(6);
    title.Tag(1000, {0x00, 0x04, 0, 0, 0, 0, 3, 0, 0, 0});
    title.Actions("function f { push 0, 'f'; getvariable; push 2, 'setInterval'; callfunction; pop }\n"
                  "push 0, 'f'; getvariable; push 2, 'setInterval'; callfunction; pop")
        .ShowFrame();
    title.Actions("stop").ShowFrame();
    ASSERT_EQ(title.AsmError, "");
    swfasm::Bytes movie = title.Finish();
    std::copy_n("GMV", 3, movie.begin());

    long peak[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string mib = i == 0 ? "16" : "64";
        SCOPED_TRACE("-uimemory " + mib);
        fs::remove_all(mRoot);
        const fs::path exe = CopyOfTheGame(mRoot);
        std::ofstream(mRoot / "data/ui/title.gmv", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
        Start(exe, true, CountingFrames({"-uimemory", mib}));
        const std::string line = "memory passed its limit of " + std::to_string(std::stoul(mib) << 20) + " bytes";
        const fs::path uiLog = mRoot / "xdg/Drask/log/ui.log";
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        while (ReadText(uiLog).find(line) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (Ended()) {
                FAIL() << "the game ended\n" << ReadText(uiLog) << GameLog();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(ReadText(uiLog).find(line), std::string::npos) << ReadText(uiLog) << GameLog();
        // Frames go on after the scripts stopped.
        ASSERT_TRUE(WaitForFrames(30)) << GameLog();
        peak[i] = PeakResidentMiB(mPid);
        ASSERT_EQ(kill(mPid, SIGTERM), 0);
        ASSERT_EQ(Wait(), 0) << GameLog();
        EXPECT_NE(GameLog().find("Quitting the game NOW!"), std::string::npos) << GameLog();
        const std::string ui = ReadText(uiLog);
        EXPECT_EQ(ui.find(line), ui.rfind(line)) << ui;
    }
    ASSERT_GT(peak[0], 0);
    // 48 MiB more allowed, and half as much again for slack, in the build's
    // resident bytes per byte written.
    EXPECT_LT(peak[1] - peak[0], buildoverhead::ScaledMiB(72)) << peak[0] << " MiB at 16, " << peak[1] << " at 64";
}

// The game's own form of movie: a GMV signature and an exporter tag first
// (tool version 0x400, no flags, image format 3, no names).
swfasm::Movie GameMovie()
{
    swfasm::Movie m(7);
    m.Tag(1000, {0x00, 0x04, 0, 0, 0, 0, 3, 0, 0, 0});
    return m;
}

swfasm::Bytes GameFile(const swfasm::Movie& m)
{
    swfasm::Bytes file = m.Finish();
    std::copy_n("GMV", 3, file.begin());
    return file;
}

// The CPU time the process has used so far, all its threads, in clock ticks
// (-1 when unreadable). The command name in brackets may hold spaces.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    long user = 0, system = 0;
    // After the name: state, then fields 4..13, then utime and stime.
    if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user,
                    &system) != 2)
        return -1;
    return user + system;
}

// The log's size without the capture's own line of each frame.
size_t LogSizeWithoutCaptures(const std::string& log)
{
    size_t size = 0;
    for (size_t from = 0; from < log.size();) {
        const size_t end = std::min(log.find('\n', from), log.size() - 1) + 1;
        if (log.substr(from, end - from).find("Test capture: ") == std::string::npos) size += end - from;
        from = end;
    }
    return size;
}

// What the game has written to its logs that a movie may cause: ui.log,
// sound.log, and game.log without the capture's own lines. The frame is read
// from the same copy of game.log.
struct LoggedSoFar {
    long frame = 0;
    size_t bytes = 0;
    size_t minutesEnded = 0;  // the limiter's lines closing a minute with lines held back
};

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

constexpr const char* kMinuteEnded = "more error lines held back over the last";

// Hostile movies as the game's title: text joined far past the movies'
// memory limit, a search with a needle of a megabyte, and a movie whose load
// logs thousands of lines and whose every frame logs hundreds of new ones,
// sends as many host commands, ExternalInterface calls, screen events and
// sounds. Each time the game goes on showing frames at about the pace it
// shows its own title (the capture, told to write into a folder that does not
// exist, logs each frame it counts), and SIGTERM ends it cleanly. The pace is
// judged by the game's own CPU time per frame, which other work on the
// machine does not move as it moves frames per second of wall-clock time. The
// logs take
// the movie's first cap, time stamps included, and then grow by at most
// 4 KiB a minute: measured over a stretch of frames once the cap is spent,
// at 60 frames a second.
TEST_F(EndToEnd, HostileTitlesNeitherStallTheGameNorFloodItsLogs)
{
    swfasm::Movie join = GameMovie();
    hostile::EndlessTurns(join, hostile::JoinSetup(), hostile::JoinTurn);
    swfasm::Movie search = GameMovie();
    hostile::EndlessTurns(search, hostile::SearchSetup(), hostile::SearchTurn);
    swfasm::Movie flood = GameMovie();
    hostile::LoadFloodTags(flood, 6000);
    hostile::FloodFrames(flood, 300, true);
    const struct {
        const char* what;
        const swfasm::Movie* movie;
    } rows[] = {
        {"the shipped title", nullptr},
        {"text joined past the limit", &join},
        {"a search with a long needle", &search},
        {"a flood of log lines", &flood},
    };
    // Three seconds at 60 frames a second; the growth seen is scaled to a minute.
    constexpr long kWatchedFrames = 180;
    constexpr size_t kMinuteGrowth = 4 * 1024;
    // The movie's first minute: 16 KiB of lines written, stamps included,
    // and a little for the host's own lines that name it and the sound's
    // refusals, told at the 1st, 10th, 100th... of each sound.
    constexpr size_t kFirstCap = 16 * 1024 + 2048;
    // A minute that ends while watched lets its successor's share through.
    constexpr size_t kLaterCap = 4 * 1024 + 256;
    const fs::path uiLog = mRoot / "xdg/Drask/log/ui.log";
    const fs::path soundLog = mRoot / "xdg/Drask/sound.log";
    auto logged = [&] {
        const std::string game = GameLog();
        const std::string ui = ReadText(uiLog);
        return LoggedSoFar{LastCapturedFrame(game),
                           ui.size() + ReadText(soundLog).size() + LogSizeWithoutCaptures(game),
                           CountOf(ui, kMinuteEnded)};
    };
    auto waitForFrame = [&](long frame) {
        return WaitForLogTo([&](const std::string& log) { return LastCapturedFrame(log) >= frame; });
    };
    double shippedTicksPerFrame = 0;
    size_t shippedBytes = 0, shippedGrowth = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(mRoot);
        const fs::path exe = CopyOfTheGame(mRoot);
        if (row.movie) {
            ASSERT_EQ(row.movie->AsmError, "");
            const swfasm::Bytes file = GameFile(*row.movie);
            std::ofstream(mRoot / "data/ui/title.gmv", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        Start(exe, true, CountingFrames({}));
        ASSERT_TRUE(WaitForLog("FrontEnd: title screen")) << GameLog();
        ASSERT_TRUE(WaitForLog("LOAD TIMES TOTALS:")) << GameLog();
        // Counted from 30 frames after the boot: the movie has loaded and
        // settled (a flooding one has spent its first cap).
        ASSERT_TRUE(waitForFrame(LastCapturedFrame(GameLog()) + 30)) << GameLog();
        const long firstTicks = CpuTicks(mPid);
        const LoggedSoFar first = logged();
        ASSERT_TRUE(waitForFrame(first.frame + kWatchedFrames)) << GameLog();
        const LoggedSoFar last = logged();
        const long ticks = CpuTicks(mPid) - firstTicks;
        ASSERT_GE(firstTicks, 0);
        const long frames = last.frame - first.frame;
        ASSERT_GE(frames, kWatchedFrames);
        ASSERT_GE(last.bytes, first.bytes);
        const size_t growth = last.bytes - first.bytes;
        const size_t minutesEnded = last.minutesEnded - first.minutesEnded;
        const size_t minuteGrowth = (growth - std::min(growth, minutesEnded * kLaterCap)) * 3600 / size_t(frames);
        ASSERT_EQ(kill(mPid, SIGTERM), 0);
        ASSERT_EQ(Wait(), 0) << GameLog();
        const std::string game = GameLog();
        const std::string ui = ReadText(uiLog);
        EXPECT_NE(game.find("Quitting the game NOW!"), std::string::npos) << game;
        if (!row.movie) {
            shippedTicksPerFrame = std::max(1.0, double(ticks)) / double(frames);
            shippedBytes = ui.size() + ReadText(soundLog).size() + LogSizeWithoutCaptures(game);
            shippedGrowth = minuteGrowth;
            continue;
        }
        // A movie that held the game took it from tens of frames a second to
        // one to three: ten to thirty times the CPU time per frame.
        const double ticksPerFrame = double(ticks) / double(frames);
        EXPECT_LT(ticksPerFrame, 6 * shippedTicksPerFrame)
            << frames << " frames in " << ticks << " ticks; the shipped title took " << shippedTicksPerFrame
            << " ticks a frame";
        EXPECT_LE(minuteGrowth, shippedGrowth + kMinuteGrowth)
            << growth << " bytes in " << frames << " frames, " << minutesEnded << " minutes ended\n"
            << ui.substr(ui.size() - std::min<size_t>(ui.size(), 4000)) << game.substr(0, 4000);
        // What the run wrote to the end: the first minute's cap, and the
        // share of each minute that ended.
        EXPECT_LE(ui.size() + ReadText(soundLog).size() + LogSizeWithoutCaptures(game),
                  shippedBytes + kFirstCap + CountOf(ui, kMinuteEnded) * kLaterCap)
            << ui.substr(0, 4000) << game.substr(0, 4000);
    }
}

TEST_F(EndToEnd, WithoutVideoItEndsWithStatusOneBeforeAnythingStarts)
{
    Start(DRASK_EXE, false);
    EXPECT_EQ(Wait(), 1);
    EXPECT_FALSE(fs::exists(mRoot / "xdg/Drask/game.log"));  // the application never existed
}

// A binary PPM as the capture hook writes it; empty when it is not one.
struct Frame {
    int width = 0, height = 0;
    std::string rgb;  // top row first
    bool Empty() const { return width <= 0; }
    const unsigned char* At(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]);
    }
};

Frame ReadFrame(const fs::path& path)
{
    Frame frame;
    const std::string bytes = ReadText(path);
    int width = 0, height = 0, depth = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &depth, &used) != 3 || depth != 255 ||
        width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return frame;
    const size_t start = size_t(used) + 1;  // one white-space byte ends the header
    const size_t size = size_t(width) * size_t(height) * 3;
    if (bytes.size() < start || bytes.size() - start != size) return frame;
    frame.width = width;
    frame.height = height;
    frame.rgb = bytes.substr(start);
    return frame;
}

// What the sample content looks like on screen, whatever the frame's bloom
// does to its brightness: a test of each colour's shape.
enum class Look { Ground, Hills, Character, Platform, EffectCore };

bool Shows(const unsigned char* p, Look look)
{
    const int r = p[0], g = p[1], b = p[2];
    switch (look) {
        case Look::Ground:
            return r > g + 20 && g > b + 20 && r > 100 && !Shows(p, Look::Character);
        case Look::Hills:
            return g > r + 60 && g > b + 40;
        case Look::Character:  // the player's light gold, yellower than the earth
            return r > 170 && g > 140 && r > g + 25 && g > b + 100;
        case Look::Platform:
            return r > 180 && g > 180 && b > 70 && b < r - 60;
        case Look::EffectCore:  // its own orange, 1/0.5/0
            return r > 180 && g > r * 4 / 10 && g < r * 6 / 10 && b < 30;
    }
    return false;
}

// Counts the pixels of a look inside a box of world units; the view fills
// the render port, the letterboxed part of the window (window pixels from
// the top-left corner).
struct View {
    float x = 0, y = 0, w = 0, h = 0;
};
struct Port {
    float left = 0, top = 0, right = 0, bottom = 0;
};

int CountIn(const Frame& frame, const View& view, const Port& port, float x0, float y0, float x1, float y1, Look look)
{
    const float pw = port.right - port.left, ph = port.bottom - port.top;
    auto sx = [&](float x) { return int(port.left + (x - view.x) / view.w * pw); };
    auto sy = [&](float y) { return int(port.bottom - 1 - (y - view.y) / view.h * ph); };
    const int left = std::max(0, sx(x0)), right = std::min(frame.width - 1, sx(x1));
    const int top = std::max(0, sy(y1)), bottom = std::min(frame.height - 1, sy(y0));
    int count = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) count += Shows(frame.At(x, y), look) ? 1 : 0;
    return count;
}

bool ReadLogged(const std::string& log, const char* format, float* a, float* b, float* c = nullptr, float* d = nullptr)
{
    const std::string prefix(format, std::strchr(format, '(') - format);
    const size_t at = log.find(prefix);
    if (at == std::string::npos) return false;
    const int want = d ? 4 : 2;
    return d ? std::sscanf(log.c_str() + at, format, a, b, c, d) == want
             : std::sscanf(log.c_str() + at, format, a, b) == want;
}

TEST_F(EndToEnd, DrawsSampleLevel)
{
    const fs::path file = mRoot / "frame.ppm";
    Start(DRASK_EXE, true, {"-level", "sample"}, "45:" + file.string());
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    // The first checkpoint starts the level's own music: both messages passed
    // the renderer, and the sound service holds the cue's prompt, playing (the
    // project's cue "level" has id 2; the victory stinger, id 1, is the win's).
    ExpectInOrder(log, {"MSG_StartGame", "Checkpoint::Activate -- Activated checkpoint 'start'",
                        "the renderer handled message 12", "the renderer handled message 10 'level'",
                        "Test capture: frame 45 written", "Test capture: 1 music prompts held: 2 (playing)\n"});
    EXPECT_EQ(log.find("'victory'"), std::string::npos) << log;

    const Frame frame = ReadFrame(file);
    ASSERT_FALSE(frame.Empty()) << "no frame in " << file;
    View view;
    ASSERT_TRUE(ReadLogged(log, "Test capture: camera view (%f, %f, %f, %f)", &view.x, &view.y, &view.w, &view.h))
        << log;
    ASSERT_GT(view.w, 0.0f);
    ASSERT_GT(view.h, 0.0f);
    Port port;
    ASSERT_TRUE(
        ReadLogged(log, "Test capture: render port (%f, %f, %f, %f)", &port.left, &port.top, &port.right, &port.bottom))
        << log;
    ASSERT_GT(port.right - port.left, 100.0f);
    ASSERT_GT(port.bottom - port.top, 100.0f);
    float px = 0, py = 0, fx = 0, fy = 0;
    ASSERT_TRUE(ReadLogged(log, "Test capture: player at (%f, %f)", &px, &py)) << log;
    ASSERT_TRUE(ReadLogged(log, "Test effect: FX/sparkle.fx spawned at (%f, %f)", &fx, &fy)) << log;

    // Where the sample level's description puts things, in world units.
    const struct {
        const char* what;
        float x0, y0, x1, y1;
        Look look;
        int atLeast;
    } cases[] = {
        {"ground tiles under the first floor run", 0, 0, 1536, 158, Look::Ground, 500},
        {"hills layer above the floor", 0, 228, 1536, 508, Look::Hills, 5000},
        {"the player's character", px - 60, py - 60, px + 60, py + 100, Look::Character, 100},
        {"the lift on its path", 1260, 168, 1500, 608, Look::Platform, 500},
        {"the effect's core", fx - 120, fy - 120, fx + 120, fy + 120, Look::EffectCore, 1000},
    };
    for (const auto& c : cases)
        EXPECT_GE(CountIn(frame, view, port, c.x0, c.y0, c.x1, c.y1, c.look), c.atLeast) << c.what;
    // The character shows nowhere far from its item; the thug, which drops
    // in at x 1,700 and steers toward the player, is still far off this early.
    EXPECT_EQ(CountIn(frame, view, port, px + 300, view.y, px + 700, view.y + view.h, Look::Character), 0);
    // And the level's layers leave no part of the frame black.
    int black = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const unsigned char* p = frame.At(x, y);
            black += p[0] < 24 && p[1] < 24 && p[2] < 24 ? 1 : 0;
        }
    EXPECT_LT(black, frame.width * frame.height / 100) << "black pixels of " << frame.width * frame.height;
}

// The first frame of play shows the player whole: his figure ends above the
// frame's bottom edge, over the ground drawn under his feet.
TEST_F(EndToEnd, TheFirstFrameOfPlayShowsThePlayersFeetOverTheGround)
{
    const fs::path file = mRoot / "frame.ppm";
    Start(DRASK_EXE, true, {"-level", "sample", "-capture", "1:" + file.string()});
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    const Frame frame = ReadFrame(file);
    ASSERT_FALSE(frame.Empty()) << "no frame in " << file;
    View view;
    Port port;
    float px = 0, py = 0;
    ASSERT_TRUE(ReadLogged(log, "Test capture: camera view (%f, %f, %f, %f)", &view.x, &view.y, &view.w, &view.h))
        << log;
    ASSERT_TRUE(
        ReadLogged(log, "Test capture: render port (%f, %f, %f, %f)", &port.left, &port.top, &port.right, &port.bottom))
        << log;
    ASSERT_TRUE(ReadLogged(log, "Test capture: player at (%f, %f)", &px, &py)) << log;
    ASSERT_GT(view.w, 0.0f);

    // The figure's columns, about the player's place.
    const auto sx = [&](float x) { return int(port.left + (x - view.x) / view.w * (port.right - port.left)); };
    const int left = std::max(0, sx(px - 80.0f)), right = std::min(frame.width - 1, sx(px + 80.0f));
    int lowest = -1, figure = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = left; x <= right; ++x)
            if (Shows(frame.At(x, y), Look::Character)) {
                lowest = y;
                ++figure;
            }
    ASSERT_GT(figure, 100) << "no figure about x " << px;
    const float perUnit = (port.bottom - port.top) / view.h;
    EXPECT_LT(lowest, int(port.bottom) - int(32.0f * perUnit)) << "the figure ends at row " << lowest;
    // The body's bottom is 48 under its place; the ground shows below that.
    EXPECT_GE(CountIn(frame, view, port, px - 80.0f, view.y, px + 80.0f, py - 48.0f - 16.0f, Look::Ground), 1000);
}

// The sample level as a player sees it, read from the X server's screen
// while the game runs, at stops along the level: copies of the level whose
// start checkpoint stands elsewhere. Every stop must show the sky, the
// hills and the earth, the player, and no large black area; at the start a
// second character, the thug (dark indigo, where the player is light gold), comes into
// view within seconds.
namespace screen {

enum class Seen { Sky, Hills, Earth, Character, Enemy, Black };

// The colours' shapes, whatever the frame's brightening and the halo's
// darkening at the edges do to them.
bool IsSeen(const unsigned char* p, Seen what)
{
    const int r = p[0], g = p[1], b = p[2];
    switch (what) {
        case Seen::Sky:
            return b > r + 50 && g > r + 20 && b > 120;
        case Seen::Hills:
            return g > r + 60 && g > b + 40;
        case Seen::Earth:
            return r > g + 15 && g > b + 15 && r > 60 && !IsSeen(p, Seen::Character);
        case Seen::Character:
            return r > 170 && g > 140 && r > g + 25 && g > b + 100;
        case Seen::Enemy:
            return b < 130 && b > r + 20 && b > g + 25;
        case Seen::Black:
            return r < 24 && g < 24 && b < 24;
    }
    return false;
}

struct Census {
    int total = 0;
    int sky = 0, hills = 0, earth = 0, character = 0, enemy = 0, black = 0;
    int blackestBlock = 0;  // the most black pixels in one block of an 8 x 4 grid
    int characters = 0;     // groups of character columns apart from each other
    std::string Describe() const
    {
        return "of " + std::to_string(total) + " pixels: sky " + std::to_string(sky) + ", hills " +
               std::to_string(hills) + ", earth " + std::to_string(earth) + ", character " +
               std::to_string(character) + " (" + std::to_string(enemy) + " of the enemy's colour) in " +
               std::to_string(characters) + " figures, black " +
               std::to_string(black) + " (" + std::to_string(blackestBlock) + " in the worst block)";
    }
};

Census Count(const test_support::ScreenImage& image)
{
    Census c;
    c.total = image.width * image.height;
    std::vector<int> blocks(32, 0), columns(size_t(image.width), 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.At(x, y);
            c.sky += IsSeen(p, Seen::Sky);
            c.hills += IsSeen(p, Seen::Hills);
            c.earth += IsSeen(p, Seen::Earth);
            const bool enemy = IsSeen(p, Seen::Enemy);
            c.enemy += enemy;
            if (enemy || IsSeen(p, Seen::Character)) {
                ++c.character;
                ++columns[size_t(x)];
            }
            if (IsSeen(p, Seen::Black)) {
                ++c.black;
                ++blocks[size_t(y * 4 / image.height * 8 + x * 8 / image.width)];
            }
        }
    c.blackestBlock = *std::max_element(blocks.begin(), blocks.end());
    // A figure: a run of character columns, runs closer than 40 pixels joined,
    // with at least 150 of its pixels.
    int run = 0, gap = 1 << 20;
    for (int x = 0; x <= image.width; ++x) {
        const int n = x < image.width ? columns[size_t(x)] : 0;
        if (n > 0) {
            run += n;
            gap = 0;
        } else if (++gap == 40 || x == image.width) {
            if (run >= 150) ++c.characters;
            run = 0;
        }
    }
    return c;
}

// What a stop must show of the level, characters aside; empty when it does.
std::string JudgeLevel(const Census& c)
{
    const int share = c.total / 50;  // 2% of the frame
    if (c.black > c.total / 100 || c.blackestBlock > c.total / 32 / 20) return "large black areas";
    if (c.sky < share) return "no sky";
    if (c.hills < share) return "no hills";
    if (c.earth < c.total / 200) return "no earth";
    return std::string();
}

}  // namespace screen

TEST_F(EndToEnd, TheSampleLevelFillsTheScreenAlongItsLength)
{
    // A copy of the game beside copies of its data, with a level per stop.
    const fs::path source = fs::path(DRASK_FIXTURES_DIR) / "../..";
    fs::create_directories(mRoot / "bin");
    const fs::path exe = mRoot / "bin/drask";
    fs::copy_file(DRASK_EXE, exe);
    fs::copy(source / "data", mRoot / "data", fs::copy_options::recursive);
    fs::copy(source / "data-pc", mRoot / "data-pc", fs::copy_options::recursive);
    const struct {
        const char* level;
        const char* spawn;  // where the start checkpoint puts the player
        int figures;        // characters that must come into view
    } stops[] = {
        // The thug drops in just past the first view and comes, in its own colour.
        {"sample", "{ 128, 192 }", 2},
        {"stopupper", "{ 2600, 320 }", 1},
        {"stopslope", "{ 3600, 288 }", 1},
        {"stoparena", "{ 4700, 448 }", 1},
        {"stopend", "{ 6600, 448 }", 1},
    };
    std::string description = ReadText(source / "tools/content/levels/sample.lua");
    ASSERT_FALSE(description.empty());
    for (const auto& stop : stops) {
        if (std::string(stop.level) == "sample") continue;
        levelwriter::Level level;
        LuaLibManager::Initialize();
        {
            LuaObject lua;
            lua.NewState(nullptr);
            ASSERT_TRUE(lua.DoString(description.c_str()));
            std::string error;
            ASSERT_TRUE(levelwriter::ReadDescription(lua, level, error)) << error;
        }
        LuaLibManager::Finalize();
        level.name = stop.level;
        const std::string start = "SpawnLocation = { 128, 192 }";
        const size_t at = level.script.find(start);
        ASSERT_NE(at, std::string::npos);
        level.script.replace(at, start.size(), std::string("SpawnLocation = ") + stop.spawn);
        // The level's tiles are mounted under its own name.
        auto rename = [&](levelwriter::Grid& grid) {
            for (levelwriter::Element& e : grid.elements) {
                const std::string from = "levels/sample/";
                if (e.texture.compare(0, from.size(), from) == 0)
                    e.texture = "levels/" + level.name + "/" + e.texture.substr(from.size());
            }
        };
        for (levelwriter::Layer& layer : level.layers) {
            rename(layer.grid);
            for (levelwriter::LoopTile& tile : layer.tiles) rename(tile.grid);
        }
        level.extras["vertex_buffers"] = levelwriter::BuildVertexBuffers(level);
        const fs::path folder = mRoot / "data-pc/levels" / stop.level;
        fs::create_directories(folder);
        ASSERT_TRUE(levelwriter::WriteArchives(level, folder.string()));
        fs::copy_file(source / "data-pc/levels/sample/tiles.zip", folder / "tiles.zip",
                      fs::copy_options::overwrite_existing);
    }

    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.level);
        fs::remove_all(mRoot / "xdg");
        Start(exe, true, CountingFrames({"-level", stop.level}));
        ASSERT_TRUE(WaitForLog("Activated checkpoint 'start'")) << GameLog();
        // Every stop is built from the sample's description, which opens with
        // the intro: while it plays the view is framed small on purpose.
        ASSERT_TRUE(WaitForLog("Stopping cinematic after")) << GameLog();
        // Once the first frame shows the level, every later one must too,
        // for a while and until the stop's characters have come into view:
        // a look every eight frames, for some forty seconds of play.
        std::string verdict = "no frame", error, seenFigures;
        screen::Census census;
        int settledGrabs = 0;
        for (int look = 0; look < 160 && (settledGrabs < 6 || seenFigures.empty()); ++look) {
            ASSERT_TRUE(WaitForFrames(8)) << GameLog();
            const test_support::ScreenImage image = test_support::GrabLargestWindow(error);
            if (image.Empty()) continue;
            census = screen::Count(image);
            verdict = screen::JudgeLevel(census);
            if (settledGrabs > 0 && !verdict.empty()) break;  // a later frame lost part of the level
            if (verdict.empty()) ++settledGrabs;
            if (verdict.empty() && census.characters >= stop.figures && (stop.figures < 2 || census.enemy >= 150))
                seenFigures = census.Describe();
        }
        EXPECT_EQ(verdict, "") << census.Describe() << " " << error << " after " << settledGrabs << " good frames";
        EXPECT_FALSE(seenFigures.empty()) << "fewer than " << stop.figures << " characters came into view; last "
                                          << census.Describe();
        ASSERT_EQ(kill(mPid, SIGTERM), 0);
        ASSERT_EQ(Wait(), 0) << GameLog();
    }
}

TEST_F(EndToEnd, WithoutMusicTheCheckpointCueStartsNothing)
{
    const fs::path file = mRoot / "frame.ppm";
    Start(DRASK_EXE, true, {"-level", "sample", "-nomusic"}, "10:" + file.string());
    ASSERT_EQ(Wait(), 0) << GameLog();
    // The messages still pass the renderer, which plays nothing for them.
    ExpectInOrder(GameLog(), {"the renderer handled message 12", "the renderer handled message 10 'level'",
                              "Test capture: frame 10 written", "Test capture: 0 music prompts held:\n"});
}

// Started without a level, the game shows its title; the scripted input then
// plays pad presses on the menu (A, Down twice round to Start, A), which
// starts the default campaign's first level as the command line does: the
// same seeded play gives the same state.
TEST_F(EndToEnd, TheMenuStartsTheCampaignOnScriptedPadPresses)
{
    Start(DRASK_EXE, true, {"-steps", "300", "-inputseed", "7"});
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    ExpectInOrder(log, {"LOAD TIMES TOTALS:", "PressScriptedMenuPad -- button 1", "FrontEnd: menu screen",
                        "PressScriptedMenuPad -- button 15", "PressScriptedMenuPad -- button 15",
                        "PressScriptedMenuPad -- button 1", "FillMenuStartParams -- campaign 'main', level 'sample'",
                        "FrontEnd: menu starts the game", "MSG_StartGame", "FrontEnd: loading screen",
                        "FrontEnd: in-game screen", "state CRC ", "after 300 steps"});
    EXPECT_EQ(log.find("(no movie)"), std::string::npos) << log;
    const std::string fromMenu = LoggedCrc(log);

    fs::remove_all(mRoot / "xdg");
    Start(DRASK_EXE, true, {"-level", "sample", "-steps", "300", "-inputseed", "7"});
    ASSERT_EQ(Wait(), 0) << GameLog();
    EXPECT_EQ(LoggedCrc(GameLog()), fromMenu);
}

// A blow that lands shows a short burst of sparks where it lands, about a
// fist's size beside the fighters, in the colours its effect gives them: the
// first frame after the state graph spawns the hit effect, in the fight that
// the seeded play starts (the player strikes the thug within its first 900
// steps). The burst's warm pixels lie near the contact point (the struck
// character's place plus the effect's offset) and span less than the
// character's height; a large solid square would cover the fighters.
TEST_F(EndToEnd, AHitShowsASmallBurstWhereTheBlowLands)
{
    const fs::path file = mRoot / "hit.ppm";
    Start(DRASK_EXE, true,
          {"-level", "sample", "-steps", "900", "-inputseed", "7", "-captureeffect", "hit:" + file.string()});
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    ExpectInOrder(log, {"Test capture: effect FX/hit.fx owned at", "Test capture: frame 1 written"});
    // The hit state plays its sound as it spawns the burst: the sound project has it.
    EXPECT_EQ(log.find("Could not play"), std::string::npos) << log;
    float ox = 0, oy = 0, dx = 0, dy = 0;
    ASSERT_TRUE(ReadLogged(log, "Test capture: effect FX/hit.fx owned at (%f, %f) offset (%f, %f)", &ox, &oy, &dx, &dy));
    const size_t line = log.find("Test capture: effect FX/hit.fx");
    const bool facingLeft = log.substr(line, log.find('\n', line) - line).find("facing left") != std::string::npos;
    View view;
    Port port;
    ASSERT_TRUE(ReadLogged(log, "Test capture: camera view (%f, %f, %f, %f)", &view.x, &view.y, &view.w, &view.h));
    ASSERT_TRUE(ReadLogged(log, "Test capture: render port (%f, %f, %f, %f)", &port.left, &port.top, &port.right,
                           &port.bottom));
    ASSERT_GT(view.w, 0.0f);
    const Frame frame = ReadFrame(file);
    ASSERT_FALSE(frame.Empty());
    const float perUnit = (port.right - port.left) / view.w;
    const auto sx = [&](float x) { return port.left + (x - view.x) * perUnit; };
    const auto sy = [&](float y) { return port.bottom - 1 - (y - view.y) * perUnit; };
    const float hitX = sx(ox + (facingLeft ? -dx : dx)), hitY = sy(oy + dy);

    // The struck figure's height on screen: its colours within 80 units of
    // its place, from a little under its feet to well over its head.
    int top = frame.height, bottom = -1;
    for (int y = std::max(0, int(sy(oy + 300))); y < std::min(frame.height, int(sy(oy - 20))); ++y)
        for (int x = std::max(0, int(sx(ox - 80))); x < std::min(frame.width, int(sx(ox + 80))); ++x) {
            const unsigned char* p = frame.At(x, y);
            // The player's light gold or the thug's dark indigo (the sky's
            // blue is lighter, the earth and the pit redder).
            const bool figure = (p[0] > 200 && p[1] > 140 && p[0] > p[1] + 25 && p[1] > p[2] + 100) ||
                                (p[2] < 130 && p[2] > p[0] + 20 && p[2] > p[1] + 25);
            if (!figure) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GT(bottom, top) << "the struck character is not in the frame";
    const int figureHeight = bottom - top + 1;

    // The burst, within three figure heights of the contact point, in the
    // effect's own colours: the flash 1/0.9/0.6 and the sparks 1/0.8/0.3 (of
    // a red above 120, whatever the screen's vignette takes off all three).
    const struct {
        const char* what;
        float green, blue;  // of the red
    } colours[] = {{"the flash", 0.9f, 0.6f}, {"the sparks", 0.8f, 0.3f}};
    int seen[2] = {0, 0}, grey = 0;
    int burst = 0, left = frame.width, right = -1, high = frame.height, low = -1;
    double sumX = 0, sumY = 0;
    const int reach = 3 * figureHeight;
    for (int y = std::max(0, int(hitY) - reach); y < std::min(frame.height, int(hitY) + reach); ++y)
        for (int x = std::max(0, int(hitX) - reach); x < std::min(frame.width, int(hitX) + reach); ++x) {
            const unsigned char* p = frame.At(x, y);
            // A grey or white square stays neutral under the vignette; the burst's
            // soft edge over the struck (blue) figure blends to a tinted pale
            // that is not one.
            grey += p[0] > 150 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 12 ? 1 : 0;
            bool warm = false;
            for (int k = 0; k < 2; ++k) {
                const bool match = p[0] > 120 && std::fabs(p[1] - colours[k].green * p[0]) < 0.05f * p[0] + 3 &&
                                   std::fabs(p[2] - colours[k].blue * p[0]) < 0.05f * p[0] + 3;
                seen[k] += match ? 1 : 0;
                warm = warm || match;
            }
            if (!warm) continue;
            ++burst;
            sumX += x;
            sumY += y;
            left = std::min(left, x);
            right = std::max(right, x);
            high = std::min(high, y);
            low = std::max(low, y);
        }
    const std::string where =
        "figure " + std::to_string(figureHeight) + " px high; contact point (" + std::to_string(int(hitX)) + ", " +
        std::to_string(int(hitY)) + "); burst of " + std::to_string(burst) + " px in (" + std::to_string(left) + ", " +
        std::to_string(high) + ")-(" + std::to_string(right) + ", " + std::to_string(low) + "), flash " +
        std::to_string(seen[0]) + ", sparks " + std::to_string(seen[1]) + ", grey " + std::to_string(grey);
    ASSERT_GT(burst, 4) << "no burst: " << where;
    for (int k = 0; k < 2; ++k) EXPECT_GT(seen[k], 4) << colours[k].what << " in its colour; " << where;
    EXPECT_LT(grey, 10) << "a grey flash; " << where;
    EXPECT_LT(right - left + 1, figureHeight) << where;
    EXPECT_LT(low - high + 1, figureHeight) << where;
    EXPECT_LT(burst, figureHeight * figureHeight / 4) << where;
    EXPECT_LT(std::hypot(sumX / burst - hitX, sumY / burst - hitY), figureHeight / 2.0) << where;
}


// The keyboard on the window, through the X server: Return on the title
// opens the menu, whose choice the arrow keys move. The title's backdrop
// fills the window and the menu's highlight shows behind its selection.
TEST_F(EndToEnd, TheMenuAnswersTheKeyboard)
{
    const unsigned char backdrop[3] = {24, 28, 48}, highlight[3] = {200, 120, 40};
    const struct {
        const char* what;
        std::vector<std::string> menuKeys;
        std::vector<std::string> logged;
        const char* never;
    } cases[] = {
        {"Down selects Quit", {"Down", "Return"}, {"FrontEnd: menu quits"}, "MSG_StartGame"},
        {"Down and Up come back to Start",
         {"Down", "Up", "Return"},
         {"FillMenuStartParams -- campaign 'main', level 'sample'", "MSG_StartGame", "FrontEnd: in-game screen",
          "state CRC ", "after 120 steps"},
         "FrontEnd: menu quits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mRoot / "xdg");
        Start(DRASK_EXE, true, CountingFrames({"-steps", "120"}));
        // The menu starts nothing before the boot is done.
        ASSERT_TRUE(WaitForLog("FrontEnd: title screen")) << GameLog();
        ASSERT_TRUE(WaitForLog("LOAD TIMES TOTALS:")) << GameLog();
        EXPECT_GE(WaitForColour(backdrop, 1280 * 720 * 8 / 10), 1280 * 720 * 8 / 10);
        std::string error;
        ASSERT_TRUE(test_support::TapKeysOnLargestWindow({"Return"}, error)) << error;
        ASSERT_TRUE(WaitForLog("FrontEnd: menu screen")) << GameLog();
        EXPECT_GE(WaitForColour(highlight, 440 * 64 * 9 / 10), 440 * 64 * 9 / 10);
        ASSERT_TRUE(test_support::TapKeysOnLargestWindow(c.menuKeys, error)) << error;
        ASSERT_EQ(Wait(), 0) << GameLog();
        const std::string log = GameLog();
        ExpectInOrder(log, c.logged);
        EXPECT_EQ(log.find(c.never), std::string::npos) << log;
    }
}

// The first frames of the title, read back as the game shows them: the boot's
// reads of the profile and the settings bring up the loading icon in the
// lower left corner (stage (64, 652) to (96, 684)) for about a second. It
// shows as a picture on a clear ground, never as a plain square; the game
// logs the first frame that draws its picture.
// The title shows its prompt.
TEST_F(EndToEnd, TheFirstTitleFramesShowTheLoadingIconAsAPictureAndThePrompt)
{
    constexpr int kFrames = 40, kLeft = 64, kTop = 652, kSize = 32;
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", unsigned(Util::HashI("loading_icon")));
    const std::string pictureShows = std::string("Status icon ") + hash + ": its picture shows from this frame";
    const std::string written = "Test capture: frame ";
    int firstWithIcon = 0;
    // On a slow start its picture can come after the captured frames, and the
    // log says so; another start shows it.
    for (int attempt = 0; attempt < 3 && firstWithIcon == 0; ++attempt) {
        fs::remove_all(mRoot / "xdg");
        fs::remove_all(mRoot / "frames");
        fs::create_directories(mRoot / "frames");
        Start(DRASK_EXE, true, {"-capturefirst", std::to_string(kFrames) + ":" + (mRoot / "frames/f").string()});
        ASSERT_EQ(Wait(), 0) << GameLog();
        const std::string log = GameLog();
        ExpectInOrder(log, {"FrontEnd: title screen", written + std::to_string(kFrames)});
        // The frame being drawn when the line is logged is the one after those already written.
        const size_t shows = log.find(pictureShows);
        int frameOfPicture = 0;
        if (shows != std::string::npos) {
            frameOfPicture = 1;
            for (size_t at = log.find(written); at < shows; at = log.find(written, at + 1)) ++frameOfPicture;
        }
        if (frameOfPicture <= kFrames) firstWithIcon = frameOfPicture;
        for (int k = 1; k <= kFrames; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const Frame frame = ReadFrame(mRoot / "frames" / ("f" + std::to_string(k) + ".ppm"));
            ASSERT_EQ(frame.width, 1280);
            ASSERT_EQ(frame.height, 720);
            // Lit: unlike the ground left of the corner (black before the title, then its backdrop).
            const unsigned char* ground = frame.At(kLeft - 24, kTop + kSize / 2);
            const auto lit = [&](const unsigned char* p) {
                return std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) + std::abs(p[2] - ground[2]) > 30;
            };
            int inBox = 0, inCorners = 0, around = 0;
            for (int y = kTop - 8; y < kTop + kSize + 8; ++y)
                for (int x = kLeft - 8; x < kLeft + kSize + 8; ++x) {
                    if (!lit(frame.At(x, y))) continue;
                    const bool inside = x >= kLeft && x < kLeft + kSize && y >= kTop && y < kTop + kSize;
                    if (!inside) {
                        ++around;
                        continue;
                    }
                    ++inBox;
                    const int dx = std::min(x - kLeft, kLeft + kSize - 1 - x);
                    const int dy = std::min(y - kTop, kTop + kSize - 1 - y);
                    inCorners += dx < 4 && dy < 4 ? 1 : 0;
                }
            EXPECT_EQ(around, 0) << "something drawn beside the icon's place";
            if (k < firstWithIcon || firstWithIcon == 0) {
                EXPECT_EQ(inBox, 0) << "drawn before its picture showed";
            }
            if (k == firstWithIcon) {
                EXPECT_GT(inBox, 0) << "the frame the game says shows the icon";
            }
            if (inBox == 0) continue;
            EXPECT_LT(inBox, kSize * kSize * 6 / 10) << "the icon fills its box";
            EXPECT_EQ(inCorners, 0) << "the icon's corners are not clear";
            EXPECT_GT(inBox, kSize * kSize / 10) << "too little of the icon to tell";
        }
    }
    EXPECT_GT(firstWithIcon, 0) << "the loading icon's picture never showed over the first " << kFrames
                                << " frames of three starts\n"
                                << GameLog();

    // By then the title shows its prompt under the name, in the prompt's own
    // colour (stage box (140, 440) to (1140, 500)).
    const Frame last = ReadFrame(mRoot / "frames" / ("f" + std::to_string(kFrames) + ".ppm"));
    ASSERT_FALSE(last.Empty());
    int prompt = 0, elsewhere = 0;
    for (int y = 0; y < last.height; ++y)
        for (int x = 0; x < last.width; ++x) {
            const unsigned char* p = last.At(x, y);
            if (std::abs(p[0] - 200) + std::abs(p[1] - 204) + std::abs(p[2] - 224) > 24) continue;
            (x >= 140 && x < 1140 && y >= 440 && y < 500 ? prompt : elsewhere) += 1;
        }
    EXPECT_GT(prompt, 200) << "the title's prompt";
    EXPECT_LT(elsewhere, prompt / 4);
}

class EndToEndSignal : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndSignal, ShutsDownInOrderWithStatusZero)
{
    Start(DRASK_EXE);
    ASSERT_TRUE(WaitForLog("LOAD TIMES TOTALS:")) << GameLog();
    ASSERT_EQ(kill(mPid, GetParam()), 0);
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    ExpectInOrder(log, {"### DRASK started ###", "LOAD TIMES TOTALS:", "Quitting the game NOW!"});
    // The log was flushed line by line and closed: the aggregate has the same end.
    EXPECT_NE(AggregateLog().find("Quitting the game NOW!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndToEndSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? std::string("Interrupt") : std::string("Terminate");
                         });

// The HUD over the sample level: the first player's panel where the HUD movie
// places it (panel (20, 20) 300 x 70 on its 1280 x 720 stage, a see-through
// dark backing, the bar at (8, 40) in it, 284 x 20, red at full health), with
// its label and figure, and no panel of the players that are not there.
TEST_F(EndToEnd, TheHudShowsTheFirstPlayersPanelAndFullHealthBar)
{
    const fs::path file = mRoot / "frame.ppm";
    Start(DRASK_EXE, true, {"-level", "sample", "-steps", "600"}, "45:" + file.string());
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    ExpectInOrder(log, {"MSG_StartGame", "Test capture: frame 45 written"});
    EXPECT_EQ(log.find("cDraskGameScreen::Show --"), std::string::npos) << log;
    const Frame frame = ReadFrame(file);
    ASSERT_FALSE(frame.Empty()) << "no frame in " << file;

    // The stage keeps its shape in the frame: scaled to fit and centred.
    const float scale = std::min(frame.width / 1280.0f, frame.height / 720.0f);
    const float left = (frame.width - 1280.0f * scale) / 2, top = (frame.height - 720.0f * scale) / 2;
    struct Tally {
        int pixels = 0, red = 0, light = 0;
        double brightness = 0;
    };
    // Pixels of a box of stage pixels.
    const auto tally = [&](float x0, float y0, float x1, float y1) {
        Tally t;
        for (int y = int(top + y0 * scale); y < int(top + y1 * scale) && y < frame.height; ++y)
            for (int x = int(left + x0 * scale); x < int(left + x1 * scale) && x < frame.width; ++x) {
                const unsigned char* p = frame.At(x, y);
                ++t.pixels;
                t.red += p[0] > 180 && p[1] < 70 && p[2] < 70 ? 1 : 0;
                t.light += p[0] > 180 && p[1] > 180 && p[2] > 180 ? 1 : 0;
                t.brightness += (p[0] + p[1] + p[2]) / 3.0;
            }
        if (t.pixels) t.brightness /= t.pixels;
        return t;
    };
    const Tally bar = tally(30, 62, 310, 78);
    const Tally backing = tally(24, 47, 316, 57);  // between the text and the bar
    const Tally below = tally(24, 95, 316, 110);   // the game, under the panel
    const Tally label = tally(24, 22, 200, 46);
    const Tally figure = tally(220, 22, 316, 46);
    const Tally secondPanel = tally(335, 20, 635, 90);
    ASSERT_GT(bar.pixels, 1000);
    EXPECT_GT(bar.red, bar.pixels * 95 / 100) << "the health bar, full from end to end";
    EXPECT_EQ(backing.red, 0);
    EXPECT_LT(backing.brightness, below.brightness / 2) << "the panel's backing darkens the game behind it";
    EXPECT_GT(backing.brightness, below.brightness / 6) << "the panel's backing lets the game show through";
    EXPECT_GT(label.light, 30) << "the panel's label";
    EXPECT_GT(figure.light, 20) << "the health figure";
    EXPECT_EQ(secondPanel.red, 0) << "a panel of a player who is not there";
    EXPECT_GT(secondPanel.brightness, backing.brightness * 2) << "a panel of a player who is not there";
}

// A player resizes the game's window (a window manager lets them drag its
// frame), at the title or in play: the game fills the new window at its own
// shape, letterboxed or pillarboxed with black bars. Judged on the level's
// own pixels against the game at its first size, point for point over the
// whole stage (its far corners too), and on the HUD's full health bar where
// the HUD movie places it on the scaled stage. The player stands still, so
// the view does not move.
namespace resize {

// What a pixel shows of the sample level: 0 sky, 1 hills, 2 earth, 3 other.
int Kind(const unsigned char* p)
{
    const int r = p[0], g = p[1], b = p[2];
    if (b > r + 50 && g > r + 20 && b > 120) return 0;
    if (g > r + 60 && g > b + 40) return 1;
    if (r > g + 15 && g > b + 15 && r > 60) return 2;
    return 3;
}

struct Stage {
    float scale, left, top;
};

Stage StageOf(int width, int height)
{
    const float scale = std::min(width / 1280.0f, height / 720.0f);
    return {scale, (width - 1280.0f * scale) / 2, (height - 720.0f * scale) / 2};
}

// Of a grid of stage points clear of the HUD, those whose kind differs
// between the two pictures; a description of the first few.
int Differences(const test_support::ScreenImage& reference, const test_support::ScreenImage& image, std::string& where)
{
    const Stage a = StageOf(reference.width, reference.height), b = StageOf(image.width, image.height);
    int differ = 0;
    for (int gy = 0; gy <= 16; ++gy)
        for (int gx = 0; gx <= 32; ++gx) {
            // From corner to corner, two stage pixels in.
            const float sx = 2 + gx * 1276.0f / 32, sy = 2 + gy * 716.0f / 16;
            if (sx < 340 && sy < 100) continue;  // the HUD's panel
            const unsigned char* p = reference.At(int(a.left + sx * a.scale), int(a.top + sy * a.scale));
            const unsigned char* q = image.At(int(b.left + sx * b.scale), int(b.top + sy * b.scale));
            if (Kind(p) == Kind(q)) continue;
            if (++differ <= 3)
                where += " (" + std::to_string(int(sx)) + ", " + std::to_string(int(sy)) + ") kind " +
                         std::to_string(Kind(p)) + " became " + std::to_string(Kind(q)) + ";";
        }
    return differ;
}

}  // namespace resize

TEST_F(EndToEnd, AResizedWindowShowsTheWholeLevelAndItsHud)
{
    const struct {
        int width, height;
    } sizes[] = {{960, 540}, {960, 720}, {640, 600}, {1280, 480}, {1200, 600}, {1280, 720}};
    for (const bool atTitle : {true, false}) {
        SCOPED_TRACE(atTitle ? "resized at the title first" : "resized in play");
        fs::remove_all(mRoot / "xdg");
        std::string error;
        if (atTitle) {
            Start(DRASK_EXE, true, CountingFrames({}));
            ASSERT_TRUE(WaitForLog("FrontEnd: title screen")) << GameLog();
            ASSERT_TRUE(WaitForLog("LOAD TIMES TOTALS:")) << GameLog();
            ASSERT_TRUE(test_support::ResizeLargestWindow(960, 540, error)) << error;
            // The game takes the new size in before the frames that follow.
            ASSERT_TRUE(WaitForFrames(10)) << GameLog();
            ASSERT_TRUE(test_support::TapKeysOnLargestWindow({"Return"}, error)) << error;
            ASSERT_TRUE(WaitForLog("FrontEnd: menu screen")) << GameLog();
            ASSERT_TRUE(test_support::TapKeysOnLargestWindow({"Return"}, error)) << error;
            // The intro's title card spans the smaller stage: its title stands
            // in the middle, as at the first size.
            // Judged on the last picture that shows it, once it has slid in:
            // a look at each new frame, for up to 200 frames.
            double titleX = -1;
            for (int attempt = 0; attempt < 200; ++attempt) {
                ASSERT_TRUE(WaitForFrames(1)) << GameLog();
                const test_support::ScreenImage image = test_support::GrabLargestWindow(error);
                if (image.width != 960 || image.height != 540) continue;
                int titlePixels = 0;
                double sumX = 0;
                for (int y = 214; y < 326; ++y)
                    for (int x = 0; x < image.width; ++x) {
                        const unsigned char* p = image.At(x, y);
                        if (p[0] < 200 || p[1] < 200 || p[2] < 200) continue;
                        ++titlePixels;
                        sumX += x;
                    }
                if (titlePixels >= 200)
                    titleX = sumX / titlePixels;
                else if (titleX >= 0)
                    break;
            }
            ASSERT_GE(titleX, 0.0) << "the intro's title never showed";
            EXPECT_NEAR(titleX, 480.0, 24.0) << "the title card's title off the middle";
            // Back to the first size for the picture to compare with.
            ASSERT_TRUE(WaitForLog("Activated checkpoint 'start'")) << GameLog();
            ASSERT_TRUE(test_support::ResizeLargestWindow(1280, 720, error)) << error;
        } else {
            Start(DRASK_EXE, true, CountingFrames({"-level", "sample"}));
        }
        ASSERT_TRUE(WaitForLog("is over")) << GameLog();
        // Two seconds of play for the view to settle after the intro.
        ASSERT_TRUE(WaitForFrames(60)) << GameLog();
        const test_support::ScreenImage reference = test_support::GrabLargestWindow(error);
        ASSERT_EQ(reference.width, 1280) << error;
        ASSERT_EQ(reference.height, 720);

        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            ASSERT_TRUE(test_support::ResizeLargestWindow(size.width, size.height, error)) << error;
            const resize::Stage stage = resize::StageOf(size.width, size.height);
            const int left = int(stage.left), top = int(stage.top);
            // Red pixels in the health bar (stage box (30, 62)-(310, 78)),
            // pixels that are not black in the bars beside or above the
            // stage, and level pixels unlike the first picture's.
            int barPixels = 0, red = 0, barsLit = 0, barsPixels = 0, differ = 0;
            std::string where;
            // A look every six frames after the resize, for up to 300 frames.
            for (int attempt = 0; attempt < 50; ++attempt) {
                ASSERT_TRUE(WaitForFrames(6)) << GameLog();
                const test_support::ScreenImage image = test_support::GrabLargestWindow(error);
                if (image.width != size.width || image.height != size.height) continue;
                barPixels = red = barsLit = barsPixels = 0;
                for (int y = top + int(62 * stage.scale); y < top + int(78 * stage.scale); ++y)
                    for (int x = left + int(30 * stage.scale); x < left + int(310 * stage.scale); ++x) {
                        const unsigned char* p = image.At(x, y);
                        ++barPixels;
                        red += p[0] > 180 && p[1] < 70 && p[2] < 70 ? 1 : 0;
                    }
                for (int y = 0; y < image.height; ++y)
                    for (int x = 0; x < image.width; ++x) {
                        if (x >= left && x < image.width - left && y >= top && y < image.height - top) continue;
                        const unsigned char* p = image.At(x, y);
                        ++barsPixels;
                        barsLit += p[0] > 24 || p[1] > 24 || p[2] > 24 ? 1 : 0;
                    }
                where.clear();
                differ = resize::Differences(reference, image, where);
                if (barPixels > 0 && red > barPixels * 9 / 10 && differ <= 20) break;
            }
            ASSERT_GT(barPixels, 500) << "no picture of the resized window";
            EXPECT_GT(red, barPixels * 9 / 10) << "the health bar, full, where the scaled stage puts it";
            EXPECT_LE(barsLit, barsPixels / 50) << "the bars outside the game's shape stay black";
            // A few points may fall on a thug passing or on an edge.
            EXPECT_LE(differ, 20) << "the level is not drawn where the scaled stage puts it:" << where;
        }
        ASSERT_EQ(kill(mPid, SIGTERM), 0);
        ASSERT_EQ(Wait(), 0) << GameLog();
    }
}

// The first frames of the sample level, as the game shows them: the first
// that shows any of the level shows it only in the intro's framed view (the
// middle 40% of the screen), never the whole level; and while the title card
// slides in and stays, its text always sits on its panel, never on the
// black around the framed view.
TEST_F(EndToEnd, TheLevelOpensOnTheIntrosFramedViewWithTheCardsTextOnItsPanel)
{
    constexpr int kFrames = 60;
    fs::create_directories(mRoot / "frames");
    Start(DRASK_EXE, true,
          {"-level", "sample", "-capturefirst", std::to_string(kFrames) + ":" + (mRoot / "frames/f").string()});
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string log = GameLog();
    ExpectInOrder(log, {"now playing cinematic 'sample_intro'", "Test capture: frame " + std::to_string(kFrames)});
    // The frames of the in-game screen (the title and loading screens before it have text of their own).
    int first = 0;
    const size_t shown = log.find("FrontEnd: in-game screen");
    ASSERT_NE(shown, std::string::npos) << log;
    const size_t next = log.find("Test capture: frame ", shown);
    ASSERT_NE(next, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + next, "Test capture: frame %d", &first), 1);
    int levelFrames = 0, textPixels = 0;
    for (int k = first; k <= kFrames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const Frame frame = ReadFrame(mRoot / "frames" / ("f" + std::to_string(k) + ".ppm"));
        ASSERT_EQ(frame.width, 1280);
        ASSERT_EQ(frame.height, 720);
        int inside = 0, outside = 0, onBlack = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const unsigned char* p = frame.At(x, y);
                // The card's gold subtitle and its edges (green above 80% of the
                // red) are not the level's brown: the card may already be sliding
                // in when the level first shows, as its time is the time stepped.
                const bool cardGold = p[0] > p[1] && p[1] * 100 > p[0] * 80 && p[1] > p[2] + 15;
                if (resize::Kind(p) < 3 && !cardGold) {
                    const bool framed = x >= 380 && x < 900 && y >= 212 && y < 508;
                    (framed ? inside : outside) += 1;
                }
                // The status icons pulse in the lower left corner, over black by
                // design: the profile's loading icon shows for a second at least,
                // and on a slow build still as the level opens.
                if (x < 160 && y >= 600) continue;
                // The card's title (white) and subtitle (its own gold).
                const bool title = p[0] > 200 && p[1] > 200 && p[2] > 200;
                const bool subtitle = std::abs(p[0] - 230) + std::abs(p[1] - 200) + std::abs(p[2] - 120) < 30;
                if (!title && !subtitle) continue;
                ++textPixels;
                bool black = false;
                for (int dy = -3; dy <= 3; dy += 3)
                    for (int dx = -3; dx <= 3; dx += 3) {
                        const int nx = std::clamp(x + dx, 0, frame.width - 1);
                        const int ny = std::clamp(y + dy, 0, frame.height - 1);
                        const unsigned char* n = frame.At(nx, ny);
                        black = black || (n[0] < 12 && n[1] < 12 && n[2] < 12);
                    }
                onBlack += black ? 1 : 0;
            }
        EXPECT_EQ(onBlack, 0) << "the card's text off its panel";
        if (inside + outside < 1000 || levelFrames >= 3) continue;
        ++levelFrames;
        EXPECT_EQ(outside, 0) << "the level outside the intro's framed view (" << inside << " inside)";
    }
    EXPECT_EQ(levelFrames, 3) << "the level never showed";
    EXPECT_GT(textPixels, 1000) << "the card never showed";
}

// The shipped sample level opens with its intro: the level's title card over
// the start, then the game. Return on the window skips it; the game steps
// after it either way.
TEST_F(EndToEnd, TheSampleLevelOpensWithItsIntroWhichTheKeyboardSkips)
{
    const unsigned char subtitle[3] = {230, 200, 120};
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped" : "played");
        fs::remove_all(mRoot / "xdg");
        Start(DRASK_EXE, true, CountingFrames({"-level", "sample", "-steps", "60"}));
        ASSERT_TRUE(WaitForLog("now playing cinematic 'sample_intro'")) << GameLog();
        if (skip) {
            std::string error;
            ASSERT_TRUE(test_support::TapKeysOnLargestWindow({"Return"}, error)) << error;
        } else {
            // The card's subtitle, in its own colour, across the middle of the screen.
            EXPECT_GE(WaitForColour(subtitle, 300), 300);
        }
        ASSERT_EQ(Wait(), 0) << GameLog();
        std::vector<std::string> order = {"MSG_StartGame", "now playing cinematic 'sample_intro'",
                                          "cGameScreen: cinematic 'sample_intro' is over", "state CRC ",
                                          "after 60 steps"};
        if (skip) order.insert(order.begin() + 2, "cGameScreen::OnInputEvent - skipping cinematic!");
        ExpectInOrder(GameLog(), order);
    }
}


// A copy of the game beside copies of its data, with the sample level copied
// under `name` and `edit` (Lua run after the description) applied to it.
void CopyGameWithLevel(const fs::path& root, const std::string& name, const std::string& edit, fs::path& exe)
{
    const fs::path source = fs::path(DRASK_FIXTURES_DIR) / "../..";
    fs::create_directories(root / "bin");
    exe = root / "bin/drask";
    fs::copy_file(DRASK_EXE, exe);
    fs::copy(source / "data", root / "data", fs::copy_options::recursive);
    fs::copy(source / "data-pc", root / "data-pc", fs::copy_options::recursive);
    levelwriter::Level level;
    LuaLibManager::Initialize();
    {
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString(ReadText(source / "tools/content/levels/sample.lua").c_str()));
        ASSERT_TRUE(lua.DoString(("Level.name = '" + name + "'; " + edit).c_str()));
        std::string error;
        ASSERT_TRUE(levelwriter::ReadDescription(lua, level, error)) << error;
    }
    LuaLibManager::Finalize();
    const fs::path folder = root / "data-pc/levels" / name;
    fs::create_directories(folder);
    ASSERT_TRUE(levelwriter::WriteArchives(level, folder.string()));
    fs::copy_file(source / "data-pc/levels/sample/tiles.zip", folder / "tiles.zip", fs::copy_options::overwrite_existing);
}

// A won level shows its card ("Level complete" in its own green across the
// middle of the stage) and plays the victory cue, then, with no campaign
// level after it, the game goes back to the title. A level copy that is won
// as it starts (the sample level's own goal is played headless in the
// sim_game tests).
TEST_F(EndToEnd, AWonLevelShowsItsCardThenTheTitle)
{
    fs::path exe;
    ASSERT_NO_FATAL_FAILURE(CopyGameWithLevel(
        mRoot, "won",
        "Level.cinematic = nil; Level.script = string.gsub(Level.script, 'Actions = {', "
        "'Actions = { { Type = \"setgameover\", result = 1 },', 1)",
        exe));
    const fs::path file = mRoot / "won.ppm";
    Start(exe, true, {"-level", "won"}, "30:" + file.string());
    ASSERT_EQ(Wait(), 0) << GameLog();
    ExpectInOrder(GameLog(), {"MSG_StartGame", "cApp::CheckGameEnd -- result 1, the campaign ends here",
                              "cGameScreen: level complete", "the renderer handled message 15 'victory'",
                              "Test capture: frame 30 written"});
    const Frame frame = ReadFrame(file);
    ASSERT_FALSE(frame.Empty());
    const float scale = std::min(frame.width / 1280.0f, frame.height / 720.0f);
    const float left = (frame.width - 1280.0f * scale) / 2, top = (frame.height - 720.0f * scale) / 2;
    int card = 0, elsewhere = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const unsigned char* p = frame.At(x, y);
            if (std::abs(p[0] - 120) + std::abs(p[1] - 230) + std::abs(p[2] - 140) > 30) continue;
            const float sx = (x - left) / scale, sy = (y - top) / scale;
            (sx >= 140 && sx < 1140 && sy >= 320 && sy < 400 ? card : elsewhere) += 1;
        }
    EXPECT_GT(card, 1000) << "the card's words";
    EXPECT_LT(elsewhere, card / 4);

    fs::remove_all(mRoot / "xdg");
    Start(exe, true, {"-level", "won"});
    ASSERT_TRUE(WaitForLog("FrontEnd: title screen", "cGameScreen: level complete")) << GameLog();
    ExpectInOrder(GameLog(), {"cGameScreen: level complete", "cApp::EndGame", "FrontEnd: loading screen",
                              "FrontEnd: title screen"});
    ASSERT_EQ(kill(mPid, SIGTERM), 0);
    ASSERT_EQ(Wait(), 0) << GameLog();
}

// Escape in play opens the pause dialog over the frozen game (its highlight
// on Resume) and muffles the sound; the dialog's choices resume the game,
// restart it at its checkpoint or end it for the title. A seeded run paused
// and resumed on the way ends in the state of the same run never paused.
TEST_F(EndToEnd, ThePauseDialogFreezesTheGameAndItsChoicesAct)
{
    const std::vector<std::string> args = {"-level", "sample", "-steps", "600", "-inputseed", "1234"};
    Start(DRASK_EXE, true, args);
    ASSERT_EQ(Wait(), 0) << GameLog();
    const std::string unpaused = LoggedCrc(GameLog());
    ASSERT_EQ(unpaused.size(), 8u) << GameLog();

    const unsigned char highlight[3] = {200, 120, 40};
    const struct {
        const char* what;
        const char* openKey;
        std::vector<std::string> keys;  // in the dialog
        std::vector<std::string> logged;
    } cases[] = {
        {"Resume", "Escape", {"Return"}, {"cGameScreen: pause dialog closed", "state CRC ", "after 600 steps"}},
        {"Escape resumes", "p", {"Escape"}, {"cGameScreen: pause dialog closed", "state CRC ", "after 600 steps"}},
        {"Restart",
         "Escape",
         {"Down", "Return"},
         {"pause dialog restarts from the checkpoint", "cApp::RestartGame",
          "Checkpoint::Activate -- Activated checkpoint 'start'"}},
        {"Quit", "Escape", {"Up", "Return"}, {"pause dialog quits to the title", "cApp::EndGame", "FrontEnd: title screen"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mRoot / "xdg");
        Start(DRASK_EXE, true, CountingFrames(args));
        ASSERT_TRUE(WaitForLog("cinematic 'sample_intro' is over")) << GameLog();
        ASSERT_TRUE(WaitForFrames(15)) << GameLog();
        std::string error;
        ASSERT_TRUE(test_support::TapKeysOnLargestWindow({c.openKey}, error)) << error;
        ASSERT_TRUE(WaitForLog("cGameScreen: pause dialog opened")) << GameLog();
        EXPECT_NE(GameLog().find("pause dialog opened, the sound at 0.3"), std::string::npos) << GameLog();
        EXPECT_GE(WaitForColour(highlight, 440 * 64 * 9 / 10), 440 * 64 * 9 / 10) << "the dialog's highlight";
        // Nothing moves under the dialog, over twenty frames.
        const test_support::ScreenImage before = test_support::GrabLargestWindow(error);
        ASSERT_TRUE(WaitForFrames(20)) << GameLog();
        const test_support::ScreenImage after = test_support::GrabLargestWindow(error);
        ASSERT_FALSE(before.Empty()) << error;
        ASSERT_EQ(before.rgb.size(), after.rgb.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.rgb.size(); i += 3) changed += before.rgb.compare(i, 3, after.rgb, i, 3) != 0;
        EXPECT_LT(changed, before.rgb.size() / 3 / 200) << "pixels that changed while paused";
        ASSERT_TRUE(test_support::TapKeysOnLargestWindow(c.keys, error)) << error;
        ASSERT_TRUE(WaitForLog(c.logged.back(), "cGameScreen: pause dialog opened")) << GameLog();
        if (c.logged.back() == "after 600 steps") {
            ASSERT_EQ(Wait(), 0) << GameLog();
            EXPECT_EQ(LoggedCrc(GameLog()), unpaused);
        } else {
            ASSERT_EQ(kill(mPid, SIGTERM), 0);
            ASSERT_EQ(Wait(), 0) << GameLog();
        }
        ExpectInOrder(GameLog(), c.logged);
    }
}

// The sample level opens with its walk prompt under the HUD's panel (stage
// box (220, 110) to (1060, 170)): light words on a dark backing, naming the
// keyboard's keys.
TEST_F(EndToEnd, TheSampleLevelShowsItsWalkPrompt)
{
    const fs::path file = mRoot / "prompt.ppm";
    Start(DRASK_EXE, true, {"-level", "sample"}, "20:" + file.string());
    ASSERT_EQ(Wait(), 0) << GameLog();
    ExpectInOrder(GameLog(), {"Trigger::TryTrigger -- triggered 'tut_move'", "Test capture: frame 20 written"});
    const Frame frame = ReadFrame(file);
    ASSERT_FALSE(frame.Empty());
    const float scale = std::min(frame.width / 1280.0f, frame.height / 720.0f);
    const float left = (frame.width - 1280.0f * scale) / 2, top = (frame.height - 720.0f * scale) / 2;
    int light = 0, dark = 0, pixels = 0;
    for (int y = int(top + 112 * scale); y < int(top + 168 * scale); ++y)
        for (int x = int(left + 222 * scale); x < int(left + 1058 * scale); ++x) {
            const unsigned char* p = frame.At(x, y);
            ++pixels;
            light += p[0] > 200 && p[1] > 200 && p[2] > 200;
            dark += p[0] + p[1] + p[2] < 3 * 90;
        }
    EXPECT_GT(light, 300) << "the prompt's words";
    EXPECT_GT(dark, pixels / 2) << "the prompt's backing";
}

}  // namespace
