#pragma once

// The audio state (state type 34): what movies play their sound through.
// Without one installed on the loader, movies load and play silently.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/sound/sound_renderer.h"

class GMvSoundTagsReader;
class GASGlobalContext;
class GASStringContext;
class GASSoundObject;
class GMvSoundResource;

class GMvAudioBase : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_Audio;

    // How a timeline's streaming sound is kept in step with its frames.
    enum SyncTypeFlags : uint32_t {
        Sync_None = 0,        // never corrected
        Sync_MoveSound = 1,   // a drifting sound is moved to the timeline's position
        Sync_ExtraFrames = 2, // a sound ahead makes the movie play extra frames; one behind is moved
    };

    // Renderer capability bits (GSoundRenderer::GetRenderCaps).
    enum : unsigned {
        Cap_NoMP3 = 0x01,
        Cap_NoStreaming = 0x04,
    };

    GMvAudioBase() : GMvState(StateTypeNumber) {}
    ~GMvAudioBase() override {}

    virtual GSoundRenderer* GetRenderer() const = 0;
    virtual GMvSoundTagsReader* GetSoundTagsReader() const = 0;
    // Gives a movie's script world the Sound class.
    virtual void RegisterASClasses(GASGlobalContext* globalContext, GASStringContext* stringContext) = 0;

    // What movie clips ask of the Sound objects and sound resources they
    // play, which live above the clips. A sound the object started ended;
    // the clip it targets goes away.
    virtual void OnSoundComplete(GASSoundObject* /*object*/) {}
    virtual void ReleaseSoundTarget(GASSoundObject* /*object*/) {}
    // A clip starts or stops holding a resource it plays: one reference and
    // one playing count each; at a count of 0 the sample is let go.
    virtual void HoldPlayingResource(GMvSoundResource* /*resource*/) {}
    virtual void ReleasePlayingResource(GMvSoundResource* /*resource*/) {}
};
