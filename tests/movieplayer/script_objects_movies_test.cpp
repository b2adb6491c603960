// Script objects, functions and timelines as movies use them: each row is a
// movie of the tests' own assembler (tests/support/swf_asm.h) played through
// CreateMovie and Advance, its whole trace compared.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "support/swf_asm.h"

namespace {

using Lines = std::vector<std::string>;

struct Row {
    unsigned version;
    std::string program;
    Lines trace;
};

class ScriptObjectMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }
    // Plays the movie for its first frame and frames more; its traces.
    Lines Play(const swfasm::Movie& movie, int frames = 0)
    {
        EXPECT_EQ(movie.AsmError, "");
        Log->Traces.clear();
        if (PlayMovie("movie" + std::to_string(++Count) + ".swf", movie.Finish()))
            for (int i = 0; i < frames; ++i) Root->Advance(1.0f / float(movie.Fps), 0);
        Root = nullptr;
        Movie = nullptr;
        return Log->Traces;
    }
    Lines Run(const Row& row)
    {
        swfasm::Movie m(row.version);
        m.Actions(row.program).ShowFrame();
        return Play(m);
    }
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) EXPECT_EQ(Run(row), row.trace) << "version " << row.version << ": " << row.program;
    }
    unsigned Count = 0;
};

// A for-in loop over the value on the stack, tracing each name; its labels
// end in the tag.
std::string TraceNames(const std::string& tag = "")
{
    return "enumerate2\n"
           "names" + tag + ": storeregister 0; push null; equals2; if done" + tag +
           "; push r0; trace; jump names" + tag + "\ndone" + tag + ":";
}

TEST_F(ScriptObjectMovies, MembersOfPrimitivesAndResolveHandlers)
{
    const std::string resolving =
        "push 'o', 0; initobject; setvariable\n"
        "push 'o'; getvariable; push '__resolve'\n"
        "function - n { push 'r:', 'n'; getvariable; add2; return }; setmember\n"
        "push 'o'; getvariable; push 'x', 1; setmember\n";
    Check({
        {6, "push 'abc', 'length'; getmember; trace", {"3"}},
        {6, "push 's', 'hello'; setvariable; push 's'; getvariable; push 'length'; getmember; trace", {"5"}},
        {7, "push 5, 'toString'; getmember; typeof; trace", {"function"}},
        {7, "push true, 'toString'; getmember; typeof; trace", {"function"}},
        {7, "push 'abc', 'nothing'; getmember; typeof; trace", {"undefined"}},
        // A path through a primitive reads its wrapper's members: the
        // wrapper's own length, and getters whose this is the wrapper.
        {6, "push 's', 'hello'; setvariable; push 's.length'; getvariable; trace", {"5"}},
        {7, "push 'n', 12; setvariable; push 'n.toString'; getvariable; typeof; trace", {"function"}},
        {7, "push null\n"
            "function - { push 'this'; getvariable; typeof; push ':'; add2; push 'this'; getvariable; "
            "push 'length'; getmember; add2; return }\n"
            "push 'self', 3, 'String'; getvariable; push 'prototype'; getmember; push 'addProperty'; callmethod; pop\n"
            "push 's', 'abcd'; setvariable; push 's.self'; getvariable; trace",
         {"object:4"}},
        // The wrapper's method runs on the primitive's value.
        {7, "push 16, 1, 255, 'toString'; callmethod; trace", {"ff"}},
        {6, (resolving + "push 'o'; getvariable; push 'abc'; getmember; trace\n"
                         "push 'o'; getvariable; push 'x'; getmember; trace")
                .c_str(),
         {"r:abc", "1"}},
        // Inherited from a prototype too.
        {6, (resolving + "push 'p', 0; initobject; setvariable\n"
                         "push 'p'; getvariable; push '__proto__', 'o'; getvariable; setmember\n"
                         "push 'p'; getvariable; push 'deep'; getmember; trace")
                .c_str(),
         {"r:deep"}},
    });
}

TEST_F(ScriptObjectMovies, TheRootIsLevelZero)
{
    Check({
        {6, "push 'this'; getvariable; trace", {"_level0"}},
        {6, "push 'this'; getvariable; targetpath; trace", {"_level0"}},
        {6, "push 'a', 4; setvariable; push '_level0.a'; getvariable; trace", {"4"}},
        {6, "push 0, '_root'; getvariable; push 'getDepth'; callmethod; trace", {"-16384"}},
        // The root is no instance at its own depth.
        {6, "push -16384, 1, '_root'; getvariable; push 'getInstanceAtDepth'; callmethod; typeof; trace",
         {"undefined"}},
        // The root's target is "/", and slash paths built on it work.
        {6, "push '', 11; getproperty; trace", {"/"}},
        {6, "push 'this'; getvariable; push '_target'; getmember; trace", {"/"}},
        {4, "push 'x', 7; setvariable; push '', 11; getproperty; push 'x'; stringadd; getvariable; trace", {"7"}},
        {4, "push 'x', 7; setvariable; push '/:x'; getvariable; trace", {"7"}},
        // A slash path to no clip reads nothing, not the root's member.
        {4, "push 'x', 7; setvariable; push '/nosuch:x'; getvariable; trace", {"undefined"}},
        {4, "push 'x', 7; setvariable; push 'nosuch:x'; getvariable; trace", {"undefined"}},
        {4, "push 'x', 7; setvariable; push '/nosuch/deeper:x'; getvariable; trace", {"undefined"}},
        {4, "push 'x', 7; setvariable; push 'nosuch/x'; getvariable; trace", {"undefined"}},
    });
}

// A class C whose instances trace as "THIS", its prototype's method f made
// by the given DefineFunction2 header, called as o.f(1, 2).
std::string CallFunction2(const std::string& header, const std::string& body)
{
    return "function C { }\n"
           "push 'C'; getvariable; push 'prototype'; getmember; push 'toString'; function - { push 'THIS'; return }; "
           "setmember\n"
           "push 'C'; getvariable; push 'prototype'; getmember; push 'f'; function2 - " +
           header + " { " + body + " }; setmember\n" +
           "push 'o', 0, 'C'; newobject; setvariable\n"
           "push 2, 1, 2, 'o'; getvariable; push 'f'; callmethod; pop";
}

TEST_F(ScriptObjectMovies, Function2FlagsDecideWhatThisSuperAndArgumentsRead)
{
    const std::string byName = "push 'this'; getvariable; trace; push 'super'; getvariable; trace; "
                               "push 'arguments'; getvariable; trace";
    Check({
        {7, CallFunction2("regs=0 flags=0x0", byName).c_str(), {"THIS", "[object Object]", "1,2"}},
        // Suppressed: this reads on to the timeline, the others are not there.
        {7, CallFunction2("regs=0 flags=0x2a", byName).c_str(), {"_level0", "undefined", "undefined"}},
        // Preloaded: the registers hold them, the names read as suppressed.
        {7, CallFunction2("regs=4 flags=0x15", "push r1; trace; push r2; trace; " + byName).c_str(),
         {"THIS", "1,2", "_level0", "undefined", "undefined"}},
    });
}

// A register-only body's arguments reach their registers in order wherever
// they lie on the operand stack: on one page of it or across two (its pages
// hold 32 values), with values of the caller's below them.
TEST_F(ScriptObjectMovies, PlainFunctionArgumentsInRegistersAcrossStackPages)
{
    std::string program = "function2 f regs=4 flags=0x2a 1:a 2:b 3:c { push r1, r2; add2; push r3; add2; return }\n";
    Lines expected;
    for (int below = 0; below < 40; ++below) {
        std::string fill;
        for (int i = 0; i < below; ++i) fill += i ? ", 0" : "push 0";
        if (below) program += fill + "; ";
        program += "push 'c', 'b', 'a', 3, 'f'; callfunction; trace";
        for (int i = 0; i < below; ++i) program += "; pop";
        program += "\n";
        expected.push_back("abc");
    }
    Check({{7, program, expected}});
}

// A call made from a function body (code that has run before) hands a
// register-only callee the caller's operands. Whatever the callee is given
// and does with its registers, it sees exactly its own arguments and
// registers, and its caller finds its own registers, the values below the
// arguments and its try blocks as it left them.
TEST_F(ScriptObjectMovies, PlainCalleesSeeTheirOwnArgumentsAndLeaveTheCallersValues)
{
    const std::string plain = "regs=2 flags=0x2a 1:a";
    // main keeps "main r1" in its register 1 and runs body; the trace is
    // body's, then what main reads back.
    auto program = [](const std::string& functions, const std::string& body) {
        return functions + "\nfunction2 main regs=3 flags=0x2a { push 'main r1'; storeregister 1; pop; " + body +
               "; push r1; trace }\npush 0, 'main'; callfunction; pop";
    };
    const std::string fib = "function2 fib regs=2 flags=0x2a 1:n { push r1, 2; less2; not; if big; push r1; return\n"
                            "big: push r1, 1; subtract; push 1, 'fib'; callfunction; "
                            "push r1, 2; subtract; push 1, 'fib'; callfunction; add2; return }";
    Check({
        // Fewer arguments than parameters: the missing one is undefined.
        {7, program("function2 f regs=3 flags=0x2a 1:a 2:b { push r1; trace; push r2; trace }",
                    "push 'below'; push 'x'; push 1, 'f'; callfunction; pop; trace"),
         {"x", "undefined", "below", "main r1"}},
        // More arguments than parameters: the first ones are the registers.
        {7, program("function2 f " + plain + " { push r1; return }",
                    "push 'below', 'third', 'second', 'first'; push 3, 'f'; callfunction; trace; trace"),
         {"first", "below", "main r1"}},
        // Registers past the arguments start undefined.
        {7, program("function2 f regs=4 flags=0x2a 1:a { push r3; trace; push r2; trace; push r1; return }",
                    "push 'below1', 'below2'; push 'a'; push 1, 'f'; callfunction; trace; trace; trace"),
         {"undefined", "undefined", "a", "below2", "below1", "main r1"}},
        // A preload before the parameter moves it up a register.
        {7, program("function2 f regs=3 flags=0x12a 2:a { push r1; typeof; trace; push r2; return }",
                    "push 'below'; push 'a'; push 1, 'f'; callfunction; trace; trace"),
         {"object", "a", "below", "main r1"}},
        // Registers written by the callee, register 0 among them, are its own.
        {7, program("function2 f " + plain +
                        " { push 'r0'; storeregister 0; pop; push 'changed'; storeregister 1; pop; push r0, r1; add2; "
                        "return }",
                    "push 'below'; push 'arg'; push 1, 'f'; callfunction; trace; trace"),
         {"r0changed", "below", "main r1"}},
        // Calls nested in the callee, recursion among them.
        {7, program(fib, "push 'below'; push 10; push 1, 'fib'; callfunction; trace; trace"),
         {"55", "below", "main r1"}},
        {7, program("function2 g regs=2 flags=0x0 1:x { push r1; return }\n"
                    "function2 h regs=3 flags=0x29 2:y { push r2; return }\n"
                    "function2 f " + plain + " { push 'gx'; push 1, 'g'; callfunction; trace; push r1; trace; "
                    "push 'hy'; push 1, 'h'; callfunction; trace; push r1; return }",
                    "push 'fa'; push 1, 'f'; callfunction; trace"),
         {"gx", "fa", "hy", "fa", "main r1"}},
        // A callee with registers in the file between two that took theirs
        // in place.
        {7, program("function2 f " + plain + " { push r1; return }\n"
                    "function2 g regs=3 flags=0x0 1:x { push 'fa'; push 1, 'f'; callfunction; trace; push r1; trace }\n"
                    "function2 k regs=2 flags=0x2a 1:b { push 'gx'; push 1, 'g'; callfunction; pop; push r1; return }",
                    "push 'kb'; push 1, 'k'; callfunction; trace"),
         {"fa", "gx", "kb", "main r1"}},
        // A throw out of the callee reaches the caller's try block with the
        // caller's values in place.
        {7, program("function2 f " + plain + " { push r1; throw }",
                    "push 'below'; try reg=2 { push 'boom'; push 1, 'f'; callfunction; pop } catch { push r2; trace }; "
                    "trace"),
         {"boom", "below", "main r1"}},
        // Catch and finally sections of the callee read its registers.
        {7, program("function2 f " + plain +
                        " { try reg=0 { push 'err'; throw } catch { push r1; trace; push r0; trace }\n"
                        "try { push r1; return } finally { push r1; trace } }",
                    "push 'arg'; push 1, 'f'; callfunction; trace"),
         {"arg", "err", "arg", "arg", "main r1"}},
    });

    // The arguments on one page of the operand stack or across two (its
    // pages hold 32 values), with values of the caller's below them, which
    // add up to their count after the call. The callee overwrites its
    // registers once it has read them.
    std::string body;
    Lines expected;
    for (int below = 0; below < 40; ++below) {
        if (below) {
            body += "push 1";
            for (int i = 1; i < below; ++i) body += ", 1";
            body += "; ";
        }
        body += "push 'c', 'b'; push 2, 'f'; callfunction; trace";
        expected.push_back("bc");
        if (below) {
            for (int i = 1; i < below; ++i) body += "; add2";
            body += "; trace";
            expected.push_back(std::to_string(below));
        }
        body += "; ";
    }
    body += "push 'end'";
    expected.push_back("main r1");
    Check({{7,
            program("function2 f regs=3 flags=0x2a 1:a 2:b { push r1, r2; add2; push 'w'; storeregister 1; "
                    "storeregister 2; pop; return }",
                    body + "; pop"),
            expected}});
}

// A callee that took its arguments in place as its registers keeps to its
// own count of them: a register past it is refused with the error line of
// any call and reads undefined, and writing one leaves the caller's
// operands below the arguments and the caller's registers as they were.
// Its nested calls, catch sections and a function it defines see the same
// registers (or their own), however deep.
using InPlaceRegisterMovies = ScriptObjectMovies;

TEST_F(InPlaceRegisterMovies, RegistersStayWithinTheirCall)
{
    const std::string plain = "regs=2 flags=0x2a 1:a";
    auto program = [](const std::string& functions, const std::string& body) {
        return functions + "\nfunction2 main regs=6 flags=0x2a { push 'main r1'; storeregister 1; pop; "
                           "push 'main r4'; storeregister 4; pop; " + body + "; push r1; trace; push r4; trace }\n"
                           "push 0, 'main'; callfunction; pop";
    };
    Log->Others.clear();
    Check({
        {7, program("function2 f " + plain + " { push 'x'; storeregister 4; pop; push r4; trace; push r1; return }",
                    "push 'below'; push 'arg'; push 1, 'f'; callfunction; trace; trace"),
         {"undefined", "arg", "below", "main r1", "main r4"}},
    });
    int refused = 0;
    for (const std::string& line : Log->Others)
        if (line == "Invalid local register 4, stack only has 2 entries") ++refused;
    EXPECT_EQ(refused, 2);

    Check({
        // A catch into a register past the count is refused the same way.
        {7, program("function2 f " + plain +
                        " { try reg=3 { push r1; throw } catch { push r3; trace }; push r1; return }",
                    "push 'below'; push 'arg'; push 1, 'f'; callfunction; trace; trace"),
         {"undefined", "arg", "below", "main r1", "main r4"}},
        // A function defined in the callee runs with registers of its own; the
        // callee's are its arguments still when it returns.
        {7, program("function2 f " + plain +
                        " { function2 g regs=2 flags=0x2a 1:b { push r1; push 'g'; add2; return }; "
                        "push 'in'; push 1, 'g'; callfunction; trace; push r1; return }",
                    "push 'arg'; push 1, 'f'; callfunction; trace"),
         {"ing", "arg", "main r1", "main r4"}},
        // Recursion through callees in place over several pages of the
        // operand stack, each level's register read after the call below it
        // returned.
        {7, program("function2 d " + plain + " { push r1, 0; equals2; not; if more; push ''; return\n"
                    "more: push r1, 1; subtract; push 1, 'd'; callfunction; push r1; add2; return }",
                    "push 60; push 1, 'd'; callfunction; stringlength; trace"),
         {"111", "main r1", "main r4"}},
    });
}

// A function defined inside a with block starts its body in that block's
// scope whenever it is called, on every call path; one defined outside
// starts in none.
TEST_F(InPlaceRegisterMovies, FunctionsKeepTheWithScopeTheyWereDefinedIn)
{
    const std::string program =
        "push 'x', 'outer'; setvariable\n"
        "push 'o', 'x', 'from o', 1; initobject; setvariable\n"
        "push 'o'; getvariable; with {\n"
        "push 'plain'; function2 - regs=1 flags=0x2a { push 'x'; getvariable; return }; setvariable\n"
        "push 'full'; function2 - regs=2 flags=0x0 { push 'x'; getvariable; return }; setvariable\n"
        "push 'old'; function - { push 'x'; getvariable; return }; setvariable }\n"
        "push 'outside'; function2 - regs=1 flags=0x2a { push 'x'; getvariable; return }; setvariable\n"
        "function2 main regs=1 flags=0x2a { push 0, 'plain'; callfunction; trace; push 0, 'full'; callfunction; "
        "trace; push 0, 'old'; callfunction; trace; push 0, 'outside'; callfunction; trace }\n"
        "push 0, 'main'; callfunction; pop; push 0, 'main'; callfunction; pop";
    const Lines once = {"from o", "from o", "from o", "outer"};
    Lines twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    Check({{7, program, twice}});
}

// Three classes, each constructor calling the one above through a preloaded
// super, give the same instances whether "arguments" is made or everything
// lives in registers; a super kept by a constructor still calls up on its
// own instance, from the class above its own.
TEST_F(ScriptObjectMovies, ConstructorsChainedThroughPreloadedSuperWithOrWithoutArguments)
{
    auto program = [](const std::string& baseFlags, const std::string& subFlags) {
        return "function2 A regs=2 flags=" + baseFlags + " { push r1, 'a', 1; setmember }\n" +
               "push 'A'; getvariable; push 'prototype'; getmember; push 'm'; function2 - regs=2 flags=" +
               baseFlags + " { push r1, 'a'; getmember; push 10; add2; return }; setmember\n" +
               "function2 B regs=3 flags=" + subFlags +
               " { push 0, r2, undefined; callmethod; pop; push r1, 'b', 2; setmember }\n" +
               "function2 C regs=4 flags=" + subFlags +
               " 3:keep { push 0, r2, undefined; callmethod; pop; push r1, 'c', 3; setmember; "
               "push r1, 'm2', 0, r2, 'm'; callmethod; setmember; push r3; not; if skip; "
               "push r1, 's', r2; setmember; skip: }\n"
               "push 'B'; getvariable; push 'A'; getvariable; extends\n"
               "push 'C'; getvariable; push 'B'; getvariable; extends\n"
               "push 'B'; getvariable; push 'prototype'; getmember; push 'n'; function2 - regs=2 flags=" +
               baseFlags + " { push r1, 'b'; getmember; push 20; add2; return }; setmember\n" +
               "push 'x', 1, 1, 'C'; newobject; setvariable\n"
               "push 'y', 0, 1, 'C'; newobject; setvariable\n"
               "push 'x'; getvariable; push 'a'; getmember; push 'x'; getvariable; push 'b'; getmember; add2; "
               "push 'x'; getvariable; push 'c'; getmember; add2; trace\n"
               "push 'x'; getvariable; push 'm2'; getmember; trace\n"
               "push 'y'; getvariable; push 'm2'; getmember; trace\n"
               "push 'x'; getvariable; push 'C'; getvariable; instanceof; trace\n"
               "push 'y'; getvariable; push 's'; getmember; trace\n"
               "push 0, 'x'; getvariable; push 's'; getmember; push 'm'; callmethod; trace\n"
               // Back on B's prototype after super.m() moved it up for the call.
               "push 0, 'x'; getvariable; push 's'; getmember; push 'n'; callmethod; trace";
    };
    const Lines expected{"6", "11", "11", "true", "undefined", "11", "22"};
    Check({
        // this and super preloaded, "arguments" made by name.
        {7, program("0x01", "0x11"), expected},
        // "arguments" suppressed too (and super where unused): registers only.
        {7, program("0x29", "0x19"), expected},
    });
}

// super(...) with arguments passes them, gives the base constructor's
// result and leaves the stack as any call does, whatever the count pushed
// (none, as many as the arguments, more than the values left) and wherever
// its operands lie on the operand stack's pages: the values pushed before
// it move them across a page's start, where the call reads them one by one.
// A super the constructor keeps still stands for its own instance.
TEST_F(ScriptObjectMovies, SuperCallsPassArgumentsAndResultsWhereverTheirOperandsLie)
{
    const std::string classes =
        "function2 Base regs=4 flags=0x29 2:x 3:y { push r1, 'a', r2; setmember; push r1, 'b', r3; setmember; "
        "push r2, 100; add2; return }\n"
        "push 'Base'; getvariable; push 'prototype'; getmember; push 'm'; "
        "function2 - regs=2 flags=0x29 { push r1, 'a'; getmember; return }; setmember\n";
    std::vector<Row> rows;
    for (int filler = 0; filler <= 33; ++filler) {
        std::string fill;
        for (int i = 0; i < filler; ++i) fill += i ? ", -1" : "push -1";
        std::string program = classes +
                              "function2 Sub regs=5 flags=0x19 3:count 4:keep { " + fill + (filler ? "; " : "") +
                              "push 8, 7, r3, r2, undefined; callmethod; storeregister 3; pop; "
                              "push r1, 'r', r3; setmember; push r4; not; if skip; push r1, 's', r2; setmember; "
                              "skip: }\n"
                              "push 'Sub'; getvariable; push 'Base'; getvariable; extends\n";
        Lines expected;
        for (const char* count : {"0", "2", "3"}) {
            const std::string name = std::string("'o") + count + "'";
            program += "push " + name + ", 1, " + count + ", 2, 'Sub'; newobject; setvariable\n";
            for (const char* member : {"'a'", "'b'", "'r'"})
                program += "push " + name + "; getvariable; push " + member + "; getmember; trace\n";
            program += "push 0, " + name + "; getvariable; push 's'; getmember; push 'm'; callmethod; trace\n";
            const bool none = std::string(count) == "0";
            for (const char* v : {none ? "undefined" : "7", none ? "undefined" : "8", none ? "NaN" : "107",
                                  none ? "undefined" : "7"})
                expected.push_back(v);
        }
        rows.push_back({7, program, expected});
    }
    Check(rows);
}

TEST_F(ScriptObjectMovies, ForInListsNewestFirstAndEndsAtUndefined)
{
    const std::string names = TraceNames();
    const std::string bac = "push 'o', 0; initobject; setvariable\n"
                            "push 'o'; getvariable; push 'b', 1; setmember\n"
                            "push 'o'; getvariable; push 'a', 1; setmember\n"
                            "push 'o'; getvariable; push 'c', 1; setmember\n";
    Check({
        // Elements and members alike: the newest first.
        {7, ("push 'a', 0; initarray; setvariable\n"
             "push 'a'; getvariable; push 1, 'x'; setmember; push 'a'; getvariable; push 3, 'x'; setmember\n"
             "push 'a'; getvariable; push -5, 'x'; setmember; push 'a'; getvariable; push 2147483648, 'x'; setmember\n"
             "push 'a'; getvariable; " + names)
                .c_str(),
         {"2147483648", "-5", "3", "1"}},
        {6, (bac + "push 'o'; getvariable; " + names).c_str(), {"c", "a", "b"}},
        // A member set again keeps its place; one deleted and set comes first.
        {6, ("push 'o', 0; initobject; setvariable\n"
             "push 'o'; getvariable; push 'p', 1; setmember; push 'o'; getvariable; push 'q', 1; setmember\n"
             "push 'o'; getvariable; push 'p', 2; setmember; push 'o'; getvariable; " + names +
             "\npush 'o'; getvariable; push 'p'; delete; pop; push 'o'; getvariable; push 'p', 3; setmember\n"
             "push 'o'; getvariable; " + TraceNames("2"))
                .c_str(),
         {"q", "p", "p", "q"}},
        // Members that ASSetPropFlags hid are passed over.
        {6, (bac + "push 1, 'a', 'o'; getvariable; push 3, 'ASSetPropFlags'; callfunction; pop\n"
             "push 'o'; getvariable; " + names)
                .c_str(),
         {"c", "b"}},
        // A String object's length is no member to list.
        {6, ("push 'ab', 1, 'String'; newobject; " + names + "; push 'end'; trace").c_str(), {"end"}},
        // With a prototype: its members come first, then the object's own,
        // each newest first.
        {6, ("function C { }; push 'C'; getvariable; push 'prototype'; getmember; push 'p', 1; setmember\n"
             "push 'C'; getvariable; push 'prototype'; getmember; push 'q', 1; setmember\n"
             "push 'o', 0, 'C'; newobject; setvariable\n"
             "push 'o'; getvariable; push 'x', 1; setmember; push 'o'; getvariable; push 'y', 1; setmember\n"
             "push 'o'; getvariable; " + names)
                .c_str(),
         {"q", "p", "y", "x"}},
        // The loop's end mark is undefined.
        {6, "push 0; initobject; enumerate2; typeof; trace", {"undefined"}},
        {6, "push 'nothing'; enumerate; typeof; trace", {"undefined"}},
    });
}

TEST_F(ScriptObjectMovies, VersionBitsOfPropFlagsHideMembersFromOlderMovies)
{
    struct Case {
        int flags;
        std::vector<unsigned> hiddenIn;
    };
    const Case cases[] = {
        {128, {5}}, {256, {6}}, {1024, {5, 6}}, {4096, {5, 6, 7}}, {8192, {5, 6, 7, 8}}, {16384, {5, 6, 7, 8, 9}},
        {0, {}},
    };
    for (const Case& c : cases) {
        for (unsigned version : {5u, 6u, 7u, 8u, 9u}) {
            const std::string program =
                "push 'o', 'm', 'seen', 1; initobject; setvariable\n"
                "push " + std::to_string(c.flags) +
                ", 'm', 'o'; getvariable; push 3, 'ASSetPropFlags'; callfunction; pop\n"
                "push 'o'; getvariable; push 'm'; getmember; trace";
            bool hidden = false;
            for (unsigned v : c.hiddenIn) hidden = hidden || v == version;
            EXPECT_EQ(Run({version, program.c_str(), {}}), Lines{hidden ? "undefined" : "seen"})
                << "flags " << c.flags << ", version " << version;
        }
    }
    // A built-in prototype's member takes the bits as any member does; its
    // class goes on answering in the versions they leave it to.
    const std::string builtin =
        "push 1024, 'push', 'Array'; getvariable; push 'prototype'; getmember; push 3, 'ASSetPropFlags'; "
        "callfunction; pop\n"
        "push 0; initarray; push 'push'; getmember; typeof; trace\n"
        "push 'a', 'x', 1; initarray; setvariable; push 0, 'a'; getvariable; push 'join'; callmethod; trace";
    Check({{6, builtin, {"undefined", "x"}}, {7, builtin, {"function", "x"}}});
    // A hidden member is still an own member that for-in lists; a store
    // makes it visible again, and it can be deleted.
    const std::string hidden = "push 'o', 'm', 'seen', 1; initobject; setvariable\n"
                               "push 16384, 'm', 'o'; getvariable; push 3, 'ASSetPropFlags'; callfunction; pop\n"
                               "push 'm', 1, 'o'; getvariable; push 'hasOwnProperty'; callmethod; trace\n"
                               "push 'o'; getvariable; " + TraceNames() + "\n";
    Check({{8, hidden + "push 'o'; getvariable; push 'm', 'again'; setmember; push 'o'; getvariable; push 'm'; "
                        "getmember; trace",
            {"true", "m", "again"}},
           {6, hidden + "push 'o'; getvariable; push 'm'; delete; trace", {"true", "m", "true"}}});
    // The bits stay when other flags are set: null names every member.
    Check({{6, "push 'o', 'm', 1, 1; initobject; setvariable\n"
               "push 256, 'm', 'o'; getvariable; push 3, 'ASSetPropFlags'; callfunction; pop\n"
               "push 1, null, 'o'; getvariable; push 3, 'ASSetPropFlags'; callfunction; pop\n"
               "push 'o'; getvariable; push 'm'; getmember; typeof; trace",
            {"undefined"}}});
}

TEST_F(ScriptObjectMovies, CallAndApplyWithoutAnObjectRunOnTheGlobalObject)
{
    const std::string f = "function f { push 'this'; getvariable; return }\n";
    const std::string isGlobal = "; push '_global'; getvariable; strictequals; trace";
    Check({
        {6, (f + "push null, 1, 'f'; getvariable; push 'call'; callmethod" + isGlobal).c_str(), {"true"}},
        {6, (f + "push undefined, 1, 'f'; getvariable; push 'call'; callmethod" + isGlobal).c_str(), {"true"}},
        {6, (f + "push 0, 'f'; getvariable; push 'call'; callmethod" + isGlobal).c_str(), {"true"}},
        {6, (f + "push 0; initarray; push null, 2, 'f'; getvariable; push 'apply'; callmethod" + isGlobal).c_str(),
         {"true"}},
        // A primitive this is its wrapper object.
        {6, (f + "push 'abc', 1, 'f'; getvariable; push 'call'; callmethod; push 'length'; getmember; trace").c_str(),
         {"3"}},
        {6, (f + "push 5, 1, 'f'; getvariable; push 'call'; callmethod; typeof; trace").c_str(), {"object"}},
    });
}

TEST_F(ScriptObjectMovies, ObjectsAndClassesAsMoviesUseThem)
{
    const std::string o = "push 'o', 0; initobject; setvariable\n";
    Check({
        {6, (o + "push 'o'; getvariable; push 1, 'o'; getvariable; push 'isPrototypeOf'; callmethod; trace").c_str(),
         {"false"}},
        {6, (o + "push 'o'; getvariable; push 1, 'Object'; getvariable; push 'prototype'; getmember; "
                 "push 'isPrototypeOf'; callmethod; trace")
                 .c_str(),
         {"true"}},
        // A primitive prototype links nothing: no wrapper is made.
        {6, (o + "push 'o'; getvariable; push '__proto__', 'abc'; setmember\n"
                 "push 'o'; getvariable; push 'charAt'; getmember; typeof; trace\n"
                 "push 'o'; getvariable; push '__proto__'; getmember; trace")
                 .c_str(),
         {"undefined", "abc"}},
        // A class's prototype cannot be deleted.
        {6, "push 'Object'; getvariable; push 'prototype'; delete; trace; "
            "push 'Object'; getvariable; push 'prototype'; getmember; typeof; trace",
         {"false", "object"}},
        {6, "push 'MovieClip'; getvariable; push 'prototype'; delete; trace; "
            "push 'MovieClip'; getvariable; push 'prototype'; getmember; typeof; trace",
         {"false", "object"}},
        {6, "function C { }; push 'C'; getvariable; push 'prototype'; delete; trace; "
            "push 'C'; getvariable; push 'prototype'; getmember; typeof; trace",
         {"false", "object"}},
        // new sets an own constructor in version 6.
        {6, "function C { }; push 'o', 0, 'C'; newobject; setvariable\n"
            "push 'constructor', 1, 'o'; getvariable; push 'hasOwnProperty'; callmethod; trace\n"
            "push 'o'; getvariable; push 'constructor'; getmember; push 'C'; getvariable; strictequals; trace",
         {"true", "true"}},
        {6, "function C { }; push 'C'; getvariable; push 'sym', 2, 'Object'; getvariable; push 'registerClass'; "
            "callmethod; trace",
         {"true"}},
        // Listeners may be any value.
        {6, (o + "push 'o'; getvariable; push 1, 'AsBroadcaster'; getvariable; push 'initialize'; callmethod; pop\n"
                 "push null, 1, 'o'; getvariable; push 'addListener'; callmethod; pop\n"
                 "push 5, 1, 'o'; getvariable; push 'addListener'; callmethod; pop\n"
                 "push 'x', 1, 'o'; getvariable; push 'broadcastMessage'; callmethod; pop\n"
                 "push 'o'; getvariable; push '_listeners'; getmember; trace")
                 .c_str(),
         {"null,5"}},
        // Array methods work on any object.
        {6, (o + "push 'o'; getvariable; push 'length', 0; setmember\n"
                 "push 'a', 'o'; getvariable; push 2, 'Array'; getvariable; push 'prototype'; getmember; "
                 "push 'push'; getmember; push 'call'; callmethod; trace\n"
                 "push 'b', 'o'; getvariable; push 2, 'Array'; getvariable; push 'prototype'; getmember; "
                 "push 'push'; getmember; push 'call'; callmethod; pop\n"
                 "push 'o'; getvariable; push 0; getmember; trace\n"
                 "push 'o'; getvariable; push 1, 'Array'; getvariable; push 'prototype'; getmember; "
                 "push 'join'; getmember; push 'call'; callmethod; trace")
                 .c_str(),
         {"1", "a", "a,b"}},
    });
}

TEST_F(ScriptObjectMovies, TargetsThatNameNoClipLeaveTheBlockWithoutATarget)
{
    // The property, the name and the name read through trace alike.
    const std::string reads[] = {"push '', 11; getproperty; trace", "push '_target'; getvariable; trace",
                                 "push '_TARGET'; getvariable; trace"};
    for (const std::string& target : reads) {
        const std::string back = "; settarget ''; " + target;
        Check({
            // Undefined is the empty path up to version 6: the running clip.
            {6, "push undefined; settarget2; " + target + back, {"/", "/"}},
            {7, "push undefined; settarget2; " + target + back, {"", "/"}},
            {6, "push 'nosuch'; settarget2; " + target + back, {"", "/"}},
            {5, "push 'nosuch'; settarget2; " + target + back, {"", "/"}},
            {6, "settarget 'nosuch'; " + target + back, {"", "/"}},
            {4, "settarget 'nosuch'; " + target + back, {"", "/"}},
            {6, "settarget '/nosuch/deeper'; " + target + back, {"", "/"}},
        });
    }
    // A clip that exists is the block's target, by either read.
    Check({
        {6, "push 1, 'box', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
            "settarget 'box'; push '', 11; getproperty; trace; push '_target'; getvariable; trace; settarget ''",
         {"/box", "/box"}},
    });
}

TEST_F(ScriptObjectMovies, WaitForFramePastTheLoadedFramesSkips)
{
    const std::string then = " 2; push 'in'; trace; push 'after'; trace";
    Check({
        {6, ("waitforframe 0" + then).c_str(), {"in", "after"}},
        // A loaded movie has every frame up to index 16000, past its last.
        {6, ("waitforframe 1" + then).c_str(), {"in", "after"}},
        {6, ("waitforframe 16001" + then).c_str(), {"after"}},
        {6, ("push 1; waitforframe2" + then).c_str(), {"in", "after"}},
        {6, ("push 16001; waitforframe2" + then).c_str(), {"in", "after"}},
        {6, ("push 16002; waitforframe2" + then).c_str(), {"after"}},
        {6, ("push 2147483648; waitforframe2" + then).c_str(), {"after"}},
    });
}

TEST_F(ScriptObjectMovies, SpritesPlayTheFramesTheyHoldPastTheirHeader)
{
    swfasm::Timeline inner;
    inner.Actions("push 's1'; trace").ShowFrame();
    inner.Actions("push 's2'; trace").ShowFrame();
    inner.Actions("push 's3'; trace; stop").ShowFrame();
    inner.Frames = 1;  // the header claims one frame
    swfasm::Movie m(6);
    m.Sprite(1, inner).Place(1, 1, "box").ShowFrame();
    EXPECT_EQ(Play(m, 3), (Lines{"s1", "s2", "s3"}));
}

TEST_F(ScriptObjectMovies, Version5FunctionsRunOnTheCallersTarget)
{
    for (unsigned version : {5u, 6u}) {
        swfasm::Timeline inner;
        inner.Actions("push '_root'; getvariable; push 'show'; function - { push '_target'; getvariable; trace }; "
                      "setmember; stop")
            .ShowFrame();
        swfasm::Movie m(version);
        m.Sprite(1, inner).Place(1, 1, "box").ShowFrame();
        m.Actions("push 0, 'show'; callfunction; pop; stop").ShowFrame();
        EXPECT_EQ(Play(m, 1), Lines{version == 5 ? "/" : "/box"}) << "version " << version;
    }
}

// Records what the host hears of the movie's host commands.
class RecordingCommands : public GMvFSCommandHandler {
public:
    void Callback(GMvMovieView* view, const char* command, const char* args) override
    {
        Calls.push_back(std::string(view ? "view " : "none ") + command + " " + args);
    }
    Lines Calls;
};

TEST_F(ScriptObjectMovies, HostCommandsReachTheHostsHandler)
{
    swfasm::Movie m(7);
    m.ShowFrame();
    m.Actions("geturl \"FSCommand:quit\" \"now\"\n"
              "push 'FSCommand:show', 'menu'; geturl2 0\n"
              // The prefix counts case: this one is a load, not a command.
              "push 'fscommand:low', 'x'; geturl2 0\n"
              "stop")
        .ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    ASSERT_TRUE(PlayMovie("commands.swf", m.Finish(), false));
    auto handler = GPtr<RecordingCommands>::Adopt(new RecordingCommands);
    Root->SetState(GMvState_FSCommandHandler, handler.GetPtr());
    Root->Advance(0.0f, 0);
    Root->Advance(1.0f / float(m.Fps), 0);
    EXPECT_EQ(handler->Calls, (Lines{"view quit now", "view show menu"}));
}

TEST_F(ScriptObjectMovies, AccessorsThatReenterTheirPropertyAreCutQuietly)
{
    // A getter that reads its own property is cut after 65 nested calls of
    // it: the innermost read does nothing and the script goes on.
    swfasm::Movie getter(7);
    getter.Actions("push 'n', 0; setvariable; push 'o', 0; initobject; setvariable\n"
                   "push null; function - { push 'n', 'n'; getvariable; increment; setvariable; "
                   "push 'this'; getvariable; push 'p'; getmember; return }\n"
                   "push 'p', 3, 'o'; getvariable; push 'addProperty'; callmethod; pop\n"
                   "push 'o'; getvariable; push 'p'; getmember; pop; push 'goes on'; trace");
    getter.Actions("push 'n'; getvariable; trace");
    getter.ShowFrame();
    // A setter that sets its own property, the same.
    swfasm::Movie setter(7);
    setter.Actions("push 'n', 0; setvariable; push 'o', 0; initobject; setvariable\n"
                   "function - v { push 'n', 'n'; getvariable; increment; setvariable; "
                   "push 'this'; getvariable; push 'p', 1; setmember }\n"
                   "function - { push 0; return }\n"
                   "push 'p', 3, 'o'; getvariable; push 'addProperty'; callmethod; pop\n"
                   "push 'o'; getvariable; push 'p', 1; setmember; push 'goes on'; trace");
    setter.Actions("push 'n'; getvariable; trace");
    setter.ShowFrame();
    EXPECT_EQ(Play(getter), (Lines{"goes on", "65"}));
    EXPECT_EQ(Play(setter), (Lines{"goes on", "65"}));
}

TEST_F(ScriptObjectMovies, TheCallDepthLimitEndsTheWholeActionBlock)
{
    // A watch handler whose call recurses without end: neither the handler
    // nor the script that set the property goes on.
    swfasm::Movie watch(7);
    watch.Actions("function f { push 0, 'f'; callfunction; return }\n"
                  "push 'o', 0; initobject; setvariable\n"
                  "function - name ov nv { push 'before'; trace; push 0, 'f'; callfunction; pop; push 'after'; trace; "
                  "push 'nv'; getvariable; return }\n"
                  "push 'p', 2, 'o'; getvariable; push 'watch'; callmethod; pop\n"
                  "push 'o'; getvariable; push 'p', 1; setmember; push 'script after'; trace");
    watch.Actions("push 'next block'; trace");
    watch.ShowFrame();
    EXPECT_EQ(Play(watch), (Lines{"before", "next block"}));
}

// Base = function () { this.a = 1 }; Sub = function () { super(); this.b = 2 },
// this and super in registers; then Sub extends Base.
const std::string BaseAndSub =
        "function2 Base regs=2 flags=0x29 { push r1, 'a', 1; setmember }\n"
        "function2 Sub regs=3 flags=0x19 { push 0, r2, undefined; callmethod; pop; push r1, 'b', 2; setmember }\n";
const std::string SubExtendsBase = "push 'Sub'; getvariable; push 'Base'; getvariable; extends\n";

// What an instance of a subclass holds itself after new: "__proto__",
// "__constructor__" and (version 6 only) "constructor", hidden, in that order
// before the members its constructors store, as every look at it finds them:
// reads in any letter case, hasOwnProperty, delete, for-in once
// ASSetPropFlags shows them, and an object that inherits from it.
TEST_F(ScriptObjectMovies, ANewInstanceHoldsItsConstructorMembersFirst)
{
    const std::string classes = BaseAndSub + SubExtendsBase + "push 'o', 0, 'Sub'; newobject; setvariable\n";
    auto isSub = [](const std::string& name) {
        return "push 'o'; getvariable; push '" + name + "'; getmember; push 'Sub'; getvariable; strictequals; trace\n";
    };
    auto own = [](const std::string& name) {
        return "push '" + name + "', 1, 'o'; getvariable; push 'hasOwnProperty'; callmethod; trace\n";
    };
    const std::string showAll = "push 1, 0, null, 'o'; getvariable; push 4, 'ASSetPropFlags'; callfunction; pop\n";
    const std::string reads = isSub("constructor") + isSub("__constructor__") +
                              "push 'o'; getvariable; push 'Base'; getvariable; instanceof; trace\n"
                              "push 'o'; getvariable; push '__proto__'; getmember; push 'Sub'; getvariable; "
                              "push 'prototype'; getmember; strictequals; trace\n" +
                              own("constructor") + own("__constructor__") + own("__proto__") + own("b");
    const std::string listed = "push 'o'; getvariable; " + TraceNames("1") + "\n" + showAll +
                               "push 'o'; getvariable; " + TraceNames("2") + "\n";
    const std::string deletes = "push 'o'; getvariable; push '__constructor__'; delete; trace\n"
                                "push 'o'; getvariable; push 'constructor'; delete; trace\n" +
                                isSub("__constructor__") + own("constructor") + isSub("constructor");
    // A function holds no "constructor" of its own: it reads the instance's.
    const std::string inherited = "function F { }\n"
                                  "push 'F'; getvariable; push '__proto__', 'o'; getvariable; setmember\n"
                                  "push 'F'; getvariable; push 'constructor'; getmember; push 'Sub'; getvariable; "
                                  "strictequals; trace\n"
                                  "push 'q', 0; initobject; setvariable\n"
                                  "push 'q'; getvariable; push '__proto__', 'o'; getvariable; setmember\n" +
                                  showAll + "push 'q'; getvariable; " + TraceNames("4") + "\n";
    const std::string cases = isSub("CONSTRUCTOR") + isSub("__Constructor__") +
                              "push 'o'; getvariable; push 'Constructor', 3; setmember\n" + isSub("constructor") +
                              "push 'o'; getvariable; push 'Constructor'; getmember; trace\n" + showAll +
                              "push 'o'; getvariable; " + TraceNames("3") + "\n";
    // The constructor's last other reference goes: the instance keeps it.
    const std::string kept = "push 'Sub'; delete2; pop; push 'o'; getvariable; push 'constructor'; getmember; "
                             "push 'prototype'; getmember; push 'o'; getvariable; push '__proto__'; getmember; "
                             "strictequals; trace\n";
    const Lines all6{"b", "a", "b", "a", "constructor", "__constructor__", "__proto__"};
    Check({
        // Version 5 gives no "constructor" of the instance's own.
        {5, classes + reads, {"false", "true", "true", "true", "false", "true", "true", "true"}},
        {6, classes + reads, {"true", "true", "true", "true", "true", "true", "true", "true"}},
        // Nor does version 7: "constructor" reads through the prototypes.
        {7, classes + reads, {"false", "true", "true", "true", "false", "true", "true", "true"}},
        {5, classes + listed, {"b", "a", "b", "a", "__constructor__", "__proto__"}},
        {6, classes + listed, all6},
        {7, classes + listed, {"b", "a", "b", "a", "__constructor__", "__proto__"}},
        // "__constructor__" stays; without its own "constructor" the
        // instance reads its prototype's.
        {6, classes + deletes, {"false", "true", "true", "false", "false"}},
        {7, classes + deletes, {"false", "false", "true", "false", "false"}},
        {6, classes + inherited, {"true", "b", "a", "constructor", "__constructor__", "__proto__"}},
        {7, classes + inherited, {"false", "b", "a", "__constructor__", "__proto__"}},
        // Version 6 names are blind to letter case: "Constructor" is the
        // constructor member; version 7 makes a member of its own.
        {6, classes + cases, {"true", "true", "false", "3", "b", "a", "constructor", "__constructor__", "__proto__"}},
        {7, classes + cases, {"false", "false", "false", "3", "Constructor", "b", "a", "__constructor__", "__proto__"}},
        {6, classes + kept, {"true"}},
    });
}

// The class whose native kind new makes follows every change of the
// "constructor" its prototype chain answers between two news of the same
// class: the class prototype's own placeholder replaced, then freed for
// delete and deleted, the base prototype's replaced and restored, and the
// subclass prototype relinked to another base. An Array-made instance
// answers a length of its own; a plain one none.
TEST_F(ScriptObjectMovies, NewFollowsChangesOfTheConstructorItsPrototypesAnswer)
{
    const std::string classes = BaseAndSub + "function Other { }\n" + SubExtendsBase;
    const std::string made =
        "push 'o', 0, 'Sub'; newobject; setvariable\n"
        "push 'o'; getvariable; push 'length'; getmember; trace\n"
        "push 'o'; getvariable; push 'a'; getmember; push 'o'; getvariable; push 'b'; getmember; "
        "add2; trace\n";
    auto proto = [](const std::string& holder) {
        return "push '" + holder + "'; getvariable; push 'prototype'; getmember; ";
    };
    auto set = [&](const std::string& holder, const std::string& value) {
        return proto(holder) + "push 'constructor', '" + value + "'; getvariable; setmember\n";
    };
    const std::string unset = "push 2, 0, 'constructor'; " + proto("Sub") +
                              "push 4, 'ASSetPropFlags'; callfunction; pop\n" + proto("Sub") +
                              "push 'constructor'; delete; trace\n";
    const std::string relink = proto("Sub") + "push '__proto__'; " + proto("Other") + "setmember\n";
    const std::string changes = classes + made + made + set("Sub", "Array") + made + unset + made +
                                set("Base", "Array") + made + set("Base", "Base") + made + set("Other", "Array") +
                                relink + made;
    const Lines traced{"undefined", "3", "undefined", "3",         "0", "3", "true", "undefined",
                       "3",         "0", "3",         "undefined", "3", "0", "3"};
    Check({{6, changes, traced}, {7, changes, traced}});
}

// new and super() read the class's own members anew once they changed
// between two news of the same class: the base class a class prototype
// names ("__constructor__"), then the class's "prototype" itself, each
// replaced after more members moved the table that holds it.
TEST_F(ScriptObjectMovies, NewAndSuperFollowChangesOfTheClassMembersTheyRead)
{
    const std::string classes =
        BaseAndSub + "function2 Other regs=2 flags=0x29 { push r1, 'c', 3; setmember }\n" + SubExtendsBase;
    std::string made = "push 'o', 0, 'Sub'; newobject; setvariable\n";
    for (const char* name : {"a", "b", "c"})
        made += "push 'o'; getvariable; push '" + std::string(name) + "'; getmember; trace\n";
    made +=
        "push 'o'; getvariable; push '__proto__'; getmember; push 'Other'; getvariable; push 'prototype'; "
        "getmember; strictequals; trace\n";
    auto grow = [](const std::string& holder) {
        std::string stores;
        for (int i = 0; i < 16; ++i)
            stores += holder + "push 'm" + std::to_string(i) + "', " + std::to_string(i) + "; setmember\n";
        return stores;
    };
    const std::string subClass = "push 'Sub'; getvariable; ";
    const std::string subPrototype = subClass + "push 'prototype'; getmember; ";
    const std::string otherBase = subPrototype + "push '__constructor__', 'Other'; getvariable; setmember\n";
    const std::string otherPrototype = subClass +
                                       "push 'prototype', 'Other'; getvariable; push 'prototype'; getmember; "
                                       "setmember\n";
    const std::string changes =
        classes + made + made + grow(subPrototype) + otherBase + made + grow(subClass) + otherPrototype + made;
    const Lines traced{"1",         "2", "undefined", "false", "1",         "2", "undefined", "false",
                       "undefined", "2", "3",         "false", "undefined", "2", "undefined", "true"};
    Check({{6, changes, traced}, {7, changes, traced}});
}

// super() calls the base class a class prototype names now, however it
// changed since the last new: a base that, running, replaces the name with
// another class and so lets go of the last reference to itself still runs
// to its end; a getter put in its place runs at each call; in a movie blind
// to letter case another spelling replaces it; a base named only after a
// first new, then deleted, is called only between; a base that closes over a
// call's variables reads them. new makes a function value of a function,
// and takes a class by a name that is a number.
TEST_F(ScriptObjectMovies, SuperCallsTheBaseItsClassNamesAtEachCall)
{
    const std::string sub =
        "function2 Sub regs=3 flags=0x19 { push 0, r2, undefined; callmethod; pop; push r1, 'b', 2; setmember }\n"
        "function2 Other regs=2 flags=0x29 { push 'other'; trace; push r1, 'c', 3; setmember }\n";
    const std::string subPrototype = "push 'Sub'; getvariable; push 'prototype'; getmember; ";
    // The base's only reference is the class prototype's member: its own
    // prototype's "constructor" no longer names it.
    auto baseOf = [&](const std::string& function) {
        return "push 'tmp'\n" + function + "\nsetvariable\n"
               "push 'tmp'; getvariable; push 'prototype'; getmember; push 'constructor', null; setmember\n" +
               subPrototype + "push '__constructor__', 'tmp'; getvariable; setmember\n"
               "push 'tmp'; delete2; pop\n";
    };
    std::string made = "push 'o', 0, 'Sub'; newobject; setvariable\n";
    for (const char* name : {"a", "b", "c"})
        made += "push 'o'; getvariable; push '" + std::string(name) + "'; getmember; trace\n";
    const std::string selfReplacing =
        sub + baseOf("function2 - regs=2 flags=0x29 { push 'base in'; trace; " + subPrototype +
                     "push '__constructor__', 'Other'; getvariable; setmember; "
                     "push 'Sub'; getvariable; push 'prototype'; getmember; push 'x', 0; setmember; "
                     "push 'base out'; trace; push r1, 'a', 1; setmember }") +
        made + made;
    const std::string getter = sub + BaseAndSub.substr(0, BaseAndSub.find('\n') + 1) +
                               subPrototype + "push '__constructor__', 'Base'; getvariable; setmember\n" + made +
                               "push null; function { push 'getter'; trace; push 'Other'; getvariable; return }\n"
                               "push '__constructor__', 3; " + subPrototype +
                               "push 'addProperty'; callmethod; pop\n" + made + made;
    const std::string spelled = sub + BaseAndSub.substr(0, BaseAndSub.find('\n') + 1) +
                                subPrototype + "push '__constructor__', 'Base'; getvariable; setmember\n" + made +
                                subPrototype + "push '__CONSTRUCTOR__', 'Other'; getvariable; setmember\n" + made;
    const std::string comesAndGoes = sub + BaseAndSub.substr(0, BaseAndSub.find('\n') + 1) + made + subPrototype +
                                     "push '__constructor__', 'Base'; getvariable; setmember\n" + made +
                                     subPrototype + "push '__constructor__'; delete; pop\n" + made;
    const std::string closure =
        sub + "function2 outer regs=2 flags=0x2a { push 'k', 'closed over'; definelocal\n" +
        baseOf("function2 - regs=2 flags=0x29 { push 'k'; getvariable; trace; push r1, 'a', 1; setmember }") +
        "}\npush 0, 'outer'; callfunction; pop\n" + made + made;
    const std::string kinds = "push 0, 'Function'; newobject; typeof; trace\n"
                              "push 0, 'Object'; newobject; typeof; trace\n"
                              "push '5'; function2 - regs=2 flags=0x29 { push r1, 'n', 5; setmember }; setvariable\n"
                              "push 0, 5; newobject; push 'n'; getmember; trace\n";
    Check({
        {7, selfReplacing, {"base in", "base out", "1", "2", "undefined", "other", "undefined", "2", "3"}},
        {7, getter, {"1", "2", "undefined", "getter", "other", "undefined", "2", "3", "getter", "other", "undefined",
                     "2", "3"}},
        {6, spelled, {"1", "2", "undefined", "other", "undefined", "2", "3"}},
        {7, spelled, {"1", "2", "undefined", "1", "2", "undefined"}},
        {7, comesAndGoes, {"undefined", "2", "undefined", "1", "2", "undefined", "undefined", "2", "undefined"}},
        {7, closure, {"closed over", "1", "2", "undefined", "closed over", "1", "2", "undefined"}},
        {7, kinds, {"function", "object", "5"}},
    });
}

// Member names made while the script runs ("k" + 1) are held by the members
// they name, not by the stack slots they were stored from: they read back,
// replace, enumerate and reach a watch handler after other new texts were
// made, and a store of such a name runs the setter it names.
TEST_F(ScriptObjectMovies, MemberNamesMadeWhileRunningStayWithTheirMembers)
{
    const std::string stores = "push 'o', 0; initobject; setvariable\n"
                               "push 'o'; getvariable; push 'k', 1; add2; push 10; setmember\n"
                               "push 'o'; getvariable; push 'k', 2; add2; push 20; setmember\n"
                               "push 'o'; getvariable; push 'k', 1; add2; push 11; setmember\n"
                               "push 'z', 1; add2; pop; push 'z', 2; add2; pop; push 'y', 3; add2; pop\n";
    const std::string reads = "push 'o'; getvariable; push 'k', 1; add2; getmember; trace\n"
                              "push 'o'; getvariable; push 'k2'; getmember; trace\n"
                              "push 'o'; getvariable; " + TraceNames() + "\n";
    const std::string watched =
        "push 'o', 0; initobject; setvariable\n"
        "push null\n"
        "function - name ov nv { push 'name'; getvariable; trace; push 'nv'; getvariable; return }\n"
        "push 'w', 1; add2; push 3, 'o'; getvariable; push 'watch'; callmethod; pop\n"
        "push 'o'; getvariable; push 'w', 1; add2; push 5; setmember\n"
        "push 'z', 1; add2; pop\n"
        "push 'o'; getvariable; push 'w1'; getmember; trace\n";
    const std::string setter =
        "push 'o', 0; initobject; setvariable\n"
        "function - v { push 'set'; trace; push 'v'; getvariable; trace }\n"
        "function - { push 'got'; return }\n"
        "push 's', 1; add2; push 3, 'o'; getvariable; push 'addProperty'; callmethod; pop\n"
        "push 'o'; getvariable; push 's', 1; add2; push 7; setmember\n"
        "push 'o'; getvariable; push 's1'; getmember; trace\n";
    Check({
        {6, stores + reads, {"11", "20", "k2", "k1"}},
        {7, stores + reads, {"11", "20", "k2", "k1"}},
        {7, watched, {"w1", "5"}},
        {7, setter, {"set", "7", "got"}},
    });
}

// A method that an object lacks is asked of the same __resolve handler as
// a member it lacks, its own or the nearest of its chain, and runs on the
// object; an own "__resolve" that is an object and no function silences
// the chain's handler, one that is a number does not.
TEST_F(ScriptObjectMovies, MissingMethodsAskTheResolveHandler)
{
    const std::string klass =
        "function K { }\n"
        "push 'K'; getvariable; push 'prototype'; getmember; push '__resolve'\n"
        "function - n { push 'asked ', 'n'; getvariable; add2; trace\n"
        "  function - a { push 'this'; getvariable; push 'k'; getvariable; strictequals; trace; "
        "push 'a'; getvariable; return }; return }\n"
        "setmember\n"
        "push 'k', 0, 'K'; newobject; setvariable\n";
    const std::string call = "push 'arg', 1, 'k'; getvariable; push 'go'; callmethod; trace\n";
    Check({
        {7, klass + call, {"asked go", "true", "arg"}},
        {6, klass + "push 'k'; getvariable; push '__resolve', 'text'; setmember\n" + call,
         {"asked go", "true", "arg"}},
        {7, klass + "push 'k'; getvariable; push '__resolve', 0; initarray; setmember\n" + call +
                "push 'k'; getvariable; push 'x'; getmember; trace",
         {"undefined", "undefined"}},
        // An own handler answers before the chain's.
        {8, klass + "push 'k'; getvariable; push '__resolve'; function - n { push 'own'; trace }; setmember\n" + call,
         {"own", "undefined"}},
    });
}

// Getters and setters that re-enter the property they belong to stop 65
// calls deep without a word: the innermost access reads undefined or stores
// nothing, and every level and the script go on. The count is the
// property's own: another property with the same getter counts apart.
TEST_F(ScriptObjectMovies, AccessorsReenteringTheirPropertyAreCutQuietly)
{
    const std::string getter =
        "push 'n', 0; setvariable; push 'o', 0; initobject; setvariable\n"
        "push null; function - { push 'n', 'n'; getvariable; increment; setvariable; "
        "push 'this'; getvariable; push 'p'; getmember; push 1; add2; return }\n"
        "push 'p', 3, 'o'; getvariable; push 'addProperty'; callmethod; pop\n";
    // Two objects, each with a property of its own over one getter, that
    // read each other's.
    const std::string pair =
        "push 'n', 0; setvariable; push 'a', 0; initobject; setvariable; push 'b', 0; initobject; setvariable\n"
        "push 'g'; function - { push 'n', 'n'; getvariable; increment; setvariable; "
        "push 'this'; getvariable; push 'a'; getvariable; equals2; if fromA; "
        "push 'a'; getvariable; push 'p'; getmember; return; "
        "fromA: push 'b'; getvariable; push 'p'; getmember; return }; setvariable\n"
        "push null, 'g'; getvariable; push 'p', 3, 'a'; getvariable; push 'addProperty'; callmethod; pop\n"
        "push null, 'g'; getvariable; push 'p', 3, 'b'; getvariable; push 'addProperty'; callmethod; pop\n";
    Check({
        // 65 getters ran; the innermost read undefined, the number NaN.
        {7, getter + "push 'o'; getvariable; push 'p'; getmember; trace; push 'n'; getvariable; trace", {"NaN", "65"}},
        {6, getter + "push 'o'; getvariable; push 'p'; getmember; trace; push 'n'; getvariable; trace", {"65", "65"}},
        {7, pair + "push 'a'; getvariable; push 'p'; getmember; typeof; trace; push 'n'; getvariable; trace",
         {"undefined", "130"}},
        // Apart, the same property is read afresh.
        {7, getter + "push 'o'; getvariable; push 'p'; getmember; pop; push 'n', 0; setvariable\n"
                     "push 'o'; getvariable; push 'p'; getmember; pop; push 'n'; getvariable; trace",
         {"65"}},
    });
}

// A watcher that stores into the member it watches runs 65 deep; the
// innermost store goes in without it, and each level's answer is stored on
// the way out. Another member's watcher counts apart.
TEST_F(ScriptObjectMovies, WatchersReenteringTheirMemberAreCutQuietly)
{
    const std::string watch =
        "push 'n', 0; setvariable; push 'o', 0; initobject; setvariable\n"
        "function - name old nv { push 'n', 'n'; getvariable; increment; setvariable\n"
        "  push 'o'; getvariable; push 'name'; getvariable; push 'nv'; getvariable; push 1; add2; setmember\n"
        "  push 'o'; getvariable; push 'name'; getvariable; getmember; return }\n"
        "storeregister 1; pop\n"
        "push r1, 'p', 2, 'o'; getvariable; push 'watch'; callmethod; pop\n"
        "push r1, 'q', 2, 'o'; getvariable; push 'watch'; callmethod; pop\n";
    Check({
        {7, watch + "push 'o'; getvariable; push 'p', 0; setmember\n"
                    "push 'n'; getvariable; trace; push 'o'; getvariable; push 'p'; getmember; trace",
         {"65", "65"}},
        {7, watch + "push 'o'; getvariable; push 'p', 0; setmember; push 'o'; getvariable; push 'q', 100; setmember\n"
                    "push 'n'; getvariable; trace; push 'o'; getvariable; push 'q'; getmember; trace",
         {"130", "165"}},
    });
}

// A store into a getter/setter pair that the object inherits passes the
// object's watcher first: its old value is what the holder kept under the
// name before the pair, and its answer goes to the setter. An own pair
// takes the store itself.
TEST_F(ScriptObjectMovies, WatchersSeeStoresIntoInheritedProperties)
{
    const std::string base =
        "push 'p', 'v', 'old', 1; initobject; setvariable\n"
        "function - x { push 'setter ', 'x'; getvariable; add2; trace }\n"
        "function { push 'got'; return }\n"
        "push 'v', 3, 'p'; getvariable; push 'addProperty'; callmethod; pop\n"
        "function - name old nv { push 'watcher ', 'old'; getvariable; add2; trace; push 'nv'; getvariable; "
        "push '!'; add2; return }\n"
        "storeregister 1; pop\n";
    Check({
        {7, base + "push 'o', '__proto__', 'p'; getvariable; push 1; initobject; setvariable\n"
                   "push r1, 'v', 2, 'o'; getvariable; push 'watch'; callmethod; pop\n"
                   "push 'o'; getvariable; push 'v', 'new'; setmember",
         {"watcher old", "setter new!"}},
        // A watcher on the object that holds the pair runs before the setter too.
        {7, base + "push r1, 'v', 2, 'p'; getvariable; push 'watch'; callmethod; pop\n"
                   "push 'p'; getvariable; push 'v', 'new'; setmember",
         {"watcher old", "setter new!"}},
    });
}

// A read of a missing member through a prototype chain that loops stops
// the running scripts, the caller's too; the next block runs anew.
TEST_F(ScriptObjectMovies, AReadThroughALoopingChainStopsTheScripts)
{
    swfasm::Movie m(7);
    m.Actions("push 'a', 0; initobject; setvariable; push 'b', 0; initobject; setvariable\n"
              "push 'a'; getvariable; push '__proto__', 'b'; getvariable; setmember\n"
              "push 'b'; getvariable; push '__proto__', 'a'; getvariable; setmember\n"
              "push 'a'; getvariable; push 'x', 1; setmember\n"
              "push 'a'; getvariable; push 'x'; getmember; trace\n"
              "function f { push 'a'; getvariable; push 'missing'; getmember; pop; push 'in f'; trace }\n"
              "push 0, 'f'; callfunction; pop; push 'after'; trace");
    m.Actions("push 'next block'; trace");
    m.ShowFrame();
    EXPECT_EQ(Play(m), (Lines{"1", "next block"}));
    EXPECT_GT(Logged("prototype chain"), 0u);
}

// "__proto__" keeps what is stored in it: a value that names no object
// links no prototype (no wrapper), null and undefined too; a deleted
// "__proto__" takes the link with it.
TEST_F(ScriptObjectMovies, ProtoKeepsWhatIsStoredInIt)
{
    const std::string o = "push 'o', 0; initobject; setvariable\n";
    auto store = [&](const std::string& value) {
        return o + "push 'o'; getvariable; push '__proto__', " + value + "; setmember\n"
                   "push 'o'; getvariable; push '__proto__'; getmember; typeof; trace\n"
                   "push 'o'; getvariable; push 'toString'; getmember; typeof; trace\n";
    };
    Check({
        {7, store("5"), {"number", "undefined"}},
        {6, store("'abc'"), {"string", "undefined"}},
        {7, store("null"), {"null", "undefined"}},
        // Undefined is kept but leaves the chain as it was.
        {7, store("undefined"), {"undefined", "function"}},
        // An object relinks as before, and the kept value gives way to it.
        {7, store("5") + "push 'o'; getvariable; push '__proto__', 'Array'; getvariable; push 'prototype'; getmember; "
                         "setmember; push 'o'; getvariable; push 'join'; getmember; typeof; trace\n"
                         "push 'o'; getvariable; push '__proto__'; getmember; typeof; trace",
         {"number", "undefined", "function", "object"}},
        {7, "push '__proto__', 1, 'Object'; getvariable; push 'prototype'; getmember; push 'hasOwnProperty'; "
            "callmethod; trace",
         {"false"}},
        {6, o + "push 7, 0, '__proto__', 'o'; getvariable; push 4, 'ASSetPropFlags'; callfunction; pop\n"
                "push 'o'; getvariable; push '__proto__'; delete; trace\n"
                "push 'o'; getvariable; push 'toString'; getmember; typeof; trace",
         {"true", "undefined"}},
    });
}

// DefineFunction2 flags: a register asked for both suppressed and preloaded
// is taken but stays undefined (this, super), or preloaded (arguments); a
// preloaded _parent that is not there takes no register; before version 6
// a preloaded this has no name inside.
TEST_F(ScriptObjectMovies, Function2PreloadsAsMoviesExpectThem)
{
    const std::string regs = "push r1; trace; push r2; trace; push r3; trace";
    Check({
        {7, CallFunction2("regs=4 flags=0x3f", regs + "; push 'this'; getvariable; trace").c_str(),
         {"undefined", "1,2", "undefined", "_level0"}},
        {7, CallFunction2("regs=3 flags=0x07", "push r1; trace; push r2; trace").c_str(), {"undefined", "1,2"}},
        // On the root: no _parent, so _global and _root move up.
        {7, "function2 f regs=3 flags=0x1c0 { push r1; typeof; trace; push r2; trace }; push 0, 'f'; callfunction; pop",
         {"movieclip", "[type Object]"}},
        {5, "function2 f regs=2 flags=0x29 { push r1; trace; push 'this'; getvariable; typeof; trace }\n"
            "push 0, 'f'; callfunction; pop",
         {"_level0", "undefined"}},
        {6, "function2 f regs=2 flags=0x29 { push r1; trace; push 'this'; getvariable; typeof; trace }\n"
            "push 0, 'f'; callfunction; pop",
         {"_level0", "movieclip"}},
    });
}
// Version 5 functions close over nothing: a name the making call defined
// is read on the timeline the function runs on, a clip's when it is called
// as that clip's method.
TEST_F(ScriptObjectMovies, Version5FunctionsKeepNoLocalsOfTheirMaker)
{
    for (unsigned version : {5u, 6u}) {
        swfasm::Movie m(version);
        m.Sprite(1, swfasm::Timeline().ShowFrame()).Place(1, 1, "kid");
        m.Actions("function make { push 'w', 'made'; definelocal\n"
                  "  function - { push 'w'; getvariable; trace }; return }\n"
                  "push 'w', 'root w'; setvariable\n"
                  "push 'kid'; getvariable; push 'w', 'kid w'; setmember\n"
                  "push 'g', 0, 'make'; callfunction; setvariable\n"
                  "push 0, 'g'; callfunction; pop\n"
                  "push 'kid'; getvariable; push 'g', 'g'; getvariable; setmember\n"
                  "push 0, 'kid'; getvariable; push 'g'; callmethod; pop")
            .ShowFrame();
        EXPECT_EQ(Play(m), version == 5 ? (Lines{"root w", "kid w"}) : (Lines{"made", "made"}))
            << "version " << version;
    }
}

// apply takes the numbered members of any object with a length, as far as
// the length says; a function called as a method under the empty name
// runs without a this.
TEST_F(ScriptObjectMovies, ApplyTakesArrayLikesAndTheEmptyNameCallsTheFunction)
{
    const std::string f = "function f a b c { push 'a'; getvariable; push '|'; add2; push 'b'; getvariable; add2; "
                          "push '|'; add2; push 'c'; getvariable; add2; return }\n";
    const std::string like = "push 'like', 'length', 2, '0', 'x', '1', 'y', '2', 'z', 4; initobject; setvariable\n";
    Check({
        {7, f + like + "push 'like'; getvariable; push null, 2, 'f'; getvariable; push 'apply'; callmethod; trace",
         {"x|y|undefined"}},
        // The length's getter runs and the members are read as members are.
        {7, f + "push 'like', 0; initobject; setvariable\n"
                "push null; function { push 3; return }; push 'length', 3, 'like'; getvariable; push 'addProperty'; "
                "callmethod; pop\n"
                "push 'like'; getvariable; push 0, 'p'; setmember; push 'like'; getvariable; push 2, 'r'; setmember\n"
                "push 'like'; getvariable; push null, 2, 'f'; getvariable; push 'apply'; callmethod; trace",
         {"p|undefined|r"}},
        {7, f + "push 'like', 'length', -3, 1; initobject; setvariable\n"
                "push 'like'; getvariable; push null, 2, 'f'; getvariable; push 'apply'; callmethod; trace",
         {"undefined|undefined|undefined"}},
        {7, "function2 g regs=2 flags=0x01 { push r1; typeof; return }\n"
            "push 0, 'g'; getvariable; push ''; callmethod; trace\n"
            "push 0, 'g'; getvariable; push undefined; callmethod; trace",
         {"undefined", "movieclip"}},
        // A length past what the script may pay for stops it.
        {7, f + "push 'like', 'length', 1e9, 1; initobject; setvariable\n"
                "push 'like'; getvariable; push null, 2, 'f'; getvariable; push 'apply'; callmethod; trace\n"
                "push 'after'; trace",
         {}},
    });
    EXPECT_GT(Logged("Function.apply"), 0u);
}

// A primitive this is wrapped by whatever _global.Number (String, Boolean)
// holds when the call is made; a value there that is no function leaves
// the call on the global object and member reads undefined.
TEST_F(ScriptObjectMovies, PrimitivesAreWrappedByTheCurrentGlobalClass)
{
    const std::string f = "function f { push 'this'; getvariable; push '_global'; getvariable; strictequals; trace; "
                          "push 'this'; getvariable; push 'tag'; getmember; trace }\n";
    const std::string mine = "function Mine v { push 'this'; getvariable; push 'tag', 'mine:', 'v'; getvariable; "
                             "add2; setmember }\n";
    Check({
        {8, f + mine + "push '_global'; getvariable; push 'String', 'Mine'; getvariable; setmember\n"
                       "push 'ab', 1, 'f'; getvariable; push 'call'; callmethod; pop",
         {"false", "mine:ab"}},
        {8, f + "push '_global'; getvariable; push 'Boolean', 3; setmember\n"
                "push true, 1, 'f'; getvariable; push 'call'; callmethod; pop\n"
                "push true, 'toString'; getmember; typeof; trace",
         {"true", "undefined", "undefined"}},
    });
}

// Names of the language as movies meet them: the empty member name stores
// nothing; new gives an object its own "constructor" only in version 6;
// for-in lists a name that an object hides on its prototype once;
// registerClass answers true for every function or null it is given.
TEST_F(ScriptObjectMovies, NamesAsMoviesUseThem)
{
    const std::string empty = "push 'o', 0; initobject; setvariable; push 'o'; getvariable; push '', 1; setmember\n"
                              "push '', 1, 'o'; getvariable; push 'hasOwnProperty'; callmethod; trace\n"
                              "push 'o'; getvariable; " + TraceNames() + "\n"
                              "push 'o'; getvariable; push '', 2; setmember\n"
                              "push 'o'; getvariable; push ''; getmember; typeof; trace";
    const std::string made = "function K { }; push 'inst', 0, 'K'; newobject; setvariable\n"
                             "push 'constructor', 1, 'inst'; getvariable; push 'hasOwnProperty'; callmethod; trace\n"
                             "push 'inst'; getvariable; push 'constructor'; getmember; push 'K'; getvariable; "
                             "strictequals; trace";
    const std::string shadow = "push 'p', 'x', 1, 'y', 2, 2; initobject; setvariable\n"
                               "push 'o', '__proto__', 'p'; getvariable; push 1; initobject; setvariable\n"
                               "push 'o'; getvariable; push 'y', 3; setmember\n"
                               "push 'o'; getvariable; push 'z', 4; setmember\n"
                               "push 'o'; getvariable; " + TraceNames();
    auto reg = [](const std::string& args) {
        return args + "; push 'Object'; getvariable; push 'registerClass'; callmethod; trace\n";
    };
    const std::string classes = "function K { }\n" + reg("push 'K'; getvariable; push 'k', 2") +
                                reg("push null, 'k', 2") + reg("push null, 'k', 2") + reg("push null, 1") +
                                reg("push 'x', 'k', 2");
    Check({
        {7, empty, {"false", "undefined"}},
        {6, empty, {"false", "undefined"}},
        {5, made, {"false", "true"}},
        {6, made, {"true", "true"}},
        {7, made, {"false", "true"}},
        {8, made, {"false", "true"}},
        {7, shadow, {"x", "z", "y"}},
        {6, shadow, {"x", "z", "y"}},
        {7, classes, {"true", "true", "true", "false", "false"}},
    });
}

// Path names in declarations: on a timeline "var /:v" and "var /:v = x"
// reach the member v of the root, and a function named by a path is a
// member there; inside a function a path is just a local's name.
TEST_F(ScriptObjectMovies, DeclarationsWithPathNames)
{
    const std::string own = "push 'v', 1, '_root'; getvariable; push 'hasOwnProperty'; callmethod; trace\n";
    Check({
        {6, "push '/:v'; definelocal2\n" + own, {"true"}},
        {6, "push 'v', 4; setvariable; push '/:v'; definelocal2; push 'v'; getvariable; trace", {"4"}},
        {7, "push '_root.v', 5; definelocal; push 'v'; getvariable; trace", {"5"}},
        {6, "function2 /:named regs=1 flags=0x0 { push 'named'; trace }; push 0, 'named'; callfunction; pop",
         {"named"}},
        {7, "function f { push '_root.v', 'local'; definelocal; push '_root.v'; getvariable; typeof; trace }\n"
            "push 0, 'f'; callfunction; pop\n" + own,
         {"undefined", "false"}},
    });
}

// super in a method: as text it is the super prototype's toString on the
// object; super() calls the "__constructor__" found through the chain of
// the prototype above the method's holder, a getter's answer included,
// never asking __resolve; super.m() finds m above an object's own method
// through a String object, but through a plain string nothing.
TEST_F(ScriptObjectMovies, SuperAsMethodsSeeIt)
{
    const std::string text =
        "function B { }; function K { }\n"
        "push 'B'; getvariable; push 'prototype'; getmember; push 'toString'; function - { push 'B text'; return }; "
        "setmember\n"
        "push 'K'; getvariable; push 'B'; getvariable; extends\n"
        "push 'K'; getvariable; push 'prototype'; getmember; push 'toString'; function - { push 'K text'; return }; "
        "setmember\n"
        "push 'K'; getvariable; push 'prototype'; getmember; push 'm'\n"
        "function - { push 'super'; getvariable; push ''; add2; trace }; setmember\n"
        "push 'K'; getvariable; push 'prototype'; getmember; push 'n'\n"
        "function2 - regs=2 flags=0x12 { push r1, ''; add2; trace }; setmember\n"
        "push 'k', 0, 'K'; newobject; setvariable\n"
        "push 0, 'k'; getvariable; push 'm'; callmethod; pop; push 0, 'k'; getvariable; push 'n'; callmethod; pop";
    const std::string ctor =
        "push 'C'; function { push 'C ran'; trace; push 'c'; return }; setvariable\n"
        "push 'o', 'm'; function2 - regs=2 flags=0x12 { push 0, r1, undefined; callmethod; trace }; push 1; "
        "initobject; setvariable\n"
        "push 'mid', 0; initobject; setvariable\n"
        "push 'o'; getvariable; push '__proto__', 'mid'; getvariable; setmember\n"
        "push 'mid'; getvariable; push '__resolve'; function - n { push 'asked'; trace; push 'C'; getvariable; "
        "return }; setmember\n"
        "push 0, 'o'; getvariable; push 'm'; callmethod; pop\n"
        "push null; function { push 'getter'; trace; push 'C'; getvariable; return }\n"
        "push '__constructor__', 3, 'mid'; getvariable; push 'addProperty'; callmethod; pop\n"
        "push 0, 'o'; getvariable; push 'm'; callmethod; pop";
    const std::string method =
        "push 'String'; getvariable; push 'prototype'; getmember; push 'm'; function { push 'from String'; return }; "
        "setmember\n"
        "push 'o', 'm'; function2 - regs=2 flags=0x12 { push 0, r1, 'm'; callmethod; trace }; push 1; initobject; "
        "setvariable\n"
        "push 'o'; getvariable; push '__proto__', 'x', 1, 'String'; newobject; setmember\n"
        "push 0, 'o'; getvariable; push 'm'; callmethod; pop\n"
        "push 'o'; getvariable; push '__proto__', 'x'; setmember\n"
        "push 0, 'o'; getvariable; push 'm'; callmethod; pop";
    Check({
        {7, text, {"B text", "B text"}},
        {8, ctor, {"undefined", "getter", "C ran", "c"}},
        {8, method, {"from String", "undefined"}},
    });
}

// A class that extends a filter: its instance reads the filter's
// properties undefined until its super() call constructs it; a second
// super() converts its arguments and changes nothing. A blur keeps its
// quality and blurs past 16 pixels.
TEST_F(ScriptObjectMovies, FilterSubclassesAreConstructedBySuper)
{
    const std::string klass =
        "function2 F regs=2 flags=0x10 {\n"
        "  push 'this'; getvariable; push 'blurY'; getmember; trace\n"
        "  push 3, 40, 2.5, 3, r1, undefined; callmethod; pop\n"
        "  push 'this'; getvariable; push 'blurY'; getmember; trace\n"
        "  push 'valueOf'; function { push 'converted'; trace; push 1; return }; push 1; initobject\n"
        "  push 1, r1, undefined; callmethod; pop\n"
        "  push 'this'; getvariable; push 'blurX'; getmember; trace\n"
        "}\n"
        "push 'F'; getvariable; push 'flash'; getvariable; push 'filters'; getmember; push 'BlurFilter'; getmember; "
        "extends\n"
        "push 'f', 0, 'F'; newobject; setvariable\n"
        "push 'f'; getvariable; push 'quality'; getmember; trace\n"
        "push 'f'; getvariable; push 'quality', 2; setmember; push 0, 'f'; getvariable; push 'clone'; callmethod; "
        "push 'quality'; getmember; trace";
    Check({{8, klass, {"undefined", "40", "converted", "2.5", "3", "2"}}});
}
}  // namespace
