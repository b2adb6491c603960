#pragma once

// What a sprite's script environment holds from its construction to its
// destruction: the operand stack, the registers, the call stack, the try
// blocks, the pending exception, the nesting counters and the local frames.
// The environment's operations (variable lookup, targets, calls, exceptions,
// reset) are not built yet; the environment that the built-in classes use
// today (GASEnvironment) takes these fields over when they are.

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_paged_stack.h"
#include "movieplayer/script/as_string.h"
#include "movieplayer/script/as_value.h"

class GASFunctionObject;
class GASLocalFrame;
class GMvASCharacter;
class GMvActionLogger;
class GMvLog;

class GASEnvironmentData {
public:
    // One try statement in force: where its record lies in the byte code,
    // where its try section starts and the stack's top when it ran.
    struct TryDescr {
        const uint8_t* Operands = nullptr;
        int TryStart = 0;
        int StackTop = 0;
    };
    enum EnvFlag : uint8_t {
        Flag_FinallyRunning = 0x01,
        Flag_InvalidTarget = 0x02,
    };
    static constexpr unsigned NumGlobalRegisters = 4;

    // Both stacks take their pages from source (null: the heap that holds
    // the environment); a push that gets no page is logged to log.
    explicit GASEnvironmentData(GASPageSource* source = nullptr, GMvLog* log = nullptr);
    // Fields go in reverse order; every local frame and every function on the
    // call stack gives back its reference.
    ~GASEnvironmentData();
    GASEnvironmentData(const GASEnvironmentData&) = delete;
    GASEnvironmentData& operator=(const GASEnvironmentData&) = delete;

    // The functions being called, innermost on top; each entry holds one
    // reference. False when no page could be had for it.
    bool PushCall(GASFunctionObject* function);
    void PopCall();

    GASPagedStack<GASValue, 32> Stack;
    GASValue GlobalRegisters[NumGlobalRegisters];
    std::vector<GASValue> LocalRegisters;
    GMvASCharacter* Target = nullptr;  // not owned
    GASStringContext StringContext{nullptr, 0};
    GASPagedStack<GPtr<GASFunctionObject>, 32> CallStack;
    GMvActionLogger* ActionLogger = nullptr;  // not owned
    std::vector<TryDescr> TryBlocks;
    GASValue ThrownValue = GASValue::Unset();
    int ExecutionNesting = 0;
    uint16_t CallNesting = 0;
    uint8_t EnvFlags = 0;
    std::vector<GPtr<GASLocalFrame>> LocalFrames;
};
