// The byte-code assembler of the movie writer against hand-written bytes:
// every Push item type, constant pools, branches both ways, With, Try,
// both function definitions, raw and lying records, and the script tags.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;
using AsmBytes = std::vector<uint8_t>;

struct AsmCase {
    const char* name;
    std::function<void(ActionWriter&)> build;
    AsmBytes expected;
};

std::string AsmHex(const AsmBytes& b)
{
    std::string s;
    char t[4];
    for (uint8_t v : b) {
        std::snprintf(t, sizeof t, "%02X ", v);
        s += t;
    }
    return s;
}

const std::vector<AsmCase>& AsmCases()
{
    static const std::vector<AsmCase> cases = {
        {"double 1.0", [](ActionWriter& a) { a.Push({PushItem::Double(1.0)}); },
         {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00}},
        {"double -2.5", [](ActionWriter& a) { a.Push({PushItem::Double(-2.5)}); },
         {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0x04, 0xC0, 0x00, 0x00, 0x00, 0x00}},
        {"double 0.1 (both halves used)", [](ActionWriter& a) { a.Push({PushItem::Double(0.1)}); },
         {0x96, 0x09, 0x00, 0x06, 0x99, 0x99, 0xB9, 0x3F, 0x9A, 0x99, 0x99, 0x99}},
        {"string", [](ActionWriter& a) { a.PushString("hi"); }, {0x96, 0x04, 0x00, 0x00, 0x68, 0x69, 0x00}},
        {"empty string", [](ActionWriter& a) { a.PushString(""); }, {0x96, 0x02, 0x00, 0x00, 0x00}},
        {"float 1.0", [](ActionWriter& a) { a.Push({PushItem::Float(1.0f)}); },
         {0x96, 0x05, 0x00, 0x01, 0x00, 0x00, 0x80, 0x3F}},
        {"null and undefined", [](ActionWriter& a) { a.Push({PushItem::Null(), PushItem::Undefined()}); },
         {0x96, 0x02, 0x00, 0x02, 0x03}},
        {"register and booleans",
         [](ActionWriter& a) { a.Push({PushItem::Register(3), PushItem::Bool(true), PushItem::Bool(false)}); },
         {0x96, 0x06, 0x00, 0x04, 0x03, 0x05, 0x01, 0x05, 0x00}},
        {"integer -2", [](ActionWriter& a) { a.Push({PushItem::Int(-2)}); },
         {0x96, 0x05, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"pool indices", [](ActionWriter& a) { a.Push({PushItem::Constant8(5), PushItem::Constant16(0x0102)}); },
         {0x96, 0x05, 0x00, 0x08, 0x05, 0x09, 0x02, 0x01}},
        {"unknown item type", [](ActionWriter& a) { a.Push({PushItem::Other(0x0A)}); }, {0x96, 0x01, 0x00, 0x0A}},
        {"push, trace", [](ActionWriter& a) { a.TraceString("x"); }, {0x96, 0x03, 0x00, 0x00, 0x78, 0x00, 0x26}},
        {"constant pool", [](ActionWriter& a) { a.ConstantPool({"a", "bc"}); },
         {0x88, 0x07, 0x00, 0x02, 0x00, 0x61, 0x00, 0x62, 0x63, 0x00}},
        {"empty constant pool", [](ActionWriter& a) { a.ConstantPool({}); }, {0x88, 0x02, 0x00, 0x00, 0x00}},
        {"jump forward over a record",
         [](ActionWriter& a) {
             const auto l = a.NewLabel();
             a.Jump(l);
             a.Op(GASAction::Play);
             a.Bind(l);
             a.Op(GASAction::End);
         },
         {0x99, 0x02, 0x00, 0x01, 0x00, 0x06, 0x00}},
        {"if backward to the start",
         [](ActionWriter& a) {
             const auto l = a.Here();
             a.Op(GASAction::Play);
             a.If(l);
         },
         {0x06, 0x9D, 0x02, 0x00, 0xFA, 0xFF}},
        {"jump onto itself",
         [](ActionWriter& a) {
             const auto l = a.Here();
             a.Jump(l);
         },
         {0x99, 0x02, 0x00, 0xFB, 0xFF}},
        {"with block",
         [](ActionWriter& a) {
             const auto l = a.NewLabel();
             a.With(l);
             a.Op(GASAction::Stop);
             a.Op(GASAction::Play);
             a.Bind(l);
         },
         {0x94, 0x02, 0x00, 0x02, 0x00, 0x07, 0x06}},
        {"try, catch variable, finally",
         [](ActionWriter& a) {
             ActionWriter::TryBlock t;
             t.hasFinally = true;
             t.tryEnd = a.NewLabel();
             t.catchEnd = a.NewLabel();
             t.finallyEnd = a.NewLabel();
             a.Try(t);
             a.Op(GASAction::Play);
             a.Bind(t.tryEnd);
             a.Op(GASAction::Stop);
             a.Op(GASAction::Stop);
             a.Bind(t.catchEnd);
             a.Op(GASAction::NextFrame);
             a.Bind(t.finallyEnd);
         },
         {0x8F, 0x09, 0x00, 0x03, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x65, 0x00, 0x06, 0x07, 0x07, 0x04}},
        {"try, catch register",
         [](ActionWriter& a) {
             ActionWriter::TryBlock t;
             t.catchRegister = 2;
             t.tryEnd = a.NewLabel();
             t.catchEnd = a.NewLabel();
             t.finallyEnd = a.NewLabel();
             a.Try(t);
             a.Op(GASAction::Play);
             a.Bind(t.tryEnd);
             a.Bind(t.catchEnd);
             a.Bind(t.finallyEnd);
         },
         {0x8F, 0x08, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x06}},
        {"try, reserved flag bits",
         [](ActionWriter& a) {
             ActionWriter::TryBlock t;
             t.flagsOverride = 0xF8;
             t.catchName = "";
             t.tryEnd = t.catchEnd = t.finallyEnd = a.NewLabel();
             a.Try(t);
             a.Bind(t.tryEnd);
         },
         {0x8F, 0x08, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"define function",
         [](ActionWriter& a) {
             const auto end = a.NewLabel();
             a.DefineFunction("f", {"a", "b"}, end);
             a.Op(GASAction::Return);
             a.Bind(end);
         },
         {0x9B, 0x0A, 0x00, 0x66, 0x00, 0x02, 0x00, 0x61, 0x00, 0x62, 0x00, 0x01, 0x00, 0x3E}},
        {"anonymous function, empty body",
         [](ActionWriter& a) {
             const auto end = a.NewLabel();
             a.DefineFunction("", {}, end);
             a.Bind(end);
         },
         {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"define function 2",
         [](ActionWriter& a) {
             const auto end = a.NewLabel();
             a.DefineFunction2("g", 3, 0x0005, {{1, "x"}}, end);
             a.Op(GASAction::Return);
             a.Bind(end);
         },
         {0x8E, 0x0C, 0x00, 0x67, 0x00, 0x01, 0x00, 0x03, 0x05, 0x00, 0x01, 0x78, 0x00, 0x01, 0x00, 0x3E}},
        {"define function 2, flags high byte, two parameters",
         [](ActionWriter& a) {
             const auto end = a.NewLabel();
             a.DefineFunction2("", 0, 0x0180, {{0, "p"}, {2, ""}}, end);
             a.Bind(end);
         },
         {0x8E, 0x0D, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80, 0x01, 0x00, 0x70, 0x00, 0x02, 0x00, 0x00, 0x00}},
        {"record lying about its length", [](ActionWriter& a) { a.RecordWithLength(0x96, 0x20, {0x00}); },
         {0x96, 0x20, 0x00, 0x00}},
        {"long record", [](ActionWriter& a) { a.Record(GASAction::GotoFrame, {0x05, 0x00}); }, {0x81, 0x02, 0x00, 0x05, 0x00}},
        {"raw bytes", [](ActionWriter& a) { a.Raw({0xAB, 0xCD}); }, {0xAB, 0xCD}},
    };
    return cases;
}

}  // namespace

TEST(ActionWriter, WritesTheHandWrittenBytes)
{
    for (const AsmCase& c : AsmCases()) {
        ActionWriter a;
        c.build(a);
        const AsmBytes got = a.Finish();
        EXPECT_TRUE(a.Error().empty()) << c.name << ": " << a.Error();
        EXPECT_EQ(AsmHex(got), AsmHex(c.expected)) << c.name;
    }
}

TEST(ActionWriter, RefusesUnboundLabelsAndDistancesThatDoNotFit)
{
    {
        ActionWriter a;
        a.Jump(a.NewLabel());
        EXPECT_TRUE(a.Finish().empty());
        EXPECT_NE(a.Error().find("not bound"), std::string::npos) << a.Error();
    }
    {
        // 32768 bytes ahead of the record's end is one past the field.
        ActionWriter a;
        const auto far = a.NewLabel();
        a.Jump(far);
        a.Raw(AsmBytes(32768, 0x06));
        a.Bind(far);
        EXPECT_TRUE(a.Finish().empty());
        EXPECT_FALSE(a.Error().empty());
    }
    {
        ActionWriter a;
        const auto near = a.NewLabel();
        a.Jump(near);
        a.Raw(AsmBytes(32767, 0x06));
        a.Bind(near);
        const AsmBytes b = a.Finish();
        ASSERT_EQ(b.size(), 5u + 32767u) << a.Error();
        EXPECT_EQ(b[3], 0xFF);
        EXPECT_EQ(b[4], 0x7F);
    }
    {
        // A block end before its record cannot be written as a size.
        ActionWriter a;
        const auto before = a.Here();
        a.With(before);
        EXPECT_TRUE(a.Finish().empty());
    }
}

TEST(ActionWriter, ScriptTagsCarryTheirBlocks)
{
    moviewriter::Writer w;
    w.DoAction({0x06, 0x00});
    w.DoInitAction(7, {0x00});
    EXPECT_EQ(AsmHex(w.Take()), AsmHex({0x02, 0x03, 0x06, 0x00, 0xC3, 0x0E, 0x07, 0x00, 0x00}));
    EXPECT_EQ(AsmHex(moviewriter::DoInitActionBody(0x1234, {})), AsmHex({0x34, 0x12}));
}
