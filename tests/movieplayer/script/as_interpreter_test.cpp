// The interpreter loop: entry and end rules, branches and abandoned
// executions, the call protocol of CallFunction, CallMethod, NewObject and
// NewMethod, With scopes, Return, the constant pool, frame resolution, the
// action budget, the nesting cap, pending exceptions, the logger's names,
// stack failures, and a steady state that allocates nothing.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "movieplayer/loader/character_def.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_super_object.h"
#include "tests/movieplayer/script/action_bytes.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "tests/movieplayer/script/string_fixture.h"

// Every allocation of this test program through operator new is counted, so
// that the steady state of the loop can be shown to make none. The
// replacements stay out of line: a delete inlined into its caller would show
// the compiler a free() of memory that, to it, came from operator new.
namespace {
std::atomic<uint64_t> InterpNewCount{0};
}  // namespace

[[gnu::noinline]] void* operator new(size_t size)
{
    ++InterpNewCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t size)
{
    ++InterpNewCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Characters have no environments of their own yet: variables come from a
// table the test fills, paths from another.
class InterpEnv : public GASEnvironment {
public:
    using GASEnvironment::GASEnvironment;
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
    GMvASCharacter* FindTarget(const GASString& path, unsigned = 0) const override
    {
        Lookups.push_back(path.ToCStr());
        auto it = Paths.find(path.ToCStr());
        return it == Paths.end() ? nullptr : it->second;
    }
    std::map<std::string, GASValue> Vars;
    std::map<std::string, GMvASCharacter*> Paths;
    mutable std::vector<std::string> Lookups;
};

// One call a recording function saw.
struct SeenCall {
    std::string Name;
    std::vector<std::string> Args;
    GASObjectInterface* This;
};

class InterpTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap, &Collector);
        Env = std::make_unique<InterpEnv>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8);
    }
    void TearDown() override
    {
        Env.reset();
        Held.clear();
        Targets.clear();
        GC.reset();
        Collector.Collect();
        Collector.ShrinkRoots();
        Log = nullptr;
        StringTest::TearDown();
    }

    GASString S(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GPtr<GASActionBuffer> Buffer(const std::vector<uint8_t>& bytes)
    {
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));
        data->SetBytes(bytes.data(), unsigned(bytes.size()));
        return GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(Env->GetSC(), data.GetPtr()));
    }
    // Runs the whole block; returns the traced lines.
    std::vector<std::string> Run(const ActionBytes& code, GASValue* result = nullptr,
                                 GASActionBuffer::ExecuteType type = GASActionBuffer::Exec_Block,
                                 const GASWithStackArray* with = nullptr)
    {
        Log->Lines.clear();
        GPtr<GASActionBuffer> b = Buffer(code.Bytes);
        b->Execute(Env.get(), 0, code.Size(), result, with, type);
        return Lines(GMvLog::Log_ScriptMessage);
    }
    std::vector<std::string> Lines(unsigned type) const
    {
        std::vector<std::string> out;
        for (const auto& l : Log->Lines)
            if (l.Type == type) out.push_back(l.Text);
        return out;
    }
    // A function that records its calls and answers ret.
    GASFunctionObject* Recorder(const std::string& name, GASValue ret = GASValue(),
                                std::function<void(const GASFnCall&)> also = nullptr)
    {
        auto* f = new GASHostFunctionObject([this, name, ret, also](const GASFnCall& fn) {
            SeenCall c{name, {}, fn.ThisPtr};
            for (int i = 0; i < fn.NArgs; ++i) {
                const GASValue* v = fn.Arg(i);
                c.Args.push_back(v ? v->ToString(fn.Env).ToCStr() : "<none>");
            }
            Calls.push_back(c);
            *fn.Result = ret;
            if (also) also(fn);
        });
        Held.push_back(GPtr<GASObject>::Adopt(f));
        return f;
    }
    GASValue Fn(GASFunctionObject* f) { return GASValue(GASFunctionRef(f)); }
    GASObject* NewObject()
    {
        auto* o = new GASObject(Env.get());
        Held.push_back(GPtr<GASObject>::Adopt(o));
        return o;
    }
    GMvASCharacter* NewCharacter()
    {
        if (!CharRoot) CharRoot = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        Targets.push_back(
            GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, CharRoot.get(), nullptr, GMvASCharacter::Object_Sprite)));
        return Targets.back().GetPtr();
    }
    // Runs run three times (the first from the bytes, the others on what
    // it decoded): each must show what the first showed, in log lines and
    // in the calls the recorders saw, and leave the stack empty.
    void ExpectRunsAlike(const char* what, GASActionBuffer::ExecuteType type, const std::function<void()>& run)
    {
        std::vector<std::string> first;
        for (int i = 0; i < 3; ++i) {
            Log->Lines.clear();
            Calls.clear();
            run();
            std::vector<std::string> seen;
            for (const auto& l : Log->Lines) seen.push_back(std::to_string(l.Type) + ": " + l.Text);
            for (const SeenCall& call : Calls) {
                std::string line = "call " + call.Name + (call.This ? " with this" : "");
                for (const std::string& a : call.Args) line += " " + a;
                seen.push_back(line);
            }
            EXPECT_EQ(Env->GetTopIndex(), -1) << what;
            if (i == 0) {
                EXPECT_FALSE(seen.empty()) << what;
                first = seen;
            } else {
                EXPECT_EQ(seen, first) << what << ", run " << i << (type ? ", function body" : "");
            }
        }
    }
    // A block that ends at a Return, how it runs and what it must leave.
    struct ReturnCase {
        const char* What;
        GASActionBuffer::ExecuteType Type;
        bool InWith;      // the records inside a With block
        bool Cut;         // the execution ends before the Return
        uint64_t Budget;  // 0: none
        bool WantResult;
        const char* Expected;  // null: nothing stored
        size_t Errors;
    };
    // One run of kept over [0, length) as c says: its result, the stack as
    // found, no trace and c's count of error lines.
    void ExpectReturnRun(const ReturnCase& c, GASActionBuffer* kept, int length, int run)
    {
        Log->Lines.clear();
        GASValue result = GASValue::Unset();
        GC->GetExecutionGuard().Budget = c.Budget;
        kept->Execute(Env.get(), 0, length, c.WantResult ? &result : nullptr, nullptr, c.Type);
        GC->GetExecutionGuard().Budget = 0;
        const std::string where = std::string(c.What) + ", run " + std::to_string(run);
        if (c.Expected)
            EXPECT_EQ(Bytes(result.ToString(Env.get())), c.Expected) << where;
        else
            EXPECT_EQ(result.GetType(), GASValue::UNSET) << where;
        EXPECT_EQ(Env->GetTopIndex(), -1) << where;
        EXPECT_TRUE(Lines(GMvLog::Log_ScriptMessage).empty()) << where;
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), c.Errors) << where;
    }
    // An operation's result returned: the return's rules, the operation and
    // the value it works on.
    struct OpReturnCase {
        ReturnCase Return;
        GASAction Op;
        GASValue Value;
    };
    // Three runs of kept over [0, length) as c says, registers 1 to 3 (the
    // body's own or the global ones) set to values before each: register 3
    // keeps its value, and every run spends what the first did.
    void ExpectReturnRunsOnRegisters(const ReturnCase& c, GASActionBuffer* kept, int length, const GASValue (&values)[3])
    {
        const bool local = c.Type == GASActionBuffer::Exec_Function2;
        const std::string third = Bytes(values[2].ToString(Env.get()));
        uint64_t spent = 0;
        for (int run = 0; run < 3; ++run) {
            GASValue* regs[4] = {};
            if (local) Env->GrowLocalRegisters(4);
            for (unsigned n = 1; n < 4; ++n) {
                regs[n] = local ? Env->LocalRegisterPtr(n) : &Env->GlobalRegisters[n];
                *regs[n] = values[n - 1];
            }
            ExpectReturnRun(c, kept, length, run);
            ExpectSpentAsFirstRun(c.What, run, &spent);
            EXPECT_EQ(Bytes(regs[3]->ToString(Env.get())), third) << c.What << ", run " << run;
            if (local) Env->ShrinkLocalRegisters(4);
            for (unsigned n = 1; n < 4; ++n) Env->GlobalRegisters[n] = GASValue();
        }
    }
    // records (ending in the operation), Return and a Trace that never runs,
    // inside a with scope where c says, run three times as
    // ExpectReturnRunsOnRegisters runs them.
    void ExpectOpReturnRuns(const OpReturnCase& c, const ActionBytes& records, const GASValue (&values)[3])
    {
        ActionBytes code;
        if (c.Return.InWith) code.Push({"scope"}).With(unsigned(records.Size() + 1));
        code.Append(records);
        const int cut = code.Size();
        code.Return().Push({"after"}).Trace();
        GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
        ExpectReturnRunsOnRegisters(c.Return, kept.GetPtr(), c.Return.Cut ? cut : code.Size(), values);
    }
    // The actions the last outermost execution spent: those of run 0 in
    // *first, the same again in every later run.
    void ExpectSpentAsFirstRun(const char* what, int run, uint64_t* first)
    {
        const GASGlobalContext::ExecutionGuard& guard = GC->GetExecutionGuard();
        const uint64_t spent = guard.ActionsAtStart - guard.ActionsLeft;
        if (run == 0)
            *first = spent;
        else
            EXPECT_EQ(spent, *first) << what << ", run " << run;
    }
    // "<name>" as a variable that answers value when called with no arguments:
    // Push("0", "<name>") CallFunction leaves value on the stack.
    void Maker(const char* name, const GASValue& value) { Env->Vars[name] = Fn(Recorder(name, value)); }

    GASRefCountCollector Collector;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> CharRoot;
    std::vector<GPtr<GMvASCharacter>> Targets;
    std::unique_ptr<InterpEnv> Env;
    std::vector<GPtr<GASObject>> Held;
    std::vector<SeenCall> Calls;
};

// ---------------------------------------------------------------------------
// Entry, end and branches

TEST_F(InterpTest, AnExecutionThatMustTerminateAtEntryChangesNothing)
{
    GMvASCharacter* target = NewCharacter();
    Env->SetTarget(target);
    target->SetUnloaded(true);
    Env->Vars["f"] = Fn(Recorder("f"));
    const int top = Env->GetTopIndex();
    EXPECT_TRUE(Run(ActionBytes().Push({"a"}).Trace().Push({"0", "f"}).CallFunction()).empty());
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(Env->GetTopIndex(), top);
    EXPECT_EQ(Env->ExecutionNesting, 0);
    EXPECT_TRUE(Log->Lines.empty());

    // A removed clip stops top-level code and clip events, not functions.
    target->SetUnloaded(false);
    target->SetDepth(-2);
    EXPECT_TRUE(Run(ActionBytes().Push({"a"}).Trace(), nullptr, GASActionBuffer::Exec_Event).empty());
    EXPECT_EQ(Run(ActionBytes().Push({"a"}).Trace(), nullptr, GASActionBuffer::Exec_Function),
              std::vector<std::string>{"a\n"});
}

TEST_F(InterpTest, JumpsContinueInsideTheBlockAndAbandonOutsideIt)
{
    // Jump over a push and trace onto the last byte, a trace of nothing.
    {
        ActionBytes code;
        code.Jump(0).Push({"skipped"}).Trace().Trace();
        code.Bytes[3] = uint8_t(code.Size() - 1 - 5);
        EXPECT_EQ(Run(code), std::vector<std::string>{"undefined\n"});
    }
    // Onto the data size (and before the block): abandoned, nothing after
    // runs, the target comes back valid even when it was invalid at entry.
    GMvASCharacter* other = NewCharacter();
    Env->Vars["retarget"] = Fn(Recorder("retarget", GASValue(), [&](const GASFnCall& fn) { fn.Env->SetTarget(other); }));
    for (int toEnd : {1, 0}) {
        SCOPED_TRACE(toEnd ? "onto the size" : "before the block");
        GMvASCharacter* entry = NewCharacter();
        Env->SetInvalidTarget(entry);
        ActionBytes code;
        code.Push({"0", "retarget"}).CallFunction();
        const int jumpAt = code.Size();
        code.Jump(0).Push({"after"}).Trace();
        const int next = jumpAt + 5;
        const int offset = toEnd ? code.Size() - next : -next - 1;
        code.Bytes[size_t(jumpAt + 3)] = uint8_t(offset);
        code.Bytes[size_t(jumpAt + 4)] = uint8_t(unsigned(offset) >> 8);
        EXPECT_TRUE(Run(code).empty());
        EXPECT_EQ(Env->GetTarget(), entry);
        EXPECT_FALSE(Env->IsInvalidTarget());
        EXPECT_EQ(Env->ExecutionNesting, 0);
        EXPECT_EQ(Env->GetTopIndex(), -1);
    }
    // A normal end puts an invalid entry target back as invalid.
    GMvASCharacter* entry = NewCharacter();
    Env->SetInvalidTarget(entry);
    Run(ActionBytes().Push({"0", "retarget"}).CallFunction());
    EXPECT_EQ(Env->GetTarget(), entry);
    EXPECT_TRUE(Env->IsInvalidTarget());
}

TEST_F(InterpTest, IfBranchesOnTrueAndPopsItsCondition)
{
    ActionBytes code;
    // "1" is true: the first trace is skipped.
    code.Push({"kept", "1"}).If(2).Trace().Trace().Push({""}).If(1).Trace().Trace();
    EXPECT_EQ(Run(code), (std::vector<std::string>{"kept\n", "undefined\n"}));
}

TEST_F(InterpTest, RecordsThatLeaveTheBlockEndTheExecutionWithAnError)
{
    struct Case {
        const char* Name;
        ActionBytes Code;
        std::vector<std::string> Traces;
    };
    const std::vector<Case> cases = {
        {"length past the end", ActionBytes().Push({"a"}).Trace().Raw({GASActionByte(GASAction::Jump), 5, 0, 1}), {"a\n"}},
        {"header cut", ActionBytes().Push({"a"}).Trace().Raw({GASActionByte(GASAction::ConstantPool), 1}), {"a\n"}},
        {"jump without its offset", ActionBytes().Record(GASAction::Jump, {1}).Push({"a"}).Trace(), {}},
        {"with without its size", ActionBytes().Push({"o"}).Record(GASAction::With, {}).Push({"a"}).Trace(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Run(c.Code), c.Traces);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 1u);
        EXPECT_EQ(Env->GetTopIndex(), -1);
    }
    Run(ActionBytes().Push({"a"}).Raw({GASActionByte(GASAction::Jump), 5, 0, 1}));
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
              std::vector<std::string>{"Error: Jump action at 6 runs past the end of its block\n"});
}

TEST_F(InterpTest, AnExecutionNeitherPopsBelowNorLeavesAboveItsEntryHeight)
{
    Env->Push(GASValue(S("caller's")));
    // Popping more than was pushed reads undefined and leaves the caller's value.
    EXPECT_EQ(Run(ActionBytes().Push({"a"}).Trace().Trace().Trace()),
              (std::vector<std::string>{"a\n", "undefined\n", "undefined\n"}));
    EXPECT_EQ(Env->GetTopIndex(), 0);
    // What the block leaves is dropped.
    Run(ActionBytes().Push({"x", "y", "z"}));
    EXPECT_EQ(Env->GetTopIndex(), 0);
    EXPECT_EQ(Bytes(Env->Bottom(0).ToString(Env.get())), "caller's");
    Env->Drop(1);
}

TEST_F(InterpTest, ReturnStoresThroughTheResultPointerOrOnlyPops)
{
    GASValue result;
    EXPECT_TRUE(Run(ActionBytes().Push({"v"}).Return().Push({"after"}).Trace(), &result).empty());
    EXPECT_EQ(Bytes(result.ToString(Env.get())), "v");
    // In timeline code the value is popped and the block stops.
    EXPECT_EQ(Run(ActionBytes().Push({"under", "v"}).Return().Trace()), std::vector<std::string>{});
    EXPECT_EQ(Env->GetTopIndex(), -1);
    // End stops too.
    EXPECT_TRUE(Run(ActionBytes().End().Push({"a"}).Trace()).empty());
}

TEST_F(InterpTest, AReturnedRegisterFollowsTheRulesOfItsPushAndReturn)
{
    // Push r1, Return, then a Trace that never runs: from the bytes, then
    // twice from what the first run decoded, every run alike.
    const auto block = GASActionBuffer::Exec_Block, body = GASActionBuffer::Exec_Function2;
    const ReturnCase cases[] = {
        {"timeline code", block, false, false, 0, true, "v", 0},
        {"a function body", body, false, false, 0, true, "v", 0},
        {"no result pointer", body, false, false, 0, false, nullptr, 0},
        {"inside a with scope", body, true, false, 0, true, "v", 0},
        {"the execution ends at the push", body, false, true, 0, true, nullptr, 0},
        {"the budget ends at the Return", body, false, false, 2, true, nullptr, 1},
        {"the budget ends after the Return", body, false, false, 3, true, "v", 0},
    };
    for (const ReturnCase& c : cases) {
        ActionBytes pair;
        pair.PushItems({4, 1}).Return();
        ActionBytes code;
        if (c.InWith) code.Push({"scope"}).With(unsigned(pair.Size()));
        code.Append(pair).Push({"after"}).Trace();
        const int length = c.Cut ? 5 : code.Size();
        GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
        for (int run = 0; run < 3; ++run) {
            GASValue* reg = &Env->GlobalRegisters[1];
            if (c.Type == body) {
                Env->GrowLocalRegisters(2);
                reg = Env->LocalRegisterPtr(1);
            }
            *reg = GASValue(S("v"));
            ExpectReturnRun(c, kept.GetPtr(), length, run);
            EXPECT_EQ(Bytes(reg->ToString(Env.get())), "v") << c.What << ", run " << run;
            if (c.Type == body) Env->ShrinkLocalRegisters(2);
            Env->GlobalRegisters[1] = GASValue();
        }
    }
}

TEST_F(InterpTest, RegistersAreGlobalOutsideDefineFunction2Bodies)
{
    GPtr<GASActionBuffer> b = Buffer({0});
    {
        GASExecutionContext timeline(Env.get(), b.GetPtr(), nullptr, GASActionBuffer::Exec_Function);
        for (unsigned r = 0; r < 4; ++r) EXPECT_EQ(timeline.RegisterPtr(r), &Env->GlobalRegisters[r]);
        EXPECT_EQ(timeline.RegisterPtr(4), nullptr);
        EXPECT_EQ(timeline.RegisterPtr(255), nullptr);
    }
    Env->GrowLocalRegisters(3);
    {
        GASExecutionContext body(Env.get(), b.GetPtr(), nullptr, GASActionBuffer::Exec_Function2);
        EXPECT_EQ(body.RegisterPtr(1), Env->LocalRegisterPtr(1));
        EXPECT_NE(body.RegisterPtr(1), &Env->GlobalRegisters[1]);
        EXPECT_NE(body.RegisterPtr(7), nullptr);  // outside the file: logged, a scratch slot
    }
    Env->ShrinkLocalRegisters(3);
}

// ---------------------------------------------------------------------------
// Calls

TEST_F(InterpTest, CallFunctionTakesItsCountAndLeavesWhatLiesBelow)
{
    Env->Vars["rec"] = Fn(Recorder("rec", GASValue(S("r"))));
    struct Case {
        const char* Name;
        ActionBytes Code;
        std::vector<std::string> Args;
        std::vector<std::string> Traces;
    };
    const std::vector<Case> cases = {
        {"count not a number", ActionBytes().Push({"keep", "a1", "a0", "abc", "rec"}).CallFunction().Trace().Trace().Trace().Trace(),
         {}, {"r\n", "a0\n", "a1\n", "keep\n"}},
        {"count 2 over three values", ActionBytes().Push({"third", "x1", "x0", "2", "rec"}).CallFunction().Trace().Trace().Trace(),
         {"x0", "x1"}, {"r\n", "third\n", "undefined\n"}},
        {"count past the stack", ActionBytes().Push({"x0", "9", "rec"}).CallFunction().Trace().Trace(), {"x0"},
         {"r\n", "undefined\n"}},
        {"negative count", ActionBytes().Push({"x0", "-3", "rec"}).CallFunction().Trace().Trace(), {},
         {"r\n", "x0\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Calls.clear();
        EXPECT_EQ(Run(c.Code), c.Traces);
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(Calls[0].Args, c.Args);
        EXPECT_EQ(Calls[0].This, nullptr);
    }
}

TEST_F(InterpTest, CallFunctionOfWhatIsNoFunction)
{
    const char* invalid = "Error: CallFunction - attempt to call invalid function\n";
    Maker("five", GASValue(5.0));
    Env->Vars["notfn"] = GASValue(3.0);
    // A function value that is none is reported; a name that holds none is not.
    Run(ActionBytes().Push({"0"}).Push({"0", "five"}).CallFunction().CallFunction().Trace());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError), std::vector<std::string>{invalid});
    EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), std::vector<std::string>{"undefined\n"});
    Run(ActionBytes().Push({"0", "notfn"}).CallFunction().Push({"0", "missing"}).CallFunction());
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    // With action errors suppressed by the root nothing is said.
    uint32_t rootFlags = GASGlobalContext::RootFlag_SuppressActionErrors;
    GC->SetRootFlags(&rootFlags);
    Run(ActionBytes().Push({"0"}).Push({"0", "five"}).CallFunction().CallFunction());
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    GC->SetRootFlags(nullptr);
}

TEST_F(InterpTest, CallsByNameReadGettersAndResolveHandlers)
{
    // A getter's answer is called; a __resolve handler's answer is not (the
    // name still counts as not found), and neither is reported. Each block
    // runs three times: from its bytes, then from what it decoded. The
    // handler's this is the target; without one, the lookup of "this" meets
    // the same handler, which must not send the lookup round again.
    GMvASCharacter* target = NewCharacter();
    GASFunctionObject* getter = Recorder("getter", Fn(Recorder("h", GASValue(S("r")))));
    Env->Vars["g"] = GASValue(GASFunctionRef(getter), GASFunctionRef(), nullptr, nullptr);
    GASObject* scope = NewObject();
    scope->SetMember(Env.get(), S("__resolve"), Fn(Recorder("resolve", Fn(Recorder("never")))));
    GASWithStackArray with{GASWithStackEntry(scope, 1000)};
    const ActionBytes count = ActionBytes().Push({"a"}).PushItems({7, 1, 0, 0, 0});
    struct Case {
        const char* Name;
        const GASWithStackArray* With;
        bool Target;
        std::vector<std::string> Calls;
        const char* Traced;
    };
    const Case cases[] = {
        {"g", nullptr, true, {"getter", "h a"}, "r\n"},
        {"nowhere", &with, true, {"resolve nowhere"}, "undefined\n"},
        {"nowhere", &with, false, {"resolve nowhere"}, "undefined\n"},
    };
    for (const Case& c : cases) {
        Env->SetTarget(c.Target ? target : nullptr);
        const ActionBytes code = ActionBytes(count).Push({c.Name}).CallFunction().Trace();
        GPtr<GASActionBuffer> b = Buffer(code.Bytes);
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(c.Name) + " run " + std::to_string(run));
            Log->Lines.clear();
            Calls.clear();
            b->Execute(Env.get(), 0, code.Size(), nullptr, c.With, GASActionBuffer::Exec_Block);
            std::vector<std::string> seen;
            for (const SeenCall& call : Calls) {
                std::string line = call.Name;
                for (const std::string& a : call.Args) line += " " + a;
                seen.push_back(line);
                if (call.Name == "resolve") {
                    EXPECT_EQ(call.This, c.Target ? target : nullptr);
                }
            }
            EXPECT_EQ(seen, c.Calls);
            EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), std::vector<std::string>{c.Traced});
            EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
            EXPECT_EQ(Env->GetTopIndex(), -1);
        }
    }
}

TEST_F(InterpTest, CallsByAPathNameRunOnTheObjectTheyNameAndReadGetters)
{
    // A plain name and a path name, each found as a function or through a
    // getter: the function runs once per call, on the object the path
    // names (a plain name found in no object gives none), with its
    // arguments, and its answer is left in their place. Each block runs
    // three times: from its bytes, then from what it decoded.
    GASObject* scope = NewObject();
    scope->SetMemberRaw(Env->GetSC(), S("h"), Fn(Recorder("scope h", GASValue(S("s")))));
    GASFunctionObject* getter = Recorder("getter", Fn(Recorder("got h", GASValue(S("g")))));
    scope->SetMemberRaw(Env->GetSC(), S("g"), GASValue(GASFunctionRef(getter), GASFunctionRef(), nullptr, nullptr));
    Env->Vars["o"] = GASValue(scope);
    Env->Vars["h"] = Fn(Recorder("h", GASValue(S("r"))));
    struct Case {
        const char* Name;
        std::vector<std::string> Calls;
        bool OnScope;  // the last call's this is scope, else none
        const char* Traced;
    };
    const Case cases[] = {
        {"h", {"h a b"}, false, "r\n"},
        {"o.h", {"scope h a b"}, true, "s\n"},
        {"o:h", {"scope h a b"}, true, "s\n"},
        {"o.g", {"getter", "got h a b"}, true, "g\n"},
    };
    for (const Case& c : cases) {
        // "z" below the arguments stays; the call's count, name and
        // arguments become its answer.
        const ActionBytes code =
            ActionBytes().Push({"z", "b", "a"}).PushItems({7, 2, 0, 0, 0}).Push({c.Name}).CallFunction().Trace().Trace();
        GPtr<GASActionBuffer> b = Buffer(code.Bytes);
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(c.Name) + " run " + std::to_string(run));
            Log->Lines.clear();
            Calls.clear();
            b->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, GASActionBuffer::Exec_Block);
            std::vector<std::string> seen;
            for (const SeenCall& call : Calls) {
                std::string line = call.Name;
                for (const std::string& a : call.Args) line += " " + a;
                seen.push_back(line);
            }
            EXPECT_EQ(seen, c.Calls);
            ASSERT_FALSE(Calls.empty());
            EXPECT_EQ(Calls.back().This, c.OnScope ? static_cast<GASObjectInterface*>(scope) : nullptr);
            EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), (std::vector<std::string>{c.Traced, "z\n"}));
            EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
            EXPECT_EQ(Env->GetTopIndex(), -1);
        }
    }
}

TEST_F(InterpTest, CallFunctionOfSuperCallsTheBaseConstructorOnThis)
{
    GASObject* self = NewObject();
    GASObject* base = NewObject();
    GASFunctionObject* ctor = Recorder("base ctor");
    // The prototype below base names the constructor, read at the call.
    GASObject* holder = NewObject();
    holder->SetMemberRaw(Env->GetSC(), S("__constructor__"), GASValue(GASFunctionRef(ctor)));
    // As a call of a method makes it: the object inherits from the holder.
    self->Set__proto__(Env->GetSC(), holder);
    auto super = GPtr<GASSuperObject>::Adopt(new GASSuperObject(Env->GetSC(), holder, base, self));
    Env->Vars["super"] = GASValue(static_cast<GASObject*>(super.GetPtr()));
    Run(ActionBytes().Push({"a", "1", "super"}).CallFunction());
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].This, static_cast<GASObjectInterface*>(super.GetPtr()));
    EXPECT_EQ(Calls[0].Args, std::vector<std::string>{"a"});
}

TEST_F(InterpTest, CallMethodCallsTheMemberWithTheObjectAsThis)
{
    GASObject* obj = NewObject();
    obj->SetMemberRaw(Env->GetSC(), S("m"), Fn(Recorder("m", GASValue(S("r")))));
    Maker("obj", GASValue(obj));
    // args, count, object, name
    EXPECT_EQ(Run(ActionBytes().Push({"under", "argA", "1", "0", "obj"}).CallFunction().Push({"m"}).CallMethod().Trace().Trace()),
              (std::vector<std::string>{"r\n", "under\n"}));
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Name, "m");
    EXPECT_EQ(Calls[1].This, static_cast<GASObjectInterface*>(obj));
    EXPECT_EQ(Calls[1].Args, std::vector<std::string>{"argA"});

    // A missing method, or one called on a primitive, calls nothing.
    Calls.clear();
    EXPECT_EQ(Run(ActionBytes().Push({"0", "0", "obj"}).CallFunction().Push({"nope"}).CallMethod().Trace()),
              std::vector<std::string>{"undefined\n"});
    EXPECT_EQ(Run(ActionBytes().Push({"0", "text", "m"}).CallMethod().Trace()), std::vector<std::string>{"undefined\n"});
    EXPECT_EQ(Calls.size(), 1u);  // only the maker

    // An empty name calls the object itself, without a this.
    Calls.clear();
    GASObject* self = NewObject();
    Env->Vars["this"] = GASValue(self);
    Maker("fn", Fn(Recorder("called", GASValue(S("r2")))));
    EXPECT_EQ(Run(ActionBytes().Push({"b", "1", "0", "fn"}).CallFunction().Push({""}).CallMethod().Trace()),
              std::vector<std::string>{"r2\n"});
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Name, "called");
    EXPECT_EQ(Calls[1].This, nullptr);
    EXPECT_EQ(Calls[1].Args, std::vector<std::string>{"b"});
}

TEST_F(InterpTest, CallMethodOnAFunctionReadsItsMembers)
{
    GASFunctionObject* holder = Recorder("holder");
    holder->SetMemberRaw(Env->GetSC(), S("m"), Fn(Recorder("static m", GASValue(S("s")))));
    Maker("holder", Fn(holder));
    EXPECT_EQ(Run(ActionBytes().Push({"0", "0", "holder"}).CallFunction().Push({"m"}).CallMethod().Trace()),
              std::vector<std::string>{"s\n"});
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].This, static_cast<GASObjectInterface*>(holder));
}

TEST_F(InterpTest, NewObjectAndNewMethodConstructWithTheirArguments)
{
    GASObject* proto = NewObject();
    GASObject* made = nullptr;
    GASFunctionObject* ctor = Recorder("ctor", GASValue(), [&](const GASFnCall& fn) { made = fn.ThisPtr->ToASObject(); });
    ctor->SetMemberRaw(Env->GetSC(), S("prototype"), GASValue(proto));
    Env->Vars["Ctor"] = Fn(ctor);

    GASValue result;
    Run(ActionBytes().Push({"a1", "a0", "2", "Ctor"}).NewObject().Return(), &result);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Args, (std::vector<std::string>{"a0", "a1"}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(result.ToObject(Env.get()), made);
    EXPECT_EQ(made->Get__proto__(), proto);
    EXPECT_EQ(made->GetRefCount(), 1u) << "the result holds the only reference";

    // A maker that makes a function object (the Function class's): the
    // value is a function.
    GASValue functionClass;
    ASSERT_TRUE(GC->GetGlobal()->GetMemberRaw(Env->GetSC(), S("Function"), &functionClass));
    Env->Vars["FunctionClass"] = functionClass;
    Run(ActionBytes().Push({"0", "FunctionClass"}).NewObject().Return(), &result);
    ASSERT_TRUE(result.IsFunction());
    GASFunctionObject* function = result.ToFunction(Env.get()).Function;
    ASSERT_NE(function, nullptr);
    EXPECT_NE(function, functionClass.ToFunction(Env.get()).Function);
    EXPECT_EQ(function->GetRefCount(), 1u);

    // new obj.Make(a0): the member of the object; an empty name: obj itself.
    GASObject* obj = NewObject();
    obj->SetMemberRaw(Env->GetSC(), S("Make"), Fn(ctor));
    Maker("obj", GASValue(obj));
    Calls.clear();
    made = nullptr;
    Run(ActionBytes().Push({"b0", "1", "0", "obj"}).CallFunction().Push({"Make"}).NewMethod().Return(), &result);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Args, std::vector<std::string>{"b0"});
    EXPECT_EQ(result.ToObject(Env.get()), made);

    // Nothing constructible: NewObject pushes undefined, NewMethod an
    // object value holding nothing.
    Run(ActionBytes().Push({"0", "Missing"}).NewObject().Return(), &result);
    EXPECT_TRUE(result.IsUndefined());
    Run(ActionBytes().Push({"0", "0", "obj"}).CallFunction().Push({"none"}).NewMethod().Return(), &result);
    EXPECT_TRUE(result.IsObject());
    EXPECT_EQ(result.ToObject(Env.get()), nullptr);
}

TEST_F(InterpTest, APendingExceptionEndsExecutionsUntilTheOutermostDropsIt)
{
    Env->Vars["throw"] = Fn(Recorder("throw", GASValue(), [](const GASFnCall& fn) { fn.Env->ThrownValue = GASValue(1.0); }));
    ActionBytes inner;
    inner.Push({"0", "throw"}).CallFunction().Push({"inner after"}).Trace();
    GPtr<GASActionBuffer> innerBuffer = Buffer(inner.Bytes);
    bool pendingInside = false;
    Env->Vars["nested"] = Fn(Recorder("nested", GASValue(), [&](const GASFnCall& fn) {
        innerBuffer->Execute(fn.Env);
        pendingInside = fn.Env->IsExceptionPending();
    }));
    // The outermost one writes the warning line once.
    EXPECT_EQ(Run(ActionBytes().Push({"0", "nested"}).CallFunction().Push({"outer after"}).Trace()),
              (std::vector<std::string>{"Warning: Uncaught exception, 1\n"}));
    EXPECT_TRUE(pendingInside);
    EXPECT_FALSE(Env->IsExceptionPending());
    EXPECT_EQ(Env->ExecutionNesting, 0);
}

TEST_F(InterpTest, AFunctionThatUnloadsTheTargetEndsTheBlock)
{
    GMvASCharacter* target = NewCharacter();
    Env->SetTarget(target);
    Env->Vars["unload"] = Fn(Recorder("unload", GASValue(), [&](const GASFnCall&) { target->SetUnloaded(true); }));
    EXPECT_TRUE(Run(ActionBytes().Push({"0", "unload"}).CallFunction().Push({"after"}).Trace()).empty());
}

// ---------------------------------------------------------------------------
// With

TEST_F(InterpTest, WithScopesLastUntilTheirBlocksEnd)
{
    GASObject* outer = NewObject();
    GASObject* inner = NewObject();
    outer->SetMemberRaw(Env->GetSC(), S("f"), Fn(Recorder("outer f")));
    inner->SetMemberRaw(Env->GetSC(), S("g"), Fn(Recorder("inner g")));
    Maker("outer", GASValue(outer));
    Maker("inner", GASValue(inner));
    const ActionBytes callF = ActionBytes().Push({"0", "f"}).CallFunction();
    const ActionBytes callG = ActionBytes().Push({"0", "g"}).CallFunction();
    const ActionBytes innerBody = ActionBytes().Raw({}).Push({"0", "g"}).CallFunction().Push({"0", "f"}).CallFunction();
    ActionBytes code;
    code.Push({"0", "outer"}).CallFunction().With(0);
    const size_t outerSize = code.Bytes.size() - 2;
    const int outerStart = code.Size();
    code.Push({"0", "inner"}).CallFunction().With(unsigned(innerBody.Size()));
    code.Bytes.insert(code.Bytes.end(), innerBody.Bytes.begin(), innerBody.Bytes.end());
    // After the inner block: f still seen, g not.
    code.Bytes.insert(code.Bytes.end(), callF.Bytes.begin(), callF.Bytes.end());
    code.Bytes.insert(code.Bytes.end(), callG.Bytes.begin(), callG.Bytes.end());
    code.Bytes[outerSize] = uint8_t(code.Size() - outerStart);
    // After the outer block neither.
    code.Bytes.insert(code.Bytes.end(), callF.Bytes.begin(), callF.Bytes.end());
    Run(code);
    std::vector<std::string> names;
    for (const SeenCall& c : Calls) names.push_back(c.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"outer", "inner", "inner g", "outer f", "outer f"}));
    EXPECT_EQ(Calls[2].This, static_cast<GASObjectInterface*>(inner));
    EXPECT_EQ(Calls[3].This, static_cast<GASObjectInterface*>(outer));
}

TEST_F(InterpTest, TheNinthWithAddsNoScopeAndSaysSo)
{
    ActionBytes code;
    std::vector<size_t> sizeAt;
    for (int i = 0; i < 9; ++i) {
        GASObject* o = NewObject();
        const std::string fname = "f" + std::to_string(i);
        o->SetMemberRaw(Env->GetSC(), S(fname.c_str()), Fn(Recorder(fname)));
        const std::string maker = "o" + std::to_string(i);
        Maker(maker.c_str(), GASValue(o));
        code.Push({"0", maker.c_str()}).CallFunction().With(0xFFFF);
    }
    code.Push({"0", "f8"}).CallFunction().Push({"0", "f7"}).CallFunction().Push({"0", "f0"}).CallFunction();
    Run(code);
    std::vector<std::string> names;
    for (const SeenCall& c : Calls)
        if (c.Name[0] == 'f') names.push_back(c.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"f7", "f0"}));
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
              std::vector<std::string>{"Error: with statements nested more than 8 deep; the inner one adds no scope\n"});
    EXPECT_EQ(Env->GetTopIndex(), -1);
}

TEST_F(InterpTest, AGivenWithStackIsCopiedNotChanged)
{
    GASObject* scope = NewObject();
    scope->SetMemberRaw(Env->GetSC(), S("h"), Fn(Recorder("h")));
    GASWithStackArray with;
    with.emplace_back(scope, 1000);
    GASObject* more = NewObject();
    Maker("more", GASValue(more));
    Run(ActionBytes().Push({"0", "more"}).CallFunction().With(100).Push({"0", "h"}).CallFunction(), nullptr,
        GASActionBuffer::Exec_Function, &with);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].This, static_cast<GASObjectInterface*>(scope));
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0].pObject.GetPtr(), scope);
}

// ---------------------------------------------------------------------------
// Constant pool

TEST_F(InterpTest, TheFirstConstantPoolRunInABufferStays)
{
    ActionBytes first;
    first.Pool(2, {"a", "b"});
    const int secondAt = first.Size();
    first.Pool(1, {"c"});
    GPtr<GASActionBuffer> buffer = Buffer(first.Bytes);
    // The same record twice (two runs) keeps the pool and says nothing.
    buffer->Execute(Env.get(), 0, secondAt, nullptr, nullptr, GASActionBuffer::Exec_Block);
    buffer->Execute(Env.get(), 0, secondAt, nullptr, nullptr, GASActionBuffer::Exec_Block);
    EXPECT_TRUE(Log->Lines.empty());
    buffer->Execute(Env.get());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
              std::vector<std::string>{"Error: ProcessDeclDict(" + std::to_string(secondAt) + ", " +
                                       std::to_string(first.Size()) + ") - DeclDict was already processed at 0\n"});
    EXPECT_EQ(buffer->GetDictSize(), 2u);
    EXPECT_EQ(Bytes(buffer->GetDictEntry(Env->GetSC(), 1).ToString(Env.get())), "b");
    EXPECT_TRUE(buffer->GetDictEntry(Env->GetSC(), 2).IsUndefined());
}

TEST_F(InterpTest, PushTextsAreTheBytesOfTheCurrentCode)
{
    const ActionBytes first = ActionBytes().Push({"abc", "de"}).Trace().Trace();
    GPtr<GASActionBuffer> b = Buffer(first.Bytes);
    for (int run = 0; run < 2; ++run) {
        Log->Lines.clear();
        b->Execute(Env.get());
        EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), (std::vector<std::string>{"de\n", "abc\n"})) << "run " << run;
    }
    // New bytes of the same layout: the texts are read again.
    const ActionBytes second = ActionBytes().Push({"xyz", "uv"}).Trace().Trace();
    ASSERT_TRUE(b->GetData()->SetBytes(second.Bytes.data(), unsigned(second.Size())));
    Log->Lines.clear();
    b->Execute(Env.get());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), (std::vector<std::string>{"uv\n", "xyz\n"}));
}

TEST_F(InterpTest, RecordsDecodedUnderOneGlobalContextServeNoOther)
{
    // Records hold the names their run interned with its context's strings:
    // a block run under another context reads its bytes again and finds
    // the name that context holds, and the first context's runs still find
    // theirs after it.
    GASRefCountCollector collector;
    auto other = std::make_unique<GASGlobalContext>(Heap, &collector);
    {
        InterpEnv otherEnv(other.get(), nullptr, nullptr, Log.GetPtr(), 8);
        // The name is read from a with scope of each context's own.
        GASObject* here = NewObject();
        here->SetMemberRaw(Env->GetSC(), S("v"), GASValue(7.0));
        GPtr<GASObject> there = GPtr<GASObject>::Adopt(new GASObject(&otherEnv));
        there->SetMemberRaw(otherEnv.GetSC(), other->GetStringManager()->CreateString("v"), GASValue(5.0));
        const GASWithStackArray hereWith{GASWithStackEntry(here, 1000)};
        const GASWithStackArray thereWith{GASWithStackEntry(there.GetPtr(), 1000)};
        const ActionBytes code = ActionBytes().Push({"v"}).Op(GASAction::GetVariable).Trace();
        GPtr<GASActionBuffer> b = Buffer(code.Bytes);
        const struct {
            bool Other;
            const char* Expected;
        } runs[] = {{false, "7\n"}, {false, "7\n"}, {false, "7\n"}, {true, "5\n"},
                    {true, "5\n"},  {true, "5\n"},  {false, "7\n"}, {false, "7\n"}};
        for (size_t i = 0; i < std::size(runs); ++i) {
            Log->Lines.clear();
            if (runs[i].Other)
                b->Execute(&otherEnv, 0, code.Size(), nullptr, &thereWith, GASActionBuffer::Exec_Block);
            else
                b->Execute(Env.get(), 0, code.Size(), nullptr, &hereWith, GASActionBuffer::Exec_Block);
            EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), std::vector<std::string>{runs[i].Expected}) << "run " << i;
        }
    }
    collector.Collect();
    other.reset();
}

TEST_F(InterpTest, RecordsDecodedByOneRunPushWhatTheirBytesPush)
{
    // A block's first run reads its bytes; later runs take what it decoded.
    // Every run must trace, log and leave the same, in a block and in a
    // DefineFunction2 body (local registers).
    struct Case {
        const char* What;
        ActionBytes Code;
    };
    const Case cases[] = {
        {"register 1", ActionBytes().PushItems({4, 1}).Trace()},
        {"register past the call's", ActionBytes().PushItems({4, 7}).Trace()},
        {"integer", ActionBytes().PushItems({7, 0x2A, 0, 0, 0x80}).Trace()},
        {"text", ActionBytes().Push({"abc"}).Trace()},
        {"two texts in one item's shape", ActionBytes().PushItems({0, 'a', 0, 'b', 0}).Trace().Trace()},
        {"an empty text", ActionBytes().PushItems({0, 0}).Trace()},
        {"undefined and null", ActionBytes().PushItems({3}).Trace().PushItems({2}).Trace()},
        {"Booleans", ActionBytes().PushItems({5, 0}).Trace().PushItems({5, 2}).Trace()},
        {"a Boolean cut short", ActionBytes().PushItems({5}).Trace()},
        {"pool entries", ActionBytes().Pool(2, {"x", "y"}).PushItems({8, 1}).Trace().PushItems({9, 0, 0}).Trace()},
        {"a pool entry past the pool", ActionBytes().Pool(1, {"x"}).PushItems({8, 5}).Trace()},
        {"a pool entry before any pool", ActionBytes().PushItems({8, 0}).Trace()},
        {"several items", ActionBytes().PushItems({4, 1, 7, 1, 0, 0, 0, 5, 1}).Trace().Trace().Trace()},
        {"a float and a double", ActionBytes().PushItems({1, 0, 0, 0xC0, 0x3F, 6, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0}).Trace().Trace()},
        {"a record past the block", ActionBytes().Push({"kept"}).Trace().Raw({GASActionByte(GASAction::Push), 9, 0, 4, 1})},
        {"a text cut by the block", ActionBytes().Raw({GASActionByte(GASAction::Push), 3, 0, 0, 'a'})},
        {"an item of a type the format does not name", ActionBytes().PushItems({4, 1, 0x0B, 7, 3, 0, 0, 0}).Trace().Trace()},
        // Push records in a row run as one: each item as its record pushes
        // it, up to a record a run cannot take.
        {"push records in a row",
         ActionBytes().Pool(1, {"x"}).PushItems({4, 1}).PushItems({7, 9, 0, 0, 0, 5, 1}).PushItems({8, 0}).PushItems({2})
             .Trace().Trace().Trace().Trace().Trace()},
        {"push records around a text", ActionBytes().PushItems({4, 1}).PushItems({3}).Push({"t"}).PushItems({4, 1}).PushItems({5, 0})
                                           .Trace().Trace().Trace().Trace().Trace()},
        {"push records around one of no items", ActionBytes().PushItems({4, 1}).PushItems({}).PushItems({7, 1, 0, 0, 0}).Trace().Trace()},
        {"push records before an item of no type", ActionBytes().PushItems({4, 1}).PushItems({2}).PushItems({0x0B, 3}).Trace().Trace().Trace()},
        {"push records before a loop's test",
         ActionBytes().PushItems({3}).PushItems({4, 1}).PushItems({7, 2, 0, 0, 0}).Op(GASAction::Less2).Trace().Trace()},
        // Codes the format does not name are stepped over, with their
        // records from 0x80 on, whatever their value.
        {"codes the format does not name",
         ActionBytes().Push({"a"}).Raw({0x01, 0xA0, 1, 0, 9, 0xC5, 2, 0, 9, 9, 0xFF, 0, 0}).Trace()},
    };
    for (const GASActionBuffer::ExecuteType type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
        for (const Case& c : cases) {
            Env->GlobalRegisters[1] = GASValue(S("global"));
            Env->GrowLocalRegisters(2);
            *Env->LocalRegisterPtr(1) = GASValue(S("local"));
            GPtr<GASActionBuffer> b = Buffer(c.Code.Bytes);
            ExpectRunsAlike(c.What, type, [&] { b->Execute(Env.get(), 0, c.Code.Size(), nullptr, nullptr, type); });
            Env->ShrinkLocalRegisters(2);
        }
    }
}

TEST_F(InterpTest, CallsByNameDecodedFromTheirRecordsRunAsTheRecords)
{
    // Push count, Push name (or both in one record) and CallFunction run as
    // one call once decoded: every run must call, trace, log and leave the
    // stack as the first run from the bytes did, also where the call must
    // run record by record (a with scope ending inside it, the budget
    // ending inside it, the execution ending before the CallFunction).
    Env->Vars["h"] = Fn(Recorder("h", GASValue(S("r"))));
    GASObject* scope = NewObject();
    scope->SetMemberRaw(Env->GetSC(), S("h"), Fn(Recorder("scope h", GASValue(S("s")))));
    Env->Vars["o"] = GASValue(scope);
    Env->Vars["n"] = GASValue(5.0);
    // function inc(r1) { return r1 + 1 } as a DefineFunction2 named "inc".
    ActionBytes body;
    body.PushItems({4, 1}).PushItems({7, 1, 0, 0, 0}).Op(GASAction::Add2).Return();
    const ActionBytes inc =
        ActionBytes().Record(GASAction::DefineFunction2, {'i', 'n', 'c', 0, 1, 0, 2, 0x2A, 0, 1, 'n', 0, uint8_t(body.Size()), 0});
    const ActionBytes count1 = ActionBytes().PushItems({7, 1, 0, 0, 0});
    struct Case {
        const char* What;
        ActionBytes Code;
        uint64_t Budget = 0;
        int Cut = -1;  // the execution ends here
    };
    ActionBytes inScope = ActionBytes().Push({"o"}).Op(GASAction::GetVariable);
    inScope.With(unsigned(count1.Size())).Raw({GASActionByte(GASAction::Push), 5, 0, 7, 1, 0, 0, 0}).Push({"h"}).CallFunction().Trace();
    // A sum step right after the call: 3 + 4, traced before the call's result.
    ActionBytes sum = ActionBytes().PushItems({7, 3, 0, 0, 0}).PushItems({7, 4, 0, 0, 0}).Op(GASAction::Add2).Trace().Trace();
    ActionBytes callThenSum = ActionBytes().PushItems({7, 0, 0, 0, 0}).Push({"h"}).CallFunction().Append(sum);
    ActionBytes scopedCall = ActionBytes().PushItems({7, 0, 0, 0, 0}).Push({"h"}).CallFunction();
    ActionBytes scopeEndsAtSum = ActionBytes().Push({"o"}).Op(GASAction::GetVariable).With(unsigned(scopedCall.Size()));
    scopeEndsAtSum.Append(scopedCall).Append(sum);
    ActionBytes cut = ActionBytes().Push({"b"}).Trace().Push({"a"}).PushItems({7, 1, 0, 0, 0}).Push({"h"});
    const int cutAt = cut.Size();
    cut.CallFunction().Trace();
    // Calls that follow a sum step and another call directly: h(3 + 4),
    // then h(h()); seven actions each, the second call's records the 4th
    // to 6th.
    // h(a op b): the call on a sum, or its records one by one.
    const auto callOn = [](const ActionBytes& a, const ActionBytes& b, GASAction op) {
        return ActionBytes(a).Append(b).Op(op).PushItems({7, 1, 0, 0, 0}).Push({"h"}).CallFunction().Trace();
    };
    const ActionBytes callOnSum =
        callOn(ActionBytes().PushItems({7, 3, 0, 0, 0}), ActionBytes().PushItems({7, 4, 0, 0, 0}), GASAction::Add2);
    // h(r1 - 1), the register a number, a text, an object or missing (a
    // body's registers).
    const ActionBytes callOnRegister =
        callOn(ActionBytes().PushItems({4, 1}), ActionBytes().PushItems({7, 1, 0, 0, 0}), GASAction::Subtract);
    const ActionBytes callOnSumFromPool = ActionBytes()
                                              .Pool(1, {"h"})
                                              .PushItems({7, 2, 0, 0, 0, 4, 1})
                                              .Op(GASAction::Add)
                                              .PushItems({7, 1, 0, 0, 0, 8, 0})
                                              .CallFunction()
                                              .Trace();
    ActionBytes callOnCall = ActionBytes().PushItems({7, 0, 0, 0, 0}).Push({"h"}).CallFunction();
    callOnCall.PushItems({7, 1, 0, 0, 0}).Push({"h"});
    const int secondCallAt = callOnCall.Size();
    callOnCall.CallFunction().Trace();
    const Case cases[] = {
        {"name in its own record",
         ActionBytes().Push({"a", "b"}).PushItems({7, 2, 0, 0, 0}).Push({"h"}).CallFunction().Trace()},
        {"count and name in one record",
         ActionBytes().Push({"a"}).PushItems({7, 1, 0, 0, 0, 0, 'h', 0}).CallFunction().Trace()},
        {"name from the pool",
         ActionBytes().Pool(1, {"h"}).Push({"a"}).PushItems({7, 1, 0, 0, 0}).PushItems({8, 0}).CallFunction().Trace()},
        {"name past the pool", ActionBytes().Pool(1, {"h"}).PushItems({7, 0, 0, 0, 0, 9, 4, 0}).CallFunction().Trace()},
        {"count past the stack",
         ActionBytes().Push({"a"}).PushItems({7, 5, 0, 0, 0}).Push({"h"}).CallFunction().Trace().Trace()},
        {"negative count",
         ActionBytes().Push({"a"}).PushItems({7, 0xFF, 0xFF, 0xFF, 0xFF}).Push({"h"}).CallFunction().Trace().Trace()},
        {"no such name", ActionBytes().Push({"a"}).PushItems({7, 1, 0, 0, 0}).Push({"nothing"}).CallFunction().Trace()},
        {"a name that is no function", ActionBytes().PushItems({7, 0, 0, 0, 0}).Push({"n"}).CallFunction().Trace()},
        {"a byte-code function",
         ActionBytes(inc).Append(body).PushItems({7, 41, 0, 0, 0}).Append(count1).Push({"inc"}).CallFunction().Trace()},
        {"a with scope ending after the count", inScope},
        {"no call after the name", ActionBytes().PushItems({7, 0, 0, 0, 0}).Push({"h"}).Trace().Trace()},
        {"the budget ending at the name", ActionBytes().PushItems({7, 0, 0, 0, 0}).Push({"h"}).CallFunction().Trace(),
         2},
        {"the budget ending at the call", ActionBytes().PushItems({7, 0, 0, 0, 0}).Push({"h"}).CallFunction().Trace(),
         3},
        {"the execution ending before the call", cut, 0, cutAt},
        {"a sum right after the call", callThenSum},
        {"the budget ending in the sum after the call", callThenSum, 5},
        {"the budget ending after the sum after the call", callThenSum, 7},
        {"a with scope ending where the sum after the call starts", scopeEndsAtSum},
        {"the execution ending inside the sum after the call", callThenSum, 0, callThenSum.Size() - 3},
        {"a call right after a sum", callOnSum},
        {"the budget ending at the count of a call after a sum", callOnSum, 4},
        {"the budget ending at a call after a sum", callOnSum, 6},
        {"a call on a register's difference", callOnRegister},
        {"the budget ending at the difference before a call", callOnRegister, 3},
        {"a call on a sum, its name from the pool", callOnSumFromPool},
        {"a byte-code function on a sum", ActionBytes(inc)
                                              .Append(body)
                                              .PushItems({7, 40, 0, 0, 0})
                                              .PushItems({4, 1})
                                              .Op(GASAction::Add2)
                                              .Append(count1)
                                              .Push({"inc"})
                                              .CallFunction()
                                              .Trace()},
        {"a call of a call's result", callOnCall},
        {"the budget ending at the count of a call after a call", callOnCall, 4},
        {"the budget ending at the name of a call after a call", callOnCall, 5},
        {"the budget ending at a call after a call", callOnCall, 6},
        {"the budget ending after a call after a call", callOnCall, 7},
        {"the execution ending before a call after a call", callOnCall, 0, secondCallAt},
    };
    const GASValue registers[] = {GASValue(5), GASValue(2.5), GASValue(S("7")), GASValue(NewObject())};
    for (const GASActionBuffer::ExecuteType type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
        for (const GASValue& r1 : registers) {
            Env->GlobalRegisters[1] = r1;
            for (const Case& c : cases) {
                GPtr<GASActionBuffer> b = Buffer(c.Code.Bytes);
                ExpectRunsAlike(c.What, type, [&] {
                    GC->GetExecutionGuard().Budget = c.Budget;
                    b->Execute(Env.get(), 0, c.Cut < 0 ? c.Code.Size() : c.Cut, nullptr, nullptr, type);
                    GC->GetExecutionGuard().Budget = 0;
                });
            }
        }
    }
    Env->GlobalRegisters[1] = GASValue();
}

TEST_F(InterpTest, MethodCallsByNameDecodedFromTheirRecordsRunAsTheRecords)
{
    // Push records of the arguments, the count, an object's register and
    // the name, then CallMethod, run as one call once decoded: every run must
    // call, trace, log and leave the stack as the first run from the bytes
    // did, also where the call must run record by record. Register 1 holds
    // the object alone, made anew for each run; "drop" lets go of it.

    // An object of a type whose own rule answers "m" before its prototype's.
    class RuledObject : public GASObject {
    public:
        RuledObject(GASEnvironment* env, const GASValue& m) : GASObject(env), M(m) {}
        using GASObject::GetMemberRaw;
        bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override
        {
            if (std::strcmp(name.ToCStr(), "m") != 0) return GASObject::GetMemberRaw(sc, name, out);
            *out = M;
            return true;
        }
        GASValue M;
    };
    auto clear = [this] {
        Env->GlobalRegisters[1] = GASValue();
        if (GASValue* local = Env->LocalRegisterPtr(1)) *local = GASValue();
    };
    const GASValue m = Fn(Recorder("m", GASValue(S("r"))));
    const GASValue ruledM = Fn(Recorder("the type's m", GASValue(S("t"))));
    const GASValue drop = Fn(Recorder("drop", GASValue(S("d")), [&](const GASFnCall&) { clear(); }));
    const GASValue throws = Fn(Recorder("throws", GASValue(S("t")),
                                        [&](const GASFnCall& fn) { fn.Env->ThrownValue = GASValue(S("thrown")); }));
    auto fill = [&] {
        auto o = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
        o->SetMemberRaw(Env->GetSC(), S("m"), m);
        o->SetMemberRaw(Env->GetSC(), S("drop"), drop);
        o->SetMemberRaw(Env->GetSC(), S("throws"), throws);
        Env->GlobalRegisters[1] = GASValue(o.GetPtr());
        *Env->LocalRegisterPtr(1) = GASValue(o.GetPtr());
        // r3: of the ruled type, with "m" on its prototype too.
        GASObject* proto = NewObject();
        proto->SetMemberRaw(Env->GetSC(), S("m"), m);
        auto ruled = GPtr<GASObject>::Adopt(new RuledObject(Env.get(), ruledM));
        ruled->Set__proto__(Env->GetSC(), proto);
        Env->GlobalRegisters[3] = GASValue(ruled.GetPtr());
        *Env->LocalRegisterPtr(3) = GASValue(ruled.GetPtr());
        Env->GlobalRegisters[2] = GASValue(7.0);
        *Env->LocalRegisterPtr(2) = GASValue(7.0);
    };
    const std::vector<uint8_t> one{7, 1, 0, 0, 0}, five{7, 5, 0, 0, 0}, r1{4, 1}, pooled{8, 0};
    const ActionBytes pool = ActionBytes().Pool(2, {"m", "drop"});
    struct Case {
        const char* What;
        ActionBytes Code;
        uint64_t Budget = 0;
        int Cut = -1;  // the execution ends here
    };
    ActionBytes cut = ActionBytes(pool).Push({"b"}).Trace().PushItems(five).PushItems(one).PushItems(r1).PushItems(pooled);
    const int cutAt = cut.Size();
    cut.CallMethod().Trace();
    ActionBytes scoped = ActionBytes(pool).Push({"x"}).Op(GASAction::GetVariable);
    scoped.With(unsigned(ActionBytes().PushItems(five).PushItems(one).Size()))
        .PushItems(five)
        .PushItems(one)
        .PushItems(r1)
        .PushItems(pooled)
        .CallMethod()
        .Trace();
    const ActionBytes each = ActionBytes(pool).PushItems(five).PushItems(one).PushItems(r1).PushItems(pooled).CallMethod().Trace();
    // A Pop after the call drops its result: "below" is traced.
    const auto popped = [&](const ActionBytes& call) {
        return ActionBytes(pool).Push({"below"}).Append(call).Op(GASAction::Pop).Trace().Push({"after"}).Trace();
    };
    const ActionBytes pop =
        popped(ActionBytes().PushItems(five).PushItems(one).PushItems(r1).PushItems(pooled).CallMethod());
    const ActionBytes throwing =
        ActionBytes().PushItems(five).PushItems(one).PushItems(r1).Push({"throws"}).CallMethod();
    ActionBytes catching = ActionBytes(pool).Push({"below"});
    {
        const ActionBytes tried = ActionBytes(throwing).Op(GASAction::Pop).Trace();
        const ActionBytes caught = ActionBytes().Push({"caught"}).Trace();
        catching.Record(GASAction::Try, {0x01, uint8_t(tried.Size()), 0, uint8_t(caught.Size()), 0, 0, 0, 'e', 0});
        catching.Append(tried).Append(caught).Trace();
    }
    const Case cases[] = {
        {"each item in a record of its own", each},
        {"all in one record", ActionBytes(pool).PushItems({7, 5, 0, 0, 0, 7, 1, 0, 0, 0, 4, 1, 8, 0}).CallMethod().Trace()},
        {"two arguments of other types", ActionBytes(pool).PushItems({5, 1, 2, 7, 2, 0, 0, 0, 4, 1}).PushItems(pooled).CallMethod().Trace()},
        {"the name a text", ActionBytes().PushItems(five).PushItems(one).PushItems(r1).Push({"m"}).CallMethod().Trace()},
        {"a text argument", ActionBytes(pool).Push({"t"}).PushItems(one).PushItems(r1).PushItems(pooled).CallMethod().Trace()},
        {"count past the stack", ActionBytes(pool).PushItems(five).PushItems({7, 3, 0, 0, 0}).PushItems(r1).PushItems(pooled).CallMethod().Trace().Trace()},
        {"negative count", ActionBytes(pool).PushItems(five).PushItems({7, 0xFF, 0xFF, 0xFF, 0xFF}).PushItems(r1).PushItems(pooled).CallMethod().Trace().Trace()},
        {"a register holding a number", ActionBytes(pool).PushItems(one).PushItems({4, 2}).PushItems(pooled).CallMethod().Trace()},
        {"an object whose type answers the name", ActionBytes(pool).PushItems(one).PushItems({4, 3}).PushItems(pooled).CallMethod().Trace()},
        {"a register past the global ones", ActionBytes(pool).PushItems(one).PushItems({4, 7}).PushItems(pooled).CallMethod().Trace()},
        {"no such method", ActionBytes().PushItems(one).PushItems(r1).Push({"nothing"}).CallMethod().Trace()},
        {"an empty name", ActionBytes().PushItems(one).PushItems(r1).Push({""}).CallMethod().Trace()},
        {"a name past the pool", ActionBytes(pool).PushItems(one).PushItems(r1).PushItems({8, 9}).CallMethod().Trace()},
        {"a count that is no integer", ActionBytes(pool).PushItems(five).PushItems({6, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0}).PushItems(r1).PushItems(pooled).CallMethod().Trace()},
        {"a method that lets go of its object",
         ActionBytes(pool).PushItems(five).PushItems(one).PushItems(r1).PushItems({8, 1}).CallMethod().Trace().PushItems(r1).Trace()},
        {"no call after the name", ActionBytes(pool).PushItems(one).PushItems(r1).PushItems(pooled).Trace().Trace().Trace()},
        {"the budget ending at the count", each, 3},
        {"the budget ending at the call", each, 6},
        {"the budget ending after the call", each, 7},
        {"the execution ending before the call", cut, 0, cutAt},
        {"a with scope ending after the count", scoped},
        {"a Pop after the call", pop},
        {"a Pop after a call without arguments", popped(ActionBytes().PushItems({7, 0, 0, 0, 0}).PushItems(r1).PushItems(pooled).CallMethod())},
        {"a Pop after a count past the stack", popped(ActionBytes().PushItems({7, 9, 0, 0, 0}).PushItems(r1).PushItems(pooled).CallMethod())},
        {"a Pop after a method that lets go of its object", popped(ActionBytes().PushItems(one).PushItems(r1).PushItems({8, 1}).CallMethod())},
        {"a Pop after a method that throws", popped(throwing)},
        {"a Pop after a method that throws inside a try block", catching},
        {"the budget ending at the Pop", pop, 8},
        {"the budget ending after the Pop", pop, 9},
    };
    Env->Vars["x"] = GASValue(NewObject());
    Env->GrowLocalRegisters(4);
    for (const GASActionBuffer::ExecuteType type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
        for (const Case& c : cases) {
            GPtr<GASActionBuffer> b = Buffer(c.Code.Bytes);
            ExpectRunsAlike(c.What, type, [&] {
                fill();
                GC->GetExecutionGuard().Budget = c.Budget;
                b->Execute(Env.get(), 0, c.Cut < 0 ? c.Code.Size() : c.Cut, nullptr, nullptr, type);
                GC->GetExecutionGuard().Budget = 0;
                clear();
            });
        }
    }
    Env->ShrinkLocalRegisters(4);
    Env->GlobalRegisters[3] = GASValue();
}

TEST_F(InterpTest, AMethodSiteSeesOwnMembersItsLastObjectGainsOrLoses)
{
    // r1.m() through a method site that keeps the object it last called:
    // a member m the object gains, or loses, afterwards must be the one
    // called, also for an array whose elements change in between, and for
    // another object in r1.
    const GASValue protoM = Fn(Recorder("proto m"));
    const GASValue ownM = Fn(Recorder("own m"));
    GASObject* proto = NewObject();
    proto->SetMemberRaw(Env->GetSC(), S("m"), protoM);
    GASObject* plain = NewObject();
    plain->Set__proto__(Env->GetSC(), proto);
    GPtr<GASArrayObject> array = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env.get()));
    array->Set__proto__(Env->GetSC(), proto);
    GASObject* other = NewObject();
    other->Set__proto__(Env->GetSC(), proto);
    other->SetMemberRaw(Env->GetSC(), S("m"), ownM);
    const ActionBytes code =
        ActionBytes().Pool(1, {"m"}).PushItems({7, 0, 0, 0, 0}).PushItems({4, 1}).PushItems({8, 0}).CallMethod().Op(
            GASAction::Pop);
    GPtr<GASActionBuffer> b = Buffer(code.Bytes);
    const auto called = [&](GASObject* o) {
        Env->GlobalRegisters[1] = GASValue(o);
        Calls.clear();
        b->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, GASActionBuffer::Exec_Block);
        Env->GlobalRegisters[1] = GASValue();
        EXPECT_EQ(Env->GetTopIndex(), -1);
        return Calls.size() == 1 ? Calls[0].Name : std::string("calls: ") + std::to_string(Calls.size());
    };
    for (GASObject* o : {plain, static_cast<GASObject*>(array.GetPtr())}) {
        SCOPED_TRACE(o == plain ? "a plain object" : "an array");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(called(o), "proto m");
        array->PushBack(GASValue(1));
        EXPECT_EQ(called(o), "proto m");
        o->SetMemberRaw(Env->GetSC(), S("m"), ownM);
        EXPECT_EQ(called(o), "own m");
        array->PushBack(GASValue(2));
        EXPECT_EQ(called(o), "own m");
        o->DeleteMember(Env->GetSC(), S("m"));
        EXPECT_EQ(called(o), "proto m");
        EXPECT_EQ(called(other), "own m");
        EXPECT_EQ(called(o), "proto m");
    }
}

TEST_F(InterpTest, ArrayElementsReadThroughRegistersRunAsTheRecords)
{
    // Push r1, Push the index, GetMember run as one read once decoded: every
    // run must trace, log and leave the stack as the first run from the
    // bytes did, for every index and holder, and where the records must run
    // one by one. r1 holds [10, a hole, "x", an object, 1.5: "by name"].
    GPtr<GASArrayObject> array = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env.get()));
    array->Resize(4);
    array->SetElement(0, GASValue(10));
    array->SetElement(2, GASValue(S("x")));
    array->SetElement(3, GASValue(NewObject()));
    array->SetMemberRaw(Env->GetSC(), S("1.5"), GASValue(S("by name")));
    const GASValue held(static_cast<GASObject*>(array.GetPtr()));
    struct Case {
        const char* What;
        GASValue Holder;  // r1
        GASValue Index;   // r2
        std::vector<uint8_t> IndexItem{4, 2};
        uint64_t Budget = 0;
    };
    const Case cases[] = {
        {"a number inside the slots", held, GASValue(0.0)},
        {"an integer", held, GASValue(2)},
        {"a hole", held, GASValue(1.0)},
        {"an object element", held, GASValue(3.0)},
        {"past the slots", held, GASValue(7.0)},
        {"a fraction names a member", held, GASValue(1.5)},
        {"a negative number", held, GASValue(-1.0)},
        {"NaN", held, GASValue(std::nan(""))},
        {"a string index", held, GASValue(S("0"))},
        {"a Boolean index", held, GASValue(true)},
        {"a constant index", held, GASValue(), {7, 2, 0, 0, 0}},
        {"a constant past the slots", held, GASValue(), {7, 9, 0, 0, 0}},
        {"a plain object", GASValue(NewObject()), GASValue(0.0)},
        {"a number holder", GASValue(4.0), GASValue(0.0)},
        {"an index past the global registers", held, GASValue(0.0), {4, 7}},
        {"the budget ending at the index", held, GASValue(0.0), {4, 2}, 2},
        {"the budget ending at the read", held, GASValue(0.0), {4, 2}, 3},
    };
    Env->GrowLocalRegisters(3);
    for (const GASActionBuffer::ExecuteType type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
        for (const Case& c : cases) {
            ActionBytes code = ActionBytes().Push({"b"}).Trace();
            code.PushItems({4, 1}).PushItems(c.IndexItem).Op(GASAction::GetMember).Trace();
            GPtr<GASActionBuffer> b = Buffer(code.Bytes);
            ExpectRunsAlike(c.What, type, [&] {
                Env->GlobalRegisters[1] = *Env->LocalRegisterPtr(1) = c.Holder;
                Env->GlobalRegisters[2] = *Env->LocalRegisterPtr(2) = c.Index;
                GC->GetExecutionGuard().Budget = c.Budget;
                b->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, type);
                GC->GetExecutionGuard().Budget = 0;
            });
        }
    }
    Env->ShrinkLocalRegisters(3);
    Env->GlobalRegisters[1] = Env->GlobalRegisters[2] = GASValue();
}

TEST_F(InterpTest, AStoredSumOfCodeRunAgainCountsAsItsRecords)
{
    // Add2, StoreRegister, Pop run as one step once decoded: every run must
    // trace, log and spend its budget as the first run from the bytes did,
    // also where the budget or the execution ends inside the three.
    const ActionBytes head = ActionBytes()
                                 .Push({"x"})
                                 .Trace()
                                 .PushItems({7, 3, 0, 0, 0})
                                 .PushItems({7, 4, 0, 0, 0})
                                 .Op(GASAction::PushDuplicate)
                                 .Op(GASAction::Pop)
                                 .Op(GASAction::Add2);
    const int storeAt = head.Size();
    const ActionBytes code =
        ActionBytes(head).Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop).PushItems({4, 1}).Trace();
    const int popAt = storeAt + ActionBytes().Record(GASAction::StoreRegister, {1}).Size();
    struct Case {
        const char* What;
        uint64_t Budget = 0;
        int Cut = -1;  // the execution ends here
    };
    // Its records are the 7th to 9th actions.
    const Case cases[] = {
        {"a stored sum"},
        {"the budget ending at its Add2", 7},
        {"the budget ending at its StoreRegister", 8},
        {"the budget ending at its Pop", 9},
        {"the budget ending right after it", 10},
        {"the execution ending at its StoreRegister", 0, storeAt},
        {"the execution ending at its Pop", 0, popAt},
    };
    for (const GASActionBuffer::ExecuteType type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
        for (const Case& c : cases) {
            Env->GrowLocalRegisters(2);
            GPtr<GASActionBuffer> b = Buffer(code.Bytes);
            ExpectRunsAlike(c.What, type, [&] {
                Env->GlobalRegisters[1] = GASValue(S("global"));
                *Env->LocalRegisterPtr(1) = GASValue(S("local"));
                GC->GetExecutionGuard().Budget = c.Budget;
                b->Execute(Env.get(), 0, c.Cut < 0 ? code.Size() : c.Cut, nullptr, nullptr, type);
                GC->GetExecutionGuard().Budget = 0;
            });
            Env->ShrinkLocalRegisters(2);
        }
    }
    Env->GlobalRegisters[1] = GASValue();
}

TEST_F(InterpTest, JumpsOfCodeRunAgainGoWhereTheirRecordsSay)
{
    // Code that runs again keeps its jumps' destinations: every run must
    // trace, log and spend its budget as the first run from the bytes did,
    // also for jumps the rule refuses (too short, or out of the block).
    ActionBytes overTrace = ActionBytes().Push({"a", "b"}).Jump(1).Trace().Trace();
    ActionBytes loop = ActionBytes().Push({"t"}).Trace();
    loop.Jump(-(loop.Size() + 5));
    // Over the first trace to the second, back to the first, then to End.
    const ActionBytes backAndForth =
        ActionBytes().Jump(12).Push({"2"}).Trace().Jump(12).Push({"1"}).Trace().Jump(-24).End();
    ActionBytes leaves = ActionBytes().Push({"a"}).Trace();
    const int jumpAt = leaves.Size();
    leaves.Jump(0).Push({"b"}).Trace();
    leaves.Bytes[size_t(jumpAt + 3)] = uint8_t(leaves.Size() - (jumpAt + 5));  // onto the block's size
    const ActionBytes shortJump = ActionBytes().Push({"a"}).Trace().Record(GASAction::Jump, {1}).Push({"b"}).Trace();
    struct Case {
        const char* What;
        ActionBytes Code;
        uint64_t Budget = 0;
    };
    const Case cases[] = {
        {"a jump over a trace", overTrace},
        {"a loop back until the budget stops it", loop, 20},
        {"jumps forward into the middle and back", backAndForth},
        {"a jump onto the block's size", leaves},
        {"a jump too short for its offset", shortJump},
    };
    for (const GASActionBuffer::ExecuteType type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
        for (const Case& c : cases) {
            GPtr<GASActionBuffer> b = Buffer(c.Code.Bytes);
            ExpectRunsAlike(c.What, type, [&] {
                GC->GetExecutionGuard().Budget = c.Budget;
                b->Execute(Env.get(), 0, c.Code.Size(), nullptr, nullptr, type);
                GC->GetExecutionGuard().Budget = 0;
            });
        }
    }
    // What the first run saw, for the cases whose traces say it.
    EXPECT_EQ(Run(overTrace), std::vector<std::string>{"b\n"});
    EXPECT_EQ(Run(backAndForth), (std::vector<std::string>{"1\n", "2\n"}));
    EXPECT_EQ(Run(leaves), std::vector<std::string>{"a\n"});
}

TEST_F(InterpTest, AFunctionCalledByNameOutlivesItsNameAndKeepsItsCounts)
{
    // An anonymous DefineFunction2 of body with two registers, as a value.
    auto define = [&](const ActionBytes& body, uint8_t flags) {
        const uint8_t size = uint8_t(body.Size());
        ActionBytes code = ActionBytes().Record(GASAction::DefineFunction2, {0, 0, 0, 2, flags, 0, size, 0}).Append(body).Return();
        GASValue f;
        Run(code, &f);
        EXPECT_TRUE(f.IsFunction());
        return f;
    };
    Env->Vars["drop"] = Fn(Recorder("drop", GASValue(), [&](const GASFnCall&) { Env->Vars.erase("f"); }));
    // The body lets go of the only variable that holds its function, then
    // goes on. Each call runs from the bytes, then decoded.
    const ActionBytes dropsItsName = ActionBytes().Push({"0", "drop"}).CallFunction().Op(GASAction::Pop).Push({"7"}).Return();
    GPtr<GASActionBuffer> call = Buffer(ActionBytes().Push({"0", "f"}).CallFunction().Return().Bytes);
    for (const uint8_t flags : {uint8_t(0x2A), uint8_t(0)}) {
        SCOPED_TRACE(flags ? "plain call" : "call with locals");
        for (const bool watched : {true, false}) {
            for (int run = 0; run < 2; ++run) {
                Env->Vars["f"] = define(dropsItsName, flags);
                // Watched, the count is what it was less the variable's.
                GPtr<GASObject> watch(watched ? Env->Vars["f"].GetFunctionRefRaw().Function : nullptr);
                const unsigned before = watch ? watch->GetRefCount() : 0;
                GASValue result;
                call->Execute(Env.get(), 0, int(call->GetLength()), &result, nullptr, GASActionBuffer::Exec_Block);
                EXPECT_EQ(Bytes(result.ToString(Env.get())), "7");
                EXPECT_EQ(Env->Vars.count("f"), 0u);
                if (watch) {
                    EXPECT_EQ(watch->GetRefCount(), before - 1);
                }
                EXPECT_EQ(Env->GetCallDepth(), 0u);
            }
        }
        // A closure's value counts its frame too: a call by name leaves both
        // counts as they were, and the value whole.
        const ActionBytes inner = ActionBytes().Push({"in"}).Return();
        ActionBytes outerBody;
        outerBody.Record(GASAction::DefineFunction2, {0, 0, 0, 2, flags, 0, uint8_t(inner.Size()), 0}).Append(inner).Return();
        Env->Vars["outer"] = define(outerBody, flags);
        GASValue closure;
        Run(ActionBytes().Push({"0", "outer"}).CallFunction().Return(), &closure);
        const GASFunctionRefBase& ref = closure.GetFunctionRefRaw();
        ASSERT_TRUE(closure.IsFunction() && ref.Function && ref.pLocalFrame);
        const unsigned functionCount = ref.Function->GetRefCount(), frameCount = ref.pLocalFrame->GetRefCount();
        for (int run = 0; run < 2; ++run) {
            Env->Vars["f"] = closure;
            GASValue result;
            call->Execute(Env.get(), 0, int(call->GetLength()), &result, nullptr, GASActionBuffer::Exec_Block);
            EXPECT_EQ(Bytes(result.ToString(Env.get())), "in");
            Env->Vars.erase("f");
            EXPECT_EQ(ref.Function->GetRefCount(), functionCount);
            EXPECT_EQ(ref.pLocalFrame->GetRefCount(), frameCount);
        }
    }
}

TEST_F(InterpTest, ConstantPoolEntriesPastTheirRecordReadInvalid)
{
    struct Case {
        const char* Name;
        ActionBytes Code;
        unsigned Size;
        std::vector<std::string> Entries;  // "~" : undefined
        bool Error;
    };
    const std::vector<Case> cases = {
        {"count 0", ActionBytes().Pool(0, {}), 0, {"~"}, false},
        {"three, the second past the record", ActionBytes().Record(GASAction::ConstantPool, {3, 0, 'a', 0, 'b', 'c'}).Raw({0, 0}), 3,
         {"a", "<invalid>", "<invalid>", "~"}, true},
        {"no count", ActionBytes().Record(GASAction::ConstantPool, {7}), 0, {"~"}, true},
        // A short record claims a large pool: it reads invalid, and is not made.
        {"count past the bytes", ActionBytes().Pool(65535, {"x"}), 65535, {"x", "<invalid>"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Lines.clear();
        GPtr<GASActionBuffer> buffer = Buffer(c.Code.Bytes);
        buffer->Execute(Env.get());
        EXPECT_EQ(buffer->GetDictSize(), c.Size);
        EXPECT_EQ(buffer->GetDictPc(), 0);
        for (size_t i = 0; i < c.Entries.size(); ++i) {
            const GASValue v = buffer->GetDictEntry(Env->GetSC(), unsigned(i));
            EXPECT_EQ(v.IsUndefined() ? std::string("~") : Bytes(v.ToString(Env.get())), c.Entries[i]) << i;
        }
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
                  c.Error ? std::vector<std::string>{"Error: Action buffer dict length exceeded\n"}
                          : std::vector<std::string>{});
    }
    GPtr<GASActionBuffer> large = Buffer(ActionBytes().Pool(65535, {"x"}).Bytes);
    large->Execute(Env.get());
    EXPECT_TRUE(large->GetDictEntry(Env->GetSC(), 65535).IsUndefined());
    // With action errors suppressed by the root nothing is said.
    uint32_t rootFlags = GASGlobalContext::RootFlag_SuppressActionErrors;
    GC->SetRootFlags(&rootFlags);
    Log->Lines.clear();
    Buffer(ActionBytes().Record(GASAction::ConstantPool, {3, 0, 'a'}).Bytes)->Execute(Env.get());
    EXPECT_TRUE(Log->Lines.empty());
    GC->SetRootFlags(nullptr);
}

// ---------------------------------------------------------------------------
// Frames

class LabelTimeline : public GMvTimelineDef {
public:
    unsigned GetFrameCount() const override { return 10; }
    Frame GetPlaylist(unsigned) const override { return Frame(); }
    bool GetInitActions(Frame*, unsigned) const override { return false; }
    bool GetLabeledFrame(const char* label, unsigned* frame, bool translate) const override
    {
        Asked.push_back(label);
        if (std::strcmp(label, "intro") == 0) {
            *frame = 4;
            return true;
        }
        if (translate && label[0] >= '1' && label[0] <= '9') {
            *frame = unsigned(std::atoi(label) - 1);
            return true;
        }
        return false;
    }
    unsigned GetLoadingFrame() const override { return 10; }
    mutable std::vector<std::string> Asked;
};

TEST_F(InterpTest, ResolveFrameNumberTakesNumbersAndLabelsWithPaths)
{
    if (!CharRoot) CharRoot = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
    LabelTimeline here, there;
    auto clip = GPtr<GMvSprite>::Adopt(new GMvSprite(&here, nullptr, CharRoot.get(), nullptr, 1));
    auto other = GPtr<GMvSprite>::Adopt(new GMvSprite(&there, nullptr, CharRoot.get(), nullptr, 2));
    Env->SetTarget(clip.GetPtr());
    Env->Paths["a/b"] = other.GetPtr();

    struct Case {
        const char* Name;
        GASValue Value;
        bool Resolves;
        unsigned Frame;
        GMvASCharacter* Target;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"1", GASValue(1.0), true, 0, clip.GetPtr()},
        {"2.9", GASValue(2.9), true, 1, clip.GetPtr()},
        {"integer 3", GASValue(3), true, 2, clip.GetPtr()},
        {"wrapped to 32 bits", GASValue(4294967298.0), true, 1, clip.GetPtr()},
        {"wrapped to 0", GASValue(4294967296.0), false, 0, nullptr},
        {"wrapped from below", GASValue(-4294967290.0), true, 5, clip.GetPtr()},
        {"0", GASValue(0.0), false, 0, nullptr},
        {"0.5", GASValue(0.5), false, 0, nullptr},
        {"-1", GASValue(-1), false, 0, nullptr},
        {"NaN", GASValue(std::nan("")), false, 0, nullptr},
        {"+inf", GASValue(inf), false, 0, nullptr},
        {"-inf", GASValue(-inf), false, 0, nullptr},
        {"past every frame", GASValue(1e12), false, 0, nullptr},
        {"true", GASValue(true), false, 0, nullptr},
        {"undefined", GASValue(), false, 0, nullptr},
        {"object without a label's text", GASValue(NewObject()), false, 0, nullptr},
        {"label here", GASValue(S("intro")), true, 4, clip.GetPtr()},
        {"number as text", GASValue(S("3")), true, 2, clip.GetPtr()},
        {"path and label", GASValue(S("a/b:intro")), true, 4, other.GetPtr()},
        {"second colon wins when the first names nothing", GASValue(S("a:b:x")), false, 0, nullptr},
        {"path that names nothing", GASValue(S("zz:intro")), false, 0, nullptr},
        {"unknown label", GASValue(S("outro")), false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMvASCharacter* target = reinterpret_cast<GMvASCharacter*>(&here);
        unsigned frame = 12345;
        EXPECT_EQ(GASActionBuffer::ResolveFrameNumber(Env.get(), c.Value, &target, &frame), c.Resolves);
        EXPECT_EQ(frame, c.Resolves ? c.Frame : 12345u);
        EXPECT_EQ(target, c.Resolves ? c.Target : reinterpret_cast<GMvASCharacter*>(&here));
    }
    EXPECT_EQ(Env->Lookups, (std::vector<std::string>{"a/b", "a", "a:b", "zz"}));
    EXPECT_EQ(there.Asked, std::vector<std::string>{"intro"});
    unsigned frame = 0;
    EXPECT_TRUE(GASActionBuffer::ResolveFrameNumber(Env.get(), GASValue(5.0), nullptr, &frame));
    EXPECT_EQ(frame, 4u);
}

// ---------------------------------------------------------------------------
// Limits

TEST_F(InterpTest, TheActionBudgetStopsEveryRunningExecutionOnce)
{
    GC->GetExecutionGuard().Budget = 1000;
    const ActionBytes loop = ActionBytes().Jump(-5);
    GPtr<GASActionBuffer> forever = Buffer(loop.Bytes);
    Env->Vars["spin"] = Fn(Recorder("spin", GASValue(), [&](const GASFnCall& fn) { forever->Execute(fn.Env); }));
    EXPECT_TRUE(Run(ActionBytes().Push({"0", "spin"}).CallFunction().Push({"after"}).Trace()).empty());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
              std::vector<std::string>{"Error: script ran 1000 actions without finishing; it is stopped\n"});
    EXPECT_EQ(GC->GetExecutionGuard().Depth, 0u);
    EXPECT_EQ(Env->ExecutionNesting, 0);
    // The next outermost execution has a fresh budget.
    EXPECT_EQ(Run(ActionBytes().Push({"a"}).Trace()), std::vector<std::string>{"a\n"});
    // 0: no limit (a loop of 5000 turns ends by itself).
    GC->GetExecutionGuard().Budget = 0;
    Calls.clear();
    int turns = 0;
    Env->Vars["more"] = Fn(Recorder("more", GASValue(), [&](const GASFnCall& fn) { *fn.Result = GASValue(++turns < 5000); }));
    ActionBytes counted;
    counted.Push({"0", "more"}).CallFunction().If(0);
    counted.Bytes[size_t(counted.Size() - 2)] = uint8_t(-counted.Size());
    counted.Bytes[size_t(counted.Size() - 1)] = 0xFF;
    Run(counted);
    EXPECT_EQ(turns, 5000);
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
}

TEST_F(InterpTest, StringBytesArePaidFromTheActionBudget)
{
    auto spentByStrings = [](uint64_t budget) {
        return "Error: script made more string bytes and array slots than its budget of " + std::to_string(budget) +
               " actions allows; it is stopped\n";
    };
    const std::string sixteen = "0123456789abcdef";
    // Each doubling's string costs its length / 16 actions: the loop stops
    // long before the action count alone would stop it (about 1000 turns),
    // and nothing it made comes near budget * 16 bytes. Reading a length
    // walks the text and pays too (a 64th of it): the budget is one the
    // next doubling cannot pay while that walk still can, so strings stop it.
    const uint64_t budget = 12000;
    struct Case {
        const char* What;
        ActionBytes Step;
    };
    const Case cases[] = {
        {"Add2", ActionBytes().PushItems({4, 1, 4, 1}).Op(GASAction::Add2)},
        {"StringAdd", ActionBytes().PushItems({4, 1, 4, 1}).Op(GASAction::StringAdd)},
        {"Add2 after pushes the fused steps take", ActionBytes().PushItems({4, 1}).PushItems({4, 1}).Op(GASAction::Add2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GC->GetExecutionGuard().Budget = budget;
        Env->GlobalRegisters[1] = GASValue(S(sixteen.c_str()));
        const unsigned failures = GC->GetStringManager()->GetAllocFailureCount();
        const std::vector<std::string> lengths = Run(DoublingLoop(c.Step));
        ASSERT_FALSE(lengths.empty());
        EXPECT_LT(lengths.size(), 20u);
        const double longest = std::atof(lengths.back().c_str());
        EXPECT_LT(longest, double(budget) * 16);
        EXPECT_GT(longest, double(budget) * 16 / 8);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError), std::vector<std::string>{spentByStrings(budget)});
        // The refused string failed as one without memory does.
        EXPECT_EQ(GC->GetStringManager()->GetAllocFailureCount(), failures + 1);
        EXPECT_EQ(GC->GetExecutionGuard().Depth, 0u);
        // The next outermost execution has a fresh budget.
        EXPECT_EQ(Run(ActionBytes().Push({"a"}).Trace()), std::vector<std::string>{"a\n"});
        EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    }

    // Nested: the inner execution's strings stop the outer one too, with one line.
    GPtr<GASActionBuffer> doubling = Buffer(DoublingLoop(cases[0].Step).Bytes);
    Env->Vars["grow"] = Fn(Recorder("grow", GASValue(), [&](const GASFnCall& fn) { doubling->Execute(fn.Env); }));
    Env->GlobalRegisters[1] = GASValue(S(sixteen.c_str()));
    const std::vector<std::string> traced =
        Run(ActionBytes().Push({"0", "grow"}).CallFunction().Push({"after"}).Trace());
    EXPECT_TRUE(std::find(traced.begin(), traced.end(), "after\n") == traced.end());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError), std::vector<std::string>{spentByStrings(budget)});

    // Where the charge falls: r1 + r1 of 3200 bytes costs 200 actions; the
    // script runs 5 actions (a budget of n runs n - 1), the sum as its second.
    const std::string long1600(1600, 'x');
    const ActionBytes once = ActionBytes().PushItems({4, 1, 4, 1}).Op(GASAction::Add2).Op(GASAction::Pop).Push({"done"}).Trace();
    struct Edge {
        uint64_t Budget;
        bool Done;
        bool ByStrings;
    };
    const Edge edges[] = {{206, true, false}, {205, false, false}, {203, false, false}, {202, false, true}};
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.Budget);
        GC->GetExecutionGuard().Budget = e.Budget;
        Env->GlobalRegisters[1] = GASValue(S(long1600.c_str()));
        EXPECT_EQ(Run(once), e.Done ? std::vector<std::string>{"done\n"} : std::vector<std::string>{});
        std::vector<std::string> errors;
        if (!e.Done)
            errors.push_back(e.ByStrings ? spentByStrings(e.Budget)
                                         : "Error: script ran " + std::to_string(e.Budget) +
                                               " actions without finishing; it is stopped\n");
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError), errors);
    }
    // The same sum refused as the block's last action, at the top and
    // nested: still stopped with its line, once.
    const ActionBytes last = ActionBytes().PushItems({4, 1, 4, 1}).Op(GASAction::Add2);
    GPtr<GASActionBuffer> lastSum = Buffer(last.Bytes);
    Env->Vars["sum"] = Fn(Recorder("sum", GASValue(), [&](const GASFnCall& fn) { lastSum->Execute(fn.Env); }));
    for (const ActionBytes& program : {last, ActionBytes().Push({"0", "sum"}).CallFunction()}) {
        GC->GetExecutionGuard().Budget = 202;
        Env->GlobalRegisters[1] = GASValue(S(long1600.c_str()));
        Run(program);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError), std::vector<std::string>{spentByStrings(202)});
    }
    // A text the loop decodes from the code is paid for as well: an endless
    // loop of five actions pushing 3200 bytes pays 200 actions on its first
    // turn, run from the bytes, and 200 when the loop decodes the record.
    GC->GetExecutionGuard().Budget = 1000;
    const std::string long3200(3200, 't');
    ActionBytes turn = ActionBytes().Push({long3200.c_str()}).Op(GASAction::Pop).Push({"t"}).Trace();
    const std::vector<std::string> turns = Run(turn.Jump(-(turn.Size() + 5)));
    EXPECT_NEAR(double(turns.size()), (999.0 - 400) / 5, 1.0);
    // Strings made by the host while no script runs are free.
    GC->GetExecutionGuard().Budget = 2;
    EXPECT_EQ(Bytes(S(std::string(100000, 'y').c_str())).size(), 100000u);
    GC->GetExecutionGuard().Budget = 0;
}

// A loop over register 1: test (push items a and b, in one record or two,
// Less, Not, If out), then r1 = r1 +/- 1 (Push r1, Increment or Decrement,
// StoreRegister 1, Pop), then back to the test. bottomTest puts the step
// first and branches back on Less alone; counted names another register
// for the step.
// Push items a and b, in one record or two.
ActionBytes InterpPushTwo(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool oneRecord)
{
    ActionBytes code;
    if (!oneRecord) return code.PushItems(a).PushItems(b);
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    return code.PushItems(both);
}

ActionBytes InterpCounterLoop(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool oneRecord,
                              GASAction step, bool bottomTest = false, uint8_t counted = 1)
{
    ActionBytes test = InterpPushTwo(a, b, oneRecord);
    test.Op(GASAction::Less2);
    ActionBytes body;
    body.PushItems({4, counted}).Op(step).Record(GASAction::StoreRegister, {counted}).Op(GASAction::Pop);
    ActionBytes loop;
    if (bottomTest) {
        loop.Bytes = body.Bytes;
        loop.Bytes.insert(loop.Bytes.end(), test.Bytes.begin(), test.Bytes.end());
        loop.If(-(loop.Size() + 5));
        return loop;
    }
    loop.Bytes = test.Op(GASAction::Not).Bytes;
    loop.If(body.Size() + 5);
    loop.Bytes.insert(loop.Bytes.end(), body.Bytes.begin(), body.Bytes.end());
    loop.Jump(-(loop.Size() + 5));
    return loop;
}

std::vector<uint8_t> InterpIntItem(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return {GASPushItemByte(GASPushItem::Integer), uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

TEST_F(InterpTest, LoopTestsAndCounterStepsFollowTheRulesOfEachRecord)
{
    const std::vector<uint8_t> r1{4, 1};
    struct Case {
        const char* What;
        GASValue Start;
        bool RegisterFirst;  // r1 < k, else k < r1
        int32_t Limit;
        bool OneRecord;
        GASAction Step;
        bool BottomTest;
        const char* Expected;
    };
    const Case cases[] = {
        {"integers, two records", GASValue(0), true, 5, false, GASAction::Increment, false, "5"},
        {"integers, one record", GASValue(0), true, 5, true, GASAction::Increment, false, "5"},
        {"a fraction", GASValue(2.5), true, 5, false, GASAction::Increment, false, "5.5"},
        {"no turn", GASValue(7), true, 5, false, GASAction::Increment, false, "7"},
        {"negative start", GASValue(-3), true, 0, true, GASAction::Increment, false, "0"},
        {"NaN: Less is undefined, Not makes it true", GASValue(double(NAN)), true, 5, false, GASAction::Increment, false, "NaN"},
        {"undefined compares as NaN", GASValue(), true, 5, false, GASAction::Increment, false, "undefined"},
        {"a Boolean converts", GASValue(true), true, 3, false, GASAction::Increment, false, "3"},
        {"a string: Increment appends", GASValue(S("3")), true, 5, false, GASAction::Increment, false, "31"},
        {"decrement, limit first", GASValue(5), false, 2, false, GASAction::Decrement, false, "2"},
        {"decrement of a fraction", GASValue(2.5), false, 0, true, GASAction::Decrement, false, "-0.5"},
        {"test at the bottom", GASValue(0), true, 5, false, GASAction::Increment, true, "5"},
        {"test at the bottom, NaN", GASValue(double(NAN)), true, 5, false, GASAction::Increment, true, "NaN"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> limit = InterpIntItem(c.Limit);
        const ActionBytes loop = c.RegisterFirst ? InterpCounterLoop(r1, limit, c.OneRecord, c.Step, c.BottomTest)
                                                 : InterpCounterLoop(limit, r1, c.OneRecord, c.Step, c.BottomTest);
        Env->GlobalRegisters[1] = c.Start;
        Run(loop);
        EXPECT_STREQ(Env->GlobalRegisters[1].ToString(Env.get()).ToCStr(), c.Expected) << c.What;
        EXPECT_EQ(Env->GetTopIndex(), -1) << c.What;
        EXPECT_TRUE(Log->Lines.empty()) << c.What;
        // The same in a DefineFunction2 body, on its local registers.
        Env->GrowLocalRegisters(2);
        *Env->LocalRegisterPtr(1) = c.Start;
        Run(loop, nullptr, GASActionBuffer::Exec_Function2);
        EXPECT_STREQ(Env->LocalRegisterPtr(1)->ToString(Env.get()).ToCStr(), c.Expected) << c.What << ", local";
        EXPECT_TRUE(Log->Lines.empty()) << c.What << ", local";
        Env->ShrinkLocalRegisters(2);
    }
    // What a block's run decoded serves its later runs: one that ends
    // before the Jump back takes one turn, and new bytes are decoded anew.
    const ActionBytes counted = InterpCounterLoop(r1, InterpIntItem(5), false, GASAction::Increment);
    GPtr<GASActionBuffer> kept = Buffer(counted.Bytes);
    Env->GlobalRegisters[1] = GASValue(0);
    kept->Execute(Env.get(), 0, counted.Size(), nullptr, nullptr, GASActionBuffer::Exec_Block);
    EXPECT_STREQ(Env->GlobalRegisters[1].ToString(Env.get()).ToCStr(), "5");
    Env->GlobalRegisters[1] = GASValue(0);
    kept->Execute(Env.get(), 0, counted.Size() - 5, nullptr, nullptr, GASActionBuffer::Exec_Block);
    EXPECT_STREQ(Env->GlobalRegisters[1].ToString(Env.get()).ToCStr(), "1");
    const ActionBytes fewer = InterpCounterLoop(r1, InterpIntItem(3), false, GASAction::Increment);
    ASSERT_TRUE(kept->GetData()->SetBytes(fewer.Bytes.data(), unsigned(fewer.Size())));
    Env->GlobalRegisters[1] = GASValue(0);
    kept->Execute(Env.get());
    EXPECT_STREQ(Env->GlobalRegisters[1].ToString(Env.get()).ToCStr(), "3");
    // The same code inside a with block gives the same result.
    const ActionBytes loop = InterpCounterLoop(r1, InterpIntItem(5), false, GASAction::Increment);
    ActionBytes scoped;
    scoped.Push({"0", "Object"}).NewObject().With(unsigned(loop.Size()));
    scoped.Bytes.insert(scoped.Bytes.end(), loop.Bytes.begin(), loop.Bytes.end());
    Env->GlobalRegisters[1] = GASValue(1);
    Run(scoped);
    EXPECT_STREQ(Env->GlobalRegisters[1].ToString(Env.get()).ToCStr(), "5");
}

TEST_F(InterpTest, SumsAndDifferencesOfTwoPushedOperandsFollowTheRulesOfEachRecord)
{
    // r2 = a op b, with a and b a register or an integer item, in one Push
    // record or two; the block runs twice (the second run reuses what the
    // first decoded), then as a DefineFunction2 body on local registers.
    const std::vector<uint8_t> r1{4, 1};
    struct Case {
        const char* What;
        GASValue Start;
        bool RegisterFirst;
        int32_t K;
        bool OneRecord;
        GASAction Op;
        const char* Expected;
    };
    const Case cases[] = {
        {"integers, Add2", GASValue(5), true, 3, false, GASAction::Add2, "8"},
        {"integers, Subtract", GASValue(5), true, 3, false, GASAction::Subtract, "2"},
        {"operand order", GASValue(5), false, 3, false, GASAction::Subtract, "-2"},
        {"one record", GASValue(5), true, 3, true, GASAction::Subtract, "2"},
        {"a fraction, old Add", GASValue(2.5), true, 1, false, GASAction::Add, "3.5"},
        {"negative", GASValue(-7), true, -3, true, GASAction::Add2, "-10"},
        {"a string: Add2 appends", GASValue(S("3")), true, 1, false, GASAction::Add2, "31"},
        {"a string: Subtract converts", GASValue(S("9")), true, 1, false, GASAction::Subtract, "8"},
        {"a Boolean converts", GASValue(true), true, 3, false, GASAction::Add2, "4"},
        {"undefined", GASValue(), true, 3, false, GASAction::Subtract, "NaN"},
        {"NaN", GASValue(double(NAN)), false, 3, true, GASAction::Add2, "NaN"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> k = InterpIntItem(c.K);
        const std::vector<uint8_t>& a = c.RegisterFirst ? r1 : k;
        const std::vector<uint8_t>& b = c.RegisterFirst ? k : r1;
        ActionBytes code = InterpPushTwo(a, b, c.OneRecord);
        code.Op(c.Op).Record(GASAction::StoreRegister, {2}).Op(GASAction::Pop);
        GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
        for (int run = 0; run < 2; ++run) {
            Env->GlobalRegisters[1] = c.Start;
            Env->GlobalRegisters[2] = GASValue();
            kept->Execute(Env.get());
            EXPECT_STREQ(Env->GlobalRegisters[2].ToString(Env.get()).ToCStr(), c.Expected) << c.What << ", run " << run;
            EXPECT_EQ(Env->GetTopIndex(), -1) << c.What;
        }
        Env->GrowLocalRegisters(3);
        *Env->LocalRegisterPtr(1) = c.Start;
        kept->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, GASActionBuffer::Exec_Function2);
        EXPECT_STREQ(Env->LocalRegisterPtr(2)->ToString(Env.get()).ToCStr(), c.Expected) << c.What << ", local";
        Env->ShrinkLocalRegisters(3);
        EXPECT_TRUE(Log->Lines.empty()) << c.What;
    }
    // The budget stops a run of sums at the same action as record by record:
    // five actions each (Push r1, Push 1, Add2, StoreRegister 1, Pop).
    ActionBytes sums;
    for (int i = 0; i < 6; ++i) sums.PushItems(r1).PushItems(InterpIntItem(1)).Op(GASAction::Add2).Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop);
    for (uint64_t budget = 2; budget <= 32; ++budget) {
        GC->GetExecutionGuard().Budget = budget;
        Env->GlobalRegisters[1] = GASValue(0);
        Run(sums);
        const uint64_t ran = budget - 1;
        const uint64_t stores = ran / 5 + (ran % 5 >= 4 ? 1 : 0);
        EXPECT_EQ(Env->GlobalRegisters[1].ToNumber(Env.get()), double(std::min<uint64_t>(stores, 6)))
            << "budget " << budget;
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), budget <= 30 ? 1u : 0u) << "budget " << budget;
        EXPECT_EQ(Env->GetTopIndex(), -1) << "budget " << budget;
    }
    GC->GetExecutionGuard().Budget = 0;
}

TEST_F(InterpTest, ACounterStepStoringOverAHeldValueLetsItGoAndCountsAsEachRecord)
{
    // r2 = r1 + 1 (Push r1, Increment, StoreRegister 2, Pop) over an object
    // or a string in r2, then trace r2, on global and local registers: the
    // store lets the old value go, and the budget stops the script at the
    // same action as record by record. The block's first run reads its
    // bytes, the later ones its decoded step.
    ActionBytes code;
    code.PushItems({4, 1}).Op(GASAction::Increment).Record(GASAction::StoreRegister, {2}).Op(GASAction::Pop);
    code.PushItems({4, 2}).Trace();
    GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
    for (const bool local : {false, true}) {
        for (const uint64_t budget : {0, 2, 3, 4, 5, 6, 7}) {
            for (const bool held : {true, false}) {
                const std::string what = std::string(local ? "local" : "global") + ", budget " +
                                         std::to_string(budget) + (held ? ", an object" : ", a string");
                GPtr<GASObject> object = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
                if (local) Env->GrowLocalRegisters(3);
                GASValue* r1 = local ? Env->LocalRegisterPtr(1) : &Env->GlobalRegisters[1];
                GASValue* r2 = local ? Env->LocalRegisterPtr(2) : &Env->GlobalRegisters[2];
                *r1 = GASValue(4);
                *r2 = held ? GASValue(object.GetPtr()) : GASValue(S("old"));
                Log->Lines.clear();
                GC->GetExecutionGuard().Budget = budget;
                kept->Execute(Env.get(), 0, code.Size(), nullptr, nullptr,
                              local ? GASActionBuffer::Exec_Function2 : GASActionBuffer::Exec_Block);
                GC->GetExecutionGuard().Budget = 0;
                // The action that spends the last of the budget does not
                // run: the store is the third, the Trace the sixth.
                const bool stored = budget == 0 || budget >= 4;
                const bool traced = budget == 0 || budget >= 7;
                EXPECT_EQ(Bytes(r2->ToString(Env.get())), stored ? "5" : held ? "[object Object]" : "old") << what;
                EXPECT_EQ(object->GetRefCount(), stored || !held ? 1 : 2) << what;
                EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage),
                          traced ? std::vector<std::string>{"5\n"} : std::vector<std::string>{})
                    << what;
                EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), budget && budget <= 6 ? 1u : 0u) << what;
                EXPECT_EQ(Env->GetTopIndex(), -1) << what;
                if (local) Env->ShrinkLocalRegisters(3);
                for (unsigned n = 1; n < 3; ++n) Env->GlobalRegisters[n] = GASValue();
            }
        }
    }
}

TEST_F(InterpTest, TwoLoopsOfOneBlockEachRunTheirOwnRuns)
{
    // while (r1 < 5) r1++; then while (r2 < 3) r2++, the second loop at an
    // offset a multiple of 32 bytes from the first, where a table of runs
    // kept by offset modulo a power of two would put one loop's runs in the
    // other's place. Each run gives both counts, and the budget stops it at
    // the same action as record by record: ten actions a turn, five for the
    // last test, a Jump between (over bytes that never run).
    const ActionBytes first = InterpCounterLoop({4, 1}, InterpIntItem(5), false, GASAction::Increment);
    const ActionBytes second = InterpCounterLoop({4, 2}, InterpIntItem(3), false, GASAction::Increment, false, 2);
    const unsigned slots = 32;
    const unsigned gap = (slots - unsigned(first.Size()) % slots) % slots + slots;
    ActionBytes code = first;
    code.Jump(int(gap) - 5);
    code.Bytes.resize(code.Bytes.size() + gap - 5, 0);
    ASSERT_EQ(unsigned(code.Size()) % slots, 0u);
    code.Bytes.insert(code.Bytes.end(), second.Bytes.begin(), second.Bytes.end());
    GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
    const auto turns = [](uint64_t ran, uint64_t limit) {
        return std::min<uint64_t>(limit, ran / 10 + (ran % 10 >= 8 ? 1 : 0));
    };
    // The first runs decode both loops; a budget that covers the whole run
    // stops a step gone astray.
    for (uint64_t budget : {1000, 1000, 1000, 2, 8, 9, 18, 19, 50, 55, 56, 57, 64, 65, 66, 75, 85, 91, 92, 93}) {
        Env->GlobalRegisters[1] = GASValue(0);
        Env->GlobalRegisters[2] = GASValue(0);
        Log->Lines.clear();
        GC->GetExecutionGuard().Budget = budget;
        kept->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, GASActionBuffer::Exec_Block);
        GC->GetExecutionGuard().Budget = 0;
        // The action that spends the last of the budget does not run.
        const uint64_t ran = budget - 1;
        const uint64_t inSecond = ran > 56 ? ran - 56 : 0;
        EXPECT_EQ(Env->GlobalRegisters[1].ToNumber(Env.get()), double(turns(ran, 5))) << "budget " << budget;
        EXPECT_EQ(Env->GlobalRegisters[2].ToNumber(Env.get()), double(turns(inSecond, 3))) << "budget " << budget;
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), budget <= 91 ? 1u : 0u) << "budget " << budget;
        EXPECT_EQ(Env->GetTopIndex(), -1) << "budget " << budget;
    }
    for (unsigned n = 1; n < 3; ++n) Env->GlobalRegisters[n] = GASValue();
}

TEST_F(InterpTest, ALoopInsideAWithBlockRunsAsItsRecordsWhereverTheBlockEnds)
{
    // with (o) { while (r1 < 3) r1++ } with the block ending at every byte
    // of the loop, inside its test and its counter's records too: the scope
    // goes where the records reach its end, and names read after the loop
    // see what the records see, from the bytes and from what a run decoded.
    GASObject* scope = NewObject();
    scope->SetMemberRaw(Env->GetSC(), S("x"), GASValue(S("in")));
    Env->Vars["o"] = GASValue(scope);
    Env->Vars["x"] = GASValue(S("out"));
    const ActionBytes loop = InterpCounterLoop({4, 1}, InterpIntItem(3), false, GASAction::Increment);
    for (int end = 1; end <= loop.Size(); ++end) {
        ActionBytes code = ActionBytes().Push({"o"}).Op(GASAction::GetVariable).With(unsigned(end)).Append(loop);
        code.PushItems({4, 1}).Trace().Push({"x"}).Op(GASAction::GetVariable).Trace();
        GPtr<GASActionBuffer> b = Buffer(code.Bytes);
        const std::string what = "block of " + std::to_string(end) + " bytes";
        ExpectRunsAlike(what.c_str(), GASActionBuffer::Exec_Block, [&] {
            Env->GlobalRegisters[1] = GASValue(0);
            b->Execute(Env.get());
        });
    }
    Env->GlobalRegisters[1] = GASValue();
}

TEST_F(InterpTest, TheBudgetStopsALoopAtTheSameActionWhateverItsShape)
{
    // Each loop counts r1 up by one a turn of Turn actions, of which the
    // store is the Store-th; a budget of n runs n - 1 actions.
    // A body of Push r2, Push 7, Push r2 (one run once decoded) and three
    // Pops before the counter's step.
    ActionBytes body;
    body.PushItems({4, 2}).PushItems(InterpIntItem(7)).PushItems({4, 2}).Op(GASAction::Pop).Op(GASAction::Pop).Op(GASAction::Pop);
    body.PushItems({4, 1}).Op(GASAction::Increment).Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop);
    ActionBytes pushes = InterpPushTwo({4, 1}, InterpIntItem(1000000), false).Op(GASAction::Less2).Op(GASAction::Not);
    pushes.If(body.Size() + 5);
    pushes.Bytes.insert(pushes.Bytes.end(), body.Bytes.begin(), body.Bytes.end());
    pushes.Jump(-(pushes.Size() + 5));
    struct Shape {
        const char* What;
        ActionBytes Loop;
        uint64_t Turn;
        uint64_t Store;
        GASValue R2 = GASValue();
    };
    const Shape shapes[] = {
        {"Push r1, Push k, Less, Not, If, Push r1, Increment, StoreRegister, Pop, Jump",
         InterpCounterLoop({4, 1}, InterpIntItem(1000000), false, GASAction::Increment), 10, 8},
        {"push records in the body", pushes, 16, 14, GASValue(S("held"))},
        // The test's operand no number: the counter's step runs alone.
        {"a limit in a string", InterpCounterLoop({4, 1}, {4, 2}, false, GASAction::Increment), 10, 8,
         GASValue(S("1000000"))},
    };
    for (const Shape& shape : shapes) {
        for (uint64_t budget = 2; budget <= shape.Turn * 4 + 5; ++budget) {
            GC->GetExecutionGuard().Budget = budget;
            Env->GlobalRegisters[1] = GASValue(0);
            Env->GlobalRegisters[2] = shape.R2;
            Run(shape.Loop);
            // The action that spends the last of the budget does not run.
            const uint64_t ran = budget - 1;
            const uint64_t stores = ran / shape.Turn + (ran % shape.Turn >= shape.Store ? 1 : 0);
            EXPECT_EQ(Env->GlobalRegisters[1].ToNumber(Env.get()), double(stores)) << shape.What << ", budget " << budget;
            EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 1u) << shape.What << ", budget " << budget;
            EXPECT_EQ(Env->GetTopIndex(), -1) << shape.What << ", budget " << budget;
        }
    }
    GC->GetExecutionGuard().Budget = 0;
    Env->GlobalRegisters[2] = GASValue();
}

TEST_F(InterpTest, ACounterStepTakesItsLoopsTestAsTheRecordsWould)
{
    // for (r1 = start; r1 < r2; r1++) {}, trace r1, then r2: once decoded,
    // the counter's step and the test its Jump lands on run as one. Every
    // run must trace, log and leave the stack as the first run from the
    // bytes did, also where the test's operands are no numbers (the loop
    // then runs the test's records) and wherever the budget ends.
    const ActionBytes loop = InterpCounterLoop({4, 1}, {4, 2}, false, GASAction::Increment);
    const ActionBytes bottom = InterpCounterLoop({4, 1}, {4, 2}, false, GASAction::Increment, true);
    // r3 = r1, then r1 = r3 + 1: the step reads r3 and stores r1; the test
    // reads the register stored (r1) or the one stepped (r3).
    const auto apart = [](uint8_t tested) {
        ActionBytes body;
        body.PushItems({4, 1}).Record(GASAction::StoreRegister, {3}).Op(GASAction::Pop);
        body.PushItems({4, 3}).Op(GASAction::Increment).Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop);
        ActionBytes loop = InterpPushTwo({4, tested}, {4, 2}, false).Op(GASAction::Less2).Op(GASAction::Not);
        loop.If(body.Size() + 5).Append(body);
        return loop.Jump(-(loop.Size() + 5));
    };
    const ActionBytes storedTested = apart(1), steppedTested = apart(3);
    struct Case {
        const char* What;
        GASValue Start;
        GASValue Limit;
        const ActionBytes* Loop = nullptr;
        // r1 once the loop is done, counted by hand: the runs alike cannot
        // tell a wrong step, since the first runs decoded too from its first
        // backward Jump on.
        const char* Final = nullptr;
    };
    const Case cases[] = {
        {"numbers", GASValue(0), GASValue(4), nullptr, "4"},
        {"a string limit", GASValue(0), GASValue(S("4")), nullptr, "4"},
        {"a limit that turns NaN", GASValue(0), GASValue(double(NAN))},
        {"an undefined limit", GASValue(0), GASValue()},
        {"a string start", GASValue(S("1")), GASValue(4)},
        {"a fraction", GASValue(0.5), GASValue(3), nullptr, "3.5"},
        {"the test at the bottom", GASValue(0), GASValue(4), &bottom, "4"},
        {"the test at the bottom, a string limit", GASValue(0), GASValue(S("3")), &bottom, "3"},
        {"a step stored apart, its register tested", GASValue(0), GASValue(4), &storedTested, "4"},
        {"a step stored apart, a string limit", GASValue(0), GASValue(S("4")), &storedTested, "4"},
        // r3 trails r1 by one: the loop ends one step later.
        {"a step stored apart, the register it read tested", GASValue(0), GASValue(4), &steppedTested, "5"},
        {"a step stored apart, a string start", GASValue(S("1")), GASValue(4), &steppedTested},
    };
    for (const Case& c : cases) {
        // The largest budget stands for none: a run that never ends fails
        // as running out of it, rather than hanging.
        for (const uint64_t budget : {100000, 9, 14, 17, 23, 30}) {
            const ActionBytes& shape = c.Loop ? *c.Loop : loop;
            ActionBytes code = ActionBytes(shape).PushItems({4, 1}).Trace().PushItems({4, 2}).Trace();
            GPtr<GASActionBuffer> b = Buffer(code.Bytes);
            const std::string what = std::string(c.What) + ", budget " + std::to_string(budget);
            for (const GASActionBuffer::ExecuteType type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
                Env->GrowLocalRegisters(4);
                ExpectRunsAlike(what.c_str(), type, [&] {
                    Env->GlobalRegisters[1] = *Env->LocalRegisterPtr(1) = c.Start;
                    Env->GlobalRegisters[2] = *Env->LocalRegisterPtr(2) = c.Limit;
                    Env->GlobalRegisters[3] = *Env->LocalRegisterPtr(3) = c.Start;
                    GC->GetExecutionGuard().Budget = budget;
                    b->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, type);
                    GC->GetExecutionGuard().Budget = 0;
                });
                const GASValue& r1 =
                    type == GASActionBuffer::Exec_Block ? Env->GlobalRegisters[1] : *Env->LocalRegisterPtr(1);
                if (c.Final && budget == 100000) {
                    EXPECT_STREQ(r1.ToString(Env.get()).ToCStr(), c.Final) << what;
                }
                Env->ShrinkLocalRegisters(4);
            }
        }
    }
    Env->GlobalRegisters[1] = Env->GlobalRegisters[2] = Env->GlobalRegisters[3] = GASValue();
}

TEST_F(InterpTest, ACounterStepWhoseJumpLeavesItsRangeEndsThereAsTheRecordsDo)
{
    // A counter's step whose Jump lands past the execution's end, or past
    // its with block's end, on a loop test that branches back: the records
    // end the execution, or drop the scope, where the Jump lands, before
    // that test runs.
    const auto step = [] {
        ActionBytes code;
        code.PushItems({4, 1}).Op(GASAction::Increment).Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop);
        return code.Jump(0);
    };
    const auto testBackTo = [](int from) {
        ActionBytes test = InterpPushTwo({4, 1}, InterpIntItem(3), false).Op(GASAction::Less2);
        return test.If(-(from + test.Size() + 5));
    };
    GASObject* scope = NewObject();
    scope->SetMemberRaw(Env->GetSC(), S("x"), GASValue(S("in")));
    Env->Vars["o"] = GASValue(scope);
    Env->Vars["x"] = GASValue(S("out"));
    // trace(r1); r1++, then the test past the end.
    ActionBytes pastEnd = ActionBytes().PushItems({4, 1}).Trace().Append(step());
    const int end = pastEnd.Size();
    pastEnd.Append(testBackTo(end));
    // with (o) { trace(x); r1++ }, then the test past the block, back into it.
    ActionBytes body = ActionBytes().Push({"x"}).Op(GASAction::GetVariable).Trace().Append(step());
    ActionBytes pastWith = ActionBytes().Push({"o"}).Op(GASAction::GetVariable).With(unsigned(body.Size()));
    pastWith.Append(body).Append(testBackTo(body.Size())).Push({"done"}).Trace();
    struct Case {
        const char* What;
        const ActionBytes* Code;
        int Length;
    };
    const Case cases[] = {
        {"the test past the execution's end", &pastEnd, end},
        {"the test past the with block's end", &pastWith, pastWith.Size()},
    };
    for (const Case& c : cases) {
        GPtr<GASActionBuffer> b = Buffer(c.Code->Bytes);
        ExpectRunsAlike(c.What, GASActionBuffer::Exec_Block, [&] {
            Env->GlobalRegisters[1] = GASValue(0);
            b->Execute(Env.get(), 0, c.Length, nullptr, nullptr, GASActionBuffer::Exec_Block);
        });
    }
    Env->GlobalRegisters[1] = GASValue();
}

TEST_F(InterpTest, AResultReturnedRightAfterItsOperationFollowsTheRulesOfEachRecord)
{
    // return r1 op (r2 + r3): Push r1, Push r2, Push r3, Add2, op, Return,
    // then a Trace that never runs. Six actions: the budget's stop, the
    // execution's end and a with scope around them must count and behave
    // as record by record, from the bytes and from what a run decoded. The
    // value is r1's.
    const auto block = GASActionBuffer::Exec_Block, body = GASActionBuffer::Exec_Function2;
    const GASAction add = GASAction::Add2;
    const OpReturnCase cases[] = {
        {{"timeline code", block, false, false, 0, true, "6", 0}, add, GASValue(1)},
        {{"a function body", body, false, false, 0, true, "6", 0}, add, GASValue(1)},
        {{"Subtract", body, false, false, 0, true, "-4", 0}, GASAction::Subtract, GASValue(1)},
        {{"Less", body, false, false, 0, true, "true", 0}, GASAction::Less2, GASValue(1)},
        {{"Increment", body, false, false, 0, true, "6", 0}, GASAction::Increment, GASValue(1)},
        {{"a fraction", block, false, false, 0, true, "5.5", 0}, add, GASValue(0.5)},
        {{"a string appends", body, false, false, 0, true, "a5", 0}, add, GASValue(S("a"))},
        {{"no result pointer", body, false, false, 0, false, nullptr, 0}, add, GASValue(1)},
        {{"inside a with scope", body, true, false, 0, true, "6", 0}, add, GASValue(1)},
        {{"the execution ends before the Return", body, false, true, 0, true, nullptr, 0}, add, GASValue(1)},
        {{"the budget ends at the Return", body, false, false, 6, true, nullptr, 1}, add, GASValue(1)},
        {{"the budget ends after the Return", body, false, false, 7, true, "6", 0}, add, GASValue(1)},
        {{"the budget ends at the operation", block, false, false, 5, true, nullptr, 1}, add, GASValue(1)},
    };
    for (const OpReturnCase& c : cases) {
        ActionBytes records;
        records.PushItems({4, 1}).PushItems({4, 2}).PushItems({4, 3}).Op(GASAction::Add2).Op(c.Op);
        const GASValue values[3] = {c.Value, GASValue(2), GASValue(3)};
        ExpectOpReturnRuns(c, records, values);
    }
}

TEST_F(InterpTest, AGuardReturningARegisterFollowsTheRulesOfEachRecord)
{
    // if (r1 < r2) return r3; return "far": Push r1, Push r2, Less2, Not, If
    // over Push r3, Return; then Push "far", Return and a Trace that never
    // runs. Once decoded the guard runs as one step, which must count,
    // branch and behave as its seven records would, from the bytes and from
    // what a run decoded.
    struct Case {
        ReturnCase Return;
        GASValue First;
    };
    const auto block = GASActionBuffer::Exec_Block, body = GASActionBuffer::Exec_Function2;
    const GASValue one(1);
    const Case cases[] = {
        {{"timeline code", block, false, false, 0, true, "v", 0}, one},
        {{"a function body", body, false, false, 0, true, "v", 0}, one},
        {{"the branch taken", body, false, false, 0, true, "far", 0}, GASValue(5)},
        {{"a fraction", block, false, false, 0, true, "v", 0}, GASValue(1.5)},
        {{"NaN branches", body, false, false, 0, true, "far", 0}, GASValue(std::nan(""))},
        {{"a string compared", body, false, false, 0, true, "v", 0}, GASValue(S("1"))},
        {{"no result pointer", body, false, false, 0, false, nullptr, 0}, one},
        {{"inside a with scope", body, true, false, 0, true, "v", 0}, one},
        {{"the execution ends before the Return", body, false, true, 0, true, nullptr, 0}, one},
        {{"the budget ends at the If", body, false, false, 5, true, nullptr, 1}, one},
        {{"the budget ends at the pushed register", body, false, false, 6, true, nullptr, 1}, one},
        {{"the budget ends at the Return", body, false, false, 7, true, nullptr, 1}, one},
        {{"the budget ends after the Return", body, false, false, 8, true, "v", 0}, one},
        {{"the budget ends where the branch goes", body, false, false, 6, true, nullptr, 1}, GASValue(5)},
        {{"the budget ends after the far Return", body, false, false, 8, true, "far", 0}, GASValue(5)},
    };
    for (const Case& c : cases) {
        ActionBytes returned;
        returned.PushItems({4, 3}).Return();
        ActionBytes guard;
        guard.PushItems({4, 1}).PushItems({4, 2}).Op(GASAction::Less2).Op(GASAction::Not).If(returned.Size());
        ActionBytes code;
        if (c.Return.InWith) code.Push({"scope"}).With(unsigned(guard.Size() + returned.Size()));
        code.Append(guard).Append(returned);
        const int cut = code.Size() - 1;
        code.Push({"far"}).Return().Push({"after"}).Trace();
        GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
        const GASValue values[3] = {c.First, GASValue(2), GASValue(S("v"))};
        ExpectReturnRunsOnRegisters(c.Return, kept.GetPtr(), c.Return.Cut ? cut : code.Size(), values);
    }
    // A guard returning a register past the four global ones, in timeline
    // code: undefined, as that register's Push gives, however it runs.
    ActionBytes past;
    past.PushItems({4, 7}).Return();
    ActionBytes code;
    code.PushItems(InterpIntItem(1))
        .PushItems(InterpIntItem(2))
        .Op(GASAction::Less2)
        .Op(GASAction::Not)
        .If(past.Size());
    code.Append(past).Push({"far"}).Return();
    GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
    for (int run = 0; run < 3; ++run) {
        GASValue result = GASValue::Unset();
        kept->Execute(Env.get(), 0, code.Size(), &result, nullptr, GASActionBuffer::Exec_Block);
        EXPECT_EQ(result.GetType(), GASValue::UNDEFINED) << "run " << run;
        EXPECT_EQ(Env->GetTopIndex(), -1) << "run " << run;
    }
}

TEST_F(InterpTest, AnOperationOnACallsResultReturnedAtOnceFollowsTheRulesOfEachRecord)
{
    // return r1 op g(): Push r1, Push 0, Push "g", CallFunction, op, Return,
    // then a Trace that never runs; then return r1 op g(r1 - 1). Once
    // decoded the call runs on into the operation and Return in one turn,
    // which must count and behave as record by record, from the bytes and
    // from what a run decoded. The value is what g returns.
    const auto block = GASActionBuffer::Exec_Block, body = GASActionBuffer::Exec_Function2;
    const GASAction add = GASAction::Add2;
    const GASValue five(5);
    const OpReturnCase cases[] = {
        {{"timeline code", block, false, false, 0, true, "6", 0}, add, five},
        {{"a function body", body, false, false, 0, true, "6", 0}, add, five},
        {{"Subtract", body, false, false, 0, true, "-4", 0}, GASAction::Subtract, five},
        {{"Less", body, false, false, 0, true, "true", 0}, GASAction::Less2, five},
        {{"the older Add", body, false, false, 0, true, "6", 0}, GASAction::Add, five},
        {{"Increment of the result alone", body, false, false, 0, true, "6", 0}, GASAction::Increment, five},
        {{"a fraction", block, false, false, 0, true, "1.5", 0}, add, GASValue(0.5)},
        {{"a string appends", body, false, false, 0, true, "1a", 0}, add, GASValue(S("a"))},
        {{"no result pointer", body, false, false, 0, false, nullptr, 0}, add, five},
        {{"inside a with scope", body, true, false, 0, true, "6", 0}, add, five},
        {{"the execution ends before the Return", body, false, true, 0, true, nullptr, 0}, add, five},
        {{"the budget ends at the operation", body, false, false, 5, true, nullptr, 1}, add, five},
        {{"the budget ends at the Return", body, false, false, 6, true, nullptr, 1}, add, five},
        {{"the budget ends after the Return", body, false, false, 7, true, "6", 0}, add, five},
    };
    for (const OpReturnCase& c : cases) {
        Maker("g", c.Value);
        ActionBytes records;
        records.PushItems({4, 1}).PushItems({7, 0, 0, 0, 0}).Push({"g"}).CallFunction().Op(c.Op);
        const GASValue values[3] = {GASValue(1), GASValue(), GASValue()};
        ExpectOpReturnRuns(c, records, values);
        // return r1 op g(r1 - 1): the call on a sum, three records more.
        OpReturnCase onSum = c;
        if (onSum.Return.Budget) onSum.Return.Budget += 3;
        ActionBytes sum;
        sum.PushItems({4, 1}).PushItems({4, 1}).PushItems({7, 1, 0, 0, 0}).Op(GASAction::Subtract);
        sum.PushItems({7, 1, 0, 0, 0}).Push({"g"}).CallFunction().Op(c.Op);
        ExpectOpReturnRuns(onSum, sum, values);
    }
}

TEST_F(InterpTest, AnOperationAfterACallThatThrowsRunsAsItsRecordsWhereverTheCatchGoesOn)
{
    // Push 9, 5, 1, 2; try { t() or t(r1 - 1) }; then the operation,
    // Return and a Trace that never runs, the catch section none of them,
    // the operation, or the operation and Return. Once decoded the call
    // takes the operation and Return after it where the records would run
    // them next: not where a caught throw goes on past the operation or
    // returns from the catch, nor where the budget ends first.
    GASValue thrown;
    Env->Vars["t"] = Fn(Recorder("t", GASValue(10), [&](const GASFnCall& fn) {
        if (!thrown.IsUndefined()) fn.Env->ThrownValue = thrown;
    }));
    ActionBytes byName, onSum;
    byName.PushItems({7, 0, 0, 0, 0}).Push({"t"}).CallFunction();
    onSum.PushItems({4, 1}).PushItems({7, 1, 0, 0, 0}).Op(GASAction::Subtract);
    onSum.PushItems({7, 1, 0, 0, 0}).Push({"t"}).CallFunction();
    for (const GASValue& throws : {GASValue(), GASValue(7)}) {
        thrown = throws;
        for (const ActionBytes* call : {&byName, &onSum}) {
            for (const GASAction op : {GASAction::Add2, GASAction::Less2}) {
                for (uint8_t caught = 0; caught < 3; ++caught) {
                    ActionBytes code;
                    for (const int32_t n : {9, 5, 1, 2}) code.PushItems(InterpIntItem(n));
                    // The operation and Return take a byte each.
                    code.Record(GASAction::Try, {0x01, uint8_t(call->Size()), 0, caught, 0, 0, 0, 'e', 0});
                    code.Append(*call).Op(op).Return().Push({"after"}).Trace();
                    GPtr<GASActionBuffer> b = Buffer(code.Bytes);
                    for (const uint64_t budget : {0, 10, 11, 12, 13, 14, 15}) {
                        const std::string what = std::string(throws.IsUndefined() ? "returns" : "throws") +
                                                 (call == &onSum ? ", on a sum" : "") + ", op " +
                                                 std::to_string(int(op)) + ", catch of " + std::to_string(int(caught)) +
                                                 " records, budget " + std::to_string(budget);
                        for (const auto type : {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function2}) {
                            Env->GrowLocalRegisters(2);
                            ExpectRunsAlike(what.c_str(), type, [&] {
                                Env->GlobalRegisters[1] = *Env->LocalRegisterPtr(1) = GASValue(5);
                                GASValue result = GASValue::Unset();
                                GASGlobalContext::ExecutionGuard& guard = GC->GetExecutionGuard();
                                guard.Budget = budget;
                                b->Execute(Env.get(), 0, code.Size(), &result, nullptr, type);
                                guard.Budget = 0;
                                // The result and the actions spent, beside the lines and calls.
                                Calls.push_back({"result " + Bytes(result.ToString(Env.get())) + ", spent " +
                                                     std::to_string(guard.ActionsAtStart - guard.ActionsLeft),
                                                 {},
                                                 nullptr});
                            });
                            Env->ShrinkLocalRegisters(2);
                        }
                    }
                }
            }
        }
    }
    Env->GlobalRegisters[1] = GASValue();
}

TEST_F(InterpTest, ARecursiveFunctionSpendsOneActionPerRecordHoweverItRuns)
{
    // function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2) }
    // found by name at every call: its test, differences, calls and returns
    // run fused once its body is decoded, yet a leaf call spends 7 actions
    // and any other 19, so the budget stops the same script at the same
    // action, and lets it finish with the same result, on every run.
    ActionBytes small;
    small.PushItems({4, 1}).Return();
    ActionBytes body;
    body.PushItems({4, 1}).PushItems(InterpIntItem(2)).Op(GASAction::Less2).Op(GASAction::Not).If(small.Size());
    body.Append(small);
    for (int32_t k : {1, 2})
        body.PushItems({4, 1}).PushItems(InterpIntItem(k)).Op(GASAction::Subtract).PushItems(InterpIntItem(1)).Push({"fib"}).CallFunction();
    body.Op(GASAction::Add2).Return();
    // Made once, outside the budget (a definition makes strings and objects,
    // which the budget would pay for too), and kept as the variable fib.
    ActionBytes define;
    define.Record(GASAction::DefineFunction2, {0, 1, 0, 2, 0x2A, 0, 1, 'n', 0, uint8_t(body.Size()), 0});
    define.Append(body).Return();
    GASValue fib;
    Buffer(define.Bytes)->Execute(Env.get(), 0, define.Size(), &fib, nullptr, GASActionBuffer::Exec_Block);
    ASSERT_TRUE(fib.IsFunction());
    Env->Vars["fib"] = fib;
    for (int n : {0, 1, 2, 3, 6, 10}) {
        ActionBytes code;
        code.PushItems(InterpIntItem(n)).PushItems(InterpIntItem(1)).Push({"fib"}).CallFunction().Return();
        // Leaf and other calls of fib(n), and its value.
        uint64_t leaves[11] = {1, 1}, inner[11] = {0, 0}, value[11] = {0, 1};
        for (int i = 2; i <= n; ++i) {
            leaves[i] = leaves[i - 1] + leaves[i - 2];
            inner[i] = inner[i - 1] + inner[i - 2] + 1;
            value[i] = value[i - 1] + value[i - 2];
        }
        // The three pushes, CallFunction and Return, then the calls.
        const uint64_t actions = 5 + 7 * leaves[n] + 19 * inner[n];
        GPtr<GASActionBuffer> kept = Buffer(code.Bytes);
        for (int run = 0; run < 2; ++run) {
            for (const uint64_t budget : {actions, actions + 1}) {
                const std::string where =
                    "fib(" + std::to_string(n) + "), budget " + std::to_string(budget) + ", run " + std::to_string(run);
                Log->Lines.clear();
                GASValue result = GASValue::Unset();
                GC->GetExecutionGuard().Budget = budget;
                kept->Execute(Env.get(), 0, code.Size(), &result, nullptr, GASActionBuffer::Exec_Block);
                GC->GetExecutionGuard().Budget = 0;
                if (budget > actions) {
                    EXPECT_EQ(Bytes(result.ToString(Env.get())), std::to_string(value[n])) << where;
                    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty()) << where;
                } else {
                    EXPECT_EQ(result.GetType(), GASValue::UNSET) << where;
                    EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 1u) << where;
                }
                EXPECT_EQ(Env->GetTopIndex(), -1) << where;
                EXPECT_EQ(Env->GetLocalRegisterCount(), 0u) << where;
            }
        }
    }
}

TEST_F(InterpTest, ExecutionsNestNoDeeperThanTheCapAcrossEnvironments)
{
    // Two clips' environments calling each other, without end.
    InterpEnv second(GC.get(), nullptr, nullptr, Log.GetPtr(), 8);
    GPtr<GASActionBuffer> code = Buffer(ActionBytes().Push({"0", "ping"}).CallFunction().Bytes);
    unsigned deepest = 0;
    GASFunctionObject* ping = Recorder("ping", GASValue(), [&](const GASFnCall& fn) {
        deepest = std::max(deepest, GC->GetExecutionGuard().Depth);
        code->Execute(fn.Env == Env.get() ? static_cast<GASEnvironment*>(&second) : Env.get());
    });
    Env->Vars["ping"] = Fn(ping);
    second.Vars["ping"] = Fn(ping);
    Log->Lines.clear();
    code->Execute(Env.get());
    EXPECT_EQ(deepest, GASGlobalContext::ExecutionGuard::MaxDepth);
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
              std::vector<std::string>{"Error: script executions nested 1024 deep; the inner one is not run\n"});
    EXPECT_EQ(GC->GetExecutionGuard().Depth, 0u);
    EXPECT_EQ(Env->ExecutionNesting, 0);
    EXPECT_EQ(second.ExecutionNesting, 0);
}

// Scripts stopped while they run: no execution starts after, nested or
// outermost, and the running one ends at its next action.
TEST_F(InterpTest, ScriptsStoppedWhileRunningStartNoExecution)
{
    GPtr<GASActionBuffer> outer =
        Buffer(ActionBytes().Push({"0", "stop"}).CallFunction().Push({"0", "after"}).CallFunction().Bytes);
    GPtr<GASActionBuffer> inner = Buffer(ActionBytes().Push({"0", "after"}).CallFunction().Bytes);
    int stops = 0, afters = 0;
    GASFunctionObject* stop = Recorder("stop", GASValue(), [&](const GASFnCall& fn) {
        ++stops;
        GC->GetExecutionGuard().StopScripts();
        inner->Execute(fn.Env);
    });
    GASFunctionObject* after = Recorder("after", GASValue(), [&](const GASFnCall&) { ++afters; });
    Env->Vars["stop"] = Fn(stop);
    Env->Vars["after"] = Fn(after);
    outer->Execute(Env.get());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(afters, 0);
    outer->Execute(Env.get());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(GC->GetExecutionGuard().Depth, 0u);
    EXPECT_EQ(Env->ExecutionNesting, 0);
}

// Pages for the operand stack until the budget runs out.
class InterpPageSource : public GASPageSource {
public:
    void* Alloc(const void*, unsigned bytes) override
    {
        if (Allocs >= Budget) return nullptr;
        ++Allocs;
        return std::malloc(bytes);
    }
    void Free(void* block) override
    {
        if (block) ++Frees;
        std::free(block);
    }
    unsigned Allocs = 0, Frees = 0, Budget = 1000;
};

TEST_F(InterpTest, APushWithoutAPageAbandonsTheExecution)
{
    InterpPageSource pages;
    pages.Budget = 2;  // the page table and the first page
    Env = std::make_unique<InterpEnv>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8, &pages);
    std::vector<std::string> items(40, "v");
    std::vector<uint8_t> body;
    for (const std::string& t : items) body.insert(body.end(), {0, uint8_t(t[0]), 0});
    ActionBytes code;
    code.Record(GASAction::Push, body).Push({"after"}).Trace();
    EXPECT_TRUE(Run(code).empty());
    const std::vector<std::string> errors = Lines(GMvLog::Log_ScriptError);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Error: the operand stack is out of memory; the script is stopped\n");
    EXPECT_EQ(Env->GetTopIndex(), -1);
    Env.reset();
    EXPECT_EQ(pages.Allocs, pages.Frees);

    // The same pushes as records of one item each, from the bytes and once
    // decoded (as one run): stopped at the push that finds no page.
    ActionBytes records;
    for (int i = 0; i < 40; ++i) records.PushItems(InterpIntItem(i));
    records.Push({"after"}).Trace();
    GPtr<GASActionBuffer> kept = Buffer(records.Bytes);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        InterpPageSource fresh;
        fresh.Budget = 2;
        Env = std::make_unique<InterpEnv>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8, &fresh);
        Log->Lines.clear();
        kept->Execute(Env.get());
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
                  (std::vector<std::string>{"Error: stack out of memory at 31 elements, push ignored\n",
                                            "Error: the operand stack is out of memory; the script is stopped\n"}));
        EXPECT_TRUE(Lines(GMvLog::Log_ScriptMessage).empty());
        EXPECT_EQ(Env->GetTopIndex(), -1);
        Env.reset();
        EXPECT_EQ(fresh.Allocs, fresh.Frees);
    }
}

TEST_F(InterpTest, TheLoopAllocatesNothingOnceWarm)
{
    InterpPageSource pages;
    Env = std::make_unique<InterpEnv>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8, &pages);
    // Natives that only count: the recorders' journal would allocate.
    unsigned calls = 0;
    auto counter = [&](const GASValue& ret) {
        auto* f = new GASHostFunctionObject([&calls, ret](const GASFnCall& fn) {
            ++calls;
            *fn.Result = ret;
        });
        Held.push_back(GPtr<GASObject>::Adopt(f));
        return Fn(f);
    };
    GASObject* obj = NewObject();
    obj->SetMemberRaw(Env->GetSC(), S("m"), counter(GASValue(S("r"))));
    Env->Vars["mkobj"] = counter(GASValue(obj));
    Env->Vars["f"] = counter(GASValue(true));
    // A block that branches, opens a scope, calls a function and a method,
    // and pushes past a page.
    ActionBytes code;
    code.Pool(2, {"x", "y"}).Push({"0", "f"}).CallFunction().If(0);
    code.Push({"0", "mkobj"}).CallFunction().With(16).Push({"0", "f"}).CallFunction().Jump(0);
    std::vector<uint8_t> many;
    for (int i = 0; i < 40; ++i) many.insert(many.end(), {0, 'p', 0});
    code.Record(GASAction::Push, many);
    code.Push({"argA", "1", "0", "mkobj"}).CallFunction().Push({"m"}).CallMethod().End();
    GPtr<GASActionBuffer> buffer = Buffer(code.Bytes);
    for (int i = 0; i < 10; ++i) buffer->Execute(Env.get());
    EXPECT_EQ(calls, 50u);
    const uint64_t before = InterpNewCount.load();
    const unsigned pagesBefore = pages.Allocs;
    const unsigned heapBefore = Heap->GetUsedSpace();
    for (int i = 0; i < 100000; ++i) buffer->Execute(Env.get());
    EXPECT_EQ(InterpNewCount.load() - before, 0u);
    EXPECT_EQ(pages.Allocs, pagesBefore);
    EXPECT_EQ(Heap->GetUsedSpace(), heapBefore);
    EXPECT_EQ(calls, 500050u);
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    EXPECT_EQ(Env->GetTopIndex(), -1);
    Env.reset();
}

// ---------------------------------------------------------------------------
// Logger

TEST_F(InterpTest, TheLoggerAddsItsNameAsTextNeverAsFormat)
{
    GMvActionLogger::Switches sw;
    sw.NameChildFiles = true;
    sw.RootFileURL = "root.gmv";
    struct Case {
        const char* Name;
        GMvActionLogger::Switches Switches;
        const char* File;
        std::string Line;
    };
    GMvActionLogger::Switches full = sw;
    full.FullFilePaths = true;
    GMvActionLogger::Switches rootOff = sw;
    GMvActionLogger::Switches rootOn = sw;
    rootOn.NameRootFile = true;
    const std::vector<Case> cases = {
        {"file part", sw, "menus/%s%n.gmv", "Error: 5 : %s%n.gmv\n"},
        {"back slash", sw, "menus\\%x.gmv", "Error: 5 : %x.gmv\n"},
        {"full path", full, "menus/%s%n.gmv", "Error: 5 : menus/%s%n.gmv\n"},
        {"root movie, switch off", rootOff, "root.gmv", "Error: 5\n"},
        {"root movie, switch on", rootOn, "root.gmv", "Error: 5 : root.gmv\n"},
        {"no name", sw, nullptr, "Error: 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Lines.clear();
        GMvActionLogger logger(Log.GetPtr(), c.Switches, c.File);
        logger.LogScriptError("Error: %d\n", 5);
        ASSERT_EQ(Log->Lines.size(), 1u);
        EXPECT_EQ(Log->Lines[0].Type, unsigned(GMvLog::Log_ScriptError));
        EXPECT_EQ(Log->Lines[0].Text, c.Line);
    }
    GMvActionLogger logger(Log.GetPtr(), sw, "x.gmv");
    Log->Lines.clear();
    logger.LogScriptWarning("w\n");
    logger.LogScriptMessage("m\n");
    ASSERT_EQ(Log->Lines.size(), 2u);
    EXPECT_EQ(Log->Lines[0].Type, unsigned(GMvLog::Log_ScriptWarning));
    EXPECT_EQ(Log->Lines[1].Type, unsigned(GMvLog::Log_ScriptMessage));
    // Without a log nothing happens; suppressed errors are reported.
    GMvActionLogger::Switches quiet;
    quiet.SuppressActionErrors = true;
    GMvActionLogger silent(nullptr, quiet, "x");
    silent.LogScriptError("e\n");
    EXPECT_FALSE(silent.IsVerboseActionErrors());
}

TEST_F(InterpTest, EnvironmentMessagesGoThroughTheRunningExecutionsLogger)
{
    GMvActionLogger* seen = nullptr;
    Env->Vars["peek"] = Fn(Recorder("peek", GASValue(), [&](const GASFnCall& fn) { seen = fn.Env->GetActionLogger(); }));
    Run(ActionBytes().Push({"0", "peek"}).CallFunction());
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(Env->GetActionLogger(), nullptr);
}

TEST_F(InterpTest, CodeThatDropsTheLastOtherReferenceToItsBufferRunsOn)
{
    // Run without a register count (no function on the call stack holds the
    // buffer), the execution holds its buffer itself: the code goes on after
    // a call lets go of the only other reference, in every kind of block.
    for (const GASActionBuffer::ExecuteType type :
         {GASActionBuffer::Exec_Block, GASActionBuffer::Exec_Function, GASActionBuffer::Exec_Function2}) {
        const ActionBytes code = ActionBytes().Push({"0", "drop"}).CallFunction().Push({"after"}).Trace();
        GPtr<GASActionBuffer> b = Buffer(code.Bytes);
        GASActionBuffer* running = b.GetPtr();
        Env->Vars["drop"] = Fn(Recorder("drop", GASValue(), [&](const GASFnCall&) { b = nullptr; }));
        Log->Lines.clear();
        running->Execute(Env.get(), 0, code.Size(), nullptr, nullptr, type);
        EXPECT_EQ(b.GetPtr(), nullptr) << int(type);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), std::vector<std::string>{"after\n"}) << int(type);
        EXPECT_EQ(Env->GetTopIndex(), -1) << int(type);
    }
}

TEST_F(InterpTest, AnExecutionsLoggerKeepsTheRootSwitchesItBeganWith)
{
    // The logger takes the root's switches as they stand when the execution
    // begins (none without a root's word, also after one was set), and keeps
    // them while a call changes the word; the next execution sees the change.
    uint32_t rootFlags = 0;
    std::vector<std::pair<bool, bool>> seen;
    Env->Vars["peek"] = Fn(Recorder("peek", GASValue(), [&](const GASFnCall& fn) {
        const GMvActionLogger* logger = fn.Env->GetActionLogger();
        seen.emplace_back(logger && logger->IsVerboseAction(), logger && logger->IsVerboseActionErrors());
    }));
    Env->Vars["flip"] = Fn(Recorder("flip", GASValue(), [&](const GASFnCall&) { rootFlags ^= ~0u; }));
    const ActionBytes probe = ActionBytes().Push({"0", "peek"}).CallFunction().Push({"0", "flip"}).CallFunction()
                                  .Push({"0", "peek"}).CallFunction();
    const uint32_t both = GASGlobalContext::RootFlag_VerboseAction | GASGlobalContext::RootFlag_SuppressActionErrors;
    const struct {
        const char* What;
        bool RootWord;
        uint32_t Flags;
        std::pair<bool, bool> Expected;
    } cases[] = {
        {"no root word", false, both, {false, true}},
        {"verbose, errors suppressed", true, both, {true, false}},
        {"nothing set", true, 0, {false, true}},
        {"verbose only", true, GASGlobalContext::RootFlag_VerboseAction, {true, true}},
        {"the root word gone again", false, both, {false, true}},
    };
    for (const auto& c : cases) {
        rootFlags = c.Flags;
        GC->SetRootFlags(c.RootWord ? &rootFlags : nullptr);
        seen.clear();
        Run(probe);
        EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{c.Expected, c.Expected})) << c.What;
        if (!c.RootWord) continue;
        // The word flipped by the first run: the next run sees it.
        seen.clear();
        rootFlags = ~c.Flags;
        Run(ActionBytes().Push({"0", "peek"}).CallFunction());
        const std::pair<bool, bool> flipped{!c.Expected.first, !c.Expected.second};
        EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{flipped})) << c.What;
    }
    GC->SetRootFlags(nullptr);
}

}  // namespace
