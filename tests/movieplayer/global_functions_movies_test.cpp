// The global functions' number parsing as movies rely on it.
#include "movieplayer/asm_program_fixture.h"

namespace {

using GlobalFunctionMovies = AsmProgramTest;

TEST_F(GlobalFunctionMovies, ParseIntReadsOctalHexAndEveryRadix)
{
    // Each row calls parseInt with the items pushed before the count.
    struct Call {
        const char* args;  // last argument first, as pushed
        const char* result;
    };
    const Call calls[] = {
        {"'-0100', 1", "-64"},
        {"'0100', 1", "64"},
        {"'08', 1", "8"},
        {"'0x1F', 1", "31"},
        {"10, '0100', 2", "100"},
        {"36, 'z', 2", "35"},
        {"2, '12', 2", "1"},
        {"2, '2', 2", "NaN"},
        {"37, '1', 2", "NaN"},
        {"1, '1', 2", "NaN"},
        {"32, 'undefined', 2", "33790067563981"},
        {"'4294967296', 1", "4294967296"},
        {"'-2147483649', 1", "-2147483649"},
        {"'abc', 1", "NaN"},
        // "0x" counts only at the very start, with a radix too; a sign before it
        // gives NaN without a radix and is dropped with the zero with one.
        {"36, '0x10', 2", "36"},
        {"36, ' 0x10', 2", "42804"},
        {"36, '-0x10', 2", "42804"},
        {"16, '-0x10', 2", "NaN"},
        {"'+0x10', 1", "NaN"},
        {"'0x-1f', 1", "-31"},
        {"'0x 1f', 1", "31"},
        {"' 0x1f', 1", "0"},
        {"16, '0x', 2", "NaN"},
        // Octal only when octal digits run to the end.
        {"'-017', 1", "-15"},
        {"'017a', 1", "17"},
        {"' 017', 1", "17"},
    };
    for (const Call& c : calls)
        EXPECT_EQ(Run(8, std::string("push ") + c.args + ", 'parseInt'; callfunction; trace"), Lines{c.result})
            << c.args;
}

}  // namespace
