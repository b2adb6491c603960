// The global functions on _global: trace and its cut, number parsing
// against the C library, the URL escapes against a Python percent codec,
// the HTML entity escapes, ASSetPropFlags by SWF version, ASnative's mouse
// buttons and ifFrameLoaded, and the class table rows they fill.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/movie/input_queue.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/url_escape.h"
#include "tests/movieplayer/globals/globals_fixture.h"

// A timeline of a fixed length of which only the first frames are loaded.
class GlobalsLoadingTimeline : public GMvTimelineDef {
public:
    GlobalsLoadingTimeline(unsigned frames, unsigned loaded) : Frames(frames), Loaded(loaded) {}
    unsigned GetFrameCount() const override { return Frames; }
    Frame GetPlaylist(unsigned) const override { return Frame(); }
    bool GetInitActions(Frame*, unsigned) const override { return false; }
    bool GetLabeledFrame(const char*, unsigned*, bool) const override { return false; }
    unsigned GetLoadingFrame() const override { return Loaded; }
    unsigned Frames;
    unsigned Loaded;
};

namespace {

// strtol's answer for parseInt, kept whole past 32 bits: NaN when nothing
// was read; -1 in *skip when strtol overflowed or the value is past 2^53
// (a double's exact integers), which the caller leaves out.
double GlobalsStrtolReference(const std::string& text, int base, bool* skip)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, base);
    *skip = errno == ERANGE || v > (1L << 53) || v < -(1L << 53);
    if (end == text.c_str()) return std::numeric_limits<double>::quiet_NaN();
    return double(v);
}

// The escape of each byte and of all 256 in order, as Python wrote them.
struct GlobalsEscapeFixture {
    std::vector<std::string> PerByte;
    std::string All;
};

GlobalsEscapeFixture LoadEscapeFixture()
{
    GlobalsEscapeFixture f;
    std::ifstream in(std::string(DRASK_FIXTURES_DIR) + "/script/escape_bytes.txt");
    std::string key, text;
    while (in >> key >> text) {
        if (key == "all")
            f.All = text;
        else
            f.PerByte.push_back(text);
    }
    return f;
}

}  // namespace

class GlobalFunctionsTest : public GlobalsTest {
protected:
    GPtr<GASObject> NewObject() { return GPtr<GASObject>::Adopt(new (GC->GetHeap()) GASObject(Env())); }
    // A function written here, held by the test.
    GASFunctionObject* HostFunction(std::function<void(const GASFnCall&)> body)
    {
        auto f = GPtr<GASFunctionObject>::Adopt(new GASHostFunctionObject(std::move(body), GC->GetCollector()));
        Functions.push_back(f);
        return f.GetPtr();
    }
    uint8_t Flags(GASObject* obj, const char* name)
    {
        GASMember m;
        EXPECT_TRUE(obj->FindMember(Env()->GetSC(), N(name), &m)) << name;
        return m.GetMemberFlags();
    }
    // An object with members a, b, c (no flags) and h (every flag).
    GPtr<GASObject> FlagsObject()
    {
        GPtr<GASObject> o = NewObject();
        GASStringContext* sc = Env()->GetSC();
        for (const char* name : {"a", "b", "c"}) o->SetMemberRaw(sc, N(name), GASValue(1));
        o->SetMemberRaw(sc, N("h"), GASValue(2), GASPropFlags(7));
        return o;
    }
    std::string FlagsOf(GASObject* o)
    {
        std::string s;
        for (const char* name : {"a", "b", "c", "h"}) s += std::to_string(Flags(o, name));
        return s;
    }
    void TearDown() override
    {
        Functions.clear();
        Sprites.clear();
        // Definitions come from the global heap, which goes with the fixture.
        Timelines.clear();
        GlobalsTest::TearDown();
    }
    GMvSprite* LoadingSprite(unsigned frames, unsigned loaded)
    {
        Timelines.push_back(std::make_unique<GlobalsLoadingTimeline>(frames, loaded));
        auto s = GPtr<GMvSprite>::Adopt(new GMvSprite(Timelines.back().get(), nullptr, MovieRoot(), nullptr, 1));
        Sprites.push_back(s);
        return s.GetPtr();
    }

    std::vector<GPtr<GASFunctionObject>> Functions;
    std::vector<std::unique_ptr<GlobalsLoadingTimeline>> Timelines;
    std::vector<GPtr<GMvSprite>> Sprites;
};

// The table and _global

TEST_F(GlobalFunctionsTest, FillsEveryRowButTheTimersAndHidesThemOnGlobal)
{
    const std::vector<std::string> timers = {"setInterval", "clearInterval", "setTimeout", "clearTimeout"};
    unsigned rows = 0;
    for (const GASNameFunction* row = Table.GetGlobalFunctions(); row->Name; ++row, ++rows) {
        const bool timer = std::find(timers.begin(), timers.end(), row->Name) != timers.end();
        EXPECT_EQ(row->Function == nullptr, timer) << row->Name;
        if (!timer) {
            EXPECT_NE(Global(row->Name), nullptr) << row->Name;
        }
    }
    EXPECT_EQ(rows, 21u);
    for (const std::string& shown : Shown(GC->GetGlobal())) EXPECT_EQ(shown, "") << "enumerable: " << shown;

    // A movie's own script world gets them too.
    GASObject* movieGlobal = MovieRoot()->GetGlobalContext()->GetGlobal();
    GASValue trace;
    GASStringContext sc(MovieRoot()->GetGlobalContext(), 8);
    ASSERT_TRUE(movieGlobal->GetMemberRaw(&sc, sc.CreateString("trace"), &trace));
    auto* native = dynamic_cast<GASCFunctionObject*>(trace.ToFunction(nullptr).Function);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetFunction(), &GAS_GlobalTrace);
}

TEST_F(GlobalFunctionsTest, ThePlayersTableCarriesTheClassesAndTheFunctions)
{
    const GASScriptClassTable& table = GMvPlayerClassTable();
    EXPECT_EQ(&table, &GMvPlayerClassTable());
    auto root = GPtr<GMvMovieRoot>::Adopt(new (Heap) GMvMovieRoot(Heap, &table));
    GASGlobalContext* gc = root->GetGlobalContext();
    GASStringContext sc(gc, 8);
    GASValue v;
    ASSERT_TRUE(gc->GetGlobal()->GetMemberRaw(&sc, sc.CreateString("escape"), &v));
    auto* escape = dynamic_cast<GASCFunctionObject*>(v.ToFunction(nullptr).Function);
    ASSERT_NE(escape, nullptr);
    EXPECT_EQ(escape->GetFunction(), &GAS_GlobalEscape);
    // Math is the real object, not a placeholder without members.
    ASSERT_TRUE(gc->GetGlobal()->GetMemberRaw(&sc, sc.CreateString("Math"), &v));
    GASObject* math = v.ToObject(nullptr);
    ASSERT_NE(math, nullptr);
    EXPECT_TRUE(math->GetMemberRaw(&sc, sc.CreateString("abs"), &v));
}

// Trace

TEST_F(GlobalFunctionsTest, TraceCutsLongTextsAndTurnsCarriageReturnsIntoLineFeeds)
{
    std::string long3000;
    for (int i = 0; i < 3000; ++i) long3000 += char('a' + i % 26);
    const struct {
        std::string In;
        std::string Logged;
    } cases[] = {
        {long3000, long3000.substr(0, 1999) + " ...<truncated>\n"},
        {long3000.substr(0, 1999), long3000.substr(0, 1999) + "\n"},
        {long3000.substr(0, 2000), long3000.substr(0, 1999) + " ...<truncated>\n"},
        {"a\rb\r\nc", "a\nb\n\nc\n"},
        {"", "\n"},
    };
    for (const auto& c : cases) {
        CallGlobal("trace", {S(c.In)});
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.Logged}) << c.In.size();
    }
    CallGlobal("trace", {GASValue(2.5)});
    CallGlobal("trace", {});
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"2.5\n", "undefined\n"}));
    // The interpreter's trace action takes the same path.
    GASTraceText(Env(), N("x\ry"));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"x\ny\n"});
}

TEST_F(GlobalFunctionsTest, TraceOfAnObjectLogsItsToStringResultCutLikeAnyText)
{
    std::string answer = "short\rone";
    GASObject* seenThis = nullptr;
    GPtr<GASObject> o = NewObject();
    o->SetMemberRaw(Env()->GetSC(), N("toString"), GASValue(GASFunctionRef(HostFunction([&](const GASFnCall& fn) {
                        seenThis = static_cast<GASObject*>(fn.ThisPtr);
                        fn.Result->SetString(fn.Env->GetSC()->CreateString(answer.data(), unsigned(answer.size())));
                    }))));
    CallGlobal("trace", {GASValue(o.GetPtr())});
    EXPECT_EQ(seenThis, o.GetPtr());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"short\none\n"});
    answer = std::string(2500, 'q');
    CallGlobal("trace", {GASValue(o.GetPtr())});
    std::string cut(1999, 'q');
    cut += " ...<truncated>\n";
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{cut});
    // Without a toString of its own an object goes by Object.prototype's.
    CallGlobal("trace", {GASValue(NewObject().GetPtr())});
    const auto lines = TakeMessages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[object Object]\n");
}

// Numbers

TEST_F(GlobalFunctionsTest, ParseIntFollowsTheLeadingZeroRulesAndKeepsNumbersPast32Bits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* Text;
        int Radix;  // 0: one argument
        double Expected;
    } cases[] = {
        {"0x1A", 0, 26},   {"0X1a", 0, 26},  {"1A", 16, 26},    {"010", 0, 8},      {"012", 0, 10},
        {"09", 0, 9},      {"0", 0, 0},      {"12abc", 0, 12},  {"abc", 0, nan},    {"", 0, nan},
        {"0x", 0, nan},    {"zz", 8, nan},   {"7", 1, nan},     {"7", 37, nan},     {"z", 36, 35},
        {"  -42", 0, -42}, {"+17", 10, 17},  {"99999999999", 0, 99999999999.0},     {"-99999999999", 0, -99999999999.0},
        {"0x1A", 16, 26},  {"101", 2, 5},    {"-0", 0, 0},      {"-010", 0, -8},    {"0x", 16, nan},
    };
    for (const auto& c : cases) {
        std::vector<GASValue> args{S(c.Text)};
        if (c.Radix) args.emplace_back(c.Radix);
        const GASValue v = CallGlobal("parseInt", args);
        if (std::isnan(c.Expected)) {
            EXPECT_TRUE(v.IsNumber() && std::isnan(v.ToNumber(Env()))) << c.Text << " radix " << c.Radix;
        } else {
            EXPECT_EQ(v.ToNumber(Env()), c.Expected) << c.Text << " radix " << c.Radix;
        }
    }
    EXPECT_TRUE(CallGlobal("parseInt", {}).IsUndefined());
}

TEST_F(GlobalFunctionsTest, ParseIntWithARadixAgreesWithStrtol)
{
    std::mt19937 rng(2031);
    const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCXYZ +-.x \t";
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int length = int(rng() % 16);
        for (int k = 0; k < length; ++k) text += alphabet[rng() % (sizeof(alphabet) - 1)];
        const int radix = 2 + int(rng() % 35);
        // A "0x" after blanks and a sign follows the prefix rules, not strtol's.
        size_t digit = text.find_first_not_of(" \t");
        if (digit != std::string::npos && (text[digit] == '-' || text[digit] == '+')) ++digit;
        if (digit < text.size() && digit + 1 < text.size() && text[digit] == '0' &&
            (text[digit + 1] == 'x' || text[digit + 1] == 'X'))
            continue;
        bool skip = false;
        const double expected = GlobalsStrtolReference(text, radix, &skip);
        if (skip) continue;
        const double got = CallGlobal("parseInt", {S(text), GASValue(radix)}).ToNumber(Env());
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << "'" << text << "' radix " << radix;
        else
            EXPECT_EQ(got, expected) << "'" << text << "' radix " << radix;
    }
}

TEST_F(GlobalFunctionsTest, ParseFloatAgreesWithStrtod)
{
    const char* texts[] = {"3.5e2xyz", " -1.25", "abc", "", "inf", "-Infinity", "nan", "0x1p3", ".5",
                           "1e400",    "-0",     "1,5", "  +7.", "1e-400", "e5", "0x", "12abc"};
    for (const char* text : texts) {
        char* end = nullptr;
        const double ref = std::strtod(text, &end);
        const double got = CallGlobal("parseFloat", {S(text)}).ToNumber(Env());
        if (end == text || std::isnan(ref)) {
            EXPECT_TRUE(std::isnan(got)) << text;
        } else {
            EXPECT_EQ(got, ref) << text;
            EXPECT_EQ(std::signbit(got), std::signbit(ref)) << text;
        }
    }
    EXPECT_EQ(CallGlobal("parseFloat", {S("3.5e2xyz")}).ToNumber(Env()), 350);
    EXPECT_TRUE(CallGlobal("parseFloat", {}).IsUndefined());
}

TEST_F(GlobalFunctionsTest, IsNaNAndIsFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        GASValue Arg;
        bool NaN, Finite;
    } cases[] = {
        {GASValue(1.5), false, true}, {GASValue(inf), false, false}, {GASValue(-inf), false, false},
        {GASValue(std::nan("")), true, false}, {S("12"), false, true}, {S("x"), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallGlobal("isNaN", {c.Arg}).ToBool(Env()), c.NaN) << Text(c.Arg);
        EXPECT_EQ(CallGlobal("isFinite", {c.Arg}).ToBool(Env()), c.Finite) << Text(c.Arg);
    }
    EXPECT_TRUE(CallGlobal("isNaN", {}).ToBool(Env()));
    EXPECT_FALSE(CallGlobal("isFinite", {}).ToBool(Env()));
}

// Escapes

TEST_F(GlobalFunctionsTest, EscapeOfEveryByteMatchesThePythonCodec)
{
    const GlobalsEscapeFixture fixture = LoadEscapeFixture();
    ASSERT_EQ(fixture.PerByte.size(), 256u);
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += char(b);
        EXPECT_EQ(Text(CallGlobal("escape", {S(std::string(1, char(b)))})), fixture.PerByte[size_t(b)]) << b;
    }
    EXPECT_EQ(Text(CallGlobal("escape", {S(all)})), fixture.All);
    const GASValue back = CallGlobal("unescape", {S(fixture.All)});
    EXPECT_EQ(Bytes(back.ToString(Env())), all);

    // Long texts cross the output chunks; the reference is the per-byte table.
    std::mt19937 rng(77);
    std::string text, expected;
    for (int i = 0; i < 3000; ++i) {
        const unsigned char b = static_cast<unsigned char>(rng() % 256);
        text += char(b);
        expected += fixture.PerByte[b];
    }
    EXPECT_EQ(Text(CallGlobal("escape", {S(text)})), expected);
    EXPECT_EQ(Bytes(CallGlobal("unescape", {S(expected)}).ToString(Env())), text);
}

TEST_F(GlobalFunctionsTest, EscapePathKeepsPathMarks)
{
    GString out;
    const char text[] = "a./:\\b %";
    GASUrlEscape::EscapePath(text, unsigned(std::strlen(text)), &out);
    EXPECT_STREQ(out.ToCStr(), "a./:\\b%20%25");
}

TEST_F(GlobalFunctionsTest, UnescapeDecodesOnlyHexPairsAndNeverReadsPastTheEnd)
{
    const struct {
        std::string In, Out;
    } cases[] = {
        {"%41%62", "Ab"},   {"%zz", ""},         {"%4a", "J"},        {"%4A%4a", "JJ"},      {"%!!", ""},
        {"%0/x", "x"},      {"%g1", ""},         {"ab%", "ab"},       {"ab%4", "ab"},        {"%", ""},
        {"%%41", "1"},      {"a+b c", "a+b c"},  {"%00z", std::string(1, '\0') + "z"}, {"%FF", "\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bytes(CallGlobal("unescape", {S(c.In)}).ToString(Env())), c.Out) << c.In;
        // Straight over a buffer of exactly the text's bytes.
        std::vector<char> exact(c.In.begin(), c.In.end());
        GString out;
        GASUrlEscape::Unescape(exact.data(), unsigned(exact.size()), &out);
        EXPECT_EQ(std::string(out.ToCStr(), out.GetSize()), c.Out) << c.In;
    }
}

TEST_F(GlobalFunctionsTest, EscapesAreUndefinedUnlessGivenExactlyOneArgument)
{
    for (const char* name : {"escape", "unescape", "escapeSpecialHTML", "unescapeSpecialHTML"}) {
        EXPECT_TRUE(CallGlobal(name, {}).IsUndefined()) << name;
        EXPECT_TRUE(CallGlobal(name, {S("a b"), S("c")}).IsUndefined()) << name;
        EXPECT_TRUE(CallGlobal(name, {S("a")}).IsString()) << name;
    }
}

TEST_F(GlobalFunctionsTest, HtmlEscapesRoundTrip)
{
    const struct {
        const char* Text;
        const char* Escaped;
    } cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"&amp; stays &amp;", "&amp;amp; stays &amp;amp;"},
        {"\xC3\xA9<\xE2\x82\xAC>", "\xC3\xA9&lt;\xE2\x82\xAC&gt;"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        const GASValue escaped = CallGlobal("escapeSpecialHTML", {S(c.Text)});
        EXPECT_EQ(Text(escaped), c.Escaped);
        EXPECT_EQ(Text(CallGlobal("unescapeSpecialHTML", {escaped})), c.Text);
    }
    EXPECT_EQ(Text(CallGlobal("unescapeSpecialHTML", {S("&unknown; &lt &gt;")})), "&unknown; &lt >");
}

// Property flags

TEST_F(GlobalFunctionsTest, ASSetPropFlagsWithoutNamesDependsOnTheVersionsClearRule)
{
    GPtr<GASObject> o6 = FlagsObject();
    CallGlobalIn(Env(6), "ASSetPropFlags", {GASValue(o6.GetPtr()), GASValue::Null(), GASValue(1)});
    EXPECT_EQ(FlagsOf(o6.GetPtr()), "1117");  // hidden, the rest kept
    GPtr<GASObject> o5 = FlagsObject();
    CallGlobalIn(Env(5), "ASSetPropFlags", {GASValue(o5.GetPtr()), GASValue::Null(), GASValue(1)});
    EXPECT_EQ(FlagsOf(o5.GetPtr()), "1111");  // not-deletable and read-only go too
    GPtr<GASObject> o = FlagsObject();
    CallGlobalIn(Env(5), "ASSetPropFlags", {GASValue(o.GetPtr()), GASValue::Null(), GASValue(0), GASValue(6)});
    EXPECT_EQ(FlagsOf(o.GetPtr()), "0001");  // the fourth argument rules
}

TEST_F(GlobalFunctionsTest, ASSetPropFlagsByNameLists)
{
    GPtr<GASObject> o = FlagsObject();
    CallGlobal("ASSetPropFlags", {GASValue(o.GetPtr()), S("a,c,zz"), GASValue(4), GASValue(0)});
    EXPECT_EQ(FlagsOf(o.GetPtr()), "4047");
    EXPECT_FALSE(o->HasMember(Env()->GetSC(), N("zz"), false));

    auto names = GPtr<GASArrayObject>::Adopt(new (GC->GetHeap()) GASArrayObject(Env()));
    names->PushBack(S("b"));
    names->Resize(3);  // holes are skipped
    names->SetElement(2, S("h"));
    CallGlobal("ASSetPropFlags", {GASValue(o.GetPtr()), GASValue(names.GetPtr()), GASValue(2), GASValue(7)});
    EXPECT_EQ(FlagsOf(o.GetPtr()), "4242");
}

TEST_F(GlobalFunctionsTest, ASSetPropFlagsIgnoresUnusableArgumentsAndReadsMissingOnesAsUndefined)
{
    GPtr<GASObject> o = FlagsObject();
    const std::vector<std::vector<GASValue>> calls = {
        {},
        {GASValue(o.GetPtr())},
        {GASValue(o.GetPtr()), GASValue(), GASValue(1)},
        {GASValue(o.GetPtr()), GASValue(3), GASValue(1)},
        {GASValue(o.GetPtr()), GASValue(true), GASValue(1)},
        {GASValue(o.GetPtr()), GASValue(NewObject().GetPtr()), GASValue(1)},
        {GASValue(o.GetPtr()), GASValue::Null()},  // set reads as 0, SWF 8 clears nothing
        {S("a"), S("a"), GASValue(1)},
    };
    for (const auto& args : calls) {
        CallGlobal("ASSetPropFlags", args);
        EXPECT_EQ(FlagsOf(o.GetPtr()), "0007") << args.size();
    }
}

// Native functions

TEST_F(GlobalFunctionsTest, ASnativeMouseButtonsFollowTheFirstMouse)
{
    GASEnvironment* env = Env(8, MovieRoot());
    const GASValue native = CallGlobalIn(env, "ASnative", {GASValue(800), GASValue(2)});
    GASFunctionObject* buttons = native.ToFunction(env).Function;
    ASSERT_NE(buttons, nullptr);
    auto press = [&](uint16_t mask, bool release) {
        GMvInputEventsQueue::QueueEntry e;
        e.Mouse.Buttons = mask;
        e.Mouse.Flags = release ? GMvInputEventsQueue::Flag_MouseUp : 0;
        MovieRoot()->GetMouseStateRecord(0)->UpdateState(e);
    };
    EXPECT_FALSE(CallIn(env, buttons, nullptr, {GASValue(1)}).ToBool(env));
    press(1, false);
    EXPECT_TRUE(CallIn(env, buttons, nullptr, {GASValue(1)}).ToBool(env));
    EXPECT_TRUE(CallIn(env, buttons, nullptr, {GASValue(0)}).ToBool(env));
    EXPECT_FALSE(CallIn(env, buttons, nullptr, {GASValue(3)}).ToBool(env));
    EXPECT_TRUE(CallIn(env, buttons, nullptr, {}).IsUndefined());
    press(1, true);
    EXPECT_FALSE(CallIn(env, buttons, nullptr, {GASValue(1)}).ToBool(env));

    EXPECT_TRUE(CallGlobalIn(env, "ASnative", {GASValue(800), GASValue(3)}).IsUndefined());
    EXPECT_TRUE(CallGlobalIn(env, "ASnative", {GASValue(800)}).IsUndefined());
    EXPECT_TRUE(CallGlobalIn(env, "ASnative", {S("800"), S("2")}).IsFunction());
    // Without a movie no button is down.
    EXPECT_FALSE(CallIn(Env(), buttons, nullptr, {GASValue(1)}).ToBool(Env()));
}

TEST_F(GlobalFunctionsTest, IfFrameLoadedCountsLoadedFramesFromZero)
{
    GMvSprite* sprite = LoadingSprite(5, 3);
    const struct {
        GASValue Frame;
        bool Loaded;
    } cases[] = {{GASValue(0), true}, {GASValue(2), true}, {GASValue(3), false},
                 {GASValue(4), false}, {S("2"), true}, {GASValue(-1), true}};
    GASEnvironment targeted(GC.get(), MovieRoot(), sprite, Log.GetPtr(), 8);
    for (const auto& c : cases) {
        EXPECT_EQ(CallGlobalIn(Env(), "ifFrameLoaded", {c.Frame}, sprite).ToBool(Env()), c.Loaded) << Text(c.Frame);
        EXPECT_EQ(CallGlobalIn(&targeted, "ifFrameLoaded", {c.Frame}).ToBool(&targeted), c.Loaded) << Text(c.Frame);
    }
    // A this that is no sprite, or neither this nor target: false.
    GPtr<GASObject> plain = NewObject();
    const GASValue notSprite = CallGlobalIn(&targeted, "ifFrameLoaded", {GASValue(0)}, plain.GetPtr());
    EXPECT_TRUE(notSprite.GetType() == GASValue::BOOLEAN && !notSprite.ToBool(Env()));
    const GASValue noTarget = CallGlobal("ifFrameLoaded", {GASValue(0)});
    EXPECT_TRUE(noTarget.GetType() == GASValue::BOOLEAN && !noTarget.ToBool(Env()));
    EXPECT_TRUE(CallGlobalIn(&targeted, "ifFrameLoaded", {}).IsUndefined());
}

TEST_F(GlobalFunctionsTest, UpdateAfterEventLeavesTheResult)
{
    EXPECT_TRUE(CallGlobal("updateAfterEvent", {GASValue(1)}).IsUndefined());
}
