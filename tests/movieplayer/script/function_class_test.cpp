// The Function class: call and apply run a function with the this and the
// arguments they are given (holes, non-arrays, no arguments), the
// constructor passes functions through, and toString and valueOf answer as
// every function's prototype says.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_function_proto.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_value.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

// What a recording function saw of one call.
struct FcSeen {
    int Calls = 0;
    GASObjectInterface* This = nullptr;
    std::vector<std::string> Args;
};

}  // namespace

class FunctionClassTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
        Env = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8);
    }
    void TearDown() override
    {
        Env.reset();
        GC.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    GASString N(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GASObject* FunctionProto() { return GC->GetPrototype(GASGlobalContext::Class_Function); }
    // A function that records its calls and returns "r"; linked to
    // Function.prototype as script functions are.
    GPtr<GASObject> Recorder(FcSeen* seen)
    {
        GPtr<GASObject> f = GPtr<GASObject>::Adopt(new GASHostFunctionObject([this, seen](const GASFnCall& fn) {
            ++seen->Calls;
            seen->This = fn.ThisPtr;
            seen->Args.clear();
            for (int i = 0; i < fn.NArgs; ++i) {
                const GASValue* a = fn.Arg(i);
                seen->Args.push_back(a ? a->ToString(fn.Env).ToCStr() : "<none>");
            }
            fn.Result->SetString(N("r"));
        }));
        f->Set__proto__(Env->GetSC(), FunctionProto());
        return f;
    }
    // The method name of f found through f's prototype chain, called with f
    // as this (a function value: its reference goes with the call).
    GASValue CallMethodOf(GASObject* f, const char* method, const std::vector<GASValue>& args)
    {
        GASValue m;
        EXPECT_TRUE(f->GetMember(Env.get(), N(method), &m)) << method;
        const GASFunctionRef callee = m.ToFunction(Env.get());
        EXPECT_FALSE(callee.IsNull()) << method;
        const int before = Env->GetTopIndex();
        for (size_t i = args.size(); i-- > 0;) Env->Push(args[i]);
        GASValue result;
        const GASValue self(GASFunctionRef(static_cast<GASFunctionObject*>(f)));
        callee.Invoke(GASValueFnCall(&result, self, Env.get(), int(args.size()), Env->GetTopIndex()), method);
        Env->Drop(unsigned(args.size()));
        EXPECT_EQ(Env->GetTopIndex(), before) << method;
        return result;
    }
    GASValue Native(GASCFunctionPtr f, GASObjectInterface* self, const std::vector<GASValue>& args)
    {
        for (size_t i = args.size(); i-- > 0;) Env->Push(args[i]);
        GASValue result;
        f(GASFnCall(&result, self, Env.get(), int(args.size()), Env->GetTopIndex()));
        Env->Drop(unsigned(args.size()));
        return result;
    }

    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<GASEnvironment> Env;
};

TEST_F(FunctionClassTest, CallAndApplyPassTheirThisAndArgumentsInOrder)
{
    GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    GPtr<GASArrayObject> holes = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env.get()));
    holes->Resize(3);
    holes->SetElement(0, GASValue(1));
    holes->SetElement(2, GASValue(3));
    const GASValue ov(o.GetPtr());
    const GASValue arr(static_cast<GASObject*>(holes.GetPtr()));
    struct Case {
        const char* Method;
        std::vector<GASValue> Args;
        bool ThisIsO;
        std::vector<std::string> Seen;
    };
    const std::vector<Case> cases = {
        {"call", {}, false, {}},
        {"call", {ov, GASValue(1), GASValue(2)}, true, {"1", "2"}},
        {"call", {ov}, true, {}},
        {"apply", {ov, arr}, true, {"1", "undefined", "3"}},
        // A second argument that is no array passes nothing.
        {"apply", {ov, GASValue(N("abc"))}, true, {}},
        {"apply", {ov}, true, {}},
        {"apply", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " with " + std::to_string(c.Args.size()) + " arguments");
        FcSeen seen;
        GPtr<GASObject> f = Recorder(&seen);
        const GASValue result = CallMethodOf(f.GetPtr(), c.Method, c.Args);
        EXPECT_EQ(seen.Calls, 1);
        // Without an object the call runs on the global object.
        EXPECT_EQ(seen.This, c.ThisIsO ? static_cast<GASObjectInterface*>(o.GetPtr())
                                       : static_cast<GASObjectInterface*>(GC->GetGlobal()));
        EXPECT_EQ(seen.Args, c.Seen);
        EXPECT_STREQ(result.ToString(Env.get()).ToCStr(), "r");
    }
}

TEST_F(FunctionClassTest, CallOnSomethingThatIsNoFunctionRunsNothing)
{
    GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    for (GASCFunctionPtr method : {&GASFunctionProto::Call, &GASFunctionProto::Apply}) {
        const int before = Env->GetTopIndex();
        const GASValue r = Native(method, o.GetPtr(), {GASValue(o.GetPtr()), GASValue(1)});
        EXPECT_TRUE(r.IsUndefined());
        EXPECT_EQ(Env->GetTopIndex(), before);
    }
}

TEST_F(FunctionClassTest, TheConstructorGivesBackItsArgumentOrABareObject)
{
    FcSeen seen;
    GPtr<GASObject> f = Recorder(&seen);
    const GASValue fv(GASFunctionRef(static_cast<GASFunctionObject*>(f.GetPtr())));

    const GASValue same = Native(&GASFunctionProto::GlobalCtor, nullptr, {fv});
    ASSERT_TRUE(same.IsFunction());
    EXPECT_EQ(same.ToFunction(Env.get()).Function, static_cast<GASFunctionObject*>(f.GetPtr()));
    EXPECT_EQ(same.ToFunction(Env.get()).pLocalFrame, nullptr);

    // Any first argument comes back as it is, whatever follows it.
    for (const GASValue& other : {GASValue(5), GASValue(N("f")), GASValue::Null(), GASValue()}) {
        SCOPED_TRACE(other.ToString(Env.get()).ToCStr());
        const GASValue back = Native(&GASFunctionProto::GlobalCtor, nullptr, {other, fv});
        EXPECT_EQ(int(back.GetType()), int(other.GetType()));
        EXPECT_TRUE(back.IsEqual(Env.get(), other));
    }
    EXPECT_EQ(Native(&GASFunctionProto::GlobalCtor, nullptr, {fv, GASValue(1)}).ToFunction(Env.get()).Function,
              static_cast<GASFunctionObject*>(f.GetPtr()));
    // None: a new object without any prototype, a new one each time.
    const GASValue a = Native(&GASFunctionProto::GlobalCtor, nullptr, {});
    const GASValue b = Native(&GASFunctionProto::GlobalCtor, nullptr, {});
    ASSERT_TRUE(a.IsObject());
    ASSERT_NE(a.ToObject(Env.get()), nullptr);
    EXPECT_EQ(a.ToObject(Env.get())->Get__proto__(), nullptr);
    EXPECT_NE(a.ToObject(Env.get()), b.ToObject(Env.get()));
    EXPECT_EQ(seen.Calls, 0);
}

TEST_F(FunctionClassTest, PrototypeMethodsAreHiddenAndAnswerForEveryFunction)
{
    GASObject* proto = FunctionProto();
    ASSERT_NE(proto, nullptr);
    for (const char* name : {"apply", "call", "toString", "valueOf"}) {
        SCOPED_TRACE(name);
        GASMember m;
        ASSERT_TRUE(proto->FindMember(Env->GetSC(), N(name), &m));
        EXPECT_TRUE(m.GetMemberFlags() & GASPropFlags::PropFlag_DontEnum);
    }
    // Function is the constructor of its prototype, and the global name.
    GASValue ctor, global;
    ASSERT_TRUE(proto->GetMemberRaw(Env->GetSC(), N("constructor"), &ctor));
    ASSERT_TRUE(GC->GetGlobal()->GetMemberRaw(Env->GetSC(), N("Function"), &global));
    EXPECT_EQ(ctor.ToFunction(Env.get()).Function, global.ToFunction(Env.get()).Function);

    FcSeen seen;
    GPtr<GASObject> f = Recorder(&seen);
    EXPECT_STREQ(CallMethodOf(f.GetPtr(), "toString", {}).ToString(Env.get()).ToCStr(), "[type Function]");
    EXPECT_STREQ(Native(&GASFunctionProto::ToString, nullptr, {}).ToString(Env.get()).ToCStr(), "[type Function]");
    const GASValue self = CallMethodOf(f.GetPtr(), "valueOf", {});
    ASSERT_TRUE(self.IsFunction());
    EXPECT_EQ(self.ToFunction(Env.get()).Function, static_cast<GASFunctionObject*>(f.GetPtr()));
    EXPECT_TRUE(Native(&GASFunctionProto::ValueOf, nullptr, {}).IsNull());
    EXPECT_EQ(seen.Calls, 0);
}

TEST_F(FunctionClassTest, NewFunctionMakesAnUnlinkedEmptyFunctionObject)
{
    GASValue ctorValue;
    ASSERT_TRUE(GC->GetGlobal()->GetMemberRaw(Env->GetSC(), N("Function"), &ctorValue));
    GASFunctionObject* ctor = ctorValue.ToFunction(Env.get()).Function;
    ASSERT_NE(ctor, nullptr);
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env.get()));
    ASSERT_NE(made.GetPtr(), nullptr);
    EXPECT_EQ(made->GetObjectType(), GASObjectInterface::Object_Function);
    EXPECT_TRUE(static_cast<GASFunctionObject*>(made.GetPtr())->IsNull());
    EXPECT_EQ(made->Get__proto__(), nullptr);
}
