// What script names mean on a small clip tree: _level0 with children a
// (which has a child b) and clip. Names and paths are read from a's
// environment in SWF 6 and SWF 7, where the letter case of built-in names
// stops mattering; with scopes, locals, getters, __resolve handlers,
// assignment through paths, target paths, availability and reset.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/script/as_array_object.h"
#include "tests/movieplayer/script/clip_tree_fixture.h"

namespace {

class EnvLookupTest : public ClipTreeTest {};

TEST_F(EnvLookupTest, NamesAndPathsReadByVersion)
{
    struct Case {
        const char* Name;
        const char* Swf6;
        const char* Swf7;
    };
    const Case cases[] = {
        // Built-in names lose their letter case in SWF 6 only.
        {"_root", "clip _level0", "clip _level0"},
        {"_ROOT", "clip _level0", "not found"},
        {"_global", "_global", "_global"},
        {"_Global", "_global", "not found"},
        {"this", "clip _level0.a", "clip _level0.a"},
        {"This", "clip _level0.a", "not found"},
        {"_level0", "clip _level0", "clip _level0"},
        {"_LEVEL0", "clip _level0", "not found"},
        // A level that is not loaded hides the global member of its name;
        // a name with a tail is an ordinary one.
        {"_level3", "not found", "not found"},
        {"_level3x", "global level3x", "global level3x"},
        // The target, then the global object.
        {"x", "a x", "a x"},
        {"g", "global g", "global g"},
        {"missing", "not found", "not found"},
        // Slash and dot paths.
        {"/", "clip _level0", "clip _level0"},
        {"/clip:v", "clip v", "clip v"},
        {"../x", "root x", "root x"},
        {"_parent.x", "root x", "root x"},
        {"b", "clip _level0.a.b", "clip _level0.a.b"},
        {"b:m", "b m", "b m"},
        {"b.m", "b m", "b m"},
        {"_level0.a.b.m", "b m", "b m"},
        {"_root.clip.v", "clip v", "clip v"},
        {"o.p.q", "7", "7"},
        {"o.p.absent", "not found", "not found"},
    };
    for (unsigned version : {6u, 7u}) {
        SetVersion(version);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " in SWF " + std::to_string(version));
            EXPECT_EQ(Read(c.Name), version == 6 ? c.Swf6 : c.Swf7);
        }
    }
    // Only a path that leads nowhere before its last name is an error.
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Read("o.gone.q"), "not found");
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error: GetVariable failed: can't resolve the path \"o.gone.q\"\n"});
}

TEST_F(EnvLookupTest, PathsReportTheirOwnerAndLastCharacter)
{
    struct Case {
        const char* Path;
        const char* Owner;
        const char* NewTarget;
    };
    const Case cases[] = {
        {"/a/b:m", "clip _level0.a.b", "_level0.a.b"},
        {"/clip:v", "clip _level0.clip", "_level0.clip"},
        {"_root.clip", "clip _level0", "_level0.clip"},
        {"o.p.q", "[type Object]", "none"},  // no character on the way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        GASValue v, owner;
        GMvASCharacter* last = nullptr;
        EXPECT_TRUE(Env->GetVariable(S(c.Path), &v, {}, &last, &owner));
        EXPECT_EQ(Describe(true, owner), c.Owner);
        EXPECT_EQ(last ? last->GetAbsolutePath() : "none", c.NewTarget);
    }
}

TEST_F(EnvLookupTest, AssignmentFollowsPathsScopesAndLocals)
{
    // A path whose owner exists creates the member there.
    EXPECT_TRUE(Env->SetVariable(S("o.p.c"), GASValue(3.0)));
    EXPECT_EQ(Read("o.p.c"), "3");
    EXPECT_TRUE(Env->SetVariable(S("/clip:w"), GASValue(S("set"))));
    EXPECT_EQ(Read("_root.clip.w"), "set");
    // One whose owner is missing stores nothing and says so.
    EXPECT_FALSE(Env->SetVariable(S("o.nobody.c"), GASValue(3.0)));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error: SetVariable failed: can't resolve the path \"o.nobody.c\"\n"});
    // A plain name lands on the target; assignment never makes a local.
    EXPECT_TRUE(Env->SetVariable(S("fresh"), GASValue(1.0)));
    GASValue v;
    EXPECT_TRUE(A->pObject->GetMember(Env, S("fresh"), &v));

    // with (scope) { m; m = ... } with a local m in force.
    auto scope = NewObject();
    scope->SetMember(Env, S("m"), GASValue(S("scope m")));
    GASLocalFrame* frame = Env->CreateNewLocalFrame();
    ASSERT_NE(frame, nullptr);
    Env->AddLocal(S("m"), GASValue(S("local m")));
    Env->AddLocal(S("k"), GASValue(S("local k")));
    const GASWithStackEntry entries[] = {GASWithStackEntry(scope.GetPtr(), 100)};
    const GASEnvironment::WithScopes with(entries, 1);
    EXPECT_EQ(Read("m", with), "scope m");
    EXPECT_EQ(Read("m"), "local m");
    Env->SetVariable(S("m"), GASValue(S("new m")), with, true);
    Env->SetVariable(S("k"), GASValue(S("new k")), with, true);
    EXPECT_EQ(Read("m", with), "new m");
    EXPECT_EQ(Read("k"), "new k");  // the scope had no k: the local took it
    EXPECT_FALSE(scope->GetMember(Env, S("k"), &v));
    // A scope whose object is gone hides everything behind it.
    const GASWithStackEntry gone[] = {GASWithStackEntry(static_cast<GASObject*>(nullptr), 100)};
    EXPECT_EQ(Read("x", GASEnvironment::WithScopes(gone, 1)), "not found");
    Env->ShrinkLocalFrames(0);
}

TEST_F(EnvLookupTest, GettersAndResolveHandlersGetTheirThis)
{
    std::vector<GASObjectInterface*> thisSeen;
    auto getter = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& fn) {
        thisSeen.push_back(fn.ThisPtr);
        fn.Result->SetString(GC->GetStringManager()->CreateString("got"));
    }));
    auto resolver = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([&](const GASFnCall& fn) {
        thisSeen.push_back(fn.ThisPtr);
        const GASValue* name = fn.Arg(0);
        fn.Result->SetString(GC->GetStringManager()->CreateString(
            ("resolved " + std::string(name ? name->ToString(fn.Env).ToCStr() : "?")).c_str()));
    }));
    const GASValue property(GASFunctionRef(getter.GetPtr()), GASFunctionRef(), nullptr, nullptr);
    A->pObject->SetMemberRaw(Env->GetSC(), S("prop"), property);
    EXPECT_EQ(Read("prop"), "got");
    ASSERT_EQ(thisSeen.size(), 1u);
    EXPECT_EQ(thisSeen[0], static_cast<GASObjectInterface*>(A.GetPtr()));

    // A path's getter runs on the object the path reached.
    auto holder = NewObject();
    holder->SetMemberRaw(Env->GetSC(), S("prop"), property);
    SetOn(A.GetPtr(), "holder", GASValue(holder.GetPtr()));
    thisSeen.clear();
    EXPECT_EQ(Read("holder.prop"), "got");
    ASSERT_EQ(thisSeen.size(), 1u);
    EXPECT_EQ(thisSeen[0], static_cast<GASObjectInterface*>(holder.GetPtr()));

    // __resolve met in a with scope runs on what "this" names; read as a
    // member it runs on its own object.
    auto scope = NewObject();
    scope->SetMember(Env, S("__resolve"), GASValue(GASFunctionRef(resolver.GetPtr())));
    const GASWithStackEntry entries[] = {GASWithStackEntry(scope.GetPtr(), 100)};
    thisSeen.clear();
    const int top = Env->GetTopIndex();
    // The handler's answer is the value; the name still counts as not found.
    GASValue v;
    EXPECT_FALSE(Env->GetVariable(S("nowhere"), &v, GASEnvironment::WithScopes(entries, 1), nullptr, nullptr));
    EXPECT_EQ(Describe(true, v), "resolved nowhere");
    EXPECT_TRUE(Env->GetMember(scope.GetPtr(), S("elsewhere"), &v));
    EXPECT_EQ(Describe(true, v), "resolved elsewhere");
    ASSERT_EQ(thisSeen.size(), 2u);
    EXPECT_EQ(thisSeen[0], static_cast<GASObjectInterface*>(A.GetPtr()));
    EXPECT_EQ(thisSeen[1], static_cast<GASObjectInterface*>(scope.GetPtr()));
    EXPECT_EQ(Env->GetTopIndex(), top);  // the name pushed for the handler is gone
}

TEST_F(EnvLookupTest, ArgumentsAreBuiltOncePerCallWithCalleeAndCaller)
{
    for (unsigned version : {5u, 7u}) {
        SCOPED_TRACE(version);
        SetVersion(version);
        // Two arguments on the stack, as a call leaves them (argument 0 on top).
        Env->Push(GASValue(S("second")));
        Env->Push(GASValue(S("first")));
        GASLocalFrame* frame = Env->CreateNewLocalFrame();
        ASSERT_NE(frame, nullptr);
        frame->pCallEnv = Env;
        frame->NArgs = 2;
        frame->FirstArgBottomIndex = Env->GetTopIndex();
        frame->Callee = GASValue(S("callee"));
        frame->Caller = GASValue::Null();

        GASValue first, again;
        ASSERT_TRUE(Env->GetVariable(S("arguments"), &first));
        ASSERT_TRUE(Env->GetVariable(S("arguments"), &again));
        GASObject* args = first.ToObject(Env);
        ASSERT_NE(args, nullptr);
        EXPECT_EQ(args, again.ToObject(Env));
        ASSERT_EQ(args->GetObjectType(), GASObjectInterface::Object_Array);
        auto* array = static_cast<GASArrayObject*>(args);
        ASSERT_EQ(array->GetSize(), 2);
        EXPECT_EQ(Describe(true, array->GetElement(0)), "first");
        EXPECT_EQ(Describe(true, array->GetElement(1)), "second");
        GASMember callee, caller;
        ASSERT_TRUE(args->FindMember(Env->GetSC(), S("callee"), &callee));
        ASSERT_TRUE(args->FindMember(Env->GetSC(), S("caller"), &caller));
        EXPECT_EQ(Describe(true, callee.Value), "callee");
        EXPECT_TRUE(caller.Value.IsNull());
        EXPECT_EQ(callee.GetMemberFlags(), 7);
        EXPECT_EQ(caller.GetMemberFlags(), 7);
        Env->ShrinkLocalFrames(0);
        Env->Drop(2);
    }
}

TEST_F(EnvLookupTest, TargetPathsParsePathsAndAvailability)
{
    struct TargetCase {
        const char* Path;
        const char* Found;  // absolute path, or "none"
        bool Logged;
    };
    const TargetCase targets[] = {
        {"", "_level0.a", false},        {"b", "_level0.a.b", false},   {"/clip", "_level0.clip", false},
        {"..", "_level0", false},        {"../clip", "_level0.clip", false}, {"_level0.a.b", "_level0.a.b", false},
        {"this.b", "_level0.a.b", false}, {"b/", "_level0.a.b", false},  {"nobody", "none", false},
        {"b//x", "_level0.a.b", true},   {"/", "_level0", false},
    };
    for (const TargetCase& c : targets) {
        SCOPED_TRACE(c.Path);
        Log->Lines.clear();
        GMvASCharacter* found = Env->FindTarget(S(c.Path));
        EXPECT_EQ(found ? found->GetAbsolutePath() : "none", c.Found);
        EXPECT_EQ(!Log->Lines.empty(), c.Logged);
    }
    Log->Lines.clear();
    EXPECT_EQ(Env->FindTargetByValue(GASValue(S("b"))), B.GetPtr());
    EXPECT_EQ(Env->FindTargetByValue(GASValue(B.GetPtr())), B.GetPtr());
    EXPECT_EQ(Env->FindTargetByValue(GASValue(3.0)), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error: Invalid movie clip path; neither string nor object\n"});

    struct ParseCase {
        const char* Text;
        bool Splits;
        const char* Path;
        const char* Var;
    };
    const ParseCase parses[] = {
        {"a.b.c", true, "a.b", "c"}, {"/a/b", true, "/a/b", ""}, {"x", false, "", ""},
        {"/a/b/:c", true, "/a/b", "c"}, {"/a:b.c", true, "/a", "b.c"},
    };
    for (const ParseCase& c : parses) {
        SCOPED_TRACE(c.Text);
        GASString path = S(""), var = S("");
        EXPECT_EQ(GASEnvironment::ParsePath(Env->GetSC(), S(c.Text), &path, &var), c.Splits);
        EXPECT_EQ(Bytes(path), c.Path);
        EXPECT_EQ(Bytes(var), c.Var);
    }

    Log->Lines.clear();
    for (auto [name, available] : {std::pair{"x", true}, {"b:m", true}, {"/clip:v", true}, {"_level0", true},
                                   {"_level4", false}, {"_level3", true}, {"_global", true}, {"g", true}, {"", false},
                                   {"nobody", false}, {"b:nothing", false}, {"no/where:x", false}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Env->IsAvailable(S(name), {}), available);
    }
    EXPECT_TRUE(Errors().empty());
}

// The frame count is kept as entries come and go, lazy ones included: every
// way of pushing and popping them leaves it as the entries stand.
TEST_F(EnvLookupTest, LocalFrameCountFollowsEveryPushAndPop)
{
    struct Step {
        const char* What;
        std::function<void()> Do;
        unsigned Count;
    };
    GASLocalFrame* called = nullptr;
    GASEnvironment::LazyFrameMark first{}, third{}, onNull{}, afterReset{}, outer{}, inner{};
    const Step steps[] = {
        {"two lazy calls", [&] { first = Env->PushLazyCallFrame(), Env->PushLazyCallFrame(); }, 2},
        {"the top one made", [&] { ASSERT_NE(Env->GetTopLocalFrame(), nullptr); }, 2},
        {"a third lazy call", [&] { third = Env->PushLazyCallFrame(); }, 3},
        {"a frame above it", [&] { ASSERT_NE(Env->CreateNewLocalFrame(), nullptr); }, 4},
        {"shrunk to the third", [&] { Env->ShrinkLocalFrames(3); }, 3},
        {"the third call returns", [&] { Env->PopLazyCallFrame(third); }, 2},
        {"a closure's call", [&] { called = Env->PushCallFrame(nullptr); }, 3},
        {"it returns", [&] { Env->PopCallFrame(2, called); }, 2},
        {"a null frame", [&] { Env->PushNullLocalFrame(); }, 3},
        {"a lazy call on it", [&] { onNull = Env->PushLazyCallFrame(); }, 4},
        {"that call returns", [&] { Env->PopLazyCallFrame(onNull); }, 3},
        {"the first call returns past two", [&] { Env->PopLazyCallFrame(first); }, 0},
        {"three lazy calls", [&] { Env->PushLazyCallFrame(), Env->PushLazyCallFrame(), Env->PushLazyCallFrame(); }, 3},
        {"shrunk to one", [&] { Env->ShrinkLocalFrames(1); }, 1},
        {"a frame above", [&] { ASSERT_NE(Env->CreateNewLocalFrame(), nullptr); }, 2},
        {"reset", [&] { Env->Reset(); }, 0},
        {"a lazy call after", [&] { afterReset = Env->PushLazyCallFrame(); }, 1},
        {"it returns", [&] { Env->PopLazyCallFrame(afterReset); }, 0},
        // At once when the call's entry is still the counted one on top.
        {"a marked call", [&] { outer = Env->PushLazyCallFrame(); }, 1},
        {"it returns by its mark", [&] { Env->PopLazyCallFrame(outer); }, 0},
        {"two marked calls", [&] { outer = Env->PushLazyCallFrame(), inner = Env->PushLazyCallFrame(); }, 2},
        {"a frame above them", [&] { ASSERT_NE(Env->CreateNewLocalFrame(), nullptr); }, 3},
        {"the inner returns past it", [&] { Env->PopLazyCallFrame(inner); }, 1},
        {"the outer returns", [&] { Env->PopLazyCallFrame(outer); }, 0},
        {"a marked call made", [&] {
             outer = Env->PushLazyCallFrame();
             ASSERT_NE(Env->GetTopLocalFrame(), nullptr);
         }, 1},
        {"a marked call on it", [&] { inner = Env->PushLazyCallFrame(); }, 2},
        {"that returns by its mark", [&] { Env->PopLazyCallFrame(inner); }, 1},
        {"the made one returns", [&] { Env->PopLazyCallFrame(outer); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        EXPECT_EQ(Env->GetLocalFrameCount(), step.Count);
    }
    EXPECT_EQ(Env->GetTopLocalFrame(), nullptr);
}

TEST_F(EnvLookupTest, ResetLeavesNothingPending)
{
    Env->Push(GASValue(1.0));
    Env->GlobalRegisters[2] = GASValue(2.0);
    Env->CreateNewLocalFrame();
    Env->GrowLocalRegisters(3);
    Env->SetInvalidTarget(A.GetPtr());
    Env->ThrownValue = GASValue(S("thrown"));
    Env->CallNesting = 4;
    Env->Reset();
    EXPECT_EQ(Env->GetTopIndex(), -1);
    EXPECT_TRUE(Env->Bottom(-1).IsUndefined());
    EXPECT_TRUE(Env->GlobalRegisters[2].IsUndefined());
    EXPECT_EQ(Env->GetLocalFrameCount(), 0u);
    EXPECT_EQ(Env->GetLocalRegisterCount(), 0u);
    EXPECT_FALSE(Env->IsInvalidTarget());
    EXPECT_EQ(Env->ThrownValue.GetType(), GASValue::UNSET);
    EXPECT_FALSE(Env->IsExceptionPending());
    EXPECT_EQ(Env->CallNesting, 0);
}

}  // namespace
