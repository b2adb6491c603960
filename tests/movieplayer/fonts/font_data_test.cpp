#include <cmath>

#include "movieplayer/fonts/font_tag_fixture.h"

using moviewriter::DefineFont2Body;
using moviewriter::DefineFontBody;
using moviewriter::DefineFontInfoBody;
using moviewriter::Font2;
using moviewriter::FontInfo;

namespace {
constexpr unsigned NoGlyph = GMvFont::InvalidGlyph;
}

class FontDataTest : public FontTagTest {};

TEST_F(FontDataTest, DefineFontOffsetTables)
{
    const auto square = Square(0, 0, 100);
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        unsigned slots, filled;
        uint32_t stripped;
        unsigned errors;
    } cases[] = {
        {"first offset 0", {1, 0, 0, 0}, 0, 0, 0, 0},
        {"first offset 2", DefineFontBody(1, {square}), 1, 1, 0, 0},
        {"three glyphs", DefineFontBody(1, {square, square, square}), 3, 3, 0, 0},
        {"second offset 0", DefineFontBody(1, {square, square, square}, std::vector<uint16_t>{6, 0, 20}), 3, 0,
         0x1000, 0},
        {"offsets fall", DefineFontBody(1, {square, square}, std::vector<uint16_t>{4, 2}), 0, 0, 0, 1},
        {"offset past the tag", DefineFontBody(1, {square, square}, std::vector<uint16_t>{4, 400}), 0, 0, 0, 1},
        {"table longer than the tag", {1, 0, 200, 0, 4, 0}, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        Load({{10, c.body}});
        GMvFontData* font = Font();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetGlyphShapeCount(), c.slots);
        unsigned filled = 0;
        for (unsigned i = 0; i < font->GetGlyphShapeCount(); ++i)
            if (GMvShapeBase* s = font->GetGlyphShape(i, 0)) {
                ++filled;
                s->Release();
            }
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(font->GetFontFlags() & 0x1000, c.stripped);
        EXPECT_EQ(Errors("glyph offsets of the font '<noname>'"), c.errors);
        EXPECT_EQ(font->GetGlyphShape(c.slots, 0), nullptr);
    }
}

TEST_F(FontDataTest, DefineFont2And3ReadEveryOffsetAndCodeWidth)
{
    for (int tag : {48, 75})
        for (bool wideOffsets : {false, true})
            for (bool wideCodes : {false, true}) {
                SCOPED_TRACE(testing::Message() << tag << " wide offsets " << wideOffsets << " codes " << wideCodes);
                const float s = tag == 75 ? 0.05f : 1.0f;
                const int32_t unit = tag == 75 ? 20 : 1;
                Font2 f;
                f.name = "Sans";
                f.hasLayout = true;
                f.wideOffsets = wideOffsets;
                f.wideCodes = wideCodes;
                f.italic = true;
                f.ansi = true;
                f.glyphs = {Square(0, -700 * unit, 500 * unit), Square(10 * unit, -600 * unit, 400 * unit)};
                f.codes = {uint16_t(wideCodes ? 0x4E00 : 'A'), 'B'};
                f.ascent = int16_t(900 * unit);
                f.descent = int16_t(200 * unit);
                f.leading = int16_t(10 * unit);
                f.advances = {uint16_t(600 * unit), uint16_t(500 * unit)};
                f.bounds = {{0, 1, 0, 1}, {0, 1, 0, 1}};
                f.kerning = {{f.codes[0], 'B', int16_t(-40 * unit)}, {'B', 'B', int16_t(5 * unit)}};
                Log->Entries.clear();
                Load({{tag, DefineFont2Body(f)}});
                GMvFontData* font = Font();
                ASSERT_NE(font, nullptr);
                EXPECT_STREQ(font->GetName(), "Sans");
                EXPECT_EQ(font->GetFontFlags(), 0x2000u | 0x0100u | 0x0001u | (wideCodes ? 0x4000u : 0u));
                EXPECT_EQ(font->GetGlyphShapeCount(), 2u);
                EXPECT_EQ(font->GetGlyphIndex(f.codes[0]), 0u);
                EXPECT_EQ(font->GetGlyphIndex('B'), 1u);
                EXPECT_EQ(font->GetGlyphIndex('C'), NoGlyph);
                EXPECT_EQ(font->GetCharValue(1), 'B');
                EXPECT_EQ(font->GetCharValue(7), -1);
                EXPECT_FLOAT_EQ(font->GetAscent(), float(900 * unit) * s);
                EXPECT_FLOAT_EQ(font->GetDescent(), float(200 * unit) * s);
                EXPECT_FLOAT_EQ(font->GetLeading(), float(10 * unit) * s);
                EXPECT_FLOAT_EQ(font->GetAdvance(0), float(600 * unit) * s);
                EXPECT_FLOAT_EQ(font->GetAdvance(1), float(500 * unit) * s);
                EXPECT_FLOAT_EQ(font->GetAdvance(2), 0.0f);
                EXPECT_FLOAT_EQ(font->GetKerningAdjustment(f.codes[0], 'B'), float(-40 * unit) * s);
                EXPECT_FLOAT_EQ(font->GetKerningAdjustment('B', 'B'), float(5 * unit) * s);
                EXPECT_FLOAT_EQ(font->GetKerningAdjustment('B', f.codes[0]), 0.0f);
                // Boxes come from the outlines, in font units.
                GRect<float> r;
                font->GetGlyphBounds(1, &r);
                EXPECT_FLOAT_EQ(r.Left, 10.0f);
                EXPECT_FLOAT_EQ(r.Top, -600.0f);
                EXPECT_FLOAT_EQ(r.Right, 410.0f);
                EXPECT_FLOAT_EQ(r.Bottom, -200.0f);
                EXPECT_FLOAT_EQ(font->GetGlyphWidth(0), 500.0f);
                EXPECT_FLOAT_EQ(font->GetGlyphHeight(0), 500.0f);
                EXPECT_TRUE(font->HasVectorOrRasterGlyphs());
                EXPECT_TRUE(Log->Entries.empty());
            }
}

TEST_F(FontDataTest, DefineFont2CodeTableOffsetAndStrippedShapes)
{
    const struct {
        const char* name;
        Font2 font;
        unsigned slots;
        uint32_t flags;  // beyond layout
        bool codes, metrics;
    } cases[] = {
        // N = 0 reads on only when the code table stands right after C.
        {"no glyphs, C 2", [] { Font2 f; f.hasLayout = true; f.ascent = 7; return f; }(), 0, 0, false, true},
        {"no glyphs, C 4 wide",
         [] { Font2 f; f.hasLayout = true; f.wideOffsets = true; f.ascent = 7; return f; }(), 0, 0, false, true},
        {"no glyphs, C 6",
         [] { Font2 f; f.hasLayout = true; f.codeTableOffset = 6; f.ascent = 7; return f; }(), 0, 0, false, false},
        // Read as a 32-bit offset: compared without overflowing the position.
        {"no glyphs, C near 2^31", [] {
             Font2 f; f.hasLayout = true; f.wideOffsets = true; f.codeTableOffset = 0x7FFFFFFE; f.ascent = 7;
             return f; }(), 0, 0, false, false},
        {"stripped", [] {
             Font2 f; f.hasLayout = true; f.stripped = true; f.glyphCount = 2; f.codes = {'x', 'y'};
             f.ascent = 7; f.advances = {300, 400}; f.bounds = {{0, 0, 0, 0}, {0, 0, 0, 0}}; return f; }(),
         2, 0x1000, true, true},
        {"stripped, C past the end", [] {
             Font2 f; f.hasLayout = true; f.stripped = true; f.glyphCount = 2; f.codeTableOffset = 900;
             f.codes = {'x', 'y'}; f.ascent = 7; return f; }(), 2, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        Load({{48, DefineFont2Body(c.font)}});
        GMvFontData* font = Font();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetGlyphShapeCount(), c.slots);
        EXPECT_EQ(font->GetFontFlags() & ~0x2000u, c.flags);
        EXPECT_EQ(font->GetGlyphIndex('x') != NoGlyph, c.codes);
        EXPECT_EQ(font->GetAscent() == 7.0f, c.metrics);
        if (c.flags & 0x1000) {
            EXPECT_EQ(font->GetGlyphShape(0, 0), nullptr);
            EXPECT_FLOAT_EQ(font->GetAdvance(font->GetGlyphIndex('y')), 400.0f);
            // Stripped slots have no box: their width is the advance.
            EXPECT_FLOAT_EQ(font->GetGlyphWidth(1), 400.0f);
        }
    }
}

TEST_F(FontDataTest, DefineFont3ScalesMetricsAndReadsAdvancesUnsigned)
{
    Font2 f;
    f.hasLayout = true;
    f.glyphs = {Square(0, -2000, 2000)};
    f.codes = {'A'};
    f.ascent = 20480;
    f.descent = 4096;
    f.leading = 0;
    f.advances = {0xFFFF};
    f.bounds = {{0, 0, 0, 0}};
    Load({{75, DefineFont2Body(f)}});
    GMvFontData* font = Font();
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->GetAscent(), 1024.0f);
    EXPECT_FLOAT_EQ(font->GetDescent(), 204.8f);
    EXPECT_FLOAT_EQ(font->GetLeading(), 0.0f);
    EXPECT_EQ(font->GetAdvance(0), 65535.0f * 0.05f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(0), 100.0f);
}

TEST_F(FontDataTest, InvertedOutlineBoundsGiveAZeroBoxWidenedByTheAdvance)
{
    Font2 f;
    f.hasLayout = true;
    moviewriter::ShapeRecords empty(1, 0, 2);
    f.glyphs = {empty.End(), Square(0, 0, 100)};
    f.codes = {'A', 'B'};
    f.advances = {300, 200};
    f.bounds = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    Load({{48, DefineFont2Body(f)}});
    GMvFontData* font = Font();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetAdvanceTable().size(), 2u);
    const auto& e = font->GetAdvanceTable()[0];
    EXPECT_EQ(e.Left, 0);
    EXPECT_EQ(e.Top, 0);
    EXPECT_EQ(e.Width, 0);
    EXPECT_EQ(e.Height, 0);
    GRect<float> r;
    font->GetGlyphBounds(0, &r);
    EXPECT_FLOAT_EQ(r.Left, 0.0f);
    EXPECT_FLOAT_EQ(r.Top, 0.0f);
    EXPECT_FLOAT_EQ(r.Right, 300.0f);
    EXPECT_FLOAT_EQ(r.Bottom, 0.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(0), 300.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(5), 0.0f);  // past a non-empty advance table
}

TEST_F(FontDataTest, CodesListedTwiceFindTheLaterGlyphAndKerningCutsCodes)
{
    Font2 f;
    f.hasLayout = true;
    f.wideCodes = true;
    f.glyphs = {Square(0, 0, 10), Square(0, 0, 20), Square(0, 0, 30)};
    f.codes = {'A', 'B', 'A'};
    f.advances = {1, 2, 3};
    f.bounds = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    f.kerning = {{'A', 'B', -7}, {'A', 'B', -9}};
    Load({{48, DefineFont2Body(f)}});
    GMvFontData* font = Font();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphIndex('A'), 2u);
    EXPECT_EQ(font->GetCharValue(2), 'A');
    EXPECT_FLOAT_EQ(font->GetKerningAdjustment('A', 'B'), -9.0f);  // a pair read twice keeps the later value
    EXPECT_FLOAT_EQ(font->GetKerningAdjustment(0x10041, 0x70042), -9.0f);
    EXPECT_STREQ(font->GetCharRanges().ToCStr(), "0x41-0x42");
}

TEST_F(FontDataTest, ShortKerningTableKeepsItsRecordsAndLogsOnce)
{
    for (unsigned present : {0u, 2u}) {
        SCOPED_TRACE(present);
        Font2 f;
        f.name = present ? "Serif" : "";
        f.hasLayout = true;
        f.glyphs = {Square(0, 0, 10)};
        f.codes = {'A'};
        f.advances = {1};
        f.bounds = {{0, 0, 0, 0}};
        if (present) f.kerning = {{'A', 'A', -3}, {'A', 'B', 4}};
        f.kerningCount = 5;
        Log->Entries.clear();
        Load({{48, DefineFont2Body(f)}});
        GMvFontData* font = Font();
        ASSERT_NE(font, nullptr);
        EXPECT_FLOAT_EQ(font->GetKerningAdjustment('A', 'B'), present ? 4.0f : 0.0f);
        ASSERT_EQ(Log->Entries.size(), 1u);
        EXPECT_EQ(Log->Entries[0].Type, 16u);
        EXPECT_EQ(Log->Entries[0].Text, std::string("Error: Corrupted file ui/test.gmv, kerning table of the font '") +
                                            (present ? "Serif" : "<noname>") +
                                            "' is longer than tagLength.\n");
    }
}

TEST_F(FontDataTest, NoGlyphAnswersAndFontsWithoutLayout)
{
    Load({{10, DefineFontBody(1, {Square(0, 0, 100)})}});
    GMvFontData* font = Font();
    ASSERT_NE(font, nullptr);
    for (unsigned index : {NoGlyph, 0u, 9u}) {
        SCOPED_TRACE(index);
        EXPECT_FLOAT_EQ(font->GetAdvance(index), 512.0f);
        EXPECT_FLOAT_EQ(font->GetGlyphWidth(index), 512.0f);
        EXPECT_FLOAT_EQ(font->GetGlyphHeight(index), 1024.0f);
    }
    GRect<float> r(1, 2, 3, 4);
    font->GetGlyphBounds(NoGlyph, &r);
    EXPECT_EQ(r.Left, 0.0f);
    EXPECT_EQ(r.Top, 0.0f);
    EXPECT_EQ(r.Right, 512.0f);
    EXPECT_EQ(r.Bottom, 1024.0f);
    // Without an advance table the outline gives the box.
    font->GetGlyphBounds(0, &r);
    EXPECT_EQ(r.Right, 100.0f);
    EXPECT_FALSE(font->HasVectorOrRasterGlyphs());
    EXPECT_FALSE(font->IsHintedVectorGlyph(0, 24));
    EXPECT_EQ(font->GetGlyphRaster(0, 24), nullptr);
}

TEST_F(FontDataTest, FontInfoReplacesNameFlagsAndCodes)
{
    for (int tag : {13, 62}) {
        SCOPED_TRACE(tag);
        FontInfo info;
        info.name = "Mono";
        info.shiftJis = true;
        info.ansi = true;
        info.bold = true;
        info.wideCodes = true;
        info.language = 3;
        info.codes = {0x3042, 0x3044};
        Load({{10, DefineFontBody(1, {Square(0, 0, 10), Square(0, 0, 20)})}, {tag, DefineFontInfoBody(tag, info)}});
        GMvFontData* font = Font();
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), "Mono");
        EXPECT_EQ(font->GetFontFlags(), 0x0200u | 0x0002u | 0x4000u);
        EXPECT_EQ(font->GetGlyphIndex(0x3044), 1u);
        EXPECT_TRUE(font->HasVectorOrRasterGlyphs());

        info = FontInfo();
        info.ansi = true;
        info.italic = true;
        info.codes = {'a', 'b'};
        Load({{10, DefineFontBody(1, {Square(0, 0, 10), Square(0, 0, 20)})}, {tag, DefineFontInfoBody(tag, info)}});
        EXPECT_EQ(Font()->GetName(), nullptr);
        EXPECT_EQ(Font()->GetFontFlags(), 0x0100u | 0x0001u);
        EXPECT_EQ(Font()->GetGlyphIndex('b'), 1u);
    }
}

TEST_F(FontDataTest, CharRangesText)
{
    const struct {
        std::vector<uint16_t> codes;
        const char* expect;
    } cases[] = {
        {{}, ""},
        {{0x20}, "0x20-0x20"},
        {[] {
             std::vector<uint16_t> v;
             for (uint16_t c = 0x61; c <= 0x7A; ++c) v.push_back(c);
             for (uint16_t c = 0x41; c <= 0x5A; ++c) v.push_back(c);
             return v;
         }(),
         "0x41-0x5a, 0x61-0x7a"},
        {{1, 3, 5, 7, 9, 11, 13, 15}, "0x1, 0x3, 0x5, 0x7, 0x9 (truncated)"},
        {{1, 3, 5, 7, 9}, "0x1, 0x3, 0x5, 0x7, 0x9-0x9"},
        {{5, 6, 1, 2, 3, 4}, "0x1-0x6"},  // adjacent runs join
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        FontInfo info;
        info.wideCodes = true;
        info.codes = c.codes;
        const std::vector<std::vector<uint8_t>> glyphs(c.codes.size(), Square(0, 0, 10));
        Load({{10, DefineFontBody(1, glyphs)}, {13, DefineFontInfoBody(13, info)}});
        ASSERT_NE(Font(), nullptr);
        EXPECT_STREQ(Font()->GetCharRanges().ToCStr(), c.expect);
    }
}

TEST(FontTest, IsCJKAtEveryRangeEdge)
{
    const uint16_t ranges[][2] = {{0x1100, 0x11FF}, {0x2E80, 0x2FDF}, {0x2FF0, 0x4DB5}, {0x4DC0, 0x9FBB},
                                  {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF62, 0xFFDC}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r[0]);
        EXPECT_FALSE(GMvFont::IsCJK(uint16_t(r[0] - 1)));
        EXPECT_TRUE(GMvFont::IsCJK(r[0]));
        EXPECT_TRUE(GMvFont::IsCJK(r[1]));
        EXPECT_FALSE(GMvFont::IsCJK(uint16_t(r[1] + 1)));
    }
    EXPECT_FALSE(GMvFont::IsCJK('A'));
    EXPECT_FALSE(GMvFont::IsCJK(0xFFFF));
}

TEST_F(FontDataTest, NamedFontHasLayoutAndNoGlyphs)
{
    GPtr<GMvFontData> font = GPtr<GMvFontData>::Adopt(new GMvFontData("Serif", 0x40));
    EXPECT_STREQ(font->GetName(), "Serif");
    EXPECT_EQ(font->GetFontFlags(), 0x2040u);
    EXPECT_EQ(font->GetGlyphShapeCount(), 0u);
    EXPECT_FALSE(font->HasVectorOrRasterGlyphs());
    EXPECT_FLOAT_EQ(font->GetAdvance(0), 512.0f);
}
