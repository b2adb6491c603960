#include "app/profile/profile_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/profile/profile_manager.h"
#include "foundation/hash.h"
#include "graphics/effect_helpers.h"
#include "tests/app/profile/profile_test_helpers.h"

using profile_test::Bytes;

namespace {

// Golden forms, cross-checked with Python's struct module ('<4sff4B').
const std::vector<char> kDefaultSettings =
    Bytes({0x56, 0x30, 0x30, 0x32, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x01, 0x01, 0x01});
const std::vector<char> kHalfQuarterSettings =
    Bytes({0x56, 0x30, 0x30, 0x32, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x01, 0x00, 0x01, 0x00});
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

    // A later build's form, or bytes past the record, cannot be read whole.
    std::vector<char> v003 = kHalfQuarterSettings, longer = kHalfQuarterSettings;
    v003[3] = '3';
    longer.push_back(0);
    for (const std::vector<char>& blob : {v003, longer}) {
        ProfileSettings untouched;
        EXPECT_FALSE(ReadProfileSettings(blob, untouched));
        EXPECT_EQ(WriteProfileBlob(untouched), kDefaultSettings);
    }

    for (size_t size : {size_t(0), size_t(3), size_t(8), size_t(15)}) {
        SCOPED_TRACE(size);
        std::vector<char> shortBlob(kHalfQuarterSettings.begin(), kHalfQuarterSettings.begin() + long(size));
        ProfileSettings untouched;
        EXPECT_FALSE(ReadProfileSettings(shortBlob, untouched));
        EXPECT_EQ(WriteProfileBlob(untouched), kDefaultSettings);
    }
}

class ApplySettings : public profile_test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        mApp->SetInputThread(&mInput);
    }
    void TearDown() override
    {
        DestroyProfileManager(nullptr);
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
    ProfileManagerInterface* profiles = CreateProfileManager("anna");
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
    CreateProfileManager("anna");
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
