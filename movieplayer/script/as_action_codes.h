#pragma once

// The action codes of the script format, in one table, and the types of a
// Push record's items: the interpreter's dispatch, the opcode handlers, the
// movie writer of tools/, log lines and tests all take their names from here.
// A code of 0x80 or more is followed by a 16-bit length and that many operand
// bytes (a record); a lower code is the one byte alone. Since: the first movie
// version whose format knows the code (later versions know it too); the
// dispatch itself looks at the code alone, whatever the version.
//
// Header only and free of other headers, so that tools/ can use it without
// linking the player.

#include <array>
#include <cstdint>
#include <cstring>

// X(name, code, since)
#define GAS_ACTION_CODES(X)     \
    X(End, 0x00, 1)             \
    X(NextFrame, 0x04, 3)       \
    X(PreviousFrame, 0x05, 3)   \
    X(Play, 0x06, 3)            \
    X(Stop, 0x07, 3)            \
    X(ToggleQuality, 0x08, 3)   \
    X(StopSounds, 0x09, 3)      \
    X(Add, 0x0A, 4)             \
    X(Subtract, 0x0B, 4)        \
    X(Multiply, 0x0C, 4)        \
    X(Divide, 0x0D, 4)          \
    X(Equals, 0x0E, 4)          \
    X(Less, 0x0F, 4)            \
    X(And, 0x10, 4)             \
    X(Or, 0x11, 4)              \
    X(Not, 0x12, 4)             \
    X(StringEquals, 0x13, 4)    \
    X(StringLength, 0x14, 4)    \
    X(StringExtract, 0x15, 4)   \
    X(Pop, 0x17, 4)             \
    X(ToInteger, 0x18, 4)       \
    X(GetVariable, 0x1C, 4)     \
    X(SetVariable, 0x1D, 4)     \
    X(SetTarget2, 0x20, 4)      \
    X(StringAdd, 0x21, 4)       \
    X(GetProperty, 0x22, 4)     \
    X(SetProperty, 0x23, 4)     \
    X(CloneSprite, 0x24, 4)     \
    X(RemoveSprite, 0x25, 4)    \
    X(Trace, 0x26, 4)           \
    X(StartDrag, 0x27, 4)       \
    X(EndDrag, 0x28, 4)         \
    X(StringLess, 0x29, 4)      \
    X(Throw, 0x2A, 7)           \
    X(CastOp, 0x2B, 7)          \
    X(ImplementsOp, 0x2C, 7)    \
    X(RandomNumber, 0x30, 4)    \
    X(MBStringLength, 0x31, 4)  \
    X(CharToAscii, 0x32, 4)     \
    X(AsciiToChar, 0x33, 4)     \
    X(GetTime, 0x34, 4)         \
    X(MBStringExtract, 0x35, 4) \
    X(MBCharToAscii, 0x36, 4)   \
    X(MBAsciiToChar, 0x37, 4)   \
    X(Delete, 0x3A, 5)          \
    X(Delete2, 0x3B, 5)         \
    X(DefineLocal, 0x3C, 5)     \
    X(CallFunction, 0x3D, 5)    \
    X(Return, 0x3E, 5)          \
    X(Modulo, 0x3F, 5)          \
    X(NewObject, 0x40, 5)       \
    X(DefineLocal2, 0x41, 5)    \
    X(InitArray, 0x42, 5)       \
    X(InitObject, 0x43, 5)      \
    X(TypeOf, 0x44, 5)          \
    X(TargetPath, 0x45, 5)      \
    X(Enumerate, 0x46, 5)       \
    X(Add2, 0x47, 5)            \
    X(Less2, 0x48, 5)           \
    X(Equals2, 0x49, 5)         \
    X(ToNumber, 0x4A, 5)        \
    X(ToString, 0x4B, 5)        \
    X(PushDuplicate, 0x4C, 5)   \
    X(StackSwap, 0x4D, 5)       \
    X(GetMember, 0x4E, 5)       \
    X(SetMember, 0x4F, 5)       \
    X(Increment, 0x50, 5)       \
    X(Decrement, 0x51, 5)       \
    X(CallMethod, 0x52, 5)      \
    X(NewMethod, 0x53, 5)       \
    X(InstanceOf, 0x54, 6)      \
    X(Enumerate2, 0x55, 6)      \
    X(BitAnd, 0x60, 5)          \
    X(BitOr, 0x61, 5)           \
    X(BitXor, 0x62, 5)          \
    X(BitLShift, 0x63, 5)       \
    X(BitRShift, 0x64, 5)       \
    X(BitURShift, 0x65, 5)      \
    X(StrictEquals, 0x66, 6)    \
    X(Greater, 0x67, 6)         \
    X(StringGreater, 0x68, 6)   \
    X(Extends, 0x69, 7)         \
    X(GotoFrame, 0x81, 3)       \
    X(GetURL, 0x83, 3)          \
    X(StoreRegister, 0x87, 5)   \
    X(ConstantPool, 0x88, 5)    \
    X(WaitForFrame, 0x8A, 3)    \
    X(SetTarget, 0x8B, 3)       \
    X(GoToLabel, 0x8C, 3)       \
    X(WaitForFrame2, 0x8D, 4)   \
    X(DefineFunction2, 0x8E, 7) \
    X(Try, 0x8F, 7)             \
    X(With, 0x94, 5)            \
    X(Push, 0x96, 4)            \
    X(Jump, 0x99, 4)            \
    X(GetURL2, 0x9A, 4)         \
    X(DefineFunction, 0x9B, 5)  \
    X(If, 0x9D, 4)              \
    X(Call, 0x9E, 4)            \
    X(GotoFrame2, 0x9F, 4)

enum class GASAction : uint8_t {
#define GAS_ACTION_ENUMERATOR(name, code, since) name = code,
    GAS_ACTION_CODES(GAS_ACTION_ENUMERATOR)
#undef GAS_ACTION_ENUMERATOR
};

// The types of a Push record's items, each written as its type byte and
// then the bytes of its value.
enum class GASPushItem : uint8_t {
    String = 0,      // bytes up to a zero byte
    Float = 1,       // IEEE single, little-endian
    Null = 2,        // no bytes
    Undefined = 3,   // no bytes
    Register = 4,    // the register's number, one byte
    Boolean = 5,     // one byte, zero for false
    Double = 6,      // IEEE double, its high 32 bits first, each half little-endian
    Integer = 7,     // 32 bits, little-endian
    Constant8 = 8,   // a constant pool index, one byte
    Constant16 = 9,  // a constant pool index, 16 bits little-endian
};

constexpr uint8_t GASPushItemByte(GASPushItem type)
{
    return uint8_t(type);
}

// The bytes of the items of fixed size, their type byte included.
constexpr unsigned GASPushItemTypeBytes = 1;
constexpr unsigned GASPushRegisterBytes = 2;
constexpr unsigned GASPushBooleanBytes = 2;
constexpr unsigned GASPushFloatBytes = 5;
constexpr unsigned GASPushDoubleBytes = 9;
constexpr unsigned GASPushIntegerBytes = 5;
constexpr unsigned GASPushConstant8Bytes = 2;
constexpr unsigned GASPushConstant16Bytes = 3;

// One Push item as it stands in a record.
struct GASPushItemAt {
    uint8_t Type = 0;    // the type byte, which may name no type
    unsigned Bytes = 0;  // the whole item, its type byte included
    // String: the text in the code, its zero left out.
    const char* Text = nullptr;
    unsigned TextLength = 0;
    double Number = 0;    // Float, Double
    int32_t Integer = 0;  // Integer; Boolean (0 or 1); Register; Constant8/16: the pool index

    bool Is(GASPushItem t) const { return Type == GASPushItemByte(t); }
};

// The little-endian 32 bits at p.
inline uint32_t GASCodeU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The one decoder of Push items: the item at p, of the left bytes that the
// record holds from there. False when it runs past them (a type byte alone
// still counts as read). A type the format does not name is its type byte
// alone.
inline bool GASDecodePushItem(const uint8_t* p, size_t left, GASPushItemAt* item)
{
    *item = GASPushItemAt();
    if (left < GASPushItemTypeBytes) return false;
    item->Type = p[0];
    item->Bytes = GASPushItemTypeBytes;
    unsigned bytes = GASPushItemTypeBytes;
    switch (GASPushItem(p[0])) {
    case GASPushItem::String: {
        const void* nul = left > 1 ? std::memchr(p + 1, 0, left - 1) : nullptr;
        if (!nul) return false;
        item->Text = reinterpret_cast<const char*>(p + 1);
        item->TextLength = unsigned(static_cast<const uint8_t*>(nul) - (p + 1));
        item->Bytes = item->TextLength + 2;
        return true;
    }
    case GASPushItem::Null:
    case GASPushItem::Undefined: return true;
    case GASPushItem::Register: bytes = GASPushRegisterBytes; break;
    case GASPushItem::Boolean: bytes = GASPushBooleanBytes; break;
    case GASPushItem::Float: bytes = GASPushFloatBytes; break;
    case GASPushItem::Double: bytes = GASPushDoubleBytes; break;
    case GASPushItem::Integer: bytes = GASPushIntegerBytes; break;
    case GASPushItem::Constant8: bytes = GASPushConstant8Bytes; break;
    case GASPushItem::Constant16: bytes = GASPushConstant16Bytes; break;
    default: return true;
    }
    if (left < bytes) return false;
    item->Bytes = bytes;
    const uint8_t* v = p + 1;
    switch (GASPushItem(p[0])) {
    case GASPushItem::Register:
    case GASPushItem::Constant8: item->Integer = v[0]; break;
    case GASPushItem::Boolean: item->Integer = v[0] != 0; break;
    case GASPushItem::Constant16: item->Integer = v[0] | (v[1] << 8); break;
    case GASPushItem::Integer: item->Integer = int32_t(GASCodeU32(v)); break;
    case GASPushItem::Float: {
        const uint32_t bits = GASCodeU32(v);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        item->Number = double(f);
        break;
    }
    default: {
        // The high half comes first, each half little-endian.
        const uint64_t bits = (uint64_t(GASCodeU32(v)) << 32) | GASCodeU32(v + 4);
        std::memcpy(&item->Number, &bits, sizeof item->Number);
        break;
    }
    }
    return true;
}

struct GASActionInfo {
    const char* Name;
    uint8_t Code;
    bool HasRecord;
    uint8_t Since;
};

// Codes from here on have a record.
constexpr uint8_t GASFirstRecordCode = 0x80;

constexpr bool GASActionHasRecord(uint8_t code)
{
    return code >= GASFirstRecordCode;
}

// A record's header: its code and the 16-bit length of its operands.
constexpr int GASRecordHeaderBytes = 3;
// A branch record (Jump, If): the header and a 16-bit offset.
constexpr int GASBranchRecordBytes = GASRecordHeaderBytes + 2;
// A With record: the header and the 16-bit size of its block.
constexpr int GASWithRecordBytes = GASRecordHeaderBytes + 2;

// One action as it stands in the code: its code, the count of its operand
// bytes and where the next action starts.
struct GASActionRecord {
    uint8_t Op = 0;
    unsigned Length = 0;
    int Next = 0;
    // Where its operands start, for the record at pc.
    static constexpr int OperandsAt(int pc) { return pc + GASRecordHeaderBytes; }
};

// The one reader of action records: the action at pc, in code of end bytes.
// False when pc is at or past the end or its record runs past it; Op is
// read even then, when pc is inside the code.
constexpr bool GASReadActionRecord(const uint8_t* code, int pc, int64_t end, GASActionRecord* rec)
{
    *rec = GASActionRecord();
    if (pc < 0 || pc >= end) return false;
    rec->Op = code[pc];
    rec->Length = 0;
    rec->Next = pc + 1;
    if (!GASActionHasRecord(rec->Op)) return true;
    if (end - pc < GASRecordHeaderBytes) return false;
    rec->Length = unsigned(code[pc + 1] | (code[pc + 2] << 8));
    rec->Next = GASActionRecord::OperandsAt(pc) + int(rec->Length);
    return rec->Next <= end;
}

inline constexpr GASActionInfo GASActionTable[] = {
#define GAS_ACTION_INFO(name, code, since) {#name, code, GASActionHasRecord(code), since},
    GAS_ACTION_CODES(GAS_ACTION_INFO)
#undef GAS_ACTION_INFO
};

namespace GASActionDetail {
// Each code's place in the table plus one; 0 for a code the format does not name.
constexpr std::array<uint8_t, 256> MakeIndex()
{
    std::array<uint8_t, 256> index{};
    uint8_t i = 0;
    for (const GASActionInfo& a : GASActionTable) index[a.Code] = ++i;
    return index;
}
inline constexpr std::array<uint8_t, 256> Index = MakeIndex();
static_assert(sizeof(GASActionTable) / sizeof(GASActionTable[0]) < 256, "the index holds a table of up to 255 codes");
}  // namespace GASActionDetail

// The table's entry for code; null when the format names no such code.
constexpr const GASActionInfo* GASFindAction(uint8_t code)
{
    const uint8_t i = GASActionDetail::Index[code];
    return i ? &GASActionTable[i - 1] : nullptr;
}

// The name of code, or "Unknown".
constexpr const char* GASActionName(uint8_t code)
{
    const GASActionInfo* a = GASFindAction(code);
    return a ? a->Name : "Unknown";
}
constexpr const char* GASActionName(GASAction code)
{
    return GASActionName(uint8_t(code));
}

constexpr uint8_t GASActionByte(GASAction code)
{
    return uint8_t(code);
}
