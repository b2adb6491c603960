#pragma once

// A sound renderer that plays nothing and records what it is asked, for the
// tests of code that drives sound: samples made, channels started, and every
// call on a channel in order.

#include <cstdio>
#include <string>
#include <vector>

#include "movieplayer/sound/sound_data.h"
#include "movieplayer/sound/sound_renderer.h"

class RecordingSoundRenderer;

class RecordingSoundSample : public GSoundSample {
public:
    RecordingSoundSample(RecordingSoundRenderer* renderer, GSoundDataBase* data, std::string path)
        : pRenderer(renderer), pData(data), Path(std::move(path))
    {
    }
    GSoundRenderer* GetSoundRenderer() const override;
    bool IsDataValid() const override { return Valid; }
    float GetDuration() const override { return Duration; }
    unsigned GetBytesTotal() const override { return BytesTotal; }
    unsigned GetBytesLoaded() const override { return BytesLoaded; }

    RecordingSoundRenderer* pRenderer;
    GPtr<GSoundDataBase> pData;  // null for a sample made from a file
    std::string Path;
    bool Valid = true;
    float Duration = 1.0f;
    unsigned BytesTotal = 0;
    unsigned BytesLoaded = 0;
};

class RecordingSoundChannel : public GSoundChannel {
public:
    RecordingSoundChannel(RecordingSoundRenderer* renderer, RecordingSoundSample* sample, bool paused)
        : pRenderer(renderer), pSample(sample), Paused(paused)
    {
    }
    GSoundRenderer* GetSoundRenderer() const override;
    GSoundSample* GetSample() const override { return pSample.GetPtr(); }
    void Stop() override
    {
        Calls.push_back("Stop");
        Playing = false;
    }
    void Pause(bool paused) override
    {
        Calls.push_back(paused ? "Pause(1)" : "Pause(0)");
        Paused = paused;
    }
    bool IsPlaying() const override { return Playing; }
    void SetPosition(float seconds) override
    {
        Calls.push_back("SetPosition(" + Num(seconds) + ")");
        Position = seconds;
    }
    float GetPosition() const override { return Position; }
    void Loop(int count, float start, float end) override
    {
        Calls.push_back("Loop(" + std::to_string(count) + ", " + Num(start) + ", " + Num(end) + ")");
    }
    float GetVolume() const override { return Volume; }
    void SetVolume(float volume) override
    {
        Calls.push_back("SetVolume(" + Num(volume) + ")");
        Volume = volume;
    }
    float GetPan() const override { return Pan; }
    void SetPan(float pan) override
    {
        Calls.push_back("SetPan(" + Num(pan) + ")");
        Pan = pan;
    }
    void SetTransforms(const Transform* transforms, unsigned count) override
    {
        Calls.push_back("SetTransforms(" + std::to_string(count) + ")");
        Transforms.assign(transforms, transforms + count);
    }

    // Shortest round-trip text of a float, e.g. "0.5".
    static std::string Num(float v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", double(v));
        return text;
    }

    RecordingSoundRenderer* pRenderer;
    GPtr<RecordingSoundSample> pSample;
    bool Paused;
    bool Playing = true;
    float Position = 0.0f;
    float Volume = 1.0f;
    float Pan = 0.0f;
    std::vector<std::string> Calls;
    std::vector<Transform> Transforms;
};

class RecordingSoundRenderer : public GSoundRenderer {
public:
    bool GetRenderCaps(unsigned* caps) const override
    {
        if (!caps) return false;
        *caps = Caps;
        return true;
    }
    GSoundSample* CreateSampleFromFile(const char* path, bool streaming) override
    {
        FileRequests.push_back(std::string(path ? path : "") + (streaming ? " (streamed)" : ""));
        if (FailSamples || !path) return nullptr;
        auto* s = new RecordingSoundSample(this, nullptr, path);
        Samples.push_back(s);
        return s;
    }
    GSoundSample* CreateSampleFromData(GSoundDataBase* data) override
    {
        ++DataRequests;
        if (FailSamples || !data) return nullptr;
        auto* s = new RecordingSoundSample(this, data, "");
        Samples.push_back(s);
        return s;
    }
    GSoundChannel* PlaySample(GSoundSample* sample, bool paused) override
    {
        auto* own = dynamic_cast<RecordingSoundSample*>(sample);
        if (!own) return nullptr;
        auto* channel = new RecordingSoundChannel(this, own, paused);
        Channels.push_back(channel);
        return channel;
    }
    float GetMasterVolume() const override { return MasterVolume; }
    void SetMasterVolume(float volume) override { MasterVolume = volume; }
    float Update() override { return 0.1f; }
    void Mute(bool mute) override { Muted = mute; }

    unsigned Caps = 0;
    bool FailSamples = false;
    float MasterVolume = 1.0f;
    bool Muted = false;
    unsigned DataRequests = 0;
    std::vector<std::string> FileRequests;
    // Counted, so a test can look at what the code under test has let go.
    std::vector<GPtr<RecordingSoundSample>> Samples;
    std::vector<GPtr<RecordingSoundChannel>> Channels;
};

inline GSoundRenderer* RecordingSoundSample::GetSoundRenderer() const
{
    return pRenderer;
}
inline GSoundRenderer* RecordingSoundChannel::GetSoundRenderer() const
{
    return pRenderer;
}
