// Values and conversions whose rules differ by the movie's version, as movies
// rely on them: number text, truth of text, version 4's digits and plain
// names, objects without a text of their own, and the global conversions.
#include "movieplayer/asm_program_fixture.h"

namespace {

using VersionRuleMovies = AsmProgramTest;

// Number(text), traced.
std::string NumberOf(const std::string& text)
{
    return "push '" + text + "', 1, 'Number'; callfunction; trace;";
}

TEST_F(VersionRuleMovies, NumberTextByVersion)
{
    Check({
        // Version 4: the leading decimal number, 0 without one.
        {4,
         "push '250', '7b'; add; trace; push '1', '0x10'; add; trace; push '017', 0; add; trace;"
         "push 'x9', 2; add; trace; push '2.5e1z', 0; add; trace",
         {"257", "1", "17", "2", "25"}},
        // Version 5: decimal text only, the whole of it.
        {5,
         NumberOf("0x1A") + NumberOf("017") + NumberOf("-017") + NumberOf("17 ") + "push '0x1A', 26; equals; trace",
         {"NaN", "17", "-17", "NaN", "false"}},
        // Later: hexadecimal (a sign may follow the prefix) and octal, cut to 32 bits.
        {6,
         NumberOf("0x1A") + NumberOf("017") + NumberOf("-017") + NumberOf(" 017") + NumberOf("0x-1A") +
             NumberOf("0x100000001") + NumberOf("040000000001") + NumberOf("0x1A.5"),
         {"26", "15", "-15", "17", "-26", "1", "1", "NaN"}},
        {8, NumberOf("017") + NumberOf("0xffffffff"), {"15", "-1"}},
    });
}

TEST_F(VersionRuleMovies, TextIsTrueByItsNumberUpToVersionSix)
{
    // Each text's truth through Not, twice.
    std::string program;
    for (const char* text : {"0x1A", "0x-5", "017", "0.0", "abc", "Infinity", "12 "})
        program += std::string("push '") + text + "'; not; not; trace;";
    Check({
        {6, program, {"true", "true", "true", "false", "false", "false", "false"}},
        {5, program, {"false", "false", "true", "false", "false", "false", "false"}},
        {7, program, {"true", "true", "true", "true", "true", "true", "true"}},
    });
}

TEST_F(VersionRuleMovies, Version4WritesTruthAsDigitsAndFunctionsUseVersion5Rules)
{
    const char* outside =
        "push true; trace; push 2, 1; less; typeof; trace;"
        "push 1, 1; equals; push true; strictequals; trace; push 2, 3; divide; trace;";
    const std::string inside =
        "function f { push true; trace; push 2, 3; divide; trace }\n"
        "push 0, 'f'; callfunction; pop; push false; trace";
    Check({
        {4, outside, {"1", "boolean", "1", "0.666666666666667"}},
        {5, outside, {"true", "boolean", "true", "0.66666666666667"}},
        // The caller's rules hold again after the call.
        {4, inside, {"true", "0.66666666666667", "0"}},
    });
}

TEST_F(VersionRuleMovies, NumberNamesAreVariablesUntilSet)
{
    Check({
        {5,
         "push 'Infinity'; getvariable; trace; push 'Infinity', 5; setvariable; push 'Infinity'; getvariable; trace",
         {"Infinity", "5"}},
        {6, "push 'nan'; getvariable; trace; push '-INFINITY'; getvariable; trace", {"NaN", "-Infinity"}},
        {8, "push 'nan'; getvariable; trace; push 'NaN'; getvariable; trace", {"undefined", "NaN"}},
        // Version 4 knows them only as names.
        {4,
         "push 'NaN'; getvariable; typeof; trace; push 'Infinity', 3; setvariable; push 'Infinity'; getvariable; "
         "trace",
         {"undefined", "3"}},
    });
}

// r1: an object whose valueOf and toString answer the given values (and trace
// their names).
std::string ConvertingObject(const std::string& valueOf, const std::string& toString)
{
    return "push 'valueOf'; function { push 'v'; trace; push " + valueOf +
           "; return }; push 'toString'; "
           "function { push 't'; trace; push " +
           toString + "; return }; push 2; initobject; storeregister 1; pop;";
}

TEST_F(VersionRuleMovies, ObjectsWithoutTextOfTheirOwn)
{
    Check({
        // Only text from toString counts.
        {7, ConvertingObject("1", "7") + "push r1; trace", {"t", "[type Object]"}},
        {7, ConvertingObject("1", "null") + "push r1; trace", {"t", "[type Object]"}},
        {7, ConvertingObject("1", "'seven'") + "push r1; trace", {"t", "seven"}},
        // A valueOf that gives an object leaves the object's own text.
        {6, ConvertingObject("0; initobject", "'seven'") + "push 'x', r1; add2; trace", {"v", "t", "xseven"}},
        {6,
         ConvertingObject("0; initobject", "0; initobject") + "push 'x', r1; add2; trace",
         {"v", "t", "x[type Object]"}},
        // A toString that is no function.
        {5,
         "push 0; initobject; storeregister 1; pop; push r1, 'toString', 3; setmember; push r1; trace",
         {"[type Object]"}},
        // The old text comparison asks toString.
        {7, ConvertingObject("1", "'b'") + "push 'a', r1; stringless; trace", {"t", "true"}},
    });
}

TEST_F(VersionRuleMovies, BooleanAndObjectCalledAsFunctions)
{
    Check({
        {6,
         "push 0, 'Boolean'; callfunction; typeof; trace; push 'x', 1, 'Boolean'; callfunction; trace",
         {"undefined", "false"}},
        // Object(v): the primitive itself in version 5, a new wrapper later.
        {5,
         "push 'a', 1, 'Object'; callfunction; typeof; trace;"
         "push 'a', 1, 'Object'; callfunction; push 'a', 1, 'Object'; callfunction; equals2; trace",
         {"string", "true"}},
        {6,
         "push 'a', 1, 'Object'; callfunction; typeof; trace;"
         "push 'a', 1, 'Object'; callfunction; push 'a', 1, 'Object'; callfunction; equals2; trace;"
         "push 'a', 1, 'Object'; callfunction; push 'a'; equals2; trace",
         {"object", "false", "true"}},
        // new Object with more than one value wraps the first, and takes no
        // more values than the stack holds.
        {8, "push 'y', 'x', 2, 'Object'; newobject; storeregister 1; typeof; trace; push r1; trace", {"object", "x"}},
        {8, "push 'p', d:1e10, 'Object'; newobject; trace; trace", {"p", "undefined"}},
    });
}

}  // namespace
