// ExternalInterface: script calls reaching a recording host handler with
// their converted arguments and its answers, "available", and the aliases
// that the host's Invoke calls.
#include <cstring>

#include "movieplayer/hostclasses/as_external_interface.h"
#include "movieplayer/script/as_array_object.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

// The host side, shaped as the game's screen handler should be: it checks
// the name (null for an empty one), dispatches only names it knows from its
// table and treats the arguments as data. Every call is recorded.
class RecordingHost : public GMvExternalInterface {
public:
    struct Call {
        bool NullName = false;
        std::string Name;
        bool ArgsGiven = false;
        std::vector<uint32_t> Types;
        std::vector<std::string> Strings;
        std::vector<double> Numbers;
        unsigned HeapGrowth = 0;
    };
    using Handler = std::function<void(GMvMovieView*, const GMvValue*, unsigned)>;

    void Callback(GMvMovieView* view, const char* name, const GMvValue* args, unsigned count) override
    {
        Call c;
        c.NullName = name == nullptr;
        c.Name = name ? name : "";
        c.ArgsGiven = args != nullptr;
        if (pHeap) c.HeapGrowth = pHeap->GetUsedSpace() - HeapBefore;
        for (unsigned i = 0; args && i < count; ++i) {
            c.Types.push_back(args[i].GetTypeWord());
            c.Strings.push_back(args[i].GetString() ? args[i].GetString() : "");
            c.Numbers.push_back(args[i].GetNumber());
        }
        Calls.push_back(c);
        if (!name) return;
        auto it = Known.find(name);
        if (it != Known.end()) it->second(view, args, count);
    }
    std::map<std::string, Handler> Known;
    std::vector<Call> Calls;
    GMemoryHeap* pHeap = nullptr;
    unsigned HeapBefore = 0;
};

class ExternalInterfaceTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        EI = Class(GASScriptClassTable::Pkg_External, "ExternalInterface");
        ASSERT_NE(EI, nullptr);
        CallFn = Member(EI, "call");
        AddCallbackFn = Member(EI, "addCallback");
        ASSERT_NE(CallFn, nullptr);
        ASSERT_NE(AddCallbackFn, nullptr);
    }
    void TearDown() override
    {
        Host = nullptr;
        HostClassTest::TearDown();
    }
    // The root takes the handler from its states at the next Advance.
    void InstallHost()
    {
        Host = GPtr<RecordingHost>::Adopt(new RecordingHost);
        Root->SetState(GMvState_ExternalInterface, Host.GetPtr());
        Root->Advance(0, 0);
        ASSERT_EQ(Root->GetExternalInterfaceHandler(), Host.GetPtr());
    }
    GASValue CallHost(std::vector<GASValue> args) { return CallIn(Level0Env.get(), CallFn, EI, std::move(args)); }
    bool Available(GASEnvironment* env, const char* spelling)
    {
        GASValue v;
        return EI->GetMember(env, N(spelling), &v) && v.ToBool(env);
    }

    GASFunctionObject* EI = nullptr;
    GASFunctionObject* CallFn = nullptr;
    GASFunctionObject* AddCallbackFn = nullptr;
    GPtr<RecordingHost> Host;
};

TEST_F(ExternalInterfaceTest, WithoutHandlerCallWarnsAndAnswersUndefined)
{
    EXPECT_FALSE(Available(Env(), "available"));
    const GASValue r = CallHost({S("playsound"), S("click")});
    EXPECT_TRUE(r.IsUndefined());
    EXPECT_EQ(Warnings("Warning: ExternalInterface.call - handler is not installed.\n"), 1u);
    ASSERT_FALSE(Log->Lines.empty());
    EXPECT_EQ(Log->Lines.back().Type, 33u);
}

TEST_F(ExternalInterfaceTest, AvailableFollowsTheHandlerAndTheVersionsCaseRule)
{
    InstallHost();
    EXPECT_TRUE(Available(Env(8), "available"));
    EXPECT_TRUE(Available(Env(6), "AVAILABLE"));
    // From version 7 the other spelling is an ordinary, absent member.
    GASValue v;
    EXPECT_FALSE(EI->GetMember(Env(7), N("AVAILABLE"), &v));
    // Written member stays hidden behind the live answer.
    EXPECT_TRUE(EI->HasMember(Env()->GetSC(), N("available"), false));
}

TEST_F(ExternalInterfaceTest, EmptyMethodNameReachesTheHostAsNull)
{
    InstallHost();
    CallHost({});
    CallHost({S("")});
    CallHost({S("screenevent")});
    ASSERT_EQ(Host->Calls.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Host->Calls[i].NullName);
        EXPECT_TRUE(Host->Calls[i].ArgsGiven);  // never a null array
        EXPECT_TRUE(Host->Calls[i].Types.empty());
    }
    EXPECT_FALSE(Host->Calls[2].NullName);
    EXPECT_EQ(Host->Calls[2].Name, "screenevent");
}

TEST_F(ExternalInterfaceTest, ElevenArgumentsArriveConvertedAndAreReleased)
{
    InstallHost();
    GPtr<GASObject> array = GPtr<GASObject>::Adopt(new GASArrayObject(Env()));
    GPtr<GASObject> object = NewObject();
    GPtr<GASFunctionObject> function = Fn([](const GASFnCall&) {});
    const GASString text = N("hello");

    std::vector<GASValue> args = {S("widget"),
                                  GASValue(text),
                                  GASValue(2.5),
                                  GASValue(7),
                                  GASValue(true),
                                  GASValue::Null(),
                                  GASValue(),
                                  GASValue(array.GetPtr()),
                                  GASValue(object.GetPtr()),
                                  GASValue(GASFunctionRef(function.GetPtr())),
                                  GASValue(static_cast<GMvASCharacter*>(Level0.GetPtr())),
                                  GASValue::Unset()};
    const unsigned textRefs = text.GetNode()->RefCount;
    const auto arrayRefs = array->GetRefCount();
    const auto objectRefs = object->GetRefCount();
    const unsigned before = Heap->GetUsedSpace();
    Host->Known["widget"] = [&](GMvMovieView*, const GMvValue* a, unsigned n) {
        ASSERT_EQ(n, 11u);
        // Held while the host looks at them.
        EXPECT_GT(text.GetNode()->RefCount, textRefs);
        EXPECT_GT(array->GetRefCount(), arrayRefs);
        EXPECT_EQ(a[0].GetObjectPtr(), text.GetNode());
        EXPECT_EQ(a[6].GetObjectPtr(), array.GetPtr());
    };
    EXPECT_TRUE(CallHost(args).IsUndefined());
    ASSERT_EQ(Host->Calls.size(), 1u);
    const RecordingHost::Call& c = Host->Calls[0];
    const std::vector<uint32_t> expected = {4 | 0x40, 3, 3, 2, 1, 0, 7 | 0x40, 6 | 0x40, 6 | 0x40, 8 | 0x40, 0};
    EXPECT_EQ(c.Types, expected);
    EXPECT_EQ(c.Strings[0], "hello");
    EXPECT_EQ(c.Numbers[1], 2.5);
    EXPECT_EQ(c.Numbers[2], 7.0);
    // Everything given back, the heap array too.
    EXPECT_EQ(text.GetNode()->RefCount, textRefs);
    EXPECT_EQ(array->GetRefCount(), arrayRefs);
    EXPECT_EQ(object->GetRefCount(), objectRefs);
    EXPECT_EQ(Heap->GetUsedSpace(), before);
}

TEST_F(ExternalInterfaceTest, UpToTenArgumentsTakeNoHeap)
{
    InstallHost();
    Host->pHeap = Heap;
    for (unsigned count : {0u, 1u, 10u, 11u}) {
        std::vector<GASValue> args = {S("count")};
        for (unsigned i = 0; i < count; ++i) args.push_back(GASValue(double(i)));
        Host->HeapBefore = Heap->GetUsedSpace();
        CallHost(args);
        ASSERT_FALSE(Host->Calls.empty());
        EXPECT_EQ(Host->Calls.back().Types.size(), count);
        if (count <= GASExternalInterfaceCtorFunction::LocalArgCount)
            EXPECT_EQ(Host->Calls.back().HeapGrowth, 0u) << count;
        else
            EXPECT_GT(Host->Calls.back().HeapGrowth, 0u) << count;
    }
}

TEST_F(ExternalInterfaceTest, TheHostsAnswerIsTheResultOfThatCallOnly)
{
    InstallHost();
    Host->Known["number"] = [](GMvMovieView* root, const GMvValue*, unsigned) {
        root->SetExternalInterfaceRetVal(GMvValue(42.0));
    };
    Host->Known["text"] = [](GMvMovieView* root, const GMvValue*, unsigned) {
        root->SetExternalInterfaceRetVal(GMvValue("from host"));
    };
    Host->Known["wide"] = [](GMvMovieView* root, const GMvValue*, unsigned) {
        root->SetExternalInterfaceRetVal(GMvValue(L"w\u00e9"));
    };
    // The host hands back what it was given: the same object arrives.
    Host->Known["echo"] = [](GMvMovieView* root, const GMvValue* a, unsigned n) {
        if (n) root->SetExternalInterfaceRetVal(a[0]);
    };
    EXPECT_EQ(CallHost({S("number")}).ToNumber(Env()), 42.0);
    EXPECT_TRUE(CallHost({S("silent")}).IsUndefined());
    EXPECT_EQ(Text(CallHost({S("text")})), "from host");
    EXPECT_EQ(Text(CallHost({S("wide")})), "w\xc3\xa9");
    GPtr<GASObject> object = NewObject();
    const GASValue back = CallHost({S("echo"), GASValue(object.GetPtr())});
    EXPECT_EQ(back.ToObject(Env()), object.GetPtr());
    EXPECT_TRUE(CallHost({S("playsound"), S("x")}).IsUndefined());
}

TEST_F(ExternalInterfaceTest, AddCallbackRegistersAliasesTheHostInvokes)
{
    GPtr<GASObject> first = NewObject();
    GPtr<GASObject> second = NewObject();
    std::vector<std::pair<std::string, GASObjectInterface*>> calls;
    std::vector<double> seen;
    GPtr<GASFunctionObject> f1 = Fn([&](const GASFnCall& fn) { calls.push_back({"f1", fn.ThisPtr}); });
    GPtr<GASFunctionObject> f2 = Fn([&](const GASFnCall& fn) {
        calls.push_back({"f2", fn.ThisPtr});
        for (int i = 0; i < fn.NArgs; ++i) seen.push_back(fn.Arg(i)->ToNumber(fn.Env));
        fn.Result->SetNumber(seen.empty() ? 0 : seen[0] + seen[1]);
    });
    const auto add = [&](std::vector<GASValue> args) { return CallIn(Level0Env.get(), AddCallbackFn, EI, args); };

    // Two arguments: nothing registered.
    EXPECT_TRUE(add({S("go"), GASValue(first.GetPtr())}).IsUndefined());
    EXPECT_EQ(Root->ResolveInvokeAlias("go"), nullptr);

    EXPECT_TRUE(add({S("go"), GASValue(first.GetPtr()), GASValue(GASFunctionRef(f1.GetPtr()))}).ToBool(Env()));
    EXPECT_TRUE(add({S("go"), GASValue(second.GetPtr()), GASValue(GASFunctionRef(f2.GetPtr()))}).ToBool(Env()));
    GMvValue args[2] = {GMvValue(3.0), GMvValue(4.0)};
    GMvValue result;
    EXPECT_TRUE(Root->Invoke("go", &result, args, 2));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "f2");
    EXPECT_EQ(calls[0].second, second.GetPtr());
    EXPECT_EQ(seen, (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(result.GetType(), GMvValue::VT_Number);
    EXPECT_EQ(result.GetNumber(), 7.0);

    // Names match exactly; a primitive "this" gives a null this; a clip is
    // found through its handle.
    EXPECT_FALSE(Root->Invoke("GO", nullptr, nullptr, 0));
    add({S("prim"), GASValue(5), GASValue(GASFunctionRef(f1.GetPtr()))});
    EXPECT_TRUE(Root->Invoke("prim", nullptr, nullptr, 0));
    EXPECT_EQ(calls.back().second, nullptr);
    add({S("clip"), GASValue(static_cast<GMvASCharacter*>(Level0.GetPtr())), GASValue(GASFunctionRef(f1.GetPtr()))});
    EXPECT_TRUE(Root->Invoke("clip", nullptr, nullptr, 0));
    EXPECT_EQ(calls.back().second, static_cast<GASObjectInterface*>(Level0.GetPtr()));

    // An alias without a function is kept, and invoking it calls nothing.
    EXPECT_TRUE(add({S("empty"), GASValue(first.GetPtr()), GASValue(1)}).ToBool(Env()));
    ASSERT_NE(Root->ResolveInvokeAlias("empty"), nullptr);
    const size_t made = calls.size();
    EXPECT_FALSE(Root->Invoke("empty", nullptr, nullptr, 0));
    EXPECT_EQ(calls.size(), made);
}

TEST_F(ExternalInterfaceTest, HostMayInvokeTheMovieFromInsideACall)
{
    InstallHost();
    GPtr<GASFunctionObject> twice = Fn([](const GASFnCall& fn) {
        fn.Result->SetNumber(fn.NArgs ? 2 * fn.Arg(0)->ToNumber(fn.Env) : -1);
    });
    CallIn(Level0Env.get(), AddCallbackFn, EI, {S("twice"), GASValue(), GASValue(GASFunctionRef(twice.GetPtr()))});
    Host->Known["relay"] = [](GMvMovieView* view, const GMvValue* a, unsigned n) {
        GMvValue result;
        if (n && view->Invoke("twice", &result, a, 1)) view->SetExternalInterfaceRetVal(result);
    };
    const int depth = Level0Env->GetTopIndex();
    EXPECT_EQ(CallHost({S("relay"), GASValue(21)}).ToNumber(Env()), 42.0);
    EXPECT_EQ(Level0Env->GetTopIndex(), depth);
    // Without a level-0 environment nothing can run.
    GPtr<EnvClip> level1;
    std::unique_ptr<GASEnvironment> env1;
    GPtr<GMvMovieRoot> other = MakeRoot(1, &level1, &env1);
    Roots.push_back(other);
    ExtraEnvs.push_back(std::move(env1));
    EXPECT_FALSE(other->Invoke("twice", nullptr, nullptr, 0));
}

TEST_F(ExternalInterfaceTest, AnotherMoviesValuesAreNotTakenAsReferences)
{
    GPtr<EnvClip> otherLevel;
    std::unique_ptr<GASEnvironment> otherEnv;
    GPtr<GMvMovieRoot> other = MakeRoot(0, &otherLevel, &otherEnv);
    Roots.push_back(other);
    ExtraEnvs.push_back(std::move(otherEnv));
    GMvValue text, object;
    Root->ASValue2GMvValue(Env(), S("shared"), &text);
    GPtr<GASObject> obj = NewObject();
    Root->ASValue2GMvValue(Env(), GASValue(obj.GetPtr()), &object);
    ASSERT_TRUE(text.IsManaged());

    // The text is copied into the other movie's strings; the object is not taken.
    GASValue got;
    other->GMvValue2ASValue(text, &got);
    ASSERT_TRUE(got.IsString());
    EXPECT_EQ(Bytes(got.ToString(ExtraEnvs.back().get())), "shared");
    EXPECT_NE(got.GetStringNodeRaw(), text.GetObjectPtr());
    got.SetNumber(1);
    other->GMvValue2ASValue(object, &got);
    EXPECT_EQ(got.ToNumber(ExtraEnvs.back().get()), 1.0);
    // Its own root takes both back as they were.
    Root->GMvValue2ASValue(object, &got);
    EXPECT_EQ(got.ToObject(Env()), obj.GetPtr());
    got.SetUndefined();
}

TEST_F(ExternalInterfaceTest, ConstructorAndNewMakeNothingOfTheirOwn)
{
    EXPECT_TRUE(CallIn(Env(), EI, nullptr, {}).IsUndefined());
    GPtr<GASObject> made = GPtr<GASObject>::Adopt(EI->CreateNewObject(Env()));
    ASSERT_NE(made.GetPtr(), nullptr);
    EXPECT_EQ(int(made->GetObjectType()), 24);
}

}  // namespace
