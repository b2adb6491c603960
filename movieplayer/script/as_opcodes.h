#pragma once

// The action codes beyond the loop's own (branches, calls, With, Return and
// the constant pool), and the bounded reader every handler takes its record
// operands through.

#include <cstdint>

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

// Interns a text of the code; false (the execution stopped with an error)
// when memory ran out, rather than going on with an empty string.
bool GASInternCodeText(GASExecutionContext& ctx, const char* text, unsigned length, GASString* out);

// Runs the action op whose record is [ctx.Pc, ctx.NextPc); false when the
// code has no handler here (it is then stepped over without effect).
bool GASExecuteOpcode(GASExecutionContext& ctx, uint8_t op);
// The codes that reach objects, the timeline, the host and functions;
// called by GASExecuteOpcode for the codes it does not know.
bool GASExecuteHostOpcode(GASExecutionContext& ctx, uint8_t op);
