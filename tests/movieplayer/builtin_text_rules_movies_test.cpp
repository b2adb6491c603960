// Texts the built-in classes make and read as movies rely on them: strings
// counted in 16-bit units and the geometry classes' text.
#include "movieplayer/asm_program_fixture.h"

namespace {

using BuiltinTextMovies = AsmProgramTest;

// "\xF0\x9D\x84\x9E" is U+1D11E, two units; "\xC3\xA9" is U+00E9, one.
TEST_F(BuiltinTextMovies, StringMethodsCountSixteenBitUnits)
{
    const std::string s = "push 's', 'a\xF0\x9D\x84\x9E\xC3\xA9z'; setvariable;";
    for (unsigned version : {6u, 8u, 10u}) {
        Check({
            {version, s + "push 's'; getvariable; push 'length'; getmember; trace", {"5"}},
            // Either half of the pair reads as U+FFFD; the rest by its unit index.
            {version,
             s + "push 1, 1, 's'; getvariable; push 'charAt'; callmethod; trace;"
                 "push 2, 1, 's'; getvariable; push 'charAt'; callmethod; trace;"
                 "push 3, 1, 's'; getvariable; push 'charAt'; callmethod; trace;"
                 "push 4, 1, 's'; getvariable; push 'charAt'; callmethod; trace",
             {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xC3\xA9", "z"}},
            {version,
             s + "push 1, 1, 's'; getvariable; push 'charCodeAt'; callmethod; trace;"
                 "push 2, 1, 's'; getvariable; push 'charCodeAt'; callmethod; trace",
             {"55348", "56606"}},
            // Whole pairs survive a substring; a cut one leaves U+FFFD.
            {version,
             s + "push 2, 1, 2, 's'; getvariable; push 'substr'; callmethod; trace;"
                 "push 2, 2, 2, 's'; getvariable; push 'substr'; callmethod; trace",
             {"\xF0\x9D\x84\x9E", "\xEF\xBF\xBD\xC3\xA9"}},
        });
    }
}

TEST_F(BuiltinTextMovies, CharAtWrapsItsIndexToThirtyTwoBits)
{
    for (unsigned version : {5u, 7u, 10u})
        Check({
            {version, "push d:4294967298.0, 1, 'wxyz', 'charAt'; callmethod; trace", {"y"}},
            {version, "push d:-4294967295.0, 1, 'wxyz', 'charAt'; callmethod; trace", {"x"}},
            {version, "push -1, 1, 'wxyz', 'charAt'; callmethod; trace", {""}},
        });
}

TEST_F(BuiltinTextMovies, FromCharCodeKeepsSixteenBitsAndJoinsPairs)
{
    for (unsigned version : {5u, 6u, 10u})
        Check({
            {version, "push 65601, -65471, 2, 'String'; getvariable; push 'fromCharCode'; callmethod; trace",
             {"AA"}},
            {version,
             "push 56606, 55348, 2, 'String'; getvariable; push 'fromCharCode'; callmethod; storeregister 1;"
             "trace; push r1, 'length'; getmember; trace",
             {"\xF0\x9D\x84\x9E", "2"}},
            {version, "push 66, 55348, 2, 'String'; getvariable; push 'fromCharCode'; callmethod; trace",
             {"\xEF\xBF\xBD" "B"}},
        });
}

TEST_F(BuiltinTextMovies, CharCodeAtBeforeTheStartHasNoNumber)
{
    for (unsigned version : {5u, 6u, 9u})
        Check({{version,
                "push -3, 1, 'abc', 'charCodeAt'; callmethod; trace;"
                "push 7, 1, 'abc', 'charCodeAt'; callmethod; trace",
                {"NaN", version == 5 ? "0" : "NaN"}}});
}

TEST_F(BuiltinTextMovies, OldStringActionsUseUnitsFromVersionNine)
{
    const std::string program = "push 'a\xF0\x9D\x84\x9E'; stringlength; trace;"
                                "push '\xE4\xB8\xAD'; chartoascii; trace;"
                                "push '\xF0\x9D\x84\x9E'; chartoascii; trace;"
                                "push '\xF0\x9D\x84\x9E'; mbchartoascii; trace;"
                                "push 20013; asciitochar; trace;"
                                "push 65601; asciitochar; trace;"
                                "push 65601; mbasciitochar; trace";
    for (unsigned version : {9u, 12u})
        Check({{version, program, {"3", "20013", "65533", "65533", "\xE4\xB8\xAD", "A", "A"}}});
    // Before, CharToAscii reads a signed byte and AsciiToChar makes one.
    Check({{8, "push '\xE4\xB8\xAD'; chartoascii; trace; push 321; asciitochar; trace", {"-28", "A"}}});
}

TEST_F(BuiltinTextMovies, GeometryTextUsesTheOrdinaryNumberText)
{
    const std::string geom = "push 'flash'; getvariable; push 'geom'; getmember; ";
    Check({
        {8, "push 3, 2, 1, 3; " + geom + "push 'Rectangle'; newmethod; trace",
         {"(x=1, y=2, w=3, h=undefined)"}},
        {8, "push 0.0001220703125, 1234567.5, 2; " + geom + "push 'Rectangle'; newmethod; trace",
         {"(x=1234567.5, y=0.0001220703125, w=undefined, h=undefined)"}},
        {8, "push 7, 1; " + geom + "push 'Matrix'; newmethod; trace",
         {"(a=7, b=undefined, c=undefined, d=undefined, tx=undefined, ty=undefined)"}},
        {8, "push 6, 5, 4, 3, 2, 1, 6; " + geom + "push 'Matrix'; newmethod; trace",
         {"(a=1, b=2, c=3, d=4, tx=5, ty=6)"}},
        {8, "push 0; " + geom + "push 'Matrix'; newmethod; trace", {"(a=1, b=0, c=0, d=1, tx=0, ty=0)"}},
        {8, "push 0; " + geom + "push 'Matrix'; newmethod; storeregister 1; pop;"
            "push 1, 1234567, 2, r1, 'scale'; callmethod; pop; push r1; trace",
         {"(a=1234567, b=0, c=0, d=1, tx=0, ty=0)"}},
        {8, "push 0; " + geom + "push 'ColorTransform'; newmethod; storeregister 1; pop;"
            "push r1, 'alphaOffset', 34359738368; setmember; push r1, 'blueMultiplier', 'x'; setmember; push r1; trace",
         {"(redMultiplier=1, greenMultiplier=1, blueMultiplier=NaN, alphaMultiplier=1, redOffset=0, greenOffset=0, "
          "blueOffset=0, alphaOffset=34359738368)"}},
    });
}

}  // namespace
