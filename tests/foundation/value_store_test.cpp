#include <gtest/gtest.h>

#include <cstring>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "foundation/value_store.h"

namespace {

using StoreMetaRecord = SerializerMetaData::MetaData;
using ValueStoreBytes = std::vector<char>;

ValueStoreBytes ValueStoreWritten(Serializer& s)
{
    const BinaryWriter& w = s.GetWriter();
    return ValueStoreBytes(w.GetData(), w.GetData() + w.GetDataSize());
}

TEST(TagSet, LoadFromStringSplitsOnBlankTabAndNewlineOnly)
{
    const unsigned a = Util::HashI("a"), b = Util::HashI("b");
    struct Case {
        const char* text;
        std::vector<unsigned> tags;
    } cases[] = {
        {"  a\tb\n\nb  ", {a, b}},
        {"A a", {a}},  // the hash folds case
        {"word\r", {Util::HashI("word\r")}},
        {"x,y;z", {Util::HashI("x,y;z")}},
        {"", {}},
        {" \t\n", {}},
    };
    for (const Case& c : cases) {
        TagSet set;
        EXPECT_TRUE(set.LoadFromString(c.text));
        EXPECT_EQ(set.m_tags, c.tags) << c.text;
    }
    EXPECT_NE(Util::HashI("word\r"), Util::HashI("word"));

    // Not cleared first; nothing already present is added again.
    TagSet set;
    set = std::vector<unsigned>{b, b};
    set.LoadFromString("a b c");
    EXPECT_EQ(set.m_tags, (std::vector<unsigned>{b, b, a, Util::HashI("c")}));
}

TEST(TagSet, ContainsAllAndAny)
{
    TagSet set;
    set = std::vector<unsigned>{1, 2, 3};
    TagSet empty;
    struct Case {
        std::vector<unsigned> query;
        bool all;
        bool any;
    } cases[] = {
        {{}, true, false}, {{2}, true, true}, {{3, 1}, true, true}, {{1, 4}, false, true}, {{4, 5}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.ContainsAllTags(c.query), c.all);
        EXPECT_EQ(set.ContainsAnyTags(c.query), c.any);
        TagSet q;
        q = c.query;
        EXPECT_EQ(set.ContainsAllTags(q), c.all);
        EXPECT_EQ(set.ContainsAnyTags(q), c.any);
        EXPECT_EQ(empty.ContainsAllTags(c.query), c.query.empty());
        EXPECT_FALSE(empty.ContainsAnyTags(c.query));
    }
    EXPECT_TRUE(TagSet::kEmptyTags.m_tags.empty());

    TagSet other;
    other = std::vector<unsigned>{3, 4, 4, 5};
    set.AddTags(other);
    EXPECT_EQ(set.m_tags, (std::vector<unsigned>{1, 2, 3, 4, 5}));
    set.Clear();
    EXPECT_TRUE(set.m_tags.empty());
}

TEST(TagSet, LoadFromALevelStream)
{
    BinaryWriter w;
    w.Write(int32_t(2));
    w.Write(uint32_t(0xAABBCCDD));
    w.Write(uint32_t(7));
    w.Write(int32_t(0));
    ValueStoreBytes bytes(w.GetData(), w.GetData() + w.GetDataSize());
    BinaryReaderNormal r(bytes);
    TagSet set;
    set = std::vector<unsigned>{9, 9, 9};
    EXPECT_TRUE(set.Load(r));
    EXPECT_EQ(set.m_tags, (std::vector<unsigned>{0xAABBCCDD, 7}));
    EXPECT_TRUE(set.Load(r));  // count 0 empties the set
    EXPECT_TRUE(set.m_tags.empty());
    EXPECT_FALSE(r.mFailed);

    struct Bad {
        const char* what;
        ValueStoreBytes bytes;
    } bad[] = {
        {"one tag short", {2, 0, 0, 0, 1, 0, 0, 0}},
        {"negative count", {'\xFF', '\xFF', '\xFF', '\xFF'}},
        {"huge count", {'\xFF', '\xFF', '\xFF', '\x7F', 1, 2, 3, 4}},
        {"no count", {1, 0}},
    };
    for (const Bad& c : bad) {
        BinaryReaderChecked in(c.bytes);
        TagSet t;
        t = std::vector<unsigned>{1};
        EXPECT_FALSE(t.Load(in)) << c.what;
        EXPECT_TRUE(in.mFailed) << c.what;
        EXPECT_TRUE(t.m_tags.empty()) << c.what;
    }
}

TEST(TagSet, SerialisesAsSimTagsAndReadsBack)
{
    TagSet set;
    set = std::vector<unsigned>{5, 6};
    SerializerMetaData meta;
    Serializer w(&meta);
    set.Serialize(w);
    EXPECT_EQ(ValueStoreWritten(w), (ValueStoreBytes{2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
    const auto& records = meta.GetRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].Name(), "SimTags");
    EXPECT_EQ(records[1].Name(), "m_tags");
    EXPECT_EQ(records[1].mSize, 12u);
    EXPECT_EQ(records[3].Name(), "_0001");
    EXPECT_EQ(records[3].mType, StoreMetaRecord::TYPE_UINT32);

    ValueStoreBytes bytes = ValueStoreWritten(w);
    BinaryReaderNormal in(bytes);
    Serializer r(in);
    TagSet back;
    back = std::vector<unsigned>{1, 2, 3};
    back.Serialize(r);
    EXPECT_EQ(back.m_tags, set.m_tags);

    cStringBuilder text(8);
    set.GetStringRepresentation(text);
    EXPECT_STREQ(text.c_str(), "PRODUCTION PRODUCTION ");
}

TEST(Variant, DefaultsAndTheBaseStore)
{
    cVariant v;
    EXPECT_EQ(v.GetType(), cVariant::TYPE_NULL);
    EXPECT_EQ(cVariant::VARNULL.GetType(), cVariant::TYPE_NULL);
    uint32_t words[2];
    std::memcpy(words, &cVariant::VARNULL.mValue, 8);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);

    cValStore store;
    cVariant out(3.0f);
    EXPECT_FALSE(store.GetValue(Util::HashI("health"), out));
    EXPECT_EQ(out.GetType(), cVariant::TYPE_NULL);
    bool result = true;
    EXPECT_FALSE(store.CheckForTag(1, 2, result));
    EXPECT_FALSE(result);
    EXPECT_FALSE(store.SetValue(1, cVariant(true)));

    // A store answers its own keys and passes the rest on.
    struct Health : cValStore {
        bool GetValue(unsigned key, cVariant& value) const override
        {
            if (key != Util::HashI("health")) return cValStore::GetValue(key, value);
            value = cVariant(75.0f);
            return true;
        }
    } health;
    const cValStore& asBase = health;
    EXPECT_TRUE(asBase.GetValue(Util::HashI("Health"), out));
    EXPECT_EQ(out.GetNumber(), 75.0f);
    EXPECT_FALSE(asBase.GetValue(Util::HashI("armour"), out));
}

// Typed reads answer only a key holding that type and leave `out` alone otherwise.
TEST(Variant, TypedReadsOfAStore)
{
    struct Store : cValStore {
        bool GetValue(unsigned key, cVariant& value) const override
        {
            if (key == 1)
                value = cVariant(Vect2(3.0f, 4.0f));
            else if (key == 2)
                value = cVariant(uint32_t(7));
            else if (key == 3)
                value = cVariant(true);
            else
                return false;
            return true;
        }
    } store;
    Vect2 vect(-1.0f, -1.0f);
    uint32_t integer = 99;
    EXPECT_TRUE(store.GetVect(1, vect));
    EXPECT_EQ(vect, Vect2(3.0f, 4.0f));
    EXPECT_TRUE(store.GetInteger(2, integer));
    EXPECT_EQ(integer, 7u);
    for (unsigned key : {2u, 3u, 4u}) EXPECT_FALSE(store.GetVect(key, vect)) << key;
    for (unsigned key : {1u, 3u, 4u}) EXPECT_FALSE(store.GetInteger(key, integer)) << key;
    EXPECT_EQ(vect, Vect2(3.0f, 4.0f));
    EXPECT_EQ(integer, 7u);
}

TEST(Variant, SerialisedFormOfEachKind)
{
    struct Case {
        cVariant value;
        ValueStoreBytes bytes;
        std::vector<std::pair<const char*, StoreMetaRecord::Type>> records;
    } cases[] = {
        {cVariant(1.0f),
         {0, 0, 0, 0, 0, 0, '\x80', '\x3F'},
         {{"cVariant", StoreMetaRecord::TYPE_GROUP},
          {"mType", StoreMetaRecord::TYPE_GROUP},
          {"mValue.mNumber", StoreMetaRecord::TYPE_FLOAT}}},
        {cVariant(Vect2(1.0f, -2.0f)),
         {1, 0, 0, 0, 0, 0, '\x80', '\x3F', 0, 0, 0, '\xC0'},
         {{"cVariant", StoreMetaRecord::TYPE_GROUP},
          {"mType", StoreMetaRecord::TYPE_GROUP},
          {"mValue.mVect", StoreMetaRecord::TYPE_GROUP},
          {"_0000", StoreMetaRecord::TYPE_FLOAT},
          {"_0001", StoreMetaRecord::TYPE_FLOAT}}},
        {cVariant(true),
         {2, 0, 0, 0, 1},
         {{"cVariant", StoreMetaRecord::TYPE_GROUP},
          {"mType", StoreMetaRecord::TYPE_GROUP},
          {"mValue.mBool", StoreMetaRecord::TYPE_BOOL}}},
        {cVariant(uint32_t(77)),
         {3, 0, 0, 0},
         {{"cVariant", StoreMetaRecord::TYPE_GROUP}, {"mType", StoreMetaRecord::TYPE_GROUP}}},
        {cVariant(), {4, 0, 0, 0}, {{"cVariant", StoreMetaRecord::TYPE_GROUP}, {"mType", StoreMetaRecord::TYPE_GROUP}}},
    };
    for (Case& c : cases) {
        SerializerMetaData meta;
        Serializer w(&meta);
        c.value.Serialize(w);
        EXPECT_EQ(ValueStoreWritten(w), c.bytes) << c.value.GetType();
        ASSERT_EQ(meta.GetRecords().size(), c.records.size()) << c.value.GetType();
        for (size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(meta.GetRecords()[i].Name(), c.records[i].first);
            EXPECT_EQ(meta.GetRecords()[i].mType, c.records[i].second);
        }

        ValueStoreBytes bytes = ValueStoreWritten(w);
        BinaryReaderNormal in(bytes);
        Serializer r(in);
        cVariant back(uint32_t(5));
        back.Serialize(r);
        EXPECT_FALSE(r.Failed());
        EXPECT_EQ(back.GetType(), c.value.GetType());
        switch (c.value.GetType()) {
            case cVariant::TYPE_NUMBER:
                EXPECT_EQ(back.GetNumber(), 1.0f);
                break;
            case cVariant::TYPE_VECTOR:
                EXPECT_TRUE(back.GetVect() == Vect2(1.0f, -2.0f));
                break;
            case cVariant::TYPE_BOOL:
                EXPECT_TRUE(back.GetBool());
                break;
            case cVariant::TYPE_INTEGER:
                EXPECT_EQ(back.GetInteger(), 5u);
                break;  // only the kind is stored
            default:
                break;
        }
    }

    // A kind no writer produces fails the read and leaves a null variant.
    ValueStoreBytes bad = {9, 0, 0, 0, 1, 2, 3, 4};
    BinaryReaderNormal in(bad);
    Serializer r(in);
    cVariant v(2.0f);
    v.Serialize(r);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(v.GetType(), cVariant::TYPE_NULL);
}

}  // namespace
