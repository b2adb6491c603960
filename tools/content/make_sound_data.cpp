// Writes the sample sound project: "drask.fev" and its few generated sounds,
// plus the small Ogg fixture of the sound tests.
//
//   g++ -std=c++20 -O2 tools/content/make_sound_data.cpp -o /tmp/make_sound_data -lvorbisenc -lvorbis -logg
//   /tmp/make_sound_data data/bootstrap/sound tests/fixtures/sound
//
// The sounds are plain synthesised tones so that anyone can regenerate them.

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

// Interleaved samples in -1..1.
struct Pcm {
    int channels = 1;
    std::vector<float> samples;
};

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool WriteWav(const std::string& path, const Pcm& pcm)
{
    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(pcm.samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, unsigned(pcm.channels));
    Put32(out, kRate);
    Put32(out, uint32_t(kRate * pcm.channels * 2));
    Put16(out, unsigned(pcm.channels * 2));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (float s : pcm.samples) {
        long v = std::lround(std::fmax(-1.0, std::fmin(1.0, s)) * 32767.0);
        Put16(out, unsigned(uint16_t(int16_t(v))));
    }
    return WriteFile(path, out);
}

bool WriteOgg(const std::string& path, const Pcm& pcm, float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, pcm.channels, kRate, quality) != 0) return false;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5EED);  // a fixed serial keeps the files reproducible

    std::vector<uint8_t> out;
    auto flushPages = [&](bool force) {
        ogg_page page;
        while (force ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    flushPages(true);

    size_t frames = pcm.samples.size() / size_t(pcm.channels);
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < pcm.channels; ++c)
                    buffer[c][i] = pcm.samples[(done + i) * size_t(pcm.channels) + size_t(c)];
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                flushPages(false);
                if (packet.e_o_s) ended = true;
            }
        }
    }
    flushPages(true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return WriteFile(path, out);
}

// A tone with a short fade at both ends so that it starts and stops cleanly.
Pcm Tone(double seconds, std::vector<double> freqs, double amplitude, int channels = 1, bool loopable = false)
{
    Pcm pcm;
    pcm.channels = channels;
    size_t frames = size_t(seconds * kRate);
    pcm.samples.resize(frames * size_t(channels));
    double fade = 0.005 * kRate;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / kRate;
        double v = 0.0;
        for (double f : freqs) v += std::sin(2.0 * kPi * f * t);
        v *= amplitude / double(freqs.size());
        if (!loopable) v *= std::fmin(1.0, std::fmin(double(i) / fade, double(frames - i) / fade));
        for (int c = 0; c < channels; ++c) {
            // Stereo files get a gentle offset between the sides.
            double side = channels == 2 && c == 1 ? 0.8 : 1.0;
            pcm.samples[i * size_t(channels) + size_t(c)] = float(v * side);
        }
    }
    return pcm;
}

Pcm Sweep(double seconds, double from, double to, double amplitude)
{
    Pcm pcm;
    size_t frames = size_t(seconds * kRate);
    pcm.samples.resize(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        double t = double(i) / double(frames);
        phase += 2.0 * kPi * (from + (to - from) * t) / kRate;
        pcm.samples[i] = float(std::sin(phase) * amplitude * (1.0 - t));
    }
    return pcm;
}

const char* kProject = R"(drask-sound-project 1
# The sample event project. Media files are looked up beside this file.
project drask

category game
category music

event drask/UI/select file=ui_select.wav category=game volume=0.8
event drask/UI/back file=ui_back.wav category=game volume=0.8
event drask/World/impact file=impact.wav category=game mode=3d
event drask/World/fireLoop file=fire_loop.ogg category=game loop=1 mode=3d
# What the characters' state graphs play, under the game's character prefix.
event drask/Character/hit file=hit.wav category=game mode=3d
event drask/Character/swing file=swing.wav category=game mode=3d volume=0.6
event drask/Character/death file=death.wav category=game mode=3d
event drask/Character/jump file=jump.wav category=game mode=3d volume=0.6
event drask/Character/land file=land.wav category=game mode=3d volume=0.7
event drask/Music/startGame file=music_theme.ogg category=music loop=1 stream=1 volume=0.7
event drask/Music/victoryStinger file=stinger.ogg category=music

cue victory id=1 event=drask/Music/victoryStinger
# The level's own music, which the level's first checkpoint starts.
cue level id=2 event=drask/Music/startGame
parameter intensity id=1 value=0

reverb cave wet=0.35 decay=0.5 delay=0.12
reverb hall wet=0.25 decay=0.6 delay=0.25
)";

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <sound folder> <test fixture folder>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1], fixtures = argv[2];
    bool ok = WriteFile(dir + "/drask.fev", std::vector<uint8_t>(kProject, kProject + std::string(kProject).size()));
    ok = ok && WriteWav(dir + "/ui_select.wav", Tone(0.06, {1320.0}, 0.5));
    ok = ok && WriteWav(dir + "/ui_back.wav", Tone(0.06, {660.0}, 0.5));
    ok = ok && WriteWav(dir + "/impact.wav", Sweep(0.12, 400.0, 60.0, 0.8));
    ok = ok && WriteWav(dir + "/hit.wav", Sweep(0.10, 900.0, 120.0, 0.8));
    ok = ok && WriteWav(dir + "/swing.wav", Sweep(0.15, 300.0, 1200.0, 0.4));
    ok = ok && WriteWav(dir + "/death.wav", Sweep(0.6, 500.0, 50.0, 0.7));
    ok = ok && WriteWav(dir + "/jump.wav", Sweep(0.12, 250.0, 700.0, 0.5));
    ok = ok && WriteWav(dir + "/land.wav", Sweep(0.08, 160.0, 40.0, 0.8));
    // 0.5 s holds whole periods of 200 Hz and 300 Hz, so the loop is seamless.
    ok = ok && WriteOgg(dir + "/fire_loop.ogg", Tone(0.5, {200.0, 300.0}, 0.4, 1, true), 0.0f);
    ok = ok && WriteOgg(dir + "/music_theme.ogg", Tone(2.0, {220.0, 277.0, 330.0}, 0.5, 2, true), -0.1f);
    ok = ok && WriteOgg(dir + "/stinger.ogg", Tone(0.4, {440.0, 554.0, 660.0}, 0.5), 0.0f);
    // The fixture: 0.25 s of 1 kHz at half scale.
    ok = ok && WriteOgg(fixtures + "/tone_1k_half.ogg", Tone(0.25, {1000.0}, 0.5), 0.4f);
    if (!ok) {
        std::fprintf(stderr, "make_sound_data: could not write the files\n");
        return 1;
    }
    return 0;
}
