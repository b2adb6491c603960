#pragma once

#include <cstdint>

// The host's bound on a movie's memory, asked before a script makes one
// large block: the limit is otherwise soft (the allocation that crosses it
// succeeds), so a block larger than what is left would take the movie far
// past it. A refusal stops the movie's scripts with the limit's own line.
class GASMemoryHeadroom {
public:
    // A block that does not fit stops the scripts, unless only asked.
    virtual bool AllowsBlock(uint64_t bytes, bool onlyAsk) = 0;

protected:
    ~GASMemoryHeadroom() = default;
};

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

    // Actions all the executions of one frame may run together: scripts
    // that keep queuing one another (frames jumping to each other) each get
    // a budget of their own, and this bounds their sum.
    static constexpr uint64_t DefaultFrameBudget = 2 * DefaultBudget;

    unsigned Depth = 0;
    uint64_t Budget = DefaultBudget;  // actions per outermost execution; 0: no limit
    uint64_t ActionsLeft = 0;
    uint8_t Exhausted = false;

    uint64_t FrameBudget = DefaultFrameBudget;  // 0: no limit
    uint64_t FrameActionsLeft = 0;
    // What the running outermost execution started with.
    uint64_t ActionsAtStart = 0;
    unsigned FramesOpen = 0;
    // The frame's budget is spent: its other executions do not run.
    bool FrameSpent = false;
    // A frame's budget was spent since TakeFrameSpent last asked: the host
    // tells a movie that spends it frame after frame from one that did once.
    bool SpentSinceTaken = false;
    bool TakeFrameSpent()
    {
        const bool spent = SpentSinceTaken || (FramesOpen == 0 && FrameSpent);
        SpentSinceTaken = false;
        if (FramesOpen == 0) FrameSpent = false;
        return spent;
    }
    // The movie's memory passed the host's limit: its scripts run no more.
    // Exhausted stays set with it (only an outermost start clears that), so
    // nested executions ask Exhausted alone.
    bool Stopped = false;
    // What the host allows the movie's memory (not held; null: no bound).
    GASMemoryHeadroom* pHeadroom = nullptr;
    // Blocks below this size need not ask: the soft limit's overrun stays
    // small.
    static constexpr uint64_t HeadroomCheckBytes = 64 * 1024;
    bool AllowsBlock(uint64_t bytes, bool onlyAsk = false) const
    {
        if (bytes < HeadroomCheckBytes) return true;
        return !Stopped && (!pHeadroom || pHeadroom->AllowsBlock(bytes, onlyAsk));
    }

    // Stops the running executions at their next action and every later one.
    void StopScripts()
    {
        Stopped = true;
        Exhausted = true;
        ActionsLeft = 1;
    }

    // A frame of the movie begins (nested begins join the open one); scripts
    // run outside any frame (a host's call between frames) have only their
    // own budget.
    void BeginFrame()
    {
        if (FramesOpen++ == 0) {
            if (FrameSpent) SpentSinceTaken = true;
            FrameActionsLeft = FrameBudget ? FrameBudget : UINT64_MAX;
            FrameSpent = false;
        }
    }
    void EndFrame()
    {
        if (FramesOpen > 0) --FramesOpen;
    }
    bool IsFrameSpent() const { return FramesOpen > 0 && FrameSpent; }
    // The budget an outermost execution starts with.
    uint64_t StartBudget()
    {
        uint64_t left = Budget ? Budget : UINT64_MAX;
        if (FramesOpen > 0 && FrameActionsLeft < left) left = FrameActionsLeft;
        ActionsAtStart = left;
        return left;
    }
    // The frame's budget, not the execution's own, set the limit that the
    // running outermost execution met.
    bool FrameLimited() const
    {
        return FramesOpen > 0 && FrameBudget && ActionsAtStart == FrameActionsLeft &&
               ActionsAtStart < (Budget ? Budget : UINT64_MAX);
    }
    // What the outermost execution ran is taken from the frame's budget;
    // true when that spends it (its line not yet logged).
    bool EndOutermost()
    {
        if (FramesOpen == 0 || FrameSpent) return false;
        const uint64_t used = ActionsAtStart > ActionsLeft ? ActionsAtStart - ActionsLeft : 0;
        FrameActionsLeft = used < FrameActionsLeft ? FrameActionsLeft - used : 0;
        if (FrameActionsLeft > 1) return false;
        FrameSpent = true;
        return true;
    }

    // Work a built-in does in one call that one action pays for: characters
    // moved, edges tested.
    static constexpr unsigned WorkPerAction = 16;

    // Work units a character of text costs that a built-in decodes, parses
    // or lays out for a script (a text field's text set, read back,
    // restyled or laid out; style sheets; variables decoded): that takes
    // far more a character than the string bytes the script pays for.
    static constexpr unsigned WorkPerTextCharacter = 16;
    static constexpr uint64_t TextWork(uint64_t characters) { return characters * WorkPerTextCharacter; }

    // Pays for the work a built-in call just did, so that a script calling
    // it in a loop meets its budget as soon as one running as many actions
    // would. The running execution then stops with its ordinary line.
    void PayForWork(uint64_t units)
    {
        if (Depth == 0 || Budget == 0) return;
        const uint64_t cost = units / WorkPerAction;
        ActionsLeft = cost < ActionsLeft ? ActionsLeft - cost : 1;
    }

    // The running execution's budget is spent: a built-in whose one call
    // could go on for long stops its work.
    bool IsSpent() const { return Depth > 0 && Budget != 0 && ActionsLeft <= 1; }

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
