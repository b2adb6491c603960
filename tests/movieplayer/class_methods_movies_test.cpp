// Methods and members of the built-in classes as movies rely on them:
// String's negative and missing arguments, Array indices past 2^31, the
// clips' twip-valued members and call and apply of a closure.
#include "movieplayer/asm_program_fixture.h"

namespace {

using ClassMethodMovies = AsmProgramTest;

TEST_F(ClassMethodMovies, SubstrCountsANegativeLengthFromTheEnd)
{
    struct Call {
        const char* args;  // last argument first, as pushed
        const char* result;
    };
    const Call calls[] = {
        {"-1, 0, 2", "hello worl"}, {"-4, 0, 2", "hello w"}, {"-4, 3, 2", "lo worl"}, {"-5, 3, 2", "lo wor"},
        {"-5, 4, 2", "o worl"},     {"-3, 3, 2", ""},        {"-4, 4, 2", ""},        {"-4, 8, 2", ""},
        {"2, undefined, 2", "he"},  {"2, null, 2", "he"},     {"3, -5, 2", "wor"},     {"6, 1", "world"},
    };
    for (const Call& c : calls)
        EXPECT_EQ(Run(8, std::string("push ") + c.args + ", 'hello world', 'substr'; callmethod; trace"),
                  Lines{c.result})
            << c.args;
}

TEST_F(ClassMethodMovies, CharCodeAtWithoutAnIndexReadsTheFirst)
{
    Check({{8, "push 0, 'hello', 'charCodeAt'; callmethod; trace; push 1, 1, 'hello', 'charCodeAt'; callmethod; trace",
            {"104", "101"}}});
}

TEST_F(ClassMethodMovies, ArrayIndicesPastTwoToTheThirtyOne)
{
    const char* array = "push 0; initarray; storeregister 1; pop;";
    Check({
        {8, std::string(array) +
                "push r1, 2147483648, 'foo'; setmember; push r1, 2147483648; getmember; trace;"
                "push r1, 'length'; getmember; trace",
         {"foo", "0"}},
        {8, std::string(array) +
                "push r1, 2147483646, 'bar'; setmember; push r1, 'length'; getmember; trace;"
                "push r1, 4294967296, 'baz'; setmember; push r1, 4294967296; getmember; trace;"
                "push r1, 'length'; getmember; trace; push r1, 3; getmember; trace",
         {"2147483647", "baz", "2147483647", "undefined"}},
    });
}

TEST_F(ClassMethodMovies, TwipMembersWrapAtThirtyTwoBits)
{
    const char* program = "push '_root'; getvariable; push '_x', 107374182.4; setmember;"
                          "push '_root'; getvariable; push '_x'; getmember; trace;"
                          "push '_root'; getvariable; push '_y', -107374182.45; setmember;"
                          "push '_root'; getvariable; push '_y'; getmember; trace;"
                          "push '_root'; getvariable; push '_x', 214748364.85; setmember;"
                          "push '_root'; getvariable; push '_x'; getmember; trace";
    Check({{8, program, {"-107374182.4", "107374182.35", "0.05"}}});
}

// f.call(o) and f.apply(o) reach the function value itself, not only its
// object: a closure keeps the frame it was made in, and runs on o.
TEST_F(ClassMethodMovies, CallAndApplyOfAClosureRunItInItsFrame)
{
    const std::string closure = "function outer { push 'k', 'kept'; definelocal;"
                                "function - { push 'k'; getvariable; push ' '; add2; push 'this'; getvariable;"
                                "push 'tag'; getmember; add2; return }; return };"
                                "push 0, 'outer'; callfunction; storeregister 1; pop;"
                                "push 'tag', 'on o', 1; initobject; storeregister 2; pop;";
    Check({{8,
            closure + "push r2, 1, r1, 'call'; callmethod; trace; push 0, r2, 2, r1, 'call'; callmethod; trace;"
                      "push 0; initarray; push r2, 2, r1, 'apply'; callmethod; trace",
            {"kept on o", "kept on o", "kept on o"}}});
}

}  // namespace
