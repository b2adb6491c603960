#pragma once

// The plain dispatch of every action code to its handler, the handlers
// that live outside the dispatch's own file, and the bounded reader every
// handler takes its record operands through.

#include <cstdint>

#include "movieplayer/script/as_action_codes.h"

class GASExecutionContext;

// Reads the operands of one action record, [from, to) of the code. A read
// that would leave the record fails, moves nothing and makes every later
// read fail too.
class GASRecordReader {
public:
    GASRecordReader(const uint8_t* code, int from, int to) : Code(code), At(from), End(to) {}

    bool AtEnd() const { return At >= End; }
    bool HasFailed() const { return Failed; }
    int GetPosition() const { return At; }
    unsigned GetBytesLeft() const { return At < End ? unsigned(End - At) : 0; }

    bool ReadU8(uint8_t* out);
    bool ReadU16(uint16_t* out);
    bool ReadU32(uint32_t* out);
    // A zero-terminated text inside the record: text points into the code,
    // length leaves out the zero.
    bool ReadString(const char** text, unsigned* length);

private:
    bool Take(unsigned n);

    const uint8_t* Code;
    int At;
    int End;
    bool Failed = false;
};

class GASString;
class GASEnvironment;
class GASArrayObject;
class GASValue;

// Interns a text of the code; false (the execution stopped with an error)
// when memory ran out, rather than going on with an empty string.
bool GASInternCodeText(GASExecutionContext& ctx, const char* text, unsigned length, GASString* out);

// The handlers of other files, with the record at [ctx.Pc, ctx.NextPc).
namespace GASOp {
// Calls, With and the constant pool (as_interpreter.cpp); the branches,
// Return and the other codes runs of records take are in as_action_rules.h.
void With(GASExecutionContext& ctx);
void ConstantPool(GASExecutionContext& ctx);
void CallFunction(GASExecutionContext& ctx);
void CallMethod(GASExecutionContext& ctx);
void NewObject(GASExecutionContext& ctx);
void NewMethod(GASExecutionContext& ctx);

// Members, literals, the target's timeline, the host and function
// definitions (as_opcodes_host.cpp).
void HostGetMember(GASExecutionContext& ctx);
// GetMember's rule for an array's member named by the number n: true with
// the element (or undefined) in result where the slots answer; false,
// result untouched, where the name is read as any member's.
bool ArrayElement(GASArrayObject* array, double n, GASValue* result);
void HostSetMember(GASExecutionContext& ctx);
void HostDelete(GASExecutionContext& ctx, bool withObject);
void HostInitArray(GASExecutionContext& ctx);
void HostInitObject(GASExecutionContext& ctx);
void HostTargetPath(GASExecutionContext& ctx);
void HostStepFrame(GASExecutionContext& ctx, bool forward);
void HostSetPlayState(GASExecutionContext& ctx, bool playing);
void HostGotoFrame(GASExecutionContext& ctx);
void HostGotoFrame2(GASExecutionContext& ctx);
void HostGotoLabel(GASExecutionContext& ctx);
void HostSetTarget(GASExecutionContext& ctx);
void HostCall(GASExecutionContext& ctx);
void HostTrace(GASExecutionContext& ctx);
void HostRandomNumber(GASExecutionContext& ctx);
void HostGetURL(GASExecutionContext& ctx);
void HostGetURL2(GASExecutionContext& ctx);
// second: DefineFunction2.
void HostDefineFunction(GASExecutionContext& ctx, bool second);

// Targets by value, properties, clones, drags, sounds and frame waits
// (as_opcodes_timeline.cpp). op tells the two WaitForFrame forms apart.
// TimelineTargetMissing: the target of a tellTarget that names no clip, the
// entry target's root marked invalid.
void TimelineTargetMissing(GASExecutionContext& ctx);
void TimelineSetTarget2(GASExecutionContext& ctx);
void TimelineGetProperty(GASExecutionContext& ctx);
void TimelineSetProperty(GASExecutionContext& ctx);
void TimelineCloneSprite(GASExecutionContext& ctx);
void TimelineRemoveSprite(GASExecutionContext& ctx);
void TimelineStartDrag(GASExecutionContext& ctx);
void TimelineEndDrag(GASExecutionContext& ctx);
void TimelineStopSounds(GASExecutionContext& ctx);
void TimelineWaitForFrame(GASExecutionContext& ctx, uint8_t op);
}  // namespace GASOp
