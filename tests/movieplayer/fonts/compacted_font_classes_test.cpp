// The compacted font classes read from tags: DefineFont2/3 compacted while
// read, next to the same tag read as plain font data, and the exporter's
// compacted tag; a DejaVu font compared both ways.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <map>

#include "movieplayer/fonts/font_compacted.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/loader/load_fixture.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/rasterizer.h"
#include "tools/movie/movie_compacted_font_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"

using moviewriter::CompactedFontDesc;
using moviewriter::CompactedGlyph;
using moviewriter::Font2;

namespace {


// A glyph outline of straight edges from absolute points, in the tag's units.
std::vector<uint8_t> Polygon(const std::vector<std::pair<int, int>>& points)
{
    moviewriter::ShapeRecords r(1, 0, 2);
    moviewriter::ShapeRecords::Change c;
    c.move = points[0];
    c.fill1 = 1;
    r.StyleChange(c);
    for (size_t i = 1; i <= points.size(); ++i) {
        const auto& a = points[i - 1];
        const auto& b = points[i % points.size()];
        r.Line(b.first - a.first, b.second - a.second);
    }
    return r.End();
}

GRect<float> ShapeBounds(GMvShapeBase* shape)
{
    GRect<float> r;
    shape->ComputeBound(&r);
    return r;
}

CompactedGlyph Box(uint16_t code, int advance, int x0, int y0, int x1, int y1)
{
    CompactedGlyph g;
    g.code = code;
    g.advance = advance;
    g.steps = {{CompactedGlyph::Step::Move, x0, y0}, {CompactedGlyph::Step::Line, x1, y0},
               {CompactedGlyph::Step::Line, x1, y1}, {CompactedGlyph::Step::Line, x0, y1}};
    return g;
}

}  // namespace

class CompactedFontTagTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        Current = this;
        for (int code : {48, 75}) Tables.SWF[code] = &TwoWayLoader;
        Tables.GMV[5] = &CompactedLoader;
    }
    void TearDown() override
    {
        Plain.clear();
        Compacted.clear();
        Exported.clear();
        Current = nullptr;
        LoadTest::TearDown();
    }
    void Settings(unsigned nominal, bool merge)
    {
        auto* s = new GMvFontCompactionSettings(nominal, merge);
        Impl->SetState(GMvState_FontCompaction, s);
        s->Release();
    }
    void Load(const std::vector<std::pair<int, std::vector<uint8_t>>>& tags)
    {
        Plain.clear();
        Compacted.clear();
        Exported.clear();
        moviewriter::Writer w;
        w.ExporterInfo(0x400, 0, 1, "", "test.swf");
        for (const auto& [code, body] : tags) w.Tag(code, body, true);
        w.ShowFrame();
        w.End();
        ASSERT_TRUE(Begin(moviewriter::SimpleMovie(moviewriter::Signature::GMV, {}, w.Take()), &Tables));
        Process->Execute();
    }
    unsigned Errors(const std::string& text) const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries) n += e.Type == 16 && e.Text.find(text) != std::string::npos;
        return n;
    }
    unsigned AllErrors() const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries) n += e.Type == 16;
        return n;
    }

    // The tag read plainly, then again from the same place compacted.
    static void TwoWayLoader(GMvLoadProcess* p, const GMvTagInfo& info)
    {
        const uint16_t id = p->GetStream()->ReadU16();
        const int start = p->GetStream()->Tell();
        GMemoryHeap* heap = p->GetLoadTaskData()->GetHeap();
        auto plain = GPtr<GMvFontData>::Adopt(new (heap) GMvFontData());
        plain->Read(p, info);
        p->GetStream()->SetPosition(start);
        auto compacted = GPtr<GMvFontDataCompactedSwf>::Adopt(new (heap) GMvFontDataCompactedSwf());
        compacted->Read(p, info);
        Current->Plain[id] = plain;
        Current->Compacted[id] = compacted;
    }
    static void CompactedLoader(GMvLoadProcess* p, const GMvTagInfo& info)
    {
        const uint16_t id = p->GetStream()->ReadU16();
        auto font = GPtr<GMvFontDataCompactedGmv>::Adopt(new (p->GetLoadTaskData()->GetHeap())
                                                             GMvFontDataCompactedGmv());
        font->Read(p, info);
        Current->Exported[id] = font;
    }

    static inline CompactedFontTagTest* Current = nullptr;
    GMvTagLoaderTables Tables;
    std::map<uint16_t, GPtr<GMvFontData>> Plain;
    std::map<uint16_t, GPtr<GMvFontDataCompactedSwf>> Compacted;
    std::map<uint16_t, GPtr<GMvFontDataCompactedGmv>> Exported;
};

TEST_F(CompactedFontTagTest, CoordinatesAndMetricsGoThroughNominalUnits)
{
    Font2 f;
    f.name = "Made";
    f.hasLayout = true;
    f.glyphs = {Polygon({{0, 0}, {1000, 0}, {1001, 1001}}), Polygon({{0, 0}, {300, 0}, {300, 300}})};
    f.codes = {'A', 'B'};
    f.advances = {1200, 20000};
    f.bounds = {{0, 1001, 0, 1001}, {0, 300, 0, 300}};
    f.ascent = 20000;
    f.descent = 4000;
    f.kerning = {{'A', 'B', -2000}, {'B', 'Z', 100}};
    const struct {
        const char* name;
        int tag;
        unsigned nominal;
        float corner;   // the third point's x and y back from the compacted outline
        float ascent;   // font units
        float advance;  // of 'B'
        float kerning;  // of ('A', 'B')
    } cases[] = {
        {"DefineFont2 at 1024", 48, 1024, 1001, 20000, 20000, -2000},
        {"DefineFont2 at 256", 48, 256, 1000, 20000, 20000, -2000},
        {"DefineFont3 at 1024", 75, 1024, 50, 1000, 1000, -100},
        {"DefineFont3 at 256", 75, 256, 48, 1000, 1000, -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(c.nominal, true);
        Load({{c.tag, [&] { auto b = moviewriter::DefineFont2Body(f); return b; }()}});
        GMvFontDataCompactedSwf* font = Compacted[1].GetPtr();
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), "Made");
        EXPECT_EQ(font->GetFontFlags() & 0x2000u, 0x2000u);
        EXPECT_FLOAT_EQ(font->GetAscent(), c.ascent);
        EXPECT_EQ(font->GetGlyphIndex('B'), 1u);
        EXPECT_EQ(font->GetCharValue(0), 'A');
        EXPECT_NEAR(font->GetAdvance(1), c.advance, 1024.0f / float(c.nominal));
        EXPECT_NEAR(font->GetKerningAdjustment('A', 'B'), c.kerning, 1024.0f / float(c.nominal));
        EXPECT_EQ(font->GetKerningAdjustment('B', 'A'), 0.0f);
        EXPECT_EQ(font->GetKerningAdjustment('B', 'Z'), 0.0f);  // no glyph carries 'Z'
        GMvShapeBase* shape = font->GetGlyphShape(0, 12);
        ASSERT_NE(shape, nullptr);
        const GRect<float> r = ShapeBounds(shape);
        shape->Release();
        EXPECT_EQ(r.Right, c.corner);
        EXPECT_EQ(r.Bottom, c.corner);
        GRect<float> b;
        font->GetGlyphBounds(0, &b);
        EXPECT_EQ(b.Right, c.corner);
        // The plain reading of the same tag agrees.
        GMvFontData* plain = Plain[1].GetPtr();
        ASSERT_NE(plain, nullptr);
        EXPECT_FLOAT_EQ(plain->GetAscent(), font->GetAscent());
        EXPECT_NEAR(plain->GetAdvance(1), font->GetAdvance(1), 1024.0f / float(c.nominal));
    }
}

TEST_F(CompactedFontTagTest, DefaultsSpaceStrippedAndEmptyFonts)
{
    // The exporter's tag: a space, a box, and ranges with a gap.
    CompactedFontDesc desc;
    desc.name = "Gap";
    desc.nominalSize = 512;
    desc.glyphs = {Box('A', 300, 0, -400, 200, 0), Box('B', 300, 0, -400, 200, 0), Box('C', 300, 0, -400, 200, 0),
                   Box('F', 300, 0, -400, 200, 0), Box('G', 300, 0, -400, 200, 0)};
    CompactedFontDesc space;
    space.name = "Space";
    space.nominalSize = 1024;
    space.glyphs = {CompactedGlyph{' ', 256, {}},
                    // A contour that collapses behaves as no contour.
                    CompactedGlyph{'!', 100, {{CompactedGlyph::Step::Move, 0, 0}, {CompactedGlyph::Step::Line, 5, 5}}}};

    Font2 stripped;
    stripped.name = "Strip";
    stripped.hasLayout = true;
    stripped.stripped = true;
    stripped.glyphCount = 2;
    stripped.codes = {'x', 'y'};
    stripped.advances = {10, 10};
    stripped.bounds = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    stripped.kerning = {{'x', 'y', 5}};
    Font2 none2;  // glyph count 0, the code table offset right behind it
    none2.name = "Two";
    Font2 none6 = none2;
    none6.codeTableOffset = 6;
    Font2 noneFar = none2;  // a 32-bit offset near 2^31
    noneFar.wideOffsets = true;
    noneFar.codeTableOffset = 0x7FFFFFFE;

    Settings(256, true);
    Load({{1005, moviewriter::DefineCompactedFontBody(desc)},
          {1005, [&] { auto d = space; d.id = 2; return moviewriter::DefineCompactedFontBody(d); }()},
          {48, [&] { auto f = stripped; f.id = 3; return moviewriter::DefineFont2Body(f); }()},
          {48, [&] { auto f = none2; f.id = 4; return moviewriter::DefineFont2Body(f); }()},
          {48, [&] { auto f = none6; f.id = 5; return moviewriter::DefineFont2Body(f); }()},
          {48, [&] { auto f = noneFar; f.id = 6; return moviewriter::DefineFont2Body(f); }()}});
    EXPECT_EQ(AllErrors(), 0u);

    GMvFontDataCompactedGmv* gap = Exported[1].GetPtr();
    ASSERT_NE(gap, nullptr);
    EXPECT_STREQ(gap->GetCharRanges().ToCStr(), "0x41-0x43, 0x46-0x47");
    GRect<float> r;
    const unsigned bad = GMvFont::InvalidGlyph;
    const struct {
        const char* name;
        GMvFont* font;
        unsigned glyph;
        float advance, width, height;
        GRect<float> bounds;
        bool shape;
    } cases[] = {
        {"-1 at 512", gap, bad, 512, 512, 1024, {0, 0, 1024, 2048}, false},
        {"past the end", gap, 5, 512, 512, 1024, {0, 0, 1024, 2048}, false},
        {"box at 512", gap, 0, 600, 400, 800, {0, -800, 400, 0}, true},
        {"space", Exported[2].GetPtr(), 0, 256, 256, 0, {0, 0, 256, 0}, false},
        {"collapsed", Exported[2].GetPtr(), 1, 100, 100, 0, {0, 0, 100, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.font, nullptr);
        EXPECT_EQ(c.font->GetAdvance(c.glyph), c.advance);
        EXPECT_EQ(c.font->GetGlyphWidth(c.glyph), c.width);
        EXPECT_EQ(c.font->GetGlyphHeight(c.glyph), c.height);
        c.font->GetGlyphBounds(c.glyph, &r);
        EXPECT_EQ(r.Left, c.bounds.Left);
        EXPECT_EQ(r.Top, c.bounds.Top);
        EXPECT_EQ(r.Right, c.bounds.Right);
        EXPECT_EQ(r.Bottom, c.bounds.Bottom);
        GMvShapeBase* shape = c.font->GetGlyphShape(c.glyph, 0);
        EXPECT_EQ(shape != nullptr, c.shape);
        if (shape) shape->Release();
    }

    GMvFontDataCompactedSwf* strip = Compacted[3].GetPtr();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetFontFlags() & 0x1000u, 0x1000u);
    EXPECT_EQ(strip->GetGlyphShapeCount(), 2u);
    EXPECT_EQ(strip->GetGlyphIndex('x'), bad);
    EXPECT_EQ(strip->GetKerningAdjustment('x', 'y'), 0.0f);
    EXPECT_STREQ(strip->GetName(), "Strip");
    ASSERT_NE(Compacted[4].GetPtr(), nullptr);
    EXPECT_STREQ(Compacted[4]->GetName(), "Two");  // read on: the stream stood at the code table
    ASSERT_NE(Compacted[5].GetPtr(), nullptr);
    EXPECT_EQ(Compacted[5]->GetName(), nullptr);  // stopped: no readable compacted font
    EXPECT_EQ(Compacted[5]->GetGlyphShapeCount(), 0u);
    ASSERT_NE(Compacted[6].GetPtr(), nullptr);
    EXPECT_EQ(Compacted[6]->GetName(), nullptr);
}

TEST_F(CompactedFontTagTest, BrokenExportedFontsLogOnceAndAnswerDefaults)
{
    CompactedFontDesc desc;
    desc.name = "Zero";
    desc.ascent = 5;
    desc.glyphs = {Box('A', 300, 0, 0, 10, 10)};
    std::vector<uint8_t> zero = moviewriter::DefineCompactedFontBody(desc);
    const size_t nominalAt = 2 + desc.name.size() + 1 + 2;
    zero[nominalAt] = zero[nominalAt + 1] = 0;
    std::vector<uint8_t> shortBody = {9, 0, 'a', 0, 1, 2, 3};
    std::vector<uint8_t> cutTable = moviewriter::DefineCompactedFontBody(desc);
    cutTable.resize(cutTable.size() - 3);
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        const char* line;
    } cases[] = {
        {"nominal size 0", zero, "Invalid nominal size for DefineCompactedFont, font Zero. Broken gmv file.\n"},
        {"shorter than a header", shortBody, "Invalid nominal size for DefineCompactedFont, font . Broken gmv file.\n"},
        {"glyph table cut", cutTable, "Compacted font at offset 0: the glyph table lies past the data.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        Load({{1005, c.body}});
        GMvFontDataCompactedGmv* font = Exported.begin()->second.GetPtr();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(AllErrors(), 1u);
        EXPECT_EQ(Errors(c.line), 1u);
        EXPECT_EQ(font->GetAscent(), 960.0f);
        EXPECT_EQ(font->GetDescent(), 64.0f);
        EXPECT_EQ(font->GetLeading(), 0.0f);
        // No division by the zero size: the defaults of a missing glyph.
        EXPECT_EQ(font->GetAdvance(0), 512.0f);
        EXPECT_EQ(font->GetGlyphWidth(0), 512.0f);
        EXPECT_EQ(font->GetGlyphHeight(0), 1024.0f);
        GRect<float> r;
        font->GetGlyphBounds(0, &r);
        EXPECT_EQ(r.Right, 512.0f);
        EXPECT_EQ(r.Bottom, 1024.0f);
        EXPECT_EQ(font->GetKerningAdjustment('A', 'A'), 0.0f);
        EXPECT_EQ(font->GetGlyphShape(0, 0), nullptr);
    }
}

namespace {

// DejaVu glyph outlines in DefineFont3 units: 1024 to the em, twenty times
// finer, y down; points on whole font units.
struct DejaVuFont {
    Font2 tag;
    std::vector<uint16_t> codes;
};

bool LoadDejaVu(DejaVuFont* out, unsigned count)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    if (FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return false;
    }
    const double k = 1024.0 * 20.0 / double(face->units_per_EM);
    Font2& f = out->tag;
    f.name = "DejaVu Sans";
    f.hasLayout = true;
    f.wideCodes = true;
    f.wideOffsets = true;
    f.ascent = int16_t(std::lround(face->ascender * k));
    f.descent = int16_t(std::lround(-face->descender * k));
    for (unsigned code = 0x21; code < 0x3000 && out->codes.size() < count; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) continue;
        const FT_Outline& o = face->glyph->outline;
        if (o.n_contours <= 0) continue;
        moviewriter::ShapeRecords r(1, 0, 75);
        int px = 0, py = 0;
        // On the 1024 grid, as an exporter writing whole font units would.
        auto P = [&](int i) {
            return std::make_pair(int(std::lround(o.points[i].x * k / 20.0)) * 20,
                                  int(std::lround(-o.points[i].y * k / 20.0)) * 20);
        };
        auto moveTo = [&](std::pair<int, int> p, bool first) {
            moviewriter::ShapeRecords::Change c;
            c.move = p;
            if (first) c.fill1 = 1;
            r.StyleChange(c);
            px = p.first, py = p.second;
        };
        auto lineTo = [&](std::pair<int, int> p) {
            if (p.first != px || p.second != py) r.Line(p.first - px, p.second - py);
            px = p.first, py = p.second;
        };
        auto quadTo = [&](std::pair<int, int> c, std::pair<int, int> a) {
            r.Curve(c.first - px, c.second - py, a.first - c.first, a.second - c.second);
            px = a.first, py = a.second;
        };
        int first = 0;
        for (int ci = 0; ci < o.n_contours; ++ci) {
            const int last = o.contours[ci];
            const int n = last - first + 1;
            auto on = [&](int j) { return (o.tags[first + (j % n)] & 1) != 0; };
            auto pt = [&](int j) { return P(first + (j % n)); };
            auto mid = [](std::pair<int, int> a, std::pair<int, int> b) {
                return std::make_pair((a.first + b.first) / 40 * 20, (a.second + b.second) / 40 * 20);
            };
            int s = 0;
            while (s < n && !on(s)) ++s;
            std::pair<int, int> start = s < n ? pt(s) : mid(pt(0), pt(1));
            if (s == n) s = 0;
            moveTo(start, ci == 0);
            std::pair<int, int> ctl;
            bool pending = false;
            for (int j = 1; j <= n; ++j) {
                const int idx = s + j;
                const std::pair<int, int> p = j == n ? start : pt(idx);
                const bool isOn = j == n || on(idx);
                if (isOn) {
                    if (pending)
                        quadTo(ctl, p);
                    else
                        lineTo(p);
                    pending = false;
                } else {
                    if (pending) quadTo(ctl, mid(ctl, p));
                    ctl = p;
                    pending = true;
                }
            }
            if (pending) quadTo(ctl, start);
            first = last + 1;
        }
        f.glyphs.push_back(r.End());
        f.codes.push_back(uint16_t(code));
        f.advances.push_back(uint16_t(std::lround(face->glyph->advance.x * k)));
        f.bounds.push_back({0, 0, 0, 0});
        out->codes.push_back(uint16_t(code));
    }
    if (FT_HAS_KERNING(face))
        for (uint16_t a : out->codes)
            for (uint16_t b : out->codes) {
                FT_Vector v;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNSCALED,
                                   &v) == 0 &&
                    v.x != 0)
                    f.kerning.push_back({a, b, int16_t(std::lround(v.x * k))});
            }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out->codes.size() == count;
}

// The glyph at pixel size px into a 64 x 64 image, its origin at (8, 48).
std::vector<uint8_t> Rasterize(GMvShapeBase* shape, float px)
{
    std::vector<uint8_t> image(64 * 64, 0);
    if (!shape) return image;
    GCompoundShape compound;
    shape->MakeCompoundShape(&compound, 1024.0f / px * 0.5f);
    GRasterizer r;
    r.AddShapeScaled(compound, px / 1024.0f, px / 1024.0f, 8, 48, -1);
    if (!r.SortCells()) return image;
    std::vector<uint8_t> row(size_t(r.GetMaxX() - r.GetMinX() + 1));
    for (unsigned i = 0; i < r.GetNumRows(); ++i) {
        std::fill(row.begin(), row.end(), 0);
        r.SweepScanline(i, row.data(), 1);
        const int y = r.GetMinY() + int(i);
        for (size_t j = 0; j < row.size(); ++j) {
            const int x = r.GetMinX() + int(j);
            if (x >= 0 && x < 64 && y >= 0 && y < 64) image[size_t(y) * 64 + size_t(x)] = row[j];
        }
    }
    return image;
}

}  // namespace

TEST_F(CompactedFontTagTest, DejaVuGlyphsAnswerAlikePlainAndCompacted)
{
    DejaVuFont dv;
    ASSERT_TRUE(LoadDejaVu(&dv, 200)) << "DejaVuSans.ttf is part of the machine's fonts";
    for (unsigned nominal : {1024u, 256u}) {
        SCOPED_TRACE(nominal);
        Settings(nominal, true);
        const std::vector<uint8_t> font3 = moviewriter::DefineFont2Body(dv.tag);
        Load({{75, font3}});
        ASSERT_NE(Compacted[1].GetPtr(), nullptr);
        // The exporter's tag made of the compacted bytes, beside the same tag.
        std::vector<uint8_t> body = {2, 0};
        body.insert(body.end(), Compacted[1]->GetBytes().begin(), Compacted[1]->GetBytes().end());
        Load({{75, font3}, {1005, body}});
        GMvFontData* plain = Plain[1].GetPtr();
        GMvFontDataCompactedSwf* compacted = Compacted[1].GetPtr();
        GMvFontDataCompactedGmv* exported = Exported[2].GetPtr();
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(compacted, nullptr);
        ASSERT_NE(exported, nullptr);
        EXPECT_EQ(AllErrors(), 0u);

        const float unit = 1024.0f / float(nominal);
        EXPECT_NEAR(exported->GetAscent(), plain->GetAscent(), unit);
        EXPECT_NEAR(exported->GetDescent(), plain->GetDescent(), unit);
        unsigned rasterised = 0;
        for (uint16_t code : dv.codes) {
            SCOPED_TRACE(code);
            const unsigned p = plain->GetGlyphIndex(code), c = compacted->GetGlyphIndex(code);
            ASSERT_NE(c, GMvFont::InvalidGlyph);
            ASSERT_EQ(exported->GetGlyphIndex(code), c);
            EXPECT_EQ(compacted->GetCharValue(c), int(code));
            // Truncation to whole nominal units, and DefineFont3's half units.
            EXPECT_NEAR(compacted->GetAdvance(c), plain->GetAdvance(p), unit + 0.5f);
            EXPECT_EQ(exported->GetAdvance(c), compacted->GetAdvance(c));
            GRect<float> a, b, e;
            plain->GetGlyphBounds(p, &a);
            compacted->GetGlyphBounds(c, &b);
            exported->GetGlyphBounds(c, &e);
            EXPECT_NEAR(b.Left, a.Left, 2 * unit + 1);
            EXPECT_NEAR(b.Top, a.Top, 2 * unit + 1);
            EXPECT_NEAR(b.Right, a.Right, 2 * unit + 1);
            EXPECT_NEAR(b.Bottom, a.Bottom, 2 * unit + 1);
            EXPECT_EQ(e.Right, b.Right);
            if (nominal != 1024) continue;
            GMvShapeBase* ps = plain->GetGlyphShape(p, 40);
            GMvShapeBase* cs = exported->GetGlyphShape(c, 40);
            ASSERT_NE(cs, nullptr);
            const std::vector<uint8_t> ra = Rasterize(ps, 40), rb = Rasterize(cs, 40);
            int worst = 0;
            for (size_t i = 0; i < ra.size(); ++i) worst = std::max(worst, std::abs(int(ra[i]) - int(rb[i])));
            EXPECT_LE(worst, 8);
            ++rasterised;
            if (ps) ps->Release();
            cs->Release();
        }
        if (nominal == 1024) {
            EXPECT_EQ(rasterised, 200u);
        }
        for (const auto& k : dv.tag.kerning)
            EXPECT_NEAR(exported->GetKerningAdjustment(k.left, k.right),
                        plain->GetKerningAdjustment(k.left, k.right), unit + 0.5f);
        // Sharing keeps the compacted font well under the tag's size.
        EXPECT_LT(compacted->GetBytes().size(), font3.size());
    }
}
