#include "profile_data/profile_save_data.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "foundation/hash.h"

namespace {

std::vector<char> Bytes(std::initializer_list<int> values)
{
    std::vector<char> out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Golden form, cross-checked with Python's struct module
// ('<4sI' + n*'Ii' + 'I' + m*'Ii').
const std::vector<char> kSave =
    Bytes({0x56, 0x30, 0x30, 0x32, 0x04, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
           0x00, 0x14, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0x1E, 0x00, 0x00, 0x00, 0xFF, 0xFF,
           0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05,
           0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xA0, 0x02, 0x00, 0x00, 0x00});

ProfileSaveData GoldenSaveData()
{
    ProfileSaveData data;
    // Inserted out of order; the high id sorts last as an unsigned number.
    data.SetCounter(30, -1, ProfileSaveData::AGGREGATE_REPLACE);
    data.SetCounter(0x80000000u, 7, ProfileSaveData::AGGREGATE_REPLACE);
    data.SetCounter(10, 5, ProfileSaveData::AGGREGATE_REPLACE);
    data.SetCounter(20, 0x12345678, ProfileSaveData::AGGREGATE_REPLACE);
    data.UnlockWeapon(2, 0xA0000001u);
    data.UnlockWeapon(1, 5);
    return data;
}

TEST(ProfileSaveDataForm, GoldenBytesAndRoundTrip)
{
    EXPECT_EQ(WriteProfileBlob(ProfileSaveData()), Bytes({0x56, 0x30, 0x30, 0x32, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(WriteProfileBlob(GoldenSaveData()), kSave);

    ProfileSaveData read;
    ASSERT_TRUE(ReadProfileSaveData(kSave, read));
    EXPECT_EQ(WriteProfileBlob(read), kSave);
    int value = 0;
    EXPECT_TRUE(read.GetCounter(30, value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(read.GetCounter(0x80000000u, value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(read.IsWeaponUnlocked(0, 0xA0000001u));
    EXPECT_FALSE(read.IsWeaponUnlocked(2, 6));
}

TEST(ProfileSaveDataForm, OlderTagReadsCountersOnly)
{
    std::vector<char> v001 = kSave;
    v001[3] = '1';
    ProfileSaveData read;
    ASSERT_TRUE(ReadProfileSaveData(v001, read));
    EXPECT_EQ(read.GetCounters().size(), 4u);
    EXPECT_TRUE(read.GetWeaponUnlocks().empty());

    // A repeated weapon hash keeps its first entry.
    std::vector<char> repeated =
        Bytes({0x56, 0x30, 0x30, 0x32, 0, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0});
    ASSERT_TRUE(ReadProfileSaveData(repeated, read));
    ASSERT_EQ(read.GetWeaponUnlocks().size(), 1u);
    EXPECT_EQ(read.GetWeaponUnlocks().begin()->mDifficulty, 1);
}

TEST(ProfileSaveDataForm, UnknownTagsAndTrailingBytesFailWithoutTouchingRecord)
{
    std::vector<char> later = kSave, garbage = kSave, longer = kSave;
    later[3] = '3';
    garbage[0] = 0;
    longer.push_back(0);
    for (const std::vector<char>& blob : {later, garbage, longer}) {
        ProfileSaveData kept = GoldenSaveData();
        EXPECT_FALSE(ReadProfileSaveData(blob, kept));
        EXPECT_EQ(WriteProfileBlob(kept), kSave);
    }
}

TEST(ProfileSaveDataForm, TruncatedOrOverlongCountsFailWithoutTouchingRecord)
{
    ProfileSaveData kept = GoldenSaveData();
    // Every cut of the golden blob fails.
    for (size_t size = 0; size < kSave.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<char> cut(kSave.begin(), kSave.begin() + long(size));
        EXPECT_FALSE(ReadProfileSaveData(cut, kept));
    }
    // Counts far beyond the bytes left fail at once, without a huge allocation.
    std::vector<char> huge = Bytes({0x56, 0x30, 0x30, 0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    EXPECT_FALSE(ReadProfileSaveData(huge, kept));
    std::vector<char> hugeWeapons = Bytes({0x56, 0x30, 0x30, 0x32, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_FALSE(ReadProfileSaveData(hugeWeapons, kept));
    EXPECT_EQ(WriteProfileBlob(kept), kSave);
}

TEST(ProfileSaveDataCounters, AggregateRules)
{
    struct Case {
        int rule;
        int old;
        int value;
        bool result;
        int stored;
    };
    const Case cases[] = {
        {0, 4, 3, true, 3},    {0, 4, 9, true, 9},  {1, 4, 3, true, 3},   {1, 4, 9, false, 4},
        {1, 4, 4, false, 4},   {2, 4, 9, true, 9},  {2, 4, 3, false, 4},  {3, 4, 3, false, 7},
        {3, 4, -6, false, -2}, {7, 4, 1, false, 4}, {-1, 4, 1, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " old " << c.old << " value " << c.value);
        ProfileSaveData data;
        data.SetCounter(77, c.old, ProfileSaveData::AGGREGATE_REPLACE);
        EXPECT_EQ(data.SetCounter(77, c.value, ProfileSaveData::eAggregateMethod(c.rule)), c.result);
        int stored = 0;
        ASSERT_TRUE(data.GetCounter(77, stored));
        EXPECT_EQ(stored, c.stored);
    }
    // An absent id is inserted whatever the rule.
    for (int rule : {0, 1, 2, 3, 9}) {
        ProfileSaveData data;
        EXPECT_TRUE(data.SetCounter(5, 12, ProfileSaveData::eAggregateMethod(rule)));
        int stored = 0;
        EXPECT_TRUE(data.GetCounter(5, stored));
        EXPECT_EQ(stored, 12);
    }
    ProfileSaveData data;
    int untouched = 42;
    EXPECT_FALSE(data.GetCounter(5, untouched));
    EXPECT_EQ(untouched, 42);
}

TEST(ProfileSaveDataCounters, WeaponUnlockKeepsFirstDifficulty)
{
    ProfileSaveData data;
    const uint32_t gun = Util::HashI("Shotgun");
    EXPECT_TRUE(data.UnlockWeapon(1, gun));
    EXPECT_FALSE(data.UnlockWeapon(3, gun));
    ASSERT_EQ(data.GetWeaponUnlocks().size(), 1u);
    EXPECT_EQ(data.GetWeaponUnlocks().begin()->mDifficulty, 1);
    EXPECT_TRUE(data.IsWeaponUnlocked(3, gun));
}

}  // namespace
