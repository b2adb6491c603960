#pragma once

// The event half of our sound layer. An event project (our own text format,
// described in docs/data-formats.md) names events by path, such as
// "drask/Music/startGame", and gives each its sample file, category, volume,
// looping and 2D/3D mode; it also lists categories, music cues, music
// parameters and reverb presets. Events are played as channels of the
// low-level system (sound_system.h). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound_system.h"

namespace snd {

// How GetEvent may get an event's data.
enum EventMode : unsigned {
    EVENT_DEFAULT = 0,             // loads the data now when it is not loaded yet
    EVENT_ERROR_ON_DISKACCESS = 2  // fails instead of loading
};

enum class EventResource { StreamsAndSamples, Samples };

class EventSystem;
struct EventDef;
struct ProjectData;

class EventCategory {
public:
    Result GetCategory(const char* name, EventCategory** category);
    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    const std::string& GetName() const { return mName; }

private:
    friend class EventSystem;
    friend class Event;
    EventCategory(std::string name, EventCategory* parent, ChannelGroup* group)
        : mName(std::move(name)), mParent(parent), mGroup(group)
    {
    }
    std::string mName;
    EventCategory* mParent;
    ChannelGroup* mGroup;
    std::vector<std::unique_ptr<EventCategory>> mChildren;
};

class Event;

// "pan" (-0.5 .. 0.5 across the view, mapped to full left .. full right) and
// "distance" (how far off the view; the volume falls from 1 at 0.5 to 0 at 1.5).
class EventParameter {
public:
    Result SetValue(float value);
    Result GetValue(float* value) const;
    const char* GetName() const { return mName; }

private:
    friend class Event;
    EventParameter(Event* owner, const char* name) : mOwner(owner), mName(name) {}
    Event* mOwner;
    const char* mName;
    float mValue = 0.0f;
};

class Event {
public:
    Result Start();
    // Our events have no authored fade-out: both kinds of stop end at once.
    Result Stop(bool immediate);
    // The handle must not be used afterwards. A playing event plays on to its
    // end (or until the system is released) and is reclaimed by Update.
    Result Release(bool freeEventData, bool waitUntilReady);
    Result GetParameter(const char* name, EventParameter** parameter);
    Result SetPaused(bool paused);
    Result GetPaused(bool* paused) const;
    Result IsPlaying(bool* playing) const;

    // For inspection: the voice the event plays on (stale when not playing).
    Channel GetChannel() const { return mChannel; }
    const EventDef& GetDef() const { return *mDef; }

private:
    friend class EventSystem;
    friend class EventParameter;
    Event(EventSystem* system, const EventDef* def);
    void Apply();

    EventSystem* mSystem;
    const EventDef* mDef;
    Channel mChannel;
    bool mPaused = false;
    bool mReleased = false;
    EventParameter mPan;
    EventParameter mDistance;
};

class EventGroup {
public:
    Result LoadEventData(EventResource resource, EventMode mode);
    const std::string& GetName() const { return mName; }

private:
    friend class EventSystem;
    EventGroup(EventSystem* system, ProjectData* project, std::string name)
        : mSystem(system), mProject(project), mName(std::move(name))
    {
    }
    EventSystem* mSystem;
    ProjectData* mProject;
    std::string mName;
};

class EventProject {
public:
    Result GetNumGroups(int* count) const;
    Result GetGroupByIndex(int index, bool cacheEvents, EventGroup** group);
    const std::string& GetName() const;

private:
    friend class EventSystem;
    explicit EventProject(ProjectData* data) : mData(data) {}
    ProjectData* mData;
};

class MusicSystem;

// A prepared cue that plays between Begin and End.
class MusicPrompt {
public:
    Result Begin();
    Result End();
    Result Release();
    bool IsActive() const;

private:
    friend class MusicSystem;
    MusicPrompt(MusicSystem* music, uint32_t cue) : mMusic(music), mCue(cue) {}
    MusicSystem* mMusic;
    uint32_t mCue;
    Channel mChannel;
};

class MusicSystem {
public:
    Result LoadSoundData(EventResource resource, EventMode mode);
    Result FreeSoundData(bool waitUntilReady);
    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    // Stops every cue and sets the parameters back to their authored values.
    Result Reset();
    // The id of the cue or parameter of that exact name.
    Result FindCue(const char* name, uint32_t* id) const;
    Result FindParameter(const char* name, uint32_t* id) const;
    // Plays the cue once.
    Result PromptCue(uint32_t id);
    Result PrepareCue(uint32_t id, MusicPrompt** prompt);
    Result SetParameterValue(uint32_t id, float value);
    Result GetParameterValue(uint32_t id, float* value) const;

    int CountPrompts() const { return int(mPrompts.size()); }

private:
    friend class EventSystem;
    friend class MusicPrompt;
    struct Cue {
        std::string name;
        uint32_t id;
        EventDef* def;
    };
    struct Parameter {
        std::string name;
        uint32_t id;
        float initial;
        float value;
    };
    explicit MusicSystem(EventSystem* system) : mSystem(system) {}
    const Cue* FindCueById(uint32_t id) const;
    Result StartCue(const Cue& cue, bool once, Channel* channel);

    EventSystem* mSystem;
    ChannelGroup* mGroup = nullptr;
    std::vector<Cue> mCues;
    std::vector<Parameter> mParameters;
    std::vector<Channel> mOneShots;
    std::vector<MusicPrompt*> mPrompts;
};

class EventSystem {
public:
    static constexpr unsigned kMaxProjectSize = 1u << 20;

    static Result Create(EventSystem** system);
    Result Release();
    Result GetSystemObject(System** system);
    Result Init(int maxChannels);
    Result SetMediaPath(const char* path);
    Result Load(const char* file, EventProject** project);
    Result GetEvent(const char* name, unsigned mode, Event** event);
    Result GetCategory(const char* name, EventCategory** category);
    Result GetMusicSystem(MusicSystem** music);
    Result GetReverbPreset(const char* name, ReverbProperties* properties) const;
    Result SetReverbProperties(const ReverbProperties* properties);
    Result GetReverbProperties(ReverbProperties* properties) const;
    Result Update();

    // Event instances alive (held or still playing after release).
    int CountEventInstances() const { return int(mEvents.size()); }

private:
    friend class Event;
    friend class EventGroup;
    friend class MusicSystem;
    EventSystem();
    ~EventSystem();
    const EventDef* FindEvent(const char* path) const;
    Result LoadDef(EventDef& def, bool allowStream);
    EventCategory* FindCategory(const std::string& name) const;
    Result ParseProject(const std::vector<uint8_t>& text, const std::string& file, ProjectData& out);
    void DestroyEvent(Event* event);

    System* mSystem = nullptr;
    bool mInitialized = false;
    int mMaxInstances = 0;
    std::string mMediaPath;
    std::unique_ptr<EventCategory> mMaster;
    std::unique_ptr<MusicSystem> mMusic;
    std::vector<std::unique_ptr<ProjectData>> mProjects;
    std::vector<Event*> mEvents;
};

}  // namespace snd
