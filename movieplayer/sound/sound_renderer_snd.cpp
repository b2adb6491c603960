#include "movieplayer/sound/sound_renderer_snd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "movieplayer/kernel/timer.h"

bool GSoundRendererSnd::Check(snd::Result result)
{
    if (result == snd::OK) return true;
    // A channel that has ended is an expected outcome, not worth a line.
    if (result == snd::ERR_INVALID_HANDLE) return false;
    const char* text = snd::ResultText(result);
    std::fprintf(stderr, "Sound error! (%d) %s\n", int(result), text ? text : "Unknown error.");
    return false;
}

// ---- renderer ----------------------------------------------------------------

GSoundRendererSnd* GSoundRendererSnd::CreateSoundRenderer(Clock clock)
{
    return new GSoundRendererSnd(std::move(clock));
}

GSoundRendererSnd::GSoundRendererSnd(Clock clock)
    : TimeSource(clock ? std::move(clock) : Clock([] { return GTimer::GetTicks(); }))
{
}

GSoundRendererSnd::~GSoundRendererSnd()
{
    Finalize();
}

bool GSoundRendererSnd::Initialize(snd::System* system, bool callUpdate, bool threadedUpdate)
{
    pSystem = system;
    CallUpdate = callUpdate;
    ThreadedUpdate = threadedUpdate;
    if (!system) return false;
    int rate = 0;
    if (!Check(system->GetSoftwareFormat(&rate, nullptr))) return false;
    OutputRate = float(rate);
    return true;
}

bool GSoundRendererSnd::GetRenderCaps(unsigned* caps) const
{
    if (!caps) return false;
    *caps = 0;
    return true;
}

GSoundSampleSnd* GSoundRendererSnd::CreateSampleFromFile(const char* path, bool streaming)
{
    if (!path || !pSystem) return nullptr;
    GLock::Locker guard(&ObjectLock);
    auto* sample = new GSoundSampleSnd(this, nullptr);
    if (!Check(pSystem->CreateSound(path, streaming, &sample->pSound))) {
        sample->Release();
        return nullptr;
    }
    return sample;
}

GSoundSampleSnd* GSoundRendererSnd::CreateSampleFromData(GSoundDataBase* data)
{
    if (!data || !pSystem) return nullptr;
    GLock::Locker guard(&ObjectLock);
    const unsigned kind = data->Format & GSoundDataBase::Sample_Kind;
    const bool external = (data->Format & GSoundDataBase::Sample_File) != 0;
    if ((data->Format & GSoundDataBase::Sample_Stream) && !external) {
        // Data that grows while the movie loads plays through a streamer.
        auto* appendable = dynamic_cast<GAppendableSoundData*>(data);
        if (!appendable) return nullptr;
        auto* streamer = new GSwfSoundStreamer(this, appendable);
        AuxStreamer::PCMFormat format = AuxStreamer::PCM_SInt16;
        unsigned channels = 0, rate = 0;
        GSoundSampleSnd* sample = nullptr;
        if (streamer->Open() && streamer->GetSoundFormat(&format, &channels, &rate))
            sample = CreateSampleFromAuxStreamer(streamer, channels, rate, format);
        streamer->Release();
        return sample;
    }
    auto* sample = new GSoundSampleSnd(this, data);
    snd::Result result = snd::ERR_FORMAT;
    auto* memory = external ? nullptr : dynamic_cast<GSoundData*>(data);
    auto* file = external ? dynamic_cast<GSoundFile*>(data) : nullptr;
    if (file) {
        result = pSystem->CreateSound(file->FileName.c_str(), (data->Format & GSoundDataBase::Sample_Stream) != 0,
                                      &sample->pSound);
        Check(result);
    } else if (memory && kind == GSoundDataBase::Sample_Raw) {
        const bool wide = (data->Format & GSoundDataBase::Sample_Format) == GSoundDataBase::Sample_16;
        result = pSystem->CreateSoundPcm(memory->Data, memory->DataSize,
                                         (data->Format & GSoundDataBase::Sample_Stereo) ? 2 : 1, int(data->SampleRate),
                                         wide ? snd::PcmFormat::Pcm16 : snd::PcmFormat::Pcm8, &sample->pSound);
        Check(result);
    } else if (memory && kind == GSoundDataBase::Sample_MP3) {
        result = pSystem->CreateSoundMp3(memory->Data, memory->DataSize, &sample->pSound);
        Check(result);
    }
    // Any other kind is refused without a line.
    if (result != snd::OK) {
        sample->Release();
        return nullptr;
    }
    return sample;
}

GSoundChannelSnd* GSoundRendererSnd::PlaySample(GSoundSample* sample, bool paused)
{
    auto* own = dynamic_cast<GSoundSampleSnd*>(sample);
    return own ? own->Start(paused) : nullptr;
}

float GSoundRendererSnd::GetMasterVolume() const
{
    snd::ChannelGroup* master = nullptr;
    float volume = 1.0f;
    if (!pSystem || !Check(pSystem->GetMasterChannelGroup(&master)) || !Check(master->GetVolume(&volume))) return 1.0f;
    return volume;
}

void GSoundRendererSnd::SetMasterVolume(float volume)
{
    snd::ChannelGroup* master = nullptr;
    if (pSystem && Check(pSystem->GetMasterChannelGroup(&master))) Check(master->SetVolume(volume));
}

void GSoundRendererSnd::Mute(bool mute)
{
    snd::ChannelGroup* master = nullptr;
    if (pSystem && Check(pSystem->GetMasterChannelGroup(&master))) Check(master->SetMute(mute));
}

float GSoundRendererSnd::Update()
{
    if (CallUpdate && pSystem) Check(pSystem->Update());
    if (ThreadedUpdate) return 0.5f;
    GLock::Locker guard(&StreamLock);
    return UpdateAuxStreams();
}

void GSoundRendererSnd::Finalize()
{
    StopUpdateThreads();
    GLock::Locker guard(&ObjectLock);
    while (!Objects.empty()) {
        Node node = Objects.front();
        switch (node.kind) {
            case Kind::Channel:
                static_cast<GSoundChannelSnd*>(node.object)->ReleaseResource();
                break;
            case Kind::Sample:
                static_cast<GSoundSampleSnd*>(node.object)->ReleaseResource();
                break;
            case Kind::Streamer:
                static_cast<GSwfSoundStreamer*>(node.object)->ReleaseResource();
                break;
        }
    }
}

void GSoundRendererSnd::Link(GRefCountImpl* object, Kind kind)
{
    GLock::Locker guard(&ObjectLock);
    Objects.insert(Objects.begin(), Node{object, kind});
}

void GSoundRendererSnd::Unlink(GRefCountImpl* object)
{
    GLock::Locker guard(&ObjectLock);
    auto it = std::find_if(Objects.begin(), Objects.end(), [object](const Node& n) { return n.object == object; });
    if (it != Objects.end()) Objects.erase(it);
}

// ---- sample -------------------------------------------------------------------

GSoundSampleSnd::GSoundSampleSnd(GSoundRendererSnd* renderer, GSoundDataBase* data) : pRenderer(renderer), pData(data)
{
    if (pData) pData->AddRef();
    pRenderer->Link(this, GSoundRendererSnd::Kind::Sample);
}

GSoundSampleSnd::~GSoundSampleSnd()
{
    if (pSound) pSound->Release();
    if (pRenderer) pRenderer->Unlink(this);
    if (pData) pData->Release();
}

void GSoundSampleSnd::ReleaseResource()
{
    GSoundRendererSnd* renderer = pRenderer;
    pRenderer = nullptr;
    if (pSound) pSound->Release();
    pSound = nullptr;
    if (renderer) renderer->Unlink(this);
}

float GSoundSampleSnd::GetDuration() const
{
    unsigned frames = 0;
    int rate = 0;
    if (!pSound || !GSoundRendererSnd::Check(pSound->GetLength(&frames)) ||
        !GSoundRendererSnd::Check(pSound->GetFormat(nullptr, &rate)) || rate <= 0)
        return 0.0f;
    return float(uint64_t(frames) * 1000u / unsigned(rate)) * 0.001f;
}

unsigned GSoundSampleSnd::GetBytesTotal() const
{
    unsigned frames = 0;
    int channels = 0;
    if (!pSound) return 0;
    if (pSound->GetBufferBytes()) return pSound->GetBufferBytes();
    if (!GSoundRendererSnd::Check(pSound->GetLength(&frames)) ||
        !GSoundRendererSnd::Check(pSound->GetFormat(&channels, nullptr)))
        return 0;
    return unsigned(std::min<uint64_t>(uint64_t(frames) * unsigned(channels) * 2u, 0xFFFFFFFFu));
}

GSoundChannelSnd* GSoundSampleSnd::Start(bool paused)
{
    if (!pSound || !pRenderer) return nullptr;
    snd::System* system = pRenderer->pSystem;
    unsigned length = 0;
    int rate = 0;
    if (!GSoundRendererSnd::Check(pSound->GetLength(&length)) ||
        !GSoundRendererSnd::Check(pSound->GetFormat(nullptr, &rate)) || rate <= 0)
        return nullptr;
    if (pData && pData->SampleCount) length = pData->SampleCount;
    const unsigned start = pData ? pData->StartSample : 0;
    snd::Channel channel;
    if (!GSoundRendererSnd::Check(system->PlaySound(pSound, true, &channel))) return nullptr;
    uint64_t clock = 0;
    GSoundRendererSnd::Check(system->GetMixClock(&clock));
    // The voice ends once the data's own length has played, at the mixer's rate.
    GSoundRendererSnd::Check(
        channel.SetStopClock(clock + uint64_t(length) * uint64_t(pRenderer->OutputRate) / uint64_t(rate)));
    if (start && !GSoundRendererSnd::Check(channel.SetPosition(start))) {
        channel.Stop();
        return nullptr;
    }
    GSoundRendererSnd::Check(channel.SetPaused(paused));
    auto* result = new GSoundChannelSnd(pRenderer, this, channel);
    pRenderer->Link(result, GSoundRendererSnd::Kind::Channel);
    return result;
}

// ---- channel ------------------------------------------------------------------

GSoundChannelSnd::~GSoundChannelSnd()
{
    StopLayerChannel();
    if (pRenderer) pRenderer->Unlink(this);
}

void GSoundChannelSnd::ReleaseResource()
{
    // Stopping may drop the last reference but ours (a streamed channel's map entry).
    AddRef();
    Stop();
    GSoundRendererSnd* renderer = pRenderer;
    pRenderer = nullptr;
    if (renderer) renderer->Unlink(this);
    Release();
}

void GSoundChannelSnd::Stop()
{
    StopLayerChannel();
}

void GSoundChannelSnd::StopLayerChannel()
{
    if (!Channel.IsValidHandle()) return;
    GSoundRendererSnd::Check(Channel.Stop());
    Channel = snd::Channel();
}

void GSoundChannelSnd::Pause(bool paused)
{
    if (Channel.IsValidHandle()) GSoundRendererSnd::Check(Channel.SetPaused(paused));
}

bool GSoundChannelSnd::IsPlaying() const
{
    bool playing = false;
    if (Channel.IsValidHandle() && !GSoundRendererSnd::Check(Channel.IsPlaying(&playing))) return false;
    return playing;
}

float GSoundChannelSnd::GetVolume() const
{
    float volume = 1.0f;
    if (Channel.IsValidHandle() && !GSoundRendererSnd::Check(Channel.GetVolume(&volume))) return 1.0f;
    return volume;
}

void GSoundChannelSnd::SetVolume(float volume)
{
    if (Channel.IsValidHandle()) GSoundRendererSnd::Check(Channel.SetVolume(volume));
}

float GSoundChannelSnd::GetPan() const
{
    float pan = 0.0f;
    if (Channel.IsValidHandle() && !GSoundRendererSnd::Check(Channel.GetPan(&pan))) return 0.0f;
    return pan;
}

void GSoundChannelSnd::SetPan(float pan)
{
    if (Channel.IsValidHandle()) GSoundRendererSnd::Check(Channel.SetPan(pan));
}

unsigned GSoundChannelSnd::StartOffsetMs() const
{
    const GSoundDataBase* data = pSample ? pSample->pData : nullptr;
    if (!data || !data->SampleRate) return 0;
    return unsigned(uint64_t(data->StartSample) * 1000u / data->SampleRate);
}

float GSoundChannelSnd::GetPosition() const
{
    unsigned frame = 0;
    int rate = 0;
    if (!Channel.IsValidHandle() || !pSample || !pSample->pSound ||
        !GSoundRendererSnd::Check(Channel.GetPosition(&frame)) ||
        !GSoundRendererSnd::Check(pSample->pSound->GetFormat(nullptr, &rate)) || rate <= 0)
        return 0.0f;
    const int64_t ms = int64_t(uint64_t(frame) * 1000u / unsigned(rate)) - int64_t(StartOffsetMs());
    return float(ms) * 0.001f;
}

void GSoundChannelSnd::SetPosition(float seconds)
{
    int rate = 0;
    if (!Channel.IsValidHandle() || !pSample || !pSample->pSound ||
        !GSoundRendererSnd::Check(pSample->pSound->GetFormat(nullptr, &rate)) || rate <= 0 || !(seconds >= 0.0f))
        return;
    const double ms = double(StartOffsetMs()) + double(seconds) * 1000.0;
    GSoundRendererSnd::Check(Channel.SetPosition(unsigned(ms * rate / 1000.0)));
}

void GSoundChannelSnd::Loop(int count, float startSeconds, float endSeconds)
{
    if (count <= 0 || !Channel.IsValidHandle() || !pSample || !pSample->pSound || !pRenderer) return;
    const GSoundDataBase* data = pSample->pData;
    const uint64_t n = data ? data->SampleCount : 0, s = data ? data->StartSample : 0;
    unsigned length = 0;
    int rate = 0;
    if (!GSoundRendererSnd::Check(pSample->pSound->GetLength(&length)) ||
        !GSoundRendererSnd::Check(pSample->pSound->GetFormat(nullptr, &rate)) || rate <= 0 || length == 0)
        return;
    uint64_t first = startSeconds > 0.0f ? uint64_t(double(startSeconds) * rate) : s;
    uint64_t last = endSeconds > 0.0f ? uint64_t(double(endSeconds) * rate) : 0;
    if (last == 0 || last > length - 1) last = n ? n + s : length - 1;
    // Data that claims more samples than the sound holds is kept inside it.
    last = std::min<uint64_t>(last, length - 1);
    if (first >= last) return;
    if (!GSoundRendererSnd::Check(Channel.SetLooping(true)) ||
        !GSoundRendererSnd::Check(Channel.SetPosition(unsigned(first))) ||
        !GSoundRendererSnd::Check(Channel.SetLoopPoints(unsigned(first), unsigned(last))))
        return;
    uint64_t clock = 0;
    if (!GSoundRendererSnd::Check(pRenderer->pSystem->GetMixClock(&clock))) return;
    GSoundRendererSnd::Check(Channel.SetStopClock(clock + uint64_t(count) * (last - first) *
                                                              uint64_t(pRenderer->OutputRate) / uint64_t(rate)));
}

void GSoundChannelSnd::Apply(const Transform& t)
{
    SetVolume((t.LeftVolume + t.RightVolume) * 0.5f);
    SetPan(t.RightVolume - t.LeftVolume);
}

void GSoundChannelSnd::OnSync(unsigned syncId)
{
    // Runs on the mixing thread with the mixer's lock held.
    if (!pSample || !pSample->pSound) return;
    Transform step;
    {
        std::lock_guard<std::mutex> guard(EnvelopeLock);
        auto it = Envelope.find(syncId);
        if (it == Envelope.end()) return;
        step = it->second;
        Envelope.erase(it);
    }
    Apply(step);
    GSoundRendererSnd::Check(pSample->pSound->DeleteSyncPoint(syncId));
}

void GSoundChannelSnd::SetTransforms(const Transform* transforms, unsigned count)
{
    if (!transforms || count == 0 || !pSample || !pSample->pSound || !Channel.IsValidHandle() || !pRenderer) return;
    int rate = 0;
    if (!GSoundRendererSnd::Check(pSample->pSound->GetFormat(nullptr, &rate)) || rate <= 0) return;
    // The mixer may reach a new point as soon as it exists: hold its lock
    // until the point is in the map.
    auto mixer = pRenderer->pSystem->LockMixer();
    std::lock_guard<std::mutex> guard(EnvelopeLock);
    GSoundRendererSnd::Check(Channel.SetSyncCallback([this](snd::Channel, unsigned id) { OnSync(id); }));
    Apply(transforms[0]);
    // Bounded by the sound's length: a step past its end is never reached.
    unsigned length = 0;
    GSoundRendererSnd::Check(pSample->pSound->GetLength(&length));
    for (unsigned i = 1; i < count; ++i) {
        const Transform& p = transforms[i - 1];
        const Transform& q = transforms[i];
        for (int k = 1;; ++k) {
            const float t = p.Position + float(k) * 0.1f;
            Transform step = q;
            const bool last = !(t <= q.Position);
            if (!last) {
                const float span = q.Position - p.Position;
                const float a = span > 0.0f ? (t - p.Position) / span : 1.0f;
                step = Transform{t, p.LeftVolume + (q.LeftVolume - p.LeftVolume) * a,
                                 p.RightVolume + (q.RightVolume - p.RightVolume) * a};
            }
            // Whole milliseconds, as the point is placed; a point before the start sits at 0.
            const double ms = double(step.Position) * 1000.0;
            if (std::isnan(ms)) break;
            const double frame = std::floor(std::clamp(ms, 0.0, 4294967295.0)) * rate / 1000.0;
            if (frame >= double(length)) break;
            unsigned id = 0;
            if (GSoundRendererSnd::Check(pSample->pSound->AddSyncPoint(unsigned(frame), &id))) Envelope[id] = step;
            if (last) break;
        }
    }
}

GSoundRenderer* GSoundSampleSnd::GetSoundRenderer() const
{
    return pRenderer;
}

GSoundRenderer* GSoundChannelSnd::GetSoundRenderer() const
{
    return pRenderer;
}
