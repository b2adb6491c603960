#pragma once

// The movie player's sound device: samples built from movie sound data and
// the channels that play them, over our sound layer (platform/sound).

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/sound/sound_data.h"
#include "platform/sound/sound_system.h"

class GSoundRendererSnd;
class GSoundChannelSnd;

class GSoundSampleSnd : public GRefCountImpl {
public:
    ~GSoundSampleSnd() override;
    GSoundRendererSnd* GetSoundRenderer() const { return pRenderer; }
    bool IsDataValid() const { return pSound != nullptr; }
    float GetDuration() const;
    // A new channel (reference count 1), or null.
    GSoundChannelSnd* Start(bool paused);
    void ReleaseResource();

private:
    friend class GSoundRendererSnd;
    friend class GSoundChannelSnd;
    GSoundSampleSnd(GSoundRendererSnd* renderer, GSoundDataBase* data);
    GSoundRendererSnd* pRenderer;
    snd::Sound* pSound = nullptr;
    GSoundDataBase* pData;
};

class GSoundChannelSnd : public GRefCountImpl {
public:
    struct Transform {
        float Position;  // seconds into the sound
        float LeftVolume;
        float RightVolume;
    };
    ~GSoundChannelSnd() override;
    GSoundRendererSnd* GetSoundRenderer() const { return pRenderer; }
    GSoundSampleSnd* GetSample() const { return pSample; }
    void Stop();
    void Pause(bool paused);
    bool IsPlaying() const;
    void SetPosition(float seconds);
    float GetPosition() const;
    // Plays the loop region `count` times; the end second 0 means the whole sound.
    void Loop(int count, float startSeconds, float endSeconds);
    float GetVolume() const;
    void SetVolume(float volume);
    float GetPan() const;
    void SetPan(float pan);
    // A volume envelope: the first point at once, then steps every 0.1 s
    // between points, each applied when the mixer plays past it.
    void SetTransforms(const Transform* transforms, unsigned count);
    void ReleaseResource();

private:
    friend class GSoundSampleSnd;
    GSoundChannelSnd(GSoundRendererSnd* renderer, GSoundSampleSnd* sample, snd::Channel channel)
        : pRenderer(renderer), pSample(sample), Channel(channel)
    {
    }
    unsigned StartOffsetMs() const;
    void Apply(const Transform& t);
    void OnSync(unsigned syncId);
    // Lock order: the mixer's lock (snd::System::LockMixer) before EnvelopeLock.
    // The mixer calls OnSync holding its own lock, so SetTransforms takes the
    // mixer's lock first and never calls the layer while it holds only EnvelopeLock.
    std::mutex EnvelopeLock;
    std::unordered_map<unsigned, Transform> Envelope;  // by sync point id
    GSoundRendererSnd* pRenderer;
    GSoundSampleSnd* pSample;  // not counted
    snd::Channel Channel;      // invalid once stopped
};

class GSoundRendererSnd : public GRefCountImpl {
public:
    static GSoundRendererSnd* CreateSoundRenderer() { return new GSoundRendererSnd(); }
    ~GSoundRendererSnd() override { Finalize(); }

    bool Initialize(snd::System* system, bool callUpdate, bool threadedUpdate);
    snd::System* GetSndSystem() const { return pSystem; }
    float GetOutputRate() const { return OutputRate; }
    bool GetRenderCaps(unsigned* caps) const;
    GSoundSampleSnd* CreateSampleFromData(GSoundDataBase* data);
    GSoundChannelSnd* PlaySample(GSoundSampleSnd* sample, bool paused);
    float GetMasterVolume() const;
    void SetMasterVolume(float volume);
    void Mute(bool mute);
    float Update();
    // Stops every live channel and detaches every sample and channel.
    void Finalize();

    // Writes one standard-error line for a failing result; true when ok.
    static bool Check(snd::Result result);

private:
    friend class GSoundSampleSnd;
    friend class GSoundChannelSnd;
    GSoundRendererSnd() = default;
    void Link(GRefCountImpl* object, bool channel);
    void Unlink(GRefCountImpl* object);

    snd::System* pSystem = nullptr;
    bool CallUpdate = false;
    bool ThreadedUpdate = false;
    float OutputRate = 0.0f;
    std::recursive_mutex ObjectLock;
    struct Node {
        GRefCountImpl* object;
        bool channel;
    };
    std::vector<Node> Objects;  // newest first
};
