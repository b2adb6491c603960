// Runs the real game executable in a window (the tests run under Xvfb) and
// reads what it wrote to its log files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/display.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kTimeLimit = std::chrono::seconds(90);

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        DRASK_REQUIRE_DISPLAY();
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

    // Starts the game; `frames` of 0 runs it until it is told to stop.
    void Start(const fs::path& exe, long frames, bool withDisplay = true, std::vector<std::string> args = {})
    {
        args.insert(args.begin(), exe.string());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string xdg = (mRoot / "xdg").string();
        const std::string frameText = std::to_string(frames);
        const std::string lsan = std::string("suppressions=") + DRASK_FIXTURES_DIR + "/lsan_system_libraries.supp";
        mPid = fork();
        ASSERT_GE(mPid, 0);
        if (mPid == 0) {
            setenv("XDG_DATA_HOME", xdg.c_str(), 1);
            if (frames > 0)
                setenv("DRASK_TEST_MAX_FRAMES", frameText.c_str(), 1);
            else
                unsetenv("DRASK_TEST_MAX_FRAMES");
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
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t done = waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    bool WaitForLog(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (GameLog().find(text) != std::string::npos) return true;
            if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
                mPid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string GameLog() const { return ReadText(mRoot / "xdg/Drask/game.log"); }
    std::string AggregateLog() const { return ReadText(mRoot / "xdg/Drask/aggregate.log"); }

    fs::path mRoot;
    pid_t mPid = -1;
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
    Start(DRASK_EXE, 20000);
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
        Start(DRASK_EXE, 0, true, args);
        ASSERT_EQ(Wait(), 0) << GameLog();
        const std::string log = GameLog();
        ExpectInOrder(log, {"LOAD TIMES TOTALS:", "MSG_StartGame", "state CRC ", "after 600 steps"});
        crc = LoggedCrc(log);
        ASSERT_EQ(crc.size(), 8u) << log;
    }
    EXPECT_EQ(crcs[0], crcs[1]);
}

TEST_F(EndToEnd, WithoutItsDataFoldersTheBootFailsCleanly)
{
    // A copy of the program with no data folders beside it.
    fs::create_directories(mRoot / "bin");
    const fs::path exe = mRoot / "bin/drask";
    fs::copy_file(DRASK_EXE, exe);
    Start(exe, 20000);
    ASSERT_EQ(Wait(), 0) << GameLog();
    ExpectInOrder(GameLog(), {"### DRASK started ###", "tints.lua is missing", "Application load failed!",
                              "FrontEnd: title screen"});
}

TEST_F(EndToEnd, WithoutVideoItEndsWithStatusOneBeforeAnythingStarts)
{
    Start(DRASK_EXE, 10, false);
    EXPECT_EQ(Wait(), 1);
    EXPECT_FALSE(fs::exists(mRoot / "xdg/Drask/game.log"));  // the application never existed
}

class EndToEndSignal : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEndSignal, ShutsDownInOrderWithStatusZero)
{
    Start(DRASK_EXE, 0);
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

}  // namespace
