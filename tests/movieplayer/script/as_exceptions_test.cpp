// Try, catch, finally and throw as compiled programs whose traced lines are
// compared with the lines they must print; the operand stack after a caught
// throw; exceptions across two clips' environments; catch registers; and
// Try records that lie about their sizes.

#include "tests/movieplayer/script/script_ops_fixture.h"

namespace {

using namespace sops;
using W = ActionWriter;

struct ExcProgram {
    const char* Name;
    std::function<void(W&)> Build;
    std::vector<std::string> Trace;
};

class ExceptionsTest : public ScriptOpsTest {};

TEST_F(ExceptionsTest, ProgramsTraceTheirGoldenLines)
{
    const std::vector<ExcProgram> programs = {
        {"the catch variable lives in the catch section only",
         [](W& w) {
             TryStatement(w, {[](W& w) {
                                  w.TraceString("try");
                                  ThrowString(w, "boom");
                                  w.TraceString("not after the throw");
                              },
                              [](W& w) { TraceVar(w, "e"); }});
             TraceVar(w, "e");
         },
         {"try", "boom", "undefined"}},
        {"a throw in a called function without a try is caught by the caller",
         [](W& w) {
             DefineVar(w, "g", {}, [](W& w) {
                 w.TraceString("g1");
                 ThrowString(w, "gx");
                 w.TraceString("g2");
             });
             TryStatement(w, {[](W& w) {
                                  Call(w, "g");
                                  w.Op(GASAction::Pop);
                                  w.TraceString("not after the call");
                              },
                              [](W& w) { TraceVar(w, "e"); }});
             w.TraceString("end");
         },
         {"g1", "gx", "end"}},
        {"finally without catch runs, then the enclosing try of the same execution catches",
         [](W& w) {
             TryStatement(w, {[](W& w) {
                                  TryStatement(w, {[](W& w) { ThrowString(w, "in"); }, nullptr,
                                                   [](W& w) { w.TraceString("inner finally"); }});
                                  w.TraceString("not after the inner statement");
                              },
                              [](W& w) { TraceVar(w, "e"); }});
             w.TraceString("end");
         },
         {"inner finally", "in", "end"}},
        {"a catch that throws again goes to the next try block after its finally",
         [](W& w) {
             TryStatement(w, {[](W& w) {
                                  TryStatement(w, {[](W& w) { ThrowString(w, "first"); },
                                                   [](W& w) {
                                                       TraceVar(w, "e");
                                                       ThrowString(w, "again");
                                                   },
                                                   [](W& w) { w.TraceString("inner finally"); }});
                              },
                              [](W& w) { TraceVar(w, "x"); }, nullptr, "x"});
         },
         {"first", "inner finally", "again"}},
        {"a throw with no try anywhere ends the block",
         [](W& w) {
             w.TraceString("a");
             ThrowString(w, "lost");
             w.TraceString("b");
         },
         {"a", "Warning: Uncaught exception, lost"}},
        {"Return in a try section runs the finally once, at the end",
         [](W& w) {
             DefineVar(w, "h", {}, [](W& w) {
                 TryStatement(w, {[](W& w) {
                                      w.PushString("v");
                                      w.Op(GASAction::Return);
                                  },
                                  nullptr, [](W& w) { w.TraceString("finally"); }});
                 w.TraceString("not after the return");
             });
             Call(w, "h");
             w.Op(GASAction::Trace);
         },
         {"finally", "v"}},
        {"a finished try statement does not run its finally again when the function ends",
         [](W& w) {
             DefineVar(w, "k", {}, [](W& w) {
                 TryStatement(w, {[](W& w) { w.TraceString("body"); }, nullptr,
                                  [](W& w) { w.TraceString("finally"); }});
                 w.TraceString("after");
             });
             Call(w, "k");
             w.Op(GASAction::Pop);
         },
         {"body", "finally", "after"}},
        {"Return in a catch section returns from the function after the finally",
         [](W& w) {
             DefineVar(w, "f", {}, [](W& w) {
                 TryStatement(w, {[](W& w) { ThrowString(w, "x"); },
                                  [](W& w) {
                                      w.PushString("from catch");
                                      w.Op(GASAction::Return);
                                      w.TraceString("not after the return");
                                  },
                                  [](W& w) { w.TraceString("finally"); }});
                 w.TraceString("not after the try statement");
                 w.PushString("late");
                 w.Op(GASAction::Return);
             });
             Call(w, "f");
             w.Op(GASAction::Trace);
         },
         {"finally", "from catch"}},
        {"Return in a nested catch runs every pending finally of the function",
         [](W& w) {
             DefineVar(w, "f", {}, [](W& w) {
                 TryStatement(w, {[](W& w) {
                                      TryStatement(w, {[](W& w) { ThrowString(w, "x"); },
                                                       [](W& w) {
                                                           w.PushString("r");
                                                           w.Op(GASAction::Return);
                                                       }});
                                      w.TraceString("not after the inner statement");
                                  },
                                  nullptr, [](W& w) { w.TraceString("outer finally"); }});
                 w.TraceString("not after the outer statement");
             });
             Call(w, "f");
             w.Op(GASAction::Trace);
         },
         {"outer finally", "r"}},
        {"Return in a finally section run by the unwinder returns from the function",
         [](W& w) {
             DefineVar(w, "f", {}, [](W& w) {
                 TryStatement(w, {[](W& w) { ThrowString(w, "x"); }, [](W& w) { TraceVar(w, "e"); },
                                  [](W& w) {
                                      w.PushString("from finally");
                                      w.Op(GASAction::Return);
                                  }});
                 w.TraceString("not after the try statement");
             });
             Call(w, "f");
             w.Op(GASAction::Trace);
         },
         {"x", "from finally"}},
    };
    for (const ExcProgram& p : programs) {
        SCOPED_TRACE(p.Name);
        W w;
        p.Build(w);
        EXPECT_EQ(Run(w), p.Trace);
        EXPECT_FALSE(Env->IsExceptionPending());
        EXPECT_EQ(Env->GetTryBlockCount(), 0u);
        EXPECT_EQ(Env->GetTopIndex(), -1);
        EXPECT_EQ(Env->GetLocalFrameCount(), 0u);
        EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
        Env->Vars.clear();
    }
}

TEST_F(ExceptionsTest, TheStackAfterACaughtThrowIsAsDeepAsAtTheTry)
{
    std::vector<int> depths;
    Env->Vars["depth"] = GASValue(GASFunctionRef(HostFn([&](const GASFnCall& fn) {
        depths.push_back(fn.Env->GetTopIndex());
    })));
    W w;
    w.Push({Str("kept below")});
    Call(w, "depth");
    w.Op(GASAction::Pop);
    TryStatement(w, {[](W& w) {
                         // Values left behind by the try section.
                         w.Push({Int(1), Int(2), Int(3)});
                         ThrowString(w, "t");
                     },
                     [](W& w) { w.Push({Int(4)}); }});
    // The catch section works on the same operands: what it pushes stays.
    Call(w, "depth");
    w.Op(GASAction::Pop);
    w.Op(GASAction::Trace);
    w.Op(GASAction::Trace);
    EXPECT_EQ(Run(w), (std::vector<std::string>{"4", "kept below"}));
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_EQ(depths[0] + 1, depths[1]);
}

TEST_F(ExceptionsTest, AThrowInAnotherClipsFunctionStaysWithThatClip)
{
    ScriptOpsClip* a = NewClip(nullptr, "a");
    ScriptOpsClip* b = NewClip(nullptr, "b");
    ScriptOpsEnv* envA = GiveEnvironment(a);
    ScriptOpsEnv* envB = GiveEnvironment(b);
    // B defines fb, which throws; it runs in B's environment.
    W defineInB;
    DefineVar(defineInB, "fb", {}, [](W& w) {
        w.TraceString("in b");
        ThrowString(w, "from b");
        w.TraceString("not after the throw");
    });
    Run(defineInB, envB);
    ASSERT_TRUE(envB->Vars.count("fb"));
    envA->Vars["fb"] = envB->Vars["fb"];

    bool pendingInBDuringA = false;
    envA->Vars["probe"] = GASValue(GASFunctionRef(HostFn([&](const GASFnCall&) {
        pendingInBDuringA = envB->IsExceptionPending();
    })));
    W w;
    TryStatement(w, {[](W& w) {
                         Call(w, "fb");
                         w.Op(GASAction::Pop);
                         w.TraceString("a goes on");
                         Call(w, "probe");
                         w.Op(GASAction::Pop);
                     },
                     [](W& w) { w.TraceString("a's catch must not run"); },
                     [](W& w) { w.TraceString("a's finally"); }});
    EXPECT_EQ(Run(w, envA), (std::vector<std::string>{"in b", "Warning: Uncaught exception, from b", "a goes on",
                                                       "a's finally"}));
    // B's exception was reported and dropped when its outermost execution
    // (the call) ended.
    EXPECT_FALSE(pendingInBDuringA);
    EXPECT_FALSE(envB->IsExceptionPending());
    EXPECT_FALSE(envA->IsExceptionPending());
    EXPECT_EQ(envA->GetTryBlockCount(), 0u);
    EXPECT_EQ(envB->GetTryBlockCount(), 0u);
}

TEST_F(ExceptionsTest, APendingExceptionIsKeptWhileAnOuterExecutionRunsInTheSameEnvironment)
{
    // A nested execution in B (a function of B's called from B's own
    // code, through A's) leaves the exception to B's outer executions.
    std::vector<bool> seen;
    Env->Vars["probe"] = GASValue(GASFunctionRef(HostFn([&](const GASFnCall& fn) {
        seen.push_back(fn.Env->IsExceptionPending());
    })));
    W w;
    DefineVar(w, "thrower", {}, [](W& w) { ThrowString(w, "x"); });
    // thrower() ends this block too: there is no try block.
    Call(w, "thrower");
    Call(w, "probe");
    EXPECT_EQ(Run(w), (std::vector<std::string>{"Warning: Uncaught exception, x"}));
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(Env->IsExceptionPending());
    // A later block starts with nothing pending.
    W again;
    Call(again, "probe");
    Run(again);
    EXPECT_EQ(seen, (std::vector<bool>{false}));
}

TEST_F(ExceptionsTest, CatchRegistersFollowTheRegisterRules)
{
    // Outside DefineFunction2 a catch register is one of the four global
    // registers, and is undefined again after the catch section; a number
    // past them stores nothing.
    for (int reg : {1, 3, 7}) {
        SCOPED_TRACE(reg);
        W w;
        TryStatement(w, {[](W& w) { ThrowString(w, "into a register"); },
                         [reg](W& w) {
                             w.Push({Reg(uint8_t(reg))});
                             w.Op(GASAction::Trace);
                         },
                         nullptr, "", reg});
        w.Push({Reg(uint8_t(reg))});
        w.Op(GASAction::Trace);
        const std::vector<std::string> lines = Run(w);
        if (reg < 4) {
            EXPECT_EQ(lines, (std::vector<std::string>{"into a register", "undefined"}));
            EXPECT_TRUE(Env->GlobalRegisters[reg].IsUndefined());
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0], "into a register");
        }
    }
    // In a DefineFunction2 body it is the function's own register.
    W w;
    w.PushString("f2");
    const W::Label end = w.NewLabel();
    w.DefineFunction2("", 3, 0, {}, end);
    TryStatement(w, {[](W& w) { ThrowString(w, "local"); },
                     [](W& w) {
                         w.Push({Reg(2)});
                         w.Op(GASAction::Trace);
                     },
                     nullptr, "", 2});
    w.Bind(end);
    w.Op(GASAction::SetVariable);
    Call(w, "f2");
    w.Op(GASAction::Pop);
    EXPECT_EQ(Run(w), (std::vector<std::string>{"local"}));
    EXPECT_TRUE(Env->GlobalRegisters[2].IsUndefined());
}

TEST_F(ExceptionsTest, TryRecordsAreReadWithinTheirBoundsAndSectionsWithinTheBlock)
{
    // A record too short for its sizes, or for its catch name, stops the
    // block with one error.
    const std::vector<std::vector<uint8_t>> shortRecords = {
        {0x8F, 0x03, 0x00, 0x01, 0x00, 0x00},                    // flags and half a size
        {0x8F, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'e'},  // name without its zero
        {0x8F, 0x07, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},       // register flag, no register
    };
    for (const auto& rec : shortRecords) {
        std::vector<uint8_t> code = rec;
        W tail;
        tail.TraceString("after");
        const std::vector<uint8_t> t = tail.Finish();
        code.insert(code.end(), t.begin(), t.end());
        EXPECT_TRUE(Run(code).empty());
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError).size(), 1u);
        EXPECT_EQ(Env->GetTryBlockCount(), 0u);
    }
    // Sections that reach far past the block: the catch and finally runs
    // stop at its end.
    W w;
    w.Record(GASAction::Try, {0x03, 0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 'e', 0});
    ThrowString(w, "t");  // 7 bytes: the try section
    TraceVar(w, "e");     // the catch section, cut by the end of the block
    const std::vector<uint8_t> code = w.Finish();
    EXPECT_EQ(Run(code), (std::vector<std::string>{"t"}));
    EXPECT_FALSE(Env->IsExceptionPending());
    EXPECT_EQ(Env->GetTryBlockCount(), 0u);
}

TEST_F(ExceptionsTest, EndDropsTryBlocksWithoutRunningTheirFinallySections)
{
    W w;
    TryStatement(w, {[](W& w) {
                         w.TraceString("try");
                         w.Op(GASAction::End);
                     },
                     nullptr, [](W& w) { w.TraceString("finally"); }});
    EXPECT_EQ(Run(w), (std::vector<std::string>{"try"}));
    EXPECT_EQ(Env->GetTryBlockCount(), 0u);
}

// name = a DefineFunction2 of one parameter in register 1, without this,
// arguments or super: the plainest call there is.
void DefinePlainFunction(W& w, const std::string& name, const std::function<void(W&)>& body)
{
    w.PushString(name);
    const W::Label end = w.NewLabel();
    w.DefineFunction2("", 2, 0x2A, {{1, "n"}}, end);
    body(w);
    w.Bind(end);
    w.Op(GASAction::SetVariable);
}

// d(n): trace(n); return d(n + 1).
void DefineEndlessRecursion(W& w)
{
    DefinePlainFunction(w, "d", [](W& w) {
        w.Push({Reg(1)});
        w.Op(GASAction::Trace);
        w.Push({Reg(1), Int(1)});
        w.Op(GASAction::Add2);
        w.Push({Int(1), Str("d")});
        w.Op(GASAction::CallFunction);
        w.Op(GASAction::Return);
    });
    w.Push({Int(1), Int(1), Str("d")});
    w.Op(GASAction::CallFunction);
    w.Op(GASAction::Trace);
}

TEST_F(ExceptionsTest, PlainFunctionsCalledByNameNestThrowAndStopAsEveryCall)
{
    // Each block runs three times, from its bytes and then decoded: every
    // run traces and logs the same, and leaves no call, frame, try block,
    // exception or operand behind.
    // The lines "1" to "n" that d traces, then what the block traces.
    auto countTo = [](int n, std::vector<std::string> after) {
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) lines.push_back(std::to_string(i));
        lines.insert(lines.end(), after.begin(), after.end());
        return lines;
    };
    struct Case {
        const char* Name;
        std::function<void(W&)> Build;
        std::vector<std::string> Trace;
        std::vector<std::string> Errors;
        uint64_t Budget = 0;
        unsigned Depth = 0;  // executions already running
    };
    const std::vector<Case> cases = {
        {"recursion ends at the call nesting cap, which stops every running call",
         DefineEndlessRecursion,
         countTo(255, {}),
         {"Error: script calls nested 255 deep; the running scripts are stopped"}},
        {"recursion ends at the execution depth cap",
         DefineEndlessRecursion,
         countTo(3, {"undefined"}),
         {"Error: script executions nested 1024 deep; the inner one is not run"},
         0,
         1020},
        // Defining the function makes objects, which the budget pays for too.
        {"the budget runs out inside a callee and stops its callers",
         DefineEndlessRecursion,
         countTo(13, {}),
         {"Error: script ran 100 actions without finishing; it is stopped"},
         100},
        {"a throw in a callee is caught by its caller's try",
         [](W& w) {
             DefinePlainFunction(w, "t", [](W& w) {
                 w.Push({Reg(1)});
                 w.Op(GASAction::Throw);
             });
             TryStatement(w, {[](W& w) {
                                  w.Push({Str("boom"), Int(1), Str("t")});
                                  w.Op(GASAction::CallFunction);
                                  w.TraceString("not after the call");
                              },
                              [](W& w) { TraceVar(w, "e"); }});
             w.TraceString("end");
         },
         {"boom", "end"},
         {}},
        {"a throw passes callees without a try, and without a try anywhere ends every execution",
         [](W& w) {
             DefinePlainFunction(w, "t", [](W& w) {
                 w.Push({Reg(1)});
                 w.Op(GASAction::Throw);
             });
             DefinePlainFunction(w, "u", [](W& w) {
                 w.Push({Reg(1), Int(1), Str("t")});
                 w.Op(GASAction::CallFunction);
                 w.TraceString("not after t");
                 w.Op(GASAction::Return);
             });
             TryStatement(w, {[](W& w) {
                                  w.Push({Str("caught"), Int(1), Str("u")});
                                  w.Op(GASAction::CallFunction);
                              },
                              [](W& w) { TraceVar(w, "e"); }});
             w.Push({Str("lost"), Int(1), Str("u")});
             w.Op(GASAction::CallFunction);
             w.TraceString("not after u");
         },
         {"caught", "Warning: Uncaught exception, lost"},
         {}},
        {"a callee's finally runs when it returns, before its caller goes on",
         [](W& w) {
             DefinePlainFunction(w, "f", [](W& w) {
                 TryStatement(w, {[](W& w) {
                                      w.Push({Reg(1)});
                                      w.Op(GASAction::Return);
                                  },
                                  nullptr, [](W& w) { w.TraceString("finally"); }});
                 w.TraceString("not after the return");
             });
             w.Push({Str("v"), Int(1), Str("f")});
             w.Op(GASAction::CallFunction);
             w.Op(GASAction::Trace);
         },
         {"finally", "v"},
         {}},
        {"a callee calls into a function of another block",
         [](W& w) {
             DefinePlainFunction(w, "h", [](W& w) {
                 w.Push({Reg(1), Int(1)});
                 w.Op(GASAction::Add2);
                 w.Op(GASAction::Return);
             });
             w.Push({Int(5), Int(1), Str("g")});
             w.Op(GASAction::CallFunction);
             w.Op(GASAction::Trace);
         },
         {"5", "6"},
         {}},
    };
    // g(n): trace(n); return h(n), from a block of its own.
    W other;
    DefinePlainFunction(other, "g", [](W& w) {
        w.Push({Reg(1)});
        w.Op(GASAction::Trace);
        w.Push({Reg(1), Int(1), Str("h")});
        w.Op(GASAction::CallFunction);
        w.Op(GASAction::Return);
    });
    Run(other);
    ASSERT_TRUE(Env->Vars.count("g"));
    GASGlobalContext::ExecutionGuard& guard = GC->GetExecutionGuard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        W w;
        c.Build(w);
        const std::vector<uint8_t> bytes = w.Finish();
        ASSERT_EQ(w.Error(), "");
        GPtr<GASActionBuffer> buffer = Buffer(bytes);
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            Log->Lines.clear();
            guard.Budget = c.Budget;
            guard.Depth = c.Depth;
            guard.ActionsLeft = UINT64_MAX;
            guard.Exhausted = false;
            buffer->Execute(Env.get(), 0, int(bytes.size()), nullptr, nullptr, GASActionBuffer::Exec_Block);
            EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), c.Trace);
            EXPECT_EQ(Lines(GMvLog::Log_ScriptError), c.Errors);
            EXPECT_EQ(guard.Depth, c.Depth);
            EXPECT_EQ(Env->ExecutionNesting, 0);
            EXPECT_EQ(Env->CallNesting, 0);
            EXPECT_EQ(Env->GetCallDepth(), 0u);
            EXPECT_EQ(Env->GetLocalFrameCount(), 0u);
            EXPECT_EQ(Env->GetTryBlockCount(), 0u);
            EXPECT_EQ(Env->GetTopIndex(), -1);
            EXPECT_FALSE(Env->IsExceptionPending());
        }
    }
    guard.Budget = GASGlobalContext::ExecutionGuard::DefaultBudget;
    guard.Depth = 0;

    // A callee that moves the target leaves its caller on its own.
    ScriptOpsClip* parent = NewClip();
    ScriptOpsClip* child = NewClip(parent, "b");
    parent->GetASObject()->SetMemberRaw(Env->GetSC(), S("x"), GASValue(S("parent's")));
    child->GetASObject()->SetMemberRaw(Env->GetSC(), S("x"), GASValue(S("child's")));
    ScriptOpsEnv* clipEnv = GiveEnvironment(parent);
    W w;
    DefinePlainFunction(w, "m", [](W& w) {
        w.Record(GASAction::SetTarget, {'b', 0});
        TraceVar(w, "x");
        w.Op(GASAction::Return);
    });
    w.Push({Int(0), Str("m")});
    w.Op(GASAction::CallFunction);
    w.Op(GASAction::Pop);
    TraceVar(w, "x");
    const std::vector<uint8_t> bytes = w.Finish();
    GPtr<GASActionBuffer> buffer = Buffer(bytes);
    for (int run = 0; run < 3; ++run) {
        Log->Lines.clear();
        buffer->Execute(clipEnv, 0, int(bytes.size()), nullptr, nullptr, GASActionBuffer::Exec_Block);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptMessage), (std::vector<std::string>{"child's", "parent's"})) << run;
        EXPECT_EQ(clipEnv->GetTarget(), parent);
    }
}

}  // namespace
