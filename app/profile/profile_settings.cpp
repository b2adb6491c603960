#include "app/profile/profile_settings.h"

#include "app/app_interface.h"
#include "app/profile/profile_manager.h"
#include "graphics/post_effects_placeholder.h"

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

void ProfileSaveData::Serialize(BinaryWriter& out) const
{
    out.Write(kProfileDataTag);
    out.Write(uint32_t(mCounters.size()));
    for (const Counter& c : mCounters) {
        out.Write(c.first);
        out.Write(c.second);
    }
    out.Write(uint32_t(mWeaponUnlocks.size()));
    for (const sWeaponUnlock& w : mWeaponUnlocks) {
        out.Write(w.mWeaponHash);
        out.Write(w.mDifficulty);
    }
}

void ProfileSaveData::Deserialize(BinaryReader& in)
{
    const uint32_t tag = in.ReadUInt32();
    mCounters.clear();
    const uint32_t count = in.ReadUInt32();
    // A count the remaining bytes cannot hold fails the read before any allocation.
    if (in.CheckCount(count, 8)) {
        mCounters.reserve(count);
        for (uint32_t i = 0; i < count && !in.mFailed; ++i) {
            const uint32_t id = in.ReadUInt32();
            const int32_t value = in.ReadInt32();
            mCounters.emplace_back(id, value);
        }
    }
    mWeaponUnlocks.clear();
    // Blobs tagged below "V002" ("V001") carry counters only.
    if (tag > 0x32303055u) {
        const uint32_t weapons = in.ReadUInt32();
        if (in.CheckCount(weapons, 8)) {
            for (uint32_t i = 0; i < weapons && !in.mFailed; ++i) {
                const uint32_t hash = in.ReadUInt32();
                const int32_t difficulty = in.ReadInt32();
                mWeaponUnlocks.insert(sWeaponUnlock{hash, difficulty});
            }
        }
    }
}

bool ReadProfileSettings(const std::vector<char>& blob, ProfileSettings& settings)
{
    ProfileSettings read = settings;
    BinaryReaderChecked in(blob);
    read.Deserialize(in);
    if (in.mFailed) return false;
    settings = read;
    return true;
}

bool ReadProfileSaveData(const std::vector<char>& blob, ProfileSaveData& data)
{
    ProfileSaveData read;
    BinaryReaderChecked in(blob);
    read.Deserialize(in);
    if (in.mFailed) return false;
    data = std::move(read);
    return true;
}

std::vector<char> WriteProfileBlob(const cSerializable& record)
{
    std::vector<char> blob;
    BinaryWriter out(blob);
    record.Serialize(out);
    return blob;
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
