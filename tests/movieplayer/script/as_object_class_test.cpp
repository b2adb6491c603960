// The Object class's methods and constructor, and watchpoints on script
// objects: what scripts see through Object.prototype and Object.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/script/as_value.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

using OcHostFn = std::function<void(const GASFnCall&)>;

// An environment that maps characters to their script interfaces.
class OcEnv : public GASEnvironment {
public:
    OcEnv(GASGlobalContext* gc, GMvLog* log, unsigned version) : GASEnvironment(gc, nullptr, nullptr, log, version) {}
    GASObjectInterface* GetCharacterInterface(GMvASCharacter* c) const override
    {
        auto it = Faces.find(c);
        return it == Faces.end() ? nullptr : it->second;
    }
    std::map<GMvASCharacter*, GASObjectInterface*> Faces;
};

// The script object of a character: names its character.
class OcCharacterObject : public GASObject {
public:
    explicit OcCharacterObject(GMvASCharacter* c) : Character(c) {}
    GMvASCharacter* GetASCharacter() override { return Character; }
    GMvASCharacter* Character;
};

// What scripts see of a clip: a character interface (type 2).
class OcClipFace : public GASObject {
public:
    explicit OcClipFace(GMvASCharacter* c) : Character(c) {}
    ObjectType GetObjectType() const override { return Object_Sprite; }
    GMvASCharacter* ToASCharacter() override { return Character; }
    GMvASCharacter* Character;
};

class ObjectClassTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
    }
    void TearDown() override
    {
        for (const GPtr<GASObject>& o : Cleanup) o->DropReferences_GC();
        Cleanup.clear();
        Envs.clear();
        GC.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    OcEnv* Env(unsigned version = 8)
    {
        auto& e = Envs[version];
        if (!e) e = std::make_unique<OcEnv>(GC.get(), Log.GetPtr(), version);
        return e.get();
    }
    GASString N(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GASValue S(const char* text) { return GASValue(N(text)); }
    GPtr<GASObject> Obj() { return GPtr<GASObject>::Adopt(new GASObject(Env())); }
    GPtr<GASObject> Fn(OcHostFn f) { return GPtr<GASObject>::Adopt(new GASHostFunctionObject(std::move(f))); }
    GASValue FnValue(const GPtr<GASObject>& f)
    {
        return GASValue(GASFunctionRef(static_cast<GASFunctionObject*>(f.GetPtr())));
    }
    GASObject* Keep(const GPtr<GASObject>& o)
    {
        Cleanup.push_back(o);
        return o.GetPtr();
    }
    GASObject* ObjectProto() { return GC->GetPrototype(GASGlobalContext::Class_Object); }
    GASFunctionObject* ObjectCtor() { return Env()->GetConstructor(GASBuiltin_Object).Function; }

    // Calls f with this and the arguments, as the interpreter would.
    GASValue Call(GASFunctionObject* f, GASObjectInterface* self, std::vector<GASValue> args, unsigned version = 8)
    {
        OcEnv* env = Env(version);
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result;
        f->Invoke(GASFnCall(&result, self, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
        return result;
    }
    // A method of Object.prototype by name.
    GASValue Method(const char* name, GASObjectInterface* self, std::vector<GASValue> args, unsigned version = 8)
    {
        GASValue m;
        EXPECT_TRUE(ObjectProto()->GetMemberRaw(Env(version)->GetSC(), N(name), &m)) << name;
        GASFunctionObject* f = m.ToFunction(Env(version)).Function;
        if (!f) return GASValue();
        return Call(f, self, std::move(args), version);
    }
    GASValue StaticRegisterClass(std::vector<GASValue> args, unsigned version = 8)
    {
        GASValue m;
        EXPECT_TRUE(ObjectCtor()->GetMemberRaw(Env(version)->GetSC(), N("registerClass"), &m));
        return Call(m.ToFunction(Env(version)).Function, nullptr, std::move(args), version);
    }
    std::string Text(const GASValue& v) { return Bytes(v.ToString(Env())); }
    bool HiddenCtorIsObject(GASObject* o)
    {
        GASMember m;
        if (!o->FindMember(Env()->GetSC(), N("constructor"), &m)) return false;
        return m.Flags.GetFlags() == 3 && m.Value.ToFunction(Env()).Function == ObjectCtor();
    }

    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::map<unsigned, std::unique_ptr<OcEnv>> Envs;
    std::vector<GPtr<GASObject>> Cleanup;
};

TEST_F(ObjectClassTest, PrototypeCarriesHiddenMethodsAndTheConstructorItsStatics)
{
    GASObject* proto = ObjectProto();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->Get__proto__(), nullptr);
    for (const char* name : {"addProperty", "hasOwnProperty", "watch", "unwatch", "isPropertyEnumerable",
                             "isPrototypeOf", "toString", "valueOf"}) {
        GASMember m;
        ASSERT_TRUE(proto->FindMember(Env()->GetSC(), N(name), &m)) << name;
        EXPECT_EQ(m.Flags.GetFlags(), GASPropFlags::PropFlag_DontEnum) << name;
        EXPECT_TRUE(m.Value.IsFunction()) << name;
    }
    ASSERT_NE(ObjectCtor(), nullptr);
    GASMember reg;
    ASSERT_TRUE(ObjectCtor()->FindMember(Env()->GetSC(), N("registerClass"), &reg));
    EXPECT_EQ(reg.Flags.GetFlags(), 7);
    // The constructor and the methods share the Function prototype.
    EXPECT_EQ(ObjectCtor()->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Function));
    EXPECT_EQ(reg.Value.ToObject(Env())->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Function));
    EXPECT_EQ(GC->GetPrototype(GASGlobalContext::Class_Function)->Get__proto__(), proto);
}

TEST_F(ObjectClassTest, ObjectKeepsPrimitivesAndOtherwiseMakesAnObject)
{
    GASFunctionObject* ctor = ObjectCtor();
    // Primitives come back as they are, not wrapped.
    const struct {
        GASValue Arg;
        GASValue::type Type;
        std::string Text;
    } primitives[] = {
        {GASValue(5), GASValue::NUMBER, "5"},
        {GASValue(2.5), GASValue::NUMBER, "2.5"},
        {S("a"), GASValue::STRING, "a"},
        {GASValue(true), GASValue::BOOLEAN, "true"},
    };
    for (const auto& c : primitives) {
        GASValue r = Call(ctor, nullptr, {c.Arg});
        EXPECT_EQ(r.GetType(), c.Type) << c.Text;
        EXPECT_EQ(Text(r), c.Text);
    }
    GPtr<GASObject> existing = Obj();
    EXPECT_EQ(Call(ctor, nullptr, {GASValue(existing.GetPtr())}).ToObject(Env()), existing.GetPtr());

    // A function is an object too: itself.
    GPtr<GASObject> f = Fn([](const GASFnCall&) {});
    EXPECT_EQ(Call(ctor, nullptr, {FnValue(f)}).ToObject(Env()), f.GetPtr());
    // Undefined, null and nothing: a new object.
    const std::vector<std::vector<GASValue>> makers = {{GASValue()}, {GASValue::Null()}, {}};
    for (const auto& args : makers) {
        GASValue r = Call(ctor, nullptr, args);
        GASObject* o = r.ToObject(Env());
        ASSERT_NE(o, nullptr);
        EXPECT_NE(o, f.GetPtr());
        EXPECT_EQ(o->Get__proto__(), ObjectProto());
        EXPECT_TRUE(HiddenCtorIsObject(o));
    }
    // With a script object as this (new Object()): that object.
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ObjectCtor()->CreateNewObject(Env()));
    ASSERT_NE(made.GetPtr(), nullptr);
    EXPECT_EQ(made->Get__proto__(), ObjectProto());
    EXPECT_EQ(Call(ctor, made.GetPtr(), {}).ToObject(Env()), made.GetPtr());
    EXPECT_TRUE(HiddenCtorIsObject(made.GetPtr()));
    GASValue proto;
    EXPECT_TRUE(made->GetMemberRaw(Env()->GetSC(), N("__proto__"), &proto));
    EXPECT_EQ(proto.ToObject(Env()), ObjectProto());
}

TEST_F(ObjectClassTest, AddPropertyNeedsAGetterAndAGetterAloneIsReadOnly)
{
    GPtr<GASObject> o = Obj();
    int sets = 0;
    GPtr<GASObject> get = Fn([](const GASFnCall& fn) { *fn.Result = GASValue(42); });
    GPtr<GASObject> set = Fn([&](const GASFnCall&) { ++sets; });
    // Too few arguments, or a getter that is no function: nothing stored.
    EXPECT_FALSE(Method("addProperty", o.GetPtr(), {S("p")}).ToBool(Env()));
    EXPECT_FALSE(Method("addProperty", o.GetPtr(), {S("p"), GASValue(1)}).ToBool(Env()));
    EXPECT_FALSE(o->HasMember(Env()->GetSC(), N("p"), false));

    EXPECT_TRUE(Method("addProperty", o.GetPtr(), {S("p"), FnValue(get)}).ToBool(Env()));
    EXPECT_TRUE(o->SetMember(Env(), N("p"), GASValue(7)));
    GASMember m;
    ASSERT_TRUE(o->FindMember(Env()->GetSC(), N("p"), &m));
    EXPECT_TRUE(m.Value.IsProperty());
    GASValue read;
    m.Value.GetPropertyValue(Env(), o.GetPtr(), &read);
    EXPECT_EQ(read.ToNumber(Env()), 42);

    // A non-function third argument also leaves it read-only; a function sets.
    EXPECT_TRUE(Method("addProperty", o.GetPtr(), {S("q"), FnValue(get), GASValue(3)}).ToBool(Env()));
    o->SetMember(Env(), N("q"), GASValue(1));
    EXPECT_EQ(sets, 0);
    EXPECT_TRUE(Method("addProperty", o.GetPtr(), {S("r"), FnValue(get), FnValue(set)}).ToBool(Env()));
    o->SetMember(Env(), N("r"), GASValue(1));
    EXPECT_EQ(sets, 1);
    // Without this: false.
    EXPECT_FALSE(Method("addProperty", nullptr, {S("p"), FnValue(get)}).ToBool(Env()));
}

TEST_F(ObjectClassTest, OwnEnumerableAndPrototypeQueries)
{
    GPtr<GASObject> o = Obj();
    o->SetMember(Env(6), N("Foo"), GASValue(1));
    EXPECT_FALSE(Method("hasOwnProperty", o.GetPtr(), {}).ToBool(Env()));
    EXPECT_TRUE(Method("hasOwnProperty", o.GetPtr(), {S("Foo")}, 6).ToBool(Env()));
    // Exact in every version.
    EXPECT_FALSE(Method("hasOwnProperty", o.GetPtr(), {S("foo")}, 6).ToBool(Env()));
    EXPECT_FALSE(Method("hasOwnProperty", o.GetPtr(), {S("toString")}).ToBool(Env()));

    EXPECT_TRUE(Method("isPropertyEnumerable", o.GetPtr(), {S("Foo")}).ToBool(Env()));
    EXPECT_FALSE(Method("isPropertyEnumerable", o.GetPtr(), {S("__proto__")}).ToBool(Env()));
    EXPECT_FALSE(Method("isPropertyEnumerable", o.GetPtr(), {S("missing")}).ToBool(Env()));
    EXPECT_FALSE(Method("isPropertyEnumerable", o.GetPtr(), {}).ToBool(Env()));
    EXPECT_FALSE(Method("isPropertyEnumerable", ObjectProto(), {S("toString")}).ToBool(Env()));

    // An object is no prototype of itself.
    EXPECT_FALSE(Method("isPrototypeOf", o.GetPtr(), {GASValue(o.GetPtr())}).ToBool(Env()));
    EXPECT_TRUE(Method("isPrototypeOf", ObjectProto(), {GASValue(o.GetPtr())}).ToBool(Env()));
    EXPECT_FALSE(Method("isPrototypeOf", o.GetPtr(), {GASValue(ObjectProto())}).ToBool(Env()));
    EXPECT_FALSE(Method("isPrototypeOf", o.GetPtr(), {GASValue(5)}).ToBool(Env()));
    EXPECT_FALSE(Method("isPrototypeOf", o.GetPtr(), {}).ToBool(Env()));
}

TEST_F(ObjectClassTest, ToStringNamesFunctionsClipsAndObjectsAndValueOfIsThis)
{
    GPtr<GASObject> o = Obj();
    GPtr<GASObject> f = Fn([](const GASFnCall&) {});
    GPtr<GMvASCharacter> clip = GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, nullptr, nullptr, 2));
    GPtr<GASObject> face = GPtr<GASObject>::Adopt(new OcClipFace(clip.GetPtr()));
    EXPECT_EQ(Text(Method("toString", o.GetPtr(), {})), "[object Object]");
    EXPECT_EQ(Text(Method("toString", f.GetPtr(), {})), "[type Function]");
    // A clip answers its target path, whatever the character layer names it.
    const GASValue path = Method("toString", face.GetPtr(), {});
    EXPECT_EQ(path.GetType(), GASValue::STRING);
    EXPECT_EQ(Text(path), Bytes(GASValue(clip.GetPtr()).GetCharacterNamePath(Env())));
    EXPECT_TRUE(Method("toString", nullptr, {}).IsUndefined());

    GASValue v = Method("valueOf", o.GetPtr(), {});
    EXPECT_EQ(v.GetType(), GASValue::OBJECT);
    EXPECT_EQ(v.ToObject(Env()), o.GetPtr());
    EXPECT_TRUE(Method("valueOf", nullptr, {}).IsUndefined());
}

TEST_F(ObjectClassTest, RegisterClassBindsUnbindsAndLogsBadCalls)
{
    GPtr<GASObject> ctor = Fn([](const GASFnCall&) {});
    Log->Lines.clear();
    EXPECT_FALSE(StaticRegisterClass({S("x")}).ToBool(Env()));
    ASSERT_EQ(Log->Lines.size(), 1u);
    EXPECT_EQ(Log->Lines[0].Text, "Error: Too few parameters for Object.registerClass (1)");
    EXPECT_EQ(Log->Lines[0].Type, unsigned(GMvLog::Log_ScriptError));
    EXPECT_FALSE(StaticRegisterClass({S("x"), GASValue(5)}).ToBool(Env()));
    ASSERT_EQ(Log->Lines.size(), 2u);
    EXPECT_EQ(Log->Lines[1].Text, "Error: Second parameter of Object.registerClass(x, 5) should be function or null\n");
    EXPECT_FALSE(GC->FindRegisteredClass(Env()->GetSC(), N("x")));

    EXPECT_TRUE(StaticRegisterClass({S("myclass"), FnValue(ctor)}).ToBool(Env()));
    // Names compare without case below version 7.
    GASFunctionRef found;
    EXPECT_TRUE(GC->FindRegisteredClass(Env(6)->GetSC(), N("MYCLASS"), &found));
    EXPECT_EQ(found.Function, ctor.GetPtr());
    EXPECT_FALSE(GC->FindRegisteredClass(Env(7)->GetSC(), N("MYCLASS")));
    // null unregisters; a second time there is nothing to remove, and the
    // answer is true all the same.
    EXPECT_TRUE(StaticRegisterClass({S("myclass"), GASValue::Null()}).ToBool(Env()));
    EXPECT_FALSE(GC->FindRegisteredClass(Env()->GetSC(), N("myclass")));
    EXPECT_TRUE(StaticRegisterClass({S("myclass"), GASValue::Null()}).ToBool(Env()));
    EXPECT_EQ(Log->Lines.size(), 2u);
}

// ---------------------------------------------------------------------------
// Watchpoints

struct OcWatchCall {
    std::string Name, Old, New, User;
    GASObjectInterface* This;
};

TEST_F(ObjectClassTest, WatchSeesEveryOrdinaryAssignmentAndChoosesTheStoredValue)
{
    GPtr<GASObject> o = Obj();
    std::vector<OcWatchCall> calls;
    GPtr<GASObject> cb = Fn([&](const GASFnCall& fn) {
        calls.push_back({Bytes(fn.Arg(0)->ToString(fn.Env)), Bytes(fn.Arg(1)->ToString(fn.Env)),
                         Bytes(fn.Arg(2)->ToString(fn.Env)), Bytes(fn.Arg(3)->ToString(fn.Env)), fn.ThisPtr});
        *fn.Result = GASValue(fn.Arg(2)->ToNumber(fn.Env) * 10);
    });
    // watch needs a function; two arguments pass undefined user data.
    EXPECT_FALSE(Method("watch", o.GetPtr(), {S("a"), GASValue(1)}).ToBool(Env()));
    EXPECT_FALSE(o->HasWatchpoints());
    EXPECT_TRUE(Method("watch", o.GetPtr(), {S("a"), FnValue(cb)}).ToBool(Env()));

    // A member that does not exist yet: old is undefined, the result stored.
    const unsigned stackBefore = unsigned(Env()->GetTopIndex() + 1);
    EXPECT_TRUE(o->SetMember(Env(), N("a"), GASValue(1)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Name, "a");
    EXPECT_EQ(calls[0].Old, "undefined");
    EXPECT_EQ(calls[0].New, "1");
    EXPECT_EQ(calls[0].User, "undefined");
    EXPECT_EQ(calls[0].This, o.GetPtr());
    EXPECT_EQ(unsigned(Env()->GetTopIndex() + 1), stackBefore);
    GASValue v;
    EXPECT_TRUE(o->GetMemberRaw(Env()->GetSC(), N("a"), &v));
    EXPECT_EQ(v.ToNumber(Env()), 10);
    o->SetMember(Env(), N("a"), GASValue(2));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Old, "10");

    // Raw stores and read-only members bypass it.
    o->SetMemberRaw(Env()->GetSC(), N("a"), GASValue(3));
    o->SetMemberFlags(Env()->GetSC(), N("a"), GASPropFlags::PropFlag_ReadOnly);
    EXPECT_FALSE(o->SetMember(Env(), N("a"), GASValue(4)));
    // A getter/setter pair's watcher runs before its setter, with the
    // value the member held before the pair as the old one.
    GPtr<GASObject> get = Fn([](const GASFnCall& fn) { *fn.Result = GASValue(1); });
    Method("addProperty", o.GetPtr(), {S("g"), FnValue(get)});
    EXPECT_TRUE(Method("watch", o.GetPtr(), {S("g"), FnValue(cb), S("u")}).ToBool(Env()));
    o->SetMember(Env(), N("g"), GASValue(5));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].Old, "undefined");
    EXPECT_EQ(calls[2].New, "5");

    // Deleting the member keeps the watchpoint.
    o->SetMemberFlags(Env()->GetSC(), N("a"), 0);
    EXPECT_TRUE(o->DeleteMember(Env()->GetSC(), N("a")));
    o->SetMember(Env(), N("a"), GASValue(6));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].Old, "undefined");
    Keep(o);
}

TEST_F(ObjectClassTest, WatchReplacesByVersionRuleAndTheLastUnwatchFreesTheTable)
{
    GPtr<GASObject> o = Obj();
    std::vector<std::string> seen;
    GPtr<GASObject> first = Fn([&](const GASFnCall&) { seen.push_back("first"); });
    GPtr<GASObject> second = Fn([&](const GASFnCall& fn) {
        seen.push_back("second:" + Bytes(fn.Arg(3)->ToString(fn.Env)));
        *fn.Result = *fn.Arg(2);
    });
    // A callback that returns nothing stores undefined.
    EXPECT_TRUE(Method("watch", o.GetPtr(), {S("Foo"), FnValue(first)}, 6).ToBool(Env()));
    o->SetMember(Env(6), N("Foo"), GASValue(1));
    GASValue v(5);
    EXPECT_TRUE(o->GetMemberRaw(Env()->GetSC(), N("Foo"), &v));
    EXPECT_TRUE(v.IsUndefined());
    // Version 6: "foo" is the same watchpoint.
    EXPECT_TRUE(Method("watch", o.GetPtr(), {S("foo"), FnValue(second), S("u")}, 6).ToBool(Env()));
    o->SetMember(Env(6), N("FOO"), GASValue(2));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second:u"}));
    // Version 7: only the exact name.
    EXPECT_FALSE(Method("unwatch", o.GetPtr(), {S("foo")}, 7).ToBool(Env()));
    EXPECT_FALSE(Method("unwatch", o.GetPtr(), {}).ToBool(Env()));
    EXPECT_TRUE(Method("unwatch", o.GetPtr(), {S("Foo")}, 7).ToBool(Env()));
    EXPECT_FALSE(o->HasWatchpoints());
    EXPECT_FALSE(Method("unwatch", o.GetPtr(), {S("Foo")}).ToBool(Env()));
    o->SetMember(Env(6), N("Foo"), GASValue(3));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(o->Watch(Env()->GetSC(), N("Foo"), GASFunctionRef(static_cast<GASFunctionObject*>(first.GetPtr())),
                         GASValue()));
    EXPECT_TRUE(o->HasWatchpoints());
    Keep(o);
}

TEST_F(ObjectClassTest, CharacterObjectCallsBackWithTheCharacterAsThis)
{
    GPtr<GMvASCharacter> clip = GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, nullptr, nullptr, 2));
    GPtr<GASObject> face = GPtr<GASObject>::Adopt(new OcClipFace(clip.GetPtr()));
    GPtr<GASObject> object = GPtr<GASObject>::Adopt(new OcCharacterObject(clip.GetPtr()));
    Env()->Faces[clip.GetPtr()] = face.GetPtr();
    GASObjectInterface* self = nullptr;
    GPtr<GASObject> cb = Fn([&](const GASFnCall& fn) { self = fn.ThisPtr; });
    object->Watch(Env()->GetSC(), N("x"), GASFunctionRef(static_cast<GASFunctionObject*>(cb.GetPtr())), GASValue());
    object->SetMember(Env(), N("x"), GASValue(1));
    EXPECT_EQ(self, face.GetPtr());
}

TEST_F(ObjectClassTest, WatchpointCycleIsCollected)
{
    // An object whose watch callback's user data is the object itself: only
    // the collector can free the pair.
    GASRefCountCollector collector;
    auto gc = std::make_unique<GASGlobalContext>(Heap, &collector);
    {
        GASEnvironment env(gc.get(), nullptr, nullptr, Log.GetPtr(), 8);
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(&env));
        GPtr<GASObject> cb = GPtr<GASObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}, &collector));
        o->Watch(env.GetSC(), gc->GetStringManager()->CreateString("w"),
                 GASFunctionRef(static_cast<GASFunctionObject*>(cb.GetPtr())), GASValue(o.GetPtr()));
        cb->SetMemberRaw(env.GetSC(), gc->GetStringManager()->CreateString("back"), GASValue(o.GetPtr()));
    }
    GRefCountCollectorCore::Stats stats;
    collector.Collect(&stats);
    EXPECT_EQ(stats.ObjectsFreed, 2u);
    gc.reset();
}

}  // namespace
