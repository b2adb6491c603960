#pragma once

#include <cstdint>
#include <vector>

#include "foundation/geometry/keyframed_envelope.h"
#include "input_model/rumble_parameters.h"

struct _SDL_Haptic;
typedef struct _SDL_Haptic SDL_Haptic;

// The rumble devices of the controller slots, null where a slot has none. The
// input thread opens and closes them; the rumblers play through them.
constexpr int kMaxHapticSlots = 32;
extern SDL_Haptic* GSDLHaptics[kMaxHapticSlots];

namespace Input {

// Where rumble strengths go: SDL's haptic devices, or a test's recorder.
class HapticOutput {
public:
    virtual ~HapticOutput() = default;
    virtual bool HasDevice(int slot) const = 0;
    // Plays the rumble effect at `strength` (0 to 1) for `lengthMs`.
    virtual void Play(int slot, float strength, uint32_t lengthMs) = 0;
    virtual void Stop(int slot) = 0;
};

// The output over GSDLHaptics.
HapticOutput& GetSDLHapticOutput();
HapticOutput& GetHapticOutput();
// Replaces the output of every rumbler; null restores SDL's.
void SetHapticOutput(HapticOutput* output);

}  // namespace Input

// The active rumble requests of one controller slot. Not locked itself: every
// call runs on the input thread or under its lock.
class Rumbler {
public:
    static constexpr uint32_t kInfiniteLength = 0xFFFFFFFFu;

    struct RumbleData {
        int32_t mRumbleID;
        float mElapsed;
        float mDuration;
        Util::KeyframedEnvelope<float> mEnvelope;
        bool mLooping;
    };

    Rumbler();
    explicit Rumbler(int user);

    void AddRumble(int id, const RumbleParameters& params);
    void RemoveRumble(int id);
    // Ages the requests by dt seconds, drops finished ones and applies.
    void Update(float dt);
    void SetEnabled(bool enabled);
    void Reset();
    void ApplyRumble();

    // The strongest current intensity, 0 to 1.
    float ComputeIntensity() const;

    int GetUser() const { return mUser; }
    void SetUser(int user) { mUser = user; }
    bool IsEnabled() const { return mEnabled; }
    const std::vector<RumbleData>& GetRumbles() const { return mRumbles; }

private:
    // Only slots 0 to 3 ever drive a device (-1 counts as outside).
    bool HasUser() const { return static_cast<unsigned>(mUser) <= 3u; }
    void Apply();

    std::vector<RumbleData> mRumbles;
    int32_t mUser;
    bool mEnabled;
    uint32_t mLastIntensity[2];
};
