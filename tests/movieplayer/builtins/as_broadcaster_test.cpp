// AsBroadcaster: initialize, listener bookkeeping (duplicates, removal from
// the end), broadcasts in list order over a copy of the list, arguments
// taken from the call record on every route, and the native entry points
// other classes use.
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/script/as_array_object.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

class BroadcasterTest : public BuiltinClassTest {
protected:
    GASObject* Proto() { return GC->GetPrototype(GASBuiltin_AsBroadcaster); }
    GASFunctionObject* Ctor() { return Global("AsBroadcaster"); }
    GPtr<GASObject> NewObject() { return GPtr<GASObject>::Adopt(new GASObject(Env())); }
    // An initialized broadcaster, as AsBroadcaster.initialize(o) makes it.
    GPtr<GASObject> NewBroadcaster()
    {
        GPtr<GASObject> o = NewObject();
        GASFunctionObject* ctor = Ctor();
        Call(Member(ctor, "initialize"), ctor, {GASValue(o.GetPtr())});
        return o;
    }
    // A listener with an "id" whose methods named in methods record their
    // calls as "id.method(args)" in Journal.
    GPtr<GASObject> NewListener(const char* id, std::vector<const char*> methods = {"onX"})
    {
        GPtr<GASObject> l = NewObject();
        l->SetMember(Env(), N("id"), GASValue(N(id)));
        for (const char* m : methods) SetHandler(l.GetPtr(), m, nullptr);
        return l;
    }
    // Sets obj.method to a recording function that runs then afterwards.
    void SetHandler(GASObject* obj, const char* method, std::function<void(const GASFnCall&)> then)
    {
        const std::string name = method;
        GPtr<GASFunctionObject> f = GPtr<GASFunctionObject>::Adopt(new GASHostFunctionObject(
            [this, name, then](const GASFnCall& fn) {
                std::string entry = "?";
                GASValue id;
                if (fn.ThisPtr && fn.ThisPtr->GetMemberRaw(fn.Env->GetSC(), N("id"), &id)) entry = Text(id);
                entry += "." + name + "(";
                for (int i = 0; i < fn.NArgs; ++i) {
                    const GASValue* a = fn.Arg(i);
                    entry += (i ? "," : "") + (a ? Text(*a) : std::string("<none>"));
                }
                Journal.push_back(entry + ")");
                if (then) then(fn);
            }));
        obj->SetMember(Env(), N(method), GASValue(GASFunctionRef(f.GetPtr())));
    }
    GASValue Method(GASObject* self, const char* name, std::vector<GASValue> args = {})
    {
        return Call(Member(self, name), self, std::move(args));
    }
    GASArrayObject* List(GASObject* o) { return GASAsBroadcaster::GetListeners(Env(), o); }
    std::string Joined()
    {
        std::string s;
        for (const std::string& e : Journal) s += (s.empty() ? "" : " ") + e;
        Journal.clear();
        return s;
    }

    std::vector<std::string> Journal;
};

TEST_F(BroadcasterTest, RegistersWithHiddenMethodsAndStaticInitialize)
{
    GASFunctionObject* ctor = Ctor();
    ASSERT_NE(ctor, nullptr);
    GASObject* proto = Proto();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->GetObjectType(), GASObjectInterface::Object_AsBroadcaster);
    EXPECT_EQ(proto->Get__proto__(), GC->GetPrototype(GASBuiltin_Object));
    EXPECT_EQ(ctor->GetPrototype(Env()->GetSC()), proto);
    for (const char* name : {"addListener", "broadcastMessage", "removeListener"})
        EXPECT_NE(Member(proto, name), nullptr) << name;
    EXPECT_TRUE(Shown(proto).empty());
    GASMember init;
    ASSERT_TRUE(ctor->FindMember(Env()->GetSC(), N("initialize"), &init));
    EXPECT_EQ(init.Flags.GetFlags(), GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                         GASPropFlags::PropFlag_ReadOnly);
}

TEST_F(BroadcasterTest, InitializeGivesHiddenMethodsAndAnEmptyListAgainEachTime)
{
    GPtr<GASObject> o = NewBroadcaster();
    for (const char* name : {"addListener", "broadcastMessage", "removeListener"}) {
        GASMember m;
        ASSERT_TRUE(o->FindMember(Env()->GetSC(), N(name), &m)) << name;
        EXPECT_TRUE(m.Flags.IsDontEnum());
        EXPECT_TRUE(m.Value.IsFunction());
    }
    EXPECT_TRUE(Shown(o.GetPtr()).empty());
    ASSERT_NE(List(o.GetPtr()), nullptr);
    EXPECT_EQ(List(o.GetPtr())->GetElementCount(), 0);

    GPtr<GASObject> l = NewListener("a");
    Method(o.GetPtr(), "addListener", {GASValue(l.GetPtr())});
    EXPECT_EQ(List(o.GetPtr())->GetElementCount(), 1);
    GASFunctionObject* ctor = Ctor();
    EXPECT_TRUE(Call(Member(ctor, "initialize"), ctor, {GASValue(o.GetPtr())}).IsUndefined());
    EXPECT_EQ(List(o.GetPtr())->GetElementCount(), 0);
    // A value that is not an object and a missing argument change nothing.
    EXPECT_TRUE(Call(Member(ctor, "initialize"), ctor, {GASValue(5)}).IsUndefined());
    EXPECT_TRUE(Call(Member(ctor, "initialize"), ctor, {}).IsUndefined());

    EXPECT_FALSE(GASAsBroadcaster::Initialize(Env()->GetSC(), nullptr));
    EXPECT_FALSE(GASAsBroadcaster::InitializeProto(Env()->GetSC(), nullptr));
    EXPECT_FALSE(GASAsBroadcaster::InitializeInstance(Env()->GetSC(), nullptr));
}

TEST_F(BroadcasterTest, AddAndRemoveKeepOneEntryAndRemoveTheLastFirst)
{
    GPtr<GASObject> o = NewBroadcaster();
    GPtr<GASObject> a = NewListener("a");
    GPtr<GASObject> b = NewListener("b");
    const GASValue av(a.GetPtr()), bv(b.GetPtr());
    // Twice: one entry, true both times. Scripts may list any value: a
    // number and null are stored once each too.
    EXPECT_TRUE(Method(o.GetPtr(), "addListener", {av}).ToBool(Env()));
    EXPECT_TRUE(Method(o.GetPtr(), "addListener", {av}).ToBool(Env()));
    EXPECT_TRUE(Method(o.GetPtr(), "addListener", {GASValue(5)}).ToBool(Env()));
    EXPECT_TRUE(Method(o.GetPtr(), "addListener", {GASValue(5)}).ToBool(Env()));
    EXPECT_TRUE(Method(o.GetPtr(), "addListener", {GASValue::Null()}).ToBool(Env()));
    EXPECT_EQ(List(o.GetPtr())->GetElementCount(), 3);
    EXPECT_TRUE(Method(o.GetPtr(), "removeListener", {GASValue(5)}).ToBool(Env()));
    EXPECT_TRUE(Method(o.GetPtr(), "removeListener", {GASValue::Null()}).ToBool(Env()));
    EXPECT_EQ(List(o.GetPtr())->GetElementCount(), 1);
    EXPECT_FALSE(GASAsBroadcaster::AddListener(Env(), o.GetPtr(), a.GetPtr()));
    EXPECT_FALSE(GASAsBroadcaster::AddListener(Env(), o.GetPtr(), nullptr));
    EXPECT_FALSE(GASAsBroadcaster::AddListener(Env(), nullptr, a.GetPtr()));

    EXPECT_TRUE(Method(o.GetPtr(), "removeListener", {av}).ToBool(Env()));
    GASValue again = Method(o.GetPtr(), "removeListener", {av});
    EXPECT_EQ(again.GetType(), GASValue::BOOLEAN);
    EXPECT_FALSE(again.ToBool(Env()));

    // A script put a twice into the list: the later entry goes first.
    GASArrayObject* list = List(o.GetPtr());
    list->PushBack(av);
    list->PushBack(bv);
    list->PushBack(av);
    EXPECT_TRUE(Method(o.GetPtr(), "removeListener", {av}).ToBool(Env()));
    ASSERT_EQ(list->GetElementCount(), 2);
    EXPECT_EQ(list->ElementAt(0)->ToObject(Env()), a.GetPtr());
    EXPECT_EQ(list->ElementAt(1)->ToObject(Env()), b.GetPtr());
    // Holes are passed over.
    list->InsertEmpty(0, 1);
    EXPECT_FALSE(GASAsBroadcaster::AddListener(Env(), o.GetPtr(), b.GetPtr()));
    EXPECT_TRUE(GASAsBroadcaster::RemoveListener(Env(), o.GetPtr(), b.GetPtr()));
    // No argument: undefined results.
    EXPECT_TRUE(Method(o.GetPtr(), "addListener").IsUndefined());
    EXPECT_TRUE(Method(o.GetPtr(), "removeListener").IsUndefined());
}

TEST_F(BroadcasterTest, BroadcastCallsListenersInOrderWithTheArgumentsAfterTheName)
{
    GPtr<GASObject> o = NewBroadcaster();
    GPtr<GASObject> a = NewListener("a");
    GPtr<GASObject> none = NewListener("n", {});
    GPtr<GASObject> notFunction = NewListener("f", {});
    notFunction->SetMember(Env(), N("onX"), GASValue(3));
    GPtr<GASObject> b = NewListener("b", {"onX", "onY"});
    for (GASObject* l : {a.GetPtr(), none.GetPtr(), notFunction.GetPtr(), b.GetPtr()})
        Method(o.GetPtr(), "addListener", {GASValue(l)});

    EXPECT_TRUE(Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onX")), GASValue(1), GASValue(2)}).IsUndefined());
    EXPECT_EQ(Joined(), "a.onX(1,2) b.onX(1,2)");
    Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onY"))});
    EXPECT_EQ(Joined(), "b.onY()");
    Method(o.GetPtr(), "broadcastMessage");
    EXPECT_EQ(Joined(), "");
    // An inherited method counts.
    GPtr<GASObject> child = NewObject();
    child->Set__proto__(Env()->GetSC(), b.GetPtr());
    child->SetMember(Env(), N("id"), GASValue(N("c")));
    Method(o.GetPtr(), "addListener", {GASValue(child.GetPtr())});
    Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onY")), GASValue(N("z"))});
    EXPECT_EQ(Joined(), "b.onY(z) c.onY(z)");
}

TEST_F(BroadcasterTest, ArgumentsComeFromTheCallRecordWhateverStandsAboveThem)
{
    GPtr<GASObject> o = NewBroadcaster();
    GPtr<GASObject> a = NewListener("a");
    Method(o.GetPtr(), "addListener", {GASValue(a.GetPtr())});
    GASFunctionObject* broadcast = Member(o.GetPtr(), "broadcastMessage");
    ASSERT_NE(broadcast, nullptr);
    GASEnvironment* env = Env();
    // above: how many values the caller left above argument 0 (the
    // method-call operation leaves three; plain and host calls none or any).
    for (int above : {0, 1, 3, 5}) {
        const int base = env->GetTopIndex();
        env->Push(GASValue(N("below")));
        env->Push(GASValue(2));
        env->Push(GASValue(1));
        env->Push(GASValue(N("onX")));
        const int first = env->GetTopIndex();
        for (int i = 0; i < above; ++i) env->Push(GASValue(N("junk")));
        GASValue result;
        broadcast->Invoke(GASFnCall(&result, o.GetPtr(), env, 3, first));
        EXPECT_EQ(Joined(), "a.onX(1,2)") << above;
        env->Drop(unsigned(env->GetTopIndex() - base));
    }
    // The native entry point with arguments pushed by the host.
    env->Push(GASValue(N("y")));
    env->Push(GASValue(N("x")));
    EXPECT_TRUE(GASAsBroadcaster::BroadcastMessage(env, o.GetPtr(), N("onX"), 2, env->GetTopIndex()));
    env->Drop(2);
    EXPECT_EQ(Joined(), "a.onX(x,y)");
    EXPECT_FALSE(GASAsBroadcaster::BroadcastMessage(env, nullptr, N("onX"), 0, env->GetTopIndex()));
}

TEST_F(BroadcasterTest, BroadcastThroughFunctionCallAndApplyTakesTheirArguments)
{
    GPtr<GASObject> o = NewBroadcaster();
    GPtr<GASObject> a = NewListener("a");
    Method(o.GetPtr(), "addListener", {GASValue(a.GetPtr())});
    GASFunctionObject* broadcast = Member(o.GetPtr(), "broadcastMessage");
    ASSERT_NE(broadcast, nullptr);
    GASEnvironment* env = Env();
    GPtr<GASArrayObject> list = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
    for (const GASValue& v : {GASValue(N("onX")), GASValue(1), GASValue(2)}) list->PushBack(v);
    // broadcastMessage.call(o, "onX", 1, 2) and .apply(o, ["onX", 1, 2]),
    // with junk below the arguments as a method call leaves it.
    const std::vector<std::pair<const char*, std::vector<GASValue>>> routes = {
        {"call", {GASValue(o.GetPtr()), GASValue(N("onX")), GASValue(1), GASValue(2)}},
        {"apply", {GASValue(o.GetPtr()), GASValue(static_cast<GASObject*>(list.GetPtr()))}},
    };
    for (const auto& [method, args] : routes) {
        SCOPED_TRACE(method);
        GASFunctionObject* route = Member(broadcast, method);
        ASSERT_NE(route, nullptr);
        const int base = env->GetTopIndex();
        env->Push(GASValue(N("junk")));
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result;
        const GASValue self{GASFunctionRef(broadcast)};
        route->Invoke(GASValueFnCall(&result, self, env, int(args.size()), env->GetTopIndex()));
        EXPECT_EQ(Joined(), "a.onX(1,2)");
        env->Drop(unsigned(env->GetTopIndex() - base));
    }
}

TEST_F(BroadcasterTest, ListChangesDuringABroadcastCountFromTheNextOne)
{
    GPtr<GASObject> o = NewBroadcaster();
    GPtr<GASObject> a = NewListener("a", {});
    GPtr<GASObject> c = NewListener("c");
    {
        // b lives only in the list: removing it mid-broadcast must not free it
        // while the broadcast still calls it.
        GPtr<GASObject> b = NewListener("b");
        GASObject* bp = b.GetPtr();
        auto once = std::make_shared<bool>(true);
        SetHandler(a.GetPtr(), "onX", [this, &o, &c, bp, once](const GASFnCall&) {
            if (!*once) return;
            *once = false;
            Method(o.GetPtr(), "addListener", {GASValue(c.GetPtr())});
            Method(o.GetPtr(), "removeListener", {GASValue(bp)});
            Method(o.GetPtr(), "removeListener", {GASValue(bp)});
        });
        Method(o.GetPtr(), "addListener", {GASValue(a.GetPtr())});
        Method(o.GetPtr(), "addListener", {GASValue(b.GetPtr())});
    }
    Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onX"))});
    EXPECT_EQ(Joined(), "a.onX() b.onX()");
    Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onX"))});
    EXPECT_EQ(Joined(), "a.onX() c.onX()");

    // A nested broadcast from inside a listener runs over its own copy.
    GPtr<GASObject> d = NewListener("d", {});
    SetHandler(d.GetPtr(), "onX", [this, &o](const GASFnCall&) {
        Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onY"))});
    });
    SetHandler(c.GetPtr(), "onY", nullptr);
    GASFunctionObject* ctor = Ctor();
    Call(Member(ctor, "initialize"), ctor, {GASValue(o.GetPtr())});
    Method(o.GetPtr(), "addListener", {GASValue(d.GetPtr())});
    Method(o.GetPtr(), "addListener", {GASValue(c.GetPtr())});
    Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onX"))});
    EXPECT_EQ(Joined(), "d.onX() c.onY() c.onX()");
}

TEST_F(BroadcasterTest, ObjectsWithoutAListBroadcastToNobody)
{
    GASFunctionObject* ctor = Ctor();
    // new AsBroadcaster(): the methods, but no list.
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
    ASSERT_NE(made.GetPtr(), nullptr);
    EXPECT_EQ(made->Get__proto__(), Proto());
    GASValue self = Call(ctor, made.GetPtr(), {});
    EXPECT_EQ(self.ToObject(Env()), made.GetPtr());
    EXPECT_TRUE(Call(ctor, nullptr, {}).IsNull());
    EXPECT_TRUE(Call(ctor, Proto(), {}).IsNull());
    GPtr<GASObject> a = NewListener("a");
    EXPECT_TRUE(Method(made.GetPtr(), "addListener", {GASValue(a.GetPtr())}).ToBool(Env()));
    EXPECT_EQ(List(made.GetPtr()), nullptr);
    Method(made.GetPtr(), "broadcastMessage", {GASValue(N("onX"))});
    EXPECT_EQ(Joined(), "");

    // "_listeners" replaced by a value that is not an array.
    GPtr<GASObject> o = NewBroadcaster();
    Method(o.GetPtr(), "addListener", {GASValue(a.GetPtr())});
    GPtr<GASObject> plain = NewObject();
    for (const GASValue& v : {GASValue(N("list")), GASValue(plain.GetPtr()), GASValue()}) {
        o->SetMember(Env(), N("_listeners"), v);
        Method(o.GetPtr(), "broadcastMessage", {GASValue(N("onX"))});
        EXPECT_EQ(Joined(), "");
        EXPECT_FALSE(Method(o.GetPtr(), "removeListener", {GASValue(a.GetPtr())}).ToBool(Env()));
    }
    // An inherited list counts.
    GPtr<GASObject> parent = NewBroadcaster();
    GPtr<GASObject> heir = NewObject();
    heir->Set__proto__(Env()->GetSC(), parent.GetPtr());
    Method(heir.GetPtr(), "addListener", {GASValue(a.GetPtr())});
    Method(parent.GetPtr(), "broadcastMessage", {GASValue(N("onX"))});
    EXPECT_EQ(Joined(), "a.onX()");
}

TEST_F(BroadcasterTest, CallbackReceivesEachListenerAndItsFunction)
{
    class Collect : public GASAsBroadcaster::InvokeCallback {
    public:
        void Invoke(GASEnvironment*, GASObjectInterface* listener, const GASFunctionRef& method) override
        {
            Seen.push_back({listener, method.Function});
        }
        std::vector<std::pair<GASObjectInterface*, GASFunctionObject*>> Seen;
    } collect;
    GPtr<GASObject> o = NewBroadcaster();
    GPtr<GASObject> a = NewListener("a");
    GPtr<GASObject> b = NewListener("b", {});
    GASAsBroadcaster::AddListener(Env(), o.GetPtr(), a.GetPtr());
    GASAsBroadcaster::AddListener(Env(), o.GetPtr(), b.GetPtr());
    EXPECT_TRUE(GASAsBroadcaster::BroadcastMessageWithCallback(Env(), o.GetPtr(), N("onX"), &collect));
    ASSERT_EQ(collect.Seen.size(), 1u);
    EXPECT_EQ(collect.Seen[0].first, a.GetPtr());
    EXPECT_EQ(collect.Seen[0].second, Member(a.GetPtr(), "onX"));
    EXPECT_FALSE(GASAsBroadcaster::BroadcastMessageWithCallback(Env(), nullptr, N("onX"), &collect));
}

}  // namespace
