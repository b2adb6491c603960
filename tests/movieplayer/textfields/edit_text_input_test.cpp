// Fields on a running movie: focus, keys through the root's input queue and
// the action queue, the mouse wheel, hit tests, cursors, "asfunction:"
// links and the script properties. The movies come from the movie writers
// and the real tag loaders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/builtins/as_drop_shadow_filter.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/text_editor_kit.h"
#include "tests/movieplayer/textfields/field_movie_fixture.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"

// Bound variables live on the field's parent clip.
class EditTextParentVariables : public GMvEditTextVariableStore {
public:
    GASEnvironment* GetEnvironment(GMvEditTextCharacter* field) override { return field->GetASEnvironment(); }
    bool GetVariable(GMvEditTextCharacter* field, const char* name, GASValue* out) override
    {
        GMvASCharacter* parent = field->GetParent();
        GASEnvironment* env = field->GetASEnvironment();
        if (!parent || !env) return false;
        GASValue v;
        if (!parent->GetMember(env, env->CreateString(name), &v) || v.IsUndefined()) return false;
        if (out) *out = v;
        return true;
    }
    void SetVariable(GMvEditTextCharacter* field, const char* name, const GASValue& value) override
    {
        GMvASCharacter* parent = field->GetParent();
        GASEnvironment* env = field->GetASEnvironment();
        if (parent && env) parent->SetMember(env, env->CreateString(name), value);
    }
};

namespace {

// What the native script functions of the tests saw.
struct InputCalls {
    int count = 0;
    int nargs = -1;
    std::string arg;
};
InputCalls gInputCalls;

void RecordInputCall(const GASFnCall& fn)
{
    ++gInputCalls.count;
    gInputCalls.nargs = fn.NArgs;
    gInputCalls.arg.clear();
    if (fn.NArgs > 0 && fn.Arg(0)) gInputCalls.arg = fn.Arg(0)->ToString(fn.Env).ToCStr();
}

}  // namespace

class EditTextInputTest : public FieldMovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        OpenFieldLoader();
        gInputCalls = InputCalls();
    }
    static moviewriter::EditText Input(const std::string& text)
    {
        moviewriter::EditText e;
        e.id = 1;
        e.xMin = -40;
        e.yMin = -40;
        e.xMax = 4000;
        e.yMax = 400;
        e.hasText = !text.empty();
        e.text = text;
        return e;
    }
    // A laid-out font (id 2) with blank outlines: digits, letters and the
    // space, each 512 em units wide, 1024 units from ascent to descent.
    static std::vector<uint8_t> FontTag()
    {
        return fieldmovie::BlankFontTag("fieldfont", " 0123456789" + fieldmovie::Letters());
    }
    // A field that names no font takes the laid-out one at 12 px.
    static moviewriter::EditText WithLaidOutFont(moviewriter::EditText e)
    {
        if (!e.hasFont) {
            e.hasFont = true;
            e.fontId = 2;
            e.fontHeight = 240;
            e.useOutlines = true;
        }
        return e;
    }
    // One frame: the field at depth 1 of level 0, or at depth 1 of a clip
    // there, and what more adds to the frame.
    GMvEditTextCharacter* Load(moviewriter::EditText e, bool inClip = false,
                               const std::function<void(moviewriter::Writer&)>& more = {})
    {
        moviewriter::Writer w;
        w.Tag(48, FontTag());
        e = WithLaidOutFont(e);
        moviewriter::DefineEditText(w, e);
        if (inClip) {
            moviewriter::Writer nested;
            fieldmovie::PlaceCharacter(nested, e.id, 1, "field");
            nested.ShowFrame();
            nested.End();
            w.DefineSprite(5, 1, nested.Take());
            fieldmovie::PlaceCharacter(w, 5, 1, "clip");
        } else {
            fieldmovie::PlaceCharacter(w, e.id, 1, "field");
        }
        if (more) more(w);
        w.ShowFrame();
        w.End();
        GMvSprite* parent = PlayFirstFrame("ui/input.swf", w.Take());
        if (parent && inClip) parent = dynamic_cast<GMvSprite*>(parent->GetCharacterAtDepth(1));
        return FieldAt(parent, 1);
    }
    void Key(unsigned code, uint8_t keys = 0, uint32_t wchar = 0)
    {
        // A key-down that makes a character queues the character too.
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, code, 0, wchar, keys));
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, code, 0, 0, keys));
    }
    void Type(const std::string& text)
    {
        for (char c : text) Key(unsigned(c >= 'a' && c <= 'z' ? c - 32 : c), 0, uint32_t(c));
    }
    void Step() { Root->Advance(1.0f / 24.0f); }
    GASEnvironment* Env(GMvEditTextCharacter* f) { return f->GetASEnvironment(); }
    GASValue Get(GMvEditTextCharacter* f, const char* name)
    {
        GASValue v;
        f->GetMember(Env(f), Env(f)->CreateString(name), &v);
        return v;
    }
    std::string GetText(GMvEditTextCharacter* f, const char* name)
    {
        return Get(f, name).ToString(Env(f)).ToCStr();
    }
    double GetNumber(GMvEditTextCharacter* f, const char* name) { return Get(f, name).ToNumber(Env(f)); }
    void Set(GMvEditTextCharacter* f, const char* name, const GASValue& v)
    {
        f->SetMember(Env(f), Env(f)->CreateString(name), v);
    }
    GASValue Str(GMvEditTextCharacter* f, const char* text) { return GASValue(Env(f)->CreateString(text)); }
    void SetExtensions(GMvEditTextCharacter* f, bool on)
    {
        Env(f)->GetGC()->SetExtensionsState(on ? GASGlobalContext::Extensions_On : GASGlobalContext::Extensions_Off);
    }

    // A property row writes its value (None: only reads) and reads the name
    // back as a string, with the layout brought up to date in between.
    struct PropertyRow {
        const char* name;
        enum { None, Num, Bool, Text } kind;
        double num;
        const char* text;
        const char* expect;
    };
    void CheckPropertyRows(GMvEditTextCharacter* f, std::span<const PropertyRow> rows)
    {
        for (const PropertyRow& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " -> " + r.expect);
            switch (r.kind) {
            case PropertyRow::Num: Set(f, r.name, GASValue(r.num)); break;
            case PropertyRow::Bool: Set(f, r.name, GASValue(r.num != 0)); break;
            case PropertyRow::Text: Set(f, r.name, Str(f, r.text)); break;
            case PropertyRow::None: break;
            }
            f->GetDocument()->Format();
            EXPECT_EQ(GetText(f, r.name), r.expect);
        }
    }

    EditTextParentVariables Variables;
};

TEST_F(EditTextInputTest, BoundInputFieldTakesTypingEditingKeysAndTheClipboard)
{
    moviewriter::EditText e = Input("");
    e.variable = "v";
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    ASSERT_NE(Env(f), nullptr);
    f->SetVariableStore(&Variables);
    Root->SetKeyboardFocusTo(f);
    ASSERT_TRUE(Root->IsClipKeyboardFocused(f));

    const uint8_t ctrl = GMvSpecialKeysState::Key_CtrlPressed;
    Set(f, "onChanged", GASValue(Env(f)->GetSC(), &RecordInputCall));
    gInputCalls = InputCalls();
    Type("abc");
    Step();
    EXPECT_STREQ(f->GetText(false).ToCStr(), "abc");
    EXPECT_EQ(gInputCalls.count, 3);  // one per typed character
    EXPECT_EQ(gInputCalls.nargs, 1);
    Key(8);  // Backspace
    Step();
    EXPECT_STREQ(f->GetText(false).ToCStr(), "ab");
    Key('A', ctrl);
    Key('C', ctrl);
    Key(35);  // End: the selection collapses at the end
    Key('V', ctrl);
    Step();
    EXPECT_STREQ(f->GetText(false).ToCStr(), "abab");
    GASValue v;
    ASSERT_TRUE(Variables.GetVariable(f, "v", &v));
    EXPECT_STREQ(v.ToString(Env(f)).ToCStr(), "abab");
}

TEST_F(EditTextInputTest, FocusSelectsByKeyboardOnlyAndLeavingCollapses)
{
    struct Row {
        const char* what;
        GMvFocusMovedType moved;
        bool noAuto, alwaysShow;
        unsigned selEnd, afterLeave;
    };
    const Row rows[] = {
        {"tab selects all", GMvFocusMovedByKeyboard, false, false, 5, 0},
        {"a click does not", GMvFocusMovedByMouse, false, false, 0, 0},
        {"noAutoSelection", GMvFocusMovedByKeyboard, true, false, 0, 0},
        {"alwaysShowSelection keeps it", GMvFocusMovedByKeyboard, false, true, 5, 5},
    };
    GMvEditTextCharacter* f = Load(Input("Hello"));
    ASSERT_NE(f, nullptr) << AllLog();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        f->SetTextFlag(GMvEditText_NoAutoSelection, r.noAuto);
        f->SetTextFlag(GMvEditText_AlwaysShowSelection, r.alwaysShow);
        f->GetDocument()->SetSelection(0, 0);
        Root->TransferFocus(f, r.moved);
        GMvTextDocView* doc = f->GetDocument();
        EXPECT_EQ(doc->GetBeginSelection(), 0u);
        EXPECT_EQ(doc->GetEndSelection(), r.selEnd);
        EXPECT_TRUE(GMvTextEditorKit::Of(*doc)->IsFocused());
        Root->TransferFocus(nullptr, GMvFocusMovedByKeyboard);
        EXPECT_EQ(doc->GetEndSelection(), r.afterLeave);
        EXPECT_FALSE(GMvTextEditorKit::Of(*doc)->IsFocused());
    }
}

TEST_F(EditTextInputTest, OnlyFieldsThatTakeInputHearOfFocus)
{
    struct Row {
        const char* what;
        bool readOnly, noSelect;
        int calls;
    };
    const Row rows[] = {{"input", false, false, 2}, {"selectable text", true, false, 2}, {"plain text", true, true, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        moviewriter::EditText e = Input("Hi");
        e.readOnly = r.readOnly;
        e.noSelect = r.noSelect;
        GMvEditTextCharacter* f = Load(e);
        ASSERT_NE(f, nullptr) << AllLog();
        GASStringContext* sc = Env(f)->GetSC();
        Set(f, "onSetFocus", GASValue(sc, &RecordInputCall));
        Set(f, "onKillFocus", GASValue(sc, &RecordInputCall));
        gInputCalls = InputCalls();
        Root->TransferFocus(f, GMvFocusMovedByKeyboard);
        Root->TransferFocus(nullptr, GMvFocusMovedByKeyboard);
        EXPECT_EQ(gInputCalls.count, r.calls);
        Root = nullptr;
        Movie = nullptr;
        Opener->Files.clear();
    }
}

TEST_F(EditTextInputTest, TabOrderTakesVisibleInputFieldsOnly)
{
    GMvEditTextCharacter* f = Load(Input("Hi"));
    ASSERT_NE(f, nullptr) << AllLog();
    EXPECT_TRUE(f->IsTabable());
    EXPECT_TRUE(f->IsFocusEnabled());
    EXPECT_FALSE(f->IsFocusRectEnabled());
    Set(f, "tabEnabled", GASValue(false));
    EXPECT_FALSE(f->IsTabable());
    Set(f, "tabEnabled", GASValue(true));
    EXPECT_TRUE(f->IsTabable());
    f->SetVisible(false);
    EXPECT_FALSE(f->IsTabable());
    f->SetVisible(true);
    Set(f, "type", Str(f, "dynamic"));
    EXPECT_FALSE(f->IsTabable());  // dynamic text is skipped even when selectable
    EXPECT_TRUE(f->DoesAcceptMouseFocus());
}

TEST_F(EditTextInputTest, KeysWaitForTheActionQueueAndGoToOneFieldOnly)
{
    GMvEditTextCharacter* f = Load(Input(""));
    ASSERT_NE(f, nullptr) << AllLog();
    GMvEventId down(GMvEventId::Event_KeyDown, 'A', 'a');
    int mask = 0;
    EXPECT_FALSE(f->OnKeyEvent(down, &mask));  // not focused
    EXPECT_EQ(mask, 0);
    Root->SetKeyboardFocusTo(f);
    mask = 0x20;  // another field took it
    EXPECT_FALSE(f->OnKeyEvent(down, &mask));
    mask = 0;
    EXPECT_TRUE(f->OnKeyEvent(down, &mask));
    EXPECT_EQ(mask, 0x20);
    EXPECT_TRUE(f->OnCharEvent('a'));
    EXPECT_STREQ(f->GetText(false).ToCStr(), "");  // queued, not yet run
    GMvActionEntry pattern;
    pattern.SetAction(f, &GMvEditTextCharacter::KeyProcessing);
    EXPECT_NE(Root->GetActionQueue().FindEntry(GMvMovieRoot::AP_Frame, pattern), nullptr);
    pattern.Character = nullptr;
    Step();
    EXPECT_STREQ(f->GetText(false).ToCStr(), "a");
}

TEST_F(EditTextInputTest, InsertTogglesOverwriteOnlyOnItsOwn)
{
    GMvEditTextCharacter* f = Load(Input("abc"));
    ASSERT_NE(f, nullptr) << AllLog();
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*f->GetDocument());
    ASSERT_NE(kit, nullptr);
    using K = GMvEditTextCharacter;
    const uint8_t shift = GMvSpecialKeysState::Key_ShiftPressed, ctrl = GMvSpecialKeysState::Key_CtrlPressed;
    f->ProcessKey(K::Key_Down, 45);
    EXPECT_TRUE(kit->IsOverwriteMode());
    f->ProcessKey(K::Key_Down, 45);
    EXPECT_FALSE(kit->IsOverwriteMode());
    // Copy and paste on Insert leave the mode alone.
    f->ProcessKey(K::Key_Down, 45u | (unsigned(ctrl) << 16));
    EXPECT_FALSE(kit->IsOverwriteMode());
    f->ProcessKey(K::Key_Down, 45u | (unsigned(shift) << 16));
    EXPECT_FALSE(kit->IsOverwriteMode());
}

TEST_F(EditTextInputTest, WheelScrollsWithinTheTextAndCursorFollowsTheField)
{
    moviewriter::EditText e = Input("1\r2\r3\r4\r5\r6\r7\r8");
    e.multiline = true;
    e.yMax = 300;
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    GMvTextDocView* doc = f->GetDocument();
    doc->Format();
    const unsigned maxScroll = doc->GetMaxVScroll();
    ASSERT_GT(maxScroll, 1u);
    f->SetTextFlag(GMvEditText_MouseWheelEnabled, false);
    EXPECT_FALSE(f->OnMouseWheelEvent(3));
    f->SetTextFlag(GMvEditText_MouseWheelEnabled, true);
    doc->SetVScrollOffset(1);
    EXPECT_TRUE(f->OnMouseWheelEvent(3));
    EXPECT_EQ(doc->GetVScrollOffset(), 0u);
    EXPECT_TRUE(f->OnMouseWheelEvent(-100));
    EXPECT_EQ(doc->GetVScrollOffset(), maxScroll);

    EXPECT_EQ(f->GetCursorType(), 2);  // selectable: I-beam
    f->SetTextFlag(GMvEditText_MouseOverLink, true);
    EXPECT_EQ(f->GetCursorType(), 1);
    f->SetTextFlag(GMvEditText_MouseOverLink, false);
    Set(f, "selectable", GASValue(false));
    EXPECT_EQ(f->GetCursorType(), 0);
    EXPECT_FALSE(f->OnMouseWheelEvent(3));  // not selectable
}

TEST_F(EditTextInputTest, ScrollNotificationsAreCoalesced)
{
    moviewriter::EditText e = Input("1\r2\r3\r4\r5\r6\r7\r8");
    e.multiline = true;
    e.yMax = 300;
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    f->GetDocument()->Format();
    Set(f, "onScroller", GASValue(Env(f)->GetSC(), &RecordInputCall));
    Step();
    gInputCalls = InputCalls();
    Set(f, "scroll", GASValue(2.0));
    Set(f, "scroll", GASValue(3.0));
    EXPECT_EQ(gInputCalls.count, 0);
    Step();
    EXPECT_EQ(gInputCalls.count, 1);
    EXPECT_EQ(gInputCalls.nargs, 1);
}

TEST_F(EditTextInputTest, HitTestsFollowTheViewRectangleAndButtonsTakePlainText)
{
    moviewriter::EditText e = Input("Hi");
    e.readOnly = true;
    e.noSelect = true;
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    // Edges count; the rectangle is (-40,-40)-(4000,400).
    EXPECT_TRUE(f->PointTestLocal(GPoint<float>(-40, -40), 0));
    EXPECT_TRUE(f->PointTestLocal(GPoint<float>(4000, 400), 0));
    EXPECT_FALSE(f->PointTestLocal(GPoint<float>(4001, 0), 0));
    const GPoint<float> inside(100, 100);
    // Plain text under a clip that is not a button is nobody's.
    EXPECT_EQ(f->GetTopMostMouseEntity(inside, false, nullptr), nullptr);
    EXPECT_EQ(f->GetTopMostMouseEntity(inside, true, nullptr), f);
    Set(f, "selectable", GASValue(true));
    EXPECT_EQ(f->GetTopMostMouseEntity(inside, false, nullptr), f);
    EXPECT_EQ(f->GetTopMostMouseEntity(inside, false, f), nullptr);
    SetExtensions(f, true);
    Set(f, "hitTestDisable", GASValue(true));
    EXPECT_EQ(f->GetTopMostMouseEntity(inside, true, nullptr), nullptr);
    EXPECT_FALSE(f->PointTestLocal(inside, 0));
}

// The host's hit test reaches a field in a clip through the clip's point
// test: shapes and bounds alike find it by its view rectangle (-2,-2)-(200,20)
// in pixels; an invisible one is missed only where visible shapes are asked for.
TEST_F(EditTextInputTest, TheHostsHitTestFindsAFieldInAClipByItsViewRectangle)
{
    GMvEditTextCharacter* f = Load(Input("Hi"), true);
    ASSERT_NE(f, nullptr) << AllLog();
    using T = GMvMovieView::HitTestType;
    struct Case {
        bool Visible;
        float X, Y;
        T Type;
        bool Hit;
    };
    const Case cases[] = {
        {true, 10, 10, T::HitTest_Shapes, true},
        {true, 10, 10, T::HitTest_Bounds, true},
        {true, 10, 10, T::HitTest_ShapesNoInvisible, true},
        {true, 199, 19, T::HitTest_Shapes, true},
        {true, 10, 25, T::HitTest_Shapes, false},
        {false, 10, 10, T::HitTest_Shapes, true},
        {false, 10, 10, T::HitTest_ShapesNoInvisible, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y << " type " << int(c.Type) << " visible " << c.Visible);
        Set(f, "_visible", GASValue(c.Visible));
        EXPECT_EQ(Root->HitTest(c.X, c.Y, c.Type), c.Hit);
    }
}

TEST_F(EditTextInputTest, PropertiesReadAndWriteThroughTheMemberTable)
{
    GMvEditTextCharacter* f = Load(Input("Hello"));
    ASSERT_NE(f, nullptr) << AllLog();
    GASEnvironment* env = Env(f);
    ASSERT_NE(env, nullptr);
    SetExtensions(f, false);
    using Row = PropertyRow;
    const Row rows[] = {
        {"text", Row::None, 0, nullptr, "Hello"},
        {"length", Row::None, 0, nullptr, "5"},
        {"scroll", Row::None, 0, nullptr, "1"},
        {"scroll", Row::Num, 0, nullptr, "1"},
        {"scroll", Row::Num, 1, nullptr, "1"},
        {"variable", Row::None, 0, nullptr, "null"},
        {"type", Row::None, 0, nullptr, "input"},
        {"type", Row::Text, 0, "dynamic", "dynamic"},
        {"type", Row::Text, 0, "input", "input"},
        {"autoSize", Row::None, 0, nullptr, "none"},
        {"autoSize", Row::Bool, 1, nullptr, "left"},
        {"autoSize", Row::Text, 0, "center", "center"},
        {"autoSize", Row::Text, 0, "sideways", "none"},  // not a word: off
        {"autoSize", Row::Bool, 0, nullptr, "none"},
        {"maxChars", Row::None, 0, nullptr, "null"},
        {"maxChars", Row::Num, 7, nullptr, "7"},
        {"maxChars", Row::Num, -5, nullptr, "7"},
        {"maxChars", Row::Num, 0, nullptr, "null"},
        {"backgroundColor", Row::Num, 0xFF0000, nullptr, "16711680"},
        {"backgroundColor", Row::Text, 0, "not a number", "16711680"},
        {"background", Row::None, 0, nullptr, "false"},  // the colour alone does not show it
        {"border", Row::Bool, 1, nullptr, "true"},
        {"borderColor", Row::Num, 0x00FF00, nullptr, "65280"},
        {"hscroll", Row::Num, -5, nullptr, "0"},
        {"wordWrap", Row::Bool, 1, nullptr, "true"},
        {"multiline", Row::Bool, 1, nullptr, "true"},
        {"password", Row::Bool, 1, nullptr, "true"},
        {"condenseWhite", Row::Bool, 1, nullptr, "true"},
        {"mouseWheelEnabled", Row::Bool, 0, nullptr, "false"},
        {"embedFonts", Row::Bool, 1, nullptr, "true"},
        {"antiAliasType", Row::Text, 0, "advanced", "advanced"},
        {"antiAliasType", Row::Text, 0, "blurry", "advanced"},
        {"selectable", Row::Bool, 0, nullptr, "false"},
        {"textColor", Row::Num, 0x123456, nullptr, "1193046"},
        // Extension names are ordinary members while the switch is off.
        {"numLines", Row::None, 0, nullptr, "undefined"},
    };
    CheckPropertyRows(f, rows);
    EXPECT_EQ(f->BackgroundColor, 0x00FF0000u);
    EXPECT_TRUE(f->GetDocument()->IsPasswordMode());
    EXPECT_TRUE(f->GetDocument()->DoesUseDeviceFont() == false);

    // Read-only names store a member and leave the field as it is.
    Set(f, "length", GASValue(99.0));
    EXPECT_EQ(GetText(f, "length"), "5");
    GASValue stored;
    ASSERT_NE(f->GetASObject(), nullptr);
    ASSERT_TRUE(f->GetASObject()->GetMember(env, env->CreateString("length"), &stored));
    EXPECT_EQ(stored.ToNumber(env), 99.0);

    // Extensions: off, the names are plain members; on, they act.
    Set(f, "disableIME", GASValue(true));
    EXPECT_EQ(f->GetTextFlags() & GMvEditText_DisableIME, 0);
    SetExtensions(f, true);
    EXPECT_EQ(GetText(f, "numLines"), std::to_string(f->GetDocument()->GetLinesCount()));
    Set(f, "disableIME", GASValue(true));
    EXPECT_NE(f->GetTextFlags() & GMvEditText_DisableIME, 0);
    const unsigned scale = f->GetDocument()->GetFontScaleTwips();
    Set(f, "fontScaleFactor", GASValue(0.0));
    EXPECT_EQ(f->GetDocument()->GetFontScaleTwips(), scale);
    EXPECT_EQ(GetText(f, "fontScaleFactor"), "0");
    Set(f, "blurX", GASValue(-1.0));  // saturates high
    EXPECT_EQ(GetNumber(f, "blurX"), 255.0 / 16.0);
    Set(f, "shadowAngle", GASValue(405.0));
    EXPECT_EQ(GetNumber(f, "shadowAngle"), 45.0);
    Set(f, "shadowQuality", GASValue(1.0));
    EXPECT_EQ(GetNumber(f, "shadowQuality"), 1.0);
    Set(f, "shadowStyle", Str(f, "s{1,1}t{0,0}"));
    EXPECT_EQ(GetText(f, "shadowStyle"), "s{1,1}t{0,0}");
    EXPECT_EQ(GetText(f, "caretIndex"), std::to_string(GMvTextEditorKit::Of(*f->GetDocument())->GetCursorPos()));
}

TEST_F(EditTextInputTest, HtmlTextFollowsTheHtmlFlagAndFieldsKeepTheirCorner)
{
    moviewriter::EditText e = Input("");
    e.xMin = -2;
    e.yMin = -2;
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    Set(f, "htmlText", Str(f, "<b>x</b>"));
    EXPECT_STREQ(f->GetText(false).ToCStr(), "<b>x</b>");
    Set(f, "html", GASValue(true));
    Set(f, "htmlText", Str(f, "<b>x</b>"));
    EXPECT_STREQ(f->GetText(false).ToCStr(), "x");

    // _x places the rectangle's corner: the registration point moves to
    // 100.1 pixels and _x reads 100.
    Set(f, "_x", GASValue(100.0));
    EXPECT_NEAR(f->Matrix.GetX(), 2002.0f, 0.01f);
    EXPECT_EQ(GetNumber(f, "_x"), 100.0);
    Set(f, "_width", GASValue(200.0));
    EXPECT_EQ(GetNumber(f, "_xscale"), 100.0);
    EXPECT_NEAR(GetNumber(f, "_width"), 200.0, 0.05);
}

TEST_F(EditTextInputTest, FiltersTakeBlurAndDropShadowAndAreNotReadBack)
{
    GMvEditTextCharacter* f = Load(Input("Hi"));
    ASSERT_NE(f, nullptr) << AllLog();
    GASEnvironment* env = Env(f);
    const GMvTextFilter before = [&] {
        GMvTextFilter c;
        c.CopyParams(f->GetDocument()->GetTextFilter());
        return c;
    }();
    GPtr<GASArrayObject> empty = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
    Set(f, "filters", GASValue(empty.GetPtr()));
    Set(f, "filters", GASValue(3.0));
    EXPECT_EQ(f->GetDocument()->GetTextFilter().BlurX, before.BlurX);

    GPtr<GASBlurFilterObject> blur = GPtr<GASBlurFilterObject>::Adopt(new GASBlurFilterObject(env));
    GMvFilterDesc b = blur->GetFilterDesc();
    b.BlurX = 0x30;
    blur->SetFilterDesc(b);
    GPtr<GASDropShadowFilterObject> shadow = GPtr<GASDropShadowFilterObject>::Adopt(new GASDropShadowFilterObject(env));
    GMvFilterDesc s = shadow->GetFilterDesc();
    s.Distance = 100;
    s.Angle = 900;
    s.Color = 0xFF112233u;
    shadow->SetFilterDesc(s);
    GPtr<GASArrayObject> list = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
    list->PushBack(GASValue(blur.GetPtr()));
    list->PushBack(GASValue(shadow.GetPtr()));
    Set(f, "filters", GASValue(list.GetPtr()));
    const GMvTextFilter& got = f->GetDocument()->GetTextFilter();
    EXPECT_EQ(got.BlurX, 0x30);
    EXPECT_EQ(got.ShadowDistance, 100);
    EXPECT_EQ(got.ShadowAngle, 900);
    EXPECT_EQ(got.ShadowColor & 0xFFFFFFu, 0x112233u);

    // Read back, the list is an array (an empty one).
    const GASValue read = Get(f, "filters");
    ASSERT_EQ(read.GetType(), GASValue::OBJECT);
    auto* array = dynamic_cast<GASArrayObject*>(read.ToObject(env));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetSize(), 0);
}

TEST_F(EditTextInputTest, FieldMembersAgreeWithTheCharacterMemberTable)
{
    GMvEditTextCharacter* f = Load(Input("Hi"));
    ASSERT_NE(f, nullptr) << AllLog();
    GASStringContext* sc = Env(f)->GetSC();
    auto number = [&](const char* name) {
        return int(GMvASCharacter::GetStandardMemberConstant(sc, Env(f)->CreateString(name)));
    };
    // Every text member in number order, from 38 on.
    const char* const members[] = {
        "text", "textWidth", "textHeight", "textColor", "length", "html", "htmlText", "styleSheet", "autoSize",
        "wordWrap", "multiline", "border", "variable", "selectable", "embedFonts", "antiAliasType", "hscroll",
        "scroll", "maxscroll", "maxhscroll", "background", "backgroundColor", "borderColor", "bottomScroll", "type",
        "maxChars", "condenseWhite", "mouseWheelEnabled", "password", "shadowStyle", "shadowColor", "hitTestDisable",
        "noTranslate", "caretIndex", "numLines", "verticalAutoSize", "fontScaleFactor", "verticalAlign",
        "textAutoSize", "useRichTextClipboard", "alwaysShowSelection", "selectionBeginIndex", "selectionEndIndex",
        "selectionBkgColor", "selectionTextColor", "inactiveSelectionBkgColor", "inactiveSelectionTextColor",
        "noAutoSelection", "disableIME", "topmostLevel", "noAdvance", "autoFit", "blurX", "blurY", "blurStrength",
        "outline", "fauxBold", "fauxItalic", "shadowAlpha", "shadowAngle", "shadowBlurX", "shadowBlurY",
        "shadowDistance", "shadowHideObject", "shadowKnockOut", "shadowQuality", "shadowStrength", "shadowOutline"};
    for (size_t i = 0; i < std::size(members); ++i) EXPECT_EQ(number(members[i]), int(38 + i)) << members[i];
    // The base class handles exactly these of the first 32 members.
    const char* const base[] = {"_x",       "_y",         "_xscale",  "_yscale",   "_alpha",     "_visible",
                                "_width",   "_height",    "_rotation", "_target",  "_name",      "_url",
                                "_highquality", "_soundbuftime", "_quality", "_xmouse", "_ymouse", "_parent",
                                "filters",  "tabEnabled", "tabIndex"};
    uint32_t mask = 0;
    for (const char* name : base) mask |= 1u << unsigned(number(name));
    EXPECT_EQ(mask, 0x627DAFCFu);
    EXPECT_EQ(f->GetStandardMemberBitMask(), mask);
}

TEST_F(EditTextInputTest, AsFunctionLinksCallPlainNamesOnTheParentClip)
{
    moviewriter::EditText e = Input("");
    e.html = true;
    e.readOnly = true;
    e.noSelect = true;
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    GMvSprite* level = Root->GetLevelMovie(0);
    GASEnvironment* env = Env(f);
    level->SetMember(env, env->CreateString("hit"), GASValue(env->GetSC(), &RecordInputCall));
    struct Row {
        const char* url;
        int calls, nargs;
        const char* arg;
        int warnings;
    };
    const Row rows[] = {
        {"asfunction:hit,a,b", 1, 1, "a,b", 0},
        {"ASFUNCTION:hit,x", 1, 1, "x", 0},
        {"asfunction:hit", 1, 0, "", 0},
        {"http://example.invalid/", 0, -1, "", 0},
        {"asfunction:_parent.hit,x", 0, -1, "", 1},
        {"asfunction:missing,x", 0, -1, "", 0},
    };
    // Over the first glyph, inside the 40-twip inset.
    const GPoint<float> local(80.0f, 100.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        const std::string html = std::string("<a href=\"") + r.url + "\">link</a>";
        f->SetTextValue(html.c_str(), true, false);
        f->GetDocument()->Format();
        gInputCalls = InputCalls();
        const int before = CountLogged("not a plain function name");
        f->RunAsFunctionLinkAt(local);
        EXPECT_EQ(gInputCalls.count, r.calls);
        if (r.calls) {
            EXPECT_EQ(gInputCalls.nargs, r.nargs);
            EXPECT_EQ(gInputCalls.arg, r.arg);
        }
        EXPECT_EQ(CountLogged("not a plain function name") - before, r.warnings);
    }
    // A release through the root's mouse state reaches the same link; the
    // movie's switch turns such links off.
    f->SetTextValue("<a href=\"asfunction:hit,z\">link</a>", true, false);
    f->GetDocument()->Format();
    GPoint<float> root;
    f->GetWorldMatrix().Transform(&root, local);
    Root->NotifyMouseState(root.x / 20.0f, root.y / 20.0f, 0);
    Step();
    GPoint<float> seen;
    ASSERT_TRUE(f->IsUrlUnderMouseCursor(0, &seen));
    EXPECT_NEAR(seen.x, local.x, 1.0f);
    gInputCalls = InputCalls();
    EXPECT_TRUE(f->OnButtonEvent(GMvEventId(GMvEventId::Event_Release)));
    EXPECT_EQ(gInputCalls.count, 1);
    EXPECT_EQ(gInputCalls.arg, "z");
    EXPECT_FALSE(f->OnButtonEvent(GMvEventId(GMvEventId::Event_Press)));
    // The link is the root's call on the clip: an invoke alias of the name
    // is called in place of the clip's function.
    level->SetMember(env, env->CreateString("hit"), GASValue());
    Root->AddInvokeAlias(env->CreateString("hit"), nullptr, nullptr,
                         GASValue(env->GetSC(), &RecordInputCall).ToFunction(env));
    gInputCalls = InputCalls();
    EXPECT_TRUE(f->OnButtonEvent(GMvEventId(GMvEventId::Event_Release)));
    EXPECT_EQ(gInputCalls.count, 1);
    EXPECT_EQ(gInputCalls.nargs, 1);
    EXPECT_EQ(gInputCalls.arg, "z");
    Factory.SetAsFunctionLinksEnabled(false);
    gInputCalls = InputCalls();
    EXPECT_TRUE(f->OnButtonEvent(GMvEventId(GMvEventId::Event_Release)));
    EXPECT_EQ(gInputCalls.count, 0);
    EXPECT_EQ(CountLogged("asfunction links are off"), 1);
}

TEST_F(EditTextInputTest, MouseSelectsThroughTheWorldMatrixAndKeepsTheDrag)
{
    moviewriter::EditText e = Input("Hello");
    // A selectable field over the place the drag moves to.
    GMvEditTextCharacter* f = Load(e, false, [](moviewriter::Writer& w) {
        moviewriter::EditText cover = Input("");
        cover.id = 3;
        cover.readOnly = true;
        cover.xMin = cover.yMin = 0;
        cover.xMax = cover.yMax = 800;
        moviewriter::DefineEditText(w, WithLaidOutFont(cover));
        moviewriter::Place p;
        p.depth = 2;
        p.hasId = true;
        p.id = 3;
        p.hasMatrix = true;
        p.matrix.translateX = 11300;
        p.matrix.translateY = 900;
        w.Tag(26, moviewriter::PlaceObject2Body(p));
    });
    ASSERT_NE(f, nullptr) << AllLog();
    // Twice the size, moved by (100, 50) pixels.
    f->Matrix = GMatrix2D(2, 0, 2000, 0, 2, 1000);
    f->GetDocument()->Format();
    // Glyphs are 120 twips wide from local x 0; a point 10 twips past a
    // glyph boundary puts the caret there.
    auto rootPixels = [&](unsigned index, float localY = 100.0f) {
        GPoint<float> p;
        f->GetWorldMatrix().Transform(&p, GPoint<float>(float(index) * 120.0f + 10.0f, localY));
        return GPoint<float>(p.x / 20.0f, p.y / 20.0f);
    };
    GPoint<float> p = rootPixels(2);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, p.x, p.y));
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, p.x, p.y, 0));
    Step();
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*f->GetDocument());
    EXPECT_EQ(kit->GetCursorPos(), 2u);
    EXPECT_TRUE(kit->IsMouseCaptured());
    EXPECT_TRUE(Root->IsClipKeyboardFocused(f));
    // Off the field to the right, onto another selectable field: the drag
    // still reaches the kit.
    p = rootPixels(40);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, p.x, p.y));
    Step();
    const GPtr<GMvASCharacter> top = Root->GetMouseStateRecord(0)->GetTopmostEntity();
    ASSERT_TRUE(top) << AllLog();
    EXPECT_NE(top.GetPtr(), f);
    EXPECT_NE(dynamic_cast<GMvEditTextCharacter*>(top.GetPtr()), nullptr);
    EXPECT_EQ(f->GetDocument()->GetBeginSelection(), 2u);
    EXPECT_EQ(f->GetDocument()->GetEndSelection(), 5u);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, p.x, p.y, 0));
    Step();
    EXPECT_FALSE(kit->IsMouseCaptured());
    // After the drag, moves off the field no longer reach it.
    p = rootPixels(3);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, p.x, p.y));
    p = rootPixels(40);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, p.x, p.y));
    Step();
    EXPECT_EQ(f->GetDocument()->GetEndSelection(), 5u);
}

namespace {

// Translates two keys and records what it was asked.
class TableTranslator : public GMvTranslator {
public:
    unsigned GetCaps() const override { return Caps; }
    void Translate(TranslateInfo* info) override
    {
        Keys.emplace_back(info->Key);
        Flags.push_back(info->Flags);
        Names.emplace_back(info->TextFieldName ? info->TextFieldName : "");
        const std::wstring key(info->Key);
        if (key == L"hello") info->SetResult(L"bonjour");
        if (key == L"bold") {
            info->SetResult("<b>gras</b>");
            info->ResultFlags |= TranslateInfo::Flag_ResultHtml;
        }
    }
    unsigned Caps = 0;
    std::vector<std::wstring> Keys;
    std::vector<uint32_t> Flags;
    std::vector<std::string> Names;
};

}  // namespace

TEST_F(EditTextInputTest, TranslatorGivesTheShownTextAndEachTranslationNotifies)
{
    GMvEditTextCharacter* f = Load(Input(""));
    ASSERT_NE(f, nullptr) << AllLog();
    GPtr<TableTranslator> tr = GPtr<TableTranslator>::Adopt(new TableTranslator);
    Root->SetState(GMvTranslator::StateTypeNumber, tr.GetPtr());
    Set(f, "onChanged", GASValue(Env(f)->GetSC(), &RecordInputCall));
    struct Row {
        const char* what;
        unsigned caps;
        const char* text;
        bool html;
        const wchar_t* key;
        uint32_t flags;
        const char* shown;
        int changed;
    };
    const Row rows[] = {
        {"plain", 0, "hello", false, L"hello", 0, "bonjour", 1},
        {"no translation", 0, "other", false, L"other", 0, "other", 0},
        {"HTML to a plain-text translator", 2, "<p><b>hello</b></p><p></p>", true, L"hello", 0, "bonjour", 1},
        {"HTML to an HTML translator", 1, "<b>hello</b>", true, L"<b>hello</b>", 0x10, "hello", 0},
        {"HTML result", 0, "bold", false, L"bold", 0, "gras", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tr->Caps = r.caps;
        tr->Keys.clear();
        tr->Flags.clear();
        gInputCalls = InputCalls();
        f->SetTextValue(r.text, r.html, true);
        ASSERT_EQ(tr->Keys.size(), 1u);
        EXPECT_TRUE(tr->Keys[0] == r.key);
        EXPECT_EQ(tr->Flags[0], r.flags);
        EXPECT_EQ(tr->Names[0], "field");
        EXPECT_STREQ(f->GetText(false).ToCStr(), r.shown);
        EXPECT_EQ(gInputCalls.count, r.changed);
    }
    // A translator installed later takes effect once the field hears of the
    // state change.
    Root->SetState(GMvTranslator::StateTypeNumber, nullptr);
    f->SetTextValue("hello", false, false);
    EXPECT_STREQ(f->GetText(false).ToCStr(), "hello");
    Root->SetState(GMvTranslator::StateTypeNumber, tr.GetPtr());
    f->AdvanceFrame(false, 0);
    EXPECT_STREQ(f->GetText(false).ToCStr(), "hello");
    f->SetStateChangeFlags(1);
    f->AdvanceFrame(false, 0);
    EXPECT_STREQ(f->GetText(false).ToCStr(), "bonjour");
    EXPECT_EQ(f->GetStateChangeFlags(), 0);
    // noTranslate bypasses the translator.
    SetExtensions(f, true);
    Set(f, "noTranslate", GASValue(true));
    tr->Keys.clear();
    f->SetTextValue("hello", false, false);
    EXPECT_TRUE(tr->Keys.empty());
    EXPECT_STREQ(f->GetText(false).ToCStr(), "hello");
}

TEST_F(EditTextInputTest, EmbeddedFontFieldsDrawTheirOwnGlyphs)
{
    for (bool outlines : {true, false}) {
        SCOPED_TRACE(outlines ? "embedded outlines" : "device font");
        moviewriter::EditText e = Input("Hi");
        e.hasFont = true;
        e.fontId = 2;
        e.fontHeight = 240;
        e.useOutlines = outlines;
        GMvEditTextCharacter* f = Load(e);
        ASSERT_NE(f, nullptr) << AllLog();
        const GMvTextFormat* tf = f->GetDocument()->GetStyledText()->GetDefaultTextFormat();
        ASSERT_NE(tf, nullptr);
        EXPECT_EQ(tf->HasFontHandle(), outlines);
        if (outlines) {
            EXPECT_STREQ(tf->GetFontHandle()->GetFontName(), "fieldfont");
        }
        Root = nullptr;
        Movie = nullptr;
        Opener->Files.clear();
    }
}

TEST_F(EditTextInputTest, HoveringALinkShowsTheHandCursor)
{
    moviewriter::EditText e = Input("");
    e.html = true;
    e.readOnly = true;
    GMvEditTextCharacter* f = Load(e);
    ASSERT_NE(f, nullptr) << AllLog();
    f->SetTextValue("<a href=\"asfunction:go\">link</a> plain text", true, false);
    f->GetDocument()->Format();
    auto moveTo = [&](float localX) {
        GPoint<float> p;
        f->GetWorldMatrix().Transform(&p, GPoint<float>(localX, 100.0f));
        Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, p.x / 20.0f, p.y / 20.0f));
        Step();
    };
    moveTo(130.0f);  // over "link"
    EXPECT_TRUE(f->IsMouseOverLink());
    EXPECT_EQ(f->GetCursorType(), 1);
    EXPECT_EQ(Root->GetMouseStateRecord(0)->GetCursorType(), 1u);
    moveTo(1200.0f);  // over the plain text
    EXPECT_FALSE(f->IsMouseOverLink());
    EXPECT_EQ(f->GetCursorType(), 2);
}

// The same HTML gives the same plain text however often and by whichever
// path it arrives: the definition's initial text, the central setter or the
// htmlText property. Only the field's multiline option decides whether
// paragraph ends stay.
TEST_F(EditTextInputTest, TheSameHtmlGivesTheSameTextEachTime)
{
    enum class Via { Setter, Definition, Property };
    struct Row {
        const char* Html;
        bool Multiline;
        Via Path;
        const char* Plain;
    };
    const Row rows[] = {
        {"<p>hello</p><p></p>", true, Via::Setter, "hello\r\r"},
        {"<p>hello</p><p></p>", false, Via::Setter, "hello"},
        {"<p><b>hello</b></p><p></p>", true, Via::Setter, "hello\r\r"},
        {"<p>hello</p><p></p>", true, Via::Definition, "hello\r\r"},
        {"<p>hello</p><p></p>", false, Via::Definition, "hello"},
        {"<p>hello</p><p></p>", true, Via::Property, "hello\r\r"},
        {"<p>hello</p><p></p>", false, Via::Property, "hello"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Html) + (r.Multiline ? " multiline" : "") + " path " + std::to_string(int(r.Path)));
        moviewriter::EditText e = Input(r.Path == Via::Definition ? r.Html : "");
        e.html = true;
        e.multiline = r.Multiline;
        GMvEditTextCharacter* f = Load(e);
        ASSERT_NE(f, nullptr) << AllLog();
        if (r.Path == Via::Definition) {
            EXPECT_STREQ(f->GetText(false).ToCStr(), r.Plain);
        }
        for (int pass = 0; pass < 3; ++pass) {
            if (r.Path == Via::Property)
                Set(f, "htmlText", Str(f, r.Html));
            else
                f->SetTextValue(r.Html, true, false);
            EXPECT_STREQ(f->GetText(false).ToCStr(), r.Plain) << pass;
            Step();
            EXPECT_STREQ(f->GetText(false).ToCStr(), r.Plain) << pass << " after a frame";
        }
        Root = nullptr;
        Movie = nullptr;
        Opener->Files.clear();
    }
}

// A field inside a clip: plain dynamic text hands a click to the nearest
// clip acting as a button, and through the root the clip hears the release;
// selectable text and input answer for themselves; without a button clip the
// plain text is nobody's.
TEST_F(EditTextInputTest, AClickOnPlainTextInsideAButtonClipReachesTheClip)
{
    enum class Hit { Clip, Field, Nobody };
    struct Row {
        const char* what;
        bool readOnly, noSelect, handler;
        Hit hit;
    };
    const Row rows[] = {
        {"plain dynamic text", true, true, true, Hit::Clip},
        {"selectable text", true, false, true, Hit::Field},
        {"input", false, false, true, Hit::Field},
        {"plain text in a plain clip", true, true, false, Hit::Nobody},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        moviewriter::EditText e = Input("Hi");
        e.readOnly = r.readOnly;
        e.noSelect = r.noSelect;
        GMvEditTextCharacter* f = Load(e, true);
        ASSERT_NE(f, nullptr) << AllLog();
        auto* clip = dynamic_cast<GMvSprite*>(f->GetParent());
        ASSERT_NE(clip, nullptr);
        if (r.handler)
            clip->SetMember(Env(f), Env(f)->CreateString("onRelease"), GASValue(Env(f)->GetSC(), &RecordInputCall));
        ASSERT_EQ(clip->ActsAsButton(), r.handler);

        // The field takes a point of its parent's space; the clip sits at the origin.
        const GPoint<float> at(100.0f, 100.0f);
        const GMvCharacter* expected = nullptr;
        if (r.hit == Hit::Clip) expected = clip;
        if (r.hit == Hit::Field) expected = f;
        EXPECT_EQ(f->GetTopMostMouseEntity(at, false, nullptr), expected);
        if (r.hit == Hit::Clip) {
            gInputCalls = InputCalls();
            for (unsigned type : {GMvEvent::MouseMove, GMvEvent::MouseDown, GMvEvent::MouseUp}) {
                Root->HandleEvent(GMvEvent::Mouse(type, at.x / 20.0f, at.y / 20.0f));
                Step();
            }
            EXPECT_EQ(gInputCalls.count, 1) << AllLog();
        }
        Root = nullptr;
        Movie = nullptr;
        Opener->Files.clear();
    }
}

// The members the first table leaves out, base and extension ones, each
// written (or only read) and read back through the member table; read-only
// names keep their computed value when written.
TEST_F(EditTextInputTest, EveryOtherMemberReadsAndWritesAsItsRowSays)
{
    GMvEditTextCharacter* f = Load(Input("Hello"));
    ASSERT_NE(f, nullptr) << AllLog();
    SetExtensions(f, true);
    f->GetDocument()->Format();
    using Row = PropertyRow;
    const Row rows[] = {
        // Five glyphs of half an em at 12 px; one line of one em.
        {"textWidth", Row::None, 0, nullptr, "30"},
        {"textWidth", Row::Num, 999, nullptr, "30"},
        {"textHeight", Row::None, 0, nullptr, "12"},
        {"textHeight", Row::Num, 999, nullptr, "12"},
        {"html", Row::None, 0, nullptr, "false"},
        {"html", Row::Bool, 1, nullptr, "true"},
        {"html", Row::Bool, 0, nullptr, "false"},
        {"variable", Row::Text, 0, "v", "v"},
        {"variable", Row::Text, 0, "", "null"},
        {"maxscroll", Row::None, 0, nullptr, "1"},
        {"maxscroll", Row::Num, 9, nullptr, "1"},
        {"maxhscroll", Row::None, 0, nullptr, "0"},
        {"bottomScroll", Row::None, 0, nullptr, "1"},
        {"bottomScroll", Row::Num, 9, nullptr, "1"},
        {"shadowStyle", Row::None, 0, nullptr, ""},
        {"shadowColor", Row::Num, 0xAB123456, nullptr, "1193046"},
        {"hitTestDisable", Row::Bool, 1, nullptr, "true"},
        {"hitTestDisable", Row::Bool, 0, nullptr, "false"},
        {"noTranslate", Row::Bool, 1, nullptr, "true"},
        {"numLines", Row::None, 0, nullptr, "1"},
        {"numLines", Row::Num, 9, nullptr, "1"},
        {"verticalAutoSize", Row::None, 0, nullptr, "none"},
        {"verticalAutoSize", Row::Text, 0, "top", "top"},
        {"verticalAutoSize", Row::Text, 0, "bottom", "bottom"},
        {"verticalAutoSize", Row::Text, 0, "center", "center"},
        {"verticalAutoSize", Row::Text, 0, "sideways", "center"},  // alignment kept
        {"verticalAutoSize", Row::Text, 0, "none", "none"},
        // The alignment alone: auto-size stays off.
        {"verticalAlign", Row::Text, 0, "bottom", "bottom"},
        {"verticalAutoSize", Row::None, 0, nullptr, "none"},
        {"textAutoSize", Row::None, 0, nullptr, "none"},
        {"textAutoSize", Row::Text, 0, "shrink", "shrink"},
        {"textAutoSize", Row::Text, 0, "fit", "fit"},
        {"textAutoSize", Row::Text, 0, "grow", "fit"},
        {"textAutoSize", Row::Text, 0, "none", "none"},
        {"useRichTextClipboard", Row::Bool, 1, nullptr, "true"},
        {"alwaysShowSelection", Row::Bool, 1, nullptr, "true"},
        {"selectionBkgColor", Row::Num, 0xFF00FF00, nullptr, "4278255360"},
        {"selectionTextColor", Row::Num, 0x80112233, nullptr, "2148606515"},
        {"inactiveSelectionBkgColor", Row::Num, 0x01020304, nullptr, "16909060"},
        {"inactiveSelectionTextColor", Row::Num, 0xFFFFFFFF, nullptr, "4294967295"},
        {"noAutoSelection", Row::Bool, 1, nullptr, "true"},
        {"autoFit", Row::Bool, 1, nullptr, "true"},
        {"blurX", Row::Num, 2, nullptr, "2"},
        {"blurY", Row::Num, 1.5, nullptr, "1.5"},
        {"blurStrength", Row::Num, 100, nullptr, "15.9375"},  // 1600 saturates at 255
        {"fauxBold", Row::Bool, 1, nullptr, "true"},
        {"fauxItalic", Row::Bool, 1, nullptr, "true"},
        {"shadowAlpha", Row::Num, 0.2, nullptr, "0.2"},
        {"shadowAlpha", Row::Num, 2, nullptr, "1"},
        {"shadowAngle", Row::Num, -390, nullptr, "-30"},  // the remainder keeps the sign
        {"shadowBlurX", Row::Num, 3, nullptr, "3"},
        {"shadowBlurY", Row::Num, 0.25, nullptr, "0.25"},
        {"shadowDistance", Row::Num, 4, nullptr, "4"},
        {"shadowHideObject", Row::Bool, 1, nullptr, "true"},
        {"shadowKnockOut", Row::Bool, 1, nullptr, "true"},
        {"shadowQuality", Row::Num, 3, nullptr, "2"},
        {"shadowQuality", Row::Num, 1, nullptr, "1"},
        {"shadowStrength", Row::Num, 2, nullptr, "2"},
    };
    CheckPropertyRows(f, rows);
    // What the rows set reached the field.
    const GMvTextFilter& filter = f->GetDocument()->GetTextFilter();
    EXPECT_EQ(filter.ShadowColor & 0xFFFFFFu, 0x123456u);
    EXPECT_EQ(filter.Flags & GMvTextFilter::Flag_ShadowStyle, 0);  // a shadow property took over
    EXPECT_EQ(GMvTextEditorKit::Of(*f->GetDocument())->DoesUseRichClipboard(), true);
    EXPECT_FALSE(f->GetDocument()->IsAutoSizeY());

    // Switching fonts lays the text out again.
    for (bool embed : {false, true}) {
        f->GetDocument()->Format();
        ASSERT_FALSE(f->GetDocument()->IsReformatPending());
        Set(f, "embedFonts", GASValue(embed));
        EXPECT_TRUE(f->GetDocument()->IsReformatPending()) << embed;
    }

    // Binding to "v", which the timeline does not have, showed the
    // definition's text.
    EXPECT_STREQ(f->GetText(false).ToCStr(), "Hello");
    // Selection indexes come from a selectable field's kit; the others read -1.
    f->SetTextValue("Hello", false, false);
    f->SetSelection(1, 3);
    EXPECT_EQ(GetText(f, "selectionBeginIndex"), "1");
    EXPECT_EQ(GetText(f, "selectionEndIndex"), "3");
    Set(f, "selectable", GASValue(false));
    EXPECT_EQ(GetText(f, "selectionBeginIndex"), "-1");
    EXPECT_EQ(GetText(f, "selectionEndIndex"), "-1");
}

// Pixels to twips saturate: a scroll whose twips would wrap to a small
// number scrolls as far as the text allows instead.
TEST_F(EditTextInputTest, HorizontalScrollSaturatesInsteadOfWrapping)
{
    GMvEditTextCharacter* f = Load(Input(std::string(60, 'w')));
    ASSERT_NE(f, nullptr) << AllLog();
    f->GetDocument()->Format();
    const double most = GetNumber(f, "maxhscroll");
    ASSERT_GT(most, 10.0);
    struct Row {
        double px;
        double expect;
    };
    // 214748365 x 20 is 2^32 + 4: wrapped, it would scroll by 4 twips.
    const Row rows[] = {{5, 5}, {-5, 0}, {214748365, most}, {2147483647, most}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.px);
        Set(f, "hscroll", GASValue(r.px));
        EXPECT_EQ(GetNumber(f, "hscroll"), r.expect);
    }
}
