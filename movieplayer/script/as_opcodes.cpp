// The interpreter's loop (GASRunRecords) with its one switch over every
// action code, and the operand-stack codes it runs here: Push, the stack and
// register codes, arithmetic, comparisons, logic, bit operations, the string
// codes and conversions. Every record operand comes through GASRecordReader; operands
// missing from the stack read as undefined.

#include "movieplayer/script/as_opcodes.h"

#include <cmath>
#include <cstring>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_action_rules.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_instructions.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_string_manager.h"

// ---------------------------------------------------------------------------
// Record reader

bool GASRecordReader::Take(unsigned n)
{
    if (Failed || GetBytesLeft() < n) {
        Failed = true;
        return false;
    }
    return true;
}

bool GASRecordReader::ReadU8(uint8_t* out)
{
    if (!Take(1)) return false;
    *out = Code[At++];
    return true;
}

bool GASRecordReader::ReadU16(uint16_t* out)
{
    if (!Take(2)) return false;
    *out = uint16_t(Code[At] | (Code[At + 1] << 8));
    At += 2;
    return true;
}

bool GASRecordReader::ReadU32(uint32_t* out)
{
    if (!Take(4)) return false;
    *out = GASCodeU32(Code + At);
    At += 4;
    return true;
}

bool GASRecordReader::ReadString(const char** text, unsigned* length)
{
    if (Failed) return false;
    const unsigned left = GetBytesLeft();
    const void* nul = left ? std::memchr(Code + At, 0, left) : nullptr;
    if (!nul) {
        Failed = true;
        return false;
    }
    *text = reinterpret_cast<const char*>(Code + At);
    *length = unsigned(static_cast<const uint8_t*>(nul) - (Code + At));
    At += int(*length) + 1;
    return true;
}

bool GASInternCodeText(GASExecutionContext& ctx, const char* text, unsigned length, GASString* out)
{
    GASStringManager* strings = ctx.Env->GetGC()->GetStringManager();
    const unsigned failures = strings->GetAllocFailureCount();
    *out = ctx.Env->GetSC()->CreateCodeString(text, length);
    if (strings->GetAllocFailureCount() == failures) return true;
    ctx.Fail("no memory for a string of the code");
    return false;
}

namespace {

void OpPush(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    for (int at = ctx.OperandsAt(); at < ctx.NextPc;) {
        GASPushItemAt item;
        if (!GASDecodePushItem(ctx.Code + at, size_t(ctx.NextPc - at), &item)) {
            env->LogScriptError("Error: push item of type %u at %d runs past its record\n", unsigned(item.Type), at);
            ctx.StopAsAtEnd();
            return;
        }
        GASValue v;
        bool pushed = true;
        // Registers and pool entries are pushed by their own rules.
        switch (GASPushItem(item.Type)) {
        case GASPushItem::String: {
            // Code that runs again pushes the texts it interned once.
            GASString s = ctx.Env->GetSC()->GetEmptyString();
            if (!GASInternCodeText(ctx, item.Text, item.TextLength, &s)) return;
            pushed = ctx.Push(GASValue(s));
            break;
        }
        case GASPushItem::Float:
        case GASPushItem::Double: pushed = ctx.Push(GASValue(item.Number)); break;
        case GASPushItem::Null: v.SetNull(); pushed = ctx.Push(v); break;
        case GASPushItem::Undefined: pushed = ctx.Push(v); break;
        case GASPushItem::Register: pushed = GASOp::PushRegister(ctx, unsigned(item.Integer)); break;
        case GASPushItem::Boolean: pushed = ctx.Push(GASValue(item.Integer != 0)); break;
        case GASPushItem::Integer: v.SetInt(item.Integer); pushed = ctx.Push(v); break;
        case GASPushItem::Constant8:
        case GASPushItem::Constant16: pushed = GASOp::PushPoolEntry(ctx, unsigned(item.Integer)); break;
        default: break;  // only the type byte is consumed
        }
        if (!pushed) return;
        at += int(item.Bytes);
    }
}

// Two-operand codes: the result takes T1's place and T0 goes.
void OpBinaryResult(GASExecutionContext& ctx, const GASValue& result)
{
    ctx.Pop(1);
    ctx.SetTop(result);
}

GASString OpVersionedString(GASExecutionContext& ctx, const GASValue& v)
{
    return v.ToStringVersioned(ctx.Env, ctx.Version);
}

// Both operands as numbers, in the order the action converts them (a
// valueOf that traces shows it): the old add, multiply and less take the
// left one first, the old subtract, divide and equals and the modulo the
// right one.
enum class OpOrder { LeftFirst, RightFirst };

struct OpNumbers {
    OpNumbers(GASExecutionContext& ctx, OpOrder order) : OpNumbers(ctx, ctx.Top(1), ctx.Top(0), order) {}
    OpNumbers(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, OpOrder order)
    {
        if (order == OpOrder::LeftFirst) {
            Left = left.ToNumber(ctx.Env);
            Right = right.ToNumber(ctx.Env);
        } else {
            Right = right.ToNumber(ctx.Env);
            Left = left.ToNumber(ctx.Env);
        }
    }
    double Left, Right;
};

struct OpInts {
    OpInts(GASExecutionContext& ctx) : Right(ctx.Top(0).ToInt32(ctx.Env)), Left(ctx.Top(1).ToInt32(ctx.Env)) {}
    int32_t Right, Left;
};

// The versioned texts of both operands, the right one first.
struct OpTexts {
    OpTexts(GASExecutionContext& ctx)
        : Right(ctx.Top(0).ToStringVersioned(ctx.Env, ctx.Version)),
          Left(ctx.Top(1).ToStringVersioned(ctx.Env, ctx.Version))
    {
    }
    GASString Right, Left;
};

bool OpSameTypeClass(const GASValue& a, const GASValue& b)
{
    return a.GetType() == b.GetType() || (a.IsNumber() && b.IsNumber());
}

void OpStringExtract(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // Objects convert in the recorded order: count, index, text.
    const int count = ctx.Top(0).ToInt32(env);
    const int start = ctx.Top(1).ToInt32(env);
    const GASString text = OpVersionedString(ctx, ctx.Top(2));
    // The index is 1-based; start - 1 cannot overflow from INT_MIN.
    const int from = start > INT32_MIN ? start - 1 : start;
    const GASString result = text.SubstringOfLength(from, count);
    ctx.Pop(2);
    ctx.SetTop(GASValue(result));
}

void OpGetVariable(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const unsigned version = env->GetVersion();
    const GASString name = ctx.Top(0).ToString(env);
    GASValue v;
    GASValue owner;
    const bool found = ctx.GetVariable(name, &v, &owner);
    if (found && v.IsProperty()) {
        GASValue got;
        v.GetPropertyValue(env, owner.ToObjectInterface(env), &got);
        v = got;
    }
    // Version 4 code has no clip values: a clip's name or path reads as
    // nothing.
    if (version >= 1 && version <= 4 && v.IsCharacter()) v.SetUndefined();
    // From version 5 the number names read as their numbers until a script
    // stores something under them; version 4 knows them as plain names.
    if (!found && version >= 5) {
        static const struct {
            GASBuiltinType Name;
            double Value;
        } named[] = {{GASBuiltin_NaN, NAN}, {GASBuiltin_Infinity, INFINITY}, {GASBuiltin_minusInfinity, -INFINITY}};
        for (const auto& n : named) {
            const GASString builtin = env->GetBuiltin(n.Name);
            const GASStringNode* lower = name.GetLowercaseNode();
            const bool match = version > 6 ? name == builtin : lower && lower == builtin.GetLowercaseNode();
            if (match) {
                v.SetNumber(n.Value);
                break;
            }
        }
    }
    ctx.SetTop(v);
}

void OpSetVariable(GASExecutionContext& ctx, bool local)
{
    GASEnvironment* env = ctx.Env;
    const GASString name = ctx.Top(1).ToString(env);
    const GASValue value = ctx.Top(0);
    if (local)
        env->SetLocal(name, value);
    else
        ctx.SetVariable(name, value);  // a path that leads nowhere is logged there
    ctx.Pop(2);
    // A watcher or setter the store ran may have thrown: the try around the
    // store takes it.
    ctx.ExceptionCheck();
}

void OpTypeOf(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASValue& v = ctx.Top(0);
    GASBuiltinType name = GASBuiltin_undefined;
    switch (v.GetType()) {
    case GASValue::NULLTYPE: name = GASBuiltin_null; break;
    case GASValue::BOOLEAN: name = GASBuiltin_boolean; break;
    case GASValue::NUMBER:
    case GASValue::INTEGER: name = GASBuiltin_number; break;
    case GASValue::STRING: name = GASBuiltin_string; break;
    case GASValue::OBJECT: name = GASBuiltin_object; break;
    case GASValue::FUNCTION:
    case GASValue::FUNCTIONNAME: name = GASBuiltin_function; break;  // a built-in class not made yet
    case GASValue::CHARACTER: {
        GMvASCharacter* ch = v.ToASCharacter(env);
        name = !ch || ch->GetObjectType() == GASObjectInterface::Object_Sprite ? GASBuiltin_movieclip
                                                                               : GASBuiltin_object;
        break;
    }
    default: break;
    }
    ctx.SetTop(GASValue(env->GetBuiltin(name)));
}

void OpStackSwap(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // Only values of this execution move: a missing T1 reads undefined.
    const GASValue a = ctx.Top(1), b = ctx.Top(0);
    if (ctx.GetOwnValueCount() >= 2) {
        *env->StackAt(env->GetTopIndex() - 1) = b;
        *env->StackAt(env->GetTopIndex()) = a;
    } else {
        ctx.SetTop(a);
    }
}

// The legacy Add, Equals and Less are numeric whatever the operands hold.
template <class F>
void OpNumeric(GASExecutionContext& ctx, OpOrder order, F f)
{
    const OpNumbers n(ctx, order);
    OpBinaryResult(ctx, GASValue(f(n.Left, n.Right)));
}

template <class F>
void OpNumericTruth(GASExecutionContext& ctx, OpOrder order, F f)
{
    const OpNumbers n(ctx, order);
    OpBinaryResult(ctx, GASValue(f(n.Left, n.Right)));
}

// Bit operations: shifts count modulo 32 and are done on unsigned bits.
template <class F>
void OpBits(GASExecutionContext& ctx, F f)
{
    const OpInts n(ctx);
    OpBinaryResult(ctx, GASValue(int(f(n.Left, n.Right))));
}

// Whether v holds no reference: undefined, null, a Boolean or a number,
// whose conversions run no script.
inline bool HoldsNoReference(const GASValue& v)
{
    return v.GetType() <= GASValue::INTEGER;
}

// The codes whose rules live in as_action_rules.h, on the stack.
template <void (*Rule)(GASExecutionContext&, const GASValue&, const GASValue&, GASValue*)>
void OpBinaryRule(GASExecutionContext& ctx)
{
    // Operands of this execution's that hold nothing (a sum, a count): the
    // result takes the lower one's slot in place, the rule having read both
    // before it writes, and the top one goes.
    GASValue* run = ctx.OwnTopRun(2);
    if (run && HoldsNoReference(run[0]) && HoldsNoReference(run[1])) [[likely]] {
        Rule(ctx, run[0], run[1], &run[0]);
        ctx.Env->Drop(1);
        return;
    }
    GASValue result;
    Rule(ctx, ctx.Top(1), ctx.Top(0), &result);
    OpBinaryResult(ctx, result);
}

template <void (*Rule)(GASExecutionContext&, const GASValue&, GASValue*)>
void OpUnaryRule(GASExecutionContext& ctx)
{
    GASValue result;
    Rule(ctx, ctx.Top(0), &result);
    ctx.SetTop(std::move(result));
}

void OpDivide(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    if (ctx.Version < 5) {
        // Version 4 has no infinities: a division by zero gives this text.
        // A divisor that gives no number (an object) counts as zero; only a
        // number that is NaN divides to NaN.
        const OpNumbers n(ctx, OpOrder::RightFirst);
        if (n.Right != 0 && !(std::isnan(n.Right) && !ctx.Top(0).IsNumber())) {
            OpBinaryResult(ctx, GASValue(n.Left / n.Right));
            return;
        }
        GASString error = env->GetSC()->GetEmptyString();
        if (!GASInternCodeText(ctx, "#ERROR#", 7, &error)) return;
        OpBinaryResult(ctx, GASValue(error));
        return;
    }
    GASValue a = ctx.Top(1);
    a.Div(env, ctx.Top(0));
    OpBinaryResult(ctx, a);
}

void OpStrictEquals(GASExecutionContext& ctx)
{
    const GASValue& a = ctx.Top(1);
    const GASValue& b = ctx.Top(0);
    OpBinaryResult(ctx, GASValue(OpSameTypeClass(a, b) && a.IsEqual(ctx.Env, b)));
}

void OpModulo(GASExecutionContext& ctx)
{
    const OpNumbers n(ctx, OpOrder::RightFirst);
    OpBinaryResult(ctx, GASValue(n.Right == 0 ? double(NAN) : std::fmod(n.Left, n.Right)));
}

void OpBitURShift(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // The 32-bit result read back as a signed integer: -1 >>> 0 is -1.
    const unsigned s = unsigned(ctx.Top(0).ToInt32(env)) & 31;
    OpBinaryResult(ctx, GASValue(int(int32_t(ctx.Top(1).ToUInt32(env) >> s))));
}

void OpStringEquals(GASExecutionContext& ctx)
{
    const OpTexts t(ctx);
    OpBinaryResult(ctx, GASValue(t.Left == t.Right));
}

void OpStringAdd(GASExecutionContext& ctx)
{
    const OpTexts t(ctx);
    GASValue a(t.Left);
    a.StringConcat(ctx.Env, t.Right);
    OpBinaryResult(ctx, a);
}

// StringLess and StringGreater: only the former answers as its version writes truth.
void OpStringCompare(GASExecutionContext& ctx, bool less)
{
    const OpTexts t(ctx);
    const int c = GASCompareUtf16(t.Left, t.Right);
    OpBinaryResult(ctx, GASValue(less ? c < 0 : c > 0));
}

// From version 9 on the old string actions read and make 16-bit units as
// their multibyte forms do; before, they work on single bytes.
bool OpStringActionsUseUnits(const GASExecutionContext& ctx)
{
    return ctx.Version >= 9;
}

// The first character's code; one past U+FFFF reads as U+FFFD.
int OpFirstCharCode(const GASString& s)
{
    const char* p = s.ToCStr();
    const uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, p + s.GetSize());
    return int(c >= 0x10000 ? 0xFFFDu : c);
}

// A text of one 16-bit unit (its low 16 bits); 0 ends the text at once.
void OpUnitToChar(GASExecutionContext& ctx, uint32_t code)
{
    code &= 0xFFFF;
    const GASString empty = ctx.Env->GetSC()->GetEmptyString();
    ctx.SetTop(GASValue(code ? empty.AppendChar(code) : empty));
}

void OpCharToAscii(GASExecutionContext& ctx)
{
    const GASString s = ctx.Top(0).ToString(ctx.Env);
    if (OpStringActionsUseUnits(ctx)) {
        ctx.SetTop(GASValue(OpFirstCharCode(s)));
        return;
    }
    ctx.SetTop(GASValue(int(int8_t(uint8_t(s.ToCStr()[0])))));
}

void OpAsciiToChar(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    if (OpStringActionsUseUnits(ctx)) {
        OpUnitToChar(ctx, uint32_t(ctx.Top(0).ToInt32(env)));
        return;
    }
    // The byte as it stands: CharToAscii reads it back.
    const char byte = char(ctx.Top(0).ToInt32(env) & 0xFF);
    GASStringManager* strings = env->GetGC()->GetStringManager();
    const unsigned failures = strings->GetAllocFailureCount();
    const GASString s = env->GetSC()->CreateString(&byte, byte ? 1 : 0);
    if (strings->GetAllocFailureCount() != failures) {
        ctx.Fail("no memory for a string of the code");
        return;
    }
    ctx.SetTop(GASValue(s));
}

void OpMBCharToAscii(GASExecutionContext& ctx)
{
    ctx.SetTop(GASValue(OpFirstCharCode(OpVersionedString(ctx, ctx.Top(0)))));
}

void OpMBAsciiToChar(GASExecutionContext& ctx)
{
    OpUnitToChar(ctx, ctx.Top(0).ToUInt32(ctx.Env));
}

bool InFunction(const GASExecutionContext& ctx)
{
    return ctx.ExecType == GASActionBuffer::Exec_Function || ctx.ExecType == GASActionBuffer::Exec_Function2;
}

void OpDefineLocal(GASExecutionContext& ctx)
{
    if (InFunction(ctx)) return OpSetVariable(ctx, true);
    GASEnvironment* env = ctx.Env;
    const GASString name = ctx.Top(1).ToString(env);
    const GASValue value = ctx.Top(0);
    env->DefineTimelineVariable(name, value, ctx.GetWithScopes());
    ctx.Pop(2);
    ctx.ExceptionCheck();
}

void OpDefineLocal2(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASString name = ctx.Top(0).ToString(env);
    if (InFunction(ctx)) {
        env->DeclareLocal(name);
    } else if (GASEnvironment::IsPath(name)) {
        // On a timeline a path names a member, made undefined unless it exists.
        GASValue v;
        if (!ctx.GetVariable(name, &v, nullptr)) ctx.SetVariable(name, GASValue());
    }
    ctx.Pop(1);
}

}  // namespace

// The rules' operands that need converting (as_action_rules.h): converted
// in the action's order, then back to the rule as numbers.
namespace GASOp {

void AddConverted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    const OpNumbers n(ctx, left, right, OpOrder::LeftFirst);
    out->SetNumber(Sum(n.Left, n.Right));
}

void Add2Converted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    GASValue a = left;
    a.Add(ctx.Env, right);
    *out = std::move(a);
}

void SubtractConverted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    const OpNumbers n(ctx, left, right, OpOrder::RightFirst);
    out->SetNumber(Difference(n.Left, n.Right));
}

void Less2Converted(GASExecutionContext& ctx, const GASValue& left, const GASValue& right, GASValue* out)
{
    GASEnvironment* env = ctx.Env;
    // The left operand first. An object that gives no primitive is neither
    // less nor more than anything: false, and what is left is not converted.
    const GASValue pa = left.ToPrimitive(env, GASValue::HintToNumber);
    if (GASGivesNoPrimitive(pa)) {
        out->SetBool(false);
        return;
    }
    const GASValue pb = right.ToPrimitive(env, GASValue::HintToNumber);
    if (GASGivesNoPrimitive(pb)) {
        out->SetBool(false);
        return;
    }
    if (pa.IsString() && pb.IsString()) {
        out->SetBool(GASCompareUtf16(pa.ToString(env), pb.ToString(env)) < 0);
        return;
    }
    // From version 7 undefined is no number.
    const auto undefinedLike = [](const GASValue& v) { return v.IsUndefined() || v.GetType() == GASValue::UNSET; };
    if (env->GetVersion() >= 7 && (undefinedLike(pa) || undefinedLike(pb))) {
        out->SetUndefined();
        return;
    }
    const double x = pa.ToNumber(env);
    const double y = pb.ToNumber(env);
    LessOf(x, y, out);
}

void IncrementConverted(GASExecutionContext& ctx, const GASValue& v, GASValue* out)
{
    GASValue a = v;
    a.Add(ctx.Env, 1);
    *out = std::move(a);
}

void DecrementConverted(GASExecutionContext& ctx, const GASValue& v, GASValue* out)
{
    out->SetNumber(Decremented(v.ToNumber(ctx.Env)));
}

void NotConverted(GASExecutionContext& ctx, const GASValue& v, GASValue* out)
{
    const bool undefinedLike = v.IsUndefined() || v.GetType() == GASValue::UNSET;
    out->SetBool(undefinedLike ? true : !v.ToBool(ctx.Env));
}

}  // namespace GASOp

namespace {

__attribute__((noinline)) void LogRecordPastEnd(GASEnvironment* env, uint8_t op, int pc)
{
    env->LogScriptError("Error: %s action at %d runs past the end of its block\n", GASActionName(op), pc);
}

}  // namespace

// The loop, one switch over the instructions: an action code runs its
// record (at [ctx.Pc, ctx.NextPc)), the commonest taking their plain-number
// case in line (as_action_rules.h) and calling their converting function
// otherwise; the decoded kinds push their values and take runs of records
// as one, where their operands are numbers, and a run that declines runs
// its first record alone. The budget and the last action run are counted
// here for every instruction, by the actions it stands for.
//
// Starts a cache line: the loop's place against line boundaries then no
// longer moves with whatever code the linker puts before it, which moved
// the time of deep script calls (each nests an execution) by several percent.
__attribute__((aligned(64))) void GASRunRecords(GASExecutionContext& ctx, GASGlobalContext::ExecutionGuard& guard,
                                                int pc)
{
    using A = GASKind;
    const int endPc = ctx.EndPc;
    // Where there are global registers, a run that names a call's does not
    // fit.
    const uint32_t fitMask = ctx.GlobalRegs ? ~0u : ~GASInstruction::CallRegistersBit;
    // Code run once: each record read into it here.
    GASInstruction read;
    const GASInstruction* in;
    // Code that runs again: found again after a record or a call, which may
    // begin decoding or decode more.
    const GASDecodedCode* decoded;
    int runEnd;
    // A call's ReturnsTop, read before the call.
    uint8_t returnsTop;
    // ReturnTop's operands and rule, also where a call takes it.
    double left, right;
    uint8_t returnRule;
    for (;;) {
        decoded = ctx.Decoded;
        if (pc >= endPc) return;
        runEnd = ctx.TrimWithStack(pc, endPc);
        if (!decoded) goto undecoded;
    lookup:
        if (const uint32_t i = decoded->Index[size_t(pc)]) [[likely]] {
            in = decoded->At(i);
            goto fetched;
        }
    undecoded:
        // Counted before it is read or decoded (which interns its texts,
        // paid from the budget). The budget is kept in the guard, which
        // nested executions spend from too; the action that would spend its
        // last does not run.
        if (guard.ActionsLeft <= 1) [[unlikely]]
            goto spent;
        in = decoded ? DecodeInstructionAt(ctx, pc) : nullptr;
        if (!in) {
            // Code run once, or a record that could not be decoded.
            if (!ReadInstruction(ctx.Code, pc, ctx.DataSize, &read)) [[unlikely]] {
                LogRecordPastEnd(ctx.Env, ctx.Code[pc], pc);
                ctx.StopAsAtEnd();
                return;
            }
            in = &read;
        }
    fetched:
        // A run is taken as one where the budget covers it and one more and
        // it fits; else its first record runs alone.
        if (guard.ActionsLeft <= GASInstruction::MaxActions && guard.ActionsLeft <= in->Actions) [[unlikely]] {
            if (in->IsRun()) ++in;
            if (guard.ActionsLeft <= 1) goto spent;
        } else if ((in->End & fitMask) > uint32_t(runEnd)) [[unlikely]] {
            // A run past the execution's end (or a with scope's before it),
            // or that names a call's registers where there are none.
            ++in;
        }
        guard.ActionsLeft -= in->Actions;
        ctx.LastPc = in->LastPc;
        ctx.Pc = pc;
        ctx.NextPc = in->Next;
    dispatch:
        switch (in->Type) {
        // Control flow and exceptions.
        case A::End: ctx.StopAsAtEnd(); break;
        case A::Jump: GASOp::Jump(ctx); break;
        case A::If: GASOp::If(ctx); break;
        case A::Return: GASOp::Return(ctx); break;
        case A::With: GASOp::With(ctx); break;
        case A::Try: ctx.TryOpCode(); break;
        case A::Throw: ctx.ThrowOpCode(); break;

        // The stack, registers and the constant pool.
        case A::Push: OpPush(ctx); break;
        case A::Pop: GASOp::Pop(ctx); break;
        case A::PushDuplicate: ctx.Push(GASValue(ctx.Top(0))); break;
        case A::StackSwap: OpStackSwap(ctx); break;
        case A::StoreRegister: GASOp::StoreRegister(ctx); break;
        case A::ConstantPool: GASOp::ConstantPool(ctx); break;

        // Arithmetic, comparisons, logic.
        case A::Add: OpBinaryRule<GASOp::AddOf>(ctx); break;
        case A::Add2: OpBinaryRule<GASOp::Add2Of>(ctx); break;
        case A::Subtract: OpBinaryRule<GASOp::SubtractOf>(ctx); break;
        case A::Multiply: OpNumeric(ctx, OpOrder::LeftFirst, [](double a, double b) { return a * b; }); break;
        case A::Divide: OpDivide(ctx); break;
        case A::Modulo: OpModulo(ctx); break;
        case A::Increment: OpUnaryRule<GASOp::IncrementOf>(ctx); break;
        case A::Decrement: OpUnaryRule<GASOp::DecrementOf>(ctx); break;
        case A::Equals: OpNumericTruth(ctx, OpOrder::RightFirst, [](double a, double b) { return a == b; }); break;
        case A::Less: OpNumericTruth(ctx, OpOrder::LeftFirst, [](double a, double b) { return a < b; }); break;
        case A::Equals2: OpBinaryResult(ctx, GASValue(ctx.Top(1).IsEqual(ctx.Env, ctx.Top(0)))); break;
        case A::Less2: OpBinaryRule<GASOp::Less2Of>(ctx); break;
        case A::Greater: OpBinaryResult(ctx, ctx.Top(1).Compare(ctx.Env, ctx.Top(0), 1)); break;
        case A::StrictEquals: OpStrictEquals(ctx); break;
        case A::And: OpBinaryResult(ctx, GASValue(ctx.Top(1).ToBool(ctx.Env) && ctx.Top(0).ToBool(ctx.Env))); break;
        case A::Or: OpBinaryResult(ctx, GASValue(ctx.Top(1).ToBool(ctx.Env) || ctx.Top(0).ToBool(ctx.Env))); break;
        case A::Not: GASOp::Not(ctx); break;

        // Bit operations.
        case A::BitAnd: OpBits(ctx, [](int32_t a, int32_t b) { return a & b; }); break;
        case A::BitOr: OpBits(ctx, [](int32_t a, int32_t b) { return a | b; }); break;
        case A::BitXor: OpBits(ctx, [](int32_t a, int32_t b) { return a ^ b; }); break;
        case A::BitLShift:
            OpBits(ctx, [](int32_t a, int32_t b) { return int32_t(uint32_t(a) << (unsigned(b) & 31)); });
            break;
        case A::BitRShift: OpBits(ctx, [](int32_t a, int32_t b) { return a >> (unsigned(b) & 31); }); break;
        case A::BitURShift: OpBitURShift(ctx); break;

        // Strings.
        case A::StringEquals: OpStringEquals(ctx); break;
        case A::StringLength:
        case A::MBStringLength: ctx.SetTop(GASValue(int(OpVersionedString(ctx, ctx.Top(0)).GetLength()))); break;
        case A::StringExtract:
        case A::MBStringExtract: OpStringExtract(ctx); break;
        case A::StringAdd: OpStringAdd(ctx); break;
        case A::StringLess: OpStringCompare(ctx, true); break;
        case A::StringGreater: OpStringCompare(ctx, false); break;
        case A::CharToAscii: OpCharToAscii(ctx); break;
        case A::AsciiToChar: OpAsciiToChar(ctx); break;
        case A::MBCharToAscii: OpMBCharToAscii(ctx); break;
        case A::MBAsciiToChar: OpMBAsciiToChar(ctx); break;

        // Conversions.
        case A::ToInteger: ctx.SetTop(GASValue(int(ctx.Top(0).ToInt32(ctx.Env)))); break;
        case A::ToNumber: ctx.SetTop(GASValue(ctx.Top(0).ToNumber(ctx.Env))); break;
        case A::ToString: ctx.SetTop(GASValue(OpVersionedString(ctx, ctx.Top(0)))); break;
        case A::TypeOf: OpTypeOf(ctx); break;

        // Variables.
        case A::GetVariable: OpGetVariable(ctx); break;
        case A::SetVariable: OpSetVariable(ctx, false); break;
        case A::DefineLocal: OpDefineLocal(ctx); break;
        case A::DefineLocal2: OpDefineLocal2(ctx); break;

        // Calls and construction.
        case A::CallFunction: GASOp::CallFunction(ctx); break;
        case A::CallMethod: GASOp::CallMethod(ctx); break;
        case A::NewObject: GASOp::NewObject(ctx); break;
        case A::NewMethod: GASOp::NewMethod(ctx); break;
        case A::DefineFunction: GASOp::HostDefineFunction(ctx, false); break;
        case A::DefineFunction2: GASOp::HostDefineFunction(ctx, true); break;

        // Objects, members and literals.
        case A::GetMember: GASOp::HostGetMember(ctx); break;
        case A::SetMember: GASOp::HostSetMember(ctx); break;
        case A::Delete: GASOp::HostDelete(ctx, true); break;
        case A::Delete2: GASOp::HostDelete(ctx, false); break;
        case A::InitArray: GASOp::HostInitArray(ctx); break;
        case A::InitObject: GASOp::HostInitObject(ctx); break;
        case A::TargetPath: GASOp::HostTargetPath(ctx); break;
        case A::Enumerate:
        case A::Enumerate2: ctx.EnumerateOpCode(uint8_t(in->Type)); break;
        case A::InstanceOf: ctx.InstanceOfOpCode(); break;
        case A::Extends: ctx.ExtendsOpCode(); break;
        case A::ImplementsOp: ctx.ImplementsOpCode(); break;
        case A::CastOp: ctx.CastObjectOpCode(); break;

        // The timeline of the target.
        case A::NextFrame: GASOp::HostStepFrame(ctx, true); break;
        case A::PreviousFrame: GASOp::HostStepFrame(ctx, false); break;
        case A::Play: GASOp::HostSetPlayState(ctx, true); break;
        case A::Stop: GASOp::HostSetPlayState(ctx, false); break;
        case A::GotoFrame: GASOp::HostGotoFrame(ctx); break;
        case A::GotoFrame2: GASOp::HostGotoFrame2(ctx); break;
        case A::GoToLabel: GASOp::HostGotoLabel(ctx); break;
        case A::SetTarget: GASOp::HostSetTarget(ctx); break;
        case A::SetTarget2: GASOp::TimelineSetTarget2(ctx); break;
        case A::Call: GASOp::HostCall(ctx); break;
        case A::WaitForFrame:
        case A::WaitForFrame2: GASOp::TimelineWaitForFrame(ctx, uint8_t(in->Type)); break;
        case A::GetProperty: GASOp::TimelineGetProperty(ctx); break;
        case A::SetProperty: GASOp::TimelineSetProperty(ctx); break;
        case A::CloneSprite: GASOp::TimelineCloneSprite(ctx); break;
        case A::RemoveSprite: GASOp::TimelineRemoveSprite(ctx); break;
        case A::StartDrag: GASOp::TimelineStartDrag(ctx); break;
        case A::EndDrag: GASOp::TimelineEndDrag(ctx); break;
        case A::StopSounds: GASOp::TimelineStopSounds(ctx); break;

        // The host.
        case A::Trace: GASOp::HostTrace(ctx); break;
        case A::RandomNumber: GASOp::HostRandomNumber(ctx); break;
        case A::GetTime: ctx.Push(GASValue(double(ctx.Env->GetASTimerMs()))); break;
        case A::GetURL: GASOp::HostGetURL(ctx); break;
        case A::GetURL2: GASOp::HostGetURL2(ctx); break;

        // Codes the player knows but does nothing for, and codes the format
        // does not name (read as this one), are stepped over.
        case A::ToggleQuality: break;

        // Decoded pushes: NextPc is the next record; one that fails stops the
        // execution.
        case A::PushRegister: GASOp::PushDecodedItem(ctx, A::PushRegister, *in); goto following;
        case A::PushInteger: GASOp::PushDecodedItem(ctx, A::PushInteger, *in); goto following;
        case A::PushNumber: GASOp::PushDecodedItem(ctx, A::PushNumber, *in); goto following;
        case A::PushText: GASOp::PushDecodedItem(ctx, A::PushText, *in); goto following;
        case A::PushPoolEntry: GASOp::PushDecodedItem(ctx, A::PushPoolEntry, *in); goto following;
        case A::PushUndefined: GASOp::PushDecodedItem(ctx, A::PushUndefined, *in); goto following;
        case A::PushNull: GASOp::PushDecodedItem(ctx, A::PushNull, *in); goto following;
        case A::PushBoolean: GASOp::PushDecodedItem(ctx, A::PushBoolean, *in); goto following;
        case A::PushItems: PushItems(ctx, guard, *in); goto following;
        // NextPc is its destination.
        case A::JumpTo: goto following;

        // Runs of records, counted as their records; each checks first that its
        // operands are numbers, whose rules run no script.
        case A::Test: {
            double a, b;
            // NaN, whose Less2 is undefined, runs the records: If then tests a
            // plain Boolean.
            if (!RunNumber(ctx, *in, 0, &a) || !RunNumber(ctx, *in, 1, &b) ||
                std::isunordered(a, b))
                goto decline;
            bool test = GASOp::OrderedLess(a, b);
            if (in->Negate) test = GASOp::NotOf(test);
            if (GASOp::IfTaken(test)) ctx.NextPc = in->Branch;
            goto following;
        }
        case A::TestReturn: {
            // Test's rule, then ReturnRegister's where it does not branch;
            // counted as the records that run.
            double a, b;
            const GASValue* returned;
            if (!RunNumber(ctx, *in, 0, &a) || !RunNumber(ctx, *in, 1, &b) || std::isunordered(a, b) ||
                !(returned = RunRegister(ctx, in->Register)))
                goto decline;
            bool test = GASOp::OrderedLess(a, b);
            if (in->Negate) test = GASOp::NotOf(test);
            if (GASOp::IfTaken(test)) {
                // Push r and Return do not run.
                guard.ActionsLeft += 2;
                ctx.LastPc = in->Steps[0];
                ctx.NextPc = in->Branch;
            } else {
                GASOp::ReturnValue(ctx, *returned);
            }
            goto following;
        }
        case A::Counter: {
            double a;
            GASValue* target;
            if (!RunNumber(ctx, *in, 0, &a) || !(target = RunRegister(ctx, in->Register))) goto decline;
            target->SetNumber(in->Decrement ? GASOp::Decremented(a) : GASOp::Incremented(a));
            goto following;
        }
        case A::CounterTest: {
            // The counter's step as Counter takes it; then its loop's test,
            // where the test's operands are numbers: else the loop runs the
            // test where the Jump lands, counted then.
            double a, x, y;
            GASValue* const stepped = RunRegister(ctx, in->Rule);
            if (!stepped || !GASOp::PlainNumber(*stepped, &a)) goto decline;
            // Mostly i = i + 1: the register stepped is the one stored, and
            // the test then reads the number stored.
            GASValue* const target = in->Register == in->Rule ? stepped : RunRegister(ctx, in->Register);
            if (!target) goto decline;
            const double value = in->Decrement ? GASOp::Decremented(a) : GASOp::Incremented(a);
            target->SetNumber(value);
            const bool readsStored = in->IsRegister[0] && in->Registers[0] == in->Register;
            if ((readsStored ? (x = value, true) : RunNumber(ctx, *in, 0, &x)) && RunNumber(ctx, *in, 1, &y) &&
                !std::isunordered(x, y)) {
                bool test = GASOp::OrderedLess(x, y);
                if (in->Negate) test = GASOp::NotOf(test);
                if (GASOp::IfTaken(test)) ctx.NextPc = in->Branch;
            } else {
                guard.ActionsLeft += in->Actions - 5u;
                ctx.LastPc = in->Steps[1];
                ctx.NextPc = in->Steps[0];
            }
            goto following;
        }
        case A::Sum: {
            double a, b;
            if (!RunNumber(ctx, *in, 0, &a) || !RunNumber(ctx, *in, 1, &b)) goto decline;
            // Made before the push, which may call out.
            const double value = RunArithmetic(in->Rule, a, b);
            if (GASValue* slot = ctx.PushSlot()) {
                slot->SetNumber(value);
                goto following;
            }
            // As the first Push would have: the execution stopped there.
            guard.ActionsLeft += in->Actions - 1u;
            ctx.LastPc = in->Pc;
            goto following;
        }
        case A::ReturnRegister: {
            // The value goes to the result without the stack.
            const GASValue* reg = RunRegister(ctx, in->Register);
            if (!reg) goto decline;
            GASOp::ReturnValue(ctx, *reg);
            goto following;
        }
        case A::ReturnTop:
            if (!NumbersOnTop(ctx, &left, &right)) goto decline;
            returnRule = in->Rule;
        returnTop:
            GASOp::ReturnWith(ctx, [&](GASValue* out) { RunRule(returnRule, left, right, out); });
            // Numbers hold nothing: operands that start a page, which this
            // cannot drop, go with the rest of the execution's values.
            ctx.Env->DropWithinPage(2);
            goto following;
        case A::StoreTop: {
            double a, b;
            GASValue* target;
            if (!NumbersOnTop(ctx, &a, &b) || !(target = RunRegister(ctx, in->Register))) goto decline;
            // Numbers hold nothing: they go before the store, which may let go
            // of a value; no destruction.
            ctx.Env->DropNumbers(2);
            target->SetNumber(RunArithmetic(in->Rule, a, b));
            goto following;
        }
        case A::PushRecords: PushItems(ctx, guard, *in); goto following;
        case A::CallMethodByName: {
            // Run as its records where CallMethod would take its general path:
            // checked before anything is pushed. The count, the object and
            // the name are never pushed.
            const GASValue* reg = RunRegister(ctx, in->Register);
            GASObject* object = reg && reg->IsObject() ? reg->ToObject(ctx.Env) : nullptr;
            GASStringNode* name = in->NameInPool ? ctx.Buffer->FindDictString(unsigned(in->Pool)) : in->Text;
            if (!object || !name || !name->Size || !GASRunDecodedMethodCall(ctx, guard, *in, object, name))
                goto decline;
            break;
        }
        case A::Element: {
            // An array in a register and a number, as GetMember reads them:
            // nothing else (the general read may run script).
            const GASValue* reg = RunRegister(ctx, in->Registers[0]);
            GASObject* object = reg && reg->GetType() == GASValue::OBJECT ? reg->ToObject(ctx.Env) : nullptr;
            double n;
            if (!object || object->GetObjectType() != GASObjectInterface::Object_Array || !RunNumber(ctx, *in, 1, &n))
                goto decline;
            // Read into its slot, which a read that takes the general path
            // gives back undefined.
            if (GASValue* slot = ctx.PushSlot()) {
                if (!GASOp::ArrayElement(static_cast<GASArrayObject*>(object), n, slot)) {
                    ctx.Env->DropNumbers(1);
                    goto decline;
                }
            } else {
                // As the first Push would have: the execution stopped there.
                guard.ActionsLeft += in->Actions - 1u;
                ctx.LastPc = in->Pc;
            }
            goto following;
        }
        case A::CallByName:
            // Run as its CallFunction record; the count and the name are never
            // pushed.
            ctx.Pc = in->LastPc;
            returnsTop = in->ReturnsTop;
            GASRunDecodedCall(ctx, in->NameInPool, in->Text, in->Values[0], in->Values[1]);
            if (returnsTop) goto called;
            break;
        case A::CallOnSum: {
            // The sum pushed as Sum pushes it, then the call as CallByName
            // runs it, in one turn.
            double a, b;
            if (!RunNumber(ctx, *in, 0, &a) || !RunNumber(ctx, *in, 1, &b)) goto decline;
            GASValue* const slot = ctx.PushSlot();
            if (!slot) {
                // As the first Push would have: the execution stopped there.
                guard.ActionsLeft += in->Actions - 1u;
                ctx.LastPc = in->Pc;
                goto following;
            }
            slot->SetNumber(RunArithmetic(in->Rule, a, b));
            ctx.Pc = in->LastPc;
            returnsTop = in->ReturnsTop;
            GASRunDecodedCall(ctx, in->NameInPool, in->NameInPool ? nullptr : in->Text, in->NameInPool ? in->Pool : 0,
                              in->Branch);
            if (returnsTop) goto called;
            break;
        }
        // Instructions are read and decoded with named codes and kinds only, so
        // that the dispatch needs no range test.
        default: __builtin_unreachable();
        }
        // A record ran.
        pc = ctx.NextPc;
        continue;
    following:
        // A decoded kind ran, which decodes nothing.
        pc = ctx.NextPc;
        if (pc >= endPc) return;
        runEnd = ctx.TrimWithStack(pc, endPc);
        goto lookup;
    called : {
        // A call whose operation and Return follow (in is not read: the call
        // may have decoded more), taken as ReturnTop where the records would
        // run them next: the execution goes on, the budget covers them and
        // one more, they end inside it and before any scope does, and the
        // two on top are numbers. Else the loop comes to them.
        // Past the CallFunction, one byte; the operation and Return, one
        // byte each.
        const int at = ctx.Pc + 1;
        if (ctx.NextPc == at && guard.ActionsLeft > 2 && at + 2 <= runEnd && !ctx.Env->IsExceptionPending() &&
            NumbersOnTop(ctx, &left, &right)) {
            guard.ActionsLeft -= 2;
            ctx.Pc = at;
            ctx.LastPc = at + 1;
            ctx.NextPc = at + 2;
            returnRule = uint8_t(returnsTop - 1);
            goto returnTop;
        }
        pc = ctx.NextPc;
        continue;
    }
    decline:
        // A run whose operands are no numbers: its first record runs alone,
        // counted as one action.
        guard.ActionsLeft += in->Actions - 1u;
        ++in;
        ctx.LastPc = in->LastPc;
        ctx.NextPc = in->Next;
        goto dispatch;
    }
spent:
    ctx.LastPc = pc;
    GASBudgetSpent(ctx, guard);
}
