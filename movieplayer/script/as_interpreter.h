#pragma once

// One run of GASActionBuffer::Execute: where it stands in its block, the
// stack height it started from, its own copy of the with-stack, its logger,
// and the stack and register access every action handler goes through.
//
// An execution never reaches below the stack height it started at: values
// its caller left there read as undefined and are never popped, and what
// the execution leaves above that height is dropped when it ends. Well-made
// code never notices; broken code cannot take its caller's operands.

#include <cstdint>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_object.h"

class GASExecutionContext {
public:
    // The with-stack holds at most this many scopes.
    static constexpr unsigned MaxWithDepth = 8;

    // registerCount: as GASActionBuffer::Execute takes it; the records
    // decoded for the block's bytes as they are now.
    GASExecutionContext(GASEnvironment* env, GASActionBuffer* buffer, GASValue* result,
                        GASActionBuffer::ExecuteType type, int registerCount = -1)
        : GASExecutionContext(env, env->GetGC(), buffer, result, type, registerCount, nullptr)
    {
        if (registerCount < 0) CountRunningCallRegisters();
        if (GASGlobalContext* gc = env->GetGC()) Decoded = buffer->NoteRun(gc->GetStringManager());
    }
    // The same with env's global context (may be null), which Execute has
    // looked up already, and stackRegisters as Execute takes it; neither
    // the records nor a register count that is not given: Execute, which
    // knows the generation of the bytes it runs and which of its callers
    // give no count, takes them. Inline: every execution makes one, nested
    // calls included.
    GASExecutionContext(GASEnvironment* env, const GASGlobalContext* gc, GASActionBuffer* buffer,
                        GASValue* result, GASActionBuffer::ExecuteType type, int registerCount,
                        GASValue* stackRegisters)
        : Env(env), Buffer(buffer), EntryTarget(env->GetTarget()), Code(buffer->GetBytes()),
          DataSize(buffer->GetLength()), Result(result), SavedLogger(env->GetActionLogger()),
          Logger(env->GetLog(), gc), StackBase(env->GetTopIndex()), Version(uint8_t(env->GetVersion())),
          ExecType(type), UsesLocalRegisters(type == GASActionBuffer::Exec_Function2),
          // Only DefineFunction2 bodies read a count.
          LocalRegisterCount(registerCount >= 0 ? unsigned(registerCount) : ~0u),
          // Only DefineFunction2 bodies have local registers to keep there.
          StackRegisters(type == GASActionBuffer::Exec_Function2 ? stackRegisters : nullptr),
          EndsOnInvalidTarget(env->IsInvalidTarget()), EndWork(uint8_t(env->SectionStarting)),
          GlobalRegs(type == GASActionBuffer::Exec_Function2 ? nullptr : env->GlobalRegisters)
    {
        // After every field is set: fields set after a store to the
        // environment were stored twice, since it might have changed them.
        env->SectionStarting = false;
        if (env->SharedStackBase != GASEnvironment::NoSharedStack) [[unlikely]]
            TakeSharedStack();
    }
    // A DefineFunction2 body run without its count reads it from the call
    // on top of the call stack.
    void CountRunningCallRegisters()
    {
        if (UsesLocalRegisters) LocalRegisterCount = RunningCallRegisterCount(Env);
    }
    ~GASExecutionContext()
    {
        if (WithCount) [[unlikely]]
            DropWithStack();
    }
    GASExecutionContext(const GASExecutionContext&) = delete;
    GASExecutionContext& operator=(const GASExecutionContext&) = delete;

    // Operands: T(n) is n values below the top; a value below the entry
    // height reads undefined.
    // Inline: every action goes through these.
    const GASValue& Top(unsigned n) const
    {
        if (Env->GetTopIndex() - int(n) <= StackBase) return UndefinedOperand;
        const GASValue* v = Env->StackBelowTop(n);
        return v ? *v : UndefinedOperand;
    }
    // Values this execution may pop.
    unsigned GetOwnValueCount() const
    {
        const int n = Env->GetTopIndex() - StackBase;
        return n > 0 ? unsigned(n) : 0;
    }
    // Pops at most the values this execution pushed.
    __attribute__((always_inline)) void Pop(unsigned count)
    {
        const unsigned own = GetOwnValueCount();
        Env->Drop(count < own ? count : own);
    }
    // The top n values as one run, lowest first, when all n are this
    // execution's and share a page; null otherwise (the general path decides).
    GASValue* OwnTopRun(unsigned n) { return GetOwnValueCount() >= n ? Env->StackTopRun(n) : nullptr; }
    // False when the stack could not grow: the execution is then abandoned
    // with an error.
    __attribute__((always_inline)) bool Push(const GASValue& value) { return Pushed(Env->Push(value)); }
    __attribute__((always_inline)) bool Push(GASValue&& value) { return Pushed(Env->Push(std::move(value))); }
    // The same as an undefined slot to fill; null when it failed.
    __attribute__((always_inline)) GASValue* PushSlot()
    {
        if (GASValue* slot = Env->PushSlot()) return slot;
        Fail("the operand stack is out of memory");
        return nullptr;
    }
    // The value replaces the top one (then one of this execution's own
    // values, in place), or is pushed when nothing of this execution's is left.
    bool SetTop(const GASValue& value)
    {
        if (!GetOwnValueCount()) return Push(value);
        Env->StackTop() = value;
        return true;
    }
    bool SetTop(GASValue&& value)
    {
        if (!GetOwnValueCount()) return Push(std::move(value));
        Env->StackTop() = std::move(value);
        return true;
    }
    static const GASValue UndefinedOperand;

    // Register n: a local register in a DefineFunction2 body, otherwise one
    // of the four global registers; null for a global number of 4 or more.
    __attribute__((always_inline)) GASValue* RegisterPtr(unsigned n)
    {
        if (!UsesLocalRegisters) return n < GASEnvironment::NumGlobalRegisters ? &Env->GlobalRegisters[n] : nullptr;
        if (StackRegisters && n < LocalRegisterCount) return StackRegisters - 1 - n;
        if (StackRegisters) return Env->BadLocalRegister(n, LocalRegisterCount);
        return Env->LocalRegisterPtr(n, LocalRegisterCount);
    }
    // The same, null (nothing logged) where RegisterPtr takes its fallback.
    GASValue* FindRegister(unsigned n)
    {
        if (UsesLocalRegisters) return FindLocalRegister(n);
        return n < GASEnvironment::NumGlobalRegisters ? &Env->GlobalRegisters[n] : nullptr;
    }
    // The running call's local register n; null past its count.
    __attribute__((always_inline)) GASValue* FindLocalRegister(unsigned n)
    {
        if (!StackRegisters) return Env->FindLocalRegister(n, LocalRegisterCount);
        return n < LocalRegisterCount ? StackRegisters - 1 - n : nullptr;
    }

    // The with-stack, innermost last.
    unsigned GetWithDepth() const { return WithCount; }
    const GASWithStackEntry& GetWith(unsigned i) const { return WithStack[i]; }
    // Adds a scope ending at blockEnd; false (nothing added) when the stack is full.
    bool PushWith(const GASValue& scope, int blockEnd);
    void CopyWithStack(const GASWithStackArray& from);
    GASEnvironment::WithScopes GetWithScopes() const { return {WithStack, WithCount}; }
    // The environment's lookup, assignment and owner search under this
    // execution's with-stack. owner (may be null) receives the object that
    // held the name. The lookup is inline for a name known to be no path
    // (calls by name look one up at every call): the raw lookup, then the
    // getter when one was found.
    bool GetVariable(const GASString& name, GASValue* out, GASValue* owner)
    {
        if (!(name.GetHashFlags() & GASStringNode::Flag_IsNotPath))
            return Env->GetVariable(name, out, GetWithScopes(), nullptr, owner);
        const bool found = GetVariableRaw(name, out, owner);
        if (GASEnvironment::NeedsGetter(*out)) Env->ApplyGetter(name, out, GetWithScopes());
        return found;
    }
    // Its raw lookup alone, for a name known to be no path: a getter or a
    // handler found is left for the caller to apply.
    bool GetVariableRaw(const GASString& name, GASValue* out, GASValue* owner)
    {
        GASEnvironment::GetVarParams p;
        p.Name = &name;
        p.Result = out;
        p.WithStack = GetWithScopes();
        p.Owner = owner;
        return Env->GetVariableRaw(p);
    }
    bool SetVariable(const GASString& name, const GASValue& value)
    {
        return Env->SetVariable(name, value, GetWithScopes(), true);
    }
    bool FindOwnerOfMember(const GASString& name, GASValue* owner)
    {
        return Env->FindOwnerOfMember(name, owner, GetWithScopes());
    }
    // After a call: a pending exception goes to this execution's try
    // blocks, or ends the execution and travels on to its caller.
    void ExceptionCheck()
    {
        if (Env->IsExceptionPending()) TakePendingException();
    }
    void TakePendingException();
    // Stops the execution when its environment needs termination. A
    // removed target other than the script's own clip gives way first (see
    // LiveTarget): only a script whose own clip goes while it is the target
    // stops. Inline: every call ends with it, and without a target there is
    // nothing to test.
    void TerminationTest()
    {
        if (Env->GetTarget()) TargetTerminationTest();
    }
    void TargetTerminationTest();
    // What a target stands for once its clip was removed: the clip the
    // script runs on, else that clip's root. ch itself while it is there.
    GMvASCharacter* LiveTarget(GMvASCharacter* ch) const;
    // The target for the actions that follow, held while the execution
    // runs: a clip removed meanwhile stays readable.
    void SetTarget(GMvASCharacter* ch);

    // Stops the execution as the End action does: its try blocks are
    // removed without running their finally sections.
    void StopAsAtEnd()
    {
        NextPc = EndPc;
        SkipFinally = true;
    }
    // A failure that ends the execution: logged once, then stopped as at End.
    void Fail(const char* what);
    // The same for the running record's operands, named by its action and
    // offset: what says what is wrong with them.
    void FailRecord(const char* what);
    // Where the running record's operands start, past its header.
    int OperandsAt() const { return GASActionRecord::OperandsAt(Pc); }

    GASEnvironment* Env;
    GASActionBuffer* Buffer;
    GPtr<GMvASCharacter> EntryTarget;
    GPtr<GMvASCharacter> HeldTarget;
    const uint8_t* Code = nullptr;
    unsigned DataSize = 0;
    GASValue* Result;
    GMvActionLogger* SavedLogger;
    GMvActionLogger Logger;
    int EndPc = 0;
    int Pc = 0;
    int NextPc = 0;
    int TryCount = 0;
    // The last action that ran: at the end, the try statements whose try
    // section holds it have not finished and run their finally sections.
    int LastPc = -1;
    // The stack's top index when the execution began.
    int StackBase;
    uint8_t Version;
    GASActionBuffer::ExecuteType ExecType;
    bool UsesLocalRegisters;
    // The running call's own registers (DefineFunction2 bodies): numbers at
    // or past it take the logged fallback rather than a caller's register.
    // A body run without its function on the call stack sees them all.
    unsigned LocalRegisterCount = ~0u;
    // One past register 0 when the call's registers are on the operand
    // stack (its arguments taken in place), below this execution's base;
    // null when they are in the register file.
    GASValue* StackRegisters = nullptr;
    // The target is restored as an invalid one: it was so at entry, and no
    // jump left the block (one that does restores a valid target).
    bool EndsOnInvalidTarget;
    bool SkipFinally = false;

    // The execution's with-stack as a function or section receives it.
    void GetWithStack(GASWithStackArray* out) const;

    // Try and Throw, and the unwinder: the offset the execution goes on
    // at, the end of the try statement whose catch took the exception, or
    // past the end when none of this execution's did.
    void TryOpCode();
    void ThrowOpCode();
    int CheckExceptions(int nextPc);
    // At the end: the execution's try blocks go, running their finally
    // sections unless it stopped as at End.
    void EndTryBlocks()
    {
        if (TryCount > 0) EndOwnTryBlocks();
    }
    void EndOwnTryBlocks();
    // A catch or finally section run as an execution of its own; true when
    // it ended at a Return, which then ends this execution too.
    bool RunSection(int start, int length);
    // What the end does besides the steps every execution takes: a section's
    // return, try blocks (set as the first is added), a hold on the buffer
    // (taken when the code may drop the last other reference to it). Most
    // executions need none, and their end tests one byte.
    enum : uint8_t { End_Section = 1, End_TryBlocks = 2, End_HeldBuffer = 4, End_KeepOperands = 8 };
    // The operands the starter shares become this execution's own, and
    // what it leaves stays for the starter.
    void TakeSharedStack()
    {
        if (Env->SharedStackBase < StackBase) StackBase = Env->SharedStackBase;
        Env->SharedStackBase = GASEnvironment::NoSharedStack;
        EndWork |= End_KeepOperands;
    }
    uint8_t EndWork = 0;
    // The execution returned (a Return here or in a section it ran).
    bool Returned = false;

    // The class codes.
    void ExtendsOpCode();
    void ImplementsOpCode();
    void InstanceOfOpCode();
    void CastObjectOpCode();
    void EnumerateOpCode(uint8_t op);

    // The block's decoded records (null: none yet), and the global
    // registers when the code runs on them (null in DefineFunction2 bodies).
    GASDecodedCode* Decoded = nullptr;
    // Code that loops is decoded from then on.
    void DecodeFromNowOn()
    {
        if (Decoded) return;
        if (GASGlobalContext* gc = Env->GetGC()) Decoded = Buffer->GetDecodedCode(gc->GetStringManager(), true);
    }
    GASValue* GlobalRegs = nullptr;

private:
    // The registers of the call on top of the call stack; all of them when
    // no byte-code function is there.
    static unsigned RunningCallRegisterCount(GASEnvironment* env);
    bool Pushed(bool ok)
    {
        if (ok) return true;
        Fail("the operand stack is out of memory");
        return false;
    }
    // Entries [0, WithCount) are alive; the rest is storage, so that an
    // execution without with scopes makes and drops none.
    union {
        GASWithStackEntry WithStack[MaxWithDepth];
    };
    unsigned WithCount = 0;
    void DropWithStack()
    {
        while (WithCount) WithStack[--WithCount].~GASWithStackEntry();
    }

public:
    // Ends the scopes whose blocks end at or before pc, innermost first. The
    // result is how far a run of records from pc may reach with no scope
    // ending inside it: end, or the innermost scope's end before it.
    int TrimWithStack(int pc, int end)
    {
        // Most code runs with no scope: one test, not taken.
        if (WithCount) [[unlikely]] {
            while (WithCount && pc >= WithStack[WithCount - 1].BlockEndPc)
                WithStack[--WithCount].~GASWithStackEntry();
            if (WithCount && WithStack[WithCount - 1].BlockEndPc < end) return WithStack[WithCount - 1].BlockEndPc;
        }
        return end;
    }
};

// count(v) of the call actions: the number truncated toward zero, and 0 for
// NaN, the infinities and negative numbers.
int GASActionCount(GASEnvironment* env, const GASValue& v);

// The loop: the execution's records from pc on, each through the one switch
// of the action codes (as_opcodes.cpp), with the budget of guard counted.
void GASRunRecords(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard, int pc);

// The budget of guard spent at the running action: logged as its kind says,
// and every running execution stopped.
void GASBudgetSpent(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard);

// A call by name decoded from its Push records and CallFunction, run as
// CallFunction would run it (as_interpreter.cpp, with the call handlers):
// its name a pool entry's (pool) or text.
void GASRunDecodedCall(GASExecutionContext& ctx, bool nameInPool, GASStringNode* text, int32_t pool, int32_t count);
// A method call by name decoded from its records (in, a CallMethodByName):
// its arguments pushed, then method name of object (a name not empty)
// called with them as CallMethod calls it; the count and the name are never
// pushed. With a Pop after it, the call is counted alone, the Pop next,
// until the call takes the Pop, dropping the result where the Pop would
// have run next (no exception, the execution going on, the budget covering
// it). in is not read after the call, which may decode more. False, nothing
// done, for super, whose call takes CallMethod's general path: the records
// then run one by one.
bool GASRunDecodedMethodCall(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard,
                             const GASInstruction& in, GASObject* object, GASStringNode* name);

// One execution from its start to its end: GASActionBuffer::ExecuteRange,
// and inline here so that a call of a byte-code function runs its body
// without a call of its own.
namespace GASExecution {

// Whether an execution that is not a running script's nested one may
// begin: the depth limit, the stops, and a frame's budget for the outermost
// one, whose budget starts here.
bool MayBegin(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard);
// What only some executions take at their start: the register count and
// a hold on the buffer where no count is given, and the scopes given.
void BeginUncommon(GASExecutionContext& ctx, int registerCount, const GASWithStackArray* withStack);
// The same at the end: try blocks, a section's return, the buffer's hold.
void EndUncommon(GASExecutionContext& ctx);
void LogSpentByMemory(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard);
void LogFrameSpent(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard);

// Takes the execution into the movie's shared depth and action budget:
// the guard, or null (logged where it matters) when the code may not run.
__attribute__((always_inline)) inline GASGlobalContext::ExecutionGuard* Begin(GASEnvironment* env,
                                                                              GASGlobalContext* gc)
{
    // Executions of one movie share one depth and one action budget, since
    // clips calling each other nest across environments.
    GASGlobalContext::ExecutionGuard& guard = gc->GetExecutionGuard();
    // Mostly a call inside a running script: stopped scripts are exhausted
    // too, one test for both. The outermost one and the refusals take the
    // full checks.
    if (guard.Depth - 1u < GASGlobalContext::ExecutionGuard::MaxDepth - 1u) {
        if (guard.Exhausted) return nullptr;
    } else if (!MayBegin(env, guard)) {
        return nullptr;
    }
    ++guard.Depth;
    ++env->ExecutionNesting;
    return &guard;
}

// Leaves the execution: its try blocks, the pending exception of the
// outermost one, the target and logger it found, and its stack values.
__attribute__((always_inline)) inline void End(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard)
{
    GASEnvironment* env = ctx.Env;
    if (ctx.EndWork) EndUncommon(ctx);
    if (--env->ExecutionNesting <= 0) {
        env->ExecutionNesting = 0;
        // An exception nobody caught ends with the outermost execution.
        if (env->IsExceptionPending()) env->EndUncaughtException();
        // Bytes refused by the outermost execution's last action leave no
        // next action to say so.
        if (guard.Depth == 1 && guard.Exhausted == GASGlobalContext::ExecutionGuard::Exhausted_ByMemory)
            LogSpentByMemory(env, guard);
    }
    env->SetTarget(ctx.EntryTarget.GetPtr(), ctx.EndsOnInvalidTarget);
    env->SetActionLogger(ctx.SavedLogger);
    if (const unsigned left = ctx.GetOwnValueCount(); left && !(ctx.EndWork & ctx.End_KeepOperands)) ctx.Pop(left);
    if (guard.Depth == 1) {
        if (guard.EndOutermost()) LogFrameSpent(env, guard);
    }
    --guard.Depth;
}

// GASActionBuffer::ExecuteRange of buffer.
__attribute__((always_inline)) inline void Run(GASActionBuffer* buffer, GASEnvironment* env,
                                               GASActionBuffer::RunRange range, GASValue* result,
                                               const GASWithStackArray* withStack,
                                               GASActionBuffer::ExecuteType execType, int registerCount,
                                               GASValue* stackRegisters)
{
    GASGlobalContext* gc = env->GetGC();
    if (!gc) {
        env->LogScriptError("Error: action block run without a global context\n");
        return;
    }
    if (env->NeedTermination(execType)) [[unlikely]]
        return;
    GASGlobalContext::ExecutionGuard* entered = Begin(env, gc);
    if (!entered) return;
    GASGlobalContext::ExecutionGuard& guard = *entered;

    GASExecutionContext ctx(env, gc, buffer, result, execType, registerCount, stackRegisters);
    ctx.EndPc = range.EndPc;
    // Code run before is decoded; code run once is read from its bytes.
    ctx.Decoded = buffer->NoteRun(gc->GetStringManager(), range.Generation);
    // Calls of DefineFunction2 bodies give a count and mostly no scopes.
    if ((registerCount < 0) | (withStack != nullptr)) BeginUncommon(ctx, registerCount, withStack);
    env->SetActionLogger(&ctx.Logger);

    GASRunRecords(ctx, guard, range.Pc);
    End(ctx, guard);
}

}  // namespace GASExecution
