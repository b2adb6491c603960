#pragma once

// The renderer's one way into the sound service: the calls its messages and
// frames make, and the "nosound" and "nomusic" switches that gate them. The
// game's port forwards each call to the sound service unchanged; tests record.

#include <cstdint>

#include "foundation/maths.h"

namespace Rendering {

class SoundPort {
public:
    virtual ~SoundPort() = default;

    virtual bool NoSound() = 0;
    virtual bool NoMusic() = 0;

    virtual void Update(float dt, const Vect2& listenerPosition, const Vect2& listenerSize) = 0;
    virtual void PlaySound(const char* name, const Vect2& position) = 0;
    virtual void PlayLoopingSound(uint32_t owner, const char* name, const Vect2& position) = 0;
    virtual void StopLoopingSound(uint32_t owner, const char* name) = 0;
    virtual void StopAllLoopingSoundsForOwner(uint32_t owner) = 0;
    virtual void UpdateLoopingSoundPosition(uint32_t owner, const Vect2& position) = 0;
    virtual void StopAllSounds() = 0;
    virtual void PlayMusic(const char* name) = 0;
    virtual void StopMusic() = 0;
    virtual void StartDurationMusicCue(const char* cue) = 0;
    virtual void StopDurationMusicCue(const char* cue) = 0;
    virtual void KillAllPrompts() = 0;
    virtual void SetReverb(const char* preset) = 0;
    virtual void ResetReverb() = 0;
    virtual void InstantMusicCue(const char* cue) = 0;
    virtual void SetParameterValue(const char* name, float value) = 0;
    virtual void MuteSounds() = 0;
    virtual void UnmuteSounds() = 0;
    virtual void DisableSound() = 0;
    virtual void EnableSound() = 0;
};

// The game's port: every call goes to the sound service.
SoundPort& GetSound();

}  // namespace Rendering
