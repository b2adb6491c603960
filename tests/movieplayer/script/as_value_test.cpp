// Script values: versioned conversions, references, the conversion depth
// limit, and the operators, in a movie-like script world.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <type_traits>

#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "movieplayer/script/as_number_util.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_value.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

// An environment that knows the script interfaces of some characters.
class TestEnv : public GASEnvironment {
public:
    TestEnv(GASGlobalContext* gc, GMvLog* log, unsigned version) : GASEnvironment(gc, nullptr, nullptr, log, version)
    {
    }
    GASObjectInterface* GetCharacterInterface(GMvASCharacter* c) const override
    {
        auto it = Interfaces.find(c);
        return it == Interfaces.end() ? nullptr : it->second;
    }
    std::map<GMvASCharacter*, GASObjectInterface*> Interfaces;
};

using HostFn = std::function<void(const GASFnCall&)>;

class ValueTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
    }
    void TearDown() override
    {
        Envs.clear();
        GC.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    TestEnv* Env(unsigned version)
    {
        auto& e = Envs[version];
        if (!e) e = std::make_unique<TestEnv>(GC.get(), Log.GetPtr(), version);
        return e.get();
    }
    GASValue S(const char* text) { return GASValue(GC->GetStringManager()->CreateString(text)); }
    GPtr<GASObject> Fn(HostFn f) { return GPtr<GASObject>::Adopt(new GASHostFunctionObject(std::move(f))); }
    GPtr<GASObject> Obj() { return GPtr<GASObject>::Adopt(new GASObject); }
    GPtr<GMvASCharacter> Character()
    {
        if (!CharRoot) CharRoot = std::make_unique<FakeCharacterRoot>(GC->GetStringManager());
        return GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(nullptr, CharRoot.get(), nullptr, 2));
    }
    std::string Text(const GASString& s) { return Bytes(s); }

    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<FakeCharacterRoot> CharRoot;
    std::map<unsigned, std::unique_ptr<TestEnv>> Envs;
};

TEST_F(ValueTest, VersionedConversions)
{
    const double nan = std::nan("");
    const struct {
        GASValue V;
        unsigned Version;
        double Number;
        bool Bool;
        const char* Versioned;
    } rows[] = {
        {GASValue(), 0, nan, false, "undefined"},
        {GASValue(), 6, 0, false, ""},
        {GASValue(), 7, nan, false, "undefined"},
        {GASValue::Unset(), 6, 0, false, ""},
        {GASValue::Null(), 0, 0, false, "null"},
        {GASValue::Null(), 6, 0, false, "null"},
        {GASValue::Null(), 7, nan, false, "null"},
        {S("0"), 6, 0, false, "0"},
        {S("0"), 7, 0, true, "0"},
        {S("abc"), 6, nan, false, "abc"},
        {S("abc"), 7, nan, true, "abc"},
        {S(""), 6, nan, false, ""},
        {S(""), 7, nan, false, ""},
        {S(" 12"), 6, 12, true, " 12"},
        {S("0x10"), 6, 16, true, "0x10"},
        {GASValue(true), 7, 1, true, "true"},
        {GASValue(3.0), 7, 3, true, "3"},
        {GASValue(-0.0), 7, -0.0, false, "0"},
        {GASValue(nan), 7, nan, false, "NaN"},
        {GASValue(HUGE_VAL), 7, HUGE_VAL, true, "Infinity"},
        {GASValue(-7), 7, -7, true, "-7"},
        {GASValue(static_cast<GASObject*>(nullptr)), 7, 0, false, "[object Object]"},
        {GASValue::FunctionName(GC->GetStringManager()->CreateString("nothing")), 7, 0, true, "[type Function]"},
        {GASValue(GASFunctionRef(), GASFunctionRef(), Heap, nullptr), 7, 0, false, "[property]"},
    };
    for (const auto& r : rows) {
        TestEnv* env = Env(r.Version);
        const std::string what = Text(r.V.ToDebugString(env)) + " v" + std::to_string(r.Version);
        const double n = r.V.ToNumber(env);
        if (std::isnan(r.Number)) {
            EXPECT_TRUE(std::isnan(n)) << what;
        } else {
            EXPECT_EQ(n, r.Number) << what;
            EXPECT_EQ(std::signbit(n), std::signbit(r.Number)) << what;
        }
        EXPECT_EQ(r.V.ToBool(env), r.Bool) << what;
        EXPECT_EQ(Text(r.V.ToStringVersioned(env, r.Version)), r.Versioned) << what;
    }
    EXPECT_EQ(Text(GASValue().ToString(Env(6))), "undefined");
    EXPECT_EQ(Text(GASValue(123456789.123).ToStringImpl(Env(7), 4, false)), "1.235e+08");
}

TEST_F(ValueTest, ObjectsFunctionsAndTheirTexts)
{
    TestEnv* env = Env(7);
    GPtr<GASObject> f = Fn([](const GASFnCall&) {});
    GASValue fromObject(f.GetPtr());
    EXPECT_EQ(fromObject.GetType(), GASValue::FUNCTION);  // an object holding a function is a function
    GASValue copy(fromObject);
    EXPECT_EQ(copy.GetType(), GASValue::FUNCTION);
    GASValue set;
    set.SetAsObject(f.GetPtr());
    EXPECT_EQ(set.GetType(), GASValue::FUNCTION);
    EXPECT_EQ(Text(copy.ToString(env)), "[type Function]");
    EXPECT_EQ(copy.ToObject(env), f.GetPtr());
    EXPECT_TRUE(copy.ToBool(env));

    GPtr<GASObject> o = Obj();
    GASValue plain(o.GetPtr());
    // Nothing on its chain to convert by.
    EXPECT_EQ(Text(plain.ToString(env)), "[type Object]");
    EXPECT_TRUE(std::isnan(plain.ToNumber(env)) || plain.ToNumber(env) == 0);

    // toString answering a number (no text: the object's own); valueOf
    // answering the object itself.
    o->SetMemberRaw(env->GetSC(), "toString", GASValue(Fn([](const GASFnCall& fn) { *fn.Result = GASValue(5); }).GetPtr()));
    o->SetMemberRaw(env->GetSC(), "valueOf", GASValue(Fn([](const GASFnCall& fn) {
                                                  fn.Result->SetAsObjectInterface(fn.ThisPtr);
                                              }).GetPtr()));
    EXPECT_EQ(Text(plain.ToString(env)), "[type Object]");
    EXPECT_EQ(Text(plain.ToDebugString(env)), "[object Object]");
    EXPECT_TRUE(std::isnan(plain.ToNumber(env)));  // not a primitive
    // A comparison sees the object; anything else its text.
    EXPECT_EQ(plain.ToPrimitive(env, GASValue::HintToNumber).ToObject(env), o.GetPtr());
    EXPECT_EQ(Text(plain.ToPrimitive(env).ToString(env)), "[type Object]");

    GASValue prop(GASFunctionRef(), GASFunctionRef(), Heap, nullptr);
    EXPECT_EQ(Text(prop.ToString(env)), "[property]");
    GASValue resolve;
    resolve.SetAsResolveHandler(GASFunctionRef(static_cast<GASFunctionObject*>(f.GetPtr())));
    EXPECT_EQ(Text(resolve.ToString(env)), "[resolveHandler]");
    EXPECT_EQ(resolve.ToResolveHandler().Function, f.GetPtr());
}

TEST_F(ValueTest, CharactersHaveAnInterfaceButNoObject)
{
    TestEnv* env = Env(7);
    GPtr<GMvASCharacter> clip = Character();
    GPtr<GASObject> face = Obj();
    env->Interfaces[clip.GetPtr()] = face.GetPtr();
    GASValue v(clip.GetPtr());
    EXPECT_EQ(v.GetType(), GASValue::CHARACTER);
    EXPECT_EQ(v.ToObject(env), nullptr);
    EXPECT_EQ(v.ToObjectInterface(env), face.GetPtr());
    EXPECT_EQ(v.ToASCharacter(env), clip.GetPtr());
    EXPECT_TRUE(v.ToBool(env));
    EXPECT_TRUE(std::isnan(v.ToNumber(env)));

    GASValue other;
    other.SetAsObjectInterface(nullptr);
    EXPECT_EQ(other.GetType(), GASValue::OBJECT);
    {
        GASValueGuard guard(env, v);
        EXPECT_EQ(guard.GetCharacter(), clip.GetPtr());
        EXPECT_EQ(clip->GetRefCount(), 2);
        guard = GASValue(1);
        EXPECT_EQ(guard.GetCharacter(), nullptr);
        EXPECT_EQ(clip->GetRefCount(), 1);
    }
    // The value outlives its character: it converts like a dead reference.
    env->Interfaces.clear();
    clip = nullptr;
    EXPECT_EQ(v.ToASCharacter(env), nullptr);
    EXPECT_EQ(v.ToObjectInterface(env), nullptr);
    EXPECT_FALSE(v.ToBool(env));
    EXPECT_TRUE(std::isnan(v.ToNumber(env)));
    EXPECT_EQ(Text(v.GetCharacterNamePath(env)), "");
}

// An object that stands for a text when it has no conversion methods.
class TextObject : public GASObject {
public:
    explicit TextObject(const char* text) : Text(text) {}
    const char* GetTextValue(GASEnvironment*) const override { return Text; }
    const char* Text;
};

TEST_F(ValueTest, ObjectsWithoutMethodsUseTheirText)
{
    TestEnv* env = Env(7);
    const struct {
        const char* Text;
        double Number;
    } rows[] = {{"12.5px", 12.5}, {"abc", 0}, {"-3e2", -300}, {"", 0}};
    for (const auto& r : rows) {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new TextObject(r.Text));
        const GASValue v(o.GetPtr());
        EXPECT_EQ(v.ToNumber(env), r.Number) << r.Text;  // the leading number, in the C locale
        EXPECT_EQ(Text(v.ToString(env)), r.Text);
        const GASValue p = v.ToPrimitive(env);
        ASSERT_TRUE(p.IsString());
        EXPECT_EQ(Text(p.ToString(env)), r.Text);
    }
}

TEST_F(ValueTest, CharactersCompareByWhatTheyName)
{
    TestEnv* env = Env(7);
    GPtr<GMvASCharacter> a = Character(), b = Character();
    const GASValue va(a.GetPtr()), va2(a.GetPtr()), vb(b.GetPtr());
    GASValue none;
    none.SetAsCharacter(nullptr);
    EXPECT_TRUE(va.IsEqual(env, va2));
    EXPECT_FALSE(va.IsEqual(env, vb));
    EXPECT_FALSE(va.IsEqual(env, none));
    EXPECT_TRUE(none.IsEqual(env, none));
    EXPECT_FALSE(va.IsEqual(env, GASValue(a.GetPtr() ? 1 : 0)));
    // Two characters that are both gone name nothing alike: both paths are empty.
    a = nullptr;
    b = nullptr;
    EXPECT_TRUE(va.IsEqual(env, vb));
}

TEST_F(ValueTest, Int32ConversionsMatchAModuloReference)
{
    const auto reference = [](double d) -> uint32_t {
        if (!std::isfinite(d)) return 0;
        long double m = std::fmod(std::trunc(static_cast<long double>(d)), 4294967296.0L);
        if (m < 0) m += 4294967296.0L;
        return uint32_t(static_cast<unsigned long long>(m));
    };
    std::vector<double> values = {4294967296.5, 2147483648.0, -1.5,     -1.0,         2147483647.0, -2147483648.0,
                                  -2147483649.0, 4294967295.0, 4294967296.0, -4294967296.0, 9007199254740992.0,
                                  -9007199254740992.0, 1e300,  -1e300,  0.0,  -0.0,  std::nan(""), HUGE_VAL, -HUGE_VAL,
                                  5e-324, 0.999999};
    std::mt19937_64 rng(101);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = rng();
        double d;
        if (i % 2) {
            std::memcpy(&d, &bits, 8);
        } else {
            d = std::ldexp(double(int64_t(bits >> 10) - (int64_t(1) << 53)), int(rng() % 40) - 20);
        }
        values.push_back(d);
    }
    for (double d : values) {
        const GASValue v(d);
        ASSERT_EQ(v.ToUInt32(nullptr), reference(d)) << std::hexfloat << d;
        ASSERT_EQ(v.ToInt32(nullptr), int32_t(reference(d))) << std::hexfloat << d;
    }
    EXPECT_EQ(GASValue(4294967296.5).ToInt32(nullptr), 0);
    EXPECT_EQ(GASValue(2147483648.0).ToInt32(nullptr), -2147483647 - 1);
    EXPECT_EQ(GASValue(-1.5).ToInt32(nullptr), -1);
    EXPECT_EQ(GASValue(-1.0).ToUInt32(nullptr), 4294967295u);
    EXPECT_EQ(GASValue(-5).ToUInt32(nullptr), uint32_t(-5));
}

TEST_F(ValueTest, Operators)
{
    TestEnv* v6 = Env(6);
    TestEnv* v7 = Env(7);
    const double nan = std::nan("");
    GPtr<GASObject> o = Obj();
    const GASValue U, N = GASValue::Null(), obj(o.GetPtr());
    const struct {
        GASValue A, B;
        TestEnv* E;
        bool Equal;
    } eq[] = {
        {U, N, v7, true},
        {U, GASValue(0), v7, false},
        {N, GASValue(false), v7, false},
        {U, S(""), v6, false},
        {S("1"), GASValue(1), v7, true},
        {GASValue(1.0), S("1"), v7, true},
        {GASValue(true), GASValue(1), v7, true},
        {S("1.0"), S("1"), v7, false},
        {S("1"), GASValue(true), v7, true},
        {GASValue(0.0), GASValue(-0.0), v7, true},
        {GASValue(HUGE_VAL), GASValue(HUGE_VAL), v7, true},
        {obj, obj, v7, true},
        // An object with nothing to convert by becomes undefined.
        {obj, S("[object Object]"), v7, false},
        {obj, U, v7, true},
        {N, obj, v6, true},
        {obj, GASValue(Obj().GetPtr()), v7, false},
        // Two number values that are NaN are equal; what only converts to
        // NaN is not. An integer against a string compares numbers.
        {GASValue(nan), GASValue(nan), v7, true},
        {GASValue(nan), S("abc"), v7, false},
        {S("NaN"), GASValue(nan), v7, false},
        {GASValue(1), S("1.5"), v7, false},
        {GASValue(1), S("1"), v7, true},
    };
    for (const auto& r : eq) {
        const std::string what = Text(r.A.ToDebugString(r.E)) + " == " + Text(r.B.ToDebugString(r.E));
        EXPECT_EQ(r.A.IsEqual(r.E, r.B), r.Equal) << what;
        EXPECT_EQ(r.A.Compare(r.E, r.B, 0).ToBool(r.E), r.Equal) << what;
    }

    enum { F, T, Undef };
    const struct {
        GASValue A, B;
        TestEnv* E;
        int Less;
    } lt[] = {
        {S("10"), S("9"), v7, T},
        {GASValue(10), S("9"), v7, F},
        {GASValue(nan), GASValue(1), v7, Undef},
        {U, GASValue(1), v7, Undef},
        {U, GASValue(1), v6, T},
        {GASValue(-0.0), GASValue(0.0), v7, F},
        {GASValue(-HUGE_VAL), GASValue(-1e308), v7, T},
        {S("a"), S("B"), v7, F},
    };
    for (const auto& r : lt) {
        const GASValue less = r.A.Compare(r.E, r.B, -1);
        const std::string what = Text(r.A.ToDebugString(r.E)) + " < " + Text(r.B.ToDebugString(r.E));
        if (r.Less == Undef) {
            EXPECT_TRUE(less.IsUndefined()) << what;
        } else {
            ASSERT_EQ(less.GetType(), GASValue::BOOLEAN) << what;
            EXPECT_EQ(less.ToBool(r.E), r.Less == T) << what;
            // b > a asks the same question.
            EXPECT_EQ(r.B.Compare(r.E, r.A, 1).ToBool(r.E), r.Less == T) << what;
        }
    }

    const auto add = [&](GASValue a, const GASValue& b, TestEnv* e) {
        a.Add(e, b);
        return a;
    };
    EXPECT_EQ(Text(add(S("a"), U, v6).ToString(v6)), "a");
    EXPECT_EQ(Text(add(S("a"), U, v7).ToString(v7)), "aundefined");
    EXPECT_EQ(add(GASValue(1), GASValue(true), v7).ToNumber(v7), 2);
    const GASValue twelve = add(GASValue(1), S("2"), v7);
    EXPECT_TRUE(twelve.IsString());
    EXPECT_EQ(Text(twelve.ToString(v7)), "12");
    EXPECT_EQ(Text(add(obj, S("!"), v7).ToString(v7)), "undefined!");
    EXPECT_EQ(Text(add(obj, S("!"), v6).ToString(v6)), "!");
    GASValue s = S("n");
    s.Add(v7, -3);
    EXPECT_EQ(Text(s.ToString(v7)), "n-3");
    GASValue n(0.5);
    n.Add(v7, 2);
    EXPECT_EQ(n.ToNumber(v7), 2.5);
    GASValue self = S("x");
    self.Add(v7, self);
    EXPECT_EQ(Text(self.ToString(v7)), "xx");
}

TEST_F(ValueTest, DivisionFollowsIeee)
{
    TestEnv* env = Env(7);
    const double inf = HUGE_VAL;
    // Each row marked departs from the older rule that ignored the
    // divisor's sign and sent NaN / 0 to -Infinity.
    const struct {
        double X, Y, Q;
        bool Departs;
    } rows[] = {
        {1, 0, inf, false},   {1, -0.0, -inf, true},   {-1, 0, -inf, false}, {-1, -0.0, inf, true},
        {0, 0, NAN, false},   {std::nan(""), 0, NAN, true}, {6, 3, 2, false},   {1, inf, 0, false},
    };
    for (const auto& r : rows) {
        GASValue x(r.X);
        x.Div(env, GASValue(r.Y));
        ASSERT_EQ(x.GetType(), GASValue::NUMBER);
        if (std::isnan(r.Q)) {
            EXPECT_TRUE(std::isnan(x.ToNumber(env))) << r.X << "/" << r.Y;
        } else {
            EXPECT_EQ(x.ToNumber(env), r.Q) << r.X << "/" << r.Y << (r.Departs ? " (departs)" : "");
        }
    }
    GASValue s = S("9");
    s.Div(env, S("3"));
    EXPECT_EQ(s.ToNumber(env), 3);
}

TEST_F(ValueTest, ConversionsCallingScriptStopAt255Levels)
{
    TestEnv* env = Env(7);
    GPtr<GASObject> o = Obj();
    int calls = 0;
    int deepest = 0;
    const auto track = [&]() {
        ++calls;
        deepest = std::max(deepest, int(env->CallNesting));
    };
    GASValue ovalue(o.GetPtr());
    o->SetMemberRaw(env->GetSC(), "valueOf", GASValue(Fn([&](const GASFnCall& fn) {
                                                 track();
                                                 GASValue self;
                                                 self.SetAsObjectInterface(fn.ThisPtr);
                                                 *fn.Result = GASValue(self.ToNumber(fn.Env));
                                             }).GetPtr()));
    EXPECT_TRUE(std::isnan(ovalue.ToNumber(env)));
    EXPECT_EQ(calls, 255);
    EXPECT_EQ(deepest, 255);
    EXPECT_EQ(env->CallNesting, 0);

    calls = 0;
    o->SetMemberRaw(env->GetSC(), "toString", GASValue(Fn([&](const GASFnCall& fn) {
                                                  track();
                                                  GASValue self;
                                                  self.SetAsObjectInterface(fn.ThisPtr);
                                                  *fn.Result = GASValue(self.ToString(fn.Env));
                                              }).GetPtr()));
    EXPECT_EQ(Text(ovalue.ToString(env)), "[type Object]");
    EXPECT_EQ(calls, 255);
    EXPECT_EQ(env->CallNesting, 0);

    calls = 0;
    o->SetMemberRaw(env->GetSC(), "valueOf", GASValue(Fn([&](const GASFnCall& fn) {
                                                 track();
                                                 GASValue self;
                                                 self.SetAsObjectInterface(fn.ThisPtr);
                                                 *fn.Result = self.ToPrimitive(fn.Env);
                                             }).GetPtr()));
    EXPECT_TRUE(ovalue.ToPrimitive(env).IsUndefined());
    EXPECT_EQ(calls, 255);
    EXPECT_EQ(env->CallNesting, 0);
    o->DropReferences_GC();  // the members hold closures over this frame
}

TEST_F(ValueTest, PropertiesCallTheirGetterAndSetter)
{
    TestEnv* env = Env(7);
    GASValue stored;
    GPtr<GASObject> getter = Fn([](const GASFnCall& fn) { *fn.Result = GASValue(42); });
    GPtr<GASObject> setter = Fn([&](const GASFnCall& fn) {
        ASSERT_EQ(fn.NArgs, 1);
        stored = *fn.Arg(0);
    });
    GASValue prop(GASFunctionRef(static_cast<GASFunctionObject*>(getter.GetPtr())),
                  GASFunctionRef(static_cast<GASFunctionObject*>(setter.GetPtr())), Heap, nullptr);
    GASValue out;
    EXPECT_TRUE(prop.GetPropertyValue(env, nullptr, &out));
    EXPECT_EQ(out.ToInt32(env), 42);
    prop.SetPropertyValue(env, nullptr, S("v"));
    EXPECT_EQ(Text(stored.ToString(env)), "v");
    EXPECT_EQ(env->GetTopIndex(), -1);

    GASValue empty(GASFunctionRef(), GASFunctionRef(), Heap, nullptr);
    EXPECT_FALSE(empty.GetPropertyValue(env, nullptr, &out));
    empty.SetPropertyValue(env, nullptr, out);
    ASSERT_EQ(Log->Lines.size(), 2u);
    EXPECT_EQ(Log->Lines[0].Text, "Error: getter method is null.");
    EXPECT_EQ(Log->Lines[1].Text, "Error: setter method is null.");
    uint32_t rootFlags = GASGlobalContext::RootFlag_SuppressActionErrors;
    GC->SetRootFlags(&rootFlags);
    EXPECT_FALSE(empty.GetPropertyValue(env, nullptr, &out));
    EXPECT_EQ(Log->Lines.size(), 2u);
    EXPECT_FALSE(GASValue(1).GetPropertyValue(env, nullptr, &out));
    GC->SetRootFlags(nullptr);
}

TEST_F(ValueTest, CallRecordHelpers)
{
    TestEnv* env = Env(7);
    env->Push(GASValue(2));
    env->Push(GASValue(1));
    GASValue result;
    GPtr<GASObject> o = Obj();
    GASFnCall call(&result, o.GetPtr(), env, 2, env->GetTopIndex());
    ASSERT_NE(call.Arg(0), nullptr);
    EXPECT_EQ(call.Arg(0)->ToInt32(env), 1);
    EXPECT_EQ(call.Arg(1)->ToInt32(env), 2);
    EXPECT_EQ(call.Arg(2), nullptr);   // below the bottom
    EXPECT_EQ(call.Arg(-1), nullptr);  // above the top
    EXPECT_TRUE(call.CheckThisPtr(GASObjectInterface::Object_Object));
    EXPECT_FALSE(call.CheckThisPtr(GASObjectInterface::Object_Sound));
    call.ThisPtrError("Sound");
    ASSERT_EQ(Log->Lines.size(), 1u);
    EXPECT_EQ(Log->Lines[0].Text, "Error: Null or invalid 'this' is used for a method of Sound class.\n");
    EXPECT_EQ(Log->Lines[0].Type, 0x20u);
    env->Drop(2);
}

TEST_F(ValueTest, RandomCopiesMovesAndAssignmentsLeaveEveryCountUnchanged)
{
    TestEnv* env = Env(7);
    GPtr<GASObject> object = Obj();
    GPtr<GASObject> function = Fn([](const GASFnCall&) {});
    GPtr<GASLocalFrame> frame = GPtr<GASLocalFrame>::Adopt(new GASLocalFrame);
    GPtr<GMvASCharacter> clip = Character();
    GMvCharacterHandle* handle = clip->CreateCharacterHandle();
    GASString text = GC->GetStringManager()->CreateString("some text");
    GASString name = GC->GetStringManager()->CreateString("someFunction");

    GASFunctionRef closure(static_cast<GASFunctionObject*>(function.GetPtr()));
    closure.SetLocalFrame(frame.GetPtr(), false);
    std::vector<GASValue> sources;
    sources.push_back(GASValue());
    sources.push_back(GASValue::Null());
    sources.push_back(GASValue(true));
    sources.push_back(GASValue(2.5));
    sources.push_back(GASValue(7));
    sources.push_back(GASValue(text));
    sources.push_back(GASValue(object.GetPtr()));
    sources.push_back(GASValue(clip.GetPtr()));
    sources.push_back(GASValue(closure));
    sources.push_back(GASValue(closure, closure, Heap, nullptr));
    sources.push_back(GASValue::Unset());
    sources.push_back(GASValue::FunctionName(name));
    GASValue resolve;
    resolve.SetAsResolveHandler(closure);
    sources.push_back(resolve);
    for (unsigned t = 0; t <= 12; ++t) ASSERT_EQ(sources[t].GetType(), GASValue::type(t));

    const auto counts = [&]() {
        return std::vector<int>{int(object->GetRefCount()), int(function->GetRefCount()), int(frame->GetRefCount()),
                                handle->GetRefCount(), int(text.GetNode()->RefCount), int(name.GetNode()->RefCount),
                                int(sources[9].GetPropertyRaw()->GetRefCount())};
    };
    const std::vector<int> before = counts();

    std::mt19937 rng(1313);
    {
        std::vector<GASValue> slots(24);
        for (int i = 0; i < 20000; ++i) {
            GASValue& slot = slots[rng() % slots.size()];
            const GASValue& src = rng() % 2 ? sources[rng() % sources.size()] : slots[rng() % slots.size()];
            switch (rng() % 11) {
            case 0: slot = src; break;
            case 1: slot = slot; break;
            case 2: slots.emplace_back(src); break;
            case 3:
                if (slots.size() > 4) slots.erase(slots.begin() + long(rng() % slots.size()));
                break;
            case 4: slot.SetNumber(1); break;
            case 5: slot.SetString(text); break;
            case 6: slot.SetAsObject(rng() % 2 ? object.GetPtr() : function.GetPtr()); break;
            case 7: slot.SetAsCharacter(clip.GetPtr()); break;
            case 8: slot.SetAsFunction(closure); break;
            case 9: slot = std::move(slots[rng() % slots.size()]); break;
            default: slots.push_back(std::move(slot)); break;
            }
        }
        // Conversions only look.
        for (const GASValue& v : slots) {
            (void)v.ToString(env);
            (void)v.ToBool(env);
        }
    }
    EXPECT_EQ(counts(), before);
}

TEST_F(ValueTest, FinalizeLeavesCollectedReferencesAlone)
{
    GPtr<GASObject> object = Obj();
    GASString text = GC->GetStringManager()->CreateString("held");
    const int32_t textCount = text.GetNode()->RefCount;
    {
        GASValue o(object.GetPtr());
        GASValue s(text);
        s.Finalize_GC();
        EXPECT_EQ(text.GetNode()->RefCount, textCount);
        std::vector<void*> children;
        auto collect = [&](void* p) { children.push_back(p); };
        o.ForEachChild_GC(collect);
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0], static_cast<void*>(object.GetPtr()));
        o.Finalize_GC();
        EXPECT_TRUE(o.IsUndefined());
    }
    // The collector frees what finalised values let go of; here that is us.
    EXPECT_EQ(object->GetRefCount(), 2);
    object->Release();
}

static_assert(std::is_nothrow_move_constructible_v<GASValue> && std::is_nothrow_move_assignable_v<GASValue>,
              "vectors of values must grow by moving");

// Turns the function value in v into one whose reference does not count its
// function, as a reference made with the weak bit does.
void MakeFunctionWeak(GASValue* v)
{
    auto& raw = const_cast<GASFunctionRefBase&>(v->GetFunctionRefRaw());
    raw.Flags |= GASFunctionRefBase::FuncRef_Weak;
    raw.Function->Release();
}

TEST_F(ValueTest, MovesLeaveTheCountsACopyLeaves)
{
    GPtr<GASObject> object = Obj();
    GPtr<GASObject> function = Fn([](const GASFnCall&) {});
    auto* fn = static_cast<GASFunctionObject*>(function.GetPtr());
    GPtr<GASLocalFrame> frame = GPtr<GASLocalFrame>::Adopt(new GASLocalFrame);
    GPtr<GMvASCharacter> clip = Character();
    GMvCharacterHandle* handle = clip->CreateCharacterHandle();
    GASString text = GC->GetStringManager()->CreateString("moved text");
    GASString name = GC->GetStringManager()->CreateString("movedFunction");
    GASFunctionRef closure(fn);
    closure.SetLocalFrame(frame.GetPtr(), false);
    GASFunctionRef internalClosure(fn);
    internalClosure.SetLocalFrame(frame.GetPtr(), true);
    const GASValue pair(closure, GASFunctionRef(fn), Heap, nullptr);

    const auto counts = [&]() {
        return std::vector<int>{int(object->GetRefCount()), int(function->GetRefCount()), int(frame->GetRefCount()),
                                handle->GetRefCount(), int(text.GetNode()->RefCount), int(name.GetNode()->RefCount),
                                int(pair.GetPropertyRaw()->GetRefCount())};
    };
    const auto delta = [&](const std::vector<int>& base) {
        std::vector<int> d = counts();
        for (size_t i = 0; i < d.size(); ++i) d[i] -= base[i];
        return d;
    };
    const auto resolveHandler = [](const GASFunctionRef& f) {
        GASValue v;
        v.SetAsResolveHandler(f);
        return v;
    };
    const struct {
        const char* Kind;
        std::function<void(GASValue*)> Make;
        bool Counted;  // a moved-from value is left undefined
    } rows[] = {
        {"undefined", [](GASValue* v) { *v = GASValue(); }, false},
        {"Boolean", [](GASValue* v) { v->SetBool(true); }, false},
        {"number", [](GASValue* v) { v->SetNumber(-2.5); }, false},
        {"integer", [](GASValue* v) { v->SetInt(-7); }, false},
        {"unset", [](GASValue* v) { v->SetUnset(); }, true},
        {"string", [&](GASValue* v) { v->SetString(text); }, true},
        {"object", [&](GASValue* v) { v->SetAsObject(object.GetPtr()); }, true},
        {"character", [&](GASValue* v) { v->SetAsCharacter(clip.GetPtr()); }, true},
        {"closure", [&](GASValue* v) { v->SetAsFunction(closure); }, true},
        {"closure over an uncounted frame", [&](GASValue* v) { v->SetAsFunction(internalClosure); }, true},
        {"weak function",
         [&](GASValue* v) {
             v->SetAsFunction(GASFunctionRef(fn));
             MakeFunctionWeak(v);
         },
         true},
        {"weak closure",
         [&](GASValue* v) {
             v->SetAsFunction(closure);
             MakeFunctionWeak(v);
         },
         true},
        {"weak closure over an uncounted frame",
         [&](GASValue* v) {
             v->SetAsFunction(internalClosure);
             MakeFunctionWeak(v);
         },
         true},
        {"getter/setter pair", [&](GASValue* v) { *v = pair; }, true},
        {"function name", [&](GASValue* v) { *v = GASValue::FunctionName(name); }, true},
        {"resolve handler", [&](GASValue* v) { *v = resolveHandler(closure); }, true},
        {"weak resolve handler",
         [&](GASValue* v) {
             *v = resolveHandler(closure);
             MakeFunctionWeak(v);
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Kind);
        const std::vector<int> base = counts();
        // What three copies hold once their sources are gone.
        std::vector<int> copied;
        {
            std::vector<GASValue> copies;
            GASValue longLived(text);
            for (int i = 0; i < 2; ++i) {
                GASValue source;
                row.Make(&source);
                copies.push_back(source);
            }
            {
                GASValue source;
                row.Make(&source);
                longLived = source;
            }
            copies.resize(copies.capacity() + 1);
            copied = delta(base);
        }
        ASSERT_EQ(counts(), base);

        std::vector<GASValue> moves;
        GASValue longLived(text);
        for (int i = 0; i < 2; ++i) {
            GASValue source;
            row.Make(&source);
            const GASValue::type kind = source.GetType();
            moves.push_back(std::move(source));
            EXPECT_EQ(moves.back().GetType(), kind);
            EXPECT_EQ(source.GetType(), row.Counted ? GASValue::UNDEFINED : kind);
        }
        {
            GASValue source;
            row.Make(&source);
            longLived = std::move(source);
        }
        moves.resize(moves.capacity() + 1);  // the vector grows by moving what it holds
        EXPECT_EQ(delta(base), copied);
        if (longLived.IsFunction()) {
            EXPECT_FALSE(longLived.GetFunctionRefRaw().Flags & GASFunctionRefBase::FuncRef_Weak);
        }

        // Moved on again, over itself and over a value of every kind.
        GASValue last(std::move(moves[1]));
        last = std::move(last);
        for (const auto& old : rows) {
            GASValue over;
            old.Make(&over);
            over = std::move(last);
            last = std::move(over);
        }
        moves[1] = std::move(last);
        EXPECT_EQ(delta(base), copied);
        moves.clear();
        longLived = GASValue();
        EXPECT_EQ(counts(), base);
    }
}

TEST_F(ValueTest, AMovedWeakReferenceKeepsItsFunctionAlive)
{
    TestEnv* env = Env(7);
    bool called = false;
    GPtr<GASObject> function = Fn([&](const GASFnCall& call) {
        called = true;
        *call.Result = GASValue(5);
    });
    GASValue slot;
    {
        std::vector<GASValue> values;
        GASValue weak(GASFunctionRef(static_cast<GASFunctionObject*>(function.GetPtr())));
        MakeFunctionWeak(&weak);
        values.push_back(std::move(weak));
        values.resize(values.capacity() + 1);
        slot = std::move(values[0]);
    }
    function = nullptr;  // only the slot holds the function now
    GASValue result;
    slot.ToFunction(env).Invoke(GASFnCall(&result, nullptr, env, 0, env->GetTopIndex()));
    EXPECT_TRUE(called);
    EXPECT_EQ(result.ToInt32(env), 5);
}

TEST_F(ValueTest, AMoveOverAValueThatOwnsTheSourceTakesTheSourceFirst)
{
    GASString text = GC->GetStringManager()->CreateString("kept");
    const int32_t textCount = text.GetNode()->RefCount;
    GPtr<GASObject> function = Fn([](const GASFnCall&) {});
    GASValue slot;
    {
        // The frame lives only through the closure in slot, and holds the source.
        GPtr<GASLocalFrame> frame = GPtr<GASLocalFrame>::Adopt(new GASLocalFrame);
        frame->Callee = GASValue(text);
        GASFunctionRef closure(static_cast<GASFunctionObject*>(function.GetPtr()));
        closure.SetLocalFrame(frame.GetPtr(), false);
        slot.SetAsFunction(closure);
    }
    GASValue& source = slot.GetFunctionRefRaw().pLocalFrame->Callee;
    slot = std::move(source);
    ASSERT_TRUE(slot.IsString());
    EXPECT_EQ(slot.GetStringNodeRaw(), text.GetNode());
    EXPECT_EQ(text.GetNode()->RefCount, textCount + 1);
    slot = GASValue();
    EXPECT_EQ(text.GetNode()->RefCount, textCount);
}

}  // namespace
