// new through the script machine with the real built-in classes: new Object
// of a primitive is the primitive's wrapper class holding it, a primitive's
// temporary object is a fresh wrapper each time, and new by class name.
#include "movieplayer/script/as_environment.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

class ObjectNewTest : public BuiltinClassTest {};

TEST_F(ObjectNewTest, NewObjectOfAPrimitiveIsItsWrapper)
{
    GASEnvironment* env = Env();
    const GASFunctionRef object = env->GetConstructor(GASBuiltin_Object);
    ASSERT_FALSE(object.IsNull());
    const struct {
        GASValue Arg;
        GASObjectInterface::ObjectType Type;
        GASBuiltinType Class;
        const char* Value;
    } cases[] = {
        {GASValue(true), GASObjectInterface::Object_Boolean, GASBuiltin_Boolean, "true"},
        {GASValue(5), GASObjectInterface::Object_Number, GASBuiltin_Number, "5"},
        {GASValue(N("abc")), GASObjectInterface::Object_String, GASBuiltin_String, "abc"},
        {GASValue(), GASObjectInterface::Object_Object, GASBuiltin_Object, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.Arg));
        ASSERT_TRUE(env->Push(c.Arg));
        GPtr<GASObject> made = env->OperatorNew(object, 1, -1);
        env->Drop(1);
        ASSERT_NE(made.GetPtr(), nullptr);
        EXPECT_EQ(made->GetObjectType(), c.Type);
        EXPECT_EQ(made->Get__proto__(), GC->GetPrototype(c.Class));
        if (c.Value) {
            EXPECT_EQ(Text(made->GetValue()), c.Value);
        }
    }
    // By name through the global object, as the host does.
    ASSERT_TRUE(env->Push(GASValue(N("text"))));
    GPtr<GASObject> str = env->OperatorNew(GC->GetGlobal(), N("String"), 1, -1);
    env->Drop(1);
    ASSERT_NE(str.GetPtr(), nullptr);
    EXPECT_EQ(Text(str->GetValue()), "text");
    // Each temporary object is new; writing to it leaves the next alone.
    const GASValue first = env->PrimitiveToTempObject(GASValue(N("s")));
    const GASValue second = env->PrimitiveToTempObject(GASValue(N("s")));
    ASSERT_NE(first.ToObject(env), nullptr);
    EXPECT_NE(first.ToObject(env), second.ToObject(env));
    first.ToObject(env)->SetMember(env, N("extra"), GASValue(1));
    GASValue v;
    EXPECT_FALSE(second.ToObject(env)->GetMember(env, N("extra"), &v) && !v.IsUndefined());
    EXPECT_EQ(env->GetTopIndex(), -1);
    EXPECT_TRUE(Log->Lines.empty());
}

}  // namespace
