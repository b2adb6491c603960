#include "render/sound_port.h"

#include "sound/quor_sound.h"

namespace Rendering {

namespace {

class QuorSoundPort : public SoundPort {
public:
    bool NoSound() override { return QuorSound::GetState().mNoSound; }
    bool NoMusic() override { return QuorSound::GetState().mNoMusic; }

    void Update(float dt, const Vect2& position, const Vect2& size) override { QuorSound::Update(dt, position, size); }
    void PlaySound(const char* name, const Vect2& position) override { QuorSound::playSound(name, position); }
    void PlayLoopingSound(uint32_t owner, const char* name, const Vect2& position) override
    {
        QuorSound::playLoopingSound(owner, name, position);
    }
    void StopLoopingSound(uint32_t owner, const char* name) override { QuorSound::stopLoopingSound(owner, name); }
    void StopAllLoopingSoundsForOwner(uint32_t owner) override { QuorSound::stopAllLoopingSoundsForOwner(owner); }
    void UpdateLoopingSoundPosition(uint32_t owner, const Vect2& position) override
    {
        QuorSound::updateLoopingSoundPosition(owner, position);
    }
    void StopAllSounds() override { QuorSound::StopAllSounds(); }
    void PlayMusic(const char* name) override { QuorSound::playMusic(name); }
    void StopMusic() override { QuorSound::stopMusic(); }
    void StartDurationMusicCue(const char* cue) override { QuorSound::StartDurationMusicCue(cue); }
    void StopDurationMusicCue(const char* cue) override { QuorSound::StopDurationMusicCue(cue); }
    void KillAllPrompts() override { QuorSound::killAllPrompts(); }
    void SetReverb(const char* preset) override { QuorSound::SetReverb(preset); }
    void ResetReverb() override { QuorSound::ResetReverb(); }
    void InstantMusicCue(const char* cue) override { QuorSound::InstantMusicCue(cue); }
    void SetParameterValue(const char* name, float value) override { QuorSound::SetParameterValue(name, value); }
    void MuteSounds() override { QuorSound::MuteSounds(); }
    void UnmuteSounds() override { QuorSound::UnmuteSounds(); }
    void DisableSound() override { QuorSound::DisableSound(); }
    void EnableSound() override { QuorSound::EnableSound(); }
};

}  // namespace

SoundPort& GetSound()
{
    static QuorSoundPort port;
    return port;
}

}  // namespace Rendering
