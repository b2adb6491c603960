// Native code calling script functions: the argument format of the parsed
// form item by item with its messages, the stack left as found, and
// functions found by path with the this each kind of path gives.

#include <cstdarg>

#include "movieplayer/script/as_host_calls.h"
#include "tests/movieplayer/script/script_ops_fixture.h"

namespace {

// A value as "type:text".
std::string HostCallsTyped(GASEnvironment* env, const GASValue& v)
{
    switch (v.GetType()) {
    case GASValue::UNDEFINED: return "undefined";
    case GASValue::NULLTYPE: return "null";
    case GASValue::BOOLEAN: return std::string("boolean:") + (v.ToBool(env) ? "true" : "false");
    case GASValue::INTEGER: return "integer:" + Bytes(v.ToString(env));
    case GASValue::NUMBER: return "number:" + Bytes(v.ToString(env));
    case GASValue::STRING: return "string:" + Bytes(v.ToString(env));
    default: return "other";
    }
}

class HostCallsTest : public ScriptOpsTest {
protected:
    // A function that records its arguments and its this, and answers "done".
    GASValue Recorder()
    {
        return GASValue(GASFunctionRef(HostFn([this](const GASFnCall& fn) {
            Args.clear();
            for (int i = 0; i < fn.NArgs; ++i) Args.push_back(fn.Arg(i) ? HostCallsTyped(fn.Env, *fn.Arg(i)) : "none");
            This = fn.ThisPtr;
            ++Calls;
            fn.Result->SetString(S("done"));
        })));
    }
    bool Parsed(const GASValue& method, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        GASValue result;
        const bool ok = GAS_InvokeParsed(method, &result, nullptr, Env.get(), format, args, "m");
        va_end(args);
        return ok;
    }
    bool ParsedByPath(const char* path, GASEnvironment* env, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        GASValue result;
        const bool ok = GAS_InvokeParsed(path, &result, nullptr, env, format, args);
        va_end(args);
        return ok;
    }

    std::vector<std::string> Args;
    GASObjectInterface* This = nullptr;
    int Calls = 0;
};

TEST_F(HostCallsTest, TheFormatGivesItsItemsInOrderAndReportsWhatItCannotRead)
{
    const GASValue m = Recorder();
    const float quarter = 2.25f;
    struct Case {
        const char* Name;
        std::function<bool()> Call;
        std::vector<std::string> Args;
        std::vector<std::string> Errors;
    };
    const std::vector<Case> cases = {
        {"comma and space", [&] { return Parsed(m, "%d, %s %b", 3, "x", 0); },
         {"integer:3", "string:x", "boolean:false"}, {}},
        {"unknown item", [&] { return Parsed(m, "%q"); }, {}, {"Error: InvokeParsed('m','%q') - invalid format '%q'"}},
        {"leading space", [&] { return Parsed(m, " %d,%b", 7, 5); }, {"integer:7", "boolean:true"},
         {"Error: InvokeParsed('m',' %d,%b') - invalid char ' '"}},
        {"undefined and null take nothing", [&] { return Parsed(m, "%u%n%d", 9); }, {"undefined", "null", "integer:9"},
         {}},
        {"numbers", [&] { return Parsed(m, "%f %hf", 1.5, double(quarter)); }, {"number:1.5", "number:2.25"}, {}},
        {"wide text", [&] { return Parsed(m, "%ls", L"h\u00e9 \u2603 \U0001F600"); },
         {"string:h\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80"}, {}},
        {"bad h and l items", [&] { return Parsed(m, "%hx %lq %d", 4); }, {"integer:4"},
         {"Error: InvokeParsed('m','%hx %lq %d') - invalid format '%hx'",
          "Error: InvokeParsed('m','%hx %lq %d') - invalid format '%lq'"}},
        {"a trailing percent", [&] { return Parsed(m, "%d%", 1); }, {"integer:1"}, {}},
        {"a trailing h", [&] { return Parsed(m, "%d %h", 2); }, {"integer:2"}, {}},
        {"a trailing l", [&] { return Parsed(m, "%l"); }, {}, {}},
        {"no format", [&] { return Parsed(m, nullptr); }, {}, {}},
    };
    // A value of the host's below the arguments stays where it is.
    ASSERT_TRUE(Env->Push(GASValue(S("below"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Lines.clear();
        Calls = 0;
        EXPECT_TRUE(c.Call());
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(Args, c.Args);
        EXPECT_EQ(Lines(GMvLog::Log_ScriptError), c.Errors);
        EXPECT_EQ(Env->GetTopIndex(), 0);
        EXPECT_EQ(Bytes(Env->Bottom(0).ToString(Env.get())), "below");
    }
    // Not a function: no call, false, the result undefined.
    GASValue result(S("stale"));
    va_list none{};
    EXPECT_FALSE(GAS_InvokeParsed(GASValue(3), &result, nullptr, Env.get(), nullptr, none, "m"));
    EXPECT_TRUE(result.IsUndefined());
    EXPECT_EQ(Env->GetTopIndex(), 0);
    Env->Drop(1);
}

TEST_F(HostCallsTest, InvokeCallsWithTheArgumentsOnTheStackAndGivesTheResult)
{
    const GASValue m = Recorder();
    GASObject* self = NewObject();
    ASSERT_TRUE(Env->Push(GASValue(S("second"))));
    ASSERT_TRUE(Env->Push(GASValue(S("first"))));
    GASValue result;
    EXPECT_TRUE(GAS_Invoke(m, &result, self, Env.get(), 2, Env->GetTopIndex(), "m"));
    EXPECT_EQ(Args, (std::vector<std::string>{"string:first", "string:second"}));
    EXPECT_EQ(This, self);
    EXPECT_EQ(Bytes(result.ToString(Env.get())), "done");
    // this as a value: an object value gives the object.
    EXPECT_TRUE(GAS_Invoke(m, &result, GASValue(self), Env.get(), 0, Env->GetTopIndex(), "m"));
    EXPECT_EQ(This, self);
    EXPECT_FALSE(GAS_Invoke(GASValue(S("no function")), &result, self, Env.get(), 0, -1, "m"));
    EXPECT_TRUE(result.IsUndefined());
    EXPECT_EQ(Env->GetTopIndex(), 1);
    Env->Drop(2);
}

TEST_F(HostCallsTest, APathGivesTheThisOfWhatHoldsTheFunction)
{
    ScriptOpsClip* level = NewClip(nullptr, "level");
    ScriptOpsClip* inner = NewClip(level, "inner", 1);
    ScriptOpsClip* deeper = NewClip(inner, "deeper", 1);
    ScriptOpsEnv* env = GiveEnvironment(level);
    const GASValue m = Recorder();
    inner->Members->SetMember(env, S("m"), m);
    deeper->Members->SetMember(env, S("m"), m);
    GASObject* holder = NewObject();
    holder->SetMember(env, S("fn"), m);
    env->Vars["obj"] = GASValue(holder);
    env->Vars["bare"] = m;
    env->Vars["three"] = GASValue(3);
    GASObject* callerThis = NewObject();

    struct Case {
        const char* Path;
        GASObjectInterface* This;
    };
    const std::vector<Case> cases = {
        {"inner.m", inner}, {"inner.deeper.m", deeper}, {"obj.fn", holder}, {"bare", callerThis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        Calls = 0;
        This = nullptr;
        GASValue result;
        EXPECT_TRUE(GAS_Invoke(c.Path, &result, callerThis, env, 0, env->GetTopIndex()));
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(This, c.This);
        EXPECT_EQ(Bytes(result.ToString(env)), "done");
    }
    // The parsed form by path takes the same this.
    EXPECT_TRUE(ParsedByPath("inner.m", env, "%d", 5));
    EXPECT_EQ(This, inner);
    EXPECT_EQ(Args, (std::vector<std::string>{"integer:5"}));
    EXPECT_EQ(env->GetTopIndex(), -1);

    // Nothing there, not a function, no path: false, the result untouched.
    for (const char* path : {"inner.nothing", "nowhere.m", "three", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path ? path : "(null)");
        GASValue result(S("untouched"));
        Calls = 0;
        EXPECT_FALSE(GAS_Invoke(path, &result, callerThis, env, 0, -1));
        EXPECT_EQ(Calls, 0);
        EXPECT_EQ(Bytes(result.ToString(env)), "untouched");
    }
}

class HostCallsLazyFinder : public GASObjectInterface::MemberVisitor {
public:
    void Visit(const GASString& name, const GASValue& value, uint8_t) override
    {
        if (Name.empty() && value.GetType() == GASValue::FUNCTIONNAME) Name = Bytes(name);
    }
    std::string Name;
};

TEST_F(HostCallsTest, AClassNotBuiltYetIsBuiltAndItsConstructorCalled)
{
    HostCallsLazyFinder lazy;
    GC->GetGlobal()->VisitMembers(Env->GetSC(), &lazy, GASObjectInterface::VisitMember_DontEnum);
    ASSERT_FALSE(lazy.Name.empty());
    SCOPED_TRACE(lazy.Name);
    GASValue method;
    ASSERT_TRUE(GC->GetGlobal()->GetMemberRaw(Env->GetSC(), S(lazy.Name.c_str()), &method));
    ASSERT_EQ(method.GetType(), GASValue::FUNCTIONNAME);
    GASValue result;
    EXPECT_TRUE(GAS_Invoke(method, &result, nullptr, Env.get(), 0, -1, lazy.Name.c_str()));
    GASValue built;
    ASSERT_TRUE(GC->GetGlobal()->GetMemberRaw(Env->GetSC(), S(lazy.Name.c_str()), &built));
    EXPECT_TRUE(built.IsFunction());
    // By path, the name reaches the built class.
    EXPECT_TRUE(GAS_Invoke(lazy.Name.c_str(), &result, nullptr, Env.get(), 0, -1));
}

}  // namespace
