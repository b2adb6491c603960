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


// A plain object whose method links it below a built-in class (its
// prototype's "__constructor__") and calls super(args) becomes an object of
// that class. The class's methods take it as this and its value converts.
// An array's elements and length are read and stored through the object,
// and the methods that answer the array answer the object. super()
// answers the value, the text or the object. o.become(cls) is that method;
// what follows reads o.
std::string BecomeProgram(unsigned version, const std::string& cls, const std::string& superArgs,
                          const std::string& then)
{
    // Version 6 has no registers for this and super: the method reads them by name.
    const std::string method =
        version >= 7 ? "function2 - regs=4 flags=0x19 3:cls {\n"
                       "  push r1, '__proto__', '__proto__', r3, 'prototype'; getmember; push '__constructor__', r3, "
                       "2; initobject; setmember\n"
                       "  push " + superArgs + ", r2, undefined; callmethod; return\n}\n"
                     : "function - cls {\n"
                       "  push 'this'; getvariable; push '__proto__', '__proto__', 'cls'; getvariable; "
                       "push 'prototype'; getmember; push '__constructor__', 'cls'; getvariable; push 2; initobject; "
                       "setmember\n"
                       "  push " + superArgs + ", 'super'; getvariable; push undefined; callmethod; return\n}\n";
    return "function T { }\n"
           "push 'T'; getvariable; push 'prototype'; getmember; push 'become'\n" +
           method +
           "setmember\n"
           "push 'o', 0, 'T'; newobject; setvariable\n"
           "push '" + cls + "'; getvariable; push 1, 'o'; getvariable; push 'become'; callmethod; trace\n"
           "push 'o'; getvariable; push '" + cls + "'; getvariable; instanceof; trace\n" + then;
}

TEST_F(BuiltinClassMovies, SuperIntoABuiltinClassMakesAnObjectOfIt)
{
    const std::string o = "push 'o'; getvariable; ";
    for (unsigned version : {6u, 8u, 10u}) {
        Check({
            {version,
             BecomeProgram(version, "Boolean", "0, 1",
                           o + "trace; " + o + "push 1; add2; trace; push 0; " + o +
                               "push 'valueOf'; callmethod; typeof; trace"),
             {"0", "true", "false", "1", "boolean"}},
            {version,
             BecomeProgram(version, "Number", "'10', 1",
                           o + "push 5; add2; trace; push 2, 1; " + o + "push 'toString'; callmethod; trace"),
             {"10", "true", "15", "1010"}},
            {version,
             BecomeProgram(version, "String", "'wxyz', 1",
                           o + "push 'length'; getmember; trace; push 2, 1; " + o +
                               "push 'charAt'; callmethod; trace; push 0; " + o +
                               "push 'toUpperCase'; callmethod; trace; " + o + "push '!'; add2; trace; " + o +
                               "push 'length'; delete; trace; push 'length', 1; " + o +
                               "push 'hasOwnProperty'; callmethod; trace"),
             {"wxyz", "true", "4", "y", "WXYZ", "wxyz!", "false", "true"}},
            {version,
             BecomeProgram(version, "Array", "'c', 'b', 'a', 3",
                           o + "push 'length'; getmember; trace; " + o + "push 1; getmember; trace; push 'd', 1; " +
                               o + "push 'push'; callmethod; trace; " + o + "push 5, 'f'; setmember; " + o +
                               "push 'length'; getmember; trace; push '+', 1; " + o +
                               "push 'join'; callmethod; trace; push 0; " + o + "push 'reverse'; callmethod; " + o +
                               "strictequals; trace; " + o + "push 'length', 2; setmember; " + o +
                               "trace; push 0; " + o + "push 'pop'; callmethod; trace; " + o +
                               "push 'length'; getmember; trace"),
             {"a,b,c", "true", "3", "b", "4", "6", "a+b+c+d+undefined+f", "true", "f,undefined", "undefined",
              "1"}},
            // An element deleted through the object leaves a hole; the
            // object has the elements as its own members.
            {version,
             BecomeProgram(version, "Array", "'k', 'j', 2",
                           o + "push '0'; delete; trace; " + o + "trace; push '1', 1; " + o +
                               "push 'hasOwnProperty'; callmethod; trace; push '0', 1; " + o +
                               "push 'hasOwnProperty'; callmethod; trace"),
             {"j,k", "true", "true", "undefined,k", "true", "false"}},
        });
    }
}

TEST_F(BuiltinClassMovies, OnlySuperOnAPlainObjectMakesABuiltinObject)
{
    const std::string o = "push 'o'; getvariable; ";
    Check({
        // Called as a method, the class converts and leaves its object as it was.
        {8, "push 'o', 0; initobject; setvariable; " + o + "push 'f', 'Number'; getvariable; setmember; push 6, 1; " +
                o + "push 'f'; callmethod; trace; " + o + "push ''; add2; trace",
         {"6", "[object Object]"}},
        // Another class's methods still refuse the object as this.
        {8, BecomeProgram(8, "Boolean", "1, 1",
                          o + "push 1, 'Number'; getvariable; push 'prototype'; getmember; push 'valueOf'; "
                              "getmember; push 'call'; callmethod; trace"),
         {"1", "true", "undefined"}},
        // A later super() into another class (the method called on the
        // object, whose chain no longer holds it) replaces what the first made.
        {8, BecomeProgram(8, "Number", "3, 1",
                          "push 'String'; getvariable; " + o +
                              "push 2, 'T'; getvariable; push 'prototype'; getmember; push 'become'; getmember; "
                              "push 'call'; callmethod; pop; " + o +
                              "push 'length'; getmember; trace; " + o + "push 'x'; add2; trace"),
         {"3", "true", "1", "3x"}},
        // An array is no plain object: it stays an array, and super() into
        // String only converts.
        {8, "push 'o', 0, 'Array'; newobject; setvariable; " + o +
                "push 'm'; function2 - regs=3 flags=0x10 { push 'pq', 1, r1, undefined; callmethod; return }; "
                "setmember; " + o + "push '__proto__', '__proto__', 'String'; getvariable; push 'prototype'; "
                "getmember; push '__constructor__', 'String'; getvariable; push 2; initobject; setmember; push 0; " +
                o + "push 'm'; callmethod; trace; " + o + "push 'length'; getmember; trace; push 0; " + o +
                "push 'toUpperCase'; callmethod; trace",
         {"pq", "0", "undefined"}},
    });
}

}  // namespace
