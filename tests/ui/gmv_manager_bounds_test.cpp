// The game's movies get the movie player's bounds: a movie made by the UI
// manager whose clip places itself and whose frames keep sending the
// playhead to each other while they spin plays on, each frame ending with
// one line on the UI channel; the movies' memory limit is the game's; a
// movie flooding the log, itself and through the game, grows the game's log
// files by a few kilobytes a minute.
#include <gtest/gtest.h>

#include <string>

#include "foundation/log.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_view.h"
#include "support/hostile_movies.h"
#include "support/log_capture.h"
#include "support/swf_asm.h"
#include "ui/external_interface.h"
#include "ui/gmv_host_fixture.h"
#include "ui/gmv_manager.h"

namespace {

// The game plays GMV files: the signature and the exporter's tag first.
swfasm::Movie GameMovie()
{
    swfasm::Movie m(6);
    swfasm::Bytes exporter;
    swfasm::U16(exporter, 0x400);  // tool version
    swfasm::U32(exporter, 0);      // export flags
    swfasm::U16(exporter, 10);     // image format
    swfasm::U8(exporter, 0);       // no prefix
    swfasm::U8(exporter, 0);       // no name
    m.Tag(1000, exporter);
    return m;
}

swfasm::Bytes GameFile(const swfasm::Movie& m)
{
    swfasm::Bytes file = m.Finish();
    file[0] = 'G', file[1] = 'M', file[2] = 'V';
    return file;
}

TEST(GMvManagerBounds, AMovieThatNestsAndSpinsWithoutEndPlaysOnWithItsLines)
{
    test_support::LogCapture ui{db::_UI__ID};
    gmvhost::MountedFolder folder;
    ASSERT_TRUE(folder.Ok());
    swfasm::Movie m = GameMovie();
    swfasm::Timeline self;
    self.Place(1, 1, "c").ShowFrame();
    m.Sprite(1, self).Place(1, 1, "top");
    m.Actions("gotoframe 1; play; spin: jump spin").ShowFrame();
    m.Actions("gotoframe 0; play; spin: jump spin").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    folder.Write("ui/bounds.gmv", GameFile(m));

    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/bounds.gmv");
    ASSERT_TRUE(view);
    for (int frame = 0; frame < 2; ++frame) view->Advance(1.0f / 30, 0);
    EXPECT_EQ(ui.Count("clips nest 256 deep"), 1);
    // The first frame, run as the view is made, and the two advances, each
    // stopped at the game's own frame budget for its UI movies.
    EXPECT_EQ(ui.Count("scripts of one frame ran " + std::to_string(cGMVManager::kUIScriptFrameActions) + " actions"),
              3);
    view = nullptr;
    manager.Finalize();
}

TEST(GMvManagerBounds, AMovieOfHugeBitmapsGetsTheRunnersImageBudget)
{
    test_support::LogCapture ui{db::_UI__ID};
    gmvhost::MountedFolder folder;
    ASSERT_TRUE(folder.Ok());
    // Twelve lossless bitmaps of 4096 x 4096 in a format without pixels,
    // each made a blank image of 48 MiB: the default budget of 256 MiB,
    // the headless runner's too, takes five.
    swfasm::Movie m = GameMovie();
    for (uint16_t id = 1; id <= 12; ++id) {
        swfasm::Bytes b;
        swfasm::U16(b, id);
        swfasm::U8(b, 0);
        swfasm::U16(b, 4096);
        swfasm::U16(b, 4096);
        b.resize(b.size() + 4096u * 4096u * 4u / 1000u, 0);  // what a tag of that image could hold
        m.Tag(20, b);
    }
    m.ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    folder.Write("ui/bitmaps.gmv", GameFile(m));

    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/bitmaps.gmv");
    ASSERT_TRUE(view);
    EXPECT_EQ(ui.Count("refused"), 7);
    EXPECT_EQ(ui.Count("bitmap 6 of 4096 x 4096 pixels refused"), 1);
    view = nullptr;
    manager.Finalize();
}

TEST(GMvManagerBounds, MoviesGetTheMemoryLimitTheGameSets)
{
    test_support::LogCapture ui{db::_UI__ID};
    gmvhost::MountedFolder folder;
    ASSERT_TRUE(folder.Ok());
    // 0 ms intervals that each set another: the timers double every frame.
    swfasm::Movie m = GameMovie();
    m.Actions("function f { push 0, 'f'; getvariable; push 2, 'setInterval'; callfunction; pop }\n"
              "push 0, 'f'; getvariable; push 2, 'setInterval'; callfunction; pop")
        .ShowFrame();
    m.Actions("stop").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    folder.Write("ui/timers.gmv", GameFile(m));

    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    EXPECT_TRUE(manager.SetMovieMemoryLimit(4095));
    EXPECT_TRUE(manager.SetMovieMemoryLimit(8));
    // Sizes the heap's limit cannot hold are refused, and 8 MiB stays.
    for (int mib : {0, -1, 4096}) {
        EXPECT_FALSE(manager.SetMovieMemoryLimit(mib)) << mib;
        EXPECT_EQ(ui.Count("limit of " + std::to_string(mib) + " MiB is out of range (1 to 4095); 8 MiB kept"), 1);
    }
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/timers.gmv");
    ASSERT_TRUE(view);
    for (int frame = 0; frame < 30; ++frame) view->Advance(1.0f / 30, 0);
    EXPECT_EQ(ui.Count("memory passed its limit of 8388608 bytes; its scripts are stopped"), 1);
    view = nullptr;
    manager.Finalize();
}

// The movie's clock, moved by the test.
class TestClock : public GMvMovieView::Clock {
public:
    uint64_t GetTicks() override { return Micros; }
    uint64_t GetProfileTicks() override { return Micros; }
    uint64_t Micros = 0;
};

size_t BytesOf(const test_support::LogCapture& log)
{
    size_t bytes = 0;
    for (const std::string& line : log.Lines()) bytes += line.size();
    return bytes;
}

// A movie whose load logs thousands of lines and whose every frame logs
// hundreds of new ones and asks the game for as many unknown host commands,
// sounds and screen events. The lines reach the game's log files as the
// captures see them, time and thread in front: the first minute of the
// movie's clock writes at most 16 KiB, each later one 4 KiB and the line
// counting what it held back. (The stamps were not charged: 16 KiB of text
// wrote about 26 KB.)
TEST(GMvManagerBounds, AFloodingMovieWritesItsFirstCapThenAFewKilobytesAMinute)
{
    test_support::LogCapture ui{db::_UI__ID};
    test_support::LogCapture game{db::GAME_ID};
    gmvhost::MountedFolder folder;
    ASSERT_TRUE(folder.Ok());
    swfasm::Movie m = GameMovie();
    hostile::LoadFloodTags(m, 6000);
    hostile::FloodFrames(m, 300, true);
    ASSERT_EQ(m.AsmError, "");
    folder.Write("ui/flood.gmv", GameFile(m));

    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    GPtr<UI::ExternalInterfaceHandler> calls =
        GPtr<UI::ExternalInterfaceHandler>::Adopt(new UI::ExternalInterfaceHandler(nullptr, nullptr));
    const size_t before = BytesOf(ui) + BytesOf(game);
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/flood.gmv", calls.GetPtr());
    ASSERT_TRUE(view);
    TestClock clock;
    view->SetClock(&clock);
    // Two seconds at 30 frames a second, then a frame every 6 s for four
    // minutes, each ending one.
    for (int frame = 0; frame < 60; ++frame, clock.Micros += 1000000 / 30) view->Advance(1.0f / 30, 0);
    const size_t firstMinute = BytesOf(ui) + BytesOf(game) - before;
    EXPECT_LE(firstMinute, 16384u);
    EXPECT_GT(firstMinute, 16384u - 1024u);
    for (int frame = 0; frame < 40; ++frame) {
        clock.Micros += 6000000;
        view->Advance(1.0f / 30, 0);
    }
    const size_t held = size_t(ui.Count("more error lines held back over the last"));
    EXPECT_EQ(held, 4u);
    EXPECT_LE(BytesOf(ui) + BytesOf(game) - before, 16384u + 4 * 4096u + held * 128u);
    // The game's requests took their share of the movie's lines.
    EXPECT_GT(ui.Count("FSCommand ignored: 'flood"), 0);
    EXPECT_GT(ui.Count("UI: external call 'screenevent' with no screen"), 0);
    EXPECT_GT(ui.Count("UI: no UI sound named 'x"), 0);
    view = nullptr;
    calls = nullptr;
    manager.Finalize();
}

// A movie asking every frame for files the game's opener refuses: only the
// load's own lines, through the movie's limiter, tell of them, so the log
// grows by the first minute's cap at most, and the room past it that lines
// of failed loads may take. (The opener wrote each refusal straight to the
// game's log.)
TEST(GMvManagerBounds, RefusedFileNamesAMovieAsksForPassItsLimiter)
{
    test_support::LogCapture ui{db::_UI__ID};
    gmvhost::MountedFolder folder;
    ASSERT_TRUE(folder.Ok());
    swfasm::Movie m = GameMovie();
    m.Actions("push 'k', 0; setvariable\n"
              "push 'onEnterFrame'; function - {\n"
              " push 0; storeregister 1; pop\n"
              " next: push 'gone..', 'k'; getvariable; add2; push '_level', r1; push 20; modulo; push 1; add2;"
              " add2; geturl2 0\n"
              " push 'k', 'k'; getvariable; push 1; add2; setvariable\n"
              " push r1, 1; add2; storeregister 1; push 200; less2; if next }\n"
              "setvariable")
        .ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    folder.Write("ui/names.gmv", GameFile(m));

    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    const size_t before = BytesOf(ui);
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/names.gmv");
    ASSERT_TRUE(view);
    for (int frame = 0; frame < 30; ++frame) view->Advance(1.0f / 30, 0);
    EXPECT_GT(ui.Count("GMvLoader failed to open \"ui/gone.."), 0);
    EXPECT_LE(BytesOf(ui) - before, 16384u + GMvRepeatLimitLog::FailureReserveBytes);
    view = nullptr;
    manager.Finalize();
}

}  // namespace
