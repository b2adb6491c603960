#pragma once

// The decoded path of the loop: the records that loops, counters and calls
// by name compile to, run as one step when their operands allow. Pushes of
// code that runs again are decoded once (GASDecodedCode) and runs of them
// are fused into steps. Every step calls the same rules as the loop's
// switch (as_action_rules.h), behind a guard that keeps out operands whose
// conversion could run script; what scripts can see (results, the action
// budget, the last action run) is the same either way.
//
// Included by as_opcodes.cpp alone, the loop's file: its functions stay
// local so that they inline into the loop.

#include <array>
#include <cstring>
#include <new>

#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_action_rules.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

constexpr uint8_t Op(GASAction a)
{
    return uint8_t(a);
}

constexpr uint8_t Item(GASPushItem t)
{
    return GASPushItemByte(t);
}

using GASOp::BranchDestination;

// A fused step's arithmetic on two numbers.
inline double FusedArithmetic(uint8_t rule, double a, double b)
{
    return rule == GASFusedStep::RuleDifference ? GASOp::Difference(a, b) : GASOp::Sum(a, b);
}

// A fused step's rule on two numbers into out.
inline void FusedRule(uint8_t rule, double a, double b, GASValue* out)
{
    if (rule == GASFusedStep::RuleLess)
        GASOp::LessOf(a, b, out);
    else
        out->SetNumber(FusedArithmetic(rule, a, b));
}

// The rule a step fuses for the code op on two numbers; false for a code
// no step takes.
inline bool FusedRuleOf(uint8_t op, uint8_t* rule)
{
    switch (GASAction(op)) {
    case GASAction::Add:
    case GASAction::Add2: *rule = GASFusedStep::RuleSum; return true;
    case GASAction::Subtract: *rule = GASFusedStep::RuleDifference; return true;
    case GASAction::Less2: *rule = GASFusedStep::RuleLess; return true;
    default: return false;
    }
}

// The rule of a step on the two values on top followed by Return: the
// result goes to the execution's result without the stack, and the
// execution ends. False (nothing done) when they are not both numbers,
// whose rules run no script.
inline bool NumericReturn(GASExecutionContext& ctx, uint8_t rule)
{
    GASValue* run = ctx.OwnTopRun(2);
    double x, y;
    if (!run || !GASOp::PlainNumber(run[0], &x) || !GASOp::PlainNumber(run[1], &y)) return false;
    GASOp::ReturnWith(ctx, [&](GASValue* out) { FusedRule(rule, x, y, out); });
    // Numbers hold nothing: operands that start a page, which this cannot
    // drop, go with the rest of the execution's values when it ends.
    ctx.Env->DropWithinPage(2);
    return true;
}

// Runs of records that loops and counters compile to, run as one step
// when their operands are numbers. A run never crosses the end of the
// execution nor spends the last of the action budget, so what scripts can
// see (results, the budget's stop, the last action run) is the same as
// record by record.
using FusedStep = GASFusedStep;

// A guard's Push of one register and Return, in bytes.
constexpr int GuardReturnBytes = GASRecordHeaderBytes + GASPushRegisterBytes + 1;

// Register and integer items of Push records from pc: the first count of
// them, which must end a record. The result is the offset after them, or -1.
int DecodeFusedPushes(const uint8_t* code, int pc, int end, FusedStep::Operand* out, unsigned count, unsigned* records)
{
    unsigned n = 0;
    *records = 0;
    while (n < count) {
        GASActionRecord r;
        if (!GASReadActionRecord(code, pc, end, &r) || r.Op != Op(GASAction::Push)) return -1;
        ++*records;
        for (int at = GASActionRecord::OperandsAt(pc); at < r.Next; ++n) {
            GASPushItemAt item;
            if (n == count || !GASDecodePushItem(code + at, size_t(r.Next - at), &item)) return -1;
            if (item.Is(GASPushItem::Register)) {
                out[n].IsRegister = true;
                out[n].Register = uint8_t(item.Integer);
            } else if (item.Is(GASPushItem::Integer)) {
                out[n].IsRegister = false;
                out[n].Number = double(item.Integer);
            } else {
                return -1;
            }
            at += int(item.Bytes);
        }
        pc = r.Next;
    }
    return pc;
}

// Push a, Push b, Less, [Not], If: a loop's test. Push r, Increment or
// Decrement, StoreRegister, Pop (and a Jump after it): a counter's step.
// Push a, Push b, Add or Subtract: the number pushed. Push r, Return: the
// register returned. Add, Subtract or Less, Return: what the two values on
// top make returned (return f(a) + f(b)). Add2, StoreRegister, Pop: the
// sum of the two values on top stored (s += a[i]).
void DecodeFusedRecordsAt(const uint8_t* code, int pc, int end, int64_t size, FusedStep* step)
{
    *step = FusedStep();
    step->Pc = pc;
    if (pc < end && code[pc] != Op(GASAction::Push)) {
        GASActionRecord after, pop;
        if (!FusedRuleOf(code[pc], &step->Rule) || !GASReadActionRecord(code, pc + 1, end, &after)) return;
        if (after.Op == Op(GASAction::Return)) {
            step->Kind = FusedStep::TopReturn;
            step->Actions = 2;
            step->LastPc = pc + 1;
            step->End = step->Next = after.Next;
            return;
        }
        if (code[pc] != Op(GASAction::Add2) || after.Op != Op(GASAction::StoreRegister) || after.Length < 1 ||
            !GASReadActionRecord(code, after.Next, end, &pop) || pop.Op != Op(GASAction::Pop))
            return;
        step->Kind = FusedStep::TopStore;
        step->Target = code[GASActionRecord::OperandsAt(pc + 1)];
        step->Actions = 3;
        step->LastPc = after.Next;
        step->End = step->Next = pop.Next;
        return;
    }
    unsigned records = 0;
    const int afterOne = DecodeFusedPushes(code, pc, end, step->Operands, 1, &records);
    GASActionRecord r;
    if (afterOne >= 0 && step->Operands[0].IsRegister && GASReadActionRecord(code, afterOne, end, &r) &&
        r.Op == Op(GASAction::Return)) {
        step->Kind = FusedStep::Return;
        step->Actions = 2;
        step->LastPc = afterOne;
        step->End = step->Next = r.Next;
        return;
    }
    if (afterOne >= 0 && GASReadActionRecord(code, afterOne, end, &r) && (r.Op == Op(GASAction::Increment) || r.Op == Op(GASAction::Decrement))) {
        GASActionRecord store, pop;
        if (!step->Operands[0].IsRegister) return;
        if (!GASReadActionRecord(code, r.Next, end, &store) || store.Op != Op(GASAction::StoreRegister) || store.Length < 1) return;
        if (!GASReadActionRecord(code, store.Next, end, &pop) || pop.Op != Op(GASAction::Pop)) return;
        step->Kind = FusedStep::Counter;
        step->Decrement = r.Op == Op(GASAction::Decrement);
        step->Target = code[GASActionRecord::OperandsAt(r.Next)];
        step->Actions = 4;
        step->LastPc = store.Next;
        step->End = step->Next = pop.Next;
        // The Jump back to the loop's test, when it stays inside the block.
        GASActionRecord jump;
        if (GASReadActionRecord(code, pop.Next, end, &jump) && jump.Op == Op(GASAction::Jump) &&
            jump.Next - pop.Next >= GASBranchRecordBytes) {
            const int64_t to = BranchDestination(code + GASActionRecord::OperandsAt(pop.Next), jump.Next);
            if (GASOp::JumpStaysIn(to, size)) {
                step->Actions = 5;
                step->LastPc = pop.Next;
                step->End = jump.Next;
                step->Next = int(to);
            }
        }
        return;
    }
    const int at = DecodeFusedPushes(code, pc, end, step->Operands, 2, &records);
    if (at < 0 || !GASReadActionRecord(code, at, end, &r)) return;
    if (FusedRuleOf(r.Op, &step->Rule) && step->Rule != FusedStep::RuleLess) {
        step->Kind = FusedStep::Sum;
        step->Actions = records + 1;
        step->LastPc = at;
        step->End = step->Next = r.Next;
        return;
    }
    if (r.Op != Op(GASAction::Less2)) return;
    GASActionRecord branch;
    int branchPc = r.Next;
    if (!GASReadActionRecord(code, branchPc, end, &branch)) return;
    const bool negate = branch.Op == Op(GASAction::Not);
    if (negate) {
        branchPc = branch.Next;
        if (!GASReadActionRecord(code, branchPc, end, &branch)) return;
    }
    if (branch.Op != Op(GASAction::If) || branch.Next - branchPc < GASBranchRecordBytes) return;
    const int64_t to = BranchDestination(code + GASActionRecord::OperandsAt(branchPc), branch.Next);
    // A branch out of the block is left to the record's own rules.
    int lands;
    if (!GASOp::IfLandsAt(to, size, &lands)) return;
    step->Kind = FusedStep::Test;
    step->Negate = negate;
    step->Actions = records + (negate ? 3 : 2);
    step->LastPc = branchPc;
    step->End = step->Next = branch.Next;
    step->Branch = lands;
    // Push r, Return where it does not branch: a guard (if (n < 2) return n).
    FusedStep::Operand returned = {};
    unsigned pushes;
    const int afterPush = DecodeFusedPushes(code, branch.Next, end, &returned, 1, &pushes);
    if (afterPush == branch.Next + GuardReturnBytes - 1 && returned.IsRegister &&
        GASReadActionRecord(code, afterPush, end, &r) && r.Op == Op(GASAction::Return)) {
        step->Kind = FusedStep::TestReturn;
        step->Target = returned.Register;
    }
}

// The records of a call by name: Push count (an integer item first), the
// name (the rest of that record, or a Push record of its own) and
// CallFunction, all inside the block.
struct CallRecords {
    int32_t Count = 0;
    int NameAt = 0;   // the name's bytes, [NameAt, NameEnd)
    int NameEnd = 0;
    int CallPc = 0;
    unsigned Records = 0;  // CallFunction's included
};

// Whether a call by name's records start at pc, into call. The name is read
// when the call is decoded.
bool MatchCallAt(const uint8_t* code, int pc, int64_t size, CallRecords* call)
{
    GASActionRecord push;
    if (!GASReadActionRecord(code, pc, size, &push) || push.Op != Op(GASAction::Push)) return false;
    const int at = GASActionRecord::OperandsAt(pc);
    GASPushItemAt count;
    if (!GASDecodePushItem(code + at, size_t(push.Next - at), &count) || !count.Is(GASPushItem::Integer))
        return false;
    call->Count = count.Integer;
    call->NameAt = at + int(count.Bytes);
    call->NameEnd = call->CallPc = push.Next;
    call->Records = 2;
    if (call->NameAt == push.Next) {
        GASActionRecord name;
        if (!GASReadActionRecord(code, push.Next, size, &name) || name.Op != Op(GASAction::Push)) return false;
        call->NameAt = GASActionRecord::OperandsAt(push.Next);
        call->NameEnd = call->CallPc = name.Next;
        call->Records = 3;
    }
    return call->CallPc < size && code[call->CallPc] == Op(GASAction::CallFunction);
}

bool CallStartsAt(const uint8_t* code, int pc, int64_t size)
{
    CallRecords call;
    return MatchCallAt(code, pc, size, &call);
}

// Whether a step or a call by name starts at pc: where neither can, a run
// of steps need not look.
bool StepStartsAt(const uint8_t* code, int pc, int64_t size)
{
    FusedStep step;
    DecodeFusedRecordsAt(code, pc, int(size), size, &step);
    // A sum stored runs where its first record is dispatched, never on from
    // another step (RunStoredSum).
    return (step.Kind != FusedStep::None && step.Kind != FusedStep::TopStore) || CallStartsAt(code, pc, size);
}

// The step at pc, linked to the table slots of decoded where a step or call
// may follow it.
__attribute__((noinline)) void DecodeFusedStep(const uint8_t* code, int pc, int64_t size,
                                               const GASDecodedCode& decoded, FusedStep* step)
{
    DecodeFusedRecordsAt(code, pc, int(size), size, step);
    if (step->Kind == FusedStep::None) return;
    if (StepStartsAt(code, step->Next, size)) step->NextSlot = &decoded.StepAt(step->Next);
    if ((step->Kind == FusedStep::Test || step->Kind == FusedStep::TestReturn) &&
        StepStartsAt(code, step->Branch, size))
        step->BranchSlot = &decoded.StepAt(step->Branch);
    const bool stores = step->Kind == FusedStep::Counter || step->Kind == FusedStep::TopStore;
    bool global = !stores || step->Target < GASEnvironment::NumGlobalRegisters;
    // A stored sum's operands are on the stack.
    const unsigned operands = step->Kind == FusedStep::TopStore ? 0 : step->Kind == FusedStep::Counter ? 1 : 2;
    for (unsigned i = 0; i < operands; ++i)
        if (step->Operands[i].IsRegister && step->Operands[i].Register >= GASEnvironment::NumGlobalRegisters)
            global = false;
    step->GlobalRegisters = global;
}

// The step at pc, when pc is no Push (a push's step is stored as the push is
// decoded), stored in the step table: a call or step ending at pc runs on
// into it.
void DecodeStepAfter(GASDecodedCode& decoded, const uint8_t* code, int pc, int64_t size)
{
    if (pc >= size || code[pc] == Op(GASAction::Push)) return;
    FusedStep step;
    DecodeFusedStep(code, pc, size, decoded, &step);
    if (step.Kind != FusedStep::None && step.Kind != FusedStep::TopStore)
        decoded.Steps[unsigned(pc) % GASDecodedCode::StepSlots] = step;
}

// Register n for a step: global registers were checked when it was decoded.
inline GASValue* FusedRegister(GASExecutionContext& ctx, unsigned n)
{
    return ctx.GlobalRegs ? &ctx.GlobalRegs[n] : ctx.FindLocalRegister(n);
}

// A step's operand as a number: the guard of every step.
inline bool FusedNumber(GASExecutionContext& ctx, const FusedStep::Operand& o, double* out)
{
    if (!o.IsRegister) {
        *out = o.Number;
        return true;
    }
    const GASValue* reg = FusedRegister(ctx, o.Register);
    return reg && GASOp::PlainNumber(*reg, out);
}

// Whether the n bytes at p hold exactly one Push item, into item.
inline bool OnePushItem(const uint8_t* p, size_t n, GASPushItemAt* item)
{
    return GASDecodePushItem(p, n, item) && item->Bytes == n;
}

inline bool IsPoolEntryItem(const GASPushItemAt& item)
{
    return item.Is(GASPushItem::Constant8) || item.Is(GASPushItem::Constant16);
}

// A text item interned now and held by the decoded code; null when it is
// no text or there is no memory.
GASStringNode* DecodeTextItem(GASExecutionContext& ctx, GASDecodedCode& decoded, const GASPushItemAt& item)
{
    if (!item.Is(GASPushItem::String)) return nullptr;
    GASStringManager* strings = ctx.Env->GetGC()->GetStringManager();
    const unsigned failures = strings->GetAllocFailureCount();
    GASString text = ctx.Env->GetSC()->CreateCodeString(item.Text, item.TextLength);
    if (strings->GetAllocFailureCount() != failures) return nullptr;
    decoded.Texts.push_back(text);
    return text.GetNode();
}

// A call by name starting at the Push record r decoded at pc: its name,
// one text or pool entry, decoded into r.
void DecodeCallAt(GASExecutionContext& ctx, GASDecodedCode& decoded, int pc, GASDecodedRecord* r)
{
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    CallRecords call;
    if (!MatchCallAt(code, pc, size, &call)) return;
    GASPushItemAt name;
    if (!OnePushItem(code + call.NameAt, size_t(call.NameEnd - call.NameAt), &name)) return;
    if (IsPoolEntryItem(name)) {
        r->CallNameKind = GASDecodedRecord::PushPoolEntry;
        r->CallPool = uint16_t(name.Integer);
    } else if (GASStringNode* text = DecodeTextItem(ctx, decoded, name)) {
        r->CallNameKind = GASDecodedRecord::PushText;
        r->Text = text;
    } else {
        return;
    }
    r->CallRecords = uint8_t(call.Records);
    r->Integer = call.Count;
    r->CallPc = call.CallPc;
    r->StepAfterCall = StepStartsAt(code, call.CallPc + 1, size);
    if (r->StepAfterCall) DecodeStepAfter(decoded, code, call.CallPc + 1, size);
}

// The record of a Push of its one item into r, where the decoded path can
// push that item itself; r stays Plain otherwise.
void DecodeOneItem(GASExecutionContext& ctx, GASDecodedCode& decoded, const uint8_t* p, size_t n,
                   GASDecodedRecord* r)
{
    GASPushItemAt item;
    if (!OnePushItem(p, n, &item)) return;
    switch (GASPushItem(item.Type)) {
    case GASPushItem::Register:
        r->Kind = GASDecodedRecord::PushRegister;
        r->Register = uint8_t(item.Integer);
        break;
    case GASPushItem::Integer:
        r->Kind = GASDecodedRecord::PushInteger;
        r->Integer = item.Integer;
        break;
    case GASPushItem::Null: r->Kind = GASDecodedRecord::PushNull; break;
    case GASPushItem::Undefined: r->Kind = GASDecodedRecord::PushUndefined; break;
    case GASPushItem::Boolean:
        r->Kind = GASDecodedRecord::PushBoolean;
        r->Integer = item.Integer;
        break;
    case GASPushItem::Constant8:
    case GASPushItem::Constant16:
        r->Kind = GASDecodedRecord::PushPoolEntry;
        r->Integer = item.Integer;
        break;
    case GASPushItem::String:
        // Without memory it stays plain.
        if (GASStringNode* text = DecodeTextItem(ctx, decoded, item)) {
            r->Kind = GASDecodedRecord::PushText;
            r->Text = text;
        }
        break;
    default: break;
    }
}

// The Push record at pc (or an Add2, which may start a stored sum) added to
// the block's decoded records; null when it runs past the block (the
// general path reports that) or without memory.
__attribute__((noinline)) const GASDecodedRecord* DecodeRecord(GASExecutionContext& ctx, int pc)
{
    GASDecodedCode& decoded = *ctx.Decoded;
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    GASActionRecord push;
    if (!GASReadActionRecord(code, pc, size, &push)) return nullptr;
    GASDecodedRecord r;
    r.Next = push.Next;
    try {
        GASFusedStep step;
        DecodeFusedStep(code, pc, size, decoded, &step);
        if (step.Kind != GASFusedStep::None) {
            decoded.StepList.push_back(step);
            r.StepIndex = int32_t(decoded.StepList.size() - 1);
            if (step.Kind != GASFusedStep::TopStore) decoded.Steps[unsigned(pc) % GASDecodedCode::StepSlots] = step;
            if (step.NextSlot) DecodeStepAfter(decoded, code, step.Next, size);
        }
        DecodeOneItem(ctx, decoded, code + GASActionRecord::OperandsAt(pc), push.Length, &r);
        DecodeCallAt(ctx, decoded, pc, &r);
        r.StartsRun = r.CallRecords || r.StepIndex >= 0;
        decoded.Records.push_back(r);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    decoded.Index[size_t(pc)] = uint32_t(decoded.Records.size());
    return &decoded.Records.back();
}

// A Push of one item decoded before: 1 when pushed, -1 when the stack could
// not grow (the execution is stopped), 0 for the general path.
inline int DecodedPush(GASExecutionContext& ctx, const GASDecodedRecord& r)
{
    GASValue* slot;
    switch (r.Kind) {
    case GASDecodedRecord::PushRegister: return GASOp::PushRegister(ctx, r.Register) ? 1 : -1;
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
    case GASDecodedRecord::PushPoolEntry: return GASOp::PushPoolEntry(ctx, unsigned(r.Integer)) ? 1 : -1;
    default: return 0;
    }
}

// A decoded step (never of kind None) run, all of its actions counted
// here: the offset to go on at, or -1 when the records must run one by
// one. *follows is the step table's slot for the offset returned, null when
// no step may start there. Each record's rule is the dispatch's; a step
// only checks first that its operands are numbers.
inline int RunFusedStep(GASExecutionContext& ctx, const FusedStep& step, int endPc, uint64_t* actionsLeft,
                        const FusedStep** follows)
{
    const unsigned actions = step.Actions;
    // Steps are decoded against the whole block: this execution may end
    // inside one.
    if (*actionsLeft <= actions || step.End > endPc || (ctx.GlobalRegs && !step.GlobalRegisters)) return -1;
    // Once per execution at most: the steps of loops run in line.
    if (step.Kind >= FusedStep::Return) [[unlikely]] {
        // The value goes to the result without the stack.
        if (step.Kind == FusedStep::Return) {
            const GASValue* reg = FusedRegister(ctx, step.Operands[0].Register);
            if (!reg) return -1;
            *actionsLeft -= actions;
            GASOp::ReturnValue(ctx, *reg);
        } else {
            if (!NumericReturn(ctx, step.Rule)) return -1;
            *actionsLeft -= actions;
        }
        ctx.LastPc = step.LastPc;
        *follows = nullptr;
        return ctx.EndPc;
    }
    double a, b;
    if (!FusedNumber(ctx, step.Operands[0], &a)) return -1;
    if (step.Kind == FusedStep::Counter) {
        GASValue* target = FusedRegister(ctx, step.Target);
        if (!target) return -1;
        // Counted before the store, which may let go of a value: nothing
        // the loop holds then lives across that call.
        *actionsLeft -= actions;
        ctx.LastPc = step.LastPc;
        target->SetNumber(step.Decrement ? GASOp::Decremented(a) : GASOp::Incremented(a));
        *follows = step.NextSlot;
        return step.Next;
    }
    // The second operand is mostly a constant (n - 1, i < 10): read in line.
    if (!step.Operands[1].IsRegister) [[likely]]
        b = step.Operands[1].Number;
    else if (!FusedNumber(ctx, step.Operands[1], &b))
        return -1;
    if (step.Kind == FusedStep::Sum) {
        // Made before the push, which may call out: the operands need not
        // live across it.
        const double value = FusedArithmetic(step.Rule, a, b);
        GASValue* slot = ctx.PushSlot();
        if (!slot) {
            // As the first Push would have: the execution stops there.
            ctx.LastPc = step.Pc;
            --*actionsLeft;
            *follows = nullptr;
            return ctx.EndPc;
        }
        slot->SetNumber(value);
        *actionsLeft -= actions;
        ctx.LastPc = step.LastPc;
        *follows = step.NextSlot;
        return step.Next;
    }
    // NaN, whose Less2 is undefined, declines: the test then runs on a plain
    // Boolean.
    if (std::isunordered(a, b)) [[unlikely]]
        return -1;
    bool test = GASOp::OrderedLess(a, b);
    if (step.Negate) test = GASOp::NotOf(test);
    const bool taken = GASOp::IfTaken(test);
    *actionsLeft -= actions;
    ctx.LastPc = step.LastPc;
    // A guard returns its register where the budget and the execution take
    // its Push and Return; else they run as the step that follows.
    if (!taken && step.Kind == FusedStep::TestReturn && *actionsLeft > 2 &&
        step.Next + GuardReturnBytes <= endPc) {
        // Not checked where it was decoded: a guard's test runs without it.
        if (const GASValue* reg = ctx.FindRegister(step.Target)) {
            *actionsLeft -= 2;
            GASOp::ReturnValue(ctx, *reg);
            ctx.LastPc = step.Next + GuardReturnBytes - 1;
            *follows = nullptr;
            return ctx.EndPc;
        }
    }
    *follows = taken ? step.BranchSlot : step.NextSlot;
    return taken ? step.Branch : step.Next;
}

// A record that could not be decoded: a plain push, left to the loop.
const GASDecodedRecord UndecodedRecord;

// The decoded form of the Push record at pc when the block's code is
// decoded (decoding it now if it is new); UndecodedRecord otherwise, so that
// the records found need no test.
inline const GASDecodedRecord& DecodedRecordAt(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard,
                                               const GASDecodedCode& decoded, int pc, uint64_t* actionsLeft)
{
    if (const uint32_t i = decoded.Index[size_t(pc)]) return decoded.Records[i - 1];
    // Decoding interns the record's text, which the budget pays for.
    guard.ActionsLeft = *actionsLeft;
    const GASDecodedRecord* r = DecodeRecord(ctx, pc);
    *actionsLeft = guard.ActionsLeft;
    return r ? *r : UndecodedRecord;
}

// A call by name decoded at r, its first record counted: its records run
// as one, with the budget counted as they would have been. The offset to
// go on at; *chain tells whether steps or calls may run on from there.
inline int RunDecodedCallRecords(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard,
                                 const GASDecodedRecord& r, uint64_t* actionsLeft, bool* chain)
{
    *actionsLeft -= r.CallRecords - 1u;
    guard.ActionsLeft = *actionsLeft;
    ctx.LastPc = ctx.Pc = r.CallPc;
    const int after = ctx.NextPc = r.CallPc + 1;
    // The call may decode more: r is not read after it.
    const bool stepAfter = r.StepAfterCall;
    GASRunDecodedCall(ctx, r.CallNameKind, r.Text, r.CallPool, r.Integer);
    *actionsLeft = guard.ActionsLeft;
    // What follows the call runs as after a step, unless a with scope may
    // end there.
    const int pc = ctx.NextPc;
    *chain = !ctx.GetWithDepth() && (pc != after || stepAfter);
    return pc;
}

// The call by name decoded at pc, when one was; null otherwise (the loop
// decodes what has not been).
inline const GASDecodedRecord* DecodedCallAt(const GASDecodedCode& decoded, int pc)
{
    const uint32_t i = decoded.Index[size_t(pc)];
    if (!i || (i & GASDecodedCode::JumpEntry)) return nullptr;
    return decoded.Records[i - 1].CallRecords ? &decoded.Records[i - 1] : nullptr;
}

// A decoded Push at pc: a call by name, a fused step or the push itself. The
// offset to go on at, or -1 for the dispatch.
__attribute__((always_inline)) inline int RunDecodedPush(GASExecutionContext& ctx,
                                                         GASGlobalContext::ExecutionGuard& guard,
                                                         const GASDecodedRecord& r, int pc, int endPc,
                                                         uint64_t* actionsLeft)
{
    // The step for pc, or the step table's slot for it, which holds that
    // step only when its Pc says so.
    const GASFusedStep* step = nullptr;
    // The budget as the chain found it where the loop had counted the
    // first step's first action, which the step counts again: a step that
    // declines with the budget still there is the first, and its record goes
    // back to the loop counted. 0 (never left while code runs): the chain
    // begins with a call.
    uint64_t recounted = 0;
    // Most pushes are only themselves: one test for them.
    bool alone = !r.StartsRun;
    if (!alone) {
        // A push starts a step or a call, never both: a call's name is no
        // step's operand.
        if (r.StepIndex >= 0 && !ctx.GetWithDepth()) {
            step = &ctx.Decoded->StepList[size_t(r.StepIndex)];
            recounted = ++*actionsLeft;
        } else if (r.CallRecords && *actionsLeft >= r.CallRecords && r.CallPc < endPc &&
                   (!ctx.GetWithDepth() || ctx.GetWith(ctx.GetWithDepth() - 1).BlockEndPc > r.CallPc)) {
            // The scopes were trimmed as they would have been.
            bool chain;
            pc = RunDecodedCallRecords(ctx, guard, r, actionsLeft, &chain);
            if (!chain) return pc;
            step = &ctx.Decoded->StepAt(pc);
        } else {
            alone = true;
        }
    }
    if (alone) {
        if (const int pushed = DecodedPush(ctx, r)) return pushed > 0 ? r.Next : ctx.NextPc;
        return -1;
    }
    // Then the steps and calls by name from pc on, while one starts where
    // the last ended: they need no with scope's checks, as none can begin
    // inside them. Steps are run from one place, so that the loop holds a
    // single copy.
    for (;;) {
        // Slots not filled hold no offset: a step found is never of kind
        // None. A step past the execution's end declines.
        if (step->Pc != pc) [[unlikely]] {
            // A call: run here as the loop would run it, its first record
            // counted, when the budget covers all of its records. Cold, so
            // that loops of steps keep their state in registers rather than
            // around the call.
            if (pc >= endPc) return pc;
            const GASDecodedRecord* call = DecodedCallAt(*ctx.Decoded, pc);
            if (!call || *actionsLeft <= call->CallRecords || call->CallPc >= endPc) return pc;
            --*actionsLeft;
            bool chain;
            pc = RunDecodedCallRecords(ctx, guard, *call, actionsLeft, &chain);
            if (!chain) return pc;
            step = &ctx.Decoded->StepAt(pc);
            continue;
        }
        const FusedStep* follows;
        const int to = RunFusedStep(ctx, *step, endPc, actionsLeft, &follows);
        // A record whose own step declines (operands that are no numbers)
        // is read and run as any other.
        if (to < 0) {
            if (*actionsLeft != recounted) return pc;
            --*actionsLeft;
            return -1;
        }
        if (!follows) return to;
        pc = to;
        step = follows;
    }
}

// The Jump record at pc of code decoded, kept in the index by its
// destination, as the rule of Jump finds it; -1 for one that is cut short or
// leaves the block, which the loop reads and runs as any other.
__attribute__((noinline)) int DecodeJump(GASExecutionContext& ctx, int pc)
{
    GASActionRecord r;
    if (!GASReadActionRecord(ctx.Code, pc, ctx.DataSize, &r) || r.Next - pc < GASBranchRecordBytes) return -1;
    const int64_t to = BranchDestination(ctx.Code + GASActionRecord::OperandsAt(pc), r.Next);
    if (!GASOp::JumpStaysIn(to, ctx.DataSize)) return -1;
    ctx.Decoded->Index[size_t(pc)] = GASDecodedCode::JumpEntry | uint32_t(to);
    return int(to);
}

// Code that runs again: the Jump record at pc goes on at its destination
// without reading its bytes. The offset to go on at, or -1 for the dispatch.
__attribute__((always_inline)) inline int RunDecodedJump(GASExecutionContext& ctx, const GASDecodedCode& decoded,
                                                         int pc)
{
    const uint32_t entry = decoded.Index[size_t(pc)];
    if (entry & GASDecodedCode::JumpEntry) [[likely]]
        return int(entry & ~GASDecodedCode::JumpEntry);
    return DecodeJump(ctx, pc);
}

// Code that runs again is decoded: the Push record at pc run from its
// decoded form (the execution's), before the record is read. The offset to
// go on at, or -1 when the record is to be read and run as any other.
__attribute__((always_inline)) inline int RunDecodedPath(GASExecutionContext& ctx,
                                                         GASGlobalContext::ExecutionGuard& guard,
                                                         const GASDecodedCode& decoded, int pc, int endPc,
                                                         uint64_t* actionsLeft)
{
    return RunDecodedPush(ctx, guard, DecodedRecordAt(ctx, guard, decoded, pc, actionsLeft), pc, endPc, actionsLeft);
}

// An Add2 record of decoded code, counted by the loop: the stored sum
// (Add2, StoreRegister, Pop) that starts there run in its place. True when
// it ran (the execution goes on at NextPc); false, nothing done, for the
// record's own rule. Out of the loop, whose other records would pay for it
// there.
__attribute__((noinline)) bool RunStoredSum(GASExecutionContext& ctx)
{
    if (ctx.GetWithDepth()) return false;
    GASGlobalContext::ExecutionGuard& guard = ctx.Env->GetGC()->GetExecutionGuard();
    uint64_t actionsLeft = guard.ActionsLeft;
    const GASDecodedRecord& r = DecodedRecordAt(ctx, guard, *ctx.Decoded, ctx.Pc, &actionsLeft);
    guard.ActionsLeft = actionsLeft;
    if (r.StepIndex < 0) return false;
    const FusedStep& step = ctx.Decoded->StepList[size_t(r.StepIndex)];
    // Its three records counted here, the first one again; never the
    // budget's last action, never past the execution's end. Registers as a
    // counter's step finds them.
    if (step.Kind != FusedStep::TopStore || actionsLeft + 1 <= step.Actions || step.End > ctx.EndPc ||
        (ctx.GlobalRegs && !step.GlobalRegisters))
        return false;
    GASValue* run = ctx.OwnTopRun(2);
    GASValue* target;
    double a, b;
    if (!run || !GASOp::PlainNumber(run[0], &a) || !GASOp::PlainNumber(run[1], &b) ||
        !(target = FusedRegister(ctx, step.Target)))
        return false;
    // Numbers hold nothing: they go before the store, which may let go of a
    // value.
    if (!ctx.Env->DropWithinPage(2)) ctx.Pop(2);
    guard.ActionsLeft = actionsLeft + 1 - step.Actions;
    ctx.LastPc = step.LastPc;
    target->SetNumber(FusedArithmetic(step.Rule, a, b));
    ctx.NextPc = step.Next;
    return true;
}

}  // namespace
