// new with its makers and prototypes, new Object of every kind of value,
// extends with super, instanceof and cast, implements, and for-in over a
// clip, run as compiled code.

#include <algorithm>

#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/script/as_super_object.h"
#include "tests/movieplayer/script/script_ops_fixture.h"

namespace {

using namespace sops;
using W = ActionWriter;

// An object of a built-in type, as a class's native maker makes it.
class ObjOpsTyped : public GASObject {
public:
    ObjOpsTyped(GASEnvironment* env, ObjectType type) : GASObject(env), Type(type) {}
    ObjectType GetObjectType() const override { return Type; }
    ObjectType Type;
};

// A constructor whose maker makes typed objects; its body stores its first
// argument as "value" and notes that it ran.
class ObjOpsTypedCtor : public GASHostFunctionObject {
public:
    ObjOpsTypedCtor(GASObjectInterface::ObjectType type, std::function<void(const GASFnCall&)> body,
                    GASRefCountCollector* collector)
        : GASHostFunctionObject(std::move(body), collector), Type(type)
    {
    }
    GASObject* CreateNewObject(GASEnvironment* env) override { return new ObjOpsTyped(env, Type); }
    GASObjectInterface::ObjectType Type;
};

class ObjectOpsTest : public ScriptOpsTest {
protected:
    // A class: its constructor, with a prototype of its own, as a global.
    GASFunctionObject* Class(const char* name, GASFunctionObject* ctor)
    {
        auto proto = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
        ctor->SetMemberRaw(Env->GetSC(), S("prototype"), GASValue(proto.GetPtr()));
        proto->SetMemberRaw(Env->GetSC(), S("constructor"), GASValue(GASFunctionRef(ctor)),
                            GASPropFlags::PropFlag_DontEnum);
        GC->GetGlobal()->SetMemberRaw(Env->GetSC(), S(name), GASValue(GASFunctionRef(ctor)));
        return ctor;
    }
    GASFunctionObject* TypedClass(const char* name, GASObjectInterface::ObjectType type)
    {
        auto* f = new ObjOpsTypedCtor(
            type,
            [this, name](const GASFnCall& fn) {
                Ran.push_back(name);
                if (fn.ThisPtr && fn.NArgs > 0 && fn.Arg(0)) fn.ThisPtr->SetMember(fn.Env, S("value"), *fn.Arg(0));
            },
            &Collector);
        Held.push_back(GPtr<GASObject>::Adopt(f));
        return Class(name, f);
    }
    GASValue Var(const char* name) { return Env->Vars[name]; }
    GASObject* Proto(GASFunctionObject* f) { return f->GetPrototype(Env->GetSC()); }

    std::vector<std::string> Ran;
};

TEST_F(ObjectOpsTest, NewObjectOfAValueWrapsPrimitivesAndReturnsObjects)
{
    TypedClass("Boolean", GASObjectInterface::Object_Boolean);
    TypedClass("Number", GASObjectInterface::Object_Number);
    TypedClass("String", GASObjectInterface::Object_String);
    GASObject* o = NewObject();
    Env->Vars["o"] = GASValue(o);
    struct Case {
        const char* Name;
        std::vector<PushItem> Args;  // pushed last first
        bool FromVariable;
        GASObjectInterface::ObjectType Type;
        const char* Value;  // the wrapper's "value"; null: none
    };
    const std::vector<Case> cases = {
        {"true", {PushItem::Bool(true)}, false, GASObjectInterface::Object_Boolean, "true"},
        {"5", {Int(5)}, false, GASObjectInterface::Object_Number, "5"},
        {"2.5", {PushItem::Double(2.5)}, false, GASObjectInterface::Object_Number, "2.5"},
        {"abc", {Str("abc")}, false, GASObjectInterface::Object_String, "abc"},
        {"undefined", {PushItem::Undefined()}, false, GASObjectInterface::Object_Object, nullptr},
        {"null", {PushItem::Null()}, false, GASObjectInterface::Object_Object, nullptr},
        {"no argument", {}, false, GASObjectInterface::Object_Object, nullptr},
        {"o", {Str("o")}, true, GASObjectInterface::Object_Object, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Ran.clear();
        W w;
        w.PushString("r");
        if (!c.Args.empty()) w.Push(c.Args);
        if (c.FromVariable) w.Op(GASAction::GetVariable);
        w.Push({Int(int(c.Args.size())), Str("Object")});
        w.Op(GASAction::NewObject);  // NewObject
        w.Op(GASAction::SetVariable);
        Run(w);
        GASObject* made = Var("r").ToObject(Env.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetObjectType(), c.Type);
        if (c.FromVariable) {
            EXPECT_EQ(made, o);
            EXPECT_TRUE(Ran.empty());
        } else if (c.Value) {
            GASValue v;
            ASSERT_TRUE(made->GetMember(Env.get(), S("value"), &v));
            EXPECT_EQ(Bytes(v.ToString(Env.get())), c.Value);
            EXPECT_EQ(Ran.size(), 1u);
        } else {
            EXPECT_EQ(made->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Object));
        }
        EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    }
    // Outside the script, the same through PrimitiveToTempObject.
    GASValue wrapped = Env->PrimitiveToTempObject(GASValue(true));
    ASSERT_NE(wrapped.ToObject(Env.get()), nullptr);
    EXPECT_EQ(wrapped.ToObject(Env.get())->GetObjectType(), GASObjectInterface::Object_Boolean);
    EXPECT_TRUE(Env->PrimitiveToTempObject(GASValue()).IsUndefined());
    EXPECT_EQ(Env->GetTopIndex(), -1);
}

TEST_F(ObjectOpsTest, APrimitivesMethodRunsOnAFreshWrapper)
{
    GASFunctionObject* string = TypedClass("String", GASObjectInterface::Object_String);
    std::vector<GASObjectInterface::ObjectType> selves;
    Proto(string)->SetMember(Env.get(), S("shout"), GASValue(GASFunctionRef(HostFn([&](const GASFnCall& fn) {
        selves.push_back(fn.ThisPtr ? fn.ThisPtr->GetObjectType() : GASObjectInterface::Object_Unknown);
        GASValue v;
        if (fn.ThisPtr) fn.ThisPtr->GetMember(fn.Env, S("value"), &v);
        fn.Result->SetString(S((Bytes(v.ToString(fn.Env)) + "!").c_str()));
    }))));
    W w;
    for (int i = 0; i < 2; ++i) {
        w.Push({Int(0), Str("abc"), Str("shout")});
        w.Op(GASAction::CallMethod);
        w.Op(GASAction::Trace);
    }
    EXPECT_EQ(Run(w), (std::vector<std::string>{"abc!", "abc!"}));
    EXPECT_EQ(selves, (std::vector<GASObjectInterface::ObjectType>(2, GASObjectInterface::Object_String)));
    EXPECT_EQ(Env->GetTopIndex(), -1);
}

TEST_F(ObjectOpsTest, APrototypesConstructorLendsItsMakerWhileTheClassBodyRuns)
{
    GASFunctionObject* a = TypedClass("A", GASObjectInterface::Object_Date);
    GASFunctionObject* b = Class("B", HostFn([this](const GASFnCall& fn) {
        Ran.push_back("B");
        EXPECT_EQ(fn.ThisPtr->GetObjectType(), GASObjectInterface::Object_Date);
    }));
    Proto(b)->SetMemberRaw(Env->GetSC(), S("constructor"), GASValue(GASFunctionRef(a)));
    W w;
    w.PushString("r");
    w.Push({Int(0), Str("B")});
    w.Op(GASAction::NewObject);
    w.Op(GASAction::SetVariable);
    Run(w);
    GASObject* made = Var("r").ToObject(Env.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetObjectType(), GASObjectInterface::Object_Date);
    EXPECT_EQ(made->Get__proto__(), Proto(b));
    EXPECT_EQ(Ran, (std::vector<std::string>{"B"}));
    // "__constructor__" is the class itself, hidden.
    GASMember ctor;
    ASSERT_TRUE(made->FindMember(Env->GetSC(), S("__constructor__"), &ctor));
    EXPECT_EQ(ctor.Value.ToFunction(Env.get()).Function, b);
    EXPECT_TRUE(ctor.Flags.IsDontEnum());
    EXPECT_TRUE(ctor.Flags.IsDontDelete());
}

TEST_F(ObjectOpsTest, AMakerThatMakesNothingIsLoggedWithBothClassNames)
{
    // A native function has no instances of its own.
    auto* maker = new GASCFunctionObject([](const GASFnCall&) {}, &Collector);
    Held.push_back(GPtr<GASObject>::Adopt(maker));
    GC->GetGlobal()->SetMemberRaw(Env->GetSC(), S("Maker"), GASValue(GASFunctionRef(maker)));
    GASFunctionObject* klass = Class("Klass", HostFn([this](const GASFnCall&) { Ran.push_back("Klass"); }));
    Proto(klass)->SetMemberRaw(Env->GetSC(), S("constructor"), GASValue(GASFunctionRef(maker)));
    W w;
    w.PushString("r");
    w.Push({Int(0), Str("Klass")});
    w.Op(GASAction::NewObject);
    w.Op(GASAction::SetVariable);
    Run(w);
    EXPECT_TRUE(Var("r").IsUndefined());
    EXPECT_TRUE(Ran.empty());
    EXPECT_EQ(Lines(GMvLog::Log_ScriptError),
              (std::vector<std::string>{"Error: Maker::CreateNewObject returned NULL during creation of Klass class "
                                        "instance."}));
    // By name: a member that is no function gives nothing, silently.
    GC->GetGlobal()->SetMemberRaw(Env->GetSC(), S("NotAClass"), GASValue(3));
    Log->Lines.clear();
    EXPECT_EQ(Env->OperatorNew(GC->GetGlobal(), S("NotAClass"), 0, -1).GetPtr(), nullptr);
    EXPECT_EQ(Env->OperatorNew(GC->GetGlobal(), S("Missing"), 0, -1).GetPtr(), nullptr);
    EXPECT_TRUE(Log->Lines.empty());
}

// Base = function (a) { trace("base " + a); this.fromBase = a }
// Sub = function (a) { super(a); trace("sub") }
// Sub extends Base; r = new Sub("x")
void ObjOpsDefineClasses(W& w)
{
    DefineVar(w, "Base", {"a"}, [](W& w) {
        w.PushString("base ");
        w.PushString("a");
        w.Op(GASAction::GetVariable);
        w.Op(GASAction::Add2);
        w.Op(GASAction::Trace);
        w.Push({Str("this")});
        w.Op(GASAction::GetVariable);
        w.Push({Str("fromBase"), Str("a")});
        w.Op(GASAction::GetVariable);
        w.Op(GASAction::SetMember);
    });
    // (A DefineFunction2 body: its call makes "super" a local up front.)
    w.PushString("Sub");
    const W::Label end = w.NewLabel();
    w.DefineFunction2("", 0, 0, {{0, "a"}}, end);
    w.PushString("a");
    w.Op(GASAction::GetVariable);
    w.Push({Int(1), Str("super")});
    w.Op(GASAction::CallFunction);
    w.Op(GASAction::Pop);
    w.TraceString("sub");
    w.Bind(end);
    w.Op(GASAction::SetVariable);
    w.PushString("Sub");
    w.Op(GASAction::GetVariable);
    w.PushString("Base");
    w.Op(GASAction::GetVariable);
    w.Op(GASAction::Extends);  // Extends
}

TEST_F(ObjectOpsTest, ExtendsChainsThePrototypesAndSuperReachesTheBase)
{
    W w;
    ObjOpsDefineClasses(w);
    w.PushString("r");
    w.Push({Str("x"), Int(1), Str("Sub")});
    w.Op(GASAction::NewObject);
    w.Op(GASAction::SetVariable);
    w.PushString("r");
    w.Op(GASAction::GetVariable);
    w.PushString("fromBase");
    w.Op(GASAction::GetMember);
    w.Op(GASAction::Trace);
    EXPECT_EQ(Run(w), (std::vector<std::string>{"base x", "sub", "x"}));
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());

    GASFunctionObject* base = Var("Base").ToFunction(Env.get()).Function;
    GASFunctionObject* sub = Var("Sub").ToFunction(Env.get()).Function;
    ASSERT_TRUE(base && sub);
    GASObject* subProto = Proto(sub);
    ASSERT_NE(subProto, nullptr);
    EXPECT_EQ(subProto->Get__proto__(), Proto(base));
    GASMember superCtor;
    ASSERT_TRUE(subProto->FindMember(Env->GetSC(), S("__constructor__"), &superCtor));
    EXPECT_EQ(superCtor.Value.ToFunction(Env.get()).Function, base);
    EXPECT_EQ(superCtor.Flags.GetFlags(), 0x03);
    GASObject* r = Var("r").ToObject(Env.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Get__proto__(), subProto);

    // Wrong kinds pop both and change nothing.
    W bad;
    bad.Push({Str("kept"), Int(1), Int(2)});
    bad.Op(GASAction::Extends);
    bad.Op(GASAction::Trace);
    EXPECT_EQ(Run(bad), (std::vector<std::string>{"kept"}));
}

// Base = function () { this.a = 1 }; Sub = function () { super(); this.b = 2 },
// both DefineFunction2 bodies with this in r1 and super in r2; Sub extends
// Base, and r3 = new Sub().
void ObjOpsNewOfPreloadedSuperClasses(W& w)
{
    for (const char* name : {"Base", "Sub"}) {
        w.PushString(name);
        const W::Label end = w.NewLabel();
        w.DefineFunction2("", 3, 0x11, {}, end);
        if (std::string(name) == "Sub") {
            w.Push({Int(0), Reg(2), PushItem::Undefined()});
            w.Op(GASAction::CallMethod);
            w.Op(GASAction::Pop);
        }
        w.Push({Reg(1), Str(std::string(name) == "Sub" ? "b" : "a"), Int(std::string(name) == "Sub" ? 2 : 1)});
        w.Op(GASAction::SetMember);
        w.Bind(end);
        w.Op(GASAction::SetVariable);
    }
    w.Push({Str("Sub")});
    w.Op(GASAction::GetVariable);
    w.Push({Str("Base")});
    w.Op(GASAction::GetVariable);
    w.Op(GASAction::Extends);
    w.Push({Int(0), Str("Sub")});
    w.Op(GASAction::NewObject);
    w.Record(GASAction::StoreRegister, {3});
    w.Op(GASAction::Pop);
}

TEST_F(ObjectOpsTest, PreloadedSuperCallsTheBaseThroughCallMethod)
{
    W w;
    ObjOpsNewOfPreloadedSuperClasses(w);
    for (const char* member : {"a", "b"}) {
        w.Push({Reg(3), Str(member)});
        w.Op(GASAction::GetMember);
        w.Op(GASAction::Trace);
    }
    EXPECT_EQ(Run(w), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    Env->GlobalRegisters[3].SetUndefined();
}

// The "constructor" that the prototypes of byte-code classes answer picks
// the maker of new: stored on the base class's prototype (past the
// subclass prototype's placeholder) or on the class's own, a stored value
// that is no function (the class itself then makes a plain object), or the
// link of a class prototype to its native class.
TEST_F(ObjectOpsTest, TheConstructorClassPrototypesAnswerPicksTheMaker)
{
    W w;
    ObjOpsNewOfPreloadedSuperClasses(w);
    Run(w);
    GASStringContext* sc = Env->GetSC();
    GASFunctionObject* sub = Var("Sub").ToFunction(Env.get()).Function;
    GASFunctionObject* base = Var("Base").ToFunction(Env.get()).Function;
    ASSERT_TRUE(sub && base);
    GASFunctionObject* typed = TypedClass("Typed", GASObjectInterface::Object_Date);
    // A prototype linked to Typed, its "constructor" the placeholder.
    auto linked = GPtr<GASObject>::Adopt(new GASObjectProto(sc, GC->GetPrototype(GASGlobalContext::Class_Object),
                                                            GASFunctionRef(typed)));
    const GASValue unset = GASValue::Unset();
    struct Case {
        const char* What;
        GASObject* Holder;       // where "constructor" is set (null: left alone)
        const GASValue* Stored;  // the value set
        GASObject* SubBase;      // what Sub's prototype is linked to
        GASObjectInterface::ObjectType Made;
    };
    const GASValue typedValue(GASFunctionRef{typed}), five(5);
    const Case cases[] = {
        {"the base class", nullptr, nullptr, Proto(base), GASObjectInterface::Object_Object},
        {"native on the base", Proto(base), &typedValue, Proto(base), GASObjectInterface::Object_Date},
        {"no function on the class", Proto(sub), &five, Proto(base), GASObjectInterface::Object_Object},
        {"native on the class", Proto(sub), &typedValue, Proto(base), GASObjectInterface::Object_Date},
        {"a native class's link", Proto(sub), &unset, linked.GetPtr(), GASObjectInterface::Object_Date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Holder) c.Holder->SetMemberRaw(sc, S("constructor"), *c.Stored);
        Proto(sub)->Set__proto__(sc, c.SubBase);
        W again;
        again.Push({Int(0), Str("Sub")});
        again.Op(GASAction::NewObject);
        again.Record(GASAction::StoreRegister, {3});
        again.Op(GASAction::Pop);
        Run(again);
        GASObject* made = Env->GlobalRegisters[3].ToObject(Env.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetObjectType(), c.Made);
        EXPECT_EQ(made->Get__proto__(), Proto(sub));
        EXPECT_EQ(made->Get__constructor__(sc).Function, sub);
        GASValue b;
        ASSERT_TRUE(made->GetMemberRaw(sc, S("b"), &b));
        EXPECT_EQ(b.ToInt32(Env.get()), 2);
    }
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    Env->GlobalRegisters[3].SetUndefined();
}

// Three classes, each constructor calling the one above through a
// preloaded super, compiled with "arguments" made or suppressed (this and
// super then live in registers only), give the same instances: a method
// reached through super runs on the instance, and a super the constructor
// keeps stands for its own instance one level up.
// A = function () { this.a = 1 }; A.prototype.m = function () { return this.a + 10 }
// B = function () { super(); this.b = 2 }
// C = function (keep) { super(); this.c = 3; this.m2 = super.m(); if (keep) this.s = super }
// B extends A; C extends B; x = new C(1); y = new C(0)
TEST_F(ObjectOpsTest, ThreeLevelsOfPreloadedSuperGiveTheSameInstancesWithOrWithoutArguments)
{
    struct Case {
        const char* What;
        uint16_t BaseFlags;  // A and m: this preloaded
        uint16_t SubFlags;   // B and C: this and super preloaded
    };
    const Case cases[] = {
        {"arguments made", 0x01, 0x11},
        // Suppressed arguments and (A, m) super: nothing by name.
        {"registers only", 0x29, 0x19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        W w;
        W::Label end = w.NewLabel();
        w.PushString("A");
        w.DefineFunction2("", 2, c.BaseFlags, {}, end);
        w.Push({Reg(1), Str("a"), Int(1)});
        w.Op(GASAction::SetMember);
        w.Bind(end);
        w.Op(GASAction::SetVariable);
        w.Push({Str("A")});
        w.Op(GASAction::GetVariable);
        w.Push({Str("prototype")});
        w.Op(GASAction::GetMember);
        w.Push({Str("m")});
        end = w.NewLabel();
        w.DefineFunction2("", 2, c.BaseFlags, {}, end);
        w.Push({Reg(1), Str("a")});
        w.Op(GASAction::GetMember);
        w.Push({Int(10)});
        w.Op(GASAction::Add2);
        w.Op(GASAction::Return);
        w.Bind(end);
        w.Op(GASAction::SetMember);
        for (const char* name : {"B", "C"}) {
            const bool isC = std::string(name) == "C";
            w.PushString(name);
            end = w.NewLabel();
            const std::vector<W::Param2> params =
                isC ? std::vector<W::Param2>{{3, "keep"}} : std::vector<W::Param2>{};
            w.DefineFunction2("", isC ? 4 : 3, c.SubFlags, params, end);
            w.Push({Int(0), Reg(2), PushItem::Undefined()});
            w.Op(GASAction::CallMethod);
            w.Op(GASAction::Pop);
            w.Push({Reg(1), Str(isC ? "c" : "b"), Int(isC ? 3 : 2)});
            w.Op(GASAction::SetMember);
            if (isC) {
                w.Push({Reg(1), Str("m2"), Int(0), Reg(2), Str("m")});
                w.Op(GASAction::CallMethod);
                w.Op(GASAction::SetMember);
                const W::Label skip = w.NewLabel();
                w.Push({Reg(3)});
                w.Op(GASAction::Not);
                w.If(skip);
                w.Push({Reg(1), Str("s"), Reg(2)});
                w.Op(GASAction::SetMember);
                w.Bind(skip);
            }
            w.Bind(end);
            w.Op(GASAction::SetVariable);
        }
        for (const auto& [sub, base] : {std::pair{"B", "A"}, std::pair{"C", "B"}}) {
            w.Push({Str(sub)});
            w.Op(GASAction::GetVariable);
            w.Push({Str(base)});
            w.Op(GASAction::GetVariable);
            w.Op(GASAction::Extends);
        }
        for (const auto& [name, keep] : {std::pair{"x", 1}, std::pair{"y", 0}}) {
            w.PushString(name);
            w.Push({Int(keep), Int(1), Str("C")});
            w.Op(GASAction::NewObject);
            w.Op(GASAction::SetVariable);
            for (const char* member : {"a", "b", "c", "m2"}) {
                w.PushString(name);
                w.Op(GASAction::GetVariable);
                w.PushString(member);
                w.Op(GASAction::GetMember);
                w.Op(GASAction::Trace);
            }
        }
        EXPECT_EQ(Run(w), (std::vector<std::string>{"1", "2", "3", "11", "1", "2", "3", "11"}));
        EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());

        GASStringContext* sc = Env->GetSC();
        GASFunctionObject* b = Var("B").ToFunction(Env.get()).Function;
        GASFunctionObject* cls = Var("C").ToFunction(Env.get()).Function;
        ASSERT_TRUE(b && cls);
        GASObject* x = Var("x").ToObject(Env.get());
        GASObject* y = Var("y").ToObject(Env.get());
        ASSERT_TRUE(x && y);
        EXPECT_NE(x, y);
        EXPECT_EQ(x->Get__proto__(), Proto(cls));
        EXPECT_EQ(Proto(cls)->Get__proto__(), Proto(b));
        GASValue v;
        EXPECT_FALSE(y->GetMemberRaw(sc, S("s"), &v));
        ASSERT_TRUE(x->GetMemberRaw(sc, S("s"), &v));
        GASObject* super = v.ToObject(Env.get());
        ASSERT_TRUE(super && super->IsSuper());
        auto* so = static_cast<GASSuperObject*>(super);
        EXPECT_EQ(so->GetSavedThis(), static_cast<GASObjectInterface*>(x));
        // Back on B's prototype after super.m() moved it up for the call.
        EXPECT_EQ(so->GetSuperProto(), Proto(b));
        EXPECT_EQ(so->ConstructorAtCall(Env.get()).Function, b);
        // The instances go with their variables, the kept super with x.
        for (const char* name : {"x", "y"}) GC->GetGlobal()->DeleteMember(sc, S(name));
        Collector.Collect();
    }
}

// A super object that a constructor keeps past its call stays its own,
// standing for the instance it was made for, while the ones nobody kept
// are taken again by later calls.
TEST_F(ObjectOpsTest, AKeptSuperStaysWithItsInstanceWhileOthersAreReused)
{
    W w;
    // Base = Other = function () { this.a = 1 }
    W::Label end;
    for (const char* name : {"Base", "Other"}) {
        w.PushString(name);
        end = w.NewLabel();
        w.DefineFunction2("", 2, 0x01, {}, end);
        w.Push({Reg(1), Str("a"), Int(1)});
        w.Op(GASAction::SetMember);
        w.Bind(end);
        w.Op(GASAction::SetVariable);
    }
    // Sub = function (keep) { super(); this.b = 2; if (keep) this.s = super }
    w.PushString("Sub");
    end = w.NewLabel();
    w.DefineFunction2("", 4, 0x11, {{3, "keep"}}, end);
    w.Push({Int(0), Reg(2), PushItem::Undefined()});
    w.Op(GASAction::CallMethod);
    w.Op(GASAction::Pop);
    w.Push({Reg(1), Str("b"), Int(2)});
    w.Op(GASAction::SetMember);
    w.Push({Reg(3)});
    w.Op(GASAction::Not);  // Not
    w.If(end);
    w.Push({Reg(1), Str("s"), Reg(2)});
    w.Op(GASAction::SetMember);
    w.Bind(end);
    w.Op(GASAction::SetVariable);
    // Sub extends Base; later (a super of Base then waiting to be reused)
    // Sub extends Other.
    struct Made {
        const char* Name;
        int Keep;
        const char* Base;
    };
    const std::vector<Made> news = {{"first", 0, "Base"}, {"kept1", 1, "Base"}, {"kept2", 1, "Base"},
                                    {"last", 0, "Base"},  {"kept3", 1, "Base"}, {"again", 0, "Base"},
                                    {"kept4", 1, "Other"}};
    const char* extended = "";
    for (const Made& m : news) {
        if (std::string(m.Base) != extended) {
            w.Push({Str("Sub")});
            w.Op(GASAction::GetVariable);
            w.Push({Str(m.Base)});
            w.Op(GASAction::GetVariable);
            w.Op(GASAction::Extends);
            extended = m.Base;
        }
        w.PushString(m.Name);
        w.Push({Int(m.Keep), Int(1), Str("Sub")});
        w.Op(GASAction::NewObject);
        w.Op(GASAction::SetVariable);
    }
    Run(w);
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    GASStringContext* sc = Env->GetSC();
    std::vector<GASObject*> supers;
    for (const Made& m : news) {
        const char* name = m.Name;
        SCOPED_TRACE(name);
        GASFunctionObject* base = Var(m.Base).ToFunction(Env.get()).Function;
        ASSERT_NE(base, nullptr);
        GASObject* made = Var(name).ToObject(Env.get());
        ASSERT_NE(made, nullptr);
        GASValue v;
        ASSERT_TRUE(made->GetMemberRaw(sc, S("a"), &v));
        EXPECT_EQ(v.ToInt32(Env.get()), 1);
        ASSERT_TRUE(made->GetMemberRaw(sc, S("b"), &v));
        EXPECT_EQ(v.ToInt32(Env.get()), 2);
        // Still hidden and not deletable after the constructors ran.
        EXPECT_FALSE(made->DeleteMember(sc, S("__constructor__")));
        GASMember ctor;
        ASSERT_TRUE(made->FindMember(sc, S("__constructor__"), &ctor));
        EXPECT_EQ(ctor.Flags.GetFlags(), 0x03);
        if (std::string(name).rfind("kept", 0) != 0) {
            EXPECT_FALSE(made->GetMemberRaw(sc, S("s"), &v));
            continue;
        }
        ASSERT_TRUE(made->GetMemberRaw(sc, S("s"), &v));
        GASObject* super = v.ToObject(Env.get());
        ASSERT_TRUE(super && super->IsSuper());
        auto* so = static_cast<GASSuperObject*>(super);
        EXPECT_EQ(so->GetSavedThis(), static_cast<GASObjectInterface*>(made));
        EXPECT_EQ(so->GetSuperProto(), Proto(base));
        EXPECT_EQ(so->Get__proto__(), Proto(base));
        EXPECT_EQ(so->ConstructorAtCall(Env.get()).Function, base);
        // Held by the member and v alone: the call through it let go of its
        // count.
        EXPECT_EQ(super->GetRefCount(), 2u);
        EXPECT_EQ(std::count(supers.begin(), supers.end(), super), 0);
        supers.push_back(super);
    }
}

// Every own member with its flags, hidden ones included, in slot order.
class ObjOpsRows : public GASObjectInterface::MemberVisitor {
public:
    void Visit(const GASString& name, const GASValue&, uint8_t flags) override
    {
        Rows.push_back(Bytes(name) + "/" + std::to_string(flags));
    }
    std::vector<std::string> Rows;
};

TEST_F(ObjectOpsTest, AnInstanceOfAScriptClassIsShapedAsAPlainObjectLinkedByHand)
{
    W w;
    ObjOpsNewOfPreloadedSuperClasses(w);
    Run(w);
    EXPECT_TRUE(Lines(GMvLog::Log_ScriptError).empty());
    GASStringContext* sc = Env->GetSC();
    GASFunctionObject* sub = Var("Sub").ToFunction(Env.get()).Function;
    GASFunctionObject* base = Var("Base").ToFunction(Env.get()).Function;
    ASSERT_TRUE(sub && base);
    GASObject* made = Env->GlobalRegisters[3].ToObject(Env.get());
    ASSERT_NE(made, nullptr);

    // The reference: the plain object a native maker makes, relinked and
    // given the same members the way the constructors give them.
    auto ref = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    ref->Set__proto__(sc, Proto(sub));
    ref->Set__constructor__(sc, GASFunctionRef(sub));
    // Only in version 6 does new give the instance its own constructor.
    const bool ownConstructor = Env->GetVersion() == 6;
    if (ownConstructor)
        ref->SetMemberRaw(sc, S("constructor"), GASValue(GASFunctionRef(sub)), GASPropFlags::PropFlag_DontEnum);
    ref->SetMember(Env.get(), S("a"), GASValue(1));
    ref->SetMember(Env.get(), S("b"), GASValue(2));

    const unsigned all = GASObjectInterface::VisitMember_DontEnum | GASObjectInterface::VisitMember_NamesOnly;
    ObjOpsRows got, expected;
    made->VisitMembers(sc, &got, all);
    ref->VisitMembers(sc, &expected, all);
    EXPECT_EQ(got.Rows, expected.Rows);
    EXPECT_EQ(got.Rows.size(), ownConstructor ? 5u : 4u);

    EXPECT_EQ(made->Get__proto__(), Proto(sub));
    EXPECT_EQ(made->GetRefCount(), 1u);  // the register's reference only
    GASValue link;
    ASSERT_TRUE(made->GetMemberRaw(sc, S("__proto__"), &link));
    EXPECT_EQ(link.ToObject(Env.get()), Proto(sub));
    EXPECT_EQ(made->Get__constructor__(sc).Function, sub);
    EXPECT_TRUE(made->InstanceOf(Env.get(), Proto(base), false));
    // Assigning the link relinks the instance and keeps the placeholder.
    made->SetMember(Env.get(), S("__proto__"), GASValue(Proto(base)));
    EXPECT_EQ(made->Get__proto__(), Proto(base));
    ObjOpsRows relinked;
    made->VisitMembers(sc, &relinked, all);
    EXPECT_EQ(relinked.Rows, got.Rows);
    Env->GlobalRegisters[3].SetUndefined();
}

// The constructor an instance of a script class holds is among its
// collected children: a cycle through it (the class's prototype holding the
// instance) is found and freed once nothing else holds it.
TEST_F(ObjectOpsTest, ACycleThroughAnInstancesConstructorIsCollected)
{
    W w;
    ObjOpsNewOfPreloadedSuperClasses(w);
    Run(w);
    GASStringContext* sc = Env->GetSC();
    GASFunctionObject* sub = Var("Sub").ToFunction(Env.get()).Function;
    GASObject* made = Env->GlobalRegisters[3].ToObject(Env.get());
    ASSERT_TRUE(sub && made);
    Proto(sub)->SetMemberRaw(sc, S("instance"), GASValue(made));
    Env->GlobalRegisters[3].SetUndefined();
    Env->Vars.erase("Sub");
    GRefCountCollectorCore::Stats stats;
    Collector.Collect(&stats);
    // The instance, the class and its prototype at least.
    EXPECT_GE(stats.ObjectsFreed, 3u);
    // The base class stays with its variable, whole.
    GASFunctionObject* base = Var("Base").ToFunction(Env.get()).Function;
    ASSERT_NE(base, nullptr);
    EXPECT_NE(Proto(base), nullptr);
}

TEST_F(ObjectOpsTest, InstanceOfAndCastFollowThePrototypeChain)
{
    W setup;
    ObjOpsDefineClasses(setup);
    setup.PushString("r");
    setup.Push({Str("x"), Int(1), Str("Sub")});
    setup.Op(GASAction::NewObject);
    setup.Op(GASAction::SetVariable);
    Run(setup);
    auto* noProto = new GASCFunctionObject([](const GASFnCall&) {}, &Collector);
    Held.push_back(GPtr<GASObject>::Adopt(noProto));
    Env->Vars["NoProto"] = GASValue(GASFunctionRef(noProto));
    Env->Vars["plain"] = GASValue(NewObject());
    Env->Vars["num"] = GASValue(3);

    struct Case {
        const char* Object;
        const char* Ctor;
        bool Is;
    };
    const std::vector<Case> cases = {
        {"r", "Sub", true},        {"r", "Base", true},        {"plain", "Sub", false},
        {"plain", "NoProto", false}, {"r", "num", false},      {"num", "Base", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Object) + " " + c.Ctor);
        W w;
        // instanceof: T0 the constructor, T1 the object.
        w.PushString(c.Object);
        w.Op(GASAction::GetVariable);
        w.PushString(c.Ctor);
        w.Op(GASAction::GetVariable);
        w.Op(GASAction::InstanceOf);
        w.Op(GASAction::Trace);
        // cast: T0 the object, T1 the constructor.
        w.PushString("cast");
        w.PushString(c.Ctor);
        w.Op(GASAction::GetVariable);
        w.PushString(c.Object);
        w.Op(GASAction::GetVariable);
        w.Op(GASAction::CastOp);
        w.Op(GASAction::SetVariable);
        EXPECT_EQ(Run(w), (std::vector<std::string>{c.Is ? "true" : "false"}));
        if (c.Is)
            EXPECT_EQ(Var("cast").ToObject(Env.get()), Var(c.Object).ToObject(Env.get()));
        else
            EXPECT_TRUE(Var("cast").IsNull());
    }
}

TEST_F(ObjectOpsTest, ImplementsRegistersInterfacesInStackOrderForInstanceOf)
{
    W w;
    for (const char* name : {"C", "I0", "I1", "Other"}) DefineVar(w, name, {}, [](W&) {});
    w.PushString("kept");
    // implements: T0 the class, T1 the count, then interface 0, 1.
    for (const char* name : {"I1", "I0"}) {
        w.PushString(name);
        w.Op(GASAction::GetVariable);
    }
    w.Push({Int(2), Str("C")});
    w.Op(GASAction::GetVariable);
    w.Op(GASAction::ImplementsOp);
    w.Op(GASAction::Trace);
    w.PushString("r");
    w.Push({Int(0), Str("C")});
    w.Op(GASAction::NewObject);
    w.Op(GASAction::SetVariable);
    for (const char* name : {"I0", "I1", "Other"}) {
        w.PushString("r");
        w.Op(GASAction::GetVariable);
        w.PushString(name);
        w.Op(GASAction::GetVariable);
        w.Op(GASAction::InstanceOf);
        w.Op(GASAction::Trace);
    }
    EXPECT_EQ(Run(w), (std::vector<std::string>{"kept", "true", "true", "false"}));
    auto* proto = dynamic_cast<GASPrototypeBase*>(Proto(Var("C").ToFunction(Env.get()).Function));
    ASSERT_NE(proto, nullptr);
    ASSERT_EQ(proto->GetInterfaceCount(), 2);
    EXPECT_EQ(proto->GetInterface(0), Proto(Var("I0").ToFunction(Env.get()).Function));
    EXPECT_EQ(proto->GetInterface(1), Proto(Var("I1").ToFunction(Env.get()).Function));
}

// for (n in <value>) trace(n), with the loop compiled code uses: the names
// come off the stack until the null that Enumerate pushed first.
void ObjOpsForIn(W& w, uint8_t code, const std::string& pushed, bool getVariable)
{
    w.PushString(pushed);
    if (getVariable) w.Op(GASAction::GetVariable);
    w.Op(code);
    const W::Label loop = w.Here();
    const W::Label done = w.NewLabel();
    w.Record(GASAction::StoreRegister, {0});  // StoreRegister 0
    w.Push({PushItem::Null()});
    w.Op(GASAction::Equals2);  // Equals2
    w.If(done);
    w.Push({Reg(0)});
    w.Op(GASAction::Trace);
    w.Jump(loop);
    w.Bind(done);
}

class ObjOpsNames : public GASObjectInterface::MemberVisitor {
public:
    void Visit(const GASString& name, const GASValue&, uint8_t) override { Names.push_back(Bytes(name)); }
    std::vector<std::string> Names;
};

TEST_F(ObjectOpsTest, ForInOverAClipListsChildrenAndEnumerableMembersInReverse)
{
    ScriptOpsClip* clip = NewClip(nullptr, "clip");
    NewClip(clip, "box", 1);
    NewClip(clip, "shared", 2);
    GASStringContext* sc = Env->GetSC();
    auto proto = GPtr<GASObject>::Adopt(new GASObject(Env.get()));
    proto->SetMember(Env.get(), S("inherited"), GASValue(1));
    proto->SetMember(Env.get(), S("own"), GASValue(2));
    proto->SetMemberRaw(sc, S("secret"), GASValue(3), GASPropFlags::PropFlag_DontEnum);
    clip->Members->Set__proto__(sc, proto.GetPtr());
    clip->Members->SetMember(Env.get(), S("own"), GASValue(4));
    clip->Members->SetMember(Env.get(), S("mine"), GASValue(5));
    clip->Members->SetMemberRaw(sc, S("hiddenOwn"), GASValue(6), GASPropFlags::PropFlag_DontEnum);
    Env->Vars["clipvar"] = GASValue(static_cast<GMvASCharacter*>(clip));

    // The reference: the visiting order, each name where it is first
    // visited, read back to front.
    ObjOpsNames visited;
    clip->VisitMembers(sc, &visited,
                       GASObjectInterface::VisitMember_Prototype | GASObjectInterface::VisitMember_ChildClips |
                           GASObjectInterface::VisitMember_NamesOnly);
    EXPECT_EQ(std::count(visited.Names.begin(), visited.Names.end(), "own"), 2);
    std::vector<std::string> expected;
    for (const std::string& name : visited.Names)
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
    std::reverse(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "own"), 1);
    for (const char* name : {"box", "shared", "mine", "inherited"})
        EXPECT_EQ(std::count(expected.begin(), expected.end(), name), 1) << name;
    for (const char* name : {"secret", "hiddenOwn"})
        EXPECT_EQ(std::count(expected.begin(), expected.end(), name), 0) << name;
    // Children are visited first, so they come out last.
    EXPECT_EQ(expected[expected.size() - 1], "box");
    EXPECT_EQ(expected[expected.size() - 2], "shared");

    W w2;  // Enumerate2 of the clip value
    w2.PushString("clipvar");
    w2.Op(GASAction::GetVariable);
    {
        const W::Label loop = w2.NewLabel();
        const W::Label done = w2.NewLabel();
        w2.Op(GASAction::Enumerate2);
        w2.Bind(loop);
        w2.Record(GASAction::StoreRegister, {0});
        w2.Push({PushItem::Null()});
        w2.Op(GASAction::Equals2);
        w2.If(done);
        w2.Push({Reg(0)});
        w2.Op(GASAction::Trace);
        w2.Jump(loop);
        w2.Bind(done);
    }
    EXPECT_EQ(Run(w2), expected);

    W byName;  // Enumerate of a variable's name
    ObjOpsForIn(byName, 0x46, "clipvar", false);
    EXPECT_EQ(Run(byName), expected);

    // Nothing to enumerate: only the terminating null.
    for (auto [code, pushed, get] : {std::tuple{uint8_t(0x46), "nosuchvar", false},
                                     std::tuple{uint8_t(0x55), "a string", false},
                                     std::tuple{uint8_t(0x46), "num", false}}) {
        Env->Vars["num"] = GASValue(3);
        W w;
        w.PushString("kept");
        ObjOpsForIn(w, code, pushed, get);
        w.Op(GASAction::Trace);
        EXPECT_EQ(Run(w), (std::vector<std::string>{"kept"})) << pushed;
    }
}

}  // namespace
