#pragma once

// The movie player's abstract sound device: playable sounds made from the
// sound data of movies, and their playing instances. GSoundRendererSnd
// (sound_renderer_snd.h) is the implementation over our sound layer.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/sound/sound_data.h"

class GSoundRenderer;

class GSoundSample : public GRefCountImpl {
public:
    virtual GSoundRenderer* GetSoundRenderer() const = 0;
    virtual bool IsDataValid() const = 0;
    // Seconds; 0 without a sound.
    virtual float GetDuration() const = 0;
    virtual unsigned GetBytesTotal() const = 0;
    virtual unsigned GetBytesLoaded() const = 0;
};

class GSoundChannel : public GRefCountImpl {
public:
    struct Transform {
        float Position;  // seconds into the sound
        float LeftVolume;
        float RightVolume;
    };
    virtual GSoundRenderer* GetSoundRenderer() const = 0;
    virtual GSoundSample* GetSample() const = 0;
    virtual void Stop() = 0;
    virtual void Pause(bool paused) = 0;
    virtual bool IsPlaying() const = 0;
    virtual void SetPosition(float seconds) = 0;
    virtual float GetPosition() const = 0;
    virtual void Loop(int count, float startSeconds, float endSeconds) = 0;
    virtual float GetVolume() const = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetPan() const = 0;
    virtual void SetPan(float pan) = 0;
    virtual void SetTransforms(const Transform* transforms, unsigned count) = 0;
};

class GSoundRenderer : public GRefCountImpl {
public:
    // Produces PCM on demand for a streamed sample.
    class AuxStreamer : public GRefCountImpl {
    public:
        enum PCMFormat { PCM_SInt16 = 0, PCM_Float = 1 };
        // Bytes written; fewer than asked when the data is exhausted for now.
        virtual unsigned GetPCMData(uint8_t* buffer, unsigned size) = 0;
        // True when the stream could move there.
        virtual bool SetPosition(float) { return false; }
    };

    // False for a null pointer; else the optional capabilities (none yet: 0).
    virtual bool GetRenderCaps(unsigned* caps) const = 0;
    virtual GSoundSample* CreateSampleFromFile(const char* path, bool streaming) = 0;
    virtual GSoundSample* CreateSampleFromData(GSoundDataBase* data) = 0;
    virtual GSoundSample* CreateSampleFromAuxStreamer(AuxStreamer*, unsigned, unsigned, AuxStreamer::PCMFormat)
    {
        return nullptr;
    }
    virtual GSoundChannel* PlaySample(GSoundSample* sample, bool paused) = 0;
    virtual float GetMasterVolume() const = 0;
    virtual void SetMasterVolume(float volume) = 0;
    // Seconds until it should be called again.
    virtual float Update() = 0;
    virtual void Mute(bool mute) = 0;
};
