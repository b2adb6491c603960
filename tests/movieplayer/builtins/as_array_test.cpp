// Array: index names and "length" as members, holes, the constructor and
// literal forms, every method over case tables, the length cap, the action
// budget paying for slots, the recursion guard and the conversion budget,
// and a random sequence of operations checked against a std::vector model.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_array.h"
#include "movieplayer/script/as_action_buffer.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"
#include "tests/movieplayer/script/action_bytes.h"

namespace {

// An element of the model: a number, or nothing for a hole.
using ArrayModelSlot = std::optional<int>;
// A member holding undefined, as reverse and unshift leave in a hole.
constexpr int ArrayModelUndefined = INT_MIN;

// Holes among the slots become members holding undefined.
void ArrayModelFill(std::vector<ArrayModelSlot>& model, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!model[i]) model[i] = ArrayModelUndefined;
}

// A slot's value as text: a hole reads undefined.
std::string ArrayModelText(const ArrayModelSlot& slot)
{
    return !slot || *slot == ArrayModelUndefined ? "undefined" : std::to_string(*slot);
}

std::string ArrayModelShape(const std::vector<ArrayModelSlot>& model)
{
    std::string s;
    for (size_t i = 0; i < model.size(); ++i) {
        if (i) s += ",";
        s += !model[i] ? "_" : *model[i] == ArrayModelUndefined ? "undefined" : std::to_string(*model[i]);
    }
    return s;
}

std::string ArrayRepeat(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

class ArrayClassTest : public BuiltinClassTest {
protected:
    GASObject* Proto() { return GASObject::GetPrototype(GC.get(), GASBuiltin_Array); }

    // The literal [values...] as the interpreter builds it.
    GPtr<GASArrayObject> Lit(std::vector<GASValue> values)
    {
        GASEnvironment* env = Env();
        for (size_t i = values.size(); i-- > 0;) env->Push(values[i]);
        GASValue ignored;
        GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(GASArrayCtorFunction::DeclareArray(
            GASFnCall(&ignored, nullptr, env, int(values.size()), env->GetTopIndex())));
        env->Drop(unsigned(values.size()));
        return a;
    }
    GPtr<GASArrayObject> Ints(std::vector<int> values)
    {
        std::vector<GASValue> v;
        for (int i : values) v.emplace_back(i);
        return Lit(v);
    }
    GASValue Method(GASObject* self, const char* name, std::vector<GASValue> args = {})
    {
        return Call(Member(Proto(), name), self, std::move(args));
    }
    // Each slot's text, "_" for a hole.
    std::string Shape(GASArrayObject* a)
    {
        std::string s;
        for (int i = 0; i < a->GetElementCount(); ++i) {
            if (i) s += ",";
            const GASValue* v = a->ElementAt(i);
            s += v ? Text(*v) : "_";
        }
        return s;
    }
    std::string ShapeOf(const GASValue& v)
    {
        GASObject* o = v.IsObject() ? v.ToObject(Env()) : nullptr;
        if (!o || o->GetObjectType() != GASObjectInterface::Object_Array) return "<" + Text(v) + ">";
        return "[" + Shape(static_cast<GASArrayObject*>(o)) + "]";
    }
    GASValue Get(GASObject* o, const char* name, unsigned version = 8)
    {
        GASValue v;
        o->GetMemberRaw(Env(version)->GetSC(), N(name), &v);
        return v;
    }
    bool Set(GASObject* o, const char* name, const GASValue& v, unsigned version = 8)
    {
        return o->SetMember(Env(version), N(name), v);
    }
    // "new Array(args)" as the new operator makes it.
    GPtr<GASObject> New(std::vector<GASValue> args)
    {
        GASFunctionObject* ctor = Global("Array");
        GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
        Call(ctor, made.GetPtr(), std::move(args));
        return made;
    }
    int LogCount(const std::string& text)
    {
        int n = 0;
        for (const auto& line : Log->Lines) n += line.Text.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(ArrayClassTest, IndexNamesParseAsDigitsOnlyWithinTheIntRange)
{
    const struct {
        const char* Name;
        int Index;
    } cases[] = {
        {"0", 0},         {"7", 7},        {"007", 7},           {"", 0},
        {"-1", -1},       {"1.5", -1},     {" 1", -1},           {"1 ", -1},
        {"1a", -1},       {"+1", -1},      {"length", -1},       {"2147483646", 2147483646},
        // Past the int range a name is an ordinary member.
        {"2147483647", INT32_MAX},         {"2147483648", -1},
        {"4294967296", -1},                {"000000000000000000012", 12},
        {"99999999999999999999999999", -1},
        // Either side of nine digits, and the characters beside the digits.
        {"999999999", 999999999},          {"1000000000", 1000000000},
        {"12345678a", -1},                 {"1/", -1},
        {":1", -1},                        {"123456789:", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(GASArrayObject::ParseIndex(N(c.Name)), c.Index) << '"' << c.Name << '"';
}

TEST_F(ArrayClassTest, StoresByIndexNameMakeHolesThatEnumerationAndHasMemberSkip)
{
    GPtr<GASArrayObject> a = Lit({});
    ASSERT_TRUE(Set(a.GetPtr(), "5", GASValue(1)));
    EXPECT_EQ(Text(Get(a.GetPtr(), "length")), "6");
    EXPECT_EQ(Shape(a.GetPtr()), "_,_,_,_,_,1");
    EXPECT_EQ(Text(Method(a.GetPtr(), "join")), "undefined,undefined,undefined,undefined,undefined,1");
    EXPECT_FALSE(a->HasMember(Env()->GetSC(), N("2"), false));
    EXPECT_TRUE(a->HasMember(Env()->GetSC(), N("5"), false));
    EXPECT_FALSE(a->HasMember(Env()->GetSC(), N("6"), false));
    EXPECT_EQ(Shown(a.GetPtr()), std::vector<std::string>{"5"});
    // Reads of any index are found: a hole and past the end read undefined.
    EXPECT_TRUE(Get(a.GetPtr(), "2").IsUndefined());
    EXPECT_TRUE(Get(a.GetPtr(), "99").IsUndefined());

    // Index by number text vs other spellings of the same index.
    Set(a.GetPtr(), "007", GASValue(N("seven")));
    EXPECT_EQ(Text(Get(a.GetPtr(), "7")), "seven");
    EXPECT_EQ(a->GetElementCount(), 8);
    Set(a.GetPtr(), "", GASValue(N("zero")));
    EXPECT_EQ(Text(Get(a.GetPtr(), "0")), "zero");
    Set(a.GetPtr(), "-1", GASValue(2));
    Set(a.GetPtr(), "1.5", GASValue(3));
    EXPECT_EQ(a->GetElementCount(), 8);
    EXPECT_EQ(Text(Get(a.GetPtr(), "-1")), "2");
    EXPECT_EQ(Text(Get(a.GetPtr(), "1.5")), "3");

    // Enumeration: elements and named members alike in the order they were
    // made, names past 7 formatted.
    Set(a.GetPtr(), "12", GASValue(4));
    std::vector<std::string> shown = Shown(a.GetPtr());
    const std::vector<std::string> indices(shown.begin(), shown.begin() + 4);
    EXPECT_EQ(indices, (std::vector<std::string>{"5", "7", "0", "-1"}));
}

TEST_F(ArrayClassTest, LengthWritesResizeAndNonNumbersReadBackWhileEmpty)
{
    const struct {
        std::vector<int> Start;
        GASValue Length;
        const char* Shape;
        const char* ReadBack;
    } cases[] = {
        {{1, 2, 3}, GASValue(2), "1,2", "2"},
        {{1, 2, 3}, GASValue(5), "1,2,3,_,_", "5"},
        {{1, 2, 3}, GASValue(2.9), "1,2", "2"},
        {{1, 2, 3}, GASValue(0), "", "0"},
        {{1, 2, 3}, GASValue(-1), "", "-1"},
        {{}, GASValue(-1), "", "-1"},
        {{1, 2, 3}, GASValue(std::nan("")), "", "NaN"},
        {{1, 2, 3}, GASValue(true), "1", "1"},
        {{1, 2, 3}, GASValue(), "", "undefined"},
    };
    for (const auto& c : cases) {
        GPtr<GASArrayObject> a = Ints(c.Start);
        Set(a.GetPtr(), "length", c.Length);
        EXPECT_EQ(Shape(a.GetPtr()), c.Shape) << Text(c.Length);
        EXPECT_EQ(Text(Get(a.GetPtr(), "length")), c.ReadBack) << Text(c.Length);
    }

    GPtr<GASArrayObject> a = Ints({1, 2, 3});
    Set(a.GetPtr(), "length", GASValue(N("abc")));
    EXPECT_EQ(a->GetElementCount(), 0);
    EXPECT_EQ(Text(Get(a.GetPtr(), "length")), "abc");
    Method(a.GetPtr(), "push", {GASValue(9)});
    EXPECT_EQ(Text(Get(a.GetPtr(), "length")), "1");
    Set(a.GetPtr(), "length", GASValue(N("4")));
    EXPECT_EQ(Shape(a.GetPtr()), "9,_,_,_");

    // The name compares case-insensitively in version 6 code only.
    GPtr<GASArrayObject> b = Ints({1, 2, 3});
    Set(b.GetPtr(), "LENGTH", GASValue(1), 6);
    EXPECT_EQ(Shape(b.GetPtr()), "1");
    Set(b.GetPtr(), "LENGTH", GASValue(0), 8);
    EXPECT_EQ(Shape(b.GetPtr()), "1");
    EXPECT_EQ(Text(Get(b.GetPtr(), "LENGTH", 8)), "0");
}

TEST_F(ArrayClassTest, DeleteClearsASlotWithoutShortening)
{
    GPtr<GASArrayObject> a = Ints({1, 2, 3});
    Set(a.GetPtr(), "5", GASValue(6));
    Set(a.GetPtr(), "1a", GASValue(7));
    GASStringContext* sc = Env()->GetSC();
    EXPECT_TRUE(a->DeleteMember(sc, N("2")));
    EXPECT_EQ(Shape(a.GetPtr()), "1,2,undefined,_,_,6");
    // A hole receives an undefined value: shown, yet not a member.
    EXPECT_TRUE(a->DeleteMember(sc, N("3")));
    EXPECT_EQ(Shape(a.GetPtr()), "1,2,undefined,undefined,_,6");
    EXPECT_FALSE(a->HasMember(sc, N("3"), false));
    // The refilled hole is the newest member.
    EXPECT_EQ(Shown(a.GetPtr()), (std::vector<std::string>{"0", "1", "2", "5", "1a", "3"}));
    // Past the end: reported, nothing changes.
    EXPECT_TRUE(a->DeleteMember(sc, N("40")));
    EXPECT_EQ(a->GetElementCount(), 6);
    // Digit-led non-index names are never deleted; others go to the object.
    EXPECT_FALSE(a->DeleteMember(sc, N("1a")));
    EXPECT_EQ(Text(Get(a.GetPtr(), "1a")), "7");
    Set(a.GetPtr(), "x", GASValue(8));
    EXPECT_TRUE(a->DeleteMember(sc, N("x")));
    EXPECT_TRUE(Get(a.GetPtr(), "x").IsUndefined());
}

TEST_F(ArrayClassTest, ConstructorAndLiteralForms)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<GASValue> Args;
        const char* NewShape;
        const char* LiteralShape;
    } cases[] = {
        {{}, "", ""},
        {{GASValue(3)}, "_,_,_", "3"},
        {{GASValue(3.0)}, "_,_,_", "3"},
        {{GASValue(2.7)}, "_,_", "2.7"},
        {{GASValue(-1)}, "", "-1"},
        {{GASValue(nan)}, "", "NaN"},
        {{GASValue(N("3"))}, "3", "3"},
        {{GASValue(3), GASValue(4)}, "3,4", "3,4"},
        {{GASValue(true)}, "true", "true"},
        {{GASValue(5)}, "_,_,_,_,_", "5"},
    };
    for (const auto& c : cases) {
        GPtr<GASObject> made = New(c.Args);
        ASSERT_EQ(made->GetObjectType(), GASObjectInterface::Object_Array);
        EXPECT_EQ(Shape(static_cast<GASArrayObject*>(made.GetPtr())), c.NewShape);
        // Array(...) without new makes the same array.
        EXPECT_EQ(ShapeOf(Call(Global("Array"), nullptr, c.Args)), std::string("[") + c.NewShape + "]");
        EXPECT_EQ(Shape(Lit(c.Args).GetPtr()), c.LiteralShape);
    }
    // "length" is a hidden own member, the literal's constructor is Array.
    GPtr<GASArrayObject> lit = Ints({5});
    EXPECT_TRUE(Shown(lit.GetPtr()) == std::vector<std::string>{"0"});
    GASValue ctor = Get(lit.GetPtr(), "constructor");
    EXPECT_EQ(ctor.ToFunction(Env()).Function, Global("Array"));
    // The sort constants sit on the constructor, hidden and fixed.
    EXPECT_EQ(Text(Get(Global("Array"), "NUMERIC")), "16");
    EXPECT_EQ(Text(Get(Global("Array"), "LOCALE")), "1024");
    EXPECT_TRUE(Shown(Global("Array")).empty());
    EXPECT_FALSE(Global("Array")->DeleteMember(Env()->GetSC(), N("UNIQUESORT")));
    // Array.prototype is an empty array whose methods are hidden.
    EXPECT_EQ(Proto()->GetObjectType(), GASObjectInterface::Object_Array);
    EXPECT_TRUE(Shown(Proto()).empty());
}

TEST_F(ArrayClassTest, MethodsOverCaseTables)
{
    const GASValue undef;
    GASValue nul;
    nul.SetNull();
    const struct {
        std::vector<int> Start;  // -1 marks a hole
        const char* Name;
        std::vector<GASValue> Args;
        const char* Result;  // [shape] for arrays, <text> otherwise
        const char* After;
    } cases[] = {
        {{1, 2, 3}, "slice", {GASValue(-2)}, "[2,3]", "1,2,3"},
        // An undefined end is the length.
        {{1, 2, 3}, "slice", {GASValue(1), undef}, "[2,3]", "1,2,3"},
        {{1, 2, 3}, "slice", {GASValue(2), GASValue(1)}, "[]", "1,2,3"},
        {{1, 2, 3}, "slice", {}, "[1,2,3]", "1,2,3"},
        {{1, 2, 3}, "slice", {GASValue(-100), GASValue(100)}, "[1,2,3]", "1,2,3"},
        // Out-of-range numbers convert to -2^31 and count as very negative.
        {{1, 2, 3}, "slice", {GASValue(1e12)}, "[1,2,3]", "1,2,3"},
        {{1, 2, 3}, "slice", {GASValue(-1e12)}, "[1,2,3]", "1,2,3"},
        {{1, -1, 3}, "slice", {GASValue(0), GASValue(-1)}, "[1,_]", "1,_,3"},
        {{1, 2, 3}, "splice", {GASValue(1)}, "[2,3]", "1"},
        {{1, 2, 3}, "splice", {}, "<undefined>", "1,2,3"},
        {{1, 2, 3}, "splice", {GASValue(0), GASValue(0), GASValue(N("x"))}, "[]", "x,1,2,3"},
        {{1, 2, 3}, "splice", {GASValue(-1), GASValue(1)}, "[3]", "1,2"},
        // A negative count (out-of-range ones included) does nothing.
        {{1, 2, 3}, "splice", {GASValue(1), GASValue(-5)}, "<undefined>", "1,2,3"},
        {{1, 2, 3}, "splice", {GASValue(1), GASValue(1e12), GASValue(8), GASValue(9)}, "<undefined>", "1,2,3"},
        {{1, 2, 3}, "splice", {GASValue(1), GASValue(5), GASValue(8), GASValue(9)}, "[2,3]", "1,8,9"},
        {{1, -1, 3}, "splice", {GASValue(1), GASValue(1), GASValue(7)}, "[_]", "1,7,3"},
        {{1, 2, 3}, "splice", {GASValue(9), GASValue(1), GASValue(7)}, "[]", "1,2,3,7"},
        {{0}, "concat", {}, "[0]", "0"},
        {{0, -1}, "concat", {GASValue(4)}, "[0,_,4]", "0,_"},
        {{}, "pop", {}, "<undefined>", ""},
        {{1, -1}, "pop", {}, "<undefined>", "1"},
        {{1, 2}, "pop", {}, "<2>", "1"},
        {{}, "shift", {}, "<undefined>", ""},
        {{1, 2}, "shift", {}, "<1>", "2"},
        {{-1, 2}, "shift", {}, "<undefined>", "2"},
        {{1}, "push", {}, "<1>", "1"},
        {{1}, "push", {GASValue(2), undef}, "<3>", "1,2,undefined"},
        {{3}, "unshift", {GASValue(1), GASValue(2)}, "<3>", "1,2,3"},
        {{-1, 3}, "unshift", {GASValue(1)}, "<3>", "1,undefined,3"},
        {{3}, "unshift", {}, "<1>", "3"},
        {{1, -1, 3}, "reverse", {}, "[3,_,1]", "3,_,1"},
        {{1, -1, -1, 3}, "reverse", {}, "[3,undefined,undefined,1]", "3,undefined,undefined,1"},
        {{}, "reverse", {}, "[]", ""},
        {{}, "toString", {}, "<>", ""},
        {{1, -1, 3}, "toString", {}, "<1,undefined,3>", "1,_,3"},
        // Arrays have no valueOf of their own: Object's gives the array.
        {{1, 2}, "valueOf", {}, "[1,2]", "1,2"},
        {{1, 2}, "join", {GASValue(N("-"))}, "<1-2>", "1,2"},
        {{1, 2}, "join", {undef}, "<1undefined2>", "1,2"},
        {{1, 2}, "join", {GASValue(N(""))}, "<12>", "1,2"},
        {{}, "join", {GASValue(N("-"))}, "<>", ""},
    };
    for (const auto& c : cases) {
        GPtr<GASArrayObject> a = Lit({});
        for (int v : c.Start) v < 0 ? a->PushBack() : a->PushBack(GASValue(v));
        const GASValue result = Method(a.GetPtr(), c.Name, c.Args);
        EXPECT_EQ(ShapeOf(result), c.Result) << c.Name << " case " << (&c - cases);
        EXPECT_EQ(Shape(a.GetPtr()), c.After) << c.Name;
    }

    // join of undefined and null; concat spreads one level only.
    GPtr<GASArrayObject> un = Lit({undef, nul});
    EXPECT_EQ(Text(Method(un.GetPtr(), "join", {GASValue(N("-"))})), "undefined-null");
    GPtr<GASArrayObject> inner = Ints({2, 3});
    GPtr<GASArrayObject> middle = Lit({GASValue(1), GASValue(inner.GetPtr())});
    GPtr<GASArrayObject> zero = Ints({0});
    const GASValue joined = Method(zero.GetPtr(), "concat", {GASValue(middle.GetPtr()), GASValue(4)});
    EXPECT_EQ(Text(joined), "0,1,2,3,4");
    GASArrayObject* r = static_cast<GASArrayObject*>(joined.ToObject(Env()));
    ASSERT_EQ(r->GetElementCount(), 4);
    EXPECT_EQ(r->ElementAt(2)->ToObject(Env()), inner.GetPtr());
    // concat of itself doubles; reverse answers this array.
    GPtr<GASArrayObject> self = Ints({1, 2});
    EXPECT_EQ(ShapeOf(Method(self.GetPtr(), "concat", {GASValue(self.GetPtr())})), "[1,2,1,2]");
    EXPECT_EQ(Method(self.GetPtr(), "reverse").ToObject(Env()), self.GetPtr());
}

TEST_F(ArrayClassTest, MethodsWorkOnAnObjectThatIsNoArray)
{
    // Each method on {0: "a", 1: "b", length: 2}: its result, then the
    // object's length and members 0 to 2 as the method left them.
    const struct {
        const char* Name;
        std::vector<GASValue> Args;
        const char* After;
    } cases[] = {
        {"join", {}, "a,b | 2 a b undefined"},
        {"toString", {}, "a,b | 2 a b undefined"},
        {"slice", {GASValue(1)}, "[b] | 2 a b undefined"},
        {"concat", {GASValue(1)}, "[a,b,1] | 2 a b undefined"},
        {"push", {GASValue(1)}, "3 | 3 a b 1"},
        {"pop", {}, "b | 1 a undefined undefined"},
        {"shift", {}, "a | 1 b undefined undefined"},
        {"unshift", {GASValue(1)}, "3 | 3 1 a b"},
        {"reverse", {}, "<self> | 2 b a undefined"},
        {"splice", {GASValue(0), GASValue(1)}, "[a] | 1 b undefined undefined"},
    };
    for (const auto& c : cases) {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env()));
        Set(o.GetPtr(), "0", GASValue(N("a")));
        Set(o.GetPtr(), "1", GASValue(N("b")));
        Set(o.GetPtr(), "length", GASValue(2));
        Log->Lines.clear();
        const GASValue r = Method(o.GetPtr(), c.Name, c.Args);
        const bool self = r.IsObject() && r.ToObject(Env()) == o.GetPtr();
        std::string after = self ? "<self>" : r.IsObject() ? ShapeOf(r) : Text(r);
        after += " |";
        for (const char* name : {"length", "0", "1", "2"}) after += " " + Text(Get(o.GetPtr(), name));
        EXPECT_EQ(after, c.After) << c.Name;
        EXPECT_EQ(LogCount("invalid 'this' is used for a method of Array class"), 0) << c.Name;
    }
}

TEST_F(ArrayClassTest, ResultArraysNeedTheGlobalArrayToMakeOne)
{
    GPtr<GASArrayObject> a = Ints({1, 2, 3});
    Global("Array");
    GC->GetGlobal()->SetMemberRaw(Env()->GetSC(), N("Array"), GASValue(Global("Object")));
    const GASValue sliced = Method(a.GetPtr(), "slice");
    EXPECT_TRUE(sliced.IsObject());
    EXPECT_EQ(sliced.ToObject(Env()), nullptr);
    const GASValue joined = Method(a.GetPtr(), "concat");
    EXPECT_TRUE(joined.IsObject());
    EXPECT_EQ(joined.ToObject(Env()), nullptr);
    EXPECT_TRUE(Method(a.GetPtr(), "splice", {GASValue(0)}).IsUndefined());
    EXPECT_EQ(Shape(a.GetPtr()), "1,2,3");
}

TEST_F(ArrayClassTest, LengthCapRefusesWithoutAllocatingOrChanging)
{
    GPtr<GASArrayObject> a = Ints({1, 2});
    EXPECT_EQ(a->GetMaxLength(), GASArrayObject::DefaultMaxLength);
    const struct {
        const char* Member;
        GASValue Value;
    } writes[] = {
        {"length", GASValue(2147483647)},
        {"length", GASValue(16777217)},
    };
    for (const auto& w : writes) {
        Log->Lines.clear();
        Set(a.GetPtr(), w.Member, w.Value);
        EXPECT_LE(a->GetCapacity(), 8u) << w.Member << "=" << Text(w.Value);
        EXPECT_EQ(Shape(a.GetPtr()), "1,2") << w.Member;
        EXPECT_EQ(LogCount("array length"), 1) << w.Member << "=" << Text(w.Value);
    }
    // Elements at and past the cap are kept apart, one entry each: no slot
    // is allocated and nothing is refused. The length is a signed 32-bit
    // number that a store at or past it makes index + 1, wrapped: index
    // 2^31 - 1 gives -2^31 and drops the elements in slots, and a name past
    // the int range counts modulo 2^32.
    const struct {
        const char* Member;
        int Length;
        const char* Shape;
    } elements[] = {
        {"16777216", 16777217, "1,2"},
        {"2147483646", 2147483647, "1,2"},
        {"2147483647", INT32_MIN, ""},
        {"4294967296", 1, ""},  // a member by its name, index 0 to the length
    };
    for (const auto& e : elements) {
        Log->Lines.clear();
        Set(a.GetPtr(), e.Member, GASValue(7));
        EXPECT_LE(a->GetCapacity(), 8u) << e.Member;
        EXPECT_EQ(Shape(a.GetPtr()), e.Shape) << e.Member;
        EXPECT_EQ(Text(Get(a.GetPtr(), e.Member)), "7") << e.Member;
        EXPECT_EQ(Text(Get(a.GetPtr(), "length")), std::to_string(e.Length)) << e.Member;
        EXPECT_EQ(LogCount("array length"), 0) << e.Member;
    }
    EXPECT_EQ(Text(Get(a.GetPtr(), "2147483647")), "7");
    // A length write drops what was kept apart.
    Set(a.GetPtr(), "length", GASValue(2));
    EXPECT_EQ(Text(Get(a.GetPtr(), "length")), "2");
    EXPECT_TRUE(Get(a.GetPtr(), "16777216").IsUndefined());
    // A length past 2^31 does not wrap to a small one: it converts to -2^31
    // and empties the array.
    Set(a.GetPtr(), "length", GASValue(4294967296.0 + 5));
    EXPECT_EQ(a->GetElementCount(), 0);
    a = Ints({1, 2});

    // The constructor's length, and growth by methods, on a small cap.
    Log->Lines.clear();
    GPtr<GASObject> big = New({GASValue(1 << 30)});
    EXPECT_EQ(static_cast<GASArrayObject*>(big.GetPtr())->GetElementCount(), 0);
    EXPECT_EQ(LogCount("array length"), 1);

    a->SetMaxLength(4);
    EXPECT_EQ(Text(Method(a.GetPtr(), "push", {GASValue(3), GASValue(4), GASValue(5)})), "4");
    EXPECT_EQ(Text(Method(a.GetPtr(), "unshift", {GASValue(0)})), "4");
    EXPECT_TRUE(Method(a.GetPtr(), "splice", {GASValue(0), GASValue(0), GASValue(9)}).IsObject());
    EXPECT_EQ(Shape(a.GetPtr()), "1,2,3,4");
    EXPECT_FALSE(a->Resize(5));
    EXPECT_TRUE(a->Resize(4));
    // Exactly at the cap is allowed.
    a->SetMaxLength(1000);
    EXPECT_TRUE(a->Resize(1000));
    EXPECT_EQ(a->GetElementCount(), 1000);
    EXPECT_LE(a->GetCapacity(), 1000u);
}

TEST_F(ArrayClassTest, SlotVectorGrowsByAQuarterAndShrinksBelowHalf)
{
    GPtr<GASArrayObject> a = Lit({});
    size_t reallocations = 0;
    size_t capacity = a->GetCapacity();
    for (int i = 0; i < 10000; ++i) {
        a->PushBack(GASValue(i));
        if (a->GetCapacity() != capacity) ++reallocations, capacity = a->GetCapacity();
        ASSERT_EQ(capacity % 4, 0u);
    }
    EXPECT_LT(reallocations, 40u);
    a->Resize(100);
    EXPECT_LE(a->GetCapacity(), 200u);
    a->Resize(0);
    EXPECT_EQ(a->GetCapacity(), 0u);
}

// A slot buffer of some hundred KiB keeps its values through growth,
// shrinking, regrowth, inserts and removals.
TEST_F(ArrayClassTest, LargeSlotBuffersKeepTheirValuesAcrossEveryResize)
{
    GPtr<GASArrayObject> a = Lit({});
    std::vector<int> model;
    auto check = [&](const char* step) {
        ASSERT_EQ(a->GetElementCount(), int(model.size())) << step;
        for (size_t i = 0; i < model.size(); ++i) {
            const GASValue* v = a->ElementAt(int(i));
            const int want = model[i];
            if (want < 0)
                ASSERT_EQ(v, nullptr) << step << " " << i;
            else
                ASSERT_TRUE(v && v->ToNumber(Env()) == want) << step << " " << i;
        }
    };
    auto push = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int value = int(model.size());
            a->PushBack(GASValue(value));
            model.push_back(value);
        }
    };
    push(70000);
    check("grown");
    a->RemoveElements(10, 20000);
    model.erase(model.begin() + 10, model.begin() + 20010);
    check("removed while large");
    ASSERT_TRUE(a->InsertEmpty(5, 30000));
    model.insert(model.begin() + 5, 30000, -1);
    check("holes inserted while large");
    a->Resize(1000);
    model.resize(1000);
    EXPECT_LE(a->GetCapacity(), 2000u);
    check("shrunk to small");
    push(90000);
    check("regrown");
    a->Resize(0);
    EXPECT_EQ(a->GetCapacity(), 0u);
    EXPECT_EQ(a->GetValueCapacity(), 0u);
}

TEST_F(ArrayClassTest, SelfContainingArrayStopsAtTheRecursionLimit)
{
    GPtr<GASArrayObject> a = Ints({1});
    Method(a.GetPtr(), "push", {GASValue(a.GetPtr())});
    Log->Lines.clear();
    EXPECT_EQ(Text(Method(a.GetPtr(), "toString")), ArrayRepeat("1,", 254));
    EXPECT_EQ(LogCount("256 levels of recursion is reached"), 1);
    // The conversion through the value module opens the same guard.
    Log->Lines.clear();
    EXPECT_EQ(Text(GASValue(a.GetPtr())), ArrayRepeat("1,", 254));
    EXPECT_EQ(LogCount("256 levels of recursion is reached"), 1);
    EXPECT_EQ(a->GetRecursionDepth(), 0);
    // Break the cycle for the collector-free teardown.
    a->Resize(0);
}

TEST_F(ArrayClassTest, DoublySelfContainingArrayConvertsInBoundedWork)
{
    GPtr<GASArrayObject> a = Lit({});
    Method(a.GetPtr(), "push", {GASValue(a.GetPtr()), GASValue(a.GetPtr())});
    for (const char* name : {"toString", "join"}) {
        Log->Lines.clear();
        EXPECT_EQ(Text(Method(a.GetPtr(), name)), "") << name;
        EXPECT_EQ(LogCount("element conversions"), 1) << name;
        EXPECT_EQ(a->GetRecursionDepth(), 0);
    }
    // The budget is per outermost conversion: a fresh one works again.
    GPtr<GASArrayObject> b = Ints({1, 2});
    EXPECT_EQ(Text(Method(b.GetPtr(), "toString")), "1,2");
    a->Resize(0);
}

TEST_F(ArrayClassTest, ReservedValueCellsTakeTheStoresThatFollow)
{
    GPtr<GASArrayObject> a = Ints({1, 2, 3});
    a->ReserveValues(100);
    const size_t reserved = a->GetValueCapacity();
    EXPECT_GE(reserved, 103u);
    // The first block's untouched cells and the new block hold them all.
    for (int i = 4; i <= 103; ++i) ASSERT_TRUE(a->PushBack(GASValue(i)));
    EXPECT_EQ(a->GetValueCapacity(), reserved);
    // Freed cells count as room: nothing more is allocated for them.
    a->RemoveElements(0, 50);
    a->ReserveValues(50);
    EXPECT_EQ(a->GetValueCapacity(), reserved);
    for (int i = 104; i < 154; ++i) ASSERT_TRUE(a->PushBack(GASValue(i)));
    EXPECT_EQ(a->GetValueCapacity(), reserved);
    ASSERT_EQ(a->GetElementCount(), 103);
    for (int i = 0; i < 103; ++i) ASSERT_EQ(Text(*a->ElementAt(i)), std::to_string(51 + i)) << i;
}

TEST_F(ArrayClassTest, StringStoresActAsTheValueStoresOfTheSameString)
{
    // Over a value, into a hole, at the ends and outside them: each store
    // made both ways, the value path the reference.
    const GASString text = N("piece");
    const int before = text.GetNode()->RefCount;
    {
        GPtr<GASArrayObject> byString = Ints({1, 2, 3}), byValue = Ints({1, 2, 3});
        ASSERT_TRUE(byString->Resize(6));
        ASSERT_TRUE(byValue->Resize(6));
        for (const int index : {0, 2, 3, 5, -1, 6, 3}) {
            SCOPED_TRACE(index);
            byString->SetElement(index, text);
            byValue->SetElement(index, GASValue(text));
            EXPECT_EQ(Shape(byString.GetPtr()), Shape(byValue.GetPtr()));
            EXPECT_EQ(byString->GetElementCount(), 6);
        }
        EXPECT_EQ(Shape(byString.GetPtr()), "piece,2,piece,piece,_,piece");
        EXPECT_EQ(text.GetNode()->RefCount, before + 8) << "one reference a stored element";
    }
    EXPECT_EQ(text.GetNode()->RefCount, before) << "every reference goes with the arrays";
}

TEST_F(ArrayClassTest, RandomOperationsMatchAVectorModel)
{
    std::mt19937 rng(20261214);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int run = 0; run < 40; ++run) {
        GPtr<GASArrayObject> a = Lit({});
        std::vector<ArrayModelSlot> model;
        // An empty array answers the last "length" a script stored.
        int storedLength = 0;
        int next = 0;
        size_t peakValues = 0;
        for (int step = 0; step < 150; ++step) {
            const int n = int(model.size());
            const int op = pick(0, 9);
            std::string what;
            // Positions the way slice and splice read them: negative from
            // the end, then clamped.
            auto clampPos = [&](int p) { return std::clamp(p < 0 ? p + n : p, 0, n); };
            switch (op) {
            case 0: {
                const int k = pick(0, 3);
                std::vector<GASValue> args;
                for (int i = 0; i < k; ++i) args.emplace_back(next), model.push_back(next++);
                EXPECT_EQ(Text(Method(a.GetPtr(), "push", args)), std::to_string(model.size()));
                what = "push";
                break;
            }
            case 1: {
                const GASValue r = Method(a.GetPtr(), "pop");
                const std::string want = model.empty() ? "undefined" : ArrayModelText(model.back());
                if (!model.empty()) model.pop_back();
                EXPECT_EQ(Text(r), want);
                what = "pop";
                break;
            }
            case 2: {
                const GASValue r = Method(a.GetPtr(), "shift");
                const std::string want = model.empty() ? "undefined" : ArrayModelText(model.front());
                if (!model.empty()) model.erase(model.begin());
                EXPECT_EQ(Text(r), want);
                what = "shift";
                break;
            }
            case 3: {
                const int k = pick(0, 3);
                std::vector<GASValue> args;
                std::vector<ArrayModelSlot> front;
                for (int i = 0; i < k; ++i) args.emplace_back(next), front.push_back(next++);
                model.insert(model.begin(), front.begin(), front.end());
                if (k > 0) ArrayModelFill(model, 0, model.size());
                EXPECT_EQ(Text(Method(a.GetPtr(), "unshift", args)), std::to_string(model.size()));
                what = "unshift";
                break;
            }
            case 4: {
                const int s = pick(-n - 2, n + 2), d = pick(-1, n + 1), k = pick(0, 3);
                std::vector<GASValue> args{GASValue(s), GASValue(d)};
                std::vector<ArrayModelSlot> items;
                for (int i = 0; i < k; ++i) args.emplace_back(next), items.push_back(next++);
                if (d < 0) {
                    // A negative count leaves the array as it is.
                    EXPECT_EQ(ShapeOf(Method(a.GetPtr(), "splice", args)), "<undefined>");
                    what = "splice";
                    break;
                }
                const int start = clampPos(s), del = std::clamp(d, 0, n - start);
                const std::vector<ArrayModelSlot> removed(model.begin() + start, model.begin() + start + del);
                model.erase(model.begin() + start, model.begin() + start + del);
                model.insert(model.begin() + start, items.begin(), items.end());
                EXPECT_EQ(ShapeOf(Method(a.GetPtr(), "splice", args)), "[" + ArrayModelShape(removed) + "]");
                what = "splice";
                break;
            }
            case 5: {
                const int s = pick(-n - 2, n + 2), e = pick(-n - 2, n + 2);
                const int start = clampPos(s), end = clampPos(e);
                const std::vector<ArrayModelSlot> part =
                    start < end ? std::vector<ArrayModelSlot>(model.begin() + start, model.begin() + end)
                                : std::vector<ArrayModelSlot>();
                EXPECT_EQ(ShapeOf(Method(a.GetPtr(), "slice", {GASValue(s), GASValue(e)})),
                          "[" + ArrayModelShape(part) + "]");
                what = "slice";
                break;
            }
            case 6:
                std::reverse(model.begin(), model.end());
                // Every pair is rewritten; only a middle element stays as it was.
                ArrayModelFill(model, 0, model.size() / 2);
                ArrayModelFill(model, model.size() - model.size() / 2, model.size());
                Method(a.GetPtr(), "reverse");
                what = "reverse";
                break;
            case 7: {
                const int len = pick(0, n + 4);
                model.resize(size_t(len));
                storedLength = len;
                Set(a.GetPtr(), "length", GASValue(len));
                what = "length";
                break;
            }
            case 8: {
                const int i = pick(0, n + 4);
                if (size_t(i) >= model.size()) model.resize(size_t(i) + 1);
                model[size_t(i)] = next;
                Set(a.GetPtr(), std::to_string(i).c_str(), GASValue(next++));
                what = "store";
                break;
            }
            case 9: {
                GPtr<GASArrayObject> other = Lit({});
                std::vector<ArrayModelSlot> tail;
                for (int i = pick(0, 3); i > 0; --i) {
                    if (pick(0, 3) == 0) {
                        other->PushBack();
                        tail.push_back(std::nullopt);
                    } else {
                        other->PushBack(GASValue(next));
                        tail.push_back(next++);
                    }
                }
                std::vector<ArrayModelSlot> joined = model;
                joined.insert(joined.end(), tail.begin(), tail.end());
                EXPECT_EQ(ShapeOf(Method(a.GetPtr(), "concat", {GASValue(other.GetPtr())})),
                          "[" + ArrayModelShape(joined) + "]");
                what = "concat";
                break;
            }
            }
            ASSERT_EQ(Shape(a.GetPtr()), ArrayModelShape(model)) << "run " << run << " step " << step << " " << what;
            ASSERT_EQ(Text(Get(a.GetPtr(), "length")), std::to_string(model.empty() ? storedLength : model.size()));
            // The value cells: freed cells are reused, so the blocks never
            // hold more than twice the most values alive since the array
            // last held none, and all go once it holds none.
            size_t values = 0;
            for (const ArrayModelSlot& slot : model) values += slot ? 1 : 0;
            peakValues = values == 0 ? 0 : std::max(peakValues, values);
            if (values == 0)
                ASSERT_EQ(a->GetValueCapacity(), 0u) << "run " << run << " step " << step << " " << what;
            else
                ASSERT_LE(a->GetValueCapacity(), std::max<size_t>(8, 2 * peakValues))
                    << "run " << run << " step " << step << " " << what;
        }
    }
}

TEST_F(ArrayClassTest, InterpreterBuildersFillTheClassTable)
{
    ASSERT_NE(Table.DeclareArray, nullptr);
    ASSERT_NE(Table.CreateArguments, nullptr);
    GASEnvironment* env = Env();
    env->Push(GASValue(3));
    env->Push(GASValue(2));
    env->Push(GASValue(1));
    GPtr<GASObject> literal = GPtr<GASObject>::Adopt(Table.DeclareArray(env, 2));
    EXPECT_EQ(ShapeOf(GASValue(literal.GetPtr())), "[1,2]");
    GPtr<GASObject> args = GPtr<GASObject>::Adopt(Table.CreateArguments(env, 3, env->GetTopIndex()));
    EXPECT_EQ(ShapeOf(GASValue(args.GetPtr())), "[1,2,3]");
    env->Drop(3);
}

TEST_F(ArrayClassTest, CollectorFreesArraysHeldOnlyByEachOther)
{
    GASRefCountCollector::Stats first;
    Collector->Collect(&first);
    {
        GPtr<GASArrayObject> a = Ints({1});
        GPtr<GASArrayObject> b = Ints({2});
        GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new (GC->GetHeap()) GASObject(Env()));
        a->PushBack(GASValue(b.GetPtr()));
        a->PushBack(GASValue(a.GetPtr()));
        b->PushBack(GASValue(a.GetPtr()));
        b->PushBack(GASValue(plain.GetPtr()));
        b->PushBack();  // a hole among the children
    }
    GASRefCountCollector::Stats stats;
    Collector->Collect(&stats);
    EXPECT_EQ(stats.ObjectsFreed, 3u);

    // An array still held keeps what it holds.
    GPtr<GASArrayObject> kept = Ints({});
    {
        GPtr<GASArrayObject> child = Ints({3});
        child->PushBack(GASValue(child.GetPtr()));
        kept->PushBack(GASValue(child.GetPtr()));
    }
    Collector->Collect(&stats);
    ASSERT_EQ(kept->GetElementCount(), 1);
    EXPECT_EQ(Text(*kept->ElementAt(0)), "3," + ArrayRepeat("3,", 253));
    kept->Resize(0);
    Collector->Collect(&stats);
}

// Growth refused by the running script's budget changes nothing and logs no
// length line; growth it can pay for costs the slots added at two an action;
// the host's growth is free.
TEST_F(ArrayClassTest, SlotsAddedWhileAScriptRunsArePaidOrRefusedUnchanged)
{
    GASExecutionGuard& guard = GC->GetExecutionGuard();
    GPtr<GASArrayObject> big = Ints({});
    ASSERT_TRUE(big->Resize(1000));
    struct Growth {
        const char* What;
        std::function<bool(GASArrayObject*)> Grow;
    };
    const Growth growths[] = {
        {"Resize", [](GASArrayObject* a) { return a->Resize(1000); }},
        {"length store", [&](GASArrayObject* a) { return Set(a, "length", GASValue(1000)); }},
        {"index store", [&](GASArrayObject* a) { return Set(a, "999", GASValue(1)); }},
        {"SetElementSafe", [](GASArrayObject* a) { return a->SetElementSafe(999, GASValue(1)); }},
        {"InsertEmpty", [](GASArrayObject* a) { return a->InsertEmpty(1, 1000); }},
        {"ReservePieces", [](GASArrayObject* a) { return a->ReservePieces(1000); }},
        {"Concat",
         [&](GASArrayObject* a) { return a->Concat(Env(), GASValue(static_cast<GASObject*>(big.GetPtr()))); }},
        {"MakeDeepCopyFrom", [&](GASArrayObject* a) { return a->MakeDeepCopyFrom(*big); }},
    };
    for (const Growth& g : growths) {
        SCOPED_TRACE(g.What);
        Log->Lines.clear();
        GPtr<GASArrayObject> a = Ints({1, 2});
        const size_t capacity = a->GetCapacity();
        guard.Budget = 100;
        guard.ActionsLeft = 100;
        guard.Exhausted = false;
        guard.Depth = 1;
        const bool grown = g.Grow(a.GetPtr());
        guard.Depth = 0;
        EXPECT_FALSE(grown);
        EXPECT_EQ(Shape(a.GetPtr()), "1,2");
        EXPECT_EQ(a->GetCapacity(), capacity);
        // Spent, with one action left for the loop to stop at.
        EXPECT_EQ(guard.Exhausted, GASExecutionGuard::Exhausted_ByMemory);
        EXPECT_EQ(guard.ActionsLeft, 1u);
        EXPECT_EQ(LogCount("array length"), 0);
    }
    // Paid: the slots allocated, 12 bytes each (the value's pointer and its
    // member order), 16 bytes an action.
    GPtr<GASArrayObject> a = Ints({1, 2});
    const size_t capacity = a->GetCapacity();
    guard.ActionsLeft = 100;
    guard.Exhausted = false;
    guard.Depth = 1;
    EXPECT_TRUE(a->Resize(100));
    guard.Depth = 0;
    EXPECT_EQ(a->GetElementCount(), 100);
    EXPECT_EQ(guard.ActionsLeft, 100 - (a->GetCapacity() - capacity) * (sizeof(void*) + sizeof(uint32_t)) / 16);
    EXPECT_FALSE(guard.Exhausted);
    // Shrinking is free, and so is the host's growth while no script runs.
    const uint64_t left = guard.ActionsLeft;
    guard.Depth = 1;
    EXPECT_TRUE(a->Resize(0));
    guard.Depth = 0;
    EXPECT_EQ(guard.ActionsLeft, left);
    guard.Budget = 2;
    EXPECT_TRUE(a->Resize(100000));
    EXPECT_EQ(a->GetElementCount(), 100000);
    guard.Budget = GASExecutionGuard::DefaultBudget;
}

// Loops that keep growing arrays stop with the budget's line once, having
// made no more slots than the budget pays for (two an action); an array the
// budget can pay for is made as before, and the next outermost execution
// has a fresh budget.
TEST_F(ArrayClassTest, ScriptLoopsGrowingArraysStopAtTheActionBudget)
{
    constexpr uint64_t budget = 10000;
    const std::string spent = "Error: script made more string bytes and array slots than its budget of " +
                              std::to_string(budget) + " actions allows; it is stopped\n";
    auto join = [](std::initializer_list<std::vector<uint8_t>> items) {
        std::vector<uint8_t> all;
        for (const auto& item : items) all.insert(all.end(), item.begin(), item.end());
        return all;
    };
    auto i32 = [](int n) {
        return std::vector<uint8_t>{7, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    };
    // r3: _global, whose Array the loops make with new.
    const std::vector<uint8_t> r1 = {4, 1}, r2 = {4, 2}, r3 = {4, 3};
    // r1.push(value on the stack)
    const ActionBytes keep = ActionBytes().PushItems(join({i32(1), r1})).Push({"push"}).CallMethod().Op(GASAction::Pop);
    // r2 = r2 * 2
    const ActionBytes doubleR2 = ActionBytes().PushItems(join({r2, i32(2)})).Op(GASAction::Multiply).Record(GASAction::StoreRegister, {2}).Op(GASAction::Pop);
    // What the loops copy or split, made by the host (free).
    GPtr<GASArrayObject> source = Ints({});
    source->Resize(1000);
    const std::string commas(999, ',');

    struct Case {
        const char* What;
        std::vector<int> Start;  // r1
        GASValue R2;
        ActionBytes Step;
    };
    const Case cases[] = {
        {"new Array(1000) kept",
         {},
         GASValue(),
         ActionBytes().PushItems(join({i32(1000), i32(1), r3})).Push({"Array"}).NewMethod().Append(keep)},
        {"a store at a doubling index",
         {},
         GASValue(16),
         ActionBytes().PushItems(join({r1, r2, i32(1)})).Op(GASAction::SetMember).Append(doubleR2)},
        {"a doubling length",
         {},
         GASValue(16),
         ActionBytes().PushItems(r1).Push({"length"}).PushItems(r2).Op(GASAction::SetMember).Append(doubleR2)},
        {"concat doubling",
         {1, 2, 3, 4},
         GASValue(),
         ActionBytes().PushItems(join({r1, i32(1), r1})).Push({"concat"}).CallMethod().Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop)},
        {"slices kept",
         {},
         GASValue(source.GetPtr()),
         ActionBytes().PushItems(join({i32(0), r2})).Push({"slice"}).CallMethod().Append(keep)},
        {"splits kept",
         {},
         GASValue(N(commas.c_str())),
         ActionBytes().Push({","}).PushItems(join({i32(1), r2})).Push({"split"}).CallMethod().Append(keep)},
    };
    GASEnvironment* env = Env();
    env->GlobalRegisters[3] = GASValue(GC->GetGlobal());
    auto run = [&](const ActionBytes& code, std::vector<std::string>* traced) {
        Log->Lines.clear();
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));
        data->SetBytes(code.Bytes.data(), unsigned(code.Bytes.size()));
        GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env->GetSC(), data.GetPtr()));
        buffer->Execute(env);
        std::vector<std::string> errors;
        for (const RecordingLog::Line& line : Log->Lines) {
            if (line.Type == GMvLog::Log_ScriptMessage) traced->push_back(line.Text);
            if (line.Type == GMvLog::Log_ScriptError) errors.push_back(line.Text);
        }
        return errors;
    };
    // The slots of an array and of the arrays it holds.
    auto slotsHeld = [&](GASArrayObject* a) {
        size_t slots = a->GetCapacity();
        for (int i = 0; i < a->GetElementCount(); ++i) {
            const GASValue* v = a->ElementAt(i);
            GASObject* o = v && v->IsObject() ? v->ToObject(env) : nullptr;
            if (o && o->GetObjectType() == GASObjectInterface::Object_Array)
                slots += static_cast<GASArrayObject*>(o)->GetCapacity();
        }
        return slots;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GC->GetExecutionGuard().Budget = budget;
        GPtr<GASArrayObject> start = Ints(c.Start);
        env->GlobalRegisters[1] = GASValue(start.GetPtr());
        env->GlobalRegisters[2] = c.R2;
        ActionBytes loop = c.Step;
        loop.PushItems(r1).Push({"length"}).Op(GASAction::GetMember).Trace();
        std::vector<std::string> lengths;
        EXPECT_EQ(run(loop.Jump(-(loop.Size() + 5)), &lengths), std::vector<std::string>{spent});
        EXPECT_GE(lengths.size(), 2u);
        GASObject* kept = env->GlobalRegisters[1].ToObject(env);
        ASSERT_TRUE(kept && kept->GetObjectType() == GASObjectInterface::Object_Array);
        const size_t slots = slotsHeld(static_cast<GASArrayObject*>(kept));
        EXPECT_LE(slots, budget * 2);
        EXPECT_GT(slots, budget * 2 / 8);
        env->GlobalRegisters[1].SetUndefined();
        env->GlobalRegisters[2].SetUndefined();

        // trace(new _global.Array(5000).length): under the budget, paid from a
        // fresh one.
        std::vector<std::string> made;
        const ActionBytes newArray = ActionBytes()
                                         .PushItems(join({i32(5000), i32(1), r3}))
                                         .Push({"Array"})
                                         .NewMethod()
                                         .Push({"length"})
                                         .Op(GASAction::GetMember);
        EXPECT_TRUE(run(ActionBytes(newArray).Trace(), &made).empty());
        EXPECT_EQ(made, std::vector<std::string>{"5000\n"});
    }
    GC->GetExecutionGuard().Budget = 0;
}
