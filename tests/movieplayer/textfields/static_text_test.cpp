#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/textfields/static_text_character.h"
#include "movieplayer/textfields/static_text_snapshot.h"
#include "movieplayer/textlayout/text_fixture.h"

// Named uniquely instead of hidden: the fixture below holds them.

// Glyph i is the letter 'a' + i (26 glyphs); glyph 30 has no character.
// Every glyph is 100 twips wide per 1024 em units.
class SnapFont : public GMvFont {
public:
    explicit SnapFont(bool layout) { Flags = layout ? uint32_t(FF_HasLayout) : 0u; }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    unsigned GetGlyphIndex(uint16_t code) const override { return code >= 'a' && code <= 'z' ? code - 'a' : ~0u; }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned, unsigned) override { return nullptr; }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned) const override { return 512; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(unsigned) const override { return 512; }
    float GetGlyphHeight(unsigned) const override { return 700; }
    GRect<float>& GetGlyphBounds(unsigned glyph, GRect<float>* b) const override
    {
        *b = glyph < 26 ? GRect<float>(10, -700, 500, 0) : GRect<float>(0, 0, 0, 0);
        return *b;
    }
    int GetCharValue(unsigned glyph) const override { return glyph < 26 ? int('a' + glyph) : -1; }
    const char* GetName() const override { return "Snap"; }
};

class StaticTextLog : public GMvLog {
public:
    std::vector<std::string> Lines;
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[512];
        vsnprintf(buffer, sizeof buffer, format, args);
        Lines.push_back(buffer);
    }
};

struct StaticRunDesc {
    std::string glyphs;  // letters; '#' stands for glyph 30
    float x, y, height;
    std::vector<int> advances = {};  // default 100 each
};


class StaticTextTest : public TextHeapTest {
protected:
    void SetUp() override
    {
        TextHeapTest::SetUp();
        for (bool layout : {false, true}) {
            GPtr<SnapFont> font = GPtr<SnapFont>::Adopt(new SnapFont(layout));
            Fonts[layout] = GPtr<GMvFontResource>::Adopt(new GMvFontResource(font.GetPtr(), GMvResourceKey()));
        }
    }
    void TearDown() override
    {
        Characters.clear();
        Defs.clear();
        Fonts[0] = nullptr;
        Fonts[1] = nullptr;
        TextHeapTest::TearDown();
    }
    GMvStaticTextCharacterDef* Def(const std::vector<StaticRunDesc>& runs, GRect<float> bounds, bool layout = true,
                                   GMatrix2D textMatrix = GMatrix2D())
    {
        GPtr<GMvStaticTextCharacterDef> def = GPtr<GMvStaticTextCharacterDef>::Adopt(new GMvStaticTextCharacterDef());
        def->TextRect = bounds;
        def->TextMatrix = textMatrix;
        for (const StaticRunDesc& r : runs) {
            GMvStaticTextRecord* rec = def->Records.AddRecord();
            rec->pFont = GMvResourceHandle(Fonts[layout].GetPtr());
            rec->FontId = 4;
            rec->OffsetX = r.x;
            rec->OffsetY = r.y;
            rec->TextHeight = r.height;
            rec->Color = GColor(0xFF112233u);
            for (size_t i = 0; i < r.glyphs.size(); ++i)
                rec->Glyphs.push_back(GMvStaticTextGlyph{r.glyphs[i] == '#' ? 30u : unsigned(r.glyphs[i] - 'a'),
                                                         float(i < r.advances.size() ? r.advances[i] : 100)});
        }
        Defs.push_back(def);
        return def.GetPtr();
    }
    GMvStaticTextCharacter* Make(GMvStaticTextCharacterDef* def)
    {
        GPtr<GMvStaticTextCharacter> ch =
            GPtr<GMvStaticTextCharacter>::Adopt(new GMvStaticTextCharacter(def, nullptr, nullptr, 1, &Log));
        Characters.push_back(ch);
        return ch.GetPtr();
    }
    // One line of five letters, 10 px high, at the top of 1000 x 200 twips.
    GMvStaticTextCharacter* Five(const char* letters, float dy = 0)
    {
        GMvStaticTextCharacter* ch = Make(Def({{letters, 0, 200, 200}}, GRect<float>(0, 0, 1000, 200)));
        ch->Matrix.M[1][2] = dy;
        return ch;
    }

    GPtr<GMvFontResource> Fonts[2];
    std::vector<GPtr<GMvStaticTextCharacterDef>> Defs;
    std::vector<GPtr<GMvStaticTextCharacter>> Characters;
    StaticTextLog Log;
};

TEST_F(StaticTextTest, RecordsBecomeLinesWithTheirSizesAdvancesAndLayouts)
{
    using GE = GMvTextLineBuffer::GlyphEntry;
    const struct {
        const char* name;
        float height;
        bool layout;
        unsigned glyphs;
        std::vector<int> advances;
        float size;
        unsigned sizeField;
        bool fraction;
        bool longLine;
        unsigned width;
    } cases[] = {
        {"12 px", 240, true, 3, {}, 12.0f, 12, false, true, 300},
        {"12.5 px", 250, true, 3, {}, 12.5f, 200, true, true, 300},
        {"256 px", 5120, true, 3, {}, 256.0f, 256, false, true, 300},
        {"no layout, 255 glyphs", 240, false, 255, {}, 12.0f, 12, false, false, 0},
        {"no layout, 256 glyphs", 240, false, 256, {}, 12.0f, 12, false, true, 0},
        {"negative advance", 240, true, 3, {100, -30, 50}, 12.0f, 12, false, true, 120},
        {"negative sum", 240, true, 2, {10, -30}, 12.0f, 12, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string letters(c.glyphs, 'a');
        GMvStaticTextCharacter* ch =
            Make(Def({{letters, 0, 300, c.height, c.advances}}, GRect<float>(0, 0, 100, 100), c.layout));
        ASSERT_EQ(ch->GetLineBuffer().GetSize(), 1u);
        const GMvTextLineBuffer::Line& line = *ch->GetLineBuffer().GetLine(0);
        EXPECT_EQ(line.IsShort(), !c.longLine);
        EXPECT_EQ(line.GetNumGlyphs(), c.glyphs);
        EXPECT_EQ(line.GetWidth(), c.width);
        EXPECT_EQ(line.GetTextLength(), c.layout ? c.glyphs : 0u);
        const GE& g = line.GetGlyphs()[0];
        EXPECT_EQ(g.GetFontSize(), c.size);
        EXPECT_EQ(g.GetFontSizeInFixedPoint(), c.sizeField);
        EXPECT_EQ(g.HasFlag(GE::Flag_FractionalFontSize), c.fraction);
        EXPECT_TRUE(g.HasFlag(GE::Flag_NextFormat | GE::Flag_FontHandle | GE::Flag_Color));
        if (!c.advances.empty()) {
            EXPECT_TRUE(line.GetGlyphs()[1].HasFlag(GE::Flag_NegAdvance));
            EXPECT_EQ(line.GetGlyphs()[1].GetAdvance(), -30);
        }
        // The baseline sits height above y with layout data, at y without.
        EXPECT_EQ(line.GetOffsetY(), c.layout ? GMvRoundTwips(300 - c.height) : 300);
    }
    EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(StaticTextTest, ViewRectangleAndUndefinedFonts)
{
    // No records: the bounds through the inverse text matrix, widened to the
    // origin.
    GMatrix2D scale;
    scale.M[0][0] = 2.0f;
    scale.M[1][1] = 4.0f;
    GMvStaticTextCharacter* empty = Make(Def({}, GRect<float>(200, 400, 1000, 800), true, scale));
    EXPECT_EQ(empty->GetLineBuffer().GetSize(), 0u);
    const GRect<float> v = empty->GetLineBuffer().GetVisibleRect();
    EXPECT_EQ(v.Left, 0.0f);
    EXPECT_EQ(v.Top, 0.0f);
    EXPECT_EQ(v.Right, 500.0f);
    EXPECT_EQ(v.Bottom, 200.0f);
    EXPECT_TRUE(empty->GetStaticTextDef()->IsFlag(GMvStaticTextCharacterDef::Flags_ImportedFontChecked));

    // The second record's font is missing: the first line stays, layout stops
    // with one error line and the definition is not marked.
    GMvStaticTextCharacterDef* def = Def({{"ab", 0, 200, 200}, {"cd", 0, 400, 200}, {"ef", 0, 600, 200}},
                                         GRect<float>(0, 0, 1000, 800));
    const_cast<GMvStaticTextRecord*>(def->Records.Get(1))->pFont = GMvResourceHandle();
    const_cast<GMvStaticTextRecord*>(def->Records.Get(1))->FontId = 12;
    GMvStaticTextCharacter* broken = Make(def);
    EXPECT_EQ(broken->GetLineBuffer().GetSize(), 1u);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0], "Error: text style with undefined font; FontId = 12\n");
    EXPECT_FALSE(def->IsFlag(GMvStaticTextCharacterDef::Flags_ImportedFontChecked));
    EXPECT_EQ(broken->GetLineBuffer().GetVisibleRect().Right, 0.0f);
}

TEST_F(StaticTextTest, SnapshotTextSearchAndSubstrings)
{
    GMvStaticTextSnapshotData snap;
    EXPECT_EQ(snap.GetCharCount(), 0u);
    EXPECT_EQ(snap.FindText(0, "a", true), -1);
    EXPECT_EQ(snap.HitTestTextNearPos(0, 0, 1000), -1);
    EXPECT_FALSE(snap.IsSelected(0, 10));
    snap.SetSelected(0, 10, true);
    EXPECT_STREQ(snap.GetSubString(0, 10, true).ToCStr(), "");

    // a b on one row, then c d e f starting a new row at the same x, then a
    // run that continues at another x (no line feed) with a glyph that has
    // no character.
    snap.Add(Make(Def({{"ab", 0, 200, 200}, {"cdef", 0, 400, 200}, {"g#h", 900, 400, 200}},
                      GRect<float>(0, 0, 2000, 800))));
    EXPECT_STREQ(snap.GetText().ToCStr(), "ab\ncdefgh");
    EXPECT_EQ(snap.GetCharCount(), 8u);
    const struct {
        unsigned start, end;
        bool newlines;
        const char* text;
    } subs[] = {
        {2, 5, false, "cde"}, {2, 5, true, "\ncde"}, {0, 2, true, "ab"}, {1, 3, true, "b\nc"},
        {6, 100, false, "gh"}, {9, 12, true, ""},
    };
    for (const auto& s : subs)
        EXPECT_STREQ(snap.GetSubString(s.start, s.end, s.newlines).ToCStr(), s.text) << s.start << "-" << s.end;

    const struct {
        unsigned start;
        const char* text;
        bool caseSensitive;
        int result;
    } finds[] = {
        {0, "", true, -1},     {0, "cd", true, 2},   {3, "cd", true, -1}, {0, "CD", true, -1},
        {0, "CD", false, 2},   {0, "bc", true, 1},   {0, "fgh", true, 5}, {0, "hz", true, -1},
        {0, "AB\n", false, -1}, {2, "c", false, 2},
    };
    for (const auto& f : finds)
        EXPECT_EQ(snap.FindText(f.start, f.text, f.caseSensitive), f.result) << f.text << " from " << f.start;
    // Outside a-z, case does not fold.
    GMvStaticTextSnapshotData other;
    EXPECT_EQ(other.FindText(0, "[", false), -1);
}

TEST_F(StaticTextTest, SelectionsSpanTextsAndCountTextsWithoutHolders)
{
    GMvStaticTextSnapshotData snap;
    GMvStaticTextCharacter* a = Five("abcde");
    GMvStaticTextCharacter* b = Five("fghij", 1000);
    snap.Add(a);
    snap.Add(b);
    EXPECT_EQ(snap.GetCharCount(), 10u);

    // Only the second text's 1 and 2: the first has no holder yet still
    // counts its positions.
    snap.SetSelected(6, 8, true);
    EXPECT_EQ(a->GetHighlightHolder(), nullptr);
    ASSERT_NE(b->GetHighlightHolder(), nullptr);
    EXPECT_TRUE(snap.IsSelected(4, 8));
    EXPECT_TRUE(snap.IsSelected(7, 8));
    EXPECT_FALSE(snap.IsSelected(8, 10));
    EXPECT_FALSE(snap.IsSelected(0, 6));
    EXPECT_STREQ(snap.GetSelectedText(false).ToCStr(), "gh");

    snap.SetSelected(3, 10, true);
    ASSERT_NE(a->GetHighlightHolder(), nullptr);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(snap.IsSelected(i, i + 1), i >= 3) << i;
    EXPECT_STREQ(snap.GetSelectedText(false).ToCStr(), "defghij");
    snap.SetSelected(0, 10, false);
    EXPECT_FALSE(snap.IsSelected(0, 10));
    EXPECT_STREQ(snap.GetSelectedText(true).ToCStr(), "");

    // Selections are drawn in the select colour, recoloured when it changes.
    snap.SetSelected(1, 2, true);
    EXPECT_EQ(snap.GetSelectColor().Raw, 0xFFFFFF00u);
    GMvTextHighlighter& h = a->GetHighlightHolder()->Highlighter;
    auto color = [&h]() { return h.GetRangeIterator(0, 0xFFFFFFFFu)->Info.BackgroundColor.Raw; };
    EXPECT_EQ(color(), 0xFFFFFF00u);
    snap.SetSelectColor(GColor(0xFFFF0000u));
    EXPECT_EQ(color(), 0xFFFF0000u);
}

TEST_F(StaticTextTest, HitTestsUseBothInverseMatricesAndTheRulesOfNearness)
{
    GMvStaticTextSnapshotData snap;
    snap.Add(Five("abcde"));
    snap.Add(Five("fghij", 1000));
    const struct {
        float x, y, closeness;
        int result;
    } cases[] = {
        {250, 100, 0, 2},       // inside the first text, third glyph
        {0, 100, 0, 0},         // its left edge
        {499, 100, 0, 4},       // the last glyph
        {250, 1100, 0, 7},      // inside the second
        {250, 1100, 1e6f, 7},   // inside wins over a nearer-found candidate
        {-100, 1100, 200, 5},   // near the second's left edge
        {-100, 1100, 100, -1},  // distances must be strictly below closeness
        {-100, 1100, 0, -1},
        {700, 100, 0, -1},      // inside the view but beyond the line
    };
    for (const auto& c : cases)
        EXPECT_EQ(snap.HitTestTextNearPos(c.x, c.y, c.closeness), c.result) << c.x << ", " << c.y;

    // Two texts over each other: the first in snapshot order answers.
    GMvStaticTextSnapshotData twice;
    twice.Add(Five("abcde"));
    twice.Add(Five("fghij"));
    EXPECT_EQ(twice.HitTestTextNearPos(150, 100, 0), 1);

    // A text matrix that doubles the text: the point goes back through it.
    GMatrix2D doubled;
    doubled.M[0][0] = doubled.M[1][1] = 2.0f;
    GMvStaticTextSnapshotData scaled;
    scaled.Add(Make(Def({{"abcde", 0, 200, 200}}, GRect<float>(0, 0, 2000, 400), true, doubled)));
    EXPECT_EQ(scaled.HitTestTextNearPos(500, 100, 0), 2);
}

TEST_F(StaticTextTest, ClosestPointOnRectangleTable)
{
    const GRect<float> r(0, 0, 100, 50);
    const struct {
        float x, y, ex, ey;
    } cases[] = {
        {-10, -10, 0, 0},   {-10, 20, 0, 20},   {-10, 60, 0, 50},  {40, -10, 40, 0},  {40, 20, 40, 50},
        {40, 70, 40, 50},   {110, -10, 100, 0}, {110, 20, 100, 20}, {110, 60, 100, 50},
    };
    for (const auto& c : cases) {
        const GPoint<float> p = GMvClosestPointOnRectangle(r, GPoint<float>(c.x, c.y));
        EXPECT_EQ(p.x, c.ex) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.ey) << c.x << ", " << c.y;
    }
    EXPECT_EQ(GMvCalcPointToSegmentPos(GPoint<float>(1, 1), GPoint<float>(1, 1), GPoint<float>(5, 5)), 0.0f);
}

namespace {

class VisitRecorder : public GMvStaticTextSnapshotData::GlyphVisitor {
public:
    struct Seen {
        unsigned index;
        float x, height;
        GRect<float> rect;
        bool selected;
        uint32_t color;
    };
    std::vector<Seen> Calls;
    void OnVisit() override
    {
        Calls.push_back({IndexInRun, Matrix.M[0][2], Height, Rect, Selected, Color.Raw});
        EXPECT_NE(pFont, nullptr);
    }
};

}  // namespace

TEST_F(StaticTextTest, VisitDescribesTheGlyphsOfTheRange)
{
    GMvStaticTextSnapshotData snap;
    GMvStaticTextCharacter* ch = Five("abcde");
    ch->Matrix.M[0][2] = 1000;
    snap.Add(ch);
    snap.SetSelected(3, 4, true);
    VisitRecorder v;
    snap.Visit(&v, 2, 4);
    ASSERT_EQ(v.Calls.size(), 2u);
    EXPECT_EQ(v.Calls[0].index, 0u);
    EXPECT_EQ(v.Calls[1].index, 1u);
    EXPECT_EQ(v.Calls[0].x, 1200.0f);
    EXPECT_EQ(v.Calls[1].x, 1300.0f);
    EXPECT_EQ(v.Calls[0].height, 10.0f);
    EXPECT_FALSE(v.Calls[0].selected);
    EXPECT_TRUE(v.Calls[1].selected);
    EXPECT_EQ(v.Calls[0].color, 0xFF112233u);
    // Bounds in font units under the glyph's placement.
    EXPECT_EQ(v.Calls[0].rect.Left, 1210.0f);
    EXPECT_EQ(v.Calls[0].rect.Right, 1700.0f);
    snap.Visit(nullptr, 0, 5);
}

TEST_F(StaticTextTest, FactoryMakesStaticTextAndPassesOtherDefinitionsOn)
{
    class NextFactory : public GMvCharacterFactory {
    public:
        int Calls = 0;
        GMvCharacter* CreateCharacter(const GMvSpriteRoot::CreateInfo&, GMvASCharacter*, uint32_t) override
        {
            ++Calls;
            return nullptr;
        }
    } next;
    GMvStaticTextFactory factory(&next);
    GMvSpriteRoot::CreateInfo info;
    info.pCharDef = Def({{"ab", 0, 200, 200}}, GRect<float>(0, 0, 100, 100));
    GPtr<GMvCharacter> made = GPtr<GMvCharacter>::Adopt(factory.CreateCharacter(info, nullptr, 3));
    ASSERT_NE(dynamic_cast<GMvStaticTextCharacter*>(made.GetPtr()), nullptr);
    EXPECT_EQ(next.Calls, 0);
    GPtr<GMvSpriteDef> sprite = GPtr<GMvSpriteDef>::Adopt(new GMvSpriteDef());
    info.pCharDef = sprite.GetPtr();
    EXPECT_EQ(factory.CreateCharacter(info, nullptr, 4), nullptr);
    EXPECT_EQ(next.Calls, 1);
}
