#include <gtest/gtest.h>

#include <vector>

#include "movieplayer/loader/filter_list.h"
#include "tests/movieplayer/loader/stream_fixture.h"
#include "tools/movie_writer.h"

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
    EXPECT_EQ(d[0].FilterKind, GMvFilterDesc::Kind_DropShadow);
    EXPECT_EQ(d[0].Color, 0x11223344u);
    EXPECT_EQ(d[0].BlurX, 0x00040000u);
    EXPECT_EQ(d[0].BlurY, 0x00020000u);
    EXPECT_EQ(d[0].Angle, 0x0000C90Fu);
    EXPECT_EQ(d[0].Distance, 0x00050000u);
    EXPECT_EQ(d[0].Strength, 0x0180u);
    EXPECT_EQ(d[0].Flags, 0xA0u);
    EXPECT_EQ(d[1].FilterKind, GMvFilterDesc::Kind_Glow);
    EXPECT_EQ(d[1].BlurY, 0x00030000u);
    EXPECT_EQ(d[1].Strength, 0x0200u);
    EXPECT_EQ(d[1].Flags, 0x80u);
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
    EXPECT_EQ(d[3].BlurX, 3u << 16);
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
