#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "movieplayer/textlayout/text_fixture.h"
#include "movieplayer/textlayout/text_format.h"
#include "movieplayer/textlayout/text_line_buffer.h"

namespace {

using LB = GMvTextLineBuffer;
using GE = LB::GlyphEntry;

// Stands for the fonts library's handle: a plain count.
struct LineFakeFont : GRefCountBaseNTS<LineFakeFont, 326> {};

class LineBufferTest : public TextHeapTest {};

TEST(LineBufferLayout, SizesFollowTheSlots)
{
    EXPECT_EQ(LB::ShortFixedSize, 30u);
    EXPECT_EQ(LB::LongFixedSize, 42u);
    EXPECT_EQ(sizeof(LB::GMvFormatDataEntry), 8u);
    // Independent of the code's rounding: the slots start at the first
    // multiple of 8 at or after the glyph entries and the block ends after them.
    for (LB::LineType type : {LB::Line_Short, LB::Line_Long}) {
        const unsigned fixed = type == LB::Line_Short ? 30u : 42u;
        for (unsigned g = 0; g < 40; ++g) {
            unsigned slots = fixed + 8 * g;
            while (slots % 8) ++slots;
            for (unsigned fd = 0; fd < 5; ++fd)
                EXPECT_EQ(LB::CalcLineSize(g, fd, type), slots + 8 * fd) << type << " " << g << " " << fd;
        }
    }
    EXPECT_EQ(LB::CalcLineSize(0, 0, LB::Line_Short), 32u);
    EXPECT_EQ(LB::CalcLineSize(1, 2, LB::Line_Long), 72u);
    EXPECT_EQ(LB::CalcLineSize(3, 1, LB::Line_Long) - LB::CalcLineSize(3, 1, LB::Line_Short), 16u);
}

TEST_F(LineBufferTest, FieldsRoundTripInBothLayouts)
{
    LB buffer(Heap);
    struct Values {
        uint32_t textPos, expectPos;
        unsigned textLen, width, height, glyphs;
        int leading;
        int32_t x, y;
        unsigned baseline, modId;
        uint32_t paraId;
    };
    struct Case {
        LB::LineType type;
        Values v;
    };
    const Case cases[] = {
        {LB::Line_Short, {0xFFFFFF, 0xFFFFFFFF, 255, 65535, 65535, 255, -128, -7, 1 << 30, 65535, 65535, 0xFFFFFFFF}},
        {LB::Line_Short, {0xFFFFFE, 0xFFFFFE, 0, 0, 1, 1, 127, INT32_MIN, INT32_MAX, 0, 1, 0}},
        {LB::Line_Long, {0xFFFFFF, 0xFFFFFF, 65536, 65536, 70000, 256, -32768, 5, -5, 40, 65535, 7}},
        {LB::Line_Long, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 32767, 0, 0, 65535, 0, 1}},
    };
    for (const Case& c : cases) {
        LB::Line* line = buffer.InsertNewLine(buffer.GetSize(), c.v.glyphs, 1, c.type);
        ASSERT_NE(line, nullptr);
        line->SetTextPos(c.v.textPos);
        line->SetTextLength(c.v.textLen);
        line->SetWidth(c.v.width);
        line->SetHeight(c.v.height);
        line->SetLeading(c.v.leading);
        line->SetOffset(c.v.x, c.v.y);
        line->SetBaseLineOffset(c.v.baseline);
        line->SetParagraphModId(c.v.modId);
        line->SetParagraphId(c.v.paraId);
        line->SetAlignment(LB::Line::Align_Center);
        // A neighbour's writes must not leak into this record.
        for (unsigned i = 0; i < c.v.glyphs; ++i) line->GetGlyphs()[i] = GE{0xFFFF, 0xFFFF, 0xFFFF, 0};
        line->GetFormatData()[0].ColorV = 0xFFFFFFFFu;

        EXPECT_EQ(line->GetLineType(), c.type);
        EXPECT_EQ(line->IsShort(), c.type == LB::Line_Short);
        EXPECT_TRUE(line->HasRefs());
        EXPECT_EQ(line->GetMemSize(), LB::CalcLineSize(c.v.glyphs, 1, c.type));
        EXPECT_EQ(line->GetTextPos(), c.v.expectPos);
        EXPECT_EQ(line->GetTextLength(), c.v.textLen);
        EXPECT_EQ(line->GetWidth(), c.v.width);
        EXPECT_EQ(line->GetHeight(), c.v.height);
        EXPECT_EQ(line->GetLeading(), c.v.leading);
        EXPECT_EQ(line->GetOffsetX(), c.v.x);
        EXPECT_EQ(line->GetOffsetY(), c.v.y);
        EXPECT_EQ(line->GetBaseLineOffset(), c.v.baseline);
        EXPECT_EQ(line->GetParagraphModId(), c.v.modId);
        EXPECT_EQ(line->GetParagraphId(), c.v.paraId);
        EXPECT_EQ(line->GetNumGlyphs(), c.v.glyphs);
        EXPECT_EQ(line->GetAlignment(), LB::Line::Align_Center);
        EXPECT_EQ(line->GetFormatDataCapacity(), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(line->GetFormatData()) % 8, 0u);
        EXPECT_GE(reinterpret_cast<const uint8_t*>(line->GetFormatData()),
                  reinterpret_cast<const uint8_t*>(line->GetGlyphs() + c.v.glyphs));
    }
    // Short records refuse glyph counts their 8-bit field cannot hold.
    EXPECT_EQ(buffer.InsertNewLine(0, 256, 0, LB::Line_Short), nullptr);
    EXPECT_EQ(buffer.InsertNewLine(99, 1, 0, LB::Line_Short), nullptr);
}

TEST(LineBufferGlyph, AdvanceSizeAndLength)
{
    GE g{};
    g.SetAdvance(-300);
    EXPECT_EQ(g.GetAdvance(), -300);
    EXPECT_TRUE(g.HasFlag(GE::Flag_NegAdvance));
    g.SetAdvance(65535);
    EXPECT_EQ(g.GetAdvance(), 65535);
    EXPECT_FALSE(g.HasFlag(GE::Flag_NegAdvance));

    struct Row {
        float px;
        unsigned stored;
        bool fractional;
        float read;
    };
    const Row rows[] = {
        {12.5f, 200, true, 12.5f}, {300, 300, false, 300}, {16, 16, false, 16}, {255.9375f, 4095, true, 255.9375f},
        {256.5f, 256, false, 256}, {0.03f, 0, false, 0}, {10.01f, 10, false, 10}, {4000, 4000, false, 4000},
    };
    for (const Row& r : rows) {
        g.SetLength(9);
        g.SetFontSize(r.px);
        EXPECT_EQ(g.GetFontSizeInFixedPoint(), r.stored) << r.px;
        EXPECT_EQ(g.HasFlag(GE::Flag_FractionalFontSize), r.fractional) << r.px;
        EXPECT_FLOAT_EQ(g.GetFontSize(), r.read) << r.px;
        EXPECT_EQ(g.GetLength(), 9u) << "size writes keep the length";
    }
    g.SetLength(15);
    EXPECT_EQ(g.GetLength(), 15u);
    EXPECT_EQ(g.GetFontSizeInFixedPoint(), 4000u);
}

// Fills glyph i with the run given by flags, consuming handles in order.
struct RunSpec {
    uint16_t flags;
    LineFakeFont* font;
    uint32_t color;
    GMvTextImageDesc* image;
    unsigned length;
};

void FillLine(LB::Line* line, const std::vector<RunSpec>& runs)
{
    LB::GlyphInserter ins(line);
    for (const RunSpec& r : runs) {
        GE& g = ins.GetGlyph();
        g = GE{};
        g.Flags = r.flags;
        g.SetLength(r.length);
        g.SetAdvance(100);
        if (r.flags & GE::Flag_FontHandle) {
            ASSERT_TRUE(ins.AddFontHandle(r.font));
        }
        if (r.flags & GE::Flag_Color) {
            ASSERT_TRUE(ins.AddColor(GColor(r.color)));
        }
        if (r.flags & GE::Flag_Image) {
            ASSERT_TRUE(ins.AddImage(r.image));
        }
        ++ins;
    }
}

TEST_F(LineBufferTest, LinesReleaseExactlyWhatTheyHold)
{
    GPtr<LineFakeFont> f1 = GPtr<LineFakeFont>::Adopt(new LineFakeFont), f2 = GPtr<LineFakeFont>::Adopt(new LineFakeFont);
    GPtr<GMvTextImageDesc> img = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc);
    constexpr uint16_t NF = GE::Flag_NextFormat, FH = GE::Flag_FontHandle, CO = GE::Flag_Color, IM = GE::Flag_Image;
    {
        LB buffer(Heap);
        LB::Line* a = buffer.InsertNewLine(0, 3, 5, LB::Line_Short);
        LB::Line* b = buffer.InsertNewLine(1, 2, 4, LB::Line_Long);
        ASSERT_TRUE(a && b);
        FillLine(a, {{NF | FH | CO, f1.GetPtr(), 0xFF000001u, nullptr, 1},
                     {0, nullptr, 0, nullptr, 1},
                     {NF | FH | IM, f2.GetPtr(), 0, img.GetPtr(), 2}});
        FillLine(b, {{NF | FH | CO | IM, f1.GetPtr(), 0xFF000002u, img.GetPtr(), 1}, {NF | CO, nullptr, 7, nullptr, 1}});
        EXPECT_EQ(f1->GetRefCount(), 3);
        EXPECT_EQ(f2->GetRefCount(), 2);
        EXPECT_EQ(img->GetRefCount(), 3);

        // The glyph iterator reads the runs back in order.
        LB::GlyphIterator it = a->Begin();
        EXPECT_EQ(it.GetFontHandle(), f1.GetPtr());
        EXPECT_EQ(it.GetColor().Raw, 0xFF000001u);
        EXPECT_FALSE(it.HasImage());
        ++it;
        EXPECT_EQ(it.GetFontHandle(), f1.GetPtr());
        EXPECT_EQ(it.GetColor().Raw, 0xFF000001u);
        ++it;
        EXPECT_EQ(it.GetFontHandle(), f2.GetPtr());
        EXPECT_EQ(it.GetImage(), img.GetPtr());
        ++it;
        EXPECT_TRUE(it.IsFinished());

        buffer.RemoveLines(0, 1);
        EXPECT_EQ(f1->GetRefCount(), 2);
        EXPECT_EQ(f2->GetRefCount(), 1);
        EXPECT_EQ(img->GetRefCount(), 2);
        buffer.RemoveLines(1, 1);  // out of range: nothing happens
        EXPECT_EQ(buffer.GetSize(), 1u);
    }
    EXPECT_EQ(f1->GetRefCount(), 1);
    EXPECT_EQ(img->GetRefCount(), 1);
}

TEST_F(LineBufferTest, InserterRollsBackToASavedPosition)
{
    GPtr<LineFakeFont> font = GPtr<LineFakeFont>::Adopt(new LineFakeFont);
    GPtr<GMvTextImageDesc> img = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc);
    LB buffer(Heap);
    LB::Line* line = buffer.InsertNewLine(0, 4, 6, LB::Line_Short);
    ASSERT_NE(line, nullptr);
    LB::GlyphInserter ins(line);
    auto put = [&](uint16_t flags) {
        GE& g = ins.GetGlyph();
        g.Flags = flags;
        if (flags & GE::Flag_FontHandle) ins.AddFontHandle(font.GetPtr());
        if (flags & GE::Flag_Color) ins.AddColor(GColor(1u));
        if (flags & GE::Flag_Image) ins.AddImage(img.GetPtr());
        ++ins;
    };
    put(GE::Flag_NextFormat | GE::Flag_FontHandle | GE::Flag_Color);
    const LB::GlyphInserter saved = ins;
    put(GE::Flag_NextFormat | GE::Flag_FontHandle | GE::Flag_Image);
    put(0);
    put(GE::Flag_NextFormat | GE::Flag_Color | GE::Flag_Image);
    EXPECT_EQ(font->GetRefCount(), 3);
    EXPECT_EQ(img->GetRefCount(), 3);
    EXPECT_FALSE(ins.AddColor(GColor(2u))) << "no slot left";
    ins.ResetTo(saved);
    EXPECT_EQ(font->GetRefCount(), 2);
    EXPECT_EQ(img->GetRefCount(), 1);
    EXPECT_EQ(ins.GetGlyphIndex(), 1u);
    EXPECT_EQ(ins.GetFormatDataIndex(), 2u);
    for (unsigned i = 1; i < 4; ++i) EXPECT_EQ(line->GetGlyphs()[i].Flags, 0u) << "rolled-back entries are cleared";
    ins.ResetTo(saved);  // nothing further to release
    EXPECT_EQ(font->GetRefCount(), 2);
    put(GE::Flag_NextFormat | GE::Flag_FontHandle);
    buffer.ClearLines();
    EXPECT_EQ(font->GetRefCount(), 1);
}

TEST_F(LineBufferTest, IteratorAppliesUnderlinesAndHighlights)
{
    LB buffer(Heap);
    LB::Line* line = buffer.InsertNewLine(0, 4, 2, LB::Line_Short);
    line->SetTextPos(10);
    line->SetTextLength(4);
    constexpr uint16_t NF = GE::Flag_NextFormat, CO = GE::Flag_Color;
    FillLine(line, {{NF | CO, nullptr, 0xFF0000AAu, nullptr, 1},
                    {GE::Flag_Underline, nullptr, 0, nullptr, 2},
                    {0, nullptr, 0, nullptr, 0},
                    {NF | CO, nullptr, 0xFF0000BBu, nullptr, 1}});
    GMvTextHighlighter h;
    GMvTextHighlightDesc sel(12, 2);
    sel.AdjStartPos = 12;
    sel.GlyphNum = 2;
    sel.Info.SetTextColor(GColor(0xFFFFFFFFu));
    sel.Info.SetUnderlineStyle(GMvTextHighlightInfo::Underline_Dotted);
    h.CreateNewHighlighter(&sel);

    struct Row {
        uint32_t color;
        GMvTextHighlightInfo::UnderlineStyle style;
        uint32_t underlineColor;
    };
    // Glyph 1 stands for positions 11-12, so it is drawn plain; the
    // zero-length glyph stays on its predecessor's position (11); the last
    // glyph is at 13 and highlighted.
    const Row expected[] = {
        {0xFF0000AAu, GMvTextHighlightInfo::Underline_None, 0},
        {0xFF0000AAu, GMvTextHighlightInfo::Underline_Single, 0xFF0000AAu},
        {0xFF0000AAu, GMvTextHighlightInfo::Underline_None, 0},
        {0xFFFFFFFFu, GMvTextHighlightInfo::Underline_Dotted, 0xFFFFFFFFu},
    };
    unsigned i = 0;
    for (LB::GlyphIterator it = line->Begin(&h); !it.IsFinished(); ++it, ++i) {
        ASSERT_LT(i, 4u);
        EXPECT_EQ(it.GetColor().Raw, expected[i].color) << i;
        EXPECT_EQ(it.GetUnderlineStyle(), expected[i].style) << i;
        if (expected[i].style) {
            EXPECT_EQ(it.GetUnderlineColor().Raw, expected[i].underlineColor) << i;
        }
    }
    EXPECT_EQ(i, 4u);
}

// Rows of lines: {text pos, text len, offset x, offset y, width, height, leading}.
struct LineRow {
    uint32_t pos;
    unsigned len;
    int32_t x, y;
    unsigned w, h;
    int leading;
};

void AddLines(LB& buffer, std::initializer_list<LineRow> rows)
{
    for (const LineRow& r : rows) {
        LB::Line* line = buffer.InsertNewLine(buffer.GetSize(), 0, 0, LB::Line_Short);
        ASSERT_NE(line, nullptr);
        line->SetTextPos(r.pos);
        line->SetTextLength(r.len);
        line->SetOffset(r.x, r.y);
        line->SetWidth(r.w);
        line->SetHeight(r.h);
        line->SetLeading(r.leading);
    }
}

int IndexOf(const LB::Iterator& it) { return it.IsValid() ? int(it.GetIndex()) : -1; }

TEST_F(LineBufferTest, EmptyBuffer)
{
    LB buffer(Heap);
    EXPECT_EQ(buffer.GetMinLineHeight(), 0u);
    EXPECT_EQ(buffer.GetVScrollOffsetInTwips(), 0);
    EXPECT_FALSE(buffer.FindLineByTextPos(0).IsValid());
    EXPECT_FALSE(buffer.FindLineAtYOffset(0).IsValid());
    EXPECT_FALSE(buffer.FindLineAtOffset(GPoint<float>(0, 0)).IsValid());
    EXPECT_FALSE(buffer.IsPartiallyVisible(0));
    EXPECT_FALSE(buffer.IsLineVisible(0, 0));
    EXPECT_EQ(buffer.GetLine(0), nullptr);
    EXPECT_EQ(buffer.GetGeometry().HeightRatio, -1.0f);
    buffer.RemoveLines(0, 0);
}

TEST_F(LineBufferTest, Lookups)
{
    LB buffer(Heap);
    AddLines(buffer, {{0, 5, 0, 0, 500, 240, 40},
                      {5, 10, 0, 280, 900, 240, 0},
                      {15, 3, 0, 520, 300, 200, -40},
                      {20, 2, 0, 700, 0, 200, 0}});
    struct PosCase {
        uint32_t pos;
        int line;
    };
    // A shared boundary belongs to the line that starts there; the position
    // just after the last line's last character is that line's (inclusive
    // end); the hole between 18 and 20 belongs to no line.
    for (const PosCase& c : {PosCase{0, 0}, {4, 0}, {5, 1}, {6, 1}, {15, 2}, {16, 2}, {18, -1}, {19, -1}, {20, 3},
                             {22, 3}, {23, -1}, {1000, -1}})
        EXPECT_EQ(IndexOf(buffer.FindLineByTextPos(c.pos)), c.line) << c.pos;

    struct YCase {
        float y;
        int line;
    };
    for (const YCase& c : {YCase{0, 0}, {279.5f, 0}, {280, 1}, {519, 1}, {520, 2}, {679, 2}, {690, -1}, {700, 3}, {899.9f, 3},
                           {900, -1}, {-1, -1}})
        EXPECT_EQ(IndexOf(buffer.FindLineAtYOffset(c.y)), c.line) << c.y;

    EXPECT_EQ(buffer.GetMinLineHeight(), 200u);
    buffer.SetFirstVisibleLine(2);
    EXPECT_EQ(buffer.GetVScrollOffsetInTwips(), 520);
    buffer.SetFirstVisibleLine(9);
    EXPECT_EQ(buffer.GetVScrollOffsetInTwips(), 0);
}

TEST_F(LineBufferTest, SharedRowFindsTheLineUnderX)
{
    LB buffer(Heap);
    // Three records on one baseline with gaps, then a row below.
    AddLines(buffer, {{0, 2, 0, 100, 200, 240, 0},
                      {2, 2, 300, 100, 200, 240, 0},
                      {4, 2, 600, 100, 100, 240, 0},
                      {6, 2, 0, 400, 500, 240, 0}});
    struct Case {
        float x, y;
        int line;
    };
    for (const Case& c : {Case{0, 150, 0}, {199, 150, 0}, {250, 150, -1}, {300, 120, 1}, {650, 339, 2},
                          {700, 150, -1}, {-1, 150, -1}, {100, 400, 3}, {100, 340, -1}})
        EXPECT_EQ(IndexOf(buffer.FindLineAtOffset(GPoint<float>(c.x, c.y))), c.line) << c.x << "," << c.y;
}

TEST_F(LineBufferTest, Visibility)
{
    LB buffer(Heap);
    buffer.SetVisibleRect(GRect<float>(0, 0, 2000, 500));  // H = 520
    AddLines(buffer, {{0, 1, 0, 0, 10, 240, 0}, {1, 1, 0, 240, 10, 240, 0}, {2, 1, 0, 480, 10, 240, 0}});
    struct Case {
        unsigned first, index;
        float yOffset;
        bool visible;
    };
    const Case cases[] = {
        {0, 0, 0, true},    {0, 1, 0, true},    {0, 2, 0, false},  {0, 2, -200, true},
        {1, 0, -240, false}, {1, 1, -240, true}, {1, 2, -240, true}, {0, 0, 521, false},
        {0, 0, 520, true},
    };
    for (const Case& c : cases) {
        buffer.SetFirstVisibleLine(c.first);
        EXPECT_EQ(buffer.IsLineVisible(c.index, c.yOffset), c.visible) << c.first << "/" << c.index << "/" << c.yOffset;
    }
    buffer.SetFirstVisibleLine(0);
    EXPECT_FALSE(buffer.IsPartiallyVisible(0));
    EXPECT_TRUE(buffer.IsPartiallyVisible(400));  // 400 + 240 > 520
    EXPECT_FALSE(buffer.IsPartiallyVisible(600));  // begins below the view
    buffer.GetGeometry().Flags = 0;
    buffer.GetLine(1);
    EXPECT_TRUE(buffer.GetGeometry().IsCacheInvalid()) << "a mutable line may change the drawing";
}

TEST_F(LineBufferTest, ScaleTruncatesEveryMeasure)
{
    LB buffer(Heap);
    AddLines(buffer, {{0, 1, 101, -101, 333, 241, -11}});
    LB::Line* line = buffer.GetLine(0);
    line->SetBaseLineOffset(199);
    LB::Line* glyphs = buffer.InsertNewLine(1, 2, 0, LB::Line_Long);
    glyphs->GetGlyphs()[0].SetAdvance(-99);
    glyphs->GetGlyphs()[0].SetFontSize(25);
    glyphs->GetGlyphs()[1].SetAdvance(7);
    glyphs->GetGlyphs()[1].SetFontSize(300);
    buffer.GetGeometry().Flags = 0;
    buffer.Scale(0.5f);
    EXPECT_TRUE(buffer.GetGeometry().IsCacheInvalid());
    EXPECT_EQ(line->GetOffsetX(), 50);
    EXPECT_EQ(line->GetOffsetY(), -50);
    EXPECT_EQ(line->GetWidth(), 166u);
    EXPECT_EQ(line->GetHeight(), 120u);
    EXPECT_EQ(line->GetLeading(), -5);
    EXPECT_EQ(line->GetBaseLineOffset(), 99u);
    const GE* g = glyphs->GetGlyphs();
    EXPECT_EQ(g[0].GetAdvance(), -49);
    EXPECT_EQ(g[0].GetFontSizeInFixedPoint(), 200u);  // 12.5 px in sixteenths
    EXPECT_TRUE(g[0].HasFlag(GE::Flag_FractionalFontSize));
    EXPECT_EQ(g[1].GetAdvance(), 3);
    EXPECT_EQ(g[1].GetFontSizeInFixedPoint(), 150u);
    EXPECT_FALSE(g[1].HasFlag(GE::Flag_FractionalFontSize));
}

}  // namespace

namespace {

// The font cache fills its batch from the lines through this view: glyph
// entries in place, the runs' colours with the highlights over them.
TEST_F(LineBufferTest, BatchSourceShowsLinesAndHighlightedRuns)
{
    LB buffer(Heap);
    LB::Line* line = buffer.InsertNewLine(0, 3, 2, LB::Line_Short);
    line->SetTextPos(0);
    line->SetTextLength(3);
    line->SetOffset(40, 60);
    line->SetBaseLineOffset(200);
    constexpr uint16_t NF = GE::Flag_NextFormat, CO = GE::Flag_Color;
    FillLine(line, {{NF | CO, nullptr, 0xFF112233u, nullptr, 1},
                    {0, nullptr, 0, nullptr, 1},
                    {NF | CO, nullptr, 0xFF445566u, nullptr, 1}});
    buffer.GetGeometry().Flags = 0;

    GMvTextHighlighter h;
    GMvTextHighlightDesc sel(1, 1);
    sel.AdjStartPos = 1;
    sel.GlyphNum = 1;
    sel.Info.SetTextColor(GColor(0xFFFFFFFFu));
    h.CreateNewHighlighter(&sel);

    LB::BatchLineSource src(&buffer, &h, 0, -5.0f, false);
    EXPECT_EQ(src.GetFirstLineIndex(), 0u);
    EXPECT_TRUE(src.IsLineIndexValid(0));
    EXPECT_FALSE(src.IsLineIndexValid(1));
    EXPECT_FALSE(src.WalksInvisibleLines());
    EXPECT_EQ(src.GetVerticalOffset(), -5.0f);

    GMvTextLineSource::Line view;
    ASSERT_TRUE(src.GetLine(0, &view));
    EXPECT_EQ(view.OffsetX, 40);
    EXPECT_EQ(view.OffsetY, 60);
    EXPECT_EQ(view.Baseline, 200);
    ASSERT_EQ(view.NumGlyphs, 3u);
    EXPECT_FALSE(src.GetLine(1, &view));
    ASSERT_TRUE(src.GetLine(0, &view));
    // The cache's flags land on the line's own entries and do not count as a
    // change of the lines.
    view.pGlyphs[2].Flags |= GMvLineGlyph::Flag_RasterGlyph;
    EXPECT_TRUE(static_cast<const LB&>(buffer).GetLine(0)->GetGlyphs()[2].HasFlag(GE::Flag_RasterGlyph));
    EXPECT_FALSE(buffer.GetGeometry().IsCacheInvalid());

    // In order, then back to the start (a second pass), then out of range.
    const unsigned order[] = {0, 1, 2, 0, 2, 1};
    const uint32_t colors[] = {0xFF112233u, 0xFFFFFFFFu, 0xFF445566u};
    for (unsigned e : order) {
        GMvTextLineSource::Run run;
        src.GetRun(0, e, &run);
        EXPECT_EQ(run.Color.Raw, colors[e]) << e;
        EXPECT_EQ(run.pFont, nullptr);
    }
    GMvTextLineSource::Run none;
    none.Color = GColor(0x12345678u);
    src.GetRun(0, 3, &none);
    EXPECT_EQ(none.Color.Raw, 0u);
    src.GetRun(7, 0, &none);
    EXPECT_EQ(none.pFont, nullptr);
}

}  // namespace
