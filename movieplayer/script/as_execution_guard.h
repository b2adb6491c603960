#pragma once

#include <cstdint>

// What the executions of one movie share across all its environments: how
// deeply they nest (clips calling each other), and how many actions the
// outermost one may still run, so that a script that never ends stops. The
// bytes of the strings and array slots a script makes are paid from the
// same count, so that one that keeps doubling a text or an array stops long
// before memory runs out.
struct GASExecutionGuard {
    static constexpr unsigned MaxDepth = 1024;
    static constexpr uint64_t DefaultBudget = 10000000;
    // Bytes one action pays for: smaller allocations cost nothing.
    static constexpr unsigned BytesPerAction = 16;
    // Values of Exhausted besides false (the budget lasts) and true (spent,
    // its line logged): string bytes or array slots spent it, its line not
    // yet logged.
    static constexpr uint8_t Exhausted_ByMemory = 2;

    unsigned Depth = 0;
    uint64_t Budget = DefaultBudget;  // actions per outermost execution; 0: no limit
    uint64_t ActionsLeft = 0;
    uint8_t Exhausted = false;

    // Pays for bytes a script's string or array takes now; false, with the
    // budget spent so that the running executions stop at their next
    // action, when what is left cannot pay. What is made while no execution
    // runs is free.
    bool PayForBytes(uint64_t bytes)
    {
        if (Depth == 0 || Budget == 0) return true;
        const uint64_t cost = bytes / BytesPerAction;
        // One action must stay for the loop to count down to its stop.
        if (cost < ActionsLeft) {
            ActionsLeft -= cost;
            return true;
        }
        ActionsLeft = 1;
        if (!Exhausted) Exhausted = Exhausted_ByMemory;
        return false;
    }
};
