// Movies from the tests' own assembler (tests/support/swf_asm.h), which
// shares no code with the writers in tools/, played through CreateMovie and
// Advance: the assembler's forms reach the player as the format means them.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "movieplayer/movie_loader_fixture.h"
#include "support/swf_asm.h"

namespace {

using Lines = std::vector<std::string>;

class SwfAsmMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }
    Lines Run(const std::string& program, unsigned version = 8)
    {
        std::string error;
        std::vector<uint8_t> bytes = swfasm::ProgramMovie(program, version, &error);
        EXPECT_EQ(error, "") << program;
        Log->Traces.clear();
        if (PlayMovie("asm" + std::to_string(++Count) + ".swf", std::move(bytes))) Root->Advance(0.1f, 0);
        Root = nullptr;
        Movie = nullptr;
        return Log->Traces;
    }
    unsigned Count = 0;
};

TEST_F(SwfAsmMovies, ProgramsTraceAsWritten)
{
    struct Row {
        const char* program;
        Lines trace;
    };
    const Row rows[] = {
        {R"(push "a", 1, 2.5, true, null, undefined; trace; trace; trace; trace; trace; trace)",
         {"undefined", "null", "true", "2.5", "1", "a"}},
        {"push d:3, 4; add2; trace", {"7"}},
        {"constantpool 'x' 'y'; push c1, c0; stringadd; trace", {"yx"}},
        // Branches forward and back: count down from 3.
        {"push 3; storeregister 1; pop\n"
         "top: push r1; trace; push r1, 1; subtract; storeregister 1; pop\n"
         "push r1, 0; greater; if top",
         {"3", "2", "1"}},
        {"function2 twice regs=2 flags=0x0 1:n { push r1, r1; add2; return }\n"
         "push 21, 1, 'twice'; callfunction; trace",
         {"42"}},
        {"function f a b { push 'a'; getvariable; push 'b'; getvariable; stringadd; return }\n"
         "push 'y', 'x', 2, 'f'; callfunction; trace",
         {"xy"}},
        {"try reg=1 { push 'boom'; throw } catch { push r1; trace } finally { push 'done'; trace }",
         {"boom", "done"}},
    };
    for (const Row& row : rows) EXPECT_EQ(Run(row.program), row.trace) << row.program;
}

TEST_F(SwfAsmMovies, SpritesPlacedByTheTimelineAnswerByName)
{
    swfasm::Movie m(6);
    swfasm::Timeline inner;
    inner.Actions("push 'inner'; trace").ShowFrame();
    m.Sprite(1, inner);
    m.Place(1, 1, "box");
    m.Actions("push 'box'; getvariable; push '_name'; getmember; trace").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    ASSERT_TRUE(PlayMovie("sprite.swf", m.Finish()));
    // The order of a parent's and a new child's first-frame actions is
    // another test's business.
    EXPECT_THAT(Log->Traces, testing::UnorderedElementsAre("box", "inner"));
}

}  // namespace
