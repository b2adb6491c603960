#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "tests/support/log_capture.h"
#include "ui/ui_text_renderer.h"

namespace {

using Calls = std::vector<std::string>;

// A draw-text object that writes each call, with the object's number, to a shared list.
class RecordingDrawText : public GMvDrawText {
public:
    RecordingDrawText(Calls* calls, int id) : mCalls(calls), mId(id) {}
    void Note(const std::string& call) { mCalls->push_back(std::to_string(mId) + ":" + call); }

    void SetText(const char* text, unsigned) override { Note(std::string("SetText ") + text); }
    void SetText(const wchar_t*, unsigned) override { Note("SetText wide"); }
    void SetText(const GString& text) override { Note(std::string("SetText ") + text.ToCStr()); }
    GString GetText() const override { return GString(); }
    void SetHtmlText(const char* html, unsigned) override { Note(std::string("SetHtmlText ") + html); }
    void SetHtmlText(const wchar_t*, unsigned) override { Note("SetHtmlText wide"); }
    void SetHtmlText(const GString& html) override { Note(std::string("SetHtmlText ") + html.ToCStr()); }
    GString GetHtmlText() const override { return GString(); }
    void SetColor(GColor c, unsigned s, unsigned e) override { Note("SetColor " + Hex(c.Raw) + Range(s, e)); }
    void SetFont(const char* name, unsigned s, unsigned e) override
    {
        Note(std::string("SetFont ") + name + Range(s, e));
    }
    void SetFontSize(float px, unsigned s, unsigned e) override
    {
        Note("SetFontSize " + std::to_string(int(px)) + Range(s, e));
    }
    void SetFontStyle(FontStyle st, unsigned s, unsigned e) override
    {
        Note("SetFontStyle " + std::to_string(unsigned(st)) + Range(s, e));
    }
    void SetUnderline(bool, unsigned, unsigned) override { Note("SetUnderline"); }
    void SetMultiline(bool) override { Note("SetMultiline"); }
    bool IsMultiline() const override { return false; }
    void SetWordWrap(bool) override { Note("SetWordWrap"); }
    bool IsWordWrap() const override { return false; }
    void SetRect(const GRect<float>& r) override
    {
        Note("SetRect " + std::to_string(int(std::lround(r.Left))) + "," + std::to_string(int(std::lround(r.Top))) +
             "," + std::to_string(int(std::lround(r.Right))) + "," + std::to_string(int(std::lround(r.Bottom))));
    }
    GRect<float> GetRect() const override { return GRect<float>(); }
    void SetMatrix(const GMatrix2D& m) override
    {
        mMatrix = m;
        Note("SetMatrix");
    }
    GMatrix2D GetMatrix() const override { return mMatrix; }
    void SetCxform(const GRenderer::Cxform& c) override { mCxform = c; }
    const GRenderer::Cxform& GetCxform() const override { return mCxform; }
    void SetBorderColor(const GColor&) override { Note("SetBorderColor"); }
    GColor GetBorderColor() const override { return GColor(); }
    void SetBackgroundColor(const GColor& c) override { Note("SetBackgroundColor " + Hex(c.Raw)); }
    GColor GetBackgroundColor() const override { return GColor(); }
    void SetAlignment(Alignment) override { Note("SetAlignment"); }
    Alignment GetAlignment() const override { return Align_Left; }
    void SetVAlignment(VAlignment) override { Note("SetVAlignment"); }
    VAlignment GetVAlignment() const override { return VAlign_Top; }
    void Display() override { Note("Display"); }
    void SetRendererString(const GString&) override {}
    GString GetRendererString() const override { return GString(); }
    void SetRendererFloat(float) override {}
    float GetRendererFloat() const override { return 0; }
    bool SetRendererMatrix(const float*, unsigned) override { return false; }
    void SetAAMode(AAMode) override {}
    AAMode GetAAMode() const override { return AA_Normal; }
    GMvTextDocView* GetDocView() const override { return nullptr; }
    const GRenderer::UserData* GetRendererData() const override { return nullptr; }

    GMatrix2D mMatrix;

private:
    static std::string Hex(uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return b;
    }
    static std::string Range(unsigned s, unsigned e)
    {
        return s == 0 && e == All ? "" : " [" + std::to_string(s) + "," + std::to_string(e) + ")";
    }
    Calls* mCalls;
    int mId;
    GRenderer::Cxform mCxform;
};

// The manager's side: measures every text as 10 px per byte by 20 px, and
// makes recording objects.
class RecordingBackend : public UI::UITextRenderer::Backend {
public:
    explicit RecordingBackend(Calls* calls) : mCalls(calls) {}
    GMvDrawTextManager::Extent Measure(const char* text, bool html,
                                       const GMvDrawTextManager::TextParams& p) override
    {
        mCalls->push_back(std::string(html ? "GetHtmlTextExtent " : "GetTextExtent ") + text + " " +
                          p.FontName.ToCStr() + " " + std::to_string(int(p.FontSize)) + " " +
                          std::to_string(p.FontStyle));
        return {10.0f * float(std::strlen(text)), 20.0f};
    }
    GPtr<GMvDrawText> CreateText() override
    {
        mCalls->push_back("CreateText");
        auto* text = new RecordingDrawText(mCalls, ++mCreated);
        mTexts.push_back(text);
        return GPtr<GMvDrawText>::Adopt(text);
    }
    void BeginDisplay(const GViewport& vp) override
    {
        mCalls->push_back("BeginDisplay " + std::to_string(vp.ViewWidth) + "x" + std::to_string(vp.ViewHeight));
    }
    void EndDisplay() override { mCalls->push_back("EndDisplay"); }

    Calls* mCalls;
    int mCreated = 0;
    std::vector<RecordingDrawText*> mTexts;
};

class UITextRendererCalls : public GameHeapTest {};

// One object per style, name and size, reused for the next label of the same
// three; each label is measured, placed (bottom-left at the position, y up)
// and set up in the draw-text manager's order.
TEST_F(UITextRendererCalls, OneObjectPerStyleNameAndSizeInTheManagersOrder)
{
    Calls calls;
    auto backend = std::make_unique<RecordingBackend>(&calls);
    RecordingBackend* recorder = backend.get();
    {
        UI::UITextRenderer text(std::move(backend));
        const Colour white(1, 1, 1, 1), clear(0, 0, 0, 0), shade(0, 0, 0, 0.5f);
        text.Begin();
        text.RenderText({0, 2, 10.0f}, Vect2{100, 700}, "FX:7", white, shade, true);
        text.RenderText({0, 2, 10.0f}, Vect2{0, 20}, "again", white, clear, true);
        text.RenderText({1, 2, 10.0f}, Vect2{0, 20}, "bold", white, clear, false);
        text.RenderText({0, 0, 10.0f}, Vect2{0, 20}, "sans", white, clear, false);
        text.RenderHTML({0, 2, 12.0f}, Vect2{50, 50}, "<b>hi</b>", white, shade, true);
        // A text measured before in the same style is not measured again.
        text.RenderText({0, 2, 10.0f}, Vect2{300, 300}, "FX:7", white, shade, true);
        text.End();
        EXPECT_EQ(text.GetCachedTextCount(), 4u);
        EXPECT_EQ(text.GetCachedExtentCount(), 5u);
        const Calls expected = {
            "BeginDisplay 1280x720",
            "GetTextExtent FX:7 DejaVu Sans Mono 10 0",
            "CreateText",
            "1:SetMatrix",
            "1:SetText FX:7",
            "1:SetFont DejaVu Sans Mono",
            "1:SetFontStyle 0",
            "1:SetFontSize 10",
            "1:SetRect 100,0,140,20",
            "1:SetColor FFFFFFFF",
            "1:SetBackgroundColor 7F000000",
            "1:Display",
            "GetTextExtent again DejaVu Sans Mono 10 0",
            "1:SetText again",
            "1:SetFont DejaVu Sans Mono",
            "1:SetFontStyle 0",
            "1:SetFontSize 10",
            "1:SetRect 0,680,50,700",
            "1:SetColor FFFFFFFF",
            "1:SetBackgroundColor 00000000",
            "1:Display",
            "GetTextExtent bold DejaVu Sans Mono 10 1",
            "CreateText",
            "2:SetMatrix",
            "2:SetText bold",
            "2:SetFont DejaVu Sans Mono",
            "2:SetFontStyle 1",
            "2:SetFontSize 10",
            "2:SetRect 0,680,40,700",
            "2:SetColor FFFFFFFF",
            "2:SetBackgroundColor 00000000",
            "2:Display",
            "GetTextExtent sans DejaVu Sans 10 0",
            "CreateText",
            "3:SetMatrix",
            "3:SetText sans",
            "3:SetFont DejaVu Sans",
            "3:SetFontStyle 0",
            "3:SetFontSize 10",
            "3:SetRect 0,680,40,700",
            "3:SetColor FFFFFFFF",
            "3:SetBackgroundColor 00000000",
            "3:Display",
            "GetHtmlTextExtent <b>hi</b> DejaVu Sans Mono 12 0",
            "CreateText",
            "4:SetMatrix",
            "4:SetFont DejaVu Sans Mono",
            "4:SetFontStyle 0",
            "4:SetFontSize 12",
            "4:SetColor FFFFFFFF",
            "4:SetHtmlText <b>hi</b>",
            "4:SetRect 50,650,140,670",
            "4:SetBackgroundColor 7F000000",
            "4:Display",
            "1:SetText FX:7",
            "1:SetFont DejaVu Sans Mono",
            "1:SetFontStyle 0",
            "1:SetFontSize 10",
            "1:SetRect 300,400,340,420",
            "1:SetColor FFFFFFFF",
            "1:SetBackgroundColor 7F000000",
            "1:Display",
            "EndDisplay",
        };
        EXPECT_EQ(calls, expected);
        EXPECT_FLOAT_EQ(recorder->mTexts[0]->mMatrix.M[0][0], 1.0f);

        // A larger back buffer scales every label, cached or new.
        text.SetBackBufferSize(1920, 1080);
        calls.clear();
        text.Begin();
        text.RenderText({2, 1, 16.0f}, Vect2{0, 0}, "x", white, clear, false);
        text.End();
        EXPECT_EQ(calls.front(), "BeginDisplay 1920x1080");
        for (RecordingDrawText* t : recorder->mTexts) {
            EXPECT_FLOAT_EQ(t->mMatrix.M[0][0], 1.5f);
            EXPECT_FLOAT_EQ(t->mMatrix.M[1][1], 1.5f);
        }
    }
}

// Labels the renderer refuses or folds: unknown styles and names, sizes that
// cannot key the cache, and more combinations than the cache keeps.
TEST_F(UITextRendererCalls, OddStylesFoldAndTheCacheStaysBounded)
{
    test_support::LogCapture log(db::GAME_ID);
    Calls calls;
    UI::UITextRenderer text(std::make_unique<RecordingBackend>(&calls));
    const Colour white(1, 1, 1, 1), clear(0, 0, 0, 0);
    text.Begin();
    text.RenderText({9, 77, 10.0f}, Vect2{0, 0}, "odd", white, clear, false);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "1:SetFont DejaVu Sans"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "1:SetFontStyle 0"), calls.end());
    const size_t before = calls.size();
    for (float size : {std::nanf(""), 0.0f, -3.0f, 4000.0f, INFINITY})
        text.RenderText({0, 0, size}, Vect2{0, 0}, "bad", white, clear, false);
    text.RenderText({0, 0, 10.0f}, Vect2{0, 0}, nullptr, white, clear, false);
    EXPECT_EQ(calls.size(), before);
    EXPECT_EQ(log.Count("refused font size"), 1);
    for (int i = 0; i < 200; ++i) text.RenderText({0, 0, 1.0f + float(i)}, Vect2{0, 0}, "n", white, clear, false);
    EXPECT_LE(text.GetCachedTextCount(), UI::UITextRenderer::kMaxCachedTexts);
    for (int i = 0; i < 3000; ++i) text.RenderText({0, 0, 10.0f}, Vect2{0, 0}, std::to_string(i).c_str(), white, clear, false);
    EXPECT_LE(text.GetCachedExtentCount(), UI::UITextRenderer::kMaxCachedExtents);
    text.End();
}

// The process's text renderer is whichever the UI installed, else one that
// draws nothing.
TEST_F(UITextRendererCalls, TheInstalledRendererIsTheProcesssOne)
{
    Calls calls;
    UI::UITextRenderer text(std::make_unique<RecordingBackend>(&calls));
    TextRenderer& before = TextRenderer::i();
    EXPECT_NE(&before, &text);
    TextRenderer::Install(&text);
    EXPECT_EQ(&TextRenderer::i(), &text);
    TextRenderer::i().Begin();
    TextRenderer::Install(nullptr);
    EXPECT_EQ(&TextRenderer::i(), &before);
    TextRenderer::i().Begin();
    EXPECT_EQ(calls, Calls{"BeginDisplay 1280x720"});
}

}  // namespace
