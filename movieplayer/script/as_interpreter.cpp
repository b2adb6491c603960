#include "movieplayer/script/as_interpreter.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/as_super_object.h"
#include "movieplayer/script/character/as_character.h"

namespace {

enum ActionCode : uint8_t {
    Action_End = 0x00,
    Action_CallFunction = 0x3D,
    Action_Return = 0x3E,
    Action_NewObject = 0x40,
    Action_CallMethod = 0x52,
    Action_NewMethod = 0x53,
    Action_Throw = 0x2A,
    Action_CastOp = 0x2B,
    Action_ImplementsOp = 0x2C,
    Action_Enumerate = 0x46,
    Action_InstanceOf = 0x54,
    Action_Enumerate2 = 0x55,
    Action_Extends = 0x69,
    Action_Try = 0x8F,
    Action_ConstantPool = 0x88,
    Action_With = 0x94,
    Action_Jump = 0x99,
    Action_If = 0x9D,
};

bool IsCallable(const GASValue& v)
{
    return v.IsFunction() || v.GetType() == GASValue::FUNCTIONNAME;
}

bool IsUnsetOrUndefined(const GASValue& v)
{
    return v.IsUndefined() || v.GetType() == GASValue::UNSET;
}

GASSuperObject* AsSuper(GASEnvironment* env, const GASValue& v)
{
    if (!v.IsObject()) return nullptr;
    GASObject* o = v.ToObject(env);
    return o && o->IsSuper() ? static_cast<GASSuperObject*>(o) : nullptr;
}

void CheckPendingException(GASExecutionContext& ctx)
{
    ctx.ExceptionCheck();
}

void TerminationTest(GASExecutionContext& ctx)
{
    ctx.TerminationTest();
}

// ---------------------------------------------------------------------------
// Handlers; kept out of the loop so that nested executions use little stack.

// this for a call: plain values name no object.
GASObjectInterface* CallThis(GASEnvironment* env, const GASValue& v)
{
    return v.GetType() < GASValue::STRING ? nullptr : v.ToObjectInterface(env);
}

// The count of a call as pushed (null: count, a decoded integer) into
// declared, and the arguments it takes of those available.
inline int CallArgumentCount(GASEnvironment* env, const GASValue* countValue, int count, int available, int* declared)
{
    *declared = countValue ? GASActionCount(env, *countValue) : (count > 0 ? count : 0);
    return *declared < available ? *declared : (available > 0 ? available : 0);
}

// Byte-code functions most often take their plain path: asked directly,
// without Invoke's frame. holder (may be null): the function value that
// function lies in, which the plain path may take its count from.
inline void InvokeCallee(GASEnvironment* env, const GASFunctionRefBase& function, GASValue* result,
                         const GASValue& owner, int nargs, int firstArg, GASValue* holder = nullptr)
{
    GASFnCall call(result, CallThis(env, owner), env, nargs, firstArg);
    GASFunctionObject* f = function.Function;
    GASLocalFrame* frame = function.pLocalFrame;
    if (!f->IsAsFunction() || !static_cast<GASAsFunctionObject*>(f)->InvokeIfPlain(call, frame, holder))
        f->Invoke(call, frame, nullptr);
}

// A callee that holds no function, told when action errors are on.
__attribute__((noinline)) void ReportInvalidCallee(GASEnvironment* env)
{
    if (env->IsVerboseActionErrors()) env->LogScriptError("Error: CallFunction - attempt to call invalid function\n");
}

// CallFunction of anything but a function value found by name: a function
// value given, a super object, a function name, or nothing to call. got:
// the name was found, into found, with its owner.
__attribute__((noinline)) void CallOtherCallee(GASExecutionContext& ctx, bool byName, bool got, GASValue& found,
                                               GASValue& owner, const GASValue* value, const GASValue* countValue,
                                               int count, int available, int firstArg, int* declared, GASValue* result)
{
    GASEnvironment* env = ctx.Env;
    // A function value is called through its own reference: the caller or
    // the value found by name holds it through the call.
    const GASValue* calleeValue = value;
    GASFunctionRef super;
    bool haveCandidate = true;
    if (byName) {
        if (!got) {
            haveCandidate = false;
        } else if (IsCallable(found)) {
            calleeValue = &found;
        } else if (GASSuperObject* s = AsSuper(env, found)) {
            // super(...) calls the base constructor on the same this.
            super = s->Get__constructor__(env->GetSC());
            owner = found;
        } else {
            haveCandidate = false;
        }
    }
    const GASFunctionRefBase* function = &super;
    if (calleeValue) {
        if (calleeValue->IsFunction())
            function = &calleeValue->GetFunctionRefRaw();
        else
            super = calleeValue->ToFunction(env);
    }
    const int nargs = CallArgumentCount(env, countValue, count, available, declared);
    if (!function->IsNull())
        InvokeCallee(env, *function, result, owner, nargs, firstArg);
    else if (haveCandidate)
        ReportInvalidCallee(env);
}

// CallFunction once its operands are known: the callee by name (looked up
// here) or as a value, the count as pushed (null: count, a decoded integer),
// and the arguments available from firstArg down. declared receives the
// count. Inline: one frame with its caller for the common call, a function
// found by name, which its value (or the call stack's entry, given the
// value's count) holds through the call.
__attribute__((always_inline)) inline void CallFunctionWith(GASExecutionContext& ctx, GASStringNode* name,
                                                            const GASValue* value, const GASValue* countValue,
                                                            int count, int available, int firstArg, int* declared,
                                                            GASValue* result)
{
    GASValue found;
    GASValue owner;
    bool got = false;
    if (name) {
        got = ctx.GetVariable(GASString(name), &found, &owner);
        if (got && found.IsFunction()) {
            GASEnvironment* env = ctx.Env;
            const int nargs = CallArgumentCount(env, countValue, count, available, declared);
            if (!found.GetFunctionRefRaw().IsNull())
                InvokeCallee(env, found.GetFunctionRefRaw(), result, owner, nargs, firstArg, &found);
            else
                ReportInvalidCallee(env);
            return;
        }
    }
    CallOtherCallee(ctx, name != nullptr, got, found, owner, value, countValue, count, available, firstArg, declared,
                    result);
}

__attribute__((noinline)) void DoCallFunction(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // The slot stays put until the Pop below: nothing the call runs can
    // reach below its own entry height.
    const GASValue& callee = ctx.Top(0);
    const bool byName = callee.IsString();
    int declared;
    GASValue result;
    CallFunctionWith(ctx, byName ? callee.GetStringNodeRaw() : nullptr, byName ? nullptr : &callee, &ctx.Top(1), 0,
                     int(ctx.GetOwnValueCount()) - 2, env->GetTopIndex() - 2, &declared, &result);
    ctx.Pop(unsigned(declared) + 1);
    if (!ctx.SetTop(result)) return;
    CheckPendingException(ctx);
    TerminationTest(ctx);
}

// A call by name decoded from its Push records and CallFunction: the same
// call without the count and the name on the stack. Its values are copied
// from the record, which the call may move. text: the name; null when the
// name's pool entry gave callee, a value that is no text.
__attribute__((always_inline)) inline void DecodedCallWith(GASExecutionContext& ctx, GASStringNode* text,
                                                           const GASValue* callee, int32_t count)
{
    int declared;
    GASValue result;
    CallFunctionWith(ctx, text, text ? nullptr : callee, nullptr, count, int(ctx.GetOwnValueCount()),
                     ctx.Env->GetTopIndex(), &declared, &result);
    // As CallFunction leaves it: the count, the name and the arguments
    // replaced by the result. The first argument's slot takes the result
    // once the others are popped: the values go in the same order.
    if (declared > 0 && unsigned(declared) <= ctx.GetOwnValueCount()) {
        if (declared > 1) ctx.Env->Drop(unsigned(declared) - 1);
        *ctx.Env->StackBelowTop(0) = std::move(result);
    } else {
        ctx.Pop(unsigned(declared));
        if (!ctx.Push(std::move(result))) return;
    }
    CheckPendingException(ctx);
    TerminationTest(ctx);
}

__attribute__((noinline)) void DoDecodedPoolCall(GASExecutionContext& ctx, int32_t pool, int32_t count)
{
    const GASValue callee = ctx.Buffer->GetDictEntry(ctx.Env->GetSC(), unsigned(pool));
    DecodedCallWith(ctx, callee.IsString() ? callee.GetStringNodeRaw() : nullptr, &callee, count);
}

__attribute__((noinline)) void DoDecodedCall(GASExecutionContext& ctx, uint8_t nameKind, GASStringNode* text,
                                             int32_t pool, int32_t count)
{
    if (nameKind == GASDecodedRecord::PushPoolEntry) return DoDecodedPoolCall(ctx, pool, count);
    // A text is held by the decoded code until the lookup, which holds it
    // itself before it can run code that would remake the decoded code.
    DecodedCallWith(ctx, text, nullptr, count);
}

__attribute__((noinline)) void DoCallMethod(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GASStringContext* sc = env->GetSC();
    const GASValue nameValue = ctx.Top(0);
    // No name (a call of the object itself, super(...) among them) needs
    // no text.
    const bool named = !IsUnsetOrUndefined(nameValue);
    if (!named) {
        // super(...): its slot holds it until the result replaces it, and
        // it holds its constructor; neither is copied.
        if (GASSuperObject* super = AsSuper(env, ctx.Top(1))) {
            int declared;
            const int nargs = CallArgumentCount(env, &ctx.Top(2), 0, int(ctx.GetOwnValueCount()) - 3, &declared);
            GASValue result;
            const GASFunctionRefBase& f = super->GetConstructor();
            if (f.Function)
                f.Function->Invoke(GASFnCall(&result, super, env, nargs, env->GetTopIndex() - 3), f.pLocalFrame,
                                   nullptr);
            ctx.Pop(unsigned(declared) + 2);
            if (!ctx.SetTop(result)) return;
            CheckPendingException(ctx);
            return;
        }
    }
    const GASString name = named ? nameValue.ToString(env) : sc->GetEmptyString();
    // The object's slot is overwritten by the result: it stays alive
    // through the call.
    GASValueGuard guard(env, ctx.Top(1));
    const GASValue& object = guard.GetValue();
    int declared;
    const int nargs = CallArgumentCount(env, &ctx.Top(2), 0, int(ctx.GetOwnValueCount()) - 3, &declared);
    const int first = env->GetTopIndex() - 3;

    GASValue result;
    // A primitive's temporary wrapper lives until the call is done with.
    GASValue wrapper;
    GASObjectInterface* calledOn = nullptr;
    bool testTermination = false;
    if (named && !name.IsEmpty()) {
        GASObjectInterface* iface = IsCallable(object) ? nullptr : object.ToObjectInterface(env);
        // A primitive's methods are its wrapper's, made for this call.
        if (!iface && object.IsPrimitive() && !object.IsNull()) {
            wrapper = env->PrimitiveToTempObject(object);
            iface = wrapper.ToObject(env);
        }
        if (iface) {
            bool call = true;
            if (iface->IsSuper()) {
                // The method's owner above super's prototype: nested super
                // calls inside the method then resolve one level higher.
                auto* super = static_cast<GASSuperObject*>(iface->ToASObject());
                GASObject* proto = super->GetSuperProto();
                GASObject* owner = proto ? proto->FindOwner(sc, name) : nullptr;
                if (!owner)
                    call = false;
                else if (owner != proto)
                    super->SetAltProto(sc, name);
            }
            if (call) {
                GASValue method;
                if (iface->GetMember(env, name, &method) && IsCallable(method)) {
                    const GASFunctionRef f = method.ToFunction(env);
                    if (!f.IsNull()) f.Invoke(GASFnCall(&result, iface, env, nargs, first), name.ToCStr());
                }
                calledOn = iface;
                testTermination = true;
            }
        } else if (IsCallable(object)) {
            GASObject* o = object.ToObject(env);
            GASValue method;
            if (o && o->GetMember(env, name, &method) && IsCallable(method)) {
                const GASFunctionRef f = method.ToFunction(env);
                if (!f.IsNull()) f.Invoke(GASFnCall(&result, object, env, nargs, first), name.ToCStr());
            }
            calledOn = o;
            testTermination = true;
        }
    } else if (GASSuperObject* super = AsSuper(env, object)) {
        const GASFunctionRef f = super->Get__constructor__(sc);
        if (!f.IsNull()) f.Invoke(GASFnCall(&result, super, env, nargs, first), nullptr);
    } else {
        const GASFunctionRef f = object.ToFunction(env);
        if (!f.IsNull()) {
            GASValue thisValue;
            if (env->GetGC()) ctx.GetVariable(env->GetBuiltin(GASBuiltin_this), &thisValue, nullptr);
            f.Invoke(GASFnCall(&result, thisValue.ToObjectInterface(env), env, nargs, first), nullptr);
        }
    }
    ctx.Pop(unsigned(declared) + 2);
    if (!ctx.SetTop(result)) return;
    CheckPendingException(ctx);
    if (testTermination) {
        GMvASCharacter* ch = calledOn ? calledOn->ToASCharacter() : nullptr;
        if (!(ch && ch->IsUnloaded())) TerminationTest(ctx);
    }
}

// new of a callable value with the top nargs values: a function value's
// reference is used in place (the caller's copy holds it), a function name
// is resolved first.
inline GPtr<GASObject> NewOf(GASEnvironment* env, const GASValue& ctor, int nargs)
{
    if (ctor.IsFunction()) return env->OperatorNew(ctor.GetFunctionRefRaw(), nargs, -1);
    return env->OperatorNew(ctor.ToFunction(env), nargs, -1);
}

__attribute__((noinline)) void DoNewObject(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASString name = ctx.Top(0).ToString(env);
    const int declared = GASActionCount(env, ctx.Top(1));
    ctx.Pop(2);
    const int nargs = declared < int(ctx.GetOwnValueCount()) ? declared : int(ctx.GetOwnValueCount());
    GPtr<GASObject> made;
    GASValue ctor;
    if (ctx.GetVariable(name, &ctor, nullptr) && IsCallable(ctor)) made = NewOf(env, ctor, nargs);
    ctx.Pop(unsigned(declared));
    if (!ctx.Push(made ? GASValue(made.GetPtr()) : GASValue())) return;
    CheckPendingException(ctx);
    TerminationTest(ctx);
}

__attribute__((noinline)) void DoNewMethod(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASValue nameValue = ctx.Top(0);
    const GASValue object = ctx.Top(1);
    const int declared = GASActionCount(env, ctx.Top(2));
    ctx.Pop(3);
    const int nargs = declared < int(ctx.GetOwnValueCount()) ? declared : int(ctx.GetOwnValueCount());
    GASValue ctor;
    const GASString name = nameValue.ToString(env);
    if (IsUnsetOrUndefined(nameValue) || name.IsEmpty()) {
        ctor = object;
    } else if (GASObjectInterface* iface = object.ToObjectInterface(env)) {
        iface->GetMember(env, name, &ctor);
    }
    GPtr<GASObject> made;
    if (IsCallable(ctor)) made = NewOf(env, ctor, nargs);
    ctx.Pop(unsigned(declared));
    if (!ctx.Push(GASValue(made.GetPtr()))) return;
    CheckPendingException(ctx);
    TerminationTest(ctx);
}

__attribute__((noinline)) void DoWith(GASExecutionContext& ctx)
{
    const uint8_t* p = ctx.Code + ctx.Pc + 3;
    if (ctx.NextPc - ctx.Pc < 5) {
        ctx.Fail("a With action too short for its block size");
        return;
    }
    const int blockEnd = ctx.NextPc + int(uint16_t(p[0] | (p[1] << 8)));
    if (!ctx.PushWith(ctx.Top(0), blockEnd))
        ctx.Env->LogScriptError("Error: with statements nested more than %u deep; the inner one adds no scope\n",
                                GASExecutionContext::MaxWithDepth);
    ctx.Pop(1);
}

__attribute__((noinline)) void DoConstantPool(GASExecutionContext& ctx)
{
    if (!ctx.Buffer->ProcessDeclDict(ctx.Env->GetSC(), unsigned(ctx.Pc), unsigned(ctx.NextPc), ctx.Logger))
        ctx.Fail("no memory for the constant pool");
}

// A branch record's destination: its signed 16-bit offset from next.
inline int64_t BranchDestination(const uint8_t* offset, int next)
{
    return int64_t(next) + int16_t(uint16_t(offset[0] | (offset[1] << 8)));
}

// A Push record's integer item, stored little-endian.
inline int32_t CodeInt32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// Fast forms of the commonest codes for operands that need no
// conversion; anything else goes to the general handlers.
inline bool NumberOf(const GASValue& v, double* x)
{
    if (v.GetType() == GASValue::INTEGER)
        *x = double(v.GetIntRaw());
    else if (v.GetType() == GASValue::NUMBER)
        *x = v.GetNumberRaw();
    else
        return false;
    return true;
}

// Add, Subtract, Less and Increment on numbers; false when the operands
// need the general rules.
inline bool FastNumericOp(GASExecutionContext& ctx, uint8_t op)
{
    double x, y;
    if (op == 0x50) {
        GASValue* top = ctx.OwnTopRun(1);
        if (!top || !NumberOf(*top, &x)) return false;
        top->SetNumber(1.0 + x);
        return true;
    }
    GASValue* run = ctx.OwnTopRun(2);
    if (!run || !NumberOf(run[0], &x) || !NumberOf(run[1], &y)) return false;
    if (op == 0x48) {
        if (std::isnan(x) || std::isnan(y))
            run[0].SetUndefined();
        else
            run[0].SetBool(x < y);
    } else if (op == 0x0B) {
        run[0].SetNumber(x - y);
    } else {
        run[0].SetNumber(x + y);
    }
    ctx.Env->Drop(1);
    return true;
}

// A Push record of one register or one integer in code read from its bytes
// (code that runs again is decoded): 1 when pushed, -1 when the stack could
// not grow (the execution is stopped), 0 for the general path.
inline int FastPush(GASExecutionContext& ctx, const uint8_t* code, int pc, unsigned length)
{
    const uint8_t* p = code + pc + 3;
    if (length == 2 && p[0] == 4) {
        const GASValue* reg = ctx.RegisterPtr(p[1]);
        if (!reg) return 0;
        return ctx.Push(*reg) ? 1 : -1;
    }
    // Values are made in their slot: no copy of a temporary.
    if (length == 5 && p[0] == 7) {
        GASValue* slot = ctx.PushSlot();
        if (!slot) return -1;
        slot->SetInt(int(CodeInt32(p + 1)));
        return 1;
    }
    return 0;
}

// The stack and register codes whose operand is this execution's own:
// Pop, StoreRegister and Not of a Boolean value.
inline bool FastStackOp(GASExecutionContext& ctx, uint8_t op, const uint8_t* record, unsigned length)
{
    GASValue* top = ctx.OwnTopRun(1);
    if (!top) return false;
    switch (op) {
    case 0x17: ctx.Env->Drop(1); return true;
    case 0x87: {
        GASValue* reg = length ? ctx.RegisterPtr(record[0]) : nullptr;
        if (!reg) return false;
        *reg = *top;
        return true;
    }
    case 0x12:
        // Version 4 answers in numbers: the general handler's business.
        if (top->GetType() != GASValue::BOOLEAN || ctx.Version < 5) return false;
        top->SetBool(!top->GetBoolRaw());
        return true;
    default: return false;
    }
}

// Runs of records that loops and counters compile to, run as one step
// when their operands are numbers. A run never crosses the end of the
// execution nor spends the last of the action budget, so what scripts can
// see (results, the budget's stop, the last action run) is the same as
// record by record.
struct FusedRecord {
    uint8_t Op;
    unsigned Length;
    int Next;
};

inline bool ReadFusedRecord(const uint8_t* code, int pc, int end, FusedRecord* r)
{
    if (pc >= end) return false;
    r->Op = code[pc];
    r->Length = 0;
    r->Next = pc + 1;
    if (r->Op < 0x80) return true;
    if (end - pc < 3) return false;
    r->Length = unsigned(code[pc + 1] | (code[pc + 2] << 8));
    r->Next = pc + 3 + int(r->Length);
    return r->Next <= end;
}

using FusedStep = GASFusedStep;

// Register and integer items of Push records from pc: the first count of
// them, which must end a record. The result is the offset after them, or -1.
int DecodeFusedPushes(const uint8_t* code, int pc, int end, FusedStep::Operand* out, unsigned count, unsigned* records)
{
    unsigned n = 0;
    *records = 0;
    while (n < count) {
        FusedRecord r;
        if (!ReadFusedRecord(code, pc, end, &r) || r.Op != 0x96) return -1;
        ++*records;
        const uint8_t* p = code + pc + 3;
        const uint8_t* e = code + r.Next;
        while (p < e) {
            if (n == count) return -1;
            if (p[0] == 4 && e - p >= 2) {
                out[n].IsRegister = true;
                out[n].Register = p[1];
                p += 2;
            } else if (p[0] == 7 && e - p >= 5) {
                out[n].IsRegister = false;
                out[n].Number = double(CodeInt32(p + 1));
                p += 5;
            } else {
                return -1;
            }
            ++n;
        }
        pc = r.Next;
    }
    return pc;
}

// Push a, Push b, Less, [Not], If: a loop's test. Push r, Increment or
// Decrement, StoreRegister, Pop (and a Jump after it): a counter's step.
// Push a, Push b, Add or Subtract: the number pushed.
void DecodeFusedRecordsAt(const uint8_t* code, int pc, int end, int64_t size, FusedStep* step)
{
    *step = FusedStep();
    step->Pc = pc;
    unsigned records = 0;
    const int afterOne = DecodeFusedPushes(code, pc, end, step->Operands, 1, &records);
    FusedRecord r;
    if (afterOne >= 0 && ReadFusedRecord(code, afterOne, end, &r) && (r.Op == 0x50 || r.Op == 0x51)) {
        FusedRecord store, pop;
        if (!step->Operands[0].IsRegister) return;
        if (!ReadFusedRecord(code, r.Next, end, &store) || store.Op != 0x87 || store.Length < 1) return;
        if (!ReadFusedRecord(code, store.Next, end, &pop) || pop.Op != 0x17) return;
        step->Kind = FusedStep::Counter;
        step->Decrement = r.Op == 0x51;
        step->Target = code[r.Next + 3];
        step->Actions = 3;
        step->LastPc = store.Next;
        step->End = step->Next = pop.Next;
        // The Jump back to the loop's test, when it stays inside the block.
        FusedRecord jump;
        if (ReadFusedRecord(code, pop.Next, end, &jump) && jump.Op == Action_Jump && jump.Length >= 2) {
            const int64_t to = BranchDestination(code + pop.Next + 3, jump.Next);
            if (to >= 0 && to < size) {
                step->Actions = 4;
                step->LastPc = pop.Next;
                step->End = jump.Next;
                step->Next = int(to);
            }
        }
        return;
    }
    const int at = DecodeFusedPushes(code, pc, end, step->Operands, 2, &records);
    if (at < 0 || !ReadFusedRecord(code, at, end, &r)) return;
    if (r.Op == 0x0A || r.Op == 0x47 || r.Op == 0x0B) {
        step->Kind = r.Op == 0x0B ? FusedStep::Difference : FusedStep::Sum;
        step->Actions = records;
        step->LastPc = at;
        step->End = step->Next = r.Next;
        return;
    }
    if (r.Op != 0x48) return;
    FusedRecord branch;
    if (!ReadFusedRecord(code, r.Next, end, &branch)) return;
    const bool negate = branch.Op == 0x12;
    if (negate && !ReadFusedRecord(code, branch.Next, end, &branch)) return;
    if (branch.Op != Action_If || branch.Length < 2) return;
    const int64_t to = BranchDestination(code + branch.Next - int(branch.Length), branch.Next);
    // A branch out of the block is left to the record's own rules.
    if (to < 0) return;
    step->Kind = FusedStep::Test;
    step->Negate = negate;
    step->Actions = records + (negate ? 2 : 1);
    step->LastPc = branch.Next - 3 - int(branch.Length);
    step->End = step->Next = branch.Next;
    step->Branch = to > size ? int(size) : int(to);
}

__attribute__((noinline)) void DecodeFusedStep(const uint8_t* code, int pc, int64_t size, FusedStep* step)
{
    DecodeFusedRecordsAt(code, pc, int(size), size, step);
    bool global = step->Kind != FusedStep::Counter || step->Target < GASEnvironment::NumGlobalRegisters;
    const unsigned operands = step->Kind == FusedStep::Counter ? 1 : 2;
    for (unsigned i = 0; i < operands; ++i)
        if (step->Operands[i].IsRegister && step->Operands[i].Register >= GASEnvironment::NumGlobalRegisters)
            global = false;
    step->GlobalRegisters = global;
}

// Register n for a step: global registers were checked when it was decoded.
inline GASValue* FusedRegister(GASExecutionContext& ctx, unsigned n)
{
    return ctx.GlobalRegs ? &ctx.GlobalRegs[n] : ctx.Env->FindLocalRegister(n, ctx.LocalRegisterCount);
}

inline bool FusedNumber(GASExecutionContext& ctx, const FusedStep::Operand& o, double* out)
{
    if (!o.IsRegister) {
        *out = o.Number;
        return true;
    }
    const GASValue* reg = FusedRegister(ctx, o.Register);
    return reg && NumberOf(*reg, out);
}

// The n bytes at p as one Push item of a pool entry: its index, or -1.
inline int32_t OnePoolEntryItem(const uint8_t* p, size_t n)
{
    if (n == 2 && p[0] == 8) return p[1];
    if (n == 3 && p[0] == 9) return p[1] | (p[2] << 8);
    return -1;
}

// The n bytes at p as one Push item of a text, interned now and held by the
// decoded code; null when they are not one text or there is no memory.
GASStringNode* DecodeTextItem(GASExecutionContext& ctx, GASDecodedCode& decoded, const uint8_t* p, size_t n)
{
    if (n < 2 || p[0] != 0 || p[n - 1] != 0 || std::memchr(p + 1, 0, n - 2)) return nullptr;
    GASStringManager* strings = ctx.Env->GetGC()->GetStringManager();
    const unsigned failures = strings->GetAllocFailureCount();
    GASString text = ctx.Env->GetSC()->CreateCodeString(reinterpret_cast<const char*>(p + 1), unsigned(n - 2));
    if (strings->GetAllocFailureCount() != failures) return nullptr;
    decoded.Texts.push_back(text);
    return text.GetNode();
}

// The name item of a call, [p, e): a text or a pool entry.
bool DecodeCallName(GASExecutionContext& ctx, GASDecodedCode& decoded, const uint8_t* p, const uint8_t* e,
                    GASDecodedRecord* r)
{
    const size_t n = size_t(e - p);
    if (const int32_t entry = OnePoolEntryItem(p, n); entry >= 0) {
        r->CallNameKind = GASDecodedRecord::PushPoolEntry;
        r->CallPool = entry;
        return true;
    }
    GASStringNode* text = DecodeTextItem(ctx, decoded, p, n);
    if (!text) return false;
    r->CallNameKind = GASDecodedRecord::PushText;
    r->Text = text;
    return true;
}

// A call by name starting at the Push record r decoded at pc: Push count,
// name (one record or two) and CallFunction, all inside the block.
void DecodeCallAt(GASExecutionContext& ctx, GASDecodedCode& decoded, int pc, GASDecodedRecord* r)
{
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    const uint8_t* p = code + pc + 3;
    const uint8_t* e = code + r->Next;
    if (e - p < 5 || p[0] != 7) return;
    const uint8_t* name = p + 5;
    const uint8_t* nameEnd = e;
    int callPc = r->Next;
    unsigned records = 2;
    if (name == nameEnd) {
        // The name in a Push record of its own.
        FusedRecord next;
        if (!ReadFusedRecord(code, r->Next, int(size), &next) || next.Op != 0x96) return;
        name = code + r->Next + 3;
        nameEnd = code + next.Next;
        callPc = next.Next;
        records = 3;
    }
    if (callPc >= size || code[callPc] != Action_CallFunction) return;
    if (!DecodeCallName(ctx, decoded, name, nameEnd, r)) return;
    r->CallRecords = uint8_t(records);
    r->Integer = CodeInt32(p + 1);
    r->CallPc = callPc;
}

// The Push record at pc added to the block's decoded records; null when it
// runs past the block (the general path reports that) or without memory.
__attribute__((noinline)) const GASDecodedRecord* DecodeRecord(GASExecutionContext& ctx, int pc)
{
    GASDecodedCode& decoded = *ctx.Decoded;
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    if (size - pc < 3) return nullptr;
    const unsigned n = unsigned(code[pc + 1] | (code[pc + 2] << 8));
    if (int64_t(pc) + 3 + n > size) return nullptr;
    GASDecodedRecord r;
    r.Next = pc + 3 + int(n);
    try {
        GASFusedStep step;
        DecodeFusedStep(code, pc, size, &step);
        if (step.Kind != GASFusedStep::None) {
            decoded.StepList.push_back(step);
            r.StepIndex = int32_t(decoded.StepList.size() - 1);
            decoded.Steps[unsigned(pc) % GASDecodedCode::StepSlots] = step;
        }
        const uint8_t* p = code + pc + 3;
        if (n == 2 && p[0] == 4) {
            r.Kind = r.Next < size && code[r.Next] == Action_Return ? GASDecodedRecord::ReturnRegister
                                                                     : GASDecodedRecord::PushRegister;
            r.Register = p[1];
        } else if (n == 5 && p[0] == 7) {
            r.Kind = GASDecodedRecord::PushInteger;
            r.Integer = CodeInt32(p + 1);
        } else if (n == 1 && (p[0] == 2 || p[0] == 3)) {
            r.Kind = p[0] == 2 ? GASDecodedRecord::PushNull : GASDecodedRecord::PushUndefined;
        } else if (n == 2 && p[0] == 5) {
            r.Kind = GASDecodedRecord::PushBoolean;
            r.Integer = p[1] != 0;
        } else if (const int32_t entry = OnePoolEntryItem(p, n); entry >= 0) {
            r.Kind = GASDecodedRecord::PushPoolEntry;
            r.Integer = entry;
        } else if (GASStringNode* text = DecodeTextItem(ctx, decoded, p, n)) {
            // One text; without memory it stays plain.
            r.Kind = GASDecodedRecord::PushText;
            r.Text = text;
        }
        DecodeCallAt(ctx, decoded, pc, &r);
        decoded.Records.push_back(r);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    decoded.Index[size_t(pc)] = uint32_t(decoded.Records.size());
    return &decoded.Records.back();
}

// A Push of one item decoded before: 1 when pushed, -1 when the stack could
// not grow or the execution returned (it is stopped), 0 for the general
// path. actionsLeft: the budget after the push.
inline int DecodedPush(GASExecutionContext& ctx, const GASDecodedRecord& r, uint64_t* actionsLeft)
{
    GASValue* slot;
    switch (r.Kind) {
    case GASDecodedRecord::ReturnRegister:
        // The register's value returned without going through the stack,
        // when the Return runs here, leaves the budget above nothing and
        // ends no with scope.
        if (r.Next < ctx.EndPc && *actionsLeft > 1 && !ctx.GetWithDepth()) {
            const GASValue* reg = ctx.RegisterPtr(r.Register);
            if (!reg) return 0;
            --*actionsLeft;
            ctx.LastPc = r.Next;
            if (ctx.Result) *ctx.Result = *reg;
            ctx.Returned = true;
            ctx.NextPc = ctx.EndPc;
            return -1;
        }
        [[fallthrough]];
    case GASDecodedRecord::PushRegister: {
        const GASValue* reg = ctx.RegisterPtr(r.Register);
        if (!reg) return 0;
        return ctx.Push(*reg) ? 1 : -1;
    }
    case GASDecodedRecord::PushInteger:
        if (!(slot = ctx.PushSlot())) return -1;
        slot->SetInt(r.Integer);
        return 1;
    case GASDecodedRecord::PushText:
        if (!(slot = ctx.PushSlot())) return -1;
        slot->SetStringNode(r.Text);
        return 1;
    case GASDecodedRecord::PushUndefined: return ctx.PushSlot() ? 1 : -1;
    case GASDecodedRecord::PushNull:
        if (!(slot = ctx.PushSlot())) return -1;
        slot->SetNull();
        return 1;
    case GASDecodedRecord::PushBoolean:
        if (!(slot = ctx.PushSlot())) return -1;
        slot->SetBool(r.Integer != 0);
        return 1;
    case GASDecodedRecord::PushPoolEntry:
        return ctx.Push(ctx.Buffer->GetDictEntry(ctx.Env->GetSC(), unsigned(r.Integer))) ? 1 : -1;
    default: return 0;
    }
}

// A sum's or difference's result pushed; kept out of the loop's steps
// (which then keep their budget count in a register).
__attribute__((noinline)) bool PushFusedNumber(GASExecutionContext& ctx, double value)
{
    GASValue* slot = ctx.PushSlot();
    if (slot) slot->SetNumber(value);
    return slot != nullptr;
}

// The offset to go on at, or -1 when the records must run one by one.
// uncounted is 1 when the loop has not yet counted the step's first action.
inline int RunFusedStep(GASExecutionContext& ctx, const FusedStep& step, uint64_t* actionsLeft, unsigned uncounted)
{
    const unsigned actions = step.Actions + uncounted;
    // Steps are decoded against the whole block: this execution may end
    // inside one.
    if (step.Kind == FusedStep::None || *actionsLeft <= actions || step.End > ctx.EndPc ||
        (ctx.GlobalRegs && !step.GlobalRegisters))
        return -1;
    double a, b;
    if (!FusedNumber(ctx, step.Operands[0], &a)) return -1;
    if (step.Kind == FusedStep::Counter) {
        GASValue* target = FusedRegister(ctx, step.Target);
        if (!target) return -1;
        target->SetNumber(step.Decrement ? a - 1.0 : a + 1.0);
        *actionsLeft -= actions;
        ctx.LastPc = step.LastPc;
        return step.Next;
    }
    if (!FusedNumber(ctx, step.Operands[1], &b)) return -1;
    if (step.Kind != FusedStep::Test) {
        if (!PushFusedNumber(ctx, step.Kind == FusedStep::Sum ? a + b : a - b)) {
            // As the first Push would have: the execution stops there.
            ctx.LastPc = step.Pc;
            *actionsLeft -= uncounted;
            return ctx.EndPc;
        }
        *actionsLeft -= actions;
        ctx.LastPc = step.LastPc;
        return step.Next;
    }
    // Less of NaN is undefined, which Not makes true and If reads as false.
    const bool unordered = std::isnan(a) || std::isnan(b);
    const bool taken = unordered ? step.Negate : ((a < b) != step.Negate);
    *actionsLeft -= actions;
    ctx.LastPc = step.LastPc;
    return taken ? step.Branch : step.Next;
}

// The steps from pc on, while one starts where the last ended: the offset
// to go on at with the records one by one.
inline int RunStepsFrom(GASExecutionContext& ctx, int pc, int endPc, uint64_t* actionsLeft)
{
    const GASDecodedCode* decoded = ctx.Decoded;
    while (pc < endPc) {
        const GASFusedStep& step = decoded->StepAt(pc);
        const int to = step.Pc == pc ? RunFusedStep(ctx, step, actionsLeft, 1) : -1;
        if (to < 0) break;
        pc = to;
    }
    return pc;
}

// Every record without a fast form: the general handlers, with the record
// at [ctx.Pc, ctx.NextPc). Kept out of the loop so that the loop's own
// values stay in registers.
__attribute__((noinline)) void RunRecord(GASExecutionContext& ctx, uint8_t op, unsigned length)
{
    GASEnvironment* env = ctx.Env;
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    const int pc = ctx.Pc;
    const int next = ctx.NextPc;
    switch (op) {
    case Action_End: ctx.StopAsAtEnd(); break;
    case Action_If: {
        if (length < 2) {
            ctx.Fail("an If action too short for its offset");
            break;
        }
        const bool taken = ctx.Top(0).ToBool(env);
        ctx.Pop(1);
        if (!taken) break;
        const int64_t to = BranchDestination(code + pc + 3, next);
        if (to < 0) {
            ctx.JumpedOut = true;
            ctx.StopAsAtEnd();
            break;
        }
        if (to <= pc) ctx.DecodeFromNowOn();
        ctx.NextPc = to > size ? int(size) : int(to);
        break;
    }
    // Return and CallFunction are taken in the loop.
    case Action_Try: ctx.TryOpCode(); break;
    case Action_Throw: ctx.ThrowOpCode(); break;
    case Action_Extends: ctx.ExtendsOpCode(); break;
    case Action_ImplementsOp: ctx.ImplementsOpCode(); break;
    case Action_InstanceOf: ctx.InstanceOfOpCode(); break;
    case Action_CastOp: ctx.CastObjectOpCode(); break;
    case Action_Enumerate:
    case Action_Enumerate2: ctx.EnumerateOpCode(op); break;
    case Action_With: DoWith(ctx); break;
    case Action_CallMethod: DoCallMethod(ctx); break;
    case Action_NewObject: DoNewObject(ctx); break;
    case Action_NewMethod: DoNewMethod(ctx); break;
    case Action_ConstantPool: DoConstantPool(ctx); break;
    // Codes without a handler are stepped over.
    default: GASExecuteOpcode(ctx, op); break;
    }
}

// What the loop does with a code itself: a dense switch over these costs
// less than one over the codes.
enum class LoopClass : uint8_t { General, Push, Numeric, Stack, If, Return, Call };

constexpr std::array<LoopClass, 256> MakeLoopClasses()
{
    std::array<LoopClass, 256> classes{};
    classes[0x96] = LoopClass::Push;
    for (uint8_t op : {0x0A, 0x0B, 0x47, 0x48, 0x50}) classes[op] = LoopClass::Numeric;
    for (uint8_t op : {0x12, 0x17, 0x87}) classes[op] = LoopClass::Stack;
    classes[Action_If] = LoopClass::If;
    classes[Action_Return] = LoopClass::Return;
    classes[Action_CallFunction] = LoopClass::Call;
    return classes;
}
constexpr std::array<LoopClass, 256> LoopClasses = MakeLoopClasses();

inline LoopClass LoopClassOf(uint8_t op)
{
    return LoopClasses[op];
}

__attribute__((noinline)) void LogSpentByMemory(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard)
{
    env->LogScriptError("Error: script made more string bytes and array slots than its budget of %llu "
                        "actions allows; it is stopped\n",
                        (unsigned long long)guard.Budget);
    guard.Exhausted = true;
}

__attribute__((noinline)) void LogFrameSpent(GASEnvironment* env, GASGlobalContext::ExecutionGuard& guard)
{
    env->LogScriptError("Error: scripts of one frame ran %llu actions; the frame's other scripts are not run\n",
                        (unsigned long long)guard.FrameBudget);
}

__attribute__((noinline)) void BudgetSpent(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard)
{
    if (guard.Exhausted == GASGlobalContext::ExecutionGuard::Exhausted_ByMemory) {
        LogSpentByMemory(ctx.Env, guard);
    } else if (!guard.Exhausted && guard.FrameLimited()) {
        LogFrameSpent(ctx.Env, guard);
        guard.FrameSpent = true;
    } else if (!guard.Exhausted) {
        ctx.Env->LogScriptError("Error: script ran %llu actions without finishing; it is stopped\n",
                                (unsigned long long)guard.Budget);
    }
    guard.Exhausted = true;
    // Every running execution meets this on its next action.
    guard.ActionsLeft = 1;
    ctx.StopAsAtEnd();
}

}  // namespace

int GASActionCount(GASEnvironment* env, const GASValue& v)
{
    if (v.GetType() == GASValue::INTEGER) return v.GetIntRaw() > 0 ? v.GetIntRaw() : 0;
    const double n = v.ToNumber(env);
    if (!std::isfinite(n) || n <= 0) return 0;
    return n >= double(INT_MAX) ? INT_MAX : int(n);
}

// ---------------------------------------------------------------------------
// Execution context

GASExecutionContext::GASExecutionContext(GASEnvironment* env, GASActionBuffer* buffer, GASValue* result,
                                         GASActionBuffer::ExecuteType type, int registerCount)
    : Env(env), Buffer(buffer), EntryTarget(env->GetTarget()), Code(buffer->GetBufferPtr()),
      DataSize(buffer->GetLength()), Result(result), SavedLogger(env->GetActionLogger()), Logger(env),
      StackBase(env->GetTopIndex()), Version(uint8_t(env->GetVersion())), ExecType(type),
      UsesLocalRegisters(type == GASActionBuffer::Exec_Function2), InvalidTargetAtEntry(env->IsInvalidTarget())
{
    IsSection = env->SectionStarting;
    env->SectionStarting = false;
    // Code run before is decoded; code run once is read from its bytes.
    if (GASGlobalContext* gc = env->GetGC()) Decoded = buffer->NoteRun(gc->GetStringManager());
    if (!UsesLocalRegisters) {
        GlobalRegs = env->GlobalRegisters;
        return;
    }
    if (registerCount >= 0) {
        LocalRegisterCount = unsigned(registerCount);
        return;
    }
    // The function running this body is the top of the call stack.
    GASFunctionObject* f = env->CallTopFunction();
    if (f && f->IsAsFunction()) LocalRegisterCount = static_cast<GASAsFunctionObject*>(f)->GetLocalRegisterCount();
}

const GASValue GASExecutionContext::UndefinedOperand;

bool GASExecutionContext::PushWith(const GASValue& scope, int blockEnd)
{
    if (WithCount >= MaxWithDepth) return false;
    GASWithStackEntry& e = *new (&WithStack[WithCount++]) GASWithStackEntry();
    e.BlockEndPc = blockEnd;
    if (GMvASCharacter* ch = scope.ToASCharacter(Env)) {
        e.pCharacter = ch;
        e.pObject = nullptr;
    } else {
        e.pCharacter = nullptr;
        e.pObject = scope.ToObject(Env);
    }
    return true;
}

void GASExecutionContext::CopyWithStack(const GASWithStackArray& from)
{
    for (const GASWithStackEntry& e : from) {
        if (WithCount >= MaxWithDepth) break;
        new (&WithStack[WithCount++]) GASWithStackEntry(e);
    }
}

void GASExecutionContext::TerminationTest()
{
    if (Env->NeedTermination(ExecType)) NextPc = EndPc;
}

void GASExecutionContext::Fail(const char* what)
{
    Env->LogScriptError("Error: %s; the script is stopped\n", what);
    StopAsAtEnd();
}

// ---------------------------------------------------------------------------
// The loop

void GASActionBuffer::Execute(GASEnvironment* env, int start, int length, GASValue* result,
                              const GASWithStackArray* withStack, ExecuteType execType, int registerCount)
{
    if (!env) return;
    GASGlobalContext* gc = env->GetGC();
    if (!gc) {
        env->LogScriptError("Error: action block run without a global context\n");
        return;
    }
    if (Hook) Hook(env, result, execType);
    if (env->NeedTermination(execType)) return;

    // Executions of one movie share one depth and one action budget, since
    // clips calling each other nest across environments.
    GASGlobalContext::ExecutionGuard& guard = gc->GetExecutionGuard();
    if (guard.Depth >= GASGlobalContext::ExecutionGuard::MaxDepth) {
        env->LogScriptError("Error: script executions nested %u deep; the inner one is not run\n", guard.Depth);
        return;
    }
    if (guard.Stopped) return;
    if (guard.Depth == 0) {
        // The frame's scripts have run all they may: its other ones wait.
        if (guard.IsFrameSpent()) return;
        guard.ActionsLeft = guard.StartBudget();
        guard.Exhausted = false;
    } else if (guard.Exhausted) {
        return;
    }
    ++guard.Depth;
    ++env->ExecutionNesting;

    GASExecutionContext ctx(env, this, result, execType, registerCount);
    // The code may drop the last reference to its buffer, unless the
    // function whose body this is holds it from the call stack.
    GPtr<GASActionBuffer> hold(registerCount < 0 ? this : nullptr);
    if (withStack) ctx.CopyWithStack(*withStack);
    env->SetActionLogger(&ctx.Logger);

    // Only the part of [start, start + length) inside the block runs.
    const int64_t size = ctx.DataSize;
    const int64_t from = start < 0 ? 0 : start;
    int64_t stop = int64_t(start) + (length < 0 ? 0 : length);
    if (stop > size) stop = size;
    // No bytes, or End first: nothing runs (the code is the data's own bytes).
    if (!ctx.Code || ctx.Code[0] == 0) stop = 0;
    ctx.EndPc = int(stop);
    int pc = int(from < stop ? from : stop);
    const uint8_t* code = ctx.Code;

    const int endPc = ctx.EndPc;
    // The budget is counted here and handed to the general handlers, which
    // may run nested executions that spend from it.
    uint64_t actionsLeft = guard.ActionsLeft;
    while (pc < endPc) {
        ctx.TrimWithStack(pc);
        ctx.LastPc = pc;
        if (--actionsLeft == 0) {
            BudgetSpent(ctx, guard);
            actionsLeft = guard.ActionsLeft;
            break;
        }
        uint8_t op;
        int next;
        unsigned length;
        // Only pushes are decoded (every step starts at one).
        const GASDecodedRecord* r = nullptr;
        if (code[pc] == 0x96 && ctx.Decoded) {
            if (const uint32_t i = ctx.Decoded->Index[size_t(pc)]) {
                r = &ctx.Decoded->Records[i - 1];
            } else {
                // Decoding interns the record's text, which the budget pays for.
                guard.ActionsLeft = actionsLeft;
                r = DecodeRecord(ctx, pc);
                actionsLeft = guard.ActionsLeft;
            }
        }
        if (r) {
            // A Push, checked when it was decoded.
            if (r->CallRecords && actionsLeft >= r->CallRecords && r->CallPc < endPc &&
                (!ctx.GetWithDepth() || ctx.GetWith(ctx.GetWithDepth() - 1).BlockEndPc > r->CallPc)) {
                // A call by name: its records run as one, with the budget
                // counted and the scopes trimmed as they would have been.
                actionsLeft -= r->CallRecords - 1u;
                guard.ActionsLeft = actionsLeft;
                ctx.LastPc = ctx.Pc = r->CallPc;
                ctx.NextPc = r->CallPc + 1;
                DoDecodedCall(ctx, r->CallNameKind, r->Text, r->CallPool, r->Integer);
                actionsLeft = guard.ActionsLeft;
                // Steps right after the call run as after another step,
                // unless a with scope may end there.
                pc = ctx.GetWithDepth() ? ctx.NextPc : RunStepsFrom(ctx, ctx.NextPc, endPc, &actionsLeft);
                continue;
            }
            int to;
            if (r->StepIndex >= 0 && !ctx.GetWithDepth() &&
                (to = RunFusedStep(ctx, ctx.Decoded->StepList[size_t(r->StepIndex)], &actionsLeft, 0)) >= 0) {
                // Steps that follow one another need none of the checks
                // above: no with scope can begin inside them.
                pc = RunStepsFrom(ctx, to, endPc, &actionsLeft);
                continue;
            }
            if (const int pushed = DecodedPush(ctx, *r, &actionsLeft)) {
                pc = pushed > 0 ? r->Next : ctx.NextPc;
                continue;
            }
            op = 0x96;
            next = r->Next;
            length = unsigned(next - pc - 3);
        } else {
            op = code[pc];
            next = pc + 1;
            length = 0;
            if (op >= 0x80) {
                // The whole record must lie in the block before any of it is read.
                if (size - pc < 3 ||
                    (next = pc + 3 + int(length = unsigned(code[pc + 1] | (code[pc + 2] << 8)))) > size) {
                    env->LogScriptError("Error: action 0x%02X at %d runs past the end of its block\n", unsigned(op),
                                        pc);
                    ctx.StopAsAtEnd();
                    break;
                }
            }
        }
        // The fast forms run no script and go on at the next record;
        // branches stay in the loop. Every other handler sees the record
        // through the context and may move NextPc.
        if (op == Action_Jump) {
            if (length < 2) {
                ctx.Fail("a Jump action too short for its offset");
                break;
            }
            // A destination outside the block (before it counts as past
            // it) abandons the execution.
            const int64_t to = BranchDestination(code + pc + 3, next);
            if (to < 0 || to >= size) {
                ctx.JumpedOut = true;
                ctx.StopAsAtEnd();
                break;
            }
            // A loop: its records are worth decoding.
            if (to <= pc) ctx.DecodeFromNowOn();
            pc = int(to);
            continue;
        }
        switch (LoopClassOf(op)) {
        case LoopClass::Push:
            if (r) break;
            if (const int pushed = FastPush(ctx, code, pc, length)) {
                pc = pushed > 0 ? next : ctx.NextPc;
                continue;
            }
            break;
        case LoopClass::Numeric:
            if (FastNumericOp(ctx, op)) {
                pc = next;
                continue;
            }
            break;
        case LoopClass::Stack:
            if (FastStackOp(ctx, op, code + pc + 3, length)) {
                pc = next;
                continue;
            }
            break;
        case LoopClass::If:
            // A Boolean condition and a destination inside the block.
            if (length >= 2) {
                GASValue* top = ctx.OwnTopRun(1);
                if (!top || top->GetType() != GASValue::BOOLEAN) break;
                const int64_t to = BranchDestination(code + pc + 3, next);
                if (to < 0) break;
                const bool taken = top->GetBoolRaw();
                env->Drop(1);
                if (taken && to <= pc) ctx.DecodeFromNowOn();
                pc = !taken ? next : (to > size ? int(size) : int(to));
                continue;
            }
            break;
        case LoopClass::Return:
            // A function body's way out, as RunRecord takes it.
            if (ctx.Result) *ctx.Result = ctx.Top(0);
            ctx.Pop(1);
            ctx.Returned = true;
            pc = ctx.NextPc = endPc;
            continue;
        case LoopClass::Call:
            guard.ActionsLeft = actionsLeft;
            ctx.Pc = pc;
            ctx.NextPc = next;
            DoCallFunction(ctx);
            actionsLeft = guard.ActionsLeft;
            pc = ctx.NextPc;
            continue;
        case LoopClass::General: break;
        }
        guard.ActionsLeft = actionsLeft;
        ctx.Pc = pc;
        ctx.NextPc = next;
        RunRecord(ctx, op, length);
        actionsLeft = guard.ActionsLeft;
        pc = ctx.NextPc;
    }
    guard.ActionsLeft = actionsLeft;

    ctx.EndTryBlocks();
    // The section's caller returns too.
    if (ctx.IsSection && ctx.Returned) env->SectionReturned = true;
    if (--env->ExecutionNesting <= 0) {
        env->ExecutionNesting = 0;
        // An exception nobody caught ends with the outermost execution.
        if (env->IsExceptionPending()) env->ThrownValue.SetUnset();
        // Bytes refused by the outermost execution's last action leave no
        // next action to say so.
        if (guard.Depth == 1 && guard.Exhausted == GASGlobalContext::ExecutionGuard::Exhausted_ByMemory)
            LogSpentByMemory(env, guard);
    }
    if (ctx.InvalidTargetAtEntry && !ctx.JumpedOut)
        env->SetInvalidTarget(ctx.EntryTarget.GetPtr());
    else
        env->SetTarget(ctx.EntryTarget.GetPtr());
    env->SetActionLogger(ctx.SavedLogger);
    if (const unsigned left = ctx.GetOwnValueCount()) ctx.Pop(left);
    if (guard.Depth == 1) {
        if (guard.EndOutermost()) LogFrameSpent(env, guard);
    }
    --guard.Depth;
}
