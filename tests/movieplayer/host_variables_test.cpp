// The host's variable access and calls on a running movie: level names,
// reads and writes by path, values kept for clips not placed yet (once, or
// again after a restart), array transfers in every element type, calls by
// path or alias with host values or a format, and the texts handed back to
// the host.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/loader/log.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/host_function.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

// Outside the anonymous namespace: the fixture holds them.
class HostVarsLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        if (type != Log_ScriptMessage) Lines.push_back(buffer);
    }
    std::vector<std::string> Lines;
};

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

// Frame 1 sets score = 5, obj = a plain object with a method who() that
// answers this.tag, and a function join(a, b, c); frame 2 places the clip
// "menu" and stops.
std::vector<uint8_t> HostVarsMovie()
{
    moviewriter::Writer clip;
    clip.ShowFrame();
    clip.End();
    moviewriter::Writer w;
    w.DefineSprite(1, 1, clip.Take());
    ActionWriter a;
    a.Push({PushItem::String("score"), PushItem::Int(5)});
    a.Op(GASAction::SetVariable);
    a.Push({PushItem::String("obj"), PushItem::Int(0), PushItem::String("Object")});
    a.Op(GASAction::NewObject);  // new Object()
    a.Op(GASAction::SetVariable);
    // function join(a, b, c) { return a + "," + b + "," + c; }
    const auto joinEnd = a.NewLabel();
    a.DefineFunction("join", {"a", "b", "c"}, joinEnd);
    a.PushString("a");
    a.Op(GASAction::GetVariable);
    for (const char* name : {"b", "c"}) {
        a.PushString(",");
        a.Op(GASAction::Add2);  // add
        a.PushString(name);
        a.Op(GASAction::GetVariable);
        a.Op(GASAction::Add2);
    }
    a.Op(GASAction::Return);
    a.Bind(joinEnd);
    // obj.tag = "o"; obj.who = function() { return this.tag; };
    a.Push({PushItem::String("obj")});
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::String("tag"), PushItem::String("o")});
    a.Op(GASAction::SetMember);
    a.Push({PushItem::String("obj")});
    a.Op(GASAction::GetVariable);
    a.PushString("who");
    const auto whoEnd = a.NewLabel();
    a.DefineFunction("", {}, whoEnd);
    a.PushString("this");
    a.Op(GASAction::GetVariable);
    a.PushString("tag");
    a.Op(GASAction::GetMember);
    a.Op(GASAction::Return);
    a.Bind(whoEnd);
    a.Op(GASAction::SetMember);
    a.Op(GASAction::End);
    w.DoAction(a.Finish());
    w.ShowFrame();
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 1;
    p.hasName = true;
    p.name = "menu";
    w.PlaceObject2(p);
    ActionWriter stop;
    stop.Op(GASAction::Stop);
    stop.Op(GASAction::End);
    w.DoAction(stop.Finish());
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    h.frameCount = 2;
    h.frameRate = 0x0A00;
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take());
}

}  // namespace

class HostVariables : public MovieRunnerTest<HostVarsLog> {
protected:
    void SetUp() override
    {
        OpenRunner();
        ASSERT_TRUE(PlayMovie("ui/vars.gmv", HostVarsMovie()));
        Log->Lines.clear();
    }
    void NextFrame() { Root->Advance(Root->GetFrameInterval(), 0); }
    std::string Text(const char* path)
    {
        const char* t = Root->GetVariable(path);
        return t ? t : "<none>";
    }
    std::vector<std::string> StickyNames(const char* target)
    {
        std::vector<std::string> out;
        if (const auto* list = Root->GetStickyVariables(target))
            for (const auto& node : *list) out.push_back(std::string(node.Name.ToCStr()) + (node.Permanent ? "!" : ""));
        return out;
    }
};

TEST(HostLevelNames, ParseLevelNameReadsTheNumberAndSetsTheTail)
{
    struct Case {
        const char* Name;
        bool CaseSensitive;
        int Level;
        int TailAt;  // offset of the tail; -1 when not written
    };
    const Case cases[] = {
        {"_level12", true, 12, 8},   {"_level12abc", true, 12, 8}, {"7", true, 7, 1},
        {"_levelx", true, -1, -1},   {"level1", true, -1, -1},     {"_LEVEL3", true, -1, -1},
        {"_LEVEL3", false, 3, 7},    {"_Level0", false, 0, 7},     {"", false, -1, -1},
        {"_level", false, -1, -1},   {"_lev", false, -1, -1},
        // Numbers past 32 bits saturate instead of wrapping to a small level.
        {"_level4294967297", true, 2147483647, 16},
        {"99999999999999999999", true, 2147483647, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const char* tail = nullptr;
        EXPECT_EQ(GMvMovieRoot::ParseLevelName(c.Name, &tail, c.CaseSensitive), c.Level);
        if (c.TailAt < 0)
            EXPECT_EQ(tail, nullptr);
        else
            EXPECT_EQ(tail, c.Name + c.TailAt);
    }
}

TEST_F(HostVariables, ReadsAndWritesByPathAndReportsWhatCannotResolve)
{
    EXPECT_EQ(Text("score"), "5");
    EXPECT_EQ(Text("_root.score"), "5");
    EXPECT_EQ(Text("_level0.score"), "5");
    EXPECT_EQ(Text("/:score"), "5");
    EXPECT_EQ(Text("this.score"), "5");
    EXPECT_TRUE(Root->SetVariable("obj.name", GMvValue("box"), GMvMovie::SetVar_Normal));
    EXPECT_EQ(Text("_root.obj.name"), "box");
    EXPECT_TRUE(Root->IsAvailable("obj.name"));
    EXPECT_TRUE(Root->IsAvailable("_root"));
    EXPECT_FALSE(Root->IsAvailable("obj.missing"));
    EXPECT_FALSE(Root->IsAvailable(""));
    EXPECT_TRUE(Log->Lines.empty());

    GMvValue out(2.5);
    EXPECT_FALSE(Root->GetVariable(&out, "nosuch.x"));
    EXPECT_EQ(out.GetNumber(), 2.5);
    EXPECT_FALSE(Root->SetVariable("nosuch.x", GMvValue(1.0), GMvMovie::SetVar_Normal));
    EXPECT_EQ(Log->Lines, (std::vector<std::string>{"Error: GetVariable failed: can't resolve the path \"nosuch.x\"\n",
                                                    "Error: SetVariable failed: can't resolve the path \"nosuch.x\"\n"}));
    EXPECT_TRUE(StickyNames("_level0.nosuch").empty());
    Log->Lines.clear();
    EXPECT_FALSE(Root->SetVariable(nullptr, GMvValue(1.0), GMvMovie::SetVar_Normal));
    EXPECT_EQ(Log->Lines, (std::vector<std::string>{"Error: NULL pathToVar passed to SetVariable/SetDouble()\n"}));
}

// Every spelling of a clip path a host may hand over, walked from its text:
// dots, slashes and colons, "_root", levels, "_parent" and "this"; names
// compare exactly in a version 8 movie.
TEST_F(HostVariables, ClipPathsInEveryFormReachTheirVariable)
{
    NextFrame();  // places "menu"
    ASSERT_TRUE(Root->SetVariable("menu.v", GMvValue(7.0), GMvMovie::SetVar_Normal));
    struct Case {
        const char* Path;
        const char* Expect;  // "<none>": the path does not resolve
    };
    const Case cases[] = {
        {"menu.v", "7"},         {"_root.menu.v", "7"},     {"_level0.menu.v", "7"},  {"this.menu.v", "7"},
        {"/menu:v", "7"},        {"_level0/menu:v", "7"},   {"menu/:v", "7"},         {"menu:v", "7"},
        {"menu._parent.score", "5"}, {"menu/../:score", "5"}, {"/:score", "5"},        {"menu", "_level0.menu"},
        {"Menu.v", "<none>"},    {"menu.V", "<none>"},      {"_level1.menu.v", "<none>"},
        {"menu.nosuch.v", "<none>"}, {"score.x", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(Text(c.Path), c.Expect);
        GMvValue out;
        EXPECT_EQ(Root->GetVariable(&out, c.Path), std::string(c.Expect) != "<none>");
    }
    // A new value is read through the same paths.
    ASSERT_TRUE(Root->SetVariable("menu.v", GMvValue("eight"), GMvMovie::SetVar_Normal));
    EXPECT_EQ(Text("_level0/menu:v"), "eight");
    EXPECT_EQ(Text("_root.menu.v"), "eight");
}

TEST_F(HostVariables, AStickyValueWaitsForItsClipAndIsSetOnce)
{
    Log->Lines.clear();
    EXPECT_FALSE(Root->SetVariable("menu.title", GMvValue("Start"), GMvMovie::SetVar_Sticky));
    EXPECT_TRUE(Log->Lines.empty());
    EXPECT_EQ(StickyNames("_level0.menu"), (std::vector<std::string>{"title"}));
    // A second value goes after the first; the same name again replaces it.
    EXPECT_FALSE(Root->SetVariable("_root.menu.hint", GMvValue("h"), GMvMovie::SetVar_Sticky));
    EXPECT_FALSE(Root->SetVariable("menu.title", GMvValue("Go"), GMvMovie::SetVar_Sticky));
    EXPECT_EQ(StickyNames("_level0.menu"), (std::vector<std::string>{"title", "hint"}));
    // Only "_root" as a whole component is level 0.
    EXPECT_FALSE(Root->SetVariable("_rootx.a", GMvValue(1.0), GMvMovie::SetVar_Sticky));
    EXPECT_EQ(StickyNames("_level0._rootx"), (std::vector<std::string>{"a"}));
    // A plain name is set at once and never kept.
    EXPECT_TRUE(Root->SetVariable("lang", GMvValue("en"), GMvMovie::SetVar_Permanent));
    EXPECT_EQ(Text("lang"), "en");
    EXPECT_TRUE(StickyNames("_level0").empty());

    NextFrame();  // places "menu"
    EXPECT_EQ(Text("menu.title"), "Go");
    EXPECT_EQ(Text("menu.hint"), "h");
    EXPECT_EQ(Root->GetStickyVariables("_level0.menu"), nullptr);
}

TEST_F(HostVariables, APermanentValueComesBackAfterARestart)
{
    EXPECT_TRUE(Root->SetVariable("_root.lives", GMvValue(3.0), GMvMovie::SetVar_Permanent));
    EXPECT_EQ(StickyNames("_level0"), (std::vector<std::string>{"lives!"}));
    // A sticky set after a permanent one keeps the node permanent.
    EXPECT_TRUE(Root->SetVariable("_root.lives", GMvValue(4.0), GMvMovie::SetVar_Sticky));
    EXPECT_EQ(StickyNames("_level0"), (std::vector<std::string>{"lives!"}));
    EXPECT_TRUE(Root->SetVariable("_root.lives", GMvValue(3.0), GMvMovie::SetVar_Permanent));
    Root->Restart();
    EXPECT_EQ(Text("lives"), "3");
    EXPECT_EQ(Text("score"), "5");
    EXPECT_EQ(StickyNames("_level0"), (std::vector<std::string>{"lives!"}));
}

TEST_F(HostVariables, ArraysTravelInEveryElementType)
{
    const int32_t ints[] = {10, -20};
    EXPECT_TRUE(Root->SetVariableArray(GMvMovie::SetArray_Int, "a", 5, ints, 2));
    EXPECT_EQ(Root->GetVariableArraySize("a"), 7u);
    GMvValue values[7];
    values[0].SetNumber(9);
    ASSERT_TRUE(Root->GetVariableArray(GMvMovie::SetArray_Value, "a", 0, values, 7));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(values[i].IsUndefined()) << i;
    EXPECT_EQ(values[6].GetNumber(), -20.0);

    const double doubles[] = {1.5, NAN, 3e10, -2.7};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovie::SetArray_Double, "d", 0, doubles, 4));
    int32_t backInts[5] = {7, 7, 7, 7, 7};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovie::SetArray_Int, "d", 0, backInts, 5));
    EXPECT_EQ(std::vector<int32_t>(backInts, backInts + 5), (std::vector<int32_t>{1, INT32_MIN, INT32_MIN, -2, 7}));
    float backFloats[2] = {};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovie::SetArray_Float, "d", 2, backFloats, 2));
    EXPECT_EQ(backFloats[0], 3e10f);
    EXPECT_EQ(backFloats[1], -2.7f);
    // An index at or past the end reads nothing and succeeds.
    backFloats[0] = 42;
    EXPECT_TRUE(Root->GetVariableArray(GMvMovie::SetArray_Float, "d", 4, backFloats, 2));
    EXPECT_EQ(backFloats[0], 42.0f);

    const char* strings[] = {"one", nullptr, "drei"};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovie::SetArray_String, "s", 0, strings, 3));
    const wchar_t* wide[] = {L"\u00e9t\u00e9"};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovie::SetArray_StringW, "s", 3, wide, 1));
    const char* backStrings[4] = {};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovie::SetArray_String, "s", 0, backStrings, 4));
    EXPECT_STREQ(backStrings[0], "one");
    EXPECT_EQ(backStrings[1], nullptr);
    EXPECT_STREQ(backStrings[2], "drei");
    EXPECT_STREQ(backStrings[3], "\xc3\xa9t\xc3\xa9");
    const wchar_t* backWide[4] = {};
    ASSERT_TRUE(Root->GetVariableArray(GMvMovie::SetArray_StringW, "s", 0, backWide, 4));
    EXPECT_EQ(std::wstring(backWide[0]), L"one");
    EXPECT_EQ(std::wstring(backWide[1]), L"");
    EXPECT_EQ(std::wstring(backWide[3]), L"\u00e9t\u00e9");

    // Not arrays: size 0 and reads fail; the set forms replace them.
    for (const char* path : {"score", "obj", "missing"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Root->GetVariableArraySize(path), 0u);
        EXPECT_FALSE(Root->GetVariableArray(GMvMovie::SetArray_Int, path, 0, backInts, 1));
    }
    EXPECT_TRUE(Root->SetVariableArraySize("score", 3));
    EXPECT_EQ(Root->GetVariableArraySize("score"), 3u);
    EXPECT_TRUE(Root->SetVariableArraySize("score", 1));
    EXPECT_EQ(Root->GetVariableArraySize("score"), 1u);
}

TEST_F(HostVariables, TextsStayValidUntilTheNextReset)
{
    const char* score = Root->GetVariable("score");
    ASSERT_NE(score, nullptr);
    EXPECT_STREQ(score, "5");
    EXPECT_EQ(Root->GetVariable("nosuch"), nullptr);
    const wchar_t* wide = Root->GetVariableStringW("score");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), L"5");
    EXPECT_EQ(Root->GetVariableStringW("nosuch"), nullptr);
}

TEST_F(HostVariables, InvokeCallsByPathWithValuesOrAFormat)
{
    GMvValue args[3] = {GMvValue("abc"), GMvValue(5.0), GMvValue(false)};
    GMvValue result;
    ASSERT_TRUE(Root->Invoke("join", &result, args, 3));
    EXPECT_STREQ(result.GetString(), "abc,5,false");
    // The owner left of the last dot is this.
    ASSERT_TRUE(Root->Invoke("obj.who", &result, nullptr, 0));
    EXPECT_STREQ(result.GetString(), "o");
    // Not found, or not a function: false and the result untouched.
    result.SetNumber(1);
    EXPECT_FALSE(Root->Invoke("_root.noSuchFunction", &result, nullptr, 0));
    EXPECT_FALSE(Root->Invoke("score", &result, nullptr, 0));
    EXPECT_EQ(result.GetNumber(), 1.0);

    Log->Lines.clear();
    ASSERT_TRUE(Root->Invoke("join", &result, "%s, %d %b", "abc", 5, 0));
    EXPECT_STREQ(result.GetString(), "abc,5,false");
    ASSERT_TRUE(Root->Invoke("join", &result, "%hf%n%u", 0.5));
    EXPECT_STREQ(result.GetString(), "0.5,null,undefined");
    ASSERT_TRUE(Root->Invoke("join", &result, "%ls", L"w\u00e9"));
    EXPECT_STREQ(result.GetString(), "w\xc3\xa9,undefined,undefined");
    EXPECT_TRUE(Log->Lines.empty());
    // Rejected items are logged and take no C argument.
    ASSERT_TRUE(Root->Invoke("join", &result, " %d", 7));
    EXPECT_STREQ(result.GetString(), "7,undefined,undefined");
    ASSERT_TRUE(Root->Invoke("join", &result, "%x%hd%d", 8));
    EXPECT_STREQ(result.GetString(), "8,undefined,undefined");
    EXPECT_EQ(Log->Lines, (std::vector<std::string>{"Error: InvokeParsed('join',' %d') - invalid char ' '\n",
                                                    "Error: InvokeParsed('join','%x%hd%d') - invalid format '%x'\n",
                                                    "Error: InvokeParsed('join','%x%hd%d') - invalid format '%hd'\n"}));
    // The text forms.
    EXPECT_STREQ(Root->GMvMovieView::Invoke("join", args, 3), "abc,5,false");
    EXPECT_EQ(Root->GMvMovieView::Invoke("nothing", args, 3), nullptr);
}

TEST_F(HostVariables, AnAliasIsCalledBeforeAVariableOfItsNameUntilARestart)
{
    GASEnvironment* env = Root->GetLevel0Environment();
    ASSERT_NE(env, nullptr);
    GASValue obj, who;
    ASSERT_TRUE(env->GetVariable(env->CreateString("obj"), &obj));
    ASSERT_NE(obj.ToObject(env), nullptr);
    ASSERT_TRUE(obj.ToObject(env)->GetMember(env, env->CreateString("who"), &who));
    // "join" names both the movie's function and, now, the alias to obj.who.
    Root->AddInvokeAlias(env->CreateString("join"), nullptr, obj.ToObject(env), who.ToFunction(env));
    GMvValue args[3] = {GMvValue("a"), GMvValue("b"), GMvValue("c")};
    GMvValue result;
    ASSERT_TRUE(Root->Invoke("join", &result, args, 3));
    EXPECT_STREQ(result.GetString(), "o");
    // The alias matches its exact name only; other names still go by path.
    ASSERT_TRUE(Root->Invoke("_root.join", &result, args, 3));
    EXPECT_STREQ(result.GetString(), "a,b,c");
    Root->Restart();
    EXPECT_EQ(Root->ResolveInvokeAlias("join"), nullptr);
    ASSERT_TRUE(Root->Invoke("join", &result, args, 3));
    EXPECT_STREQ(result.GetString(), "a,b,c");
}

TEST_F(HostVariables, ScriptValuesArriveAsTheirKindOrTheKindAskedFor)
{
    ASSERT_TRUE(Root->SetVariable("word", GMvValue("abc"), GMvMovie::SetVar_Normal));
    ASSERT_TRUE(Root->SetVariable("digits", GMvValue("12"), GMvMovie::SetVar_Normal));
    const int32_t two[] = {1, 2};
    ASSERT_TRUE(Root->SetVariableArray(GMvMovie::SetArray_Int, "list", 0, two, 2));
    NextFrame();  // places "menu"
    struct Case {
        const char* Path;
        int Request;  // -1: none
        uint32_t Type;
        std::string Text;
    };
    const std::vector<Case> cases = {
        {"score", -1, GMvValue::VT_Number, "5"},
        {"join", -1, GMvValue::VTC_ManagedBit | GMvValue::VT_Object, "[type Function]"},
        {"obj", -1, GMvValue::VTC_ManagedBit | GMvValue::VT_Object, "[object Object]"},
        {"list", -1, GMvValue::VTC_ManagedBit | GMvValue::VT_Array, "1,2"},
        {"menu", -1, GMvValue::VTC_ManagedBit | GMvValue::VT_DisplayObject, "_level0.menu"},
        {"word", GMvValue::VT_Number, GMvValue::VT_Number, "NaN"},
        {"digits", GMvValue::VT_Number, GMvValue::VT_Number, "12"},
        {"menu", GMvValue::VT_String, GMvValue::VTC_ManagedBit | GMvValue::VT_String, "_level0.menu"},
        {"score", GMvValue::VT_Boolean, GMvValue::VT_Boolean, "true"},
        {"score", GMvValue::VT_StringW, GMvValue::VTC_ManagedBit | GMvValue::VT_StringW, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " " + std::to_string(c.Request));
        GMvValue out;
        if (c.Request >= 0) out.SetConvertRequest(GMvValue::ValueType(c.Request));
        ASSERT_TRUE(Root->GetVariable(&out, c.Path));
        EXPECT_EQ(out.GetTypeWord(), c.Type);
        EXPECT_EQ(out.ToString(), c.Text);
    }
    // An array request cannot be met: the value stays as it was.
    GMvValue out;
    out.SetConvertRequest(GMvValue::VT_Array);
    EXPECT_TRUE(Root->GetVariable(&out, "score"));
    EXPECT_EQ(out.GetTypeWord(), uint32_t(GMvValue::VTC_ConvertBit | GMvValue::VT_Array));
    EXPECT_EQ(out.ToString(), "<bad type>");

    // A managed wide string goes back to the script as the string it came from.
    GMvValue wide;
    wide.SetConvertRequest(GMvValue::VT_StringW);
    ASSERT_TRUE(Root->GetVariable(&wide, "word"));
    ASSERT_TRUE(Root->SetVariable("copy", wide, GMvMovie::SetVar_Normal));
    GMvValue a, b;
    ASSERT_TRUE(Root->GetVariable(&a, "word"));
    ASSERT_TRUE(Root->GetVariable(&b, "copy"));
    EXPECT_EQ(a.GetObjectPtr(), b.GetObjectPtr());  // one interned node
}

TEST(HostValueText, WideTextIsAlwaysTerminatedAndSizeZeroWritesNothing)
{
    struct Case {
        GMvValue Value;
        unsigned Size;
        std::wstring Expected;
    };
    const Case cases[] = {
        {GMvValue("abcdef"), 4, L"abc"},
        {GMvValue(L"abcdef"), 4, L"abc"},
        {GMvValue(L"ab"), 4, L"ab"},
        {GMvValue("\xc3\xa9t\xc3\xa9"), 8, L"\u00e9t\u00e9"},
        {GMvValue(0.1), 8, L"0.1"},
        {GMvValue(true), 3, L"tr"},
        {GMvValue::Null(), 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value.ToString());
        wchar_t buffer[9];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(c.Value.ToStringW(buffer, c.Size), buffer);
        EXPECT_EQ(std::wstring(buffer), c.Expected);
    }
    wchar_t untouched[2] = {L'#', L'#'};
    GMvValue("abc").ToStringW(untouched, 0);
    EXPECT_EQ(untouched[0], L'#');
}

TEST_F(HostVariables, ValuesKeptPastTheirMovieReadAsUndefined)
{
    GMvValue text, object, clip;
    ASSERT_TRUE(Root->GetVariable(&text, "_root.obj.tag"));
    ASSERT_TRUE(Root->GetVariable(&object, "obj"));
    ASSERT_TRUE(Root->GetVariable(&clip, "_root"));
    GMvValue copy = text;
    EXPECT_STREQ(copy.GetString(), "o");
    Root = nullptr;
    Movie = nullptr;
    for (GMvValue* v : {&text, &object, &clip, &copy}) {
        EXPECT_EQ(v->GetType(), GMvValue::VT_Undefined);
        EXPECT_EQ(v->GetString(), nullptr);
        EXPECT_EQ(v->ToString(), "undefined");
    }
    // Copies and releases after the movie touch nothing of it.
    GMvValue late = object;
    late.Release();
    text.SetNumber(1);
    EXPECT_EQ(text.GetNumber(), 1.0);
}

namespace {

// Records what each call saw and answers with the argument count.
class HostVarsHandler : public GMvFunctionHandler {
public:
    struct Seen {
        uint32_t ThisType;
        unsigned Count;
        std::string Args;
        void* UserData;
    };
    void Call(const CallParams& p) override
    {
        Seen s{p.ThisValue->GetTypeWord(), p.ArgCount, "", p.UserData};
        for (unsigned i = 0; i < p.ArgCount; ++i) s.Args += (i ? "," : "") + p.Args[i].ToString();
        EXPECT_EQ(p.ArgsWithThis + 1, p.ArgCount ? p.Args : p.ArgsWithThis + 1);
        Calls.push_back(s);
        p.Result->SetNumber(double(p.ArgCount));
    }
    std::vector<Seen> Calls;
};

}  // namespace

TEST_F(HostVariables, AHostFunctionSeesThisAndItsArgumentsAsHostValues)
{
    GPtr<HostVarsHandler> handler = GPtr<HostVarsHandler>::Adopt(new HostVarsHandler);
    int tag = 0;
    GMvValue f;
    Root->CreateFunction(&f, handler.GetPtr(), &tag);
    EXPECT_EQ(f.GetTypeWord(), uint32_t(GMvValue::VTC_ManagedBit | GMvValue::VT_Object));
    ASSERT_TRUE(Root->SetVariable("obj.f", f, GMvMovie::SetVar_Normal));
    NextFrame();  // places "menu"
    ASSERT_TRUE(Root->SetVariable("menu.f", f, GMvMovie::SetVar_Normal));

    GMvValue args[2] = {GMvValue(1.0), GMvValue(true)};
    GMvValue result;
    ASSERT_TRUE(Root->Invoke("obj.f", &result, args, 2));
    EXPECT_EQ(result.GetNumber(), 2.0);
    ASSERT_TRUE(Root->Invoke("menu.f", &result, nullptr, 0));
    EXPECT_EQ(result.GetNumber(), 0.0);
    // Function.prototype reaches it like any function.
    ASSERT_TRUE(Root->Invoke("obj.f.call", &result, args, 2));
    ASSERT_EQ(handler->Calls.size(), 3u);
    EXPECT_EQ(handler->Calls[0].ThisType, uint32_t(GMvValue::VTC_ManagedBit | GMvValue::VT_Object));
    EXPECT_EQ(handler->Calls[0].Count, 2u);
    EXPECT_EQ(handler->Calls[0].Args, "1,true");
    EXPECT_EQ(handler->Calls[0].UserData, &tag);
    EXPECT_EQ(handler->Calls[1].ThisType, uint32_t(GMvValue::VTC_ManagedBit | GMvValue::VT_DisplayObject));
    EXPECT_EQ(handler->Calls[1].Count, 0u);
    // call(1, true): this is the number's object, one argument.
    EXPECT_EQ(handler->Calls[2].Count, 1u);
    EXPECT_EQ(handler->Calls[2].Args, "true");
}

TEST_F(HostVariables, TheMovieMakesStringsArraysAndObjectsForTheHost)
{
    GMvValue s, w, a, o, p, none;
    Root->CreateString(&s, "name");
    EXPECT_EQ(s.GetTypeWord(), uint32_t(GMvValue::VTC_ManagedBit | GMvValue::VT_String));
    EXPECT_STREQ(s.GetString(), "name");
    Root->CreateStringW(&w, L"w\u00e9");
    EXPECT_EQ(w.GetTypeWord(), uint32_t(GMvValue::VTC_ManagedBit | GMvValue::VT_StringW));
    EXPECT_EQ(std::wstring(w.GetStringW()), L"w\u00e9");
    Root->CreateArray(&a);
    EXPECT_EQ(a.GetTypeWord(), uint32_t(GMvValue::VTC_ManagedBit | GMvValue::VT_Array));
    Root->CreateObject(&o);
    EXPECT_EQ(o.GetTypeWord(), uint32_t(GMvValue::VTC_ManagedBit | GMvValue::VT_Object));
    // A class that does not exist leaves out undefined and the stack as it was.
    GASEnvironment* env = Root->GetLevel0Environment();
    const int depth = env->GetTopIndex();
    const GMvValue args[2] = {GMvValue(1.0), GMvValue(2.0)};
    none.SetNumber(3);
    Root->CreateObject(&none, "nosuch.Thing", args, 2);
    EXPECT_TRUE(none.IsUndefined());
    Root->CreateObject(&none, "NoSuchClass", args, 2);
    EXPECT_TRUE(none.IsUndefined());
    EXPECT_EQ(env->GetTopIndex(), depth);
    // Made values can be stored and read back.
    ASSERT_TRUE(Root->SetVariable("made", o, GMvMovie::SetVar_Normal));
    ASSERT_TRUE(Root->SetVariable("made.title", s, GMvMovie::SetVar_Normal));
    EXPECT_EQ(Text("made.title"), "name");
}
