#pragma once

// Movies written as an attacker would, in the tests' own assembler
// (tests/support/swf_asm.h): text made far past any limit, searches with
// long needles, and logs flooded by the load and by every frame. The player's
// bounded runs and the game's own runs play the same movies.
#include <string>

#include "support/swf_asm.h"

namespace hostile {

// Sets the variable to the unit doubled the given number of times.
inline std::string MakeText(const std::string& name, int doublings, const std::string& unit)
{
    return "push '" + name + "', '" + unit + "'; setvariable; push 0; storeregister 1; pop\n" + "grow_" + name +
           ": push '" + name + "', '" + name + "'; getvariable; push '" + name + "'; getvariable; add2; setvariable\n" +
           "push r1, 1; add2; storeregister 1; push " + std::to_string(doublings) + "; less2; if grow_" + name + "\n";
}

// Frame 1 of m runs setup and then repeats turn without end.
inline swfasm::Movie& EndlessTurns(swfasm::Movie& m, const std::string& setup, const std::string& turn)
{
    m.Actions(setup + "\nturn: " + turn + "\njump turn").ShowFrame();
    return m;
}

// 4 MiB of text joined by an array of 100 holes, over and over.
inline std::string JoinSetup()
{
    return MakeText("c", 19, "xxxxxxxx") + "push 'a', 100, 1, 'Array'; newobject; setvariable";
}
inline const char* const JoinTurn = "push 'c'; getvariable; push 1, 'a'; getvariable; push 'join'; callmethod; pop";

// A needle of 1 MiB of "a" searched for in 4 KiB of "a" and a "b": trying
// every start would compare for minutes in one call.
inline std::string SearchSetup()
{
    return MakeText("c", 17, "aaaaaaaa") + MakeText("t", 9, "aaaaaaaa") +
           "push 't', 't'; getvariable; push 'b'; add2; setvariable";
}
inline const char* const SearchTurn =
    "push 't'; getvariable; push 1, 'c'; getvariable; push 'indexOf'; callmethod; pop";

// count tags whose load logs one line each: the same warning (a retired tag)
// and, every tenth, a distinct one (a scaling grid of a negative width).
inline void LoadFloodTags(swfasm::Timeline& m, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i % 10 != 0) {
            m.Tag(1004, {});
            continue;
        }
        swfasm::Bytes grid;
        swfasm::U16(grid, 1);
        const swfasm::Bytes rect = swfasm::Rect(20 * (i + 1), 0, 0, 20);
        grid.insert(grid.end(), rect.begin(), rect.end());
        m.Tag(78, grid);
    }
}

// An enterFrame handler making perFrame distinct failing property queries a
// frame, counted on from the last; with host calls, each also sends a
// distinct host command and distinct ExternalInterface calls (a sound and a
// screen event), which a host that does not know them logs, and asks for the
// game's "ui_select" sound, far more often than it has voices.
inline swfasm::Movie& FloodFrames(swfasm::Movie& m, int perFrame, bool hostCalls)
{
    const std::string calls =
        hostCalls ? " push 'FSCommand:flood', 'k'; getvariable; add2; push ''; geturl2 0\n"
                    " push 'x', 'k'; getvariable; add2; push 'playsound', 2, 'flash'; getvariable;"
                    " push 'external'; getmember; push 'ExternalInterface'; getmember; push 'call'; callmethod; pop\n"
                    " push 'y', 'k'; getvariable; add2; push 'screenevent', 2, 'flash'; getvariable;"
                    " push 'external'; getmember; push 'ExternalInterface'; getmember; push 'call'; callmethod; pop\n"
                    " push 'ui_select', 'playsound', 2, 'flash'; getvariable;"
                    " push 'external'; getmember; push 'ExternalInterface'; getmember; push 'call'; callmethod; pop\n"
                  : "";
    m.Actions("push 'k', 0; setvariable\n"
              "push 'onEnterFrame'; function - {\n"
              " push 0; storeregister 1; pop\n"
              " next: push '', 'k'; getvariable; getproperty; pop\n" +
              calls +
              " push 'k', 'k'; getvariable; push 1; add2; setvariable\n"
              " push r1, 1; add2; storeregister 1; push " +
              std::to_string(perFrame) +
              "; less2; if next }\n"
              "setvariable")
        .ShowFrame();
    return m;
}

}  // namespace hostile
