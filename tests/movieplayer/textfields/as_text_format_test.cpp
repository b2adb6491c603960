// The TextFormat class: the properties a new object has by version and
// extensions, the constructor's arguments, the conversions of each assigned
// property into the native formats, filling from native formats, and the
// wrong-this error of getTextExtent.
#include <functional>
#include <string>

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/textfields/as_text_format.h"
#include "tests/movieplayer/builtins/builtin_class_fixture.h"

namespace {

class TextFormatClassTest : public BuiltinClassTest {
protected:
    void SetUp() override
    {
        BuiltinClassTest::SetUp();
        // The context reads the class rows when it is made.
        GMvRegisterTextFormatClass(Table);
        GC.reset();
        GC = std::make_unique<GASGlobalContext>(Heap, Collector.get(), &Table);
    }
    GASFunctionObject* Ctor() { return Global("TextFormat"); }
    GPtr<GASTextFormatObject> Make(unsigned version = 8, std::vector<GASValue> args = {})
    {
        GPtr<GASObject> self = GPtr<GASObject>::Adopt(Ctor()->CreateNewObject(Env(version)));
        GASValue r = CallIn(Env(version), Ctor(), self.GetPtr(), std::move(args));
        EXPECT_EQ(r.ToObject(Env(version)), self.GetPtr());
        return GPtr<GASTextFormatObject>(static_cast<GASTextFormatObject*>(self.GetPtr()));
    }
    GASValue Get(GASObject* obj, const char* name)
    {
        GASValue v;
        obj->GetMemberRaw(Env()->GetSC(), N(name), &v);
        return v;
    }
    void Set(GASObject* obj, const char* name, const GASValue& v, unsigned version = 8)
    {
        obj->SetMember(Env(version), N(name), v);
    }
    GASValue Null()
    {
        GASValue v;
        v.SetNull();
        return v;
    }
    GASValue Str(const char* s) { return GASValue(N(s)); }
};

TEST_F(TextFormatClassTest, PropertiesByVersionAndExtensions)
{
    struct Case {
        unsigned Version;
        bool Extensions;
        size_t Count;
    } cases[] = {{6, false, 16}, {7, false, 16}, {8, false, 18}, {7, true, 17}, {8, true, 19}};
    for (const Case& c : cases) {
        GC->SetExtensionsState(c.Extensions ? GASGlobalContext::Extensions_On : GASGlobalContext::Extensions_Off);
        GPtr<GASTextFormatObject> tf = Make(c.Version);
        const std::vector<std::string> names = Shown(tf.GetPtr());
        ASSERT_EQ(names.size(), c.Count) << c.Version << " " << c.Extensions;
        for (const std::string& n : names) EXPECT_TRUE(Get(tf.GetPtr(), n.c_str()).IsNull()) << n;
        EXPECT_FALSE(tf->DeleteMember(Env()->GetSC(), N("size")));
        EXPECT_EQ(tf->TextFormat.GetPresentMask(), 0);
        EXPECT_EQ(tf->TextFormat.GetColor(), 0xFF000000u);
        EXPECT_EQ(tf->ParagraphFormat.GetPresentMask(), 0);
    }
    // The prototype has the one hidden method and no format properties.
    GASObject* proto = GC->GetPrototype(GASBuiltin_TextFormat);
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(Shown(proto).empty());
    EXPECT_NE(Member(proto, "getTextExtent"), nullptr);
}

TEST_F(TextFormatClassTest, ConstructorArguments)
{
    GPtr<GASTextFormatObject> tf = Make(8, {Str("Body"), GASValue(14), GASValue(0xFF0000), GASValue(true)});
    EXPECT_EQ(Text(Get(tf.GetPtr(), "font")), "Body");
    EXPECT_EQ(Get(tf.GetPtr(), "size").ToNumber(Env()), 14);
    EXPECT_EQ(Get(tf.GetPtr(), "color").ToNumber(Env()), 0xFF0000);
    EXPECT_TRUE(Get(tf.GetPtr(), "bold").ToBool(Env()));
    for (const char* n : {"italic", "underline", "url", "target", "align", "leftMargin", "rightMargin", "indent",
                          "leading"})
        EXPECT_TRUE(Get(tf.GetPtr(), n).IsNull()) << n;
    EXPECT_EQ(tf->TextFormat.GetFontSizeInTwips(), 280);
    EXPECT_EQ(tf->TextFormat.GetColor(), 0xFFFF0000u);
    EXPECT_TRUE(tf->TextFormat.IsBold() && tf->TextFormat.IsBoldSet());
    EXPECT_EQ(std::string(tf->TextFormat.GetFontList().ToCStr()), "Body");

    // All thirteen, in order: the last one (leading) lands too.
    std::vector<GASValue> all = {Str("F"), GASValue(10),   GASValue(1),    GASValue(false), GASValue(true),
                                 GASValue(true), Str("u"), Str("_blank"), Str("right"),   GASValue(1),
                                 GASValue(2),    GASValue(3), GASValue(4), GASValue(99)};
    GPtr<GASTextFormatObject> full = Make(8, all);
    EXPECT_EQ(Text(Get(full.GetPtr(), "target")), "_blank");
    EXPECT_EQ(full->ParagraphFormat.GetAlignment(), GMvTextParagraphFormat::Align_Right);
    EXPECT_EQ(full->ParagraphFormat.GetLeading(), 4);

    // A plain call, or one on the prototype, makes a new object.
    for (GASObjectInterface* self : {static_cast<GASObjectInterface*>(nullptr),
                                     static_cast<GASObjectInterface*>(GC->GetPrototype(GASBuiltin_TextFormat))}) {
        GASValue r = Call(Ctor(), self, {Str("G")});
        GASObject* made = r.ToObject(Env());
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, self);
        EXPECT_EQ(made->GetObjectType(), GASObjectInterface::Object_TextFormat);
        EXPECT_EQ(Text(Get(made, "font")), "G");
    }
    EXPECT_TRUE(Shown(GC->GetPrototype(GASBuiltin_TextFormat)).empty());
}

TEST_F(TextFormatClassTest, AssignmentConversions)
{
    using TF = GASTextFormatObject;
    struct Case {
        const char* Name;
        GASValue Value;
        std::string Stored;  // the member's text afterwards
        std::function<bool(const TF&)> Native;
    };
    const Case cases[] = {
        {"size", GASValue(200), "200", [](const TF& t) { return t.TextFormat.GetFontSizeInTwips() == 2540; }},
        // Version 8 rounds what is assigned.
        {"size", GASValue(12.9), "13", [](const TF& t) { return t.TextFormat.GetFontSizeInTwips() == 260; }},
        {"blockIndent", GASValue(1000), "1000", [](const TF& t) { return t.ParagraphFormat.GetBlockIndent() == 720; }},
        {"blockIndent", GASValue(-5), "-5", [](const TF& t) { return t.ParagraphFormat.GetBlockIndent() == 0; }},
        {"indent", GASValue(-1000), "-1000", [](const TF& t) { return t.ParagraphFormat.GetIndent() == -720; }},
        {"leading", GASValue(30), "30", [](const TF& t) { return t.ParagraphFormat.GetLeading() == 30; }},
        {"leftMargin", GASValue(-1), "0", [](const TF& t) { return t.ParagraphFormat.IsLeftMarginSet() &&
                                                                       t.ParagraphFormat.GetLeftMargin() == 0; }},
        {"rightMargin", GASValue(800), "800", [](const TF& t) { return t.ParagraphFormat.GetRightMargin() == 720; }},
        {"color", GASValue(-1), "4294967295", [](const TF& t) { return t.TextFormat.GetColor() == 0xFFFFFFFFu; }},
        {"color", GASValue(0x1234567), "19088743", [](const TF& t) { return t.TextFormat.GetColor() == 0xFF234567u; }},
        {"align", GASValue(), "null", [](const TF& t) { return !t.ParagraphFormat.IsAlignmentSet(); }},
        {"bold", GASValue(1), "true", [](const TF& t) { return t.TextFormat.IsBold(); }},
        {"italic", GASValue(0), "false", [](const TF& t) { return t.TextFormat.IsItalicSet() && !t.TextFormat.IsItalic(); }},
        {"underline", GASValue(true), "true", [](const TF& t) { return t.TextFormat.IsUnderline(); }},
        {"bullet", GASValue(true), "true", [](const TF& t) { return t.ParagraphFormat.IsBullet(); }},
        {"kerning", GASValue(true), "true", [](const TF& t) { return t.TextFormat.IsKerning(); }},
        {"letterSpacing", GASValue(1000), "1000",
         [](const TF& t) { return t.TextFormat.GetLetterSpacingInTwips() == 14400; }},
        {"letterSpacing", GASValue(-3), "-3", [](const TF& t) { return t.TextFormat.GetLetterSpacingInTwips() == -60; }},
        {"alpha", GASValue(50), "50", [](const TF& t) { return t.TextFormat.GetAlpha() == 127; }},
        {"alpha", GASValue(400), "400", [](const TF& t) { return t.TextFormat.GetAlpha() == 255; }},
    };
    GC->SetExtensionsState(GASGlobalContext::Extensions_On);
    for (const Case& c : cases) {
        GPtr<TF> tf = Make();
        Set(tf.GetPtr(), c.Name, c.Value);
        EXPECT_EQ(Text(Get(tf.GetPtr(), c.Name)), c.Stored) << c.Name;
        EXPECT_TRUE(c.Native(*tf)) << c.Name << " = " << c.Stored;
    }
    // Words: only the four exact lower-case ones align; any other value
    // leaves the alignment as it was.
    struct Word {
        const char* Text;
        const char* Read;
        GMvTextParagraphFormat::AlignType Align;
    } words[] = {{"left", "left", GMvTextParagraphFormat::Align_Left},
                 {"right", "right", GMvTextParagraphFormat::Align_Right},
                 {"center", "center", GMvTextParagraphFormat::Align_Center},
                 {"justify", "justify", GMvTextParagraphFormat::Align_Justify},
                 {"CENTER", "justify", GMvTextParagraphFormat::Align_Justify}};
    GPtr<TF> tf = Make();
    for (const Word& w : words) {
        Set(tf.GetPtr(), "align", Str(w.Text));
        EXPECT_EQ(Text(Get(tf.GetPtr(), "align")), w.Read) << w.Text;
        EXPECT_TRUE(tf->ParagraphFormat.IsAlignmentSet()) << w.Text;
        EXPECT_EQ(tf->ParagraphFormat.GetAlignment(), w.Align) << w.Text;
    }
}

TEST_F(TextFormatClassTest, UnsetNegativeSizeAndVersionGates)
{
    GC->SetExtensionsState(GASGlobalContext::Extensions_On);
    GPtr<GASTextFormatObject> tf = Make();
    Set(tf.GetPtr(), "size", GASValue(20));
    Set(tf.GetPtr(), "size", GASValue(-3));
    EXPECT_EQ(Get(tf.GetPtr(), "size").ToNumber(Env()), -3);
    EXPECT_EQ(tf->TextFormat.GetFontSizeInTwips(), 400);

    // Colour and alpha: null resets to opaque black, cleared.
    Set(tf.GetPtr(), "alpha", GASValue(0));
    Set(tf.GetPtr(), "color", GASValue(0x00FF00));
    EXPECT_EQ(tf->TextFormat.GetColor(), 0x0000FF00u);
    Set(tf.GetPtr(), "color", Null());
    EXPECT_EQ(tf->TextFormat.GetColor(), 0xFF000000u);
    EXPECT_FALSE(tf->TextFormat.IsColorSet());
    Set(tf.GetPtr(), "alpha", GASValue(0));
    EXPECT_EQ(tf->TextFormat.GetColor(), 0x00000000u);
    Set(tf.GetPtr(), "alpha", GASValue());
    EXPECT_EQ(tf->TextFormat.GetColor(), 0xFF000000u);
    EXPECT_TRUE(Get(tf.GetPtr(), "alpha").IsNull());

    // Every unset value stores null and clears the native property.
    for (const char* n : {"size", "bold", "font", "url", "indent", "blockIndent", "bullet", "kerning"}) {
        Set(tf.GetPtr(), n, GASValue(1));
        Set(tf.GetPtr(), n, GASValue());
        EXPECT_TRUE(Get(tf.GetPtr(), n).IsNull()) << n;
    }
    EXPECT_EQ(tf->TextFormat.GetPresentMask(), 0);
    EXPECT_EQ(tf->ParagraphFormat.GetPresentMask(), 0);
    // target given undefined reads null.
    Set(tf.GetPtr(), "target", GASValue());
    EXPECT_TRUE(Get(tf.GetPtr(), "target").IsNull());

    // Before SWF 8 letterSpacing and kerning are plain members; without the
    // extensions so is alpha; names match case included.
    GC->SetExtensionsState(GASGlobalContext::Extensions_Off);
    GPtr<GASTextFormatObject> old = Make(7);
    Set(old.GetPtr(), "letterSpacing", GASValue(5), 7);
    Set(old.GetPtr(), "kerning", GASValue(true), 7);
    Set(old.GetPtr(), "alpha", GASValue(50), 7);
    Set(old.GetPtr(), "Size", GASValue(50), 7);
    EXPECT_EQ(old->TextFormat.GetPresentMask(), 0);
    EXPECT_EQ(Get(old.GetPtr(), "alpha").ToNumber(Env()), 50);
}

TEST_F(TextFormatClassTest, TabStopsKeepANewArrayOfWholeNumbers)
{
    GPtr<GASTextFormatObject> tf = Make();
    GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env()));
    a->PushBack(GASValue(10.9));
    a->PushBack(GASValue(20));
    Set(tf.GetPtr(), "tabStops", GASValue(a.GetPtr()));
    // A new array of whole numbers (halves to even from version 8 on); the
    // given one stays as it was.
    GASObject* kept = Get(tf.GetPtr(), "tabStops").ToObject(Env());
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, a.GetPtr());
    ASSERT_EQ(kept->GetObjectType(), GASObjectInterface::Object_Array);
    const int round = Env()->GetVersion() >= 8 ? 11 : 10;
    EXPECT_EQ(static_cast<GASArrayObject*>(kept)->GetElement(0).ToNumber(Env()), round);
    EXPECT_EQ(static_cast<GASArrayObject*>(kept)->GetElement(1).ToNumber(Env()), 20);
    EXPECT_EQ(a->GetElement(0).ToNumber(Env()), 10.9);
    unsigned count = 0;
    const unsigned* stops = tf->ParagraphFormat.GetTabStops(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(stops[0], unsigned(round));
    EXPECT_EQ(stops[1], 20u);
    // A string is stored as given and leaves the stops.
    Set(tf.GetPtr(), "tabStops", Str("1,2"));
    EXPECT_EQ(Text(Get(tf.GetPtr(), "tabStops")), "1,2");
    tf->ParagraphFormat.GetTabStops(&count);
    EXPECT_EQ(count, 2u);
    Set(tf.GetPtr(), "tabStops", Null());
    EXPECT_FALSE(tf->ParagraphFormat.IsTabStopsSet());
    // An empty array leaves no stops.
    Set(tf.GetPtr(), "tabStops", GASValue(a.GetPtr()));
    GPtr<GASArrayObject> empty = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Env()));
    Set(tf.GetPtr(), "tabStops", GASValue(empty.GetPtr()));
    count = 7;
    const unsigned* none = tf->ParagraphFormat.GetTabStops(&count);
    EXPECT_TRUE(!none || count == 0u);
}

TEST_F(TextFormatClassTest, FillFromNativeFormats)
{
    GC->SetExtensionsState(GASGlobalContext::Extensions_On);
    GPtr<GASTextFormatObject> tf = Make();
    Set(tf.GetPtr(), "target", Str("_self"));
    GMvTextFormat f;
    f.SetFontSizeInTwips(250);
    f.SetBold(true);
    f.SetColorWord(0x80ABCDEFu);
    f.SetFontList("A,B");
    f.SetLetterSpacingInTwips(-30);
    tf->SetTextFormat(Env()->GetSC(), f);
    EXPECT_EQ(Get(tf.GetPtr(), "size").ToNumber(Env()), 12.5);
    EXPECT_TRUE(Get(tf.GetPtr(), "bold").ToBool(Env()));
    EXPECT_TRUE(Get(tf.GetPtr(), "italic").IsNull());
    EXPECT_EQ(Get(tf.GetPtr(), "color").ToNumber(Env()), 0xABCDEF);
    EXPECT_EQ(Text(Get(tf.GetPtr(), "font")), "A,B");
    EXPECT_EQ(Get(tf.GetPtr(), "letterSpacing").ToNumber(Env()), -1.5);
    EXPECT_TRUE(Get(tf.GetPtr(), "url").IsNull());
    EXPECT_DOUBLE_EQ(Get(tf.GetPtr(), "alpha").ToNumber(Env()), 128.0 * 100.0 / 255.0);
    EXPECT_EQ(Text(Get(tf.GetPtr(), "target")), "_self");
    EXPECT_TRUE(tf->TextFormat == f);

    GMvTextParagraphFormat p;
    p.SetAlignment(GMvTextParagraphFormat::Align_Justify);
    p.SetIndent(-7);
    const unsigned stops[] = {5, 9};
    p.SetTabStops(2, stops);
    tf->SetParagraphFormat(Env()->GetSC(), p);
    EXPECT_EQ(Text(Get(tf.GetPtr(), "align")), "justify");
    EXPECT_EQ(Get(tf.GetPtr(), "indent").ToNumber(Env()), -7);
    EXPECT_TRUE(Get(tf.GetPtr(), "leading").IsNull());
    GASObject* arr = Get(tf.GetPtr(), "tabStops").ToObject(Env());
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(arr->GetObjectType(), GASObjectInterface::Object_Array);
    EXPECT_EQ(static_cast<GASArrayObject*>(arr)->GetSize(), 2);
    EXPECT_EQ(static_cast<GASArrayObject*>(arr)->GetElement(1).ToNumber(Env()), 9);
}

TEST_F(TextFormatClassTest, TextExtentNeedsTextFormatThis)
{
    GASObject* proto = GC->GetPrototype(GASBuiltin_TextFormat);
    GASFunctionObject* extent = Member(proto, "getTextExtent");
    ASSERT_NE(extent, nullptr);
    GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
    EXPECT_TRUE(Call(extent, plain.GetPtr(), {}).IsUndefined());
    EXPECT_TRUE(Log->Lines.empty());
    EXPECT_TRUE(Call(extent, plain.GetPtr(), {Str("a")}).IsUndefined());
    ASSERT_EQ(Log->Lines.size(), 1u);
    EXPECT_NE(Log->Lines[0].Text.find("Error: Null or invalid 'this' is used for a method of TextFormat class."),
              std::string::npos);
    // No target character: silently undefined.
    GPtr<GASTextFormatObject> tf = Make();
    EXPECT_TRUE(Call(extent, tf.GetPtr(), {Str("a")}).IsUndefined());
    EXPECT_EQ(Log->Lines.size(), 1u);
}

}  // namespace
