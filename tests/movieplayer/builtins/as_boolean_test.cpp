// Boolean through the class frame: registration on first use, the
// constructor as a function and through new, the prototype's methods and
// their this check, and the computed constructor links.
#include <string>
#include <vector>

#include "movieplayer/builtins/as_boolean.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

// An instance of another class for the this check.
class BoolNumberLike : public GASObject {
public:
    ObjectType GetObjectType() const override { return Object_Number; }
};

class BooleanTest : public BuiltinClassTest {
protected:
    GASFunctionObject* Ctor() { return Global("Boolean"); }
    GASFunctionObject* ProtoMethod(const char* name) { return Member(GC->GetPrototype(GASBuiltin_Boolean), name); }
};

TEST_F(BooleanTest, RegistersOnFirstUseAsTheRealClass)
{
    GASValue pending;
    GC->GetGlobal()->GetMemberRaw(Env()->GetSC(), N("Boolean"), &pending);
    EXPECT_EQ(pending.GetType(), GASValue::FUNCTIONNAME);
    GASFunctionObject* ctor = Ctor();
    ASSERT_NE(ctor, nullptr);
    EXPECT_FALSE(ctor->IsNull());
    EXPECT_EQ(GC->GetClassCreateCount("Boolean"), 1u);
    GASObject* proto = GC->GetPrototype(GASBuiltin_Boolean);
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->GetObjectType(), GASObjectInterface::Object_Boolean);
    EXPECT_EQ(proto->Get__proto__(), GC->GetPrototype(GASBuiltin_Object));
    EXPECT_EQ(ctor->GetPrototype(Env()->GetSC()), proto);
    EXPECT_EQ(ctor->Get__proto__(), GC->GetPrototype(GASBuiltin_Function));
    // Still hidden on _global once resolved.
    GASMember m;
    ASSERT_TRUE(GC->GetGlobal()->FindMember(Env()->GetSC(), N("Boolean"), &m));
    EXPECT_TRUE(m.Flags.IsDontEnum());
    EXPECT_TRUE(m.Value.IsFunction());
}

TEST_F(BooleanTest, CalledAsAFunctionConvertsAndThroughNewStoresTheArgument)
{
    GASFunctionObject* ctor = Ctor();
    ASSERT_NE(ctor, nullptr);
    const struct {
        std::vector<GASValue> Args;
        bool Result;
    } plain[] = {
        {{GASValue(1)}, true}, {{}, false}, {{GASValue(0)}, false}, {{GASValue(N("x"))}, true},
        {{GASValue::Null()}, false},
    };
    for (const auto& c : plain) {
        GASValue r = Call(ctor, nullptr, c.Args);
        // Without an argument nothing is converted: undefined.
        EXPECT_EQ(r.GetType(), c.Args.empty() ? GASValue::UNDEFINED : GASValue::BOOLEAN);
        EXPECT_EQ(r.ToBool(Env()), c.Result);
    }
    // new Boolean(5): an instance holding true; the call answers 5 as given.
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
    ASSERT_NE(made.GetPtr(), nullptr);
    EXPECT_EQ(made->Get__proto__(), GC->GetPrototype(GASBuiltin_Boolean));
    GASValue r = Call(ctor, made.GetPtr(), {GASValue(5)});
    EXPECT_EQ(r.GetType(), GASValue::INTEGER);
    EXPECT_EQ(r.ToNumber(Env()), 5);
    EXPECT_EQ(made->GetValue().ToBool(Env()), true);
    EXPECT_STREQ(made->GetTextValue(Env()), "true");
    // Called on the prototype: a conversion, the prototype keeps false.
    GASObject* proto = GC->GetPrototype(GASBuiltin_Boolean);
    EXPECT_EQ(Call(ctor, proto, {GASValue(1)}).GetType(), GASValue::BOOLEAN);
    EXPECT_FALSE(proto->GetValue().ToBool(Env()));
}

TEST_F(BooleanTest, MethodsCheckThisAndTheirMembersAreHiddenButReplaceable)
{
    GASObject* proto = GC->GetPrototype(GASBuiltin_Boolean);
    ASSERT_NE(proto, nullptr);
    GASFunctionObject* toString = ProtoMethod("toString");
    GASFunctionObject* valueOf = ProtoMethod("valueOf");
    ASSERT_TRUE(toString && valueOf);
    EXPECT_EQ(Text(Call(toString, proto, {})), "false");
    GPtr<GASObject> yes = GPtr<GASObject>::Adopt(new GASBooleanObject(Env(), true));
    EXPECT_EQ(Text(Call(toString, yes.GetPtr(), {})), "true");
    GASValue v = Call(valueOf, yes.GetPtr(), {});
    EXPECT_EQ(v.GetType(), GASValue::BOOLEAN);
    EXPECT_TRUE(v.ToBool(Env()));

    BoolNumberLike number;
    Log->Lines.clear();
    EXPECT_TRUE(Call(toString, &number, {}).IsUndefined());
    EXPECT_TRUE(Call(valueOf, nullptr, {}).IsUndefined());
    ASSERT_EQ(Log->Lines.size(), 2u);
    EXPECT_EQ(Log->Lines[0].Text, "Error: Null or invalid 'this' is used for a method of Boolean class.\n");
    EXPECT_EQ(Log->Lines[0].Type, unsigned(GMvLog::Log_ScriptError));

    // The constructor link is computed; methods are hidden, deletable, writable.
    GASValue ctor;
    ASSERT_TRUE(proto->GetMemberRaw(Env()->GetSC(), N("constructor"), &ctor));
    EXPECT_EQ(ctor.ToFunction(Env()).Function, Ctor());
    ASSERT_TRUE(proto->GetMemberRaw(Env(6)->GetSC(), N("CONSTRUCTOR"), &ctor));
    EXPECT_EQ(ctor.ToFunction(Env()).Function, Ctor());
    EXPECT_FALSE(proto->GetMemberRaw(Env(7)->GetSC(), N("CONSTRUCTOR"), &ctor));
    class Names : public GASObjectInterface::MemberVisitor {
    public:
        void Visit(const GASString& name, const GASValue&, uint8_t) override { List.push_back(name.ToCStr()); }
        std::vector<std::string> List;
    } shown;
    proto->VisitMembers(Env()->GetSC(), &shown, 0);
    EXPECT_TRUE(shown.List.empty());
    EXPECT_TRUE(proto->SetMember(Env(), N("toString"), GASValue(3)));
    EXPECT_TRUE(proto->DeleteMember(Env()->GetSC(), N("valueOf")));
    EXPECT_FALSE(proto->HasMember(Env()->GetSC(), N("valueOf"), false));
}

}  // namespace
