#pragma once

// Helpers of the sound tests: a log that records its lines, a WAV writer,
// a temporary folder and an output device that never pulls.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "platform/sound/sound_system.h"

namespace soundtest {

struct LogLine {
    uint32_t channel;
    std::string text;  // the message without its stamp and thread
};

// Installs a log with a recording sink on the channels the sound code uses.
class LogCapture {
public:
    LogCapture()
    {
        db::LogSystem::s_instance = new db::LogSystem();
        for (uint32_t channel : {db::SND__ID, db::CRSH_ID, db::GAME_ID})
            db::LogSystem::s_instance->CreateLog(channel, new Sink(this, channel), false);
    }
    ~LogCapture()
    {
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }
    std::vector<LogLine> lines;

    std::vector<std::string> Texts(uint32_t channel) const
    {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.channel == channel) out.push_back(l.text);
        return out;
    }
    bool Has(uint32_t channel, const std::string& text) const
    {
        for (auto& l : lines)
            if (l.channel == channel && l.text == text) return true;
        return false;
    }
    bool HasPrefix(uint32_t channel, const std::string& prefix) const
    {
        for (auto& l : lines)
            if (l.channel == channel && l.text.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }

private:
    class Sink : public db::Logger {
    public:
        Sink(LogCapture* owner, uint32_t channel) : mOwner(owner), mChannel(channel) {}
        void HandleInput(const char* line) override
        {
            std::string text = line;
            size_t start = text.find(") ");
            text = start == std::string::npos ? text : text.substr(start + 2);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            mOwner->lines.push_back(LogLine{mChannel, text});
        }

    private:
        LogCapture* mOwner;
        uint32_t mChannel;
    };
};

inline void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A canonical PCM WAV file of 16-bit samples (interleaved).
inline std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    for (char c : std::string("RIFF")) out.push_back(uint8_t(c));
    Put32(out, 36 + dataBytes);
    for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, unsigned(channels));
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate * channels * 2));
    Put16(out, unsigned(channels * 2));
    Put16(out, 16);
    for (char c : std::string("data")) out.push_back(uint8_t(c));
    Put32(out, dataBytes);
    for (int16_t s : samples) Put16(out, uint16_t(s));
    return out;
}

// A sine of `frames` frames at `amplitude` (0..1), same on every channel.
inline std::vector<int16_t> Sine(int frames, double freq, double amplitude, int rate, int channels = 1)
{
    std::vector<int16_t> out;
    for (int i = 0; i < frames; ++i) {
        double v = std::sin(2.0 * 3.14159265358979323846 * freq * i / rate) * amplitude;
        for (int c = 0; c < channels; ++c) out.push_back(int16_t(std::lround(v * 32767.0)));
    }
    return out;
}

inline std::vector<int16_t> Constant(int frames, int16_t value, int channels = 1)
{
    return std::vector<int16_t>(size_t(frames) * size_t(channels), value);
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/drask_sound_XXXXXX";
        const char* made = mkdtemp(pattern);
        mPath = made ? made : "/tmp";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::string& Path() const { return mPath; }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::string path = mPath + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    std::string mPath;
};

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}

// An output that opens only the kinds it is told to and never pulls: the
// tests mix by hand. Records the kinds it was asked for.
struct FakeOutputLog {
    std::vector<snd::OutputType> opened;
    std::vector<snd::OutputType> refused;
};

class FakeOutput : public snd::OutputDevice {
public:
    FakeOutput(FakeOutputLog* log, std::vector<snd::OutputType> working) : mLog(log), mWorking(std::move(working)) {}
    bool Open(snd::OutputType type, int&, PullFunction) override
    {
        for (auto t : mWorking)
            if (t == type) {
                mLog->opened.push_back(type);
                return true;
            }
        mLog->refused.push_back(type);
        return false;
    }
    void Close() override {}

private:
    FakeOutputLog* mLog;
    std::vector<snd::OutputType> mWorking;
};

// Sets the fake as every system's output for the life of the object.
class FakeOutputScope {
public:
    explicit FakeOutputScope(std::vector<snd::OutputType> working = {snd::OutputType::Primary})
    {
        snd::SetOutputFactory([this, working] { return std::make_unique<FakeOutput>(&log, working); });
    }
    ~FakeOutputScope() { snd::SetOutputFactory(nullptr); }
    FakeOutputLog log;
};

inline float Peak(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < stereo.size() / 2 && i < to; ++i)
        peak = std::fmax(peak, std::fabs(stereo[2 * i + size_t(channel)]));
    return peak;
}

inline double Rms(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < stereo.size() / 2 && i < to; ++i, ++n)
        sum += double(stereo[2 * i + size_t(channel)]) * stereo[2 * i + size_t(channel)];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

}  // namespace soundtest
