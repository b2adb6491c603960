#include "app/profile/profile_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/profile/profile_manager.h"
#include "foundation/hash.h"
#include "graphics/post_effects_placeholder.h"
#include "tests/app/profile/profile_test_helpers.h"

using profile_test::Bytes;

namespace {

// Golden forms, cross-checked with Python's struct module ('<4sff4B' and
// '<4sI' + n*'Ii' + 'I' + m*'Ii').
const std::vector<char> kDefaultSettings =
    Bytes({0x56, 0x30, 0x30, 0x32, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x01, 0x01, 0x01});
const std::vector<char> kHalfQuarterSettings =
    Bytes({0x56, 0x30, 0x30, 0x32, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x01, 0x00, 0x01, 0x00});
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

}  // namespace

TEST(ProfileSettingsForm, DefaultsAndGoldenBytesRoundTrip)
{
    EXPECT_EQ(WriteProfileBlob(ProfileSettings()), kDefaultSettings);

    ProfileSettings read;
    ASSERT_TRUE(ReadProfileSettings(kHalfQuarterSettings, read));
    // The first float of the file is the sound volume.
    EXPECT_EQ(read.GetSoundVolume(), 0.5f);
    EXPECT_EQ(read.GetMusicVolume(), 0.25f);
    EXPECT_TRUE(read.IsRumbleEnabled());
    EXPECT_FALSE(read.IsBloomEnabled());
    EXPECT_TRUE(read.IsDisplacementsEnabled());
    EXPECT_FALSE(read.IsZoomBlurEnabled());
    EXPECT_EQ(WriteProfileBlob(read), kHalfQuarterSettings);

    // Any non-zero byte reads as true.
    std::vector<char> twos = kDefaultSettings;
    std::memset(twos.data() + 12, 2, 4);
    ASSERT_TRUE(ReadProfileSettings(twos, read));
    EXPECT_TRUE(read.IsBloomEnabled());
    EXPECT_EQ(WriteProfileBlob(read), kDefaultSettings);
}

TEST(ProfileSettingsForm, VolumesClampOnlyThroughSetters)
{
    ProfileSettings settings;
    settings.SetMusicVolume(1.5f);
    settings.SetSoundVolume(-0.2f);
    EXPECT_EQ(settings.GetMusicVolume(), 1.0f);
    EXPECT_EQ(settings.GetSoundVolume(), 0.0f);

    std::vector<char> loud = kDefaultSettings;
    const float big = 1.5f;
    std::memcpy(loud.data() + 4, &big, 4);
    ProfileSettings read;
    ASSERT_TRUE(ReadProfileSettings(loud, read));
    EXPECT_EQ(read.GetSoundVolume(), 1.5f);
}

TEST(ProfileSettingsForm, WrongTagKeepsRecordAndShortBlobFails)
{
    std::vector<char> v001 = kHalfQuarterSettings;
    v001[3] = '1';
    ProfileSettings read;
    ASSERT_TRUE(ReadProfileSettings(v001, read));
    EXPECT_EQ(WriteProfileBlob(read), kDefaultSettings);

    for (size_t size : {size_t(0), size_t(3), size_t(8), size_t(15)}) {
        SCOPED_TRACE(size);
        std::vector<char> shortBlob(kHalfQuarterSettings.begin(), kHalfQuarterSettings.begin() + long(size));
        ProfileSettings untouched;
        EXPECT_FALSE(ReadProfileSettings(shortBlob, untouched));
        EXPECT_EQ(WriteProfileBlob(untouched), kDefaultSettings);
    }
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

class ApplySettings : public profile_test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        SetAccountNameForTesting("anna");
        mApp->SetInputThread(&mInput);
    }
    void TearDown() override
    {
        DestroyProfileManager(nullptr);
        SetAccountNameForTesting(nullptr);
        StoreFixture::TearDown();
    }
    profile_test::RecordingInput mInput;
};

TEST_F(ApplySettings, PushesRumbleAndEffectsOfEveryUser)
{
    ProfileSettings stored;
    stored.SetRumbleEnabled(false);
    stored.SetBloomEnabled(false);
    stored.SetZoomBlurEnabled(false);
    WriteRemote("anna.dat", WriteProfileBlob(stored));
    ProfileManagerInterface* profiles = CreateProfileManager();
    QGraphics::BloomEnable(true);
    QGraphics::ZoomBlurEnable(true);
    QGraphics::DisplacementsEnable(false);

    // Main user -1: every index reaches the one stored profile.
    ProfileSettings::ApplyAllSettings();
    EXPECT_EQ(mInput.mRumble, (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, false}, {3, false}}));
    EXPECT_FALSE(QGraphics::IsBloomEnabled());
    EXPECT_TRUE(QGraphics::IsDisplacementsEnabled());
    EXPECT_FALSE(QGraphics::IsZoomBlurEnabled());

    // The guest has no settings: defaults for users other than the main one;
    // the last user (a guest) decides the global switches.
    profiles->SetMainProfile(0);
    mInput.mRumble.clear();
    ProfileSettings::ApplyAllSettings();
    EXPECT_EQ(mInput.mRumble, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, true}, {3, true}}));
    EXPECT_TRUE(QGraphics::IsBloomEnabled());

    // An unreadable main blob skips that user.
    profiles->GetUserProfile(0)->mSettings.resize(7);
    mInput.mRumble.clear();
    ProfileSettings::ApplyAllSettings();
    EXPECT_EQ(mInput.mRumble, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));
}

TEST_F(ApplySettings, SettingsMessageIsReadCheckedAndIgnoredWhenShort)
{
    CreateProfileManager();
    ProfileSettings stored;
    stored.SetRumbleEnabled(false);
    std::vector<char> blob = WriteProfileBlob(stored);

    sMessage shortSettings(MSG_SettingsLoaded);
    shortSettings.mArg1 = 1;
    shortSettings.mPayload.assign(blob.begin(), blob.begin() + 9);
    mApp->OnAppMessage(shortSettings);
    EXPECT_TRUE(mInput.mRumble.empty());
    ASSERT_FALSE(mLog.Lines().empty());
    EXPECT_NE(mLog.Lines().back().find("ignored unreadable settings of user 1"), std::string::npos);

    sMessage whole(MSG_SettingsLoaded);
    whole.mArg1 = 1;
    whole.mPayload = blob;
    mApp->OnAppMessage(whole);
    ASSERT_FALSE(mInput.mRumble.empty());
    EXPECT_EQ(mInput.mRumble.front(), std::make_pair(1, false));
}
