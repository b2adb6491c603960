#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movieplayer/textlayout/text_fixture.h"
#include "movieplayer/textlayout/text_highlighter.h"
#include "movieplayer/textlayout/text_line_buffer.h"

namespace {

// Records the drawing calls as text.
struct BackgroundRecordingDrawing {
    std::vector<std::string> Calls;
    static std::string Num(float v) { return std::to_string(int(v)); }
    void Clear() { Calls.push_back("clear"); }
    void SetNonZeroFill(bool on) { Calls.push_back(on ? "nonzero" : "evenodd"); }
    void SetFill(uint32_t argb) { Calls.push_back("fill " + std::to_string(argb)); }
    void MoveTo(float x, float y) { Calls.push_back("M" + Num(x) + "," + Num(y)); }
    void LineTo(float x, float y) { Calls.back() += " L" + Num(x) + "," + Num(y); }
    void AddPath() { Calls.back() += " Z"; }
};

class HighlightBackgroundTest : public TextHeapTest {
protected:
    // Lines of ten one-character glyphs, 100 twips each, 240 high.
    void MakeLines(GMvTextLineBuffer& lines, int gap)
    {
        for (unsigned l = 0; l < 3; ++l) {
            GMvTextLineBuffer::Line* line = lines.InsertNewLine(l, 10, 0, GMvTextLineBuffer::Line_Short);
            ASSERT_NE(line, nullptr);
            line->SetTextPos(l * 10);
            line->SetTextLength(10);
            line->SetOffset(0, int32_t(l) * (240 + gap));
            line->SetHeight(240);
            line->SetWidth(1000);
            for (unsigned i = 0; i < 10; ++i) {
                line->GetGlyphs()[i].SetAdvance(100);
                line->GetGlyphs()[i].SetLength(1);
            }
        }
        lines.SetVisibleRect(GRect<float>(0, 0, 4000, 4000));
    }

    static GMvTextHighlighter Selection(uint32_t start, uint32_t length, bool withBackground)
    {
        GMvTextHighlighter h;
        GMvTextHighlightDesc d(start, length);
        d.AdjStartPos = start;
        d.GlyphNum = length;
        if (withBackground)
            d.Info.SetBackgroundColor(GColor(0xFF3366FFu));
        else
            d.Info.SetTextColor(GColor(0xFFFFFFFFu));
        h.CreateNewHighlighter(&d);
        return h;
    }

    static std::vector<std::vector<float>> Rects(const GMvTextHighlighter& h, const GMvTextLineBuffer& lines,
                                                 const GRect<float>& view, float hScroll = 0, float vScroll = 0)
    {
        std::vector<GMvTextBackgroundRect> rects;
        h.GetBackgroundRects(lines, view, 0, hScroll, vScroll, &rects);
        std::vector<std::vector<float>> out;
        for (const auto& r : rects) out.push_back({r.Rect.Left, r.Rect.Top, r.Rect.Right, r.Rect.Bottom});
        return out;
    }
};

using RectList = std::vector<std::vector<float>>;

TEST_F(HighlightBackgroundTest, LinesJoinAcrossSmallGaps)
{
    struct Case {
        int gap;
        RectList expected;
    };
    const Case cases[] = {
        {20, {{500, 0, 1000, 260}, {0, 260, 1000, 520}, {0, 520, 500, 760}}},
        {0, {{500, 0, 1000, 240}, {0, 240, 1000, 480}, {0, 480, 500, 720}}},
        {30, {{500, 0, 1000, 240}, {0, 270, 1000, 510}, {0, 540, 500, 780}}},
    };
    for (const Case& c : cases) {
        GMvTextLineBuffer lines(Heap);
        MakeLines(lines, c.gap);
        const GMvTextHighlighter h = Selection(5, 20, true);
        EXPECT_EQ(Rects(h, lines, lines.GetVisibleRect()), c.expected) << c.gap;
    }
}

TEST_F(HighlightBackgroundTest, ViewScrollAndClipping)
{
    GMvTextLineBuffer lines(Heap);
    MakeLines(lines, 20);
    const GMvTextHighlighter h = Selection(2, 5, true);
    // View origin moves the rectangle; the horizontal scroll moves it back;
    // what leaves the view is cut.
    EXPECT_EQ(Rects(h, lines, GRect<float>(40, 60, 4000, 4000)), (RectList{{240, 60, 740, 300}}));
    EXPECT_EQ(Rects(h, lines, GRect<float>(40, 60, 4000, 4000), 400), (RectList{{40, 60, 340, 300}}));
    EXPECT_EQ(Rects(h, lines, GRect<float>(40, 60, 4000, 4000), 800), RectList{});
    EXPECT_EQ(Rects(h, lines, GRect<float>(0, 0, 4000, 100)), (RectList{{200, 0, 700, 100}}));

    // Lines scrolled out above the first visible one draw nothing.
    lines.SetFirstVisibleLine(1);
    const GMvTextHighlighter all = Selection(0, 30, true);
    EXPECT_EQ(Rects(all, lines, lines.GetVisibleRect(), 0, 260),
              (RectList{{0, 0, 1000, 260}, {0, 260, 1000, 500}}));
}

TEST_F(HighlightBackgroundTest, DrawingGetsClosedPathsAndFillChanges)
{
    GMvTextLineBuffer lines(Heap);
    MakeLines(lines, 20);
    GMvTextHighlighter h = Selection(5, 10, true);
    GMvTextHighlightDesc plain(22, 2);
    plain.AdjStartPos = 22;
    plain.GlyphNum = 2;
    plain.Info.SetTextColor(GColor(0xFF000000u));
    h.CreateNewHighlighter(&plain);

    BackgroundRecordingDrawing drawing;
    h.DrawBackground(drawing, lines, lines.GetVisibleRect(), 0, 0, 0);
    const std::vector<std::string> expected = {
        "clear",
        "nonzero",
        "fill 4281558783",
        "M500,0 L1000,0 L1000,260 L500,260 L500,0 Z",
        "M0,260 L500,260 L500,500 L0,500 L0,260 Z",
        "fill 0",
        "M200,520 L400,520 L400,760 L200,760 L200,520 Z",
    };
    EXPECT_EQ(drawing.Calls, expected);

    // A highlight without a background never sets a fill after the clear.
    BackgroundRecordingDrawing bare;
    Selection(0, 3, false).DrawBackground(bare, lines, lines.GetVisibleRect(), 0, 0, 0);
    EXPECT_EQ(bare.Calls, (std::vector<std::string>{"clear", "nonzero", "M0,0 L300,0 L300,240 L0,240 L0,0 Z"}));

    BackgroundRecordingDrawing none;
    GMvTextHighlighter().DrawBackground(none, lines, lines.GetVisibleRect(), 0, 0, 0);
    EXPECT_EQ(none.Calls, (std::vector<std::string>{"clear", "nonzero"}));
}

}  // namespace
