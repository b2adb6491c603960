// The built-in classes as values movies read: their type before and after
// first use, the built-in objects that are no classes, Function and Object
// called on values, and the functions the broadcasting classes share.
#include "movieplayer/asm_program_fixture.h"
#include "movieplayer/player_setup.h"

namespace {

// With the host classes, which broadcast.
class BuiltinClassMovies : public AsmProgramTest {
protected:
    void SetUp() override { OpenRunner(&GMvHostClassTable()); }
};

TEST_F(BuiltinClassMovies, ClassesAreFunctionsFromTheirFirstRead)
{
    for (const char* name : {"Date", "Color", "Boolean", "Number", "String"})
        for (unsigned version : {6u, 8u}) {
            const std::string read = std::string("push '") + name + "'; getvariable; ";
            Check({{version, read + "typeof; trace;" + read + "trace;" + read + "typeof; trace",
                    {"function", "[type Function]", "function"}}});
        }
}

TEST_F(BuiltinClassMovies, KeyboardMouseFocusStageAndMathArePlainObjects)
{
    // No class: an object on Object.prototype without "prototype", which
    // new cannot make anything of; their functions still work.
    for (const char* name : {"Math", "Key", "Mouse", "Selection", "Stage"})
        for (unsigned version : {7u, 10u}) {
            const std::string read = std::string("push '") + name + "'; getvariable; ";
            Check({{version,
                    read + "typeof; trace;" + read + "trace;" + read + "push 'prototype'; getmember; typeof; trace;" +
                        read + "push '__proto__'; getmember; push 'Object'; getvariable; push 'prototype'; "
                               "getmember; strictequals; trace;" +
                        "push 0, '" + name + "'; newobject; typeof; trace;" + read +
                        "push 'addListener'; getmember; typeof; trace",
                    {"object", "[object Object]", "undefined", "true", "undefined",
                     std::string(name) == "Math" ? "undefined" : "function"}}});
        }
    Check({{9, "push 2, 16, 2, 'Math'; getvariable; push 'pow'; callmethod; trace; push 'Key'; getvariable; "
               "push 'SPACE'; getmember; trace",
            {"256", "32"}}});
}

TEST_F(BuiltinClassMovies, ObjectOfAnyObjectIsThatObject)
{
    // new Object(x) and Object(x) give x back for every kind of object.
    const std::string clip =
        "push 'mc', 3, 'mc', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; setvariable;";
    auto same = [](const std::string& value, const char* form) {
        return "push " + value + "; storeregister 2; pop; push r2, 1, 'Object'; " + form +
               "; storeregister 1; push r2; strictequals; trace; push r1; typeof; trace;";
    };
    for (unsigned version : {6u, 8u}) {
        for (const char* form : {"newobject", "callfunction"}) {
            Check({
                {version, clip + "push 'mc'; getvariable; storeregister 2; pop; push r2, 1, 'Object'; " + form +
                              "; storeregister 1; push r2; strictequals; trace; push r1; typeof; trace; push r1; trace",
                 {"true", "movieclip", "_level0.mc"}},
                {version, "push 3, 2, 1, 3; initarray; storeregister 3; pop;" + same("r3", form), {"true", "object"}},
                {version, "push 0, 'Date'; newobject; storeregister 3; pop;" + same("r3", form), {"true", "object"}},
                {version, "function g { }; push 'g'; getvariable; storeregister 3; pop;" + same("r3", form),
                 {"true", "function"}},
                {version, "push 'Mouse'; getvariable; storeregister 3; pop;" + same("r3", form), {"true", "object"}},
            });
        }
        // A primitive still gets a new wrapper from new.
        Check({{version, "push 4, 1, 'Object'; newobject; typeof; trace", {"object"}}});
    }
}

TEST_F(BuiltinClassMovies, FunctionAndObjectCalledOnValues)
{
    Check({
        {8, "push 0, 'Function'; callfunction; storeregister 1; typeof; trace; push r1; trace;"
            "push r1, 'toString'; getmember; typeof; trace",
         {"object", "[type Object]", "undefined"}},
        {8, "push 'z', 7, 2, 'Function'; callfunction; trace", {"7"}},
        {8, "push null, 1, 'Function'; callfunction; trace", {"null"}},
        {7, "function f { }; push 'f'; getvariable; push 1, 'Object'; callfunction; push 'f'; getvariable; "
            "strictequals; trace",
         {"true"}},
        {7, "function f { }; push 'f'; getvariable; push 1, 'Object'; newobject; typeof; trace", {"function"}},
    });
}

TEST_F(BuiltinClassMovies, BroadcastersShareAsBroadcastersFunctions)
{
    const std::string shared = "push 'AsBroadcaster'; getvariable; push 'removeListener'; getmember; equals2; trace;";
    Check({
        {8, "push 'Mouse'; getvariable; push 'removeListener'; getmember; " + shared, {"true"}},
        {8, "push 'Stage'; getvariable; push 'removeListener'; getmember; " + shared, {"true"}},
        {8, "push 'Key'; getvariable; push 'removeListener'; getmember; " + shared, {"true"}},
        // initialize hands out the same functions.
        {8, "push 'o', 0; initobject; setvariable; push 'o'; getvariable; push 1, 'AsBroadcaster'; getvariable;"
            "push 'initialize'; callmethod; pop; push 'o'; getvariable; push 'removeListener'; getmember; " +
                shared,
         {"true"}},
    });
}

}  // namespace
