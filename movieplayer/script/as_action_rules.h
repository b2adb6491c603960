#pragma once

// The rules of the actions that loops, counters and calls compile to, each
// in one function. The loop's switch (as_opcodes.cpp) calls these for the
// records and for the runs of records it takes as one instruction
// (as_instructions.h), so a rule changes in one place. Each rule's case on
// plain numbers and Booleans is a function of its own, which the value's
// rule and the runs (holding their operands as numbers) both call;
// operands that need converting go out of line (as_opcodes.cpp), are
// converted in the action's order and come back to it as numbers.

#include <cmath>
#include <cstdint>

#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_opcodes.h"

namespace GASOp {

// Inline wherever a loop runs them: a call would cost more than the rule.
#define GAS_RULE __attribute__((always_inline)) inline

// A number as the value stands, without a conversion (none can run script).
GAS_RULE bool PlainNumber(const GASValue& v, double* x)
{
    // Numbers first: what the rules compute they store as numbers.
    if (v.GetType() == GASValue::NUMBER) [[likely]]
        *x = v.GetNumberRaw();
    else if (v.GetType() == GASValue::INTEGER)
        *x = double(v.GetIntRaw());
    else
        return false;
    return true;
}

// Operands that need converting (as_opcodes.cpp).
void AddConverted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out);
void Add2Converted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out);
void SubtractConverted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out);
void Less2Converted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out);
void IncrementConverted(GASExecutionContext& ctx, const GASValue& v, GASValue* out);
void DecrementConverted(GASExecutionContext& ctx, const GASValue& v, GASValue* out);
void NotConverted(GASExecutionContext& ctx, const GASValue& v, GASValue* out);

// The rules on numbers, where every operand ends up: the runs, which hold
// their operands as numbers, call these directly. The arithmetic gives
// the number its action stores.

// Add and Add2 of two numbers.
GAS_RULE double Sum(double x, double y)
{
    return x + y;
}

GAS_RULE double Difference(double x, double y)
{
    return x - y;
}

GAS_RULE double Incremented(double x)
{
    return x + 1.0;
}

GAS_RULE double Decremented(double x)
{
    return x - 1.0;
}

// Less2 of two numbers neither of which is NaN.
GAS_RULE bool OrderedLess(double x, double y)
{
    return x < y;
}

// Less2 of any two numbers: undefined where one is NaN.
GAS_RULE void LessOf(double x, double y, GASValue* out)
{
    if (std::isunordered(x, y))
        out->SetUndefined();
    else
        out->SetBool(OrderedLess(x, y));
}

// The operators: left is the lower operand (T1), right the top one (T0).
// out may be either operand; they are read before it is written.

// The old Add: numeric whatever the operands hold.
GAS_RULE void AddOf(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    double x, y;
    if (PlainNumber(left, &x) && PlainNumber(right, &y)) [[likely]]
        out->SetNumber(Sum(x, y));
    else
        AddConverted(ctx, left, right, out);
}

// Add2: a sum, or a concatenation where either operand gives a text.
GAS_RULE void Add2Of(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    double x, y;
    if (PlainNumber(left, &x) && PlainNumber(right, &y)) [[likely]]
        out->SetNumber(Sum(x, y));
    else
        Add2Converted(ctx, left, right, out);
}

GAS_RULE void SubtractOf(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    double x, y;
    if (PlainNumber(left, &x) && PlainNumber(right, &y)) [[likely]]
        out->SetNumber(Difference(x, y));
    else
        SubtractConverted(ctx, left, right, out);
}

GAS_RULE void Less2Of(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    double x, y;
    if (PlainNumber(left, &x) && PlainNumber(right, &y)) [[likely]]
        LessOf(x, y, out);
    else
        Less2Converted(ctx, left, right, out);
}

// Increment: a text gets "1" appended; anything else counts as a number.
GAS_RULE void IncrementOf(GASExecutionContext& ctx, const GASValue& v, GASValue* out)
{
    double x;
    if (PlainNumber(v, &x)) [[likely]]
        out->SetNumber(Incremented(x));
    else
        IncrementConverted(ctx, v, out);
}

GAS_RULE void DecrementOf(GASExecutionContext& ctx, const GASValue& v, GASValue* out)
{
    double x;
    if (PlainNumber(v, &x)) [[likely]]
        out->SetNumber(Decremented(x));
    else
        DecrementConverted(ctx, v, out);
}

// Not: a Boolean inverted; anything else by its truth (undefined gives true).
GAS_RULE bool NotOf(bool b)
{
    return !b;
}

GAS_RULE void NotOf(GASExecutionContext& ctx, const GASValue& v, GASValue* out)
{
    if (v.GetType() == GASValue::BOOLEAN) [[likely]]
        out->SetBool(NotOf(v.GetBoolRaw()));
    else
        NotConverted(ctx, v, out);
}

// Whether If takes its branch: on a Boolean, where it is true; on any other
// value, by its truth.
GAS_RULE bool IfTaken(bool b)
{
    return b;
}

GAS_RULE bool IfTaken(const GASExecutionContext& ctx, const GASValue& v)
{
    return v.GetType() == GASValue::BOOLEAN ? IfTaken(v.GetBoolRaw()) : v.ToBool(ctx.Env);
}

// A branch record's destination: its signed 16-bit offset from next.
GAS_RULE int64_t BranchDestination(const uint8_t* offset, int next)
{
    return int64_t(next) + int16_t(uint16_t(offset[0] | (offset[1] << 8)));
}

// Whether a Jump to `to` stays in a block of size bytes: one that leaves it
// (before it counts as past it) abandons the execution.
GAS_RULE bool JumpStaysIn(int64_t to, int64_t size)
{
    return to >= 0 && to < size;
}

// Where a taken If goes in a block of size bytes: past the end ends the
// block; false before its start, which abandons the execution.
GAS_RULE bool IfLandsAt(int64_t to, int64_t size, int* at)
{
    if (to < 0) return false;
    *at = to > size ? int(size) : int(to);
    return true;
}

// A branch out of the block: the execution ends, and a target that was
// invalid at entry is restored as a valid one.
GAS_RULE void LeaveBlock(GASExecutionContext& ctx)
{
    ctx.EndsOnInvalidTarget = false;
    ctx.StopAsAtEnd();
}

// The handlers, with the record at [ctx.Pc, ctx.NextPc).

GAS_RULE void Jump(GASExecutionContext& ctx)
{
    if (ctx.NextPc - ctx.Pc < GASBranchRecordBytes) [[unlikely]] {
        ctx.FailRecord("is too short for its offset");
        return;
    }
    const int64_t to = BranchDestination(ctx.Code + ctx.OperandsAt(), ctx.NextPc);
    if (!JumpStaysIn(to, ctx.DataSize)) [[unlikely]] {
        LeaveBlock(ctx);
        return;
    }
    // A loop: its records are worth decoding.
    if (to <= ctx.Pc) ctx.DecodeFromNowOn();
    ctx.NextPc = int(to);
}

GAS_RULE void If(GASExecutionContext& ctx)
{
    if (ctx.NextPc - ctx.Pc < GASBranchRecordBytes) [[unlikely]] {
        ctx.FailRecord("is too short for its offset");
        return;
    }
    const bool taken = IfTaken(ctx, ctx.Top(0));
    ctx.Pop(1);
    if (!taken) return;
    const int64_t to = BranchDestination(ctx.Code + ctx.OperandsAt(), ctx.NextPc);
    int at;
    if (!IfLandsAt(to, ctx.DataSize, &at)) [[unlikely]] {
        LeaveBlock(ctx);
        return;
    }
    if (to <= ctx.Pc) ctx.DecodeFromNowOn();
    ctx.NextPc = at;
}

// Return of a value: fill makes it as the result and the execution ends (a
// function body's way out). A value made for the result alone is made there.
template <class Fill>
GAS_RULE void ReturnWith(GASExecutionContext& ctx, Fill fill)
{
    if (ctx.Result) fill(ctx.Result);
    ctx.Returned = true;
    ctx.NextPc = ctx.EndPc;
}

GAS_RULE void ReturnValue(GASExecutionContext& ctx, const GASValue& value)
{
    ReturnWith(ctx, [&](GASValue* out) { *out = value; });
}

GAS_RULE void Return(GASExecutionContext& ctx)
{
    ReturnValue(ctx, ctx.Top(0));
    ctx.Pop(1);
}

GAS_RULE void Pop(GASExecutionContext& ctx)
{
    ctx.Pop(1);
}

GAS_RULE void StoreRegister(GASExecutionContext& ctx)
{
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    uint8_t n = 0;
    if (!r.ReadU8(&n)) [[unlikely]] {
        ctx.FailRecord("has no register number");
        return;
    }
    if (GASValue* reg = ctx.RegisterPtr(n)) *reg = ctx.Top(0);
}

GAS_RULE void Not(GASExecutionContext& ctx)
{
    GASValue result;
    NotOf(ctx, ctx.Top(0), &result);
    ctx.SetTop(std::move(result));
}

// Push items: a register (undefined for a number that names none) and a
// constant pool entry. False when the stack could not grow.
GAS_RULE bool PushRegister(GASExecutionContext& ctx, unsigned n)
{
    if (const GASValue* reg = ctx.RegisterPtr(n)) return ctx.Push(*reg);
    return ctx.Push(GASValue());
}

GAS_RULE bool PushPoolEntry(GASExecutionContext& ctx, unsigned index)
{
    if (GASStringNode* text = ctx.Buffer->FindDictString(index)) {
        GASValue* slot = ctx.PushSlot();
        if (slot) slot->SetStringNode(text);
        return slot != nullptr;
    }
    return ctx.Push(ctx.Buffer->GetDictEntry(ctx.Env->GetSC(), index));
}

// A decoded Push item of the push kind type (in's own, which the loop's
// switch passes as it knows it): false when the stack could not grow (the
// execution is stopped).
GAS_RULE bool PushDecodedItem(GASExecutionContext& ctx, GASInstruction::Kind type, const GASInstruction& in)
{
    using Kind = GASInstruction::Kind;
    if (type == Kind::PushRegister) return PushRegister(ctx, in.Register);
    if (type == Kind::PushPoolEntry) return PushPoolEntry(ctx, unsigned(in.Values[0]));
    GASValue* slot = ctx.PushSlot();
    if (!slot) return false;
    switch (type) {
    case Kind::PushInteger: slot->SetInt(in.Values[0]); break;
    case Kind::PushNumber: slot->SetNumber(in.Number); break;
    case Kind::PushText: slot->SetStringNode(in.Text); break;
    case Kind::PushNull: slot->SetNull(); break;
    case Kind::PushBoolean: slot->SetBool(in.Values[0] != 0); break;
    default: break;  // undefined
    }
    return true;
}

// The items of a decoded Push of several, of Push records, or of a method
// call's arguments (in's Items from Values[0], Values[1] of them), in order,
// until one cannot be pushed: the execution then stopped at that item's
// record, as the records one by one would have, the budget and the last
// action counted to it.
GAS_RULE bool PushDecodedItems(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard,
                               const GASInstruction& in)
{
    const GASInstruction* item = &ctx.Decoded->Items[size_t(in.Values[0])];
    for (int32_t n = in.Values[1]; n > 0; --n, ++item) {
        if (!PushDecodedItem(ctx, item->Type, *item)) [[unlikely]] {
            guard.ActionsLeft += in.Actions - item->Actions;
            ctx.LastPc = ctx.Pc = item->Pc;
            return false;
        }
    }
    return true;
}

}  // namespace GASOp

#undef GAS_RULE
