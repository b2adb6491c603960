#include "tools/movie/movie_action_writer.h"

#include <cstring>

namespace moviewriter {

namespace {

void PutU32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

constexpr uint8_t Type(GASPushItem t)
{
    return GASPushItemByte(t);
}

}  // namespace

PushItem PushItem::String(const std::string& s)
{
    PushItem p{Type(GASPushItem::String), std::vector<uint8_t>(s.begin(), s.end())};
    p.bytes.push_back(0);
    return p;
}

PushItem PushItem::Float(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PushItem p{Type(GASPushItem::Float), {}};
    PutU32(p.bytes, bits);
    return p;
}

PushItem PushItem::Null()
{
    return {Type(GASPushItem::Null), {}};
}

PushItem PushItem::Undefined()
{
    return {Type(GASPushItem::Undefined), {}};
}

PushItem PushItem::Register(uint8_t r)
{
    return {Type(GASPushItem::Register), {r}};
}

PushItem PushItem::Bool(bool b)
{
    return {Type(GASPushItem::Boolean), {uint8_t(b ? 1 : 0)}};
}

PushItem PushItem::Double(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    PushItem p{Type(GASPushItem::Double), {}};
    PutU32(p.bytes, uint32_t(bits >> 32));
    PutU32(p.bytes, uint32_t(bits));
    return p;
}

PushItem PushItem::Int(int32_t i)
{
    PushItem p{Type(GASPushItem::Integer), {}};
    PutU32(p.bytes, uint32_t(i));
    return p;
}

PushItem PushItem::Constant8(uint8_t index)
{
    return {Type(GASPushItem::Constant8), {index}};
}

PushItem PushItem::Constant16(uint16_t index)
{
    return {Type(GASPushItem::Constant16), {uint8_t(index), uint8_t(index >> 8)}};
}

PushItem PushItem::Other(uint8_t type, std::vector<uint8_t> bytes)
{
    return {type, std::move(bytes)};
}

ActionWriter::Label ActionWriter::NewLabel()
{
    labels_.push_back(-1);
    return Label(labels_.size() - 1);
}

void ActionWriter::Bind(Label label)
{
    if (label < 0 || size_t(label) >= labels_.size()) {
        if (error_.empty()) error_ = "bind of an unknown label " + std::to_string(label);
        return;
    }
    labels_[size_t(label)] = int64_t(bytes_.size());
}

ActionWriter::Label ActionWriter::Here()
{
    const Label l = NewLabel();
    Bind(l);
    return l;
}

void ActionWriter::Op(uint8_t code)
{
    U8(code);
}

void ActionWriter::Record(uint8_t code, const std::vector<uint8_t>& operands)
{
    const size_t at = BeginRecord(code);
    Raw(operands);
    EndRecord(at);
}

void ActionWriter::RecordWithLength(uint8_t code, uint16_t length, const std::vector<uint8_t>& operands)
{
    U8(code);
    U16(length);
    Raw(operands);
}

void ActionWriter::Raw(const std::vector<uint8_t>& bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ActionWriter::Str(const std::string& s)
{
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    U8(0);
}

size_t ActionWriter::BeginRecord(uint8_t code)
{
    U8(code);
    const size_t at = bytes_.size();
    U16(0);
    return at;
}

void ActionWriter::EndRecord(size_t lengthAt)
{
    const size_t length = bytes_.size() - lengthAt - 2;
    if (length > 0xFFFF && error_.empty()) error_ = "record of " + std::to_string(length) + " operand bytes";
    bytes_[lengthAt] = uint8_t(length);
    bytes_[lengthAt + 1] = uint8_t(length >> 8);
}

void ActionWriter::AddFixup(size_t at, Label target, Label base, bool isSigned)
{
    fixups_.push_back({at, target, base, isSigned});
}

void ActionWriter::Push(const std::vector<PushItem>& items)
{
    const size_t at = BeginRecord(uint8_t(GASAction::Push));
    for (const PushItem& item : items) {
        U8(item.type);
        Raw(item.bytes);
    }
    EndRecord(at);
}

void ActionWriter::ConstantPool(const std::vector<std::string>& strings)
{
    const size_t at = BeginRecord(uint8_t(GASAction::ConstantPool));
    U16(uint32_t(strings.size()));
    for (const std::string& s : strings) Str(s);
    EndRecord(at);
}

void ActionWriter::TraceString(const std::string& text)
{
    PushString(text);
    Op(GASAction::Trace);
}

void ActionWriter::Jump(Label target)
{
    U8(uint8_t(GASAction::Jump));
    U16(2);
    const size_t field = bytes_.size();
    U16(0);
    AddFixup(field, target, Here(), true);
}

void ActionWriter::If(Label target)
{
    U8(uint8_t(GASAction::If));
    U16(2);
    const size_t field = bytes_.size();
    U16(0);
    AddFixup(field, target, Here(), true);
}

void ActionWriter::With(Label blockEnd)
{
    U8(uint8_t(GASAction::With));
    U16(2);
    const size_t field = bytes_.size();
    U16(0);
    AddFixup(field, blockEnd, Here(), false);
}

void ActionWriter::Try(const TryBlock& t)
{
    const size_t at = BeginRecord(uint8_t(GASAction::Try));
    uint32_t flags = (t.hasCatch ? 1u : 0u) | (t.hasFinally ? 2u : 0u) | (t.catchRegister >= 0 ? 4u : 0u);
    if (t.flagsOverride >= 0) flags = uint32_t(t.flagsOverride);
    U8(flags);
    const size_t sizes = bytes_.size();
    U16(0);
    U16(0);
    U16(0);
    if (t.catchRegister >= 0)
        U8(uint32_t(t.catchRegister));
    else
        Str(t.catchName);
    EndRecord(at);
    const Label start = Here();
    AddFixup(sizes, t.tryEnd, start, false);
    AddFixup(sizes + 2, t.catchEnd, t.tryEnd, false);
    AddFixup(sizes + 4, t.finallyEnd, t.catchEnd, false);
}

void ActionWriter::DefineFunction(const std::string& name, const std::vector<std::string>& params, Label bodyEnd)
{
    const size_t at = BeginRecord(uint8_t(GASAction::DefineFunction));
    Str(name);
    U16(uint32_t(params.size()));
    for (const std::string& p : params) Str(p);
    const size_t field = bytes_.size();
    U16(0);
    EndRecord(at);
    AddFixup(field, bodyEnd, Here(), false);
}

void ActionWriter::DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                                   const std::vector<Param2>& params, Label bodyEnd)
{
    const size_t at = BeginRecord(uint8_t(GASAction::DefineFunction2));
    Str(name);
    U16(uint32_t(params.size()));
    U8(registerCount);
    U16(flags);
    for (const Param2& p : params) {
        U8(p.reg);
        Str(p.name);
    }
    const size_t field = bytes_.size();
    U16(0);
    EndRecord(at);
    AddFixup(field, bodyEnd, Here(), false);
}

std::vector<uint8_t> ActionWriter::Finish()
{
    auto position = [this](Label l) -> int64_t {
        return l >= 0 && size_t(l) < labels_.size() ? labels_[size_t(l)] : -1;
    };
    for (const Fixup& f : fixups_) {
        const int64_t target = position(f.target), base = position(f.base);
        if (target < 0 || base < 0) {
            if (error_.empty()) error_ = "label " + std::to_string(target < 0 ? f.target : f.base) + " is not bound";
            break;
        }
        const int64_t d = target - base;
        const bool fits = f.isSigned ? d >= -32768 && d <= 32767 : d >= 0 && d <= 0xFFFF;
        if (!fits) {
            if (error_.empty()) error_ = "distance " + std::to_string(d) + " does not fit its field";
            break;
        }
        bytes_[f.at] = uint8_t(uint64_t(d));
        bytes_[f.at + 1] = uint8_t(uint64_t(d) >> 8);
    }
    if (!error_.empty()) return {};
    return bytes_;
}

}  // namespace moviewriter
