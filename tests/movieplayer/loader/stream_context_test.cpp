#include "movieplayer/loader/stream_context.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/movie/movie_writer.h"

namespace {

using StreamContextBytes = std::vector<uint8_t>;

TEST(GMvStreamContext, FieldsOfEveryWidthMatchTheWriter)
{
    std::mt19937 rng(5);
    struct Field {
        int bits;
        uint32_t value;
        int kind;  // 0 unsigned, 1 signed, 2 four bits, 3 aligned 32 bits
    };
    std::vector<Field> fields;
    moviewriter::Writer w;
    for (int i = 0; i < 800; ++i) {
        Field f{int(rng() % 33), uint32_t(rng()), int(rng() % 4)};
        if (f.kind == 2) f.bits = 4;
        if (f.kind == 3) {
            w.U32(f.value);
        } else {
            const uint32_t mask = f.bits == 32 ? ~0u : (1u << f.bits) - 1;
            f.value &= mask;
            if (f.kind == 1 && f.bits > 0 && f.bits < 32 && (f.value >> (f.bits - 1))) f.value |= ~mask;
            w.UB(f.bits, f.value);
        }
        fields.push_back(f);
    }
    const StreamContextBytes data = w.Take();
    GMvStreamContext c(data.data(), unsigned(data.size()));
    for (const Field& f : fields) {
        switch (f.kind) {
            case 0:
                ASSERT_EQ(c.ReadUInt(unsigned(f.bits)), f.value);
                break;
            case 1:
                ASSERT_EQ(c.ReadSInt(unsigned(f.bits)), int32_t(f.value));
                break;
            case 2:
                ASSERT_EQ(c.ReadUInt4(), f.value);
                break;
            default:
                ASSERT_EQ(c.ReadU32(), f.value);
                break;
        }
    }
    EXPECT_EQ(c.CurByteIndex + (c.CurBitIndex ? 1 : 0), data.size());
}

TEST(GMvStreamContext, ReadsZeroBitsPastItsSize)
{
    // The bytes after the block must never be seen.
    const StreamContextBytes data = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    GMvStreamContext c(data.data(), 2);
    EXPECT_EQ(c.ReadUInt(12), 0xFFFu);
    EXPECT_EQ(c.ReadUInt(8), 0xF0u);  // four real bits, four zeros
    EXPECT_EQ(c.CurByteIndex, 2u);
    EXPECT_EQ(c.ReadUInt(32), 0u);
    EXPECT_EQ(c.ReadUInt4(), 0u);
    EXPECT_EQ(c.ReadU32(), 0u);
    EXPECT_EQ(c.CurByteIndex, 2u);
    GRenderer::Cxform cx;
    c.ReadCxformRgba(&cx);
    EXPECT_TRUE(cx.IsIdentity());

    GMvStreamContext partial(data.data(), 3);
    partial.ReadUInt(4);
    EXPECT_EQ(partial.ReadU32(), 0xFFFFu);  // aligned to byte 1; two real bytes
    GMvStreamContext none(nullptr, 100);
    EXPECT_EQ(none.ReadUInt(32), 0u);
}

TEST(GMvStreamContext, RecordsMatchTheWriter)
{
    moviewriter::Matrix m;
    m.hasScale = m.hasRotate = true;
    m.scaleX = 3 << 16;
    m.scaleY = 1 << 15;
    m.rotateSkew0 = -(1 << 16);
    m.rotateSkew1 = 1 << 14;
    m.translateX = -20;
    m.translateY = 4000;
    moviewriter::Cxform cx;
    cx.hasMult = cx.hasAdd = true;
    cx.mult[0] = 64;
    cx.mult[3] = -512;
    cx.add[1] = -7;
    cx.add[3] = 300;
    moviewriter::Writer w;
    w.UB(3, 5);  // records start on a byte boundary
    w.WriteMatrix(m);
    w.WriteCxform(cx, false);
    w.WriteCxform(cx, true);
    const StreamContextBytes data = w.Take();
    GMvStreamContext c(data.data(), unsigned(data.size()));
    EXPECT_EQ(c.ReadUInt(3), 5u);
    GMatrix2D out;
    c.ReadMatrix(&out);
    EXPECT_EQ(out.M[0][0], 3.0f);
    EXPECT_EQ(out.M[1][1], 0.5f);
    EXPECT_EQ(out.M[1][0], -1.0f);
    EXPECT_EQ(out.M[0][1], 0.25f);
    EXPECT_EQ(out.M[0][2], -20.0f);
    EXPECT_EQ(out.M[1][2], 4000.0f);
    GRenderer::Cxform rgb, rgba;
    c.ReadCxformRgb(&rgb);
    c.ReadCxformRgba(&rgba);
    EXPECT_EQ(rgb.M[0][0], 0.25f);
    EXPECT_EQ(rgb.M[1][1], -7.0f);
    EXPECT_EQ(rgb.M[3][0], 1.0f);
    EXPECT_EQ(rgb.M[3][1], 0.0f);
    EXPECT_EQ(rgba.M[3][0], -2.0f);
    EXPECT_EQ(rgba.M[3][1], 300.0f);
    c.Align();
    EXPECT_EQ(c.CurByteIndex, data.size());
}

}  // namespace
