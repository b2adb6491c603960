#pragma once

// The game's sound service: process-wide, main thread only. Everything
// audible is an event of the loaded event project, named by its path.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "platform/sound/sound_events.h"

namespace QuorSound {

// One looping event of an owner.
struct sLoopingSound {
    uint32_t mNameHash;  // Util::HashI of the event name
    snd::Event* mEvent;
};

// The service's state; its initial values are those before Initialize.
struct sState {
    bool mSoundInitialized = false;
    snd::EventSystem* m_eventSystem = nullptr;
    snd::MusicSystem* m_musicSystem = nullptr;
    snd::Event* m_musicEvent = nullptr;
    Vect2 mLastCameraPos;
    Vect2 mLastCameraSize;
    std::map<uint32_t, std::vector<sLoopingSound>> mLoopingSounds;
    std::map<uint32_t, snd::MusicPrompt*> mPrompts;
    snd::ReverbProperties mDefaultReverbProperties;
    snd::ReverbProperties mDefaultReverbAmbientProperties;
    float mFXVolume = 1.0f;
    float mMusicVolume = 1.0f;
    float mMuffleFactor = 1.0f;
    float mMuffleRange[2] = {1.0f, 1.0f};  // start, target
    float mTargetMuffleDuration = 0.0f;
    float mTargetMuffleDelta = 0.0f;
    // The "nosound" and "nomusic" switches, set by the application shell.
    bool mNoSound = false;
    bool mNoMusic = false;
    // One-shots refused because every instance was playing, per event.
    std::map<std::string, uint64_t> mRefusedOneShots;
};

// Read access for the tests and debug views.
const sState& GetState();

// The shell passes its "nosound" and "nomusic" switches here before boot:
// with no sound nothing starts playing, with no music no music or cue starts.
void SetSwitches(bool noSound, bool noMusic);

bool Initialize();
bool Initialized();
void Load(const char* projectFile);
// The booting state's load of "drask.fev", with its timing line on "GAME".
void LoadBootProject();
void Update(float dt, const Vect2& cameraCentre, const Vect2& cameraSize);
void Finalize();
snd::System* GetSoundSystem();

void playSound(const char* name);
void playSound(const char* name, const Vect2& position);

void playLoopingSound(uint32_t owner, const char* name, const Vect2& position);
void stopLoopingSound(uint32_t owner, const char* name);
void stopAllLoopingSoundsForOwner(uint32_t owner);
void updateLoopingSoundPosition(uint32_t owner, const Vect2& position);
void stopAllLoopingSounds();

void playMusic(const char* name);
void stopMusic();
void InstantMusicCue(const char* cueName);
void StartDurationMusicCue(const char* cueName);
void StopDurationMusicCue(const char* cueName);
void killAllPrompts();
void SetParameterValue(const char* paramName, float value);
float GetParameterValue(const char* paramName);
bool GetCueIDFromString(const char* cueName, uint32_t& id);
bool GetMusicParamIDFromString(const char* paramName, uint32_t& id);

void SetReverb(const char* presetName);
void ResetReverb();

void SetFXVolume(float volume);
void SetMusicVolume(float volume);
void SetTargetMuffleFactor(float target, float seconds);
float GetTargetMuffleFactor();
void MuteSounds();
void UnmuteSounds();
void DisableSound();
void EnableSound();
void StopAllSounds();

float GetPanValue(const Vect2& position);
float GetDistanceValue(const Vect2& position);

void ERRCHECK(int result);
bool ERRCHECK_FATAL(int result);

// Hooks given to the sound layer.
void* Q_SOUND_ALLOC(unsigned size, unsigned type, const char* sourceText);
void* Q_SOUND_REALLOC(void* block, unsigned size, unsigned type, const char* sourceText);
void Q_SOUND_FREE(void* block, unsigned type, const char* sourceText);
snd::Result Q_SOUND_FILE_OPENCALLBACK(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
snd::Result Q_SOUND_FILE_CLOSECALLBACK(void* handle, void* userData);
snd::Result Q_SOUND_FILE_READCALLBACK(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead,
                                     void* userData);
snd::Result Q_SOUND_FILE_SEEKCALLBACK(void* handle, unsigned position, void* userData);

}  // namespace QuorSound
