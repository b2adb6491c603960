// Streamed movie sound: aux samples refilled from their streamers, the
// update thread, and the streamer of a movie's appended sound data.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "movieplayer/kernel/thread.h"
#include "movieplayer/sound/sound_renderer_snd.h"

namespace {

constexpr float kIdleDelay = 0.5f;    // seconds: nothing playing
constexpr float kPausedDelay = 0.1f;  // seconds: paused
constexpr float kMinDelay = 0.02f;    // seconds: never sooner than this
constexpr unsigned kFirstWaitMs = 2000;
// The update thread's stack: the small stack it asks for, raised to a floor
// at which sanitizer builds do not overflow it.
constexpr unsigned kUpdateStackSize = 0x8000;
constexpr unsigned kMinStackSize = 0x40000;

float SecondsFromMicros(int64_t us, double factor)
{
    return std::max(float(double(std::max<int64_t>(us, 0)) * factor * 1e-6), kMinDelay);
}

}  // namespace

// ---- renderer: samples, the stream map and the update thread ------------------

GSoundSampleSnd* GSoundRendererSnd::CreateSampleFromAuxStreamer(AuxStreamer* streamer, unsigned channels,
                                                                unsigned sampleRate, AuxStreamer::PCMFormat format)
{
    if (!streamer || !pSystem) return nullptr;
    GLock::Locker guard(&ObjectLock);
    const unsigned bits = format == AuxStreamer::PCM_Float ? 32 : 16;
    auto* sample = new GSoundSampleSndAux(this, streamer, channels, sampleRate, bits);
    // A refusal leaves the sample without a sound; it is still handed out.
    if (sample->BufferSize == 0 || sample->ChunkSize == 0 || channels > 8) {
        std::fprintf(stderr, "Sound error! Streamed sound of %u channels at %u Hz cannot be played.\n", channels,
                     sampleRate);
    } else {
        Check(pSystem->CreateSoundUser(int(channels), int(sampleRate),
                                       bits == 32 ? snd::PcmFormat::PcmFloat : snd::PcmFormat::Pcm16,
                                       sample->BufferSize, &sample->pSound));
    }
    return sample;
}

float GSoundRendererSnd::UpdateAuxStreams()
{
    GLock::Locker guard(&StreamLock);
    float next = kIdleDelay;
    for (auto& entry : StreamMap)
        for (GSoundChannelSndAux* channel : entry.second)
            if (channel) next = std::min(next, channel->Update());
    return next;
}

void GSoundRendererSnd::AttachAuxStreamer(GSoundChannelSndAux* channel)
{
    GSoundSampleSndAux* sample = channel->AuxSample();
    {
        GLock::Locker guard(&StreamLock);
        StreamMap[sample->pStreamer].push_back(channel);
        channel->AddRef();
        if (ThreadedUpdate && !CurrentThread) {
            // Records of threads that have finished are let go here.
            StartedThreads.erase(std::remove_if(StartedThreads.begin(), StartedThreads.end(),
                                                [](const std::shared_ptr<UpdateThread>& t) {
                                                    return !t->Thread || t->Thread->IsFinished();
                                                }),
                                 StartedThreads.end());
            auto record = std::make_shared<UpdateThread>();
            record->Renderer = this;
            GThread::CreateParams params;
            params.threadFunction = UpdateThreadMain;
            params.userData = record.get();
            params.stackSize = std::max(kUpdateStackSize, kMinStackSize);
            params.initialState = GThread::NotRunning;
            record->Thread = new GThread(params);
            if (record->Thread && record->Thread->Start(GThread::Running)) {
                CurrentThread = record;
                StartedThreads.push_back(record);
                ThreadsStarted.fetch_add(1);
            } else {
                std::fprintf(stderr, "Sound error! The sound update thread could not start.\n");
                if (record->Thread) record->Thread->Release();
                record->Thread = nullptr;
            }
        }
    }
    WakeUpdateThread();
}

void GSoundRendererSnd::DetachAuxStreamer(GSoundChannelSndAux* channel)
{
    GSoundSampleSndAux* sample = channel->AuxSample();
    if (!sample || !sample->pStreamer) return;
    bool found = false;
    {
        GLock::Locker guard(&StreamLock);
        auto it = StreamMap.find(sample->pStreamer);
        if (it == StreamMap.end()) return;
        for (GSoundChannelSndAux*& slot : it->second)
            if (slot == channel) {
                slot = nullptr;
                found = true;
            }
        if (std::all_of(it->second.begin(), it->second.end(), [](GSoundChannelSndAux* c) { return !c; }))
            StreamMap.erase(it);
        if (StreamMap.empty() && ThreadedUpdate && CurrentThread) {
            // Only this thread is asked to end; a later one has its own request.
            CurrentThread->StopRequested.store(true);
            CurrentThread->Wake.PulseEvent();
            CurrentThread.reset();
        }
    }
    if (found) {
        channel->StopLayerChannel();
        channel->Release();
    }
}

void GSoundRendererSnd::WakeUpdateThread()
{
    GLock::Locker guard(&StreamLock);
    if (CurrentThread) CurrentThread->Wake.PulseEvent();
}

void GSoundRendererSnd::StopUpdateThreads()
{
    std::vector<std::shared_ptr<UpdateThread>> threads;
    {
        GLock::Locker guard(&StreamLock);
        threads.swap(StartedThreads);
        CurrentThread.reset();
        for (auto& t : threads) {
            t->StopRequested.store(true);
            t->Wake.PulseEvent();
        }
    }
    // Waited for without the stream lock, which the threads take to work.
    for (auto& t : threads) {
        if (!t->Thread) continue;
        t->Thread->Wait(GWaitForever);
        t->Thread->Release();
        t->Thread = nullptr;
    }
}

unsigned GSoundRendererSnd::CountLiveUpdateThreads()
{
    GLock::Locker guard(&StreamLock);
    return unsigned(std::count_if(StartedThreads.begin(), StartedThreads.end(),
                                  [](const auto& t) { return t->Thread && !t->Thread->IsFinished(); }));
}

int GSoundRendererSnd::UpdateThreadMain(GThread*, void* data)
{
    // The record outlives the thread: the renderer waits for the thread before
    // it lets the record go.
    auto* record = static_cast<UpdateThread*>(data);
    unsigned delay = kFirstWaitMs;
    for (;;) {
        record->Wake.Wait(delay);
        if (record->StopRequested.load()) return 0;
        const float next = record->Renderer->UpdateAuxStreams();
        delay = unsigned(next * 1000.0f);
    }
}

// ---- streamed sample ------------------------------------------------------------

GSoundSampleSndAux::GSoundSampleSndAux(GSoundRendererSnd* renderer, GSoundRendererSnd::AuxStreamer* streamer,
                                       unsigned channels, unsigned rate, unsigned bits)
    : GSoundSampleSnd(renderer, nullptr),
      pStreamer(streamer),
      Channels(channels),
      SampleRate(rate),
      Bits(bits),
      ChunkSize((bits / 8) * channels * (rate * 300 / 1000)),
      BufferSize(channels * 1500 * (rate / 1000) * (bits / 8))
{
    pStreamer->AddRef();
}

GSoundSampleSndAux::~GSoundSampleSndAux()
{
    pStreamer->Release();
}

uint64_t GSoundSampleSndAux::PlayingTime(uint64_t bytes) const
{
    if (!Channels || !SampleRate) return 0;
    return bytes * 8 / Bits / Channels * 1000000 / SampleRate;
}

GSoundChannelSnd* GSoundSampleSndAux::Start(bool paused)
{
    if (!pSound || !pRenderer) return nullptr;
    snd::Channel layerChannel;
    if (!GSoundRendererSnd::Check(pRenderer->pSystem->PlaySound(pSound, paused, &layerChannel))) return nullptr;
    {
        GLock::Locker fill(&FillLock);
        FillBuffer.assign(ChunkSize, 0);
        // The new voice plays from the buffer's start, so the next chunk goes
        // there, and its queued time counts from here.
        WritePos = 0;
        TotalRead = 0;
    }
    auto* channel = new GSoundChannelSndAux(pRenderer, this, layerChannel);
    pRenderer->Link(channel, GSoundRendererSnd::Kind::Channel);
    {
        GLock::Locker guard(&channel->ChannelLock);
        channel->StartTime = pRenderer->Now();
        channel->Paused = paused;
        if (paused) {
            channel->StopTime = channel->StartTime;
        } else {
            ReadAndFillSound();
            channel->StartTime = pRenderer->Now();
            GLock::Locker fill(&FillLock);
            channel->Queued = PlayingTime(TotalRead);
        }
    }
    pRenderer->AttachAuxStreamer(channel);
    return channel;
}

unsigned GSoundSampleSndAux::ReadAndFillSound()
{
    GLock::Locker fill(&FillLock);
    if (!pSound || FillBuffer.size() != ChunkSize || ChunkSize == 0) return 0;
    unsigned got = pStreamer->GetPCMData(FillBuffer.data(), ChunkSize);
    got = std::min(got, ChunkSize);  // a streamer never writes past the chunk
    std::fill(FillBuffer.begin() + got, FillBuffer.end(), 0);
    if (Channels == 6) {
        // Source order 0 1 2 3 4 5 plays as 0 1 4 5 2 3.
        const unsigned width = Bits / 8, frame = width * 6;
        for (unsigned at = 0; at + frame <= ChunkSize; at += frame) {
            uint8_t* f = FillBuffer.data() + at;
            uint8_t swap[8];
            std::memcpy(swap, f + 2 * width, 2 * width);
            std::memcpy(f + 2 * width, f + 4 * width, 2 * width);
            std::memcpy(f + 4 * width, swap, 2 * width);
        }
    }
    void *first = nullptr, *second = nullptr;
    unsigned firstLength = 0, secondLength = 0;
    if (GSoundRendererSnd::Check(pSound->Lock(WritePos, ChunkSize, &first, &firstLength, &second, &secondLength))) {
        std::memcpy(first, FillBuffer.data(), firstLength);
        if (second) std::memcpy(second, FillBuffer.data() + firstLength, secondLength);
        GSoundRendererSnd::Check(pSound->Unlock(first, second));
    }
    // The zeroed rest of a short chunk is overwritten by the next.
    TotalRead += got;
    WritePos = unsigned((uint64_t(WritePos) + got) % BufferSize);
    return got;
}

void GSoundSampleSndAux::ClearSoundBuffer()
{
    GLock::Locker fill(&FillLock);
    if (!pSound) return;
    void *first = nullptr, *second = nullptr;
    unsigned firstLength = 0, secondLength = 0;
    if (GSoundRendererSnd::Check(pSound->Lock(0, BufferSize, &first, &firstLength, &second, &secondLength))) {
        std::memset(first, 0, firstLength);
        if (second) std::memset(second, 0, secondLength);
        GSoundRendererSnd::Check(pSound->Unlock(first, second));
    }
}

bool GSoundSampleSndAux::SeekData(float seconds)
{
    GLock::Locker fill(&FillLock);
    if (!pStreamer->SetPosition(seconds)) return false;
    TotalRead = 0;
    return true;
}

// ---- streamed channel -----------------------------------------------------------

GSoundChannelSndAux::GSoundChannelSndAux(GSoundRendererSnd* renderer, GSoundSampleSndAux* sample, snd::Channel channel)
    : GSoundChannelSnd(renderer, sample, channel)
{
    sample->AddRef();
}

GSoundChannelSndAux::~GSoundChannelSndAux()
{
    // The map held a reference until the channel left it, so there is nothing to detach.
    StopLayerChannel();
    pSample->Release();
}

unsigned GSoundChannelSndAux::LayerPositionBytes() const
{
    unsigned frame = 0;
    if (!Channel.IsValidHandle() || !GSoundRendererSnd::Check(Channel.GetPosition(&frame))) return 0;
    const GSoundSampleSndAux* s = AuxSample();
    return frame * (s->Bits / 8) * s->Channels;
}

bool GSoundChannelSndAux::IsStarved() const
{
    GLock::Locker guard(&ChannelLock);
    return Starved;
}

float GSoundChannelSndAux::Update()
{
    GLock::Locker guard(&ChannelLock);
    if (!IsPlaying()) return kIdleDelay;
    if (Paused) return kPausedDelay;
    GSoundSampleSndAux* sample = AuxSample();
    const uint64_t now = pRenderer ? pRenderer->Now() : StartTime;
    const uint64_t elapsed = Played + (now - StartTime);
    int64_t ahead = 0;
    if (!Starved) {
        if (Queued >= elapsed) {
            GLock::Locker fill(&sample->FillLock);
            ahead = int64_t(sample->WritePos) - int64_t(LayerPositionBytes());
            if (ahead < 0) ahead += sample->BufferSize;
        } else {
            Starved = true;
            StopTime = now;
            Played = Queued;
        }
    }
    if (ahead >= int64_t(sample->ChunkSize / 3)) return SecondsFromMicros(int64_t(Queued - elapsed), 0.5);
    if (Starved) {
        // Playback restarts from the buffer's start once data comes.
        {
            GLock::Locker fill(&sample->FillLock);
            sample->WritePos = 0;
        }
        if (sample->ReadAndFillSound() == 0) {
            sample->ClearSoundBuffer();
            return kMinDelay;
        }
        GSoundRendererSnd::Check(Channel.SetPosition(0));
        Starved = false;
        StartTime = pRenderer ? pRenderer->Now() : now;
        {
            GLock::Locker fill(&sample->FillLock);
            Queued = sample->PlayingTime(sample->TotalRead);
        }
        return SecondsFromMicros(int64_t(Queued) - int64_t(Played), 2.0 / 3.0);
    }
    if (sample->ReadAndFillSound() == 0) return kMinDelay;
    {
        GLock::Locker fill(&sample->FillLock);
        Queued = sample->PlayingTime(sample->TotalRead);
    }
    return SecondsFromMicros(int64_t(Queued) - int64_t(elapsed), 2.0 / 3.0);
}

void GSoundChannelSndAux::Pause(bool paused)
{
    bool wake = false;
    {
        GLock::Locker guard(&ChannelLock);
        if (paused == Paused || !Channel.IsValidHandle()) return;
        GSoundRendererSnd::Check(Channel.SetPaused(paused));
        Paused = paused;
        const uint64_t now = pRenderer ? pRenderer->Now() : StartTime;
        if (paused) {
            StopTime = now;
            Played += now - StartTime;
        } else {
            StartTime = now;
            wake = pRenderer != nullptr;
        }
    }
    if (wake) pRenderer->WakeUpdateThread();
}

void GSoundChannelSndAux::Stop()
{
    // Detached under the stream lock first, without this channel's lock held
    // (the update thread takes the two the other way round).
    if (pRenderer) pRenderer->DetachAuxStreamer(this);
    GLock::Locker guard(&ChannelLock);
    StopLayerChannel();
    if (pRenderer) StopTime = pRenderer->Now();
}

float GSoundChannelSndAux::GetPosition() const
{
    GLock::Locker guard(&ChannelLock);
    if (!Paused && !Starved && pRenderer) {
        const uint64_t now = pRenderer->Now();
        const uint64_t elapsed = Played + (now - StartTime);
        if (elapsed > Queued) {
            Starved = true;
            StopTime = now;
            Played = Queued;
            return BasePosition + float(double(Queued) * 1e-6);
        }
        return BasePosition + float(double(elapsed) * 1e-6);
    }
    return BasePosition + float(double(Played) * 1e-6);
}

void GSoundChannelSndAux::SetPosition(float seconds)
{
    GLock::Locker guard(&ChannelLock);
    GSoundSampleSndAux* sample = AuxSample();
    if (!Channel.IsValidHandle() || !pRenderer || !(seconds >= 0.0f) || !sample->SeekData(seconds)) return;
    BasePosition = seconds;
    Played = Queued = 0;
    StartTime = pRenderer->Now();
    unsigned w = 0;
    {
        GLock::Locker fill(&sample->FillLock);
        w = sample->WritePos;
    }
    sample->ReadAndFillSound();
    const unsigned frameBytes = (sample->Bits / 8) * sample->Channels;
    GSoundRendererSnd::Check(Channel.SetPosition(frameBytes ? w / frameBytes : 0));
    Starved = false;
    GLock::Locker fill(&sample->FillLock);
    Queued = sample->PlayingTime(sample->TotalRead);
}

// ---- streamer of appended movie sound data ---------------------------------------

GSwfSoundStreamer::GSwfSoundStreamer(GSoundRendererSnd* renderer, GAppendableSoundData* data)
    : pData(data), pRenderer(renderer)
{
    pData->AddRef();
    pRenderer->Link(this, GSoundRendererSnd::Kind::Streamer);
}

GSwfSoundStreamer::~GSwfSoundStreamer()
{
    Decoder.reset();
    if (pRenderer) pRenderer->Unlink(this);
    pData->Release();
}

void GSwfSoundStreamer::ReleaseResource()
{
    GSoundRendererSnd* renderer = pRenderer;
    pRenderer = nullptr;
    {
        std::lock_guard<std::mutex> guard(DecoderLock);
        Decoder.reset();
    }
    if (renderer) renderer->Unlink(this);
}

snd::Result GSwfSoundStreamer::Read(void* handle, void* buffer, unsigned bytes, unsigned* read, void*)
{
    *read = static_cast<GAppendableSoundData*>(handle)->GetData(static_cast<unsigned char*>(buffer), bytes);
    return snd::OK;
}

snd::Result GSwfSoundStreamer::Seek(void* handle, unsigned position, void*)
{
    return static_cast<GAppendableSoundData*>(handle)->SeekPos(position) ? snd::OK : snd::ERR_FILE_COULDNOTSEEK;
}

bool GSwfSoundStreamer::Open()
{
    std::lock_guard<std::mutex> guard(DecoderLock);
    snd::StreamDecoderInfo info;
    const unsigned kind = pData->Format & GSoundDataBase::Sample_Kind;
    if (kind == GSoundDataBase::Sample_Raw) {
        info.kind = snd::StreamKind::RawPcm;
        info.channels = (pData->Format & GSoundDataBase::Sample_Stereo) ? 2 : 1;
        info.rate = int(std::min(pData->SampleRate, 0x7FFFFFFFu));
        info.format = (pData->Format & GSoundDataBase::Sample_Format) == GSoundDataBase::Sample_16
                          ? snd::PcmFormat::Pcm16
                          : snd::PcmFormat::Pcm8;
    } else if (kind == GSoundDataBase::Sample_MP3) {
        info.kind = snd::StreamKind::Mp3;
    } else {
        return false;
    }
    info.read = Read;
    info.seek = Seek;
    info.handle = pData;
    pData->SeekPos(0);  // nothing may have arrived yet
    snd::Result result = snd::StreamDecoder::Create(info, Decoder);
    if (result != snd::OK) GSoundRendererSnd::Check(result);
    return result == snd::OK;
}

bool GSwfSoundStreamer::GetSoundFormat(PCMFormat* format, unsigned* channels, unsigned* rate)
{
    std::lock_guard<std::mutex> guard(DecoderLock);
    snd::PcmFormat pcm = snd::PcmFormat::Pcm8;
    int ch = 0, hz = 0;
    if (!Decoder || !GSoundRendererSnd::Check(Decoder->GetFormat(&pcm, &ch, &hz))) return false;
    if (pcm != snd::PcmFormat::Pcm16 && pcm != snd::PcmFormat::PcmFloat) return false;
    if (format) *format = pcm == snd::PcmFormat::Pcm16 ? PCM_SInt16 : PCM_Float;
    if (channels) *channels = unsigned(ch);
    if (rate) *rate = unsigned(hz);
    return true;
}

unsigned GSwfSoundStreamer::GetPCMData(uint8_t* buffer, unsigned size)
{
    std::lock_guard<std::mutex> guard(DecoderLock);
    unsigned read = 0;
    if (!Decoder || !GSoundRendererSnd::Check(Decoder->ReadData(buffer, size, &read))) return 0;
    return read;
}

bool GSwfSoundStreamer::SetPosition(float seconds)
{
    std::lock_guard<std::mutex> guard(DecoderLock);
    if (!Decoder || !(seconds >= 0.0f)) return false;
    int rate = 0;
    Decoder->GetFormat(nullptr, nullptr, &rate);
    const double frame = double(pData->StartSample) + double(seconds) * rate;
    if (frame > 4294967295.0) return false;
    return GSoundRendererSnd::Check(Decoder->SeekData(unsigned(frame)));
}
