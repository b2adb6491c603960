// The StyleSheet class: styles set from objects and CSS, read back as
// objects and names, removed, turned into TextFormat objects; the
// constructor's broadcaster set-up and the wrong-this error of each method.
#include <algorithm>
#include <string>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/textfields/as_style_sheet.h"
#include "movieplayer/textfields/as_text_format.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

class StyleSheetClassTest : public BuiltinClassTest {
protected:
    void SetUp() override
    {
        BuiltinClassTest::SetUp();
        GMvRegisterTextFormatClass(Table);
        GC.reset();
        GC = std::make_unique<GASGlobalContext>(Heap, Collector.get(), &Table);
        CtorRef = GASStyleSheetCtorFunction::Register(GC.get());
    }
    void TearDown() override
    {
        CtorRef = GASFunctionRef();
        BuiltinClassTest::TearDown();
    }
    GPtr<GASObject> NewSheet()
    {
        GASValue r = Call(CtorRef.Function, nullptr, {});
        return GPtr<GASObject>(r.ToObject(Env()));
    }
    GASValue Do(GASObject* self, const char* method, std::vector<GASValue> args = {})
    {
        GASFunctionObject* f = Member(GC->GetPrototype(GASBuiltin_StyleSheet), method);
        EXPECT_NE(f, nullptr) << method;
        return f ? Call(f, self, std::move(args)) : GASValue();
    }
    GPtr<GASObject> Plain(std::initializer_list<std::pair<const char*, const char*>> members)
    {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env()));
        for (const auto& m : members) o->SetMember(Env(), N(m.first), Str(m.second));
        return o;
    }
    GASValue Str(const char* s) { return GASValue(N(s)); }
    // Holds a result's object past the value that carried it.
    GPtr<GASObject> Obj(const GASValue& v) { return GPtr<GASObject>(v.ToObject(Env())); }
    GASValue Get(GASObject* obj, const char* name)
    {
        GASValue v;
        obj->GetMemberRaw(Env()->GetSC(), N(name), &v);
        return v;
    }
    std::vector<std::string> Names(GASObject* sheet)
    {
        std::vector<std::string> out;
        GPtr<GASObject> held = Obj(Do(sheet, "getStyleNames"));
        GASObject* a = held.GetPtr();
        EXPECT_TRUE(a && a->GetObjectType() == GASObjectInterface::Object_Array);
        if (!a || a->GetObjectType() != GASObjectInterface::Object_Array) return out;
        auto* arr = static_cast<GASArrayObject*>(a);
        for (int i = 0; i < arr->GetSize(); ++i) out.push_back(Text(arr->GetElement(i)));
        return out;
    }
    GASFunctionRef CtorRef;
};

TEST_F(StyleSheetClassTest, SetGetAndRemoveStyles)
{
    GPtr<GASObject> s = NewSheet();
    ASSERT_TRUE(s);
    GPtr<GASObject> red = Plain({{"color", "#abcdef"}});
    Do(s.GetPtr(), "setStyle", {Str(".hi"), GASValue(red.GetPtr())});
    EXPECT_EQ(Names(s.GetPtr()), std::vector<std::string>{".hi"});
    GPtr<GASObject> got = Obj(Do(s.GetPtr(), "getStyle", {Str(".hi")}));
    ASSERT_TRUE(got);
    EXPECT_EQ(Text(Get(got.GetPtr(), "color")), "#ABCDEF");
    EXPECT_EQ(Shown(got.GetPtr()), std::vector<std::string>{"color"});
    // The tag of that name is another style.
    EXPECT_TRUE(Do(s.GetPtr(), "getStyle", {Str("hi")}).IsNull());
    Do(s.GetPtr(), "setStyle", {Str(".hi")});
    EXPECT_TRUE(Names(s.GetPtr()).empty());

    // Unquoted values: a font with spaces keeps its first word.
    Do(s.GetPtr(), "setStyle", {Str("p"), GASValue(Plain({{"fontFamily", "Two Words"}}).GetPtr())});
    got = Obj(Do(s.GetPtr(), "getStyle", {Str("p")}));
    ASSERT_TRUE(got);
    EXPECT_EQ(Text(Get(got.GetPtr(), "fontFamily")), "Two");
    // An empty object leaves an empty style that is still listed.
    Do(s.GetPtr(), "setStyle", {Str("p"), GASValue(Plain({}).GetPtr())});
    EXPECT_EQ(Names(s.GetPtr()), std::vector<std::string>{"p"});
    got = Obj(Do(s.GetPtr(), "getStyle", {Str("p")}));
    ASSERT_TRUE(got);
    EXPECT_TRUE(Shown(got.GetPtr()).empty());
    // Undefined as the style does nothing; null removes.
    Do(s.GetPtr(), "setStyle", {Str("p"), GASValue()});
    EXPECT_EQ(Names(s.GetPtr()).size(), 1u);
    GASValue null;
    null.SetNull();
    Do(s.GetPtr(), "setStyle", {Str("p"), null});
    EXPECT_TRUE(Names(s.GetPtr()).empty());
    EXPECT_TRUE(Do(s.GetPtr(), "getStyle").IsNull());
}

TEST_F(StyleSheetClassTest, ParseCssAndStyleObjects)
{
    GPtr<GASObject> s = NewSheet();
    EXPECT_FALSE(Do(s.GetPtr(), "parseCSS").ToBool(Env()));
    EXPECT_TRUE(Do(s.GetPtr(), "parseCSS",
                   {Str("q{display:none;color:#010203;font-size:14px;font-weight:bold;text-align:center;"
                        "margin-left:3;text-indent:5}")})
                    .ToBool(Env()));
    GPtr<GASObject> got = Obj(Do(s.GetPtr(), "getStyle", {Str("q")}));
    ASSERT_TRUE(got);
    const std::vector<std::string> want = {"color", "fontSize", "fontWeight", "marginLeft", "textAlign",
                                           "textIndent"};
    // Enumeration order is the object's own; the set is what counts.
    std::vector<std::string> shown = Shown(got.GetPtr());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, want);
    EXPECT_EQ(Text(Get(got.GetPtr(), "color")), "#010203");
    EXPECT_EQ(Get(got.GetPtr(), "fontSize").ToNumber(Env()), 14);
    EXPECT_EQ(Text(Get(got.GetPtr(), "fontWeight")), "bold");
    EXPECT_EQ(Text(Get(got.GetPtr(), "textAlign")), "center");
    EXPECT_EQ(Get(got.GetPtr(), "textIndent").ToNumber(Env()), 5);
    Do(s.GetPtr(), "clear");
    EXPECT_TRUE(Names(s.GetPtr()).empty());
}

TEST_F(StyleSheetClassTest, TransformMakesTextFormat)
{
    GPtr<GASObject> s = NewSheet();
    GPtr<GASObject> style = Plain({{"fontSize", "12px"},
                                   {"kerning", "true"},
                                   {"textAlign", "cen"},
                                   {"color", "#FF8000"},
                                   {"fontStyle", ""},
                                   {"letterSpacing", "-1.5"},
                                   {"display", "none"}});
    GPtr<GASObject> made = Obj(Do(s.GetPtr(), "transform", {GASValue(style.GetPtr())}));
    ASSERT_TRUE(made);
    ASSERT_EQ(made->GetObjectType(), GASObjectInterface::Object_TextFormat);
    auto* tf = static_cast<GASTextFormatObject*>(made.GetPtr());
    EXPECT_EQ(tf->TextFormat.GetFontSizeInTwips(), 240);
    EXPECT_TRUE(tf->TextFormat.IsKerning());
    EXPECT_EQ(tf->ParagraphFormat.GetAlignment(), GMvTextParagraphFormat::Align_Center);
    EXPECT_EQ(tf->TextFormat.GetColor(), 0xFFFF8000u);
    EXPECT_TRUE(tf->TextFormat.IsItalicSet() && !tf->TextFormat.IsItalic());
    EXPECT_EQ(tf->TextFormat.GetLetterSpacingInTwips(), -30);
    EXPECT_FALSE(tf->ParagraphFormat.IsDisplaySet());
    EXPECT_TRUE(Do(s.GetPtr(), "transform", {GASValue()}).IsUndefined());
    // A size too large for the twips field saturates.
    made = Obj(Do(s.GetPtr(), "transform", {GASValue(Plain({{"fontSize", "5000"}}).GetPtr())}));
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<GASTextFormatObject*>(made.GetPtr())->TextFormat.GetFontSizeInTwips(), 0xFFFF);
}

TEST_F(StyleSheetClassTest, ConstructorAndWrongThis)
{
    GPtr<GASObject> s = NewSheet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetObjectType(), GASObjectInterface::Object_StyleSheet);
    GASArrayObject* listeners = GASAsBroadcaster::GetListeners(Env(), s.GetPtr());
    ASSERT_NE(listeners, nullptr);
    ASSERT_EQ(listeners->GetSize(), 1);
    EXPECT_EQ(listeners->GetElement(0).ToObject(Env()), s.GetPtr());
    // Called on a sheet, the constructor answers that sheet.
    EXPECT_EQ(Call(CtorRef.Function, s.GetPtr(), {}).ToObject(Env()), s.GetPtr());

    GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
    const char* methods[] = {"clear", "getStyle", "getStyleNames", "load", "parseCSS", "setStyle", "transform"};
    for (const char* m : methods) {
        Log->Lines.clear();
        EXPECT_TRUE(Do(plain.GetPtr(), m, {Str("a"), Str("b")}).IsUndefined()) << m;
        ASSERT_EQ(Log->Lines.size(), 1u) << m;
        EXPECT_NE(Log->Lines[0].Text.find("Error: Null or invalid 'this' is used for a method of StyleSheet class."),
                  std::string::npos)
            << m;
    }
}

std::vector<std::string> StyleSheetOnLoadCalls;

void StyleSheetRecordOnLoad(const GASFnCall& fn)
{
    StyleSheetOnLoadCalls.push_back(fn.NArgs == 1 && fn.Arg(0)->GetType() == GASValue::BOOLEAN
                                        ? (fn.Arg(0)->ToBool(fn.Env) ? "true" : "false")
                                        : "?");
}

TEST_F(StyleSheetClassTest, LoadedFilesParseAndBroadcast)
{
    GPtr<GASObject> s = NewSheet();
    s->SetMember(Env(), N("onLoad"), GASValue(Env()->GetSC(), StyleSheetRecordOnLoad));
    // Without a movie to queue on, or without a name, nothing loads.
    EXPECT_FALSE(Do(s.GetPtr(), "load", {Str("a.css")}).ToBool(Env()));
    EXPECT_FALSE(Do(s.GetPtr(), "load").ToBool(Env()));

    auto* sheet = static_cast<GASStyleSheetObject*>(s.GetPtr());
    GPtr<GMvCSSLoadReceiver> receiver = GPtr<GMvCSSLoadReceiver>::Adopt(sheet->CreateLoadReceiver());
    std::string utf16be("\xFE\xFF");
    for (char c : std::string("p{color:#123456}")) utf16be += std::string{'\0', c};
    StyleSheetOnLoadCalls.clear();
    receiver->NotifyOnData(Env(), reinterpret_cast<const uint8_t*>(utf16be.data()), utf16be.size());
    receiver->NotifyOnData(Env(), nullptr, 0);
    EXPECT_EQ(StyleSheetOnLoadCalls, (std::vector<std::string>{"true", "false"}));
    GASValue got = Do(s.GetPtr(), "getStyle", {Str("p")});
    ASSERT_TRUE(got.ToObject(Env()));
    EXPECT_EQ(Text(Get(got.ToObject(Env()), "color")), "#123456");
}

}  // namespace
