#include "movieplayer/audio/swf_sound_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "movieplayer/audio/adpcm.h"
#include "movieplayer/audio/sound_fixture.h"

namespace {

// A DefineSound tag: id, format, rate, 16-bit, stereo, count, then the payload bits.
std::vector<uint8_t> DefineSound(unsigned format, unsigned rate, bool wide, bool stereo, uint32_t count,
                                 const std::vector<uint8_t>& payload, const std::vector<uint8_t>& after = {})
{
    moviewriter::Writer body;
    body.U16(7);
    body.UB(4, format);
    body.UB(2, rate);
    body.UB(1, wide);
    body.UB(1, stereo);
    body.U32(count);
    body.Raw(payload);
    moviewriter::Writer file;
    file.Tag(14, body.Take());
    if (!after.empty()) file.Tag(14, after);
    return file.Take();
}

}  // namespace

class SwfSoundData : public SoundTagTest {
protected:
    GPtr<GSoundData> Read(const std::vector<uint8_t>& tag)
    {
        EXPECT_EQ(OpenTag(tag), 14);
        EXPECT_EQ(Stream->ReadU16(), 7);
        return GPtr<GSoundData>::Adopt(GMv_ReadSoundData(Process.GetPtr(), 7));
    }
};

TEST_F(SwfSoundData, StoredFormats)
{
    struct Case {
        const char* name;
        unsigned format, rate;
        bool wide, stereo;
        std::vector<uint8_t> payload;
        unsigned flags, hz, seek;
        std::vector<uint8_t> stored;
        unsigned samples;  // the claim of 99, cut to what the data holds
    } cases[] = {
        {"8-bit native made signed", 0, 0, false, false, {0x80, 0x00, 0x7F}, 0x101, 5512, 0, {0x00, 0x80, 0xFF}, 3},
        {"8-bit little-endian stereo made signed", 3, 1, false, true, {0x80, 0x00}, 0x109, 11025, 0, {0x00, 0x80}, 1},
        {"8-bit MP3 unchanged after its seek count", 2, 2, false, false, {0x34, 0x12, 0x80, 0x00}, 0x201, 22050,
         0x1234, {0x80, 0x00}, 0},
        {"8-bit other format unchanged", 6, 3, false, false, {0x80, 0x00}, 0x001, 44100, 0, {0x80, 0x00}, 99},
        {"16-bit odd length keeps its last byte", 0, 3, true, false, {0x34, 0x12, 0x78, 0x56, 0x9A}, 0x102, 44100,
         0, {0x34, 0x12, 0x78, 0x56, 0x9A}, 2},
        {"16-bit MP3 stereo", 2, 3, true, true, {0x00, 0x00, 0x01, 0x02}, 0x20A, 44100, 0, {0x01, 0x02}, 0},
        {"empty payload", 3, 0, true, false, {}, 0x102, 5512, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPtr<GSoundData> data = Read(DefineSound(c.format, c.rate, c.wide, c.stereo, 99, c.payload));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetFormat(), c.flags);
        EXPECT_EQ(data->GetRate(), c.hz);
        EXPECT_EQ(data->GetSampleCount(), c.samples);
        EXPECT_EQ(data->GetSeekSample(), c.seek);
        EXPECT_EQ(std::vector<uint8_t>(data->GetData(), data->GetData() + data->GetDataSize()), c.stored);
    }
    // 16-bit words are machine-order values.
    GPtr<GSoundData> words = Read(DefineSound(0, 0, true, false, 2, {0x34, 0x12, 0xFF, 0xFF}));
    EXPECT_EQ(Samples(words->GetData(), words->GetDataSize()), (std::vector<int16_t>{0x1234, -1}));
}

TEST_F(SwfSoundData, AdpcmOneMonoSampleIsItsHeader)
{
    moviewriter::Writer payload;
    payload.UB(2, 2);  // 4-bit codes
    payload.SB(16, -1234);
    payload.UB(6, 17);
    GPtr<GSoundData> data = Read(DefineSound(1, 3, true, false, 1, payload.Take()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetFormat(), 0x102u);
    EXPECT_EQ(data->GetSampleCount(), 1u);
    EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()), (std::vector<int16_t>{-1234}));
    EXPECT_EQ(Stream->Tell(), Stream->GetTagEndPosition());
    EXPECT_EQ(CountLogged("Warning"), 0);
}

TEST_F(SwfSoundData, AdpcmHeaderFlagsStayWhileTheOutputIs16Bit)
{
    moviewriter::Writer payload;
    payload.UB(2, 0);  // 2-bit codes
    for (int c = 0; c < 2; ++c) {
        payload.SB(16, c ? -5 : 5);
        payload.UB(6, 0);
    }
    payload.UB(2, 1);
    payload.UB(2, 3);
    GPtr<GSoundData> data = Read(DefineSound(1, 1, false, true, 2, payload.Take()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetFormat(), 0x109u);  // 8-bit and stereo, as the header says
    EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()), (std::vector<int16_t>{5, -5, 15, -15}));
}

TEST_F(SwfSoundData, AdpcmCountBoundedByTheTag)
{
    struct Case {
        const char* name;
        uint32_t claimed;
        unsigned kept;
    } cases[] = {
        {"three samples more than the tag", 8, 5},
        {"the largest count", 0xFFFFFFFFu, 5},
        {"exactly the tag", 5, 5},
        {"fewer than the tag", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        // 2 + 22 + 4 x 4 = 40 bits: five 4-bit mono samples, then a tag of ones.
        moviewriter::Writer payload;
        payload.UB(2, 2);
        payload.SB(16, 0);
        payload.UB(6, 0);
        for (int i = 0; i < 4; ++i) payload.UB(4, 1);
        GPtr<GSoundData> data =
            Read(DefineSound(1, 0, true, false, c.claimed, payload.Take(), std::vector<uint8_t>(64, 0xFF)));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetSampleCount(), c.kept);
        EXPECT_EQ(data->GetDataSize(), c.kept * 2);
        EXPECT_EQ(CountLogged("Warning: DefineSound 7 claims"), c.claimed > c.kept ? 1 : 0);
        // Code 1 at step 7 adds (3 * 7) >> 3 = 2, and the index stays at 0.
        const std::vector<int16_t> expected = {0, 2, 4, 6, 8};
        EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()),
                  std::vector<int16_t>(expected.begin(), expected.begin() + c.kept));
    }
}

TEST_F(SwfSoundData, PayloadEndsWithTheFile)
{
    // The tag claims 1000 bytes; the file holds 6 after the fields.
    moviewriter::Writer file;
    file.TagHeader(14, 1000, true);
    file.U16(7);
    file.UB(4, 3);
    file.UB(2, 0);
    file.UB(1, 1);
    file.UB(1, 0);
    file.U32(3);
    file.Raw(std::vector<uint8_t>{1, 0, 2, 0, 3, 0});
    GPtr<GSoundData> data = Read(file.Take());
    ASSERT_TRUE(data);
    EXPECT_EQ(Samples(data->GetData(), data->GetDataSize()), (std::vector<int16_t>{1, 2, 3}));
}

namespace {

// An MPEG-1 layer III frame header (44.1 kHz, the given bitrate index) and a
// zero body: 1152 samples per channel in 144 x bitrate / 44100 bytes.
std::vector<uint8_t> Mp3Frame(unsigned bitrateIndex, bool padding)
{
    static const unsigned kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const unsigned length = 144 * kbps[bitrateIndex] * 1000 / 44100 + (padding ? 1 : 0);
    std::vector<uint8_t> frame(length, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;  // MPEG 1, layer III, no CRC
    frame[2] = uint8_t(bitrateIndex << 4 | (padding ? 2 : 0));
    frame[3] = 0xC0;  // mono
    return frame;
}

}  // namespace

// PCM and MP3 sounds claim no more samples than their data holds: the count
// drives the playing time, so 4,294,967,295 samples from 3 bytes would play
// on for a day.
TEST_F(SwfSoundData, UncompressedAndMp3CountsBoundedByTheirData)
{
    std::vector<uint8_t> threeFrames;
    for (bool pad : {false, true, false}) {
        const std::vector<uint8_t> f = Mp3Frame(9, pad);  // 128 kbit/s: 417 and 418 bytes
        threeFrames.insert(threeFrames.end(), f.begin(), f.end());
    }
    std::vector<uint8_t> withJunk = {0x00, 0x11, 0xFF, 0x00};  // bytes before the first frame
    withJunk.insert(withJunk.end(), threeFrames.begin(), threeFrames.end());
    std::vector<uint8_t> cutLast(threeFrames.begin(), threeFrames.end() - 1);
    auto mp3 = [](const std::vector<uint8_t>& frames) {
        std::vector<uint8_t> p = {0x00, 0x00};  // seek samples
        p.insert(p.end(), frames.begin(), frames.end());
        return p;
    };
    struct Case {
        const char* name;
        unsigned format;
        bool wide, stereo;
        uint32_t claimed;
        std::vector<uint8_t> payload;
        unsigned kept;
    } cases[] = {
        {"8-bit mono, 3 bytes, largest claim", 0, false, false, 0xFFFFFFFFu, {1, 2, 3}, 3},
        {"16-bit stereo, 9 bytes", 3, true, true, 1000, std::vector<uint8_t>(9, 1), 2},
        {"16-bit mono, claim within the data", 0, true, false, 2, std::vector<uint8_t>(8, 1), 2},
        {"no bytes at all", 0, true, true, 44100, {}, 0},
        {"MP3 of 3 frames, largest claim", 2, true, false, 0xFFFFFFFFu, mp3(threeFrames), 3456},
        {"MP3 of 3 frames, smaller claim kept", 2, true, false, 3000, mp3(threeFrames), 3000},
        {"MP3 with bytes before its frames", 2, true, false, 5000, mp3(withJunk), 3456},
        {"MP3 whose last frame is cut", 2, true, false, 3456, mp3(cutLast), 2304},
        {"MP3 of junk", 2, true, false, 100, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        GPtr<GSoundData> data = Read(DefineSound(c.format, 3, c.wide, c.stereo, c.claimed, c.payload));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetSampleCount(), c.kept);
        EXPECT_EQ(CountLogged("Warning: DefineSound 7 claims"), c.claimed > c.kept ? 1 : 0);
    }
    // The walker on its own: every MPEG version and layer that has a frame size.
    const uint8_t mpeg2Layer3[4] = {0xFF, 0xF3, 0x90, 0xC0};  // MPEG 2, 80 kbit/s, 22.05 kHz
    std::vector<uint8_t> frame(72 * 80000 / 22050, 0);
    std::copy(mpeg2Layer3, mpeg2Layer3 + 4, frame.begin());
    EXPECT_EQ(GMv_Mp3SampleCount(frame.data(), unsigned(frame.size())), 576u);
    const uint8_t mpeg1Layer1[4] = {0xFF, 0xFF, 0x90, 0xC0};  // MPEG 1, layer I, 288 kbit/s
    std::vector<uint8_t> frame1((12 * 288000 / 44100) * 4, 0);
    std::copy(mpeg1Layer1, mpeg1Layer1 + 4, frame1.begin());
    EXPECT_EQ(GMv_Mp3SampleCount(frame1.data(), unsigned(frame1.size())), 384u);
    const uint8_t freeFormat[4] = {0xFF, 0xFB, 0x00, 0xC0};
    EXPECT_EQ(GMv_Mp3SampleCount(freeFormat, 4), 0u);
    EXPECT_EQ(GMv_Mp3SampleCount(nullptr, 100), 0u);
}
