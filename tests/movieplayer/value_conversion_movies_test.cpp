// How values convert and compare as movies rely on it: NaN's equality,
// objects with nothing to convert by, the order in which each action
// converts its two operands, objects that give no primitive, text order,
// text that is no number and names that differ only in case.
#include "movieplayer/asm_program_fixture.h"

namespace {

using ValueConversionMovies = AsmProgramTest;

TEST_F(ValueConversionMovies, NaNEqualsNaNButNotWhatOnlyConvertsToIt)
{
    const char* program = "push NaN, NaN; equals2; trace; push NaN, NaN; strictequals; trace;"
                          "push 0, 0; divide; push 0, 0; divide; equals2; trace;"
                          "push 'NaN', NaN; equals2; trace; push NaN, 'NaN'; equals2; trace;"
                          "push 'true', NaN; equals2; trace; push NaN, true; equals2; trace;"
                          "push NaN, 1; equals2; trace";
    const Lines expected = {"true", "true", "true", "false", "false", "false", "false", "false"};
    for (unsigned version : {6u, 8u}) EXPECT_EQ(Run(version, program), expected) << version;
    Check({{5, "push NaN, NaN; equals2; trace; push 'x', NaN; equals2; trace", {"true", "false"}}});
}

// r1: an object whose prototype chain has neither valueOf nor toString.
constexpr const char* BareObject = "push 0; initobject; storeregister 1; pop; push r1, '__proto__', null; setmember;";

TEST_F(ValueConversionMovies, ObjectsWithNothingToConvertBy)
{
    const std::string bare = BareObject;
    Check({
        {6, bare + "push r1; trace; push r1, undefined; equals2; trace; push undefined, r1; equals2; trace;"
                   "push r1, null; equals2; trace; push r1, 0; equals2; trace; push 'a', r1; add2; trace",
         {"[type Object]", "true", "true", "true", "false", "a"}},
        {7, bare + "push 'a', r1; add2; trace", {"aundefined"}},
        // An ordinary object is no undefined.
        {6, "push 0; initobject; push undefined; equals2; trace", {"false"}},
        {6, "push true, '_global'; getvariable; greater; trace; push '_global'; getvariable; push undefined; equals2; trace",
         {"true", "true"}},
        {8, "function f { }; push 'f'; getvariable; push '__proto__', null; setmember;"
            "push 'x', 'f'; getvariable; add2; trace; push 'f'; getvariable; push undefined; equals2; trace",
         {"x[type Function]", "false"}},
    });
}

TEST_F(ValueConversionMovies, EachActionConvertsItsOperandsInItsOwnOrder)
{
    // The old add, multiply and less and Less2 take the left operand first;
    // Add2, Greater, the old subtract, divide and equals and the bit
    // operations the right one.
    const std::string objects = "function va { push 'a'; trace; push 2; return }\n"
                                "function vb { push 'b'; trace; push 3; return }\n"
                                "push 'valueOf', 'va'; getvariable; push 1; initobject; storeregister 1; pop\n"
                                "push 'valueOf', 'vb'; getvariable; push 1; initobject; storeregister 2; pop\n";
    Check({
        {8, objects + "push r1, r2; add2; trace; push r1, r2; less2; trace; push r1, r2; greater; trace",
         {"b", "a", "5", "a", "b", "true", "b", "a", "false"}},
        {8, objects + "push r1, r2; subtract; trace; push r1, r2; multiply; trace; push r1, r2; bitor; trace",
         {"b", "a", "-1", "a", "b", "6", "b", "a", "3"}},
        {8, objects + "push r1, r2; equals; trace; push r1, r2; bitand; trace", {"b", "a", "false", "b", "a", "2"}},
        {6, objects + "push r1, r2; add; trace; push r1, r2; less; trace; push r1, r2; divide; trace",
         {"a", "b", "5", "a", "b", "true", "b", "a", "0.66666666666667"}},
        {4, objects + "push r1, r2; add; trace; push r1, r2; less; trace; push r1, r2; subtract; trace",
         {"a", "b", "5", "a", "b", "1", "b", "a", "-1"}},
    });
}

TEST_F(ValueConversionMovies, ObjectsThatGiveNoPrimitiveCompareFalse)
{
    // r1's valueOf says so and gives 4; r2 is a plain object, whose valueOf
    // gives the object itself.
    const std::string objects = "function v1 { push 'r1'; trace; push 4; return }\n"
                                "push 'valueOf', 'v1'; getvariable; push 1; initobject; storeregister 1; pop\n"
                                "push 0; initobject; storeregister 2; pop\n";
    const std::string program = objects +
                                "push r2, 9; less2; trace; push r2, 'zz'; less2; trace; push r2, r2; less2; trace;"
                                "push r2, r1; less2; trace; push r1, r2; less2; trace;"
                                "push r2, -9; greater; trace; push r1, r2; greater; trace; push 'zz', r2; greater; trace;"
                                "push 2, 'zz'; less2; trace; push 2, 9; less2; trace";
    const Lines expected = {"false", "false", "false", "false", "r1", "false", "false", "false", "false", "undefined",
                            "true"};
    Check({{5, program, expected}, {7, program, expected}, {8, program, expected}});
}

TEST_F(ValueConversionMovies, AnOperandWhoseValueOfGivesAnObjectAddsAsItStands)
{
    // w's valueOf gives an object: a sum asks it again and is NaN; a text
    // takes w's toString.
    const std::string w = "function wv { push 'w.valueOf'; trace; push 0; initobject; return }\n"
                          "function wt { push 'w.toString'; trace; push 'W'; return }\n"
                          "push 'valueOf', 'wv'; getvariable; push 'toString', 'wt'; getvariable; push 2; initobject;"
                          " storeregister 1; pop\n";
    Check({
        {8, w + "push 1, r1; add2; trace", {"w.valueOf", "w.valueOf", "NaN"}},
        {8, w + "push 's', r1; add2; trace; push r1, 's'; add2; trace",
         {"w.valueOf", "w.toString", "sW", "w.valueOf", "w.toString", "Ws"}},
        {6, w + "push r1, r1; add2; trace", {"w.valueOf", "w.valueOf", "w.valueOf", "w.valueOf", "NaN"}},
    });
}

TEST_F(ValueConversionMovies, TextsCompareByUtf16Units)
{
    // U+1F600 is the surrogates D83D DE00, below U+FF61; its UTF-8 bytes
    // sort above.
    const char* program = R"(push '\xF0\x9F\x98\x80', '\xEF\xBD\xA1'; less2; trace;
        push '\xEF\xBD\xA1', '\xF0\x9F\x98\x80'; greater; trace;
        push '\xF0\x9F\x98\x80', '\xEF\xBD\xA1'; stringless; trace;
        push '\xEF\xBD\xA1', '\xF0\x9F\x98\x80'; stringgreater; trace;
        push 'ab', 'b'; less2; trace; push 'b', 'ab'; less2; trace)";
    Check({{8, program, {"true", "true", "true", "true", "true", "false"}}});
}

TEST_F(ValueConversionMovies, WordsForInfinityAreNoNumbers)
{
    Check({
        {8, "push 'inf'; tonumber; trace; push 'infinity'; tonumber; trace; push 'nan'; tonumber; trace;"
            "push '1e3'; tonumber; trace; push '-12'; tonumber; trace",
         {"NaN", "NaN", "NaN", "1000", "-12"}},
        {6, "push 'inf', 1; equals2; trace; push 'inf', 1, 'Number'; callfunction; trace", {"false", "NaN"}},
    });
}

TEST_F(ValueConversionMovies, NamesFoldCaseBeyondAsciiUpToVersionSix)
{
    const char* program = R"(push '\xC3\x84', 1; setvariable; push '\xC3\xA4'; getvariable; trace;
        push '\xD3\xA4', 2; setvariable; push '\xD3\xA5'; getvariable; trace;
        push 'FOO', 3; setvariable; push 'foo'; getvariable; trace;
        push 0; initobject; storeregister 1; pop; push r1, '\xD3\xA5', 4; setmember;
        push r1, '\xD3\xA4'; getmember; trace;
        push '\xC7\x85', 5; setvariable; push '\xC7\x84'; getvariable; trace; push '\xC7\x86'; getvariable; trace;
        push '\xC8\xBA', 6; setvariable; push '\xE2\xB1\xA5'; getvariable; trace)";
    // Title-case letters (U+01C5) fold with their pairs; a pair the case
    // tables do not know (U+023A, U+2C65) stays apart.
    Check({
        {6, program, {"1", "2", "3", "4", "5", "5", "undefined"}},
        {7, program, {"undefined", "undefined", "undefined", "undefined", "undefined", "undefined", "undefined"}},
    });
}

}  // namespace
