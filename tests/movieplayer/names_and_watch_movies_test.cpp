// Names, watchers, super and equality as movies see them: the timeline's
// _root, _global and _parent, DefineLocal inside with, a watcher's single
// run and its throw, super() reading its constructor at the call, the class
// a primitive is wrapped with, and equality of objects with text.
#include "movieplayer/asm_program_fixture.h"

namespace {

class NamesAndWatchMovies : public AsmProgramTest {};

TEST_F(NamesAndWatchMovies, TimelineNamesAreAnsweredByThemselvesUnlessAScriptStoredThem)
{
    const std::string onProto = "push 'MovieClip'; getvariable; push 'prototype'; getmember; ";
    Check({
        // Members of the names on MovieClip.prototype are never seen.
        {8, onProto + "push '_root', 1; setmember\n" + onProto + "push '_parent', 2; setmember\n" + onProto +
                "push '_global', 3; setmember\n"
                "push '_root'; getvariable; trace; push '_parent'; getvariable; trace; push '_global'; getvariable; "
                "trace",
         {"_level0", "undefined", "[type Object]"}},
        // Letter case does not matter before version 7.
        {6, onProto + "push '_root', 1; setmember\npush '_ROOT'; getvariable; trace", {"_level0"}},
        // A store makes a variable the name then reads, _parent included.
        {10,
         "push '_parent', 11; setvariable; push '_global', 12; setvariable\n"
         "push '_parent'; getvariable; trace; push '_global'; getvariable; trace",
         {"11", "12"}},
        // Preloaded registers still get the real objects.
        {8,
         "push '_root', 'mine'; setvariable; push '_global', 'mine'; setvariable\n"
         "function2 g regs=3 flags=0x14a { push r1; trace; push r2; trace }\n"
         "push 0, 'g'; callfunction; pop",
         {"_level0", "[type Object]"}},
    });
}

TEST_F(NamesAndWatchMovies, PreloadedSuperOfAPlainObjectIsAnObjectWithoutMembers)
{
    // Its prototype would be above Object.prototype: there is none, and the
    // super object has no members at all.
    Check({{7,
            "push 'o', 'm'; function2 - regs=4 flags=0x15 { push r3; trace; push r3; typeof; trace; push r3, "
            "'hasOwnProperty'; getmember; trace }; push 1; initobject; setvariable\n"
            "push 0, 'o'; getvariable; push 'm'; callmethod; pop",
            {"[type Object]", "object", "undefined"}}});
}

TEST_F(NamesAndWatchMovies, DefineLocalInsideWithSetsOnlyTheScopesOwnMembers)
{
    const std::string setup =
        "push 'C'; function { }; definelocal\n"
        "push 'C'; getvariable; push 'prototype'; getmember; push 'inh', 'from proto'; setmember\n"
        "push 'obj', 0, 'C'; newobject; setvariable\n"
        "push 'obj'; getvariable; push 'mine', 'own'; setmember\n";
    Check({
        {7,
         setup + "push 'obj'; getvariable; with { push 'mine', 1; definelocal; push 'inh', 2; definelocal; "
                 "push 'fresh', 3; definelocal; push 'inh'; getvariable; trace }\n"
                 "push 'obj'; getvariable; push 'mine'; getmember; trace\n"
                 "push 'obj'; getvariable; push 'inh'; getmember; trace\n"
                 "push 'obj'; getvariable; push 'fresh'; getmember; trace\n"
                 "push 'inh'; getvariable; trace; push 'fresh'; getvariable; trace",
         {"from proto", "1", "from proto", "undefined", "2", "3"}},
        // SetVariable inside with still stores into an inherited name's scope.
        {8,
         setup + "push 'obj'; getvariable; with { push 'inh', 5; setvariable }\n"
                 "push 'obj'; getvariable; push 'inh'; getmember; trace; push 'inh'; getvariable; trace",
         {"5", "undefined"}},
    });
}

TEST_F(NamesAndWatchMovies, AWatcherRunsOncePerStoreAndItsThrowReachesTheTryAroundTheStore)
{
    const std::string watcher =
        "function2 w regs=5 flags=0x2a 1:n 2:o 3:v { push 'watch ', r1; add2; push ' '; add2; push r3; add2; "
        "trace; push r3, 100; greater; not; if ok; push 'big'; throw; ok: push r3; return }\n";
    Check({
        // Names other classes have as properties ("variable", "text") are
        // ordinary members of a clip: the watcher runs once.
        {8,
         watcher + "push null, 'w'; getvariable; push 'text', 3, 'watch'; callfunction; pop\n"
                   "push 'text', 4; setvariable; push 'text'; getvariable; trace",
         {"watch text 4", "4"}},
        {9,
         watcher + "push null, 'w'; getvariable; push 'variable', 3, 'watch'; callfunction; pop\n"
                   "function2 f regs=2 flags=0x2a 1:x { push 'variable', r1; setvariable }\n"
                   "push 6, 1, 'f'; callfunction; pop; push 'variable'; getvariable; trace",
         {"watch variable 6", "6"}},
        // A throw in the watcher goes to the try around the store; the
        // variable is left undefined.
        {7,
         watcher + "push null, 'w'; getvariable; push 'v', 3, 'watch'; callfunction; pop\n"
                   "push 'v', 1; setvariable\n"
                   "function2 f regs=2 flags=0x2a 1:x { try name=e { push 'v', r1; setvariable; push 'not here'; "
                   "trace } catch { push 'caught ', 'e'; getvariable; add2; trace } }\n"
                   "push 500, 1, 'f'; callfunction; pop; push 'v'; getvariable; trace",
         {"watch v 1", "watch v 500", "caught big", "undefined"}},
        // The same on the timeline itself, without a function.
        {8,
         watcher + "push null, 'w'; getvariable; push 'v', 3, 'watch'; callfunction; pop\n"
                   "try name=e { push 'v', 101; setvariable } catch { push 'e'; getvariable; trace }",
         {"watch v 101", "big"}},
    });
}

TEST_F(NamesAndWatchMovies, SuperCallReadsTheConstructorWhenItIsCalled)
{
    // The getter on the base's chain runs at each super() call, after the
    // method's first line; changing the base's constructor between two
    // calls in one method is seen by the second.
    const std::string program =
        "function2 first regs=1 flags=0x0 { push 'first ctor'; trace; push 1; return }\n"
        "function2 second regs=1 flags=0x0 { push 'second ctor'; trace; push 2; return }\n"
        "push 'base', 0; initobject; setvariable\n"
        "push null; function { push 'ctor getter'; trace; push 'which'; getvariable; getvariable; return }\n"
        "push '__constructor__', 3, 'base'; getvariable; push 'addProperty'; callmethod; pop\n"
        "push 'which', 'first'; setvariable\n"
        "push 'obj', '__proto__', 'base'; getvariable; push 1; initobject; setvariable\n"
        "push 'obj'; getvariable; push 'm'; function2 - regs=3 flags=0x19 {\n"
        "  push 'in m'; trace\n"
        "  push 0, r2, undefined; callmethod; trace\n"
        "  push 'which', 'second'; setvariable\n"
        "  push 0, r2, undefined; callmethod; trace\n"
        "}; setmember\n"
        "push 0, 'obj'; getvariable; push 'm'; callmethod; pop";
    Check({{8,
            program,
            {"in m", "ctor getter", "first ctor", "1", "ctor getter", "second ctor", "2"}}});
}

TEST_F(NamesAndWatchMovies, PrimitivesAreWrappedWithTheClassFoundOnGlobalsChain)
{
    const std::string setup =
        "function MyString v { push 'wrapped ', 'v'; getvariable; add2; trace }\n"
        "push 'MyString'; getvariable; push 'prototype'; getmember; push 'tag', 'mine'; setmember\n"
        "push '_global'; getvariable; push '__proto__', 0; initobject; storeregister 1; setmember\n"
        "push '_global'; getvariable; push 'String'; delete; pop\n"
        "push null; function { push 'String read'; trace; push 'MyString'; getvariable; return }; "
        "push 'String', 3, r1, 'addProperty'; callmethod; pop\n";
    Check({
        {8, setup + "push 'abc', 'tag'; getmember; trace", {"String read", "wrapped abc", "mine"}},
        // Each wrap reads the class again.
        {9, setup + "push 'p', 'tag'; getmember; pop; push 'q', 'tag'; getmember; trace",
         {"String read", "wrapped p", "String read", "wrapped q", "mine"}},
    });
}

TEST_F(NamesAndWatchMovies, EqualityOfAnObjectAndTextAsksNoToStringFromVersionSeven)
{
    const std::string obj = "push 'toString'; function { push 'asked'; trace; push 'same'; return }; push 1; "
                            "initobject; ";
    Check({
        {7, "push 'same'; " + obj + "equals2; trace", {"false"}},
        {10, obj + "push 'same'; equals2; trace", {"false"}},
        // An Array's valueOf answers the array itself, as Object's does.
        {8, "push 'x', 1; initarray; push 'x'; equals2; trace", {"false"}},
        {8, "push 0, 'x', 1; initarray; storeregister 1; push 'valueOf'; callmethod; push r1; strictequals; trace",
         {"true"}},
        // A valueOf giving a primitive still counts.
        {8, "push 'valueOf'; function { push 4; return }; push 1; initobject; push '4'; equals2; trace", {"true"}},
        // StringEquals converts with toString.
        {7, "push 'same'; " + obj + "stringequals; trace", {"asked", "true"}},
        // Before version 7 the object's text is compared.
        {6, "push 'same'; " + obj + "equals2; trace", {"asked", "true"}},
    });
}

TEST_F(NamesAndWatchMovies, AStoreIntoAnInheritedAccessorHiddenFromTheVersionMakesAnOwnMember)
{
    const std::string setup =
        "push 'p', 0; initobject; setvariable\n"
        "push 'o', '__proto__', 'p'; getvariable; push 1; initobject; setvariable\n"
        "function set v { push 'setter'; trace }\n"
        "function get { push 'getter'; trace; push 'g'; return }\n"
        "push 'set'; getvariable; push 'get'; getvariable; push 'acc', 3, 'p'; getvariable; push 'addProperty'; "
        "callmethod; pop\n";
    Check({
        // Hidden from version 8 on (16384): no setter, an own member.
        {8,
         setup + "push 0, 16384, 'acc', 'p'; getvariable; push 4, 'ASSetPropFlags'; callfunction; pop\n"
                 "push 'o'; getvariable; push 'acc', 9; setmember; push 'o'; getvariable; push 'acc'; getmember; "
                 "trace; push 'p'; getvariable; push 'acc'; getmember; trace",
         {"9", "undefined"}},
        // Not hidden: the setter runs.
        {8, setup + "push 'o'; getvariable; push 'acc', 9; setmember", {"setter"}},
    });
}

TEST_F(NamesAndWatchMovies, AWatcherOnAnOwnAccessorRunsBeforeItsSetter)
{
    const std::string setup =
        "push 'o', 0; initobject; setvariable\n"
        "function set v { push 'set ', 'v'; getvariable; add2; trace }\n"
        "function get { push 'got'; return }\n"
        "push 'set'; getvariable; push 'get'; getvariable; push 'acc', 3, 'o'; getvariable; push 'addProperty'; "
        "callmethod; pop\n"
        "function2 w regs=4 flags=0x2a 1:n 2:old 3:nv { push 'watch ', r2; add2; push ' '; add2; push r3; add2; "
        "trace; push r3, '!'; add2; return }\n"
        "push 'w'; getvariable; push 'acc', 2, 'o'; getvariable; push 'watch'; callmethod; pop\n";
    Check({
        {7, setup + "push 'o'; getvariable; push 'acc', 'x'; setmember", {"watch undefined x", "set x!"}},
        {9, setup + "push 'o'; getvariable; push 'acc', 3; setmember; push 'o'; getvariable; push 'acc'; getmember; trace",
         {"watch undefined 3", "set 3!", "got"}},
    });
}

TEST_F(NamesAndWatchMovies, ACutAccessorRecursionReadsTheValueStoredFromOutside)
{
    // The setter stores into the pair itself and the getter reads it: both
    // recursions are cut, and the outermost read gives the value the
    // script stored from outside the pair.
    const std::string program =
        "push 'o', 0; initobject; setvariable\n"
        "push 'n', 0; setvariable\n"
        "function set v { push 'n', 'n'; getvariable; increment; setvariable; push 'o'; getvariable; push 'p', "
        "'inner'; setmember }\n"
        "function get { push 'o'; getvariable; push 'p'; getmember; return }\n"
        "push 'set'; getvariable; push 'get'; getvariable; push 'p', 3, 'o'; getvariable; push 'addProperty'; "
        "callmethod; pop\n"
        "push 'o'; getvariable; push 'p', 'outer'; setmember\n"
        "push 'n'; getvariable; trace; push 'o'; getvariable; push 'p'; getmember; trace";
    Check({{7, program, {"65", "outer"}}, {8, program, {"65", "outer"}}});
}

}  // namespace
