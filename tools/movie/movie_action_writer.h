#pragma once

// Assembles blocks of script byte code for tests and fuzz seeds: short and
// long action records, the typed items of Push, constant pools, branches to
// labels, With and Try blocks and the two function definitions with their
// body sizes. It only writes bytes; nothing is checked for meaning, so
// hostile blocks can be built as easily as sound ones (Raw, Record with any
// operands).

#include <cstdint>
#include <string>
#include <vector>

#include "movieplayer/script/as_action_codes.h"

namespace moviewriter {

// One typed item of a Push record: its type byte and the bytes after it.
struct PushItem {
    uint8_t type = GASPushItemByte(GASPushItem::Undefined);
    std::vector<uint8_t> bytes;

    static PushItem String(const std::string& s);  // bytes and a zero byte
    static PushItem Float(float f);                // IEEE single, little-endian
    static PushItem Null();
    static PushItem Undefined();
    static PushItem Register(uint8_t r);
    static PushItem Bool(bool b);
    static PushItem Double(double d);  // high 32 bits first, each half little-endian
    static PushItem Int(int32_t i);
    static PushItem Constant8(uint8_t index);
    static PushItem Constant16(uint16_t index);
    // Any type byte followed by any bytes (unknown types, cut items).
    static PushItem Other(uint8_t type, std::vector<uint8_t> bytes = {});
};

class ActionWriter {
public:
    using Label = int;

    // Codes by name come from the player's table of action codes (GASAction).

    // A label not yet placed; Bind places it at the current offset.
    Label NewLabel();
    void Bind(Label label);
    // A new label placed here.
    Label Here();
    size_t Size() const { return bytes_.size(); }

    // A one-byte record (codes below 0x80; any code is written as given).
    void Op(uint8_t code);
    void Op(GASAction code) { Op(uint8_t(code)); }
    // A long record: code, the operands' length and the operands.
    void Record(uint8_t code, const std::vector<uint8_t>& operands);
    void Record(GASAction code, const std::vector<uint8_t>& operands) { Record(uint8_t(code), operands); }
    // The same with any length field (records that lie about their size).
    void RecordWithLength(uint8_t code, uint16_t length, const std::vector<uint8_t>& operands);
    void Raw(const std::vector<uint8_t>& bytes);

    void Push(const std::vector<PushItem>& items);
    void PushString(const std::string& s) { Push({PushItem::String(s)}); }
    void ConstantPool(const std::vector<std::string>& strings);
    // Push(text), Trace: the smallest block whose run can be watched.
    void TraceString(const std::string& text);

    // Branches: the 16-bit signed offset from the end of the record to the label.
    void Jump(Label target);
    void If(Label target);
    // A With record whose block ends at blockEnd.
    void With(Label blockEnd);

    // A Try record. The sections follow it: try up to tryEnd, catch up to
    // catchEnd, finally up to finallyEnd. The flags byte says which of catch
    // and finally are present and whether the catch target is a register
    // (catchRegister >= 0) or the variable catchName; flagsOverride, when
    // not negative, is written instead.
    struct TryBlock {
        bool hasCatch = true;
        bool hasFinally = false;
        int catchRegister = -1;
        std::string catchName = "e";
        Label tryEnd = -1, catchEnd = -1, finallyEnd = -1;
        int flagsOverride = -1;
    };
    void Try(const TryBlock& t);

    // DefineFunction: name (empty: anonymous), parameter names, and the
    // body, which follows the record up to bodyEnd (CodeSize).
    void DefineFunction(const std::string& name, const std::vector<std::string>& params, Label bodyEnd);
    // DefineFunction2: name, register count, flags, parameters as (register,
    // name) and the body up to bodyEnd.
    struct Param2 {
        uint8_t reg = 0;
        std::string name;
    };
    void DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                         const std::vector<Param2>& params, Label bodyEnd);

    // The block with every label resolved. Empty, with Error() set, when a
    // used label was never bound or a distance does not fit its field.
    std::vector<uint8_t> Finish();
    const std::string& Error() const { return error_; }

private:
    struct Fixup {
        size_t at;     // offset of the 16-bit field
        Label target;  // field = position(target) - position(base)
        Label base;
        bool isSigned;
    };
    void U8(uint32_t v) { bytes_.push_back(uint8_t(v)); }
    void U16(uint32_t v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void Str(const std::string& s);
    // Starts a long record; EndRecord writes its length.
    size_t BeginRecord(uint8_t code);
    void EndRecord(size_t lengthAt);
    void AddFixup(size_t at, Label target, Label base, bool isSigned);

    std::vector<uint8_t> bytes_;
    std::vector<int64_t> labels_;  // -1: not bound
    std::vector<Fixup> fixups_;
    std::string error_;
};

}  // namespace moviewriter
