#pragma once

// Records every call a renderer makes on its sound port, one text line per
// call, into a list it may share with a recording graphics port so that a
// test sees the order of both.

#include <string>
#include <vector>

#include "render/sound_port.h"
#include "support/recording_graphics.h"

namespace test_support {

class RecordingSound : public Rendering::SoundPort {
public:
    explicit RecordingSound(std::vector<std::string>& calls) : mCalls(calls) {}

    bool noSound = false;
    bool noMusic = false;

    bool NoSound() override { return noSound; }
    bool NoMusic() override { return noMusic; }

    void Update(float dt, const Vect2& p, const Vect2& s) override
    {
        Add("Sound Update " + F(dt) + " " + V(p) + " " + V(s));
    }
    void PlaySound(const char* name, const Vect2& p) override { Add(std::string("PlaySound ") + name + " " + V(p)); }
    void PlayLoopingSound(uint32_t owner, const char* name, const Vect2& p) override
    {
        Add("PlayLoopingSound " + std::to_string(owner) + " " + name + " " + V(p));
    }
    void StopLoopingSound(uint32_t owner, const char* name) override
    {
        Add("StopLoopingSound " + std::to_string(owner) + " " + name);
    }
    void StopAllLoopingSoundsForOwner(uint32_t owner) override
    {
        Add("StopAllLoopingSoundsForOwner " + std::to_string(owner));
    }
    void UpdateLoopingSoundPosition(uint32_t owner, const Vect2& p) override
    {
        Add("UpdateLoopingSoundPosition " + std::to_string(owner) + " " + V(p));
    }
    void StopAllSounds() override { Add("StopAllSounds"); }
    void PlayMusic(const char* name) override { Add(std::string("PlayMusic ") + name); }
    void StopMusic() override { Add("StopMusic"); }
    void StartDurationMusicCue(const char* cue) override { Add(std::string("StartDurationMusicCue ") + cue); }
    void StopDurationMusicCue(const char* cue) override { Add(std::string("StopDurationMusicCue ") + cue); }
    void KillAllPrompts() override { Add("KillAllPrompts"); }
    void SetReverb(const char* preset) override { Add(std::string("SetReverb ") + preset); }
    void ResetReverb() override { Add("ResetReverb"); }
    void InstantMusicCue(const char* cue) override { Add(std::string("InstantMusicCue ") + cue); }
    void SetParameterValue(const char* name, float value) override
    {
        Add(std::string("SetParameterValue ") + name + " " + F(value));
    }
    void MuteSounds() override { Add("MuteSounds"); }
    void UnmuteSounds() override { Add("UnmuteSounds"); }
    void DisableSound() override { Add("DisableSound"); }
    void EnableSound() override { Add("EnableSound"); }

private:
    static std::string F(float v) { return RecordingGraphics::F(v); }
    static std::string V(const Vect2& v) { return RecordingGraphics::V(v); }
    void Add(std::string s) { mCalls.push_back(std::move(s)); }

    std::vector<std::string>& mCalls;
};

}  // namespace test_support
