// Function objects and their calls: the nesting limit, the registers and
// locals each DefineFunction2 flag set gives, arguments, callee and caller,
// closures after their call, the environment a function runs in, super, and
// the placeholder byte code's trace lines and bounds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_action_codes.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_super_object.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

using FnBody = std::function<void(GASEnvironment* env, GASValue* result)>;

// Characters have no environments of their own yet: the test says which.
class FnTestEnv : public GASEnvironment {
public:
    FnTestEnv(GASGlobalContext* gc, GMvASCharacter* target, GMvLog* log, unsigned version)
        : GASEnvironment(gc, nullptr, target, log, version)
    {
    }
    GASEnvironment* GetCharacterEnvironment(GMvASCharacter* ch) const override
    {
        auto it = Owners.find(ch);
        return it == Owners.end() ? nullptr : it->second;
    }
    bool IsCharacterUnloaded(GMvASCharacter* ch) const override { return Unloaded.count(ch) != 0; }
    // Bare characters have no members: "_parent" is answered here, as a
    // clip would answer it, and so are the test's host functions.
    bool GetVariableRaw(const GetVarParams& p) override
    {
        if (GASEnvironment::GetVariableRaw(p)) return true;
        if (p.Result && Probes) {
            auto probe = Probes->find(p.Name->ToCStr());
            if (probe != Probes->end()) {
                *p.Result = GASValue(probe->second.GetPtr());
                return true;
            }
        }
        GMvASCharacter* target = GetTarget();
        if (!p.Result || !target || !target->GetParent() || std::strcmp(p.Name->ToCStr(), "_parent") != 0) return false;
        p.Result->SetAsCharacter(target->GetParent());
        return true;
    }
    std::map<GMvASCharacter*, GASEnvironment*> Owners;
    std::map<GMvASCharacter*, bool> Unloaded;
    const std::map<std::string, GPtr<GASObject>>* Probes = nullptr;
};

// Stands for the movie root that a character's handle resolves in.
char FnFakeRootTag;
GMvMovieRoot* FnFakeRoot()
{
    return reinterpret_cast<GMvMovieRoot*>(&FnFakeRootTag);
}

class FunctionTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap, &Collector);
        Env = MakeEnv(nullptr);
    }
    void TearDown() override
    {
        Probes.clear();
        Envs.clear();
        Env = nullptr;
        GC.reset();
        Collector.Collect();
        Collector.ShrinkRoots();
        Log = nullptr;
        StringTest::TearDown();
    }
    FnTestEnv* MakeEnv(GMvASCharacter* target, unsigned version = 8)
    {
        Envs.push_back(std::make_unique<FnTestEnv>(GC.get(), target, Log.GetPtr(), version));
        Envs.back()->Probes = &Probes;
        return Envs.back().get();
    }
    GASString N(const char* text) { return GC->GetStringManager()->CreateString(text); }

    GPtr<GASActionBuffer> Buffer(const std::vector<uint8_t>& bytes)
    {
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));
        data->SetBytes(bytes.data(), unsigned(bytes.size()));
        return GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(Env->GetSC(), data.GetPtr()));
    }
    // A byte-code function whose code is the given bytes, or, with a body,
    // a call by name of a host function (the test's environments know the
    // name) that runs the body in the code's environment and returns what
    // the body leaves in its result.
    GPtr<GASAsFunctionObject> MakeFn(GASEnvironment* env, GASActionBuffer::ExecuteType kind, FnBody body,
                                     const std::vector<uint8_t>& bytes = {0})
    {
        std::vector<uint8_t> code = bytes;
        if (body) {
            const std::string name = "probe" + std::to_string(Probes.size() + 1);
            auto probe = GPtr<GASObject>::Adopt(new GASHostFunctionObject([body](const GASFnCall& fn) {
                GASValue r;
                body(fn.Env, &r);
                if (fn.Result) *fn.Result = r;
            }));
            Probes[name] = probe;
            // Push 0 (no arguments) and the name, call, return its result.
            code = {GASActionByte(GASAction::Push), uint8_t(name.size() + 7), 0, 7, 0, 0, 0, 0, 0};
            code.insert(code.end(), name.begin(), name.end());
            code.insert(code.end(), {0, GASActionByte(GASAction::CallFunction), GASActionByte(GASAction::Return),
                                     GASActionByte(GASAction::End)});
        }
        GPtr<GASActionBuffer> buffer = Buffer(code);
        return GPtr<GASAsFunctionObject>::Adopt(
            new GASAsFunctionObject(env, buffer.GetPtr(), 0, unsigned(code.size()), nullptr, kind));
    }
    // Calls f from env with args (argument 0 first) and this.
    GASValue Call(GASFunctionObject* f, GASEnvironment* env, const std::vector<GASValue>& args,
                  GASObjectInterface* thisPtr = nullptr, GASLocalFrame* frame = nullptr, const char* method = nullptr,
                  GASValue preset = GASValue())
    {
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result = preset;
        f->Invoke(GASFnCall(&result, thisPtr, env, int(args.size()), env->GetTopIndex()), frame, method);
        env->Drop(unsigned(args.size()));
        return result;
    }
    // The running call's local, or a value that says it is missing.
    GASValue Local(GASEnvironment* env, const char* name)
    {
        GASValue v;
        if (!env->GetLocal(N(name), &v)) v.SetString(N("<missing>"));
        return v;
    }
    std::vector<std::string> Messages(unsigned type)
    {
        std::vector<std::string> out;
        for (const auto& l : Log->Lines)
            if (l.Type == type) out.push_back(l.Text);
        return out;
    }
    GPtr<GASObject> NewObject(GASObject* proto = nullptr)
    {
        return GPtr<GASObject>::Adopt(proto ? new GASObject(Env->GetSC(), proto) : new GASObject(Env));
    }
    GPtr<GMvASCharacter> NewCharacter(GMvASCharacter* parent = nullptr)
    {
        return GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, CharRoot(), parent, GMvASCharacter::Object_Sprite));
    }

    FakeCharacterRoot* CharRoot()
    {
        if (!FakeRoot) FakeRoot = std::make_unique<FakeCharacterRoot>(GC->GetStringManager(), FnFakeRoot());
        return FakeRoot.get();
    }

    GASRefCountCollector Collector;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> FakeRoot;
    std::vector<std::unique_ptr<FnTestEnv>> Envs;
    FnTestEnv* Env = nullptr;
    std::map<std::string, GPtr<GASObject>> Probes;
};

std::vector<uint8_t> FnPush(const std::vector<std::string>& texts)
{
    std::vector<uint8_t> body;
    for (const std::string& t : texts) {
        body.push_back(0);
        body.insert(body.end(), t.begin(), t.end());
        body.push_back(0);
    }
    std::vector<uint8_t> out = {GASActionByte(GASAction::Push), uint8_t(body.size()), uint8_t(body.size() >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> FnCat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<uint8_t> FnTrace = {GASActionByte(GASAction::Trace)};

// ---------------------------------------------------------------------------
// The placeholder byte code

TEST_F(FunctionTest, PlaceholderCodeTracesPushedStringsAndStaysInItsBlock)
{
    struct Case {
        const char* Name;
        std::vector<uint8_t> Code;
        int Start, Length;  // -1: the whole block
        std::vector<std::string> Traces;
        size_t Errors;
    };
    const std::vector<uint8_t> pushA = FnPush({"a"});
    const std::vector<Case> cases = {
        {"push and trace", FnCat({pushA, FnTrace}), 0, -1, {"a\n"}, 0},
        {"last pushed first", FnCat({FnPush({"a", "b"}), FnTrace, FnTrace}), 0, -1, {"b\n", "a\n"}, 0},
        {"nothing pushed", FnTrace, 0, -1, {"undefined\n"}, 0},
        {"other actions stepped over",
         FnCat({pushA, {GASActionByte(GASAction::Stop)}, {GASActionByte(GASAction::GotoFrame), 2, 0, 9, 9}, FnTrace}),
         0, -1, {"a\n"}, 0},
        {"end stops the block", FnCat({pushA, {GASActionByte(GASAction::End)}, FnTrace}), 0, -1, {}, 0},
        {"empty string", FnCat({FnPush({""}), FnTrace}), 0, -1, {"\n"}, 0},
        {"action longer than the block", {0x96, 200, 0, 0, 'a', 0, 0x26}, 0, -1, {}, 1},
        {"length cut inside its header", {0x96, 5}, 0, -1, {}, 1},
        // A cut record ends the execution: the trace after it never runs.
        {"unterminated string", {0x96, 3, 0, 0, 'a', 'b', 0x26}, 0, -1, {}, 1},
        {"an integer push", FnCat({{GASActionByte(GASAction::Push), 5, 0, 7, 1, 0, 0, 0}, FnTrace}), 0, -1, {"1\n"}, 0},
        {"a window of the block", FnCat({FnTrace, pushA, FnTrace}), 1, int(pushA.size()) + 1, {"a\n"}, 0},
        {"window past the end", FnCat({pushA, FnTrace}), 0, 1 << 30, {"a\n"}, 0},
        {"start past the end", FnCat({pushA, FnTrace}), 1000, 10, {}, 0},
        {"negative start and length", FnCat({pushA, FnTrace}), -5, -5, {}, 0},
        {"window cuts the trace off", FnCat({pushA, FnTrace}), 0, int(pushA.size()), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Lines.clear();
        // The block is copied so that the buffer ends exactly where its bytes do.
        GPtr<GASActionBuffer> buffer = Buffer(c.Code);
        const int top = Env->GetTopIndex();
        buffer->Execute(Env, c.Start, c.Length < 0 ? int(c.Code.size()) : c.Length, nullptr, nullptr,
                        GASActionBuffer::Exec_Block);
        EXPECT_EQ(Messages(GMvLog::Log_ScriptMessage), c.Traces);
        EXPECT_EQ(Messages(GMvLog::Log_ScriptError).size(), c.Errors);
        EXPECT_EQ(Env->GetTopIndex(), top);
    }
}

TEST_F(FunctionTest, ABodyWhoseBlockIsReadAnewRunsWhatTheNewBytesHold)
{
    // The body's place is clamped to its block once; a block read anew
    // (shorter, longer, or starting with End) is clamped again at the next call.
    const std::vector<uint8_t> first = FnCat({FnPush({"a"}), FnTrace, FnPush({"a"}), FnTrace});
    struct Case {
        const char* Name;
        std::vector<uint8_t> Code;
        std::vector<std::string> Traces;
    };
    const Case cases[] = {
        {"shorter", FnCat({FnPush({"b"}), FnTrace}), {"b\n"}},
        {"End first", FnCat({{GASActionByte(GASAction::End)}, FnPush({"b"}), FnTrace}), {}},
        {"longer: cut at the body's length",
         FnCat({FnPush({"c"}), FnTrace, FnPush({"d"}), FnTrace, FnPush({"e"}), FnTrace}), {"c\n", "d\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GPtr<GASAsFunctionObject> f = MakeFn(Env, GASActionBuffer::Exec_Function, nullptr, first);
        Log->Lines.clear();
        Call(f.GetPtr(), Env, {});
        EXPECT_EQ(Messages(GMvLog::Log_ScriptMessage), (std::vector<std::string>{"a\n", "a\n"}));
        ASSERT_TRUE(f->GetActionBuffer()->GetData()->SetBytes(c.Code.data(), unsigned(c.Code.size())));
        Log->Lines.clear();
        const int top = Env->GetTopIndex();
        Call(f.GetPtr(), Env, {});
        EXPECT_EQ(Messages(GMvLog::Log_ScriptMessage), c.Traces);
        EXPECT_TRUE(Messages(GMvLog::Log_ScriptError).empty());
        EXPECT_EQ(Env->GetTopIndex(), top);
    }
}

TEST_F(FunctionTest, ActionBlocksReadOnlyTheBytesTheirSourceHolds)
{
    const uint8_t bytes[] = {0x96, 2, 0, 0, 0, 0x26, 0, 0xEE};
    GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));

    GMvStreamContext memory(bytes, 6);
    EXPECT_TRUE(data->Read(&memory, 5));
    EXPECT_EQ(data->GetLength(), 5u);
    EXPECT_EQ(memory.CurByteIndex, 5u);
    EXPECT_FALSE(data->Read(&memory, 2));  // one byte left
    EXPECT_EQ(data->GetLength(), 0u);
    EXPECT_TRUE(data->IsNull());

    // A stream whose data ends early: nothing is allocated for the claim.
    GMvStream stream(bytes, sizeof(bytes), Heap, Log.GetPtr(), nullptr);
    Log->Lines.clear();
    EXPECT_FALSE(data->Read(&stream, 0x7FFFFFF0u));
    EXPECT_EQ(data->GetLength(), 0u);
    EXPECT_EQ(Messages(GMvLog::Log_Error).size(), 1u);
    EXPECT_TRUE(data->Read(&stream, 7));
    ASSERT_EQ(data->GetLength(), 7u);
    EXPECT_EQ(std::memcmp(data->GetBufferPtr(), bytes, 7), 0);
    EXPECT_FALSE(data->IsNull());

    // A file stream does not know its end before it meets it: the claim
    // passes the first check and fails when the bytes run out.
    const std::string path = ::testing::TempDir() + "action_block_short.bin";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes, 1, sizeof(bytes), out);
    std::fclose(out);
    GPtr<GFile> file = GPtr<GFile>::Adopt(new GFILEFile(path.c_str(), GFile::Open_Read));
    ASSERT_TRUE(file->IsValid());
    GMvStream fileStream(file.GetPtr(), Heap, Log.GetPtr(), nullptr);
    Log->Lines.clear();
    EXPECT_FALSE(data->Read(&fileStream, 0x7FFFFFF0u));
    EXPECT_EQ(data->GetLength(), 0u);
    EXPECT_EQ(Messages(GMvLog::Log_Error).size(), 1u);
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// Byte-code function calls

TEST_F(FunctionTest, AtMost255CallsNestAndTheNextKeepsItsPresetResult)
{
    // Each call's body calls the function again, up to `calls` times.
    struct Case {
        const char* Name;
        int Calls;
        int Runs;
        bool Stopped;  // the refused call stops the running scripts
    };
    const Case cases[] = {
        {"nine nested calls return", 9, 9, false},
        {"the 256th call is refused", 400, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Lines.clear();
        int runs = 0, deepest = 0;
        GASValue innermost;
        GASAsFunctionObject* self = nullptr;
        GPtr<GASAsFunctionObject> f = MakeFn(Env, GASActionBuffer::Exec_Function, [&](GASEnvironment* env, GASValue* r) {
            ++runs;
            deepest = std::max(deepest, int(env->CallNesting));
            r->SetInt(runs);
            if (runs >= c.Calls) return;
            const GASValue inner = Call(self, env, {}, nullptr, nullptr, nullptr, GASValue(-7));
            if (env->CallNesting == 255) innermost = inner;
        });
        self = f.GetPtr();
        const GASValue result = Call(f.GetPtr(), Env, {});
        EXPECT_EQ(runs, c.Runs);
        EXPECT_EQ(deepest, c.Runs);
        EXPECT_EQ(Env->CallNesting, 0);
        EXPECT_EQ(Env->GetCallDepth(), 0u);
        EXPECT_EQ(Env->GetLocalFrameCount(), 0u);
        if (c.Stopped) {
            EXPECT_EQ(innermost.GetIntRaw(), -7);  // the 256th call ran nothing
            EXPECT_TRUE(result.IsUndefined());     // no call got to return
            EXPECT_EQ(Messages(GMvLog::Log_ScriptError),
                      std::vector<std::string>{"Error: script calls nested 255 deep; the running scripts are stopped\n"});
        } else {
            EXPECT_EQ(result.GetIntRaw(), 1);
            EXPECT_TRUE(Messages(GMvLog::Log_ScriptError).empty());
        }
    }
}

TEST_F(FunctionTest, Function2FlagsGiveTheirRegistersAndLocals)
{
    using F = GASAsFunctionObject;
    GPtr<GMvASCharacter> root = NewCharacter();
    GPtr<GMvASCharacter> clip = NewCharacter(root.GetPtr());
    GPtr<GMvASCharacter> inner = NewCharacter(clip.GetPtr());
    FnTestEnv* env = MakeEnv(inner.GetPtr());
    GPtr<GASObject> base = NewObject();
    GPtr<GASObject> proto = NewObject(base.GetPtr());
    GPtr<GASObject> self = NewObject(proto.GetPtr());

    // What each register or local should hold.
    enum What { This, Args, Super, Root, Parent, Global, Undef, Missing };
    struct Case {
        const char* Name;
        uint16_t Flags;
        uint8_t Registers;
        std::vector<What> Regs;  // registers 1 up
        What LocalThis, LocalArguments, LocalSuper;
    };
    const std::vector<Case> cases = {
        // A preloaded value is in its register only, not a local.
        {"this and arguments", F::Flag_PreloadThis | F::Flag_PreloadArguments, 3, {This, Args}, Missing, Missing,
         Super},
        {"no flags", 0, 1, {}, This, Args, Super},
        {"all preloads", 0x1D5, 7, {This, Args, Super, Root, Parent, Global}, Missing, Missing, Missing},
        {"all suppressed", F::Flag_SuppressThis | F::Flag_SuppressArguments | F::Flag_SuppressSuper, 1, {},
         Missing, Missing, Missing},
        // Suppressed and preloaded: this and super take their registers
        // but leave them undefined; arguments is preloaded.
        {"preloaded while suppressed", 0x3F, 4, {Undef, Args, Undef}, Missing, Missing, Missing},
        {"global only", F::Flag_PreloadGlobal, 2, {Global}, This, Args, Super},
        {"root and parent", F::Flag_PreloadRoot | F::Flag_PreloadParent, 3, {Root, Parent}, This, Args, Super},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<GASValue> regs;
        GASValue localThis, localArgs, localSuper;
        unsigned registerCount = 0;
        GPtr<GASAsFunctionObject> f = MakeFn(env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
            registerCount = e->GetLocalRegisterCount();
            for (unsigned r = 1; r <= c.Regs.size(); ++r) regs.push_back(*e->LocalRegisterPtr(r));
            localThis = Local(e, "this");
            localArgs = Local(e, "arguments");
            localSuper = Local(e, "super");
        });
        f->SetFunction2Flags(c.Flags);
        f->SetLocalRegisterCount(c.Registers);
        Log->Lines.clear();
        Call(f.GetPtr(), env, {GASValue(1), GASValue(2)}, self.GetPtr());
        EXPECT_TRUE(Messages(GMvLog::Log_ScriptError).empty());
        EXPECT_EQ(registerCount, c.Registers);
        EXPECT_EQ(env->GetLocalRegisterCount(), 0u);

        GASObject* argsObject = nullptr;
        auto check = [&](const GASValue& v, What w, const char* what) {
            SCOPED_TRACE(what);
            switch (w) {
            case This: EXPECT_EQ(v.ToObject(env), self.GetPtr()); break;
            case Args: {
                GASObject* a = v.ToObject(env);
                ASSERT_NE(a, nullptr);
                ASSERT_EQ(a->GetObjectType(), GASObjectInterface::Object_Array);
                auto* array = static_cast<GASArrayObject*>(a);
                EXPECT_EQ(array->GetSize(), 2);
                EXPECT_EQ(array->GetElement(1).GetIntRaw(), 2);
                if (argsObject) {
                    EXPECT_EQ(a, argsObject);  // one arguments object per call
                }
                argsObject = a;
                break;
            }
            case Super: {
                GASObject* s = v.ToObject(env);
                ASSERT_NE(s, nullptr);
                EXPECT_TRUE(s->IsSuper());
                EXPECT_EQ(static_cast<GASSuperObject*>(s)->GetSuperProto(), base.GetPtr());
                EXPECT_EQ(static_cast<GASSuperObject*>(s)->GetSavedThis(), self.GetPtr());
                break;
            }
            case Root:
                ASSERT_TRUE(v.IsCharacter());
                EXPECT_EQ(v.GetCharacterHandleRaw()->ResolveCharacter(), root.GetPtr());
                break;
            case Parent:
                ASSERT_TRUE(v.IsCharacter());
                EXPECT_EQ(v.GetCharacterHandleRaw()->ResolveCharacter(), clip.GetPtr());
                break;
            case Global: EXPECT_EQ(v.ToObject(env), GC->GetGlobal()); break;
            case Undef: EXPECT_TRUE(v.IsUndefined()); break;
            case Missing: EXPECT_TRUE(v.IsString() && std::string(v.ToString(env).ToCStr()) == "<missing>"); break;
            }
        };
        ASSERT_EQ(regs.size(), c.Regs.size());
        for (size_t r = 0; r < regs.size(); ++r) check(regs[r], c.Regs[r], ("register " + std::to_string(r + 1)).c_str());
        check(localThis, c.LocalThis, "local this");
        check(localArgs, c.LocalArguments, "local arguments");
        check(localSuper, c.LocalSuper, "local super");
    }
}

TEST_F(FunctionTest, ArgumentsBeyondTheParametersAreOnlyInArgumentsAndMissingOnesAreUndefined)
{
    struct Case {
        const char* Name;
        GASActionBuffer::ExecuteType Kind;
        int Passed;
    };
    const std::vector<Case> cases = {
        {"DefineFunction2, more than declared", GASActionBuffer::Exec_Function2, 4},
        {"DefineFunction2, fewer than declared", GASActionBuffer::Exec_Function2, 1},
        {"DefineFunction, more than declared", GASActionBuffer::Exec_Function, 4},
        {"DefineFunction, fewer than declared", GASActionBuffer::Exec_Function, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool f2 = c.Kind == GASActionBuffer::Exec_Function2;
        std::vector<GASValue> seen;  // a, b, c as the function sees them
        GASValue arguments;
        GPtr<GASLocalFrame> frame;
        int frameArgs = -1;
        GPtr<GASAsFunctionObject> f = MakeFn(Env, c.Kind, [&](GASEnvironment* e, GASValue*) {
            seen.push_back(f2 ? *e->LocalRegisterPtr(1) : Local(e, "a"));
            seen.push_back(Local(e, "b"));
            seen.push_back(f2 ? *e->LocalRegisterPtr(2) : Local(e, "c"));
            arguments = Local(e, "arguments");
            frame = e->GetTopLocalFrame();
            frameArgs = frame ? frame->NArgs : -1;
        });
        f->AddArg(f2 ? 1 : 0, N("a"));
        f->AddArg(0, N("b"));
        f->AddArg(f2 ? 2 : 0, N("c"));
        f->SetLocalRegisterCount(3);
        std::vector<GASValue> args;
        for (int i = 0; i < c.Passed; ++i) args.push_back(GASValue(10 + i));
        Call(f.GetPtr(), Env, args);

        ASSERT_EQ(seen.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            if (i < c.Passed)
                EXPECT_EQ(seen[size_t(i)].GetIntRaw(), 10 + i);
            else
                EXPECT_TRUE(seen[size_t(i)].IsUndefined());
        }
        if (f2) {
            // The fourth argument has no name: only arguments holds it.
            GASObject* a = arguments.ToObject(Env);
            ASSERT_NE(a, nullptr);
            auto* array = static_cast<GASArrayObject*>(a);
            EXPECT_EQ(array->GetSize(), c.Passed);
            if (c.Passed == 4) {
                EXPECT_EQ(array->GetElement(3).GetIntRaw(), 13);
            }
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->GetVariableCount(), 4u);  // b, this, arguments, super
        } else {
            // DefineFunction builds arguments on demand from the call data.
            EXPECT_EQ(frameArgs, c.Passed);
        }
    }
}

TEST_F(FunctionTest, CalleeAndCallerAreTheRunningAndCallingFunctionsHidden)
{
    struct Seen {
        GASValue Callee, Caller;
        uint8_t CalleeFlags = 0, CallerFlags = 0;
    };
    auto read = [&](GASEnvironment* e, Seen* s) {
        GASObject* a = Local(e, "arguments").ToObject(e);
        ASSERT_NE(a, nullptr);
        GASMember m;
        ASSERT_TRUE(a->FindMember(e->GetSC(), N("callee"), &m));
        s->Callee = m.Value;
        s->CalleeFlags = m.GetMemberFlags();
        ASSERT_TRUE(a->FindMember(e->GetSC(), N("caller"), &m));
        s->Caller = m.Value;
        s->CallerFlags = m.GetMemberFlags();
        EXPECT_FALSE(a->DeleteMember(e->GetSC(), N("callee")));
    };
    Seen outerSeen, innerSeen, nativeSeen;
    GPtr<GASAsFunctionObject> inner =
        MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) { read(e, &innerSeen); });
    GPtr<GASAsFunctionObject> viaNative =
        MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) { read(e, &nativeSeen); });
    // Native functions are not on the call stack.
    GPtr<GASObject> native = GPtr<GASObject>::Adopt(new GASHostFunctionObject(
        [&](const GASFnCall& fn) { Call(viaNative.GetPtr(), fn.Env, {}); }));
    GPtr<GASAsFunctionObject> outer = MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
        read(e, &outerSeen);
        Call(inner.GetPtr(), e, {});
        Call(static_cast<GASFunctionObject*>(native.GetPtr()), e, {});
    });
    Call(outer.GetPtr(), Env, {});

    EXPECT_EQ(outerSeen.Callee.ToFunction(Env).GetObjectPtr(), outer.GetPtr());
    EXPECT_TRUE(outerSeen.Caller.IsNull());
    EXPECT_EQ(innerSeen.Callee.ToFunction(Env).GetObjectPtr(), inner.GetPtr());
    EXPECT_EQ(innerSeen.Caller.ToFunction(Env).GetObjectPtr(), outer.GetPtr());
    EXPECT_EQ(nativeSeen.Caller.ToFunction(Env).GetObjectPtr(), outer.GetPtr());
    for (const Seen* s : {&outerSeen, &innerSeen}) {
        EXPECT_EQ(s->CalleeFlags, 7);
        EXPECT_EQ(s->CallerFlags, 7);
    }
}

TEST_F(FunctionTest, AClosureAfterItsCallSeesTheLocalsButNotThisOrSuper)
{
    for (GASActionBuffer::ExecuteType kind : {GASActionBuffer::Exec_Function, GASActionBuffer::Exec_Function2}) {
        SCOPED_TRACE(int(kind));
        GPtr<GASObject> base = NewObject();
        GPtr<GASObject> proto = NewObject(base.GetPtr());
        GPtr<GASObject> self = NewObject(proto.GetPtr());
        GPtr<GASLocalFrame> kept;
        GASValue thisDuring;
        GPtr<GASAsFunctionObject> f = MakeFn(Env, kind, [&](GASEnvironment* e, GASValue*) {
            kept = e->GetTopLocalFrame();
            thisDuring = Local(e, "this");
            e->AddLocal(N("x"), GASValue(5));
        });
        f->AddArg(0, N("a"));
        Call(f.GetPtr(), Env, {GASValue(3)}, self.GetPtr());
        EXPECT_EQ(thisDuring.ToObject(Env), self.GetPtr());

        // A function defined in the call reads the frame it closes over.
        ASSERT_TRUE(kept);
        GASValue x, a, t, s;
        std::vector<GASValue*> seen = {&x, &a, &t, &s};
        GPtr<GASAsFunctionObject> closure = MakeFn(Env, GASActionBuffer::Exec_Function, [&](GASEnvironment* e, GASValue*) {
            e->GetVariable(N("x"), &x);
            e->GetVariable(N("a"), &a);
            e->GetVariable(N("this"), &t);
            e->GetVariable(N("super"), &s);
        });
        Call(closure.GetPtr(), Env, {}, nullptr, kept.GetPtr());
        EXPECT_EQ(x.GetIntRaw(), 5);
        EXPECT_EQ(a.GetIntRaw(), 3);
        EXPECT_TRUE(t.IsUndefined());
        EXPECT_TRUE(s.IsUndefined());
        // The call data named objects the frame does not hold.
        EXPECT_EQ(kept->SuperThis, nullptr);
        EXPECT_EQ(kept->pCallEnv, nullptr);
    }
}

// this and super of a call that makes no "arguments" local: found by name
// in any letter case below version 7, replaced by a store, ahead of the
// call's other locals, kept through a collection during the call and
// undefined for a closure after it; the objects' counts as before the call.
TEST_F(FunctionTest, ThisAndSuperAreLocalsOfTheCallWhateverIsDoneWithThem)
{
    using F = GASAsFunctionObject;
    enum Step { Read, ReadUpperCase, Store, AddLocal, Collect, Nothing };
    struct Case {
        const char* Name;
        unsigned Version;
        uint16_t Flags;
        std::vector<Step> Steps;
    };
    // Preloaded values are no locals: both are made as locals only.
    const uint16_t both = F::Flag_SuppressArguments;
    const std::vector<Case> cases = {
        {"read", 8, both, {Read}},
        {"read in any case", 6, both, {ReadUpperCase, Read}},
        {"stored", 8, both, {Store, Read}},
        {"after a local", 8, both, {AddLocal, Read}},
        {"collected during the call", 8, both, {Collect, Read}},
        {"nothing", 8, both, {Nothing}},
        {"arguments in a register", 8, F::Flag_PreloadArguments, {Collect, Read}},
        {"this only", 8, F::Flag_SuppressArguments | F::Flag_SuppressSuper, {AddLocal, Read}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FnTestEnv* env = MakeEnv(nullptr, c.Version);
        GPtr<GASObject> base = NewObject();
        GPtr<GASObject> proto = NewObject(base.GetPtr());
        GPtr<GASObject> self = NewObject(proto.GetPtr());
        const unsigned selfCount = self->GetRefCount(), protoCount = proto->GetRefCount();
        const bool super = !(c.Flags & F::Flag_SuppressSuper);
        GPtr<GASLocalFrame> kept;
        std::vector<std::string> seen;
        unsigned count = 0;
        GPtr<GASAsFunctionObject> f = MakeFn(env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
            kept = e->GetTopLocalFrame();
            auto describe = [&](const char* name) {
                const GASValue v = Local(e, name);
                GASObject* o = v.IsObject() ? v.ToObject(e) : nullptr;
                if (o == self.GetPtr()) return std::string("self");
                if (o && o->IsSuper() && static_cast<GASSuperObject*>(o)->GetSavedThis() == self.GetPtr())
                    return std::string("super");
                return std::string(v.ToString(e).ToCStr());
            };
            for (Step step : c.Steps) {
                switch (step) {
                case Read: seen.push_back(describe("this") + " " + describe("super")); break;
                case ReadUpperCase: seen.push_back(describe("THIS") + " " + describe("Super")); break;
                case Store: e->SetLocal(N("this"), GASValue(7)); break;
                case AddLocal: e->AddLocal(N("x"), GASValue(5)); break;
                case Collect: Collector.Collect(); break;
                case Nothing: break;
                }
            }
            count = kept->GetVariableCount();
            if (c.Flags & F::Flag_PreloadThis) {
                EXPECT_EQ(e->LocalRegisterPtr(1)->ToObject(e), self.GetPtr());
            }
        });
        f->SetFunction2Flags(c.Flags);
        f->SetLocalRegisterCount(3);
        Call(f.GetPtr(), env, {}, self.GetPtr());
        std::vector<std::string> want;
        const std::string superSeen = super ? "super" : "<missing>";
        for (Step step : c.Steps) {
            if (step == Read || step == ReadUpperCase)
                want.push_back(std::string(c.Steps[0] == Store ? "7" : "self") + " " + superSeen);
        }
        EXPECT_EQ(seen, want);
        const bool local = std::find(c.Steps.begin(), c.Steps.end(), AddLocal) != c.Steps.end();
        EXPECT_EQ(count, 1u + (super ? 1u : 0u) + (local ? 1u : 0u));

        // The frame lives on: this and super read undefined, in their places.
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->GetVariableCount(), count);
        GASValue t, s;
        GPtr<GASAsFunctionObject> closure = MakeFn(env, GASActionBuffer::Exec_Function, [&](GASEnvironment* e, GASValue*) {
            e->GetVariable(N("this"), &t);
            e->GetVariable(N("super"), &s);
        });
        Call(closure.GetPtr(), env, {}, nullptr, kept.GetPtr());
        EXPECT_TRUE(t.IsUndefined());
        if (super) {
            EXPECT_TRUE(s.IsUndefined());
        }
        kept = nullptr;
        f = nullptr;
        closure = nullptr;
        Collector.Collect();
        EXPECT_EQ(self->GetRefCount(), selfCount);
        EXPECT_EQ(proto->GetRefCount(), protoCount);
    }
}

TEST_F(FunctionTest, EachCallStartsWithAnEmptyFrameWhateverTheLastCallLeft)
{
    for (GASActionBuffer::ExecuteType kind : {GASActionBuffer::Exec_Function, GASActionBuffer::Exec_Function2}) {
        SCOPED_TRACE(int(kind));
        std::vector<GASLocalFrame*> frames, previous;
        std::vector<std::string> seen;
        GPtr<GASLocalFrame> kept;
        bool keep = false;
        GPtr<GASAsFunctionObject> f = MakeFn(Env, kind, [&](GASEnvironment* e, GASValue*) {
            GASLocalFrame* frame = e->GetTopLocalFrame();
            frames.push_back(frame);
            previous.push_back(frame ? frame->GetPrevFrame() : nullptr);
            seen.push_back(Local(e, "x").ToString(e).ToCStr());
            e->AddLocal(N("x"), GASValue(5));
            if (keep) kept = frame;
        });
        GPtr<GASLocalFrame> outer = GPtr<GASLocalFrame>::Adopt(new GASLocalFrame(&Collector));
        Call(f.GetPtr(), Env, {}, nullptr, outer.GetPtr());
        Call(f.GetPtr(), Env, {});
        keep = true;
        Call(f.GetPtr(), Env, {});
        keep = false;
        Call(f.GetPtr(), Env, {});
        EXPECT_EQ(seen, std::vector<std::string>(4, "<missing>"));
        ASSERT_EQ(previous.size(), 4u);
        EXPECT_EQ(previous[0], outer.GetPtr());
        EXPECT_EQ(previous[1], nullptr);
        EXPECT_EQ(previous[3], nullptr);
        // A frame something still holds is never handed to another call.
        ASSERT_TRUE(kept);
        EXPECT_NE(frames[3], kept.GetPtr());
        const GASValue* x = kept->FindVariable(Env->GetSC(), N("x"));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->GetIntRaw(), 5);
        EXPECT_EQ(Env->GetLocalFrameCount(), 0u);
    }
}

TEST_F(FunctionTest, AFunctionRunsInItsCharactersEnvironmentUntilTheCharacterGoes)
{
    FnTestEnv* callerEnv = MakeEnv(nullptr);

    struct Case {
        const char* Name;
        GASActionBuffer::ExecuteType Kind;
        bool Unloaded;
        bool Removed;
        bool RunsInOwner;
    };
    const std::vector<Case> cases = {
        {"function of a live clip", GASActionBuffer::Exec_Function, false, false, true},
        {"DefineFunction2 of a live clip", GASActionBuffer::Exec_Function2, false, false, true},
        {"event handlers run where called", GASActionBuffer::Exec_Event, false, false, false},
        {"clip unloaded", GASActionBuffer::Exec_Function, true, false, false},
        {"clip removed", GASActionBuffer::Exec_Function, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GPtr<GMvASCharacter> clip = NewCharacter();
        FnTestEnv* clipEnv = MakeEnv(clip.GetPtr());
        callerEnv->Owners[clip.GetPtr()] = clipEnv;
        clipEnv->Owners[clip.GetPtr()] = clipEnv;
        GASEnvironment* ranIn = nullptr;
        unsigned frames = 0;
        GPtr<GASAsFunctionObject> f = MakeFn(clipEnv, c.Kind, [&](GASEnvironment* e, GASValue*) {
            ranIn = e;
            frames = e->GetLocalFrameCount();
        });
        EXPECT_EQ(f->GetTargetCharacter(), c.Kind == GASActionBuffer::Exec_Event ? nullptr : clip.GetPtr());
        if (c.Unloaded) {
            callerEnv->Unloaded[clip.GetPtr()] = true;
            clipEnv->Unloaded[clip.GetPtr()] = true;
        }
        if (c.Removed) {
            callerEnv->Owners.erase(clip.GetPtr());
            clip = nullptr;
            EXPECT_EQ(f->GetTargetCharacter(), nullptr);
        }
        Call(f.GetPtr(), callerEnv, {});
        EXPECT_EQ(ranIn, c.RunsInOwner ? static_cast<GASEnvironment*>(clipEnv) : callerEnv);
        EXPECT_EQ(frames, 1u);
        EXPECT_EQ(clipEnv->GetLocalFrameCount() + callerEnv->GetLocalFrameCount(), 0u);
        EXPECT_EQ(clipEnv->CallNesting + callerEnv->CallNesting, 0);
    }
}

TEST_F(FunctionTest, RegistersOutsideTheCallAreRefusedAndTheCallersKept)
{
    GASValue outerRegister;
    GPtr<GASAsFunctionObject> inner = MakeFn(Env, GASActionBuffer::Exec_Function2, nullptr);
    inner->AddArg(5, N("a"));  // the call has three registers
    inner->SetLocalRegisterCount(3);
    inner->SetFunction2Flags(GASAsFunctionObject::Flag_PreloadThis | GASAsFunctionObject::Flag_PreloadArguments |
                             GASAsFunctionObject::Flag_PreloadGlobal);
    GPtr<GASAsFunctionObject> outer = MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
        for (unsigned r = 0; r < 8; ++r) *e->LocalRegisterPtr(r) = GASValue(int(100 + r));
        Call(inner.GetPtr(), e, {GASValue(1)});
        for (unsigned r = 0; r < 8; ++r) EXPECT_EQ(e->LocalRegisterPtr(r)->GetIntRaw(), int(100 + r)) << r;
    });
    outer->SetLocalRegisterCount(8);
    Call(outer.GetPtr(), Env, {});
    // Register 5 of the argument and register 3 of the third preload.
    const auto errors = Messages(GMvLog::Log_ScriptError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Invalid local register 5, stack only has 3 entries\n");
    EXPECT_EQ(errors[1], "Invalid local register 3, stack only has 3 entries\n");
}

TEST_F(FunctionTest, AnEndedCallsRegistersAreLetGoAndTheNextCallsStartUndefined)
{
    using F = GASAsFunctionObject;
    const uint16_t plain = F::Flag_SuppressThis | F::Flag_SuppressArguments | F::Flag_SuppressSuper;
    GPtr<GASObject> object = NewObject();
    struct Case {
        const char* Name;
        uint16_t Flags;
    };
    const std::vector<Case> cases = {{"plain call", plain}, {"call with locals", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first call fills its registers with the object; calls after it
        // (one nested in a deeper call first) must not see it.
        std::vector<std::string> seen;
        bool fill = true;
        GPtr<GASAsFunctionObject> f = MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
            for (unsigned r = 2; r < 4; ++r) {
                GASValue* reg = e->FindLocalRegister(r, 4);
                seen.push_back(reg ? reg->ToString(e).ToCStr() : "<none>");
                if (fill && reg) *reg = GASValue(object.GetPtr());
            }
        });
        f->AddArg(1, N("a"));
        f->SetFunction2Flags(c.Flags);
        f->SetLocalRegisterCount(4);
        GPtr<GASAsFunctionObject> outer = MakeFn(Env, GASActionBuffer::Exec_Function2,
                                                 [&](GASEnvironment* e, GASValue*) { Call(f.GetPtr(), e, {}); });
        outer->SetFunction2Flags(c.Flags);
        outer->SetLocalRegisterCount(2);

        Call(f.GetPtr(), Env, {GASValue(1)});
        EXPECT_EQ(object->GetRefCount(), 1);
        fill = false;
        Call(outer.GetPtr(), Env, {});
        Call(f.GetPtr(), Env, {});
        EXPECT_EQ(seen, (std::vector<std::string>{"undefined", "undefined", "undefined", "undefined", "undefined",
                                                  "undefined"}));
        EXPECT_EQ(Env->GetLocalRegisterCount(), 0u);
        EXPECT_EQ(object->GetRefCount(), 1);
    }
}

TEST_F(FunctionTest, ABodyReadsOnlyItsOwnCallsRegisters)
{
    using F = GASAsFunctionObject;
    const uint16_t plain = F::Flag_SuppressThis | F::Flag_SuppressArguments | F::Flag_SuppressSuper;
    // Push register 3; Return: past the inner call's two registers, inside
    // the outer call's eight.
    const std::vector<uint8_t> readR3 = {GASActionByte(GASAction::Push), 2, 0, 4, 3, GASActionByte(GASAction::Return),
                                         GASActionByte(GASAction::End)};
    for (uint16_t flags : {plain, uint16_t(0)}) {
        SCOPED_TRACE(flags);
        Log->Lines.clear();
        GPtr<GASAsFunctionObject> inner = MakeFn(Env, GASActionBuffer::Exec_Function2, nullptr, readR3);
        inner->SetFunction2Flags(flags);
        inner->SetLocalRegisterCount(2);
        GASValue got;
        GPtr<GASAsFunctionObject> outer =
            MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
                for (unsigned r = 0; r < 8; ++r) *e->LocalRegisterPtr(r) = GASValue(int(100 + r));
                got = Call(inner.GetPtr(), e, {});
            });
        outer->SetFunction2Flags(flags);
        outer->SetLocalRegisterCount(8);
        Call(outer.GetPtr(), Env, {});
        EXPECT_TRUE(got.IsUndefined());
        EXPECT_EQ(Messages(GMvLog::Log_ScriptError),
                  std::vector<std::string>{"Invalid local register 3, stack only has 2 entries\n"});
    }
}

TEST_F(FunctionTest, ArgumentCountsBeyondTheCallersStackAreCut)
{
    int size = -1;
    GPtr<GASAsFunctionObject> f = MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
        GASObject* a = Local(e, "arguments").ToObject(e);
        size = a ? static_cast<GASArrayObject*>(a)->GetSize() : -1;
    });
    Env->Push(GASValue(1));
    Env->Push(GASValue(2));
    GASValue result;
    f->Invoke(GASFnCall(&result, nullptr, Env, 0x7FFFFFFF, Env->GetTopIndex()), nullptr, nullptr);
    EXPECT_EQ(size, 2);
    Env->Drop(2);
}

// ---------------------------------------------------------------------------
// Native functions, super and references

GASObjectInterface* FnNativeSawThis = nullptr;
void FnNativeRecordThis(const GASFnCall& fn)
{
    FnNativeSawThis = fn.ThisPtr;
    fn.Result->SetInt(42);
}
void FnNativeOther(const GASFnCall&) {}

TEST_F(FunctionTest, NativeMethodsThroughSuperRunOnTheRealThisAndRestoreThePrototype)
{
    GPtr<GASObject> top = NewObject();
    GPtr<GASObject> mid = NewObject(top.GetPtr());
    GPtr<GASObject> low = NewObject(mid.GetPtr());
    GPtr<GASObject> self = NewObject(low.GetPtr());
    GPtr<GASObject> method = GPtr<GASObject>::Adopt(new GASCFunctionObject(Env->GetSC(), FnNativeRecordThis));
    top->SetMemberRaw(Env->GetSC(), N("m"), GASValue(method.GetPtr()));

    GPtr<GASSuperObject> super =
        GPtr<GASSuperObject>::Adopt(new GASSuperObject(Env->GetSC(), low.GetPtr(), mid.GetPtr(), self.GetPtr()));
    super->SetAltProto(Env->GetSC(), N("m"));  // super.m(): lookups start above the owner
    EXPECT_EQ(super->GetSuperProto(), top.GetPtr());
    FnNativeSawThis = nullptr;
    const GASValue r = Call(static_cast<GASFunctionObject*>(method.GetPtr()), Env, {}, super.GetPtr());
    EXPECT_EQ(FnNativeSawThis, self.GetPtr());
    EXPECT_EQ(r.GetIntRaw(), 42);
    EXPECT_EQ(super->GetSuperProto(), mid.GetPtr());
    EXPECT_EQ(super->Get__proto__(), mid.GetPtr());

    // A byte-code method called on super runs with the real this too.
    GASValue seenThis;
    GPtr<GASAsFunctionObject> f = MakeFn(Env, GASActionBuffer::Exec_Function2, [&](GASEnvironment* e, GASValue*) {
        seenThis = Local(e, "this");
    });
    super->SetAltProto(Env->GetSC(), N("m"));
    Call(f.GetPtr(), Env, {}, super.GetPtr());
    EXPECT_EQ(seenThis.ToObject(Env), self.GetPtr());
    EXPECT_EQ(super->GetSuperProto(), mid.GetPtr());
}

TEST_F(FunctionTest, FunctionObjectsCompareRunAndLinkAsTheirKindSays)
{
    GPtr<GASCFunctionObject> a = GPtr<GASCFunctionObject>::Adopt(new GASCFunctionObject(Env->GetSC(), FnNativeRecordThis));
    GPtr<GASCFunctionObject> b = GPtr<GASCFunctionObject>::Adopt(new GASCFunctionObject(Env->GetSC(), FnNativeRecordThis));
    GPtr<GASCFunctionObject> c = GPtr<GASCFunctionObject>::Adopt(new GASCFunctionObject(Env->GetSC(), FnNativeOther));
    GPtr<GASCFunctionObject> none = GPtr<GASCFunctionObject>::Adopt(new GASCFunctionObject(Env));
    GPtr<GASAsFunctionObject> s1 = MakeFn(Env, GASActionBuffer::Exec_Function, nullptr);
    GPtr<GASAsFunctionObject> s2 = MakeFn(Env, GASActionBuffer::Exec_Function, nullptr);
    s2->AddArg(0, N("x"));

    struct Row {
        GASFunctionObject* F;
        bool Null, CFunction, AsFunction;
        int NumArgs;
    };
    for (const Row& r : std::vector<Row>{{a.GetPtr(), false, true, false, -1},
                                         {none.GetPtr(), true, true, false, -1},
                                         {s1.GetPtr(), false, false, true, 0},
                                         {s2.GetPtr(), false, false, true, 1}}) {
        EXPECT_EQ(r.F->IsNull(), r.Null);
        EXPECT_EQ(r.F->IsCFunction(), r.CFunction);
        EXPECT_EQ(r.F->IsAsFunction(), r.AsFunction);
        EXPECT_EQ(r.F->GetNumArgs(), r.NumArgs);
        EXPECT_EQ(r.F->GetObjectType(), GASObjectInterface::Object_Function);
    }
    EXPECT_TRUE(a->IsEqual(*b));
    EXPECT_FALSE(a->IsEqual(*c));
    EXPECT_FALSE(a->IsEqual(*s1));
    EXPECT_FALSE(s1->IsEqual(*s1));
    // Natives link to the Function prototype, the empty one to Object's.
    EXPECT_EQ(a->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Function));
    EXPECT_EQ(none->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Object));
    // Nothing runs without a function: the preset result stays.
    EXPECT_EQ(Call(none.GetPtr(), Env, {}, nullptr, nullptr, nullptr, GASValue(9)).GetIntRaw(), 9);

    // SetProtoAndCtor copies the prototype's constructor as a hidden member.
    GPtr<GASObject> proto = NewObject();
    proto->SetMemberRaw(Env->GetSC(), N("constructor"), GASValue(c.GetPtr()));
    s1->SetProtoAndCtor(Env->GetSC(), proto.GetPtr());
    EXPECT_EQ(s1->Get__proto__(), proto.GetPtr());
    GASMember m;
    ASSERT_TRUE(s1->FindMember(Env->GetSC(), N("constructor"), &m));
    EXPECT_EQ(m.Value.ToFunction(Env).GetObjectPtr(), c.GetPtr());
    EXPECT_EQ(m.GetMemberFlags(), GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
    GPtr<GASObject> own = NewObject();
    s1->SetPrototype(Env->GetSC(), own.GetPtr());
    EXPECT_EQ(s1->GetPrototype(Env->GetSC()), own.GetPtr());
    EXPECT_EQ(s2->GetPrototype(Env->GetSC()), nullptr);
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(s1->CreateNewObject(Env));
    ASSERT_NE(made.GetPtr(), nullptr);
    EXPECT_EQ(made->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Object));
}

TEST_F(FunctionTest, FunctionReferencesHoldWhatTheirFlagsSay)
{
    GPtr<GASAsFunctionObject> f = MakeFn(Env, GASActionBuffer::Exec_Function, nullptr);
    GPtr<GASAsFunctionObject> g = MakeFn(Env, GASActionBuffer::Exec_Function, nullptr);
    GPtr<GASLocalFrame> frame = GPtr<GASLocalFrame>::Adopt(new GASLocalFrame(&Collector));
    const unsigned fCount = f->GetRefCount(), gCount = g->GetRefCount(), frameCount = frame->GetRefCount();
    {
        GASFunctionRef owning(f.GetPtr());
        owning.SetLocalFrame(frame.GetPtr(), false);
        EXPECT_EQ(f->GetRefCount(), fCount + 1);
        EXPECT_EQ(frame->GetRefCount(), frameCount + 1);

        GASFunctionRefBase weak;
        weak.Init(g.GetPtr(), GASFunctionRefBase::FuncRef_Weak);
        EXPECT_EQ(g->GetRefCount(), gCount);
        weak.Assign(owning);  // keeps its own "function not held" bit, takes the frame
        EXPECT_EQ(weak.Function, f.GetPtr());
        EXPECT_EQ(weak.pLocalFrame, frame.GetPtr());
        EXPECT_EQ(f->GetRefCount(), fCount + 1);
        EXPECT_EQ(g->GetRefCount(), gCount);
        EXPECT_EQ(frame->GetRefCount(), frameCount + 2);
        weak.DropRefs();
        EXPECT_EQ(frame->GetRefCount(), frameCount + 1);

        GASFunctionRef copy = owning;
        EXPECT_TRUE(copy == owning);
        copy.Assign(copy);
        EXPECT_EQ(f->GetRefCount(), fCount + 2);
        GASFunctionRef other(g.GetPtr());
        other = owning;
        EXPECT_EQ(g->GetRefCount(), gCount);
        EXPECT_EQ(frame->GetRefCount(), frameCount + 3);
    }
    EXPECT_EQ(f->GetRefCount(), fCount);
    EXPECT_EQ(frame->GetRefCount(), frameCount);

    // Invoke through the reference passes its frame to the function.
    GASLocalFrame* defining = nullptr;
    GPtr<GASAsFunctionObject> h = MakeFn(Env, GASActionBuffer::Exec_Function, [&](GASEnvironment* e, GASValue*) {
        defining = e->GetTopLocalFrame()->GetPrevFrame();
    });
    GASFunctionRef ref(h.GetPtr());
    ref.SetLocalFrame(frame.GetPtr(), false);
    GASValue result;
    ref.Invoke(GASFnCall(&result, nullptr, Env, 0, Env->GetTopIndex()));
    EXPECT_EQ(defining, frame.GetPtr());
}

TEST_F(FunctionTest, AClosureStoredInItsOwnFrameIsCollected)
{
    GASLocalFrame* frame = nullptr;
    GPtr<GASAsFunctionObject> outer = MakeFn(Env, GASActionBuffer::Exec_Function, [&](GASEnvironment* e, GASValue* r) {
        frame = e->GetTopLocalFrame();
        // function inner() {} inside outer: it holds outer's frame, which holds it.
        GPtr<GASAsFunctionObject> inner = MakeFn(e, GASActionBuffer::Exec_Function, nullptr);
        GASFunctionRef ref(inner.GetPtr());
        ref.SetLocalFrame(frame, false);
        e->AddLocal(N("inner"), GASValue(ref));
        *r = GASValue(ref);
    });
    GASValue kept = Call(outer.GetPtr(), Env, {});
    ASSERT_TRUE(kept.IsFunction());
    GRefCountCollectorCore::Stats stats;
    Collector.Collect(&stats);
    EXPECT_EQ(stats.ObjectsFreed, 0u);  // still reachable from kept
    kept = GASValue();
    Collector.Collect(&stats);
    EXPECT_GE(stats.ObjectsFreed, 2u);  // the frame and the inner function at least
}

TEST_F(FunctionTest, AWithObjectThatHoldsItsFunctionIsCollected)
{
    // with (scope) { scope.f = function () {} }: the function keeps the with
    // object alive for as long as it may run, and the two form a cycle.
    GPtr<GASObject> scope = NewObject();
    GASWithStackArray with;
    with.emplace_back(scope.GetPtr(), 10);
    GPtr<GASActionBuffer> buffer = Buffer({0});
    auto* f = new GASAsFunctionObject(Env, buffer.GetPtr(), 0, 1, &with, GASActionBuffer::Exec_Function);
    with.clear();
    ASSERT_EQ(f->GetWithStack().size(), 1u);
    EXPECT_EQ(f->GetWithStack()[0].pObject.GetPtr(), scope.GetPtr());
    scope->SetMemberRaw(Env->GetSC(), N("f"), GASValue(GASFunctionRef(f)));
    f->Release();
    scope = nullptr;
    GRefCountCollectorCore::Stats stats;
    Collector.Collect(&stats);
    EXPECT_GE(stats.ObjectsFreed, 2u);
}

}  // namespace
