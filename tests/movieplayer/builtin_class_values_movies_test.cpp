// The built-in classes as values movies read: their type before and after
// first use, Function and Object called on values, and the functions the
// broadcasting classes share.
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
