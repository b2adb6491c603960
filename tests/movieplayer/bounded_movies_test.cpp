// What a hostile or broken movie can ask of the player, each played through
// CreateMovie and Advance with a movie from the tests' own assembler: the
// player bounds its work and memory, logs why, and never crashes or hangs.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "movieplayer/authored_movie_forms.h"
#include "movieplayer/hostclasses/shared_object.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/static_text_tags.h"
#include "support/build_overhead.h"
#include "support/hostile_movies.h"
#include "support/swf_asm.h"
#include "tests/support/sibling_program.h"

namespace {

using Lines = std::vector<std::string>;
using swfasm::Bytes;

// This process's peak resident size since the last StartPeak, in MiB.
long PeakMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

// Measures this process's peak afresh from its size now, which it gives in
// MiB. The peak kept since the process started would hide any growth below
// what an earlier test in the process reached.
long StartPeak()
{
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    EXPECT_TRUE(reset) << "cannot reset the peak resident size";
    return PeakMiB();
}

class BoundedMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }

    // Loads the bytes as a new movie; false (no test failure) when the load
    // is refused.
    bool Load(const Bytes& bytes)
    {
        const std::string name = "bounded" + std::to_string(++Count) + ".swf";
        Opener->Files[name] = bytes;
        Movie = Impl->CreateMovie(name.c_str(), 1);
        return Movie.GetPtr() != nullptr;
    }
    // Loads and makes the root without running a frame.
    void Start(const Bytes& bytes, const GMvMovieDef::MemoryParams& params = GMvMovieDef::MemoryParams())
    {
        ASSERT_TRUE(Load(bytes));
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, false));
        ASSERT_NE(Root.GetPtr(), nullptr);
    }
    // Plays the whole movie from its bytes for a number of frames.
    Lines Play(const Bytes& bytes, int frames = 1)
    {
        Log->Traces.clear();
        Log->Others.clear();
        Start(bytes);
        if (!Root) return {};
        for (int i = 0; i < frames; ++i) Root->Advance(1.0f / 12, 0);
        return Log->Traces;
    }
    GASExecutionGuard& Guard() { return Root->GetGlobalContext()->GetExecutionGuard(); }
    unsigned Count = 0;
};

// Follows the chain of children named c from the clip named top and traces
// how many steps it took.
const char* const CountChain =
    "push 'top'; getvariable; storeregister 1; pop; push 0; storeregister 2; pop\n"
    "next: push r1, 'c'; getmember; storeregister 3; pop\n"
    "push r3; typeof; push 'movieclip'; equals2; not; if done\n"
    "push r3; storeregister 1; pop; push r2, 1; add2; storeregister 2; pop; jump next\n"
    "done: push r2; trace";

TEST_F(BoundedMovies, ClipsThatPlaceThemselvesNestOnlyToTheCap)
{
    // Clips nest 256 deep with the root: top and 254 more under it.
    struct Row {
        const char* what;
        bool throughAnother;
    };
    for (const Row& row : {Row{"itself", false}, Row{"through another clip", true}}) {
        swfasm::Movie m(6);
        swfasm::Timeline one, two;
        one.Place(1, row.throughAnother ? 2 : 1, "c").ShowFrame();
        two.Place(1, 1, "c").ShowFrame();
        m.Sprite(1, one);
        if (row.throughAnother) m.Sprite(2, two);
        m.Place(1, 1, "top").Actions(CountChain).ShowFrame();
        ASSERT_EQ(m.AsmError, "");
        EXPECT_EQ(Play(m.Finish()), Lines{"254"}) << row.what;
        EXPECT_EQ(Logged("nest 256 deep"), 1u) << row.what << "\n" << Others();
    }
}

TEST_F(BoundedMovies, PlacementsOntoAnOccupiedDepthWithoutTheMoveFlagAreIgnored)
{
    const char* const check =
        "push 'a'; getvariable; typeof; trace; push 'b'; getvariable; typeof; trace;"
        "push 'a'; getvariable; push '_name'; getmember; trace";
    swfasm::Timeline empty;
    empty.ShowFrame();

    // On the root's timeline.
    swfasm::Movie root(6);
    root.Sprite(1, empty).Sprite(2, empty);
    root.Place(1, 1, "a").Place(1, 2, "b").Actions(check).ShowFrame();
    ASSERT_EQ(root.AsmError, "");
    EXPECT_EQ(Play(root.Finish()), (Lines{"movieclip", "undefined", "a"}));

    // On a clip's timeline, the second placement one frame later, while the
    // clip goes on playing over both frames.
    swfasm::Movie nested(6);
    swfasm::Timeline box;
    box.Place(1, 1, "a").ShowFrame().Place(1, 2, "b").Actions(check).ShowFrame();
    nested.Sprite(1, empty).Sprite(2, empty).Sprite(3, box);
    nested.Place(1, 3, "box").ShowFrame();
    ASSERT_EQ(nested.AsmError, "");
    // Each time the clip passes its second frame, looping included.
    const Lines trace = Play(nested.Finish(), 4);
    ASSERT_FALSE(trace.empty());
    for (size_t i = 0; i < trace.size(); i += 3)
        EXPECT_EQ(Lines(trace.begin() + long(i), trace.begin() + long(std::min(i + 3, trace.size()))),
                  (Lines{"movieclip", "undefined", "a"}));
}

// Two frames whose scripts send the playhead to each other and then spin.
Bytes PingPongMovie()
{
    swfasm::Movie m(6);
    m.Actions("gotoframe 1; play; spin: jump spin").ShowFrame();
    m.Actions("gotoframe 0; play; spin: jump spin").ShowFrame();
    EXPECT_EQ(m.AsmError, "");
    return m.Finish();
}

TEST_F(BoundedMovies, FramesWhoseScriptsKeepQueuingEachOtherEndWithOneLine)
{
    Start(PingPongMovie());
    Guard().Budget = 1000;
    Guard().FrameBudget = 10000;
    for (int frame = 1; frame <= 3; ++frame) {
        Root->Advance(1.0f / 12, 0);
        EXPECT_EQ(Logged("scripts of one frame ran 10000 actions"), size_t(frame)) << Others();
    }
    // Each spinning script stops at its own budget; the frame holds ten of them.
    EXPECT_LE(Logged("script ran 1000 actions"), 30u);
}

TEST_F(BoundedMovies, AHostsFrameBudgetSpentFrameAfterFrameStopsTheScriptsOnce)
{
    Start(PingPongMovie());
    Root->SetScriptFrameBudget(3000, 4);
    for (int frame = 1; frame <= 7; ++frame) Root->Advance(1.0f / 12, 0);
    // One line a frame, the frame's own, until the fourth Advance in a row
    // stops the scripts for good (the first Advance plays two frames).
    const size_t lines = Logged("scripts of one frame ran 3000 actions");
    EXPECT_GE(lines, 4u) << Others();
    EXPECT_LE(lines, 5u) << Others();
    for (int frame = 1; frame <= 3; ++frame) Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("scripts of one frame ran 3000 actions"), lines) << Others();
    EXPECT_EQ(Logged("script ran"), 0u) << Others();
    EXPECT_EQ(Logged("the movie's scripts spent their frame budget of 3000 actions 4 frames in a row; they are "
                     "stopped"),
              1u)
        << Others();
    EXPECT_TRUE(Guard().Stopped);
}

TEST_F(BoundedMovies, TheDefaultFrameBudgetEndsAFrameOfEndlessScripts)
{
    Start(PingPongMovie());
    Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("scripts of one frame ran"), 1u) << Others();
    EXPECT_EQ(Logged("script ran"), 2u) << Others();
}

TEST_F(BoundedMovies, RecursionStoppedAtTheCallLimitIsLoggedOncePerScript)
{
    swfasm::Movie m(6);
    const char* const recurse =
        "function f { push 0, 'f'; callfunction; return }\n"
        "push 0, 'f'; callfunction; pop";
    m.Actions(recurse).Actions(recurse).ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    Play(m.Finish());
    EXPECT_EQ(Logged("script calls nested 255 deep"), 2u) << Others();
}

TEST_F(BoundedMovies, AnErrorRepeatedInOneFrameIsLoggedAFewTimesThenCounted)
{
    // The first Advance fails 1,000 times, the second three times: the
    // count belongs to the Advance that made it.
    auto failing = [](int times) {
        return "push 0; storeregister 1; pop\n"
               "next: push '', 99; getproperty; pop\n"
               "push r1, 1; add2; storeregister 1; push " +
               std::to_string(times) + "; less2; if next";
    };
    swfasm::Movie m(6);
    m.Actions(failing(1000).c_str()).ShowFrame();
    m.ShowFrame();  // the first Advance plays two frames
    m.Actions(failing(3).c_str()).Actions("stop").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    Play(m.Finish());
    EXPECT_EQ(Logged("Invalid GetProperty query, property number 99"), 11u) << Others();
    EXPECT_EQ(Logged("Invalid GetProperty query, property number 99 ... repeated 1000 times"), 1u) << Others();
    Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("Invalid GetProperty query, property number 99"), 14u) << Others();
    EXPECT_EQ(Logged("repeated"), 1u) << Others();
}

TEST_F(BoundedMovies, EscapeAndUnescapeRoundTripLongText)
{
    // 3 x 2^16 characters, each space escaped to three.
    const char* const program =
        "push 's', 'a b'; setvariable; push 16; storeregister 1; pop\n"
        "grow: push 's', 's'; getvariable; push 's'; getvariable; add2; setvariable\n"
        "push r1, 1; subtract; storeregister 1; push 0; greater; if grow\n"
        "push 's'; getvariable; push 1, 'escape'; callfunction; storeregister 2; stringlength; trace\n"
        "push r2, 1, 'unescape'; callfunction; push 's'; getvariable; equals2; trace\n"
        "push 'a%2'; push 1, 'unescape'; callfunction; trace\n"
        "push '%41%zz%42+'; push 1, 'unescape'; callfunction; trace\n"
        "push '\xC3\xA9-_.!~*'; push 1, 'escape'; callfunction; trace";
    std::string error;
    const Bytes bytes = swfasm::ProgramMovie(program, 6, &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(Play(bytes), (Lines{"327680", "true", "a", "AB+", "%C3%A9%2D%5F%2E%21%7E%2A"}));
}

TEST_F(BoundedMovies, ASpriteLengthPastTheFileIsBoundedByWhatRemains)
{
    // A sprite whose tag claims 0xFFFFFFFF bytes holds the rest of the file.
    Bytes file = {'F', 'W', 'S', 6};
    Bytes body = swfasm::Rect(0, 11000, 0, 8000);
    swfasm::U16(body, 12 << 8);
    swfasm::U16(body, 1);
    swfasm::U16(body, (39 << 6) | 0x3F);
    swfasm::U32(body, 0xFFFFFFFFu);
    swfasm::U16(body, 1);  // id
    swfasm::U16(body, 1);  // frames
    swfasm::U16(body, 1 << 6);  // ShowFrame
    swfasm::U16(body, 0);  // End
    swfasm::U32(file, uint32_t(body.size() + 8));
    file.insert(file.end(), body.begin(), body.end());
    Log->Others.clear();
    Load(file);
    EXPECT_EQ(Logged("sprite 1's tag runs past the end of the file (only 8 bytes remain)"), 1u) << Others();
}

TEST_F(BoundedMovies, FilesThatEndInsideTheirHeaderAreRefused)
{
    struct Row {
        const char* what;
        Bytes bytes;
    };
    const Row rows[] = {
        {"the signature alone", {'F', 'W', 'S'}},
        {"eight bytes, length 8", {'F', 'W', 'S', 6, 8, 0, 0, 0}},
        {"a compressed header with no body", {'C', 'W', 'S', 6, 100, 0, 0, 0}},
        {"a compressed header with half a zlib header", {'C', 'W', 'S', 6, 100, 0, 0, 0, 0x78}},
        {"a rectangle cut short", {'F', 'W', 'S', 6, 10, 0, 0, 0, 0x78, 0}},
    };
    for (const Row& row : rows) {
        Log->Others.clear();
        EXPECT_FALSE(Load(row.bytes)) << row.what;
        EXPECT_EQ(Logged("ends inside its header"), 1u) << row.what << "\n" << Others();
    }
}

TEST_F(BoundedMovies, AMovieHoldingFewerFramesThanItsHeaderPlaysThoseItHolds)
{
    swfasm::Movie m(6);
    m.Actions("push 'one'; trace; push '_totalframes'; getvariable; trace").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    EXPECT_EQ(Play(m.Finish(2), 3), (Lines{"one", "1"}));
    EXPECT_EQ(Logged("holds 1 of the 2 frames its header declares"), 1u) << Others();
}

TEST_F(BoundedMovies, EndlessObjectCreationStopsAtTheHeapLimit)
{
    // Each frame's script makes objects until its budget ends it; the
    // objects stay reachable, so only the heap limit ends the growth.
    const char* const program =
        "grow: push 'o', 'n', 'o'; getvariable; push 1; initobject; setvariable\n"
        "push 0, 'Object'; newobject; push 1, 'a'; getvariable; push 'push'; callmethod; pop; jump grow";
    swfasm::Movie m(6);
    m.Actions("push 'a', 0, 'Array'; newobject; setvariable").ShowFrame();
    m.Actions(program).Actions("push 'unreached'; trace").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    GMvMovieDef::MemoryParams params;
    params.Desc.Limit = 8u << 20;
    const long before = StartPeak();
    Start(m.Finish(), params);
    for (int frame = 0; frame < 12; ++frame) Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("memory passed its limit of 8388608 bytes; its scripts are stopped"), 1u) << Others();
    EXPECT_EQ(Log->Traces, Lines{});
    // Far below what twelve frames of unbounded creation take.
    EXPECT_LT(PeakMiB() - before, 1024) << "peak resident MiB grew";
}

// DefineBitsLossless tags of 32-bit pixels (decoded to 24), all zero,
// sharing one zlib stream; or of a format without pixels, whose image is
// made blank, padded so that its size is within what the tag could hold.
class LosslessBitmaps {
public:
    LosslessBitmaps(unsigned w, unsigned h, bool blank = false) : W(w), H(h), Format(blank ? 0 : 5)
    {
        if (blank) {
            Packed.assign(size_t(w) * h * 4 / 1000, 0);
            return;
        }
        const std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
        uLongf size = compressBound(uLong(pixels.size()));
        Packed.resize(size);
        EXPECT_EQ(compress2(Packed.data(), &size, pixels.data(), uLong(pixels.size()), 1), Z_OK);
        Packed.resize(size);
    }
    void Define(swfasm::Timeline& t, uint16_t id) const
    {
        Bytes b;
        swfasm::U16(b, id);
        swfasm::U8(b, Format);
        swfasm::U16(b, W);
        swfasm::U16(b, H);
        b.insert(b.end(), Packed.begin(), Packed.end());
        t.Tag(20, b);
    }

private:
    unsigned W, H, Format;
    Bytes Packed;
};

TEST_F(BoundedMovies, BitmapsPastTheMoviesImageBudgetAreRefused)
{
    const LosslessBitmaps bitmaps(512, 512);  // 768 KiB decoded each
    swfasm::Movie m(6);
    for (uint16_t id = 1; id <= 4; ++id) bitmaps.Define(m, id);
    m.ShowFrame();
    Impl->SetImageMemoryBudget(2u << 20);
    Log->Others.clear();
    ASSERT_TRUE(Load(m.Finish()));
    EXPECT_EQ(Logged("refused"), 2u) << Others();
    EXPECT_EQ(Logged("bitmap 3 of 512 x 512 pixels refused"), 1u) << Others();
    EXPECT_EQ(Logged("bitmap 4 of 512 x 512 pixels refused"), 1u) << Others();
}

TEST_F(BoundedMovies, TheDefaultImageBudgetBoundsAMovieOfHugeBitmaps)
{
    // Twelve bitmaps of 48 MiB each from a file under 1 MiB: the
    // default budget of 256 MiB takes five.
    const LosslessBitmaps bitmaps(4096, 4096, true);
    swfasm::Movie m(6);
    for (uint16_t id = 1; id <= 12; ++id) bitmaps.Define(m, id);
    m.ShowFrame();
    Log->Others.clear();
    const long before = StartPeak();
    ASSERT_TRUE(Load(m.Finish()));
    EXPECT_EQ(Logged("refused"), 7u) << Others();
    EXPECT_EQ(Logged("bitmap 6 of 4096 x 4096 pixels refused"), 1u) << Others();
    EXPECT_LT(PeakMiB() - before, 256 + 64) << "peak resident MiB grew";
}

TEST_F(BoundedMovies, EndlessClipCreationEndsAtTheBudgetAndTheClipsAreFound)
{
    // for (;;) _root.createEmptyMovieClip("m" + i, i++), then a later frame
    // finds clips by name among the thousands made.
    swfasm::Movie m(6);
    m.Actions("push 0; storeregister 1; pop\n"
              "next: push r1, 'm', r1; add2; push 2, '_root'; getvariable; push 'createEmptyMovieClip'; "
              "callmethod; pop; push r1, 1; add2; storeregister 1; pop; jump next")
        .ShowFrame();
    m.Actions("push 'm0'; getvariable; push '_name'; getmember; trace\n"
              "push 0, 'm2000'; getvariable; push 'getDepth'; callmethod; trace\n"
              "push 'm4000'; getvariable; typeof; trace\n"
              "push 'm9999999'; getvariable; typeof; trace; stop")
        .ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    Log->Traces.clear();
    Log->Others.clear();
    Start(m.Finish());
    // About 12 actions a clip and 64 actions' worth for making it: some
    // 2,600 clips.
    Guard().Budget = 200000;
    for (int frame = 0; frame < 2; ++frame) Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("script ran 200000 actions without finishing"), 1u) << Others();
    // Unpaid, the loop would have made m4000 too.
    EXPECT_EQ(Log->Traces, (Lines{"m0", "2000", "undefined", "undefined"}));
}

TEST_F(BoundedMovies, EndlessClipCreationWithoutABudgetStopsAtTheHeapLimit)
{
    // No action budget: only the movie's memory limit can end the loop, so
    // every clip must count against it. The movie plays on afterwards.
    swfasm::Movie m(6);
    m.Actions("push 0; storeregister 1; pop\n"
              "next: push r1, 'm', r1; add2; push 2, '_root'; getvariable; push 'createEmptyMovieClip'; "
              "callmethod; pop; push r1, 1; add2; storeregister 1; pop; jump next")
        .ShowFrame();
    m.Actions("push 'unreached'; trace").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    GMvMovieDef::MemoryParams params;
    params.Desc.Limit = 8u << 20;
    const long before = StartPeak();
    Start(m.Finish(), params);
    Guard().Budget = 0;
    Guard().FrameBudget = 0;
    for (int frame = 0; frame < 3; ++frame) Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("memory passed its limit of 8388608 bytes; its scripts are stopped"), 1u) << Others();
    EXPECT_EQ(Log->Traces, Lines{});
    EXPECT_LT(PeakMiB() - before, 256) << "peak resident MiB grew";
}

TEST_F(BoundedMovies, ShapeHitTestsInALoopPayForTheEdgesTheyWalk)
{
    // A filled zigzag of 10,000 edges drawn on the root; each shape-flag
    // hitTest inside its bounds walks them all, at a new point each time.
    swfasm::Movie m(8);
    m.Actions("push 16711680, 1, '_root'; getvariable; push 'beginFill'; callmethod; pop\n"
              "push 100, 0, 2, '_root'; getvariable; push 'moveTo'; callmethod; pop\n"
              "push 0; storeregister 1; pop\n"
              "edge: push r1, 2; modulo; push 10; multiply; push 100; add2; push r1, 25; divide\n"
              "push 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
              "push r1, 1; add2; storeregister 1; push 10000; less2; if edge\n"
              "push 300, 400, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
              "push 300, 0, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
              "push 0, '_root'; getvariable; push 'endFill'; callmethod; pop")
        .ShowFrame();
    m.Actions("push 'n', 0; setvariable\n"
              "test: push 1, 'n'; getvariable; push 101; modulo; push 150; add2; push 'n'; getvariable; "
              "push 397; modulo; push 3, '_root'; getvariable; push 'hitTest'; callmethod; pop\n"
              "push 'n', 'n'; getvariable; push 1; add2; setvariable; jump test")
        .ShowFrame();
    m.Actions("push 'n'; getvariable; trace; push 1, 200, 20, 3, '_root'; getvariable; push 'hitTest'; "
              "callmethod; trace; stop")
        .ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    Start(m.Finish());
    Guard().Budget = 1000000;
    for (int frame = 0; frame < 3; ++frame) Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("script ran 1000000 actions without finishing"), 1u) << Others();
    ASSERT_EQ(Log->Traces.size(), 2u) << Others();
    // 625 actions a call at 16 edges an action; unpaid, some 40,000 calls.
    const int calls = std::stoi(Log->Traces[0]);
    EXPECT_GT(calls, 500);
    EXPECT_LT(calls, 2000);
    EXPECT_EQ(Log->Traces[1], "true");
}

// A frame that runs setup, then repeats turn until its budget of 250,000
// actions stops it: the turns it ran, or -1 (a test failure) when it did
// not stop with the budget's one line. The player has its text fields and
// fonts, as the game's has.
class BoundedLoops : public BoundedMovies {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Log = GPtr<MovieTraceLog>::Adopt(new MovieTraceLog);
        Opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>(Opener.GetPtr());
        config.Log = GPtr<GMvLog>(Log.GetPtr());
        Player = GMvCreatePlayerLoader(config);
        ASSERT_TRUE(Player);
        Impl = GPtr<GMvLoaderImpl>(Player->GetLoaderImpl());
        Lib = GPtr<GMvResourceLib>(Player->GetResourceLib());
    }
    int TurnsWithinBudget(const std::string& setup, const char* turn, const char* what)
    {
        swfasm::Movie m(8);
        m.Actions(setup + "\npush 'n', 0; setvariable\nturn: " + turn +
                  "\npush 'n', 'n'; getvariable; push 1; add2; setvariable; jump turn")
            .ShowFrame();
        m.Actions("push 'n'; getvariable; trace; stop").ShowFrame();
        EXPECT_EQ(m.AsmError, "") << what;
        Log->Traces.clear();
        Log->Others.clear();
        Root = nullptr;
        Start(m.Finish());
        if (!Root) return -1;
        Guard().Budget = 250000;
        for (int frame = 0; frame < 2; ++frame) Root->Advance(1.0f / 12, 0);
        // Stopped by its actions or by its strings' bytes, one line either way.
        EXPECT_EQ(Logged("budget of 250000 actions") + Logged("ran 250000 actions"), 1u) << what << "\n" << Others();
        EXPECT_EQ(Log->Traces.size(), 1u) << what << "\n" << Others();
        return Log->Traces.size() == 1 ? std::stoi(Log->Traces[0]) : -1;
    }
};

// Loops that hand a text field its whole text, read it back, restyle it
// or have it laid out, or parse text, each turn over 4 Ki characters:
// the budget pays for every character, so few turns run where, paying
// only for the strings made, thousands did.
TEST_F(BoundedLoops, TextFieldLoopsPayForTheCharactersTheyProcess)
{
    const char* const prologue =
        "push 0, 0, 100, 100, 1, 't', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n"
        "push 't'; getvariable; push 'multiline', true; setmember\n"
        "push 't'; getvariable; push 'wordWrap', true; setmember\n"
        "push 's', 'ab cd\\nef'; setvariable; push 0; storeregister 1; pop\n"
        "grow: push 's', 's'; getvariable; push 's'; getvariable; add2; setvariable\n"
        "push r1, 1; add2; storeregister 1; push 9; less2; if grow\n"
        "push 'tf', 0, 'TextFormat'; newobject; setvariable\n";
    struct Row {
        const char* what;
        const char* setup;
        const char* turn;
        int most;  // about twice the turns that paying allows
    };
    const Row rows[] = {
        {"text set and measured", "",
         "push 't'; getvariable; push 'text', 's'; getvariable; setmember\n"
         "push 't'; getvariable; push 'textWidth'; getmember; pop",
         60},
        {"text read back", "push 't'; getvariable; push 'text', 's'; getvariable; setmember",
         "push 't'; getvariable; push 'text'; getmember; pop", 120},
        {"text joined onto itself", "",
         "push 't'; getvariable; push 'text'; push 't'; getvariable; push 'text'; getmember; "
         "push 's'; getvariable; add2; setmember",
         12},
        {"HTML set and read back", "push 't'; getvariable; push 'html', true; setmember",
         "push 't'; getvariable; push 'htmlText', 's'; getvariable; setmember\n"
         "push 't'; getvariable; push 'htmlText'; getmember; pop",
         12},
        {"selection replaced before the text",
         "push 't'; getvariable; push 'type', 'input'; setmember\n"
         "push 't'; getvariable; push 'text', 's'; getvariable; setmember",
         "push '-', 1, 't'; getvariable; push 'replaceSel'; callmethod; pop", 60},
        {"text restyled and its format read",
         "push 't'; getvariable; push 'text', 's'; getvariable; setmember",
         "push 'tf'; getvariable; push 4096, 0, 3, 't'; getvariable; push 'setTextFormat'; callmethod; pop\n"
         "push 4096, 0, 2, 't'; getvariable; push 'getTextFormat'; callmethod; pop",
         60},
        {"text measured by a format", "",
         "push 's'; getvariable; push 1, 'tf'; getvariable; push 'getTextExtent'; callmethod; pop", 60},
        {"text decoded as variables", "push 'lv', 0, 'LoadVars'; newobject; setvariable",
         "push 's'; getvariable; push 1, 'lv'; getvariable; push 'decode'; callmethod; pop", 120},
        {"variables written out as text",
         "push 'lv', 0, 'LoadVars'; newobject; setvariable; push 0; storeregister 1; pop\n"
         "fill: push 'lv'; getvariable; push r1, 'ab cd'; setmember\n"
         "push r1, 1; add2; storeregister 1; push 512; less2; if fill",
         "push 0, 'lv'; getvariable; push 'toString'; callmethod; pop", 100},
        {"text parsed as a style sheet",
         "push 'css', 0, 'TextField'; getvariable; push 'StyleSheet'; newmethod; setvariable",
         "push 's'; getvariable; push 1, 'css'; getvariable; push 'parseCSS'; callmethod; pop", 120},
    };
    for (const Row& row : rows) {
        const int turns = TurnsWithinBudget(std::string(prologue) + row.setup, row.turn, row.what);
        EXPECT_GE(turns, row.most / 8) << row.what;
        EXPECT_LE(turns, row.most) << row.what;
    }
}

// Array calls that move, reverse, sort or convert many elements in one go
// pay for each: the loop stops after few calls, or within the first one
// for a conversion that would branch without end.
TEST_F(BoundedLoops, ArrayLoopsPayForTheElementsTheyWalk)
{
    const char* const numbers = "push 'a', 0; initarray; setvariable; push 0; storeregister 1; pop\n"
                                "fill: push r1, 1, 'a'; getvariable; push 'push'; callmethod; pop\n"
                                "push r1, 1; add2; storeregister 1; push 4096; less2; if fill";
    const char* const holes = "push 'a', 65536, 1, 'Array'; newobject; setvariable";
    struct Row {
        const char* what;
        const char* setup;
        const char* turn;
        int least, most;
    };
    const Row rows[] = {
        {"reversed", holes, "push 0, 'a'; getvariable; push 'reverse'; callmethod; pop", 20, 120},
        {"an element put before the others and taken again", holes,
         "push 1, 1, 'a'; getvariable; push 'unshift'; callmethod; pop\n"
         "push 0, 'a'; getvariable; push 'shift'; callmethod; pop",
         10, 60},
        {"spliced at the start", holes, "push 7, 1, 0, 3, 'a'; getvariable; push 'splice'; callmethod; pop", 10, 60},
        {"sorted as text", numbers, "push 0, 'a'; getvariable; push 'sort'; callmethod; pop", 1, 10},
        {"sorted as numbers", numbers, "push 16, 1, 'a'; getvariable; push 'sort'; callmethod; pop", 4, 80},
        {"joined", numbers, "push 0, 'a'; getvariable; push 'join'; callmethod; pop", 10, 100},
        {"holding itself, made text",
         "push 'a', 0; initarray; setvariable; push 'a'; getvariable; push 1, 'a'; getvariable; "
         "push 'push'; callmethod; pop",
         "push 0, 'a'; getvariable; push 'toString'; callmethod; pop", 200, 2000},
        {"holding itself twice, joined",
         "push 'a', 0; initarray; setvariable; push 'a'; getvariable; push 'a'; getvariable; "
         "push 2, 'a'; getvariable; push 'push'; callmethod; pop",
         "push 0, 'a'; getvariable; push 'join'; callmethod; pop", 0, 0},
    };
    for (const Row& row : rows) {
        const int turns = TurnsWithinBudget(row.setup, row.turn, row.what);
        EXPECT_GE(turns, row.least) << row.what;
        EXPECT_LE(turns, row.most) << row.what;
    }
}

// A store that keeps nothing: a flush walks the data all the same.
class DiscardingStore : public GMvSharedObjectStorage {
public:
    class Writer : public GMvSharedObjectVisitor {
    public:
        void Begin() override {}
        void PushObject(const GString&) override {}
        void PushArray(const GString&) override {}
        void AddProperty(const GString&, const GString&, GMvValue::ValueType) override {}
        void PopObject() override {}
        void PopArray() override {}
        void End() override {}
    };
    bool ReadObject(const GString&, const GString&, GMvSharedObjectVisitor* loader, GMvFileOpenerBase*) override
    {
        loader->Begin();
        loader->End();
        return true;
    }
    GMvSharedObjectVisitor* OpenObjectWriter(const GString&, const GString&, GMvFileOpenerBase*) override
    {
        return new Writer;
    }
};

// Measuring or writing out a shared object's 4 Ki members pays for each.
TEST_F(BoundedLoops, SharedObjectLoopsPayForTheMembersTheyWalk)
{
    GPtr<DiscardingStore> store = GPtr<DiscardingStore>::Adopt(new DiscardingStore);
    Impl->SetState(GMvSharedObjectStorage::StateTypeNumber, store.GetPtr());
    const char* const setup =
        "push 'so', 'big', 1, 'SharedObject'; getvariable; push 'getLocal'; callmethod; setvariable\n"
        "push 'd', 'so'; getvariable; push 'data'; getmember; setvariable; push 0; storeregister 1; pop\n"
        "fill: push 'd'; getvariable; push r1, r1; setmember\n"
        "push r1, 1; add2; storeregister 1; push 4096; less2; if fill";
    for (const char* method : {"getSize", "flush"}) {
        const std::string turn = std::string("push 0, 'so'; getvariable; push '") + method + "'; callmethod; pop";
        const int turns = TurnsWithinBudget(setup, turn.c_str(), method);
        EXPECT_GE(turns, 10) << method;
        EXPECT_LE(turns, 100) << method;
    }
}

// With the host classes (interval timers) too.
class BoundedHostMovies : public BoundedMovies {
protected:
    void SetUp() override { OpenRunner(&GMvHostClassTable()); }
};

// 0 ms intervals that each set another: the timers double every frame.
Bytes DoublingIntervalsMovie()
{
    swfasm::Movie intervals(6);
    intervals.Actions("function f { push 0, 'f'; getvariable; push 2, 'setInterval'; callfunction; pop }\n"
                      "push 0, 'f'; getvariable; push 2, 'setInterval'; callfunction; pop")
        .ShowFrame();
    intervals.Actions("stop").ShowFrame();
    EXPECT_EQ(intervals.AsmError, "");
    return intervals.Finish();
}

TEST_F(BoundedHostMovies, IntervalsThatSetIntervalsStopAtTheHeapLimit)
{
    // Each 0 ms interval sets another when it fires: the timers double with
    // every Advance until the movie's memory limit refuses them.
    GMvMovieDef::MemoryParams params;
    params.Desc.Limit = 8u << 20;
    const long before = StartPeak();
    Start(DoublingIntervalsMovie(), params);
    for (int frame = 0; frame < 22; ++frame) Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Logged("memory passed its limit of 8388608 bytes; its scripts are stopped"), 1u) << Others();
    EXPECT_LT(PeakMiB() - before, 256) << "peak resident MiB grew";
}

// Played as the game plays its movies, text fields and all, with the
// default limits; traces and error lines collected.
class BoundedPlayerMovies : public GameHeapTest {
protected:
    void TearDown() override
    {
        Loader.reset();
        GameHeapTest::TearDown();
    }
    Lines Play(const Bytes& movie, unsigned frames)
    {
        GMvPlayerConfig config;
        GPtr<moviefixture::MemOpener> opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        opener->Files["m.swf"] = movie;
        config.Opener = GPtr<GMvFileOpenerBase>(opener.GetPtr());
        Loader = GMvCreatePlayerLoader(config);
        EXPECT_TRUE(Loader);
        Lines traces;
        if (!Loader) return traces;
        GMvHeadlessRunParams params;
        params.Frames = frames;
        params.OnTrace = [&traces](const char* line) { traces.push_back(line); };
        params.OnError = [this](const char* line) { Errors.push_back(line); };
        EXPECT_TRUE(GMvRunHeadless(Loader.get(), "m.swf", params));
        Loader.reset();
        return traces;
    }
    size_t Logged(const std::string& text) const
    {
        return size_t(std::count_if(Errors.begin(), Errors.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::string AllErrors() const
    {
        std::string all;
        for (const std::string& line : Errors) all += line + "\n";
        return all;
    }
    std::unique_ptr<GMvPlayerLoader> Loader;
    Lines Errors;
};

TEST_F(BoundedPlayerMovies, AStyleSheetPastTheTextLimitIsRefusedWhole)
{
    // 6 x 2^18 characters of rules, past the 1 Mi limit: false, one line,
    // and none of its styles; a small sheet afterwards still parses.
    swfasm::Movie m(8);
    m.Actions("push 's', 'p{x:1}'; setvariable; push 0; storeregister 1; pop\n"
              "grow: push 's', 's'; getvariable; push 's'; getvariable; add2; setvariable\n"
              "push r1, 1; add2; storeregister 1; push 18; less2; if grow\n"
              "push 'css', 0, 'TextField'; getvariable; push 'StyleSheet'; newmethod; setvariable\n"
              "push 's'; getvariable; push 1, 'css'; getvariable; push 'parseCSS'; callmethod; trace\n"
              "push 0, 'css'; getvariable; push 'getStyleNames'; callmethod; push 'length'; getmember; trace\n"
              "push 'q{kerning:true}', 1, 'css'; getvariable; push 'parseCSS'; callmethod; trace\n"
              "push 0, 'css'; getvariable; push 'getStyleNames'; callmethod; trace; stop")
        .ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    EXPECT_EQ(Play(m.Finish(), 1), (Lines{"false", "0", "true", "q"})) << AllErrors();
    EXPECT_EQ(Logged("longer than 1048576 characters; it is not parsed"), 1u) << AllErrors();
}

TEST_F(BoundedPlayerMovies, ReplacingTextInALoopPaysForTheCharactersItMoves)
{
    // Each call moves 8 Ki characters, an action's worth each: the default
    // budget of ten million actions allows some 1,200 calls, where unpaid
    // it would allow 600,000.
    swfasm::Movie m(8);
    m.Actions("push 100, 100, 0, 0, 1, 't', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n"
              "push 's', 'xxxxxxxx'; setvariable; push 0; storeregister 1; pop\n"
              "grow: push 's', 's'; getvariable; push 's'; getvariable; add2; setvariable\n"
              "push r1, 1; add2; storeregister 1; push 10; less2; if grow\n"
              "push 't'; getvariable; push 'text', 's'; getvariable; setmember; push 'n', 0; setvariable\n"
              "loop: push 'y', 1, 0, 3, 't'; getvariable; push 'replaceText'; callmethod; pop\n"
              "push 'n', 'n'; getvariable; push 1; add2; setvariable; jump loop")
        .ShowFrame();
    m.Actions("push 'n'; getvariable; trace; push 't'; getvariable; push 'length'; getmember; trace; stop")
        .ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    const Lines traces = Play(m.Finish(), 2);
    EXPECT_EQ(Logged("script ran 10000000 actions without finishing"), 1u) << AllErrors();
    ASSERT_EQ(traces.size(), 2u) << AllErrors();
    const int calls = std::stoi(traces[0]);
    EXPECT_GT(calls, 600);
    EXPECT_LT(calls, 1500);
    EXPECT_EQ(traces[1], "8192");
}

TEST_F(BoundedMovies, ChildrenAreFoundByNameAsTheVersionComparesNames)
{
    // Clips made by script, renamed and removed, looked up by name.
    const char* const program =
        "push 1, 'Box', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
        "push 2, 'box', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
        "push 3, 'gone', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
        "push 4, 'old', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
        "push 'old'; getvariable; push '_name', 'renamed'; setmember\n"
        "push 0, 'gone'; getvariable; push 'removeMovieClip'; callmethod; pop\n"
        "push 0, 'box'; getvariable; push 'getDepth'; callmethod; trace\n"
        "push 'BOX'; getvariable; typeof; trace\n"
        "push 'gone'; getvariable; typeof; trace\n"
        "push 'old'; getvariable; typeof; trace\n"
        "push 0, 'renamed'; getvariable; push 'getDepth'; callmethod; trace";
    struct Row {
        unsigned version;
        Lines trace;
    };
    const Row rows[] = {
        // Below 7 names compare without case: the lowest depth answers.
        {6, {"1", "movieclip", "undefined", "undefined", "4"}},
        {7, {"2", "undefined", "undefined", "undefined", "4"}},
    };
    for (const Row& row : rows) {
        std::string error;
        const Bytes bytes = swfasm::ProgramMovie(program, row.version, &error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(Play(bytes), row.trace) << "version " << row.version << "\n" << Others();
    }
}

// A clip's depth by name as a script asks for it, its trace then undefined
// when no clip answers.
std::string DepthOf(const std::string& name)
{
    return "push 0, '" + name + "'; getvariable; push 'getDepth'; callmethod; trace\n";
}

TEST_F(BoundedMovies, NameLookupsFollowRenamesRemovalsSwapsAndDuplicates)
{
    // Forty clips (the name index grows past its first tables), duplicates
    // by case, renames through _name, removals and depth swaps; every
    // lookup answers as the version compares names, the lowest depth first.
    std::string program =
        "push 0; storeregister 1; pop\n"
        "make: push r1, 1; add2; push 'c', r1; add2; push 2, '_root'; getvariable; push 'createEmptyMovieClip'; "
        "callmethod; pop\n"
        "push r1, 1; add2; storeregister 1; push 40; less2; if make\n"
        "push 100, 'Dup', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
        "push 50, 'dup', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
        "push 200, 'DUP', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; storeregister 3; pop\n"
        "push 'c5'; getvariable; push '_name', 'Dup'; setmember\n"
        "push 10; storeregister 1; pop\n"
        "drop: push 0, 'c', r1; add2; getvariable; push 'removeMovieClip'; callmethod; pop\n"
        "push r1, 1; add2; storeregister 1; push 20; less2; if drop\n"
        "push 11, 1, 'c30'; getvariable; push 'swapDepths'; callmethod; pop\n"
        "push 33, 1, 'c31'; getvariable; push 'swapDepths'; callmethod; pop\n"
        "push 'c32'; getvariable; push '_name', 'c10'; setmember\n"
        "push 0; storeregister 1; pop\n"
        "look: push 0, 'c', r1; add2; getvariable; push 'getDepth'; callmethod; trace\n"
        "push r1, 1; add2; storeregister 1; push 40; less2; if look\n";
    program += DepthOf("Dup") + DepthOf("dup") + DepthOf("DUP") + DepthOf("dUP");
    program += "push 0, 'Dup'; getvariable; push 'removeMovieClip'; callmethod; pop\n";
    program += DepthOf("Dup") + DepthOf("dup") + DepthOf("DUP");
    program += "push 2, 1, r3, 'swapDepths'; callmethod; pop\n";
    program += DepthOf("dup") + DepthOf("DUP") + DepthOf("c1");
    program += "push 300, '\xC3\x84rger', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n";
    program += DepthOf("\xC3\xA4rger");

    // c0..c39 stood at depths 1..40; c5 and c32 were renamed (c32, swapped
    // to 32, took the name of the removed c10), c11..c19 removed, c30
    // moved to the free depth 11 and c31 swapped to 33.
    Lines clips;
    for (int i = 0; i < 40; ++i) {
        int depth = i + 1;
        if (i == 5 || i == 32 || (i >= 11 && i <= 19)) depth = 0;
        if (i == 10) depth = 32;
        if (i == 30) depth = 11;
        if (i == 31) depth = 33;
        clips.push_back(depth ? std::to_string(depth) : "undefined");
    }
    auto expect = [&](Lines names) {
        Lines all = clips;
        all.insert(all.end(), names.begin(), names.end());
        return all;
    };
    struct Row {
        unsigned version;
        Lines trace;
    };
    const Row rows[] = {
        // Below 7 every spelling finds the lowest of Dup (the renamed c5 at
        // 6), dup, Dup and DUP; then dup at 50; then DUP swapped to 2.
        {6, expect({"6", "6", "6", "6", "50", "50", "50", "2", "2", "200", "300"})},
        {7, expect({"6", "50", "200", "undefined", "100", "50", "200", "50", "2", "200", "undefined"})},
    };
    for (const Row& row : rows) {
        std::string error;
        const Bytes bytes = swfasm::ProgramMovie(program, row.version, &error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(Play(bytes), row.trace) << "version " << row.version << "\n" << Others();
    }
}

// tools/movie_run, built beside the test program, playing a movie in a
// process of its own: how it exited, what it wrote on the standard output
// and error and its own peak resident size.
struct ToolRun {
    int Status = -1;  // the exit status; -1 when it did not exit normally
    std::string Out, Err;
    long PeakMiB = 0;
    double CpuSeconds = 0;  // user and system time of the run
};

double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A run that takes more CPU than this (in an uninstrumented build's seconds)
// is killed: a hang fails its test instead of holding it up.
constexpr double RunCpuLimitSeconds = 60;

ToolRun RunMovieTool(const std::string& name, const Bytes& movie, std::vector<std::string> args)
{
    ToolRun run;
    const std::string tool = SiblingProgram("movie_run");
    const std::string launcher = SiblingProgram("own_peak");
    EXPECT_FALSE(tool.empty());
    if (tool.empty()) return run;
    const std::string path = testing::TempDir() + "bounded_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    const std::string outPath = path + ".out";
    const std::string errPath = path + ".err";
    const std::string peakPath = path + ".peak";
    // A child's peak starts at what its parent had resident when it forked:
    // forked here, every run would read at least this process's size. The
    // launcher forks it from a small process and reports its peak.
    args.insert(args.begin(), {launcher, peakPath, tool});
    args.push_back(path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child runs with a small sanitizer quarantine: freed blocks held
    // there grow with the work a run does, not with what it keeps. Set in
    // the child's environment alone: this process's sanitizer reads its own.
    std::vector<std::string> vars;
    std::string sanitizer = "ASAN_OPTIONS=quarantine_size_mb=1";
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            sanitizer = std::string(*e) + ":quarantine_size_mb=1";
        else
            vars.emplace_back(*e);
    }
    vars.push_back(sanitizer);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::remove(peakPath.c_str());
    const double cpuBefore = ChildrenCpuSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        const rlim_t limit = rlim_t(RunCpuLimitSeconds * buildoverhead::CpuPerUninstrumentedSecond());
        const rlimit cpu{limit, limit};
        setrlimit(RLIMIT_CPU, &cpu);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    if (pid <= 0) return run;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    run.CpuSeconds = ChildrenCpuSeconds() - cpuBefore;
    long peakKiB = -1;
    std::ifstream(peakPath) >> peakKiB;
    run.PeakMiB = peakKiB / 1024;
    std::ifstream outFile(outPath), errFile(errPath);
    run.Out.assign(std::istreambuf_iterator<char>(outFile), std::istreambuf_iterator<char>());
    run.Err.assign(std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>());
    EXPECT_GE(peakKiB, 0) << "no peak reported for " << name << "\n" << run.Err;
    std::remove(path.c_str());
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    std::remove(peakPath.c_str());
    return run;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Clips made in a frame script's endless loop.
Bytes EndlessClipsMovie()
{
    swfasm::Movie clips(6);
    clips.Actions("push 0; storeregister 1; pop\n"
                  "next: push r1, 'm', r1; add2; push 2, '_root'; getvariable; push 'createEmptyMovieClip'; "
                  "callmethod; pop; push r1, 1; add2; storeregister 1; pop; jump next")
        .ShowFrame();
    clips.Actions("stop").ShowFrame();
    EXPECT_EQ(clips.AsmError, "");
    return clips.Finish();
}

// An onEnterFrame handler drawing the given number of lines a frame into one
// path.
Bytes LinesMovie(int perFrame)
{
    swfasm::Movie lines(8);
    lines.Actions("push 'onEnterFrame'; function - {\n"
                  " push 0; storeregister 1; pop\n"
                  " next: push r1, 7, 2, '_root'; getvariable; push 'lineTo'; callmethod; pop\n"
                  " push r1, 1; add2; storeregister 1; push " +
                  std::to_string(perFrame) +
                  "; less2; if next }\n"
                  "setvariable")
        .ShowFrame();
    EXPECT_EQ(lines.AsmError, "");
    return lines.Finish();
}

// A movie that stops on its first frame.
Bytes IdleMovie()
{
    swfasm::Movie idle(6);
    idle.Actions("stop").ShowFrame();
    EXPECT_EQ(idle.AsmError, "");
    return idle.Finish();
}

// Each run's peak is the child's own: the same whether this process is small
// or has just grown by 256 MiB. (Read by this process's wait4, a run
// reported at least this process's size at the fork, and the limit tests
// compared two such floors.)
TEST(BoundedMovieRuns, AChildsPeakIsItsOwnWhateverThisProcessHolds)
{
    const ToolRun small = RunMovieTool("idle.swf", IdleMovie(), {"--frames", "2"});
    const size_t size = size_t(256) << 20;
    void* const held = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(held, MAP_FAILED);
    std::memset(held, 1, size);  // resident, not only reserved
    const ToolRun large = RunMovieTool("idle.swf", IdleMovie(), {"--frames", "2"});
    munmap(held, size);
    ASSERT_EQ(small.Status, 0) << small.Err;
    ASSERT_EQ(large.Status, 0) << large.Err;
    EXPECT_GT(small.PeakMiB, 0);
    EXPECT_LT(large.PeakMiB - small.PeakMiB, 32)
        << small.PeakMiB << " MiB, then " << large.PeakMiB << " MiB with 256 MiB more here";
}

TEST(BoundedMovieRuns, EndlessMakersStopAtTheMemoryLimitAndThePlayerExits)
{
    const ToolRun base = RunMovieTool("idle.swf", IdleMovie(), {"--frames", "2"});
    ASSERT_EQ(base.Status, 0) << base.Err;
    struct Row {
        const char* name;
        Bytes movie;
        const char* frames;
    };
    const Row rows[] = {
        {"clips.swf", EndlessClipsMovie(), "3"},
        {"lines.swf", LinesMovie(100000), "12"},
        {"intervals.swf", DoublingIntervalsMovie(), "30"},
    };
    for (const Row& row : rows) {
        const ToolRun run = RunMovieTool(row.name, row.movie, {"--memory-limit", "8", "--frames", row.frames});
        EXPECT_EQ(run.Status, 0) << row.name << "\n" << run.Err;
        EXPECT_EQ(Count(run.Err, "memory passed its limit of 8388608 bytes"), 1u) << row.name << "\n" << run.Err;
        // What the movie charged to its limit is nearly all it took: a few
        // times the limit above a run that does nothing (unbounded growth
        // took gigabytes), in the build's resident bytes per byte written.
        EXPECT_LT(run.PeakMiB - base.PeakMiB, buildoverhead::ScaledMiB(64)) << row.name;
    }
}

// Runs a movie through movie_run at a limit of the given MiB: it exits
// normally having logged one error, the limit's line (or the given one).
// Gives its peak in MiB; cpuSeconds, when given, receives the run's CPU time.
long PeakAtLimit(const std::string& name, const Bytes& movie, int limitMiB, const char* frames,
                 const std::string& line = "", double* cpuSeconds = nullptr)
{
    const std::string mib = std::to_string(limitMiB);
    const ToolRun run = RunMovieTool(name, movie, {"--memory-limit", mib, "--frames", frames});
    const std::string expected =
        line.empty() ? "memory passed its limit of " + std::to_string(limitMiB << 20) + " bytes" : line;
    EXPECT_EQ(run.Status, 0) << name << " at " << mib << " MiB\n" << run.Err;
    EXPECT_EQ(Count(run.Err, expected), 1u) << name << " at " << mib << " MiB\n" << run.Err;
    EXPECT_EQ(Count(run.Err, "Error"), 1u) << name << " at " << mib << " MiB\n" << run.Err;
    if (cpuSeconds) *cpuSeconds = run.CpuSeconds;
    return run.PeakMiB;
}

// What the player does not charge to a movie grows with what it charges, and
// shows in the difference of the peaks at 16 and at 64 MiB, which the idle
// process's size leaves out: 48 MiB more allowed, half as much again for the
// heap's own slack and the address sanitizer's (unlimited growth took
// gigabytes), unless the caller allows more; in the build's resident bytes
// per byte written.
void ExpectPeakNearTheLimit(const std::string& name, const Bytes& movie, const char* frames, long boundMiB = 48 * 3 / 2)
{
    const long peak16 = PeakAtLimit(name, movie, 16, frames);
    const long peak64 = PeakAtLimit(name, movie, 64, frames);
    EXPECT_LT(peak64 - peak16, buildoverhead::ScaledMiB(boundMiB))
        << name << ": " << peak16 << " MiB at 16, " << peak64 << " at 64";
}

// Builds s, a text of 1,024 characters, and then runs the given handler on
// every frame.
swfasm::Movie TextMaker(const char* handler)
{
    swfasm::Movie m(7);
    m.Actions(std::string("push 's', 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'; setvariable; push 0; storeregister 1; pop\n"
                          "grow: push 's', 's'; getvariable; push 's'; getvariable; add2; setvariable\n"
                          "push r1, 1; add2; storeregister 1; push 5; less2; if grow\n"
                          "push 'n', 0; setvariable\n"
                          "push 100, 100, 0, 0, 'n'; getvariable; push 'one', 6, '_root'; getvariable; "
                          "push 'createTextField'; callmethod; pop\n"
                          "push 'onEnterFrame'; function - {\n") +
              handler + " }\nsetvariable")
        .ShowFrame();
    return m;
}

// Clips of eight static texts of 255 glyphs each, 200 attached a frame.
Bytes StaticTextClips()
{
    swfasm::Movie m(7);
    m.Tag(48, statictext::Font2Tag(1, "abcdefghijklmnop"));
    m.Tag(11, statictext::TextTag(2, 1, 255));
    swfasm::Timeline box;
    for (uint16_t depth = 1; depth <= 8; ++depth) box.Place(depth, 2);
    box.ShowFrame();
    m.Sprite(3, box);
    m.Export({{3, "box"}});
    m.Actions("push 'n', 0; setvariable\n"
              "push 'onEnterFrame'; function - {\n"
              " push 0; storeregister 1; pop\n"
              " next: push 'n', 'n'; getvariable; push 1; add2; setvariable\n"
              " push 'n'; getvariable; push 'b', 'n'; getvariable; add2; push 'box', 3, '_root'; getvariable;"
              " push 'attachMovie'; callmethod; pop\n"
              " push r1, 1; add2; storeregister 1; push 200; less2; if next }\n"
              "setvariable")
        .ShowFrame();
    EXPECT_EQ(m.AsmError, "");
    return m.Finish();
}

TEST(BoundedMovieRuns, TextIsChargedToTheMemoryLimitAtItsSize)
{
    // 200 fields a frame, each given the text.
    swfasm::Movie fields = TextMaker(
        " push 0; storeregister 1; pop\n"
        " next: push 'n', 'n'; getvariable; push 1; add2; setvariable\n"
        " push 20, 100, 0, 0, 'n'; getvariable; push 't', 'n'; getvariable; add2; push 6, '_root'; getvariable;"
        " push 'createTextField'; callmethod; pop\n"
        " push '_root'; getvariable; push 't', 'n'; getvariable; add2; getmember; push 'text', 's'; getvariable;"
        " setmember\n"
        " push r1, 1; add2; storeregister 1; push 200; less2; if next");
    // One field whose text grows by the text 50 times a frame.
    swfasm::Movie oneText = TextMaker(
        " push 0; storeregister 1; pop\n"
        " next: push 's'; getvariable; push 'one'; getvariable; push 'length'; getmember;"
        " push 'one'; getvariable; push 'length'; getmember; push 3, 'one'; getvariable;"
        " push 'replaceText'; callmethod; pop\n"
        " push r1, 1; add2; storeregister 1; push 50; less2; if next");
    ASSERT_EQ(fields.AsmError, "");
    ASSERT_EQ(oneText.AsmError, "");

    // What the larger limit lets the movie make took the process about what
    // it was charged: the text, its formats and lines and the characters that
    // hold them. (With half of each field uncharged the fields grew the
    // process by 4.9 times the difference of the limits under the
    // sanitizers, 1.8 without; with static text and its lines uncharged the
    // clips grew it by 4.1 times, 6.7 without.)
    ExpectPeakNearTheLimit("fields.swf", fields.Finish(), "60");
    ExpectPeakNearTheLimit("static.swf", StaticTextClips(), "60");
    PeakAtLimit("text.swf", oneText.Finish(), 16, "60");
}

TEST(BoundedMovieRuns, EndlessMakersPeakNearTheirMemoryLimit)
{
    // onClipEvent(enterFrame) { duplicateMovieClip(this, "d" + _root.n, _root.n++) }:
    // the copies keep the handler, so the clips double every frame.
    swfasm::Movie duplicates(6);
    swfasm::Timeline empty;
    empty.ShowFrame();
    duplicates.Sprite(1, empty);
    swfasm::Place clip;
    clip.depth = 1;
    clip.id = 1;
    clip.name = "a";
    clip.clipActions = authoredforms::EnterFrameClipActions(
        "push 'this'; getvariable; push 'd', '_root'; getvariable; push 'n'; getmember; add2\n"
        "push '_root'; getvariable; push 'n'; getmember; clonesprite\n"
        "push '_root'; getvariable; push 'n', '_root'; getvariable; push 'n'; getmember; push 1; add2; setmember");
    duplicates.Actions("push '_root'; getvariable; push 'n', 10; setmember").PlaceObject2(clip).ShowFrame();
    ASSERT_EQ(duplicates.AsmError, "");

    struct Row {
        const char* name;
        Bytes movie;
        const char* frames;
    };
    const Row rows[] = {
        {"clips.swf", EndlessClipsMovie(), "3"},
        {"intervals.swf", DoublingIntervalsMovie(), "30"},
        {"duplicates.swf", duplicates.Finish(), "40"},
    };
    for (const Row& row : rows) ExpectPeakNearTheLimit(row.name, row.movie, row.frames);
}

// What a movie draws counts against its limit at its real size: the process
// grows by about the difference of two limits (the idle base cancels), so
// drawn edges or styles held twice, or off the movie's heap, would show.
TEST(BoundedMovieRuns, EndlessDrawingGrowsTheProcessByLittleMoreThanTheLimit)
{
    // One handler making new fill and line styles: each beginFill and each
    // lineStyle of another colour adds a style to the drawing.
    swfasm::Movie styles(8);
    styles.Actions("push 'onEnterFrame'; function - {\n"
                   " push 0; storeregister 1; pop\n"
                   " next: push r1, 1, '_root'; getvariable; push 'beginFill'; callmethod; pop\n"
                   " push r1, 1, 2, '_root'; getvariable; push 'lineStyle'; callmethod; pop\n"
                   " push r1, 1; add2; storeregister 1; push 200000; less2; if next }\n"
                   "setvariable")
        .ShowFrame();
    ASSERT_EQ(styles.AsmError, "");
    // One handler filling with a linear gradient of two records over and
    // over: each call adds a fill style and its gradient.
    swfasm::Movie gradients(8);
    gradients
        .Actions(
            "push 'c', 255, 16711680, 2; initarray; setvariable\n"
            "push 'a', 100, 100, 2; initarray; setvariable\n"
            "push 'q', 255, 0, 2; initarray; setvariable\n"
            "push 'm', 'matrixType', 'box', 'x', 0, 'y', 0, 'w', 100, 'h', 100, 'r', 0, 6; initobject;"
            " setvariable\n"
            "push 'onEnterFrame'; function - {\n"
            " push 0; storeregister 1; pop\n"
            " next: push 'm'; getvariable; push 'q'; getvariable; push 'a'; getvariable; push 'c';"
            " getvariable; push 'linear', 5, '_root'; getvariable; push 'beginGradientFill'; callmethod; pop\n"
            " push r1, 1; add2; storeregister 1; push 100000; less2; if next }\n"
            "setvariable")
        .ShowFrame();
    ASSERT_EQ(gradients.AsmError, "");
    // Edges and styles grow in blocks of their own size: the process grows
    // by the limit and a half at most for the heap's rounding and the last
    // block past the limit. Styles in one block growing by copying held the
    // old and the new block at once and left freed blocks the next could
    // not use (two to three times the limit); styles kept off the movie's
    // heap would never stop.
    const std::pair<const char*, Bytes> rows[] = {
        {"lines.swf", LinesMovie(500000)},
        {"styles.swf", styles.Finish()},
        {"gradients.swf", gradients.Finish()},
    };
    for (const auto& [name, movie] : rows) ExpectPeakNearTheLimit(name, movie, "16");
}

TEST(BoundedMovieRuns, EscapeGrowsTheProcessByLittleMoreThanItsResult)
{
    // 32 MiB of spaces, kept, and escaped to 96 MiB, kept: the result is
    // made once, in the movie's memory. (Built beside it first and copied
    // twice, it grew the process by more than twice the result.)
    const std::string makeText = "push 'c', ' '; setvariable; push 0; storeregister 1; pop\n"
                                 "grow: push 'c', 'c'; getvariable; push 'c'; getvariable; add2; setvariable\n"
                                 "push r1, 1; add2; storeregister 1; push 25; less2; if grow\n";
    // The escape has a frame's script budget of its own.
    swfasm::Movie text(7), escaped(7);
    text.Actions(makeText).ShowFrame();
    text.Actions("stop").ShowFrame();
    escaped.Actions(makeText).ShowFrame();
    escaped.Actions("push 'e', 'c'; getvariable; push 1, 'escape'; callfunction; setvariable\n"
                    "push 'e'; getvariable; stringlength; trace; stop")
        .ShowFrame();
    ASSERT_EQ(text.AsmError, "");
    ASSERT_EQ(escaped.AsmError, "");
    const ToolRun base = RunMovieTool("text.swf", text.Finish(2), {"--frames", "2"});
    const ToolRun run = RunMovieTool("escaped.swf", escaped.Finish(2), {"--frames", "2"});
    ASSERT_EQ(base.Status, 0) << base.Err;
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "100663296\n") << run.Err;
    EXPECT_LT(run.PeakMiB - base.PeakMiB, buildoverhead::ScaledMiB(96 * 3 / 2))
        << base.PeakMiB << " MiB without the escape, " << run.PeakMiB << " with it";
}

using hostile::MakeText;

// A movie of one frame whose script runs setup and then repeats turn
// without end.
Bytes EndlessTurns(int version, const std::string& setup, const std::string& turn)
{
    swfasm::Movie m{unsigned(version)};
    hostile::EndlessTurns(m, setup, turn);
    EXPECT_EQ(m.AsmError, "") << setup << "\n" << turn;
    return m.Finish();
}

// Runs each row at 16 and at 64 MiB: one error line each, the expected one,
// in a few seconds of CPU (a run the CPU limit kills fails), and the larger
// limit takes the process no further than its 48 MiB more allow, with half
// as much again for the heap's slack and the address sanitizer's (in the
// build's resident bytes per byte written).
struct BoundedRow {
    const char* name;
    Bytes movie;
    std::string line;  // empty: the memory limit's line
};
void ExpectBoundedRows(const std::vector<BoundedRow>& rows, double cpuSeconds)
{
    for (const BoundedRow& row : rows) {
        double cpu16 = 0, cpu64 = 0;
        const long peak16 = PeakAtLimit(row.name, row.movie, 16, "1", row.line, &cpu16);
        const long peak64 = PeakAtLimit(row.name, row.movie, 64, "1", row.line, &cpu64);
        EXPECT_LT(peak64 - peak16, buildoverhead::ScaledMiB(48 * 3 / 2))
            << row.name << ": " << peak16 << " MiB at 16, " << peak64 << " at 64";
        const double cpuBound = cpuSeconds * buildoverhead::CpuPerUninstrumentedSecond();
        EXPECT_LT(cpu16, cpuBound) << row.name << " at 16 MiB";
        EXPECT_LT(cpu64, cpuBound) << row.name << " at 64 MiB";
    }
}

// Text that built-ins make is built in the movie's memory and paid for as it
// grows: a result far past the limit stops at it. (Built in the process's
// own memory and charged only when finished, 400 MiB joined took the
// process past 800 MiB and ended with the budget's line instead.)
TEST(BoundedMovieRuns, TextThatBuiltInsMakeStopsAtTheMemoryLimit)
{
    std::string concat = MakeText("c", 19, "xxxxxxxx");  // 4 MiB
    for (int i = 0; i < 20; ++i) concat += "push 'c'; getvariable\n";
    concat += "push 20, 'c'; getvariable; push 'concat'; callmethod; pop";
    ExpectBoundedRows(
        {
            {"join.swf", EndlessTurns(7, hostile::JoinSetup(), hostile::JoinTurn), ""},
            {"concat.swf", EndlessTurns(7, concat, "push 'x'; pop"), ""},
        },
        20);
}

// Built-ins that walk text or a list pay for what they walk, and searches
// take time linear in the text: each loop stops at its action budget with
// the budget's line, in seconds. (Searching by trying every start, comparing
// or converting long texts for one action, and finding a watched name or a
// format by a walk of them all ran for minutes.)
TEST(BoundedMovieRuns, LoopsOverLongTextsAndManyNamesStopAtTheActionBudget)
{
    // Stopped by its actions, or by the bytes it made, at the one budget.
    const std::string budget = "10000000 actions";
    const std::string aText = hostile::SearchSetup();
    const std::string accented = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string watched =
        "push 'o', 0; initobject; setvariable\n"
        "function w { push 1; return }\n"
        "push 0; storeregister 1; pop\n"
        "wl: push 'w'; getvariable; push 'n', r1; add2; push 2, 'o'; getvariable; push 'watch'; callmethod; pop\n"
        "push r1, 1; add2; storeregister 1; push 20000; less2; if wl";
    const std::string field =
        MakeText("s", 11, "ab cd ef") +
        "push 0, 0, 100, 100, 1, 't', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n"
        "push 't'; getvariable; push 'text', 's'; getvariable; setmember\n"
        "push 'tf', 0, 'TextFormat'; newobject; setvariable; push 0; storeregister 2; pop";
    ExpectBoundedRows(
        {
            {"indexof.swf", EndlessTurns(7, aText, hostile::SearchTurn), budget},
            {"lastindexof.swf",
             EndlessTurns(7, aText,
                          "push 't'; getvariable; push 1, 'c'; getvariable; push 'lastIndexOf'; callmethod; pop"),
             budget},
            {"split.swf",
             EndlessTurns(7,
                          MakeText("c", 17, accented) + MakeText("t", 8, accented) +
                              "push 't', 't'; getvariable; push 'b'; add2; setvariable",
                          "push 't'; getvariable; push 1, 'c'; getvariable; push 'split'; callmethod; pop"),
             budget},
            {"compare.swf",
             EndlessTurns(7,
                          MakeText("c", 19, "xxxxxxxx") +
                              "push 'd', 'c'; getvariable; push 'y'; add2; setvariable\n"
                              "push 'e', 'c'; getvariable; push 'z'; add2; setvariable",
                          "push 'e'; getvariable; push 'd'; getvariable; less2; pop"),
             budget},
            {"number.swf",
             EndlessTurns(7, MakeText("c", 19, "12345678"), "push 'c'; getvariable; push 1; multiply; pop"),
             budget},
            {"watch.swf", EndlessTurns(6, watched, "push 'o'; getvariable; push 'n19999', 5; setmember"), budget},
            {"restyle.swf",
             EndlessTurns(8, field,
                          "push 'tf'; getvariable; push 'color', r2; setmember\n"
                          "push 'tf'; getvariable; push r2, 16384; modulo; push 1; add2; push r2, 16384; modulo;"
                          " push 3, 't'; getvariable; push 'setTextFormat'; callmethod; pop\n"
                          "push r2, 1; add2; storeregister 2; pop"),
             budget},
        },
        20);
}

// A structure that stays reachable, grown to the limit: collections near it
// that free little stop the scripts instead of running again at every next
// segment of the heap. (Collecting once a segment near the limit took 11 to
// 17 seconds of CPU in one frame.)
TEST(BoundedMovieRuns, ALinkedStructureGrownToTheLimitStopsWithoutCollectingForEachSegment)
{
    ExpectBoundedRows({{"linked.swf",
                        EndlessTurns(6, "push 'o', 0; initobject; setvariable",
                                     "push 'o', 'n', 'o'; getvariable; push 1; initobject; setvariable"),
                        ""}},
                      8);
}

// Sound objects, and what they hold, are the movie's memory. (Made in the
// process's own, 200,000 of them took 157 MiB past a limit of 16 without a
// line.)
TEST(BoundedMovieRuns, SoundObjectsCountAgainstTheMemoryLimit)
{
    ExpectBoundedRows({{"sounds.swf",
                        EndlessTurns(6, "push 'a', 0; initarray; setvariable",
                                     "push 0, 'Sound'; newobject; push 1, 'a'; getvariable; push 'push'; callmethod; pop"),
                        ""}},
                      20);
}

// A movie that logs new error texts every frame for minutes grows its log by
// a few kilobytes a minute: past each minute's share its lines are only
// counted, and the count is written once the minute ends. (Limited per
// frame only, 256 new texts a frame all passed.)
TEST(BoundedMovieRuns, ALogFloodOverManyFramesIsCappedOverTime)
{
    // 300 distinct failing queries a frame, for 2,400 frames of 1/12 s:
    // 200 s of the movie's time.
    swfasm::Movie m(6);
    hostile::FloodFrames(m, 300, false);
    ASSERT_EQ(m.AsmError, "");
    const ToolRun run = RunMovieTool("flood.swf", m.Finish(), {"--frames", "2400"});
    ASSERT_EQ(run.Status, 0) << run.Err.substr(0, 2000);
    // The first minute's 16 KiB and 4 KiB for each later one, with the
    // count lines.
    EXPECT_LT(run.Err.size(), size_t(16384 + 3 * 4096 + 1024)) << run.Err.substr(0, 2000);
    // Three minutes ended, and the last part of one with the movie.
    EXPECT_EQ(Count(run.Err, "more error lines held back over the last 60 seconds"), 4u) << run.Err;
    EXPECT_GT(Count(run.Err, "Invalid GetProperty query"), 100u);
}

// A movie whose load logs thousands of lines and whose frames then log new
// texts every frame: the load's lines and the frames' pass one limiter,
// whose first minute lets 16 KiB through in all, after which lines are
// counted. (With a limiter for the load and another for the frames, each
// let its own 16 KiB through.)
TEST(BoundedMovieRuns, TheLoadsLinesAndTheFramesShareOneCap)
{
    swfasm::Movie m(6);
    hostile::LoadFloodTags(m, 6000);
    hostile::FloodFrames(m, 300, false);
    ASSERT_EQ(m.AsmError, "");
    // 120 frames of 1/12 s: within the first minute.
    const ToolRun run = RunMovieTool("loadflood.swf", m.Finish(), {"--frames", "120"});
    ASSERT_EQ(run.Status, 0) << run.Err.substr(0, 2000);
    EXPECT_LT(run.Err.size(), size_t(16384 + 1024)) << run.Err.substr(0, 2000);
    // The retired tag's line ten times, then its count once the first frame
    // ended; a grid line for each distinct width while the frame tracks
    // texts (256, the retired tag's one of them), before the frames' lines.
    EXPECT_EQ(Count(run.Err, "Deprecated tag 1004"), 11u) << run.Err.substr(0, 4000);
    EXPECT_EQ(Count(run.Err, "repeated 5400 times"), 1u) << run.Err.substr(0, 4000);
    EXPECT_EQ(Count(run.Err, "Scale9Grid has negative width"), 255u) << run.Err.substr(0, 4000);
    EXPECT_GT(Count(run.Err, "Invalid GetProperty query"), 20u) << run.Err.substr(0, 4000);
    EXPECT_LT(run.Err.find("Scale9Grid"), run.Err.find("Invalid GetProperty query"));
}

}  // namespace
