#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/binary_stream.h"
#include "profile_data/profile_save_data.h"

// A player's options. The whole of the settings file is this record's form.
class ProfileSettings : public cSerializable {
public:
    enum RPContext : int { RP_MAIN_MENU = 0, RP_IN_GAME = 1 };

    ProfileSettings() = default;

    float GetMusicVolume() const { return mMusicVolume; }
    float GetSoundVolume() const { return mSoundVolume; }
    void SetMusicVolume(float volume) { mMusicVolume = std::clamp(volume, 0.0f, 1.0f); }
    void SetSoundVolume(float volume) { mSoundVolume = std::clamp(volume, 0.0f, 1.0f); }

    bool IsRumbleEnabled() const { return mRumbleEnabled; }
    bool IsBloomEnabled() const { return mBloomEnabled; }
    bool IsDisplacementsEnabled() const { return mDisplacementsEnabled; }
    bool IsZoomBlurEnabled() const { return mZoomBlurEnabled; }
    void SetRumbleEnabled(bool enabled) { mRumbleEnabled = enabled; }
    void SetBloomEnabled(bool enabled) { mBloomEnabled = enabled; }
    void SetDisplacementsEnabled(bool enabled) { mDisplacementsEnabled = enabled; }
    void SetZoomBlurEnabled(bool enabled) { mZoomBlurEnabled = enabled; }

    // Other platforms show the player's situation to friends; nothing here.
    static void SetRichPresence(int, RPContext, uint32_t) {}

    void Serialize(BinaryWriter& out) const override;
    // A wrong tag leaves the record as it was.
    void Deserialize(BinaryReader& in) override;

    // Pushes every user's stored rumble and effect switches to the input
    // thread and the graphics device.
    static void ApplyAllSettings();

private:
    float mMusicVolume = 1.0f;
    float mSoundVolume = 1.0f;
    bool mRumbleEnabled = true;
    bool mBloomEnabled = true;
    bool mDisplacementsEnabled = true;
    bool mZoomBlurEnabled = true;
};

// Reads a settings blob with the checked reader; false (record untouched)
// when the blob is short, carries an unknown tag, or bytes past a "V002" record.
bool ReadProfileSettings(const std::vector<char>& blob, ProfileSettings& settings);
