#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "foundation/binary_stream.h"
#include "foundation/colour.h"
#include "foundation/maths.h"
#include "streams_log_capture.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Written(const BinaryWriter& w)
{
    return Bytes(w.GetData(), w.GetData() + w.GetDataSize());
}

// The 7-bit groups, low group first, as an independent reference.
Bytes Reference7Bit(uint32_t v)
{
    Bytes out;
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        out.push_back(v ? (b | 0x80) : b);
    } while (v);
    return out;
}

TEST(BinaryStream, SevenBitIntegersMatchTheKnownVectorsAndReadBack)
{
    struct Case {
        int value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {INT32_MIN, {0x80, 0x80, 0x80, 0x80, 0x08}},
        {INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
    };
    for (const Case& c : cases) {
        BinaryWriter w;
        w.Write7BitEncodedInt(c.value);
        EXPECT_EQ(Written(w), c.bytes) << c.value;
        EXPECT_EQ(Written(w), Reference7Bit(uint32_t(c.value))) << c.value;
        BinaryReaderChecked r(c.bytes);
        EXPECT_EQ(r.Read7BitEncodedInt(), c.value);
        EXPECT_FALSE(r.mFailed);
        EXPECT_EQ(r.BytesLeft(), 0u);
    }
    // A sweep over the group boundaries against the reference.
    for (int shift = 0; shift < 32; ++shift) {
        for (uint32_t v : {(1u << shift) - 1, 1u << shift, (1u << shift) + 1}) {
            BinaryWriter w;
            w.Write7BitEncodedInt(int(v));
            ASSERT_EQ(Written(w), Reference7Bit(v));
            const Bytes bytes = Written(w);
            BinaryReaderNormal r(bytes);
            EXPECT_EQ(uint32_t(r.ReadPackedUInt32()), v);
        }
    }
}

TEST(BinaryStream, OverlongSevenBitIntegerIsRefused)
{
    Bytes five = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    for (bool checked : {true, false}) {
        std::unique_ptr<BinaryReader> r;
        if (checked)
            r = std::make_unique<BinaryReaderChecked>(five);
        else
            r = std::make_unique<BinaryReaderNormal>(five);
        EXPECT_EQ(r->Read7BitEncodedInt(), 0);
        EXPECT_EQ(r->Offset(), 5u);  // exactly five bytes, never a sixth
        EXPECT_TRUE(r->mFailed);
    }
    // The fifth byte's bits above bit 3 fall off.
    Bytes high = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    BinaryReaderChecked r(high);
    EXPECT_EQ(r.Read7BitEncodedInt(), -1);
    EXPECT_FALSE(r.mFailed);
    // A length cut short by the end of the block fails the checked reader.
    Bytes cut = {0x80, 0x80};
    BinaryReaderChecked c(cut);
    EXPECT_EQ(c.Read7BitEncodedInt(), 0);
    EXPECT_TRUE(c.mFailed);
}

TEST(BinaryStream, NumbersAreLittleEndianWithIeeeBytePatterns)
{
    BinaryWriter w;
    w.Write(uint8_t(0xAB));
    w.Write(int16_t(-2));
    w.Write(uint16_t(0x1234));
    w.Write(int32_t(-123456789));
    w.Write(uint32_t(0xDEADBEEF));
    w.Write(int64_t(-2));
    w.Write(uint64_t(0x0102030405060708ull));
    w.Write(1.0f);
    w.Write(-2.5f);
    w.Write(1.0);
    w.Write(true);
    w.Write(false);
    w.Write(L'\x1F600');
    const Bytes expected = {
        0xAB,                                            // byte
        0xFE, 0xFF,                                      // int16 -2
        0x34, 0x12,                                      // uint16
        0xEB, 0x32, 0xA4, 0xF8,                          // int32 -123456789
        0xEF, 0xBE, 0xAD, 0xDE,                          // uint32
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // int64 -2
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // uint64
        0x00, 0x00, 0x80, 0x3F,                          // 1.0f
        0x00, 0x00, 0x20, 0xC0,                          // -2.5f
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
        0x01, 0x00,                                      // bools
        0x00, 0xF6, 0x01, 0x00,                          // wide character, 4 bytes
    };
    ASSERT_EQ(Written(w), expected);

    BinaryReaderNormal r(expected);
    EXPECT_EQ(r.ReadByte(), 0xAB);
    EXPECT_EQ(r.ReadInt16(), -2);
    EXPECT_EQ(r.ReadUInt16(), 0x1234);
    EXPECT_EQ(r.ReadInt32(), -123456789);
    EXPECT_EQ(r.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadInt64(), -2);
    EXPECT_EQ(r.ReadUInt64(), 0x0102030405060708ull);
    EXPECT_EQ(r.ReadSingle(), 1.0f);
    EXPECT_EQ(r.ReadSingle(), -2.5f);
    EXPECT_EQ(r.ReadDouble(), 1.0);
    bool t = false, f = true;
    r.Read(t);
    r.ReadPOD(f);
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(r.ReadWChar(), L'\x1F600');
    EXPECT_FALSE(r.mFailed);
    EXPECT_EQ(r.BytesLeft(), 0u);
}

TEST(BinaryStream, SwappedReaderReversesEveryValue)
{
    Bytes be = {0x3F, 0x80, 0x00, 0x00, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04};
    BinaryReaderSwapped s(be);
    EXPECT_EQ(s.ReadSingle(), 1.0f);
    EXPECT_EQ(s.ReadUInt16(), 0x1234);
    EXPECT_EQ(s.ReadBytes(2)[0], 0x01);  // bytes in place are not reversed
    uint16_t v = 0;
    s.ReadEndianSwappedPOD(v);  // swapped twice: host order
    EXPECT_EQ(v, 0x0403);

    const Bytes le = {0x00, 0x00, 0x80, 0x3F, 0x12, 0x34};
    BinaryReaderNormal n(le);
    EXPECT_EQ(n.ReadSingle(), 1.0f);
    uint16_t be16 = 0;
    n.ReadEndianSwappedPOD(be16);
    EXPECT_EQ(be16, 0x1234);

    BinaryWriter w;
    w.WriteEndianSwappedPOD(uint32_t(0x01020304));
    w.WriteEndianSwappedPOD(true);
    EXPECT_EQ(Written(w), (Bytes{0x01, 0x02, 0x03, 0x04, 0x01}));
}

TEST(BinaryStream, CheckedReaderEdgeCases)
{
    const char three[3] = {1, 2, 3};
    BinaryReaderChecked r(three, 3);
    EXPECT_EQ(r.ReadInt32(), 0);
    EXPECT_TRUE(r.mFailed);
    EXPECT_EQ(r.Offset(), 0u);
    EXPECT_EQ(r.ReadByte(), 0);  // sticky even though 3 bytes remain
    EXPECT_EQ(r.Offset(), 0u);
    r.Reset();
    EXPECT_TRUE(r.mFailed);

    const char four[4] = {1, 0, 0, 0};
    BinaryReaderChecked exact(four, 4);
    EXPECT_EQ(exact.ReadInt32(), 1);
    EXPECT_FALSE(exact.mFailed);
    EXPECT_EQ(exact.BytesLeft(), 0u);
    EXPECT_EQ(exact.ReadBytes(0), exact.mEnd);  // zero bytes at the end still fit
    EXPECT_FALSE(exact.mFailed);

    BinaryReaderChecked null(nullptr, 0);
    EXPECT_TRUE(null.mFailed);
    BinaryReaderChecked negative(three, -1);
    EXPECT_TRUE(negative.mFailed);
    EXPECT_EQ(negative.ReadByte(), 0);

    std::vector<char> empty;
    BinaryReaderChecked overEmpty(empty);
    EXPECT_FALSE(overEmpty.mFailed);
    EXPECT_EQ(overEmpty.ReadByte(), 0);
    EXPECT_TRUE(overEmpty.mFailed);

    BinaryReaderChecked bytes(three, 3);
    EXPECT_EQ(bytes.ReadBytes(-1), nullptr);
    EXPECT_TRUE(bytes.mFailed);
}

// Every reader variant is bounds-checked; only the checked reader is silent.
TEST(BinaryStream, EveryVariantStopsAtTheEnd)
{
    GameLogCapture log;
    const char two[2] = {5, 6};
    BinaryReaderNormal n(two, 2);
    BinaryReaderSwapped s(two, 2);
    for (BinaryReader* r : {static_cast<BinaryReader*>(&n), static_cast<BinaryReader*>(&s)}) {
        EXPECT_EQ(r->ReadUInt32(), 0u);
        EXPECT_TRUE(r->mFailed);
        EXPECT_EQ(r->ReadByte(), 0);
        EXPECT_EQ(r->ReadByteValues(1), nullptr);
        EXPECT_EQ(r->Offset(), 0u);
    }
    // One line per reader, at its first overrun.
    EXPECT_EQ(log.Count("read of 4 bytes at offset 0 passes the end of a 2-byte block"), 2);
    EXPECT_EQ(log.Lines().size(), 2u);

    BinaryReaderChecked c(two, 2);
    c.ReadUInt64();
    c.ReadUInt64();
    EXPECT_TRUE(c.mFailed);
    EXPECT_EQ(log.Lines().size(), 2u);
}

// A record of mixed fields, cut at every length: the checked reader keeps the
// fields before the cut, yields zeros from the cut on, and never leaves the block.
TEST(BinaryStream, CheckedReaderFailsStickilyAtEveryTruncation)
{
    BinaryWriter w;
    w.Write(uint32_t(0x11223344));
    w.Write(std::string("hello"));
    w.Write(2.5f);
    w.Write(std::vector<uint16_t>{7, 8, 9});
    w.Write(true);
    w.Write(L"wx");
    w.Write(int64_t(-9));
    w.Write(std::map<std::string, int>{{"a", 1}, {"bc", 2}});
    const Bytes full = Written(w);
    // End offsets of each field, from the encoding.
    const size_t ends[] = {4, 10, 14, 24, 25, 34, 42, 42 + 4 + 2 + 4 + 3 + 4};
    ASSERT_EQ(full.size(), ends[7]);

    for (size_t len = 0; len <= full.size(); ++len) {
        // A heap copy of exactly len bytes, so ASan sees any read beyond it.
        std::vector<char> block(full.begin(), full.begin() + len);
        BinaryReaderChecked r(block.empty() ? nullptr : block.data(), int(len));
        if (len == 0) r.ClearFailure();  // a null block starts failed; test the reads instead
        uint32_t a = r.ReadUInt32();
        std::string s = r.ReadString();
        float f = r.ReadSingle();
        std::vector<uint16_t> v;
        r.Read(v);
        bool b = r.ReadBoolean();
        std::wstring ws = r.ReadWString();
        int64_t i = r.ReadInt64();
        std::map<std::string, int> m;
        r.Read(m);

        const bool complete = len == full.size();
        EXPECT_EQ(r.mFailed, !complete) << len;
        EXPECT_LE(r.Offset(), len);
        EXPECT_EQ(a, len >= ends[0] ? 0x11223344u : 0u) << len;
        EXPECT_EQ(s, len >= ends[1] ? "hello" : "") << len;
        EXPECT_EQ(f, len >= ends[2] ? 2.5f : 0.0f) << len;
        EXPECT_EQ(v, len >= ends[3] ? std::vector<uint16_t>({7, 8, 9}) : std::vector<uint16_t>()) << len;
        EXPECT_EQ(b, len >= ends[4]) << len;
        EXPECT_EQ(ws, len >= ends[5] ? L"wx" : L"") << len;
        EXPECT_EQ(i, len >= ends[6] ? -9 : 0) << len;
        EXPECT_EQ(m.size(), complete ? 2u : 0u) << len;
    }
}

TEST(BinaryStream, StringsAndTheBoundedStringRead)
{
    BinaryWriter w;
    w.Write("abcdef");
    w.Write(uint8_t(0x5A));
    w.Write(std::string());
    w.Write(std::string("xyz"));
    w.Write(uint8_t(0x5B));
    const Bytes bytes = Written(w);
    EXPECT_EQ(bytes[0], 6);
    EXPECT_EQ(bytes.size(), 1u + 6 + 1 + 1 + 4 + 1);  // no terminators stored

    BinaryReaderChecked r(bytes);
    char buf[4] = {'?', '?', '?', '?'};
    r.ReadString(buf, 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(r.ReadByte(), 0x5A);  // the rest of the long string was consumed
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.Offset(), 9u);  // an empty string takes one byte
    char one[1] = {'?'};
    r.ReadString(one, 1);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(r.ReadByte(), 0x5B);  // a size-1 buffer still consumes the string
    EXPECT_FALSE(r.mFailed);

    // A length beyond the block, and a negative length, fail cleanly.
    for (Bytes bad : {Bytes{0x05, 'a', 'b'}, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}}) {
        BinaryReaderChecked c(bad);
        char out[8] = "zzzz";
        c.ReadString(out, 8);
        EXPECT_STREQ(out, "");
        EXPECT_TRUE(c.mFailed);
        BinaryReaderChecked c2(bad);
        EXPECT_EQ(c2.ReadString(), "");
        EXPECT_TRUE(c2.mFailed);
    }
}

TEST(BinaryStream, WideStringsUseFourBytesPerCharacterBothWays)
{
    BinaryWriter w;
    w.Write(L"A\x00E9\x1F600");
    w.Write(std::wstring(L"z"));
    EXPECT_EQ(Written(w), (Bytes{3, 0x41, 0, 0, 0, 0xE9, 0, 0, 0, 0x00, 0xF6, 0x01, 0, 1, 'z', 0, 0, 0}));
    const Bytes bytes = Written(w);
    BinaryReaderChecked r(bytes);
    EXPECT_EQ(r.ReadWString(), L"A\x00E9\x1F600");
    EXPECT_EQ(r.ReadWString(), L"z");
    EXPECT_FALSE(r.mFailed);
    EXPECT_EQ(r.BytesLeft(), 0u);

    // A count larger than the bytes left is refused before allocating.
    Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F, 0, 1, 2, 3};
    BinaryReaderChecked h(huge);
    EXPECT_EQ(h.ReadWString(), L"");
    EXPECT_TRUE(h.mFailed);
}

struct Point : cSerializable {
    int32_t x = 0;
    std::string label;
    void Serialize(BinaryWriter& out) const override
    {
        out.Write(x);
        out.Write(label);
    }
    void Deserialize(BinaryReader& in) override
    {
        in.Read(x);
        in.Read(label);
    }
    bool operator==(const Point& o) const { return x == o.x && label == o.label; }
    bool operator<(const Point& o) const { return x < o.x; }
};

TEST(BinaryStream, ContainersRoundTripWithPlainCounts)
{
    std::set<uint32_t> set = {9, 3};
    BinaryWriter w;
    w.Write(set);
    EXPECT_EQ(Written(w), (Bytes{2, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0}));  // sorted order

    std::vector<std::vector<std::string>> nested = {{"a", "bc"}, {}, {"d"}};
    std::map<int16_t, Point> points;
    points[-1] = Point();
    points[4].x = 44;
    points[4].label = "four";
    std::vector<Point> list(2);
    list[1].x = 7;
    w.Clear();
    w.Write(nested);
    w.Write(points);
    w.Write(list);

    const Bytes bytes = Written(w);
    BinaryReaderChecked r(bytes);
    std::vector<std::vector<std::string>> nested2 = {{"stale"}};
    std::map<int16_t, Point> points2;
    points2[99] = Point();
    std::vector<Point> list2;
    r.Read(nested2);
    r.Read(points2);
    r.Read(list2);
    EXPECT_FALSE(r.mFailed);
    EXPECT_EQ(r.BytesLeft(), 0u);
    EXPECT_EQ(nested2, nested);  // emptied before reading
    EXPECT_EQ(points2, points);
    EXPECT_EQ(list2, list);
}

TEST(BinaryStream, ContainerCountsAreCheckedBeforeAllocating)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<size_t(BinaryReader&)> read;
    } cases[] = {
        {"vector of u32, count 2^32-1",
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4},
         [](BinaryReader& r) {
             std::vector<uint32_t> v;
             r.Read(v);
             return v.size();
         }},
        {"vector of u32, one short",
         {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7},
         [](BinaryReader& r) {
             std::vector<uint32_t> v;
             r.Read(v);
             return v.size();
         }},
        {"set of strings, count past the end",
         {3, 0, 0, 0, 0, 0},
         [](BinaryReader& r) {
             std::set<std::string> v;
             r.Read(v);
             return v.size();
         }},
        {"map, count 2^31",
         {0, 0, 0, 0x80, 1, 2},
         [](BinaryReader& r) {
             std::map<uint8_t, uint8_t> v;
             r.Read(v);
             return v.size();
         }},
    };
    for (const Case& c : cases) {
        BinaryReaderChecked r(c.bytes);
        EXPECT_EQ(c.read(r), 0u) << c.what;
        EXPECT_TRUE(r.mFailed) << c.what;
        BinaryReaderNormal n(c.bytes);
        EXPECT_EQ(c.read(n), 0u) << c.what;
        EXPECT_TRUE(n.mFailed) << c.what;
    }
}

TEST(BinaryStream, GuidIsSixteenBytesInOrder)
{
    unsigned char raw[16];
    for (int i = 0; i < 16; ++i) raw[i] = static_cast<unsigned char>(0xA0 + i);
    Util::cGUID id(raw);
    BinaryWriter w;
    w.Write(id);
    Bytes bytes = Written(w);
    EXPECT_EQ(bytes, Bytes(raw, raw + 16));
    BinaryReaderSwapped s(bytes);
    EXPECT_TRUE(s.ReadGUID() == id);  // single bytes: no order to swap
    const Bytes short15(bytes.begin(), bytes.begin() + 15);
    BinaryReaderChecked c(short15);
    EXPECT_TRUE(c.ReadGUID() == Util::cGUID());
    EXPECT_TRUE(c.mFailed);
}

TEST(BinaryStream, WriterTargetsAndReaderState)
{
    std::vector<char> out = {'h', 'i'};
    BinaryWriter w(out);
    w.Write(uint16_t(0x0201));
    EXPECT_EQ(out, (std::vector<char>{'h', 'i', 1, 2}));
    EXPECT_EQ(w.GetDataSize(), 4u);

    BinaryWriter own(0);
    own.Write(uint8_t(1));
    BinaryWriter copy(own);
    copy.Write(uint8_t(2));
    EXPECT_EQ(own.GetDataSize(), 1u);  // the copy has its own buffer
    EXPECT_EQ(copy.GetDataSize(), 2u);
    BinaryWriter big;
    size_t capacity = big.GetBuffer().capacity();
    EXPECT_GE(capacity, 1024u);
    big.Write(uint64_t(1));
    big.Clear();
    EXPECT_EQ(big.GetDataSize(), 0u);
    EXPECT_EQ(big.GetBuffer().capacity(), capacity);

    std::vector<char> block = {'D', 'R', 'F', 'X', 1};
    BinaryReaderNormal r(block);
    EXPECT_TRUE(r.CheckForSig("DRFX"));
    EXPECT_FALSE(r.CheckForSig("DRFXYZ"));
    EXPECT_FALSE(r.CheckForSig(""));
    EXPECT_EQ(r.Offset(), 0u);
    r.ReadUInt32();
    BinaryReaderChecked c(block);
    c = r;  // position and failure state travel; the variant stays
    EXPECT_EQ(c.ReadByte(), 1);
    EXPECT_EQ(c.ReadByte(), 0);
    EXPECT_TRUE(c.mFailed);
}

TEST(BinaryStream, MathsTypesAndColour)
{
    BinaryWriter w;
    w.Write(Vect2(1.0f, -2.0f));
    w.Write(Vect3(0.5f, 0.0f, 2.0f));
    Mat3x2 m32;
    m32.a = 2.0f;
    m32.tx = 3.0f;
    m32.ty = -1.0f;
    w.Write(m32);
    Mat3 m3;
    for (int i = 0; i < 9; ++i) m3.m[i] = float(i);
    w.Write(m3);
    Mat4 m4;
    for (int i = 0; i < 16; ++i) m4.m[i] = float(i) * 0.5f;
    w.Write(m4);
    w.Write(Colour(0x80FF4020u));
    const Bytes bytes = Written(w);
    ASSERT_EQ(bytes.size(), 8u + 12 + 24 + 36 + 64 + 4);
    // x then y; the matrices in storage order; the colour alpha, red, green, blue.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}));
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 32), (Bytes{0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0x40, 0x40}));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0x80, 0xFF, 0x40, 0x20}));

    BinaryReaderChecked r(bytes);
    EXPECT_TRUE(r.ReadVector2() == Vect2(1.0f, -2.0f));
    Vect3 v3;
    r.Read(v3);
    EXPECT_TRUE(v3 == Vect3(0.5f, 0.0f, 2.0f));
    Mat3x2 m32b;
    r.Read(m32b);
    EXPECT_EQ(0, std::memcmp(&m32b, &m32, sizeof(m32)));
    Mat3 m3b;
    r.Read(m3b);
    EXPECT_EQ(0, std::memcmp(m3b.m, m3.m, sizeof(m3.m)));
    Mat4 m4b;
    r.Read(m4b);
    EXPECT_EQ(0, std::memcmp(m4b.m, m4.m, sizeof(m4.m)));
    Colour c;
    r.Read(c);
    EXPECT_EQ(c.mColour, 0x80FF4020u);
    EXPECT_FALSE(r.mFailed);

    // Past the end: vectors and matrices read as zeros, a colour stays as it was.
    Colour kept(0x11223344u);
    r.Read(kept);
    EXPECT_EQ(kept.mColour, 0x11223344u);
    Vect2 zero(5.0f, 5.0f);
    r.Read(zero);
    EXPECT_TRUE(zero == Vect2(0.0f, 0.0f));
    Mat4 zeroed;
    r.Read(zeroed);
    for (float e : zeroed.m) EXPECT_EQ(e, 0.0f);
    EXPECT_TRUE(r.mFailed);

    std::vector<Vect2> path = {{1, 2}, {3, 4}};
    BinaryWriter pw;
    pw.Write(path);
    const Bytes pathBytes = Written(pw);
    BinaryReaderNormal pr(pathBytes);
    std::vector<Vect2> back;
    pr.Read(back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[1] == Vect2(3, 4));
}

// A fixed-layout record read in one run must read exactly as the same fields
// read one by one: the same values, position, failure and log lines, at every
// cut of the input and in every variant (the swapped one reverses each field).
struct FieldRun {
    uint8_t a = 1;
    int16_t b = 1;
    uint32_t c = 1;
    float d = 1;
    double e = 1;
    Mat4 m;
    Vect3 v{1, 1, 1};
    bool failed = false;
    size_t offset = 0;
    size_t logLines = 0;
};

template <class Reader>
FieldRun ReadRunWith(const std::vector<char>& block, bool asRun, bool startFailed)
{
    GameLogCapture log;
    FieldRun out;
    Reader r(block.empty() ? nullptr : block.data(), int(block.size()));
    if (block.empty()) r.ClearFailure();
    if (startFailed) r.Fail();
    if (asRun) {
        r.ReadFields(out.a, out.b, out.c, out.d, out.e);
        r.Read(out.m);
        r.Read(out.v);
    } else {
        out.a = r.ReadByte();
        out.b = r.ReadInt16();
        out.c = r.ReadUInt32();
        out.d = r.ReadSingle();
        out.e = r.ReadDouble();
        for (float& f : out.m.m) f = r.ReadSingle();
        out.v.x = r.ReadSingle();
        out.v.y = r.ReadSingle();
        out.v.z = r.ReadSingle();
    }
    out.failed = r.mFailed;
    out.offset = r.Offset();
    out.logLines = log.Lines().size();
    return out;
}

template <class Reader>
void ExpectRunsReadAsSeparateFields(const Bytes& full, const char* name)
{
    for (bool startFailed : {false, true}) {
        for (size_t len = 0; len <= full.size(); ++len) {
            // A heap copy of exactly len bytes, so ASan sees any read beyond it.
            const std::vector<char> block(full.begin(), full.begin() + len);
            const FieldRun run = ReadRunWith<Reader>(block, true, startFailed);
            const FieldRun one = ReadRunWith<Reader>(block, false, startFailed);
            SCOPED_TRACE(std::string(name) + " len " + std::to_string(len) + (startFailed ? " failed" : ""));
            EXPECT_EQ(run.a, one.a);
            EXPECT_EQ(run.b, one.b);
            EXPECT_EQ(run.c, one.c);
            EXPECT_EQ(std::memcmp(&run.d, &one.d, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&run.e, &one.e, sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(run.m.m, one.m.m, sizeof(run.m.m)), 0);
            EXPECT_TRUE(run.v == one.v);
            EXPECT_EQ(run.failed, one.failed);
            EXPECT_EQ(run.offset, one.offset);
            EXPECT_EQ(run.logLines, one.logLines);
            EXPECT_EQ(run.failed, startFailed || len < full.size());
        }
    }
}

TEST(BinaryStream, FieldRunsReadAsSeparateFieldsAtEveryCut)
{
    BinaryWriter w;
    w.Write(uint8_t(0xA5));
    w.Write(int16_t(-300));
    w.Write(uint32_t(0x01020304));
    w.Write(-1.5f);
    w.Write(1.0 / 3.0);
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = float(i) - 7.5f;
    w.Write(m);
    w.Write(Vect3(0.25f, -4.0f, 9.0f));
    const Bytes full = Written(w);
    ASSERT_EQ(full.size(), 19u + 64 + 12);

    ExpectRunsReadAsSeparateFields<BinaryReaderChecked>(full, "checked");
    ExpectRunsReadAsSeparateFields<BinaryReaderNormal>(full, "normal");
    ExpectRunsReadAsSeparateFields<BinaryReaderSwapped>(full, "swapped");

    // And the whole record reads back what was written.
    const std::vector<char> block(full.begin(), full.end());
    const FieldRun back = ReadRunWith<BinaryReaderChecked>(block, true, false);
    EXPECT_EQ(back.a, 0xA5);
    EXPECT_EQ(back.b, -300);
    EXPECT_EQ(back.c, 0x01020304u);
    EXPECT_EQ(back.d, -1.5f);
    EXPECT_EQ(back.e, 1.0 / 3.0);
    EXPECT_EQ(std::memcmp(back.m.m, m.m, sizeof(m.m)), 0);
    EXPECT_TRUE(back.v == Vect3(0.25f, -4.0f, 9.0f));
    EXPECT_FALSE(back.failed);
}

// Strings are taken in one test when a whole short string must fit in what is
// left, and with two near the end: every length on both sides of that edge,
// at every distance from the end, reads what an independent decoder reads.
TEST(BinaryStream, StringsReadTheSameNearAndFarFromTheEnd)
{
    for (unsigned length : {0u, 1u, 7u, 126u, 127u, 128u, 200u}) {
        for (unsigned tail : {0u, 1u, 2u, 100u, 126u, 127u, 128u, 129u, 300u}) {
            BinaryWriter w;
            std::string text(length, 'q');
            for (unsigned i = 0; i < length; ++i) text[i] = char('a' + i % 26);
            w.Write(text);
            for (unsigned i = 0; i < tail; ++i) w.Write(uint8_t(0xEE));
            const Bytes bytes = Written(w);
            // The reference: the 7-bit length, then that many bytes.
            const Bytes head = Reference7Bit(length);
            ASSERT_EQ(bytes.size(), head.size() + length + tail);
            ASSERT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
            const size_t stored = head.size() + length;

            BinaryReaderChecked whole(bytes);
            EXPECT_EQ(whole.ReadString(), text) << length << "/" << tail;
            EXPECT_EQ(whole.Offset(), stored);
            EXPECT_FALSE(whole.mFailed);

            BinaryReaderChecked bounded(bytes);
            char buf[16];
            bounded.ReadString(buf, sizeof(buf));
            EXPECT_EQ(std::string(buf), text.substr(0, sizeof(buf) - 1)) << length << "/" << tail;
            EXPECT_EQ(bounded.Offset(), stored);

            // One byte short of the string: the reader fails past its length.
            const std::vector<char> cut(bytes.begin(), bytes.begin() + long(stored) - 1);
            BinaryReaderChecked shortReader(cut.empty() ? nullptr : cut.data(), int(cut.size()));
            if (cut.empty()) shortReader.ClearFailure();
            EXPECT_EQ(shortReader.ReadString(), "") << length << "/" << tail;
            EXPECT_TRUE(shortReader.mFailed);
            EXPECT_EQ(shortReader.Offset(), length == 0 ? 0u : head.size());
        }
    }
}

// A failed reader takes nothing, however much is left behind its cursor.
TEST(BinaryStream, AFailedReaderReadsNothingFarFromTheEnd)
{
    BinaryWriter w;
    for (int i = 0; i < 300; ++i) w.Write(uint8_t(3));
    const Bytes bytes = Written(w);
    BinaryReaderChecked r(bytes);
    EXPECT_EQ(r.ReadByte(), 3);
    r.Fail();
    char buf[8] = "zzz";
    r.ReadString(buf, sizeof(buf));
    uint16_t a = 1;
    float b = 1;
    r.ReadFields(a, b);
    const std::string text = r.ReadString();
    const int packed = r.Read7BitEncodedInt();
    const uint32_t raw = r.ReadUInt32();
    const unsigned char* run = r.ReadBytes(4);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(text, "");
    EXPECT_EQ(packed, 0);
    EXPECT_EQ(raw, 0u);
    EXPECT_EQ(run, nullptr);
    EXPECT_EQ(r.Offset(), 1u);
    r.ClearFailure();
    EXPECT_EQ(r.ReadString(), "\3\3\3");
    EXPECT_EQ(r.Offset(), 5u);
}

}  // namespace
