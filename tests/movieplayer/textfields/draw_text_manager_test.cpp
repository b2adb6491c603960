#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/textfields/draw_text_manager.h"
#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_fixture.h"
#include "movieplayer/textlayout/text_format.h"

// Named uniquely instead of hidden: the fixture below holds them.

const char* const DrawTextFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class DrawTextRecorder : public NullRendererBase {
public:
    void BeginDisplay(GColor, const GViewport&, float, float x1, float, float y1) override
    {
        Calls.push_back("begin " + std::to_string(int(x1)) + "x" + std::to_string(int(y1)));
    }
    void EndDisplay() override { Calls.push_back("end"); }
    void FillStyleColor(GColor c) override { Fill = c; }
    void LineStyleColor(GColor c) override { Line = c; }
    void SetVertexData(const void*, int count, VertexFormat, CacheProvider*) override { Vertices = count; }
    void DrawIndexedTriList(int, int, int numVertices, int, int triangles) override
    {
        Calls.push_back("fill " + std::to_string(Fill.Raw) + " v" + std::to_string(numVertices) + " of " +
                        std::to_string(Vertices) + " t" + std::to_string(triangles));
    }
    void DrawLineStrip(int, int lines) override
    {
        Calls.push_back("line " + std::to_string(Line.Raw) + " x" + std::to_string(lines) + " of " +
                        std::to_string(Vertices));
    }
    void PushUserData(UserData* d) override { Calls.push_back("push " + std::to_string(d->Flags)); }
    void PopUserData() override { Calls.push_back("pop"); }
    std::vector<std::string> Calls;
    GColor Fill, Line;
    int Vertices = 0;
};

class DrawTextLogRecorder : public GMvLog {
public:
    std::vector<std::string> Lines;
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[512];
        vsnprintf(buffer, sizeof buffer, format, args);
        Lines.push_back(buffer);
    }
};


class DrawTextManagerTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        Log = GPtr<DrawTextLogRecorder>::Adopt(new DrawTextLogRecorder);
        // A bare loader: the text fields lie below the player's set-up.
        Loader = std::make_unique<GMvLoader>(nullptr, nullptr, nullptr, nullptr);
        Loader->SetState(GMvState_Log, Log.GetPtr());
        Fonts = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
        Fonts->MapFontToFile("Plainface", 0, DrawTextFontPath);
        Manager = GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(Loader.get()));
        // As the game's text renderer does: its states on the manager itself.
        Manager->SetState(GMvState_FontProvider, Fonts.GetPtr());
        Renderer = GPtr<DrawTextRecorder>::Adopt(new DrawTextRecorder);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
        ParamsStore = std::make_unique<GMvDrawTextManager::TextParams>();
        Params().FontName = "Plainface";
    }
    void TearDown() override
    {
        Texts.clear();
        ParamsStore.reset();
        Manager = nullptr;
        Config = nullptr;
        Renderer = nullptr;
        Fonts = nullptr;
        Loader.reset();
        Log = nullptr;
        TextHeapTest::TearDown();
    }
    GMvDrawText* Keep(GPtr<GMvDrawText> t)
    {
        Texts.push_back(t);
        return t.GetPtr();
    }
    void WithRenderer() { Manager->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr()); }
    unsigned LogCount(const std::string& text) const
    {
        unsigned n = 0;
        for (const std::string& l : Log->Lines) n += l.find(text) != std::string::npos;
        return n;
    }

    GPtr<DrawTextLogRecorder> Log;
    std::unique_ptr<GMvLoader> Loader;
    GPtr<GMvFontProviderFT2> Fonts;
    GPtr<GMvDrawTextManager> Manager;
    GPtr<DrawTextRecorder> Renderer;
    GPtr<GMvRenderConfig> Config;
    // Strings live on the test's heaps: gone before they are.
    std::unique_ptr<GMvDrawTextManager::TextParams> ParamsStore;
    GMvDrawTextManager::TextParams& Params() { return *ParamsStore; }
    std::vector<GPtr<GMvDrawText>> Texts;
    GViewport Viewport = [] {
        GViewport v;
        v.ViewWidth = v.SurfaceWidth = 320;
        v.ViewHeight = v.SurfaceHeight = 240;
        return v;
    }();
};

TEST_F(DrawTextManagerTest, CreateTextDefaultsAndParameters)
{
    GMvDrawText* t = Keep(Manager->CreateText("Hello", GRect<float>(10, 20, 110, 70)));
    GMvTextDocView* v = t->GetDocView();
    EXPECT_TRUE(t->IsMultiline());
    EXPECT_TRUE(t->IsWordWrap());
    const GMvTextFormat* tf = v->GetStyledText()->GetDefaultTextFormat();
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->GetColor(), 0xFF000000u);
    EXPECT_EQ(tf->GetFontSizeInTwips(), 240);
    GMvTextFormat defaults(Heap);
    defaults.InitByDefaultValues();
    EXPECT_STREQ(tf->GetFontList().ToCStr(), defaults.GetFontList().ToCStr());
    EXPECT_FALSE(tf->IsBold());
    EXPECT_STREQ(t->GetText().ToCStr(), "Hello");
    // Pixels in, twips inside.
    EXPECT_EQ(v->GetViewRect().Left, 200.0f);
    EXPECT_EQ(v->GetViewRect().Bottom, 1400.0f);
    const GRect<float> r = t->GetRect();
    EXPECT_EQ(r.Left, 10.0f);
    EXPECT_EQ(r.Top, 20.0f);
    EXPECT_EQ(r.Right, 110.0f);
    EXPECT_EQ(r.Bottom, 70.0f);

    // The bare object keeps its own defaults whatever the manager's are.
    GMvDrawTextManager::TextParams p;
    p.FontSize = 30;
    Manager->SetDefaultTextParams(p);
    GMvDrawText* bare = Keep(Manager->CreateText());
    EXPECT_FALSE(bare->IsMultiline());
    EXPECT_FALSE(bare->IsWordWrap());
    EXPECT_EQ(bare->GetVAlignment(), GMvDrawText::VAlign_Top);
    EXPECT_EQ(bare->GetAAMode(), GMvDrawText::AA_Normal);
    EXPECT_EQ(bare->GetBorderColor().GetAlpha(), 0u);
    EXPECT_EQ(bare->GetBackgroundColor().GetAlpha(), 0u);
    // Sizes from 3276.8 px on do not fit and are stored as the largest.
    GMvDrawText* big = Keep(Manager->CreateText("x", GRect<float>(0, 0, 10, 10)));
    big->SetFontSize(3276.8f);
    EXPECT_EQ(big->GetDocView()->GetStyledText()->GetDefaultTextFormat()->GetFontSizeInTwips(), 65535);
}

TEST_F(DrawTextManagerTest, SettersReadBack)
{
    GMvDrawText* t = Keep(Manager->CreateText("Some text", GRect<float>(0, 0, 200, 50), &Params()));
    t->SetAlignment(GMvDrawText::Alignment(2));
    EXPECT_EQ(t->GetAlignment(), GMvDrawText::Align_Center);
    t->SetAlignment(GMvDrawText::Align_Justify);
    EXPECT_EQ(t->GetAlignment(), GMvDrawText::Align_Justify);
    t->SetVAlignment(GMvDrawText::VAlign_Bottom);
    EXPECT_EQ(t->GetVAlignment(), GMvDrawText::VAlign_Bottom);
    t->SetVAlignment(GMvDrawText::VAlignment(5));
    EXPECT_EQ(t->GetVAlignment(), GMvDrawText::VAlign_Top);

    const struct {
        unsigned style;
        bool bold, italic;
    } styles[] = {{3, true, true}, {1, true, false}, {2, false, true}, {7, false, false}, {0, false, false}};
    for (const auto& s : styles) {
        t->SetFontStyle(GMvDrawText::FontStyle(s.style), 0, GMvDrawText::All);
        GMvTextFormat tf(Heap);
        GMvTextParagraphFormat pf;
        t->GetDocView()->GetStyledText()->GetTextAndParagraphFormat(&tf, &pf, 0, GMvDrawText::All);
        EXPECT_EQ(tf.IsBold(), s.bold) << s.style;
        EXPECT_EQ(tf.IsItalic(), s.italic) << s.style;
        // Text set later keeps the style.
        EXPECT_EQ(t->GetDocView()->GetStyledText()->GetDefaultTextFormat()->IsBold(), s.bold) << s.style;
    }

    // Layout switches ask for a new layout, multiline too; an unchanged
    // value does not.
    const struct {
        const char* name;
        std::function<void()> set;
        bool pending;
    } switches[] = {
        {"multiline off", [t] { t->SetMultiline(false); }, true},
        {"multiline off again", [t] { t->SetMultiline(false); }, false},
        {"multiline on", [t] { t->SetMultiline(true); }, true},
        {"word wrap off", [t] { t->SetWordWrap(false); }, true},
        {"word wrap on", [t] { t->SetWordWrap(true); }, true},
        {"bottom", [t] { t->SetVAlignment(GMvDrawText::VAlign_Bottom); }, true},
    };
    for (const auto& s : switches) {
        t->GetDocView()->Format();
        ASSERT_FALSE(t->GetDocView()->IsReformatPending()) << s.name;
        s.set();
        EXPECT_EQ(t->GetDocView()->IsReformatPending(), s.pending) << s.name;
    }

    GMatrix2D m;
    m.M[0][2] = 3;
    m.M[1][2] = -4;
    t->SetMatrix(m);
    EXPECT_EQ(t->GetMatrix().M[0][2], 3.0f);
    EXPECT_EQ(t->GetMatrix().M[1][2], -4.0f);
    t->SetAAMode(GMvDrawText::AA_Advanced);
    EXPECT_EQ(t->GetAAMode(), GMvDrawText::AA_Advanced);
    t->SetAAMode(GMvDrawText::AAMode(7));
    EXPECT_EQ(t->GetAAMode(), GMvDrawText::AA_Normal);
}

// An object reused for text after text, given the same setters each time,
// ends up formatted as a new object given the same calls; a format changed
// on part of the text or by markup is still set on the whole when asked.
TEST_F(DrawTextManagerTest, AReusedObjectIsFormattedAsANewOne)
{
    struct Label {
        const char* text;
        unsigned style;
        float size;
        uint32_t colour;
    };
    const Label labels[] = {
        {"first", 0, 10, 0xFFFFFFFFu}, {"second", 0, 10, 0xFFFFFFFFu}, {"third", 1, 14, 0xFFFF0000u},
        {"fourth", 1, 14, 0xFFFF0000u}, {"fifth", 0, 10, 0xFFFFFFFFu},
    };
    auto setUp = [](GMvDrawText* t, const Label& l) {
        t->SetText(l.text);
        t->SetFont("Plainface");
        t->SetFontStyle(GMvDrawText::FontStyle(l.style));
        t->SetFontSize(l.size);
        t->SetColor(GColor(l.colour));
    };
    auto formatOf = [this](GMvDrawText* t) {
        GMvTextFormat tf(Heap);
        GMvTextParagraphFormat pf;
        t->GetDocView()->GetStyledText()->GetTextAndParagraphFormat(&tf, &pf, 0, GMvDrawText::All);
        return tf;
    };
    GMvDrawText* reused = Keep(Manager->CreateText());
    for (const Label& l : labels) {
        setUp(reused, l);
        GMvDrawText* fresh = Keep(Manager->CreateText());
        setUp(fresh, l);
        const GMvTextFormat a = formatOf(reused), b = formatOf(fresh);
        EXPECT_STREQ(reused->GetText().ToCStr(), l.text);
        EXPECT_STREQ(a.GetFontList().ToCStr(), "Plainface") << l.text;
        EXPECT_TRUE(a.IsColorSet() && a.IsFontSizeSet() && a.IsBoldSet()) << l.text;
        EXPECT_EQ(a.GetColor(), b.GetColor()) << l.text;
        EXPECT_EQ(a.GetColor(), l.colour) << l.text;
        EXPECT_EQ(a.GetFontSizeInTwips(), b.GetFontSizeInTwips()) << l.text;
        EXPECT_EQ(a.IsBold(), b.IsBold()) << l.text;
        EXPECT_EQ(a.IsBold(), l.style == 1) << l.text;
    }

    // Red on the whole after red on its first letter, red being the default
    // by then.
    setUp(reused, labels[0]);
    reused->SetColor(GColor(0xFFFF0000u), 0, 1);
    reused->SetColor(GColor(0xFFFF0000u));
    EXPECT_TRUE(formatOf(reused).IsColorSet());
    EXPECT_EQ(formatOf(reused).GetColor(), 0xFFFF0000u);
    // Plain after bold markup, with plain already the default.
    reused->SetText("plain");
    reused->SetHtmlText("<b>bold</b>");
    reused->SetFontStyle(GMvDrawText::Normal);
    EXPECT_FALSE(formatOf(reused).IsBold());
}

TEST_F(DrawTextManagerTest, RendererDataFlagsAndTheMatrixLimit)
{
    GMvDrawText* t = Keep(Manager->CreateText());
    EXPECT_EQ(t->GetRendererFloat(), 0.0f);
    EXPECT_STREQ(t->GetRendererString().ToCStr(), "");
    EXPECT_EQ(t->GetRendererData(), nullptr);
    t->SetRendererFloat(2.5f);
    ASSERT_NE(t->GetRendererData(), nullptr);
    EXPECT_EQ(t->GetRendererData()->Flags, 2u);
    EXPECT_EQ(*t->GetRendererData()->pFloat, 2.5f);
    t->SetRendererString(GString("label"));
    EXPECT_EQ(t->GetRendererData()->Flags, 3u);
    EXPECT_STREQ(t->GetRendererData()->pString, "label");

    GMvDrawText* m = Keep(Manager->CreateText());
    float values[17];
    for (int i = 0; i < 17; ++i) values[i] = float(i);
    EXPECT_FALSE(m->SetRendererMatrix(values, 17));
    EXPECT_EQ(m->GetRendererData(), nullptr);
    EXPECT_TRUE(m->SetRendererMatrix(values, 16));
    EXPECT_EQ(m->GetRendererData()->Flags & 3u, 3u);
    EXPECT_EQ(m->GetRendererData()->MatrixSize, 16u);
    EXPECT_EQ(m->GetRendererData()->pMatrix[15], 15.0f);
}

TEST_F(DrawTextManagerTest, FrameBracketWarnsOnMisuse)
{
    GMvDrawText* t = Keep(Manager->CreateText("Hi", GRect<float>(0, 0, 50, 20), &Params()));
    // Without a renderer nothing starts.
    Manager->BeginDisplay(Viewport);
    EXPECT_EQ(LogCount("Renderer is not set"), 1u);
    EXPECT_FALSE(Manager->IsBeginDisplayInvokedFlagSet());
    t->Display();
    EXPECT_EQ(LogCount("GMvDrawText::Display is called w/o"), 1u);
    Manager->EndDisplay();
    EXPECT_EQ(LogCount("EndDisplay() is called w/o"), 1u);

    WithRenderer();
    Manager->BeginDisplay(Viewport);
    Manager->BeginDisplay(Viewport);
    EXPECT_EQ(LogCount("Nested GMvDrawTextManager::BeginDisplay() call detected"), 1u);
    Manager->EndDisplay();
    EXPECT_FALSE(Manager->IsBeginDisplayInvokedFlagSet());
    EXPECT_EQ(LogCount("EndDisplay() is called w/o"), 1u);
    EXPECT_EQ(Renderer->Calls, (std::vector<std::string>{"begin 6400x4800", "end"}));
    // Every warning ends its line.
    for (const std::string& l : Log->Lines) EXPECT_EQ(l.back(), '\n') << l;
}

TEST_F(DrawTextManagerTest, BorderAndBackgroundDrawWhenEitherIsVisible)
{
    WithRenderer();
    GMvDrawText* t = Keep(Manager->CreateText("", GRect<float>(0, 0, 50, 20), &Params()));
    const struct {
        uint32_t border, background;
        bool drawn;
    } cases[] = {
        {0x00FF0000u, 0x0000FF00u, false},
        {0xFFFF0000u, 0x00000000u, true},
        {0x00000000u, 0x800000FFu, true},
    };
    for (const auto& c : cases) {
        t->SetBorderColor(GColor(c.border));
        t->SetBackgroundColor(GColor(c.background));
        Renderer->Calls.clear();
        Manager->BeginDisplay(Viewport);
        t->Display();
        Manager->EndDisplay();
        std::vector<std::string> expected = {"begin 6400x4800"};
        if (c.drawn) {
            expected.push_back("fill " + std::to_string(c.background) + " v4 of 4 t2");
            // The border: four one-pixel bars inside the rectangle.
            expected.push_back("fill " + std::to_string(c.border) + " v16 of 16 t8");
        }
        expected.push_back("end");
        EXPECT_EQ(Renderer->Calls, expected) << std::hex << c.border << " " << c.background;
    }
    // Renderer data brackets the text.
    t->SetRendererFloat(1.0f);
    Renderer->Calls.clear();
    Manager->BeginDisplay(Viewport);
    t->Display();
    Manager->EndDisplay();
    ASSERT_GE(Renderer->Calls.size(), 4u);
    EXPECT_EQ(Renderer->Calls[Renderer->Calls.size() - 3], "push 2");
    EXPECT_EQ(Renderer->Calls[Renderer->Calls.size() - 2], "pop");
}

TEST_F(DrawTextManagerTest, ExtentsHaveGuttersAndWrapInsideTheWidth)
{
    ASSERT_TRUE(std::ifstream(DrawTextFontPath).good()) << "fonts-dejavu-core is not installed";
    const GMvDrawTextManager::Extent empty = Manager->GetTextExtent("", 0, &Params());
    EXPECT_GE(empty.first, 4.0f);
    EXPECT_GE(empty.second, 4.0f);
    const char* const text = "several words that make a long line of text";
    const GMvDrawTextManager::Extent one = Manager->GetTextExtent(text, 0, &Params());
    const GMvDrawTextManager::Extent oneLine = Manager->GetTextExtent("several", 0, &Params());
    EXPECT_EQ(one.second, oneLine.second);  // width 0 never wraps
    EXPECT_GT(one.first, 120.0f);
    const GMvDrawTextManager::Extent wrapped = Manager->GetTextExtent(text, 120, &Params());
    // The lines wrap inside the width less the view's gutters; a wrapped
    // line's width still counts the space it ends with, so the extent may
    // pass the width by that space and no more.
    const float space = Manager->GetTextExtent(" ", 0, &Params()).first - 4.0f;
    EXPECT_GT(space, 0.0f);
    EXPECT_LE(wrapped.first - space, 120.0f);
    EXPECT_GT(wrapped.first, 120.0f - 40.0f);
    EXPECT_LT(wrapped.first, one.first);
    EXPECT_GT(wrapped.second, one.second);
    // Without wrapping the width does not matter.
    GMvDrawTextManager::TextParams single = Params();
    single.WordWrap = false;
    EXPECT_EQ(Manager->GetTextExtent(text, 120, &single).second, one.second);
    // HTML measures its own formats.
    const GMvDrawTextManager::Extent html =
        Manager->GetHtmlTextExtent("<p><font size=\"24\">Hg</font></p>", 0, &Params());
    EXPECT_GT(html.second, oneLine.second);
}

TEST_F(DrawTextManagerTest, ExtentWidthIsTheFreeTypeAdvanceSum)
{
    ASSERT_TRUE(std::ifstream(DrawTextFontPath).good()) << "fonts-dejavu-core is not installed";
    GMvDrawTextManager::TextParams p = Params();
    p.FontSize = 24;
    const GMvDrawTextManager::Extent e = Manager->GetTextExtent("Hg", 0, &p);

    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, DrawTextFontPath, 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 24, 24), 0);
    double advance = 0;
    for (char c : std::string("Hg")) {
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING), 0);
        advance += double(face->glyph->linearHoriAdvance) / 65536.0;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    EXPECT_NEAR(e.first - 4.0, advance, 1.0);
}

TEST_F(DrawTextManagerTest, WithoutAMovieTheManagerMakesItsOwnStates)
{
    GPtr<GMvDrawTextManager> own =
        GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(static_cast<GMvMovieDef*>(nullptr)));
    for (unsigned type : {4u, 16u, 18u}) {
        GPtr<GMvState> s = GPtr<GMvState>::Adopt(own->GetStateAddRef(type));
        EXPECT_NE(s.GetPtr(), nullptr) << type;
    }
    // States set on it later take effect at the next measure.
    own->SetState(GMvState_FontProvider, Fonts.GetPtr());
    EXPECT_EQ(own->GetTextExtent("Hg", 0, &Params()).first, Manager->GetTextExtent("Hg", 0, &Params()).first);
}
