// A hit flashes the character hit, as a player sees it: the real game plays
// the sample level in a window on an X server of the test's own and writes
// the first frame shown after a blow lands and the frame shown just before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/display.h"
#include "support/private_x_server.h"
#include "support/x_screen.h"

namespace fs = std::filesystem;

namespace hit_flash_test {

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A binary PPM as the game's capture writes it; empty when it is not one.
test_support::ScreenImage ReadPpm(const fs::path& path)
{
    test_support::ScreenImage image;
    const std::string bytes = Contents(path);
    int width = 0, height = 0, depth = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &depth, &used) != 3 || depth != 255 ||
        width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return image;
    const size_t start = size_t(used) + 1;
    if (bytes.size() < start || bytes.size() - start != size_t(width) * size_t(height) * 3) return image;
    image.width = width;
    image.height = height;
    image.rgb = bytes.substr(start);
    return image;
}

// The figures' own colours and the flash's red, whatever the screen's
// vignette takes off all three: the hero light gold, the thugs dark indigo.
enum class Colour { Gold, Indigo, FlashRed };

bool Is(const unsigned char* p, Colour colour)
{
    const int r = p[0], g = p[1], b = p[2];
    switch (colour) {
        case Colour::Gold:
            return r > 150 && g > 100 && r > g + 25 && g > b + 70;
        case Colour::Indigo:
            return b < 130 && b > r + 20 && b > g + 25;
        case Colour::FlashRed:  // not the earth, the hit burst's warm sparks nor either figure
            return r > 120 && r > 3 * g && r > 3 * b;
    }
    return false;
}

struct Counts {
    int gold = 0, indigo = 0, red = 0;
    int Of(Colour colour) const { return colour == Colour::Gold ? gold : colour == Colour::Indigo ? indigo : red; }
};

// The colours in a box of world units, the camera's view filling the window.
Counts CountAround(const test_support::ScreenImage& image, const float view[4], float x0, float y0, float x1, float y1)
{
    const float perUnit = float(image.width) / view[2];
    const auto sx = [&](float x) { return int((x - view[0]) * perUnit); };
    const auto sy = [&](float y) { return int(float(image.height) - 1 - (y - view[1]) * perUnit); };
    Counts counts;
    for (int y = std::max(0, sy(y1)); y <= std::min(image.height - 1, sy(y0)); ++y)
        for (int x = std::max(0, sx(x0)); x <= std::min(image.width - 1, sx(x1)); ++x) {
            const unsigned char* p = image.At(x, y);
            counts.gold += Is(p, Colour::Gold) ? 1 : 0;
            counts.indigo += Is(p, Colour::Indigo) ? 1 : 0;
            counts.red += Is(p, Colour::FlashRed) ? 1 : 0;
        }
    return counts;
}

class HitFlash : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        if (!mDisplay.Start(1280, 720, error)) DRASK_NO_WINDOW("cannot start an X server: " + error);
        char pattern[] = "/tmp/drask_flash_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
    }
    void TearDown() override
    {
        if (!mRoot.empty()) fs::remove_all(mRoot);
    }

    // Runs the game to its end (the capture quits it) in a data folder of
    // its own; its exit status, or -1 when it could not be run.
    int Play(std::vector<std::string> args, const fs::path& data)
    {
        args.insert(args.begin(), DRASK_EXE);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string lsan = std::string("suppressions=") + DRASK_FIXTURES_DIR + "/lsan_system_libraries.supp";
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("LSAN_OPTIONS", lsan.c_str(), 1);
            // The GL driver's allocations outlive it; the unit tests check ours for leaks.
            setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
            execv(DRASK_EXE, argv.data());
            _exit(127);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    test_support::PrivateDisplay mDisplay;
    fs::path mRoot;
};

// The first frame after the blow shows the struck figure red where the frame
// before showed it in its own colours, with about as many pixels: the whole
// figure flashes, not a spark on it. The other figure keeps its colours.
TEST_F(HitFlash, TheFrameAfterABlowShowsTheStruckFigureRed)
{
    const struct {
        const char* what;
        std::vector<std::string> play;
        bool playerStruck;
    } cases[] = {
        // The seeded play walks into the first thug and strikes it.
        {"the player strikes a thug", {"-steps", "900", "-inputseed", "7"}, false},
        // Left alone, the player is found and punched by the thug.
        {"a thug strikes the player", {"-steps", "1800"}, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = mRoot / std::to_string(++run);
        std::vector<std::string> args = {"-level", "sample", "-captureeffect", "hit:" + (folder / "hit.ppm").string(),
                                         "-capturebefore", (folder / "before.ppm").string()};
        args.insert(args.end(), c.play.begin(), c.play.end());
        ASSERT_EQ(Play(args, folder / "xdg"), 0);
        const std::string log = Contents(folder / "xdg/Drask/game.log");
        // The hit state spawns the burst at the struck character, which owns it.
        float struck[2] = {}, offset[2] = {}, player[2] = {}, view[4] = {};
        const size_t owned = log.find("Test capture: effect FX/hit.fx owned at");
        ASSERT_NE(owned, std::string::npos) << log;
        ASSERT_EQ(std::sscanf(log.c_str() + owned, "Test capture: effect FX/hit.fx owned at (%f, %f) offset (%f, %f)",
                              &struck[0], &struck[1], &offset[0], &offset[1]),
                  4);
        const size_t at = log.find("Test capture: player at", owned);
        const size_t camera = log.find("Test capture: camera view", owned);
        ASSERT_NE(at, std::string::npos) << log;
        ASSERT_NE(camera, std::string::npos) << log;
        ASSERT_EQ(std::sscanf(log.c_str() + at, "Test capture: player at (%f, %f)", &player[0], &player[1]), 2);
        ASSERT_EQ(std::sscanf(log.c_str() + camera, "Test capture: camera view (%f, %f, %f, %f)", &view[0], &view[1],
                              &view[2], &view[3]),
                  4);
        ASSERT_GT(view[2], 0.0f);
        const bool playerStruck = std::hypot(struck[0] - player[0], struck[1] - player[1]) < 1.0f;
        ASSERT_EQ(playerStruck, c.playerStruck) << log;
        const Colour own = playerStruck ? Colour::Gold : Colour::Indigo;
        const Colour other = playerStruck ? Colour::Indigo : Colour::Gold;

        const test_support::ScreenImage before = ReadPpm(folder / "before.ppm");
        const test_support::ScreenImage flash = ReadPpm(folder / "hit.ppm");
        ASSERT_FALSE(before.Empty()) << log;
        ASSERT_FALSE(flash.Empty()) << log;
        ASSERT_EQ(before.width, flash.width);
        // Around the struck character, wide enough for the one it fights and
        // for the camera's step between the two frames.
        const float x0 = struck[0] - 200, x1 = struck[0] + 200, y0 = struck[1] - 120, y1 = struck[1] + 200;
        const Counts was = CountAround(before, view, x0, y0, x1, y1);
        const Counts is = CountAround(flash, view, x0, y0, x1, y1);
        const std::string counts = "gold/indigo/red before " + std::to_string(was.gold) + "/" +
                                   std::to_string(was.indigo) + "/" + std::to_string(was.red) + ", in the flash " +
                                   std::to_string(is.gold) + "/" + std::to_string(is.indigo) + "/" +
                                   std::to_string(is.red);
        ASSERT_GT(was.Of(own), 400) << "the struck figure is not in the frame before; " << counts;
        ASSERT_GT(was.Of(other), 400) << "the other figure is not in the frame before; " << counts;
        EXPECT_LT(was.red, was.Of(own) / 20) << "red before the blow; " << counts;
        EXPECT_LT(is.Of(own), was.Of(own) / 6) << "the struck figure keeps its colour; " << counts;
        EXPECT_GT(is.red, was.Of(own) * 6 / 10) << "the flash covers less than the figure; " << counts;
        EXPECT_LT(is.red, was.Of(own) * 14 / 10) << "the flash spills past the figure; " << counts;
        EXPECT_GT(is.Of(other), was.Of(other) * 7 / 10) << "the other figure lost its colour; " << counts;
    }
}

}  // namespace hit_flash_test
