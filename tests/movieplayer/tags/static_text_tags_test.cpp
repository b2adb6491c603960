#include <initializer_list>
#include <string>
#include <vector>

#include "movieplayer/loader/static_text_def.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "tools/movie/movie_text_writer.h"

using moviewriter::Writer;

class StaticTextTags : public TagLoadTest {
protected:
    GMvStaticTextCharacterDef* Text(uint32_t id) const
    {
        GMvResource* r = Resource(id);
        return r ? dynamic_cast<GMvStaticTextCharacterDef*>(r) : nullptr;
    }
    // One tag of the given code and body in a fresh movie.
    GMvStaticTextCharacterDef* LoadBody(int code, const std::vector<uint8_t>& body, uint32_t id = 5)
    {
        Log->Entries.clear();
        Writer w;
        w.Tag(code, body);
        Load(Movie(w));
        return Text(id);
    }
};

namespace {

// Bits most significant first, then whole bytes; kept apart from the movie
// writer so that the byte-exact cases do not share its encoder.
class StaticTextBitWriter {
public:
    StaticTextBitWriter& Bits(int count, uint32_t value)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> used_);
            used_ = (used_ + 1) & 7;
        }
        return *this;
    }
    StaticTextBitWriter& Bytes(std::initializer_list<uint8_t> b)
    {
        used_ = 0;
        bytes_.insert(bytes_.end(), b);
        return *this;
    }
    std::vector<uint8_t> Take() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// Id 5, an empty rectangle, an identity matrix (three zero flags), then the
// bit widths and records given.
StaticTextBitWriter StaticTextHeader(uint8_t glyphBits, uint8_t advanceBits)
{
    StaticTextBitWriter w;
    w.Bytes({5, 0, 0x00, 0x00}).Bytes({glyphBits, advanceBits});
    return w;
}

moviewriter::TextGlyph StaticGlyph(uint32_t index, int32_t advance) { return moviewriter::TextGlyph{index, advance}; }

}  // namespace

TEST_F(StaticTextTags, ByteExactRecordsGiveTheirRuns)
{
    // Two records: the first sets font 9 (undefined), colour, x -20, y 300 and
    // height 40000; the second only a colour and starts where the first ended.
    // Glyphs: 6-bit index, 8-bit advance: (3, 100), (63, -30); then (1, 7).
    auto body = [](int code) {
        const bool rgba = code != 11;
        StaticTextBitWriter w = StaticTextHeader(6, 8);
        w.Bytes({0x8F, 9, 0, 0x10, 0x20, 0x30});
        if (rgba) w.Bytes({0x80});
        w.Bytes({0xEC, 0xFF, 0x2C, 0x01, 0x40, 0x9C}).Bytes({2});
        w.Bits(6, 3).Bits(8, 100).Bits(6, 63).Bits(8, uint32_t(-30) & 0xFF);
        w.Bytes({0x84, 1, 2, 3});
        if (rgba) w.Bytes({4});
        w.Bytes({1}).Bits(6, 1).Bits(8, 7).Bytes({0});
        return w.Take();
    };
    for (int code : {11, 33}) {
        SCOPED_TRACE(code);
        const std::vector<uint8_t> b = body(code);
        GMvStaticTextCharacterDef* def = LoadBody(code, b);
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(Log->Entries.empty());
        EXPECT_EQ(def->GetResourceTypeCode(), 0x8200u);
        ASSERT_EQ(def->Records.GetSize(), 2u);
        const GMvStaticTextRecord* r0 = def->Records.Get(0);
        const GMvStaticTextRecord* r1 = def->Records.Get(1);
        EXPECT_EQ(r0->FontId, 9);
        EXPECT_EQ(r0->Color.Raw, code == 11 ? 0xFF102030u : 0x80102030u);
        EXPECT_EQ(r0->OffsetX, -20.0f);
        EXPECT_EQ(r0->OffsetY, 300.0f);
        EXPECT_EQ(r0->TextHeight, 40000.0f);
        ASSERT_EQ(r0->Glyphs.size(), 2u);
        EXPECT_EQ(r0->Glyphs[0].Index, 3u);
        EXPECT_EQ(r0->Glyphs[0].Advance, 100.0f);
        EXPECT_EQ(r0->Glyphs[1].Index, 63u);
        EXPECT_EQ(r0->Glyphs[1].Advance, -30.0f);
        EXPECT_EQ(r0->GetCumulativeAdvance(), 70.0f);
        // The style carries over: font, height and y; x continues.
        EXPECT_EQ(r1->FontId, 9);
        EXPECT_EQ(r1->TextHeight, 40000.0f);
        EXPECT_EQ(r1->OffsetX, 50.0f);
        EXPECT_EQ(r1->OffsetY, 300.0f);
        EXPECT_EQ(r1->Color.Raw, code == 11 ? 0xFF010203u : 0x04010203u);
        ASSERT_EQ(r1->Glyphs.size(), 1u);
        EXPECT_EQ(r1->Glyphs[0].Index, 1u);
    }
}

TEST_F(StaticTextTags, EndBytesAndGlyphCounts)
{
    // A first record byte of 0: no records. A style then a count of 0: the
    // list ends there too.
    GMvStaticTextCharacterDef* def = LoadBody(11, StaticTextHeader(1, 1).Bytes({0}).Take());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Records.GetSize(), 0u);
    def = LoadBody(11, StaticTextHeader(1, 1).Bytes({0x81, 10, 0, 0}).Take());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Records.GetSize(), 0u);

    // 255 glyphs fit a count byte; 256 take two records.
    for (unsigned n : {255u, 256u}) {
        SCOPED_TRACE(n);
        moviewriter::StaticText t;
        t.id = 5;
        t.xMax = 1000;
        t.yMax = 200;
        moviewriter::TextRun run;
        for (unsigned i = 0; i < std::min(n, 255u); ++i) run.glyphs.push_back(StaticGlyph(i, 20));
        t.runs.push_back(run);
        if (n > 255) {
            moviewriter::TextRun more;
            for (unsigned i = 255; i < n; ++i) more.glyphs.push_back(StaticGlyph(i, 20));
            t.runs.push_back(more);
        }
        def = LoadBody(33, moviewriter::DefineTextBody(33, t));
        ASSERT_NE(def, nullptr);
        ASSERT_EQ(def->Records.GetSize(), n > 255 ? 2u : 1u);
        EXPECT_EQ(def->Records.Get(0)->Glyphs.size(), 255u);
        EXPECT_EQ(def->Records.Get(0)->Glyphs[254].Index, 254u);
        EXPECT_EQ(def->TextRect.Right, 1000.0f);
        if (n > 255) {
            EXPECT_EQ(def->Records.Get(1)->OffsetX, 255.0f * 20.0f);
        }
    }
}

TEST_F(StaticTextTags, WriterRoundTripsTheMatrixBoundsAndWideFields)
{
    moviewriter::StaticText t;
    t.id = 7;
    t.xMin = -100;
    t.xMax = 4000;
    t.yMin = -300;
    t.yMax = 500;
    t.matrix.hasScale = true;
    t.matrix.scaleX = 2 * 65536;
    t.matrix.scaleY = 65536 / 2;
    t.matrix.translateX = 40;
    t.matrix.translateY = -60;
    moviewriter::TextRun run;
    run.fontId = 2;
    run.height = 5120;
    run.color = std::array<uint8_t, 4>{1, 2, 3, 4};
    run.x = int16_t(-32768);
    run.y = int16_t(32767);
    // Full 32-bit fields.
    run.glyphs = {StaticGlyph(0xFFFFFFFFu, -2147483647 - 1), StaticGlyph(0x12345678u, 2147483647)};
    t.runs.push_back(run);
    t.glyphBits = 32;
    t.advanceBits = 32;
    GMvStaticTextCharacterDef* def = LoadBody(33, moviewriter::DefineTextBody(33, t), 7);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(Log->Entries.empty());
    EXPECT_EQ(def->TextRect.Left, -100.0f);
    EXPECT_EQ(def->TextRect.Bottom, 500.0f);
    EXPECT_EQ(def->TextMatrix.M[0][0], 2.0f);
    EXPECT_EQ(def->TextMatrix.M[1][1], 0.5f);
    EXPECT_EQ(def->TextMatrix.M[0][2], 40.0f);
    EXPECT_EQ(def->TextMatrix.M[1][2], -60.0f);
    const GMvStaticTextRecord* r = def->Records.Get(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->OffsetX, -32768.0f);
    EXPECT_EQ(r->OffsetY, 32767.0f);
    EXPECT_EQ(r->TextHeight, 5120.0f);
    ASSERT_EQ(r->Glyphs.size(), 2u);
    EXPECT_EQ(r->Glyphs[0].Index, 0xFFFFFFFFu);
    EXPECT_EQ(r->Glyphs[0].Advance, -2147483648.0f);
    EXPECT_EQ(r->Glyphs[1].Index, 0x12345678u);
}

TEST_F(StaticTextTags, BadTagsAreAbandonedWithOneLine)
{
    const std::vector<uint8_t> good = StaticTextHeader(4, 4).Bytes({0x81, 1}).Bits(4, 2).Bits(4, 3).Bytes({0}).Take();
    ASSERT_NE(LoadBody(11, good), nullptr);
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        const char* text;
    };
    std::vector<Case> cases = {
        {"glyph bits 33", StaticTextHeader(33, 4).Bytes({0}).Take(), "above 32"},
        {"advance bits 40", StaticTextHeader(4, 40).Bytes({0}).Take(), "above 32"},
        {"no end byte", std::vector<uint8_t>(good.begin(), good.end() - 1), "cut short"},
        {"glyphs past the end", StaticTextHeader(4, 4).Bytes({0x81, 9}).Bits(4, 2).Bits(4, 3).Take(), "cut short"},
        {"style past the end", StaticTextHeader(4, 4).Bytes({0x8F, 1}).Take(), "cut short"},
        {"matrix past the end", StaticTextBitWriter().Bytes({5, 0, 0x00, 0xFF}).Take(), "cut short"},
        {"id only", {5, 0}, "cut short"},
        {"half an id", {5}, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadBody(11, c.body), nullptr);
        ASSERT_EQ(Log->Entries.size(), 1u);
        EXPECT_NE(Log->Entries[0].Text.find(c.text), std::string::npos) << Log->Entries[0].Text;
    }
}

TEST_F(StaticTextTags, InsideASpriteTheTagIsReadButNotDefined)
{
    moviewriter::StaticText t;
    t.id = 5;
    moviewriter::TextRun run;
    run.glyphs = {StaticGlyph(1, 10)};
    t.runs.push_back(run);
    Writer nested;
    moviewriter::DefineText(nested, t);
    // A tag after it inside the sprite still reads in step.
    moviewriter::StaticText u = t;
    u.id = 6;
    moviewriter::DefineText(nested, u);
    Writer w;
    Sprite(w, 3, 1, nested);
    Load(Movie(w));
    EXPECT_EQ(Text(5), nullptr);
    EXPECT_EQ(Text(6), nullptr);
    EXPECT_TRUE(Log->Entries.empty());
}
