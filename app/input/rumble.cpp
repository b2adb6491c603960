#include "app/input/rumble.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "foundation/log.h"

SDL_Haptic* GSDLHaptics[kMaxHapticSlots] = {};

namespace Input {

namespace {

class SDLHapticOutput : public HapticOutput {
public:
    bool HasDevice(int slot) const override
    {
        return slot >= 0 && slot < kMaxHapticSlots && GSDLHaptics[slot] != nullptr;
    }
    void Play(int slot, float strength, uint32_t lengthMs) override
    {
        if (HasDevice(slot)) SDL_HapticRumblePlay(GSDLHaptics[slot], strength, lengthMs);
    }
    void Stop(int slot) override
    {
        if (HasDevice(slot)) SDL_HapticRumbleStop(GSDLHaptics[slot]);
    }
};

std::atomic<HapticOutput*> s_output{nullptr};

}  // namespace

HapticOutput& GetSDLHapticOutput()
{
    static SDLHapticOutput output;
    return output;
}

HapticOutput& GetHapticOutput()
{
    HapticOutput* output = s_output.load();
    return output ? *output : GetSDLHapticOutput();
}

void SetHapticOutput(HapticOutput* output)
{
    s_output.store(output);
}

}  // namespace Input

Rumbler::Rumbler() : mUser(-1), mEnabled(false), mLastIntensity{0, 0} {}

Rumbler::Rumbler(int user) : mUser(user), mEnabled(true), mLastIntensity{0, 0} {}

void Rumbler::AddRumble(int id, const RumbleParameters& params)
{
    if (!(params.mDuration > 0.0f)) {
        db::Log(db::GAME_ID, "Rumbler::AddRumble -- Invalid rumbleID %d for user %d, %.2f duration.", id, mUser,
                static_cast<double>(params.mDuration));
        return;
    }
    mRumbles.push_back(RumbleData{id, 0.0f, params.mDuration, params.mEnvelope, params.mLooping});
}

void Rumbler::RemoveRumble(int id)
{
    auto it = std::find_if(mRumbles.begin(), mRumbles.end(), [id](const RumbleData& r) { return r.mRumbleID == id; });
    if (it == mRumbles.end()) {
        db::Log(db::GAME_ID, "Rumbler::RemoveRumble-- could not find rumbleID %d! %d rumbles on stack for user %d.", id,
                static_cast<int>(mRumbles.size()), mUser);
        return;
    }
    mRumbles.erase(it);
}

void Rumbler::Update(float dt)
{
    if (!mEnabled) return;
    for (size_t i = 0; i < mRumbles.size();) {
        RumbleData& r = mRumbles[i];
        r.mElapsed += dt;
        if (!r.mLooping && r.mElapsed > r.mDuration)
            mRumbles.erase(mRumbles.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    Apply();
}

void Rumbler::SetEnabled(bool enabled)
{
    if (HasUser()) mEnabled = enabled;
    mRumbles.clear();
    if (HasUser()) Apply();
}

void Rumbler::Reset()
{
    mRumbles.clear();
    if (HasUser()) Apply();
}

void Rumbler::ApplyRumble()
{
    if (HasUser()) Apply();
}

float Rumbler::ComputeIntensity() const
{
    float strongest = 0.0f;
    for (const RumbleData& r : mRumbles) {
        float phase = r.mLooping ? std::fmod(r.mElapsed, r.mDuration) / r.mDuration : r.mElapsed / r.mDuration;
        phase = std::clamp(phase, 0.0f, 1.0f);
        const float intensity = std::clamp(r.mEnvelope.GetValue(phase), 0.0f, 1.0f);
        strongest = std::max(strongest, intensity);
        if (strongest == 1.0f) break;
    }
    return strongest;
}

// Requests do not add up: the strongest wins, and the device only hears of
// a change in the scaled strength.
void Rumbler::Apply()
{
    const float strength = ComputeIntensity();
    Input::HapticOutput& output = Input::GetHapticOutput();
    if (!HasUser() || !output.HasDevice(mUser)) return;
    const auto scaled = static_cast<uint32_t>(static_cast<double>(strength) * 65535.0);
    if (scaled == mLastIntensity[0] && scaled == mLastIntensity[1]) return;
    mLastIntensity[0] = scaled;
    mLastIntensity[1] = scaled;
    if (scaled > 0)
        output.Play(mUser, strength, kInfiniteLength);
    else
        output.Stop(mUser);
}
