// Exceptions and the operand stack as movies see them: the warning line of
// an exception nobody catches, the stack a catch section works on, and the
// one operand stack that the scripts of a frame share.
#include "movieplayer/asm_program_fixture.h"

namespace {

class ExceptionsAndOperandsMovies : public AsmProgramTest {};

TEST_F(ExceptionsAndOperandsMovies, AnUncaughtThrowEndsTheScriptWithOneWarningLine)
{
    Check({
        // Any value, in any version with Throw: its text follows the warning.
        {7, "push 'start'; trace; push 12.5; throw; push 'after'; trace",
         {"start", "Warning: Uncaught exception, 12.5"}},
        {8, "push null; throw", {"Warning: Uncaught exception, null"}},
        {10, "push undefined; throw; push 'after'; trace", {"Warning: Uncaught exception, undefined"}},
        // An object's text comes from its toString.
        {8,
         "push 'toString'; function { push 'my error'; return }; push 1; initobject; throw",
         {"Warning: Uncaught exception, my error"}},
        // Three calls deep: no caller goes on, and the warning is written once.
        {9,
         "function inner { push 'deep'; throw; push 'i'; trace }\n"
         "function middle { push 0, 'inner'; callfunction; pop; push 'm'; trace }\n"
         "function outer { push 0, 'middle'; callfunction; pop; push 'o'; trace }\n"
         "push 0, 'outer'; callfunction; pop; push 'top'; trace",
         {"Warning: Uncaught exception, deep"}},
        // A caught throw writes nothing.
        {7, "try name=e { push 'x'; throw } catch { push 'e'; getvariable; trace }", {"x"}},
        // A toString that throws in turn ends silently: the object has no text.
        {8,
         "push 'toString'; function { push 'again'; throw }; push 1; initobject; throw\n",
         {"Warning: Uncaught exception, [type Object]"}},
    });
}

TEST_F(ExceptionsAndOperandsMovies, ACatchCutsTheStackToItsDepthAtTheTry)
{
    Check({
        // Values pushed in the try go; the value below stays for the catch.
        {7,
         "push 'below'; try name=e { push 'p1', 'p2', 'p3', 'x'; throw } catch { pushduplicate; trace }\n"
         "trace; push 'end'; trace",
         {"below", "below", "end"}},
        // A value popped in the try stays popped: the catch sees the one under it.
        {9,
         "push 'a', 'b', 'c'; try reg=2 { pop; pop; push 'x'; throw } catch { trace }\n"
         "push 'rest'; trace; trace",
         {"a", "rest", "undefined"}},
        // What the catch section pushes stays for the code after the statement.
        {8, "try name=e { push 'x'; throw } catch { push 'from catch' }; trace", {"from catch"}},
        // A finally section works on the same operands too.
        {7, "push 'low'; try name=e { push 'x'; throw } catch { } finally { trace }; push 'z'; trace",
         {"low", "z"}},
    });
}

TEST_F(ExceptionsAndOperandsMovies, ACatchInAFunctionSeesOnlyTheFunctionsOperands)
{
    // The caller's values are not the function's: below the function's own
    // they read as undefined, and they are all still there after the call.
    Check({{8,
            "function f { push 'f'; try name=e { push 'x'; throw } catch { trace; trace } }\n"
            "push 'caller'; push 0, 'f'; callfunction; pop; trace",
            {"f", "undefined", "caller"}}});
}

TEST_F(ExceptionsAndOperandsMovies, TheScriptsOfAFrameShareOneOperandStack)
{
    swfasm::Movie m(8);
    swfasm::Timeline child;
    child.Actions("push 'child 1 got'; trace; trace; push 'from child 1'")
        .Actions("push 'child 1b got'; trace; trace; push 'c', 'd'")
        .ShowFrame();
    child.Actions("push 'child 2 got'; trace; trace; stop").ShowFrame();
    m.Sprite(3, child);
    m.Actions("trace; push 'from main 1'")
        .Actions("push 'main 1b got'; trace; trace; push 'from main 1b'")
        .Place(2, 3, "kid")
        .ShowFrame();
    m.Actions("push 'main 2 got'; trace; trace; stop").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    Log->Traces.clear();
    ASSERT_TRUE(PlayMovie("shared_stack.swf", m.Finish()));
    for (int i = 0; i < 3; ++i) Root->Advance(0.1f, 0);
    // Frame 1: main's scripts, then the child's; the child's last script
    // leaves two values. Frame 2 starts empty: each reads undefined.
    const Lines want = {"undefined",   "main 1b got", "from main 1", "child 1 got", "from main 1b",
                        "child 1b got", "from child 1", "child 2 got", "undefined",   "main 2 got",
                        "undefined"};
    EXPECT_EQ(Log->Traces, want);
}

}  // namespace
