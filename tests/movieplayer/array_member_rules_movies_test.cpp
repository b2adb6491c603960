// Arrays as movies see them: elements are members like the named ones,
// listed by for-in newest first and remade by the methods that move them;
// indices are 32-bit; the methods' undefined and negative arguments.
#include "movieplayer/asm_program_fixture.h"

namespace {

using ArrayMemberMovies = AsmProgramTest;

// Traces the names for-in gives for the array in register 1, joined.
const char* const ListR1 =
    "push 'k', ''; definelocal; push r1; enumerate2\n"
    "lk: storeregister 0; push null; equals2; if lkd; push 'k', 'k'; getvariable; push r0; add2; push ' '; add2;"
    " setvariable; jump lk\nlkd: push 'k'; getvariable; trace\n";

TEST_F(ArrayMemberMovies, ForInListsElementsAndNamedMembersNewestFirst)
{
    Check({
        {7, "push 0; initarray; storeregister 1; pop;"
            "push r1, 3, 'c'; setmember; push r1, 'x', 1; setmember; push r1, 0, 'a'; setmember;"
            "push r1, 'y', 2; setmember; push r1, 3, 'again'; setmember;" +
                std::string(ListR1),
         {"y 0 x 3 "}},
        // Elements made by a literal come in index order; a hole is no member.
        {8, "push 2, 1, 2; initarray; storeregister 1; pop; push r1, 5, 'p'; setmember;" + std::string(ListR1),
         {"5 1 0 "}},
        {8, "push 4, 1, 'Array'; newobject; storeregister 1; pop; push r1, 2, 'z'; setmember;" + std::string(ListR1),
         {"2 "}},
    });
}

TEST_F(ArrayMemberMovies, ReverseAndUnshiftRemakeTheElementsTheyMove)
{
    Check({
        // Pairs from the outside in, first index then last; the middle stays.
        {7, "push 5, 4, 3, 2, 1, 5; initarray; storeregister 1; pop; push 0, r1, 'reverse'; callmethod; pop;"
            "push r1; trace;" + std::string(ListR1),
         {"5,4,3,2,1", "3 1 4 0 2 "}},
        // Holes in a pair become members holding undefined.
        {7, "push 0; initarray; storeregister 1; pop; push r1, 3, 'w'; setmember;"
            "push 0, r1, 'reverse'; callmethod; pop; push r1, 3; getmember; typeof; trace;" + std::string(ListR1),
         {"undefined", "2 1 3 0 "}},
        // Moved elements from the last down, then the new ones upwards.
        {8, "push 0; initarray; storeregister 1; pop; push r1, 1, 'b'; setmember;"
            "push 'u', 1, r1, 'unshift'; callmethod; trace; push r1; trace;" + std::string(ListR1),
         {"3", "u,undefined,b", "0 1 2 "}},
    });
}

TEST_F(ArrayMemberMovies, IndicesWrapToThirtyTwoBitsBeforeTheLengthUpdate)
{
    Check({
        {7, "push 0; initarray; storeregister 1; pop; push r1, d:-4294967294.0, 'v'; setmember;"
            "push r1, 'length'; getmember; trace",
         {"3"}},
        {7, "push 0; initarray; storeregister 1; pop; push r1, d:-2147483650.0, 'v'; setmember;"
            "push r1, 'length'; getmember; trace;" + std::string(ListR1),
         {"2147483647", "-2147483650 "}},
        // Within the 32-bit range a negative index is only a name.
        {7, "push 2, 1, 2; initarray; storeregister 1; pop; push r1, -7, 'v'; setmember;"
            "push r1, 'length'; getmember; trace",
         {"2"}},
        // An element stored far past the slots is listed too.
        {7, "push 0; initarray; storeregister 1; pop; push r1, 2147483646, 'v'; setmember;"
            "push r1, 'length'; getmember; trace;" + std::string(ListR1),
         {"2147483647", "2147483646 "}},
    });
}

TEST_F(ArrayMemberMovies, ConstructorAndCallForms)
{
    Check({
        {8, "push -7, 1, 'Array'; newobject; storeregister 1; pop; push r1, 'length'; getmember; trace; push r1; trace",
         {"-7", ""}},
        {7, "push 3, 1, 'Array'; newobject; push 'length'; getmember; trace", {"3"}},
        {7, "push null, 1, 'Array'; newobject; push 'length'; getmember; trace", {"1"}},
        // Called as a function with an array for this: a new array.
        {8, "push 9, 8, 2; initarray; storeregister 1; pop;"
            "push 'q', r1, 2, 'Array'; getvariable; push 'call'; callmethod; trace; push r1; trace",
         {"q", "8,9"}},
        {8, "push 'r', 1, 'Array'; callfunction; push 'length'; getmember; trace", {"1"}},
    });
}

TEST_F(ArrayMemberMovies, SliceSpliceAndSortArguments)
{
    const std::string abcd = "push 'd', 'c', 'b', 'a', 4; initarray; storeregister 1; pop;";
    Check({
        {8, abcd + "push undefined, 2, 2, r1, 'slice'; callmethod; trace", {"c,d"}},
        {8, abcd + "push undefined, -3, 2, r1, 'slice'; callmethod; trace", {"b,c,d"}},
        {8, abcd + "push 'x', -1, 1, 3, r1, 'splice'; callmethod; trace; push r1; trace", {"undefined", "a,b,c,d"}},
        {8, abcd + "push undefined, 0, 2, r1, 'splice'; callmethod; trace; push r1; trace", {"undefined", "a,b,c,d"}},
        {8, abcd + "push undefined, 1, r1, 'splice'; callmethod; typeof; trace; push r1; trace",
         {"undefined", "a,b,c,d"}},
        {8, abcd + "push 1, 1, 2, r1, 'splice'; callmethod; trace; push r1; trace", {"b", "a,c,d"}},
        // Options must be a number and a compare function a function.
        {8, abcd + "push 'x', 1, r1, 'sort'; callmethod; trace; push r1; trace", {"undefined", "a,b,c,d"}},
        {8, abcd + "push 2, 1, r1, 'sort'; callmethod; trace", {"d,c,b,a"}},
    });
}

TEST_F(ArrayMemberMovies, IndexedSortAndCaselessLetters)
{
    Check({
        {8, "push 30, 10, 20, 3; initarray; storeregister 1; pop; push 24, 1, r1, 'sort'; callmethod; trace;"
            "push r1; trace",
         {"1,0,2", "20,10,30"}},
        {8, "push 'b', 'a', 'c', 3; initarray; storeregister 1; pop; push 10, 1, r1, 'sort'; callmethod; trace",
         {"0,2,1"}},
        // \xC3\xB6 and \xC3\x96 are one letter in either case, after z.
        {8, "push 'z', '\xC3\xB6', 'Y', 3; initarray; storeregister 1; pop; push 1, 1, r1, 'sort'; callmethod; trace",
         {"Y,z,\xC3\xB6"}},
        {8, "push '\xC3\x96" "a', '\xC3\xB6" "b', 2; initarray; storeregister 1; pop; push 1, 1, r1, 'sort';"
            "callmethod; trace",
         {"\xC3\x96" "a,\xC3\xB6" "b"}},
    });
}

// A method call on an array and a read of an element by a number see what
// scripts changed: an own member or a new Array.prototype.push (also in a
// loop, whose code runs decoded), a getter added for the method, the letter
// case of names before version 7; holes, indices past the length and
// numbers that name members.
TEST_F(ArrayMemberMovies, MethodCallsAndElementReadsSeeWhatScriptsChanged)
{
    const std::string a = "push 0; initarray; storeregister 1; pop;\n";
    const std::string protoPush = "push 'Array'; getvariable; push 'prototype'; getmember; push 'push';";
    const std::string mine = "function2 - regs=2 flags=0x0 1:x { push 'mine ', r1; add2; trace; push 7; return }";
    Check({
        {8, a + protoPush + mine + "; setmember; push 5, 1, r1, 'push'; callmethod; trace;"
                "push r1, 'length'; getmember; trace",
         {"mine 5", "7", "0"}},
        {8, a + "push r1, 'push'; function2 - regs=1 flags=0x0 { push 'own'; return }; setmember;"
                "push 5, 1, r1, 'push'; callmethod; trace; push r1, 'length'; getmember; trace",
         {"own", "0"}},
        // The getter runs at each call and answers the method called.
        {8, a + "push null; function2 - regs=1 flags=0x0 { push 'got'; trace;" + mine +
                "; return }; push 'push', 3, 'Array'; getvariable; push 'prototype'; getmember;"
                "push 'addProperty'; callmethod; pop; push 5, 1, r1, 'push'; callmethod; trace;"
                "push 6, 1, r1, 'push'; callmethod; trace",
         {"got", "mine 5", "7", "got", "mine 6", "7"}},
        {6, a + "push 5, 1, r1, 'PUSH'; callmethod; trace; push r1; trace", {"1", "5"}},
        {7, a + "push 5, 1, r1, 'PUSH'; callmethod; typeof; trace; push r1; trace", {"undefined", ""}},
        // Pushed in a loop until the method is replaced halfway.
        {8, a + "push 0; storeregister 2; pop\n"
                "top: push r2, 4; less2; not; if done; push r2, 2; equals2; not; if call;" + protoPush + mine +
                "; setmember\n"
                "call: push r2, 1, r1, 'push'; callmethod; trace; push r2; increment; storeregister 2; pop; jump top\n"
                "done: push r1; trace",
         {"1", "2", "mine 2", "7", "mine 3", "7", "0,1"}},
        // Elements, a hole, past the length, and names that are no index (a
        // number with a fraction among them).
        {8, "push 20, 10, 2; initarray; storeregister 1; pop; push r1, 3, 40; setmember;"
                "push r1, -1, 'minus one'; setmember; push r1, 'x', 'ex'; setmember;"
                "push r1, 0; getmember; trace; push r1, d:1; getmember; trace; push r1, 2; getmember; typeof; trace;"
                "push r1, 3; getmember; trace; push r1, 4; getmember; typeof; trace;"
                "push r1, -1; getmember; trace; push r1, 'x'; getmember; trace; push r1, d:1.5; getmember; typeof; trace;"
                "push r1, d:1.5, 'half'; setmember; push r1, 1; getmember; trace; push r1, '1.5'; getmember; trace;"
                "push r1, 'length'; getmember; trace",
         {"10", "20", "undefined", "40", "undefined", "minus one", "ex", "undefined", "20", "half", "4"}},
        // A plain object's members named by numbers.
        {8, "push '0', 'zero', 1; initobject; push 0; getmember; trace", {"zero"}},
        // An object whose class extends Array without super(): push works
        // on its members, which it reads as any object's.
        {8, "function S { }\n"
                "push 'S'; getvariable; push 'prototype'; getmember; push '__proto__', 'Array'; getvariable;"
                "push 'prototype'; getmember; setmember; push 0, 'S'; newobject; storeregister 1; pop;"
                "push 'a', 1, r1, 'push'; callmethod; trace; push r1, 0; getmember; trace;"
                "push r1, 'length'; getmember; trace",
         {"1", "a", "1"}},
    });
}

// One call site in a loop of five passes whose code runs decoded: change
// runs before the fourth call, done after the loop. The site must see
// every change as a call that looks the method up each time would.
std::string OneSiteLoop(const std::string& setup, const std::string& change, const std::string& call,
                        const std::string& done)
{
    return setup + "push 0; storeregister 2; pop\n"
                   "top: push r2, 5; less2; not; if done; push r2, 3; equals2; not; if call;" + change + "\n"
                   "call: " + call + "; push r2; increment; storeregister 2; pop; jump top\n"
                   "done: " + done;
}

TEST_F(ArrayMemberMovies, AMethodCalledFromOneSiteAgainAndAgainIsLookedUpAsAtEachCall)
{
    const std::string a = "push 0; initarray; storeregister 1; storeregister 3; pop;\n";
    const std::string arrayProto = "push 'Array'; getvariable; push 'prototype'; getmember;";
    const std::string objectProto = "push 'Object'; getvariable; push 'prototype'; getmember;";
    // A method that traces what it is called with, then returns its mark.
    auto method = [](const std::string& mark) {
        return "function - x { push '" + mark + " ', 'x'; getvariable; add2; trace; push '" + mark + "'; return }";
    };
    const std::string push = "push r2, 1, r1, 'push'; callmethod; trace";
    const std::string length = "push r3, 'length'; getmember; trace";
    Check({
        // An own member set on the object.
        {8, OneSiteLoop(a, "push r1, 'push'; " + method("own") + "; setmember", push, length),
         {"1", "2", "3", "own 3", "own", "own 4", "own", "3"}},
        // A nearer prototype given the method that a farther one held.
        {8, OneSiteLoop(a + objectProto + "push 'hello'; " + method("object") + "; setmember;",
                        arrayProto + "push 'hello'; " + method("array") + "; setmember",
                        "push r2, 1, r1, 'hello'; callmethod; trace", length),
         {"object 0", "object", "object 1", "object", "object 2", "object", "array 3", "array", "array 4", "array",
          "0"}},
        // The method replaced by a getter that answers another.
        {8, OneSiteLoop(a,
                        "push null; function - { push 'got'; trace; " + method("mine") +
                            "; return }; push 'push', 3;" + arrayProto + "push 'addProperty'; callmethod; pop",
                        push, length),
         {"1", "2", "3", "got", "mine 3", "mine", "got", "mine 4", "mine", "3"}},
        // The object linked to another prototype.
        {8, OneSiteLoop(a, "push r1, '__proto__', 'push'; " + method("linked") + "; push 1; initobject; setmember",
                        push, length),
         {"1", "2", "3", "linked 3", "linked", "linked 4", "linked", "3"}},
        // Another object at the site: a plain one with a method of its own.
        {8, OneSiteLoop(a, "push 'push'; " + method("plain") + "; push 1; initobject; storeregister 1; pop", push,
                        length),
         {"1", "2", "3", "plain 3", "plain", "plain 4", "plain", "3"}},
        // Letter case: before version 7 an own member of another case hides
        // the prototype's method; from 7 on neither name is the method.
        {6, OneSiteLoop(a + arrayProto + "push 'hello'; " + method("proto") + "; setmember;",
                        "push r1, 'Hello'; " + method("own") + "; setmember",
                        "push r2, 1, r1, 'HELLO'; callmethod; trace", length),
         {"proto 0", "proto", "proto 1", "proto", "proto 2", "proto", "own 3", "own", "own 4", "own", "0"}},
        {7, OneSiteLoop(a + arrayProto + "push 'hello'; " + method("proto") + "; setmember;",
                        "push r1, 'Hello'; " + method("own") + "; setmember",
                        "push r2, 1, r1, 'HELLO'; callmethod; typeof; trace", length),
         {"undefined", "undefined", "undefined", "undefined", "undefined", "0"}},
        // An object whose class extends Array without super(): the array's
        // push works on its members.
        {8, OneSiteLoop("function S { }\n"
                        "push 'S'; getvariable; push 'prototype'; getmember; push '__proto__';" + arrayProto +
                            "setmember; push 0, 'S'; newobject; storeregister 1; storeregister 3; pop\n",
                        "", push, length + "; push r1, 4; getmember; trace"),
         {"1", "2", "3", "4", "5", "5", "4"}},
    });
}

// A built-in method whose call replaces or deletes it (sort's compare
// function does, at the first call from the site) completes on the array;
// the calls after it see the change.
TEST_F(ArrayMemberMovies, ABuiltInMethodChangedDuringItsOwnCallCompletes)
{
    const std::string arrayProto = "push 'Array'; getvariable; push 'prototype'; getmember;";
    auto sortChanging = [&](const std::string& change) {
        return "push 1, 2, 2; initarray; storeregister 1; pop;\n"
               "function - p, q { " + arrayProto + change +
               "; push 'p'; getvariable; push 'q'; getvariable; subtract; return }; storeregister 3; pop\n";
    };
    const std::string sort = "push r3, 1, r1, 'sort'; callmethod; trace";
    const std::string mine = "push 'sort'; function - { push 'mine'; trace; push 'm'; return }; setmember";
    Check({
        {8, OneSiteLoop(sortChanging(mine), "", sort, "push r1; trace"),
         {"1,2", "mine", "m", "mine", "m", "mine", "m", "mine", "m", "1,2"}},
        {8, OneSiteLoop(sortChanging("push 'sort'; delete; pop"), "", sort, "push r1; trace"),
         {"1,2", "undefined", "undefined", "undefined", "undefined", "1,2"}},
    });
}

}  // namespace
