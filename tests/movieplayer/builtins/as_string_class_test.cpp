// The String class: 300 seeded ASCII and UTF-8 texts against Python's str,
// the edge cases of positions, lengths and separators, the constructor and
// fromCharCode, localeCompare behind the extensions switch, the this check,
// texts with bytes that are not UTF-8, and the budget that strings made by
// concat and join are paid from.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/builtins/as_string_class.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_action_buffer.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"
#include "tests/movieplayer/script/action_bytes.h"

namespace {

struct StringPythonCase {
    const char* Text;
    const char* Search;
    const char* Separator;
    int I, J;
    int Length;
    int CodeAt;  // -1: NaN
    const char* CharAt;
    int IndexOf, LastIndexOf;
    const char* Split;  // elements joined by |
    const char* Substr;
    const char* Substring;
    const char* Slice;
    const char* Upper;
    const char* Lower;
};

const StringPythonCase StringPythonCases[] = {
#include "tests/movieplayer/builtins/string_method_cases.inc"
};

// The characters the decoder reads from bytes, up to a zero byte.
std::vector<uint32_t> StringCodePoints(const std::string& bytes)
{
    std::vector<uint32_t> codes;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (uint32_t c = GUTF8Util::DecodeNextCharBounded(&p, end)) codes.push_back(c);
    return codes;
}

// Brute-force searches over characters.
int StringBruteIndexOf(const std::vector<uint32_t>& s, const std::vector<uint32_t>& t, int from)
{
    for (int i = std::max(from, 0); i + int(t.size()) <= int(s.size()); ++i)
        if (std::equal(t.begin(), t.end(), s.begin() + i)) return i;
    return -1;
}
int StringBruteLastIndexOf(const std::vector<uint32_t>& s, const std::vector<uint32_t>& t, int last)
{
    for (int i = std::min(last, int(s.size()) - int(t.size())); i >= 0; --i)
        if (std::equal(t.begin(), t.end(), s.begin() + i)) return i;
    return -1;
}
std::vector<std::vector<uint32_t>> StringBruteSplit(const std::vector<uint32_t>& s, const std::vector<uint32_t>& sep)
{
    std::vector<std::vector<uint32_t>> pieces;
    size_t piece = 0;
    for (size_t i = 0; i + sep.size() <= s.size();) {
        if (std::equal(sep.begin(), sep.end(), s.begin() + long(i))) {
            pieces.emplace_back(s.begin() + long(piece), s.begin() + long(i));
            i = piece = i + sep.size();
        } else {
            ++i;
        }
    }
    pieces.emplace_back(s.begin() + long(piece), s.end());
    return pieces;
}

class StringClassTest : public BuiltinClassTest {
protected:
    GASFunctionObject* Ctor() { return Global("String"); }
    GASObject* Proto() { return GC->GetPrototype(GASBuiltin_String); }
    // new String(text), as the new operator makes it.
    GPtr<GASObject> Make(const std::string& text)
    {
        GASFunctionObject* ctor = Ctor();
        GPtr<GASObject> obj = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
        Call(ctor, obj.GetPtr(), {GASValue(Env()->GetSC()->CreateString(text.data(), unsigned(text.size())))});
        return obj;
    }
    GASValue Method(GASObjectInterface* self, const char* name, std::vector<GASValue> args = {})
    {
        return Call(Member(Proto(), name), self, std::move(args));
    }
    GASValue On(const std::string& text, const char* name, std::vector<GASValue> args = {})
    {
        GPtr<GASObject> s = Make(text);
        return Method(s.GetPtr(), name, std::move(args));
    }
    std::string TextOf(const GASValue& v) { return v.IsString() ? Bytes(v.ToString(Env())) : "<" + Text(v) + ">"; }
    // An array result's elements joined by |.
    std::string Pieces(const GASValue& v)
    {
        GASObject* o = v.ToObject(Env());
        if (!o || o->GetObjectType() != GASObjectInterface::Object_Array) return "<not an array>";
        auto* a = static_cast<GASArrayObject*>(o);
        std::string s;
        for (int i = 0; i < a->GetElementCount(); ++i) {
            if (i) s += "|";
            s += a->ElementAt(i) ? Bytes(a->ElementAt(i)->ToString(Env())) : "<hole>";
        }
        return s;
    }
    GASValue Str(const char* text) { return GASValue(N(text)); }
    GASValue Int(int i) { return GASValue(i); }
};

TEST_F(StringClassTest, SeededTextsAgreeWithPythonStr)
{
    int checked = 0;
    for (const StringPythonCase& c : StringPythonCases) {
        SCOPED_TRACE(std::string("text \"") + c.Text + "\" i=" + std::to_string(c.I) + " j=" + std::to_string(c.J));
        GPtr<GASObject> s = Make(c.Text);
        GASObject* self = s.GetPtr();
        // Python counts characters; scripts count 16-bit units, which
        // differ for a character past U+FFFF (a lead byte of 0xF0 or more):
        // such texts check only what does not count positions in units.
        const bool unitsDiffer = std::any_of(c.Text, c.Text + std::strlen(c.Text),
                                             [](char b) { return static_cast<unsigned char>(b) >= 0xF0; });
        if (!unitsDiffer) {
            GASValue length;
            ASSERT_TRUE(self->GetMemberRaw(Env()->GetSC(), N("length"), &length));
            EXPECT_EQ(length.ToNumber(Env()), c.Length);
            const double code = Method(self, "charCodeAt", {Int(c.I)}).ToNumber(Env());
            if (c.CodeAt < 0)
                EXPECT_TRUE(std::isnan(code));
            else
                EXPECT_EQ(code, c.CodeAt);
            EXPECT_EQ(TextOf(Method(self, "charAt", {Int(c.I)})), c.CharAt);
            EXPECT_EQ(TextOf(Method(self, "substr", {Int(c.I), Int(c.J)})), c.Substr);
            EXPECT_EQ(TextOf(Method(self, "substring", {Int(c.I), Int(c.J)})), c.Substring);
            EXPECT_EQ(TextOf(Method(self, "slice", {Int(c.I), Int(c.J)})), c.Slice);
        }
        EXPECT_EQ(Method(self, "indexOf", {Str(c.Search), Int(c.I)}).ToNumber(Env()), c.IndexOf) << c.Search;
        EXPECT_EQ(Method(self, "lastIndexOf", {Str(c.Search), Int(c.I)}).ToNumber(Env()), c.LastIndexOf) << c.Search;
        EXPECT_EQ(Pieces(Method(self, "split", {Str(c.Separator)})), c.Split) << c.Separator;
        EXPECT_EQ(TextOf(Method(self, "toUpperCase")), c.Upper);
        EXPECT_EQ(TextOf(Method(self, "toLowerCase")), c.Lower);
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

TEST_F(StringClassTest, PositionsLengthsAndSeparatorsAtTheirEdges)
{
    const struct {
        const char* Text;
        const char* Method;
        std::vector<GASValue> Args;
        const char* Result;  // text, or <number> for other results
    } cases[] = {
        {"abc", "charAt", {Int(1)}, "b"},
        {"abc", "charAt", {Int(3)}, ""},
        {"abc", "charAt", {Int(-1)}, ""},
        {"abc", "charAt", {}, ""},
        {"abc", "charCodeAt", {Int(3)}, "<NaN>"},
        {"abc", "charCodeAt", {}, "<97>"},
        {"h\xC3\xA9llo", "charCodeAt", {Int(1)}, "<233>"},
        {"abc", "indexOf", {Str(""), Int(5)}, "<0>"},
        {"abc", "indexOf", {}, "<-1>"},
        {"abc", "lastIndexOf", {Str(""), Int(1)}, "<3>"},
        {"abc", "lastIndexOf", {}, "<-1>"},
        {"a,b,c", "indexOf", {Str(",")}, "<1>"},
        {"a,b,c", "lastIndexOf", {Str(",")}, "<3>"},
        {"a,b,c", "lastIndexOf", {Str(","), Int(2)}, "<1>"},
        {"abc", "substring", {Int(5), Int(1)}, ""},
        {"abc", "substring", {Int(2), Int(0)}, "ab"},
        {"abc", "substring", {Int(1)}, "bc"},
        {"abc", "substring", {Int(1), Int(-1)}, "a"},
        {"abcd", "substr", {Int(-2)}, "cd"},
        {"abcd", "substr", {Int(1), Int(-5)}, ""},
        {"abcd", "substr", {Int(1), GASValue(INFINITY)}, ""},
        // Out of the 32-bit range reads as -2^31: a start before the text.
        {"abcd", "substr", {GASValue(1e12)}, "abcd"},
        {"abcd", "slice", {Int(-3), Int(-1)}, "bc"},
        {"abcd", "slice", {Int(2), Int(1)}, ""},
        {"abcd", "slice", {Int(-10), Int(2)}, "abcd"},
        {"abcd", "slice", {}, "abcd"},
        {"abcd", "slice", {GASValue(-1e300), GASValue(1e300)}, ""},
        {"a,b,", "split", {Str(",")}, "[a|b|]"},
        {"a,b,", "split", {Str(","), Int(1)}, "[a]"},
        {"a,b,", "split", {Str(","), Int(0)}, "[]"},
        {"a,b,", "split", {Str(","), Int(-3)}, "[]"},
        {"", "split", {Str(",")}, "[]"},
        {"a,b", "split", {}, "[a,b]"},
        {"abc", "split", {Str(""), Int(2)}, "[a|b]"},
        {"h\xC3\xA9", "split", {Str("")}, "[h|\xC3\xA9]"},
        {"a\xE2\x82\xAC\xE2\x82\xAC" "b", "split", {Str("\xE2\x82\xAC")}, "[a||b]"},
        {"aaa", "split", {Str("aa")}, "[|a]"},
        {",a,,b", "split", {Str(","), Int(3)}, "[|a|]"},
        {"x,x,x", "split", {Str(","), Int(9)}, "[x|x|x]"},
        {"a;b", "split", {Str(",")}, "[a;b]"},
        {"abc", "concat", {Str("d"), Int(1), GASValue(true)}, "abcd1true"},
        {"abc", "toString", {}, "abc"},
        {"abc", "valueOf", {}, "abc"},
    };
    for (const auto& c : cases) {
        const GASValue r = On(c.Text, c.Method, c.Args);
        std::string got;
        if (r.IsString())
            got = Bytes(r.ToString(Env()));
        else if (r.IsObject())
            got = "[" + Pieces(r) + "]";
        else
            got = "<" + Text(r) + ">";
        // The empty array and the empty text differ only by the brackets.
        if (std::string(c.Result) == "[]" && got == "[]") continue;
        EXPECT_EQ(got, c.Result) << c.Text << "." << c.Method;
    }
    // An empty text split at a separator gives one empty element.
    GASValue r = On("", "split", {Str(",")});
    ASSERT_TRUE(r.IsObject());
    auto* a = static_cast<GASArrayObject*>(r.ToObject(Env()));
    ASSERT_EQ(a->GetElementCount(), 1);
    EXPECT_EQ(Text(*a->ElementAt(0)), "");
    // A zero limit leaves no element.
    r = On("a,b,", "split", {Str(","), Int(0)});
    EXPECT_EQ(static_cast<GASArrayObject*>(r.ToObject(Env()))->GetElementCount(), 0);
}

TEST_F(StringClassTest, LengthIsComputedUnlessAScriptStoredOne)
{
    GPtr<GASObject> s = Make("h\xC3\xA9llo");
    GASValue v;
    ASSERT_TRUE(s->GetMemberRaw(Env()->GetSC(), N("length"), &v));
    EXPECT_EQ(v.ToNumber(Env()), 5);
    // The name compares without case below version 7.
    ASSERT_TRUE(s->GetMemberRaw(Env(6)->GetSC(), N("LENGTH"), &v));
    EXPECT_EQ(v.ToNumber(Env()), 5);
    s->SetMember(Env(), N("length"), GASValue(7));
    ASSERT_TRUE(s->GetMemberRaw(Env()->GetSC(), N("length"), &v));
    EXPECT_EQ(v.ToNumber(Env()), 7);

    GASObject* proto = Proto();
    ASSERT_NE(proto, nullptr);
    ASSERT_TRUE(proto->GetMemberRaw(Env()->GetSC(), N("length"), &v));
    EXPECT_EQ(v.ToNumber(Env()), 13);
    EXPECT_EQ(TextOf(Method(proto, "toString")), "[type Object]");
    EXPECT_TRUE(Shown(proto).empty());

    // An object inheriting from a String object reads the String's length.
    GPtr<GASObject> heir = GPtr<GASObject>::Adopt(new GASObject(Env()));
    heir->Set__proto__(Env()->GetSC(), Make("abc").GetPtr());
    ASSERT_TRUE(heir->GetMember(Env(), N("length"), &v));
    EXPECT_EQ(v.ToNumber(Env()), 3);
}

TEST_F(StringClassTest, ConstructorConvertsOrStoresAndChecksThis)
{
    GASFunctionObject* ctor = Ctor();
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(TextOf(Call(ctor, nullptr, {Int(12)})), "12");
    EXPECT_EQ(TextOf(Call(ctor, nullptr, {})), "");
    EXPECT_EQ(TextOf(Call(ctor, Proto(), {GASValue(true)})), "true");
    EXPECT_EQ(Bytes(static_cast<GASStringObject*>(Proto())->GetString()), "[type Object]");

    GPtr<GASObject> made = GPtr<GASObject>::Adopt(ctor->CreateNewObject(Env()));
    EXPECT_EQ(made->Get__proto__(), Proto());
    const GASValue r = Call(ctor, made.GetPtr(), {Int(5)});
    EXPECT_EQ(r.GetType(), GASValue::INTEGER);
    EXPECT_STREQ(made->GetTextValue(Env()), "5");
    // A stored text ends at its first zero byte.
    Call(ctor, made.GetPtr(), {GASValue(Env()->GetSC()->CreateString("ab\0cd", 5))});
    EXPECT_EQ(Bytes(static_cast<GASStringObject*>(made.GetPtr())->GetString()), "ab");
    Call(ctor, made.GetPtr(), {});
    EXPECT_STREQ(made->GetTextValue(Env()), "");

    // Methods on anything but a String object log and leave the result alone.
    GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
    for (const char* name : {"charAt", "indexOf", "split", "substr", "toString", "toUpperCase"}) {
        Log->Lines.clear();
        EXPECT_TRUE(Method(plain.GetPtr(), name, {Int(0)}).IsUndefined()) << name;
        ASSERT_EQ(Log->Lines.size(), 1u) << name;
        EXPECT_EQ(Log->Lines[0].Text, "Error: Null or invalid 'this' is used for a method of String class.\n");
    }
    EXPECT_TRUE(Method(nullptr, "valueOf").IsUndefined());
}

TEST_F(StringClassTest, FromCharCodeEncodesEachCodeInUtf8)
{
    GASFunctionObject* ctor = Ctor();
    GASFunctionObject* from = Member(ctor, "fromCharCode");
    ASSERT_NE(from, nullptr);
    GASMember m;
    ASSERT_TRUE(ctor->FindMember(Env()->GetSC(), N("fromCharCode"), &m));
    EXPECT_EQ(m.Flags.GetFlags(), 7);
    const struct {
        std::vector<GASValue> Args;
        std::string Bytes;
    } cases[] = {
        {{Int(72), Int(105)}, "Hi"},
        // Each code is its low 16 bits; a surrogate pair is one character.
        {{Int(-1)}, "\xEF\xBF\xBF"},
        {{}, ""},
        {{GASValue(65.9)}, "A"},
        {{Int(0xE9), Int(0x20AC), Int(0xD834), Int(0xDD1E)}, "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {{Int(0x1D11E)}, "\xED\x84\x9E"},
        {{GASValue(4294967296.0 + 66)}, "B"},
        {{GASValue(double(0x80000000u))}, std::string("\0", 1)},
        {{GASValue(NAN), Str("x"), GASValue()}, ""},
        {{Int(97), Int(0), Int(98)}, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        const GASValue r = Call(from, ctor, c.Args);
        ASSERT_TRUE(r.IsString());
        EXPECT_EQ(Bytes(r.ToString(Env())), c.Bytes);
    }
}

TEST_F(StringClassTest, LocaleCompareAnswersOnlyWithTheExtensionsSwitchOn)
{
    GPtr<GASObject> s = Make("abc");
    EXPECT_TRUE(Method(s.GetPtr(), "localeCompare", {Str("abd")}).IsUndefined());
    GC->GetGlobal()->SetMember(Env(), N("gmvExtensions"), GASValue(false));
    EXPECT_TRUE(Method(s.GetPtr(), "localeCompare", {Str("abd")}).IsUndefined());
    // The switch is tested before this: no error logged while it is off.
    Log->Lines.clear();
    EXPECT_TRUE(Method(nullptr, "localeCompare", {Str("abd")}).IsUndefined());
    EXPECT_TRUE(Log->Lines.empty());

    GC->GetGlobal()->SetMember(Env(), N("gmvExtensions"), GASValue(true));
    const struct {
        const char* Text;
        std::vector<GASValue> Args;
        int Sign;  // 2: undefined
    } cases[] = {
        {"abc", {Str("abd")}, -1},
        {"abc", {Str("abc")}, 0},
        {"abd", {Str("abc")}, 1},
        {"ABC", {Str("abc")}, -1},
        {"ABC", {Str("abc"), GASValue(true)}, 0},
        {"ABC", {Str("abc"), GASValue(false)}, -1},
        // The whole other text counts, not as many bytes as it has characters.
        {"\xC3\xA9\xC3\xA9", {Str("\xC3\xA9\xC3\xA9")}, 0},
        {"\xC3\xA9\xC3\xA9", {Str("\xC3\xA9\xC3\xA9x")}, -1},
        {"abc", {}, 2},
    };
    for (const auto& c : cases) {
        const GASValue r = On(c.Text, "localeCompare", c.Args);
        if (c.Sign == 2) {
            EXPECT_TRUE(r.IsUndefined()) << c.Text;
            continue;
        }
        ASSERT_TRUE(r.IsNumber()) << c.Text;
        const double d = r.ToNumber(Env());
        EXPECT_EQ((d > 0) - (d < 0), c.Sign) << c.Text;
    }
}

TEST_F(StringClassTest, BytesThatAreNotUtf8StayInBounds)
{
    // A lone continuation byte, a cut sequence at the end, a five-byte lead.
    const std::string texts[] = {"a\x80" "b,c", "ab,\xE2\x82", "\xFF,\xF8\x88", std::string("a,\0,b", 5)};
    for (const std::string& t : texts) {
        GPtr<GASObject> s = Make(t);
        GASValue length;
        ASSERT_TRUE(s->GetMemberRaw(Env()->GetSC(), N("length"), &length));
        const int n = int(length.ToNumber(Env()));
        EXPECT_LE(n, int(t.size()));
        for (int i = -1; i <= n; ++i) {
            const double code = Method(s.GetPtr(), "charCodeAt", {Int(i)}).ToNumber(Env());
            if (i < 0 || i >= n)
                EXPECT_TRUE(std::isnan(code));
            else
                EXPECT_TRUE(code > 0 && code <= 0xFFFD) << i;
            Method(s.GetPtr(), "substring", {Int(i), Int(n + 3)});
            Method(s.GetPtr(), "lastIndexOf", {Str("\xE2\x82\xAC"), Int(i)});
        }
        EXPECT_NE(Pieces(Method(s.GetPtr(), "split", {Str(",")})), "<not an array>");
        EXPECT_NE(Pieces(Method(s.GetPtr(), "split", {Str("\xE2\x82\xAC")})), "<not an array>");
        EXPECT_NE(Pieces(Method(s.GetPtr(), "split", {Str("")})), "<not an array>");
        EXPECT_EQ(Method(s.GetPtr(), "indexOf", {Str("\xC3\xA9")}).ToNumber(Env()), -1);
    }
    EXPECT_EQ(Pieces(On("a\x80" "b,c", "split", {Str(",")})), "a\x80" "b|c");
    EXPECT_EQ(Method(Make("\xFF" "b").GetPtr(), "charCodeAt", {Int(0)}).ToNumber(Env()), 0xFFFD);
}

TEST_F(StringClassTest, SubstringCoreIsTheStringsOwnRule)
{
    const struct {
        const char* Text;
        int Start, Length;
        const char* Result;
    } cases[] = {
        {"h\xC3\xA9llo", 1, 2, "\xC3\xA9l"}, {"hello", 0, 0, ""},      {"hello", -3, 2, "he"},
        {"hello", 5, 1, ""},                  {"hello", 3, -1, "lo"},   {"hello", 3, 100, "lo"},
        {"hello", 2, 2147483647, "llo"},      {"", 0, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(GASStringProto::StringSubstring(N(c.Text), c.Start, c.Length)), c.Result) << c.Text << c.Start;
    // Split for callers with their own separator text.
    GPtr<GASArrayObject> parts = GASStringProto::StringSplit(Env(), N("a b  c"), " ", 100);
    ASSERT_NE(parts.GetPtr(), nullptr);
    EXPECT_EQ(parts->GetElementCount(), 4);
    parts = GASStringProto::StringSplit(Env(), N("abc"), nullptr, 0);
    ASSERT_EQ(parts->GetElementCount(), 1);
    EXPECT_EQ(Text(*parts->ElementAt(0)), "abc");
    EXPECT_EQ(Bytes(GASStringProto::CreateStringFromCStr(Env()->GetSC(), "abc", nullptr)), "abc");
    const char* t = "abc";
    EXPECT_EQ(Bytes(GASStringProto::CreateStringFromCStr(Env()->GetSC(), t + 2, t + 1)), "");
}

// Texts of many pieces, split in groups: every piece in order, none lost
// at a group's edge or at the limit, against a plain view split.
TEST_F(StringClassTest, SplitOfManyPiecesMatchesAViewSplit)
{
    std::mt19937 rng(23);
    const struct {
        int Pieces;
        const char* Sep;
        int Limit;  // -1: none
    } cases[] = {
        {1, ",", -1},   {23, ",", -1},  {24, ",", -1},   {25, ",", -1},   {64, ",", -1},
        {65, ",", -1},  {300, ",", -1}, {300, "::", -1}, {300, ",", 0},   {300, ",", 1},
        {300, ",", 63}, {300, ",", 64}, {300, ",", 65},  {300, ",", 299}, {129, "::", 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pieces) + " pieces at \"" + c.Sep + "\" limit " + std::to_string(c.Limit));
        std::vector<std::string> pieces;
        std::string text;
        for (int i = 0; i < c.Pieces; ++i) {
            // Empty, repeated, long and once-only pieces.
            const unsigned kind = rng() % 4;
            pieces.push_back(kind == 0   ? ""
                             : kind == 1 ? std::to_string(rng() % 9)
                             : kind == 2 ? std::string(12 + rng() % 9, 'q') + std::to_string(i)
                                         : "p" + std::to_string(i));
            if (i) text += c.Sep;
            text += pieces.back();
        }
        if (c.Limit >= 0) pieces.resize(std::min<size_t>(pieces.size(), size_t(c.Limit)));
        GPtr<GASObject> self = Make(text.c_str());
        const GASValue parts = c.Limit >= 0 ? Method(self.GetPtr(), "split", {Str(c.Sep), Int(c.Limit)})
                                            : Method(self.GetPtr(), "split", {Str(c.Sep)});
        auto* a = static_cast<GASArrayObject*>(parts.ToObject(Env()));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(size_t(a->GetElementCount()), pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_NE(a->ElementAt(int(i)), nullptr) << i;
            EXPECT_EQ(Bytes(a->ElementAt(int(i))->ToString(Env())), pieces[i]) << i;
        }
    }
}

TEST_F(StringClassTest, RandomBytesSearchAndSplitLikeABruteForceScanOfCharacters)
{
    // Bytes that make valid, cut and stray sequences; separators of ASCII
    // (found by a byte search) and of other characters (decoded), including
    // one that decodes to the replacement character.
    const char alphabet[] = {'a', ',', 'b', '\x80', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xFF', '\xF0'};
    const char* const searches[] = {",", "a,", ",a", "\xC3\xA9", "\xE2\x82\xAC", "\xFF", "a\xC3\xA9", "\xEF\xBF\xBD"};
    std::mt19937 rng(31);
    for (int run = 0; run < 400; ++run) {
        std::string text;
        const int size = std::uniform_int_distribution<int>(0, 14)(rng);
        for (int i = 0; i < size; ++i) text += alphabet[rng() % sizeof alphabet];
        const std::string search = searches[rng() % (sizeof searches / sizeof searches[0])];
        const int from = std::uniform_int_distribution<int>(-2, 12)(rng);
        SCOPED_TRACE("run " + std::to_string(run));
        const std::vector<uint32_t> s = StringCodePoints(text), t = StringCodePoints(search);
        GPtr<GASObject> obj = Make(text);
        EXPECT_EQ(Method(obj.GetPtr(), "indexOf", {Str(search.c_str()), Int(from)}).ToNumber(Env()),
                  StringBruteIndexOf(s, t, from));
        EXPECT_EQ(Method(obj.GetPtr(), "lastIndexOf", {Str(search.c_str()), Int(from)}).ToNumber(Env()),
                  from < 0 ? -1 : StringBruteLastIndexOf(s, t, from));
        const GASValue parts = Method(obj.GetPtr(), "split", {Str(search.c_str())});
        auto* a = static_cast<GASArrayObject*>(parts.ToObject(Env()));
        ASSERT_NE(a, nullptr);
        const auto want = StringBruteSplit(s, t);
        ASSERT_EQ(size_t(a->GetElementCount()), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(StringCodePoints(Bytes(a->ElementAt(int(i))->ToString(Env()))), want[i]) << i;
    }
}

// split keeps its pieces as places in the text until they are read: what a
// script reads must be the very interned strings an eager split made.
class StringSplitPiecesTest : public StringClassTest {
protected:
    GASObject* ArrayProto() { return GASObject::GetPrototype(GC.get(), GASBuiltin_Array); }
    GASValue ArrayMethod(GASObject* self, const char* name, std::vector<GASValue> args = {})
    {
        return Call(Member(ArrayProto(), name), self, std::move(args));
    }
    GPtr<GASArrayObject> Split(const std::string& text, const char* sep)
    {
        GPtr<GASObject> s = Make(text);
        const GASValue parts = Method(s.GetPtr(), "split", {Str(sep)});
        GASObject* o = parts.ToObject(Env());
        if (!o || o->GetObjectType() != GASObjectInterface::Object_Array) return nullptr;
        return GPtr<GASArrayObject>(static_cast<GASArrayObject*>(o));
    }
    // The same elements pushed one by one as interned strings.
    GPtr<GASArrayObject> Pushed(const std::vector<std::string>& pieces)
    {
        GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(new (GC->GetHeap()) GASArrayObject(Env()));
        for (const std::string& p : pieces)
            a->PushBack(GASValue(Env()->GetSC()->CreateString(p.data(), unsigned(p.size()))));
        return a;
    }
    // Each element: a string's node, else its type and text ("_" for a
    // hole). Reading makes every piece a string.
    std::vector<std::string> Nodes(GASArrayObject* a)
    {
        std::vector<std::string> nodes;
        for (int i = 0; i < a->GetElementCount(); ++i) {
            const GASValue* v = a->ElementAt(i);
            char node[32];
            std::snprintf(node, sizeof node, "%p", v && v->IsString() ? v->ToString(Env()).GetNode() : nullptr);
            nodes.push_back(!v ? "_" : v->IsString() ? node : std::to_string(int(v->GetType())) + ":" + Text(*v));
        }
        return nodes;
    }
    std::vector<std::string> Vocabulary(std::mt19937& rng, int count)
    {
        static const char* const words[] = {"north", "NORTH", "", "h\xC3\xA9", "a-longer-run-of-text", "7"};
        std::vector<std::string> pieces;
        for (int i = 0; i < count; ++i) pieces.push_back(rng() % 3 ? words[rng() % 6] : "once" + std::to_string(i));
        return pieces;
    }
    static std::string Joined(const std::vector<std::string>& pieces, const char* sep)
    {
        std::string text;
        for (size_t i = 0; i < pieces.size(); ++i) text += (i ? sep : "") + pieces[i];
        return text;
    }
};

TEST_F(StringSplitPiecesTest, PiecesAreTheInternedStringsOfTheirTextsAndServeAsMemberNames)
{
    GPtr<GASArrayObject> a = Split("north,NORTH,north,,h\xC3\xA9,a-longer-run-of-text", ",");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->GetElementCount(), 6);
    EXPECT_EQ(a->GetPieceCount(), 6u);
    const char* const want[] = {"north", "NORTH", "north", "", "h\xC3\xA9", "a-longer-run-of-text"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(a->ElementAt(i), nullptr);
        const GASString s = a->ElementAt(i)->ToString(Env());
        EXPECT_TRUE(s == N(want[i])) << i;
        EXPECT_EQ(s.GetHash(), N(want[i]).GetHash()) << i;
    }
    EXPECT_EQ(a->GetPieceCount(), 0u);
    EXPECT_EQ(a->ElementAt(0)->ToString(Env()).GetNode(), a->ElementAt(2)->ToString(Env()).GetNode());
    EXPECT_EQ(a->ElementAt(1)->ToString(Env()).GetLowercaseNode(), N("north").GetNode());

    // Pieces go with their slots when two arrays exchange them.
    GPtr<GASArrayObject> from = Split("x,y", ",");
    GPtr<GASArrayObject> into = Pushed({"z"});
    into->SwapSlots(*from);
    from = nullptr;
    Collector->Collect();
    ASSERT_EQ(into->GetPieceCount(), 2u);
    EXPECT_EQ(Text(ArrayMethod(into.GetPtr(), "join", {Str("+")})), "x+y");
    EXPECT_TRUE(into->ElementAt(1)->ToString(Env()) == N("y"));

    // As member names, case by version: stored under a piece, found by the
    // interned text, and the other way round.
    for (unsigned version : {6u, 8u}) {
        SCOPED_TRACE(version);
        GPtr<GASArrayObject> names = Split("north,NORTH,h\xC3\xA9", ",");
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new (GC->GetHeap()) GASObject(Env(version)));
        GASValue v;
        ASSERT_TRUE(names->GetMemberRaw(Env(version)->GetSC(), N("0"), &v));
        o->SetMember(Env(version), v.ToString(Env()), GASValue(1));
        o->SetMember(Env(version), N("h\xC3\xA9"), GASValue(2));
        GASValue got;
        EXPECT_TRUE(o->GetMember(Env(version), N("north"), &got));
        EXPECT_EQ(Text(got), "1");
        EXPECT_EQ(o->GetMember(Env(version), names->ElementAt(1)->ToString(Env()), &got), version < 7);
        ASSERT_TRUE(o->GetMember(Env(version), names->ElementAt(2)->ToString(Env()), &got));
        EXPECT_EQ(Text(got), "2");
    }
}

TEST_F(StringSplitPiecesTest, PiecesOutliveTheirStringAndLeaveNoStringBehind)
{
    GASStringManager* manager = GC->GetStringManager();
    // The names and classes that a first split makes stay.
    Split("warm,up", ",")->ElementAt(0);
    Collector->Collect();
    const unsigned before = manager->GetLiveNodeCount();
    std::mt19937 rng(31);
    const std::vector<std::string> pieces = Vocabulary(rng, 300);
    const std::string text = Joined(pieces, "::") + "::tail-only-here";
    for (int read : {-1, 0, 150, 299, 300}) {
        SCOPED_TRACE(read);
        {
            // Only the array holds the text once the String object is gone
            // and a collection has run.
            GPtr<GASArrayObject> a = Split(text, "::");
            ASSERT_TRUE(a);
            Collector->Collect();
            ASSERT_EQ(a->GetElementCount(), 301);
            if (read >= 0) {
                ASSERT_NE(a->ElementAt(read), nullptr);
                EXPECT_EQ(Text(*a->ElementAt(read)), read < 300 ? pieces[size_t(read)] : "tail-only-here");
            }
            Collector->Collect();
            if (read == 0) {
                // All of them: the text goes with the last piece, before
                // the array.
                GPtr<GASObject> again = Make(text);
                const GASStringNode* node = static_cast<GASStringObject*>(again.GetPtr())->GetString().GetNode();
                // Held by again, a (pieces left after the first group) and b.
                GPtr<GASArrayObject> b = Split(text, "::");
                EXPECT_EQ(node->RefCount, 3);
                for (int i = 0; i < 301; ++i) ASSERT_NE(a->ElementAt(i), nullptr);
                for (int i = 301; i-- > 0;) ASSERT_NE(b->ElementAt(i), nullptr);
                EXPECT_EQ(a->GetPieceCount(), 0u);
                EXPECT_EQ(b->GetPieceCount(), 0u);
                EXPECT_EQ(node->RefCount, 1);
                EXPECT_EQ(Text(ArrayMethod(a.GetPtr(), "join", {Str("::")})), text);
            }
        }
        Collector->Collect();
        EXPECT_EQ(manager->GetLiveNodeCount(), before);
    }
}

// A split array and an array of the same interned strings go through the
// same random operations; their texts agree at every step and their nodes
// wherever they are compared (which reads, and so makes, every piece).
TEST_F(StringSplitPiecesTest, SplitArraysMatchArraysOfStringsThroughRandomOperations)
{
    std::mt19937 rng(1214);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int run = 0; run < 30; ++run) {
        const std::vector<std::string> pieces = Vocabulary(rng, pick(1, 200));
        GPtr<GASArrayObject> a = Split(Joined(pieces, ","), ",");
        GPtr<GASArrayObject> b = Pushed(pieces);
        ASSERT_TRUE(a);
        for (int step = 0; step < 40; ++step) {
            const int n = a->GetElementCount();
            const int op = pick(0, 11);
            const int i = pick(0, n + 2), j = pick(-n - 2, n + 2);
            std::string what = std::to_string(op);
            std::vector<GASValue> ra, rb;
            for (GASArrayObject* x : {a.GetPtr(), b.GetPtr()}) {
                std::vector<GASValue>& r = x == a.GetPtr() ? ra : rb;
                switch (op) {
                    case 0:
                        r.push_back(ArrayMethod(x, "pop"));
                        break;
                    case 1:
                        r.push_back(ArrayMethod(x, "shift"));
                        break;
                    case 2:
                        r.push_back(ArrayMethod(x, "splice", {GASValue(j), GASValue(i % 5), Str("new")}));
                        break;
                    case 3:
                        r.push_back(ArrayMethod(x, "slice", {GASValue(j)}));
                        break;
                    case 4:
                        r.push_back(ArrayMethod(x, "reverse"));
                        break;
                    case 5: {
                        // Plain, case-insensitive, descending, numeric, indexed.
                        static const int flags[] = {0, 1, 2, 16, 8};
                        r.push_back(ArrayMethod(x, "sort", {GASValue(flags[i % 5])}));
                        break;
                    }
                    case 6:
                        r.push_back(ArrayMethod(x, "concat", {GASValue(x)}));
                        break;
                    case 7:
                        x->SetMember(Env(), N("length"), GASValue(i));
                        break;
                    case 8:
                        x->SetMember(Env(), N(std::to_string(i).c_str()), GASValue(N("stored")));
                        break;
                    case 9:
                        x->DeleteMember(Env()->GetSC(), N(std::to_string(i).c_str()));
                        break;
                    case 10: {
                        GASValue v;
                        x->GetMemberRaw(Env()->GetSC(), N(std::to_string(i).c_str()), &v);
                        r.push_back(v);
                        break;
                    }
                    case 11:
                        r.push_back(ArrayMethod(x, "unshift", {Str("front")}));
                        break;
                }
            }
            ASSERT_EQ(ra.size(), rb.size());
            for (size_t k = 0; k < ra.size(); ++k) {
                if (ra[k].IsString()) {
                    ASSERT_TRUE(rb[k].IsString()) << what;
                    EXPECT_EQ(ra[k].ToString(Env()).GetNode(), rb[k].ToString(Env()).GetNode()) << what;
                } else if (GASObject* o = ra[k].IsObject() ? ra[k].ToObject(Env()) : nullptr;
                           o && o->GetObjectType() == GASObjectInterface::Object_Array && o != a.GetPtr()) {
                    EXPECT_EQ(Nodes(static_cast<GASArrayObject*>(o)),
                              Nodes(static_cast<GASArrayObject*>(rb[k].ToObject(Env()))))
                        << what;
                } else {
                    EXPECT_EQ(Text(ra[k]), Text(rb[k])) << what;
                }
            }
            ASSERT_EQ(Text(ArrayMethod(a.GetPtr(), "join", {Str("|")})),
                      Text(ArrayMethod(b.GetPtr(), "join", {Str("|")})))
                << "run " << run << " step " << step << " op " << what;
            if (step % 10 == 9) Collector->Collect();
        }
        ASSERT_EQ(Shown(a.GetPtr()), Shown(b.GetPtr())) << "run " << run;
        ASSERT_EQ(Nodes(a.GetPtr()), Nodes(b.GetPtr())) << "run " << run;
    }
}

TEST_F(BuiltinClassTest, ConcatAndJoinPayForTheirStringsFromTheActionBudget)
{
    // r1 = r1.concat(r1) and r1 = [r1, r1].join("") for ever: each stops
    // before it makes budget * 16 bytes, with the line of the strings.
    // Reading each length walks the text and pays a 64th of it: the budget
    // is one the next doubling cannot pay while that walk still can.
    const uint64_t budget = 12000;
    struct Case {
        const char* What;
        ActionBytes Step;
    };
    const Case cases[] = {
        {"String.concat", ActionBytes().PushItems({4, 1, 7, 1, 0, 0, 0, 4, 1}).Push({"concat"}).CallMethod()},
        {"Array.join", ActionBytes()
                           .Push({""})
                           .PushItems({7, 1, 0, 0, 0, 4, 1, 4, 1, 7, 2, 0, 0, 0})
                           .Op(GASAction::InitArray)
                           .Push({"join"})
                           .CallMethod()},
    };
    GASEnvironment* env = Env();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Log->Lines.clear();
        GC->GetExecutionGuard().Budget = budget;
        env->GlobalRegisters[1] = GASValue(N("0123456789abcdef"));
        const ActionBytes code = DoublingLoop(c.Step);
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));
        data->SetBytes(code.Bytes.data(), unsigned(code.Bytes.size()));
        GPtr<GASActionBuffer> buffer = GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(env->GetSC(), data.GetPtr()));
        buffer->Execute(env);
        std::vector<double> lengths;
        std::vector<std::string> errors;
        for (const RecordingLog::Line& line : Log->Lines) {
            if (line.Type == GMvLog::Log_ScriptMessage) lengths.push_back(std::atof(line.Text.c_str()));
            if (line.Type == GMvLog::Log_ScriptError) errors.push_back(line.Text);
        }
        ASSERT_FALSE(lengths.empty());
        EXPECT_LT(lengths.size(), 20u);
        EXPECT_LT(lengths.back(), double(budget) * 16);
        EXPECT_GT(lengths.back(), double(budget) * 16 / 8);
        EXPECT_EQ(errors, std::vector<std::string>{"Error: script made more string bytes and array slots than its "
                                                   "budget of " + std::to_string(budget) +
                                                   " actions allows; it is stopped\n"});
    }
    GC->GetExecutionGuard().Budget = 0;
}

}  // namespace
