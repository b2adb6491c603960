#include "movieplayer/audio/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "movieplayer/audio/sound_fixture.h"
#include "movieplayer/audio/swf_sound_data.h"

namespace {

// The state of one channel of the test's own encoder, which applies the
// code rule to the tables directly.
struct Channel {
    int Sample = 0;
    int Index = 0;
};

const int* UpdateTable(int n)
{
    switch (n) {
        case 2: return GMv_IndexUpdateTable2bits;
        case 3: return GMv_IndexUpdateTable3bits;
        case 4: return GMv_IndexUpdateTable4bits;
        default: return GMv_IndexUpdateTable5bits;
    }
}

// The channel after one code: the rule as written, without shortcuts.
Channel Apply(Channel ch, unsigned code, int n)
{
    const unsigned magnitude = code & ((1u << (n - 1)) - 1);
    const long delta = (long(2 * magnitude + 1) * GMv_SoundStepSize[ch.Index]) / (1L << (n - 1));
    long s = (code & (1u << (n - 1))) ? ch.Sample - delta : ch.Sample + delta;
    s = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
    int i = ch.Index + UpdateTable(n)[magnitude];
    i = i < 0 ? 0 : (i > 88 ? 88 : i);
    return {int(s), i};
}

// Picks, by trying every code, the one that lands nearest the target.
unsigned BestCode(const Channel& ch, int target, int n)
{
    unsigned best = 0;
    long bestError = -1;
    for (unsigned c = 0; c < (1u << n); ++c) {
        const long e = std::labs(long(Apply(ch, c, n).Sample) - target);
        if (bestError < 0 || e < bestError) best = c, bestError = e;
    }
    return best;
}

// Encodes interleaved input (count samples per channel) and records what a
// decoder must reproduce exactly.
std::vector<uint8_t> Encode(const std::vector<int>& input, int n, bool stereo, std::vector<int16_t>* expected)
{
    const unsigned channels = stereo ? 2 : 1;
    const unsigned count = unsigned(input.size() / channels);
    moviewriter::Writer w;
    Channel ch[2];
    for (unsigned k = 0; k < count; ++k) {
        if (k % 4096 == 0) {
            for (unsigned c = 0; c < channels; ++c) {
                const int first = input[k * channels + c];
                // A mid-range index, so blocks start from a coarse step now and then.
                ch[c] = {first, int((k / 4096 * 29 + c * 11) % 64)};
                w.SB(16, first);
                w.UB(6, uint32_t(ch[c].Index));
            }
        } else {
            for (unsigned c = 0; c < channels; ++c) {
                const unsigned code = BestCode(ch[c], input[k * channels + c], n);
                w.UB(n, code);
                ch[c] = Apply(ch[c], code, n);
            }
        }
        for (unsigned c = 0; c < channels; ++c) expected->push_back(int16_t(ch[c].Sample));
    }
    return w.Take();
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& bits, int n, unsigned count, bool stereo)
{
    std::vector<uint8_t> out(size_t(count) * (stereo ? 4 : 2), 0xCD);
    GMvAdpcmBitReader reader(bits.data(), bits.size());
    GMv_AdpcmDecode(out.data(), reader, n, count, stereo);
    return Samples(out.data(), out.size());
}

}  // namespace

TEST(Adpcm, Tables)
{
    EXPECT_EQ(GMv_SoundStepSize[0], 7);
    EXPECT_EQ(GMv_SoundStepSize[88], 32767);
    for (int i = 1; i < 89; ++i) {
        EXPECT_GT(GMv_SoundStepSize[i], GMv_SoundStepSize[i - 1]) << i;
        // Each step is about a tenth larger than the one before.
        EXPECT_NEAR(double(GMv_SoundStepSize[i]) / GMv_SoundStepSize[i - 1], 1.1, 0.08) << i;
    }
    EXPECT_EQ(std::vector<int>(GMv_IndexUpdateTable2bits, GMv_IndexUpdateTable2bits + 2), (std::vector<int>{-1, 2}));
    EXPECT_EQ(std::vector<int>(GMv_IndexUpdateTable3bits, GMv_IndexUpdateTable3bits + 4),
              (std::vector<int>{-1, -1, 2, 4}));
    EXPECT_EQ(std::vector<int>(GMv_IndexUpdateTable4bits, GMv_IndexUpdateTable4bits + 8),
              (std::vector<int>{-1, -1, -1, -1, 2, 4, 6, 8}));
    EXPECT_EQ(std::vector<int>(GMv_IndexUpdateTable5bits, GMv_IndexUpdateTable5bits + 16),
              (std::vector<int>{-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}));
}

TEST(Adpcm, SingleCodes)
{
    struct Case {
        const char* name;
        int n;
        int sample, index;
        std::vector<unsigned> codes;
        std::vector<int16_t> expected;  // the header's sample, then one per code
    } cases[] = {
        {"2-bit code 3 with step 7 subtracts 10", 2, 0, 0, {3}, {0, -10}},
        // The index moves 0 -> 2 (step 9): (3 * 9) >> 1 = 13.
        {"2-bit code 1 adds 10, then 13", 2, 100, 0, {1, 1}, {100, 110, 123}},
        {"largest 5-bit code saturates", 5, 32000, 63, {15}, {32000, 32767}},
        {"3-bit sign with magnitude 0", 3, -5, 10, {4}, {-5, -9}},
        {"negative saturation", 4, -32700, 63, {15}, {-32700, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moviewriter::Writer w;
        w.SB(16, c.sample);
        w.UB(6, uint32_t(c.index));
        for (unsigned code : c.codes) w.UB(c.n, code);
        EXPECT_EQ(Decode(w.Take(), c.n, unsigned(c.codes.size() + 1), false), c.expected);
    }

    // Index 88 reached and held: after the saturating code, a code of sign
    // and magnitude 0 still steps by 32767 >> 4.
    moviewriter::Writer w;
    w.SB(16, 32000);
    w.UB(6, 63);
    for (int i = 0; i < 3; ++i) w.UB(5, 15);  // 63 -> 79 -> 88 -> 88
    w.UB(5, 16);
    const std::vector<int16_t> out = Decode(w.Take(), 5, 5, false);
    EXPECT_EQ(out[3], 32767);
    EXPECT_EQ(out[4], 32767 - (32767 >> 4));
}

// Every code at every step index, against the rule applied directly: the
// decoder works out ahead what each code does at each index, and a slip in
// any one of those answers shows here. The index climbs with the largest
// magnitude and falls back with magnitude 0, from a loud sample of either
// sign so that both clamps are met.
TEST(Adpcm, EveryCodeAtEveryIndex)
{
    for (int n = 2; n <= 5; ++n) {
        for (int target = 0; target < 89; ++target) {
            SCOPED_TRACE(testing::Message() << n << "-bit codes at index " << target);
            Channel ch{target % 2 ? 30000 : -30000, std::min(target, 63)};
            moviewriter::Writer w;
            w.SB(16, ch.Sample);
            w.UB(6, uint32_t(ch.Index));
            std::vector<int16_t> expected{int16_t(ch.Sample)};
            auto emit = [&](unsigned code) {
                w.UB(n, code);
                ch = Apply(ch, code, n);
                expected.push_back(int16_t(ch.Sample));
            };
            const unsigned climb = (1u << (n - 1)) - 1, fall = 0;
            auto steer = [&] {
                while (ch.Index != target) emit(ch.Index < target ? climb : fall);
            };
            steer();
            for (unsigned code = 0; code < (1u << n); ++code) {
                emit(code);
                steer();
            }
            ASSERT_LT(expected.size(), size_t(GMv_AdpcmBlockSamples));
            EXPECT_EQ(Decode(w.Take(), n, unsigned(expected.size()), false), expected);
        }
    }
}

TEST(Adpcm, BitCounts)
{
    struct Case {
        int n;
        unsigned count;
        bool stereo;
        uint64_t bits;
    } cases[] = {
        {4, 1, false, 22},
        {4, 2, false, 26},
        {2, 4096, false, 22 + 2 * 4095},
        {2, 4097, false, 44 + 2 * 4095},
        {4, 5000, true, 2 * (44 + 4 * (4095 + 903))},
        {5, 0, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GMv_AdpcmBitCount(c.n, c.count, c.stereo), c.bits) << c.n << " " << c.count;
        EXPECT_EQ(GMv_AdpcmSamplesInBits(c.n, c.bits, c.stereo), c.count) << c.n << " " << c.count;
        if (c.count) {
            EXPECT_EQ(GMv_AdpcmSamplesInBits(c.n, c.bits - 1, c.stereo), c.count - 1);
        }
    }
    EXPECT_EQ(GMv_AdpcmBitCount(6, 10, false), 0u);
    EXPECT_EQ(GMv_AdpcmSamplesInBits(1, 1000, false), 0u);
}

TEST(Adpcm, StereoFiveThousandSamplesHaveTwoBlockHeaders)
{
    // First block: 4095 code pairs that leave both channels where they are
    // not; second block: new headers, then 903 code pairs.
    moviewriter::Writer w;
    w.SB(16, 1000);
    w.UB(6, 0);
    w.SB(16, -1000);
    w.UB(6, 0);
    for (int k = 1; k < 4096; ++k) {
        w.UB(4, 4);   // left: up, each step larger
        w.UB(4, 12);  // right: down
    }
    w.SB(16, 1234);
    w.UB(6, 20);
    w.SB(16, -4321);
    w.UB(6, 30);
    for (int k = 0; k < 903; ++k) {
        w.UB(4, 0);
        w.UB(4, 0);
    }
    const std::vector<uint8_t> bits = w.Take();
    ASSERT_EQ(bits.size(), (GMv_AdpcmBitCount(4, 5000, true) + 7) / 8);
    const std::vector<int16_t> out = Decode(bits, 4, 5000, true);
    ASSERT_EQ(out.size(), 10000u);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], -1000);
    EXPECT_EQ(out[2], 1000 + ((9 * 7) >> 3));
    EXPECT_EQ(out[3], -1000 - ((9 * 7) >> 3));
    EXPECT_EQ(out[2 * 4095], 32767);
    EXPECT_EQ(out[2 * 4095 + 1], -32768);
    // Pair 4096 is the second block's header.
    EXPECT_EQ(out[2 * 4096], 1234);
    EXPECT_EQ(out[2 * 4096 + 1], -4321);
    // Code 0 at index 20 (step 50) and 30 (step 130): a positive eighth of the step.
    EXPECT_EQ(out[2 * 4097], 1234 + (50 >> 3));
    EXPECT_EQ(out[2 * 4097 + 1], -4321 + (130 >> 3));
}

TEST(Adpcm, RoundTripThroughTheTestEncoder)
{
    for (int n = 2; n <= 5; ++n) {
        for (bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << "-bit " << (stereo ? "stereo" : "mono"));
            const unsigned count = 9000;  // three blocks, the last one short
            std::vector<int> input;
            for (unsigned k = 0; k < count; ++k) {
                const double t = k / 22050.0;
                input.push_back(int(12000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 97 * t)));
                if (stereo) input.push_back(int(9000 * std::sin(2 * M_PI * 660 * t + 1.0)));
            }
            std::vector<int16_t> expected;
            const std::vector<uint8_t> bits = Encode(input, n, stereo, &expected);
            EXPECT_EQ(bits.size(), (GMv_AdpcmBitCount(n, count, stereo) + 7) / 8);
            const std::vector<int16_t> out = Decode(bits, n, count, stereo);
            ASSERT_EQ(out, expected);
            // And the encoder really follows the wave: the error shrinks with every bit.
            double error = 0, signal = 0;
            for (size_t i = 0; i < input.size(); ++i) {
                error += std::pow(double(out[i]) - input[i], 2);
                signal += std::pow(double(input[i]), 2);
            }
            const double snr = 10 * std::log10(signal / std::max(error, 1.0));
            const double floor[] = {0, 0, 6, 12, 18, 24};
            EXPECT_GT(snr, floor[n]);
        }
    }
}

TEST(Adpcm, ZeroBitsPastTheData)
{
    // A header and one code of a 3-sample sound: the missing code reads as 0.
    moviewriter::Writer w;
    w.SB(16, 500);
    w.UB(6, 10);  // step 19
    w.UB(4, 9);
    std::vector<uint8_t> bits = w.Take();
    ASSERT_EQ(bits.size(), 4u);  // 26 bits: the last 6 of byte 4 are zeros
    const std::vector<int16_t> out = Decode(bits, 4, 3, false);
    // Code 9: -(3 * 19) >> 3 = -7, index 9 (step 17); then code 0: +(17 >> 3).
    EXPECT_EQ(out, (std::vector<int16_t>{500, 493, 495}));
}

TEST(Adpcm, InvalidCodeSizeGivesSilence)
{
    const std::vector<uint8_t> bits(16, 0xFF);
    EXPECT_EQ(Decode(bits, 6, 4, true), std::vector<int16_t>(8, 0));
}

class AdpcmExpand : public SoundTagTest {};

TEST_F(AdpcmExpand, ReadsNoBitsBeyondTheTag)
{
    // A tag holding a header and two codes of a 6-sample mono sound, then a
    // tag of 0xFF bytes: the codes past the tag are read as 0, not as 0xF.
    moviewriter::Writer body;
    body.UB(2, 3);  // something before, so the data starts mid-byte
    body.SB(16, 100);
    body.UB(6, 0);
    body.UB(4, 7);
    body.UB(4, 7);
    moviewriter::Writer file;
    file.Tag(19, body.Take());
    file.Tag(19, std::vector<uint8_t>(8, 0xFF));
    ASSERT_EQ(OpenTag(file.Take()), 19);
    Stream->ReadUInt(2);
    std::vector<uint8_t> out(12);
    GMv_AdpcmExpand(out.data(), Stream.get(), 4, 6, false);
    const std::vector<int16_t> got = Samples(out.data(), out.size());
    // Codes 7, 7, then zeros: step 7 (+ (15*7)>>3 = 13), index 8 (step 16: +30),
    // index 16 (step 34: +4 for code 0), index 15 (step 31: +3), index 14 (28: +3).
    EXPECT_EQ(got, (std::vector<int16_t>{100, 113, 143, 147, 150, 153}));
    EXPECT_EQ(Stream->Tell(), Stream->GetTagEndPosition());
}

TEST(Adpcm, BitReaderMatchesABitByBitScan)
{
    // Random blocks, start bits and widths, read on well past the end.
    uint32_t x = 99;
    auto next = [&x] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return x;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> block(next() % 40);
        for (uint8_t& b : block) b = uint8_t(next());
        const unsigned first = next() % 8;
        GMvAdpcmBitReader reader(block.data(), block.size(), first);
        uint64_t at = first;
        while (at < block.size() * 8 + 80) {
            const unsigned n = 1 + next() % 32;
            uint32_t expected = 0;
            for (unsigned i = 0; i < n; ++i, ++at) {
                const unsigned bit = at / 8 < block.size() ? (block[at / 8] >> (7 - at % 8)) & 1 : 0;
                expected = (expected << 1) | bit;
            }
            ASSERT_EQ(reader.Read(n), expected) << "round " << round << " bit " << at;
        }
    }
}
