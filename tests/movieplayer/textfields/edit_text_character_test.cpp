// The live text field on a movie root: what its definition gives it, what it
// draws through a recording renderer, and the factory that lets timelines
// place it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/display/display_context.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/text_editor_kit.h"
#include "movieplayer/textlayout/text_fixture.h"

// Records fills and outlines with their colours and vertex counts.
class CharacterDrawRecorder : public NullRendererBase {
public:
    struct Draw {
        std::string kind;
        GColor color;
        int count = 0;
    };
    void FillStyleColor(GColor c) override { fill = c; }
    void LineStyleColor(GColor c) override { line = c; }
    void DrawIndexedTriList(int, int, int, int, int triangles) override { Draws.push_back({"fill", fill, triangles}); }
    void DrawLineStrip(int, int lines) override { Draws.push_back({"line", line, lines}); }
    std::vector<Draw> Draws;

private:
    GColor fill, line;
};

using FieldDef = GMvEditTextCharacterDef;

class EditTextCharacterTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Renderer = GPtr<CharacterDrawRecorder>::Adopt(new CharacterDrawRecorder);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
        Ctx.pRenderConfig = Config.GetPtr();
    }
    void TearDown() override
    {
        Fields.clear();
        Defs.clear();
        Config = nullptr;
        Renderer = nullptr;
        Root = nullptr;
        TextHeapTest::TearDown();
    }
    FieldDef* Def(uint16_t flags, const char* text = "Hello")
    {
        GPtr<FieldDef> d = GPtr<FieldDef>::Adopt(new FieldDef());
        d->Flags = flags;
        d->TextRect = GRect<float>(0, 0, 2000, 400);
        d->TextHeight = 240;
        d->DefaultText = text;
        Defs.push_back(d);
        return d.GetPtr();
    }
    GMvEditTextCharacter* Field(FieldDef* def)
    {
        GPtr<GMvEditTextCharacter> f =
            GPtr<GMvEditTextCharacter>::Adopt(new GMvEditTextCharacter(def, nullptr, Root.GetPtr(), nullptr, 7));
        Fields.push_back(f);
        return f.GetPtr();
    }
    std::vector<CharacterDrawRecorder::Draw> Frame(GMvEditTextCharacter* f)
    {
        Renderer->Draws.clear();
        f->Display(Ctx);
        return Renderer->Draws;
    }

    GPtr<GMvMovieRoot> Root;
    GPtr<CharacterDrawRecorder> Renderer;
    GPtr<GMvRenderConfig> Config;
    GMvDisplayContext Ctx;
    std::vector<GPtr<FieldDef>> Defs;
    std::vector<GPtr<GMvEditTextCharacter>> Fields;
};

TEST_F(EditTextCharacterTest, ConstructionTakesTheDefinitionsState)
{
    const struct {
        const char* name;
        uint16_t flags;
        uint32_t background, border;
        uint8_t options;  // document view option bits
        bool kit, editable, selectable;
        uint16_t textFlags;
    } cases[] = {
        {"input", 0, 0x00FFFFFF, 0, 0, true, true, false, 0x0080},
        {"bordered read-only device font", FieldDef::Flags_Border | FieldDef::Flags_ReadOnly | FieldDef::Flags_UseDeviceFont,
         0xFFFFFFFF, 0xFF000000, GMvTextDocView::Flags_UseDeviceFont | GMvTextDocView::Flags_Readability, false, false,
         false, 0x0080},
        {"selectable html password", FieldDef::Flags_ReadOnly | FieldDef::Flags_Selectable | FieldDef::Flags_Html |
                                         FieldDef::Flags_Password,
         0x00FFFFFF, 0, GMvTextDocView::Flags_Password, true, false, true, 0x0086},
        {"auto-size wrapping multiline", FieldDef::Flags_AutoSize | FieldDef::Flags_WordWrap | FieldDef::Flags_Multiline,
         0x00FFFFFF, 0,
         GMvTextDocView::Flags_AutoSizeY | GMvTextDocView::Flags_WordWrap | GMvTextDocView::Flags_Multiline, true, true,
         false, 0x0081},
        // The auto-size flag reads back as "left", as if a script had set it.
        {"auto-size single line", FieldDef::Flags_AutoSize, 0x00FFFFFF, 0,
         GMvTextDocView::Flags_AutoSizeX | GMvTextDocView::Flags_AutoSizeY, true, true, false, 0x0081},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GMvEditTextCharacter* f = Field(Def(c.flags));
        EXPECT_EQ(f->BackgroundColor, c.background);
        EXPECT_EQ(f->BorderColor, c.border);
        EXPECT_EQ(f->GetTextFlags(), c.textFlags);
        EXPECT_EQ(f->GetDocument()->GetOptions() & ~GMvTextDocView::Flags_AutoFit, c.options);
        EXPECT_EQ(GMvTextEditorKit::Of(*f->GetDocument()) != nullptr, c.kit);
        EXPECT_EQ(f->IsEditable(), c.editable);
        EXPECT_EQ(f->IsSelectable(), c.selectable);
        EXPECT_EQ(f->GetObjectType(), GASObjectInterface::Object_TextField);
        // The document's paragraphs end with CR, as scripts read them back.
        EXPECT_EQ(f->GetDocument()->GetStyledText()->GetSeparator(), wchar_t(13));
        // No text until the field is loaded.
        EXPECT_EQ(f->GetDocument()->GetLength(), 0u);
    }
}

TEST_F(EditTextCharacterTest, LoadSetsTheDefinitionsTextPlainOrHtml)
{
    GMvEditTextCharacter* plain = Field(Def(FieldDef::Flags_ReadOnly, "<b>Hello</b>"));
    plain->OnEventLoad();
    EXPECT_STREQ(plain->GetText(false).ToCStr(), "<b>Hello</b>");
    EXPECT_STREQ(plain->GetAssignedText().ToCStr(), "<b>Hello</b>");
    EXPECT_EQ(plain->GetTextFlags() & GMvEditText_AssignedHtml, 0);

    GMvEditTextCharacter* html = Field(Def(FieldDef::Flags_ReadOnly | FieldDef::Flags_Html, "<b>Hello</b>"));
    html->OnEventLoad();
    EXPECT_STREQ(html->GetText(false).ToCStr(), "Hello");
    EXPECT_NE(html->GetTextFlags() & GMvEditText_AssignedHtml, 0);
    EXPECT_STREQ(html->GetAssignedText().ToCStr(), "<b>Hello</b>");

    // Bad UTF-8 in HTML becomes replacement characters, never a stray read.
    html->SetTextValue("A\xC3", true, false);
    EXPECT_EQ(html->GetDocument()->GetLength(), 2u);
}

TEST_F(EditTextCharacterTest, EditableCaretStaysInsideShorterText)
{
    GMvEditTextCharacter* f = Field(Def(0, "Hello world"));
    f->OnEventLoad();
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*f->GetDocument());
    ASSERT_NE(kit, nullptr);
    kit->SetCursorPos(11, false);
    f->SetTextValue("Hi", false, false);
    EXPECT_EQ(kit->GetCursorPos(), 2u);
}

TEST_F(EditTextCharacterTest, BorderedFieldDrawsWhiteFillThenBlackBorderBars)
{
    Config->RenderFlags |= GMvRenderConfig::RF_NoViewCull;
    GMvEditTextCharacter* f = Field(Def(FieldDef::Flags_Border | FieldDef::Flags_ReadOnly));
    f->OnEventLoad();
    const auto draws = Frame(f);
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[0].kind, "fill");
    EXPECT_EQ(draws[0].color.Raw, 0xFFFFFFFFu);
    EXPECT_EQ(draws[0].count, 2);
    EXPECT_EQ(draws[1].kind, "fill");  // four one-pixel bars
    EXPECT_EQ(draws[1].color.Raw, 0xFF000000u);
    EXPECT_EQ(draws[1].count, 8);

    // The text follows the two background passes: one drawing per glyph of
    // "Hello" (the root has no fonts, so each glyph is its placeholder box).
    EXPECT_EQ(draws.size(), 2u + 5u);

    // Without a border or background only the text is drawn.
    GMvEditTextCharacter* bare = Field(Def(FieldDef::Flags_ReadOnly));
    bare->OnEventLoad();
    EXPECT_EQ(Frame(bare).size(), 5u);
    bare->SetTextValue("Hi", false, false);
    EXPECT_EQ(Frame(bare).size(), 2u);
}

TEST_F(EditTextCharacterTest, InvisibleOrCulledFieldsDrawNothing)
{
    GMvEditTextCharacter* f = Field(Def(FieldDef::Flags_Border | FieldDef::Flags_ReadOnly));
    f->OnEventLoad();
    Config->RenderFlags |= GMvRenderConfig::RF_NoViewCull;
    f->Cxform.M[3][0] = 0;  // alpha multiplier 0, offset 0
    EXPECT_TRUE(Frame(f).empty());
    f->Cxform = GRenderer::Cxform();

    // Far outside the (empty) frame: culled unless the render flag asks.
    f->Matrix.M[0][2] = 1.0e6f;
    EXPECT_FALSE(Frame(f).empty());
    Config->RenderFlags &= ~unsigned(GMvRenderConfig::RF_NoViewCull);
    EXPECT_TRUE(Frame(f).empty());

    // Without a renderer nothing happens at all.
    GMvDisplayContext empty;
    f->Display(empty);
}

TEST_F(EditTextCharacterTest, ShadowStyleDrawsShadowPassesBeforeTheText)
{
    Config->RenderFlags |= GMvRenderConfig::RF_NoViewCull;
    GMvEditTextCharacter* f = Field(Def(FieldDef::Flags_ReadOnly, "Hi"));
    f->OnEventLoad();
    const struct {
        const char* style;
        size_t draws;  // two glyphs per pass
        const char* stored;
    } steps[] = {
        {"s{1,1}t{0,0}", 4, "s{1,1}t{0,0}"},
        {"s{1,1}s{2,2}t{0,0}", 6, "s{1,1}s{2,2}t{0,0}"},
        {"s{1,1", 6, "s{1,1}s{2,2}t{0,0}"},  // malformed: the last good style stays
        {"", 2, "s{1,1}s{2,2}t{0,0}"},       // empty: no passes, the string is kept
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.style);
        f->SetShadowStyle(st.style);
        EXPECT_EQ(Frame(f).size(), st.draws);
        ASSERT_NE(f->GetShadowStyle(), nullptr);
        EXPECT_EQ(f->GetShadowStyle()->Style, st.stored);
    }
    EXPECT_NE(f->GetDocument()->GetTextFilter().Flags & GMvTextFilter::Flag_ShadowStyle, 0);
}

TEST_F(EditTextCharacterTest, FocusedEditableFieldJoinsTheAdvanceList)
{
    GMvEditTextCharacter* input = Field(Def(0, "Hi"));
    GMvEditTextCharacter* label = Field(Def(FieldDef::Flags_ReadOnly | FieldDef::Flags_Selectable, "Hi"));
    for (GMvEditTextCharacter* f : {input, label}) {
        f->OnEventLoad();
        EXPECT_EQ(f->CheckAdvanceStatus(false), 0);
    }
    Root->SetKeyboardFocusTo(input);
    ASSERT_TRUE(Root->IsClipKeyboardFocused(input));
    EXPECT_EQ(input->CheckAdvanceStatus(false), 1);
    Root->SetKeyboardFocusTo(label);
    EXPECT_EQ(label->CheckAdvanceStatus(false), 0);  // focus alone: read-only fields stay out
    // Losing the focus asks for a recheck: the field advances once more,
    // then leaves.
    EXPECT_EQ(input->CheckAdvanceStatus(true), 0);
    input->AdvanceFrame(false, 0);
    EXPECT_EQ(input->CheckAdvanceStatus(true), -1);
    Root->SetKeyboardFocusTo(nullptr);
}

TEST_F(EditTextCharacterTest, AdvanceListTakesOnlyFieldsThatNeedIt)
{
    GMvEditTextCharacter* f = Field(Def(FieldDef::Flags_ReadOnly));
    EXPECT_EQ(f->CheckAdvanceStatus(false), 0);
    EXPECT_EQ(f->CheckAdvanceStatus(true), -1);
    // The frame-advanced bit follows the advance and is cleared by a display.
    f->AdvanceFrame(true, 0);
    EXPECT_NE(f->GetTextFlags() & GMvEditText_FrameAdvanced, 0);
    Frame(f);
    EXPECT_EQ(f->GetTextFlags() & GMvEditText_FrameAdvanced, 0);
}

TEST_F(EditTextCharacterTest, FactoryMakesFieldsOnlyForEditTextDefinitions)
{
    GMvEditTextFactory factory;
    GMvSpriteRoot::CreateInfo info;
    EXPECT_EQ(factory.CreateCharacter(info, nullptr, 1), nullptr);
    GMvCharacterDef other;
    info.pCharDef = &other;
    EXPECT_EQ(factory.CreateCharacter(info, nullptr, 1), nullptr);
    info.pCharDef = Def(FieldDef::Flags_ReadOnly);
    GMvCharacter* made = factory.CreateCharacter(info, nullptr, 3);
    ASSERT_NE(made, nullptr);
    auto* field = dynamic_cast<GMvEditTextCharacter*>(made);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetCharacterDef(), info.pCharDef);
    EXPECT_EQ(made->GetId(), 3u);
    made->Release();

    // The root hands sprites the factory its owner installed.
    GMvSpriteRoot* spriteRoot = Root.GetPtr();
    EXPECT_EQ(spriteRoot->GetCharacterFactory(), nullptr);
    Root->SetCharacterFactory(&factory);
    EXPECT_EQ(spriteRoot->GetCharacterFactory(), &factory);
}

// Variables by name in a plain map, converted through a real environment.
class MapVariableStore : public GMvEditTextVariableStore {
public:
    explicit MapVariableStore(GASEnvironment* env) : pEnv(env) {}
    GASEnvironment* GetEnvironment(GMvEditTextCharacter*) override { return pEnv; }
    bool GetVariable(GMvEditTextCharacter*, const char* name, GASValue* out) override
    {
        auto it = Vars.find(name);
        if (it == Vars.end()) return false;
        if (out) *out = it->second;
        return true;
    }
    void SetVariable(GMvEditTextCharacter*, const char* name, const GASValue& value) override
    {
        Vars[name] = value;
        ++Writes;
    }
    std::map<std::string, GASValue> Vars;
    int Writes = 0;

private:
    GASEnvironment* pEnv;
};

class EditTextBindingTest : public EditTextCharacterTest {
protected:
    void SetUp() override
    {
        EditTextCharacterTest::SetUp();
        GC = std::make_unique<GASGlobalContext>(Heap);
        Env = std::make_unique<GASEnvironment>(GC.get(), Root.GetPtr(), nullptr, nullptr);
        Store = std::make_unique<MapVariableStore>(Env.get());
    }
    void TearDown() override
    {
        Fields.clear();
        Store.reset();
        Env.reset();
        GC.reset();
        EditTextCharacterTest::TearDown();
    }
    GASValue S(const char* text) { return GASValue(GC->GetStringManager()->CreateString(text)); }
    std::string Var(const char* name)
    {
        auto it = Store->Vars.find(name);
        return it == Store->Vars.end() ? "<none>" : std::string(it->second.ToString(Env.get()).ToCStr());
    }
    GMvEditTextCharacter* Bound(uint16_t flags, const char* text = "Hello")
    {
        FieldDef* d = Def(flags, text);
        d->VariableName = "v";
        GMvEditTextCharacter* f = Field(d);
        f->SetVariableStore(Store.get());
        return f;
    }

    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<GASEnvironment> Env;
    std::unique_ptr<MapVariableStore> Store;
};

TEST_F(EditTextBindingTest, VariableAndFieldFollowEachOther)
{
    enum Step { None, Delete, SetNumber5, SetHtml };
    const struct {
        const char* name;
        uint16_t flags;
        bool preset;         // the variable exists before load, holding "World"
        Step later;          // what a script does before the next frame
        const char* loaded;  // the field's text after load
        const char* varAfterLoad;
        const char* shown;   // the field's text after the next frame
    } cases[] = {
        {"existing variable wins", FieldDef::Flags_ReadOnly, true, None, "World", "World", "World"},
        {"missing variable receives the initial text", FieldDef::Flags_ReadOnly, false, None, "Hello", "Hello",
         "Hello"},
        {"deleted variable leaves the field's text", FieldDef::Flags_ReadOnly, false, Delete, "Hello", "Hello",
         "Hello"},
        {"a number shows as text", FieldDef::Flags_ReadOnly, true, SetNumber5, "World", "World", "5"},
        {"html field shows the variable as plain text", FieldDef::Flags_ReadOnly | FieldDef::Flags_Html, false,
         SetHtml, "Hello", "Hello", "<b>x</b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store->Vars.clear();
        if (c.preset) Store->Vars["v"] = S("World");
        GMvEditTextCharacter* f = Bound(c.flags);
        f->OnEventLoad();
        EXPECT_STREQ(f->GetText(false).ToCStr(), c.loaded);
        EXPECT_EQ(Var("v"), c.varAfterLoad);
        switch (c.later) {
        case None: break;
        case Delete: Store->Vars.erase("v"); break;
        case SetNumber5: Store->Vars["v"] = GASValue(5); break;
        case SetHtml: Store->Vars["v"] = S("<b>x</b>"); break;
        }
        f->AdvanceFrame(true, 0);
        EXPECT_STREQ(f->GetText(false).ToCStr(), c.shown);
    }
}

TEST_F(EditTextBindingTest, BoundFieldsAdvanceAndWriteTheirTextBack)
{
    GMvEditTextCharacter* f = Bound(0);
    EXPECT_TRUE(f->IsBound());
    EXPECT_EQ(f->CheckAdvanceStatus(false), 1);
    f->OnEventLoad();
    // A setting with notify writes the text back, so the next poll sees no
    // change and keeps it.
    f->SetTextValue("typed", false, true);
    EXPECT_EQ(Var("v"), "typed");
    const int writes = Store->Writes;
    f->AdvanceFrame(true, 0);
    EXPECT_STREQ(f->GetText(false).ToCStr(), "typed");
    EXPECT_EQ(Store->Writes, writes);
    // A setting without notify leaves the variable alone.
    f->SetTextValue("quiet", false, false);
    EXPECT_EQ(Var("v"), "typed");

    // Without a store (no environment) the binding does nothing.
    GMvEditTextCharacter* lone = Field(Def(FieldDef::Flags_ReadOnly));
    EXPECT_TRUE(lone->UpdateTextFromVariable());
    FieldDef* d = Def(FieldDef::Flags_ReadOnly);
    d->VariableName = "w";
    GMvEditTextCharacter* storeless = Field(d);
    EXPECT_FALSE(storeless->UpdateTextFromVariable());
    storeless->OnEventLoad();
    EXPECT_STREQ(storeless->GetText(false).ToCStr(), "Hello");
}
