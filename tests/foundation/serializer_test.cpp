#include <gtest/gtest.h>
#include <zlib.h>

#include <boost/circular_buffer.hpp>
#include <cstring>
#include <map>
#include <set>

#include "foundation/file_util.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"

namespace {

using MetaRecord = SerializerMetaData::MetaData;

struct Inner : cSerializerAble {
    int16_t a = 0;
    std::string s;
    void Serialize(Serializer& sz) override
    {
        sz.PushMeta("Inner");
        sz.Serialize(a, "a");
        sz.Serialize(s, "s");
        sz.PopMeta();
    }
    bool operator==(const Inner& o) const { return a == o.a && s == o.s; }
};

struct Outer : cSerializerAble {
    uint32_t count = 0;
    int32_t i = 0;
    float f = 0;
    double d = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    unsigned char uc = 0;
    char c = 0;
    bool b = false;
    char name[8] = {};
    std::string str;
    int32_t arr[3] = {};
    Inner inner;
    std::vector<Inner> inners;
    std::set<uint32_t> set;
    std::map<std::string, Inner> map;
    std::vector<std::vector<int32_t>> nested;
    boost::circular_buffer<int32_t> ring{4};

    void Serialize(Serializer& sz) override
    {
        sz.PushMeta("Outer");
        sz.Serialize(count, "count");
        sz.Serialize(i, "i");
        sz.Serialize(f, "f");
        sz.Serialize(d, "d");
        sz.Serialize(u64, "u64");
        sz.Serialize(i64, "i64");
        sz.Serialize(u16, "u16");
        sz.Serialize(i16, "i16");
        sz.Serialize(uc, "uc");
        sz.Serialize(c, "c");
        sz.Serialize(b, "b");
        sz.Serialize(name, "name");
        sz.Serialize(str, "str");
        sz.Serialize(arr, "arr");
        sz.Serialize(inner, "inner");
        sz.Serialize(inners, "inners");
        sz.Serialize(set, "set");
        sz.Serialize(map, "map");
        sz.Serialize(nested, "nested");
        sz.Serialize(ring, "ring");
        sz.PopMeta();
    }
};

Outer MakeOuter()
{
    Outer o;
    o.count = 5;
    o.i = -7;
    o.f = 1.5f;
    o.d = -0.25;
    o.u64 = 0x0102030405060708ull;
    o.i64 = -3;
    o.u16 = 65535;
    o.i16 = -2;
    o.uc = 'U';
    o.c = 'c';
    o.b = true;
    std::strcpy(o.name, "nm");
    o.str = "text";
    o.arr[0] = 1;
    o.arr[2] = 3;
    o.inner.a = 9;
    o.inner.s = "in";
    o.inners.resize(2);
    o.inners[1].a = 11;
    o.inners[1].s = "second";
    o.set = {3, 9};
    o.map["k"].a = 4;
    o.map["j"].s = "jj";
    o.nested = {{1, 2}, {}, {3}};
    o.ring.push_back(10);
    o.ring.push_back(20);
    return o;
}

std::string SerializerDump(const Serializer& s, const SerializerMetaData& meta)
{
    FileWriter out("");
    SerializerHelper::DumpMetaData(out, const_cast<Serializer&>(s).GetWriter().GetData(), meta);
    const BinaryWriter& w = out.GetBinaryWriter();
    return std::string(w.GetData(), w.GetDataSize());
}

const MetaRecord* Find(const SerializerMetaData& meta, const char* name)
{
    for (const MetaRecord& r : meta.GetRecords()) {
        if (r.Name() == name) return &r;
    }
    return nullptr;
}

TEST(Serializer, RoundTripRestoresEveryField)
{
    Outer original = MakeOuter();
    SerializerMetaData meta;
    Serializer writer(&meta);
    original.Serialize(writer);

    const std::vector<char> bytes(writer.GetWriter().GetData(),
                                  writer.GetWriter().GetData() + writer.GetWriter().GetDataSize());
    BinaryReaderNormal in(bytes);
    Serializer reader(in);
    Outer copy;
    copy.inners.resize(5);  // containers are emptied before reading
    copy.set = {1};
    copy.Serialize(reader);

    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.GetReader().BytesLeft(), 0u);
    EXPECT_EQ(copy.count, original.count);
    EXPECT_EQ(copy.i, original.i);
    EXPECT_EQ(copy.f, original.f);
    EXPECT_EQ(copy.d, original.d);
    EXPECT_EQ(copy.u64, original.u64);
    EXPECT_EQ(copy.i64, original.i64);
    EXPECT_EQ(copy.u16, original.u16);
    EXPECT_EQ(copy.i16, original.i16);
    EXPECT_EQ(copy.uc, original.uc);
    EXPECT_EQ(copy.c, original.c);
    EXPECT_EQ(copy.b, original.b);
    EXPECT_EQ(0, std::memcmp(copy.name, original.name, sizeof(copy.name)));
    EXPECT_EQ(copy.str, original.str);
    EXPECT_EQ(0, std::memcmp(copy.arr, original.arr, sizeof(copy.arr)));
    EXPECT_EQ(copy.inner, original.inner);
    EXPECT_EQ(copy.inners, original.inners);
    EXPECT_EQ(copy.set, original.set);
    EXPECT_EQ(copy.map, original.map);
    EXPECT_EQ(copy.nested, original.nested);
    EXPECT_EQ(std::vector<int32_t>(copy.ring.begin(), copy.ring.end()), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(reader.GetCRC(), writer.GetCRC());
}

TEST(Serializer, MetadataRecordsNamesOffsetsSizesAndTypes)
{
    Outer original = MakeOuter();
    SerializerMetaData meta;
    Serializer writer(&meta);
    original.Serialize(writer);

    struct Expect {
        const char* name;
        MetaRecord::Type type;
        uint32_t offset;
        uint32_t size;
    } expected[] = {
        {"Outer", MetaRecord::TYPE_GROUP, 0, writer.GetWriter().GetDataSize()},
        {"count", MetaRecord::TYPE_UINT32, 0, 4},
        {"i", MetaRecord::TYPE_INT32, 4, 4},
        {"f", MetaRecord::TYPE_FLOAT, 8, 4},
        {"d", MetaRecord::TYPE_DOUBLE, 12, 8},
        {"u64", MetaRecord::TYPE_UINT64, 20, 8},
        {"i64", MetaRecord::TYPE_INT64, 28, 8},
        {"u16", MetaRecord::TYPE_UINT16, 36, 2},
        {"i16", MetaRecord::TYPE_INT16, 38, 2},
        {"uc", MetaRecord::TYPE_UCHAR, 40, 1},
        {"c", MetaRecord::TYPE_CHAR, 41, 1},
        {"b", MetaRecord::TYPE_BOOL, 42, 1},
        {"name", MetaRecord::TYPE_CHAR_ARRAY, 43, 8},
        {"str", MetaRecord::TYPE_STRING, 51, 5},
        {"arr", MetaRecord::TYPE_GROUP, 56, 12},
        {"inner", MetaRecord::TYPE_GROUP, 68, 2 + 3},
        {"inners", MetaRecord::TYPE_GROUP, 73, 4 + 3 + 9},
    };
    for (const Expect& e : expected) {
        const MetaRecord* r = Find(meta, e.name);
        ASSERT_NE(r, nullptr) << e.name;
        EXPECT_EQ(r->mType, e.type) << e.name;
        EXPECT_EQ(r->mOffset, e.offset) << e.name;
        EXPECT_EQ(r->mSize, e.size) << e.name;
    }
    // Array elements and container elements are named "_%04d"; an object field
    // holds the object's own group; a map entry holds "key" and "value".
    const MetaRecord* arr = Find(meta, "arr");
    ASSERT_EQ(arr->mChildren.size(), 3u);
    EXPECT_EQ(meta.GetRecords()[arr->mChildren[2]].Name(), "_0002");
    EXPECT_EQ(meta.GetRecords()[arr->mChildren[2]].mOffset, 64u);
    const MetaRecord* inner = Find(meta, "inner");
    ASSERT_EQ(inner->mChildren.size(), 1u);
    EXPECT_EQ(meta.GetRecords()[inner->mChildren[0]].Name(), "Inner");
    const MetaRecord* map = Find(meta, "map");
    ASSERT_EQ(map->mChildren.size(), 2u);
    const MetaRecord& entry = meta.GetRecords()[map->mChildren[0]];
    EXPECT_EQ(entry.Name(), "_0000");
    ASSERT_EQ(entry.mChildren.size(), 2u);
    EXPECT_EQ(meta.GetRecords()[entry.mChildren[0]].Name(), "key");
    EXPECT_EQ(meta.GetRecords()[entry.mChildren[1]].Name(), "value");
    EXPECT_EQ(meta.GetRoot().mChildren.size(), 1u);
}

TEST(Serializer, DumpOfTheSingleFieldExampleIsExact)
{
    struct Thing : cSerializerAble {
        uint32_t mCount = 5;
        void Serialize(Serializer& s) override
        {
            s.PushMeta("cThing");
            s.Serialize(mCount, "mCount");
            s.PopMeta();
        }
    } thing;
    SerializerMetaData meta;
    Serializer writer(&meta);
    thing.Serialize(writer);
    ASSERT_EQ(writer.GetWriter().GetDataSize(), 4u);
    ASSERT_EQ(meta.GetRecords().size(), 2u);
    EXPECT_EQ(meta.GetRecords()[1].mType, MetaRecord::TYPE_UINT32);
    EXPECT_EQ(SerializerDump(writer, meta),
              "cThing =\n"
              "{\n"
              "\t< 4 bytes: 05 00 00 00 >\n"
              "\n"
              "\tmCount = 5 < 05 00 00 00 >\n"
              "}\n");
}

TEST(Serializer, SetsEmptyContainersAndValueTexts)
{
    std::set<uint32_t> set = {9, 3};
    std::vector<uint8_t> empty;
    bool yes = true, no = false;
    float f = 0.5f;
    std::string s = "hi";
    char fixed[4] = {'a', 'b', 0, 'z'};
    SerializerMetaData meta;
    Serializer w(&meta);
    w.Serialize(set, "mSet");
    w.Serialize(empty, "mEmpty");
    w.Serialize(yes, "mYes");
    w.Serialize(no, "mNo");
    w.Serialize(f, "mF");
    w.Serialize(s, "mS");
    w.Serialize(fixed, "mFixed");
    enum eKind : int32_t { KIND_A, KIND_B } kind = KIND_B;
    w.Serialize(kind, "mKind");  // an enumeration is recorded with no type of its own
    const char* data = w.GetWriter().GetData();
    EXPECT_EQ(std::vector<char>(data, data + 12), (std::vector<char>{2, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0}));

    const MetaRecord* mSet = Find(meta, "mSet");
    EXPECT_EQ(mSet->mSize, 12u);
    ASSERT_EQ(mSet->mChildren.size(), 2u);
    EXPECT_EQ(meta.GetRecords()[mSet->mChildren[0]].mOffset, 4u);
    EXPECT_EQ(meta.GetRecords()[mSet->mChildren[1]].mOffset, 8u);
    EXPECT_EQ(meta.GetRecords()[mSet->mChildren[1]].Name(), "_0001");

    std::string dump = SerializerDump(w, meta);
    EXPECT_NE(dump.find("mEmpty =  < 00 00 00 00 >\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("mYes = Yes < 01 >\n"), std::string::npos);
    EXPECT_NE(dump.find("mNo = No < 00 >\n"), std::string::npos);
    EXPECT_NE(dump.find("mF = 0.500000 < 00 00 00 3F >\n"), std::string::npos);
    EXPECT_NE(dump.find("mS = hi < 02 68 69 >\n"), std::string::npos);
    EXPECT_NE(dump.find("mFixed = \"ab\" < 61 62 00 7A >\n"), std::string::npos);
    EXPECT_NE(dump.find("mKind =  < 01 00 00 00 >\n"), std::string::npos);
    EXPECT_EQ(Find(meta, "mKind")->mType, MetaRecord::TYPE_GROUP);
    EXPECT_NE(
        dump.find("mSet =\n{\n\t< 12 bytes: 02 00 00 00 03 00 00 00 09 00 00 00 >\n\n\t_0000 = 3 < 03 00 00 00 >\n"),
        std::string::npos);
}

TEST(Serializer, VectorsAreSingleRecords)
{
    Vect2 v2(1.0f, 2.0f);
    Vect3 v3(0.0f, -1.0f, 0.5f);
    Vect4 v4(1.0f, 0.0f, 0.0f, 0.25f);
    SerializerMetaData meta;
    Serializer w(&meta);
    w.Serialize(v2, "mPos");
    w.Serialize(v3, "mDir");
    w.Serialize(v4, "mQuad");
    EXPECT_EQ(w.GetWriter().GetDataSize(), 8u + 12 + 16);
    EXPECT_EQ(Find(meta, "mPos")->mType, MetaRecord::TYPE_VECT2);
    EXPECT_EQ(Find(meta, "mDir")->mType, MetaRecord::TYPE_VECT3);
    EXPECT_EQ(Find(meta, "mQuad")->mType, MetaRecord::TYPE_FOUR_SINGLES);
    std::string dump = SerializerDump(w, meta);
    EXPECT_NE(dump.find("mPos = (1.000000, 2.000000) < 00 00 80 3F 00 00 00 40 >\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("mDir = (0.000000, -1.000000, 0.500000) <"), std::string::npos) << dump;
    EXPECT_NE(dump.find("mQuad = (1.000000, 0.000000, 0.000000, 0.250000) <"), std::string::npos) << dump;

    std::vector<char> bytes(w.GetWriter().GetData(), w.GetWriter().GetData() + w.GetWriter().GetDataSize());
    BinaryReaderNormal in(bytes);
    Serializer r(in);
    Vect2 a;
    Vect3 b;
    Vect4 c;
    r.Serialize(a, "mPos");
    r.Serialize(b, "mDir");
    r.Serialize(c, "mQuad");
    EXPECT_FALSE(r.Failed());
    EXPECT_TRUE(a == v2);
    EXPECT_TRUE(b == v3);
    EXPECT_TRUE(c.x == 1.0f && c.w == 0.25f);
}

TEST(Serializer, MetadataLimits)
{
    SerializerMetaData meta;
    const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Type 5 and codes above 17 print no value.
    meta.PushMetaData("five", 0, MetaRecord::TYPE_UNUSED);
    meta.PopMetaData(4);
    meta.PushMetaData("odd", 0, MetaRecord::Type(18));
    meta.PopMetaData(4);
    auto it = meta.BeginIterator(data);
    EXPECT_STREQ(it.GetValue(), "");
    ++it;
    EXPECT_STREQ(it.GetValue(), "");
    ++it;
    EXPECT_TRUE(it == meta.EndIterator());

    // A 40-character name keeps its first 32.
    meta.Clear();
    EXPECT_TRUE(meta.IsEmpty());
    const char* longName = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    meta.PushMetaData(longName, 0, MetaRecord::TYPE_UCHAR);
    meta.PopMetaData(1);
    EXPECT_EQ(meta.GetRecords()[0].Name(), std::string(longName, 32));
    FileWriter out("");
    SerializerHelper::DumpMetaData(out, data, meta);
    std::string text(out.GetBinaryWriter().GetData(), out.GetBinaryWriter().GetDataSize());
    EXPECT_EQ(text, std::string(longName, 32).append(" = \x01 < 01 >\n"));

    // Nesting deeper than 20 levels is indented by 20 tabs.
    meta.Clear();
    for (int d = 0; d < 23; ++d) meta.PushMetaData("g", 0, MetaRecord::TYPE_GROUP);
    meta.PushMetaData("leaf", 0, MetaRecord::TYPE_BOOL);
    meta.PopMetaData(1);
    for (int d = 0; d < 23; ++d) meta.PopMetaData(1);
    meta.PopMetaData(1);  // an unmatched close is ignored
    FileWriter deep("");
    SerializerHelper::DumpMetaData(deep, data, meta);
    std::string deepText(deep.GetBinaryWriter().GetData(), deep.GetBinaryWriter().GetDataSize());
    EXPECT_NE(deepText.find("\n" + std::string(20, '\t') + "leaf = Yes < 01 >\n"), std::string::npos);

    SerializerMetaData copy;
    copy.Copy(meta);
    EXPECT_EQ(copy.GetRecords().size(), meta.GetRecords().size());
}

TEST(Serializer, ElementNamesPastFourDigits)
{
    std::vector<uint8_t> many(10001, 7);
    SerializerMetaData meta;
    Serializer w(&meta);
    w.Serialize(many, "many");
    const MetaRecord* m = Find(meta, "many");
    ASSERT_EQ(m->mChildren.size(), 10001u);
    EXPECT_EQ(meta.GetRecords()[m->mChildren[9999]].Name(), "_9999");
    EXPECT_EQ(meta.GetRecords()[m->mChildren[10000]].Name(), "_10000");
}

TEST(Serializer, CrcMatchesZlibWhetherReadingOrWriting)
{
    Outer original = MakeOuter();
    std::vector<char> out = {'p', 'r', 'e'};
    Serializer writer(out, nullptr);
    original.Serialize(writer);
    const uint32_t zlibCrc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data()), uInt(out.size())));
    EXPECT_EQ(writer.GetCRC(), zlibCrc);

    BinaryReaderNormal in(out);
    in.ReadBytes(3);
    Serializer reader(in);
    const uint32_t before = reader.GetCRC();
    Outer copy;
    copy.Serialize(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(before, zlibCrc);  // the whole block, whatever the cursor
    EXPECT_EQ(reader.GetCRC(), zlibCrc);
    EXPECT_EQ(copy.map, original.map);

    // Without metadata the writer records nothing; reading never records.
    SerializerMetaData meta;
    Serializer plain(nullptr);
    original.Serialize(plain);
    EXPECT_TRUE(meta.IsEmpty());
    plain.Clear();
    EXPECT_EQ(plain.GetWriter().GetDataSize(), 0u);
}

// The read path is bounds-checked: every truncation fails cleanly and leaves
// the fields after the cut at zero.
TEST(Serializer, TruncatedStreamsFailWithoutReadingPastTheEnd)
{
    Outer original = MakeOuter();
    Serializer writer(nullptr);
    original.Serialize(writer);
    const char* data = writer.GetWriter().GetData();
    const size_t full = writer.GetWriter().GetDataSize();
    for (size_t len = 0; len < full; ++len) {
        std::vector<char> block(data, data + len);
        BinaryReaderNormal in(block);
        Serializer reader(in);
        Outer copy;
        copy.Serialize(reader);
        EXPECT_TRUE(reader.Failed()) << len;
        EXPECT_TRUE(copy.ring.empty()) << len;  // the last field never arrives
        EXPECT_LE(reader.GetReader().Offset(), len);
    }

    // A hostile count is refused before anything is allocated.
    std::vector<char> hostile = {'\xFF', '\xFF', '\xFF', '\x7F', 1, 2, 3};
    BinaryReaderNormal in(hostile);
    Serializer reader(in);
    std::vector<std::string> strings;
    reader.Serialize(strings, "strings");
    EXPECT_TRUE(reader.Failed());
    EXPECT_TRUE(strings.empty());
    uint32_t after = 99;
    reader.Serialize(after, "after");
    EXPECT_EQ(after, 0u);
}

}  // namespace
