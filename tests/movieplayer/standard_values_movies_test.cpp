// What the built-in classes and the clip properties make of odd values, as
// movies rely on it: String methods in version 5 movies, the array length as
// a 32-bit number, array methods on other objects, and setProperty.
#include "movieplayer/asm_program_fixture.h"

namespace {

using StandardValueMovies = AsmProgramTest;

// text.method(arguments), traced; arguments as pushed (the last one first).
std::string Call(const std::string& text, const std::string& method, const std::string& args, int count)
{
    const std::string pushArgs = count > 0 ? "push " + args + "; " : "";
    return pushArgs + "push " + std::to_string(count) + ", '" + text + "', '" + method + "'; callmethod; trace;";
}

TEST_F(StandardValueMovies, StringMethodsInVersion5)
{
    const std::string program =
        Call("abcdef", "charAt", "4294967298", 1) + Call("abcdef", "charCodeAt", "6", 1) +
        Call("abcdef", "charCodeAt", "d:NaN", 1) + Call("abcdef", "indexOf", "4294967297, 'cd'", 2) +
        Call("abcdef", "indexOf", "", 0) + Call("abcdef", "indexOf", "3, undefined", 2) +
        Call("abcdef", "indexOf", "7, ''", 2) + Call("abcdef", "lastIndexOf", "undefined", 1) +
        Call("abcdef", "lastIndexOf", "undefined, 'b'", 2) + Call("abcdef", "substr", "undefined, 2", 2) +
        Call("abcdef", "substr", "-4294967293, 4294967297", 2) + Call("abcdef", "substring", "", 0) +
        Call("abcdef", "slice", "undefined, 4", 2) + Call("x", "concat", "undefined, null, true", 3) +
        "push -65439, 1, 'String'; getvariable; push 'fromCharCode'; callmethod; trace;";
    Check({{5,
            program,
            {"c", "0", "97", "2", "undefined", "3", "-1", "6", "1", "cdef", "bcd", "undefined", "ef", "xtruenull",
             "a"}}});
    // Later versions keep their own rules for the same calls.
    Check({{6,
            Call("abcdef", "charCodeAt", "6", 1) + Call("abcdef", "indexOf", "", 0) +
                Call("abcdef", "substr", "undefined, 2", 2),
            {"NaN", "-1", ""}}});
}

TEST_F(StandardValueMovies, AStringObjectsLengthCanBeOverwrittenButNotDeleted)
{
    const std::string s = "push 's'; getvariable; ";
    Check({{7,
            "push 's', 'abc', 1, 'String'; newobject; setvariable;" + s + "push 'length'; getmember; trace;" + s +
                "push 'length', 7; setmember;" + s + "push 'length'; delete; trace;" + s +
                "push 'length'; getmember; trace;" + s + "enumerate2; push null; equals2; trace",
            {"3", "false", "7", "true"}}});
}

TEST_F(StandardValueMovies, SplitCountsInVersion5)
{
    // The parts of split's array, by count and by the second one.
    const char* parts = "storeregister 1; push 'length'; getmember; trace; push r1, 0; getmember; trace;";
    Check(
        {{5,
          std::string("push 0, 'a,b,c', 'split'; callmethod;") + parts +
              "push undefined, 1, 'a,b,c', 'split'; callmethod;" + parts + "push '', 1, 'a,b,c', 'split'; callmethod;" +
              parts + "push undefined, ',', 2, 'a,b,c', 'split'; callmethod;" + parts +
              "push 2, ',', 2, 'a,b,c', 'split'; callmethod;" + parts,
          {"3", "a", "3", "a", "1", "a,b,c", "3", "a", "2", "a"}}});
}

TEST_F(StandardValueMovies, ArrayLengthIsASigned32BitNumber)
{
    const char* array = "push 'z', 'y', 'x', 3; initarray; storeregister 1; pop;";
    const char* length = "push r1, 'length'; getmember; trace;";
    Check({
        // Names past the int range below the length leave it alone.
        {7,
         std::string(array) + "push r1, 3000000000, 'w'; setmember;" + length +
             "push r1, 3000000000; getmember; "
             "trace; push r1, 2; getmember; trace",
         {"3", "w", "z"}},
        // At 2^31 - 1 the length wraps to -2^31 and the elements go; from
        // there each store at or past it sets index + 1, wrapped.
        {7,
         std::string(array) + "push r1, 2147483647, 'm'; setmember;" + length + "push r1, 0; getmember; trace;" +
             "push r1, 2147483647; getmember; trace; push r1, 4294967295, 'n'; setmember;" + length +
             "push r1, 4294967297, 'o'; setmember;" + length + "push r1, 0, 'p'; setmember;" + length,
         {"-2147483648", "undefined", "m", "0", "2", "2"}},
        // A length written by a script starts over.
        {7,
         std::string(array) + "push r1, 2147483647, 'm'; setmember; push r1, 'length', 1; setmember;" + length +
             "push r1, 4, 'q'; setmember;" + length,
         {"1", "5"}},
    });
}

TEST_F(StandardValueMovies, ArrayMethodsOnOtherObjectsAndArraysOnTheChain)
{
    // o: own "length" 3, own "1" plain, own "2" a getter, an array as prototype.
    const char* o =
        "push 'base', 'r', 'q', 'p', 3; initarray; setvariable;"
        "push 'o', 'length', 3, '1', 'own', 2; initobject; setvariable;"
        "push null; function { push 'got'; return }; push 2, 3, 'o'; getvariable; push 'addProperty'; "
        "callmethod; pop; push 'o'; getvariable; push '__proto__', 'base'; getvariable; setmember;";
    Check({
        {8,
         std::string(o) +
             "push 'o'; getvariable; trace; push 0, 'o'; getvariable; push 'join'; callmethod; trace;"
             "push 'o'; getvariable; push 0; getmember; trace; push 'o'; getvariable; push 1; getmember; trace;"
             "push 'o'; getvariable; push 2; getmember; trace; push 'o'; getvariable; push 5; getmember; trace",
         {"undefined,own,undefined", "undefined,own,undefined", "p", "own", "got", "undefined"}},
    });
}

// Sorts arr with a compare function that notes each pair in log ("a:b ")
// and answers by answer (code leaving the answer on the stack); the log
// and the array traced.
std::string SortLogged(const std::string& arr, const std::string& answer)
{
    return "push 'log', ''; setvariable; push 'c', 0; setvariable; push 'arr', " + arr +
           "; initarray; setvariable\n"
           "function - a b { push 'log', 'log'; getvariable; push 'a'; getvariable; add2; push ':'; add2;"
           " push 'b'; getvariable; add2; push ' '; add2; setvariable;"
           " push 'c', 'c'; getvariable; increment; setvariable; " +
           answer +
           "; return }\n"
           "push 1, 'arr'; getvariable; push 'sort'; callmethod; pop; push 'log'; getvariable; trace;"
           "push 'arr'; getvariable; trace";
}

TEST_F(StandardValueMovies, SortComparesEachSlicesFirstItemWithTheOthers)
{
    Check({
        // By value: the pivot is always the first argument.
        {7,
         SortLogged("6, 2, 9, 5, 1, 4, 1, 3, 8", "push 'a'; getvariable; push 'b'; getvariable; subtract"),
         {"3:1 3:4 3:6 3:2 3:2 3:1 3:5 3:4 3:9 3:5 3:1 1:1 1:2 1:1 1:2 5:9 5:6 5:4 5:4 5:9 5:4 9:6 ",
          "1,1,2,3,4,5,6,9"}},
        // Answers that contradict themselves (greater, less, equal in turn)
        // still end, with every item kept.
        {7,
         SortLogged("60, 50, 40, 30, 20, 10, 6",
                    "push 0, -1, 1, 3; initarray; push 'c'; getvariable; push 3; modulo; getmember"),
         {"10:20 10:60 10:50 10:50 10:20 10:40 10:40 10:50 10:30 10:30 10:40 10:30 40:50 40:60 40:20 40:20 40:50 "
          "40:20 50:60 ",
          "30,10,20,40,50,60"}},
    });
}

// setProperty(_level0, property, value) after setProperty(..., first), then
// the property traced.
std::string SetTwice(int property, const std::string& first, const std::string& value)
{
    const std::string p = std::to_string(property);
    return "push '_level0', " + p + ", " + first + "; setproperty; push '_level0', " + p + ", " + value +
           "; setproperty; push '_level0', " + p + "; getproperty; trace;";
}

TEST_F(StandardValueMovies, SetPropertyOfOddValues)
{
    for (unsigned version : {5u, 7u}) {
        SCOPED_TRACE(version);
        Check({
            // _x and _y: the infinities are the lowest twip position; null,
            // undefined and NaN change nothing.
            {version,
             SetTwice(0, "3", "d:Infinity") + SetTwice(1, "3", "d:-Infinity") + SetTwice(0, "3", "null") +
                 SetTwice(1, "3", "undefined") + SetTwice(0, "3", "d:NaN"),
             {"-107374182.4", "-107374182.4", "3", "3", "3"}},
            // Scales keep the infinities, alpha takes them as 0.
            {version,
             SetTwice(2, "50", "d:-Infinity") + SetTwice(6, "50", "d:Infinity") + SetTwice(6, "50", "null") +
                 SetTwice(10, "1", "null"),
             {"-Infinity", "0", "50", "1"}},
            // _visible by number.
            {version,
             SetTwice(7, "1", "'0'") + SetTwice(7, "0", "'7'") + SetTwice(7, "0", "'abc'") +
                 SetTwice(7, "1", "undefined") + SetTwice(7, "1", "null") + SetTwice(7, "0", "d:-Infinity"),
             {"false", "true", "false", "true", "true", "true"}},
            // The player-wide settings.
            {version,
             SetTwice(16, "0", "d:7.9") + SetTwice(16, "2", "-1") + SetTwice(16, "1", "'x'") +
                 SetTwice(18, "0", "'2.5'") + SetTwice(18, "3", "d:-Infinity") + SetTwice(19, "'LOW'", "'BEST'") +
                 SetTwice(19, "'HIGH'", "7"),
             {"2", "1", "1", "2", "-2147483648", "BEST", "LOW"}},
        });
    }
    // _focusrect through GetProperty: a number up to version 5, a Boolean
    // later; _name by text.
    Check({
        {5, SetTwice(17, "0", "5") + SetTwice(17, "1", "undefined"), {"1", "1"}},
        {6, SetTwice(17, "0", "5") + SetTwice(17, "1", "undefined") + SetTwice(13, "'a'", "undefined"),
         {"true", "true", ""}},
        {7,
         SetTwice(17, "0", "5") + SetTwice(17, "1", "'x'") + SetTwice(13, "'a'", "undefined") +
             SetTwice(13, "'a'", "d:NaN") + SetTwice(13, "'a'", "d:Infinity"),
         {"true", "true", "undefined", "0", "Infinity"}},
    });
}

TEST_F(StandardValueMovies, TheRootsNameIsEmptyUntilSet)
{
    for (unsigned version : {4u, 6u, 8u})
        EXPECT_EQ(Run(version,
                      "push '/', 13; getproperty; typeof; trace; push '', 13; getproperty; trace;"
                      "push '/', 13, 'main'; setproperty; push '/', 13; getproperty; trace"),
                  (Lines{"string", "", "main"}))
            << version;
}

TEST_F(StandardValueMovies, Version4PathsNameClipsButReadNoClipValues)
{
    swfasm::Timeline inner;
    inner.ShowFrame();
    swfasm::Movie m(4);
    m.Sprite(1, inner).Place(1, 1, "box");
    m.Actions(
         "push '/box', 0, 5; setproperty; push 'box'; getvariable; typeof; trace;"
         "push '/box'; getvariable; typeof; trace; push '/box', 0; getproperty; trace;"
         "push '/box', 13; getproperty; trace; push '//box', 0; getproperty; typeof; trace;"
         "push '//', 13; getproperty; typeof; trace")
        .ShowFrame();
    EXPECT_EQ(RunMovie(m), (Lines{"undefined", "undefined", "5", "box", "undefined", "undefined"}));
}

}  // namespace
