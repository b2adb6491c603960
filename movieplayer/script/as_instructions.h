#pragma once

// Instructions of the loop (GASInstruction): a record read on the fly for
// code run once, and for code that runs again its records decoded once,
// pushes with their values and runs of records (a loop's test, a counter's
// step, a sum, a return, a guard's test and return, a call by name, a call
// on a sum, an array's element) as one instruction each. A run
// calls the same rules as the records it stands for (as_action_rules.h),
// behind a check that keeps out operands whose conversion could run script;
// what scripts can see (results, the action budget, the last action run) is
// the same either way.
//
// Included by as_opcodes.cpp alone, the loop's file: its functions stay
// local so that they inline into the loop.

#include <new>
#include <vector>

#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_action_rules.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

using GASKind = GASInstruction::Kind;

// What the loop runs for every instruction is inline in it.
#define GAS_STEP __attribute__((always_inline))
using GASOp::BranchDestination;

// The record at pc as an instruction of its action code; false when it runs
// past the end of the code.
GAS_STEP inline bool ReadInstruction(const uint8_t* code, int pc, int64_t size, GASInstruction* in)
{
    GASActionRecord r;
    if (!GASReadActionRecord(code, pc, size, &r)) return false;
    // A code the format does not name does nothing, as ToggleQuality.
    in->Type = GASFindAction(r.Op) ? GASKind(r.Op) : GASKind::ToggleQuality;
    in->Actions = 1;
    in->Pc = in->LastPc = pc;
    in->Next = r.Next;
    // A record alone always fits.
    in->End = 0;
    return true;
}

// A run's arithmetic on two numbers.
GAS_STEP inline double RunArithmetic(uint8_t rule, double a, double b)
{
    return rule == GASInstruction::RuleDifference ? GASOp::Difference(a, b) : GASOp::Sum(a, b);
}

// A run's rule on two numbers into out.
GAS_STEP inline void RunRule(uint8_t rule, double a, double b, GASValue* out)
{
    if (rule == GASInstruction::RuleLess)
        GASOp::LessOf(a, b, out);
    else
        out->SetNumber(RunArithmetic(rule, a, b));
}

// The rule a run takes for the code op on two numbers; false for a code no
// run takes.
inline bool RunRuleOf(uint8_t op, uint8_t* rule)
{
    switch (GASAction(op)) {
    case GASAction::Add:
    case GASAction::Add2: *rule = GASInstruction::RuleSum; return true;
    case GASAction::Subtract: *rule = GASInstruction::RuleDifference; return true;
    case GASAction::Less2: *rule = GASInstruction::RuleLess; return true;
    default: return false;
    }
}

// Register and integer items of Push records from pc, as the operands of
// run: the first count of them, which must end a record. The result is the
// offset after them, or -1.
int DecodeRunPushes(const uint8_t* code, int pc, int end, GASInstruction* run, unsigned count, unsigned* records)
{
    unsigned n = 0;
    *records = 0;
    while (n < count) {
        GASActionRecord r;
        if (!GASReadActionRecord(code, pc, end, &r) || r.Op != GASActionByte(GASAction::Push)) return -1;
        ++*records;
        for (int at = GASActionRecord::OperandsAt(pc); at < r.Next; ++n) {
            GASPushItemAt item;
            if (n == count || n >= 2 || !GASDecodePushItem(code + at, size_t(r.Next - at), &item)) return -1;
            if (item.Is(GASPushItem::Register)) {
                run->IsRegister[n] = true;
                run->Registers[n] = uint8_t(item.Integer);
            } else if (item.Is(GASPushItem::Integer)) {
                run->IsRegister[n] = false;
                run->Values[n] = item.Integer;
            } else {
                return -1;
            }
            at += int(item.Bytes);
        }
        pc = r.Next;
    }
    return pc;
}

// The run of records that starts at pc, into run (of type End where none
// does), with every record inside the block. alone: no CounterTest, whose
// Test is decoded by a nested call.
void DecodeRunAt(const uint8_t* code, int pc, int64_t size, GASInstruction* run, bool alone = false)
{
    *run = GASInstruction();
    run->Actions = 1;
    run->Pc = pc;
    const int end = int(size);
    GASActionRecord r;
    if (pc < end && code[pc] != GASActionByte(GASAction::Push)) {
        // Add, Add2, Subtract or Less2, Return; Add2, StoreRegister, Pop.
        GASActionRecord after, pop;
        if (!RunRuleOf(code[pc], &run->Rule) || !GASReadActionRecord(code, pc + 1, end, &after)) return;
        if (after.Op == GASActionByte(GASAction::Return)) {
            run->Type = GASKind::ReturnTop;
            run->Actions = 2;
            run->LastPc = pc + 1;
            run->End = run->Next = after.Next;
            return;
        }
        if (code[pc] != GASActionByte(GASAction::Add2) || after.Op != GASActionByte(GASAction::StoreRegister) ||
            after.Length < 1 || !GASReadActionRecord(code, after.Next, end, &pop) ||
            pop.Op != GASActionByte(GASAction::Pop))
            return;
        run->Type = GASKind::StoreTop;
        run->Register = code[GASActionRecord::OperandsAt(pc + 1)];
        run->Actions = 3;
        run->LastPc = after.Next;
        run->End = run->Next = pop.Next;
        return;
    }
    unsigned records = 0;
    const int afterOne = DecodeRunPushes(code, pc, end, run, 1, &records);
    if (afterOne >= 0 && run->IsRegister[0] && GASReadActionRecord(code, afterOne, end, &r) &&
        r.Op == GASActionByte(GASAction::Return)) {
        run->Type = GASKind::ReturnRegister;
        run->Register = run->Registers[0];
        run->Actions = 2;
        run->LastPc = afterOne;
        run->End = run->Next = r.Next;
        return;
    }
    if (afterOne >= 0 && GASReadActionRecord(code, afterOne, end, &r) &&
        (r.Op == GASActionByte(GASAction::Increment) || r.Op == GASActionByte(GASAction::Decrement))) {
        GASActionRecord store, pop;
        if (!run->IsRegister[0]) return;
        if (!GASReadActionRecord(code, r.Next, end, &store) || store.Op != GASActionByte(GASAction::StoreRegister) ||
            store.Length < 1)
            return;
        if (!GASReadActionRecord(code, store.Next, end, &pop) || pop.Op != GASActionByte(GASAction::Pop)) return;
        run->Type = GASKind::Counter;
        run->Decrement = r.Op == GASActionByte(GASAction::Decrement);
        run->Register = code[GASActionRecord::OperandsAt(r.Next)];
        run->Actions = 4;
        run->LastPc = store.Next;
        run->End = run->Next = pop.Next;
        // The Jump back to the loop's test, when it stays inside the block.
        GASActionRecord jump;
        if (GASReadActionRecord(code, pop.Next, end, &jump) && jump.Op == GASActionByte(GASAction::Jump) &&
            jump.Next - pop.Next >= GASBranchRecordBytes) {
            const int64_t to = BranchDestination(code + GASActionRecord::OperandsAt(pop.Next), jump.Next);
            if (GASOp::JumpStaysIn(to, size)) {
                run->Actions = 5;
                run->LastPc = pop.Next;
                run->End = jump.Next;
                run->Next = int(to);
                // The loop's test where the Jump lands, taken in the same turn.
                GASInstruction test;
                if (!alone) DecodeRunAt(code, int(to), size, &test, true);
                if (!alone && test.Type == GASKind::Test) {
                    test.Type = GASKind::CounterTest;
                    test.Rule = run->Registers[0];
                    test.Register = run->Register;
                    test.Decrement = run->Decrement;
                    test.Actions = uint8_t(run->Actions + test.Actions);
                    test.Pc = run->Pc;
                    // Past the Jump and the test alike: where the Jump lands
                    // past the execution's end or a with block's, the records
                    // end the execution or drop the scope before the test.
                    if (run->End > test.End) test.End = run->End;
                    test.Steps[0] = int32_t(to);
                    test.Steps[1] = run->LastPc;
                    *run = test;
                }
            }
        }
        return;
    }
    const int at = DecodeRunPushes(code, pc, end, run, 2, &records);
    if (at < 0 || !GASReadActionRecord(code, at, end, &r)) return;
    if (r.Op == GASActionByte(GASAction::GetMember) && run->IsRegister[0]) {
        run->Type = GASKind::Element;
        run->Actions = uint8_t(records + 1);
        run->LastPc = at;
        run->End = run->Next = r.Next;
        return;
    }
    if (RunRuleOf(r.Op, &run->Rule) && run->Rule != GASInstruction::RuleLess) {
        run->Type = GASKind::Sum;
        run->Actions = uint8_t(records + 1);
        run->LastPc = at;
        run->End = run->Next = r.Next;
        return;
    }
    if (r.Op != GASActionByte(GASAction::Less2)) return;
    GASActionRecord branch;
    int branchPc = r.Next;
    if (!GASReadActionRecord(code, branchPc, end, &branch)) return;
    const bool negate = branch.Op == GASActionByte(GASAction::Not);
    if (negate) {
        branchPc = branch.Next;
        if (!GASReadActionRecord(code, branchPc, end, &branch)) return;
    }
    if (branch.Op != GASActionByte(GASAction::If) || branch.Next - branchPc < GASBranchRecordBytes) return;
    const int64_t to = BranchDestination(code + GASActionRecord::OperandsAt(branchPc), branch.Next);
    // A branch out of the block is left to the record's own rules.
    int lands;
    if (!GASOp::IfLandsAt(to, size, &lands)) return;
    run->Type = GASKind::Test;
    run->Negate = negate;
    run->Actions = uint8_t(records + (negate ? 3 : 2));
    run->LastPc = branchPc;
    run->End = run->Next = branch.Next;
    run->Branch = lands;
    // A guard: where it does not branch, a register returned.
    if (alone) return;
    GASInstruction returned;
    DecodeRunAt(code, run->Next, size, &returned, true);
    if (returned.Type != GASKind::ReturnRegister) return;
    run->Type = GASKind::TestReturn;
    run->Register = returned.Register;
    run->Steps[0] = run->LastPc;
    run->Actions = uint8_t(run->Actions + returned.Actions);
    run->LastPc = returned.LastPc;
    run->End = run->Next = returned.Next;
}

// The records of a call by name: Push count (an integer item first), the
// name (the rest of that record, or a Push record of its own) and
// CallFunction, all inside the block.
struct CallRecords {
    int32_t Count = 0;
    int NameAt = 0;  // the name's bytes, [NameAt, NameEnd)
    int NameEnd = 0;
    int CallPc = 0;
    unsigned Records = 0;  // CallFunction's included
};

bool MatchCallAt(const uint8_t* code, int pc, int64_t size, CallRecords* call)
{
    GASActionRecord push;
    if (!GASReadActionRecord(code, pc, size, &push) || push.Op != GASActionByte(GASAction::Push)) return false;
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
        if (!GASReadActionRecord(code, push.Next, size, &name) || name.Op != GASActionByte(GASAction::Push))
            return false;
        call->NameAt = GASActionRecord::OperandsAt(push.Next);
        call->NameEnd = call->CallPc = name.Next;
        call->Records = 3;
    }
    return call->CallPc < size && code[call->CallPc] == GASActionByte(GASAction::CallFunction);
}

// Whether the n bytes at p hold exactly one Push item, into item.
inline bool OnePushItem(const uint8_t* p, size_t n, GASPushItemAt* item)
{
    return GASDecodePushItem(p, n, item) && item->Bytes == n;
}

// A text item interned now and held by the decoded code; null when there is
// no memory for it.
GASStringNode* DecodeText(GASExecutionContext& ctx, GASDecodedCode& decoded, const GASPushItemAt& item)
{
    GASStringManager* strings = ctx.Env->GetGC()->GetStringManager();
    const unsigned failures = strings->GetAllocFailureCount();
    GASString text = ctx.Env->GetSC()->CreateCodeString(item.Text, item.TextLength);
    if (strings->GetAllocFailureCount() != failures) return nullptr;
    decoded.Texts.push_back(text);
    return text.GetNode();
}

// One Push item as the instruction that pushes it; false for an item of a
// type the format does not name, or a text without memory (the record is
// then read and run as any other, which says so).
bool DecodePushItem(GASExecutionContext& ctx, GASDecodedCode& decoded, const GASPushItemAt& item,
                    GASInstruction* in)
{
    switch (GASPushItem(item.Type)) {
    case GASPushItem::Register:
        in->Type = GASKind::PushRegister;
        in->Register = uint8_t(item.Integer);
        return true;
    case GASPushItem::Integer: in->Type = GASKind::PushInteger; in->Values[0] = item.Integer; return true;
    case GASPushItem::Float:
    case GASPushItem::Double: in->Type = GASKind::PushNumber; in->Number = item.Number; return true;
    case GASPushItem::Null: in->Type = GASKind::PushNull; return true;
    case GASPushItem::Undefined: in->Type = GASKind::PushUndefined; return true;
    case GASPushItem::Boolean: in->Type = GASKind::PushBoolean; in->Values[0] = item.Integer; return true;
    case GASPushItem::Constant8:
    case GASPushItem::Constant16: in->Type = GASKind::PushPoolEntry; in->Values[0] = item.Integer; return true;
    case GASPushItem::String:
        in->Type = GASKind::PushText;
        return (in->Text = DecodeText(ctx, decoded, item)) != nullptr;
    default: return false;
    }
}

// The items of the Push record in into it: one item as its own kind, more
// as PushItems, stored in the code's Items. in stays a Push record where an
// item cannot be decoded.
void DecodePush(GASExecutionContext& ctx, GASDecodedCode& decoded, GASInstruction* in)
{
    const size_t first = decoded.Items.size();
    for (int at = GASActionRecord::OperandsAt(in->Pc); at < in->Next;) {
        GASPushItemAt item;
        GASInstruction one = *in;
        if (!GASDecodePushItem(ctx.Code + at, size_t(in->Next - at), &item) ||
            !DecodePushItem(ctx, decoded, item, &one)) {
            decoded.Items.resize(first);
            return;
        }
        decoded.Items.push_back(one);
        at += int(item.Bytes);
    }
    const size_t count = decoded.Items.size() - first;
    if (count == 1) {
        *in = decoded.Items[first];
        decoded.Items.pop_back();
    } else if (count > 1) {
        in->Type = GASKind::PushItems;
        in->Values[0] = int32_t(first);
        in->Values[1] = int32_t(count);
    }
}

// Whether the Push record in holds only items that PushRecords takes: each
// of a type the format names, none a text.
inline bool PlainPushItems(const uint8_t* code, const GASInstruction& in)
{
    GASPushItemAt item;
    for (int at = GASActionRecord::OperandsAt(in.Pc); at < in.Next; at += int(item.Bytes))
        if (!GASDecodePushItem(code + at, size_t(in.Next - at), &item) || item.Is(GASPushItem::String)) return false;
    return true;
}

// The Push records from pc on, up to the first that starts another run, as
// one run of their items, into run; false (run untouched) for fewer than
// two, which the records' own instructions run as well.
bool DecodePushRecords(GASExecutionContext& ctx, GASDecodedCode& decoded, int pc, GASInstruction* run)
{
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    const size_t first = decoded.Items.size();
    unsigned records = 0;
    int at = pc, last = pc;
    while (records < GASInstruction::MaxActions) {
        GASInstruction record = GASInstruction();
        if (!ReadInstruction(code, at, size, &record) || record.Type != GASKind::Push) break;
        if (records) {
            GASInstruction other;
            CallRecords call;
            DecodeRunAt(code, at, size, &other);
            if (other.Type != GASKind::End || MatchCallAt(code, at, size, &call)) break;
        }
        // Texts are interned, and paid from the budget, as their own record
        // first runs: a record with one ends the run.
        if (!PlainPushItems(code, record)) break;
        const size_t before = decoded.Items.size();
        DecodePush(ctx, decoded, &record);
        // A record of no items, or of one that cannot be decoded, ends it.
        if (record.Type == GASKind::Push) break;
        ++records;
        if (record.Type != GASKind::PushItems) decoded.Items.push_back(record);
        for (size_t i = before; i < decoded.Items.size(); ++i) decoded.Items[i].Actions = uint8_t(records);
        last = at;
        at = record.Next;
    }
    if (records < 2) {
        decoded.Items.resize(first);
        return false;
    }
    GASInstruction in = GASInstruction();
    in.Type = GASKind::PushRecords;
    in.Actions = uint8_t(records);
    in.Pc = pc;
    in.LastPc = last;
    in.End = in.Next = at;
    in.Values[0] = int32_t(first);
    in.Values[1] = int32_t(decoded.Items.size() - first);
    *run = in;
    return true;
}

// The records of a method call by name from pc: Push records and
// CallMethod, all inside the block, the last three items the count (an
// integer), the object (a register) and the name (a pool entry or a text),
// the items before them, none a text, the arguments. Into run, its
// arguments stored in the code's Items; false (run untouched) where none
// starts there or an item cannot be decoded.
bool DecodeMethodCallAt(GASExecutionContext& ctx, GASDecodedCode& decoded, int pc, GASInstruction* run)
{
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    // The operands: the last three items seen, by their count mod 3.
    GASPushItemAt last[3];
    unsigned items = 0, records = 0;
    bool argumentText = false;
    GASActionRecord r;
    int callPc = pc;
    for (;; callPc = r.Next) {
        if (!GASReadActionRecord(code, callPc, size, &r)) return false;
        if (r.Op != GASActionByte(GASAction::Push)) break;
        const int at = callPc;
        // Its records and CallMethod are counted in a byte.
        if (++records == GASInstruction::MaxActions) return false;
        GASPushItemAt item;
        for (int i = GASActionRecord::OperandsAt(at); i < r.Next; i += int(item.Bytes)) {
            if (!GASDecodePushItem(code + i, size_t(r.Next - i), &item)) return false;
            // The item three back is an argument now.
            if (items >= 3 && last[items % 3].Is(GASPushItem::String)) argumentText = true;
            last[items++ % 3] = item;
        }
    }
    if (r.Op != GASActionByte(GASAction::CallMethod) || items < 3 || argumentText) return false;
    const GASPushItemAt& count = last[(items - 3) % 3];
    const GASPushItemAt& object = last[(items - 2) % 3];
    const GASPushItemAt& name = last[(items - 1) % 3];
    if (!count.Is(GASPushItem::Integer) || !object.Is(GASPushItem::Register)) return false;
    GASInstruction in = GASInstruction();
    if (name.Is(GASPushItem::Constant8) || name.Is(GASPushItem::Constant16)) {
        in.NameInPool = true;
        in.Pool = name.Integer;
    } else if (!name.Is(GASPushItem::String)) {
        return false;
    }
    // The arguments, as their records push them.
    const size_t first = decoded.Items.size();
    const unsigned arguments = items - 3;
    unsigned n = 0, record = 0;
    GASActionRecord a;
    for (int at = pc; n < arguments; at = a.Next) {
        GASReadActionRecord(code, at, size, &a);
        ++record;
        GASPushItemAt item;
        for (int i = GASActionRecord::OperandsAt(at); i < a.Next && n < arguments; i += int(item.Bytes), ++n) {
            GASInstruction one = GASInstruction();
            one.Pc = one.LastPc = at;
            one.Actions = uint8_t(record);
            GASDecodePushItem(code + i, size_t(a.Next - i), &item);
            if (!DecodePushItem(ctx, decoded, item, &one)) {
                decoded.Items.resize(first);
                return false;
            }
            decoded.Items.push_back(one);
        }
    }
    if (!in.NameInPool && !(in.Text = DecodeText(ctx, decoded, name))) {
        decoded.Items.resize(first);
        return false;
    }
    in.Type = GASKind::CallMethodByName;
    in.Actions = uint8_t(records + 1);
    in.Register = uint8_t(object.Integer);
    in.Branch = count.Integer;
    in.Values[0] = int32_t(first);
    in.Values[1] = int32_t(arguments);
    in.Pc = pc;
    in.LastPc = callPc;
    in.End = in.Next = r.Next;
    // A Pop that drops the result is taken with the call.
    if (in.Actions < GASInstruction::MaxActions && r.Next < size && code[r.Next] == GASActionByte(GASAction::Pop)) {
        in.DropsResult = true;
        ++in.Actions;
        in.LastPc = r.Next;
        in.End = in.Next = r.Next + 1;
    }
    *run = in;
    return true;
}

// A call by name starting at the Push record at pc, into run; false (run
// untouched) when none starts there or its name cannot be decoded.
bool DecodeCallAt(GASExecutionContext& ctx, GASDecodedCode& decoded, int pc, GASInstruction* run)
{
    CallRecords call;
    if (!MatchCallAt(ctx.Code, pc, ctx.DataSize, &call)) return false;
    GASPushItemAt name;
    if (!OnePushItem(ctx.Code + call.NameAt, size_t(call.NameEnd - call.NameAt), &name)) return false;
    GASInstruction in = GASInstruction();
    if (name.Is(GASPushItem::Constant8) || name.Is(GASPushItem::Constant16)) {
        in.NameInPool = true;
        in.Values[0] = name.Integer;
    } else if (!name.Is(GASPushItem::String) || !(in.Text = DecodeText(ctx, decoded, name))) {
        return false;
    }
    in.Type = GASKind::CallByName;
    in.Values[1] = call.Count;
    in.Actions = uint8_t(call.Records);
    in.Pc = pc;
    in.LastPc = call.CallPc;
    in.End = in.Next = call.CallPc + 1;
    // An operation on the result and Return right after: the ReturnTop
    // that starts there.
    GASInstruction returned;
    DecodeRunAt(ctx.Code, in.Next, ctx.DataSize, &returned, true);
    if (returned.Type == GASKind::ReturnTop) in.ReturnsTop = uint8_t(returned.Rule + 1);
    *run = in;
    return true;
}

// The Sum sum followed by a call by name, all inside the block, as one
// instruction: the sum is the call's last argument, as f(n - 1) pushes it.
// False (sum untouched) where no call follows or its name cannot be decoded.
bool DecodeCallOnSum(GASExecutionContext& ctx, GASDecodedCode& decoded, GASInstruction* sum)
{
    GASInstruction call;
    if (!DecodeCallAt(ctx, decoded, sum->Next, &call)) return false;
    sum->Type = GASKind::CallOnSum;
    sum->NameInPool = call.NameInPool;
    if (call.NameInPool)
        sum->Pool = call.Values[0];
    else
        sum->Text = call.Text;
    sum->Branch = call.Values[1];
    sum->ReturnsTop = call.ReturnsTop;
    // At most five records and three.
    sum->Actions = uint8_t(sum->Actions + call.Actions);
    sum->LastPc = call.LastPc;
    sum->End = sum->Next = call.Next;
    return true;
}

// Whether the run names a register past the four global ones, which only a
// call's registers hold.
inline bool NamesCallRegisters(const GASInstruction& run)
{
    const auto local = [](unsigned n) { return n >= GASEnvironment::NumGlobalRegisters; };
    for (unsigned i = 0; i < 2; ++i)
        if (run.IsRegister[i] && local(run.Registers[i])) return true;
    switch (run.Type) {
    case GASKind::Counter:
    case GASKind::StoreTop:
    case GASKind::TestReturn:
    case GASKind::CallMethodByName: return local(run.Register);
    case GASKind::CounterTest: return local(run.Register) || local(run.Rule);
    default: return false;
    }
}

// The record at pc decoded into the block's instructions, a run that starts
// there first; null when it runs past the block (the loop reports that) or
// without memory. Decoding interns the record's texts, which the budget
// pays for.
__attribute__((noinline)) const GASInstruction* DecodeInstructionAt(GASExecutionContext& ctx, int pc)
{
    GASDecodedCode& decoded = *ctx.Decoded;
    const uint8_t* code = ctx.Code;
    const int64_t size = ctx.DataSize;
    GASInstruction alone = GASInstruction();
    if (!ReadInstruction(code, pc, size, &alone)) return nullptr;
    // A run is stored first, then its first record alone.
    const size_t first = decoded.Instructions.size();
    if (first + 2 > GASDecodedCode::MaxInstructions) return nullptr;
    try {
        GASInstruction run;
        DecodeRunAt(code, pc, size, &run);
        if (run.Type == GASKind::Sum) DecodeCallOnSum(ctx, decoded, &run);
        if (alone.Type == GASKind::Push) {
            DecodePush(ctx, decoded, &alone);
            if (run.Type == GASKind::End && !DecodeCallAt(ctx, decoded, pc, &run) &&
                !DecodeMethodCallAt(ctx, decoded, pc, &run))
                DecodePushRecords(ctx, decoded, pc, &run);
        } else if (alone.Type == GASKind::Jump && alone.Next - pc >= GASBranchRecordBytes) {
            const int64_t to = BranchDestination(code + GASActionRecord::OperandsAt(pc), alone.Next);
            if (GASOp::JumpStaysIn(to, size)) {
                alone.Type = GASKind::JumpTo;
                alone.Next = int(to);
            }
        }
        if (run.Type != GASKind::End) {
            if (NamesCallRegisters(run)) run.End |= GASInstruction::CallRegistersBit;
            decoded.Instructions.push_back(run);
        }
        decoded.Instructions.push_back(alone);
    } catch (const std::bad_alloc&) {
        decoded.Instructions.resize(first);
        return nullptr;
    }
    decoded.Index[size_t(pc)] = uint32_t((first + 1) * sizeof(GASInstruction));
    return &decoded.Instructions[first];
}

// Register n for a run: global registers were checked when it was decoded.
GAS_STEP inline GASValue* RunRegister(GASExecutionContext& ctx, unsigned n)
{
    // A call's registers taken in place first (never beside global ones):
    // the body of a call that runs most.
    if (ctx.StackRegisters) return n < ctx.LocalRegisterCount ? ctx.StackRegisters - 1 - n : nullptr;
    return ctx.GlobalRegs ? &ctx.GlobalRegs[n] : ctx.FindLocalRegister(n);
}

// A run's operand i as a number: the check of every run.
GAS_STEP inline bool RunNumber(GASExecutionContext& ctx, const GASInstruction& in, unsigned i, double* out)
{
    if (!in.IsRegister[i]) {
        *out = double(in.Values[i]);
        return true;
    }
    const GASValue* reg = RunRegister(ctx, in.Registers[i]);
    return reg && GASOp::PlainNumber(*reg, out);
}

// PushDecodedItems out of the loop, for PushItems and PushRecords.
__attribute__((noinline)) bool PushItems(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard,
                                         const GASInstruction& in)
{
    return GASOp::PushDecodedItems(ctx, guard, in);
}

// The two values on top as numbers, when both are this execution's and are
// numbers (whose rules run no script); null otherwise.
GAS_STEP inline GASValue* NumbersOnTop(GASExecutionContext& ctx, double* a, double* b)
{
    GASValue* run = ctx.OwnTopRun(2);
    if (!run || !GASOp::PlainNumber(run[0], a) || !GASOp::PlainNumber(run[1], b)) return nullptr;
    return run;
}

}  // namespace

#undef GAS_STEP
