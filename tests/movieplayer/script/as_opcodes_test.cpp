// The action codes beyond the loop's own: a table row per code (version,
// stack in and out, log lines), the numeric and string codes against the C
// library and uint32 arithmetic, Push items and their bounds, variables,
// members and literals, the timeline, the host codes with their load rules,
// and function definitions.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/action_bytes.h"
#include "tests/movieplayer/script/clip_tree_fixture.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

// Push items.
std::vector<uint8_t> OpStr(const char* text)
{
    std::vector<uint8_t> b{0};
    b.insert(b.end(), text, text + std::strlen(text) + 1);
    return b;
}
std::vector<uint8_t> OpInt(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return {7, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
std::vector<uint8_t> OpDbl(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
    return {6,           uint8_t(hi), uint8_t(hi >> 8), uint8_t(hi >> 16), uint8_t(hi >> 24),
            uint8_t(lo), uint8_t(lo >> 8), uint8_t(lo >> 16), uint8_t(lo >> 24)};
}
std::vector<uint8_t> OpFlt(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return {1, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
std::vector<uint8_t> OpBool(bool b) { return {5, uint8_t(b)}; }
const std::vector<uint8_t> OpNull{2};
const std::vector<uint8_t> OpUndef{3};
std::vector<uint8_t> OpItems(std::initializer_list<std::vector<uint8_t>> items)
{
    std::vector<uint8_t> out;
    for (const auto& i : items) out.insert(out.end(), i.begin(), i.end());
    return out;
}

// The environment of these tests: variables in a table, and a movie root
// that records loads and host commands.
class OpEnv : public GASEnvironment {
public:
    using GASEnvironment::GASEnvironment;
    // Locals (the whole chain), the target and the global object first,
    // then the table.
    bool GetVariableRaw(const GetVarParams& p) override
    {
        const GASString& name = *p.Name;
        GASValue* out = p.Result;
        if (!out) return false;
        if (GASEnvironment::GetVariableRaw(p)) return true;
        auto it = Vars.find(name.ToCStr());
        if (it == Vars.end()) return false;
        *out = it->second;
        return true;
    }
    void SetVariableRaw(const GASString& name, const GASValue& value, WithScopes) override
    {
        for (GASLocalFrame* f = GetTopLocalFrame(); f; f = f->GetPrevFrame())
            if (GASValue* v = f->FindVariable(GetSC(), name)) {
                *v = value;
                return;
            }
        Vars[name.ToCStr()] = value;
    }
    uint64_t GetASTimerMs() const override { return TimerMs; }
    void AddLoadQueueEntry(const GASString& target, const GASString& url, int method) override
    {
        Loads.push_back("load " + std::string(target.ToCStr()) + " " + url.ToCStr() + " " + std::to_string(method));
    }
    void AddVarLoadQueueEntry(const GASString& target, const GASString& url, int method) override
    {
        Loads.push_back("vars " + std::string(target.ToCStr()) + " " + url.ToCStr() + " " + std::to_string(method));
    }
    bool CallFSCommandHandler(const char* command, const char* args) override
    {
        if (!HandlerInstalled) return false;
        Loads.push_back("command " + std::string(command) + " " + args);
        return true;
    }
    std::map<std::string, GASValue> Vars;
    std::vector<std::string> Loads;
    uint64_t TimerMs = 0;
    bool HandlerInstalled = false;
};

// A clip over a timeline of empty frames, with a script object of its own.
class OpClip : public GMvSprite {
public:
    OpClip(GMvCharacterRoot* root, GMvTimelineDef* def) : GMvSprite(def, nullptr, root, nullptr, 0x40001) {}
    GASObject* GetASObject() override { return Members.GetPtr(); }
    const GASObject* GetASObject() const override { return Members.GetPtr(); }
    // Characters' own member lookup is not built yet: the clip answers
    // from its object.
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override
    {
        return Members && Members->GetMember(env, name, out);
    }
    GPtr<GASObject> Members;
};

uint32_t OpFixedRandom(GMvMovieRoot*) { return 1000003u; }

// Standing in for Array: an object whose members "0".. are the values
// from the top down, and whose "n" is the count it was given.
GASObject* OpDeclareArray(GASEnvironment* env, int count)
{
    auto* o = new GASObject(env);
    o->AddRef();
    for (int i = 0; i < count; ++i) {
        const GASValue* v = env->StackAt(env->GetTopIndex() - i);
        o->SetMember(env, env->CreateString(std::to_string(i).c_str()), v ? *v : GASValue());
    }
    o->SetMember(env, env->CreateString("n"), GASValue(count));
    // The caller adopts one reference.
    o->Release();
    return o;
}

class OpcodeTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        Table.GetNextRandom = &OpFixedRandom;
        Table.DeclareArray = &OpDeclareArray;
        GC = std::make_unique<GASGlobalContext>(Heap, &Collector, &Table);
        Env = std::make_unique<OpEnv>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8);
        auto* dump = new GASHostFunctionObject([this](const GASFnCall& fn) {
            Dumped.clear();
            for (int i = fn.NArgs; i-- > 0;) {
                const GASValue* v = fn.Arg(i);
                Dumped.push_back(v ? Render(*v) : "<none>");
            }
        });
        DumpFn = GPtr<GASObject>::Adopt(dump);
        Env->Vars["dump"] = GASValue(GASFunctionRef(dump));
    }
    void TearDown() override
    {
        Env.reset();
        DumpFn = nullptr;
        Clips.clear();
        GC.reset();
        Collector.Collect();
        Collector.ShrinkRoots();
        Log = nullptr;
        StringTest::TearDown();
    }

    std::string Render(const GASValue& v)
    {
        static const char* const names[] = {"undefined", "null",     "boolean",  "number", "integer",
                                            "string",    "object",   "character", "function", "property",
                                            "unset",     "fname",    "resolve"};
        const std::string type = names[v.GetType()];
        if (v.IsUndefined() || v.IsNull()) return type;
        return type + ":" + v.ToString(Env.get()).ToCStr();
    }
    GASString S(const char* text) { return GC->GetStringManager()->CreateString(text); }
    void Run(const ActionBytes& code, GASActionBuffer::ExecuteType type = GASActionBuffer::Exec_Block)
    {
        Log->Lines.clear();
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));
        data->SetBytes(code.Bytes.data(), unsigned(code.Bytes.size()));
        GPtr<GASActionBuffer> b = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(Env->GetSC(), data.GetPtr()));
        b->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, type);
    }
    // Runs "|", the inputs, the code, then hands the whole stack of the
    // execution to dump: the stack from the bottom, the marker first.
    std::vector<std::string> Stack(const std::vector<uint8_t>& inputs, const ActionBytes& op, unsigned expected)
    {
        ActionBytes code;
        code.PushItems(OpStr("|"));
        if (!inputs.empty()) code.PushItems(inputs);
        code.Bytes.insert(code.Bytes.end(), op.Bytes.begin(), op.Bytes.end());
        code.PushItems(OpItems({OpInt(int(expected) + 1), OpStr("dump")})).CallFunction();
        Dumped = {"<not called>"};
        Run(code);
        return Dumped;
    }
    std::vector<std::string> Lines(unsigned type) const
    {
        std::vector<std::string> out;
        for (const auto& l : Log->Lines)
            if (l.Type == type) out.push_back(l.Text);
        return out;
    }
    OpClip* NewClip()
    {
        if (!CharRoot) CharRoot = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        auto* clip = new OpClip(CharRoot.get(), &Timeline);
        clip->Members = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
        Clips.push_back(GPtr<GMvASCharacter>::Adopt(clip));
        return clip;
    }

    GASRefCountCollector Collector;
    GASScriptClassTable Table;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> CharRoot;
    LookupTimeline Timeline;
    std::vector<GPtr<GMvASCharacter>> Clips;
    std::unique_ptr<OpEnv> Env;
    GPtr<GASObject> DumpFn;
    std::vector<std::string> Dumped;
};

// ---------------------------------------------------------------------------
// One row per code

struct OpRow {
    const char* Name;
    unsigned Version;
    std::vector<uint8_t> In;
    ActionBytes Code;
    std::vector<std::string> Out;  // above the marker, deepest first
    std::vector<std::string> Errors = {};
};

ActionBytes OpCode(GASAction code) { return ActionBytes().Op(code); }

TEST_F(OpcodeTest, EachCodeHasItsStackEffect)
{
    const double nan = std::nan("");
    const std::vector<OpRow> rows = {
        // Arithmetic.
        {"Add is numeric, even for strings", 8, OpItems({OpStr("1"), OpStr("2")}), OpCode(GASAction::Add), {"number:3"}},
        {"Add2 of numbers", 8, OpItems({OpInt(1), OpDbl(2.5)}), OpCode(GASAction::Add2), {"number:3.5"}},
        {"Subtract", 8, OpItems({OpStr("5"), OpInt(3)}), OpCode(GASAction::Subtract), {"number:2"}},
        {"Multiply", 8, OpItems({OpDbl(1.5), OpInt(4)}), OpCode(GASAction::Multiply), {"number:6"}},
        {"Divide by zero", 8, OpItems({OpInt(1), OpInt(0)}), OpCode(GASAction::Divide), {"number:Infinity"}},
        {"Modulo keeps the dividend's sign", 8, OpItems({OpInt(-5), OpInt(3)}), OpCode(GASAction::Modulo), {"number:-2"}},
        {"Modulo by zero", 8, OpItems({OpInt(5), OpInt(0)}), OpCode(GASAction::Modulo), {"number:NaN"}},
        {"Increment of a string appends", 8, {OpStr("5")}, OpCode(GASAction::Increment), {"string:51"}},
        {"Increment of a number", 8, {OpDbl(1.5)}, OpCode(GASAction::Increment), {"number:2.5"}},
        {"Decrement of a string is numeric", 8, {OpStr("5")}, OpCode(GASAction::Decrement), {"number:4"}},
        // Comparisons and logic.
        {"Equals", 8, OpItems({OpStr("1"), OpInt(1)}), OpCode(GASAction::Equals), {"boolean:true"}},
        {"Equals2", 8, OpItems({OpNull, OpUndef}), OpCode(GASAction::Equals2), {"boolean:true"}},
        {"StrictEquals across types", 8, OpItems({OpStr("1"), OpInt(1)}), OpCode(GASAction::StrictEquals), {"boolean:false"}},
        {"StrictEquals integer and number", 8, OpItems({OpInt(1), OpDbl(1)}), OpCode(GASAction::StrictEquals), {"boolean:true"}},
        {"Less", 8, OpItems({OpInt(1), OpInt(2)}), OpCode(GASAction::Less), {"boolean:true"}},
        {"Less2 with NaN", 8, OpItems({OpDbl(nan), OpInt(2)}), OpCode(GASAction::Less2), {"undefined"}},
        {"Greater", 8, OpItems({OpInt(1), OpInt(2)}), OpCode(GASAction::Greater), {"boolean:false"}},
        {"And", 8, OpItems({OpInt(1), OpStr("")}), OpCode(GASAction::And), {"boolean:false"}},
        {"Or", 8, OpItems({OpInt(0), OpBool(true)}), OpCode(GASAction::Or), {"boolean:true"}},
        {"Not of undefined", 8, {OpUndef}, OpCode(GASAction::Not), {"boolean:true"}},
        {"Not of a boolean", 8, {OpBool(true)}, OpCode(GASAction::Not), {"boolean:false"}},
        // Bits.
        {"BitAnd", 8, OpItems({OpInt(12), OpInt(10)}), OpCode(GASAction::BitAnd), {"integer:8"}},
        {"BitOr", 8, OpItems({OpInt(12), OpInt(10)}), OpCode(GASAction::BitOr), {"integer:14"}},
        {"BitXor", 8, OpItems({OpInt(12), OpInt(10)}), OpCode(GASAction::BitXor), {"integer:6"}},
        {"BitLShift counts modulo 32", 8, OpItems({OpInt(1), OpInt(33)}), OpCode(GASAction::BitLShift), {"integer:2"}},
        {"BitRShift keeps the sign", 8, OpItems({OpInt(-8), OpInt(1)}), OpCode(GASAction::BitRShift), {"integer:-4"}},
        {"BitURShift reads back signed", 8, OpItems({OpInt(-1), OpInt(0)}), OpCode(GASAction::BitURShift), {"integer:-1"}},
        // Strings.
        {"StringEquals", 8, OpItems({OpStr("a"), OpStr("a")}), OpCode(GASAction::StringEquals), {"boolean:true"}},
        {"StringEquals is case-sensitive", 6, OpItems({OpStr("a"), OpStr("A")}), OpCode(GASAction::StringEquals), {"boolean:false"}},
        {"StringLength counts characters", 8, {OpStr("h\xC3\xA9llo")}, OpCode(GASAction::StringLength), {"integer:5"}},
        {"MBStringLength", 8, {OpStr("h\xC3\xA9llo")}, OpCode(GASAction::MBStringLength), {"integer:5"}},
        {"StringExtract is 1-based", 8, OpItems({OpStr("abcde"), OpInt(2), OpInt(3)}), OpCode(GASAction::StringExtract), {"string:bcd"}},
        {"MBStringExtract", 8, OpItems({OpStr("\xC3\xA9xyz"), OpInt(1), OpInt(2)}), OpCode(GASAction::MBStringExtract), {"string:\xC3\xA9x"}},
        {"StringAdd", 8, OpItems({OpInt(1), OpStr("b")}), OpCode(GASAction::StringAdd), {"string:1b"}},
        {"StringAdd of undefined in SWF 6", 6, OpItems({OpUndef, OpStr("b")}), OpCode(GASAction::StringAdd), {"string:b"}},
        {"StringAdd of undefined in SWF 7", 7, OpItems({OpUndef, OpStr("b")}), OpCode(GASAction::StringAdd), {"string:undefinedb"}},
        {"StringLess", 8, OpItems({OpStr("a"), OpStr("b")}), OpCode(GASAction::StringLess), {"boolean:true"}},
        {"StringGreater", 8, OpItems({OpStr("a"), OpStr("b")}), OpCode(GASAction::StringGreater), {"boolean:false"}},
        {"CharToAscii reads a signed byte", 8, {OpStr("\xC3\xA9")}, OpCode(GASAction::CharToAscii), {"integer:-61"}},
        {"CharToAscii of nothing", 8, {OpStr("")}, OpCode(GASAction::CharToAscii), {"integer:0"}},
        {"MBCharToAscii reads a code point", 8, {OpStr("\xC3\xA9")}, OpCode(GASAction::MBCharToAscii), {"integer:233"}},
        {"AsciiToChar", 8, {OpInt(65 + 256)}, OpCode(GASAction::AsciiToChar), {"string:A"}},
        {"AsciiToChar of zero", 8, {OpInt(0)}, OpCode(GASAction::AsciiToChar), {"string:"}},
        {"MBAsciiToChar", 8, {OpInt(233)}, OpCode(GASAction::MBAsciiToChar), {"string:\xC3\xA9"}},
        // Conversions.
        {"ToInteger", 8, {OpDbl(-3.7)}, OpCode(GASAction::ToInteger), {"integer:-3"}},
        {"ToNumber", 8, {OpStr("12")}, OpCode(GASAction::ToNumber), {"number:12"}},
        {"ToString", 8, {OpBool(true)}, OpCode(GASAction::ToString), {"string:true"}},
        {"TypeOf a number", 8, {OpInt(1)}, OpCode(GASAction::TypeOf), {"string:number"}},
        {"TypeOf null", 8, {OpNull}, OpCode(GASAction::TypeOf), {"string:null"}},
        {"TypeOf undefined", 8, {OpUndef}, OpCode(GASAction::TypeOf), {"string:undefined"}},
        {"TypeOf a string", 8, {OpStr("")}, OpCode(GASAction::TypeOf), {"string:string"}},
        {"TypeOf a boolean", 8, {OpBool(false)}, OpCode(GASAction::TypeOf), {"string:boolean"}},
        // Stack.
        {"Pop", 8, OpItems({OpInt(1), OpInt(2)}), OpCode(GASAction::Pop), {"integer:1"}},
        {"PushDuplicate", 8, {OpInt(1)}, OpCode(GASAction::PushDuplicate), {"integer:1", "integer:1"}},
        {"StackSwap", 8, OpItems({OpInt(1), OpInt(2)}), OpCode(GASAction::StackSwap), {"integer:2", "integer:1"}},
        {"StoreRegister keeps its value", 8, {OpInt(7)},
         ActionBytes().Record(GASAction::StoreRegister, {2}).Op(GASAction::Pop).PushItems({4, 2}), {"integer:7"}},
        {"a global register past 3 reads undefined", 8, {OpInt(7)},
         ActionBytes().Record(GASAction::StoreRegister, {4}).Op(GASAction::Pop).PushItems({4, 4}), {"undefined"}},
        // Push items.
        {"Push of every plain type", 8,
         OpItems({OpFlt(0.5f), OpNull, OpUndef, OpBool(true), OpDbl(-2.25), OpInt(-9)}), ActionBytes(),
         {"number:0.5", "null", "undefined", "boolean:true", "number:-2.25", "integer:-9"}},
        {"Push of an unknown type takes one byte", 8, {11, 3, 2}, ActionBytes(), {"undefined", "null"}},
        {"Push from the pool and past it", 8, {},
         ActionBytes().Pool(2, {"p0", "p1"}).PushItems({8, 1, 9, 0, 0, 8, 2}),
         {"string:p1", "string:p0", "undefined"}},
        // Variables.
        {"GetVariable of infinity in SWF 6", 6, {OpStr("infinity")}, OpCode(GASAction::GetVariable), {"number:Infinity"}},
        {"GetVariable of infinity in SWF 7", 7, {OpStr("infinity")}, OpCode(GASAction::GetVariable), {"undefined"}},
        {"GetVariable of -Infinity", 7, {OpStr("-Infinity")}, OpCode(GASAction::GetVariable), {"number:-Infinity"}},
        {"GetVariable of NaN", 8, {OpStr("NaN")}, OpCode(GASAction::GetVariable), {"number:NaN"}},
        {"SetVariable then GetVariable", 8, OpItems({OpStr("v"), OpInt(4)}),
         ActionBytes().Op(GASAction::SetVariable).PushItems(OpStr("v")).Op(GASAction::GetVariable), {"integer:4"}},
        {"DefineLocal at timeline level assigns", 8, OpItems({OpStr("w"), OpInt(5)}),
         ActionBytes().Op(GASAction::DefineLocal).PushItems(OpStr("w")).Op(GASAction::GetVariable), {"integer:5"}},
        {"DefineLocal2 at timeline level only pops", 8, {OpStr("w2")}, OpCode(GASAction::DefineLocal2), {}},
        // Host.
        {"Trace pops its text into the log", 8, {OpStr("hi")}, OpCode(GASAction::Trace), {}},
        {"RandomNumber with max 0", 8, {OpInt(0)}, OpCode(GASAction::RandomNumber), {"integer:0"}},
        {"RandomNumber modulo max", 8, {OpInt(10)}, OpCode(GASAction::RandomNumber), {"integer:3"}},
        {"GetTime", 8, {}, OpCode(GASAction::GetTime), {"number:1234"}},
        // Clip codes with no character to act on.
        {"GetProperty without a character is undefined", 8, OpItems({OpStr(""), OpInt(0)}), OpCode(GASAction::GetProperty),
         {"undefined"}},
        {"SetProperty without a character pops three", 8, OpItems({OpStr(""), OpInt(0), OpInt(1)}), OpCode(GASAction::SetProperty),
         {}},
        {"CloneSprite without a character pops three", 8, OpItems({OpStr("none"), OpStr("c"), OpInt(16390)}),
         OpCode(GASAction::CloneSprite), {}},
        {"RemoveSprite without a character pops one", 8, {OpStr("none")}, OpCode(GASAction::RemoveSprite), {}},
        // Seams: stack effect only.
        {"Enumerate leaves undefined", 8, {OpStr("o")}, OpCode(GASAction::Enumerate), {"undefined"}},
        {"InstanceOf is false", 8, OpItems({OpNull, OpNull}), OpCode(GASAction::InstanceOf), {"boolean:false"}},
        {"Extends pops two", 8, OpItems({OpNull, OpNull}), OpCode(GASAction::Extends), {}},
        {"ImplementsOp pops its list", 8, OpItems({OpInt(9), OpInt(9), OpInt(2), OpNull}), OpCode(GASAction::ImplementsOp), {}},
    };
    Env->TimerMs = 1234;
    for (const OpRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Env->SetVersion(row.Version);
        std::vector<std::string> want{"string:|"};
        want.insert(want.end(), row.Out.begin(), row.Out.end());
        EXPECT_EQ(Stack(row.In, row.Code, unsigned(row.Out.size())), want);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError), row.Errors);
        Env->SetVersion(8);
    }
    EXPECT_EQ(Env->Vars["w"].ToNumber(Env.get()), 5);
}

TEST_F(OpcodeTest, TraceLogsItsTextAndRegistersStayPerRule)
{
    Run(ActionBytes().PushItems(OpStr("hi")).Trace());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), std::vector<std::string>{"hi\n"});
    Run(ActionBytes().PushItems(OpInt(3)).Record(GASAction::StoreRegister, {0}));
    EXPECT_EQ(Env->GlobalRegisters[0].ToNumber(Env.get()), 3);
}

TEST_F(OpcodeTest, SkippedCodesChangeNothing)
{
    const std::vector<uint8_t> skipped = {0x01, 0x02, 0x03, 0x08, 0x16, 0x19, 0x1A, 0x1B, 0x1E, 0x1F, 0x2D, 0x2E,
                                          0x2F, 0x38, 0x39, 0x56, 0x5F, 0x6A, 0x7F, 0x80, 0x82, 0x84, 0x86, 0x89,
                                          0x90, 0x93, 0x95, 0x97, 0x98, 0x9C, 0xA0, 0xFF};
    for (uint8_t code : skipped) {
        SCOPED_TRACE(int(code));
        ActionBytes op;
        if (code >= 0x80)
            op.Record(code, {1, 2, 3});
        else
            op.Op(code);
        EXPECT_EQ(Stack(OpItems({OpInt(1), OpStr("x")}), op, 2),
                  (std::vector<std::string>{"string:|", "integer:1", "string:x"}));
        EXPECT_TRUE(Log->Lines.empty());
    }
}

// ---------------------------------------------------------------------------
// Against independent references

TEST_F(OpcodeTest, ModuloMatchesCFmod)
{
    const double values[] = {-7.5, -5, -3, -0.0, 0.0, 0.25, 1, 3, 5.5, 1e300, -1e-300};
    for (double a : values)
        for (double b : values) {
            SCOPED_TRACE(std::to_string(a) + " % " + std::to_string(b));
            Stack(OpItems({OpDbl(a), OpDbl(b)}), OpCode(GASAction::Modulo), 1);
            ASSERT_EQ(Dumped.size(), 2u);
            // Read the number back through a register to compare bits, not text.
            ActionBytes code;
            code.PushItems(OpItems({OpDbl(a), OpDbl(b)})).Op(GASAction::Modulo).Record(GASAction::StoreRegister, {1});
            Run(code);
            const double r = Env->GlobalRegisters[1].ToNumber(Env.get());
            if (b == 0)
                EXPECT_TRUE(std::isnan(r));
            else if (std::isnan(std::fmod(a, b)))
                EXPECT_TRUE(std::isnan(r));
            else {
                EXPECT_EQ(r, std::fmod(a, b));
                EXPECT_EQ(std::signbit(r), std::signbit(std::fmod(a, b)));
            }
        }
}

TEST_F(OpcodeTest, StringLessAndGreaterMatchStrcmp)
{
    const char* texts[] = {"", "a", "b", "A", "ab", "abc", "\xC3\xA9", "z", "\x7F", "10", "9"};
    for (const char* a : texts)
        for (const char* b : texts) {
            SCOPED_TRACE(std::string(a) + " vs " + b);
            const int c = std::strcmp(a, b);
            EXPECT_EQ(Stack(OpItems({OpStr(a), OpStr(b)}), OpCode(GASAction::StringLess), 1)[1], c < 0 ? "boolean:true" : "boolean:false");
            EXPECT_EQ(Stack(OpItems({OpStr(a), OpStr(b)}), OpCode(GASAction::StringGreater), 1)[1], c > 0 ? "boolean:true" : "boolean:false");
        }
}

TEST_F(OpcodeTest, ShiftsMatchUint32Arithmetic)
{
    const int32_t values[] = {0, 1, -1, 2, 7, -8, 0x40000000, INT32_MIN, INT32_MAX, 123456789};
    const int32_t counts[] = {0, 1, 5, 31, 32, 33, -1, 64};
    for (int32_t v : values)
        for (int32_t c : counts) {
            SCOPED_TRACE(std::to_string(v) + " by " + std::to_string(c));
            const uint32_t s = uint32_t(c) & 31;
            const uint32_t u = uint32_t(v);
            const int32_t left = int32_t(u << s);
            // Arithmetic right shift from unsigned pieces: the sign bits fill in.
            const uint32_t fill = (u & 0x80000000u) && s ? ~(0xFFFFFFFFu >> s) : 0;
            const int32_t right = int32_t((u >> s) | fill);
            EXPECT_EQ(Stack(OpItems({OpInt(v), OpInt(c)}), OpCode(GASAction::BitLShift), 1)[1], "integer:" + std::to_string(left));
            EXPECT_EQ(Stack(OpItems({OpInt(v), OpInt(c)}), OpCode(GASAction::BitRShift), 1)[1], "integer:" + std::to_string(right));
            EXPECT_EQ(Stack(OpItems({OpInt(v), OpInt(c)}), OpCode(GASAction::BitURShift), 1)[1],
                      "integer:" + std::to_string(int32_t(u >> s)));
        }
}

// ---------------------------------------------------------------------------
// Bounds of the records

TEST_F(OpcodeTest, RecordsCutShortStopTheExecutionWithOneError)
{
    struct Case {
        const char* Name;
        std::vector<uint8_t> Record;
    };
    const std::vector<Case> cases = {
        {"unterminated string", {GASActionByte(GASAction::Push), 3, 0, 0, 'a', 'b'}},
        {"float cut", {GASActionByte(GASAction::Push), 3, 0, 1, 0, 0}},
        {"register cut", {GASActionByte(GASAction::Push), 1, 0, 4}},
        {"boolean cut", {GASActionByte(GASAction::Push), 1, 0, 5}},
        {"double cut", {GASActionByte(GASAction::Push), 8, 0, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"integer cut", {GASActionByte(GASAction::Push), 4, 0, 7, 1, 0, 0}},
        {"pool index cut", {GASActionByte(GASAction::Push), 1, 0, 8}},
        {"wide pool index cut", {GASActionByte(GASAction::Push), 2, 0, 9, 0}},
        {"StoreRegister without its number", {GASActionByte(GASAction::StoreRegister), 0, 0}},
        {"GotoFrame without its frame", {GASActionByte(GASAction::GotoFrame), 1, 0, 1}},
        {"GoToLabel unterminated", {GASActionByte(GASAction::GoToLabel), 2, 0, 'a', 'b'}},
        {"SetTarget unterminated", {GASActionByte(GASAction::SetTarget), 1, 0, 'a'}},
        {"GetURL without its target", {GASActionByte(GASAction::GetURL), 2, 0, 'a', 0}},
        {"GetURL2 without flags", {GASActionByte(GASAction::GetURL2), 0, 0}},
        {"GotoFrame2 without its bias", {GASActionByte(GASAction::GotoFrame2), 2, 0, 2, 1}},
        {"DefineFunction cut in its parameters", {GASActionByte(GASAction::DefineFunction), 5, 0, 'f', 0, 2, 0, 'a'}},
        {"DefineFunction2 cut before its size", {GASActionByte(GASAction::DefineFunction2), 7, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ActionBytes code;
        code.PushItems(OpStr("before")).Trace();
        const int at = code.Size();
        code.Bytes.insert(code.Bytes.end(), c.Record.begin(), c.Record.end());
        code.PushItems(OpStr("after")).Trace();
        Run(code);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), std::vector<std::string>{"before\n"});
        const std::vector<std::string> errors = Lines(GMvLog::Log_ScriptError);
        ASSERT_EQ(errors.size(), 1u);
        // A record whose operands do not fit it is named by its action and offset.
        if (c.Record[0] != GASActionByte(GASAction::Push)) {
            const std::string named = std::string("Error: ") + GASActionName(c.Record[0]) + " action at " +
                                      std::to_string(at) + " ";
            EXPECT_EQ(errors[0].rfind(named, 0), 0u) << errors[0];
        }
        EXPECT_EQ(Env->GetTopIndex(), -1);
    }
}

// ---------------------------------------------------------------------------
// Members, literals, delete

TEST_F(OpcodeTest, MembersLiteralsAndDelete)
{
    GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    Env->Vars["o"] = GASValue(o.GetPtr());
    // o.a = 3; o.a; o.missing
    ActionBytes code;
    code.PushItems(OpStr("o")).Op(GASAction::GetVariable).PushItems(OpItems({OpStr("a"), OpInt(3)})).Op(GASAction::SetMember);
    code.PushItems(OpStr("o")).Op(GASAction::GetVariable).PushItems(OpStr("a")).Op(GASAction::GetMember);
    EXPECT_EQ(Stack({}, code, 1), (std::vector<std::string>{"string:|", "integer:3"}));
    GASValue a;
    EXPECT_TRUE(o->GetMember(Env.get(), S("a"), &a));
    // A member that a primitive's wrapper lacks reads undefined.
    EXPECT_EQ(Stack(OpItems({OpInt(1), OpStr("x")}), OpCode(GASAction::GetMember), 1), (std::vector<std::string>{"string:|", "undefined"}));
    // delete o.a gives true once, then false.
    ActionBytes del;
    del.PushItems(OpStr("o")).Op(GASAction::GetVariable).PushItems(OpStr("a")).Op(GASAction::Delete);
    EXPECT_EQ(Stack({}, del, 1), (std::vector<std::string>{"string:|", "boolean:true"}));
    EXPECT_EQ(Stack({}, del, 1), (std::vector<std::string>{"string:|", "boolean:false"}));
    // Delete of a member of a primitive is false.
    EXPECT_EQ(Stack(OpItems({OpInt(1), OpStr("x")}), OpCode(GASAction::Delete), 1), (std::vector<std::string>{"string:|", "boolean:false"}));
    // Delete2 without a target finds no owner.
    EXPECT_EQ(Stack({OpStr("o")}, OpCode(GASAction::Delete2), 1), (std::vector<std::string>{"string:|", "boolean:false"}));

    // [1, "b"]: element 0 is the top value; the count is bounded by what
    // the execution pushed.
    ActionBytes arr;
    arr.PushItems(OpItems({OpStr("b"), OpInt(1), OpInt(2)})).Op(GASAction::InitArray).Record(GASAction::StoreRegister, {0});
    EXPECT_EQ(Stack({}, arr, 1).size(), 2u);
    EXPECT_EQ(Dumped[1].rfind("object", 0), 0u) << Dumped[1];
    GASObject* array = Env->GlobalRegisters[0].ToObject(Env.get());
    ASSERT_NE(array, nullptr);
    GASValue e0, n;
    array->GetMember(Env.get(), S("0"), &e0);
    array->GetMember(Env.get(), S("n"), &n);
    EXPECT_EQ(Render(e0), "integer:1");
    EXPECT_EQ(Render(n), "integer:2");
    // A count larger than the stack the execution owns is cut to it.
    Stack({}, ActionBytes().PushItems(OpItems({OpInt(1), OpInt(1000)})).Op(GASAction::InitArray).Record(GASAction::StoreRegister, {0}), 1);
    array = Env->GlobalRegisters[0].ToObject(Env.get());
    ASSERT_NE(array, nullptr);
    array->GetMember(Env.get(), S("n"), &n);
    EXPECT_EQ(Render(n), "integer:2");  // the marker and 1

    // {k: 5}; a pair whose name is no string is dropped.
    ActionBytes obj;
    obj.PushItems(OpItems({OpStr("k"), OpInt(5), OpInt(7), OpInt(6), OpInt(2)})).Op(GASAction::InitObject).Record(GASAction::StoreRegister, {0});
    EXPECT_EQ(Stack({}, obj, 1)[0], "string:|");
    GASObject* made = Env->GlobalRegisters[0].ToObject(Env.get());
    ASSERT_NE(made, nullptr);
    GASValue k;
    EXPECT_TRUE(made->GetMember(Env.get(), S("k"), &k));
    EXPECT_EQ(Render(k), "integer:5");
    EXPECT_FALSE(made->GetMember(Env.get(), S("7"), &k));
    Env->GlobalRegisters[0] = GASValue();
}

// SetMember's operands stay where they are on the stack while the store runs
// code: a watchpoint whose callback pushes pages' worth of values above them
// and pops them again sees the name, and the value it passes on is stored.
TEST_F(OpcodeTest, SetMemberOperandsOutlastCodeTheStoreRuns)
{
    GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    Env->Vars["o"] = GASValue(o.GetPtr());
    std::vector<std::string> names;
    auto callback = GPtr<GASObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& fn) {
        for (int i = 0; i < 100; ++i) fn.Env->Push(GASValue(fn.Env->CreateString("filler")));
        fn.Env->Drop(100);
        names.push_back(fn.Arg(0) ? fn.Arg(0)->ToString(fn.Env).ToCStr() : "<none>");
        if (fn.Arg(2)) *fn.Result = *fn.Arg(2);
    }));
    ASSERT_TRUE(o->Watch(Env->GetSC(), S("watched"),
                         GASFunctionRef(static_cast<GASFunctionObject*>(callback.GetPtr())), GASValue()));
    ActionBytes code;
    code.PushItems(OpStr("o")).Op(GASAction::GetVariable).PushItems(OpItems({OpStr("watched"), OpStr("stored text")})).Op(GASAction::SetMember);
    Run(code);
    EXPECT_EQ(names, std::vector<std::string>{"watched"});
    GASValue v;
    ASSERT_TRUE(o->GetMember(Env.get(), S("watched"), &v));
    EXPECT_STREQ(v.ToString(Env.get()).ToCStr(), "stored text");
    EXPECT_EQ(Env->GetTopIndex(), -1);
    o->Unwatch(Env->GetSC(), S("watched"));
}

// ---------------------------------------------------------------------------
// Timeline

TEST_F(OpcodeTest, TimelineCodesActOnTheTarget)
{
    Timeline.Count = Timeline.Loaded = 12;
    OpClip* clip = NewClip();
    Env->SetTarget(clip);
    clip->SetPlayState(GMvSprite::Playing);
    // Frames are counted from 0; a step moves the clip on from the one before.
    struct Step {
        const char* Name;
        ActionBytes Code;
        bool InvalidTarget;
        unsigned Frame;
        int State;
    };
    const Step steps[] = {
        // PreviousFrame at the first frame goes nowhere, so the clip plays on.
        {"previous at the first frame", ActionBytes().Op(GASAction::PreviousFrame), false, 0, GMvSprite::Playing},
        {"next", ActionBytes().Op(GASAction::NextFrame), false, 1, GMvSprite::Stopped},
        {"next again", ActionBytes().Op(GASAction::NextFrame), false, 2, GMvSprite::Stopped},
        {"previous", ActionBytes().Op(GASAction::PreviousFrame), false, 1, GMvSprite::Stopped},
        {"goto 9", ActionBytes().Record(GASAction::GotoFrame, {9, 0}), false, 9, GMvSprite::Stopped},
        {"play", ActionBytes().Op(GASAction::Play), false, 9, GMvSprite::Playing},
        {"stop", ActionBytes().Op(GASAction::Stop), false, 9, GMvSprite::Stopped},
        // GotoFrame2 with a scene bias, playing: frame 2 (index 1) + 4.
        {"goto2 with a bias", ActionBytes().PushItems(OpInt(2)).Record(GASAction::GotoFrame2, {3, 4, 0}), false, 5,
         GMvSprite::Playing},
        // An invalid target (the root a tellTarget of no clip falls back
        // to) takes them too.
        {"next on an invalid target", ActionBytes().Op(GASAction::NextFrame), true, 6, GMvSprite::Stopped},
        {"goto 1 on an invalid target", ActionBytes().Record(GASAction::GotoFrame, {1, 0}), true, 1,
         GMvSprite::Stopped},
        {"play on an invalid target", ActionBytes().Op(GASAction::Play), true, 1, GMvSprite::Playing},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        if (step.InvalidTarget) Env->SetInvalidTarget(clip);
        Run(step.Code);
        EXPECT_EQ(clip->GetCurrentFrame(), step.Frame);
        EXPECT_EQ(clip->GetPlayState(), step.State);
        EXPECT_EQ(Env->GetTopIndex(), -1);
    }
}

// ---------------------------------------------------------------------------
// Loads and host commands

TEST_F(OpcodeTest, LoadsTakeOnlyRelativeNamesAndCommandsOnlyReachAHandler)
{
    struct Case {
        const char* Name;
        std::string Url, Target;
        uint8_t Flags;  // GetURL2's; 0xFF: GetURL
        bool Handler;
        std::vector<std::string> Loads;
        size_t Warnings;
    };
    const std::vector<Case> cases = {
        {"relative load", "clips/a.mov", "_level1", 0xFF, false, {"load _level1 clips/a.mov 0"}, 0},
        {"scheme refused", "http://x/a", "_level1", 0xFF, false, {}, 1},
        {"file scheme refused", "file:///etc/passwd", "_level0", 0xFF, false, {}, 1},
        {"absolute refused", "/etc/passwd", "_level0", 0xFF, false, {}, 1},
        {"parent refused", "a/../../b", "_level0", 0xFF, false, {}, 1},
        {"command without a handler", "FSCommand:quit", "now", 0xFF, false, {}, 0},
        {"command to the handler", "FSCommand:quit", "now", 0xFF, true, {"command quit now"}, 0},
        {"GetURL2 into a level", "b.mov", "_level2", 0, false, {"load _level2 b.mov 0"}, 0},
        {"GetURL2 past a level name", "b.mov", "_level2/clip", 0, false, {}, 0},
        {"GetURL2 into a target", "b.mov", "_level2/clip", 0x40, false, {"load _level2/clip b.mov 0"}, 0},
        {"GetURL2 POST sends nothing", "vars.txt", "", 0x82, false, {"vars  vars.txt 0"}, 0},
        {"GetURL2 GET of a scheme refused", "http://x/?a=1", "", 0x81, false, {}, 1},
        {"GetURL2 command", "FSCommand:go", "1", 0, true, {"command go 1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Env->Loads.clear();
        Env->HandlerInstalled = c.Handler;
        ActionBytes code;
        if (c.Flags == 0xFF) {
            std::vector<uint8_t> ops(c.Url.begin(), c.Url.end());
            ops.push_back(0);
            ops.insert(ops.end(), c.Target.begin(), c.Target.end());
            ops.push_back(0);
            code.Record(GASAction::GetURL, ops);
        } else {
            code.PushItems(OpItems({OpStr(c.Url.c_str()), OpStr(c.Target.c_str())})).Record(GASAction::GetURL2, {c.Flags});
        }
        Run(code);
        EXPECT_EQ(Env->Loads, c.Loads);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptWarning).size(), c.Warnings);
        EXPECT_EQ(Env->GetTopIndex(), -1);
    }
}

// ---------------------------------------------------------------------------
// Function definitions

TEST_F(OpcodeTest, DefinedFunctionsSkipTheirBodyAndRunWhenCalled)
{
    OpClip* clip = NewClip();
    Env->SetTarget(clip);
    // function add(a, b) { return a + b; }  then  trace(add(2, 3))
    ActionBytes body;
    body.PushItems(OpStr("a")).Op(GASAction::GetVariable).PushItems(OpStr("b")).Op(GASAction::GetVariable).Op(GASAction::Add2).Return();
    ActionBytes code;
    std::vector<uint8_t> rec = {'a', 'd', 'd', 0, 2, 0, 'a', 0, 'b', 0, uint8_t(body.Size()), 0};
    code.Record(GASAction::DefineFunction, rec);
    code.Bytes.insert(code.Bytes.end(), body.Bytes.begin(), body.Bytes.end());
    code.PushItems(OpItems({OpInt(3), OpInt(2), OpInt(2), OpStr("add")})).CallFunction().Trace();
    // Anonymous: pushed, and its body is not run now.
    ActionBytes anonBody;
    anonBody.PushItems(OpStr("no")).Trace();
    ActionBytes anon;
    anon.Record(GASAction::DefineFunction, {0, 0, 0, uint8_t(anonBody.Size()), 0});
    anon.Bytes.insert(anon.Bytes.end(), anonBody.Bytes.begin(), anonBody.Bytes.end());
    anon.Op(GASAction::TypeOf).Trace();
    code.Bytes.insert(code.Bytes.end(), anon.Bytes.begin(), anon.Bytes.end());
    Env->Vars.erase("add");
    Run(code);
    GASValue member;
    EXPECT_TRUE(clip->Members->GetMember(Env.get(), S("add"), &member));
    EXPECT_TRUE(member.IsFunction());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError), std::vector<std::string>{});
    // The named function is a member of the target, found through it.
    // (The test environment's table does not hold it.)
    const auto traces = Lines(GMvLog::Log_ScriptMessage);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0], "5\n");
    EXPECT_EQ(traces[1], "function\n");

    // A body longer than the block covers what is there and logs once.
    Run(ActionBytes().Record(GASAction::DefineFunction, {0, 0, 0, 100, 0}).PushItems(OpStr("x")).Trace());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 1u);
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptMessage).empty());

    // DefineFunction2 records its flags and register count.
    Run(ActionBytes().Record(GASAction::DefineFunction2, {0, 1, 0, 4, 5, 0, 3, 'p', 0, 0, 0}).Record(GASAction::StoreRegister, {0}));
    GASFunctionRef f = Env->GlobalRegisters[0].ToFunction(Env.get());
    ASSERT_FALSE(f.IsNull());
    auto* fn = static_cast<GASAsFunctionObject*>(f.GetObjectPtr());
    EXPECT_TRUE(fn->IsFunction2());
    EXPECT_EQ(fn->GetLocalRegisterCount(), 4);
    EXPECT_EQ(fn->GetFunction2Flags(), 5);
    ASSERT_EQ(fn->GetArgs().size(), 1u);
    EXPECT_EQ(fn->GetArgs()[0].Register, 3);
    Env->GlobalRegisters[0] = GASValue();
}

// An anonymous DefineFunction record and its body.
ActionBytes OpFunction(std::initializer_list<const char*> params, const ActionBytes& body)
{
    std::vector<uint8_t> r{0, uint8_t(params.size()), 0};
    for (const char* p : params) r.insert(r.end(), p, p + std::strlen(p) + 1);
    r.push_back(uint8_t(body.Size()));
    r.push_back(uint8_t(body.Size() >> 8));
    ActionBytes out;
    out.Record(GASAction::DefineFunction, r);
    out.Bytes.insert(out.Bytes.end(), body.Bytes.begin(), body.Bytes.end());
    return out;
}

// The same for DefineFunction2: register parameters only.
ActionBytes OpFunction2(uint8_t registers, uint16_t flags, std::vector<std::pair<uint8_t, const char*>> params,
                        const ActionBytes& body)
{
    std::vector<uint8_t> r{0, uint8_t(params.size()), 0, registers, uint8_t(flags), uint8_t(flags >> 8)};
    for (const auto& p : params) {
        r.push_back(p.first);
        r.insert(r.end(), p.second, p.second + std::strlen(p.second) + 1);
    }
    r.push_back(uint8_t(body.Size()));
    r.push_back(uint8_t(body.Size() >> 8));
    ActionBytes out;
    out.Record(GASAction::DefineFunction2, r);
    out.Bytes.insert(out.Bytes.end(), body.Bytes.begin(), body.Bytes.end());
    return out;
}

ActionBytes& OpAppend(ActionBytes& to, const ActionBytes& more)
{
    to.Bytes.insert(to.Bytes.end(), more.Bytes.begin(), more.Bytes.end());
    return to;
}

TEST_F(OpcodeTest, TryRunsItsTryAndFinallySectionsAndStepsOverTheCatch)
{
    // for (i = 0; i < 2; ++i) try { trace("t") } catch (e) { trace("c") } finally { trace("f") }
    // As compiled code does, the try section ends by jumping over the catch.
    ActionBytes trySection, catchSection, finallySection;
    catchSection.PushItems(OpStr("c")).Trace();
    trySection.PushItems(OpStr("t")).Trace().Jump(catchSection.Size());
    finallySection.PushItems(OpStr("f")).Trace();
    ActionBytes body;
    body.Record(GASAction::Try, {0x03, uint8_t(trySection.Size()), 0, uint8_t(catchSection.Size()), 0,
                       uint8_t(finallySection.Size()), 0, 'e', 0});
    OpAppend(OpAppend(OpAppend(body, trySection), catchSection), finallySection);
    // i = i + 1; if (i < 2) jump back to the try
    body.PushItems(OpItems({OpStr("i"), OpStr("i")})).Op(GASAction::GetVariable).Op(GASAction::Increment).Op(GASAction::SetVariable);
    body.PushItems(OpItems({OpStr("i")})).Op(GASAction::GetVariable).PushItems(OpInt(2)).Op(GASAction::Less2);
    const int back = -(body.Size() + 5);
    body.If(back);
    ActionBytes code;
    code.PushItems(OpItems({OpStr("i"), OpInt(0)})).Op(GASAction::SetVariable);
    OpAppend(code, body);
    Run(code);
    EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage),
              (std::vector<std::string>{"t\n", "f\n", "t\n", "f\n"}));
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    // A record without its sizes ends the execution.
    Run(ActionBytes().Record(GASAction::Try, {1, 0}).PushItems(OpStr("after")).Trace());
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptMessage).empty());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 1u);
    Env->Vars.clear();
}

TEST_F(OpcodeTest, AClosureSeesItsFrameAfterTheOuterCallReturned)
{
    // outer = function() { var x = 1; setx = function(v) { x = v; }; return function() { return x; }; }
    ActionBytes setx;
    setx.PushItems(OpItems({OpStr("x"), OpStr("v")})).Op(GASAction::GetVariable).Op(GASAction::SetVariable);
    ActionBytes getx;
    getx.PushItems(OpStr("x")).Op(GASAction::GetVariable).Return();
    ActionBytes outer;
    outer.PushItems(OpItems({OpStr("x"), OpInt(1)})).Op(GASAction::DefineLocal).PushItems(OpStr("setx"));
    OpAppend(outer, OpFunction({"v"}, setx)).Op(GASAction::SetVariable);
    OpAppend(outer, OpFunction({}, getx)).Return();

    ActionBytes code;
    code.PushItems(OpStr("outer"));
    OpAppend(code, OpFunction({}, outer)).Op(GASAction::SetVariable);
    // g = outer(); setx(5); trace(g()); a second call has its own x.
    code.PushItems(OpItems({OpStr("g"), OpInt(0), OpStr("outer")})).CallFunction().Op(GASAction::SetVariable);
    code.PushItems(OpItems({OpInt(5), OpInt(1), OpStr("setx")})).CallFunction().Op(GASAction::Pop);
    code.PushItems(OpItems({OpInt(0), OpStr("g")})).CallFunction().Trace();
    code.PushItems(OpItems({OpInt(0), OpStr("outer")})).CallFunction().Op(GASAction::Pop);
    code.PushItems(OpItems({OpInt(0), OpStr("g")})).CallFunction().Trace();
    code.PushItems(OpStr("x")).Op(GASAction::GetVariable).Op(GASAction::TypeOf).Trace();
    Run(code);
    EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage),
              (std::vector<std::string>{"5\n", "5\n", "undefined\n"}));
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    Env->Vars.clear();
}

TEST_F(OpcodeTest, APlainCallsFrameIsThereWhenItsBodyNeedsIt)
{
    // f is a DefineFunction2 without this, arguments, super or named
    // parameters, defined outside any call: its body's frame is taken only
    // when the body needs one. trace(f()), and trace(f()()) when f returns
    // a closure; nothing may leak into the timeline's variables.
    constexpr uint16_t plain = 0x2A;
    // var x = 5; return x
    ActionBytes defined;
    defined.PushItems(OpItems({OpStr("x"), OpInt(5)})).Op(GASAction::DefineLocal).PushItems(OpStr("x")).Op(GASAction::GetVariable).Return();
    // var y; y = 7; return y
    ActionBytes declared;
    declared.PushItems(OpStr("y")).Op(GASAction::DefineLocal2).PushItems(OpItems({OpStr("y"), OpInt(7)})).Op(GASAction::SetVariable);
    declared.PushItems(OpStr("y")).Op(GASAction::GetVariable).Return();
    // return typeof(arguments) + arguments.length
    ActionBytes arguments;
    arguments.PushItems(OpStr("arguments")).Op(GASAction::GetVariable).Op(GASAction::TypeOf);
    arguments.PushItems(OpStr("arguments")).Op(GASAction::GetVariable).PushItems(OpStr("length")).Op(GASAction::GetMember).Op(GASAction::Add2).Return();
    // var c = function() { return z }; var z = 9; return c
    ActionBytes readZ;
    readZ.PushItems(OpStr("z")).Op(GASAction::GetVariable).Return();
    ActionBytes closing = OpFunction2(1, plain, {}, readZ);
    closing.PushItems(OpItems({OpStr("z"), OpInt(9)})).Op(GASAction::DefineLocal).Return();
    // try { throw 1 } catch (e) { r1 = function() { return e + w } } var w = 4; return r1
    ActionBytes readEW;
    readEW.PushItems(OpStr("e")).Op(GASAction::GetVariable).PushItems(OpStr("w")).Op(GASAction::GetVariable).Op(GASAction::Add2).Return();
    ActionBytes trySection, catchSection;
    trySection.PushItems(OpInt(1)).Op(GASAction::Throw);
    OpAppend(catchSection, OpFunction2(1, plain, {}, readEW)).Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop);
    ActionBytes catching;
    catching.Record(GASAction::Try, {0x01, uint8_t(trySection.Size()), 0, uint8_t(catchSection.Size()), 0, 0, 0, 'e', 0});
    OpAppend(OpAppend(catching, trySection), catchSection);
    catching.PushItems(OpItems({OpStr("w"), OpInt(4)})).Op(GASAction::DefineLocal).PushItems({4, 1}).Return();
    // h(); p(); var x = 5; return typeof(y) + x: calls with and without a
    // frame of their own go over the entry first, and h's local y stays in
    // h's frame.
    ActionBytes nested;
    nested.PushItems(OpItems({OpInt(0), OpStr("h")})).CallFunction().Op(GASAction::Pop);
    nested.PushItems(OpItems({OpInt(0), OpStr("p")})).CallFunction().Op(GASAction::Pop);
    nested.PushItems(OpItems({OpStr("x"), OpInt(5)})).Op(GASAction::DefineLocal);
    nested.PushItems(OpStr("y")).Op(GASAction::GetVariable).Op(GASAction::TypeOf).PushItems(OpStr("x")).Op(GASAction::GetVariable).Op(GASAction::Add2).Return();
    // r1 = q(); var x = 5; return typeof(y) + x + r1, where q() { h(); var
    // z = 2; return typeof(y) + z }: two plain calls' entries lie under h's
    // frame, each then defines a local of its own, and h's y is gone.
    ActionBytes twice;
    twice.PushItems(OpItems({OpInt(0), OpStr("q")})).CallFunction().Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop);
    twice.PushItems(OpItems({OpStr("x"), OpInt(5)})).Op(GASAction::DefineLocal);
    twice.PushItems(OpStr("y")).Op(GASAction::GetVariable).Op(GASAction::TypeOf).PushItems(OpStr("x")).Op(GASAction::GetVariable).Op(GASAction::Add2);
    twice.PushItems({4, 1}).Op(GASAction::Add2).Return();
    ActionBytes callHThenY;
    callHThenY.PushItems(OpItems({OpInt(0), OpStr("h")})).CallFunction().Op(GASAction::Pop);
    callHThenY.PushItems(OpItems({OpStr("z"), OpInt(2)})).Op(GASAction::DefineLocal);
    callHThenY.PushItems(OpStr("y")).Op(GASAction::GetVariable).Op(GASAction::TypeOf).PushItems(OpStr("z")).Op(GASAction::GetVariable).Op(GASAction::Add2).Return();
    // h = function() { var y = 1 } with a frame of its own; p = function() {}
    ActionBytes defineY;
    defineY.PushItems(OpItems({OpStr("y"), OpInt(1)})).Op(GASAction::DefineLocal);

    struct Case {
        const char* Name;
        const ActionBytes& Body;
        bool CallResult;
        const char* Traced;
    };
    const std::vector<Case> cases = {
        {"a local defined", defined, false, "5\n"},
        {"a local declared, then set", declared, false, "7\n"},
        // Suppressed arguments are no local: the name reads on and finds nothing.
        {"arguments read by name", arguments, false, "undefinedundefined\n"},
        {"a closure reads a local defined after it", closing, true, "9\n"},
        {"a closure made in a catch section", catching, true, "5\n"},
        {"a local defined after nested calls", nested, false, "undefined5\n"},
        {"locals of two plain calls after a call with a frame", twice, false, "undefined5undefined2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ActionBytes code;
        code.PushItems(OpStr("h"));
        OpAppend(code, OpFunction2(1, 0, {}, defineY)).Op(GASAction::SetVariable).PushItems(OpStr("p"));
        OpAppend(code, OpFunction2(1, plain, {}, ActionBytes())).Op(GASAction::SetVariable).PushItems(OpStr("q"));
        OpAppend(code, OpFunction2(1, plain, {}, callHThenY)).Op(GASAction::SetVariable).PushItems(OpStr("f"));
        OpAppend(code, OpFunction2(2, plain, {}, c.Body)).Op(GASAction::SetVariable);
        code.PushItems(OpItems({OpInt(0), OpStr("f")})).CallFunction();
        if (c.CallResult) {
            code.Record(GASAction::StoreRegister, {0}).Op(GASAction::Pop);
            code.PushItems(OpItems({OpInt(0), {4, 0}, OpUndef})).CallMethod();
        }
        code.Trace();
        Run(code);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), std::vector<std::string>{c.Traced});
        EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
        for (const char* name : {"f", "h", "p", "q"}) Env->Vars.erase(name);
        EXPECT_EQ(Env->Vars.size(), 1u) << "only the fixture's own variable";
        EXPECT_EQ(Env->GetLocalFrameCount(), 0u);
    }
}

TEST_F(OpcodeTest, Function2RegistersHoldThisAndArgumentsAndStayWithinTheCall)
{
    GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    Env->Vars["o"] = GASValue(o.GetPtr());
    // o.f = function(p /* r3 */) with RegisterCount 4, flags 0x0005.
    ActionBytes body;
    body.PushItems({4, 1}).Op(GASAction::TypeOf).Trace().PushItems({4, 2}).Op(GASAction::TypeOf).Trace();
    body.PushItems({4, 2}).PushItems(OpStr("length")).Op(GASAction::GetMember).Trace();
    body.PushItems({4, 3}).Trace().PushItems({4, 4}).Trace();
    ActionBytes code;
    code.PushItems(OpStr("o")).Op(GASAction::GetVariable).PushItems(OpStr("f"));
    OpAppend(code, OpFunction2(4, 0x0005, {{3, "p"}}, body)).Op(GASAction::SetMember);
    code.PushItems(OpItems({OpInt(7), OpInt(1), OpStr("o")})).Op(GASAction::GetVariable).PushItems(OpStr("f")).CallMethod().Op(GASAction::Pop);
    Run(code);
    EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage),
              (std::vector<std::string>{"object\n", "object\n", "1\n", "7\n",
                                        "undefined\n"}));
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 1u);

    // A callee with one register cannot read its caller's register 2.
    ActionBytes inner;
    inner.PushItems({4, 2}).Trace().PushItems(OpInt(9)).Record(GASAction::StoreRegister, {2}).Op(GASAction::Pop);
    ActionBytes outerBody;
    outerBody.PushItems(OpInt(42)).Record(GASAction::StoreRegister, {2}).Op(GASAction::Pop);
    outerBody.PushItems(OpItems({OpInt(0), OpStr("inner")})).CallFunction().Op(GASAction::Pop).PushItems({4, 2}).Trace();
    ActionBytes nested;
    nested.PushItems(OpStr("inner"));
    OpAppend(nested, OpFunction2(1, 0, {}, inner)).Op(GASAction::SetVariable).PushItems(OpStr("outer"));
    OpAppend(nested, OpFunction2(3, 0, {}, outerBody)).Op(GASAction::SetVariable);
    nested.PushItems(OpItems({OpInt(0), OpStr("outer")})).CallFunction().Op(GASAction::Pop);
    Run(nested);
    EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), (std::vector<std::string>{"undefined\n", "42\n"}));
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 2u);
    EXPECT_EQ(Env->GetLocalRegisterCount(), 0u);
    Env->Vars.clear();
}

}  // namespace
