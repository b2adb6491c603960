#include <gtest/gtest.h>

#include <vector>

#include "movieplayer/loader/filter_list.h"
#include "movieplayer/loader/stream_context.h"
#include "tests/movieplayer/loader/stream_fixture.h"
#include "tools/movie/movie_writer.h"

using moviewriter::Writer;

class FilterList : public StreamTestBase {
protected:
    // Reads the list as the body of one tag followed by a marker byte.
    int Read(const std::vector<uint8_t>& list, GMvFilterDesc* descs, unsigned max, uint8_t* marker)
    {
        std::vector<uint8_t> body = list;
        body.push_back(0xA5);
        Writer w;
        w.Tag(26, body, true);
        Stream = Open(StreamKind::Memory, w.Take());
        Stream->OpenTag();
        const int n = GMv_LoadFilters(Stream.get(), descs, max);
        *marker = Stream->GetTagBytesLeft() == 1 ? Stream->ReadU8() : 0;
        return n;
    }
    std::unique_ptr<GMvStream> Stream;
};

TEST_F(FilterList, KeepsShadowBlurAndGlowFieldsAndReadsPastTheRest)
{
    Writer w;
    w.U8(5);
    w.U8(0);  // drop shadow
    w.U32(0x11223344);
    w.U32(0x00040000);
    w.U32(0x00020000);
    w.U32(0x0000C90F);
    w.U32(0x00050000);
    w.U16(0x0180);
    w.U8(0xA0);
    w.U8(3);  // bevel: read past
    w.Raw(std::vector<uint8_t>(27, 0xEE));
    w.U8(4);  // gradient glow of two colours: read past
    w.U8(2);
    w.Raw(std::vector<uint8_t>(2 * 5 + 19, 0xEE));
    w.U8(5);  // 2 x 3 convolution: read past
    w.U8(2);
    w.U8(3);
    w.Raw(std::vector<uint8_t>(8 + 24 + 5, 0xEE));
    w.U8(2);  // glow
    w.U32(0x55667788);
    w.U32(0x00010000);
    w.U32(0x00030000);
    w.U16(0x0200);
    w.U8(0x80);
    GMvFilterDesc d[4];
    uint8_t marker = 0;
    ASSERT_EQ(Read(w.Take(), d, 4, &marker), 2);
    EXPECT_EQ(marker, 0xA5);
    // Colour bytes red 0x44, green 0x33, blue 0x22, alpha 0x11; 4.4 blurs and
    // strength; 0xC90F radians truncate to 449 tenths; 5 pixels are 100 twips.
    EXPECT_EQ(d[0].GetType(), GMvFilterDesc::Filter_DropShadow);
    EXPECT_EQ(d[0].Color, 0x11443322u);
    EXPECT_EQ(d[0].BlurX, 0x40u);
    EXPECT_EQ(d[0].BlurY, 0x20u);
    EXPECT_EQ(d[0].Angle, 449);
    EXPECT_EQ(d[0].Distance, 100);
    EXPECT_EQ(d[0].Strength, 0x18u);
    EXPECT_EQ(d[0].Flags, 0x00u);  // composite source set, one pass
    EXPECT_EQ(d[1].GetType(), GMvFilterDesc::Filter_Glow);
    EXPECT_EQ(d[1].BlurY, 0x30u);
    EXPECT_EQ(d[1].Strength, 0x20u);
    EXPECT_EQ(d[1].Flags, 0x42u);  // composite source clear: hide object
}

TEST_F(FilterList, KeepsAtMostMaxAndStillEndsAfterTheList)
{
    Writer w;
    w.U8(6);
    for (int i = 0; i < 6; ++i) {
        w.U8(1);
        w.U32(uint32_t(i) << 16);
        w.U32(0);
        w.U8(0);
    }
    GMvFilterDesc d[4];
    uint8_t marker = 0;
    ASSERT_EQ(Read(w.Take(), d, 4, &marker), 4);
    EXPECT_EQ(marker, 0xA5);
    EXPECT_EQ(d[3].BlurX, 0x30u);
}

TEST_F(FilterList, RefusesListsThatLeaveTheTag)
{
    const struct {
        const char* name;
        std::vector<uint8_t> list;
    } cases[] = {
        {"empty", {}},
        {"count without filters", {3}},
        {"blur cut short", {1, 1, 0, 0, 0}},
        {"unknown kind", {1, 8}},
        {"gradient of 255 colours", {1, 7, 255, 0, 0}},
        {"convolution of 255 x 255", {1, 5, 255, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GMvFilterDesc d[4];
        // Bytes of a following tag lie behind the list: the reader never moves into them.
        Writer w;
        w.Tag(26, c.list, true);
        w.Tag(26, std::vector<uint8_t>(64, 0x01), true);
        Stream = Open(StreamKind::Memory, w.Take());
        Stream->OpenTag();
        EXPECT_EQ(GMv_LoadFilters(Stream.get(), d, 4), -1);
        EXPECT_LE(Stream->Tell(), Stream->GetTagEndPosition());
        EXPECT_FALSE(Log.Entries.empty());
        Log.Entries.clear();
    }
}

namespace {

// A drop shadow or glow body: colour bytes, 16.16 blurs, angle and distance
// (shadow only), 8.8 strength, flags.
void FilterShadow(Writer& w, uint8_t id, std::vector<uint8_t> rgba, uint32_t blurX, uint32_t blurY, int32_t angle,
                  int32_t distance, uint16_t strength, uint8_t flags)
{
    w.U8(id);
    w.Raw(rgba);
    w.U32(blurX);
    w.U32(blurY);
    if (id != 2) {
        w.U32(uint32_t(angle));
        w.U32(uint32_t(distance));
    }
    w.U16(strength);
    w.U8(flags);
}

void FilterBlur(Writer& w, uint32_t blurX, uint32_t blurY, uint8_t flags)
{
    w.U8(1);
    w.U32(blurX);
    w.U32(blurY);
    w.U8(flags);
}

bool FilterDescEqual(const GMvFilterDesc& a, const GMvFilterDesc& b)
{
    return a.Flags == b.Flags && a.BlurX == b.BlurX && a.BlurY == b.BlurY && a.Strength == b.Strength &&
           a.Angle == b.Angle && a.Distance == b.Distance && a.Color == b.Color;
}

}  // namespace

// Each list goes through both readers: the tag stream and a record in
// memory. They must keep the same descriptions and consume the same bytes.
TEST_F(FilterList, BothReadersConvertTheRecordsAlike)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> list;
        int kept;
        std::vector<GMvFilterDesc> expected;  // checked when not empty
    };
    std::vector<Case> cases;
    {
        Writer w;
        w.U8(1);
        FilterShadow(w, 0, {0x11, 0x22, 0x33, 0x80}, 4 << 16, 4 << 16, 51472, 4 << 16, 0x0100, 0x01);
        cases.push_back({"drop shadow", w.Take(), 1, {{0x40, 0x40, 0x40, 0x10, 450, 80, 0x80112233u}}});
    }
    {
        Writer w;
        w.U8(3);
        FilterShadow(w, 2, {0, 0, 0xFF, 0xFF}, 0, 0, 0, 0, 0x0100, 0x23);
        FilterShadow(w, 2, {0, 0, 0, 0}, 0, 0, 0, 0, 0x0100, 0x63);
        FilterBlur(w, 0, 0, 0x08);
        cases.push_back({"glows and a blur",
                         w.Take(),
                         3,
                         {{0x82, 0, 0, 0x10, 0, 0, 0xFF0000FFu}, {0xA2, 0, 0, 0x10, 0, 0, 0}, {0x01, 0, 0, 0x10, 0, 0, 0}}});
    }
    {
        Writer w;
        w.U8(3);
        FilterBlur(w, 0x00148000, 0xFFFF8000, 0x18);  // 20.5 and -0.5 pixels, three passes
        FilterBlur(w, 0x00010000, 0x000F0000, 0x00);
        FilterBlur(w, 0x0000F000, 0x00108000, 0x10);  // two passes
        cases.push_back({"blur limits",
                         w.Take(),
                         3,
                         {{0x81, 0xF8, 0xF8, 0x10, 0, 0, 0}, {0x01, 0x10, 0xF0, 0x10, 0, 0, 0},
                          {0x81, 0x0F, 0xF8, 0x10, 0, 0, 0}}});
    }
    {
        // Bevel, colour matrix, blur: one kept, 1 + 1 + 27 + 1 + 80 + 1 + 9 bytes.
        Writer w;
        w.U8(3);
        w.U8(3);
        w.Raw(std::vector<uint8_t>(27, 0x77));
        w.U8(6);
        w.Raw(std::vector<uint8_t>(80, 0x77));
        FilterBlur(w, 2 << 16, 2 << 16, 0x08);
        std::vector<uint8_t> list = w.Take();
        EXPECT_EQ(list.size(), 1u + 1 + 27 + 1 + 80 + 1 + 9);
        cases.push_back({"skipped kinds", list, 1, {{0x01, 0x20, 0x20, 0x10, 0, 0, 0}}});
    }
    {
        // A 3 x 3 convolution is 2 + 36 + 13 bytes after its identifier.
        Writer w;
        w.U8(2);
        w.U8(5);
        w.U8(3);
        w.U8(3);
        w.Raw(std::vector<uint8_t>(36 + 13, 0x01));
        FilterBlur(w, 1 << 16, 1 << 16, 0);
        cases.push_back({"convolution", w.Take(), 1, {{0x01, 0x10, 0x10, 0x10, 0, 0, 0}}});
    }
    {
        // Six shadows with the limit 4: four kept, the list still consumed.
        Writer w;
        w.U8(6);
        for (int i = 0; i < 6; ++i) FilterShadow(w, 0, {uint8_t(i), 0, 0, 0}, 0, 0, 0, 0, 0x0100, 0x20);
        cases.push_back({"six shadows", w.Take(), 4, {}});
    }
    {
        // Kinds above 7 read as a drop shadow body and are kept; angles wrap
        // at a full turn; distances beyond 16 bits give the sentinel. The
        // angles come from exact rational arithmetic over the single-precision
        // constants.
        Writer w;
        w.U8(3);
        FilterShadow(w, 9, {1, 2, 3, 4}, 0, 0, -205887, -(1 << 16), 0x0F80, 0x30);
        FilterShadow(w, 0, {0, 0, 0, 0}, 0, 0, 617662, 1700 << 16, 0xFFFF, 0x20);
        FilterShadow(w, 0, {0, 0, 0, 0}, 0, 0, 214761, -(1700 << 16), 0x0000, 0x20);
        cases.push_back({"unknown kind, wraps and limits",
                         w.Take(),
                         3,
                         {{0x09, 0, 0, 0xF8, -1799, -20, 0x04010203u},
                          {0x00, 0, 0, 0xFF, 1799, -32768, 0},
                          {0x00, 0, 0, 0x00, 1877, -32768, 0}}});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GMvFilterDesc fromStream[4], fromRecord[4];
        uint8_t marker = 0;
        ASSERT_EQ(Read(c.list, fromStream, 4, &marker), c.kept);
        EXPECT_EQ(marker, 0xA5);

        std::vector<uint8_t> record = c.list;
        record.push_back(0xA5);
        GMvStreamContext context(record.data(), unsigned(record.size()));
        ASSERT_EQ(GMv_LoadFilters(&context, fromRecord, 4, &Log), c.kept);
        EXPECT_EQ(context.CurByteIndex, c.list.size());
        // Without descriptions the list is only consumed.
        GMvStreamContext counting(record.data(), unsigned(record.size()));
        EXPECT_EQ(GMv_LoadFilters(&counting, nullptr, 4), 0);
        EXPECT_EQ(counting.CurByteIndex, c.list.size());

        for (int i = 0; i < c.kept; ++i) {
            EXPECT_TRUE(FilterDescEqual(fromStream[i], fromRecord[i])) << i;
            if (!c.expected.empty()) {
                const GMvFilterDesc& e = c.expected[size_t(i)];
                const GMvFilterDesc& g = fromStream[i];
                EXPECT_EQ(g.Flags, e.Flags) << i;
                EXPECT_EQ(g.BlurX, e.BlurX) << i;
                EXPECT_EQ(g.BlurY, e.BlurY) << i;
                EXPECT_EQ(g.Strength, e.Strength) << i;
                EXPECT_EQ(g.Angle, e.Angle) << i;
                EXPECT_EQ(g.Distance, e.Distance) << i;
                EXPECT_EQ(g.Color, e.Color) << i;
            }
        }
        if (c.kept == 4) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(fromStream[i].Color & 0xFF0000u, uint32_t(i) << 16);
        }
    }
    EXPECT_TRUE(Log.Entries.empty());
}

// A record in memory cut anywhere: the reader stops at its end, logs, and
// keeps what it finished.
TEST_F(FilterList, RecordReaderStopsAtItsEnd)
{
    Writer w;
    w.U8(3);
    FilterBlur(w, 1 << 16, 1 << 16, 0);
    w.U8(4);  // gradient glow of 200 colours: far more than the record holds
    w.U8(200);
    w.Raw(std::vector<uint8_t>(10, 0));
    FilterBlur(w, 2 << 16, 2 << 16, 0);
    const std::vector<uint8_t> list = w.Take();
    for (size_t cut = 0; cut <= list.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> record(list.begin(), list.begin() + long(cut));
        GMvStreamContext context(record.empty() ? nullptr : record.data(), unsigned(record.size()));
        GMvFilterDesc d[4];
        EXPECT_EQ(GMv_LoadFilters(&context, d, 4, &Log), -1);
        EXPECT_LE(context.CurByteIndex, record.size());
        if (cut >= 1 + 10) {
            EXPECT_EQ(d[0].BlurX, 0x10u);  // the finished blur stays
        }
        EXPECT_FALSE(Log.Entries.empty());
        Log.Entries.clear();
    }
}
