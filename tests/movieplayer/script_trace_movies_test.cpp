// Whole byte-code programs in movies made with the movie writer, loaded
// through CreateMovie and played with Advance: closures, recursion through
// DefineFunction2, string building, nested with blocks, name case by SWF
// version, register loops, delete and typeof. Each movie's trace lines must
// equal the text written beside its program.
#include <map>
#include <string>
#include <vector>

#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;
using TraceLines = std::vector<std::string>;

enum TraceOp : uint8_t {
    Op_Subtract = 0x0B,
    Op_Not = 0x12,
    Op_StringAdd = 0x21,
    Op_Delete = 0x3A,
    Op_Delete2 = 0x3B,
    Op_DefineLocal = 0x3C,
    Op_InitObject = 0x43,
    Op_TypeOf = 0x44,
    Op_Add2 = 0x47,
    Op_Less2 = 0x48,
    Op_Increment = 0x50,
    Op_StoreRegister = 0x87,
};

void PushVar(ActionWriter& a, const char* name)
{
    a.PushString(name);
    a.Op(GASAction::GetVariable);
}
void TraceVar(ActionWriter& a, const char* name)
{
    PushVar(a, name);
    a.Op(GASAction::Trace);
}
// name(args...) with the arguments pushed last first.
void CallNamed(ActionWriter& a, const char* name, const std::vector<PushItem>& args)
{
    for (size_t i = args.size(); i-- > 0;) a.Push({args[i]});
    a.Push({PushItem::Int(int32_t(args.size())), PushItem::String(name)});
    a.Op(GASAction::CallFunction);
}
void Store(ActionWriter& a, uint8_t reg)
{
    a.Record(Op_StoreRegister, {reg});
    a.Op(GASAction::Pop);
}

class ScriptTraceMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }
    // The program as the first frame of a movie of the SWF version, played
    // for one more frame; its trace lines.
    TraceLines Run(ActionWriter& a, uint8_t version = 8)
    {
        a.Op(GASAction::End);
        const std::vector<uint8_t> code = a.Finish();
        EXPECT_TRUE(a.Error().empty()) << a.Error();
        moviewriter::Writer w;
        w.DoAction(code);
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.frameRate = 0x0A00;
        std::vector<uint8_t> body = moviewriter::BodyStart(h);
        const std::vector<uint8_t> tags = w.Take();
        body.insert(body.end(), tags.begin(), tags.end());
        Log->Traces.clear();
        if (PlayMovie("ui/trace" + std::to_string(++Movies) + ".gmv",
                      moviewriter::MovieFile(moviewriter::Signature::FWS, version, body)))
            Root->Advance(0.1f, 0);
        // Each program's movie goes before the next one plays.
        Root = nullptr;
        Movie = nullptr;
        return Log->Traces;
    }

    unsigned Movies = 0;
};

TEST_F(ScriptTraceMovies, ClosuresKeepTheirOwnFrames)
{
    // function mk(n) { var c = n; return function () { c = c + 1; return c; }; }
    // f = mk(10); g = mk(100); trace(f()); trace(f()); trace(g()); trace(f());
    ActionWriter a;
    a.Op(GASAction::Stop);
    const auto endMk = a.NewLabel();
    a.DefineFunction("mk", {"n"}, endMk);
    a.PushString("c");
    PushVar(a, "n");
    a.Op(Op_DefineLocal);
    const auto endInner = a.NewLabel();
    a.DefineFunction("", {}, endInner);
    a.PushString("c");
    PushVar(a, "c");
    a.Push({PushItem::Int(1)});
    a.Op(Op_Add2);
    a.Op(GASAction::SetVariable);
    PushVar(a, "c");
    a.Op(GASAction::Return);
    a.Bind(endInner);
    a.Op(GASAction::Return);
    a.Bind(endMk);
    for (auto [var, start] : {std::pair{"f", 10}, {"g", 100}}) {
        a.PushString(var);
        CallNamed(a, "mk", {PushItem::Int(start)});
        a.Op(GASAction::SetVariable);
    }
    for (const char* f : {"f", "f", "g", "f"}) {
        CallNamed(a, f, {});
        a.Op(GASAction::Trace);
    }
    EXPECT_EQ(Run(a), (TraceLines{"11", "12", "101", "13"}));
}

TEST_F(ScriptTraceMovies, RecursiveFibonacciThroughRegisters)
{
    // function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
    // with n in register 1; trace(fib(15)); trace(fib(1));
    ActionWriter a;
    a.Op(GASAction::Stop);
    const auto end = a.NewLabel();
    const auto recurse = a.NewLabel();
    a.DefineFunction2("fib", 2, 0x2A, {{1, "n"}}, end);
    a.Push({PushItem::Register(1), PushItem::Int(2)});
    a.Op(Op_Less2);
    a.Op(Op_Not);
    a.If(recurse);
    a.Push({PushItem::Register(1)});
    a.Op(GASAction::Return);
    a.Bind(recurse);
    for (int step : {1, 2}) {
        a.Push({PushItem::Register(1), PushItem::Int(step)});
        a.Op(Op_Subtract);
        a.Push({PushItem::Int(1), PushItem::String("fib")});
        a.Op(GASAction::CallFunction);
    }
    a.Op(Op_Add2);
    a.Op(GASAction::Return);
    a.Bind(end);
    for (int n : {15, 1}) {
        CallNamed(a, "fib", {PushItem::Int(n)});
        a.Op(GASAction::Trace);
    }
    EXPECT_EQ(Run(a), (TraceLines{"610", "1"}));
}

TEST_F(ScriptTraceMovies, StringsBuiltInALoop)
{
    // s = ""; i = 0; while (i < 5) { s = s + i + ","; i++; } trace(s);
    // trace("n=" + 2.5 + true); trace("a" add 3);
    ActionWriter a;
    a.Op(GASAction::Stop);
    a.Push({PushItem::String("s"), PushItem::String("")});
    a.Op(GASAction::SetVariable);
    a.Push({PushItem::String("i"), PushItem::Int(0)});
    a.Op(GASAction::SetVariable);
    const auto top = a.Here();
    const auto done = a.NewLabel();
    PushVar(a, "i");
    a.Push({PushItem::Int(5)});
    a.Op(Op_Less2);
    a.Op(Op_Not);
    a.If(done);
    a.PushString("s");
    PushVar(a, "s");
    PushVar(a, "i");
    a.Op(Op_Add2);
    a.PushString(",");
    a.Op(Op_Add2);
    a.Op(GASAction::SetVariable);
    a.PushString("i");
    PushVar(a, "i");
    a.Op(Op_Increment);
    a.Op(GASAction::SetVariable);
    a.Jump(top);
    a.Bind(done);
    TraceVar(a, "s");
    a.Push({PushItem::String("n="), PushItem::Double(2.5)});
    a.Op(Op_Add2);
    a.Push({PushItem::Bool(true)});
    a.Op(Op_Add2);
    a.Op(GASAction::Trace);
    a.Push({PushItem::String("a"), PushItem::Int(3)});
    a.Op(Op_StringAdd);
    a.Op(GASAction::Trace);
    EXPECT_EQ(Run(a), (TraceLines{"0,1,2,3,4,", "n=2.5true", "a3"}));
}

TEST_F(ScriptTraceMovies, NestedWithBlocksSearchInnermostFirst)
{
    // o = {a: "oa", p: {a: "pa", b: "pb"}};
    // with (o) { trace(a); with (p) { trace(a); trace(b); } trace(a); x = "set"; }
    // trace(x); trace(o.x);
    ActionWriter a;
    a.Op(GASAction::Stop);
    a.Push({PushItem::String("o"), PushItem::String("a"), PushItem::String("oa"), PushItem::String("p"),
            PushItem::String("a"), PushItem::String("pa"), PushItem::String("b"), PushItem::String("pb"),
            PushItem::Int(2)});
    a.Op(Op_InitObject);
    a.Push({PushItem::Int(2)});
    a.Op(Op_InitObject);
    a.Op(GASAction::SetVariable);
    const auto outerEnd = a.NewLabel();
    const auto innerEnd = a.NewLabel();
    PushVar(a, "o");
    a.With(outerEnd);
    TraceVar(a, "a");
    PushVar(a, "p");
    a.With(innerEnd);
    TraceVar(a, "a");
    TraceVar(a, "b");
    a.Bind(innerEnd);
    TraceVar(a, "a");
    a.Push({PushItem::String("x"), PushItem::String("set")});
    a.Op(GASAction::SetVariable);
    a.Bind(outerEnd);
    TraceVar(a, "x");
    PushVar(a, "o");
    a.PushString("x");
    a.Op(GASAction::GetMember);
    a.Op(GASAction::Trace);
    EXPECT_EQ(Run(a), (TraceLines{"oa", "pa", "pb", "oa", "set", "undefined"}));
}

TEST_F(ScriptTraceMovies, NameCaseDependsOnTheVersion)
{
    // Value = "upper"; trace(value); trace(typeof _ROOT); trace(_Root.Value);
    const auto program = [] {
        ActionWriter a;
        a.Op(GASAction::Stop);
        a.Push({PushItem::String("Value"), PushItem::String("upper")});
        a.Op(GASAction::SetVariable);
        TraceVar(a, "value");
        PushVar(a, "_ROOT");
        a.Op(Op_TypeOf);
        a.Op(GASAction::Trace);
        TraceVar(a, "_Root.Value");
        return a;
    };
    ActionWriter six = program();
    EXPECT_EQ(Run(six, 6), (TraceLines{"upper", "movieclip", "upper"}));
    ActionWriter seven = program();
    EXPECT_EQ(Run(seven, 7), (TraceLines{"undefined", "undefined", "undefined"}));
}

TEST_F(ScriptTraceMovies, RegisterLoopsSumInsideOneCall)
{
    // function sum(n) { r2 = 0; for (r3 = 1; !(n < r3); r3++) r2 += r3; return r2; }
    // with n in register 1; trace(sum(10)); trace(sum(100)); trace(sum(0));
    ActionWriter a;
    a.Op(GASAction::Stop);
    const auto end = a.NewLabel();
    a.DefineFunction2("sum", 4, 0x2A, {{1, "n"}}, end);
    a.Push({PushItem::Int(0)});
    Store(a, 2);
    a.Push({PushItem::Int(1)});
    Store(a, 3);
    const auto top = a.Here();
    const auto done = a.NewLabel();
    a.Push({PushItem::Register(1), PushItem::Register(3)});
    a.Op(Op_Less2);
    a.If(done);
    a.Push({PushItem::Register(2), PushItem::Register(3)});
    a.Op(Op_Add2);
    Store(a, 2);
    a.Push({PushItem::Register(3)});
    a.Op(Op_Increment);
    Store(a, 3);
    a.Jump(top);
    a.Bind(done);
    a.Push({PushItem::Register(2)});
    a.Op(GASAction::Return);
    a.Bind(end);
    for (int n : {10, 100, 0}) {
        CallNamed(a, "sum", {PushItem::Int(n)});
        a.Op(GASAction::Trace);
    }
    EXPECT_EQ(Run(a), (TraceLines{"55", "5050", "0"}));
}

TEST_F(ScriptTraceMovies, DeleteRemovesMembersAndVariables)
{
    // o = {x: 1, y: 2}; trace(delete o.x); trace(o.x); trace(o.y);
    // v = 5; trace(delete v); trace(v); trace(delete nothing);
    // o.z = 3; trace(delete "o.z"); trace(o.z);
    ActionWriter a;
    a.Op(GASAction::Stop);
    a.Push({PushItem::String("o"), PushItem::String("x"), PushItem::Int(1), PushItem::String("y"), PushItem::Int(2),
            PushItem::Int(2)});
    a.Op(Op_InitObject);
    a.Op(GASAction::SetVariable);
    PushVar(a, "o");
    a.PushString("x");
    a.Op(Op_Delete);
    a.Op(GASAction::Trace);
    TraceVar(a, "o.x");
    TraceVar(a, "o.y");
    a.Push({PushItem::String("v"), PushItem::Int(5)});
    a.Op(GASAction::SetVariable);
    a.PushString("v");
    a.Op(Op_Delete2);
    a.Op(GASAction::Trace);
    TraceVar(a, "v");
    a.PushString("nothing");
    a.Op(Op_Delete2);
    a.Op(GASAction::Trace);
    a.Push({PushItem::String("o.z"), PushItem::Int(3)});
    a.Op(GASAction::SetVariable);
    a.PushString("o.z");
    a.Op(Op_Delete2);
    a.Op(GASAction::Trace);
    TraceVar(a, "o.z");
    EXPECT_EQ(Run(a), (TraceLines{"true", "undefined", "2", "true", "undefined", "false", "true", "undefined"}));
}

TEST_F(ScriptTraceMovies, TypeOfNamesEveryKind)
{
    ActionWriter a;
    a.Op(GASAction::Stop);
    const auto end = a.NewLabel();
    a.DefineFunction("f", {}, end);
    a.Bind(end);
    a.Push({PushItem::String("o"), PushItem::Int(0)});
    a.Op(Op_InitObject);
    a.Op(GASAction::SetVariable);
    const std::vector<PushItem> values = {PushItem::Int(1),        PushItem::Double(0.5), PushItem::String("s"),
                                          PushItem::Bool(true),    PushItem::Undefined(), PushItem::Null()};
    for (const PushItem& v : values) {
        a.Push({v});
        a.Op(Op_TypeOf);
        a.Op(GASAction::Trace);
    }
    // A number's member comes from its class: n.toString is a function.
    a.Push({PushItem::String("n"), PushItem::Int(5)});
    a.Op(GASAction::SetVariable);
    for (const char* name : {"o", "f", "_root", "nothing", "n.toString"}) {
        PushVar(a, name);
        a.Op(Op_TypeOf);
        a.Op(GASAction::Trace);
    }
    EXPECT_EQ(Run(a), (TraceLines{"number", "number", "string", "boolean", "undefined", "null", "object", "function",
                                  "movieclip", "undefined", "function"}));
}

}  // namespace
