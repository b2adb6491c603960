// The TextField class on fields that a movie places: registration, the
// methods reached through the field's prototype, the composition styles, the
// composition commit, the field's font and a frame script using the class
// through real byte code. Movies come from the movie writers and the real
// tag loaders; the class table holds the TextField and TextFormat classes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/movie/load_queue.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/as_style_sheet.h"
#include "movieplayer/textfields/as_text_field.h"
#include "movieplayer/textfields/as_text_format.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/text_editor_kit.h"
#include "tests/movieplayer/textfields/field_movie_fixture.h"
#include "tests/movieplayer/textfields/utf16_bytes.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"

namespace {

int gTfClassChanged = 0;

void TfClassOnChanged(const GASFnCall&) { ++gTfClassChanged; }

// The script classes a text field needs.
const GASScriptClassTable& TfClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t;
        GMvRegisterTextFieldClass(t);
        GMvRegisterTextFormatClass(t);
        return t;
    }();
    return table;
}

// A provider that knows two names, one shared with the movie's font.
class TfClassFontProvider : public GMvFontProvider {
public:
    GMvFont* CreateFont(const char*, unsigned) override { return nullptr; }
    void LoadFontNames(GMvFontNameTable& names) override
    {
        for (const char* n : {"Alpha", "fieldfont"}) names.Set(GString(n), GString(n));
    }
};

// How a test's movie is made.
struct TfClassOptions {
    bool font = true;
    uint16_t depth = 1;
    std::vector<uint8_t> actions;
    std::vector<std::pair<int, std::vector<uint8_t>>> tags;  // before the field
};

}  // namespace

class TextFieldClassTest : public FieldMovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        OpenFieldLoader(&TfClassTable());
        gTfClassChanged = 0;
    }
    using Options = TfClassOptions;
    static moviewriter::EditText Field(const std::string& text, bool input = true)
    {
        moviewriter::EditText e;
        e.id = 1;
        e.xMax = 4000;
        e.yMax = 400;
        e.readOnly = !input;
        e.hasText = !text.empty();
        e.text = text;
        return e;
    }
    // Laid-out font 2 "fieldfont": letters and the space, 512 em units wide.
    static std::vector<uint8_t> FontTag() { return fieldmovie::BlankFontTag("fieldfont", " " + fieldmovie::Letters()); }
    GMvEditTextCharacter* Load(moviewriter::EditText e, const Options& o = Options())
    {
        moviewriter::Writer w;
        if (o.font) w.Tag(48, FontTag());
        for (const auto& [code, body] : o.tags) w.Tag(code, body);
        if (o.font && !e.hasFont) {
            e.hasFont = true;
            e.fontId = 2;
            e.fontHeight = 240;
            e.useOutlines = true;
        }
        moviewriter::DefineEditText(w, e);
        fieldmovie::PlaceCharacter(w, e.id, o.depth, "field");
        if (!o.actions.empty()) w.DoAction(o.actions);
        w.ShowFrame();
        w.End();
        // The loader keeps movies by name: every movie gets its own.
        const std::string url = "ui/tf" + std::to_string(++Loads) + ".swf";
        Root = nullptr;
        Field1 = FieldAt(PlayFirstFrame(url, w.Take()), o.depth);
        return Field1;
    }
    GASEnvironment* Env() { return Field1->GetASEnvironment(); }
    GASString Str(const char* s) { return Env()->CreateString(s); }
    GASValue Get(GASObjectInterface* o, const char* name)
    {
        GASValue v;
        o->GetMember(Env(), Str(name), &v);
        return v;
    }
    std::string GetText(GASObjectInterface* o, const char* name) { return Get(o, name).ToString(Env()).ToCStr(); }
    // obj.method(args...), the method found through obj's members (or,
    // with fromProto, on TextField's prototype without asking obj).
    GASValue Call(GASObjectInterface* self, const char* method, std::vector<GASValue> args = {},
                  bool fromProto = false)
    {
        GASEnvironment* env = Env();
        const GASFunctionRef f = Get(fromProto ? Proto() : self, method).ToFunction(env);
        if (f.IsNull()) {
            ADD_FAILURE() << "no method " << method;
            return GASValue();
        }
        for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
        GASValue result;
        f.Invoke(GASFnCall(&result, self, env, int(args.size()), env->GetTopIndex()));
        env->Drop(unsigned(args.size()));
        return result;
    }
    GASObject* Proto() { return Env()->GetGC()->GetPrototype(GASBuiltin_TextField); }
    GPtr<GASTextFormatObject> BoldFormat()
    {
        GPtr<GASTextFormatObject> tf = GPtr<GASTextFormatObject>::Adopt(new GASTextFormatObject(Env()));
        tf->SetMember(Env(), Str("bold"), GASValue(true));
        return tf;
    }
    // One letter per character: B bold, . not.
    std::string BoldMap()
    {
        std::string s;
        GMvStyledText* text = Field1->GetDocument()->GetStyledText();
        for (unsigned i = 0; i < text->GetLength(); ++i) {
            const GMvTextFormat* tf = nullptr;
            const GMvTextParagraphFormat* pf = nullptr;
            text->GetTextAndParagraphFormat(&tf, &pf, i);
            s += tf && tf->IsBoldSet() && tf->IsBold() ? 'B' : '.';
        }
        return s;
    }
    std::string Text() { return Field1->GetDocument()->GetText().ToCStr(); }
    // The members of a style object as "name=value;" in a fixed order.
    std::string Style(const GASValue& v)
    {
        GASObject* o = v.ToObject(Env());
        if (!o) return v.IsUndefined() ? "undefined" : "not an object";
        std::string s;
        for (const char* n : {"underlineStyle", "underlineColor", "backgroundColor", "textColor"}) {
            GASValue m;
            if (o->GetMember(Env(), Str(n), &m) && !m.IsUndefined())
                s += std::string(n) + "=" + m.ToString(Env()).ToCStr() + ";";
        }
        return s;
    }

    GMvEditTextCharacter* Field1 = nullptr;
    int Loads = 0;
};

TEST_F(TextFieldClassTest, RegistrationGivesFieldsTheClassAndStyleSheetOnFirstUse)
{
    ASSERT_NE(Load(Field("abc")), nullptr) << AllLog();
    GASGlobalContext* gc = Env()->GetGC();
    GASObject* object = Field1->GetASObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetObjectType(), GASObjectInterface::Object_TextFieldASObject);
    EXPECT_EQ(object->GetASCharacter(), Field1);
    ASSERT_NE(Proto(), nullptr);
    EXPECT_EQ(Proto()->GetObjectType(), GASObjectInterface::Object_TextFieldASObject);
    EXPECT_EQ(object->Get__proto__(), Proto());

    // The constructor on _global, its static and the lazy StyleSheet.
    GASValue ctorValue;
    ASSERT_TRUE(gc->GetGlobal()->GetMemberRaw(Env()->GetSC(), Str("TextField"), &ctorValue));
    GASObject* ctor = ctorValue.ToObject(Env());
    ASSERT_NE(ctor, nullptr);
    GASMember m;
    ASSERT_TRUE(ctor->FindMember(Env()->GetSC(), Str("getFontList"), &m));
    EXPECT_EQ(m.GetMemberFlags(), 0x07);
    ASSERT_TRUE(ctor->FindMember(Env()->GetSC(), Str("StyleSheet"), &m));
    EXPECT_EQ(m.GetMemberFlags(), 0x00);
    EXPECT_EQ(gc->GetClassCreateCount("StyleSheet"), 0u);
    EXPECT_EQ(gc->GetPrototype(GASBuiltin_StyleSheet) == nullptr, false);  // asking makes it
    EXPECT_EQ(gc->GetClassCreateCount("StyleSheet"), 1u);
    GASValue styleSheet = Get(ctor, "StyleSheet");
    EXPECT_TRUE(styleSheet.ToFunction(Env()).GetObjectPtr() != nullptr);
    EXPECT_EQ(gc->GetClassCreateCount("StyleSheet"), 1u);

    // The prototype's members: methods hidden, property names permanent.
    const struct {
        const char* Name;
        uint8_t Flags;
        int Type;  // -1: a function
    } rows[] = {
        {"getDepth", 0x01, -1},       {"getTextFormat", 0x01, -1},  {"removeTextField", 0x01, -1},
        {"addListener", 0x01, -1},    {"appendText", 0x01, -1},     {"updateImageSubstitution", 0x01, -1},
        {"scroll", 0x02, GASValue::UNSET}, {"wordWrap", 0x02, GASValue::UNSET},
        {"restrict", 0x02, GASValue::NULLTYPE},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        ASSERT_TRUE(Proto()->FindMember(Env()->GetSC(), Str(r.Name), &m));
        EXPECT_EQ(m.GetMemberFlags(), r.Flags);
        if (r.Type < 0)
            EXPECT_FALSE(m.Value.ToFunction(Env()).IsNull());
        else
            EXPECT_EQ(int(m.Value.GetType()), r.Type);
    }
    // Every member the prototype adds: the methods hidden, the property
    // placeholders permanent, and nothing else of its own.
    const char* const methods[] = {
        "addListener", "broadcastMessage", "removeListener", "getDepth", "getTextFormat", "getNewTextFormat",
        "setTextFormat", "setNewTextFormat", "replaceSel", "replaceText", "removeTextField", "appendText",
        "appendHtml", "copyToClipboard", "cutToClipboard", "getCharBoundaries", "getCharIndexAtPoint",
        "getExactCharBoundaries", "getFirstCharInParagraph", "getIMECompositionStringStyle", "getLineIndexAtPoint",
        "getLineIndexOfChar", "getLineOffset", "getLineMetrics", "getLineText", "getLineLength", "pasteFromClipboard",
        "setIMECompositionStringStyle", "setImageSubstitutions", "updateImageSubstitution"};
    const char* const properties[] = {
        "scroll", "hscroll", "maxscroll", "maxhscroll", "background", "backgroundColor", "border", "borderColor",
        "bottomScroll", "mouseWheelEnabled", "antiAliasType", "autoSize", "condenseWhite", "embedFonts", "html",
        "htmlText", "length", "maxChars", "multiline", "password", "restrict", "selectable", "styleSheet",
        "tabIndex", "text", "textColor", "textHeight", "textWidth", "type", "variable", "wordWrap"};
    std::vector<std::string> expected;
    for (const char* name : methods) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Proto()->FindMember(Env()->GetSC(), Str(name), &m));
        EXPECT_EQ(m.GetMemberFlags(), 0x01);
        EXPECT_FALSE(m.Value.ToFunction(Env()).IsNull());
        expected.push_back(name);
    }
    for (const char* name : properties) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Proto()->FindMember(Env()->GetSC(), Str(name), &m));
        EXPECT_EQ(m.GetMemberFlags(), 0x02);
        EXPECT_EQ(m.Value.GetType(), std::strcmp(name, "restrict") == 0 ? GASValue::NULLTYPE : GASValue::UNSET);
        expected.push_back(name);
    }
    class OwnNames : public GASObjectInterface::MemberVisitor {
    public:
        void Visit(const GASString& name, const GASValue&, uint8_t) override { List.emplace_back(name.ToCStr()); }
        std::vector<std::string> List;
    } own;
    Proto()->VisitMembers(Env()->GetSC(), &own, GASObject::VisitMember_DontEnum | GASObject::VisitMember_NamesOnly);
    for (const char* extra : {"__proto__", "constructor", "__constructor__", "_listeners"})
        own.List.erase(std::remove(own.List.begin(), own.List.end(), std::string(extra)), own.List.end());
    std::sort(own.List.begin(), own.List.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(own.List, expected);

    // The field reads restrict through its prototype; its own properties win.
    EXPECT_TRUE(Get(Field1, "restrict").IsNull());
    EXPECT_EQ(GetText(Field1, "text"), "abc");
}

TEST_F(TextFieldClassTest, GetFontListNamesEachFontOnce)
{
    struct Row {
        bool font, provider;
        std::vector<std::string> names;
    } rows[] = {{false, false, {}}, {true, false, {"fieldfont"}}, {true, true, {"Alpha", "fieldfont"}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.font) + std::to_string(r.provider));
        Options o;
        o.font = r.font;
        ASSERT_NE(Load(Field("x"), o), nullptr) << AllLog();
        GPtr<TfClassFontProvider> provider = GPtr<TfClassFontProvider>::Adopt(new TfClassFontProvider);
        if (r.provider) Root->SetState(GMvState_FontProvider, provider.GetPtr());
        GASValue ctor;
        Env()->GetGC()->GetGlobal()->GetMemberRaw(Env()->GetSC(), Str("TextField"), &ctor);
        const GASValue list = Call(ctor.ToObject(Env()), "getFontList");
        auto* array = dynamic_cast<GASArrayObject*>(list.ToObject(Env()));
        ASSERT_NE(array, nullptr);
        std::vector<std::string> names;
        for (int i = 0; i < array->GetSize(); ++i) names.push_back(array->GetElement(i).ToString(Env()).ToCStr());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, r.names);
        Root->SetState(GMvState_FontProvider, nullptr);
    }
}

TEST_F(TextFieldClassTest, GetTextFormatTakesItsRangeFromTheArguments)
{
    ASSERT_NE(Load(Field("abcdefgh")), nullptr) << AllLog();
    Call(Field1, "setTextFormat", {GASValue(2), GASValue(4), GASValue(BoldFormat().GetPtr())});
    ASSERT_EQ(BoldMap(), "..BB....");
    const double nan = std::nan("");
    struct Row {
        std::vector<GASValue> args;
        const char* bold;  // "undefined": no object
    } rows[] = {
        {{}, "null"},                          // the whole text: mixed
        {{GASValue(2)}, "true"},               // [2, 3)
        {{GASValue(5)}, "false"},              // [5, 6)
        {{GASValue(2), GASValue(4)}, "true"},  // [2, 4)
        {{GASValue(1), GASValue(4)}, "null"},  // mixed
        {{GASValue(3), GASValue(1)}, "undefined"},
        {{GASValue(-5)}, "null"},              // [0, 0): nothing in common
        {{GASValue(2.9), GASValue(3.9)}, "true"},
        {{GASValue(nan)}, "null"},             // [0, end)
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const GASValue tf = Call(Field1, "getTextFormat", rows[i].args);
        if (std::string(rows[i].bold) == "undefined") {
            EXPECT_TRUE(tf.IsUndefined());
            continue;
        }
        GASObject* o = tf.ToObject(Env());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetObjectType(), GASObjectInterface::Object_TextFormat);
        EXPECT_EQ(GetText(o, "bold"), rows[i].bold);
    }
    // The document's defaults, whatever the text holds.
    const GASValue fresh = Call(Field1, "getNewTextFormat");
    ASSERT_NE(fresh.ToObject(Env()), nullptr);
    EXPECT_EQ(GetText(fresh.ToObject(Env()), "size"), "12");
}

TEST_F(TextFieldClassTest, SetTextFormatTakesItsRangeFromTheArguments)
{
    const double nan = std::nan("");
    struct Row {
        std::vector<double> range;  // before the format argument
        const char* map;
    } rows[] = {
        {{}, "BBBBBB"},      {{2}, "..B..."},     {{2.7}, "..B..."},  {{-1}, "......"}, {{nan}, "......"},
        {{1, 3}, ".BB..."},  {{2, 1}, "......"},  {{-4, 2}, "BB...."}, {{1, nan}, "......"}, {{4, 99}, "....BB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.map);
        ASSERT_NE(Load(Field("abcdef")), nullptr) << AllLog();
        std::vector<GASValue> args;
        for (double d : r.range) args.push_back(GASValue(d));
        args.push_back(GASValue(BoldFormat().GetPtr()));
        Call(Field1, "setTextFormat", args);
        EXPECT_EQ(BoldMap(), r.map);
    }
    // Anything but a TextFormat changes nothing; so does a style sheet.
    ASSERT_NE(Load(Field("abcdef")), nullptr);
    GPtr<GASObject> plain = GPtr<GASObject>::Adopt(new GASObject(Env()));
    plain->SetMember(Env(), Str("bold"), GASValue(true));
    Call(Field1, "setTextFormat", {GASValue(plain.GetPtr())});
    EXPECT_EQ(BoldMap(), "......");
    GPtr<GASObject> sheet = GPtr<GASObject>::Adopt(new GASStyleSheetObject(Env()));
    Field1->SetMember(Env(), Str("styleSheet"), GASValue(sheet.GetPtr()));
    Call(Field1, "setTextFormat", {GASValue(BoldFormat().GetPtr())});
    Call(Field1, "setNewTextFormat", {GASValue(BoldFormat().GetPtr())});
    Call(Field1, "replaceText", {GASValue(0), GASValue(1), GASValue(Str("z"))});
    EXPECT_EQ(BoldMap(), "......");
    EXPECT_EQ(Text(), "abcdef");
    // Without the sheet the new default applies to text added later only.
    Field1->SetMember(Env(), Str("styleSheet"), GASValue());
    Call(Field1, "setNewTextFormat", {GASValue(BoldFormat().GetPtr())});
    EXPECT_EQ(BoldMap(), "......");
    Call(Field1, "replaceText", {GASValue(6), GASValue(6), GASValue(Str("gh"))});
    EXPECT_EQ(BoldMap(), "......BB");
}

TEST_F(TextFieldClassTest, ReplaceTextAndReplaceSelKeepTheFormatsInForce)
{
    struct Row {
        const char* start;
        double b, e;
        const char* insert;
        const char* text;
        const char* bold;
    } rows[] = {
        {"xyz", 0, 0, "abc", "abcxyz", "BBBB.."},  // the first character's formats
        {"xyz", 1, 2, "Q", "xQz", "B.."},
        {"xyz", 3, 3, "!", "xyz!", "B..."},         // at the end: the defaults
        {"xyz", 10, 12, "!", "xyz!", "B..."},       // past it: appended
        {"", 0, 0, "ab", "ab", ".."},  // an empty field: the defaults
        {"xyz", 2, 1, "Q", "xyz", "B.."},
        {"xyz", -1, 1, "Q", "xyz", "B.."},
        {"xyz", 1, std::nan(""), "Q", "xyz", "B.."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.start) + "/" + r.insert);
        ASSERT_NE(Load(Field(r.start)), nullptr) << AllLog();
        if (*r.start) Call(Field1, "setTextFormat", {GASValue(0), GASValue(BoldFormat().GetPtr())});
        Call(Field1, "replaceText", {GASValue(r.b), GASValue(r.e), GASValue(Str(r.insert))});
        EXPECT_EQ(Text(), r.text);
        EXPECT_EQ(BoldMap(), r.bold);
    }

    // replaceSel: the selection goes, the caret follows the new text, and a
    // text past the fixed buffer takes the long path.
    ASSERT_NE(Load(Field("abcdef")), nullptr);
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*Field1->GetDocument());
    ASSERT_NE(kit, nullptr);
    Field1->SetSelection(1, 3);
    Call(Field1, "replaceSel", {GASValue(Str("XY"))});
    EXPECT_EQ(Text(), "aXYdef");
    EXPECT_EQ(kit->GetCursorPos(), 3u);
    const std::string longText(3000, 'q');
    Field1->SetSelection(0, 6);
    Call(Field1, "replaceSel", {GASValue(Str(longText.c_str()))});
    EXPECT_EQ(Text(), longText);
    EXPECT_EQ(kit->GetCursorPos(), 3000u);

    // A read-only field that cannot be selected has no kit: nothing changes.
    moviewriter::EditText e = Field("abc", false);
    e.noSelect = true;
    ASSERT_NE(Load(e), nullptr);
    ASSERT_EQ(GMvTextEditorKit::Of(*Field1->GetDocument()), nullptr);
    Call(Field1, "replaceSel", {GASValue(Str("Z"))});
    EXPECT_EQ(Text(), "abc");
}

TEST_F(TextFieldClassTest, RemoveTextFieldNeedsAScriptDepth)
{
    ASSERT_NE(Load(Field("a")), nullptr) << AllLog();
    EXPECT_EQ(Call(Field1, "getDepth").ToNumber(Env()), -16383.0);
    Call(Field1, "removeTextField");
    EXPECT_TRUE(Logged("field.removeMovieClip() failed - depth must be >= 0\n")) << AllLog();
    EXPECT_EQ(Root->GetLevelMovie(0)->GetCharacterAtDepth(1), Field1);

    Options o;
    o.depth = 16384 + 3;
    ASSERT_NE(Load(Field("a"), o), nullptr);
    EXPECT_EQ(Call(Field1, "getDepth").ToNumber(Env()), 3.0);
    GPtr<GMvEditTextCharacter> hold(Field1);
    Call(Field1, "removeTextField");
    EXPECT_EQ(Root->GetLevelMovie(0)->GetCharacterAtDepth(o.depth), nullptr);
}

TEST_F(TextFieldClassTest, QueriesAnswerMinusOneUndefinedEmptyOrNull)
{
    ASSERT_NE(Load(Field("ab cd")), nullptr) << AllLog();
    struct Row {
        const char* method;
        std::vector<GASValue> args;
        const char* result;
    } rows[] = {
        {"getLineOffset", {GASValue(-1)}, "-1"},
        {"getLineOffset", {GASValue(0)}, "0"},
        {"getLineOffset", {GASValue(7)}, "-1"},
        {"getLineIndexOfChar", {GASValue(-3)}, "-1"},
        {"getLineIndexOfChar", {GASValue(4)}, "0"},
        {"getLineLength", {GASValue(0)}, "5"},
        {"getLineLength", {GASValue(-1)}, "-1"},
        {"getFirstCharInParagraph", {GASValue(3)}, "0"},
        {"getLineText", {GASValue(-1)}, "undefined"},
        {"getLineText", {GASValue(0)}, "ab cd"},
        {"getLineText", {GASValue(9)}, ""},
        {"getLineMetrics", {GASValue(-1)}, "undefined"},
        {"getLineMetrics", {GASValue(9)}, "undefined"},
        {"getCharBoundaries", {GASValue(99)}, "null"},
        {"getCharBoundaries", {GASValue(-1)}, "null"},
        {"getExactCharBoundaries", {GASValue(99)}, "null"},
        {"getCharIndexAtPoint", {GASValue(5)}, "undefined"},
        {"getCharIndexAtPoint", {GASValue(-500), GASValue(-500)}, "-1"},
        {"getLineIndexAtPoint", {GASValue(5)}, "undefined"},
        {"getLineOffset", {}, "undefined"},
        {"setImageSubstitutions", {GASValue()}, "false"},
        {"updateImageSubstitution", {GASValue(Str("id"))}, "false"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.method) + " " + std::to_string(r.args.size()));
        const GASValue v = Call(Field1, r.method, r.args);
        EXPECT_EQ(std::string(v.ToString(Env()).ToCStr()), r.result);
    }
    // A character's box, in pixels: 12 px text, each glyph half an em.
    const GASValue box = Call(Field1, "getCharBoundaries", {GASValue(1)});
    ASSERT_NE(box.ToObject(Env()), nullptr);
    EXPECT_DOUBLE_EQ(Get(box.ToObject(Env()), "width").ToNumber(Env()), 6.0);
    const GASValue metrics = Call(Field1, "getLineMetrics", {GASValue(0)});
    ASSERT_NE(metrics.ToObject(Env()), nullptr);
    EXPECT_DOUBLE_EQ(Get(metrics.ToObject(Env()), "width").ToNumber(Env()), 30.0);

    // An object made with new TextField has no field: every method answers
    // nothing.
    GPtr<GASObject> loose = GPtr<GASObject>::Adopt(new GASTextFieldObject(Env()));
    for (const char* method : {"getLineOffset", "getTextFormat", "getLineText"})
        EXPECT_TRUE(Call(loose.GetPtr(), method, {GASValue(0)}).IsUndefined()) << method;
}

TEST_F(TextFieldClassTest, CompositionStylesCopyPerObjectAndThePrototypeKeepsTheDefaults)
{
    ASSERT_NE(Load(Field("abc")), nullptr) << AllLog();
    GASObject* proto = Proto();
    ASSERT_NE(proto, nullptr);
    const struct {
        const char* category;
        const char* style;
    } defaults[] = {
        {"compositionSegment", "underlineStyle=dotted;"},
        {"clauseSegment", "underlineStyle=thick;"},
        {"convertedSegment", "underlineStyle=single;"},
        {"phraseLengthAdj", "backgroundColor=0;textColor=16777215;"},
        {"lowConfSegment", "underlineStyle=single;underlineColor=65280;"},
        {"CompositionSegment", "undefined"},
    };
    for (const auto& d : defaults)
        EXPECT_EQ(Style(Call(proto, "getIMECompositionStringStyle", {GASValue(Str(d.category))})), d.style)
            << d.category;

    auto style = [&](std::vector<std::pair<const char*, GASValue>> members) {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new GASObject(Env()));
        for (auto& [n, v] : members) o->SetMember(Env(), Str(n), v);
        return o;
    };
    auto set = [&](GASObjectInterface* target, const char* category, const GPtr<GASObject>& s) {
        Call(target, "setIMECompositionStringStyle", {GASValue(Str(category)), GASValue(s.GetPtr())});
    };
    auto get = [&](GASObjectInterface* target, const char* category) {
        return Style(Call(target, "getIMECompositionStringStyle", {GASValue(Str(category))}));
    };
    set(Field1, "clauseSegment", style({{"textColor", GASValue(double(0x123456))}}));
    EXPECT_EQ(get(Field1, "clauseSegment"), "underlineStyle=thick;textColor=1193046;");
    set(Field1, "clauseSegment", style({{"textColor", GASValue(Str("none"))}, {"backgroundColor", GASValue(255)}}));
    EXPECT_EQ(get(Field1, "clauseSegment"), "underlineStyle=thick;backgroundColor=255;");
    set(Field1, "clauseSegment", style({{"underlineStyle", GASValue(Str("Single"))}}));
    EXPECT_EQ(get(Field1, "clauseSegment"), "backgroundColor=255;");
    set(Field1, "clauseSegment",
        style({{"underlineStyle", GASValue(Str("ditheredThick"))}, {"textColor", GASValue(std::nan(""))},
               {"underlineColor", GASValue(HUGE_VAL)}}));
    EXPECT_EQ(get(Field1, "clauseSegment"), "underlineStyle=ditheredThick;backgroundColor=255;");
    EXPECT_EQ(get(proto, "clauseSegment"), "underlineStyle=thick;");

    // The field copied all five records: a later change of the prototype
    // does not reach it, but reaches objects that still inherit.
    GPtr<GASObject> loose = GPtr<GASObject>::Adopt(new GASTextFieldObject(Env()));
    set(proto, "compositionSegment", style({{"underlineStyle", GASValue(Str("thick"))}}));
    EXPECT_EQ(get(Field1, "compositionSegment"), "underlineStyle=dotted;");
    EXPECT_EQ(get(loose.GetPtr(), "compositionSegment"), "underlineStyle=thick;");
    EXPECT_EQ(get(Field1, "nonsense"), "undefined");

    // A composition takes the field object's styles.
    Field1->CreateCompositionString();
    GMvTextCompositionString* cs = GMvTextEditorKit::Of(*Field1->GetDocument())->GetCompositionString();
    ASSERT_NE(cs, nullptr);
    const GMvTextHighlightInfo& clause = cs->GetStyles().GetElement(GMvTextIMEStyle::SC_ClauseSegment);
    EXPECT_EQ(clause.GetUnderlineStyle(), GMvTextHighlightInfo::Underline_DitheredThick);
    EXPECT_EQ(clause.BackgroundColor.Raw, 0xFF0000FFu);
}

TEST_F(TextFieldClassTest, CommitCompositionStringStopsAtTheMaximumLength)
{
    moviewriter::EditText e = Field("abc");
    e.hasMaxLength = true;
    e.maxLength = 5;
    ASSERT_NE(Load(e), nullptr) << AllLog();
    GASObject* object = Field1->GetASObject();
    ASSERT_NE(object, nullptr);
    GPtr<GASCFunctionObject> onChanged =
        GPtr<GASCFunctionObject>::Adopt(new GASCFunctionObject(Env()->GetSC(), &TfClassOnChanged));
    GASValue handler;
    handler.SetAsFunction(GASFunctionRef(onChanged.GetPtr()));
    Field1->SetMember(Env(), Str("onChanged"), handler);
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*Field1->GetDocument());
    ASSERT_NE(kit, nullptr);
    kit->SetCursorPos(1, false);
    // Without a composition nothing happens.
    Field1->CommitCompositionString(L"zz", ~0u);
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(gTfClassChanged, 0);
    EXPECT_EQ(Field1->GetCompositionStringPosition(), ~0u);

    struct Step {
        const wchar_t* composed;
        const wchar_t* commit;  // null: the composition's own
        const char* text;
        unsigned caret;
    } steps[] = {{L"xyz", nullptr, "axybc", 3}, {L"q", L"qq", "axybc", 3}};
    int changed = 0;
    for (const Step& s : steps) {
        Field1->CreateCompositionString();
        Field1->SetCompositionStringText(s.composed, unsigned(std::wcslen(s.composed)));
        EXPECT_EQ(Field1->GetCompositionStringLength(), std::wcslen(s.composed));
        Field1->CommitCompositionString(s.commit, ~0u);
        EXPECT_EQ(Text(), s.text);
        EXPECT_EQ(kit->GetCursorPos(), s.caret);
        EXPECT_EQ(Field1->GetCompositionStringLength(), 0u);
        EXPECT_EQ(gTfClassChanged, ++changed);
    }
    Field1->ReleaseCompositionString();
    EXPECT_EQ(kit->GetCompositionString(), nullptr);
}

TEST_F(TextFieldClassTest, GetFontResourceLogsWhatTheFontIdNames)
{
    moviewriter::ShapeBody shape;
    shape.id = 3;
    const std::vector<uint8_t> shapeTag = moviewriter::DefineShapeBody(2, shape, moviewriter::ShapeRecords(1, 0).End());
    struct Row {
        uint16_t fontId;
        bool found;
        const char* log;
    } rows[] = {
        {2, true, nullptr},
        {0, false, nullptr},
        {3, false, "Error: Font id = 3 is referring to non-font resource in text field id = 1, def text = 'Hi'\n"},
        {9, false, "Error: Resource for font id = 9 is not found in text field id = 1, def text = 'Hi'\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fontId);
        moviewriter::EditText e = Field("Hi");
        e.hasFont = r.fontId != 0;
        e.fontId = r.fontId;
        e.fontHeight = 240;
        Options o;
        o.font = r.fontId != 0;
        o.tags.push_back({2, shapeTag});
        ASSERT_NE(Load(e, o), nullptr) << AllLog();
        Log->Entries.clear();
        GMvFontResource* font = Field1->GetFontResource();
        EXPECT_EQ(font != nullptr, r.found);
        if (r.log)
            EXPECT_EQ(AllLog(), r.log);
        else
            EXPECT_EQ(AllLog(), "");
    }
}

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

void TfClassPushPath(ActionWriter& a, const std::vector<std::string>& path)
{
    a.PushString(path[0]);
    a.Op(GASAction::GetVariable);
    for (size_t i = 1; i < path.size(); ++i) {
        a.PushString(path[i]);
        a.Op(GASAction::GetMember);
    }
}

// object.method(args), the arguments given as pushes of their own.
void TfClassCall(ActionWriter& a, const std::vector<std::string>& object, const char* method,
                 const std::vector<std::function<void(ActionWriter&)>>& args)
{
    for (size_t i = args.size(); i-- > 0;) args[i](a);
    a.Push({PushItem::Int(int32_t(args.size()))});
    TfClassPushPath(a, object);
    a.PushString(method);
    a.Op(GASAction::CallMethod);
}

std::function<void(ActionWriter&)> TfClassInt(int v)
{
    return [v](ActionWriter& a) { a.Push({PushItem::Int(v)}); };
}

std::function<void(ActionWriter&)> TfClassVar(const char* name)
{
    return [name](ActionWriter& a) { TfClassPushPath(a, {name}); };
}

void TfClassSet(ActionWriter& a, const std::vector<std::string>& object, const char* member,
                const std::function<void(ActionWriter&)>& value)
{
    TfClassPushPath(a, object);
    a.PushString(member);
    value(a);
    a.Op(GASAction::SetMember);
}

}  // namespace

TEST_F(TextFieldClassTest, FrameScriptUsesTheClassThroughByteCode)
{
    constexpr uint8_t NewObject = 0x40, NewMethod = 0x53;
    ActionWriter a;
    // var tf = new TextFormat(); tf.bold = true; field.setTextFormat(1, 3, tf);
    a.PushString("tf");
    a.Push({PushItem::Int(0)});
    a.PushString("TextFormat");
    a.Op(NewObject);
    a.Op(GASAction::SetVariable);
    TfClassSet(a, {"tf"}, "bold", [](ActionWriter& w) { w.Push({PushItem::Bool(true)}); });
    TfClassCall(a, {"field"}, "setTextFormat", {TfClassInt(1), TfClassInt(3), TfClassVar("tf")});
    a.Op(GASAction::Pop);
    // trace(field.getTextFormat(1).bold); trace(field.getTextFormat(0).bold);
    for (int at : {1, 0}) {
        TfClassCall(a, {"field"}, "getTextFormat", {TfClassInt(at)});
        a.PushString("bold");
        a.Op(GASAction::GetMember);
        a.Op(GASAction::Trace);
    }
    // var ss = new TextField.StyleSheet(); field.styleSheet = ss;
    a.PushString("ss");
    a.Push({PushItem::Int(0)});
    TfClassPushPath(a, {"TextField"});
    a.PushString("StyleSheet");
    a.Op(NewMethod);
    a.Op(GASAction::SetVariable);
    TfClassSet(a, {"field"}, "styleSheet", TfClassVar("ss"));
    // Under a style sheet "input" keeps the field dynamic; without, it takes.
    for (bool sheet : {true, false}) {
        if (!sheet) TfClassSet(a, {"field"}, "styleSheet", [](ActionWriter& w) { w.Push({PushItem::Null()}); });
        TfClassSet(a, {"field"}, "type", [](ActionWriter& w) { w.PushString("input"); });
        TfClassPushPath(a, {"field", "type"});
        a.Op(GASAction::Trace);
    }
    TfClassCall(a, {"field"}, "getDepth", {});
    a.Op(GASAction::Trace);
    Options o;
    o.actions = a.Finish();
    ASSERT_NE(Load(Field("abcdef", false), o), nullptr) << AllLog();
    std::vector<std::string> traces;
    for (const auto& e : Log->Entries)
        if (e.Type == GMvLog::Log_ScriptMessage) traces.push_back(e.Text);
    EXPECT_EQ(traces, (std::vector<std::string>{"true\n", "false\n", "dynamic\n", "input\n", "-16383\n"})) << AllLog();
    EXPECT_EQ(BoldMap(), ".BB...");
    EXPECT_EQ(Env()->GetGC()->GetClassCreateCount("StyleSheet"), 1u);
}

TEST_F(TextFieldClassTest, FieldsWithoutAScriptObjectKeepTheCompositionDefaults)
{
    ASSERT_NE(Load(Field("abc")), nullptr) << AllLog();
    // Placed fields get their object as they load; one made outside a
    // display list has none (no environment to make it in).
    GPtr<GMvEditTextCharacter> field = GPtr<GMvEditTextCharacter>::Adopt(
        new GMvEditTextCharacter(Field1->GetCharacterDef(), Movie.GetPtr(), Root.GetPtr(), nullptr, 7));
    ASSERT_EQ(field->GetASObject(), nullptr);
    const GASValue category(Str("compositionSegment"));
    EXPECT_TRUE(Call(field.GetPtr(), "getIMECompositionStringStyle", {category}, true).IsUndefined());
    GPtr<GASObject> thick = GPtr<GASObject>::Adopt(new GASObject(Env()));
    thick->SetMember(Env(), Str("underlineStyle"), GASValue(Str("thick")));
    Call(Proto(), "setIMECompositionStringStyle", {category, GASValue(thick.GetPtr())});
    // Setting on a field without its object does nothing either.
    Call(field.GetPtr(), "setIMECompositionStringStyle", {category, GASValue(thick.GetPtr())}, true);
    EXPECT_EQ(field->GetASObject(), nullptr);

    auto compositionUnderline = [](GMvEditTextCharacter* f) {
        f->CreateCompositionString();
        GMvTextCompositionString* cs = GMvTextEditorKit::Of(*f->GetDocument())->GetCompositionString();
        return cs->GetStyles().GetElement(GMvTextIMEStyle::SC_CompositionSegment).GetUnderlineStyle();
    };
    ASSERT_NE(GMvTextEditorKit::Of(*field->GetDocument()), nullptr);
    EXPECT_EQ(compositionUnderline(field.GetPtr()), GMvTextHighlightInfo::Underline_Dotted);
    // A field with its object inherits the prototype's styles.
    EXPECT_EQ(compositionUnderline(Field1), GMvTextHighlightInfo::Underline_Thick);
}

TEST_F(TextFieldClassTest, ClipboardAndAppendMethodsTakeTheirRangesFromArgumentsOrTheSelection)
{
    struct Step {
        const char* method;
        std::vector<double> args;  // after richText false; empty: no arguments at all
        const char* text;
    } steps[] = {
        {"copyToClipboard", {1, 3}, "abcdef"},
        {"pasteFromClipboard", {6, 6}, "abcdefbc"},
        {"cutToClipboard", {0, 2}, "cdefbc"},
        {"pasteFromClipboard", {2, 4}, "cdabbc"},  // replaces [2, 4)
        {"cutToClipboard", {}, "bbc"},             // the selection [0, 3) set below
        {"pasteFromClipboard", {}, "cdabbc"},      // at the caret
    };
    ASSERT_NE(Load(Field("abcdef")), nullptr) << AllLog();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.method);
        std::vector<GASValue> args;
        if (!s.args.empty()) {
            args.push_back(GASValue(false));
            for (double d : s.args) args.push_back(GASValue(d));
        } else if (std::string(s.method) == "cutToClipboard") {
            Field1->SetSelection(0, 3);
        } else {
            Field1->SetSelection(0, 0);
        }
        Call(Field1, s.method, args);
        EXPECT_EQ(Text(), s.text);
    }

    Call(Field1, "appendText", {GASValue(Str(" <b>x</b>"))});
    EXPECT_EQ(Text(), "cdabbc <b>x</b>");
    Call(Field1, "appendHtml", {GASValue(Str("<b>yz</b>"))});
    EXPECT_EQ(Text().substr(Text().size() - 2), "yz");
    EXPECT_EQ(BoldMap().substr(BoldMap().size() - 2), "BB");
    const std::string before = Text();
    Call(Field1, "appendText", {});
    EXPECT_EQ(Text(), before);
    // A style sheet keeps the text as assigned.
    GPtr<GASObject> sheet = GPtr<GASObject>::Adopt(new GASStyleSheetObject(Env()));
    Field1->SetMember(Env(), Str("styleSheet"), GASValue(sheet.GetPtr()));
    EXPECT_EQ(Get(Field1, "styleSheet").ToObject(Env()), sheet.GetPtr());
    Call(Field1, "appendText", {GASValue(Str("q"))});
    Call(Field1, "appendHtml", {GASValue(Str("q"))});
    EXPECT_EQ(Text(), before);
}

TEST_F(TextFieldClassTest, HostQueriesFallBackWithoutAKit)
{
    // Without a kit: the empty caret rectangle, no scrolls, fixed colours.
    moviewriter::EditText plain = Field("abc", false);
    plain.noSelect = true;
    ASSERT_NE(Load(plain), nullptr) << AllLog();
    ASSERT_EQ(GMvTextEditorKit::Of(*Field1->GetDocument()), nullptr);
    float h = -1, v = -1;
    GRect<float> r = Field1->GetCursorBounds(1, &h, &v);
    EXPECT_TRUE(r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(Field1->GetSelectedTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(Field1->GetSelectedBackgroundColor(), 0xFF000000u);
    Field1->CreateCompositionString();  // nothing to make it in
    EXPECT_EQ(Field1->GetCompositionStringPosition(), ~0u);

    // With one: the kit's colours, and a caret one character to the right
    // of the first (each glyph is 6 px = 120 twips wide).
    ASSERT_NE(Load(Field("abc")), nullptr);
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*Field1->GetDocument());
    ASSERT_NE(kit, nullptr);
    GColor bk, text;
    bk.Raw = 0xFF112233u;
    text.Raw = 0xFF445566u;
    kit->SetActiveSelectionColors(bk, text);
    EXPECT_EQ(Field1->GetSelectedTextColor(), 0xFF445566u);
    EXPECT_EQ(Field1->GetSelectedBackgroundColor(), 0xFF112233u);
    const GRect<float> first = Field1->GetCursorBounds(0, nullptr, nullptr);
    const GRect<float> second = Field1->GetCursorBounds(1, &h, &v);
    EXPECT_FLOAT_EQ(second.Left - first.Left, 120.0f);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(TextFieldClassTest, AStyleSheetEntryMadeEarlierIsLeftAlone)
{
    struct Row {
        bool entryFirst;
        bool member;
    } rows[] = {{false, true}, {true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entryFirst);
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(nullptr, &collector, &TfClassTable());
        GASStringContext sc(gc.get(), 8);
        const GASString name = gc->GetBuiltin(GASBuiltin_StyleSheet);
        if (r.entryFirst) gc->AddBuiltinClassRegistrar(name, &GASStyleSheetCtorFunction::Register, nullptr);
        GASFunctionObject* ctor = gc->ResolveClass("TextField");
        ASSERT_NE(ctor, nullptr);
        GASMember m;
        EXPECT_EQ(ctor->FindMember(&sc, name, &m), r.member);
        EXPECT_NE(gc->GetBuiltinClassRegistrar(name), nullptr);
        EXPECT_EQ(gc->GetClassCreateCount("StyleSheet"), 0u);
        gc->PreClean(false);
    }
}

namespace {

// onLoad of the style sheets a test loads: which sheet, with what.
std::vector<std::pair<const GASObjectInterface*, std::string>> gTfClassSheetLoads;

void TfClassSheetOnLoad(const GASFnCall& fn)
{
    const bool isBool = fn.NArgs == 1 && fn.Arg(0)->GetType() == GASValue::BOOLEAN;
    gTfClassSheetLoads.emplace_back(fn.ThisPtr, isBool ? (fn.Arg(0)->ToBool(fn.Env) ? "true" : "false") : "?");
}

// iconv's reading of bytes in the given encoding, as UTF-8.
std::string TfClassIconvUtf8(const std::string& bytes, const char* from)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1)) return "(iconv refused " + std::string(from) + ")";
    std::string in = bytes, out(bytes.size() * 4 + 8, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1)) return "(iconv failed)";
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

// StyleSheet.load through the movie's load queue: each file's signature picks
// its decoding, and the styles read equal those of iconv's decoding of the
// same bytes parsed as text; empty, missing, oversized files and names that
// could leave the movie's folder give onLoad(false).
TEST_F(TextFieldClassTest, StyleSheetFilesLoadThroughTheQueueByTheirSignature)
{
    // A font name and a class outside ASCII. The kernel's UTF-8 reading
    // keeps to the 16-bit plane; UTF-16 files also carry a pair of surrogates.
    const std::u16string css = u"p{font-family:Caf\u00e9;color:#12ab34} .\u4e2d{font-size:14px}";
    const std::u16string wide = u"p{font-family:A\U0001F600}";
    const std::string utf8 = TfClassIconvUtf8(Utf16Bytes(css, false), "UTF-16LE");
    std::string big(GMvCSSLoadReceiver::MaxFileBytes + 10, ' ');
    big.replace(0, 6, "p{x:1}");
    const std::string wideStyles =
        "p{fontFamily=A" + TfClassIconvUtf8(Utf16Bytes(u"\U0001F600", false), "UTF-16LE") + ";}";
    const std::string styles = ".\u4e2d{fontSize=14;}p{color=#12AB34;fontFamily=Caf\u00e9;}";
    const struct File {
        const char* Name;
        bool Written;
        std::string Bytes;
        const char* Encoding;  // iconv's name of the text after the signature; null: no styles
        size_t Signature;
        const std::string* Styles;  // the sheet's styles, as dumped below
    } files[] = {
        {"u8.css", true, utf8, "UTF-8", 0, &styles},
        {"u8sig.css", true, "\xEF\xBB\xBF" + utf8, "UTF-8", 3, &styles},
        {"le.css", true, "\xFF\xFE" + Utf16Bytes(css, false), "UTF-16LE", 2, &styles},
        {"be.css", true, "\xFE\xFF" + Utf16Bytes(css, true), "UTF-16BE", 2, &styles},
        {"le2.css", true, "\xFF\xFE" + Utf16Bytes(wide, false), "UTF-16LE", 2, &wideStyles},
        {"be2.css", true, "\xFE\xFF" + Utf16Bytes(wide, true), "UTF-16BE", 2, &wideStyles},
        {"empty.css", true, "", nullptr, 0, nullptr},
        {"missing.css", false, "", nullptr, 0, nullptr},
        {"big.css", true, big, nullptr, 0, nullptr},
        {"../ui/u8.css", false, "", nullptr, 0, nullptr},
        {"/ui/u8.css", false, "", nullptr, 0, nullptr},
        {"file:u8.css", false, "", nullptr, 0, nullptr},
    };
    for (const File& f : files)
        if (f.Written) Add(std::string("ui/") + f.Name, std::vector<uint8_t>(f.Bytes.begin(), f.Bytes.end()));
    ASSERT_NE(Load(Field("abc")), nullptr) << AllLog();
    const GASValue ctor = Get(Get(Env()->GetGC()->GetGlobal(), "TextField").ToObject(Env()), "StyleSheet");
    GASFunctionObject* sheetCtor = ctor.ToFunction(Env()).Function;
    ASSERT_NE(sheetCtor, nullptr);
    auto newSheet = [&] {
        GPtr<GASObject> s = GPtr<GASObject>::Adopt(sheetCtor->CreateNewObject(Env()));
        s->SetMember(Env(), Str("onLoad"), GASValue(Env()->GetSC(), TfClassSheetOnLoad));
        return s;
    };
    // Every style of a sheet as "name{member=value;...}", members sorted.
    auto dump = [&](GASObject* sheet) {
        std::string out;
        const GASValue namesValue = Call(sheet, "getStyleNames");
        GASObject* names = namesValue.ToObject(Env());
        auto* array = dynamic_cast<GASArrayObject*>(names);
        if (!array) return std::string("no names");
        std::vector<std::string> sorted;
        for (int i = 0; i < array->GetSize(); ++i) sorted.push_back(array->GetElement(i).ToString(Env()).ToCStr());
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& n : sorted) {
            const GASValue styleValue = Call(sheet, "getStyle", {GASValue(Str(n.c_str()))});
            GASObject* style = styleValue.ToObject(Env());
            class Members : public GASObjectInterface::MemberVisitor {
            public:
                explicit Members(GASEnvironment* env) : Env(env) {}
                void Visit(const GASString& name, const GASValue& v, uint8_t) override
                {
                    List.push_back(std::string(name.ToCStr()) + "=" + v.ToString(Env).ToCStr());
                }
                GASEnvironment* Env;
                std::vector<std::string> List;
            } members(Env());
            if (style) style->VisitMembers(Env()->GetSC(), &members, 0);
            std::sort(members.List.begin(), members.List.end());
            out += n + "{";
            for (const std::string& m : members.List) out += m + ";";
            out += "}";
        }
        return out;
    };

    std::vector<GPtr<GASObject>> sheets;
    for (const File& f : files) {
        sheets.push_back(newSheet());
        EXPECT_TRUE(Call(sheets.back().GetPtr(), "load", {GASValue(Str(f.Name))}).ToBool(Env())) << f.Name;
    }
    gTfClassSheetLoads.clear();
    Log->Entries.clear();
    Root->Advance(0.0f);
    ASSERT_EQ(gTfClassSheetLoads.size(), std::size(files)) << AllLog();
    for (size_t i = 0; i < std::size(files); ++i) {
        const File& f = files[i];
        SCOPED_TRACE(f.Name);
        EXPECT_EQ(gTfClassSheetLoads[i].first, static_cast<const GASObjectInterface*>(sheets[i].GetPtr()));
        EXPECT_EQ(gTfClassSheetLoads[i].second, f.Styles ? "true" : "false");
        EXPECT_EQ(dump(sheets[i].GetPtr()), f.Styles ? *f.Styles : "");
        if (f.Styles != &styles) continue;
        // The same text decoded by iconv and given to parseCSS.
        GPtr<GASObject> reference = newSheet();
        const std::string text = TfClassIconvUtf8(f.Bytes.substr(f.Signature), f.Encoding);
        EXPECT_TRUE(Call(reference.GetPtr(), "parseCSS", {GASValue(Str(text.c_str()))}).ToBool(Env())) << text;
        EXPECT_EQ(dump(sheets[i].GetPtr()), dump(reference.GetPtr()));
    }
    // One line for the oversized file, one for each refused name.
    EXPECT_EQ(CountLogged("Style sheet of more than 1048576 bytes refused: the limit is 1048576 bytes"), 1) << AllLog();
    EXPECT_EQ(CountLogged("refused: only names relative to the movie"), 3) << AllLog();
}
