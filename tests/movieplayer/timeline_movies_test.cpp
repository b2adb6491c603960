// Timelines, tellTarget and a few classes as movies rely on them: each movie
// is written with the tests' own assembler (tests/support/swf_asm.h) and
// played through CreateMovie and Advance, its whole trace compared.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/player_setup.h"
#include "support/swf_asm.h"

namespace {

using Lines = std::vector<std::string>;

// Movies played as the game plays them: the player's own set-up and the
// headless run of tools/movie_run.
class TimelineMovies : public GameHeapTest {
protected:
    // The traces of the movie's first frame and frames more.
    Lines Play(const swfasm::Movie& movie, unsigned frames = 0, int headerFrames = -1)
    {
        EXPECT_EQ(movie.AsmError, "");
        GPtr<moviefixture::MemOpener> opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        opener->Files["m.swf"] = movie.Finish(headerFrames);
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>(opener.GetPtr());
        std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
        EXPECT_TRUE(loader);
        Lines traces;
        if (!loader) return traces;
        GMvHeadlessRunParams params;
        params.Frames = frames + 1;
        params.OnTrace = [&traces](const char* line) { traces.push_back(line); };
        EXPECT_TRUE(GMvRunHeadless(loader.get(), "m.swf", params));
        return traces;
    }
    // A clip exported as "Runner" whose first frame runs script, attached to
    // the root as "runner" at script depth 7; the root sets v to "root-v".
    Lines PlayRunner(unsigned version, const std::string& script, unsigned frames = 0)
    {
        swfasm::Movie m(version);
        swfasm::Timeline runner;
        runner.Actions("stop\npush 'v', 'runner-v'; setvariable\n" + script).ShowFrame();
        runner.Actions("push 'runner frame 2'; trace").ShowFrame();
        m.Sprite(3, runner).Export({{3, "Runner"}});
        m.Actions("push 'v', 'root-v'; setvariable\n"
                  "push 7, 'runner', 'Runner', 3, '_root'; getvariable; push 'attachMovie'; callmethod; pop\nstop")
            .ShowFrame();
        return Play(m, frames);
    }
    // Frame N (2 to 5) traces "fN"; frame 3 is labelled "Third". Frame 1
    // stops and runs script.
    Lines PlayFrames(unsigned version, const std::string& script)
    {
        swfasm::Movie m(version);
        m.Actions("stop; " + script).ShowFrame();
        m.Actions("push 'f2'; trace").ShowFrame();
        m.FrameLabel("Third");
        m.Actions("push 'f3'; trace").ShowFrame();
        m.Actions("push 'f4'; trace").ShowFrame();
        m.Actions("push 'f5'; trace").ShowFrame();
        return Play(m);
    }
    // Runs program once in a movie whose timeline holds "shell", a clip
    // without content.
    Lines PlayBesideShell(unsigned version, const std::string& program)
    {
        swfasm::Movie m(version);
        swfasm::Timeline inner;
        inner.ShowFrame();
        m.Sprite(4, inner).Place(2, 4, "shell");
        m.Actions(program + "\nstop").ShowFrame();
        return Play(m);
    }
    Lines Program(unsigned version, const std::string& program)
    {
        swfasm::Movie m(version);
        m.Actions(program).ShowFrame();
        return Play(m);
    }
};

// A DefineSprite whose header may disagree with its tags: it declares
// `declared` frames, only the first `shown` of its frames end with a
// ShowFrame, and the End tag may be missing.
void OddSprite(swfasm::Timeline& into, uint16_t id, unsigned declared, const std::vector<std::string>& frames,
               size_t shown, bool end)
{
    swfasm::Timeline inner;
    for (size_t i = 0; i < frames.size(); ++i) {
        inner.Actions(frames[i]);
        if (i < shown) inner.ShowFrame();
    }
    swfasm::Bytes body;
    swfasm::U16(body, id);
    swfasm::U16(body, declared);
    body.insert(body.end(), inner.Out.begin(), inner.Out.end());
    if (end) swfasm::U16(body, 0);
    if (!inner.AsmError.empty() && into.AsmError.empty()) into.AsmError = inner.AsmError;
    into.Tag(39, body);
}

std::string MakeClip(const std::string& var, const std::string& name, int depth)
{
    return "push '" + var + "', " + std::to_string(depth) + ", '" + name +
           "', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; setvariable\n"
           "push '" + var + "'; getvariable; push 'x', '" + var + "'; setmember\n";
}

TEST_F(TimelineMovies, TellTargetOfAClipGoesByItsPathFromVersion6)
{
    const std::string twins = MakeClip("p", "twin", 3) + MakeClip("q", "twin", 4);
    const std::string read = "push 'x'; getvariable; trace; settarget ''\n";
    // A clip whose own toString names another clip.
    const std::string named = MakeClip("c", "solo", 5) + MakeClip("d", "other", 6) +
                              "push 'c'; getvariable; push 'toString'; function { push 'other'; return }; setmember\n"
                              "push 'c'; getvariable; settarget2; push '_name'; getvariable; trace; settarget ''";
    for (unsigned version : {6u, 7u})
        EXPECT_EQ(Program(version, twins + "push 'p'; getvariable; settarget2; " + read +
                                       "push 'q'; getvariable; settarget2; " + read + "push 'twin'; settarget2; " +
                                       read + named),
                  (Lines{"p", "p", "p", "solo"}))
            << "version " << version;
}

TEST_F(TimelineMovies, ATargetOfNoClipReadsAndMovesTheRoot)
{
    // Run by a clip: n is "clip" there and "root" on the root.
    const std::string reads = "settarget 'nowhere'; push 'n'; getvariable; trace; settarget ''\n"
                              "push 42; settarget2; push 'n'; getvariable; trace; settarget ''\n"
                              "push null; settarget2; push 'n'; getvariable; trace; settarget ''\n"
                              "push undefined; settarget2; push 'n'; getvariable; trace; settarget ''\n"
                              "push ''; settarget2; push 'n'; getvariable; trace; settarget ''\n"
                              "push 'n'; getvariable; trace";
    for (unsigned version : {5u, 6u, 7u}) {
        swfasm::Movie m(version);
        swfasm::Timeline inner;
        inner.Actions("push 'n', 'clip'; setvariable").ShowFrame();
        inner.Actions("stop\n" + reads).ShowFrame();
        m.Sprite(1, inner).Place(1, 1, "clip");
        m.Actions("push 'n', 'root'; setvariable").ShowFrame();
        m.Actions("stop").ShowFrame();
        // Undefined is the empty path up to version 6 only.
        const std::string undefinedReads = version >= 7 ? "root" : "clip";
        EXPECT_EQ(Play(m, 1), (Lines{"root", "root", "root", undefinedReads, "clip", "clip"})) << "version " << version;
    }

    // The timeline codes act on the root too.
    for (const std::string code :
         {"gotoframe 1", "push 2; gotoframe2 0", "nextframe", "push 'second'; gotoframe2 0", "gotolabel 'second'"}) {
        swfasm::Movie m(6);
        swfasm::Timeline inner;
        inner.Actions("settarget 'nowhere'; " + code + "; settarget ''; stop").ShowFrame();
        m.Sprite(1, inner).Place(1, 1, "clip");
        m.Actions("stop").ShowFrame();
        m.FrameLabel("second").Actions("push 'root frame 2'; trace; stop").ShowFrame();
        EXPECT_EQ(Play(m, 2), Lines{"root frame 2"}) << code;
    }
}

TEST_F(TimelineMovies, UndefinedTargetIsTheRunningTimelineUpToVersion6)
{
    for (unsigned version : {5u, 6u, 7u}) {
        swfasm::Movie m(version);
        swfasm::Timeline inner;
        inner.Actions("push 'clip 1'; trace; push undefined; settarget2; gotoframe 2; settarget ''").ShowFrame();
        inner.Actions("push 'clip 2'; trace").ShowFrame();
        inner.Actions("push 'clip 3'; trace; stop").ShowFrame();
        m.Sprite(1, inner).Place(1, 1, "clip");
        m.Actions("stop").ShowFrame();
        m.ShowFrame();
        m.Actions("push 'root 3'; trace; stop").ShowFrame();
        const Lines moved = version >= 7 ? Lines{"clip 1", "root 3", "clip 2"} : Lines{"clip 1", "clip 3"};
        EXPECT_EQ(Play(m, 1), moved) << "version " << version;
    }
}

TEST_F(TimelineMovies, WaitForFrameOnALoadedMovie)
{
    struct Row {
        std::string wait;
        bool loaded;
    } rows[] = {
        {"waitforframe 0 2", true},
        // Past the last frame of this one-frame movie, up to index 16000.
        {"waitforframe 1 2", true},
        {"waitforframe 16000 2", true},
        {"waitforframe 16001 2", false},
        {"waitforframe 65535 2", false},
        {"push 1; waitforframe2 2", true},
        {"push 7; waitforframe2 2", true},
        {"push 16001; waitforframe2 2", true},
        {"push 16002; waitforframe2 2", false},
        // Numbers that name no frame, and labels that are not there.
        {"push 0; waitforframe2 2", true},
        {"push -3; waitforframe2 2", true},
        {"push d:NaN; waitforframe2 2", true},
        {"push d:Infinity; waitforframe2 2", true},
        {"push d:16002.5; waitforframe2 2", true},
        {"push 'nolabel'; waitforframe2 2", true},
        {"push null; waitforframe2 2", true},
        // Whole numbers wrap to 32 bits first.
        {"push 2147483647; waitforframe2 2", false},
        {"push 2147483648; waitforframe2 2", false},
        {"push 2147483649; waitforframe2 2", true},
    };
    for (const Row& row : rows) {
        const std::string code = row.wait + "; push 'in'; trace; push 'after'; trace";
        EXPECT_EQ(Program(7, code), row.loaded ? (Lines{"in", "after"}) : Lines{"after"}) << row.wait;
    }
    // Inside tellTarget the clip's timeline counts.
    swfasm::Movie m(7);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner).Place(1, 1, "clip");
    m.Actions("settarget 'clip'; waitforframe 2 2; push 'clip frame 3'; trace; waitforframe 16001 2; "
              "push 'clip frame 16002'; trace; settarget ''; push 'done'; trace")
        .ShowFrame();
    EXPECT_EQ(Play(m), (Lines{"clip frame 3", "done"}));
}

TEST_F(TimelineMovies, TheRootPlaysFramesPastItsHeadersCount)
{
    swfasm::Movie m(5);
    m.Actions("push 'frame 1'; trace").ShowFrame();
    m.Actions("push 'frame 2'; trace").ShowFrame();
    m.Actions("push 'frame 3'; trace; stop").ShowFrame();
    EXPECT_EQ(Play(m, 3, 1), (Lines{"frame 1", "frame 2", "frame 3"}));

    // Actions after the last ShowFrame are one more frame.
    swfasm::Movie trailing(5);
    trailing.Actions("push 'frame 1'; trace").ShowFrame();
    trailing.Actions("push 'frame 2'; trace; stop");
    EXPECT_EQ(Play(trailing, 2, 1), (Lines{"frame 1", "frame 2"}));
}

TEST_F(TimelineMovies, SpritesWhoseHeadersAndTagsDisagree)
{
    struct Row {
        const char* name;
        unsigned declared;
        size_t frames, shown;
        bool end;
        Lines trace;  // over four frames
    } rows[] = {
        {"no frame declared, none shown", 0, 1, 0, true, {"s1"}},
        {"actions after the last frame", 1, 2, 1, true, {"s1", "s2"}},
        {"as written", 1, 2, 2, true, {"s1", "s2", "s1", "s2"}},
        {"as written, declared right", 2, 2, 2, true, {"s1", "s2", "s1", "s2"}},
        {"no End tag", 2, 2, 2, false, {"s1", "s2"}},
        {"three frames, the last not shown", 3, 3, 2, true, {"s1", "s2", "s3"}},
        // A header counting more frames than the body holds: a body read
        // whole loops over what it has; without its End tag it stays.
        {"declared above the frames held", 6, 3, 3, true, {"s1", "s2", "s3", "s1"}},
        {"declared above the frames held, no End tag", 4, 3, 3, false, {"s1", "s2", "s3"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> frames;
        for (size_t i = 1; i <= row.frames; ++i) frames.push_back("push 's" + std::to_string(i) + "'; trace");
        swfasm::Movie m(5);
        OddSprite(m, 1, row.declared, frames, row.shown, row.end);
        m.Place(1, 1, "clip").Actions("stop").ShowFrame();
        EXPECT_EQ(Play(m, 3), row.trace) << row.name;
    }

    // From the second frame on, clips run from the highest depth down.
    swfasm::Movie m(5);
    for (uint16_t id : {1, 2, 3}) {
        const std::string n = std::to_string(id);
        OddSprite(m, id, 1, {"push '" + n + ".1'; trace", "push '" + n + ".2'; trace"}, 1, true);
        m.Place(id, id);
    }
    m.ShowFrame();
    EXPECT_EQ(Play(m, 1), (Lines{"1.1", "2.1", "3.1", "3.2", "2.2", "1.2"}));
}

TEST_F(TimelineMovies, SpriteDeclaringMoreFramesThanItHoldsPlaysThoseItHolds)
{
    // The count it reports and the gotos past it follow the frames held, as
    // for a sprite whose header is right, in later movies too.
    for (unsigned version : {6u, 9u, 12u}) {
        SCOPED_TRACE(version);
        swfasm::Movie m(version);
        OddSprite(m, 1, 9, {"push 'a1'; trace", "push 'a2'; trace"}, 2, true);
        m.Place(1, 1, "clip").Actions("push 'clip._totalframes'; getvariable; trace").ShowFrame();
        m.Actions("stop").ShowFrame();
        EXPECT_EQ(Play(m, 4, 2), (Lines{"a1", "2", "a2", "a1", "a2", "a1"}));
    }
}

TEST_F(TimelineMovies, GotoOverAPlacementStillPlacesTheClip)
{
    swfasm::Movie m(5);
    swfasm::Timeline inner;
    inner.Actions("push 'child'; trace").ShowFrame();
    m.Sprite(2, inner);
    m.Actions("gotoframe 2; play").ShowFrame();
    m.Place(1, 2, "child").ShowFrame();
    m.ShowFrame();
    m.Actions("push 'frame 4: ', 'child'; getvariable; add2; trace; stop").ShowFrame();
    EXPECT_EQ(Play(m, 1), (Lines{"child", "frame 4: _level0.child"}));
}

TEST_F(TimelineMovies, SoundMembersByVersion)
{
    const std::string make = "push 's', 0, 'Sound'; newobject; setvariable\n";
    const std::string types =
        "push 's'; getvariable; push 'start'; getmember; typeof; trace\n"
        "push 's'; getvariable; push 'setVolume'; getmember; typeof; trace\n"
        "push 's'; getvariable; push 'loadSound'; getmember; typeof; trace\n"
        "push 's'; getvariable; push 'getBytesTotal'; getmember; typeof; trace\n"
        "push 's'; getvariable; push 'duration'; getmember; typeof; trace\n"
        "push 's'; getvariable; push 'position'; getmember; typeof; trace\n";
    EXPECT_EQ(Program(5, make + types),
              (Lines{"function", "function", "undefined", "undefined", "undefined", "undefined"}));
    EXPECT_EQ(Program(6, make + types), (Lines{"function", "function", "function", "function", "number", "number"}));
    // Before version 6, duration and position are members like any other.
    EXPECT_EQ(Program(5, make + "push 's'; getvariable; push 'duration', 'd'; setmember\n"
                                "push 's'; getvariable; push 'duration'; getmember; trace\n"
                                "push 's'; getvariable; push 'duration'; delete; pop\n"
                                "push 's'; getvariable; push 'duration'; getmember; trace"),
              (Lines{"d", "undefined"}));
}

TEST_F(TimelineMovies, TextSnapshotsAreMadeThroughTheClass)
{
    const std::string made = "push 'o', 0, 'TextSnapshot'; newobject; setvariable\n"
                             "push 'o'; getvariable; trace\n"
                             "push 'o'; getvariable; typeof; trace\n"
                             "push 'o'; getvariable; push 'getCount'; getmember; typeof; trace\n"
                             "push 'o'; getvariable; push '__proto__'; getmember; push 'TextSnapshot'; getvariable; "
                             "push 'prototype'; getmember; strictequals; trace\n"
                             "push 'o'; getvariable; push 'getCount', 1; setmember\n"
                             "push 'o'; getvariable; push 'getCount'; getmember; trace\n"
                             "push 'o'; getvariable; push 'getCount'; delete; pop\n"
                             "push 'o'; getvariable; push 'getCount'; getmember; typeof; trace";
    EXPECT_EQ(Program(5, made), (Lines{"[object Object]", "object", "undefined", "true", "1", "undefined"}));
    EXPECT_EQ(Program(6, made), (Lines{"[object Object]", "object", "function", "true", "1", "function"}));

    // getTextSnapshot constructs through the class as it is now.
    EXPECT_EQ(Program(8, "push 0; push 0, 'this'; getvariable; push 'getTextSnapshot'; callmethod; push 'getCount'; "
                         "callmethod; trace\n"
                         "push '_global'; getvariable; push 'TextSnapshot'\n"
                         "function - a b { push 'made with ', 'a'; getvariable; add2; push ' and ', 'b'; getvariable; "
                         "typeof; add2; add2; trace }\n"
                         "setmember\n"
                         "push 0, 'this'; getvariable; push 'getTextSnapshot'; callmethod; storeregister 1; pop\n"
                         "push r1; push 'constructor'; getmember; push '_global'; getvariable; "
                         "push 'TextSnapshot'; getmember; strictequals; trace"),
              (Lines{"0", "made with _level0 and undefined", "true"}));
}

TEST_F(TimelineMovies, LoadVarsToStringReadsGettersNewestFirst)
{
    const std::string make = "push 'lv', 0, 'LoadVars'; newobject; setvariable\n"
                             "push 'lv'; getvariable; push 'a', 'x y'; setmember\n";
    const std::string getter = "push null; function { push 'from getter'; return }; push 'g', 3, 'lv'; getvariable; "
                               "push 'addProperty'; callmethod; pop\n";
    const std::string self = "push null; function { push 'this'; getvariable; push 's'; getmember; return }; "
                             "push 's', 3, 'lv'; getvariable; push 'addProperty'; callmethod; pop\n";
    const std::string thrower = "push null; function { push 'bad'; throw }; push 't', 3, 'lv'; getvariable; "
                                "push 'addProperty'; callmethod; pop\n";
    // The try section returns: nothing falls through into the catch section.
    const std::string call = "function t { try name=e { push 0, 'lv'; getvariable; push 'toString'; callmethod; "
                             "trace; return } catch { push 'caught ', 'e'; getvariable; add2; trace } }\n"
                             "push 0, 't'; callfunction; pop";
    EXPECT_EQ(Program(7, make + getter + self + call), Lines{"s=undefined&g=from%20getter&a=x%20y"});
    EXPECT_EQ(Program(7, make + thrower + call), Lines{"caught bad"});
}

TEST_F(TimelineMovies, GetInstanceAtDepth)
{
    swfasm::Movie m(7);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner).RectShape(2, 0, 0, 200, 200, 255, 0, 0);
    m.Place(1, 2).Place(3, 1, "clip");
    const std::string at = "1, '_root'; getvariable; push 'getInstanceAtDepth'; callmethod; ";
    m.Actions("push -16384, " + at + "typeof; trace\n"
              "push -16000, " + at + "typeof; trace\n"
              "push -16383, " + at + "trace\n"
              "push -16381, " + at + "trace\n"
              "push 0, -16381, " + at + "push 'getDepth'; callmethod; trace")
        .ShowFrame();
    EXPECT_EQ(Play(m), (Lines{"undefined", "undefined", "_level0", "_level0.clip", "-16381"}));
}


TEST_F(TimelineMovies, ARemovedTargetGivesWayToTheRunningClip)
{
    const std::string removals[] = {
        "push '_root'; getvariable; push 'victim'; getmember; removesprite",
        "push '/victim'; removesprite",
        "push 0, '_root'; getvariable; push 'victim'; getmember; push 'removeMovieClip'; callmethod; pop",
    };
    for (unsigned version : {6u, 8u, 10u})
        for (const std::string& removal : removals) {
            const std::string script =
                "push 20, 'victim', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
                "push '/victim'; settarget2\npush 'v', 'victim-v'; setvariable\n"
                "push '', 11; getproperty; trace\n" + removal + "\n"
                "push '', 11; getproperty; trace\npush 'v'; getvariable; trace\n"
                "push 2; call\nsettarget ''\npush 'still running'; trace";
            EXPECT_EQ(PlayRunner(version, script),
                      (Lines{"/victim", "/runner", "runner-v", "runner frame 2", "still running"}))
                << "version " << version << ": " << removal;
        }
}

TEST_F(TimelineMovies, AClipRemovedWhileTargetingAnotherGoesOnWithTheRoot)
{
    for (unsigned version : {6u, 9u}) {
        // Removed by the root's script while it targets the root: the empty
        // target is then the root.
        const std::string script =
            "settarget '_root'\npush 0, 'runner'; getvariable; push 'removeMovieClip'; callmethod; pop\n"
            "settarget ''\npush 'v'; getvariable; trace\npush '', 11; getproperty; trace\n"
            "push ''; settarget2; push 'v'; getvariable; trace";
        EXPECT_EQ(PlayRunner(version, script), (Lines{"root-v", "/", "root-v"})) << "version " << version;
    }
}

TEST_F(TimelineMovies, AClipRemovingItselfStopsItsScript)
{
    for (const std::string removal : {"push 0, 'this'; getvariable; push 'removeMovieClip'; callmethod; pop",
                                      "push 'this'; getvariable; removesprite", "push '/runner'; removesprite",
                                      "push 0, 'removeMovieClip'; callfunction; pop"})
        for (unsigned version : {6u, 8u})
            EXPECT_EQ(PlayRunner(version, "push 'kept'; trace\n" + removal + "\npush 'lost'; trace", 1),
                      (Lines{"kept"}))
                << "version " << version << ": " << removal;
}

TEST_F(TimelineMovies, AFunctionOfARemovedClipRunsOnItsClipOrTheRoot)
{
    // f traces the target's path and its _parent; it is called before and
    // after its defining clip "maker" is replaced.
    const std::string report = "function2 f regs=2 flags=0xaa { push '', 11; getproperty; trace; push r1; trace }\n";
    for (unsigned version : {7u, 10u}) {
        swfasm::Movie m(version);
        swfasm::Timeline maker, plain;
        maker.Actions(report +
                      "push '_root'; getvariable; push 'holder'; getmember; push 'g', 'f'; getvariable; setmember\n"
                      "push '_root'; getvariable; push 'box', 'g', 'f'; getvariable; push 1; initobject; setmember")
            .ShowFrame();
        plain.ShowFrame();
        m.Sprite(2, maker).Export({{2, "Maker"}});
        m.Sprite(4, plain).Export({{4, "Plain"}});
        m.Place(2, 4, "holder");
        const std::string calls = "push 0, 'holder'; getvariable; push 'g'; callmethod; pop\n"
                                  "push 0, 'box'; getvariable; push 'g'; callmethod; pop\n";
        m.Actions("push 11, 'maker', 'Maker', 3, 'attachMovie'; callfunction; pop").ShowFrame();
        m.Actions(calls + "push 11, 'other', 'Plain', 3, 'attachMovie'; callfunction; pop\n" + calls + "stop")
            .ShowFrame();
        EXPECT_EQ(Play(m, 1), (Lines{"/maker", "_level0", "/maker", "_level0", "/holder", "_level0", "/", "undefined"}))
            << "version " << version;
    }
}

TEST_F(TimelineMovies, ATimelineClipWithAnUnloadHandlerWaitsAtTheMirroredDepth)
{
    // Script depth d waits at -32769 - d.
    for (int depth : {1, 9, 300}) {
        swfasm::Movie m(8);
        swfasm::Timeline plain;
        plain.ShowFrame();
        m.Sprite(2, plain).Place(uint16_t(depth), 2, "leaving");
        m.Actions("push 'leaving'; getvariable; push 'onUnload'; function { push 'unloaded'; trace }; setmember")
            .ShowFrame();
        m.Remove(uint16_t(depth));
        m.Actions("push 0, 'leaving'; getvariable; push 'getDepth'; callmethod; trace; stop").ShowFrame();
        EXPECT_EQ(Play(m, 1), (Lines{"unloaded", std::to_string(-32769 - (depth - 16384))})) << depth;
    }
}

TEST_F(TimelineMovies, FrameArgumentsConvertObjectsWrapNumbersAndFollowPaths)
{
    const std::string labelObject = "push 'o', 'toString'; function { push 'Third'; return }; push 1; initobject; "
                                    "setvariable; push 'o'; getvariable";
    const struct {
        std::string value;
        Lines traced;
    } cases[] = {
        {labelObject, {"f3"}},
        {"push d:4294967298.0", {"f2"}},
        {"push d:-4294967292.0", {"f4"}},
        {"push f:4.75", {"f4"}},
        {"push '/:5'", {"f5"}},
        {"push 'third'", {"f3"}},
        {"push 0", {}},
        {"push d:4294967296.0", {}},
        {"push undefined", {}},
        {"push 'nowhere:2'", {}},
    };
    for (unsigned version : {6u, 10u})
        for (const auto& c : cases) {
            EXPECT_EQ(PlayFrames(version, c.value + "; call"), c.traced) << version << " call " << c.value;
            EXPECT_EQ(PlayFrames(version, c.value + "; gotoframe2 0"), c.traced)
                << version << " goto " << c.value;
        }
}

TEST_F(TimelineMovies, ClipGotoMethodsFollowThePathOfTheirFrame)
{
    for (const std::string method : {"gotoAndStop", "gotoAndPlay"})
        for (const auto& [arg, traced] : std::vector<std::pair<std::string, Lines>>{
                 {"'/:4'", {"f4"}}, {"'_root:Third'", {"f3"}}, {"1", {}}, {"'kid:1'", {}}}) {
            swfasm::Movie m(8);
            swfasm::Timeline kid;
            kid.ShowFrame();
            m.Sprite(7, kid).Place(1, 7, "kid");
            m.Actions("stop; push " + arg + ", 1, 'kid'; getvariable; push '" + method + "'; callmethod; pop")
                .ShowFrame();
            for (int f = 2; f <= 5; ++f) {
                if (f == 3) m.FrameLabel("Third");
                m.Actions("stop; push 'f" + std::to_string(f) + "'; trace").ShowFrame();
            }
            EXPECT_EQ(Play(m), traced) << method << "(" << arg << ")";
        }
}

TEST_F(TimelineMovies, AGotoPastTheLastFrameGoesNowhereInLaterMovies)
{
    for (unsigned version : {5u, 8u, 9u, 12u})
        for (const std::string go : {"gotoframe 40", "push 41; gotoframe2 0",
                                     "push 77, 1, 'this'; getvariable; push 'gotoAndStop'; callmethod; pop"}) {
            const Lines traced = version >= 9 ? Lines{} : Lines{"f5"};
            EXPECT_EQ(PlayFrames(version, go), traced) << version << ": " << go;
        }
}

TEST_F(TimelineMovies, OldCodesConvertObjectOperandsOnceInOrder)
{
    // o<N> traces "<N>.valueOf" giving its value and "<N>.toString" giving
    // its text.
    const auto make = [](const std::string& n, const std::string& value, const std::string& text) {
        return "push 'o" + n + "', 'valueOf'; function { push '" + n + ".valueOf'; trace; push " + value +
               "; return }; push 'toString'; function { push '" + n + ".toString'; trace; push " + text +
               "; return }; push 2; initobject; setvariable\n";
    };
    const std::string objects = make("a", "2", "'wxyz'") + make("b", "'3'", "'/'") + make("c", "1", "'nobody'") +
                                make("d", "'1'", "'renamed'") + make("e", "9", "'HIGH'");
    const auto get = [](const std::string& n) { return "push 'o" + n + "'; getvariable; "; };
    const struct {
        std::string code;
        Lines traced;
    } cases[] = {
        {get("a") + get("c") + get("b") + "stringextract; trace",
         {"b.valueOf", "c.valueOf", "a.toString", "wxy"}},
        {get("a") + get("c") + get("b") + "mbstringextract; trace",
         {"b.valueOf", "c.valueOf", "a.toString", "wxy"}},
        // No clip "nobody": the value converts all the same.
        {get("c") + get("d") + get("a") + "setproperty", {"d.valueOf", "c.toString", "a.valueOf"}},
        {get("c") + "push 13; " + get("d") + "setproperty", {"c.toString", "d.toString"}},
        {get("c") + "push 19; " + get("e") + "setproperty", {"c.toString", "e.toString"}},
        {get("c") + "push 15; " + get("e") + "setproperty", {"c.toString"}},
        {get("c") + "push 17; " + get("e") + "setproperty", {"c.toString"}},
        {get("b") + get("d") + "getproperty; trace", {"d.valueOf", "b.toString", "0"}},
        {get("c") + get("d") + get("a") + "clonesprite", {"a.valueOf", "d.toString", "c.toString"}},
        {get("c") + "removesprite", {"c.toString"}},
    };
    for (const auto& c : cases) {
        swfasm::Movie m(8);
        m.Actions(objects + c.code).ShowFrame();
        EXPECT_EQ(Play(m), c.traced) << c.code;
    }
}

TEST_F(TimelineMovies, SetPropertyOfPlayerSettingsAndFocusRectFromOddValues)
{
    // Each row: the value set after setting `before`, and what reads back.
    const std::string object = "push 0, 'Object'; newobject";
    const std::string counting = "push 'valueOf'; function { push 'converted'; trace; push 1; return }; push 1; "
                                 "initobject";
    const struct {
        unsigned version;
        int index;
        std::string before, value;
        Lines traced;
    } cases[] = {
        {5, 17, "1", object, {"0"}},
        {5, 17, "1", counting, {"0"}},
        {5, 17, "0", "3", {"1"}},
        {6, 17, "1", counting, {"false"}},
        {6, 17, "0", "'7'", {"true"}},
        {6, 17, "1", "'abc'", {"true"}},
        {6, 17, "1", "undefined", {"true"}},
        {8, 17, "1", "null", {"true"}},
        {5, 16, "2", "undefined", {"2"}},
        {6, 16, "2", "null", {"2"}},
        {8, 16, "0", "undefined", {"0"}},
        {5, 16, "2", counting, {"converted", "1"}},
        {5, 18, "7", "undefined", {"7"}},
        {6, 18, "7", "null", {"7"}},
        {5, 18, "7", counting, {"converted", "1"}},
        {7, 19, "'BEST'", "push 'toString'; function { push 'named'; trace; push 'medium'; return }; push 1; "
                          "initobject",
         {"named", "MEDIUM"}},
        {7, 19, "'BEST'", "12", {"LOW"}},
    };
    for (const auto& c : cases) {
        const std::string index = std::to_string(c.index);
        const std::string set = c.value.rfind("push", 0) == 0 ? c.value : "push " + c.value;
        Lines got = Program(c.version, "push '_level0', " + index + ", " + c.before + "; setproperty\n"
                                       "push '_level0', " + index + "; " + set + "; setproperty\n"
                                       "push '_level0', " + index + "; getproperty; trace");
        EXPECT_EQ(got, c.traced) << "version " << c.version << " property " << c.index << " = " << c.value;
    }
}

TEST_F(TimelineMovies, PathNamesLevelNamesAndChildNames)
{
    // A child "_y" is read in place of the member; a store sets the member.
    for (unsigned version : {6u, 10u}) {
        swfasm::Movie m(version);
        swfasm::Timeline plain;
        plain.ShowFrame();
        m.Sprite(2, plain).Place(4, 2, "_y").Place(6, 2, "_level0");
        m.Actions("push '_root'; getvariable; push '_y'; getmember; trace\n"
                  "push '_root'; getvariable; push '_y', 17; setmember; push '', 1; getproperty; trace\n"
                  "push '_level0'; getvariable; trace")
            .ShowFrame();
        const std::string level0 = version >= 10 ? "_level0" : "_level0._level0";
        EXPECT_EQ(Play(m), (Lines{"_level0._y", "17", level0})) << version;
    }
    // Later movies read level names loosely; earlier ones take "_level" and
    // digits only.
    for (const auto& [name, later, earlier] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"_level0", "_level0", "_level0"},
             {"_flash0", "_level0", "undefined"},
             {"_level", "_level0", "undefined"},
             {"_level0zz", "_level0", "undefined"},
             {"_level8589934592", "_level0", "undefined"},
             {"_level3", "undefined", "undefined"},
             {"_level3000000000", "undefined", "undefined"}}) {
        EXPECT_EQ(Program(12, "push '" + name + "'; getvariable; trace"), Lines{later}) << name;
        EXPECT_EQ(Program(8, "push '" + name + "'; getvariable; trace"), Lines{earlier}) << name;
    }
}

TEST_F(TimelineMovies, CallsByPathNameRunOnTheClipThePathNames)
{
    for (const std::string path : {"_root.box.gotoAndStop", "_root/box.gotoAndStop", "/box.gotoAndStop",
                                   "box.gotoAndStop"}) {
        swfasm::Movie m(8);
        swfasm::Timeline box;
        for (int f = 0; f < 4; ++f) box.ShowFrame();
        m.Sprite(3, box).Place(2, 3, "box");
        m.Actions("push 3, 1, '" + path + "'; callfunction; pop; push 'box._currentframe'; getvariable; trace")
            .ShowFrame();
        EXPECT_EQ(Play(m), Lines{"3"}) << path;
    }
}

TEST_F(TimelineMovies, ChildNamesFoldCaseLikeMembersBeforeVersion7)
{
    // U+01C4..U+01C6 (DŽ, Dž, dž): the title-case letter pairs with both.
    for (const std::string other : {"kid\u01C5", "kid\u01C6", "KID\u01C4"}) {
        swfasm::Movie m(6);
        swfasm::Timeline plain;
        plain.ShowFrame();
        m.Sprite(2, plain).Place(1, 2, "kid\u01C4");
        m.Actions("push 'this'; getvariable; push '" + other + "'; getmember; trace").ShowFrame();
        EXPECT_EQ(Play(m), Lines{"_level0.kid\u01C4"}) << other;
    }
}

TEST_F(TimelineMovies, Version4TargetPaths)
{
    // Slashes alone separate names; a leading level name skips to the first
    // slash; "this" and "_root" name nothing.
    const struct {
        const char* path;
        const char* target;
    } cases[] = {
        {"/outer/inner", "/outer/inner"}, {"_level0/outer", "/outer"}, {"_flash0:junk/outer/inner", "/outer/inner"},
        {"_level0.outer", "/"},           {"outer.inner", "undefined"}, {"_root/outer", "undefined"},
        {"this", "undefined"},            {"/_level0/outer", "undefined"}, {"outer/../outer", "/outer"},
    };
    for (const auto& c : cases) {
        swfasm::Movie m(4);
        swfasm::Timeline inner, outer;
        inner.ShowFrame();
        outer.Place(1, 1, "inner").ShowFrame();
        m.Sprite(1, inner).Sprite(2, outer).Place(1, 2, "outer");
        m.Actions("push '" + std::string(c.path) + "', 11; getproperty; trace").ShowFrame();
        EXPECT_EQ(Play(m), Lines{c.target}) << c.path;
    }
}

TEST_F(TimelineMovies, DeletingThroughAPrimitiveSaysSo)
{
    for (unsigned version : {5u, 8u, 12u})
        for (const std::string value : {"'text'", "7", "true"})
            EXPECT_EQ(Program(version, "push 'o', 0; initobject; setvariable; push 'o'; getvariable; push 'p', " +
                                           value + "; setmember; push 'o.p.q'; delete2; trace"),
                      (Lines{"Parameters of primitive types are no longer coerced into the required type - Object.",
                             "false"}))
                << version << " " << value;
}

TEST_F(TimelineMovies, GetPropertyIndexTextByVersion)
{
    // Later movies read "012" as octal 10 (_rotation) and "0x10" as 16
    // (_highquality); earlier ones "012" as 12 (_framesloaded).
    EXPECT_EQ(Program(12, "push '/', '012'; getproperty; trace; push '/', '0x10'; getproperty; trace"),
              (Lines{"0", "1"}));
    EXPECT_EQ(Program(6, "push '/', '012'; getproperty; trace; push '/', '0x10'; getproperty; trace"),
              (Lines{"1", "undefined"}));
}

TEST_F(TimelineMovies, FocusEnabledAndTabMembersKeepWhatIsStored)
{
    const std::string make = "push 1, 'c', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n";
    const std::string list = "push 'c'; getvariable; enumerate2\nl: storeregister 0; push null; equals2; if e\n"
                             "push r0; trace; jump l\ne:\n";
    EXPECT_EQ(Program(8, make + "push 'c'; getvariable; push 'focusEnabled', 7; setmember\n"
                                "push 'c.focusEnabled'; getvariable; trace\n"
                                "push 'c'; getvariable; push 'focusEnabled'; delete; pop\n"
                                "push 'c.focusEnabled'; getvariable; trace\n"
                                "push 'c'; getvariable; push 'tabChildren', 'yes'; setmember\n"
                                "push 'c'; getvariable; push 'tabIndex', -5; setmember\n"
                                "push 'c.tabIndex'; getvariable; trace\n"
                                "push 'c'; getvariable; push 'tabIndex', undefined; setmember\n"
                                "push 'c.tabIndex'; getvariable; trace\n" + list),
              (Lines{"7", "undefined", "-5", "undefined", "tabChildren"}));
}

// Traces one line "xMin xMax yMin yMax" of clip.getBounds(space).
std::string TraceBounds(const std::string& clip, const std::string& space)
{
    std::string code = "push 'bx', '" + space + "'; getvariable; push 1, '" + clip +
                       "'; getvariable; push 'getBounds'; callmethod; setvariable\n";
    code += "push 'bx.xMin'; getvariable";
    for (const char* edge : {"xMax", "yMin", "yMax"})
        code += "; push ' '; add2; push 'bx." + std::string(edge) + "'; getvariable; add2";
    return code + "; trace\n";
}

TEST_F(TimelineMovies, EmptyClipsHaveNoFrameNoBytesAndNoBoundsFromVersion10)
{
    const auto play = [this](unsigned version) {
        return PlayBesideShell(version, MakeClip("e", "hole", 9) + MakeClip("s", "side", 11) +
                  "push 'e._currentframe'; getvariable; trace\n"
                  "push 'shell._currentframe'; getvariable; trace\n"
                  "push 0, 'e'; getvariable; push 'getBytesLoaded'; callmethod; push 0; equals2; trace\n"
                  "push 0, 'e'; getvariable; push 'getBytesTotal'; callmethod; push 0; equals2; trace\n"
                  "push 0, 'shell'; getvariable; push 'getBytesTotal'; callmethod; push 0; equals2; trace\n" +
                  TraceBounds("e", "e") + TraceBounds("e", "_root") +
                  TraceBounds("shell", "shell") +
                  // Moved and scaled, or seen from a moved sibling: still no bounds.
                  "push 'e'; getvariable; push '_x', 30; setmember; push 'e'; getvariable; push '_yscale', 300; "
                  "setmember\npush 's'; getvariable; push '_y', -12; setmember\n" +
                  TraceBounds("e", "s") +
                  // Content gives real bounds again.
                  "push 65280, 1, 'e'; getvariable; push 'beginFill'; callmethod; pop\n"
                  "push 6, 4, 2, 'e'; getvariable; push 'moveTo'; callmethod; pop\n"
                  "push 6, 14, 2, 'e'; getvariable; push 'lineTo'; callmethod; pop\n"
                  "push 9, 14, 2, 'e'; getvariable; push 'lineTo'; callmethod; pop\n"
                  "push 0, 'e'; getvariable; push 'endFill'; callmethod; pop\n" +
                  TraceBounds("e", "e"));
    };
    for (unsigned version : {10u, 13u}) {
        const std::string own = "6710886.35 6710886.35 6710886.35 6710886.35";
        const std::string other = "6710886.4 6710886.4 6710886.4 6710886.4";
        EXPECT_EQ(play(version), (Lines{"0", "1", "true", "true", "false", own, other, own, other, "4 14 6 9"}))
            << version;
    }
    // Earlier movies: the first frame, the movie's bytes, a box at the origin.
    const std::string zero = "0 0 0 0";
    EXPECT_EQ(play(9), (Lines{"1", "1", "false", "false", "false", zero, zero, zero, "30 30 12 12", "4 14 6 9"}));
}

TEST_F(TimelineMovies, ClipMemberDefaultsFromVersion10)
{
    const auto play = [this](unsigned version) {
        std::string code = MakeClip("e", "fresh", 5);
        for (const char* clip : {"e", "shell"})
            code += "push '" + std::string(clip) + ".cacheAsBitmap'; getvariable; trace\n"
                    "push '" + clip + ".filters'; getvariable; typeof; trace\n"
                    "push '" + clip + ".filters.length'; getvariable; trace\n"
                    "push '" + clip + ".trackAsMenu'; getvariable; trace\n";
        // What scripts store reads back; each read of filters is a list of its own.
        code += "push 'e'; getvariable; push 'cacheAsBitmap', true; setmember\n"
                "push 'e'; getvariable; push 'trackAsMenu', 0; setmember\n"
                "push 'e.cacheAsBitmap'; getvariable; trace; push 'e.trackAsMenu'; getvariable; trace\n"
                "push 'e.filters'; getvariable; push 'e.filters'; getvariable; strictequals; trace\n"
                "push '_level0', 18; getproperty; push 'e._soundbuftime'; getvariable; add2; trace";
        return PlayBesideShell(version, code);
    };
    const Lines fresh{"false", "object", "0", "undefined"};
    for (unsigned version : {10u, 14u}) {
        Lines want = fresh;
        want.insert(want.end(), fresh.begin(), fresh.end());
        want.insert(want.end(), {"true", "false", "false", "10"});
        EXPECT_EQ(play(version), want) << version;
    }
    const Lines older{"undefined", "undefined", "undefined", "false"};
    Lines want = older;
    want.insert(want.end(), older.begin(), older.end());
    want.insert(want.end(), {"true", "false", "true", "10"});
    EXPECT_EQ(play(8), want);
}

}  // namespace
