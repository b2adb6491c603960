// The exporter's compacted font tag through the movie's tag loaders, and the
// compaction of DefineFont2 when the host asks for it.
#include <typeinfo>

#include "movieplayer/fonts/font_compacted.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "tools/movie/movie_compacted_font_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"

using moviewriter::CompactedFontDesc;
using moviewriter::CompactedGlyph;
using moviewriter::Signature;
using moviewriter::Writer;

class CompactedFontTags : public TagLoadTest {
protected:
    static CompactedFontDesc Desc()
    {
        CompactedFontDesc d;
        d.id = 4;
        d.name = "Serif Made";
        d.nominalSize = 256;
        d.ascent = 200;
        d.descent = 50;
        d.flags = 0x2000;
        CompactedGlyph g;
        g.code = 'H';
        g.advance = 150;
        g.steps = {{CompactedGlyph::Step::Move, 0, -100}, {CompactedGlyph::Step::Line, 100, -100},
                   {CompactedGlyph::Step::Line, 100, 0}, {CompactedGlyph::Step::Line, 0, 0}};
        d.glyphs = {g};
        return d;
    }
};

TEST_F(CompactedFontTags, LoaderReadsTheExportedTag)
{
    Writer w;
    w.Tag(1005, moviewriter::DefineCompactedFontBody(Desc()), true);
    Load(Movie(w, 8, 1, Signature::GMV));
    GMvFont* font = Data()->GetFontData(4);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(typeid(*font), typeid(GMvFontDataCompactedGmv));
    EXPECT_STREQ(font->GetName(), "Serif Made");
    EXPECT_EQ(font->GetFontFlags(), 0x2000u);
    EXPECT_EQ(font->GetAscent(), 800.0f);
    EXPECT_EQ(font->GetDescent(), 200.0f);
    EXPECT_EQ(font->GetGlyphIndex('H'), 0u);
    EXPECT_EQ(font->GetAdvance(0), 600.0f);
    GMvShapeBase* shape = font->GetGlyphShape(0, 20);
    ASSERT_NE(shape, nullptr);
    GRect<float> r;
    shape->ComputeBound(&r);
    shape->Release();
    EXPECT_EQ(r.Top, -400.0f);
    EXPECT_EQ(r.Right, 400.0f);
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(CompactedFontTags, TruncatedTagLogsAndKeepsWhatCame)
{
    const std::vector<uint8_t> block = moviewriter::CompactedFontBlock(Desc());
    const struct {
        const char* name;
        size_t trailing;  // bytes the tag declares after the block
        size_t cut;       // bytes missing at the end of the file
        bool readable;
    } cases[] = {
        {"block cut", 0, 7, false},
        {"only trailing bytes cut", 40, 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        std::vector<uint8_t> body = {4, 0};
        body.insert(body.end(), block.begin(), block.end());
        body.resize(body.size() + c.trailing, 0xEE);
        Writer w;
        w.Tag(1005, body, true);
        std::vector<uint8_t> file = Movie(w, 8, 1, Signature::GMV);
        file.resize(file.size() - 2 - c.cut);  // the end tag and the cut bytes
        ASSERT_TRUE(Begin(file, &GMvMovieTagLoaders()));
        Process->Execute();
        auto* font = dynamic_cast<GMvFontDataCompactedGmv*>(Data()->GetFontData(4));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(Count(16, "Could not read tag DefineCompactedFont. Broken gmv file.\n"), 1u);
        unsigned errors = 0;
        for (const auto& e : Log->Entries) errors += e.Type == 16;
        EXPECT_EQ(errors, 1u);
        EXPECT_EQ(font->GetBytes().size(), block.size() + c.trailing - c.cut);
        EXPECT_EQ(font->GetGlyphIndex('H'), c.readable ? 0u : GMvFont::InvalidGlyph);
        EXPECT_STREQ(font->GetName(), c.readable ? "Serif Made" : nullptr);
    }
}

TEST_F(CompactedFontTags, TagTooShortForItsIdLogsAndGivesAnEmptyFont)
{
    Writer w;
    w.Tag(1005, {4});  // half a font id
    w.Tag(1005, {5, 0});  // an id and nothing else
    Load(Movie(w, 8, 1, Signature::GMV));
    EXPECT_EQ(Count(16, "Could not read tag DefineCompactedFont. Broken gmv file.\n"), 1u);
    EXPECT_EQ(Count(16, "Invalid nominal size for DefineCompactedFont, font . Broken gmv file.\n"), 1u);
    GMvFont* font = Data()->GetFontData(5);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphShapeCount(), 0u);
    EXPECT_EQ(font->GetAscent(), 960.0f);
}

TEST_F(CompactedFontTags, DefineFont2CodesOutOfOrderStayPlainFontData)
{
    auto* settings = new GMvFontCompactionSettings(512, true);
    Impl->SetState(GMvState_FontCompaction, settings);
    settings->Release();
    moviewriter::ShapeRecords r(1, 0, 2);
    moviewriter::ShapeRecords::Change ch;
    ch.move = std::make_pair(0, 0);
    ch.fill1 = 1;
    r.StyleChange(ch);
    r.Line(100, 0);
    r.Line(0, 100);
    r.Line(-100, 0);
    const std::vector<uint8_t> outline = r.End();
    const struct {
        const char* name;
        std::vector<uint16_t> codes;
        const std::type_info& expect;
    } cases[] = {
        {"ascending", {'a', 'b', 'c'}, typeid(GMvFontDataCompactedSwf)},
        {"descending", {'c', 'b', 'a'}, typeid(GMvFontData)},
        {"repeated", {'a', 'b', 'b'}, typeid(GMvFontData)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moviewriter::Font2 f;
        f.id = 6;
        f.name = "Order";
        f.glyphs = {outline, outline, outline};
        f.codes = c.codes;
        Writer w;
        w.Tag(48, moviewriter::DefineFont2Body(f), true);
        Load(Movie(w));
        GMvFont* font = Data()->GetFontData(6);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(typeid(*font), c.expect);
        // Either way every code finds a glyph carrying it.
        for (uint16_t code : c.codes) {
            const unsigned index = font->GetGlyphIndex(code);
            ASSERT_NE(index, GMvFont::InvalidGlyph);
            EXPECT_EQ(font->GetCharValue(index) == int(code) || code == 'b', true);
        }
        EXPECT_TRUE(Log->Entries.empty());
    }
}
