// Code that runs again is decoded and its commonest runs of records are
// taken as one step (a sum stored among them); they must give what the records give one by one. The
// same operations on odd operands run in a loop of three passes (the first
// from the bytes, the others decoded, fused where the operands allow) and
// again inside a with block, where no step is taken (a scope may end inside
// one); every pass of both must trace the same, conversions included.
#include <string>

#include "movieplayer/asm_program_fixture.h"

namespace {

using DecodedStepsMovies = AsmProgramTest;

// v converts by a valueOf that says so; w by one that gives no primitive.
constexpr const char* StepsSetup =
    "push 'v', 'valueOf'; function { push 'v.valueOf'; trace; push 3; return }; push 1; initobject; setvariable\n"
    "push 'w', 'valueOf'; function { push 'w.valueOf'; trace; push 0; initobject; return }; push 1; initobject;"
    " setvariable\n"
    "function2 id regs=2 flags=0x0 1:x { push r1; return }\n";

// Operations on r1 and r2, in the forms the decoder fuses: pushed sums and
// differences, tests before If (with and without Not), counters.
std::string StepsOperations(const std::string& tag)
{
    const std::string& t = tag;
    return "push r1, r2; add2; trace; push r1, r2; add; trace; push r1, r2; subtract; trace\n"
           "push r1, 2; subtract; trace; push r1, r2; less2; trace\n"
           "push r1, r2; less2; if lt" + t + "; push 'ge'; trace; jump end" + t + "; lt" + t + ": push 'lt'; trace; end" + t + ":\n"
           "push r1, r2; less2; not; if nl" + t + "; push 'lt'; trace; jump out" + t + "; nl" + t + ": push 'ge'; trace; out" + t + ":\n"
           "push r1; increment; storeregister 1; pop; push r1; trace\n"
           "push r2; decrement; storeregister 2; pop; push r2; trace\n"
           "push r1, r2; pushduplicate; pop; add2; storeregister 0; pop; push r0; trace\n"
           "push r1, r2; pushduplicate; pop; add2; storeregister 9; pop; push r0; trace\n";
}

// A body in the forms calls compile to: a sum stored in a register, a
// guard that returns a register (if (!(a < b)) ... else return a), a
// register returned, and a sum of a call's result returned.
std::string StepsBody(const std::string& tag)
{
    return "push r1, r2; pushduplicate; pop; add2; storeregister 2; pop;"
           "push r1, r2; less2; not; if over" + tag + "; push r1; return; over" + tag +
           ": push r1; push r2, 1, 'id'; callfunction; add2; return";
}

std::string StepsProgram(const std::string& a, const std::string& b)
{
    const std::string load = a + "; storeregister 1; pop; " + b + "; storeregister 2; pop\n";
    std::string p = StepsSetup;
    p += "function2 f regs=3 flags=0x0 1:a 2:b { " + StepsBody("a") + " }\n";
    p += "function2 g regs=3 flags=0x0 1:a 2:b { push 0; initobject; with { " + StepsBody("b") + " } }\n";
    p += "push 0; storeregister 3; pop\nfused:\n" + load + StepsOperations("a") +
         "push r2, r1, 2, 'f'; callfunction; trace\n"
         "push r3; increment; storeregister 3; pop; push r3, 3; less2; if fused\n";
    p += "push 'plain'; trace\n";
    p += "push 0; storeregister 3; pop\nplain:\n" + load + "push 0; initobject; with { " + StepsOperations("b") +
         "push r2, r1, 2, 'g'; callfunction; trace }\n"
         "push r3; increment; storeregister 3; pop; push r3, 3; less2; if plain\n";
    return p;
}

TEST_F(DecodedStepsMovies, StepsTraceAsTheirRecordsOneByOne)
{
    const std::vector<std::string> operands = {
        "push 1",      "push d:2.5", "push d:NaN",     "push d:-Infinity", "push '7'",          "push 'abc'",
        "push undefined", "push null", "push true",    "push 'v'; getvariable", "push 'w'; getvariable",
        "push 0; initobject",
    };
    for (unsigned version = 4; version <= 8; ++version) {
        for (const std::string& a : operands) {
            for (const std::string& b : operands) {
                const Lines trace = Run(version, StepsProgram(a, b));
                const std::string where = "version " + std::to_string(version) + ": " + a + " / " + b;
                // Three passes of ten lines or more, the marker, three passes.
                ASSERT_EQ(trace.size() % 6, 1u) << where;
                const size_t pass = trace.size() / 6;
                ASSERT_GE(pass, 10u) << where;
                ASSERT_EQ(trace[3 * pass], "plain") << where;
                const Lines first(trace.begin(), trace.begin() + long(pass));
                for (size_t k = 1; k < 6; ++k) {
                    const size_t from = k * pass + (k >= 3 ? 1 : 0);
                    const Lines other(trace.begin() + long(from), trace.begin() + long(from + pass));
                    EXPECT_EQ(other, first) << where << ", pass " << k;
                }
            }
        }
    }
}

}  // namespace
