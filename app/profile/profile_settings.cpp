#include "app/profile/profile_settings.h"

#include "app/app_interface.h"
#include "app/profile/profile_manager.h"
#include "graphics/effect_helpers.h"

void ProfileSettings::Serialize(BinaryWriter& out) const
{
    out.Write(kProfileDataTag);
    // The file keeps the sound volume first although the record leads with music.
    out.Write(mSoundVolume);
    out.Write(mMusicVolume);
    out.Write(uint8_t(mRumbleEnabled ? 1 : 0));
    out.Write(uint8_t(mBloomEnabled ? 1 : 0));
    out.Write(uint8_t(mDisplacementsEnabled ? 1 : 0));
    out.Write(uint8_t(mZoomBlurEnabled ? 1 : 0));
}

void ProfileSettings::Deserialize(BinaryReader& in)
{
    if (in.ReadUInt32() != kProfileDataTag) return;
    mSoundVolume = in.ReadSingle();
    mMusicVolume = in.ReadSingle();
    mRumbleEnabled = in.ReadBoolean();
    mBloomEnabled = in.ReadBoolean();
    mDisplacementsEnabled = in.ReadBoolean();
    mZoomBlurEnabled = in.ReadBoolean();
}

bool ReadProfileSettings(const std::vector<char>& blob, ProfileSettings& settings)
{
    // Only the older "V001" form reads as the defaults; a tag this build does
    // not know, or bytes past the record, is a file it cannot read whole.
    const uint32_t tag = KnownProfileBlobTag(blob);
    if (tag == 0) return false;
    ProfileSettings read = settings;
    BinaryReaderChecked in(blob);
    read.Deserialize(in);
    if (in.mFailed || (tag == kProfileDataTag && in.BytesLeft() != 0)) return false;
    settings = read;
    return true;
}

void ProfileSettings::ApplyAllSettings()
{
    ProfileManagerInterface* profiles = ProfileManager::s_instance;
    AppInterface* app = GetAppInstance();
    for (int user = 0; user < 4; ++user) {
        ProfileSettings settings;
        UserProfile* profile = profiles ? profiles->GetUserProfile(user) : nullptr;
        if (!profile) continue;
        if (!profile->mSettings.empty() && !ReadProfileSettings(profile->mSettings, settings)) continue;
        if (app && app->GetInputThread()) app->GetInputThread()->EnableRumble(settings.IsRumbleEnabled(), user);
        // The effect switches are global: the last readable profile decides them.
        QGraphics::BloomEnable(settings.IsBloomEnabled());
        QGraphics::DisplacementsEnable(settings.IsDisplacementsEnabled());
        QGraphics::ZoomBlurEnable(settings.IsZoomBlurEnabled());
    }
}
