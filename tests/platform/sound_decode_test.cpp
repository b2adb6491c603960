#include "platform/sound/sound_decode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/sound_test_util.h"

using namespace soundtest;

namespace {

const std::string kOggFixture = std::string(DRASK_FIXTURES_DIR) + "/sound/tone_1k_half.ogg";

// A WAV with an arbitrary format chunk and data bytes.
std::vector<uint8_t> MakeWav(unsigned format, unsigned channels, uint32_t rate, unsigned bits,
                             const std::vector<uint8_t>& data, int blockAlign = -1)
{
    std::vector<uint8_t> out;
    for (char c : std::string("RIFF")) out.push_back(uint8_t(c));
    Put32(out, uint32_t(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
    Put32(out, 16);
    Put16(out, format);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * bits / 8);
    Put16(out, blockAlign >= 0 ? unsigned(blockAlign) : channels * bits / 8);
    Put16(out, bits);
    for (char c : std::string("data")) out.push_back(uint8_t(c));
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

TEST(SoundDecode, WavSampleFormatsBecomeSixteenBit)
{
    float half = 0.5f;
    uint32_t halfBits;
    std::memcpy(&halfBits, &half, 4);
    struct Case {
        const char* what;
        unsigned format, channels, bits;
        std::vector<uint8_t> data;
        std::vector<int16_t> expect;
    } cases[] = {
        {"8-bit unsigned", 1, 1, 8, {0x80, 0xFF, 0x00}, {0, 127 << 8, -32768}},
        {"16-bit stereo", 1, 2, 16, {0x34, 0x12, 0xCC, 0xED}, {0x1234, int16_t(0xEDCC)}},
        {"24-bit keeps the top bytes", 1, 1, 24, {0x99, 0x34, 0x12}, {0x1234}},
        {"32-bit keeps the top bytes", 1, 1, 32, {0x11, 0x22, 0x00, 0x40}, {0x4000}},
        {"float",
         3,
         1,
         32,
         {uint8_t(halfBits), uint8_t(halfBits >> 8), uint8_t(halfBits >> 16), uint8_t(halfBits >> 24)},
         {16384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> wav = MakeWav(c.format, c.channels, 22050, c.bits, c.data);
        snd::DecodedSound out;
        ASSERT_EQ(snd::DecodeWav(wav.data(), wav.size(), out), snd::OK);
        EXPECT_EQ(out.channels, int(c.channels));
        EXPECT_EQ(out.rate, 22050);
        EXPECT_EQ(out.samples, c.expect);
    }
}

TEST(SoundDecode, WavSkipsUnknownChunksAndOddPadding)
{
    std::vector<uint8_t> wav = MakeWav16({100, -100}, 1, 48000);
    // Insert an odd-sized chunk (padded to even) between "fmt " and "data".
    std::vector<uint8_t> extra = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    wav.insert(wav.begin() + 36, extra.begin(), extra.end());
    uint32_t riff = uint32_t(wav.size() - 8);
    std::memcpy(&wav[4], &riff, 4);
    snd::DecodedSound out;
    ASSERT_EQ(snd::DecodeWav(wav.data(), wav.size(), out), snd::OK);
    EXPECT_EQ(out.samples, (std::vector<int16_t>{100, -100}));
}

TEST(SoundDecode, BadWavFilesAreRefused)
{
    std::vector<uint8_t> pcm(8, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no channels", MakeWav(1, 0, 48000, 16, pcm)},
        {"three channels", MakeWav(1, 3, 48000, 16, std::vector<uint8_t>(12, 0))},
        {"rate zero", MakeWav(1, 1, 0, 16, pcm)},
        {"rate too high", MakeWav(1, 1, 1000000, 16, pcm)},
        {"twelve bits", MakeWav(1, 1, 48000, 12, pcm)},
        {"compressed format", MakeWav(2, 1, 48000, 16, pcm)},
        {"block size disagrees", MakeWav(1, 2, 48000, 16, pcm, 2)},
        {"no whole frame", MakeWav(1, 2, 48000, 16, {1, 2})},
        {"not RIFF", std::vector<uint8_t>(64, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snd::DecodedSound out;
        EXPECT_EQ(snd::Decode(c.bytes.data(), c.bytes.size(), out), snd::ERR_FORMAT);
    }
}

TEST(SoundDecode, EveryTruncationOfAWavIsRefused)
{
    std::vector<uint8_t> wav = MakeWav16(Sine(64, 1000.0, 0.5, 48000), 1, 48000);
    // Each shorter copy lives in its own allocation, so a read past its end is caught.
    for (size_t n = 0; n < wav.size(); ++n) {
        std::vector<uint8_t> cut(wav.begin(), wav.begin() + long(n));
        snd::DecodedSound out;
        EXPECT_EQ(snd::Decode(cut.data(), cut.size(), out), snd::ERR_FORMAT) << n;
    }
}

TEST(SoundDecode, ChunkSizesPastTheEndAreRefused)
{
    std::vector<uint8_t> wav = MakeWav16({1, 2, 3, 4}, 1, 48000);
    for (size_t field : {size_t(16), size_t(40)}) {  // the "fmt " and "data" sizes
        std::vector<uint8_t> bad = wav;
        bad[field] = 0xF0;
        bad[field + 3] = 0x7F;
        snd::DecodedSound out;
        EXPECT_EQ(snd::Decode(bad.data(), bad.size(), out), snd::ERR_FORMAT) << field;
    }
}

TEST(SoundDecode, OggFixtureDecodesToItsToneAndLevel)
{
    std::vector<uint8_t> ogg = ReadAll(kOggFixture);
    ASSERT_FALSE(ogg.empty());
    snd::DecodedSound out;
    ASSERT_EQ(snd::Decode(ogg.data(), ogg.size(), out), snd::OK);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.samples.size(), 12000u);  // 0.25 s
    // The middle of the tone (away from its fades): a 1 kHz sine of amplitude 0.5.
    double sum = 0.0;
    int crossings = 0;
    for (size_t i = 2000; i < 10000; ++i) {
        double v = out.samples[i] / 32768.0;
        sum += v * v;
        if ((out.samples[i - 1] < 0) != (out.samples[i] < 0)) ++crossings;
    }
    EXPECT_NEAR(std::sqrt(sum / 8000.0), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(crossings, 2 * 1000 * 8000 / 48000, 2);
}

TEST(SoundDecode, CutOrDamagedOggIsRefused)
{
    std::vector<uint8_t> ogg = ReadAll(kOggFixture);
    ASSERT_GT(ogg.size(), 200u);
    for (size_t n : {size_t(0), size_t(3), size_t(27), size_t(100), ogg.size() / 2, ogg.size() - 1}) {
        std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + long(n));
        snd::DecodedSound out;
        EXPECT_EQ(snd::Decode(cut.data(), cut.size(), out), snd::ERR_FORMAT) << n;
        EXPECT_EQ(snd::OggStream::Open(cut.data(), cut.size()), nullptr) << n;
    }
    // A damaged byte inside the audio pages fails the page checksum: the hole is refused.
    std::vector<uint8_t> damaged = ogg;
    damaged[damaged.size() * 3 / 4] ^= 0x5A;
    snd::DecodedSound out;
    EXPECT_EQ(snd::Decode(damaged.data(), damaged.size(), out), snd::ERR_FORMAT);
}

TEST(SoundDecode, OggStreamReadsTheSameFramesAsTheWholeDecodeAndRewinds)
{
    std::vector<uint8_t> ogg = ReadAll(kOggFixture);
    snd::DecodedSound whole;
    ASSERT_EQ(snd::Decode(ogg.data(), ogg.size(), whole), snd::OK);
    auto stream = snd::OggStream::Open(ogg.data(), ogg.size());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->TotalFrames(), 12000u);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<float> frames(700);
        size_t at = 0;
        int got;
        while ((got = stream->Read(frames.data(), 700)) > 0) {
            for (int i = 0; i < got; ++i, ++at)
                ASSERT_NEAR(frames[size_t(i)], whole.samples[at] / 32767.0f, 1.0f / 16384.0f) << at;
        }
        EXPECT_EQ(got, 0);
        EXPECT_EQ(at, 12000u);
        ASSERT_TRUE(stream->Rewind());
    }
}

TEST(SoundDecode, RandomlyDamagedFilesNeverReadOutOfBounds)
{
    // Under AddressSanitizer any read past a buffer fails the run; the
    // results themselves may be either a refusal or a decoded sound.
    std::vector<uint8_t> sources[] = {
        MakeWav16(Sine(300, 440.0, 0.5, 48000, 2), 2, 48000),
        ReadAll(kOggFixture),
    };
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const std::vector<uint8_t>& source : sources) {
        ASSERT_FALSE(source.empty());
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = source;
            int flips = 1 + int(next() % 8);
            for (int i = 0; i < flips; ++i) {
                // Damage the headers more often than the bulk of the data.
                size_t span = next() % 2 ? std::min<size_t>(bytes.size(), 128) : bytes.size();
                bytes[next() % span] = uint8_t(next());
            }
            if (next() % 4 == 0) bytes.resize(next() % bytes.size());
            snd::DecodedSound out;
            snd::Result r = snd::Decode(bytes.data(), bytes.size(), out);
            if (r == snd::OK) {
                EXPECT_GE(out.channels, 1);
                EXPECT_LE(out.channels, 2);
                EXPECT_FALSE(out.samples.empty());
            } else {
                EXPECT_EQ(r, snd::ERR_FORMAT);
            }
        }
    }
}
