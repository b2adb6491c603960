// Try, catch, finally and throw: the environment's try stack, the Try and
// Throw codes, the unwinder that runs catch and finally sections as
// executions of their own over the same block, and what the end of an
// execution does with the try statements it leaves unfinished.

#include <climits>
#include <cstdint>

#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_opcodes.h"

namespace {

enum TryFlag : uint8_t {
    TryFlag_Catch = 0x01,
    TryFlag_Finally = 0x02,
    TryFlag_CatchInRegister = 0x04,
};

// Section bounds in 64 bits: a record's sizes may add up past the block,
// and the runs that take them are clipped to it.
struct TrySections {
    int64_t CatchStart, FinallyStart, End;
    explicit TrySections(const GASEnvironment::TryDescr& d)
        : CatchStart(int64_t(d.TryStart) + d.TrySize), FinallyStart(CatchStart + d.CatchSize),
          End(FinallyStart + d.FinallySize)
    {
    }
};

int ClipOffset(int64_t at)
{
    return at > INT_MAX ? INT_MAX : int(at);
}

// Drops the execution's own values above height.
void CutStackTo(GASExecutionContext& ctx, int height)
{
    const int excess = ctx.Env->GetTopIndex() - height;
    if (excess > 0) ctx.Pop(unsigned(excess));
}

}  // namespace

// ---------------------------------------------------------------------------
// The try stack

bool GASEnvironment::PushTryBlock(const TryDescr& d)
{
    TryBlocks.push_back(d);
    return true;
}

GASEnvironment::TryDescr GASEnvironment::PopTryBlock()
{
    if (TryBlocks.empty()) return TryDescr();
    const TryDescr d = TryBlocks.back();
    TryBlocks.pop_back();
    return d;
}

void GASEnvironment::CheckTryBlocks(int pc, int* tryCount)
{
    while (*tryCount > 0 && !TryBlocks.empty()) {
        const TryDescr& d = TryBlocks.back();
        const int64_t at = pc;
        if (at >= d.TryStart && at < int64_t(d.TryStart) + d.TrySize) break;
        TryBlocks.pop_back();
        --*tryCount;
    }
}

// ---------------------------------------------------------------------------
// The codes

void GASExecutionContext::TryOpCode()
{
    Env->CheckTryBlocks(Pc, &TryCount);
    // Every field comes through the bounded reader: a record too short for
    // its sizes or its catch target stops the execution.
    GASRecordReader r(Code, OperandsAt(), NextPc);
    GASEnvironment::TryDescr d;
    if (!r.ReadU8(&d.Flags) || !r.ReadU16(&d.TrySize) || !r.ReadU16(&d.CatchSize) || !r.ReadU16(&d.FinallySize)) {
        FailRecord("has no section sizes");
        return;
    }
    bool haveTarget;
    if (d.Flags & TryFlag_CatchInRegister) {
        haveTarget = r.ReadU8(&d.CatchRegister);
    } else {
        haveTarget = r.ReadString(&d.CatchName, &d.CatchNameLength);
    }
    if (!haveTarget && (d.Flags & TryFlag_Catch)) {
        FailRecord("has no catch target");
        return;
    }
    if (!haveTarget) d.CatchName = nullptr;
    d.Operands = Code + OperandsAt();
    d.TryStart = NextPc;
    d.StackTop = Env->GetTopIndex();
    if (!Env->PushTryBlock(d)) {
        Fail("no memory for a try block");
        return;
    }
    ++TryCount;
    EndWork |= End_TryBlocks;
}

void GASExecutionContext::ThrowOpCode()
{
    Env->CheckTryBlocks(Pc, &TryCount);
    const GASValue& thrown = Top(0);
    // Unset would mean nothing is pending.
    if (thrown.GetType() == GASValue::UNSET)
        Env->ThrownValue.SetUndefined();
    else
        Env->ThrownValue = thrown;
    Pop(1);
    NextPc = CheckExceptions(NextPc);
}

void GASExecutionContext::TakePendingException()
{
    Env->CheckTryBlocks(Pc, &TryCount);
    NextPc = CheckExceptions(NextPc);
}

// ---------------------------------------------------------------------------
// The unwinder

void GASExecutionContext::GetWithStack(GASWithStackArray* out) const
{
    out->clear();
    for (unsigned i = 0; i < WithCount; ++i) out->push_back(WithStack[i]);
}

bool GASExecutionContext::RunSection(int start, int length)
{
    if (length <= 0) return false;
    GASWithStackArray with;
    GetWithStack(&with);
    Env->SectionStarting = true;
    Env->SectionReturned = false;
    // A section is code of the same block: it works on the operands of the
    // execution that runs it, below the try's depth included, and leaves
    // what it pushes to it.
    Env->SharedStackBase = StackBase;
    // The section sees the registers of the call it belongs to.
    if (StackRegisters)
        Buffer->Execute(Env, start, length, Result, WithCount ? &with : nullptr, ExecType, int(LocalRegisterCount),
                        StackRegisters);
    else
        Buffer->Execute(Env, start, length, Result, WithCount ? &with : nullptr, ExecType);
    // An execution refused at entry never took the flags.
    Env->SectionStarting = false;
    Env->SharedStackBase = GASEnvironment::NoSharedStack;
    const bool returned = Env->SectionReturned;
    Env->SectionReturned = false;
    return returned;
}

int GASExecutionContext::CheckExceptions(int nextPc)
{
    int next = nextPc;
    const int pastEnd = int(DataSize) > EndPc ? int(DataSize) : EndPc;
    while (Env->IsExceptionPending()) {
        bool handled = false;
        while (!handled) {
            // None of this execution's try blocks is left: it ends, and the
            // exception goes on to the execution that called it.
            if (TryCount < 1 || !Env->GetTryBlockCount()) {
                TryCount = 0;
                return pastEnd;
            }
            const GASEnvironment::TryDescr d = Env->PopTryBlock();
            --TryCount;
            CutStackTo(*this, d.StackTop);
            const TrySections at(d);
            if (d.Flags & TryFlag_Catch) {
                const GASValue exception = Env->ThrownValue;
                const unsigned savedFrames = Env->GetLocalFrameCount();
                const bool inRegister = (d.Flags & TryFlag_CatchInRegister) != 0;
                if (inRegister) {
                    if (GASValue* reg = RegisterPtr(d.CatchRegister)) *reg = exception;
                } else if (d.CatchName) {
                    GASString name = Env->GetSC()->GetEmptyString();
                    if (!GASInternCodeText(*this, d.CatchName, d.CatchNameLength, &name)) return pastEnd;
                    GASLocalFrame* outer = Env->GetTopLocalFrame();
                    if (GASLocalFrame* frame = Env->CreateNewLocalFrame()) {
                        frame->SetPrevFrame(outer);
                        Env->SetLocal(name, exception);
                    }
                }
                Env->ThrownValue.SetUnset();
                const bool returned = RunSection(ClipOffset(at.CatchStart), d.CatchSize);
                next = ClipOffset(at.End);
                // The section may have moved the register file: look again.
                if (inRegister) {
                    if (GASValue* reg = RegisterPtr(d.CatchRegister)) reg->SetUndefined();
                } else {
                    Env->ShrinkLocalFrames(savedFrames);
                }
                handled = true;
                // A Return in the catch section returns from this execution
                // (after the finally sections still pending), not just from
                // the section.
                if (returned) {
                    Returned = true;
                    next = pastEnd;
                }
            }
            if (d.Flags & TryFlag_Finally) {
                if (RunSection(ClipOffset(at.FinallyStart), d.FinallySize)) {
                    Returned = true;
                    next = pastEnd;
                }
            }
        }
    }
    return next;
}

void GASExecutionContext::EndOwnTryBlocks()
{
    if (SkipFinally) {
        while (TryCount > 0 && Env->GetTryBlockCount()) {
            Env->PopTryBlock();
            --TryCount;
        }
        TryCount = 0;
        return;
    }
    // Try statements the code has left (it ran their finally sections
    // inline) are dropped; those it left from inside the try section, by
    // a Return or a stop, still owe their finally sections.
    Env->CheckTryBlocks(LastPc, &TryCount);
    while (TryCount > 0 && Env->GetTryBlockCount()) {
        const GASEnvironment::TryDescr d = Env->PopTryBlock();
        --TryCount;
        CutStackTo(*this, d.StackTop);
        if (d.Flags & TryFlag_Finally) {
            const TrySections at(d);
            if (RunSection(ClipOffset(at.FinallyStart), d.FinallySize)) Returned = true;
        }
    }
    TryCount = 0;
}

// ---------------------------------------------------------------------------
// The end of the outermost execution

void GASEnvironment::EndUncaughtException()
{
    const GASValue thrown = ThrownValue;
    ThrownValue.SetUnset();
    // The value's text may run code that throws in turn: that one ends
    // silently rather than reporting without end.
    if (ReportingUncaught) return;
    ReportingUncaught = true;
    const GASString text = thrown.ToString(this);
    GASString line = GetSC()->CreateString("Warning: Uncaught exception, ");
    line = line + text;
    GASTraceText(this, line);
    ThrownValue.SetUnset();
    ReportingUncaught = false;
}
