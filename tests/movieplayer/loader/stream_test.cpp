#include "movieplayer/loader/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/loader/parse_control.h"
#include "movieplayer/loader/stream_fixture.h"
#include "tools/movie/movie_writer.h"

namespace {

using StreamBytes = std::vector<uint8_t>;
using moviewriter::Writer;

// Reads the data as a string of bits, with zeros past its end: the
// reference that the stream's reads are checked against.
struct BitReference {
    const StreamBytes& Data;
    uint64_t BitPos = 0;

    uint32_t Bit()
    {
        const uint64_t byte = BitPos >> 3;
        const uint32_t b = byte < Data.size() ? (Data[byte] >> (7 - (BitPos & 7))) & 1u : 0u;
        ++BitPos;
        return b;
    }
    void Align() { BitPos = (BitPos + 7) & ~uint64_t(7); }
    uint32_t UInt(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    int32_t SInt(int n)
    {
        const uint32_t v = UInt(n);
        if (n <= 0 || n >= 32) return int32_t(v);
        return int32_t(v << (32 - n)) >> (32 - n);
    }
    uint32_t Le(int n)
    {
        Align();
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= UInt(8) << (8 * i);
        return v;
    }
    int64_t Tell() const { return int64_t((BitPos + 7) >> 3); }
};

class StreamTest : public StreamTestBase, public ::testing::WithParamInterface<StreamKind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, StreamTest, ::testing::Values(StreamKind::File, StreamKind::Memory), KindName);

TEST_P(StreamTest, TagHeaders)
{
    struct Case {
        const char* name;
        StreamBytes bytes;
        int code, length, dataOffset;
    };
    const Case cases[] = {
        // 0x003F then a 32-bit length: long form although 256 would not need it
        {"long end tag", {0x3F, 0x00, 0x00, 0x01, 0x00, 0x00}, 0, 256, 6},
        // code 1, 6-bit length 62: short
        {"short 62", {0x7E, 0x00}, 1, 62, 2},
        {"long form below 63", {0x7F, 0x00, 0x05, 0x00, 0x00, 0x00}, 1, 5, 6},
        {"end tag", {0x00, 0x00}, 0, 0, 2},
        {"highest code", {0xC3, 0xFF}, 1023, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open(GetParam(), c.bytes);
        GMvTagInfo info;
        EXPECT_EQ(s->OpenTag(&info), c.code);
        EXPECT_EQ(info.TagType, c.code);
        EXPECT_EQ(info.TagOffset, 0);
        EXPECT_EQ(info.TagLength, c.length);
        EXPECT_EQ(info.TagDataOffset, c.dataOffset);
        EXPECT_EQ(s->Tell(), c.dataOffset);
        EXPECT_EQ(s->GetTagEndPosition(), c.dataOffset + c.length);
    }
    // The writer agrees with the hand-made bytes, and with the form it chooses.
    Writer w;
    w.TagHeader(0, 256, true);
    w.TagHeader(1, 62);
    w.TagHeader(1, 63);
    EXPECT_EQ(w.Take(), StreamBytes({0x3F, 0x00, 0x00, 0x01, 0x00, 0x00, 0x7E, 0x00, 0x7F, 0x00, 0x3F, 0, 0, 0}));
}

TEST_P(StreamTest, BitFieldsAndAlignment)
{
    // 101 then padding; then byte 0xC4; then bits 10000 01111
    auto s = Open(GetParam(), {0xA0, 0xC4, 0x83, 0xC0});
    EXPECT_EQ(s->ReadUInt(0), 0u);
    EXPECT_EQ(s->Tell(), 0);  // nothing consumed
    EXPECT_EQ(s->ReadUInt(3), 5u);
    EXPECT_EQ(s->ReadU8(), 0xC4);  // the rest of the first byte is dropped
    EXPECT_EQ(s->ReadSInt(5), -16);
    EXPECT_EQ(s->ReadSInt(5), 15);
    EXPECT_EQ(s->ReadSInt(-3), 0);
    EXPECT_EQ(s->Tell(), 4);
}

TEST_P(StreamTest, FieldsOfEveryWidthMatchTheWriter)
{
    std::mt19937 rng(7);
    struct Field {
        int bits;
        uint32_t value;
        bool isSigned;
    };
    std::vector<Field> fields;
    Writer w;
    for (int i = 0; i < 600; ++i) {
        const int bits = int(rng() % 33);
        const uint32_t mask = bits == 32 ? ~0u : (1u << bits) - 1;
        Field f{bits, uint32_t(rng()) & mask, (rng() & 1) != 0};
        if (f.isSigned && bits > 0 && bits < 32 && (f.value >> (bits - 1))) f.value |= ~mask;
        w.UB(bits, f.value);
        fields.push_back(f);
    }
    auto s = Open(GetParam(), w.Take());
    for (const Field& f : fields) {
        if (f.isSigned)
            ASSERT_EQ(s->ReadSInt(f.bits), int32_t(f.value)) << f.bits;
        else
            ASSERT_EQ(s->ReadUInt(f.bits), f.value) << f.bits;
    }
}

// Rectangles of every field width, each followed by a few bits that share
// its last byte, over more than a buffer: the rectangle leaves the stream
// exactly where the following bits start, and near the end of the data too.
TEST_P(StreamTest, RectanglesOfEveryWidthLeaveTheBitPosition)
{
    std::mt19937 rng(58);
    struct Item {
        int32_t v[4];
        int tailBits;
        uint32_t tail;
    };
    std::vector<Item> items;
    Writer w;
    for (int i = 0; i < 300; ++i) {
        const int n = int(rng() % 32);
        Item it{};
        for (int32_t& v : it.v) v = n == 0 ? 0 : int32_t(rng() % (1u << n)) - int32_t(1u << (n - 1));
        it.tailBits = int(rng() % 8);
        it.tail = rng() & ((1u << it.tailBits) - 1);
        w.Align();
        w.UB(5, uint32_t(n));
        for (int32_t v : it.v) w.SB(n, v);
        w.UB(it.tailBits, it.tail);
        items.push_back(it);
    }
    auto s = Open(GetParam(), w.Take());
    for (const Item& it : items) {
        GRect<float> r;
        s->ReadRect(&r);
        ASSERT_EQ(r.Left, float(it.v[0]));
        ASSERT_EQ(r.Right, float(it.v[1]));
        ASSERT_EQ(r.Top, float(it.v[2]));
        ASSERT_EQ(r.Bottom, float(it.v[3]));
        ASSERT_EQ(s->ReadUInt(it.tailBits), it.tail);
    }
    // Past the end: an empty rectangle.
    GRect<float> r(1, 1, 1, 1);
    s->ReadRect(&r);
    EXPECT_EQ(r.Left, 0.0f);
    EXPECT_EQ(r.Bottom, 0.0f);
}

TEST_P(StreamTest, Rectangles)
{
    Writer w;
    w.Rect(-20, 5000, 0, 4095);
    w.Rect(0, 0, 0, 0);
    w.Rect(1, -1, 2, -2, 31);
    w.U8(0x5A);
    auto s = Open(GetParam(), w.Take());
    GRect<float> r;
    s->ReadRect(&r);
    EXPECT_EQ(r.Left, -20.0f);
    EXPECT_EQ(r.Right, 5000.0f);
    EXPECT_EQ(r.Top, 0.0f);
    EXPECT_EQ(r.Bottom, 4095.0f);
    s->ReadRect(&r);
    EXPECT_EQ(r.Left, 0.0f);
    EXPECT_EQ(r.Bottom, 0.0f);
    EXPECT_EQ(s->Tell(), 9);  // 5 + 4 x 14 bits, then the empty one in 5 bits
    s->ReadRect(&r);
    EXPECT_EQ(r.Left, 1.0f);
    EXPECT_EQ(r.Right, -1.0f);
    EXPECT_EQ(r.Top, 2.0f);
    EXPECT_EQ(r.Bottom, -2.0f);
    EXPECT_EQ(s->ReadU8(), 0x5A);
}

TEST_P(StreamTest, Matrices)
{
    struct Case {
        const char* name;
        moviewriter::Matrix m;
        int bytes;
    };
    auto scaled = [] {
        moviewriter::Matrix m;
        m.hasScale = true;
        m.scaleX = 2 * 65536 + 32768;  // 2.5
        m.scaleY = -65536 / 4;         // -0.25
        return m;
    };
    auto rotated = [] {
        moviewriter::Matrix m;
        m.hasRotate = true;
        m.rotateSkew0 = 65536;
        m.rotateSkew1 = -65536;
        m.translateX = -1000;
        m.translateY = 77;
        return m;
    };
    auto wide = [] {
        moviewriter::Matrix m;
        m.hasScale = m.hasRotate = true;
        m.scaleX = 1;
        m.scaleY = -1;
        m.rotateSkew0 = 3;
        m.rotateSkew1 = 4;
        m.scaleBits = m.rotateBits = m.translateBits = 31;
        m.translateX = -(1 << 29);
        m.translateY = (1 << 29) + 1;
        return m;
    };
    const Case cases[] = {
        // no scale, no rotate, translate width 0: 7 bits, one byte
        {"identity", moviewriter::Matrix{}, 1},
        {"scale", scaled(), 0},
        {"rotate and translate", rotated(), 0},
        {"full width", wide(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.WriteMatrix(c.m);
        const size_t size = w.Size();
        if (c.bytes) {
            EXPECT_EQ(size, size_t(c.bytes));
        }
        w.U8(0xEE);
        auto s = Open(GetParam(), w.Take());
        GMatrix2D m(9, 9, 9, 9, 9, 9);
        s->ReadMatrix(&m);
        const double k = 1.0 / 65536;
        EXPECT_EQ(m.M[0][0], c.m.hasScale ? float(c.m.scaleX * k) : 1.0f);
        EXPECT_EQ(m.M[1][1], c.m.hasScale ? float(c.m.scaleY * k) : 1.0f);
        EXPECT_EQ(m.M[1][0], c.m.hasRotate ? float(c.m.rotateSkew0 * k) : 0.0f);
        EXPECT_EQ(m.M[0][1], c.m.hasRotate ? float(c.m.rotateSkew1 * k) : 0.0f);
        EXPECT_EQ(m.M[0][2], float(c.m.translateX));
        EXPECT_EQ(m.M[1][2], float(c.m.translateY));
        EXPECT_EQ(s->Tell(), int(size));
        EXPECT_EQ(s->ReadU8(), 0xEE);
    }
}

TEST_P(StreamTest, ColourTransforms)
{
    struct Case {
        const char* name;
        moviewriter::Cxform c;
        bool alpha;
    };
    moviewriter::Cxform addsOnly;
    addsOnly.hasAdd = true;
    addsOnly.add[0] = -255;
    addsOnly.add[1] = 17;
    addsOnly.add[2] = 255;
    addsOnly.add[3] = 99;  // not written without alpha
    moviewriter::Cxform both;
    both.hasMult = both.hasAdd = true;
    both.mult[0] = 128;
    both.mult[1] = -256;
    both.mult[2] = 512;
    both.mult[3] = 0;
    both.add[0] = 1;
    both.add[1] = -2;
    both.add[2] = 3;
    both.add[3] = -128;
    moviewriter::Cxform none;
    const Case cases[] = {
        {"rgb adds only", addsOnly, false}, {"rgba adds only", addsOnly, true}, {"rgb both", both, false},
        {"rgba both", both, true},          {"rgba none", none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.WriteCxform(c.c, c.alpha);
        const size_t size = w.Size();
        w.U8(0xEE);
        auto s = Open(GetParam(), w.Take());
        GRenderer::Cxform cx;
        cx.M[0][0] = 7;
        if (c.alpha)
            s->ReadCxformRgba(&cx);
        else
            s->ReadCxformRgb(&cx);
        const int channels = c.alpha ? 4 : 3;
        for (int i = 0; i < 4; ++i) {
            const bool written = i < channels;
            EXPECT_EQ(cx.M[i][0], written && c.c.hasMult ? float(c.c.mult[i] / 256.0) : 1.0f) << i;
            EXPECT_EQ(cx.M[i][1], written && c.c.hasAdd ? float(c.c.add[i]) : 0.0f) << i;
        }
        EXPECT_EQ(s->Tell(), int(size));
        EXPECT_EQ(s->ReadU8(), 0xEE);
    }
}

TEST_P(StreamTest, ColoursAndIntegers)
{
    Writer w;
    w.Rgb(1, 2, 3);
    w.Rgba(4, 5, 6, 7);
    w.U16(0xBEEF);
    w.U32(0xDEADBEEF);
    w.U8(0x80);
    auto s = Open(GetParam(), w.Take());
    GColor c;
    s->ReadRgb(&c);
    EXPECT_EQ(c.Raw, 0xFF010203u);
    s->ReadRgba(&c);
    EXPECT_EQ(c.Raw, 0x07040506u);
    EXPECT_EQ(s->ReadS16(), int16_t(0xBEEF));
    EXPECT_EQ(s->ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(s->ReadS8(), -128);
}

TEST_P(StreamTest, Strings)
{
    const std::string longer(700, 'x');  // past the local chunk and the 512-byte buffer
    Writer w;
    w.String("frame");
    w.String("");
    w.String(longer);
    w.StringWithLength("label");
    w.StringWithLength("");
    w.String("heap");
    w.StringWithLength("copy");
    w.StringWithLength("");
    w.U8('z');  // unterminated: the zeros past the end end it
    auto s = Open(GetParam(), w.Take());
    GString str;
    EXPECT_TRUE(s->ReadString(&str));
    EXPECT_STREQ(str.ToCStr(), "frame");
    EXPECT_TRUE(s->ReadString(&str));
    EXPECT_STREQ(str.ToCStr(), "");
    EXPECT_TRUE(s->ReadString(&str));
    EXPECT_EQ(std::string(str.ToCStr()), longer);
    EXPECT_TRUE(s->ReadStringWithLength(&str));
    EXPECT_STREQ(str.ToCStr(), "label");
    EXPECT_FALSE(s->ReadStringWithLength(&str));
    EXPECT_STREQ(str.ToCStr(), "");
    char* p = s->ReadString(Global);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "heap");
    GMemoryHeap::Free(p);
    p = s->ReadStringWithLength(Global);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "copy");
    GMemoryHeap::Free(p);
    EXPECT_EQ(s->ReadStringWithLength(Global), nullptr);
    EXPECT_TRUE(s->ReadString(&str));
    EXPECT_STREQ(str.ToCStr(), "z");
}

TEST_P(StreamTest, ReadToBufferZeroFillsWhatTheDataLacks)
{
    auto s = Open(GetParam(), {1, 2, 3, 4, 5, 6});
    s->ReadU16();
    uint8_t out[10];
    memset(out, 0xCC, sizeof out);
    EXPECT_EQ(s->ReadToBuffer(out, 10), 4u);
    const uint8_t want[10] = {3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(out, want, 10), 0);
    EXPECT_EQ(s->Tell(), 6);
    memset(out, 0xCC, sizeof out);
    EXPECT_EQ(s->ReadToBuffer(out, 3), 0u);
    EXPECT_EQ(memcmp(out, want + 4, 3), 0);
}

TEST_P(StreamTest, ReadingPastTheEndGivesZerosAndMovesOn)
{
    auto s = Open(GetParam(), {0x11, 0x22, 0x33});
    s->ReadU16();
    // one real byte, then zeros, never stale bytes
    EXPECT_EQ(s->ReadU32(), 0x33u);
    EXPECT_EQ(s->Tell(), 6);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(s->ReadU8(), 0);
    EXPECT_EQ(s->Tell(), 2006);
    EXPECT_EQ(s->ReadUInt(32), 0u);
    // and the start is still there
    s->SetPosition(1);
    EXPECT_EQ(s->ReadU16(), 0x3322u);
}

TEST_P(StreamTest, HalfReadTagClosesAtItsEnd)
{
    Writer w;
    w.Tag(9, {1, 2, 3, 4, 5, 6, 7});
    w.Tag(12, {8, 9});
    w.Tag(0, {});
    auto s = Open(GetParam(), w.Take());
    GMvTagInfo info;
    EXPECT_EQ(s->OpenTag(&info), 9);
    s->ReadUInt(3);
    s->ReadU16();
    s->CloseTag();
    EXPECT_EQ(s->Tell(), 9);
    EXPECT_EQ(s->GetTagEndPosition(), 0);
    // a reader that read too far is moved back
    EXPECT_EQ(s->OpenTag(&info), 12);
    s->ReadU32();
    s->CloseTag();
    EXPECT_EQ(s->OpenTag(&info), 0);
    EXPECT_EQ(info.TagOffset, 13);
    s->CloseTag();
}

TEST_P(StreamTest, NestingIsLimitedToTwoTags)
{
    // sprite(39) { sprite(39) { shape(2), end }, show-frame, end }, show-frame
    Writer inner;
    inner.U16(2);
    inner.Tag(2, {0xAA, 0xBB});
    inner.Tag(0, {});
    Writer nested;
    nested.U16(1);
    nested.Tag(39, inner.Take());
    nested.Tag(1, {});
    nested.Tag(0, {});
    Writer outer;
    outer.Tag(39, nested.Take());
    outer.Tag(1, {});
    auto s = Open(GetParam(), outer.Take());
    GMvTagInfo info;
    ASSERT_EQ(s->OpenTag(&info), 39);
    const int outerEnd = s->GetTagEndPosition();
    EXPECT_EQ(s->ReadU16(), 1);
    ASSERT_EQ(s->OpenTag(&info), 39);
    const int nestedEnd = s->GetTagEndPosition();
    EXPECT_EQ(s->ReadU16(), 2);
    EXPECT_EQ(s->GetTagDepth(), 2);
    // A third level is refused: skipped, reported as an end tag, logged.
    EXPECT_EQ(s->OpenTag(&info), 0);
    EXPECT_EQ(info.TagType, 0);
    EXPECT_EQ(info.TagLength, 0);
    EXPECT_EQ(s->Tell(), info.TagOffset + 4);
    ASSERT_EQ(Log.Entries.size(), 1u);
    EXPECT_EQ(Log.Entries[0].Type, GMvLogConstants::Log_Error);
    EXPECT_NE(Log.Entries[0].Text.find("nested more than 2 deep"), std::string::npos);
    EXPECT_EQ(s->GetTagDepth(), 2);
    EXPECT_EQ(s->GetTagEndPosition(), nestedEnd);
    // Its close drops only the refusal; the stream stays past the skipped tag.
    const int skippedTo = s->Tell();
    s->CloseTag();
    EXPECT_EQ(s->Tell(), skippedTo);
    EXPECT_EQ(s->GetTagDepth(), 2);
    s->CloseTag();
    EXPECT_EQ(s->Tell(), nestedEnd);
    EXPECT_EQ(s->GetTagDepth(), 1);
    EXPECT_EQ(s->OpenTag(&info), 1);
    s->CloseTag();
    EXPECT_EQ(s->OpenTag(&info), 0);
    s->CloseTag();
    s->CloseTag();
    EXPECT_EQ(s->Tell(), outerEnd);
    EXPECT_EQ(s->GetTagDepth(), 0);
    // Closing with nothing open does nothing.
    s->CloseTag();
    EXPECT_EQ(s->Tell(), outerEnd);
    EXPECT_EQ(s->OpenTag(), 1);
    EXPECT_EQ(Log.Entries.size(), 1u);
}

TEST_P(StreamTest, TagLongerThanTheDataEndsTheWalk)
{
    // A length far past the end: closing it lands beyond the data, where
    // zeros read as end tags; a walk bounded by position always finishes.
    Writer w;
    w.TagHeader(26, 0x7FFFFFF0u);
    w.U8(1);
    auto s = Open(GetParam(), w.Take());
    GMvTagInfo info;
    EXPECT_EQ(s->OpenTag(&info), 26);
    EXPECT_EQ(info.TagLength, 0x7FFFFFF0);
    s->CloseTag();
    EXPECT_EQ(s->OpenTag(&info), 0);
    s->CloseTag();
    // The largest length does not overflow the positions.
    auto t = Open(GetParam(), {0xBF, 0x06, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(t->OpenTag(&info), 26);
    EXPECT_EQ(info.TagLength, INT32_MAX);
    EXPECT_EQ(t->GetTagEndPosition(), INT32_MAX);
    // Closing it reaches the largest position, where positions stop growing.
    t->CloseTag();
    EXPECT_EQ(t->Tell(), INT32_MAX);
    EXPECT_EQ(t->OpenTag(&info), 0);
    EXPECT_EQ(info.TagOffset, INT32_MAX);
    EXPECT_EQ(info.TagDataOffset, INT32_MAX);
    t->CloseTag();
    EXPECT_EQ(t->ReadU32(), 0u);
}

TEST_P(StreamTest, VerboseSwitchesComeFromTheParseControl)
{
    GMvParseControl control(GMvParseControl::Parse_Verbose | GMvParseControl::Parse_VerboseMorphShape);
    auto s = Open(GetParam(), {0, 0}, &control);
    EXPECT_TRUE(s->IsVerboseParse());
    EXPECT_FALSE(s->IsVerboseParseAction());
    EXPECT_FALSE(s->IsVerboseParseShape());
    EXPECT_TRUE(s->IsVerboseParseMorphShape());
    // the parse channels print nothing
    EXPECT_EQ(s->OpenTag(), 0);
    EXPECT_TRUE(Log.Entries.empty());
    auto quiet = Open(GetParam(), {0, 0});
    EXPECT_FALSE(quiet->IsVerboseParse());
    quiet->LogWarning("%s", "w");
    EXPECT_TRUE(Log.Has(GMvLogConstants::Log_Warning, "w"));
}

// Random scripts of reads and moves over random data, compared step by step
// with the bit-string reference; past the end both read zeros.
TEST_P(StreamTest, RandomScriptsMatchTheReference)
{
    std::mt19937 rng(GetParam() == StreamKind::File ? 11 : 12);
    for (int round = 0; round < 40; ++round) {
        StreamBytes data(rng() % 1500);
        for (auto& b : data) b = uint8_t(rng());
        auto s = Open(GetParam(), data);
        BitReference ref{data};
        for (int step = 0; step < 400; ++step) {
            const unsigned op = rng() % 10;
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << op);
            switch (op) {
                case 0:
                case 1: {
                    const int n = int(rng() % 33);
                    ASSERT_EQ(s->ReadUInt(n), ref.UInt(n));
                    break;
                }
                case 2: {
                    const int n = int(rng() % 33);
                    ASSERT_EQ(s->ReadSInt(n), ref.SInt(n));
                    break;
                }
                case 3:
                    ASSERT_EQ(s->ReadU8(), ref.Le(1));
                    break;
                case 4:
                    ASSERT_EQ(s->ReadU16(), ref.Le(2));
                    break;
                case 5:
                    ASSERT_EQ(s->ReadU32(), ref.Le(4));
                    break;
                case 6: {
                    const int at = int(rng() % (data.size() + 700));
                    s->SetPosition(at);
                    ref.BitPos = uint64_t(at) * 8;
                    break;
                }
                case 7: {
                    ref.Align();
                    const unsigned want = rng() % 700;
                    StreamBytes out(want + 1, 0xCC);
                    const unsigned got = s->ReadToBuffer(out.data(), want);
                    const int64_t left = std::max<int64_t>(int64_t(data.size()) - ref.Tell(), 0);
                    ASSERT_EQ(got, unsigned(std::min<int64_t>(left, want)));
                    for (unsigned i = 0; i < want; ++i)
                        ASSERT_EQ(out[i], i < got ? data[size_t(ref.Tell()) + i] : 0) << i;
                    ASSERT_EQ(out[want], 0xCC);
                    ref.BitPos += uint64_t(got) * 8;
                    break;
                }
                case 8: {
                    GRect<float> r;
                    s->ReadRect(&r);
                    ref.Align();
                    const int n = int(ref.UInt(5));
                    ASSERT_EQ(r.Left, float(ref.SInt(n)));
                    ASSERT_EQ(r.Right, float(ref.SInt(n)));
                    ASSERT_EQ(r.Top, float(ref.SInt(n)));
                    ASSERT_EQ(r.Bottom, float(ref.SInt(n)));
                    break;
                }
                default:
                    s->Align();
                    ref.Align();
                    break;
            }
            ASSERT_EQ(s->Tell(), ref.Tell());
        }
    }
}

// What only a file stream does: bulk reads bypass the buffer, moves outside
// the buffer seek, and a failed seek leaves the stream where it was.
class FileStreamTest : public StreamTestBase {};

TEST_F(FileStreamTest, SeeksOnlyOutsideTheBuffer)
{
    StreamBytes data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    auto s = Open(StreamKind::File, data);
    EXPECT_EQ(s->ReadU8(), data[0]);
    EXPECT_EQ(File->Reads, 1);  // one 512-byte chunk
    const int seeks = File->Seeks;
    s->SetPosition(300);
    EXPECT_EQ(File->Seeks, seeks);
    EXPECT_EQ(s->ReadU8(), data[300]);
    s->SetPosition(2000);
    EXPECT_EQ(File->Seeks, seeks + 1);
    EXPECT_EQ(s->ReadU8(), data[2000]);
    // a value straddling the end of the buffer
    s->SetPosition(2000 + 510);
    EXPECT_EQ(s->ReadU32(), uint32_t(data[2510]) | uint32_t(data[2511]) << 8 | uint32_t(data[2512]) << 16 |
                                uint32_t(data[2513]) << 24);
    // bulk bytes come straight from the file
    s->SetPosition(100);
    const int reads = File->Reads;
    StreamBytes out(2000);
    EXPECT_EQ(s->ReadToBuffer(out.data(), 2000), 2000u);
    EXPECT_EQ(File->Reads, reads + 1);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 100));
    EXPECT_EQ(s->Tell(), 2100);

    File->FailSeeks = true;
    s->SetPosition(10);
    EXPECT_EQ(s->Tell(), 2100);
    EXPECT_EQ(s->ReadU8(), data[2100]);
}

TEST_F(FileStreamTest, MovedFileIsSeekedOnClose)
{
    StreamBytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    Writer w;
    w.Tag(21, data);
    w.Tag(1, {});
    auto s = Open(StreamKind::File, w.Take());
    GMvTagInfo info;
    ASSERT_EQ(s->OpenTag(&info), 21);
    s->ReadU16();
    // hand the file to another reader, which moves it
    s->SyncFileStream();
    EXPECT_EQ(File->Pos, 8);
    File->Pos = 700;
    s->SetFileMoved();
    s->CloseTag();
    EXPECT_EQ(s->Tell(), 1006);
    EXPECT_EQ(s->OpenTag(), 1);
}

TEST_F(FileStreamTest, StartsAtTheFilePosition)
{
    StreamBytes data = {9, 9, 9, 0x34, 0x12};
    File = new SeekFailFile(data);
    File->Pos = 3;
    GMvStream s(File, Global, &Log, nullptr);
    File->Release();
    EXPECT_EQ(s.Tell(), 3);
    EXPECT_EQ(s.ReadU16(), 0x1234);
    EXPECT_STREQ(s.GetFileName(), "mem");
    s.ShutDown();
    EXPECT_EQ(s.GetUnderlyingFile(), nullptr);
    EXPECT_STREQ(s.GetFileName(), "");
}

class MemoryStreamTest : public StreamTestBase {};

TEST_F(MemoryStreamTest, BlockIsReadInPlaceAndNeverWritten)
{
    const StreamBytes original = {0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56};
    auto s = Open(StreamKind::Memory, original);
    s->ReadU32();
    // two bytes left: they and two zeros
    EXPECT_EQ(s->ReadU32(), 0x5634u);
    EXPECT_EQ(Block, original);
    s->SetPosition(2);
    EXPECT_EQ(s->ReadU16(), 0x12EFu);
    s->SetPosition(6);
    EXPECT_EQ(s->ReadU8(), 0);
    s->SetPosition(-1);
    EXPECT_EQ(s->Tell(), 7);
    GMvStream empty(nullptr, 100, Global, nullptr, nullptr);
    EXPECT_EQ(empty.ReadU32(), 0u);
    EXPECT_EQ(empty.Tell(), 4);
    EXPECT_STREQ(empty.GetFileName(), "");
}

}  // namespace
