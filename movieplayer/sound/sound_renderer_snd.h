#pragma once

// The movie player's sound device: samples built from movie sound data and
// the channels that play them, over our sound layer (platform/sound).
// Streamed sound (data that arrives while the movie loads) plays from a
// looping user-filled sound of about 1.5 s that is refilled 0.3 s at a time,
// by the renderer's own update thread or by the host's calls to Update.
//
// Lock order: the object lock, the stream lock, a streamed channel's lock, a
// streamed sample's fill lock, a streamer's lock (and the sound data's own),
// the layer's mixer lock, a channel's envelope lock. None is taken while a
// later one is held.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/kernel/sync.h"
#include "movieplayer/sound/sound_data.h"
#include "movieplayer/sound/sound_renderer.h"
#include "platform/sound/sound_stream.h"
#include "platform/sound/sound_system.h"

class GSoundRendererSnd;
class GSoundChannelSnd;
class GSoundChannelSndAux;
class GThread;

class GSoundSampleSnd : public GSoundSample {
public:
    ~GSoundSampleSnd() override;
    GSoundRenderer* GetSoundRenderer() const override;
    bool IsDataValid() const override { return pSound != nullptr; }
    float GetDuration() const override;
    // Bytes of the sound as held: decoded PCM, or a streamed sample's buffer.
    unsigned GetBytesTotal() const override;
    unsigned GetBytesLoaded() const override { return GetBytesTotal(); }
    // A new channel (reference count 1), or null.
    virtual GSoundChannelSnd* Start(bool paused);
    void ReleaseResource();
    // For tests and tools: the layer's sound, or null.
    snd::Sound* GetSndSound() const { return pSound; }

protected:
    friend class GSoundRendererSnd;
    friend class GSoundChannelSnd;
    GSoundSampleSnd(GSoundRendererSnd* renderer, GSoundDataBase* data);
    GSoundRendererSnd* pRenderer;
    snd::Sound* pSound = nullptr;
    GSoundDataBase* pData;
};

class GSoundChannelSnd : public GSoundChannel {
public:
    ~GSoundChannelSnd() override;
    GSoundRenderer* GetSoundRenderer() const override;
    GSoundSampleSnd* GetSample() const override { return pSample; }
    void Stop() override;
    void Pause(bool paused) override;
    bool IsPlaying() const override;
    void SetPosition(float seconds) override;
    float GetPosition() const override;
    // Plays the loop region `count` times; the end second 0 means the whole sound.
    void Loop(int count, float startSeconds, float endSeconds) override;
    float GetVolume() const override;
    void SetVolume(float volume) override;
    float GetPan() const override;
    void SetPan(float pan) override;
    // A volume envelope: the first point at once, then steps every 0.1 s
    // between points, each applied when the mixer plays past it.
    void SetTransforms(const Transform* transforms, unsigned count) override;
    void ReleaseResource();

protected:
    friend class GSoundSampleSnd;
    friend class GSoundRendererSnd;
    GSoundChannelSnd(GSoundRendererSnd* renderer, GSoundSampleSnd* sample, snd::Channel channel)
        : pRenderer(renderer), pSample(sample), Channel(channel)
    {
    }
    void StopLayerChannel();
    unsigned StartOffsetMs() const;
    void Apply(const Transform& t);
    void OnSync(unsigned syncId);
    // The mixer's lock (snd::System::LockMixer) before EnvelopeLock: the
    // mixer calls OnSync holding its own lock, so SetTransforms takes the
    // mixer's lock first and never calls the layer while it holds only EnvelopeLock.
    std::mutex EnvelopeLock;
    std::unordered_map<unsigned, Transform> Envelope;  // by sync point id
    GSoundRendererSnd* pRenderer;
    GSoundSampleSnd* pSample;  // not counted
    snd::Channel Channel;      // invalid once stopped
};

class GSoundRendererSnd : public GSoundRenderer {
public:
    // Microseconds; the movie player's clock unless a test gives its own.
    using Clock = std::function<uint64_t()>;

    static GSoundRendererSnd* CreateSoundRenderer(Clock clock = {});
    ~GSoundRendererSnd() override;

    bool Initialize(snd::System* system, bool callUpdate, bool threadedUpdate);
    snd::System* GetSndSystem() const { return pSystem; }
    float GetOutputRate() const { return OutputRate; }
    bool GetRenderCaps(unsigned* caps) const override;
    GSoundSampleSnd* CreateSampleFromFile(const char* path, bool streaming) override;
    GSoundSampleSnd* CreateSampleFromData(GSoundDataBase* data) override;
    // A streamed sample; without a sound (IsDataValid false) when the layer refuses it.
    GSoundSampleSnd* CreateSampleFromAuxStreamer(AuxStreamer* streamer, unsigned channels, unsigned sampleRate,
                                                 AuxStreamer::PCMFormat format) override;
    // Null for a null sample or one of another renderer's kind.
    GSoundChannelSnd* PlaySample(GSoundSample* sample, bool paused) override;
    float GetMasterVolume() const override;
    void SetMasterVolume(float volume) override;
    void Mute(bool mute) override;
    float Update() override;
    // Ends and waits for every update thread, stops every live channel and
    // detaches every sample, channel and streamer.
    void Finalize();

    // One refill pass over every streamed channel; seconds until the next is due.
    float UpdateAuxStreams();
    // Update threads started so far, and those not yet finished.
    unsigned CountUpdateThreadsStarted() const { return ThreadsStarted.load(); }
    unsigned CountLiveUpdateThreads();

    // Writes one standard-error line for a failing result; true when ok.
    static bool Check(snd::Result result);

private:
    friend class GSoundSampleSnd;
    friend class GSoundChannelSnd;
    friend class GSoundSampleSndAux;
    friend class GSoundChannelSndAux;
    friend class GSwfSoundStreamer;
    enum class Kind { Sample, Channel, Streamer };
    explicit GSoundRendererSnd(Clock clock);
    void Link(GRefCountImpl* object, Kind kind);
    void Unlink(GRefCountImpl* object);
    uint64_t Now() const { return TimeSource(); }
    void AttachAuxStreamer(GSoundChannelSndAux* channel);
    void DetachAuxStreamer(GSoundChannelSndAux* channel);
    void WakeUpdateThread();
    void StopUpdateThreads();

    // One update thread's own record: its end request and wake event stay
    // with it, so a thread started later never takes over an older one's.
    struct UpdateThread {
        GSoundRendererSnd* Renderer = nullptr;
        std::atomic<bool> StopRequested{false};
        GEvent Wake;
        GThread* Thread = nullptr;  // counted
    };
    static int UpdateThreadMain(GThread* thread, void* data);

    Clock TimeSource;
    snd::System* pSystem = nullptr;
    bool CallUpdate = false;
    bool ThreadedUpdate = false;
    float OutputRate = 0.0f;
    GLock ObjectLock;
    struct Node {
        GRefCountImpl* object;
        Kind kind;
    };
    std::vector<Node> Objects;  // newest first
    GLock StreamLock;
    std::unordered_map<AuxStreamer*, std::vector<GSoundChannelSndAux*>> StreamMap;  // channels counted
    std::shared_ptr<UpdateThread> CurrentThread;                                    // under StreamLock
    std::vector<std::shared_ptr<UpdateThread>> StartedThreads;  // under StreamLock; until they have finished
    std::atomic<unsigned> ThreadsStarted{0};
};

// A streamed sample: a looping user-filled sound refilled from its streamer.
class GSoundSampleSndAux : public GSoundSampleSnd {
public:
    ~GSoundSampleSndAux() override;
    GSoundChannelSnd* Start(bool paused) override;
    // Bytes the streamer delivered into the sound at the write position.
    unsigned ReadAndFillSound();
    void ClearSoundBuffer();
    bool SeekData(float seconds);
    unsigned GetChunkSize() const { return ChunkSize; }
    unsigned GetBufferSize() const { return BufferSize; }

private:
    friend class GSoundRendererSnd;
    friend class GSoundChannelSndAux;
    GSoundSampleSndAux(GSoundRendererSnd* renderer, GSoundRendererSnd::AuxStreamer* streamer, unsigned channels,
                       unsigned rate, unsigned bits);
    uint64_t PlayingTime(uint64_t bytes) const;

    GSoundRendererSnd::AuxStreamer* pStreamer;  // counted
    unsigned Channels;
    unsigned SampleRate;
    unsigned Bits;  // 16 or 32 (float)
    unsigned ChunkSize;
    unsigned BufferSize;
    GLock FillLock;  // the fill buffer, write position and total read
    std::vector<uint8_t> FillBuffer;
    unsigned WritePos = 0;
    uint64_t TotalRead = 0;
};

// A playing streamed sample; its times are microseconds of the renderer's clock.
class GSoundChannelSndAux : public GSoundChannelSnd {
public:
    ~GSoundChannelSndAux() override;
    void Stop() override;
    void Pause(bool paused) override;
    void SetPosition(float seconds) override;
    float GetPosition() const override;
    // One refill step; seconds until the next is due.
    float Update();
    bool IsStarved() const;

private:
    friend class GSoundSampleSndAux;
    friend class GSoundRendererSnd;
    GSoundChannelSndAux(GSoundRendererSnd* renderer, GSoundSampleSndAux* sample, snd::Channel channel);
    GSoundSampleSndAux* AuxSample() const { return static_cast<GSoundSampleSndAux*>(pSample); }
    unsigned LayerPositionBytes() const;

    mutable GLock ChannelLock;
    mutable uint64_t StartTime = 0;
    mutable uint64_t StopTime = 0;
    mutable uint64_t Played = 0;
    uint64_t Queued = 0;
    bool Paused = false;
    mutable bool Starved = false;
    float BasePosition = 0.0f;
};

// The streamer of a movie's appended sound data: raw PCM or MP3 decoded by
// the layer as the bytes arrive.
class GSwfSoundStreamer : public GSoundRendererSnd::AuxStreamer {
public:
    GSwfSoundStreamer(GSoundRendererSnd* renderer, GAppendableSoundData* data);
    ~GSwfSoundStreamer() override;
    // Opens the decoder on the data; false when it cannot.
    bool Open();
    bool GetSoundFormat(PCMFormat* format, unsigned* channels, unsigned* rate);
    unsigned GetPCMData(uint8_t* buffer, unsigned size) override;
    bool SetPosition(float seconds) override;
    void ReleaseResource();

private:
    static snd::Result Read(void* handle, void* buffer, unsigned bytes, unsigned* read, void* user);
    static snd::Result Seek(void* handle, unsigned position, void* user);

    std::mutex DecoderLock;       // channels of one streamer may be refilled and moved on two threads
    GAppendableSoundData* pData;  // counted
    std::unique_ptr<snd::StreamDecoder> Decoder;
    GSoundRendererSnd* pRenderer;
};
