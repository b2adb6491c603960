// Calls of plain register functions (DefineFunction2 bodies that take their
// arguments in registers and make no local) from other function bodies: the
// calls that code run before makes by name, played through CreateMovie and
// Advance with movies of the tests' own assembler. What the callee and its
// caller see must not depend on how the call is run: the limits, the
// budget, exceptions, the target, the results and the caller's values.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/movie_loader_fixture.h"
#include "support/swf_asm.h"

namespace {

using Lines = std::vector<std::string>;

// A plain function: this, arguments and super suppressed, parameters in
// registers from 1.
std::string Plain(const std::string& name, const std::string& params, unsigned regs, const std::string& body)
{
    return "function2 " + name + " regs=" + std::to_string(regs) + " flags=0x2a " + params + " { " + body + " }\n";
}

// The functions, then main (a plain function too, so that its calls are
// made from code that has run before) run with body, then after.
std::string Program(const std::string& functions, const std::string& body, const std::string& after = "")
{
    return functions + Plain("main", "", 3, body) + "push 0, 'main'; callfunction; pop\n" + after;
}

class PlainCallMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }

    // Loads the movie without running a frame, so that the guard can be set.
    bool Start(const swfasm::Movie& movie)
    {
        EXPECT_EQ(movie.AsmError, "");
        Log->Traces.clear();
        Log->Others.clear();
        return PlayMovie("plain" + std::to_string(++Count) + ".swf", movie.Finish(), false);
    }
    // The traces of the movie's first frame; version 7, a clip named c on
    // the stage.
    Lines Run(const std::string& program, uint64_t budget = 0)
    {
        swfasm::Movie m(7);
        swfasm::Timeline empty;
        empty.ShowFrame();
        m.Sprite(1, empty).Place(1, 1, "c").Actions(program).ShowFrame();
        if (!Start(m)) return {};
        GASExecutionGuard& guard = Root->GetGlobalContext()->GetExecutionGuard();
        if (budget) guard.Budget = budget;
        Root->Advance(1.0f / 12, 0);
        EXPECT_EQ(guard.Depth, 0u);
        return Log->Traces;
    }
    unsigned Count = 0;
};

// A recursion of plain calls stops at the call limit: the running scripts
// stop there (nothing after the outermost call runs), once, and the next
// script of the frame runs anew.
TEST_F(PlainCallMovies, DeepRecursionStopsAtTheCallLimit)
{
    const std::string down =
        Plain("down", "1:n", 2, "push 'depth', r1; setvariable; push r1, 1; add2; push 1, 'down'; callfunction; "
                                "push 'unwound'; trace; return");
    EXPECT_EQ(Run(Program(down, "push 'below'; push 1; push 1, 'down'; callfunction; pop; trace; push 'main'; trace",
                          "push 'after'; trace") +
                  "\n"),
              Lines{});
    EXPECT_EQ(Logged("script calls nested 255 deep"), 1u) << Others();

    // The depth reached, read by a later script of the same frame.
    swfasm::Movie m(7);
    m.Actions(Program(down, "push 1; push 1, 'down'; callfunction; pop")).Actions("push 'depth'; getvariable; trace");
    m.ShowFrame();
    ASSERT_TRUE(Start(m));
    Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Log->Traces, Lines{"254"});
}

// The action budget stops a script spinning deep in plain calls: no level
// unwinds into its caller's code, the line is logged once, and the frame's
// next script runs with a budget of its own.
TEST_F(PlainCallMovies, TheBudgetStopsADeepRecursion)
{
    const std::string spin = Plain("spin", "1:n", 2,
                                   "push r1, 40; less2; not; if deep; push r1, 1; add2; push 1, 'spin'; callfunction; "
                                   "pop; push 'unwound'; trace; push r1; return\n"
                                   "deep: push 'deep'; trace; loop: jump loop");
    swfasm::Movie m(7);
    m.Actions(Program(spin, "push 0; push 1, 'spin'; callfunction; trace")).Actions("push 'next'; trace");
    m.ShowFrame();
    ASSERT_TRUE(Start(m));
    Root->GetGlobalContext()->GetExecutionGuard().Budget = 5000;
    Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Log->Traces, (Lines{"deep", "next"}));
    EXPECT_EQ(Logged("script ran 5000 actions without finishing"), 1u) << Others();
    EXPECT_EQ(Root->GetGlobalContext()->GetExecutionGuard().Depth, 0u);
}

// An exception thrown three plain calls deep passes the callers between,
// none of whose code after the call runs, to the outermost caller's try
// block, with that caller's values and registers as it left them. Not
// caught, it ends every execution up to the movie's block.
TEST_F(PlainCallMovies, AnExceptionThreeCallsDeepReachesTheOutermostTry)
{
    const std::string functions =
        Plain("f3", "1:a", 2, "push r1; throw") +
        Plain("f2", "1:a", 2, "push 'f2 below'; push r1; push 1, 'f3'; callfunction; push 'f2 after'; trace") +
        Plain("f1", "1:a", 2, "push r1; push 1, 'f2'; callfunction; push 'f1 after'; trace; return");
    EXPECT_EQ(Run(Program(functions,
                          "push 'r1 of main'; storeregister 1; pop; push 'below'; "
                          "try reg=2 { push 'boom'; push 1, 'f1'; callfunction; push 'not caught'; trace } "
                          "catch { push r2; trace }; trace; push r1; trace; "
                          "push 'again'; push 1, 'f1'; callfunction; push 'after uncaught'; trace",
                          "push 'rest of the block'; trace")),
              (Lines{"boom", "below", "r1 of main", "Warning: Uncaught exception, again"}));
    // A finally section of the callee runs on the way out.
    const std::string withFinally =
        Plain("g", "1:a", 2, "try { push r1; throw } finally { push 'finally of g'; trace }") +
        Plain("h", "1:a", 2, "push r1; push 1, 'g'; callfunction; push 'h after'; trace");
    EXPECT_EQ(Run(Program(withFinally, "try reg=2 { push 'x'; push 1, 'h'; callfunction } catch { push r2; trace }")),
              (Lines{"finally of g", "x"}));
}

// A callee that changes the target (SetTarget, or tellTarget left by
// returning from inside it) leaves its caller on the caller's target. A
// target that names nothing keeps the one before, for the callee only.
TEST_F(PlainCallMovies, TheCallersTargetComesBackAfterACalleeChangesIt)
{
    const std::string functions =
        Plain("set", "", 1, "settarget 'c'; push '_target'; getvariable; trace; push 'who', 'set'; setvariable") +
        Plain("tell", "", 1,
              "settarget 'c'; push '_target'; getvariable; trace; push 'result'; return; settarget ''") +
        Plain("bad", "", 1, "settarget 'nothere'; push 'who', 'bad'; setvariable; push 'r'; return");
    EXPECT_EQ(Run(Program(functions,
                          "push 0, 'set'; callfunction; pop; push '_target'; getvariable; trace; "
                          "push 0, 'tell'; callfunction; trace; push '_target'; getvariable; trace; "
                          "push 0, 'bad'; callfunction; trace; push '_target'; getvariable; trace; "
                          "push 'who'; getvariable; trace; push 'c'; getvariable; push 'who'; getmember; trace")),
              (Lines{"/c", "/", "/c", "result", "/", "r", "/", "bad", "set"}));
}

// Fewer and more arguments than parameters, results after Return and after
// the end of the body (registers taken in place on the stack or in the
// register file), and the caller's values below the call.
TEST_F(PlainCallMovies, ResultsAndTheCallersValuesAfterEveryWayOut)
{
    const std::string functions =
        Plain("two", "1:a 2:b", 3, "push r1; trace; push r2; trace; push r1, r2; add2; return") +
        Plain("off", "1:a", 2, "push 'junk1', 'junk2'") +
        Plain("offfile", "1:a", 3, "push 'junk1', 'junk2'") +
        Plain("extra", "1:a", 2, "push 'junk'; push r1; return; push 'never'; trace") +
        Plain("empty", "1:a", 2, "return") +
        Plain("greedy", "1:a", 2, "pop; pop; pop; push 'ok'; return") +
        Plain("ended", "1:a", 2, "push 'ended'; trace; end; push 'never'; trace");
    EXPECT_EQ(Run(Program(functions,
                          "push 'below'; "
                          "push 'x'; push 1, 'two'; callfunction; trace; "
                          "push 'z', 'y', 'x'; push 3, 'two'; callfunction; trace; "
                          "push 'a'; push 1, 'off'; callfunction; typeof; trace; "
                          "push 'a'; push 1, 'offfile'; callfunction; typeof; trace; "
                          "push 'a'; push 1, 'extra'; callfunction; trace; "
                          "push 'a'; push 1, 'empty'; callfunction; typeof; trace; "
                          "push 'a'; push 1, 'greedy'; callfunction; trace; "
                          "push 'a'; push 1, 'ended'; callfunction; typeof; trace; "
                          "trace; push 'end of main'; trace")),
              (Lines{"x", "undefined", "xundefined", "x", "y", "xy", "undefined", "undefined", "a", "undefined", "ok",
                     "ended", "undefined", "below", "end of main"}));
}

// A callee that replaces or deletes the variable that named it runs to its
// end; the name then calls what it names now.
TEST_F(PlainCallMovies, ACalleeRedefiningItsOwnNameRunsToItsEnd)
{
    const std::string functions =
        Plain("f", "1:a", 2,
              "push 'f', 1; setvariable; push r1; trace; push 'f'; getvariable; trace; push 'still f'; return") +
        Plain("g", "1:a", 2,
              "push 'g'; delete2; pop; push r1; trace; function2 g regs=1 flags=0x2a { push 'new g'; return }\n"
              "push 'old g'; return");
    EXPECT_EQ(Run(Program(functions,
                          "push 'arg'; push 1, 'f'; callfunction; trace; push 0, 'f'; callfunction; typeof; trace; "
                          "push 'arg'; push 1, 'g'; callfunction; trace; push 0, 'g'; callfunction; trace")),
              (Lines{"arg", "1", "still f", "undefined", "arg", "old g", "new g"}));
}

// What a function called from a plain one sees of its call: arguments'
// caller is the plain function, callee itself.
TEST_F(PlainCallMovies, ArgumentsCallerAndCalleeSeeThePlainCaller)
{
    const std::string functions =
        "function2 peek regs=1 flags=0x0 { push 'arguments'; getvariable; push 'caller'; getmember; "
        "push 'outer'; getvariable; strictequals; trace; push 'arguments'; getvariable; push 'callee'; getmember; "
        "push 'peek'; getvariable; strictequals; trace; push 'arguments'; getvariable; push 'length'; getmember; "
        "return }\n" +
        Plain("outer", "1:a", 2, "push r1, 'b'; push 2, 'peek'; callfunction; return");
    EXPECT_EQ(Run(Program(functions, "push 'a'; push 1, 'outer'; callfunction; trace")),
              (Lines{"true", "true", "2"}));
}

// One call site, the Call by name inside site, runs again and again while
// the name it calls changes between its runs: replaced, read through a
// getter, deleted, stored through a watcher, defined again. Every run
// calls what the name means at that moment.
TEST_F(PlainCallMovies, ACallSiteCallsWhatItsNameMeansAtEachRun)
{
    const std::string functions =
        Plain("a", "1:x", 2, "push 'a:', r1; add2; return") + Plain("b", "1:x", 2, "push 'b:', r1; add2; return") +
        Plain("site", "1:x", 2, "push r1; push 1, 'f'; callfunction; return") +
        "function getA { push 'got a'; trace; push 'a'; getvariable; return }\n"
        "function2 w regs=4 flags=0x2a 1:n 2:old 3:nv { push 'watched'; trace; push 'b'; getvariable; return }\n";
    const std::string call = "; push 1, 'site'; callfunction; trace; ";
    EXPECT_EQ(Run(Program(functions,
                          "push 'f', 'a'; getvariable; setvariable; push 'one'" + call +
                              "push 'f', 'b'; getvariable; setvariable; push 'two'" + call +
                              "push null, 'getA'; getvariable; push 'f', 3, '_root'; getvariable; "
                              "push 'addProperty'; callmethod; pop; push 'three'" + call +
                              "push '_root'; getvariable; push 'f'; delete; pop; push 'four'" + call +
                              "push null, 'w'; getvariable; push 'f', 3, 'watch'; callfunction; pop; "
                              "push 'f', 'a'; getvariable; setvariable; push 'five'" + call +
                              "push 'f'; getvariable; push 'b'; getvariable; strictequals; trace; push 'six'" + call)),
              (Lines{"a:one", "b:two", "got a", "a:three", "undefined", "watched", "b:five", "true", "b:six"}));
}

// The same call site run for callers on other targets: a function runs on
// its defining clip's environment with the target that environment has at
// the call, so root's site, called inside a SetTarget of c, looks its name
// up on c; the copy defined on c looks it up on c from root too.
TEST_F(PlainCallMovies, ACallSiteLooksItsNameUpOnTheTargetOfItsEnvironment)
{
    const std::string site = "push r1; push 1, 'f'; callfunction; return";
    const std::string functions =
        Plain("a", "1:x", 2, "push 'a:', r1; add2; return") + Plain("b", "1:x", 2, "push 'b:', r1; add2; return") +
        Plain("site", "1:x", 2, site) + "settarget 'c'\n" + Plain("site", "1:x", 2, site) + "settarget ''\n";
    const std::string call = "; push 1, 'site'; callfunction; trace; ";
    EXPECT_EQ(Run(Program(functions,
                          "push 'f', 'a'; getvariable; setvariable; "
                          "push 'c'; getvariable; push 'f', 'b'; getvariable; setmember; push 'root'" + call +
                              "settarget 'c'; push 'c'" + call + "push 'c to root'; push 1, '_root.site'; "
                              "callfunction; trace; settarget ''; push 'root to c'; push 1, 'c.site'; callfunction; "
                              "trace; push 'root again'" + call)),
              (Lines{"a:root", "b:c", "b:c to root", "b:root to c", "a:root again"}));
}

}  // namespace
