// LoadVars: the reader's table of texts, toString's escaping, the byte
// counters, the class object as constructor and as plain function, the
// this-checks, and a load handed to the root's queue (the queue's own files
// are covered by the byte-code movie tests).
#include "movieplayer/hostclasses/as_load_vars.h"

#include <algorithm>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_broadcaster.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

class LoadVarsTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        Ctor = Class(GASScriptClassTable::Pkg_Global, "LoadVars");
        ASSERT_NE(Ctor, nullptr);
    }
    void TearDown() override
    {
        Ctor = nullptr;
        HostClassTest::TearDown();
    }
    GPtr<GASObject> NewLoadVars()
    {
        GASEnvironment* env = Level0Env.get();
        return env->OperatorNew(GASFunctionRef(Ctor), 0, -1);
    }
    GASValue Call(GASObjectInterface* self, const char* method, std::vector<GASValue> args = {})
    {
        GASFunctionObject* f = HostClassTest::Member(GC()->GetPrototype(GASBuiltin_LoadVars), method);
        EXPECT_NE(f, nullptr) << method;
        if (!f) return GASValue();
        return CallIn(Level0Env.get(), f, self, std::move(args));
    }
    // The object's enumerable members as "name=value;", sorted (the member
    // table has an order of its own).
    std::string Members(GASObject* obj)
    {
        struct V : GASObjectInterface::MemberVisitor {
            void Visit(const GASString& name, const GASValue& value, uint8_t) override
            {
                Out.push_back({name.ToCStr(), name.GetSize()});
                Types.push_back(value.GetType());
                Values.push_back(value);
            }
            std::vector<std::string> Out;
            std::vector<unsigned> Types;
            std::vector<GASValue> Values;
        } v;
        obj->VisitMembers(Env()->GetSC(), &v, 0);
        std::vector<std::string> rows;
        for (size_t i = 0; i < v.Out.size(); ++i) {
            EXPECT_EQ(v.Types[i], unsigned(GASValue::STRING)) << v.Out[i];
            rows.push_back(v.Out[i] + "=" + Text(v.Values[i]) + ";");
        }
        std::sort(rows.begin(), rows.end());
        std::string s;
        for (const std::string& r : rows) s += r;
        return s;
    }
    std::string Get(GASObject* obj, const char* name)
    {
        GASValue v;
        if (!obj->GetMember(Level0Env.get(), N(name), &v)) return "<none>";
        return Text(v);
    }

    GASFunctionObject* Ctor = nullptr;
};

TEST_F(LoadVarsTest, DecodeSplitsTheTextThenUnescapesEachSide)
{
    const struct {
        const char* Text;
        const char* Members;  // enumerable members afterwards, in order
    } cases[] = {
        {"a=1&b=2", "a=1;b=2;"},
        {"a=1&a=2", "a=2;"},
        {"b=2&a=1&c", "a=1;b=2;c=;"},
        {"a=b=c", "a=b=c;"},
        {"abc", "abc=;"},
        {"a=1&&b=2", "=;a=1;b=2;"},
        {"a=1&", "a=1;"},
        {"&", "=;"},
        {"x=%26", "x=&;"},
        {"%3D=v&", "==v;"},
        {"a=1+2", "a=1 2;"},
        {"a=%4", "a=%4;"},
        {"a=%2x", "a=%2x;"},
        {"q=%3D%26%25&r=%2", "q==&%;r=%2;"},
        {"a=%41%62", "a=Ab;"},
        {"a=x%0Dy&b=p\rq", "a=x\ny;b=p\nq;"},
        {"k=%C3%A9", "k=\xC3\xA9;"},
        {"=only", ""},
        // Data never reaches the prototype link.
        {"__proto__=x&ok=1", "ok=1;"},
    };
    for (const auto& c : cases) {
        GPtr<GASObject> vars = NewLoadVars();
        ASSERT_NE(vars.GetPtr(), nullptr);
        Call(vars.GetPtr(), "decode", {S(c.Text)});
        EXPECT_EQ(Members(vars.GetPtr()), c.Members) << c.Text;
    }
    // "=only" commits nothing at the end (empty name) but does when '&' follows.
    GPtr<GASObject> vars = NewLoadVars();
    Call(vars.GetPtr(), "decode", {S("=only&")});
    EXPECT_EQ(Get(vars.GetPtr(), ""), "only");
}

TEST_F(LoadVarsTest, LoadVariablesAnswersWhetherTheTextWasEmpty)
{
    GPtr<GASObject> target = NewObject();
    EXPECT_FALSE(GASLoadVarsProto::LoadVariables(Level0Env.get(), target.GetPtr(), "", 0));
    EXPECT_TRUE(GASLoadVarsProto::LoadVariables(Level0Env.get(), target.GetPtr(), "&", 1));
    EXPECT_TRUE(GASLoadVarsProto::LoadVariables(Level0Env.get(), target.GetPtr(), "a=%41", 5));
    // Each side is unescaped once the text is split.
    EXPECT_EQ(Text([&] { GASValue v; target->GetMember(Level0Env.get(), N("a"), &v); return v; }()), "A");
}

TEST_F(LoadVarsTest, ToStringEscapesEnumerableMembersAndDropsTheLastAmpersand)
{
    GPtr<GASObject> vars = NewLoadVars();
    EXPECT_EQ(Text(Call(vars.GetPtr(), "toString")), "");
    Call(vars.GetPtr(), "decode", {S("a=1")});
    EXPECT_EQ(Text(Call(vars.GetPtr(), "toString")), "a=1");
    vars->SetMember(Level0Env.get(), N("k"), S("\xC3\xA9"));
    vars->SetMember(Level0Env.get(), N("a b"), S("x&y-_.~"));
    // Pairs come in the member table's order: compared as a set.
    std::vector<std::string> pairs;
    const std::string all = Text(Call(vars.GetPtr(), "toString"));
    for (size_t start = 0;;) {
        const size_t end = all.find('&', start);
        pairs.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::string>{"a%20b=x%26y%2D%5F%2E%7E", "a=1", "k=%C3%A9"}));
    // The hidden members join once assigned, and stay plain.
    EXPECT_EQ(Text(Call(vars.GetPtr(), "toString")).find("contentType"), std::string::npos);
    ASSERT_TRUE(vars->SetMember(Level0Env.get(), N("contentType"), S("text/plain"), GASPropFlags::PropFlag_DontEnum));
    EXPECT_NE(Text(Call(vars.GetPtr(), "toString")).find("contentType=text%2Fplain"), std::string::npos);
    GASMember m;
    ASSERT_TRUE(vars->FindMember(Env()->GetSC(), N("contentType"), &m));
    EXPECT_EQ(m.GetMemberFlags(), 0);
}

TEST_F(LoadVarsTest, ConstructionCountersAndThisChecks)
{
    GPtr<GASObject> vars = NewLoadVars();
    ASSERT_NE(vars.GetPtr(), nullptr);
    EXPECT_EQ(vars->GetObjectType(), GASObjectInterface::Object_LoadVars);
    EXPECT_EQ(Get(vars.GetPtr(), "contentType"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Members(vars.GetPtr()), "");
    // Its own listener.
    GASArrayObject* listeners = GASAsBroadcaster::GetListeners(Level0Env.get(), vars.GetPtr());
    ASSERT_NE(listeners, nullptr);
    EXPECT_EQ(listeners->GetSize(), 1);

    EXPECT_TRUE(Call(vars.GetPtr(), "getBytesLoaded").IsUndefined());
    EXPECT_TRUE(Call(vars.GetPtr(), "getBytesTotal").IsUndefined());
    // load with no argument: false, nothing queued, counters untouched.
    const GASValue none = Call(vars.GetPtr(), "load");
    EXPECT_EQ(none.GetType(), GASValue::BOOLEAN);
    EXPECT_FALSE(none.ToBool(Env()));
    EXPECT_EQ(Root->GetLoadQueueLength(), 0u);
    EXPECT_TRUE(Call(vars.GetPtr(), "load", {S("vars.txt")}).ToBool(Env()));
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);
    EXPECT_EQ(Call(vars.GetPtr(), "getBytesLoaded").ToNumber(Env()), 0.0);
    EXPECT_TRUE(Call(vars.GetPtr(), "getBytesTotal").IsUndefined());

    // As a plain function: null.
    EXPECT_TRUE(CallIn(Level0Env.get(), Ctor, nullptr, {}).IsNull());
    EXPECT_TRUE(CallIn(Level0Env.get(), Ctor, GC()->GetPrototype(GASBuiltin_LoadVars), {}).IsNull());

    // Another object as this: the error names the class, nothing happens.
    GPtr<GASObject> other = NewObject();
    Log->Lines.clear();
    for (const char* method : {"toString", "decode", "getBytesLoaded", "load", "send"}) {
        EXPECT_TRUE(Call(other.GetPtr(), method, {S("a=1")}).IsUndefined()) << method;
    }
    EXPECT_EQ(Log->Lines.size(), 5u);
    for (const auto& line : Log->Lines)
        EXPECT_NE(line.Text.find("method of LoadVars class"), std::string::npos) << line.Text;
    EXPECT_EQ(Get(other.GetPtr(), "a"), "<none>");
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);
    // The prototype passes the check; the unbuilt senders only say so.
    Log->Lines.clear();
    Call(GC()->GetPrototype(GASBuiltin_LoadVars), "sendAndLoad", {S("x")});
    Call(vars.GetPtr(), "addRequestHeader");
    ASSERT_EQ(Log->Lines.size(), 2u);
    EXPECT_EQ(Log->Lines[0].Text, "LoadVars.sendAndLoad is not implemented.\n");
    EXPECT_EQ(Log->Lines[1].Text, "LoadVars.addRequestHeader is not implemented.\n");
}

TEST_F(LoadVarsTest, DataReachesOnDataThenTheDefaultHandlerSendsOnLoad)
{
    GPtr<GASObject> vars = NewLoadVars();
    std::vector<std::string> seen;
    GPtr<GASFunctionObject> onLoad = Fn([&](const GASFnCall& fn) {
        seen.push_back(std::string("onLoad ") + (fn.NArgs == 1 && fn.Arg(0)->ToBool(fn.Env) ? "true" : "false"));
    });
    vars->SetMember(Level0Env.get(), N("onLoad"), GASValue(GASFunctionRef(onLoad.GetPtr())));
    auto* self = static_cast<GASLoadVarsObject*>(vars.GetPtr());
    GPtr<GASLoadVarsReceiver> receiver = GPtr<GASLoadVarsReceiver>::Adopt(new GASLoadVarsReceiver(self));
    // As the queue hands it over: the counts, then the raw text.
    receiver->BytesLoaded = 12;
    receiver->NotifyOnData(Level0Env.get(), GString("a=%41&b=1\r2"));
    EXPECT_EQ(Get(vars.GetPtr(), "a"), "A");
    EXPECT_EQ(Get(vars.GetPtr(), "b"), "1\n2");
    EXPECT_EQ(Call(vars.GetPtr(), "getBytesLoaded").ToNumber(Env()), 12.0);
    EXPECT_EQ(Call(vars.GetPtr(), "getBytesTotal").ToNumber(Env()), 12.0);
    // A new load forgets the last one's total until its own data arrives; a
    // missing or empty file gives empty text, a total of 0 and onLoad(false).
    EXPECT_TRUE(Call(vars.GetPtr(), "load", {S("missing.txt")}).ToBool(Env()));
    EXPECT_EQ(Call(vars.GetPtr(), "getBytesLoaded").ToNumber(Env()), 0.0);
    EXPECT_TRUE(Call(vars.GetPtr(), "getBytesTotal").IsUndefined());
    GPtr<GASLoadVarsReceiver> second = GPtr<GASLoadVarsReceiver>::Adopt(new GASLoadVarsReceiver(self));
    second->BytesLoaded = 0;
    second->NotifyOnData(Level0Env.get(), GString(""));
    EXPECT_EQ(Call(vars.GetPtr(), "getBytesLoaded").ToNumber(Env()), 0.0);
    EXPECT_EQ(Call(vars.GetPtr(), "getBytesTotal").ToNumber(Env()), 0.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"onLoad true", "onLoad false"}));

    // A replaced onData gets the text as the file holds it and no onLoad.
    seen.clear();
    std::string data;
    GPtr<GASFunctionObject> onData = Fn([&](const GASFnCall& fn) {
        if (fn.NArgs == 1) data = Text(*fn.Arg(0));
    });
    vars->SetMember(Level0Env.get(), N("onData"), GASValue(GASFunctionRef(onData.GetPtr())));
    GPtr<GASLoadVarsReceiver> third = GPtr<GASLoadVarsReceiver>::Adopt(new GASLoadVarsReceiver(self));
    third->BytesLoaded = 3;
    third->NotifyOnData(Level0Env.get(), GString("%7A=1"));
    EXPECT_EQ(data, "%7A=1");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Call(vars.GetPtr(), "getBytesTotal").ToNumber(Env()), 3.0);
    // The default handler called without its argument reads nothing.
    vars->DeleteMember(Env()->GetSC(), N("onData"));
    Call(vars.GetPtr(), "onData");
    EXPECT_EQ(seen, (std::vector<std::string>{"onLoad false"}));
}

}  // namespace
