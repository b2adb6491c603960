#include "sound/quor_sound.h"

#include <physfs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/memory_manager.h"
#include "foundation/timer.h"

namespace QuorSound {

namespace {

sState s;

struct sOutput {
    snd::OutputType mType;
    const char* mName;
};

// Tried in order; the entry without a name ends the table.
const sOutput outputs[] = {
    {snd::OutputType::Primary, "primary"},
    {snd::OutputType::Secondary, "secondary"},
    {snd::OutputType::Silent, "silent"},
    {snd::OutputType::None, nullptr},
};

const char* Text(const char* name)
{
    return name ? name : "";
}

snd::System* SystemObject()
{
    snd::System* system = nullptr;
    ERRCHECK(s.m_eventSystem->GetSystemObject(&system));
    return system;
}

// Looks "master" up afresh for each child, as the project may have changed.
void SetChildCategoryVolume(const char* child, float volume)
{
    snd::EventCategory* master = nullptr;
    if (s.m_eventSystem->GetCategory("master", &master) != snd::OK || !master) return;
    snd::EventCategory* category = nullptr;
    if (master->GetCategory(child, &category) != snd::OK || !category) return;
    ERRCHECK(category->SetVolume(volume));
}

void ApplyCategoryVolumes()
{
    if (!s.m_eventSystem) return;
    SetChildCategoryVolume("game", s.mFXVolume * s.mMuffleFactor);
    SetChildCategoryVolume("music", s.mMusicVolume * s.mMuffleFactor);
}

void SetMasterVolume(float volume)
{
    if (!s.m_eventSystem) return;
    snd::EventCategory* master = nullptr;
    if (s.m_eventSystem->GetCategory("master", &master) != snd::OK || !master) return;
    ERRCHECK(master->SetVolume(volume));
}

void SetParameterIfPresent(snd::Event* event, const char* name, float value)
{
    snd::EventParameter* parameter = nullptr;
    if (event->GetParameter(name, &parameter) == snd::OK && parameter) ERRCHECK(parameter->SetValue(value));
}

void StopAndRelease(snd::Event* event, bool immediate)
{
    ERRCHECK(event->Stop(immediate));
    ERRCHECK(event->Release(false, true));
}

// The sound layer's block header: keeps the size for the reallocating hook.
constexpr size_t kHeader = 16;

}  // namespace

const sState& GetState()
{
    return s;
}

void SetSwitches(bool noSound, bool noMusic)
{
    s.mNoSound = noSound;
    s.mNoMusic = noMusic;
}

void ERRCHECK(int result)
{
    if (result == snd::OK) return;
    const char* text = snd::ResultText(result);
    db::Log(db::SND__ID, "Sound error! (%d) %s", result, text ? text : "Unknown error.");
}

bool ERRCHECK_FATAL(int result)
{
    ERRCHECK(result);
    return result == snd::OK;
}

bool Initialize()
{
    ERRCHECK(snd::MemoryInitialize(nullptr, 0, Q_SOUND_ALLOC, Q_SOUND_REALLOC, Q_SOUND_FREE, snd::MEMORY_ALL));

    snd::Result r = snd::EventSystem::Create(&s.m_eventSystem);
    if (r != snd::OK) {
        ERRCHECK(r);
        db::Log(db::CRSH_ID, "Sound::EventSystem_Create failed");
        return false;
    }
    snd::System* system = nullptr;
    r = s.m_eventSystem->GetSystemObject(&system);
    if (r != snd::OK) {
        ERRCHECK(r);
        db::Log(db::CRSH_ID, "m_eventSystem->getSystemObject failed");
        return false;
    }

    bool running = false;
    for (const sOutput* output = outputs; output->mName; ++output) {
        db::Log(db::SND__ID, "Trying the sound system's '%s' audio target.", output->mName);
        r = system->SetOutput(output->mType);
        if (r != snd::OK) {
            ERRCHECK(r);
            db::Log(db::SND__ID, "Sound::setOutput failed");
            continue;
        }
        r = s.m_eventSystem->Init(64);
        if (r != snd::OK) {
            ERRCHECK(r);
            db::Log(db::SND__ID, "m_eventSystem->init failed");
            continue;
        }
        running = true;
        break;
    }
    if (!running) {
        db::Log(db::CRSH_ID, "The sound system couldn't initialize!");
        return false;
    }
    db::Log(db::SND__ID, "Sound system initialized!");

    // The project and its media are looked up under "sound/" of the virtual file system.
    r = s.m_eventSystem->SetMediaPath("sound/");
    if (r != snd::OK) {
        ERRCHECK(r);
        db::Log(db::CRSH_ID, "m_eventSystem->setMediaPath failed");
        return false;
    }
    system = SystemObject();
    r = system ? system->SetStreamBufferSize(65536, snd::TimeUnit::RawBytes) : snd::ERR_UNINITIALIZED;
    if (r != snd::OK) {
        ERRCHECK(r);
        db::Log(db::CRSH_ID, "Sound setStreamBufferSize failed");
        return false;
    }
    system = SystemObject();
    r = system ? system->SetFileSystem(Q_SOUND_FILE_OPENCALLBACK, Q_SOUND_FILE_CLOSECALLBACK, Q_SOUND_FILE_READCALLBACK,
                                       Q_SOUND_FILE_SEEKCALLBACK, -1)
               : snd::ERR_UNINITIALIZED;
    if (r != snd::OK) {
        ERRCHECK(r);
        db::Log(db::CRSH_ID, "Sound setFileSystem failed");
        return false;
    }
    system = SystemObject();
    snd::Result reverb = system ? system->GetReverbProperties(&s.mDefaultReverbProperties) : snd::ERR_UNINITIALIZED;
    ERRCHECK(reverb);
    system = SystemObject();
    snd::Result ambient =
        system ? system->GetReverbAmbientProperties(&s.mDefaultReverbAmbientProperties) : snd::ERR_UNINITIALIZED;
    ERRCHECK(ambient);
    s.mSoundInitialized = reverb == snd::OK && ambient == snd::OK;
    return s.mSoundInitialized;
}

bool Initialized()
{
    return s.mSoundInitialized;
}

void Load(const char* projectFile)
{
    if (!s.m_eventSystem) return;
    snd::EventProject* project = nullptr;
    ERRCHECK(s.m_eventSystem->Load(Text(projectFile), &project));
    if (project) {
        int groups = 0;
        ERRCHECK(project->GetNumGroups(&groups));
        for (int i = 0; i < groups; ++i) {
            snd::EventGroup* group = nullptr;
            ERRCHECK(project->GetGroupByIndex(i, true, &group));
            if (group) ERRCHECK(group->LoadEventData(snd::EventResource::StreamsAndSamples, snd::EVENT_DEFAULT));
        }
    }
    snd::MusicSystem* music = nullptr;
    ERRCHECK(s.m_eventSystem->GetMusicSystem(&music));
    s.m_musicSystem = music;
    if (s.m_musicSystem) {
        ERRCHECK(s.m_musicSystem->LoadSoundData(snd::EventResource::Samples, snd::EVENT_DEFAULT));
        ERRCHECK(s.m_musicSystem->SetVolume(1.0f));
    }
    ApplyCategoryVolumes();
}

void LoadBootProject()
{
    cTimer timer;
    Load("drask.fev");
    db::Log(db::GAME_ID, "cApp::UpdateBootingState -- drask.fev took %f seconds to load", timer.GetElapsedSeconds());
}

void Update(float dt, const Vect2& cameraCentre, const Vect2& cameraSize)
{
    if (s.mTargetMuffleDuration > 0.0f) {
        s.mTargetMuffleDelta += dt;
        float t = std::clamp(s.mTargetMuffleDelta / s.mTargetMuffleDuration, 0.0f, 1.0f);
        float value = std::clamp((1.0f - t) * s.mMuffleRange[0] + t * s.mMuffleRange[1], 0.0f, 1.0f);
        if (value != s.mMuffleFactor) {
            s.mMuffleFactor = value;
            ApplyCategoryVolumes();
        }
        if (s.mTargetMuffleDelta >= s.mTargetMuffleDuration) {
            s.mMuffleRange[0] = s.mMuffleRange[1] = s.mMuffleFactor;
            s.mTargetMuffleDuration = 0.0f;
            s.mTargetMuffleDelta = 0.0f;
            float clamped = std::clamp(s.mMuffleFactor, 0.0f, 1.0f);
            if (clamped != s.mMuffleFactor) {
                s.mMuffleFactor = clamped;
                ApplyCategoryVolumes();
            }
        }
    }
    s.mLastCameraSize = cameraSize;
    s.mLastCameraPos = cameraCentre;
    if (s.m_eventSystem) ERRCHECK(s.m_eventSystem->Update());
}

void Finalize()
{
    if (!s.m_eventSystem) return;
    stopMusic();
    stopAllLoopingSounds();
    killAllPrompts();
    if (s.m_musicSystem) ERRCHECK(s.m_musicSystem->FreeSoundData(true));
    ERRCHECK(s.m_eventSystem->Release());
    // Nothing of the released system may be used again, and a later start begins afresh.
    bool noSound = s.mNoSound, noMusic = s.mNoMusic;
    s = sState();
    s.mNoSound = noSound;
    s.mNoMusic = noMusic;
}

snd::System* GetSoundSystem()
{
    if (!s.m_eventSystem) return nullptr;
    return SystemObject();
}

// ---- one-shots -----------------------------------------------------------------

namespace {

void PlayOneShot(const char* name, const Vect2* position)
{
    if (!s.m_eventSystem || s.mNoSound) return;
    snd::Event* event = nullptr;
    const int result = s.m_eventSystem->GetEvent(Text(name), snd::EVENT_ERROR_ON_DISKACCESS, &event);
    if (result == snd::ERR_EVENT_FAILED) {
        // Every instance is playing. A caller asking in a loop (a UI movie's
        // script) must not write lines per call: the 1st, 10th, 100th...
        // refusal of each event is told, with its count.
        uint64_t& refused = s.mRefusedOneShots[Text(name)];
        ++refused;
        uint64_t power = 1;
        while (power < refused && power <= UINT64_MAX / 10) power *= 10;
        if (power == refused)
            db::Log(db::SND__ID, "Could not play %s: every instance is playing (%llu times so far)", Text(name),
                    static_cast<unsigned long long>(refused));
        return;
    }
    ERRCHECK(result);
    if (!event) {
        db::Log(db::SND__ID, "Could not play %s", Text(name));
        return;
    }
    if (position) SetParameterIfPresent(event, "pan", GetPanValue(*position));
    ERRCHECK(event->Start());
    // The event plays to its end on its own; the layer reclaims it.
    ERRCHECK(event->Release(false, true));
}

}  // namespace

void playSound(const char* name)
{
    PlayOneShot(name, nullptr);
}

void playSound(const char* name, const Vect2& position)
{
    PlayOneShot(name, &position);
}

// ---- looping sounds ------------------------------------------------------------

void playLoopingSound(uint32_t owner, const char* name, const Vect2& position)
{
    if (!s.m_eventSystem || s.mNoSound) return;
    std::vector<sLoopingSound>& list = s.mLoopingSounds[owner];
    uint32_t hash = Util::HashI(Text(name));
    for (const sLoopingSound& sound : list)
        if (sound.mNameHash == hash) return;
    snd::Event* event = nullptr;
    ERRCHECK(s.m_eventSystem->GetEvent(Text(name), snd::EVENT_ERROR_ON_DISKACCESS, &event));
    if (!event) return;
    SetParameterIfPresent(event, "pan", GetPanValue(position));
    ERRCHECK(event->Start());
    list.push_back(sLoopingSound{hash, event});
}

void stopLoopingSound(uint32_t owner, const char* name)
{
    auto it = s.mLoopingSounds.find(owner);
    if (it == s.mLoopingSounds.end()) return;
    uint32_t hash = Util::HashI(Text(name));
    std::vector<sLoopingSound>& list = it->second;
    for (auto sound = list.begin(); sound != list.end(); ++sound) {
        if (sound->mNameHash != hash) continue;
        StopAndRelease(sound->mEvent, false);
        list.erase(sound);
        if (list.empty()) s.mLoopingSounds.erase(it);
        return;
    }
}

void stopAllLoopingSoundsForOwner(uint32_t owner)
{
    auto it = s.mLoopingSounds.find(owner);
    if (it == s.mLoopingSounds.end()) return;
    for (const sLoopingSound& sound : it->second) StopAndRelease(sound.mEvent, false);
    s.mLoopingSounds.erase(it);
}

void updateLoopingSoundPosition(uint32_t owner, const Vect2& position)
{
    auto it = s.mLoopingSounds.find(owner);
    if (it == s.mLoopingSounds.end()) return;
    float pan = GetPanValue(position);
    float distance = GetDistanceValue(position);
    for (const sLoopingSound& sound : it->second) {
        SetParameterIfPresent(sound.mEvent, "pan", pan);
        SetParameterIfPresent(sound.mEvent, "distance", distance);
    }
}

void stopAllLoopingSounds()
{
    for (auto& owner : s.mLoopingSounds)
        for (const sLoopingSound& sound : owner.second) StopAndRelease(sound.mEvent, false);
    s.mLoopingSounds.clear();
}

// ---- music ---------------------------------------------------------------------

void playMusic(const char* name)
{
    if (!s.m_eventSystem || s.mNoSound || s.mNoMusic) return;
    if (s.m_musicEvent) {
        StopAndRelease(s.m_musicEvent, true);
        s.m_musicEvent = nullptr;
    }
    ERRCHECK(s.m_eventSystem->GetEvent(Text(name), snd::EVENT_DEFAULT, &s.m_musicEvent));
    if (s.m_musicEvent)
        ERRCHECK(s.m_musicEvent->Start());
    else
        db::Log(db::SND__ID, "Could not play %s", Text(name));
}

void stopMusic()
{
    if (s.m_musicEvent) {
        StopAndRelease(s.m_musicEvent, true);
        s.m_musicEvent = nullptr;
    }
    if (s.m_musicSystem) ERRCHECK(s.m_musicSystem->Reset());
}

bool GetCueIDFromString(const char* cueName, uint32_t& id)
{
    return s.m_musicSystem && s.m_musicSystem->FindCue(Text(cueName), &id) == snd::OK;
}

bool GetMusicParamIDFromString(const char* paramName, uint32_t& id)
{
    return s.m_musicSystem && s.m_musicSystem->FindParameter(Text(paramName), &id) == snd::OK;
}

void InstantMusicCue(const char* cueName)
{
    if (s.mNoSound || s.mNoMusic) return;
    uint32_t id = 0;
    if (!GetCueIDFromString(cueName, id)) return;
    snd::Result r = s.m_musicSystem->PromptCue(id);
    if (r != snd::OK) db::Log(db::SND__ID, "error prompting cue %s: %d", Text(cueName), int(r));
}

void StartDurationMusicCue(const char* cueName)
{
    if (s.mNoSound || s.mNoMusic) return;
    uint32_t id = 0;
    if (!GetCueIDFromString(cueName, id)) return;
    snd::MusicPrompt* prompt = nullptr;
    auto it = s.mPrompts.find(id);
    if (it != s.mPrompts.end()) {
        prompt = it->second;
    } else {
        ERRCHECK(s.m_musicSystem->PrepareCue(id, &prompt));
        if (prompt) s.mPrompts[id] = prompt;
    }
    if (!prompt) return;
    ERRCHECK(prompt->Begin());
    ERRCHECK(s.m_musicSystem->SetVolume(1.0f));
}

void StopDurationMusicCue(const char* cueName)
{
    uint32_t id = 0;
    if (!GetCueIDFromString(cueName, id)) return;
    auto it = s.mPrompts.find(id);
    if (it != s.mPrompts.end()) ERRCHECK(it->second->End());
}

void killAllPrompts()
{
    for (auto& prompt : s.mPrompts) {
        ERRCHECK(prompt.second->End());
        ERRCHECK(prompt.second->Release());
    }
    s.mPrompts.clear();
}

void SetParameterValue(const char* paramName, float value)
{
    uint32_t id = 0;
    if (!GetMusicParamIDFromString(paramName, id)) return;
    ERRCHECK(s.m_musicSystem->SetParameterValue(id, value));
}

float GetParameterValue(const char* paramName)
{
    uint32_t id = 0;
    if (!GetMusicParamIDFromString(paramName, id)) return 0.0f;
    float value = 0.0f;
    ERRCHECK(s.m_musicSystem->GetParameterValue(id, &value));
    return value;
}

// ---- reverb --------------------------------------------------------------------

void SetReverb(const char* presetName)
{
    if (!s.m_eventSystem) return;
    snd::ReverbProperties properties;
    if (s.m_eventSystem->GetReverbPreset(Text(presetName), &properties) != snd::OK) return;
    ERRCHECK(s.m_eventSystem->SetReverbProperties(&properties));
}

void ResetReverb()
{
    if (!s.m_eventSystem) return;
    ERRCHECK(s.m_eventSystem->SetReverbProperties(&s.mDefaultReverbProperties));
}

// ---- volumes -------------------------------------------------------------------

void SetFXVolume(float volume)
{
    if (volume == s.mFXVolume) return;
    s.mFXVolume = volume;
    if (s.m_eventSystem) SetChildCategoryVolume("game", volume * s.mMuffleFactor);
}

void SetMusicVolume(float volume)
{
    if (volume == s.mMusicVolume) return;
    s.mMusicVolume = volume;
    if (s.m_eventSystem) SetChildCategoryVolume("music", volume * s.mMuffleFactor);
}

void SetTargetMuffleFactor(float target, float seconds)
{
    s.mMuffleRange[0] = s.mMuffleFactor;
    s.mMuffleRange[1] = target;
    s.mTargetMuffleDuration = seconds;
    s.mTargetMuffleDelta = 0.0f;
    if (seconds > 0.0f) return;
    float clamped = std::clamp(target, 0.0f, 1.0f);
    if (clamped != s.mMuffleFactor) {
        s.mMuffleFactor = clamped;
        ApplyCategoryVolumes();
    }
}

float GetTargetMuffleFactor()
{
    return s.mMuffleRange[1];
}

namespace {

void PauseLoopingSounds(bool paused)
{
    for (auto& owner : s.mLoopingSounds)
        for (const sLoopingSound& sound : owner.second) ERRCHECK(sound.mEvent->SetPaused(paused));
}

}  // namespace

void MuteSounds()
{
    PauseLoopingSounds(true);
    if (s.m_musicSystem) ERRCHECK(s.m_musicSystem->SetVolume(0.25f));
}

void UnmuteSounds()
{
    PauseLoopingSounds(false);
    if (s.m_musicSystem) ERRCHECK(s.m_musicSystem->SetVolume(1.0f));
}

void DisableSound()
{
    SetMasterVolume(0.0f);
}

void EnableSound()
{
    SetMasterVolume(1.0f);
}

void StopAllSounds()
{
    stopMusic();
    stopAllLoopingSounds();
    killAllPrompts();
}

// ---- positions -----------------------------------------------------------------

float GetPanValue(const Vect2& position)
{
    if (!(s.mLastCameraSize.x > 0.0f)) return 0.0f;
    return (position.x - s.mLastCameraPos.x) / s.mLastCameraSize.x;
}

float GetDistanceValue(const Vect2& position)
{
    if (!(s.mLastCameraSize.x > 0.0f)) return 0.0f;
    float h = (position.x - s.mLastCameraPos.x) / s.mLastCameraSize.x;
    // A view without height gives no vertical distance (rather than a division by zero).
    float v = s.mLastCameraSize.y > 0.0f ? (position.y - s.mLastCameraPos.y) / s.mLastCameraSize.y : 0.0f;
    // The whole parts are compared, not the values.
    return std::fabs(std::trunc(v)) > std::fabs(std::trunc(h)) ? v : h;
}

// ---- hooks ---------------------------------------------------------------------

void* Q_SOUND_ALLOC(unsigned size, unsigned, const char*)
{
    // The header remembers the size so that the reallocating hook can copy.
    auto* block = new (MEM_HEAP_0, eAllocationType(9), "Sound") unsigned char[size_t(size) + kHeader];
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof(size));
    return block + kHeader;
}

void* Q_SOUND_REALLOC(void* block, unsigned size, unsigned type, const char* sourceText)
{
    void* fresh = Q_SOUND_ALLOC(size, type, sourceText);
    if (!fresh) return nullptr;  // the old block stays valid, as with realloc
    if (block) {
        unsigned old = 0;
        std::memcpy(&old, static_cast<unsigned char*>(block) - kHeader, sizeof(old));
        std::memcpy(fresh, block, std::min(old, size));
        Q_SOUND_FREE(block, type, sourceText);
    }
    return fresh;
}

void Q_SOUND_FREE(void* block, unsigned, const char*)
{
    if (!block) return;
    delete[](static_cast<unsigned char*>(block) - kHeader);
}

snd::Result Q_SOUND_FILE_OPENCALLBACK(const char* name, int, unsigned* fileSize, void** handle, void**)
{
    if (!name || !fileSize || !handle) return snd::ERR_INVALID_PARAM;
    PHYSFS_File* file = PHYSFS_openRead(name);
    if (!file) return snd::ERR_FILE_NOTFOUND;
    PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length < 0 || length >= (PHYSFS_sint64(1) << 32)) {
        PHYSFS_close(file);  // not handed out, so not left open
        return snd::ERR_FILE_BAD;
    }
    *handle = file;
    *fileSize = unsigned(length);
    return snd::OK;
}

snd::Result Q_SOUND_FILE_CLOSECALLBACK(void* handle, void*)
{
    if (handle) PHYSFS_close(static_cast<PHYSFS_File*>(handle));
    return snd::OK;
}

snd::Result Q_SOUND_FILE_READCALLBACK(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead, void*)
{
    if (!handle || !buffer || !bytesRead) return snd::ERR_INVALID_PARAM;
    PHYSFS_sint64 count = PHYSFS_readBytes(static_cast<PHYSFS_File*>(handle), buffer, sizeBytes);
    if (count >= (PHYSFS_sint64(1) << 32)) return snd::ERR_FILE_BAD;
    if (count < 0) {
        *bytesRead = 0;
        return snd::ERR_FILE_EOF;
    }
    *bytesRead = unsigned(count);
    return count < PHYSFS_sint64(sizeBytes) ? snd::ERR_FILE_EOF : snd::OK;
}

snd::Result Q_SOUND_FILE_SEEKCALLBACK(void* handle, unsigned position, void*)
{
    if (!handle) return snd::ERR_INVALID_PARAM;
    // A failed seek is reported, not passed off as success.
    return PHYSFS_seek(static_cast<PHYSFS_File*>(handle), position) ? snd::OK : snd::ERR_FILE_COULDNOTSEEK;
}

}  // namespace QuorSound
