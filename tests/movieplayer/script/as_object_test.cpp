// Script objects and built-in prototypes: member lookup by version, the
// special names, flags, inherited setters, enumeration order, computed
// "constructor", interfaces, class prototypes and the collector's view.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/script/as_value.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

using ObjHostFn = std::function<void(const GASFnCall&)>;

// Names, values and flags in the order VisitMembers reports them.
class ObjRecordingVisitor : public GASObjectInterface::MemberVisitor {
public:
    struct Row {
        std::string Name;
        GASValue Value;
        unsigned Flags;
    };
    void Visit(const GASString& name, const GASValue& value, uint8_t flags) override
    {
        Rows.push_back({name.ToCStr(), value, flags});
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Row& r : Rows) names.push_back(r.Name);
        return names;
    }
    const Row* Find(const std::string& name) const
    {
        for (const Row& r : Rows)
            if (r.Name == name) return &r;
        return nullptr;
    }
    std::vector<Row> Rows;
};

class ObjectTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
        GC->SetRootFlags(&RootFlags);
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
    GASEnvironment* Env(unsigned version)
    {
        auto& e = Envs[version];
        if (!e) e = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, Log.GetPtr(), version);
        return e.get();
    }
    GASStringContext* SC(unsigned version) { return Env(version)->GetSC(); }
    GASString N(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GPtr<GASObject> Obj(GASObject* proto = nullptr, unsigned version = 8)
    {
        auto o = GPtr<GASObject>::Adopt(proto ? new GASObject(SC(version), proto) : new GASObject);
        return o;
    }
    GPtr<GASObject> Fn(ObjHostFn f) { return GPtr<GASObject>::Adopt(new GASHostFunctionObject(std::move(f))); }
    // Objects whose links may form cycles are torn down with the fixture.
    GASObject* Keep(const GPtr<GASObject>& o)
    {
        Cleanup.push_back(o);
        return o.GetPtr();
    }
    std::vector<std::string> Enumerate(GASObject* o, unsigned flags, unsigned version = 8)
    {
        ObjRecordingVisitor v;
        o->VisitMembers(SC(version), &v, flags);
        return v.Names();
    }
    double Number(GASObject* o, const char* name, unsigned version = 8)
    {
        GASValue v;
        if (!o->GetMemberRaw(SC(version), N(name), &v)) return -1;
        return v.ToNumber(Env(version));
    }

    uint32_t RootFlags = 0;
    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::map<unsigned, std::unique_ptr<GASEnvironment>> Envs;
    std::vector<GPtr<GASObject>> Cleanup;
};

TEST_F(ObjectTest, NamesCompareByLowerCaseUpToVersion6AndExactlyFrom7)
{
    struct Case {
        unsigned Version;
        std::vector<std::string> Members;
        double FooValue;
    };
    for (const Case& c : {Case{6, {"Foo"}, 2}, Case{7, {"Foo", "foo"}, 1}}) {
        SCOPED_TRACE(c.Version);
        GPtr<GASObject> o = Obj();
        GASEnvironment* env = Env(c.Version);
        EXPECT_TRUE(o->SetMember(env, N("Foo"), GASValue(1)));
        EXPECT_TRUE(o->SetMember(env, N("foo"), GASValue(2)));
        std::vector<std::string> names = Enumerate(o.GetPtr(), 0, c.Version);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.Members);
        EXPECT_EQ(Number(o.GetPtr(), "Foo", c.Version), c.FooValue);
        // Reading follows the version's rule; HasMember is always exact.
        EXPECT_EQ(Number(o.GetPtr(), "FOO", c.Version), c.Version == 6 ? 2 : -1);
        EXPECT_EQ(o->HasMember(SC(c.Version), N("FOO"), false), false);
        EXPECT_TRUE(o->HasMember(SC(c.Version), N("Foo"), false));
        GASMember m;
        EXPECT_EQ(o->FindMember(SC(c.Version), N("fOO"), &m), c.Version == 6);
        // A delete by another spelling removes the one member in version 6.
        EXPECT_EQ(o->DeleteMember(SC(c.Version), N("FOO")), c.Version == 6);
    }
}

// Names whose characters cancel in the string hash's low bits ("__" added)
// share a slot of every table of up to 32 slots by that hash alone; the
// member tables give these their own, as every instance's "constructor"
// and "__constructor__" need. Letter-case variants still share one, and
// each name is found in version 6.
TEST_F(ObjectTest, MemberTablesSpreadNamesTheStringHashLeavesTogether)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"constructor", "__constructor__"}, {"value", "__value__"}, {"onLoad", "__onLoad__"}};
    const GASMemberHash hash;
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " " + b);
        const GASString x = N(a), y = N(b);
        ASSERT_EQ(x.GetHash() & 31, y.GetHash() & 31) << "the string hash keeps them together";
        for (size_t mask : {7u, 15u, 31u}) EXPECT_NE(hash(x) & mask, hash(y) & mask) << mask + 1 << " slots";
    }
    GASString lower = N("constructor"), upper = N("CONSTRUCTOR");
    EXPECT_EQ(hash(lower), hash(upper));
    EXPECT_EQ(hash(lower), hash(GASLowerNameKey{upper.GetHash(), upper.GetLowercaseNode()}));
    GPtr<GASObject> o = Obj();
    GASEnvironment* env = Env(6);
    for (const auto& [a, b] : pairs) {
        EXPECT_TRUE(o->SetMember(env, N(a), GASValue(1)));
        EXPECT_TRUE(o->SetMember(env, N(b), GASValue(2)));
    }
    for (const auto& [a, b] : pairs) {
        std::string upperA = a;
        for (char& c : upperA) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Number(o.GetPtr(), upperA.c_str(), 6), 1) << a;
        EXPECT_EQ(Number(o.GetPtr(), b, 6), 2) << b;
    }
}

TEST_F(ObjectTest, ProtoAndResolveReadAsFoundWithoutALink)
{
    GPtr<GASObject> bare = Obj();
    GASValue v(5);
    EXPECT_TRUE(bare->GetMemberRaw(SC(8), N("__proto__"), &v));
    EXPECT_TRUE(v.IsUndefined());
    v = GASValue(5);
    EXPECT_TRUE(bare->GetMemberRaw(SC(8), N("__resolve"), &v));
    EXPECT_TRUE(v.IsUndefined());
    EXPECT_FALSE(bare->HasMember(SC(8), N("__proto__"), false));

    GPtr<GASObject> proto = Obj();
    GPtr<GASObject> o = Obj(proto.GetPtr());
    EXPECT_TRUE(o->GetMemberRaw(SC(8), N("__proto__"), &v));
    EXPECT_EQ(v.ToObject(nullptr), proto.GetPtr());
    // The placeholder makes the link visible to HasMember and hidden enumeration.
    EXPECT_TRUE(o->HasMember(SC(8), N("__proto__"), false));
    EXPECT_TRUE(Enumerate(o.GetPtr(), 0).empty());
    EXPECT_EQ(Enumerate(o.GetPtr(), GASObject::VisitMember_DontEnum), std::vector<std::string>{"__proto__"});
    // Version 6 finds the link in any case; version 7 only by its exact name.
    EXPECT_TRUE(o->GetMemberRaw(SC(6), N("__PROTO__"), &v));
    EXPECT_EQ(v.ToObject(nullptr), proto.GetPtr());
    EXPECT_FALSE(o->GetMemberRaw(SC(7), N("__PROTO__"), &v));
    // The placeholder cannot be deleted, and the link stays.
    EXPECT_FALSE(o->DeleteMember(SC(8), N("__proto__")));
    EXPECT_EQ(o->Get__proto__(), proto.GetPtr());

    // Assigning the link through a member re-links and marks the advance list.
    GPtr<GASObject> other = Obj();
    RootFlags = 0;
    EXPECT_TRUE(o->SetMember(Env(8), N("__proto__"), GASValue(other.GetPtr())));
    EXPECT_EQ(o->Get__proto__(), other.GetPtr());
    EXPECT_EQ(RootFlags, GASGlobalContext::RootFlag_OptAdvanceListInvalid);
    GASMember m;
    ASSERT_TRUE(o->FindMember(SC(8), N("__proto__"), &m));
    EXPECT_EQ(m.Value.GetType(), GASValue::UNSET);
    EXPECT_EQ(m.GetMemberFlags(), 3u);
}

TEST_F(ObjectTest, ResolveHandlersAnswerMissingMembers)
{
    GPtr<GASObject> near = Fn([](const GASFnCall&) {});
    GPtr<GASObject> far = Fn([](const GASFnCall&) {});
    GPtr<GASObject> top = Obj();
    GPtr<GASObject> mid = Obj(top.GetPtr());
    GPtr<GASObject> o = Obj(mid.GetPtr());
    top->SetMemberRaw(SC(8), N("__resolve"), GASValue(far.GetPtr()));
    top->SetMemberRaw(SC(8), N("found"), GASValue(7));

    GASValue v;
    EXPECT_FALSE(o->GetMemberRaw(SC(8), N("missing"), &v));
    ASSERT_EQ(v.GetType(), GASValue::RESOLVEHANDLER);
    EXPECT_EQ(v.ToResolveHandler().Function, static_cast<GASFunctionObject*>(far.GetPtr()));
    // A member found further up wins over a handler met on the way.
    EXPECT_EQ(Number(o.GetPtr(), "found"), 7);
    // The nearest handler is the one reported.
    mid->SetMember(Env(8), N("__resolve"), GASValue(near.GetPtr()));
    v.SetUndefined();
    EXPECT_FALSE(o->GetMemberRaw(SC(8), N("missing"), &v));
    EXPECT_EQ(v.ToResolveHandler().Function, static_cast<GASFunctionObject*>(near.GetPtr()));
    // The member holds only a placeholder; reading it gives the handler.
    GASMember m;
    ASSERT_TRUE(mid->FindMember(SC(8), N("__resolve"), &m));
    EXPECT_EQ(m.Value.GetType(), GASValue::UNSET);
    EXPECT_TRUE(mid->GetMemberRaw(SC(8), N("__resolve"), &v));
    EXPECT_EQ(v.ToFunction(nullptr).Function, static_cast<GASFunctionObject*>(near.GetPtr()));

    // Deleting the member keeps the handler; assigning null removes it.
    EXPECT_TRUE(mid->DeleteMember(SC(8), N("__resolve")));
    EXPECT_FALSE(mid->GetResolveHandler().IsNull());
    mid->SetMember(Env(8), N("__resolve"), GASValue::Null());
    EXPECT_TRUE(mid->GetResolveHandler().IsNull());
    v.SetUndefined();
    EXPECT_FALSE(o->GetMemberRaw(SC(8), N("missing"), &v));
    EXPECT_EQ(v.ToResolveHandler().Function, static_cast<GASFunctionObject*>(far.GetPtr()));
}

TEST_F(ObjectTest, FlagsGuardAssignmentAndDeletion)
{
    GPtr<GASObject> o = Obj();
    GASEnvironment* env = Env(8);
    o->SetMemberRaw(SC(8), N("ro"), GASValue(1), GASPropFlags::PropFlag_ReadOnly);
    o->SetMemberRaw(SC(8), N("dd"), GASValue(1), GASPropFlags::PropFlag_DontDelete);
    o->SetMemberRaw(SC(8), N("plain"), GASValue(1));

    EXPECT_FALSE(o->SetMember(env, N("ro"), GASValue(2)));
    EXPECT_EQ(Number(o.GetPtr(), "ro"), 1);
    EXPECT_TRUE(o->SetMemberRaw(SC(8), N("ro"), GASValue(3)));
    EXPECT_EQ(Number(o.GetPtr(), "ro"), 3);
    // A raw store keeps the flags of an existing member.
    EXPECT_FALSE(o->SetMember(env, N("ro"), GASValue(4)));

    EXPECT_FALSE(o->DeleteMember(SC(8), N("dd")));
    EXPECT_EQ(Number(o.GetPtr(), "dd"), 1);
    EXPECT_TRUE(o->DeleteMember(SC(8), N("plain")));
    EXPECT_FALSE(o->DeleteMember(SC(8), N("plain")));
    EXPECT_FALSE(o->DeleteMember(SC(8), N("never")));

    // The flags byte is replaced as a whole.
    EXPECT_TRUE(o->SetMemberFlags(SC(8), N("dd"), GASPropFlags::PropFlag_DontEnum));
    GASMember m;
    ASSERT_TRUE(o->FindMember(SC(8), N("dd"), &m));
    EXPECT_EQ(m.GetMemberFlags(), 1u);
    EXPECT_TRUE(o->DeleteMember(SC(8), N("dd")));
    EXPECT_FALSE(o->SetMemberFlags(SC(8), N("dd"), 0));
    // A new member takes the caller's flags; an assignment keeps them.
    EXPECT_TRUE(o->SetMember(env, N("fresh"), GASValue(1), GASPropFlags::PropFlag_DontEnum));
    EXPECT_TRUE(o->SetMember(env, N("fresh"), GASValue(2), 0));
    ASSERT_TRUE(o->FindMember(SC(8), N("fresh"), &m));
    EXPECT_EQ(m.GetMemberFlags(), 1u);
    EXPECT_EQ(m.Value.ToNumber(env), 2);
}

TEST_F(ObjectTest, InheritedSettersRunWithTheObjectAsThis)
{
    GASEnvironment* env = Env(8);
    std::vector<std::pair<GASObjectInterface*, double>> calls;
    auto setter = [&](const char*) {
        return Fn([&](const GASFnCall& fn) { calls.push_back({fn.ThisPtr, fn.Arg(0)->ToNumber(fn.Env)}); });
    };
    GPtr<GASObject> set1 = setter("x");
    GPtr<GASObject> get = Fn([](const GASFnCall& fn) { *fn.Result = GASValue(42); });
    GASValue property(GASFunctionRef(static_cast<GASFunctionObject*>(get.GetPtr())),
                      GASFunctionRef(static_cast<GASFunctionObject*>(set1.GetPtr())), Heap, nullptr);

    // top holds the setter; mid sits between without properties at first.
    GPtr<GASObject> top = Obj();
    GPtr<GASObject> mid = Obj(top.GetPtr());
    GPtr<GASObject> o = Obj(mid.GetPtr());
    top->SetMemberRaw(SC(8), N("x"), property);
    EXPECT_TRUE(top->HasPropertyMembers());
    mid->SetMemberRaw(SC(8), N("x"), GASValue(1));

    // mid never held a property: it is not searched, the setter runs.
    EXPECT_TRUE(o->SetMember(env, N("x"), GASValue(5)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, static_cast<GASObjectInterface*>(o.GetPtr()));
    EXPECT_EQ(calls[0].second, 5);
    EXPECT_FALSE(o->HasMember(SC(8), N("x"), false));

    // Once mid has held a property its plain "x" ends the search: an own
    // member is made and the setter stays silent.
    mid->SetMemberRaw(SC(8), N("other"), property);
    EXPECT_TRUE(o->SetMember(env, N("x"), GASValue(6)));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(o->HasMember(SC(8), N("x"), false));
    EXPECT_EQ(Number(o.GetPtr(), "x"), 6);

    // An own property member calls its setter too, and stores nothing.
    GPtr<GASObject> own = Obj();
    own->SetMemberRaw(SC(8), N("y"), property);
    EXPECT_TRUE(own->SetMember(env, N("y"), GASValue(9)));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, static_cast<GASObjectInterface*>(own.GetPtr()));
    GASMember m;
    ASSERT_TRUE(own->FindMember(SC(8), N("y"), &m));
    EXPECT_TRUE(m.Value.IsProperty());
}

TEST_F(ObjectTest, OnEnterFrameMarksTheAdvanceListExactly)
{
    const uint32_t flag = GASGlobalContext::RootFlag_OptAdvanceListInvalid;
    GPtr<GASObject> o = Obj();
    GPtr<GASObject> f = Fn([](const GASFnCall&) {});
    struct Step {
        const char* What;
        std::function<void()> Run;
        uint32_t Expect;
    };
    const Step steps[] = {
        {"raw store", [&] { o->SetMemberRaw(SC(8), N("onEnterFrame"), GASValue(f.GetPtr())); }, flag},
        {"other case, version 6", [&] { o->SetMemberRaw(SC(6), N("onenterframe"), GASValue(1)); }, 0},
        {"assignment", [&] { o->SetMember(Env(8), N("onEnterFrame"), GASValue(2)); }, flag},
        {"other name", [&] { o->SetMember(Env(8), N("onLoad"), GASValue(2)); }, 0},
        {"delete", [&] { o->DeleteMember(SC(8), N("onEnterFrame")); }, flag},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        RootFlags = 0;
        s.Run();
        EXPECT_EQ(RootFlags, s.Expect);
    }
}

TEST_F(ObjectTest, EnumerationVisitsMembersInTheOrderTheyWereAdded)
{
    // The visit goes oldest first (for-in pops the names in reverse, so
    // scripts list the newest first), through the table's growth; a value
    // stored again keeps its place, a member deleted and added again moves
    // to the end.
    struct Case {
        std::vector<const char*> Names;
    };
    const Case cases[] = {
        {{"a", "i", "q", "p"}},
        {{"a", "i", "q", "y", "b", "j", "c"}},
        {{"a", "i", "q", "y", "b", "j", "c", "k"}},
    };
    for (const Case& c : cases) {
        GPtr<GASObject> o = Obj();
        for (const char* n : c.Names) o->SetMemberRaw(SC(8), N(n), GASValue(1));
        EXPECT_EQ(Enumerate(o.GetPtr(), 0), std::vector<std::string>(c.Names.begin(), c.Names.end()));
    }

    // Random names, stores and deletes against the list of live names.
    std::mt19937 rng(88);
    for (int round = 0; round < 20; ++round) {
        GPtr<GASObject> o = Obj();
        std::vector<std::string> live;
        for (int step = 0; step < 60; ++step) {
            if (!live.empty() && rng() % 4 == 0) {
                const size_t i = rng() % live.size();
                ASSERT_TRUE(o->DeleteMember(SC(8), N(live[i].c_str())));
                live.erase(live.begin() + long(i));
            } else {
                std::string name = "m" + std::to_string(rng() % 200);
                const bool known = std::find(live.begin(), live.end(), name) != live.end();
                o->SetMemberRaw(SC(8), N(name.c_str()), GASValue(step));
                if (!known) live.push_back(name);
            }
            ASSERT_EQ(Enumerate(o.GetPtr(), 0), live) << "round " << round << " step " << step;
        }
    }
}

TEST_F(ObjectTest, ObjectsMadeWithTheirFirstTableEnumerateAsOthers)
{
    // An object whose first member table shares its block against its twin
    // made the usual way: the same slots, hidden members included, through
    // stores, deletes and growth past the first table; then both are freed.
    GASObject* proto = GC->GetPrototype(GASGlobalContext::Class_Object);
    std::mt19937 rng(89);
    for (int round = 0; round < 10; ++round) {
        auto made = GPtr<GASObject>::Adopt(GASObject::NewWithTable(Heap, SC(8), proto));
        auto usual = GPtr<GASObject>::Adopt(new GASObject(SC(8), proto));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->Get__proto__(), proto);
        const unsigned all = GASObjectInterface::VisitMember_DontEnum;
        std::vector<std::string> live;
        for (int step = 0; step < 40; ++step) {
            if (!live.empty() && rng() % 4 == 0) {
                const size_t i = rng() % live.size();
                ASSERT_TRUE(made->DeleteMember(SC(8), N(live[i].c_str())));
                ASSERT_TRUE(usual->DeleteMember(SC(8), N(live[i].c_str())));
                live.erase(live.begin() + long(i));
            } else {
                const std::string name = "m" + std::to_string(rng() % 100);
                if (std::find(live.begin(), live.end(), name) == live.end()) live.push_back(name);
                ASSERT_TRUE(made->SetMember(Env(8), N(name.c_str()), GASValue(step)));
                ASSERT_TRUE(usual->SetMember(Env(8), N(name.c_str()), GASValue(step)));
            }
            ASSERT_EQ(Enumerate(made.GetPtr(), all), Enumerate(usual.GetPtr(), all))
                << "round " << round << " step " << step;
        }
        for (const std::string& name : live)
            EXPECT_EQ(Number(made.GetPtr(), name.c_str()), Number(usual.GetPtr(), name.c_str())) << name;
    }
}

TEST_F(ObjectTest, HiddenAndComputedMembersInEnumeration)
{
    GPtr<GASObject> ctor = Fn([](const GASFnCall&) {});
    auto proto = GPtr<GASObject>::Adopt(
        new GASPrototype<GASObject>(SC(8), nullptr, GASFunctionRef(static_cast<GASFunctionObject*>(ctor.GetPtr()))));
    Keep(ctor);  // the constructor and its prototype refer to each other
    GPtr<GASObject> o = Obj(proto.GetPtr());
    o->SetMemberRaw(SC(8), N("shown"), GASValue(1));
    o->SetMemberRaw(SC(8), N("hidden"), GASValue(2), GASPropFlags::PropFlag_DontEnum);
    proto->SetMemberRaw(SC(8), N("inherited"), GASValue(3));

    const unsigned chain = GASObject::VisitMember_Prototype;
    auto sorted = [&](unsigned flags) {
        std::vector<std::string> names = Enumerate(o.GetPtr(), flags);
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(0), (std::vector<std::string>{"shown"}));
    EXPECT_EQ(sorted(chain), (std::vector<std::string>{"inherited", "shown"}));
    // Each linked object of the chain shows its own "__proto__"
    // placeholder; the prototype, linked to nothing, has none.
    EXPECT_EQ(sorted(chain | GASObject::VisitMember_DontEnum),
              (std::vector<std::string>{"__proto__", "constructor", "hidden", "inherited", "shown"}));

    // Hidden computed members are read through the object that started the
    // walk unless 0x08 asks for names only.
    ObjRecordingVisitor computed, namesOnly;
    o->VisitMembers(SC(8), &computed, chain | GASObject::VisitMember_DontEnum);
    o->VisitMembers(SC(8), &namesOnly, chain | GASObject::VisitMember_DontEnum | GASObject::VisitMember_NamesOnly);
    ASSERT_NE(computed.Find("constructor"), nullptr);
    EXPECT_EQ(computed.Find("constructor")->Value.ToFunction(nullptr).Function,
              static_cast<GASFunctionObject*>(ctor.GetPtr()));
    EXPECT_EQ(computed.Find("constructor")->Flags, 3u);
    EXPECT_EQ(computed.Find("__proto__")->Value.ToObject(nullptr), proto.GetPtr());
    EXPECT_TRUE(namesOnly.Find("constructor")->Value.IsUndefined());
    EXPECT_TRUE(namesOnly.Find("__proto__")->Value.IsUndefined());
}

TEST_F(ObjectTest, PrototypesComputeTheirConstructor)
{
    GPtr<GASObject> ctor = Fn([](const GASFnCall&) {});
    auto* ctorFn = static_cast<GASFunctionObject*>(ctor.GetPtr());
    auto proto = GPtr<GASObject>::Adopt(new GASPrototype<GASObject>(SC(8), nullptr, GASFunctionRef(ctorFn)));
    Keep(ctor);
    GPtr<GASObject> o = Obj(proto.GetPtr());

    // The constructor's "prototype" links back, hidden and undeletable.
    GASMember link;
    ASSERT_TRUE(ctor->FindMember(SC(8), N("prototype"), &link));
    EXPECT_EQ(link.Value.ToObject(nullptr), proto.GetPtr());
    EXPECT_EQ(link.GetMemberFlags(), 3u);

    GASValue v;
    ASSERT_TRUE(o->GetMemberRaw(SC(8), N("constructor"), &v));
    EXPECT_EQ(v.ToFunction(nullptr).Function, ctorFn);
    EXPECT_TRUE(proto->HasMember(SC(8), N("constructor"), false));
    EXPECT_FALSE(o->HasMember(SC(8), N("constructor"), false));
    EXPECT_TRUE(proto->IsBuiltinPrototype());
    EXPECT_FALSE(o->IsBuiltinPrototype());

    // Version 6 answers "Constructor" too; version 7 does not know it.
    ASSERT_TRUE(proto->GetMemberRaw(SC(6), N("Constructor"), &v));
    EXPECT_EQ(v.ToFunction(nullptr).Function, ctorFn);
    EXPECT_FALSE(proto->GetMemberRaw(SC(7), N("Constructor"), &v));

    // An assigned constructor wins, on the prototype and through the chain.
    GPtr<GASObject> other = Fn([](const GASFnCall&) {});
    EXPECT_TRUE(proto->SetMember(Env(8), N("constructor"), GASValue(other.GetPtr())));
    ASSERT_TRUE(o->GetMemberRaw(SC(8), N("constructor"), &v));
    EXPECT_EQ(v.ToObject(nullptr), other.GetPtr());
    ASSERT_TRUE(proto->GetMemberRaw(SC(8), N("constructor"), &v));
    EXPECT_EQ(v.ToObject(nullptr), other.GetPtr());
}

TEST_F(ObjectTest, DunderConstructorComesFromTheChain)
{
    GPtr<GASObject> superCtor = Fn([](const GASFnCall&) {});
    auto* superFn = static_cast<GASFunctionObject*>(superCtor.GetPtr());
    // base has no constructor link; derived's chain reaches an object that
    // holds "__constructor__".
    GPtr<GASObject> root = Obj();
    root->Set__constructor__(SC(8), GASFunctionRef(superFn));
    auto base = GPtr<GASObject>::Adopt(new GASPrototype<GASObject>(SC(8), root.GetPtr(), GASFunctionRef()));
    auto derived = GPtr<GASObject>::Adopt(new GASPrototype<GASObject>(SC(8), base.GetPtr(), GASFunctionRef()));

    GASValue v;
    ASSERT_TRUE(derived->GetMemberRaw(SC(8), N("__constructor__"), &v));
    EXPECT_EQ(v.ToFunction(nullptr).Function, superFn);
    EXPECT_EQ(derived->Get__constructor__(SC(8)).Function, superFn);
    // A prototype never answers "__constructor__" from its own link.
    GPtr<GASObject> ctor = Fn([](const GASFnCall&) {});
    auto lone = GPtr<GASObject>::Adopt(
        new GASPrototype<GASObject>(SC(8), nullptr, GASFunctionRef(static_cast<GASFunctionObject*>(ctor.GetPtr()))));
    Keep(ctor);
    v = GASValue(1);
    EXPECT_TRUE(lone->GetMemberRaw(SC(8), N("__constructor__"), &v));
    EXPECT_TRUE(v.IsUndefined());
    // Without a link "constructor" falls through to the end of the chain.
    v = GASValue(1);
    EXPECT_FALSE(base->GetMemberRaw(SC(8), N("constructor"), &v));
    EXPECT_TRUE(v.IsUndefined());
}

TEST_F(ObjectTest, InterfacesWidenInstanceOf)
{
    auto makeClass = [&](GPtr<GASObject>* ctor) {
        *ctor = Fn([](const GASFnCall&) {});
        Keep(*ctor);
        return GPtr<GASObject>::Adopt(new GASPrototype<GASObject>(
            SC(8), nullptr, GASFunctionRef(static_cast<GASFunctionObject*>(ctor->GetPtr()))));
    };
    GPtr<GASObject> ctorA, ctorB, ctorC;
    GPtr<GASObject> ifaceA = makeClass(&ctorA);
    GPtr<GASObject> ifaceB = makeClass(&ctorB);
    GPtr<GASObject> cls = makeClass(&ctorC);
    GPtr<GASObject> noProto = Fn([](const GASFnCall&) {});
    GPtr<GASObject> o = Obj(cls.GetPtr());
    auto* base = dynamic_cast<GASPrototypeBase*>(cls.GetPtr());
    ASSERT_NE(base, nullptr);

    // The object itself and its chain count without interfaces.
    EXPECT_TRUE(o->InstanceOf(Env(8), o.GetPtr(), false));
    EXPECT_TRUE(o->InstanceOf(Env(8), cls.GetPtr(), false));
    EXPECT_TRUE(o->InstanceOf(Env(8), cls.GetPtr(), true));

    // An empty list: the chain alone decides.
    cls->AddInterface(SC(8), 0, nullptr);
    EXPECT_EQ(base->GetInterfaceCount(), 0);
    EXPECT_FALSE(o->InstanceOf(Env(8), ifaceA.GetPtr(), true));

    // A fresh class sized for three: A, a constructor without "prototype", B.
    GPtr<GASObject> ctorD;
    GPtr<GASObject> cls2 = makeClass(&ctorD);
    GPtr<GASObject> o2 = Obj(cls2.GetPtr());
    cls2->AddInterface(SC(8), 3, nullptr);
    cls2->AddInterface(SC(8), 0, static_cast<GASFunctionObject*>(ctorA.GetPtr()));
    cls2->AddInterface(SC(8), 1, static_cast<GASFunctionObject*>(noProto.GetPtr()));
    cls2->AddInterface(SC(8), 2, static_cast<GASFunctionObject*>(ctorB.GetPtr()));
    // Past the sized list: refused, nothing written.
    cls2->AddInterface(SC(8), 3, static_cast<GASFunctionObject*>(ctorB.GetPtr()));
    cls2->AddInterface(SC(8), -1, static_cast<GASFunctionObject*>(ctorB.GetPtr()));
    auto* base2 = dynamic_cast<GASPrototypeBase*>(cls2.GetPtr());
    ASSERT_EQ(base2->GetInterfaceCount(), 3);
    EXPECT_EQ(base2->GetInterface(0), ifaceA.GetPtr());
    EXPECT_EQ(base2->GetInterface(1), nullptr);
    EXPECT_EQ(base2->GetInterface(2), ifaceB.GetPtr());
    EXPECT_TRUE(o2->InstanceOf(Env(8), ifaceA.GetPtr(), true));
    EXPECT_TRUE(o2->InstanceOf(Env(8), ifaceB.GetPtr(), true));
    EXPECT_FALSE(o2->InstanceOf(Env(8), ifaceA.GetPtr(), false));
    EXPECT_FALSE(o2->InstanceOf(Env(8), cls.GetPtr(), true));
    // Interfaces of interfaces count too.
    auto* baseA = dynamic_cast<GASPrototypeBase*>(ifaceA.GetPtr());
    ASSERT_NE(baseA, nullptr);
    GPtr<GASObject> ctorE;
    GPtr<GASObject> ifaceE = makeClass(&ctorE);
    ifaceA->AddInterface(SC(8), 1, nullptr);
    ifaceA->AddInterface(SC(8), 0, static_cast<GASFunctionObject*>(ctorE.GetPtr()));
    EXPECT_TRUE(o2->InstanceOf(Env(8), ifaceE.GetPtr(), true));
}

TEST_F(ObjectTest, ClassPrototypesByIdAreMadeOnFirstUse)
{
    // A class registered under the name of id 8 makes its prototype when asked.
    static GASGlobalContext* registeredIn = nullptr;
    registeredIn = nullptr;
    GC->AddBuiltinClassRegistry("Sound", [](GASGlobalContext* gc) -> GASFunctionObject* {
        registeredIn = gc;
        GASStringContext sc(gc);
        auto ctor = GPtr<GASObject>::Adopt(new GASCFunctionObject(nullptr));
        auto proto = GPtr<GASObject>::Adopt(new GASPrototype<GASObject>(
            &sc, gc->GetPrototype(GASGlobalContext::Class_Object),
            GASFunctionRef(static_cast<GASFunctionObject*>(ctor.GetPtr()))));
        gc->SetPrototype(GASGlobalContext::Class_Sound, proto.GetPtr());
        // The prototype's link keeps the constructor while the registry takes its own.
        return static_cast<GASFunctionObject*>(ctor.GetPtr());
    });
    GASObject* object = GASObject::GetPrototype(GC.get(), GASBuiltin_Object);
    GASObject* function = GASObject::GetPrototype(GC.get(), GASBuiltin_Function);
    for (unsigned id = 0; id <= 44; ++id) {
        SCOPED_TRACE(id);
        GASObject* p = GASObject::GetPrototype(GC.get(), GASBuiltinType(id));
        switch (id) {
        case 1:
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->IsBuiltinPrototype());
            EXPECT_EQ(p->Get__proto__(), nullptr);
            break;
        case 7:
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->IsBuiltinPrototype());
            EXPECT_EQ(p->Get__proto__(), object);
            break;
        case 8:
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(registeredIn, GC.get());
            EXPECT_EQ(p->Get__proto__(), object);
            EXPECT_EQ(GC->GetClassCreateCount("Sound"), 1u);
            break;
        default: {
            // Every class of the player's table has a prototype (a placeholder
            // one until its library fills the row) on its own chain; the
            // classes outside the table and the built-in objects that are no
            // classes (Math, Key, ...) have none.
            const bool inTable = id == GASGlobalContext::Class_MovieClip ||
                                 GASScriptClassTable::Placeholders().FindLazyRow(GASBuiltinType(id)) != nullptr;
            if (!inTable) {
                EXPECT_EQ(p, nullptr);
                break;
            }
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->IsBuiltinPrototype());
            EXPECT_EQ(p->Get__proto__(), object);
            break;
        }
        }
    }
    EXPECT_NE(object, function);
    EXPECT_EQ(GASObject::GetPrototype(GC.get(), GASBuiltin_Sound), GC->GetPrototype(GASGlobalContext::Class_Sound));
    EXPECT_EQ(GC->GetClassCreateCount("Sound"), 1u);
    EXPECT_EQ(GASObject::GetPrototype(nullptr, GASBuiltin_Object), nullptr);

    // An object of the environment starts with the Object prototype.
    auto plain = GPtr<GASObject>::Adopt(new GASObject(Env(8)));
    EXPECT_EQ(plain->Get__proto__(), object);
    EXPECT_TRUE(plain->InstanceOf(Env(8), object, false));
}

TEST_F(ObjectTest, MethodTablesFillPrototypesWithFunctions)
{
    static const GASNameFunction table[] = {
        {"first", [](const GASFnCall& fn) { *fn.Result = GASValue(1); }},
        {"second", [](const GASFnCall& fn) { *fn.Result = GASValue(2); }},
        {nullptr, nullptr},
    };
    auto proto = GPtr<GASPrototype<GASObject>>::Adopt(
        new GASPrototype<GASObject>(SC(8), GC->GetPrototype(GASGlobalContext::Class_Object), GASFunctionRef()));
    proto->InitFunctionMembers(SC(8), table, GASPropFlags::PropFlag_DontEnum);
    EXPECT_TRUE(Enumerate(proto.GetPtr(), 0).empty());
    for (const char* name : {"first", "second"}) {
        GASMember m;
        ASSERT_TRUE(proto->FindMember(SC(8), N(name), &m));
        EXPECT_EQ(m.GetMemberFlags(), 1u);
        GASFunctionObject* f = m.Value.ToFunction(nullptr).Function;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Get__proto__(), GC->GetPrototype(GASGlobalContext::Class_Function));
        GASValue result;
        f->Invoke(GASFnCall(&result, proto.GetPtr(), Env(8), 0, 0));
        EXPECT_EQ(result.ToNumber(Env(8)), name[0] == 'f' ? 1 : 2);
    }
}

// Records the children an object reports, in order.
class ObjChildRecorder : public GASChildVisitor_GC {
public:
    void Visit(GASObject* child) override { Children.push_back(child); }
    void Visit(GASLocalFrame* child) override { Children.push_back(child); }
    void Visit(GASValueProperty* child) override { Children.push_back(child); }
    std::vector<void*> Children;
};

TEST_F(ObjectTest, CollectorSeesMembersHandlerThenPrototype)
{
    GPtr<GASObject> proto = Obj();
    GPtr<GASObject> o = Obj(proto.GetPtr());
    GPtr<GASObject> handler = Fn([](const GASFnCall&) {});
    GPtr<GASObject> child = Obj();
    GPtr<GASObject> get = Fn([](const GASFnCall&) {});
    GASValue property(GASFunctionRef(static_cast<GASFunctionObject*>(get.GetPtr())), GASFunctionRef(), Heap, nullptr);
    // Slots: "text" 0, "__resolve" 1, "__proto__" 3, "a" 4, "b" 7.
    o->SetMemberRaw(SC(8), N("b"), property);
    o->SetMemberRaw(SC(8), N("a"), GASValue(child.GetPtr()));
    o->SetMemberRaw(SC(8), N("text"), GASValue(N("not collected")));
    o->SetMemberRaw(SC(8), N("__resolve"), GASValue(handler.GetPtr()));

    ObjChildRecorder children;
    o->ExecuteForEachChild_GC(children);
    const std::vector<void*> expect = {child.GetPtr(), property.GetPropertyRaw(), handler.GetPtr(), proto.GetPtr()};
    EXPECT_EQ(children.Children, expect);

    // Finalising forgets collected references and releases the rest.
    const int childCount = child->GetRefCount(), protoCount = proto->GetRefCount();
    GPtr<GASObject> victim = Obj(proto.GetPtr());
    victim->SetMemberRaw(SC(8), N("a"), GASValue(child.GetPtr()));
    EXPECT_EQ(child->GetRefCount(), childCount + 1);
    victim->Finalize_GC();
    EXPECT_EQ(child->GetRefCount(), childCount + 1);
    EXPECT_EQ(victim->Get__proto__(), nullptr);
    EXPECT_TRUE(Enumerate(victim.GetPtr(), GASObject::VisitMember_DontEnum).empty());
    // What the collector would have released: here, us.
    child->Release();
    proto->Release();
    EXPECT_EQ(child->GetRefCount(), childCount);
    EXPECT_EQ(proto->GetRefCount(), protoCount);

    // Dropping releases the children too: a self-cycle goes away.
    GPtr<GASObject> loop = Obj();
    loop->SetMemberRaw(SC(8), N("self"), GASValue(loop.GetPtr()));
    EXPECT_EQ(loop->GetRefCount(), 2);
    loop->DropReferences_GC();
    EXPECT_EQ(loop->GetRefCount(), 1);
}

TEST_F(ObjectTest, PrototypeCyclesEndEveryWalk)
{
    GPtr<GASObject> a = Obj();
    GPtr<GASObject> b = Obj(a.GetPtr());
    Keep(a);
    Keep(b);
    a->SetMember(Env(8), N("__proto__"), GASValue(b.GetPtr()));
    ASSERT_EQ(a->Get__proto__(), b.GetPtr());
    a->SetMemberRaw(SC(8), N("own"), GASValue(1));
    GASValue v;
    EXPECT_FALSE(a->GetMemberRaw(SC(8), N("missing"), &v));
    EXPECT_EQ(Number(b.GetPtr(), "own"), 1);
    EXPECT_FALSE(a->HasMember(SC(8), N("missing"), true));
    EXPECT_FALSE(a->InstanceOf(Env(8), nullptr, true));
    EXPECT_EQ(a->FindOwner(SC(8), N("missing")), nullptr);
    EXPECT_EQ(b->FindOwner(SC(8), N("own")), a.GetPtr());
    EXPECT_TRUE(a->SetMember(Env(8), N("fresh"), GASValue(1)));
    ObjRecordingVisitor visitor;
    a->VisitMembers(SC(8), &visitor, GASObject::VisitMember_Prototype);
    EXPECT_FALSE(visitor.Rows.empty());
    // "__constructor__" recurses through computed members: bounded too.
    auto p = GPtr<GASObject>::Adopt(new GASPrototype<GASObject>(SC(8), nullptr, GASFunctionRef()));
    auto q = GPtr<GASObject>::Adopt(new GASPrototype<GASObject>(SC(8), p.GetPtr(), GASFunctionRef()));
    Keep(p);
    Keep(q);
    p->Set__proto__(SC(8), q.GetPtr());
    p->SetMemberRaw(SC(8), N("__constructor__"), GASValue::Unset());
    q->SetMemberRaw(SC(8), N("__constructor__"), GASValue::Unset());
    GPtr<GASObject> inst = Obj(q.GetPtr());
    inst->GetMemberRaw(SC(8), N("__constructor__"), &v);
}

TEST_F(ObjectTest, TheEnvironmentReadsTheRootsActionSwitchesAsTheyStand)
{
    const uint32_t verbose = GASGlobalContext::RootFlag_VerboseAction;
    const uint32_t suppress = GASGlobalContext::RootFlag_SuppressActionErrors;
    struct Case {
        uint32_t Flags;
        bool Verbose;
        bool Errors;
    };
    // Neighbouring bits of the word change nothing.
    const Case cases[] = {
        {0, false, true},
        {verbose, true, true},
        {suppress, false, false},
        {verbose | suppress, true, false},
        {~(verbose | suppress), false, true},
    };
    GASEnvironment* env = Env(8);
    GASValue result;
    const GASFnCall call(&result, nullptr, env, 0, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Flags);
        // No copy is kept: a change of the word is seen at once.
        RootFlags = c.Flags;
        EXPECT_EQ(env->IsVerboseAction(), c.Verbose);
        EXPECT_EQ(env->IsVerboseActionErrors(), c.Errors);
        EXPECT_EQ(call.IsVerboseAction(), c.Verbose);
        EXPECT_EQ(call.IsVerboseActionErrors(), c.Errors);
        const GMvActionLogger logger(env);
        EXPECT_EQ(logger.IsVerboseAction(), c.Verbose);
        EXPECT_EQ(logger.IsVerboseActionErrors(), c.Errors);
    }
    // Without a root's word: quiet actions, errors reported.
    GC->SetRootFlags(nullptr);
    EXPECT_FALSE(env->IsVerboseAction());
    EXPECT_TRUE(env->IsVerboseActionErrors());
    const GASEnvironment alone(nullptr, nullptr, nullptr, Log.GetPtr());
    EXPECT_FALSE(alone.IsVerboseAction());
    EXPECT_TRUE(alone.IsVerboseActionErrors());
}

// Objects of a context that has a collector, as a movie root makes them.
class ObjCollectedTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Collector = std::make_unique<GASRefCountCollector>();
        GC = std::make_unique<GASGlobalContext>(Heap, Collector.get());
        Env = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, nullptr, 8);
    }
    void TearDown() override
    {
        Env.reset();
        GC.reset();
        Collector.reset();  // its buffer lives on the heap
        StringTest::TearDown();
    }
    GASStringContext* SC() { return Env->GetSC(); }
    GASString N(const char* text) { return GC->GetStringManager()->CreateString(text); }
    unsigned Collect()
    {
        GRefCountCollectorCore::Stats stats;
        Collector->Collect(&stats);
        return stats.ObjectsFreed;
    }

    std::vector<std::string> Events;
    std::unique_ptr<GASRefCountCollector> Collector;  // outlives the context
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<GASEnvironment> Env;
};

// A script object that records its finaliser and its destruction.
class ObjFinalisedObject : public GASObject {
public:
    ObjFinalisedObject(GASStringContext* sc, std::vector<std::string>* events, std::string name)
        : GASObject(sc, sc->pContext->GetPrototype(GASGlobalContext::Class_Object)), Events(events),
          Name(std::move(name))
    {
    }
    ~ObjFinalisedObject() override { Events->push_back("free " + Name); }
    void Finalize_GC() override
    {
        Events->push_back("finalize " + Name);
        GASObject::Finalize_GC();
    }
    std::vector<std::string>* Events;
    std::string Name;
};

TEST_F(ObjCollectedTest, GarbageCyclesAreFreedWithFinalisersRun)
{
    // Each case links a and b into a cycle through a different kind of
    // reference, then drops the outside references.
    struct Case {
        const char* Name;
        std::function<void(GASObject* a, GASObject* b)> Link;
        unsigned Freed;  // a, b and whatever collected record the cycle runs through
    };
    const Case cases[] = {
        {"members both ways",
         [this](GASObject* a, GASObject* b) {
             a->SetMemberRaw(SC(), N("peer"), GASValue(b));
             b->SetMemberRaw(SC(), N("peer"), GASValue(a));
         },
         2},
        {"prototype link back",
         [this](GASObject* a, GASObject* b) {
             a->Set__proto__(SC(), b);
             b->SetMemberRaw(SC(), N("instance"), GASValue(a));
         },
         2},
        {"getter that holds the owner",
         [this](GASObject* a, GASObject* b) {
             auto* getter = new GASHostFunctionObject([](const GASFnCall&) {}, GC->GetCollector());
             getter->SetMemberRaw(SC(), N("owner"), GASValue(a));
             GASValue property(GASFunctionRef(getter), GASFunctionRef(), Heap, GC->GetCollector());
             getter->Release();
             a->SetMemberRaw(SC(), N("prop"), property);
             a->SetMemberRaw(SC(), N("peer"), GASValue(b));
         },
         4},  // the getter and its property record too
    };
    GASObject* objectProto = GC->GetPrototype(GASGlobalContext::Class_Object);
    const unsigned protoCount = objectProto->GetRefCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Events.clear();
        auto* a = new ObjFinalisedObject(SC(), &Events, "a");
        auto* b = new ObjFinalisedObject(SC(), &Events, "b");
        c.Link(a, b);
        b->Release();
        a->Release();
        EXPECT_TRUE(Events.empty()) << "the cycle keeps both alive until a collection";
        EXPECT_GT(Collector->GetRootCount(), 0u);

        EXPECT_EQ(Collect(), c.Freed);
        std::vector<std::string> sorted = Events;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"finalize a", "finalize b", "free a", "free b"}));
        EXPECT_EQ(Collect(), 0u);
    }
    // The prototype the collected objects linked to got its references back.
    EXPECT_EQ(objectProto->GetRefCount(), protoCount);
}

TEST_F(ObjCollectedTest, ALastReleaseLetsGoOfEverythingAPlainObjectHeld)
{
    // Each case gives a plain object one kind of reference: what only it
    // held is freed with it, what others hold gets its count back. The
    // derived object stands as a control: it is released its own way.
    struct Case {
        const char* Name;
        std::function<void(GASObject* owner, GASObject* only, GASObject* shared)> Link;
    };
    const Case cases[] = {
        {"members",
         [this](GASObject* owner, GASObject* only, GASObject* shared) {
             owner->SetMemberRaw(SC(), N("only"), GASValue(only));
             owner->SetMemberRaw(SC(), N("shared"), GASValue(shared));
             owner->SetMemberRaw(SC(), N("text"), GASValue(N("a string")));
         }},
        {"property, resolve handler and prototype",
         [this](GASObject* owner, GASObject* only, GASObject* shared) {
             auto* getter = new GASHostFunctionObject([](const GASFnCall&) {}, GC->GetCollector());
             getter->SetMemberRaw(SC(), N("held"), GASValue(only));
             owner->SetMemberRaw(SC(), N("prop"), GASValue(GASFunctionRef(getter), GASFunctionRef(), Heap,
                                                           GC->GetCollector()));
             getter->Release();
             auto* handler = new GASHostFunctionObject([](const GASFnCall&) {}, GC->GetCollector());
             owner->SetMemberRaw(SC(), N("__resolve"), GASValue(handler));
             handler->SetMemberRaw(SC(), N("peer"), GASValue(shared));
             handler->Release();
             owner->Set__proto__(SC(), shared);
         }},
        {"watchpoint",
         [this](GASObject* owner, GASObject* only, GASObject* shared) {
             auto* callback = new GASHostFunctionObject([](const GASFnCall&) {}, GC->GetCollector());
             callback->SetMemberRaw(SC(), N("peer"), GASValue(shared));
             EXPECT_TRUE(owner->Watch(SC(), N("x"), GASFunctionRef(callback), GASValue(only)));
             callback->Release();
         }},
    };
    for (const Case& c : cases) {
        for (const bool plain : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (plain ? ", plain" : ", derived"));
            Events.clear();
            auto* shared = new ObjFinalisedObject(SC(), &Events, "shared");
            const unsigned sharedCount = shared->GetRefCount();
            auto* only = new ObjFinalisedObject(SC(), &Events, "only");
            GASObject* owner = plain ? new GASObject(SC(), GC->GetPrototype(GASGlobalContext::Class_Object))
                                     : new ObjFinalisedObject(SC(), &Events, "owner");
            c.Link(owner, only, shared);
            only->Release();
            EXPECT_TRUE(Events.empty());
            owner->Release();
            std::vector<std::string> sorted = Events;
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::string> expect = {"finalize only", "free only"};
            if (!plain) expect = {"finalize only", "finalize owner", "free only", "free owner"};
            EXPECT_EQ(sorted, expect);
            EXPECT_EQ(shared->GetRefCount(), sharedCount);
            shared->Release();
            EXPECT_EQ(Collect(), 0u) << "nothing was left for the collector";
        }
    }
}

TEST_F(ObjCollectedTest, CyclesReachableFromTheGlobalObjectSurvive)
{
    auto* a = new ObjFinalisedObject(SC(), &Events, "a");
    auto* b = new ObjFinalisedObject(SC(), &Events, "b");
    a->SetMemberRaw(SC(), N("peer"), GASValue(b));
    b->SetMemberRaw(SC(), N("peer"), GASValue(a));
    a->SetMemberRaw(SC(), N("n"), GASValue(7));
    GC->GetGlobal()->SetMemberRaw(SC(), N("kept"), GASValue(a));
    b->Release();
    a->Release();

    EXPECT_EQ(Collect(), 0u);
    EXPECT_TRUE(Events.empty());
    // Trial deletion put every count back and left the members alone.
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    GASValue v;
    ASSERT_TRUE(GC->GetGlobal()->GetMemberRaw(SC(), N("kept"), &v));
    EXPECT_EQ(v.ToObject(nullptr), a);
    ASSERT_TRUE(a->GetMemberRaw(SC(), N("peer"), &v));
    EXPECT_EQ(v.ToObject(nullptr), b);
    ASSERT_TRUE(b->GetMemberRaw(SC(), N("peer"), &v));
    EXPECT_EQ(v.ToObject(nullptr), a);
    ASSERT_TRUE(a->GetMemberRaw(SC(), N("n"), &v));
    EXPECT_EQ(v.ToNumber(Env.get()), 7);

    // Cut from the global object, the same cycle is garbage.
    EXPECT_TRUE(GC->GetGlobal()->DeleteMember(SC(), N("kept")));
    EXPECT_EQ(Collect(), 2u);
    EXPECT_EQ(Events.size(), 4u);
}

TEST_F(ObjCollectedTest, TeardownFreesCyclesLeftBehindWhileTheirStringsLive)
{
    // A cycle nobody collected: the context's teardown collects it before
    // its string manager goes (ASan reports the use otherwise).
    auto* a = new ObjFinalisedObject(SC(), &Events, "a");
    auto* b = new ObjFinalisedObject(SC(), &Events, "b");
    a->SetMemberRaw(SC(), N("peer with a long name"), GASValue(b));
    b->SetMemberRaw(SC(), N("peer with a long name"), GASValue(a));
    b->Release();
    a->Release();
    Env.reset();
    GC.reset();
    EXPECT_EQ(Events.size(), 4u);
    EXPECT_EQ(Collector->GetRootCount(), 0u);
}

}  // namespace
